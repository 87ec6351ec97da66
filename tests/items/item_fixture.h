/*
 * Sets up what the item tests share: a catalog installed for the whole process, worlds with one
 * open floor, and short builders for rows and events. ItemCatalogTest loads the catalog before a
 * test body and drops it afterwards, so code that looks up these item classes belongs in a test
 * derived from it. ItemWorld lets a test call the rules straight on the state, while FacadeWorld
 * sends intents through the harness, which answers with events. entry makes bag and gear rows, and
 * eventsOf picks one type of event out of an answer.
 */
#pragma once
// A small item catalog read through the real item import, and a world of one
// open floor for the item rules to act in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "sim/core/asset_bundle.h"
#include "sim/server/headless_world_sim_harness.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {

// Classes of the test catalog.
inline constexpr std::int64_t kHealthDraught = 288;
inline constexpr std::int64_t kManaDraught = 289;
inline constexpr std::int64_t kMixedDraught = 295;
inline constexpr std::int64_t kSword = 400;
inline constexpr std::int64_t kSheetSword = 8725;
inline constexpr std::int64_t kGreatAxe = 8726;
inline constexpr std::int64_t kArrows = 500;
inline constexpr std::int64_t kBolts = 501;
inline constexpr std::int64_t kRing = 600;
inline constexpr std::int64_t kUniqueNecklace = 601;
inline constexpr std::int64_t kPlate = 700;
inline constexpr std::int64_t kRobe = 701;
inline constexpr std::int64_t kOre = 800;
inline constexpr std::int64_t kTrinket = 801;
inline constexpr std::int64_t kWand = 900;
inline constexpr std::int64_t kRecipe = 10101;

// The ids repeat the constants above by hand, so both must change together. Tests count on the
// group and stack values: the robe has group 2 and the sword group 3, one on either side of a
// minimum of 3. The map chest tests also search this text for the exact spelling of the start of
// row 288 to insert a row before it, so its spacing matters.
inline const char* kTestItems = R"({"items": [
  {"id": 288, "name": "Small Healing Draught", "kind": "healing", "healHp": 60, "stackSize": 100},
  {"id": 289, "name": "Small Mana Draught", "kind": "healing", "healMana": 40, "stackSize": 100},
  {"id": 295, "name": "Mixed Draught", "kind": "healing", "healHp": 10, "healMana": 10, "stackSize": 100},
  {"id": 400, "name": "Iron Sword", "kind": "weapon", "group": 3, "damage": 10},
  {"id": 8725, "name": "Bronze Sword", "kind": "weapon", "group": 5, "damage": 12},
  {"id": 8726, "name": "Great Axe", "kind": "weapon", "group": 4, "twoHanded": true, "damage": 20},
  {"id": 500, "name": "Arrow", "kind": "ammo", "stackSize": 100},
  {"id": 501, "name": "Bolt", "kind": "ammo", "stackSize": 100},
  {"id": 600, "name": "Copper Ring", "kind": "ring", "group": 1},
  {"id": 601, "name": "Amber Pendant", "kind": "necklace", "group": 2, "unique": true},
  {"id": 700, "name": "Plate", "kind": "armor", "armorSubclass": "heavy", "group": 2, "armor": 9},
  {"id": 701, "name": "Robe", "kind": "armor", "armorSubclass": "light", "group": 2, "armor": 2},
  {"id": 800, "name": "Ore", "kind": "generic", "stackSize": 50},
  {"id": 801, "name": "Trinket", "kind": "generic"},
  {"id": 900, "name": "Ember Wand", "kind": "weapon", "weaponFamily": "wand", "manaPerShot": 5, "group": 2},
  {"id": 8504, "name": "Blessed Gem", "kind": "generic", "stackSize": 100},
  {"id": 8505, "name": "Soul Gem", "kind": "generic", "stackSize": 100},
  {"id": 8536, "name": "Soul Shard", "kind": "generic", "stackSize": 100},
  {"id": 10021, "name": "Mineral 10021", "kind": "generic", "stackSize": 100},
  {"id": 10022, "name": "Mineral 10022", "kind": "generic", "stackSize": 100},
  {"id": 10023, "name": "Mineral 10023", "kind": "generic", "stackSize": 100},
  {"id": 10024, "name": "Mineral 10024", "kind": "generic", "stackSize": 100},
  {"id": 10025, "name": "Mineral 10025", "kind": "generic", "stackSize": 100},
  {"id": 10026, "name": "Mineral 10026", "kind": "generic", "stackSize": 100},
  {"id": 10027, "name": "Mineral 10027", "kind": "generic", "stackSize": 100},
  {"id": 10028, "name": "Mineral 10028", "kind": "generic", "stackSize": 100},
  {"id": 10029, "name": "Mineral 10029", "kind": "generic", "stackSize": 100},
  {"id": 10030, "name": "Mineral 10030", "kind": "generic", "stackSize": 100},
  {"id": 10031, "name": "Mineral 10031", "kind": "generic", "stackSize": 100},
  {"id": 10032, "name": "Mineral 10032", "kind": "generic", "stackSize": 100},
  {"id": 10033, "name": "Mineral 10033", "kind": "generic", "stackSize": 100},
  {"id": 10101, "name": "Recipe", "kind": "generic", "forgeRecipe": {"type": "base", "group": 1}},
  {"id": 2151, "name": "Gold Coin", "kind": "gold", "stackSize": 100},
  {"id": 2155, "name": "Platinum Coin", "kind": "gold", "stackSize": 100},
  {"id": 2159, "name": "Crystal Coin", "kind": "gold", "stackSize": 100}
]})";

