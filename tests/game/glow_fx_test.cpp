// The spells' glows in the enhanced lighting: the element palettes, the glow
// particles and how they move, the blasts, fields, trails, channels and
// sparkles, the layer that steps and draws them, and the spells that ask for
// them only while the enhanced lighting is on.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <set>
#include <vector>

#include "components/game/creatures/projectile_layer.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/glow_batch.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/lighting/glow_particles.h"
#include "components/game/lighting/light_moods.h"
#include "components/game/lighting/transient_lights.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/world/ground_field_fx.h"
#include "components/game/world/spell_playback.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// The tests drive the glow code at two levels. Some step a particle field, a batch or a single
// effect by hand with a seeded random source and count what comes out; the others mount a whole
// lighting layer in GlowStage, spawn effects through the static calls that look for that layer,
// and read the rendered pixels. In a stage the switch is read while stepping, so each scene steps
// once before it spawns anything. Effects emit into one shared particle field, and batches gather
// the sprites to draw. The last tests hold the blur against plain arithmetic.
constexpr double kPi = std::numbers::pi;

TEST(GlowPalette, RampsBlendChannelByChannelAndCoresFollowTheirStrength) {
  // Each channel is blended and rounded on its own: 0 to 255 at one half gives 127.5, stored as
  // 128, or 0x80. Alpha is FF at both ends and so stays FF.
  EXPECT_EQ(lerpArgb(0xFF000000, 0xFFFFFFFF, 0.5), 0xFF808080u) << "127.5 rounds up";
  // Outside 0 to 1 the nearer end comes back whole, alpha included: here the clear alpha of the
  // first colour is kept.
  EXPECT_EQ(lerpArgb(0x00102030, 0xFF405060, -1), 0x00102030u) << "t below 0 is 0";
  EXPECT_EQ(lerpArgb(0x00102030, 0xFF405060, 2), 0xFF405060u) << "t above 1 is 1";
  const GlowPalette& fire = GlowPalette::fire;
  EXPECT_EQ(fire.at(0), 0xFFFFF6D8u);
  EXPECT_EQ(fire.at(1), 0xFFB01A08u);
  // The middle of the ramp falls between two stops and not on one, as with four evenly spaced
  // stops, where 0.5 x 3 = 1.5. Moving or adding a stop changes this value.
  EXPECT_EQ(fire.at(0.5), lerpArgb(0xFFFFC040, 0xFFFF6A14, 0.5)) << "halfway between stops 1 and 2";
  // The shift leaves the alpha byte alone, so the ramp must stay opaque at every sampled t, also
  // far outside 0 to 1.
  for (const double t : {-3.0, 0.1, 0.33, 0.9, 7.0}) EXPECT_EQ(fire.at(t) >> 24, 0xFFu) << t;
  EXPECT_DOUBLE_EQ(GlowPalette::death.coreColor(1).alpha, 0.45);
  EXPECT_EQ(GlowPalette::death.coreColor(1).argb, 0xFFC088E8u);
  // The strength asked for is 1.7, but an opacity cannot pass 1, so it is capped.
  EXPECT_DOUBLE_EQ(fire.colorAt(0.2, 1.7).alpha, 1);
  EXPECT_DOUBLE_EQ(GlowPalette::blood.coreAt(0, 1).alpha, 0.6);
  struct Case {
    DamageElement element;
    const GlowPalette* palette;
  };
  for (const Case c :
       {Case{DamageElement::physical, &GlowPalette::physical}, Case{DamageElement::blood, &GlowPalette::blood},
        Case{DamageElement::fire, &GlowPalette::fire}, Case{DamageElement::ice, &GlowPalette::ice},
        Case{DamageElement::lightning, &GlowPalette::lightning}, Case{DamageElement::earth, &GlowPalette::earth},
        Case{DamageElement::death, &GlowPalette::death}}) {
    // Addresses are compared, not colours: the lookup has to hand out the shared palette itself. A
    // copy with equal colours would fail here.
    EXPECT_EQ(&GlowPalette::forElement(c.element), c.palette) << static_cast<int>(c.element);
  }
}

TEST(GlowBatch, PixelsSnapToWholePixelsAndBoundsHoldEverySprite) {
  GlowBatch batch;
  batch.push(GlowColor{0xFFFFFFFF, 0.002}, 5, 5, 10);
  batch.push(GlowColor{0xFFFFFFFF, 1}, 5, 5, 0);
  batch.pushPixel(GlowColor{0xFFFFFFFF, 1}, 5, 5, 0);
  EXPECT_TRUE(batch.isEmpty()) << "faint or empty sprites are left out";
  // An empty batch has no bounds at all, not a rectangle of size zero, so a caller has to test the
  // optional before reading it.
  EXPECT_FALSE(batch.bounds().has_value());

  // With no size given the square is one pixel wide. Both coordinates are floored, not rounded:
  // 7.6 goes to 7, so the square covers 10 to 11 across and 7 to 8 down.
  batch.pushPixel(GlowColor{0xFFFF0000, 1}, 10.4, 7.6);
  ASSERT_EQ(batch.sprites().size(), 1u);
  const engine::Rect px = *batch.bounds();
  EXPECT_DOUBLE_EQ(px.left, 10);
  EXPECT_DOUBLE_EQ(px.top, 7);
  EXPECT_DOUBLE_EQ(px.right, 11);
  EXPECT_DOUBLE_EQ(px.bottom, 8);

  batch.clear();
  // The size is a radius round the centre: 100 - 32 = 68 on the left and 100 + 32 = 132 at the
  // bottom.
  batch.push(GlowColor{0xFFFFFFFF, 1}, 100, 100, 32);
  EXPECT_DOUBLE_EQ(batch.bounds()->left, 68);
  EXPECT_DOUBLE_EQ(batch.bounds()->bottom, 132);
  batch.clear();
  // A ring's bounds reach beyond the radius it is given: 39 takes up 50 px on each side of the
  // centre, so the radius alone must not be used as its extent.
  batch.pushRing(GlowColor{0xFFFFFFFF, 1}, 100, 100, 39);
  EXPECT_DOUBLE_EQ(batch.bounds()->left, 50);
  EXPECT_DOUBLE_EQ(batch.bounds()->right, 150);

  // A solid square is drawn sharp, and only there.
  batch.clear();
  batch.pushPixel(GlowColor{0xFFFF0000, 1}, 10.4, 7.6);
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  // Opaque black adds nothing under the plus blend, so whatever red is read back afterwards came
  // from the batch.
  image.fill(qRgba(0, 0, 0, 255));
  {
    // Painter and canvas live in an inner block so that they are gone, and the painting finished,
    // before the image's pixels are read.
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    engine::Paint add;
    add.blendMode = engine::BlendMode::plus;
    EXPECT_EQ(batch.flushPixels(canvas, add, engine::Rect::fromLTWH(0, 0, 20, 20)), 1u);
  }
  // The lit pixel is checked together with its right and lower neighbours; a square placed at
  // 10.4, 7.6 without snapping would spill into both.
  EXPECT_GT(qRed(image.pixel(10, 7)), 240);
  EXPECT_EQ(qRed(image.pixel(11, 7)), 0);
  EXPECT_EQ(qRed(image.pixel(10, 8)), 0);
}

// The view passed to the particle updates. Particles far enough outside it are removed, so a test
// that wants to keep its particles has to place them within these 400 x 300 px.
const engine::Rect kView = engine::Rect::fromLTWH(0, 0, 400, 300);

TEST(GlowParticleField, AFullPoolRefusesAndTheOthersStayAsTheyWere) {
  GlowParticleField f(2);
  // After the palette come the life in seconds and the position; the last two numbers are the
  // velocity.
  f.spawn(GlowKind::spark, GlowPalette::ice, 1, 10, 20, 1, 0, 0);
  f.spawn(GlowKind::flame, GlowPalette::fire, 1, 30, 40, 1, 0, 0);
  f.spawn(GlowKind::mote, GlowPalette::death, 1, 50, 60, 1, 0, 0);
  // The pool holds two, so the third spawn is ignored. It neither replaces the oldest particle nor
  // grows the pool, which the checks on slots 0 and 1 confirm.
  ASSERT_EQ(f.count(), 2u);
  EXPECT_EQ(f.x(0), 10);
  EXPECT_EQ(f.kind(1), GlowKind::flame);
  // The particle refers to the palette it was given instead of copying it, so that palette has to
  // outlive the particle. The shared static palettes do.
  EXPECT_EQ(&f.palette(0), &GlowPalette::ice);
  GlowParticleField g(4);
  g.spawn(GlowKind::spark, GlowPalette::ice, 0, 10, 20, 1, 0, 0);
  g.quill(GlowPalette::fire, 1, 1, -1);
  EXPECT_EQ(g.count(), 0u) << "no life, no particle";
  GlowBatch batch;
  g.collectAdditive(batch);
  g.collectDark(batch);
  g.collectSolid(batch);
  EXPECT_TRUE(batch.isEmpty());
}

