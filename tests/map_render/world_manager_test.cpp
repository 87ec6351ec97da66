/*
 * Checks how the ground of the shown floor is kept: which item answers for a tile, which lights
 * burn, what the tile layers hold and whose claims block a step. The first tests drive a
 * WorldManager by hand inside the Ground fixture, which lends it a map, a viewed floor and a
 * claims index through callbacks and a pointer. The last two build a GameWorldRoot over a
 * SoloWorld, feed sim events through its bridge, and read the outcome back from the world manager
 * and the path finder's layer.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/client_dynamic_collision_index.h"
#include "components/game/map/world_manager.h"
#include "components/game/world/world_root.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "sim/map/floor_map.h"
#include "sim/protocol/sim_message.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// The outer vector holds the rows, so a cell is read as [y][x] and the height comes first in the
// constructor.
sim::TileMatrix blank(std::int32_t w, std::int32_t h, std::int32_t v = 0) {
  return sim::TileMatrix(static_cast<std::size_t>(h), sim::TileRow(static_cast<std::size_t>(w), v));
}

// The point lies 4 pixels inside its 16-pixel tile: at(3, 3) is (52, 52), which divides back to
// tile 3 on both axes.
engine::Vector2 at(std::int32_t x, std::int32_t y) {
  return engine::Vector2(x * 16.0 + 4, y * 16.0 + 4);
}

// The manager is declared last because it is built from sfx and its callbacks read viewed and map.
// Those callbacks capture this, so a Ground must stay where it was built and not be copied or
// moved.
struct Ground {
  sim::CachedFloorMap map;
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  std::optional<std::int64_t> viewed = 100;
  ClientDynamicCollisionIndex claims;
  WorldManager manager{
      sfx, WorldManager::Sources{.viewedFloorId = [this] { return viewed; },
                                 .mapFor = [this](std::int64_t f) { return f == 100 || f == 777777 ? &map : nullptr; }}};

  // "me" is the id the claims test relies on: a claim under that name counts as the hero's own.
  Ground() {
    map.width = map.height = 12;
    map.layers["ground"] = blank(12, 12, 3922);
    map.layers["obstacles"] = blank(12, 12);
    map.layers["items"] = blank(12, 12);
    map.layers["overlay"] = blank(12, 12);
    manager.dynamicCollisionIndex = &claims;
    manager.localActorId = [] { return std::optional<std::string>("me"); };
  }

  // Each call makes a light of its own, so the light count tells how many items are still lit.
  static std::shared_ptr<GroundItem> lit(std::int64_t classId) {
    auto item = std::make_shared<GroundItem>();
    item->classId = classId;
    item->light = std::make_shared<LightEffect>();
    return item;
  }
};

TEST(WorldManager, PlacingOnATakenTileEvictsTheOtherItemAndPuttingItOutsLight) {
  Ground g;
  auto a = Ground::lit(1);
  auto b = Ground::lit(2);
  g.manager.putItemOnGround(a, at(3, 3));
  EXPECT_TRUE(a->onTheGround);
  EXPECT_TRUE(g.sfx->holds(a->light));
  // The same item again on its own tile evicts nothing.
  g.manager.putItemOnGround(a, at(3, 3));
  EXPECT_TRUE(a->onTheGround);
  // Were the second placement to add the light again or drop it, the count would not be 1.
  EXPECT_EQ(g.sfx->lightCount(), 1u);
  g.manager.putItemOnGround(b, at(3, 3));
  EXPECT_EQ(g.manager.getItem(3, 3), b);
  EXPECT_FALSE(a->onTheGround);
  EXPECT_FALSE(g.sfx->holds(a->light));
  EXPECT_TRUE(g.sfx->holds(b->light));
}

TEST(WorldManager, TwoNetworkItemsOnATileKeepTheFirstAndPromoteTheNext) {
  struct Case {
    const char* removeFirst;
    const char* expectedKey;
  };
  // Both orders are tried: taking away the first must bring up the second, and taking away the
  // waiting second must leave the first in place. One item and one light remain either way.
  for (const Case c : {Case{"first", "second"}, Case{"second", "first"}}) {
    Ground g;
    auto first = Ground::lit(1);
    auto second = Ground::lit(2);
    g.manager.putNetworkItemOnGround("first", first, at(2, 2));
    g.manager.putNetworkItemOnGround("second", second, at(2, 2));
    EXPECT_EQ(g.manager.getItem(2, 2), first);
    EXPECT_TRUE(g.manager.removeNetworkItemFromGround(c.removeFirst));
    // The key is wrapped in std::string because comparing two char pointers would compare
    // addresses, not text.
    EXPECT_EQ(g.manager.getItem(2, 2), std::string(c.expectedKey) == "first" ? first : second) << c.removeFirst;
    EXPECT_EQ(g.sfx->lightCount(), 1u);
  }
  Ground g;
  EXPECT_FALSE(g.manager.removeNetworkItemFromGround("nobody"));
}

TEST(WorldManager, ClearingTheGroundTakesEveryItemsLightWithIt) {
  Ground g;
  auto a = Ground::lit(1);
  auto b = Ground::lit(2);
  g.manager.putItemOnGround(a, at(1, 1));
  // One item is placed by hand and one under a network key, so the clearing is checked for both
  // ways onto the ground.
  g.manager.putNetworkItemOnGround("b", b, at(4, 4));
  EXPECT_EQ(g.sfx->lightCount(), 2u);
  g.manager.clearGroundItems();
  EXPECT_EQ(g.sfx->lightCount(), 0u);
  EXPECT_FALSE(a->onTheGround);
  EXPECT_FALSE(b->onTheGround);
  EXPECT_EQ(g.manager.getItem(1, 1), nullptr);
  EXPECT_EQ(g.manager.getItem(4, 4), nullptr);
}

TEST(WorldManager, DoorStashAltarAndNonPvpQueriesReadTheirLayersInOrder) {
  // The floor tables are shared by the whole process, so they are loaded only if no earlier test
  // has done it.
  if (sim::DungeonFloors::floors().empty()) sim::DungeonFloors::load();
  Ground g;
  (*g.map.layer("obstacles"))[1][1] = 6101;
  (*g.map.layer("items"))[1][1] = 6112;
  (*g.map.layer("obstacles"))[2][2] = 6109;
  (*g.map.layer("overlay"))[3][3] = 6109;
  (*g.map.layer("overlay"))[4][4] = 13062;
  (*g.map.layer("items"))[5][5] = 6114;
  (*g.map.layer("ground"))[6][6] = 6110;
  // This tile also has 6112 in its items layer; the obstacles layer's 6101 is the one that must
  // answer.
  EXPECT_EQ(g.manager.doorGidAt(1, 1), 6101);
  // The same gid 6109 stands in obstacles here and in overlay at (3, 3); only the overlay one
  // counts as a stash.
  EXPECT_EQ(g.manager.stashGidAt(2, 2), 0);
  EXPECT_EQ(g.manager.stashGidAt(3, 3), 6109);
  EXPECT_EQ(g.manager.summonAltairGidAt(4, 4), 13062);
  EXPECT_EQ(g.manager.offerAltairGidAt(5, 5), 6114);
  // A tile outside the 12 by 12 map answers 0, just as an empty one does.
  EXPECT_EQ(g.manager.offerAltairGidAt(-1, 5), 0);
  EXPECT_TRUE(g.manager.isNonPvpTile(6, 6));
  EXPECT_FALSE(g.manager.isNonPvpTile(60, 6));
}

TEST(WorldManager, AnotherActorsClaimBlocksButNeverTheStartTileOrOwnClaims) {
  Ground g;
  g.claims.reconcileActor("other", 100, 3, 3);
  g.claims.reconcileActor("me", 100, 4, 4);
  // The last two arguments are the tile the walk starts from; (0, 0) keeps it clear of both
  // claims.
  EXPECT_TRUE(g.manager.isDynamicTileBlocked(3, 3, 0, 0));
  EXPECT_FALSE(g.manager.isDynamicTileBlocked(3, 3, 3, 3));
  EXPECT_FALSE(g.manager.isDynamicTileBlocked(4, 4, 0, 0));
  // Bound to another floor, the claims of the viewed one do not count.
  g.manager.boundFloorId = 101;
  EXPECT_FALSE(g.manager.isDynamicTileBlocked(3, 3, 0, 0));
  g.manager.dynamicCollisionIndex = nullptr;
  // With the floor binding undone, the missing index alone must account for the answer that
  // follows.
  g.manager.boundFloorId.reset();
  EXPECT_FALSE(g.manager.isDynamicTileBlocked(3, 3, 0, 0));
}

TEST(WorldManager, InTheGameItHoldsTheShownFloorsLootAndItsWalkingGrid) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  GameWorldRoot root(solo, {});
  const std::int64_t floor = root.floorId();
  WorldManager& wm = root.worldManager();
  ASSERT_NE(root.pathFinder().layer(), nullptr);
  sim::GroundLootSpawnedEvent here;
  here.lootKey = "loot-1";
  here.floorId = floor;
  here.tileX = 3;
  here.tileY = 4;
  here.itemClassId = 42;
  // The copy keeps tile (3, 4) and changes only key and floor, so loot wrongly taken from the
  // other floor would show as a second entry in the index.
  sim::GroundLootSpawnedEvent elsewhere = here;
  elsewhere.lootKey = "loot-2";
  elsewhere.floorId = floor + 1;
  root.bridge().applyEvents({sim::SimEvent(here), sim::SimEvent(elsewhere)});
  ASSERT_NE(wm.getItem(3, 4), nullptr);
  EXPECT_EQ(wm.getItem(3, 4)->classId, 42);
  EXPECT_EQ(wm.groundLootIndex().size(), 1u);
  sim::LootRemovedFromGroundEvent gone;
  gone.lootKey = "loot-1";
  gone.floorId = floor;
  root.bridge().applyEvents({sim::SimEvent(gone)});
  EXPECT_EQ(wm.getItem(3, 4), nullptr);
  // Another floor brings its own grid; the old floor's ground is gone.
  root.bridge().applyEvents({sim::SimEvent(here)});
  // Floor 101 is the target unless it is already shown, in which case 100 is, so the move always
  // changes floors.
  const std::int64_t other = floor == 101 ? 100 : 101;
  const sim::HeadlessFloorEntry* ward = solo->floor(other);
  ASSERT_NE(ward, nullptr);
  root.placeHero(other, ward->x, ward->y);
  ASSERT_EQ(root.floorId(), other);
  EXPECT_EQ(wm.getItem(3, 4), nullptr);
  ASSERT_NE(root.pathFinder().layer(), nullptr);
  EXPECT_TRUE(root.pathFinder().layer()->isWalkable(ward->x, ward->y));
}

TEST(WorldManager, TheShownFloorsSearchGridFollowsItsDoors) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  GameWorldRoot root(solo, {});
  const std::int64_t floor = root.floorId();
  const MapLayer* layer = root.pathFinder().layer();
  ASSERT_NE(layer, nullptr);
  std::optional<std::pair<std::int32_t, std::int32_t>> door;
  // The break leaves only the inner loop; the !door condition ends the outer one, so the first
  // closed door in row order is kept.
  for (std::int32_t y = 0; y < layer->height() && !door; ++y) {
    for (std::int32_t x = 0; x < layer->width(); ++x) {
      if (layer->isClosedDoorAt(x, y) && !layer->isWalkable(x, y)) {
        door = std::pair{x, y};
        break;
      }
    }
  }
  if (!door) GTEST_SKIP() << "no closed door on the start floor";
  sim::DoorToggledEvent open;
  open.floorId = floor;
  open.tileX = door->first;
  open.tileY = door->second;
  open.gid = 6102;
  root.bridge().applyEvents({sim::SimEvent(open)});
  // The layer is asked for again instead of using the pointer taken earlier, so the check also
  // holds if the toggle put a new grid in place.
  EXPECT_TRUE(root.pathFinder().layer()->isWalkable(door->first, door->second));
  sim::DoorToggledEvent closed = open;
  closed.gid = 6101;
  root.bridge().applyEvents({sim::SimEvent(closed)});
  EXPECT_FALSE(root.pathFinder().layer()->isWalkable(door->first, door->second));
  // A door of another floor leaves this grid alone.
  sim::DoorToggledEvent elsewhere = open;
  // The door is closed at this point, so an opening wrongly applied from the other floor would
  // make the tile walkable.
  elsewhere.floorId = floor + 1;
  root.bridge().applyEvents({sim::SimEvent(elsewhere)});
  EXPECT_FALSE(root.pathFinder().layer()->isWalkable(door->first, door->second));
}

}  // namespace
}  // namespace quill::client
