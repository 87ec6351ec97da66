/*
 * Checks how water tiles are shaded by their distance from the shore, and how murk cells are
 * joined into rectangles. A slow reference works out the band of each pixel from the nearest land,
 * and WaterDepth::tileBands must agree with it on random coasts. The smaller tests then pin single
 * distances, the shared tile for open sea and the cases that give no pattern. The murk tests feed
 * grids of tile ids to the merge and probe which ids count as murk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "dungeon/editor_autotile.h"
#include "dungeon/water_depth.h"

namespace quill::sim {
namespace {

constexpr std::int32_t kWater = 5812;
constexpr std::int32_t kLand = 3922;

// Builds a square grid, read as rows[y][x], in which every cell is water.
GroundRows sea(std::int64_t size) {
  return GroundRows(size, std::vector<std::int32_t>(size, kWater));
}

// The bands by their definition, pixel by pixel against every shore tile
// within reach: the fast reading must give the same pattern on any coast.
std::optional<TileBandPattern> bandsByDefinition(const GroundRows& rows, std::int64_t x, std::int64_t y) {
  // A tile that is not deep water itself has no pattern. The caller expects tileBands to give null
  // for it.
  if (!WaterDepth::_deepAt(rows, x, y, false)) return std::nullopt;
  TileBandPattern p{};
  for (std::int64_t r = 0; r < 16; ++r) {
    for (std::int64_t c = 0; c < 16; ++c) {
      // Distances are measured from the middle of the pixel, hence the half: column 0 of tile 11
      // lies at 176.5.
      const double cx = static_cast<double>(16 * x + c) + 0.5, cy = static_cast<double>(16 * y + r) + 0.5;
      double best = std::numeric_limits<double>::infinity();
      for (std::int64_t j = -WaterDepth::reachTiles; j <= WaterDepth::reachTiles; ++j) {
        for (std::int64_t i = -WaterDepth::reachTiles; i <= WaterDepth::reachTiles; ++i) {
          const std::int64_t sx = x + i, sy = y + j;
          // Positions outside the grid are skipped like deep water, so the edge of the map never
          // counts as shore.
          if (sy < 0 || sy >= static_cast<std::int64_t>(rows.size()) || sx < 0 ||
              sx >= static_cast<std::int64_t>(rows[static_cast<std::size_t>(sy)].size()) ||
              WaterDepth::_deepAt(rows, sx, sy, true)) {
            continue;
          }
          // The gap between two tiles is one tile less than their offset: neighbours have 0, and
          // an offset of 6 gives 80 pixels. An offset of 5 both ways gives 64 and 64, about 90.5,
          // and is dropped. From 88 on the band is 2 anyway, so such a shore could not change the
          // result.
          const double gx = static_cast<double>(std::max<std::int64_t>(std::abs(i) - 1, 0) * 16);
          const double gy = static_cast<double>(std::max<std::int64_t>(std::abs(j) - 1, 0) * 16);
          if (std::sqrt(gx * gx + gy * gy) >= 88) continue;
          const double left = static_cast<double>(16 * sx), top = static_cast<double>(16 * sy);
          // Distance along one axis to the land tile's span, 0 when the pixel lies within it. With
          // land in column 9, which covers 144 to 160, the pixel at 176.5 gets 176.5 - 160 = 16.5.
          const double dx = std::max({left - cx, cx - (left + 16), 0.0});
          const double dy = std::max({top - cy, cy - (top + 16), 0.0});
          best = std::min(best, dx * dx + dy * dy);
        }
      }
      // With no shore in reach, best stays infinite and the pixel is fully deep. Otherwise bandAt
      // receives pixel coordinates of the whole map, not of the tile, and the root is taken only
      // once, here.
      p[static_cast<std::size_t>(r * 16 + c)] =
          static_cast<std::uint8_t>(std::isinf(best) ? 2 : WaterDepth::bandAt(16 * x + c, 16 * y + r, std::sqrt(best)));
    }
  }
  return p;
}

TEST(WaterDepth, EveryTileOfARaggedCoastMatchesTheDefinition) {
  // Land scattered at three densities (islets, a broken shore, near solid
  // land), edges of the grid included: every water tile's pattern is the
  // one the distance to the nearest shore pixel gives.
  for (const int landPercent : {3, 20, 60}) {
    // The generator is seeded with the density and its raw output is used, which the standard
    // fixes, so a failing coast comes back the same on each run.
    std::mt19937 rng(static_cast<std::uint32_t>(landPercent));
    GroundRows rows = sea(24);
    for (auto& row : rows) {
      for (auto& cell : row) {
        if (static_cast<int>(rng() % 100) < landPercent) cell = kLand;
      }
    }
    for (std::int64_t y = 0; y < 24; ++y) {
      for (std::int64_t x = 0; x < 24; ++x) {
        const auto got = WaterDepth::tileBands(rows, x, y);
        const auto want = bandsByDefinition(rows, x, y);
        if (!want) {
          EXPECT_EQ(got, nullptr) << landPercent << " " << x << "," << y;
          continue;
        }
        // Null has a second meaning: deep water whose pixels are all in band 0 also yields no
        // pattern, so it must not be compared pixel by pixel.
        const bool anyAbove = std::any_of(want->begin(), want->end(), [](std::uint8_t b) { return b > 0; });
        if (!anyAbove) {
          EXPECT_EQ(got, nullptr) << landPercent << " " << x << "," << y;
          continue;
        }
        ASSERT_NE(got, nullptr) << landPercent << " " << x << "," << y;
        EXPECT_EQ(*got, *want) << landPercent << " " << x << "," << y;
      }
    }
  }
}

TEST(WaterDepth, BandsRiseOverSeventyPixelsAfterTheFirstEighteen) {
  for (std::int64_t py = 0; py < 4; ++py) {
    for (std::int64_t px = 0; px < 4; ++px) {
      EXPECT_EQ(WaterDepth::bandAt(px, py, 18), 0);
      EXPECT_EQ(WaterDepth::bandAt(px, py, 88), 2);
      // The 70 pixels from 18 to 88 hold two rises of 35 each, so 18 + 35 = 53 is band 1 on each
      // of the 16 dither cells.
      EXPECT_EQ(WaterDepth::bandAt(px, py, 53), 1);
      EXPECT_EQ(WaterDepth::bandAt(px, py, 500), 2);
    }
  }
  // Halfway up the first rise, the dither splits the pixels.
  int middle = 0;
  // 35.5 is 18 + 17.5, half of the first 35. Some cells of the 4 by 4 pattern must already have
  // risen and others not.
  for (std::int64_t p = 0; p < 16; ++p) middle += WaterDepth::bandAt(p % 4, p / 4, 35.5);
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 16);
}

TEST(WaterDepth, OpenSeaIsTheSharedDeepTileAndLandIsNone) {
  GroundRows rows = sea(20);
  const auto deep = WaterDepth::tileBands(rows, 10, 10);
  ASSERT_NE(deep, nullptr);
  // This compares pointers, not contents: open sea must hand out the one shared tile.
  EXPECT_EQ(deep, WaterDepth::fullTile());
  rows[10][10] = kLand;
  EXPECT_EQ(WaterDepth::tileBands(rows, 10, 10), nullptr);
  EXPECT_EQ(WaterDepth::tileBands(rows, -1, 3), nullptr);
}

TEST(WaterDepth, ShoreOnTheLeftMakesTheLeftColumnsShallow) {
  GroundRows rows = sea(20);
  for (auto& row : rows) row[9] = kLand;
  // The tile right beside the shore is shallow all over: none.
  EXPECT_EQ(WaterDepth::tileBands(rows, 10, 10), nullptr);
  // Tile 10 lies 0.5 to 15.5 pixels from the shore, all below 18. Tile 11 runs from 16.5 to 31.5,
  // so its left column is still shallow while its right part is in the dithered rise.
  const auto bands = WaterDepth::tileBands(rows, 11, 10);
  ASSERT_NE(bands, nullptr);
  EXPECT_NE(bands, WaterDepth::fullTile());
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ((*bands)[static_cast<std::size_t>(r * 16)], 0) << r;
    // Equality is allowed because the dither may leave the rightmost pixel of a row in band 0 as
    // well.
    EXPECT_LE((*bands)[static_cast<std::size_t>(r * 16)], (*bands)[static_cast<std::size_t>(r * 16 + 15)]) << r;
  }
  // Two tiles further out the water is deeper.
  const auto further = WaterDepth::tileBands(rows, 13, 10);
  ASSERT_NE(further, nullptr);
  int near = 0, far = 0;
  for (int i = 0; i < 256; ++i) {
    near += (*bands)[static_cast<std::size_t>(i)];
    far += (*further)[static_cast<std::size_t>(i)];
  }
  EXPECT_GT(far, near);
}

TEST(UnderwaterMurk, RunsMergeDownOnlyWhenTheyMatchExactly) {
  // The callback takes x before y, but the sizes are passed with the height first. The width is
  // read from the first row, so the grid without rows is tested by a direct call below.
  const auto rectsOf = [](const std::vector<std::string>& rows) {
    return underwaterMurkRectsFromGrid(
        [&](std::int64_t x, std::int64_t y) {
          return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'm' ? 3200 : 0;
        },
        static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(rows.front().size()));
  };
  // The run at x 1 with width 3 repeats on the next two rows, so one rectangle grows to height 3.
  EXPECT_EQ(rectsOf({".mmm.", ".mmm.", ".mmm."}), (std::vector<UnderwaterMurkRect>{{1, 0, 3, 3}}));
  // The second run also starts at x 0 but is 2 wide instead of 3, so it starts a rectangle of its
  // own.
  EXPECT_EQ(rectsOf({"mmm..", "mm...", "....."}), (std::vector<UnderwaterMurkRect>{{0, 0, 3, 1}, {0, 1, 2, 1}}));
  EXPECT_EQ(rectsOf({"m.m", "m.m"}), (std::vector<UnderwaterMurkRect>{{0, 0, 1, 2}, {2, 0, 1, 2}}));
  EXPECT_TRUE(underwaterMurkRectsFromGrid([](std::int64_t, std::int64_t) { return 3200; }, 0, 5).empty());
  EXPECT_EQ((UnderwaterMurkRect{1, 2, 3, 4}).toString(), "UnderwaterMurkRect(x: 1, y: 2, width: 3, height: 4)");
}

TEST(UnderwaterMurk, MurkCellsAreSeabedDeepSeaAndTheNorthSeaCategory) {
  EXPECT_TRUE(isUnderwaterMurkGid(3200));
  EXPECT_TRUE(isUnderwaterMurkGid(3906));
  EXPECT_TRUE(isUnderwaterMurkGid(6680));
  // 6734 is still murk and the very next id is not, which pins this upper edge.
  EXPECT_TRUE(isUnderwaterMurkGid(6734));
  EXPECT_FALSE(isUnderwaterMurkGid(6735));
  EXPECT_FALSE(isUnderwaterMurkGid(3922));
  for (const EditorAutotileCategory& c : EditorAutotileCategories::buildAll()) {
    if (c.id != "north_sea") continue;
    EXPECT_TRUE(isUnderwaterMurkGid(c.fillGid()));
    EXPECT_TRUE(isUnderwaterMurkGid(c.tileBase()));
    EXPECT_FALSE(isUnderwaterMurkGid(c.wallBase()));
  }
}

}  // namespace
}  // namespace quill::sim
