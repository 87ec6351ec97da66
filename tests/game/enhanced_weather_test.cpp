// Rain and snow in the enhanced lighting: the level that follows the weather,
// the drops it lets fall into the view and the streaks, droplets and splashes
// it draws over the world; snow falls the same way but as flakes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>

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
                                       .snowing = [this] { return raining && snow; }},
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
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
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

}  // namespace
}  // namespace quill::client
