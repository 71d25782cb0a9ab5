#ifndef TEC_LOCATIONS_ABSOLUTE_PATH_H_
#define TEC_LOCATIONS_ABSOLUTE_PATH_H_

#include <string>

#include "error/fatal_error.h"

/// Makes the command-line path |text| absolute in |out| without normalising
/// it: an absolute text is copied; a relative one is appended to the current
/// working directory, asked for anew on each call. Returns the system error
/// of the working-directory request when it fails (|out| is then unchanged).
Status absolute_path(const std::string& text, std::string& out);

#endif  // TEC_LOCATIONS_ABSOLUTE_PATH_H_