TEST(GlowParticleField, EnvelopesFadeByTheKindsShareOfTheLife) {
  GlowParticleField f(4);
  f.spawn(GlowKind::flame, GlowPalette::fire, 1, 0, 0, 1, 0, 0);
  f.spawn(GlowKind::shard, GlowPalette::fire, 1, 0, 0, 1, 0, 0);
  // The shard is read at age 0, where a kind that fades in, like the flame in slot 0, would not
  // yet be at full strength.
  EXPECT_DOUBLE_EQ(f.envelope(1), 1) << "a shard starts at full strength";
  // Both particles live one second, so the age set here is also the share of life spent. The flame
  // is at half strength at 0.04, full at 0.3, at half again at 0.75 and gone at 1: a quick rise
  // and a long fall.
  for (const auto& [p, e] : std::vector<std::pair<double, double>>{{0.04, 0.5}, {0.3, 1}, {0.75, 0.5}, {1, 0}}) {
    f.setAge(0, p);
    EXPECT_NEAR(f.envelope(0), e, 1e-9) << p;
  }
}

TEST(GlowParticleField, ShardsBounceOrRestMotesDieAtTheirTargetAndTheFarAreDropped) {
  // The vertical speed at launch, the gravity, the vertical speed expected after one step, and
  // whether the shard ends up lying still.
  struct Shard {
    double vy;
    double gravity;
    double after;
    bool rests;
  };
  // Both shards start 0.1 px above their floor line at 100 and cross it in a step of 0.01 s. The
  // first arrives at 100 px/s and leaves at -38, keeping 0.38 of its speed. The second arrives at
  // about 20.5 px/s, too slowly to bounce, and comes to rest.
  for (const Shard c : {Shard{100, 0, -38, false}, Shard{20, 50, 0, true}}) {
    GlowParticleField f(4);
    // What the extra values mean depends on the kind: for a shard, ay is the floor line and extra
    // the gravity, while for the mote further down ax and ay are the point it is drawn to.
    f.spawn(GlowKind::shard, GlowPalette::fire, 5, 50, 99.9, 2, 0, c.vy,
            GlowParticleExtra{.ay = 100, .extra = c.gravity});
    f.update(0.01, kView);
    ASSERT_EQ(f.count(), 1u);
    EXPECT_NEAR(f.vy(0), c.after, 1e-9) << c.vy;
    if (c.rests) {
      EXPECT_DOUBLE_EQ(f.y(0), 100) << "it lies on its floor line";
      // Gravity has to be cleared along with the speed, or the next step would pull the resting
      // shard through its floor again.
      EXPECT_EQ(f.extra(0), 0) << "and falls no more";
    }
  }
  {
    GlowParticleField f(4);
    f.spawn(GlowKind::mote, GlowPalette::death, 5, 101, 100, 1, 0, 0, GlowParticleExtra{.ax = 100, .ay = 100});
    f.update(1.0 / 60, kView);
    EXPECT_EQ(f.count(), 0u) << "a mote within 2.5 px of its target dies in the same step";
  }
  {
    GlowParticleField f(4);
    f.spawn(GlowKind::frost, GlowPalette::ice, 5, -65, 100, 1, 0, 0);
    f.spawn(GlowKind::spark, GlowPalette::ice, 5, 200, 100, 1, 0, 0);
    // A step of zero seconds moves and ages nothing, so the frost can only be lost because of
    // where it is.
    f.update(0.0, kView);
    ASSERT_EQ(f.count(), 1u) << "65 px left of the view is gone";
    // The spark was spawned second but now answers to index 0. Indices are not stable across an
    // update, so none may be kept from one step to the next.
    EXPECT_EQ(f.kind(0), GlowKind::spark);
    f.update(0.5, kView);
    EXPECT_NEAR(f.age(0), 0.5, 1e-12) << "the particle moved into the slot was stepped in the same pass";
  }
}

TEST(GlowParticleField, MotesCircleTheirCentreAndShardsFlashWhiteAtBirth) {
  GlowParticleField f(4);
  f.mote(GlowPalette::death, 100, 100, 1, 20, 50, 1, 30, 0, 1);
  ASSERT_EQ(f.count(), 1u);
  // The mote starts level with its centre and to the right of it, on a circle of radius 20 give or
  // take a tenth. Only the distance is random, which is why x has a range while y is exact.
  EXPECT_GE(f.x(0), 100 + 18);
  EXPECT_LE(f.x(0), 100 + 22);
  EXPECT_NEAR(f.y(0), 100, 1e-9);
  EXPECT_NEAR(f.vx(0), 0, 1e-9);
  // The velocity is at a right angle to the line from the centre. From the right-hand side that is
  // (0, 30), downwards since y grows down the screen.
  EXPECT_NEAR(f.vy(0), 30, 1e-9) << "straight down at the swirl";

  GlowParticleField s(2);
  // A black tint makes the flash measurable: all the brightness found at birth is white mixed in.
  s.spawn(GlowKind::shard, GlowPalette::fire, 1, 10, 10, 2, 0, 0, GlowParticleExtra{.tint = 0xFF000000});
  GlowBatch solid;
  s.collectSolid(solid);
  ASSERT_EQ(solid.sprites().size(), 1u);
  // 0.65 of the way from black to white is 165.75, which rounds to 166, or A6. The sprite's colour
  // carries no alpha; its opacity is held apart.
  EXPECT_EQ(solid.sprites()[0].rgb, 0xA6A6A6u) << "grey (166, 166, 166)";
  EXPECT_DOUBLE_EQ(solid.sprites()[0].opacity, 1);
  GlowBatch light;
  GlowBatch dark;
  s.collectAdditive(light);
  s.collectDark(dark);
  EXPECT_TRUE(light.isEmpty());
  EXPECT_TRUE(dark.isEmpty());
  GlowParticleField m(2);
  m.smoke(GlowPalette::fire, 10, 10, 1, 4, 10);
  m.setAge(0, 0.5);
  m.collectAdditive(light);
  // This batch was not cleared and still holds the shard, so the count of 1 checked below means
  // that the smoke added nothing to it.
  m.collectSolid(solid);
  m.collectDark(dark);
  EXPECT_TRUE(light.isEmpty()) << "smoke is never light";
  EXPECT_EQ(solid.sprites().size(), 1u);
  ASSERT_EQ(dark.sprites().size(), 1u);
  // The mask drops the palette's alpha byte, since a sprite keeps only the three colour channels
  // here.
  EXPECT_EQ(dark.sprites()[0].rgb, GlowPalette::fire.smokeArgb & 0xFFFFFFu);
}

TEST(GlowFxContext, EmissionFallsWithTheLevelAndAsThePoolFills) {
  struct Case {
    int detail;
    std::size_t live;
    double scale;
  };
  // The level sets a base of 1, 0.75, 0.45 or 0.25, and the fill of the pool scales it. Up to 69
  // of 100 nothing changes; at 85 the scale is halved, 0.75 x 0.5 = 0.375; a full pool gives 0 at
  // any level tried. This fits a straight fall from 70 to 100 percent.
  for (const Case c : {Case{3, 0, 1.0}, Case{2, 0, 0.75}, Case{1, 0, 0.45}, Case{0, 0, 0.25}, Case{2, 85, 0.375},
                       Case{3, 100, 0.0}, Case{0, 100, 0.0}, Case{3, 69, 1.0}}) {
    // With a capacity of 100, the number of live particles is also the percentage filled. The
    // spawns live 9 s and are never stepped, so none is lost.
    GlowParticleField field(100);
    for (std::size_t i = 0; i < c.live; ++i) field.spawn(GlowKind::spark, GlowPalette::fire, 9, 1, 1, 1, 0, 0);
    std::mt19937 random(1);
    GlowFxContext context{.field = field, .random = random, .detail = c.detail};
    EXPECT_NEAR(context.emitScale(), c.scale, 1e-9) << c.detail << " " << c.live;
  }
}

// Reads live particles only, because count() is the number of slots in use. Kinds are counted by
// scanning, so the order of the slots does not matter.
std::size_t countKind(const GlowParticleField& f, GlowKind kind) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < f.count(); ++i) n += f.kind(i) == kind ? 1 : 0;
  return n;
}

