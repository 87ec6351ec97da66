#pragma once
// Using a rune from the bag: an elemental rune fires one paid attack of its
// own element at a living monster or player; the Magic Wall rune blocks one
// walkable tile in reach for a while. The rune is spent only once every check
// here passed; what combat then makes of the attack does not give it back.
// Every refusal is silent and changes nothing.
#include <vector>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
class CombatAuthorityPorts;

class RuneAuthority {
 public:
  static constexpr std::int64_t kMagicWallSpell = 9062;

  [[nodiscard]] static std::vector<SimEvent> applyUseRune(const UseRuneIntent& intent, HeadlessDungeonState& world,
                                                          CombatAuthorityPorts& ports);
};

}  // namespace quill::sim
