// Rain and snow in the enhanced lighting: the level that follows the weather,
// the drops it lets fall into the view and the streaks, droplets and splashes
// it draws over the world; snow falls the same way but as flakes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/light_moods.h"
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

// A colour run through full-view fills of `washes` (colour, opacity, how
// it blends) in turn, by the painter.
QRgb washedByPainter(QRgb colour,
                     const std::vector<std::tuple<std::uint32_t, double, QPainter::CompositionMode>>& washes) {
  QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
  one.fill(colour);
  QPainter painter(&one);
  for (const auto& [argb, opacity, mode] : washes) {
    painter.setCompositionMode(mode);
    QColor c = QColor::fromRgb(argb);
    c.setAlphaF(static_cast<float>(opacity));
    painter.fillRect(QRect(0, 0, 1, 1), c);
  }
  painter.end();
  return one.pixel(0, 0);
}

// Under a snowstorm the mood's wash and its pulse's fill are laid first and
// the storm's grey and cold over them, as over the world below; most of the
// view (what no flake, veil or mote touches) shows just that chain.
TEST(EnhancedSnow, TheMoodsWashAndPulseLieUnderTheSnowstormsOwn) {
  WeatherStage s;
  s.snow = true;
  s.layer->setFloorMood(std::string("lava"), std::nullopt, 100, false, false, false);
  s.step(60);
  const BiomeLightMood& m = s.layer->mood();
  ASSERT_EQ(m.pulse, MoodPulse::heat);
  ASSERT_GT(m.ambientStrength, 0);
  const double level = s.layer->pulseLevel();
  ASSERT_GT(level, 0.1);
  const QImage frame = s.frame();
  std::map<QRgb, int> counts;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) ++counts[frame.pixel(x, y)];
  }
  const auto most =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  ASSERT_GT(most->second, frame.width() * frame.height() / 3);
  using W = std::tuple<std::uint32_t, double, QPainter::CompositionMode>;
  const W mood{m.ambientArgb, 0.1, QPainter::CompositionMode_Plus};
  const W pulse{m.pulseArgb, 0.18 * level, QPainter::CompositionMode_Plus};
  const W grey{0xFF8C9AB4, 0.45, QPainter::CompositionMode_Multiply};
  const W cold{0xFFB8D4F4, 0.3 * 0.6, QPainter::CompositionMode_SoftLight};
  const W glow{0xFFB8D4F4, 0.08 * 0.3, QPainter::CompositionMode_Plus};
  const QRgb ground = qRgba(120, 140, 100, 255);
  const QRgb under = washedByPainter(ground, {mood, pulse, grey, cold, glow});
  const QRgb over = washedByPainter(ground, {grey, cold, glow, mood, pulse});
  ASSERT_GT(std::abs(qRed(under) - qRed(over)), 5) << "the two orders differ enough to be told apart";
  EXPECT_NEAR(qRed(most->first), qRed(under), 3);
  EXPECT_NEAR(qGreen(most->first), qGreen(under), 3);
  EXPECT_NEAR(qBlue(most->first), qBlue(under), 3);
}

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
  EXPECT_GT(snowOpen.layer->flakesDrawn(), 10u);
  EXPECT_EQ(snowRoofed.layer->flakesDrawn(), 0u);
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
  EXPECT_TRUE(snow.layer->veils().isEmpty()) << "the snow's veils are drawn flat with its climate";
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
    lit += x + 2 >= 0 && x - 2 <= 960 && y + 2 >= 0 && y - 2 <= 720 ? 1 : 0;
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
    if (s.layer->particles().size(i) < 1.3 || x - 2 < 0 || y - 2 < 0 || x + 2 >= 960 || y + 2 >= 720) continue;
    rings += qBlue(picture.pixel(x + 1, y)) > qBlue(picture.pixel(x + 2, y + 2)) + 20 ? 1 : 0;
  }
  EXPECT_GT(rings, 0);
}

// The colour a pixel of `ground` becomes under `argb` laid over it at `opacity`.
QRgb over(QRgb ground, std::uint32_t argb, double opacity) {
  const double a = std::round(std::clamp(opacity, 0.0, 1.0) * 255) / 255;
  const auto mix = [a](int g, int c) { return static_cast<int>(std::lround(g + (c - g) * a)); };
  return qRgb(mix(qRed(ground), static_cast<int>((argb >> 16) & 0xFF)),
              mix(qGreen(ground), static_cast<int>((argb >> 8) & 0xFF)), mix(qBlue(ground), static_cast<int>(argb & 0xFF)));
}

