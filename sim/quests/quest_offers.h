#pragma once
// What a character may take from the quest boards now, and what of its
// quests the world view points at: the givers with a quest to offer, the
// accepted kill quests' progress chips, and whether a craft quest waits for a
// forge. Pure rules over the catalog and a quest log, shared by the client.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/quests/quest_log.h"

namespace quill::sim {

using QuestFlagTest = std::function<bool(std::string_view flag)>;

// The same decisions as accepting, without side effects and without the
// giver check; the level and the flags are tested only when given.
[[nodiscard]] bool canAcceptQuest(std::string_view questId, const QuestLog& log,
                                  std::optional<std::int64_t> characterLevel = std::nullopt,
                                  const QuestFlagTest& storyFlag = {});

// The accepted task-board quest, the board walked in its order.
[[nodiscard]] std::optional<std::string> acceptedTaskId(const std::function<bool(const std::string&)>& accepted);

// Givers with at least one quest shown on their board that the character may
// take. With `mandatoryOnly` only story-board quests count, and a giver with
// an accepted story-board quest offers nothing until it is turned in.
[[nodiscard]] std::set<std::string> npcIdsWithAvailableQuests(std::int64_t characterLevel, bool mandatoryOnly,
                                                              const QuestLog& log, const QuestFlagTest& storyFlag);

struct QuestHudChip {
  std::string creatureClassName;
  std::int64_t kills = 0;
  std::int64_t count = 0;
  // The quest the chip counts for, so that a reader can tell two hunts of
  // one creature apart.
  std::string questId;
  bool operator==(const QuestHudChip&) const = default;
};

// One chip per accepted kill quest with a target, in log order.
[[nodiscard]] std::vector<QuestHudChip> activeQuestHudChips(const QuestLog& log);
// An accepted craft quest whose progress has not reached its count.
[[nodiscard]] bool forgeQuestPending(const QuestLog& log);

}  // namespace quill::sim
