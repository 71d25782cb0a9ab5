#ifndef TEC_CLI_ARG_ERROR_H_
#define TEC_CLI_ARG_ERROR_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ArgErrorKind {
  HelpRequested,
  VersionRequested,
  UnexpectedArgument,
  ValueRequired,
  InvalidValue,
  UnexpectedValue,
  RepeatedArgument,
  InvalidUtf8,
  MissingRequired,
};

/// Why parsing did not produce Args. Texts are lossy UTF-8.
struct ArgError {
  ArgErrorKind kind = ArgErrorKind::UnexpectedArgument;
  std::string argument;  ///< display form, or the offending word
  std::string value;
  std::vector<std::string> valid_values;
  /// A close match as shown in the tip: an option with its two dashes
  /// ("--source"), a --format value bare ("json").
  std::optional<std::string> suggestion;
  std::vector<std::string> missing;
  /// Argument ids, e.g. "repo", "locations_json", "help"; the context usage
  /// line lists them after the required arguments.
  std::vector<std::string> used;
  /// Set by the parser when UnexpectedArgument came from a long option (the
  /// usage line differs from the short-flag and stray-word cases).
  bool from_long_option = false;
};

/// The usage name from word 0 of the argument vector: its final component
/// when that is valid UTF-8, else "tolvo-tui". |word0| is null when the
/// vector is empty.
std::string program_name(const char* word0);

/// Renders the text for |error| as it would be written, with escape
/// sequences when |colour| is true.
std::string render_arg_error(const ArgError& error, std::string_view program, bool colour);

/// Writes the text for |error| on its stream (standard output for help and
/// version, standard error otherwise), coloured by the environment and the
/// stream, flushes, and exits with status 0 or 2. Write failures are ignored.
[[noreturn]] void emit_arg_error(const ArgError& error, std::string_view program);

#endif  // TEC_CLI_ARG_ERROR_H_
