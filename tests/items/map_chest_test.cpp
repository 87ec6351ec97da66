#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "dungeon/outdoor_tiles.h"
#include "item_fixture.h"
#include "sim/items/map_chest_authority.h"
#include "sim/items/map_chest_records.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_items.h"
#include "sim/server/headless_world_sim_harness.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kChestX = 10;
constexpr std::int64_t kChestY = 5;

// The test catalog with the chest's contents in it.
class MapChestTest : public ItemCatalogTest {
 protected:
  void SetUp() override {
    ItemCatalogTest::SetUp();
    std::string items = kTestItems;
    items.insert(items.find("{\"id\": 288"),
                 R"({"id": 342, "name": "Notched Test Axe", "kind": "weapon", "damage": 6},
  )");
    bundle->put("assets/import/items.json", items);
    bundle->clearCache();  // the bundle keeps the text it read first
    CatalogBootstrap::reset();
    ItemImport::load();
  }
};

// What the room's zone data puts in its chest: an axe and four draughts.
constexpr const char* kRoomZones = R"({"chests": [
  {"x": 10, "y": 5, "items": [{"itemClassId": 342, "count": 1}, {"itemClassId": 288, "count": 4}]}
]})";

// The open room with a chest in its items layer (or without, to show the
// tile is needed).
CachedFloorMap openRoomWithAChest(bool chestTile) {
  CachedFloorMap map = drawnFloor(kOpenRoom);
  if (chestTile) map.layers["items"][kChestY][kChestX] = WorldGids::kMapChest;
  return map;
}

// That room behind the facade, with the zones' contents for its chest.
struct ChestRoom : FacadeWorld {
  explicit ChestRoom(const char* zones = kRoomZones, bool chestTile = true)
      : FacadeWorld(openRoomWithAChest(chestTile)) {
    harness.world().mapChestsByFloor.insert_or_assign(1, parseMapChests(nlohmann::ordered_json::parse(zones)));
  }
  MapChestOpenedEvent open(const std::string& id, std::int64_t x = kChestX, std::int64_t y = kChestY) {
    const std::vector<SimEvent> events = harness.submit(OpenMapChestIntent{id, x, y});
    const auto opened = eventsOf<MapChestOpenedEvent>(events);
    EXPECT_EQ(opened.size(), 1U);
    return opened.empty() ? MapChestOpenedEvent{} : opened.back();
  }
  [[nodiscard]] std::int64_t countOf(const std::string& id, std::int64_t classId) {
    std::int64_t n = 0;
    for (const HeadlessInventoryEntry& e : harness.world().actorState(id)->inventory) {
      if (e.itemClassId == classId) n += e.count;
    }
    return n;
  }
  [[nodiscard]] const MapChestLedger& ledgerOf(const std::string& id) {
    return harness.world().actorState(id)->openedMapChests;
  }
};

TEST_F(MapChestTest, APlayerBesideAChestTakesWhatTheZonesPutInItOnceAndAnotherPlayerFindsItsOwn) {
  ChestRoom room;
  room.add("a", kChestX - 2, kChestY + 1);
  room.add("b", kChestX + 1, kChestY);
  const MapChestOpenedEvent first = room.open("a");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.floorId, 1);
  EXPECT_EQ(first.itemClassIds, (std::vector<std::int64_t>{342, 288}));
  EXPECT_EQ(room.countOf("a", 342), 1);
  EXPECT_EQ(room.countOf("a", 288), 4);
  EXPECT_TRUE(room.ledgerOf("a").contains(1, kChestX, kChestY));

  const MapChestOpenedEvent again = room.open("a");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.reason, "already_opened");
  EXPECT_EQ(room.countOf("a", 342), 1) << "a chest gives each player its contents once";
  EXPECT_EQ(room.countOf("a", 288), 4);

  EXPECT_TRUE(room.open("b").ok);
  EXPECT_EQ(room.countOf("b", 342), 1);
  EXPECT_EQ(room.countOf("b", 288), 4);
}

