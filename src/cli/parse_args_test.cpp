#include "cli/parse_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;
using Texts = std::vector<std::string>;

const Texts kFormats = {"text", "json", "boolean"};

std::string show(const Words& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + w + "] ";
  return out;
}

struct Accepted {
  Words words;
  std::string source;
  std::string target;
  std::optional<std::string> repo;
  Texts location;
  std::optional<std::string> locations_json;
  OutputFormat format;
  bool quiet;
};

TEST(ParseWords, AcceptedCommandLines) {
  const OutputFormat text = OutputFormat::text;
  const std::vector<Accepted> cases = {
      // Order does not matter; defaults fill the rest.
      {{"--target", "t", "--source", "s"}, "s", "t", std::nullopt, {}, std::nullopt, text, false},
      // Every option at once, in both spellings.
      {{"--source", "s", "--target=t", "--repo", "r", "--locations-json", "[\"a\"]", "--format",
        "json", "--quiet"},
       "s",
       "t",
       "r",
       {},
       "[\"a\"]",
       OutputFormat::json,
       true},
      {{"--source=s", "--target", "t", "--format=boolean"},
       "s",
       "t",
       std::nullopt,
       {},
       std::nullopt,
       OutputFormat::boolean,
       false},
      // --location repeats in order, duplicates kept, spaces kept.
      {{"--location", "a", "--source", "s", "--location", " b ", "--target", "t", "--location",
        "a"},
       "s",
       "t",
       std::nullopt,
       {"a", " b ", "a"},
       std::nullopt,
       text,
       false},
      // Empty text values are values.
      {{"--source", "s", "--target", "t", "--location="}, "s", "t", {}, {""}, {}, text, false},
      {{"--source", "s", "--target", "t", "--location", ""}, "s", "t", {}, {""}, {}, text, false},
      {{"--source", "s", "--target", "t", "--locations-json="}, "s", "t", {}, {}, "", text, false},
      // A dash-led value needs "="; a lone dash is an ordinary word.
      {{"--source=-x", "--target", "t"}, "-x", "t", {}, {}, {}, text, false},
      {{"--source", "-", "--target", "t"}, "-", "t", {}, {}, {}, text, false},
      {{"--source", "s", "--target", "t=u=v"}, "s", "t=u=v", {}, {}, {}, text, false},
      // "--" at the end, and a value taken after it by nothing.
      {{"--source", "s", "--target", "t", "--"}, "s", "t", {}, {}, {}, text, false},
      // Paths are raw bytes, not required to be UTF-8.
      {{"--source", "s\xff", "--target=t\xfe", "--repo", "\x80"},
       "s\xff",
       "t\xfe",
       "\x80",
       {},
       {},
       text,
       false},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(show(c.words));
    const auto parsed = parse_words(c.words);
    ASSERT_TRUE(std::holds_alternative<Args>(parsed))
        << "error: " << std::get<ArgError>(parsed).argument;
    const Args& a = std::get<Args>(parsed);
    EXPECT_EQ(a.source, c.source);
    EXPECT_EQ(a.target, c.target);
    EXPECT_EQ(a.repo, c.repo);
    EXPECT_EQ(a.location, c.location);
    EXPECT_EQ(a.locations_json, c.locations_json);
    EXPECT_EQ(a.format, c.format);
    EXPECT_EQ(a.quiet, c.quiet);
  }
}

struct Rejected {
  Words words;
  ArgErrorKind kind;
  std::string argument;
  std::string value = "";
  Texts valid_values = {};
  std::optional<std::string> suggestion = std::nullopt;
  Texts missing = {};
  Texts used = {};
  bool from_long_option = false;
};

void check(const Rejected& c) {
  SCOPED_TRACE(show(c.words));
  const auto parsed = parse_words(c.words);
  ASSERT_TRUE(std::holds_alternative<ArgError>(parsed));
  const ArgError& e = std::get<ArgError>(parsed);
  EXPECT_EQ(static_cast<int>(e.kind), static_cast<int>(c.kind));
  EXPECT_EQ(e.argument, c.argument);
  EXPECT_EQ(e.value, c.value);
  EXPECT_EQ(e.valid_values, c.valid_values);
  EXPECT_EQ(e.suggestion, c.suggestion);
  EXPECT_EQ(e.missing, c.missing);
  EXPECT_EQ(e.used, c.used);
  EXPECT_EQ(e.from_long_option, c.from_long_option);
}

