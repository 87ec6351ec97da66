// The content pack under assets/ loaded through the real catalogs and the real
// map reader, with the checks that keep content from breaking silently: every
// file loads, every stair link survives, every creature that can appear has
// its numbers, doors sit in walls, every tile a player is put on can be stood
// on, and every floor can be reached from the start floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dungeon/dungeon_class.h"
#include "dungeon/dungeon_generator.h"
#include "dungeon/outdoor_tiles.h"
#include "imports/catalog_bootstrap.h"
#include "imports/content_json.h"
#include "imports/content_versions.h"
#include "imports/creature_balance.h"
#include "sim/party/night_reign_authority.h"
#include "imports/creature_catalog.h"
#include "imports/dungeon_floors.h"
#include "imports/held_weapon_holds.h"
#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "imports/monster_spells.h"
#include "imports/quest_content.h"
#include "imports/shop_catalog.h"
#include "imports/spell_balance.h"
#include "imports/unique_ability_import.h"
#include "sim/core/asset_bundle.h"
#include "sim/economy/npc_trade.h"
#include "sim/economy/shop_authority.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/enhance_authority.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/loot_rolls.h"
#include "sim/items/map_chest_records.h"
#include "sim/monsters/zivuzoz_truce.h"
#include "sim/server/starting_kit.h"
#include "sim/items/monster_death_loot.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"
#include "sim/map/grid_path_search.h"
#include "sim/map/residence.h"
#include "sim/protocol/messages_market.h"
#include "sim/map/ship_travel.h"
#include "sim/map/stair_tiles.h"
#include "sim/map/story_dungeons.h"
#include "sim/map/tile_collision.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_markers.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

struct Tile {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// Loads the pack once for every test of this file.
class ContentPack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>(root != nullptr ? root : "."));
    CatalogBootstrap::ensureLoaded();
    QuestImport::load();
    CreatureImport::load();
    DungeonFloors::load();
    world = std::make_unique<CoopWorldContent>(loadCoopWorldContent());
    for (const HeadlessFloorEntry& floor : world->floors) {
      const auto map = world->mapFor(floor.map);
      if (!map) continue;
      const TileCollision& table = TileCollision::instance();
      grids[floor.id] = ObstacleLayer(
          table.applyOverridesToObstacleMatrix({map->layer("ground"), map->layer("items"), map->layer("obstacles"),
                                                map->layer("overlay"), map->layer("water")}));
    }
  }
  static void TearDownTestSuite() {
    world.reset();
    grids.clear();
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>("."));
  }

  static bool walkable(std::int64_t floor, Tile t) {
    const auto it = grids.find(floor);
    return it != grids.end() && it->second.isWalkable(t.x, t.y);
  }

  using TileKey = std::pair<std::int64_t, std::int64_t>;
  // The walkable tiles of a floor that no walk from the seeds reaches (a
  // closed door opens when walked into): how many, and the first of them.
  static std::pair<int, TileKey> unreachedOnFoot(const HeadlessFloorEntry& floor, const std::vector<TileKey>& seeds) {
    const ObstacleLayer& grid = grids.at(floor.id);
    const auto map = world->mapFor(floor.map);
    const TileMatrix* obstacles = map->layer("obstacles");
    const auto passable = [&](std::int64_t x, std::int64_t y) {
      return grid.isWalkable(x, y) || WorldGids::isDoorGid(gidAt(obstacles, x, y));
    };
    std::set<TileKey> reached(seeds.begin(), seeds.end());
    std::deque<TileKey> queue(reached.begin(), reached.end());
    while (!queue.empty()) {
      const auto [x, y] = queue.front();
      queue.pop_front();
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const TileKey next{x + dx, y + dy};
        if (passable(next.first, next.second) && reached.insert(next).second) queue.push_back(next);
      }
    }
    int unreached = 0;
    TileKey first{-1, -1};
    for (std::int64_t y = 0; y < map->height; ++y) {
      for (std::int64_t x = 0; x < map->width; ++x) {
        if (grid.isWalkable(x, y) && !reached.contains({x, y}) && unreached++ == 0) first = {x, y};
      }
    }
    return {unreached, first};
  }

  static Json rawFloorList() {
    return parseContentJson(applicationAssetBundle().readText(DungeonFloors::path), DungeonFloors::path);
  }

  static std::unique_ptr<CoopWorldContent> world;
  static std::map<std::int64_t, ObstacleLayer> grids;
};

std::unique_ptr<CoopWorldContent> ContentPack::world;
std::map<std::int64_t, ObstacleLayer> ContentPack::grids;

TEST_F(ContentPack, EveryCatalogLoadsWithoutAnError) {
  EXPECT_TRUE(CatalogBootstrap::isLoaded());
  EXPECT_EQ(ItemImport::lastError(), "");
  EXPECT_EQ(SpellImport::lastError(), "");
  EXPECT_EQ(ShopImport::lastError(), "");
  EXPECT_EQ(DungeonClassImport::lastError(), "");
  EXPECT_TRUE(QuestImport::isLoaded()) << QuestImport::lastError();
  EXPECT_EQ(QuestImport::lastStepError(), "");
  EXPECT_TRUE(CreatureImport::isLoaded()) << CreatureImport::lastError();
  EXPECT_EQ(MonsterSpellCatalog::lastError(), "");
  EXPECT_EQ(LoadedContentVersions::current().items, 1);
  EXPECT_EQ(LoadedContentVersions::current().maps, 1);
}

TEST_F(ContentPack, EveryCatalogFileHasRealEntries) {
  EXPECT_GT(ItemImport::importedItems().size(), 100u);
  EXPECT_GT(ItemBalanceData::byId().size(), 100u);
  EXPECT_GE(SpellBalanceData::byId().size(), 15u);
  EXPECT_EQ(HeldWeaponHoldImport::holds().size(), 10u);
  EXPECT_NE(ShopImport::forVendor(ShopVendor::ulf), nullptr);
  EXPECT_NE(ShopImport::forVendor(ShopVendor::personal), nullptr);
  EXPECT_GE(DungeonClasses::all()->size(), 3u);
  EXPECT_GE(CreatureBalanceData::byId().size(), 15u);
  EXPECT_GE(MonsterSpellCatalog::byId().size(), 5u);
  EXPECT_GE(QuestContent::quests().size(), 3u);
  EXPECT_FALSE(QuestContent::dialogues().empty());
  EXPECT_FALSE(QuestContent::lore().empty());
  EXPECT_FALSE(QuestContent::npcPlacements().empty());
  EXPECT_FALSE(TileCollision::instance().empty());
  EXPECT_FALSE(ItemImport::gearSpriteDocument().empty());
  std::size_t looks = 0;
  for (const auto& [id, item] : ItemImport::importedItems()) looks += item.unused ? 1 : 0;
  EXPECT_GE(looks, 3u);
}

TEST_F(ContentPack, IdsTheRulesNameExistWithFittingValues) {
  for (std::int64_t id = 2148; id <= 2159; ++id) {
    const ItemData* coin = ItemImport::byId(id);
    ASSERT_NE(coin, nullptr) << id;
    EXPECT_EQ(coin->kind, ItemKind::gold) << id;
  }
  for (std::int64_t id = 288; id <= 293; ++id) {
    const ItemData* potion = ItemImport::byId(id);
    ASSERT_NE(potion, nullptr) << id;
    EXPECT_EQ(potion->kind, ItemKind::healing) << id;
    EXPECT_NE(potion->healHp > 0, potion->healMana > 0) << id << " restores exactly one of hit points and mana";
    EXPECT_EQ(potion->healHp > 0, id % 2 == 0) << id;
  }
  ASSERT_NE(ItemImport::byId(435), nullptr);
  EXPECT_EQ(ItemImport::byId(435)->weaponFamily, WeaponFamily::distance);
  EXPECT_TRUE(ItemImport::byId(435)->usesAmmo);
  for (const std::int64_t ammo : {436, 9324}) EXPECT_EQ(ItemImport::byId(ammo)->kind, ItemKind::ammo) << ammo;
  for (const std::int64_t weapon : {8712, 8715, 8727, 8776, 8940, 8943, 9123, 342}) {
    ASSERT_NE(ItemImport::byId(weapon), nullptr) << weapon;
    EXPECT_EQ(ItemImport::byId(weapon)->kind, ItemKind::weapon) << weapon;
    EXPECT_TRUE(ItemImport::byId(weapon)->weaponFamily.has_value()) << weapon;
  }
  EXPECT_EQ(ItemImport::byId(8715)->weaponFamily, WeaponFamily::wand);
  for (const std::int64_t id : {8504, 8505, 8536, 523, 854}) EXPECT_NE(ItemImport::byId(id), nullptr) << id;
  for (std::int64_t id = 8601; id <= 8607; ++id) EXPECT_EQ(ItemImport::byId(id)->kind, ItemKind::rune) << id;
  for (std::int64_t id = 9600; id <= 9617; ++id) EXPECT_NE(ItemImport::byId(id), nullptr) << id;
  for (std::int64_t id = 10001; id <= 10009; ++id) EXPECT_TRUE(ItemBalanceData::entryFor(id)->forgeMaterial) << id;
  for (std::int64_t id = 10011; id <= 10019; ++id)
    EXPECT_TRUE(ItemBalanceData::entryFor(id)->forgeMaterial->isEssence) << id;

  for (const std::int64_t id : {1128, 1121, 1225, 1127, 1148, 1149, 1213, 1271, 1267}) {
    EXPECT_NE(CreatureBalanceData::entryFor(id), nullptr) << id;
    EXPECT_NE(CreatureImport::byId(id), nullptr) << id;
  }
  EXPECT_EQ(CreatureBalanceData::entryFor(1267)->ai, MonsterAiType::idle);
  EXPECT_TRUE(CreatureBalanceData::isTrainingDummy(1267)) << "the straw doll is the towns' training dummy";
  EXPECT_EQ(CreatureBalanceData::experienceFor(1267), 0);
  EXPECT_EQ(CreatureImport::byId(1267)->experience, 0);
  EXPECT_EQ(CreatureBalanceData::classNameFor(1148), "goblin_fighter");
  EXPECT_NE(CreatureImport::byId(45), nullptr);
  EXPECT_NE(CreatureImport::byId(46), nullptr);
  EXPECT_NE(DungeonClasses::byId("shallow_cave"), nullptr) << "the class the city portal opens";
}

