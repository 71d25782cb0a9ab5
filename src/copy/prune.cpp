/*
 * Builds the rules for the directories that a walk of one root skips, then applies them one
 * directory at a time. make_prune_rules stores ".git", "worktrees" and, when the target lies
 * inside the root, the target's names below the root as suffixes. prune_directory keeps a bit mask
 * per depth of the suffixes still matched, so it must see each directory after its parent.
 */
#include "copy/prune.h"

#include <algorithm>

#include "copy/path_parts.h"

PruneRules make_prune_rules(std::string_view root, std::string_view target) {
  PruneRules rules;
  rules.suffixes.push_back({".git"});
  rules.suffixes.push_back({"worktrees"});
  const std::vector<std::string_view> root_parts = path_components(root);
  const std::vector<std::string_view> target_parts = path_components(target);
  const bool target_under_root =
      target_parts.size() >= root_parts.size() &&
      std::equal(root_parts.begin(), root_parts.end(), target_parts.begin());
  // The root lies under the target when the target's components lead the
  // root's and what follows never climbs back out with "..": the source
  // "/w/fix/../feature" is a sibling of the target "/w/fix", not inside it.
  bool root_under_target = root_parts.size() >= target_parts.size() &&
                           std::equal(target_parts.begin(), target_parts.end(), root_parts.begin());
  long depth_below_target = 0;
  // Each ".." past the target's components climbs a level. "/w/fix/../feature" against "/w/fix"
  // reaches -1 at "..", so that root is not under the target.
  for (size_t i = target_parts.size(); root_under_target && i < root_parts.size(); ++i) {
    depth_below_target += root_parts[i] == ".." ? -1 : 1;
    if (depth_below_target < 0) root_under_target = false;
  }
  if (root_under_target) {
    rules.all_subdirectories = true;
  } else if (target_under_root) {
    rules.suffixes.emplace_back(target_parts.begin() + static_cast<long>(root_parts.size()),
                                target_parts.end());
  }
  // Depth 0 is the root itself, where every suffix still matches: with three suffixes the mask is
  // 0b111.
  rules.live.assign(1, static_cast<uint8_t>((1u << rules.suffixes.size()) - 1));
  return rules;
}

bool prune_directory(PruneRules& rules, size_t depth, std::string_view name) {
  if (rules.all_subdirectories) return true;
  const uint8_t above = rules.live[depth - 1];
  uint8_t here = 0;
  for (size_t i = 0; above >> i; ++i) {
    if (!((above >> i) & 1)) continue;
    const std::vector<std::string>& suffix = rules.suffixes[i];
    if (suffix[depth - 1] != name) continue;
    if (suffix.size() == depth) return true;
    here = static_cast<uint8_t>(here | (1u << i));
  }
  if (rules.live.size() <= depth) rules.live.resize(depth + 1);
  // Writing this slot replaces whatever a sibling subtree left there, so entries one level deeper
  // inherit only this directory's matches.
  rules.live[depth] = here;
  return false;
}
