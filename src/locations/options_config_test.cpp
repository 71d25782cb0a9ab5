/*
 * Drives read_options_config through resolve_locations with only a repository path, so each case
 * checks the list a settings file yields. The cases cover the file's contents, how its path is
 * joined under the repository, which kinds of file are read, and permissions. Each case builds its
 * own scratch directory, so no file carries over between cases.
 */
#include "locations/options_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "locations/locations.h"
#include "locations/test_support.h"

namespace {

using List = std::vector<std::string>;
using loc_test::in_child;
using loc_test::ScratchDir;

/// The location list a run gets from the settings file alone.
List from_settings(const std::string& repo) {
  // With no JSON list and no --location values, the settings file is the only source left.
  return resolve_locations(std::nullopt, {}, repo);
}

TEST(SettingsFile, ContentsToLocationList) {
  struct Case {
    std::string contents;
    List want;
  };
  const List kDefault{"/"};
  // One flaw anywhere rejects the whole file: a repeated key, a trailing comma, text after the
  // object, bytes before it, or text that is not UTF-8. Unrelated keys with any values are
  // skipped, and trailing newlines are accepted. A top-level array that holds exactly one list is
  // taken as that list, but an empty array or two lists are not.
  const Case cases[] = {
      {R"({"copy_locations": ["apps/web", "packages/api"]})", {"/", "apps/web", "packages/api"}},
      {R"({"n": 1, "s": "x", "o": {"p": [1, {}]}, "copy_locations": ["apps/web", "packages/api"],)"
       R"( "m": {"q": null}, "t": 2.5})",
       {"/", "apps/web", "packages/api"}},
      {R"({"copy_locations": ["apps", " ", "apps"]})", {"/", "apps"}},
      {R"({"copy_locations": ["apps", "/"]})", {"apps", "/"}},
      {R"({"copy_locations": []})", kDefault},
      {R"({"copy_locations": null})", kDefault},
      {R"({"other": ["apps"]})", kDefault},
      {R"({"copy_locations": "apps"})", kDefault},
      {R"({"copy_locations": ["apps", 3, "web"]})", kDefault},
      {R"({"copy_locations": ["apps"], "copy_locations": ["apps"]})", kDefault},
      {R"({"copy_locations": ["apps"], "x": 1,})", kDefault},
      {R"({"copy_locations": ["apps",]})", kDefault},
      {R"({"copy_locations": ["apps"]} x)", kDefault},
      {"{\"copy_locations\": [\"apps\"]}\n\n\n", {"/", "apps"}},
      {"\xEF\xBB\xBF{\"copy_locations\": [\"apps\"]}", kDefault},
      {"{\"copy_locations\": [\"apps\"], \"x\": \"\xC3\"}", kDefault},  // not UTF-8
      {"{\"x\": \"\xC3\", \"copy_locations\": [\"apps\"]}\xFF", kDefault},
      {R"([["apps"]])", {"/", "apps"}},
      {R"([])", kDefault},
      {R"([["apps"], ["web"]])", kDefault},
      {"", kDefault},
  };
  for (const Case& c : cases) {
    ScratchDir repo;
    repo.write(".velmora/options.json", c.contents);
    EXPECT_EQ(from_settings(repo.path()), c.want) << testing::PrintToString(c.contents);
  }
}

TEST(SettingsFile, PathIsJoinedUnderTheRepositoryAsGiven) {
  ScratchDir d;
  d.write("repo/.velmora/options.json", R"({"copy_locations": ["apps"]})");
  d.mkdirs("x");
  // A trailing slash, a "." component and a ".." step all reach the same directory, because the
  // path is joined as given and the file system resolves it.
  for (const std::string& repo : {d / "repo", d / "repo/", d / "repo/.", d / "x/../repo"}) {
    EXPECT_EQ(from_settings(repo), (List{"/", "apps"})) << repo;
  }
  EXPECT_EQ(from_settings(d / "missing"), List{"/"});
  // The joined path then runs through a regular file, so the lookup fails and "/" comes back.
  EXPECT_EQ(from_settings(d / "repo/.velmora/options.json"), List{"/"});  // not a directory
}

TEST(SettingsFile, OnlyARegularFileIsRead) {
  ScratchDir d;
  const std::string target = d.write("elsewhere.json", R"({"copy_locations": ["linked"]})");
  const auto link_to = [](std::string to) {
    return [to](const std::string& p) { return ::symlink(to.c_str(), p.c_str()); };
  };
  struct Case {
    const char* name;
    std::function<int(const std::string& path)> make;  // 0 on success
    List want;
  };
  // stat follows links, so only the link to a regular file is read. A link to a device is turned
  // away like the device itself, and a dangling link fails stat.
  const Case cases[] = {
      {"absent", [](const std::string&) { return 0; }, {"/"}},
      {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755); }, {"/"}},
      // A FIFO with no writer would block a reader forever.
      {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644); }, {"/"}},
      {"device", link_to("/dev/zero"), {"/"}},
      {"dangling link", link_to("nowhere"), {"/"}},
      {"link to a file", link_to(target), {"/", "linked"}},
  };
  for (const Case& c : cases) {
    ScratchDir repo;
    const std::string velmora = repo.mkdirs(".velmora");
    // The case stops if the path cannot be made, since its expectation would then prove nothing.
    ASSERT_EQ(c.make(velmora + "/options.json"), 0) << c.name;
    EXPECT_EQ(from_settings(repo.path()), c.want) << c.name;
  }
}

TEST(SettingsFile, UnreadableFileYieldsNothing) {
  ScratchDir repo;
  const std::string path = repo.write(".velmora/options.json", R"({"copy_locations": ["a"]})");
  // Mode 0 removes every permission, so an ordinary user's open fails.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // Root reads anything, so the check runs as an ordinary user.
  const std::string got = in_child([&] {
    // If the ids cannot be dropped, "setuid" is returned, which fails the comparison instead of
    // passing unnoticed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "setuid";
    return read_options_config(repo.path()) ? "read" : "nothing";
  });
  // The ids change only in the forked child, so the test program keeps its own.
  EXPECT_EQ(got, "nothing");
}

}  // namespace
