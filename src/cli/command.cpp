/*
 * Lookups over the kArgSpecs table: whether an argument takes a value, the names --format accepts,
 * the displayed form, and linear searches by long name, short flag or id, each giving the first
 * matching index or nullopt.
 */
#include "cli/command.h"

bool takes_value(const ArgSpec& def) {
  return def.kind == ValueKind::path || def.kind == ValueKind::text ||
         def.kind == ValueKind::enumerated;
}

std::span<const std::string_view> accepted_values(const ArgSpec& def) {
  if (def.kind == ValueKind::enumerated) return kFormatNames;
  return {};
}

std::string display_form(const ArgSpec& def) {
  std::string out = "--";
  out += def.long_name;
  if (takes_value(def)) {
    out += " <";
    out += def.value_name;
    out += '>';
  }
  return out;
}

std::optional<ArgIndex> find_long(std::string_view name) {
  for (ArgIndex i = 0; i < kArgSpecs.size(); ++i) {
    if (kArgSpecs[i].long_name == name) return i;
  }
  return std::nullopt;
}

std::optional<ArgIndex> find_short(char32_t c) {
  for (ArgIndex i = 0; i < kArgSpecs.size(); ++i) {
    // Rows whose short_flag is 0 are skipped, so searching for character 0 never matches an
    // argument that has no short form.
    if (kArgSpecs[i].short_flag != 0 && static_cast<char32_t>(kArgSpecs[i].short_flag) == c) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<ArgIndex> find_id(std::string_view id) {
  for (ArgIndex i = 0; i < kArgSpecs.size(); ++i) {
    if (kArgSpecs[i].id == id) return i;
  }
  return std::nullopt;
}
