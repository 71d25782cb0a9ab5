/*
 * Turns a location into a path relative to a worktree by stripping leading "/" and "./". It
 * rejects relative text that climbs out with "..", starts at "/", or would be cut short by a NUL.
 */
#include "copy/relative_location.h"

std::string_view relative_location(std::string_view location) {
  while (!location.empty() && location.front() == '/') location.remove_prefix(1);
  while (location.substr(0, 2) == "./") location.remove_prefix(2);
  return location;
}

bool names_place_in_worktree(std::string_view relative) {
  if (!relative.empty() && relative.front() == '/') return false;
  if (relative.find('\0') != std::string_view::npos) return false;
  size_t pos = 0;
  while (pos <= relative.size()) {
    size_t slash = relative.find('/', pos);
    if (slash == std::string_view::npos) slash = relative.size();
    if (relative.substr(pos, slash - pos) == "..") return false;
    pos = slash + 1;
  }
  return true;
}
