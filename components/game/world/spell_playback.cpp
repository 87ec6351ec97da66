#include "components/game/world/spell_playback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "audio/game_audio.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/lighting/light_moods.h"
#include "components/game/character/hero_channels.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/effect_contract.h"
#include "components/game/effects/spell_effects.h"
#include "components/game/effects/status_auras.h"
#include "components/game/effects/wild_growth_thorns.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/spells/spell_palettes.h"
#include "engine/rendering/canvas.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

using engine::Color;
using engine::Paint;
using engine::Vector2;

constexpr std::uint32_t kHealArgb = 0xFF7CFF9A;
constexpr std::uint32_t kHealInnerArgb = 0xFFE8FFE8;
constexpr std::uint32_t kConjureBloomArgb = 0xFF6A1B9A;
constexpr std::uint32_t kConjureSparkArgb = 0xFFCE93D8;
constexpr std::uint32_t kBuffArgb = 0xFF4A90E2;
constexpr std::uint32_t kBuffInnerArgb = 0xFFE8F4FF;
constexpr std::uint32_t kLightningArgb = 0xFF1E5CFF;
constexpr std::uint32_t kPaleArgb = 0xFFF4F8FF;
constexpr std::uint32_t kBloodArgb = 0xFFFF1744;
constexpr std::uint32_t kManaArgb = 0xFF4A7CFF;
constexpr std::uint32_t kArrowArgb = 0xFFD8D8D0;
constexpr std::uint32_t kRockArgb = 0xFF8A7460;
constexpr std::uint32_t kRockDarkArgb = 0xFF5E4C3A;
constexpr std::uint32_t kRockLightArgb = 0xFFCDBB9C;
constexpr std::uint32_t kRockGlowArgb = 0x82786048;
constexpr std::uint32_t kReviveDarkArgb = 0xFF2E7D32;
constexpr std::uint32_t kReviveLightArgb = 0xFFE8F5E9;
constexpr std::uint32_t kReviveGlowArgb = 0x6E78DC8C;
constexpr std::int64_t kChainLightningSpell = 9008;
constexpr std::int64_t kHeavyDeathMissileSpell = 9018;

// A field's ground is filled a tile row at a time (at the closest zoom still
// fewer device rows than the painter shares out among threads).
constexpr double kBandRows = 16;
// A burst's soft core is drawn while its fade is above this: in its first
// half, while the burst is bright; later it would be at its widest, the
// most pixels for the least seen.
constexpr double kCoreLastFade = 0.5;
// How long the glowing band behind a wave's front is, and its bright head.
// The painter puts a thin line down pixel by pixel, so every pixel of a
// wave's 24 spokes and its front costs: ten waves at once drew longer bands
// and a whole ring in over a third of a millisecond.
constexpr double kWaveBandPixels = 16;
constexpr double kWaveHeadPixels = 3;
// The front is drawn as a dash between each two spokes, this share of the
// way from either.
constexpr double kWaveDashInset = 1.0 / 3;
// An orb whose core is darker than this carries a light through the night.
constexpr double kBrightOrbLuma = 110;

// Fills a rectangle a band of rows at a time: one fill over many rows makes
// the painter share the rows out among threads, which costs far more than
// it saves for a few thousand pixels.
// The bands go to the canvas as one batch: a canvas that lays the pixels
// itself then sets up once for them all.
void fillInBands(engine::Canvas& canvas, const engine::Rect& r, const Paint& paint,
                 std::vector<engine::Rect>& bands) {
  bands.clear();
  for (double y = r.top; y < r.bottom; y += kBandRows) {
    bands.push_back(engine::Rect::fromLTRB(r.left, y, r.right, std::min(r.bottom, y + kBandRows)));
  }
  canvas.drawRects(bands, paint);
}

Vector2 firstWallOnWay(const MapLayer* walls, Vector2 from, Vector2 to) { return firstWallOnLine(walls, from, to); }

// The ground fields that tick: scorching earth, mana drain, frozen ground.
bool isTickingFieldSpell(std::int64_t spellId) { return spellId == 9055 || spellId == 9056 || spellId == 9061; }

// The spells a computer-driven player casts on itself, shown only as a burst.
bool isSelfBuffShownAsBurst(std::int64_t spellId) {
  static constexpr std::array<std::int64_t, 13> kBursts = {9001, 9005, 9006, 9031, 9032, 9033, 9038,
                                                           9039, 9040, 9041, 9042, 9045, 9054};
  return std::find(kBursts.begin(), kBursts.end(), spellId) != kBursts.end();
}

// A ring as a closed run of short chords, one every four pixels of radius
// (8 to 24 of them, never more than a pixel and a half off the circle up
// to 64 pixels): the painter strokes a wide circle in many more rows than
// it walks short lines.
void drawRing(engine::Canvas& canvas, Vector2 centre, double radius, const Paint& paint,
              std::vector<Vector2>& ends) {
  if (radius < 6) {
    canvas.drawCircle(centre, radius, paint);
    return;
  }
  const int chords = std::clamp(static_cast<int>(std::lround(radius / 4)), 8, 24);
  ends.clear();
  Vector2 last = centre + Vector2(static_cast<float>(radius), 0);
  for (int k = 1; k <= chords; ++k) {
    const double a = 2 * std::numbers::pi * k / chords;
    const Vector2 next =
        centre + Vector2(static_cast<float>(std::cos(a) * radius), static_cast<float>(std::sin(a) * radius));
    ends.push_back(last);
    ends.push_back(next);
    last = next;
  }
  canvas.drawLines(ends, paint);
}

// Flights, pixels a second.
constexpr double kHeavyMissileSpeed = 280;
constexpr double kAreaBallSpeed = 260;
constexpr double kDeathBoltSpeed = 340;
constexpr double kLifeDrainSpeed = 180;
constexpr double kRockSpeed = 220;
constexpr double kLeapSpeed = 240;
// How far a wave runs when nothing says: the reach its blows fall off over.
constexpr double kWaveReachTiles = 7;

// A blast's glow is this strong at its height.
constexpr std::uint32_t kBlastGlowAlpha = 0xB4000000u;

