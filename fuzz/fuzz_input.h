#ifndef TEC_FUZZ_FUZZ_INPUT_H_
#define TEC_FUZZ_FUZZ_INPUT_H_

// Helpers shared by the fuzz targets: turning libFuzzer's byte buffer into
// the shapes the code under test takes, and failing loudly on a broken
// invariant so libFuzzer records the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

/// Splits |data| at every |separator| byte. An empty buffer gives no parts;
/// otherwise there is always one more part than there are separators.
inline std::vector<std::string> split_bytes(const uint8_t* data, size_t size, char separator) {
  std::vector<std::string> parts;
  if (size == 0) return parts;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (;;) {
    const size_t at = all.find(separator, start);
    parts.emplace_back(all.substr(start, at == std::string_view::npos ? all.npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

/// Aborts (which libFuzzer reports as a crash with the input saved) when
/// |ok| is false. Used instead of assert() so RelWithDebInfo builds keep it.
#define FUZZ_CHECK(ok)                                                                \
  do {                                                                                \
    if (!(ok)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #ok); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

#endif  // TEC_FUZZ_FUZZ_INPUT_H_
