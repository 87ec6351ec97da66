/*
 * Writes the damage-over-time state of a hit onto the victim's record in the world, with one
 * variant for actors and one for monsters. Nothing is dealt here, and the caller is not told
 * whether the effect took. Burning overwrites its earlier state, while bleeding adds to the damage
 * still owed. The two variants must change together to keep both kinds of victim under the same
 * rules.
 */
#include "sim/combat/dot_starts.h"

#include <algorithm>

#include "sim/combat/combat_math.h"
#include "sim/core/numbers.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

std::int64_t BleedingMath::spellBleedTotalForHit(std::int64_t hitDamage) noexcept {
  if (hitDamage < 1) return 0;
  // A hit of 5 gives 2.5, rounded to 3; a hit of 1 gives 0.5, rounded to 1.
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(hitDamage) / 2.0));
}

void DotStarts::startBurningActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t perTick,
                                  const std::optional<std::string>& source, std::int64_t count, double duration,
                                  double interval) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || a->hp <= 0) return;
  // The tick timer restarts too, so no progress of an earlier burn carries into the new schedule.
  a->burningSeconds = duration, a->burningTickSeconds = 0, a->burningTicksDelivered = 0;
  a->burningTickIntervalSeconds = interval, a->burningTickCount = count, a->burningDamagePerTick = perTick;
  a->burningSourceActorId = source;
}

void DotStarts::startBurningMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t perTick,
                                    const std::optional<std::string>& source, std::int64_t count, double duration,
                                    double interval) {
  HeadlessMonsterSnapshot* m = world.monster(entityId);
  // Monsters are judged by their alive flag here, actors by their health.
  if (m == nullptr || !m->alive) return;
  m->burningRemainingSeconds = duration, m->burningTickAccum = 0, m->burningTicksDelivered = 0;
  m->burningTickIntervalSeconds = interval, m->burningTickCount = count, m->burningDamagePerTick = perTick;
  m->burningSourceActorId = source;
}

void DotStarts::startBleedingActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t hitDamage,
                                   const std::optional<std::string>& source, double duration) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || a->hp <= 0) return;
  const std::int64_t total = BleedingMath::spellBleedTotalForHit(hitDamage);
  // Leaving before any write keeps a hit without damage from renewing an older bleed's time or
  // taking over its source.
  if (total <= 0) return;
  a->bleedingRemainingDamage = saturatingAdd(a->bleedingRemainingDamage, total);
  a->bleedingSeconds = duration;
  a->bleedingTicksDelivered = 0;
  a->bleedingSourceActorId = source;
}

void DotStarts::startBleedingMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t hitDamage,
                                     const std::optional<std::string>& source, double duration) {
  HeadlessMonsterSnapshot* m = world.monster(entityId);
  if (m == nullptr || !m->alive) return;
  const std::int64_t total = BleedingMath::spellBleedTotalForHit(hitDamage);
  if (total <= 0) return;
  // With 4 still owed, a hit of 9 adds 5 and leaves 9 owed, and the newest source then stands for
  // the whole sum.
  m->bleedingRemainingDamage = saturatingAdd(m->bleedingRemainingDamage, total);
  m->bleedingRemainingSeconds = duration;
  m->bleedingTicksDelivered = 0;
  m->bleedingSourceActorId = source;
}

}  // namespace quill::sim
