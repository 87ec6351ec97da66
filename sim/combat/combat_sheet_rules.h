#pragma once
// Storing an actor's combat sheet, and the test harness's way of setting one
// by hand. The sheet intent is for the headless test harness only: the
// world simulation facade never routes it, so no client can set its own
// numbers.
#include "sim/combat/combat_sheet_snapshot.h"
#include "sim/protocol/messages_session.h"

namespace quill::sim {

class HeadlessDungeonState;

class CombatSheetRules {
 public:
  static void setCombatSheet(HeadlessDungeonState& world, const std::string& actorId, CombatSheetSnapshot sheet);
  static void applyTestCombatSheet(HeadlessDungeonState& world, const CombatSheetIntent& intent);
};

}  // namespace quill::sim
