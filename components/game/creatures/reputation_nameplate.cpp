/*
 * Phrases a standing and the time left until it improves as short texts, without keeping any
 * state. untilHigherRankText builds its line from the other two functions.
 */
#include "components/game/creatures/reputation_nameplate.h"

namespace quill::client {

std::string ReputationNameplate::displayName(sim::PlayerReputation reputation) {
  switch (reputation) {
    case sim::PlayerReputation::peaceful:
      return "Peaceful";
    case sim::PlayerReputation::neutral:
      return "Neutral";
    case sim::PlayerReputation::hostile:
      return "Hostile";
  }
  // Reached only by a value that is none of the enumerators.
  return "Peaceful";
}

std::string ReputationNameplate::formatRemaining(std::chrono::microseconds remaining) {
  using namespace std::chrono;
  if (remaining <= microseconds::zero()) return {};
  // Whole seconds are cut, not rounded, so without this line half a second would read "0s".
  if (remaining < seconds(1)) return "1s";
  const std::int64_t total = duration_cast<seconds>(remaining).count();
  const std::int64_t days = total / 86400;
  const std::int64_t hours = (total / 3600) % 24;
  const std::int64_t minutes = (total / 60) % 60;
  const std::int64_t secs = total % 60;
  // Smaller units are dropped: 11,259 seconds read "3h 7m", 90 seconds "1m", and a day and 59
  // minutes "1d".
  if (days >= 1) {
    return hours == 0 ? std::to_string(days) + "d" : std::to_string(days) + "d " + std::to_string(hours) + "h";
  }
  if (hours == 0) return minutes > 0 ? std::to_string(minutes) + "m" : std::to_string(secs) + "s";
  return minutes == 0 ? std::to_string(hours) + "h" : std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

std::string ReputationNameplate::untilHigherRankText(std::chrono::microseconds remaining,
                                                     sim::PlayerReputation current) {
  if (current == sim::PlayerReputation::peaceful) return "Highest standing";
  // Standing improves one step at a time, so hostile leads to neutral and never straight to
  // peaceful.
  const sim::PlayerReputation next =
      current == sim::PlayerReputation::hostile ? sim::PlayerReputation::neutral : sim::PlayerReputation::peaceful;
  const std::string r = formatRemaining(remaining);
  if (r.empty()) return "Until " + displayName(next);
  return r + " until " + displayName(next);
}

}  // namespace quill::client
