#include "copy/transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace {

struct Fd {
  explicit Fd(const std::string& path, int flags = O_RDWR | O_CREAT)
      : fd(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
  ~Fd() { ::close(fd); }
  int fd;
};

off_t size_of(int fd) {
  struct stat st;
  ::fstat(fd, &st);
  return st.st_size;
}

TEST(ReplaceContent, EqualContentIsOnlyTouchedOtherContentIsReplacedInPlace) {
  TempDir d;
  TransferBuffers buffers;
  struct Case {
    const char* before;
    const char* data;
    bool can_compare;
    bool wrote;
  };
  const Case cases[] = {
      {"SAME\n", "SAME\n", true, false},
      {"", "", true, false},
      {"LONGER THAN THE SOURCE\n", "SHORT\n", true, true},
      {"SHORT\n", "LONGER THAN BEFORE\n", true, true},
      {"SAME\n", "SAME\n", false, true},  // cannot read it back: rewritten
  };
  for (const Case& c : cases) {
    write_file(d / "f", c.before);
    Fd out(d / "f");
    const struct timespec old_times[2] = {{0, 0}, {1000000000, 0}};
    ASSERT_EQ(::futimens(out.fd, old_times), 0);
    bool wrote = true;
    EXPECT_EQ(replace_content(out.fd, size_of(out.fd), c.can_compare, c.data, buffers, &wrote),
              std::nullopt);
    EXPECT_EQ(wrote, c.wrote) << c.before;
    EXPECT_EQ(read_file(d / "f"), c.data);
    struct stat st;
    ::fstat(out.fd, &st);
    // Whether written or not, it looks rewritten: the time is now.
    EXPECT_GT(st.st_mtim.tv_sec, 1000000000) << c.before;
  }
}

TEST(StreamContent, HolesStayHolesAndEqualContentIsLeftAlone) {
  TempDir d;
  TransferBuffers buffers;
  const off_t size = off_t{64} << 20;
  {
    Fd in(d / "sparse");
    ASSERT_EQ(::ftruncate(in.fd, size), 0);
    ASSERT_EQ(::pwrite(in.fd, "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(in.fd, "middle", 6, size / 2), 6);
  }
  // Old data where the source has a hole must not survive.
  write_file(d / "copy", std::string(1 << 20, 'o'));
  for (const bool fresh_run : {true, false}) {
    Fd in(d / "sparse", O_RDONLY);
    Fd out(d / "copy");
    bool wrote = false;
    EXPECT_EQ(stream_content(in.fd, size, out.fd, size_of(out.fd), true, buffers, &wrote),
              std::nullopt);
    EXPECT_EQ(wrote, fresh_run);
    struct stat st;
    ::fstat(out.fd, &st);
    EXPECT_EQ(st.st_size, size);
    EXPECT_LT(st.st_blocks * 512, off_t{1} << 20) << "the holes were filled";
  }
  const std::string copy = read_file(d / "copy").value();
  std::string expected(static_cast<size_t>(size), '\0');
  expected.replace(0, 4, "head");
  expected.replace(static_cast<size_t>(size / 2), 6, "middle");
  EXPECT_TRUE(copy == expected);
}

}  // namespace
