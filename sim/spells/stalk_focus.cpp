/*
 * Advances one actor's bonus by one time step, with the result left in the actor's own fields.
 * While stalk is set, a missing mark is adopted, its position is looked up and the bonus is
 * accumulated. Once stalk ends, the linger runs down first, and then bonus and mark are cleared
 * together.
 */
#include "sim/spells/stalk_focus.h"

#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

struct Pos {
  double x, y;
};

// A monster mark is tried before an actor mark. An id that no longer leads to a living target on
// the actor's floor is dropped here, so a later stalking tick can adopt another.
std::optional<Pos> markPosition(HeadlessActor& a, HeadlessDungeonState& world) {
  if (a.stalkFocusMarkEntityId) {
    const HeadlessMonsterSnapshot* m = world.monster(*a.stalkFocusMarkEntityId);
    if (m != nullptr && m->alive && m->floorId == a.floorId) return Pos{m->x, m->y};
    a.stalkFocusMarkEntityId.reset();
  }
  if (a.stalkFocusMarkActorId) {
    const HeadlessActor* t = world.actorState(*a.stalkFocusMarkActorId);
    if (t != nullptr && t->hp >= 1 && t->floorId == a.floorId) return Pos{t->x, t->y};
    a.stalkFocusMarkActorId.reset();
  }
  return std::nullopt;
}

}  // namespace

void tickStalkFocus(HeadlessActor& a, HeadlessDungeonState& world, SpellRulePorts& ports, double dt) {
  if (!(dt > 0)) return;
  if (a.stalk) {
    a.stalkFocusLingerSeconds = 0;
    if (!a.stalkFocusMarkEntityId && !a.stalkFocusMarkActorId) adoptStalkFocusMark(a);
    const auto pos = markPosition(a, world);
    if (!pos) return;
    // Diagonals count as one step: offsets (3, 1) and (3, 3) are both in position, (4, 0) and (2,
    // 2) are not.
    const bool inPosition =
        chebyshevTileDistance(a.tileX(), a.tileY(), creatureTile(pos->x), creatureTile(pos->y)) == 3;
    a.stalkFocusBonus = accumulateStalkFocusBonus(inPosition, a.stalkFocusBonus, dt * ports.stalkFocusGainPerSecond(a));
    return;
  }
  if (a.stalkFocusLingerSeconds > 0) {
    a.stalkFocusLingerSeconds = tickStalkFocusLinger(dt, a.stalkFocusLingerSeconds);
    if (a.stalkFocusLingerSeconds > 0) return;
    a.stalkFocusBonus = 0;
    clearStalkFocusMark(a);
    return;
  }
  if (a.stalkFocusBonus > 0) {
    a.stalkFocusBonus = 0;
    clearStalkFocusMark(a);
  }
}

}  // namespace quill::sim
