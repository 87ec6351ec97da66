// Spells cast on a floor seen below through the holes of the shown one.
#include <cmath>
#include <memory>
#include <optional>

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
  SpellFxLayer* below = _ports.floorBelowFx(floor, end);
  if (below == nullptr && (start.x != end.x || start.y != end.y)) below = _ports.floorBelowFx(floor, start);
  if (below == nullptr) return false;
  // The floor's own effects and flights take it: nobody of the shown floor
  // stands in its way, and the walls of the floor over it stop nothing.
  SpellPlayback there(below->flights(), *below, Ports{.shownFloor = [floor] { return floor; }});
  there.playSpellVisual(cast.spellId, start, end, CreatureHandle{}, false);
  return true;
}

}  // namespace quill::client
