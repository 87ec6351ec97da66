// How spells look as they fly and land: each element's colours, the names
// peers give the flights, and what the hero's casts, the world's reports of
// others' and peers' records put on the screen. Everything is drawn
// hard-edged, as the pixel art is.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "components/game/creatures/projectile_layer.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/spells/spell_palettes.h"
#include "components/game/world/spell_playback.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

using engine::Vector2;
using Json = nlohmann::ordered_json;

TEST(SpellPalettes, EachElementFliesAndLandsInItsOwnColours) {
  struct Case {
    DamageElement element;
    MissilePalette heavy;
    std::uint32_t ballLight;
  };
  const Case cases[] = {
      {DamageElement::physical, {0xFF968064, 0xFF5A4838, 0xFFE8DCC8, 0xFFF0E8D8, 0x82968466}, 0x96968466},
      {DamageElement::blood, {0xFFE02050, 0xFF9B1030, 0xFFFFC0CC, 0xFFFFD0D8, 0x8CDC2846}, 0x96DC2846},
      {DamageElement::ice, {0xFF50B4FF, 0xFF2890E0, 0xFFD8F4FF, 0xFFDCF5FF, 0x9150B4FF}, 0x9650B4FF},
      {DamageElement::lightning, {0xFFFFDC50, 0xFFD2A518, 0xFFFFF8D0, 0xFFFFF8D8, 0x91FFDC46}, 0x96FFDC46},
      {DamageElement::earth, {0xFF7CB342, 0xFF417020, 0xFFE6F0C8, 0xFFE8F5C8, 0x787DB43C}, 0x967DB43C},
      {DamageElement::death, {0xFFB0006A, 0xFF690040, 0xFFFFB0D0, 0xFFFFC8E0, 0x82B02369}, 0x96B02369},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(heavyMissilePalette(c.element), c.heavy) << static_cast<int>(c.element);
    MissilePalette ball = c.heavy;
    ball.light = c.ballLight;
    EXPECT_EQ(areaBallPalette(c.element), ball) << "a ball keeps the missile's colours, with a softer glow";
  }
  EXPECT_EQ(heavyMissilePalette(DamageElement::fire),
            (MissilePalette{0xFFFF6020, 0xFFCC2800, 0xFFFFE0A8, 0xFFFFEBD0, 0x91FF5F1E}));
  EXPECT_EQ(areaBallPalette(DamageElement::fire),
            (MissilePalette{0xFFFF8A20, 0xFFFF5500, 0xFFFFDD55, 0xFFFFEBD0, 0x96FF4812}))
      << "the fireball burns hotter than the fire missile";
  EXPECT_EQ(shurikenPalette(), (MissilePalette{0xFFB0B8C0, 0xFF606870, 0xFFD8DCE0, 0xFFE8ECF0, 0x78A0AAB4}));
  EXPECT_EQ(coneArgb(DamageElement::fire), 0xFFE53935u);
  EXPECT_EQ(coneArgb(DamageElement::death), 0xFF9A4AE8u);
}

TEST(SpellPalettes, AFlightsNameCarriesItsElement) {
  struct Case {
    const char* kind;
    bool missile;
    bool ball;
    DamageElement missileElement;
    DamageElement ballElement;
  };
  const Case cases[] = {
      {"hmm", true, false, DamageElement::lightning, DamageElement::fire},
      {"hmm_fire", true, false, DamageElement::fire, DamageElement::fire},
      {"hmm_madeup", true, false, DamageElement::physical, DamageElement::fire},
      {"gfb", false, true, DamageElement::lightning, DamageElement::fire},
      {"gfb_ice", false, true, DamageElement::lightning, DamageElement::ice},
      {"hmmm", false, false, DamageElement::lightning, DamageElement::fire},
      {"gfbx_ice", false, false, DamageElement::lightning, DamageElement::fire},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isHeavyMissileNetKind(c.kind), c.missile) << c.kind;
    EXPECT_EQ(isAreaBallNetKind(c.kind), c.ball) << c.kind;
    EXPECT_EQ(heavyMissileElementFromNetKind(c.kind), c.missileElement) << c.kind;
    EXPECT_EQ(areaBallElementFromNetKind(c.kind), c.ballElement) << c.kind;
  }
  for (int i = 0; i < 7; ++i) {
    const auto element = static_cast<DamageElement>(i);
    EXPECT_EQ(heavyMissileElementFromNetKind(heavyMissileNetKind(element)), element);
    EXPECT_EQ(areaBallElementFromNetKind(areaBallNetKind(element)), element);
  }
  EXPECT_EQ(heavyMissileNetKind(DamageElement::lightning), "hmm");
  EXPECT_EQ(areaBallNetKind(DamageElement::fire), "gfb");
  EXPECT_EQ(heavyMissileElement(9019), DamageElement::physical);
  EXPECT_EQ(heavyMissileElement(9002), DamageElement::lightning);
}

