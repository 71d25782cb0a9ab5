#ifndef TEC_COPY_PRUNE_H_
#define TEC_COPY_PRUNE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Which directories the root location's walk leaves out of one root: the
// root's own ".git" and "worktrees", and the target worktree wherever it lies
// inside the root. Paths are compared by components, so "root/.git-old" is
// walked and so is "root/sub/.git". Every walked path is the root joined with
// names, so each pruned path reduces to the list of names it has below the
// root, and a directory is pruned when its names from the root are exactly
// one such list (anything deeper was never entered).

struct PruneRules {
  /// Names below the root of each pruned directory.
  std::vector<std::vector<std::string>> suffixes;
  /// The target is the root or contains it: every subdirectory is pruned.
  bool all_subdirectories = false;
  /// live[d]: bit i set when the directory being walked at depth d still
  /// matches the first d names of suffixes[i]. Maintained in walk order.
  std::vector<uint8_t> live;
};

/// The rules for walking |root| while copying into |target| (both raw,
/// absolute, not canonical).
PruneRules make_prune_rules(std::string_view root, std::string_view target);

/// Decides for a directory entry named |name| at |depth| >= 1, reported in
/// walk order (its parent's decision came first). True: do not enter it.
bool prune_directory(PruneRules& rules, size_t depth, std::string_view name);

#endif  // TEC_COPY_PRUNE_H_
