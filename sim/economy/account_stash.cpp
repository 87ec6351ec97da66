/*
 * Builds account stash values and carries them to and from JSON. The writer emits each tab with
 * all its slots; the reader fills in missing parts, limits what it allocates and clamps the
 * balances. toJson and fromJson are thin entries to these two functions.
 */
#include "sim/economy/account_stash.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/record_json.h"

namespace quill::sim {

using record_json::Json;

StashTabSnapshot StashTabSnapshot::empty(std::int64_t tabId) {
  StashTabSnapshot tab{tabId, 10, 10, {}};
  tab.slots.resize(100);
  return tab;
}

// The first tab with the id wins. The pointer refers into tabs, so it holds only until that vector
// changes; null means there is no such tab.
const StashTabSnapshot* AccountStashSnapshot::tabById(std::int64_t tabId) const {
  const auto it = std::find_if(tabs.begin(), tabs.end(), [&](const StashTabSnapshot& t) { return t.tabId == tabId; });
  return it == tabs.end() ? nullptr : &*it;
}

AccountStashSnapshot emptyAccountStash(std::int64_t version) {
  // Built in place: a braced list would copy its tab, slots and all, and every
  // record holding a stash starts from this one.
  AccountStashSnapshot stash{version, {}, 0, 0};
  stash.tabs.push_back(StashTabSnapshot::empty(0));
  return stash;
}

Json stashSnapshotToJson(const AccountStashSnapshot& stash) {
  Json o = Json::object();
  o["version"] = stash.version;
  o["gold"] = stash.gold;
  o["quillCoins"] = stash.quillCoins;
  Json tabs = Json::array();
  for (const auto& tab : stash.tabs) {
    Json t = Json::object();
    t["tabId"] = tab.tabId;
    t["width"] = tab.width;
    t["height"] = tab.height;
    Json slots = Json::array();
    // An empty slot is written as null, so that each entry keeps its index, which is its place in
    // the tab.
    for (const auto& slot : tab.slots) slots.push_back(slot ? inventoryEntryToSheet(*slot) : Json());
    t["slots"] = std::move(slots);
    tabs.push_back(std::move(t));
  }
  o["tabs"] = std::move(tabs);
  return o;
}

namespace {

std::int64_t balance(const Json& obj, const char* key) {
  // A balance of -5 becomes 0, and one above kMaxStashBalance becomes that limit.
  return std::clamp<std::int64_t>(record_json::intOr(obj, key, 0), 0, kMaxStashBalance);
}

}  // namespace

AccountStashSnapshot stashSnapshotFromJson(const Json& obj) {
  const std::int64_t version = record_json::intOr(obj, "version", 1);
  std::vector<StashTabSnapshot> tabs;
  std::int64_t totalSlots = 0;
  if (const Json* tabList = record_json::present(obj, "tabs"); tabList != nullptr && tabList->is_array()) {
    for (const auto& t : *tabList) {
      if (!t.is_object()) continue;
      StashTabSnapshot tab;
      // A negative side gives a tab without slots.
      tab.width = std::max<std::int64_t>(record_json::intOr(t, "width", 10), 0);
      tab.height = std::max<std::int64_t>(record_json::intOr(t, "height", 10), 0);
      // Both steps saturate, so huge sides cannot wrap round to a small number. The sum runs over
      // the tabs and is checked before the resize: two tabs of 100 by 60 make 12000, and the
      // second one throws.
      const std::int64_t size = saturatingMul(tab.width, tab.height);
      totalSlots = saturatingAdd(totalSlots, size);
      if (totalSlots > kMaxStashSlots) throw RecordFormatError("the stash claims more slots than a stash can hold");
      tab.slots.resize(static_cast<std::size_t>(size));
      if (const auto s = t.find("slots"); s != t.end() && s->is_array()) {
        // Rows beyond the tab's size are ignored, and places without a row stay empty, as do those
        // whose row is not an object.
        const std::size_t n = std::min(s->size(), tab.slots.size());
        for (std::size_t i = 0; i < n; ++i) {
          if ((*s)[i].is_object()) tab.slots[i] = inventoryEntryFromSheetRow((*s)[i]);
        }
      }
      tab.tabId = record_json::intOr(t, "tabId", 0);
      tabs.push_back(std::move(tab));
    }
  }
  if (tabs.empty()) return emptyAccountStash(version);
  return AccountStashSnapshot{version, std::move(tabs), balance(obj, "gold"), balance(obj, "quillCoins")};
}

Json AccountStashSnapshot::toJson(const AccountStashSnapshot& stash) {
  return stashSnapshotToJson(stash);
}

AccountStashSnapshot AccountStashSnapshot::fromJson(const Json& value) {
  return value.is_object() ? stashSnapshotFromJson(value) : emptyAccountStash();
}

// Filled places are the first, one in the middle and the last of a tab, with gaps between them.
AccountStashSnapshot AccountStashSnapshot::sample(int seed) {
  AccountStashSnapshot stash{2 + seed, {StashTabSnapshot::empty(0), StashTabSnapshot::empty(1)}, 1500 + seed, 7 + seed};
  stash.tabs[0].slots[0] = HeadlessInventoryEntry::sample(seed);
  stash.tabs[0].slots[57] = HeadlessInventoryEntry::sample(seed + 1);
  stash.tabs[1].slots[99] = HeadlessInventoryEntry::sample(seed + 2);
  return stash;
}

}  // namespace quill::sim
