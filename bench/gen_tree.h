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

/// Bounds of the sizes of the files that generate_tree's extra environment
/// files and generate_flat write: small, like real environment files.
constexpr uint64_t kMinEnvSize = 32;
constexpr uint64_t kMaxEnvSize = 4096;

/// Creates |root| (which must not exist yet; its parent must) and the tree
/// beneath it. Scale 1 is about 200,000 entries; the counts of repeated
/// parts (packages, apps, objects) grow linearly with |scale| (at least one
/// of each), the fixed known places do not. On failure |error| names the path and the system error,
/// and whatever was created so far is left in place for the caller to remove.
///
/// |extra_env_files| more environment files, named ".env.bench-<n>" and holding
/// kMinEnvSize to kMaxEnvSize bytes each, are spread evenly over the
/// directories that the walk visits, for timing the copy rather than the
/// walk. Everything else is the same as with none, so 0 gives the plain tree.
GenResult generate_tree(const std::string& root, double scale, uint64_t extra_env_files = 0);

/// Creates |root| (which must not exist yet) holding |count| files and
/// nothing else: environment files named ".env.flat-<n>" when |env_names|,
/// otherwise files of the same name lengths and the same contents that are
/// not environment files ("_env.flat-<n>"), so that both cost the walk the
/// same and differ only in what is copied. Contents are kMinEnvSize to
/// kMaxEnvSize bytes. Errors as for generate_tree.
GenResult generate_flat(const std::string& root, uint64_t count, bool env_names);

#endif  // TEC_BENCH_GEN_TREE_H_
