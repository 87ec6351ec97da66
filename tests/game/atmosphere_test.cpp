#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "components/game/ambient/ambient_layers.h"
#include "components/game/ambient/screen_fx.h"
#include "components/game/ambient/screen_overlays.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/world_population.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/cave_fog.h"
#include "components/game/lighting/cave_light.h"
#include "components/game/lighting/light_grid.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/light_moods.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "dungeon/editor_autotile.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "sim/core/clock.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/weather.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::renderRoot;

std::optional<std::string> text(const char* s) {
  return s != nullptr ? std::optional<std::string>(s) : std::nullopt;
}

TEST(BiomeLightMood, EachFloorTakesTheFirstMoodThatMatches) {
  struct Case {
    const char* biome;
    const char* dungeonClass;
    std::int64_t floor;
    bool nightReign;
    bool underground;
    bool underwater;
    std::string_view mood;
  };
  const Case cases[] = {
      {"crystal", nullptr, 104, true, false, true, "night_reign"},
      {"crystal", nullptr, -1200, false, true, true, "underwater"},
      {"crystal", "revenge_of_the_mouse_king", -1200, false, true, false, "infected_lair"},
      {"crystal", nullptr, -1200, false, true, false, "crystal"},
      {"vozavuzovo", nullptr, 500, false, false, false, "vozavuzovo"},
      {"no_such_biome", nullptr, -1, false, true, false, "undercroft"},
      {nullptr, nullptr, -3, false, true, false, "undercroft"},
      {nullptr, nullptr, -5, false, true, false, "quillmoor"},
      {nullptr, nullptr, 201, false, false, false, "kemet_sands"},
      {nullptr, nullptr, -102, false, true, false, "egyptian_ruins"},
      {nullptr, nullptr, 302, false, false, false, "niflheim_frost"},
      {nullptr, nullptr, 403, false, false, false, "graveyard"},
      {nullptr, nullptr, -6, false, true, false, "cavern"},
      {nullptr, nullptr, 101, false, false, false, "surface"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BiomeLightMood::forFloor(text(c.biome), text(c.dungeonClass), c.floor, c.nightReign, c.underground,
                                       c.underwater)
                  .id,
              c.mood)
        << c.floor;
  }
  ASSERT_EQ(BiomeLightMood::all().size(), 40u);
  const BiomeLightMood* kemet = BiomeLightMood::byId("kemet_sands");
  ASSERT_NE(kemet, nullptr);
  EXPECT_EQ(kemet->pulse, MoodPulse::scorch);
  EXPECT_TRUE(kemet->brightGround);
  EXPECT_EQ(kemet->particleCap, 28);
}

TEST(BiomeLightMood, HueShiftTurnsTheHueAndKeepsGreysAndAlpha) {
  EXPECT_EQ(hueShiftArgb(0x80808080u, 77), 0x80808080u);
  EXPECT_EQ(hueShiftArgb(0xFFFF0000u, 120), 0xFF00FF00u);
  EXPECT_EQ(hueShiftArgb(0x40FF0000u, -120), 0x400000FFu);
  EXPECT_EQ(hueShiftArgb(0xFFFF0000u, 360), 0xFFFF0000u);
}

TEST(ScreenGrade, MoodsTakeTheirGradeAndUnlistedOnesTheirPlaceFallback) {
  EXPECT_EQ(ScreenGrade::forMood("night_reign", false).saturation, 0.7);
  EXPECT_EQ(ScreenGrade::forMood("kemet_sands", false).brightness, 0.97);
  EXPECT_EQ(ScreenGrade::forMood("no_such_mood", true), ScreenGrade::forMood("cavern", true));
  EXPECT_EQ(ScreenGrade::forMood("no_such_mood", false), ScreenGrade::forMood("surface", false));
  EXPECT_TRUE(ScreenGrade::neutral().isIdentity());
  EXPECT_FALSE(ScreenGrade::forMood("surface", false).isIdentity());
  // The neutral grade's matrix is the identity with no offsets.
  const auto m = ScreenGrade::neutral().colorMatrix();
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(m[i], (i == 0 || i == 6 || i == 12 || i == 18) ? 1 : 0, 1e-12) << i;
  // Contrast pivots round mid grey: its offset is half of what it takes away.
  ScreenGrade contrast;
  contrast.contrast = 1.1;
  EXPECT_NEAR(contrast.colorMatrix()[4], -0.05 * 255, 1e-9);
  const ScreenGrade half = ScreenGrade::lerp(ScreenGrade::neutral(), ScreenGrade::forMood("night_reign", false), 0.5);
  EXPECT_NEAR(half.saturation, 0.85, 1e-12);
  EXPECT_NEAR(ScreenGrade::neutral().desaturated(0.6).saturation, 0.4, 1e-12);
  EXPECT_NEAR(ScreenGrade::neutral().desaturated(7).saturation, 0, 1e-12);
}

ScreenFx makeFx(bool& enabled, int& detail) {
  return ScreenFx(ScreenFx::Sources{.detail = [&] { return detail; },
                                    .enabled = [&] { return enabled; },
                                    .gradeEnabled = [] { return true; },
                                    .screenWindow = nullptr,
                                    .zoom = [] { return 3.0; }});
}

TEST(ScreenFx, ShakeFreezeAndFlashesRunOutByThemselves) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  fx.shake(0.65);
  fx.shake(0.65);
  EXPECT_EQ(fx.shakeAmount(), 1);
  fx.update(1.0 / 2.4 + 1e-9);
  EXPECT_EQ(fx.shakeAmount(), 0);
  EXPECT_EQ(fx.shakeOffset().x, 0);
  fx.freeze(0.05);
  fx.update(0.02);
  fx.freeze(0.05);
  EXPECT_NEAR(fx.freezeLeft(), 0.05, 1e-12) << "overlapping freezes do not add up";
  fx.flash(0xFFDDE6FF, 0.42, 0.3);
  fx.update(0.2);
  ASSERT_EQ(fx.flashes().size(), 1u);
  fx.update(0.1);
  EXPECT_TRUE(fx.flashes().empty());
  for (std::size_t i = 0; i < 3 * ScreenFx::kMaxFlashes; ++i) fx.flash(0xFFFFFFFF, 1, 10);
  EXPECT_EQ(fx.flashes().size(), ScreenFx::kMaxFlashes);
  // The grade blends towards its target with a time constant of 4/15 s.
  fx.setGrade(ScreenGrade::neutral(), true);
  fx.setGrade(ScreenGrade::forMood("night_reign", false), false);
  fx.update(0.26666666666666666);
  EXPECT_NEAR(fx.grade().saturation, 1 - 0.3 * (1 - std::exp(-1.0)), 1e-9);
  fx.update(std::nan(""));
  EXPECT_TRUE(std::isfinite(fx.grade().saturation));
}

// A square of colour over a grey world, drawn through the effect.
QImage throughFx(ScreenFx& fx, QRgb fillColour, int w = 64, int h = 48, QRgb background = 0xFF000000) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  // The scene's children: the interface pass draws none of them.
  const engine::PostProcess::SubtreeStep world = [&](engine::Canvas& c) {
    if (ScreenFx::pass() == ScreenPass::hud) return;
    engine::Paint p;
    p.color = engine::Color::fromArgb32(fillColour);
    p.isAntiAlias = false;
    c.drawRect(engine::Rect::fromLTWH(0, 0, w, h), p);
  };
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    fx.render(canvas, engine::Vector2(w, h), world);
  }
  return image;
}

TEST(ScreenFx, TheGradeAndVignetteChangeTheWorldsPixelsOnlyWhileSwitchedOn) {
  bool enabled = false;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  ScreenGrade grey;
  grey.saturation = 0;
  fx.setGrade(grey, true);
  const QRgb red = 0xFFC03020;
  EXPECT_EQ(throughFx(fx, red).pixel(32, 24), red) << "off: the world as it is";
  EXPECT_EQ(fx.framesRasterised(), 0u);
  enabled = true;
  const QImage graded = throughFx(fx, red);
  const QRgb centre = graded.pixel(32, 24);
  EXPECT_EQ(qRed(centre), qGreen(centre));
  EXPECT_EQ(qGreen(centre), qBlue(centre));
  // Luminance of the red: 0.2126 R + 0.7152 G + 0.0722 B.
  EXPECT_NEAR(qRed(centre), 0.2126 * 0xC0 + 0.7152 * 0x30 + 0.0722 * 0x20, 2);
  EXPECT_EQ(fx.framesRasterised(), 1u);
  // The quality level 0 draws no grade.
  detail = 0;
  EXPECT_EQ(throughFx(fx, red).pixel(32, 24), red);
  detail = 3;
  // A vignette darkens the corners and leaves the middle.
  ScreenGrade vignette;
  vignette.vignette = 0.6;
  fx.setGrade(vignette, true);
  const QImage v = throughFx(fx, 0xFF808080);
  EXPECT_EQ(v.pixel(32, 24), 0xFF808080u);
  EXPECT_LT(qRed(v.pixel(0, 0)), 0x80 * (1 - 0.5));
  EXPECT_LT(qRed(v.pixel(0, 0)), qRed(v.pixel(10, 10)));
  EXPECT_LE(qRed(v.pixel(10, 10)), 0x80);
}

// The vignette darkens each pixel by its distance towards the corners: none
// to 55 % of the way, a third of the strength at 80 %, all of it at the
// corners. Every pixel of frames of even and odd sizes takes its own
// factor, the four quarters alike to the bit.
TEST(ScreenFx, EveryPixelTakesTheVignettesFactorForItsDistanceFromTheMiddle) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  ScreenGrade vignette;
  vignette.vignette = 0.6;
  fx.setGrade(vignette, true);
  struct Size {
    int w;
    int h;
  };
  for (const Size size : {Size{64, 48}, Size{65, 47}, Size{33, 80}, Size{83, 21}, Size{1, 3}}) {
    const QImage v = throughFx(fx, 0xFF808080, size.w, size.h);
    const double strength = std::round(0.6 * 255);
    const double third = std::floor(strength / 3);
    const double cx = size.w / 2.0;
    const double cy = size.h / 2.0;
    const double half = std::sqrt(cx * cx + cy * cy);
    int wrong = 0;
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) {
        const double dx = x + 0.5 - cx;
        const double dy = y + 0.5 - cy;
        const double t = std::sqrt(dx * dx + dy * dy) / half;
        const double alpha = t >= 1     ? strength
                             : t > 0.8  ? third + (strength - third) * (t - 0.8) / 0.2
                             : t > 0.55 ? third * (t - 0.55) / 0.25
                                        : 0;
        const int factor = 256 - static_cast<int>(std::lround(alpha * 256 / 255));
        const int grey = (0x80 * factor) >> 8;
        const QRgb want = qRgb(grey, grey, grey);
        if (v.pixel(x, y) != want && wrong++ < 4) {
          ADD_FAILURE() << size.w << "x" << size.h << " at " << x << "," << y << ": " << std::hex << v.pixel(x, y)
                        << " for " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << size.w << "x" << size.h;
    EXPECT_NE(v.pixel(0, 0), 0xFF808080u) << size.w << "x" << size.h;
  }
}

