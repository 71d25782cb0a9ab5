#ifndef TEC_COPY_TARGET_TREE_H_
#define TEC_COPY_TARGET_TREE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The target worktree as the copy writes into it. The target is a checkout,
// and whoever wrote its branch chose its symbolic links, so every write must
// land beneath the target whatever the links say:
//
//  - The target itself is the user's own choice: its path is followed, links
//    and all, and created when missing, once; everything else is reached from
//    its descriptor.
//  - Below it, a destination is reached one component at a time, each opened
//    relative to its parent without following links. A link met on the way,
//    as a parent directory or as the file itself, is resolved here: relative
//    or absolute, it is followed as long as it stays beneath the target, and
//    refused once it would lead out of it, dangling or not. Nothing outside
//    is created, written or chmodded.
//  - Missing directories are made with mkdirat relative to an open parent,
//    so a destination deeper than PATH_MAX is written like any other and
//    making a chain of directories costs a few system calls per directory.
//  - The walk to the next destination starts from where the last one ended,
//    since most destinations share their directory, or most of it, with the
//    one before. The directories of the first levels below the target stay
//    open, so going back up to them is free; deeper down only the last
//    directory is open, and going up is done through "..", each step checked
//    against the identity recorded on the way down.

/// How reaching a destination went.
enum class TargetFailure : uint8_t {
  none,
  make_directory,  ///< a directory on the way could not be made or entered
  outside,         ///< a link on the way leads outside the target
  open_file,       ///< the file itself could not be opened
};

struct TargetResult {
  TargetFailure failure = TargetFailure::none;
  int errnum = 0;  ///< errno for make_directory and open_file
  int fd = -1;     ///< open_file's descriptor, owned by the caller; -1 on failure
};

class TargetTree {
 public:
  /// |target|: the target worktree's absolute path as typed.
  explicit TargetTree(std::string target);
  ~TargetTree();
  TargetTree(const TargetTree&) = delete;
  TargetTree& operator=(const TargetTree&) = delete;

  /// The target's path as typed.
  const std::string& path() const { return target_; }

  /// First step of a copy: makes the missing directories above the
  /// destination |relative| (raw bytes below the target; empty and "."
  /// components are skipped), the target itself included, each with 0777
  /// less the umask, and enters the last one. On failure: make_directory with
  /// the errno of the step that failed for good ("File exists" for a parent
  /// that is a file or a link to nothing, "Not a directory" for an ancestor
  /// that is a file), or outside when a link leads out of the target; nothing
  /// outside is made.
  TargetResult enter_parent(std::string_view relative);

  /// Second step: opens the destination prepared by enter_parent with
  /// |flags| (and |mode| with O_CREAT). A symbolic link there is resolved as
  /// above and the file it leads to is opened instead. On failure: outside,
  /// or open_file with the errno of the open, after which open_file may be
  /// called again with other flags.
  TargetResult open_file(int flags, mode_t mode);

  /// Opens the file that open_file last opened once more, with |flags|.
  /// Returns the descriptor, or -1 with errno set.
  int reopen_file(int flags) const;

 private:
  enum class Origin : uint8_t;
  struct Pending;
  using Id = std::pair<dev_t, ino_t>;

  bool open_root(bool parent_is_target, int* errnum);
  int dir_fd() const { return fds_.empty() ? root_fd_ : fds_.back(); }
  void truncate_to(size_t depth);
  bool climb_to(size_t depth);
  bool enter(const std::string& name, int fd);
  TargetResult resolve(bool to_file, int flags, mode_t mode);
  TargetResult follow_link(const std::string& name, Origin origin);

  std::string target_;
  int root_fd_ = -1;
  /// The target's resolved path, for absolute links that point into it;
  /// looked up when the first one is met.
  std::optional<std::string> real_target_;
  bool real_target_looked_up_ = false;

  /// Where the walk stands: the real directories |names_| below the target,
  /// with their descriptors |fds_| (-1 where closed: every level deeper than
  /// |open_levels_| but the last) and, for those deeper levels, their
  /// identities |ids_|. It stays at the last destination's directory.
  std::vector<std::string> names_;
  std::vector<int> fds_;
  std::vector<Id> ids_;
  size_t open_levels_ = 16;
  /// Names still to walk, the next one last; the file's name is the first.
  std::vector<Pending> pending_;
  /// The name open_file last opened, in the current directory.
  std::string opened_name_;
  int links_ = 0;  ///< links followed for the current destination
};

/// What the text of a symbolic link met below the target stands for: its
/// names, still to be resolved ("..", links and all), from the directory
/// holding the link when |from_target| is false, or from the target itself
/// for an absolute link that begins with the target's resolved path
/// |real_target| or its path as typed |typed_target|. Returns nullopt for
/// an absolute link that begins with neither: it leads outside.
struct LinkNames {
  bool from_target = false;
  std::vector<std::string_view> names;  ///< views into the link text
};
std::optional<LinkNames> link_names(std::string_view link,
                                    const std::optional<std::string>& real_target,
                                    std::string_view typed_target);

#endif  // TEC_COPY_TARGET_TREE_H_
