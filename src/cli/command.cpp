#include "cli/command.h"

bool takes_value(const ArgSpec& spec) {
  return spec.kind == ValueKind::path || spec.kind == ValueKind::text ||
         spec.kind == ValueKind::enumerated;
}

std::span<const std::string_view> accepted_values(const ArgSpec& spec) {
  if (spec.kind == ValueKind::enumerated) return kFormatNames;
  return {};
}

std::string display_form(const ArgSpec& spec) {
  std::string out = "--";
  out += spec.long_name;
  if (takes_value(spec)) {
    out += " <";
    out += spec.value_name;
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
