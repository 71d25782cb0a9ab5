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

/// Every private-use character of the Basic Multilingual Plane, as raw UTF-8.
std::string every_private_use_character() {
  std::string text;
  for (unsigned cp = 0xE000; cp <= 0xF8FF; ++cp) {
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return text;
}

TEST(DecodeOptionsConfig, IgnoredValuesNeedOnlyBeGrammatical) {
  // Values that are only checked are taken as the grammar allows: no number
  // is too large, no nesting too deep, and an escape of an unpaired surrogate
  // is fine, whatever characters the rest of the file uses.
  const std::string pua = every_private_use_character();
  struct Case {
    std::string ignored;  ///< the value of member "x", before "copy_locations"
    Outcome want;
  };
  const Case cases[] = {
      {"1e999999", with({"a"})},
      {"-1e400", with({"a"})},
      {"-1.5E+309", with({"a"})},
      {"1" + std::string(10000, '0'), with({"a"})},
      {"-0.0e400", with({"a"})},
      {"[1e-400, 0e99999, 1.7976931348623157e308, 1.8e308, 0.001e310]", with({"a"})},
      {R"({"k\\": 1e400, "1e400": "1e400"})", with({"a"})},
      {R"([true, 1e400, false, null, "\"1e400"])", with({"a"})},
      {R"("\ud800")", with({"a"})},
      {R"("\uDC00\uD800x")", with({"a"})},
      {R"("\ud800\u0041")", with({"a"})},
      {R"("\udbff\udbff\udfff")", with({"a"})},
      {R"({"\ud800": "\udfff"})", with({"a"})},
      {std::string(100000, '[') + std::string(100000, ']'), with({"a"})},
      {[] {
         std::string v;
         for (int i = 0; i < 100000; ++i) v += R"([{"k": [1, )";
         v += "2";
         for (int i = 0; i < 100000; ++i) v += "]}]";
         return v;
       }(),
       with({"a"})},
      // Grammar still rules inside them.
      {"1e400.5", kMalformed},
      {"01e400", kMalformed},
      {"1e400e1", kMalformed},
      {"+1e400", kMalformed},
      {"1e", kMalformed},
      {"-", kMalformed},
      {".5", kMalformed},
      {R"("\ud80")", kMalformed},
      {R"("\u00G0")", kMalformed},
      {R"("\U0041")", kMalformed},
      {R"(\ud800)", kMalformed},
      {std::string(100000, '[') + std::string(99999, ']'), kMalformed},
      {"[" + std::string(100000, '{') + "]", kMalformed},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"x": )" + c.ignored + R"(, "copy_locations": ["a"]})";
    EXPECT_EQ(show(decode_config(text)), show(c.want)) << testing::PrintToString(c.ignored);
  }
  // The file that uses every private-use character and also holds an
  // unpaired surrogate is read like any other.
  const std::string all = R"({"pua": ")" + pua + R"(", "lone": "\ud800", "copy_locations": [")" +
                          pua + R"(", "\uE000", "\uf8ff"]})";
  EXPECT_EQ(show(decode_config(all)), show(with({pua, kE000, "\xEF\xA3\xBF"})));
}

TEST(DecodeOptionsConfig, DecodedStringsAreUtf8Text) {
  struct Case {
    std::string text;
    Outcome want;
  };
  const Case cases[] = {
      {R"([["\ud83d\ude00", "\\ud800", "\u0000", "\u007F"]])",
       with({"\xF0\x9F\x98\x80", "\\ud800", std::string(1, '\0'), "\x7F"})},
      {"[[\"\xC3\xA9\x7F\xF4\x8F\xBF\xBF\"]]", with({"\xC3\xA9\x7F\xF4\x8F\xBF\xBF"})},
      {R"([["\ud800\u0041"]])", kMalformed},
      {R"([["\udbff\udbff\udfff"]])", kMalformed},
      {R"([["\udc00\ud800"]])", kMalformed},
      {R"([["\ud800\\udc00"]])", kMalformed},
      {R"([["\ud800)", kMalformed},
      // Raw bytes must be UTF-8 in every string, kept or ignored, and in names.
      {"{\"x\": \"\xC0\xAF\"}", kMalformed},          // overlong
      {"{\"x\": \"\xED\xA0\x80\"}", kMalformed},      // an encoded surrogate
      {"{\"x\": \"\xF4\x90\x80\x80\"}", kMalformed},  // above U+10FFFF
      {"{\"x\": \"\xE2\x82\"}", kMalformed},          // cut short by the quote
      {"{\"\x80\": 1}", kMalformed},
      {"{\"x\": {\"\xFE\": 1}}", kMalformed},
      {"[[\"a\xF0\x9F\x98\"]]", kMalformed},
      // Outside strings there is no place for anything but ASCII syntax.
      {"\xC2\xA0{}", kMalformed},  // no-break space is not JSON white space
      {"{}\xFF", kMalformed},
      {"{\"x\": \xE2\x80\x9C"
       "a\xE2\x80\x9D}",
       kMalformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(decode_config(c.text)), show(c.want)) << testing::PrintToString(c.text);
  }
}

