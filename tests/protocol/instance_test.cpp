/*
 * Turns instance, dungeon reward and friend teleport messages into JSON and back, and pins key
 * order, defaults and the handling of bad input. Structs go out through simEventToJson or
 * simIntentToJson, while raw JSON comes in through the decode helpers or simEventFromJson; round
 * trips chain the two. Writers leave out several values that equal the reader's default, so a
 * default and its omission rule have to change together. Many messages are built by position, so
 * reordering the fields of those types changes what the tests send. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::decodeIntent;
using test::keysOf;
using wire::Json;

TEST(InstanceWire, KeysAreWrittenInTableOrderNotFieldOrder) {
  // The instance id is the first field but the tenth key. Opener and price are filled in here
  // because both keys disappear when they are unset or zero.
  const InstanceOpenedEvent opened{"inst-7", {201, 202, 203}, "crypt", 991, 100, 12, 14, 3, "a1", 400, 1, 5};
  EXPECT_EQ(
      keysOf(simEventToJson(opened)),
      (std::vector<std::string>{"type", "classId", "seed", "cityFloorId", "cityX", "cityY", "levelCount",
                                "playersInside", "maxCapacity", "instanceId", "floorIds", "actorId", "goldSpent"}));

  const FriendTeleportEvent teleport{"a1", "a2", "Wren", 0, 1500, 100, 8, 9};
  EXPECT_EQ(keysOf(simEventToJson(teleport)),
            (std::vector<std::string>{"type", "actorId", "friendActorId", "friendName", "goldSpent", "goldAfter",
                                      "floorId", "toX", "toY"}));

  const OpenInstanceIntent open{"p1", "crypt", 5, 100, 12, 14, 3, 250};
  EXPECT_EQ(keysOf(simIntentToJson(open)), (std::vector<std::string>{"type", "classId", "seed", "cityFloorId", "cityX",
                                                                     "cityY", "levelCount", "goldCost"}));
}

// A bare intent gets floor 100, tile 12/14, three levels, seed 0 and no cost. A cost is written
// only above zero, so -20 is dropped just like 0 and would read back as 0.
TEST(InstanceWire, OpenInstanceReadsTheDefaultEntranceAndWritesNoFreeCost) {
  const auto open = decodeIntent<OpenInstanceIntent>(R"({"type":"open_instance","classId":"x"})");
  EXPECT_EQ(open, (OpenInstanceIntent{"p1", "x", 0, 100, 12, 14, 3, 0}));
  EXPECT_FALSE(simIntentToJson(open).contains("goldCost"));
  EXPECT_FALSE(simIntentToJson(OpenInstanceIntent{"p1", "x", 0, 100, 12, 14, 3, -20}).contains("goldCost"));
}

// An instance that was joined and not opened has no actor and no price. Both keys are left out,
// and the reader restores nullopt and 0, which makes the decoded event equal to the one sent.
TEST(InstanceWire, JoinedInstanceWritesNoOpenerAndReadsTheDefaultCapacity) {
  const InstanceOpenedEvent joined{"inst-2", {201}, "crypt", 4, 100, 12, 14, 3, std::nullopt, 0, 2, 5};
  const Json written = simEventToJson(joined);
  EXPECT_FALSE(written.contains("actorId"));
  EXPECT_FALSE(written.contains("goldSpent"));
  const auto back = decodeEvent<InstanceOpenedEvent>(written.dump());
  EXPECT_FALSE(back.actorId);
  EXPECT_EQ(back.goldSpent, 0);
  EXPECT_EQ(back, joined);

  // A missing capacity reads 5 and not 0, so an event that leaves it out does not describe an
  // instance with no room.
  const auto bare = decodeEvent<InstanceOpenedEvent>(R"({"type":"instance_opened","classId":"crypt"})");
  EXPECT_EQ(bare.maxCapacity, 5);
  EXPECT_EQ(bare.cityFloorId, 100);
  EXPECT_EQ(bare.levelCount, 3);
}

// One bad entry refuses the whole message, in contrast to the reward lists, which skip it.
// Negative ids are accepted and fractions are cut toward zero: -6.0 gives -6 and 7.9 gives 7.
TEST(InstanceWire, FloorIdsMustBeNumbers) {
  for (const char* tag : {"instance_opened", "instance_closed"}) {
    // The head ends right after the colon, so each pass adds its own value and the closing brace.
    const std::string head = std::string(R"({"type":")") + tag + R"(","floorIds":)";
    const auto ev = simEventFromJson(Json::parse(head + "[-5, -6.0, 7.9]}"));
    ASSERT_TRUE(ev) << tag;
    // Anything that is not an opened event is taken to be a closed one, so a third tag in the loop
    // would need its own branch here.
    const auto& ids = ev->is<InstanceOpenedEvent>() ? ev->as<InstanceOpenedEvent>()->floorIds
                                                    : ev->as<InstanceClosedEvent>()->floorIds;
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-5, -6, 7})) << tag;
    for (const char* bad : {R"(["-5"])", "[1, null]", "5", R"("201")"}) {
      EXPECT_THROW((void)simEventFromJson(Json::parse(head + bad + "}")), wire::WireDecodeError) << tag << bad;
    }
  }
}

TEST(InstanceWire, EmptyIdentitiesAreTheTagAlone) {
  struct Case {
    SimEvent event;
    const char* tag;
  };
  const Case events[] = {
      {InstanceClosedEvent{}, "instance_closed"},
      {InstanceBossKilledEvent{}, "instance_boss_killed"},
  };
  for (const auto& c : events) {
    const Json written = simEventToJson(c.event);
    EXPECT_EQ(keysOf(written), std::vector<std::string>{"type"}) << c.tag;
    EXPECT_EQ(*simEventFromJson(written), c.event) << c.tag;
  }
  EXPECT_FALSE(decodeEvent<InstanceBossKilledEvent>(R"({"type":"instance_boss_killed"})").creatureId);

  // An absent id and an empty one look the same on the wire: neither writes a key and both read
  // back as absent. Code that receives the intent therefore cannot tell them apart.
  for (const std::optional<std::string>& id : {std::optional<std::string>(), std::optional<std::string>("")}) {
    const Json written = simIntentToJson(CloseInstanceIntent{"p1", id});
    EXPECT_EQ(keysOf(written), std::vector<std::string>{"type"});
    EXPECT_FALSE(decodeIntent<CloseInstanceIntent>(written.dump()).instanceId);
  }
  EXPECT_EQ(decodeIntent<CloseInstanceIntent>(R"({"type":"close_instance","instanceId":"inst-3"})").instanceId,
            std::optional<std::string>("inst-3"));
}

TEST(InstanceWire, BossKillNamesItsInstanceSoOtherInstancesIgnoreIt) {
  const InstanceBossKilledEvent kill{7301, "inst-4"};
  const Json written = simEventToJson(kill);
  EXPECT_EQ(keysOf(written), (std::vector<std::string>{"type", "creatureId", "instanceId"}));
  EXPECT_EQ(decodeEvent<InstanceBossKilledEvent>(written.dump()), kill);
}

// The floor id is negative here and must come back as it was sent, so the reader may not clamp it
// or treat it as missing.
TEST(InstanceWire, TheBossFightsSealNamesItsInstanceFloorAndStair) {
  const InstanceBossFightStartedEvent sealed{"inst-4", -1003, 12, 7};
  const Json written = simEventToJson(sealed);
  EXPECT_EQ(written["type"], "instance_boss_fight_started");
  EXPECT_EQ(keysOf(written), (std::vector<std::string>{"type", "instanceId", "floorId", "stairX", "stairY"}));
  EXPECT_EQ(decodeEvent<InstanceBossFightStartedEvent>(written.dump()), sealed);
}

// A cooldown of zero is left out and a missing one reads 0.0. Fractions such as 90.5 are written
// without rounding.
TEST(InstanceWire, CapacityWithoutCooldownWritesNoCooldown) {
  const Json written = simEventToJson(InstanceCapacityChangedEvent{"crypt", 2, 5, 0.0});
  EXPECT_FALSE(written.contains("cooldownRemainingSeconds"));
  const auto bare = decodeEvent<InstanceCapacityChangedEvent>(R"({"type":"instance_capacity_changed"})");
  EXPECT_EQ(bare.cooldownRemainingSeconds, 0.0);
  EXPECT_EQ(bare.maxCapacity, 5);
  EXPECT_EQ(simEventToJson(InstanceCapacityChangedEvent{"crypt", 0, 5, 90.5})["cooldownRemainingSeconds"], 90.5);
}

TEST(InstanceWire, RewardItemIdsKeepOnlyPositiveIntegers) {
  struct Case {
    const char* list;
    std::vector<std::int64_t> expected;
  };
  // Entries are cut to whole numbers before the sign is checked: 7.8 stays as 7, but 0.5 becomes 0
  // and is dropped. 1e300 lies outside the 64 bit range, where a plain cast is undefined in C++,
  // so the reader has to saturate to INT64_MAX.
  const Case cases[] = {
      {R"([12, 0, -3, "9", 7.8])", {12, 7}},
      {"[0.5, null, {}, 1e300]", {INT64_MAX}},
      {"[]", {}},
  };
  for (const auto& c : cases) {
    const auto e = decodeEvent<DungeonRewardGrantedEvent>(
        std::string(R"({"type":"dungeon_reward_granted","itemClassIds":)") + c.list + "}");
    EXPECT_EQ(e.itemClassIds, c.expected) << c.list;
    // The laid list follows the same rules under its own key, and filling it must leave the bag
    // list empty.
    const auto laid = decodeEvent<DungeonRewardGrantedEvent>(
        std::string(R"({"type":"dungeon_reward_granted","laidItemClassIds":)") + c.list + "}");
    EXPECT_EQ(laid.laidItemClassIds, c.expected) << c.list;
    EXPECT_TRUE(laid.itemClassIds.empty()) << c.list;
  }
  // What the bag took and what lies on the ground travel apart.
  const DungeonRewardGrantedEvent both{"a", "crypt", 300, {8701}, {8504}};
  EXPECT_EQ(decodeEvent<DungeonRewardGrantedEvent>(simEventToJson(both).dump()), both);
  // Leniency covers the entries, not the list itself: a bare number in place of the array throws.
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"dungeon_reward_granted","itemClassIds":12})")),
               wire::WireDecodeError);
  EXPECT_FALSE(simEventToJson(DungeonRewardGrantedEvent{"a", "crypt", 300, {}}).contains("itemClassIds"));
  EXPECT_FALSE(simEventToJson(DungeonRewardGrantedEvent{"a", "crypt", 300, {}}).contains("laidItemClassIds"));
}

// An empty player list is written as [], unlike the reward lists, whose keys vanish when empty. On
// reading, empty names and entries that are not text are skipped, so ["a","",3,"b"] gives a and b.
TEST(InstanceWire, CompletedInstanceAlwaysWritesItsPlayers) {
  EXPECT_EQ(simEventToJson(InstanceCompletedEvent{"crypt", {}})["actorIds"], Json::array());
  EXPECT_TRUE(decodeEvent<InstanceCompletedEvent>(R"({"type":"instance_completed","actorIds":[]})").actorIds.empty());
  EXPECT_EQ(decodeEvent<InstanceCompletedEvent>(R"({"type":"instance_completed","actorIds":["a","",3,"b"]})").actorIds,
            (std::vector<std::string>{"a", "b"}));
}

// Anything but the literal true counts as a refusal and does not throw, so a malformed answer
// cannot teleport a player. A refusal is written out as false and not left out.
TEST(InstanceWire, FriendTeleportAnswerAcceptsOnlyJsonTrue) {
  for (const char* accept : {R"("yes")", R"("true")", "1", "null"}) {
    const auto r = decodeIntent<RespondFriendTeleportIntent>(
        std::string(R"({"type":"respond_friend_teleport","requesterActorId":"a2","accept":)") + accept + "}");
    EXPECT_FALSE(r.accept) << accept;
    EXPECT_EQ(r.requesterActorId, "a2");
  }
  EXPECT_TRUE(decodeIntent<RespondFriendTeleportIntent>(R"({"type":"respond_friend_teleport","accept":true})").accept);
  EXPECT_EQ(simIntentToJson(RespondFriendTeleportIntent{"p1", "a2", false})["accept"], false);
}

TEST(InstanceWire, FriendTeleportDefaultsAndOptionalName) {
  EXPECT_EQ(decodeEvent<FriendTeleportRequestedEvent>(R"({"type":"friend_teleport_requested","fromActorId":"a"})")
                .expiresInSeconds,
            0);
  EXPECT_FALSE(simIntentToJson(TeleportToFriendIntent{"p1", "f-9", ""}).contains("friendName"));
  EXPECT_EQ(simIntentToJson(TeleportToFriendIntent{"p1", "f-9", "Wren"})["friendName"], "Wren");
}

TEST(InstanceWire, PlayerTypedNamesWithInvalidUtf8StillWriteValidJson) {
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // break the "e" of "en" would be read as part of \xC3. C3 needs a continuation byte after it and
  // FF never occurs in UTF-8, so the name is broken in two ways.
  const std::string broken =
      "Wr\xC3"
      "en\xFF";
  const Json intent = simIntentToJson(TeleportToFriendIntent{"p1", "f-9", broken});
  const Json event = simEventToJson(FriendTeleportRejectedEvent{"a", "f-9", broken, "friend_offline"});
  EXPECT_NO_THROW((void)intent.dump());
  EXPECT_NO_THROW((void)event.dump());
  // The written name must differ from the input, which shows that it was repaired while the object
  // was built. How the bad bytes are replaced is left open.
  EXPECT_NE(intent["friendName"].get<std::string>(), broken);
}

}  // namespace
}  // namespace quill::sim
