// Dungeon scrolls read from the bag, through the world's intents: the
// scroll's dungeon opens with its way out on the reader's tile, the reader is
// put inside (on the deepest floor for a scroll that leads to the boss), and
// the scroll is spent only once the reader is in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "imports/item_catalog.h"
#include "instance_fixture.h"
#include "sim/map/floor_ids.h"
#include "sim/map/level_gates.h"
#include "sim/map/move_rules.h"
#include "sim/protocol/messages_instance.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kCaveScroll = 990201;
constexpr std::int64_t kBossScroll = 990202;
constexpr std::int64_t kDeepScroll = 990203;
constexpr std::int64_t kStoryScroll = 990204;
constexpr std::int64_t kPattern = 990205;

void ingestScrolls() {
  ItemImport::ingestDocument(R"({"items": [
    {"id": 990201, "name": "Cave Scroll", "kind": "scroll", "opensInstance": "cave", "stackSize": 20},
    {"id": 990202, "name": "Cave Boss Scroll", "kind": "scroll", "opensInstance": "cave", "opensAtBoss": true,
     "stackSize": 20},
    {"id": 990203, "name": "Deep Scroll", "kind": "scroll", "opensInstance": "deep", "stackSize": 20},
    {"id": 990204, "name": "Bat Scroll", "kind": "scroll", "opensInstance": "plague_bat_cave", "stackSize": 20},
    {"id": 990205, "name": "Pattern", "kind": "scroll", "stackSize": 1}]})",
                             "test-scrolls.json", false);
}

std::vector<DungeonClassDef> scrollClasses() {
  DungeonClassDef deep = testClass("deep");
  deep.minimumLevel = 40;
  return {testClass("cave", 900), deep, testClass("plague_bat_cave")};
}

std::int64_t held(const HeadlessActor& a, std::int64_t classId) {
  std::int64_t n = 0;
  for (const HeadlessInventoryEntry& e : a.inventory) n += e.itemClassId == classId ? e.count : 0;
  return n;
}

TEST(DungeonScroll, ReadingOneOpensItsDungeonWhereTheReaderStandsAndPutsTheReaderInside) {
  ingestScrolls();
  InstanceWorld iw(scrollClasses());
  HeadlessActor& p = iw.player("p", 101, 60, 61, 500);
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = kCaveScroll, .count = 2});

  const auto events = iw.submit(UseDungeonScrollIntent{"p", kCaveScroll});
  const auto opened = eventsOf<InstanceOpenedEvent>(events);
  ASSERT_EQ(opened.size(), 1u) << rejectionOf(events);
  EXPECT_EQ(opened[0]->classId, "cave");
  // The way out is the tile the scroll was read on, and nothing is charged.
  EXPECT_EQ(std::tuple(opened[0]->cityFloorId, opened[0]->cityX, opened[0]->cityY), std::tuple(101, 60, 61));
  EXPECT_EQ(opened[0]->goldSpent, 0);
  EXPECT_EQ(p.gold, 500);
  const WorldInstanceShard& shard = *iw.shard(opened[0]->instanceId);
  EXPECT_EQ(p.floorId, shard.generated.entranceFloorId());
  EXPECT_EQ(std::tuple(p.tileX(), p.tileY()),
            std::tuple(shard.generated.entranceStartX(), shard.generated.entranceStartY()));
  const auto travel = eventsOf<TravelEvent>(events);
  ASSERT_EQ(travel.size(), 1u);
  EXPECT_EQ(travel[0]->floorId, p.floorId);
  EXPECT_EQ(held(p, kCaveScroll), 1);
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(events).size(), 1u);

  // Inside a dungeon a second one is not read, and stays in the bag.
  EXPECT_EQ(rejectionOf(iw.submit(UseDungeonScrollIntent{"p", kCaveScroll})), MoveReasons::kScrollNotHere);
  EXPECT_EQ(held(p, kCaveScroll), 1);
  EXPECT_EQ(iw.world().instanceShards.size(), 1u);
}

