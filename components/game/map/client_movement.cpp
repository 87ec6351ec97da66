/*
 * Most of these rules are pure functions of their arguments; two classes carry state between
 * calls. A click route counts its repaths and holds a countdown for each refused tile, which runs
 * down only while tick() is called. The rejection filter compares sequence numbers, so each
 * published step must take its number from issue() for the filter to tell old from new.
 */
#include "components/game/map/client_movement.h"

#include <algorithm>
#include <cmath>

#include "sim/map/move_rules.h"

namespace quill::client {

std::optional<WalkDirection> heldWalkVectorFromKeys(const HeldKeys& k) {
  const bool left = k.arrowLeft || k.keyA;
  const bool right = k.arrowRight || k.keyD;
  const bool up = k.arrowUp || k.keyW;
  const bool down = k.arrowDown || k.keyS;
  // Opposite keys cancel per axis: left, right and up together give (0, -1).
  const WalkDirection d{(right ? 1 : 0) - (left ? 1 : 0), (down ? 1 : 0) - (up ? 1 : 0)};
  if (d.dx == 0 && d.dy == 0) return std::nullopt;
  return d;
}

ClickMoveRoute::ClickMoveRoute(std::int64_t x, std::int64_t y, Options o) : targetX(x), targetY(y), options(o) {}

bool ClickMoveRoute::isRejectedTile(std::int64_t x, std::int64_t y) const {
  return _rejected.contains({x, y});
}

void ClickMoveRoute::rememberRejectedTile(std::int64_t x, std::int64_t y) {
  // A tile refused again while still remembered starts its full time over.
  _rejected[{x, y}] = kRejectedTileSeconds;
}

ClickMoveBlockedAction ClickMoveRoute::onStepBlocked() {
  // The first 24 blocked steps answer repath and the 25th answers stop.
  if (repaths >= kMaxRepaths) return ClickMoveBlockedAction::stop;
  ++repaths;
  return ClickMoveBlockedAction::repath;
}

void ClickMoveRoute::tick(double dt) {
  // A NaN subtracted from a countdown would stay there and the tile would never expire.
  if (_rejected.empty() || !std::isfinite(dt)) return;
  for (auto it = _rejected.begin(); it != _rejected.end();) {
    it->second -= dt;
    // The small tolerance absorbs rounding: ten ticks of 0.1 leave a tiny positive remainder of
    // 1.0. Erasing returns the next iterator, so the loop must not advance again.
    it = it->second <= 1e-12 ? _rejected.erase(it) : std::next(it);
  }
}

bool isRepathableMoveRejectReason(std::string_view reason) {
  return reason == "blocked" || reason == "desync" || reason == "not_adjacent";
}

bool shouldApplyLocalMoveRejected(std::int64_t heroHp, std::int64_t eventFloorId, bool heroDead,
                                  std::int64_t currentFloorId, std::string_view reason) {
  if (eventFloorId != currentFloorId || reason == sim::MoveReasons::kStepCooldown) return false;
  if (reason == sim::MoveReasons::kDead) return heroDead || heroHp < 1;
  return true;
}

std::optional<sim::TileXY> rejectedStepDestination(const std::vector<PendingStep>& pendingSteps, std::int64_t x,
                                                   std::int64_t y) {
  // Searched from the newest step back, so when a path leaves the same tile twice the later
  // departure wins.
  for (auto it = pendingSteps.rbegin(); it != pendingSteps.rend(); ++it) {
    if (it->fromX == x && it->fromY == y) return sim::TileXY{it->toX, it->toY};
  }
  return std::nullopt;
}

bool MoveRejectionFilter::shouldApply(std::int64_t floorId, std::int64_t moveSeq, std::int64_t tileX,
                                      std::int64_t tileY) {
  const sim::FloorTile here{floorId, tileX, tileY};
  // Every step issued before an applied rejection was cancelled with it, so
  // their own rejections on the same tile carry nothing new.
  if (moveSeq > 0 && _appliedUpTo >= moveSeq && _lastApplied == here) return false;
  // With steps 5 to 7 issued, applying the refusal of 5 stores 7, so those of 6 and 7 on the same
  // tile are dropped while 8 or another tile applies. A sequence number of zero or less is always
  // applied.
  _appliedUpTo = _lastIssued;
  _lastApplied = here;
  return true;
}

bool GridStepStart::canAttemptClosedDoorStep(bool destinationIsClosedDoor, int dx, int dy, bool opensDoors) {
  // Diagonal steps and a step of (0, 0) both fail this test.
  const bool straight = (std::abs(dx) == 1 && dy == 0) || (dx == 0 && std::abs(dy) == 1);
  return destinationIsClosedDoor && opensDoors && straight;
}

}  // namespace quill::client
