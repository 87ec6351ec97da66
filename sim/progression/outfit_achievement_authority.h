#pragma once
// The simulation's side of outfit achievements: it raises a player's outfit
// counters from the step's events and the kills credited to it, keeps the
// open-world fights that tell a swift player kill, publishes newly earned
// achievements, and lets a player change its look only into an outfit it owns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/progression/outfit_progress.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
class HeadlessActor;
struct SetAppearanceIntent;

class OutfitAchievementAuthority {
 public:
  // Quest rewards, arena victories, accepted casts, teleport stones found,
  // and every strike of a player on a player (damage or a kill); called once
  // a batch's events are gathered.
  static void observeEvents(HeadlessDungeonState& world, const std::vector<SimEvent>& events);
  // One "outfit_progress" event per actor with newly earned ids, in the order
  // they were earned; then nothing is pending.
  [[nodiscard]] static std::vector<SimEvent> takeEvents(HeadlessDungeonState& world);

  // Counters of players only: a bot's never move. These two live in a library
  // of their own below combat, whose leech and thorns credit them.
  [[nodiscard]] static bool isTracked(const HeadlessDungeonState& world, const std::string& actorId);
  static void credit(HeadlessDungeonState& world, const std::string& actorId, OutfitStat stat, std::int64_t amount);
  static void raise(HeadlessDungeonState& world, const std::string& actorId, OutfitStat stat, std::int64_t value);
  // Every player credited with a monster's death (an experience share), with
  // the monster's balance id.
  static void noteMonsterKill(HeadlessDungeonState& world, const std::string& actorId, std::int64_t creatureId);
  static void notePlayerStrike(HeadlessDungeonState& world, const std::string& attackerId, bool killed,
                               const std::string& victimId);

  // The counter a finished task-board quest raises, by its giver's main
  // giver: "dezodu", "neferkhet", "sigrid".
  [[nodiscard]] static std::optional<OutfitStat> taskStatForGiver(std::string_view mainGiver);
  // The task-board main giver of a quest, or none; installed by the quest
  // rules (none are installed yet, so no quest raises a counter).
  using QuestTaskGiver = std::optional<std::string> (*)(std::string_view questId);
  static void installQuestTaskGiver(QuestTaskGiver lookup) noexcept;
  [[nodiscard]] static std::optional<OutfitStat> taskStatForQuest(std::string_view questId);

  // Deep night: the world's night factor at 1.
  [[nodiscard]] static bool isDeepNight(const HeadlessDungeonState& world);

  // A look change: pieces resolved, colours kept only in range (and only for
  // pieces that take colours); a player keeps its look unless it owns the new
  // outfit. One "appearance_updated" with the look after the change.
  [[nodiscard]] static std::vector<SimEvent> applySetAppearance(HeadlessDungeonState& world,
                                                                const SetAppearanceIntent& intent);
  // For an actor built from a stored sheet: an older look gives way, and the
  // teleport-stone counter catches up. Returns the replacement look, if any.
  static std::optional<CharacterPieceAppearance> prepareHydratedActor(HeadlessActor& actor);

  static constexpr double kSwiftKillSeconds = 4.0;
  static constexpr double kEngagementStaleSeconds = 10.0;
};

}  // namespace quill::sim
