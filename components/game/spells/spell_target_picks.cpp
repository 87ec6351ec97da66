/*
 * Decides which creature under a point takes a friendly spell. The picks share one search, which
 * skips null entries, applies the spell's own test and the box check, and keeps the nearest centre
 * within a limit. The tests build on each other, with ally kind under ally heal and ally heal
 * under friend heal, so a change to the lowest reaches those above it. Creatures pass through as
 * plain pointers that are neither kept nor freed here.
 */
#include "components/game/spells/spell_target_picks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill::client {
namespace {

using engine::Vector2;

// A position is the top-left corner of the tile box, so half a tile on each axis gives the centre.
Vector2 centreOf(const Creature& c) {
  return c.position() + Vector2(kTileSize / 2, kTileSize / 2);
}

double distanceTo(Vector2 a, Vector2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

bool finitePoint(Vector2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// Of the candidates whose box holds the point and that pass the test, the one
// whose centre is strictly nearest to the point; the earliest keeps a tie.
template <typename Test>
Creature* nearestHolding(std::span<Creature* const> candidates, Vector2 point, double withinPixels, Test&& test) {
  Creature* best = nullptr;
  double bestDistance = 0;
  for (Creature* c : candidates) {
    if (c == nullptr || !test(*c) || !SpellTargetPicks::overlaps(*c, point)) continue;
    // Measured from the centre, so a point on the box's far corner is near.
    const double d = distanceTo(centreOf(*c), point);
    if (d > withinPixels) continue;
    if (best == nullptr || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

bool SpellTargetPicks::isAllyKind(const Creature& c) const {
  switch (c.kind()) {
    case CreatureKind::hero:
    case CreatureKind::remotePlayer:
      return true;
    case CreatureKind::monster:
      // With no summon id set, no monster passes.
      return ownSummonNetId && c.netId() == *ownSummonNetId;
    case CreatureKind::npc:
      return false;
  }
  return false;
}

bool SpellTargetPicks::isAllyHealTarget(const Creature& c, bool woundedOnly) const {
  // Both life checks must pass, so a creature still flagged alive at 0 hp is refused.
  if (!c.alive() || c.hp() <= 0 || !isAllyKind(c)) return false;
  return !woundedOnly || c.hp() < c.maxHp();
}

bool SpellTargetPicks::isFriendHealTarget(const Creature& c) const {
  const bool player = c.kind() == CreatureKind::hero || c.kind() == CreatureKind::remotePlayer;
  return player && isAllyHealTarget(c, true);
}

bool SpellTargetPicks::isReviveTarget(const Creature& c) {
  return (c.kind() == CreatureKind::hero || c.kind() == CreatureKind::remotePlayer) && !c.alive();
}

bool SpellTargetPicks::overlaps(const Creature& c, Vector2 point) {
  if (!finitePoint(point)) return false;
  const Vector2 p = c.position();
  return point.x >= p.x && point.x <= p.x + kTileSize && point.y >= p.y && point.y <= p.y + kTileSize;
}

// The caster is searched alone with no distance limit, then left out of the second search in case
// `near` holds it too. Another creature wins only when strictly nearer: at 10 pixels each the
// caster is kept, at 9 against 10 the other is taken. A caster who fails the test, such as one at
// full life with `woundedOnly`, drops out and leaves the other.
Creature* SpellTargetPicks::pickAllyHeal(Creature& caster, std::span<Creature* const> near, Vector2 point,
                                         bool woundedOnly) const {
  const auto test = [&](const Creature& c) { return isAllyHealTarget(c, woundedOnly); };
  Creature* self = &caster;
  Creature* best =
      nearestHolding(std::span<Creature* const>(&self, 1), point, std::numeric_limits<double>::infinity(), test);
  Creature* other = nearestHolding(near, point, kTileSize, [&](const Creature& c) { return &c != &caster && test(c); });
  if (best == nullptr) return other;
  if (other != nullptr && distanceTo(centreOf(*other), point) < distanceTo(centreOf(*best), point)) return other;
  return best;
}

// The caster is told apart by address, so `near` has to hold the very same object for it to be
// left out.
Creature* SpellTargetPicks::pickRevive(const Creature& caster, std::span<Creature* const> near, Vector2 point) {
  return nearestHolding(near, point, 2 * kTileSize,
                        [&](const Creature& c) { return &c != &caster && isReviveTarget(c); });
}

void FriendHealPin::toggle(std::string_view actorId) {
  if (actorId.empty()) return;
  if (_pinned == actorId) {
    _pinned.reset();
  } else {
    // Copied into an owned string, because the view's text may be gone after the call.
    _pinned = std::string(actorId);
  }
}

// An empty list drops any pin, so pass the whole party.
void FriendHealPin::retainMembers(std::span<const std::string> memberActorIds) {
  if (_pinned && std::find(memberActorIds.begin(), memberActorIds.end(), *_pinned) == memberActorIds.end()) {
    _pinned.reset();
  }
}

}  // namespace quill::client
