// The enhanced lighting's glows: the light state's bounded flashes and
// stains, the glow picture and batch, and the layer's halos, stains and
// flashes added over the world where they fall.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/enhanced_light_state.h"
#include "components/game/lighting/glow_batch.h"
#include "components/game/lighting/light_moods.h"
#include "components/game/world/spell_playback.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// Checks how short-lived light marks, glow sprites and blurred halos are kept, aged and drawn,
// mostly by painting a layer onto a small image and reading pixels back. The state, batch and
// atlas tests call their class directly, while the layer tests go through a scene that mounts a
// layer. There the order is to change a light or a switch, call update, then render, because
// update gathers what render shows. Spell bolts reach the same layer through the one that is
// currently mounted. The veil test stands apart and compares generated pictures with a formula,
// pixel by pixel.
LightMark mark(double x, double life = 1) {
  return LightMark{.x = x, .y = 0, .radius = 2, .argb = 0xFFFF0000, .life = life};
}

TEST(EnhancedLightState, FlashesAndStainsAreBoundedAndTheOldestGoesFirst) {
  struct Case {
    const char* name;
    bool stains;
    std::size_t cap;
  };
  for (const Case c : {Case{"flashes", false, EnhancedLightState::kMaxFlashes},
                       Case{"stains", true, EnhancedLightState::kMaxStains}}) {
    EnhancedLightState state;
    // The bound is inclusive, so one mark more than the cap is pushed. With a cap of 24 the marks
    // carry x from 0 to 24; the mark at 0 is pushed out, leaving 1 at the front and 24 at the
    // back.
    for (std::size_t i = 0; i <= c.cap; ++i) {
      if (c.stains) {
        state.addStain(mark(static_cast<double>(i)));
      } else {
        state.addFlash(mark(static_cast<double>(i)));
      }
    }
    const std::vector<LightMark>& list = c.stains ? state.stains() : state.flashes();
    ASSERT_EQ(list.size(), c.cap) << c.name;
    EXPECT_EQ(list.front().x, 1) << c.name << ": the first pushed went";
    EXPECT_EQ(list.back().x, static_cast<double>(c.cap)) << c.name;
  }
  // The loop above adapts to whatever the caps are, so the literal values are pinned here;
  // changing a cap means changing these lines too.
  EXPECT_EQ(EnhancedLightState::kMaxFlashes, 24u);
  EXPECT_EQ(EnhancedLightState::kMaxStains, 96u);
}

TEST(EnhancedLightState, MarksAgeOutAndNonsenseIsNotKept) {
  EnhancedLightState state;
  state.addFlash(mark(1, 0.25));
  state.addStain(mark(2, 1.0));
  // Each mark is unfit for one reason: no radius, no life, a position that is not a number, or an
  // endless radius. Both lists must refuse all four, which leaves just the two good marks added
  // before.
  for (const LightMark bad : {LightMark{.radius = 0, .life = 1}, LightMark{.radius = 1, .life = 0},
                              LightMark{.x = NAN, .radius = 1, .life = 1}, LightMark{.radius = INFINITY, .life = 1}}) {
    state.addFlash(bad);
    state.addStain(bad);
  }
  EXPECT_EQ(state.flashes().size(), 1u);
  EXPECT_EQ(state.stains().size(), 1u);
  (void)state.update(0.2);
  EXPECT_EQ(state.flashes().size(), 1u);
  (void)state.update(0.05);
  // The two steps add up to 0.25, exactly the flash's life, so reaching the life is enough to end
  // a mark; it need not be passed. The stain has aged by the same 0.25, and the later step of 0.75
  // brings it to its own life of 1.
  EXPECT_TRUE(state.flashes().empty()) << "gone once its age reaches its life";
  EXPECT_EQ(state.stains().size(), 1u);
  EXPECT_NEAR(state.stains().front().age, 0.25, 1e-12);
  (void)state.update(0.75);
  EXPECT_TRUE(state.stains().empty());
}

