/*
 * Decides which bag rows can be salvaged, turns a selection into requests, and words the results.
 * An answer enters at salvageClientResult, which turns class ids into grants, tests them with
 * isUnworthySalvage and otherwise passes them to salvageSuccessMessage. That message and the jewel
 * preview share one path: totalsInOrder merges units per class, listOf joins them, and
 * salvageMaterialName gives each its word. No state is kept between calls.
 */
#include "components/game/forge/salvage_texts.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

// How long a row is held before the whole stack is marked.
constexpr double kStackHoldSeconds = 0.375;

// Both ends are included: 9617 passes, 9618 does not.
bool isRegularShard(std::int64_t id) {
  return id >= 9600 && id <= 9617;
}

// Units per class in the order each class first appears.
std::vector<std::pair<std::int64_t, std::int64_t>> totalsInOrder(const std::vector<sim::SalvageGrant>& grants) {
  std::vector<std::pair<std::int64_t, std::int64_t>> totals;
  for (const sim::SalvageGrant& g : grants) {
    // A linear search over a vector keeps first-seen order, which a map sorted by class id would
    // lose. Grants of 291 x2, 290 x1, 291 x3 become 291 x5, 290 x1.
    const auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == g.classId; });
    if (it == totals.end()) {
      totals.emplace_back(g.classId, g.count);
    } else {
      it->second += g.count;
    }
  }
  return totals;
}

std::string listOf(const std::vector<std::pair<std::int64_t, std::int64_t>>& totals) {
  std::string out;
  for (const auto& [classId, units] : totals) {
    if (!out.empty()) out += ", ";
    out += std::to_string(units) + " " + salvageMaterialName(classId, units);
  }
  return out;
}

}  // namespace

bool Salvage::canSalvage(const sim::HeadlessInventoryEntry& item) {
  const std::int64_t id = item.itemClassId;
  if (sim::isSalvageableJewel(id) || isRegularShard(id) || sim::isOfferAltairSalvageItem(id)) return true;
  // Ids outside the three special groups need a balance record; an id without one is refused, and
  // the null test must come before the record is read.
  const sim::ItemBalanceEntry* record = sim::ItemBalanceData::entryFor(id);
  return record != nullptr && sim::salvageGearKindAccepted(record->kind, record->unique);
}

std::vector<SalvageRequest> salvageBatchRequests(std::vector<SalvageSelectionEntry> selection) {
  // The selection is a by-value copy, so sorting leaves the caller's order alone. Rows 2, 7, 4 go
  // out as 7, 4, 2: removing row 7 shifts neither 4 nor 2.
  std::stable_sort(selection.begin(), selection.end(),
                   [](const SalvageSelectionEntry& a, const SalvageSelectionEntry& b) { return a.index > b.index; });
  std::vector<SalvageRequest> out;
  out.reserve(selection.size());
  for (const SalvageSelectionEntry& e : selection) {
    // Each entry yields exactly one request. With 5 of 5 marked salvageAll is true; with 1 of 5,
    // or a single item marked 1 of 1, it stays false.
    out.push_back({.index = e.index,
                   .itemClassId = e.itemClassId,
                   .itemInstanceId = e.itemInstanceId,
                   .salvageAll = e.stackCount >= 2 && e.selected >= e.stackCount});
  }
  return out;
}

std::pair<bool, std::optional<std::string>> salvageClientResult(std::int64_t gold,
                                                                const std::vector<std::int64_t>& grantClassIds,
                                                                std::int64_t group, bool success) {
  if (!success) return {false, "Salvage failed"};
  std::vector<sim::SalvageGrant> grants;
  grants.reserve(grantClassIds.size());
  // Each id stands for one unit, so a repeated id adds up later: 290 twice reads "2 Greater Health
  // Potions".
  for (const std::int64_t id : grantClassIds) grants.push_back({id, 1});
  if (isUnworthySalvage(gold, grants, group)) return {true, std::nullopt};
  return {false, salvageSuccessMessage(group, grants, gold)};
}

bool isUnworthySalvage(std::int64_t gold, const std::vector<sim::SalvageGrant>& grants, std::int64_t group) {
  return grants.empty() && gold <= 0 && group >= 1 && group <= 3;
}

std::string salvageSuccessMessage(std::int64_t group, const std::vector<sim::SalvageGrant>& grants, std::int64_t gold) {
  if (grants.empty()) {
    // Reached only with no grants, so gold and group decide. Zero gold in group 2 is unworthy,
    // zero gold in group 5 gives the plain line, and 40 gold in either group names the gold.
    if (isUnworthySalvage(gold, grants, group)) return "Unworthy, I chewed it up for sport.";
    if (gold < 1) return "Salvaged — no materials";
    return "Salvaged for " + std::to_string(gold) + " gold";
  }
  const std::string list = listOf(totalsInOrder(grants));
  if (gold < 1) return "Salvaged for " + list;
  return "Salvaged for " + std::to_string(gold) + " gold and " + list;
}

std::string salvageMaterialName(std::int64_t classId, std::int64_t count) {
  // The count only picks singular or plural; listOf writes the number itself. Zero takes the
  // plural.
  const bool one = count == 1;
  switch (classId) {
    case 290:
      return one ? "Greater Health Potion" : "Greater Health Potions";
    case 291:
      return one ? "Greater Mana Potion" : "Greater Mana Potions";
    case 8536:
      return one ? "Soul Shard" : "Soul Shards";
    // The jewels keep one word for any count, and the names the bag and
    // the item card give them: a ledger that named the other jewel would
    // promise the player a gem the bag never holds.
    case 8504:
      return "Soul Gem";
    case 8505:
      return "Blessed Gem";
    default:
      break;
  }
  // Names from the balance table are used unchanged for any count, and an id without a record
  // still gets a printable word.
  const sim::ItemBalanceEntry* entry = sim::ItemBalanceData::entryFor(classId);
  return entry != nullptr ? entry->name : std::string("material");
}

std::optional<std::string> salvageJewelSelectionSummary(const std::vector<SalvageJewelMark>& marks) {
  std::vector<sim::SalvageGrant> potions;
  for (const SalvageJewelMark& m : marks) {
    if (m.units <= 0 || !sim::isSalvageableJewel(m.classId)) continue;
    for (const sim::SalvageGrant& g : sim::salvageJewelPotionGrants(m.classId, m.units)) potions.push_back(g);
  }
  // Empty when nothing was marked, when every mark was skipped above, or when the rules granted
  // nothing.
  if (potions.empty()) return std::nullopt;
  return listOf(totalsInOrder(potions));
}

std::string salvageStackHoldLabel() {
  std::string text = std::to_string(kStackHoldSeconds);  // six decimals
  // Keeps the point and three decimals: "0.375000" becomes "0.375". The trimming below would turn
  // "0.500" into "0.5", and "1.000" into "1." and then "1".
  text = text.substr(0, text.find('.') + 4);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text + " seconds";
}

}  // namespace quill::client
