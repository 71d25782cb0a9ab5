/*
 * Turns a parser ArgError into the text the user sees, then writes it and ends the process.
 * render_arg_error sends help and version requests to render_help and render_version and every
 * other kind to render_message. render_message builds its text in a fixed order: the styled
 * "error:" line with a kind-specific body, an optional possible-values list, an optional tip, a
 * usage line chosen by usage_form, and the closing pointer to --help. emit_arg_error picks the
 * stream from the kind and asks colour_for_fd about that same stream. program_name supplies the
 * name shown in usage lines.
 */
#include "cli/arg_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/colour.h"
#include "cli/command.h"
#include "cli/help.h"
#include "cli/style.h"
#include "cli/usage.h"
#include "common/utf8.h"
#include "error/output.h"

namespace {

constexpr std::string_view kIndent = "  ";

enum class UsageForm { none, full, context };

// Picks the usage line that follows the message. An unexpected argument gets the context form only
// when it came from a long option and something was already recorded in used. For example, a lone
// "--xyz" has an empty used list and gets the full form. Value errors, help and version get no
// usage line.
UsageForm usage_form(const ArgError& error) {
  switch (error.kind) {
    case ArgErrorKind::UnexpectedArgument:
      return error.from_long_option && !error.used.empty() ? UsageForm::context : UsageForm::full;
    case ArgErrorKind::UnexpectedValue:
    case ArgErrorKind::MissingRequired:
      return UsageForm::context;
    case ArgErrorKind::RepeatedArgument:
    case ArgErrorKind::InvalidUtf8:
      return UsageForm::full;
    case ArgErrorKind::ValueRequired:
    case ArgErrorKind::InvalidValue:
    case ArgErrorKind::HelpRequested:
    case ArgErrorKind::VersionRequested:
      break;
  }
  return UsageForm::none;
}

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/// A possible value as listed: bare, or in double quotes with escapes when it
/// holds white space, so the list stays readable.
std::string listed_value(std::string_view value) {
  // Any single white-space character switches on quoting. "a b" becomes "\"a b\"", while a value
  // with no white space is returned bare, even if it contains quotes or backslashes.
  bool quote = false;
  for (char c : value) quote = quote || is_white_space(c);
  if (!quote) return std::string(value);
  std::string out = "\"";
  // Only quote, backslash, newline, carriage return and tab are escaped. Form feed and vertical
  // tab trigger quoting but are copied as they are.
  for (char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
        break;
    }
  }
  out += '"';
  return out;
}

void append_value_required_body(std::string& out, const ArgError& error, bool colour) {
  out += "a value is required for '";
  append_styled(out, Style::literal, error.argument, colour);
  out += "' but none was supplied";
}

void append_body(std::string& out, const ArgError& error, bool colour) {
  switch (error.kind) {
    case ArgErrorKind::UnexpectedArgument:
      out += "unexpected argument '";
      append_styled(out, Style::invalid, error.argument, colour);
      out += "' found";
      return;
    case ArgErrorKind::ValueRequired:
      append_value_required_body(out, error, colour);
      return;
    case ArgErrorKind::InvalidValue:
      // An InvalidValue with an empty value reads as a missing value. For example, "--format="
      // says a value is required. The possible-values list still follows, because lists_values
      // checks the kind and not the value.
      if (error.value.empty()) {
        append_value_required_body(out, error, colour);
        return;
      }
      out += "invalid value '";
      append_styled(out, Style::invalid, error.value, colour);
      out += "' for '";
      append_styled(out, Style::literal, error.argument, colour);
      out += "'";
      return;
    case ArgErrorKind::UnexpectedValue:
      out += "unexpected value '";
      append_styled(out, Style::invalid, error.value, colour);
      out += "' for '";
      append_styled(out, Style::literal, error.argument, colour);
      out += "' found; no more were expected";
      return;
    case ArgErrorKind::RepeatedArgument:
      out += "the argument '";
      append_styled(out, Style::invalid, error.argument, colour);
      out += "' cannot be used multiple times";
      return;
    case ArgErrorKind::InvalidUtf8:
      out += "invalid UTF-8 was detected in one or more arguments";
      return;
    case ArgErrorKind::MissingRequired:
      out += "the following required arguments were not provided:";
      for (const std::string& entry : error.missing) {
        out += '\n';
        out += kIndent;
        append_styled(out, Style::valid, entry, colour);
      }
      return;
    case ArgErrorKind::HelpRequested:
    case ArgErrorKind::VersionRequested:
      return;
  }
}

