#pragma once
// Marketplace, shop and player inspection: intents and events.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/economy/marketplace_records.h"
#include "sim/parties/player_inspect_result.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/shop_purchase_line.h"

#define QUILL_MARKETPLACE_INTENTS(X)                                   \
  X(BrowseMarketplaceIntent, "browse_marketplace")                     \
  X(CreateMarketplaceSellOfferIntent, "create_marketplace_sell_offer") \
  X(CreateMarketplaceBuyOfferIntent, "create_marketplace_buy_offer")   \
  X(CancelMarketplaceOfferIntent, "cancel_marketplace_offer")          \
  X(FillMarketplaceOfferIntent, "fill_marketplace_offer")              \
  X(CollectMarketplaceInboxIntent, "collect_marketplace_inbox")

#define QUILL_INTENTS_MARKET(X)                     \
  QUILL_MARKETPLACE_INTENTS(X)                      \
  X(ShopBuyCartIntent, "shop_buy_cart")             \
  X(SellInventorySlotIntent, "sell_inventory_slot") \
  X(InspectPlayerIntent, "inspect_player")

#define QUILL_SHOP_PURCHASE_RESULT_EVENTS(X) \
  X(ShopPurchaseEvent, "shop_purchase")      \
  X(ShopPurchaseRejectedEvent, "shop_purchase_rejected")

#define QUILL_EVENTS_MARKET(X)                        \
  X(MarketplaceSnapshotEvent, "marketplace_snapshot") \
  X(MarketplaceRejectedEvent, "marketplace_rejected") \
  QUILL_SHOP_PURCHASE_RESULT_EVENTS(X)                \
  X(ShopSellEvent, "shop_sell")                       \
  X(PlayerInspectedEvent, "player_inspected")

