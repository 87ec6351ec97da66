#include "sim/spells/spell_ticks.h"

#include "sim/spells/dot_authority.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/stalk_focus.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

void tickActorSpellTimers(SpellContext ctx, double dt) {
  for (const std::string& id : ctx.world.actors.keys()) {
    HeadlessActor* a = ctx.world.actorState(id);
    if (a == nullptr) continue;
    SpellCastGate::tickSpellCooldowns(*a, dt);
    tickStalkFocus(*a, ctx.world, ctx.ports, dt);
  }
}

std::vector<SimEvent> tickSpellBuffs(SpellContext ctx, double dt) {
  tickActorSpellTimers(ctx, dt);
  return DotAuthority::tickAll(ctx, dt);
}

}  // namespace quill::sim
