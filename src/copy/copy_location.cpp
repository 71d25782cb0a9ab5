#include "copy/copy_location.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_set>

#include "common/path.h"
#include "common/utf8.h"
#include "copy/copy_env_file.h"
#include "copy/dir_records.h"
#include "copy/path_parts.h"
#include "copy/prune.h"
#include "copy/relative_location.h"
#include "copy/unique_fd.h"
#include "copy/walker.h"
#include "error/output.h"

namespace {

// What one location-list entry has met so far, across all roots.
struct LocationState {
  std::unordered_set<std::string> seen;  ///< relative path texts already handed to the copy
  bool found = false;                    ///< any environment file met, copied or not
};

// The target directory's identity, so that the walk can recognise it under
// any spelling (through a symbolic link, or a path with ".." that the
// component rules cannot see through) and never copy the target into itself.
struct TargetIdentity {
  const std::string& path;
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;

  /// Looks the target up again; it may not exist until the first copy
  /// creates it.
  void refresh() {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      known = true;
      dev = st.st_dev;
      ino = st.st_ino;
    }
  }

  /// True when the walk's current directory entry is the target. The listed
  /// inode rules out nearly every entry without a system call.
  bool is_current_entry(Walk& walk) const {
    if (!known || walk.entry.ino != ino) return false;
    struct stat st;
    return walk_entry_stat(walk, &st) && st.st_dev == dev && st.st_ino == ino;
  }
};

// True when |root| resolves to the target or to a directory inside it, under
// whatever spelling either was given (links, "..", "."). False when either
// cannot be resolved: then nothing is proven.
bool root_resolves_under_target(const std::string& root, const std::string& target) {
  const std::unique_ptr<char, decltype(&std::free)> real_root(::realpath(root.c_str(), nullptr),
                                                              &std::free);
  const std::unique_ptr<char, decltype(&std::free)> real_target(::realpath(target.c_str(), nullptr),
                                                                &std::free);
  if (!real_root || !real_target) return false;
  const std::vector<std::string_view> r = path_components(real_root.get());
  const std::vector<std::string_view> t = path_components(real_target.get());
  return r.size() >= t.size() && std::equal(t.begin(), t.end(), r.begin());
}

// The root location: walk each root whole, leaving out its ".git" and
// "worktrees" and the target, and copy every environment file to the same
// relative place in the target.
Status copy_whole_root(const std::string& root, const std::string& target, bool quiet,
                       CopySummary& summary, Walk& walk, LocationState& state) {
  PruneRules prune = make_prune_rules(root, target);
  // A source inside the target is cut to its own top level however the two
  // paths are spelled, so a nested file can never overwrite a source file.
  if (!prune.all_subdirectories && root_resolves_under_target(root, target)) {
    prune.all_subdirectories = true;
  }
  TargetIdentity target_id{target};
  target_id.refresh();
  walk_open(walk, root);
  for (;;) {
    const WalkStep step = walk_next(walk);
    if (step == WalkStep::end) return std::nullopt;
    if (step == WalkStep::error) {
      FatalError cause{std::move(walk.error.message), {system_error_text(walk.error.errnum)}};
      return with_context(std::move(cause), "Failed to read directory entry");
    }
    const WalkEntry& entry = walk.entry;
    if (entry.kind == WalkKind::directory) {
      // prune_directory sees every directory, in walk order, to keep its
      // per-depth state.
      if (entry.depth > 0 &&
          (prune_directory(prune, entry.depth, entry.name) || target_id.is_current_entry(walk))) {
        walk_skip_dir(walk);
      }
      continue;
    }
    // The name first: only environment-named links are worth a stat.
    if (!is_env_file_name(entry.name)) continue;
    const bool candidate = entry.kind == WalkKind::regular ||
                           (entry.kind == WalkKind::symlink && walk_follows_to_regular_file(walk));
    if (!candidate) continue;
    state.found = true;
    const std::string_view relative = walk_relative_path(walk);
    std::string text = lossy_utf8(relative);
    if (!state.seen.insert(text).second) continue;
    const std::string destination = join_path(target, relative);
    copy_env_file(walk_path(walk), destination, text, summary, quiet);
    if (!target_id.known) target_id.refresh();
  }
}