void expectNear(QRgb seen, QRgb want, const char* what) {
  EXPECT_NEAR(qRed(seen), qRed(want), 2) << what;
  EXPECT_NEAR(qGreen(seen), qGreen(want), 2) << what;
  EXPECT_NEAR(qBlue(seen), qBlue(want), 2) << what;
}

TEST(EnhancedBubbles, ABubbleGrowsFromAPixelToACrossToARingWithAGlint) {
  using Shade = EnhancedLightingLayer::BubbleShade;
  const struct {
    double size;
    std::size_t pixels;
  } cases[] = {{1.0, 1}, {1.29, 1}, {1.3, 4}, {1.79, 4}, {1.8, 12}, {2.4, 12}};
  for (const auto& c : cases) {
    const auto shape = EnhancedLightingLayer::bubbleShape(c.size);
    EXPECT_EQ(shape.size(), c.pixels) << "size " << c.size;
    int glints = 0;
    for (const auto& px : shape) {
      if (px.shade != Shade::glint) continue;
      ++glints;
      EXPECT_EQ(px.dx, -1);
      EXPECT_EQ(px.dy, -1) << "the glint at the upper left";
    }
    EXPECT_EQ(glints, c.pixels == 12 ? 1 : 0) << "size " << c.size;
  }

  // Drawn: each pixel of its shape in its shade, nothing round it.
  WeatherStage s;
  s.raining = false;
  constexpr std::uint32_t kArgb = 0xFF2080FF;
  const double sizes[] = {1.1, 1.5, 2.0};
  for (int k = 0; k < 3; ++k) s.layer->particles().spawn(kArgb, MoodParticle::bubble, 4, 60.0 + 80 * k, 120, sizes[k], 0, 0);
  s.layer->particles().update(1.2, 0, 0, 320, 240);
  const QImage picture = s.frame();
  ASSERT_EQ(s.layer->bubblesDrawn(), 3u);
  struct Drawn {
    int x, y;
    double size, b;
  };
  std::vector<Drawn> drawn;
  for (std::size_t i = 0; i < s.layer->particles().count(); ++i) {
    const EnhancedParticleField& p = s.layer->particles();
    ASSERT_EQ(p.kind(i), MoodParticle::bubble);
    ASSERT_GT(p.brightness(i), 0.5);
    drawn.push_back({static_cast<int>(std::floor(p.x(i))), static_cast<int>(std::floor(p.y(i))), p.size(i),
                     p.brightness(i)});
  }
  // The same frame without them, for the scene under them.
  s.layer->particles().clear();
  const QImage bare = s.frame();
  for (const Drawn& d : drawn) {
    const int x = d.x;
    const int y = d.y;
    const double b = d.b;
    const auto shape = EnhancedLightingLayer::bubbleShape(d.size);
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        const QRgb ground = bare.pixel(x + dx, y + dy);
        QRgb want = ground;
        for (const auto& px : shape) {
          if (px.dx != dx || px.dy != dy) continue;
          want = px.shade == Shade::glint    ? over(ground, 0xFFFFFFFF, 0.9 * b)
                 : px.shade == Shade::inside ? over(ground, kArgb, 0.18 * b)
                                             : over(ground, kArgb, 0.75 * b);
        }
        SCOPED_TRACE(testing::Message() << "size " << d.size << " at " << dx << "," << dy);
        expectNear(picture.pixel(x + dx, y + dy), want, "bubble pixel");
      }
    }
  }
}

TEST(EnhancedCaustics, SevenWavyBandsOfLightCrossTheSeaFloorInsteadOfAFlatFill) {
  WeatherStage s;
  s.raining = false;
  s.view = engine::Rect::fromLTWH(0, 0, 400, 700);
  s.layer->setFloorMood(std::nullopt, std::nullopt, 7, false, false, true);
  ASSERT_EQ(s.layer->mood().pulse, MoodPulse::caustic);
  s.layer->lightState().update(0.8);
  QImage picture(400, 700, QImage::Format_ARGB32_Premultiplied);
  picture.fill(qRgba(0, 0, 0, 255));
  {
    QPainter painter(&picture);
    engine::QPainterCanvas canvas(painter);
    s.layer->render(canvas);
  }
  const double t = s.layer->clock();
  const double level = s.layer->pulseLevel();
  const std::uint32_t colour = s.layer->mood().pulseArgb;
  int bright = 0;
  for (int i = 0; i < 7; ++i) {
    const double b = 1.3 * i;
    const double opacity = 0.06 * level * (0.6 + 0.4 * std::sin(b + 1.9 * t));
    // At the middle of the view, the fourth of the band's eight bends.
    const double y0 = 700.0 / 7 * (i + 0.5) + 12 * std::sin(0.7 * t + b);
    const int y = static_cast<int>(std::lround(y0 + 10 * std::sin(1.1 * t + b + 0.9 * 4)));
    const QRgb on = picture.pixel(200, y);
    const QRgb off = picture.pixel(200, y + 30);
    SCOPED_TRACE(testing::Message() << "band " << i);
    const int want = static_cast<int>(std::lround(opacity * (colour & 0xFF)));
    EXPECT_NEAR(qBlue(on) - qBlue(off), want, 1) << "the band adds its light over the ground beside it";
    bright += want >= 3 && qBlue(on) - qBlue(off) >= 2 ? 1 : 0;
  }
  EXPECT_GE(bright, 3) << "bands bright enough to tell from the ground";
}

