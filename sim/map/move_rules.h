#pragma once
// The pure rules of one move-start request: where it may start, how it becomes
// one or two unit steps, what makes a unit step valid, how long a step lasts,
// and how refusals are stamped with the request's sequence number.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/core/numbers.h"
#include "sim/map/tile_key.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

enum class MoveStartOriginPolicy { accept, rejectWrongFloor, rejectDesync };

struct MoveGridStep {
  std::int64_t fromX = 0;
  std::int64_t fromY = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool operator==(const MoveGridStep&) const = default;
};

struct MoveStartValidation {
  bool ok = false;
  std::int64_t fromX = 0;
  std::int64_t fromY = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  std::string reason;

  [[nodiscard]] static MoveStartValidation accepted(std::int64_t fromX, std::int64_t fromY, std::int64_t toX,
                                                    std::int64_t toY) {
    return MoveStartValidation{true, fromX, fromY, toX, toY, ""};
  }
  [[nodiscard]] static MoveStartValidation rejected(std::string reason) {
    return MoveStartValidation{false, 0, 0, 0, 0, std::move(reason)};
  }
};

namespace MoveReasons {
inline constexpr const char* kDead = "dead";
inline constexpr const char* kSnared = "snared";
inline constexpr const char* kWrongFloor = "wrong_floor";
inline constexpr const char* kDesync = "desync";
inline constexpr const char* kInvalidDirection = "invalid_direction";
inline constexpr const char* kArenaLocked = "arena_locked";
inline constexpr const char* kNotAdjacent = "not_adjacent";
inline constexpr const char* kBlocked = "blocked";
inline constexpr const char* kFightStatus = "fight_status";
// Refusals the server adds so that no client walks faster or further than its
// actor can: a stunned or frozen actor, one that cannot walk at all, a step
// started before the previous one could have ended, and a request whose
// sequence number is not newer than the last one served.
inline constexpr const char* kStunned = "stunned";
inline constexpr const char* kFrozen = "frozen";
inline constexpr const char* kImmobile = "immobile";
inline constexpr const char* kStepCooldown = "step_cooldown";
inline constexpr const char* kOutOfOrder = "out_of_order";
// A travel request that no stair, pad or neighbouring tile backs.
inline constexpr const char* kInvalidLink = "invalid_link";
// A dungeon scroll read where its way out cannot stand, or naming a dungeon
// no scroll may open.
inline constexpr const char* kScrollNotHere = "scroll_not_here";
inline constexpr const char* kScrollDungeonUnavailable = "scroll_dungeon_unavailable";
}  // namespace MoveReasons

class MovementAuthority {
 public:
  [[nodiscard]] static MoveStartOriginPolicy classifyIntentOrigin(std::int64_t actorFloorId, std::int64_t actorTileX,
                                                                  std::int64_t actorTileY, std::int64_t originX,
                                                                  std::int64_t originY, std::int64_t intentFloorId);

  // The guard that keeps a peer's pose from jumping across the map: a pose
  // more than 2 tiles from the previous one on the same floor keeps the
  // previous pixel position and takes everything else from the incoming
  // pose. A change of floor and a revival (no hit points before, some now)
  // pass as they come. `Pose` has `floorId`, `x`, `y` (pixels) and `hp`.
  template <class Pose>
  [[nodiscard]] static Pose clampPose(const Pose& incoming, const std::optional<std::type_identity_t<Pose>>& previous) {
    if (!previous) return incoming;
    return clampPose(incoming, *previous);
  }
  template <class Pose>
  [[nodiscard]] static Pose clampPose(const Pose& incoming, const std::type_identity_t<Pose>& previous) {
    if (previous.hp <= 0 && incoming.hp > 0) return incoming;
    if (previous.floorId != incoming.floorId) return incoming;
    if (poseTilesWithin(incoming.x, incoming.y, previous.x, previous.y, 2)) return incoming;
    Pose held = incoming;
    held.x = previous.x;
    held.y = previous.y;
    return held;
  }

 private:
  // Whether the tiles of two pixel positions (pixels div 16) lie at most
  // `tiles` apart on both axes.
  [[nodiscard]] static bool poseTilesWithin(double ax, double ay, double bx, double by, std::int64_t tiles) noexcept;
};

class MoveStepChain {
 public:
  // The catch-up step (when the origin differs from the actor's tile), then
  // the requested one. Coordinates saturate instead of overflowing.
  [[nodiscard]] static std::vector<MoveGridStep> steps(std::int64_t actorTileX, std::int64_t actorTileY,
                                                       std::int64_t dirX, std::int64_t dirY, std::int64_t fromX,
                                                       std::int64_t fromY);
};

class MoveStartValidationRules {
 public:
  [[nodiscard]] static bool isUnitDirection(std::int64_t dx, std::int64_t dy) noexcept;
  [[nodiscard]] static bool validateGridStep(std::int64_t fromX, std::int64_t fromY, std::int64_t toX,
                                             std::int64_t toY) noexcept;
  // The corner predicates are accepted and never change the verdict: a
  // diagonal step is judged by its destination alone.
  template <class Enter, class Corner, class OpenDoor>
  [[nodiscard]] static MoveStartValidation validateMoveStart(Enter&& canEnterTile, Corner&& /*canCornerCutTile*/,
                                                             std::int64_t dirX, std::int64_t dirY, std::int64_t floorId,
                                                             std::int64_t fromX, std::int64_t fromY,
                                                             OpenDoor&& /*isOpenDoorAt*/) {
    if (!isUnitDirection(dirX, dirY)) return MoveStartValidation::rejected(MoveReasons::kInvalidDirection);
    const std::int64_t toX = saturatingAdd(fromX, dirX);
    const std::int64_t toY = saturatingAdd(fromY, dirY);
    if (!validateGridStep(fromX, fromY, toX, toY)) return MoveStartValidation::rejected(MoveReasons::kNotAdjacent);
    if (!canEnterTile(floorId, toX, toY)) return MoveStartValidation::rejected(MoveReasons::kBlocked);
    return MoveStartValidation::accepted(fromX, fromY, toX, toY);
  }
};

// Seconds one step lasts at a speed in pixels per second: 16 / s straight,
// sqrt(2) * 16 / (s * 0.75) diagonal. 0 for a speed of 0 or less.
[[nodiscard]] inline double stepDurationSeconds(double speed, bool diagonal) noexcept {
  if (!(speed > 0)) return 0.0;
  return diagonal ? std::sqrt(2.0) * 16.0 / (speed * 0.75) : 16.0 / speed;
}

// The speed published for display: 0 when not positive, else 8..500.
[[nodiscard]] inline double clampVisualWalkSpeed(double speed) noexcept {
  if (!(speed > 0)) return 0.0;
  return speed < 8.0 ? 8.0 : (speed > 500.0 ? 500.0 : speed);
}

// Rejections of the intent's actor that carry no number take the intent's.
[[nodiscard]] std::vector<SimEvent> stampMoveRejections(std::vector<SimEvent> events, const MoveStartIntent& intent);

}  // namespace quill::sim
