// The spell effect layer's bursts, auras, bolts and waves, its lights and
// glows, and its frame: how effects age and are drawn over the actors.
#include "components/game/world/spell_playback.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "components/game/character/hero_channels.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/effect_contract.h"
#include "components/game/effects/spell_effects.h"
#include "components/game/effects/status_auras.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/world/spell_playback_internal.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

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
  // A lasting field is kept with its floor, wherever the world puts it; the
  // pillar's eruption is over in a moment and stays here with its column.
  if (effect.kind == Kind::field && effect.look != FieldLook::pillar && _placeField) {
    auto kept = std::make_shared<Effect>(std::move(effect));
    if (_placeField(kept)) {
      std::erase_if(_placed, [](const std::weak_ptr<Effect>& f) { return f.expired(); });
      _placed.push_back(kept);
    }
    return;
  }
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
    // The effects of the floor left end with it; its placed fields burn on
    // where the world keeps them.
    if (_floor != now) clear();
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
    if (e.kind == Kind::field) {
      stepField(e, dt, true);
      continue;
    }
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
      continue;
    }
    e.age += dt;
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

}  // namespace quill::client
