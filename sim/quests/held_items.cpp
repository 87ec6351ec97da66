/*
 * Counts and removes items in an actor's bag, where one item class may be spread over several
 * rows. Taking is done in two passes, first checking the whole demand and then removing it, so a
 * failed call leaves the bag untouched.
 */
#include "sim/quests/held_items.h"

#include <algorithm>
#include <cstddef>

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
  // Lines of the same class are added up first: with 4 held, two lines of 3 would each pass alone
  // but together need 6.
  for (const QuestRewardStack& l : lines) needed[l.itemClassId] = saturatingAdd(needed[l.itemClassId], l.count);
  for (const auto& [id, n] : needed) {
    if (heldItemCount(actor, id) < n) return false;
  }
  for (const auto& [id, n] : needed) {
    std::int64_t left = n;
    // Walking backwards keeps the indexes of unvisited rows valid after an erase. With rows of 5
    // and 3 and 4 to take, the last row goes and the first keeps 4.
    for (std::size_t i = actor.inventory.size(); i > 0 && left > 0; --i) {
      HeadlessInventoryEntry& e = actor.inventory[i - 1];
      if (e.itemClassId != id || e.count <= 0) continue;
      const std::int64_t take = std::min(left, e.count);
      e.count -= take;
      left -= take;
      // Only a row this take emptied leaves the bag; rows that already held
      // nothing are not ours to tidy away.
      if (e.count < 1) actor.inventory.erase(actor.inventory.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
  }
  return true;
}

bool consumeHeldItems(HeadlessActor& actor, std::int64_t itemClassId, std::int64_t count) {
  if (count < 1) return true;
  return consumeHeldItemLines(actor, {QuestRewardStack{itemClassId, count}});
}

}  // namespace quill::sim
