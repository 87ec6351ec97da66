#pragma once
// The NPC shop's cart: judged against the vendor's offers, its reach, the
// player's land, wand elements, the currency, the balance, bag space and the
// potion caps. The answer is one purchase event carrying the bag as it will be
// after the purchase, or one rejection with its reason; nothing changes until
// the world applies the event (or, for quill coins, the purchase coordinator
// commits it to the account's wallet).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessInventoryEntry;
struct ShopBuyCartIntent;
struct SellInventorySlotIntent;

// Balance and bag-space questions of the shop.
class ShopAuthorityPorts {
 public:
  virtual ~ShopAuthorityPorts() = default;
  [[nodiscard]] virtual std::int64_t gold(const std::string& actorId) const = 0;
  [[nodiscard]] virtual std::int64_t quillCoins(const std::string& actorId) const = 0;
  [[nodiscard]] virtual bool canFitCart(const std::string& actorId, const OrderedMap<std::int64_t, std::int64_t>& cart,
                                        const std::string& vendorId) const = 0;
};

// The world's answers from its actor records; 0 and false for an actor it does not hold.
class WorldShopPorts final : public ShopAuthorityPorts {
 public:
  explicit WorldShopPorts(const HeadlessDungeonState& world) : _world(&world) {}
  [[nodiscard]] std::int64_t gold(const std::string& actorId) const override;
  [[nodiscard]] std::int64_t quillCoins(const std::string& actorId) const override;
  [[nodiscard]] bool canFitCart(const std::string& actorId, const OrderedMap<std::int64_t, std::int64_t>& cart,
                                const std::string& vendorId) const override;

 private:
  const HeadlessDungeonState* _world;
};

class ShopAuthority {
 public:
  static constexpr std::int64_t kMaxUnitsPerLine = 99;

  ShopAuthority(const ShopAuthorityPorts& ports, HeadlessDungeonState& world) : _ports(&ports), _world(&world) {}

  // Exactly one event: a ShopPurchaseEvent or a ShopPurchaseRejectedEvent.
  [[nodiscard]] std::vector<SimEvent> applyShopBuyCart(const ShopBuyCartIntent& intent) const;
  // The same, judged against the given wallet instead of the actor's own coins.
  [[nodiscard]] std::vector<SimEvent> applyShopBuyCartWithQuillCoins(const ShopBuyCartIntent& intent,
                                                                     std::int64_t walletBalance) const;

  // Sells the row (one unit, or with the sell-all flag every unit of its
  // class) out of the actor's bag: a ShopSellEvent with the gold the world
  // then credits and the actor's gear, or nothing for a missing actor or
  // row, an item worth nothing, or a purse that could not hold the price.
  [[nodiscard]] std::vector<SimEvent> applySellInventorySlot(const SellInventorySlotIntent& intent) const;

  // None for an empty cart, a quantity outside 1..99, an item the vendor does
  // not offer, a negative price or a total past 2,147,483,647.
  [[nodiscard]] static std::optional<std::int64_t> cartTotalCost(const OrderedMap<std::int64_t, std::int64_t>& cart,
                                                                 const std::string& vendorId);
  // What one sale of the row fetches: a unit of stacking goods, else the
  // whole row; 0 when the shops do not buy it. The sell screens show it.
  [[nodiscard]] static std::int64_t sellPriceOfOneUnit(const HeadlessInventoryEntry& row);

  using StackTest = bool (*)(std::int64_t itemClassId);
  [[nodiscard]] static bool canFitCartInInventory(std::set<std::int64_t> heldStackingIds, std::int64_t capacity,
                                                  StackTest stacks, const OrderedMap<std::int64_t, std::int64_t>& cart,
                                                  std::int64_t usedSlots, const std::string& vendorId);

 private:
  const ShopAuthorityPorts* _ports;
  HeadlessDungeonState* _world;
};

// Stamps the wallet balance on the actor's rejections that carry none.
[[nodiscard]] std::vector<SimEvent> attachQuillWalletToRejections(const std::vector<SimEvent>& events,
                                                                  const std::string& actorId,
                                                                  std::int64_t walletBalance,
                                                                  const std::string& requestId);

}  // namespace quill::sim
