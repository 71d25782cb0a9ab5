/*
 * Joins paths by plain byte concatenation, and resolves one through realpath(3).
 */
#include "common/path.h"

#include <stdlib.h>

#include <memory>

void append_path(std::string& a, std::string_view b) {
  if (!a.empty() && a.back() != '/') a.push_back('/');
  a.append(b);
}

std::string join_path(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size() + 1);
  out.append(a);
  append_path(out, b);
  return out;
}

std::optional<std::string> real_path(const std::string& path) {
  // Given nullptr, realpath allocates the result with malloc, so free releases it on every return.
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}
