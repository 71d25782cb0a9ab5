#ifndef TEC_COPY_DIR_RECORDS_H_
#define TEC_COPY_DIR_RECORDS_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Directory listing straight from the kernel: getdents64 fills a caller's
// buffer with packed records, and the records are read in place. This is the
// cheapest way to list a directory on Linux (no DIR*, no per-entry copies),
// and the walk spends nearly all of its time here.

/// One record of a getdents64 batch. |name| points into the caller's buffer
/// and stays valid as long as those bytes are not overwritten.
struct DirRecord {
  std::string_view name;
  uint64_t ino = 0;        ///< d_ino: the inode, except on a mount point
  unsigned char type = 0;  ///< DT_* as the file system reports it; DT_UNKNOWN when it does not
};

/// Reads the next batch of records of the open directory |fd| into
/// |buffer| (|size| bytes, 8-byte aligned, at least 4096). Returns the number of
/// bytes filled, 0 at the end of the directory, or -1 with errno set.
ssize_t read_dir_batch(int fd, char* buffer, size_t size);

/// Decodes the record at |batch| + |*pos| (within |length| bytes filled by
/// read_dir_batch) into |record| and advances |*pos| past it. Returns false
/// when no record is left.
bool next_dir_record(const char* batch, size_t length, size_t* pos, DirRecord* record);

/// The inode of the "." record in a batch (the listed directory's own), or
/// nullopt when the batch holds none. Cheaper than decoding every record:
/// it looks at two bytes of each.
std::optional<uint64_t> find_dot_inode(const char* batch, size_t length);

/// True for the "." and ".." entries, which every listing holds and no walk
/// reports.
inline bool is_dot_or_dot_dot(std::string_view name) {
  return name[0] == '.' && (name.size() == 1 || (name.size() == 2 && name[1] == '.'));
}

#endif  // TEC_COPY_DIR_RECORDS_H_
