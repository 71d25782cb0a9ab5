/*
 * Tests link-text parsing and the target tree's walk. Every write goes through put, which calls
 * enter_parent and then open_file, as a copy would. The cases check where files land and how each
 * failure is reported.
 */
#include "copy/target_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Absolute links are matched by components, not characters: "/real/tt/a" does not begin with
// "/real/t", and the typed target's trailing slash does not matter.
TEST(LinkNames, RelativeLinksStartHereAbsoluteOnesMustSpellTheTarget) {
  const std::optional<std::string> real = "/real/t";
  struct Case {
    const char* link;
    std::optional<bool> from_target;  // nullopt: outside
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {"a/../b/./c", false, {"a", "..", "b", "c"}},
      {"../../x", false, {"..", "..", "x"}},
      {"/real/t/a/b", true, {"a", "b"}},
      {"/real//t/./a", true, {"a"}},
      {"/typed/t/a", true, {"a"}},
      {"/real/t", true, {}},
      {"/real/tt/a", std::nullopt, {}},
      {"/real", std::nullopt, {}},
      {"/etc/passwd", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const std::optional<LinkNames> got = link_names(c.link, real, "/typed/t/");
    ASSERT_EQ(got.has_value(), c.from_target.has_value()) << c.link;
    if (!got) continue;
    EXPECT_EQ(got->from_target, *c.from_target) << c.link;
    EXPECT_EQ(got->names, c.names) << c.link;
  }
  // Without a resolved path, the typed one still counts.
  EXPECT_TRUE(link_names("/typed/t/a", std::nullopt, "/typed/t"));
}

/// Writes |content| to |relative| below |tree| as a copy would.
TargetResult put(TargetTree& tree, const std::string& relative, const std::string& content) {
  // The returned descriptor is closed here, so callers look only at failure and errnum.
  TargetResult r = tree.enter_parent(relative);
  if (r.failure != TargetFailure::none) return r;
  r = tree.open_file(O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (r.fd >= 0) {
    EXPECT_EQ(::write(r.fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(r.fd);
  }
  return r;
}

TEST(TargetTree, ClimbsAndDescendsBetweenDestinations) {
  TempDir d;
  // "t/new" does not exist yet, so the first put creates it.
  TargetTree tree(d / "t/new");
  // The order makes each destination share a different amount with the one before: a sibling, a
  // climb to "a", a jump to "x", a deeper descent, then the target's own level. The last name,
  // with "." and an empty component, must reach the same x/y.
  const std::vector<std::string> files{"a/b/c/.env",   "a/b/d/.env", "a/.env",       "x/y/.env",
                                       "a/b/c/e/.env", ".env",       "./x//y/.env.2"};
  for (const std::string& f : files) {
    EXPECT_EQ(put(tree, f, f).failure, TargetFailure::none) << f;
  }
  for (const std::string& f : files) EXPECT_EQ(read_file(d / "t/new/" + f), f);
  EXPECT_EQ(read_file(d / "t/new/x/y/.env.2"), "./x//y/.env.2");
}

TEST(TargetTree, DirectoryMovedAwayIsNotClimbedThrough) {
  // Under a low descriptor limit only the first level stays open, and the
  // way back up from deeper ones is through "..".
  for (const rlim_t soft : {rlim_t{1024}, rlim_t{20}}) {
    rlimit saved;
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    TempDir d;
    {
      // The tree is built after the limit is lowered, because the constructor reads it. The block
      // destroys the tree before the limit is restored.
      TargetTree tree(d / "t");
      ASSERT_EQ(put(tree, "a/b/c/.env", "1").failure, TargetFailure::none);
      ASSERT_EQ(put(tree, "a/b/c/x/y/.env", "5").failure, TargetFailure::none);
      // y is no longer below x: its ".." leads elsewhere, so the next
      // destination is found from the top again.
      ASSERT_EQ(::rename((d / "t/a/b/c/x/y").c_str(), (d / "t/y").c_str()), 0);
      // The walk stands in y, now at t/y. With one level open it climbs through "..", finds t
      // instead of x, and restarts from the top. With 16 open it truncates straight back to x.
      // Either way z must land under x.
      ASSERT_EQ(put(tree, "a/b/c/x/z/.env", "6").failure, TargetFailure::none);
      ASSERT_EQ(put(tree, "a/b/c/x/.env", "2").failure, TargetFailure::none);
      ASSERT_EQ(::rename((d / "t/a/b/c").c_str(), (d / "t/c").c_str()), 0);
      // After c moves, the walk resumes from a level kept open, so d is made under t/a/b and not
      // beside the moved c.
      ASSERT_EQ(put(tree, "a/b/d/.env", "3").failure, TargetFailure::none);
      ASSERT_EQ(put(tree, "a/e/.env", "4").failure, TargetFailure::none);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(read_file(d / "t/a/b/d/.env"), "3") << soft;
    EXPECT_EQ(read_file(d / "t/a/e/.env"), "4") << soft;
    EXPECT_EQ(read_file(d / "t/c/x/.env"), "2") << soft;
    EXPECT_EQ(read_file(d / "t/c/x/z/.env"), "6") << soft;
    EXPECT_FALSE(exists(d / "t/z")) << soft;
    EXPECT_FALSE(exists(d / "t/d")) << soft;
    EXPECT_FALSE(exists(d / "t/c/d")) << soft;
  }
}

TEST(TargetTree, FailuresSayWhereTheyHappened) {
  TempDir d;
  write_file(d / "t/file", "");
  make_dirs(d / "t/dir/.env");
  ASSERT_EQ(::symlink("nowhere", (d / "t/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("/", (d / "t/root").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (d / "t/loop").c_str()), 0);
  struct Case {
    const char* relative;
    TargetFailure failure;
    int errnum;
  };
  // All cases share one tree, since each enter_parent resets the pending names and the link count.
  // "loop" is followed until more than 40 links have been met, then reported as ELOOP.
  const Case cases[] = {
      {"file/.env", TargetFailure::make_directory, EEXIST},
      {"file/x/.env", TargetFailure::make_directory, ENOTDIR},
      {"dangling/.env", TargetFailure::make_directory, EEXIST},
      {"root/tmp/.env", TargetFailure::outside, 0},
      {"dir/.env", TargetFailure::open_file, EISDIR},
      {"loop", TargetFailure::open_file, ELOOP},
      {"loop/.env", TargetFailure::make_directory, ELOOP},
  };
  TargetTree tree(d / "t");
  for (const Case& c : cases) {
    const TargetResult r = put(tree, c.relative, "x");
    EXPECT_EQ(r.failure, c.failure) << c.relative;
    EXPECT_EQ(r.errnum, c.errnum) << c.relative;
  }
  // A target that is a file fails as making the directory would.
  TargetTree file_target(d / "t/file");
  // With ".env" the parent is the target itself, so the ENOTDIR from opening a file target reads
  // as EEXIST.
  EXPECT_EQ(put(file_target, ".env", "x").errnum, EEXIST);
  EXPECT_EQ(put(file_target, "a/.env", "x").errnum, ENOTDIR);
}

}  // namespace