bool finite(Vector2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

double distance(Vector2 a, Vector2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

std::uint32_t namedElementArgb(std::string_view name) {
  return ProjectileLayer::wandArgb(damageElementFromName(name));
}

double spellRadiusPixels(std::int64_t spellId, double fallbackTiles) {
  const sim::SpellDef* def = sim::Spells::def(spellId);
  const double tiles = def != nullptr && def->areaRadius > 0 ? static_cast<double>(def->areaRadius) : fallbackTiles;
  return tiles * 16;
}

// A record's radius in pixels when it gives one, else the default.
double recordRadius(const PeerSpellFx& fx, double fallbackPixels) {
  return fx.radius > 0 && std::isfinite(fx.radius) ? fx.radius : fallbackPixels;
}

// A record's radius in tiles when it gives one, else the spell's area.
double recordTiles(const PeerSpellFx& fx, std::int64_t spellId) {
  if (fx.radius > 0 && std::isfinite(fx.radius)) return std::round(std::min(fx.radius, 12.0));
  return spellRadiusPixels(spellId, 1) / 16;
}

bool kindIs(std::string_view kind, std::string_view name) {
  return kind == name || (kind.size() > name.size() && kind.substr(0, name.size()) == name && kind[name.size()] == '_');
}

double flightSeconds(Vector2 from, Vector2 to, double speed) {
  return std::min(ProjectileLayer::kMaxFlightSeconds, distance(from, to) / speed);
}

// A ball thrown at a spot that bursts over an area in its element: the
// great balls, not the waves, storms, fields and cones that are area spells too.
bool isAreaBallSpell(std::int64_t spellId) {
  static constexpr std::array<std::int64_t, 18> kNotBalls = {9011, 9012, 9026, 9028, 9029, 9030, 9050, 9055, 9056,
                                                             9057, 9061, 9063, 9064, 9065, 9066, 9067, 9068, 9069};
  const sim::SpellDef* def = sim::Spells::def(spellId);
  if (def == nullptr || def->kind != sim::SpellKind::attackArea || !spellElement(spellId)) return false;
  return std::find(kNotBalls.begin(), kNotBalls.end(), spellId) == kNotBalls.end();
}

}  // namespace

// The element a missile's colours were taken from, for its glow; the
// shuriken's own steel is physical.
DamageElement paletteElement(const MissilePalette& p) {
  for (const DamageElement e : {DamageElement::physical, DamageElement::blood, DamageElement::fire,
                                DamageElement::ice, DamageElement::lightning, DamageElement::earth,
                                DamageElement::death}) {
    if (heavyMissilePalette(e) == p) return e;
  }
  return DamageElement::physical;
}

// The flights and bursts every spell is made of, the same for the hero's
// own casts, the world's reports of others' and the records peers send.
// An impact is made by its flight's landing, where and when it lands; a
// flight dropped on the way (a floor change) lands nothing.
struct SpellShows {
  ProjectileLayer& projectiles;
  SpellFxLayer& fx;
  // The walls a shot stops at; a flight ends, and bursts, at the first.
  const MapLayer* walls = nullptr;

  [[nodiscard]] Vector2 stopped(Vector2 from, Vector2 to) const { return firstWallOnWay(walls, from, to); }
  // The darkness lies over the shots: in the night an orb of a dark colour
  // (death's, blood's) would fly unseen. Its own light goes with it, a short
  // glow every few hundredths of a second along its way; a bright orb shows
  // through the night as it is.
  void flightGlow(Vector2 from, Vector2 to, double speed, std::uint32_t core, std::uint32_t argb,
                  double radiusTiles) const {
    const double luma = 0.299 * ((core >> 16) & 0xFF) + 0.587 * ((core >> 8) & 0xFF) + 0.114 * (core & 0xFF);
    if (luma >= kBrightOrbLuma) return;
    const double flight = flightSeconds(from, to, speed);
    constexpr double kStep = 0.12;
    const int glows = std::clamp(static_cast<int>(std::ceil(flight / kStep)), 0, 8);
    for (int i = 0; i < glows; ++i) {
      const double t = std::min(flight, (i + 0.5) * kStep);
      const double share = flight > 0 ? t / flight : 1.0;
      fx.light(from + (to - from) * share, argb, kStep * 1.6, radiusTiles, i * kStep);
    }
  }
  void arrow(Vector2 from, Vector2 to) const {
    projectiles.launch(ProjectileKind::arrow, from, stopped(from, to), kArrowArgb);
  }
  // A blast lights up in its core's colour where it landed: a short flight
  // leaves the glow swelling long before it collapses, a long one collapses it early.
  static void landedGlow(SpellFxLayer& on, Vector2 at, std::uint32_t core, double radiusPixels, double seconds,
                         double flew) {
    on.glow(at, (core & 0x00FFFFFFu) | kBlastGlowAlpha, seconds, radiusPixels / 16, blastGlowCollapseAt(flew));
  }
  void heavyMissile(Vector2 from, Vector2 aim, const MissilePalette& p) const {
    const Vector2 to = stopped(from, aim);
    // In the enhanced lighting the missile trails its element's glow and
    // bursts in it; the plain burst is for when that lighting is off.
    const DamageElement element = paletteElement(p);
    projectiles.fly(ProjectileKind::spellOrb, from, to,
                    FlightStyle{.coreArgb = p.core, .trailArgb = p.trail, .speed = kHeavyMissileSpeed, .radius = 2.8},
                    [on = &fx, p, element](Vector2 at, double flew) {
                      if (!BlastGlowFx::spawnIfEnhanced(at, element, 13, std::nullopt, std::nullopt, 0))
                        on->burst(at, 10, p.impactDark, p.impactLight, 0.35, 14);
                      landedGlow(*on, at, p.core, 13, 0.35, flew);
                      on->light(at, p.light, 0.4, 2.4);
                    });
    TrailGlowFx::attachToFlight(from, to, kHeavyMissileSpeed, element, 2.8);
    flightGlow(from, to, kHeavyMissileSpeed, p.core, p.light, 1.3);
  }
  void areaBall(Vector2 from, Vector2 aim, DamageElement element, double radius) const {
    const MissilePalette p = areaBallPalette(element);
    const Vector2 to = stopped(from, aim);
    const auto land = [on = &fx, p, element, radius](Vector2 at, double flew) {
      if (!BlastGlowFx::spawnIfEnhanced(at, element, radius, std::nullopt, std::nullopt, 0))
        on->burst(at, radius, p.impactDark, p.impactLight, 0.75, 36);
      landedGlow(*on, at, p.core, radius, 0.75, flew);
      on->light(at, p.light, 0.85, radius / 16);
    };
    // Cast where it stands, it bursts at once.
    if (distance(from, to) < 1) {
      land(to, 0);
      return;
    }
    projectiles.fly(ProjectileKind::spellOrb, from, to,
                    FlightStyle{.coreArgb = p.core, .trailArgb = p.trail, .speed = kAreaBallSpeed, .radius = 3.6},
                    land);
    flightGlow(from, to, kAreaBallSpeed, p.core, p.light, 1.8);
    TrailGlowFx::attachToFlight(from, to, kAreaBallSpeed, element, 3.6);
  }
  void deathBolt(Vector2 from, Vector2 aim) const {
    const Vector2 to = stopped(from, aim);
    projectiles.fly(ProjectileKind::magicMissile, from, to,
                    FlightStyle{.coreArgb = 0xFF9B2B4A, .speed = kDeathBoltSpeed}, [on = &fx](Vector2 at, double flew) {
                      if (!BlastGlowFx::spawnIfEnhanced(at, DamageElement::death, 14, std::nullopt, std::nullopt, 0))
                        on->burst(at, 14, 0xFF4A1030, 0xFFE04070, 0.45, 14);
                      landedGlow(*on, at, 0xFFE04070, 14, 0.45, flew);
                    });
    TrailGlowFx::attachToFlight(from, to, kDeathBoltSpeed, DamageElement::death, 2.4);
    flightGlow(from, to, kDeathBoltSpeed, 0xFF9B2B4A, 0x96E04070, 1.3);
  }
  // The blood flies back from the victim to the caster.
  void lifeDrain(Vector2 caster, Vector2 victim) const {
    projectiles.fly(ProjectileKind::magicMissile, victim, caster,
                    FlightStyle{.coreArgb = 0xFFE02050, .speed = kLifeDrainSpeed},
                    [on = &fx](Vector2 at, double) { on->burst(at, 10, 0xFF9B1030, 0xFFFFC0CC, 0.35, 14); });
    // The drain's stream of motes, drawn from the victim into the caster.
    ChannelGlowFx::spawnIfEnhanced(victim, caster, GlowPalette::blood, 0,
                                   flightSeconds(victim, caster, kLifeDrainSpeed) + 0.3);
  }
  void rockThrow(Vector2 from, Vector2 aim) const {
    const Vector2 to = stopped(from, aim);
    projectiles.fly(ProjectileKind::rock, from, to,
                    FlightStyle{.coreArgb = kRockArgb, .trailArgb = kRockDarkArgb, .speed = kRockSpeed},
                    [on = &fx](Vector2 at, double) {
                      on->rockImpact(at);
                      on->light(at, kRockGlowArgb, 0.38, 2.2);
                    });
  }
  void lightning(Vector2 from, Vector2 to) const {
    fx.bolt({from, to}, kLightningArgb, kPaleArgb, 0.09, 0.16);
    fx.burst(to, 16, kLightningArgb, 0xFFE8F4FF, 0.4, 18, 0.09);
    fx.light(to, 0x962864FF, 0.45, 2.8, 0.09);
  }
  // Through every link in order, a small burst on each as its hop lands.
  void chain(Vector2 from, std::vector<Vector2> links) const {
    std::vector<Vector2> hops{from};
    EnhancedLightingLayer* enhanced = EnhancedLightingLayer::current();
    for (std::size_t i = 0; i < links.size() && i < 16; ++i) {
      if (enhanced != nullptr) enhanced->onLightningHop(kLightningArgb, links[i]);
      fx.burst(links[i], 12, kLightningArgb, 0xFFC8F4FF, 0.28, 10, 0.07 * static_cast<double>(i + 1));
      fx.light(links[i], 0x82328CFF, 0.32, 2.2, 0.07 * static_cast<double>(i + 1));
      hops.push_back(links[i]);
    }
    fx.bolt(std::move(hops), kLightningArgb, kPaleArgb, 0.07, 0.1);
  }
  void push(Vector2 centre, double tiles) const {
    fx.burst(centre, tiles * 16, 0xFFD4A017, 0xFF6B8E23, 0.5, 20);
    fx.light(centre, 0x6ED4A017, 0.55, tiles);
  }
  void pull(Vector2 centre, double tiles) const {
    fx.implosion(centre, tiles * 16, 0xFF26A69A, 0xFF7E57C2, 0.5, 20);
    fx.light(centre, 0x6E50C8BE, 0.55, tiles);
  }
  void challenge(Vector2 centre, double tiles) const {
    fx.burst(centre, (1.5 + tiles) * 16, 0xFFC45C26, 0xFFFFE0B2, 0.55, 24);
    fx.light(centre, 0x78FF8C3C, 0.65, tiles + 0.5);
  }
  // Chips of the ground thrown out over the slam's reach.
  void groundSlam(Vector2 centre, double radius) const {
    fx.burst(centre, radius, kRockDarkArgb, kRockLightArgb, 0.55, 28);
    fx.light(centre, kRockGlowArgb, 0.45, radius / 16);
  }
  // Cast from afar it flies first; the vines take root where it lands.
  void forceOfNature(Vector2 from, Vector2 to, int tiles) const {
    const auto land = [on = &fx, tiles](Vector2 at, double) {
      on->burst(at, 25.6, 0xFF2E7D32, 0xFFC5E1A5, 0.45, 18);
      on->light(at, 0x783CA032, 0.5, 3);
      const sim::SpellDef* def = sim::Spells::def(sim::spell_ids::forceOfNature);
      on->field(at, tiles, SpellFxLayer::FieldLook::vines,
                def != nullptr && def->buffDurationSeconds > 0 ? def->buffDurationSeconds : 5.0);
    };
    if (distance(from, to) < 1) {
      land(to, 0);
      return;
    }
    projectiles.fly(ProjectileKind::spellOrb, from, to,
                    FlightStyle{.coreArgb = 0xFF58C060, .trailArgb = 0xFFC5E1A5, .speed = kHeavyMissileSpeed}, land);
  }
  // The hail comes down over the storm's square and leaves it frosted a
  // moment; it freezes nothing here, where the world settles who froze.
  void hailstorm(Vector2 from, Vector2 to, int tiles) const {
    const auto land = [on = &fx, tiles](Vector2 at, double) {
      on->hailstorm(at, tiles);
      on->light(at, 0x6E8CD2FF, 1.4, tiles + 0.4);
      on->field(at, tiles, SpellFxLayer::FieldLook::frost, 1.4);
    };
    if (distance(from, to) < 1) {
      land(to, 0);
      return;
    }
    const MissilePalette ice = heavyMissilePalette(DamageElement::ice);
    projectiles.fly(ProjectileKind::spellOrb, from, to,
                    FlightStyle{.coreArgb = ice.core, .trailArgb = ice.trail, .speed = kHeavyMissileSpeed}, land);
  }
  void burst(Vector2 centre, double radius, DamageElement element) const {
    const MissilePalette p = areaBallPalette(element);
    fx.burst(centre, radius, p.impactDark, p.impactLight, 0.5, 20);
  }
};

double blastGlowCollapseAt(double flightSeconds) {
  if (!std::isfinite(flightSeconds) || flightSeconds < 0) return 0.9;
  return std::max(0.3, 0.9 - flightSeconds);
}

SpellFxLayer::FieldLook groundFieldLook(std::int64_t spellId) {
  using Look = SpellFxLayer::FieldLook;
  switch (spellId) {
    case 9056:
      return Look::drain;
    case 9061:
      return Look::frost;
    case sim::spell_ids::firePillar:
      return Look::pillar;
    case sim::spell_ids::forceOfNature:
      return Look::vines;
    case sim::spell_ids::wildGrowth:
      return Look::growth;
    case sim::spell_ids::magicWall:
      return Look::wall;
    default:
      return Look::scorch;
  }
}

SpellFxLayer::SpellFxLayer(std::function<std::int64_t()> shownFloor, std::int64_t priority)
    : engine::Component(priority), _shownFloor(std::move(shownFloor)) {
  if (_shownFloor) _floor = _shownFloor();
}

void SpellFxLayer::add(Effect effect) {
  if (!finite(effect.centre) || !std::isfinite(effect.radius) || !std::isfinite(effect.seconds) ||
      !std::isfinite(effect.delay)) {
    return;
  }
  effect.radius = std::clamp(effect.radius, 0.0, kMaxRadius);
  effect.seconds = std::clamp(effect.seconds, 0.05, effect.kind == Kind::field ? kMaxFieldSeconds : 5.0);
  effect.radiusTiles = std::clamp(effect.radiusTiles, 0, 12);
  effect.delay =
      std::clamp(effect.delay, 0.0, effect.onCreature ? kMaxBlowDelaySeconds : ProjectileLayer::kMaxFlightSeconds);
  effect.sparks = std::clamp(effect.sparks, 0, 36);
  if (effect.delay <= 0) makeLook(effect);
  if (effect.delay <= 0 && effect.kind == Kind::field) layField(effect);
  _effects.push_back(std::move(effect));
  while (_effects.size() > kMaxEffects) _effects.pop_front();
}

namespace {

// The wave's colours and band by its centre flash, which differs between
// the four waves; another look gets a band of its own front colour.
RadialWaveConfig waveConfigFor(const SpellFxLayer::Effect& e) {
  for (const RadialWaveConfig* c : {&deathWaveConfig(), &iceWaveConfig(), &flashWaveConfig(), &infernoWaveConfig()}) {
    if (c->palette.flash == e.flashArgb) {
      RadialWaveConfig config = *c;
      config.speed = e.speed;
      return config;
    }
  }
  RadialWaveConfig config;
  config.palette.flash = e.flashArgb;
  config.palette.spokeRed = static_cast<std::uint8_t>((e.spokeArgb >> 16) & 0xFF);
  config.palette.spokeGreen = static_cast<std::uint8_t>((e.spokeArgb >> 8) & 0xFF);
  config.palette.spokeBlue = static_cast<std::uint8_t>(e.spokeArgb & 0xFF);
  config.palette.band = e.argb;
  config.palette.firstFront = e.argb;
  config.palette.secondFront = e.argb;
  config.palette.crest = e.innerArgb;
  config.speed = e.speed;
  config.bandWidth = kWaveBandPixels;
  return config;
}

}  // namespace

void SpellFxLayer::makeLook(Effect& e) {
  switch (e.kind) {
    case Kind::burst:
      e.shownBy = std::make_shared<SpellBurstEffect>(e.argb, e.innerArgb, e.centre, e.seconds, e.radius,
                                                  SpellBurstEffect::Options{.implode = e.inward, .sparkCount = e.sparks});
      break;
    case Kind::bolt: {
      if (e.points.size() < 2) return;
      const auto hops = static_cast<double>(e.points.size() - 1);
      // A bolt whose hops all land at once holds for its whole time.
      const double hop = std::max(0.0, e.hopSeconds);
      const double hold = hop > 0 ? std::max(0.0, e.seconds - hop * hops) : e.seconds / (hops + 1);
      auto bolt = std::make_shared<ChainLightningEffect>(
          e.points.front(), nullptr, std::vector<Vector2>(e.points.begin() + 1, e.points.end()),
          ChainLightningEffect::Options{.color = e.argb,
                                        .coreColor = e.innerArgb,
                                        .holdDuration = hold,
                                        .hopDuration = hop,
                                        // The lighting is looked up at each landing: it may
                                        // come or go while the bolt runs.
                                        .onLightningHop = [](std::uint32_t argb, Vector2 at) {
                                          if (EnhancedLightingLayer* lighting = EnhancedLightingLayer::current()) {
                                            lighting->onLightningHop(argb, at);
                                          }
                                        }});
      e.seconds = bolt->duration();
      e.shownBy = std::move(bolt);
      break;
    }
    case Kind::wave: {
      std::vector<DeathWaveRay> rays;
      rays.reserve(e.spokeReach.size());
      const RadialWaveConfig config = waveConfigFor(e);
      for (std::size_t i = 0; i < e.spokeReach.size(); ++i) {
        rays.push_back(DeathWaveRay{.angle = 2 * std::numbers::pi * static_cast<double>(i) /
                                             static_cast<double>(e.spokeReach.size()),
                                    .length = e.spokeReach[i],
                                    .bandWidth = config.bandWidth});
      }
      e.shownBy = std::make_shared<DeathWaveEffect>(config, nullptr, std::move(rays), e.centre);
      break;
    }
    case Kind::hail:
      e.shownBy = std::make_shared<HailstormBurstEffect>(e.radiusTiles, e.centre);
      break;
    case Kind::rockImpact:
      e.shownBy = std::make_shared<RockImpactEffect>(
          e.centre, RockImpactEffect::Options{.chipCount = e.sparks, .duration = e.seconds, .spread = e.radius / 16});
      break;
    case Kind::waveImpact:
      e.shownBy = std::make_shared<DeathWaveImpactEffect>(e.seed, e.centre);
      break;
    case Kind::aura:
      switch (e.auraLook) {
        case AuraLook::ring:
          break;
        case AuraLook::frost:
          e.shownBy = std::make_shared<FrostAuraEffect>(e.follow, e.seconds);
          break;
        case AuraLook::confusion:
          e.shownBy = std::make_shared<ConfusionAuraEffect>(e.follow, e.seconds);
          break;
        case AuraLook::bleeding:
          e.shownBy = std::make_shared<BleedingAuraEffect>(e.follow, e.seconds);
          break;
        case AuraLook::blood:
          e.shownBy = std::make_shared<BloodAuraEffect>(e.follow, e.radiusTiles, e.seconds);
          break;
      }
      break;
    case Kind::field:
      break;
  }
}

void SpellFxLayer::frostAura(const CreatureHandle& on, double seconds, double delay) {
  lookedAura(on, 10, 0xFF9AD8FF, seconds, delay, AuraLook::frost);
}

void SpellFxLayer::confusionAura(const CreatureHandle& on, double seconds, double delay) {
  lookedAura(on, 10, 0xFFCE93D8, seconds, delay, AuraLook::confusion);
}

void SpellFxLayer::bleedingAura(const CreatureHandle& on, double seconds, double delay) {
  lookedAura(on, 10, 0xFFE02050, seconds, delay, AuraLook::bleeding);
}

void SpellFxLayer::bloodAura(const CreatureHandle& on, int areaRadiusTiles, double seconds) {
  const int tiles = std::clamp(areaRadiusTiles, 0, 12);
  lookedAura(on, tiles * 16.0, kBloodArgb, seconds, 0, AuraLook::blood, tiles);
}

void SpellFxLayer::lookedAura(const CreatureHandle& on, double radius, std::uint32_t argb, double seconds,
                              double delay, AuraLook look, int radiusTiles) {
  aura(on, radius, argb, seconds, delay);
  // aura() adds nothing for a creature already gone.
  if (_effects.empty() || _effects.back().follow.netId() != on.netId()) return;
  Effect& e = _effects.back();
  e.auraLook = look;
  e.radiusTiles = radiusTiles;
  // The blood aura shows a buff: it lasts as long as the buff does, bounded
  // as a ground field is, not as a short burst.
  if (look == AuraLook::blood && std::isfinite(seconds)) e.seconds = std::clamp(seconds, 0.05, kMaxFieldSeconds);
  // A delayed aura takes its look when it starts.
  if (e.delay <= 0) makeLook(e);
}

void SpellFxLayer::hailstorm(Vector2 centre, int radiusTiles, double delay) {
  add(Effect{.kind = Kind::hail,
             .centre = centre,
             .radius = std::clamp(radiusTiles, 0, 12) * 16.0,
             .argb = 0xFF8CD2FF,
             .innerArgb = 0xFFE8F8FF,
             .sparks = 4 * std::clamp(radiusTiles, 0, 12) + 28,
             .seconds = HailstormBurstEffect::kSeconds,
             .delay = delay,
             .radiusTiles = radiusTiles});
}

void SpellFxLayer::rockImpact(Vector2 at, double delay, double spread) {
  add(Effect{.kind = Kind::rockImpact,
             .centre = at,
             .radius = 16 * (std::isfinite(spread) ? std::clamp(spread, 0.25, 4.0) : 1.0),
             .argb = kRockDarkArgb,
             .innerArgb = kRockLightArgb,
             .sparks = 10,
             .seconds = 0.42,
             .delay = delay});
}

void SpellFxLayer::deathWaveImpactOn(const CreatureHandle& on, double distance, double delay) {
  const Creature* c = on.get();
  if (c == nullptr) return;
  add(Effect{.kind = Kind::waveImpact,
             .centre = creatureCentre(*c),
             .follow = on,
             .radius = 25.6,
             .argb = 0xFF690040,
             .innerArgb = 0xFFFFB0D0,
             .seconds = DeathWaveImpactEffect::kSeconds,
             .delay = delay,
             .onCreature = true,
             .seed = DeathWaveImpactEffect::seedFor(*c, distance)});
}

void SpellFxLayer::burst(Vector2 centre, double radius, std::uint32_t argb, std::uint32_t innerArgb, double seconds,
                         int sparks, double delay) {
  addBurst(Effect{.centre = centre,
                  .radius = radius,
                  .argb = argb,
                  .innerArgb = innerArgb,
                  .sparks = sparks,
                  .seconds = seconds,
                  .delay = delay});
}

void SpellFxLayer::addBurst(Effect burst) {
  burst.kind = Kind::burst;
  add(std::move(burst));
}

void SpellFxLayer::aura(CreatureHandle follow, double radius, std::uint32_t argb, double seconds, double delay) {
  const Creature* c = follow.get();
  if (c == nullptr) return;
  add(Effect{.kind = Kind::aura,
             .centre = creatureCentre(*c),
             .follow = std::move(follow),
             .radius = radius,
             .argb = argb,
             .innerArgb = argb,
             .seconds = seconds,
             .delay = delay,
             .onCreature = delay > 0});
}

void SpellFxLayer::burstOn(const CreatureHandle& on, double radius, std::uint32_t argb, std::uint32_t innerArgb,
                           double seconds, int sparks, double delay) {
  const Creature* c = on.get();
  if (c == nullptr) return;
  add(Effect{.kind = Kind::burst,
             .centre = creatureCentre(*c),
             .follow = on,
             .radius = radius,
             .argb = argb,
             .innerArgb = innerArgb,
             .sparks = sparks,
             .seconds = seconds,
             .delay = delay,
             .onCreature = true});
}

void SpellFxLayer::boltOn(const CreatureHandle& on, std::vector<Vector2> points, std::uint32_t argb,
                          std::uint32_t coreArgb, double hopSeconds, double holdSeconds, double delay) {
  const Creature* c = on.get();
  std::erase_if(points, [](Vector2 p) { return !finite(p); });
  if (c == nullptr || points.size() < 2 || points.size() > 17) return;
  const double hop = std::clamp(std::isfinite(hopSeconds) ? hopSeconds : 0.0, 0.0, 0.5);
  const double hold = std::clamp(std::isfinite(holdSeconds) ? holdSeconds : 0.0, 0.0, 2.0);
  const auto hops = static_cast<double>(points.size() - 1);
  // The bolt lands on the creature's centre as it was when aimed; it moves with it.
  add(Effect{.kind = Kind::bolt,
             .centre = creatureCentre(*c),
             .points = std::move(points),
             .follow = on,
             .argb = argb,
             .innerArgb = coreArgb,
             .seconds = hop * hops + hold,
             .delay = delay,
             .hopSeconds = hop,
             .onCreature = true});
}

void SpellFxLayer::bolt(std::vector<Vector2> points, std::uint32_t argb, double seconds) {
  addBolt(std::move(points), argb, kPaleArgb, seconds, 0);
}

void SpellFxLayer::addBolt(std::vector<Vector2> points, std::uint32_t argb, std::uint32_t coreArgb, double seconds,
                           double hopSeconds) {
  std::erase_if(points, [](Vector2 p) { return !finite(p); });
  if (points.size() < 2) return;
  // What a record can make the layer draw: a chain of at most 16 hops.
  if (points.size() > 17) points.resize(17);
  const Vector2 start = points.front();
  add(Effect{.kind = Kind::bolt,
             .centre = start,
             .points = std::move(points),
             .argb = argb,
             .innerArgb = coreArgb,
             .seconds = seconds,
             .hopSeconds = hopSeconds});
}

namespace {

std::shared_ptr<FieldGlowFx> fieldGlowFor(Vector2 centre, SpellFxLayer::FieldLook look, int radiusTiles, double delay,
                                          double seconds) {
  using Look = SpellFxLayer::FieldLook;
  const double r = radiusTiles + 0.5;
  switch (look) {
    case Look::scorch:
      return FieldGlowFx::spawnIfEnhanced(centre, FieldStyle::fire, GlowPalette::fire, r, delay, seconds);
    case Look::pillar:
      // The pillar's column of flame goes up as its ring erupts.
      BlastGlowFx::spawnIfEnhanced(centre, DamageElement::fire, 16 * r, std::nullopt, BlastShape::column,
                                   delay + SpellFxLayer::kPillarEruptSeconds);
      return FieldGlowFx::spawnIfEnhanced(centre, FieldStyle::fire, GlowPalette::fire, r, delay, seconds);
    case Look::frost:
      return FieldGlowFx::spawnIfEnhanced(centre, FieldStyle::frost, GlowPalette::ice, r, delay, seconds);
    case Look::drain:
      return FieldGlowFx::spawnIfEnhanced(centre, FieldStyle::portal, GlowPalette::death, r, delay, seconds);
    case Look::vines:
    case Look::wall:
    case Look::growth:
      break;
  }
  return nullptr;
}

}  // namespace

void SpellFxLayer::field(Vector2 centre, int radiusTiles, FieldLook look, double seconds, double delay) {
  static constexpr std::uint32_t kOuter[] = {0xFFFF6A1E, 0xFF4A7CFF, 0xFF9AD8FF, 0xFFFF8A20,
                                             0xFF5CB85A, 0xFF7A5AA8, 0xFF5D4037};
  static constexpr std::uint32_t kInner[] = {0xFFFFD27A, 0xFFB8CCFF, 0xFFE8F8FF, 0xFFFFE0A0,
                                             0xFFC5E1A5, 0xFFD8C8F0, 0xFF8BC34A};
  const auto i = static_cast<std::size_t>(look);
  // The pillar is an eruption, over in a moment whatever its spell lasts.
  if (look == FieldLook::pillar) seconds = kPillarSeconds;
  Effect effect{.kind = Kind::field,
                .centre = centre,
                .radius = (radiusTiles + 0.5) * 16,
                .argb = kOuter[i],
                .innerArgb = kInner[i],
                .seconds = seconds,
                .delay = delay,
                .look = look,
                .radiusTiles = radiusTiles};
  // In the enhanced lighting the ground glows with the field while it lasts.
  effect.glow = fieldGlowFor(centre, look, radiusTiles, delay, seconds);
  add(std::move(effect));
}

// The lights a field lays while it stands on the shown floor: plain lights
// that cut the darkness and, on the enhanced lighting's grid, a shaped light
// of a core and rings standing in for the first of them.
struct FieldLights {
  std::weak_ptr<Sfx> compositor;
  std::vector<std::shared_ptr<LightEffect>> lights;
  std::shared_ptr<ShapedLight> shape;
  // How strongly the shape shines, written as the field fades.
  std::shared_ptr<double> strength = std::make_shared<double>(1.0);
  // A vine's light is lit as it grows; the pillar's lights at its eruption.
  std::vector<std::size_t> vineLight;
  bool erupted = false;

  FieldLights() = default;
  FieldLights(const FieldLights&) = delete;
  FieldLights& operator=(const FieldLights&) = delete;
  ~FieldLights() {
    if (const std::shared_ptr<Sfx> sfx = compositor.lock()) {
      for (const std::shared_ptr<LightEffect>& light : lights) sfx->removeLightSource(light);
    }
    if (shape != nullptr) {
      if (EnhancedLightingLayer* layer = EnhancedLightingLayer::current()) layer->removeShapedLight(shape);
    }
  }
  // A light centred on a world point.
  LightEffect& light(Vector2 centre, double radiusTiles, std::uint32_t argb) {
    auto made = std::make_shared<LightEffect>();
    made->position = Vector2(centre.x - 8, centre.y - 8);
    made->radius = radiusTiles;
    made->baseColor = argb;
    made->hue = true;
    if (const std::shared_ptr<Sfx> sfx = compositor.lock()) sfx->addLight(made);
    lights.push_back(std::move(made));
    return *lights.back();
  }
  // Laid on the grid of the enhanced lighting shown now, if there is one.
  void lay(ShapedLight s, Vector2 centre) {
    EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
    if (layer == nullptr) return;
    s.center = [centre] { return centre; };
    s.strength = [kept = std::weak_ptr<double>(strength)] {
      const std::shared_ptr<double> v = kept.lock();
      return v != nullptr ? *v : 0.0;
    };
    shape = std::make_shared<ShapedLight>(std::move(s));
    layer->registerShapedLight(shape);
  }
};

// The tiles a wall or thorns barred in the client's obstacle grid, freed
// when the field goes unless something else was written there meanwhile.
// A grid made anew (another floor shown) holds none of them.
struct TileMarks {
  std::weak_ptr<ClientObstacleGrid> grid;
  std::int32_t mark = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> tiles;

  TileMarks() = default;
  TileMarks(const TileMarks&) = delete;
  TileMarks& operator=(const TileMarks&) = delete;
  ~TileMarks() {
    const std::shared_ptr<ClientObstacleGrid> g = grid.lock();
    if (g == nullptr) return;
    for (const auto& [x, y] : tiles) {
      if (g->layer.tryValueAt(x, y) == mark) g->layer.writeAt(x, y, 0);
    }
  }
};

namespace {

// A scorching, draining or frozen field stands at full strength until the
// last eighth of its time, then fades out.
double groundFieldOpacity(double age, double seconds) {
  const double p = std::clamp(age / std::max(seconds, 1e-6), 0.0, 1.0);
  return p <= 0.88 ? 1.0 : std::max(0.0, 1.0 - (p - 0.88) / 0.12);
}

constexpr std::int64_t kScorchingEarthSpell = 9055;
constexpr std::int64_t kManaDrainSpell = 9056;
constexpr std::int64_t kFrozenGroundSpell = 9061;

// The light of a scorching, draining and frozen field.
std::uint32_t tickingFieldLight(SpellFxLayer::FieldLook look) {
  using Look = SpellFxLayer::FieldLook;
  return look == Look::drain ? 0x697828B4 : look == Look::frost ? 0x7332A5FF : 0x69D7281C;
}

bool isTickingField(SpellFxLayer::FieldLook look) {
  using Look = SpellFxLayer::FieldLook;
  return look == Look::scorch || look == Look::drain || look == Look::frost;
}

std::uint32_t withAlphaScaled(std::uint32_t argb, double strength) {
  const double alpha = static_cast<double>(argb >> 24) * std::clamp(strength, 0.0, 1.0);
  return (static_cast<std::uint32_t>(std::lround(alpha)) << 24) | (argb & 0x00FFFFFFu);
}

// The uniform numbers a patch of vines is drawn from, seeded by its centre
// tile so that two casts on one place grow the same patch.
class VineSeed {
 public:
  explicit VineSeed(std::uint64_t seed) : _state(seed) {}
  double next() {
    _state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = _state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t _state;
};

// How strong a vine patch's light is: whole until the last tenth of the
// field's time, then fading out (wild growth's over its last eighth).
double vineLightStrength(const SpellFxLayer::Effect& e) {
  const double p = std::clamp(e.age / std::max(e.seconds, 1e-6), 0.0, 1.0);
  const double last = e.look == SpellFxLayer::FieldLook::growth ? 0.88 : 0.9;
  return p <= last ? 1.0 : std::max(0.0, 1.0 - (p - last) / (1 - last));
}

// A vine's light at `age` of its field, as strong as the patch's light is
// now: its alpha breathing between 0.7 and 1 of that on the vine's phase.
std::uint32_t vineLightBreath(double strength, double age, double phase) {
  return withAlphaScaled(0x2A46AF37, strength * (0.85 + 0.15 * std::sin(2.2 * age + phase)));
}

Vector2 tileCentreOf(Vector2 point) {
  return Vector2((std::floor(point.x / 16) + 0.5) * 16, (std::floor(point.y / 16) + 0.5) * 16);
}

}  // namespace

void SpellFxLayer::layField(Effect& e) {
  rootField(e);
  if (e.age >= e.seconds) return;
  lightField(e);
}

void SpellFxLayer::rootField(Effect& e) {
  if (e.rooted) return;
  e.rooted = true;
  const auto cx = static_cast<std::int32_t>(std::floor(e.centre.x / 16));
  const auto cy = static_cast<std::int32_t>(std::floor(e.centre.y / 16));
  const std::shared_ptr<ClientObstacleGrid> grid = _obstacles ? _obstacles() : nullptr;
  // Without a grid (no floor shown) every tile is taken as free.
  const auto valueAt = [&grid](std::int32_t x, std::int32_t y) -> std::optional<std::int32_t> {
    return grid != nullptr ? grid->layer.tryValueAt(x, y) : std::optional<std::int32_t>(0);
  };
  const auto isFree = [](std::optional<std::int32_t> v) { return v && (*v == 0 || *v == -1); };
  if (e.look == FieldLook::wall) {
    // The wall rises only on a free tile; on a wall, another wall or off
    // the map it goes at once. A tile open by nature stays as it is.
    const std::optional<std::int32_t> v = valueAt(cx, cy);
    if (!isFree(v)) {
      e.age = e.seconds;
      return;
    }
    if (grid != nullptr && *v == 0) {
      grid->layer.writeAt(cx, cy, kWallMark);
      e.marks = std::make_shared<TileMarks>();
      e.marks->grid = grid;
      e.marks->mark = kWallMark;
      e.marks->tiles.emplace_back(cx, cy);
    }
    return;
  }
  if (e.look != FieldLook::vines && e.look != FieldLook::growth) return;
  const bool growth = e.look == FieldLook::growth;
  const auto seed = growth ? static_cast<std::uint64_t>(std::int64_t{cx} * 92837111) ^
                                 static_cast<std::uint64_t>(std::int64_t{cy} * 689287499)
                           : static_cast<std::uint64_t>(std::int64_t{cx} * 73856093) ^
                                 static_cast<std::uint64_t>(std::int64_t{cy} * 19349663);
  VineSeed random(seed);
  const int r = e.radiusTiles;
  e.vines.clear();
  e.thorns = growth ? std::make_shared<WildGrowthPatch>() : nullptr;
  e.vines.reserve(static_cast<std::size_t>((2 * r + 1) * (2 * r + 1)));
  for (std::int32_t dy = -r; dy <= r; ++dy) {
    for (std::int32_t dx = -r; dx <= r; ++dx) {
      const std::int32_t x = cx + dx;
      const std::int32_t y = cy + dy;
      // A blocked tile grows nothing and takes no numbers from the seed.
      const std::optional<std::int32_t> v = valueAt(x, y);
      if (!isFree(v)) continue;
      if (growth && grid != nullptr && *v == 0) {
        // Thorns bar the tiles they grow on; a second patch over the first
        // finds them barred and grows round them.
        grid->layer.writeAt(x, y, kGrowthMark);
        if (e.marks == nullptr) {
          e.marks = std::make_shared<TileMarks>();
          e.marks->grid = grid;
          e.marks->mark = kGrowthMark;
        }
        e.marks->tiles.emplace_back(x, y);
      }
      Effect::Vine vine{.x = x, .y = y};
      vine.phase = random.next() * 2 * std::numbers::pi;
      vine.delay = random.next() * (growth ? 0.22 : 0.35);
      if (growth) {
        const int variant = std::min(3, static_cast<int>(random.next() * 4));
        e.thorns->add(WildGrowthTile{.x = x, .y = y, .phase = vine.phase, .delay = vine.delay, .variant = variant});
      }
      // The stem is a spiral of 2.2 turns whose lean grows to 4.48 pixels.
      constexpr double kTurn = 2.2 * 2 * std::numbers::pi;
      for (std::size_t i = 0; i < vine.lean.size(); ++i) {
        const double t = static_cast<double>(i) / 28.0;
        vine.lean[i] = static_cast<float>(4.48 * t * std::cos(kTurn * t + vine.phase));
      }
      for (std::size_t k = 0; k < vine.leafSin.size(); ++k) {
        const double t = kTurn * static_cast<double>(4 * (k + 1)) / 28.0 + vine.phase;
        vine.leafSin[k] = static_cast<float>(std::sin(t));
        vine.leafCos[k] = static_cast<float>(std::cos(t));
      }
      e.vines.push_back(vine);
    }
  }
}

void SpellFxLayer::lightField(Effect& e) {
  if (_lights == nullptr || e.lit != nullptr) return;
  const std::shared_ptr<Sfx> compositor = _lights->compositor();
  if (compositor == nullptr && EnhancedLightingLayer::current() == nullptr) return;
  auto lit = std::make_shared<FieldLights>();
  lit->compositor = compositor;
  const Vector2 centre = tileCentreOf(e.centre);
  const double r = e.radiusTiles;
  switch (e.look) {
    case FieldLook::scorch:
    case FieldLook::drain:
    case FieldLook::frost: {
      // Its own light over the square, and on the grid a core and two
      // rings turning against each other in its colour.
      const std::uint32_t argb = tickingFieldLight(e.look);
      lit->light(centre, r + 0.8, argb);
      const std::uint32_t k = argb | 0xFF000000u;
      ShapedLight shape{.rings = {LightRing{.radius = 0.45 * r,
                                            .argb = hueShiftArgb(k, 10),
                                            .count = 8,
                                            .lightRadius = 1.3,
                                            .intensity = 0.55,
                                            .sparkRate = 6,
                                            .spin = 0.5},
                                  LightRing{.radius = r + 0.3,
                                            .argb = hueShiftArgb(k, -8),
                                            .count = 14,
                                            .lightRadius = 1.4,
                                            .intensity = 0.5,
                                            .sparkRate = 10,
                                            .spin = -0.25}},
                        .coreRadius = 1.2,
                        .coreArgb = hueShiftArgb(k, 18),
                        .coreIntensity = 0.9,
                        .replaces = lit->lights.front()};
      lit->lay(std::move(shape), centre);
      break;
    }
    case FieldLook::vines:
      // Each vine lights its tile as it grows (in the steps); a faint
      // ring of green lights turns slowly round the patch.
      lit->lay(ShapedLight{.rings = {LightRing{.radius = r + 0.3,
                                               .argb = 0xFF58B048,
                                               .count = 12,
                                               .lightRadius = 1.1,
                                               .intensity = 0.35,
                                               .sparkRate = 2,
                                               .spin = -0.1}},
                           .coreArgb = 0xFFFFFFFF,
                           .coreIntensity = 1.0},
               centre);
      break;
    case FieldLook::growth: {
      lit->light(centre, r + 0.8, 0x2A583A20);
      lit->lay(ShapedLight{.rings = {LightRing{.radius = r + 0.4,
                                               .argb = 0xFF70D040,
                                               .count = 12,
                                               .lightRadius = 1.3,
                                               .intensity = 0.45,
                                               .sparkRate = 5,
                                               .spin = 0.15}},
                           .coreRadius = 1,
                           .coreArgb = 0xFF9AE060,
                           .coreIntensity = 0.5,
                           .replaces = lit->lights.front()},
               centre);
      break;
    }
    case FieldLook::pillar:
      // Lit at its eruption (in the steps).
      break;
    case FieldLook::wall:
      return;
  }
  e.lit = std::move(lit);
  stepFieldLights(e);
}

void SpellFxLayer::stepFieldLights(Effect& e) {
  FieldLights& lit = *e.lit;
  switch (e.look) {
    case FieldLook::scorch:
    case FieldLook::drain:
    case FieldLook::frost: {
      // The light fades with the field, its colour changed in place.
      const double opacity = groundFieldOpacity(e.age, e.seconds);
      *lit.strength = opacity;
      const std::uint32_t argb = withAlphaScaled(tickingFieldLight(e.look), opacity);
      if (!lit.lights.empty() && lit.lights.front()->baseColor != argb) lit.lights.front()->baseColor = argb;
      break;
    }
    case FieldLook::vines: {
      const double strength = vineLightStrength(e);
      const std::uint32_t argb = withAlphaScaled(0x2A46AF37, strength);
      constexpr std::size_t kUnlit = std::numeric_limits<std::size_t>::max();
      lit.vineLight.resize(e.vines.size(), kUnlit);
      for (std::size_t i = 0; i < e.vines.size(); ++i) {
        const Effect::Vine& v = e.vines[i];
        if (lit.vineLight[i] == kUnlit && e.age > v.delay) {
          lit.vineLight[i] = lit.lights.size();
          LightEffect& lamp = lit.light(Vector2(v.x * 16.0 + 8, v.y * 16.0 + 8), 0.7, argb);
          lamp.coreStop = 0.3;
        }
      }
      // Each vine's tint breathes on its own phase, between 0.7 and the
      // whole of the patch's light; the hole it cuts holds its strength.
      // Kept to the colour's alpha byte, a light changes (and the
      // darkness's picture with it) only when its tint moves by a level.
      for (std::size_t i = 0; i < e.vines.size() && i < lit.vineLight.size(); ++i) {
        if (lit.vineLight[i] == kUnlit || lit.vineLight[i] >= lit.lights.size()) continue;
        LightEffect& l = *lit.lights[lit.vineLight[i]];
        const std::uint32_t breathing = vineLightBreath(strength, e.age, e.vines[i].phase);
        if (l.baseColor != breathing) l.baseColor = breathing;
        l.intensity = strength > 0 ? 1.0 : 0.0;
      }
      break;
    }
    case FieldLook::growth: {
      const double strength = vineLightStrength(e);
      *lit.strength = strength;
      const std::uint32_t argb = withAlphaScaled(0x2A583A20, strength);
      for (const std::shared_ptr<LightEffect>& l : lit.lights) {
        if (l->baseColor != argb) l->baseColor = argb;
        l->intensity = strength > 0 ? 1.0 : 0.0;
      }
      break;
    }
    case FieldLook::pillar: {
      if (lit.erupted || e.age < kPillarEruptSeconds) break;
      // At the eruption the column lights the ground about it at full
      // strength until the pillar is over.
      lit.erupted = true;
      const Vector2 centre = tileCentreOf(e.centre);
      const double r = e.radiusTiles;
      constexpr std::uint32_t kFlame = 0xFFFF8228;
      lit.light(centre, r + 1.5, 0x96FF8228);
      lit.lay(ShapedLight{.rings = {LightRing{.radius = 0.8 * r + 0.2,
                                              .argb = kFlame,
                                              .count = 10,
                                              .lightRadius = 1.2,
                                              .intensity = 0.5,
                                              .sparkRate = 16,
                                              .spin = 0.8}},
                          .coreRadius = 1 + r,
                          .coreArgb = hueShiftArgb(kFlame, 14),
                          .coreIntensity = 1.1,
                          .replaces = lit.lights.back()},
              centre);
      break;
    }
    case FieldLook::wall:
      break;
  }
}

void SpellFxLayer::casterField(Vector2 centre, int radiusTiles, FieldLook look, double seconds, std::string caster,
                               std::function<std::optional<Vector2>()> casterCentre) {
  if (!finite(centre) || !std::isfinite(seconds)) return;
  if (!caster.empty() && isTickingField(look)) {
    // A caster keeps one such field: the one laid before goes now.
    for (Effect& e : _effects) {
      if (e.kind != Kind::field || e.caster != caster || !isTickingField(e.look) || e.age >= e.seconds) continue;
      e.age = e.seconds;
      e.delay = 0;
      e.lit.reset();
      e.glow.reset();
    }
  }
  field(centre, radiusTiles, look, seconds);
  Effect& laid = _effects.back();
  laid.caster = std::move(caster);
  laid.casterCentre = std::move(casterCentre);
}

void SpellFxLayer::vineHit(Vector2 position) {
  if (!finite(position)) return;
  const auto x = static_cast<std::int32_t>(std::floor(position.x / 16));
  const auto y = static_cast<std::int32_t>(std::floor(position.y / 16));
  for (Effect& e : _effects) {
    if (e.kind != Kind::field || e.look != FieldLook::vines || e.delay > 0 || e.age >= e.seconds) continue;
    const auto it = std::find_if(e.vines.begin(), e.vines.end(),
                                 [x, y](const Effect::Vine& v) { return v.x == x && v.y == y; });
    if (it != e.vines.end()) it->flash = 1.0;
  }
}

const SpellFxLayer::Effect* SpellFxLayer::manaDrainFieldAt(Vector2 point) const {
  const Effect* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const Effect& e : _effects) {
    if (e.kind != Kind::field || e.look != FieldLook::drain || e.delay > 0 || e.age >= e.seconds) continue;
    const double d = distance(tileCentreOf(e.centre), point);
    // A later field must be strictly nearer to take an earlier one's place.
    if (d <= (e.radiusTiles + 0.6) * 16 && d < best) {
      best = d;
      nearest = &e;
    }
  }
  return nearest;
}

bool SpellFxLayer::tickBurst(std::int64_t damage, std::optional<std::int64_t> spellId, std::optional<Vector2> point) {
  if (damage <= 0 || !spellId || !point || !finite(*point)) return false;
  if (*spellId != kScorchingEarthSpell && *spellId != kManaDrainSpell && *spellId != kFrozenGroundSpell) return false;
  const bool drain = *spellId == kManaDrainSpell;
  if (EnhancedLightingLayer::enhancedActive()) {
    if (drain) {
      // The drained mana flies off to the drain's caster (or its field's
      // middle once the caster is not seen); outside any drain, nowhere.
      const Effect* field = manaDrainFieldAt(*point);
      std::function<std::optional<Vector2>()> target = [] { return std::optional<Vector2>(); };
      if (field != nullptr) {
        target = [home = field->casterCentre, middle = tileCentreOf(field->centre)]() -> std::optional<Vector2> {
          if (home) {
            if (const std::optional<Vector2> at = home()) return at;
          }
          return middle;
        };
      }
      EnhancedLightingLayer::current()->addGlowFx(std::make_shared<ManaSparklesFx>(
          field != nullptr ? field->caster : std::string(), std::move(target), point->x, point->y));
      return true;
    }
    const DamageElement element = *spellId == kFrozenGroundSpell ? DamageElement::ice : DamageElement::fire;
    if (BlastGlowFx::spawnIfEnhanced(*point, element, 7, std::nullopt, BlastShape::puff)) return true;
  }
  const std::uint32_t dark = drain ? 0xFF690040 : *spellId == kFrozenGroundSpell ? 0xFF1976D2 : 0xFF8C1A14;
  const std::uint32_t bright = drain ? 0xFFFFB0D0 : *spellId == kFrozenGroundSpell ? 0xFFB8F1FF : 0xFFE84838;
  burst(*point, 7, dark, bright, 0.22, 6);
  if (drain) {
    add(Effect{.kind = Kind::waveImpact,
               .centre = *point,
               .radius = 25.6,
               .argb = 0xFF690040,
               .innerArgb = 0xFFFFB0D0,
               .seconds = DeathWaveImpactEffect::kSeconds,
               .seed = std::lround(point->x) ^ std::lround(point->y) ^ damage});
  }
  return true;
}

void SpellFxLayer::implosion(Vector2 centre, double radius, std::uint32_t argb, std::uint32_t innerArgb, double seconds,
                             int sparks) {
  addBurst(Effect{.centre = centre,
                  .radius = radius,
                  .argb = argb,
                  .innerArgb = innerArgb,
                  .sparks = sparks,
                  .seconds = seconds,
                  .inward = true});
}

void SpellFxLayer::bolt(std::vector<Vector2> points, std::uint32_t argb, std::uint32_t coreArgb, double hopSeconds,
                        double holdSeconds) {
  const double hop = std::isfinite(hopSeconds) ? std::clamp(hopSeconds, 0.01, 0.5) : 0.07;
  const double hold = std::isfinite(holdSeconds) ? std::clamp(holdSeconds, 0.0, 1.0) : 0.1;
  const auto hops = static_cast<double>(std::min<std::size_t>(16, points.size() > 0 ? points.size() - 1 : 0));
  addBolt(std::move(points), argb, coreArgb, hop * hops + hold, hop);
}

std::optional<SpellFxLayer::WaveLook> SpellFxLayer::waveLookOf(std::int64_t spellId) {
  switch (spellId) {
    case 9030:  // inferno
      return WaveLook{.flash = 0xFFFF9040,
                      .spoke = 0xFFFF7828,
                      .front = 0xFFFFA060,
                      .crest = 0xFFFFE8D0,
                      .light = 0x82FF641E,
                      .speed = 200};
    case 9029:  // flash wave
      return WaveLook{.flash = 0xFFFFF0A0,
                      .spoke = 0xFFFFDC50,
                      .front = 0xFFFFE860,
                      .crest = 0xFFFFF8D0,
                      .light = 0x82FFD23C,
                      .speed = 400};
    case 9028:  // ice wave
      return WaveLook{.flash = 0xFFB8E8FF,
                      .spoke = 0xFF8CD2FF,
                      .front = 0xFF9AD8FF,
                      .crest = 0xFFE8F8FF,
                      .light = 0x8264B4FF,
                      .speed = 160};
    case 9026:  // death wave
      return WaveLook{.flash = 0xFFFF90C8,
                      .spoke = 0xFFFF78BE,
                      .front = 0xFFFFB0D0,
                      .crest = 0xFFFFE0F0,
                      .light = 0x82B02369,
                      .speed = 120,
                      .stopAtFirstHit = true};
    default:
      return std::nullopt;
  }
}

std::vector<double> SpellFxLayer::spokeReaches(Vector2 centre, double reach, const MapLayer* walls) {
  std::vector<double> out(kWaveSpokes, reach);
  if (walls == nullptr || !finite(centre) || !std::isfinite(reach)) return out;
  for (int i = 0; i < kWaveSpokes; ++i) {
    const double a = 2 * std::numbers::pi * i / kWaveSpokes;
    const Vector2 dir(std::cos(a), std::sin(a));
    // A tile past the reach, since the tile a shot is aimed at never stops it.
    const Vector2 beyond = centre + dir * (reach + 16);
    const Vector2 cut = firstWallOnWay(walls, centre, beyond);
    out[static_cast<std::size_t>(i)] = std::min(reach, distance(centre, cut));
  }
  return out;
}

void SpellFxLayer::wave(Vector2 centre, double reach, const WaveLook& look, const MapLayer* walls) {
  if (!std::isfinite(reach) || !std::isfinite(look.speed) || !(look.speed > 0)) return;
  addWave(centre, spokeReaches(centre, std::clamp(reach, 8.0, kMaxRadius), walls), look);
}

void SpellFxLayer::addWave(Vector2 centre, std::vector<double> spokes, const WaveLook& look) {
  // The wave lasts while its longest spoke runs: a wave in a closed room is
  // short, and so is its light, and small.
  const double r = std::max(8.0, *std::max_element(spokes.begin(), spokes.end()));
  light(centre, look.light, r / look.speed + 0.6, std::min(7.0, r / 16 + 0.5));
  // The front runs out to its reach, then the spokes fade.
  add(Effect{.kind = Kind::wave,
             .centre = centre,
             .radius = r,
             .argb = look.front,
             .innerArgb = look.crest,
             .seconds = r / look.speed + 0.35,
             .spokeArgb = look.spoke,
             .flashArgb = look.flash,
             .speed = look.speed,
             .spokeReach = std::move(spokes)});
}

void SpellFxLayer::wave(Vector2 centre, const std::vector<WaveRay>& rays, const WaveLook& look) {
  if (rays.size() != static_cast<std::size_t>(kWaveSpokes) || !finite(centre) || !std::isfinite(look.speed) ||
      !(look.speed > 0)) {
    return;
  }
  std::vector<double> spokes;
  spokes.reserve(rays.size());
  for (const WaveRay& r : rays) spokes.push_back(std::clamp(r.reach, 0.0, kMaxRadius));
  addWave(centre, std::move(spokes), look);
}

namespace {

constexpr int kStripFrames = 6;

// Frame `index` of a one-row strip of w x h cells, wrapping round the
// cells there are (at most six); none when the picture holds no whole cell.
std::optional<engine::Rect> stripFrame(const engine::Image& image, double w, double h, std::int64_t index) {
  const auto cells = std::min<std::int64_t>(kStripFrames, static_cast<std::int64_t>(image.width() / w));
  if (cells <= 0 || image.height() < h || index < 0) return std::nullopt;
  return engine::Rect::fromLTWH(static_cast<double>(index % cells) * w, 0, w, h);
}

}  // namespace

const engine::Image* SpellFxLayer::sheet(const char* path) const {
  if (!_images) return nullptr;
  if (const auto it = _sheets.find(path); it != _sheets.end()) return it->second.get();
  // Not loaded yet (the cache loads it on the first ask): asked again next frame.
  std::shared_ptr<engine::Image> image = _images(path);
  if (image == nullptr) return nullptr;
  return _sheets.emplace(path, std::move(image)).first->second.get();
}

bool SpellFxLayer::renderSheetField(engine::Canvas& canvas, const Effect& e) const {
  const double cx = std::floor(e.centre.x / 16);
  const double cy = std::floor(e.centre.y / 16);
  const double side = (2.0 * e.radiusTiles + 1) * 16;
  const engine::Rect square = engine::Rect::fromLTWH((cx - e.radiusTiles) * 16, (cy - e.radiusTiles) * 16, side, side);
  // One picture a field, hard-edged like the rest of the pixel art.
  Paint paint;
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  const auto drawFrame = [&](const engine::Image& image, const engine::Rect& src, const engine::Rect& dst,
                             double opacity) {
    if (opacity <= 0) return;
    paint.color = Color::white().withAlpha(std::min(1.0, opacity));
    canvas.drawImageRect(image, src, dst, paint);
  };
  switch (e.look) {
    case FieldLook::scorch:
    case FieldLook::drain:
    case FieldLook::frost: {
      const bool frost = e.look == FieldLook::frost;
      const engine::Image* image =
          sheet(frost ? kFrostSheet : e.look == FieldLook::drain ? kDrainSheet : kScorchSheet);
      const double cell = frost ? 224 : 112;
      if (image == nullptr) return false;
      const auto src = stripFrame(*image, cell, cell, static_cast<std::int64_t>(std::floor(e.age / 0.12)));
      if (!src) return false;
      // The strip is stretched over the field's whole square.
      drawFrame(*image, *src, square, groundFieldOpacity(e.age, e.seconds));
      return true;
    }
    case FieldLook::wall: {
      const engine::Image* image = sheet(kWallSheet);
      if (image == nullptr) return false;
      const auto src = stripFrame(*image, 16, 16, static_cast<std::int64_t>(std::floor(e.age / 0.14)));
      if (!src) return false;
      // It rises out of its tile, stands, sinks back at the end and fades
      // over its last half second; what has not risen yet is under the ground.
      const double remaining = e.seconds - e.age;
      const double height =
          std::clamp(e.age < 0.28 ? e.age / 0.28 : remaining >= 0.42 ? 1.0 : remaining / 0.42, 0.0, 1.0);
      if (height <= 0) return true;
      const double fade = remaining >= 0.5 ? 1.0 : std::clamp(remaining / 0.5, 0.0, 1.0);
      const double offset = std::round((1 - height) * 16);
      if (offset >= 16) return true;
      drawFrame(*image, engine::Rect::fromLTWH(src->left, 0, 16, 16 - offset),
                engine::Rect::fromLTWH(cx * 16, cy * 16 + offset, 16, 16 - offset), fade);
      return true;
    }
    case FieldLook::pillar: {
      const engine::Image* ground = sheet(kScorchSheet);
      if (ground == nullptr) return false;
      // The ground flares from a third to full in the first 0.3 s and is
      // gone by 0.65 s, its embers running six times a loop at 0.05 s.
      const double flare = std::clamp(e.age < kPillarEruptSeconds ? 0.35 + 0.65 * e.age / kPillarEruptSeconds
                                                                  : 1 - (e.age - kPillarEruptSeconds) / 0.35,
                                      0.0, 1.0);
      if (const auto src = stripFrame(*ground, 112, 112, static_cast<std::int64_t>(std::floor(e.age / 0.05)))) {
        drawFrame(*ground, *src, square, flare);
      }
      return true;
    }
    case FieldLook::vines:
      renderVines(canvas, e);
      return true;
    case FieldLook::growth:
      if (e.thorns != nullptr) e.thorns->render(canvas, e.age);
      return true;
  }
  return false;
}

void SpellFxLayer::renderPillarColumn(engine::Canvas& canvas, const Effect& e) const {
  // The column bursts up from the lower edge of the centre tile once the
  // ground has flared, its six frames once through at 0.07 s, over the creatures.
  const double since = e.age - kPillarEruptSeconds;
  if (since < 0 || since >= kStripFrames * 0.07) return;
  const engine::Image* column = sheet(kPillarBurstSheet);
  if (column == nullptr) return;
  const auto src = stripFrame(*column, 64, 96, static_cast<std::int64_t>(std::floor(since / 0.07)));
  if (!src) return;
  const double w = 0.9 * (2.0 * e.radiusTiles + 1) * 16;
  const double h = 1.5 * w;
  const double x = (std::floor(e.centre.x / 16) + 0.5) * 16;
  const double y = (std::floor(e.centre.y / 16) + 0.5) * 16;
  Paint paint;
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  paint.color = Color::white();
  canvas.drawImageRect(*column, *src, engine::Rect::fromLTWH(x - w / 2, y + 8 - h, w, h), paint);
}

void SpellFxLayer::renderTrapMarks(engine::Canvas& canvas) const {
  // The final traps' reticles: a ring of 0.22 of a tile about the trap
  // tile's centre and a cross through it.
  for (const auto& [caster, mark] : _traps) {
    Paint reticle;
    reticle.isAntiAlias = false;
    reticle.style = engine::PaintingStyle::stroke;
    reticle.strokeWidth = 1;
    reticle.color = Color::fromArgb32(0xFFD2D7E1).withAlpha(mark.alpha);
    const double r = 0.22 * 16;
    canvas.drawCircle(mark.centre, r, reticle);
    canvas.drawLine(mark.centre - Vector2(r, 0), mark.centre + Vector2(r, 0), reticle);
    canvas.drawLine(mark.centre - Vector2(0, r), mark.centre + Vector2(0, r), reticle);
  }
}

void SpellFxLayer::renderGround(engine::Canvas& canvas) const {
  renderTrapMarks(canvas);
  for (const Effect& e : _effects) {
    if (e.kind == Kind::field && e.delay <= 0 && !e.shownBy) renderField(canvas, e);
  }
}

namespace {

// The fields' ground, drawn in the map under the actors for the layer that owns them.
class SpellGroundLayer final : public engine::Component {
 public:
  explicit SpellGroundLayer(const SpellFxLayer* fx, std::int64_t priority) : engine::Component(priority), _fx(fx) {}
  void render(engine::Canvas& canvas) override {
    if (_fx != nullptr) _fx->renderGround(canvas);
  }
  void release() { _fx = nullptr; }

 private:
  const SpellFxLayer* _fx;
};

}  // namespace

std::shared_ptr<engine::Component> SpellFxLayer::ground(std::int64_t priority) {
  if (_ground == nullptr) _ground = std::make_shared<SpellGroundLayer>(this, priority);
  return _ground;
}

SpellFxLayer::~SpellFxLayer() {
  if (_ground != nullptr) static_cast<SpellGroundLayer&>(*_ground).release();
}

void SpellFxLayer::renderVines(engine::Canvas& canvas, const Effect& e) const {
  // One vine a free tile, each lashing up and sinking back on a 1.4 s
  // cycle from its own start (chosen as the field took root).
  const double fadeOut = std::clamp((e.seconds - e.age) / 0.5, 0.0, 1.0);
  if (fadeOut <= 0) return;
  // The shadow's oval, 13.6 by 7.2 pixels, as ten corners about its middle.
  static const std::array<Vector2, 10> oval = [] {
    std::array<Vector2, 10> corners;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const double a = static_cast<double>(k) * std::numbers::pi / 5;
      corners[k] = Vector2(6.8 * std::cos(a), 3.6 * std::sin(a));
    }
    return corners;
  }();
  Paint shadow;
  shadow.isAntiAlias = false;
  Paint leaf = shadow;
  leaf.color = Color::fromArgb32(0xFFBED25A).withAlpha(180.0 / 255 * fadeOut);
  Paint stem = shadow;
  stem.style = engine::PaintingStyle::stroke;
  stem.strokeWidth = 1;
  stem.color = Color::fromArgb32(0xFF468237).withAlpha(200.0 / 255 * fadeOut);
  Paint hitLeaf = leaf;
  Paint hitStem = stem;
  _ends.clear();
  _heads.clear();
  for (const Effect::Vine& vine : e.vines) {
    const double phase = vine.phase;
    const double g = std::clamp(e.age - vine.delay, 0.0, 100.0);
    if (g <= 0) continue;
    const Vector2 base(vine.x * 16.0 + 8, vine.y * 16.0 + 11.52);
    // Its shadow on the ground breathes a little.
    shadow.color = Color::fromArgb32(0xFF1C4620)
                       .withAlpha(std::clamp(0.35 + 0.25 * std::sin(2 * e.age + phase), 0.2, 0.6) * fadeOut);
    _heads.clear();
    for (const Vector2& rim : oval) _heads.push_back(base + rim);
    canvas.drawPolygon(_heads, shadow);
    // Fast up, a hold, then down to a little under half before the next lash.
    const double u = std::fmod(g, 1.4) / 1.4;
    const double lift = u < 0.45  ? 1 - std::pow(1 - u / 0.45, 3)
                        : u < 0.7 ? 1.0
                                  : 1 - 0.55 * std::pow((u - 0.7) / 0.3, 3);
    // The stem: a spiral of 2.2 turns that opens as it climbs.
    const auto stemAt = [&](int i) {
      return base + Vector2(vine.lean[static_cast<std::size_t>(i)], -12 * lift * (i / 28.0));
    };
    // A vine just hit flares: its stem reddens, its leaves brighten and a
    // spot of light stands on it for a third of a second.
    const double flash = vine.flash;
    if (flash > 0) {
      hitLeaf.color = Color::fromArgb32(0xFFBED25A).withAlpha(std::min(250.0, 180 + 70 * flash) / 255 * fadeOut);
    }
    std::vector<Vector2>& ends = flash > 0 ? _heads : _ends;
    if (flash > 0) ends.clear();
    Vector2 last = stemAt(0);
    for (int i = 1; i <= 28; ++i) {
      const Vector2 next = stemAt(i);
      ends.push_back(last);
      ends.push_back(next);
      last = next;
    }
    if (flash > 0) {
      const auto red = static_cast<std::uint32_t>(std::lround(80 * flash) + 70) & 0xFFu;
      hitStem.color = Color::fromArgb32(0xFF008237u | (red << 16))
                          .withAlpha(std::clamp(200 + 55 * flash, 0.0, 255.0) / 255 * fadeOut);
      canvas.drawLines(ends, hitStem);
    }
    for (std::size_t k = 0; k < vine.leafSin.size(); ++k) {
      const Vector2 at = stemAt(static_cast<int>(4 * (k + 1)));
      const double sinT = vine.leafSin[k];
      const double cosT = vine.leafCos[k];
      _blade.assign({at, at + Vector2(-3.2 * sinT, -2.4 * cosT - 1.5), at + Vector2(1.2 * sinT, 1.5)});
      canvas.drawPolygon(_blade, flash > 0 ? hitLeaf : leaf);
    }
    if (flash > 0) {
      Paint spot = shadow;
      spot.color = Color::fromArgb32(0xFFDCFF78).withAlpha((std::lround(120 * flash) & 0xFF) / 255.0 * fadeOut);
      canvas.drawCircle(base - Vector2(0, 0.4 * 12 * lift), 3 + 4 * flash, spot);
    }
  }
  canvas.drawLines(_ends, stem);
}

