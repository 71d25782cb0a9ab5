// Fuzzes the strict JSON reader behind --locations-json and the settings
// file, and the location normalisation that consumes what it decodes.
//
// Input: the JSON text, as raw bytes.
//
// Both decoders must survive any bytes. For UTF-8 input (all that callers
// ever pass: the parser rejects a non-UTF-8 --locations-json and the settings
// file is checked before decoding) their answers are compared with an oracle
// built on nlohmann's SAX parser, which is strict RFC 8259 and iterative, so
// nesting depth costs it nothing. The oracle's known departures from what
// the tool accepts are handled explicitly:
//  - nlohmann skips a leading byte-order mark; the tool treats the file as
//    malformed, so the oracle expects rejection;
//  - nlohmann takes a NUL byte for the end of the input, so "[]\0x" passes;
//    a raw NUL is never valid JSON (not white space, and not allowed
//    unescaped in a string), so the oracle expects rejection;
//  - nlohmann refuses numbers that overflow a double ("1e400"); RFC 8259 has
//    no such limit and the tool only ignores those numbers, so such inputs
//    are not compared;
//  - nlohmann refuses a "\u" escape of an unpaired surrogate anywhere. The
//    tool refuses one in a string it keeps (a location must be UTF-8 text)
//    but, like the RFC 8259 grammar, lets one pass in a value it ignores;
//    such inputs are not compared either. Kept strings are still checked to
//    be valid UTF-8 below.
// Whatever decodes as a string array is then normalised, and the result is
// compared with a direct restatement of the normalisation rules.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/utf8.h"
#include "fuzz_input.h"
#include "locations/json_reader.h"
#include "locations/locations.h"

namespace {

using Json = nlohmann::json;

/// Records what the two decoders need to know about a document while
/// nlohmann walks it: the top-level kind, the elements of a top-level array,
/// and the value standing for "copy_locations" (the member of a top-level
/// object, or the elements of a top-level array).
class Oracle : public nlohmann::json_sax<Json> {
 public:
  enum class Top { none, array, object, scalar };
  enum class Kind { null, scalar, string, array, object };

  Top top = Top::none;
  bool unsure = false;  ///< nlohmann failed where the tool may accept

  // Top-level array read as a string array.
  bool all_strings = true;
  std::vector<std::string> strings;

  // Settings-file view.
  size_t top_elements = 0;
  size_t copy_locations_members = 0;
  bool value_ok = true;     ///< every copy_locations value was null or an array of strings
  bool value_null = false;  ///< the last copy_locations value was null
  std::vector<std::string> value_list;

  bool null() override { return value(Kind::null, nullptr); }
  bool boolean(bool) override { return value(Kind::scalar, nullptr); }
  bool number_integer(number_integer_t) override { return value(Kind::scalar, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(Kind::scalar, nullptr); }
  bool number_float(number_float_t, const string_t&) override {
    return value(Kind::scalar, nullptr);
  }
  bool string(string_t& s) override { return value(Kind::string, &s); }
  bool binary(binary_t&) override { return value(Kind::scalar, nullptr); }
  bool start_object(std::size_t) override {
    value(Kind::object, nullptr);
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1 && k == "copy_locations") {
      ++copy_locations_members;
      want_value_ = true;
    }
    return true;
  }
  bool start_array(std::size_t) override {
    value(Kind::array, nullptr);
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    if (depth_ == 1 && capturing_) capturing_ = false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // 406: number overflow. 101 with "surrogate": an unpaired surrogate.
    if (e.id == 406 || std::string_view(e.what()).find("surrogate") != std::string_view::npos) {
      unsure = true;
    }
    return false;
  }

 private:
  bool value(Kind k, const std::string* s) {
    if (depth_ == 0) {
      top = k == Kind::array ? Top::array : k == Kind::object ? Top::object : Top::scalar;
    } else if (depth_ == 1 && top == Top::array) {
      ++top_elements;
      if (k == Kind::string) {
        strings.push_back(*s);
      } else {
        all_strings = false;
      }
      begin_copy_locations(k);
    } else if (depth_ == 1 && want_value_) {
      want_value_ = false;
      begin_copy_locations(k);
    } else if (depth_ == 2 && capturing_) {
      if (k == Kind::string) {
        value_list.push_back(*s);
      } else {
        value_ok = false;
      }
    }
    return true;
  }

