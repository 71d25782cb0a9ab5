// What the release build ships: the fully static binary, run in an empty
// root, and the Debian package that `make deb` builds beside it. Both live
// in build/release, which `make test` builds and names in TEC_RELEASE_DIR;
// without that variable these tests skip.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("TEC_RELEASE_DIR");
    if (!dir || !*dir) {
      GTEST_SKIP() << "TEC_RELEASE_DIR is not set (make test sets it to build/release)";
    }
    dir_ = dir;
    binary_ = dir_ + "/tolvo_env_copy";
    ASSERT_TRUE(exists(binary_)) << binary_;
    const RunResult r = run_program({binary_, "--version"});
    const std::string prefix = "tolvo-tui ";
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
    version_ = r.out.substr(prefix.size(), r.out.find('\n') - prefix.size());
    deb_ = dir_ + "/tolvo-env-copy_" + version_ + "_amd64.deb";
  }

  std::string dir_;
  std::string binary_;
  std::string version_;  // "0.1.0", as the binary reports it
  std::string deb_;      // the package `make deb` names after that version
};

TEST_F(ReleaseTest, BinaryIsStaticallyLinked) {
  if (!find_program("file")) GTEST_SKIP() << "file is not installed";
  const RunResult r = run_program({"file", "-b", binary_});
  ASSERT_EQ(r.status, 0) << r.err;
  // A static-pie binary would still carry a dynamic section ("static-pie
  // linked"); only a plain static one has none.
  EXPECT_NE(r.out.find("statically linked"), std::string::npos) << r.out;
}

// A root holding nothing but the binary and a worktree to copy from: no
// loader, no libraries, no /proc, no /dev. chroot needs root; elsewhere a
// user namespace gives the same.
TEST_F(ReleaseTest, RunsInAnEmptyRoot) {
  TempDir root;
  std::filesystem::copy_file(binary_, root / "tolvo_env_copy");
  write_file(root / "src/.env", "TOP=1\n");
  write_file(root / "src/apps/web/.env.local", "WEB=1\n");

  Strings enter;
  if (::geteuid() == 0) {
    if (!find_program("chroot")) GTEST_SKIP() << "chroot is not installed";
    enter = {"chroot", root.path()};
  } else {
    if (!find_program("unshare")) GTEST_SKIP() << "not root, and unshare is not installed";
    const RunResult probe = run_program({"unshare", "-r", "true"});
    if (probe.status != 0) GTEST_SKIP() << "not root, and no user namespace: " << probe.err;
    enter = {"unshare", "-r", "chroot", root.path()};
  }
  const auto in_root = [&](const Strings& args) {
    Strings argv = enter;
    argv.push_back("/tolvo_env_copy");
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
  };

  const RunResult version = in_root({"--version"});
  // chroot exits 125 when it cannot change the root itself, and 127 when
  // the binary cannot be started there (a missing loader looks like this).
  if (version.status == 125) GTEST_SKIP() << "cannot change the root here: " << version.err;
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "tolvo-tui " + version_ + "\n");

  const RunResult copy =
      in_root({"--source", "/src", "--target", "/dst", "--format", "json", "--quiet"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.out.rfind(R"({"copied":2,"failed":0,)", 0), 0u) << copy.out;
  EXPECT_EQ(read_file(root / "dst/.env"), "TOP=1\n");
  EXPECT_EQ(read_file(root / "dst/apps/web/.env.local"), "WEB=1\n");
}

/// The package's files (directories left out) from `dpkg-deb -c`, as paths
/// without the leading "./", each with its permissions and owner
/// ("-rwxr-xr-x root/root").
std::map<std::string, std::string> package_files(const std::string& deb) {
  const RunResult r = run_program({"dpkg-deb", "-c", deb});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> files;
  for (const std::string& line : lines_of(r.out)) {
    std::istringstream in(line);
    std::string mode, owner, size, date, time, path;
    in >> mode >> owner >> size >> date >> time >> path;
    if (mode.empty() || mode[0] == 'd') continue;
    if (path.rfind("./", 0) == 0) path.erase(0, 2);
    files[path] = mode + " " + owner;
  }
  return files;
}

