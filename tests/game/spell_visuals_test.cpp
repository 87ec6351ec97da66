// How spells look as they fly and land: each element's colours, the names
// peers give the flights, and what the hero's casts, the world's reports of
// others' and peers' records put on the screen. Everything is drawn
// hard-edged, as the pixel art is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/spell_effects.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/transient_lights.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/map_layer.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/spells/spell_palettes.h"
#include "components/game/world/spell_playback.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/protocol/messages_combat.h"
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
  // Every element a peer may name after the flight's prefix reads back.
  const char* const names[] = {"physical", "blood", "fire", "ice", "lightning", "earth", "death"};
  for (int i = 0; i < 7; ++i) {
    const auto element = static_cast<DamageElement>(i);
    EXPECT_EQ(heavyMissileElementFromNetKind(std::string("hmm_") + names[i]), element) << names[i];
    EXPECT_EQ(areaBallElementFromNetKind(std::string("gfb_") + names[i]), element) << names[i];
  }
  EXPECT_EQ(heavyMissileElement(9019), DamageElement::physical);
  EXPECT_EQ(heavyMissileElement(9002), DamageElement::lightning);
}

// Lets every flight in the air land, a frame at a time; the seconds it took.
double landAll(ProjectileLayer& projectiles, double frame = 1.0 / 120) {
  double seconds = 0;
  for (int i = 0; i < 2000 && !projectiles.flights().empty(); ++i) {
    projectiles.advance(frame);
    seconds += frame;
  }
  return seconds;
}

struct Stage {
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellPlayback playback{projectiles, fx, {}};

  double land() { return landAll(projectiles); }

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
  EXPECT_TRUE(s.fx.effects().empty()) << "the burst waits for the flight";
  // It lands when it gets within its arrival distance of the mark, a frame or two either way.
  EXPECT_NEAR(s.land(), (140.0 - HeavyMissileProjectile::kArrival) / 280, 2.0 / 120);
  ASSERT_EQ(s.fx.effects().size(), 1u);
  EXPECT_EQ(s.last().argb, 0xFFCC2800u);
  EXPECT_EQ(s.last().innerArgb, 0xFFFFE0A8u);
  EXPECT_DOUBLE_EQ(s.last().radius, 10);
  EXPECT_EQ(s.last().centre, Vector2(240, 100)) << "on the mark";
  EXPECT_DOUBLE_EQ(s.last().delay, 0) << "shown as it lands";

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
  // The lightning's bolt lands in 0.09 s, holds 0.16 s and fades for as long
  // again after it; its burst waits for it to land.
  Stage bolt;
  bolt.peer(record("lightning", 160));
  ASSERT_EQ(bolt.fx.effects().size(), 2u);
  EXPECT_EQ(bolt.fx.effects()[0].kind, SpellFxLayer::Kind::bolt);
  EXPECT_DOUBLE_EQ(bolt.fx.effects()[0].hopSeconds, 0.09);
  EXPECT_NEAR(bolt.fx.effects()[0].seconds, 0.25 + 0.16, 1e-9);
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
    s.land();
    ASSERT_FALSE(s.fx.effects().empty());
    EXPECT_EQ(s.last().innerArgb, 0xFFE04070u);
  }
  {
    Stage s;
    s.playback.playSpellVisual(sim::spell_ids::greatFireball, caster, target, {});
    ASSERT_EQ(s.projectiles.flights().size(), 1u);
    EXPECT_EQ(s.projectiles.flights().back().argb, 0xFFFF8A20u);
    s.land();
    ASSERT_FALSE(s.fx.effects().empty());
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
    s.land();
    ASSERT_FALSE(s.fx.effects().empty());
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
    // The front is drawn from spoke tip to spoke tip: its reach is the
    // farthest any line is drawn from the centre.
    double radius = 0;
    for (const auto& c : canvas.draws()) {
      if (c.op != engine::RecordingCanvas::Op::drawLine) continue;
      for (const Vector2 p : c.points) radius = std::max(radius, c.matrix.map(p).distanceTo(Vector2(320, 320)));
    }
    return radius;
  };
  // The points are drawn in single precision.
  EXPECT_NEAR(frontAt(0.3), 0.3 * 160, 1e-3);
  EXPECT_NEAR(frontAt(0.55), 0.55 * 160, 1e-3);
  EXPECT_NEAR(frontAt(0.75), 96, 1e-3) << "past its reach the front holds and fades";
}

// A floor 20 tiles square, open but for a wall down column 10.
struct WalledFloor {
  static constexpr std::int32_t kWallGid = 6101;
  sim::TileMatrix cells = sim::TileMatrix(20, sim::TileRow(20, 0));
  MapLayer layer{&cells};
  WalledFloor() {
    for (auto& row : cells) row[10] = kWallGid;
  }
};

TEST(SpellVisuals, AShotEndsAndBurstsWhereItMeetsTheFirstWall) {
  WalledFloor floor;
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellPlayback playback{projectiles, fx, SpellPlayback::Ports{.walls = [&] { return std::optional(floor.layer); }}};
  const Vector2 caster(72, 88);  // tile (4, 5)
  struct Case {
    const char* what;
    std::int64_t spellId;
    Vector2 aim;
    double stopX;  // where the flight ends, the wall's near face or the aim
  };
  const Case cases[] = {
      {"a missile across the wall", 9014, Vector2(232, 88), 160},
      {"a ball across the wall", sim::spell_ids::greatFireball, Vector2(232, 88), 160},
      {"a rock across the wall", 9013, Vector2(232, 88), 160},
      {"an arrow across the wall", 9058, Vector2(232, 88), 160},
      {"a missile on this side", 9014, Vector2(136, 88), 136},
  };
  for (const Case& c : cases) {
    projectiles.clear();
    fx.clear();
    playback.playSpellVisual(c.spellId, caster, c.aim, {});
    ASSERT_EQ(projectiles.flights().size(), 1u) << c.what;
    EXPECT_NEAR(projectiles.flights().back().to.x, c.stopX, 1e-9) << c.what;
    EXPECT_NEAR(projectiles.flights().back().to.y, 88, 1e-9) << c.what;
    if (c.spellId == 9058) continue;  // an arrow just drops
    EXPECT_TRUE(fx.effects().empty()) << c.what << ": nothing bursts before it lands";
    const double speed = projectiles.flights().back().speed;
    const double flew = landAll(projectiles);
    ASSERT_FALSE(fx.effects().empty()) << c.what;
    EXPECT_NEAR(fx.effects().front().centre.x, c.stopX, 1e-9) << c.what << ": the burst is where it stopped";
    EXPECT_NEAR(flew, (c.stopX - caster.x - HeavyMissileProjectile::kArrival) / speed, 2.0 / 120)
        << c.what << ": and when it got there";
    EXPECT_DOUBLE_EQ(fx.effects().front().delay, 0) << c.what;
  }
  // A diagonal shot stops on the wall's face, not inside it.
  projectiles.clear();
  playback.playSpellVisual(9014, Vector2(72, 72), Vector2(232, 232), {});
  ASSERT_EQ(projectiles.flights().size(), 1u);
  EXPECT_NEAR(projectiles.flights().back().to.x, 160, 1e-9);
  EXPECT_NEAR(projectiles.flights().back().to.y, 160, 1e-9);
  // A mark standing in a wall's tile is still reached.
  projectiles.clear();
  playback.playSpellVisual(9014, caster, Vector2(168, 88), {});
  EXPECT_NEAR(projectiles.flights().back().to.x, 168, 1e-9);
}