void SpellFxLayer::adoptField(Effect field) {
  if (field.kind != Kind::field || field.age >= field.seconds) return;
  const double left = field.seconds - field.age;
  // A pillar already erupted: its column is not raised a second time.
  const FieldLook glowLook = field.look == FieldLook::pillar ? FieldLook::scorch : field.look;
  field.glow = _lights ? fieldGlowFor(field.centre, glowLook, field.radiusTiles, field.delay, left) : nullptr;
  // Back on its floor a wall or thorns bar their tiles again (the floor's
  // grid was made anew from the map), on the tiles they grew on before.
  if (_obstacles && (field.look == FieldLook::wall || field.look == FieldLook::growth)) {
    field.rooted = false;
    field.vines.clear();
  }
  if (field.delay <= 0) layField(field);
  _effects.push_back(std::move(field));
  while (_effects.size() > kMaxEffects) _effects.pop_front();
}
std::vector<SpellFxLayer::Effect> SpellFxLayer::takeFields() {
  std::vector<Effect> out;
  for (Effect& e : _effects) {
    if (e.kind != Kind::field || e.age >= e.seconds) continue;
    // Its ground glow and its lights light the shown floor only: they go
    // out here, and what it barred is free again on this floor's grid.
    e.glow.reset();
    e.lit.reset();
    e.marks.reset();
    out.push_back(std::move(e));
  }
  std::erase_if(_effects, [](const Effect& e) { return e.kind == Kind::field; });
  return out;
}
void SpellFxLayer::renderField(engine::Canvas& canvas, const Effect& e) const {
  if (renderSheetField(canvas, e)) return;
  // The field's tiles, each lit a little apart so the ground reads as
  // burning, draining or frozen rather than one flat sheet; it fades in and
  // out over its first and last half second. Everything is hard-edged, as
  // the pixel art is: a smoothed edge costs the painter many times more.
  const double fade = std::min({1.0, e.age / 0.3, (e.seconds - e.age) / 0.5});
  if (fade <= 0) return;
  const auto cx = static_cast<std::int64_t>(std::floor(e.centre.x / 16));
  const auto cy = static_cast<std::int64_t>(std::floor(e.centre.y / 16));
  const int r = e.look == FieldLook::wall ? 0 : e.radiusTiles;
  if (e.look == FieldLook::pillar && e.age < kPillarEruptSeconds) {
    // The mark: a ring on the ground that tightens until the pillar erupts.
    Paint ring;
    ring.isAntiAlias = false;
    ring.style = engine::PaintingStyle::stroke;
    ring.strokeWidth = 0;
    const double t = e.age / kPillarEruptSeconds;
    ring.color = Color::fromArgb32(e.argb).withAlpha(0.5 + 0.5 * t);
    canvas.drawCircle(e.centre, std::max(6.0, e.radius * (1.0 - 0.3 * t)), ring);
    return;
  }
  if (e.look == FieldLook::wall) {
    const auto x = static_cast<double>(cx) * 16;
    const auto y = static_cast<double>(cy) * 16;
    Paint block;
    block.isAntiAlias = false;
    block.color = Color::fromArgb32(e.argb).withAlpha(0.85 * fade);
    canvas.drawRect(engine::Rect::fromLTWH(x + 1, y - 6, 14, 21), block);
    Paint rim = block;
    rim.style = engine::PaintingStyle::stroke;
    rim.strokeWidth = 1;
    rim.color = Color::fromArgb32(e.innerArgb).withAlpha(fade);
    canvas.drawRect(engine::Rect::fromLTWH(x + 1, y - 6, 14, 21), rim);
    return;
  }
  // The ground under the field, then the tiles that flare now: a few
  // rectangles a frame however wide the field.
  const double left = static_cast<double>(cx - r) * 16;
  const double top = static_cast<double>(cy - r) * 16;
  const double side = (2.0 * r + 1) * 16;
  Paint sheet;
  sheet.isAntiAlias = false;
  sheet.color = Color::fromArgb32(e.argb).withAlpha(0.24 * fade);
  fillInBands(canvas, engine::Rect::fromLTWH(left, top, side, side), sheet, _rects);
  Paint flare;
  flare.isAntiAlias = false;
  flare.color = Color::fromArgb32(e.innerArgb).withAlpha(0.22 * fade);
  // A tile's phase is one of eleven: which of them flare now is worked out once.
  std::array<bool, 11> flaring{};
  for (std::size_t k = 0; k < flaring.size(); ++k) {
    flaring[k] = std::sin(e.age * 5 + static_cast<double>(k) / 11.0 * 6.283) >= 0.6;
  }
  // Neighbouring tiles of a row that flare together are one rectangle; all
  // of them go to the canvas at once.
  _rects.clear();
  for (std::int64_t ty = cy - r; ty <= cy + r; ++ty) {
    std::optional<std::int64_t> runStart;
    for (std::int64_t tx = cx - r; tx <= cx + r + 1; ++tx) {
      const auto phase = static_cast<std::size_t>(((tx * 7 + ty * 13) % 11 + 11) % 11);
      const bool flares = tx <= cx + r && flaring[phase];
      if (flares && !runStart) runStart = tx;
      if (flares || !runStart) continue;
      _rects.push_back(engine::Rect::fromLTWH(static_cast<double>(*runStart) * 16, static_cast<double>(ty) * 16,
                                              static_cast<double>(tx - *runStart) * 16, 16));
      runStart.reset();
    }
  }
  canvas.drawRects(_rects, flare);
  // The rim as four filled strips: the painter strokes a tall outline in
  // shared-out rows too.
  Paint edge;
  edge.isAntiAlias = false;
  edge.color = Color::fromArgb32(e.argb).withAlpha(0.6 * fade);
  fillInBands(canvas, engine::Rect::fromLTWH(left, top, side, 1), edge, _rects);
  fillInBands(canvas, engine::Rect::fromLTWH(left, top + side - 1, side, 1), edge, _rects);
  fillInBands(canvas, engine::Rect::fromLTWH(left, top + 1, 1, side - 2), edge, _rects);
  fillInBands(canvas, engine::Rect::fromLTWH(left + side - 1, top + 1, 1, side - 2), edge, _rects);
}

