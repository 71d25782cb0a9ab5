#include "copy/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "copy/target_guard.h"
#include "harness.h"

namespace {

struct Seen {
  size_t depth;
  std::string relative;
  WalkKind kind;

  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.depth << ":" << s.relative << ":" << static_cast<int>(s.kind);
}

/// Walks |root| whole and returns every entry but the root, or the error.
std::vector<Seen> walk_all(const std::string& root, std::string* error = nullptr) {
  Walker walk;
  walk.open(root, nullptr);
  std::vector<Seen> out;
  for (;;) {
    const WalkStep step = walk.next();
    if (step == WalkStep::end) break;
    if (step == WalkStep::error) {
      if (error) *error = walk.error().message;
      break;
    }
    if (walk.depth() == 0) continue;
    if (out.size() > 100000) break;  // lost its place: fail, do not hang
    EXPECT_EQ(walk.path(), root + "/" + std::string(walk.relative_path()));
    out.push_back({walk.depth(), std::string(walk.relative_path()), walk.kind()});
  }
  return out;
}

/// What a plain recursive readdir walk sees, in the same listing order: the
/// order the walker must keep, since nothing may be sorted.
void reference_walk(int dir_fd, const std::string& prefix, size_t depth, std::vector<Seen>& out) {
  DIR* dir = ::fdopendir(dir_fd);
  ASSERT_NE(dir, nullptr);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    ASSERT_EQ(::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW), 0);
    const WalkKind kind = S_ISDIR(st.st_mode)   ? WalkKind::directory
                          : S_ISREG(st.st_mode) ? WalkKind::regular
                          : S_ISLNK(st.st_mode) ? WalkKind::symlink
                                                : WalkKind::other;
    const std::string rel = prefix.empty() ? name : prefix + "/" + name;
    out.push_back({depth, rel, kind});
    if (kind == WalkKind::directory) {
      const int child = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(child, 0);
      reference_walk(child, rel, depth + 1, out);
    }
  }
  ::closedir(dir);
}

std::vector<Seen> reference_walk(const std::string& root) {
  std::vector<Seen> out;
  reference_walk(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "", 1, out);
  return out;
}

/// Lowers the soft limit on open descriptors for one scope, so the walker's
/// budget for directory descriptors becomes small.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_;
};

TEST(Walker, DepthFirstInListingOrderWithoutFollowingLinks) {
  TempDir d;
  const std::string root = d / "root";
  write_file(root + "/.env", "a");
  write_file(root + "/a/b/c/.env.x", "b");
  write_file(root + "/a/file", "c");
  make_dirs(root + "/a/empty");
  write_file(root + "/z/y/x", "d");
  ::mkfifo((root + "/z/fifo").c_str(), 0644);
  ::symlink("../a", (root + "/z/link-to-dir").c_str());
  ::symlink("../.env", (root + "/z/.env.link").c_str());
  for (int i = 0; i < 200; ++i) write_file(root + "/wide/f" + std::to_string(i), "");

  const std::vector<Seen> seen = walk_all(root);
  EXPECT_EQ(seen, reference_walk(root));
  EXPECT_EQ(seen.size(), 214u);
}

TEST(Walker, RootLinkIsFollowedAndPathsKeepItsName) {
  TempDir d;
  write_file(d / "real/sub/.env", "x");
  ::symlink("real", (d / "link").c_str());
  const std::vector<Seen> expected{{1, "sub", WalkKind::directory},
                                   {2, "sub/.env", WalkKind::regular}};
  EXPECT_EQ(walk_all(d / "link"), expected);
  // A trailing separator on the root is not doubled in the paths.
  Walker walk;
  walk.open(d / "link/", nullptr);
  ASSERT_EQ(walk.next(), WalkStep::entry);
  ASSERT_EQ(walk.next(), WalkStep::entry);
  EXPECT_EQ(walk.path(), d / "link/sub");
  EXPECT_EQ(walk.relative_path(), "sub");
}