TEST_F(ReleaseTest, PackageHoldsTheToolItsPagesCompletionsAndHook) {
  if (!find_program("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
  ASSERT_TRUE(exists(deb_)) << "make deb did not build " << deb_;
  const std::string exec = "-rwxr-xr-x root/root";
  const std::string data = "-rw-r--r-- root/root";
  const std::map<std::string, std::string> expected{
      {"usr/bin/tolvo_env_copy", exec},
      {"usr/share/man/man1/tolvo_env_copy.1.gz", data},
      {"usr/share/bash-completion/completions/tolvo_env_copy", data},
      {"usr/share/zsh/site-functions/_tolvo_env_copy", data},
      {"usr/share/fish/vendor_completions.d/tolvo_env_copy.fish", data},
      {"usr/share/tolvo_env_copy/hooks/post-checkout", exec},
      {"usr/share/doc/tolvo-env-copy/copyright", data},
      {"usr/share/lintian/overrides/tolvo-env-copy", data},
  };
  EXPECT_EQ(package_files(deb_), expected);
}

TEST_F(ReleaseTest, ControlFieldsDescribeAStaticUtility) {
  if (!find_program("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
  ASSERT_TRUE(exists(deb_)) << "make deb did not build " << deb_;
  const RunResult r = run_program({"dpkg-deb", "-I", deb_, "control"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> fields;
  std::string long_description;
  for (const std::string& line : lines_of(r.out)) {
    if (line.empty()) continue;
    if (line.rfind(" ", 0) == 0) {
      long_description += line + "\n";
      continue;
    }
    const size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    fields[line.substr(0, colon)] = line.substr(colon + 2);
  }

  // No Depends (the binary is static) and no Homepage (there is none).
  StringSet names;
  for (const auto& [name, value] : fields) names.insert(name);
  EXPECT_EQ(names, (StringSet{"Package", "Version", "Architecture", "Maintainer", "Installed-Size",
                              "Section", "Priority", "Description"}));
  EXPECT_EQ(fields["Package"], "tolvo-env-copy");
  EXPECT_EQ(fields["Version"], version_) << "the package and --version disagree";
  EXPECT_EQ(fields["Architecture"], "amd64");
  EXPECT_EQ(fields["Section"], "utils");
  EXPECT_EQ(fields["Priority"], "optional");
  const std::string& maintainer = fields["Maintainer"];
  EXPECT_TRUE(maintainer.find(" <") != std::string::npos && maintainer.back() == '>') << maintainer;
  EXPECT_FALSE(fields["Description"].empty());
  EXPECT_GE(lines_of(long_description).size(), 3u) << "no long description";
}

TEST_F(ReleaseTest, LintianFindsNoErrors) {
  if (!find_program("lintian")) GTEST_SKIP() << "lintian is not installed";
  ASSERT_TRUE(exists(deb_)) << "make deb did not build " << deb_;
  const RunResult r = run_program({"lintian", "--fail-on", "error", deb_});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& line : lines_of(r.out)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  }
}

// `make install` runs `cmake --install build/release --strip`; with the
// package's prefix it must lay out exactly the package's files.
TEST_F(ReleaseTest, InstallPutsEveryFileWhereThePackageDoes) {
  if (!find_program("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
  if (!find_program("cmake")) GTEST_SKIP() << "cmake is not installed";
  ASSERT_TRUE(exists(deb_)) << "make deb did not build " << deb_;
  TempDir stage;
  const RunResult r = run_program({"env", "DESTDIR=" + stage.path(), "cmake", "--install", dir_,
                                   "--prefix", "/usr", "--strip"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::map<std::string, std::string> packaged = package_files(deb_);
  StringSet in_package;
  for (const auto& [path, mode] : packaged) in_package.insert(path);
  ASSERT_EQ(files_under(stage.path()), in_package);
  for (const auto& [path, mode] : packaged) {
    const bool executable = (file_mode(stage / path) & 0111) != 0;
    EXPECT_EQ(executable, mode[3] == 'x') << path;
  }
}

}  // namespace
