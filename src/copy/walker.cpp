#include "copy/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common/utf8.h"
#include "copy/dir_records.h"
#include "copy/path_parts.h"
#include "copy/target_guard.h"
#include "error/fatal_error.h"

namespace {

// Room the kernel gets for one getdents64 batch. 32 KiB lists a typical
// directory in one call and keeps the arena small.
constexpr size_t kBatchBytes = 32 * 1024;
// Directory descriptors the walk keeps open at most. Beyond this depth the
// shallowest are closed; 32 levels covers real trees without any reopening.
constexpr size_t kMaxOpenDirs = 32;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kChildFlags = kDirFlags | O_NOFOLLOW;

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
// and the descriptors a copy holds open.
size_t open_dir_budget() {
  rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kMaxOpenDirs;
  const long long spare = (static_cast<long long>(lim.rlim_cur) - 16) / 2;
  return static_cast<size_t>(std::clamp<long long>(spare, 2, kMaxOpenDirs));
}

}  // namespace

Walker::~Walker() {
  close_all();
}

void Walker::close_all() {
  for (size_t i = first_open_; i < frames_.size(); ++i) {
    if (frames_[i].fd >= 0) ::close(frames_[i].fd);
  }
  frames_.clear();
  first_open_ = 0;
  if (root_fd_ >= 0) ::close(root_fd_);
  root_fd_ = -1;
}

WalkStep Walker::fail(int errnum, std::string_view path) {
  error_.errnum = errnum;
  error_.message = "IO error for operation on ";
  append_lossy_utf8(error_.message, path);
  error_.message += ": ";
  error_.message += system_error_text(errnum);
  state_ = State::done;
  close_all();
  return WalkStep::error;
}

WalkStep Walker::fail_without_path(int errnum) {
  error_.errnum = errnum;
  error_.message = system_error_text(errnum);
  state_ = State::done;
  close_all();
  return WalkStep::error;
}

void Walker::ensure_arena(size_t needed) {
  if (arena_size_ >= needed) return;
  size_t size = std::max<size_t>(arena_size_ * 2, 4 * kBatchBytes);
  while (size < needed) size *= 2;
  std::unique_ptr<char[]> grown(new char[size]);
  // Only the batches of the directories on the stack are live.
  size_t used = 0;
  if (!frames_.empty()) used = frames_.back().begin + frames_.back().length;
  if (used > 0) std::memcpy(grown.get(), arena_.get(), used);
  arena_ = std::move(grown);
  arena_size_ = size;
}

// Closes the shallowest open directory, remembering where its listing stood,
// so it can be reopened when the walk climbs back.
void Walker::evict_shallowest() {
  Frame& f = frames_[first_open_];
  f.resume_at = ::lseek(f.fd, 0, SEEK_CUR);
  ::close(f.fd);
  f.fd = -1;
  ++first_open_;
}

// Opens directory |index| again by its names, starting from the root.
int Walker::reopen_by_names(size_t index) const {
  int fd = ::open(root_.c_str(), kDirFlags);
  std::string name;
  for (size_t k = 1; k <= index && fd >= 0; ++k) {
    const size_t above = frames_[k - 1].path_len;
    const size_t start = above + (needs_separator(path_, above) ? 1 : 0);
    name.assign(path_, start, frames_[k].path_len - start);
    const int next = ::openat(fd, name.c_str(), kChildFlags);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = next;
  }
  return fd;
}

// Reopens the closed directory |index|, whose child on the stack is open:
// through the child's "..", the cheap way, or else by its names. Whichever
// way, it must be the directory the walk left, or the walk would go on in a
// stranger that took its name or its place. Returns the descriptor at the
// listing offset where the walk left it, or -1 with the walk failed.
int Walker::reopen(size_t index) {
  const Frame& f = frames_[index];
  const auto is_same = [&f](int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino;
  };
  int fd = ::openat(frames_[index + 1].fd, "..", kDirFlags);
  if (fd >= 0 && !is_same(fd)) {
    ::close(fd);
    fd = -1;
  }
  int err = 0;
  if (fd < 0) {
    fd = reopen_by_names(index);
    err = errno;
    if (fd >= 0 && !is_same(fd)) {
      ::close(fd);
      fd = -1;
      err = ESTALE;
    }
  }
  if (fd >= 0 && ::lseek(fd, f.resume_at, SEEK_SET) < 0) {
    err = errno;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) fail(err, std::string_view(path_).substr(0, f.path_len));
  return fd;
}

