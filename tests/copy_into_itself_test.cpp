// The walk never copies the target into itself, nor a root's nested files
// over its own, under any spelling, mount or concurrent rename: a target
// spelled through a directory that does not exist yet, a target reached
// through a mount point inside the source, a source spelled through a link
// and "..", and an ancestor replaced while the walk is deep below it.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

RunResult copy_json(const std::string& source, const std::string& target, RunOptions options = {}) {
  return run_tool({"--source", source, "--target", target, "--format", "json", "--quiet"}, options);
}

TEST(CopyIntoItself, TargetSpelledThroughADirectoryThatDoesNotExistYet) {
  // "missing" does not exist, so nothing resolves the target before the
  // first copy makes it; it is still the source's parent.
  TempDir d;
  write_file(d / "w/fix/sub/.env", "TOP\n");
  write_file(d / "w/fix/sub/sub/.env", "NESTED\n");
  const RunResult r = copy_json(d / "w/fix/sub", d / "w/missing/../fix");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"copied\":1,\"failed\":0,\"files\":[\".env\"]}\n");
  EXPECT_EQ(read_file(d / "w/fix/sub/.env"), "TOP\n");
  EXPECT_EQ(read_file(d / "w/fix/sub/sub/.env"), "NESTED\n");
  EXPECT_EQ(read_file(d / "w/fix/.env"), "TOP\n");
}

TEST(CopyIntoItself, TargetReachedThroughAMountPointInsideTheSource) {
  // A mount point lists the inode of the directory it covers, so only the
  // opened directory's own identity shows that it is the target.
  TempDir d;
  write_file(d / "src/.env", "SRC\n");
  write_file(d / "fix/.env.fixonly", "FIX\n");
  ScopedMount bind(d / "fix", d / "src/view", nullptr, MS_BIND);
  if (!bind.mounted()) GTEST_SKIP() << "mount --bind is not permitted here: " << bind.error();
  for (int run = 0; run < 2; ++run) {
    const RunResult r = copy_json(d / "src", d / "fix");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"copied\":1,\"failed\":0,\"files\":[\".env\"]}\n") << "run " << run;
  }
  EXPECT_FALSE(exists(d / "fix/view"));

  // A tmpfs inside the source, named as the target through a link.
  write_file(d / "other/.env", "OTHER\n");
  ScopedMount tmpfs("tmpfs", d / "other/scratch", "tmpfs", 0);
  if (!tmpfs.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted: " << tmpfs.error();
  ASSERT_EQ(::symlink((d / "other/scratch").c_str(), (d / "scratch-link").c_str()), 0);
  for (int run = 0; run < 2; ++run) {
    const RunResult r = copy_json(d / "other", d / "scratch-link");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"copied\":1,\"failed\":0,\"files\":[\".env\"]}\n") << "run " << run;
  }
  EXPECT_FALSE(exists(d / "other/scratch/scratch"));
}

TEST(CopyIntoItself, SourceSpelledThroughALinkAndDotDotIsWalkedWhole) {
  // "fix/lnk/.." climbs out of the link's target, not out of "fix": it lies
  // outside the target, and its nested files are found.
  TempDir d;
  write_file(d / "out/.env", "TOP\n");
  write_file(d / "out/apps/web/.env.local", "WEB\n");
  make_dirs(d / "out/deep");
  make_dirs(d / "fix");
  ASSERT_EQ(::symlink((d / "out/deep").c_str(), (d / "fix/lnk").c_str()), 0);
  const RunResult r = copy_json(d / "fix/lnk/..", d / "fix");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"copied\":2,"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(d / "fix/apps/web/.env.local"), "WEB\n");
}

TEST(CopyIntoItself, AncestorReplacedDuringTheWalkEndsItWithoutReadingTheStranger) {
  // The shim runs a command the first time the tool opens a directory named
  // "trigger". By then the walk, 20 levels down with room for 12 open
  // directories, has closed the shallow ones. The command moves level 3
  // away, moves its child out of it (so ".." no longer leads back), and puts
  // an impostor with environment files where level 3 was.
  const char* shim = TEC_RENAME_SHIM;
  TempDir d;
  const std::string src = d / "src";
  std::string level = src;
  std::vector<std::string> levels;
  for (int i = 1; i <= 20; ++i) {
    level += "/a";
    levels.push_back(level);
  }
  write_file(levels[2] + "/.env.level3", "3\n");
  make_dirs(levels.back() + "/trigger");
  const std::string command = "mv " + levels[2] + " " + src + "/moved && mv " + src + "/moved/a " +
                              src + "/away && mkdir " + levels[2] +
                              " && for i in 1 2 3 4 5 6 7 8 9; do echo x > " + levels[2] +
                              "/.env.impostor$i; done";
  RunOptions o;
  o.max_open_files = 40;
  o.env["LD_PRELOAD"] = shim;
  o.env["TEC_SHIM_TRIGGER"] = "trigger";
  o.env["TEC_SHIM_COMMAND"] = command;
  o.env["TEC_SHIM_DONE"] = d / "shim-ran";
  // A sanitized tool checks that its runtime comes first; the shim does not
  // care where it stands.
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  const RunResult r = run_tool({"--source", src, "--target", d / "dst", "--quiet"}, o);
  if (!exists(d / "shim-ran")) GTEST_SKIP() << "the shim did not take hold: " << r.err;
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err,
            "Error: Failed to read directory entry\n\nCaused by:\n"
            "    0: IO error for operation on " +
                levels[2] + ": Stale file handle (os error 116)\n" +
                "    1: Stale file handle (os error 116)\n");
  for (int i = 1; i <= 9; ++i) {
    EXPECT_FALSE(exists(d / "dst/a/a/a/.env.impostor" + std::to_string(i)));
  }
}

}  // namespace
