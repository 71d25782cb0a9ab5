#include "copy/copy_location.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_set>

#include "common/path.h"
#include "common/utf8.h"
#include "copy/copy_env_file.h"
#include "copy/dir_records.h"
#include "copy/path_parts.h"
#include "copy/relative_location.h"
#include "copy/target_guard.h"
#include "copy/unique_fd.h"
#include "copy/walker.h"
#include "error/output.h"

namespace {

// What one location-list entry has met so far, across all roots.
struct LocationState {
  std::unordered_set<std::string> seen;  ///< relative path texts already handed to the copy
  bool found = false;                    ///< any environment file met, copied or not
};

// The root's own ".git" and "worktrees" belong to the repository, not to the
// worktree; deeper ones are walked like any other directory.
bool is_repository_directory(std::string_view name) {
  return name == ".git" || name == "worktrees";
}

// The root location: walk each root whole, leaving out its ".git" and
// "worktrees" and the target, and copy every environment file to the same
// relative place in the target.
Status copy_whole_root(const std::string& root, CopyTarget& target, TargetGuard& guard, bool quiet,
                       CopySummary& summary, Walker& walker, LocationState& state) {
  // A root inside the target keeps to its own top level, so that a nested
  // file can never be copied over one of the root's own.
  bool top_level_only = guard.holds(root);
  walker.open(root, &guard);
  for (;;) {
    const WalkStep step = walker.next();
    if (step == WalkStep::end) return std::nullopt;
    if (step == WalkStep::error) {
      const WalkError& error = walker.error();
      FatalError cause{error.message, {system_error_text(error.errnum)}};
      return with_context(std::move(cause), "Failed to read directory entry");
    }
    if (walker.kind() == WalkKind::directory) {
      if (walker.depth() > 0 &&
          (top_level_only || (walker.depth() == 1 && is_repository_directory(walker.name())))) {
        walker.skip();
      }
      continue;
    }
    // The name first: only environment-named links are worth a stat.
    if (!is_env_file_name(walker.name())) continue;
    const bool candidate = walker.kind() == WalkKind::regular ||
                           (walker.kind() == WalkKind::symlink && walker.follows_to_regular_file());
    if (!candidate) continue;
    state.found = true;
    const std::string_view relative = walker.relative_path();
    std::string text = lossy_utf8(relative);
    if (!state.seen.insert(text).second) continue;
    copy_env_file({walker.dir_fd(), walker.at_name(), walker.path()}, relative, text, target,
                  summary, quiet);
    // The copy may have made the target: it is known from the next directory
    // on, and may turn out to hold the root after all.
    if (!guard.known() && guard.refresh() && !top_level_only) top_level_only = guard.holds(root);
  }
}

// A location naming a directory: its own entries only, no recursion.
Status copy_directory_entries(const std::string& dir, std::string_view relative, CopyTarget& target,
                              bool quiet, CopySummary& summary, LocationState& state) {
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) {
    const int err = errno;
    std::string context = "Failed to read directory ";
    append_lossy_utf8(context, dir);
    return with_context(system_error(err), std::move(context));
  }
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
      // Written under the name's text, as the relative path shows it.
      const std::string source_path = join_path(dir, rec.name);
      copy_env_file({fd.fd, rec.name.data(), source_path}, relative_path, relative_path, target,
                    summary, quiet);
    }
  }
}

// A location naming a single file: copied when its name is an environment
// file name (or is not text at all, and so cannot be tested).
void copy_single_file(const std::string& file, std::string_view relative, CopyTarget& target,
                      bool quiet, CopySummary& summary, LocationState& state) {
  const std::optional<std::string_view> name = last_component(file);
  if (name && is_valid_utf8(*name) && !is_env_file_name(*name)) return;
  state.found = true;
  std::string text(relative);
  if (!state.seen.insert(text).second) return;
  copy_env_file({AT_FDCWD, file.c_str(), file}, relative, text, target, summary, quiet);
}

Status copy_named_place(std::string_view relative, const std::vector<std::string>& roots,
                        CopyTarget& target, bool quiet, CopySummary& summary,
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
  CopyTarget copy_target(target);
  if (location == "/") {
    TargetGuard guard(target);
    Walker walker;
    for (const std::string& root : roots) {
      if (Status e = copy_whole_root(root, copy_target, guard, quiet, summary, walker, state)) {
        return e;
      }
    }
    if (!state.found && !quiet) print_line("No .env files found in any root.");
    return std::nullopt;
  }
  if (Status e = copy_named_place(relative_location(location), roots, copy_target, quiet, summary,
                                  state)) {
    return e;
  }
  if (!state.found && !quiet) {
    std::string line = "No .env files found for ";
    append_lossy_utf8(line, location);
    print_line(line);
  }
  return std::nullopt;
}