TEST_F(MapChestTest, ARestartedWorldKeepsAChestEmptiedForThePlayerWhoseRecordCameBack) {
  nlohmann::ordered_json saved;
  {
    ChestRoom before;
    before.add("a", kChestX, kChestY + 1);
    ASSERT_TRUE(before.open("a").ok);
    saved = before.ledgerOf("a").toJson();
  }
  ChestRoom after;
  HeadlessActor& a = after.add("a", kChestX, kChestY + 1);
  a.openedMapChests = MapChestLedger::fromJson(saved);
  EXPECT_EQ(after.open("a").reason, "already_opened");
  EXPECT_EQ(after.countOf("a", 342), 0);
  after.add("b", kChestX + 1, kChestY);
  EXPECT_TRUE(after.open("b").ok) << "another player's record is its own";
}

TEST_F(MapChestTest, RefusalsTakeNothingAndRecordNothing) {
  struct Case {
    const char* name;
    const char* zones;
    bool chestTile;
    std::int64_t standX, standY, tapX, tapY;
    const char* reason;
  };
  for (const Case& c : {
           Case{"three tiles off", kRoomZones, true, kChestX + 3, kChestY, kChestX, kChestY, "too_far"},
           Case{"diagonally three off", kRoomZones, true, kChestX - 3, kChestY - 3, kChestX, kChestY, "too_far"},
           Case{"a tile the map has no chest on", kRoomZones, true, kChestX + 1, kChestY, kChestX + 1, kChestY + 1,
                "no_chest"},
           Case{"outside the map", kRoomZones, true, 1, 1, -1, -1, "no_chest"},
           // A chest tile the content gives nothing to is no chest: its
           // contents are never made up by the rule.
           Case{"a chest tile without contents in the zones", R"({"chests": []})", true, kChestX + 1, kChestY, kChestX,
                kChestY, "no_chest"},
           // Zones naming a chest the map does not place open nothing.
           Case{"contents where the map has no chest tile", kRoomZones, false, kChestX + 1, kChestY, kChestX, kChestY,
                "no_chest"},
       }) {
    ChestRoom room(c.zones, c.chestTile);
    room.add("a", c.standX, c.standY);
    const MapChestOpenedEvent refused = room.open("a", c.tapX, c.tapY);
    EXPECT_FALSE(refused.ok) << c.name;
    EXPECT_EQ(refused.reason, c.reason) << c.name;
    EXPECT_TRUE(refused.itemClassIds.empty()) << c.name;
    EXPECT_EQ(room.countOf("a", 342), 0) << c.name;
    EXPECT_EQ(room.ledgerOf("a").size(), 0U) << c.name;
  }
}

TEST_F(MapChestTest, AFullBagLeavesTheChestWholeToBeOpenedWithRoom) {
  ChestRoom room;
  HeadlessActor& a = room.add("a", kChestX, kChestY + 1);
  const std::int64_t capacity = room.harness.world().bagCapacity(a);
  // Room for the axe but not for the draughts beside it: nothing is taken.
  for (std::int64_t i = 0; i + 1 < capacity; ++i) a.inventory.push_back(entry(kSword));
  const MapChestOpenedEvent full = room.open("a");
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.reason, "bag_full");
  EXPECT_EQ(room.countOf("a", 342), 0);
  EXPECT_EQ(room.countOf("a", 288), 0);
  EXPECT_EQ(room.ledgerOf("a").size(), 0U);
  a.inventory.pop_back();
  EXPECT_TRUE(room.open("a").ok);
  EXPECT_EQ(room.countOf("a", 342), 1);
  EXPECT_EQ(room.countOf("a", 288), 4);
}

TEST_F(MapChestTest, ARowNamingNoItemOfTheCatalogHoldsNothing) {
  ChestRoom room(R"({"chests": [{"x": 10, "y": 5, "items": [{"itemClassId": 999999}, {"itemClassId": 342}]}]})");
  room.add("a", kChestX, kChestY + 1);
  const MapChestOpenedEvent opened = room.open("a");
  EXPECT_TRUE(opened.ok);
  EXPECT_EQ(opened.itemClassIds, (std::vector<std::int64_t>{342}));
}

