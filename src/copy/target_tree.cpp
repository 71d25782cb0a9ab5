#include "copy/target_tree.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/path.h"
#include "copy/create_dirs.h"
#include "copy/path_parts.h"

namespace {

// As many links as the kernel follows in one path before it says ELOOP.
constexpr int kMaxLinks = 40;
// Directories are only ever passed through, so they are opened as paths:
// no read permission is needed, and a link is never followed by the kernel.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

// Where a name still to walk came from: it decides whether a missing
// directory is made, and how a failure reads.
enum class TargetTree::Origin : uint8_t {
  path,         ///< the destination path itself: missing directories are made
  parent_link,  ///< a link in place of a parent directory: nothing is made
  file_link,    ///< a link in place of the file: nothing is made, and a
                ///< failure is the file's, as an open through the link would be
};

struct TargetTree::Pending {
  std::string name;
  Origin origin;
};

TargetTree::TargetTree(std::string target) : target_(std::move(target)) {
  // A share of a low descriptor limit; the walk takes a larger one.
  rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    const long long share = (static_cast<long long>(lim.rlim_cur) - 16) / 4;
    open_levels_ = static_cast<size_t>(std::clamp<long long>(share, 1, 16));
  }
}

TargetTree::~TargetTree() {
  truncate_to(0);
  if (root_fd_ >= 0) ::close(root_fd_);
}

// Opens the target, following its path as typed, links included, and making
// it when it is missing. A target that is a file, or lies below one, fails
// the way making the destination's directories would: "File exists" when
// the destination's parent is the target itself, "Not a directory" below it.
bool TargetTree::open_root(bool parent_is_target, int* errnum) {
  if (root_fd_ >= 0) return true;
  int fd = ::open(target_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    if (const int err = create_dirs(target_)) {
      *errnum = err;
      return false;
    }
    fd = ::open(target_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    *errnum = errno;
    struct stat st;
    if (*errnum == ENOTDIR && parent_is_target && ::stat(target_.c_str(), &st) == 0) {
      *errnum = EEXIST;
    }
    return false;
  }
  root_fd_ = fd;
  return true;
}

// Goes back up to |depth| by closing what lies below it; the levels kept
// must all be open (or be the target itself).
void TargetTree::truncate_to(size_t depth) {
  for (size_t i = depth; i < fds_.size(); ++i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
  }
  names_.resize(std::min(depth, names_.size()));
  fds_.resize(names_.size());
  ids_.resize(names_.size());
}

// Moves to the directory |fd|, just opened as |name| below the current one.
// Below the levels kept open, the one above is closed and this one's
// identity recorded, to check the way back up.
bool TargetTree::enter(const std::string& name, int fd) {
  Id id{};
  if (names_.size() >= open_levels_) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    id = {st.st_dev, st.st_ino};
    if (names_.size() > open_levels_) {
      ::close(fds_.back());
      fds_.back() = -1;
    }
  }
  names_.push_back(name);
  fds_.push_back(fd);
  ids_.push_back(id);
  return true;
}