TEST(EnhancedLightState, OnlyALightningMoodStrikesAndAnotherMoodForgetsTheMarks) {
  const BiomeLightMood* storm = nullptr;
  for (const BiomeLightMood& m : BiomeLightMood::all()) {
    // The search does not stop at the first match, so the last lightning mood in the list is the
    // one used. If there were none, the assertion below would end the test before the pointer is
    // read.
    if (m.pulse == MoodPulse::lightning) storm = &m;
  }
  ASSERT_NE(storm, nullptr);
  EnhancedLightState state;
  ASSERT_NE(state.mood().pulse, MoodPulse::lightning);
  // 1200 steps of 0.05 make a minute of play, ten times the longest wait of under 6 seconds that a
  // storm is given below.
  for (int i = 0; i < 1200; ++i) EXPECT_FALSE(state.update(0.05)) << "the open sky never strikes";
  // No update runs between adding this stain and the checks on it, so if it goes, setMood removed
  // it and not its age.
  state.addStain(mark(3, 100));
  const double countdown = state.strikeCountdown();
  // Setting the mood already in force must change nothing: a fresh countdown here would put off
  // the next strike whenever the same mood is set again. The countdown is therefore compared
  // exactly.
  state.setMood(state.mood());
  EXPECT_EQ(state.stains().size(), 1u) << "the same mood again keeps the stains";
  EXPECT_EQ(state.strikeCountdown(), countdown);
  state.setMood(*storm);
  EXPECT_TRUE(state.stains().empty());
  EXPECT_GE(state.strikeCountdown(), 2);
  EXPECT_LT(state.strikeCountdown(), 6);
  int strikes = 0;
  // Twenty seconds at 60 frames a second. The first strike is due in under 6 seconds, which leaves
  // room for a second one at whatever point of the range the first wait falls.
  for (int i = 0; i < 20 * 60; ++i) {
    // The return value is true on the very frame a strike begins, so the level is still at its
    // peak of 1 and the halos are swollen when they are read here.
    if (state.update(1.0 / 60)) {
      ++strikes;
      EXPECT_EQ(state.strikeLevel(), 1);
      EXPECT_GT(state.haloSwell(), 1.4);
    }
  }
  EXPECT_GE(strikes, 2) << "a storm strikes every few seconds";
}

TEST(GlowBatch, FaintOrEmptySpritesAreLeftOutAndRingsPeakAtTheirRadius) {
  GlowBatch batch;
  // Three sprites that would show nothing: one too faint, one without a radius and one without a
  // usable centre. The last matters for the bounds as well, since a NaN would spoil the rectangle;
  // with no sprite kept there is no rectangle at all.
  batch.push(0xFFFFFFFF, 0.002, 0, 0, 10);
  batch.push(0xFFFFFFFF, 0.5, 0, 0, 0);
  batch.push(0xFFFFFFFF, 0.5, NAN, 0, 10);
  EXPECT_TRUE(batch.isEmpty());
  EXPECT_FALSE(batch.bounds().has_value());
  batch.push(0x80FF8000, 0.5, 10, 20, 5);
  // A ring is asked for by the radius of its bright line, which lies inside the edge of its
  // picture. The sprite must therefore be larger: 39 / 0.78 = 50.
  batch.pushRing(0xFFC8B4FF, 0.3, 100, 100, 39);
  ASSERT_EQ(batch.sprites().size(), 2u);
  EXPECT_EQ(batch.sprites()[0].rgb, 0xFF8000u) << "the opacity is kept apart from the colour";
  EXPECT_EQ(batch.sprites()[1].cell, GlowCell::ring);
  EXPECT_NEAR(batch.sprites()[1].radius, 50, 1e-9);
  // The bounds join both sprites' squares. The first spans 10 - 5 = 5 and 20 - 5 = 15 at its left
  // and top; the ring reaches 100 + 50 = 150 to the right and bottom, by its enlarged radius and
  // not by 39.
  const engine::Rect b = *batch.bounds();
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.top, 15);
  EXPECT_EQ(b.right, 150);
  EXPECT_EQ(b.bottom, 150);
}