std::string render_message(const ArgError& error, std::string_view program, bool colour) {
  std::string out;
  append_styled(out, Style::error, "error:", colour);
  out += ' ';
  append_body(out, error, colour);

  // The list appears only for the two value kinds, and only when the parser supplied candidates.
  // Each candidate goes through listed_value before styling, so any added quotes fall inside the
  // colour.
  const bool lists_values =
      error.kind == ArgErrorKind::ValueRequired || error.kind == ArgErrorKind::InvalidValue;
  if (lists_values && !error.valid_values.empty()) {
    out += '\n';
    out += kIndent;
    out += "[possible values: ";
    for (std::size_t i = 0; i < error.valid_values.size(); ++i) {
      if (i > 0) out += ", ";
      append_styled(out, Style::valid, listed_value(error.valid_values[i]), colour);
    }
    out += ']';
  }

  // The tip's wording depends only on the kind: UnexpectedArgument says "argument" and every other
  // kind says "value". The suggestion is shown exactly as stored.
  if (error.suggestion) {
    out += "\n\n";
    out += kIndent;
    append_styled(out, Style::valid, "tip:", colour);
    out += error.kind == ArgErrorKind::UnexpectedArgument ? " a similar argument exists: '"
                                                          : " a similar value exists: '";
    append_styled(out, Style::valid, *error.suggestion, colour);
    out += '\'';
  }

  switch (usage_form(error)) {
    case UsageForm::none:
      break;
    case UsageForm::full:
      out += "\n\n";
      append_full_usage(out, program, colour);
      break;
    case UsageForm::context:
      out += "\n\n";
      append_context_usage(out, program, error.used, colour);
      break;
  }

  out += "\n\nFor more information, try '";
  append_styled(out, Style::literal, "--help", colour);
  out += "'.\n";
  return out;
}

}  // namespace

std::string program_name(const char* word0) {
  if (word0 == nullptr) return std::string(kCommandName);
  // The final component, looking past trailing "/" and "." components; a
  // path ending in ".." or made only of "/" has none.
  std::string_view rest(word0);
  // Holds the latest component that is neither empty nor ".". A ".." component is kept here and
  // rejected only after the loop. So "a/../tool" ends on "tool", but "bin/.." falls back to the
  // command name instead of yielding "bin".
  std::string_view last;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part != ".") last = part;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Only the final component is checked for UTF-8, so "\xff/tool" gives "tool". The returned copy
  // no longer depends on word0's storage.
  if (last.empty() || last == ".." || !is_valid_utf8(last)) return std::string(kCommandName);
  return std::string(last);
}

std::string render_arg_error(const ArgError& error, std::string_view program, bool colour) {
  switch (error.kind) {
    case ArgErrorKind::HelpRequested:
      return render_help(program, colour);
    case ArgErrorKind::VersionRequested:
      return render_version();
    default:
      return render_message(error, program, colour);
  }
}

void emit_arg_error(const ArgError& error, std::string_view program) {
  const bool to_stdout =
      error.kind == ArgErrorKind::HelpRequested || error.kind == ArgErrorKind::VersionRequested;
  const int fd = to_stdout ? STDOUT_FILENO : STDERR_FILENO;
  // Nothing can be reported about a failed write here: the text was the
  // report, so the status alone has to carry the outcome.
  (void)write_all(fd, render_arg_error(error, program, colour_for_fd(fd)));
  // std::_Exit does not flush stdio buffers, so anything already queued on either C stream is
  // pushed out first.
  std::fflush(stdout);
  std::fflush(stderr);
  // Status 0 for help and version, 2 for every error. std::_Exit also skips atexit handlers and
  // static destructors.
  std::_Exit(to_stdout ? 0 : 2);
}