TEST(SpellVisuals, AWavesSpokesStopAtTheFirstWallOnEach) {
  WalledFloor floor;
  // Three tiles from the wall's face: the spokes running east are cut there,
  // those running west reach their full length.
  const Vector2 centre(112, 160);
  const std::vector<double> reaches = SpellFxLayer::spokeReaches(centre, 112, &floor.layer);
  ASSERT_EQ(reaches.size(), static_cast<std::size_t>(SpellFxLayer::kWaveSpokes));
  EXPECT_NEAR(reaches[0], 48, 1e-4) << "due east meets the wall 48 pixels out";
  EXPECT_NEAR(reaches[2], 48 / std::cos(std::numbers::pi / 6), 1e-4) << "30 degrees off, a little further";
  EXPECT_NEAR(reaches[6], 112, 1e-9) << "due south runs its whole reach";
  EXPECT_NEAR(reaches[12], 112, 1e-9) << "and due west";
  EXPECT_EQ(SpellFxLayer::spokeReaches(centre, 112, nullptr), std::vector<double>(SpellFxLayer::kWaveSpokes, 112));

  // The drawn spokes end where they are cut, and the ring breaks at the wall.
  SpellFxLayer fx;
  fx.wave(centre, 112, *SpellFxLayer::waveLookOf(9028), &floor.layer);
  ASSERT_EQ(fx.effects().size(), 1u);
  EXPECT_DOUBLE_EQ(fx.effects().back().radius, 112) << "it runs while its longest spoke does";
  while (fx.effects().front().age < 0.5) fx.update(0.05);
  engine::RecordingCanvas canvas;
  fx.render(canvas);
  double eastmost = 0;
  bool ring = false;
  for (const auto& c : canvas.draws()) {
    if (c.op == engine::RecordingCanvas::Op::drawLine)
      eastmost = std::max({eastmost, static_cast<double>(c.matrix.map(c.points[0]).x),
                           static_cast<double>(c.matrix.map(c.points[1]).x)});
    if (c.op == engine::RecordingCanvas::Op::drawCircle && c.paint.style == engine::PaintingStyle::stroke) ring = true;
  }
  EXPECT_LE(eastmost, 160 + 1e-4) << "nothing is drawn past the wall's face";
  EXPECT_FALSE(ring) << "a cut wave draws its front between the spokes still running";
}

TEST(SpellVisuals, ALandingLightsTheDarknessAWhileAndFades) {
  auto compositor = std::make_shared<Sfx>();
  SpellFxLayer fx;
  fx.setLights(std::make_shared<TransientLights>(compositor));
  ProjectileLayer projectiles;
  SpellPlayback playback{projectiles, fx, {}};
  // A fire missile 140 pixels away: its light waits for the landing.
  playback.playSpellVisual(9014, Vector2(100, 100), Vector2(240, 100), {});
  EXPECT_TRUE(fx.lights()->lights().empty()) << "nothing is lit while the missile flies";
  landAll(projectiles);
  ASSERT_EQ(fx.lights()->lights().size(), 2u) << "the landing's light and its blast's glow";
  const auto& landing = fx.lights()->lights();
  const auto lit = std::find_if(landing.begin(), landing.end(), [](const auto& l) { return l.collapseAt <= 0; });
  ASSERT_NE(lit, landing.end());
  const TransientLights::Light& light = *lit;
  EXPECT_EQ(light.argb, heavyMissilePalette(DamageElement::fire).light);
  EXPECT_DOUBLE_EQ(light.seconds, 0.4);
  EXPECT_DOUBLE_EQ(light.radiusTiles, 2.4);
  EXPECT_DOUBLE_EQ(light.delay, 0) << "lit as it lands";
  const std::shared_ptr<LightEffect> effect = light.effect;
  fx.update(0.2);
  EXPECT_TRUE(compositor->holds(effect)) << "it lights where it landed";
  EXPECT_EQ(effect->centre(), Vector2(240, 100));
  EXPECT_NEAR(effect->radius, 2.4 * 0.5, 1e-9) << "half way through its reach has halved";
  EXPECT_EQ(effect->baseColor >> 24, (heavyMissilePalette(DamageElement::fire).light >> 24) / 2 + 1)
      << "and so has its tint";
  fx.update(0.25);
  EXPECT_TRUE(fx.lights()->lights().empty());
  EXPECT_FALSE(compositor->holds(effect)) << "a light that has run is let go";

  // The wave's light lasts its run and reaches at most seven tiles.
  fx.wave(Vector2(100, 100), 192, *SpellFxLayer::waveLookOf(9030));
  ASSERT_EQ(fx.lights()->lights().size(), 1u);
  EXPECT_EQ(fx.lights()->lights().back().argb, 0x82FF641Eu);
  EXPECT_DOUBLE_EQ(fx.lights()->lights().back().seconds, 192.0 / 200 + 0.6);
  EXPECT_DOUBLE_EQ(fx.lights()->lights().back().radiusTiles, 7);

  // Lights are bounded and a light of no time or reach is none.
  auto other = std::make_shared<Sfx>();
  TransientLights many(other);
  for (int i = 0; i < 100; ++i) many.add(Vector2(i, 0), 0x80FFFFFF, 1, 2);
  EXPECT_EQ(many.lights().size(), TransientLights::kMaxLights);
  many.add(Vector2(0, 0), 0x80FFFFFF, 0, 2);
  many.add(Vector2(0, 0), 0x80FFFFFF, 1, std::nan(""));
  EXPECT_EQ(many.lights().size(), TransientLights::kMaxLights);
  EXPECT_EQ(other->lightCount(), TransientLights::kMaxLights) << "the oldest were let go";
  many.clear();
  EXPECT_EQ(other->lightCount(), 0u);
}

