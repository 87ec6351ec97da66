// The glyphs over NPCs: their pixel patterns, the pulse and where the
// creature overlay draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/quest_head_marker.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/map/floor_ids.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;
using engine::Vector2;

TEST(QuestHeadMarker, ThePulseStepsThroughThreeColoursOnceASecond) {
  struct Case {
    double clock;
    int step;
  };
  // sin(0) gives half of three, floored: 1; the top of the sine is held to 2.
  for (const Case c : {Case{0, 1}, Case{0.25, 2}, Case{0.5, 1}, Case{0.75, 0}, Case{1.0, 1}, Case{1.25, 2}}) {
    EXPECT_EQ(QuestHeadMarker::pulseStep(3, c.clock), c.step) << c.clock;
  }
  EXPECT_EQ(QuestHeadMarker::pulseStep(0, 0.25), 0);
  EXPECT_EQ(QuestHeadMarker::pulseStep(3, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(QuestHeadMarker, TheGlyphsMeasureTheirPatternAndABorderOfOne) {
  const QuestGlyphSprite& offer = QuestHeadMarker::sprite(QuestHeadGlyph::offer);
  const QuestGlyphSprite& forge = QuestHeadMarker::sprite(QuestHeadGlyph::forge);
  EXPECT_EQ(offer.width(), 4);
  EXPECT_EQ(offer.height(), 9);
  EXPECT_EQ(forge.width(), 8);
  EXPECT_EQ(forge.height(), 11);
  // The exclamation mark: 5 "+" and 7 "#" cells.
  EXPECT_EQ(offer.highlight().size(), 5u);
  EXPECT_EQ(offer.body().size(), 7u);
  // A pattern cell on its border gets outline outside the pattern, in the
  // sprite's first and last columns and rows.
  const auto has = [](const std::vector<QuestGlyphSprite::Square>& v, int x, int y) {
    return std::find(v.begin(), v.end(), QuestGlyphSprite::Square{x, y}) != v.end();
  };
  EXPECT_TRUE(has(offer.outline(), 0, 0));
  EXPECT_TRUE(has(offer.outline(), 3, 8));
  EXPECT_TRUE(has(offer.outline(), 0, 8));
  EXPECT_FALSE(has(offer.outline(), 1, 1)) << "a filled cell is no outline";
  // The gap of the mark (its fifth row) is outlined on both sides.
  EXPECT_TRUE(has(offer.outline(), 1, 5));
  EXPECT_TRUE(has(offer.outline(), 2, 5));
  for (const auto& q : offer.outline()) {
    EXPECT_FALSE(has(offer.body(), q.x, q.y) || has(offer.highlight(), q.x, q.y));
  }
}

// The fill colours and the top-left corner one paint used.
struct Painted {
  std::vector<std::uint32_t> colours;
  Vector2 origin;
};

Painted paintedAt(double clock) {
  RecordingCanvas canvas;
  QuestHeadMarker::paintAt(canvas, QuestHeadGlyph::offer, clock, 100, 50);
  Painted out{{}, Vector2(1e9, 1e9)};
  for (const auto& c : canvas.draws()) {
    out.colours.push_back(c.paint.color.toArgb32());
    const Vector2 at = c.matrix.map(Vector2(c.rect.left, c.rect.top));
    out.origin = Vector2(std::min(out.origin.x, at.x), std::min(out.origin.y, at.y));
  }
  return out;
}

TEST(QuestHeadMarker, TheHighlightLightsOnlyAboveTheFirstStepAndTheBrightestLiftsTheGlyph) {
  const QuestGlyphSprite& offer = QuestHeadMarker::sprite(QuestHeadGlyph::offer);
  const std::size_t squares = offer.outline().size() + offer.body().size() + offer.highlight().size();
  const auto count = [](const Painted& p, std::uint32_t argb) {
    return static_cast<std::size_t>(std::count(p.colours.begin(), p.colours.end(), argb));
  };
  const Painted dim = paintedAt(0.75);  // step 0
  ASSERT_EQ(dim.colours.size(), squares);
  EXPECT_EQ(count(dim, 0xFFE98F8B), offer.body().size() + offer.highlight().size());
  EXPECT_EQ(count(dim, 0xFFFFE1DA), 0u);
  const Painted mid = paintedAt(0);  // step 1
  EXPECT_EQ(count(mid, 0xFFF4A6A0), offer.body().size());
  EXPECT_EQ(count(mid, 0xFFFFE1DA), offer.highlight().size());
  // Centred on x 50 with its bottom at 100; a pixel higher at the brightest step.
  const Painted bright = paintedAt(0.25);
  EXPECT_EQ(mid.origin, Vector2(48, 91));
  EXPECT_EQ(bright.origin, Vector2(48, 90));
  EXPECT_EQ(dim.origin, Vector2(48, 91));
}

TEST(QuestGlyphOverlay, TheOverlayRefreshesItsGlyphsTwiceASecondAndDrawsTheForgeGlyphOnlyInTheCity) {
  CreatureManager manager;
  CreatureHudOverlay overlay(manager, [] { return engine::Rect::fromLTWH(1300, 1400, 400, 300); });
  int asked = 0;
  bool pending = false;
  std::int64_t floor = sim::kCityFloorId;
  overlay.setQuestGlyphSource(
      [&] {
        ++asked;
        return QuestGlyphs{.offerNpcIds = {"dezodu"}, .forgePending = pending};
      },
      [&] { return floor; });
  overlay.update(1.0 / 60);
  EXPECT_EQ(asked, 1) << "the first frame asks";
  for (int i = 0; i < 20; ++i) overlay.update(1.0 / 60);
  EXPECT_EQ(asked, 1);
  for (int i = 0; i < 12; ++i) overlay.update(1.0 / 60);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(overlay.questGlyphs().offerNpcIds.contains("dezodu"));
  const auto drawsOf = [&] {
    RecordingCanvas canvas;
    overlay.render(canvas);
    return canvas.draws().size();
  };
  EXPECT_EQ(drawsOf(), 0u) << "no forge quest, no creatures: nothing";
  pending = true;
  for (int i = 0; i < 31; ++i) overlay.update(1.0 / 60);
  const QuestGlyphSprite& forge = QuestHeadMarker::sprite(QuestHeadGlyph::forge);
  EXPECT_EQ(drawsOf(), forge.outline().size() + forge.body().size() + forge.highlight().size());
  floor = -101;
  EXPECT_EQ(drawsOf(), 0u) << "the Holy Forge stands in the city only";
  // The giver in view wears the offer glyph over its name.
  (void)manager.upsert(CreatureSnapshot{
      .netId = -1000, .kind = CreatureKind::npc, .name = "Dezodu", .x = 1400, .y = 1500, .npcId = "dezodu"});
  RecordingCanvas canvas;
  overlay.render(canvas);
  const QuestGlyphSprite& offer = QuestHeadMarker::sprite(QuestHeadGlyph::offer);
  const auto draws = canvas.draws();
  const auto outlined = std::count_if(draws.begin(), draws.end(), [](const auto& c) {
    return c.op == RecordingCanvas::Op::drawRect && c.paint.color.toArgb32() == 0xFF2E0B0E;
  });
  EXPECT_EQ(static_cast<std::size_t>(outlined), offer.outline().size());
}

}  // namespace
}  // namespace quill::client
