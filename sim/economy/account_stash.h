#pragma once
// The account stash: tabs of item slots shared by all characters of an
// account, with its gold and the account's quillCoins balance.
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

// The result of every stash operation; travels as the constant's name.
enum class StashResultCode {
  ok,
  notNearStash,
  noStashTile,
  wrongFloor,
  invalidTab,
  invalidSlot,
  invalidInventoryIndex,
  inventoryFull,
  stashFull,
  emptySource,
  invalidItem,
  mergeFailed,
  insufficientGold,
  maxTabsReached,
};
inline constexpr std::array<std::string_view, 14> kStashResultCodeNames = {
    "ok",          "notNearStash",          "noStashTile",      "wrongFloor",    "invalidTab",
    "invalidSlot", "invalidInventoryIndex", "inventoryFull",    "stashFull",     "emptySource",
    "invalidItem", "mergeFailed",           "insufficientGold", "maxTabsReached"};

struct StashTabSnapshot {
  std::int64_t tabId = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  // width × height places, each empty or holding one entry.
  std::vector<std::optional<HeadlessInventoryEntry>> slots;

  bool operator==(const StashTabSnapshot&) const = default;

  // A 10 × 10 tab of empty slots.
  [[nodiscard]] static StashTabSnapshot empty(std::int64_t tabId = 0);
};

struct AccountStashSnapshot {
  std::int64_t version = 1;
  std::vector<StashTabSnapshot> tabs;
  std::int64_t gold = 0;
  std::int64_t quillCoins = 0;

  bool operator==(const AccountStashSnapshot&) const = default;

  [[nodiscard]] const StashTabSnapshot* tabById(std::int64_t tabId) const;

  [[nodiscard]] static nlohmann::ordered_json toJson(const AccountStashSnapshot& stash);
  // Any value that is not an object reads as the empty stash.
  [[nodiscard]] static AccountStashSnapshot fromJson(const nlohmann::ordered_json& value);
  // Slot entries follow HeadlessInventoryEntry::sample, so the sample
  // survives the row form.
  [[nodiscard]] static AccountStashSnapshot sample(int seed);
};

// Balances are kept within what a JSON number carries exactly.
inline constexpr std::int64_t kMaxStashBalance = 9'007'199'254'740'991;
// More slots than any stash can hold: tab sizes come from stored or sent
// JSON, and the reader allocates every slot a tab claims, so a claim beyond
// this is refused instead of allocated.
inline constexpr std::int64_t kMaxStashSlots = 10'000;

[[nodiscard]] AccountStashSnapshot emptyAccountStash(std::int64_t version = 1);

// "version", "gold", "quillCoins", "tabs" (each "tabId", "width", "height",
// "slots" with null for an empty slot and a stored bag row otherwise).
[[nodiscard]] nlohmann::ordered_json stashSnapshotToJson(const AccountStashSnapshot& stash);
// Lenient: without a readable tab the result is the empty stash of the given
// version. A number key of another JSON kind, a malformed row, or tabs of more
// than kMaxStashSlots slots in all throw RecordFormatError.
[[nodiscard]] AccountStashSnapshot stashSnapshotFromJson(const nlohmann::ordered_json& obj);

}  // namespace quill::sim
