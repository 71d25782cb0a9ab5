#include "copy/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/utf8.h"
#include "copy/dir_records.h"
#include "copy/path_parts.h"
#include "error/fatal_error.h"

namespace {

// Room the kernel gets for one getdents64 batch. 32 KiB lists a typical
// directory in one call and keeps the arena small.
constexpr size_t kBatchBytes = 32 * 1024;
// Directory descriptors the walk keeps open at most. Beyond this depth the
// shallowest are closed; 32 levels covers real trees without any reopening.
constexpr size_t kMaxOpenDirs = 32;

constexpr int kChildFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

size_t align8(size_t n) {
  return (n + 7) & ~size_t{7};
}

bool needs_separator(const std::string& path, size_t len) {
  return len > 0 && path[len - 1] != '/';
}

WalkKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return WalkKind::directory;
  if (S_ISREG(mode)) return WalkKind::regular;
  if (S_ISLNK(mode)) return WalkKind::symlink;
  return WalkKind::other;
}

WalkKind kind_of_dirent_type(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return WalkKind::directory;
    case DT_REG:
      return WalkKind::regular;
    case DT_LNK:
      return WalkKind::symlink;
    default:
      return WalkKind::other;
  }
}

// The budget leaves room under a low RLIMIT_NOFILE for the standard streams
// and the two files a copy holds open.
size_t open_dir_budget() {
  rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kMaxOpenDirs;
  const long long spare = (static_cast<long long>(lim.rlim_cur) - 16) / 2;
  return static_cast<size_t>(std::clamp<long long>(spare, 2, kMaxOpenDirs));
}

void close_all(Walk& walk) {
  for (size_t i = walk.first_open; i < walk.frames.size(); ++i) {
    if (walk.frames[i].fd >= 0) ::close(walk.frames[i].fd);
  }
  walk.frames.clear();
  walk.first_open = 0;
  if (walk.root_fd >= 0) ::close(walk.root_fd);
  walk.root_fd = -1;
}

WalkStep fail(Walk& walk, int errnum, std::string_view path) {
  walk.error.errnum = errnum;
  walk.error.message = "IO error for operation on ";
  append_lossy_utf8(walk.error.message, path);
  walk.error.message += ": ";
  walk.error.message += system_error_text(errnum);
  walk.state = Walk::State::done;
  close_all(walk);
  return WalkStep::error;
}

WalkStep fail_without_path(Walk& walk, int errnum) {
  walk.error.errnum = errnum;
  walk.error.message = system_error_text(errnum);
  walk.state = Walk::State::done;
  close_all(walk);
  return WalkStep::error;
}

void ensure_arena(Walk& walk, size_t needed) {
  if (walk.arena_size >= needed) return;
  size_t size = std::max<size_t>(walk.arena_size * 2, 4 * kBatchBytes);
  while (size < needed) size *= 2;
  std::unique_ptr<char[]> grown(new char[size]);
  // Only the batches of the directories on the stack are live.
  size_t used = 0;
  if (!walk.frames.empty()) used = walk.frames.back().begin + walk.frames.back().length;
  if (used > 0) std::memcpy(grown.get(), walk.arena.get(), used);
  walk.arena = std::move(grown);
  walk.arena_size = size;
}

// Closes the shallowest open directory, remembering where its listing stood
// and which directory it was, so it can be reopened when the walk climbs back.
void evict_shallowest(Walk& walk) {
  WalkFrame& f = walk.frames[walk.first_open];
  struct stat st;
  if (::fstat(f.fd, &st) == 0) {
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  } else {
    f.dev = 0;
    f.ino = 0;
  }
  f.resume_at = ::lseek(f.fd, 0, SEEK_CUR);
  ::close(f.fd);
  f.fd = -1;
  ++walk.first_open;
}

bool can_evict(const Walk& walk) {
  return walk.first_open + 1 < walk.frames.size();
}