void SpellFxLayer::finalTrapMark(const std::string& caster, std::optional<Vector2> at, double seconds, bool own) {
  _traps.erase(caster);
  if (!at || !finite(*at)) return;
  _traps[caster] = TrapMark{.centre = *at,
                            .seconds = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 600.0) : 60.0,
                            .alpha = own ? 0.18 : 0.03};
}

void SpellFxLayer::light(Vector2 centre, std::uint32_t argb, double seconds, double radiusTiles, double delay) {
  if (_lights) _lights->add(centre, argb, seconds, radiusTiles, delay);
}

void SpellFxLayer::glow(Vector2 centre, std::uint32_t argb, double seconds, double radiusTiles, double collapseAt,
                        double delay) {
  if (_lights) _lights->addGlow(centre, argb, seconds, radiusTiles, collapseAt, delay);
}

void SpellFxLayer::update(double dt) {
  if (_shownFloor) {
    const std::int64_t now = _shownFloor();
    if (_floor != now) {
      // The fields of the floor left burn on where it is seen below; the
      // rest of its effects end with it.
      std::vector<Effect> fields = _floor && _rehome ? takeFields() : std::vector<Effect>{};
      std::vector<Effect> back = _floor && _rehome ? _rehome(*_floor, now, std::move(fields)) : std::vector<Effect>{};
      clear();
      for (Effect& e : back) adoptField(std::move(e));
    }
    _floor = now;
  }
  if (!(dt > 0) || !std::isfinite(dt)) return;
  if (_lights) _lights->update(dt);
  if (_flights) _flights->advance(dt);
  for (auto it = _traps.begin(); it != _traps.end();) {
    it->second.age += dt;
    it = it->second.age >= it->second.seconds ? _traps.erase(it) : std::next(it);
  }
  for (Effect& e : _effects) {
    if (e.delay > 0) {
      e.delay = std::max(0.0, e.delay - dt);
      if (e.delay <= 0 && e.onCreature) {
        // The blow falls where its creature stands now, or not at all.
        const Creature* c = e.follow.get();
        if (c == nullptr || c->hp() < 1) {
          e.age = e.seconds;
          continue;
        }
        const Vector2 shift = creatureCentre(*c) - e.centre;
        e.centre = e.centre + shift;
        for (Vector2& p : e.points) p = p + shift;
      }
      if (e.delay <= 0) makeLook(e);
      if (e.delay <= 0 && e.kind == Kind::field) layField(e);
      continue;
    }
    e.age += dt;
    if (e.kind == Kind::field) {
      // A hit's flash on a vine dies away in a third of a second.
      for (Effect::Vine& v : e.vines) v.flash = std::clamp(v.flash - 3 * dt, 0.0, 1.0);
      if (e.lit) stepFieldLights(e);
    }
    if (e.shownBy) {
      e.shownBy->update(dt);
      continue;
    }
    if (e.kind == Kind::aura) {
      // An aura on a creature that went, or whose death began, ends with it.
      if (const Creature* c = e.follow.get(); !creatureGone(c)) {
        e.centre = creatureCentre(*c);
      } else {
        e.age = e.seconds;
      }
    }
  }
  std::erase_if(_effects, [](const Effect& e) {
    return e.delay <= 0 && (e.age >= e.seconds || (e.shownBy != nullptr && e.shownBy->ended()));
  });
}