TEST(SpellVisuals, AComputerPlayersSelfSpellsShowAsABlueBurstAndNothingElse) {
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellPlayback playback{projectiles, fx,
                         SpellPlayback::Ports{.worldPositionOf = [](const std::string&) -> std::optional<Vector2> {
                           return Vector2(96, 96);
                         }}};
  for (const std::int64_t spellId : {9001, 9005, 9031, 9039, 9045}) {
    fx.clear();
    ASSERT_TRUE(playback.playCast(sim::SpellCastEvent{.actorId = "vp-3", .spellId = spellId, .accepted = true}));
    ASSERT_EQ(fx.effects().size(), 1u) << spellId;
    EXPECT_EQ(fx.effects().back().kind, SpellFxLayer::Kind::burst) << spellId;
    EXPECT_EQ(fx.effects().back().argb, 0xFF4A90E2u) << spellId;
    EXPECT_EQ(fx.effects().back().innerArgb, 0xFFE8F4FFu) << spellId;
    EXPECT_DOUBLE_EQ(fx.effects().back().radius, 24) << spellId;
    EXPECT_EQ(fx.effects().back().sparks, 16) << spellId;
    EXPECT_EQ(fx.effects().back().centre, Vector2(104, 104)) << spellId;
  }
  // A player's challenge keeps its own ring.
  fx.clear();
  ASSERT_TRUE(playback.playCast(sim::SpellCastEvent{.actorId = "chr-1", .spellId = 9039, .accepted = true}));
  ASSERT_FALSE(fx.effects().empty());
  EXPECT_EQ(fx.effects().front().argb, 0xFFC45C26u);
}

// A monster's cast is the world's: the report says what it threw and from
// where to where, and this screen shows the look of it and nothing more.
TEST(SpellVisuals, AMonstersCastTheWorldReportsShowsAsWhatItThrewFromWhereTheMonsterIsDrawn) {
  sim::MonsterRangedCastEvent base;
  base.entityId = 7;
  base.fromWorldX = 100;
  base.fromWorldY = 100;
  base.toWorldX = 260;
  base.toWorldY = 100;
  {
    // Arrow and cone both said: an arrow, and no burst of any spell.
    Stage s;
    sim::MonsterRangedCastEvent e = base;
    e.isArrow = e.isCone = true;
    e.spellId = 9003;
    s.playback.playMonsterCast(e);
    ASSERT_EQ(s.projectiles.flights().size(), 1u);
    EXPECT_EQ(s.projectiles.flights().back().kind, ProjectileKind::arrow);
    EXPECT_TRUE(s.fx.effects().empty());
  }
  {
    // A breath opens from the monster along the report's direction, in its element's colour.
    Stage s;
    sim::MonsterRangedCastEvent e = base;
    e.isCone = true;
    e.spellId = 9003;
    e.dirX = 0;
    e.dirY = 1;
    e.coneRangeTiles = 5;
    e.coneHalfAngleRadians = 0.6;
    s.playback.playMonsterCast(e);
    ASSERT_EQ(s.projectiles.flights().size(), 1u);
    const Projectile& cone = s.projectiles.flights().back();
    EXPECT_EQ(cone.kind, ProjectileKind::breath);
    EXPECT_EQ(cone.argb, coneArgb(DamageElement::fire));
    EXPECT_DOUBLE_EQ(cone.reach, 5 * 16);
    EXPECT_DOUBLE_EQ(cone.direction.y, 1);
    EXPECT_DOUBLE_EQ(cone.halfAngle, 0.6);
  }
  {
    // A chain strikes its one mark: a bolt from the monster to it, nothing landing.
    Stage s;
    sim::MonsterRangedCastEvent e = base;
    e.spellId = 9008;
    s.playback.playMonsterCast(e);
    EXPECT_TRUE(s.projectiles.flights().empty());
    ASSERT_EQ(s.fx.effects().size(), 1u);
    EXPECT_EQ(s.last().kind, SpellFxLayer::Kind::bolt);
    ASSERT_EQ(s.last().points.size(), 2u);
    EXPECT_EQ(s.last().points.back(), Vector2(260, 100));
  }
  {
    // A radius makes it a ball that bursts over it when it lands; a radius
    // past any spell's is held to the layer's bound.
    for (const double radius : {48.0, 1e9}) {
      Stage s;
      sim::MonsterRangedCastEvent e = base;
      e.spellId = 9003;
      e.radiusWorld = radius;
      s.playback.playMonsterCast(e);
      ASSERT_EQ(s.projectiles.flights().size(), 1u);
      EXPECT_EQ(s.projectiles.flights().back().argb, areaBallPalette(DamageElement::fire).core);
      EXPECT_TRUE(s.fx.effects().empty()) << "the burst waits for the ball";
      EXPECT_NEAR(s.land(), (160.0 - HeavyMissileProjectile::kArrival) / 260, 2.0 / 120);
      ASSERT_FALSE(s.fx.effects().empty());
      EXPECT_DOUBLE_EQ(s.last().radius, std::min(radius, SpellFxLayer::kMaxRadius));
      EXPECT_EQ(s.last().sparks, 36);
      EXPECT_EQ(s.last().centre, Vector2(260, 100)) << "where the ball lands";
    }
  }
  {
    // The death missile is the dark bolt; any other is a missile in the spell's element.
    Stage death;
    sim::MonsterRangedCastEvent e = base;
    e.spellId = 9018;
    death.playback.playMonsterCast(e);
    ASSERT_EQ(death.projectiles.flights().size(), 1u);
    EXPECT_EQ(death.projectiles.flights().back().kind, ProjectileKind::magicMissile);
    EXPECT_EQ(death.projectiles.flights().back().argb, 0xFF9B2B4Au);
    Stage fire;
    e.spellId = 9014;
    fire.playback.playMonsterCast(e);
    ASSERT_EQ(fire.projectiles.flights().size(), 1u);
    EXPECT_EQ(fire.projectiles.flights().back().argb, heavyMissilePalette(DamageElement::fire).core);
    fire.land();
    ASSERT_FALSE(fire.fx.effects().empty());
    EXPECT_EQ(fire.last().innerArgb, heavyMissilePalette(DamageElement::fire).impactLight);
  }
  {
    // From where the monster is drawn; a start that is no point is the world's.
    Stage s;
    sim::MonsterRangedCastEvent e = base;
    e.spellId = 9014;
    s.playback.playMonsterCast(e, Vector2(116, 100));
    s.playback.playMonsterCast(e, Vector2(std::nan(""), 100));
    ASSERT_EQ(s.projectiles.flights().size(), 2u);
    EXPECT_EQ(s.projectiles.flights()[0].position, Vector2(116, 100));
    EXPECT_EQ(s.projectiles.flights()[1].position, Vector2(100, 100));
    // A report that points nowhere shows nothing.
    e.toWorldX = std::numeric_limits<double>::infinity();
    s.playback.playMonsterCast(e);
    EXPECT_EQ(s.projectiles.flights().size(), 2u);
  }
}

