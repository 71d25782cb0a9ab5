#include "cli/style.h"

#include <array>

namespace {

struct StyleCodes {
  Style style;
  std::string_view start;  ///< bold, then underline, then the colour
};

constexpr std::array<StyleCodes, 8> kStyles = {{
    {Style::header, "\x1b[1m\x1b[4m"},
    {Style::usage, "\x1b[1m\x1b[4m"},
    {Style::literal, "\x1b[1m"},
    {Style::placeholder, ""},
    {Style::error, "\x1b[1m\x1b[31m"},
    {Style::valid, "\x1b[32m"},
    {Style::invalid, "\x1b[33m"},
    {Style::context, ""},
}};

constexpr std::string_view kReset = "\x1b[0m";

std::string_view start_of(Style style) {
  for (const StyleCodes& codes : kStyles) {
    if (codes.style == style) return codes.start;
  }
  return {};
}

}  // namespace

void append_styled(std::string& out, Style style, std::string_view text, bool colour) {
  const std::string_view start = colour ? start_of(style) : std::string_view();
  // A style without effect writes no sequence at all, not even the reset.
  if (start.empty()) {
    out += text;
    return;
  }
  out += start;
  out += text;
  out += kReset;
}
