/*
 * Tests argument-error rendering mostly through parse_words, so that the fields the parser fills
 * and the way they are rendered are checked together against exact golden text. A few hand-built
 * ArgErrors pin single rendering rules: empty invalid values, quoting of possible values, and
 * version output. Coloured variants spell out the expected escape sequences with short macros.
 * program_name is checked on its own against a table of word-0 paths.
 */
#include "cli/arg_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/parse_args.h"

namespace {

// The messages are checked through the parser, so that the fields it fills
// and the way they are rendered are tested together.
std::string message(const std::vector<std::string>& words, bool colour = false) {
  // Returns "<parsed>" when the words parse successfully; no golden text equals it. A case that
  // unexpectedly parses therefore fails its comparison instead of throwing from std::get. The
  // program name is fixed, so every expected usage line starts with "tolvo_env_copy".
  const auto parsed = parse_words(words);
  if (!std::holds_alternative<ArgError>(parsed)) return "<parsed>";
  return render_arg_error(std::get<ArgError>(parsed), "tolvo_env_copy", colour);
}

// The exact help text for the fixed program name. The padding spaces after option names, including
// trailing spaces on lines with no description, are part of the expected output.
const char kHelp[] =
    "Copy .env files between worktrees\n"
    "\n"
    "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
    "\n"
    "Options:\n"
    "      --source <SOURCE>        \n"
    "      --target <TARGET>        \n"
    "      --repo <REPO>            \n"
    "      --location <PATH>        \n"
    "      --locations-json <JSON>  \n"
    "      --format <FORMAT>        [default: text] [possible values: text, json, boolean]\n"
    "      --quiet                  \n"
    "  -h, --help                   Print help\n"
    "  -V, --version                Print version\n";

// The long and short spellings of help and of version must render identically.
TEST(RenderArgError, HelpAndVersion) {
  EXPECT_EQ(message({"--help"}), kHelp);
  EXPECT_EQ(message({"-h"}), kHelp);
  EXPECT_EQ(message({"--version"}), "tolvo-tui 0.1.0\n");
  EXPECT_EQ(message({"-V"}), "tolvo-tui 0.1.0\n");
  // The version line never uses the program name, nor colour.
  ArgError version;
  version.kind = ArgErrorKind::VersionRequested;
  EXPECT_EQ(render_arg_error(version, "other", true), "tolvo-tui 0.1.0\n");
}

// The help text takes its program name from the argument to render_arg_error, not from word 0.
TEST(RenderArgError, ProgramNameAppearsInUsage) {
  ArgError help;
  help.kind = ArgErrorKind::HelpRequested;
  const std::string text = render_arg_error(help, "tec", false);
  EXPECT_NE(text.find("\nUsage: tec [OPTIONS] --source <SOURCE> --target <TARGET>\n"),
            std::string::npos);
}

// The words handed to the parser, and the full text expected from rendering the resulting error.
struct Golden {
  std::vector<std::string> words;
  std::string text;
};

// One case per common kind, showing which extra parts each gets. A stray word after complete
// arguments gets the full usage form. "--format jsn" gets possible values and a tip but no usage
// line. "--source" with no value gets neither a list nor usage, since that option has no candidate
// values. A missing required argument and an unexpected "--quiet=yes" both get the context form,
// the latter listing --quiet after the required options.
TEST(RenderArgError, CompleteMessages) {
  const std::vector<Golden> cases = {
      {{"--sourc", "x"},
       "error: unexpected argument '--sourc' found\n"
       "\n"
       "  tip: a similar argument exists: '--source'\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--source", "s", "--target", "t", "extra"},
       "error: unexpected argument 'extra' found\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--format", "jsn"},
       "error: invalid value 'jsn' for '--format <FORMAT>'\n"
       "  [possible values: text, json, boolean]\n"
       "\n"
       "  tip: a similar value exists: 'json'\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--source"},
       "error: a value is required for '--source <SOURCE>' but none was supplied\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--quiet", "--quiet"},
       "error: the argument '--quiet' cannot be used multiple times\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--quiet=yes"},
       "error: unexpected value 'yes' for '--quiet' found; no more were expected\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET> --quiet\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--source", "s"},
       "error: the following required arguments were not provided:\n"
       "  --target <TARGET>\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
  };
  for (const Golden& c : cases) {
    // Labels a failure with the first word. words.at(0) would throw on an empty list, which is why
    // every case here has at least one word.
    SCOPED_TRACE(c.words.at(0));
    EXPECT_EQ(message(c.words), c.text);
  }
}