void SpellFxLayer::render(engine::Canvas& canvas) {
  // Every stroke here is a one-pixel line and every fill hard-edged: the
  // painter draws those in a few microseconds, a smoothed ring or disc of
  // the same size in hundreds.
  // The ground under everything, here unless the map draws it under the actors.
  if (_ground == nullptr) renderTrapMarks(canvas);
  // The effects each draw themselves, the higher priority over the lower.
  _looks.clear();
  for (const Effect& e : _effects) {
    if (e.delay <= 0 && e.shownBy) _looks.push_back(e.shownBy.get());
  }
  std::stable_sort(_looks.begin(), _looks.end(),
                   [](const PlacedEffect* a, const PlacedEffect* b) { return a->priority() < b->priority(); });
  for (const Effect& e : _effects) {
    if (e.delay > 0 || e.shownBy) continue;
    const double t = std::clamp(e.age / e.seconds, 0.0, 1.0);
    const double fade = 1 - t;
    switch (e.kind) {
      case Kind::burst: {
        // A ring that grows to the radius and fades, a soft core, and sparks
        // thrown out along it; an implosion's ring and sparks close in.
        Paint ring;
        ring.isAntiAlias = false;
        ring.style = engine::PaintingStyle::stroke;
        ring.strokeWidth = 0;
        ring.color = Color::fromArgb32(e.argb).withAlpha(0.9 * fade);
        const double grow = e.inward ? 1 - 0.75 * t : 0.25 + 0.75 * t;
        const double r = std::max(1.0, e.radius * grow);
        drawRing(canvas, e.centre, r, ring, _ends);
        // The core, until it has faded to a tint: by then it would be its
        // widest, the most pixels for the least seen.
        if (fade > kCoreLastFade) {
          Paint core;
          core.isAntiAlias = false;
          core.color = Color::fromArgb32(e.innerArgb).withAlpha(0.35 * fade);
          canvas.drawCircle(Vector2(std::round(e.centre.x), std::round(e.centre.y)),
                            std::max(1.0, std::round((e.inward ? e.radius * 0.25 : r) * 0.6)), core);
        }
        // Sparks are two-pixel squares: a burst throws many, and a square
        // of the pixel art costs a fraction of a smoothed dot.
        Paint spark;
        spark.isAntiAlias = false;
        spark.color = Color::fromArgb32(e.innerArgb).withAlpha(fade);
        _rects.clear();
        for (int i = 0; i < e.sparks; ++i) {
          const double a = 2 * std::numbers::pi * i / std::max(1, e.sparks) + e.radius * 0.01;
          const Vector2 at = e.centre + Vector2(std::cos(a), std::sin(a)) * (r * (0.7 + 0.3 * ((i * 7) % 5) / 4.0));
          _rects.push_back(engine::Rect::fromLTWH(std::floor(at.x) - 1, std::floor(at.y) - 1, 2, 2));
        }
        canvas.drawRects(_rects, spark);
        break;
      }
      case Kind::aura: {
        // A pulsing ring about the creature's feet.
        Paint ring;
        ring.isAntiAlias = false;
        ring.style = engine::PaintingStyle::stroke;
        ring.strokeWidth = 0;
        const double pulse = 0.5 + 0.5 * std::sin(e.age * 9);
        ring.color = Color::fromArgb32(e.argb).withAlpha((0.35 + 0.4 * pulse) * std::min(1.0, fade * 4));
        canvas.drawCircle(e.centre, std::max(4.0, e.radius) * (0.9 + 0.1 * pulse), ring);
        break;
      }
      case Kind::field:
        if (_ground == nullptr) renderField(canvas, e);
        if (e.look == FieldLook::pillar) renderPillarColumn(canvas, e);
        break;
      case Kind::wave:
        renderWave(canvas, e);
        break;
      case Kind::bolt: {
        // The hops appear one after another, then hold and fade together.
        const std::size_t hops = e.points.size() - 1;
        const std::size_t shown =
            e.hopSeconds > 0
                ? std::min(hops, static_cast<std::size_t>(e.age / e.hopSeconds) + 1)
                : std::max<std::size_t>(1, std::min(hops, static_cast<std::size_t>(std::ceil(t * 2 * hops))));
        // The bolt holds at full strength until its last hop lands.
        const double landed = e.hopSeconds > 0 ? e.hopSeconds * static_cast<double>(hops) : 0;
        const double light = e.hopSeconds > 0 && e.age < landed
                                 ? 1.0
                                 : std::clamp((e.seconds - e.age) / std::max(0.05, e.seconds - landed), 0.0, 1.0);
        // Hard-edged strokes, as the pixel art is drawn; smoothed ones cost
        // many times more for a bolt of a few frames.
        Paint glow;
        glow.isAntiAlias = false;
        glow.style = engine::PaintingStyle::stroke;
        glow.strokeWidth = 3;
        glow.color = Color::fromArgb32(e.argb).withAlpha(0.45 * light);
        Paint line = glow;
        line.strokeWidth = 1;
        line.color = Color::fromArgb32(e.innerArgb).withAlpha(light);
        // The glow of every hop, then the core over all of it.
        _ends.clear();
        for (std::size_t i = 0; i < shown; ++i) {
          const Vector2 a = e.points[i];
          const Vector2 b = e.points[i + 1];
          // One kink per hop, to the side, so a straight hop reads as lightning.
          const Vector2 d = b - a;
          const Vector2 mid = a + d * 0.5 + Vector2(-d.y, d.x) * (0.12 * ((i % 2) != 0U ? -1 : 1));
          _ends.insert(_ends.end(), {a, mid, mid, b});
        }
        canvas.drawLines(_ends, glow);
        canvas.drawLines(_ends, line);
        break;
      }
      case Kind::hail:
      case Kind::rockImpact:
      case Kind::waveImpact:
        // Shown by their effects only.
        break;
    }
  }
  for (PlacedEffect* look : _looks) look->render(canvas);
}

