// Spells cast on a floor seen below through the holes of the shown one.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "components/game/creatures/projectile_layer.h"
#include "components/game/world/spell_playback.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_access.h"

namespace quill::client {

ProjectileLayer& SpellFxLayer::flights() {
  if (_flights == nullptr) {
    _flights = std::make_shared<ProjectileLayer>();
    (void)engine::Component::add(_flights);
  }
  return *_flights;
}

bool SpellPlayback::flightShowsBelow(std::int64_t spellId) {
  if (SpellFxLayer::waveLookOf(spellId) || sim::SpellAccess::isHeavyMissileSpell(spellId)) return true;
  switch (spellVisualFor(spellId)) {
    case SpellVisual::missile:
    case SpellVisual::areaBall:
    case SpellVisual::chain:
    case SpellVisual::wave:
      return true;
    default:
      return false;
  }
}

bool SpellPlayback::playFlightBelow(const sim::SpellCastEvent& cast, std::int64_t floor) {
  if (!_ports.floorBelowFx || !flightShowsBelow(cast.spellId)) return false;
  std::optional<engine::Vector2> from;
  if (_ports.floorPositionOf) {
    if (const auto at = _ports.floorPositionOf(cast.actorId, floor)) from = *at + engine::Vector2(8, 8);
  }
  std::optional<engine::Vector2> to;
  if (cast.toTileX && cast.toTileY) {
    to = engine::Vector2((static_cast<double>(*cast.toTileX) + 0.5) * 16,
                         (static_cast<double>(*cast.toTileY) + 0.5) * 16);
  }
  if (!from && !to) return false;
  const engine::Vector2 start = from.value_or(*to);
  const engine::Vector2 end = to.value_or(start);
  // Where it lands shows first; a shot that leaves a hole for the floor's
  // dark is still seen as it goes.
  return playBelow(floor, end, start, [&](SpellPlayback& there) {
    there.playSpellVisual(cast.spellId, start, end, CreatureHandle{}, false);
  });
}

bool SpellPlayback::playBelow(std::int64_t floor, engine::Vector2 at, engine::Vector2 alt,
                              const std::function<void(SpellPlayback& there)>& play) {
  if (!_ports.floorBelowFx) return false;
  SpellFxLayer* below = _ports.floorBelowFx(floor, at);
  if (below == nullptr && (at.x != alt.x || at.y != alt.y)) below = _ports.floorBelowFx(floor, alt);
  if (below == nullptr) return false;
  // The floor's own effects and flights take it: nobody of the shown floor
  // stands in its way, and the walls of the floor over it stop nothing.
  // What it puts on a body there goes through the creature manager, which
  // keeps it with that floor's effects.
  Ports ports{.shownFloor = [floor] { return floor; }, .addFx = _ports.addFx};
  if (_ports.figureOnFloor) {
    ports.figureOf = [figureOnFloor = _ports.figureOnFloor, floor](const std::string& id) {
      return figureOnFloor(id, floor);
    };
  }
  SpellPlayback there(below->flights(), *below, std::move(ports));
  if (_ports.onFloor) {
    _ports.onFloor(floor, [&] { play(there); });
  } else {
    play(there);
  }
  return true;
}

}  // namespace quill::client
