// The infused wand's glow: its colours by element and the rings that make
// its radial fade on a canvas without gradients.
#include <gtest/gtest.h>

#include <cmath>

#include "components/game/items/wand_infusion.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

TEST(WandInfusion, EachElementGlowsInItsColourAtTheAskedAlpha) {
  struct Case {
    DamageElement element;
    double alpha;
    std::uint32_t argb;
  };
  for (const Case c : {Case{DamageElement::fire, 0.5, 0x80FF6A20}, Case{DamageElement::physical, 1, 0xFFD32F45},
                       Case{DamageElement::ice, 0, 0x007AD8FF}, Case{DamageElement::death, 2, 0xFFB0006A},
                       Case{DamageElement::lightning, -1, 0x00FFE066}}) {
    EXPECT_EQ(WandInfusion::glowColor(c.element, c.alpha), c.argb) << static_cast<int>(c.element);
  }
}

TEST(WandInfusion, TheGlowFillsTheShorterSideAndFadesToNothingAtItsRim) {
  const engine::Rect rect = engine::Rect::fromLTWH(10, 20, 32, 20);
  EXPECT_NEAR(WandInfusion::glowRadius(rect), 9.2, 1e-12);
  EXPECT_NEAR(WandInfusion::glowAlphaAt(0), 0.65, 1e-12);
  EXPECT_NEAR(WandInfusion::glowAlphaAt(0.5), 0.28, 1e-12);
  EXPECT_NEAR(WandInfusion::glowAlphaAt(1), 0.0, 1e-12);
  engine::RecordingCanvas canvas;
  WandInfusion::paintGlow(canvas, rect, DamageElement::ice);
  const auto draws = canvas.draws();
  ASSERT_EQ(draws.size(), static_cast<std::size_t>(WandInfusion::kRings));
  double outer = 0;
  double composed = 0;
  for (const auto& d : draws) {
    EXPECT_EQ(d.op, engine::RecordingCanvas::Op::drawCircle);
    EXPECT_EQ(d.points.front(), engine::Vector2(26, 30));
    EXPECT_EQ(d.paint.color.toArgb32() & 0x00FFFFFF, 0x7AD8FFu);
    outer = std::max(outer, d.radius);
    composed = 1 - (1 - composed) * (1 - d.paint.color.a);
  }
  EXPECT_NEAR(outer, 9.2, 1e-9);
  // The rings stacked at the centre compose to about the gradient's 0.65.
  EXPECT_NEAR(composed, 0.63, 0.03);
  // The outermost ring is the faintest.
  EXPECT_LT(draws.front().paint.color.a, 0.05);
  engine::RecordingCanvas none;
  WandInfusion::paintGlow(none, engine::Rect::fromLTWH(0, 0, 0, 10), DamageElement::fire);
  EXPECT_TRUE(none.draws().empty());
}

}  // namespace
}  // namespace quill::client