TEST(BlastGlowFx, ABurstThrowsItsElementsParticlesAndEndsOnTime) {
  GlowParticleField field;
  std::mt19937 random(7);
  // The context refers to the field rather than holding a copy: what the effects emit through it
  // is counted in the field directly. At detail 3 with a nearly empty pool the emission scale is
  // 1, so the counts below are the full ones.
  GlowFxContext context{.field = field, .random = random, .detail = 3};
  BlastGlowFx fire({200, 150}, DamageElement::fire, 20);
  EXPECT_EQ(fire.shape(), BlastShape::burst);
  EXPECT_DOUBLE_EQ(fire.duration(), 0.75);
  fire.update(context, 0.01);
  // The whole burst is thrown by the first update, however short its step. The seed fixes where
  // the particles go, while these numbers follow from the element and the radius.
  EXPECT_EQ(countKind(field, GlowKind::spark), 15u);
  EXPECT_EQ(countKind(field, GlowKind::flame), 7u);
  EXPECT_EQ(countKind(field, GlowKind::quill), 4u);
  EXPECT_EQ(countKind(field, GlowKind::smoke), 0u) << "no smoke before 0.12 s";
  while (!fire.done()) fire.update(context, 0.01);
  // The test steps the blast but not the field, so particles do not age away and this count covers
  // the smoke of the whole blast.
  EXPECT_GT(countKind(field, GlowKind::smoke), 0u);

  // Without this the fire's sparks would be counted along with the lightning's.
  field.clear();
  BlastGlowFx bolt({200, 150}, DamageElement::lightning, 20);
  bolt.update(context, 0.01);
  EXPECT_EQ(countKind(field, GlowKind::spark), 21u) << "round(1.4 x 15)";
  for (std::size_t i = 0; i < field.count(); ++i) {
    if (field.kind(i) == GlowKind::spark) {
      EXPECT_DOUBLE_EQ(field.extra(i), 30);
    }
  }

  struct Shape {
    DamageElement element;
    // Left empty, the element picks the shape: fire gives a burst and death a portal. A value
    // given here overrides that choice.
    std::optional<BlastShape> shape;
    double collapseAt;
    BlastShape is;
    double duration;
  };
  // A portal lasts 0.32 s beyond its collapse: 0.9 + 0.32 = 1.22 and 0.5 + 0.32 = 0.82. The puff
  // is over at 0.3 s although it is given the same collapse time of 0.9.
  for (const Shape c : {Shape{DamageElement::death, std::nullopt, 0.9, BlastShape::portal, 1.22},
                        Shape{DamageElement::death, std::nullopt, 0.5, BlastShape::portal, 0.82},
                        Shape{DamageElement::fire, BlastShape::column, 0.9, BlastShape::column, 0.9},
                        Shape{DamageElement::earth, BlastShape::puff, 0.9, BlastShape::puff, 0.3}}) {
    BlastGlowFx b({0, 0}, c.element, 20, c.shape, c.collapseAt);
    EXPECT_EQ(b.shape(), c.is);
    EXPECT_NEAR(b.duration(), c.duration, 1e-12);
  }
}

TEST(BlastGlowFx, APortalSwirlsMotesInThenShutsWithOneRingOfSparks) {
  GlowParticleField field;
  std::mt19937 random(3);
  GlowFxContext context{.field = field, .random = random, .detail = 3};
  BlastGlowFx portal({200, 150}, DamageElement::death, 30);
  GlowBatch heart;
  for (int i = 0; i < 48; ++i) portal.update(context, 1.0 / 60);  // 0.8 s
  EXPECT_GT(countKind(field, GlowKind::mote), 0u);
  EXPECT_EQ(countKind(field, GlowKind::spark), 0u);
  portal.collectDark(heart, 0);
  EXPECT_EQ(heart.sprites().size(), 2u) << "an open portal has a dark heart";
  std::size_t sparks = 0;
  // Twelve more frames carry the portal from 0.8 s to 1.0 s, past the moment it shuts.
  for (int i = 0; i < 12; ++i) {
    portal.update(context, 1.0 / 60);
    const std::size_t now = countKind(field, GlowKind::spark);
    // The field is not stepped, so the number of sparks can only grow. A second volley would enter
    // here with sparks no longer 0 and fail the check.
    if (now > sparks) {
      EXPECT_EQ(sparks, 0u) << "the ring is fired once";
      sparks = now;
    }
  }
  EXPECT_EQ(sparks, 10u);
  while (!portal.done()) portal.update(context, 1.0 / 60);
  // The last step overshoots the end by part of a frame, yet progress stops at 1.
  EXPECT_NEAR(portal.progress(), 1, 1e-12);
}

// A lit layer of its own over a plain view, made current while it lives.
struct GlowStage {
  // Read through the layer's callback, not copied into it. A test flips it and then steps once, so
  // that the layer sees the change before anything is spawned.
  bool on = true;
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 320, 240);
  // The store of plain lights. Tests hand the same one to a TransientLights, so that spell fields
  // and the layer work on the same lights.
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  std::unique_ptr<EnhancedLightingLayer> layer;
  GlowStage() {
    // The callbacks keep this stage's address, so it must never move. The unique_ptr member and
    // the declared destructor already rule out copying and moving it.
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
  // Pairs with the mount in the constructor and runs while the layer still exists, so one test's
  // layer is not left current for the next.
  ~GlowStage() { layer->onRemove(); }
  void step(int frames) {
    // A fixed step of 1/60 s: 6 frames are 0.1 s and 150 are 2.5 s, which is how the times in the
    // tests are reckoned.
    for (int i = 0; i < frames; ++i) layer->update(1.0 / 60);
  }
  QImage frame() {
    // The image has the size of the view and both start at 0, 0, so a world position can be used
    // directly as a pixel position.
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 255));
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    layer->render(canvas);
    // The painter works on this local image and has to let go of it before it is returned.
    painter.end();
    return image;
  }
};

int light(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  // Brightness as the plain sum of the three channels, from 0 to 765, so a glow of any hue raises
  // it.
  return qRed(p) + qGreen(p) + qBlue(p);
}

// An effect that draws nothing and only counts its steps, to show when the layer updates an effect
// and when it removes it. It finishes with its second update, or counts as finished from the start
// if built that way.
class CountingFx final : public GlowFx {
 public:
  explicit CountingFx(bool doneAtOnce) : _done(doneAtOnce) {}
  void update(GlowFxContext& /*c*/, double /*dt*/) override {
    ++updates;
    // Worked out anew at each update: one built as finished would turn unfinished again if the
    // layer stepped it even once, and so would stay in the list.
    _done = updates >= 2;
  }
  [[nodiscard]] bool done() const override { return _done; }
  void collectAdditive(GlowBatch& /*batch*/, double /*t*/) const override {}
  int updates = 0;

 private:
  bool _done;
};

TEST(EnhancedGlowFx, OnlyTheEnhancedLightingGetsGlowsAndItDropsThemWhenSwitchedOff) {
  GlowStage s;
  s.on = false;
  s.step(1);
  // A refusal is told by the return value, false here and a null pointer for the other effects,
  // which lets a caller fall back to its plain drawing.
  EXPECT_FALSE(BlastGlowFx::spawnIfEnhanced({100, 100}, DamageElement::fire, 20));
  EXPECT_EQ(
      TrailGlowFx::attachIfEnhanced([] { return engine::Vector2(1, 1); }, [] { return true; }, DamageElement::fire, 3),
      nullptr);
  EXPECT_EQ(FieldGlowFx::spawnIfEnhanced({100, 100}, FieldStyle::fire, GlowPalette::fire, 2, 0, 5), nullptr);
  EXPECT_EQ(ChannelGlowFx::spawnIfEnhanced({10, 10}, {100, 100}, GlowPalette::blood, 0, 1), nullptr);
  EXPECT_EQ(ManaSparklesFx::spawnIfEnhanced(
                "hero", [] { return std::optional<engine::Vector2>(); }, 1, 1),
            nullptr);
  EXPECT_TRUE(s.layer->glowFx().empty()) << "nothing is added while off";

  s.on = true;
  s.step(1);
  EXPECT_TRUE(BlastGlowFx::spawnIfEnhanced({160, 120}, DamageElement::fire, 30));
  auto early = std::make_shared<CountingFx>(true);
  auto late = std::make_shared<CountingFx>(false);
  s.layer->addGlowFx(early);
  s.layer->addGlowFx(late);
  // The blast and the two counters.
  ASSERT_EQ(s.layer->glowFx().size(), 3u);
  s.step(1);
  // The layer has to ask done() before it updates an effect as well as after; this case covers the
  // first question, and the later counter, dropped in the step of its second update, the second.
  EXPECT_EQ(early->updates, 0) << "done before its first step: removed without an update";
  EXPECT_EQ(late->updates, 1);
  EXPECT_EQ(s.layer->glowFx().size(), 2u);
  s.step(1);
  EXPECT_EQ(late->updates, 2);
  EXPECT_EQ(s.layer->glowFx().size(), 1u) << "done after its update: removed at once";
  EXPECT_GT(s.layer->glowParticles().count(), 0u);

  s.on = false;
  s.step(1);
  // Switching off empties the list and the particle field in one step, though the blast had most
  // of its 0.75 s left.
  EXPECT_TRUE(s.layer->glowFx().empty());
  EXPECT_EQ(s.layer->glowParticles().count(), 0u);
}

// A burst's sparks are laid sharp: the blurred copy under the glows is the
// glows' alone, so sparks thrown by themselves spread no light round them
// (blurred too, a heal's or a hit's sparks swelled into one bright disc).
TEST(EnhancedGlowFx, GlowParticlesAloneAreLaidWithoutTheGlowsBlur) {
  GlowStage s;
  s.step(1);
  // The night has motes of its own, so the frames are compared with one taken before the sparks,
  // not with black.
  const QImage before = s.frame();
  for (int i = 0; i < 24; ++i) s.layer->glowParticles().spark(GlowPalette::forElement(DamageElement::fire), 160, 120, 0, 2, 3, 0);
  s.step(1);
  const QImage sparks = s.frame();
  EXPECT_GT(light(sparks, 160, 120), light(before, 160, 120)) << "the sparks shine where they are";
  EXPECT_FALSE(s.layer->bloomDrawn());
  // A dozen pixels off, past the sparks' own glow, nothing has changed.
  EXPECT_EQ(light(sparks, 172, 120), light(before, 172, 120));
  EXPECT_EQ(light(sparks, 160, 132), light(before, 160, 132));
  // A blast's glow still takes its blurred copy.
  ASSERT_TRUE(BlastGlowFx::spawnIfEnhanced({160, 120}, DamageElement::fire, 30));
  s.step(6);
  (void)s.frame();
  // This tells of the last frame drawn, which is why a frame is rendered just above and its image
  // thrown away.
  EXPECT_TRUE(s.layer->bloomDrawn());
}