// Finer cases. Options given more than once appear once each in the context line: "--location a
// --quiet --location b" yields "--location <PATH> --quiet". A short flag such as "-x" keeps the
// full form even after "--repo r". Invalid UTF-8 and a repeated value option also use the full
// form.
TEST(RenderArgError, OtherMessages) {
  const std::vector<Golden> cases = {
      {{},
       "error: the following required arguments were not provided:\n"
       "  --source <SOURCE>\n"
       "  --target <TARGET>\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      // Given options join the context usage line once each, after the
      // required ones.
      {{"--location", "a", "--quiet", "--location", "b", "--target", "t"},
       "error: the following required arguments were not provided:\n"
       "  --source <SOURCE>\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET> --location <PATH> --quiet\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--repo", "r", "--bogus"},
       "error: unexpected argument '--bogus' found\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET> --repo <REPO>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--format", "xml", "--bogus"},
       "error: unexpected argument '--bogus' found\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET> --format <FORMAT>\n"
       "\n"
       "For more information, try '--help'.\n"},
      // Nothing given and no suggestion: the full usage line.
      {{"--xyz"},
       "error: unexpected argument '--xyz' found\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--hlp"},
       "error: unexpected argument '--hlp' found\n"
       "\n"
       "  tip: a similar argument exists: '--help'\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET> --help\n"
       "\n"
       "For more information, try '--help'.\n"},
      // Short flags and stray words always get the full form, even when
      // options were given before them.
      {{"--repo", "r", "-x"},
       "error: unexpected argument '-x' found\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--format="},
       "error: a value is required for '--format <FORMAT>' but none was supplied\n"
       "  [possible values: text, json, boolean]\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--format", "XML"},
       "error: invalid value 'XML' for '--format <FORMAT>'\n"
       "  [possible values: text, json, boolean]\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--source", "s", "--source", "t"},
       "error: the argument '--source <SOURCE>' cannot be used multiple times\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--location", "\xff"},
       "error: invalid UTF-8 was detected in one or more arguments\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--repo", "r", "--format", "json", "--help=no"},
       "error: unexpected value 'no' for '--help' found; no more were expected\n"
       "\n"
       "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET> --repo <REPO> --help\n"
       "\n"
       "For more information, try '--help'.\n"},
  };
  for (const Golden& c : cases) {
    // The trace uses the expected text because the first case has no words to label it.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message(c.words), c.text);
  }
}

// Built by hand to reach the empty-value branch directly. The kind is InvalidValue, so the body
// reads as ValueRequired, yet the possible values are still listed.
TEST(RenderArgError, InvalidValueWithoutValueReadsAsValueRequired) {
  ArgError e;
  e.kind = ArgErrorKind::InvalidValue;
  e.argument = "--format <FORMAT>";
  e.valid_values = {"text", "json", "boolean"};
  EXPECT_EQ(render_arg_error(e, "tolvo_env_copy", false),
            "error: a value is required for '--format <FORMAT>' but none was supplied\n"
            "  [possible values: text, json, boolean]\n"
            "\n"
            "For more information, try '--help'.\n");
}

// Checks quoting and escaping in the possible-values list. "a b" is only quoted. "c\td\"e" has its
// tab written as \t and its quote as \", then is wrapped in quotes. The expected C++ literal
// doubles each backslash.
TEST(RenderArgError, PossibleValuesWithWhiteSpaceAreQuoted) {
  ArgError e;
  e.kind = ArgErrorKind::InvalidValue;
  e.argument = "--x <X>";
  e.value = "z";
  e.valid_values = {"a b", "c\td\"e"};
  EXPECT_EQ(render_arg_error(e, "p", false),
            "error: invalid value 'z' for '--x <X>'\n"
            "  [possible values: \"a b\", \"c\\td\\\"e\"]\n"
            "\n"
            "For more information, try '--help'.\n");
}

// Standard terminal SGR sequences: bold, bold with underline, bold red, green, yellow and reset.
// In the expected texts, literals are bold, headings are bold underlined, "error:" is bold red,
// offending input is yellow, and valid items and tips are green.
#define B "\x1b[1m"
#define BU "\x1b[1m\x1b[4m"
#define RED "\x1b[1m\x1b[31m"
#define G "\x1b[32m"
#define Y "\x1b[33m"
#define R "\x1b[0m"

// Only headings, option names and the program name are styled. The padding matches kHelp exactly,
// so the alignment columns are worked out without counting escape bytes.
TEST(RenderArgError, ColouredHelp) {
  const std::string expected =
      "Copy .env files between worktrees\n"
      "\n" BU "Usage:" R " " B "tolvo_env_copy" R " [OPTIONS] " B "--source" R " <SOURCE> " B
      "--target" R
      " <TARGET>\n"
      "\n" BU "Options:" R
      "\n"
      "      " B "--source" R
      " <SOURCE>        \n"
      "      " B "--target" R
      " <TARGET>        \n"
      "      " B "--repo" R
      " <REPO>            \n"
      "      " B "--location" R
      " <PATH>        \n"
      "      " B "--locations-json" R
      " <JSON>  \n"
      "      " B "--format" R
      " <FORMAT>        [default: text] [possible values: text, json, boolean]\n"
      "      " B "--quiet" R
      "                  \n"
      "  " B "-h" R ", " B "--help" R
      "                   Print help\n"
      "  " B "-V" R ", " B "--version" R "                Print version\n";
  EXPECT_EQ(message({"-h"}, true), expected);
}