TEST_F(ContentPack, EveryItemTheContentNamesExists) {
  const auto known = [](std::int64_t id) { return ItemImport::byId(id) != nullptr; };
  for (const auto& [vendor, def] : ShopImport::vendors()) {
    for (const ShopOffer& offer : def.offers) EXPECT_TRUE(known(offer.itemId)) << vendor << " offers " << offer.itemId;
  }
  for (const auto& [id, creature] : CreatureBalanceData::byId()) {
    for (const auto& row : creature.loot)
      EXPECT_TRUE(row.itemId == 0 || known(row.itemId)) << id << " drops " << row.itemId;
  }
  for (const DungeonClassDef& c : *DungeonClasses::all()) {
    for (const std::int64_t id : c.completionRewardItemIds) EXPECT_TRUE(known(id)) << c.id << " rewards " << id;
    for (const std::int64_t id : c.completionGemPool) EXPECT_TRUE(known(id)) << c.id << " gem " << id;
  }
  for (const auto& [id, entry] : ItemBalanceData::byId()) {
    if (entry.sigilRecipe) {
      for (const auto& [input, count] : entry.sigilRecipe->inputs)
        EXPECT_TRUE(known(input)) << id << " needs " << input;
    }
  }
  for (const auto& [id, quest] : QuestContent::quests()) {
    if (const Json* rewards = member(quest, "rewardItemIds")) {
      for (const Json& r : *rewards) EXPECT_TRUE(known(r.get<std::int64_t>())) << id;
    }
    if (const Json* item = member(quest, "collectItemId")) {
      EXPECT_TRUE(known(item->get<std::int64_t>())) << id;
    }
    if (const Json* targets = member(quest, "targetClassNames")) {
      for (const Json& t : *targets) {
        EXPECT_NE(CreatureImport::creatureForClassName(t.get<std::string>()), nullptr) << id << " hunts " << t;
      }
    }
  }
}

// Every unique weapon, ring and necklace of the pack grants an ability, and
// every ability row names one: a row for another item would never be in force
// (armour carries abilities only through crafted rites), and a unique item
// without a row would wear as a plain one.
TEST_F(ContentPack, EveryUniqueItemHasItsAbility) {
  ASSERT_TRUE(UniqueAbilityImport::isLoaded());
  std::set<std::int64_t> rows;
  for (const Json& row : UniqueAbilityImport::document()->at("abilities")) {
    rows.insert(row.at("itemClassId").get<std::int64_t>());
  }
  std::set<std::int64_t> uniques;
  for (const auto& [id, entry] : ItemBalanceData::byId()) {
    const bool abilitySlot =
        entry.kind == ItemKind::weapon || entry.kind == ItemKind::ring || entry.kind == ItemKind::necklace;
    if (entry.unique && abilitySlot) uniques.insert(id);
  }
  EXPECT_GE(uniques.size(), 5u);
  EXPECT_EQ(rows, uniques);
}

TEST_F(ContentPack, NoCreatureAppearsWithoutBalance) {
  const auto balanced = [](std::int64_t id) { return CreatureBalanceData::entryFor(id) != nullptr; };
  for (const auto& [floorId, zones] : world->zonesByFloor) {
    const Json* spawns = member(zones, "spawns");
    ASSERT_NE(spawns, nullptr) << floorId;
    for (const Json& node : *spawns) {
      const std::int64_t creature = requireNumberAsInt(node, "creatureId");
      EXPECT_TRUE(balanced(creature)) << "floor " << floorId << " spawns " << creature;
      const Tile at{requireNumberAsInt(node, "x"), requireNumberAsInt(node, "y")};
      EXPECT_TRUE(walkable(floorId, at)) << "spawn node of floor " << floorId << " at " << at.x << "," << at.y;
    }
  }
  for (const DungeonFloor& floor : DungeonFloors::floors()) {
    for (const std::int64_t id : floor.creatures) EXPECT_TRUE(balanced(id)) << "floor " << floor.id << " roster " << id;
  }
  for (const DungeonClassDef& c : *DungeonClasses::all()) {
    if (c.bossCreatureId) {
      EXPECT_TRUE(balanced(*c.bossCreatureId)) << c.id << " boss";
    }
    for (const auto& level : c.levels) {
      EXPECT_FALSE(level.creatureIds.empty()) << c.id << " " << level.name;
      for (const std::int64_t id : level.creatureIds)
        EXPECT_TRUE(balanced(id)) << c.id << " " << level.name << " " << id;
    }
  }
  for (const auto& [id, spell] : MonsterSpellCatalog::byId()) {
    if (spell.summon) {
      EXPECT_TRUE(balanced(spell.summon->creatureId)) << "monster spell " << id;
    }
  }
  for (const auto& [id, creature] : CreatureBalanceData::byId()) {
    for (const std::int64_t spell : creature.specialSpellIds) {
      EXPECT_TRUE(MonsterSpellCatalog::byId().contains(spell)) << id << " casts " << spell;
    }
  }
}

// The creatures the rules name by id, not by a spawn node: the night reign's
// bosses, the quest masters' whispers and altar summons, and the forge's
// bosses. A missing row is a boss that never comes.
TEST_F(ContentPack, EveryCreatureTheRulesNameByIdIsInThePack) {
  std::set<std::int64_t> bosses;
  for (std::int64_t tier = 0; tier < 4; ++tier) {
    for (std::int64_t wave = 1; wave <= 6; ++wave) {
      for (const std::int64_t id : NightReignRoster::bossIdsForWave(tier, wave)) bosses.insert(id);
    }
  }
  EXPECT_GE(bosses.size(), 20u);
  for (const std::int64_t id : bosses) {
    const CreatureBalanceEntry* entry = CreatureBalanceData::entryFor(id);
    ASSERT_NE(entry, nullptr) << "night reign boss " << id;
    EXPECT_EQ(entry->role, CreatureProgressionRole::boss) << "night reign boss " << id;
  }
  for (const QuestMasterEntry& master : QuestMasterCatalog::all()) {
    for (const auto& [floor, id] : master.whisperSpawns) {
      EXPECT_NE(CreatureBalanceData::entryFor(id), nullptr) << master.npcId << "'s whisper " << id;
    }
    for (const std::int64_t id : master.whisperAltarCreatureIds) {
      EXPECT_NE(CreatureBalanceData::entryFor(id), nullptr) << master.npcId << "'s altar " << id;
    }
  }
  for (const auto& [id, multiplier] : ForgeSkins::kBossMultiplierOverrides) {
    EXPECT_NE(CreatureBalanceData::entryFor(id), nullptr) << "forge boss " << id;
  }
}

// The items the rules name by id rather than through a shop, a loot row or a
// quest: every trade's goods and rewards, the story activities' entry items,
// the crystal clusters the shard screens show, and a gem of each enhancement
// kind. A missing row is a trade that can never be made, a cave that can never
// be entered, or a gem the bag cannot show.
TEST_F(ContentPack, EveryItemTheRulesNameByIdIsInThePack) {
  const auto nameOf = [](std::int64_t id) {
    const ItemData* item = ItemImport::byId(id);
    return item != nullptr ? item->name : std::string();
  };
  for (const auto& [tradeId, trade] : NpcTradeCatalog::byId()) {
    for (const auto& [id, count] : trade.give) EXPECT_NE(ItemImport::byId(id), nullptr) << tradeId << " takes " << id;
    for (const auto& [id, count] : trade.get) EXPECT_NE(ItemImport::byId(id), nullptr) << tradeId << " gives " << id;
    // The refusal names what is short; the item the bag shows must be that one.
    ASSERT_FALSE(trade.give.empty()) << tradeId;
    const std::string name = nameOf(trade.give.front().first);
    EXPECT_TRUE(!name.empty() && trade.needText.find(name) != std::string::npos)
        << tradeId << ": \"" << trade.needText << "\" does not name " << trade.give.front().first << " \"" << name
        << "\"";
  }
  for (const NpcTrade* carving : NpcTradeCatalog::countingToward()) {
    ASSERT_FALSE(carving->get.empty()) << carving->id;
    const std::string name = nameOf(carving->get.front().first);
    EXPECT_TRUE(!name.empty() && carving->doneText.find(name) != std::string::npos) << carving->id << " carves " << name;
  }
  std::size_t entryItems = 0;
  for (const char* giver : {"dezodu", "neferkhet", "sigrid"}) {
    for (const StoryDungeon* activity : StoryDungeons::byDifficulty(giver)) {
      if (!activity->entryItemId) continue;
      ++entryItems;
      EXPECT_NE(ItemImport::byId(*activity->entryItemId), nullptr)
          << activity->classId << " needs " << *activity->entryItemId;
    }
  }
  EXPECT_GE(entryItems, 1u);
  for (std::int64_t id = ElementalShardCatalog::kFirstClusterShard; id <= ElementalShardCatalog::kLastClusterShard;
       ++id) {
    const ItemData* cluster = ItemImport::byId(id);
    ASSERT_NE(cluster, nullptr) << "crystal cluster " << id;
    EXPECT_GT(cluster->stackSize, 1) << id;
  }
  // What a new hero starts with, what every monster may drop, the truce's token.
  std::vector<std::int64_t> named{StartingKit::kArrowItemId, kUniversalJewelA, kUniversalJewelB,
                                  ZivuzozTruce::kTokenItemClassId};
  for (const StartingBagRow& r : kStartingBag) named.push_back(r.itemClassId);
  for (const std::int64_t id : named) EXPECT_NE(ItemImport::byId(id), nullptr) << id;
  std::set<std::string> gemKinds;
  for (const auto& [id, item] : ItemImport::importedItems()) {
    if (const auto kind = EnhanceAuthority::gemKindOf(id)) gemKinds.insert(*kind);
  }
  EXPECT_EQ(gemKinds, (std::set<std::string>{"blessed", "god", "soul"}));
}

