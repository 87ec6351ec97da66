/*
 * Turns a catalog entry into a monster in two stages, so a caller can change the values in
 * between. resolve copies the entry into a plain record, applyResolved writes that record over a
 * monster, and spawnResolved does so on a fresh monster, adds place and health and hands it to the
 * world. Nothing here keeps state of its own.
 */
#include "sim/monsters/monster_balance_authority.h"

#include "imports/creature_balance.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

std::optional<ResolvedMonsterBalance> MonsterBalanceAuthority::resolve(std::int64_t creatureId) {
  const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(creatureId);
  if (e == nullptr) return std::nullopt;
  ResolvedMonsterBalance r;
  r.creatureId = creatureId;
  // A catalog entry with an empty name still gives a monster that can be shown by name.
  r.name = e->displayName.empty() ? "Monster" : e->displayName;
  r.hp = e->hp;
  r.damage = e->damage;
  r.speed = e->speed;
  r.experience = CreatureBalanceData::experienceFor(creatureId);
  r.aiType = e->ai;
  r.attackRangeTiles = e->attackRangeTiles;
  r.kiteDistanceTiles = e->kiteDistanceTiles;
  r.targetSwitchIntervalSeconds = e->targetSwitchIntervalSeconds;
  r.rangedAttacks = e->rangedAttacks;
  r.healingSpells = e->healingSpells;
  r.specialSpellIds = e->specialSpellIds;
  r.armor = e->armor;
  r.resistances = e->resistances;
  return r;
}

// Sets maxHp but leaves hp alone, so a caller that lowers the maximum of a living monster must
// bring hp into range itself.
void MonsterBalanceAuthority::applyResolved(HeadlessMonsterSnapshot& m, const ResolvedMonsterBalance& b) {
  m.creatureId = b.creatureId;
  m.spriteId = b.creatureId;
  m.name = b.name;
  m.maxHp = b.hp;
  m.damage = b.damage;
  m.speed = b.speed;
  m.experienceReward = b.experience;
  m.aiType = b.aiType;
  m.attackRangeTiles = b.attackRangeTiles;
  m.kiteDistanceTiles = b.kiteDistanceTiles;
  m.targetSwitchIntervalSeconds = b.targetSwitchIntervalSeconds;
  m.rangedAttacks = b.rangedAttacks;
  m.healingSpells = b.healingSpells;
  m.specialSpellIds = b.specialSpellIds;
  m.armor = b.armor;
  m.resistances = b.resistances;
}

std::int64_t MonsterBalanceAuthority::spawnResolved(HeadlessDungeonState& world, const ResolvedMonsterBalance& b,
                                                    std::int64_t floorId, std::int64_t tileX, std::int64_t tileY,
                                                    const SpawnResolvedOptions& options) {
  HeadlessMonsterSnapshot m;
  applyResolved(m, b);
  m.floorId = floorId;
  // Tiles are 16 pixels wide, so tile 10 becomes pixel 160. The same point is kept as the spawn
  // position, which roaming uses as home.
  m.x = static_cast<double>(tileX) * 16.0;
  m.y = static_cast<double>(tileY) * 16.0;
  m.spawnWorldX = m.x;
  m.spawnWorldY = m.y;
  m.hp = b.hp;
  // Overrides what applyResolved wrote. An option of 0 stays 0, since only an absent option falls
  // back to the balance.
  m.experienceReward = options.experienceReward.value_or(b.experience);
  return world.spawnMonster(std::move(m)).entityId;
}

EntitySnapshotEvent MonsterBalanceAuthority::spawnSnapshotEvent(const HeadlessMonsterSnapshot& m) {
  // A monster just spawned stands still, so the world's own snapshot of it is
  // the spawn's snapshot.
  return HeadlessDungeonState::_entitySnapshotEvent(m);
}

}  // namespace quill::sim
