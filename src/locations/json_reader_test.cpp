#include "locations/json_reader.h"

#include <gtest/gtest.h>

namespace {

using List = std::vector<std::string>;

/// What decoding came to: malformed, well formed without a list, or a list.
struct Outcome {
  bool ok;
  std::optional<List> list;
  bool operator==(const Outcome&) const = default;
};
const Outcome kMalformed{false, std::nullopt};
const Outcome kNoList{true, std::nullopt};
Outcome with(List l) {
  return {true, std::move(l)};
}

Outcome decode_config(std::string_view text) {
  const std::optional<OptionsConfig> c = decode_options_config(text);
  if (!c) return kMalformed;
  return {true, c->copy_locations};
}

std::string show(const Outcome& o) {
  if (!o.ok) return "malformed";
  if (!o.list) return "no list";
  return testing::PrintToString(*o.list);
}

const std::string kBom = "\xEF\xBB\xBF";
const std::string kE000 = "\xEE\x80\x80";  // U+E000, the first private-use character

TEST(DecodeOptionsConfig, AcceptsExactlyTheDocumentedForms) {
  struct Case {
    std::string text;
    Outcome want;
  };
  const Case cases[] = {
      // The object form.
      {R"({"copy_locations": ["apps/web", "packages/api"]})", with({"apps/web", "packages/api"})},
      {R"({"a": 1, "b": "x", "c": {"d": [1, {"e": null}]}, "copy_locations": ["w"],)"
       R"( "z": [true, false, -1.5e3]})",
       with({"w"})},
      {R"({"copy_locations": ["apps", " ", "apps"]})", with({"apps", " ", "apps"})},
      {R"({"copy_locations": []})", with({})},
      {R"({"copy_locations": null})", kNoList},
      {R"({})", kNoList},
      {R"({"other": [1]})", kNoList},
      {R"({"a": 1, "a": 2})", kNoList},                  // ignored members may repeat
      {R"({"a": {"copy_locations": ["n"]}})", kNoList},  // only a top-level member counts
      {R"({"copy_locations": ["a"], "b": [{"copy_locations": 1}]})", with({"a"})},
      {R"({"Copy_Locations": ["a"]})", kNoList},
      {R"({"copy\u005flocations": ["a"]})", with({"a"})},  // names compare unescaped
      {R"({"copy_locations": ["a\/b", "\u00e9", "\ud83d\ude00", "\"\\\t"]})",
       with({"a/b", "\xC3\xA9", "\xF0\x9F\x98\x80", "\"\\\t"})},
      {R"({"copy_locations": "apps"})", kMalformed},
      {R"({"copy_locations": true})", kMalformed},
      {R"({"copy_locations": 1})", kMalformed},
      {R"({"copy_locations": {}})", kMalformed},
      {R"({"copy_locations": ["a", 1]})", kMalformed},
      {R"({"copy_locations": ["a", null]})", kMalformed},
      {R"({"copy_locations": [["a"]]})", kMalformed},
      {R"({"copy_locations": ["a"], "copy_locations": ["a"]})", kMalformed},
      {R"({"copy_locations": null, "copy_locations": null})", kMalformed},
      {R"({"copy_locations": ["a"], "copy\u005flocations": null})", kMalformed},
      // The one-element array form.
      {R"([["apps"]])", with({"apps"})},
      {R"([[]])", with({})},
      {R"([null])", kNoList},
      {R"([])", kMalformed},
      {R"([["a"], ["b"]])", kMalformed},
      {R"([null, null])", kMalformed},
      {R"(["a"])", kMalformed},
      {R"([{"copy_locations": ["a"]}])", kMalformed},
      {R"([["a", 1]])", kMalformed},
      // Any other top-level value.
      {"null", kMalformed},
      {R"("a")", kMalformed},
      {"1", kMalformed},
      {"true", kMalformed},
      {"", kMalformed},
      {" \n", kMalformed},
      // White space, trailing text, syntax.
      {" \t\r\n{\"copy_locations\": [\"a\"]} \t\r\n\n", with({"a"})},
      {kBom + R"({"copy_locations": ["a"]})", kMalformed},
      {"\f{}", kMalformed},  // form feed is not JSON white space
      {"{}\v", kMalformed},
      {R"({"copy_locations": ["a"],})", kMalformed},
      {R"({"copy_locations": ["a",]})", kMalformed},
      {R"({"copy_locations": ["a"]} x)", kMalformed},
      {R"({"copy_locations": ["a"]}{})", kMalformed},
      {std::string(R"({"copy_locations": ["a"]})") + '\0', kMalformed},
      {std::string(R"({"copy_locations": ["a"]})") + '\0' + "junk", kMalformed},
      {std::string("\0", 1), kMalformed},
      {R"(/* c */ {"copy_locations": ["a"]})", kMalformed},
      {R"({"copy_locations": ["a"]} // c)", kMalformed},
      {R"({1: ["a"]})", kMalformed},
      {R"({copy_locations: ["a"]})", kMalformed},
      {R"({'copy_locations': ['a']})", kMalformed},
      {R"({"a": [1 2], "copy_locations": ["a"]})", kMalformed},  // errors in ignored values count
      {R"({"a": tru, "copy_locations": ["a"]})", kMalformed},
      {R"({"a": 01})", kMalformed},
      {R"({"a": 1.})", kMalformed},
      {R"({"a": +1})", kMalformed},
      {R"({"a": NaN})", kMalformed},
      {R"({"a": "\x"})", kMalformed},
      {"{\"copy_locations\": [\"a\tb\"]}", kMalformed},  // raw control character
      {"{\"copy_locations\": [\"\xFF\"]}", kMalformed},  // not UTF-8
      {R"({"copy_locations": ["a"])", kMalformed},
      {R"({"copy_locations": ["a"]}})", kMalformed},
      // Valid JSON inside ignored members that the library alone refuses.
      {R"({"a": 1e400, "b": -1E+999, "c": [1e-400], "copy_locations": ["x"]})", with({"x"})},
      {R"({"a": 1)" + std::string(400, '0') + R"(, "copy_locations": ["x"]})", with({"x"})},
      {R"({"a": "\ud800", "b": {"\udc00x": "\uDBFF\u0041"}, "copy_locations": ["x"]})",
       with({"x"})},
      {R"({"a": ["\ud800"], "copy_locations": ["\ud800\udc00"]})", with({"\xF0\x90\x80\x80"})},
      // Decoded strings must stay usable: a lone surrogate there is fatal...
      {R"({"copy_locations": ["\ud800"]})", kMalformed},
      {R"({"copy_locations": ["ok", "a\udfffb"]})", kMalformed},
      {R"({"\ud800": 1, "copy_locations": ["x"]})", kMalformed},
      {R"([["\ud800"]])", kMalformed},
      // ...and the character that stands in for one never clashes with the
      // input's own private-use characters, escaped or raw.
      {R"({"a": "\ud800", "copy_locations": ["\uE000", "\ue001"]})", with({kE000, "\xEE\x80\x81"})},
      {R"({"a": "\ud800", "copy_locations": [")" + kE000 + R"("]})", with({kE000})},
      // An out-of-range number is still a number where a number is refused.
      {R"({"copy_locations": ["a", 1e400]})", kMalformed},
      {R"({"copy_locations": 1e400})", kMalformed},
      {R"({"a": 1e400x})", kMalformed},
      {R"({"a": "1e400" 1})", kMalformed},
      {"1e400", kMalformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(decode_config(c.text)), show(c.want)) << testing::PrintToString(c.text);
  }
}

