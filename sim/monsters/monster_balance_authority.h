#pragma once
// Monsters made from the creature balance outside a floor's own spawn plan:
// the night reign's waves and bosses, summoning altars, restored monsters and
// summon spells. A resolved balance is a plain copy of the catalog's values,
// so a rule may alter it (a boss five times as tough) before it spawns.
//
// Built into the world library: the world's own monster rules sit beside it
// and the rules above the world call it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imports/monster_readers.h"
#include "sim/protocol/messages_session.h"

namespace quill::sim {

class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;

struct ResolvedMonsterBalance {
  std::int64_t creatureId = 0;
  std::string name = "Monster";
  std::int64_t hp = 1;
  std::int64_t damage = 10;
  double speed = 40;
  std::int64_t experience = 0;
  MonsterAiType aiType = MonsterAiType::melee;
  std::int64_t attackRangeTiles = 1;
  std::optional<std::int64_t> kiteDistanceTiles;
  std::optional<double> targetSwitchIntervalSeconds;
  std::vector<MonsterRangedAttack> rangedAttacks;
  std::vector<MonsterHealingSpell> healingSpells;
  std::vector<std::int64_t> specialSpellIds;
  std::int64_t armor = 0;
  CreatureResistanceSheet resistances;
};

struct SpawnResolvedOptions {
  // In place of the balance's experience; 0 spawns a monster worth nothing.
  std::optional<std::int64_t> experienceReward;
};

class MonsterBalanceAuthority {
 public:
  // None for a creature the catalog lacks: callers skip the spawn.
  [[nodiscard]] static std::optional<ResolvedMonsterBalance> resolve(std::int64_t creatureId);
  // A hostile monster at the tile, homed there, with a fresh entity id.
  // The fighting values a resolved balance gives a monster (its kind, name,
  // maximum hit points, damage, reach, spells, armour, experience); where it
  // stands and how hurt it is are the caller's.
  static void applyResolved(HeadlessMonsterSnapshot& monster, const ResolvedMonsterBalance& balance);
  [[nodiscard]] static std::int64_t spawnResolved(HeadlessDungeonState& world, const ResolvedMonsterBalance& balance,
                                                  std::int64_t floorId, std::int64_t tileX, std::int64_t tileY,
                                                  const SpawnResolvedOptions& options = {});
  // The snapshot that announces a monster just spawned: standing, not moving.
  [[nodiscard]] static EntitySnapshotEvent spawnSnapshotEvent(const HeadlessMonsterSnapshot& monster);
};

}  // namespace quill::sim
