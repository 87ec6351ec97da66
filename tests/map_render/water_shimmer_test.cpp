/*
 * Checks the moving highlights on water tiles: which tile ids count as water, where and how
 * strongly highlights appear over time, and that drawing agrees with the computed ones. A tile id
 * leads to a cell of its sheet, the cell's mask lists the pixels that may light up, and tile
 * position and clock decide what shows. The tests of position and strength use a hand-made mask
 * with known bounds, while one test reads the masks from the real art. The last test gets its
 * expected count from the same per-tile calls and compares it with the recorded drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "components/game/map/tile_set.h"
#include "components/game/map/water_shimmer.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

const WaterGlintMasks& packMasks() {
  static const WaterGlintMasks masks = [] {
    engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                          std::make_shared<engine::QtImageDecoder>());
    return WaterShimmer::masksFrom(*TileSet::load(images));
  }();
  return masks;
}

// Every cell may glint over its middle block; cell 3 never.
WaterGlintMasks squareMasks() {
  WaterGlintMasks masks;
  for (std::size_t c = 0; c < masks.size(); ++c) {
    if (c == 3) continue;
    for (int py = 4; py < 12; ++py) {
      // A mask entry packs a pixel into one byte as row * 16 + column: row 4, column 4 is 68 and
      // row 11, column 11 is 187. Each filled cell gets 64 entries.
      for (int px = 4; px < 12; ++px) masks[c].push_back(static_cast<std::uint8_t>(py * 16 + px));
    }
  }
  return masks;
}

TEST(WaterShimmer, CellsOfTheThreeWaterSheets) {
  struct Case {
    std::int32_t gid;
    std::optional<int> cell;
  };
  // Covers the ends of a range: 5800 gives 0 and 5854 gives 54, while 5799 and 5855 just outside
  // give no cell. 6972 shares cell 12 with 5812, so different sheets index the same masks.
  for (const Case c :
       {Case{5800, 0}, Case{5812, 12}, Case{5854, 54}, Case{6972, 12}, Case{13185, 0}, Case{13239, 54},
        Case{5799, std::nullopt}, Case{5855, std::nullopt}, Case{6100, std::nullopt}, Case{0, std::nullopt}}) {
    EXPECT_EQ(WaterShimmer::cellFor(c.gid), c.cell) << c.gid;
  }
}

TEST(WaterShimmer, TheHashKeepsToThirtyBitsAndTellsNeighboursApart) {
  // The 64 x 64 tiles give 4096 hashes; asking for more than 4000 distinct ones leaves room for at
  // most 95 repeats.
  std::set<std::uint32_t> seen;
  for (std::int64_t x = 0; x < 64; ++x) {
    for (std::int64_t y = 0; y < 64; ++y) {
      const std::uint32_t h = WaterShimmer::mix(WaterShimmer::mix(0x9E37, x), y);
      EXPECT_LT(h, 1u << 30);
      seen.insert(h);
    }
  }
  // Neighbouring tiles get their own seeds, so they do not pulse together.
  EXPECT_GT(seen.size(), 4000u);
}

TEST(WaterShimmer, GlintsLieOnOpenWaterWithinTheirSheetsStrength) {
  const WaterGlintMasks masks = squareMasks();
  struct Sheet {
    std::int32_t gid;
    std::size_t slots;
    double peak;
    bool soft;
    bool warm;
  };
  // The three gids all fall on cell 12, which squareMasks fills, so the differences in slots, peak
  // and tint come from the sheet and not from the mask.
  for (const Sheet s :
       {Sheet{5812, 1, 0.45, true, false}, Sheet{6972, 2, 0.85, false, true}, Sheet{13197, 2, 0.34, false, false}}) {
    std::size_t shown = 0;
    for (int step = 0; step < 100; ++step) {
      std::vector<WaterGlint> glints;
      WaterShimmer::glintsFor(masks, s.gid, 7, 9, step * 0.05, glints);
      EXPECT_LE(glints.size(), s.slots);
      for (const WaterGlint& g : glints) {
        ++shown;
        EXPECT_GT(g.alpha, 0.01);
        EXPECT_LE(g.alpha, s.peak + 1e-9);
        EXPECT_EQ(g.soft, s.soft);
        EXPECT_EQ(g.warm, s.warm);
        // The glint starts on a mask pixel, or one to its right in the
        // second half of its life.
        EXPECT_GE(g.px, 4);
        EXPECT_LE(g.px, 12);
        EXPECT_GE(g.py, 4);
        EXPECT_LT(g.py, 12);
        EXPECT_GE(g.length, 2);
        EXPECT_LE(g.length, s.soft ? 5 : 3);
      }
    }
    // A glint lives in a third of each cycle of under 4.4 seconds: five
    // seconds of clock always show one.
    EXPECT_GT(shown, 0u) << s.gid;
  }
}

TEST(WaterShimmer, ACellWithoutOpenWaterAndOtherGidsNeverGlint) {
  const WaterGlintMasks masks = squareMasks();
  // 5803 is water but falls on cell 3, whose mask is empty, so there is no pixel to pick; 6100 and
  // 0 belong to no water cell.
  for (const std::int32_t gid : {5803, 6100, 0}) {
    for (int step = 0; step < 100; ++step) {
      std::vector<WaterGlint> glints;
      WaterShimmer::glintsFor(masks, gid, 2, 2, step * 0.05, glints);
      EXPECT_TRUE(glints.empty()) << gid;
    }
  }
}

TEST(WaterShimmer, SparklesOnlyOnOrdinaryWaterInDaylight) {
  const WaterGlintMasks masks = squareMasks();
  const auto count = [&](std::int32_t gid, double daylight) {
    std::size_t n = 0;
    for (std::int32_t x = 0; x < 20; ++x) {
      for (int step = 0; step < 60; ++step) {
        std::vector<WaterSparkle> sparkles;
        WaterShimmer::sparklesFor(masks, gid, x, 3, step * 0.05, daylight, sparkles);
        for (const WaterSparkle& s : sparkles) {
          // The limit grows with daylight and levels off at two thirds: 0.2 allows 0.3 * 0.95 =
          // 0.285, full daylight 0.95.
          EXPECT_LE(s.alpha, std::min(1.0, 1.5 * daylight) * 0.95 + 1e-9);
          // The mask's columns run from 4 to 11, so these bounds put a sparkle one pixel to the
          // right of its mask pixel.
          EXPECT_GE(s.px, 5);
          EXPECT_LE(s.px, 12);
        }
        n += sparkles.size();
      }
    }
    return n;
  };
  EXPECT_GT(count(5812, 1.0), 0u);
  EXPECT_EQ(count(5812, 0.02), 0u);
  EXPECT_EQ(count(5812, 0.0), 0u);
  EXPECT_EQ(count(6972, 1.0), 0u);
  EXPECT_EQ(count(13197, 1.0), 0u);
  // Dimmer daylight, fewer sparkles.
  EXPECT_LT(count(5812, 0.2), count(5812, 1.0));
}

TEST(WaterShimmer, TheMasksComeFromTheWaterArt) {
  const WaterGlintMasks& masks = packMasks();
  // The interior cell is open water nearly edge to edge; a shore cell has
  // less of it, and no cell has open water on its own border pixels.
  EXPECT_GT(masks[12].size(), 150u);
  std::size_t smaller = 0;
  for (std::size_t c = 0; c < masks.size(); ++c) {
    if (c != 12 && masks[c].size() < masks[12].size()) ++smaller;
    // The remainder by 16 is the column, the quotient the row. With 0 and 15 barred for both, a
    // mask has at most 14 x 14 = 196 different pixels.
    for (const std::uint8_t p : masks[c]) {
      EXPECT_NE(p % 16, 0);
      EXPECT_NE(p % 16, 15);
      EXPECT_NE(p / 16, 0);
      EXPECT_NE(p / 16, 15);
    }
  }
  EXPECT_GT(smaller, 30u);
}

TEST(WaterShimmer, DrawsTheGlintsOfTheVisibleWaterOnly) {
  const WaterGlintMasks masks = squareMasks();
  sim::TileMatrix water(10, sim::TileRow(10, 0));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 5; ++x) water[y][x] = 5812;
  }
  std::size_t expected = 0;
  const double clock = 12.3;
  // Rows 2 to 5 match the bounds given to render, whose lower edge 6 is left out. Their right edge
  // of 20 lies past the 10 columns of the matrix, so render must also stop at the matrix's edge.
  for (int y = 2; y < 6; ++y) {
    for (int x = 0; x < 5; ++x) {
      std::vector<WaterGlint> glints;
      std::vector<WaterSparkle> sparkles;
      WaterShimmer::glintsFor(masks, 5812, x, y, clock, glints);
      WaterShimmer::sparklesFor(masks, 5812, x, y, clock, 1.0, sparkles);
      // A glint is drawn as one rectangle and a sparkle as three. Clock and daylight must equal
      // those passed to render, or the counts drift apart.
      expected += glints.size() + 3 * sparkles.size();
    }
  }
  engine::RecordingCanvas canvas;
  (void)WaterShimmer::render(canvas, TileBounds{0, 2, 20, 6}, &water, masks, 1.0, clock);
  const auto rects = std::count_if(canvas.commands().begin(), canvas.commands().end(),
                                   [](const auto& c) { return c.op == engine::RecordingCanvas::Op::drawRect; });
  EXPECT_EQ(static_cast<std::size_t>(rects), expected);
  for (const auto& c : canvas.commands()) {
    if (c.op != engine::RecordingCanvas::Op::drawRect) continue;
    EXPECT_LT(c.rect.left, 5 * 16.0 + 1);
    EXPECT_GE(c.rect.top, 2 * 16.0);
    EXPECT_LT(c.rect.top, 6 * 16.0);
  }
}

}  // namespace
}  // namespace quill::client