namespace quill::sim {

class SimEvent;

// Every marketplace intent starts with the acting actor and the request id.

struct BrowseMarketplaceIntent {
  std::string actorId;
  std::string requestId;
  bool operator==(const BrowseMarketplaceIntent&) const = default;
};

struct CreateMarketplaceSellOfferIntent {
  std::string actorId;
  std::string requestId;
  MarketplaceCommodityKind commodityKind = MarketplaceCommodityKind::item;
  // The bag slot to take the goods from; -1 when there is none (coins).
  std::int64_t inventoryIndex = -1;
  std::int64_t itemClassId = 0;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<std::string> attackElement;
  std::int64_t quantity = 0;
  std::int64_t unitPriceGold = 0;
  bool operator==(const CreateMarketplaceSellOfferIntent&) const = default;
};

struct CreateMarketplaceBuyOfferIntent {
  std::string actorId;
  std::string requestId;
  MarketplaceCommodityKind commodityKind = MarketplaceCommodityKind::item;
  std::int64_t itemClassId = 0;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<std::string> attackElement;
  std::int64_t quantity = 0;
  std::int64_t unitPriceGold = 0;
  bool operator==(const CreateMarketplaceBuyOfferIntent&) const = default;
};

struct CancelMarketplaceOfferIntent {
  std::string actorId;
  std::string requestId;
  std::string offerId;
  bool operator==(const CancelMarketplaceOfferIntent&) const = default;
};

struct FillMarketplaceOfferIntent {
  std::string actorId;
  std::string requestId;
  std::string offerId;
  std::int64_t quantity = 0;
  bool operator==(const FillMarketplaceOfferIntent&) const = default;
};

struct CollectMarketplaceInboxIntent {
  std::string actorId;
  std::string requestId;
  // Absent: every entry.
  std::optional<std::string> entryId;
  bool operator==(const CollectMarketplaceInboxIntent&) const = default;
};

struct ShopBuyCartIntent {
  std::string actorId;
  // Item class id to units wanted.
  OrderedMap<std::int64_t, std::int64_t> quantities;
  std::string vendorId = "ulf";
  std::string requestId;
  // Item class id to the attack element chosen for a wand.
  OrderedMap<std::int64_t, std::string> wandElements;
  bool operator==(const ShopBuyCartIntent&) const = default;
};

struct SellInventorySlotIntent {
  std::string actorId;
  std::int64_t inventoryIndex = 0;
  bool sellAll = false;
  // What the sender sees in that slot.
  std::optional<std::string> itemInstanceId;
  std::optional<std::int64_t> itemClassId;
  bool operator==(const SellInventorySlotIntent&) const = default;
};

struct InspectPlayerIntent {
  std::string actorId;
  std::string targetActorId;
  bool operator==(const InspectPlayerIntent&) const = default;
};

struct MarketplaceSnapshotEvent {
  std::string actorId;
  std::int64_t goldAfter = 0;
  std::int64_t quillCoinsAfter = 0;
  std::int64_t goldBurned = 0;
  std::int64_t mySellCount = 0;
  std::int64_t myBuyCount = 0;
  std::vector<MarketplaceCatalogSummary> summaries;
  // Public copies: no owner, account or escrow.
  std::vector<MarketplaceOffer> offers;
  // The actor's own offers; they travel without the account id.
  std::vector<MarketplaceOffer> myOffers;
  // The actor's parcels; they travel without the account id.
  std::vector<MarketplaceInboxEntry> inbox;
  std::vector<InventoryEntrySnapshot> inventory;
  bool operator==(const MarketplaceSnapshotEvent&) const = default;
};

struct MarketplaceRejectedEvent {
  std::string actorId;
  std::string reason;
  bool operator==(const MarketplaceRejectedEvent&) const = default;
};

// Both answers to a cart start with the cart's request id, by which the
// merchant screen matches them to the cart.

struct ShopPurchaseEvent {
  std::optional<std::string> requestId;
  std::string actorId;
  // 0 when the price currency is not gold.
  std::int64_t goldSpent = 0;
  std::vector<ShopPurchaseLine> items;
  std::string vendorId = "ulf";
  std::string currencyId = "gold";
  std::int64_t currencySpent = 0;
  std::optional<std::vector<InventoryEntrySnapshot>> inventory;
  std::optional<std::int64_t> goldAfter;
  std::optional<std::int64_t> currencyAfter;
  bool operator==(const ShopPurchaseEvent&) const = default;
};

struct ShopPurchaseRejectedEvent {
  std::optional<std::string> requestId;
  std::string actorId;
  std::string reason = "rejected";
  std::optional<std::string> currencyId;
  std::optional<std::int64_t> currencyAfter;
  bool operator==(const ShopPurchaseRejectedEvent&) const = default;
};

struct ShopSellEvent {
  std::string actorId;
  std::int64_t goldGained = 0;
  std::optional<std::int64_t> inventoryIndex;
  bool operator==(const ShopSellEvent&) const = default;
};

struct PlayerInspectedEvent {
  std::string actorId;
  std::string targetActorId;
  // Empty when the target is unknown.
  std::string targetName;
  PlayerInspectResult result = PlayerInspectResult::unknownTarget;
  // Filled only when the result is ok.
  EquipmentSnapshots equipment;
  bool operator==(const PlayerInspectedEvent&) const = default;
};

#define QUILL_SAME_RECORD_(T, tag) || std::same_as<R, T>
// The intents that go to the marketplace coordinator.
template <class R>
concept MarketplaceIntent = false QUILL_MARKETPLACE_INTENTS(QUILL_SAME_RECORD_);
template <class R>
concept ShopPurchaseResultEvent = false QUILL_SHOP_PURCHASE_RESULT_EVENTS(QUILL_SAME_RECORD_);
#undef QUILL_SAME_RECORD_

// The request id of a purchase or a purchase refusal; nullptr for any other
// event.
[[nodiscard]] const std::optional<std::string>* shopPurchaseResultRequestId(const SimEvent& event) noexcept;

}  // namespace quill::sim
