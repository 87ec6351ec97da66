#pragma once
// The texts of a player's open-world standing: how long until it improves by
// one step, written short ("3h 7m until Neutral"), for the row under the
// standing's name. The standing and its timing are the world's; these only
// phrase them.
#include <chrono>
#include <string>

#include "sim/party/reputation.h"

namespace quill::client {

class ReputationNameplate {
 public:
  // "Peaceful", "Neutral" or "Hostile".
  [[nodiscard]] static std::string displayName(sim::PlayerReputation reputation);
  // Whole units, largest first and at most two: 2d 5h, 3h 7m, 45m, 12s.
  // Nothing for no time left; any time under a second reads 1s.
  [[nodiscard]] static std::string formatRemaining(std::chrono::microseconds remaining);
  // "Highest standing" for the peaceful; else the time until the next
  // higher standing ("Until Neutral" when no time is left to count).
  [[nodiscard]] static std::string untilHigherRankText(std::chrono::microseconds remaining,
                                                       sim::PlayerReputation current);
};

}  // namespace quill::client
