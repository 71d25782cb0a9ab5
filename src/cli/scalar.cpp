#include "cli/scalar.h"

#include <cstdint>

#include "common/utf8.h"

std::optional<Scalar> decode_scalar(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length;
  char32_t value;
  if (b0 < 0x80) {
    return Scalar{b0, 1};
  } else if (b0 >= 0xC0 && b0 < 0xE0) {
    length = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    length = 3;
    value = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 < 0xF8) {
    length = 4;
    value = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  // The shared validator owns the rules for overlongs, surrogates and the
  // upper bound; once it accepts the sequence the bits can be read plainly.
  if (bytes.size() < length || !is_valid_utf8(bytes.substr(0, length))) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    value = (value << 6) | (static_cast<std::uint8_t>(bytes[k]) & 0x3F);
  }
  return Scalar{value, length};
}

std::u32string to_scalars(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    if (const std::optional<Scalar> s = decode_scalar(text)) {
      out.push_back(s->value);
      text.remove_prefix(s->length);
    } else {
      out.push_back(U'\uFFFD');
      text.remove_prefix(1);
    }
  }
  return out;
}
