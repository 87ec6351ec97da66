/*
 * Builds an example item whose varying fields are derived from a seed.
 */
#include "sim/world/headless_inventory_entry.h"

#include <cstdio>

namespace quill::sim {

HeadlessInventoryEntry HeadlessInventoryEntry::sample(int seed) {
  const int s = seed < 0 ? -seed : seed;
  char id[40];
  // Seed 7 gives 0xa11 + 7 = 0xa18, written as 32 padded hex digits after the prefix.
  std::snprintf(id, sizeof id, "itm_%032x", 0xa11u + static_cast<unsigned>(s % 4096));
  HeadlessInventoryEntry e;
  e.itemInstanceId = id;
  e.itemClassId = 500 + s % 1000;
  e.count = 2 + s % 50;
  e.enhanceLevel = 1 + s % 5;
  e.wearRemainingSeconds = 30.5;
  e.attackElement = "ice";
  e.appliedShardClassIds = {8511};
  e.craft = CraftedItemData::sample(s % 1000);
  return e;
}

}  // namespace quill::sim