// Leaves the current directory. When its parent's descriptor was closed for
// the budget, the parent is reopened first.
bool Walker::pop_frame() {
  const size_t top = frames_.size() - 1;
  if (top > 0 && frames_[top - 1].fd < 0) {
    const int fd = reopen(top - 1);
    if (fd < 0) return false;
    frames_[top - 1].fd = fd;
    first_open_ = top - 1;
  }
  ::close(frames_[top].fd);
  frames_.pop_back();
  if (first_open_ > frames_.size()) first_open_ = frames_.size();
  return true;
}

// Enters the directory just reported. Returns WalkStep::error when it cannot
// be opened, WalkStep::entry otherwise (a target that cannot be opened is
// left out here; one that can is left out once its identity is known).
WalkStep Walker::descend() {
  Frame child;
  if (depth_ == 0) {
    child.fd = root_fd_;
    root_fd_ = -1;
    child.path_len = root_.size();
    struct stat st;
    if (::fstat(child.fd, &st) != 0) {
      const int err = errno;
      ::close(child.fd);
      return fail(err, root_);
    }
    child.dev = st.st_dev;
    child.ino = st.st_ino;
  } else {
    if (frames_.size() - first_open_ >= max_open_ && can_evict()) evict_shallowest();
    const Frame& parent = frames_.back();
    // The name is NUL-terminated in the arena, as the kernel wrote it.
    int fd;
    while ((fd = ::openat(parent.fd, name_.data(), kChildFlags)) < 0 &&
           (errno == EMFILE || errno == ENFILE) && can_evict()) {
      evict_shallowest();
    }
    if (fd < 0) {
      const int err = errno;
      // The target is left out even when it may not be read.
      struct stat st;
      if (guard_ && ::fstatat(parent.fd, name_.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          guard_->is_target(st)) {
        return WalkStep::entry;
      }
      return fail(err, path());
    }
    child.fd = fd;
    child.path_len = path().size();
    child.begin = align8(parent.begin + parent.length);
    child.listed_ino = listed_ino_;
  }
  frames_.push_back(child);
  return WalkStep::entry;
}

// Learns the identity of the directory on top of the stack from its first
// batch, and whether listings on its file system can be trusted for it.
// Returns Verdict::leave when it is the target.
Walker::Verdict Walker::identify_top() {
  Frame& f = frames_.back();
  f.identified = true;
  // "." is in the first batch of all but huge directories.
  const std::optional<uint64_t> self = find_dot_inode(arena_.get() + f.begin, f.length);
  if (frames_.size() == 1) {  // the root, stat'ed when opened
    f.listings_exact = self == f.ino;
    return Verdict::keep;
  }
  const Frame& parent = frames_[frames_.size() - 2];
  if (parent.listings_exact && self == f.listed_ino) {
    f.dev = parent.dev;
    f.ino = *self;
    f.listings_exact = true;
  } else {
    struct stat st;
    if (::fstat(f.fd, &st) != 0) return Verdict::error;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    // Without its "." to judge by, a directory that its parent listed
    // rightly is on its parent's file system.
    f.listings_exact =
        self ? *self == st.st_ino
             : parent.listings_exact && st.st_dev == parent.dev && st.st_ino == f.listed_ino;
  }
  return guard_ && guard_->is_target(f.dev, f.ino) ? Verdict::leave : Verdict::keep;
}

// Reports the next entry of the directory on top of the stack, reading
// batches and leaving exhausted directories as needed.
WalkStep Walker::advance() {
  for (;;) {
    if (frames_.empty()) {
      state_ = State::done;
      return WalkStep::end;
    }
    Frame& f = frames_.back();
    DirRecord rec;
    if (!next_dir_record(arena_.get() + f.begin, f.length, &f.pos, &rec)) {
      // One batch at a time, whatever room the arena has: a read sized to the
      // whole arena would let one huge directory grow it for good.
      ensure_arena(f.begin + kBatchBytes);
      const ssize_t n = read_dir_batch(f.fd, arena_.get() + f.begin, kBatchBytes);
      if (n < 0) return fail_without_path(errno);
      if (n == 0) {
        if (!pop_frame()) return WalkStep::error;
        continue;
      }
      f.length = static_cast<size_t>(n);
      f.pos = 0;
      if (!f.identified) {
        const Verdict verdict = identify_top();
        if (verdict == Verdict::error) {
          const int err = errno;
          return fail(err, std::string_view(path_).substr(0, frames_.back().path_len));
        }
        if (verdict == Verdict::leave && !pop_frame()) return WalkStep::error;
      }
      continue;
    }
    if (is_dot_or_dot_dot(rec.name)) continue;
    name_ = rec.name;
    listed_ino_ = rec.ino;
    depth_ = frames_.size();
    path_ready_ = false;
    if (rec.type == DT_UNKNOWN) {
      // Some file systems leave the type out of the listing.
      struct stat st;
      if (::fstatat(f.fd, rec.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        return fail(err, path());
      }
      kind_ = kind_of_mode(st.st_mode);
    } else {
      kind_ = kind_of_dirent_type(rec.type);
    }
    descend_pending_ = kind_ == WalkKind::directory;
    return WalkStep::entry;
  }
}

// Reports the root: a directory (followed if it is a link), or whatever else
// it turns out to be, in which case the walk is that one entry.
WalkStep Walker::start() {
  state_ = State::walking;
  path_ = root_;
  path_ready_ = true;
  name_ = last_component(root_).value_or(std::string_view(root_));
  depth_ = 0;
  max_open_ = open_dir_budget();
  const int fd = ::open(root_.c_str(), kDirFlags);
  if (fd >= 0) {
    root_fd_ = fd;
    kind_ = WalkKind::directory;
    descend_pending_ = true;
    return WalkStep::entry;
  }
  if (errno != ENOTDIR) return fail(errno, root_);
  struct stat st;
  if (::stat(root_.c_str(), &st) != 0) return fail(errno, root_);
  kind_ = kind_of_mode(st.st_mode);
  return WalkStep::entry;
}

void Walker::open(std::string_view root, const TargetGuard* guard) {
  close_all();
  root_.assign(root);
  guard_ = guard;
  prefix_len_ = root.size() + (needs_separator(root_, root.size()) ? 1 : 0);
  path_.clear();
  path_ready_ = false;
  descend_pending_ = false;
  name_ = {};
  kind_ = WalkKind::other;
  depth_ = 0;
  error_ = WalkError{};
  state_ = State::fresh;
}

WalkStep Walker::next() {
  switch (state_) {
    case State::done:
      return WalkStep::end;
    case State::fresh:
      return start();
    case State::walking:
      break;
  }
  if (descend_pending_) {
    descend_pending_ = false;
    if (descend() == WalkStep::error) return WalkStep::error;
  }
  return advance();
}

void Walker::skip() {
  if (!descend_pending_) return;
  descend_pending_ = false;
  if (root_fd_ >= 0) {
    ::close(root_fd_);
    root_fd_ = -1;
  }
}

const std::string& Walker::path() {
  if (!path_ready_) {
    if (depth_ == 0) {
      path_.resize(root_.size());
    } else {
      const size_t dir_len = frames_.back().path_len;
      path_.resize(dir_len);
      if (needs_separator(path_, dir_len)) path_.push_back('/');
      path_.append(name_);
    }
    path_ready_ = true;
  }
  return path_;
}

std::string_view Walker::relative_path() {
  if (depth_ == 0) return {};
  return std::string_view(path()).substr(prefix_len_);
}

int Walker::dir_fd() const {
  return depth_ == 0 ? AT_FDCWD : frames_.back().fd;
}

const char* Walker::at_name() const {
  return depth_ == 0 ? root_.c_str() : name_.data();
}

bool Walker::follows_to_regular_file() const {
  if (depth_ == 0) return kind_ == WalkKind::regular;
  struct stat st;
  return ::fstatat(dir_fd(), at_name(), &st, 0) == 0 && S_ISREG(st.st_mode);
}
