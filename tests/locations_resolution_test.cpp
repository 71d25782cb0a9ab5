// Where the location list and the paths come from, seen from outside: the
// per-location lines of an empty source show the list in order, and an
// unusable location source never prints anything or stops the run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"

namespace {

const char kNothingAnywhere[] = "No .env files found in any root.";

/// Standard output of a run over an empty source, where every location-list
/// entry prints its own line, in list order.
std::string list_lines(const std::vector<std::string>& lines) {
  std::string out = "Copying .env files...\n";
  for (const std::string& l : lines) {
    out += l == "/" ? std::string(kNothingAnywhere) : "No .env files found for " + l;
    out += '\n';
  }
  return out + "No environment files copied.\n";
}

class EmptyWorktrees : public testing::Test {
 protected:
  void SetUp() override {
    make_dirs(dir_ / "src");
    make_dirs(dir_ / "repo/.velmora");
  }
  /// Runs the tool from the scratch directory with relative paths.
  RunResult run(std::vector<std::string> extra, const RunOptions& base = {}) {
    std::vector<std::string> args{"--source", "src", "--target", "./dst", "--repo", "repo/"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunOptions o = base;
    o.cwd = dir_.path();
    return run_tool(args, o);
  }

  TempDir dir_;
  std::string settings_ = dir_ / "repo/.velmora/options.json";
};

TEST_F(EmptyWorktrees, SettingsFileListInItsOrder) {
  write_file(settings_, "{\"copy_locations\": [\"apps\", \" / \", \"web\", \"apps\"]}\n");
  const RunResult r = run({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, list_lines({"apps", "/", "web"}));
}

TEST_F(EmptyWorktrees, LocationOptionsOutrankTheSettingsFile) {
  write_file(settings_, R"({"copy_locations": ["from-settings"]})");
  RunResult r = run({"--location", " apps ", "--location", "//"});
  EXPECT_EQ(r.out, list_lines({"/", "apps", "//"}));
  r = run({"--locations-json", R"(["j1", "j2", "j1"])", "--location", "apps"});
  EXPECT_EQ(r.out, list_lines({"/", "j1", "j2"}));
}

TEST_F(EmptyWorktrees, UnusableSourcesFallBackSilently) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string settings;
  };
  const Case cases[] = {
      // --locations-json decides even when it cannot be decoded.
      {"not json", {"--locations-json", "not json", "--location", "apps"}, R"(["x"])"},
      {"object", {"--locations-json", R"({"copy_locations": ["a"]})"}, R"([["x"]])"},
      {"empty array", {"--locations-json", "[]", "--location", "apps"}, R"([["x"]])"},
      {"settings malformed", {}, R"({"copy_locations": ["a"],})"},
      {"settings with BOM", {}, "\xEF\xBB\xBF{\"copy_locations\": [\"a\"]}"},
      {"settings not UTF-8", {}, "{\"copy_locations\": [\"a\"], \"b\": \"\xFF\"}"},
      {"settings empty list", {}, R"({"copy_locations": []})"},
  };
  for (const Case& c : cases) {
    write_file(settings_, c.settings);
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.out, list_lines({"/"})) << c.name;
  }
}

TEST_F(EmptyWorktrees, SettingsFileThatIsNoRegularFileNeverBlocks) {
  // Reading a FIFO with no writer would hang the run.
  ASSERT_EQ(::mkfifo(settings_.c_str(), 0644), 0);
  RunResult r = run({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, list_lines({"/"}));
  ::unlink(settings_.c_str());
  make_dirs(settings_);
  r = run({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, list_lines({"/"}));
}

TEST_F(EmptyWorktrees, UnreadableSettingsFileFallsBackSilently) {
  write_file(settings_, R"({"copy_locations": ["apps"]})", 0);
  RunOptions o;
  o.unprivileged = true;  // root would read it anyway
  const RunResult r = run({}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, list_lines({"/"}));
}

TEST(LocationPaths, RelativePathsAreMadeAbsoluteAgainstTheWorkingDirectory) {
  TempDir d;
  write_file(d / "w/src/.env", "A=1\n");
  make_dirs(d / "w/here");
  RunOptions o;
  o.cwd = d / "w/here";
  const RunResult r = run_tool({"--source", "../src", "--target", "../dst", "--repo", "../src/",
                                "--format", "json", "--quiet"},
                               o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"copied\":1,\"failed\":0,\"files\":[\".env\"]}\n");
  EXPECT_EQ(read_file(d / "w/dst/.env"), "A=1\n");
}

}  // namespace