TEST(EnhancedGlowFx, ABlastLightsTheNightWhereItBurstsAndFadesAway) {
  GlowStage s;
  s.step(1);
  const QImage before = s.frame();
  ASSERT_TRUE(BlastGlowFx::spawnIfEnhanced({160, 120}, DamageElement::fire, 30));
  s.step(6);
  const QImage burst = s.frame();
  // The margin of 120 out of 765 is far more than the layer's own drifting motes account for; the
  // check after the blast allows them 6.
  EXPECT_GT(light(burst, 160, 120), light(before, 160, 120) + 120) << "a bright flash at the impact";
  EXPECT_EQ(light(burst, 10, 230), light(before, 10, 230)) << "and nothing far from it";
  EXPECT_FALSE(s.layer->fxBatch().isEmpty());
  // 2.5 s is well past the blast's 0.75 s and leaves its last particles time to die.
  s.step(150);
  EXPECT_TRUE(s.layer->glowFx().empty());
  EXPECT_EQ(s.layer->glowParticles().count(), 0u) << "its particles have lived out their lives";
  const QImage after = s.frame();
  EXPECT_NEAR(light(after, 160, 120), light(before, 160, 120), 6) << "the night as it was, but for its own motes";
}

TEST(EnhancedGlowFx, ATrailFollowsItsFlightAndAFieldGlowsUntilItsLeaseGoes) {
  GlowStage s;
  s.step(1);
  // 280 px at 280 px/s: the flight takes one second. The steps below add up to 61 frames, just
  // past the landing.
  auto trail = TrailGlowFx::attachToFlight({20, 120}, {300, 120}, 280, DamageElement::fire, 3);
  ASSERT_NE(trail, nullptr);
  s.step(1);
  // Flames are laid along the stretch flown between two steps, so one known position is not enough
  // to lay any.
  EXPECT_EQ(s.layer->glowParticles().count(), 0u) << "the first step only learns where the missile is";
  s.step(20);
  ASSERT_GT(s.layer->glowParticles().count(), 0u);
  double maxX = 0;
  for (std::size_t i = 0; i < s.layer->glowParticles().count(); ++i) {
    EXPECT_EQ(s.layer->glowParticles().kind(i), GlowKind::flame);
    maxX = std::max(maxX, s.layer->glowParticles().x(i));
  }
  // After 21 frames the missile is near 20 + 280 x 0.35 = 118, so flames piled up at the start
  // would fail this loose bound.
  EXPECT_GT(maxX, 60) << "the flames lie along the way it flew";
  s.step(40);
  EXPECT_TRUE(trail->done()) << "the flight has landed";

  // The pointer returned is a lease: the glow lasts while the caller keeps it. Here it is given up
  // after about half a second of the ten it was spawned for.
  std::shared_ptr<FieldGlowFx> lease =
      FieldGlowFx::spawnIfEnhanced({160, 120}, FieldStyle::frost, GlowPalette::ice, 2, 0, 10);
  ASSERT_NE(lease, nullptr);
  s.step(30);
  EXPECT_FALSE(lease->done());
  EXPECT_GT(countKind(s.layer->glowParticles(), GlowKind::frost), 0u);
  EXPECT_TRUE(s.layer->shapedLights().empty()) << "the glow lays no light: its field lays its own";
  const std::size_t glows = s.layer->glowFx().size();
  lease.reset();
  s.step(1);
  EXPECT_EQ(s.layer->glowFx().size(), glows - 1) << "the field's record went, and its glow with it";

  // Starts after a wait of 0.5 s and then lasts 0.5 s. After 20 frames, 0.33 s, it is still
  // waiting; after 70, about 1.17 s, it is past its end at 1 s.
  auto timed = FieldGlowFx::spawnIfEnhanced({160, 120}, FieldStyle::fire, GlowPalette::fire, 2, 0.5, 0.5);
  ASSERT_NE(timed, nullptr);
  s.step(20);
  EXPECT_FALSE(timed->done());
  GlowBatch waiting;
  timed->collectAdditive(waiting, s.layer->clock());
  EXPECT_TRUE(waiting.isEmpty()) << "unseen before its field lands";
  s.step(50);
  EXPECT_TRUE(timed->done()) << "over when its field is";
}

// The darkness of a 320 x 240 view, black, with the compositor's lights cut
// out of it as the compositor draws them.
QImage darknessCutBy(const Sfx& sfx) {
  QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
  // What remains of this alpha is the darkness: 255 is untouched night, and a light lowers it
  // where it falls.
  image.fill(qRgba(0, 0, 0, 255));
  QPainter painter(&image);
  {
    engine::QPainterCanvas canvas(painter);
    for (const std::weak_ptr<LightEffect>& weak : sfx.lights()) {
      // The store holds its lights weakly, so one whose owner has gone is skipped instead of
      // drawn.
      if (const std::shared_ptr<LightEffect> l = weak.lock()) l->render(canvas);
    }
  }
  painter.end();
  return image;
}

TEST(EnhancedGlowFx, AGroundFieldLightsTheDarknessAndLaysACoreAndTwoRingsThatFadeWithIt) {
  struct Case {
    SpellFxLayer::FieldLook look;
    std::uint32_t argb;
  };
  for (const Case c : {Case{SpellFxLayer::FieldLook::scorch, 0x69D7281C}, Case{SpellFxLayer::FieldLook::drain, 0x697828B4},
                       Case{SpellFxLayer::FieldLook::frost, 0x7332A5FF}}) {
    GlowStage s;
    s.step(1);
    SpellFxLayer fx;
    // Without this link the field would have nowhere to put its lights.
    fx.setLights(std::make_shared<TransientLights>(s.sfx));
    EXPECT_EQ(qAlpha(darknessCutBy(*s.sfx).pixel(168, 120)), 255);
    // The point is (163, 124), inside tile (10, 7) but off its middle. The light must move to the
    // centre of that tile: 10 x 16 + 8 = 168 and 7 x 16 + 8 = 120.
    fx.field({10 * 16 + 3, 7 * 16 + 12}, 2, c.look, 8);
    ASSERT_EQ(s.sfx->lightCount(), 1u);
    const std::shared_ptr<LightEffect> light = s.sfx->lights().front().lock();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->centre(), engine::Vector2(168, 120)) << "on the middle of the centre tile";
    // Radii of lights are in tiles: the field's 2 and another 0.8, so that the light reaches a
    // little past its edge.
    EXPECT_NEAR(light->radius, 2.8, 1e-9);
    EXPECT_EQ(light->baseColor, c.argb);
    EXPECT_TRUE(light->hue);
    const QImage cut = darknessCutBy(*s.sfx);
    EXPECT_LT(qAlpha(cut.pixel(168, 120)), 200) << "the field's light cuts the night";
    EXPECT_EQ(qAlpha(cut.pixel(10, 230)), 255);
    ASSERT_EQ(s.layer->shapedLights().size(), 1u);
    const ShapedLight& shape = *s.layer->shapedLights().front();
    // The shaped light names the plain light whose place it takes, which ties the two together as
    // one field's light.
    EXPECT_EQ(shape.replaces.lock(), light);
    EXPECT_EQ(shape.center(), engine::Vector2(168, 120));
    // The field's own alpha is a tint strength; the core and the rings take their hues from the
    // same colour made opaque.
    const std::uint32_t k = c.argb | 0xFF000000u;
    EXPECT_DOUBLE_EQ(shape.coreRadius, 1.2);
    EXPECT_EQ(shape.coreArgb, hueShiftArgb(k, 18));
    EXPECT_DOUBLE_EQ(shape.coreIntensity, 0.9);
    ASSERT_EQ(shape.rings.size(), 2u);
    EXPECT_NEAR(shape.rings[0].radius, 0.9, 1e-9);
    EXPECT_EQ(shape.rings[0].argb, hueShiftArgb(k, 10));
    EXPECT_EQ(shape.rings[0].count, 8);
    EXPECT_DOUBLE_EQ(shape.rings[0].spin, 0.5);
    EXPECT_NEAR(shape.rings[1].radius, 2.3, 1e-9);
    EXPECT_EQ(shape.rings[1].argb, hueShiftArgb(k, -8));
    EXPECT_EQ(shape.rings[1].count, 14);
    // The opposite sign turns the outer ring against the inner one, and at half the rate.
    EXPECT_DOUBLE_EQ(shape.rings[1].spin, -0.25);
    EXPECT_DOUBLE_EQ(shape.strength(), 1);
    // At 7.52 s of 8 the field is at half its strength, and so are its lights.
    fx.update(7.52);
    // 0.48 s are left, half of the last 0.96 s, which is 12 percent of the 8 s. Only alpha fades:
    // for the scorch 0x69 is 105, and 52.5 rounds to 53.
    EXPECT_EQ(light->baseColor >> 24, static_cast<std::uint32_t>(std::lround((c.argb >> 24) * 0.5)));
    EXPECT_EQ(light->baseColor & 0xFFFFFFu, c.argb & 0xFFFFFFu);
    EXPECT_NEAR(shape.strength(), 0.5, 1e-9);
    EXPECT_EQ(s.sfx->lightCount(), 1u) << "changed in place, not lit anew";
    fx.update(0.5);
    EXPECT_EQ(s.sfx->lightCount(), 0u) << "gone with the field";
    EXPECT_TRUE(s.layer->shapedLights().empty());
    EXPECT_EQ(qAlpha(darknessCutBy(*s.sfx).pixel(168, 120)), 255);
  }
}

