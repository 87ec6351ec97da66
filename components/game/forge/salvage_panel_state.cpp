/*
 * Turns the player's marks on bag rows into one batch of salvage requests and the batch's summary
 * into a ledger. Marks are kept as pairs of row key and units, and are looked up again in the
 * current bag at each use, because rows can move or vanish in between. salvageSelected opens the
 * batch on the shared board and submits the requests; the board counts the answers. tick then has
 * to be called regularly, since it alone expires the wait, builds the ledger and ends the busy
 * state that blocks marking and sending.
 */
#include "components/game/forge/salvage_panel_state.h"

#include <algorithm>
#include <chrono>

#include "components/game/forge/salvage_texts.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

// Groups equal ids into pairs of id and count, in the order each id first appears: 7, 9, 7 gives
// (7, 2), (9, 1).
std::vector<std::pair<std::int64_t, std::int64_t>> tally(const std::vector<std::int64_t>& ids) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const std::int64_t id : ids) {
    const auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == id; });
    if (it == out.end()) {
      out.emplace_back(id, 1);
    } else {
      ++it->second;
    }
  }
  return out;
}

// The singular text carries its own number, while the plural one starts with a space and gets the
// number put before it.
std::string plural(std::int64_t n, const std::string& one, const std::string& many) {
  return n == 1 ? one : std::to_string(n) + many;
}

}  // namespace

std::optional<std::string> salvageFailureSentence(const std::string& reason) {
  if (reason == "not_at_salvager") return "You are no longer standing at the goblin.";
  if (reason == "item_not_found") return "The item was no longer in your bag.";
  if (reason == "not_salvageable") return "The goblin does not take that item.";
  if (reason == "potion_cap") return "You cannot carry more potions.";
  if (reason == "bag_full") return "Your bag has no room for the potions.";
  return std::nullopt;
}

SalvageLedger salvageLedgerOf(const SalvageBatchSummary& summary) {
  SalvageLedger ledger;
  // The total covers answered units only: 2 salvaged and 1 failed read "2 of 3", and requests
  // without an answer appear in a warning instead.
  const std::int64_t total = summary.salvagedUnits + summary.failedUnits;
  ledger.header =
      std::to_string(summary.salvagedUnits) + " of " + std::to_string(total) + " items processed";
  ledger.processed = tally(summary.salvagedClassIds);
  ledger.materials = tally(summary.grantClassIds);
  ledger.gold = summary.goldGained;
  if (summary.unanswered > 0) {
    ledger.warnings.push_back(plural(summary.unanswered, "1 item got no answer from the goblin. Check your bag.",
                                     " items got no answer from the goblin. Check your bag."));
  }
  if (summary.failedUnits > 0) {
    std::string line =
        plural(summary.failedUnits, "1 item could not be salvaged.", " items could not be salvaged.");
    for (const auto& [reason, count] : summary.failureCounts) {
      (void)count;
      // Each reason adds its sentence once, however many units it stopped; a reason without a
      // sentence is left out, but its units still count in the line's number.
      if (const auto sentence = salvageFailureSentence(reason)) line += " " + *sentence;
    }
    ledger.warnings.push_back(line);
  }
  return ledger;
}

const std::vector<sim::HeadlessInventoryEntry>* SalvagePanelState::bag() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? &hero->inventory : nullptr;
}

// Gives the key a mark is stored under, or an empty string for an index outside the bag. A row
// with an instance id keeps its key when it moves. Without one, the key joins place and class,
// such as "row:3:41", so the mark stops matching once another class sits in that place.
std::string SalvagePanelState::keyOf(std::int64_t bagIndex) const {
  const auto* items = bag();
  if (items == nullptr || bagIndex < 0 || bagIndex >= static_cast<std::int64_t>(items->size())) return {};
  const sim::HeadlessInventoryEntry& row = (*items)[static_cast<std::size_t>(bagIndex)];
  if (row.itemInstanceId && !row.itemInstanceId->empty()) return "id:" + *row.itemInstanceId;
  return "row:" + std::to_string(bagIndex) + ":" + std::to_string(row.itemClassId);
}