struct Stage {
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellPlayback playback{projectiles, fx, {}};

  void peer(const Json& record) { playback.playPeerFx(*readPeerSpellFx(record)); }
  [[nodiscard]] const SpellFxLayer::Effect& last() const { return fx.effects().back(); }
};

Json record(const std::string& kind, double toX, double radius = 0) {
  Json j{{"kind", kind}, {"fromX", 100}, {"fromY", 100}, {"toX", toX}, {"toY", 100}};
  if (radius > 0) j["radius"] = radius;
  return j;
}

TEST(SpellVisuals, APeersMissileFliesInItsElementAndBurstsWhenItLands) {
  Stage s;
  s.peer(record("hmm_fire", 240));
  ASSERT_EQ(s.projectiles.flights().size(), 1u);
  const Projectile& flight = s.projectiles.flights().back();
  EXPECT_EQ(flight.argb, 0xFFFF6020u);
  EXPECT_EQ(flight.trailArgb, 0xFFFFEBD0u);
  EXPECT_DOUBLE_EQ(flight.speed, 280);
  ASSERT_EQ(s.fx.effects().size(), 1u);
  EXPECT_EQ(s.last().argb, 0xFFCC2800u);
  EXPECT_EQ(s.last().innerArgb, 0xFFFFE0A8u);
  EXPECT_DOUBLE_EQ(s.last().radius, 10);
  EXPECT_NEAR(s.last().delay, 140.0 / 280, 1e-9) << "the burst waits for the flight";

  // A ball cast where it stands bursts at once, 48 pixels wide when the record gives no radius.
  Stage here;
  here.peer(record("gfb", 100));
  EXPECT_TRUE(here.projectiles.flights().empty());
  EXPECT_DOUBLE_EQ(here.last().delay, 0);
  EXPECT_DOUBLE_EQ(here.last().radius, 48);
  EXPECT_EQ(here.last().sparks, 36);
  EXPECT_EQ(here.last().argb, 0xFFFF5500u);
}

TEST(SpellVisuals, EachPeerKindShowsItsOwnLook) {
  struct Case {
    const char* kind;
    double radius;
    SpellFxLayer::Kind shows;
    std::uint32_t argb;
    double shownRadius;
    bool inward;
  };
  const Case cases[] = {
      {"enemy_pull", 3, SpellFxLayer::Kind::burst, 0xFF26A69A, 48, true},
      {"enemy_push", 3, SpellFxLayer::Kind::burst, 0xFFD4A017, 48, false},
      {"challenge", 2, SpellFxLayer::Kind::burst, 0xFFC45C26, 56, false},
      {"ice_wave", 90, SpellFxLayer::Kind::wave, 0xFF9AD8FF, 90, false},
      {"death_wave", 70, SpellFxLayer::Kind::wave, 0xFFFFB0D0, 70, false},
      {"lightning", 0, SpellFxLayer::Kind::burst, 0xFF1E5CFF, 16, false},
  };
  for (const Case& c : cases) {
    Stage s;
    s.peer(record(c.kind, 160, c.radius));
    ASSERT_FALSE(s.fx.effects().empty()) << c.kind;
    EXPECT_EQ(s.last().kind, c.shows) << c.kind;
    EXPECT_EQ(s.last().argb, c.argb) << c.kind;
    EXPECT_DOUBLE_EQ(s.last().radius, c.shownRadius) << c.kind;
    EXPECT_EQ(s.last().inward, c.inward) << c.kind;
  }
  // The lightning's bolt lands in 0.09 s and holds 0.16 s; its burst waits for it.
  Stage bolt;
  bolt.peer(record("lightning", 160));
  ASSERT_EQ(bolt.fx.effects().size(), 2u);
  EXPECT_EQ(bolt.fx.effects()[0].kind, SpellFxLayer::Kind::bolt);
  EXPECT_DOUBLE_EQ(bolt.fx.effects()[0].hopSeconds, 0.09);
  EXPECT_NEAR(bolt.fx.effects()[0].seconds, 0.25, 1e-9);
  EXPECT_DOUBLE_EQ(bolt.last().delay, 0.09);
}