TEST(EnhancedGlowFx, AFieldTakenToTheFloorBelowLeavesItsLightsAndBringsThemBackOnce) {
  GlowStage s;
  s.step(1);
  auto fx = std::make_shared<SpellFxLayer>();
  fx->setLights(std::make_shared<TransientLights>(s.sfx));
  std::shared_ptr<SpellFxLayer::Effect> placed;
  // The placer takes the field over, and returning true tells the layer not to keep it. Otherwise
  // it would be run twice, here and by the layer.
  fx->setFieldPlacer([&placed](std::shared_ptr<SpellFxLayer::Effect> field) {
    placed = std::move(field);
    return true;
  });
  fx->field({168, 120}, 1, SpellFxLayer::FieldLook::scorch, 8);
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(fx->effects().empty()) << "placed, not kept";
  std::int64_t view = 7;
  // The field belongs to floor 7. The view is captured by reference, so changing the variable
  // changes the floor shown at the next update.
  GroundFieldFx field(placed, fx, 7, [&view]() -> std::optional<std::int64_t> { return view; });
  field.update(0.1);
  EXPECT_EQ(s.sfx->lightCount(), 1u) << "lit on the floor shown";
  EXPECT_EQ(s.layer->shapedLights().size(), 1u);
  view = 8;  // the floor above: the field is seen below, with no lights
  field.update(0.1);
  EXPECT_EQ(s.sfx->lightCount(), 0u);
  EXPECT_TRUE(s.layer->shapedLights().empty());
  // A second update on the other floor: the lights must stay away, not come back because the field
  // is still burning.
  field.update(0.1);
  EXPECT_EQ(s.sfx->lightCount(), 0u);
  view = 7;
  field.update(0.1);
  EXPECT_EQ(s.sfx->lightCount(), 1u);
  EXPECT_EQ(s.layer->shapedLights().size(), 1u);
  field.update(0.1);
  EXPECT_EQ(s.sfx->lightCount(), 1u) << "lit again once";
  // Five updates of 0.1 s, two of them while another floor was shown. Time runs on regardless of
  // the view, so a field cannot be kept alive by looking away.
  EXPECT_NEAR(placed->age, 0.5, 1e-9) << "it burned on below";
}

TEST(EnhancedGlowFx, TheFirePillarLightsTheGroundFromItsEruptionToItsEnd) {
  GlowStage s;
  s.step(1);
  SpellFxLayer fx;
  fx.setLights(std::make_shared<TransientLights>(s.sfx));
  // The pillar keeps its own short timing. It is given 5 s, yet it is dark at 0.2 s, lit at 0.35 s
  // and over by 0.75 s.
  fx.field({168, 120}, 1, SpellFxLayer::FieldLook::pillar, 5);
  fx.update(0.2);
  EXPECT_EQ(s.sfx->lightCount(), 0u) << "dark until it erupts";
  EXPECT_TRUE(s.layer->shapedLights().empty());
  EXPECT_EQ(qAlpha(darknessCutBy(*s.sfx).pixel(168, 120)), 255);
  fx.update(0.15);
  ASSERT_EQ(s.sfx->lightCount(), 1u);
  const std::shared_ptr<LightEffect> light = s.sfx->lights().front().lock();
  EXPECT_NEAR(light->radius, 2.5, 1e-9);
  EXPECT_EQ(light->baseColor, 0x96FF8228u);
  EXPECT_LT(qAlpha(darknessCutBy(*s.sfx).pixel(168, 120)), 200);
  ASSERT_EQ(s.layer->shapedLights().size(), 1u);
  const ShapedLight& shape = *s.layer->shapedLights().front();
  // The pillar too lays a plain light to cut the darkness and a shaped one in its place, so both
  // must come and go together.
  EXPECT_EQ(shape.replaces.lock(), light);
  EXPECT_DOUBLE_EQ(shape.coreRadius, 2);
  EXPECT_EQ(shape.coreArgb, hueShiftArgb(0xFFFF8228, 14));
  EXPECT_DOUBLE_EQ(shape.coreIntensity, 1.1);
  ASSERT_EQ(shape.rings.size(), 1u);
  EXPECT_NEAR(shape.rings[0].radius, 1.0, 1e-9);
  EXPECT_EQ(shape.rings[0].count, 10);
  EXPECT_DOUBLE_EQ(shape.rings[0].sparkRate, 16);
  EXPECT_DOUBLE_EQ(shape.strength(), 1) << "at full strength";
  fx.update(0.4);
  EXPECT_EQ(s.sfx->lightCount(), 0u);
  EXPECT_TRUE(s.layer->shapedLights().empty());
}

TEST(EnhancedGlowFx, VinesLightTheirTilesAsTheyGrowAndWildGrowthItsPatch) {
  GlowStage s;
  s.step(1);
  SpellFxLayer fx;
  fx.setLights(std::make_shared<TransientLights>(s.sfx));
  // A radius of 1 covers 3 x 3 tiles, so nine vines, each with its own light and its own start.
  fx.field({168, 120}, 1, SpellFxLayer::FieldLook::vines, 10);
  EXPECT_LT(s.sfx->lightCount(), 9u) << "each vine waits before it grows";
  fx.update(0.4);
  ASSERT_EQ(s.sfx->lightCount(), 9u);
  // Each vine's tint breathes on its own phase, from 0.7 of the patch's
  // alpha to the whole of it, while the hole it cuts holds its strength.
  const auto breathed = [&fx](const LightEffect& l, double strength) -> std::uint32_t {
    // The effect is read afresh at each call because its age moves on, and the tint expected
    // depends on that age.
    const SpellFxLayer::Effect& e = fx.effects().back();
    for (const SpellFxLayer::Effect::Vine& v : e.vines) {
      // Vines are kept in tiles and lights in pixels, so a light finds its vine through the centre
      // of the tile.
      if (l.centre() != engine::Vector2(v.x * 16.0 + 8, v.y * 16.0 + 8)) continue;
      // The sine moves the factor between 0.70 and 1.00. With 0x2A, or 42, the alpha runs from
      // 29.4, rounded to 29, up to 42, which are the bounds checked below.
      const double a = 0x2A * strength * (0.85 + 0.15 * std::sin(2.2 * e.age + v.phase));
      return (static_cast<std::uint32_t>(std::lround(a)) << 24) | 0x46AF37u;
    }
    // No vine stands on the light's tile. No light has colour 0, so the comparison then fails.
    return 0;
  };
  std::vector<engine::Vector2> centres;
  std::set<std::uint32_t> tints;
  for (const auto& weak : s.sfx->lights()) {
    const std::shared_ptr<LightEffect> l = weak.lock();
    EXPECT_NEAR(l->radius, 0.7, 1e-9);
    EXPECT_EQ(l->baseColor, breathed(*l, 1.0));
    EXPECT_GE(l->baseColor >> 24, 29u);
    EXPECT_LE(l->baseColor >> 24, 0x2Au);
    // The hole in the darkness is set apart from the tint, so the breathing changes the colour
    // without making the ground flicker between light and dark.
    EXPECT_NEAR(l->holeStrength(), 0.92, 1e-9);
    tints.insert(l->baseColor);
    centres.push_back(l->centre());
  }
  EXPECT_GE(tints.size(), 3u) << "the vines breathe apart";
  const std::shared_ptr<LightEffect> first = s.sfx->lights().front().lock();
  const std::uint32_t was = first->baseColor;
  // 2.2 x 0.7 s = 1.54 radians, close to a quarter turn of the sine.
  fx.update(0.7);
  EXPECT_NE(first->baseColor, was) << "a quarter of a breath later the tint has moved";
  EXPECT_EQ(first->baseColor, breathed(*first, 1.0));
  EXPECT_NEAR(first->holeStrength(), 0.92, 1e-9);
  // A corner, the middle and the opposite corner of the 3 x 3 patch, one tile of 16 px apart each
  // way.
  for (const engine::Vector2 c : {engine::Vector2(152, 104), engine::Vector2(168, 120), engine::Vector2(184, 136)}) {
    EXPECT_NE(std::find(centres.begin(), centres.end(), c), centres.end()) << "a light on each vine's tile";
  }
  const QImage cut = darknessCutBy(*s.sfx);
  EXPECT_LT(qAlpha(cut.pixel(152, 104)), 200);
  EXPECT_LT(qAlpha(cut.pixel(184, 136)), 200);
  // The patch ends at x = 192 and its lights reach only 0.7 tile, about 11 px, from their tiles'
  // centres.
  EXPECT_EQ(qAlpha(cut.pixel(220, 120)), 255) << "nothing past the patch";
  ASSERT_EQ(s.layer->shapedLights().size(), 1u);
  const ShapedLight& ring = *s.layer->shapedLights().front();
  EXPECT_DOUBLE_EQ(ring.coreRadius, 0) << "a ring without a core";
  ASSERT_EQ(ring.rings.size(), 1u);
  EXPECT_NEAR(ring.rings[0].radius, 1.3, 1e-9);
  EXPECT_EQ(ring.rings[0].argb, 0xFF58B048u);
  EXPECT_EQ(ring.rings[0].count, 12);
  fx.update(8.4);  // 9.5 s: half way through the last second
  for (const auto& weak : s.sfx->lights()) {
    const std::shared_ptr<LightEffect> l = weak.lock();
    EXPECT_EQ(l->baseColor, breathed(*l, 0.5));
    // Half of 42 is 21, or 0x15, the most a vine's tint can have at half strength.
    EXPECT_LE(l->baseColor >> 24, 0x15u);
  }
  fx.update(0.6);
  EXPECT_EQ(s.sfx->lightCount(), 0u);
  EXPECT_TRUE(s.layer->shapedLights().empty());

  fx.field({168, 120}, 1, SpellFxLayer::FieldLook::growth, 10);
  ASSERT_EQ(s.sfx->lightCount(), 1u) << "wild growth lights its patch as one";
  const std::shared_ptr<LightEffect> patch = s.sfx->lights().front().lock();
  EXPECT_NEAR(patch->radius, 1.8, 1e-9);
  EXPECT_EQ(patch->centre(), engine::Vector2(168, 120));
  ASSERT_EQ(s.layer->shapedLights().size(), 1u);
  const ShapedLight& thorns = *s.layer->shapedLights().front();
  EXPECT_EQ(thorns.replaces.lock(), patch);
  EXPECT_DOUBLE_EQ(thorns.coreRadius, 1);
  EXPECT_EQ(thorns.coreArgb, 0xFF9AE060u);
  EXPECT_NEAR(thorns.rings.at(0).radius, 1.4, 1e-9);
  fx.update(9.4);
  // 0.6 s are left of a fade over the last 1.2 s, again 12 percent of the life: half of 0x2A is
  // 0x15.
  EXPECT_EQ(patch->baseColor, 0x15583A20u);
  EXPECT_NEAR(thorns.strength(), 0.5, 1e-9);
}

