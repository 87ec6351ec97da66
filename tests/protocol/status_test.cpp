// The status family's own reading and writing rules: the required death
// marker, the targeter list, the passive cooldown's time, and the co-op
// host's kill reward.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::keysOf;
using wire::Json;

// Each of these gives an empty result, not an exception. A null number counts as missing, and a
// marker that is a list or text counts as no marker.
TEST(StatusMessages, DeathMarkerWithoutAllFourNumbersIsNoEvent) {
  const char* noEvent[] = {
      R"({"type":"death_marker","actorId":"p1"})",
      R"({"type":"death_marker","actorId":"p1","marker":null})",
      R"({"type":"death_marker","actorId":"p1","marker":[1,2,3,4]})",
      R"({"type":"death_marker","actorId":"p1","marker":"100,3,4"})",
      R"({"type":"death_marker","actorId":"p1","marker":{"floorId":100,"tileX":3,"tileY":4}})",
      R"({"type":"death_marker","actorId":"p1","marker":{"floorId":100,"tileX":3,"tileY":4,"expiresAtEpochMs":null}})",
  };
  for (const char* text : noEvent) EXPECT_FALSE(simEventFromJson(Json::parse(text))) << text;

  // Fractions are cut toward zero: 3.9 becomes 3 and -4.9 becomes -4, where rounding down would
  // give -5.
  const auto ev = decodeEvent<DeathMarkerEvent>(
      R"({"type":"death_marker","actorId":"p1","marker":{"floorId":100,"tileX":3.9,"tileY":-4.9,"expiresAtEpochMs":1767323045000}})");
  EXPECT_EQ(ev.actorId, "p1");
  EXPECT_EQ(ev.marker, (DeathMarker{100, 3, -4, 1'767'323'045'000LL}));
}

// A number that is present but of another kind throws, whereas a missing or null one only yields
// no event. The other three numbers are valid, so floorId alone causes the failure.
TEST(StatusMessages, DeathMarkerHoldingANonNumberIsATypeError) {
  for (const char* bad : {R"("100")", "true", "[]", "{}"}) {
    const Json obj = Json::parse(std::string(R"({"type":"death_marker","marker":{"floorId":)") + bad +
                                 R"(,"tileX":1,"tileY":2,"expiresAtEpochMs":3}})");
    EXPECT_THROW((void)simEventFromJson(obj), wire::WireDecodeError) << bad;
  }
}

// The second entry lacks expiresAtEpochMs, so it yields no event. The batch shrinks from three to
// two and the others keep their order.
TEST(StatusMessages, BatchSkipsADeathMarkerWithoutAMarkerAndKeepsTheRest) {
  const auto events = simEventsFromWire(Json::parse(R"([
      {"type":"fight_status","actorId":"a","remainingSeconds":2},
      {"type":"death_marker","actorId":"a","marker":{"floorId":1,"tileX":2,"tileY":3}},
      {"type":"experience_lost","actorId":"a","xpLost":50}])"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].tag(), "fight_status");
  EXPECT_EQ(events[1].tag(), "experience_lost");
}

// Zeros must be written out, because a writer that left them off would produce a marker the reader
// discards.
TEST(StatusMessages, DeathMarkerIsWrittenWithAllFourKeys) {
  const Json obj = simEventToJson(DeathMarkerEvent{"p1", DeathMarker{}});
  EXPECT_EQ(keysOf(obj), (std::vector<std::string>{"type", "actorId", "marker"}));
  EXPECT_EQ(keysOf(obj["marker"]), (std::vector<std::string>{"floorId", "tileX", "tileY", "expiresAtEpochMs"}));
  // Even an all-zero marker is a marker, so the event survives the trip.
  const auto back = simEventFromJson(obj);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->as<DeathMarkerEvent>()->marker, DeathMarker{});
}

// Inside the list, wrong kinds are skipped one by one, and 4.9 is cut to 4. Text in place of the
// list itself fails the message.
TEST(StatusMessages, TargeterIdsKeepOnlyNumbersAndAnEmptyListIsNotWritten) {
  EXPECT_EQ(decodeEvent<CombatStatusEvent>(R"({"type":"combat_status","targeterEntityIds":[3,"x",4.9,null]})")
                .targeterEntityIds,
            (std::vector<std::int64_t>{3, 4}));
  EXPECT_TRUE(decodeEvent<CombatStatusEvent>(R"({"type":"combat_status"})").targeterEntityIds.empty());
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"combat_status","targeterEntityIds":"3"})")),
               wire::WireDecodeError);

  const Json untargeted = simEventToJson(CombatStatusEvent{"p1", 4.5, false, {}});
  EXPECT_EQ(keysOf(untargeted), (std::vector<std::string>{"type", "actorId", "remainingSeconds", "monstersTargeting"}));
  const Json targeted = simEventToJson(CombatStatusEvent{"p1", 0, true, {8, 9}});
  EXPECT_EQ(keysOf(targeted), (std::vector<std::string>{"type", "actorId", "remainingSeconds", "monstersTargeting",
                                                        "targeterEntityIds"}));
  EXPECT_EQ(targeted["targeterEntityIds"], Json::parse("[8,9]"));
}

