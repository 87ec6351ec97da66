/*
 * Answers whom a taunted monster must attack and ages the taunts kept in world.spells.taunts. Both
 * forcedTarget and tick judge a taunt through holdingTaunter, so one set of conditions decides
 * both. Within a step tick must run before forcedTarget is asked, because forcedTarget does not
 * look at the remaining seconds.
 */
#include "sim/monsters/monster_taunts.h"

#include <vector>

#include "sim/combat/attack_rules.h"
#include "sim/monsters/monster_authority.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

const HeadlessActor* MonsterTaunts::holdingTaunter(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& m,
                                                   const ChallengeTauntState& taunt) {
  const HeadlessActor* a = world.actorState(taunt.taunterActorId);
  if (a == nullptr || a->hp <= 0 || a->connectionLost || a->floorId != m.floorId ||
      NonPvpAuthority::isActorProtected(world, a)) {
    return nullptr;
  }
  return a;
}

const HeadlessActor* MonsterTaunts::forcedTarget(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& m) {
  const ChallengeTauntState* t = world.spells.taunts.get(m.entityId);
  return t == nullptr ? nullptr : holdingTaunter(world, m, *t);
}

void MonsterTaunts::tick(HeadlessDungeonState& world, double dt) {
  if (world.spells.taunts.empty()) return;
  std::vector<std::int64_t> ended;
  world.spells.taunts.forEach([&](std::int64_t id, ChallengeTauntState& t) {
    t.remainingSeconds -= dt;
    const HeadlessMonsterSnapshot* m = world.monster(id);
    if (t.remainingSeconds <= 0 || m == nullptr || !m->alive || holdingTaunter(world, *m, t) == nullptr) {
      // Ids are only gathered here and erased after the walk, so the table does not change while
      // forEach runs over it.
      ended.push_back(id);
    }
  });
  for (const std::int64_t id : ended) world.spells.taunts.erase(id);
}

}  // namespace quill::sim
