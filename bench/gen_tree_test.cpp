#include "gen_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "floor_walk.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

// Small enough to build in a moment, large enough that every repeated part
// (hoisted, scoped and nested packages, apps, workspace packages, objects)
// is there at least once.
constexpr double kSmallScale = 0.005;

/// Every entry below |root| as "relative-path type [content]", sorted.
std::vector<std::string> listing(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string line = fs::relative(e.path(), root).string();
    if (e.is_symlink()) {
      line += " link";
    } else if (e.is_directory()) {
      line += " dir";
    } else {
      line += " file " + read_file(e.path().string()).value_or("?");
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

/// Environment files as the tool defines them, found with the standard
/// library's walker: a reference that shares no code with the floor walker.
std::set<std::string> reference_env_files(const std::string& root) {
  std::set<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    const std::string name = it->path().filename().string();
    if (it.depth() == 0 && it->is_directory() && !it->is_symlink() &&
        (name == ".git" || name == "worktrees")) {
      it.disable_recursion_pending();
      continue;
    }
    bool env_name = name == ".env" || name.rfind(".env.", 0) == 0;
    if (env_name && fs::is_regular_file(it->path())) {
      found.insert(fs::relative(it->path(), root).string());
    }
  }
  return found;
}

TEST(GenTreeTest, SameScaleGivesTheSameTree) {
  TempDir a;
  TempDir b;
  GenResult first = generate_tree(a / "tree", kSmallScale);
  GenResult second = generate_tree(b / "tree", kSmallScale);
  ASSERT_EQ(first.error, "");
  ASSERT_EQ(second.error, "");
  std::vector<std::string> first_listing = listing(a / "tree");
  EXPECT_EQ(first_listing, listing(b / "tree"));
  EXPECT_EQ(first.entries, first_listing.size());
  EXPECT_EQ(first.env_files, second.env_files);

  // An existing directory is never written into.
  GenResult again = generate_tree(a / "tree", kSmallScale);
  EXPECT_NE(again.error, "");
}

TEST(GenTreeTest, EnvironmentFilesAreWhereTheBenchmarkExpects) {
  TempDir tmp;
  const std::string root = tmp / "tree";
  GenResult result = generate_tree(root, kSmallScale);
  ASSERT_EQ(result.error, "");

  std::set<std::string> env = reference_env_files(root);
  EXPECT_EQ(result.env_files, env.size());
  FloorCount floor = floor_count_env_files(root);
  EXPECT_EQ(floor.error, "");
  EXPECT_EQ(floor.env_files, env.size());

  // The cases that tell a correct walk from a sloppy one.
  for (const char* must :
       {".env", ".env.", ".env.d/.env", ".git-old/.env", "node_modules/dotenv-fixture/.env",
        "node_modules/loader-host/node_modules/inner-config/.env",
        "packages/legacy-tools/.git/.env"}) {
    EXPECT_TRUE(env.count(must)) << must;
  }
  for (const char* decoy : {".envrc", ".env-local", "x.env", ".git/.env"}) {
    EXPECT_TRUE(fs::is_regular_file(root + "/" + decoy)) << decoy;
  }
  EXPECT_TRUE(fs::is_directory(root + "/.env.d"));
  size_t deepest = 0;
  for (const std::string& path : env) {
    deepest = std::max(deepest, static_cast<size_t>(std::count(path.begin(), path.end(), '/')));
  }
  EXPECT_GE(deepest, 8u);
}

TEST(GenTreeTest, ExtraEnvFilesLeaveTheRestOfTheTreeAsItWas) {
  constexpr uint64_t kExtra = 200;
  TempDir tmp;
  GenResult plain = generate_tree(tmp / "plain", kSmallScale);
  GenResult more = generate_tree(tmp / "more", kSmallScale, kExtra);
  ASSERT_EQ(plain.error, "");
  ASSERT_EQ(more.error, "");

  std::vector<std::string> rest;
  std::set<std::string> dirs;
  std::set<size_t> sizes;
  for (const std::string& line : listing(tmp / "more")) {
    size_t name = line.find(".env.bench-");
    if (name == std::string::npos) {
      rest.push_back(line);
      continue;
    }
    dirs.insert(line.substr(0, name));
    sizes.insert(line.size() - line.find(" file ") - 6);
  }
  EXPECT_EQ(rest, listing(tmp / "plain"));
  EXPECT_EQ(more.entries, plain.entries + kExtra);

  // Every one is found by the walk (none landed in the pruned .git or
  // worktrees), they are spread out, and their sizes vary within the bounds.
  EXPECT_EQ(more.env_files, plain.env_files + kExtra);
  EXPECT_EQ(reference_env_files(tmp / "more").size(), more.env_files);
  EXPECT_EQ(floor_count_env_files(tmp / "more").env_files, more.env_files);
  EXPECT_GT(dirs.size(), kExtra / 2);
  EXPECT_GT(sizes.size(), kExtra / 2);
  EXPECT_GE(*sizes.begin(), kMinEnvSize);
  EXPECT_LE(*sizes.rbegin(), kMaxEnvSize);
}

TEST(GenTreeTest, FlatDirectoriesDifferOnlyInWhetherNamesMatch) {
  constexpr uint64_t kCount = 100;
  TempDir tmp;
  std::vector<std::string> listings[2];
  for (bool env_names : {true, false}) {
    const std::string root = tmp / (env_names ? "env" : "decoys");
    GenResult result = generate_flat(root, kCount, env_names);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.entries, kCount);
    EXPECT_EQ(result.env_files, env_names ? kCount : 0);
    EXPECT_EQ(floor_count_env_files(root).env_files, result.env_files) << root;
    for (std::string line : listing(root)) {
      if (line[0] == '_') line[0] = '.';
      listings[env_names].push_back(line);
    }
  }
  std::sort(listings[0].begin(), listings[0].end());
  EXPECT_EQ(listings[0], listings[1]);
  EXPECT_EQ(listings[1].size(), kCount);
}

}  // namespace
