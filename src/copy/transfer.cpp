#include "copy/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "error/fatal_error.h"

namespace {

constexpr std::string_view kShortWrite = "failed to write whole buffer";
// Block for comparing and for the plain read/write copy: as large as cp's
// own, so that a copy the kernel will not do itself (across file systems,
// into tmpfs) is no slower than cp.
constexpr size_t kBlock = size_t{1} << 20;

std::optional<std::string> error_text(int errnum) {
  return system_error_text(errnum);
}

// Errors that mean the kernel cannot copy between these two files (different
// file systems, an old kernel, a file system without the operation): plain
// reads and writes still can.
bool kernel_copy_unsupported(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM ||
         err == EBADF || err == ETXTBSY;
}

void ensure_size(std::vector<char>& buffer, size_t size) {
  if (buffer.size() < size) buffer.resize(size);
}

// Some network and FUSE file systems honour O_NONBLOCK even on regular
// files; the first EAGAIN switches the descriptor to blocking for good.
bool retry_blocking(int fd, bool* cleared) {
  if (errno != EAGAIN || *cleared) return false;
  clear_nonblocking(fd);
  *cleared = true;
  return true;
}

// Writes all of |data| at |offset| of |fd|, or at its current position when
// |offset| is negative.
std::optional<std::string> write_fully(int fd, const char* data, size_t length, off_t offset) {
  bool cleared = false;
  while (length > 0) {
    const ssize_t n = offset >= 0 ? ::pwrite(fd, data, length, offset) : ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR || retry_blocking(fd, &cleared)) continue;
      return error_text(errno);
    }
    if (n == 0) return std::string(kShortWrite);
    data += n;
    length -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return std::nullopt;
}

// Reads up to |length| bytes at |offset|, stopping early only at the end of
// the file. Returns the bytes read, or -1 with errno set.
ssize_t read_fully_at(int fd, char* data, size_t length, off_t offset) {
  size_t done = 0;
  bool cleared = false;
  while (done < length) {
    const ssize_t n = ::pread(fd, data + done, length - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR || retry_blocking(fd, &cleared)) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The modification time a rewrite would have given.
std::optional<std::string> touch(int fd) {
  if (::futimens(fd, nullptr) != 0) return error_text(errno);
  return std::nullopt;
}

// Offset of the first block of |size| bytes where |in| and |out| differ, or
// |size| when they are equal; -1 with errno set when reading fails.
off_t first_difference(int in, int out, off_t size, TransferBuffers& buffers) {
  ensure_size(buffers.source, kBlock);
  ensure_size(buffers.other, kBlock);
  for (off_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(size - at, kBlock));
    const ssize_t a = read_fully_at(in, buffers.source.data(), want, at);
    if (a < 0) return -1;
    const ssize_t b = read_fully_at(out, buffers.other.data(), want, at);
    if (b < 0) return -1;
    if (a != b || std::memcmp(buffers.source.data(), buffers.other.data(), want) != 0) return at;
    at += static_cast<off_t>(want);
  }
  return size;
}

// Copies |length| bytes at |offset| of |in| to the same offset of |out|: in
// the kernel while it will, with plain reads and writes once it will not.
// Stops early, without error, should the source have shrunk.
std::optional<std::string> copy_range(int in, int out, off_t offset, off_t length, bool* kernel,
                                      TransferBuffers& buffers) {
  while (length > 0) {
    if (*kernel) {
      loff_t from = offset;
      loff_t to = offset;
      const ssize_t n = ::copy_file_range(in, &from, out, &to, static_cast<size_t>(length), 0);
      if (n > 0) {
        offset += n;
        length -= n;
        continue;
      }
      if (n == 0) return std::nullopt;
      if (errno == EINTR) continue;
      if (!kernel_copy_unsupported(errno)) return error_text(errno);
      *kernel = false;
    }
    ensure_size(buffers.other, kBlock);
    const size_t want = static_cast<size_t>(std::min<off_t>(length, kBlock));
    const ssize_t n = read_fully_at(in, buffers.other.data(), want, offset);
    if (n < 0) return error_text(errno);
    if (n == 0) return std::nullopt;
    if (auto e = write_fully(out, buffers.other.data(), static_cast<size_t>(n), offset)) return e;
    offset += n;
    length -= n;
  }
  return std::nullopt;
}

}  // namespace

