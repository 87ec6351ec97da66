#pragma once
// The small client-side rules of walking ahead of the authority: the
// direction of held keys, move sequence numbers and the filter of stale
// rejections, the memory of a click route, and the step-start rules. The
// hero walks one tile per move-start request and is snapped back to the
// authoritative tile when a step is refused.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/map/tile_key.h"

namespace quill::client {

struct WalkDirection {
  int dx = 0;
  int dy = 0;
  bool operator==(const WalkDirection&) const = default;
};

struct HeldKeys {
  bool arrowDown = false;
  bool arrowLeft = false;
  bool arrowRight = false;
  bool arrowUp = false;
  bool keyA = false;
  bool keyD = false;
  bool keyS = false;
  bool keyW = false;
};

// Nothing when no key is held or opposite keys cancel.
[[nodiscard]] std::optional<WalkDirection> heldWalkVectorFromKeys(const HeldKeys& keys);

enum class HeldWalkEnqueueSkip {
  blockedStep,
  dying,
  leaping,
  noDirection,
  none,
  queueFull,
  snared,
  stunned,
  traveling
};

enum class ClickMoveBlockedAction { repath, stop };

class ClickMoveRoute {
 public:
  static constexpr int kMaxRepaths = 24;
  static constexpr double kRejectedTileSeconds = 1.0;

  struct Options {
    std::int64_t diagonalCost = 3;
    bool exactFirst = true;
    std::optional<std::int64_t> maxExpansions;
    bool nearbyFallback = true;
    std::optional<std::int64_t> nearbyTargetX;
    std::optional<std::int64_t> nearbyTargetY;
    std::optional<std::int64_t> pathLimit;
  };

  ClickMoveRoute(std::int64_t targetX, std::int64_t targetY, Options options);
  ClickMoveRoute(std::int64_t targetX, std::int64_t targetY) : ClickMoveRoute(targetX, targetY, Options{}) {}

  [[nodiscard]] bool isRejectedTile(std::int64_t x, std::int64_t y) const;
  void rememberRejectedTile(std::int64_t x, std::int64_t y);
  // Repath until the route has been blocked 24 times, then stop.
  [[nodiscard]] ClickMoveBlockedAction onStepBlocked();
  void tick(double dtSeconds);

  std::int64_t targetX;
  std::int64_t targetY;
  Options options;
  std::int64_t nearbyRadius = 1;
  std::int64_t cardinalCost = 1;
  int repaths = 0;
  // The route ends on a stair or portal and its last step was refused
  // (someone stood there): the walk waits beside it for the way to be free
  // instead of ending next to what it was sent to take. Never set for an
  // ordinary tile, where a monster on the goal would hold the hero still.
  bool waitsForTravelTile = false;
  double waitedSeconds = 0;

 private:
  // Tiles refused recently, with the seconds they stay avoided. A route is
  // blocked at most 24 times, so this stays small.
  std::map<std::pair<std::int64_t, std::int64_t>, double> _rejected;
};

// Reasons for which a click route plans again around the refused tile.
[[nodiscard]] bool isRepathableMoveRejectReason(std::string_view reason);

// Whether the local hero takes a refusal of its step where it stands. Not
// one from another floor than the one in view (the hero goes to that floor
// instead), not "step_cooldown" (a step that only came too early never moved
// the hero), and "dead" only for a hero that is dead or out of hit points
// here as well: a living hero keeps walking until its own death is heard.
[[nodiscard]] bool shouldApplyLocalMoveRejected(std::int64_t heroHp, std::int64_t eventFloorId, bool heroDead,
                                                std::int64_t currentFloorId, std::string_view reason);

struct PendingStep {
  std::int64_t fromX = 0;
  std::int64_t fromY = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
};

// The destination of the last pending step that starts at the refused tile.
[[nodiscard]] std::optional<sim::TileXY> rejectedStepDestination(const std::vector<PendingStep>& pendingSteps,
                                                                 std::int64_t x, std::int64_t y);

// Numbers each published step and tells a rejection that was already
// applied (an older step refused on the same tile) from a new one.
class MoveRejectionFilter {
 public:
  [[nodiscard]] std::int64_t issue() { return ++_lastIssued; }
  [[nodiscard]] bool shouldApply(std::int64_t floorId, std::int64_t moveSeq, std::int64_t tileX, std::int64_t tileY);

  // Tests look inside through these.
  [[nodiscard]] std::int64_t lastIssued() const { return _lastIssued; }

 private:
  std::int64_t _lastIssued = 0;
  std::int64_t _appliedUpTo = 0;
  std::optional<sim::FloorTile> _lastApplied;
};

namespace GridStepStart {
// A path may step straight into a closed door a mover opens: the authority
// opens it on approach.
[[nodiscard]] bool canAttemptClosedDoorStep(bool destinationIsClosedDoor, int dx, int dy, bool opensDoors);
}  // namespace GridStepStart

}  // namespace quill::client
