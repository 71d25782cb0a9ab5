/*
 * Lists a temporary directory of 50 empty files with one getdents64 batch. It checks that decoding
 * the batch yields exactly those names plus "." and "..". It also checks that find_dot_inode
 * reports the inode that fstat gives for the open directory.
 */
#include "copy/dir_records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "harness.h"

namespace {

TEST(DirRecords, ListingHoldsEveryNameAndItsOwnDotInode) {
  TempDir d;
  std::set<std::string> expected{".", ".."};
  for (int i = 0; i < 50; ++i) {
    const std::string name = "entry-" + std::to_string(i);
    write_file(d / name, "");
    expected.insert(name);
  }
  const int fd = ::open(d.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  constexpr size_t kSize = 64 * 1024;
  const std::unique_ptr<char[]> batch(new char[kSize]);
  // 64 KiB holds 52 short records with room to spare, so the whole listing is expected in this
  // single batch.
  const ssize_t n = read_dir_batch(fd, batch.get(), kSize);
  ::close(fd);
  ASSERT_GT(n, 0);
  std::set<std::string> seen;
  size_t pos = 0;
  DirRecord rec;
  while (next_dir_record(batch.get(), static_cast<size_t>(n), &pos, &rec)) {
    seen.emplace(rec.name);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(find_dot_inode(batch.get(), static_cast<size_t>(n)), st.st_ino);
  // A batch cut before its "." has none to give.
  EXPECT_EQ(find_dot_inode(batch.get(), 0), std::nullopt);
}

}  // namespace
