/*
 * Decides what a killed monster leaves: coins, table items, forge recipes and, for a boss, one
 * player's share of them. applyMonsterDeathLoot first offers the kill to the boss chest rules and
 * drops loot on the ground only when they do not answer; rollBossLootFor builds a share as a list
 * of piles without placing them. Both use the same roll for coins and items. That roll draws from
 * the world's loot random source, so the order of the steps decides what a given seed yields.
 */
#include "sim/items/monster_death_loot.h"

#include "sim/core/numbers.h"
#include "sim/forge/forge_drop_rolls.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/boss_chest_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_bindings.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

TileXY monsterDeathTileOf(const HeadlessMonsterSnapshot& m) {
  // A tile is 16 units wide: x 35 is in tile 2, and floor division puts -1 in tile -1, where plain
  // division would give 0.
  return {floorDiv(saturatingInt(m.x), 16), floorDiv(saturatingInt(m.y), 16)};
}

bool isSummon(const HeadlessMonsterSnapshot& m) {
  return m.disposition.summonId.has_value() || m.disposition.ownerActorId.has_value();
}

// The forge recipes a player finds on a creature it earned: each is
// reserved for that player and bound to it, so no one else takes a pattern
// meant for them.
std::vector<std::int64_t> forgeRecipesFoundBy(HeadlessDungeonState& world, const HeadlessActor& finder,
                                              const HeadlessMonsterSnapshot& monster,
                                              const CreatureBalanceEntry* entry) {
  // No draw is made for a creature without a positive group, and the reads of entry and its group
  // below rely on this test.
  if (entry == nullptr || entry->group.value_or(0) <= 0) return {};
  const ForgeKillFacts facts{.creatureGroup = *entry->group,
                             .boss = entry->role == CreatureProgressionRole::boss,
                             .namedBoss = entry->namedBoss,
                             .champion = entry->champion,
                             .riteGroups = entry->riteGroups};
  const Land* land = world.landForFloor(monster.floorId);
  const ForgeDropRates rates{.multiplier = static_cast<double>(world.worldRates().dropRateMultiplier),
                             .percent = static_cast<double>(world.dropRatePercent())};
  // The exclusions are worked out from the finder's codex and inventory at each roll, so they
  // follow what the player holds by then. A floor for which no land is found rolls as mainland.
  return ForgeDropRolls::rollKill(facts, ForgeDropRolls::excludedRecipes(finder.forgeCodex, finder.inventory),
                                  land != nullptr ? *land : Lands::mainland(), rates, world.lootRandom());
}

// A kill that leaves no chest drops the killer's recipes on the ground by the corpse.
std::vector<SimEvent> forgeRecipeDrops(HeadlessDungeonState& world, const EntityKilledEvent& kill,
                                       const HeadlessMonsterSnapshot& monster, const CreatureBalanceEntry* entry,
                                       TileXY tile) {
  const HeadlessActor* killer = world.actorState(kill.actorId);
  if (killer == nullptr) return {};
  std::vector<SimEvent> events;
  // The reservation is made under the binding key, not the actor id, the same key a boss share
  // uses for its recipes.
  const std::string owner = bindingAccountKey(*killer);
  for (const std::int64_t id : forgeRecipesFoundBy(world, *killer, monster, entry)) {
    auto e = world.spawnReservedLoot(owner, monster.floorId, id, tile.x, tile.y);
    events.insert(events.end(), std::make_move_iterator(e.begin()), std::make_move_iterator(e.end()));
  }
  return events;
}

}  // namespace

GroundLootSnapshot _itemDropSnapshot(HeadlessDungeonState& world, const LootDrop& drop, std::int64_t floorId,
                                     const std::string& lootKey, std::int64_t tileX, std::int64_t tileY) {
  GroundLootSnapshot s;
  s.lootKey = lootKey;
  s.floorId = floorId;
  s.tileX = tileX;
  s.tileY = tileY;
  s.itemClassId = drop.itemClassId;
  s.count = drop.count;
  // The element is resolved with the loot random source, so building a snapshot can use up a draw:
  // build one per drop, in drop order.
  s.attackElement = SimWandInfusion::resolveElement(drop.itemClassId, &world.lootRandom());
  s.materialTier = drop.materialTier;
  return s;
}

