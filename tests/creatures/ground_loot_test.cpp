/*
 * Feeds loot events into a projection that keeps one entry per key, then reads the entries back by
 * key, tile or floor. Most tests build events with drop, change a few fields and spawn them, since
 * a second event under a known key is how an entry changes. The layer tests fill the projection
 * first, render once into a recording canvas and only then read how many items were drawn.
 */
#include <gtest/gtest.h>

#include "components/game/items/ground_loot_layer.h"
#include "components/game/items/ground_loot_projection.h"
#include "components/game/items/item.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/shared_payloads.h"

namespace quill::client {
namespace {

// Fields not named here keep the event's own defaults, so a test that cares about count, currency
// or reservation sets them on the result before it spawns it.
sim::GroundLootSpawnedEvent drop(std::string key, std::int64_t floor, std::int64_t x, std::int64_t y,
                                 std::int64_t classId = 288) {
  sim::GroundLootSpawnedEvent e;
  e.lootKey = std::move(key);
  e.floorId = floor;
  e.tileX = x;
  e.tileY = y;
  e.itemClassId = classId;
  return e;
}

TEST(GroundLootProjection, SpawnsUpdatesRelocatesAndRemovesByKey) {
  GroundLootProjection loot;
  loot.spawn(drop("a", 101, 3, 4));
  // The same tile numbers on another floor: the two entries must stay apart by floor, not merge by
  // position.
  loot.spawn(drop("b", 102, 3, 4));
  EXPECT_EQ(loot.onFloor(101).size(), 1u);
  EXPECT_EQ(loot.onFloor(102).size(), 1u);
  // The same key again updates the entry in place.
  auto again = drop("a", 101, 3, 4);
  again.count = 5;
  loot.spawn(again);
  EXPECT_EQ(loot.size(), 2u);
  EXPECT_EQ(loot.byKey("a")->count, 5);
  sim::GroundLootRelocatedEvent moved;
  moved.lootKey = "a";
  // The move crosses floors, from 101 to 100, so the entry has to leave the old floor's list as
  // well as turn up at its new tile.
  moved.floorId = 100;
  moved.tileX = 9;
  moved.tileY = 9;
  moved.itemClassId = 288;
  loot.relocate(moved);
  EXPECT_TRUE(loot.onFloor(101).empty());
  EXPECT_EQ(loot.at(100, 9, 9).size(), 1u);
  loot.remove(sim::LootRemovedFromGroundEvent{"a", 100, 9, 9});
  // Removing an unknown key changes nothing: "a" has just gone and "b" is left, hence a size of 1.
  loot.remove(std::string("never there"));
  EXPECT_EQ(loot.size(), 1u);
}

TEST(GroundLootProjection, ACurrencyPileCountsItsAmountThenGoldThenCount) {
  struct Case {
    std::int64_t amount, gold, count, expected;
  };
  // Each row zeroes the value that won the row before: 7 is the amount, then 3 the gold, then 2
  // the count. With all three at 0 the pile still counts 1.
  const Case cases[] = {{7, 3, 2, 7}, {0, 3, 2, 3}, {0, 0, 2, 2}, {0, 0, 0, 1}};
  for (const Case& c : cases) {
    GroundLootProjection loot;
    // Class id 0 names no coin, yet a currency entry is displayed under 2151.
    auto e = drop("g", 1, 0, 0, 0);
    e.isCurrency = true;
    e.currencyAmount = c.amount;
    e.gold = c.gold;
    e.count = c.count;
    loot.spawn(e);
    EXPECT_EQ(loot.byKey("g")->count, c.expected);
    EXPECT_EQ(GroundLootProjection::displayClassId(*loot.byKey("g")), 2151);
  }
}

TEST(GroundLootProjection, ASnapshotRemovesMissingEntriesOfItsFloorOnly) {
  GroundLootProjection loot;
  loot.spawn(drop("a", 1, 0, 0));
  loot.spawn(drop("b", 1, 1, 0));
  loot.spawn(drop("c", 2, 1, 0));
  // The snapshot of floor 1 lists "b" and "d": "a" goes, "b" stays, "d" is added, and "c" is left
  // alone because it lies on floor 2.
  loot.reconcileFloor(1, {drop("b", 1, 1, 0), drop("d", 1, 2, 0)});
  EXPECT_EQ(loot.byKey("a"), nullptr);
  EXPECT_NE(loot.byKey("b"), nullptr);
  EXPECT_NE(loot.byKey("c"), nullptr);
  EXPECT_NE(loot.byKey("d"), nullptr);
}

TEST(GroundLootProjection, APeersFloodOfDropsKeepsOnlyTheNewestEntries) {
  GroundLootProjection loot;
  // With 500 spawns over the limit, the first key must have made room while the last one is kept.
  const std::size_t n = GroundLootProjection::kMaxEntries + 500;
  for (std::size_t i = 0; i < n; ++i) loot.spawn(drop("k" + std::to_string(i), 1, 0, 0));
  EXPECT_EQ(loot.size(), GroundLootProjection::kMaxEntries);
  EXPECT_EQ(loot.byKey("k0"), nullptr);
  EXPECT_NE(loot.byKey("k" + std::to_string(n - 1)), nullptr);
}

TEST(GroundLootProjection, AReservationLocksTheItemForEveryoneElse) {
  GroundItemView item;
  EXPECT_FALSE(GroundLootProjection::lockedFor(item, {"local"}));
  item.reservedFor = "someone";
  EXPECT_TRUE(GroundLootProjection::lockedFor(item, {"local", "Hero"}));
  // The viewer goes by several names, and a match on the second one is enough to lift the lock.
  EXPECT_FALSE(GroundLootProjection::lockedFor(item, {"local", "someone"}));
}

TEST(GroundLootLayer, DrawsOnlyTheNewestItemOfEachTileOnTheViewedFloor) {
  GroundLootProjection loot;
  loot.spawn(drop("a", 1, 2, 2, 288));
  loot.spawn(drop("b", 1, 2, 2, 289));
  loot.spawn(drop("c", 1, 5, 2, 290));
  // Two draws are expected: "b" covers "a" on tile 2,2 and "c" lies alone on 5,2, while "d" shares
  // that tile's numbers but is on floor 2.
  loot.spawn(drop("d", 2, 5, 2, 290));
  loot.spawn(drop("e", 1, 500, 500, 290));  // out of view
  GroundLootLayer layer(
      loot, [] { return std::int64_t{1}; }, [] { return engine::Rect::fromLTRB(0, 0, 320, 180); },
      [] { return std::vector<std::string>{"local"}; }, 0);
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  EXPECT_EQ(layer.drawnLastFrame(), 2);
}

TEST(GroundLootProjection, ALaterSpawnOfAKeyChangesTheItemOnTheGroundInPlace) {
  GroundLootProjection loot;
  auto coins = drop("g", 1, 4, 4, 2151);
  coins.isCurrency = true;
  coins.currencyAmount = 5;
  loot.spawn(coins);
  loot.spawn(drop("p", 1, 6, 4, 288));
  // Bare pointers do not keep the items alive, so the ASSERT_EQ on identity has to pass before
  // pile is dereferenced below.
  const Item* pile = loot.byKey("g")->item.get();
  const Item* draught = loot.byKey("p")->item.get();
  coins.currencyAmount = 9;
  coins.reservedFor = "someone";
  loot.spawn(coins);
  auto more = drop("p", 1, 6, 4, 288);
  more.count = 3;
  loot.spawn(more);
  // The same objects stay on the ground: a pile keeps its glint's phase.
  ASSERT_EQ(loot.byKey("g")->item.get(), pile);
  EXPECT_EQ(dynamic_cast<const GoldPile&>(*pile).amount, 9);
  EXPECT_EQ(loot.byKey("g")->reservedFor, std::optional<std::string>("someone"));
  ASSERT_EQ(loot.byKey("p")->item.get(), draught);
  EXPECT_EQ(loot.byKey("p")->count, 3);
  // Loot shown as something else is a new item.
  loot.spawn(drop("p", 1, 6, 4, 289));
  EXPECT_EQ(loot.byKey("p")->item->classID(), 289);
}

TEST(GroundLootProjection, LootThatComesToATileLiesOnTopOfItsPile) {
  enum class Way { spawnElsewhere, relocate, recount };
  struct Case {
    Way way;
    const char* top;
  };
  const Case cases[] = {{Way::spawnElsewhere, "a"}, {Way::relocate, "a"}, {Way::recount, "b"}};
  for (const Case& c : cases) {
    GroundLootProjection loot;
    // For a recount "a" already lies on tile 5,2 and "b" lands on it; in the other two cases "a"
    // starts at 2,2 and arrives after "b".
    loot.spawn(drop("a", 1, c.way == Way::recount ? 5 : 2, 2, 288));
    loot.spawn(drop("b", 1, 5, 2, 289));
    if (c.way == Way::spawnElsewhere) loot.spawn(drop("a", 1, 5, 2, 288));
    if (c.way == Way::relocate) {
      sim::GroundLootRelocatedEvent moved;
      moved.lootKey = "a";
      moved.floorId = 1;
      moved.tileX = 5;
      moved.tileY = 2;
      moved.itemClassId = 288;
      loot.relocate(moved);
    }
    if (c.way == Way::recount) {
      // Same key and same tile with a new count is no arrival, so "a" keeps its place under "b".
      auto more = drop("a", 1, 5, 2, 288);
      more.count = 4;
      loot.spawn(more);
    }
    const auto pile = loot.at(1, 5, 2);
    ASSERT_EQ(pile.size(), 2u);
    // The list runs from bottom to top, so the last entry is the one on top.
    EXPECT_EQ(pile.back()->lootKey, c.top) << static_cast<int>(c.way);
  }
}

TEST(GroundLootLayer, DrawsTheTilesOneBeyondTheViewButNotTwo) {
  struct Case {
    std::int64_t x, y;
    int drawn;
  };
  // The view spans tiles 0..19 across and 0..11 down.
  const Case cases[] = {{19, 5, 1}, {20, 5, 1}, {21, 5, 0}, {-1, 5, 1}, {-2, 5, 0},
                        {5, 12, 1}, {5, 13, 0}, {5, -1, 1}, {5, -2, 0}};
  for (const Case& c : cases) {
    GroundLootProjection loot;
    // Tiles are 16 units wide, so a height of 180 covers 11.25 rows: row 11 is partly in view, row
    // 12 is the one drawn beyond it, and row 13 is left out.
    loot.spawn(drop("a", 1, c.x, c.y, 288));
    GroundLootLayer layer(
        loot, [] { return std::int64_t{1}; }, [] { return engine::Rect::fromLTRB(0, 0, 320, 180); },
        [] { return std::vector<std::string>{"local"}; }, 0);
    engine::RecordingCanvas canvas;
    layer.render(canvas);
    EXPECT_EQ(layer.drawnLastFrame(), c.drawn) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace quill::client