// Whatever the forge asks for at some tier is an item of the pack, and every
// tier has gear to forge from: a price naming a mineral nobody can hold, or a
// tier without base items or a pattern to learn, shuts that tier of the
// forge for good.
TEST_F(ContentPack, EveryTierOfTheForgeAsksForItemsOfThePackAndHasGearToForgeFrom) {
  for (const ForgeCraftClass& c : ForgeCraftClass::values()) {
    for (std::int64_t g = 1; g <= 8; ++g) {
      SCOPED_TRACE(std::string(c.key) + " tier " + std::to_string(g));
      std::vector<ForgeCost> costs{ForgeCrafting::baseCraftCost(c, g, std::nullopt, 0)};
      for (std::int64_t n = 1; n <= 6; ++n) costs.push_back(ForgeCosts::infusionCost(c, g, n));
      if (c.key == "wand") {
        for (const std::string& element : ElementalRunes::elements()) {
          costs.push_back(ForgeCrafting::baseCraftCost(c, g, element, 0));
        }
      }
      for (const ForgeCost& cost : costs) {
        for (const auto& [id, count] : cost.items()) {
          EXPECT_NE(ItemImport::byId(id), nullptr) << "asks for " << count << " of " << id;
        }
      }
      // Jewellery forges from unique pieces, which the pack holds at a few tiers only.
      if (c.category != ForgeCraftCategory::jewelry) {
        EXPECT_FALSE(ForgeCrafting::templatesFor(c, g).empty()) << "no base item";
        EXPECT_FALSE(ForgeCrafting::basePatternsOf(std::string(c.key), g).empty()) << "no pattern to learn";
      }
    }
  }
}

// Every NPC's body is a creature of the pack with its drawn strip: without
// the row an NPC who is no townsman would stand in the world as a blank box.
TEST_F(ContentPack, EveryNpcBodyIsInThePack) {
  const char* root = std::getenv("QUILL_SOURCE_DIR");
  const std::filesystem::path images = std::filesystem::path(root != nullptr ? root : ".") / "assets" / "images";
  for (const NpcCatalogEntry& npc : NpcCatalog::all()) {
    const CreatureData* body = CreatureImport::byId(npc.spriteId);
    ASSERT_NE(body, nullptr) << npc.id << "'s body " << npc.spriteId;
    const auto source = body->animationSource();
    ASSERT_TRUE(source.has_value()) << npc.id << "'s body " << body->className << " has no picture";
    EXPECT_TRUE(std::filesystem::exists(images / source->image)) << npc.id << ": " << source->image;
  }
}

TEST_F(ContentPack, NoStairLinkIsDropped) {
  const Json list = rawFloorList();
  for (const Json& raw : list["floors"]) {
    const std::int64_t id = raw["id"].get<std::int64_t>();
    const std::size_t written = raw["stairs"].size();
    const DungeonFloor* client = DungeonFloors::byId(id);
    const HeadlessFloorEntry* sim = world->floorById(id);
    ASSERT_NE(client, nullptr) << id;
    ASSERT_NE(sim, nullptr) << id;
    EXPECT_EQ(client->stairs.size(), written) << "floor " << id;
    EXPECT_EQ(sim->stairs.size(), written) << "floor " << id;
  }
}

TEST_F(ContentPack, StartHomeAndLandingTilesCanBeStoodOn) {
  for (const HeadlessFloorEntry& floor : world->floors) {
    EXPECT_TRUE(walkable(floor.id, {floor.x, floor.y})) << "start of floor " << floor.id;
  }
  const std::tuple<std::int64_t, Tile, const char*> fixed[] = {
      {101, {101, 107}, "home"},
      {100, {60, 112}, "harbour"},
      {100, {99, 97}, "paid portal"},
      {100, {100, 102}, "portal fallback"},
      {102, {101, 101}, "arena master approach"},
      {200, {100, 100}, "village centre of kemet"},
      {300, {104, 103}, "village centre of niflheim"},
      {400, {168, 117}, "home of vozavuzovo"},
  };
  for (const auto& [floor, tile, what] : fixed) EXPECT_TRUE(walkable(floor, tile)) << what;
  for (const ShipPort& port : ShipTravel::ports()) {
    EXPECT_TRUE(walkable(port.floorId(), {port.x, port.y})) << "harbour of " << port.landId;
  }
  for (std::int64_t y = 87; y <= 109; ++y) {
    for (std::int64_t x = 77; x <= 108; ++x) EXPECT_TRUE(walkable(103, {x, y})) << "arena " << x << "," << y;
  }
  for (const TeleportStone& stone : TeleportStoneCatalog::all()) {
    EXPECT_TRUE(walkable(stone.floorId, {stone.x, stone.y})) << stone.id;
  }
  for (const HeadlessFloorEntry& floor : world->floors) {
    for (const HeadlessStairLink& link : floor.stairs) {
      EXPECT_TRUE(walkable(floor.id, {link.x, link.y})) << "stair of floor " << floor.id;
      if (link.opensInstance || isInstanceFloorId(link.toFloor)) continue;
      const HeadlessFloorEntry* target = world->floorById(link.toFloor);
      ASSERT_NE(target, nullptr) << floor.id << " links to " << link.toFloor;
      if (link.isTeleport()) {
        EXPECT_TRUE(walkable(target->id, {link.toX, link.toY})) << floor.id << " -> " << target->id;
        continue;
      }
      const HeadlessStairLink* back = target->stairAt(link.toX, link.toY);
      ASSERT_NE(back, nullptr) << floor.id << " -> " << target->id << " lands beside no stair";
      const StairFacing side = stairArrivalSide(link.dir == "up", back->facing, link.facing);
      const auto& step = stairFacingInfo(side);
      EXPECT_TRUE(walkable(target->id, {link.toX + step.dx, link.toY + step.dy}))
          << floor.id << " -> " << target->id << " landing " << link.toX + step.dx << "," << link.toY + step.dy;
    }
  }
}

// The quest masters of the lands stand on these tiles, each with the tile
// east of it as the approach a player talks to them from.
TEST_F(ContentPack, TheQuestMastersTilesAndApproachesAreOpenGround) {
  const std::tuple<std::int64_t, Tile, const char*> masters[] = {
      {201, {156, 33}, "Inpu"},       {-102, {46, 91}, "Nebet"},      {-102, {150, 166}, "Ipuwer"},
      {302, {72, 91}, "Thorvald"},    {-202, {100, 164}, "Modgud"},   {-302, {138, 99}, "Penhallow"},
      {402, {156, 46}, "Agathe"},     {-303, {83, 148}, "Wick"},      {404, {67, 141}, "Corvin"},
      {-304, {79, 140}, "the adept"}, {-1, {125, 64}, "Nib"},         {-1, {135, 161}, "Grizzle"},
      {-2, {143, 24}, "Wren"},        {-3, {108, 106}, "Maelis"},     {-4, {16, 133}, "Moss"},
      {-101, {114, 38}, "Meritamun"}, {-201, {166, 135}, "Ratatosk"}, {-201, {42, 36}, "Hrafna"},
  };
  for (const auto& [floor, tile, who] : masters) {
    ASSERT_NE(world->floorById(floor), nullptr) << who << "'s floor " << floor;
    EXPECT_TRUE(walkable(floor, tile)) << who;
    EXPECT_TRUE(walkable(floor, {tile.x + 1, tile.y})) << who << "'s approach";
  }
}

TEST_F(ContentPack, DoorsSitInWallLines) {
  for (const HeadlessFloorEntry& floor : world->floors) {
    const auto map = world->mapFor(floor.map);
    ASSERT_TRUE(map);
    const TileMatrix* obstacles = map->layer("obstacles");
    const TileMatrix* overlay = map->layer("overlay");
    const ObstacleLayer& grid = grids.at(floor.id);
    const auto wall = [&](std::int64_t x, std::int64_t y) {
      const std::int32_t g = gidAt(obstacles, x, y);
      return !WorldGids::isDoorGid(g) && !grid.isWalkable(x, y) && y >= 0 && x >= 0 && y < map->height &&
             x < map->width;
    };
    int doors = 0;
    for (std::int64_t y = 0; y < map->height; ++y) {
      for (std::int64_t x = 0; x < map->width; ++x) {
        if (!WorldGids::isDoorGid(gidAt(obstacles, x, y)) && !WorldGids::isDoorGid(gidAt(overlay, x, y))) continue;
        ++doors;
        EXPECT_TRUE((wall(x - 1, y) && wall(x + 1, y)) || (wall(x, y - 1) && wall(x, y + 1)))
            << "door of floor " << floor.id << " at " << x << "," << y;
      }
    }
    // The city, its ward and the lands' towns have houses to walk into.
    if (floor.id == 100 || floor.id == 101 || floor.id == 200 || floor.id == 300 || floor.id == 400) {
      EXPECT_GT(doors, 8) << floor.id;
    }
  }
}

