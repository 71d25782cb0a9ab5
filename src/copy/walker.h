#ifndef TEC_COPY_WALKER_H_
#define TEC_COPY_WALKER_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The recursive directory walk under the root location: depth first, each
// directory reported before its contents, entries in the order the file
// system lists them, symbolic links not followed (except a root that is one),
// file-system boundaries crossed.
//
// It is built for trees of hundreds of thousands of entries: directories are
// opened relative to their parent's descriptor and read with getdents64 into
// one arena used as a stack of per-depth batches, names are reported in place,
// and the path text is one buffer that grows and shrinks with the depth, so an
// entry that is not a candidate costs no heap allocation and no stat. The walk
// is a loop over an explicit stack, and at most a few dozen directory
// descriptors are open whatever the depth: the shallowest ones are closed when
// the limit is reached and reopened (through "..", checked against the
// directory's identity) when the walk climbs back to them. Paths may grow
// longer than PATH_MAX; the walk itself never passes a long path to the system.
//
// Usage: walk_open, then walk_next until it returns WalkStep::end or
// WalkStep::error; after a directory entry, walk_skip_dir keeps the walk out
// of it.

enum class WalkKind : uint8_t {
  directory,
  regular,
  symlink,  ///< the link itself; walk_follows_to_regular_file looks through it
  other     ///< device, socket, pipe
};

enum class WalkStep : uint8_t { entry, error, end };

/// The entry walk_next last reported.
struct WalkEntry {
  /// Raw bytes of the entry's name. For the root, its last component (or the
  /// whole root when it has none). Valid until the next walk_next call.
  std::string_view name;
  WalkKind kind = WalkKind::other;
  size_t depth = 0;  ///< 0 for the root, 1 for its entries, and so on
  uint64_t ino = 0;  ///< inode number as listed (0 for the root)
};

/// Why the walk stopped.
struct WalkError {
  /// "IO error for operation on " + path + ": " + system error text when the
  /// failed call concerned a path, the system error text alone otherwise
  /// (reading a listing). The path is shown as lossy UTF-8.
  std::string message;
  int errnum = 0;  ///< the failed call's errno
};

/// One open (or temporarily closed) directory on the walk's stack.
struct WalkFrame {
  int fd = -1;          ///< -1 while closed to respect the descriptor budget
  size_t begin = 0;     ///< where this directory's batch starts in the arena
  size_t length = 0;    ///< bytes of the batch
  size_t pos = 0;       ///< next record within the batch
  size_t path_len = 0;  ///< this directory's path is path[0, path_len)
  off_t resume_at = 0;  ///< listing offset saved when the descriptor was closed
  dev_t dev = 0;        ///< identity saved when the descriptor was closed,
  ino_t ino = 0;        ///< to check the reopened directory is the same one
};

/// A walk in progress. Owns its descriptors; not copyable.
struct Walk {
  Walk() = default;
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  std::string root;
  /// The current entry's path (root joined with the names below it) once
  /// walk_path has built it; always begins with the open directories' paths.
  std::string path;
  bool path_ready = false;
  size_t prefix_len = 0;  ///< path[prefix_len..] is the path below the root

  std::vector<WalkFrame> frames;
  size_t first_open = 0;  ///< frames[first_open..] hold open descriptors
  size_t max_open = 32;
  int root_fd = -1;  ///< the root, opened and not yet descended into

  std::unique_ptr<char[]> arena;
  size_t arena_size = 0;

  enum class State : uint8_t { fresh, walking, done } state = State::done;
  bool descend_pending = false;  ///< the current entry is a directory to enter next
  WalkEntry entry;
  WalkError error;
};

/// Starts a walk at |root| (raw bytes), discarding any walk |walk| held.
/// Nothing is opened until the first walk_next.
void walk_open(Walk& walk, std::string_view root);

/// Moves to the next entry. Returns WalkStep::entry with walk.entry set,
/// WalkStep::error with walk.error set (the walk is then over), or
/// WalkStep::end. The root comes first; a root that cannot be followed or
/// opened is an error on the root itself. A subdirectory that cannot be opened
/// is an error reported after its own entry; so is a failed listing, or an
/// entry whose type the file system does not give and cannot be read.
WalkStep walk_next(Walk& walk);

/// After a directory entry: do not enter it. Ignored after any other entry.
void walk_skip_dir(Walk& walk);

/// The current entry's full path: the root joined with the names below it.
/// The reference stays valid until the next walk_next.
const std::string& walk_path(Walk& walk);

/// The current entry's path below the root (the names joined with "/"); empty
/// for the root itself. Valid until the next walk_next.
std::string_view walk_relative_path(Walk& walk);

/// Fills |st| with the current entry's own metadata (links not followed).
/// Returns false, with errno set, when it cannot be read.
bool walk_entry_stat(Walk& walk, struct stat* st);

/// True when the current entry, followed through every symbolic link, is a
/// regular file. False when it is not, or the link cannot be followed
/// (dangling, looping, not permitted).
bool walk_follows_to_regular_file(Walk& walk);

#endif  // TEC_COPY_WALKER_H_