TEST(SpellVisuals, AnAcceptedCastShowsTheLookOfItsSpell) {
  const Vector2 caster(100, 100);
  const Vector2 target(200, 100);
  {
    Stage s;
    s.playback.playSpellVisual(9014, caster, target, {});
    ASSERT_EQ(s.projectiles.flights().size(), 1u);
    EXPECT_EQ(s.projectiles.flights().back().argb, heavyMissilePalette(DamageElement::fire).core);
  }
  {
    // The death bolt is a dark missile, quicker than the others.
    Stage s;
    s.playback.playSpellVisual(9018, caster, target, {});
    ASSERT_EQ(s.projectiles.flights().size(), 1u);
    EXPECT_EQ(s.projectiles.flights().back().kind, ProjectileKind::magicMissile);
    EXPECT_EQ(s.projectiles.flights().back().argb, 0xFF9B2B4Au);
    EXPECT_DOUBLE_EQ(s.projectiles.flights().back().speed, 340);
    EXPECT_EQ(s.last().innerArgb, 0xFFE04070u);
  }
  {
    Stage s;
    s.playback.playSpellVisual(sim::spell_ids::greatFireball, caster, target, {});
    ASSERT_EQ(s.projectiles.flights().size(), 1u);
    EXPECT_EQ(s.projectiles.flights().back().argb, 0xFFFF8A20u);
    EXPECT_DOUBLE_EQ(s.last().seconds, 0.75);
    EXPECT_EQ(s.last().sparks, 36);
    const sim::SpellDef* def = sim::Spells::def(sim::spell_ids::greatFireball);
    ASSERT_NE(def, nullptr);
    EXPECT_DOUBLE_EQ(s.last().radius, def->areaRadius * 16.0);
  }
  {
    // Life drain: the blood flies from the victim back to the caster.
    Stage s;
    s.playback.playSpellVisual(9010, caster, target, {});
    ASSERT_EQ(s.projectiles.flights().size(), 1u);
    EXPECT_EQ(s.projectiles.flights().back().position.x, target.x);
    EXPECT_EQ(s.projectiles.flights().back().to.x, caster.x);
    EXPECT_EQ(s.last().centre.x, caster.x);
  }
  {
    Stage s;
    s.playback.playSpellVisual(sim::spell_ids::leap, caster, target, {});
    EXPECT_EQ(s.last().argb, 0xFF8E44ADu);
    EXPECT_DOUBLE_EQ(s.last().radius, 28.8);
    EXPECT_EQ(s.last().centre.x, target.x) << "it lands where the leap ends";
  }
  {
    Stage s;
    s.playback.playSpellVisual(9030, caster, caster, {});
    ASSERT_FALSE(s.fx.effects().empty());
    EXPECT_EQ(s.last().kind, SpellFxLayer::Kind::wave);
    EXPECT_DOUBLE_EQ(s.last().speed, 200);
  }
}

TEST(SpellVisuals, AWavesFrontRunsOutAtItsSpeedAndStopsAtItsReach) {
  SpellFxLayer fx;
  fx.wave(Vector2(320, 320), 96, *SpellFxLayer::waveLookOf(9028));
  const auto frontAt = [&](double age) {
    while (fx.effects().front().age + 1e-9 < age) fx.update(0.05);
    engine::RecordingCanvas canvas;
    fx.render(canvas);
    double radius = 0;
    for (const auto& c : canvas.draws()) {
      if (c.op == engine::RecordingCanvas::Op::drawCircle && c.paint.style == engine::PaintingStyle::stroke) {
        radius = c.radius;
      }
    }
    return radius;
  };
  EXPECT_NEAR(frontAt(0.3), 0.3 * 160, 1e-6);
  EXPECT_NEAR(frontAt(0.55), 0.55 * 160, 1e-6);
  EXPECT_NEAR(frontAt(0.75), 96, 1e-6) << "past its reach the front holds and fades";
}

TEST(SpellVisuals, EveryEffectIsDrawnHardEdgedInThinLinesAndLowBands) {
  // A smoothed disc, a wide stroke or a tall fill costs the painter
  // hundreds of microseconds where these cost a few.
  SpellFxLayer fx;
  fx.burst(Vector2(200, 200), 60, 0xFFFF6A1E, 0xFFFFE0A0, 0.5, 18);
  fx.implosion(Vector2(300, 200), 60, 0xFF26A69A, 0xFF7E57C2, 0.5, 20);
  fx.bolt({Vector2(10, 10), Vector2(80, 40), Vector2(120, 10)}, 0xFF1E5CFF, 0xFFF4F8FF, 0.07, 0.1);
  for (int look = 0; look < 6; ++look) {
    fx.field(Vector2(400 + 100.0 * look, 300), 3, static_cast<SpellFxLayer::FieldLook>(look), 8);
  }
  fx.wave(Vector2(500, 500), 120, *SpellFxLayer::waveLookOf(9030));
  int drawn = 0;
  for (int frame = 0; frame < 12; ++frame) {
    fx.update(0.05);
    engine::RecordingCanvas canvas;
    fx.render(canvas);
    for (const auto& c : canvas.draws()) {
      ++drawn;
      EXPECT_FALSE(c.paint.isAntiAlias) << static_cast<int>(c.op);
      if (c.paint.style == engine::PaintingStyle::stroke) {
        EXPECT_LE(c.paint.strokeWidth, 3) << static_cast<int>(c.op);
      }
      if (c.op == engine::RecordingCanvas::Op::drawRect && c.paint.style == engine::PaintingStyle::fill) {
        EXPECT_LE(c.rect.height(), 21) << "filled in bands of a tile row";
      }
    }
  }
  EXPECT_GT(drawn, 100);
}

}  // namespace
}  // namespace quill::client