TEST(GlowAtlas, TheShapesArePaintedOnceAndTintedByColour) {
  GlowAtlas atlas;
  ASSERT_TRUE(atlas.ensure());
  const QImage& image = atlas.image()->image();
  // Five square cells of 64 pixels stand side by side, so their centres lie at x = 32, 96, 160,
  // 224 and 288. The probes below count from these.
  ASSERT_EQ(image.width(), 320);
  ASSERT_EQ(image.height(), 64);
  struct Probe {
    const char* name;
    int x, y;
    bool lit;
  };
  for (const Probe p :
       {Probe{"soft centre", 32, 32, true}, Probe{"soft corner", 1, 1, false}, Probe{"core centre", 96, 32, true},
        Probe{"ring centre", 160, 32, false}, Probe{"ring line", 160 + 25, 32, true},
        Probe{"streak head", 248, 32, true}, Probe{"pixel", 290, 10, true}}) {
    // An alpha above 100 of 255 counts as lit. The ring is dark at its centre and lit 25 pixels
    // out, and 25 / 32 is about the 0.78 by which a ring sprite is enlarged.
    EXPECT_EQ(qAlpha(image.pixel(p.x, p.y)) > 100, p.lit) << p.name << " " << qAlpha(image.pixel(p.x, p.y));
  }
  // The colour is asked for with a low alpha, yet the picture must come out in strong red. The
  // same red at full alpha then has to return the same pointer, so alpha plays no part in finding
  // a kept tint.
  const engine::QtImage* red = atlas.tinted(GlowCell::soft, 0x20FF0000);
  ASSERT_NE(red, nullptr);
  const QColor centre = QColor::fromRgba(red->image().pixel(32, 32));
  EXPECT_GT(centre.red(), 200);
  EXPECT_LT(centre.green(), 10);
  EXPECT_EQ(atlas.tinted(GlowCell::soft, 0xFFFF0000), red) << "one picture per colour, whatever the alpha";
  EXPECT_EQ(atlas.tintsKept(), 1u);
}

// A mounted layer at full night over a view of 320 x 240. Its callbacks hold this object's
// address, so a change to view or on is seen at the layer's next call, and the scene must stay
// where it was built. The layer is declared last and so is destroyed first, while the members its
// callbacks read still exist.
struct GlowScene {
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 320, 240);
  bool on = true;
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  std::unique_ptr<EnhancedLightingLayer> layer;
  GlowScene() {
    layer = std::make_unique<EnhancedLightingLayer>(
        EnhancedLightingLayer::Sources{.enabled = [this] { return on; },
                                       .visibleWorldRect = [this] { return view; },
                                       .chatLine = {},
                                       .nightFactor = [] { return 1.0; },
                                       .obstacles = {},
                                       .sfx = sfx},
        1);
    layer->onMount();
  }
  // Unmounting here keeps a finished scene from staying the current layer for the tests that
  // follow.
  ~GlowScene() { layer->onRemove(); }
  // Draws the layer as the last update left it, without advancing time, so callers update first.
  // The ground is opaque black, which makes any brightness read from the image the layer's own
  // work. Painting is ended before the image is handed back.
  QImage frame() {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 255));
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    layer->render(canvas);
    painter.end();
    return image;
  }
};

// The sum of the three channels, from 0 to 765, so the thresholds in these tests are for all
// channels together and not for one.
int brightness(const QImage& image, int x, int y) {
  const QColor c = QColor::fromRgba(image.pixel(x, y));
  return c.red() + c.green() + c.blue();
}

