#include "components/game/world/spell_playback.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "audio/game_audio.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/character/hero_channels.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "engine/rendering/canvas.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

using engine::Color;
using engine::Paint;
using engine::Vector2;

constexpr std::uint32_t kHealArgb = 0xFF7CFF9A;
constexpr std::uint32_t kHealInnerArgb = 0xFFE8FFE8;
constexpr std::uint32_t kBuffArgb = 0xFFFFE08A;
constexpr std::uint32_t kEarthArgb = 0xFFB08A58;
constexpr std::uint32_t kLightningArgb = 0xFF8AB8FF;
constexpr std::uint32_t kPaleArgb = 0xFFF4F8FF;
constexpr std::uint32_t kNatureArgb = 0xFF58C060;
constexpr std::uint32_t kHailArgb = 0xFFB8E4FF;
constexpr std::uint32_t kHeavyMissileArgb = 0xFFB070FF;
constexpr std::uint32_t kBloodArgb = 0xFFFF1744;
constexpr std::uint32_t kManaArgb = 0xFF4A7CFF;
constexpr std::uint32_t kPushArgb = 0xFFE0E0E0;

bool finite(Vector2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

double distance(Vector2 a, Vector2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

std::uint32_t elementArgb(std::int64_t spellId, std::uint32_t fallback) {
  const auto element = sim::Spells::elementForSpell(spellId);
  if (!element) return fallback;
  return ProjectileLayer::wandArgb(damageElementFromName(sim::damageElementName(*element)));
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
double recordTilesAsPixels(const PeerSpellFx& fx, std::int64_t spellId) {
  if (fx.radius > 0 && std::isfinite(fx.radius)) return std::round(std::min(fx.radius, 12.0)) * 16;
  return spellRadiusPixels(spellId, 1);
}

bool kindIs(std::string_view kind, std::string_view name) {
  return kind == name || (kind.size() > name.size() && kind.substr(0, name.size()) == name && kind[name.size()] == '_');
}

double flightSeconds(Vector2 from, Vector2 to, double speed) {
  return std::min(ProjectileLayer::kMaxFlightSeconds, distance(from, to) / speed);
}

}  // namespace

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
    case sim::spell_ids::wildGrowth:
      return Look::vines;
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
  effect.delay = std::clamp(effect.delay, 0.0, ProjectileLayer::kMaxFlightSeconds);
  effect.sparks = std::clamp(effect.sparks, 0, 32);
  _effects.push_back(std::move(effect));
  while (_effects.size() > kMaxEffects) _effects.pop_front();
}

void SpellFxLayer::burst(Vector2 centre, double radius, std::uint32_t argb, std::uint32_t innerArgb, double seconds,
                         int sparks, double delay) {
  add(Effect{.kind = Kind::burst,
             .centre = centre,
             .radius = radius,
             .argb = argb,
             .innerArgb = innerArgb,
             .sparks = sparks,
             .seconds = seconds,
             .delay = delay});
}

void SpellFxLayer::aura(CreatureHandle follow, double radius, std::uint32_t argb, double seconds) {
  const Creature* c = follow.get();
  if (c == nullptr) return;
  add(Effect{.kind = Kind::aura,
             .centre = creatureCentre(*c),
             .follow = std::move(follow),
             .radius = radius,
             .argb = argb,
             .innerArgb = argb,
             .seconds = seconds});
}

void SpellFxLayer::bolt(std::vector<Vector2> points, std::uint32_t argb, double seconds) {
  std::erase_if(points, [](Vector2 p) { return !finite(p); });
  if (points.size() < 2) return;
  // What a record can make the layer draw: a chain of at most 16 hops.
  if (points.size() > 17) points.resize(17);
  const Vector2 start = points.front();
  add(Effect{.kind = Kind::bolt,
             .centre = start,
             .points = std::move(points),
             .argb = argb,
             .innerArgb = kPaleArgb,
             .seconds = seconds});
}

void SpellFxLayer::field(Vector2 centre, int radiusTiles, FieldLook look, double seconds) {
  static constexpr std::uint32_t kOuter[] = {0xFFFF6A1E, 0xFF4A7CFF, 0xFF9AD8FF, 0xFFFF8A20, 0xFF5CB85A, 0xFF7A5AA8};
  static constexpr std::uint32_t kInner[] = {0xFFFFD27A, 0xFFB8CCFF, 0xFFE8F8FF, 0xFFFFE0A0, 0xFFC5E1A5, 0xFFD8C8F0};
  const auto i = static_cast<std::size_t>(look);
  add(Effect{.kind = Kind::field,
             .centre = centre,
             .radius = (radiusTiles + 0.5) * 16,
             .argb = kOuter[i],
             .innerArgb = kInner[i],
             .seconds = seconds,
             .look = look,
             .radiusTiles = radiusTiles});
}

void SpellFxLayer::renderField(engine::Canvas& canvas, const Effect& e) const {
  // The field's tiles, each lit a little apart so the ground reads as
  // burning, draining or frozen rather than one flat sheet; it fades in and
  // out over its first and last half second.
  const double fade = std::min({1.0, e.age / 0.3, (e.seconds - e.age) / 0.5});
  if (fade <= 0) return;
  const auto cx = static_cast<std::int64_t>(std::floor(e.centre.x / 16));
  const auto cy = static_cast<std::int64_t>(std::floor(e.centre.y / 16));
  const int r = e.look == FieldLook::wall ? 0 : e.radiusTiles;
  if (e.look == FieldLook::pillar && e.age < kPillarEruptSeconds) {
    // The mark: a ring on the ground that tightens until the pillar erupts.
    Paint ring;
    ring.style = engine::PaintingStyle::stroke;
    ring.strokeWidth = 2;
    const double t = e.age / kPillarEruptSeconds;
    ring.color = Color::fromArgb32(e.argb).withAlpha(0.5 + 0.5 * t);
    canvas.drawCircle(e.centre, std::max(6.0, e.radius * (1.0 - 0.3 * t)), ring);
    return;
  }
  if (e.look == FieldLook::wall) {
    const auto x = static_cast<double>(cx) * 16;
    const auto y = static_cast<double>(cy) * 16;
    Paint block;
    block.color = Color::fromArgb32(e.argb).withAlpha(0.85 * fade);
    canvas.drawRect(engine::Rect::fromLTWH(x + 1, y - 6, 14, 21), block);
    Paint rim;
    rim.style = engine::PaintingStyle::stroke;
    rim.strokeWidth = 1;
    rim.color = Color::fromArgb32(e.innerArgb).withAlpha(fade);
    canvas.drawRect(engine::Rect::fromLTWH(x + 1, y - 6, 14, 21), rim);
    return;
  }
  // The ground under the field in one sheet, then the tiles that flare now:
  // a few rectangles a frame however wide the field.
  const double left = static_cast<double>(cx - r) * 16;
  const double top = static_cast<double>(cy - r) * 16;
  const double side = (2.0 * r + 1) * 16;
  Paint sheet;
  sheet.isAntiAlias = false;
  sheet.color = Color::fromArgb32(e.argb).withAlpha(0.24 * fade);
  canvas.drawRect(engine::Rect::fromLTWH(left, top, side, side), sheet);
  Paint flare;
  flare.isAntiAlias = false;
  flare.color = Color::fromArgb32(e.innerArgb).withAlpha(0.22 * fade);
  for (std::int64_t ty = cy - r; ty <= cy + r; ++ty) {
    for (std::int64_t tx = cx - r; tx <= cx + r; ++tx) {
      const double phase = static_cast<double>(((tx * 7 + ty * 13) % 11 + 11) % 11) / 11.0;
      if (std::sin(e.age * 5 + phase * 6.283) < 0.6) continue;
      canvas.drawRect(engine::Rect::fromLTWH(static_cast<double>(tx) * 16, static_cast<double>(ty) * 16, 16, 16),
                      flare);
    }
  }
  Paint edge;
  edge.isAntiAlias = false;
  edge.style = engine::PaintingStyle::stroke;
  edge.strokeWidth = 1;
  edge.color = Color::fromArgb32(e.argb).withAlpha(0.6 * fade);
  canvas.drawRect(engine::Rect::fromLTWH(left, top, side, side), edge);
}

void SpellFxLayer::update(double dt) {
  if (_shownFloor) {
    const std::int64_t now = _shownFloor();
    if (_floor != now) _effects.clear();
    _floor = now;
  }
  if (!(dt > 0) || !std::isfinite(dt)) return;
  for (Effect& e : _effects) {
    if (e.delay > 0) {
      e.delay = std::max(0.0, e.delay - dt);
      continue;
    }
    e.age += dt;
    if (e.kind == Kind::aura) {
      // An aura on a creature that went ends with it.
      if (const Creature* c = e.follow.get()) {
        e.centre = creatureCentre(*c);
      } else {
        e.age = e.seconds;
      }
    }
  }
  std::erase_if(_effects, [](const Effect& e) { return e.delay <= 0 && e.age >= e.seconds; });
}

void SpellFxLayer::render(engine::Canvas& canvas) {
  for (const Effect& e : _effects) {
    if (e.delay > 0) continue;
    const double t = std::clamp(e.age / e.seconds, 0.0, 1.0);
    const double fade = 1 - t;
    switch (e.kind) {
      case Kind::burst: {
        // A ring that grows to the radius and fades, a soft core, and sparks
        // thrown out along it.
        Paint ring;
        ring.style = engine::PaintingStyle::stroke;
        ring.strokeWidth = 1.5;
        ring.color = Color::fromArgb32(e.argb).withAlpha(0.9 * fade);
        const double r = std::max(1.0, e.radius * (0.25 + 0.75 * t));
        canvas.drawCircle(e.centre, r, ring);
        Paint core;
        core.color = Color::fromArgb32(e.innerArgb).withAlpha(0.35 * fade);
        // The soft core at whole pixels, so the canvas draws it from the
        // circles it keeps rather than rasterizing a new one every frame.
        canvas.drawCircle(Vector2(std::round(e.centre.x), std::round(e.centre.y)), std::max(1.0, std::round(r * 0.6)),
                          core);
        // Sparks are two-pixel squares: a burst throws many, and a square
        // of the pixel art costs a fraction of a smoothed dot.
        Paint spark;
        spark.isAntiAlias = false;
        spark.color = Color::fromArgb32(e.innerArgb).withAlpha(fade);
        for (int i = 0; i < e.sparks; ++i) {
          const double a = 2 * std::numbers::pi * i / std::max(1, e.sparks) + e.radius * 0.01;
          const Vector2 at = e.centre + Vector2(std::cos(a), std::sin(a)) * (r * (0.7 + 0.3 * ((i * 7) % 5) / 4.0));
          canvas.drawRect(engine::Rect::fromLTWH(std::floor(at.x) - 1, std::floor(at.y) - 1, 2, 2), spark);
        }
        break;
      }
      case Kind::aura: {
        // A pulsing ring about the creature's feet.
        Paint ring;
        ring.style = engine::PaintingStyle::stroke;
        ring.strokeWidth = 1;
        const double pulse = 0.5 + 0.5 * std::sin(e.age * 9);
        ring.color = Color::fromArgb32(e.argb).withAlpha((0.35 + 0.4 * pulse) * std::min(1.0, fade * 4));
        canvas.drawCircle(e.centre, std::max(4.0, e.radius) * (0.9 + 0.1 * pulse), ring);
        break;
      }
      case Kind::field:
        renderField(canvas, e);
        break;
      case Kind::bolt: {
        // The hops appear one after another, then hold and fade together.
        const std::size_t hops = e.points.size() - 1;
        const std::size_t shown =
            std::max<std::size_t>(1, std::min(hops, static_cast<std::size_t>(std::ceil(t * 2 * hops))));
        // Hard-edged strokes, as the pixel art is drawn; smoothed ones cost
        // many times more for a bolt of a few frames.
        Paint glow;
        glow.isAntiAlias = false;
        glow.style = engine::PaintingStyle::stroke;
        glow.strokeWidth = 3;
        glow.color = Color::fromArgb32(e.argb).withAlpha(0.45 * fade);
        Paint line = glow;
        line.strokeWidth = 1;
        line.color = Color::fromArgb32(e.innerArgb).withAlpha(fade);
        for (std::size_t i = 0; i < shown; ++i) {
          const Vector2 a = e.points[i];
          const Vector2 b = e.points[i + 1];
          // One kink per hop, to the side, so a straight hop reads as lightning.
          const Vector2 d = b - a;
          const Vector2 mid = a + d * 0.5 + Vector2(-d.y, d.x) * (0.12 * ((i % 2) != 0U ? -1 : 1));
          canvas.drawLine(a, mid, glow);
          canvas.drawLine(mid, b, glow);
          canvas.drawLine(a, mid, line);
          canvas.drawLine(mid, b, line);
        }
        break;
      }
    }
  }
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
  });
  bridge.on<sim::EntityKilledEvent>([this](const sim::EntityKilledEvent& killed) {
    if (_bonds != nullptr) _bonds->victimGone(killed.entityId);
  });
}

