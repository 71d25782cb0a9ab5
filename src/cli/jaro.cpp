#include "cli/jaro.h"

#include <algorithm>
#include <vector>

#include "cli/scalar.h"

namespace {

constexpr double kSuggestionThreshold = 0.7;

}  // namespace

double jaro_similarity(std::string_view typed, std::string_view candidate) {
  const std::u32string a = to_scalars(typed);
  const std::u32string b = to_scalars(candidate);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;

  std::size_t range = std::max(a.size(), b.size()) / 2;
  range = range > 0 ? range - 1 : 0;

  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t lo = i > range ? i - range : 0;
    const std::size_t hi = std::min(b.size(), i + range + 1);
    for (std::size_t j = lo; j < hi; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = true;
        b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;

  // Walk both sequences of matched characters in step; each position where
  // they differ is half a transposition.
  std::size_t out_of_order = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++out_of_order;
    ++j;
  }
  const std::size_t transpositions = out_of_order / 2;

  const auto m = static_cast<double>(matches);
  // The order of the additions is fixed so that equal inputs give bit-equal
  // scores, which the tie rule of best_suggestion depends on.
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
          static_cast<double>(matches - transpositions) / m) /
         3.0;
}

std::optional<std::string> best_suggestion(std::string_view typed,
                                           std::span<const std::string_view> candidates) {
  std::optional<std::string> best;
  double best_score = 0.0;
  for (std::string_view candidate : candidates) {
    const double score = jaro_similarity(typed, candidate);
    if (score <= kSuggestionThreshold) continue;
    // ">=" so that among equal best scores the later candidate is kept.
    if (!best || score >= best_score) {
      best = std::string(candidate);
      best_score = score;
    }
  }
  return best;
}