TEST(EnhancedGlowFx, ADrainsTickSendsSparklesHomeToItsCasterAndOtherTicksAPuff) {
  GlowStage s;
  s.step(1);
  SpellFxLayer fx;
  fx.setLights(std::make_shared<TransientLights>(s.sfx));
  const engine::Vector2 caster(280, 60);
  // The field remembers who cast it and how to find where the caster stands, since the sparkles
  // have to fly to wherever that is at the time.
  fx.casterField({120, 120}, 2, SpellFxLayer::FieldLook::drain, 8, "drainer", [caster] {
    return std::optional<engine::Vector2>(caster);
  });
  const auto sparkles = [&s]() {
    std::vector<std::shared_ptr<ManaSparklesFx>> out;
    for (const auto& g : s.layer->glowFx()) {
      if (auto m = std::dynamic_pointer_cast<ManaSparklesFx>(g)) out.push_back(m);
    }
    return out;
  };
  const QImage before = s.frame();
  // The tick lies inside the drain field around (120, 120), and that is how its caster is found.
  // The same tick outside any field, further down, has no target.
  ASSERT_TRUE(fx.tickBurst(6, 9056, engine::Vector2(130, 126)));
  // The one effect is the drain field itself.
  EXPECT_TRUE(fx.effects().size() == 1) << "no plain burst while lit";
  ASSERT_EQ(sparkles().size(), 1u);
  const std::shared_ptr<ManaSparklesFx> swarm = sparkles().front();
  EXPECT_EQ(swarm->style(), SparkleStyle::mana);
  // The number of frames is capped so that a swarm that never lands fails the check below instead
  // of hanging the test.
  for (int i = 0; i < 150 && !swarm->landed(); ++i) s.step(1);
  EXPECT_TRUE(swarm->landed());
  // The pulse marks an arrival at the target. A swarm that merely runs out of time also counts as
  // landed, but without a pulse, so landed() alone would not prove it came home.
  EXPECT_GT(swarm->pulse(), 0) << "it landed on its caster, not at its end";
  EXPECT_GT(light(s.frame(), 280, 60), light(before, 280, 60) + 20) << "and glows where it landed";
  // Outside any drain the sparkles have nowhere to go.
  ASSERT_TRUE(fx.tickBurst(6, 9056, engine::Vector2(300, 220)));
  const std::shared_ptr<ManaSparklesFx> lost = sparkles().back();
  ASSERT_NE(lost, swarm);
  for (int i = 0; i < 130; ++i) s.step(1);
  EXPECT_DOUBLE_EQ(lost->pulse(), 0);
  // A burning field's tick puffs in the glow, not as a plain burst.
  const std::size_t glows = s.layer->glowFx().size();
  ASSERT_TRUE(fx.tickBurst(6, 9055, engine::Vector2(60, 60)));
  // One more glow and no further plain effect: exactly one of the two ways of showing the tick is
  // used.
  EXPECT_EQ(s.layer->glowFx().size(), glows + 1);
  EXPECT_EQ(fx.effects().size(), 1u);
}

TEST(EnhancedGlowFx, AChannelDrawsMotesIntoItsSinkUnlessItsEndsAreTooClose) {
  GlowParticleField field;
  std::mt19937 random(5);
  GlowFxContext context{.field = field, .random = random, .detail = 3};
  bool alive = true;
  // The channel asks for life, source and sink through callbacks at each use, so both ends may
  // move or vanish while it runs. These two are 3 px apart.
  ChannelGlowFx near([&] { return alive; }, [] { return std::optional(engine::Vector2(100, 100)); }, GlowPalette::blood,
                     [] { return std::optional(engine::Vector2(103, 100)); });
  for (int i = 0; i < 60; ++i) near.update(context, 1.0 / 60);
  EXPECT_EQ(field.count(), 0u) << "closer than 6 px: no motes";
  GlowBatch ends;
  near.collectAdditive(ends, 0);
  EXPECT_EQ(ends.sprites().size(), 3u) << "but both ends still glow";

  ChannelGlowFx missing([&] { return alive; }, [] { return std::optional<engine::Vector2>(); }, GlowPalette::blood,
                        [] { return std::optional(engine::Vector2(103, 100)); });
  // A full second would bring some 14 motes. With one end unknown the channel neither emits nor
  // draws, while a channel that is merely short still lights its ends.
  missing.update(context, 1);
  GlowBatch none;
  missing.collectAdditive(none, 0);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(field.count(), 0u);

  ChannelGlowFx drain([&] { return alive; }, [] { return std::optional(engine::Vector2(40, 100)); }, GlowPalette::blood,
                      [] { return std::optional(engine::Vector2(200, 100)); });
  for (int i = 0; i < 30; ++i) drain.update(context, 1.0 / 60);
  // The share of a mote left over from one frame has to be carried to the next: 14 a second is
  // only about 0.23 a frame, which would otherwise never give one.
  ASSERT_EQ(field.count(), 7u) << "14 a second for half a second";
  for (std::size_t i = 0; i < field.count(); ++i) {
    EXPECT_EQ(field.kind(i), GlowKind::mote);
    // 120 is the middle between the source at 40 and the sink at 200.
    EXPECT_LT(field.x(i), 120) << "born near the source";
  }
  EXPECT_FALSE(drain.done());
  alive = false;
  // Done follows the callback at once, without waiting for another update.
  EXPECT_TRUE(drain.done());
}

