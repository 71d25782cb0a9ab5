#ifndef TEC_LOCATIONS_LOCATIONS_H_
#define TEC_LOCATIONS_LOCATIONS_H_

#include <optional>
#include <string>
#include <vector>

/// Chooses the raw location list (--locations-json, else --location values,
/// else the settings file under |repo|, else the default "/") and returns it
/// normalised. Never fails; unusable sources fall back to the default
/// silently. |repo| is the absolute repository path when --repo was given.
std::vector<std::string> resolve_locations(const std::optional<std::string>& locations_json,
                                           const std::vector<std::string>& location,
                                           const std::optional<std::string>& repo);

/// Trims Unicode White_Space from each entry, drops empty and repeated
/// entries (first occurrence wins), and puts the root location "/" first
/// unless an entry already is "/". The result is never empty.
std::vector<std::string> normalize_locations(const std::vector<std::string>& raw);

#endif  // TEC_LOCATIONS_LOCATIONS_H_
