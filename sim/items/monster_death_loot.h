#pragma once
// What a dead monster leaves: a boss chest for those who earned it, or coins
// and item drops on the ground around the corpse. The kill path of the
// combat rules calls applyMonsterDeathLoot once per kill, before the monster
// record is removed.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/items/boss_chest_authority.h"
#include "sim/items/boss_chest_records.h"
#include "sim/items/loot_rolls.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;

struct MonsterDrops {
  std::vector<CurrencyDrop> currency;
  std::vector<LootDrop> items;
};

// What rules above the loot add to a kill's drops (a heartborn's chart):
// `intoChest` gets the ids a boss chest shares among and a way to add an
// item to one of those shares, before the chest is shown to anyone;
// `onGround` runs when the kill leaves no chest. Each answers its events.
struct KillLootExtras {
  BossChestAuthority::ShareExtras intoChest;
  std::function<std::vector<SimEvent>()> onGround;
};

// Unknown monsters and summons drop nothing.
[[nodiscard]] std::vector<SimEvent> applyMonsterDeathLoot(HeadlessDungeonState& world, const EntityKilledEvent& kill,
                                                          const std::set<std::string>& looters = {},
                                                          const KillLootExtras& extras = {});
[[nodiscard]] MonsterDrops _rollMonsterDrops(HeadlessDungeonState& world, const HeadlessMonsterSnapshot& monster,
                                             const CreatureBalanceEntry* entry);
// One eligible actor's share of a boss chest; every record has an empty key.
[[nodiscard]] std::vector<GroundLootSnapshot> rollBossLootFor(HeadlessDungeonState& world, const HeadlessActor& actor,
                                                              const HeadlessMonsterSnapshot& boss,
                                                              std::vector<SimEvent>& chestEvents,
                                                              const std::optional<BossSummonRecord>& summon,
                                                              std::int64_t tileX, std::int64_t tileY);
[[nodiscard]] GroundLootSnapshot _itemDropSnapshot(HeadlessDungeonState& world, const LootDrop& drop,
                                                   std::int64_t floorId, const std::string& lootKey, std::int64_t tileX,
                                                   std::int64_t tileY);
[[nodiscard]] GroundLootSnapshot _currencySnapshot(const CurrencyDrop& drop, std::int64_t floorId,
                                                   const std::string& lootKey, std::int64_t tileX, std::int64_t tileY);

}  // namespace quill::sim