TEST(ScreenFx, TheGradedPictureCoversWhatLiesBelowOnlyWhereItIsOpaque) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  ScreenGrade vignette;
  vignette.vignette = 0.6;
  fx.setGrade(vignette, true);
  const QRgb blue = 0xFF0000FF;
  // An opaque world hides the view below it entirely, corners included.
  const QImage opaque = throughFx(fx, 0xFF808080, 64, 48, blue);
  EXPECT_EQ(opaque.pixel(32, 24), 0xFF808080u);
  EXPECT_EQ(qBlue(opaque.pixel(0, 0)), qRed(opaque.pixel(0, 0))) << "a vignetted corner keeps no blue";
  EXPECT_EQ(opaque, throughFx(fx, 0xFF808080, 64, 48, 0xFFFF0000)) << "nothing of the background shows";
  // A half-clear world is blended over it: the blue shows through.
  const QRgb see = throughFx(fx, 0x80404040, 64, 48, blue).pixel(32, 24);
  EXPECT_EQ(qAlpha(see), 0xFF);
  EXPECT_NEAR(qRed(see), 0x20, 1);
  EXPECT_NEAR(qBlue(see), 0x20 + 0xFF * 127 / 255, 2);
  // And the opaque world after it covers the view again.
  EXPECT_EQ(throughFx(fx, 0xFF808080, 64, 48, blue), opaque);
}

// A white block on black through a grade that changes no colour and only
// blooms: the block glows into the black round it as the bright pass
// blurred by a Gaussian of 4.8 zoomed pixels would, evenly on every side;
// a grey block below the threshold, or a detail level under 2, adds nothing.
TEST(ScreenFx, WhatIsBrighterThanTheThresholdGlowsIntoWhatLiesRoundIt) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  ScreenGrade bloom;
  bloom.bloom = 0.8;
  bloom.bloomThreshold = 0.5;
  fx.setGrade(bloom, true);
  constexpr int kW = 160;
  constexpr int kH = 96;
  const engine::Rect block = engine::Rect::fromLTWH(64, 40, 24, 16);
  const auto draw = [&](QRgb colour) {
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    const engine::PostProcess::SubtreeStep world = [&](engine::Canvas& c) {
      if (ScreenFx::pass() == ScreenPass::hud) return;
      engine::Paint p;
      p.isAntiAlias = false;
      p.color = engine::Color::fromArgb32(0xFF000000);
      c.drawRect(engine::Rect::fromLTWH(0, 0, kW, kH), p);
      p.color = engine::Color::fromArgb32(colour);
      c.drawRect(block, p);
    };
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    fx.render(canvas, engine::Vector2(kW, kH), world);
    return image;
  };
  const QImage glow = draw(0xFFFFFFFF);
  // The bright pass of white: (255 - 0.5 * 255) * 0.8 / 0.5; the blur's
  // deviation 4.8 pixels at the zoom of 3.
  const double bright = (255 - 127.5) * 1.6;
  const double sigma = 4.8 * 3;
  const auto share = [sigma](double from, double to, double at) {
    return 0.5 * (std::erf((to - at) / (sigma * std::sqrt(2.0))) - std::erf((from - at) / (sigma * std::sqrt(2.0))));
  };
  const auto expected = [&](int x, int y) {
    return bright * share(block.left, block.right, x + 0.5) * share(block.top, block.bottom, y + 0.5);
  };
  struct Probe {
    int x;
    int y;
  };
  for (const Probe p : {Probe{60, 47}, Probe{56, 47}, Probe{48, 47}, Probe{91, 47}, Probe{99, 47}, Probe{75, 36},
                        Probe{75, 30}, Probe{75, 60}, Probe{60, 36}, Probe{30, 47}}) {
    const QRgb got = glow.pixel(p.x, p.y);
    EXPECT_NEAR(qRed(got), expected(p.x, p.y), 2 + 0.1 * expected(p.x, p.y)) << p.x << ", " << p.y;
    EXPECT_NEAR(qGreen(got), qRed(got), 1) << "white glows white";
    EXPECT_NEAR(qBlue(got), qRed(got), 1);
  }
  EXPECT_GT(qRed(glow.pixel(60, 47)), 20) << "right beside the block the glow is strong";
  EXPECT_NEAR(qRed(glow.pixel(60, 47)), qRed(glow.pixel(91, 47)), 2) << "as far out left as right";
  EXPECT_NEAR(qRed(glow.pixel(75, 36)), qRed(glow.pixel(75, 59)), 2) << "as far out above as below";
  EXPECT_EQ(glow.pixel(2, 2), 0xFF000000u) << "far from it nothing";
  EXPECT_EQ(glow.pixel(75, 47), 0xFFFFFFFFu);
  // Grey under the threshold: the picture as drawn.
  const QImage grey = draw(0xFF707070);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      ASSERT_EQ(grey.pixel(x, y), block.contains(engine::Vector2(x + 0.5, y + 0.5)) ? 0xFF707070u : 0xFF000000u)
          << x << ", " << y;
    }
  }
  // The bloom is of the two highest detail levels.
  detail = 1;
  EXPECT_EQ(draw(0xFFFFFFFF).pixel(60, 47), 0xFF000000u);
  detail = 2;
  EXPECT_EQ(draw(0xFFFFFFFF).pixel(60, 47), glow.pixel(60, 47));
}

// A cave's grade blooming from half brightness over a sand floor lit all
// over by bonfires: all of it lies above the bloom's threshold, so its glow
// lands on the floor itself. The glow takes only the room each pixel has
// left, so the floor is not washed out to white and its shading still shows;
// where the floor lies dark round a light the glow is as strong as before.
TEST(ScreenFx, AFloorLitAboveTheThresholdAllOverKeepsItsShadingUnderTheCavesBloom) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  ScreenGrade cave = ScreenGrade::forMood("undercroft", true);
  cave.bloomThreshold = 0.5;
  ASSERT_GT(cave.bloom, 0.5);
  ASSERT_LE(cave.bloomThreshold, 0.5);
  fx.setGrade(cave, true);
  constexpr int kW = 320;
  constexpr int kH = 120;
  // Two tones of lit sand side by side, a step of 20, 16 and 10 apart.
  const QRgb lit = qRgb(200, 160, 100);
  const QRgb shaded = qRgb(180, 144, 90);
  QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFF000000);
  const engine::PostProcess::SubtreeStep world = [&](engine::Canvas& c) {
    if (ScreenFx::pass() == ScreenPass::hud) return;
    engine::Paint p;
    p.isAntiAlias = false;
    p.color = engine::Color::fromArgb32(0xFF000000u | lit);
    c.drawRect(engine::Rect::fromLTWH(0, 0, kW / 2, kH), p);
    p.color = engine::Color::fromArgb32(0xFF000000u | shaded);
    c.drawRect(engine::Rect::fromLTWH(kW / 2, 0, kW / 2, kH), p);
  };
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    fx.render(canvas, engine::Vector2(kW, kH), world);
  }
  // Far from the step and the edges (over four deviations of the blur), the
  // glow there is each tone's own bright pass.
  const QRgb a = image.pixel(70, 60);
  const QRgb b = image.pixel(250, 60);
  const std::array<double, 20> grade = cave.colorMatrix();
  const std::array<double, 20> bright = cave.brightPassMatrix();
  const auto expected = [&](QRgb c, int row) {
    const double in[3] = {static_cast<double>(qRed(c)), static_cast<double>(qGreen(c)), static_cast<double>(qBlue(c))};
    double graded = grade[row * 5 + 4];
    for (int j = 0; j < 3; ++j) graded += grade[row * 5 + j] * in[j];
    graded = std::clamp(graded, 0.0, 255.0);
    const double glow = std::clamp(bright[row * 5 + row] * in[row] + bright[row * 5 + 4], 0.0, 255.0);
    return graded + glow * (255 - graded) / 255;
  };
  EXPECT_NEAR(qRed(a), expected(lit, 0), 4);
  EXPECT_NEAR(qGreen(a), expected(lit, 1), 4);
  EXPECT_NEAR(qBlue(a), expected(lit, 2), 4);
  EXPECT_NEAR(qRed(b), expected(shaded, 0), 4);
  EXPECT_NEAR(qGreen(b), expected(shaded, 1), 4);
  for (const QRgb p : {a, b}) {
    EXPECT_LT(qRed(p), 245) << "the lit floor is not washed out";
    EXPECT_LT(qGreen(p), 220);
  }
  EXPECT_GE(qRed(a) - qRed(b), 10) << "the floor's shading survives the glow";
  EXPECT_GE(qGreen(a) - qGreen(b), 8);
}

// Below ground the bloom is of the lights, not of the floor they light:
// sand lit round a camp's bonfires (as bright as the enhanced lighting
// leaves it) is graded and takes no glow, so it keeps its colour, while a
// white-hot flame on the dark rock beside it glows out over the rock as
// strongly as the cave's bloom reaches.
TEST(ScreenFx, TheCavesBloomGlowsRoundAFlameAndLeavesTheLitSandRoundItAsGraded) {
  constexpr int kW = 320;
  constexpr int kH = 120;
  const QRgb sand = qRgb(220, 186, 118);
  const QRgb rock = qRgb(30, 26, 34);
  const engine::Rect flame = engine::Rect::fromLTWH(228, 48, 24, 24);
  const auto draw = [&](int level) {
    bool enabled = true;
    int detail = level;
    ScreenFx fx = makeFx(enabled, detail);
    fx.setGrade(ScreenGrade::forMood("undercroft", true), true);
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    const engine::PostProcess::SubtreeStep world = [&](engine::Canvas& c) {
      if (ScreenFx::pass() == ScreenPass::hud) return;
      engine::Paint p;
      p.isAntiAlias = false;
      p.color = engine::Color::fromArgb32(0xFF000000u | sand);
      c.drawRect(engine::Rect::fromLTWH(0, 0, kW / 2, kH), p);
      p.color = engine::Color::fromArgb32(0xFF000000u | rock);
      c.drawRect(engine::Rect::fromLTWH(kW / 2, 0, kW / 2, kH), p);
      p.color = engine::Color::fromArgb32(0xFFFFF0C8u);
      c.drawRect(flame, p);
    };
    {
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      fx.render(canvas, engine::Vector2(kW, kH), world);
    }
    return image;
  };
  // The lowest level grades without a bloom: the picture to hold the glow against.
  const QImage plain = draw(1);
  const QImage bloomed = draw(3);
  for (const auto& [x, y] : {std::pair{40, 60}, {80, 30}, {100, 90}, {120, 60}}) {
    const QRgb was = plain.pixel(x, y);
    const QRgb got = bloomed.pixel(x, y);
    EXPECT_NEAR(qRed(got), qRed(was), 1) << "lit sand takes no glow at " << x << "," << y;
    EXPECT_NEAR(qGreen(got), qGreen(was), 1) << x << "," << y;
    EXPECT_NEAR(qBlue(got), qBlue(was), 1) << x << "," << y;
    EXPECT_LT(qRed(got), 245) << "and is not driven to white";
    EXPECT_GT(qRed(got), qGreen(got) + 20) << "it stays warm sand";
  }
  // Four pixels off the flame's edge, on the rock.
  const QRgb near = bloomed.pixel(224, 60);
  const QRgb dark = plain.pixel(224, 60);
  EXPECT_GE(qRed(near) - qRed(dark), 25) << "the flame glows out over the dark rock";
  EXPECT_GE(qGreen(near) - qGreen(dark), 15);
}

