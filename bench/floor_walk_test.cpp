#include "floor_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace {

enum class Kind { file, dir, link };

struct Entry {
  const char* path;
  Kind kind;
  const char* link_target;  // for links only
  bool counted;             // an environment file the walk must count
};

// Each row is a way to get the count wrong: a name test that is too loose or
// too strict, pruning that reaches past the root, links followed or not.
constexpr Entry kTree[] = {
    {".env", Kind::file, nullptr, true},
    {".env.", Kind::file, nullptr, true},
    {".env.local", Kind::file, nullptr, true},
    {".envrc", Kind::file, nullptr, false},
    {".env-local", Kind::file, nullptr, false},
    {"x.env", Kind::file, nullptr, false},
    {".ENV", Kind::file, nullptr, false},
    {".env.d", Kind::dir, nullptr, false},
    {".env.d/.env", Kind::file, nullptr, true},
    {".git", Kind::dir, nullptr, false},
    {".git/.env", Kind::file, nullptr, false},
    {"worktrees", Kind::dir, nullptr, false},
    {"worktrees/feature", Kind::dir, nullptr, false},
    {"worktrees/feature/.env", Kind::file, nullptr, false},
    {".git-old", Kind::dir, nullptr, false},
    {".git-old/.env", Kind::file, nullptr, true},
    {"sub", Kind::dir, nullptr, false},
    {"sub/.git", Kind::dir, nullptr, false},
    {"sub/.git/.env.test", Kind::file, nullptr, true},
    {"sub/worktrees", Kind::dir, nullptr, false},
    {"sub/worktrees/.env", Kind::file, nullptr, true},
    {"linked", Kind::dir, nullptr, false},
    {"linked/.git", Kind::file, nullptr, false},
    {"linked/.env.link", Kind::link, "../.env", true},
    {"linked/.env.dangling", Kind::link, "missing", false},
    {"linked/.env.dir", Kind::link, "../sub", false},
    {"linked/tree", Kind::link, "../sub", false},  // not followed: sub counted once
};

TEST(FloorWalkTest, CountsEnvironmentFilesWithRootPruning) {
  TempDir tmp;
  std::string root = tmp / "root";
  make_dirs(root);
  int expected = 0;
  for (const Entry& e : kTree) {
    std::string path = root + "/" + e.path;
    switch (e.kind) {
      case Kind::file:
        write_file(path, "A=1\n");
        break;
      case Kind::dir:
        make_dirs(path);
        break;
      case Kind::link:
        ASSERT_EQ(symlink(e.link_target, path.c_str()), 0) << path;
        break;
    }
    expected += e.counted ? 1 : 0;
  }

  FloorCount direct = floor_count_env_files(root);
  EXPECT_EQ(direct.error, "");
  EXPECT_EQ(direct.env_files, static_cast<uint64_t>(expected));

  // A root given as a link to a directory is followed, and its own .git is
  // still the one pruned.
  std::string via_link = tmp / "root-link";
  ASSERT_EQ(symlink(root.c_str(), via_link.c_str()), 0);
  FloorCount linked = floor_count_env_files(via_link);
  EXPECT_EQ(linked.error, "");
  EXPECT_EQ(linked.env_files, static_cast<uint64_t>(expected));
}

TEST(FloorWalkTest, ReportsARootThatCannotBeRead) {
  TempDir tmp;
  write_file(tmp / "plain", "");
  struct Case {
    std::string root;
    std::string error;
  };
  const Case cases[] = {
      {tmp / "missing", tmp / "missing: No such file or directory"},
      {tmp / "plain", tmp / "plain: Not a directory"},
  };
  for (const Case& c : cases) {
    FloorCount count = floor_count_env_files(c.root);
    EXPECT_EQ(count.error, c.error);
    EXPECT_EQ(count.env_files, 0u);
  }
}

}  // namespace
