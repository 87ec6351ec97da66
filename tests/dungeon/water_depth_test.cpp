#include <gtest/gtest.h>

#include "dungeon/editor_autotile.h"
#include "dungeon/water_depth.h"

namespace quill::sim {
namespace {

constexpr std::int32_t kWater = 5812;
constexpr std::int32_t kLand = 3922;

GroundRows sea(std::int64_t size) { return GroundRows(size, std::vector<std::int32_t>(size, kWater)); }

TEST(WaterDepth, BandsRiseOverSeventyPixelsAfterTheFirstEighteen) {
  for (std::int64_t py = 0; py < 4; ++py) {
    for (std::int64_t px = 0; px < 4; ++px) {
      EXPECT_EQ(WaterDepth::bandAt(px, py, 18), 0);
      EXPECT_EQ(WaterDepth::bandAt(px, py, 88), 2);
      EXPECT_EQ(WaterDepth::bandAt(px, py, 53), 1);
      EXPECT_EQ(WaterDepth::bandAt(px, py, 500), 2);
    }
  }
  // Halfway up the first rise, the dither splits the pixels.
  int middle = 0;
  for (std::int64_t p = 0; p < 16; ++p) middle += WaterDepth::bandAt(p % 4, p / 4, 35.5);
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 16);
}

TEST(WaterDepth, OpenSeaIsTheSharedDeepTileAndLandIsNone) {
  GroundRows rows = sea(20);
  const auto deep = WaterDepth::tileBands(rows, 10, 10);
  ASSERT_NE(deep, nullptr);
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
  const auto bands = WaterDepth::tileBands(rows, 11, 10);
  ASSERT_NE(bands, nullptr);
  EXPECT_NE(bands, WaterDepth::fullTile());
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ((*bands)[static_cast<std::size_t>(r * 16)], 0) << r;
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
  const auto rectsOf = [](const std::vector<std::string>& rows) {
    return underwaterMurkRectsFromGrid(
        [&](std::int64_t x, std::int64_t y) { return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'm' ? 3200 : 0; },
        static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(rows.front().size()));
  };
  EXPECT_EQ(rectsOf({".mmm.", ".mmm.", ".mmm."}), (std::vector<UnderwaterMurkRect>{{1, 0, 3, 3}}));
  EXPECT_EQ(rectsOf({"mmm..", "mm...", "....."}),
            (std::vector<UnderwaterMurkRect>{{0, 0, 3, 1}, {0, 1, 2, 1}}));
  EXPECT_EQ(rectsOf({"m.m", "m.m"}), (std::vector<UnderwaterMurkRect>{{0, 0, 1, 2}, {2, 0, 1, 2}}));
  EXPECT_TRUE(underwaterMurkRectsFromGrid([](std::int64_t, std::int64_t) { return 3200; }, 0, 5).empty());
  EXPECT_EQ((UnderwaterMurkRect{1, 2, 3, 4}).toString(), "UnderwaterMurkRect(x: 1, y: 2, width: 3, height: 4)");
}

TEST(UnderwaterMurk, MurkCellsAreSeabedDeepSeaAndTheNorthSeaCategory) {
  EXPECT_TRUE(isUnderwaterMurkGid(3200));
  EXPECT_TRUE(isUnderwaterMurkGid(3906));
  EXPECT_TRUE(isUnderwaterMurkGid(6680));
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
