#include "locations/roots.h"

#include <string_view>

#include "common/path.h"

namespace {

/// The next component of |path| from |pos| on, skipping empty and "."
/// components; empty when none is left. ".." is an ordinary component: it
/// cannot be resolved without the file system.
std::string_view next_component(std::string_view path, size_t& pos) {
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (!part.empty() && part != ".") return part;
  }
  return {};
}

/// True when |a| and |b| name the same path once repeated separators, a
/// trailing separator and "." components are disregarded.
bool same_components(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  for (;;) {
    const std::string_view x = next_component(a, i);
    const std::string_view y = next_component(b, j);
    if (x != y) return false;
    if (x.empty()) return true;
  }
}

}  // namespace

std::vector<std::string> collect_roots(const std::string& source,
                                       const std::optional<std::string>& repo) {
  std::vector<std::string> roots{source};
  if (!repo) return roots;
  // The file system is consulted only when the texts differ, so the common
  // case of the same path spelt twice costs nothing and cannot fail.
  if (same_components(source, *repo)) return roots;
  const std::optional<std::string> real_source = real_path(source);
  const std::optional<std::string> real_repo = real_path(*repo);
  // An unresolvable path is not proven to be the source, so it stays on the
  // list.
  if (real_source && real_repo && same_components(*real_source, *real_repo)) return roots;
  roots.push_back(*repo);
  return roots;
}
