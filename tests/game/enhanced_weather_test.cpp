// Rain and snow in the enhanced lighting: the level that follows the weather,
// the drops it lets fall into the view and the streaks, droplets and splashes
// it draws over the world; snow falls the same way but as flakes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

struct WeatherStage {
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 320, 240);
  bool raining = true;
  bool snow = false;
  double night = 0;
  // The roofed part of the view: none unless a test sets one.
  std::optional<engine::Rect> roof;
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  std::unique_ptr<EnhancedLightingLayer> layer;
  WeatherStage() {
    layer = std::make_unique<EnhancedLightingLayer>(
        EnhancedLightingLayer::Sources{.enabled = [] { return true; },
                                       .visibleWorldRect = [this] { return view; },
                                       .chatLine = {},
                                       .nightFactor = [this] { return night; },
                                       .obstacles = {},
                                       .sfx = sfx,
                                       .mapLayers = {},
                                       .rainShownHere = [this] { return raining; },
                                       .snowing = [this] { return raining && snow; },
                                       .underRoof = [this](engine::Vector2 p) {
                                         return roof && p.x >= roof->left && p.x < roof->right &&
                                                p.y >= roof->top && p.y < roof->bottom;
                                       }},
        1);
    layer->onMount();
    layer->setFloorMood(std::nullopt, std::nullopt, 100, false, false, false);
  }
  ~WeatherStage() { layer->onRemove(); }
  void step(int frames) {
    for (int i = 0; i < frames; ++i) layer->update(1.0 / 60);
  }
  std::size_t alive(MoodParticle kind) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < layer->particles().count(); ++i) n += layer->particles().kind(i) == kind ? 1 : 0;
    return n;
  }
  QImage frame() {
    QImage image(static_cast<int>(view.width()), static_cast<int>(view.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(120, 140, 100, 255));
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    layer->render(canvas);
    painter.end();
    return image;
  }
};

TEST(EnhancedRain, TheLevelJumpsAfterAFloorChangeAndFadesOverFiveSeconds) {
  WeatherStage s;
  s.step(1);
  EXPECT_DOUBLE_EQ(s.layer->rainLevel(), 1) << "at once on a new floor";
  s.raining = false;
  s.step(60);
  EXPECT_NEAR(s.layer->rainLevel(), 0.8, 1e-9) << "a fifth a second";
  s.step(240);
  EXPECT_NEAR(s.layer->rainLevel(), 0, 1e-9);
  s.raining = true;
  s.step(30);
  EXPECT_NEAR(s.layer->rainLevel(), 0.1, 1e-9) << "it comes back as slowly";
  s.layer->setFloorMood(std::nullopt, std::nullopt, 101, false, false, false);
  s.step(1);
  EXPECT_DOUBLE_EQ(s.layer->rainLevel(), 1);
}

TEST(EnhancedRain, DropsFallIntoTheViewAsStreaksAndSnowFallsAsFlakes) {
  WeatherStage s;
  const QImage dry = [&] {
    WeatherStage d;
    d.raining = false;
    d.step(60);
    return d.frame();
  }();
  s.step(60);
  ASSERT_GT(s.alive(MoodParticle::rain), 20u);
  const QImage wet = s.frame();
  EXPECT_GT(s.layer->rainDrawn(), 20u);
  long dryLight = 0;
  long wetLight = 0;
  for (int y = 0; y < 240; y += 4) {
    for (int x = 0; x < 320; x += 4) {
      dryLight += qRed(dry.pixel(x, y)) + qGreen(dry.pixel(x, y)) + qBlue(dry.pixel(x, y));
      wetLight += qRed(wet.pixel(x, y)) + qGreen(wet.pixel(x, y)) + qBlue(wet.pixel(x, y));
    }
  }
  EXPECT_LT(wetLight, dryLight * 9 / 10) << "the rain's cool tint darkens the view";

  // Snow falls at the same level with the snowstorm's flakes, and is not drawn as rain.
  WeatherStage snow;
  snow.snow = true;
  snow.step(60);
  EXPECT_DOUBLE_EQ(snow.layer->rainLevel(), 1);
  EXPECT_GT(snow.alive(MoodParticle::flake), 10u);
  EXPECT_EQ(snow.alive(MoodParticle::rain), 0u);
  (void)snow.frame();
  EXPECT_EQ(snow.layer->rainDrawn(), 0u);
}

// The drops' own pixels: light blue-white, where the ground is green-grey.
int dropPixels(const QImage& image, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = x0; x < x1; ++x) {
      const QRgb p = image.pixel(x, y);
      n += qBlue(p) > qGreen(p) + 25 && qBlue(p) > 120 ? 1 : 0;
    }
  }
  return n;
}