GroundLootSnapshot _currencySnapshot(const CurrencyDrop& drop, std::int64_t floorId, const std::string& lootKey,
                                     std::int64_t tileX, std::int64_t tileY) {
  GroundLootSnapshot s;
  s.lootKey = lootKey;
  s.floorId = floorId;
  s.tileX = tileX;
  s.tileY = tileY;
  s.itemClassId = drop.metal == CurrencyMetal::gold ? 2151 : drop.metal == CurrencyMetal::platinum ? 2155 : 2159;
  // The pile counts as one item and its coins are in currencyAmount: 45 platinum has count 1,
  // currencyAmount 45 and gold 45 times the metal's unit.
  s.gold = saturatingMul(drop.coins, currencyUnitGold(drop.metal));
  s.currencyAmount = drop.coins;
  s.count = 1;
  s.isCurrency = true;
  return s;
}

MonsterDrops _rollMonsterDrops(HeadlessDungeonState& world, const HeadlessMonsterSnapshot& monster,
                               const CreatureBalanceEntry* entry) {
  // The catalog's values win over the monster's own. A creature without an entry still rolls gold,
  // from its maxHp, and the two universal jewels, since only its table rows are missing.
  const std::int64_t maxHp = entry != nullptr ? entry->hp : monster.maxHp;
  const std::int64_t experience =
      entry != nullptr ? entry->experience : CreatureBalanceData::experienceFor(monster.spriteId);
  const std::int64_t multiplier = sanitizeRateMultiplier(world.worldRates().dropRateMultiplier);
  const std::int64_t bonus = world.dropRatePercent();
  MonsterDrops drops;
  // Gold is rolled before the items and from the same source; swapping them would change both for
  // a given seed.
  drops.currency = rollGoldPileAmounts(multiplier, experience, maxHp, entry != nullptr ? entry->group : std::nullopt,
                                       world.lootRandom(), bonus);
  static const std::vector<LootTableRow> kNoRows;
  const std::vector<LootDrop> items = rollMonsterItemDrops(entry != nullptr ? entry->loot : kNoRows, world.lootRandom(),
                                                           multiplier, &itemIdsInGroupPool, bonus);
  PartitionedLootDrops parted = partitionCurrencyLootDrops(items);
  drops.items = std::move(parted.items);
  // Coins that came out of the table join the rolled gold, so callers find no coins among the
  // items.
  drops.currency.insert(drops.currency.end(), parted.currency.begin(), parted.currency.end());
  return drops;
}

