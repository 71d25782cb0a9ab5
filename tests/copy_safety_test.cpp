// The copy never loses or leaks a file: a target that is the source seen
// through FUSE, destinations the user may write but not chmod, set-ID bits
// under an unprivileged user, and symbolic links in the target that lead out
// of it. The target is a checkout of someone else's branch, so its links are
// untrusted.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

void make_link(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

RunResult copy_json(const std::string& source, const std::string& target,
                    const RunOptions& options = {}) {
  return run_tool({"--source", source, "--target", target, "--format", "json"}, options);
}

RunOptions as_nobody() {
  RunOptions o;
  o.unprivileged = true;
  return o;
}

TEST(CopySafety, TargetThatIsAFuseViewOfTheSourceKeepsEveryFile) {
  if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "/dev/fuse is missing: no FUSE here";
  if (run_program({"bindfs", "--version"}).status != 0) {
    GTEST_SKIP() << "bindfs is not installed (make test installs it)";
  }
  TempDir d;
  write_file(d / "wt/.env", "SECRET=1\n", 0600);
  write_file(d / "wt/apps/web/.env.local", "WEB=2\n", 0640);
  // Past the size that is read whole: streamed, and still kept.
  std::string big(17 << 20, 'x');
  big.back() = '\n';
  write_file(d / "wt/.env.big", big);
  ScopedMount view({"bindfs", d / "wt", d / "view"}, d / "view");
  if (!view.mounted()) GTEST_SKIP() << "bindfs could not mount here: " << view.error();

  // The view has other device numbers, so no identity test sees that the
  // destination is the source: each file must get its own bytes back.
  const RunResult r = copy_json(d / "wt", d / "view");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"copied":3,"failed":0,)"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(d / "wt/.env"), "SECRET=1\n");
  EXPECT_EQ(read_file(d / "wt/apps/web/.env.local"), "WEB=2\n");
  EXPECT_EQ(read_file(d / "wt/.env.big"), big);
  EXPECT_EQ(file_mode(d / "wt/.env"), 0600u);
}

TEST(CopySafety, DestinationTheUserMayWriteButNotChmodKeepsItsContent) {
  // A group-shared worktree: the destinations are root's, writable by all,
  // and the tool runs as nobody.
  TempDir d;
  write_file(d / "src/.env", "NEW\n", 0644);
  write_file(d / "src/.env.same-mode", "NEW SAME MODE\n", 0666);
  write_file(d / "tgt/.env", "OLD CONTENT\n", 0666);
  write_file(d / "tgt/.env.same-mode", "OLD\n", 0666);
  const RunResult r = copy_json(d / "src", d / "tgt", as_nobody());
  EXPECT_EQ(r.status, 0) << r.err;
  // The mode cannot be made the source's: that fails before a byte is lost.
  EXPECT_NE(r.out.find("Failed to copy " + (d / "src/.env") + " to " + (d / "tgt/.env") +
                       ": Operation not permitted (os error 1)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(d / "tgt/.env"), "OLD CONTENT\n");
  EXPECT_EQ(file_mode(d / "tgt/.env"), 0666u);
  // The mode already is the source's: nothing to chmod, the copy goes on.
  EXPECT_EQ(lines_of(r.out).back(), R"({"copied":1,"failed":1,"files":[".env.same-mode"]})");
  EXPECT_EQ(read_file(d / "tgt/.env.same-mode"), "NEW SAME MODE\n");
}

TEST(CopySafety, DestinationTheUserMayWriteButNotReadIsReplaced) {
  // Nothing to compare against: written the plain way.
  TempDir d;
  write_file(d / "src/.env", "NEW\n", 0644);
  write_file(d / "tgt/.env", "OLD AND LONGER\n", 0200);
  ASSERT_EQ(::chown((d / "tgt/.env").c_str(), 65534, 65534), 0);
  const RunResult r = copy_json(d / "src", d / "tgt", as_nobody());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out).back(), R"({"copied":1,"failed":0,"files":[".env"]})") << r.out;
  EXPECT_EQ(read_file(d / "tgt/.env"), "NEW\n");
  EXPECT_EQ(file_mode(d / "tgt/.env"), 0644u);
}

TEST(CopySafety, SetIdBitsSurviveAnUnprivilegedCopy) {
  TempDir d;
  write_file(d / "src/.env.setuid", "U\n", 04755);
  write_file(d / "src/.env.setgid", "G\n", 02775);
  write_file(d / "src/.env.both", "B\n", 06755);
  make_dirs(d / "tgt", 0777);
  // One destination exists already, the unprivileged user's own.
  write_file(d / "tgt/.env.setgid", "OLDER AND LONGER\n", 0600);
  ASSERT_EQ(::chown((d / "tgt/.env.setgid").c_str(), 65534, 65534), 0);
  RunOptions o = as_nobody();
  o.umask = 022;
  const RunResult r = copy_json(d / "src", d / "tgt", o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"copied":3,"failed":0,)"), std::string::npos) << r.out;
  EXPECT_EQ(file_mode(d / "tgt/.env.setuid"), 04755u);
  EXPECT_EQ(file_mode(d / "tgt/.env.setgid"), 02775u);
  EXPECT_EQ(file_mode(d / "tgt/.env.both"), 06755u);
  EXPECT_EQ(read_file(d / "tgt/.env.setgid"), "G\n");
}