void clear_nonblocking(int fd) {
  // The copy opens files with no status flag but O_NONBLOCK.
  ::fcntl(fd, F_SETFL, 0);
}

int read_whole(int fd, off_t size, TransferBuffers& buffers) {
  // One byte more than the metadata says, so that a short read proves the
  // end without another read.
  const size_t expected = static_cast<size_t>(std::min(size, kWholeReadLimit));
  ensure_size(buffers.source, std::max<size_t>(expected + 1, 4096));
  size_t total = 0;
  bool cleared = false;
  for (;;) {
    const size_t room = buffers.source.size() - total;
    const ssize_t n = ::read(fd, buffers.source.data() + total, room);
    if (n < 0) {
      if (errno == EINTR || retry_blocking(fd, &cleared)) continue;
      return errno;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
    if (total > static_cast<size_t>(kWholeReadLimit)) return E2BIG;
    if (static_cast<size_t>(n) < room && total == expected) break;
    if (total == buffers.source.size()) buffers.source.resize(2 * total);
  }
  buffers.source_length = total;
  return 0;
}

std::optional<std::string> replace_content(int out, off_t out_size, bool can_compare,
                                           std::string_view data, TransferBuffers& buffers,
                                           bool* wrote) {
  *wrote = false;
  const off_t size = static_cast<off_t>(data.size());
  if (can_compare && out_size == size) {
    ensure_size(buffers.other, data.size());
    const ssize_t n = read_fully_at(out, buffers.other.data(), data.size(), 0);
    if (n < 0) return error_text(errno);
    if (static_cast<size_t>(n) == data.size() &&
        (data.empty() || std::memcmp(buffers.other.data(), data.data(), data.size()) == 0)) {
      return touch(out);
    }
  }
  *wrote = true;
  if (auto e = write_fully(out, data.data(), data.size(), 0)) return e;
  if (out_size > size && ::ftruncate(out, size) != 0) return error_text(errno);
  return std::nullopt;
}

std::optional<std::string> stream_content(int in, off_t size, int out, off_t out_size,
                                          bool can_compare, TransferBuffers& buffers, bool* wrote) {
  *wrote = false;
  off_t start = 0;
  if (can_compare && out_size == size && size > 0) {
    start = first_difference(in, out, size, buffers);
    if (start < 0) return error_text(errno);
    if (start == size) return touch(out);
  }
  *wrote = true;
  // The part that differs is rewritten in place. Only where the source has a
  // hole must the old bytes go first, and truncating is how they go.
  off_t first_hole = ::lseek(in, start, SEEK_HOLE);
  if (first_hole < 0) first_hole = size;
  const bool truncated = out_size > start && first_hole < size;
  if (truncated && ::ftruncate(out, start) != 0) return error_text(errno);
  bool kernel = true;
  off_t end = start;  // where the copied data ends so far
  for (off_t at = start; at < size;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      data = at;                  // no hole support here: all of it is data
    }
    if (data >= size) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (auto e = copy_range(in, out, data, hole - data, &kernel, buffers)) return e;
    end = hole;
    at = hole;
  }
  // The length makes a hole at the end, and cuts what was longer.
  if ((end < size || (!truncated && out_size > size)) && ::ftruncate(out, size) != 0) {
    return error_text(errno);
  }
  return std::nullopt;
}

std::optional<std::string> write_plainly(int out, std::string_view data, int in,
                                         TransferBuffers& buffers) {
  clear_nonblocking(out);
  if (in < 0) return write_fully(out, data.data(), data.size(), -1);
  ensure_size(buffers.other, kBlock);
  bool cleared = false;
  for (;;) {
    const ssize_t n = ::read(in, buffers.other.data(), kBlock);
    if (n < 0) {
      if (errno == EINTR || retry_blocking(in, &cleared)) continue;
      return error_text(errno);
    }
    if (n == 0) return std::nullopt;
    if (auto e = write_fully(out, buffers.other.data(), static_cast<size_t>(n), -1)) return e;
  }
}
