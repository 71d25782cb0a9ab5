#include "copy/target_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "harness.h"

namespace {

TEST(LiesInsideByComponents, ComparesComponentsAndWatchesForClimbingOut) {
  struct Case {
    const char* root;
    const char* target;
    bool inside;
  };
  const Case cases[] = {
      {"/w/src", "/w/src", true},
      {"/w/src", "/w/src/.", true},
      {"/w/./src/", "/w//src/", true},
      {"/w/src", "/w", true},
      {"/w/src", "/", true},
      {"/w/src", "/w/src/out/dst", false},
      {"/w/src-old", "/w/src", false},
      // "--source ../feature" typed in the target worktree "/w/fix".
      {"/w/fix/../feature", "/w/fix", false},
      {"/w/fix/a/../../feature", "/w/fix", false},
      // Climbing back down stays inside.
      {"/w/fix/x/../y", "/w/fix", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lies_inside_by_components(c.root, c.target), c.inside)
        << c.root << " in " << c.target;
  }
}

std::string real(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> r(::realpath(path.c_str(), nullptr), &::free);
  return r ? r.get() : "";
}

TEST(ResolveAhead, ForetellsWhereMissingDirectoriesWillBe) {
  TempDir d;
  const std::string base = real(d.path());
  make_dirs(d / "w/fix");
  ASSERT_EQ(::symlink("w/fix", (d / "link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (d / "dangling").c_str()), 0);
  write_file(d / "file", "");
  struct Case {
    std::string path;
    std::optional<std::string> resolved;
  };
  const Case cases[] = {
      {d / "w/fix", base + "/w/fix"},
      {d / "link/new/deeper", base + "/w/fix/new/deeper"},
      // A ".." after a name that will be made cancels it.
      {d / "w/missing/../fix", base + "/w/fix"},
      {d / "w/missing/../../link", base + "/w/fix"},
      {d / "w/a/b/../../fix/./c", base + "/w/fix/c"},
      // After a real directory, ".." is its parent.
      {d / "link/../x", base + "/w/x"},
      {"/..", "/"},
      // What will happen there cannot be known.
      {d / "dangling/x", std::nullopt},
      {d / "file/x", std::nullopt},
      {"relative", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_ahead(c.path), c.resolved) << c.path;
}

TEST(TargetGuard, LearnsTheTargetOnceItExists) {
  TempDir d;
  make_dirs(d / "src/sub/inner");
  // "missing" is not there, so the target cannot be looked up yet; how it
  // will resolve can be foreseen.
  TargetGuard guard(d / "src/missing/../sub");
  EXPECT_FALSE(guard.known());
  EXPECT_FALSE(guard.holds(d / "src"));
  EXPECT_TRUE(guard.holds(d / "src/sub/inner"));
  make_dirs(d / "src/missing");
  EXPECT_TRUE(guard.refresh());
  EXPECT_FALSE(guard.refresh());
  struct stat st;
  ASSERT_EQ(::stat((d / "src/sub").c_str(), &st), 0);
  EXPECT_TRUE(guard.is_target(st));
  ASSERT_EQ(::stat((d / "src/sub/inner").c_str(), &st), 0);
  EXPECT_FALSE(guard.is_target(st));
  // Spelled through a link, the root is still found below the target.
  ASSERT_EQ(::symlink((d / "src/sub/inner").c_str(), (d / "alias").c_str()), 0);
  EXPECT_TRUE(guard.holds(d / "alias"));
  EXPECT_TRUE(guard.holds(d / "src/sub"));
  EXPECT_FALSE(guard.holds(d / "src"));
}

}  // namespace
