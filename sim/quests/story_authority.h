#pragma once
// Dialogue answers that change the world. The client only shows a dialogue;
// an answer with effects is sent here, checked against the same graph the
// client read (the NPC is near, the answer's node can be reached from where
// the talk opens, the node and the answer are open to the speaker) and
// applied: story flags, talk and delivery objectives, moves of residence,
// passage by ferry and backpack pockets. Reaching a lore sign, and the item a
// quest hands out on acceptance, are story rules too.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"
#include "sim/quests/story_conditions.h"

namespace quill::sim {

class HeadlessDungeonState;
struct HeadlessActor;
struct QuestBalanceEntry;
struct StoryChoiceIntent;

enum class Faction : std::uint8_t { elves, goblins };

struct FactionDestination {
  std::string_view id;
  std::string_view name;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string_view requiredFlag;  // empty: none
};

class StoryAuthority {
 public:
  static constexpr const char* kTooFarMessage = "Move closer to talk.";
  static constexpr const char* kSideChosenMessage = "You have already chosen your side.";
  static constexpr const char* kNotYetMessage = "They will not take you there yet.";
  static constexpr const char* kFightingMessage = "Not while you are fighting.";
  static constexpr const char* kBagFullMessage = "Your backpack cannot hold any more pockets.";
  static constexpr const char* kNoDeliveryMessage = "You do not have the item to deliver.";

  [[nodiscard]] static std::vector<SimEvent> applyChoice(HeadlessDungeonState& world, const StoryChoiceIntent& intent);
  // The NPC trades sit above the story in the layers: the economy installs
  // its rule here, and an answer that trades asks it. Without one an answer
  // that trades changes nothing.
  using TradeRule = std::vector<SimEvent> (*)(HeadlessDungeonState& world, const std::string& actorId,
                                              const std::string& npcId, std::int64_t times,
                                              const std::string& tradeId);
  static void installTradeRule(TradeRule rule) noexcept;
  [[nodiscard]] static std::vector<SimEvent> onLoreApproached(HeadlessDungeonState& world, const std::string& actorId,
                                                              const std::string& loreId);
  // The quest's item handed out on acceptance: nothing when there is none or
  // it is already carried or one of the quest's lore spots is found; none
  // when the bag cannot take it.
  [[nodiscard]] static std::optional<std::vector<SimEvent>> grantQuestItemIfMissing(HeadlessDungeonState& world,
                                                                                    const std::string& actorId,
                                                                                    const QuestBalanceEntry& quest);
  // The flags a quest's objective sets when played, without repeats.
  [[nodiscard]] static std::vector<std::string> objectiveFlags(const QuestBalanceEntry& quest);
  [[nodiscard]] static StoryContext contextFor(const HeadlessDungeonState& world, const HeadlessActor& actor);
  // Within talking range of the NPC on the NPC's floor; unknown or hidden
  // NPCs are never near, the Thornqueen only under the truce's rules.
  [[nodiscard]] static bool actorNearNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                         std::string_view npcId);
  // Whether a residence answer naming the land may be spoken at the NPC:
  // each Hearthwarden settles only in its own town.
  [[nodiscard]] static bool npcMaySettle(std::string_view npcId, std::string_view landId);
  [[nodiscard]] static const FactionDestination* destination(std::string_view id);
  [[nodiscard]] static std::optional<Faction> factionForFlag(std::string_view flag);
  [[nodiscard]] static std::string_view factionFlag(Faction faction);
};

}  // namespace quill::sim
