// Stair gids, facings and arrival sides.
#include <gtest/gtest.h>

#include "sim/map/stair_tiles.h"

namespace quill::sim {
namespace {

TEST(StairTilesTest, GidsByDirectionAndFacing) {
  EXPECT_EQ(parseStairFacing("North"), StairFacing::west);
  EXPECT_EQ(parseStairFacing(std::nullopt), StairFacing::west);
  EXPECT_EQ(stairGidForDirection("up", std::nullopt), 2002);
  EXPECT_EQ(stairGidForDirection("down", "south"), 2009);
  EXPECT_EQ(stairGidForDirection("sideways", "south"), std::nullopt);
  for (const std::int32_t g : {2001, 2002, 2004, 2005, 2006, 2007, 2008, 2009}) EXPECT_TRUE(isStairItemGid(g)) << g;
  EXPECT_FALSE(isStairItemGid(2003));
  EXPECT_EQ(stairFacingFromUpGid(2005), StairFacing::east);
  EXPECT_EQ(stairFacingFromDownGid(2001), StairFacing::west);
}

TEST(StairTilesTest, ItemsLayerTests) {
  const TileMatrix items = {{0, 2009}, {2002, 0}};
  EXPECT_TRUE(hasStairItemAt("down", "south", &items, 1, 0));
  EXPECT_FALSE(hasStairItemAt("down", std::nullopt, &items, 1, 0));
  EXPECT_TRUE(hasStairItemAt("up", "nowhere", &items, 0, 1));
  EXPECT_FALSE(hasStairItemAt("up", std::nullopt, &items, 5, 5));
  EXPECT_FALSE(hasStairItemAt("up", std::nullopt, nullptr, 0, 1));
}

TEST(StairTilesTest, ArrivalSides) {
  EXPECT_EQ(stairArrivalSide(false, "east", std::nullopt), StairFacing::west);
  EXPECT_EQ(stairArrivalSide(true, std::nullopt, "east"), StairFacing::east);
  EXPECT_EQ(stairArrivalSide(true, "north", std::nullopt), StairFacing::north);
  EXPECT_EQ(stairArrivalSide(false, std::nullopt, std::nullopt), StairFacing::east);
  EXPECT_EQ(stairArrivalSide(false, std::nullopt, "north"), StairFacing::south);
}

TEST(StairTilesTest, AvoidanceKeepsTheDestination) {
  const TilePredicate stairs = [](std::int64_t x, std::int64_t) { return x == 3; };
  const TilePredicate avoid = avoidStairsExceptDestination(3, 3, stairs);
  EXPECT_FALSE(avoid(3, 3));
  EXPECT_TRUE(avoid(3, 4));
  EXPECT_FALSE(avoid(2, 4));
  const TilePredicate merged = mergeAvoid(avoid, [](std::int64_t, std::int64_t y) { return y == 9; });
  EXPECT_TRUE(merged(0, 9));
  EXPECT_TRUE(merged(3, 4));
  EXPECT_FALSE(merged(0, 0));
}

}  // namespace
}  // namespace quill::sim
