#pragma once
// The eighteen quest masters: who they are, where they stand, the service
// each offers, the quests that make a player known, trusted and sworn to
// them, their waygates, caches, gamble tables and the passages they keep.
// A constant table and pure lookups over it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/items/gamble_authority.h"
#include "sim/map/residence.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/waygate_records.h"

namespace quill::sim {

// The declaration order is the order names are parsed in; each name is its
// wire text.
enum class QuestMasterUtilityKind : std::uint8_t {
  cache,
  salvage,
  supply,
  whisper,
  sense,
  exchange,
  waygate,
  respec,
  gamble
};

[[nodiscard]] std::string_view questMasterUtilityName(QuestMasterUtilityKind kind) noexcept;
[[nodiscard]] std::optional<QuestMasterUtilityKind> parseQuestMasterUtilityKind(std::string_view name) noexcept;

struct PassageEntry {
  std::string id;
  std::string title;  // with its article, for sentences
  std::string npcId;
  std::int64_t floorId = 0;
  std::string chapterQuestId;
  std::vector<std::string> alsoChapterQuestIds;
  std::vector<std::int64_t> openFloorIds;
  std::array<std::int64_t, 4> openArea{};  // x1, y1, x2, y2, inclusive
};

struct QuestMasterEntry {
  std::string npcId;
  std::string landId;
  std::string mainGiverId;
  std::string band;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  QuestMasterUtilityKind utility = QuestMasterUtilityKind::cache;
  std::string metQuestId;
  std::string handoffQuestId;
  std::array<std::string, 2> swornQuestIds;
  std::optional<WaygateSpec> waygate;
  std::optional<PassageEntry> passage;
  std::optional<std::pair<std::int64_t, std::int64_t>> cacheTile;
  std::int64_t returnLevel = 0;
  std::vector<std::int64_t> senseFloorIds;
  std::vector<std::pair<std::int64_t, std::int64_t>> whisperSpawns;
  std::vector<std::int64_t> whisperAltarCreatureIds;
  std::optional<GambleSpec> gamble;

  [[nodiscard]] std::string metFlag() const { return "story.met_" + npcId; }
  // The land of `landId`; the mainland when the land registry has none.
  [[nodiscard]] const Land& land() const;
  // Main-board quests of the catalog given by this master, in catalog order.
  [[nodiscard]] std::vector<const QuestBalanceEntry*> bandContracts() const;
  [[nodiscard]] std::vector<const QuestBalanceEntry*> rankContracts() const;
  // What a waygate reads of the master.
  [[nodiscard]] WaygateMasterEntry waygateEntry() const;
};

class QuestMasterCatalog {
 public:
  [[nodiscard]] static const std::vector<QuestMasterEntry>& all();
  [[nodiscard]] static const QuestMasterEntry* byNpcId(std::string_view npcId);
  [[nodiscard]] static std::string mainGiverOf(std::string_view npcId);
  [[nodiscard]] static std::string questArcForGiver(std::string_view giverNpcId);
  // The 7 x 7 square around a master's home tile.
  [[nodiscard]] static const QuestMasterEntry* sanctuaryAt(std::int64_t floorId, std::int64_t tileX,
                                                           std::int64_t tileY);
  [[nodiscard]] static bool inSanctuary(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
  [[nodiscard]] static const QuestMasterEntry* cacheAt(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
};

class PassageCatalog {
 public:
  [[nodiscard]] static const std::vector<PassageEntry>& all();
  [[nodiscard]] static std::string flagFor(std::string_view passageId);
  [[nodiscard]] static const PassageEntry* byFlag(std::string_view flag);
  [[nodiscard]] static const PassageEntry* byChapter(std::string_view questId);
  // What a step refused at a sealed passage tells the player: nothing unless
  // the refusal names a passage flag; then its keeper has not opened it yet,
  // or that the way is sealed when no passage has that flag.
  [[nodiscard]] static std::optional<std::string> sealedMessage(std::string_view reason);
};

class PassageFlags {
 public:
  // The passage flags the character has earned and does not hold yet, in
  // passage order; the caller sets them.
  [[nodiscard]] static std::vector<std::string> backfill(const StoryFlagTest& isSet, std::int64_t floorId,
                                                         const QuestLog& log, std::int64_t tileX, std::int64_t tileY);
  // Whether a main-board quest that follows the chapter is accepted or done.
  [[nodiscard]] static bool _pastChapter(const std::string& questId, const QuestLog& log);
};

class QuestMasterRanks {
 public:
  [[nodiscard]] static QuestMasterRank of(const QuestMasterEntry& master, const QuestLog& log,
                                          const StoryFlagTest& flagSet);
  [[nodiscard]] static QuestMasterRank needed(QuestMasterUtilityKind kind) noexcept;
};

}  // namespace quill::sim