// A location naming a directory: its own entries only, no recursion.
Status copy_directory_entries(const std::string& dir, std::string_view relative,
                              const std::string& target, bool quiet, CopySummary& summary,
                              LocationState& state) {
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) {
    const int err = errno;
    std::string context = "Failed to read directory ";
    append_lossy_utf8(context, dir);
    return with_context(system_error(err), std::move(context));
  }
  const std::string target_dir = join_path(target, relative);
  constexpr size_t kBatchBytes = 32 * 1024;
  const std::unique_ptr<char[]> batch(new char[kBatchBytes]);
  for (;;) {
    const ssize_t length = read_dir_batch(fd.fd, batch.get(), kBatchBytes);
    if (length < 0) return system_error(errno);
    if (length == 0) return std::nullopt;
    size_t pos = 0;
    DirRecord rec;
    while (next_dir_record(batch.get(), static_cast<size_t>(length), &pos, &rec)) {
      if (is_dot_or_dot_dot(rec.name)) continue;
      // Names are NUL-terminated in the batch, as the kernel wrote them.
      unsigned char type = rec.type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(fd.fd, rec.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
          return system_error(errno);
        }
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
      }
      if (!is_env_file_name(rec.name)) continue;
      if (type == DT_LNK) {
        struct stat st;
        if (::fstatat(fd.fd, rec.name.data(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      } else if (type != DT_REG) {
        continue;
      }
      state.found = true;
      const std::string name_text = lossy_utf8(rec.name);
      std::string relative_path = join_path(relative, name_text);
      if (!state.seen.insert(relative_path).second) continue;
      copy_env_file(join_path(dir, rec.name), join_path(target_dir, name_text), relative_path,
                    summary, quiet);
    }
  }
}

// A location naming a single file: copied when its name is an environment
// file name (or is not text at all, and so cannot be tested).
void copy_single_file(const std::string& file, std::string_view relative, const std::string& target,
                      bool quiet, CopySummary& summary, LocationState& state) {
  const std::optional<std::string_view> name = last_component(file);
  if (name && is_valid_utf8(*name) && !is_env_file_name(*name)) return;
  state.found = true;
  std::string text(relative);
  if (!state.seen.insert(text).second) return;
  copy_env_file(file, join_path(target, relative), text, summary, quiet);
}

Status copy_named_place(std::string_view relative, const std::vector<std::string>& roots,
                        const std::string& target, bool quiet, CopySummary& summary,
                        LocationState& state) {
  if (!names_place_in_worktree(relative)) return std::nullopt;
  for (const std::string& root : roots) {
    const std::string place = join_path(root, relative);
    struct stat st;
    if (::stat(place.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (Status e = copy_directory_entries(place, relative, target, quiet, summary, state)) {
        return e;
      }
    } else if (S_ISREG(st.st_mode)) {
      copy_single_file(place, relative, target, quiet, summary, state);
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_env_file_name(std::string_view name) {
  return name.size() >= 4 && name.substr(0, 4) == ".env" && (name.size() == 4 || name[4] == '.');
}

Status copy_location(const std::string& location, const std::vector<std::string>& roots,
                     const std::string& target, bool quiet, CopySummary& summary) {
  LocationState state;
  if (location == "/") {
    Walk walk;
    for (const std::string& root : roots) {
      if (Status e = copy_whole_root(root, target, quiet, summary, walk, state)) return e;
    }
    if (!state.found && !quiet) print_line("No .env files found in any root.");
    return std::nullopt;
  }
  if (Status e =
          copy_named_place(relative_location(location), roots, target, quiet, summary, state)) {
    return e;
  }
  if (!state.found && !quiet) {
    std::string line = "No .env files found for ";
    append_lossy_utf8(line, location);
    print_line(line);
  }
  return std::nullopt;
}
