#include "sim/quests/held_items.h"

#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {

std::int64_t heldItemCount(const HeadlessActor& actor, std::int64_t itemClassId) {
  std::int64_t n = 0;
  for (const HeadlessInventoryEntry& e : actor.inventory) {
    if (e.itemClassId == itemClassId && e.count > 0) n = saturatingAdd(n, e.count);
  }
  return n;
}

bool consumeHeldItemLines(HeadlessActor& actor, const std::vector<QuestRewardStack>& lines) {
  OrderedMap<std::int64_t, std::int64_t> needed;
  for (const QuestRewardStack& l : lines) needed[l.itemClassId] = saturatingAdd(needed[l.itemClassId], l.count);
  for (const auto& [id, n] : needed) {
    if (heldItemCount(actor, id) < n) return false;
  }
  for (const auto& [id, n] : needed) {
    std::int64_t left = n;
    for (auto it = actor.inventory.rbegin(); it != actor.inventory.rend() && left > 0; ++it) {
      if (it->itemClassId != id || it->count <= 0) continue;
      const std::int64_t take = std::min(left, it->count);
      it->count -= take;
      left -= take;
    }
  }
  std::erase_if(actor.inventory, [](const HeadlessInventoryEntry& e) { return e.count <= 0; });
  return true;
}

bool consumeHeldItems(HeadlessActor& actor, std::int64_t itemClassId, std::int64_t count) {
  if (count < 1) return true;
  return consumeHeldItemLines(actor, {QuestRewardStack{itemClassId, count}});
}

}  // namespace quill::sim
