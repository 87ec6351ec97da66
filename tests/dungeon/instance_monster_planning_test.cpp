/*
 * Checks how monsters are planned onto generated floors, from hand-built layouts up to an opened
 * instance. Small builders supply zones and an arrival point; planFloor turns these, a roster and
 * a seeded generator into creature and tile pairs that the tests inspect. A generator advances as
 * it is used, so tests that compare plans give each call its own. The last test goes through an
 * InstanceWorld and reads the spawned monsters from its events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "dungeon/dungeon_generator.h"
#include "instance_fixture.h"
#include "sim/core/random.h"
#include "sim/world/instance_monster_planning.h"

namespace quill::sim::testing {
namespace {

// A 20 x 20 open floor: zone 0 on the left half, zone 1 on the right, one
// obstacle, the arrival point at (3, 3).
GeneratedFloorData twoZoneFloor() {
  GeneratedFloorData f;
  f.width = f.height = 20;
  f.obstacles = GeneratedLayer(20, 0);
  f.zones.assign(400, -1);
  for (std::int64_t y = 1; y < 19; ++y) {
    // Zones are stored row by row: tile (12, 3) is index 3 * 20 + 12 = 72 and gets zone 1. The
    // border keeps -1, no zone, which leaves each half 9 columns by 18 rows, 162 tiles.
    for (std::int64_t x = 1; x < 19; ++x) f.zones[static_cast<std::size_t>(y * 20 + x)] = x < 10 ? 0 : 1;
  }
  f.obstacles.at(12, 12) = 35;
  f.startX = f.startY = 3;
  f.downX = 15;
  f.downY = 15;
  return f;
}

TEST(InstanceMonsterPlanning, ZoneKTakesTheKthCreatureAwayFromArrivalReservedTilesAndObstacles) {
  const GeneratedFloorData f = twoZoneFloor();
  SeededRandom random(1);
  // A density of 200 is more than either zone can hold, so the plan uses up the candidate tiles
  // and the counts below become exact. (15, 15) is passed as reserved.
  const auto plan = HeadlessMonsterSpawn::planFloor({501, 502}, f, 200, {{15, 15}}, random);
  std::size_t left = 0, right = 0;
  for (const PlannedSpawn& s : plan) {
    EXPECT_FALSE(std::abs(s.tileX - 3) <= 4 && std::abs(s.tileY - 3) <= 4) << s.tileX << "," << s.tileY;
    EXPECT_FALSE(s.tileX == 15 && s.tileY == 15);
    EXPECT_FALSE(s.tileX == 12 && s.tileY == 12);
    EXPECT_EQ(s.creatureId, s.tileX < 10 ? 501 : 502);
    (s.tileX < 10 ? left : right) += 1;
  }
  // Fewer candidates than monsters per zone: one monster per candidate tile.
  EXPECT_EQ(left, 9u * 18u - 7u * 7u);
  // Left: the arrival square spans -1 to 7 on both axes, of which 1 to 7 lies in the zone, so 162
  // - 49 = 113. Right: only the reserved tile and the obstacle are lost, 162 - 2 = 160.
  EXPECT_EQ(right, 9u * 18u - 2u);
  // Zones without a roster entry stay empty; the order is roster order.
  SeededRandom again(1);
  const auto one = HeadlessMonsterSpawn::planFloor({501}, f, 3, {}, again);
  ASSERT_EQ(one.size(), 3u);
  for (const PlannedSpawn& s : one) EXPECT_LT(s.tileX, 10);
}

TEST(InstanceMonsterPlanning, OneSeedOnePlanAndDepthChangesTheShuffle) {
  const GeneratedFloorData f = twoZoneFloor();
  const auto planFor = [&](std::int64_t depth, std::int64_t seed) {
    // A new generator per call keeps draws made for one plan from shifting the next.
    SeededRandom random(HeadlessMonsterSpawn::floorSeed(depth, seed));
    return HeadlessMonsterSpawn::planFloor({501, 502}, f, 4, {}, random);
  };
  EXPECT_EQ(planFor(0, 77), planFor(0, 77));
  EXPECT_NE(planFor(0, 77), planFor(1, 77));
  EXPECT_EQ(planFor(0, 77).size(), 8u);
}

// The mean distance of each planned monster to its nearest fellow: packs
// keep it small, scattering spreads it out.
double meanNearestFellow(const std::vector<PlannedSpawn>& plan) {
  double total = 0;
  for (const PlannedSpawn& a : plan) {
    std::int64_t best = 1'000'000;
    for (const PlannedSpawn& b : plan) {
      // Fellows are told apart by address, so two monsters on one tile would count as distance 0.
      // A lone monster keeps the starting value of 1,000,000.
      if (&a == &b) continue;
      best = std::min(best, std::abs(a.tileX - b.tileX) + std::abs(a.tileY - b.tileY));
    }
    total += static_cast<double>(best);
  }
  return plan.empty() ? 0 : total / static_cast<double>(plan.size());
}

// A 60 x 60 open floor that is one zone, the arrival point in a corner.
GeneratedFloorData wideOneZoneFloor() {
  GeneratedFloorData f;
  f.width = f.height = 60;
  f.obstacles = GeneratedLayer(60, 0);
  f.zones.assign(3600, 0);
  f.startX = f.startY = 0;
  return f;
}

TEST(InstanceMonsterPlanning, DeepFloorsGatherTheirMonstersInPacksShallowOnesScatterThem) {
  const GeneratedFloorData f = wideOneZoneFloor();
  double scattered = 0;
  double packed = 0;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    // Both plans of a round start from the same seed, so the tightness, the last argument, is
    // their only difference.
    SeededRandom a(seed);
    SeededRandom b(seed);
    const auto loose = HeadlessMonsterSpawn::planFloor({501}, f, 12, {}, a, 0.0);
    const auto tight = HeadlessMonsterSpawn::planFloor({501}, f, 12, {}, b, 1.0);
    ASSERT_EQ(loose.size(), 12u);
    ASSERT_EQ(tight.size(), 12u);
    for (const PlannedSpawn& s : tight) {
      EXPECT_EQ(s.creatureId, 501);
      EXPECT_FALSE(s.tileX <= 4 && s.tileY <= 4) << "on the arrival ground";
    }
    scattered += meanNearestFellow(loose);
    packed += meanNearestFellow(tight);
  }
  // Both totals cover the same 20 rounds and compare without dividing: packed monsters must be
  // less than half as far apart. Only the message shows averages.
  EXPECT_LT(packed * 2, scattered) << "packed " << packed / 20 << " scattered " << scattered / 20;
}

TEST(InstanceMonsterPlanning, TheScatterThresholdIsExclusive) {
  const GeneratedFloorData f = wideOneZoneFloor();
  SeededRandom plain(9);
  SeededRandom atThreshold(9);
  SeededRandom above(9);
  const auto zero = HeadlessMonsterSpawn::planFloor({501}, f, 10, {}, plain, 0.0);
  // Exactly 0.05 must give the same plan as 0.0, while a tiny step above it must already change
  // the plan.
  EXPECT_EQ(HeadlessMonsterSpawn::planFloor({501}, f, 10, {}, atThreshold, 0.05), zero);
  EXPECT_NE(HeadlessMonsterSpawn::planFloor({501}, f, 10, {}, above, 0.0500001), zero);
}

TEST(InstanceMonsterPlanning, SwarmPicksNeverRepeatATileAndFillTheCountWhenTheyCan) {
  using Tile = HeadlessMonsterSpawn::Tile;
  // A thin strip: packs overlap at once and must be made up from elsewhere.
  std::vector<Tile> strip;
  for (std::int64_t x = 0; x < 40; ++x) strip.emplace_back(x, 0);
  for (const double t : {0.06, 0.3, 0.7, 1.0}) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{40}, std::size_t{45}}) {
      // Each pair gets a repeatable seed, such as 7 * 100 + 3 = 703 for n 7 and t 0.3. An n of 45
      // asks for more than the strip's 40 tiles and must return 40.
      SeededRandom random(static_cast<std::uint64_t>(n * 100 + static_cast<std::size_t>(t * 10)));
      const std::vector<Tile> picked = HeadlessMonsterSpawn::pickSwarmTiles(strip, n, t, random);
      EXPECT_EQ(picked.size(), std::min(n, strip.size())) << "t " << t << " n " << n;
      const std::set<Tile> unique(picked.begin(), picked.end());
      EXPECT_EQ(unique.size(), picked.size()) << "t " << t << " n " << n;
      for (const Tile& tile : picked) EXPECT_NE(std::find(strip.begin(), strip.end(), tile), strip.end());
    }
  }
  SeededRandom random(1);
  EXPECT_TRUE(HeadlessMonsterSpawn::pickSwarmTiles({}, 5, 1.0, random).empty());
  // A tightness that is no number is taken as the loosest, not a failure.
  EXPECT_EQ(HeadlessMonsterSpawn::pickSwarmTiles(strip, 6, std::nan(""), random).size(), 6u);
}

TEST(InstanceMonsterPlanning, NoRosterOrNoDensityPlansNothing) {
  const GeneratedFloorData f = twoZoneFloor();
  SeededRandom random(3);
  EXPECT_TRUE(HeadlessMonsterSpawn::planFloor({}, f, 5, {}, random).empty());
  EXPECT_TRUE(HeadlessMonsterSpawn::planFloor({501}, f, 0, {}, random).empty());
}

TEST(InstanceMonsterPlanning, GeneratedFloorsTakeOnlyTheirRosterAndTheirBoss) {
  const struct {
    std::optional<std::int64_t> boss;
    std::int64_t floor;
    std::int64_t creature;
    bool allowed;
  } cases[] = {
      {std::nullopt, 100, 999, true},    {std::nullopt, -999, 999, true}, {std::nullopt, -1000, 11, true},
      {std::nullopt, -1000, 999, false}, {999, -1000, 999, true},         {998, -1017, 999, false},
  };
  for (const auto& c : cases) {
    // Floors 100 and -999 lie outside the instance range, so creature 999 passes there. On -1000
    // it needs to be in the roster or be the boss, and a boss of 998 does not let it in.
    EXPECT_EQ(spawnSpriteAllowedOnFloor(c.boss, {11, 12}, c.floor, c.creature), c.allowed)
        << c.floor << " " << c.creature;
  }
}

TEST(InstanceMonsterPlanning, OpeningAnInstancePopulatesItAndMarksTheBoss) {
  InstanceWorld iw;
  iw.player("p", 100, InstanceWorld::kEntryX, InstanceWorld::kEntryY);
  const auto events = iw.submit(OpenInstanceIntent{"p", "crypt", 0, 100, 0, 0, 3, 0});
  const auto spawned = eventsOf<EntitySnapshotEvent>(events);
  WorldInstanceShard* shard = iw.world()._focusShard();
  ASSERT_NE(shard, nullptr);
  // With more than one spawn the first and the last are different monsters, so the front can be a
  // roster creature while the boss comes last.
  ASSERT_GT(spawned.size(), 1u);
  EXPECT_EQ(spawned.back()->spriteId, 900);
  EXPECT_EQ(spawned.back()->floorId, shard->generated.deepestFloorId());
  EXPECT_TRUE(iw.world().bossEntityIds.contains(spawned.back()->entityId));
  // A creature without balance numbers still spawns, with the fallback ones.
  const HeadlessMonsterSnapshot& first = *iw.world().monster(spawned.front()->entityId);
  EXPECT_EQ(first.hp, 30);
  EXPECT_EQ(first.name, "Monster");
  for (const auto& s : spawned) EXPECT_TRUE(isInstanceFloorId(s->floorId));
  // Every floor's monsters stay off its arrival square.
  for (const auto& s : spawned) {
    for (const HeadlessGeneratedFloor& f : shard->generated.floors) {
      if (f.floorId != s->floorId || s->spriteId == 900) continue;
      // World positions are in pixels, 16 to a tile. The boss, sprite 900, is left out of this
      // check.
      const auto x = static_cast<std::int64_t>(s->worldX / 16), y = static_cast<std::int64_t>(s->worldY / 16);
      EXPECT_FALSE(std::abs(x - f.data.startX) <= 4 && std::abs(y - f.data.startY) <= 4);
    }
  }
}

}  // namespace
}  // namespace quill::sim::testing
