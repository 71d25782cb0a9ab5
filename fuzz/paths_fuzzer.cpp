// Fuzzes the path reading behind the walk and the copy: the component
// helpers, the rule on typed paths that says whether a root lies inside the
// target, and the reading of a symbolic link's text below the target. The
// root and the target are typed by the user; link texts come from other
// people's branches.
//
// Input: words separated by NUL bytes. Word 0 is the root, word 1 the
// target, word 2 (if any) a link's text and word 3 (if any) the target's
// resolved path.
//
// Checks:
//  - a root lies inside the target exactly when its components begin with
//    the target's and what follows never climbs back out with "..";
//  - a relative link stands for its own components from where it is; an
//    absolute one for what follows the resolved or the typed target's
//    components, and for nothing (outside) when it begins with neither;
//  - path_components, last_component and parent_path return pieces of the
//    path that are what they claim to be.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/path_parts.h"
#include "copy/target_guard.h"
#include "copy/target_tree.h"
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
  bool inside = begins_with(root_parts, target_parts);
  long below = 0;
  for (size_t i = target_parts.size(); inside && i < root_parts.size(); ++i) {
    below += root_parts[i] == ".." ? -1 : 1;
    inside = below >= 0;
  }
  FUZZ_CHECK(lies_inside_by_components(root, target) == inside);

  if (words.size() < 3) return 0;
  const std::string& link = words[2];
  check_parts(link);
  const std::optional<std::string> real =
      words.size() > 3 ? std::optional<std::string>(words[3]) : std::nullopt;
  const std::optional<LinkNames> names = link_names(link, real, target);
  const std::vector<std::string_view> link_parts = path_components(link);
  if (link.empty() || link[0] != '/') {
    FUZZ_CHECK(names && !names->from_target && names->names == link_parts);
    return 0;
  }
  const auto rest_after = [&](const std::vector<std::string_view>& prefix) {
    return std::vector<std::string_view>(link_parts.begin() + static_cast<long>(prefix.size()),
                                         link_parts.end());
  };
  const bool under_real = real && begins_with(link_parts, path_components(*real));
  const bool under_typed = begins_with(link_parts, target_parts);
  FUZZ_CHECK(names.has_value() == (under_real || under_typed));
  if (!names) return 0;
  FUZZ_CHECK(names->from_target);
  FUZZ_CHECK(names->names ==
             (under_real ? rest_after(path_components(*real)) : rest_after(target_parts)));
  return 0;
}
