/*
 * Checks the blood splash shown when a creature is hit, from the starting state of its drops to
 * its place on the creature's sprite. A splash is stepped by seconds and then rendered into a
 * recording canvas, so the tests compare draw calls, not pixels. It lives 0.42 seconds, in which a
 * flash fades first and the drops slow, fall and fade after it. The last test takes the whole
 * route: damage reported to the manager adds splashes to the creature, and the sprite paints them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/effects/hit_splash.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;
using engine::Vector2;

int countOf(const RecordingCanvas& canvas, RecordingCanvas::Op op) {
  int n = 0;
  for (const auto& c : canvas.draws()) n += c.op == op ? 1 : 0;
  return n;
}

TEST(HitSplash, EightDropsLeaveTheCentreAlongTheDiagonals) {
  const HitSplashAnimation splash;
  const auto& p = splash.particles();
  const double r = 1 / std::sqrt(2.0);
  struct Case {
    std::size_t index;
    bool tear;
    double x, y, vx, vy, size;
  };
  // Even indices are tears that start at the centre; odd ones are droplets that start 1.26 out and
  // get 2.1 of extra downward speed. Speed grows with the index: 22 + 0.75 i for tears and 13.5 +
  // 0.5 i for droplets, scaled by 1.05, so tear 2 has 23.5.
  const Case cases[] = {
      {0, true, 8, 8, -r * 22 * 1.05, -r * 22 * 1.05, 1.785},
      {1, false, 8 - r * 1.26, 8 - r * 1.26, -r * 14 * 1.05, -r * 14 * 1.05 + 2.1, 0.945},
      {2, true, 8, 8, r * 23.5 * 1.05, -r * 23.5 * 1.05, 1.785},
      {5, false, 8 - r * 1.26, 8 + r * 1.26, -r * 16 * 1.05, r * 16 * 1.05 + 2.1, 0.945},
      {6, true, 8, 8, r * 26.5 * 1.05, r * 26.5 * 1.05, 1.785},
      {7, false, 8 + r * 1.26, 8 + r * 1.26, r * 17 * 1.05, r * 17 * 1.05 + 2.1, 0.945},
  };
  for (const Case& c : cases) {
    const BloodParticle& b = p[c.index];
    EXPECT_EQ(b.tear, c.tear) << c.index;
    EXPECT_NEAR(b.x, c.x, 1e-9) << c.index;
    EXPECT_NEAR(b.y, c.y, 1e-9) << c.index;
    EXPECT_NEAR(b.vx, c.vx, 1e-9) << c.index;
    EXPECT_NEAR(b.vy, c.vy, 1e-9) << c.index;
    EXPECT_NEAR(b.size, c.size, 1e-12) << c.index;
  }
}

TEST(HitSplash, DropsMoveWithTheOldSpeedThenSlowAndFall) {
  HitSplashAnimation splash;
  // Taken as a copy, since the update changes the particles in place.
  const BloodParticle before = splash.particles()[0];
  splash.update(0.1);
  const BloodParticle& after = splash.particles()[0];
  // The position moves by the old speed, and drag comes afterwards. Swapping the two would shorten
  // this step by about a fifth, as 0.12 to the power 0.1 is 0.81.
  EXPECT_NEAR(after.x, before.x + before.vx * 0.1, 1e-9);
  EXPECT_NEAR(after.y, before.y + before.vy * 0.1, 1e-9);
  EXPECT_NEAR(after.vx, before.vx * std::pow(0.12, 0.1), 1e-9);
  // Gravity is added before the drag, so it is slowed too: a speed of -16.33 becomes (-16.33 +
  // 2.8) * 0.842, about -11.4.
  EXPECT_NEAR(after.vy, (before.vy + 28 * 0.1) * std::pow(0.18, 0.1), 1e-9);
  // No time moves nothing.
  const BloodParticle still = splash.particles()[3];
  splash.update(0);
  EXPECT_EQ(splash.particles()[3].x, still.x);
  EXPECT_EQ(splash.particles()[3].vy, still.vy);
}

TEST(HitSplash, FinishesAfterItsTimeWithoutAFinalMoveAndThenDrawsNothing) {
  HitSplashAnimation splash;
  splash.update(0.3);
  const BloodParticle at = splash.particles()[0];
  // The total of 0.5 s passes the 0.42 s life. The step that ends a splash returns before moving
  // the drops, so they stay where they were at 0.3 s.
  splash.update(0.2);
  EXPECT_TRUE(splash.finished());
  EXPECT_EQ(splash.particles()[0].x, at.x);
  RecordingCanvas canvas;
  splash.render(canvas);
  EXPECT_TRUE(canvas.draws().empty());
}

TEST(HitSplash, TheFlashGoesAtTwentyEightHundredthsWhileTheDropsStillShow) {
  struct Case {
    const char* name;
    double at;
    bool flash;
    double dropAlpha;
  };
  // The flash lasts the first 28 % of the splash; the drops fade as (1 - t) squared.
  const auto dropAlpha = [](double seconds) {
    // Alpha is rounded to a whole step of 255, as the colour stores it. At the flash's end b is
    // 0.72, which gives 132 / 255, about 0.52.
    const double b = 1 - seconds / 0.42;
    return std::round(255 * b * b) / 255;
  };
  const Case cases[] = {
      {"fresh", 0, true, 1.0},
      {"just before the flash ends", 0.1, true, dropAlpha(0.1)},
      {"the flash is over, the drops at about half", 0.28 * 0.42 + 1e-9, false, dropAlpha(0.28 * 0.42)},
  };
  for (const Case& c : cases) {
    HitSplashAnimation splash;
    splash.update(c.at);
    RecordingCanvas canvas;
    splash.render(canvas);
    const auto draws = canvas.draws();
    ASSERT_FALSE(draws.empty()) << c.name;
    // Four tears (a shape and a glint each) and four droplets, after the flash.
    EXPECT_EQ(countOf(canvas, RecordingCanvas::Op::drawPolygon), 4) << c.name;
    // Four glints and four droplets make eight circles; the flash is the ninth.
    EXPECT_EQ(countOf(canvas, RecordingCanvas::Op::drawCircle), c.flash ? 9 : 8) << c.name;
    // The flash is drawn first and so lies under the drops, which moves the first tear to index 1
    // while it lasts.
    const auto& firstDrop = draws[c.flash ? 1 : 0];
    EXPECT_EQ(firstDrop.op, RecordingCanvas::Op::drawPolygon) << c.name;
    EXPECT_NEAR(firstDrop.paint.color.a, c.dropAlpha, 1e-6) << c.name;
    if (c.flash) {
      EXPECT_EQ(draws[0].points.front(), Vector2(8, 8)) << c.name;
      // The share of the flash still left: at 0.1 s it is about 0.15, so the circle has grown to a
      // radius near 6.07 and its alpha has sunk to 21 / 255.
      const double f = 1 - (c.at / 0.42) / 0.28;
      EXPECT_NEAR(draws[0].radius, (2.8 + 3.5 * (1 - f)) * 1.05, 1e-5) << c.name;
      EXPECT_NEAR(draws[0].paint.color.a, std::round(140 * f) / 255, 1e-6) << c.name;
    }
  }
}

TEST(HitSplash, ATearLeadsWithItsPointAndAStoppedOnePointsUp) {
  struct Case {
    const char* name;
    Vector2 velocity;
    Vector2 tipDirection;
  };
  const Case cases[] = {
      {"flying right", Vector2(10, 0), Vector2(1, 0)},
      {"falling", Vector2(0, 5), Vector2(0, 1)},
      {"stopped", Vector2(0.001, 0.001), Vector2(0, -1)},
  };
  for (const Case& c : cases) {
    // At size 1 the outline's coordinates are the bare factors. The almost still case is too slow
    // to give a usable direction, so a fixed upward one takes its place.
    const auto outline = HitSplashAnimation::tearOutline(Vector2(0, 0), c.velocity, 1);
    // The first point is the tip, 1.6 out along the flight; the tail 0.9 behind.
    EXPECT_NEAR(outline[0].x, 1.6 * c.tipDirection.x, 1e-5) << c.name;
    EXPECT_NEAR(outline[0].y, 1.6 * c.tipDirection.y, 1e-5) << c.name;
    EXPECT_NEAR(outline[8].x, -0.9 * c.tipDirection.x, 1e-5) << c.name;
    EXPECT_NEAR(outline[8].y, -0.9 * c.tipDirection.y, 1e-5) << c.name;
  }
}

TEST(HitSplashes, AStreamOfHitsKeepsOnlyTheNewestAndFinishedOnesGo) {
  HitSplashes list;
  for (int i = 0; i < 50; ++i) list.add();
  EXPECT_EQ(list.size(), HitSplashes::kMaxSplashes);
  // Half a second outlasts a splash, so one update must remove them all.
  list.update(0.5);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// The damage path throws one splash for each hit on a living creature, and
// the creature's sprite draws it over the body.
TEST(HitSplashes, AHitOnALivingCreatureSplashesOverItsSprite) {
  CreatureManager manager;
  manager.upsert(CreatureSnapshot{.netId = 3, .kind = CreatureKind::monster, .x = 32, .y = 16, .hp = 9, .maxHp = 9});
  manager.presentDamage(3, 4, "fire", false);
  manager.presentDamage(3, 2, "", false);
  // This reference is used again after the update and the kill, so the manager must keep the
  // creature in place through both.
  Creature& c = *manager.find(3);
  EXPECT_EQ(c.splashes().size(), 2u);
  EXPECT_EQ(c.numbers().size(), 2u);
  RecordingCanvas canvas;
  CreatureSprite::paintSplashes(canvas, c);
  int tears = 0;
  for (const auto& d : canvas.draws()) {
    if (d.op != RecordingCanvas::Op::drawPolygon) continue;
    ++tears;
    // Drawn round the middle of the creature's tile in world pixels.
    const Vector2 at = d.matrix.map(d.points.front());
    // The drops have not moved yet, so each tear is still at the tile's centre. The slack is for
    // its tip, which stands a little way out.
    EXPECT_NEAR(at.x, 32 + 8, 4);
    EXPECT_NEAR(at.y, 16 + 8, 4);
  }
  // Two hits with four tears each; the second splash is added to the first, not put in its place.
  EXPECT_EQ(tears, 8);
  manager.update(0.5);
  EXPECT_TRUE(c.splashes().empty()) << "gone with their time";
  manager.markKilled(3);
  manager.presentDamage(3, 5, "", false);
  // The list was already empty before the kill, so this shows that the later hit added nothing.
  EXPECT_TRUE(c.splashes().empty()) << "the dead do not bleed";
}

}  // namespace
}  // namespace quill::client