// A door is walked through: the tile on each side of it, inside and out, is
// ground a player can stand on (or another door), never a crate, a barrel or
// a stall put down in front of it.
TEST_F(ContentPack, NothingStandsInFrontOfADoor) {
  for (const HeadlessFloorEntry& floor : world->floors) {
    const auto map = world->mapFor(floor.map);
    ASSERT_TRUE(map);
    const TileMatrix* obstacles = map->layer("obstacles");
    const TileMatrix* overlay = map->layer("overlay");
    const ObstacleLayer& grid = grids.at(floor.id);
    const auto door = [&](std::int64_t x, std::int64_t y) {
      return WorldGids::isDoorGid(gidAt(obstacles, x, y)) || WorldGids::isDoorGid(gidAt(overlay, x, y));
    };
    const auto open = [&](std::int64_t x, std::int64_t y) { return grid.isWalkable(x, y) || door(x, y); };
    for (std::int64_t y = 0; y < map->height; ++y) {
      for (std::int64_t x = 0; x < map->width; ++x) {
        if (!door(x, y)) continue;
        // The wall runs along one axis; the door is passed along the other.
        const bool inRow = !open(x - 1, y) && !open(x + 1, y);
        const auto [dx, dy] = inRow ? std::pair{0, 1} : std::pair{1, 0};
        for (const int side : {-1, 1}) {
          const std::int64_t fx = x + side * dx;
          const std::int64_t fy = y + side * dy;
          if (fx < 0 || fy < 0 || fx >= map->width || fy >= map->height) continue;
          EXPECT_TRUE(open(fx, fy)) << "floor " << floor.id << ": the door at " << x << "," << y
                                    << " is blocked at " << fx << "," << fy << " (gid " << gidAt(obstacles, fx, fy)
                                    << ")";
        }
      }
    }
  }
}

TEST_F(ContentPack, EveryFloorIsReachableFromTheStartFloor) {
  std::set<std::int64_t> seen = {101};
  std::deque<std::int64_t> queue = {101};
  while (!queue.empty()) {
    const HeadlessFloorEntry* floor = world->floorById(queue.front());
    queue.pop_front();
    ASSERT_NE(floor, nullptr);
    for (const HeadlessStairLink& link : floor->stairs) {
      if (link.opensInstance || isInstanceFloorId(link.toFloor)) continue;
      if (seen.insert(link.toFloor).second) queue.push_back(link.toFloor);
    }
    // A harbour sails to every other harbour.
    const bool harbour = std::any_of(ShipTravel::ports().begin(), ShipTravel::ports().end(),
                                     [&](const ShipPort& port) { return port.floorId() == floor->id; });
    if (!harbour) continue;
    for (const ShipPort& port : ShipTravel::ports()) {
      if (seen.insert(port.floorId()).second) queue.push_back(port.floorId());
    }
  }
  for (const HeadlessFloorEntry& floor : world->floors) EXPECT_TRUE(seen.contains(floor.id)) << floor.id;
  for (const std::int64_t id : {100, 101, 102, 103, 104}) EXPECT_NE(world->floorById(id), nullptr) << id;
}

// The tiles the floor's arrival reaches on foot; closed doors open when walked into.
std::set<std::pair<std::int64_t, std::int64_t>> reachedFromArrival(const CoopWorldContent& world,
                                                                   const ObstacleLayer& grid,
                                                                   const HeadlessFloorEntry& floor) {
  const auto map = world.mapFor(floor.map);
  const TileMatrix* obstacles = map->layer("obstacles");
  const auto passable = [&](std::int64_t x, std::int64_t y) {
    return grid.isWalkable(x, y) || WorldGids::isDoorGid(gidAt(obstacles, x, y));
  };
  std::set<std::pair<std::int64_t, std::int64_t>> reached = {{floor.x, floor.y}};
  std::deque<std::pair<std::int64_t, std::int64_t>> queue = {{floor.x, floor.y}};
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const std::pair<std::int64_t, std::int64_t> next{x + dx, y + dy};
      if (passable(next.first, next.second) && reached.insert(next).second) queue.push_back(next);
    }
  }
  return reached;
}

TEST_F(ContentPack, PlacesOnAFloorAreJoinedOnFoot) {
  for (const HeadlessFloorEntry& floor : world->floors) {
    const auto reached = reachedFromArrival(*world, grids.at(floor.id), floor);
    for (const HeadlessStairLink& link : floor.stairs) {
      EXPECT_TRUE(reached.contains({link.x, link.y}))
          << "stair of floor " << floor.id << " at " << link.x << "," << link.y;
    }
    for (const TeleportStone& stone : TeleportStoneCatalog::all()) {
      if (stone.floorId == floor.id) {
        EXPECT_TRUE(reached.contains({stone.x, stone.y})) << stone.id;
      }
    }
    for (const ShipPort& port : ShipTravel::ports()) {
      if (port.floorId() == floor.id) {
        EXPECT_TRUE(reached.contains({port.x, port.y})) << "harbour of " << port.landId;
      }
    }
  }
}

// Where a player is sent is somewhere a player can walk to: every spawn
// node of every floor is reached on foot from the floor's arrival (a closed
// door opening when walked into, a hidden pocket entered at its landing,
// where its altar puts a visitor), and every quest's objective marker from
// the arrival alone, since a walk to a marker goes through no altar. A
// marker on a tile nobody stands on (a wall, an altar) counts when a tile
// beside it is reached; a creature has to stand on its spawn node.
TEST_F(ContentPack, EveryQuestObjectiveAndSpawnNodeIsReachedOnFootFromTheFloorsArrival) {
  QuestCatalog::syncFromContent();
  const auto state = HeadlessDungeonState::fromContent(*world);
  std::map<std::int64_t, std::set<std::pair<std::int64_t, std::int64_t>>> reachedByFloor;
  std::map<std::int64_t, std::string> zones;
  const Json list = rawFloorList();
  for (const Json& raw : list["floors"]) zones[raw["id"].get<std::int64_t>()] = raw["zones"].get<std::string>();
  std::map<std::int64_t, std::set<std::pair<std::int64_t, std::int64_t>>> walkedByFloor;
  const auto walked = [&](std::int64_t floorId) -> const std::set<std::pair<std::int64_t, std::int64_t>>& {
    if (const auto it = walkedByFloor.find(floorId); it != walkedByFloor.end()) return it->second;
    auto& tiles = walkedByFloor[floorId];
    const HeadlessFloorEntry* floor = world->floorById(floorId);
    if (floor != nullptr && grids.contains(floorId)) tiles = reachedFromArrival(*world, grids.at(floorId), *floor);
    return tiles;
  };
  const auto reached = [&](std::int64_t floorId) -> const std::set<std::pair<std::int64_t, std::int64_t>>& {
    if (const auto it = reachedByFloor.find(floorId); it != reachedByFloor.end()) return it->second;
    auto& tiles = reachedByFloor[floorId];
    const HeadlessFloorEntry* floor = world->floorById(floorId);
    if (floor == nullptr || !grids.contains(floorId)) return tiles;
    tiles = walked(floorId);
    if (zones.contains(floorId)) {
      const Json doc = parseContentJson(applicationAssetBundle().readText(zones.at(floorId)), zones.at(floorId));
      for (const Json& pocket : doc.value("hiddenPockets", Json::array())) {
        HeadlessFloorEntry landing = *floor;
        landing.x = pocket["landing"][0].get<std::int64_t>();
        landing.y = pocket["landing"][1].get<std::int64_t>();
        const auto inside = reachedFromArrival(*world, grids.at(floorId), landing);
        tiles.insert(inside.begin(), inside.end());
      }
    }
    return tiles;
  };
  const auto besideWalked = [&](std::int64_t floorId, std::int64_t x, std::int64_t y) {
    const auto& tiles = walked(floorId);
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        if (tiles.contains({x + dx, y + dy})) return true;
      }
    }
    return false;
  };

  int spawns = 0;
  state->spawnNodesByFloor.forEach([&](const std::int64_t& floorId, const std::vector<MapSpawnNode>& nodes) {
    if (isInstanceFloorId(floorId) || world->floorById(floorId) == nullptr) return;
    for (const MapSpawnNode& node : nodes) {
      ++spawns;
      EXPECT_TRUE(reached(floorId).contains({node.x, node.y}))
          << "spawn node of creature " << node.creatureId << " on floor " << floorId << " at " << node.x << ","
          << node.y << (walkable(floorId, {node.x, node.y}) ? "" : ", a tile nobody stands on");
    }
  });
  EXPECT_GT(spawns, 100);

  const QuestMarkerAtlas atlas = QuestMarkerAtlas::fromWorld(*state);
  QuestProgressEntry accepted;
  accepted.accepted = true;
  int markers = 0;
  for (const auto& [id, quest] : QuestCatalog::byId()) {
    for (const QuestMarker& marker : questMarkersFor(atlas, [](std::int64_t) { return 0; }, &accepted, quest, {})) {
      if (isInstanceFloorId(marker.floorId)) continue;
      ++markers;
      EXPECT_TRUE(besideWalked(marker.floorId, marker.x, marker.y)) << "objective of " << marker.toString();
    }
  }
  EXPECT_GT(markers, 100);
}

// The open floors: the city and its wards, the arena, the night reign and the lands' towns.
constexpr std::int64_t kOpenFloors[] = {100, 101, 102, 103, 104, 200, 300, 400};

TEST_F(ContentPack, EveryWalkableTileOfTheOpenFloorsCanBeReached) {
  // A pocket of ground walled off by houses, fences or trees is a place a
  // player sees and never stands on.
  for (const std::int64_t id : kOpenFloors) {
    const HeadlessFloorEntry* floor = world->floorById(id);
    ASSERT_NE(floor, nullptr) << id;
    const auto [unreached, first] = unreachedOnFoot(*floor, {{floor->x, floor->y}});
    EXPECT_EQ(unreached, 0) << "floor " << id << ": " << unreached << " walkable tiles cannot be reached, the first at "
                            << first.first << "," << first.second;
  }
}