TEST_F(MapChestTest, AFallenOrUnknownActorOpensNothing) {
  ChestRoom room;
  room.add("a", kChestX, kChestY + 1).hp = 0;
  EXPECT_TRUE(room.harness.submit(OpenMapChestIntent{"a", kChestX, kChestY}).empty());
  EXPECT_TRUE(room.harness.submit(OpenMapChestIntent{"nobody", kChestX, kChestY}).empty());
}

TEST(MapChestZones, ReadsPlacesAndRowsAndDropsWhatIsDamaged) {
  const auto chests = parseMapChests(nlohmann::ordered_json::parse(R"({"chests": [
    {"x": 1, "y": 2, "items": [{"itemClassId": 342}, {"itemClassId": 288, "count": 50000},
                               {"itemClassId": 289, "count": -3}, {"itemClassId": 0}, {"itemClassId": "342"},
                               {"count": 2}, 7]},
    {"x": "1", "y": 2},
    {"y": 9},
    "chest",
    {"x": 4, "y": 4.5},
    {"x": 3, "y": 3},
    {"x": 3, "y": 3, "items": [{"itemClassId": 436, "count": 20}]}
  ]})"));
  EXPECT_EQ(chests, (std::vector<MapChest>{
                        MapChest{1, 2, {{342, 1}, {288, kMaxMapChestItemCount}, {289, 1}}},
                        MapChest{3, 3, {{436, 20}}},
                    }));
  EXPECT_TRUE(parseMapChests(nlohmann::ordered_json::parse(R"({"spawns": []})")).empty());
  EXPECT_TRUE(parseMapChests(nlohmann::ordered_json::parse(R"({"chests": {"x": 1}})")).empty());
  EXPECT_TRUE(parseMapChests(nlohmann::ordered_json::parse("[]")).empty());
}

TEST(MapChestLedger, KeepsItsNewestEntriesWithinItsBound) {
  MapChestLedger ledger;
  for (std::size_t i = 0; i <= MapChestLedger::kMaxEntries; ++i) ledger.record(1, static_cast<std::int64_t>(i), 3);
  EXPECT_EQ(ledger.size(), MapChestLedger::kMaxEntries);
  EXPECT_FALSE(ledger.contains(1, 0, 3));
  EXPECT_TRUE(ledger.contains(1, 1, 3));
  EXPECT_FALSE(ledger.contains(1, 1, 4));
  EXPECT_FALSE(ledger.contains(2, 1, 3));
  // Recording a chest again neither duplicates nor refreshes it.
  ledger.record(1, 1, 3);
  EXPECT_EQ(ledger.size(), MapChestLedger::kMaxEntries);
  EXPECT_EQ(ledger.entries().front(), (MapChestKey{1, 1, 3}));
}

TEST(MapChestLedger, ItsSheetFormReadsBackAndADamagedEntryIsDropped) {
  MapChestLedger ledger;
  ledger.record(101, 67, 82);
  ledger.record(-201, 57, 44);
  const nlohmann::ordered_json written = ledger.toJson();
  EXPECT_EQ(written.dump(), "[[101,67,82],[-201,57,44]]");
  EXPECT_EQ(MapChestLedger::fromJson(written), ledger);

  const MapChestLedger read = MapChestLedger::fromJson(nlohmann::ordered_json::parse(
      R"([[101, 67, 82], [1, 2], [1, 2, 3, 4], ["1", 2, 3], [1, 2.5, 3], {"floorId": 1}, 5, [100.0, 140, 101]])"));
  EXPECT_EQ(read.entries(), (std::deque<MapChestKey>{{101, 67, 82}, {100, 140, 101}}));
  for (const char* text : {"null", "{}", "\"chests\"", "7"}) {
    EXPECT_EQ(MapChestLedger::fromJson(nlohmann::ordered_json::parse(text)).size(), 0U) << text;
  }
}

}  // namespace
}  // namespace quill::sim::testing
