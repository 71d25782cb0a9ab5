#ifndef TEC_COPY_PATH_PARTS_H_
#define TEC_COPY_PATH_PARTS_H_

#include <optional>
#include <string_view>
#include <vector>

// Reading the components of a raw path the way the rest of the tool counts
// them: separators are "/", repeated separators count once, and a trailing
// "/" or a "." segment after the first one is not a component. ".." is an
// ordinary component. Nothing here touches the file system.

/// The last component of |path|: "b" for "/a/b", "/a/b/" and "/a/b/.".
/// Returns nullopt when there is none ("/", "", or a path ending in "..",
/// which names a directory above rather than an entry).
std::optional<std::string_view> last_component(std::string_view path);

/// |path| without its last component, with the separators inside what
/// remains kept as typed: "T" for "T/./.env", "T//a" for "T//a/.env", "/"
/// for "/x", "" for "x". Returns nullopt when |path| has no last component
/// to remove ("/" or ""). The view points into |path|.
std::optional<std::string_view> parent_path(std::string_view path);

/// The components of |path| ignoring empty and "." segments: "/w//a/./b/"
/// gives w, a, b. Views point into |path|.
std::vector<std::string_view> path_components(std::string_view path);

/// True when |path|'s components begin with all of |prefix|'s.
bool begins_with_components(const std::vector<std::string_view>& path,
                            const std::vector<std::string_view>& prefix);

#endif  // TEC_COPY_PATH_PARTS_H_