// An NPC of an open floor stands on ground the arrival reaches, and so does
// the tile a player talks to it from.
TEST_F(ContentPack, EveryNpcOfAnOpenFloorCanBeWalkedToAndSpokenTo) {
  NpcPlacements::syncFromContent();
  for (const NpcCatalogEntry& npc : NpcCatalog::all()) {
    if (npc.hidden || std::find(std::begin(kOpenFloors), std::end(kOpenFloors), npc.floorId) == std::end(kOpenFloors)) {
      continue;
    }
    const HeadlessFloorEntry* floor = world->floorById(npc.floorId);
    ASSERT_NE(floor, nullptr) << npc.id;
    const ObstacleLayer& grid = grids.at(npc.floorId);
    const auto reached = reachedFromArrival(*world, grid, *floor);
    for (const Tile t : {Tile{npc.spawnTileX(), npc.spawnTileY()}, Tile{npc.approachTileX(), npc.approachTileY()}}) {
      EXPECT_TRUE(grid.isWalkable(t.x, t.y) && reached.contains({t.x, t.y}))
          << npc.id << " on floor " << npc.floorId << " at " << t.x << "," << t.y;
    }
  }
}

// The floors under a roof or under ground: the abbey's rooms, the loft, the
// terrace, the kennels and the crown above them, and every floor below a land.
bool isRoomsFloor(std::int64_t id) {
  return (id < 0 && !isInstanceFloorId(id)) || id == 201 || id == 302 || (id >= 402 && id <= 405);
}

// Every walkable tile of the interiors and underground floors is reached on
// foot from the arrival, a closed door opening when walked into; a hidden
// pocket's tiles from its landing, where its altar puts a visitor.
TEST_F(ContentPack, EveryWalkableTileOfTheRoomsAndTheFloorsBelowIsReachedFromTheArrival) {
  std::map<std::int64_t, std::string> zones;
  const Json list = rawFloorList();
  for (const Json& raw : list["floors"]) zones[raw["id"].get<std::int64_t>()] = raw["zones"].get<std::string>();
  int floors = 0;
  for (const HeadlessFloorEntry& floor : world->floors) {
    if (!isRoomsFloor(floor.id)) continue;
    ++floors;
    ASSERT_TRUE(grids.contains(floor.id)) << floor.id;
    ASSERT_TRUE(zones.contains(floor.id)) << floor.id;
    std::vector<TileKey> seeds = {{floor.x, floor.y}};
    const Json doc = parseContentJson(applicationAssetBundle().readText(zones.at(floor.id)), zones.at(floor.id));
    for (const Json& pocket : doc.value("hiddenPockets", Json::array())) {
      seeds.emplace_back(pocket["landing"][0].get<std::int64_t>(), pocket["landing"][1].get<std::int64_t>());
    }
    const auto [unreached, first] = unreachedOnFoot(floor, seeds);
    EXPECT_EQ(unreached, 0) << "floor " << floor.id << ": " << unreached
                            << " walkable tiles cannot be reached, the first at " << first.first << "," << first.second;
  }
  EXPECT_GE(floors, 20);
}

// Every street lamp of a town lights the night: a post standing in the
// obstacles either gives its own light or has its lit head hung in the
// overlay right over it, never both and never neither.
TEST_F(ContentPack, EveryStreetLampOfTheTownsIsLitOnce) {
  std::size_t lamps = 0;
  for (const HeadlessFloorEntry& floor : world->floors) {
    const auto map = world->mapFor(floor.map);
    if (!map) continue;
    const TileMatrix* obstacles = map->layer("obstacles");
    const TileMatrix* overlay = map->layer("overlay");
    std::set<std::pair<std::int32_t, std::int32_t>> headsLit;
    for (const OutdoorTiles::LightCell& c : WorldTiles::overlayLightCells(overlay)) headsLit.insert({c.x, c.y});
    std::set<std::pair<std::int32_t, std::int32_t>> ownLight;
    for (const OutdoorTiles::LightCell& c : WorldTiles::streetLampLightCells(obstacles, overlay)) {
      ownLight.insert({c.x, c.y});
    }
    for (std::int64_t y = 0; y < map->height; ++y) {
      for (std::int64_t x = 0; x < map->width; ++x) {
        if (!WorldTiles::isStreetLamp(gidAt(obstacles, x, y))) continue;
        ++lamps;
        const auto at = std::pair{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        const bool head = headsLit.contains(at) || headsLit.contains({at.first, at.second - 1});
        EXPECT_NE(head, ownLight.contains(at)) << "floor " << floor.id << ": the lamp at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(lamps, 0u);
}

// A floor of rooms is rooms: walls close in a good share of it and its
// darkness has lamps to cut it, wall torches and standing fires, so no stretch
// of it is one bare square of ground.
TEST_F(ContentPack, TheRoomsAndTheFloorsBelowAreWalledRoomsWithLights) {
  for (const HeadlessFloorEntry& floor : world->floors) {
    if (!isRoomsFloor(floor.id)) continue;
    const auto map = world->mapFor(floor.map);
    ASSERT_TRUE(map) << floor.id;
    const ObstacleLayer& grid = grids.at(floor.id);
    std::int64_t open = 0;
    std::set<std::int32_t> grounds;
    for (std::int64_t y = 0; y < map->height; ++y) {
      for (std::int64_t x = 0; x < map->width; ++x) {
        if (!grid.isWalkable(x, y)) continue;
        ++open;
        grounds.insert(gidAt(map->layer("ground"), x, y));
      }
    }
    const std::int64_t area = map->width * map->height;
    EXPECT_LT(open, area * 7 / 10) << "floor " << floor.id << " is mostly open ground";
    EXPECT_GT(open, area / 8) << "floor " << floor.id << " is mostly rock";
    EXPECT_GE(grounds.size(), 3u) << "floor " << floor.id << " is paved with one stone";
    const std::size_t lights = WorldTiles::overlayLightCells(map->layer("overlay")).size();
    EXPECT_GE(lights * 400, static_cast<std::size_t>(open)) << "floor " << floor.id << " has " << lights << " lights";
  }
}

// Somewhere below ground the rock runs molten: a field of lava that nobody
// can walk into, and that gives the darkness light to cut it with.
TEST_F(ContentPack, ALavaFieldBelowGroundBlocksWalkingAndLightsTheDark) {
  std::size_t lava = 0;
  std::size_t lit = 0;
  for (const HeadlessFloorEntry& floor : world->floors) {
    const auto map = world->mapFor(floor.map);
    ASSERT_TRUE(map) << floor.id;
    const TileMatrix* ground = map->layer("ground");
    const ObstacleLayer& grid = grids.at(floor.id);
    std::size_t here = 0;
    for (std::int64_t y = 0; y < map->height; ++y) {
      for (std::int64_t x = 0; x < map->width; ++x) {
        if (!OutdoorTiles::isLavaFloorGid(gidAt(ground, x, y))) continue;
        ++here;
        EXPECT_FALSE(grid.isWalkable(x, y)) << "floor " << floor.id << ": lava at " << x << "," << y << " is walked on";
      }
    }
    if (here == 0) continue;
    EXPECT_LT(floor.id, 0) << "lava lies on a floor above ground";
    lava += here;
    lit += OutdoorTiles::lavaLightCells(ground, static_cast<std::int32_t>(map->width),
                                        static_cast<std::int32_t>(map->height), 0, 0)
               .size();
  }
  EXPECT_GE(lava, 200u) << "no floor below ground has a lava field";
  EXPECT_GE(lit, 10u);
}

// Two dozen buildings in each land town, each with its door.
TEST_F(ContentPack, EachLandTownHasTwoDozenBuildingsWithDoors) {
  for (const std::int64_t id : {200, 300, 400}) {
    const HeadlessFloorEntry* floor = world->floorById(id);
    ASSERT_NE(floor, nullptr) << id;
    const auto map = world->mapFor(floor->map);
    ASSERT_TRUE(map) << id;
    int doors = 0;
    for (std::int64_t y = 0; y < map->height; ++y) {
      for (std::int64_t x = 0; x < map->width; ++x) {
        if (WorldGids::isDoorGid(gidAt(map->layer("obstacles"), x, y))) ++doors;
      }
    }
    EXPECT_GE(doors, 24) << "town " << id;
  }
}

// Some of a town's people wait indoors: the ground round them, walked
// without going through a door, is a room and not the open town.
TEST_F(ContentPack, SomeNpcsOfEachLandTownStandInsideAHouse) {
  NpcPlacements::syncFromContent();
  std::map<std::int64_t, std::vector<std::string>> indoors;
  for (const NpcCatalogEntry& npc : NpcCatalog::all()) {
    if (npc.hidden || (npc.floorId != 200 && npc.floorId != 300 && npc.floorId != 400)) continue;
    const ObstacleLayer& grid = grids.at(npc.floorId);
    std::set<TileKey> room = {{npc.spawnTileX(), npc.spawnTileY()}, {npc.approachTileX(), npc.approachTileY()}};
    std::deque<TileKey> queue(room.begin(), room.end());
    constexpr std::size_t kLargestRoom = 200;
    while (!queue.empty() && room.size() <= kLargestRoom) {
      const auto [x, y] = queue.front();
      queue.pop_front();
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        if (grid.isWalkable(x + dx, y + dy) && room.insert({x + dx, y + dy}).second) queue.emplace_back(x + dx, y + dy);
      }
    }
    if (room.size() <= kLargestRoom) indoors[npc.floorId].emplace_back(npc.id);
  }
  for (const std::int64_t id : {200, 300, 400}) {
    EXPECT_GE(indoors[id].size(), 2u) << "town " << id << " has its people all out of doors";
  }
}

TEST_F(ContentPack, EveryDungeonClassGeneratesFloorsWalkableFromStartToStairs) {
  ASSERT_GE(DungeonClasses::all()->size(), 30u);
  for (const DungeonClassDef& c : *DungeonClasses::all()) {
    ASSERT_FALSE(c.generationProblem()) << c.id << ": " << *c.generationProblem();
    const auto levels = std::max<std::int64_t>(2, static_cast<std::int64_t>(c.levels.size()));
    const auto floors = DungeonGenerator::generateInstance(c, 17, levels);
    ASSERT_EQ(floors.size(), static_cast<std::size_t>(levels)) << c.id;
    for (std::size_t i = 0; i < floors.size(); ++i) {
      const GeneratedFloorData& f = floors[i];
      const auto open = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < f.width && y < f.height && f.obstacles.at(x, y) == 0;
      };
      std::set<std::pair<std::int64_t, std::int64_t>> reached = {{f.startX, f.startY}};
      std::deque<std::pair<std::int64_t, std::int64_t>> queue = {{f.startX, f.startY}};
      while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          if (open(x + dx, y + dy) && reached.insert({x + dx, y + dy}).second) queue.emplace_back(x + dx, y + dy);
        }
      }
      EXPECT_TRUE(reached.contains({f.downX, f.downY})) << c.id << " floor " << i << " down stair";
      if (f.upX && f.upY) {
        EXPECT_TRUE(reached.contains({*f.upX, *f.upY})) << c.id << " floor " << i << " up stair";
      }
    }
  }
}

