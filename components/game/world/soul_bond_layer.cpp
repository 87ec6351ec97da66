// The soul bond between a caster and the creature whose soul it consumes:
// who is bound, the world's reports that keep it, and its drawn stream.
#include "components/game/world/spell_playback.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "components/game/character/hero_channels.h"
#include "components/game/effects/effect_contract.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/world/spell_playback_internal.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

// Keeps at most one bond per caster and shows it both as a glow in the lighting and as a painted
// beam. Bonds come from one of two sources: the began, ticked, ended and victimGone reports, or,
// while followsWorld() holds, the channel list the world port fills in, and then those reports are
// ignored. update() settles the bonds first and calls syncStreams() after, so the glows follow the
// list, and render() draws from the same list.
SoulBondLayer::SoulBondLayer(Ports ports, std::int64_t priority)
    : engine::Component(priority), _ports(std::move(ports)) {}

// The pointer leads into _bonds itself, so it must not be kept across a call that adds or erases a
// bond.
SoulBondLayer::Bond* SoulBondLayer::find(const std::string& casterId) {
  const auto it = std::find_if(_bonds.begin(), _bonds.end(), [&](const Bond& b) { return b.casterId == casterId; });
  return it != _bonds.end() ? &*it : nullptr;
}

// Binds the caster to the tile it stands on now; null when the id is empty or no figure is found.
// The figure is looked up before the list is touched, so an unknown caster pushes no other bond
// out. Setting the victim is left to the caller.
SoulBondLayer::Bond* SoulBondLayer::start(const std::string& casterId) {
  if (casterId.empty()) return nullptr;
  const CreatureHandle caster = _ports.figureOf ? _ports.figureOf(casterId) : CreatureHandle{};
  const Creature* body = caster.get();
  if (body == nullptr) return nullptr;
  // A recast reuses the entry where it stands: it keeps its old victim until the caller writes
  // one, and its place in line for the eviction below.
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
  // A bond found here keeps its first tile. Taking the tile anew on every tick would let a walking
  // caster hold the channel.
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
  // A bond still without a victim stays, since an empty optional equals no id.
  std::erase_if(_bonds, [&](const Bond& b) { return b.victimId == victimId; });
}

bool SoulBondLayer::bonded(const std::string& casterId, std::int64_t victimId) const {
  return std::any_of(_bonds.begin(), _bonds.end(),
                     [&](const Bond& b) { return b.casterId == casterId && b.victimId == victimId; });
}

void SoulBondLayer::followWorld() {
  _scratch.clear();
  _ports.worldChannels(_scratch);
  // With a caster bound to 5 and the world now listing 7, the old pair goes here and the loop
  // below starts a new one on the caster's present tile. A caster whose figure is not found is
  // tried again on the next update.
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
  // The beam's clock wraps each hour: 3599.9 plus 0.2 gives 0.1. A NaN let in here would stay in
  // it for good.
  if (std::isfinite(dt) && dt > 0) _clock = std::fmod(_clock + dt, 3600.0);
  // The world's list decides alone here: the tile, victim and silence checks below are skipped.
  if (followsWorld()) {
    followWorld();
    syncStreams();
    return;
  }
  // A bad step counts as zero, so the checks still run. A NaN added to quiet would make its
  // comparison false from then on, and the bond could not time out.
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
  // The lighting layer was handed these same shared glows, so dropping our pointers need not end
  // them.
  for (Stream& s : _streams) s.glow->stop();
}

void SoulBondLayer::clear() {
  _bonds.clear();
  for (Stream& s : _streams) s.glow->stop();
  _streams.clear();
}

void SoulBondLayer::syncStreams() {
  std::erase_if(_streams, [&](Stream& s) {
    // A glow that is done while its bond still stands is dropped here, and a fresh one is made
    // below in the same call if the lighting is on.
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
    // The glow's callbacks hold copies of the handles, because a reference to the bond would
    // dangle once _bonds changes.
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

}  // namespace quill::client