void SpellFxLayer::renderWave(engine::Canvas& canvas, const Effect& e) const {
  // A flash at the centre, then 24 spokes whose glowing band runs out with
  // the front, its head bright; the front between them breaks into dashes;
  // once the front has its reach they fade.
  const double front = std::min(e.radius, e.age * e.speed);
  const double run = e.radius / e.speed;
  const double fade = e.age <= run ? 1.0 : std::clamp(1 - (e.age - run) / 0.35, 0.0, 1.0);
  if (fade <= 0) return;
  if (e.age < 0.25) {
    Paint flash;
    flash.isAntiAlias = false;
    flash.color = Color::fromArgb32(e.flashArgb).withAlpha(0.6 * (1 - e.age / 0.25));
    canvas.drawCircle(Vector2(std::round(e.centre.x), std::round(e.centre.y)), 6 + 10 * e.age / 0.25, flash);
  }
  const double band = std::min(front, kWaveBandPixels);
  Paint spoke;
  spoke.isAntiAlias = false;
  spoke.style = engine::PaintingStyle::stroke;
  spoke.strokeWidth = 1;
  spoke.color = Color::fromArgb32(e.spokeArgb).withAlpha(0.55 * fade);
  Paint crest = spoke;
  crest.color = Color::fromArgb32(e.innerArgb).withAlpha(fade);
  Paint ring;
  ring.isAntiAlias = false;
  ring.style = engine::PaintingStyle::stroke;
  ring.strokeWidth = 0;
  ring.color = Color::fromArgb32(e.argb).withAlpha(0.5 * fade);
  // Each spoke runs on until a wall cuts it; the front between two spokes
  // still running is drawn, so the ring breaks where a wall stands.
  const auto reachOf = [&](int i) {
    return e.spokeReach.size() == static_cast<std::size_t>(kWaveSpokes) ? e.spokeReach[static_cast<std::size_t>(i)]
                                                                        : e.radius;
  };
  const auto tipOf = [&](int i) {
    const double a = 2 * std::numbers::pi * i / kWaveSpokes;
    return e.centre + Vector2(std::cos(a), std::sin(a)) * std::min(front, reachOf(i));
  };
  // Bodies, heads and front go to the canvas as three batches, not 72 strokes.
  const double head = std::min(band, kWaveHeadPixels);
  _ends.clear();
  _heads.clear();
  for (int i = 0; i < kWaveSpokes; ++i) {
    const double a = 2 * std::numbers::pi * i / kWaveSpokes;
    const Vector2 dir(std::cos(a), std::sin(a));
    const double tip = std::min(front, reachOf(i));
    if (band > head) {
      _ends.push_back(e.centre + dir * std::max(0.0, tip - band));
      _ends.push_back(e.centre + dir * std::max(0.0, tip - head));
    }
    _heads.push_back(e.centre + dir * std::max(0.0, tip - head));
    _heads.push_back(e.centre + dir * tip);
  }
  canvas.drawLines(_ends, spoke);
  canvas.drawLines(_heads, crest);
  // The front runs from spoke to spoke, and breaks where a wall cut one.
  _ends.clear();
  for (int i = 0; i < kWaveSpokes; ++i) {
    const int j = (i + 1) % kWaveSpokes;
    if (reachOf(i) >= front && reachOf(j) >= front) {
      const Vector2 from = tipOf(i);
      const Vector2 to = tipOf(j);
      _ends.push_back(from + (to - from) * kWaveDashInset);
      _ends.push_back(from + (to - from) * (1 - kWaveDashInset));
    }
  }
  canvas.drawLines(_ends, ring);
}

SoulBondLayer::SoulBondLayer(Ports ports, std::int64_t priority)
    : engine::Component(priority), _ports(std::move(ports)) {}

SoulBondLayer::Bond* SoulBondLayer::find(const std::string& casterId) {
  const auto it = std::find_if(_bonds.begin(), _bonds.end(), [&](const Bond& b) { return b.casterId == casterId; });
  return it != _bonds.end() ? &*it : nullptr;
}

SoulBondLayer::Bond* SoulBondLayer::start(const std::string& casterId) {
  if (casterId.empty()) return nullptr;
  const CreatureHandle caster = _ports.figureOf ? _ports.figureOf(casterId) : CreatureHandle{};
  const Creature* body = caster.get();
  if (body == nullptr) return nullptr;
  Bond* bond = find(casterId);
  if (bond == nullptr) {
    // A peer's casts cannot make the list grow: the oldest bond gives way.
    if (_bonds.size() >= kMaxBonds) _bonds.erase(_bonds.begin());
    _bonds.push_back(Bond{.casterId = casterId});
    bond = &_bonds.back();
  }
  bond->caster = caster;
  bond->casterTileX = body->tileX();
  bond->casterTileY = body->tileY();
  bond->quiet = 0;
  return bond;
}

bool SoulBondLayer::followsWorld() const {
  return _ports.worldChannels && _ports.holdsWorld && _ports.holdsWorld();
}

void SoulBondLayer::began(const std::string& casterId, std::optional<std::int64_t> victimId) {
  if (followsWorld()) return;
  if (Bond* bond = start(casterId)) bond->victimId = victimId;
}

void SoulBondLayer::ticked(const std::string& casterId, std::int64_t victimId) {
  if (followsWorld()) return;
  Bond* bond = find(casterId);
  // A tick heard before its cast (or after the cast went unseen) still
  // shows the channel; one on another victim moves the bond there.
  if (bond == nullptr) bond = start(casterId);
  if (bond == nullptr) return;
  bond->victimId = victimId;
  bond->quiet = 0;
}

void SoulBondLayer::ended(const std::string& casterId) {
  if (followsWorld()) return;
  std::erase_if(_bonds, [&](const Bond& b) { return b.casterId == casterId; });
}

void SoulBondLayer::victimGone(std::int64_t victimId) {
  if (followsWorld()) return;
  std::erase_if(_bonds, [&](const Bond& b) { return b.victimId == victimId; });
}

bool SoulBondLayer::bonded(const std::string& casterId, std::int64_t victimId) const {
  return std::any_of(_bonds.begin(), _bonds.end(),
                     [&](const Bond& b) { return b.casterId == casterId && b.victimId == victimId; });
}

void SoulBondLayer::followWorld() {
  _scratch.clear();
  _ports.worldChannels(_scratch);
  std::erase_if(_bonds, [&](const Bond& b) {
    return std::none_of(_scratch.begin(), _scratch.end(),
                        [&](const auto& c) { return c.first == b.casterId && b.victimId == c.second; });
  });
  for (const auto& [casterId, victimId] : _scratch) {
    if (bonded(casterId, victimId)) continue;
    if (Bond* bond = start(casterId)) bond->victimId = victimId;
  }
}

void SoulBondLayer::update(double dt) {
  if (_ports.shownFloor) {
    const std::int64_t now = _ports.shownFloor();
    if (_floor != now) _bonds.clear();
    _floor = now;
  }
  if (std::isfinite(dt) && dt > 0) _clock = std::fmod(_clock + dt, 3600.0);
  if (followsWorld()) {
    followWorld();
    syncStreams();
    return;
  }
  const double step = std::isfinite(dt) && dt > 0 ? dt : 0.0;
  std::erase_if(_bonds, [&](Bond& b) {
    const Creature* caster = b.caster.get();
    // The channel holds only while the caster stands still on its tile.
    if (caster == nullptr || caster->tileX() != b.casterTileX || caster->tileY() != b.casterTileY) return true;
    if (b.victimId) {
      const CreatureHandle victim = _ports.creatureOf ? _ports.creatureOf(*b.victimId) : CreatureHandle{};
      const Creature* body = victim.get();
      if (body == nullptr || !body->alive()) return true;
    }
    b.quiet += step;
    return b.quiet > kQuietSeconds;
  });
  syncStreams();
}

SoulBondLayer::~SoulBondLayer() {
  for (Stream& s : _streams) s.glow->stop();
}

void SoulBondLayer::clear() {
  _bonds.clear();
  for (Stream& s : _streams) s.glow->stop();
  _streams.clear();
}

void SoulBondLayer::syncStreams() {
  std::erase_if(_streams, [&](Stream& s) {
    const bool held = bonded(s.casterId, s.victimId) && !s.glow->done();
    if (!held) s.glow->stop();
    return !held;
  });
  EnhancedLightingLayer* layer = _ports.lighting ? _ports.lighting() : nullptr;
  if (layer == nullptr || !layer->isEnabled()) return;
  const auto centre = [](const CreatureHandle& h) -> std::optional<Vector2> {
    const Creature* c = h.get();
    if (c == nullptr) return std::nullopt;
    return c->position() + Vector2(8, 8);
  };
  for (const Bond& b : _bonds) {
    if (!b.victimId) continue;
    const bool streaming = std::any_of(_streams.begin(), _streams.end(), [&](const Stream& s) {
      return s.casterId == b.casterId && s.victimId == *b.victimId;
    });
    if (streaming) continue;
    const CreatureHandle victim = _ports.creatureOf ? _ports.creatureOf(*b.victimId) : CreatureHandle{};
    const CreatureHandle caster = b.caster;
    // The soul is drawn from the victim into the caster in the death's colours.
    auto glow = std::make_shared<ChannelGlowFx>([] { return true; }, [victim, centre] { return centre(victim); },
                                                GlowPalette::death, [caster, centre] { return centre(caster); });
    layer->addGlowFx(glow);
    _streams.push_back({.casterId = b.casterId, .victimId = *b.victimId, .glow = std::move(glow)});
  }
}

void SoulBondLayer::render(engine::Canvas& canvas) {
  for (const Bond& b : _bonds) {
    if (!b.victimId || (_ports.drawnByHero && _ports.drawnByHero(b.casterId))) continue;
    const Creature* caster = b.caster.get();
    const CreatureHandle victim = _ports.creatureOf ? _ports.creatureOf(*b.victimId) : CreatureHandle{};
    const Creature* body = victim.get();
    if (caster == nullptr || body == nullptr) continue;
    // The points the hero's own bond joins: the caster's chest, the victim's body.
    LifeDrainBeamPainter::paint(canvas, caster->position() + Vector2(8, -8), body->position() + Vector2(8, -4), _clock,
                                true);
  }
}

SpellVisual spellVisualFor(std::int64_t spellId) {
  namespace ids = sim::spell_ids;
  switch (spellId) {
    case ids::consumeSoul:
      return SpellVisual::bond;
    case ids::groundSlam:
      return SpellVisual::groundSlam;
    case ids::leap:
      return SpellVisual::leap;
    case ids::enemyPull:
    case ids::enemyPush:
    case ids::challenge:
      return SpellVisual::pullPush;
    case 9055:
    case 9056:
    case 9061:
    case ids::firePillar:
    case ids::magicWall:
    case ids::forceOfNature:
    case ids::wildGrowth:
      return SpellVisual::groundField;
    case ids::greatFireball:
    case ids::hailstorm:
      return SpellVisual::areaBall;
    default:
      break;
  }
  const sim::SpellDef* def = sim::Spells::def(spellId);
  if (def == nullptr) return SpellVisual::none;
  switch (def->kind) {
    case sim::SpellKind::heal:
      return SpellVisual::heal;
    case sim::SpellKind::attackSingle:
      return SpellVisual::missile;
    case sim::SpellKind::channel:
    case sim::SpellKind::eot:
      // Over time on a mark flies at it; on the caster (a shield, a skin) rings it.
      return def->needsTarget ? SpellVisual::missile : SpellVisual::buff;
    case sim::SpellKind::attackArea:
      // An area thrown at a spot flies there; one round the caster rings out.
      return def->range > 0 ? SpellVisual::areaBall : SpellVisual::wave;
    case sim::SpellKind::attackChain:
      return SpellVisual::chain;
    case sim::SpellKind::buff:
      return SpellVisual::buff;
  }
  return SpellVisual::none;
}

SpellPlayback::SpellPlayback(ProjectileLayer& projectiles, SpellFxLayer& fx, Ports ports)
    : _projectiles(projectiles), _fx(fx), _ports(std::move(ports)) {}

std::optional<MapLayer> SpellPlayback::walls() const {
  return _ports.walls ? _ports.walls() : std::nullopt;
}

void SpellPlayback::showGroundField(SpellFxLayer& fx, std::int64_t spellId, Vector2 at) {
  const sim::SpellDef* def = sim::Spells::def(spellId);
  const int tiles = def != nullptr ? static_cast<int>(std::clamp<std::int64_t>(def->areaRadius, 0, 12)) : 1;
  const double seconds = def != nullptr && def->buffDurationSeconds > 0 ? def->buffDurationSeconds : 5.0;
  if (spellId == sim::spell_ids::wildGrowth) fx.burst(at, (1.2 + tiles) * 16, 0xFF5D4037, 0xFF8BC34A, 0.5, 16);
  fx.field(at, tiles, groundFieldLook(spellId), seconds);
}

bool SpellPlayback::playCastBelow(const sim::SpellCastEvent& cast, std::int64_t floor) {
  // Of a floor seen below, the fields laid where a hole shows them, and
  // what flies there where a hole shows where it starts or lands.
  if (!_ports.floorBelowFx) return false;
  if (spellVisualFor(cast.spellId) != SpellVisual::groundField) return playFlightBelow(cast, floor);
  if (!cast.toTileX || !cast.toTileY) return false;
  const Vector2 to((static_cast<double>(*cast.toTileX) + 0.5) * 16, (static_cast<double>(*cast.toTileY) + 0.5) * 16);
  SpellFxLayer* below = _ports.floorBelowFx(floor, to);
  if (below == nullptr) return false;
  showGroundField(*below, cast.spellId, to);
  return true;
}

