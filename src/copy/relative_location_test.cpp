/*
 * Runs relative_location and names_place_in_worktree together over a table of locations. Each case
 * gives the text left after stripping and whether that text may name a place inside a worktree.
 */
#include "copy/relative_location.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct LocationCase {
  std::string_view location;
  std::string_view relative;
  bool names_place;
};

TEST(RelativeLocation, LeadingSlashesThenDotSlashPairsAreRemoved) {
  // The NUL cases are built with explicit lengths, because a string literal alone would stop at
  // its first NUL.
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
      // A NUL would cut the path short: "..\0" must not reach the parent.
      {std::string_view("apps/.env\0x", 11), std::string_view("apps/.env\0x", 11), false},
      {std::string_view("..\0", 3), std::string_view("..\0", 3), false},
  };
  // Each location is stripped first and then tested, the same order that copy_location follows
  // through copy_named_place.
  for (const LocationCase& c : cases) {
    EXPECT_EQ(relative_location(c.location), c.relative) << c.location;
    EXPECT_EQ(names_place_in_worktree(relative_location(c.location)), c.names_place) << c.location;
  }
}

}  // namespace