// Links in the target, as a branch's author could have committed them. The
// file "outside/victim" stands for ~/.bashrc or ~/.ssh/authorized_keys.
class CopyEscape : public testing::Test {
 protected:
  void SetUp() override {
    write_file(outside_ + "/victim", "KEEP\n", 0600);
    make_dirs(dst_);
  }

  /// Copies |names| (relative paths in the source) and returns the result.
  RunResult copy_files(const std::vector<std::string>& names) {
    for (const std::string& name : names) write_file(src_ + "/" + name, "SECRET\n", 0644);
    return copy_json(src_, dst_);
  }

  std::string leaks(const std::string& relative) const {
    return "Failed to copy " + src_ + "/" + relative + " to " + dst_ + "/" + relative +
           ": the destination path leads outside the target worktree\n";
  }

  TempDir d_;
  std::string src_ = d_ / "src";
  std::string dst_ = d_ / "dst";
  std::string outside_ = d_ / "outside";
};

TEST_F(CopyEscape, LinksThatLeadOutsideAreRefusedAndNothingOutsideIsTouched) {
  // The file itself, absolute and relative; a parent directory; a parent
  // that climbs out with ".." deeper down; a dangling link; a link to a link.
  make_link(outside_ + "/victim", dst_ + "/.env");
  make_link("../outside/victim", dst_ + "/.env.relative");
  make_link("../outside", dst_ + "/apps");
  make_dirs(dst_ + "/a/b");
  make_link("../../../outside", dst_ + "/a/b/c");
  make_link("../outside/created", dst_ + "/.env.dangling");
  make_link(".env.relative", dst_ + "/.env.chained");
  const RunResult r = copy_files(
      {".env", ".env.relative", "apps/.env", "a/b/c/.env", ".env.dangling", ".env.chained"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* rel :
       {".env", ".env.relative", "apps/.env", "a/b/c/.env", ".env.dangling", ".env.chained"}) {
    EXPECT_NE(r.out.find(leaks(rel)), std::string::npos) << rel << "\n" << r.out;
  }
  EXPECT_EQ(lines_of(r.out).back(), R"({"copied":0,"failed":6,"files":[]})");
  EXPECT_EQ(read_file(outside_ + "/victim"), "KEEP\n");
  EXPECT_EQ(file_mode(outside_ + "/victim"), 0600u);
  EXPECT_FALSE(exists(outside_ + "/created"));
  EXPECT_FALSE(exists(outside_ + "/.env"));
}

TEST_F(CopyEscape, LinksThatStayInsideAreFollowed) {
  make_dirs(dst_ + "/real/deep");
  // Absolute, through the target's own path; relative, with a ".." that
  // stays inside; a parent directory; a dangling link whose file is made.
  make_link(dst_ + "/real/abs", dst_ + "/.env");
  make_link("real/../real/rel", dst_ + "/.env.relative");
  make_link("real/deep", dst_ + "/apps");
  make_link("real/new", dst_ + "/.env.dangling");
  const RunResult r = copy_files({".env", ".env.relative", "apps/web/.env", ".env.dangling"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"copied":4,"failed":0,)"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dst_ + "/real/abs"), "SECRET\n");
  EXPECT_EQ(read_file(dst_ + "/real/rel"), "SECRET\n");
  EXPECT_EQ(read_file(dst_ + "/real/deep/web/.env"), "SECRET\n");
  EXPECT_EQ(read_file(dst_ + "/real/new"), "SECRET\n");
  // The links themselves stay links.
  struct stat st;
  ASSERT_EQ(::lstat((dst_ + "/apps").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(CopyEscape, TargetGivenThroughALinkIsConfinedBeneathWhereItLeads) {
  // The target argument is the user's own choice: followed once, and
  // absolute links spelled through either path stay inside.
  make_link(dst_, d_ / "via");
  make_dirs(dst_ + "/real");
  make_link(d_ / "via/real/through-typed", dst_ + "/.env");
  make_link(outside_ + "/victim", dst_ + "/.env.out");
  for (const char* name : {".env", ".env.out"}) write_file(src_ + "/" + name, "SECRET\n");
  const RunResult r = copy_json(src_, d_ / "via");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"copied":1,"failed":1,)"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dst_ + "/real/through-typed"), "SECRET\n");
  EXPECT_EQ(read_file(outside_ + "/victim"), "KEEP\n");
}

}  // namespace
