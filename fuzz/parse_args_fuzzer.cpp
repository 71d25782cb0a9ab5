// Fuzzes the command-line parser and the argument-error renderer with
// arbitrary argument vectors.
//
// Input: the argument vector with its words separated by NUL bytes (a real
// argument vector cannot hold NUL, so every word shape is reachable). The
// first word is word 0, used only for the program name; the rest are parsed.
//
// Besides "no crash, no hang, no leak", each run checks:
//  - a successful parse holds only what the parser may accept (non-empty
//    paths, UTF-8 texts), and a canonical re-spelling of it parses back to the
//    same Args, in both the "--opt=value" and the "--opt value" spelling;
//  - appending --help to a successful command line asks for help, unless a
//    "--" word already ended the options, in which case it is a stray word;
//  - every error record holds lossy UTF-8 texts, known argument ids and
//    values and suggestions drawn from the fixed candidate lists;
//  - every error renders, with and without colour, as UTF-8 text ending in a
//    line feed, and colour adds nothing but style sequences.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/arg_error.h"
#include "cli/args.h"
#include "cli/parse_args.h"
#include "common/utf8.h"
#include "fuzz_input.h"

namespace {

constexpr std::array<std::string_view, 9> kIds = {
    "source", "target", "repo", "location", "locations_json", "format", "quiet", "help", "version"};
constexpr std::array<std::string_view, 9> kLongNames = {
    "source", "target", "repo", "location", "locations-json", "format", "quiet", "help", "version"};
constexpr std::array<std::string_view, 3> kFormats = {"text", "json", "boolean"};
constexpr std::array<std::string_view, 6> kStyleSequences = {"\x1b[0m",  "\x1b[1m",  "\x1b[4m",
                                                             "\x1b[31m", "\x1b[32m", "\x1b[33m"};

template <size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

bool same_args(const Args& a, const Args& b) {
  return a.source == b.source && a.target == b.target && a.repo == b.repo &&
         a.location == b.location && a.locations_json == b.locations_json && a.format == b.format &&
         a.quiet == b.quiet;
}

/// A value that can follow its option as a word of its own: anything the
/// parser would not take for an option or a short-flag run.
bool fits_separate_word(const std::string& value) {
  return value.empty() || value == "-" || value[0] != '-';
}

void put_option(std::vector<std::string>& words, std::string_view name, const std::string& value,
                bool separate) {
  if (separate && fits_separate_word(value)) {
    words.push_back("--" + std::string(name));
    words.push_back(value);
  } else {
    words.push_back("--" + std::string(name) + "=" + value);
  }
}

/// The command line that spells |args| in one canonical way.
std::vector<std::string> spell(const Args& args, bool separate) {
  std::vector<std::string> words;
  put_option(words, "source", args.source, separate);
  put_option(words, "target", args.target, separate);
  if (args.repo) put_option(words, "repo", *args.repo, separate);
  for (const std::string& l : args.location) put_option(words, "location", l, separate);
  if (args.locations_json) put_option(words, "locations-json", *args.locations_json, separate);
  put_option(words, "format", std::string(kFormats[static_cast<size_t>(args.format)]), separate);
  if (args.quiet) words.push_back("--quiet");
  return words;
}

void check_args(const Args& args, const std::vector<std::string>& words) {
  FUZZ_CHECK(!args.source.empty());
  FUZZ_CHECK(!args.target.empty());
  FUZZ_CHECK(!args.repo || !args.repo->empty());
  for (const std::string& l : args.location) FUZZ_CHECK(is_valid_utf8(l));
  FUZZ_CHECK(!args.locations_json || is_valid_utf8(*args.locations_json));
  const auto format = static_cast<size_t>(args.format);
  FUZZ_CHECK(format < kFormats.size());

  for (const bool separate : {false, true}) {
    const auto again = parse_words(spell(args, separate));
    FUZZ_CHECK(std::holds_alternative<Args>(again));
    FUZZ_CHECK(same_args(std::get<Args>(again), args));
  }

  // A successful parse leaves no option waiting for a value, so --help is
  // honoured, unless "--" ended the options and it is a stray word.
  std::vector<std::string> with_help = words;
  with_help.push_back("--help");
  const auto help = parse_words(with_help);
  FUZZ_CHECK(std::holds_alternative<ArgError>(help));
  const ArgError& e = std::get<ArgError>(help);
  if (std::find(words.begin(), words.end(), "--") != words.end()) {
    FUZZ_CHECK(e.kind == ArgErrorKind::UnexpectedArgument);
    FUZZ_CHECK(e.argument == "--help");
  } else {
    FUZZ_CHECK(e.kind == ArgErrorKind::HelpRequested);
  }
}

/// |text| without the style sequences, removed in one left-to-right pass so
/// that pieces on either side never join into a new sequence.
std::string strip_styles(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto seq =
        std::find_if(kStyleSequences.begin(), kStyleSequences.end(),
                     [&](std::string_view s) { return text.substr(i, s.size()) == s; });
    if (seq != kStyleSequences.end()) {
      i += seq->size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

void check_error(const ArgError& e, const std::vector<std::string>& words,
                 const std::string& program) {
  FUZZ_CHECK(is_valid_utf8(e.argument));
  FUZZ_CHECK(is_valid_utf8(e.value));
  for (const std::string& id : e.used) FUZZ_CHECK(one_of(id, kIds));

  FUZZ_CHECK(e.valid_values.empty() ||
             e.valid_values == std::vector<std::string>(kFormats.begin(), kFormats.end()));
  FUZZ_CHECK(e.valid_values.empty() || e.kind == ArgErrorKind::ValueRequired ||
             e.kind == ArgErrorKind::InvalidValue);

  if (e.suggestion) {
    FUZZ_CHECK(is_valid_utf8(*e.suggestion));
    if (e.kind == ArgErrorKind::UnexpectedArgument) {
      std::string_view s = *e.suggestion;
      if (s.substr(0, 2) == "--") s.remove_prefix(2);
      FUZZ_CHECK(one_of(s, kLongNames));
    } else {
      FUZZ_CHECK(e.kind == ArgErrorKind::InvalidValue);
      FUZZ_CHECK(one_of(*e.suggestion, kFormats));
    }
  }

  if (e.kind == ArgErrorKind::MissingRequired) {
    const std::vector<std::string> both = {"--source <SOURCE>", "--target <TARGET>"};
    FUZZ_CHECK(e.missing == both || e.missing == std::vector<std::string>{both[0]} ||
               e.missing == std::vector<std::string>{both[1]});
  } else {
    FUZZ_CHECK(e.missing.empty());
  }

  const std::string plain = render_arg_error(e, program, false);
  const std::string coloured = render_arg_error(e, program, true);
  FUZZ_CHECK(is_valid_utf8(plain));
  FUZZ_CHECK(is_valid_utf8(coloured));
  FUZZ_CHECK(!plain.empty() && plain.back() == '\n');
  FUZZ_CHECK(strip_styles(coloured) == strip_styles(plain));
  const bool typed_escape = program.find('\x1b') != std::string::npos ||
                            std::any_of(words.begin(), words.end(), [](const std::string& w) {
                              return w.find('\x1b') != std::string::npos;
                            });
  if (!typed_escape) FUZZ_CHECK(plain.find('\x1b') == std::string::npos);

  switch (e.kind) {
    case ArgErrorKind::VersionRequested:
      FUZZ_CHECK(plain == "tolvo-tui 0.1.0\n");
      break;
    case ArgErrorKind::HelpRequested:
      FUZZ_CHECK(plain.find("\nUsage: " + program + " [OPTIONS] ") != std::string::npos);
      break;
    default:
      FUZZ_CHECK(plain.rfind("error: ", 0) == 0);
      FUZZ_CHECK(plain.size() >= 36 && plain.compare(plain.size() - 36, 36,
                                                     "For more information, try '--help'.\n") == 0);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = split_bytes(data, size, '\0');
  std::string program;
  if (words.empty()) {
    program = program_name(nullptr);
    FUZZ_CHECK(program == "tolvo-tui");
  } else {
    program = program_name(words.front().c_str());
    words.erase(words.begin());
  }
  FUZZ_CHECK(!program.empty() && is_valid_utf8(program));

  const auto parsed = parse_words(words);
  if (const Args* args = std::get_if<Args>(&parsed)) {
    check_args(*args, words);
  } else {
    check_error(std::get<ArgError>(parsed), words, program);
  }
  return 0;
}
