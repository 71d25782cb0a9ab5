#include "copy/copy_env_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "common/utf8.h"
#include "copy/create_dirs.h"
#include "copy/path_parts.h"
#include "copy/unique_fd.h"
#include "error/fatal_error.h"
#include "error/output.h"

namespace {

constexpr std::string_view kNotARegularFile =
    "the source path is neither a regular file nor a symlink to a regular file";
constexpr std::string_view kSameFile = "source and destination are the same file";
constexpr std::string_view kShortWrite = "failed to write whole buffer";

// Errors that mean the kernel cannot copy between these two files (different
// file systems, a destination that is not a regular file, an old kernel): the
// plain read/write loop still can.
bool kernel_copy_unsupported(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM ||
         err == EBADF || err == ETXTBSY;
}

void clear_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Moves the rest of |in| to |out| with read and write. Returns an error text.
std::optional<std::string> copy_by_read_write(int in, int out) {
  char buf[32 * 1024];
  for (;;) {
    const ssize_t got = ::read(in, buf, sizeof buf);
    if (got == 0) return std::nullopt;
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    size_t done = 0;
    while (done < static_cast<size_t>(got)) {
      const ssize_t put = ::write(out, buf + done, static_cast<size_t>(got) - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return system_error_text(errno);
      }
      if (put == 0) return std::string(kShortWrite);
      done += static_cast<size_t>(put);
    }
  }
}

// Moves all of |in| to |out|, in the kernel when it can. Returns an error text.
std::optional<std::string> copy_bytes(int in, int out) {
  bool moved_any = false;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n > 0) {
      moved_any = true;
      continue;
    }
    if (n == 0 && moved_any) return std::nullopt;
    if (n < 0 && errno == EINTR) continue;
    // A first call that moves nothing may be a file whose size is not its
    // content (procfs and the like), so let read() have the last word.
    if (n == 0 || kernel_copy_unsupported(errno)) return copy_by_read_write(in, out);
    return system_error_text(errno);
  }
}

// Copies |source| over |destination|. Returns an error text on failure; the
// destination is left as it is at that moment.
std::optional<std::string> copy_file(const std::string& source, const std::string& destination) {
  // Non-blocking, so a FIFO put in the file's place cannot hang the run; it
  // is then refused as not a regular file.
  const UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) return system_error_text(errno);
  struct stat src;
  if (::fstat(in.fd, &src) != 0) return system_error_text(errno);
  if (!S_ISREG(src.st_mode)) return std::string(kNotARegularFile);
  const mode_t mode = src.st_mode & 07777;
  // A regular file after all: read it the ordinary way, since some network
  // and FUSE file systems honour O_NONBLOCK even there.
  clear_nonblocking(in.fd);

  // Not O_TRUNC: the destination may be the source itself (same worktree, or
  // a symlink), and that must be found out before a byte is lost.
  const UniqueFd out(
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, mode));
  if (out.fd < 0) return system_error_text(errno);
  struct stat dst;
  if (::fstat(out.fd, &dst) != 0) return system_error_text(errno);
  if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return std::string(kSameFile);
  if (S_ISREG(dst.st_mode)) {
    if (dst.st_size != 0 && ::ftruncate(out.fd, 0) != 0) return system_error_text(errno);
    // Exactly the source's bits, whatever the umask and whatever the
    // destination had before.
    if (::fchmod(out.fd, mode) != 0) return system_error_text(errno);
  } else {
    // A device or a FIFO with a reader: write to it the ordinary way.
    clear_nonblocking(out.fd);
  }
  return copy_bytes(in.fd, out.fd);
}

}  // namespace

void copy_env_file(const std::string& source, const std::string& destination,
                   const std::string& relative_text, CopySummary& summary, bool quiet) {
  if (const std::optional<std::string_view> parent = parent_path(destination)) {
    if (const int err = create_dirs(*parent)) {
      ++summary.failed;
      if (!quiet) {
        std::string line = "Failed to create directory ";
        append_lossy_utf8(line, *parent);
        line += ": ";
        line += system_error_text(err);
        print_line(line);
      }
      return;
    }
  }
  if (const std::optional<std::string> error = copy_file(source, destination)) {
    ++summary.failed;
    if (!quiet) {
      std::string line = "Failed to copy ";
      append_lossy_utf8(line, source);
      line += " to ";
      append_lossy_utf8(line, destination);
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
