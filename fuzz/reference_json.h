#ifndef TEC_FUZZ_REFERENCE_JSON_H_
#define TEC_FUZZ_REFERENCE_JSON_H_

// A second JSON decoder, for the fuzz oracles only. It shares nothing with
// the tool's reader and is built the other way round: the whole input is
// first decoded from UTF-8 into code points by arithmetic, then parsed by
// plain recursive descent into a tree that keeps everything, and strings
// keep their escapes' UTF-16 units as code points, so an unpaired surrogate
// stays visible in the tree instead of being an error. Questions such as
// "is this a settings file" are then asked of the finished tree.
//
// Recursion is capped; a deeper document is reported as too deep, and the
// oracles make no claim about it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RefJson {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  /// string: its code points, unpaired surrogate escapes kept as they are;
  /// number and boolean: the token as written.
  std::u32string text;
  std::vector<RefJson> items;         ///< array elements, or object member values
  std::vector<std::u32string> names;  ///< object member names, one per item
};

enum class RefStatus { ok, malformed, too_deep };

/// Decodes |bytes| as UTF-8 into |out|. False on any ill-formed sequence:
/// a stray continuation byte, a truncated sequence, an overlong form, an
/// encoded surrogate or a value above U+10FFFF.
inline bool ref_decode_utf8(std::string_view bytes, std::u32string& out) {
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    size_t tail;
    char32_t cp, least;
    if (lead < 0x80) {
      tail = 0, cp = lead, least = 0;
    } else if (lead >> 5 == 0x6) {
      tail = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >> 4 == 0xE) {
      tail = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >> 3 == 0x1E) {
      tail = 3, cp = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i <= tail) return false;
    for (size_t k = 1; k <= tail; ++k) {
      const auto b = static_cast<uint8_t>(bytes[i + k]);
      if (b >> 6 != 0x2) return false;
      cp = cp << 6 | (b & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += tail + 1;
  }
  return true;
}

/// Encodes |cps| as UTF-8 into |out|. False when one of them is a
/// surrogate, which has no UTF-8 form.
inline bool ref_encode_utf8(const std::u32string& cps, std::string& out) {
  out.clear();
  for (const char32_t cp : cps) {
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 + cp / 64);
      out += static_cast<char>(0x80 + cp % 64);
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 + cp / 4096);
      out += static_cast<char>(0x80 + cp / 64 % 64);
      out += static_cast<char>(0x80 + cp % 64);
    } else {
      out += static_cast<char>(0xF0 + cp / 262144);
      out += static_cast<char>(0x80 + cp / 4096 % 64);
      out += static_cast<char>(0x80 + cp / 64 % 64);
      out += static_cast<char>(0x80 + cp % 64);
    }
  }
  return true;
}

class RefParser {
 public:
  static constexpr int kMaxDepth = 2000;

  /// Parses |bytes| as one JSON text (RFC 8259) into |out|.
  static RefStatus parse(std::string_view bytes, RefJson& out) {
    RefParser p;
    if (!ref_decode_utf8(bytes, p.s_)) return RefStatus::malformed;
    p.space();
    if (!p.value(out, 0)) return p.status_;
    p.space();
    return p.at_end() ? RefStatus::ok : RefStatus::malformed;
  }

 private:
  bool at_end() const { return pos_ == s_.size(); }
  char32_t peek() const { return at_end() ? 0xFFFFFFFF : s_[pos_]; }
  bool take(char32_t c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  void space() {
    while (peek() == 0x20 || peek() == 0x09 || peek() == 0x0A || peek() == 0x0D) ++pos_;
  }
  static bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

  bool value(RefJson& v, int depth) {
    if (depth > kMaxDepth) {
      status_ = RefStatus::too_deep;
      return false;
    }
    const char32_t c = peek();
    if (c == '[') {
      ++pos_;
      v.kind = RefJson::Kind::array;
      space();
      if (take(']')) return true;
      for (;;) {
        space();
        if (!value(v.items.emplace_back(), depth + 1)) return false;
        space();
        if (take(']')) return true;
        if (!take(',')) return false;
      }
    }
    if (c == '{') {
      ++pos_;
      v.kind = RefJson::Kind::object;
      space();
      if (take('}')) return true;
      for (;;) {
        space();
        if (!string(v.names.emplace_back())) return false;
        space();
        if (!take(':')) return false;
        space();
        if (!value(v.items.emplace_back(), depth + 1)) return false;
        space();
        if (take('}')) return true;
        if (!take(',')) return false;
      }
    }
    if (c == '"') {
      v.kind = RefJson::Kind::string;
      return string(v.text);
    }
    for (const std::u32string_view word : {U"null", U"true", U"false"}) {
      if (std::u32string_view(s_).substr(pos_, word.size()) == word) {
        pos_ += word.size();
        v.kind = word == U"null" ? RefJson::Kind::null : RefJson::Kind::boolean;
        v.text = word;
        return true;
      }
    }
    v.kind = RefJson::Kind::number;
    return number(v.text);
  }

  bool number(std::u32string& token) {
    const size_t start = pos_;
    take('-');
    if (!take('0')) {
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++pos_;
    }
    if (take('.')) {
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++pos_;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++pos_;
    }
    token = s_.substr(start, pos_ - start);
    return true;
  }

  bool string(std::u32string& out) {
    if (!take('"')) return false;
    for (;;) {
      if (at_end()) return false;
      const char32_t c = s_[pos_++];
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_end()) return false;
      const char32_t e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back(0x08);
          break;
        case 'f':
          out.push_back(0x0C);
          break;
        case 'n':
          out.push_back(0x0A);
          break;
        case 'r':
          out.push_back(0x0D);
          break;
        case 't':
          out.push_back(0x09);
          break;
        case 'u': {
          char32_t unit = 0;
          for (int k = 0; k < 4; ++k) {
            const char32_t h = peek();
            ++pos_;
            if (is_digit(h)) {
              unit = unit * 16 + (h - '0');
            } else if (h >= 'a' && h <= 'f') {
              unit = unit * 16 + (h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
              unit = unit * 16 + (h - 'A' + 10);
            } else {
              return false;
            }
          }
          // A low half right after a high half joins it; anything else
          // stays as the unit it is. Every character read adds exactly one
          // code point, so the last one is the character just before, and a
          // high half there can only have come from an escape.
          if (unit >= 0xDC00 && unit <= 0xDFFF && !out.empty() && out.back() >= 0xD800 &&
              out.back() <= 0xDBFF) {
            out.back() = 0x10000 + (out.back() - 0xD800) * 0x400 + (unit - 0xDC00);
          } else {
            out.push_back(unit);
          }
          break;
        }
        default:
          return false;
      }
    }
  }

  std::u32string s_;
  size_t pos_ = 0;
  RefStatus status_ = RefStatus::malformed;
};

#endif  // TEC_FUZZ_REFERENCE_JSON_H_
