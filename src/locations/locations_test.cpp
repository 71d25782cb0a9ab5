/*
 * Tests normalize_locations and resolve_locations with tables. Each row pairs inputs with the
 * exact list expected, so order is checked too: "/" goes first unless an entry is "/", and then it
 * keeps that entry's place. The precedence test writes a settings file into a scratch directory
 * and varies which of the three sources are present.
 */
#include "locations/locations.h"

#include <gtest/gtest.h>

#include "locations/test_support.h"

namespace {

using List = std::vector<std::string>;
using loc_test::ScratchDir;

TEST(NormalizeLocations, TrimsDropsAndPlacesTheRoot) {
  struct Case {
    List raw, want;
  };
  // Entries are only trimmed and compared as exact text, not as paths or case-insensitively, so
  // "//", "apps/", "./a" and "B" stay distinct. Trace of {"a", " / ", "b", "/", "a"}: " / " trims
  // to the root at place 1, and the later "/" and "a" are repeats, giving {"a", "/", "b"}.
  const Case cases[] = {
      {{}, {"/"}},
      {{"apps/web"}, {"/", "apps/web"}},
      {{"apps", "/"}, {"apps", "/"}},  // the root keeps its given place
      {{" apps ", "apps"}, {"/", "apps"}},
      {{" / "}, {"/"}},
      {{"//"}, {"/", "//"}},
      {{"apps/", "apps"}, {"/", "apps/", "apps"}},
      {{"   ", ""}, {"/"}},
      {{"a", " / ", "b", "/", "a"}, {"a", "/", "b"}},
      {{"a b", " a  b "}, {"/", "a b", "a  b"}},
      {{"./a", "a/..", "/a"}, {"/", "./a", "a/..", "/a"}},
      {{"B", "b"}, {"/", "B", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_locations(c.raw), c.want) << testing::PrintToString(c.raw);
  }
}

TEST(NormalizeLocations, TrimsExactlyTheWhiteSpaceCharacters) {
  const std::string white[] = {
      "\t",           "\n",           "\v",
      "\f",           "\r",           " ",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80",
  };
  std::string all;
  for (const std::string& w : white) {
    // The trailing loop removes matches until none is left, so a doubled character at the end goes
    // as well.
    EXPECT_EQ(normalize_locations({w + "x" + w + w}), (List{"/", "x"}))
        << testing::PrintToString(w);
    EXPECT_EQ(normalize_locations({w + "/" + w}), List{"/"}) << testing::PrintToString(w);
    all += w;
  }
  // Only the outer runs are removed; the same run between x and y stays inside the entry.
  EXPECT_EQ(normalize_locations({all + "x" + all + "y" + all}), (List{"/", "x" + all + "y"}));
  // Look-alikes without the property stay: zero width space, Mongolian vowel
  // separator, byte-order mark, word joiner, and a lone continuation byte.
  for (const std::string other :
       {"\xE2\x80\x8B", "\xE1\xA0\x8E", "\xEF\xBB\xBF", "\xE2\x81\xA0", "\x85", "\xA0"}) {
    // Characters outside the trimmed set, and single bytes that appear in the set only within
    // longer sequences, match neither a prefix nor a suffix, so the entry comes back unchanged.
    EXPECT_EQ(normalize_locations({other + "x" + other}), (List{"/", other + "x" + other}))
        << testing::PrintToString(other);
  }
}

TEST(ResolveLocations, PrecedenceOfTheSources) {
  ScratchDir repo;
  repo.write(".velmora/options.json", R"({"copy_locations": ["from/settings"]})");
  const std::optional<std::string> kNone;
  struct Case {
    std::optional<std::string> json;
    List location;
    std::optional<std::string> repo;
    List want;
  };
  // A JSON list, once given, decides even when it is empty, malformed, not an array or all
  // whitespace, and --location and the settings file are then ignored. --location values decide
  // next, even when they trim to nothing. The settings file is read only when neither is given,
  // and a missing repository yields "/".
  const Case cases[] = {
      {kNone, {}, kNone, {"/"}},
      {kNone, {}, repo.path(), {"/", "from/settings"}},
      {kNone, {"apps/web"}, kNone, {"/", "apps/web"}},
      {kNone, {"apps/web"}, repo.path(), {"/", "apps/web"}},
      {kNone, {"   "}, repo.path(), {"/"}},  // a --location was given: no settings
      {R"(["a", "b", "a"])", {}, kNone, {"/", "a", "b"}},
      {R"(["j"])", {"apps"}, repo.path(), {"/", "j"}},
      {R"([])", {"apps"}, repo.path(), {"/"}},  // the deciding row yields the default
      {R"([" "])", {"apps"}, kNone, {"/"}},
      {"", {"apps"}, repo.path(), {"/"}},
      {"not json", {"apps"}, repo.path(), {"/"}},
      {R"({"copy_locations": ["a"]})", {}, repo.path(), {"/"}},
      {R"(["a", 1])", {"apps"}, kNone, {"/"}},
      {kNone, {}, repo / "missing", {"/"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_locations(c.json, c.location, c.repo), c.want)
        << testing::PrintToString(c.json) << " " << testing::PrintToString(c.location) << " "
        << testing::PrintToString(c.repo);
  }
}

}  // namespace
