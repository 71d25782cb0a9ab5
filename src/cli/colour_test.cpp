/*
 * Checks colour_wanted against a table of cases covering each rule of the decision order and its
 * edge cases, such as empty, dumb or pipe-only settings. Each row gives a description, the five
 * variables in ColourEnv field order, whether the stream is a terminal and the expected answer.
 */
#include "cli/colour.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourWanted, DecisionOrder) {
  // Lets each row spell out unset variables by position, since the braces fill ColourEnv's fields
  // in declaration order.
  const std::nullopt_t unset = std::nullopt;
  const struct {
    const char* why;
    ColourEnv env;  // NO_COLOR, CLICOLOR_FORCE, CLICOLOR, TERM, CI
    bool terminal;
    bool colour;
  } cases[] = {
      {"terminal without any variable", {}, true, false},
      {"terminal with TERM", {unset, unset, unset, "xterm", unset}, true, true},
      {"pipe with TERM", {unset, unset, unset, "xterm", unset}, false, false},
      {"NO_COLOR beats CLICOLOR_FORCE", {"1", "1", unset, "xterm", unset}, true, false},
      {"empty NO_COLOR is ignored", {"", "1", unset, unset, unset}, false, true},
      {"CLICOLOR_FORCE on a pipe", {unset, "1", unset, unset, unset}, false, true},
      {"CLICOLOR_FORCE beats CLICOLOR=0", {unset, "1", "0", unset, unset}, false, true},
      {"empty CLICOLOR_FORCE is ignored", {unset, "", unset, unset, unset}, false, false},
      {"CLICOLOR=0 on a terminal", {unset, unset, "0", "xterm", "1"}, true, false},
      {"empty TERM is not dumb", {unset, unset, unset, "", unset}, true, true},
      {"TERM=dumb", {unset, unset, unset, "dumb", unset}, true, false},
      {"TERM=dumb with CLICOLOR", {unset, unset, "1", "dumb", unset}, true, true},
      {"empty CLICOLOR counts as set", {unset, unset, "", unset, unset}, true, true},
      {"TERM=dumb with empty CI", {unset, unset, unset, "dumb", ""}, true, true},
      {"CI on a pipe", {unset, unset, unset, unset, "1"}, false, false},
  };
  for (const auto& c : cases) {
    // The description is streamed into the failure message, so a failing row is named.
    EXPECT_EQ(colour_wanted(c.env, c.terminal), c.colour) << c.why;
  }
}

}  // namespace
