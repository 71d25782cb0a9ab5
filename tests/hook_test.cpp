// The shipped post-checkout hook (dist/hooks/post-checkout) driven by real git
// in temporary repositories, with the binary under test on PATH as the hook
// finds it after an install.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

std::string hook_dir() {
  return source_dir() + "/dist/hooks";
}

/// Environment files under |root|, as relative paths, leaving out .git.
StringSet env_files_under(const std::string& root) {
  StringSet out;
  for (const std::string& rel : files_under(root)) {
    if (rel == ".git" || rel.rfind(".git/", 0) == 0) continue;
    const std::string name = std::filesystem::path(rel).filename().string();
    if (name == ".env" || name.rfind(".env.", 0) == 0) out.insert(rel);
  }
  return out;
}

/// Lines of |text| written by the hook itself (not by git or the tool).
Strings hook_lines(const std::string& text) {
  Strings out;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind("post-checkout:", 0) == 0) out.push_back(line);
  }
  return out;
}

// A main worktree "main repo" (a space in its path, so that every case
// checks the quoting) with committed sources and a settings file, and
// untracked environment files: one at the top, one nested, and one that only
// the settings file's location "secrets" reaches (a symbolic link to a
// directory, which the recursive walk does not follow).
class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!find_program("git")) GTEST_SKIP() << "git is not installed";
    make_dirs(bin_);
    std::filesystem::create_symlink(tool_path(), bin_ + "/tolvo_env_copy");
    const char* path = std::getenv("PATH");
    path_with_tool_ = bin_ + ":" + (path ? path : "/usr/bin:/bin");

    write_file(main_ + "/.gitignore", ".env\n.env.*\nsecrets\n");
    write_file(main_ + "/apps/web/index.js", "export {};\n");
    write_file(main_ + "/.velmora/options.json", R"({"copy_locations": ["secrets"]})");
    git({"init", "-q", "-b", "main"}, main_);
    git({"add", "."}, main_);
    git({"commit", "-q", "-m", "init"}, main_);

    write_file(main_ + "/.env", "TOP=1\n");
    write_file(main_ + "/apps/web/.env.local", "WEB=1\n");
    write_file(tmp_ / "vault/.env.vault", "VAULT=1\n");
    std::filesystem::create_symlink("../vault", main_ + "/secrets");
  }

  /// Runs git in |cwd| with the tool on PATH (or |env| instead); a failing
  /// set-up command fails the test.
  RunResult git(const Strings& args, const std::string& cwd,
                std::map<std::string, std::optional<std::string>> env = {}) {
    RunOptions o;
    o.cwd = cwd;
    o.env = std::move(env);
    o.env.try_emplace("PATH", path_with_tool_);
    Strings argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = run_program_with(argv, o);
    EXPECT_EQ(r.status, 0) << "git " << args.at(0) << ": " << r.err;
    return r;
  }

  void install_hook_in_git_dir() {
    const std::string hook = main_ + "/.git/hooks/post-checkout";
    write_file(hook, *read_file(hook_dir() + "/post-checkout"), 0755);
  }

  TempDir tmp_;
  const std::string main_ = tmp_ / "main repo";
  const std::string bin_ = tmp_ / "bin";
  std::string path_with_tool_;
};

const StringSet kMainFiles{".env", "apps/web/.env.local", "secrets/.env.vault"};

TEST_F(HookTest, WorktreeAddCopiesTheMainWorktreesFiles) {
  struct Case {
    const char* name;
    std::string path;     // the new worktree
    bool via_hooks_path;  // core.hooksPath rather than .git/hooks
  };
  const Case cases[] = {
      {"beside the main worktree", tmp_ / "feature", false},
      {"inside the main worktree's worktrees/", main_ + "/worktrees/feature-2", false},
      {"a path with spaces", tmp_ / "new tree/fix login", false},
      {"hook enabled through core.hooksPath", tmp_ / "via-hooks-path", true},
  };
  install_hook_in_git_dir();
  int branch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.via_hooks_path) git({"config", "core.hooksPath", hook_dir()}, main_);
    const RunResult r =
        git({"worktree", "add", "-b", "b" + std::to_string(++branch), c.path}, main_);
    EXPECT_EQ(hook_lines(r.err), Strings{}) << r.err;
    EXPECT_EQ(env_files_under(c.path), kMainFiles) << r.err;
    EXPECT_EQ(read_file(c.path + "/apps/web/.env.local"), "WEB=1\n");
    EXPECT_EQ(read_file(c.path + "/secrets/.env.vault"), "VAULT=1\n");
  }
}