// Where the climate's veil `i` lies at clock t over a view at the origin.
engine::Vector2 veilCentre(int i, double t, double speed, double w, double h) {
  const double lane = w + 448;
  double along = std::fmod(211.0 * i + (speed + 3 * i) * t, lane);
  if (along < 0) along += lane;
  return {-224 + along, h * std::fmod(0.37 * i + 0.11, 1.0) + 16 * std::sin(1.7 * i + 0.3 * t)};
}

// How much a veil lights the middle of its ellipse over the ground its own
// height below it, summed over the veils in the view; and how many.
std::pair<double, int> veilLight(const QImage& picture, double t, double speed) {
  double sum = 0;
  int seen = 0;
  for (int i = 0; i < EnhancedLightingLayer::kVeils; ++i) {
    const engine::Vector2 c = veilCentre(i, t, speed, picture.width(), picture.height());
    const int x = static_cast<int>(c.x);
    const int y = static_cast<int>(c.y);
    if (x < 0 || x >= picture.width() || y < 0 || y + 40 >= picture.height()) continue;
    const QRgb mid = picture.pixel(x, y);
    const QRgb below = picture.pixel(x, y + 40);
    sum += std::abs(qRed(mid) - qRed(below)) + std::abs(qGreen(mid) - qGreen(below)) +
           std::abs(qBlue(mid) - qBlue(below));
    ++seen;
  }
  return {sum, seen};
}

TEST(EnhancedClimate, VeilsDriftRightAndTheNightFadesHeatAwayButKeepsHalfTheFrost) {
  const struct {
    std::int64_t floor;
    MoodPulse pulse;
    double speed;
    double nightShare;  // of the veils' light by day
  } cases[] = {{200, MoodPulse::scorch, 16, 0}, {300, MoodPulse::frost, 34, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "floor " << c.floor);
    WeatherStage s;
    s.raining = false;
    s.view = engine::Rect::fromLTWH(0, 0, 1200, 400);
    s.layer->setFloorMood(std::nullopt, std::nullopt, c.floor, false, false, false);
    ASSERT_EQ(s.layer->mood().pulse, c.pulse);
    // At some clocks veils pass over the view's middle band; step to one
    // where at least three are inside it.
    int seen = 0;
    double day = 0;
    QImage picture;
    for (int k = 0; k < 40 && seen < 3; ++k) {
      s.step(15);
      s.layer->particles().clear();
      picture = s.frame();
      std::tie(day, seen) = veilLight(picture, s.layer->clock(), c.speed);
    }
    ASSERT_GE(seen, 3);
    EXPECT_GT(day, 4.0 * seen) << "each veil tints its middle";
    // Where the same veils will be eight seconds on, past half the width of
    // the slowest: each drifts right at its own speed, and is not there yet.
    const auto [wrong, _] = veilLight(picture, s.layer->clock() + 8, c.speed);
    EXPECT_LT(wrong, day / 2) << "the veils are where their drift puts them, and nowhere else";
    s.night = 1;
    const QImage night = s.frame();
    const auto [dark, n] = veilLight(night, s.layer->clock(), c.speed);
    ASSERT_EQ(n, seen);
    EXPECT_NEAR(dark, c.nightShare * day, 0.15 * day + 2 * seen) << "what the night leaves of the veils";
  }
}