// A frame that follows one with nothing bright, or with a glow over less
// than a quarter of it, folds its rows into the bright pass as it grades them
// and lays the glow afterwards; one that follows a frame glowing over most
// of it folds them first. Both lay the same pixels: over a cleared view,
// over what was drawn (half-clear rows blended on) and into a picture of
// the effect's own, with the grade's vignette darkening the glow; after two
// lamps, and after a floor lit nearly all over.
TEST(ScreenFx, AGlowAfterADarkFrameIsTheGlowAfterABrightOne) {
  constexpr int kW = 96;
  constexpr int kH = 72;
  struct Case {
    const char* name;
    std::optional<QColor> clear;
    std::optional<engine::Rect> window;
  };
  const Case cases[] = {
      {"the whole view, cleared first", QColor(Qt::black), std::nullopt},
      {"the whole view over what was drawn", std::nullopt, std::nullopt},
      {"a window of the view over what was drawn", std::nullopt, engine::Rect::fromLTWH(5, 3, 80, 61)},
  };
  for (const bool litFloor : {false, true}) {
    for (const Case& c : cases) {
      bool enabled = true;
      const auto make = [&] {
        return ScreenFx(ScreenFx::Sources{.detail = [] { return 3; },
                                          .enabled = [&] { return enabled; },
                                          .gradeEnabled = [] { return true; },
                                          .screenWindow = [&] { return c.window; },
                                          .zoom = [] { return 2.0; }});
      };
      ScreenGrade grade = ScreenGrade::forMood("night_reign", false);
      grade.bloom = 0.9;
      grade.bloomThreshold = 0.45;
      grade.vignette = 0.5;
      const auto draw = [&](ScreenFx& fx, bool bright) {
        QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
        image.fill(0xFF3060A0);
        const engine::PostProcess::SubtreeStep world = [&](engine::Canvas& canvas) {
          if (ScreenFx::pass() == ScreenPass::hud) return;
          for (int y = 0; y < kH; ++y) {
            engine::Paint p;
            const int alpha = y >= 30 && y < 37 ? 0x90 : 0xFF;
            p.color = engine::Color::fromArgb32(static_cast<std::uint32_t>(alpha) << 24 |
                                                static_cast<std::uint32_t>(y) << 16 | 0x2000u | 0x30u);
            p.isAntiAlias = false;
            p.blendMode = engine::BlendMode::src;
            canvas.drawRect(engine::Rect::fromLTWH(0, y, kW, 1), p);
          }
          if (!bright) return;
          engine::Paint lamp;
          lamp.isAntiAlias = false;
          lamp.color = engine::Color::fromArgb32(0xFFFFF0C0);
          canvas.drawRect(engine::Rect::fromLTWH(30, 24, 12, 18), lamp);
          lamp.color = engine::Color::fromArgb32(0xFFE0FFFF);
          canvas.drawRect(engine::Rect::fromLTWH(70, 50, 6, 6), lamp);
          if (!litFloor) return;
          lamp.color = engine::Color::fromArgb32(0xFFF8E8C8);
          canvas.drawRect(engine::Rect::fromLTWH(4, 6, 88, 20), lamp);
          canvas.drawRect(engine::Rect::fromLTWH(4, 44, 60, 24), lamp);
        };
        {
          QPainter painter(&image);
          engine::QPainterCanvas canvas(painter);
          if (c.clear) canvas.fillBeforeFirstDrawing(*c.clear);
          fx.render(canvas, engine::Vector2(kW, kH), world);
        }
        return image;
      };
      ScreenFx afterBright = make();
      ScreenFx afterDark = make();
      ScreenFx plain = make();
      afterBright.setGrade(grade, true);
      afterDark.setGrade(grade, true);
      ScreenGrade noBloom = grade;
      noBloom.bloom = 0;
      plain.setGrade(noBloom, true);
      (void)draw(afterBright, true);
      (void)draw(afterDark, false);
      const QImage first = draw(afterBright, true);
      const QImage second = draw(afterDark, true);
      const QImage without = draw(plain, true);
      int glowing = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          ASSERT_EQ(first.pixel(x, y), second.pixel(x, y))
              << c.name << (litFloor ? ", a lit floor" : ", two lamps") << " at " << x << ", " << y;
          glowing += first.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
        }
      }
      EXPECT_GT(glowing, 400) << c.name << ": the lamps glow round them";
      // And a dark frame after the bright ones is the frame without bloom.
      const QImage dark = draw(afterDark, false);
      EXPECT_EQ(dark, draw(plain, false)) << c.name;
    }
  }
}

// The graded world goes straight into the pixels of the picture the canvas
// paints (a window's, or an image's), rather than into a picture of its own
// that is then drawn back; either way the same pixels land, whether the
// canvas was to clear first or not, over the whole view or a window of it,
// on opaque and half-clear rows alike, and on rows where only a pixel or
// a few lie half clear (a shimmering band's edge), which glow as well, in
// a window's picture with an alpha channel or without. A frozen frame is
// drawn back.
TEST(ScreenFx, TheGradeWrittenIntoTheCanvasPixelsIsTheGradeDrawnBack) {
  struct Case {
    const char* name;
    std::optional<QColor> clear;
    std::optional<engine::Rect> window;
    // Rows 20-25 half clear all across, or only at these columns.
    std::vector<int> openColumns = {};
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
  };
  const Case cases[] = {
      {"the whole view, cleared first", QColor(Qt::black), std::nullopt},
      {"the whole view over what was drawn", std::nullopt, std::nullopt},
      {"a window of the view, cleared first", QColor(10, 20, 30), engine::Rect::fromLTWH(7, 5, 50, 31)},
      {"a window of the view over what was drawn", std::nullopt, engine::Rect::fromLTWH(7, 5, 50, 31)},
      {"an open pixel at the left edge, cleared first", QColor(Qt::black), std::nullopt, {0}},
      {"an open pixel at the right edge, cleared first", QColor(40, 0, 90), std::nullopt, {66}},
      {"open pixels apart in a row, cleared first", QColor(Qt::black), std::nullopt, {3, 30, 31, 60}},
      {"open pixels in a window, cleared first", QColor(10, 20, 30), engine::Rect::fromLTWH(7, 5, 50, 31), {7, 56}},
      {"open pixels over what was drawn", std::nullopt, std::nullopt, {0, 66}},
      {"open pixels in a picture without alpha", QColor(Qt::black), std::nullopt, {0, 40},
       QImage::Format_RGB32},
      {"half-clear rows in a picture without alpha", QColor(Qt::black), std::nullopt, {}, QImage::Format_RGB32},
  };
  constexpr int kW = 67;
  constexpr int kH = 43;
  for (const Case& c : cases) {
    const auto draw = [&](bool frozen, std::size_t* writtenInPlace) {
      bool enabled = true;
      int detail = 3;
      ScreenFx fx(ScreenFx::Sources{.detail = [&] { return detail; },
                                    .enabled = [&] { return enabled; },
                                    .gradeEnabled = [] { return true; },
                                    .screenWindow = [&] { return c.window; },
                                    .zoom = [] { return 1.0; }});
      ScreenGrade grade = ScreenGrade::forMood("night_reign", false);
      fx.setGrade(grade, true);
      if (frozen) fx.freeze(10);
      QImage image(kW, kH, c.format);
      image.fill(0xFF3060A0);
      // Rows of every colour, and a band of half-clear rows (or of rows
      // half clear at a few columns, near a bright spot that glows).
      const engine::PostProcess::SubtreeStep world = [&](engine::Canvas& canvas) {
        if (ScreenFx::pass() == ScreenPass::hud) return;
        const auto colour = [](int y, int alpha) {
          return engine::Color::fromArgb32(static_cast<std::uint32_t>(alpha) << 24 |
                                           static_cast<std::uint32_t>(y * 5) << 16 |
                                           static_cast<std::uint32_t>(255 - y * 4) << 8 | 0x40u);
        };
        for (int y = 0; y < kH; ++y) {
          engine::Paint p;
          const bool band = y >= 20 && y < 26;
          p.color = colour(y, band && c.openColumns.empty() ? 0x80 : 0xFF);
          p.isAntiAlias = false;
          p.blendMode = engine::BlendMode::src;
          canvas.drawRect(engine::Rect::fromLTWH(0, y, kW, 1), p);
          if (!band) continue;
          // Faint, so the glow laid over them outgrows their alpha.
          p.color = colour(y, 0x30);
          for (const int x : c.openColumns) canvas.drawRect(engine::Rect::fromLTWH(x, y, 1, 1), p);
        }
        if (!c.openColumns.empty()) {
          // Bright all round the open pixels, which their glow covers.
          engine::Paint bright;
          bright.color = engine::Color::fromArgb32(0xFFFFFFF0u);
          bright.isAntiAlias = false;
          bright.blendMode = engine::BlendMode::src;
          for (int y = 17; y < 29; ++y) {
            for (int x = 0; x < kW; ++x) {
              const bool open = y >= 20 && y < 26 &&
                                std::find(c.openColumns.begin(), c.openColumns.end(), x) != c.openColumns.end();
              if (!open) canvas.drawRect(engine::Rect::fromLTWH(x, y, 1, 1), bright);
            }
          }
        }
      };
      {
        QPainter painter(&image);
        engine::QPainterCanvas canvas(painter);
        if (c.clear) canvas.fillBeforeFirstDrawing(*c.clear);
        fx.render(canvas, engine::Vector2(kW, kH), world);
      }
      *writtenInPlace = fx.framesWrittenInPlace();
      return image;
    };
    std::size_t direct = 0;
    std::size_t drawnBack = 0;
    const QImage written = draw(false, &direct);
    const QImage copied = draw(true, &drawnBack);
    EXPECT_EQ(direct, 1u) << c.name;
    EXPECT_EQ(drawnBack, 0u) << c.name;
    ASSERT_EQ(written.size(), copied.size());
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(written.pixel(x, y), copied.pixel(x, y)) << c.name << " at " << x << ", " << y;
      }
    }
  }
}

// The grade of one premultiplied pixel worked out plainly, channel by
// channel, from the grade's matrix in 8-bit fixed point.
QRgb gradedByHand(const ScreenGrade& grade, QRgb p) {
  const std::array<double, 20> m = grade.colorMatrix();
  const int a = qAlpha(p);
  const int in[3] = {qRed(p), qGreen(p), qBlue(p)};
  int out[3];
  for (int i = 0; i < 3; ++i) {
    int sum = static_cast<int>(std::lround(m[i * 5 + 4] * 256 / 255)) * a;
    for (int j = 0; j < 3; ++j) sum += static_cast<int>(std::lround(m[i * 5 + j] * 256)) * in[j];
    out[i] = std::clamp(sum >> 8, 0, a);
  }
  return qRgba(out[0], out[1], out[2], a);
}

