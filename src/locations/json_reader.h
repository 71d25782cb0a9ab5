#ifndef TEC_LOCATIONS_JSON_READER_H_
#define TEC_LOCATIONS_JSON_READER_H_

// A reader for exactly the two JSON forms the tool accepts, written for them:
// strict RFC 8259 text that must also be valid UTF-8 throughout. Values that
// are only checked (members the settings file ignores) are accepted as the
// grammar allows: numbers of any magnitude, escapes of unpaired surrogates,
// nesting of any depth. Neither function throws or prints.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Decodes |text| as an array of strings, with only JSON white space around
/// it. Returns nullopt for anything else: another value, an element that is
/// not a string, a string whose escapes do not decode to UTF-8, a syntax
/// error, invalid UTF-8, or trailing content.
std::optional<std::vector<std::string>> decode_string_array(std::string_view text);

/// The settings file's record.
struct OptionsConfig {
  /// Absent when the member is missing or null.
  std::optional<std::vector<std::string>> copy_locations;
};

/// Decodes the settings file's text: an object with at most one
/// "copy_locations" member (null or an array of strings) and any other
/// well-formed members, or an array holding exactly that one value. Returns
/// nullopt when it is malformed in any way, invalid UTF-8 included. Memory
/// stays in proportion to the input however deeply ignored members nest, and
/// the call stack does not grow with nesting.
std::optional<OptionsConfig> decode_options_config(std::string_view text);

#endif  // TEC_LOCATIONS_JSON_READER_H_
