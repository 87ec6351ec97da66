/*
 * Answers freeze, damage and projectile questions through two virtual calls, monster() and
 * worldState(), which a derived class supplies. Freezes live on the monster record, while damage
 * marks live in a set that beginCombatTick empties, so marks from one tick last until that call.
 * resolveCombatRng also falls back on worldState() to find a random source.
 */
#include "sim/combat/combat_ports.h"

#include "sim/core/random.h"

namespace quill::sim {

bool CombatAuthorityPortsBase::isMonsterFrozen(std::int64_t entityId) {
  const HeadlessMonsterSnapshot* m = monster(entityId);
  return m != nullptr && m->freezeRemainingSeconds > 0;
}

void CombatAuthorityPortsBase::applyMonsterFreeze(std::int64_t entityId, double seconds) {
  // The new time replaces what is left and is not added to it: 2 seconds on a monster with 5
  // remaining leaves 2.
  if (HeadlessMonsterSnapshot* m = monster(entityId)) m->freezeRemainingSeconds = seconds;
}

void CombatAuthorityPortsBase::clearMonsterFreeze(std::int64_t entityId) {
  if (HeadlessMonsterSnapshot* m = monster(entityId)) m->freezeRemainingSeconds = 0;
}

void CombatAuthorityPortsBase::recordMonsterDamagedThisTick(std::int64_t entityId, std::int64_t damage) {
  // A hit that dealt 0 leaves no mark, and repeated hits keep a single one.
  if (damage > 0) _damagedThisTick.insert(entityId);
}

bool CombatAuthorityPortsBase::wasMonsterDamagedThisTick(std::int64_t entityId) const {
  return _damagedThisTick.contains(entityId);
}

bool CombatAuthorityPortsBase::magicWallAt(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  const HeadlessDungeonState* w = worldState();
  return w != nullptr && w->magicWallAt(floorId, x, y);
}

bool CombatAuthorityPortsBase::projectileLineClear(std::int64_t floorId, std::int64_t x0, std::int64_t y0,
                                                   std::int64_t x1, std::int64_t y1) {
  const HeadlessDungeonState* w = worldState();
  return w == nullptr || w->projectileLineClear(floorId, x0, y0, x1, y1);
}

std::pair<std::int64_t, std::int64_t> CombatAuthorityPortsBase::projectileImpactTile(std::int64_t floorId,
                                                                                     std::int64_t x0, std::int64_t y0,
                                                                                     std::int64_t x1, std::int64_t y1) {
  const HeadlessDungeonState* w = worldState();
  if (w == nullptr) return {x1, y1};
  const TileXY t = w->projectileImpactTile(floorId, x0, y0, x1, y1);
  return {t.x, t.y};
}

Random& resolveCombatRng(const CombatRngOptions& options, std::unique_ptr<Random>& owned) {
  if (options.override != nullptr) return *options.override;
  HeadlessDungeonState* world = options.world;
  if (world == nullptr && options.ports != nullptr) world = options.ports->worldState();
  if (world != nullptr) return world->random();
  // Assigning here destroys whatever `owned` held before, so a reference from an earlier call with
  // the same `owned` dangles.
  owned = std::make_unique<DefaultRandom>();
  return *owned;
}

}  // namespace quill::sim
