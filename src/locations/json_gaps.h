#ifndef TEC_LOCATIONS_JSON_GAPS_H_
#define TEC_LOCATIONS_JSON_GAPS_H_

// nlohmann/json refuses two kinds of valid JSON text: a number whose value
// lies beyond the range of a double, and a \u escape naming a lone
// surrogate. In the settings file's ignored members values are syntax only,
// so both must be accepted there. This pass rewrites them, before the
// library sees the text, into forms it accepts and that cannot change the
// outcome anywhere else.

#include <string>
#include <string_view>

struct GapRewrite {
  /// True when |text| holds the rewritten input; false when the input had
  /// nothing to rewrite (or no marker was free) and is to be parsed as is.
  bool changed = false;
  std::string text;
  /// The UTF-8 encoding of the private-use character that now stands for
  /// every lone surrogate escape; empty when there was none. The character
  /// occurs nowhere in the original input, so a decoded string containing it
  /// held a lone surrogate.
  std::string surrogate_marker;
};

/// Rewrites |text| for the library:
/// - every number token that is well formed but overflows a double becomes
///   "0" padded with spaces to the same length (a number stays a number);
/// - every lone surrogate escape "\uXXXX" inside a string becomes the escape
///   of a private-use character that the input does not contain.
/// Only string contexts and number tokens are tracked; text that is
/// malformed in any other way stays malformed. When every private-use
/// character of the Basic Multilingual Plane already occurs in the input,
/// lone surrogates are left alone (the library then rejects them).
/// Linear in the size of the input; allocates only when something changes.
GapRewrite rewrite_json_gaps(std::string_view text);

#endif  // TEC_LOCATIONS_JSON_GAPS_H_