TEST(ScreenFx, EveryPixelIsGradedAsTheMatrixSays) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  // A width that is no multiple of eight, so the row ends are graded too,
  // and pixels of every alpha, premultiplied.
  constexpr int kW = 67;
  constexpr int kH = 5;
  QImage world(kW, kH, QImage::Format_ARGB32_Premultiplied);
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int a = (x + y) % 3 == 0 ? 255 : static_cast<int>(next() % 256);
      const auto c = [&] { return static_cast<int>(next() % static_cast<std::uint32_t>(a + 1)); };
      world.setPixel(x, y, qRgba(c(), c(), c(), a));
    }
  }
  world.setPixel(0, 0, qRgba(255, 255, 255, 255));
  world.setPixel(1, 0, qRgba(0, 0, 0, 255));
  world.setPixel(2, 0, qRgba(0, 0, 0, 0));
  const engine::QtImage worldImage(world);
  const engine::PostProcess::SubtreeStep draw = [&](engine::Canvas& c) {
    if (ScreenFx::pass() == ScreenPass::hud) return;
    engine::Paint p;
    p.filterQuality = engine::FilterQuality::none;
    c.drawImageRect(worldImage, engine::Rect::fromLTWH(0, 0, kW, kH), engine::Rect::fromLTWH(0, 0, kW, kH), p);
  };
  for (const char* mood : {"surface", "night_reign", "lava", "underwater", "niflheim_frost"}) {
    ScreenGrade grade = ScreenGrade::forMood(mood, false);
    grade.vignette = 0;
    fx.setGrade(grade, true);
    QImage out(kW, kH, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
      QPainter painter(&out);
      engine::QPainterCanvas canvas(painter);
      fx.render(canvas, engine::Vector2(kW, kH), draw);
    }
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const QRgb want = gradedByHand(grade, world.pixel(x, y));
        const QRgb got = out.pixel(x, y);
        ASSERT_EQ(qAlpha(got), qAlpha(want)) << mood << " at " << x << "," << y;
        ASSERT_NEAR(qRed(got), qRed(want), 1) << mood << " at " << x << "," << y;
        ASSERT_NEAR(qGreen(got), qGreen(want), 1) << mood << " at " << x << "," << y;
        ASSERT_NEAR(qBlue(got), qBlue(want), 1) << mood << " at " << x << "," << y;
      }
    }
  }
}

// The grade's wide paths change no bit of what the one-by-one loop gives:
// random premultiplied pixels of every alpha, random coefficients within 16
// bits (negative ones too), vignette factors from 0 to 256 (and runs that
// leave whole blocks as they are), and rows whose ends fall at every place
// of a sixteen-pixel block.
TEST(ScreenFx, TheWideGradePathsGiveThePlainLoopsBits) {
  std::uint32_t seed = 987654321;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 40; ++round) {
    int coefficients[12];
    for (int i = 0; i < 12; ++i) {
      coefficients[i] = i % 4 == 3 ? static_cast<int>(next() % 201) - 100 : static_cast<int>(next() % 641) - 160;
    }
    const int w = 1 + round * 7 % 70;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    std::vector<std::uint16_t> vignette(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = x % 5 == 0 ? 255 : next() % 256;
      const auto c = [&] { return next() % (a + 1); };
      row[static_cast<std::size_t>(x)] = a << 24 | c() << 16 | c() << 8 | c();
      // Every third round leaves the row's middle half as it is, as the
      // vignette does away from the view's edges, so whole blocks of it do.
      const bool middle = round % 3 == 1 && x >= w / 4 && x < w - w / 4;
      vignette[static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(middle || x % 3 == 0 ? 256 : next() % 257);
    }
    std::vector<std::uint32_t> plain = row;
    const std::uint32_t plainAlphas = gradeRowAtMost(plain.data(), w, coefficients, vignette.data(), 1);
    for (const int widest : {8, 16}) {
      std::vector<std::uint32_t> wide = row;
      EXPECT_EQ(gradeRowAtMost(wide.data(), w, coefficients, vignette.data(), widest), plainAlphas)
          << widest << " wide, round " << round;
      EXPECT_EQ(wide, plain) << widest << " wide, round " << round << ", width " << w;
    }
  }
}

TEST(ScreenFx, AFlashBrightensTheViewAndAFreezeHoldsThePicture) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  fx.setGrade(ScreenGrade::neutral(), true);
  const QRgb grey = 0xFF404040;
  EXPECT_EQ(throughFx(fx, grey).pixel(5, 5), grey);
  fx.flash(0xFFDDE6FF, 0.42, 0.3);
  const QRgb lit = throughFx(fx, grey).pixel(5, 5);
  EXPECT_GT(qBlue(lit), 0x40 + 0.4 * 0xFF - 2);
  fx.update(0.31);
  EXPECT_EQ(throughFx(fx, grey).pixel(5, 5), grey);
  // Frozen, the world's picture stays what it was when the freeze began.
  fx.freeze(0.1);
  EXPECT_EQ(throughFx(fx, grey).pixel(5, 5), grey);
  const std::size_t drawnFrames = fx.framesRasterised();
  EXPECT_EQ(throughFx(fx, 0xFFFFFFFF).pixel(5, 5), grey);
  EXPECT_EQ(fx.framesRasterised(), drawnFrames);
  fx.update(0.2);
  EXPECT_EQ(throughFx(fx, 0xFFFFFFFF).pixel(5, 5), 0xFFFFFFFFu);
}

TEST(ScreenFx, ARecordingCanvasGetsTheWorldDrawnStraightThrough) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  engine::RecordingCanvas canvas;
  std::vector<ScreenPass> passes;
  const engine::PostProcess::SubtreeStep world = [&](engine::Canvas&) { passes.push_back(ScreenFx::pass()); };
  fx.render(canvas, engine::Vector2(100, 100), world);
  // The scene, then the interface layers over it; every child again after.
  EXPECT_EQ(passes, (std::vector<ScreenPass>{ScreenPass::scene, ScreenPass::hud}));
  EXPECT_EQ(ScreenFx::pass(), ScreenPass::all);
  EXPECT_EQ(fx.framesRasterised(), 0u);
  enabled = false;
  passes.clear();
  fx.render(canvas, engine::Vector2(100, 100), world);
  EXPECT_EQ(passes, (std::vector<ScreenPass>{ScreenPass::all}));
}

// The scene in one colour and a bar of the interface in another, each
// drawn only in its own pass.
QImage throughPasses(ScreenFx& fx, QRgb scene, QRgb hud, int w = 64, int h = 48) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFF000000);
  const engine::PostProcess::SubtreeStep world = [&](engine::Canvas& c) {
    engine::Paint p;
    p.isAntiAlias = false;
    if (ScreenFx::pass() != ScreenPass::hud) {
      p.color = engine::Color::fromArgb32(scene);
      c.drawRect(engine::Rect::fromLTWH(0, 0, w, h), p);
    }
    if (ScreenFx::pass() != ScreenPass::scene) {
      p.color = engine::Color::fromArgb32(hud);
      c.drawRect(engine::Rect::fromLTWH(0, 0, w, 8), p);
    }
  };
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    fx.render(canvas, engine::Vector2(w, h), world);
  }
  return image;
}

TEST(ScreenFx, AFreezeHoldsTheSceneWhileTheInterfacePassStaysLiveAndUngraded) {
  bool enabled = true;
  int detail = 3;
  ScreenFx fx = makeFx(enabled, detail);
  fx.setGrade(ScreenGrade::forMood("night_reign", false), true);
  fx.freeze(0.2);
  const QImage first = throughPasses(fx, 0xFF406080, 0xFFFF0000);
  EXPECT_NE(first.pixel(32, 30), 0xFF406080u) << "the scene is graded";
  EXPECT_EQ(first.pixel(32, 2), 0xFFFF0000u) << "the interface is not";
  const QImage held = throughPasses(fx, 0xFFFFFFFF, 0xFF00FF00);
  EXPECT_EQ(held.pixel(32, 30), first.pixel(32, 30)) << "the scene stands still";
  EXPECT_EQ(held.pixel(32, 2), 0xFF00FF00u) << "the interface moves on";
}

TEST(ScreenFx, CloseToDeathTheScreenGreysAndItsEdgesBeatRed) {
  EXPECT_NEAR(ScreenFx::heartbeat(0.08), 1.0, 1e-6);
  EXPECT_NEAR(ScreenFx::heartbeat(0.3), 0.6, 1e-3);
  EXPECT_LT(ScreenFx::heartbeat(0.65), 1e-6);
  double low = 0;
  bool enabled = true;
  int detail = 3;
  ScreenFx fx(ScreenFx::Sources{.detail = [&] { return detail; },
                                .enabled = [&] { return enabled; },
                                .gradeEnabled = [] { return false; },
                                .screenWindow = nullptr,
                                .zoom = [] { return 3.0; },
                                .lowHealth = [&] { return low; }});
  const QRgb colour = 0xFF2060C0;
  EXPECT_EQ(throughFx(fx, colour, 160, 100).pixel(80, 50), colour) << "no grade, no beat";
  low = 1;
  for (int i = 0; i < 60; ++i) fx.update(0.05);
  const QImage dying = throughFx(fx, colour, 160, 100);
  const QRgb centre = dying.pixel(80, 50);
  // Greyed: the blue and red of the fill come closer together.
  EXPECT_LT(qBlue(centre) - qRed(centre), qBlue(colour) - qRed(colour) - 40);
  // The corners are tinted toward a dark red rim.
  const QRgb corner = dying.pixel(1, 1);
  EXPECT_LT(qBlue(corner), qBlue(centre) - 20);
  EXPECT_GT(static_cast<double>(qRed(corner)) / qBlue(corner), static_cast<double>(qRed(centre)) / qBlue(centre) + 0.1);
  // Healed, the level snaps to nothing and the picture is the fill again.
  low = 0;
  for (int i = 0; i < 80; ++i) fx.update(0.05);
  EXPECT_EQ(throughFx(fx, colour, 160, 100).pixel(1, 1), colour);
}

// Online the world shows in a window with the interface round it: the
// rim beats over that window's own corners, at its full colour there at
// the beat's peak (0xD0400000 times the level), not under the panels.
TEST(ScreenFx, AtTheBeatsPeakTheWorldWindowsCornerTakesTheRimsFullColourTimesTheLevel) {
  const engine::Rect window = engine::Rect::fromLTWH(303, 80, 994, 880);
  const double level = 0.6;
  bool enabled = true;
  ScreenFx fx(ScreenFx::Sources{.detail = [] { return 3; },
                                .enabled = [&] { return enabled; },
                                .gradeEnabled = [] { return false; },
                                .screenWindow = [&]() -> std::optional<engine::Rect> { return window; },
                                .zoom = [] { return 3.0; },
                                .lowHealth = [&] { return level; }});
  const QRgb colour = 0xFF787A88;
  // The level settles (a time constant of 0.35 s).
  for (int i = 0; i < 200; ++i) fx.update(0.05);
  // One beat's period in small steps: the corner at its reddest.
  int leastGreen = 256;
  QRgb centre = 0;
  QRgb reddest = 0;
  for (int i = 0; i < 200; ++i) {
    fx.update(1.0 / 400);
    const QImage shot = throughFx(fx, colour, 1600, 1000);
    const QRgb corner = shot.pixel(303, 80);
    if (qGreen(corner) < leastGreen) {
      leastGreen = qGreen(corner);
      reddest = corner;
      centre = shot.pixel(800, 520);
    }
  }
  // At the very corner the rim is at its last stop (its small picture,
  // smoothed up, takes a little of the next texel in); the fill under it
  // is greyed as the centre is.
  const double a = (0xD0 / 255.0) * level;
  const auto expect = [&](int rim, int under) { return rim * level + under * (1 - a); };
  EXPECT_NEAR(qRed(reddest), expect(0x40, qRed(centre)), 8);
  EXPECT_NEAR(qGreen(reddest), expect(0, qGreen(centre)), 8);
  EXPECT_NEAR(qBlue(reddest), expect(0, qBlue(centre)), 8);
  // Outside the window the rim lays nothing.
  EXPECT_EQ(throughFx(fx, colour, 1600, 1000).pixel(100, 40), 0xFF000000u);
}

