#ifndef TEC_COMMON_UTF8_H_
#define TEC_COMMON_UTF8_H_

#include <string>
#include <string_view>

/// True when |bytes| is well-formed UTF-8 (no overlongs, no surrogates,
/// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// Reads |bytes| as UTF-8 for showing to people: every maximal ill-formed
/// subsequence becomes one U+FFFD, as Unicode recommends, so "ab\xF0\x80\x80"
/// reads as "ab" and three U+FFFD, and "\xE2\x82" as one U+FFFD.
/// Valid input is returned unchanged.
std::string lossy_utf8(std::string_view bytes);

/// Appends lossy_utf8(|bytes|) to |out| without a temporary.
void append_lossy_utf8(std::string& out, std::string_view bytes);

#endif  // TEC_COMMON_UTF8_H_
