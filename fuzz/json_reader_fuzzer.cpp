// Fuzzes the strict JSON reader behind --locations-json and the settings
// file, and the location normalisation that consumes what it decodes.
//
// Input: the JSON text, as raw bytes.
//
// Both decoders must survive any bytes, and their answers are compared with
// an oracle built on the reference decoder in reference_json.h, which parses
// the whole document into a tree by other means (UTF-8 decoded up front,
// recursive descent, surrogate escapes kept as units). The oracle then reads
// the rules off the tree:
//  - --locations-json: the document is an array of strings, each of which
//    is UTF-8 text once decoded (no unpaired surrogate escape);
//  - the settings file: an object whose member names are all UTF-8 text and
//    at most one of which is "copy_locations", or an array of one element;
//    that value is null or such an array of strings. Everything else in the
//    document need only be well formed, so an unpaired surrogate escape or
//    a number of any size is fine there.
// Invalid UTF-8 anywhere makes both decoders refuse the input. Only
// documents nested deeper than the reference decoder recurses go
// uncompared. Whatever decodes as a string array is then normalised, and the
// result is compared with a direct restatement of the normalisation rules.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/utf8.h"
#include "fuzz_input.h"
#include "locations/json_reader.h"
#include "locations/locations.h"
#include "reference_json.h"

namespace {

using Kind = RefJson::Kind;
using List = std::vector<std::string>;

/// The elements of |v| when it is an array of strings that are all UTF-8
/// text once decoded.
std::optional<List> strings_of(const RefJson& v) {
  if (v.kind != Kind::array) return std::nullopt;
  List out;
  for (const RefJson& item : v.items) {
    if (item.kind != Kind::string || !ref_encode_utf8(item.text, out.emplace_back())) {
      return std::nullopt;
    }
  }
  return out;
}

/// The settings file that |doc| stands for, or nullopt when it is malformed.
std::optional<OptionsConfig> options_of(const RefJson& doc) {
  const RefJson* value = nullptr;  // what stands for "copy_locations"
  if (doc.kind == Kind::array) {
    if (doc.items.size() != 1) return std::nullopt;
    value = &doc.items[0];
  } else if (doc.kind == Kind::object) {
    for (size_t i = 0; i < doc.items.size(); ++i) {
      std::string name;
      if (!ref_encode_utf8(doc.names[i], name)) return std::nullopt;
      if (name != "copy_locations") continue;
      if (value) return std::nullopt;
      value = &doc.items[i];
    }
  } else {
    return std::nullopt;
  }
  OptionsConfig config;
  if (!value || value->kind == Kind::null) return config;
  config.copy_locations = strings_of(*value);
  if (!config.copy_locations) return std::nullopt;
  return config;
}

struct Expected {
  std::optional<List> string_array;
  std::optional<OptionsConfig> options;
};

/// What the decoders must answer, or nullopt when the oracle cannot tell.
std::optional<Expected> oracle(std::string_view text) {
  RefJson doc;
  switch (RefParser::parse(text, doc)) {
    case RefStatus::too_deep:
      return std::nullopt;
    case RefStatus::malformed:
      return Expected{};
    case RefStatus::ok:
      break;
  }
  return Expected{strings_of(doc), options_of(doc)};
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
