#pragma once
// Whether a character may use a quest master's service: the rank each
// service needs, the master's reach, and the per-kind answer to a
// "quest_master_utility" request. The skill reset, waygates, the stash cache
// and the shop's supply gate ask the same rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/protocol/sim_message.h"
#include "sim/quests/quest_master_catalog.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct QuestMasterUtilityIntent;

// What the weekly limit of a master's exchanges says about one more: the
// flag that records it, the note for the trade's message, and the week's
// older flags that go; or the refusal alone.
struct QuestMasterExchangeGate {
  std::string flag;
  std::string note;
  std::optional<std::string> refusal;
  std::vector<std::string> staleFlags;
  bool operator==(const QuestMasterExchangeGate&) const = default;
};

// The week's exchanges are story flags "exchange.<week>.<n>", n from 1 to 5.
class QuestMasterExchange {
 public:
  static constexpr std::int64_t kWeeklyLimit = 5;
  // Weeks start on Monday 00:00 UTC.
  [[nodiscard]] static std::int64_t weekOf(Timestamp time);
  [[nodiscard]] static std::string flag(std::int64_t week, std::int64_t n);
  [[nodiscard]] static std::int64_t madeIn(std::int64_t week, const StoryFlagTest& flagSet);
  [[nodiscard]] static std::vector<std::string> staleFlags(const HeadlessActor& actor, std::int64_t week);
  [[nodiscard]] static bool isExchange(std::string_view tradeId);
};

class QuestMasterUtilityAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> apply(const QuestMasterUtilityIntent& intent, HeadlessDungeonState& world);
  // "not_offered", "not_at_quest_master", "rank_required", or none when granted.
  [[nodiscard]] static std::optional<std::string> rejectionFor(const HeadlessDungeonState& world,
                                                               const HeadlessActor& actor,
                                                               const QuestMasterEntry& master,
                                                               QuestMasterUtilityKind kind);
  [[nodiscard]] static QuestMasterRank rankOf(const QuestMasterEntry& master, const HeadlessActor& actor);
  // The name stands in for the master; "The Quest Master" when empty.
  [[nodiscard]] static std::string rejectMessage(std::string_view code, std::string_view name = "");
  // Lore ids of the master's floors the actor has not found yet.
  [[nodiscard]] static std::vector<std::string> senseMarks(const QuestMasterEntry& master, const HeadlessActor& actor);
  // What the master has heard of the creatures it watches: whether each is
  // up on its floor or when it returns, then the altar bosses called now.
  [[nodiscard]] static std::vector<std::string> whisperLines(const HeadlessDungeonState& world,
                                                             const QuestMasterEntry& master);
  // A salvage master serves the actor.
  [[nodiscard]] static bool actorMayUse(const HeadlessDungeonState& world, const HeadlessActor& actor);
  // Whether a supply master lets the actor buy these goods from afar. No
  // master keeps supplies and the supply list is empty, so never yet.
  [[nodiscard]] static bool supplyAllows(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                         const std::vector<std::int64_t>& itemIds);
  // None for a trade that is no master's exchange; else whether the actor
  // may make one more this week at the trade's NPC.
  [[nodiscard]] static std::optional<QuestMasterExchangeGate> exchangeGate(const HeadlessDungeonState& world,
                                                                           const HeadlessActor& actor,
                                                                           std::string_view tradeId,
                                                                           std::string_view npcId);
  // True when no master's cache is on the tile, or the actor is trusted or
  // sworn to the master who keeps it.
  [[nodiscard]] static bool cacheAllowed(const HeadlessActor& actor, std::int64_t floorId, std::int64_t tileX,
                                         std::int64_t tileY);
};

}  // namespace quill::sim
