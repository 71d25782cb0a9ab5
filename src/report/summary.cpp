#include "report/summary.h"

#include <charconv>
#include <iterator>
#include <string_view>

#include "common/utf8.h"
#include "error/output.h"

void write_text_summary(const CopySummary& summary) {
  if (summary.copied > 0) {
    print_line("Environment files copied (" + std::to_string(summary.copied) + ").");
  } else {
    print_line("No environment files copied.");
  }
  if (summary.failed > 0) print_line("Copy failures: " + std::to_string(summary.failed));
}

void write_boolean_summary(const CopySummary& summary) {
  print_line(summary.copied > 0 ? "true" : "false");
}

namespace {

/// How each C0 control is written inside a JSON string: the five short
/// forms, and a lowercase \u00xx escape for the rest.
constexpr std::string_view kControlEscapes[0x20] = {
    "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
    "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
    "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
    "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
};

/// The escape for byte |c|, or empty when it is written as itself. Besides
/// the controls only the quote and the backslash are escaped: "/", DEL and
/// every non-ASCII byte stay as they are.
std::string_view escape_of(unsigned char c) {
  if (c < 0x20) return kControlEscapes[c];
  if (c == '"') return "\\\"";
  if (c == '\\') return "\\\\";
  return {};
}

/// Appends |text| to |out| as a JSON string, quotes included. Bytes that
/// need no escape are copied a run at a time.
void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view escape = escape_of(static_cast<unsigned char>(text[i]));
    if (escape.empty()) continue;
    out.append(text, run, i - run);
    out.append(escape);
    run = i + 1;
  }
  out.append(text, run);
  out.push_back('"');
}

void append_count(std::string& out, uint64_t n) {
  char digits[20];  // UINT64_MAX has 20
  out.append(digits, std::to_chars(std::begin(digits), std::end(digits), n).ptr);
}

}  // namespace

Status build_json_summary(const CopySummary& summary, std::string& out) {
  out.clear();
  out.reserve(128);
  out += "{\"copied\":";
  append_count(out, summary.copied);
  out += ",\"failed\":";
  append_count(out, summary.failed);
  out += ",\"files\":[";
  for (size_t i = 0; i < summary.files.size(); ++i) {
    const std::string& file = summary.files[i];
    // The document is UTF-8 text. The copy records lossy UTF-8, so this
    // holds; should a text ever slip through unconverted, the report is
    // refused rather than written as something no reader accepts.
    if (!is_valid_utf8(file)) {
      return FatalError{"cannot write the JSON report: entry " + std::to_string(i + 1) +
                            " of \"files\" is not valid UTF-8",
                        {}};
    }
    if (i > 0) out.push_back(',');
    append_json_string(out, file);
  }
  out += "]}";
  return std::nullopt;
}

Status write_json_summary(const CopySummary& summary) {
  std::string doc;
  if (Status e = build_json_summary(summary, doc)) return e;
  print_line(doc);
  return std::nullopt;
}