TEST_F(HookTest, TolvoEnvCopyFromNamesAnotherSource) {
  install_hook_in_git_dir();
  const std::string first = tmp_ / "first";
  const std::string second = tmp_ / "second";
  git({"worktree", "add", "-q", "-b", "first", first}, main_);
  write_file(first + "/.env.first", "FIRST=1\n");
  git({"worktree", "add", "-q", "-b", "second", second}, main_, {{"TOLVO_ENV_COPY_FROM", first}});
  // The source's files win; the main worktree (the repository directory)
  // still supplies what the source lacks.
  EXPECT_EQ(env_files_under(second),
            (StringSet{".env", ".env.first", "apps/web/.env.local", "secrets/.env.vault"}));
}

TEST_F(HookTest, SwitchingBranchesInAWorktreeCopiesNothing) {
  install_hook_in_git_dir();
  const std::string wt = tmp_ / "feature";
  git({"worktree", "add", "-q", "-b", "feature", wt}, main_);
  ASSERT_EQ(env_files_under(wt), kMainFiles);
  std::filesystem::remove_all(wt + "/.env");
  std::filesystem::remove_all(wt + "/apps/web/.env.local");
  std::filesystem::remove_all(wt + "/secrets");

  const Strings checkouts[] = {
      {"switch", "-q", "-c", "other"},
      {"checkout", "-q", "feature"},
      {"checkout", "-q", "--detach"},
      {"checkout", "-q", "--", "apps/web/index.js"},
  };
  for (const Strings& args : checkouts) {
    const RunResult r = git(args, wt);
    EXPECT_EQ(r.err, "") << args.at(0);
  }
  EXPECT_EQ(env_files_under(wt), StringSet{});
}

TEST_F(HookTest, CloneCopiesNothingIntoItself) {
  const std::string clone = tmp_ / "clone";
  const RunResult r =
      git({"-c", "core.hooksPath=" + hook_dir(), "clone", "-q", main_, clone}, tmp_.path());
  EXPECT_EQ(r.err, "") << "the hook ran the tool or warned";
  EXPECT_EQ(env_files_under(clone), StringSet{});
  EXPECT_TRUE(exists(clone + "/apps/web/index.js"));
}

// A bare repository has no main worktree to copy from: the hook leaves new
// worktrees alone unless TOLVO_ENV_COPY_FROM names a source.
TEST_F(HookTest, BareRepositoryCopiesOnlyFromANamedSource) {
  const std::string bare = tmp_ / "bare repo.git";
  git({"clone", "-q", "--bare", main_, bare}, tmp_.path());
  git({"config", "core.hooksPath", hook_dir()}, bare);

  const std::string plain = tmp_ / "plain";
  RunResult r = git({"worktree", "add", "-q", "-b", "plain", plain}, bare);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(env_files_under(plain), StringSet{});

  const std::string named = tmp_ / "named";
  write_file(plain + "/.env", "PLAIN=1\n");
  r = git({"worktree", "add", "-q", "-b", "named", named}, bare, {{"TOLVO_ENV_COPY_FROM", plain}});
  EXPECT_EQ(hook_lines(r.err), Strings{}) << r.err;
  EXPECT_EQ(env_files_under(named), StringSet{".env"});
  EXPECT_EQ(read_file(named + "/.env"), "PLAIN=1\n");
  EXPECT_EQ(env_files_under(bare), StringSet{}) << "nothing written into the bare repository";
}

// Whatever goes wrong with the copy, the worktree is added and the hook says
// so in one line.
TEST_F(HookTest, TroubleIsOneWarningLineAndTheWorktreeStands) {
  install_hook_in_git_dir();
  const std::string failing_bin = tmp_ / "failing-bin";
  write_file(failing_bin + "/tolvo_env_copy", "#!/bin/sh\necho 'simulated failure' >&2\nexit 3\n",
             0755);
  const char* path = std::getenv("PATH");
  const std::string host_path = path ? path : "/usr/bin:/bin";
  if (find_program("tolvo_env_copy")) {
    GTEST_SKIP() << "tolvo_env_copy is installed on this machine's PATH (" << host_path
                 << "), so it cannot be missing";
  }
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    const char* warning;  // part of the hook's line
  };
  const Case cases[] = {
      {"tool missing from PATH", {{"PATH", host_path}}, "tolvo_env_copy is not on PATH"},
      {"tool failing", {{"PATH", failing_bin + ":" + host_path}}, "failed (status 3)"},
      {"source missing", {{"TOLVO_ENV_COPY_FROM", tmp_ / "nowhere"}}, "cannot enter"},
  };
  int branch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wt = tmp_ / ("wt" + std::to_string(++branch));
    const RunResult r =
        git({"worktree", "add", "-q", "-b", "b" + std::to_string(branch), wt}, main_, c.env);
    const Strings lines = hook_lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
    EXPECT_TRUE(exists(wt + "/apps/web/index.js")) << "the checkout was undone";
  }
}

}  // namespace
