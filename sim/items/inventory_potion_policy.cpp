/*
 * Sorts potions into health and mana by what the catalog says they heal, and holds each kind to
 * its own carry cap. Every count goes through carryKindFor, so different classes of one kind share
 * a budget. The checks only answer whether a grant fits, and trimming returns a new bag; neither
 * changes the bag passed in. Sums saturate, so a huge count cannot wrap round and slip under the
 * cap.
 */
#include "sim/items/inventory_potion_policy.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

// One positive value is enough, whether the fixed amount or either end of the range; a missing end
// counts as 0.
bool heals(std::int64_t fixed, const std::optional<std::int64_t>& min, const std::optional<std::int64_t>& max) {
  return fixed >= 1 || min.value_or(0) >= 1 || max.value_or(0) >= 1;
}

// Units of each kind after adding `extra` to what the bag carries.
bool withinCaps(const std::vector<HeadlessInventoryEntry>& bag, const ClassQuantities& extra) {
  // Starts from what is carried, so a bag already past a cap fails even when the extra units are
  // of the other kind.
  std::int64_t health = InventoryPotionPolicy::carriedCount(bag, PotionCarryKind::health);
  std::int64_t mana = InventoryPotionPolicy::carriedCount(bag, PotionCarryKind::mana);
  for (const auto& [classId, count] : extra) {
    if (classId < 1 || count < 1) continue;
    const auto kind = InventoryPotionPolicy::carryKindFor(classId);
    if (kind == PotionCarryKind::health) health = saturatingAdd(health, count);
    if (kind == PotionCarryKind::mana) mana = saturatingAdd(mana, count);
  }
  // Checked once after all pairs are summed: 60 and 50 units of two health classes fail together,
  // though each alone would fit an empty bag.
  return health <= InventoryPotionPolicy::kCarryCap && mana <= InventoryPotionPolicy::kCarryCap;
}

}  // namespace

std::optional<PotionCarryKind> InventoryPotionPolicy::carryKindFor(std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr || e->kind != ItemKind::healing) return std::nullopt;
  const bool hp = heals(e->healHp, e->healHpMin, e->healHpMax);
  const bool mana = heals(e->healMana, e->healManaMin, e->healManaMax);
  // An item that heals both has no kind, so it counts towards neither cap.
  if (hp && !mana) return PotionCarryKind::health;
  if (mana && !hp) return PotionCarryKind::mana;
  return std::nullopt;
}

std::int64_t InventoryPotionPolicy::carriedCount(const std::vector<HeadlessInventoryEntry>& bag, PotionCarryKind kind) {
  std::int64_t total = 0;
  for (const HeadlessInventoryEntry& e : bag) {
    if (e.count > 0 && carryKindFor(e.itemClassId) == kind) total = saturatingAdd(total, e.count);
  }
  return total;
}

std::int64_t InventoryPotionPolicy::carriedCountForClass(const std::vector<HeadlessInventoryEntry>& bag,
                                                         std::int64_t itemClassId) {
  const auto kind = carryKindFor(itemClassId);
  // Counts the whole kind, not just the class asked about; a class without a kind gives 0.
  return kind ? carriedCount(bag, *kind) : 0;
}

bool InventoryPotionPolicy::canAddToInventory(std::int64_t count, const std::vector<HeadlessInventoryEntry>& bag,
                                              std::int64_t itemClassId) {
  if (count <= 0) return true;
  const auto kind = carryKindFor(itemClassId);
  if (!kind) return true;
  // The cap itself is allowed: 60 carried plus 40 passes, plus 41 does not.
  return saturatingAdd(carriedCount(bag, *kind), count) <= kCarryCap;
}

bool InventoryPotionPolicy::canGrantEntries(const std::vector<HeadlessInventoryEntry>& entries,
                                            const std::vector<HeadlessInventoryEntry>& bag) {
  ClassQuantities extra;
  extra.reserve(entries.size());
  for (const HeadlessInventoryEntry& e : entries) extra.emplace_back(e.itemClassId, e.count);
  return withinCaps(bag, extra);
}

bool InventoryPotionPolicy::canGrantQuantities(const std::vector<HeadlessInventoryEntry>& bag,
                                               const ClassQuantities& quantities) {
  // An empty list passes even when the bag is already past a cap, whereas canGrantEntries with no
  // entries still tests the bag.
  return quantities.empty() || withinCaps(bag, quantities);
}

std::vector<HeadlessInventoryEntry> InventoryPotionPolicy::trimInventoryToCaps(
    const std::vector<HeadlessInventoryEntry>& bag) {
  std::vector<HeadlessInventoryEntry> out;
  out.reserve(bag.size());
  // Indexed by the value of PotionCarryKind, so a new kind needs another element here.
  std::int64_t room[2] = {kCarryCap, kCarryCap};
  for (const HeadlessInventoryEntry& e : bag) {
    const auto kind = carryKindFor(e.itemClassId);
    if (!kind) {
      out.push_back(e);
      continue;
    }
    // A potion row the budget leaves nothing of, or that holds none, goes.
    std::int64_t& left = room[static_cast<int>(*kind)];
    // Earlier rows use up the budget first: health rows of 70, 50 and 10 become 70 and 30, and the
    // third goes.
    const std::int64_t kept = std::clamp<std::int64_t>(e.count, 0, left);
    if (kept <= 0) continue;
    left -= kept;
    HeadlessInventoryEntry copy = e;
    copy.count = kept;
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace quill::sim