TEST(EnhancedGlows, ALightInViewGetsAHaloAndOneOutOfViewNone) {
  GlowScene s;
  s.layer->update(1.0 / 60);
  const QImage dark = s.frame();
  EXPECT_EQ(s.layer->glowsDrawn(), 0u);
  // A light's position is the corner of its tile, and the glow is centred half a 16-pixel tile
  // further on: 152 + 8 = 160 and 112 + 8 = 120, the pixel probed below.
  auto torch = std::make_shared<LightEffect>(
      LightEffect{.position = engine::Vector2(152, 112), .radius = 3, .baseColor = 0xFFFFFFFF, .hue = false});
  auto far = std::make_shared<LightEffect>(
      LightEffect{.position = engine::Vector2(2000, 2000), .radius = 3, .baseColor = 0xFFFFFFFF, .hue = false});
  s.sfx->addLight(torch);
  s.sfx->addLight(far);
  s.layer->update(1.0 / 60);
  const QImage lit = s.frame();
  ASSERT_EQ(s.layer->glowBatch().sprites().size(), 1u) << "the far light has no halo here";
  // The torch is white with hue off, and its halo takes the mood's colour instead. The mask drops
  // the alpha, because a sprite keeps its colour without one.
  EXPECT_EQ(s.layer->glowBatch().sprites().front().rgb, s.layer->mood().haloArgb & 0xFFFFFFu);
  EXPECT_GT(brightness(lit, 160, 120), brightness(dark, 160, 120) + 6) << "the halo adds light at the torch";
  EXPECT_EQ(brightness(lit, 10, 10), brightness(dark, 10, 10)) << "and none far from it";
}

