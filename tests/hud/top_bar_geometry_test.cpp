// The top bar's geometry: one strip in a wide window, rows in a tall one,
// the compact row and the touch scheme's sliver, and the pieces inside the
// strip and apart from each other at every size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/game/hud/top_bar_geometry.h"

namespace quill::client {
namespace {

using engine::Rect;

// Each row of the table fixes the inputs and then every rectangle as plain numbers, so a changed
// margin or gap shows up as a failed row. In the wide strip the middle runs from nav's right edge
// plus 10 to the right cluster's left edge minus 10: 8 + 163 + 10 = 181, and 1151 - 10 - 181 =
// 960.
TEST(TopBarGeometry, EachFormPutsItsPiecesWhereItsRowsSay) {
  // The bar pieces are worked out by hand and not through the geometry's own constants. An input
  // left out of a row keeps its default, so a changed default can move rows that never name it.
  struct Case {
    const char* what;
    TopBarGeometryInputs in;
    TopBarForm form;
    Rect bar, nav, badge, right, health, mana;
  };
  // Heights stack from the top. In the first row the badge takes 6 to 41, health 45 to 63 and mana
  // 67 to 85, and 8 below gives 93. Both clusters are centred on that stack and not on the strip:
  // (6 + 85) / 2 - 20 = 25.5. A badge 12 taller makes the strip 12 taller and moves the clusters
  // down by 6. In the compact row the two bars share what is left with a gap of 4: (1111 - 249 -
  // 4) / 2 = 429.
  const Case cases[] = {
      {"wide, offline: one strip, the badge over the bars between the clusters",
       {.width = 1280, .height = 720},
       TopBarForm::full,
       Rect::fromLTWH(0, 0, 1280, 93),
       Rect::fromLTWH(8, 25.5, 163, 40),
       Rect::fromLTWH(181, 6, 960, 35),
       Rect::fromLTWH(1151, 25.5, 121, 40),
       Rect::fromLTWH(181, 45, 960, 18),
       Rect::fromLTWH(181, 67, 960, 18)},
      {"wide, connected, touch: the dot and the fold-away button narrow the middle",
       {.width = 1920, .height = 1080, .mobile = true, .connected = true},
       TopBarForm::full,
       Rect::fromLTWH(0, 0, 1920, 93),
       Rect::fromLTWH(8, 25.5, 163, 40),
       Rect::fromLTWH(181, 6, 1920 - 181 - 10 - 189 - 8, 35),
       Rect::fromLTWH(1920 - 8 - 189, 25.5, 189, 40),
       Rect::fromLTWH(181, 45, 1920 - 181 - 10 - 189 - 8, 18),
       Rect::fromLTWH(181, 67, 1920 - 181 - 10 - 189 - 8, 18)},
      {"a badge of two lines makes the strip taller",
       {.width = 1280, .height = 720, .badgeHeight = 47},
       TopBarForm::full,
       Rect::fromLTWH(0, 0, 1280, 105),
       Rect::fromLTWH(8, 31.5, 163, 40),
       Rect::fromLTWH(181, 6, 960, 47),
       Rect::fromLTWH(1151, 31.5, 121, 40),
       Rect::fromLTWH(181, 57, 960, 18),
       Rect::fromLTWH(181, 79, 960, 18)},
      {"tall, connected: the bars across, the badge between the clusters",
       {.width = 500, .height = 900, .connected = true},
       TopBarForm::full,
       Rect::fromLTWH(0, 0, 500, 102),
       Rect::fromLTWH(8, 54, 163, 40),
       Rect::fromLTWH(177, 56.5, 160, 35),
       Rect::fromLTWH(343, 54, 149, 40),
       Rect::fromLTWH(8, 6, 484, 18),
       Rect::fromLTWH(8, 28, 484, 18)},
      {"tall, the badge on a third row across the width",
       {.width = 500, .height = 900, .connected = true, .badgeOnThirdRow = true},
       TopBarForm::full,
       Rect::fromLTWH(0, 0, 500, 145),
       Rect::fromLTWH(8, 54, 163, 40),
       Rect::fromLTWH(14, 102, 472, 35),
       Rect::fromLTWH(343, 54, 149, 40),
       Rect::fromLTWH(8, 6, 484, 18),
       Rect::fromLTWH(8, 28, 484, 18)},
      {"compact, touch, connected, with its badge: one short row",
       {.width = 1280,
        .height = 720,
        .form = TopBarForm::compact,
        .mobile = true,
        .connected = true,
        .compactBadgeShown = true,
        .compactBadgeWidth = 100},
       TopBarForm::compact,
       Rect::fromLTWH(0, 0, 1280, 30),
       Rect::fromLTWH(6, 2, 131, 26),
       Rect::fromLTWH(143, 2, 100, 26),
       Rect::fromLTWH(1117, 2, 157, 26),
       Rect::fromLTWH(249, 8, 429, 14),
       Rect::fromLTWH(682, 8, 429, 14)},
      {"compact: a badge wider than 150 is held to 150",
       {.width = 1280, .height = 720, .form = TopBarForm::compact, .compactBadgeShown = true, .compactBadgeWidth = 400},
       TopBarForm::compact,
       Rect::fromLTWH(0, 0, 1280, 30),
       Rect::fromLTWH(6, 2, 131, 26),
       Rect::fromLTWH(143, 2, 150, 26),
       Rect::fromLTWH(1177, 2, 97, 26),
       Rect::fromLTWH(299, 8, 434, 14),
       Rect::fromLTWH(737, 8, 434, 14)},
      {"folded away on the touch scheme: the sliver and its arrow",
       {.width = 800, .height = 600, .form = TopBarForm::collapsed, .mobile = true},
       TopBarForm::collapsed,
       Rect::fromLTWH(0, 0, 800, 18),
       Rect{},
       Rect{},
       Rect{},
       Rect::fromLTWH(6, 3, 377, 12),
       Rect::fromLTWH(387, 3, 377, 12)},
  };
  // One loop serves all forms, and the trace names the row, since a failed line alone would not
  // tell which case broke.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const TopBarGeometry g = TopBarGeometry::resolve(k.in);
    // The form is compared as well because the resolved form can differ from the one asked for.
    EXPECT_EQ(g.form, k.form);
    EXPECT_EQ(g.bar, k.bar);
    EXPECT_EQ(g.nav, k.nav);
    EXPECT_EQ(g.badge, k.badge);
    EXPECT_EQ(g.right, k.right);
    EXPECT_EQ(g.health, k.health);
    EXPECT_EQ(g.mana, k.mana);
    // The strip starts at 0, so its bottom is also its height: 93 for a wide window, 145 for a
    // tall one with the badge on a third row.
    EXPECT_DOUBLE_EQ(g.bottom(), k.bar.bottom);
    // The shield's strip over the health bar stays clear of the badge.
    if (!g.badge.isEmpty()) {
      // Touching edges must not count as an overlap here: in the wide strip the shield lies from
      // 41 to 45 and the badge ends at exactly 41.
      EXPECT_FALSE(g.shield.overlaps(g.badge));
    }
  }
}

// Ties three things together for each form: the size the geometry names, the metrics looked up for
// that size, and the height of the bars really laid out. A change to one of them alone fails here.
TEST(TopBarGeometry, TheBarsSizesAndTheShieldStripFollowTheForm) {
  struct Case {
    TopBarForm form;
    VitalBarSize size;
    double barHeight;
    double textSize;
    // How far the shield's top lies above the health bar's top. The strip is 4 high, so a lift of
    // 4 ends it where the bar begins, while the compact lift of 3 puts it at 5 to 9 over a bar
    // that starts at 8.
    double shieldLift;
  };
  const Case cases[] = {
      {TopBarForm::full, VitalBarSize::full, 18, 12, 4},
      {TopBarForm::compact, VitalBarSize::compact, 14, 10, 3},
      {TopBarForm::collapsed, VitalBarSize::slim, 12, 9, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.form));
    // The touch flag is set for every form because without it the collapsed form resolves to the
    // full one and the last row would measure the wrong bars.
    const TopBarGeometry g = TopBarGeometry::resolve({.width = 1280, .height = 720, .form = k.form, .mobile = true});
    EXPECT_EQ(g.barSize, k.size);
    EXPECT_EQ(vitalBarMetrics(g.barSize).height, k.barHeight);
    EXPECT_EQ(vitalBarMetrics(g.barSize).textSize, k.textSize);
    EXPECT_EQ(g.health.height(), k.barHeight);
    EXPECT_EQ(g.mana.height(), k.barHeight);
    if (k.form == TopBarForm::collapsed) {
      EXPECT_TRUE(g.shield.isEmpty()) << "the sliver draws no shield";
    } else {
      EXPECT_EQ(g.shield.top, g.health.top - k.shieldLift);
      EXPECT_EQ(g.shield.height(), 4);
      EXPECT_EQ(g.shield.width(), g.health.width());
    }
  }
}