class ItemCatalogTest : public ::testing::Test {
 protected:
  // The order matters: the bundle is filled and installed first, the old catalog is dropped, and
  // only then does the import read the texts. The armor and look lists are present but empty, so
  // they add no rows.
  void SetUp() override {
    bundle = std::make_shared<MemoryAssetBundle>();
    bundle->put("assets/import/items.json", kTestItems);
    bundle->put("assets/import/armor_items.json", R"({"items": []})");
    bundle->put("assets/import/item_looks.json", R"({"looks": []})");
    setApplicationAssetBundle(bundle);
    CatalogBootstrap::reset();
    ItemImport::load();
  }
  void TearDown() override {
    CatalogBootstrap::reset();
    // The installed bundle is process-wide. Without putting a folder bundle in its place, a later
    // test in the same run would still read these items.
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>("."));
  }
  // Kept as a member so that a derived fixture can put another text into the installed bundle and
  // load again.
  std::shared_ptr<MemoryAssetBundle> bundle;
};

// An open room of 20 x 12 tiles (walls around it) on floor 1.
inline const std::vector<std::string> kOpenRoom = {
    "####################",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "####################",
};

struct ItemWorld {
  TestWorld t;
  explicit ItemWorld(const std::vector<std::string>& rows = kOpenRoom, std::int64_t floorId = 1) {
    t.addFloor(floorId, rows);
  }
  HeadlessDungeonState& world() { return *t.world; }
  // Takes tile coordinates and returns the world's own actor, so a test can change its bag or gear
  // in place and the rules see the change. The id "a" gives the name "a" and the account "acct-a".
  HeadlessActor& add(const std::string& id, std::int64_t tx, std::int64_t ty, std::int64_t floorId = 1) {
    return t.addActor(id, floorId, tx, ty, HeadlessActorArgs{.accountId = "acct-" + id, .name = id});
  }
};

// A world behind its facade and event applier, as a shard runs it.
struct FacadeWorld {
  // Declared before the harness because its world is given their addresses: members are built in
  // this order and destroyed in reverse, so the sources outlive the world. Fixed seeds and a fixed
  // start time make runs repeatable.
  SeededRandom random{7}, lootRandom{8}, weatherRandom{9};
  ManualClock clock{timestampFromMillis(1'700'000'000'000)};
  HeadlessWorldSimHarness harness;
  FacadeWorld() : FacadeWorld(drawnFloor(kOpenRoom)) {}
  // The world over `map` as floor 1.
  explicit FacadeWorld(const CachedFloorMap& map)
      : harness(std::make_unique<HeadlessDungeonState>(WorldBuildOptions{
            .random = &random, .lootRandom = &lootRandom, .weatherRandom = &weatherRandom, .clock = &clock})) {
    // Collision and authority are registered from the same map under the same floor id, so the two
    // agree about its tiles.
    harness.world().collision.registerFloor(1, map, {});
    harness.world().authority.registerFloor(1, map, {});
  }
  HeadlessActor& add(const std::string& id, std::int64_t tx, std::int64_t ty) {
    // The actor is built from world units, 16 to a tile: tile 10 becomes 160.0. ItemWorld::add
    // passes tiles instead.
    return harness.world().addActor(
        HeadlessActor(id, 1, tx * 16.0, ty * 16.0, HeadlessActorArgs{.accountId = "acct-" + id, .name = id}));
  }
};

inline HeadlessInventoryEntry entry(std::int64_t classId, std::int64_t count = 1, std::string id = {}) {
  HeadlessInventoryEntry e;
  e.itemClassId = classId;
  e.count = count;
  // Without an id the field stays unset instead of holding an empty text.
  if (!id.empty()) e.itemInstanceId = id;
  return e;
}

template <class E>
std::vector<E> eventsOf(const std::vector<SimEvent>& events) {
  std::vector<E> out;
  for (const SimEvent& e : events) {
    // as gives null for an event of another type, so those are skipped and the matches keep their
    // order. They are copied, so the result stays valid after the source list is gone.
    if (const auto* x = e.as<E>()) out.push_back(*x);
  }
  return out;
}

}  // namespace quill::sim::testing
