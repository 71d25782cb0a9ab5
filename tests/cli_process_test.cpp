// The command line as a user meets it: which stream each text goes to, the
// exit status, colour on real terminals, and the program name from word 0.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The exact help text expected on standard output. The usage line lists [OPTIONS], and the
// --format line shows its default and possible values, so any change to the options must be
// mirrored here byte for byte.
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

// The report for a missing --target. Its usage line leaves out [OPTIONS]. It is also the plain,
// uncoloured form that later tests compare against.
const char kMissingTarget[] =
    "error: the following required arguments were not provided:\n"
    "  --target <TARGET>\n"
    "\n"
    "Usage: tolvo_env_copy --source <SOURCE> --target <TARGET>\n"
    "\n"
    "For more information, try '--help'.\n";

// Any ESC byte counts as colour, so the tests check only whether styling happened, not which
// escapes were used.
bool has_escape(const std::string& s) {
  return s.find('\x1b') != std::string::npos;
}

// "-hV" gives help while "-Vh" gives version, so whichever flag comes first in a cluster decides
// the output. --quiet does not silence help.
TEST(CliProcess, HelpAndVersionGoToStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-hV"}, {"--quiet", "-h"}}) {
    SCOPED_TRACE(args.back());
    const RunResult r = run_tool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHelp);
    EXPECT_EQ(r.err, "");
  }
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"-Vh"}}) {
    SCOPED_TRACE(args.back());
    const RunResult r = run_tool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tolvo-tui 0.1.0\n");
    EXPECT_EQ(r.err, "");
  }
}

// Every case runs inside the temporary directory, so a run that got past argument parsing could
// leave "t" there, and the final check shows none did. The --bogus case shows that an unknown
// argument is reported even when --help follows it.
TEST(CliProcess, ErrorsGoToStandardErrorWithStatusTwo) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--source", dir.path()}, kMissingTarget},
      {{"--source", "s", "--target", "t", "extra"},
       "error: unexpected argument 'extra' found\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      // Raw bytes reach the parser from the real argument vector.
      {{"--source", "s", "--target", "t", "--location", "\xff"},
       "error: invalid UTF-8 was detected in one or more arguments\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--bogus", "--help"},
       "error: unexpected argument '--bogus' found\n"
       "\n"
       "Usage: tolvo_env_copy [OPTIONS] --source <SOURCE> --target <TARGET>\n"
       "\n"
       "For more information, try '--help'.\n"},
  };
  RunOptions in_dir;
  in_dir.cwd = dir.path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult r = run_tool(c.args, in_dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Nothing of the run happened: no file appeared in the working directory.
  EXPECT_FALSE(exists(dir / "t"));
}

// Word 0 sets the name only in usage lines. Its last path component is used and a trailing "." is
// skipped. A name that comes out empty or is not UTF-8 falls back to tolvo-tui, and -V prints
// tolvo-tui in every case.
TEST(CliProcess, ProgramNameComesFromWordZero) {
  const struct {
    std::string word0;
    std::string usage;
  } cases[] = {
      {"/usr/local/bin/tolvo_env_copy", "Usage: tolvo_env_copy --source"},
      {"bin/tec/.", "Usage: tec --source"},
      {"/", "Usage: tolvo-tui --source"},
      {"bin/\xff", "Usage: tolvo-tui --source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word0);
    RunOptions o;
    o.word0 = c.word0;
    const RunResult r = run_tool({"--source", "s"}, o);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\n" + c.usage), std::string::npos) << r.err;
    // The version line keeps the command name.
    EXPECT_EQ(run_tool({"-V"}, o).out, "tolvo-tui 0.1.0\n");
  }
}

// Help and version still exit 0 when standard output is closed, full, or closed early by the
// reader. Nothing about the failed write reaches standard error.
TEST(CliProcess, FailedWritesAreIgnored) {
  for (StdoutMode mode : {StdoutMode::closed, StdoutMode::dev_full, StdoutMode::early_eof}) {
    RunOptions o;
    o.stdout_mode = mode;
    const RunResult help = run_tool({"--help"}, o);
    EXPECT_EQ(help.status, 0) << static_cast<int>(mode);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run_tool({"--version"}, o).status, 0) << static_cast<int>(mode);
    // An argument error goes to standard error, untouched by the broken
    // standard output.
    const RunResult error = run_tool({"--source", "s"}, o);
    EXPECT_EQ(error.status, 2);
    EXPECT_EQ(error.err, kMissingTarget);
  }
}

