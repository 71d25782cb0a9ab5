#include "locations/roots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "locations/test_support.h"

namespace {

using loc_test::ScratchDir;

TEST(CollectRoots, SourceAloneWithoutRepo) {
  EXPECT_EQ(collect_roots("/w/src", std::nullopt), std::vector<std::string>{"/w/src"});
}

TEST(CollectRoots, RepoIsAddedUnlessItIsTheSourceDirectory) {
  ScratchDir d;
  const std::string src = d.mkdirs("w/src");
  d.mkdirs("w/other");
  ASSERT_EQ(::symlink(src.c_str(), (d / "w/link").c_str()), 0);
  const std::string w = d / "w";
  struct Case {
    std::string source, repo;
    bool same;
  };
  const Case cases[] = {
      {src, src, true},
      {src, src + "/", true},
      {src, w + "//src", true},
      {src, w + "/./src/.", true},
      {src, w + "/other/../src", true},  // ".." only resolves through the file system
      {src, w + "/link", true},          // a symbolic link to the source
      {src, w + "/link/", true},
      {w + "/link", src, true},
      {src, w + "/other", false},
      {src, w + "/other/", false},
      {src, w + "/missing", false},  // cannot be resolved: not proven the same
      {src, w + "/src/..", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want{c.source};
    // The repository path is kept exactly as given, never its resolved form.
    if (!c.same) want.push_back(c.repo);
    EXPECT_EQ(collect_roots(c.source, c.repo), want) << c.source << " vs " << c.repo;
  }
}

TEST(CollectRoots, ComponentComparisonIgnoresEmptyAndDotButNotDotDot) {
  // None of these exist, so realpath fails and only the spelling can make
  // them equal: equal spellings never reach the file system.
  struct Case {
    const char *a, *b;
    bool same;
  };
  const Case cases[] = {
      {"/nx/w/a", "/nx/w/a/", true},      {"/nx/w/a", "/nx/w//a", true},
      {"/nx/w/a", "/nx/w/./a", true},     {"/nx/w/a", "//nx/w/a/./", true},
      {"/nx/w/a", "/nx/w/b/../a", false}, {"/nx/w/a", "/nx/w/a/b", false},
      {"/nx/w/a", "/nx/w", false},        {"/nx/w/a", "/nx/w/A", false},
      {"/nx/w/a", "/nx/w/a.", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collect_roots(c.a, std::string(c.b)).size(), c.same ? 1u : 2u)
        << c.a << " vs " << c.b;
  }
}

}  // namespace