// Each styled piece is wrapped in its own start sequence and reset, including the missing-argument
// entries, which are styled as whole lines such as "--source <SOURCE>".
TEST(RenderArgError, ColouredMessages) {
  const std::vector<Golden> cases = {
      {{"--sourc"},
       RED "error:" R " unexpected argument '" Y "--sourc" R "' found\n"
           "\n"
           "  " G "tip:" R " a similar argument exists: '" G "--source" R "'\n"
           "\n" BU "Usage:" R " " B "tolvo_env_copy" R " " B "--source" R " <SOURCE> " B
           "--target" R " <TARGET>\n"
           "\n"
           "For more information, try '" B "--help" R "'.\n"},
      {{"--format", "jsn"},
       RED "error:" R " invalid value '" Y "jsn" R "' for '" B "--format <FORMAT>" R "'\n"
           "  [possible values: " G "text" R ", " G "json" R ", " G "boolean" R "]\n"
           "\n"
           "  " G "tip:" R " a similar value exists: '" G "json" R "'\n"
           "\n"
           "For more information, try '" B "--help" R "'.\n"},
      {{"--quiet", "--quiet"},
       RED "error:" R " the argument '" Y "--quiet" R "' cannot be used multiple times\n"
           "\n" BU "Usage:" R " " B "tolvo_env_copy" R " [OPTIONS] " B "--source" R " <SOURCE> " B
           "--target" R " <TARGET>\n"
           "\n"
           "For more information, try '" B "--help" R "'.\n"},
      // An empty styled piece still writes its sequences.
      {{"--quiet="},
       RED "error:" R " unexpected value '" Y R "' for '" B "--quiet" R
           "' found; no more were expected\n"
           "\n" BU "Usage:" R " " B "tolvo_env_copy" R " " B "--source" R " <SOURCE> " B
           "--target" R " <TARGET> " B "--quiet" R "\n"
           "\n"
           "For more information, try '" B "--help" R "'.\n"},
      {{},
       RED "error:" R " the following required arguments were not provided:\n"
           "  " G "--source <SOURCE>" R "\n"
           "  " G "--target <TARGET>" R "\n"
           "\n" BU "Usage:" R " " B "tolvo_env_copy" R " " B "--source" R " <SOURCE> " B
           "--target" R " <TARGET>\n"
           "\n"
           "For more information, try '" B "--help" R "'.\n"},
      {{"--location", "\xff"},
       RED "error:" R " invalid UTF-8 was detected in one or more arguments\n"
           "\n" BU "Usage:" R " " B "tolvo_env_copy" R " [OPTIONS] " B "--source" R " <SOURCE> " B
           "--target" R " <TARGET>\n"
           "\n"
           "For more information, try '" B "--help" R "'.\n"},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message(c.words, true), c.text);
  }
}

TEST(ProgramName, FinalComponentOfWordZero) {
  const struct {
    const char* word0;
    const char* name;
  } cases[] = {
      {"tolvo_env_copy", "tolvo_env_copy"},
      {"/usr/local/bin/tolvo_env_copy", "tolvo_env_copy"},
      {"./tool", "tool"},
      {"bin//tool", "tool"},
      {"a/../tool", "tool"},
      // Trailing "/" and "." components are looked past.
      {"bin/tool/", "tool"},
      {"bin/tool/.", "tool"},
      {"bin/tool/././/", "tool"},
      {"\xff/tool", "tool"},
      {"t\xC3\xB6ol", "t\xC3\xB6ol"},
      // No final component, or one that is not UTF-8: the command name.
      {nullptr, "tolvo-tui"},
      {"", "tolvo-tui"},
      {"/", "tolvo-tui"},
      {"///", "tolvo-tui"},
      {".", "tolvo-tui"},
      {"./.", "tolvo-tui"},
      {"..", "tolvo-tui"},
      {"bin/..", "tolvo-tui"},
      {"bin/../.", "tolvo-tui"},
      {"bin/\xff", "tolvo-tui"},
  };
  for (const auto& c : cases) {
    // Gives the null case a readable label, since c.word0 cannot be shown as text there.
    SCOPED_TRACE(c.word0 ? c.word0 : "(null)");
    EXPECT_EQ(program_name(c.word0), c.name);
  }
}

}  // namespace
