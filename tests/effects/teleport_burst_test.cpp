/*
 * Checks the burst that flashes around a teleporting hero: its layout, its ends, its motion, its
 * fading and its glow. A small scene owns the hero and the floor number, and the burst watches
 * both, so a test changes the scene and then steps the burst to see it react. Fixed seeds make
 * layouts repeatable. Most checks read the sparks or a recording canvas, while the last paints
 * real images and compares two ways of drawing the glow.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/teleport_burst.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;

// The burst's floor callback captures this scene's address, so a scene must outlive its burst and
// must not be moved or copied while one is in use. The scene also holds the only shared pointer to
// the hero, so resetting it makes the hero leave the world.
struct Scene {
  std::shared_ptr<engine::Component> parent = std::make_shared<engine::Component>();
  std::shared_ptr<Creature> hero =
      std::make_shared<Creature>(CreatureSnapshot{.netId = 1, .kind = CreatureKind::hero, .x = 160, .y = 96});
  std::int64_t floor = 100;

  // The burst is added to a parent component before it is returned, and the caller shares
  // ownership with that parent. A fixed default seed gives each scene the same layout.
  std::shared_ptr<TeleportBurstEffect> burst(std::uint64_t seed = 7) {
    auto b = std::make_shared<TeleportBurstEffect>(CreatureHandle(hero), [this] { return floor; }, EffectRandom(seed));
    (void)parent->add(b);
    return b;
  }
};

int circles(const RecordingCanvas& canvas) {
  int n = 0;
  for (const auto& c : canvas.draws()) n += c.op == RecordingCanvas::Op::drawCircle ? 1 : 0;
  return n;
}

TEST(TeleportBurst, SixteenSparksRingTheHeroInCyanAndViolet) {
  Scene scene;
  const auto burst = scene.burst();
  const auto& sparks = burst->sparks();
  for (std::size_t i = 0; i < sparks.size(); ++i) {
    const double theta = i / 16.0 * 2 * std::numbers::pi;
    // Undoes the flattening of the ring: sparks start around (8, 8.8) with their height squeezed
    // to 0.75. Dividing it out gives the true distance, between 2 and 5 px.
    const double rho = std::hypot(sparks[i].x - 8, (sparks[i].y - 8.8) / 0.75);
    EXPECT_GE(rho, 2 - 1e-9) << i;
    EXPECT_LT(rho, 5) << i;
    // Straight up and down, at sparks 4 and 12, the cosine is zero but for rounding and its sign
    // means nothing. The nearest others have about 0.38, so their sideways speed must point
    // outwards.
    if (std::fabs(std::cos(theta)) > 0.1) {
      EXPECT_GT(sparks[i].vx * std::cos(theta), 0) << i;
    }
    EXPECT_GE(sparks[i].delay, 0) << i;
    EXPECT_LT(sparks[i].delay, 0.08) << i;
    EXPECT_GE(sparks[i].size, 0.9) << i;
    EXPECT_LT(sparks[i].size, 2.4) << i;
    EXPECT_EQ(sparks[i].color, i % 2 == 1 ? TeleportBurstEffect::kVioletArgb : TeleportBurstEffect::kCyanArgb) << i;
  }
  Scene again;
  EXPECT_EQ(again.burst()->sparks()[5].vx, sparks[5].vx) << "one seed, one layout";
}

TEST(TeleportBurst, EndsWithItsLifeTheHerosLeavingOrItsFloorGoing) {
  struct Case {
    const char* name;
    double dt;
    bool removeHero;
    bool changeFloor;
    bool ended;
  };
  // The life is 0.7 s, and a step of exactly that length already ends the burst. The last two
  // cases use a short frame, so only the missing hero or the changed floor can be the cause.
  const Case cases[] = {
      {"a short frame", 1 / 60.0, false, false, false},
      {"a frame as long as its life", 0.7, false, false, true},
      {"a longer frame", 2.0, false, false, true},
      {"the hero has left the world", 1 / 60.0, true, false, true},
      {"the floor it flashed on is gone", 1 / 60.0, false, true, true},
  };
  for (const Case& c : cases) {
    Scene scene;
    const auto burst = scene.burst();
    if (c.removeHero) scene.hero.reset();
    if (c.changeFloor) scene.floor = 200;
    burst->update(c.dt);
    EXPECT_EQ(burst->ended(), c.ended) << c.name;
  }
}

TEST(TeleportBurst, FollowsTheHeroAndMovesOnlySparksPastTheirDelay) {
  Scene scene;
  const auto burst = scene.burst();
  // A copy, because the update changes the sparks in place.
  const auto before = burst->sparks();
  scene.hero->snapTo(engine::Vector2(320, 64));
  burst->update(0.01);
  // The burst sits on the hero's corner, and the sparks' own coordinates stay relative to it. That
  // is why a jump of 160 px does not disturb the checks below.
  EXPECT_EQ(burst->position(), engine::Vector2(320, 64));
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto& now = burst->sparks()[i];
    if (before[i].delay > 0.01) {
      EXPECT_EQ(now.x, before[i].x) << i;
    } else {
      // A spark whose delay is over moves by the whole step, not just by the part after its delay.
      // It moves with its old speed and is slowed afterwards, to about 0.975 of it in 0.01 s.
      EXPECT_NEAR(now.x, before[i].x + before[i].vx * 0.01, 1e-9) << i;
      EXPECT_NEAR(now.vx, before[i].vx * std::pow(0.08, 0.01), 1e-9) << i;
    }
  }
}

TEST(TeleportBurst, WaitingSparksAreNotDrawnAndAllFadesToNothing) {
  Scene scene;
  const auto burst = scene.burst();
  int waiting = 0;
  for (const auto& s : burst->sparks()) waiting += s.delay > 0 ? 1 : 0;
  RecordingCanvas fresh;
  burst->render(fresh);
  // The sparks without a delay and the core.
  EXPECT_EQ(circles(fresh), 16 - waiting + 1);
  // After 41 frames the age is 0.683 s, one frame before the end, so what is still drawn must be
  // almost invisible.
  for (int i = 0; i < 41; ++i) burst->update(1 / 60.0);
  ASSERT_FALSE(burst->ended());
  RecordingCanvas late;
  burst->render(late);
  for (const auto& c : late.draws()) {
    EXPECT_LT(c.paint.color.a, 0.05);
    if (c.op == RecordingCanvas::Op::drawCircle) {
      EXPECT_LT(c.radius, 0.1);
    }
  }
}

// The glow is painted at the size it shows on the screen's pixels; where
// the canvas stretches (here by a hair) it is the one picture scaled, as it
// always was. The two look alike through the burst's life.
TEST(TeleportBurst, ItsGlowOnTheScreensPixelsLooksAsTheScaledPictureDid) {
  for (const double zoom : {3.0, 2.0}) {
    Scene scene;
    const auto burst = scene.burst();
    // The samples run from frame 0 to 36, or 0.6 s, within the burst's life. The burst is stepped
    // only after both pictures are drawn, so they show the same moment.
    for (int frame = 0; frame < 40; frame += 6) {
      const auto draw = [&](double stretch) {
        QImage image(220, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        engine::QPainterCanvas canvas(painter);
        // Unequal scales across and down select the scaled picture. Over 160 rows a stretch of
        // 1e-7 shifts things by less than a thousandth of a pixel, so a visible difference comes
        // from the way of drawing and not from the stretch.
        canvas.scale(zoom, zoom * stretch);
        // The fractions keep the glow off whole pixels, where the two ways would agree most
        // easily.
        canvas.translate(-140.3, -80.6);
        burst->render(canvas);
        return image;
      };
      const QImage now = draw(1);
      const QImage before = draw(1 + 1e-7);
      double alphaNow = 0;
      double alphaBefore = 0;
      int most = 0;
      // A border of one pixel is skipped so that the three by three block below stays inside the
      // image.
      for (int y = 1; y + 1 < now.height(); ++y) {
        for (int x = 1; x + 1 < now.width(); ++x) {
          alphaNow += qAlpha(now.pixel(x, y));
          alphaBefore += qAlpha(before.pixel(x, y));
          // Seen from a step back, each channel the mean of nine pixels.
          for (int c = 0; c < 4; ++c) {
            int a = 0;
            int b = 0;
            for (int dy = -1; dy <= 1; ++dy) {
              for (int dx = -1; dx <= 1; ++dx) {
                a += static_cast<int>((now.pixel(x + dx, y + dy) >> (8 * c)) & 0xFF);
                b += static_cast<int>((before.pixel(x + dx, y + dy) >> (8 * c)) & 0xFF);
              }
            }
            // Averaging over nine pixels forgives an edge that falls one pixel differently but not
            // a patch of another shade. The largest difference in any channel is kept, and 24 of
            // 255 is allowed.
            most = std::max(most, std::abs(a - b) / 9);
          }
        }
      }
      const std::string at = "zoom " + std::to_string(zoom) + " frame " + std::to_string(frame);
      // Two empty pictures would match perfectly, so there must be something painted. This also
      // keeps the division below away from zero.
      ASSERT_GT(alphaBefore, 1000) << at;
      EXPECT_NEAR(alphaNow / alphaBefore, 1, 0.05) << at;
      EXPECT_LE(most, 24) << at;
      for (int i = 0; i < 6; ++i) burst->update(1 / 60.0);
    }
  }
}

}  // namespace
}  // namespace quill::client
