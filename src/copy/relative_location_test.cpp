#include "copy/relative_location.h"

#include <gtest/gtest.h>

namespace {

struct LocationCase {
  const char* location;
  const char* relative;
  bool names_place;
};

TEST(RelativeLocation, LeadingSlashesThenDotSlashPairsAreRemoved) {
  const LocationCase cases[] = {
      {"apps", "apps", true},
      {"/apps", "apps", true},
      {"///apps/", "apps/", true},
      {"./apps", "apps", true},
      {"/././apps", "apps", true},
      {"//", "", true},
      {"./", "", true},
      {".", ".", true},
      {"apps/./web", "apps/./web", true},
      {"..", "..", false},
      {"../other", "../other", false},
      {"apps/../../x", "apps/../../x", false},
      {"apps/..", "apps/..", false},
      // Removing "./" exposes a separator: such a location names nothing.
      {".//x", "/x", false},
      {"...", "...", true},
      {"a/..b", "a/..b", true},
  };
  for (const LocationCase& c : cases) {
    EXPECT_EQ(relative_location(c.location), c.relative) << c.location;
    EXPECT_EQ(names_place_in_worktree(relative_location(c.location)), c.names_place) << c.location;
  }
}

}  // namespace