std::vector<GroundLootSnapshot> rollBossLootFor(HeadlessDungeonState& world, const HeadlessActor& actor,
                                                const HeadlessMonsterSnapshot& boss, std::vector<SimEvent>& chestEvents,
                                                const std::optional<BossSummonRecord>& summon, std::int64_t tileX,
                                                std::int64_t tileY) {
  const CreatureBalanceEntry* entry = CreatureBalanceData::entryFor(boss.spriteId);
  // Rolled anew at each call, so two sharers of one boss get independent loot.
  const MonsterDrops drops = _rollMonsterDrops(world, boss, entry);
  std::vector<GroundLootSnapshot> share;
  for (const CurrencyDrop& c : drops.currency) {
    if (c.coins > 0) share.push_back(_currencySnapshot(c, boss.floorId, "", tileX, tileY));
  }
  for (const LootDrop& d : drops.items) share.push_back(_itemDropSnapshot(world, d, boss.floorId, "", tileX, tileY));
  // Every sharer finds recipes of its own in its share, not only the one
  // who struck last: a boss leaves each a base pattern it lacks while one is left.
  const std::string owner = bindingAccountKey(actor);
  for (const std::int64_t id : forgeRecipesFoundBy(world, actor, boss, entry)) {
    GroundLootSnapshot s;
    s.floorId = boss.floorId;
    s.tileX = tileX;
    s.tileY = tileY;
    s.itemClassId = id;
    s.count = 1;
    s.boundPlayerName = owner;
    s.reservedFor = owner;
    share.push_back(std::move(s));
  }
  // Trophy and token go only to the player who summoned the boss. The trophy needs the catalog
  // entry, the token only the item ids in the summon record.
  if (summon && summon->summonerActorId == actor.id) {
    if (entry != nullptr) {
      if (const auto trophy = BossLootRules::summonerTrophy(entry->loot)) {
        share.push_back(_itemDropSnapshot(world, *trophy, boss.floorId, "", tileX, tileY));
      }
    }
    if (const auto token = BossLootRules::summonerTokenItemId(summon->itemIds)) {
      share.push_back(_itemDropSnapshot(world, LootDrop{*token, 1, 0}, boss.floorId, "", tileX, tileY));
    }
  }
  // Last, so the skin draws never shift the chest's own rolls.
  if (HeadlessActor* owner = world.actorState(actor.id)) {
    for (ForgeSkinsEvent& e : ForgeSkinAuthority::rollBossKill(*owner, entry, world.random(), summon.has_value())) {
      chestEvents.emplace_back(std::move(e));
    }
  }
  return share;
}

std::vector<SimEvent> applyMonsterDeathLoot(HeadlessDungeonState& world, const EntityKilledEvent& kill,
                                            const std::set<std::string>&, const KillLootExtras& extras) {
  // The monster must still be in the world when this runs, since its floor, position and sprite
  // are read from it; a kill whose monster is gone drops nothing.
  const HeadlessMonsterSnapshot* found = world.monster(kill.entityId);
  // A minion called by a monster's spell drops nothing: its caller calls
  // again every cooldown, so loot from minions would be an endless farm.
  if (found == nullptr || isSummon(*found) || world.monsterSpellSummonRegistry.isMinion(kill.entityId)) return {};
  // The chest rules may change the registries; work on a copy of the record.
  const HeadlessMonsterSnapshot monster = *found;
  const CreatureBalanceEntry* entry = CreatureBalanceData::entryFor(monster.spriteId);
  const TileXY tile = monsterDeathTileOf(monster);
  // An answer from the chest rules ends the kill here, even an empty list: nothing falls on the
  // ground and onGround is not called.
  if (auto chest = BossChestAuthority::onBossKilled(world, monster, extras.intoChest)) {
    return std::move(*chest);
  }

  const MonsterDrops drops = _rollMonsterDrops(world, monster, entry);
  std::vector<SimEvent> events;
  for (const CurrencyDrop& c : drops.currency) {
    auto e = world.spawnGroundCurrencyPile(c.metal, c.coins, monster.floorId, tile.x, tile.y);
    events.insert(events.end(), std::make_move_iterator(e.begin()), std::make_move_iterator(e.end()));
  }
  for (const LootDrop& d : drops.items) {
    const TileXY at = world._lootTile(monster.floorId, tile.x, tile.y);
    GroundLootSnapshot s = _itemDropSnapshot(world, d, monster.floorId, world.nextLootKey(), at.x, at.y);
    // Taken before the pile is moved into the world, as s must not be read for its content
    // afterwards; it is sent only when placeLoot returns false.
    const GroundLootSpawnedEvent spawned = s.toSpawnedEvent();
    if (!world.placeLoot(std::move(s))) events.emplace_back(spawned);
  }
  std::vector<SimEvent> recipes = forgeRecipeDrops(world, kill, monster, entry, tile);
  events.insert(events.end(), std::make_move_iterator(recipes.begin()), std::make_move_iterator(recipes.end()));
  // The extra loot is optional and comes last, after the kill's own drops and recipes.
  if (extras.onGround) {
    std::vector<SimEvent> more = extras.onGround();
    events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return events;
}

}  // namespace quill::sim