TEST(StormLightning, StrikesEveryFourteenToFortySecondsWithAFlickerAndThunder) {
  // A fixed run of draws: next strike, flicker chance, flicker delay, thunder delay.
  std::vector<double> draws{0.5, 0.1, 0.5, 0.25};
  std::size_t next = 0;
  StormLightning storm([&] { return draws[next++ % draws.size()]; });
  std::vector<double> flashes;
  int thunders = 0;
  const auto step = [&](bool active, double dt) {
    storm.update(
        active, [&](double s) { flashes.push_back(s); }, [&] { ++thunders; }, dt);
  };
  step(true, 13.9);
  EXPECT_TRUE(flashes.empty());
  step(true, 0.2);
  ASSERT_EQ(flashes.size(), 1u);
  EXPECT_EQ(flashes[0], 1.0);
  EXPECT_NEAR(storm.nextStrike(), 14 + 26 * 0.5, 1e-12);
  EXPECT_NEAR(storm.afterFlash(), 0.09 + 0.1 * 0.5, 1e-12);
  EXPECT_NEAR(storm.thunderIn(), 0.5 + 2 * 0.25, 1e-12);
  step(true, 0.15);
  ASSERT_EQ(flashes.size(), 2u);
  EXPECT_EQ(flashes[1], 0.7);
  EXPECT_EQ(thunders, 0);
  // The storm passes before the thunder: it never comes, and a strike due
  // soon waits at least 7 s once it storms again.
  step(false, 0.1);
  EXPECT_EQ(storm.thunderIn(), -1);
  step(true, 5);
  EXPECT_EQ(thunders, 0);
  StormLightning soon([] { return 0.0; });
  soon.update(
      true, [](double) {}, [] {}, 11);
  soon.update(
      false, [](double) {}, [] {}, 0.1);
  EXPECT_EQ(soon.nextStrike(), 7);
  StormLightning later([] { return 0.0; });
  later.update(
      false, [](double) {}, [] {}, 0.1);
  EXPECT_EQ(later.nextStrike(), 14);
}

TEST(FrameWatchdog, StepsDownAfterThreeSlowSecondsAndAnnouncesOnce) {
  FrameWatchdog dog;
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(dog.tick(0.016));
  EXPECT_EQ(dog.level(), 3);
  // One long frame is not slowness.
  EXPECT_FALSE(dog.tick(0.5));
  for (int i = 0; i < 30; ++i) (void)dog.tick(0.010);
  EXPECT_EQ(dog.level(), 3);
  int announced = 0;
  for (int i = 0; i < 200; ++i) announced += dog.tick(0.03) ? 1 : 0;
  EXPECT_EQ(dog.level(), 2);
  EXPECT_EQ(announced, 1);
  for (int i = 0; i < 1000; ++i) announced += dog.tick(0.03) ? 1 : 0;
  EXPECT_EQ(dog.level(), 0);
  EXPECT_EQ(announced, 1);
  dog.reset();
  EXPECT_EQ(dog.level(), 3);
  for (int i = 0; i < 200; ++i) announced += dog.tick(0.03) ? 1 : 0;
  EXPECT_EQ(dog.level(), 2);
  EXPECT_EQ(announced, 1) << "only the first step down of its life is told";
}

TEST(Daylight, TheSunFollowsTheHour) {
  EXPECT_EQ(Daylight::strength(0), 1);
  EXPECT_EQ(Daylight::strength(0.75), 0.25);
  EXPECT_NEAR(Daylight::sunSlope(5), -0.55, 1e-12);
  EXPECT_NEAR(Daylight::sunSlope(12.5), 0, 1e-12);
  EXPECT_NEAR(Daylight::sunSlope(23), 0.55, 1e-12);
  EXPECT_EQ(Daylight::elevation(5), 0);
  EXPECT_EQ(Daylight::elevation(20), 0);
  EXPECT_NEAR(Daylight::elevation(12.5), 1, 1e-12);
  EXPECT_NEAR(Daylight::elevation(8.75), std::sin(3.141592653589793 / 4), 1e-12);
  EXPECT_EQ(Daylight::lerpArgb(0xFFFFB048, 0x00FFF2C8, 0.5), 0xFFFFD188u);
}

TEST(DaylightPlacement, ShaftsFallBelowCanopyEdgesAndLoneTrees) {
  for (const auto& [gid, canopy] : std::vector<std::pair<std::int32_t, bool>>{{4199, false},
                                                                              {4200, true},
                                                                              {5161, true},
                                                                              {5162, false},
                                                                              {5199, false},
                                                                              {5797, true},
                                                                              {5798, false},
                                                                              {13074, true},
                                                                              {0, false},
                                                                              {-4, false}}) {
    EXPECT_EQ(DaylightPlacement::isCanopyGid(gid), canopy) << gid;
  }
  EXPECT_EQ(DaylightPlacement::hash(3, 4, 1), DaylightPlacement::hash(3, 4, 1));
  EXPECT_LT(DaylightPlacement::hash(-7, 1 << 30, 5), 1u << 30);
  // A wide band of canopy three rows high: only its lowest row is an edge.
  sim::TileMatrix overlay(6, sim::TileRow(200, 0));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 200; ++c) overlay[r][c] = 4300;
  }
  const auto shafts = DaylightPlacement::placeShafts(nullptr, 199, 5, 0, 0, &overlay);
  ASSERT_FALSE(shafts.empty());
  EXPECT_LE(shafts.size(), DaylightPlacement::kMaxShafts);
  for (const SunShaft& s : shafts) {
    EXPECT_EQ(s.top, 3 * 16 - 10);
    EXPECT_FALSE(s.lone);
  }
  EXPECT_EQ(DaylightPlacement::placeShafts(nullptr, 199, 5, 0, 0, &overlay).size(), shafts.size())
      << "the same view, the same shafts";
  const auto dapples = DaylightPlacement::placeDapples(199, 5, 0, 0, &overlay);
  ASSERT_FALSE(dapples.empty());
  for (const Dapple& d : dapples) EXPECT_TRUE(d.row == 3 || d.row == 4);
  // A tree two tiles high is one candidate, at its lower tile.
  sim::TileMatrix items(4, sim::TileRow(4000, 0));
  for (int c = 0; c < 4000; c += 2) items[1][c] = items[2][c] = 3521;
  for (const SunShaft& s : DaylightPlacement::placeShafts(&items, 3999, 3, 0, 0, nullptr)) {
    EXPECT_TRUE(s.lone);
    EXPECT_EQ(s.top, 3 * 16 - 10);
  }
  EXPECT_TRUE(DaylightPlacement::placeShafts(nullptr, 10, 10, 0, 0, nullptr).empty());
}

TEST(DaylightLayer, ShaftsShowByDayOnTheSurfaceWhileSwitchedOn) {
  sim::TileMatrix overlay(6, sim::TileRow(60, 0));
  for (int c = 0; c < 60; ++c) overlay[2][c] = 4300;
  double night = 0;
  bool on = true;
  DaylightLayer layer({.visibleWorldRect = [] { return engine::Rect::fromLTWH(0, 0, 960, 96); },
                       .detail = [] { return 3; },
                       .enabled = [&] { return on; },
                       .nightFactor = [&] { return night; },
                       .hour = [] { return 12.5; },
                       .items = [] { return nullptr; },
                       .overlay = [&] { return &overlay; }},
                      0);
  const auto drawn = [&] {
    engine::RecordingCanvas canvas;
    layer.update(0.1);
    layer.render(canvas);
    return canvas.commands().size();
  };
  layer.setFloor(false, SunTone{});
  EXPECT_EQ(drawn(), 0u) << "not a surface floor";
  layer.setFloor(true, SunTone{});
  EXPECT_GT(drawn(), 0u);
  EXPECT_FALSE(layer.shafts().empty());
  night = 0.995;
  EXPECT_EQ(drawn(), 0u) << "too dark for shafts";
  EXPECT_TRUE(layer.shafts().empty());
  night = 0;
  on = false;
  EXPECT_EQ(drawn(), 0u) << "switched off";
}

TEST(DaylightPlacement, GrassIsTheGrassTilesAndTheLeafyBiomesGround) {
  std::optional<sim::EditorAutotileCategory> forest;
  std::optional<sim::EditorAutotileCategory> bare;
  for (const sim::EditorAutotileCategory& c : sim::EditorAutotileCategories::buildAll()) {
    if (c.id == "elvish_forest") forest = c;
    if (c.id == "north_sea") bare = c;
  }
  ASSERT_TRUE(forest && bare);
  const struct {
    std::int32_t gid;
    bool grass;
  } cases[] = {{0, false},          {-5, false},          {3909, false},
               {3910, true},        {3969, true},         {13000, true},
               {13001, true},       {13002, false},       {forest->fillGid(), true},
               {forest->tileBase(), true}, {forest->wallBase(), false}, {bare->fillGid(), false},
               {3970, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(DaylightPlacement::isGrassGid(c.gid), c.grass) << c.gid;
    EXPECT_EQ(DaylightPlacement::isGrassGid(c.gid), c.grass) << c.gid << " asked again";
  }
}

namespace {
// The rectangles a recorded frame drew through `mode` with width x height.
std::vector<engine::RecordingCanvas::Command> rectsOf(const engine::RecordingCanvas& canvas, engine::BlendMode mode,
                                                      double w, double h) {
  std::vector<engine::RecordingCanvas::Command> out;
  for (const auto& c : canvas.draws()) {
    if (c.op == engine::RecordingCanvas::Op::drawRect && c.paint.blendMode == mode && c.rect.width() == w &&
        c.rect.height() == h)
      out.push_back(c);
  }
  return out;
}
}  // namespace

TEST(DaylightLayer, PollenDriftsThroughTheShaftsGlintingAndLeavesFallAsSharpPixels) {
  sim::TileMatrix overlay(6, sim::TileRow(60, 0));
  for (int c = 0; c < 60; ++c) overlay[2][c] = 4300;
  int detail = 3;
  DaylightLayer layer({.visibleWorldRect = [] { return engine::Rect::fromLTWH(0, 0, 960, 96); },
                       .detail = [&] { return detail; },
                       .enabled = [] { return true; },
                       .nightFactor = [] { return 0.0; },
                       .hour = [] { return 12.5; },
                       .items = [] { return nullptr; },
                       .overlay = [&] { return &overlay; }},
                      0);
  layer.setFloor(true, SunTone{});
  std::size_t pollen = 0;
  std::size_t glints = 0;
  std::size_t leaves = 0;
  for (int frame = 0; frame < 300; ++frame) {
    engine::RecordingCanvas canvas;
    layer.update(1.0 / 30);
    layer.render(canvas);
    for (const auto& c : rectsOf(canvas, engine::BlendMode::plus, 1, 1)) {
      EXPECT_EQ(c.paint.color.toArgb32() & 0xFFFFFFu, 0xFFEBB0u);
      EXPECT_EQ(c.rect.left, std::floor(c.rect.left)) << "on whole pixels";
      ++pollen;
    }
    const auto across = rectsOf(canvas, engine::BlendMode::plus, 3, 1);
    glints += across.size();
    EXPECT_EQ(across.size(), rectsOf(canvas, engine::BlendMode::plus, 1, 3).size()) << "each glint is a cross";
    for (const auto& c : across) {
      EXPECT_EQ(c.paint.color.toArgb32() & 0xFFFFFFu, SunTone{}.shaftArgb(1) & 0xFFFFFFu);
      // The grain lies somewhere in the glint's middle pixel, where a shaft is bright.
      double brightest = 0;
      for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
          brightest = std::max(brightest, layer.shaftLightAt(c.rect.left + 1 + i / 8.0, c.rect.top + j / 8.0, 0));
        }
      }
      EXPECT_GT(brightest, 0.34) << "glints sit in a shaft";
    }
    for (const double w : {1.0, 2.0}) {
      for (const auto& c : rectsOf(canvas, engine::BlendMode::srcOver, w, 1)) {
        const std::uint32_t rgb = c.paint.color.toArgb32() | 0xFF000000u;
        EXPECT_NE(std::find(DaylightLayer::kLeafArgb.begin(), DaylightLayer::kLeafArgb.end(), rgb),
                  DaylightLayer::kLeafArgb.end());
        ++leaves;
      }
    }
  }
  EXPECT_GT(pollen, 0u);
  EXPECT_GT(glints, 0u);
  EXPECT_GT(leaves, 0u);

  // With the effects dialled right down the shafts still fall, but nothing drifts.
  detail = 0;
  layer.setFloor(true, SunTone{});
  engine::RecordingCanvas canvas;
  for (int frame = 0; frame < 60; ++frame) layer.update(1.0 / 30);
  layer.render(canvas);
  EXPECT_EQ(layer.particles().count(), 0u);
  EXPECT_FALSE(canvas.draws().empty());
  // At the middle level pollen drifts but no leaf falls.
  detail = 1;
  for (int frame = 0; frame < 120; ++frame) layer.update(1.0 / 30);
  EXPECT_GT(layer.particles().count(), 0u);
  for (std::size_t i = 0; i < layer.particles().count(); ++i) {
    EXPECT_EQ(layer.particles().kind(i), MoodParticle::spore);
  }
}