// Below ground a camp of bonfires (Tidewater Grotto's, four within a few
// tiles of each other) lights a floor the grid's cut shows at its own
// colour. Their tint and halos are screened onto it: over the dark rock
// round the camp they add as much as the picture holds, while over lit sand
// they take only the room each channel has left, so the sand keeps its warm
// colour and its shading instead of going to white.
// Torches that stand between two breaths ask for the same glows and the
// same blurred copy frame after frame: from the second such frame on the
// picture is taken as it was, and every frame looks as the glows laid and
// blurred afresh (a new layer's first frame); a torch that breathes lays
// them again.
TEST(EnhancedGlows, GlowsThatStandStillAreBlurredOnceAndLookAsLaidAfresh) {
  // A frost floor's halos do not swell with a clock; its flakes, which
  // fall at random, are swept away before each frame.
  const auto frost = [](GlowScene& s) { s.layer->setFloorMood(std::nullopt, std::nullopt, 300, false, false, false); };
  // This one layer lives through all the frames, so it can reuse its glows; a second scene is
  // built anew for each frame to compare against.
  GlowScene kept;
  frost(kept);
  const auto torchAt = [](double x, double radius, std::uint32_t alpha) {
    return std::make_shared<LightEffect>(LightEffect{
        .position = engine::Vector2(x, 112), .radius = radius, .baseColor = (alpha << 24) | 0xFFB040, .hue = true});
  };
  std::vector<std::shared_ptr<LightEffect>> torches = {torchAt(60, 3, 0xC8), torchAt(200, 2.5, 0xC8)};
  for (const auto& t : torches) kept.sfx->addLight(t);
  struct Frame {
    const char* what;
    double radius;
    // The other torch's brightness: its halo's strength alone.
    std::uint32_t alpha;
  };
  const Frame frames[] = {
      {"the first frame lays them", 3, 0xC8},
      {"the second lays them and keeps them", 3, 0xC8},
      {"the third takes them as they were", 3, 0xC8},
      {"and the fourth", 3, 0xC8},
      {"a torch breathes: laid again", 3.2, 0xC8},
      {"it stands: laid and kept", 3.2, 0xC8},
      {"taken as they were", 3.2, 0xC8},
      {"the other dims: laid again", 3.2, 0x90},
      {"it stands: laid and kept", 3.2, 0x90},
      {"taken as they were", 3.2, 0x90},
  };
  int stepped = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    // The layer's effects hold these same light objects, so writing to them changes what the next
    // update sees without adding the lights again.
    torches[0]->radius = f.radius;
    torches[1]->baseColor = (f.alpha << 24) | 0xFFB040;
    kept.layer->update(1.0 / 60);
    kept.layer->particles().clear();
    ++stepped;
    const QImage a = kept.frame();
    // Without this check two pictures that both lacked the blurred copy would match and prove
    // nothing about reusing it.
    EXPECT_TRUE(kept.layer->bloomDrawn());
    // The same lights as long, drawn once.
    GlowScene fresh;
    frost(fresh);
    std::vector<std::shared_ptr<LightEffect>> same = {torchAt(60, f.radius, 0xC8), torchAt(200, 2.5, f.alpha)};
    for (const auto& t : same) fresh.sfx->addLight(t);
    // The new layer takes as many steps as the kept one has taken, so whatever depends on elapsed
    // time stands at the same point in both. It is drawn just once, which leaves it no earlier
    // picture to reuse.
    for (int i = 0; i < stepped; ++i) fresh.layer->update(1.0 / 60);
    fresh.layer->particles().clear();
    const QImage b = fresh.frame();
    EXPECT_EQ(fresh.layer->glowsDrawn(), kept.layer->glowsDrawn());
    // Differences are counted and checked once, so a mismatch gives one failure with a number
    // rather than up to 76,800 of them.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(EnhancedGlows, BonfiresBelowGroundLightASandFloorWithoutWashingItOut) {
  GlowScene s;
  // Open floor all round, so the fires' light spreads as on the grotto's sand.
  sim::TileMatrix open(40, sim::TileRow(40, 0));
  // The scene's first layer is unmounted before it is replaced, since assigning the pointer
  // destroys it without calling onRemove. The scene's destructor later unmounts the replacement.
  s.layer->onRemove();
  s.layer = std::make_unique<EnhancedLightingLayer>(
      EnhancedLightingLayer::Sources{.enabled = [&s] { return s.on; },
                                     .visibleWorldRect = [&s] { return s.view; },
                                     .chatLine = {},
                                     .nightFactor = [] { return 1.0; },
                                     .obstacles = [&open] { return &open; },
                                     .sfx = s.sfx},
      1);
  s.layer->onMount();
  s.layer->setFloorMood(std::nullopt, std::nullopt, -3, false, true, false);
  // The case rests on a floor that counts as a cave and whose mood does not have bright ground, so
  // both are confirmed before any pixel is judged.
  ASSERT_TRUE(s.layer->caveFloor());
  ASSERT_FALSE(s.layer->mood().brightGround);
  std::vector<std::shared_ptr<LightEffect>> fires;
  // With the half-tile shift the fires centre on (136, 120), (200, 120), (168, 88) and (168, 152).
  // Each is 32 pixels, or two tiles, from (168, 120), the first point probed below.
  for (const auto& [c, r] : {std::pair{8, 7}, {12, 7}, {10, 5}, {10, 9}}) {
    fires.push_back(std::make_shared<LightEffect>(LightEffect{
        .position = engine::Vector2(c * 16.0, r * 16.0), .radius = 3.6, .baseColor = 0x68FF9628, .hue = true}));
    s.sfx->addLight(fires.back());
  }
  s.layer->update(1.0 / 60);
  ASSERT_EQ(s.layer->level(), 3);
  // The layer alone over nothing is the light it lays.
  const auto over = [&s](QRgb floor) {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(floor);
    {
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      s.layer->render(canvas);
    }
    return image;
  };
  const QImage light = over(qRgba(0, 0, 0, 0));
  struct Case {
    const char* name;
    QRgb floor;
  } const cases[] = {
      {"lit sand", qRgb(202, 158, 94)},
      {"shaded sand", qRgb(182, 142, 85)},
      {"dark rock", qRgb(22, 20, 28)},
  };
  // Between the four fires, and a tile off the middle.
  for (const auto& [x, y] : {std::pair{168, 120}, {150, 108}}) {
    const QRgb added = light.pixel(x, y);
    // Weak light would let the later limits pass without testing much. An added red of 91 already
    // lifts the rock's 22 to about 105, just over the 102 asked for at the end of the loop.
    ASSERT_GT(qRed(added), 90) << "the camp's light is strong there: " << x << "," << y;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const QRgb got = over(c.floor).pixel(x, y);
      // Screening scales the added light by the room left in the channel. For an added 100, sand
      // at 202 gains 100 * 53 / 255 and ends near 223, while rock at 22 ends near 113; a plain sum
      // would take the sand to 302 and clip it. The tolerance of 3 allows for rounding in the
      // drawing steps.
      const auto screened = [](int floor, int add) { return floor + add * (255 - floor) / 255.0; };
      EXPECT_NEAR(qRed(got), screened(qRed(c.floor), qRed(added)), 3);
      EXPECT_NEAR(qGreen(got), screened(qGreen(c.floor), qGreen(added)), 3);
      EXPECT_NEAR(qBlue(got), screened(qBlue(c.floor), qBlue(added)), 3);
    }
    const QRgb sand = over(cases[0].floor).pixel(x, y);
    const QRgb shaded = over(cases[1].floor).pixel(x, y);
    EXPECT_LT(qRed(sand), 245) << "lit sand is not driven to full red";
    EXPECT_LT(qGreen(sand), 215);
    EXPECT_GT(qRed(sand), qGreen(sand) + 25) << "it stays warm sand, not pale yellow";
    EXPECT_GT(qGreen(sand), qBlue(sand) + 40);
    // Screening narrows the gap between two floors by the light added: the 20 levels of red
    // between lit and shaded sand become 20 * (1 - added / 255). Clipping both to full would leave
    // no gap at all.
    EXPECT_GE(qRed(sand) - qRed(shaded), 5) << "its shading still shows";
    EXPECT_GE(qGreen(sand) - qGreen(shaded), 5);
    const QRgb rock = over(cases[2].floor).pixel(x, y);
    EXPECT_GT(qRed(rock), 22 + 80) << "round the fires the dark floor is brightly lit";
  }
}

