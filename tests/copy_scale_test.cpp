// Trees no path-based tool can handle: 10,000 levels under a limit of 64 open
// descriptors, and paths far longer than PATH_MAX. The walk must finish
// without a fatal error; only the files whose own paths are too long for the
// system fail, one by one.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"

namespace {

void touch_at(int dir, const std::string& name, const std::string& content) {
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

/// Builds a chain of |levels| directories named |name| under |root|, one
/// descriptor at a time, calling |at_level|(fd, level) in each (level 0 is
/// |root| itself).
template <typename F>
void build_chain(const std::string& root, int levels, const std::string& name, F at_level) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level <= levels; ++level) {
    at_level(fd, level);
    if (level == levels) break;
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
}

/// Removes everything below |path| without ever using a long path and with
/// two descriptors at a time: down into the first subdirectory found, files
/// removed on the way, and back up through ".." once a directory is empty.
void remove_contents(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<std::string> below;  // names from |path| down to fd
  for (;;) {
    std::string subdir;
    DIR* dir = ::fdopendir(::dup(fd));
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (::unlinkat(fd, e->d_name, 0) != 0) {
        subdir = name;
        break;
      }
    }
    ::closedir(dir);
    if (!subdir.empty()) {
      const int next =
          ::openat(fd, subdir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) break;
      ::close(fd);
      fd = next;
      below.push_back(subdir);
      continue;
    }
    if (below.empty()) break;
    const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = up;
    if (fd < 0 || ::unlinkat(fd, below.back().c_str(), AT_REMOVEDIR) != 0) break;
    below.pop_back();
  }
  if (fd >= 0) ::close(fd);
}

/// A scratch directory for trees of tens of thousands of directories. It
/// lives on /dev/shm when that is a tmpfs: on a disk mounted with online
/// discard every rmdir costs milliseconds, and the cleanup would dwarf the
/// test. Its contents are removed by descriptor, as their paths are too long.
class DeepScratch {
 public:
  DeepScratch() {
    struct statfs fs;
    const bool shm = ::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
                     ::access("/dev/shm", W_OK) == 0;
    std::string tmpl = std::string(shm ? "/dev/shm" : "/tmp") + "/tec_deep.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~DeepScratch() {
    remove_contents(path_);
    ::rmdir(path_.c_str());
  }
  DeepScratch(const DeepScratch&) = delete;
  DeepScratch& operator=(const DeepScratch&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

TEST(CopyScale, TenThousandLevelsUnderSixtyFourDescriptors) {
  DeepScratch t;
  const std::string src = t / "src";
  make_dirs(src);
  // Environment files at the top, at level 100 (a path the system still
  // takes) and at the bottom (a path it does not), and a decoy directory
  // named .env at every level, so the walk has something left to list in
  // each directory after climbing back to it.
  build_chain(src, 10000, "d", [](int fd, int level) {
    if (level == 0 || level == 100 || level == 10000) touch_at(fd, ".env", std::to_string(level));
    ASSERT_EQ(::mkdirat(fd, ".env.dir", 0755), 0);
  });
  RunOptions o;
  o.max_open_files = 64;
  const RunResult r = run_tool({"--source", src, "--target", t / "dst"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string level100;
  for (int i = 0; i < 100; ++i) level100 += "d/";
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out.substr(0, 2000);
  // In the order the file system lists each level: any order of the three.
  std::vector<std::string> copied;
  std::string failed;
  for (size_t i = 1; i <= 3; ++i) {
    (lines[i].rfind("Copied ", 0) == 0 ? copied.emplace_back() : failed) = lines[i];
  }
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"Copied .env", "Copied " + level100 + ".env"}));
  const std::string head = "Failed to create directory " + t.path() + "/dst/d/d/";
  const std::string tail = "/d/d: File name too long (os error 36)";
  EXPECT_EQ(failed.substr(0, head.size()), head);
  ASSERT_GT(failed.size(), tail.size());
  EXPECT_EQ(failed.substr(failed.size() - tail.size()), tail);
  EXPECT_EQ(lines[4], "Environment files copied (2).");
  EXPECT_EQ(lines[5], "Copy failures: 1");
  EXPECT_EQ(read_file(t / "dst/" + level100 + ".env"), "100");
}

TEST(CopyScale, PathsLongerThanPathMaxAreWalked) {
  DeepScratch t;
  const std::string src = t / "src";
  make_dirs(src);
  const std::string name(250, 'n');
  // 40 levels of 250-byte names: about 10,000 bytes of path.
  build_chain(src, 40, name, [](int fd, int level) {
    if (level % 10 == 0) touch_at(fd, ".env.level" + std::to_string(level), "x");
  });
  // A location naming a directory beyond PATH_MAX is not there as far as the
  // system can tell: nothing is found, nothing is fatal.
  std::string far = "";
  for (int i = 0; i < 20; ++i) far += name + "/";
  const RunResult r = run_tool(
      {"--source", src, "--target", t / "dst", "--location", far, "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Levels 0 and 10 fit within PATH_MAX; 20, 30 and 40 fail one by one.
  const std::string level10 = [&] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += name + "/";
    return s + ".env.level10";
  }();
  // The two files may come in either order.
  const std::string first =
      R"({"copied":2,"failed":3,"files":[".env.level0",")" + level10 + "\"]}\n";
  const std::string second =
      R"({"copied":2,"failed":3,"files":[")" + level10 + R"(",".env.level0"]})" + "\n";
  EXPECT_TRUE(r.out == first || r.out == second) << r.out;
}

}  // namespace
