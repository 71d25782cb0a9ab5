// Fuzzes the UTF-8 check and the lossy conversion used for every path that
// is shown, recorded or used as a key.
//
// Input: arbitrary bytes.
//
// Checks, against a deliberately different formulation of the same rules
// (code points decoded arithmetically, then range-checked):
//  - is_valid_utf8 agrees with the reference;
//  - lossy_utf8 equals the reference conversion, which replaces each maximal
//    ill-formed subpart (the longest prefix of a well-formed sequence, or one
//    byte) with U+FFFD;
//  - the output is always valid; valid input comes back unchanged; the
//    conversion is idempotent; append_lossy_utf8 appends exactly lossy_utf8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "fuzz_input.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// Length of the well-formed sequence at the start of |s|, or 0. Decodes the
/// code point from the lead byte's length class, then rejects overlong forms,
/// surrogates and values above U+10FFFF.
size_t reference_sequence(std::string_view s) {
  if (s.empty()) return 0;
  const auto u = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(s[k])); };
  const uint32_t b0 = u(0);
  size_t len;
  uint32_t cp;
  if ((b0 & 0x80) == 0) return 1;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((u(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (u(k) & 0x3F);
  }
  static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool reference_valid(std::string_view s) {
  while (!s.empty()) {
    const size_t n = reference_sequence(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

/// True when |prefix| (1 to 3 bytes) can be completed into a well-formed
/// sequence. The second byte's allowed range always has its bounds among the
/// probe bytes, and later bytes only need to be continuation bytes.
bool completes(std::string_view prefix) {
  static constexpr unsigned char kProbes[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF};
  for (size_t total = prefix.size() + 1; total <= 4; ++total) {
    const size_t missing = total - prefix.size();
    size_t combos = 1;
    for (size_t k = 0; k < missing; ++k) combos *= sizeof kProbes;
    for (size_t c = 0; c < combos; ++c) {
      char candidate[4];
      prefix.copy(candidate, prefix.size());
      for (size_t k = 0, rest = c; k < missing; ++k, rest /= sizeof kProbes) {
        candidate[prefix.size() + k] = static_cast<char>(kProbes[rest % sizeof kProbes]);
      }
      if (reference_sequence(std::string_view(candidate, total)) == total) return true;
    }
  }
  return false;
}

std::string reference_lossy(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    const size_t n = reference_sequence(s);
    if (n > 0) {
      out.append(s.substr(0, n));
      s.remove_prefix(n);
      continue;
    }
    size_t bad = 1;
    while (bad < 3 && bad < s.size() && completes(s.substr(0, bad + 1))) ++bad;
    out.append(kReplacement);
    s.remove_prefix(bad);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = is_valid_utf8(bytes);
  FUZZ_CHECK(valid == reference_valid(bytes));

  const std::string lossy = lossy_utf8(bytes);
  FUZZ_CHECK(is_valid_utf8(lossy));
  FUZZ_CHECK(lossy == reference_lossy(bytes));
  if (valid) FUZZ_CHECK(lossy == bytes);
  FUZZ_CHECK(lossy_utf8(lossy) == lossy);

  std::string appended = "prefix\xFF";  // an ill-formed tail must not join the new text
  append_lossy_utf8(appended, bytes);
  FUZZ_CHECK(appended == "prefix\xFF" + lossy);
  return 0;
}