TEST(EnhancedGlows, AHopFlashesAndASpellLightStainsOnlyWhileOnAndAtLevelTwo) {
  GlowScene s;
  EXPECT_EQ(EnhancedLightingLayer::current(), s.layer.get());
  EXPECT_TRUE(EnhancedLightingLayer::enhancedActive());
  // The colour comes with an alpha of zero and would be invisible if it were kept as given, hence
  // the check for full opacity below.
  s.layer->onLightningHop(0x001E5CFF, engine::Vector2(100, 100));
  ASSERT_EQ(s.layer->lightState().flashes().size(), 1u);
  EXPECT_EQ(s.layer->lightState().flashes().front().argb, 0xFF1E5CFFu) << "made opaque";
  EXPECT_EQ(s.layer->lightState().flashes().front().radius, 6);
  EXPECT_NEAR(s.layer->lightState().flashes().front().life, 0.18, 1e-12);
  s.layer->onSpellLight(0x8040FF40, 3, engine::Vector2(50, 60));
  ASSERT_EQ(s.layer->lightState().stains().size(), 1u);
  // A stain is half as wide as the spell's light, so 3 gives 1.5. The later radius of 0.5 would
  // give 0.25 and is raised to 0.6.
  EXPECT_EQ(s.layer->lightState().stains().front().radius, 1.5);
  EXPECT_NEAR(s.layer->lightState().stains().front().life, 1.75, 1e-12);
  s.layer->onSpellLight(0x8040FF40, 0.5, engine::Vector2(50, 60));
  EXPECT_EQ(s.layer->lightState().stains().back().radius, 0.6) << "never narrower than 0.6 cells";
  // One frame ages the flash by about 0.017 of its 0.18 seconds, so it is still there to be drawn.
  s.layer->update(1.0 / 60);
  const QImage lit = s.frame();
  EXPECT_GT(brightness(lit, 100, 100), 100) << "the flash is drawn where the bolt hopped";
  EXPECT_GT(brightness(lit, 50, 60), 10) << "the stain glows where the spell landed";

  // Dialled down to level 1, a spell leaves no stain.
  for (int i = 0; i < 400 && s.layer->level() > 1; ++i) s.layer->update(0.05);
  ASSERT_EQ(s.layer->level(), 1);
  // The count is read again here because the earlier stains may have aged out during the slow
  // frames.
  const std::size_t stains = s.layer->lightState().stains().size();
  s.layer->onSpellLight(0x8040FF40, 3, engine::Vector2(50, 60));
  EXPECT_EQ(s.layer->lightState().stains().size(), stains);

  // Switched off: no hop is kept, and what was kept goes at the next update.
  s.layer->onLightningHop(0x001E5CFF, engine::Vector2(100, 100));
  s.on = false;
  EXPECT_FALSE(EnhancedLightingLayer::enhancedActive());
  // Turning the switch off does not itself empty the lists; this update does. The hop sent after
  // it must then be refused on arrival.
  s.layer->update(1.0 / 60);
  EXPECT_TRUE(s.layer->lightState().flashes().empty());
  EXPECT_TRUE(s.layer->lightState().stains().empty());
  s.layer->onLightningHop(0x001E5CFF, engine::Vector2(100, 100));
  EXPECT_TRUE(s.layer->lightState().flashes().empty());
  const QImage off = s.frame();
  EXPECT_EQ(brightness(off, 100, 100), 0) << "nothing is drawn while off";
}

