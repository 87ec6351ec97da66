#pragma once
// A world's rates as a player reads them, in parts each put in the player's
// language on its own.
#include <string>
#include <utility>
#include <vector>

#include "sim/world/world_rates.h"

namespace quill::sim {

// One part of a world's rates as a player reads them: an English template
// ("{xp} XP - {loot} loot") and the values of its placeholders, so that each
// part is shown in the player's language. In English the parts, filled and
// joined by " - ", read "1x XP - 1x loot - Hard - 2x regen".
struct WorldRatesPart {
  std::string text;
  std::vector<std::pair<std::string, std::string>> values;
  bool operator==(const WorldRatesPart&) const = default;
};

// The rates' parts in order: experience and loot, then the difficulty,
// proficiency and regeneration where they differ from the defaults.
[[nodiscard]] std::vector<WorldRatesPart> worldRatesParts(const WorldRates& rates);

}  // namespace quill::sim
