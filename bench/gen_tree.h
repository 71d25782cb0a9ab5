#ifndef TEC_BENCH_GEN_TREE_H_
#define TEC_BENCH_GEN_TREE_H_

#include <cstdint>
#include <string>

// A synthetic monorepo for timing the discovery walk: a hoisted node_modules
// with scoped and nested packages, apps and packages with sources, a .git
// with many loose objects, and environment files at known places among
// decoys that must not match. The layout is a pure function of the scale, so
// two runs at one scale give byte-identical trees.

/// What generate_tree made.
struct GenResult {
  uint64_t entries = 0;    ///< files and directories created below the root
  uint64_t env_files = 0;  ///< environment files outside the root's .git and worktrees
  std::string error;       ///< empty on success; otherwise what failed and why
};

/// Creates |root| (which must not exist yet; its parent must) and the tree
/// beneath it. Scale 1 is about 200,000 entries; the counts of repeated
/// parts (packages, apps, objects) grow linearly with |scale| (at least one
/// of each), the fixed known places do not. On failure |error| names the path and the system error,
/// and whatever was created so far is left in place for the caller to remove.
GenResult generate_tree(const std::string& root, double scale);

#endif  // TEC_BENCH_GEN_TREE_H_
