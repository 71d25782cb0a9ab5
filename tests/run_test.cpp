// The whole tool, end to end: real git worktrees, the report formats, what
// --quiet gates, fatal errors mid-run, and the exit statuses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace {

// Runs git with the given arguments in cwd and shows git's stderr if it exits non-zero; since
// ASSERT_EQ inside a void helper only returns from the helper, the calling test keeps running
// after a failed git step.
void git(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r = run_program(argv, cwd);
  ASSERT_EQ(r.status, 0) << r.err;
}

/// A main worktree with a committed file and two linked worktrees made by
/// `git worktree add`: feature (the source) and fix (the target).
class Worktrees : public testing::Test {
 protected:
  // The committed index.js gives the repository the commit that both `worktree add -b` calls
  // branch from, while the committed .gitignore matches .env*, so every .env file the tests write
  // later stays untracked.
  void SetUp() override {
    make_dirs(main_);
    git({"init", "-q", "-b", "main"}, main_);
    write_file(main_ + "/apps/web/index.js", "x\n");
    write_file(main_ + "/.gitignore", ".env*\n");
    git({"add", "."}, main_);
    git({"commit", "-q", "-m", "init"}, main_);
    git({"worktree", "add", "-q", "-b", "feature", feature_}, main_);
    git({"worktree", "add", "-q", "-b", "fix", fix_}, main_);
  }

  // Declared before the three paths because members are built in declaration order, and each path
  // below is computed from dir_.
  TempDir dir_;
  std::string main_ = dir_ / "main";
  std::string feature_ = dir_ / "feature";
  std::string fix_ = dir_ / "fix";
};