TEST(DecodeStringArray, AcceptsOnlyAnArrayOfStrings) {
  struct Case {
    std::string text;
    std::optional<List> want;
  };
  const Case cases[] = {
      {R"(["a", "b", "a"])", List{"a", "b", "a"}},
      {"[]", List{}},
      {" \t\r\n[ \"a\" ]\n", List{"a"}},
      {R"(["\u0041\/", " ", ""])", List{"A/", " ", ""}},
      {R"(["\ud83d\ude00"])", List{"\xF0\x9F\x98\x80"}},
      {R"(["a",])", std::nullopt},
      {R"(["a"] x)", std::nullopt},
      {R"(["a"]])", std::nullopt},
      {R"(["a", 1])", std::nullopt},
      {R"(["a", null])", std::nullopt},
      {R"([["a"]])", std::nullopt},
      {R"([{}])", std::nullopt},
      {R"({"copy_locations": ["a"]})", std::nullopt},
      {R"("a")", std::nullopt},
      {"null", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {kBom + R"(["a"])", std::nullopt},
      {R"(["\ud800"])", std::nullopt},
      {R"([1e400])", std::nullopt},
      {"[\"a\"]\f", std::nullopt},
      {std::string("[\"a\"]\0x", 7), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_string_array(c.text), c.want) << testing::PrintToString(c.text);
  }
}

TEST(JsonReader, DeepNestingNeitherRecursesNorFails) {
  constexpr size_t kDepth = 1'000'000;
  const std::string open(kDepth, '['), close(kDepth, ']');
  // Inside an ignored member, balanced nesting is well formed...
  EXPECT_EQ(show(decode_config(R"({"x": )" + open + close + R"(, "copy_locations": ["a"]})")),
            show(with({"a"})));
  std::string objects;
  for (size_t i = 0; i < kDepth; ++i) objects += R"({"k":)";
  objects += "1" + std::string(kDepth, '}');
  EXPECT_EQ(show(decode_config(R"({"x": )" + objects + "}")), show(kNoList));
  // ...and unbalanced nesting is malformed, not a crash.
  EXPECT_EQ(show(decode_config(R"({"x": )" + open)), show(kMalformed));
  // At the top level neither form allows it.
  EXPECT_EQ(show(decode_config(open)), show(kMalformed));
  EXPECT_EQ(show(decode_config(open + close)), show(kMalformed));
  EXPECT_EQ(decode_string_array(open), std::nullopt);
  EXPECT_EQ(decode_string_array(open + close), std::nullopt);
}

}  // namespace
