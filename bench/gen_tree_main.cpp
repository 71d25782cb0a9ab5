// tec_gen_tree [--scale S] [--env-files N] DIR
// tec_gen_tree --flat N [--decoys] DIR
// Creates the synthetic monorepo (or a single directory of N small files) at
// DIR and prints what it made, one "key value" line each, for the benchmark
// runners.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "gen_tree.h"

namespace {

int usage() {
  std::fputs(
      "usage: tec_gen_tree [--scale S] [--env-files N] DIR\n"
      "       tec_gen_tree --flat N [--decoys] DIR\n",
      stderr);
  return 2;
}

/// The count in |text|, or nothing unless it is all decimal digits and at
/// most ten million (more would only fill the disk).
std::optional<uint64_t> parse_count(const char* text) {
  if (*text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0 || n > 10'000'000) return std::nullopt;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0;
  uint64_t env_files = 0;
  std::optional<uint64_t> flat;
  bool decoys = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--scale") == 0 && has_value) {
      char* end = nullptr;
      scale = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(scale > 0) || scale > 1000) return usage();
    } else if (std::strcmp(argv[i], "--env-files") == 0 && has_value) {
      std::optional<uint64_t> n = parse_count(argv[++i]);
      if (!n) return usage();
      env_files = *n;
    } else if (std::strcmp(argv[i], "--flat") == 0 && has_value) {
      flat = parse_count(argv[++i]);
      if (!flat) return usage();
    } else if (std::strcmp(argv[i], "--decoys") == 0) {
      decoys = true;
    } else if (dir.empty() && argv[i][0] != '-') {
      dir = argv[i];
    } else {
      return usage();
    }
  }
  if (dir.empty() || (decoys && !flat) || (flat && env_files > 0)) return usage();
  GenResult result =
      flat ? generate_flat(dir, *flat, !decoys) : generate_tree(dir, scale, env_files);
  if (!result.error.empty()) {
    std::fprintf(stderr, "tec_gen_tree: %s\n", result.error.c_str());
    return 1;
  }
  if (!flat) std::printf("scale %g\n", scale);
  std::printf("entries %llu\nenv_files %llu\n", static_cast<unsigned long long>(result.entries),
              static_cast<unsigned long long>(result.env_files));
  return 0;
}
