/*
 * Splits raw path text into components without touching the file system. last_component and
 * parent_path share two helpers: meaningful_end trims trailing separators and "/." segments, and
 * last_start finds where the final component begins before that end.
 */
#include "copy/path_parts.h"

#include <algorithm>

namespace {

// End of |path| once trailing separators and trailing "." segments (other
// than a leading one) are dropped. A lone leading "/" is kept.
size_t meaningful_end(std::string_view path) {
  size_t end = path.size();
  for (;;) {
    while (end > 1 && path[end - 1] == '/') --end;
    // For "/t/a/./", the trailing "/" goes (end 6), then "." (end 5), then its slash (end 4),
    // leaving "/t/a".
    if (end >= 2 && path[end - 1] == '.' && path[end - 2] == '/') {
      --end;
      continue;
    }
    return end;
  }
}

// Start of the last component within path[0, end).
size_t last_start(std::string_view path, size_t end) {
  const size_t slash = path.substr(0, end).rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::optional<std::string_view> last_component(std::string_view path) {
  const size_t end = meaningful_end(path);
  const size_t start = last_start(path, end);
  const std::string_view name = path.substr(start, end - start);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::optional<std::string_view> parent_path(std::string_view path) {
  const size_t end = meaningful_end(path);
  const size_t start = last_start(path, end);
  if (start == end) return std::nullopt;  // "" or "/"
  const std::string_view head = path.substr(0, start);
  // The parent is trimmed the same way, so "/t/./.env" gives "/t" rather than "/t/.". For "/x",
  // start is 1 and "/" survives as a lone leading slash.
  return head.substr(0, meaningful_end(head));
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  // The "<=" reads the segment after the last slash. For "a/b", the second pass finds no slash,
  // reads "b", and pos 4 ends the loop.
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") out.push_back(part);
    pos = slash + 1;
  }
  return out;
}

bool begins_with_components(const std::vector<std::string_view>& path,
                            const std::vector<std::string_view>& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}