using K = ArgErrorKind;

TEST(ParseWords, HelpAndVersionEndParsing) {
  const std::vector<Rejected> cases = {
      {{"--help"}, K::HelpRequested, ""},
      {{"-h"}, K::HelpRequested, ""},
      {{"--version"}, K::VersionRequested, ""},
      {{"-V"}, K::VersionRequested, ""},
      // A run of short flags is read from the left.
      {{"-hV"}, K::HelpRequested, ""},
      {{"-Vh"}, K::VersionRequested, ""},
      {{"-hx"}, K::HelpRequested, ""},
      // Help wins over missing required options and over later words...
      {{"--quiet", "-h", "--bogus"}, K::HelpRequested, ""},
      {{"--source", "s", "--version", "extra"}, K::VersionRequested, ""},
      // ...but not over a failure met before it.
      {{"--bogus", "--help"}, K::UnexpectedArgument, "--bogus", "", {}, {}, {}, {}, true},
      {{"-xh"}, K::UnexpectedArgument, "-x"},
      // The pending option is settled first, and its failure wins.
      {{"--source", "-h"}, K::ValueRequired, "--source <SOURCE>"},
      {{"--format", "xml", "--help"}, K::InvalidValue, "--format <FORMAT>", "xml", kFormats},
      // After "--" nothing is an option any more.
      {{"--", "--help"}, K::UnexpectedArgument, "--help"},
  };
  for (const Rejected& c : cases) check(c);
}

TEST(ParseWords, ValueProblems) {
  const std::vector<Rejected> cases = {
      {{"--source"}, K::ValueRequired, "--source <SOURCE>"},
      {{"--source="}, K::ValueRequired, "--source <SOURCE>"},
      {{"--source", ""}, K::ValueRequired, "--source <SOURCE>"},
      {{"--target", "t", "--repo="}, K::ValueRequired, "--repo <REPO>"},
      {{"--location"}, K::ValueRequired, "--location <PATH>"},
      // "--" ends the options; the waiting option never gets its value.
      {{"--source", "--"}, K::ValueRequired, "--source <SOURCE>"},
      // --format lists its values even when none was given.
      {{"--format"}, K::ValueRequired, "--format <FORMAT>", "", kFormats},
      {{"--format="}, K::ValueRequired, "--format <FORMAT>", "", kFormats},
      {{"--format", ""}, K::ValueRequired, "--format <FORMAT>", "", kFormats},
      // Case-sensitive, no prefixes; the closest name is suggested.
      {{"--format", "JSON"}, K::InvalidValue, "--format <FORMAT>", "JSON", kFormats},
      {{"--format", "Json"}, K::InvalidValue, "--format <FORMAT>", "Json", kFormats, "json"},
      {{"--format=js"}, K::InvalidValue, "--format <FORMAT>", "js", kFormats, "json"},
      {{"--format", "bool"}, K::InvalidValue, "--format <FORMAT>", "bool", kFormats, "boolean"},
      {{"--format", " text"}, K::InvalidValue, "--format <FORMAT>", " text", kFormats, "text"},
      {{"--format", "j\xffson"},
       K::InvalidValue,
       "--format <FORMAT>",
       "j\xEF\xBF\xBDson",
       kFormats,
       "json"},
      // A known option settles the pending one first.
      {{"--format", "xml", "--quiet"}, K::InvalidValue, "--format <FORMAT>", "xml", kFormats},
      {{"--source", "", "--target", "t"}, K::ValueRequired, "--source <SOURCE>"},
      // Text values must be UTF-8; paths need not be.
      {{"--location", "a\xff"}, K::InvalidUtf8, "--location <PATH>", "a\xEF\xBF\xBD"},
      {{"--locations-json=\xc3"}, K::InvalidUtf8, "--locations-json <JSON>", "\xEF\xBF\xBD"},
      {{"--location", "\xff", "--quiet"}, K::InvalidUtf8, "--location <PATH>", "\xEF\xBF\xBD"},
  };
  for (const Rejected& c : cases) check(c);
}

