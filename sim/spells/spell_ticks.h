#pragma once
// The spell steps of the world tick, in the order the facade runs them.
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

struct SpellContext;

// Per actor in table order: the spell cooldowns, the stalk focus, the breath
// of forest's pulses, the haste's mana upkeep, and the deny-death and
// perseverance toggles with their bills (the offensive lockout counts down in
// the combat buff step before). Answers the toggles that ended and the
// perseverance pulses.
[[nodiscard]] std::vector<SimEvent> tickActorSpellTimers(SpellContext ctx, double dt);
// The actor spell timers, then every effect over time.
[[nodiscard]] std::vector<SimEvent> tickSpellBuffs(SpellContext ctx, double dt);

}  // namespace quill::sim