TEST(DaylightLayer, TheViewCountsInThousandsOfTilesWithinBounds) {
  EXPECT_NEAR(DaylightLayer::areaFactor(engine::Rect::fromLTWH(0, 0, 640, 360)), 0.9, 1e-12);
  EXPECT_EQ(DaylightLayer::areaFactor(engine::Rect::fromLTWH(0, 0, 16, 16)), 0.4);
  EXPECT_EQ(DaylightLayer::areaFactor(engine::Rect::fromLTWH(0, 0, 64000, 64000)), 2.5);
}

namespace {
struct GroundScene {
  sim::TileMatrix ground = sim::TileMatrix(12, sim::TileRow(40, 3920));
  sim::TileMatrix overlay = sim::TileMatrix(12, sim::TileRow(40, 0));
  int detail = 3;
  double hour = 12.5;
  GroundScene() {
    for (int c = 0; c < 40; ++c) overlay[3][c] = 4300;
  }
  DaylightSources sources() {
    return {.visibleWorldRect = [] { return engine::Rect::fromLTWH(0, 0, 640, 192); },
            .detail = [this] { return detail; },
            .enabled = [] { return true; },
            .nightFactor = [] { return 0.0; },
            .hour = [this] { return hour; },
            .items = [] { return nullptr; },
            .overlay = [this] { return &overlay; },
            .ground = [this] { return &ground; }};
  }
};
}  // namespace

TEST(DaylightGroundLayer, DapplesAreCellsOfOneSeededPatternLeaningWithTheSun) {
  GroundScene scene;
  DaylightGroundLayer noon(scene.sources(), 0);
  GroundScene dawnScene;
  dawnScene.hour = 5;
  DaylightGroundLayer dawn(dawnScene.sources(), 0);
  const QImage* pattern = noon.shadePattern();
  ASSERT_NE(pattern, nullptr);
  ASSERT_EQ(pattern->size(), QSize(64, 16));
  const QImage* again = dawn.shadePattern();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*pattern, *again) << "the same shade in every layer and run";
  for (int cell = 0; cell < 4; ++cell) {
    int solid = 0;
    int edge = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 16 * cell; x < 16 * cell + 16; ++x) {
        const QRgb p = pattern->pixel(x, y);
        EXPECT_EQ(qRed(p) | qGreen(p) | qBlue(p), 0) << "black";
        const int a = qAlpha(p);
        EXPECT_TRUE(a == 0 || a == 128 || a == 255) << a << " is hard-edged";
        solid += a == 255 ? 1 : 0;
        edge += a == 128 ? 1 : 0;
      }
    }
    EXPECT_GT(solid, 0) << cell;
    EXPECT_GT(edge, 0) << cell;
  }
  EXPECT_NE(pattern->copy(0, 0, 16, 16), pattern->copy(16, 0, 16, 16)) << "the cells differ";

  for (DaylightGroundLayer* layer : {&noon, &dawn}) {
    layer->setFloor(true, SunTone{});
    layer->update(0.4);
  }
  ASSERT_FALSE(noon.dapples().empty());
  for (DaylightGroundLayer* layer : {&noon, &dawn}) {
    engine::RecordingCanvas canvas;
    layer->render(canvas);
    std::size_t drawn = 0;
    for (const auto& c : canvas.draws()) {
      // The grass waves are laid from a picture of their own.
      if (c.op != engine::RecordingCanvas::Op::drawImageRect || c.image == layer->grassGlow()) continue;
      EXPECT_NE(c.image, nullptr);
      EXPECT_EQ(c.paint.blendMode, engine::BlendMode::multiply);
      EXPECT_EQ(c.paint.filterQuality, engine::FilterQuality::none);
      EXPECT_EQ(c.rect.width(), 16);
      EXPECT_EQ(c.source.width(), 16);
      const Dapple& d = layer->dapples()[drawn++];
      EXPECT_EQ(c.source.left, 16.0 * d.variant);
      EXPECT_NEAR(c.paint.color.a, 0.24 * (0.2 * Daylight::gust(0.4) + 0.8) * d.strength, 1e-6);
      const double dx = c.rect.left - d.col * 16.0;
      const double dy = c.rect.top - d.row * 16.0;
      EXPECT_LE(std::fabs(dy), 1);
      if (layer == &noon) {
        EXPECT_LE(std::fabs(dx), 2) << "a noon sun casts straight down";
      } else if (d.depth == 2) {
        EXPECT_LE(dx, -7) << "a low sun pushes deeper shade further";
        EXPECT_GE(dx, -11);
      } else {
        EXPECT_LE(dx, -2);
        EXPECT_GE(dx, -7);
      }
    }
    EXPECT_EQ(drawn, layer->dapples().size());
  }
}

TEST(DaylightGroundLayer, GrassWavesBlendEachLitTileBetweenItsCornersAndStopAtItsEdges) {
  GroundScene scene;
  // A column of stone cuts every row of grass in two.
  for (auto& row : scene.ground) row[10] = 10;
  DaylightGroundLayer layer(scene.sources(), 0);
  layer.setFloor(true, SunTone{});
  double time = 0;
  std::size_t runs = 0;
  std::size_t litTiles = 0;
  for (int frame = 0; frame < 40; ++frame) {
    layer.update(0.1);
    time += 0.1;
    engine::RecordingCanvas canvas;
    layer.render(canvas);
    const double g = Daylight::gust(time);
    const auto [originCol, originRow] = layer.grassGlowOrigin();
    for (const auto& c : canvas.draws()) {
      if (c.op != engine::RecordingCanvas::Op::drawImageRect || c.paint.blendMode != engine::BlendMode::plus) continue;
      ++runs;
      ASSERT_EQ(c.image, layer.grassGlow());
      EXPECT_NE(c.paint.filterQuality, engine::FilterQuality::none) << "smoothed across the tile, not blocks";
      // A whole row of whole tiles...
      EXPECT_EQ(c.rect.height(), 16);
      EXPECT_EQ(std::fmod(c.rect.left, 16), 0);
      EXPECT_EQ(std::fmod(c.rect.top, 16), 0);
      EXPECT_EQ(std::fmod(c.rect.width(), 16), 0);
      const int first = static_cast<int>(c.rect.left / 16);
      const int row = static_cast<int>(c.rect.top / 16);
      const int count = static_cast<int>(c.rect.width() / 16);
      EXPECT_NE(row, 3) << "no glow under the canopy";
      EXPECT_TRUE(first + count <= 10 || first > 10) << "no glow on stone";
      // ...from the middle of its first corner's pixel to the middle of its last.
      EXPECT_EQ(c.source.left, first - originCol + 0.5);
      EXPECT_EQ(c.source.top, row - originRow + 0.5);
      EXPECT_EQ(c.source.width(), count);
      EXPECT_EQ(c.source.height(), 1);
      const QImage& picture = layer.grassGlow()->image();
      for (int col = first; col <= first + count; ++col) {
        for (int r = row; r <= row + 1; ++r) {
          const QRgb p = picture.pixel(col - originCol, r - originRow);
          const double v = layer.grassBandAt(col * 16.0, r * 16.0, g);
          EXPECT_EQ(qAlpha(p), std::lround(v * 0.11 * 255)) << col << "," << r;
          EXPECT_LE(qAlpha(p), 28) << "a crest at full gust is 28 at most";
          // The glow's warm colour, premultiplied by its light.
          EXPECT_NEAR(qRed(p), 0xF4 * qAlpha(p) / 255.0, 1.0);
          EXPECT_NEAR(qGreen(p), 0xFF * qAlpha(p) / 255.0, 1.0);
          EXPECT_NEAR(qBlue(p), 0xC0 * qAlpha(p) / 255.0, 1.0);
        }
      }
      litTiles += static_cast<std::size_t>(count);
    }
  }
  EXPECT_GT(runs, 0u);
  EXPECT_GT(litTiles, runs) << "neighbouring lit tiles are laid as one run";

  scene.detail = 0;
  engine::RecordingCanvas canvas;
  layer.update(0.1);
  layer.render(canvas);
  for (const auto& c : canvas.draws()) {
    EXPECT_FALSE(c.op == engine::RecordingCanvas::Op::drawImageRect && c.paint.blendMode == engine::BlendMode::plus)
        << "no waves at the lowest level";
  }
  EXPECT_FALSE(canvas.draws().empty()) << "but the shade stays";
}

TEST(DaylightGroundLayer, AGrassWavesLightRisesSmoothlyAcrossATileAndLeavesOtherGroundDark) {
  // Only the grass tiles of row 1, columns 2 and 3, and nothing overhead.
  GroundScene scene;
  for (auto& row : scene.ground) std::fill(row.begin(), row.end(), 10);
  scene.ground[1][2] = 3920;
  scene.ground[1][3] = 3920;
  for (auto& row : scene.overlay) std::fill(row.begin(), row.end(), 0);
  DaylightGroundLayer layer(scene.sources(), 0);
  layer.setFloor(true, SunTone{});
  // Wait for a frame in which the wave lights one side of those tiles more than the other.
  bool found = false;
  for (int frame = 0; frame < 400 && !found; ++frame) {
    layer.update(0.05);
    QImage image(640, 192, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    {
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      layer.render(canvas);
    }
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const bool grass = y >= 16 && y < 32 && x >= 32 && x < 64;
        if (!grass) {
          ASSERT_EQ(image.pixel(x, y), 0xFF000000u) << "light at " << x << "," << y << " off the grass";
        } else if (qGreen(image.pixel(x, y)) > 0) {
          ++lit;
        }
      }
    }
    if (lit == 0) continue;
    // Along the middle row of the pair the light changes by small steps, many times.
    std::set<int> values;
    int biggestStep = 0;
    for (int x = 32; x < 64; ++x) {
      values.insert(qGreen(image.pixel(x, 24)));
      if (x > 32) {
        biggestStep = std::max(biggestStep, std::abs(qGreen(image.pixel(x, 24)) - qGreen(image.pixel(x - 1, 24))));
      }
    }
    if (values.size() < 6) continue;
    found = true;
    EXPECT_LE(biggestStep, 4) << "no hard edge inside the lit grass";
  }
  EXPECT_TRUE(found) << "the wave never lit the grass unevenly";
}

