/*
 * Tests rewrite_json_gaps against tables of input and expected text. Number tokens beyond a
 * double's range become "0" padded to the same length, while values at the boundary, underflows,
 * malformed tokens and string contents stay as they are. Lone surrogate escapes become the lowest
 * private-use character the input lacks, and the marker field gives its UTF-8. When all of them
 * are taken, nothing changes.
 */
#include "locations/json_gaps.h"

#include <gtest/gtest.h>

namespace {

/// The rewritten text, or the input when nothing changed.
std::string rewritten(const std::string& text) {
  const GapRewrite r = rewrite_json_gaps(text);
  // Falling back to the input lets every expectation be a whole text. |text| is only read when
  // |changed| is set.
  return r.changed ? r.text : text;
}

TEST(JsonGaps, OnlyNumbersBeyondADoubleAreReplaced) {
  struct Case {
    std::string in, out;
  };
  // Boundary cases: one followed by 308 zeros is 1e308, below the largest double, so it stays;
  // with 309 zeros it is 1e309 and is replaced. Likewise 0.001e310 is 1e307 and stays, while
  // 0.1e310 is 1e309 and is replaced.
  const Case cases[] = {
      {"[1e400]", "[0    ]"},
      {"[-1.5E+309,2]", "[0        ,2]"},
      {"[1" + std::string(309, '0') + "]", "[0" + std::string(309, ' ') + "]"},
      {"[1" + std::string(308, '0') + "]", "[1" + std::string(308, '0') + "]"},
      {"[1.7976931348623157e308]", "[1.7976931348623157e308]"},  // the largest double
      {"[1.8e308]", "[0      ]"},
      {"[0.001e310]", "[0.001e310]"},
      {"[0.1e310]", "[0      ]"},
      {"[1e-400, 0e99999, 0.0e400]", "[1e-400, 0e99999, 0.0e400]"},  // underflow is zero
      // Malformed tokens are left for the library to refuse.
      {"[1e400.5, 01e400, 1e400e1, +1e400]", "[1e400.5, 01e400, 1e400e1, +1e400]"},
      // Inside strings nothing is a number.
      {R"(["1e400", "\"1e400"])", R"(["1e400", "\"1e400"])"},
      {R"({"a\\":1e400})", R"({"a\\":0    })"},
      {"[true,1e400,false]", "[true,0    ,false]"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewritten(c.in), c.out) << c.in;
}

TEST(JsonGaps, LoneSurrogatesBecomeAFreePrivateUseCharacter) {
  struct Case {
    std::string in, out, marker;
  };
  const Case cases[] = {
      {R"(["\ud800"])", R"(["\uE000"])", "\xEE\x80\x80"},
      {R"(["\uDC00\uD800x"])", R"(["\uE000\uE000x"])", "\xEE\x80\x80"},
      {R"(["\ud800\u0041"])", R"(["\uE000\u0041"])", "\xEE\x80\x80"},
      {R"(["\udbff\udbff\udfff"])", R"(["\uE000\udbff\udfff"])", "\xEE\x80\x80"},
      // Taken characters are skipped, escaped in either case or raw.
      {R"(["\ue000\uE001", "\ud800"])", R"(["\ue000\uE001", "\uE002"])", "\xEE\x80\x82"},
      {"[\"\xEE\x80\x80\", \"\\ud800\"]", "[\"\xEE\x80\x80\", \"\\uE001\"]", "\xEE\x80\x81"},
      // Proper pairs, escaped backslashes and text outside strings stay.
      {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])", ""},
      {R"(["\\ud800"])", R"(["\\ud800"])", ""},
      {R"([\ud800])", R"([\ud800])", ""},
  };
  for (const Case& c : cases) {
    const GapRewrite r = rewrite_json_gaps(c.in);
    EXPECT_EQ(r.changed ? r.text : c.in, c.out) << c.in;
    EXPECT_EQ(r.surrogate_marker, c.marker) << c.in;
  }
}

TEST(JsonGaps, EveryPrivateUseCharacterTakenLeavesTheTextAlone) {
  std::string text = "[\"";
  // Covers U+E000 through U+F8FF, 6400 code points in three-byte UTF-8. For example, 0xE000 gives
  // the bytes EE 80 80.
  for (unsigned cp = 0xE000; cp <= 0xF8FF; ++cp) {
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  }
  text += "\\ud800\"]";
  const GapRewrite r = rewrite_json_gaps(text);
  // No marker is free, so the lone surrogate stays and no rewrite is reported.
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.surrogate_marker, "");
}

}  // namespace
