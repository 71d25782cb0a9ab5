/*
 * Checks the three summary writers byte for byte. Printed output is captured by pointing
 * descriptor 1 at a temporary file. The JSON document is checked through build_json_summary,
 * including the escaping of every ASCII byte and the refusal of text that is not UTF-8.
 */
#include "report/summary.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

namespace {

/// Runs |fn| with descriptor 1 redirected to a temporary file and returns
/// what it wrote.
template <class Fn>
std::string capture_stdout(Fn fn) {
  // Redirecting descriptor 1 itself catches whatever is written to it, and the saved copy restores
  // the real output before reading back.
  FILE* tmp = tmpfile();
  const int saved = dup(1);
  dup2(fileno(tmp), 1);
  fn();
  dup2(saved, 1);
  close(saved);
  std::string out;
  rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
  fclose(tmp);
  return out;
}

CopySummary summary_of(uint64_t copied, uint64_t failed) {
  CopySummary s;
  s.copied = copied;
  s.failed = failed;
  // One "files" entry per copied file keeps the summary consistent; the text writers read only the
  // counts.
  for (uint64_t i = 0; i < copied; ++i) s.files.push_back(".env");
  return s;
}

TEST(TextSummary, CountsAndFailureLine) {
  struct Case {
    uint64_t copied, failed;
    const char* text;
    const char* boolean;
  } cases[] = {
      {0, 0, "No environment files copied.\n", "false\n"},
      {1, 0, "Environment files copied (1).\n", "true\n"},
      {2, 0, "Environment files copied (2).\n", "true\n"},
      {0, 2, "No environment files copied.\nCopy failures: 2\n", "false\n"},
      {5, 1, "Environment files copied (5).\nCopy failures: 1\n", "true\n"},
      {1234, 10, "Environment files copied (1234).\nCopy failures: 10\n", "true\n"},
  };
  for (const Case& c : cases) {
    const CopySummary s = summary_of(c.copied, c.failed);
    EXPECT_EQ(capture_stdout([&] { write_text_summary(s); }), c.text);
    EXPECT_EQ(capture_stdout([&] { write_boolean_summary(s); }), c.boolean);
  }
}

std::string json_of(const CopySummary& s) {
  std::string out;
  EXPECT_FALSE(build_json_summary(s, out).has_value());
  return out;
}

TEST(JsonSummary, CompactDocumentInFieldOrder) {
  EXPECT_EQ(json_of({}), R"({"copied":0,"failed":0,"files":[]})");
  EXPECT_EQ(json_of({1, 0, {".env"}}), R"({"copied":1,"failed":0,"files":[".env"]})");
  EXPECT_EQ(json_of({2, 2, {".env.local", "apps/web/.env"}}),
            R"({"copied":2,"failed":2,"files":[".env.local","apps/web/.env"]})");
  // The widest count, 20 digits, fills the digit buffer exactly.
  EXPECT_EQ(json_of({0, UINT64_MAX, {}}),
            R"({"copied":0,"failed":18446744073709551615,"files":[]})");
}

TEST(JsonSummary, EscapesExactlyTheControlsQuoteAndBackslash) {
  // Every byte from 0x00 to 0x7F, then non-ASCII text and the slash.
  std::string all;
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD/";
  std::string expected;
  static const char* const kShort[] = {"\\b", "\\t", "\\n", nullptr, "\\f", "\\r"};
  for (int c = 0; c < 0x80; ++c) {
    if (c >= 0x08 && c <= 0x0D && kShort[c - 0x08]) {
      expected += kShort[c - 0x08];
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      expected += buf;
    } else if (c == '"') {
      expected += "\\\"";
    } else if (c == '\\') {
      expected += "\\\\";
    } else {
      expected.push_back(static_cast<char>(c));
    }
  }
  expected += "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD/";
  EXPECT_EQ(json_of({1, 0, {all}}), "{\"copied\":1,\"failed\":0,\"files\":[\"" + expected + "\"]}");
  EXPECT_NE(expected.find("\\u001b"), std::string::npos);
  EXPECT_NE(expected.find("\\u000b"), std::string::npos);
}

TEST(JsonSummary, WriterErrorIsFatalAndPrintsNothing) {
  // Texts reaching the report are always valid UTF-8; if one were not, the
  // writer refuses and nothing of the document may appear.
  CopySummary bad{1, 0, {"\xFF"}};
  std::string doc;
  Status e = build_json_summary(bad, doc);
  ASSERT_TRUE(e.has_value());
  EXPECT_FALSE(e->message.empty());
  // The error carries a message and no causes.
  EXPECT_TRUE(e->causes.empty());
  // write_json_summary refuses before printing, so nothing reaches the output, not even the counts
  // that were already built.
  EXPECT_EQ(capture_stdout([&] { EXPECT_TRUE(write_json_summary(bad).has_value()); }), "");
}

}  // namespace