// Three files are expected: feature's apps/web/.env, then main's .env and apps/web/.env chosen by
// copy_locations. The target's apps/web/.env still ends with feature's content and its 0600 mode,
// although that path is listed twice.
TEST_F(Worktrees, TypicalRunWithSettingsFile) {
  write_file(feature_ + "/apps/web/.env", "FEATURE=1\n", 0600);
  write_file(main_ + "/.env", "MAIN=1\n");
  write_file(main_ + "/apps/web/.env", "MAIN_WEB=1\n");
  write_file(main_ + "/.velmora/options.json", R"({"copy_locations": ["apps/web"]})");
  const std::vector<std::string> args{"--source", feature_, "--target", fix_, "--repo", main_};

  // The first run uses JSON with --quiet, so stdout holds only the summary object and stderr stays
  // empty.
  RunResult r = run_tool(
      {args[0], args[1], args[2], args[3], args[4], args[5], "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, R"({"copied":3,"failed":0,"files":["apps/web/.env",".env","apps/web/.env"]})"
                   "\n");
  EXPECT_EQ(read_file(fix_ + "/apps/web/.env"), "FEATURE=1\n");
  EXPECT_EQ(read_file(fix_ + "/.env"), "MAIN=1\n");
  EXPECT_EQ(file_mode(fix_ + "/apps/web/.env"), 0600u);
  // Nothing was copied into git's own metadata of the linked worktrees.
  EXPECT_FALSE(exists(main_ + "/.git/worktrees/fix/.env"));

  // A second run over the same target in the default text format still reports all three copies,
  // one line per file plus the count.
  r = run_tool(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Copying .env files...\n"
            "Copied apps/web/.env\n"
            "Copied .env\n"
            "Copied apps/web/.env\n"
            "Environment files copied (3).\n");
}

// Only two files are expected: inner's .env and main's .env.test. Inner's .env is not also
// reported as worktrees/inner/.env from the walk of the repository.
TEST_F(Worktrees, RepoHoldingTheSourceUnderWorktreesIsNotWalkedTwice) {
  // A worktree kept inside the main directory under "worktrees/".
  const std::string inner = main_ + "/worktrees/inner";
  git({"worktree", "add", "-q", "-b", "inner", inner}, main_);
  write_file(inner + "/.env", "INNER\n");
  write_file(main_ + "/.env.test", "TEST\n");
  const RunResult r = run_tool(
      {"--source", inner, "--target", fix_, "--repo", main_, "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"copied":2,"failed":0,"files":[".env",".env.test"]})"
                   "\n");
}

// One row of the table below: the --format value, whether --quiet is passed, and the exact stdout
// expected.
struct QuietCase {
  const char* format;
  bool quiet;
  const char* out;
};

// --quiet drops the progress lines in every format; text mode has nothing else, so it prints
// nothing, while json and boolean keep their final result line.
TEST(Run, QuietAndFormatDecideWhatIsPrinted) {
  const QuietCase cases[] = {
      {"text", false, "Copying .env files...\nCopied .env\nEnvironment files copied (1).\n"},
      {"text", true, ""},
      {"json", false,
       "Copying .env files...\nCopied .env\n{\"copied\":1,\"failed\":0,\"files\":[\".env\"]}\n"},
      {"json", true, "{\"copied\":1,\"failed\":0,\"files\":[\".env\"]}\n"},
      {"boolean", false, "Copying .env files...\nCopied .env\ntrue\n"},
      {"boolean", true, "true\n"},
  };
  for (const QuietCase& c : cases) {
    // A fresh directory per row, so no row sees files copied by an earlier one.
    TempDir d;
    write_file(d / "src/.env", "A=1\n");
    std::vector<std::string> args{"--source", d / "src",  "--target",
                                  d / "dst",  "--format", c.format};
    if (c.quiet) args.push_back("--quiet");
    const RunResult r = run_tool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out) << c.format << " quiet=" << c.quiet;
    EXPECT_EQ(r.err, "");
  }
}

// An existing empty location and a location that does not exist both end in status 0, with one "No
// .env files found for" line per --location in the order given.
TEST(Run, NothingFoundPerLocationLines) {
  TempDir d;
  make_dirs(d / "src/apps");
  const RunResult r = run_tool({"--source", d / "src", "--target", d / "dst", "--location", "apps",
                                "--location", "missing/.env"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Copying .env files...\n"
            "No .env files found in any root.\n"
            "No .env files found for apps\n"
            "No .env files found for missing/.env\n"
            "No environment files copied.\n");
  // With nothing found, JSON still prints zero counts and an empty files array.
  EXPECT_EQ(
      run_tool({"--source", d / "src", "--target", d / "dst", "--format", "json", "--quiet"}).out,
      "{\"copied\":0,\"failed\":0,\"files\":[]}\n");
}

// dst is a regular file, so no copy can create its target. Status stays 0 and stderr empty; only
// the report shows the failures: failed 2 in JSON, a final "Copy failures: 2" line in text, and
// false in boolean mode.
TEST(Run, EveryCopyFailingStillExitsZero) {
  TempDir d;
  write_file(d / "src/.env", "A\n");
  write_file(d / "src/a/.env.local", "B\n");
  write_file(d / "dst", "a file where the target directory should be\n");
  RunResult r = run_tool({"--source", d / "src", "--target", d / "dst", "--format", "json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[3], R"({"copied":0,"failed":2,"files":[]})");
  r = run_tool({"--source", d / "src", "--target", d / "dst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_of(r.out).back(), "Copy failures: 2");
  r = run_tool({"--source", d / "src", "--target", d / "dst", "--format", "boolean", "--quiet"});
  EXPECT_EQ(r.out, "false\n");
}

// The child runs unprivileged and cannot read src/private. The run stops at that location with
// status 1, the "/" location after it prints nothing, and the copy of a/.env already made stays in
// dst.
TEST(Run, FatalErrorInSecondLocationKeepsTheFirstLocationsWork) {
  TempDir d;
  write_file(d / "src/a/.env", "A\n");
  write_file(d / "src/private/.env", "P\n");
  make_dirs(d / "dst", 0777);
  ::chmod((d / "src/private").c_str(), 0700);  // root's; the child runs as nobody
  RunOptions as_nobody;
  as_nobody.unprivileged = true;
  const RunResult r =
      run_tool({"--source", d / "src", "--target", d / "dst", "--location", "a/.env", "--location",
                "private", "--location", "/", "--format", "json"},
               as_nobody);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Copying .env files...\nCopied a/.env\n");
  EXPECT_EQ(r.err, "Error: Failed to read directory " + (d / "src/private") +
                       "\n\nCaused by:\n    Permission denied (os error 13)\n");
  EXPECT_EQ(read_file(d / "dst/a/.env"), "A\n");
}

// A source that does not exist ends the run with status 1 and an error whose cause chain is
// numbered 0 and 1, even under --quiet.
TEST(Run, RootWalkErrorReportsTheWalkersChain) {
  TempDir d;
  const RunResult r = run_tool({"--source", d / "nope", "--target", d / "dst", "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: Failed to read directory entry\n\nCaused by:\n"
            "    0: IO error for operation on " +
                (d / "nope") +
                ": No such file or directory (os error 2)\n"
                "    1: No such file or directory (os error 2)\n");
}

TEST(Run, JsonEscapesAwkwardFileNames) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string name, json;
  } cases[] = {
      {".env.\"q\"", R"(.env.\"q\")"},
      {".env.back\\slash", R"(.env.back\\slash)"},
      {".env.tab\there", R"(.env.tab\there)"},
      {".env.esc\x1b", R"(.env.esc\u001b)"},
      {".env.new\nline", R"(.env.new\nline)"},
      {".env.caf\xC3\xA9", ".env.caf\xC3\xA9"},
      {".env.bad\xFF\xFE", ".env.bad" + fffd + fffd},
  };
  for (const Case& c : cases) {
    TempDir d;
    // The name is written raw to disk; only the JSON report is escaped.
    write_file(d / "src/" + c.name, "X\n");
    const RunResult r =
        run_tool({"--source", d / "src", "--target", d / "dst", "--format", "json", "--quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"copied\":1,\"failed\":0,\"files\":[\"" + c.json + "\"]}\n");
    // The file itself lands under its raw name.
    EXPECT_EQ(read_file(d / "dst/" + c.name), "X\n");
  }
}

// The working directory is removed before the run, so the relative source "wt" cannot be resolved.
// The run fails with status 1 and prints no progress line.
TEST(Run, RelativeSourceWithRemovedWorkingDirectory) {
  TempDir d;
  make_dirs(d / "gone");
  RunOptions o;
  o.cwd = d / "gone";
  o.remove_cwd = true;
  RunResult r = run_tool({"--source", "wt", "--target", "/tmp/unused-target"}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: No such file or directory (os error 2)\n");
  // Absolute paths need no working directory at all.
  make_dirs(d / "gone");
  // With absolute paths the run starts and prints its first progress line, then fails because
  // d/src was never created.
  r = run_tool({"--source", d / "src", "--target", d / "dst", "--format", "boolean"}, o);
  EXPECT_EQ(r.status, 1) << "the missing source still ends the walk";
  EXPECT_EQ(r.out, "Copying .env files...\n");
}

// A write error on stdout ends the run with status 101 and the error on stderr, whether the device
// is full or the reader closed early. A closed descriptor 1 gives status 0, and the copy is still
// made.
TEST(Run, ClosedOrFailingStdoutEndsWith101) {
  TempDir d;
  write_file(d / "src/.env", "A\n");
  const std::vector<std::string> args{"--source", d / "src", "--target", d / "dst"};
  RunOptions o;
  o.stdout_mode = StdoutMode::dev_full;
  RunResult r = run_tool(args, o);
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.err.find("failed printing to stdout: No space left on device (os error 28)"),
            std::string::npos)
      << r.err;
  o.stdout_mode = StdoutMode::early_eof;
  r = run_tool(args, o);
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.err.find("failed printing to stdout: Broken pipe (os error 32)"), std::string::npos)
      << r.err;
  // A closed descriptor 1 behaves like /dev/null: nothing to fail on.
  o.stdout_mode = StdoutMode::closed;
  r = run_tool(args, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(d / "dst/.env"), "A\n");
}

}  // namespace