// The ground fields' strips, as the image cache would hand them over: only
// their sizes matter to what the layer draws.
struct FieldStrips {
  std::shared_ptr<engine::Image> scorch = std::make_shared<engine::SizedImage>(6 * 112, 112);
  std::shared_ptr<engine::Image> drain = std::make_shared<engine::SizedImage>(6 * 112, 112);
  std::shared_ptr<engine::Image> frost = std::make_shared<engine::SizedImage>(6 * 224, 224);
  std::shared_ptr<engine::Image> wall = std::make_shared<engine::SizedImage>(6 * 16, 16);
  std::shared_ptr<engine::Image> column = std::make_shared<engine::SizedImage>(6 * 64, 96);
  std::vector<std::string> asked;
  SpellFxLayer::ImageSource source() {
    return [this](const std::string& path) -> std::shared_ptr<engine::Image> {
      asked.push_back(path);
      if (path == SpellFxLayer::kScorchSheet) return scorch;
      if (path == SpellFxLayer::kDrainSheet) return drain;
      if (path == SpellFxLayer::kFrostSheet) return frost;
      if (path == SpellFxLayer::kWallSheet) return wall;
      if (path == SpellFxLayer::kPillarBurstSheet) return column;
      return nullptr;
    };
  }
};

std::vector<engine::RecordingCanvas::Command> imageDraws(const SpellFxLayer& fx) {
  engine::RecordingCanvas canvas;
  const_cast<SpellFxLayer&>(fx).render(canvas);
  std::vector<engine::RecordingCanvas::Command> out;
  for (const auto& c : canvas.draws()) {
    if (c.op == engine::RecordingCanvas::Op::drawImageRect) out.push_back(c);
  }
  return out;
}

TEST(SpellVisuals, GroundFieldsShowTheirStripFrameStretchedOverTheSquareAndFadeAtTheEnd) {
  // A radius-2 field on tile (10, 20) is 80 pixels square from tile (8, 18);
  // each strip runs six frames at 0.12 s, and the field fades over its last 12 %.
  struct Case {
    SpellFxLayer::FieldLook look;
    double cell;
    double age;
    double frameLeft;
    double alpha;
  };
  for (const Case& c : {Case{SpellFxLayer::FieldLook::scorch, 112, 0.05, 0, 1.0},
                        Case{SpellFxLayer::FieldLook::scorch, 112, 0.25, 2 * 112, 1.0},
                        Case{SpellFxLayer::FieldLook::scorch, 112, 0.73, 0, 1.0},  // the loop wraps after six
                        Case{SpellFxLayer::FieldLook::drain, 112, 7.0, 4 * 112, 1.0},
                        Case{SpellFxLayer::FieldLook::frost, 224, 7.52, 2 * 224, 0.5}}) {
    FieldStrips strips;
    SpellFxLayer fx;
    fx.setImages(strips.source());
    fx.field(Vector2(10 * 16 + 8, 20 * 16 + 8), 2, c.look, 8);
    fx.update(c.age);
    const auto draws = imageDraws(fx);
    ASSERT_EQ(draws.size(), 1u) << c.age;
    const auto& d = draws[0];
    const engine::Image* want = c.look == SpellFxLayer::FieldLook::frost   ? strips.frost.get()
                                : c.look == SpellFxLayer::FieldLook::drain ? strips.drain.get()
                                                                           : strips.scorch.get();
    EXPECT_EQ(d.image, want);
    EXPECT_EQ(d.source, engine::Rect::fromLTWH(c.frameLeft, 0, c.cell, c.cell)) << c.age;
    EXPECT_EQ(d.rect, engine::Rect::fromLTWH(8 * 16, 18 * 16, 80, 80));
    EXPECT_NEAR(d.paint.color.a, c.alpha, 0.01) << c.age;
    EXPECT_FALSE(d.paint.isAntiAlias);
    EXPECT_EQ(d.paint.filterQuality, engine::FilterQuality::none);
  }
  // The strip is asked for once and kept; a frame later draws without asking.
  FieldStrips strips;
  SpellFxLayer fx;
  fx.setImages(strips.source());
  fx.field(Vector2(100, 100), 1, SpellFxLayer::FieldLook::scorch, 8);
  for (int frame = 0; frame < 5; ++frame) {
    fx.update(0.1);
    EXPECT_EQ(imageDraws(fx).size(), 1u);
  }
  EXPECT_EQ(strips.asked.size(), 1u);
}

TEST(SpellVisuals, AFieldWhoseStripIsNotToBeHadIsDrawnAsTintedTiles) {
  SpellFxLayer fx;
  fx.setImages([](const std::string&) { return std::shared_ptr<engine::Image>(); });
  fx.field(Vector2(100, 100), 1, SpellFxLayer::FieldLook::scorch, 8);
  fx.update(0.5);
  engine::RecordingCanvas canvas;
  fx.render(canvas);
  EXPECT_TRUE(imageDraws(fx).empty());
  EXPECT_FALSE(canvas.draws().empty());
}

