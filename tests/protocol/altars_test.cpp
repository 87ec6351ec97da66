/*
 * Checks the JSON form of summon, offer and chest messages by passing hand-built structs through
 * the writers and literal JSON through the readers. Intents go through simIntentToJson and
 * simIntentFromJson, where the acting player is an argument and not a key. Events go through
 * simEventToJson and simEventFromJson, which carry actorId in the object. Key lists are compared
 * in order, so moving a field in a writer breaks these tests even when the values stay right.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::keysOf;
using wire::Json;

TEST(AltarsWire, SummonIntentWritesPrivateOnlyWhenSetAndAlwaysItsIndices) {
  SummonAltairIntent summon;
  summon.tileX = 3;
  summon.tileY = 4;
  // The index list is written even when empty, while the false private flag leaves no key at all.
  const Json open = simIntentToJson(summon);
  EXPECT_EQ(open, Json::parse(R"({"type":"summon_altair","tileX":3,"tileY":4,"inventoryIndices":[]})"));

  const Json quiet = simIntentToJson(
      SummonAltairIntent{.actorId = "p", .tileX = 1, .tileY = 2, .inventoryIndices = {5}, .private_ = true});
  // The intent holds actor "p", yet no actorId key appears; the reader gets the actor back from
  // its second argument.
  EXPECT_EQ(keysOf(quiet), (std::vector<std::string>{"type", "tileX", "tileY", "inventoryIndices", "private"}));
  EXPECT_TRUE(simIntentFromJson(quiet, "p")->as<SummonAltairIntent>()->private_);
  // The text "yes" is not a JSON boolean, so the flag reads false and the intent is still
  // accepted.
  EXPECT_FALSE(simIntentFromJson(Json::parse(R"({"type":"summon_altair","private":"yes"})"), "p")
                   ->as<SummonAltairIntent>()
                   ->private_);
}

TEST(AltarsWire, OfferedPositionsFallBackToTheSingleIndex) {
  struct Case {
    const char* json;
    std::vector<std::int64_t> expected;
  };
  // A usable list wins and loses its non-numbers: [1,"x",2.7] gives 1 and 2, the fraction being
  // cut. When the list is missing or is not a list, the single index stands in, so "x" with index
  // 6 gives {6}. With neither key the result is empty, not a refusal.
  const Case cases[] = {
      {R"({"type":"offer_altair","inventoryIndex":4})", {4}},
      {R"({"type":"offer_altair","inventoryIndices":[1,"x",2.7]})", {1, 2}},
      {R"({"type":"offer_altair","inventoryIndices":"x","inventoryIndex":6})", {6}},
      {R"({"type":"offer_altair"})", {}},
  };
  for (const auto& c : cases) {
    const auto intent = simIntentFromJson(Json::parse(c.json), "p");
    ASSERT_TRUE(intent) << c.json;
    EXPECT_EQ(intent->as<OfferAltairIntent>()->inventoryIndices, c.expected) << c.json;
  }
}

TEST(AltarsWire, ChestViewWithoutAShareOmitsItsShareKeys) {
  const BossChestEvent view{.actorId = "p", .chestKey = "c1", .floorId = 7, .secondsRemaining = 12.5};
  const Json written = simEventToJson(view);
  EXPECT_FALSE(written.contains("eligible"));
  EXPECT_FALSE(written.contains("itemCount"));
  const auto back = simEventFromJson(written);
  EXPECT_FALSE(back->as<BossChestEvent>()->eligible);
  EXPECT_EQ(back->as<BossChestEvent>()->itemCount, 0);
  // Comparing the whole struct proves that the omitted keys read back as the values that caused
  // their omission.
  EXPECT_EQ(*back->as<BossChestEvent>(), view);
}

TEST(AltarsWire, FullBagRefusalWritesOnlyItsOutcome) {
  const BossChestOpenedEvent refused{.actorId = "p", .chestKey = "c1", .ok = false, .reason = "bag_full"};
  EXPECT_EQ(keysOf(simEventToJson(refused)), (std::vector<std::string>{"type", "actorId", "chestKey", "ok", "reason"}));
  // Two items taken, three left. The empty reason gets no key here, just as the refusal above
  // writes no counts.
  const BossChestOpenedEvent partial{"p", "c1", true, "", 2, 3, true};
  EXPECT_EQ(keysOf(simEventToJson(partial)),
            (std::vector<std::string>{"type", "actorId", "chestKey", "ok", "takenCount", "remainingCount", "expired"}));
}

TEST(AltarsWire, SummonResultKeysFollowTheOutcome) {
  const auto refusal =
      simEventFromJson(Json::parse(R"({"type":"summon_altair_result","success":false,"reason":"spawnBlocked"})"));
  const auto* r = refusal->as<SummonAltairResultEvent>();
  EXPECT_EQ(r->reason, "spawnBlocked");
  EXPECT_FALSE(r->entityId);
  EXPECT_FALSE(r->creatureId);

  // The values after the missing reason are entityId 90 and creatureId 12.
  const SummonAltairResultEvent success{"p", true, std::nullopt, 90, 12};
  EXPECT_EQ(keysOf(simEventToJson(success)),
            (std::vector<std::string>{"type", "actorId", "success", "entityId", "creatureId"}));
  EXPECT_FALSE(simEventFromJson(simEventToJson(success))->as<SummonAltairResultEvent>()->reason);
}

TEST(AltarsWire, OfferRefusalIsWrittenWithAZeroDestination) {
  const OfferAltairResultEvent refusal{.actorId = "p", .success = false, .reason = "missingKey"};
  // Unlike the summon result, a refused offer still writes its destination keys, as zeros.
  EXPECT_EQ(simEventToJson(refusal),
            Json::parse(R"({"type":"offer_altair_result","actorId":"p","success":false,"reason":"missingKey",)"
                        R"("floorId":0,"toX":0,"toY":0})"));
}

TEST(AltarsWire, ChestViewWritesAllKeysInTableOrder) {
  // Positional values follow the declaration order of the struct, so reordering its members would
  // change what this view means.
  const BossChestEvent view{"p", "c1", 7, 3, 4, 55, 20.0, true, 2};
  EXPECT_EQ(keysOf(simEventToJson(view)),
            (std::vector<std::string>{"type", "actorId", "chestKey", "floorId", "tileX", "tileY", "creatureId",
                                      "secondsRemaining", "eligible", "itemCount"}));
}

TEST(AltarsWire, AMapChestIsOpenedForItsSenderAndItsResultListsWhatWasTaken) {
  // The actor is the connection's, never one the message names.
  const auto open = simIntentFromJson(
      Json::parse(R"({"type":"open_map_chest","actorId":"someone else","tileX":7,"tileY":9})"), "p");
  ASSERT_TRUE(open.has_value());
  // The claimed "someone else" is dropped and the sender "p" takes its place.
  EXPECT_EQ(*open->as<OpenMapChestIntent>(), (OpenMapChestIntent{"p", 7, 9}));
  EXPECT_EQ(keysOf(simIntentToJson(OpenMapChestIntent{"p", 7, 9})), (std::vector<std::string>{"type", "tileX", "tileY"}));

  const MapChestOpenedEvent found{"p", 100, 7, 9, true, "", {342}};
  const Json written = simEventToJson(found);
  EXPECT_EQ(keysOf(written),
            (std::vector<std::string>{"type", "actorId", "floorId", "tileX", "tileY", "ok", "itemClassIds"}));
  EXPECT_EQ(*simEventFromJson(written)->as<MapChestOpenedEvent>(), found);
  // A refusal swaps the last key: the reason is written and the empty item list is not.
  const MapChestOpenedEvent refused{"p", 100, 7, 9, false, "already_opened", {}};
  EXPECT_EQ(keysOf(simEventToJson(refused)),
            (std::vector<std::string>{"type", "actorId", "floorId", "tileX", "tileY", "ok", "reason"}));
}

}  // namespace
}  // namespace quill::sim
