#ifndef TEC_LOCATIONS_JSON_READER_H_
#define TEC_LOCATIONS_JSON_READER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Decodes |text| as strict JSON whose top-level value is an array of
/// strings. Returns nullopt for anything else (including trailing content).
std::optional<std::vector<std::string>> decode_string_array(std::string_view text);

/// The settings file's record.
struct OptionsConfig {
  /// Absent when the member is missing or null.
  std::optional<std::vector<std::string>> copy_locations;
};

/// Decodes the settings file's text. Returns nullopt when it is malformed.
/// Memory stays in proportion to the input however deeply ignored members
/// nest, and the stack does not grow with nesting.
std::optional<OptionsConfig> decode_options_config(std::string_view text);

#endif  // TEC_LOCATIONS_JSON_READER_H_
