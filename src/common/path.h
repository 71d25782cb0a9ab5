#ifndef TEC_COMMON_PATH_H_
#define TEC_COMMON_PATH_H_

#include <optional>
#include <string>
#include <string_view>

// Paths are raw bytes end to end; nothing here normalises "." or "..".

/// Appends |b| to |a| with one "/" between them, unless |a| is empty or
/// already ends with "/".
void append_path(std::string& a, std::string_view b);

/// Returns |a| joined with |b| as append_path does.
std::string join_path(std::string_view a, std::string_view b);

/// realpath(3) of |path|: the file system resolves links, "." and "..".
/// Returns nullopt when it cannot (missing, not searchable, a loop...).
std::optional<std::string> real_path(const std::string& path);

#endif  // TEC_COMMON_PATH_H_