TEST_F(ContentPack, MapsReadTheSameStreamedAndAsDocuments) {
  for (const HeadlessFloorEntry& floor : world->floors) {
    const std::string& text = applicationAssetBundle().readText(floor.map);
    EXPECT_EQ(parseTiledMapJson(text), assembleCachedFloorMap(Json::parse(text))) << floor.map;
  }
}

TEST_F(ContentPack, FixedPlacesOfTheRules) {
  const auto city = world->mapFor(world->floorById(100)->map);
  EXPECT_EQ(city->width, 200);
  EXPECT_EQ(city->height, 200);
  for (std::int64_t y = 95; y <= 96; ++y) {
    for (std::int64_t x = 90; x <= 91; ++x) {
      EXPECT_TRUE(OutdoorTiles::isHolyForgeGid(gidAt(city->layer("obstacles"), x, y))) << x << "," << y;
    }
  }
  const auto night = world->mapFor(world->floorById(104)->map);
  EXPECT_EQ(night->width, 200);
  EXPECT_EQ(night->height, 200);
  for (const Tile centre : {Tile{50, 50}, Tile{150, 50}, Tile{50, 150}, Tile{150, 150}}) {
    EXPECT_TRUE(walkable(104, centre)) << "quadrant centre " << centre.x << "," << centre.y;
  }
  EXPECT_FALSE(walkable(104, {99, 50})) << "the quadrants are walled apart";
  EXPECT_TRUE(std::any_of(world->floors.begin(), world->floors.end(), [](const HeadlessFloorEntry& f) {
    return f.id != kCityFloorId && std::any_of(f.stairs.begin(), f.stairs.end(), [](const HeadlessStairLink& s) {
             return s.opensInstance == std::optional<std::string>("mossy_crypt");
           });
  })) << "the crypt is entered by a stair of its own";
  for (const DungeonFloor& floor : DungeonFloors::floors()) {
    for (const DungeonStair& stair : floor.stairs) {
      if (stair.opensInstance) {
        EXPECT_NE(DungeonClasses::byId(*stair.opensInstance), nullptr) << *stair.opensInstance;
      }
    }
  }
}

// A chest is the map's chest tile and the zones' contents together: one
// without the other is a chest nobody can open or contents nobody finds. Each
// holds items of the catalog and has a tile beside it that the floor's start
// reaches on foot, so it can be opened.
TEST_F(ContentPack, EveryChestOfTheMapsHoldsItemsOfTheCatalogAndCanBeOpened) {
  std::size_t chests = 0;
  for (const HeadlessFloorEntry& floor : world->floors) {
    const auto map = world->mapFor(floor.map);
    ASSERT_NE(map, nullptr) << floor.id;
    std::set<std::pair<std::int64_t, std::int64_t>> tiles;
    if (const TileMatrix* items = map->layer("items")) {
      for (std::int64_t y = 0; y < map->height; ++y) {
        for (std::int64_t x = 0; x < map->width; ++x) {
          if (gidAt(items, x, y) == WorldGids::kMapChest) tiles.insert({x, y});
        }
      }
    }
    const Json* zones = world->zonesByFloor.get(floor.id);
    const std::vector<MapChest> listed = zones == nullptr ? std::vector<MapChest>{} : parseMapChests(*zones);
    std::set<std::pair<std::int64_t, std::int64_t>> listedTiles;
    for (const MapChest& c : listed) listedTiles.insert({c.x, c.y});
    EXPECT_EQ(tiles, listedTiles) << "floor " << floor.id << ": chest tiles and the zones' chests differ";
    if (listed.empty()) continue;

    const ObstacleLayer& grid = grids.at(floor.id);
    const TileMatrix* obstacles = map->layer("obstacles");
    // On foot from the start, or from the landing of a hidden pocket an altar opens.
    std::set<std::pair<std::int64_t, std::int64_t>> reached = {{floor.x, floor.y}};
    std::deque<std::pair<std::int64_t, std::int64_t>> queue = {{floor.x, floor.y}};
    if (const Json* pockets = member(*zones, "hiddenPockets")) {
      for (const Json& pocket : *pockets) {
        const Json& landing = pocket.at("landing");
        const std::pair<std::int64_t, std::int64_t> at{landing.at(0).get<std::int64_t>(),
                                                       landing.at(1).get<std::int64_t>()};
        if (reached.insert(at).second) queue.push_back(at);
      }
    }
    while (!queue.empty()) {
      const auto [x, y] = queue.front();
      queue.pop_front();
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const std::pair<std::int64_t, std::int64_t> next{x + dx, y + dy};
        if ((grid.isWalkable(next.first, next.second) ||
             WorldGids::isDoorGid(gidAt(obstacles, next.first, next.second))) &&
            reached.insert(next).second) {
          queue.push_back(next);
        }
      }
    }
    for (const MapChest& c : listed) {
      ++chests;
      EXPECT_FALSE(c.items.empty()) << "floor " << floor.id << " chest " << c.x << "," << c.y;
      for (const MapChestItem& item : c.items) {
        EXPECT_NE(ItemImport::byId(item.itemClassId), nullptr)
            << "floor " << floor.id << " chest " << c.x << "," << c.y << " holds " << item.itemClassId;
      }
      EXPECT_FALSE(grid.isWalkable(c.x, c.y)) << "a chest is furniture: floor " << floor.id << " " << c.x << "," << c.y;
      const bool beside = reached.contains({c.x + 1, c.y}) || reached.contains({c.x - 1, c.y}) ||
                          reached.contains({c.x, c.y + 1}) || reached.contains({c.x, c.y - 1});
      EXPECT_TRUE(beside) << "floor " << floor.id << " chest " << c.x << "," << c.y << " cannot be walked up to";
    }
  }
  EXPECT_GT(chests, 0U) << "the pack places no chest";
}

// Where a new character of each starting residence first stands, and what it
// finds there: a training doll a short walk away and a first hunting ground
// of starter creatures it can walk to. Level-1 grounds hold only creatures of
// the first balance group; a level-2 ground at most the second.
// A newcomer's first hunting ground: the easiest of the home floor's grounds,
// the nearest of equals.
const Json* firstGroundOf(const Json& grounds, const RespawnDestination& home) {
  const Json* first = nullptr;
  const auto distance = [&](const Json& g) {
    return std::max(std::abs(requireNumberAsInt(g, "x") - home.x), std::abs(requireNumberAsInt(g, "y") - home.y));
  };
  for (const Json& g : grounds) {
    if (requireNumberAsInt(g, "floor") != home.floorId) continue;
    if (first == nullptr || requireNumberAsInt(g, "level") < requireNumberAsInt(*first, "level") ||
        (requireNumberAsInt(g, "level") == requireNumberAsInt(*first, "level") && distance(g) < distance(*first))) {
      first = &g;
    }
  }
  return first;
}