// Climbs to |depth|, below the levels kept open, through "..", each step
// checked against the identity recorded on the way down. A directory moved
// or replaced since ends the climb at the target instead; returns false then.
bool TargetTree::climb_to(size_t depth) {
  while (names_.size() > depth) {
    const size_t above = names_.size() - 2;
    const int up = ::openat(fds_.back(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (up < 0 || ::fstat(up, &st) != 0 || Id{st.st_dev, st.st_ino} != ids_[above]) {
      if (up >= 0) ::close(up);
      truncate_to(0);
      return false;
    }
    truncate_to(names_.size() - 1);
    fds_.back() = up;
  }
  return true;
}

TargetResult TargetTree::enter_parent(std::string_view relative) {
  pending_.clear();
  links_ = 0;
  const std::vector<std::string_view> parts = path_components(relative);
  // The destination's own name; "." stands for the target itself.
  pending_.push_back({parts.empty() ? "." : std::string(parts.back()), Origin::path});
  const size_t parents = parts.empty() ? 0 : parts.size() - 1;
  int err = 0;
  if (!open_root(parents == 0, &err)) return {TargetFailure::make_directory, err};

  // Start where the last destination left off: most destinations share
  // their directory, or most of it, with the one before.
  size_t common = 0;
  while (common < parents && common < names_.size() && names_[common] == parts[common]) ++common;
  if (common < names_.size()) {
    // Up to a level kept open is free. Deeper, climbing costs a step a level,
    // and so does walking down again from the deepest open level.
    const size_t open = std::min(common, open_levels_);
    if (common == open || names_.size() - common > common - open) {
      truncate_to(open);
      common = open;
    } else if (!climb_to(common)) {
      common = 0;
    }
  }
  for (size_t i = parents; i-- > common;) pending_.push_back({std::string(parts[i]), Origin::path});
  return resolve(false, 0, 0);
}

TargetResult TargetTree::open_file(int flags, mode_t mode) {
  return resolve(true, flags, mode);
}

int TargetTree::reopen_file(int flags) const {
  return ::openat(dir_fd(), opened_name_.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

// Walks the pending names down from the current directory. Without
// |to_file| it stops before the file's name; with it, it opens the file.
TargetResult TargetTree::resolve(bool to_file, int flags, mode_t mode) {
  bool made_last = false;  // the current directory was just made here
  while (pending_.size() > (to_file ? 0 : 1)) {
    Pending p = std::move(pending_.back());
    pending_.pop_back();
    const bool is_file = pending_.empty();
    const TargetFailure fails_as =
        p.origin == Origin::file_link ? TargetFailure::open_file : TargetFailure::make_directory;
    if (p.name == "..") {
      // Only a link's text holds "..". The directories walked so far are
      // real ones, so the parent is the one before on the list; walk to it
      // again from the top, as the only way up that stays beneath the target.
      if (names_.empty()) return {TargetFailure::outside};
      if (is_file) pending_.push_back({".", p.origin});
      std::vector<std::string> path(names_.begin(), names_.end() - 1);
      truncate_to(0);
      for (size_t i = path.size(); i-- > 0;) pending_.push_back({std::move(path[i]), p.origin});
      continue;
    }
    if (is_file) {
      const int fd = ::openat(dir_fd(), p.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        opened_name_ = std::move(p.name);
        return {TargetFailure::none, 0, fd};
      }
      const int err = errno;
      if (err != ELOOP) {
        pending_.push_back(std::move(p));  // open_file may try again
        return {TargetFailure::open_file, err};
      }
      TargetResult followed = follow_link(p.name, Origin::file_link);
      if (followed.failure != TargetFailure::none) return followed;
      if (pending_.empty()) pending_.push_back({".", Origin::file_link});
      continue;
    }
    // Below a directory just made, nothing is there yet: make it at once.
    bool make = made_last && p.origin == Origin::path;
    made_last = false;
    int fd;
    for (;;) {
      if (make) {
        if (::mkdirat(dir_fd(), p.name.c_str(), 0777) == 0) {
          made_last = true;
        } else if (errno != EEXIST) {
          return {TargetFailure::make_directory, errno};
        }
      }
      fd = ::openat(dir_fd(), p.name.c_str(), kDirFlags);
      if (fd >= 0 || errno != ENOENT || make || p.origin != Origin::path) break;
      make = true;  // missing: make it, then enter it
    }
    if (fd >= 0) {
      if (!enter(p.name, fd)) return {fails_as, errno};
      continue;
    }
    const int err = errno;
    if (err == ENOTDIR || err == ELOOP) {
      struct stat st;
      if (::fstatat(dir_fd(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode)) {
        const Origin names_origin =
            p.origin == Origin::file_link ? Origin::file_link : Origin::parent_link;
        TargetResult followed = follow_link(p.name, names_origin);
        if (followed.failure != TargetFailure::none) return followed;
        continue;
      }
      // A file where a directory should be: the parent itself "exists", an
      // ancestor is "not a directory", as making the path would say.
      return {fails_as, pending_.size() == 1 ? EEXIST : ENOTDIR};
    }
    if (err == ENOENT) {
      // Missing behind a link: a parent link to nothing "exists" but is no
      // directory; a file link's directory is simply not there.
      return {fails_as, p.origin == Origin::file_link ? ENOENT : EEXIST};
    }
    return {fails_as, err};
  }
  return {};
}

// Reads the link |name| in the current directory and puts the names it
// stands for in front of the pending ones.
TargetResult TargetTree::follow_link(const std::string& name, Origin origin) {
  const TargetFailure fails_as =
      origin == Origin::file_link ? TargetFailure::open_file : TargetFailure::make_directory;
  if (++links_ > kMaxLinks) return {fails_as, ELOOP};
  char text[PATH_MAX];
  const ssize_t n = ::readlinkat(dir_fd(), name.c_str(), text, sizeof text);
  if (n < 0) return {fails_as, errno == EINVAL ? ELOOP : errno};
  if (static_cast<size_t>(n) == sizeof text) return {fails_as, ENAMETOOLONG};
  const std::string_view link(text, static_cast<size_t>(n));
  if (!link.empty() && link[0] == '/' && !real_target_looked_up_) {
    real_target_looked_up_ = true;
    real_target_ = real_path(target_);
  }
  const std::optional<LinkNames> names = link_names(link, real_target_, target_);
  if (!names) return {TargetFailure::outside};
  if (names->from_target) truncate_to(0);
  for (size_t i = names->names.size(); i-- > 0;) {
    pending_.push_back({std::string(names->names[i]), origin});
  }
  return {};
}

std::optional<LinkNames> link_names(std::string_view link,
                                    const std::optional<std::string>& real_target,
                                    std::string_view typed_target) {
  LinkNames out;
  out.names = path_components(link);
  if (link.empty() || link[0] != '/') return out;
  // An absolute link stays beneath the target only when it spells the path
  // to the target, as resolved or as typed, before anything else.
  out.from_target = true;
  const auto strip = [&out](std::string_view target) {
    const std::vector<std::string_view> prefix = path_components(target);
    if (!begins_with_components(out.names, prefix)) return false;
    out.names.erase(out.names.begin(), out.names.begin() + static_cast<long>(prefix.size()));
    return true;
  };
  if ((real_target && strip(*real_target)) || strip(typed_target)) return out;
  return std::nullopt;
}