TEST(Walker, FollowingLinksToRegularFiles) {
  TempDir d;
  write_file(d / "root/file", "x");
  make_dirs(d / "root/dir");
  ::symlink("file", (d / "root/to-file").c_str());
  ::symlink("to-file", (d / "root/to-to-file").c_str());
  ::symlink("dir", (d / "root/to-dir").c_str());
  ::symlink("missing", (d / "root/dangling").c_str());
  ::symlink("loop", (d / "root/loop").c_str());
  Walker walk;
  walk.open(d / "root", nullptr);
  std::vector<std::string> regular;
  while (walk.next() == WalkStep::entry) {
    if (walk.kind() == WalkKind::symlink && walk.follows_to_regular_file()) {
      regular.emplace_back(walk.name());
    }
  }
  std::sort(regular.begin(), regular.end());
  EXPECT_EQ(regular, (std::vector<std::string>{"to-file", "to-to-file"}));
}

TEST(Walker, SkippedDirectoryIsNotEntered) {
  TempDir d;
  write_file(d / "root/skip/inner/.env", "x");
  write_file(d / "root/keep/.env", "x");
  Walker walk;
  walk.open(d / "root", nullptr);
  std::vector<std::string> seen;
  while (walk.next() == WalkStep::entry) {
    seen.emplace_back(walk.relative_path());
    if (walk.name() == "skip") walk.skip();
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"", "keep", "keep/.env", "skip"}));
}

TEST(Walker, TargetIsReportedButNeverEntered) {
  TempDir d;
  write_file(d / "root/a/t/inner/.env", "x");
  write_file(d / "root/a/x/.env", "x");
  ::symlink((d / "root/a").c_str(), (d / "alias").c_str());
  // Named through a link: only the opened directory's identity tells.
  const TargetGuard guard(d / "alias/t");
  Walker walk;
  walk.open(d / "root", &guard);
  std::vector<std::string> seen;
  while (walk.next() == WalkStep::entry) seen.emplace_back(walk.relative_path());
  EXPECT_EQ(walk.error().message, "");
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"", "a", "a/t", "a/x", "a/x/.env"}));
}

