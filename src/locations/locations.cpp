#include "locations/locations.h"

#include <string_view>
#include <unordered_set>

#include "locations/json_reader.h"
#include "locations/options_config.h"

namespace {

/// The characters with the Unicode White_Space property, UTF-8 encoded.
/// U+180E and U+200B are not among them (they lost or never had it).
constexpr std::string_view kWhiteSpace[] = {
    "\x09",         "\x0A",         "\x0B",         "\x0C",         "\x0D",
    "\x20",         "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

/// Length of the White_Space character that |text| starts with, or 0.
size_t leading_space(std::string_view text) {
  for (std::string_view ws : kWhiteSpace) {
    if (text.starts_with(ws)) return ws.size();
  }
  return 0;
}

/// Length of the White_Space character that |text| ends with, or 0. The
/// text is UTF-8, so a matching tail is always a whole character: lead
/// bytes never appear as continuation bytes.
size_t trailing_space(std::string_view text) {
  for (std::string_view ws : kWhiteSpace) {
    if (text.ends_with(ws)) return ws.size();
  }
  return 0;
}

std::string_view trim_white_space(std::string_view text) {
  while (const size_t n = leading_space(text)) text.remove_prefix(n);
  while (const size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

constexpr std::string_view kRoot = "/";

/// The raw list from the first source in precedence order that decides;
/// nullopt means the default. A deciding source that turns out unusable
/// still decides: the later sources are not looked at.
std::optional<std::vector<std::string>> choose_raw_locations(
    const std::optional<std::string>& locations_json, const std::vector<std::string>& location,
    const std::optional<std::string>& repo) {
  if (locations_json) {
    std::optional<std::vector<std::string>> decoded = decode_string_array(*locations_json);
    if (decoded && !decoded->empty()) return decoded;
    return std::nullopt;
  }
  if (!location.empty()) return location;
  if (repo) {
    std::optional<OptionsConfig> config = read_options_config(*repo);
    if (config && config->copy_locations && !config->copy_locations->empty()) {
      return std::move(config->copy_locations);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> resolve_locations(const std::optional<std::string>& locations_json,
                                           const std::vector<std::string>& location,
                                           const std::optional<std::string>& repo) {
  const std::optional<std::vector<std::string>> raw =
      choose_raw_locations(locations_json, location, repo);
  if (!raw) return {std::string(kRoot)};
  return normalize_locations(*raw);
}

std::vector<std::string> normalize_locations(const std::vector<std::string>& raw) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> kept;  // views into |raw|, which outlives the set
  bool root_seen = false;
  for (const std::string& entry : raw) {
    const std::string_view trimmed = trim_white_space(entry);
    if (trimmed.empty()) continue;
    if (trimmed == kRoot) root_seen = true;
    if (!kept.insert(trimmed).second) continue;
    out.emplace_back(trimmed);
  }
  // The root location is always on the list: where an entry named it, it
  // keeps that place; otherwise it comes first.
  if (!root_seen) out.insert(out.begin(), std::string(kRoot));
  return out;
}
