/*
 * Decides what a stair under the hero does and carries a floor change through its stages.
 * decideStair only reads its arguments and answers; FloorChange holds the state and does its work
 * through the Ports callbacks, a missing one being skipped. changeFloor prepares, switches and
 * rolls back in one call, and for a floor that had to be built it leaves pending flags behind.
 * update, called with the same clock, then works those flags off one step per call, ends the veil
 * and starts a waiting request.
 */
#include "components/game/world/floor_change.h"

#include <exception>

#include "imports/headless_floors.h"
#include "sim/map/instance_entrance.h"

namespace quill::client {

StairDecision decideStair(const sim::HeadlessStairLink* stair, const StairContext& c) {
  if (stair == nullptr || c.floorChangeInFlight || c.heroDead) return {};
  const bool opensInstance = stair->opensInstance.has_value() && !stair->opensInstance->empty();
  // An empty class name counts as an ordinary stair, and fight status does not hold back an
  // instance entrance.
  if (!opensInstance && c.fightStatusRemainingSeconds > 0 && c.landingIsNonPvp) {
    return {StairDecision::Kind::refused, "Cannot change zones while fight status is active.", {}};
  }
  if (opensInstance) {
    const std::int64_t required = sim::InstanceEntranceAuthority::requiredLevelForClass(*stair->opensInstance);
    if (c.heroLevel < required) {
      return {StairDecision::Kind::refused, "Level " + std::to_string(required) + " required", {}};
    }
    return {StairDecision::Kind::enterInstance, {}, *stair->opensInstance};
  }
  return {StairDecision::Kind::changeFloor, {}, {}};
}

bool FloorChange::changeFloor(std::int64_t floorId, std::int64_t x, std::int64_t y, double now) {
  if (_inFlight) {
    // A later request overwrites an earlier one, so only the newest destination survives until
    // update picks it up.
    _waiting = Request{floorId, x, y};
    return false;
  }
  if (floorId == _floorId) {
    if (_ports.placeHero) _ports.placeHero(floorId, x, y);
    return true;
  }
  const std::int64_t from = _floorId;
  // Set before any port runs, so a change requested from inside a port is queued instead of
  // nesting.
  _inFlight = true;
  if (_ports.beginVeil) _ports.beginVeil(_ports.floorName ? _ports.floorName(floorId) : std::string());
  // Nothing of the floor being left is touched until the new floor stands.
  bool materialised = false;
  try {
    materialised = _ports.prepare ? _ports.prepare(floorId) : true;
  } catch (const std::exception& e) {
    _lastFailure = "changeFloor failed (" + std::to_string(from) + " → " + std::to_string(floorId) + "): " + e.what();
    if (_ports.diagnostic) _ports.diagnostic(_lastFailure);
    endVeil();
    return false;
  }
  bool lootStashed = false;
  try {
    if (_ports.stashLoot) _ports.stashLoot(from);
    // Reached only when the stash did not throw; the rollback restores loot only then.
    lootStashed = true;
    if (_ports.parkMonsters) _ports.parkMonsters(from);
    _floorId = floorId;
    if (_ports.placeHero) _ports.placeHero(floorId, x, y);
  } catch (const std::exception& e) {
    _lastFailure = "changeFloor failed (" + std::to_string(from) + " → " + std::to_string(floorId) + "): " + e.what();
    if (_ports.diagnostic) _ports.diagnostic(_lastFailure);
    // Back on the old floor with its loot on the ground.
    _floorId = from;
    if (lootStashed && _ports.restoreLoot) {
      // A restore that throws is logged here, so the veil still ends and the client is not left in
      // flight.
      try {
        _ports.restoreLoot(from);
      } catch (const std::exception& restore) {
        if (_ports.diagnostic) _ports.diagnostic(std::string("restoring the loot failed: ") + restore.what());
      }
    }
    endVeil();
    return false;
  }
  // For a floor just built at 10 s, the veil may end from 10.45 s and presentation is forced from
  // 13 s.
  _veilEndsAt = materialised ? now : now + kMinimumVeilSeconds;
  if (materialised) {
    endVeil();
    bindNav(floorId);
    present(floorId);
    return true;
  }
  _navPending = true;
  _presentPending = true;
  _presentBy = now + kMaximumVeilSeconds;
  return true;
}

void FloorChange::bindNav(std::int64_t floorId) {
  try {
    if (_ports.bindNav) _ports.bindNav(floorId);
  } catch (const std::exception& e) {
    if (_ports.diagnostic)
      _ports.diagnostic("binding the floor's grid failed (" + std::to_string(floorId) + "): " + e.what());
  }
}

void FloorChange::present(std::int64_t floorId) {
  try {
    if (_ports.restoreLoot) _ports.restoreLoot(floorId);
    if (_ports.present) _ports.present(floorId);
  } catch (const std::exception& e) {
    if (_ports.diagnostic) {
      _ports.diagnostic("deferFloorChangePresentation failed (" + std::to_string(floorId) + "): " + e.what());
    }
  }
}

void FloorChange::update(double now) {
  if (_inFlight && _navPending) {
    // Cleared before the call, so a grid that fails to bind is logged once and not retried every
    // frame.
    _navPending = false;
    bindNav(_floorId);
    return;
  }
  if (_inFlight && _presentPending) {
    // Each step on a frame of its own: the grid's, the presentation's, then
    // (at the earliest on the next) the first frame the floor is drawn.
    if (now >= _presentBy || !_ports.ready || _ports.ready(_floorId)) {
      _presentPending = false;
      present(_floorId);
    }
    return;
  }
  if (_inFlight && now >= _veilEndsAt) endVeil();
  if (!_inFlight && _waiting) {
    const Request next = *_waiting;
    // The request is copied and cleared first, because changeFloor may store a new one.
    _waiting.reset();
    (void)changeFloor(next.floorId, next.x, next.y, now);
  }
}

void FloorChange::endVeil() {
  // Makes a repeated call harmless: the port hears of one end per change.
  if (!_inFlight) return;
  _inFlight = false;
  if (_ports.endVeil) _ports.endVeil();
}

}  // namespace quill::client
