// Fuzzes the path reading behind the root walk: the component helpers and
// the pruning that keeps the walk out of ".git", "worktrees" and the target.
// The root and the target are typed by the user, the names come from other
// people's trees.
//
// Input: words separated by NUL bytes. Word 0 is the root, word 1 the
// target; every further word is one directory met by a depth-first walk: its
// first byte picks the depth (any depth from 1 to one below the deepest
// directory entered so far, so the sequence is always a valid walk order) and
// the rest is the directory's name (words that cannot be a listed name are
// skipped).
//
// Checks:
//  - every directory is pruned exactly when its components (the root's, then
//    the names below it) begin with those of root/.git, root/worktrees or the
//    target, whatever the order of the walk around it; except that a root
//    spelled as the target followed by components that climb back out of it
//    with ".." ("/w/fix/../feature") is not inside the target, so the target
//    prunes nothing there (the walk recognises the target's own directory by
//    its identity instead, which is not this code's business);
//  - path_components, last_component and parent_path return pieces of the
//    path that are what they claim to be.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/path.h"
#include "copy/path_parts.h"
#include "copy/prune.h"
#include "fuzz_input.h"

namespace {

bool begins_with(const std::vector<std::string_view>& path,
                 const std::vector<std::string_view>& prefix) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (path[i] != prefix[i]) return false;
  }
  return true;
}

void check_parts(std::string_view path) {
  const std::vector<std::string_view> parts = path_components(path);
  for (const std::string_view p : parts) {
    FUZZ_CHECK(!p.empty() && p != "." && p.find('/') == std::string_view::npos);
    FUZZ_CHECK(p.data() >= path.data() && p.data() + p.size() <= path.data() + path.size());
  }
  const std::optional<std::string_view> last = last_component(path);
  if (last) {
    FUZZ_CHECK(!last->empty() && *last != "." && *last != "..");
    FUZZ_CHECK(last->find('/') == std::string_view::npos);
    FUZZ_CHECK(!parts.empty() && parts.back() == *last);
  }
  if (const std::optional<std::string_view> parent = parent_path(path)) {
    FUZZ_CHECK(parent->data() == path.data() && parent->size() < path.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> words = split_bytes(data, size, '\0');
  if (words.size() < 2) return 0;
  const std::string& root = words[0];
  const std::string& target = words[1];
  check_parts(root);
  check_parts(target);

  const std::vector<std::string_view> root_parts = path_components(root);
  const std::vector<std::string_view> target_parts = path_components(target);
  const std::string git = join_path(root, ".git");
  const std::string worktrees = join_path(root, "worktrees");
  std::vector<std::vector<std::string_view>> pruned_paths = {path_components(git),
                                                             path_components(worktrees)};
  bool climbs_out = false;
  if (begins_with(root_parts, target_parts)) {
    long below = 0;
    for (size_t i = target_parts.size(); i < root_parts.size() && !climbs_out; ++i) {
      below += root_parts[i] == ".." ? -1 : 1;
      climbs_out = below < 0;
    }
  }
  if (!climbs_out) pruned_paths.push_back(target_parts);

  PruneRules rules = make_prune_rules(root, target);
  std::vector<std::string> entered;  // names of the directories walked into
  for (size_t w = 2; w < words.size(); ++w) {
    if (words[w].empty()) continue;
    const std::string name = words[w].substr(1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      continue;
    }
    const size_t depth = 1 + static_cast<uint8_t>(words[w][0]) % (entered.size() + 1);
    entered.resize(depth - 1);

    std::vector<std::string_view> full = root_parts;
    for (const std::string& n : entered) full.push_back(n);
    full.push_back(name);
    bool want = false;
    for (const auto& p : pruned_paths) want = want || begins_with(full, p);

    const bool pruned = prune_directory(rules, depth, name);
    FUZZ_CHECK(pruned == want);
    if (!pruned) entered.push_back(name);
  }
  return 0;
}
