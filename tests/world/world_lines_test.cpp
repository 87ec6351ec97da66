// Lines of sight read the floor's grid directly while no magic wall is up,
// and the foot-gap walk asks a wall only whether it stops shots. Both must
// answer as the tile-by-tile rules do, over lines in every direction across
// a floor with every kind of tile, in and around the ward band and a
// sanctuary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dungeon/outdoor_tiles.h"
#include "sim/spells/projectile_geometry.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// The floor of the one ward ring (left 134, top 84, right 176, bottom 126).
constexpr std::int64_t kWardFloor = 400;

struct SanctuaryPorts : WorldPorts {
  [[nodiscard]] bool inQuestMasterSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) const override {
    return floorId == kWardFloor && x >= 120 && x <= 124 && y >= 80 && y <= 83;
  }
};

void drawWardFloor(TestWorld& t) {
  std::vector<std::string> rows(132, std::string(182, '.'));
  for (auto& r : rows) r.front() = r.back() = '#';
  rows.front() = rows.back() = std::string(182, '#');
  const std::string features = "#DOdoSNw";
  for (std::size_t i = 0; i < 120; ++i) {
    const std::size_t x = 118 + (i * 7) % 62, y = 78 + (i * 11) % 52;
    rows[y][x] = features[i % features.size()];
  }
  t.addFloor(kWardFloor, rows);
}

// A foot gap as the path test of each tile along the line names it.
bool composedFootGap(const HeadlessDungeonState& w, TileXY from, TileXY to) {
  if (from == to) return false;
  const auto gap = [&](const TileXY& p) {
    if (p == to) return false;
    if (WorldGids::isDoorGid(w.authority.doorGidAt(kWardFloor, p.x, p.y))) return false;
    return !w.canMonsterPathTile(kWardFloor, p.x, p.y, to.x, to.y) && !w._blocksProjectileTile(kWardFloor, p.x, p.y);
  };
  SegmentWalk walk(from.x, from.y, to.x, to.y);
  while (const auto s = walk.next()) {
    if ((s->sideA && gap(*s->sideA)) || (s->sideB && gap(*s->sideB)) || gap(TileXY{s->x, s->y})) return true;
  }
  return false;
}

// With a magic wall up anywhere every tile of a line asks the world's own
// projectile test; without one the grid is read directly.
TEST(WorldLines, AnswerAsTheTileByTileRules) {
  SanctuaryPorts ports;
  TestWorld t({}, &ports);
  drawWardFloor(t);
  HeadlessDungeonState& w = *t.world;
  const std::vector<TileXY> offsets = {{12, 0}, {0, -12}, {7, 7}, {-9, 4}, {3, -11}, {-12, -12}, {1, 1}, {-5, 12},
                                       {11, -2}, {-2, 9}, {6, -6}, {-10, -1}, {2, 0}, {0, 5}, {-4, -8}};
  struct Line {
    TileXY from, to;
    bool clear;
  };
  std::vector<Line> lines;
  std::int64_t gaps = 0, blocked = 0;
  for (std::int64_t y = 76; y <= 131; y += 3) {
    for (std::int64_t x = 116; x <= 181; x += 3) {
      for (const TileXY& d : offsets) {
        const TileXY from{x, y}, to{x + d.x, y + d.y};
        const bool gap = composedFootGap(w, from, to);
        ASSERT_EQ(w.lineCrossesFootGap(kWardFloor, from.x, from.y, to.x, to.y), gap)
            << from.x << "," << from.y << " to " << to.x << "," << to.y;
        lines.push_back({from, to, w.projectileLineClear(kWardFloor, from.x, from.y, to.x, to.y)});
        gaps += gap ? 1 : 0;
        blocked += lines.back().clear ? 0 : 1;
      }
    }
  }
  EXPECT_GT(gaps, 0);
  EXPECT_GT(blocked, 0);
  EXPECT_LT(blocked, static_cast<std::int64_t>(lines.size()));
  // A magic wall on another floor sends every line through the world's test.
  w.magicWalls.insert_or_assign(FloorTile{kWardFloor + 1, 0, 0}, 5.0);
  for (const Line& l : lines) {
    ASSERT_EQ(w.projectileLineClear(kWardFloor, l.from.x, l.from.y, l.to.x, l.to.y), l.clear)
        << l.from.x << "," << l.from.y << " to " << l.to.x << "," << l.to.y;
  }
}

// A line open to a monster on foot, asked in one walk, answers as a clear
// projectile line by the world's own tile test and no foot gap by the path
// test of each tile; then again with a magic wall up on the line's floor.
TEST(WorldLines, OpenToFootAsAClearLineWithoutAFootGap) {
  SanctuaryPorts ports;
  TestWorld t({}, &ports);
  drawWardFloor(t);
  HeadlessDungeonState& w = *t.world;
  const auto composedClear = [&](TileXY from, TileXY to) {
    if (from == to) return true;
    const auto blocks = [&](std::int64_t x, std::int64_t y) { return w._blocksProjectileTile(kWardFloor, x, y); };
    return !firstSegmentBlocker(TileTest::of(blocks), from.x, from.y, to.x, to.y);
  };
  const std::vector<TileXY> offsets = {{12, 0}, {0, -12}, {7, 7}, {-9, 4}, {3, -11}, {-12, -12}, {1, 1}, {-5, 12},
                                       {11, -2}, {-2, 9}, {6, -6}, {-10, -1}, {2, 0}, {0, 5}, {-4, -8}, {0, 0}};
  for (const bool wallUp : {false, true}) {
    if (wallUp) w.magicWalls.insert_or_assign(FloorTile{kWardFloor, 150, 100}, 5.0);
    std::int64_t open = 0, clearButGap = 0, shut = 0;
    for (std::int64_t y = 76; y <= 131; y += 3) {
      for (std::int64_t x = 116; x <= 181; x += 3) {
        for (const TileXY& d : offsets) {
          const TileXY from{x, y}, to{x + d.x, y + d.y};
          const bool clear = composedClear(from, to), gap = composedFootGap(w, from, to);
          ASSERT_EQ(w.lineOpenToFoot(kWardFloor, from.x, from.y, to.x, to.y), clear && !gap)
              << (wallUp ? "wall up " : "") << from.x << "," << from.y << " to " << to.x << "," << to.y;
          open += clear && !gap ? 1 : 0;
          clearButGap += clear && gap ? 1 : 0;
          shut += clear ? 0 : 1;
        }
      }
    }
    EXPECT_GT(open, 0);
    EXPECT_GT(clearButGap, 0);
    EXPECT_GT(shut, 0);
  }
}

}  // namespace
}  // namespace quill::sim::testing
