/*
 * Matches a chat line against one command and, for an administrator, empties the sender's start
 * times by giver in place, answering with events.
 */
#include "sim/quests/activity_cooldown.h"

#include "sim/core/text.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

// The whole trimmed line has to match, in any letter case: " /ActivityClear " is taken,
// "/activityclear now" is not.
bool DezoduActivityCooldown::isClearCommand(std::string_view text) {
  return toLowerAscii(trimAscii(text)) == "/activityclear";
}

std::optional<std::vector<SimEvent>> DezoduActivityCooldown::tryApplyClearCommand(const ChatIntent& intent,
                                                                                  HeadlessDungeonState& world) {
  if (!isClearCommand(intent.text)) return std::nullopt;
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return std::vector<SimEvent>{};
  if (!a->isAdmin) return std::vector<SimEvent>{ChatRejectedEvent{a->id, "admin_only"}};
  a->activityStartedAtByGiver = {};
  return std::vector<SimEvent>{DezoduActivityCooldownClearedEvent{a->id}};
}

}  // namespace quill::sim
