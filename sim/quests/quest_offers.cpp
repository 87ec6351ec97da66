/*
 * Works out from the quest catalog and a quest log what a character can take and what its display
 * should follow, changing neither. npcIdsWithAvailableQuests puts catalog quests through
 * canAcceptQuest, which calls acceptedTaskId to hold a character to one task-board quest at a
 * time. A missing level or an empty flag test skips that check rather than failing it.
 */
#include "sim/quests/quest_offers.h"

#include "sim/quests/quest_catalog.h"

namespace quill::sim {

std::optional<std::string> acceptedTaskId(const std::function<bool(const std::string&)>& accepted) {
  for (const QuestBalanceEntry* q : QuestCatalog::entriesForBoard(QuestBoard::task)) {
    if (accepted(q->id)) return q->id;
  }
  return std::nullopt;
}

bool canAcceptQuest(std::string_view questId, const QuestLog& log, std::optional<std::int64_t> characterLevel,
                    const QuestFlagTest& storyFlag) {
  const QuestBalanceEntry* q = QuestCatalog::questById(questId);
  if (q == nullptr) return false;
  if (characterLevel && *characterLevel < q->minimumLevel) return false;
  if (storyFlag && !q->flagsAllow([&](const std::string& f) { return storyFlag(f); })) return false;
  const QuestProgressEntry* p = log.get(q->id);
  if (p != nullptr && p->accepted) return false;
  // Completion closes a quest for good unless it is repeatable; a repeatable one opens again once
  // its entry is no longer accepted.
  if (!q->repeatable && p != nullptr && p->completed) return false;
  // No log entry counts as still locked.
  if (q->requiresUnlock && (p == nullptr || !p->showsProgress())) return false;
  if (!questPrerequisiteSatisfied(*q, log)) return false;
  if (questExcludedBySibling(*q, log)) return false;
  if (q->board == QuestBoard::task) {
    const auto accepted = [&log](const std::string& id) {
      const QuestProgressEntry* e = log.get(id);
      return e != nullptr && e->accepted;
    };
    if (acceptedTaskId(accepted)) return false;
  }
  return true;
}

std::set<std::string> npcIdsWithAvailableQuests(std::int64_t characterLevel, bool mandatoryOnly, const QuestLog& log,
                                                const QuestFlagTest& storyFlag) {
  std::set<std::string> out;
  std::set<std::string> busy;
  for (const auto& [id, q] : QuestCatalog::byId()) {
    if (q.giver.empty()) continue;
    if (mandatoryOnly) {
      if (q.board != QuestBoard::quest) continue;
      const QuestProgressEntry* p = log.get(id);
      if (p != nullptr && p->accepted) busy.insert(q.giver);
    }
    // This skip must stay below the busy check, or an accepted quest of a giver already in the set
    // would go unseen.
    if (out.contains(q.giver)) continue;
    if (dezoduBoardVisible(q, log) && canAcceptQuest(id, log, characterLevel, storyFlag)) out.insert(q.giver);
  }
  // Erased after the walk because catalog order is arbitrary: a giver may enter the set through
  // one quest before a later one shows it busy.
  for (const std::string& giver : busy) out.erase(giver);
  return out;
}

std::vector<QuestHudChip> activeQuestHudChips(const QuestLog& log) {
  std::vector<QuestHudChip> chips;
  for (const auto& [id, entry] : log) {
    const QuestBalanceEntry* q = QuestCatalog::questById(id);
    if (q == nullptr || !entry.accepted || q->objective != QuestObjective::kill || q->targetClassNames.empty()) {
      continue;
    }
    // A quest with several target classes shows under its first one.
    chips.push_back(QuestHudChip{q->targetClassNames.front(), entry.kills, q->count, id});
  }
  return chips;
}

bool forgeQuestPending(const QuestLog& log) {
  for (const auto& [id, entry] : log) {
    const QuestBalanceEntry* q = QuestCatalog::questById(id);
    if (q != nullptr && entry.accepted && q->objective == QuestObjective::craft &&
        questObjectiveProgress(*q, &entry) < q->count) {
      return true;
    }
  }
  return false;
}

}  // namespace quill::sim
