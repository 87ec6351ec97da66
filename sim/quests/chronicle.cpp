#include "sim/quests/chronicle.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"

namespace quill::sim {

std::string Chronicle::questArcOf(const QuestBalanceEntry& quest) {
  if (quest.arc && !quest.arc->empty()) return *quest.arc;
  return QuestMasterCatalog::questArcForGiver(quest.giver);
}

std::vector<const QuestBalanceEntry*> Chronicle::chain(std::string_view arcId) {
  std::vector<const QuestBalanceEntry*> arc;
  for (const auto& [id, q] : QuestCatalog::byId()) {
    if (q.board == QuestBoard::quest && questArcOf(q) == arcId) arc.push_back(&q);
  }
  std::set<std::string> ids;
  for (const QuestBalanceEntry* q : arc) ids.insert(q->id);
  std::vector<const QuestBalanceEntry*> roots;
  std::map<std::string, const QuestBalanceEntry*> successor;
  for (const QuestBalanceEntry* q : arc) {
    const auto& before = q->requiresCompletedQuestId;
    if (!before || !ids.contains(*before)) {
      roots.push_back(q);
    } else {
      successor[*before] = q;  // the later of two in catalog order wins
    }
  }
  std::vector<const QuestBalanceEntry*> out;
  std::set<std::string> taken;
  for (const QuestBalanceEntry* root : roots) {
    for (const QuestBalanceEntry* q = root; q != nullptr && !taken.contains(q->id);) {
      out.push_back(q);
      taken.insert(q->id);
      const auto next = successor.find(q->id);
      q = next == successor.end() ? nullptr : next->second;
    }
  }
  return out;
}

}  // namespace quill::sim
