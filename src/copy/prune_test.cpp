#include "copy/prune.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A directory reported by the walk, and whether it must be pruned.
struct Dir {
  size_t depth;
  const char* name;
  bool pruned;
};

void expect_decisions(const char* root, const char* target, const std::vector<Dir>& walk) {
  PruneRules rules = make_prune_rules(root, target);
  for (const Dir& d : walk) {
    EXPECT_EQ(prune_directory(rules, d.depth, d.name), d.pruned)
        << "root " << root << " target " << target << " dir " << d.name << " at " << d.depth;
  }
}

TEST(Prune, GitAndWorktreesOnlyDirectlyUnderTheRoot) {
  expect_decisions("/w/src", "/elsewhere/dst",
                   {{1, ".git", true},
                    {1, "worktrees", true},
                    {1, ".git-old", false},
                    {1, "sub", false},
                    {2, ".git", false},
                    {2, "worktrees", false},
                    {3, "x", false},
                    {1, ".GIT", false}});
}

TEST(Prune, TargetInsideTheRootByComponents) {
  // The target's spelling differs from the walked paths (dots, doubled and
  // trailing separators), but its components are what count.
  const std::vector<Dir> walk{{1, "out", false},   {2, "dst-old", false}, {2, "dst", true},
                              {1, "other", false}, {2, "dst", false},     {1, "outx", false}};
  expect_decisions("/w/src", "/w/src/out/dst", walk);
  expect_decisions("/w/./src/", "/w//src/./out/dst/", walk);
}

TEST(Prune, TargetEqualToOrAboveTheRootPrunesEverySubdirectory) {
  for (const char* target : {"/w/src", "/w/src/.", "/w", "/"}) {
    expect_decisions("/w/src", target, {{1, "a", true}, {1, "b", true}});
  }
}

TEST(Prune, RootThatClimbsOutOfTheTargetIsNotUnderIt) {
  // "--source ../feature" typed in the target worktree "/w/fix".
  expect_decisions("/w/fix/../feature", "/w/fix", {{1, "apps", false}, {2, "web", false}});
  expect_decisions("/w/fix/a/../../feature", "/w/fix", {{1, "apps", false}});
  // Climbing back down stays inside: "/w/fix/x/../y" lies under "/w/fix".
  expect_decisions("/w/fix/x/../y", "/w/fix", {{1, "apps", true}});
}

TEST(Prune, TargetWithDotDotIsComparedLiterally) {
  // "/w/src/a/../b" does not name a walked path: the walk never reports "..".
  expect_decisions("/w/src", "/w/src/a/../b", {{1, "a", false}, {2, "b", false}, {1, "b", false}});
}

TEST(Prune, SiblingSubtreesDoNotInheritAMatch) {
  // After "a/b" matched the target's first two names, the walk moves to "c":
  // the decision for "c/x" must not reuse the state left by "a/b".
  expect_decisions("/r", "/r/a/b/x",
                   {{1, "a", false},
                    {2, "b", false},
                    {3, "x", true},
                    {1, "c", false},
                    {2, "b", false},
                    {3, "x", false}});
}

}  // namespace
