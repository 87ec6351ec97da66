#include "components/game/world/spell_playback.h"
#include "components/game/world/spell_playback_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "audio/game_audio.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/effect_contract.h"
#include "components/game/effects/spell_effects.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/spells/spell_palettes.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {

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
      on->field(at, tiles, SpellFxLayer::FieldLook::vines, SpellFxLayer::kVineFieldSeconds);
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
  return playBelow(floor, to, to, [&](SpellPlayback& there) { showGroundField(there._fx, cast.spellId, to); });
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
  if (sim::VirtualPlayerAuthority::isVirtualPlayerId(cast.actorId) &&
      sim::Spells::authoritativeSpellVfxKind(cast.spellId) == "buff") {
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
  if (sim::Spells::isAreaBall(spellId)) {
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
          // The bolts are laid now and bound to the creature: each falls
          // where it then stands, and none on one that has fallen or gone.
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
    case sim::spell_ids::denyDeath:
      // Deny death comes up in a violet burst and a brief glow; the crest
      // on the hero is its own (the hero plays it as the buff starts).
      if (const Creature* c = caster.get()) {
        const Vector2 centre = creatureCentre(*c);
        _fx.burst(centre, kDenyDeathBurstRadius, kDenyDeathBurstArgb, kDenyDeathBurstInnerArgb, kDenyDeathBurstSeconds,
                  kDenyDeathBurstSparks);
        _fx.light(centre, kDenyDeathLightArgb, kDenyDeathLightSeconds, kDenyDeathLightRadiusTiles);
      }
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
  const std::int64_t shown = _ports.shownFloor ? _ports.shownFloor() : 0;
  if (cast.floorId != 0 && cast.floorId != shown) {
    // Where it lands shows first, as for a player's cast there.
    (void)playBelow(cast.floorId, to, from, [&](SpellPlayback& there) { there.playMonsterCast(cast, from); });
    return;
  }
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
  if (_ports.addFx && effect != nullptr) (void)_ports.addFx(std::move(effect));
}

void SpellPlayback::playPeerFx(const PeerSpellFx& fx) {
  const Vector2 from(fx.fromX, fx.fromY);
  const Vector2 to(fx.toX, fx.toY);
  if (!finite(from) || !finite(to)) return;
  // The sound first, for every kind, also the ones not drawn.
  audio::GameSfx::remoteShot(fx.kind, fx.floorId, fx.fromX / 16, fx.fromY / 16);
  const std::int64_t shown = _ports.shownFloor ? _ports.shownFloor() : 0;
  if (fx.floorId == shown) {
    showPeerFx(fx);
    return;
  }
  (void)playBelow(fx.floorId, to, from, [&fx](SpellPlayback& there) { there.showPeerFx(fx); });
}

void SpellPlayback::showPeerFx(const PeerSpellFx& fx) {
  const Vector2 from(fx.fromX, fx.fromY);
  const Vector2 to(fx.toX, fx.toY);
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