TEST(SpellVisuals, TheMagicWallRisesOutOfItsTileStandsAndSinksBack) {
  // Five seconds on tile (3, 4): 16 px under the ground at 0, half risen at
  // 0.14 s, standing from 0.28 s, half sunk at 4.79 s and fading over the last half second.
  struct Case {
    double age;
    double offset;  // how far below the tile's top the wall's top stands
    double alpha;
    double frameLeft;
  };
  for (const Case& c : {Case{0.14, 8, 1.0, 16}, Case{0.3, 0, 1.0, 2 * 16}, Case{2.0, 0, 1.0, 14 % 6 * 16},
                        Case{4.5, 0, 1.0, 32 % 6 * 16}, Case{4.79, 8, 0.42, 34 % 6 * 16}}) {
    FieldStrips strips;
    SpellFxLayer fx;
    fx.setImages(strips.source());
    fx.field(Vector2(3 * 16 + 8, 4 * 16 + 8), 0, SpellFxLayer::FieldLook::wall, 5);
    fx.update(c.age);
    const auto draws = imageDraws(fx);
    ASSERT_EQ(draws.size(), 1u) << c.age;
    EXPECT_EQ(draws[0].image, strips.wall.get());
    // What has not risen yet is cut off by the ground: the frame's top rows only.
    EXPECT_EQ(draws[0].rect, engine::Rect::fromLTWH(48, 64 + c.offset, 16, 16 - c.offset)) << c.age;
    EXPECT_EQ(draws[0].source, engine::Rect::fromLTWH(c.frameLeft, 0, 16, 16 - c.offset)) << c.age;
    EXPECT_NEAR(draws[0].paint.color.a, c.alpha, 0.01) << c.age;
  }
  FieldStrips strips;
  SpellFxLayer fx;
  fx.setImages(strips.source());
  fx.field(Vector2(56, 72), 0, SpellFxLayer::FieldLook::wall, 5);
  fx.update(0.001);
  EXPECT_TRUE(imageDraws(fx).empty()) << "still under the ground";
}

TEST(SpellVisuals, TheFirePillarFlaresTheGroundThenBurstsItsColumnAndIsOverIn072Seconds) {
  // Radius 1 on tile (10, 10): a 48-pixel square; the column is 43.2 x 64.8
  // standing on the lower edge of the centre tile (y 168).
  FieldStrips strips;
  SpellFxLayer fx;
  fx.setImages(strips.source());
  fx.field(Vector2(168, 168), 1, SpellFxLayer::FieldLook::pillar, 5);
  fx.update(0.1);
  auto draws = imageDraws(fx);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].image, strips.scorch.get());
  EXPECT_EQ(draws[0].source, engine::Rect::fromLTWH(2 * 112, 0, 112, 112)) << "0.05 s a frame";
  EXPECT_EQ(draws[0].rect, engine::Rect::fromLTWH(144, 144, 48, 48));
  EXPECT_NEAR(draws[0].paint.color.a, 0.35 + 0.65 / 3, 0.01);
  fx.update(0.25);  // 0.35 s: the column's frame 0
  draws = imageDraws(fx);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_NEAR(draws[0].paint.color.a, 1 - 0.05 / 0.35, 0.01);
  EXPECT_EQ(draws[1].image, strips.column.get());
  EXPECT_EQ(draws[1].source, engine::Rect::fromLTWH(0, 0, 64, 96));
  EXPECT_NEAR(draws[1].rect.width(), 43.2, 1e-9);
  EXPECT_NEAR(draws[1].rect.height(), 64.8, 1e-9);
  EXPECT_NEAR(draws[1].rect.bottom, 176, 1e-9);
  EXPECT_NEAR((draws[1].rect.left + draws[1].rect.right) / 2, 168, 1e-9);
  fx.update(0.32);  // 0.67 s: the ground is gone, the column at its last frame
  draws = imageDraws(fx);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].source, engine::Rect::fromLTWH(5 * 64, 0, 64, 96));
  fx.update(0.08);
  EXPECT_TRUE(fx.effects().empty()) << "the eruption lasts 0.72 s whatever the spell says";
}

TEST(SpellVisuals, OnceTheMapHoldsTheGroundTheFieldsLieUnderTheActorsAndThePillarsColumnStaysOver) {
  FieldStrips strips;
  SpellFxLayer fx;
  fx.setImages(strips.source());
  fx.field(Vector2(168, 168), 1, SpellFxLayer::FieldLook::pillar, 5);
  fx.field(Vector2(400, 168), 2, SpellFxLayer::FieldLook::frost, 5);
  fx.update(0.35);
  const auto ground = fx.ground(-4);
  EXPECT_EQ(ground->priority(), -4);
  EXPECT_EQ(fx.ground(-4), ground) << "one ground a layer";
  auto over = imageDraws(fx);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].image, strips.column.get());
  engine::RecordingCanvas canvas;
  ground->render(canvas);
  std::vector<const engine::Image*> under;
  for (const auto& c : canvas.draws()) {
    if (c.op == engine::RecordingCanvas::Op::drawImageRect) under.push_back(c.image);
  }
  EXPECT_EQ(under, (std::vector<const engine::Image*>{strips.scorch.get(), strips.frost.get()}));
}