TEST(TopBarGeometry, WithoutTheTouchSchemeThereIsNoSliver) {
  const TopBarGeometry g = TopBarGeometry::resolve({.width = 1280, .height = 720, .form = TopBarForm::collapsed});
  EXPECT_EQ(g.form, TopBarForm::full);
  // Comparing the whole geometry shows that the request leaves no trace: the result is the same as
  // if the form had never been asked for.
  EXPECT_EQ(g, TopBarGeometry::resolve({.width = 1280, .height = 720}));
}

// At every size, every form and every mix of flags the pieces stay inside
// the strip and apart; no number is negative or not a number, even for a
// window size that is none.
TEST(TopBarGeometry, ThePiecesStayInsideTheStripAndApartAtEverySize) {
  // Only sizes at least 480 wide reach the placement checks below. The narrow ones, the zero, the
  // negative and the NaN one are there to prove that the numbers stay finite and not negative.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double sizes[][2] = {{1280, 720}, {1920, 1080}, {480, 320}, {600, 1000}, {340, 700}, {360, 640},
                             {2560, 1080}, {0, 0}, {nan, 500}, {-50, 300}};
  for (const auto& size : sizes) {
    for (const TopBarForm form : {TopBarForm::full, TopBarForm::compact, TopBarForm::collapsed}) {
      // Each of the four low bits is one flag, so 0 to 15 covers every mix: 5, for example, is
      // touch with the badge on the third row. Flags that mean nothing to a form are passed too.
      for (int flags = 0; flags < 16; ++flags) {
        const TopBarGeometryInputs in{.width = size[0],
                                      .height = size[1],
                                      .form = form,
                                      .mobile = (flags & 1) != 0,
                                      .connected = (flags & 2) != 0,
                                      .badgeOnThirdRow = (flags & 4) != 0,
                                      .compactBadgeShown = (flags & 8) != 0,
                                      .compactBadgeWidth = 120};
        const TopBarGeometry g = TopBarGeometry::resolve(in);
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " form " +
                     std::to_string(static_cast<int>(form)) + " flags " + std::to_string(flags));
        std::vector<Rect> pieces;
        // The shield is not in this list because it may lie partly over the health bar, which the
        // overlap check below would reject.
        for (const Rect& r : {g.nav, g.badge, g.right, g.health, g.mana, g.unfold}) {
          // An infinite edge could pass the checks for a negative size, so finiteness is tested on
          // each edge by itself.
          EXPECT_TRUE(std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
                      std::isfinite(r.bottom));
          EXPECT_GE(r.width(), 0);
          EXPECT_GE(r.height(), 0);
          // A piece that a form does not draw is an empty rectangle, and dropping it keeps it out
          // of the placement checks.
          if (!r.isEmpty()) pieces.push_back(r);
        }
        EXPECT_GE(g.bar.width(), 0);
        // Even a window of no size keeps a strip with some height, though its width may be 0.
        EXPECT_GT(g.bottom(), 0);
        // A width that is not a positive finite number counts as 0 here, so such sizes stop at the
        // next check.
        const double width = std::isfinite(size[0]) && size[0] > 0 ? size[0] : 0;
        // Wide enough for the two clusters, everything fits the strip.
        if (width < 480) continue;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          EXPECT_GE(pieces[i].left, 0) << i;
          EXPECT_GE(pieces[i].top, 0) << i;
          // The small allowance covers rounding when widths are divided and summed.
          EXPECT_LE(pieces[i].right, width + 1e-9) << i;
          EXPECT_LE(pieces[i].bottom, g.bottom() + 1e-9) << i;
          // Starting at i + 1 compares each pair once and never a piece with itself. The printed
          // numbers count in the filtered list, so they shift when an earlier piece was empty.
          for (std::size_t j = i + 1; j < pieces.size(); ++j) EXPECT_FALSE(pieces[i].overlaps(pieces[j])) << i << " " << j;
        }
      }
    }
  }
}

// The placed geometry is shared by the whole process, so the test clears it before reading the
// fallback and again at the end, or later tests would see this bar.
TEST(TopBarGeometry, TheCornerUnderTheBarFollowsTheBarLastPlaced) {
  placedTopBarGeometry().reset();
  // With nothing placed yet the corner falls back to the bar of a plain 1280 by 720 window.
  EXPECT_DOUBLE_EQ(TopBarCorner::barBottom(), TopBarGeometry::resolve({.width = 1280, .height = 720}).bottom());
  // A tall window with the badge on its own row gives 145, the same height as at a width of 500,
  // because the rows stack alike at both widths.
  placedTopBarGeometry() = TopBarGeometry::resolve({.width = 600, .height = 1000, .badgeOnThirdRow = true});
  EXPECT_DOUBLE_EQ(TopBarCorner::barBottom(), 145);
  EXPECT_DOUBLE_EQ(TopBarCorner::bottom(), 145 + TopBarCorner::kUnderBar);
  placedTopBarGeometry().reset();
}

}  // namespace
}  // namespace quill::client
