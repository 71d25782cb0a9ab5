#ifndef TEC_LOCATIONS_OPTIONS_CONFIG_H_
#define TEC_LOCATIONS_OPTIONS_CONFIG_H_

#include <optional>
#include <string>

#include "locations/json_reader.h"

/// Reads REPO/.velmora/options.json. Returns nullopt when it is missing,
/// unreadable, not a regular file (a FIFO never blocks the run), not valid
/// UTF-8, or malformed. Prints nothing.
std::optional<OptionsConfig> read_options_config(const std::string& repo);

#endif  // TEC_LOCATIONS_OPTIONS_CONFIG_H_
