/*
 * Turns a quest's balance entry and its contract status into plain card values: the button, the
 * heading words, whether the objective block shows and the row of reward chips. The functions
 * don't call one another and keep no state, so a card can be worked out again at any time and in
 * any order. What the reward row leaves out depends on the caller's icon test.
 */
#include "components/game/panels/quest_cards.h"

#include "components/game/panels/panel_phrase.h"
#include "components/game/panels/quest_board.h"
#include "imports/item_display.h"
#include "sim/items/loot_rolls.h"
#include "sim/quests/quest_catalog.h"

namespace quill::client {
namespace {

// Gold coins: the gold chip shows their icon.
constexpr std::int64_t kGoldItemClassId = 2151;
// A group's draw is shown by the first item of its pool, faded.
constexpr double kRandomOpacity = 0.72;

}  // namespace

// canAccept and lockMessage matter only to an available contract; the other statuses ignore them.
ContractAction contractAction(DezoduContractStatus status, bool canAccept,
                              const std::optional<std::string>& lockMessage) {
  switch (status) {
    case DezoduContractStatus::available:
      // A refused accept keeps its button but disabled, with lockMessage as the reason or the
      // cancel-first text when there is none. With canAccept true the tooltip stays empty even if
      // a lockMessage was passed.
      return ContractAction{ContractAction::Kind::accept, "Accept", true, canAccept,
                            canAccept ? std::string() : lockMessage.value_or("Cancel the current task first")};
    case DezoduContractStatus::hunting:
      return ContractAction{ContractAction::Kind::cancel, "Cancel", false, true, {}};
    case DezoduContractStatus::ready:
      return ContractAction{ContractAction::Kind::complete, "Complete", true, true, {}};
    case DezoduContractStatus::completed:
      return ContractAction{ContractAction::Kind::completed, "Completed", false, false, {}};
  }
  // Reached only by a value outside the cases above: a disabled accept without a label.
  return {};
}

std::vector<std::string> contractHeadingWords(const sim::QuestBalanceEntry& quest) {
  std::vector<std::string> words;
  // The side board wins over the objective, so a side collection reads Optional, not Story. A kill
  // quest off the side board gets neither word, and the list is empty unless it is repeatable.
  if (quest.board == sim::QuestBoard::side) {
    words.emplace_back("Optional");
  } else if (quest.objective != sim::QuestObjective::kill) {
    words.emplace_back("Story");
  }
  if (quest.repeatable) words.emplace_back("Repeatable");
  return words;
}

bool contractShowsObjective(const sim::QuestBalanceEntry& quest, DezoduContractStatus status) {
  return status == DezoduContractStatus::hunting || status == DezoduContractStatus::ready ||
         quest.objective == sim::QuestObjective::kill || quest.objective == sim::QuestObjective::collect;
}

std::vector<RewardIconChip> questRewardChips(const sim::QuestBalanceEntry& q,
                                             const std::function<bool(std::int64_t)>& hasIcon) {
  // An empty hasIcon counts as no icon for every item, which leaves only the chips drawn as text.
  const auto iconOf = [&](std::int64_t id) { return hasIcon && hasIcon(id); };
  std::vector<RewardIconChip> chips;
  for (const sim::QuestRewardStack& s : q.rewardStacks) {
    if (!iconOf(s.itemClassId)) continue;
    // A stack of 1 shows no number in its corner; a stack of 5 shows 5.
    chips.push_back(RewardIconChip{.itemClassId = s.itemClassId,
                                   .count = s.count >= 2 ? std::optional<std::int64_t>(s.count) : std::nullopt,
                                   .label = sim::ItemDisplay::nameForId(s.itemClassId)});
  }
  for (const std::int64_t id : q.rewardItemIds) {
    if (iconOf(id)) chips.push_back(RewardIconChip{.itemClassId = id, .label = sim::ItemDisplay::nameForId(id)});
  }
  // Only the first id of a pool is tested and drawn, so the pool's order decides the picture. The
  // label names the group instead of that item: group 3 reads "Random tier 3 item".
  const auto groupChips = [&](const std::vector<std::int64_t>& groups, bool unique) {
    for (const std::int64_t g : groups) {
      const std::vector<std::int64_t> pool = sim::itemIdsInGroupPool(g, unique);
      if (pool.empty() || !iconOf(pool.front())) continue;
      chips.push_back(
          RewardIconChip{.itemClassId = pool.front(),
                         .isRandom = true,
                         .opacity = kRandomOpacity,
                         .label = englishPhrase(unique ? "Random tier {tier} unique" : "Random tier {tier} item",
                                                {{"tier", std::to_string(g)}})});
    }
  };
  groupChips(q.rewardItemGroups, false);
  groupChips(q.rewardItemUniqueGroups, true);
  if (q.rewardRandomWeapon && q.rewardItemGroups.empty() && q.rewardItemUniqueGroups.empty()) {
    chips.push_back(RewardIconChip{.iconText = "⚔", .isRandom = true, .label = "Random weapon"});
  }
  // Gold needs its icon as items do, but shows its count even for 1. Experience below is text and
  // needs no icon.
  if (q.rewardGold > 0 && iconOf(kGoldItemClassId)) {
    chips.push_back(
        RewardIconChip{.itemClassId = kGoldItemClassId,
                       .count = q.rewardGold,
                       .label = englishPhrase("{amount} gold", {{"amount", std::to_string(q.rewardGold)}})});
  }
  if (q.rewardExperience > 0) {
    chips.push_back(RewardIconChip{
        .iconText = "XP", .label = englishPhrase("{amount} XP", {{"amount", std::to_string(q.rewardExperience)}})});
  }
  return chips;
}

}  // namespace quill::client