TEST(ManaSparklesFx, TheFirstLandingRunsTheListenersOnceAndTheBloodStyleIsFainter) {
  GlowParticleField field;
  std::mt19937 random(5);
  GlowFxContext context{.field = field, .random = random, .detail = 3};
  ManaSparklesFx lost(
      "a", [] { return std::optional<engine::Vector2>(); }, 100, 100);
  int ran = 0;
  lost.onLanded([&] { ++ran; });
  // 140 frames are 2.33 s, just short of the end at 2.4 s; the ten that follow take it to 2.5 s.
  for (int i = 0; i < 140; ++i) lost.update(context, 1.0 / 60);
  EXPECT_EQ(ran, 0) << "no target: free flight to the end";
  // Sparkles are used up only by reaching a target, so a swarm without one keeps them all.
  EXPECT_EQ(lost.sparklesLeft(), static_cast<std::size_t>(ManaSparklesFx::kSparkles));
  for (int i = 0; i < 10; ++i) lost.update(context, 1.0 / 60);
  // Listeners run even if nothing arrived. Whoever waits for the landing is thus released at the
  // latest when the swarm ends.
  EXPECT_EQ(ran, 1) << "the listeners run at 2.4 s";
  EXPECT_TRUE(lost.done());

  ManaSparklesFx home(
      "b", [] { return std::optional(engine::Vector2(100, 40)); }, 100, 100);
  int landed = 0;
  home.onLanded([&] { ++landed; });
  while (!home.done()) home.update(context, 1.0 / 60);
  // Many sparkles arrive, one after another, but only the first sets off the listeners.
  EXPECT_EQ(landed, 1);
  EXPECT_LT(home.sparklesLeft(), static_cast<std::size_t>(ManaSparklesFx::kSparkles));
  int late = 0;
  home.onLanded([&] { ++late; });
  // Otherwise a listener added too late would wait for a landing that has already happened.
  EXPECT_EQ(late, 1) << "a listener after the landing runs at once";

  // The same swarm drawn in both styles: the blood one at 0.7 of the opacity.
  ManaSparklesFx mana(
      "c", [] { return std::optional<engine::Vector2>(); }, 100, 100, SparkleStyle::mana);
  GlowBatch m;
  mana.collectAdditive(m, 0);
  ASSERT_EQ(m.sprites().size(), 3u) << "the launch flash, before any sparkle flies";
  ManaSparklesFx blood(
      "d", [] { return std::optional<engine::Vector2>(); }, 100, 100, SparkleStyle::blood);
  GlowBatch b;
  blood.collectAdditive(b, 0);
  ASSERT_EQ(b.sprites().size(), 3u);
  // Both batches hold the same three launch sprites in the same order, so the first of each can be
  // compared directly.
  EXPECT_NEAR(b.sprites()[0].opacity, 0.7 * m.sprites()[0].opacity, 1e-9);
}

TEST(ManaSparklesFx, TheLatestSwarmInFlightIsPendingAndLandedOnesAreForgotten) {
  GlowStage s;
  s.step(1);
  auto first = ManaSparklesFx::spawnIfEnhanced(
      "hero", [] { return std::optional(engine::Vector2(100, 40)); }, 100, 100);
  auto second = ManaSparklesFx::spawnIfEnhanced(
      "hero", [] { return std::optional(engine::Vector2(100, 40)); }, 100, 100);
  ASSERT_NE(first, nullptr);
  // No style was named, so the spawn call chose blood.
  EXPECT_EQ(second->style(), SparkleStyle::blood);
  // Swarms are looked up by the caster's name. With two in flight the newer one answers.
  EXPECT_EQ(ManaSparklesFx::pendingFor("hero"), second);
  EXPECT_EQ(ManaSparklesFx::pendingFor("someone else"), nullptr);
  s.step(150);
  EXPECT_TRUE(second->landed());
  EXPECT_EQ(ManaSparklesFx::pendingFor("hero"), nullptr);
}

TEST(DrainPresentation, WhichHitsOfTheHerosAreDrainsGoesBySpellAndElement) {
  struct Case {
    // What the hero is doing, the hit's element and its spell if known, and whether the hit counts
    // as the hero's own drain.
    DrainState hero;
    const char* element;
    std::optional<std::int64_t> spell;
    bool drain;
  };
  const DrainState none{};
  const DrainState draining{.drainingLife = true};
  const DrainState souls{.consumingSoul = true};
  const DrainState aura{.bloodAuraSeconds = 3};
  const DrainState extracting{.extraction = true};
  // A known spell needs its own state: 9010 drainingLife, 9060 consumingSoul, 9045 the blood aura
  // and 9003 extraction. Under another state the same hit is no drain. Without a spell the element
  // decides: blood counts under the aura or extraction, physical only under extraction, and blood
  // with no state at all does not.
  for (const Case c : {Case{draining, "blood", 9010, true}, Case{extracting, "blood", 9010, false},
                       Case{souls, "death", 9060, true}, Case{draining, "death", 9060, false},
                       Case{aura, "blood", 9045, true}, Case{extracting, "blood", 9045, false},
                       Case{extracting, "fire", 9003, true}, Case{aura, "fire", 9003, false},
                       Case{aura, "blood", std::nullopt, true}, Case{extracting, "blood", std::nullopt, true},
                       Case{none, "blood", std::nullopt, false}, Case{aura, "physical", std::nullopt, false},
                       Case{extracting, "physical", std::nullopt, true}}) {
    EXPECT_EQ(DrainPresentation::isLocalDrainHit(c.hero, c.element, c.spell), c.drain)
        << c.element << " " << c.spell.value_or(0);
  }
}

TEST(DrainPresentation, TheHitStartsTheSwarmAndTheHealWaitsForItsFirstSparkle) {
  GlowStage s;
  s.step(1);
  const auto home = [] { return std::optional(engine::Vector2(100, 40)); };
  const DrainState draining{.drainingLife = true};
  // Each of these three calls lacks one thing a swarm needs: a place to start from, a matching
  // drain, or a name to file it under.
  EXPECT_EQ(DrainPresentation::noteHit("hero", draining, "blood", 9010, std::nullopt, home), nullptr)
      << "no monster centre, no swarm";
  EXPECT_EQ(DrainPresentation::noteHit("hero", DrainState{}, "blood", 9010, engine::Vector2(100, 100), home), nullptr)
      << "a life drain hit while the hero drains nothing";
  EXPECT_EQ(DrainPresentation::noteHit("", draining, "blood", 9010, engine::Vector2(100, 100), home), nullptr);

  std::vector<std::pair<std::int64_t, std::int64_t>> held;
  int released = 0;
  // Called when a heal is held back, with the health and the mana gained. The callback passed
  // after it runs on release.
  const auto hold = [&](std::int64_t hp, std::int64_t mana) { held.emplace_back(hp, mana); };
  EXPECT_FALSE(DrainPresentation::onSelfLeech("hero", 5, 0, hold, [&] { ++released; }))
      << "no swarm in flight: the caller shows the gain";
  const auto first = DrainPresentation::noteHit("hero", draining, "blood", 9010, engine::Vector2(100, 100), home);
  const auto second = DrainPresentation::noteHit("hero", draining, "blood", 9010, engine::Vector2(100, 100), home);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Neither amount is above zero, so nothing is held even though two swarms are in flight.
  EXPECT_FALSE(DrainPresentation::onSelfLeech("hero", 0, -3, hold, [&] { ++released; })) << "nothing gained";
  EXPECT_TRUE(held.empty());
  int secondReleased = 0;
  // Returning true means the gain has been taken over: the caller must not show it now but wait
  // for the release.
  ASSERT_TRUE(DrainPresentation::onSelfLeech("hero", 5, 2, hold, [&] { ++secondReleased; }));
  EXPECT_EQ(held, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 2}}));
  EXPECT_EQ(secondReleased, 0) << "held until a sparkle lands";
  while (!second->landed()) s.step(1);
  EXPECT_EQ(secondReleased, 1) << "the later swarm took the heal";
  s.step(150);
  EXPECT_FALSE(DrainPresentation::onSelfLeech("hero", 5, 0, hold, [&] { ++released; }))
      << "a heal after the landing finds no swarm";
  // A refused heal does not keep its release callback, so none of the three refused so far ever
  // ran.
  EXPECT_EQ(released, 0);

  s.on = false;
  s.step(1);
  EXPECT_EQ(DrainPresentation::noteHit("hero", draining, "blood", 9010, engine::Vector2(100, 100), home), nullptr)
      << "off, no swarm";
  EXPECT_FALSE(DrainPresentation::onSelfLeech("hero", 5, 0, hold, [&] { ++released; }));
  // Still only the heal from before: the calls refused since then did not report a gain as held.
  EXPECT_EQ(held.size(), 1u);
}

// Everything needed to play another player's spell from its record to its landing. The playback
// refers to the projectile and effect layers, so it is declared after them: they are built first
// and destroyed last.
struct SpellStage {
  GlowStage lit;
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellPlayback playback{projectiles, fx, {}};
  // The parsed record is used without a check, so a test has to pass one that can be read.
  void peer(const nlohmann::json& record) { playback.playPeerFx(*readPeerSpellFx(record)); }
  // Frames until every flight has landed, the lighting stepped with them.
  void land() {
    // Ends when the last missile lands, or after 600 frames, 10 s, so that a stuck flight cannot
    // hang the test.
    for (int i = 0; i < 600 && !projectiles.flights().empty(); ++i) {
      projectiles.advance(1.0 / 60);
      lit.step(1);
    }
  }
  [[nodiscard]] const BlastGlowFx* blast() const {
    // Gives the first blast in the layer's list or null. The pointer borrows from the layer and is
    // good only until a step removes that blast.
    for (const auto& fx : lit.layer->glowFx()) {
      if (const auto* b = dynamic_cast<const BlastGlowFx*>(fx.get())) return b;
    }
    return nullptr;
  }
};

nlohmann::json shot(const std::string& kind, double toX) {
  // A level flight along y = 120; with toX at 240 it covers 200 px.
  return nlohmann::json{{"kind", kind}, {"fromX", 40}, {"fromY", 120}, {"toX", toX}, {"toY", 120}};
}

