#pragma once
// The marketplace's records as clients and stores see them: what an offer
// trades, standing offers, inbox parcels and the overview lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

enum class MarketplaceSide { buy, sell };
inline constexpr std::array<std::string_view, 2> kMarketplaceSideNames = {"buy", "sell"};

enum class MarketplaceCommodityKind { item, quillCoins };
inline constexpr std::array<std::string_view, 2> kMarketplaceCommodityKindNames = {"item", "quillCoins"};

enum class MarketplaceOfferStatus { active, filled, cancelled, expired };
inline constexpr std::array<std::string_view, 4> kMarketplaceOfferStatusNames = {"active", "filled", "cancelled",
                                                                                 "expired"};

// What an offer trades: one kind of item, or the coin commodity.
struct MarketplaceItemKey {
  MarketplaceCommodityKind kind = MarketplaceCommodityKind::item;
  std::int64_t itemClassId = 0;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<std::string> attackElement;

  // A missing element equals the empty element, so keys read from senders
  // that write either group together.
  [[nodiscard]] bool operator==(const MarketplaceItemKey& other) const;

  [[nodiscard]] static MarketplaceItemKey item(std::int64_t itemClassId, std::int64_t enhanceLevel = 0,
                                               std::int64_t materialTier = 0,
                                               std::optional<std::string> attackElement = std::nullopt);
  [[nodiscard]] static MarketplaceItemKey coin();

  // "kind", "itemClassId", "enhanceLevel", "materialTier", "attackElement" when set.
  [[nodiscard]] static nlohmann::ordered_json toJson(const MarketplaceItemKey& key);
  // An unknown kind name reads item; a value of the wrong JSON kind throws RecordFormatError.
  [[nodiscard]] static MarketplaceItemKey fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static MarketplaceItemKey sample(int seed);

  // Whether a bag row is of this kind of item: class, enhance level, tier and
  // element (a missing element equals the empty one). The coin key matches no
  // row; count, instance id, shards, wear, binding and craft play no part.
  [[nodiscard]] bool matchesEntry(const HeadlessInventoryEntry& entry) const;
  // Agrees with ==: a missing element hashes as the empty one.
  [[nodiscard]] std::size_t hash() const noexcept;
};

struct MarketplaceOffer {
  std::string id;
  std::string ownerId;
  std::string ownerAccountId;
  MarketplaceSide side = MarketplaceSide::sell;
  MarketplaceItemKey key;
  std::int64_t unitPriceGold = 0;
  std::int64_t remainingQuantity = 0;
  std::int64_t originalQuantity = 0;
  MarketplaceOfferStatus status = MarketplaceOfferStatus::active;
  std::vector<HeadlessInventoryEntry> escrowItems;
  std::int64_t escrowGold = 0;
  std::int64_t escrowQuillCoins = 0;
  Timestamp createdAt{};
  Timestamp expiresAt{};

  bool operator==(const MarketplaceOffer&) const = default;

  // What the owner is shown of an own offer: everything but the account id.
  [[nodiscard]] MarketplaceOffer clientOwnerCopy() const;
  // What every player is shown: no owner, no account, no escrow.
  [[nodiscard]] MarketplaceOffer publicCopy() const;

  // Full form, every key always written.
  [[nodiscard]] static nlohmann::ordered_json toJson(const MarketplaceOffer& offer);
  // "id", "side", "key", "unitPriceGold", "remainingQuantity",
  // "originalQuantity", "status", "createdAt", "expiresAt".
  [[nodiscard]] static nlohmann::ordered_json toCatalogJson(const MarketplaceOffer& offer);
  // Reads either form; keys the catalog form lacks take their defaults, and a
  // time that is missing or does not parse reads as the epoch.
  [[nodiscard]] static MarketplaceOffer fromJson(const nlohmann::ordered_json& value);
  // Escrow entries carry no wear, binding or craft data, which the
  // marketplace forms do not write.
  [[nodiscard]] static MarketplaceOffer sample(int seed);
};

struct MarketplaceInboxEntry {
  std::string id;
  std::string ownerId;
  std::string ownerAccountId;
  std::int64_t gold = 0;
  std::int64_t quillCoins = 0;
  std::vector<HeadlessInventoryEntry> items;
  Timestamp createdAt{};
  std::string reason;

  bool operator==(const MarketplaceInboxEntry&) const = default;

  [[nodiscard]] bool isEmpty() const { return gold <= 0 && quillCoins <= 0 && items.empty(); }
  // The entry with the account id left out.
  [[nodiscard]] MarketplaceInboxEntry clientCopy() const;

  [[nodiscard]] static nlohmann::ordered_json toJson(const MarketplaceInboxEntry& entry);
  [[nodiscard]] static MarketplaceInboxEntry fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static MarketplaceInboxEntry sample(int seed);
};

// One line of the market overview: one traded key over the active offers.
struct MarketplaceCatalogSummary {
  MarketplaceItemKey key;
  std::optional<std::int64_t> lowestSellPrice;
  std::optional<std::int64_t> highestBuyPrice;
  std::int64_t sellQuantity = 0;
  std::int64_t buyQuantity = 0;

  bool operator==(const MarketplaceCatalogSummary&) const = default;

  [[nodiscard]] static nlohmann::ordered_json toJson(const MarketplaceCatalogSummary& summary);
  // A missing price stays absent, not 0.
  [[nodiscard]] static MarketplaceCatalogSummary fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static MarketplaceCatalogSummary sample(int seed);
};

// The entry form inside marketplace records: "itemInstanceId" when set,
// "itemClassId", "count", "enhanceLevel", "materialTier", "attackElement"
// when set, "appliedShardClassIds" when not empty. Wear, binding and craft
// data stay with the server.
[[nodiscard]] nlohmann::ordered_json marketplaceEntriesToJson(const std::vector<HeadlessInventoryEntry>& entries);
// A value that is not a list is empty; elements that are no object, or whose
// class or count is below 1, are left out.
[[nodiscard]] std::vector<HeadlessInventoryEntry> marketplaceEntriesFromJson(const nlohmann::ordered_json& value);

}  // namespace quill::sim

template <>
struct std::hash<quill::sim::MarketplaceItemKey> {
  std::size_t operator()(const quill::sim::MarketplaceItemKey& key) const noexcept { return key.hash(); }
};
