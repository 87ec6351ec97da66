/*
 * Works out what a trade moved in and out of a sheet, takes received goods back out of a sheet,
 * and later pays settled holds into a save's bag and purse. tradeHoldDelta compares a before and
 * an after sheet by item instance; its rows have the form withoutReceived takes off a sheet and
 * tradeHoldRecord stores. Once a stored record carries a "settled" text, applySettledTradeHolds
 * picks one side of it, pays it out and drops the record. The record's keys are written by one
 * function and read by the other, so they must change together.
 */
#include "save/coop_trade_holds.h"

#include <algorithm>
#include <map>

#include "sim/core/numbers.h"

namespace quill::client {
namespace {

// Only a JSON integer counts: a missing key, a text or a fraction such as 2.0 gives the fallback,
// and so does a value that is no object.
std::int64_t wholeOr(const SheetJson& object, const char* key, std::int64_t fallback) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// An empty string means the row has no usable instance id; rowsOf leaves such rows out, so they
// never appear in a delta.
std::string instanceOf(const SheetJson& row) {
  const auto it = row.is_object() ? row.find("itemInstanceId") : row.end();
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The bag's rows by item instance, with their counts.
std::map<std::string, std::pair<std::int64_t, SheetJson>> rowsOf(const SheetJson& sheet) {
  std::map<std::string, std::pair<std::int64_t, SheetJson>> rows;
  const auto bag = sheet.is_object() ? sheet.find("inventory") : sheet.end();
  if (bag == sheet.end() || !bag->is_array()) return rows;
  for (const SheetJson& row : *bag) {
    const std::string id = instanceOf(row);
    if (id.empty()) continue;
    auto& [count, kept] = rows[id];
    // Several rows of one instance add up, and a count that is missing, zero or negative is taken
    // as 1. Rows of 3 and 4 give 7.
    count = sim::saturatingAdd(count, std::max<std::int64_t>(1, wholeOr(row, "count", 1)));
    // The last row of an instance supplies the other fields; its own count is replaced in
    // missingFrom.
    kept = row;
  }
  return rows;
}

// Rows of `from` that `to` holds fewer of, each with the count it lacks.
SheetJson missingFrom(const std::map<std::string, std::pair<std::int64_t, SheetJson>>& from,
                      const std::map<std::string, std::pair<std::int64_t, SheetJson>>& to) {
  SheetJson rows = SheetJson::array();
  for (const auto& [id, entry] : from) {
    const auto other = to.find(id);
    // With 8 in `from` and 5 in `to`, the row goes out with count 3. With 5 and 8 nothing is
    // lacking here, and the call with the arguments swapped finds the 3.
    const std::int64_t lacking = entry.first - (other == to.end() ? 0 : other->second.first);
    if (lacking <= 0) continue;
    SheetJson row = entry.second;
    row["count"] = lacking;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

TradeHoldDelta tradeHoldDelta(const SheetJson& before, const SheetJson& after) {
  const auto was = rowsOf(before);
  const auto now = rowsOf(after);
  TradeHoldDelta delta;
  delta.received = missingFrom(now, was);
  delta.given = missingFrom(was, now);
  // One signed difference fills both gold fields, so at most one is above zero: a purse going from
  // 100 to 70 gives -30, hence givenGold 30 and receivedGold 0.
  const std::int64_t gold = wholeOr(after, "gold", 0) - wholeOr(before, "gold", 0);
  delta.receivedGold = std::max<std::int64_t>(0, gold);
  delta.givenGold = std::max<std::int64_t>(0, -gold);
  return delta;
}

SheetJson withoutReceived(SheetJson sheet, const SheetJson& received, std::int64_t receivedGold) {
  if (!sheet.is_object()) return sheet;
  if (auto bag = sheet.find("inventory"); bag != sheet.end() && bag->is_array() && received.is_array()) {
    for (const SheetJson& taken : received) {
      const std::string id = instanceOf(taken);
      std::int64_t left = wholeOr(taken, "count", 1);
      // The count may be spread over several rows. Taking 5 from rows of 3 and 4 erases the first,
      // leaves 2 to take, and cuts the second to 2. If the bag runs out first, the rest is dropped
      // silently.
      for (auto row = bag->begin(); row != bag->end() && left > 0;) {
        if (instanceOf(*row) != id) {
          ++row;
          continue;
        }
        const std::int64_t count = std::max<std::int64_t>(1, wholeOr(*row, "count", 1));
        const std::int64_t off = std::min(count, left);
        left -= off;
        if (off == count) {
          // erase returns the row after the erased one, so the loop must not step on here as well.
          row = bag->erase(row);
        } else {
          (*row)["count"] = count - off;
          ++row;
        }
      }
    }
  }
  if (receivedGold > 0) sheet["gold"] = std::max<std::int64_t>(0, wholeOr(sheet, "gold", 0) - receivedGold);
  return sheet;
}

SheetJson tradeHoldRecord(const std::string& id, const std::string& guestCharacterId, const TradeHoldDelta& delta) {
  return SheetJson{{"id", id},
                   {"characterId", guestCharacterId},
                   {"received", delta.received},
                   {"receivedGold", delta.receivedGold},
                   {"given", delta.given},
                   {"givenGold", delta.givenGold}};
}

bool applySettledTradeHolds(CharacterWorldState& world) {
  bool applied = false;
  SheetJson open = SheetJson::array();
  for (const SheetJson& hold : world.coopTradeHolds) {
    const auto settled = hold.find("settled");
    // A hold without a "settled" text is still undecided and stays in the save unchanged.
    if (settled == hold.end() || !settled->is_string()) {
      open.push_back(hold);
      continue;
    }
    // Any settled text other than the received one pays back what was given.
    const bool received = settled->get<std::string>() == kTradeHoldReceived;
    const SheetJson rows = hold.value(received ? "received" : "given", SheetJson::array());
    // The rows read as the world's bag does, then join this bag at its end.
    CharacterWorldState goods = CharacterWorldState::fromJson(SheetJson{{"inventory", rows}});
    // The bag is a set of lists read side by side, so the new rows must be appended to each of
    // them in the same order for an item to keep its own count, wear and levels.
    const auto join = [](auto& into, const auto& more) { into.insert(into.end(), more.begin(), more.end()); };
    join(world.inventoryItemIds, goods.inventoryItemIds);
    join(world.inventoryCounts, goods.inventoryCounts);
    join(world.inventoryWearSeconds, goods.inventoryWearSeconds);
    join(world.inventoryUpgradeLevels, goods.inventoryUpgradeLevels);
    join(world.inventoryMaterialTiers, goods.inventoryMaterialTiers);
    join(world.inventoryEnhanceLevels, goods.inventoryEnhanceLevels);
    join(world.inventoryAttackElements, goods.inventoryAttackElements);
    join(world.inventoryAppliedShardClassIds, goods.inventoryAppliedShardClassIds);
    join(world.inventoryCrafted, goods.inventoryCrafted);
    world.gold = sim::saturatingAdd(
        world.gold, std::max<std::int64_t>(0, wholeOr(hold, received ? "receivedGold" : "givenGold", 0)));
    applied = true;
  }
  // Dropping the paid holds keeps a second call from paying them again.
  world.coopTradeHolds = std::move(open);
  return applied;
}

}  // namespace quill::client