TEST(EnhancedClimate, FlakesAreHardSquaresWithAShadowDrawnOnceInASnowstormOnAFrostFloor) {
  WeatherStage s;
  s.snow = true;
  s.layer->setFloorMood(std::nullopt, std::nullopt, 300, false, false, false);
  ASSERT_EQ(s.layer->mood().pulse, MoodPulse::frost);
  s.step(1);
  s.layer->particles().clear();
  s.layer->particles().spawn(0xFFFFFFFF, MoodParticle::flake, 4, 100.2, 100.3, 2.5, 0, 0);
  s.layer->particles().spawn(0xFFFFFFFF, MoodParticle::flake, 4, 200.4, 60.4, 0.5, 0, 0);
  s.layer->particles().update(1.2, 0, 0, 320, 240);
  ASSERT_GT(s.layer->pulseLevel(), 0.002);
  const QImage lit = s.frame();
  EXPECT_EQ(s.layer->flakesDrawn(), 2u) << "drawn by the frost, and not again by the snowstorm";
  const EnhancedParticleField& p = s.layer->particles();
  ASSERT_EQ(p.count(), 2u);
  // The same frame without them, to tell their pixels from the scene's.
  struct Flake {
    int x0, y0, side;
  };
  std::vector<Flake> flakes;
  for (std::size_t i = 0; i < p.count(); ++i) {
    ASSERT_GT(p.brightness(i), 0.5);
    flakes.push_back({static_cast<int>(std::lround(p.x(i))), static_cast<int>(std::lround(p.y(i))),
                      p.size(i) > 2 ? 3 : 1});
  }
  s.layer->particles().clear();
  const QImage bare = s.frame();
  // The big flake: 4.2 is held to a 3 x 3 square, white over the shadow
  // laid a pixel below it; the small one a single pixel.
  for (const Flake& f : flakes) {
    for (int dy = -1; dy <= f.side + 1; ++dy) {
      for (int dx = -1; dx <= f.side; ++dx) {
        const QRgb seen = lit.pixel(f.x0 + dx, f.y0 + dy);
        const QRgb scene = bare.pixel(f.x0 + dx, f.y0 + dy);
        const bool white = dx >= 0 && dx < f.side && dy >= 0 && dy < f.side;
        const bool shadow = !white && dx >= 0 && dx < f.side && dy == f.side;
        SCOPED_TRACE(testing::Message() << "flake of side " << f.side << " at " << dx << "," << dy);
        if (white) {
          EXPECT_GT(qRed(seen), qRed(scene) + 60) << "white";
          EXPECT_GT(qGreen(seen), qGreen(scene) + 40);
        } else if (shadow) {
          EXPECT_LT(qRed(seen), qRed(scene) - 5) << "the blue-grey shadow";
        } else {
          EXPECT_EQ(seen, scene) << "nothing beside it";
        }
      }
    }
  }
}

}  // namespace
// A frost floor's flakes and veils lie over its climate's tint: the tint is
// laid first, so a flake's shadow is its own blue-grey over the tinted
// ground beside it, not a shadow tinted again with the rest of the view.
TEST(EnhancedClimate, TheClimatesTintIsLaidUnderItsVeilsAndFlakes) {
  WeatherStage s;
  s.raining = false;
  s.layer->setFloorMood(std::nullopt, std::nullopt, 300, false, false, false);
  ASSERT_EQ(s.layer->mood().pulse, MoodPulse::frost);
  s.step(60);
  s.layer->particles().clear();
  s.layer->particles().spawn(0xFFFFFFFF, MoodParticle::flake, 4, 100.2, 100.3, 2.5, 0, 0);
  s.layer->particles().update(1.2, 0, 0, 320, 240);
  ASSERT_GT(s.layer->pulseLevel(), 0.05);
  const EnhancedParticleField& p = s.layer->particles();
  ASSERT_EQ(p.count(), 1u);
  const double b = p.brightness(0);
  ASSERT_GT(b, 0.5);
  const int x0 = static_cast<int>(std::lround(p.x(0)));
  const int y0 = static_cast<int>(std::lround(p.y(0)));
  const QImage lit = s.frame();
  s.layer->particles().clear();
  const QImage bare = s.frame();
  const QRgb ground = qRgba(120, 140, 100, 255);
  ASSERT_GT(std::abs(qBlue(bare.pixel(x0 + 1, y0 + 3)) - qBlue(ground)), 4) << "the climate tints the ground";
  const double a = std::lround(0.45 * b * 255) / 255.0;
  for (int dx = 0; dx < 3; ++dx) {
    const QRgb under = bare.pixel(x0 + dx, y0 + 3);
    const QRgb seen = lit.pixel(x0 + dx, y0 + 3);
    SCOPED_TRACE(testing::Message() << "shadow pixel " << dx);
    EXPECT_NEAR(qRed(seen), (1 - a) * qRed(under) + a * 0x50, 2);
    EXPECT_NEAR(qGreen(seen), (1 - a) * qGreen(under) + a * 0x6A, 2);
    EXPECT_NEAR(qBlue(seen), (1 - a) * qBlue(under) + a * 0x8C, 2);
  }
}

}  // namespace quill::client
