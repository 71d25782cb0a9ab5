#include "copy/target_guard.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/path.h"
#include "copy/path_parts.h"
#include "copy/unique_fd.h"

namespace {

// Climbing more levels than any real tree has means the walk up is not
// getting anywhere.
constexpr int kMaxAncestors = 1 << 16;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

TargetGuard::TargetGuard(std::string target) : target_(std::move(target)) {
  refresh();
}

bool TargetGuard::refresh() {
  if (known_) return false;
  struct stat st;
  if (::stat(target_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  known_ = true;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return true;
}

bool TargetGuard::holds(const std::string& root) const {
  // The root's ancestors by identity, through "..": this sees a root inside
  // a bind mount of the target, which no comparison of paths can.
  if (known_) {
    UniqueFd dir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat here;
    if (dir.fd >= 0 && ::fstat(dir.fd, &here) == 0) {
      for (int level = 0; level < kMaxAncestors; ++level) {
        if (is_target(here)) return true;
        UniqueFd up(::openat(dir.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above;
        if (up.fd < 0 || ::fstat(up.fd, &above) != 0 || same_file(above, here)) break;
        std::swap(dir.fd, up.fd);
        here = above;
      }
    }
  }
  const std::optional<std::string> real_root = real_path(root);
  const std::optional<std::string> real_target = resolve_ahead(target_);
  if (real_root && real_target) {
    return begins_with_components(path_components(*real_root), path_components(*real_target));
  }
  return lies_inside_by_components(root, target_);
}

std::optional<std::string> resolve_ahead(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::string existing = "/";             // canonical, and a directory
  std::vector<std::string_view> missing;  // to be made below |existing|
  for (const std::string_view part : path_components(path)) {
    if (part == "..") {
      if (!missing.empty()) {
        missing.pop_back();
      } else if (const std::optional<std::string_view> up = parent_path(existing)) {
        existing.resize(up->empty() ? 1 : up->size());
      }
      continue;
    }
    if (!missing.empty()) {
      missing.push_back(part);
      continue;
    }
    std::string next = existing;
    if (next.back() != '/') next.push_back('/');
    next.append(part);
    if (const std::optional<std::string> real = real_path(next)) {
      struct stat st;
      if (::stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
      existing = *real;
      continue;
    }
    // Only a name that is not there at all will be made as a directory; a
    // dangling link or a loop is there, and resolves to who knows what.
    struct stat st;
    if (errno != ENOENT || ::lstat(next.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
    missing.push_back(part);
  }
  for (const std::string_view part : missing) {
    if (existing.back() != '/') existing.push_back('/');
    existing.append(part);
  }
  return existing;
}

bool lies_inside_by_components(std::string_view root, std::string_view target) {
  const std::vector<std::string_view> r = path_components(root);
  const std::vector<std::string_view> t = path_components(target);
  if (!begins_with_components(r, t)) return false;
  long depth_below_target = 0;
  for (size_t i = t.size(); i < r.size(); ++i) {
    depth_below_target += r[i] == ".." ? -1 : 1;
    if (depth_below_target < 0) return false;
  }
  return true;
}
