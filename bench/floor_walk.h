#ifndef TEC_BENCH_FLOOR_WALK_H_
#define TEC_BENCH_FLOOR_WALK_H_

#include <cstdint>
#include <string>

// The least work that finds every environment file under a worktree: one
// openat and a getdents64 loop per directory, on one thread, with the root's
// .git and worktrees pruned and names tested as they come. Nothing is
// copied, sorted or stored; it is the kernel's cost for the same directories
// that the tool must read.

/// The outcome of floor_count_env_files.
struct FloorCount {
  uint64_t env_files = 0;  ///< regular files (or links to one) named ".env" or ".env.*"
  std::string error;       ///< empty on success; otherwise the path and the system error
};

/// Counts the environment files under |root|, following a link only at the
/// root itself, pruning the directories named ".git" and "worktrees"
/// directly under it. Stops at the first directory that cannot be read and
/// reports it in |error|; the count is then partial.
FloorCount floor_count_env_files(const std::string& root);

#endif  // TEC_BENCH_FLOOR_WALK_H_
