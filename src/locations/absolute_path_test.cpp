/*
 * Tests absolute_path on absolute and relative texts, on a root working directory, and when the
 * working directory changes or is removed. Each test that needs a working directory changes it
 * inside in_child and compares the string the lambda returns. outcome folds success, error
 * message, the presence of causes and the final output into one string so each case is one
 * comparison.
 */
#include "locations/absolute_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "locations/test_support.h"

namespace {

using loc_test::in_child;
using loc_test::ScratchDir;

/// absolute_path(|text|) rendered as "ok:<path>" or "err:<message>".
std::string outcome(const std::string& text) {
  // Seeding "unchanged" lets an error case show that the output string was never written.
  std::string out = "unchanged";
  const Status e = absolute_path(text, out);
  if (e) return "err:" + e->message + (e->causes.empty() ? "" : " +causes") + " out=" + out;
  return "ok:" + out;
}

TEST(AbsolutePath, AbsoluteTextIsCopiedAsTyped) {
  // Dots, doubled slashes and bytes that are not valid UTF-8 must all survive, since absolute text
  // is copied without normalising.
  for (const char* text : {"/", "/srv/wt/./a", "//srv//wt/", "/a/../b", "/\xFF\xFE"}) {
    EXPECT_EQ(outcome(text), std::string("ok:") + text);
  }
}

TEST(AbsolutePath, RelativeTextIsJoinedToTheCurrentDirectoryWithoutNormalising) {
  ScratchDir d;
  const std::string cwd = d.mkdirs("home/u/repo");
  const std::string got = in_child([&] {
    if (::chdir(cwd.c_str()) != 0) return std::string("chdir failed");
    std::string out;
    // The empty text yields the working directory followed by one separator.
    for (const char* text : {"wt", "../wt", "./a//b/", "", "\xFF"}) out += outcome(text) + "\n";
    return out;
  });
  EXPECT_EQ(got, "ok:" + cwd + "/wt\n" +         //
                     "ok:" + cwd + "/../wt\n" +  //
                     "ok:" + cwd + "/./a//b/\n" + "ok:" + cwd +
                     "/\n" +  // the directory itself, with a separator
                     "ok:" + cwd + "/\xFF\n");
}

// With "/" as the working directory, appending must not produce "//wt".
TEST(AbsolutePath, RootWorkingDirectoryGetsNoSecondSlash) {
  const std::string got = in_child([] {
    if (::chdir("/") != 0) return std::string("chdir failed");
    return outcome("wt") + "\n" + outcome("");
  });
  EXPECT_EQ(got, "ok:/wt\nok:/");
}

// Changing directory between two calls shows that no earlier answer is reused.
TEST(AbsolutePath, WorkingDirectoryIsAskedForOnEveryCall) {
  ScratchDir d;
  const std::string a = d.mkdirs("a"), b = d.mkdirs("b");
  const std::string got = in_child([&] {
    if (::chdir(a.c_str()) != 0) return std::string("chdir failed");
    std::string out = outcome("x") + "\n";
    if (::chdir(b.c_str()) != 0) return std::string("chdir failed");
    return out + outcome("x");
  });
  EXPECT_EQ(got, "ok:" + a + "/x\nok:" + b + "/x");
}

TEST(AbsolutePath, RemovedWorkingDirectoryIsTheWholeError) {
  ScratchDir d;
  const std::string gone = d.mkdirs("gone");
  const std::string got = in_child([&] {
    // Removing the directory it is in leaves the process with no working directory to ask for.
    if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) return std::string("setup");
    // The error is the system error alone; the output is left alone. An
    // absolute path needs no working directory and still succeeds.
    return outcome("wt") + "\n" + outcome("") + "\n" + outcome("/abs");
  });
  // No " +causes" marker appears, so the error is the bare system error with no causes.
  EXPECT_EQ(got,
            "err:No such file or directory (os error 2) out=unchanged\n"
            "err:No such file or directory (os error 2) out=unchanged\n"
            "ok:/abs");
}

}  // namespace
