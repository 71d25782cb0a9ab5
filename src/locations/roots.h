#ifndef TEC_LOCATIONS_ROOTS_H_
#define TEC_LOCATIONS_ROOTS_H_

#include <optional>
#include <string>
#include <vector>

/// The root list: |source| first, then |repo| unless it is the same
/// directory (equal component by component, or by realpath when both
/// resolve). Never fails.
std::vector<std::string> collect_roots(const std::string& source,
                                       const std::optional<std::string>& repo);

#endif  // TEC_LOCATIONS_ROOTS_H_
