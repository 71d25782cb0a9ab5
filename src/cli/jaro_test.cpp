#include "cli/jaro.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace {

TEST(JaroSimilarity, WorkedValues) {
  const struct {
    std::string_view a, b;
    double score;
  } cases[] = {
      {"", "", 1.0},
      {"", "a", 0.0},
      {"a", "", 0.0},
      {"abc", "xyz", 0.0},
      {"same", "same", 1.0},
      // One transposition: 6 matches, 2 out of order.
      {"MARTHA", "MARHTA", (1.0 + 1.0 + 5.0 / 6.0) / 3.0},
      {"DIXON", "DICKSONX", (4.0 / 5.0 + 4.0 / 8.0 + 1.0) / 3.0},
      {"jsn", "json", (1.0 + 3.0 / 4.0 + 1.0) / 3.0},
      // Matches must lie within max(len)/2 - 1 of each other; for length 3
      // that is 0, so only characters in the same place match.
      {"abe", "cde", (1.0 / 3.0 + 1.0 / 3.0 + 1.0) / 3.0},
      {"abe", "eab", 0.0},
      {"ae", "ea", 0.0},
      // Case matters.
      {"JSON", "json", 0.0},
      // Characters, not bytes: "é" is one character of two bytes.
      {"h\xC3\xA9llo", "hello", (4.0 / 5.0 + 4.0 / 5.0 + 1.0) / 3.0},
      {"\xC3\xA9", "\xC3\xA9", 1.0},
      {"\xC3\xA9", "\xC3\xA8", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_DOUBLE_EQ(jaro_similarity(c.a, c.b), c.score);
  }
}

TEST(BestSuggestion, HighestAboveThresholdLaterOnTies) {
  constexpr std::array<std::string_view, 9> kLongs = {"source",   "target",         "repo",
                                                      "location", "locations-json", "format",
                                                      "quiet",    "help",           "version"};
  EXPECT_EQ(best_suggestion("sourc", kLongs), "source");
  // Two above the threshold: the higher one wins whatever its place.
  EXPECT_EQ(best_suggestion("locatoin", kLongs), "location");
  EXPECT_EQ(best_suggestion("locationsjson", kLongs), "locations-json");
  EXPECT_EQ(best_suggestion("rep", kLongs), "repo");
  EXPECT_EQ(best_suggestion("bogus", kLongs), std::nullopt);
  EXPECT_EQ(best_suggestion("", kLongs), std::nullopt);

  // Equal scores: the later candidate.
  constexpr std::array<std::string_view, 3> kTwins = {"abx", "aby", "zzz"};
  EXPECT_EQ(best_suggestion("ab", kTwins), "aby");
  // Scores are doubles summed in a fixed order: (3/6 + 3/5 + 1) / 3 is 0.7
  // on paper but comes out a hair above it, so it is suggested...
  EXPECT_EQ(best_suggestion("quixyz", kLongs), "quiet");
  // ...while 2/3 is not.
  constexpr std::array<std::string_view, 1> kHalf = {"abxy"};
  EXPECT_EQ(best_suggestion("abcd", kHalf), std::nullopt);
}

}  // namespace
