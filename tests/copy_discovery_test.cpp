// The discovery walk through the real binary: what the root location walks
// and prunes, what every other location form looks at, the seen set shared
// by two roots, links, and the walk's fatal errors.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

void git(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r = run_program(argv, cwd);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(CopyDiscovery, RootLocationPrunesByComponentsInARealWorktree) {
  TempDir d;
  const std::string main = d / "main";
  make_dirs(main);
  git({"init", "-q", "-b", "main"}, main);
  write_file(main + "/README", "x\n");
  git({"add", "."}, main);
  git({"commit", "-q", "-m", "init"}, main);
  // The target is a linked worktree checked out inside the source.
  const std::string fix = main + "/wt/fix";
  git({"worktree", "add", "-q", "-b", "fix", fix}, main);
  write_file(fix + "/.env", "TARGET'S OWN\n");
  write_file(fix + "/deep/.env.local", "TARGET'S OWN\n");

  write_file(main + "/.env", "ROOT\n");
  write_file(main + "/.git/.env", "pruned\n");
  write_file(main + "/worktrees/x/.env", "pruned\n");
  write_file(main + "/.git-old/.env", "walked\n");
  write_file(main + "/worktrees-old/.env", "walked\n");
  write_file(main + "/sub/.git/.env", "walked\n");
  write_file(main + "/sub/worktrees/.env.dev", "walked\n");
  write_file(main + "/wt/fix-old/.env", "walked\n");
  write_file(main + "/.hidden/.env.x", "walked\n");
  write_file(main + "/.env.", "walked\n");
  // Names that are not environment file names.
  for (const char* name : {".ENV", ".env-local", ".envrc", "x.env", ".env_backup", "env"}) {
    write_file(main + "/" + name, "no\n");
  }

  // The target is spelled with a "." segment and doubled separators: it is
  // still recognised inside the source by its components.
  const RunResult r = run_tool({"--source", main + "/", "--target", d / "main/./wt//fix/"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 10u) << r.out;
  EXPECT_EQ(lines.front(), "Copying .env files...");
  EXPECT_EQ(lines.back(), "Environment files copied (8).");
  EXPECT_EQ(sorted({lines.begin() + 1, lines.end() - 1}),
            sorted({"Copied .env", "Copied .git-old/.env", "Copied worktrees-old/.env",
                    "Copied sub/.git/.env", "Copied sub/worktrees/.env.dev",
                    "Copied wt/fix-old/.env", "Copied .hidden/.env.x", "Copied .env."}))
      << r.out;
  EXPECT_EQ(read_file(fix + "/.env"), "ROOT\n");
  EXPECT_EQ(read_file(fix + "/deep/.env.local"), "TARGET'S OWN\n");
  EXPECT_EQ(read_file(fix + "/sub/.git/.env"), "walked\n");
  EXPECT_FALSE(exists(fix + "/worktrees"));
  EXPECT_EQ(read_file(fix + "/wt/fix-old/.env"), "walked\n");
  EXPECT_FALSE(exists(fix + "/wt/fix"));
}

TEST(CopyDiscovery, SourceInsideTheTargetExaminesOnlyItsTopLevel) {
  TempDir d;
  write_file(d / "dst/src/.env", "TOP\n");
  write_file(d / "dst/src/a/.env", "NOT WALKED\n");
  const RunResult r =
      run_tool({"--source", d / "dst/src", "--target", d / "dst", "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"copied":1,"failed":0,"files":[".env"]})"
                   "\n");
  EXPECT_EQ(read_file(d / "dst/.env"), "TOP\n");
  EXPECT_FALSE(exists(d / "dst/a"));
}

TEST(CopyDiscovery, SiblingSourceTypedWithDotDotFromTheTarget) {
  // The usual call from inside the new worktree: "--source ../feature
  // --target .". The source climbs out of the target, so its subdirectories
  // are walked, not pruned.
  TempDir d;
  write_file(d / "feature/.env", "TOP\n");
  write_file(d / "feature/apps/web/.env.local", "WEB\n");
  make_dirs(d / "fix");
  RunOptions in_fix;
  in_fix.cwd = d / "fix";
  const RunResult r =
      run_tool({"--source", "../feature", "--target", ".", "--format", "json", "--quiet"}, in_fix);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"copied\":2,"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(d / "fix/apps/web/.env.local"), "WEB\n");
}

TEST(CopyDiscovery, TargetInsideTheSourceUnderAnotherSpellingIsStillPruned) {
  // The target lies inside the source but is named through a symbolic link,
  // so no comparison of components can see it: the walk must still leave it
  // out, or it would copy the target into itself.
  TempDir d;
  write_file(d / "src/.env", "A\n");
  write_file(d / "src/out/.env.local", "TARGET'S OWN\n");
  ASSERT_EQ(::symlink((d / "src").c_str(), (d / "alias").c_str()), 0);
  const RunResult r =
      run_tool({"--source", d / "src", "--target", d / "alias/out", "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"copied":1,"failed":0,"files":[".env"]})"
                   "\n");
  EXPECT_FALSE(exists(d / "src/out/out"));

  // A target that does not exist yet is recognised once the first copy has
  // made it.
  TempDir e;
  write_file(e / "src/.env", "A\n");
  write_file(e / "src/zz/.env.z", "Z\n");
  ASSERT_EQ(::symlink((e / "src").c_str(), (e / "alias").c_str()), 0);
  const RunResult r2 =
      run_tool({"--source", e / "src", "--target", e / "alias/new", "--format", "json", "--quiet"});
  EXPECT_EQ(r2.status, 0) << r2.err;
  EXPECT_FALSE(exists(e / "src/new/new")) << r2.out;
  EXPECT_EQ(read_file(e / "src/new/zz/.env.z"), "Z\n");
}

TEST(CopyDiscovery, SourceInsideTheTargetUnderAnotherSpellingKeepsItsFilesIntact) {
  // The same layout as above, with the target named through a link and
  // through a ".." detour: the source's own nested files must not be copied
  // over its top-level ones.
  TempDir d;
  write_file(d / "fix/sub/.env", "SRC-TOP\n");
  write_file(d / "fix/sub/sub/.env", "SRC-NESTED\n");
  ASSERT_EQ(::symlink((d / "fix").c_str(), (d / "flink").c_str()), 0);
  const std::pair<std::string, std::string> spellings[] = {
      {d / "fix/sub", d / "flink"},
      {d / "fix/../fix/sub", d / "fix"},
  };
  for (const auto& [source, target] : spellings) {
    const RunResult r =
        run_tool({"--source", source, "--target", target, "--format", "json", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, R"({"copied":1,"failed":0,"files":[".env"]})"
                     "\n")
        << source << " -> " << target;
    EXPECT_EQ(read_file(d / "fix/sub/.env"), "SRC-TOP\n");
    EXPECT_EQ(read_file(d / "fix/sub/sub/.env"), "SRC-NESTED\n");
  }
}

TEST(CopyDiscovery, LocationHoldingANulNamesNothing) {
  TempDir d;
  write_file(d / "src/apps/.env.", "A\n");
  write_file(d / ".env.outside", "OUTSIDE\n");
  const RunResult r = run_tool({"--source", d / "src", "--target", d / "dst", "--locations-json",
                                R"(["apps/.env.\u0000evil", "..\u0000", "/"])"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("Copying .env files...\n"
                               "No .env files found for apps/.env.\0evil\n"
                               "No .env files found for ..\0\n"
                               "Copied apps/.env.\n"
                               "Environment files copied (1).\n",
                               138));
  EXPECT_FALSE(exists(d / "dst/.env.outside"));
}

TEST(CopyDiscovery, EveryLocationForm) {
  TempDir d;
  const std::string src = d / "src";
  write_file(src + "/.env", "ROOT\n");
  write_file(src + "/apps/.env", "APPS\n");
  write_file(src + "/apps/web/.env", "WEB: not under a named directory\n");
  write_file(src + "/config/.env.local", "LOCAL\n");
  write_file(src + "/config/settings.json", "{}\n");
  const std::string dst = d / "dst";
  // "/" comes last, so every line before its walk is in a known order.
  const RunResult r = run_tool({"--source",   src,
                                "--target",   dst,
                                "--location", "/apps",
                                "--location", "./apps",
                                "--location", "apps",
                                "--location", "apps/",
                                "--location", "config/.env.local",
                                "--location", "config/settings.json",
                                "--location", "//",
                                "--location", "./",
                                "--location", ".",
                                "--location", "../other",
                                "--location", ".//x",
                                "--location", "missing",
                                "--location", "/"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  const std::vector<std::string> before_root_walk{
      "Copying .env files...",
      "Copied apps/.env",
      "Copied apps/.env",
      "Copied apps/.env",
      "Copied apps/.env",
      "Copied config/.env.local",
      "No .env files found for config/settings.json",
      "Copied .env",
      "Copied .env",
      "Copied ./.env",
      "No .env files found for ../other",
      "No .env files found for .//x",
      "No .env files found for missing",
  };
  ASSERT_EQ(lines.size(), before_root_walk.size() + 5) << r.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 13), before_root_walk);
  EXPECT_EQ(sorted({lines.begin() + 13, lines.end() - 1}),
            sorted({"Copied .env", "Copied apps/.env", "Copied apps/web/.env",
                    "Copied config/.env.local"}));
  EXPECT_EQ(lines.back(), "Environment files copied (12).");
  EXPECT_EQ(read_file(dst + "/apps/.env"), "APPS\n");
  EXPECT_EQ(read_file(dst + "/config/.env.local"), "LOCAL\n");
  EXPECT_FALSE(exists(dst + "/config/settings.json"));
}

TEST(CopyDiscovery, TwoRootsShareOneSeenSetPerLocation) {
  TempDir d;
  write_file(d / "src/.env", "FROM SOURCE\n");
  write_file(d / "src/apps/.env", "FROM SOURCE\n");
  write_file(d / "repo/.env", "FROM REPO\n");
  write_file(d / "repo/.env.test", "FROM REPO\n");
  write_file(d / "repo/apps/.env", "FROM REPO\n");
  write_file(d / "repo/apps/.env.only-repo", "FROM REPO\n");
  const RunResult r = run_tool({"--source", d / "src", "--target", d / "dst", "--repo", d / "repo",
                                "--location", "apps", "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The root location, then apps with a fresh seen set: apps/.env is copied
  // again, from the source again.
  const std::string out = r.out;
  EXPECT_NE(out.find(R"("copied":6)"), std::string::npos) << out;
  EXPECT_EQ(read_file(d / "dst/.env"), "FROM SOURCE\n");
  EXPECT_EQ(read_file(d / "dst/.env.test"), "FROM REPO\n");
  EXPECT_EQ(read_file(d / "dst/apps/.env"), "FROM SOURCE\n");
  EXPECT_EQ(read_file(d / "dst/apps/.env.only-repo"), "FROM REPO\n");
}

TEST(CopyDiscovery, LinksAndEnvNamedDirectories) {
  TempDir d;
  const std::string src = d / "src";
  write_file(d / "outside/secret", "LINKED\n", 0640);
  make_dirs(src);
  ::symlink("../outside/secret", (src + "/.env").c_str());
  ::symlink("nowhere", (src + "/.env.dangling").c_str());
  ::symlink(".env.loop", (src + "/.env.loop").c_str());
  ::symlink("../outside", (src + "/.env.dir-link").c_str());
  write_file(src + "/.env.d/.env", "INSIDE\n");
  // A link to a directory is not walked into.
  write_file(d / "elsewhere/.env", "NOT WALKED\n");
  ::symlink("../elsewhere", (src + "/linked-dir").c_str());

  RunResult r = run_tool({"--source", src, "--target", d / "dst", "--location", ".env.d"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(sorted({lines[1], lines[2]}), sorted({"Copied .env", "Copied .env.d/.env"}));
  EXPECT_EQ(lines[3], "Copied .env.d/.env");
  // The link's target's content and bits; the link itself is not copied.
  EXPECT_EQ(read_file(d / "dst/.env"), "LINKED\n");
  EXPECT_EQ(file_mode(d / "dst/.env"), 0640u);
  struct stat st;
  ASSERT_EQ(::lstat((d / "dst/.env").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_FALSE(exists(d / "dst/.env.dangling"));
  EXPECT_FALSE(exists(d / "dst/linked-dir"));

  // Only links that cannot be followed: nothing is found, nothing fails.
  TempDir e;
  make_dirs(e / "src/sub");
  ::symlink("nowhere", (e / "src/.env").c_str());
  ::symlink("nowhere", (e / "src/sub/.env").c_str());
  r = run_tool({"--source", e / "src", "--target", e / "dst", "--location", "sub", "--location",
                "sub/.env"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Copying .env files...\n"
            "No .env files found in any root.\n"
            "No .env files found for sub\n"
            "No .env files found for sub/.env\n"
            "No environment files copied.\n");
}

TEST(CopyDiscovery, RootThatIsALinkIsFollowed) {
  TempDir d;
  write_file(d / "real/a/.env", "A\n");
  ::symlink("real", (d / "link").c_str());
  const RunResult r =
      run_tool({"--source", d / "link", "--target", d / "dst", "--quiet", "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"copied":1,"failed":0,"files":["a/.env"]})"
                   "\n");
}

// The walk's and the listing's fatal errors need a directory the tool may not
// read, so the tool runs as an unprivileged user.
class CopyUnreadableDirectory : public testing::Test {
 protected:
  void SetUp() override {
    write_file(src_ + "/a/.env", "A\n");
    write_file(src_ + "/private/.env", "P\n");
    ::chmod((src_ + "/private").c_str(), 0);
    make_dirs(dst_, 0777);
  }

  RunOptions as_nobody() const {
    RunOptions o;
    o.unprivileged = true;
    return o;
  }

  TempDir d_;
  std::string src_ = d_ / "src";
  std::string dst_ = d_ / "dst";
};

TEST_F(CopyUnreadableDirectory, UnderTheRootLocationStopsTheRun) {
  const RunResult r = run_tool(
      {"--source", src_, "--target", dst_, "--location", "a", "--location", "/"}, as_nobody());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: Failed to read directory entry\n\nCaused by:\n"
            "    0: IO error for operation on " +
                src_ + "/private: Permission denied (os error 13)\n" +
                "    1: Permission denied (os error 13)\n");
  // What the first location copied stays, and no report follows.
  EXPECT_EQ(read_file(dst_ + "/a/.env"), "A\n");
  EXPECT_EQ(lines_of(r.out)[1], "Copied a/.env");
  EXPECT_EQ(r.out.find("Environment files copied"), std::string::npos);
}

TEST_F(CopyUnreadableDirectory, NamedByALocationStopsTheRun) {
  const RunResult r =
      run_tool({"--source", src_, "--target", dst_, "--location", "private", "--location", "/"},
               as_nobody());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Copying .env files...\n");
  EXPECT_EQ(r.err, "Error: Failed to read directory " + src_ +
                       "/private\n\nCaused by:\n    Permission denied (os error 13)\n");
}

TEST_F(CopyUnreadableDirectory, PrunedIsNeverOpened) {
  for (const char* name : {".git", "worktrees"}) {
    make_dirs(src_ + "/" + name);
    ::chmod((src_ + "/" + name).c_str(), 0);
  }
  ::chmod((src_ + "/private").c_str(), 0755);
  // The target inside the source: writable, but not listable.
  make_dirs(src_ + "/out");
  ::chmod((src_ + "/out").c_str(), 0333);
  const RunResult r = run_tool(
      {"--source", src_, "--target", src_ + "/out", "--format", "json", "--quiet"}, as_nobody());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"copied":2,"failed":0,)"), std::string::npos) << r.out;
}

}  // namespace
