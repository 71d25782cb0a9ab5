/*
 * Tests copy_env_file through its printed line, the summary counters and the files left on disk,
 * capturing standard output by pointing descriptor 1 at a temporary file. Covers a FIFO standing
 * where the source should be, and a destination that is the source itself or a symlink to it.
 */
#include "copy/copy_env_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "harness.h"

namespace {

/// Runs |body| with standard output sent to a file and returns what it wrote.
std::string capture_stdout(const TempDir& dir, const std::function<void()>& body) {
  const std::string file = dir / "stdout.txt";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Keeps the original stdout so it can be restored once the body has run.
  const int saved = ::dup(1);
  ::dup2(fd, 1);
  ::close(fd);
  body();
  ::dup2(saved, 1);
  ::close(saved);
  return read_file(file).value_or("");
}

/// Copies the file at |source| to |relative| below |target| as the walk would.
void copy(const std::string& source, const std::string& target, const std::string& relative,
          CopySummary& summary, bool quiet = false) {
  CopyTarget destination(target);
  // The relative path doubles as its lossy text, so test names should be valid UTF-8.
  copy_env_file({AT_FDCWD, source.c_str(), source}, relative, relative, destination, summary,
                quiet);
}

TEST(CopyEnvFile, FifoInPlaceOfTheSourceIsRefusedWithoutBlocking) {
  TempDir d;
  make_dirs(d / "src");
  ASSERT_EQ(::mkfifo((d / "src/.env").c_str(), 0644), 0);
  CopySummary summary;
  const std::string out =
      capture_stdout(d, [&] { copy(d / "src/.env", d / "dst", ".env", summary); });
  EXPECT_EQ(out, "Failed to copy " + (d / "src/.env") + " to " + (d / "dst/.env") +
                     ": the source path is neither a regular file nor a symlink to a regular "
                     "file\n");
  EXPECT_EQ(summary.failed, 1u);
  EXPECT_EQ(summary.copied, 0u);
  // The destination's directory was made before the source was looked at.
  EXPECT_TRUE(exists(d / "dst"));
}

TEST(CopyEnvFile, SameFileIsLeftIntact) {
  TempDir d;
  write_file(d / "wt/.env", "KEEP=1\n", 0640);
  ::symlink(".env", (d / "wt/.env.alias").c_str());
  CopySummary summary;
  const std::string out = capture_stdout(d, [&] {
    copy(d / "wt/.env", d / "wt", ".env", summary);
    // Quiet, so only the first failure line appears in the capture, yet both count as failures.
    copy(d / "wt/.env", d / "wt", ".env.alias", summary, true);
  });
  EXPECT_EQ(out, "Failed to copy " + (d / "wt/.env") + " to " + (d / "wt/.env") +
                     ": source and destination are the same file\n");
  EXPECT_EQ(summary.failed, 2u);
  EXPECT_TRUE(summary.files.empty());
  // Content and mode stay as they were, since the same-file check comes before fchmod and any
  // write.
  EXPECT_EQ(read_file(d / "wt/.env"), "KEEP=1\n");
  EXPECT_EQ(file_mode(d / "wt/.env"), 0640u);
}

}  // namespace