TEST(DungeonScroll, AScrollToTheBossSetsTheReaderOnTheDeepestFloor) {
  ingestScrolls();
  InstanceWorld iw(scrollClasses());
  HeadlessActor& p = iw.player("p", 100, 70, 70);
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = kBossScroll});

  const auto events = iw.submit(UseDungeonScrollIntent{"p", kBossScroll});
  const auto opened = eventsOf<InstanceOpenedEvent>(events);
  ASSERT_EQ(opened.size(), 1u) << rejectionOf(events);
  const WorldInstanceShard& shard = *iw.shard(opened[0]->instanceId);
  ASSERT_GT(shard.generated.floors.size(), 1u);
  EXPECT_EQ(p.floorId, shard.generated.deepestFloorId());
  EXPECT_NE(p.floorId, shard.generated.entranceFloorId());
  EXPECT_EQ(std::tuple(p.tileX(), p.tileY()),
            std::tuple(shard.generated.floors.back().data.startX, shard.generated.floors.back().data.startY));
  EXPECT_EQ(held(p, kBossScroll), 0);
  EXPECT_TRUE(p.inventory.empty()) << "the spent stack leaves the bag";
}

// Every refusal leaves the bag, the world's instances and the reader's place
// as they were.
TEST(DungeonScroll, RefusedReadingsSpendNothing) {
  struct Case {
    const char* name;
    std::int64_t scroll;
    std::function<void(InstanceWorld&, HeadlessActor&)> setup;
    std::string reason;  // "<none>": no answer at all
  };
  const std::vector<Case> cases = {
      {"below the dungeon's level", kDeepScroll, nullptr, LevelGateRules::rejectionReason(40)},
      {"a story dungeon", kStoryScroll, nullptr, MoveReasons::kScrollDungeonUnavailable},
      {"a fallen reader", kCaveScroll, [](InstanceWorld&, HeadlessActor& a) { a.hp = 0; }, MoveReasons::kDead},
      {"off the lands", kCaveScroll,
       [](InstanceWorld& iw, HeadlessActor& a) {
         iw.t.addFloor(7777, openRows(40, 40));
         a.floorId = 7777;
         a.x = a.y = 10 * 16.0;
         iw.world().syncActorOccupancy(a.id);
       },
       MoveReasons::kScrollNotHere},
      {"not in the bag", kCaveScroll, [](InstanceWorld&, HeadlessActor& a) { a.inventory.clear(); }, "<none>"},
      {"a scroll that names no dungeon", kPattern, nullptr, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ingestScrolls();
    InstanceWorld iw(scrollClasses());
    HeadlessActor& p = iw.player("p", 100, 60, 60);
    p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = c.scroll, .count = 3});
    if (c.setup) c.setup(iw, p);
    const std::int64_t before = held(p, c.scroll);
    const std::int64_t floor = p.floorId;
    const auto events = iw.submit(UseDungeonScrollIntent{"p", c.scroll});
    EXPECT_EQ(rejectionOf(events), c.reason);
    if (c.reason == "<none>") {
      EXPECT_TRUE(events.empty());
    }
    EXPECT_TRUE(eventsOf<InstanceOpenedEvent>(events).empty());
    EXPECT_TRUE(iw.world().instanceShards.empty());
    EXPECT_EQ(held(p, c.scroll), before);
    EXPECT_EQ(p.floorId, floor);
  }
}

// The way out of a scroll's dungeon leads back to the tile it was read on;
// in a dungeon with a boss it waits for the boss to fall.
TEST(DungeonScroll, TheDeepestFloorsWayOutLeadsBackToWhereTheScrollWasRead) {
  ingestScrolls();
  InstanceWorld iw(scrollClasses());
  HeadlessActor& p = iw.player("p", 101, 80, 82);
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = kBossScroll});
  const auto opened = eventsOf<InstanceOpenedEvent>(iw.submit(UseDungeonScrollIntent{"p", kBossScroll}));
  ASSERT_EQ(opened.size(), 1u);
  const WorldInstanceShard& shard = *iw.shard(opened[0]->instanceId);
  ASSERT_TRUE(shard.pendingExitLink.has_value());
  EXPECT_EQ(shard.pendingExitLink->toFloor, 101);
  EXPECT_LE(tileChebyshev(shard.pendingExitLink->toX, shard.pendingExitLink->toY, 80, 82), 1)
      << shard.pendingExitLink->toX << "," << shard.pendingExitLink->toY;
}

}  // namespace
}  // namespace quill::sim::testing
