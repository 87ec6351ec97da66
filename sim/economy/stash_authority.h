#pragma once
// The rules of the account stash: who may use a stash and from where, the nine
// stash requests, and the stacking and placement rules they share. Every
// operation works on copies and returns the outcome as a candidate; the caller
// (the server's stash coordinator, or the client's solo stash) commits it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/economy/account_stash.h"
#include "sim/items/item_category.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

class HeadlessActor;

inline constexpr std::int32_t kStashTileGid = 6109;
inline constexpr std::size_t kMaxStashTabs = 6;

// The gold price of the next tab; none at 6 tabs (or with none at all).
[[nodiscard]] std::optional<std::int64_t> nextStashExpansionCost(const AccountStashSnapshot& stash);
// 999, 1k, 1.5k, 50k, 2.25m: the amount in its largest whole unit.
[[nodiscard]] std::string formatStashExpansionCost(std::int64_t cost);
// "Expand for " + the short text.
[[nodiscard]] std::string stashExpansionButtonLabel(std::int64_t cost);

struct StashMutationCandidate {
  StashResultCode code = StashResultCode::ok;
  std::vector<HeadlessInventoryEntry> inventory;  // the whole bag after the request
  AccountStashSnapshot snapshot;                  // keeps the given stash's version
  std::optional<std::int64_t> nextVersion;        // none: nothing to commit
  std::optional<std::int64_t> gold;               // the player's gold, for gold and tab requests only
};

using StashRequest = std::variant<OpenStashIntent, StashDepositIntent, StashWithdrawIntent, StashDepositAllIntent,
                                  StashWithdrawAllIntent, StashMoveIntent, StashExpandIntent, StashGoldDepositIntent,
                                  StashGoldWithdrawIntent>;

// The stash tile id at a floor tile, 0 where there is none.
using StashTiles = std::function<std::int32_t(std::int64_t floorId, std::int64_t x, std::int64_t y)>;

struct StashAuthority {
  using Stackable = bool (*)(std::int64_t itemClassId);

  // Checks access first (a failed check is notNearStash whatever was asked),
  // then runs the request; a successful item request ends with the split
  // stacks folded together.
  [[nodiscard]] static StashMutationCandidate applyIntent(const HeadlessActor& actor, const StashRequest& request,
                                                          std::int64_t bagCapacity, const AccountStashSnapshot& stash,
                                                          const StashTiles& tiles);

  [[nodiscard]] static bool canAccessStash(const HeadlessActor& actor, std::int64_t floorId, const StashTiles& tiles,
                                           std::int64_t tileX, std::int64_t tileY);
  // The eight neighbours qualify; the stash tile itself does not.
  [[nodiscard]] static bool isPlayerNearStash(std::int64_t playerX, std::int64_t playerY, std::int64_t stashX,
                                              std::int64_t stashY);

  [[nodiscard]] static StashMutationCandidate openSnapshot(const HeadlessActor& actor,
                                                           const AccountStashSnapshot& stash);
  [[nodiscard]] static StashMutationCandidate applyDeposit(const HeadlessActor& actor,
                                                           const AccountStashSnapshot& stash,
                                                           const StashDepositIntent& intent);
  [[nodiscard]] static StashMutationCandidate applyWithdraw(const HeadlessActor& actor,
                                                            const AccountStashSnapshot& stash,
                                                            const StashWithdrawIntent& intent,
                                                            std::int64_t bagCapacity);
  [[nodiscard]] static StashMutationCandidate applyMoveWithinStash(const HeadlessActor& actor,
                                                                   const AccountStashSnapshot& stash,
                                                                   std::int64_t tabId, std::int64_t fromSlot,
                                                                   std::int64_t toSlot);
  [[nodiscard]] static StashMutationCandidate applyDepositAll(const HeadlessActor& actor,
                                                              const AccountStashSnapshot& stash, std::int64_t tabId,
                                                              ItemCategory category);
  [[nodiscard]] static StashMutationCandidate applyWithdrawAll(const HeadlessActor& actor,
                                                               const AccountStashSnapshot& stash, std::int64_t tabId,
                                                               ItemCategory category, std::int64_t bagCapacity);
  [[nodiscard]] static StashMutationCandidate applyGoldDeposit(const HeadlessActor& actor,
                                                               const AccountStashSnapshot& stash, std::int64_t amount);
  [[nodiscard]] static StashMutationCandidate applyGoldWithdraw(const HeadlessActor& actor,
                                                                const AccountStashSnapshot& stash, std::int64_t amount);
  [[nodiscard]] static StashMutationCandidate applyExpandTab(const HeadlessActor& actor,
                                                             const AccountStashSnapshot& stash);

  // Stacking and placement.
  [[nodiscard]] static bool isStackableItem(std::int64_t itemClassId);
  [[nodiscard]] static bool canMergeInto(const HeadlessInventoryEntry& target, const HeadlessInventoryEntry& incoming,
                                         Stackable stackable);
  // Adds the entry to an earlier foldable entry of the list (same binding,
  // neither crafted); false when there is none.
  static bool foldInto(std::vector<HeadlessInventoryEntry*>& list, const HeadlessInventoryEntry& entry);
  // Every foldable kind ends as one stack at its first place: the first bag
  // row, and the first slot in tab-then-slot order.
  static void mergeSplitStacks(std::vector<HeadlessInventoryEntry>& bag, AccountStashSnapshot& stash);
  struct SlotRef {
    std::int64_t tabId = 0;
    std::int64_t slot = 0;
    bool operator==(const SlotRef&) const = default;
  };
  [[nodiscard]] static std::optional<SlotRef> findStackTarget(Stackable stackable, const HeadlessInventoryEntry& entry,
                                                              const AccountStashSnapshot& stash,
                                                              std::optional<std::int64_t> preferredTabId = {});
  static bool placeInBag(std::vector<HeadlessInventoryEntry>& bag, const HeadlessInventoryEntry& entry,
                         std::int64_t capacity, Stackable stackable);
  // With the shop's stackability rule.
  static bool placeInBag(std::vector<HeadlessInventoryEntry>& bag, const HeadlessInventoryEntry& entry,
                         std::int64_t capacity);
  static bool placeInStash(AccountStashSnapshot& stash, const HeadlessInventoryEntry& entry);
  [[nodiscard]] static std::int64_t maxWithdrawCount(const std::vector<HeadlessInventoryEntry>& bag,
                                                     std::int64_t capacity, const HeadlessInventoryEntry& entry,
                                                     std::optional<std::int64_t> inventoryIndex = {});

  [[nodiscard]] static StashMutationCandidate reject(const HeadlessActor& actor, const AccountStashSnapshot& stash,
                                                     StashResultCode code);
};

}  // namespace quill::sim
