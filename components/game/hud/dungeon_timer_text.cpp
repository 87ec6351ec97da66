/*
 * Turns a count of seconds into the plate's wording and its urgent flag.
 */
#include "components/game/hud/dungeon_timer_text.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

DungeonTimerLine dungeonTimerLine(double remainingSeconds) {
  // NaN or infinity shows 999999; 10.2 becomes 11, not yet urgent.
  const double up = std::isfinite(remainingSeconds) ? std::ceil(remainingSeconds) : 999'999.0;
  const auto n = static_cast<std::int64_t>(std::clamp(up, 1.0, 999'999.0));
  return {"Dungeon closes in " + std::to_string(n), n, n <= 10};
}

}  // namespace quill::client
