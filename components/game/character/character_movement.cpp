// The hero's movement of its own: following another player, hops and leaps,
// and stepping off a tile others stand on.
#include "components/game/character/character.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "components/game/bridge/solo_world.h"
#include "components/game/character/character_internal.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/world/world_root.h"
#include "sim/map/floor_ids.h"

namespace quill::client {

using engine::Vector2;

Creature* Character::followPeer() const {
  Creature* peer = _followPeer.get();
  // A player on another floor than the one shown is not followed there.
  if (peer == nullptr || peer->floorId() != _creature->floorId()) return nullptr;
  return peer;
}

void Character::toggleFollowNearestPeer() {
  if (dead()) return;
  const Creature* nearest = nullptr;
  double best = 0;
  const Vector2 here = _creature->position();
  for (const auto& c : _manager.creatures()) {
    if (c->kind() != CreatureKind::remotePlayer || !c->alive() || c->floorId() != _creature->floorId()) continue;
    const Vector2 d = c->position() - here;
    const double squared = d.x * d.x + d.y * d.y;
    if (nearest == nullptr || squared < best) {
      nearest = c.get();
      best = squared;
    }
  }
  if (nearest == nullptr || nearest == followPeer()) {
    clearFollowPeer();
    return;
  }
  startFollowPeer(_manager.handle(nearest->netId()));
}

void Character::startFollowPeer(CreatureHandle peer) {
  if (dead() || peer.get() == nullptr) return;
  _followPeer = std::move(peer);
  _followRepath = 0;
  pathTowardFollowPeer();
}

void Character::stopAutoActions() {
  clearFollowPeer();
  _pending.reset();
  _channel.cancel();
}

void Character::walkedByHand() {
  stopAutoActions();
  // A walk of the player's own replaces a walk to talk to an NPC.
  _pendingNpc.clear();
  _closingIn = false;
  _pressedMonster = {};
  if (_target.get() != nullptr && autoFollowOnAttack() && _root.hooks().setAutoFollowOnAttack) {
    _root.hooks().setAutoFollowOnAttack(false);
  }
}

bool Character::autoFollowOnAttack() const {
  return _root.hooks().autoFollowOnAttack && _root.hooks().autoFollowOnAttack();
}

void Character::startHop(std::optional<double> slamRadiusPixels) {
  std::function<void()> landed;
  if (slamRadiusPixels) {
    // The burst is drawn where the hero comes down, taken at landing.
    landed = [this, radius = *slamRadiusPixels] {
      flashDisc(creatureCentre(*_creature), radius, kGroundSlamBurstArgb);
      _root.impactFeedback().groundSlam();
    };
  }
  _flight.startHop(_creature->position(), std::move(landed));
}

void Character::flashDisc(Vector2 centre, double radiusPixels, std::uint32_t argb) {
  const auto layer = _projectiles.lock();
  if (!layer) return;
  // Two half-disc wedges back to back make the whole disc.
  layer->launchCone(centre, Vector2(1, 0), radiusPixels, std::numbers::pi / 2, argb);
  layer->launchCone(centre, Vector2(-1, 0), radiusPixels, std::numbers::pi / 2, argb);
}

void Character::startLeap(std::int64_t toTileX, std::int64_t toTileY, std::optional<std::int64_t> aimTileX) {
  // Off from the tile the hero stands on (a leap still in the air gives
  // the tile under its arc), not from a glide's midpoint.
  const std::int64_t fromTileX = _creature->tileX();
  const std::int64_t fromTileY = _creature->tileY();
  const Vector2 from(static_cast<double>(fromTileX) * kTileSize, static_cast<double>(fromTileY) * kTileSize);
  const Vector2 to(static_cast<double>(toTileX) * kTileSize, static_cast<double>(toTileY) * kTileSize);
  // The hero faces along x toward what it leaps at; without a target it
  // keeps the way it faced.
  if (aimTileX) {
    if (const int sx = signOf(*aimTileX - fromTileX); sx != 0) _creature->faceTowards(sx, 0);
  }
  _creature->snapTo(from);
  _flight.startLeap(from, to);
}

void Character::tickFlight(double dt) {
  if (_pullSlide) {
    if (const auto at = _pullSlide->update(dt, dead())) _creature->snapTo(*at);
    if (_pullSlide->done()) _pullSlide.reset();
  }
  if (!_flight.active()) return;
  _flight.tick(dt, dead());
  if (const auto at = _flight.position()) _creature->snapTo(*at);
}

void Character::clearFollowPeer() {
  _followPeer = {};
  _followRepath = 0;
}

void Character::pathTowardFollowPeer() {
  const Creature* peer = followPeer();
  if (peer == nullptr) return;
  _followRepath = kFollowRepathSeconds;
  // Already beside the player: the hero stays where it is.
  const std::int64_t apart = chebyshevTiles(peer->tileX(), peer->tileY(), _creature->tileX(), _creature->tileY());
  if (apart == 1) return;
  // The free neighbour of the player nearest the hero; the player's own
  // tile is never the goal.
  std::vector<std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>>> goals;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const std::int64_t x = peer->tileX() + dx;
      const std::int64_t y = peer->tileY() + dy;
      goals.push_back({chebyshevTiles(x, y, _creature->tileX(), _creature->tileY()), {x, y}});
    }
  }
  std::stable_sort(goals.begin(), goals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [distance, tile] : goals) {
    if (_root.walkTo(tile.first, tile.second)) return;
  }
}

void Character::tickFollowPeer(double dt) {
  if (_followPeer.netId() == 0 && _followPeer.expired()) return;
  const Creature* peer = followPeer();
  if (peer == nullptr || !peer->alive()) {
    clearFollowPeer();
    return;
  }
  // A stunned follower stands; following goes on once the stun ends.
  if (_creature->statuses().isStunned()) return;
  _followRepath -= dt;
  if (_followRepath > 0 || _creature->moving() || _root.walkingRoute()) return;
  const std::int64_t adx = std::abs(peer->tileX() - _creature->tileX());
  const std::int64_t ady = std::abs(peer->tileY() - _creature->tileY());
  if (adx <= 1 && ady <= 1 && (adx != 0 || ady != 0)) return;
  if (adx == 0 && ady == 0) {
    (void)stepOffTile(peer->tileX(), peer->tileY());
    _followRepath = kFollowRepathSeconds;
    return;
  }
  pathTowardFollowPeer();
}

bool Character::stepOffTile(std::int64_t tileX, std::int64_t tileY) {
  if (!_root.solo().heroReadyToStep()) return false;
  static constexpr std::pair<int, int> kOffsets[] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                                     {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (const auto& [dx, dy] : kOffsets) {
    // The world refuses a step onto a blocked tile; the next offset is tried.
    if (tileX == _creature->tileX() && tileY == _creature->tileY() && _root.step(dx, dy)) return true;
  }
  return false;
}

void Character::unstickFromRemotePlayers() {
  if (dead() || _creature->moving() || _root.walkingRoute()) return;
  for (const auto& c : _manager.creatures()) {
    if (c->kind() != CreatureKind::remotePlayer || !c->alive() || c->floorId() != _creature->floorId()) continue;
    if (c->tileX() == _creature->tileX() && c->tileY() == _creature->tileY()) {
      (void)stepOffTile(c->tileX(), c->tileY());
      return;
    }
  }
}

}  // namespace quill::client
