/*
 * Counts environment files under a root by a depth-first walk that reads each directory with raw
 * getdents64 and opens each child with openat relative to its parent's descriptor. Walk holds the
 * running count, the current path for error texts, and one read buffer per depth. read_dir and
 * descend call each other. The first failure sets the error, which stops every loop as the
 * recursion unwinds.
 */
#include "floor_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Large enough that most directories are read in one getdents64 call.
constexpr size_t kBufferSize = 64 * 1024;

// Matches ".env" or ".env." followed by anything: ".envrc" fails at name[4] == 'r'.
// Short-circuiting keeps each test from reading past the terminator.
bool is_env_name(const char* name) {
  return name[0] == '.' && name[1] == 'e' && name[2] == 'n' && name[3] == 'v' &&
         (name[4] == '\0' || name[4] == '.');
}

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool is_pruned_at_root(const char* name) {
  return std::strcmp(name, ".git") == 0 || std::strcmp(name, "worktrees") == 0;
}

struct Walk {
  FloorCount result;
  std::string path;  // the directory being read, kept only for error texts
  std::vector<std::unique_ptr<char[]>> buffers;  // one per depth, reused

  void fail(int errnum) { result.error = path + ": " + std::strerror(errnum); }

  /// Reads the directory open at |fd| (owned: closed here) at |depth|.
  void read_dir(int fd, size_t depth) {
    // A child is read while its parent's buffer still holds unparsed entries, so each depth needs
    // its own buffer. Depth rises one at a time, so push_back always creates the slot at index
    // depth.
    if (buffers.size() <= depth) buffers.push_back(std::make_unique<char[]>(kBufferSize));
    char* buffer = buffers[depth].get();
    for (;;) {
      ssize_t n = getdents64(fd, buffer, kBufferSize);
      if (n == 0) break;
      if (n < 0) {
        fail(errno);
        break;
      }
      for (ssize_t offset = 0; offset < n && result.error.empty();) {
        auto* entry = reinterpret_cast<dirent64*>(buffer + offset);
        // Advancing before any continue keeps a skipped entry from being parsed again.
        offset += entry->d_reclen;
        const char* name = entry->d_name;
        unsigned char type = entry->d_type;
        // When the type is unknown, fstatat without following links classifies the entry, so a
        // link to a directory is never descended. An entry that cannot be stat'ed is skipped.
        if (type == DT_UNKNOWN) {
          struct stat st;
          if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          type = S_ISDIR(st.st_mode)   ? DT_DIR
                 : S_ISREG(st.st_mode) ? DT_REG
                 : S_ISLNK(st.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
          if (is_dot_or_dotdot(name) || (depth == 0 && is_pruned_at_root(name))) continue;
          descend(fd, name, depth + 1);
        } else if (is_env_name(name)) {
          if (type == DT_REG) {
            ++result.env_files;
          } else if (type == DT_LNK) {
            struct stat st;
            if (fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) ++result.env_files;
          }
        }
      }
      if (!result.error.empty()) break;
    }
    close(fd);
  }

  void descend(int parent, const char* name, size_t depth) {
    size_t mark = path.size();
    path += '/';
    path += name;
    // O_NOFOLLOW makes a directory that was swapped for a link fail with an error instead of being
    // walked.
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      fail(errno);
    } else {
      read_dir(fd, depth);
    }
    if (result.error.empty()) path.resize(mark);
  }
};

}  // namespace

FloorCount floor_count_env_files(const std::string& root) {
  Walk walk;
  walk.path = root;
  // No O_NOFOLLOW here, so a root given as a link is followed.
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    walk.fail(errno);
    return walk.result;
  }
  walk.read_dir(fd, 0);
  return walk.result;
}
