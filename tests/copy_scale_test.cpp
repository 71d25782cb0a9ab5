// Trees no path-based tool can handle: 10,000 levels under a limit of 64 open
// descriptors, and paths far longer than PATH_MAX. The walk must finish
// without a fatal error, and every file is copied however deep it lies, since
// both the walk and the copy go from one open directory to the next.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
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

/// Reads |file| at the bottom of |levels| directories named |name| below
/// |root|, one descriptor at a time; nullopt when anything is missing.
std::optional<std::string> read_at_depth(const std::string& root, int levels,
                                         const std::string& name, const std::string& file) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < levels && fd >= 0; ++level) {
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content = read_file(file, fd);
  ::close(fd);
  return content;
}

constexpr int kLevels = 10000;

/// Environment files at the top, at level 100 (a path the system still
/// takes), every 1,000 levels and at the bottom (paths it does not), and a
/// decoy directory named .env at every level, so the walk has something
/// left to list in each directory after climbing back to it.
bool has_env_file(int level) {
  return level == 100 || level % 1000 == 0;
}

void build_env_chain(const std::string& src) {
  make_dirs(src);
  build_chain(src, kLevels, "d", [](int fd, int level) {
    if (has_env_file(level)) touch_at(fd, ".env", std::to_string(level));
    ASSERT_EQ(::mkdirat(fd, ".env.dir", 0755), 0);
  });
}

TEST(CopyScale, TenThousandLevelsUnderSixtyFourDescriptors) {
  DeepScratch t;
  const std::string src = t / "src";
  build_env_chain(src);
  RunOptions o;
  o.max_open_files = 64;
  const RunResult r = run_tool({"--source", src, "--target", t / "dst"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Every file is copied, the deepest ones far beyond PATH_MAX, in the order
  // the file system lists each level.
  std::vector<std::string> expected;
  for (int level = 0; level <= kLevels; ++level) {
    if (!has_env_file(level)) continue;
    std::string path;
    for (int i = 0; i < level; ++i) path += "d/";
    expected.push_back("Copied " + path + ".env");
  }
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), expected.size() + 2) << r.out.substr(0, 2000);
  std::vector<std::string> copied(lines.begin() + 1, lines.end() - 1);
  std::sort(copied.begin(), copied.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(copied == expected);
  EXPECT_EQ(lines.back(), "Environment files copied (" + std::to_string(expected.size()) + ").");
  for (const int level : {100, 5000, kLevels}) {
    EXPECT_EQ(read_at_depth(t / "dst", level, "d", ".env"), std::to_string(level));
  }
}

/// Counts the system calls a run makes, by name, from strace's summary.
std::map<std::string, long> count_system_calls(const std::vector<std::string>& args,
                                               const std::string& scratch) {
  const std::string summary = scratch + "/strace.txt";
  // A sanitized tool cannot look for leaks while it is being traced.
  std::vector<std::string> argv{"env",      "ASAN_OPTIONS=detect_leaks=0",
                                "strace",   "-f",
                                "-qq",      "-c",
                                "-U",       "name,calls",
                                "-o",       summary,
                                tool_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r = run_program(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, long> calls;
  std::istringstream in(read_file(summary).value_or(""));
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    std::string name;
    long n;
    if (row >> name >> n && name != "total") calls[name] = n;
  }
  EXPECT_FALSE(calls.empty()) << read_file(summary).value_or("");
  return calls;
}

TEST(CopyScale, TenThousandLevelsAreMadeWithSystemCallsInProportion) {
  if (run_program({"strace", "-V"}).status != 0) {
    GTEST_SKIP() << "strace is not installed; it counts the system calls here";
  }
  DeepScratch t;
  const std::string src = t / "src";
  build_env_chain(src);
  const std::map<std::string, long> calls =
      count_system_calls({"--source", src, "--target", t / "dst", "--quiet"}, t.path());
  const auto count = [&calls](const char* name) {
    const auto it = calls.find(name);
    return it == calls.end() ? 0L : it->second;
  };
  // Each directory is made once, relative to its parent: the target by its
  // path (mkdir), everything below it by mkdirat.
  EXPECT_EQ(count("mkdirat"), kLevels);
  EXPECT_LE(count("mkdir"), 1);
  // The walk and the copies together stay within a dozen calls for each
  // directory of the tree (two a level: "d" and the decoy).
  long total = 0;
  for (const auto& [name, n] : calls) total += n;
  EXPECT_LT(total, 12L * 2 * kLevels) << total;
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
  // Every level is copied, those beyond PATH_MAX too, in walk order.
  EXPECT_NE(r.out.find(R"({"copied":5,"failed":0,"files":[)"), std::string::npos) << r.out;
  EXPECT_EQ(read_at_depth(t / "dst", 40, name, ".env.level40"), "x");
}

}  // namespace
