#include "tools/load/wardrobe.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "imports/item_balance.h"
#include "imports/item_kind.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_instance_ids.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/world/headless_inventory_sync.h"

namespace quill::load {
namespace {

// The slots a figure is dressed in, and the kind each takes.
constexpr std::int64_t kSetSlots[4] = {sim::kSlotTrousers, sim::kSlotBody, sim::kSlotBoots, sim::kSlotHelmet};
constexpr sim::ItemKind kSetKinds[4] = {sim::ItemKind::trousers, sim::ItemKind::armor, sim::ItemKind::boots,
                                        sim::ItemKind::helmet};

// An enhance level for a piece of player `index`: from 5 (a piece taken to
// the forge a few times) up to the forge's most, differing from piece to
// piece, so the crowd's lists are as long as real ones.
std::int64_t enhanceFor(int index, int piece) {
  const std::int64_t span = sim::WeaponUpgrade::kMaxEnhance - 5 + 1;
  return 5 + (static_cast<std::int64_t>(index) * 7 + piece * 3) % span;
}

}  // namespace

Wardrobe::Wardrobe(int armouredPercent) : _percent(std::clamp(armouredPercent, 0, 100)) {
  // The light pieces of each gear group, kind by kind: a set is one group's
  // four, so sets of every group are worn across the crowd.
  std::map<std::int64_t, Set> byGroup;
  std::map<std::int64_t, int> found;
  for (const auto& [id, entry] : sim::ItemBalanceData::byId()) {
    if (entry.unused || entry.unique || entry.armorSubclass != "light") continue;
    const auto kind = std::find(std::begin(kSetKinds), std::end(kSetKinds), entry.kind);
    if (kind == std::end(kSetKinds)) continue;
    std::int64_t& item = byGroup[entry.group].items[kind - std::begin(kSetKinds)];
    if (item == 0) {
      item = id;
      ++found[entry.group];
    }
  }
  for (const auto& [group, set] : byGroup) {
    if (found[group] == 4) _sets.push_back(set);
  }
  if (_percent > 0 && _sets.empty()) {
    throw std::runtime_error("the item catalogue holds no full set of light armour to dress the players in");
  }
}

bool Wardrobe::armoured(int index) const {
  // 61 is prime to 100: each hundred indices in a row holds the share exactly.
  return (static_cast<std::int64_t>(index) * 61) % 100 < _percent;
}

bool Wardrobe::dress(nlohmann::ordered_json& sheet, int index) const {
  if (!armoured(index)) return false;
  const Set& set = _sets[static_cast<std::size_t>(index) % _sets.size()];
  const std::vector<sim::HeadlessInventoryEntry> bag = sim::inventoryFromSheet(sheet);
  sim::GearMap gear = sim::equipmentFromSheet(sheet);
  for (int piece = 0; piece < 4; ++piece) {
    sim::HeadlessInventoryEntry e;
    e.itemInstanceId = sim::ItemInstanceIds::generate();
    e.itemClassId = set.items[piece];
    e.count = 1;
    e.enhanceLevel = enhanceFor(index, piece);
    gear.insert_or_assign(kSetSlots[piece], std::move(e));
  }
  if (const auto hand = gear.find(sim::kSlotMainHand); hand != gear.end()) {
    hand->second.enhanceLevel = enhanceFor(index, 4);
  }
  sim::writeInventoryToSheet(sheet, bag, gear);
  return true;
}

}  // namespace quill::load