TEST(SunShaft, LightIsBrightestOnTheCentreLineAThirdOfTheWayDown) {
  const SunShaft s{.x = 100, .top = 0, .width = 20, .length = 64};
  EXPECT_NEAR(s.lightAt(100, 19.2, 0, 0), 1.0, 1e-9);
  EXPECT_NEAR(s.lightAt(100, 0, 0, 0), 0.7, 1e-9);
  EXPECT_NEAR(s.lightAt(105, 0, 0, 0), 0.35, 1e-9);
  EXPECT_EQ(s.lightAt(110, 0, 0, 0), 0);
  EXPECT_EQ(s.lightAt(100, 64, 0, 0), 0);
  EXPECT_EQ(s.lightAt(100, -1, 0, 0), 0);
  EXPECT_NEAR(s.lightAt(106, 50, 0.12, 0), SunShaft::fade(50.0 / 64), 1e-9) << "the line leans 6 px in 50";
}

TEST(CaveFogLayer, TheFogTakesTheHueOfTheLightThatReachesItAndIsADarkVeilWhereNoneDoes) {
  // A thick bank to look at.
  double bx = 0;
  for (double x = 0; x < 4000 && CaveFogField::density(bx, 20, 0) < 0.5; x += 3) bx = x;
  ASSERT_GT(CaveFogField::density(bx, 20, 0), 0.5);
  const engine::Rect view = engine::Rect::fromLTWH(bx * 16 - 160, 20 * 16 - 90, 320, 180);
  const auto c0 = static_cast<int>(std::floor(view.left / 16));
  const auto r0 = static_cast<int>(std::floor(view.top / 16));
  // A red light over the view's left half, none over its right.
  LightGrid grid(30, 20);
  grid.originX = c0 - 4;
  grid.originY = r0 - 4;
  std::vector<float> light(static_cast<std::size_t>((grid.width() + 1) * (grid.height() + 1) * 3), 0);
  for (int r = 0; r <= grid.height(); ++r) {
    for (int c = 0; c <= grid.width(); ++c) {
      if (grid.originX + c >= c0 + 10) continue;
      const auto v = static_cast<std::size_t>((r * (grid.width() + 1) + c) * 3);
      light[v] = 0.5F;
      light[v + 1] = 0.05F;
      light[v + 2] = 0.05F;
    }
  }
  bool gridOn = true;
  LightEffect heroLight;
  heroLight.radius = 4;
  CaveFogLayer fog({.visibleWorldRect = [&] { return view; },
                    .fogEnabled = [] { return true; },
                    .enhanced = [] { return true; },
                    .level = [] { return 3; },
                    .caveFloor = [] { return true; },
                    .surfaceFloor = [] { return false; },
                    .huntingGrounds = {},
                    .surfaceDaylight = [] { return 0.0; },
                    .hero = [] { return engine::Vector2(-10000, -10000); },
                    .heroLight = [&]() -> const LightEffect* { return &heroLight; },
                    .lightGrid = [&]() -> const LightGrid* { return gridOn ? &grid : nullptr; },
                    .vertexLight = [&] { return &light; }},
                   0);
  const auto draw = [&] {
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    engine::QPainterCanvas canvas(p);
    canvas.translate(-view.left, -view.top);
    fog.render(canvas);
  };
  draw();
  int redFog = 0;
  int darkFog = 0;
  for (int j = 0; j < 12; ++j) {
    for (int i = 0; i < 21; ++i) {
      const QRgb p = fog.sampleAt(i, j);
      if (qAlpha(p) < 40) continue;
      // The blur spreads the light over the corners next to its edge.
      if (i <= 5) {
        EXPECT_GT(qRed(p), qBlue(p) + 60) << i << "," << j;
        ++redFog;
      } else if (i >= 16) {
        EXPECT_LE(qRed(p) + qGreen(p) + qBlue(p), 6) << i << "," << j;
        ++darkFog;
      }
    }
  }
  EXPECT_GT(redFog, 0);
  EXPECT_GT(darkFog, 0);
  // Without the grid the bank is a grey mist, as before the light had a say.
  gridOn = false;
  draw();
  bool grey = false;
  for (int i = 16; i < 21; ++i) {
    for (int j = 0; j < 12; ++j) {
      const QRgb p = fog.sampleAt(i, j);
      if (qAlpha(p) >= 40) grey = grey || (qBlue(p) > 30 && std::abs(qRed(p) - qBlue(p)) < 30);
    }
  }
  EXPECT_TRUE(grey);
}

TEST(CaveFogLayer, AGreatLightClearsTheCandleLitFogAroundTheHeroSoTheTilesShowThrough) {
  // A thick bank, thick also two tiles east, where the hero stands.
  double hx = -1;
  for (double x = 0; x < 4000; x += 1) {
    if (CaveFogField::density(x, 20, 0) > 0.95 && CaveFogField::density(x + 2, 20, 0) > 0.95) {
      hx = x;
      break;
    }
  }
  ASSERT_GE(hx, 0);
  const double density = CaveFogField::density(hx + 2, 20, 0);
  const engine::Rect view = engine::Rect::fromLTWH(hx * 16 - 160, 20 * 16 - 90, 320, 180);
  // Candles light the whole view warmly and strongly.
  LightGrid grid(30, 20);
  grid.originX = static_cast<int>(hx) - 14;
  grid.originY = 20 - 10;
  std::vector<float> light(static_cast<std::size_t>((grid.width() + 1) * (grid.height() + 1) * 3), 0);
  for (std::size_t v = 0; v + 2 < light.size(); v += 3) {
    light[v] = 0.8F;
    light[v + 1] = 0.64F;
    light[v + 2] = 0.36F;
  }
  LightEffect heroLight;
  CaveFogLayer fog({.visibleWorldRect = [&] { return view; },
                    .fogEnabled = [] { return true; },
                    .enhanced = [] { return true; },
                    .level = [] { return 3; },
                    .caveFloor = [] { return true; },
                    .surfaceFloor = [] { return false; },
                    .huntingGrounds = {},
                    .surfaceDaylight = [] { return 0.0; },
                    .hero = [&] { return engine::Vector2(hx * 16 - 8, 20 * 16 - 8); },
                    .heroLight = [&]() -> const LightEffect* { return &heroLight; },
                    .lightGrid = [&]() -> const LightGrid* { return &grid; },
                    .vertexLight = [&] { return &light; }},
                   0);
  // The lit frame over a floor of one tone; the corner two tiles east of the hero.
  const auto frameOver = [&](int tone) {
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(tone, tone, tone));
    {
      QPainter p(&image);
      engine::QPainterCanvas canvas(p);
      canvas.translate(-view.left, -view.top);
      fog.render(canvas);
    }
    return image.pixel(192, 90);
  };
  struct Case {
    double radius;
    double clear;  // what the fog keeps of its density two tiles from the hero
  };
  // A plain light (radius 4, reach 1): 2 tiles lie 0.4 of the way into the
  // thinning; a great light (radius 9, reach 2.25): still within the cleared core.
  const double u = (2.0 - 1.0) / 2.5;
  for (const Case c : {Case{4, 0.35 + 0.65 * u * u * (3 - 2 * u)}, Case{9, 0.35}}) {
    heroLight.radius = c.radius;
    const QRgb dark = frameOver(60);
    const QRgb pale = frameOver(140);
    const QRgb fogged = fog.sampleAt(12, 6);
    EXPECT_NEAR(qAlpha(fogged), std::lround(density * 0.98 * c.clear * 255), 1) << c.radius;
    // What shows of the floor under the fog: the part the fog lets through.
    const double through = 1 - density * 0.98 * c.clear;
    for (const int channel : {qRed(pale) - qRed(dark), qGreen(pale) - qGreen(dark), qBlue(pale) - qBlue(dark)})
      EXPECT_NEAR(channel, 80 * through, 4) << c.radius;
    for (const QRgb p : {dark, pale}) {
      EXPECT_LT(qRed(p) + qGreen(p) + qBlue(p), 3 * 255 - 24) << "not washed out to white, radius " << c.radius;
    }
  }
  // Under the great light the tiles keep most of their contrast.
  heroLight.radius = 9;
  const QRgb dark = frameOver(60);
  const QRgb pale = frameOver(140);
  EXPECT_GT(qGreen(pale) - qGreen(dark), 48);
  // The hero's glow is as strong as its light: none from a light that cuts nothing.
  heroLight.intensity = 0;
  (void)frameOver(60);
  const QRgb unglowed = fog.sampleAt(12, 6);
  heroLight.intensity = 1;
  (void)frameOver(60);
  const QRgb glowed = fog.sampleAt(12, 6);
  EXPECT_EQ(qAlpha(unglowed), qAlpha(glowed));
  EXPECT_GT(qBlue(glowed), qBlue(unglowed) + 10);
}

TEST(CaveLightLayer, MotesShineInTheFloorsOwnLightTintedByItAndNotInTheDark) {
  // No cracks (a floor one tile high), so only the grid's light shows the motes.
  sim::TileMatrix ground(1, sim::TileRow(64, 3905));
  auto sfx = std::make_shared<Sfx>();
  const engine::Rect view = engine::Rect::fromLTWH(0, 0, 1024, 512);
  // A warm light over the left half of the view, none over the right.
  CaveLightLayer layer({.visibleWorldRect = [view] { return view; },
                        .enabled = [] { return true; },
                        .enhanced = [] { return true; },
                        .level = [] { return 3; },
                        .nightFactor = [] { return 0.0; },
                        .ground = [&] { return &ground; },
                        .obstacles = [] { return nullptr; },
                        .gridLightAt = [](double x, double) -> std::optional<std::array<float, 3>> {
                          if (x < 512) return std::array<float, 3>{0.6F, 0.3F, 0.12F};
                          return std::array<float, 3>{0, 0, 0};
                        }},
                       sfx, 0);
  layer.setFloor(true, -3, *BiomeLightMood::byId("cavern"));
  ASSERT_TRUE(layer.beams().empty());
  for (int i = 0; i < 30; ++i) layer.update(0.1);
  ASSERT_EQ(layer.liveMotes(), CaveLightLayer::kMaxMotes);
  int lit = 0;
  for (std::size_t i = 0; i < layer.liveMotes(); ++i) {
    const CaveLightLayer::MoteLook m = layer.mote(i);
    if (m.x >= 520) {
      EXPECT_EQ(m.brightness, 0) << "a mote in the dark at " << m.x;
      continue;
    }
    if (m.x >= 504 || m.brightness <= 0) continue;
    ++lit;
    // A pale tint of the light: each channel its share of the brightest, of 105 over 150.
    EXPECT_EQ(m.rgb, (255u << 16) | (203u << 8) | 171u);
  }
  EXPECT_GT(lit, 20);
  // What is drawn is each lit mote, one pixel added in its colour.
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  int warm = 0;
  for (const auto& c : canvas.commands()) {
    if (c.op != engine::RecordingCanvas::Op::drawRect || c.paint.blendMode != engine::BlendMode::plus) continue;
    EXPECT_LT(c.rect.left, 520);
    warm += c.paint.color.toArgb32() % 0x1000000u == ((255u << 16) | (203u << 8) | 171u);
  }
  EXPECT_GT(warm, 20);
  // Without a grid the motes are not seen at all.
  CaveLightLayer dark({.visibleWorldRect = [view] { return view; },
                       .enabled = [] { return true; },
                       .enhanced = [] { return true; },
                       .level = [] { return 3; },
                       .nightFactor = [] { return 0.0; },
                       .ground = [&] { return &ground; },
                       .obstacles = [] { return nullptr; }},
                      sfx, 0);
  dark.setFloor(true, -3, *BiomeLightMood::byId("cavern"));
  for (int i = 0; i < 10; ++i) dark.update(0.1);
  for (std::size_t i = 0; i < dark.liveMotes(); ++i) EXPECT_EQ(dark.mote(i).brightness, 0);
}

