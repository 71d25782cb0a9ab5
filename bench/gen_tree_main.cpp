// tec_gen_tree [--scale S] DIR: creates the synthetic monorepo at DIR and
// prints what it made, one "key value" line each, for the benchmark runner.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gen_tree.h"

namespace {

int usage() {
  std::fputs("usage: tec_gen_tree [--scale S] DIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      char* end = nullptr;
      scale = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(scale > 0) || scale > 1000) return usage();
    } else if (dir.empty() && argv[i][0] != '-') {
      dir = argv[i];
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();
  GenResult result = generate_tree(dir, scale);
  if (!result.error.empty()) {
    std::fprintf(stderr, "tec_gen_tree: %s\n", result.error.c_str());
    return 1;
  }
  std::printf("scale %g\nentries %llu\nenv_files %llu\n", scale,
              static_cast<unsigned long long>(result.entries),
              static_cast<unsigned long long>(result.env_files));
  return 0;
}
