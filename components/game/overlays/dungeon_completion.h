#pragma once
// The dungeon's reward as the player sees it: the chat lines, the "Dungeon
// Complete!" card's words and each reward card's subtitle, and the record
// the card is shown from. The world lists what reached the bag apart from
// what it had no room for, which lies on the ground for the hero: that is
// told as lying at the hero's feet, never as received.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"

namespace quill::sim {
struct DungeonRewardGrantedEvent;
}

namespace quill::client {

// More cards than this from one event (a peer's) are told in the chat only.
inline constexpr std::size_t kDungeonRewardCardsShown = 16;

struct DungeonCompletionReward {
  std::string className;
  std::int64_t gainedExperience = 0;
  // What reached the bag.
  std::vector<std::int64_t> received;
  // What the bag had no room for, lying at the hero's feet.
  std::vector<std::int64_t> laid;
  bool operator==(const DungeonCompletionReward&) const = default;
};

[[nodiscard]] DungeonCompletionReward dungeonCompletionRewardFrom(const sim::DungeonRewardGrantedEvent& event,
                                                                  const std::string& className);
// The chat lines, in the order they are posted.
[[nodiscard]] std::vector<std::string> dungeonCompletionChatLines(const DungeonCompletionReward& reward);
// A reward card's second line, by the item's kind; none for most kinds. Its
// parts are translated one by one and joined with " - ".
[[nodiscard]] std::vector<std::string> dungeonRewardSubtitleParts(std::int64_t itemClassId);
// Where a reward the bag had no room for went, for the chat and the card.
[[nodiscard]] std::string dungeonRewardLaidLine(std::int64_t itemClassId);
// The card's name line: the catalog's name, else "Item " and the id.
[[nodiscard]] std::string dungeonRewardName(std::int64_t itemClassId);

// The card shown now; a second reward before the first is claimed replaces it.
class DungeonCompletionState final : public Notifier {
 public:
  [[nodiscard]] const std::optional<DungeonCompletionReward>& shown() const { return _shown; }
  void show(DungeonCompletionReward reward);
  // Tells only when a card was shown.
  void claim();

 private:
  std::optional<DungeonCompletionReward> _shown;
};

[[nodiscard]] DungeonCompletionState& dungeonCompletionState();

}  // namespace quill::client
