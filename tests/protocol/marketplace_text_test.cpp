// The marketplace snapshot written straight into the text gives the bytes of
// its tree for the values the samples do not reach: elements present and
// absent, missing prices, odd text, microseconds in the times, and an
// owner's offer and parcel whose account id never leaves the server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/wire_parse.h"
#include "sim/protocol/wire_write.h"

namespace quill::sim {
namespace {

TEST(MarketplaceText, ASnapshotWritesTheBytesOfItsTree) {
  MarketplaceSnapshotEvent e;
  e.actorId = "chr-\xC3\xA9t\xC3\xA9";
  e.goldAfter = 9'007'199'254'740'991;
  e.goldBurned = 3;
  e.summaries = {
      MarketplaceCatalogSummary{MarketplaceItemKey::coin(), std::nullopt, 12, 0, 4},
      MarketplaceCatalogSummary{MarketplaceItemKey::item(400, 2, 1, std::string("fire")), 7, std::nullopt, 3, 0}};
  MarketplaceOffer own;
  own.id = "mkt_" + std::string(32, 'a');
  own.ownerId = "c\"1\\";
  own.ownerAccountId = "secret-account";
  own.key = MarketplaceItemKey::item(400, 0, 0, std::string());
  own.unitPriceGold = 100'000'000'000;
  own.remainingQuantity = 2;
  own.originalQuantity = 10;
  own.escrowItems = {HeadlessInventoryEntry{.itemInstanceId = "itm_" + std::string(32, 'b'),
                                            .itemClassId = 400,
                                            .count = 2,
                                            .attackElement = "ice",
                                            .appliedShardClassIds = {9600, 9601}},
                     HeadlessInventoryEntry{.itemClassId = 401, .count = 1}};
  own.createdAt = timestampFromMillis(1'700'000'000'123) + std::chrono::microseconds(456);
  own.expiresAt = timestampFromMillis(1'700'604'800'000);
  e.offers = {own.publicCopy()};
  e.myOffers = {own.clientOwnerCopy()};
  e.inbox = {MarketplaceInboxEntry{.id = "ibx_" + std::string(32, 'c'),
                                   .ownerId = "c1",
                                   .ownerAccountId = "secret-account",
                                   .gold = 5,
                                   .items = own.escrowItems,
                                   .createdAt = own.createdAt,
                                   .reason = "purchase\n"}
                 .clientCopy()};
  const SimEvent event(e);
  const std::string text = simEventToWireText(event);
  EXPECT_EQ(text, wire::dumpWireJson(simEventToJson(event)));
  EXPECT_EQ(text.find("secret-account"), std::string::npos);
  EXPECT_EQ(simEventFromJson(nlohmann::ordered_json::parse(text)), event);
}

}  // namespace
}  // namespace quill::sim