// Zero seconds means no time to report, so the key is left out. A missing key reads as 0.0, so
// nothing is lost on the way back. A missing maxHp reads as 1, not 0.
TEST(StatusMessages, ShieldWithoutTimeLeftOmitsRemainingSeconds) {
  const Json obj = simEventToJson(ActorShieldEvent{"p1", 20, 100, 0});
  EXPECT_EQ(keysOf(obj), (std::vector<std::string>{"type", "actorId", "shield", "maxHp"}));
  const auto back = decodeEvent<ActorShieldEvent>(obj.dump());
  EXPECT_EQ(back.remainingSeconds, 0.0);
  EXPECT_EQ(back.shield, 20);
  EXPECT_EQ(decodeEvent<ActorShieldEvent>(R"({"type":"actor_shield"})").maxHp, 1);
}

TEST(StatusMessages, PassiveReadyAtIsReadAsAnInstantInUtc) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> epochMs;
  };
  // 05:04:05.250 at +02:00 is 03:04:05.250 UTC, which is 250 ms after the second case. Surrounding
  // spaces are ignored. Epoch milliseconds as a plain number read as absent without throwing, even
  // though the instant would be the same.
  const Case cases[] = {
      {R"("  2026-01-02T05:04:05.250+02:00 ")", 1'767'323'045'250LL},
      {R"("2026-01-02T03:04:05Z")", 1'767'323'045'000LL},
      {R"("")", std::nullopt},
      {R"("soon")", std::nullopt},
      {"1767323045000", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto ev = decodeEvent<UniquePassiveCooldownEvent>(
        std::string(R"({"type":"unique_passive_cooldown","passive":"mana_rebound","readyAt":)") + c.value + "}");
    // Has to stop the test on a mismatch, because the check below dereferences readyAt.
    ASSERT_EQ(ev.readyAt.has_value(), c.epochMs.has_value()) << c.value;
    if (c.epochMs) {
      EXPECT_EQ(timestampToMillis(*ev.readyAt), *c.epochMs) << c.value;
    }
  }
}

TEST(StatusMessages, PassiveCooldownKeysAreWrittenInTableOrder) {
  UniquePassiveCooldownEvent ev{"p1", "mana_rebound", 12.5, 30, timestampFromMillis(1'767'323'045'000LL)};
  const Json obj = simEventToJson(ev);
  EXPECT_EQ(keysOf(obj),
            (std::vector<std::string>{"type", "actorId", "passive", "remainingSeconds", "totalSeconds", "readyAt"}));
  // Milliseconds are written with three digits even when they are zero, and the instant always
  // appears in UTC here.
  EXPECT_EQ(obj["readyAt"], "2026-01-02T03:04:05.000Z");
  ev.readyAt.reset();
  EXPECT_FALSE(simEventToJson(ev).contains("readyAt"));
}

// Two missing keys behave differently: the class reads as empty text and is still written, while
// the rank stays absent and writes no key. A rank sent as empty text counts as present.
TEST(StatusMessages, HunterRankStaysAbsentWhileTheClassReadsEmpty) {
  const auto ev = decodeEvent<HunterClassAssignedEvent>(R"({"type":"hunter_class_assigned","actorId":"p1"})");
  EXPECT_EQ(ev.hunterClassId, "");
  EXPECT_FALSE(ev.hunterRankId);
  EXPECT_EQ(keysOf(simEventToJson(ev)), (std::vector<std::string>{"type", "actorId", "hunterClassId"}));
  const auto ranked = decodeEvent<HunterClassAssignedEvent>(
      R"({"type":"hunter_class_assigned","actorId":"p1","hunterClassId":"warden","hunterRankId":""})");
  EXPECT_EQ(ranked.hunterRankId, std::optional<std::string>(""));
}

// No creature is an absent value, not id 0, and its key is left out. A fractional id is cut, so
// 41.7 reads as 41.
TEST(StatusMessages, CapturedSummonIsAbsentWhenNone) {
  const auto none = decodeEvent<CapturedSummonUpdatedEvent>(R"({"type":"captured_summon_updated","actorId":"p"})");
  EXPECT_FALSE(none.creatureId);
  EXPECT_FALSE(simEventToJson(none).contains("creatureId"));
  EXPECT_EQ(
      decodeEvent<CapturedSummonUpdatedEvent>(R"({"type":"captured_summon_updated","creatureId":41.7})").creatureId,
      std::optional<std::int64_t>(41));
}

}  // namespace
}  // namespace quill::sim
