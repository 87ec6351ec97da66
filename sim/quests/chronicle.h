#pragma once
// A character's story, told by arcs: here, the ordered quest chain of an
// arc, which the administrator's quest-line command walks.
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {

struct QuestBalanceEntry;

class Chronicle {
 public:
  // The arc a quest belongs to: its own "arc", else its giver's.
  [[nodiscard]] static std::string questArcOf(const QuestBalanceEntry& quest);
  // The story quests (quest board only) of the arc, each root in catalog
  // order followed by its successors. Of two quests naming one predecessor
  // the later follows it; a quest on a cycle inside the arc is left out.
  [[nodiscard]] static std::vector<const QuestBalanceEntry*> chain(std::string_view arcId);
};

}  // namespace quill::sim
