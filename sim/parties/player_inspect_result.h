/*
 * Ties each inspection outcome to its wire text by position: the enum's values count up from 0 and
 * the array lists the names in the same order.
 */
#pragma once
// The outcome of asking to see another player's equipment; travels as the
// constant's name.
#include <array>
#include <string_view>

namespace quill::sim {

// No constant sets its own value, so inserting one in the middle shifts those after it and the
// array must shift alike.
enum class PlayerInspectResult {
  ok,
  unknownTarget,
  cannotInspectSelf,
  wrongFloor,
  notInProtectionZone,
  targetNotInProtectionZone,
  viewerInCombat,
  targetInCombat,
  viewerMoving,
  targetMoving,
};
// Indexed by the enum's value: wrongFloor is 3 and entry 3 is "wrongFloor". The size is written
// out, so a new constant needs both a larger size and its name.
inline constexpr std::array<std::string_view, 10> kPlayerInspectResultNames = {"ok",
                                                                               "unknownTarget",
                                                                               "cannotInspectSelf",
                                                                               "wrongFloor",
                                                                               "notInProtectionZone",
                                                                               "targetNotInProtectionZone",
                                                                               "viewerInCombat",
                                                                               "targetInCombat",
                                                                               "viewerMoving",
                                                                               "targetMoving"};

}  // namespace quill::sim