// Opens directory |index| again by its names, starting from the root. Used
// only when "..", the cheap way back, did not lead to the same directory.
int reopen_by_names(const Walk& walk, size_t index) {
  int fd = ::open(walk.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string name;
  for (size_t k = 1; k <= index && fd >= 0; ++k) {
    const size_t above = walk.frames[k - 1].path_len;
    const size_t start = above + (needs_separator(walk.path, above) ? 1 : 0);
    name.assign(walk.path, start, walk.frames[k].path_len - start);
    const int next = ::openat(fd, name.c_str(), kChildFlags);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = next;
  }
  return fd;
}

// Leaves the current directory. When its parent's descriptor was closed for
// the budget, the parent is reopened first, through the child's "..".
bool pop_frame(Walk& walk) {
  const size_t top = walk.frames.size() - 1;
  const int child_fd = walk.frames[top].fd;
  if (top > 0 && walk.frames[top - 1].fd < 0) {
    WalkFrame& parent = walk.frames[top - 1];
    int fd = ::openat(child_fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) != 0 || st.st_dev != parent.dev || st.st_ino != parent.ino) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0) fd = reopen_by_names(walk, top - 1);
    if (fd < 0 || ::lseek(fd, parent.resume_at, SEEK_SET) < 0) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      walk.frames[top].fd = -1;
      ::close(child_fd);
      fail(walk, err, std::string_view(walk.path).substr(0, parent.path_len));
      return false;
    }
    parent.fd = fd;
    walk.first_open = top - 1;
  }
  ::close(child_fd);
  walk.frames.pop_back();
  if (walk.first_open > walk.frames.size()) walk.first_open = walk.frames.size();
  return true;
}

// Enters the directory just reported.
WalkStep descend(Walk& walk) {
  WalkFrame child;
  if (walk.entry.depth == 0) {
    child.fd = walk.root_fd;
    walk.root_fd = -1;
    child.path_len = walk.root.size();
  } else {
    if (walk.frames.size() - walk.first_open >= walk.max_open && can_evict(walk)) {
      evict_shallowest(walk);
    }
    const WalkFrame& parent = walk.frames.back();
    // The name is NUL-terminated in the arena, as the kernel wrote it.
    int fd;
    while ((fd = ::openat(parent.fd, walk.entry.name.data(), kChildFlags)) < 0 &&
           (errno == EMFILE || errno == ENFILE) && can_evict(walk)) {
      evict_shallowest(walk);
    }
    const int err = errno;
    const std::string& path = walk_path(walk);
    if (fd < 0) return fail(walk, err, path);
    child.fd = fd;
    child.path_len = path.size();
    child.begin = align8(parent.begin + parent.length);
  }
  walk.frames.push_back(child);
  return WalkStep::entry;
}