TEST(ParseWords, RepeatsAndFlagValues) {
  const std::vector<Rejected> cases = {
      {{"--source", "a", "--source", "b"}, K::RepeatedArgument, "--source <SOURCE>"},
      {{"--source", "a", "--source=a"}, K::RepeatedArgument, "--source <SOURCE>"},
      {{"--quiet", "--quiet"}, K::RepeatedArgument, "--quiet"},
      {{"--format", "json", "--format", "json"}, K::RepeatedArgument, "--format <FORMAT>"},
      {{"--locations-json", "[]", "--locations-json", "[]"},
       K::RepeatedArgument,
       "--locations-json <JSON>"},
      // The value check comes before the repeat check.
      {{"--repo", "a", "--repo"}, K::ValueRequired, "--repo <REPO>"},
      // A flag given a value: the usage line lists what was settled before,
      // without the required options and without the pending option.
      {{"--quiet=true"}, K::UnexpectedValue, "--quiet", "true", {}, {}, {}, {"quiet"}},
      {{"--quiet="}, K::UnexpectedValue, "--quiet", "", {}, {}, {}, {"quiet"}},
      {{"--help=1"}, K::UnexpectedValue, "--help", "1", {}, {}, {}, {"help"}},
      {{"--source", "s", "--repo", "r", "--format", "json", "--version=x\xff"},
       K::UnexpectedValue,
       "--version",
       "x\xEF\xBF\xBD",
       {},
       {},
       {},
       {"repo", "version"}},
      {{"--quiet", "--quiet=yes"}, K::UnexpectedValue, "--quiet", "yes", {}, {}, {}, {"quiet"}},
      // The pending option's own failure is not reported.
      {{"--format", "xml", "--quiet=1"}, K::UnexpectedValue, "--quiet", "1", {}, {}, {}, {"quiet"}},
  };
  for (const Rejected& c : cases) check(c);
}

TEST(ParseWords, UnexpectedWords) {
  const std::vector<Rejected> cases = {
      // Stray words, also after "--", and with the pending option still
      // holding a value.
      {{"--source", "s", "--target", "t", "extra"}, K::UnexpectedArgument, "extra"},
      {{"--source", "s", "--target", "t", "--", "extra"}, K::UnexpectedArgument, "extra"},
      {{"--source", "s", "--target", "t", "--", "--quiet"}, K::UnexpectedArgument, "--quiet"},
      {{"--source", "--", "x"}, K::UnexpectedArgument, "x"},
      {{"--source", "a", "b"}, K::UnexpectedArgument, "b"},
      {{"--format", "xml", "extra"}, K::UnexpectedArgument, "extra"},
      {{"-"}, K::UnexpectedArgument, "-"},
      {{""}, K::UnexpectedArgument, ""},
      {{"--", "--"}, K::UnexpectedArgument, "--"},
      {{"x\xffy"}, K::UnexpectedArgument, "x\xEF\xBF\xBDy"},
      // Short flags other than -h and -V, even while an option waits.
      {{"-x"}, K::UnexpectedArgument, "-x"},
      {{"--source", "-x"}, K::UnexpectedArgument, "-x"},
      {{"--source", "-5"}, K::UnexpectedArgument, "-5"},
      {{"-q=1"}, K::UnexpectedArgument, "-q"},
      {{"-\xC3\xA9h"}, K::UnexpectedArgument, "-\xC3\xA9"},
      // Bytes that are not a character: the rest of the word, as it reads.
      {{"-\xff\xfeh"}, K::UnexpectedArgument, "-\xEF\xBF\xBD\xEF\xBF\xBDh"},
  };
  for (const Rejected& c : cases) check(c);
}