TEST(SpellVisuals, AFinalTrapLeavesAFaintReticleOnItsTileUntilItEnds) {
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  std::int64_t shown = 1;
  SpellPlayback playback{
      projectiles, fx,
      SpellPlayback::Ports{.shownFloor = [&shown] { return shown; },
                           .isLocalActor = [](const std::string& id) { return id == "hero"; },
                           .worldPositionOf = [](const std::string&) -> std::optional<Vector2> {
                             return Vector2(5 * 16 + 3, 7 * 16 + 1);  // standing on tile (5, 7)
                           }}};
  // The cast's own burst is drawn too; the reticle is what is in its grey.
  const auto reticles = [&fx] {
    engine::RecordingCanvas canvas;
    fx.render(canvas);
    std::vector<engine::RecordingCanvas::Command> out;
    for (const auto& c : canvas.draws()) {
      if ((c.paint.color.withAlpha(1).toArgb32() & 0xFFFFFF) == 0xD2D7E1u) out.push_back(c);
    }
    return out;
  };
  sim::SpellCastEvent armed{.actorId = "hero", .spellId = 9072, .accepted = true};
  armed.buffKind = "final_trap";
  armed.buffActive = true;
  // Armed with no tile named: on the tile the caster stands on; no time given is a minute.
  (void)playback.playCast(armed);
  auto draws = reticles();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].op, engine::RecordingCanvas::Op::drawCircle);
  EXPECT_EQ(draws[0].points.at(0), Vector2(88, 120));
  EXPECT_NEAR(draws[0].radius, 3.52, 1e-9);
  EXPECT_NEAR(draws[0].paint.color.a, 0.18, 1e-6) << "the hero's own trap";
  EXPECT_EQ(draws[0].paint.style, engine::PaintingStyle::stroke);
  EXPECT_DOUBLE_EQ(draws[0].paint.strokeWidth, 1);
  EXPECT_EQ(draws[1].points, (std::vector<Vector2>{Vector2(88 - 3.52, 120), Vector2(88 + 3.52, 120)}));
  EXPECT_EQ(draws[2].points, (std::vector<Vector2>{Vector2(88, 120 - 3.52), Vector2(88, 120 + 3.52)}));
  fx.update(59.9);
  EXPECT_EQ(reticles().size(), 3u);
  fx.update(0.2);
  EXPECT_TRUE(reticles().empty()) << "gone after its minute";

  // Another's trap on a named tile is barely seen; a new one moves it, one
  // that ended takes it away, and another buff's cast changes nothing.
  sim::SpellCastEvent theirs = armed;
  theirs.actorId = "other";
  theirs.toTileX = 2;
  theirs.toTileY = 3;
  theirs.buffSeconds = 30;
  (void)playback.playCast(theirs);
  theirs.toTileX = 4;
  (void)playback.playCast(theirs);
  draws = reticles();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].points.at(0), Vector2(72, 56));
  EXPECT_NEAR(draws[0].paint.color.a, 0.03, 1e-6);
  sim::SpellCastEvent stalk{.actorId = "other", .spellId = 9033, .accepted = true};
  stalk.buffKind = "stalk";
  (void)playback.playCast(stalk);
  EXPECT_EQ(reticles().size(), 3u);
  theirs.buffActive = false;
  (void)playback.playCast(theirs);
  EXPECT_TRUE(reticles().empty());
  // A trap on a floor not shown is not marked here.
  theirs.buffActive = true;
  theirs.floorId = 2;
  (void)playback.playCast(theirs);
  EXPECT_TRUE(reticles().empty());
}

TEST(SpellVisuals, VinesGrowOnEveryTileOfTheFieldAndTheSameTileSeedsTheSamePatch) {
  const auto drawnAt = [](Vector2 centre, double age) {
    SpellFxLayer fx;
    fx.field(centre, 1, SpellFxLayer::FieldLook::vines, 10);
    fx.update(age);
    engine::RecordingCanvas canvas;
    fx.render(canvas);
    return canvas.draws();
  };
  // Each vine waits up to 0.35 s to start; at once none has grown.
  EXPECT_TRUE(drawnAt(Vector2(168, 168), 0.001).empty());
  const auto grown = drawnAt(Vector2(168, 168), 0.6);
  int polygons = 0;
  int stems = 0;
  for (const auto& c : grown) {
    EXPECT_FALSE(c.paint.isAntiAlias);
    if (c.op == engine::RecordingCanvas::Op::drawPolygon) ++polygons;
    if (c.op == engine::RecordingCanvas::Op::drawLine) {
      ++stems;
      // Every stem stands within its field's three tiles.
      for (const Vector2& p : c.points) {
        EXPECT_GE(p.x, 144 - 1e-9);
        EXPECT_LE(p.x, 192 + 1e-9);
        EXPECT_LE(p.y, 192);
        EXPECT_GE(p.y, 144 - 1);
      }
    }
  }
  EXPECT_EQ(polygons, 9 * 7) << "a shadow and six leaves a vine";
  EXPECT_EQ(stems, 9 * 28) << "a 28-piece stem a vine";
  // The same centre tile (another point on it) grows the same patch; another tile another.
  const auto again = drawnAt(Vector2(175, 161), 0.6);
  ASSERT_EQ(again.size(), grown.size());
  for (std::size_t i = 0; i < grown.size(); ++i) EXPECT_EQ(again[i].points, grown[i].points) << i;
  const auto moved = drawnAt(Vector2(168 + 16, 168), 0.6);
  bool differs = moved.size() != grown.size();
  for (std::size_t i = 0; !differs && i < grown.size(); ++i) {
    const Vector2 d = moved[i].points.at(0) - Vector2(16, 0) - grown[i].points.at(0);
    differs = std::abs(d.x) > 0.01 || std::abs(d.y) > 0.01;
  }
  EXPECT_TRUE(differs) << "a patch on another tile has vines of its own";
  // The vines lash: the same patch a little later stands otherwise.
  const auto later = drawnAt(Vector2(168, 168), 1.0);
  ASSERT_EQ(later.size(), grown.size());
  bool moves = false;
  for (std::size_t i = 0; i < grown.size(); ++i) moves = moves || later[i].points != grown[i].points;
  EXPECT_TRUE(moves);
}

// A shown floor's obstacle grid as the world root hands it to the layer:
// 12 tiles square, open, a wall on (5, 4), ground open by nature (-1) on
// (6, 4) and the tiles of column 8 blocked.
struct FieldFloor {
  static constexpr std::int32_t kWallGid = 6101;
  std::shared_ptr<ClientObstacleGrid> grid = std::make_shared<ClientObstacleGrid>();
  FieldFloor() {
    grid->cells = sim::TileMatrix(12, sim::TileRow(12, 0));
    grid->layer = MapLayer(&grid->cells);
    grid->cells[4][5] = kWallGid;
    grid->cells[4][6] = -1;
    for (auto& row : grid->cells) row[8] = kWallGid;
  }
  void serve(SpellFxLayer& fx) const {
    fx.setObstacles([g = grid] { return g; });
  }
  [[nodiscard]] std::int32_t at(std::int32_t x, std::int32_t y) const { return grid->cells[y][x]; }
};

Vector2 tileMiddle(int x, int y) { return Vector2(x * 16 + 8, y * 16 + 8); }

