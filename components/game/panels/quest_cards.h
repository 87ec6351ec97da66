#pragma once
// What one card of the quest board shows, worked out by the board and laid
// out by its view: a contract card per quest (status, objective with its
// bar, reward chips, the one action its status allows) and an activity card
// per story dungeon. Texts are kept in English and translated when drawn;
// names and lore lines are shown as they are.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {
struct QuestBalanceEntry;
}

namespace quill::client {

enum class DezoduContractStatus;

// One tile of a quest's reward preview: an item's icon (or a word standing
// for one), a count in its corner, a mark for a random draw.
struct RewardIconChip {
  std::optional<std::int64_t> itemClassId;
  // Drawn instead of an icon: "XP", or the martial-arts mark of a random weapon.
  std::string iconText;
  std::optional<std::int64_t> count;
  bool isRandom = false;
  double opacity = 1.0;
  // The tooltip, in English.
  std::string label;
  bool operator==(const RewardIconChip&) const = default;
};

struct ContractAction {
  enum class Kind { accept, cancel, complete, completed };
  Kind kind = Kind::accept;
  std::string label;
  // Gold for what moves the quest on, dark for the rest.
  bool accent = false;
  bool enabled = false;
  // Why a disabled Accept cannot be pressed; empty otherwise.
  std::string tooltip;
};

struct ContractCard {
  std::string questId;
  std::string title;
  std::string description;
  bool isStoryQuest = false;
  DezoduContractStatus status{};
  // After the status chip: "Optional" or "Story", then "Repeatable".
  std::vector<std::string> headingWords;
  bool showsObjective = false;
  std::string objectiveLabel;
  double progress = 0;
  // Shown only while hunting; already in the player's language.
  std::vector<std::string> loreLines;
  std::string rewardLabel;
  std::vector<RewardIconChip> rewardChips;
  // The creature of a hunt of one kind, or the item a collection asks for.
  std::string portraitClassName;
  std::optional<std::int64_t> portraitItemId;
  ContractAction action;
};

struct ActivityCard {
  std::string classId;
  std::string title;
  std::string description;
  std::optional<std::string> requirement;
  bool enabled = false;
  bool pending = false;
  // "Opening…" while pending.
  std::string buttonLabel;
};

// The control a contract's status gives it.
[[nodiscard]] ContractAction contractAction(DezoduContractStatus status, bool canAccept,
                                            const std::optional<std::string>& lockMessage);
// The words of a card's heading after its status chip.
[[nodiscard]] std::vector<std::string> contractHeadingWords(const sim::QuestBalanceEntry& quest);
// Whether the card shows its objective block: while under way or done, and
// for hunts and collections before they are taken too.
[[nodiscard]] bool contractShowsObjective(const sim::QuestBalanceEntry& quest, DezoduContractStatus status);
// The reward chips in their order: stacks, items, group draws, a random
// weapon, gold, experience. Items without an icon get no chip.
[[nodiscard]] std::vector<RewardIconChip> questRewardChips(
    const sim::QuestBalanceEntry& quest, const std::function<bool(std::int64_t itemClassId)>& hasIcon);

}  // namespace quill::client
