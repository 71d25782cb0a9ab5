#ifndef TEC_COPY_WALKER_H_
#define TEC_COPY_WALKER_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TargetGuard;

// The recursive directory walk under the root location: depth first, each
// directory reported before its contents, entries in the order the file
// system lists them, symbolic links not followed (except a root that is one),
// file-system boundaries crossed.
//
// It is built for trees of hundreds of thousands of entries: directories are
// opened relative to their parent's descriptor and read with getdents64 into
// one arena used as a stack of per-depth batches, names are reported in place,
// and the path text is one buffer that grows and shrinks with the depth, so an
// entry that is not a candidate costs no heap allocation and no stat.
//
// Every directory's identity (device and inode) is known as soon as its first
// batch is read, without a stat: its own "." entry gives its inode, and when
// that equals the inode its parent listed for it, it is no mount point and
// shares its parent's device. A mount point (the parent lists the covered
// directory's inode) is stat'ed, and so is every directory of a file system
// whose listings are found, at its top, not to give the inodes stat gives
// (some FUSE file systems). The walk
// is a loop over an explicit stack, and at most a few dozen directory
// descriptors are open whatever the depth: the shallowest ones are closed when
// the limit is reached and reopened when the walk climbs back to them, first
// through "..", then by their names from the root; either way the reopened
// directory must be the very one the walk left, or the walk ends with ESTALE.
// Paths may grow longer than PATH_MAX; the walk itself never passes a long
// path to the system.
//
// Usage: open, then next until it returns WalkStep::end or WalkStep::error;
// after a directory entry, skip keeps the walk out of it.

enum class WalkKind : uint8_t {
  directory,
  regular,
  symlink,  ///< the link itself; follows_to_regular_file looks through it
  other     ///< device, socket, pipe
};

enum class WalkStep : uint8_t { entry, error, end };

/// Why the walk stopped.
struct WalkError {
  /// "IO error for operation on " + path + ": " + system error text when the
  /// failed call concerned a path, the system error text alone otherwise
  /// (reading a listing). The path is shown as lossy UTF-8.
  std::string message;
  int errnum = 0;  ///< the failed call's errno
};

class Walker {
 public:
  Walker() = default;
  ~Walker();
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  /// Starts a walk at |root| (raw bytes), discarding any walk in progress.
  /// Nothing is opened until the first next(). Every directory the walk opens
  /// below the root is shown to |guard| (not owned; may be null; must outlive
  /// the walk), and one that is the target is left out as if skipped: it is
  /// reported, never entered. So is a target that cannot even be opened.
  void open(std::string_view root, const TargetGuard* guard);

  /// Moves to the next entry. Returns WalkStep::entry, WalkStep::error (the
  /// walk is then over; error() says why) or WalkStep::end. The root comes
  /// first; a root that cannot be followed or opened is an error on the root
  /// itself. A subdirectory that cannot be opened is an error reported after
  /// its own entry; so is a failed listing, an entry whose type the file
  /// system does not give and cannot be read, and a directory that cannot be
  /// reopened as the same directory (ESTALE).
  WalkStep next();

  /// After a directory entry: do not enter it. Ignored after any other entry.
  void skip();

  /// Raw bytes of the current entry's name; for the root, its last component
  /// (or the whole root when it has none). Below the root a NUL byte follows
  /// the view. Valid until the next call to next().
  std::string_view name() const { return name_; }
  WalkKind kind() const { return kind_; }
  /// 0 for the root, 1 for its entries, and so on.
  size_t depth() const { return depth_; }

  /// The current entry's full path: the root joined with the names below it.
  /// The reference stays valid until the next call to next().
  const std::string& path();

  /// The current entry's path below the root (the names joined with "/");
  /// empty for the root itself. Valid until the next call to next().
  std::string_view relative_path();

  /// The open directory that lists the current entry, to open the entry
  /// relative to it with at_name(); AT_FDCWD for the root. Owned by the walk.
  int dir_fd() const;

  /// The current entry's name for a call relative to dir_fd(): its name, or
  /// the root's whole path for the root. NUL-terminated.
  const char* at_name() const;

  /// True when the current entry, followed through every symbolic link, is a
  /// regular file. False when it is not, or the link cannot be followed
  /// (dangling, looping, not permitted).
  bool follows_to_regular_file() const;

  /// Why the walk stopped, after next() returned WalkStep::error.
  const WalkError& error() const { return error_; }

 private:
  /// One open (or temporarily closed) directory on the stack.
  struct Frame {
    int fd = -1;              ///< -1 while closed to respect the descriptor budget
    size_t begin = 0;         ///< where this directory's batch starts in the arena
    size_t length = 0;        ///< bytes of the batch
    size_t pos = 0;           ///< next record within the batch
    size_t path_len = 0;      ///< this directory's path is path_[0, path_len)
    off_t resume_at = 0;      ///< listing offset saved when the descriptor was closed
    uint64_t listed_ino = 0;  ///< the inode its parent's listing gave for it
    dev_t dev = 0;            ///< identity, known once the first batch is read,
    ino_t ino = 0;            ///< that a reopened descriptor must match
    bool identified = false;  ///< its first batch has been looked at
    /// Listings on this directory's file system give the inodes stat gives.
    bool listings_exact = false;
  };

  enum class State : uint8_t { fresh, walking, done };

  enum class Verdict : uint8_t { keep, leave, error };

  WalkStep start();
  WalkStep descend();
  Verdict identify_top();
  WalkStep advance();
  bool pop_frame();
  int reopen(size_t index);
  int reopen_by_names(size_t index) const;
  void evict_shallowest();
  bool can_evict() const { return first_open_ + 1 < frames_.size(); }
  void ensure_arena(size_t needed);
  void close_all();
  WalkStep fail(int errnum, std::string_view path);
  WalkStep fail_without_path(int errnum);

  std::string root_;
  const TargetGuard* guard_ = nullptr;
  /// The current entry's path once path() has built it; always begins with
  /// the open directories' paths.
  std::string path_;
  bool path_ready_ = false;
  size_t prefix_len_ = 0;  ///< path_[prefix_len_..] is the path below the root

  std::vector<Frame> frames_;
  size_t first_open_ = 0;  ///< frames_[first_open_..] hold open descriptors
  size_t max_open_ = 32;
  int root_fd_ = -1;  ///< the root, opened and not yet descended into

  std::unique_ptr<char[]> arena_;
  size_t arena_size_ = 0;

  State state_ = State::done;
  bool descend_pending_ = false;  ///< the current entry is a directory to enter next
  std::string_view name_;
  uint64_t listed_ino_ = 0;  ///< the current entry's inode as listed
  WalkKind kind_ = WalkKind::other;
  size_t depth_ = 0;
  WalkError error_;
};

#endif  // TEC_COPY_WALKER_H_
