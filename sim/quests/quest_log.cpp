/*
 * Works out what a quest's progress record becomes when it is saved, loaded, accepted or turned
 * in, and how far its objective has come. The record methods hand back a new value and leave the
 * log alone; applyTurnInToQuestLog is what writes such a result into a log. Progress is the
 * record's own count, except for collect quests, which are measured from the items held.
 */
#include "sim/quests/quest_log.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "sim/core/numbers.h"
#include "sim/quests/quest_catalog.h"

namespace quill::sim {

// An entry with default values becomes an empty object, which fromJson reads back as the same
// defaults.
Json QuestProgressEntry::toJson() const {
  Json out = Json::object();
  if (accepted) out["accepted"] = true;
  if (kills > 0) out["kills"] = kills;
  if (unlocked) out["unlocked"] = true;
  if (completed) out["completed"] = true;
  return out;
}

QuestProgressEntry QuestProgressEntry::fromJson(const Json& o) {
  QuestProgressEntry e;
  e.accepted = isJsonTrue(o, "accepted");
  e.kills = readNumberAsInt(o, "kills").value_or(0);
  e.unlocked = isJsonTrue(o, "unlocked");
  e.completed = isJsonTrue(o, "completed");
  return e;
}

QuestProgressEntry QuestProgressEntry::copyWith(std::optional<std::int64_t> newKills,
                                                std::optional<bool> newUnlocked) const noexcept {
  QuestProgressEntry e = *this;
  if (newKills) e.kills = *newKills;
  if (newUnlocked) e.unlocked = *newUnlocked;
  return e;
}

// Clears completed but sets unlocked from showsProgress(), so a finished quest taken again stays
// unlocked: {false, 0, false, true} with progress 0 becomes {true, 0, true, false}.
QuestProgressEntry QuestProgressEntry::withAcceptedProgress(std::int64_t progress) const noexcept {
  return QuestProgressEntry{true, progress, showsProgress(), false};
}

std::optional<QuestProgressEntry> QuestProgressEntry::afterTurnIn(const QuestBalanceEntry& quest,
                                                                  const QuestProgressEntry& entry) noexcept {
  if (quest.repeatable) {
    // A repeatable quest keeps no completed mark, which would otherwise outlast the turn-in; at
    // most its unlocking survives.
    if (quest.requiresUnlock) return retainedDiscoveryMarker(entry);
    return std::nullopt;
  }
  return QuestProgressEntry{false, 0, entry.showsProgress() ? true : quest.requiresUnlock, true};
}

std::optional<QuestProgressEntry> QuestProgressEntry::retainedDiscoveryMarker(
    const QuestProgressEntry& entry) noexcept {
  if (entry.showsProgress()) return unlockMarker();
  return std::nullopt;
}

void applyTurnInToQuestLog(QuestLog& log, const std::string& questId) {
  const QuestBalanceEntry* quest = QuestCatalog::questById(questId);
  const QuestProgressEntry* entry = log.get(questId);
  if (quest != nullptr && entry != nullptr) {
    if (auto next = QuestProgressEntry::afterTurnIn(*quest, *entry)) {
      log.insert_or_assign(questId, *next);
      return;
    }
  }
  log.erase(questId);
}

std::int64_t questObjectiveProgress(const QuestBalanceEntry& quest, const QuestProgressEntry* entry,
                                    const HeldCount& heldCount) {
  if (quest.objective != QuestObjective::collect) return entry == nullptr ? 0 : entry->kills;
  const std::vector<QuestRewardStack> lines = quest.collectLines();
  if (lines.empty() || !heldCount) return 0;
  std::int64_t sum = 0;
  for (const QuestRewardStack& line : lines) {
    // The clamp per line keeps a surplus of one item from standing in for another: lines of 3 and
    // 2 with 5 and 0 held give 3, not 5.
    sum = saturatingAdd(sum, std::clamp<std::int64_t>(heldCount(line.itemClassId), 0, line.count));
  }
  return std::min(sum, quest.count);
}

bool questObjectiveMet(const QuestBalanceEntry& quest, const QuestProgressEntry* entry, const HeldCount& heldCount) {
  return questObjectiveProgress(quest, entry, heldCount) >= quest.count;
}

}  // namespace quill::sim
