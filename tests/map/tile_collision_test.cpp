// The collision table and the walkability of a cell.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "sim/map/tile_collision.h"

namespace quill::sim {
namespace {

// Mixes good entries with ones the reader must skip: "sideways" and "over" are unknown words, and
// "x" is no gid. 3391 is marked collide although it is a procedural walk gid, which sets up a
// conflict for the walkability cases.
TileCollision table() {
  return TileCollision::fromJson(Json::parse(
      R"({"gids": {"500": "collide", "501": "walk", "502": "sideways", "x": "walk", "3391": "collide"},
          "draw": {"500": "front", "9": "behind", "10": "over"}})"));
}

struct CellCase {
  const char* what;
  // Layers not named in a case stay at their empty default.
  CellGids cell;
  bool walkable;
};

TEST(TileCollisionTest, CellWalkabilityRules) {
  const TileCollision t = table();
  // The cases pin which rule wins. A negative map mark blocks whatever the table says, a walk mark
  // on an obstacle carries a cell without ground, and an unmarked item or overlay doesn't block by
  // itself. Without ground a stair is still walkable, but the portal gid 2003 is not.
  const CellCase cases[] = {
      {"plain ground", {.ground = 3901}, true},
      {"void", {}, false},
      {"map mark -1", {.ground = 3901, .obstacle = -1}, false},
      {"map mark -2 even when walk is marked", {.ground = 3901, .obstacle = -2}, false},
      {"stash chest on the overlay", {.ground = 3901, .overlay = 6109}, false},
      {"stash chest on the items", {.ground = 3901, .items = 6109}, false},
      {"walk-marked obstacle without ground", {.obstacle = 501}, true},
      {"walk-marked gid as ground is just ground", {.ground = 501}, true},
      {"generated floor gid as obstacle", {.obstacle = 3570}, true},
      {"collide-marked item", {.ground = 3901, .items = 500}, false},
      {"unknown item", {.ground = 3901, .items = 4000}, true},
      {"coin pile does not block", {.ground = 3901, .items = 2151}, true},
      {"fence", {.ground = 3901, .items = 4115}, false},
      {"water ground", {.ground = 5800}, false},
      {"water layer", {.ground = 3900, .water = 6970}, false},
      {"bog water", {.ground = 3900, .water = 13200}, false},
      {"lava wall", {.ground = 3900, .items = 6870}, false},
      {"generated blocking decor", {.ground = 3570, .items = 3590}, false},
      {"procedural walk beats a collide mark", {.ground = 3391}, true},
      {"overlay blocks only when marked", {.ground = 3901, .overlay = 4000}, true},
      {"collide-marked overlay", {.ground = 3901, .overlay = 500}, false},
      {"wall", {.ground = 3901, .obstacle = 5920}, false},
      {"stair on void", {.items = 2001}, true},
      {"portal on void", {.items = 2003}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(t.cellWalkable(c.cell), c.walkable) << c.what;
}

TEST(TileCollisionTest, TableReadingSkipsBadEntriesAndWritesSortedKeys) {
  const TileCollision t = table();
  EXPECT_EQ(t.kindForGid(500), TileCollisionKind::collide);
  EXPECT_EQ(t.kindForGid(501), TileCollisionKind::walk);
  EXPECT_EQ(t.kindForGid(502), std::nullopt);
  EXPECT_EQ(t.drawForGid(9), TileDrawOrder::behind);
  EXPECT_EQ(t.drawForGid(10), std::nullopt);
  // Keys are sorted as numbers: as text, "3391" would come before "500", and "500" before "9". The
  // skipped entries don't come back when writing.
  EXPECT_EQ(t.toJson().dump(),
            R"({"gids":{"500":"collide","501":"walk","3391":"collide"},"draw":{"9":"behind","500":"front"}})");
  EXPECT_EQ(TileCollision::fromJson(t.toJson()).toJson(), t.toJson());
  // Without draw entries the key is left out altogether, so reading and writing such a table adds
  // nothing to it.
  const TileCollision noDraw = TileCollision::fromJson(Json::parse(R"({"gids": {"7": "walk"}})"));
  EXPECT_FALSE(noDraw.toJson().contains("draw"));
  // An array in place of the gid object gives an empty table, not an exception.
  EXPECT_TRUE(TileCollision::fromJson(Json::parse(R"({"gids": [1, 2]})")).empty());
}

TEST(TileCollisionTest, SimulationObstacleMatrix) {
  const TileCollision t = table();
  // Each column is one case, read down through the four matrices, so a new case needs a cell in
  // every one of them.
  const TileMatrix ground = {{3901, 3901, 0, 3901, 3901, 3570, 0}};
  const TileMatrix water = {{0, 5800, 0, 0, 0, 0, 0}};
  const TileMatrix items = {{0, 0, 0, 0, 0, 3590, 2001}};
  const TileMatrix obstacles = {{0, 0, 0, 5920, -1, 0, 0}};
  const TileMatrix out = t.applyOverridesToObstacleMatrix({&ground, &items, &obstacles, nullptr, &water});
  // Walkable ground, water (-3), void (1), a wall kept, a map mark kept,
  // generated blocking decor (-3), a stair on void (walkable).
  EXPECT_EQ(out, (TileMatrix{{0, -3, 1, 5920, -1, -3, 0}}));
}

TEST(TileCollisionTest, ClientObstacleBake) {
  const TileCollision t = table();
  const TileMatrix ground = {{3901, 0, 5800, 3901}};
  // The bake changes this matrix in place. Void becomes -4 here, where the simulation matrix has
  // 1; water is -3 in both, and the wall gid is kept.
  TileMatrix obstacles = {{0, 0, 0, 5920}};
  t.bakeClientObstacles(obstacles, {&ground, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(obstacles, (TileMatrix{{0, -4, -3, 5920}}));
}

TEST(ObstacleLayerTest, DoorUpdatesLeaveMarksAlone) {
  // Opening clears the wall gid and the -3 to 0 but leaves -1, -2 and -5 as they are. Closing
  // writes 1 into an empty cell. Column 99 is outside and must be ignored.
  ObstacleLayer layer(TileMatrix{{0, 5920, -1, -2, -5, -3}});
  EXPECT_EQ(layer.width(), 6);
  layer.setWalkable(0, 0, false);
  layer.setWalkable(1, 0, true);
  layer.setWalkable(2, 0, true);
  layer.setWalkable(4, 0, true);
  layer.setWalkable(5, 0, true);
  layer.setWalkable(99, 0, true);
  EXPECT_EQ(layer.cells(), (TileMatrix{{1, 0, -1, -2, -5, 0}}));
  // Writing 1 over 5920 would lose the gid, and the cell is blocked already.
  ObstacleLayer closed(TileMatrix{{5920}});
  closed.setWalkable(0, 0, false);
  EXPECT_EQ(closed.at(0, 0), 5920) << "closing keeps a positive gid";
}

TEST(ObstacleLayerTest, ProjectilesPassMarksAndWater) {
  const ObstacleLayer layer(TileMatrix{{0, -1, -2, -3, -4, -5, 1, 5920}});
  // One answer per column. -1, -2 and -3 stop a walker but not a projectile; -4, -5 and positive
  // values stop both. Outside the layer counts as blocked for both.
  const bool expected[] = {false, false, false, false, true, true, true, true};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(layer.blocksProjectile(x, 0), expected[x]) << x;
  EXPECT_TRUE(layer.blocksProjectile(-1, 0));
  EXPECT_FALSE(layer.isWalkable(0, 1));
  EXPECT_TRUE(layer.isWalkable(0, 0));
}

}  // namespace
}  // namespace quill::sim
