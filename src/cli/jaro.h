#ifndef TEC_CLI_JARO_H_
#define TEC_CLI_JARO_H_

// "Did you mean" suggestions for mistyped option names and --format values.

#include <optional>
#include <span>
#include <string>
#include <string_view>

/// The Jaro similarity of |typed| and |candidate| (valid UTF-8), computed over
/// characters: 1 for two empty texts, 0 when exactly one is empty or nothing
/// matches. Characters match when equal and at most max(len)/2 - 1 apart
/// (never below 0); each character of |candidate| matches at most once, the
/// earliest free one in range being taken for each character of |typed|.
double jaro_similarity(std::string_view typed, std::string_view candidate);

/// The candidate most similar to |typed| among those scoring above 0.7; on
/// equal scores the later candidate wins. nullopt when none scores above 0.7.
std::optional<std::string> best_suggestion(std::string_view typed,
                                           std::span<const std::string_view> candidates);

#endif  // TEC_CLI_JARO_H_
