#include "locations/json_gaps.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPrivateUseFirst = 0xE000;
constexpr uint32_t kPrivateUseLast = 0xF8FF;
constexpr size_t kPrivateUseCount = kPrivateUseLast - kPrivateUseFirst + 1;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

/// Characters that can continue a number token; the token the library reads
/// ends at the first other character.
bool is_number_char(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

/// The four hex digits at |pos| as a code unit, or nullopt.
std::optional<uint32_t> hex4(std::string_view s, size_t pos) {
  if (pos + 4 > s.size()) return std::nullopt;
  uint32_t v = 0;
  for (size_t k = pos; k < pos + 4; ++k) {
    const char c = s[k];
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    v = v * 16 + d;
  }
  return v;
}

bool is_high_surrogate(uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

/// The code unit of a "\uXXXX" escape starting at |pos|, or nullopt.
std::optional<uint32_t> unicode_escape(std::string_view s, size_t pos) {
  if (pos + 2 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return std::nullopt;
  return hex4(s, pos + 2);
}

/// Whether |token| is a whole JSON number:
/// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

/// Whether the number token |t| is valid JSON that the library would turn
/// into an infinite double and refuse. strtod (C locale: the tool never sets
/// one) reads exactly the JSON number forms; unlike std::from_chars it keeps
/// the static binary free of libm.
bool overflows_double(std::string_view t) {
  if (!is_json_number(t)) return false;
  const std::string token(t);
  return std::isinf(std::strtod(token.c_str(), nullptr));
}

/// A private-use character that occurs nowhere in |text|, neither raw nor as
/// an escape, or nullopt when all of them do. Escapes are looked for without
/// regard to context, which can only rule out more candidates.
std::optional<uint32_t> free_private_use(std::string_view text) {
  std::bitset<kPrivateUseCount> used;
  const auto mark = [&](uint32_t cp) {
    if (cp >= kPrivateUseFirst && cp <= kPrivateUseLast) used.set(cp - kPrivateUseFirst);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    if ((b0 == 0xEE || b0 == 0xEF) && i + 2 < text.size()) {
      const auto b1 = static_cast<uint8_t>(text[i + 1]);
      const auto b2 = static_cast<uint8_t>(text[i + 2]);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        mark((uint32_t{b0} & 0x0F) << 12 | (uint32_t{b1} & 0x3F) << 6 | (uint32_t{b2} & 0x3F));
      }
    } else if (const std::optional<uint32_t> u = unicode_escape(text, i)) {
      mark(*u);
    }
  }
  for (size_t k = 0; k < kPrivateUseCount; ++k) {
    if (!used.test(k)) return kPrivateUseFirst + static_cast<uint32_t>(k);
  }
  return std::nullopt;
}

std::string utf8_of(uint32_t cp) {  // three-byte characters only
  std::string out;
  out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
  out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  return out;
}

struct Span {
  size_t pos, len;
};

}  // namespace

GapRewrite rewrite_json_gaps(std::string_view text) {
  std::vector<size_t> lone_surrogates;  // positions of their backslashes
  std::vector<Span> big_numbers;
  bool in_string = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
        ++i;
      } else if (c != '\\') {
        ++i;
      } else if (const std::optional<uint32_t> u = unicode_escape(text, i)) {
        if (is_high_surrogate(*u)) {
          const std::optional<uint32_t> next = unicode_escape(text, i + 6);
          if (next && is_low_surrogate(*next)) {
            i += 12;  // a proper pair
            continue;
          }
          lone_surrogates.push_back(i);
        } else if (is_low_surrogate(*u)) {
          lone_surrogates.push_back(i);
        }
        i += 6;
      } else {
        i += 2;  // any other escape; a bad one stays for the library to refuse
      }
    } else if (c == '"') {
      in_string = true;
      ++i;
    } else if (is_number_char(c)) {
      size_t end = i;
      while (end < text.size() && is_number_char(text[end])) ++end;
      const std::string_view token = text.substr(i, end - i);
      if (overflows_double(token)) big_numbers.push_back({i, token.size()});
      i = end;
    } else {
      ++i;
    }
  }

  GapRewrite out;
  std::optional<uint32_t> marker;
  if (!lone_surrogates.empty()) {
    marker = free_private_use(text);
    if (marker) out.surrogate_marker = utf8_of(*marker);
  }
  if (big_numbers.empty() && !marker) return out;

  out.changed = true;
  out.text.assign(text);
  for (const Span& n : big_numbers) {
    out.text.replace(n.pos, n.len, n.len, ' ');
    out.text[n.pos] = '0';
  }
  if (marker) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const size_t pos : lone_surrogates) {
      for (int k = 0; k < 4; ++k) out.text[pos + 2 + k] = kHex[(*marker >> (12 - 4 * k)) & 0xF];
    }
  }
  return out;
}
