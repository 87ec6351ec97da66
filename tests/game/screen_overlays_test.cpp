/*
 * Drives hit feedback and the screen-wide overlays with fixed inputs, then reads back what they
 * did. Hits are judged by the shake, flashes and freeze they leave in a ScreenFx, the
 * crowd-control and deny-death rims by single pixels of a small picture, and the night-dash wash
 * by its recorded draw commands. Overlays ask callables for their window and current state, so
 * several tests change a captured local and simply draw again. The crowd-control rim also needs
 * update() between a change and a drawing, because its level moves with time.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/game/ambient/impact_feedback.h"
#include "components/game/ambient/screen_fx.h"
#include "components/game/ambient/screen_overlays.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

// Detail, zoom and both switches are constants here, so a difference in the results comes from the
// calls a test makes and not from settings.
ScreenFx plainFx() {
  return ScreenFx(ScreenFx::Sources{.detail = [] { return 3; },
                                    .enabled = [] { return true; },
                                    .gradeEnabled = [] { return true; },
                                    .screenWindow = nullptr,
                                    .zoom = [] { return 2.0; }});
}

TEST(ImpactFeedback, HeavyHitsOnTheHeroShakeFlashAndFreezeByTheirShareOfItsLife) {
  struct Case {
    std::int64_t damage;
    std::int64_t maxHp;
    double shake;
    double flash;
    bool freeze;
  };
  // Between 12% and 42% of life lost, shake climbs linearly from 0.35 to 0.75 and flash from 0.08
  // to 0.18. A hit of 30 in 100 lies (30 - 12) / 30 = 0.6 of the way: 0.35 + 0.6 * 0.4 = 0.59 and
  // 0.08 + 0.6 * 0.1 = 0.14. Below 12% nothing happens, above 42% both stay at their top, and a
  // maximum life of 0 gives nothing. The freeze is absent at 20% and present at 30%.
  const std::vector<Case> cases{
      {11, 100, 0, 0, false},  {12, 100, 0.35, 0.08, false}, {20, 100, 0.35 + 0.4 * 0.8 / 3, 0.08 + 0.08 / 3, false},
      {30, 100, 0.59, 0.14, true}, {42, 100, 0.75, 0.18, true},   {90, 100, 0.75, 0.18, true},
      {0, 100, 0, 0, false},   {50, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Fresh effects for each case: shake and flashes outlast the call that makes them, so a shared
    // ScreenFx would carry one row's hit into the next.
    ScreenFx fx = plainFx();
    ImpactFeedback feedback;
    feedback.attach(&fx, [] { return true; });
    feedback.playerHit(c.damage, c.maxHp);
    SCOPED_TRACE(c.damage);
    EXPECT_NEAR(fx.shakeAmount(), c.shake, 1e-9);
    if (c.flash > 0) {
      // This must stop the test on failure, since the lines after it index the first flash.
      ASSERT_EQ(fx.flashes().size(), 1u);
      EXPECT_NEAR(fx.flashes()[0].alpha, c.flash, 1e-9);
      EXPECT_EQ(fx.flashes()[0].argb, ImpactFeedback::kPlayerHitArgb);
      EXPECT_EQ(fx.flashes()[0].duration, 0.22);
    } else {
      EXPECT_TRUE(fx.flashes().empty());
    }
    EXPECT_EQ(fx.freezeLeft(), c.freeze ? 0.06 : 0.0);
  }
}

TEST(ImpactFeedback, OnlyTheHerosOwnCriticalHitsJoltTheScreenAndOnlyWhileSwitchedOn) {
  ScreenFx fx = plainFx();
  ImpactFeedback feedback;
  // Hits that come before attach() have no effects to act on and must pass quietly; they are not
  // kept for later either, as the shake is still 0 after attaching.
  feedback.monsterHit(true, true);
  feedback.groundSlam();
  EXPECT_EQ(fx.shakeAmount(), 0) << "nothing before the world has its screen effects";
  bool on = true;
  // The switch is captured by reference, so clearing it later silences feedback that is already
  // attached.
  feedback.attach(&fx, [&] { return on; });
  feedback.monsterHit(true, false);
  feedback.monsterHit(false, true);
  EXPECT_EQ(fx.shakeAmount(), 0);
  EXPECT_TRUE(fx.flashes().empty());
  // Both flags have to be true: either one alone left no trace just above.
  feedback.monsterHit(true, true);
  EXPECT_EQ(fx.freezeLeft(), 0.05);
  EXPECT_NEAR(fx.shakeAmount(), 0.3, 1e-12);
  ASSERT_EQ(fx.flashes().size(), 1u);
  EXPECT_EQ(fx.flashes()[0].argb, ImpactFeedback::kCriticalArgb);
  feedback.groundSlam();
  // The slam comes on top of the critical hit's shake: 0.3 + 0.65 = 0.95.
  EXPECT_NEAR(fx.shakeAmount(), 0.95, 1e-12);
  // The earlier shake has to wear off completely first; a remainder of the 0.95 would fail the
  // last check even if the switched-off calls added nothing.
  fx.update(1);
  on = false;
  feedback.groundSlam();
  feedback.playerHit(90, 100);
  EXPECT_EQ(fx.shakeAmount(), 0);
}

TEST(CrowdControlVignette, AKindFadesInFastOutSlowAndThrobsOnlyWhenItBegins) {
  using K = CrowdControlVignetteKind;
  // The last argument is 1 in all five calls, so these rows show precedence: freeze beats stun,
  // stun beats snare, and a 0 in second place or true in first place gives no kind at all.
  EXPECT_EQ(crowdControlVignetteKindFor(false, 10, 1, true, 1), K::freeze);
  EXPECT_EQ(crowdControlVignetteKindFor(false, 10, 1, false, 1), K::stun);
  EXPECT_EQ(crowdControlVignetteKindFor(false, 10, 0, false, 1), K::snare);
  EXPECT_EQ(crowdControlVignetteKindFor(false, 0, 1, false, 1), std::nullopt);
  EXPECT_EQ(crowdControlVignetteKindFor(true, 10, 1, false, 1), std::nullopt);
  CrowdControlVignetteState s;
  EXPECT_FALSE(s.isVisible());
  s.update(K::stun, 0.1);
  // The level rises at 8 a second, 8 * 0.1 = 0.8, and stops at 1. The pulse starts at 1 and falls
  // at 2.5 a second, leaving 0.75 after this step and 0.5 after the next.
  EXPECT_NEAR(s.level(K::stun), 0.8, 1e-12);
  EXPECT_NEAR(s.pulse(K::stun), 0.75, 1e-12);
  s.update(K::stun, 0.1);
  EXPECT_EQ(s.level(K::stun), 1);
  EXPECT_NEAR(s.pulse(K::stun), 0.5, 1e-12) << "the same kind again gives no new pulse";
  // A stun that becomes a freeze: gold fades at 3 a second, blue rises at 8 with a pulse.
  s.update(K::freeze, 0.1);
  EXPECT_NEAR(s.level(K::stun), 0.7, 1e-12);
  EXPECT_NEAR(s.level(K::freeze), 0.8, 1e-12);
  EXPECT_NEAR(s.pulse(K::freeze), 0.75, 1e-12);
  // Dead: every rim is gone within a third of a second.
  s.update(std::nullopt, 1.0 / 3);
  // A third of a second at 3 a second takes off a whole level, more than the 0.7 and 0.8 still
  // showing, so both must stop at zero.
  EXPECT_FALSE(s.isVisible());
}

// Draws over opaque black, so a pixel the overlay leaves alone reads exactly 0xFF000000. The inner
// block ends the canvas and then the painter before the picture is handed back, so drawing is
// finished when pixels are read.
QImage drawnOver(engine::Component& overlay, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFF000000);
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    overlay.render(canvas);
  }
  return image;
}

TEST(CrowdControlVignette, TheRimTakesTheKindsColourAtTheEdgesAndLeavesTheMiddleClear) {
  std::optional<CrowdControlVignetteKind> kind;
  CrowdControlVignetteOverlay overlay([] { return engine::Rect::fromLTWH(0, 0, 160, 100); }, [&] { return kind; },
                                      ScreenFx::kHudPassPriority + 3);
  EXPECT_EQ(drawnOver(overlay, 160, 100).pixel(1, 1), 0xFF000000u);
  kind = CrowdControlVignetteKind::stun;
  overlay.update(0.2);
  const QImage gold = drawnOver(overlay, 160, 100);
  EXPECT_EQ(gold.pixel(80, 50), 0xFF000000u);
  const QRgb edge = gold.pixel(1, 1);
  EXPECT_GT(qRed(edge), 60);
  EXPECT_GT(qGreen(edge), qBlue(edge) + 40) << "gold";
  EXPECT_GT(qRed(edge), qBlue(edge) + 50) << "gold";
  kind = CrowdControlVignetteKind::freeze;
  // Ten steps make half a second, longer than a full rim needs to fade at 3 a second, so no gold
  // is left to redden the blue.
  for (int i = 0; i < 10; ++i) overlay.update(0.05);
  const QRgb ice = drawnOver(overlay, 160, 100).pixel(1, 1);
  EXPECT_GT(qBlue(ice), qRed(ice) + 20) << "icy blue";
}

// The online world's window is a square; a wide screen and a tall one
// frame the world too: on each the gold lies along the middle of every
// edge, and the middle stays clear.
TEST(CrowdControlVignette, TheRimLiesAlongEveryEdgeOfAWindowOfAnyShape) {
  struct Shape {
    int w;
    int h;
  };
  for (const Shape& s : {Shape{160, 100}, Shape{640, 640}, Shape{620, 536}, Shape{100, 160}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    CrowdControlVignetteOverlay overlay([s] { return engine::Rect::fromLTWH(0, 0, s.w, s.h); },
                                        [] { return CrowdControlVignetteKind::stun; }, ScreenFx::kHudPassPriority + 3);
    overlay.update(0.2);
    const QImage shown = drawnOver(overlay, s.w, s.h);
    EXPECT_EQ(shown.pixel(s.w / 2, s.h / 2), 0xFF000000u) << "the middle is clear";
    // One pixel in from each side, at its middle: for 160x100 these are (1,50), (158,50), (80,1)
    // and (80,98).
    for (const auto& [x, y] : {std::pair{1, s.h / 2}, {s.w - 2, s.h / 2}, {s.w / 2, 1}, {s.w / 2, s.h - 2}}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const QRgb edge = shown.pixel(x, y);
      EXPECT_GT(qRed(edge), 60);
      EXPECT_GT(qGreen(edge), qBlue(edge) + 40) << "gold";
    }
  }
}

TEST(DenyDeathClimate, TheRimFlaresPinkWhenRaisedAndSettlesToVioletThenOnlyTheFlareRemains) {
  const auto stops = [](bool active, double flare) { return DenyDeathClimateOverlay::stopsFor({active, flare}); };
  // With no flare, being active changes only this stop's alpha, 0x55 to 0x88; the colour below it
  // stays E070C8.
  EXPECT_EQ(stops(true, 0)[4].argb, 0x88E070C8u);
  EXPECT_EQ(stops(false, 0)[4].argb, 0x55E070C8u);
  EXPECT_EQ(stops(true, 1)[2].argb, 0x558060C8u);
  EXPECT_EQ(stops(true, 1)[3].argb, 0x88D060C8u);
  DenyDeathLook look;
  DenyDeathClimateOverlay overlay([] { return engine::Rect::fromLTWH(0, 0, 160, 100); }, [&] { return look; },
                                  ScreenFx::kHudPassPriority + 2);
  EXPECT_EQ(drawnOver(overlay, 160, 100).pixel(1, 1), 0xFF000000u);
  look = {.active = true, .flare = 1};
  const QRgb flare = drawnOver(overlay, 160, 100).pixel(1, 1);
  look = {.active = true, .flare = 0};
  const QRgb steady = drawnOver(overlay, 160, 100).pixel(1, 1);
  EXPECT_GT(qRed(flare), qRed(steady)) << "brighter pink at the raising";
  EXPECT_GT(qBlue(steady), 30) << "violet";
  EXPECT_GT(qBlue(steady), qGreen(steady) + 15) << "violet";
  // Inactive but with some flare left, the rim must still mark the edge; testing the active flag
  // alone would cut the flare short.
  look = {.active = false, .flare = 0.4};
  EXPECT_NE(drawnOver(overlay, 160, 100).pixel(1, 1), 0xFF000000u) << "the flare outlives the state";
}

TEST(DenyDeathClimate, TheRimLiesAlongTheEdgesOfASquareWindow) {
  const DenyDeathLook look{.active = true, .flare = 0};
  DenyDeathClimateOverlay overlay([] { return engine::Rect::fromLTWH(0, 0, 120, 120); }, [&] { return look; },
                                  ScreenFx::kHudPassPriority + 2);
  const QImage drawn = drawnOver(overlay, 120, 120);
  for (const QPoint edge : {QPoint(1, 60), QPoint(118, 60), QPoint(60, 1), QPoint(60, 118)}) {
    EXPECT_GT(qBlue(drawn.pixel(edge)), 30) << "violet at the edge " << edge.x() << "," << edge.y();
  }
  EXPECT_EQ(drawn.pixel(60, 60), 0xFF000000u) << "the middle stays clear";
}

TEST(NightDashPerception, TheWorldIsWashedGreyAndCoolOnlyWhileNightDashLasts) {
  double left = 0;
  // The window starts at negative coordinates, so a wash laid from the origin would not match the
  // rectangle checked at the end.
  NightDashPerceptionOverlay overlay([] { return engine::Rect::fromLTWH(-50, -20, 100, 60); }, [&] { return left; },
                                     ScreenFx::kHudPassPriority + 1);
  engine::RecordingCanvas quiet;
  overlay.render(quiet);
  EXPECT_TRUE(quiet.draws().empty());
  left = 2;
  engine::RecordingCanvas canvas;
  overlay.render(canvas);
  const std::vector<engine::RecordingCanvas::Command> draws = canvas.draws();
  ASSERT_EQ(draws.size(), 2u);
  // Order matters here: grey is laid first and the cool tint over it.
  EXPECT_EQ(draws[0].paint.color.toArgb32(), NightDashPerceptionOverlay::kGreyArgb);
  EXPECT_EQ(draws[1].paint.color.toArgb32(), NightDashPerceptionOverlay::kCoolArgb);
  EXPECT_EQ(draws[0].rect, engine::Rect::fromLTWH(-50, -20, 100, 60));
}

}  // namespace
}  // namespace quill::client
