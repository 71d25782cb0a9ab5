#include "copy/copy_env_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/path.h"
#include "common/utf8.h"
#include "copy/path_parts.h"
#include "copy/unique_fd.h"
#include "error/fatal_error.h"
#include "error/output.h"

namespace {

constexpr std::string_view kNotARegularFile =
    "the source path is neither a regular file nor a symlink to a regular file";
constexpr std::string_view kSameFile = "source and destination are the same file";
constexpr std::string_view kOutside = "the destination path leads outside the target worktree";

// A file worth streaming for its holes: far fewer blocks than its length
// needs. Small files are read whole whatever their blocks say.
bool is_sparse(const struct stat& st) {
  return st.st_size > (off_t{1} << 20) && st.st_blocks * 512 < st.st_size;
}

std::optional<std::string> failure_text(const TargetResult& r) {
  if (r.failure == TargetFailure::outside) return std::string(kOutside);
  return system_error_text(r.errnum);
}

// Copies |source| over the destination that |target| has just entered the
// directory of. Returns an error text on failure; the destination is then
// left as it is at that moment.
std::optional<std::string> copy_file(const SourceFile& source, CopyTarget& target) {
  // Non-blocking, so a FIFO put in the file's place cannot hang the run; it
  // is then refused as not a regular file.
  UniqueFd in(::openat(source.dir_fd, source.name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) return system_error_text(errno);
  struct stat src;
  if (::fstat(in.fd, &src) != 0) return system_error_text(errno);
  if (!S_ISREG(src.st_mode)) return std::string(kNotARegularFile);
  const mode_t mode = src.st_mode & 07777;

  bool whole = src.st_size <= kWholeReadLimit && !is_sparse(src);
  if (whole) {
    const int err = read_whole(in.fd, src.st_size, target.buffers);
    if (err == E2BIG) {
      whole = false;  // it grew while being read: start over, streaming
      if (::lseek(in.fd, 0, SEEK_SET) != 0) return system_error_text(errno);
    } else if (err != 0) {
      return system_error_text(err);
    } else {
      in.reset();
    }
  }
  if (!whole) clear_nonblocking(in.fd);

  // Read and write, to compare what is there; write only when the file
  // allows no more.
  bool readable = true;
  TargetResult opened = target.tree.open_file(O_RDWR | O_CREAT | O_NONBLOCK, mode);
  if (opened.failure == TargetFailure::open_file && opened.errnum == EACCES) {
    readable = false;
    opened = target.tree.open_file(O_WRONLY | O_CREAT | O_NONBLOCK, mode);
  }
  if (opened.failure != TargetFailure::none) return failure_text(opened);
  UniqueFd out(opened.fd);
  struct stat dst;
  if (::fstat(out.fd, &dst) != 0) return system_error_text(errno);
  if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return std::string(kSameFile);

  const std::string_view data(target.buffers.source.data(), target.buffers.source_length);
  if (!S_ISREG(dst.st_mode)) {
    if (S_ISFIFO(dst.st_mode) && readable) {
      // Opened for reading too, a FIFO would swallow the copy itself. Only a
      // reader at the other end may have it.
      out.reset();
      out.fd = target.tree.reopen_file(O_WRONLY | O_NONBLOCK);
      if (out.fd < 0) return system_error_text(errno);
    }
    if (auto e = write_plainly(out.fd, whole ? data : std::string_view(), whole ? -1 : in.fd,
                               target.buffers)) {
      return e;
    }
  } else {
    // Exactly the source's bits, whatever the umask and whatever the
    // destination had before; first, so that a destination the user may
    // write but not chmod fails with its content intact.
    if ((dst.st_mode & 07777) != mode && ::fchmod(out.fd, mode) != 0) {
      return system_error_text(errno);
    }
    bool wrote = false;
    std::optional<std::string> e =
        whole ? replace_content(out.fd, dst.st_size, readable, data, target.buffers, &wrote)
              : stream_content(in.fd, src.st_size, out.fd, dst.st_size, readable, target.buffers,
                               &wrote);
    if (e) return e;
    // A write by an unprivileged process clears set-user-ID and set-group-ID.
    if (wrote && (mode & (S_ISUID | S_ISGID)) != 0 && ::fchmod(out.fd, mode) != 0) {
      return system_error_text(errno);
    }
  }
  // Network file systems and quotas may report a failed write only here.
  if (out.reset() != 0 && errno != EINTR) return system_error_text(errno);
  return std::nullopt;
}

}  // namespace

void copy_env_file(const SourceFile& source, std::string_view relative,
                   const std::string& relative_text, CopyTarget& target, CopySummary& summary,
                   bool quiet) {
  const TargetResult parent = target.tree.enter_parent(relative);
  if (parent.failure == TargetFailure::make_directory) {
    ++summary.failed;
    if (!quiet) {
      const std::string destination = join_path(target.tree.path(), relative);
      std::string line = "Failed to create directory ";
      append_lossy_utf8(line, parent_path(destination).value_or(destination));
      line += ": ";
      line += system_error_text(parent.errnum);
      print_line(line);
    }
    return;
  }
  const std::optional<std::string> error =
      parent.failure == TargetFailure::none ? copy_file(source, target) : failure_text(parent);
  if (error) {
    ++summary.failed;
    if (!quiet) {
      std::string line = "Failed to copy ";
      append_lossy_utf8(line, source.path);
      line += " to ";
      append_lossy_utf8(line, join_path(target.tree.path(), relative));
      line += ": ";
      line += *error;
      print_line(line);
    }
    return;
  }
  ++summary.copied;
  summary.files.push_back(relative_text);
  if (!quiet) {
    std::string line = "Copied ";
    line += relative_text;
    print_line(line);
  }
}
