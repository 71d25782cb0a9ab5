#ifndef TEC_COPY_COPY_LOCATION_H_
#define TEC_COPY_COPY_LOCATION_H_

#include <string>
#include <string_view>
#include <vector>

#include "copy/copy_summary.h"
#include "error/fatal_error.h"

/// True when |name| is ".env" or begins with ".env." (byte-exact).
bool is_env_file_name(std::string_view name);

/// Finds the environment files that |location| covers in each of |roots|
/// and copies each new one into |target| as soon as it is found. Prints the
/// "No .env files found ..." line unless |quiet|. Returns a fatal error when
/// a directory that must be read cannot be; files copied before stay.
Status copy_location(const std::string& location, const std::vector<std::string>& roots,
                     const std::string& target, bool quiet, CopySummary& summary);

#endif  // TEC_COPY_COPY_LOCATION_H_