TEST(Walker, EntriesOpenRelativeToTheirDirectory) {
  TempDir d;
  write_file(d / "root/sub/.env", "SUB");
  write_file(d / "file", "ROOT");
  for (const std::string& root : {d / "root", d / "file"}) {
    Walker walk;
    walk.open(root, nullptr);
    while (walk.next() == WalkStep::entry) {
      if (walk.kind() != WalkKind::regular) continue;
      const int fd = ::openat(walk.dir_fd(), walk.at_name(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << walk.path();
      char buf[8] = {};
      EXPECT_GT(::read(fd, buf, sizeof buf - 1), 0);
      EXPECT_EQ(std::string(buf), root == d / "file" ? "ROOT" : "SUB");
      ::close(fd);
    }
  }
}

TEST(Walker, RootThatIsAFileIsTheWholeWalk) {
  TempDir d;
  write_file(d / "dir/.env", "x");
  Walker walk;
  walk.open(d / "dir/.env/", nullptr);
  ASSERT_EQ(walk.next(), WalkStep::error);
  EXPECT_EQ(walk.error().message,
            "IO error for operation on " + (d / "dir/.env/") + ": Not a directory (os error 20)");

  walk.open(d / "dir/.env", nullptr);
  ASSERT_EQ(walk.next(), WalkStep::entry);
  EXPECT_EQ(walk.name(), ".env");
  EXPECT_EQ(walk.kind(), WalkKind::regular);
  EXPECT_EQ(walk.depth(), 0u);
  EXPECT_EQ(walk.next(), WalkStep::end);
}

TEST(Walker, ErrorsNameThePathThatFailed) {
  TempDir d;
  std::string error;
  walk_all(d / "missing", &error);
  EXPECT_EQ(error, "IO error for operation on " + (d / "missing") +
                       ": No such file or directory (os error 2)");

  ::symlink("missing", (d / "dangling").c_str());
  walk_all(d / "dangling", &error);
  EXPECT_EQ(error, "IO error for operation on " + (d / "dangling") +
                       ": No such file or directory (os error 2)");

  // A directory that goes away between its report and its descent.
  make_dirs(d / "root/gone");
  Walker walk;
  walk.open(d / "root", nullptr);
  ASSERT_EQ(walk.next(), WalkStep::entry);
  ASSERT_EQ(walk.next(), WalkStep::entry);
  ASSERT_EQ(walk.name(), "gone");
  ASSERT_EQ(::rmdir((d / "root/gone").c_str()), 0);
  ASSERT_EQ(walk.next(), WalkStep::error);
  EXPECT_EQ(walk.error().errnum, ENOENT);
  EXPECT_EQ(walk.error().message, "IO error for operation on " + (d / "root/gone") +
                                      ": No such file or directory (os error 2)");
  EXPECT_EQ(walk.next(), WalkStep::end);
}

// Descriptors open in this process right now.
size_t open_descriptors() {
  size_t n = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
  ::closedir(dir);
  return n - 1;  // the listing's own
}

/// The walker's directory budget under a soft limit of |soft| descriptors.
size_t budget_for(rlim_t soft) {
  return std::clamp<size_t>((soft - 16) / 2, 2, 32);
}

TEST(Walker, DeepTreeWithFewDescriptorsMatchesThePlainWalk) {
  TempDir d;
  const std::string root = d / "root";
  make_dirs(root);
  // 300 levels, each with a file and an empty sibling directory, so the walk
  // climbs back into directories whose descriptors it had to close. Built
  // level by level through descriptors: no path is looked up twice.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 300; ++i) {
    const std::string file = ".env." + std::to_string(i);
    ::close(::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::mkdirat(fd, "side", 0755), 0);
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  ::close(fd);
  const std::vector<Seen> expected = reference_walk(root);
  ASSERT_EQ(expected.size(), 900u);

  const size_t before = open_descriptors();
  const rlim_t soft = 24;
  ASSERT_LT(before + budget_for(soft) + 1, soft);
  OpenFileLimit limit(soft);
  Walker walk;
  walk.open(root, nullptr);
  std::vector<Seen> seen;
  size_t most_open = 0;
  // A walk that loses its place could go round forever: stop it early.
  while (walk.next() == WalkStep::entry && seen.size() <= expected.size()) {
    if (walk.depth() == 0) continue;
    seen.push_back({walk.depth(), std::string(walk.relative_path()), walk.kind()});
    if (walk.kind() == WalkKind::regular) {
      most_open = std::max(most_open, open_descriptors() - before);
    }
  }
  EXPECT_EQ(walk.error().message, "");
  EXPECT_EQ(seen, expected);
  EXPECT_LE(most_open, budget_for(soft));
}

TEST(Walker, ClosedDirectoryResumesItsListingEvenWhenItsChildMoved) {
  TempDir d;
  const std::string root = d / "root";
  // "a" needs several getdents batches, so a listing that is resumed in the
  // wrong place or the wrong directory loses entries.
  std::vector<std::string> expected{"", "a"};
  const std::string pad(100, 'x');
  for (int i = 0; i < 600; ++i) {
    write_file(root + "/a/" + pad + std::to_string(i), "");
    expected.push_back("a/" + pad + std::to_string(i));
  }
  for (int i = 0; i < 10; ++i) {
    const std::string b = "a/b" + std::to_string(i);
    write_file(root + "/" + b + "/c/file", "");
    for (const char* rel : {"", "/c", "/c/file"}) expected.push_back(b + rel);
  }

  const rlim_t soft = 20;
  ASSERT_EQ(budget_for(soft), 2u);
  OpenFileLimit limit(soft);
  Walker walk;
  walk.open(root, nullptr);
  std::vector<std::string> seen;
  bool moved = false;
  while (walk.next() == WalkStep::entry && seen.size() <= expected.size()) {
    seen.emplace_back(walk.relative_path());
    if (!moved && walk.name() == "file") {
      // The root's and a's descriptors are closed now. Move this b out of
      // the tree: its ".." is no longer "a", and the walk must notice rather
      // than resume a's listing in another directory.
      const std::string b = seen.back().substr(0, seen.back().find("/c/"));
      ASSERT_EQ(::rename((root + "/" + b).c_str(), (d / "moved").c_str()), 0);
      moved = true;
    }
  }
  ASSERT_TRUE(moved);
  EXPECT_EQ(walk.error().message, "");
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
}

}  // namespace