TEST(EnhancedGlows, ALightWithAnAuraIsRingedAndTheRingsFollowItsStrength) {
  struct Case {
    double aura;
    std::size_t drawn;
  };
  // Strengths 0.75 and 1 must both give three sprites: strength alters how the rings look, not how
  // many there are.
  for (const Case c : {Case{0, 1}, Case{0.75, 3}, Case{1, 3}}) {
    GlowScene s;
    auto hero = std::make_shared<LightEffect>(LightEffect{.position = engine::Vector2(152, 112),
                                                          .radius = 4,
                                                          .baseColor = 0xFFFFFFFF,
                                                          .hue = false,
                                                          .auraStrength = c.aura});
    s.sfx->addLight(hero);
    s.layer->update(1.0 / 60);
    const QImage lit = s.frame();
    EXPECT_EQ(s.layer->glowsDrawn(), c.drawn) << c.aura << ": the halo, and two rings with an aura";
    if (c.aura > 0) {
      // The inner ring's brightest line lies 0.45 of the light's reach out.
      const int ringX = 160 + static_cast<int>(std::lround(0.45 * 4 * 16));
      // The ring's line is 0.45 * 4 * 16 = 28.8 pixels out, rounded to 29, so x = 189 is compared
      // with x = 210. The halo fades outwards under the ring, and the margin of 40 keeps this a
      // loose check.
      EXPECT_GT(brightness(lit, ringX, 120), brightness(lit, 160 + 50, 120) - 40) << c.aura;
    }
  }
}

