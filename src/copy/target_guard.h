#ifndef TEC_COPY_TARGET_GUARD_H_
#define TEC_COPY_TARGET_GUARD_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// Keeps the walk of a root out of the target worktree, so that nothing is
// ever copied into itself or over a file of the root being walked. It answers
// two questions:
//
//  - Is a directory the walk has just opened the target? Decided by the
//    identity (device and inode) of the opened directory, so the target is
//    recognised under any spelling: through a symbolic link, a ".." detour, a
//    bind mount or a mount point, whose listed inode is the covered
//    directory's and not the target's.
//  - Does a root lie inside the target? Then the walk keeps to the root's top
//    level: a nested file would otherwise be copied over one of the root's
//    own. Decided from resolved paths (the target's as it will resolve once
//    its missing directories are made), and from the identities of the root's
//    ancestors, which also sees a root reached through a mount of the target.
//    The rule on the paths as typed is the last resort, for when nothing
//    resolves.
//
// The target may not exist when the run starts; the first copy creates it.
// The guard then learns its identity through refresh(), which the walk calls
// after every copy until the target is known.

class TargetGuard {
 public:
  /// |target|: the target worktree's absolute path as typed (not canonical).
  explicit TargetGuard(std::string target);

  /// True when |st| (or |dev| and |ino|), the identity of an opened
  /// directory, is the target's. Always false while the target does not
  /// exist.
  bool is_target(const struct stat& st) const { return is_target(st.st_dev, st.st_ino); }
  bool is_target(dev_t dev, ino_t ino) const { return known_ && ino == ino_ && dev == dev_; }

  /// True once the target exists and its identity is known.
  bool known() const { return known_; }

  /// Looks the target up again when its identity is not known yet. Returns
  /// true when it became known by this call.
  bool refresh();

  /// True when |root| (absolute, as typed) is the target or lies inside it.
  bool holds(const std::string& root) const;

 private:
  std::string target_;
  bool known_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

/// What |path| (absolute) resolves to once every missing directory on it has
/// been made as a plain directory: realpath for the part that exists, then
/// the missing names, where a ".." cancels the name before it. Returns
/// nullopt when that cannot be foretold: a dangling link, a loop, a
/// component that is not a directory, or one that cannot be looked at.
std::optional<std::string> resolve_ahead(const std::string& path);

/// The rule on paths as typed, for when they do not resolve: |root| lies in
/// |target| when the target's components lead the root's and what follows
/// never climbs back out with "..": "/w/fix/sub" lies in "/w/fix", the source
/// "/w/fix/../feature" does not.
bool lies_inside_by_components(std::string_view root, std::string_view target);

#endif  // TEC_COPY_TARGET_GUARD_H_
