#ifndef TEC_CLI_HELP_H_
#define TEC_CLI_HELP_H_

#include <string>
#include <string_view>

/// The help text for a program invoked as |program|: about line, usage line
/// and the option listing, ending with one line feed. Escape sequences are
/// included when |colour| is true.
std::string render_help(std::string_view program, bool colour);

/// The version line, "tolvo-tui 0.1.0" and a line feed; never styled.
std::string render_version();

#endif  // TEC_CLI_HELP_H_
