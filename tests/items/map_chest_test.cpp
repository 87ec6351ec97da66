#include <gtest/gtest.h>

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

// The open room with a chest in its items layer, behind the facade.
CachedFloorMap openRoomWithAChest() {
  CachedFloorMap map = drawnFloor(kOpenRoom);
  map.layers["items"][kChestY][kChestX] = WorldGids::kMapChest;
  return map;
}

struct ChestRoom : FacadeWorld {
  ChestRoom() : FacadeWorld(openRoomWithAChest()) {}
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
};

TEST_F(MapChestTest, APlayerBesideAChestTakesItsAxeOnceAndAnotherPlayerFindsItsOwn) {
  ChestRoom room;
  room.add("a", kChestX - 2, kChestY + 1);
  room.add("b", kChestX + 1, kChestY);
  const MapChestOpenedEvent first = room.open("a");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.floorId, 1);
  EXPECT_EQ(first.itemClassIds, (std::vector<std::int64_t>{342}));
  EXPECT_EQ(room.countOf("a", 342), 1);

  const MapChestOpenedEvent again = room.open("a");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.reason, "already_opened");
  EXPECT_EQ(room.countOf("a", 342), 1) << "a chest gives each player its contents once";

  EXPECT_TRUE(room.open("b").ok);
  EXPECT_EQ(room.countOf("b", 342), 1);
}

TEST_F(MapChestTest, RefusalsTakeNothingAndRecordNothing) {
  struct Case {
    const char* name;
    std::int64_t standX, standY, tapX, tapY;
    const char* reason;
  };
  for (const Case& c : {Case{"three tiles off", kChestX + 3, kChestY, kChestX, kChestY, "too_far"},
                        Case{"diagonally three off", kChestX - 3, kChestY - 3, kChestX, kChestY, "too_far"},
                        Case{"a tile the map has no chest on", kChestX + 1, kChestY, kChestX + 1, kChestY + 1,
                             "no_chest"},
                        Case{"outside the map", 1, 1, -1, -1, "no_chest"}}) {
    ChestRoom room;
    room.add("a", c.standX, c.standY);
    const MapChestOpenedEvent refused = room.open("a", c.tapX, c.tapY);
    EXPECT_FALSE(refused.ok) << c.name;
    EXPECT_EQ(refused.reason, c.reason) << c.name;
    EXPECT_TRUE(refused.itemClassIds.empty()) << c.name;
    EXPECT_EQ(room.countOf("a", 342), 0) << c.name;
    EXPECT_EQ(room.harness.world().openedMapChests.size(), 0U) << c.name;
  }
}

TEST_F(MapChestTest, AFullBagLeavesTheChestToBeOpenedWithRoom) {
  ChestRoom room;
  HeadlessActor& a = room.add("a", kChestX, kChestY + 1);
  for (int i = 0; i < 200; ++i) a.inventory.push_back(entry(kSword));
  const MapChestOpenedEvent full = room.open("a");
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.reason, "bag_full");
  a.inventory.clear();
  EXPECT_TRUE(room.open("a").ok);
  EXPECT_EQ(room.countOf("a", 342), 1);
}

TEST_F(MapChestTest, AFallenOrUnknownActorOpensNothing) {
  ChestRoom room;
  room.add("a", kChestX, kChestY + 1).hp = 0;
  EXPECT_TRUE(room.harness.submit(OpenMapChestIntent{"a", kChestX, kChestY}).empty());
  EXPECT_TRUE(room.harness.submit(OpenMapChestIntent{"nobody", kChestX, kChestY}).empty());
}

TEST(MapChestLedger, KeepsItsNewestEntriesWithinItsBound) {
  MapChestLedger ledger;
  for (std::size_t i = 0; i <= MapChestLedger::kMaxEntries; ++i) ledger.record("p" + std::to_string(i), 1, 2, 3);
  EXPECT_EQ(ledger.size(), MapChestLedger::kMaxEntries);
  EXPECT_FALSE(ledger.contains("p0", 1, 2, 3));
  EXPECT_TRUE(ledger.contains("p1", 1, 2, 3));
  EXPECT_FALSE(ledger.contains("p1", 1, 2, 4));
  // An id that looks like a key of another tile names its own entry.
  ledger.record("3:4", 1, 2, 3);
  EXPECT_FALSE(ledger.contains("4", 1, 2, 3));
}

}  // namespace
}  // namespace quill::sim::testing
