/*
 * Turns monster state into display decisions without storing anything: the functions take plain
 * values and answer with an amount, a pair or an action for the caller to carry out. Pose updates
 * are classed by floor, then by distance in tiles, so a step glides while a large move snaps
 * unless a long slide is forced. Death and visual decisions rest on the same two flags, whether
 * the death has begun and whether it has finished.
 */
#include "sim/monsters/monster_presentation.h"

#include <algorithm>
#include <cmath>

namespace quill::sim {
namespace {

constexpr double kTilePixels = 16.0;
// The next tile on from a running slide's target, with room for rounding.
constexpr double kQueueBehindTiles = 1.01;

// The larger axis counts, so a diagonal step of 16 by 16 pixels is 1 tile, and 40 by 16 pixels is
// 2.5.
double tilesBetween(double ax, double ay, double bx, double by) {
  return std::max(std::fabs(ax - bx), std::fabs(ay - by)) / kTilePixels;
}

}  // namespace

std::int64_t monsterHealPresentationAmount(std::int64_t hp, std::int64_t maxHp, std::int64_t shownHp) noexcept {
  // A maximum of 0 or less becomes 1, which keeps the clamp's bounds in order.
  const std::int64_t m = maxHp > 0 ? maxHp : 1;
  const std::int64_t rise = std::clamp<std::int64_t>(hp, 0, m) - shownHp;
  return rise < 0 ? 0 : rise;
}

std::pair<std::int64_t, std::int64_t> authoritativeMonsterVitals(std::int64_t hp, std::int64_t maxHp) noexcept {
  const std::int64_t m = maxHp > 0 ? maxHp : 1;
  return {std::clamp<std::int64_t>(hp, 0, m), m};
}

SnapshotPoseVisualKind snapshotPoseVisualKind(std::int64_t previousFloorId, bool friendly, std::optional<double> fromX,
                                              std::optional<double> fromY, bool moving, std::int64_t floorId,
                                              double presentX, double presentY, double worldX, double worldY,
                                              bool forceLongSlide) noexcept {
  if (previousFloorId != floorId) return SnapshotPoseVisualKind::snap;
  // A resting summon that was placed, not walked, jumps to where it stands.
  if (friendly && !moving && (!fromX || !fromY || (*fromX == worldX && *fromY == worldY))) {
    return SnapshotPoseVisualKind::snap;
  }
  if (moving && fromX && fromY) {
    const double t = tilesBetween(worldX, worldY, *fromX, *fromY);
    // A moving pose whose origin equals its destination has nothing to animate, so just the vitals
    // change.
    if (t == 0) return SnapshotPoseVisualKind::vitalsOnly;
    if (t < 2) return SnapshotPoseVisualKind::gridStep;
    return forceLongSlide ? SnapshotPoseVisualKind::longSlide : SnapshotPoseVisualKind::snap;
  }
  // A resting pose without an origin is compared with what is on screen: 12 pixels off (0.75
  // tiles) glides, while 8 pixels or 2 tiles and more leave the picture where it is.
  if (!moving && !fromX && !fromY) {
    const double t = tilesBetween(worldX, worldY, presentX, presentY);
    if (t > 0.5 && t < 2) return SnapshotPoseVisualKind::gridStep;
  }
  return SnapshotPoseVisualKind::vitalsOnly;
}

LethalMonsterDeathAction lethalMonsterDeathAction(bool deathBegun, bool deathFinished) noexcept {
  if (deathFinished) return LethalMonsterDeathAction::ignore;
  return deathBegun ? LethalMonsterDeathAction::retryFinishDeath : LethalMonsterDeathAction::beginDeath;
}

IncomingGridStepAction incomingGridStepAction(bool slideRunning, double targetX, double targetY, double incomingX,
                                              double incomingY) noexcept {
  if (!slideRunning) return IncomingGridStepAction::start;
  if (incomingX == targetX && incomingY == targetY) return IncomingGridStepAction::ignore;
  // With a slide heading for x 160, a step to 176 is 1 tile on and queues, while one to 192 is 2
  // tiles on and is ignored.
  return tilesBetween(incomingX, incomingY, targetX, targetY) <= kQueueBehindTiles ? IncomingGridStepAction::queueBehind
                                                                                   : IncomingGridStepAction::ignore;
}

bool shouldRetainOffScopeMonsterPose(std::int64_t poseFloorId,
                                     const std::optional<std::set<std::int64_t>>& scopeFloorIds) {
  // Without a scope the answer is false, so an unmentioned pose is not kept.
  return scopeFloorIds && !scopeFloorIds->contains(poseFloorId);
}

MonsterVisualReconcileAction monsterVisualReconcileAction(bool visualExists, bool deathBegun, bool deathFinished,
                                                          bool poseAlive, bool floorShown) noexcept {
  const bool show = poseAlive && floorShown;
  if (!visualExists) return show ? MonsterVisualReconcileAction::create : MonsterVisualReconcileAction::skip;
  // A death still playing keeps its visual even when the pose is alive again or the floor is
  // hidden; replacing or removing waits until the death has finished.
  if (deathBegun && !deathFinished) return MonsterVisualReconcileAction::reuse;
  if (deathFinished) return show ? MonsterVisualReconcileAction::replace : MonsterVisualReconcileAction::removeAndSkip;
  return MonsterVisualReconcileAction::reuse;
}

}  // namespace quill::sim
