/*
 * Checks how the client keeps floors ready to draw. A ClientFloorRuntime is built from a shared
 * CachedFloorMap into grids and pictures of its own and then takes door changes by revision; the
 * FloorRuntimePool holds a limited number of them, and FloorRuntimeCachePolicy picks which to
 * drop. The last test covers the tint and opacity laid over a floor seen below the viewer. Most
 * runtime tests start from the same small room with one closed door and must build the runtime
 * before sending it a delta.
 */
#include <gtest/gtest.h>

#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/lower_floor_style.h"
#include "components/game/map/tile_set.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::client {
namespace {

// A grid is a list of rows, so its tiles are read as [y][x].
sim::TileMatrix cells(std::int32_t w, std::int32_t h, std::int32_t v = 0) {
  return sim::TileMatrix(static_cast<std::size_t>(h), sim::TileRow(static_cast<std::size_t>(w), v));
}

// An 8 by 8 room with ground everywhere and one closed door, 6101, at (3, 3). The deltas below
// open it with 6102.
sim::CachedFloorMap roomWithDoor() {
  sim::CachedFloorMap m;
  m.width = m.height = 8;
  m.layers["ground"] = cells(8, 8, 3922);
  m.layers["obstacles"] = cells(8, 8);
  m.layers["obstacles"][3][3] = 6101;
  m.layers["overlay"] = cells(8, 8);
  return m;
}

// For example, key(1) is floor 1 with the map name m1.
sim::FloorRuntimeKey key(std::int64_t id) {
  return {id, "m" + std::to_string(id)};
}

TEST(FloorRuntimeCachePolicy, EvictsTheLeastRecentlyUsedDownToFourAndNeverARetainedKey) {
  const std::vector<sim::FloorRuntimeKey> five{key(1), key(2), key(3), key(4), key(5)};
  // Five floors with room for four leave one to drop, and key(1), first in the list, is the least
  // recently used.
  EXPECT_EQ(FloorRuntimeCachePolicy::keysToEvict(five, {key(5).toString()}, five),
            (std::vector<sim::FloorRuntimeKey>{key(1)}));
  // A retained least recent key is passed over.
  EXPECT_EQ(FloorRuntimeCachePolicy::keysToEvict(five, {key(1).toString(), key(5).toString()}, five),
            (std::vector<sim::FloorRuntimeKey>{key(2)}));
  const std::vector<sim::FloorRuntimeKey> four{key(1), key(2), key(3), key(4)};
  // Exactly four fit, so nothing goes even though none is retained.
  EXPECT_TRUE(FloorRuntimeCachePolicy::keysToEvict(four, {}, four).empty());
  // More retained than room: the pool stays larger.
  std::set<std::string> all;
  for (const auto& k : five) all.insert(k.toString());
  // Being retained outweighs the limit, so the answer is empty rather than a forced choice.
  EXPECT_TRUE(FloorRuntimeCachePolicy::keysToEvict(five, all, five).empty());
}

class FloorRuntimeTest : public ::testing::Test {
 protected:
  TileSet tiles;
  engine::QtRasterBackend raster;
};

TEST_F(FloorRuntimeTest, ARuntimeOwnsBakedCopiesSoTheSharedMapNeverChanges) {
  sim::CachedFloorMap map = roomWithDoor();
  map.layers["ground"][0][0] = 0;  // nothing under it: the client's void mark
  ClientFloorRuntime rt;
  rt.materializeFromCached(map, tiles, raster, sim::TileCollision::instance());
  ASSERT_TRUE(rt.materialized());
  ASSERT_TRUE(rt.obstacles.has_value());
  // Building the runtime marks the tile without ground as -4 in its own obstacles, which blocks
  // it. The shared map must still read 0, since other holders use it.
  EXPECT_EQ((*rt.grid("obstacles"))[0][0], -4);
  EXPECT_EQ(map.layers["obstacles"][0][0], 0);
  EXPECT_FALSE(rt.obstacles->isWalkable(0, 0));
  EXPECT_TRUE(rt.obstacles->isClosedDoorAt(3, 3));
  EXPECT_NE(rt.groundChunks, nullptr);
  EXPECT_NE(rt.overlayChunks, nullptr);
  EXPECT_NE(rt.obstacleRows, nullptr);
}

TEST_F(FloorRuntimeTest, DoorDeltasApplyOnlyForwardAndOnlyWhereTheActorIs) {
  sim::CachedFloorMap map = roomWithDoor();
  ClientFloorRuntime rt;
  rt.materializeFromCached(map, tiles, raster, sim::TileCollision::instance());
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> changes;
  // Keeps only the position and the last number, the tile's new value; the third is ignored.
  const MapLayer::TileChanged note = [&](std::int32_t x, std::int32_t y, std::int32_t, std::int32_t v) {
    changes.emplace_back(x, y, v);
  };
  // A new runtime stands at revision 0, so revision 1 is the next in line.
  const sim::FloorDynamicDelta open{.floorId = 5, .revision = 1, .doors = {{3, 3, 6102}}};
  EXPECT_EQ(rt.applyDynamicDelta(open, true, note, true), sim::FloorDynamicApplyDecision::applied);
  EXPECT_TRUE(rt.obstacles->isWalkable(3, 3));
  EXPECT_TRUE(rt.obstacles->isOpenDoorAt(3, 3));
  ASSERT_EQ(changes.size(), 1u);
  // The listener gets 0 for the opened door, not the 6102 the delta carries.
  EXPECT_EQ(changes[0], std::make_tuple(3, 3, 0));
  EXPECT_EQ(rt.applyDynamicDelta(open, true, note, true), sim::FloorDynamicApplyDecision::duplicate);
  // For the shown floor while the actor stands elsewhere: refused.
  const sim::FloorDynamicDelta close{.floorId = 5, .revision = 2, .doors = {{3, 3, 6101}}};
  // Revision 2 would be next in order, so only the last argument, the actor not being on the shown
  // floor, can cause the refusal.
  EXPECT_EQ(rt.applyDynamicDelta(close, true, note, false), sim::FloorDynamicApplyDecision::wrongRuntime);
  // The shared map kept its closed door throughout.
  EXPECT_EQ(map.layers["obstacles"][3][3], 6101);
}

TEST_F(FloorRuntimeTest, AWholeDoorStateIsTakenAcrossAGapButNeverBackwards) {
  sim::CachedFloorMap map = roomWithDoor();
  ClientFloorRuntime rt;
  rt.materializeFromCached(map, tiles, raster, sim::TileCollision::instance());
  int changed = 0;
  const MapLayer::TileChanged note = [&](std::int32_t, std::int32_t, std::int32_t, std::int32_t) { ++changed; };
  // The server's floor stood at revision 6 when this client first heard of it.
  const sim::FloorDynamicDelta open{.floorId = 5, .revision = 6, .doors = {{3, 3, 6102}}};
  // The runtime goes from 0 straight to 6. The delta carries the doors' whole state, so the
  // revisions between are not needed.
  EXPECT_EQ(rt.applyDynamicDelta(open, true, note, true), sim::FloorDynamicApplyDecision::applied);
  EXPECT_TRUE(rt.obstacles->isOpenDoorAt(3, 3));
  EXPECT_EQ(rt.dynamicRevision, 6);
  EXPECT_EQ(changed, 1);
  struct Case {
    std::int64_t revision;
    bool actorOnShown;
    sim::FloorDynamicApplyDecision decision;
  };
  // Measured against the stored revision 6: an equal one is a duplicate, 4 is stale, and 9 is new
  // enough but refused because the actor is elsewhere.
  for (const Case c :
       {Case{6, true, sim::FloorDynamicApplyDecision::duplicate}, Case{4, true, sim::FloorDynamicApplyDecision::stale},
        Case{9, false, sim::FloorDynamicApplyDecision::wrongRuntime}}) {
    // Each refused delta tries to close the door, so a door still open shows that nothing was
    // written.
    const sim::FloorDynamicDelta close{.floorId = 5, .revision = c.revision, .doors = {{3, 3, 6101}}};
    EXPECT_EQ(rt.applyDynamicDelta(close, true, note, c.actorOnShown), c.decision) << c.revision;
    EXPECT_TRUE(rt.obstacles->isOpenDoorAt(3, 3)) << c.revision;
    EXPECT_EQ(rt.dynamicRevision, 6);
  }
  EXPECT_EQ(changed, 1);
  // Not built yet: nothing to take it into.
  ClientFloorRuntime bare;
  // Without a built grid the delta is not applied, and its revision must not be stored either, or
  // the runtime would count door changes it never took.
  EXPECT_EQ(bare.applyDynamicDelta(open, false, nullptr, true), sim::FloorDynamicApplyDecision::needsRecovery);
  EXPECT_EQ(bare.dynamicRevision, 0);
}

TEST_F(FloorRuntimeTest, ADeltaForAFloorNotShownDropsItsPicturesOnlyWhenDoorsChange) {
  sim::CachedFloorMap map = roomWithDoor();
  engine::QtRasterBackend qt;
  ClientFloorRuntime rt;
  rt.materializeFromCached(map, tiles, qt, sim::TileCollision::instance());
  // Set by hand to stand for pictures already drawn at a zoom; its being emptied is how the test
  // sees them dropped.
  rt.chunkZoom = 3;
  EXPECT_EQ(rt.applyDynamicDelta({.floorId = 5, .revision = 1, .doors = {}}, false, nullptr, true),
            sim::FloorDynamicApplyDecision::applied);
  // A delta without doors still counts as applied, but the pictures remain right and are kept.
  EXPECT_TRUE(rt.chunkZoom.has_value());
  EXPECT_EQ(rt.applyDynamicDelta({.floorId = 5, .revision = 2, .doors = {{3, 3, 6102}}}, false, nullptr, true),
            sim::FloorDynamicApplyDecision::applied);
  EXPECT_FALSE(rt.chunkZoom.has_value());
}

TEST_F(FloorRuntimeTest, ThePoolKeepsTheActiveFloorAndItsStairNeighbours) {
  FloorRuntimePool pool(tiles, raster, sim::TileCollision::instance());
  std::vector<sim::CachedFloorMap> maps(8, roomWithDoor());
  // Floor 0 leads to 1 and 2; walk 3, 4, 5, 6 and come back to 0.
  (void)pool.acquire(-900, maps[0], {-901, -902});
  (void)pool.prefetch(-901, maps[1]);
  (void)pool.prefetch(-902, maps[2]);
  // These floors name no neighbours, so nothing protects the earlier ones. Seven floors have
  // passed through the pool by the end, and it stays at its capacity.
  for (int i = 3; i <= 6; ++i) (void)pool.acquire(-900 - i, maps[static_cast<std::size_t>(i)]);
  EXPECT_EQ(pool.size(), FloorRuntimePool::kCapacity);
  EXPECT_TRUE(pool.holds(-906));
  // The reference must be the very object that active() points at, as the next line checks.
  ClientFloorRuntime& back = pool.acquire(-900, maps[0], {-901, -902});
  EXPECT_EQ(pool.active(), &back);
  (void)pool.prefetch(-901, maps[1]);
  (void)pool.prefetch(-902, maps[2]);
  (void)pool.acquire(-900, maps[0], {-901, -902});
  // The neighbours named when floor -900 was acquired are kept along with it, although the pool is
  // full.
  EXPECT_TRUE(pool.holds(-901));
  EXPECT_TRUE(pool.holds(-902));
  EXPECT_EQ(pool.size(), FloorRuntimePool::kCapacity);
  // Released, the active floor is no longer the active one.
  pool.release(-900);
  EXPECT_FALSE(pool.holds(-900));
  // The pointer has to be cleared along with the floor, or it would name one the pool no longer
  // holds.
  EXPECT_EQ(pool.active(), nullptr);
}

TEST(LowerFloorVisualStyle, TintAndOpacityFollowWhatLiesBelowAndWhereTheViewerStands) {
  struct Case {
    int depth;
    bool underground, underwater, surface;
    std::uint32_t tint;
    double opacity;
  };
  // In the open, opacity is 0.11 for each floor of depth: depth 3 gives 0.33, depth 0 counts as 1,
  // and depth 20 would give 2.2 but stops at 0.9. Underground, the viewer's place decides: 0.79
  // from below the surface, but a blue tint and 0.25 from above, rising to 0.55 at depth 9. Under
  // water it starts at 0.83 and meets the same 0.9 limit.
  for (const Case c : {Case{1, false, false, true, 0xFF000000, 0.11}, Case{0, false, false, true, 0xFF000000, 0.11},
                       Case{3, false, false, true, 0xFF000000, 0.33}, Case{1, true, false, false, 0xFF000000, 0.79},
                       Case{1, true, false, true, 0xFF0B2E5B, 0.25}, Case{9, true, false, true, 0xFF0B2E5B, 0.55},
                       Case{1, false, true, true, 0xFF0A1833, 0.83}, Case{9, false, true, true, 0xFF0A1833, 0.9},
                       Case{20, false, false, true, 0xFF000000, 0.9}}) {
    const LowerFloorVisualStyle s = lowerFloorVisualStyleFor(c.depth, c.underground, c.underwater, c.surface);
    EXPECT_EQ(s.tint, c.tint) << c.depth << c.underground << c.underwater << c.surface;
    EXPECT_NEAR(s.opacity, c.opacity, 1e-9) << c.depth << c.underground << c.underwater << c.surface;
  }
  // The light left is one minus the opacity, so 0.3 leaves 0.7. At 0.95 only 0.05 would remain,
  // and the floor of 0.1 takes over.
  EXPECT_NEAR(lowerFloorLightScale({0xFF000000, 0.3}), 0.7, 1e-9);
  EXPECT_NEAR(lowerFloorLightScale({0xFF000000, 0.95}), 0.1, 1e-9);
  // Seen from a cellar nothing below counts as under the lands.
  const LowerFloorFlags fromCellar = lowerFloorFlagsFor(-301, -302);
  EXPECT_FALSE(fromCellar.lowerUnderground);
  EXPECT_FALSE(fromCellar.viewerOnSurface);
  // The same kind of floor below does count as underground once the viewer stands on the surface.
  const LowerFloorFlags fromCity = lowerFloorFlagsFor(100, -301);
  EXPECT_TRUE(fromCity.lowerUnderground);
  EXPECT_TRUE(fromCity.viewerOnSurface);
}

}  // namespace
}  // namespace quill::client
