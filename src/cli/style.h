#ifndef TEC_CLI_STYLE_H_
#define TEC_CLI_STYLE_H_

// Terminal styles of the help text and the argument errors.

#include <string>
#include <string_view>

enum class Style {
  header,       ///< help section title
  usage,        ///< the "Usage:" heading
  literal,      ///< option names, the program name, the argument in a body
  placeholder,  ///< value parts and " [OPTIONS]"; no effect
  error,        ///< the word "error:"
  valid,        ///< "tip:", suggestions, missing arguments, possible values
  invalid,      ///< the offending word or value, the repeated argument
  context,      ///< default and possible-values notes in help; no effect
};

/// Appends |text| to |out|. When |colour| is true and |style| has an effect,
/// the text is wrapped in the style's start sequences and the reset sequence
/// ESC [ 0 m, even when |text| is empty; otherwise it is appended bare.
void append_styled(std::string& out, Style style, std::string_view text, bool colour);

#endif  // TEC_CLI_STYLE_H_