// Reports the next entry of the directory on top of the stack, reading
// batches and leaving exhausted directories as needed.
WalkStep advance(Walk& walk) {
  for (;;) {
    if (walk.frames.empty()) {
      walk.state = Walk::State::done;
      return WalkStep::end;
    }
    WalkFrame& f = walk.frames.back();
    DirRecord rec;
    if (!next_dir_record(walk.arena.get() + f.begin, f.length, &f.pos, &rec)) {
      // One batch at a time, whatever room the arena has: a read sized to the
      // whole arena would let one huge directory grow it for good.
      ensure_arena(walk, f.begin + kBatchBytes);
      const ssize_t n = read_dir_batch(f.fd, walk.arena.get() + f.begin, kBatchBytes);
      if (n < 0) return fail_without_path(walk, errno);
      if (n == 0) {
        if (!pop_frame(walk)) return WalkStep::error;
        continue;
      }
      f.length = static_cast<size_t>(n);
      f.pos = 0;
      continue;
    }
    if (is_dot_or_dot_dot(rec.name)) continue;
    walk.entry.name = rec.name;
    walk.entry.ino = rec.ino;
    walk.entry.depth = walk.frames.size();
    walk.path_ready = false;
    if (rec.type == DT_UNKNOWN) {
      // Some file systems leave the type out of the listing.
      struct stat st;
      if (::fstatat(f.fd, rec.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        return fail(walk, err, walk_path(walk));
      }
      walk.entry.kind = kind_of_mode(st.st_mode);
    } else {
      walk.entry.kind = kind_of_dirent_type(rec.type);
    }
    walk.descend_pending = walk.entry.kind == WalkKind::directory;
    return WalkStep::entry;
  }
}

// Reports the root: a directory (followed if it is a link), or whatever else
// it turns out to be, in which case the walk is that one entry.
WalkStep start(Walk& walk) {
  walk.state = Walk::State::walking;
  walk.path = walk.root;
  walk.path_ready = true;
  walk.entry.name = last_component(walk.root).value_or(std::string_view(walk.root));
  walk.entry.depth = 0;
  walk.entry.ino = 0;
  walk.max_open = open_dir_budget();
  const int fd = ::open(walk.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    walk.root_fd = fd;
    walk.entry.kind = WalkKind::directory;
    walk.descend_pending = true;
    return WalkStep::entry;
  }
  if (errno != ENOTDIR) return fail(walk, errno, walk.root);
  struct stat st;
  if (::stat(walk.root.c_str(), &st) != 0) return fail(walk, errno, walk.root);
  walk.entry.kind = kind_of_mode(st.st_mode);
  return WalkStep::entry;
}

}  // namespace

Walk::~Walk() {
  close_all(*this);
}

void walk_open(Walk& walk, std::string_view root) {
  close_all(walk);
  walk.root.assign(root);
  walk.prefix_len = root.size() + (needs_separator(walk.root, root.size()) ? 1 : 0);
  walk.path.clear();
  walk.path_ready = false;
  walk.descend_pending = false;
  walk.entry = WalkEntry{};
  walk.error = WalkError{};
  walk.state = Walk::State::fresh;
}

WalkStep walk_next(Walk& walk) {
  switch (walk.state) {
    case Walk::State::done:
      return WalkStep::end;
    case Walk::State::fresh:
      return start(walk);
    case Walk::State::walking:
      break;
  }
  if (walk.descend_pending) {
    walk.descend_pending = false;
    if (descend(walk) == WalkStep::error) return WalkStep::error;
  }
  return advance(walk);
}

void walk_skip_dir(Walk& walk) {
  if (!walk.descend_pending) return;
  walk.descend_pending = false;
  if (walk.root_fd >= 0) {
    ::close(walk.root_fd);
    walk.root_fd = -1;
  }
}

const std::string& walk_path(Walk& walk) {
  if (!walk.path_ready) {
    if (walk.entry.depth == 0) {
      walk.path.resize(walk.root.size());
    } else {
      const size_t dir_len = walk.frames.back().path_len;
      walk.path.resize(dir_len);
      if (needs_separator(walk.path, dir_len)) walk.path.push_back('/');
      walk.path.append(walk.entry.name);
    }
    walk.path_ready = true;
  }
  return walk.path;
}

std::string_view walk_relative_path(Walk& walk) {
  if (walk.entry.depth == 0) return {};
  return std::string_view(walk_path(walk)).substr(walk.prefix_len);
}

bool walk_entry_stat(Walk& walk, struct stat* st) {
  if (walk.entry.depth == 0) return ::stat(walk.root.c_str(), st) == 0;
  return ::fstatat(walk.frames.back().fd, walk.entry.name.data(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool walk_follows_to_regular_file(Walk& walk) {
  if (walk.entry.depth == 0) return walk.entry.kind == WalkKind::regular;
  struct stat st;
  return ::fstatat(walk.frames.back().fd, walk.entry.name.data(), &st, 0) == 0 &&
         S_ISREG(st.st_mode);
}