bool SpellPlayback::playCast(const sim::SpellCastEvent& cast) {
  if (!cast.accepted) return false;
  // A buff wearing off, or switched off, is reported as a cast; nothing is thrown.
  if (!cast.buffKind.empty() && !cast.buffActive) return false;
  const std::int64_t shown = _ports.shownFloor ? _ports.shownFloor() : 0;
  const std::int64_t floor = cast.floorId != 0 ? cast.floorId : shown;
  if (floor != shown) return false;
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
  // The hero draws its own slam where it lands and its conjuring round it.
  if (local && (cast.spellId == sim::spell_ids::groundSlam || cast.spellId == sim::spell_ids::conjureSummon)) {
    return true;
  }
  playSpellVisual(cast.spellId, *from, to, caster);
  return true;
}

void SpellPlayback::playSpellVisual(std::int64_t spellId, Vector2 from, Vector2 to, const CreatureHandle& caster) {
  if (!finite(from) || !finite(to)) return;
  switch (spellVisualFor(spellId)) {
    case SpellVisual::none:
    case SpellVisual::bond:
      return;
    case SpellVisual::missile:
      _projectiles.launch(ProjectileKind::spellOrb, from, to, elementArgb(spellId, kHeavyMissileArgb));
      return;
    case SpellVisual::areaBall: {
      const std::uint32_t argb = elementArgb(spellId, kHeavyMissileArgb);
      _projectiles.launch(ProjectileKind::spellOrb, from, to, argb);
      _fx.burst(to, spellRadiusPixels(spellId, 2), argb, kPaleArgb, 0.45, 16,
                flightSeconds(from, to, ProjectileLayer::kOrbSpeed));
      return;
    }
    case SpellVisual::chain:
      _fx.bolt({from, to}, elementArgb(spellId, kLightningArgb), 0.3);
      _fx.burst(to, 12, kLightningArgb, kPaleArgb, 0.28, 10);
      return;
    case SpellVisual::wave:
      _fx.burst(from, spellRadiusPixels(spellId, 3), elementArgb(spellId, kPushArgb), kPaleArgb, 0.5, 20);
      return;
    case SpellVisual::heal:
      // A heal on someone else shows on them; one on the caster rings it.
      if (distance(from, to) > 8) {
        _fx.burst(to, 14, kHealArgb, kHealInnerArgb, 0.5, 12);
      } else if (caster) {
        _fx.aura(caster, 10, kHealArgb, 0.8);
      } else {
        _fx.burst(from, 14, kHealArgb, kHealInnerArgb, 0.5, 12);
      }
      return;
    case SpellVisual::buff:
      if (caster) {
        _fx.aura(caster, 10, elementArgb(spellId, kBuffArgb), 1.0);
      } else {
        _fx.burst(from, 12, kBuffArgb, kPaleArgb, 0.5, 10);
      }
      return;
    case SpellVisual::groundSlam:
      _fx.burst(from, spellRadiusPixels(spellId, 2), kEarthArgb, 0xFFE8D8B8, 0.45, 18);
      return;
    case SpellVisual::leap:
      _fx.burst(to, 12, kEarthArgb, 0xFFE8D8B8, 0.35, 8, 0.3);
      return;
    case SpellVisual::pullPush:
      _fx.burst(from, spellRadiusPixels(spellId, 2), spellId == sim::spell_ids::challenge ? kBloodArgb : kPushArgb,
                kPaleArgb, 0.4, 12);
      return;
    case SpellVisual::groundField: {
      const sim::SpellDef* def = sim::Spells::def(spellId);
      const int tiles = def != nullptr ? static_cast<int>(std::clamp<std::int64_t>(def->areaRadius, 0, 12)) : 1;
      const double seconds = def != nullptr && def->buffDurationSeconds > 0 ? def->buffDurationSeconds : 5.0;
      if (spellId == sim::spell_ids::forceOfNature) {
        // Thrown at its place, the vines take root where it lands.
        _projectiles.launch(ProjectileKind::spellOrb, from, to, kNatureArgb);
        _fx.burst(to, 25.6, 0xFF2E7D32, 0xFFC5E1A5, 0.45, 18, flightSeconds(from, to, ProjectileLayer::kOrbSpeed));
      } else if (spellId == sim::spell_ids::wildGrowth) {
        _fx.burst(to, (1.2 + tiles) * 16, 0xFF5D4037, 0xFF8BC34A, 0.5, 16);
      }
      _fx.field(to, tiles, groundFieldLook(spellId), seconds);
      return;
    }
  }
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
  namespace ids = sim::spell_ids;
  if (kindIs(kind, "hmm") || kind == "sd" || kind == "hdm") {
    _projectiles.launch(ProjectileKind::spellOrb, from, to,
                        kind == "hmm" ? kHeavyMissileArgb : namedElementArgb("death"));
  } else if (kind == "shuriken_throw") {
    _projectiles.launch(ProjectileKind::arrow, from, to, 0xFFC8C8D0);
  } else if (kindIs(kind, "gfb")) {
    _projectiles.launch(ProjectileKind::spellOrb, from, to, namedElementArgb("fire"));
    _fx.burst(to, recordRadius(fx, spellRadiusPixels(ids::greatFireball, 2)), namedElementArgb("fire"), 0xFFFFE0A0,
              0.45, 16, flightSeconds(from, to, ProjectileLayer::kOrbSpeed));
  } else if (kindIs(kind, "wand")) {
    // A bare "wand" is the ice wand's.
    const std::uint32_t argb = kind == "wand" ? namedElementArgb("ice") : namedElementArgb(kind.substr(5));
    _projectiles.launch(ProjectileKind::magicMissile, casterCentre, to, argb);
  } else if (kind == "challenge") {
    _fx.burst(from, recordTilesAsPixels(fx, ids::challenge), kBloodArgb, kPaleArgb, 0.4, 12);
  } else if (kind == "enemy_pull" || kind == "enemy_push") {
    _fx.burst(from, recordTilesAsPixels(fx, kind == "enemy_pull" ? ids::enemyPull : ids::enemyPush), kPushArgb,
              kPaleArgb, 0.4, 12);
  } else if (kind == "rock_throw") {
    _projectiles.launch(ProjectileKind::spellOrb, from, to, kEarthArgb);
    _fx.burst(to, 10, kEarthArgb, 0xFFE8D8B8, 0.38, 8, flightSeconds(from, to, ProjectileLayer::kOrbSpeed));
  } else if (kind == "force_of_nature" || kind == "hailstorm") {
    const bool hail = kind == "hailstorm";
    const double radius = recordRadius(fx, hail ? 64 : 48);
    const std::uint32_t argb = hail ? kHailArgb : kNatureArgb;
    // Thrown from afar it flies first; cast underfoot it lands at once.
    const double delay = distance(from, to) >= 1 ? flightSeconds(from, to, ProjectileLayer::kOrbSpeed) : 0;
    if (delay > 0) _projectiles.launch(ProjectileKind::spellOrb, from, to, argb);
    _fx.burst(to, radius, argb, kPaleArgb, 0.5, 18, delay);
    if (!hail) {
      // The vines stay where the spell landed, for the spell's time.
      const sim::SpellDef* def = sim::Spells::def(ids::forceOfNature);
      _fx.field(to, static_cast<int>(std::clamp(std::lround(radius / 16), 1L, 12L)), SpellFxLayer::FieldLook::vines,
                def != nullptr && def->buffDurationSeconds > 0 ? def->buffDurationSeconds : 5.0);
    }
  } else if (kind == "wild_growth" || kind == "magic_wall") {
    const bool wall = kind == "magic_wall";
    const sim::SpellDef* def = sim::Spells::def(wall ? ids::magicWall : ids::wildGrowth);
    const double seconds = def != nullptr && def->buffDurationSeconds > 0 ? def->buffDurationSeconds : 5.0;
    const int tiles = wall ? 0 : static_cast<int>(std::clamp(std::lround(recordRadius(fx, 16) / 16), 0L, 12L));
    if (!wall) _fx.burst(to, (1.2 + tiles) * 16, 0xFF5D4037, 0xFF8BC34A, 0.5, 16);
    _fx.field(to, tiles, wall ? SpellFxLayer::FieldLook::wall : SpellFxLayer::FieldLook::vines, seconds);
  } else if (kind == "death_wave" || kind == "ice_wave" || kind == "flash_wave" || kind == "inferno_wave") {
    const std::string_view element = kind == "death_wave"   ? "death"
                                     : kind == "ice_wave"   ? "ice"
                                     : kind == "flash_wave" ? "lightning"
                                                            : "fire";
    _fx.burst(from, recordRadius(fx, 48), namedElementArgb(element), kPaleArgb, 0.5, 20);
  } else if (kind == "lightning") {
    _fx.bolt({from, to}, kLightningArgb, 0.25);
    _fx.burst(to, 16, kLightningArgb, kPaleArgb, 0.4, 18);
  } else if (kind == "chain") {
    std::vector<Vector2> hops{from};
    for (std::size_t i = 0; i + 1 < fx.points.size(); i += 2) hops.emplace_back(fx.points[i], fx.points[i + 1]);
    if (hops.size() == 1) hops.push_back(to);
    for (std::size_t i = 1; i < hops.size() && i < 17; ++i)
      _fx.burst(hops[i], 12, kLightningArgb, 0xFFC8F4FF, 0.28, 10);
    _fx.bolt(std::move(hops), kLightningArgb, 0.3);
  } else if (kind == "exura" || kind == "potion_hp" || kind == "potion_mana" || kind == "blood_aura") {
    // These show on the caster's figure; without one, only the sound.
    if (body == nullptr) return;
    const std::uint32_t argb = kind == "potion_mana"  ? kManaArgb
                               : kind == "potion_hp"  ? kBloodArgb
                               : kind == "blood_aura" ? kBloodArgb
                                                      : kHealArgb;
    const double seconds = kind == "blood_aura" ? 3.0 : 0.8;
    _fx.aura(caster, kind == "blood_aura" ? recordTilesAsPixels(fx, ids::bloodAura) : 10, argb, seconds);
  } else if (kind == "deny_death") {
    _fx.burst(body != nullptr ? casterCentre : to, 28.8, kHealArgb, kHealInnerArgb, 0.55, 20);
    if (body != nullptr) _fx.aura(caster, 10, kHealArgb, 0.8);
  } else if (kind == "arrow" || kind == "achilles_heel") {
    _projectiles.launch(ProjectileKind::arrow, casterCentre, to, 0xFFD8D8D0);
  } else if (kind == "ground_slam") {
    _fx.burst(to, recordRadius(fx, spellRadiusPixels(ids::groundSlam, 2)), kEarthArgb, 0xFFE8D8B8, 0.45, 18);
  } else if (kind == "leap") {
    if (body != nullptr) _fx.burst(to, 12, kEarthArgb, 0xFFE8D8B8, 0.35, 8);
  }
}

}  // namespace quill::client