TEST(EnhancedGlowFx, SpellsGlowInTheEnhancedLightingAndBurstPlainlyWithoutIt) {
  struct Case {
    const char* kind;
    BlastShape shape;
  };
  for (const Case c : {Case{"hmm_fire", BlastShape::burst}, Case{"gfb_ice", BlastShape::burst}}) {
    SpellStage s;
    s.lit.step(1);
    s.peer(shot(c.kind, 240));
    EXPECT_EQ(s.projectiles.flights().size(), 1u) << c.kind << ": the missile flies";
    ASSERT_EQ(s.lit.layer->glowFx().size(), 1u) << c.kind << ": its trail";
    EXPECT_EQ(s.blast(), nullptr) << c.kind << ": the blast waits for the flight to land";
    s.land();
    for (const SpellFxLayer::Effect& e : s.fx.effects())
      EXPECT_NE(e.kind, SpellFxLayer::Kind::burst) << c.kind << ": no plain burst while lit";
    const BlastGlowFx* blast = s.blast();
    ASSERT_NE(blast, nullptr) << c.kind << ": a blast where it landed";
    EXPECT_EQ(blast->shape(), c.shape);
    // One more step makes sure the new blast has been updated, whatever the order in which it was
    // added during the landing.
    s.lit.step(1);
    EXPECT_TRUE(blast->started()) << c.kind;

    // The lit stage above still exists, so two layers are mounted here. The spells must ask the
    // one mounted last, which is off.
    SpellStage dark;
    dark.lit.on = false;
    dark.lit.step(1);
    dark.peer(shot(c.kind, 240));
    dark.land();
    EXPECT_TRUE(dark.lit.layer->glowFx().empty());
    bool plain = false;
    for (const SpellFxLayer::Effect& e : dark.fx.effects()) plain = plain || e.kind == SpellFxLayer::Kind::burst;
    EXPECT_TRUE(plain) << c.kind << ": the plain burst without the enhanced lighting";
  }
  // A death bolt opens a portal where it strikes.
  SpellStage death;
  death.lit.step(1);
  death.peer(shot("hdm", 240));
  death.land();
  bool portal = false;
  // The missile's trail may still be in the list, so all glows are searched for a portal rather
  // than the first one taken.
  for (const auto& fx : death.lit.layer->glowFx()) {
    if (const auto* b = dynamic_cast<const BlastGlowFx*>(fx.get())) portal = portal || b->shape() == BlastShape::portal;
  }
  EXPECT_TRUE(portal);
}

TEST(EnhancedGlowFx, AGroundFieldGlowsWhileItsRecordLasts) {
  struct Case {
    SpellFxLayer::FieldLook look;
    std::optional<FieldStyle> style;
  };
  for (const Case c :
       {Case{SpellFxLayer::FieldLook::scorch, FieldStyle::fire},
        Case{SpellFxLayer::FieldLook::frost, FieldStyle::frost},
        Case{SpellFxLayer::FieldLook::drain, FieldStyle::portal}, Case{SpellFxLayer::FieldLook::vines, std::nullopt}}) {
    GlowStage lit;
    lit.step(1);
    std::int64_t floor = 1;
    SpellFxLayer fx([&] { return floor; });
    fx.field({160, 120}, 2, c.look, 8);
    const FieldGlowFx* glow = nullptr;
    // Keeps the first field glow found, or stays null if the look has none.
    for (const auto& g : lit.layer->glowFx()) glow = glow != nullptr ? glow : dynamic_cast<FieldGlowFx*>(g.get());
    if (!c.style) {
      EXPECT_EQ(glow, nullptr) << "vines do not glow";
      continue;
    }
    ASSERT_NE(glow, nullptr) << static_cast<int>(c.look);
    EXPECT_EQ(glow->style(), *c.style);
    for (int i = 0; i < 30; ++i) {
      // The field and the lighting run on separate clocks, so both are stepped to keep them
      // together.
      fx.update(1.0 / 60);
      lit.step(1);
    }
    EXPECT_FALSE(glow->done());
    floor = 2;  // a change of floor ends the field, and its glow with it
    fx.update(1.0 / 60);
    // Only the field's layer was updated. The lighting has not been stepped, so it still holds the
    // glow and the plain pointer may be read.
    EXPECT_TRUE(glow->done()) << static_cast<int>(c.look);
  }
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

TEST(GlowBloom, BlurringOnlyRoundTheGlowsGivesTheSameBitsAsBlurringItAll) {
  QImage whole(120, 80, QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::transparent);
  for (int y = 30; y < 40; ++y) {
    // The channels stay at or below the alpha of 220, as this premultiplied format requires.
    for (int x = 50; x < 58; ++x) whole.setPixel(x, y, qRgba(200, 120, 40, 220));
  }
  QImage part = whole.copy();
  ASSERT_TRUE(addBloom(whole, 2, 2));
  // The lit texels and the blur's spread of 4 each side, and one more.
  ASSERT_TRUE(addBloom(part, 2, 2, QRect(45, 25, 18, 20)));
  EXPECT_EQ(part, whole);
  QImage empty(20, 20, QImage::Format_ARGB32_Premultiplied);
  empty.fill(Qt::transparent);
  EXPECT_FALSE(addBloom(empty, 2, 2, QRect(0, 0, 10, 10))) << "nothing to blur";
  // The rectangle misses the picture altogether, so nothing is blurred and the call says so
  // instead of reading out of range.
  EXPECT_FALSE(addBloom(whole, 2, 2, QRect(500, 500, 4, 4))) << "a rectangle off the picture";
}

// The blur is box passes along the rows then the columns, each channel's
// sum over the box's span (what lies past an edge counts as clear), added
// over the picture: worked out here the plain way for several sizes.
TEST(GlowBloom, EachBoxIsTheMeanOfItsPixels) {
  // The last radius has a span of 141, wider than the 37 x 23 picture, so each box hangs over both
  // edges.
  for (const int radius : {1, 2, 3, 70}) {
    for (const int passes : {1, 2}) {
      SCOPED_TRACE(radius * 10 + passes);
      const int w = 37;
      const int h = 23;
      QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
      // A seed of its own per radius gives repeatable noise. The arithmetic is unsigned, so
      // running past 32 bits wraps in a defined way.
      std::uint32_t seed = 12345u + static_cast<std::uint32_t>(radius);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          seed = seed * 1664525u + 1013904223u;
          const int a = static_cast<int>(seed >> 24);
          // Scaling by the alpha keeps each channel at or below it, as premultiplied pixels need.
          const auto part = [&](int shift) { return static_cast<int>((seed >> shift) & 0xFF) * a / 255; };
          // Every fourth diagonal is left fully clear, so the blur also meets gaps in the picture.
          picture.setPixel(x, y, (x + y) % 4 == 0 ? 0u : qRgba(part(4), part(9), part(14), a));
        }
      }
      // Alpha comes first, then red, green and blue. Plain integers hold the sums without
      // overflow.
      std::vector<std::array<int, 4>> plane(static_cast<std::size_t>(w * h));
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const QRgb p = picture.pixel(x, y);
          plane[static_cast<std::size_t>(y * w + x)] = {qAlpha(p), qRed(p), qGreen(p), qBlue(p)};
        }
      }
      const int span = 2 * radius + 1;
      const auto pass = [&](bool alongRows) {
        // Written to a second buffer, since pixels further on still need the values from before
        // this pass.
        std::vector<std::array<int, 4>> out(plane.size());
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 4; ++k) {
              int sum = 0;
              for (int d = -radius; d <= radius; ++d) {
                const int xx = alongRows ? x + d : x;
                const int yy = alongRows ? y : y + d;
                // Pixels past the edge add nothing, yet the division below is still by the whole
                // span, so borders darken: with radius 1, a row starting 90, 90 gives 180 / 3 = 60
                // at its first pixel.
                if (xx >= 0 && xx < w && yy >= 0 && yy < h) sum += plane[static_cast<std::size_t>(yy * w + xx)][k];
              }
              // Whole-number division drops the rest after each pass: 200 / 3 is 66. Because the
              // pictures must match bit for bit, rounding here or dividing once at the end would
              // not do.
              out[static_cast<std::size_t>(y * w + x)][k] = sum / span;
            }
          }
        }
        plane = out;
      };
      for (int p = 0; p < passes; ++p) {
        pass(true);
        pass(false);
      }
      // Copied before the blur is run, because addBloom changes the picture in place.
      QImage expected = picture.copy();
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::array<int, 4>& b = plane[static_cast<std::size_t>(y * w + x)];
          const QRgb d = picture.pixel(x, y);
          // The blur is added to the untouched picture and each channel stops at 255; without that
          // limit a bright spot would wrap round to dark. Alpha is item 0 of the blurred values
          // but the last argument here.
          expected.setPixel(x, y,
                            qRgba(std::min(255, qRed(d) + b[1]), std::min(255, qGreen(d) + b[2]),
                                  std::min(255, qBlue(d) + b[3]), std::min(255, qAlpha(d) + b[0])));
        }
      }
      ASSERT_TRUE(addBloom(picture, radius, passes));
      EXPECT_EQ(picture, expected);
    }
  }
}

}  // namespace
}  // namespace quill::client
