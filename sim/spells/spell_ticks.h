#pragma once
// The spell steps of the world tick, in the order the facade runs them.
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

struct SpellContext;

// Per actor in table order: the spell cooldowns and the stalk focus (the
// offensive lockout counts down in the combat buff step before).
void tickActorSpellTimers(SpellContext ctx, double dt);
// The actor spell timers, then every effect over time.
[[nodiscard]] std::vector<SimEvent> tickSpellBuffs(SpellContext ctx, double dt);

}  // namespace quill::sim