void SpellPlayback::wire(GameWorldSimBridge& bridge) {
  bridge.on<sim::SpellCastEvent>([this](const sim::SpellCastEvent& cast) {
    (void)playCast(cast);
    if (_bonds == nullptr) return;
    if (cast.spellId == sim::spell_ids::consumeSoul) {
      if (!cast.accepted) {
        _bonds->ended(cast.actorId);
      } else {
        const bool local = _ports.isLocalActor && _ports.isLocalActor(cast.actorId);
        _bonds->began(cast.actorId, local && _heroTarget ? _heroTarget() : std::nullopt);
      }
    } else if (cast.buffKind.empty() || cast.buffActive) {
      // Any other cast ends the caster's channel; a buff wearing off is no cast.
      _bonds->ended(cast.actorId);
    }
  });
  bridge.on<sim::EntityDamagedEvent>([this](const sim::EntityDamagedEvent& hit) {
    if (_bonds != nullptr && hit.spellId == sim::spell_ids::consumeSoul && hit.sourceActorId) {
      _bonds->ticked(*hit.sourceActorId, hit.entityId);
    }
    const CreatureManager* shown = _ports.creatures ? _ports.creatures() : nullptr;
    showFieldHit(hit.damageDealt, hit.spellId, hit.element,
                 shown != nullptr ? shown->handle(hit.entityId) : CreatureHandle{});
  });
  bridge.on<sim::ActorDamagedEvent>([this](const sim::ActorDamagedEvent& hit) {
    showFieldHit(hit.damageDealt, hit.spellId, hit.element,
                 _ports.figureOf ? _ports.figureOf(hit.actorId) : CreatureHandle{});
  });
  bridge.on<sim::EntityKilledEvent>([this](const sim::EntityKilledEvent& killed) {
    if (_bonds != nullptr) _bonds->victimGone(killed.entityId);
  });
}

bool SpellPlayback::playCast(const sim::SpellCastEvent& cast) {
  if (!cast.accepted) return false;
  if (cast.buffKind == "final_trap") showFinalTrap(cast);
  // A buff wearing off, or switched off, is reported as a cast; nothing is thrown.
  if (!cast.buffKind.empty() && !cast.buffActive) return false;
  const std::int64_t shown = _ports.shownFloor ? _ports.shownFloor() : 0;
  const std::int64_t floor = cast.floorId != 0 ? cast.floorId : shown;
  if (floor != shown) return playCastBelow(cast, floor);
  CreatureHandle caster = _ports.figureOf ? _ports.figureOf(cast.actorId) : CreatureHandle{};
  std::optional<Vector2> from;
  if (const Creature* c = caster.get()) {
    from = creatureCentre(*c);
  } else if (_ports.worldPositionOf) {
    if (const auto at = _ports.worldPositionOf(cast.actorId)) from = *at + Vector2(8, 8);
  }
  if (!from) return false;
  const Vector2 to = cast.toTileX && cast.toTileY ? Vector2((static_cast<double>(*cast.toTileX) + 0.5) * 16,
                                                            (static_cast<double>(*cast.toTileY) + 0.5) * 16)
                                                  : *from;
  // Every cast is heard with its batch, from where its caster stands.
  const bool local = _ports.isLocalActor && _ports.isLocalActor(cast.actorId);
  // The hero draws its own slam where it lands.
  if (local && cast.spellId == sim::spell_ids::groundSlam) return true;
  if (cast.spellId == sim::spell_ids::conjureSummon) {
    // The fighter is called up in the heal's burst, in purple, on its caster.
    if (caster && playBuffSparks(cast.spellId, caster)) return true;
    _fx.burst(*from, 14, kConjureBloomArgb, kConjureSparkArgb, 0.5, 12);
    return true;
  }
  // A computer-driven player sends no effect records of its own: its buffs,
  // heals and challenge show as one blue burst where it stands.
  if (sim::VirtualPlayerAuthority::isVirtualPlayerId(cast.actorId) && isSelfBuffShownAsBurst(cast.spellId)) {
    _fx.burst(*from, 24, kBuffArgb, kBuffInnerArgb, 0.45, 16);
    return true;
  }
  if (isTickingFieldSpell(cast.spellId) && cast.toTileX && cast.toTileY) {
    // A scorching, draining or frozen field is its caster's one field; a
    // drain's sparkles fly home to where the caster stands.
    const sim::SpellDef* def = sim::Spells::def(cast.spellId);
    const int tiles = def != nullptr ? static_cast<int>(std::clamp<std::int64_t>(def->areaRadius, 0, 12)) : 1;
    const double seconds = def != nullptr && def->buffDurationSeconds > 0 ? def->buffDurationSeconds : 5.0;
    std::function<std::optional<Vector2>()> home;
    if (caster) {
      home = [figure = caster]() -> std::optional<Vector2> {
        if (const Creature* c = figure.get()) return creatureCentre(*c);
        return std::nullopt;
      };
    }
    _fx.casterField(to, tiles, groundFieldLook(cast.spellId), seconds, cast.actorId, std::move(home));
    return true;
  }
  playSpellVisual(cast.spellId, *from, to, caster, local);
  return true;
}

void SpellPlayback::showFieldHit(std::int64_t damage, std::optional<std::int64_t> spellId, const std::string& element,
                                 const CreatureHandle& on) {
  const Creature* c = on.get();
  if (c == nullptr || damage <= 0) return;
  // The world struck whoever stands in the vines; the vine under it flares.
  if (element == "earth") _fx.vineHit(c->position());
  (void)_fx.tickBurst(damage, spellId, creatureCentre(*c));
}

void SpellPlayback::playSpellVisual(std::int64_t spellId, Vector2 from, Vector2 to, const CreatureHandle& caster,
                                    bool ownCast) {
  if (!finite(from) || !finite(to)) return;
  const std::optional<MapLayer> walls = this->walls();
  SpellShows show{_projectiles, _fx, walls ? &*walls : nullptr};
  namespace ids = sim::spell_ids;
  // The spells with a look of their own, before the look of their kind.
  switch (spellId) {
    case 9018:
      show.deathBolt(from, to);
      return;
    case 9004:
      show.heavyMissile(from, to, heavyMissilePalette(DamageElement::death));
      return;
    case 9044:
      show.heavyMissile(from, to, heavyMissilePalette(DamageElement::blood));
      return;
    case 9046:
      show.heavyMissile(from, to, shurikenPalette());
      return;
    case 9013:
      show.rockThrow(from, to);
      return;
    case 9048:
      show.arrow(from, to);
      return;
    case 9058:
      showArrowVolley(spellId, from, to, caster, show);
      return;
    case 9009:
      show.lightning(from, to);
      return;
    case 9008:
      showLightningChain(spellId, from, to, caster, show);
      return;
    case 9010:
      show.lifeDrain(from, to);
      return;
    case ids::leap:
      _fx.burst(to, 28.8, 0xFF8E44AD, 0xFFE1BEE7, 0.45, 18, flightSeconds(from, to, kLeapSpeed));
      return;
    case ids::groundSlam:
      show.groundSlam(to, spellRadiusPixels(spellId, 4));
      return;
    case ids::enemyPull:
      show.pull(from, spellRadiusPixels(spellId, 4) / 16);
      return;
    case ids::enemyPush:
      show.push(from, spellRadiusPixels(spellId, 4) / 16);
      return;
    case ids::challenge:
      show.challenge(from, spellRadiusPixels(spellId, 4) / 16);
      return;
    case ids::forceOfNature:
      show.forceOfNature(from, to, static_cast<int>(spellRadiusPixels(spellId, 3) / 16));
      return;
    case ids::hailstorm: {
      const int tiles = static_cast<int>(spellRadiusPixels(spellId, 4) / 16);
      show.hailstorm(from, to, tiles);
      const sim::SpellDef* def = sim::Spells::def(spellId);
      showHailstormFreeze(to, tiles, distance(from, to) >= 1 ? flightSeconds(from, to, kHeavyMissileSpeed) : 0,
                          def != nullptr ? def->buffDurationSeconds : 6.0, caster, ownCast);
      return;
    }
    default:
      break;
  }
  if (SpellFxLayer::waveLookOf(spellId)) {
    // The world sends no rays: each runs to the reach its blows fall off
    // over, or to the first wall (or creature) on it.
    (void)playWave(spellId, from, spellRadiusPixels(spellId, kWaveReachTiles), caster, ownCast);
    return;
  }
  if (sim::SpellAccess::isHeavyMissileSpell(spellId)) {
    show.heavyMissile(from, to, heavyMissilePalette(heavyMissileElement(spellId)));
    return;
  }
  if (isAreaBallSpell(spellId)) {
    show.areaBall(from, to, spellElement(spellId).value_or(DamageElement::death), spellRadiusPixels(spellId, 3));
    if (ownCast) {
      const Vector2 lands = show.stopped(from, to);
      showAreaBallBlows(spellId, lands, spellRadiusPixels(spellId, 3),
                        distance(from, lands) >= 1 ? flightSeconds(from, lands, kAreaBallSpeed) : 0, caster);
    }
    return;
  }
  switch (spellVisualFor(spellId)) {
    case SpellVisual::none:
    case SpellVisual::bond:
      return;
    case SpellVisual::missile:
      show.heavyMissile(from, to, heavyMissilePalette(spellElement(spellId).value_or(DamageElement::lightning)));
      return;
    case SpellVisual::areaBall:
      show.areaBall(from, to, spellElement(spellId).value_or(DamageElement::death), spellRadiusPixels(spellId, 3));
      return;
    case SpellVisual::chain:
      show.chain(from, {to});
      return;
    case SpellVisual::wave:
      show.burst(from, spellRadiusPixels(spellId, 3), spellElement(spellId).value_or(DamageElement::physical));
      return;
    case SpellVisual::heal: {
      // A heal on someone else shows on them; one on the caster bursts on it.
      const CreatureHandle healed = distance(from, to) > 8 ? creatureAt(to) : caster;
      if (spellId == ids::revive) {
        // The fallen rises in a green burst where it lay.
        const Vector2 at = healed ? creatureCentre(*healed.get()) : to;
        _fx.burst(at, 28.8, kReviveDarkArgb, kReviveLightArgb, 0.55, 20);
        _fx.light(at, kReviveGlowArgb, 0.6, 3);
      }
      if (healed) {
        // The breath's motes follow the world's word that it was laid on
        // someone (BreathOfForestTimers), not the cast.
        playBodyEffect(std::make_shared<ExuraEffect>(healed));
      } else if (spellId != ids::revive) {
        _fx.burst(distance(from, to) > 8 ? to : from, 14, kHealArgb, kHealInnerArgb, 0.5, 12);
      }
      return;
    }
    case SpellVisual::buff:
      if (caster && playBuffSparks(spellId, caster)) return;
      _fx.burst(from, 24, kBuffArgb, kBuffInnerArgb, 0.45, 16);
      if (caster) _fx.aura(caster, 10, kBuffArgb, 1.0);
      return;
    case SpellVisual::groundSlam:
    case SpellVisual::leap:
    case SpellVisual::pullPush:
      return;
    case SpellVisual::groundField:
      showGroundField(_fx, spellId, to);
      return;
  }
}

void SpellPlayback::showFinalTrap(const sim::SpellCastEvent& cast) {
  // The trap is armed on its caster's tile; the world names that tile when
  // the trap ends, but not always when it is armed, when the caster still
  // stands on it. A trap that ended, or one on a floor not shown, is no mark.
  const std::int64_t shown = _ports.shownFloor ? _ports.shownFloor() : 0;
  const std::int64_t floor = cast.floorId != 0 ? cast.floorId : shown;
  std::optional<Vector2> at;
  if (cast.buffActive && floor == shown) {
    if (cast.toTileX && cast.toTileY) {
      at = Vector2((static_cast<double>(*cast.toTileX) + 0.5) * 16, (static_cast<double>(*cast.toTileY) + 0.5) * 16);
    } else {
      std::optional<Vector2> centre;
      if (const Creature* c = _ports.figureOf ? _ports.figureOf(cast.actorId).get() : nullptr) {
        centre = creatureCentre(*c);
      } else if (_ports.worldPositionOf) {
        if (const auto p = _ports.worldPositionOf(cast.actorId)) centre = *p + Vector2(8, 8);
      }
      if (centre) at = Vector2((std::floor(centre->x / 16) + 0.5) * 16, (std::floor(centre->y / 16) + 0.5) * 16);
    }
  }
  const bool own = _ports.isLocalActor && _ports.isLocalActor(cast.actorId);
  _fx.finalTrapMark(cast.actorId, at, cast.buffSeconds, own);
}

CreatureHandle SpellPlayback::struckAt(Vector2 point, const SpellHitScope& scope) const {
  const CreatureManager* shown = _ports.creatures ? _ports.creatures() : nullptr;
  if (shown == nullptr) return {};
  // The world names a target by its tile: the creature in scope whose box
  // holds the tile's centre, the nearest centre of those.
  std::shared_ptr<Creature> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& c : shown->creatures()) {
    if (c == nullptr || !scope.mayStrike(*c)) continue;
    const Vector2 at = c->position();
    if (point.x < at.x || point.y < at.y || point.x > at.x + 16 || point.y > at.y + 16) continue;
    const double d = distance(creatureCentre(*c), point);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best != nullptr ? CreatureHandle(best) : CreatureHandle{};
}

void SpellPlayback::showLightningChain(std::int64_t spellId, Vector2 from, Vector2 to, const CreatureHandle& caster,
                                       const SpellShows& show) const {
  const SpellHitScope scope = hitScope(caster);
  const CreatureHandle first = struckAt(to, scope);
  const CreatureManager* shown = _ports.creatures ? _ports.creatures() : nullptr;
  if (!first || shown == nullptr) {
    show.chain(from, {to});
    return;
  }
  const sim::SpellDef* def = sim::Spells::def(spellId);
  const double radius = def != nullptr && def->areaRadius > 0 ? static_cast<double>(def->areaRadius) : 1.0;
  const std::int64_t jumps = def != nullptr ? def->chainJumps : 0;
  const std::optional<MapLayer> walls = this->walls();
  std::vector<Vector2> links;
  for (const CreatureHandle& link :
       lightningChain(first, shown->creatures(), radius, jumps, walls ? &*walls : nullptr, scope)) {
    if (const Creature* c = link.get()) links.push_back(creatureCentre(*c));
  }
  show.chain(from, links.empty() ? std::vector<Vector2>{to} : std::move(links));
}

void SpellPlayback::showArrowVolley(std::int64_t spellId, Vector2 from, Vector2 to, const CreatureHandle& caster,
                                    const SpellShows& show) const {
  const SpellHitScope scope = hitScope(caster);
  const CreatureHandle aimed = struckAt(to, scope);
  const CreatureManager* shown = _ports.creatures ? _ports.creatures() : nullptr;
  const Creature* shooter = caster.get();
  if (!aimed || shown == nullptr || shooter == nullptr) {
    show.arrow(from, to);
    return;
  }
  const sim::SpellDef* def = sim::Spells::def(spellId);
  const std::int64_t radius = def == nullptr ? 7 : def->areaRadius >= 1 ? def->areaRadius : def->range;
  const std::optional<MapLayer> walls = this->walls();
  // Every arrow is a flight of its own; a crowd is shown its nearest dozen.
  std::size_t arrows = 0;
  for (const CreatureHandle& v :
       arrowVolleyVictims(*shooter, aimed, shown->creatures(), radius, walls ? &*walls : nullptr, scope)) {
    const Creature* c = v.get();
    if (c == nullptr) continue;
    show.arrow(from, creatureCentre(*c));
    if (++arrows >= 12) break;
  }
}

SpellHitScope SpellPlayback::hitScope(const CreatureHandle& caster) const {
  return SpellHitScope{.floorId = _ports.shownFloor ? _ports.shownFloor() : 0,
                       .casterNetId = caster ? std::optional<std::int64_t>(caster.netId()) : std::nullopt,
                       .pvp = _ports.pvp && _ports.pvp()};
}