TEST_F(ContentPack, EveryResidencyStartsByADollAndAGroundItsLevelCanWin) {
  const Json grounds = parseContentJson(applicationAssetBundle().readText("assets/import/hunting_grounds.json"),
                                        "assets/import/hunting_grounds.json");
  const Json* list = member(grounds, "huntingGrounds");
  ASSERT_NE(list, nullptr);
  for (const char* land : {"mainland", "kemet", "niflheim"}) {
    SCOPED_TRACE(land);
    const Land* l = Lands::byId(land);
    ASSERT_NE(l, nullptr);
    // The mainland's newcomers stay on the start floor, the others go home.
    const RespawnDestination start = RespawnDestinationAuthority::landHome(*l);
    const HeadlessFloorEntry* floor = world->floorById(start.floorId);
    ASSERT_NE(floor, nullptr);
    const ObstacleLayer& grid = grids.at(floor->id);
    const auto map = world->mapFor(floor->map);
    const TileMatrix* obstacles = map->layer("obstacles");
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> steps = {{{start.x, start.y}, 0}};
    std::deque<std::pair<std::int64_t, std::int64_t>> queue = {{start.x, start.y}};
    while (!queue.empty()) {
      const auto at = queue.front();
      queue.pop_front();
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const std::pair<std::int64_t, std::int64_t> next{at.first + dx, at.second + dy};
        if (!grid.isWalkable(next.first, next.second) &&
            !WorldGids::isDoorGid(gidAt(obstacles, next.first, next.second))) {
          continue;
        }
        if (steps.emplace(next, steps.at(at) + 1).second) queue.push_back(next);
      }
    }
    const Json* zones = world->zonesByFloor.get(floor->id);
    ASSERT_NE(zones, nullptr);
    const Json* spawns = member(*zones, "spawns");
    ASSERT_NE(spawns, nullptr);
    std::int64_t nearestDoll = -1;
    for (const Json& node : *spawns) {
      if (!CreatureBalanceData::isTrainingDummy(requireNumberAsInt(node, "creatureId"))) continue;
      // The first view shows the dolls: at the default zoom (3) in a 1280 x
      // 720 window the view reaches 13 tiles to each side of the hero, the
      // hotbar covers its lowest 90 pixels and the top bar its highest 100,
      // so a doll more than five rows below the start or four above it
      // stands under a bar.
      const std::int64_t dx = requireNumberAsInt(node, "x") - start.x;
      const std::int64_t dy = requireNumberAsInt(node, "y") - start.y;
      EXPECT_TRUE(std::abs(dx) <= 12 && dy <= 5 && dy >= -4)
          << "the doll at " << dx << "," << dy << " from the start is hidden at the first view";
      const auto it = steps.find({requireNumberAsInt(node, "x"), requireNumberAsInt(node, "y")});
      if (it != steps.end() && (nearestDoll < 0 || it->second < nearestDoll)) nearestDoll = it->second;
    }
    EXPECT_GE(nearestDoll, 0) << "no training doll can be walked to from " << start.x << "," << start.y;
    EXPECT_LE(nearestDoll, 20) << "the nearest doll is " << nearestDoll << " steps away";

    const auto distance = [&](const Json& g) {
      return std::max(std::abs(requireNumberAsInt(g, "x") - start.x), std::abs(requireNumberAsInt(g, "y") - start.y));
    };
    const Json* first = firstGroundOf(*list, start);
    ASSERT_NE(first, nullptr) << "floor " << floor->id << " has no hunting ground";
    const std::int64_t level = requireNumberAsInt(*first, "level");
    EXPECT_LE(level, 2) << requireString(*first, "name");
    EXPECT_LE(distance(*first), 75) << requireString(*first, "name") << " is far from the start";
    int prey = 0;
    int reachable = 0;
    for (const Json& node : *spawns) {
      const std::int64_t id = requireNumberAsInt(node, "creatureId");
      const std::int64_t x = requireNumberAsInt(node, "x");
      const std::int64_t y = requireNumberAsInt(node, "y");
      if (CreatureBalanceData::isTrainingDummy(id) ||
          std::max(std::abs(x - requireNumberAsInt(*first, "x")), std::abs(y - requireNumberAsInt(*first, "y"))) > 16) {
        continue;
      }
      ++prey;
      if (steps.contains({x, y})) ++reachable;
      const CreatureBalanceEntry* c = CreatureBalanceData::entryFor(id);
      ASSERT_NE(c, nullptr) << id;
      EXPECT_LE(c->group.value_or(99), level) << c->displayName << " roams " << requireString(*first, "name");
    }
    EXPECT_GE(prey, 3) << requireString(*first, "name") << " holds too few creatures";
    EXPECT_EQ(reachable, prey) << "creatures of " << requireString(*first, "name") << " stand where no one walks";
  }
}

// The hero's own shop (K) takes Quill Coins and nothing else, so each of its
// offers has to be buyable there: a hero with coins and gold to spare and an
// empty bag buys one unit of every offer the counter shows, paying in coins.
TEST_F(ContentPack, EveryOfferOfTheQuillCoinCounterIsBoughtForQuillCoins) {
  const ShopVendorDef* counter = ShopImport::forVendor(ShopVendor::personal);
  ASSERT_NE(counter, nullptr);
  ASSERT_FALSE(counter->offers.empty());
  const auto state = HeadlessDungeonState::fromContent(*world);
  ASSERT_FALSE(world->floors.empty());
  const HeadlessFloorEntry& floor = world->floors.front();
  const WorldShopPorts ports(*state);
  const ShopAuthority shop(ports, *state);
  for (const ShopOffer& offer : counter->offers) {
    const std::string id = "buyer-" + std::to_string(offer.itemId);
    HeadlessActor& buyer = state->addActor(
        HeadlessActor(id, floor.id, 16.0, 16.0, HeadlessActorArgs{.accountId = "acct-" + id, .name = id}));
    buyer.gold = 1'000'000;
    buyer.quillCoins = 1'000'000;
    ShopBuyCartIntent cart;
    cart.actorId = id;
    cart.vendorId = "personal";
    cart.requestId = "shop-" + id;
    cart.quantities.insert_or_assign(offer.itemId, 1);
    if (SimWandInfusion::rollsOnCreate(offer.itemId)) cart.wandElements.insert_or_assign(offer.itemId, "fire");
    const std::vector<SimEvent> events = shop.applyShopBuyCart(cart);
    ASSERT_EQ(events.size(), 1u) << offer.itemId;
    if (const auto* refused = events[0].as<ShopPurchaseRejectedEvent>()) {
      ADD_FAILURE() << "item " << offer.itemId << " is refused at the counter: " << refused->reason;
      continue;
    }
    const auto* bought = events[0].as<ShopPurchaseEvent>();
    ASSERT_NE(bought, nullptr) << offer.itemId;
    EXPECT_EQ(bought->currencyId, "quillCoins") << offer.itemId;
    EXPECT_EQ(bought->goldSpent, 0) << offer.itemId;
    EXPECT_EQ(bought->currencySpent, offer.price) << offer.itemId;
  }
}

// A newcomer's first hour pays its way: the prey of each town's first
// hunting ground leaves, on average over many kills, enough coins within ten
// kills to buy the small healing draught the provisioner sells, so a hero
// that drinks one now and then can keep buying them.
TEST_F(ContentPack, TheFirstGroundsPreyPaysForASmallHealingDraughtWithinTenKills) {
  constexpr std::int64_t kSmallHealingDraught = 288;
  constexpr int kKills = 600;
  const ShopOffer* offer = ShopBalanceData::offerFor("ulf", kSmallHealingDraught);
  ASSERT_NE(offer, nullptr) << "the provisioner sells no small healing draught";
  const Json grounds = parseContentJson(applicationAssetBundle().readText("assets/import/hunting_grounds.json"),
                                        "assets/import/hunting_grounds.json");
  const Json* list = member(grounds, "huntingGrounds");
  ASSERT_NE(list, nullptr);
  SeededRandom loot(20260101);
  const auto state = HeadlessDungeonState::fromContent(*world, {.lootRandom = &loot});
  int checked = 0;
  for (const Json& ground : *list) {
    if (requireNumberAsInt(ground, "level") != 1) continue;
    const std::string name = requireString(ground, "name");
    const std::int64_t floorId = requireNumberAsInt(ground, "floor");
    const Json* zones = world->zonesByFloor.get(floorId);
    ASSERT_NE(zones, nullptr) << name;
    std::vector<std::int64_t> prey;
    for (const Json& node : *member(*zones, "spawns")) {
      const std::int64_t id = requireNumberAsInt(node, "creatureId");
      if (CreatureBalanceData::isTrainingDummy(id)) continue;
      if (std::max(std::abs(requireNumberAsInt(node, "x") - requireNumberAsInt(ground, "x")),
                   std::abs(requireNumberAsInt(node, "y") - requireNumberAsInt(ground, "y"))) <= 16) {
        prey.push_back(id);
      }
    }
    ASSERT_FALSE(prey.empty()) << name;
    std::int64_t gold = 0;
    for (int kill = 0; kill < kKills; ++kill) {
      const std::int64_t kind = prey[static_cast<std::size_t>(kill) % prey.size()];
      const CreatureBalanceEntry* entry = CreatureBalanceData::entryFor(kind);
      ASSERT_NE(entry, nullptr) << kind;
      HeadlessMonsterSnapshot m;
      m.creatureId = m.spriteId = kind;
      m.floorId = floorId;
      m.x = static_cast<double>(requireNumberAsInt(ground, "x")) * 16;
      m.y = static_cast<double>(requireNumberAsInt(ground, "y")) * 16;
      m.hp = m.maxHp = entry->hp;
      const std::int64_t id = state->spawnMonster(m).entityId;
      // Coins dropped on a pile merge into it unannounced: the ground is counted.
      (void)applyMonsterDeathLoot(*state, EntityKilledEvent{id, "", 0, kind});
      state->groundLoot.forEach([&](const GroundLootSnapshot& pile) { gold += pile.isCurrency ? pile.gold : 0; });
      state->groundLoot.clear();
    }
    ++checked;
    EXPECT_GE(gold * 10, offer->price * kKills)
        << name << ": " << kKills << " kills left " << gold << " gold, a draught costs " << offer->price;
  }
  EXPECT_GE(checked, 4) << "every town has a first hunting ground";
}

// Steps of the shortest walk from one tile to another that never cuts a
// corner: a diagonal step needs both tiles beside it open, as a player on the
// arrow keys walks. -1 when there is none.
std::int64_t stepsWithoutCuttingCorners(const std::function<bool(std::int64_t, std::int64_t)>& open,
                                        std::pair<std::int64_t, std::int64_t> from,
                                        std::pair<std::int64_t, std::int64_t> to) {
  using Key = std::pair<std::int64_t, std::int64_t>;
  std::map<Key, std::pair<std::int64_t, std::int64_t>> best = {{from, {0, 0}}};  // cost, steps
  std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>> queue = {{0, 0, from.first, from.second}};
  while (!queue.empty()) {
    const auto [cost, steps, x, y] = *queue.begin();
    queue.erase(queue.begin());
    if (Key{x, y} == to) return steps;
    if (best.at({x, y}).first < cost) continue;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        if ((dx == 0 && dy == 0) || !open(x + dx, y + dy)) continue;
        if (dx != 0 && dy != 0 && !(open(x + dx, y) && open(x, y + dy))) continue;
        const std::int64_t next = cost + (dx != 0 && dy != 0 ? 3 : 2);
        const auto it = best.find({x + dx, y + dy});
        if (it != best.end() && it->second.first <= next) continue;
        best[{x + dx, y + dy}] = {next, steps + 1};
        queue.insert({next, steps + 1, x + dx, y + dy});
      }
    }
  }
  return -1;
}

