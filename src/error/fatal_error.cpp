/*
 * Builds fatal errors from system error numbers, nests them under context messages, and renders
 * them as a report for standard error. with_context moves the old message to the front of the
 * causes, so causes run from the outermost wrapped message inward. format_fatal_error indents each
 * cause and numbers them only when there are two or more.
 */
#include "error/fatal_error.h"

#include <string.h>

#include <cstdio>
#include <string_view>

#include "error/output.h"

std::string system_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  std::string out = text;
  out += " (os error ";
  out += std::to_string(errnum);
  out += ')';
  return out;
}

FatalError system_error(int errnum) {
  return FatalError{system_error_text(errnum), {}};
}

FatalError with_context(FatalError error, std::string context) {
  FatalError out;
  out.message = std::move(context);
  out.causes.reserve(error.causes.size() + 1);
  out.causes.push_back(std::move(error.message));
  for (std::string& c : error.causes) out.causes.push_back(std::move(c));
  return out;
}

std::string format_fatal_error(const FatalError& error) {
  std::string out = "Error: " + error.message;
  if (!error.causes.empty()) {
    out += "\n\nCaused by:";
    // One cause gets four spaces; several get a right-aligned index of width five, e.g. cause 12
    // as "   12: ", and a continuation line's seven spaces sit under the text after the label.
    const bool numbered = error.causes.size() > 1;
    const std::string_view continuation = numbered ? "       " : "    ";
    for (size_t i = 0; i < error.causes.size(); ++i) {
      out += '\n';
      if (numbered) {
        char label[32];
        std::snprintf(label, sizeof label, "%5zu: ", i);
        out += label;
      } else {
        out += "    ";
      }
      // Only newlines inside causes are indented; newlines in the outer message are copied as they
      // are.
      for (char c : error.causes[i]) {
        out += c;
        if (c == '\n') out += continuation;
      }
    }
  }
  out += '\n';
  return out;
}

void report_fatal_error(const FatalError& error) {
  write_all(2, format_fatal_error(error));
}