TEST(EnhancedGlows, ARemovedLayerIsNoLongerCurrent) {
  // The scene is on the heap so that its destructor, which unmounts the layer, can be run in the
  // middle of the test.
  auto s = std::make_unique<GlowScene>();
  EXPECT_NE(EnhancedLightingLayer::current(), nullptr);
  s.reset();
  EXPECT_EQ(EnhancedLightingLayer::current(), nullptr);
  EXPECT_FALSE(EnhancedLightingLayer::enhancedActive());
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// A spell's chained bolt asks the lighting for its flash at each landing, in
// the bolt's colour, and asks nothing while the lighting is off.
TEST(EnhancedGlows, EachHopOfASpellsBoltFlashesWhereItLands) {
  GlowScene s;
  SpellFxLayer fx;
  const std::vector<engine::Vector2> points = {{10, 10}, {100, 100}, {150, 100}};
  fx.bolt(points, 0xFF5EF0FF, 0xFFFFFFFF, 0.07, 0.1);
  // Half a second of the bolt's time passes, but the lighting layer itself is not updated. Its
  // flashes therefore do not age, and both can be counted although each would last less than that.
  for (int i = 0; i < 30; ++i) fx.update(1.0 / 60);
  const auto& flashes = s.layer->lightState().flashes();
  // Three points make two hops. The starting point gets no flash, so the kept positions begin with
  // the second point.
  ASSERT_EQ(flashes.size(), 2u) << "one flash a hop";
  EXPECT_DOUBLE_EQ(flashes[0].x, 100);
  EXPECT_DOUBLE_EQ(flashes[1].x, 150);
  EXPECT_EQ(flashes[0].argb, 0xFF5EF0FFu);

  s.on = false;
  // This update clears the two earlier flashes, so the empty list at the end speaks for the second
  // bolt alone.
  s.layer->update(1.0 / 60);
  fx.bolt(points, 0xFF5EF0FF, 0xFFFFFFFF, 0.07, 0.1);
  for (int i = 0; i < 30; ++i) fx.update(1.0 / 60);
  EXPECT_TRUE(s.layer->lightState().flashes().empty()) << "no flash while the lighting is off";
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// Each veil picture holds, to the bit, what the disc's formula rounded by
// std::lround gives: made from the kept shape with a rounding of its own,
// it must not move a channel anywhere, for any colour or alpha.
TEST(ClimateVeil, PicturesMatchTheDiscFormulaToTheBit) {
  // The shape is made once and shared by all the colours below; it holds one value per pixel and
  // knows nothing of colour or alpha.
  const std::vector<double> shape = climateVeilShape();
  ASSERT_EQ(shape.size(), static_cast<std::size_t>(kClimateVeilPixelsWide) * kClimateVeilPixelsHigh);
  struct Case {
    std::uint32_t rgb;
    int alpha;
  };
  const std::vector<Case> cases = {{0xFFFFFF, 255}, {0xFFFFFF, 1},   {0xF4FAFF, 57}, {0xFFC27A, 129},
                                   {0x123456, 201}, {0x000000, 255}, {0xFF8000, 0},  {0x7F7F7F, 3}};
  constexpr int kWide = kClimateVeilPixelsWide;
  constexpr int kHigh = kClimateVeilPixelsHigh;
  for (const Case& c : cases) {
    const QImage made = climateVeilPicture(shape, c.rgb, c.alpha);
    ASSERT_FALSE(made.isNull());
    ASSERT_EQ(made.size(), QSize(kWide, kHigh));
    // The rows are read below as raw 32-bit pixels, which is valid only for a format laid out like
    // this one.
    ASSERT_EQ(made.format(), QImage::Format_ARGB32_Premultiplied);
    const int r = static_cast<int>((c.rgb >> 16) & 0xFF);
    const int g = static_cast<int>((c.rgb >> 8) & 0xFF);
    const int b = static_cast<int>(c.rgb & 0xFF);
    int differing = 0;
    int lit = 0;
    for (int y = 0; y < kHigh; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(made.constScanLine(y));
      for (int x = 0; x < kWide; ++x) {
        // The half moves the sample to the pixel's centre, and dividing by half the width maps the
        // box to -1 to 1. The strength is 1 at the middle and 0 at the rim; the clamp keeps the
        // corners, about 1.41 out, from going negative.
        const double dx = (x + 0.5 - kWide / 2.0) / (kWide / 2.0);
        const double dy = (y + 0.5 - kHigh / 2.0) / (kHigh / 2.0);
        const double a = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0) * c.alpha / 255.0;
        // Colour channels are multiplied by the alpha before rounding. For 0x123456 at alpha 201,
        // where the disc's strength is 0.4, the factor is about 0.315, giving red 6, green 16,
        // blue 27 and alpha 80.
        const QRgb want = qRgba(static_cast<int>(std::lround(r * a)), static_cast<int>(std::lround(g * a)),
                                static_cast<int>(std::lround(b * a)), static_cast<int>(std::lround(255 * a)));
        if (line[x] != want) ++differing;
        if (qAlpha(line[x]) > 0) ++lit;
      }
    }
    EXPECT_EQ(differing, 0) << std::hex << c.rgb << std::dec << " alpha " << c.alpha;
    // The disc fills most of its box where it has any alpha at all.
    if (c.alpha >= 3) {
      // At alpha 3 a pixel rounds to at least 1 where the strength is 1/6 or more, which is out to
      // 5/6 of the radius and about 55% of the box. At alpha 1 it would reach only half the
      // radius, about 20%, so that case is left out.
      EXPECT_GT(lit, kWide * kHigh / 2) << c.alpha;
    }
  }
  // A shape of another size makes no picture.
  EXPECT_TRUE(climateVeilPicture(std::vector<double>(7, 1.0), 0xFFFFFF, 255).isNull());
}

}  // namespace
}  // namespace quill::client
