/*
 * Checks the night wisps from their colours to their pixels: when a swarm fills and empties, what
 * it draws, how its lights follow it, and how a floor's ground decides its density. A swarm is
 * stepped by update with the detail, the hero, the view, the seconds passed and the darkness, and
 * render then draws its present state. Lights live in a shared Sfx, so wisps and lights have to
 * come and go together. The layer tests drive the same swarm through hooks, with setFloor called
 * before the first update.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "components/game/ambient/wisp_swarm.h"
#include "components/game/lighting/darkness_compositor.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

const engine::Rect kView = engine::Rect::fromLTWH(0, 0, 320, 192);
// The hero far off in a corner, so that no wisp fades for being near it.
const engine::Vector2 kFarHero(-2000, -2000);

TEST(WispPalette, EachLandGlowsInItsOwnColourAndTheHauntedLandKeepsItsOwnWisps) {
  EXPECT_EQ(WispPalette::forLand(std::string("kemet")).glow, 0xFFFFD45Cu);
  EXPECT_EQ(WispPalette::forLand(std::string("niflheim")).core, 0xFFE6F4FFu);
  // An unknown land falls back to mainland's palette, while having no land at all is a valid case
  // with a glow of its own, checked next.
  EXPECT_EQ(WispPalette::forLand(std::string("nowhere")), WispPalette::forLand(std::string("mainland")));
  EXPECT_EQ(WispPalette::forLand(std::nullopt).glow, 0xFFFF9A48u);
  EXPECT_EQ(NightWispsLayer::landFor(100, true), std::optional<std::string>("mainland"));
  EXPECT_EQ(NightWispsLayer::landFor(100, false), std::nullopt);
  EXPECT_EQ(NightWispsLayer::landFor(400, true), std::nullopt) << "the haunted land runs its own";
}

TEST(WispSwarm, WispsComeAtDuskWithLightsAndGoAllAtOnceAtDawn) {
  auto sfx = std::make_shared<Sfx>();
  WispSwarm swarm(7, sfx);
  swarm.update(3, kFarHero, kView, 0.2, 0.02);
  EXPECT_TRUE(swarm.wisps().empty()) << "not before the dark";
  // Darkness of 0.02 brought nothing and 0.03 does, so the threshold lies between them.
  swarm.update(3, kFarHero, kView, 0.125, 0.03);
  ASSERT_FALSE(swarm.wisps().empty()) << "a dense swarm's first wisp comes within an eighth of a second";
  EXPECT_TRUE(sfx->holds(swarm.wisps().front().light)) << "each carries a light on the darkness";
  for (int i = 0; i < 200; ++i) swarm.update(3, kFarHero, kView, 0.05, 1);
  EXPECT_EQ(swarm.wisps().size(), 4u);
  // The arguments are detail and darkness: detail 3 settled at four wisps in full dark, detail 0
  // wants two.
  EXPECT_EQ(swarm.wantFor(0, 1), 2) << "the lowest detail halves them";
  EXPECT_EQ(sfx->lightCount(), 4u);
  // A copy of the pointer, not a reference into the swarm, since the next update removes the wisp
  // and the light is still asked about afterwards.
  const std::shared_ptr<LightEffect> light = swarm.wisps().front().light;
  // One update below the threshold clears every wisp at once, and the lights must leave the Sfx in
  // that same update or they would glow on without a wisp.
  swarm.update(3, kFarHero, kView, 0.05, 0.02);
  EXPECT_TRUE(swarm.wisps().empty());
  EXPECT_FALSE(sfx->holds(light));
  EXPECT_EQ(sfx->lightCount(), 0u);
}

TEST(WispSwarm, AWispShowsAsACoreAndACrossOfHaloAndShedsMotesInOneAdditiveBatch) {
  auto sfx = std::make_shared<Sfx>();
  WispSwarm swarm(11, sfx);
  for (int i = 0; i < 120; ++i) swarm.update(3, kFarHero, kView, 0.05, 1);
  ASSERT_FALSE(swarm.wisps().empty());
  EXPECT_GT(swarm.motes().count(), 0u) << "a trail behind them";
  engine::RecordingCanvas canvas;
  swarm.render(canvas, kView);
  // One draw call per batch: the recording canvas lays the batch as rectangles.
  std::size_t cores = 0;
  std::size_t halos = 0;
  for (const engine::RecordingCanvas::Command& c : canvas.draws()) {
    EXPECT_EQ(c.paint.blendMode, engine::BlendMode::plus);
    // Alpha is masked off so that faint and strong wisps match alike. The motes are in the same
    // batch, so size and colour together pick out the cores and halos.
    const std::uint32_t rgb = c.paint.color.toArgb32() & 0x00FFFFFFu;
    if (c.rect.width() == 2 && c.rect.height() == 2 && rgb == 0xFFE8CCu) ++cores;
    // The halo is a cross of two bars, 4 x 1 and 1 x 4, hence two matches for each visible wisp.
    if (((c.rect.width() == 4 && c.rect.height() == 1) || (c.rect.width() == 1 && c.rect.height() == 4)) &&
        rgb == 0xFF9A48u)
      ++halos;
  }
  // A wisp below 0.02 brightness is not drawn at all, so the expected counts come from the bright
  // ones and not from the swarm's size.
  std::size_t bright = 0;
  for (const Wisp& w : swarm.wisps()) bright += w.brightness >= 0.02 ? 1 : 0;
  EXPECT_EQ(cores, bright);
  EXPECT_EQ(halos, 2 * bright);
  // A light's glow follows its wisp's brightness, ten times a second.
  swarm.update(3, kFarHero, kView, WispSwarm::kRelightSeconds, 1);
  const Wisp& w = swarm.wisps().front();
  // The light sits 8 pixels left of and above the wisp, and follows its bobbing height instead of
  // its plain y.
  EXPECT_EQ(w.light->position, engine::Vector2(w.x - 8, w.bobY - 8));
  // Full brightness gives alpha 0.42 x 255 = 107.1, rounded to 107; half brightness gives 53.55,
  // rounded to 54.
  EXPECT_EQ(w.light->baseColor >> 24, static_cast<std::uint32_t>(std::lround(std::clamp(0.42 * w.brightness, 0.0, 1.0) * 255)));
  // The radius changes little, from 1.2 for a dark wisp to 1.5 for one at full brightness, so
  // dimming shows mostly in the alpha.
  EXPECT_NEAR(w.light->radius, (0.2 * w.brightness + 0.8) * 1.5, 1e-12);
  // Between relightings the light holds still while its wisp moves on.
  const engine::Vector2 lit = w.light->position;
  // Well short of the relight interval, so the wisp moves and its light does not.
  swarm.update(3, kFarHero, kView, 0.02, 1);
  EXPECT_EQ(swarm.wisps().front().light->position, lit);
  // Nothing shows under a roof.
  engine::RecordingCanvas roofed;
  swarm.render(roofed, kView, [](engine::Vector2) { return true; });
  EXPECT_TRUE(roofed.draws().empty());
}

// Over washes the canvas keeps waiting (a frost floor's at night), the
// wisps and their motes are drawn over the washes' places alone: the washes
// keep waiting over the rest of the view for the screen's pass, and laid
// by it the frame is the wisps over washes laid first.
TEST(WispSwarm, ItsMotesLieOverWashesThatKeepWaitingOverTheRest) {
  auto sfx = std::make_shared<Sfx>();
  WispSwarm swarm(11, sfx);
  for (int i = 0; i < 120; ++i) swarm.update(3, kFarHero, kView, 0.05, 1);
  ASSERT_FALSE(swarm.wisps().empty());
  std::vector<engine::Paint> frost;
  for (const auto& [argb, alpha, mode] : {std::tuple{0xFFF4FAFFu, 0.3, engine::BlendMode::softLight},
                                          std::tuple{0xFFF4FAFFu, 0.04, engine::BlendMode::plus}}) {
    engine::Paint p;
    p.color = engine::Color::fromArgb32(argb).withAlpha(alpha);
    p.blendMode = mode;
    p.isAntiAlias = false;
    frost.push_back(p);
  }
  // Paints one frame in either order: washes laid before the wisps, or kept waiting and laid after
  // them. Both calls render the same swarm with no update between, so any difference comes from
  // the washes alone.
  const auto paint = [&](bool waiting) {
    QImage image(static_cast<int>(kView.width()), static_cast<int>(kView.height()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
      // A background that varies from pixel to pixel, since soft light depends on what lies under
      // it. At (40, 3) red is 280 % 256 = 24 and green is 15.
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba((x * 7) % 256, (y * 5) % 256, 90, 255));
    }
    // Declared outside the painter's scope, because the waiting washes are laid on the image's
    // rows after the painter is gone.
    std::optional<engine::PixelWashes> taken;
    {
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      if (waiting) {
        EXPECT_TRUE(canvas.deferWashes(kView, frost));
      } else {
        EXPECT_TRUE(canvas.fillWashes(kView, frost));
      }
      swarm.render(canvas, kView);
      if (waiting) {
        // The washes must be taken while the canvas still exists. Finding them there also proves
        // that drawing the wisps did not force them down over the whole view.
        taken = canvas.takeDeferredWashes();
        EXPECT_TRUE(taken.has_value()) << "the washes still wait";
      }
    }
    if (taken) {
      for (int y = 0; y < image.height(); ++y) engine::washRow(reinterpret_cast<std::uint32_t*>(image.scanLine(y)), y, *taken);
    }
    return image;
  };
  const QImage laidFirst = paint(false);
  // The images must be equal to the last bit, so even a rounding difference between the two orders
  // fails.
  EXPECT_TRUE(paint(true) == laidFirst);
}

TEST(WispSwarm, AWispCloseToTheHeroIsUnseenAndItsLightDark) {
  // A swarm works without an Sfx too; its wisps still carry lights, which are read below.
  WispSwarm swarm(3, nullptr);
  for (int i = 0; i < 120; ++i) swarm.update(3, kFarHero, kView, 0.05, 1);
  ASSERT_FALSE(swarm.wisps().empty());
  const Wisp& w = swarm.wisps().front();
  // The step lasts a whole relight interval, so the light takes on the new brightness in this same
  // update instead of keeping its old colour.
  swarm.update(3, engine::Vector2(w.x - 8, w.y - 8), kView, WispSwarm::kRelightSeconds, 1);
  EXPECT_EQ(swarm.wisps().front().brightness, 0);
  EXPECT_EQ(swarm.wisps().front().light->baseColor >> 24, 0u);
}

// A ground of 30 rows by 40 columns of tile 1, with the marsh laid from the left along row 5; the
// count must not exceed 40.
sim::TileMatrix marshRows(int marshCells) {
  sim::TileMatrix ground(30, sim::TileRow(40, 1));
  for (int i = 0; i < marshCells; ++i) ground[5][static_cast<std::size_t>(i)] = 3901;
  return ground;
}

TEST(NightWispsLayer, MarshesDrawManyWispsAndGrovesTheirOwnGreenOnes) {
  // Twelve marsh cells are the least that raise the cap to 4. With eleven it stays at 1, though
  // every cell still counts as a source.
  for (const auto& [cells, cap] : std::vector<std::pair<int, int>>{{12, 4}, {11, 1}}) {
    SCOPED_TRACE(cells);
    sim::TileMatrix ground = marshRows(cells);
    // The hook hands out the address of the local ground, so the ground is declared first and
    // outlives the layer.
    NightWispsLayer layer({.visibleWorldRect = [] { return kView; },
                           .detail = [] { return 3; },
                           .enabled = [] { return true; },
                           .ground = [&] { return &ground; },
                           .water = [] { return nullptr; },
                           .player = [] { return kFarHero; },
                           .nightFactor = [] { return 1.0; }},
                          std::make_shared<Sfx>(), 5);
    layer.setFloor(std::string("mainland"), false);
    layer.update(0.01);
    EXPECT_EQ(layer.swarm().density().cap, cap);
    EXPECT_EQ(layer.swarm().sources().size(), static_cast<std::size_t>(cells));
  }
  // A cave floor without a land: wisps only in a grove, green, and as dark as night.
  sim::TileMatrix ground(30, sim::TileRow(40, 1));
  for (std::size_t x = 0; x < 24; ++x) ground[3][x] = 14200;
  // Captured by reference, so switching it later reaches the layer through its hook.
  bool on = true;
  NightWispsLayer cave({.visibleWorldRect = [] { return kView; },
                        .detail = [] { return 3; },
                        .enabled = [&] { return on; },
                        .ground = [&] { return &ground; },
                        .water = [] { return nullptr; },
                        .player = [] { return kFarHero; },
                        .nightFactor = [] { return 0.0; }},
                       std::make_shared<Sfx>(), 5);
  cave.setFloor(std::nullopt, true);
  cave.update(0.01);
  EXPECT_TRUE(cave.grove());
  EXPECT_TRUE(cave.isActive());
  EXPECT_EQ(cave.swarm().palette(), WispPalette::grove());
  // The night factor is 0, so this darkness comes from the cave grove itself and not from the
  // hour.
  EXPECT_EQ(cave.darkness(), 1);
  // One second in steps of 0.05, time enough for a first wisp.
  for (int i = 0; i < 20; ++i) cave.update(0.05);
  EXPECT_FALSE(cave.swarm().wisps().empty());
  // The wildlife switch off: they go.
  on = false;
  cave.update(0.05);
  EXPECT_TRUE(cave.swarm().wisps().empty());
  engine::RecordingCanvas canvas;
  cave.render(canvas);
  EXPECT_TRUE(canvas.draws().empty());
}

}  // namespace
}  // namespace quill::client