std::vector<WaveRay> SpellPlayback::playWave(std::int64_t spellId, Vector2 centre, double reach,
                                             const CreatureHandle& caster, bool ownCast) {
  const auto look = SpellFxLayer::waveLookOf(spellId);
  if (!look || !finite(centre) || !std::isfinite(reach)) return {};
  const std::optional<MapLayer> walls = this->walls();
  const CreatureManager* shown = _ports.creatures ? _ports.creatures() : nullptr;
  const std::span<const std::shared_ptr<Creature>> creatures =
      shown != nullptr ? std::span<const std::shared_ptr<Creature>>(shown->creatures())
                       : std::span<const std::shared_ptr<Creature>>();
  const SpellHitScope scope = hitScope(caster);
  std::vector<WaveRay> rays = WaveRays::build(centre, std::clamp(reach, 8.0, SpellFxLayer::kMaxRadius),
                                              walls ? &*walls : nullptr, creatures, scope, look->stopAtFirstHit);
  _fx.wave(centre, rays, *look);
  // Each blow is shown as the front reaches it, nearest first. A creature on
  // several rays takes a blow from each, but its look is shown once, and a
  // crowd shows the nearest: the layer's bound is for every effect at once.
  std::vector<std::pair<double, CreatureHandle>> blows;
  for (const WaveRay& ray : rays) {
    for (const WaveHit& hit : ray.hits) {
      const bool seen = std::any_of(blows.begin(), blows.end(), [&](const auto& b) {
        return b.second.netId() == hit.creature.netId();
      });
      if (!seen) blows.emplace_back(hit.distance / look->speed, hit.creature);
    }
  }
  std::stable_sort(blows.begin(), blows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  constexpr std::size_t kShownBlows = 12;
  if (blows.size() > kShownBlows) blows.resize(kShownBlows);
  const sim::SpellDef* def = sim::Spells::def(spellId);
  const double statusSeconds = def != nullptr ? std::clamp(def->buffDurationSeconds, 0.0, 10.0) : 0.0;
  namespace ids = sim::spell_ids;
  // The inferno's fireballs: every creature a blow or a fireball reaches
  // goes off once, its blast setting off those it reaches in turn.
  std::vector<std::int64_t> detonated;
  const sim::SpellDef* ball = sim::Spells::def(ids::greatFireball);
  const double ballTiles = ball != nullptr ? static_cast<double>(std::clamp<std::int64_t>(ball->areaRadius, 0, 12)) : 0;
  const auto detonate = [&](const CreatureHandle& first, double at) {
    std::vector<CreatureHandle> pending{first};
    while (!pending.empty() && detonated.size() < kShownBlows) {
      const CreatureHandle next = pending.back();
      pending.pop_back();
      const Creature* c = next.get();
      if (c == nullptr || std::find(detonated.begin(), detonated.end(), next.netId()) != detonated.end()) continue;
      detonated.push_back(next.netId());
      const MissilePalette p = areaBallPalette(DamageElement::fire);
      _fx.burstOn(next, ballTiles * 16, p.impactDark, p.impactLight, 0.75, 36, at);
      _fx.light(creatureCentre(*c), p.light, 0.85, ballTiles, at);
      for (const CreatureHandle& near :
           areaBallVictims(creatureCentre(*c), creatures, next, ballTiles, walls ? &*walls : nullptr, scope)) {
        if (near.netId() != next.netId()) pending.push_back(near);
      }
    }
  };
  for (const auto& [at, on] : blows) {
    const Creature* c = on.get();
    if (c == nullptr) continue;
    const Vector2 middle = creatureCentre(*c);
    if (spellId == 9026) {
      // The death wave leaves its shards on whatever it strikes, on every screen.
      _fx.deathWaveImpactOn(on, at * look->speed, at);
      continue;
    }
    if (!ownCast) continue;
    switch (spellId) {
      case 9028:  // ice wave: frozen where it stands
        if (statusSeconds >= 0.1) _fx.frostAura(on, statusSeconds, at);
        break;
      case 9029:  // flash wave: dazed, then struck three times from above
        if (statusSeconds >= 0.1) {
          _fx.confusionAura(on, statusSeconds, at);
          for (int k = 1; k <= 3; ++k) {
            const double strike = at + k * statusSeconds;
            _fx.boltOn(on, {middle - Vector2(0, 128), middle}, 0xFFFFD040, 0xFFFFFBE0, 0.08, 0.2, strike);
            _fx.burstOn(on, 14, 0xFFB8860B, 0xFFFFF0A0, 0.4, 14, strike + 0.08);
            _fx.light(middle, 0x8CFFDC3C, 0.35, 2.2, strike + 0.08);
          }
        }
        break;
      case 9030:  // inferno: it goes off, then scorches
        detonate(on, at);
        if (statusSeconds >= 0.1) {
          for (int k = 1; k <= 3; ++k) {
            _fx.burstOn(on, 16, 0xFFFF5500, 0xFFFFDD55, 0.35, 10, at + k * statusSeconds);
            _fx.light(middle, 0x78FF5A14, 0.3, 1.6, at + k * statusSeconds);
          }
        }
        break;
      default:
        break;
    }
  }
  return rays;
}

void SpellPlayback::showHailstormFreeze(Vector2 centre, int tiles, double delay, double seconds,
                                        const CreatureHandle& caster, bool ownCast) {
  const CreatureManager* shown = _ports.creatures ? _ports.creatures() : nullptr;
  if (shown == nullptr || !(seconds >= 0.1) || !std::isfinite(seconds)) return;
  SpellHitScope scope = hitScope(caster);
  // Only the caster's own hail reaches other players, and only in a fight.
  scope.pvp = scope.pvp && ownCast;
  std::size_t looks = 0;
  for (const auto& c : shown->creatures()) {
    if (c == nullptr || !scope.mayStrike(*c) || !inChebyshevRadius(*c, centre, tiles)) continue;
    if (++looks > 12) break;
    _fx.frostAura(CreatureHandle(c), std::min(seconds, 10.0), std::max(delay, 0.01));
  }
}

void SpellPlayback::showAreaBallBlows(std::int64_t spellId, Vector2 point, double radiusPixels, double delay,
                                      const CreatureHandle& caster) {
  // Only the balls that leave a status show it on their victims here; the
  // world's reports bring the numbers.
  const std::uint32_t argb = spellId == 9025 ? 0xFFCE93D8
                             : spellId == 9043                         ? 0xFFE02050
                                                                       : 0;
  if (argb == 0) return;
  const sim::SpellDef* def = sim::Spells::def(spellId);
  const double seconds = def != nullptr ? std::clamp(def->buffDurationSeconds, 0.0, 10.0) : 0.0;
  if (seconds < 0.1) return;
  const CreatureManager* shown = _ports.creatures ? _ports.creatures() : nullptr;
  if (shown == nullptr) return;
  const std::optional<MapLayer> walls = this->walls();
  const std::vector<CreatureHandle> victims =
      areaBallVictims(point, shown->creatures(), {}, radiusPixels / 16, walls ? &*walls : nullptr, hitScope(caster));
  std::size_t shownLooks = 0;
  for (const CreatureHandle& v : victims) {
    if (++shownLooks > 12) break;
    if (spellId == 9025) _fx.confusionAura(v, seconds, std::max(delay, 0.01));
    else _fx.bleedingAura(v, seconds, std::max(delay, 0.01));
  }
}

// The blood aura stays as long as its buff lasts.
static double bloodAuraSeconds() {
  const sim::SpellDef* def = sim::Spells::def(sim::spell_ids::bloodAura);
  return def != nullptr && def->buffDurationSeconds > 0 ? def->buffDurationSeconds : 3.0;
}

bool SpellPlayback::playBuffSparks(std::int64_t spellId, const CreatureHandle& caster) {
  switch (spellId) {
    case kHasteSpell:
    case kStrongHasteSpell:
      playBodyEffect(std::make_shared<HasteEffect>(caster, spellId == kStrongHasteSpell));
      return true;
    case kWeakLightSpell:
    case kGreatLightSpell:
      playBodyEffect(std::make_shared<GreatLightEffect>(caster));
      return true;
    case sim::spell_ids::conjureSummon:
      playBodyEffect(std::make_shared<ExuraEffect>(caster, ExuraEffect::kSummonBloomArgb, ExuraEffect::kSummonSparkArgb));
      return true;
    case sim::spell_ids::bloodAura: {
      const sim::SpellDef* def = sim::Spells::def(spellId);
      const int tiles = def != nullptr ? static_cast<int>(std::clamp<std::int64_t>(def->areaRadius, 0, 12)) : 2;
      _fx.bloodAura(caster, tiles, bloodAuraSeconds());
      return true;
    }
    default:
      return false;
  }
}

CreatureHandle SpellPlayback::creatureAt(Vector2 point) const {
  const CreatureManager* shown = _ports.creatures ? _ports.creatures() : nullptr;
  if (shown == nullptr) return {};
  for (const auto& c : shown->creatures()) {
    if (c != nullptr && c->alive() && distance(creatureCentre(*c), point) <= 8) return CreatureHandle(c);
  }
  return {};
}

void SpellPlayback::playMonsterCast(const sim::MonsterRangedCastEvent& cast, std::optional<Vector2> start) {
  const Vector2 from = start && finite(*start) ? *start : Vector2(cast.fromWorldX, cast.fromWorldY);
  const Vector2 to(cast.toWorldX, cast.toWorldY);
  if (!finite(from) || !finite(to)) return;
  const std::optional<MapLayer> walls = this->walls();
  SpellShows show{_projectiles, _fx, walls ? &*walls : nullptr};
  const DamageElement element = spellElement(cast.spellId).value_or(DamageElement::physical);
  // An arrow first, whatever else the report says of itself.
  if (cast.isArrow) {
    show.arrow(from, to);
    return;
  }
  if (cast.isCone) {
    Vector2 direction(cast.dirX, cast.dirY);
    if (!finite(direction) || distance(direction, Vector2(0, 0)) < 1e-9) direction = to - from;
    const double half = std::isfinite(cast.coneHalfAngleRadians)
                            ? std::clamp(cast.coneHalfAngleRadians, 0.0, std::numbers::pi / 2)
                            : 0.0;
    _projectiles.launchBreath(from, direction, static_cast<int>(std::clamp<std::int64_t>(cast.coneRangeTiles, 0, 16)),
                              half, coneArgb(element));
    return;
  }
  if (cast.spellId == kChainLightningSpell) {
    // A monster's chain strikes its one mark: a bolt, no burst where it lands.
    _fx.bolt({from, to}, kLightningArgb, kPaleArgb, 0.07, 0.1);
    return;
  }
  if (std::isfinite(cast.radiusWorld) && cast.radiusWorld > 0) {
    show.areaBall(from, to, element, std::min(cast.radiusWorld, SpellFxLayer::kMaxRadius));
    return;
  }
  if (cast.spellId == kHeavyDeathMissileSpell) {
    show.deathBolt(from, to);
    return;
  }
  show.heavyMissile(from, to, heavyMissilePalette(element));
}

void SpellPlayback::playBodyEffect(std::shared_ptr<engine::Component> effect) {
  (void)addBoundedEffect(_fx, std::move(effect));
}

void SpellPlayback::playPeerFx(const PeerSpellFx& fx) {
  const Vector2 from(fx.fromX, fx.fromY);
  const Vector2 to(fx.toX, fx.toY);
  if (!finite(from) || !finite(to)) return;
  // The sound first, for every kind, also the ones not drawn.
  audio::GameSfx::remoteShot(fx.kind, fx.floorId, fx.fromX / 16, fx.fromY / 16);
  const CreatureHandle caster = fx.peerId && _ports.figureOf ? _ports.figureOf(*fx.peerId) : CreatureHandle{};
  const Creature* body = caster.get();
  const Vector2 casterCentre = body != nullptr ? creatureCentre(*body) : from;
  const std::string_view kind = fx.kind;
  const std::optional<MapLayer> walls = this->walls();
  SpellShows show{_projectiles, _fx, walls ? &*walls : nullptr};
  namespace ids = sim::spell_ids;
  if (isHeavyMissileNetKind(kind)) {
    show.heavyMissile(from, to, heavyMissilePalette(heavyMissileElementFromNetKind(kind)));
  } else if (kind == "sd") {
    show.heavyMissile(from, to, heavyMissilePalette(DamageElement::death));
  } else if (kind == "hdm") {
    show.deathBolt(from, to);
  } else if (kind == "shuriken_throw") {
    show.heavyMissile(from, to, shurikenPalette());
  } else if (isAreaBallNetKind(kind)) {
    show.areaBall(from, to, areaBallElementFromNetKind(kind), recordRadius(fx, 48));
  } else if (kindIs(kind, "wand")) {
    // A bare "wand" is the ice wand's.
    const std::uint32_t argb = kind == "wand" ? namedElementArgb("ice") : namedElementArgb(kind.substr(5));
    _projectiles.launch(ProjectileKind::magicMissile, casterCentre, show.stopped(casterCentre, to), argb);
  } else if (kind == "challenge") {
    show.challenge(from, recordTiles(fx, ids::challenge));
  } else if (kind == "enemy_pull") {
    show.pull(from, recordTiles(fx, ids::enemyPull));
  } else if (kind == "enemy_push") {
    show.push(from, recordTiles(fx, ids::enemyPush));
  } else if (kind == "rock_throw") {
    show.rockThrow(from, to);
  } else if (kind == "force_of_nature") {
    show.forceOfNature(from, to, static_cast<int>(std::clamp(std::lround(recordRadius(fx, 48) / 16), 1L, 12L)));
  } else if (kind == "hailstorm") {
    const int tiles = static_cast<int>(std::clamp(std::lround(recordRadius(fx, 64) / 16), 1L, 12L));
    show.hailstorm(from, to, tiles);
    // Another's hail freezes the monsters in its square on this screen too.
    showHailstormFreeze(to, tiles, distance(from, to) >= 1 ? flightSeconds(from, to, kHeavyMissileSpeed) : 0, 6.0,
                        caster, false);
  } else if (kind == "wild_growth" || kind == "magic_wall") {
    const bool wall = kind == "magic_wall";
    const sim::SpellDef* def = sim::Spells::def(wall ? ids::magicWall : ids::wildGrowth);
    const double seconds = def != nullptr && def->buffDurationSeconds > 0 ? def->buffDurationSeconds : 5.0;
    const int tiles = wall ? 0 : static_cast<int>(std::clamp(std::lround(recordRadius(fx, 16) / 16), 0L, 12L));
    if (!wall) _fx.burst(to, (1.2 + tiles) * 16, 0xFF5D4037, 0xFF8BC34A, 0.5, 16);
    _fx.field(to, tiles, wall ? SpellFxLayer::FieldLook::wall : SpellFxLayer::FieldLook::growth, seconds);
  } else if (kind == "death_wave" || kind == "ice_wave" || kind == "flash_wave" || kind == "inferno_wave") {
    const std::int64_t spell = kind == "death_wave"   ? 9026
                               : kind == "ice_wave"   ? 9028
                               : kind == "flash_wave" ? 9029
                                                      : 9030;
    // The record's radius is the sender's longest ray; the rays are this
    // client's own, over the creatures it shows, and strike nobody.
    (void)playWave(spell, from, recordRadius(fx, spellRadiusPixels(spell, kWaveReachTiles)), caster, false);
  } else if (kind == "lightning") {
    show.lightning(from, to);
  } else if (kind == "chain") {
    std::vector<Vector2> links;
    for (std::size_t i = 0; i + 1 < fx.points.size() && links.size() < 16; i += 2) {
      links.emplace_back(fx.points[i], fx.points[i + 1]);
    }
    if (links.empty()) links.push_back(to);
    show.chain(from, std::move(links));
  } else if (kind == "exura" || kind == "potion_hp" || kind == "potion_mana" || kind == "blood_aura") {
    // These show on the caster's figure; without one, only the sound.
    if (body == nullptr) return;
    // Another player's drink and heal play the same sparks as the hero's own.
    if (kind == "potion_mana") playBodyEffect(PotionEffect::mana(caster));
    else if (kind == "potion_hp") playBodyEffect(PotionEffect::health(caster));
    else if (kind == "exura") playBodyEffect(std::make_shared<ExuraEffect>(caster));
    else _fx.bloodAura(caster, static_cast<int>(std::lround(recordTiles(fx, ids::bloodAura))), bloodAuraSeconds());
  } else if (kind == "deny_death") {
    _fx.burst(body != nullptr ? casterCentre : to, 28.8, kHealArgb, kHealInnerArgb, 0.55, 20);
    if (body != nullptr) _fx.aura(caster, 10, kHealArgb, 0.8);
  } else if (kind == "arrow" || kind == "achilles_heel") {
    show.arrow(casterCentre, to);
  } else if (kind == "ground_slam") {
    const double radius = recordRadius(fx, spellRadiusPixels(ids::groundSlam, 4));
    if (body == nullptr) {
      show.groundSlam(to, radius);
      return;
    }
    // The player hops where it stands; the slam lands with it. The record's
    // points are centres, the figure stands by its tile's corner.
    SpellFxLayer* layer = &_fx;
    caster.get()->playHopArc(body->position(), [layer, to, radius] {
      layer->burst(to, radius, kRockDarkArgb, kRockLightArgb, 0.55, 28);
      layer->light(to, kRockGlowArgb, 0.45, radius / 16);
    });
  } else if (kind == "leap") {
    // Without the player's figure there is nothing to carry.
    if (body == nullptr) return;
    const Vector2 corner(kTileSize / 2, kTileSize / 2);
    caster.get()->playLeapArc(from - corner, to - corner);
  }
}

}  // namespace quill::client
