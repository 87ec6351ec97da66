#pragma once
// The spell steps of the world tick, in the order the facade runs them.
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

struct SpellContext;

// The buff step of the world tick. Per actor in table order: the offensive
// lockout, the spell cooldowns, the stalk focus, the combat timers before
// healing, the breath of forest's pulses, the haste's mana upkeep, the combat
// timers after healing, the deny-death and perseverance bills, and the
// regeneration; then the crowd-control countdown of every actor and every
// effect over time.
[[nodiscard]] std::vector<SimEvent> tickSpellBuffs(SpellContext ctx, double dt);

}  // namespace quill::sim
