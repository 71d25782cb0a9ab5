// The file copy through the real binary: directories made on the way, the
// permission bits, overwriting, the per-file failures and their lines, and the
// same-file guard.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

RunResult copy_default(const TempDir& d, RunOptions options = {}) {
  return run_tool({"--source", d / "src", "--target", d / "dst"}, options);
}

TEST(CopyFile, MissingTargetIsCreatedAndModesAreTheSourcesWhateverTheUmask) {
  TempDir d;
  write_file(d / "src/a/b/.env", "B\n", 0755);
  write_file(d / "src/.env.empty", "", 04640);
  RunOptions o;
  o.umask = 077;
  const RunResult r = copy_default(d, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(d / "dst/a/b/.env"), "B\n");
  EXPECT_EQ(file_mode(d / "dst/a/b/.env"), 0755u);
  EXPECT_EQ(read_file(d / "dst/.env.empty"), "");
  EXPECT_EQ(file_mode(d / "dst/.env.empty"), 04640u);
  // New directories get 0777 less the umask.
  EXPECT_EQ(file_mode(d / "dst"), 0700u);
  EXPECT_EQ(file_mode(d / "dst/a/b"), 0700u);
}

TEST(CopyFile, ExistingDestinationIsOverwrittenAndTakesTheSourcesBits) {
  TempDir d;
  write_file(d / "src/.env", "NEW\n", 0644);
  write_file(d / "dst/.env", "OLD CONTENT THAT IS LONGER\n", 0600);
  // A link at the destination that stays inside the target is followed:
  // the file it names is overwritten.
  write_file(d / "src/sub/.env", "THROUGH LINK\n", 0640);
  write_file(d / "dst/elsewhere/real", "OLD\n", 0666);
  make_dirs(d / "dst/sub");
  ::symlink("../elsewhere/real", (d / "dst/sub/.env").c_str());
  const RunResult r = copy_default(d);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(d / "dst/.env"), "NEW\n");
  EXPECT_EQ(file_mode(d / "dst/.env"), 0644u);
  EXPECT_EQ(read_file(d / "dst/elsewhere/real"), "THROUGH LINK\n");
  EXPECT_EQ(file_mode(d / "dst/elsewhere/real"), 0640u);
  struct stat st;
  ASSERT_EQ(::lstat((d / "dst/sub/.env").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(CopyFile, FailuresArePrintedCountedAndPassedOver) {
  TempDir d;
  write_file(d / "src/file/.env", "1\n");        // dst/file is a regular file
  write_file(d / "src/deeper/x/y/.env", "2\n");  // dst/deeper is a regular file
  write_file(d / "src/isdir/.env", "3\n");       // dst/isdir/.env is a directory
  write_file(d / "src/ok/.env", "4\n");
  write_file(d / "dst/file", "");
  write_file(d / "dst/deeper", "");
  make_dirs(d / "dst/isdir/.env");
  const RunResult r = copy_default(d);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[5], "Environment files copied (1).");
  EXPECT_EQ(lines[6], "Copy failures: 3");
  std::vector<std::string> middle(lines.begin() + 1, lines.begin() + 5);
  std::sort(middle.begin(), middle.end());
  std::vector<std::string> expected{
      "Copied ok/.env",
      "Failed to copy " + (d / "src/isdir/.env") + " to " + (d / "dst/isdir/.env") +
          ": Is a directory (os error 21)",
      // The parent itself is a file...
      "Failed to create directory " + (d / "dst/file") + ": File exists (os error 17)",
      // ...or an ancestor further up is: the whole parent is printed.
      "Failed to create directory " + (d / "dst/deeper/x/y") + ": Not a directory (os error 20)",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(middle, expected);
  EXPECT_EQ(read_file(d / "dst/ok/.env"), "4\n");
}

TEST(CopyFile, UnreadableSourceFailsThatFileOnly) {
  TempDir d;
  write_file(d / "src/.env", "SECRET\n", 0);
  make_dirs(d / "dst", 0777);
  RunOptions o;
  o.unprivileged = true;
  const RunResult r =
      run_tool({"--source", d / "src", "--target", d / "dst", "--format", "json"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Copying .env files...\nFailed to copy " + (d / "src/.env") + " to " +
                       (d / "dst/.env") + ": Permission denied (os error 13)\n" +
                       R"({"copied":0,"failed":1,"files":[]})" + "\n");
  EXPECT_FALSE(exists(d / "dst/.env"));
}

TEST(CopyFile, SourceAsItsOwnDestinationIsNeverTruncated) {
  TempDir d;
  write_file(d / "wt/.env", "KEEP\n", 0600);
  write_file(d / "wt/a/.env", "KEEP A\n");
  // Source and target the same worktree.
  RunResult r = run_tool({"--source", d / "wt", "--target", d / "wt/."});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Copying .env files...\n"
            "Failed to copy " +
                (d / "wt/.env") + " to " + (d / "wt/./.env") +
                ": source and destination are the same file\n"
                "No environment files copied.\n"
                "Copy failures: 1\n");
  // The target is the repository directory, the second root.
  write_file(d / "src/.env", "FROM SOURCE\n");
  r = run_tool({"--source", d / "src", "--target", d / "wt", "--repo", d / "wt", "--format", "json",
                "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"copied":1,"failed":0,"files":[".env"]})"
                   "\n");
  EXPECT_EQ(read_file(d / "wt/.env"), "FROM SOURCE\n");
  EXPECT_EQ(read_file(d / "wt/a/.env"), "KEEP A\n");
  write_file(d / "wt/.env.only-repo", "KEEP REPO\n");
  r = run_tool({"--source", d / "src", "--target", d / "wt", "--repo", d / "wt", "--format", "json",
                "--quiet"});
  EXPECT_EQ(r.out, R"({"copied":1,"failed":1,"files":[".env"]})"
                   "\n");
  EXPECT_EQ(read_file(d / "wt/.env.only-repo"), "KEEP REPO\n");
}

TEST(CopyFile, NamesThatAreNotUtf8) {
  TempDir d;
  const std::string name = ".env.\xff";
  write_file(d / "src" + "/" + name, "RAW\n");
  write_file(d / "src/sub/" + name, "LISTED\n");
  const RunResult r = run_tool({"--source", d / "src", "--target", d / "dst", "--location", "sub",
                                "--quiet", "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  const std::string shown = ".env.\xEF\xBF\xBD";
  EXPECT_NE(r.out.find("\"" + shown + "\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"sub/" + shown + "\""), std::string::npos) << r.out;
  // The walk writes at the raw path; a named directory's files are written
  // under their names as text.
  EXPECT_EQ(read_file(d / "dst/" + name), "RAW\n");
  EXPECT_EQ(read_file(d / "dst/sub/" + name), "LISTED\n");
  EXPECT_EQ(read_file(d / "dst/sub/" + shown), "LISTED\n");
}

}  // namespace
