#pragma once
// The marketplace's rules: standing offers to sell or buy one commodity at a
// unit price in gold, with escrow inside the offer and an inbox of parcels
// per owner. Each request changes one market and the acting actor in place
// and answers with the market as that player may see it, or one refusal.
// In local play one authority lives as long as the world; on a server the
// coordinator builds one per request over a copy of the stored market.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/economy/marketplace_records.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

using MarketplaceRequest =
    std::variant<BrowseMarketplaceIntent, CreateMarketplaceSellOfferIntent, CreateMarketplaceBuyOfferIntent,
                 CancelMarketplaceOfferIntent, FillMarketplaceOfferIntent, CollectMarketplaceInboxIntent>;
// The marketplace request a world intent carries, if it is one.
[[nodiscard]] std::optional<MarketplaceRequest> marketplaceRequestOf(const SimIntent& intent);
[[nodiscard]] const std::string& marketplaceRequestActor(const MarketplaceRequest& request);
[[nodiscard]] const std::string& marketplaceRequestId(const MarketplaceRequest& request);

// The whole market: every offer kept (finished ones too), every parcel.
struct MarketplaceState {
  OrderedMap<std::string, MarketplaceOffer> offers;
  OrderedMap<std::string, MarketplaceInboxEntry> inbox;
  std::int64_t goldBurned = 0;
  bool operator==(const MarketplaceState&) const = default;
};

struct MarketplaceIds {
  // "mkt_" / "ibx_" and 32 lower-case hexadecimal digits from the secure source.
  [[nodiscard]] static std::string offer();
  [[nodiscard]] static std::string inbox();
};

// False for unknown, unique, coin and gold classes and negative levels.
[[nodiscard]] bool isMarketableItem(std::int64_t itemClassId, std::int64_t enhanceLevel, std::int64_t materialTier);

// A bound or crafted entry stays with its owner, whatever its class.
[[nodiscard]] bool canListOnMarketplace(const HeadlessInventoryEntry& entry);

// Whether the actor may use the market now.
using MarketplaceReach = std::function<bool(const HeadlessDungeonState& world, const HeadlessActor& actor)>;
// As the merchant carts: the actor is talking to one of the world's market
// NPCs (the NPC rules' interaction grant) and stands within its talk range.
[[nodiscard]] bool actorMayUseMarketplace(const HeadlessDungeonState& world, const HeadlessActor& actor);

class MarketplaceAuthority {
 public:
  static constexpr std::int64_t kMaxQuantity = 10'000;
  static constexpr std::int64_t kMaxUnitPrice = 100'000'000'000;
  static constexpr std::int64_t kMaxActiveOffersPerSide = 20;
  static constexpr std::int64_t kOfferLifetimeSeconds = 604'800;
  static constexpr std::int64_t kMaxGold = 9'007'199'254'740'991;
  static constexpr std::int64_t kMaxQuillCoins = 2'147'483'647;
  // Replays kept in local play; the oldest go first.
  static constexpr std::size_t kMaxRememberedResults = 4'096;

  using Now = std::function<Timestamp()>;

  MarketplaceAuthority(MarketplaceState& state, Now now, MarketplaceReach reach = actorMayUseMarketplace);

  struct Options {
    std::string accountId;
    std::optional<std::string> ownerId;
  };
  [[nodiscard]] std::vector<SimEvent> apply(const MarketplaceRequest& request, HeadlessDungeonState& world,
                                            const Options& options = {});
  void expireDueOffers(Timestamp now);

  // Quantity x price, or none outside the bounds.
  [[nodiscard]] static std::optional<std::int64_t> offerTotal(std::int64_t quantity, std::int64_t unitPrice);
  [[nodiscard]] static std::int64_t feeOf(std::int64_t total) { return total > 0 ? total * 3 / 100 : 0; }
  [[nodiscard]] static std::vector<MarketplaceCatalogSummary> summaries(const std::vector<MarketplaceOffer>& offers);

 private:
  using Events = std::vector<SimEvent>;
  [[nodiscard]] Events browse(const std::string& actorId, const HeadlessActor& actor, const std::string& owner) const;
  [[nodiscard]] Events createSell(const CreateMarketplaceSellOfferIntent& i, HeadlessActor& actor,
                                  const std::string& owner, const std::string& accountId);
  [[nodiscard]] Events createBuy(const CreateMarketplaceBuyOfferIntent& i, HeadlessActor& actor,
                                 const std::string& owner, const std::string& accountId);
  [[nodiscard]] Events fill(const FillMarketplaceOfferIntent& i, HeadlessActor& actor, const std::string& owner,
                            const std::string& accountId);
  [[nodiscard]] Events cancel(const CancelMarketplaceOfferIntent& i, HeadlessActor& actor, const std::string& owner);
  [[nodiscard]] Events collect(const CollectMarketplaceInboxIntent& i, HeadlessActor& actor, const std::string& owner);
  [[nodiscard]] Events success(const std::string& actorId, const HeadlessActor& actor, const std::string& owner,
                               bool bagChanged) const;
  [[nodiscard]] MarketplaceSnapshotEvent snapshot(const std::string& actorId, const HeadlessActor& actor,
                                                  const std::string& owner) const;
  [[nodiscard]] std::int64_t activeCount(const std::string& owner, MarketplaceSide side) const;
  void addInbox(std::int64_t coins, std::int64_t gold, const std::vector<HeadlessInventoryEntry>& goods, Timestamp at,
                const std::string& ownerAccountId, const std::string& ownerId, const std::string& reason);
  void returnEscrowToInbox(MarketplaceOffer& offer, Timestamp at, const std::string& reason);
  void remember(const std::string& key, const Events& events);

  MarketplaceState* _state;
  Now _now;
  MarketplaceReach _reach;
  std::map<std::string, Events> _mutationResults;
  std::vector<std::string> _resultOrder;
};

}  // namespace quill::sim