TEST(EnhancedRain, NoDropOrFlakeIsDrawnUnderARoof) {
  WeatherStage open;
  WeatherStage roofed;
  roofed.roof = engine::Rect::fromLTWH(160, -1000, 2000, 3000);  // the right half of the view and beyond
  open.step(90);
  roofed.step(90);
  const QImage a = open.frame();
  const QImage b = roofed.frame();
  EXPECT_GT(dropPixels(a, 170, 320), 30) << "drops fall on the open right half";
  EXPECT_EQ(dropPixels(b, 170, 320), 0) << "none under the roof";
  EXPECT_GT(dropPixels(b, 0, 150), 30) << "the open half still gets its rain";
  EXPECT_LT(roofed.layer->rainDrawn(), open.layer->rainDrawn());

  // Snow: the flakes keep out from under the roof too.
  WeatherStage snowOpen;
  WeatherStage snowRoofed;
  snowOpen.snow = snowRoofed.snow = true;
  snowRoofed.roof = engine::Rect::fromLTWH(-1000, -1000, 3000, 3000);
  snowOpen.step(90);
  snowRoofed.step(90);
  (void)snowOpen.frame();
  (void)snowRoofed.frame();
  EXPECT_GT(snowOpen.layer->particlesDrawn(), 10u);
  EXPECT_GT(snowOpen.layer->particlesDrawn(), snowRoofed.layer->particlesDrawn());
}

TEST(EnhancedRain, FiveWideVeilsDriftAcrossTheViewWithTheWindAndFadeAtNight) {
  WeatherStage s;
  s.step(1);
  (void)s.frame();
  ASSERT_EQ(s.layer->veils().sprites().size(), static_cast<std::size_t>(EnhancedLightingLayer::kVeils));
  std::vector<double> before;
  double dayAlpha = 0;
  for (const GlowSprite& v : s.layer->veils().sprites()) {
    EXPECT_GE(v.radius, 0.2 * 320) << "wide";
    EXPECT_EQ(v.rgb & 0xFFFFFF, 0x8EA4D0u);
    EXPECT_LE(v.opacity, 0.2 + 1e-9);
    before.push_back(v.x);
    dayAlpha += v.opacity;
  }
  s.step(30);
  (void)s.frame();
  int windward = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const double moved = s.layer->veils().sprites()[i].x - before[i];
    // Half a second at 48 to 84 pixels a second; a veil that left the view comes back in on the left.
    windward += moved > 20 && moved < 50 ? 1 : 0;
  }
  EXPECT_GE(windward, 4) << "they drift downwind";

  s.night = 1;
  (void)s.frame();
  double nightAlpha = 0;
  for (const GlowSprite& v : s.layer->veils().sprites()) nightAlpha += v.opacity;
  EXPECT_LT(nightAlpha, 0.75 * dayAlpha) << "fainter by night";
  EXPECT_GT(nightAlpha, 0.3 * dayAlpha);

  s.raining = false;
  s.step(400);
  (void)s.frame();
  EXPECT_TRUE(s.layer->veils().isEmpty()) << "no veils once the rain has gone";

  WeatherStage snow;
  snow.snow = true;
  snow.step(1);
  (void)snow.frame();
  ASSERT_EQ(snow.layer->veils().sprites().size(), static_cast<std::size_t>(EnhancedLightingLayer::kVeils));
  EXPECT_EQ(snow.layer->veils().sprites().front().rgb & 0xFFFFFF, 0xFFFFFFu) << "white veils in snow";
}

TEST(EnhancedBubbles, BubblesAreDrawnAsSharpRingsAndNotAsSoftGlows) {
  WeatherStage s;
  s.raining = false;
  s.layer->setFloorMood(std::nullopt, std::nullopt, 7, false, false, true);
  ASSERT_EQ(s.layer->mood().particle, MoodParticle::bubble);
  // A wide view, so a few dozen rise in it at once.
  s.view = engine::Rect::fromLTWH(0, 0, 960, 720);
  s.step(240);
  const std::size_t bubbles = s.alive(MoodParticle::bubble);
  ASSERT_GT(bubbles, 3u);
  // The lit ones whose ring reaches into the view.
  std::size_t lit = 0;
  for (std::size_t i = 0; i < s.layer->particles().count(); ++i) {
    const EnhancedParticleField& p = s.layer->particles();
    if (p.kind(i) != MoodParticle::bubble || !(p.brightness(i) > 0.01)) continue;
    const double x = std::floor(p.x(i));
    const double y = std::floor(p.y(i));
    const double r = std::max(1.0, std::round(p.size(i)));
    lit += x + r >= 0 && x - r <= 960 && y + r >= 0 && y - r <= 720 ? 1 : 0;
  }
  ASSERT_GT(lit, 0u);
  const QImage picture = s.frame();
  EXPECT_EQ(s.layer->bubblesDrawn(), lit) << "every lit bubble in view";
  EXPECT_LE(s.layer->particlesDrawn(), s.layer->particles().count() - bubbles) << "none of them as a soft glow";
  // A bubble's ring: the pixels on its sides are its colour, its middle is not.
  int rings = 0;
  for (std::size_t i = 0; i < s.layer->particles().count(); ++i) {
    if (s.layer->particles().kind(i) != MoodParticle::bubble || s.layer->particles().brightness(i) < 0.99) continue;
    const int x = static_cast<int>(std::floor(s.layer->particles().x(i)));
    const int y = static_cast<int>(std::floor(s.layer->particles().y(i)));
    const int r = std::max(1, static_cast<int>(std::lround(s.layer->particles().size(i))));
    if (x - r < 0 || y - r < 0 || x + r >= 960 || y + r >= 720) continue;
    rings += qBlue(picture.pixel(x, y - r)) > qBlue(picture.pixel(x, y)) + 20 ? 1 : 0;
  }
  EXPECT_GT(rings, 0);
}

}  // namespace
}  // namespace quill::client