TEST(DecodeOptionsConfig, EveryStrictRejection) {
  // Each of these makes the whole file malformed, whatever else it holds.
  const std::string kGood = R"("copy_locations": ["a"])";
  const std::string cases[] = {
      // Top-level values other than an object or a one-element array.
      "null",
      "false",
      "true",
      "0",
      "-1.5",
      R"("{}")",
      "[]",
      R"([["a"], null])",
      R"([null, ["a"]])",
      "[[\"a\"],]",
      // A "copy_locations" value other than null or an array of strings.
      R"({"copy_locations": "a"})",
      R"({"copy_locations": 0})",
      R"({"copy_locations": false})",
      R"({"copy_locations": {"a": "b"}})",
      R"({"copy_locations": ["a", {}]})",
      R"({"copy_locations": ["a", []]})",
      R"({"copy_locations": ["a", false]})",
      R"([true])",
      R"([["a", 0]])",
      R"(["a"])",
      // A second "copy_locations", however spelt or placed.
      "{" + kGood + ", " + kGood + "}",
      R"({"copy_locations": null, "a": 1, "copy_locations": []})",
      R"({"copy_locations": [], "\u0063opy_locations": []})",
      // Trailing commas, in kept and in ignored values alike.
      "{" + kGood + ",}",
      R"({"copy_locations": ["a",]})",
      R"({"x": [1,], )" + kGood + "}",
      R"({"x": {"y": 1,}, )" + kGood + "}",
      R"({,)" + kGood + "}",
      R"({"copy_locations": [,"a"]})",
      // Member names that are not strings.
      R"({copy_locations: ["a"]})",
      R"({1: 1, )" + kGood + "}",
      R"({null: 1})",
      R"({"x": {y: 1}, )" + kGood + "}",
      R"({"x": {1: 1}, )" + kGood + "}",
      // Syntax errors anywhere.
      R"({"x" 1, )" + kGood + "}",
      R"({"x": 1 )" + kGood + "}",
      R"({"x": [1 2], )" + kGood + "}",
      R"({"x": {"y" "z"}, )" + kGood + "}",
      R"({"x": {"y": }, )" + kGood + "}",
      R"({"x": nul, )" + kGood + "}",
      R"({"x": True, )" + kGood + "}",
      R"({"x": "\a", )" + kGood + "}",
      "{\"x\": \"\x1F\", " + kGood + "}",
      R"({"x": 'y', )" + kGood + "}",
      R"({"x": 0x1F, )" + kGood + "}",
      R"({"x": Infinity, )" + kGood + "}",
      R"({"x": [}, )" + kGood + "}",
      R"({"x": {]}, )" + kGood + "}",
      "{" + kGood + R"(, "x": "abc})",
      "{" + kGood,
      "{" + kGood + "]",
      "[[\"a\"]}",
      R"({"copy_locations": ["a"})",
      // Anything but JSON white space around the top-level value.
      "\xEF\xBB\xBF{" + kGood + "}",
      "{" + kGood + "}\xEF\xBB\xBF",
      "{" + kGood + "} {}",
      "{" + kGood + "},",
      "{" + kGood + "}\f",
      "\v{" + kGood + "}",
      "{" + kGood + "}" + std::string(1, '\0'),
      std::string(1, '\0') + "{" + kGood + "}",
      std::string("{\"x\": 1\0, ", 10) + kGood + "}",
      "{" + kGood + "}\n\n}",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(show(decode_config(text)), show(kMalformed)) << testing::PrintToString(text);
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