// Rebuilds the key of each row until one matches, so the result fits the bag as it is now. None
// means the marked row is gone or there is no bag.
std::optional<std::int64_t> SalvagePanelState::indexOfKey(const std::string& key) const {
  const auto* items = bag();
  if (items == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < items->size(); ++i) {
    if (keyOf(static_cast<std::int64_t>(i)) == key) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

bool SalvagePanelState::salvageable(std::int64_t bagIndex) const {
  const auto* items = bag();
  if (items == nullptr || bagIndex < 0 || bagIndex >= static_cast<std::int64_t>(items->size())) return false;
  return Salvage::canSalvage((*items)[static_cast<std::size_t>(bagIndex)]);
}

std::optional<std::int64_t> SalvagePanelState::marked(std::int64_t bagIndex) const {
  const std::string key = keyOf(bagIndex);
  if (key.empty()) return std::nullopt;
  for (const auto& [k, units] : _selection) {
    if (k == key) return units;
  }
  return std::nullopt;
}

std::int64_t SalvagePanelState::selectedUnits() const {
  std::int64_t n = 0;
  for (const auto& [key, units] : _selection) {
    // A mark whose row has left the bag stays in the selection but adds nothing here.
    if (indexOfKey(key)) n += units;
  }
  return n;
}

void SalvagePanelState::selectSlot(std::int64_t bagIndex, bool wholeStack) {
  // salvageable also checks the bag and the index, which makes the direct row access below valid.
  if (_busy || !salvageable(bagIndex)) return;
  const std::string key = keyOf(bagIndex);
  // A row whose count is 0 or less is treated as one unit.
  const std::int64_t stack = std::max<std::int64_t>(1, (*bag())[static_cast<std::size_t>(bagIndex)].count);
  const auto it = std::find_if(_selection.begin(), _selection.end(), [&](const auto& p) { return p.first == key; });
  if (wholeStack) {
    if (it == _selection.end()) {
      _selection.emplace_back(key, stack);
    } else {
      it->second = stack;
    }
  } else if (it == _selection.end()) {
    _selection.emplace_back(key, 1);
  } else {
    // A tap on a marked row removes the whole mark, even one that covers a full stack; further
    // taps do not add units.
    _selection.erase(it);
  }
}

void SalvagePanelState::markAll() {
  if (_busy) return;
  // Earlier marks go first, so a row marked with 1 of 20 units is marked again with all 20 and no
  // key is entered twice.
  _selection.clear();
  const auto* items = bag();
  if (items == nullptr) return;
  for (std::size_t i = 0; i < items->size(); ++i) {
    if (Salvage::canSalvage((*items)[i])) {
      _selection.emplace_back(keyOf(static_cast<std::int64_t>(i)), std::max<std::int64_t>(1, (*items)[i].count));
    }
  }
}

std::optional<std::string> SalvagePanelState::jewelRewardLine() const {
  std::vector<SalvageJewelMark> marks;
  const auto* items = bag();
  for (const auto& [key, units] : _selection) {
    if (const auto index = indexOfKey(key)) {
      // The bag pointer needs no check of its own here, because indexOfKey finds nothing when
      // there is no bag.
      marks.push_back(SalvageJewelMark{(*items)[static_cast<std::size_t>(*index)].itemClassId, units});
    }
  }
  return salvageJewelSelectionSummary(marks);
}

std::string SalvagePanelState::subtitle() const {
  if (_busy) return "Salvaging selected items…";
  if (const std::int64_t units = selectedUnits(); units > 0) return std::to_string(units) + " selected";
  return "Tap one from a stack. Hold " + salvageStackHoldLabel() + " for the whole stack.";
}

std::string SalvagePanelState::buttonLabel() const {
  const std::int64_t units = selectedUnits();
  if (units == 0) return "Select items to salvage";
  return "Salvage " + std::to_string(units) + (units == 1 ? " item" : " items");
}

// Resolves the marks to current rows, turns them into requests and opens the batch before any
// request leaves. The caller's clock sets the deadline, while the system clock only helps to make
// the batch id unique.
bool SalvagePanelState::salvageSelected(std::int64_t nowMs) {
  if (_selection.empty() || _busy) return false;
  const auto* items = bag();
  std::vector<SalvageSelectionEntry> records;
  for (const auto& [key, units] : _selection) {
    const auto index = indexOfKey(key);
    // A mark whose row has vanished is dropped without a request.
    if (!index) continue;
    const sim::HeadlessInventoryEntry& row = (*items)[static_cast<std::size_t>(*index)];
    records.push_back(SalvageSelectionEntry{.index = *index,
                                            .itemClassId = row.itemClassId,
                                            .itemInstanceId = row.itemInstanceId,
                                            .selected = units,
                                            .stackCount = std::max<std::int64_t>(1, row.count)});
  }
  const std::vector<SalvageRequest> requests = salvageBatchRequests(std::move(records));
  if (requests.empty()) return false;
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Two batches in one microsecond still get two ids.
  _lastStampUs = std::max<std::int64_t>(_lastStampUs + 1, now);
  const std::string batchId =
      "salvage-" + std::to_string(_lastStampUs) + "-" + std::to_string(requests.size());
  _lastBatchId = batchId;
  // The board must know the batch, and the panel must be busy, before the first submit: an answer
  // that arrives during submit would otherwise not be counted for it. The expected number is that
  // of requests, not of units.
  _board.beginBatch(batchId, static_cast<std::int64_t>(requests.size()));
  _busy = true;
  // A batch sent at 10000 ms expires at 18000 ms.
  _expiresAtMs = nowMs + kBatchWaitMs;
  if (!_ports.submit) {
    // Nothing to send to: the wait runs out and the ledger says no answer came.
    return true;
  }
  const std::string actor = sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
  for (const SalvageRequest& r : requests) {
    _ports.submit(sim::SimIntent(sim::SalvageItemIntent{.actorId = actor,
                                                        .inventoryIndex = r.index,
                                                        .batchId = batchId,
                                                        .itemInstanceId = r.itemInstanceId,
                                                        .itemClassId = r.itemClassId,
                                                        .salvageAll = r.salvageAll}));
  }
  // If all answers came during the submits, the ledger opens at once instead of at the next tick.
  tick(nowMs);
  return true;
}

void SalvagePanelState::tick(std::int64_t nowMs) {
  if (!_busy) return;
  // Expiry comes before the summary is read, so a batch that runs out now gets its ledger in this
  // same call.
  if (!_board.lastSummary() && _expiresAtMs && nowMs >= *_expiresAtMs && _lastBatchId) {
    _board.expireBatch(*_lastBatchId);
  }
  if (!_board.lastSummary()) return;
  // The ledger is built before the board is cleared below, since clearing destroys the summary it
  // reads. Clearing the batch id as well keeps later answers to this batch from being counted.
  _ledger = salvageLedgerOf(*_board.lastSummary());
  _busy = false;
  _expiresAtMs.reset();
  _selection.clear();
  _board.clearCompletedBatch();
}

}  // namespace quill::client
