/*
 * Keeps taunts as entries in world.spells.taunts, keyed by monster id, each naming the taunter and
 * the seconds left. A cast of the challenge fills the map, the lookup of a forced target checks
 * one entry against the monsters' own rule and may erase it, and the tick leaves the countdown to
 * that same rule set.
 */
#include "sim/spells/spell_crowd_control.h"

#include <algorithm>

#include "sim/monsters/monster_taunts.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Stairs inside a non-PvP area do not count as protected, so a player standing on one can still
// taunt.
bool protectedTile(const HeadlessDungeonState& w, const HeadlessActor& a) {
  const std::int64_t x = a.tileX(), y = a.tileY();
  return w.isNonPvpTile(a.floorId, x, y) && !w.isStairTile(a.floorId, x, y);
}

}  // namespace

std::vector<std::int64_t> ChallengeTaunt::apply(HeadlessDungeonState& world, SpellRulePorts&,
                                                const HeadlessActor& taunter, std::int64_t radius, double seconds) {
  // Written as !(seconds > 0) so that a NaN duration is refused too.
  if (taunter.hp <= 0 || !(seconds > 0) || radius <= 0 || protectedTile(world, taunter)) return {};
  const std::int64_t tx = taunter.tileX(), ty = taunter.tileY();
  std::vector<std::int64_t> ids;
  world.monsters.forEach([&](std::int64_t id, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (!m->alive || m->isFriendly() || m->aiType == MonsterAiType::idle || m->stunRemainingSeconds > 0 ||
        m->freezeRemainingSeconds > 0 || m->floorId != taunter.floorId) {
      return;
    }
    const std::int64_t mx = creatureTile(m->x), my = creatureTile(m->y);
    if (chebyshevTileDistance(tx, ty, mx, my) > radius) return;
    if (!hostileSpellLineClear(world, taunter.floorId, tx, ty, mx, my)) return;
    ids.push_back(id);
  });
  // A new taunt replaces the monster's earlier one, taunter and time alike, even when the earlier
  // one had longer to run.
  for (std::int64_t id : ids) world.spells.taunts.insert_or_assign(id, ChallengeTauntState{taunter.id, seconds});
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The monsters' own rule decides whether a taunt holds; a taunt that no
// longer does is dropped here as in the countdown.
HeadlessActor* ChallengeTaunt::forcedTarget(HeadlessDungeonState& world, SpellRulePorts&,
                                            const HeadlessMonsterSnapshot& monster) {
  const ChallengeTauntState* t = world.spells.taunts.get(monster.entityId);
  if (t == nullptr) return nullptr;
  const HeadlessActor* a = MonsterTaunts::holdingTaunter(world, monster, *t);
  if (a == nullptr) {
    world.spells.taunts.erase(monster.entityId);
    return nullptr;
  }
  // The rule's answer is held as const, so the actor is fetched again by id for a caller that may
  // change it.
  return world.actorState(a->id);
}

void ChallengeTaunt::tick(HeadlessDungeonState& world, SpellRulePorts&, double dt) {
  MonsterTaunts::tick(world, dt);
}

}  // namespace quill::sim