// Both streams are pipes here, so colour comes only from a non-empty CLICOLOR_FORCE, and a
// non-empty NO_COLOR overrides it. TERM, CLICOLOR and CI alone do not turn colour on.
TEST(CliProcess, ColourFollowsTheEnvironmentOnPipes) {
  const struct {
    const char* why;
    std::map<std::string, std::optional<std::string>> env;
    bool colour;
  } cases[] = {
      {"a pipe is not a terminal", {{"TERM", "xterm"}, {"CLICOLOR", "1"}, {"CI", "1"}}, false},
      {"CLICOLOR_FORCE", {{"CLICOLOR_FORCE", "1"}}, true},
      {"CLICOLOR_FORCE beats CLICOLOR=0", {{"CLICOLOR_FORCE", "1"}, {"CLICOLOR", "0"}}, true},
      {"empty NO_COLOR", {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", ""}}, true},
      {"NO_COLOR beats CLICOLOR_FORCE", {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}, false},
      {"empty CLICOLOR_FORCE", {{"CLICOLOR_FORCE", ""}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    RunOptions o;
    o.env = c.env;
    // Help is checked on standard output and the missing-target error on standard error, under the
    // same environment.
    const RunResult help = run_tool({"--help"}, o);
    EXPECT_EQ(has_escape(help.out), c.colour);
    const RunResult error = run_tool({"--source", "s"}, o);
    EXPECT_EQ(has_escape(error.err), c.colour);
    // The version line is never styled.
    EXPECT_EQ(run_tool({"--version"}, o).out, "tolvo-tui 0.1.0\n");
  }
}

// On a pseudo-terminal, a TERM that is present and not dumb enables colour, even when it is empty.
// TERM=dumb is overridden by CI or CLICOLOR, and CLICOLOR=0 or NO_COLOR disables colour.
TEST(CliProcess, ColourOnARealTerminal) {
  // The byte-exact styling expected when standard error is the terminal: a bold red label, a green
  // missing argument, a bold underlined Usage label and bold literals.
  const std::string coloured_error =
      "\x1b[1m\x1b[31merror:\x1b[0m the following required arguments were not provided:\n"
      "  \x1b[32m--target <TARGET>\x1b[0m\n"
      "\n"
      "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mtolvo_env_copy\x1b[0m \x1b[1m--source\x1b[0m <SOURCE> "
      "\x1b[1m--target\x1b[0m <TARGET>\n"
      "\n"
      "For more information, try '\x1b[1m--help\x1b[0m'.\n";
  const struct {
    const char* why;
    std::map<std::string, std::optional<std::string>> env;
    bool colour;
  } cases[] = {
      {"TERM", {{"TERM", "xterm-256color"}}, true},
      {"empty TERM", {{"TERM", ""}}, true},
      {"no TERM", {}, false},
      {"TERM=dumb", {{"TERM", "dumb"}}, false},
      {"TERM=dumb with CI", {{"TERM", "dumb"}, {"CI", ""}}, true},
      {"TERM=dumb with CLICOLOR", {{"TERM", "dumb"}, {"CLICOLOR", "1"}}, true},
      {"CLICOLOR=0", {{"TERM", "xterm"}, {"CLICOLOR", "0"}}, false},
      {"NO_COLOR", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    RunOptions out_tty;
    out_tty.env = c.env;
    out_tty.stdout_mode = StdoutMode::pty;
    const RunResult help = run_tool({"-h"}, out_tty);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(has_escape(help.out), c.colour);
    // Only a fragment is checked because the escapes make an exact comparison impossible; finding
    // the last line shows the coloured help is complete.
    EXPECT_NE(help.out.find("Print version\n"), std::string::npos);
    // The decision is made for the stream the text goes to: an error with
    // only standard output on the terminal is plain.
    const RunResult plain_error = run_tool({"--source", "s"}, out_tty);
    EXPECT_EQ(plain_error.err, kMissingTarget);

    RunOptions err_tty;
    err_tty.env = c.env;
    // Only standard error is a terminal here, so help goes to the plain standard output and must
    // equal kHelp exactly.
    err_tty.stderr_pty = true;
    const RunResult error = run_tool({"--source", "s"}, err_tty);
    EXPECT_EQ(error.status, 2);
    EXPECT_EQ(error.err, c.colour ? coloured_error : std::string(kMissingTarget));
    EXPECT_EQ(run_tool({"-h"}, err_tty).out, kHelp);
  }
}

}  // namespace
