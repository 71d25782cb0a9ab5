// tec_floor_walk ROOT: prints the number of environment files under ROOT,
// found the cheapest way the kernel allows (see floor_walk.h).

#include <cstdio>
#include <string>

#include "floor_walk.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tec_floor_walk ROOT\n", stderr);
    return 2;
  }
  FloorCount count = floor_count_env_files(argv[1]);
  if (!count.error.empty()) {
    std::fprintf(stderr, "tec_floor_walk: %s\n", count.error.c_str());
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(count.env_files));
  return 0;
}