  void begin_copy_locations(Kind k) {
    value_null = k == Kind::null;
    value_list.clear();
    if (k == Kind::array) {
      capturing_ = true;
    } else if (k != Kind::null) {
      value_ok = false;
    }
  }

  int depth_ = 0;
  bool want_value_ = false;
  bool capturing_ = false;
};

struct Expected {
  std::optional<std::vector<std::string>> string_array;
  std::optional<OptionsConfig> options;
};

std::optional<Expected> oracle(std::string_view text) {
  Oracle o;
  const bool ok =
      Json::sax_parse(text.begin(), text.end(), &o, nlohmann::detail::input_format_t::json,
                      /*strict=*/true, /*ignore_comments=*/false);
  if (o.unsure) return std::nullopt;
  Expected e;
  if (!ok || text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != text.npos) return e;
  if (o.top == Oracle::Top::array && o.all_strings) e.string_array = o.strings;
  const bool usable =
      o.value_ok && ((o.top == Oracle::Top::object && o.copy_locations_members <= 1) ||
                     (o.top == Oracle::Top::array && o.top_elements == 1));
  if (usable) {
    OptionsConfig c;
    const bool present = o.top == Oracle::Top::array || o.copy_locations_members == 1;
    if (present && !o.value_null) c.copy_locations = o.value_list;
    e.options = c;
  }
  return e;
}

bool same_config(const std::optional<OptionsConfig>& a, const std::optional<OptionsConfig>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a->copy_locations == b->copy_locations;
}

// --- Location normalisation, restated -------------------------------------

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

/// Decodes the code point of valid UTF-8 starting at |i|; sets |len|.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  const auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<uint8_t>(s[i + k])); };
  const char32_t b0 = b(0);
  if (b0 < 0x80) return len = 1, b0;
  if (b0 < 0xE0) return len = 2, ((b0 & 0x1F) << 6) | (b(1) & 0x3F);
  if (b0 < 0xF0) return len = 3, ((b0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return len = 4,
         ((b0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

std::string trim_white_space(std::string_view s) {
  std::vector<std::pair<size_t, size_t>> cps;  // (offset, length) of each code point
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    decode_at(s, i, n);
    cps.emplace_back(i, n);
  }
  size_t first = 0, last = cps.size();
  while (first < last && is_white_space(decode_at(s, cps[first].first, cps[first].second))) ++first;
  while (last > first && is_white_space(decode_at(s, cps[last - 1].first, cps[last - 1].second))) {
    --last;
  }
  if (first == last) return {};
  return std::string(
      s.substr(cps[first].first, cps[last - 1].first + cps[last - 1].second - cps[first].first));
}

std::vector<std::string> reference_normalize(const std::vector<std::string>& raw) {
  std::vector<std::string> out;
  std::unordered_set<std::string> kept;
  bool root_seen = false;
  for (const std::string& entry : raw) {
    std::string t = trim_white_space(entry);
    if (t.empty()) continue;
    if (t == "/") root_seen = true;
    if (kept.insert(t).second) out.push_back(std::move(t));
  }
  if (!root_seen) out.insert(out.begin(), "/");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<std::string>> array = decode_string_array(text);
  const std::optional<OptionsConfig> config = decode_options_config(text);
  if (!is_valid_utf8(text)) return 0;

  if (const std::optional<Expected> want = oracle(text)) {
    FUZZ_CHECK(array == want->string_array);
    FUZZ_CHECK(same_config(config, want->options));
  }
  if (array) {
    for (const std::string& s : *array) FUZZ_CHECK(is_valid_utf8(s));
    FUZZ_CHECK(normalize_locations(*array) == reference_normalize(*array));
  }
  if (config && config->copy_locations) {
    for (const std::string& s : *config->copy_locations) FUZZ_CHECK(is_valid_utf8(s));
  }
  return 0;
}
