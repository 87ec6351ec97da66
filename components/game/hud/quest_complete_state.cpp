/*
 * Turns a quest reward event into the data of the completion card, and holds that data until it is
 * dismissed. Catalog lookups that fail fall back to the quest id, the default receiver or a
 * numbered item name, so a card can still be built for content the catalogs lack.
 */
#include "components/game/hud/quest_complete_state.h"

#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_markers.h"

namespace quill::client {

QuestCompleteReward questCompleteRewardFrom(const sim::QuestRewardEvent& event) {
  QuestCompleteReward reward;
  const sim::QuestBalanceEntry* quest = sim::QuestCatalog::questById(event.questId);
  reward.title = quest != nullptr && !quest->title.empty() ? quest->title : event.questId;
  if (quest != nullptr) {
    const std::vector<std::string> receivers = sim::turnInNpcIds(*quest);
    const sim::NpcCatalogEntry* npc = receivers.empty() ? nullptr : sim::NpcCatalog::byId(receivers.front());
    if (npc != nullptr && !npc->name.empty()) reward.receiver = std::string(npc->name);
  }
  reward.experience = event.gainedExperience;
  // Gold goes in before the item loop so that its row comes first; a zero or negative amount adds
  // no row.
  if (event.gainedGold > 0) reward.items.push_back({kQuestGoldItemClassId, event.gainedGold});
  for (const sim::ShopPurchaseLine& line : event.items) {
    if (line.itemClassId >= 1 && line.count >= 1) reward.items.push_back({line.itemClassId, line.count});
  }
  return reward;
}

std::string questCompleteItemText(const QuestCompleteItem& item) {
  const std::string name = sim::ItemImport::byId(item.itemClassId) != nullptr
                               ? sim::ItemDisplay::nameForId(item.itemClassId)
                               : "Item #" + std::to_string(item.itemClassId);
  return item.count > 1 ? name + " \u00d7" + std::to_string(item.count) : name;
}

void QuestCompleteState::show(QuestCompleteReward reward) {
  _reward = std::move(reward);
  // The callback runs after the reward is stored, so a listener that reads reward() sees the new
  // one.
  if (changed) changed();
}

bool QuestCompleteState::dismiss() {
  if (!_reward) return false;
  _reward.reset();
  if (changed) changed();
  return true;
}

}  // namespace quill::client
