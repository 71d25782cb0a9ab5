/*
 * Reads directory listings as raw getdents64 batches and decodes the packed records in place.
 * read_dir_batch fills the caller's buffer; next_dir_record then steps through the filled bytes
 * with a caller-held position, one record per call, and find_dot_inode scans the same bytes for
 * "." alone. Both reach the next record through each record's own length field.
 */
#include "copy/dir_records.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>

namespace {

// Layout of struct linux_dirent64: d_ino (8), d_off (8), d_reclen (2),
// d_type (1), then the NUL-terminated name, padded to 8 bytes.
constexpr size_t kRecLenOffset = 16;
constexpr size_t kTypeOffset = 18;
constexpr size_t kNameOffset = 19;

}  // namespace

ssize_t read_dir_batch(int fd, char* buffer, size_t size) {
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buffer, size);
    // A call interrupted by a signal is simply repeated; any other failure returns -1 with errno
    // as the call left it.
    if (n >= 0 || errno != EINTR) return static_cast<ssize_t>(n);
  }
}

bool next_dir_record(const char* batch, size_t length, size_t* pos, DirRecord* record) {
  if (*pos >= length) return false;
  const char* rec = batch + *pos;
  uint16_t reclen;
  std::memcpy(&reclen, rec + kRecLenOffset, sizeof reclen);
  std::memcpy(&record->ino, rec, sizeof record->ino);
  record->type = static_cast<unsigned char>(rec[kTypeOffset]);
  const char* name = rec + kNameOffset;
  // The name ends at its NUL, and strnlen stops at the record's own end, so padding is never
  // counted.
  record->name = std::string_view(name, ::strnlen(name, reclen - kNameOffset));
  *pos += reclen;
  return true;
}

std::optional<uint64_t> find_dot_inode(const char* batch, size_t length) {
  for (size_t pos = 0; pos < length;) {
    const char* rec = batch + pos;
    if (rec[kNameOffset] == '.' && rec[kNameOffset + 1] == '\0') {
      uint64_t ino;
      std::memcpy(&ino, rec, sizeof ino);
      return ino;
    }
    uint16_t reclen;
    std::memcpy(&reclen, rec + kRecLenOffset, sizeof reclen);
    // A zero length would never move pos, so the scan stops instead of looping on one record.
    if (reclen == 0) break;
    pos += reclen;
  }
  return std::nullopt;
}
