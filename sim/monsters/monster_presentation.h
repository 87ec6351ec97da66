#pragma once
// How a client presents a monster that the authoritative state moves, heals
// and kills: pure rules shared by the local bridge and the networked world
// view, so a monster looks the same wherever the simulation runs.
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace quill::sim {

enum class SnapshotPoseVisualKind { vitalsOnly, snap, gridStep, longSlide };
enum class IncomingGridStepAction { start, queueBehind, ignore };
enum class LethalMonsterDeathAction { beginDeath, retryFinishDeath, ignore };
enum class MonsterVisualReconcileAction { create, reuse, skip, removeAndSkip, replace };

// The heal to float over the monster: the rise over what was shown, never
// below 0, with the new hit points held to 0 .. maximum.
[[nodiscard]] std::int64_t monsterHealPresentationAmount(std::int64_t hp, std::int64_t maxHp,
                                                         std::int64_t shownHp) noexcept;
// (hit points, maximum) to show: the maximum at least 1, the hit points within it.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> authoritativeMonsterVitals(std::int64_t hp,
                                                                               std::int64_t maxHp) noexcept;
[[nodiscard]] SnapshotPoseVisualKind snapshotPoseVisualKind(std::int64_t previousFloorId, bool friendly,
                                                            std::optional<double> fromX, std::optional<double> fromY,
                                                            bool moving, std::int64_t floorId, double presentX,
                                                            double presentY, double worldX, double worldY,
                                                            bool forceLongSlide = false) noexcept;
[[nodiscard]] LethalMonsterDeathAction lethalMonsterDeathAction(bool deathBegun, bool deathFinished) noexcept;
[[nodiscard]] IncomingGridStepAction incomingGridStepAction(bool slideRunning, double targetX, double targetY,
                                                            double incomingX, double incomingY) noexcept;
// Whether a stored pose the update did not mention is kept: only when the
// update covered other floors than the pose's.
[[nodiscard]] bool shouldRetainOffScopeMonsterPose(std::int64_t poseFloorId,
                                                   const std::optional<std::set<std::int64_t>>& scopeFloorIds);
[[nodiscard]] MonsterVisualReconcileAction monsterVisualReconcileAction(bool visualExists, bool deathBegun,
                                                                        bool deathFinished, bool poseAlive,
                                                                        bool floorShown) noexcept;

}  // namespace quill::sim
