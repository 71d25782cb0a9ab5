#include "cli/help.h"

#include <cstddef>

#include "cli/command.h"
#include "cli/style.h"
#include "cli/usage.h"

namespace {

constexpr std::string_view kIndent = "  ";
constexpr std::size_t kShortColumn = 4;  // "-h, " or four spaces
constexpr std::size_t kLineWidth = 100;  // fixed; the terminal is never asked

/// Width in characters of an argument's display form. The table is ASCII, so
/// bytes and characters agree (checked below).
constexpr std::size_t display_width(const ArgSpec& def) {
  std::size_t width = 2 + def.long_name.size();
  if (def.kind == ValueKind::path || def.kind == ValueKind::text ||
      def.kind == ValueKind::enumerated) {
    width += 3 + def.value_name.size();  // " <" and ">"
  }
  return width;
}

constexpr bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

constexpr bool table_is_ascii() {
  for (const ArgSpec& def : kArgSpecs) {
    if (!is_ascii(def.long_name) || !is_ascii(def.value_name) || !is_ascii(def.description)) {
      return false;
    }
  }
  return true;
}

/// The longest display form plus the short-flag column, at least 2.
constexpr std::size_t longest_with_short() {
  std::size_t longest = 2;
  for (const ArgSpec& def : kArgSpecs) {
    const std::size_t w = display_width(def) + kShortColumn;
    if (w > longest) longest = w;
  }
  return longest;
}

/// Descriptions start at this character of an argument line.
constexpr std::size_t kDescriptionColumn = longest_with_short() + 4;

static_assert(table_is_ascii(), "help widths are counted in bytes");
// Descriptions would move to lines of their own only when the column took up
// more than 40% of the line; with this table they never do, so that layout is
// not implemented.
static_assert(kDescriptionColumn > kLineWidth || kDescriptionColumn * 10 <= kLineWidth * 4,
              "the description column is too wide for the one-line help layout");

void append_notes(std::string& out, const ArgSpec& def, bool colour) {
  std::string notes;
  if (takes_value(def) && !def.default_value.empty()) {
    notes += "[default: ";
    notes += def.default_value;
    notes += ']';
  }
  const auto values = accepted_values(def);
  if (!values.empty()) {
    if (!notes.empty()) notes += ' ';
    notes += "[possible values: ";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) notes += ", ";
      notes += values[i];
    }
    notes += ']';
  }
  if (notes.empty()) return;
  if (!def.description.empty()) out += ' ';
  append_styled(out, Style::context, notes, colour);
}

void append_arg_line(std::string& out, const ArgSpec& def, bool colour) {
  out += kIndent;
  if (def.short_flag != 0) {
    append_styled(out, Style::literal, std::string{'-', def.short_flag}, colour);
    out += ", ";
  } else {
    out.append(kShortColumn, ' ');
  }
  append_styled(out, Style::literal, "--" + std::string(def.long_name), colour);
  if (takes_value(def)) {
    append_styled(out, Style::placeholder, " <" + std::string(def.value_name) + ">", colour);
  }
  // Every line is padded to the description column, even without a
  // description.
  out.append(kDescriptionColumn - kIndent.size() - kShortColumn - display_width(def), ' ');
  out += def.description;
  append_notes(out, def, colour);
}

}  // namespace

std::string render_help(std::string_view program, bool colour) {
  std::string out;
  out += kCommandAbout;
  out += "\n\n";
  append_full_usage(out, program, colour);
  out += "\n\n";
  append_styled(out, Style::header, "Options:", colour);
  out += '\n';
  for (std::size_t i = 0; i < kArgSpecs.size(); ++i) {
    if (i > 0) out += '\n';
    append_arg_line(out, kArgSpecs[i], colour);
  }
  // Trailing white space of the whole text goes; the padding inside lines
  // stays.
  const std::size_t end = out.find_last_not_of(" \t\n\r\f\v");
  out.erase(end == std::string::npos ? 0 : end + 1);
  out += '\n';
  return out;
}

std::string render_version() {
  std::string out(kCommandName);
  out += ' ';
  out += kCommandVersion;
  out += '\n';
  return out;
}
