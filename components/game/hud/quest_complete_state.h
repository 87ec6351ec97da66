#pragma once
// The reward of the quest the hero has just turned in, while the completion
// card shows it: its title, the experience and every item row, gold first as
// the gold coins it is paid in. A second reward before the first is put away
// replaces it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {
struct QuestRewardEvent;
}

namespace quill::client {

// The coin item the quest gold is shown as, with its own icon and name.
inline constexpr std::int64_t kQuestGoldItemClassId = 2151;

struct QuestCompleteItem {
  std::int64_t itemClassId = 0;
  std::int64_t count = 0;
  bool operator==(const QuestCompleteItem&) const = default;
};

struct QuestCompleteReward {
  std::string title;
  // The name of the one the quest was handed in to.
  std::string receiver = "Dezodu";
  std::int64_t experience = 0;
  std::vector<QuestCompleteItem> items;
  bool operator==(const QuestCompleteReward&) const = default;
};

// The quest's title (its id when the catalog lacks it), the one it is handed
// in to (Dezodu, the default giver, for an unknown quest), the experience, then a
// gold row when there is gold and one row per item line of a class and count
// of at least 1, in the event's order.
[[nodiscard]] QuestCompleteReward questCompleteRewardFrom(const sim::QuestRewardEvent& event);
// The item's name, followed by " ×" and the count when more than one.
[[nodiscard]] std::string questCompleteItemText(const QuestCompleteItem& item);

class QuestCompleteState {
 public:
  [[nodiscard]] const std::optional<QuestCompleteReward>& reward() const { return _reward; }
  void show(QuestCompleteReward reward);
  // Puts the shown reward away; false (and no change told) when none is shown.
  bool dismiss();
  // Told after every change.
  std::function<void()> changed;

 private:
  std::optional<QuestCompleteReward> _reward;
};

}  // namespace quill::client
