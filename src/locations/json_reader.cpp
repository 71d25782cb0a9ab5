#include "locations/json_reader.h"

#include <new>

#include "common/utf8.h"

namespace {

constexpr std::string_view kListMember = "copy_locations";

/// Appends the UTF-8 encoding of the scalar value |cp| (never a surrogate).
void append_utf8(std::string& out, char32_t cp) {
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  if (cp < 0x80) return out.push_back(static_cast<char>(cp));
  const int n = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  out.push_back(static_cast<char>(kLead[n] | (cp >> (6 * (n - 1)))));
  for (int shift = 6 * (n - 2); shift >= 0; shift -= 6) {
    out.push_back(static_cast<char>(0x80 | ((cp >> shift) & 0x3F)));
  }
}

/// A cursor over strict JSON text (RFC 8259). Every reading step returns
/// false at the first byte that does not fit the grammar and leaves the
/// cursor somewhere undefined; the drivers then give up on the whole input.
/// Nothing is special-cased: a byte-order mark, a NUL or any other stray
/// byte simply fails to fit wherever it stands.
class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  /// Skips JSON white space: space, tab, line feed, carriage return.
  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  /// Consumes |c| after any white space; false (consuming nothing more)
  /// when something else stands there.
  bool eat(char c) {
    skip_ws();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  /// Whether only white space is left.
  bool at_end() {
    skip_ws();
    return p_ == end_;
  }

  /// Reads a string, opening quote included. With |out|, its decoded text is
  /// appended there, and an escape naming a lone surrogate is an error since
  /// it has no UTF-8 form. Without |out| the string is only checked, and
  /// such an escape is accepted as the grammar allows. Raw bytes must be
  /// UTF-8 either way.
  bool string(std::string* out) {
    if (!eat('"')) return false;
    for (;;) {
      // A run of bytes that stand for themselves. It ends only at ASCII
      // bytes, never inside a multi-byte sequence, so checking each run
      // alone checks the whole string.
      const char* run = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) {
        ++p_;
      }
      const std::string_view raw(run, static_cast<size_t>(p_ - run));
      if (!is_valid_utf8(raw)) return false;
      if (out) out->append(raw);
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '"') return true;
      if (c != '\\' || !escape(out)) return false;  // a raw control character, or a bad escape
    }
  }

  /// Checks a number against the grammar. Its value is never needed, so it
  /// is never converted, and no magnitude is too large.
  bool number() {
    skip_ws();
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ < end_ && *p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    return true;
  }

  /// Reads |word| (true, false or null) after any white space.
  bool literal(std::string_view word) {
    skip_ws();
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  /// Checks one value of any kind and depth. Nesting is tracked on an
  /// explicit stack of one byte per open container, so deep input costs
  /// memory in proportion to its size and never the call stack.
  bool skip_value() {
    std::string closers;  // the closing bracket of each open container, innermost last
    for (;;) {
      // Here a value starts.
      skip_ws();
      if (p_ == end_) return false;
      bool opened = false;
      switch (*p_) {
        case '[':
        case '{': {
          const char close = *p_ == '[' ? ']' : '}';
          ++p_;
          if (eat(close)) break;  // empty
          closers.push_back(close);
          if (close == '}' && !member_name()) return false;
          opened = true;
          break;
        }
        case '"':
          if (!string(nullptr)) return false;
          break;
        case 't':
          if (!literal("true")) return false;
          break;
        case 'f':
          if (!literal("false")) return false;
          break;
        case 'n':
          if (!literal("null")) return false;
          break;
        default:
          if (!number()) return false;
      }
      if (opened) continue;
      // A value has ended: close what ends with it, up to the next element.
      for (;;) {
        if (closers.empty()) return true;
        if (eat(',')) {
          if (closers.back() == '}' && !member_name()) return false;
          break;
        }
        if (!eat(closers.back())) return false;
        closers.pop_back();
      }
    }
  }

  /// Reads null (true, with |list| reset) or an array of strings (true, with
  /// |list| holding them); anything else is false.
  bool null_or_string_array(std::optional<std::vector<std::string>>& list) {
    skip_ws();
    if (p_ < end_ && *p_ == 'n') {
      list.reset();
      return literal("null");
    }
    list.emplace();
    return string_array(*list);
  }

  /// Reads an array whose elements are all strings into |out|.
  bool string_array(std::vector<std::string>& out) {
    if (!eat('[')) return false;
    if (eat(']')) return true;
    do {
      if (!string(&out.emplace_back())) return false;
    } while (eat(','));
    return eat(']');
  }

 private:
  bool digits() {
    const char* start = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  /// Reads four hex digits into |unit|.
  bool hex4(char32_t& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      const char lower = static_cast<char>(c | 0x20);
      const int d = c >= '0' && c <= '9'           ? c - '0'
                    : lower >= 'a' && lower <= 'f' ? lower - 'a' + 10
                                                   : -1;
      if (d < 0) return false;
      unit = unit << 4 | static_cast<char32_t>(d);
    }
    return true;
  }

  /// Reads an escape after its backslash, decoding it into |out| when given.
  bool escape(std::string* out) {
    static constexpr std::string_view kNames = "\"\\/bfnrt";
    static constexpr std::string_view kMeans = "\"\\/\b\f\n\r\t";
    if (p_ == end_) return false;
    const char c = *p_++;
    if (const size_t i = kNames.find(c); i != kNames.npos) {
      if (out) out->push_back(kMeans[i]);
      return true;
    }
    char32_t unit;
    if (c != 'u' || !hex4(unit)) return false;
    if (!out) return true;  // unpaired surrogates are grammatical; only their text is not
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low half first
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(*out, unit);
    return true;
  }

  /// Reads the name of a member inside an ignored object, and its colon.
  bool member_name() { return string(nullptr) && eat(':'); }

  const char* p_;
  const char* const end_;
};

/// The settings file: an object whose "copy_locations" member, when
/// present, is null or an array of strings; or a one-element array holding
/// that value. Every other member is checked and ignored.
bool read_options_config(Reader& in, OptionsConfig& config) {
  if (in.eat('[')) return in.null_or_string_array(config.copy_locations) && in.eat(']');
  if (!in.eat('{')) return false;
  if (in.eat('}')) return true;
  bool seen_list = false;
  std::string name;
  do {
    name.clear();
    if (!in.string(&name) || !in.eat(':')) return false;
    if (name == kListMember) {
      if (seen_list) return false;  // a second one, whatever it holds
      seen_list = true;
      if (!in.null_or_string_array(config.copy_locations)) return false;
    } else if (!in.skip_value()) {
      return false;
    }
  } while (in.eat(','));
  return in.eat('}');
}

}  // namespace

std::optional<std::vector<std::string>> decode_string_array(std::string_view text) {
  // Running out of memory is the only thing that can throw here; such an
  // input is as unusable as a malformed one.
  try {
    Reader in(text);
    std::vector<std::string> list;
    if (!in.string_array(list) || !in.at_end()) return std::nullopt;
    return list;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<OptionsConfig> decode_options_config(std::string_view text) {
  try {
    Reader in(text);
    OptionsConfig config;
    if (!read_options_config(in, config) || !in.at_end()) return std::nullopt;
    return config;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}
