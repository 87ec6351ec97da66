#pragma once
// The quest catalog read from the quests file, and the pure rules over a
// quest and a character's quest log that the simulation and the client share:
// prerequisites, sibling exclusion, a board's visibility and reporting.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/quests/quest_log.h"

namespace quill::sim {

enum class QuestObjective : std::uint8_t { kill, talk, deliver, investigate, collect, craft };
enum class QuestBoard : std::uint8_t { quest, side, task };

// Any text but the five other names (or none) is a kill quest.
[[nodiscard]] QuestObjective parseQuestObjective(std::string_view text) noexcept;
// "quest" and "side"; anything else is the task board.
[[nodiscard]] QuestBoard parseQuestBoard(std::string_view text) noexcept;

struct QuestMapPoint {
  std::int64_t floor = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const QuestMapPoint&) const = default;
  // None when "floor", "x" or "y" is missing.
  [[nodiscard]] static std::optional<QuestMapPoint> tryParse(const nlohmann::ordered_json& object);
};

struct QuestRewardStack {
  std::int64_t itemClassId = 0;
  std::int64_t count = 0;
  bool operator==(const QuestRewardStack&) const = default;
};

struct QuestBalanceEntry {
  std::string id;
  std::string title;
  std::string description;
  QuestObjective objective = QuestObjective::kill;
  std::vector<std::string> targetClassNames;
  std::int64_t count = 1;
  std::int64_t rewardExperience = 0;
  bool rewardRandomWeapon = false;
  std::vector<std::int64_t> rewardItemIds;
  std::vector<std::int64_t> rewardItemGroups;
  std::vector<std::int64_t> rewardItemUniqueGroups;
  std::vector<QuestRewardStack> rewardStacks;
  bool repeatable = false;
  QuestBoard board = QuestBoard::task;
  bool requiresUnlock = false;
  std::optional<std::string> requiresCompletedQuestId;
  std::string giver = "dezodu";
  std::int64_t minimumLevel = 0;
  std::vector<std::string> requiresCompletedQuestIds;
  std::vector<std::string> requiresAnyCompletedQuestIds;
  std::vector<std::string> requiresFlags;
  std::optional<std::string> pocketId;
  std::optional<std::string> targetNpcId;
  std::vector<std::string> targetNpcIds;
  std::vector<std::string> targetLoreIds;
  std::optional<std::int64_t> questItemId;
  std::string journal;
  std::string hint;
  std::vector<QuestMapPoint> mapMarkers;
  std::optional<std::int64_t> collectItemId;
  std::vector<QuestRewardStack> collectItems;
  std::optional<std::string> craftCategory;
  std::int64_t craftGroup = 0;
  std::vector<std::string> exclusiveQuestIds;
  std::int64_t rewardGold = 0;
  std::optional<std::string> arc;

  // Reads one record of the quests file; throws ContentError for a key of
  // the wrong kind. A record without a non-empty id gives none.
  [[nodiscard]] static std::optional<QuestBalanceEntry> fromJson(const nlohmann::ordered_json& record);

  [[nodiscard]] std::vector<std::string> talkTargetNpcIds() const;
  [[nodiscard]] bool isMultiTalk() const noexcept;
  [[nodiscard]] std::vector<std::string> allPrerequisiteIds() const;
  [[nodiscard]] std::vector<QuestRewardStack> collectLines() const;
  [[nodiscard]] bool flagsAllow(const std::function<bool(const std::string&)>& flagSet) const;
};

class QuestCatalog {
 public:
  static constexpr std::int64_t kDefaultPortalGoldCost = 500;

  // Replaces the catalog by the document's quests. Text that is not JSON
  // throws ContentError (the catalog already emptied); a key of the wrong kind
  // throws too, keeping the records read before it.
  static void loadFromJsonString(const std::string& text);
  // The catalog from the quest records the content loader keeps, so every
  // world built after a load reads the same quests.
  static void syncFromContent();
  static void clear();

  [[nodiscard]] static const QuestBalanceEntry* questById(std::string_view id);
  // File order: the order in which each id first occurs.
  [[nodiscard]] static const OrderedMap<std::string, QuestBalanceEntry>& byId();
  // Reward experience ascending, ties by id.
  [[nodiscard]] static std::vector<const QuestBalanceEntry*> entriesForBoard(QuestBoard board);
  [[nodiscard]] static std::int64_t portalGoldCost();

  [[nodiscard]] static nlohmann::ordered_json questLogToJson(const QuestLog& log);
  // Objects become entries in document order; other values, and entries
  // with a field of the wrong kind, are dropped.
  [[nodiscard]] static QuestLog questLogFromJson(const nlohmann::ordered_json* json);
};

using QuestCompleted = std::function<bool(const std::string& questId)>;
using QuestProgressLookup = std::function<const QuestProgressEntry*(const std::string& questId)>;

[[nodiscard]] bool questPrerequisitesMet(const QuestBalanceEntry& entry, const QuestCompleted& completed);
[[nodiscard]] bool questPrerequisiteSatisfied(const QuestBalanceEntry& entry, const QuestLog& log);
[[nodiscard]] bool questExcludedBy(const QuestBalanceEntry& entry, const QuestProgressLookup& progress);
[[nodiscard]] bool questExcludedBySibling(const QuestBalanceEntry& entry, const QuestLog& log);
[[nodiscard]] bool dezoduBoardVisible(const QuestBalanceEntry& entry, const QuestLog& log);
[[nodiscard]] bool questReportsTo(const QuestBalanceEntry& entry, std::string_view npcId, const QuestLog& log);
// Whether the log holds a completed entry for the quest.
[[nodiscard]] bool questCompletedIn(const QuestLog& log, const std::string& questId);

}  // namespace quill::sim