TEST(ParseWords, UnknownLongOptions) {
  const std::vector<Rejected> cases = {
      // The suggestion joins the usage line; nothing settled, nothing shown.
      {{"--sourc", "x"},
       K::UnexpectedArgument,
       "--sourc",
       "",
       {},
       "--source",
       {},
       {"source"},
       true},
      {{"--xyz"}, K::UnexpectedArgument, "--xyz", "", {}, {}, {}, {}, true},
      {{"--hlp"}, K::UnexpectedArgument, "--hlp", "", {}, "--help", {}, {"help"}, true},
      {{"--locatoin"},
       K::UnexpectedArgument,
       "--locatoin",
       "",
       {},
       "--location",
       {},
       {"location"},
       true},
      {{"--locationsjson"},
       K::UnexpectedArgument,
       "--locationsjson",
       "",
       {},
       "--locations-json",
       {},
       {"locations_json"},
       true},
      {{"--sourc=x"}, K::UnexpectedArgument, "--sourc", "", {}, "--source", {}, {"source"}, true},
      {{"---source"}, K::UnexpectedArgument, "---source", "", {}, "--source", {}, {"source"}, true},
      {{"--=x"}, K::UnexpectedArgument, "--", "", {}, {}, {}, {}, true},
      {{"--\xff"}, K::UnexpectedArgument, "--\xEF\xBF\xBD", "", {}, {}, {}, {}, true},
      // What was settled before stays, in the order first given; a suggested
      // option already given keeps its place.
      {{"--repo", "r", "--quiet", "--bogus"},
       K::UnexpectedArgument,
       "--bogus",
       "",
       {},
       {},
       {},
       {"repo", "quiet"},
       true},
      {{"--repo", "r", "--source", "s", "--rep"},
       K::UnexpectedArgument,
       "--rep",
       "",
       {},
       "--repo",
       {},
       {"repo", "source"},
       true},
      // The pending option is settled without reporting its failure: no
      // value keeps it out, a bad value keeps it in at its first place, a
      // repeat removes it altogether.
      {{"--format", "xml", "--bogus"},
       K::UnexpectedArgument,
       "--bogus",
       "",
       {},
       {},
       {},
       {"format"},
       true},
      {{"--repo", "--bogus"}, K::UnexpectedArgument, "--bogus", "", {}, {}, {}, {}, true},
      {{"--repo", "r", "--source", "", "--bogus"},
       K::UnexpectedArgument,
       "--bogus",
       "",
       {},
       {},
       {},
       {"repo", "source"},
       true},
      {{"--repo", "a", "--quiet", "--repo", "b", "--bogus"},
       K::UnexpectedArgument,
       "--bogus",
       "",
       {},
       {},
       {},
       {"quiet"},
       true},
      {{"--repo", "a", "--repo", "--bogus"},
       K::UnexpectedArgument,
       "--bogus",
       "",
       {},
       {},
       {},
       {"repo"},
       true},
      {{"--location", "a", "--repo", "r", "--location", "\xff", "--bogus"},
       K::UnexpectedArgument,
       "--bogus",
       "",
       {},
       {},
       {},
       {"location", "repo"},
       true},
      {{"--location", "\xff", "--bogus"},
       K::UnexpectedArgument,
       "--bogus",
       "",
       {},
       {},
       {},
       {"location"},
       true},
  };
  for (const Rejected& c : cases) check(c);
}

TEST(ParseWords, MissingRequired) {
  const Texts both = {"--source <SOURCE>", "--target <TARGET>"};
  const std::vector<Rejected> cases = {
      {{}, K::MissingRequired, "", "", {}, {}, both, {"source", "target"}},
      {{"--"}, K::MissingRequired, "", "", {}, {}, both, {"source", "target"}},
      {{"--source", "s"},
       K::MissingRequired,
       "",
       "",
       {},
       {},
       {"--target <TARGET>"},
       {"source", "target"}},
      // Everything given, in the order first given, then the missing ones.
      {{"--location", "a", "--quiet", "--target", "t", "--location", "b"},
       K::MissingRequired,
       "",
       "",
       {},
       {},
       {"--source <SOURCE>"},
       {"location", "quiet", "target", "source"}},
  };
  for (const Rejected& c : cases) check(c);
}

}  // namespace
