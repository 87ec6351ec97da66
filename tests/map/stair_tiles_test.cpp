// Stair gids, facings and arrival sides.
#include <gtest/gtest.h>

#include "sim/map/stair_tiles.h"

namespace quill::sim {
namespace {

TEST(StairTilesTest, GidsByDirectionAndFacing) {
  // Facing names are case-sensitive: "North" is unknown and falls back to west, just like a
  // missing value.
  EXPECT_EQ(parseStairFacing("North"), StairFacing::west);
  EXPECT_EQ(parseStairFacing(std::nullopt), StairFacing::west);
  EXPECT_EQ(stairGidForDirection("up", std::nullopt), 2002);
  EXPECT_EQ(stairGidForDirection("down", "south"), 2009);
  // An unknown direction gives no gid at all, unlike an unknown facing, which has a default.
  EXPECT_EQ(stairGidForDirection("sideways", "south"), std::nullopt);
  for (const std::int32_t g : {2001, 2002, 2004, 2005, 2006, 2007, 2008, 2009}) EXPECT_TRUE(isStairItemGid(g)) << g;
  // 2003 sits in the middle of the stair gids but is the portal tile, so a plain range test would
  // be wrong.
  EXPECT_FALSE(isStairItemGid(2003));
  EXPECT_EQ(stairFacingFromUpGid(2005), StairFacing::east);
  EXPECT_EQ(stairFacingFromDownGid(2001), StairFacing::west);
}

TEST(StairTilesTest, ItemsLayerTests) {
  // Rows come first: 2009 is at x 1, y 0 and 2002 at x 0, y 1.
  const TileMatrix items = {{0, 2009}, {2002, 0}};
  EXPECT_TRUE(hasStairItemAt("down", "south", &items, 1, 0));
  // The gid has to match the facing asked for. No facing means west, so the south stair 2009 isn't
  // found; "nowhere" also means west and finds 2002.
  EXPECT_FALSE(hasStairItemAt("down", std::nullopt, &items, 1, 0));
  EXPECT_TRUE(hasStairItemAt("up", "nowhere", &items, 0, 1));
  EXPECT_FALSE(hasStairItemAt("up", std::nullopt, &items, 5, 5));
  EXPECT_FALSE(hasStairItemAt("up", std::nullopt, nullptr, 0, 1));
}

TEST(StairTilesTest, DetectionAsksThePredicateThenTheItemsLayer) {
  // Row 0: a facing stair, the portal tile 2003 (no stair) and a plain stair.
  const TileMatrix items = {{2006, 2003, 2001}, {0, 0}};
  const TilePredicate linkAt11 = [](std::int64_t x, std::int64_t y) { return x == 1 && y == 1; };
  struct Case {
    const char* name;
    bool predicate;
    bool layer;
    std::int64_t x, y;
    bool stair;
  };
  const Case cases[] = {
      {"the predicate's tile, no layer", true, false, 1, 1, true},
      {"the predicate's tile over an empty cell", true, true, 1, 1, true},
      {"a painted stair the predicate does not know", true, true, 0, 0, true},
      {"a plain stair gid, no predicate", false, true, 2, 0, true},
      {"the portal tile is no stair", false, true, 1, 0, false},
      {"outside a short row", false, true, 2, 1, false},
      {"outside the layer", true, true, -1, 0, false},
      {"nothing to ask", false, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    // An empty predicate and a null layer stand for sources that aren't there, so each must be
    // checked before use. Row 1 has just two cells, which makes x 2 fall outside it.
    EXPECT_EQ(detectStairTile(c.predicate ? linkAt11 : TilePredicate{}, c.layer ? &items : nullptr, c.x, c.y), c.stair)
        << c.name;
  }
}

TEST(StairTilesTest, ArrivalSides) {
  // With true the arrival side is the facing itself, with false its opposite. Either text can
  // supply the facing; if both are missing it is west, whose opposite is east.
  EXPECT_EQ(stairArrivalSide(false, "east", std::nullopt), StairFacing::west);
  EXPECT_EQ(stairArrivalSide(true, std::nullopt, "east"), StairFacing::east);
  EXPECT_EQ(stairArrivalSide(true, "north", std::nullopt), StairFacing::north);
  EXPECT_EQ(stairArrivalSide(false, std::nullopt, std::nullopt), StairFacing::east);
  EXPECT_EQ(stairArrivalSide(false, std::nullopt, "north"), StairFacing::south);
}

TEST(StairTilesTest, AvoidanceKeepsTheDestination) {
  // The whole column x = 3 counts as stairs. Only the destination (3, 3) is let through, or a path
  // to a stair could never end.
  const TilePredicate stairs = [](std::int64_t x, std::int64_t) { return x == 3; };
  const TilePredicate avoid = avoidStairsExceptDestination(3, 3, stairs);
  EXPECT_FALSE(avoid(3, 3));
  EXPECT_TRUE(avoid(3, 4));
  EXPECT_FALSE(avoid(2, 4));
  // The merged predicate avoids a tile when either part does: (0, 9) by the second, (3, 4) by the
  // first.
  const TilePredicate merged = mergeAvoid(avoid, [](std::int64_t, std::int64_t y) { return y == 9; });
  EXPECT_TRUE(merged(0, 9));
  EXPECT_TRUE(merged(3, 4));
  EXPECT_FALSE(merged(0, 0));
}

}  // namespace
}  // namespace quill::sim