TEST(SpellVisuals, AMagicWallBarsItsFreeTileWhileItStandsAndRisesNowhereElse) {
  struct Case {
    const char* what;
    int x, y;
    std::int32_t during;  // the tile while the wall stands
    bool stands;
  };
  for (const Case c : {Case{"a free tile", 3, 3, SpellFxLayer::kWallMark, true},
                       Case{"ground open by nature", 6, 4, -1, true},
                       Case{"a wall", 5, 4, FieldFloor::kWallGid, false},
                       Case{"off the map", 14, 3, 0, false}}) {
    FieldFloor floor;
    FieldStrips strips;
    SpellFxLayer fx;
    floor.serve(fx);
    fx.setImages(strips.source());
    const std::int32_t before = c.x < 12 ? floor.at(c.x, c.y) : 0;
    fx.field(tileMiddle(c.x, c.y), 0, SpellFxLayer::FieldLook::wall, 5);
    fx.update(1);
    if (c.x < 12) {
      EXPECT_EQ(floor.at(c.x, c.y), c.during) << c.what;
    }
    EXPECT_EQ(imageDraws(fx).size(), c.stands ? 1u : 0u) << c.what << ": the wall drawn where it stands";
    EXPECT_EQ(fx.effects().size(), c.stands ? 1u : 0u) << c.what;
    if (c.stands && c.during == SpellFxLayer::kWallMark) {
      EXPECT_FALSE(floor.grid->layer.isWalkable(c.x, c.y)) << "no route runs through it";
    }
    fx.update(4.1);
    if (c.x < 12) {
      EXPECT_EQ(floor.at(c.x, c.y), before) << c.what << ": the tile as it was once it sank";
    }
    EXPECT_TRUE(imageDraws(fx).empty());
  }
  // A second wall on a standing wall's tile goes at once; the first stands on.
  FieldFloor floor;
  FieldStrips strips;
  SpellFxLayer fx;
  floor.serve(fx);
  fx.setImages(strips.source());
  fx.field(tileMiddle(2, 2), 0, SpellFxLayer::FieldLook::wall, 5);
  fx.update(0.5);
  fx.field(tileMiddle(2, 2), 0, SpellFxLayer::FieldLook::wall, 5);
  fx.update(0.5);
  EXPECT_EQ(fx.effects().size(), 1u);
  EXPECT_EQ(imageDraws(fx).size(), 1u);
  EXPECT_EQ(floor.at(2, 2), SpellFxLayer::kWallMark);
  // A tile something else wrote over meanwhile is left as it was.
  floor.grid->layer.writeAt(2, 2, 7);
  fx.update(5);
  EXPECT_EQ(floor.at(2, 2), 7);
}

TEST(SpellVisuals, VinesGrowOnlyOnTheFreeTilesOfTheirSquare) {
  // Radius 1 about (7, 4): column 8 is blocked, (6, 4) is open by nature.
  FieldFloor floor;
  SpellFxLayer fx;
  floor.serve(fx);
  fx.field(tileMiddle(7, 4), 1, SpellFxLayer::FieldLook::vines, 10);
  fx.update(0.6);
  engine::RecordingCanvas canvas;
  fx.render(canvas);
  int polygons = 0;
  for (const auto& c : canvas.draws()) {
    if (c.op == engine::RecordingCanvas::Op::drawPolygon) ++polygons;
    for (const Vector2& p : c.points) EXPECT_LT(p.x, 8 * 16) << "nothing grows in the blocked column";
  }
  EXPECT_EQ(polygons, 6 * 7) << "six free tiles, a shadow and six leaves each";
  ASSERT_EQ(fx.effects().back().vines.size(), 6u);
  // The vine trap bars nothing.
  EXPECT_EQ(floor.at(7, 4), 0);
  EXPECT_EQ(floor.at(6, 4), -1);
}

TEST(SpellVisuals, WildGrowthBarsTheFreeTilesItGrowsOnAndFreesOnlyItsOwn) {
  FieldFloor floor;
  SpellFxLayer fx;
  floor.serve(fx);
  fx.field(tileMiddle(6, 3), 1, SpellFxLayer::FieldLook::growth, 10);
  fx.update(0.1);
  // Rows 2 to 4, columns 5 to 7: the wall at (5, 4) gets nothing, (6, 4) is
  // grown on but stays open by nature.
  EXPECT_EQ(fx.effects().back().vines.size(), 8u);
  for (int y = 2; y <= 4; ++y) {
    for (int x = 5; x <= 7; ++x) {
      const std::int32_t want = x == 5 && y == 4 ? FieldFloor::kWallGid : x == 6 && y == 4 ? -1 : SpellFxLayer::kGrowthMark;
      EXPECT_EQ(floor.at(x, y), want) << x << "," << y;
    }
  }
  // A second patch one tile east grows round the first one's thorns and
  // the blocked column.
  fx.field(tileMiddle(7, 3), 1, SpellFxLayer::FieldLook::growth, 20);
  fx.update(0.1);
  EXPECT_EQ(fx.effects().back().vines.size(), 1u) << "only (6, 4), open by nature, is left";
  engine::RecordingCanvas canvas;
  fx.update(0.5);
  fx.render(canvas);
  EXPECT_FALSE(canvas.draws().empty());
  fx.update(9.5);
  ASSERT_EQ(fx.effects().size(), 1u) << "the first patch went";
  for (int y = 2; y <= 4; ++y) {
    for (int x = 5; x <= 7; ++x) {
      if (x == 5 && y == 4) continue;
      EXPECT_EQ(floor.at(x, y), x == 6 && y == 4 ? -1 : 0) << x << "," << y << ": free again";
    }
  }
}