// A newcomer's first road, from where each residency's newcomers wake to the
// nearest training doll and on to the first hunting ground. The one search
// every mover of the world plans with finds it (a closed door is walked
// through, as walking into it opens it), and it is walked without slipping
// diagonally past a wall's corner, as the arrow keys walk. A wall, a quarter or
// a row of houses across the way shows as a walk much longer than the
// straight line.
TEST_F(ContentPack, EachResidencysFirstRoadIsFoundByTheWorldAndWalkedWithoutCuttingCornersOrALongWayRound) {
  const Json grounds = parseContentJson(applicationAssetBundle().readText("assets/import/hunting_grounds.json"),
                                        "assets/import/hunting_grounds.json");
  const Json* list = member(grounds, "huntingGrounds");
  ASSERT_NE(list, nullptr);
  struct Road {
    const char* land;
    const char* home;  // the town its newcomers wake in
  };
  for (const Road& road : {Road{"mainland", "Quill Watch's upper ward"}, Road{"kemet", "Waset"},
                           Road{"niflheim", "Kaldvik"}}) {
    SCOPED_TRACE(road.home);
    const Land* land = Lands::byId(road.land);
    ASSERT_NE(land, nullptr);
    const RespawnDestination start = RespawnDestinationAuthority::landHome(*land);
    const HeadlessFloorEntry* floor = world->floorById(start.floorId);
    ASSERT_NE(floor, nullptr);
    const ObstacleLayer& grid = grids.at(floor->id);
    const TileMatrix* obstacles = world->mapFor(floor->map)->layer("obstacles");
    const std::function<bool(std::int64_t, std::int64_t)> open = [&](std::int64_t x, std::int64_t y) {
      return grid.isWalkable(x, y) || WorldGids::isDoorGid(gidAt(obstacles, x, y));
    };
    const auto worldFinds = [&](std::int64_t goalX, std::int64_t goalY) {
      return findPathResult(open, 2, 3, nullptr, [&](std::int64_t x, std::int64_t y) { return grid.inBounds(x, y); },
                            1 << 20, start.x, start.y, goalX, goalY, {.limit = 1 << 30})
                 .status == PathStatus::found;
    };
    // A road may bend round a house or a pond, not double back round a quarter.
    const auto withoutALongWayRound = [&](std::int64_t steps, std::int64_t x, std::int64_t y) {
      return steps <= tileChebyshev(start.x, start.y, x, y) * 3 / 2 + 6;
    };

    const Json* zones = world->zonesByFloor.get(floor->id);
    ASSERT_NE(zones, nullptr);
    const Json* spawns = member(*zones, "spawns");
    ASSERT_NE(spawns, nullptr);
    std::int64_t doll = -1;
    for (const Json& node : *spawns) {
      if (!CreatureBalanceData::isTrainingDummy(requireNumberAsInt(node, "creatureId"))) continue;
      const std::int64_t x = requireNumberAsInt(node, "x");
      const std::int64_t y = requireNumberAsInt(node, "y");
      if (!worldFinds(x, y)) continue;
      const std::int64_t steps = stepsWithoutCuttingCorners(open, {start.x, start.y}, {x, y});
      EXPECT_TRUE(steps >= 0 && withoutALongWayRound(steps, x, y))
          << "the doll at " << x << "," << y << " is " << steps << " steps away on foot";
      if (doll < 0 || (steps >= 0 && steps < doll)) doll = steps;
    }
    EXPECT_GE(doll, 0) << "the world finds no way to a training doll from " << start.x << "," << start.y;

    const Json* first = firstGroundOf(*list, start);
    ASSERT_NE(first, nullptr) << "floor " << floor->id << " has no hunting ground";
    const std::int64_t gx = requireNumberAsInt(*first, "x");
    const std::int64_t gy = requireNumberAsInt(*first, "y");
    ASSERT_TRUE(worldFinds(gx, gy)) << "the world finds no way from " << start.x << "," << start.y << " to "
                                    << requireString(*first, "name");
    const std::int64_t steps = stepsWithoutCuttingCorners(open, {start.x, start.y}, {gx, gy});
    EXPECT_GE(steps, 0) << requireString(*first, "name") << " is reached only by slipping past a corner";
    EXPECT_TRUE(withoutALongWayRound(steps, gx, gy))
        << requireString(*first, "name") << " is " << steps << " steps from the start on foot, "
        << tileChebyshev(start.x, start.y, gx, gy) << " as the crow flies";
  }
}

// Every hunting ground the maps name lies on open ground among its prey: a
// ground named where nothing roams sends a player the wrong way.
TEST_F(ContentPack, EveryHuntingGroundLiesOnOpenGroundAmongItsPrey) {
  const Json grounds = parseContentJson(applicationAssetBundle().readText("assets/import/hunting_grounds.json"),
                                        "assets/import/hunting_grounds.json");
  const Json* list = member(grounds, "huntingGrounds");
  ASSERT_NE(list, nullptr);
  std::set<std::int64_t> landsWithGrounds;
  for (const Json& g : *list) {
    const std::string name = requireString(g, "name");
    SCOPED_TRACE(name);
    const std::int64_t floorId = requireNumberAsInt(g, "floor");
    const std::int64_t gx = requireNumberAsInt(g, "x");
    const std::int64_t gy = requireNumberAsInt(g, "y");
    ASSERT_NE(world->floorById(floorId), nullptr) << "floor " << floorId;
    landsWithGrounds.insert(floorId);
    EXPECT_TRUE(grids.at(floorId).isWalkable(gx, gy)) << gx << "," << gy << " is not open ground";
    const Json* zones = world->zonesByFloor.get(floorId);
    ASSERT_NE(zones, nullptr);
    int prey = 0;
    for (const Json& node : *member(*zones, "spawns")) {
      const std::int64_t id = requireNumberAsInt(node, "creatureId");
      if (CreatureBalanceData::isTrainingDummy(id) ||
          tileChebyshev(gx, gy, requireNumberAsInt(node, "x"), requireNumberAsInt(node, "y")) > 20) {
        continue;
      }
      EXPECT_NE(CreatureBalanceData::entryFor(id), nullptr) << id;
      ++prey;
    }
    EXPECT_GE(prey, 2) << "too few creatures roam near it";
  }
  // Each land's surface town has grounds of its own to hunt in.
  for (const std::int64_t town : {100, 200, 300, 400}) EXPECT_TRUE(landsWithGrounds.contains(town)) << "floor " << town;
}

// A weapon is held by its grip: the hand point lies on the weapon's sprite,
// in either hand. A mirrored pose flips the sprite about its own left edge
// after the grip offset (so its grip is given for the flipped sprite); a grip
// written for the unflipped sprite leaves the off-hand weapon floating a
// sprite's width behind the body.
TEST_F(ContentPack, EveryWeaponIsHeldWhereTheHandIs) {
  HeldWeaponHoldImport::load();
  for (const auto& [family, pose] : HeldWeaponHoldImport::holds()) {
    for (const auto& [hand, p] : {std::pair{"main hand", pose.mainHand}, std::pair{"off hand", pose.offHand}}) {
      // The sprite's columns before the rotation about the hand.
      const double left = p.hand.x - p.grip.x - (p.mirrorHorizontal ? 16 : 0);
      const double top = p.hand.y - p.grip.y - (p.mirrorVertical ? 16 : 0);
      EXPECT_GE(p.hand.x, left) << weaponFamilyName(family) << " " << hand;
      EXPECT_LE(p.hand.x, left + 16) << weaponFamilyName(family) << " " << hand;
      EXPECT_GE(p.hand.y, top) << weaponFamilyName(family) << " " << hand;
      EXPECT_LE(p.hand.y, top + 16) << weaponFamilyName(family) << " " << hand;
    }
  }
}

}  // namespace
}  // namespace quill::sim

namespace quill::sim {
namespace {

// The night reign's waves come in on its own floor: each quarter has open
// ground inside its walls for them, and each wave has creatures to send.
TEST_F(ContentPack, EachNightReignQuarterHasGroundAndCreaturesForEveryWave) {
  const ObstacleLayer& grid = grids.at(104);
  std::vector<const CreatureBalanceEntry*> entries;
  for (const auto& [id, entry] : CreatureBalanceData::byId()) entries.push_back(&entry);
  for (std::int64_t tier = 0; tier < 4; ++tier) {
    SCOPED_TRACE(tier);
    const NightReignRect area = NightReignRules::interiorRect(tier);
    std::int64_t open = 0;
    for (std::int64_t y = area.minY; y <= area.maxY; ++y) {
      for (std::int64_t x = area.minX; x <= area.maxX; ++x) open += grid.isWalkable(x, y) ? 1 : 0;
    }
    EXPECT_GE(open, area.width() * area.height() / 4) << "open tiles in the quarter";
    for (std::int64_t wave = 1; wave <= NightReignRules::totalWaves; ++wave) {
      EXPECT_FALSE(NightReignRoster::forWave(entries, tier, wave).regularIds.empty()) << "wave " << wave;
    }
  }
}

}  // namespace
}  // namespace quill::sim
