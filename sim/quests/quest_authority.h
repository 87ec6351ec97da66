#pragma once
// The world's quest rules: accepting a quest from its giver, kill credit,
// cancelling, and turning in for the reward. A refused acceptance or
// cancellation answers no events; a refused turn-in answers one rejection
// with its reason code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct AcceptQuestIntent;
struct CancelQuestIntent;
struct TurnInQuestIntent;
struct QuestBalanceEntry;

struct QuestAcceptOptions {
  // The fast track's waiver of the giver, level, unlock and prerequisite checks.
  bool gatesWaived = false;
};

struct QuestTurnInOptions {
  // The fast track's waiver of the objective (and of taking collected items).
  bool objectiveWaived = false;
  // The fast track's waiver of standing with the giver or the one reported to.
  bool placeWaived = false;
  // Items promised by earlier steps of the same call but not yet in the bag,
  // counted against its room: class id -> count.
  OrderedMap<std::int64_t, std::int64_t> pendingGrants;
};

// Where a fast track through a quest line stopped and what it gave.
struct QuestLineFastTrack {
  // The quest the run stopped at; none when it ran through.
  std::optional<std::string> blocked;
  // The code that stopped it, when there is one.
  std::optional<std::string> reason;
  std::int64_t completed = 0;
  std::vector<SimEvent> events;
};

class QuestAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyAcceptQuest(HeadlessDungeonState& world,
                                                              const AcceptQuestIntent& intent,
                                                              QuestAcceptOptions options = {});
  [[nodiscard]] static std::vector<SimEvent> applyCancelQuest(HeadlessDungeonState& world,
                                                              const CancelQuestIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> applyTurnInQuest(HeadlessDungeonState& world,
                                                              const TurnInQuestIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> applyTurnInQuest(HeadlessDungeonState& world,
                                                              const TurnInQuestIntent& intent,
                                                              const QuestTurnInOptions& options);
  // An administrator's move of a character along a story line: every quest
  // before `step` (1-based) is turned in with its objective waived, and the
  // quest at `step` is accepted with its gates waived; step chain size + 1
  // completes the line. Stops at the first quest that cannot be done.
  [[nodiscard]] static QuestLineFastTrack fastTrackQuestLine(HeadlessDungeonState& world, const std::string& actorId,
                                                             const std::vector<const QuestBalanceEntry*>& chain,
                                                             std::int64_t step);
  // The kill of a creature credited to the actor, inside the named hidden
  // pocket or none.
  [[nodiscard]] static std::vector<SimEvent> noteKill(HeadlessDungeonState& world, const std::string& actorId,
                                                      std::int64_t creatureId,
                                                      const std::optional<std::string>& pocketId);
  // A successful forging counts once for every accepted craft quest it fits.
  [[nodiscard]] static std::vector<SimEvent> noteCraft(HeadlessDungeonState& world, const std::string& actorId,
                                                       std::int64_t recipeItemId);

  // The accepted task-board quest, the board walked in its order.
  [[nodiscard]] static std::optional<std::string> acceptedTaskId(const HeadlessActor& actor);
  // Whether the actor may hand the quest in here: with a live talk to its
  // giver, or to the one it is reported to now.
  [[nodiscard]] static bool atTurnInPlace(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                          const QuestBalanceEntry& quest);
  // Accepted and not yet turned in.
  [[nodiscard]] static bool questInProgress(const HeadlessActor& actor, const std::string& questId);
  // The main giver of a task-board quest, for the task counters; none for
  // any other quest.
  [[nodiscard]] static std::optional<std::string> taskBoardMainGiver(std::string_view questId);
};

class Random;
struct ShopPurchaseLine;

// What turning the quest in gives the hero: its reward stacks, the forge
// recipes it teaches that the hero lacks, one item drawn from its items and
// groups (a random weapon when it promises one and names none), and one from
// its unique groups. Items that do not stack come one per line.
[[nodiscard]] std::vector<ShopPurchaseLine> questRewardLines(const HeadlessActor& actor, const QuestBalanceEntry& quest,
                                                             Random& random);

class QuestTurnInRejection {
 public:
  [[nodiscard]] static std::string message(std::string_view code);
};

// Whether a bag with these stackable classes, capacity and slots in use can
// take the quantities: a new stackable class or each unstackable item needs a slot.
[[nodiscard]] bool canFitRewardQuantitiesInInventory(std::vector<std::int64_t> heldStackingIds, std::int64_t capacity,
                                                     bool (*stacks)(std::int64_t),
                                                     const OrderedMap<std::int64_t, std::int64_t>& quantities,
                                                     std::int64_t usedSlots);

}  // namespace quill::sim