TEST(SpellVisuals, AVineHitFlaresItsVineAndDiesAwayInAThirdOfASecond) {
  SpellFxLayer fx;
  fx.field(tileMiddle(5, 5), 1, SpellFxLayer::FieldLook::vines, 10);
  fx.update(0.6);
  const auto spots = [&fx] {
    engine::RecordingCanvas canvas;
    fx.render(canvas);
    std::vector<engine::RecordingCanvas::Command> out;
    for (const auto& c : canvas.draws()) {
      if (c.op == engine::RecordingCanvas::Op::drawCircle) out.push_back(c);
    }
    return out;
  };
  EXPECT_TRUE(spots().empty());
  // A creature standing on (6, 5), its corner anywhere in the tile.
  fx.vineHit(Vector2(6 * 16 + 3, 5 * 16 + 10));
  fx.update(0.001);
  const auto lit = spots();
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_NEAR(lit[0].points.at(0).x, 6 * 16 + 8, 1e-9);
  EXPECT_NEAR(lit[0].radius, 3 + 4 * (1 - 3 * 0.001), 1e-9);
  EXPECT_EQ(lit[0].paint.color.toArgb32() & 0xFFFFFFu, 0xDCFF78u);
  fx.update(0.17);
  const auto half = spots();
  ASSERT_EQ(half.size(), 1u);
  EXPECT_NEAR(half[0].radius, 3 + 4 * (1 - 3 * 0.171), 1e-9);
  fx.update(0.17);
  EXPECT_TRUE(spots().empty());
  // A hit off the vines flares nothing.
  fx.vineHit(Vector2(20 * 16, 5 * 16));
  fx.update(0.001);
  EXPECT_TRUE(spots().empty());
}

TEST(SpellVisuals, AGroundFieldsDamagingTickBurstsOnWhomItStruck) {
  struct Case {
    std::int64_t damage;
    std::optional<std::int64_t> spell;
    std::size_t effects;
    std::uint32_t dark, light;
  };
  for (const Case c : {Case{5, 9055, 1, 0xFF8C1A14, 0xFFE84838}, Case{5, 9061, 1, 0xFF1976D2, 0xFFB8F1FF},
                       Case{5, 9056, 2, 0xFF690040, 0xFFFFB0D0}, Case{0, 9055, 0, 0, 0},
                       Case{5, std::nullopt, 0, 0, 0}, Case{5, 9014, 0, 0, 0}}) {
    SpellFxLayer fx;
    const Vector2 at(120, 90);
    EXPECT_EQ(fx.tickBurst(c.damage, c.spell, at), c.effects > 0);
    ASSERT_EQ(fx.effects().size(), c.effects);
    if (c.effects == 0) continue;
    const SpellFxLayer::Effect& b = fx.effects().front();
    EXPECT_EQ(b.kind, SpellFxLayer::Kind::burst);
    EXPECT_EQ(b.argb, c.dark);
    EXPECT_EQ(b.innerArgb, c.light);
    EXPECT_DOUBLE_EQ(b.radius, 7);
    EXPECT_DOUBLE_EQ(b.seconds, 0.22);
    EXPECT_EQ(b.sparks, 6);
    if (c.effects == 2) {
      EXPECT_EQ(fx.effects().back().kind, SpellFxLayer::Kind::waveImpact) << "a drain's tick strikes as the death wave";
      EXPECT_EQ(fx.effects().back().seed, 120 ^ 90 ^ 5);
    }
    fx.update(0.05);
    engine::RecordingCanvas canvas;
    fx.render(canvas);
    EXPECT_FALSE(canvas.draws().empty());
  }
}

TEST(SpellVisuals, EachCasterKeepsOneScorchingField) {
  SpellFxLayer fx;
  fx.casterField(tileMiddle(4, 4), 1, SpellFxLayer::FieldLook::scorch, 8, "a", nullptr);
  fx.casterField(tileMiddle(9, 4), 1, SpellFxLayer::FieldLook::drain, 8, "b", nullptr);
  fx.update(0.1);
  ASSERT_EQ(fx.effects().size(), 2u) << "two casters, two fields";
  fx.casterField(tileMiddle(4, 9), 2, SpellFxLayer::FieldLook::frost, 8, "a", nullptr);
  fx.update(0.1);
  ASSERT_EQ(fx.effects().size(), 2u) << "a's first field went";
  EXPECT_EQ(fx.effects().front().caster, "b");
  EXPECT_EQ(fx.effects().back().caster, "a");
  EXPECT_EQ(fx.effects().back().look, SpellFxLayer::FieldLook::frost);
  // The nearest draining field about a point, a little past its square.
  EXPECT_EQ(fx.manaDrainFieldAt(tileMiddle(9, 4) + Vector2(25, 0)), &fx.effects().front());
  EXPECT_EQ(fx.manaDrainFieldAt(tileMiddle(9, 4) + Vector2(27, 0)), nullptr);
  EXPECT_EQ(fx.manaDrainFieldAt(tileMiddle(4, 9)), nullptr) << "a frozen field drains nothing";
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

TEST(SpellVisuals, ForceOfNaturesVinesStandTenSecondsHoweverTheCastIsShown) {
  // The stems drawn now of the vine field the cast left, none once it has gone.
  const auto stems = [](SpellFxLayer& fx) {
    engine::RecordingCanvas canvas;
    fx.render(canvas);
    int lines = 0;
    for (const auto& c : canvas.draws()) lines += c.op == engine::RecordingCanvas::Op::drawLine ? 1 : 0;
    return lines;
  };
  struct Case {
    const char* how;
    bool peer;
    double toX;
  };
  for (const Case c : {Case{"a cast at the caster's feet", false, 100}, Case{"a cast from afar", false, 220},
                       Case{"a peer's cast", true, 220}}) {
    SCOPED_TRACE(c.how);
    Stage s;
    if (c.peer) {
      s.peer(record("force_of_nature", c.toX, 48));
    } else {
      s.playback.playSpellVisual(sim::spell_ids::forceOfNature, Vector2(100, 100), Vector2(c.toX, 100), {});
    }
    (void)s.land();
    const auto vines = std::find_if(s.fx.effects().begin(), s.fx.effects().end(), [](const SpellFxLayer::Effect& e) {
      return e.kind == SpellFxLayer::Kind::field && e.look == SpellFxLayer::FieldLook::vines;
    });
    ASSERT_NE(vines, s.fx.effects().end());
    EXPECT_DOUBLE_EQ(vines->seconds, 10.0);
    for (int i = 0; i < 40; ++i) s.fx.update(0.1);
    EXPECT_GT(stems(s.fx), 0) << "grown at 4 s";
    for (int i = 0; i < 54; ++i) s.fx.update(0.1);
    EXPECT_GT(stems(s.fx), 0) << "still standing at 9.4 s";
    for (int i = 0; i < 7; ++i) s.fx.update(0.1);
    EXPECT_EQ(stems(s.fx), 0) << "gone after 10 s";
  }
}

}  // namespace
}  // namespace quill::client
