/*
 * Decides whether output gets colour escapes, from five environment variables and whether the
 * descriptor is a terminal. read_colour_env records unset variables as nullopt, keeping them apart
 * from empty ones. colour_wanted applies a fixed order of precedence, and colour_for_fd feeds it
 * one descriptor's terminal status.
 */
#include "cli/colour.h"

#include <unistd.h>

#include <cstdlib>

namespace {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool non_empty(const std::optional<std::string>& v) {
  return v && !v->empty();
}

}  // namespace

ColourEnv read_colour_env() {
  return ColourEnv{env_var("NO_COLOR"), env_var("CLICOLOR_FORCE"), env_var("CLICOLOR"),
                   env_var("TERM"), env_var("CI")};
}

// A non-empty NO_COLOR beats everything, and a non-empty CLICOLOR_FORCE beats a non-terminal. On a
// terminal with TERM=dumb, colour still follows if CLICOLOR or CI is set at all.
bool colour_wanted(const ColourEnv& env, bool is_terminal) {
  if (non_empty(env.no_color)) return false;
  if (non_empty(env.clicolor_force)) return true;
  if (env.clicolor && *env.clicolor == "0") return false;
  if (!is_terminal) return false;
  // An empty TERM is still "not dumb".
  if (env.term && *env.term != "dumb") return true;
  if (env.clicolor) return true;
  if (env.ci) return true;
  return false;
}

bool colour_for_fd(int fd) {
  return colour_wanted(read_colour_env(), ::isatty(fd) == 1);
}
