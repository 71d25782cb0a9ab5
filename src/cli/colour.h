#ifndef TEC_CLI_COLOUR_H_
#define TEC_CLI_COLOUR_H_

// Whether help and argument errors are coloured.

#include <optional>
#include <string>

/// The colour-related environment variables; nullopt for an unset variable.
struct ColourEnv {
  std::optional<std::string> no_color;
  std::optional<std::string> clicolor_force;
  std::optional<std::string> clicolor;
  std::optional<std::string> term;
  std::optional<std::string> ci;
};

/// Reads the variables from the process environment.
ColourEnv read_colour_env();

/// The colour decision for a stream, given the environment and whether the
/// stream is a terminal. NO_COLOR and CLICOLOR_FORCE override the terminal
/// test; CLICOLOR=0 turns colour off; on a terminal, a TERM other than "dumb",
/// a set CLICOLOR or a set CI turns it on.
bool colour_wanted(const ColourEnv& env, bool is_terminal);

/// colour_wanted for descriptor |fd| with the process environment.
bool colour_for_fd(int fd);

#endif  // TEC_CLI_COLOUR_H_
