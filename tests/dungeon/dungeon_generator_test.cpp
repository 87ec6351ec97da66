/*
 * Generates whole dungeon instances for a range of themes and layouts and checks what a playable
 * floor must satisfy: the same result for the same class and seed, a closed border, well-placed
 * stairs and a walkable way down. Test classes come from makeClass, and reachable walks the
 * finished layers with its own search instead of relying on the generator's path repair. Later
 * tests call the generator's helper steps directly with small inputs whose answers can be worked
 * out by hand. Throughout, gid 2001 marks a stair down and 2002 a stair up.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "dungeon/dungeon_depth.h"
#include "dungeon/dungeon_generator.h"
#include "sim/map/floor_map.h"

namespace quill::sim {
namespace {

using Chamber = DungeonGenerator::Chamber;
using Room = DungeonGenerator::Room;

// Builds a class with a single level whose creature list has one entry per wanted zone. Deeper
// floors fall back to that last listed level, so the zone count is the same at any depth.
DungeonClassDef makeClass(std::string id, std::optional<std::string> theme, std::optional<std::string> layout,
                          std::int64_t mapSize = 48, std::size_t zones = 3) {
  DungeonClassDef d;
  d.id = std::move(id);
  d.name = d.id;
  d.mapSize = mapSize;
  d.roomCountMin = 6;
  d.roomCountMax = 10;
  d.tileTheme = std::move(theme);
  d.layoutStyle = std::move(layout);
  DungeonClassLevel level{"L1", {}};
  for (std::size_t z = 0; z < zones; ++z) level.creatureIds.push_back(static_cast<std::int64_t>(1000 + z));
  d.levels = {level};
  return d;
}

// Every layout and palette the generator knows.
std::vector<DungeonClassDef> allKinds() {
  return {makeClass("plain", std::nullopt, std::nullopt),
          makeClass("cave_rooms", "cave", "rooms"),
          makeClass("cave_caverns", "cave", "caverns"),
          makeClass("crypt", "graveyard", "labyrinth"),
          makeClass("circles", "lava", "circular"),
          makeClass("woods", "elvish_forest", "forest"),
          makeClass("crystal_woods", "crystal", "forest"),
          makeClass("sea", "north_sea", "labyrinth"),
          makeClass("citadel", "dark_citadel", "rooms", 56, 1)};
}

// Breadth-first search in four directions over obstacles and blocking decor. The starting cell is
// marked without being tested, so callers check separately that it is open.
bool reachable(const GeneratedFloorData& f, std::int64_t fx, std::int64_t fy, std::int64_t tx, std::int64_t ty) {
  // Floors are square, so the width serves as the bound and stride for both axes.
  const std::int64_t n = f.width;
  std::vector<char> seen(static_cast<std::size_t>(n * n), 0);
  std::deque<std::pair<std::int64_t, std::int64_t>> q{{fx, fy}};
  seen[static_cast<std::size_t>(fy * n + fx)] = 1;
  while (!q.empty()) {
    const auto [x, y] = q.front();
    q.pop_front();
    if (x == tx && y == ty) return true;
    // No diagonal steps: two open cells that touch only at a corner do not count as connected.
    const std::int64_t d[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& s : d) {
      const std::int64_t nx = x + s[0];
      const std::int64_t ny = y + s[1];
      if (nx < 0 || ny < 0 || nx >= n || ny >= n || seen[static_cast<std::size_t>(ny * n + nx)]) continue;
      // An item can block as well as an obstacle, so both layers have to be clear.
      if (f.obstacles.at(nx, ny) != 0 || isProceduralBlockingDecorGid(f.items.at(nx, ny))) continue;
      // Marking on entry to the queue, not on removal, keeps a cell from being queued twice.
      seen[static_cast<std::size_t>(ny * n + nx)] = 1;
      q.emplace_back(nx, ny);
    }
  }
  return false;
}

TEST(DungeonGeneratorTest, SameClassAndSeedGiveTheSameFloorsOnTwoGenerators) {
  for (const DungeonClassDef& d : allKinds()) {
    // Two separate calls with equal arguments must agree floor by floor, which fails if any state
    // outlives a call or if anything but the seed feeds the draws.
    const auto a = DungeonGenerator::generateInstance(d, 77, 4);
    const auto b = DungeonGenerator::generateInstance(d, 77, 4);
    ASSERT_EQ(a.size(), 4u);
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i], b[i]) << d.id << " floor " << i;
      EXPECT_EQ(a[i].contentHash(), b[i].contentHash());
    }
    // Floors below the first draw from where the ones before left the source.
    EXPECT_NE(DungeonGenerator::generateInstance(d, 78, 4)[0].contentHash(), a[0].contentHash()) << d.id;
  }
}

TEST(DungeonGeneratorTest, FloorInvariantsAcrossLayoutsSeedsAndDepths) {
  for (const DungeonClassDef& d : allKinds()) {
    const bool northSea = d.tileTheme == "north_sea";
    for (std::int64_t seed : {1, 2, 3, 40, 9001}) {
      // Gives 3, 4, 5, 2 and 3 levels for the five seeds, so both the shortest dungeon and longer
      // ones are covered.
      const std::int64_t count = 2 + seed % 5;
      const auto floors = DungeonGenerator::generateInstance(d, seed, count);
      for (std::int64_t i = 0; i < count; ++i) {
        const GeneratedFloorData& f = floors[static_cast<std::size_t>(i)];
        const std::string where = d.id + " seed " + std::to_string(seed) + " floor " + std::to_string(i);
        const std::int64_t n = f.width;
        ASSERT_EQ(f.height, n);
        // The class's map size is a base value; the side of a floor follows from the level count
        // and the floor index.
        EXPECT_EQ(n, DungeonDepth::scaledMapSize(d.mapSize, count, i)) << where;
        EXPECT_GE(f.chamberCount, 1) << where;
        // The border ring: wall on ground and obstacles, nothing above.
        for (std::int64_t y = 0; y < n; ++y) {
          for (std::int64_t x = 0; x < n; ++x) {
            if (f.ground.at(x, y) == 0) ADD_FAILURE() << where << " void ground at " << x << "," << y;
            // The ring is 8 cells thick. On a side of 48 the interior runs from 8 to 39 on both
            // axes.
            const bool border = x < 8 || y < 8 || x >= n - 8 || y >= n - 8;
            if (!border) continue;
            if (f.obstacles.at(x, y) == 0 || f.items.at(x, y) != 0 || f.overlay.at(x, y) != 0 ||
                f.ground.at(x, y) != f.obstacles.at(x, y)) {
              ADD_FAILURE() << where << " open border at " << x << "," << y;
            }
          }
        }
        // Stairs: up equals start below the first level; no gid where none belongs.
        if (i == 0) {
          EXPECT_FALSE(f.upX.has_value()) << where;
        } else {
          // Asserted, not expected, because the lines below dereference both optionals.
          ASSERT_TRUE(f.upX && f.upY) << where;
          EXPECT_EQ(*f.upX, f.startX);
          EXPECT_EQ(*f.upY, f.startY);
          // The larger of the two axis distances must exceed 1, so the stairs neither share a cell
          // nor touch, not even diagonally.
          EXPECT_GT(std::max(std::abs(f.downX - *f.upX), std::abs(f.downY - *f.upY)), 1) << where;
          EXPECT_EQ(f.items.at(*f.upX, *f.upY), northSea ? 0 : 2002) << where;
        }
        const bool deepest = i == count - 1;
        // The deepest floor still has a down position but no stair item there, since no further
        // floor exists to lead to. North Sea floors draw no stair items at all.
        EXPECT_EQ(f.items.at(f.downX, f.downY), northSea || deepest ? 0 : 2001) << where;
        for (const std::int64_t c : {f.startX, f.startY, f.downX, f.downY}) {
          // The bounds lie one cell inside the interior, so a stair or arrival cell does not touch
          // the border: 9 to 38 on a side of 48.
          EXPECT_GE(c, 9) << where;
          EXPECT_LE(c, n - 10) << where;
        }
        EXPECT_EQ(f.obstacles.at(f.downX, f.downY), 0) << where;
        EXPECT_EQ(f.obstacles.at(f.startX, f.startY), 0) << where;
        // Arrivals can always walk to the way down.
        EXPECT_TRUE(reachable(f, f.startX, f.startY, f.downX, f.downY)) << where;
        // Zones: -1 or a zone of the level.
        std::int32_t maxZone = -1;
        for (const std::int32_t z : f.zones) maxZone = std::max(maxZone, z);
        EXPECT_LE(maxZone, static_cast<std::int32_t>(d.levels.front().zoneCount()) - 1) << where;
        // At least one cell must belong to a zone; a floor filled with -1 would pass the upper
        // bound alone.
        EXPECT_GE(maxZone, 0) << where;
      }
    }
  }
}

// A first floor of a single chamber has its way down beside the centre
// where players arrive: the stair must survive the arrival pad's clearing,
// and must not sit on the arrival cell itself.
TEST(DungeonGeneratorTest, AFirstFloorOfOneChamberKeepsItsWayDown) {
  for (const auto& [theme, layout] :
       std::vector<std::pair<std::optional<std::string>, std::string>>{{std::nullopt, "circular"},
                                                                       {"lava", "circular"},
                                                                       {"crystal", "circular"},
                                                                       {"elvish_forest", "forest"},
                                                                       {"crystal", "forest"},
                                                                       {"whispering_pines", "forest"}}) {
    DungeonClassDef d = makeClass("one_chamber", theme, layout, 48, 1);
    // Equal bounds of 1 force a single chamber on the first floor. Lower floors may gain chambers
    // with depth, which is why the count is asserted for floor 0 alone.
    d.roomCountMin = d.roomCountMax = 1;
    for (std::int64_t seed = 1; seed <= 12; ++seed) {
      const auto floors = DungeonGenerator::generateInstance(d, seed, 3);
      // Stops before the deepest floor, which carries no down stair item and would fail the check
      // for 2001.
      for (std::size_t i = 0; i + 1 < floors.size(); ++i) {
        const GeneratedFloorData& f = floors[i];
        const std::string where =
            theme.value_or("plain") + "/" + layout + " seed " + std::to_string(seed) + " floor " + std::to_string(i);
        if (i == 0) {
          ASSERT_EQ(f.chamberCount, 1) << where;
        }
        EXPECT_EQ(f.items.at(f.downX, f.downY), 2001) << where;
        EXPECT_EQ(f.obstacles.at(f.downX, f.downY), 0) << where;
        EXPECT_GT(std::max(std::abs(f.downX - f.startX), std::abs(f.downY - f.startY)), 1) << where;
        EXPECT_TRUE(reachable(f, f.startX, f.startY, f.downX, f.downY)) << where;
      }
    }
  }
}

TEST(DungeonGeneratorTest, ZonesSpreadFromTheFirstChamberToTheLast) {
  const DungeonClassDef one = makeClass("one_zone", "cave", "rooms", 48, 1);
  const GeneratedFloorData single = DungeonGenerator::generateInstance(one, 5, 2)[0];
  // A single zone leaves 0 and the unzoned value -1 as the permitted entries.
  for (const std::int32_t z : single.zones) EXPECT_LE(z, 0);
  const DungeonClassDef three = makeClass("three_zones", "cave", "rooms", 48, 3);
  // Takes the second of two floors, where the start is the up stair and the down position is set
  // even though no stair item is drawn on it.
  const GeneratedFloorData f = DungeonGenerator::generateInstance(three, 5, 2)[1];
  // The start lies in the first chamber of the visit, the down stair's
  // chamber is the last: zone 0 and zone 2.
  EXPECT_EQ(f.zones[static_cast<std::size_t>(f.startY * f.width + f.startX)], 0);
  EXPECT_EQ(f.zones[static_cast<std::size_t>(f.downY * f.width + f.downX)], 2);
}

TEST(DungeonGeneratorTest, PalettesByTheme) {
  using Palette = DungeonGenerator::TilePalette;
  // An unknown theme falls back to the plain gids but keeps the layout that was asked for.
  const Palette plain = Palette::forClass(makeClass("p", "no_such_theme", "labyrinth"));
  EXPECT_EQ(plain.floorGid, 130);
  EXPECT_EQ(plain.groundDecorGid, 131);
  EXPECT_EQ(plain.wallGid, 35);
  EXPECT_EQ(plain.roomMin, 5);
  EXPECT_EQ(plain.roomMax, 10);
  EXPECT_EQ(plain.layoutStyle, "labyrinth");
  EXPECT_EQ(Palette::forClass(makeClass("p", std::nullopt, std::nullopt)).layoutStyle, "rooms");
  const Palette sea = Palette::forClass(makeClass("s", "north_sea", "forest"));
  // This theme overrides the class's layout: forest was requested and caverns comes out.
  EXPECT_EQ(sea.layoutStyle, "caverns");
  EXPECT_EQ(sea.floorGid, 3200);
  EXPECT_TRUE(sea.omitStairItems);
  const struct {
    const char* layout;
    std::int64_t min;
    std::int64_t max;
    // The layout sets room sides and corridor width while the theme sets the gids, so the crystal
    // gids stay the same in all six rows. The unknown layout odd gets the same numbers as rooms.
    bool wide;
  } table[] = {{"circular", 1, 1, false}, {"labyrinth", 4, 6, false}, {"caverns", 10, 16, true},
               {"forest", 6, 12, true},   {"rooms", 5, 10, false},    {"odd", 5, 10, false}};
  for (const auto& row : table) {
    const Palette p = Palette::forClass(makeClass("c", "crystal", row.layout));
    EXPECT_EQ(p.floorGid, 3300) << row.layout;
    EXPECT_EQ(p.wallGid, 3304);
    EXPECT_EQ(p.roomMin, row.min) << row.layout;
    EXPECT_EQ(p.roomMax, row.max) << row.layout;
    EXPECT_EQ(p.wideCorridors, row.wide) << row.layout;
    EXPECT_TRUE(p.biomeDecor);
  }
}

TEST(DungeonGeneratorTest, GridShapes) {
  EXPECT_EQ(DungeonGenerator::_gridShape(4, 32), (std::pair<std::int64_t, std::int64_t>{2, 2}));
  EXPECT_EQ(DungeonGenerator::_gridShape(2, 32), (std::pair<std::int64_t, std::int64_t>{2, 1}));
  // The first number is the smallest whole number whose square holds the count, the second just
  // enough to fit the rest: five chambers take 3 by 2 and leave one slot over.
  EXPECT_EQ(DungeonGenerator::_gridShape(5, 32), (std::pair<std::int64_t, std::int64_t>{3, 2}));
  EXPECT_EQ(DungeonGenerator::_gridShape(1, 32), (std::pair<std::int64_t, std::int64_t>{1, 1}));
}

TEST(DungeonGeneratorTest, DownStairAnchorOfASingleChamber) {
  // The room covers x 10 to 18 and y 10 to 16. Halves round down, so the centre is 10 + 4 = 14 and
  // 10 + 3 = 13, and the inner corners lie one cell in from the edges, at x 11 or 17 and y 11 or
  // 15.
  const Chamber c = Chamber::fromRoom(Room{10, 10, 9, 7});
  EXPECT_EQ(c.x, 14);
  EXPECT_EQ(c.y, 13);
  // No up stair: the bottom-right inner corner.
  EXPECT_EQ(DungeonGenerator::_downStairAnchor(std::nullopt, {c}, c), (GeneratedCell{17, 15}));
  // The corner farthest from the up stair; the first of tied corners.
  EXPECT_EQ(DungeonGenerator::_downStairAnchor(GeneratedCell{17, 15}, {c}, c), (GeneratedCell{11, 11}));
  // From the exact centre all four corners are equally far, so the tie falls to the first one, top
  // left.
  EXPECT_EQ(DungeonGenerator::_downStairAnchor(GeneratedCell{14, 13}, {c}, c), (GeneratedCell{11, 11}));
  // Several chambers: the given chamber's centre.
  const Chamber other = Chamber::at(30, 30);
  EXPECT_EQ(DungeonGenerator::_downStairAnchor(GeneratedCell{14, 13}, {c, other}, other), (GeneratedCell{30, 30}));
}

TEST(DungeonGeneratorTest, DownStairKeepsAwayFromTheUpStair) {
  const std::vector<Chamber> chambers{Chamber::at(20, 20), Chamber::at(21, 20)};
  // Without an up stair the fitted anchor stands.
  EXPECT_EQ(DungeonGenerator::_resolveDistinctStairCell({3, 40}, std::nullopt, chambers, 48), (GeneratedCell{9, 38}));
  // Next to the up stair: the first cell of ring 1, rows then columns, at least 2 away.
  EXPECT_EQ(DungeonGenerator::_resolveDistinctStairCell({21, 20}, GeneratedCell{20, 20}, chambers, 48),
            (GeneratedCell{22, 19}));
  const GeneratedCell same = DungeonGenerator::_resolveDistinctStairCell({20, 20}, GeneratedCell{20, 20}, chambers, 48);
  // When both stairs want the same cell, the whole of ring 1 is just 1 away, so the answer has to
  // lie further out.
  EXPECT_GT(std::max(std::abs(same.x - 20), std::abs(same.y - 20)), 1);
}

TEST(DungeonGeneratorTest, PathRepairOpensTheNearestBlockersOnly) {
  GeneratedLayer ground(20, 130);
  GeneratedLayer obstacles(20, 0);
  GeneratedLayer items(20, 0);
  for (std::int64_t y = 0; y < 20; ++y) obstacles.at(10, y) = 35;  // a wall across the map
  // Connected already: nothing changes.
  GeneratedLayer before = obstacles;
  // The return value counts removed blockers. Passing null for the items leaves that layer out of
  // the search.
  EXPECT_EQ(DungeonGenerator::_ensureWalkablePath(ground, obstacles, nullptr, {35}, 130, {1, 1}, {5, 5}), 0);
  EXPECT_EQ(obstacles, before);
  // Across the wall: one wall cell goes, the one nearest the target.
  EXPECT_EQ(DungeonGenerator::_ensureWalkablePath(ground, obstacles, nullptr, {35}, 130, {1, 5}, {15, 12}), 1);
  // The way leaves from row 5 and ends in row 12, and the gap opens in the target's row.
  EXPECT_EQ(obstacles.at(10, 12), 0);
  EXPECT_EQ(obstacles.at(10, 11), 35);
  // A blocker that is not listed is never removed.
  GeneratedLayer walled(20, 0);
  for (std::int64_t y = 0; y < 20; ++y) walled.at(10, y) = 36;
  // Gid 36 is not in the removable list, so the target stays cut off and the repair gives up with
  // 0 instead of breaking the wall.
  EXPECT_EQ(DungeonGenerator::_ensureWalkablePath(ground, walled, nullptr, {35}, 130, {1, 5}, {15, 12}), 0);
  // A blocked start floods nothing and changes nothing.
  obstacles.at(1, 1) = 36;
  EXPECT_EQ(DungeonGenerator::_ensureWalkablePath(ground, obstacles, &items, {35}, 130, {1, 1}, {15, 12}), 0);
  // A listed item on a listed obstacle: the item goes first, the wall later.
  GeneratedLayer stacked(20, 0);
  GeneratedLayer stackedItems(20, 0);
  for (std::int64_t y = 0; y < 20; ++y) stacked.at(10, y) = 35;
  stackedItems.at(10, 12) = 35;
  // Both blockers share one cell and one pass clears one of them, so the count is 2 for a single
  // opening.
  EXPECT_EQ(DungeonGenerator::_ensureWalkablePath(ground, stacked, &stackedItems, {35}, 130, {1, 5}, {15, 12}), 2);
  EXPECT_EQ(stackedItems.at(10, 12), 0);
  EXPECT_EQ(stacked.at(10, 12), 0);
}

// A labyrinth on the largest map carves with an explicit stack: thousands of
// maze cells, no recursion that grows with the map.
TEST(DungeonGeneratorTest, LargestLabyrinthCarves) {
  const DungeonClassDef d = makeClass("big_maze", "graveyard", "labyrinth", DungeonClassDef::kMaxMapSize);
  const auto floors = DungeonGenerator::generateInstance(d, 3, 10);
  const GeneratedFloorData& deepest = floors.back();
  // The width is the cap of 36 extra cells at work, as growth by 45 percent would go beyond it at
  // this size.
  EXPECT_EQ(deepest.width, DungeonClassDef::kMaxMapSize + 36);
  EXPECT_TRUE(reachable(deepest, deepest.startX, deepest.startY, deepest.downX, deepest.downY));
}

TEST(DungeonGeneratorTest, CachedFloorMapHoldsTheFourLayers) {
  const GeneratedFloorData f = DungeonGenerator::generateInstance(makeClass("m", "cave", "rooms"), 4, 2)[1];
  const CachedFloorMap map = f.toCachedFloorMap();
  EXPECT_EQ(map.width, f.width);
  ASSERT_NE(map.layer("items"), nullptr);
  // The cached layers are indexed by row and then column, the reverse of at(x, y). On a lower
  // floor the start is the up stair, hence 2002.
  EXPECT_EQ((*map.layer("items"))[static_cast<std::size_t>(f.startY)][static_cast<std::size_t>(f.startX)], 2002);
  EXPECT_EQ((*map.layer("obstacles"))[0][0], f.obstacles.at(0, 0));
  EXPECT_EQ(map.layers.size(), 4u);
}

}  // namespace
}  // namespace quill::sim