TEST(CaveLightLayer, CracksDropBeamsAndLightPoolsWhileTheEffectIsOn) {
  sim::TileMatrix ground(64, sim::TileRow(64, 3905));
  const auto cracks = CaveLightPlacement::cracks(&ground, nullptr, -7);
  ASSERT_FALSE(cracks.empty());
  EXPECT_LE(cracks.size(), 16u) << "one at most per 16 x 16 block";
  EXPECT_EQ(CaveLightPlacement::cracks(&ground, nullptr, -7), cracks);
  // A strip one tile high never holds the three stacked open tiles a crack needs.
  sim::TileMatrix strip(64, sim::TileRow(64, 0));
  for (auto& row : strip) row[10] = 0;
  for (int x = 0; x < 64; ++x) strip[20][x] = 3905;
  EXPECT_TRUE(CaveLightPlacement::cracks(&strip, nullptr, -7).empty());
  EXPECT_TRUE(CaveLightPlacement::cracks(nullptr, nullptr, -7).empty());
  EXPECT_EQ(CaveLightLayer::poolColour(1) >> 24, 51u);
  EXPECT_EQ(CaveLightLayer::poolColour(0) >> 24, 20u);
  EXPECT_EQ(CaveLightLayer::poolColour(1) & 0xFFFFFFu, 0xD8E6FFu);

  auto sfx = std::make_shared<Sfx>();
  bool on = false;
  int level = 3;
  CaveLightLayer layer({.visibleWorldRect = [] { return engine::Rect::fromLTWH(0, 0, 1024, 1024); },
                        .enabled = [&] { return on; },
                        .enhanced = [] { return true; },
                        .level = [&] { return level; },
                        .nightFactor = [] { return 0.0; },
                        .ground = [&] { return &ground; },
                        .obstacles = [] { return nullptr; },
                        .random = [] { return 0.5; }},
                       sfx, 0);
  layer.setFloor(true, -7, *BiomeLightMood::byId("cavern"));
  ASSERT_EQ(layer.beams().size(), cracks.size());
  EXPECT_EQ(layer.beams().front().length, 64);
  layer.update(0.1);
  // The pools belong to the floor's darkness: a toggle off leaves them lit.
  EXPECT_EQ(sfx->lightCount(), cracks.size()) << "switched off: the pools stay";
  EXPECT_EQ(layer.liveMotes(), 0u);
  engine::RecordingCanvas off;
  layer.render(off);
  EXPECT_TRUE(off.commands().empty());
  on = true;
  layer.update(0.1);
  EXPECT_EQ(sfx->lightCount(), cracks.size());
  EXPECT_EQ(layer.liveMotes(), CaveLightLayer::kMaxMotes);
  level = 1;
  layer.update(0.1);
  EXPECT_EQ(layer.liveMotes(), 50u);
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  EXPECT_FALSE(canvas.commands().empty());
  on = false;
  layer.update(0.1);
  EXPECT_EQ(sfx->lightCount(), cracks.size());
  EXPECT_EQ(layer.liveMotes(), 0u);
  // Not a cave: no beams, the pools leave the compositor.
  layer.setFloor(false, 101, *BiomeLightMood::byId("surface"));
  layer.update(0.1);
  EXPECT_TRUE(layer.beams().empty());
  EXPECT_EQ(sfx->lightCount(), 0u);
  EXPECT_EQ(layer.liveMotes(), 0u);
}

TEST(WorldAtmosphere, TheRootGradesItsFloorByTheMoodAndStormsOverTheMainland) {
  engine::installQtEngineServices(dataFolder());
  // The world's clock stands still at midnight; noon is set before the root
  // shows its first floor, whose night it takes at once and eases out of
  // only over seconds, so no frame here depends on the hour the test runs.
  sim::ManualClock clock;
  auto solo = std::make_shared<SoloWorld>(dataFolder(), &clock);
  solo->enterStartFloor();
  ASSERT_GT(solo->world().dayNight().nightFactor(), 0.99);
  solo->world().dayNight().alignNowToHour(12);
  bool enhanced = false;
  std::vector<std::string> cues;
  GameWorldRoot root(solo, WorldRootHooks{.enhancedLighting = [&] { return enhanced; },
                                          .lightingEffect = [&](std::string_view) { return enhanced; },
                                          .playCue = [&](std::string_view cue) { cues.emplace_back(cue); }});
  EXPECT_EQ(root.enhancedLighting().mood().id, "surface");
  EXPECT_EQ(root.screenFx().targetGrade(), ScreenGrade::forMood("surface", false));
  EXPECT_EQ(root.screenFx().grade(), root.screenFx().targetGrade()) << "the first floor starts in its grade";
  const QImage plain = renderRoot(root);
  // Under the night's darkness the vignette takes a grey level or two and
  // the corner hardly outdoes the middle.
  EXPECT_EQ(root.sfx().nightOverlay(), 0) << "noon shows no night";
  enhanced = true;
  const QImage graded = renderRoot(root);
  EXPECT_NE(plain, graded);
  EXPECT_GT(root.screenFx().framesRasterised(), 0u);
  // The open sky's vignette darkens a corner more than the middle (the
  // bottom-left corner: the top bar's strip lies over the top ones). Summed
  // over a block, since at this size it takes a grey level or two a pixel.
  const auto darkening = [&](int x0, int y0) {
    int sum = 0;
    for (int y = y0; y < y0 + 8; ++y) {
      for (int x = x0; x < x0 + 8; ++x) sum += qGray(plain.pixel(x, y)) - qGray(graded.pixel(x, y));
    }
    return sum;
  };
  EXPECT_GT(darkening(0, 172), darkening(156, 86));
  // Below ground the mood and the grade are the cave's, blended in.
  const sim::HeadlessFloorEntry* below = nullptr;
  for (const sim::DungeonFloor& d : sim::DungeonFloors::floors()) {
    if (d.id < 0 && solo->floor(d.id) != nullptr) below = solo->floor(d.id);
    if (below != nullptr) break;
  }
  ASSERT_NE(below, nullptr);
  root.placeHero(below->id, below->x, below->y);
  for (int i = 0; i < 3; ++i) root.update(1.0 / 60);
  EXPECT_TRUE(root.enhancedLighting().caveFloor());
  EXPECT_EQ(root.screenFx().targetGrade(), ScreenGrade::forMood(root.enhancedLighting().mood().id, true));
  EXPECT_NE(root.screenFx().grade(), root.screenFx().targetGrade()) << "later floors blend";
  EXPECT_FALSE(root.daylight().isActive());
  // Rain on the mainland brings lightning and thunder.
  const sim::HeadlessFloorEntry* start = solo->floor(101);
  ASSERT_NE(start, nullptr);
  root.placeHero(101, start->x, start->y);
  root.update(0);
  ASSERT_EQ(root.floorPresentation().rainLandId, std::optional<std::string>("mainland"));
  (void)sim::WeatherAuthority::setRain(solo->world().weather(), "mainland", true, 600.0);
  bool flashed = false;
  for (int i = 0; i < 45 * 10 && !(flashed && !cues.empty()); ++i) {
    root.update(0.1);
    flashed = flashed || !root.screenFx().flashes().empty();
  }
  EXPECT_TRUE(flashed);
  ASSERT_FALSE(cues.empty());
  EXPECT_EQ(cues.front(), "world/thunder");
  // Without the weather effect the storm keeps still.
  enhanced = false;
  cues.clear();
  for (int i = 0; i < 45 * 10; ++i) root.update(0.1);
  EXPECT_TRUE(cues.empty());
}

TEST(WorldAtmosphere, RainFallsOnlyWhileTheWeatherEffectIsOn) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  bool weather = false;
  GameWorldRoot root(solo,
                     WorldRootHooks{.lightingEffect = [&](std::string_view id) { return weather && id == "weather"; }});
  const std::optional<std::string> land = root.floorPresentation().rainLandId;
  ASSERT_TRUE(land.has_value());
  (void)sim::WeatherAuthority::setRain(solo->world().weather(), *land, true, 600.0);
  for (int i = 0; i < 40; ++i) root.update(1.0 / 30);
  EXPECT_EQ(root.rain().intensity(), 0) << "switched off, the rain stays away though it rains";
  weather = true;
  for (int i = 0; i < 40; ++i) root.update(1.0 / 30);
  EXPECT_EQ(root.rain().intensity(), 1);
  weather = false;
  for (int i = 0; i < 40; ++i) root.update(1.0 / 30);
  EXPECT_EQ(root.rain().intensity(), 0) << "switching it off mid-shower clears the view";
}


TEST(ScreenOverlays, TheWorldRootLaysTheHerosRimsOverTheCreatureBars) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  GameWorldRoot root(solo, WorldRootHooks{.enhancedLighting = [] { return true; },
                                          .lightingEffect = [](std::string_view) { return true; }});
  ASSERT_NE(dynamic_cast<ScreenFxWorld*>(&root.world()), nullptr) << "each pass takes only its own children";
  CrowdControlVignetteOverlay* rim = nullptr;
  int overlays = 0;
  engine::ComponentSet* children = root.world().childrenOrNull();
  ASSERT_NE(children, nullptr);
  for (std::size_t i = 0; i < children->size(); ++i) {
    engine::Component* c = children->at(i).get();
    const bool overlay = dynamic_cast<CrowdControlVignetteOverlay*>(c) != nullptr ||
                         dynamic_cast<DenyDeathClimateOverlay*>(c) != nullptr ||
                         dynamic_cast<NightDashPerceptionOverlay*>(c) != nullptr;
    if (!overlay) continue;
    ++overlays;
    EXPECT_GE(c->priority(), ScreenFx::kHudPassPriority) << "drawn in the interface pass";
    if (auto* cc = dynamic_cast<CrowdControlVignetteOverlay*>(c)) rim = cc;
  }
  EXPECT_EQ(overlays, 3);
  ASSERT_NE(rim, nullptr);
  // Unhurt and free, the hero's rim draws nothing.
  root.update(1.0 / 60);
  rim->update(1.0 / 60);
  engine::RecordingCanvas canvas;
  rim->render(canvas);
  EXPECT_TRUE(canvas.draws().empty());
}

}  // namespace
}  // namespace quill::client
