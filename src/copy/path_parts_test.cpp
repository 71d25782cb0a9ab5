#include "copy/path_parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct PartsCase {
  const char* path;
  std::optional<std::string_view> parent;
  std::optional<std::string_view> last;
};

TEST(PathParts, ParentAndLastComponent) {
  const PartsCase cases[] = {
      {"/t/a/.env", "/t/a", ".env"},
      // Trailing separators and "." segments are not components...
      {"/t/./.env", "/t", ".env"},
      {"/t/a/", "/t", "a"},
      {"/t/a/.", "/t", "a"},
      {"/t/a/./", "/t", "a"},
      // ...but separators inside what remains stay as typed.
      {"/t//a/.env", "/t//a", ".env"},
      {"/t//.env", "/t", ".env"},
      {"/x", "/", "x"},
      {"x", "", "x"},
      {"./x", ".", "x"},
      // ".." is an ordinary component for the parent, but names no entry.
      {"/t/..", "/t", std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const PartsCase& c : cases) {
    EXPECT_EQ(parent_path(c.path), c.parent) << c.path;
    EXPECT_EQ(last_component(c.path), c.last) << c.path;
  }
}

TEST(PathParts, ComponentsSkipEmptyAndDotSegments) {
  const std::vector<std::string_view> expected{"w", "a", "..", "b"};
  EXPECT_EQ(path_components("//w/./a//../b/."), expected);
  EXPECT_TRUE(path_components("/").empty());
}

}  // namespace
