#ifndef TEC_CLI_SCALAR_H_
#define TEC_CLI_SCALAR_H_

// Reading UTF-8 text one Unicode scalar value at a time. Short-flag runs and
// the similarity measure both work on characters, not bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// One decoded character and the number of bytes it took.
struct Scalar {
  char32_t value;
  std::size_t length;
};

/// Decodes the character at the start of |bytes|. Returns nullopt when
/// |bytes| is empty or does not start with a well-formed UTF-8 sequence.
std::optional<Scalar> decode_scalar(std::string_view bytes);

/// The characters of |text|. Ill-formed bytes, which callers should not pass,
/// each become U+FFFD.
std::u32string to_scalars(std::string_view text);

#endif  // TEC_CLI_SCALAR_H_
