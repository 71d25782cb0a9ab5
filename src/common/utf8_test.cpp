/*
 * Checks lossy_utf8 and is_valid_utf8 against one shared table of inputs, and join_path's slash
 * rule.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include "common/path.h"

namespace {

// The UTF-8 encoding of U+FFFD, which each ill-formed subpart becomes.
const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8, LossyReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string in, out;
  };
  // For F0 80 80, the second byte falls below F0's floor of 90, so each byte is replaced alone.
  const Case cases[] = {
      {"", ""},
      {"plain .env", "plain .env"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"ab\xF0\x80\x80", "ab" + kFFFD + kFFFD + kFFFD},  // overlong lead: each byte alone
      {"\xE2\x82", kFFFD},                               // truncated 3-byte sequence
      {"\xE2\x82x", kFFFD + "x"},
      {"\xFF", kFFFD},
      {"\xC0\xAF", kFFFD + kFFFD},                          // C0 never starts a sequence
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},              // surrogate
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // above U+10FFFF
      {"\xF1\x80\x80", kFFFD},
      {"a\x80"
       "b",
       "a" + kFFFD + "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << testing::PrintToString(c.in);
    // Valid input comes back unchanged, so validity holds exactly when the lossy form equals the
    // input.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

TEST(Path, JoinAddsOneSlashUnlessPresentOrEmpty) {
  EXPECT_EQ(join_path("/t", ".env"), "/t/.env");
  EXPECT_EQ(join_path("/t/", ".env"), "/t/.env");
  EXPECT_EQ(join_path("", ".env"), ".env");
  EXPECT_EQ(join_path("/t", ""), "/t/");
  // Dot segments are kept as given, since join_path does not normalise.
  EXPECT_EQ(join_path("/t", "./a/../b"), "/t/./a/../b");
}

}  // namespace
