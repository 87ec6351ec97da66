/*
 * Pins the arithmetic that turns a dungeon's level count and a floor's index into map size,
 * monster density, corridor width and room counts, then checks the graph that links a floor's
 * chambers. The scaled helpers take the level count before the zero-based floor index, while
 * scaleT and the DungeonClassDepth calls take the index first. Random draws come from a
 * SeededRandom that the caller passes in, so the number of draws a helper makes is tested along
 * with its result.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "dungeon/dungeon_depth.h"
#include "dungeon/room_graph.h"
#include "sim/core/random.h"

namespace quill::sim {
namespace {

TEST(DungeonDepthTest, CommitmentAndDepthFraction) {
  // Commitment climbs from 0 at two levels to 1 at ten: six levels give (6 - 2) / 8 = 0.5, and 16
  // levels are held at 1.
  EXPECT_DOUBLE_EQ(DungeonDepth::dungeonCommitment(1), 0.0);
  EXPECT_DOUBLE_EQ(DungeonDepth::dungeonCommitment(2), 0.0);
  EXPECT_DOUBLE_EQ(DungeonDepth::dungeonCommitment(6), 0.5);
  EXPECT_DOUBLE_EQ(DungeonDepth::dungeonCommitment(10), 1.0);
  EXPECT_DOUBLE_EQ(DungeonDepth::dungeonCommitment(16), 1.0);
  EXPECT_DOUBLE_EQ(DungeonDepth::scaleT(0, 2), 0.0);
  // The expected values fit 0.48 times the floor's share of the way down plus 0.52 times the
  // commitment: the last of two floors gives 0.48, the first of ten gives 0.52.
  EXPECT_NEAR(DungeonDepth::scaleT(1, 2), 0.48, 1e-12);
  EXPECT_NEAR(DungeonDepth::scaleT(0, 10), 0.52, 1e-12);
  EXPECT_DOUBLE_EQ(DungeonDepth::scaleT(9, 10), 1.0);
  EXPECT_DOUBLE_EQ(DungeonDepth::scaleT(0, 1), 0.0);
}

TEST(DungeonDepthTest, ShallowestFloorOfAShortDungeonIsUnscaled) {
  EXPECT_EQ(DungeonDepth::scaledMapSize(48, 2, 0), 48);
  EXPECT_EQ(DungeonDepth::scaledMonstersPerZone(6, 2, 0), 6);
  EXPECT_EQ(DungeonDepth::corridorHalfWidth(2, 0, false), 0);
  EXPECT_EQ(DungeonDepth::corridorHalfWidth(2, 0, true), 1);
  EXPECT_EQ(DungeonDepth::scaledCircularRadiusBonus(2, 0), 0);
  EXPECT_DOUBLE_EQ(DungeonDepth::swarmTightness(2, 0), 0.0);
  // Room sides unchanged but for the cap of a third of the interior.
  EXPECT_EQ(DungeonDepth::scaledRoomSizes(2, 0, 48, 10, 5), (std::pair<std::int64_t, std::int64_t>{10, 5}));
  // A side of 40 less 8 border cells at both ends leaves 24, a third of which is 8, so the larger
  // side drops from 10 to 8. At 48 the third is 32 / 3, rounded down to 10, and nothing is cut.
  EXPECT_EQ(DungeonDepth::scaledRoomSizes(2, 0, 40, 10, 5), (std::pair<std::int64_t, std::int64_t>{8, 5}));
}

TEST(DungeonDepthTest, DeepestFloorOfALongDungeonIsFullyScaled) {
  EXPECT_EQ(DungeonDepth::scaledMapSize(48, 10, 9), 70);         // round(1.45 * 48)
  EXPECT_EQ(DungeonDepth::scaledMapSize(100, 10, 9), 136);       // capped at m + 36
  EXPECT_EQ(DungeonDepth::scaledMonstersPerZone(6, 10, 9), 24);  // round(4.5 n) capped at 4n
  EXPECT_EQ(DungeonDepth::scaledMonstersPerZone(0, 10, 9), 0);
  EXPECT_EQ(DungeonDepth::corridorHalfWidth(10, 9, false), 2);
  EXPECT_EQ(DungeonDepth::scaledCircularRadiusBonus(10, 9), 8);
  EXPECT_DOUBLE_EQ(DungeonDepth::swarmTightness(10, 9), 1.0);
}

TEST(DungeonDepthTest, RoomTargetAlwaysDrawsOnce) {
  SeededRandom a(5);
  SeededRandom b(5);
  EXPECT_EQ(DungeonDepth::scaledRoomTarget(3, 1, a, 7, 7), 7);
  (void)b.nextInt(1);
  // Equal bounds leave nothing to choose, yet one draw is still spent. Matching next values show
  // that both sources stand at the same place; a skipped draw would shift whatever is drawn later
  // from the same source.
  EXPECT_EQ(a.nextU64(), b.nextU64());
  SeededRandom c(9);
  for (int i = 0; i < 200; ++i) {
    // The upper bound is passed before the lower one. Depth lifts the lower bound from 8 to 8 + 3
    // = 11, while the upper bound of 12 holds.
    const std::int64_t t = DungeonDepth::scaledRoomTarget(10, 9, c, 12, 8);
    EXPECT_GE(t, 11);  // e = round(4 * 1 * 0.72) = 3
    EXPECT_LE(t, 12);
  }
}

TEST(DungeonDepthTest, InvertedRoomCountsAndNegativeDensityAreArgumentErrors) {
  SeededRandom r(3);
  // roomCountMin above roomCountMax, on shallow and deep floors alike.
  EXPECT_THROW((void)DungeonDepth::scaledRoomTarget(2, 0, r, 5, 9), std::invalid_argument);
  EXPECT_THROW((void)DungeonDepth::scaledRoomTarget(10, 9, r, 1, 2), std::invalid_argument);
  EXPECT_THROW((void)DungeonDepth::scaledMonstersPerZone(-1, 2, 0), std::invalid_argument);
  EXPECT_THROW((void)DungeonDepth::scaledMonstersPerZone(-6, 10, 9), std::invalid_argument);
  DungeonClassDef bad;
  bad.monstersPerZone = -2;
  EXPECT_THROW((void)DungeonClassDepth::monstersPerZoneAtDepth(bad, 1, 3), std::invalid_argument);
  // The bounds themselves stay legal.
  EXPECT_EQ(DungeonDepth::scaledRoomTarget(2, 0, r, 4, 4), 4);
  EXPECT_EQ(DungeonDepth::scaledMonstersPerZone(0, 2, 1), 0);
}

TEST(DungeonDepthTest, RequestedLevelsAndNumerals) {
  // Requests are held to 2 through 10, so -3, 0 and 1 rise to 2 and 11 falls to 10.
  const std::pair<std::int64_t, std::int64_t> levels[] = {{-3, 2}, {0, 2}, {1, 2}, {2, 2}, {7, 7}, {10, 10}, {11, 10}};
  for (const auto& [asked, got] : levels) EXPECT_EQ(DungeonDepth::clampRequestedLevels(asked), got) << asked;
  // Subtractive forms exist for 4 and 9, but tens just repeat: 40 is XXXX, not XL.
  const std::pair<std::int64_t, const char*> numerals[] = {{0, ""},   {1, "I"},    {4, "IV"},   {6, "VI"},
                                                           {9, "IX"}, {14, "XIV"}, {19, "XIX"}, {40, "XXXX"}};
  for (const auto& [n, text] : numerals) EXPECT_EQ(DungeonDepth::romanNumeral(n), text) << n;
}

TEST(DungeonDepthTest, LevelsPastTheListAreNamedAfterTheClass) {
  DungeonClassDef d;
  d.name = "Ember Halls";
  d.levels = {{"Gate", {1, 2}}, {"Forge", {3}}};
  EXPECT_EQ(DungeonClassDepth::levelForDepth(d, 1).name, "Forge");
  // Index 5 lies past the two listed levels, so the name takes the one-based number 6 and the
  // creatures come from the last listed level.
  const DungeonClassLevel sixth = DungeonClassDepth::levelForDepth(d, 5);
  EXPECT_EQ(sixth.name, "Ember Halls VI");
  EXPECT_EQ(sixth.creatureIds, (std::vector<std::int64_t>{3}));
  d.monstersPerZone = 4;
  EXPECT_EQ(DungeonClassDepth::monstersPerZoneAtDepth(d, 0, 2), 4);
}

TEST(RoomGraphTest, SmallGraphs) {
  SeededRandom r(1);
  EXPECT_TRUE(RoomGraph::build({}, r).order.empty());
  EXPECT_EQ(RoomGraph::build({{3, 3}}, r).order, (std::vector<std::size_t>{0}));
  const RoomGraph two = RoomGraph::build({{10, 10}, {30, 10}}, r);
  EXPECT_EQ(two.order, (std::vector<std::size_t>{0, 1}));
  // The path and the dead-end link can both join chambers 0 and 1, so the pair has to be stored
  // once.
  ASSERT_EQ(two.edges.size(), 1u);
  // Three chambers: the spanning path plus the dead-end link closes a triangle.
  const RoomGraph three = RoomGraph::build({{10, 10}, {30, 10}, {20, 30}}, r);
  EXPECT_EQ(three.edges.size(), 3u);
}

TEST(RoomGraphTest, ConnectedWithOrderedUniqueEdges) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SeededRandom r(seed);
    std::vector<RoomGraphPoint> points;
    // Gives 2 to 13 points. Two of them may coincide, so the build has to cope with a distance of
    // zero.
    const auto n = static_cast<std::size_t>(2 + r.nextInt(12));
    for (std::size_t i = 0; i < n; ++i) points.push_back({r.nextInt(100), r.nextInt(100)});
    const RoomGraph g = RoomGraph::build(points, r);
    ASSERT_EQ(g.order.size(), n);
    std::vector<std::vector<std::size_t>> adjacency(n);
    for (std::size_t k = 0; k < g.edges.size(); ++k) {
      const auto [a, b] = g.edges[k];
      // With the smaller index first a pair has a single spelling, so the comparison below also
      // catches an edge stored in reverse.
      EXPECT_LT(a, b);
      for (std::size_t j = 0; j < k; ++j) EXPECT_NE(g.edges[j], g.edges[k]);
      adjacency[a].push_back(b);
      adjacency[b].push_back(a);
    }
    for (const std::int64_t hops : RoomGraph::_bfs(adjacency, 0)) EXPECT_LT(hops, RoomGraph::kUnreachable);
    // Sorting a copy and matching it against 0 to n - 1 shows that the order visits each chamber
    // exactly once.
    std::vector<std::size_t> sorted = g.order;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], i);
  }
}

}  // namespace
}  // namespace quill::sim
