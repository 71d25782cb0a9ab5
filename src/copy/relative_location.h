#ifndef TEC_COPY_RELATIVE_LOCATION_H_
#define TEC_COPY_RELATIVE_LOCATION_H_

#include <string_view>

/// A location other than "/" read relative to a worktree: every leading "/"
/// removed, then every leading "./" pair. "/apps", "./apps" and "apps" all
/// give "apps"; "//" and "./" give ""; "." stays "."; a trailing "/" stays.
/// The view points into |location|.
std::string_view relative_location(std::string_view location);

/// False when |relative| cannot name anything inside a worktree: it begins
/// with "/" (as ".//x" does once its "./" is gone), has a ".." component, or
/// holds a NUL byte (which a settings file can carry but no path can: the
/// system would read only the text before it).
bool names_place_in_worktree(std::string_view relative);

#endif  // TEC_COPY_RELATIVE_LOCATION_H_
