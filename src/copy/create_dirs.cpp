#include "copy/create_dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "copy/path_parts.h"

namespace {

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir that accepts an existing directory. Returns 0 or errno.
int make_one(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  const int err = errno;
  if (err != ENOENT && is_directory(path)) return 0;
  return err;
}

}  // namespace

int create_dirs(std::string_view path) {
  if (path.empty()) return 0;
  // Prefix lengths still to create, deepest first. Climbing is a loop, not
  // recursion: destination paths can have thousands of components.
  std::vector<size_t> pending;
  std::string_view current = path;
  std::string buffer;
  for (;;) {
    buffer.assign(current);
    const int err = make_one(buffer);
    if (err == 0) break;
    if (err != ENOENT) return err;
    const std::optional<std::string_view> up = parent_path(current);
    if (!up) return err;
    pending.push_back(current.size());
    current = *up;
    if (current.empty()) break;
  }
  while (!pending.empty()) {
    buffer.assign(path.substr(0, pending.back()));
    pending.pop_back();
    if (const int err = make_one(buffer)) return err;
  }
  return 0;
}
