/*
 * Pins the JSON form of movement, travel, waygate, hidden pocket, sign, chart and teleport stone
 * messages. The checks run in two directions: a record goes through simEventToJson or
 * simIntentToJson and its keys are inspected, or literal JSON goes through the readers and the
 * resulting fields are compared. Several tests join the two by dumping a written tree and reading
 * it back, so writer and reader have to agree on the value that a left-out key stands for. The
 * readers for intents also take an actor id from the caller, apart from the JSON. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "sim/protocol/wire_parse.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::decodeIntent;
using test::keysOf;
using wire::Json;

TEST(MovementWire, KeysAreWrittenInTableOrder) {
  // Conditional keys need values that bring them out, or the expected list would be shorter. The
  // phase is left because entered and warning write no floorId, toX or toY, and the bonus is 15
  // because a bonus of 0 is not written. A remainingSeconds of 0, by contrast, still has its key.
  const HiddenPocketEvent pocket{"a1", "pocket.moss", "Moss Hollow", HiddenPocketPhase::left, 0, 15, 100, 4, 9};
  EXPECT_EQ(keysOf(simEventToJson(pocket)),
            (std::vector<std::string>{"type", "actorId", "pocketId", "pocketName", "phase", "remainingSeconds",
                                      "xpBonusPct", "floorId", "toX", "toY"}));

  // Both halves of the return mark are set, an npc id and an expiry 1,200,000 ms (20 minutes)
  // after use, so that the two mark keys show up at the end of the list.
  const WaygateTravelEvent gate{"a1",
                                "qm_harbor",
                                "out",
                                250,
                                750,
                                100,
                                12,
                                30,
                                timestampFromMillis(1'767'323'045'000),
                                "qm_harbor",
                                timestampFromMillis(1'767'324'245'000)};
  EXPECT_EQ(keysOf(simEventToJson(gate)),
            (std::vector<std::string>{"type", "actorId", "npcId", "leg", "goldSpent", "goldAfter", "floorId", "toX",
                                      "toY", "usedAt", "markNpcId", "markExpiresAt"}));

  // The record holds "p1", yet no actorId is expected among the keys. Speed 64.0 and sequence 9
  // are both positive, since either key disappears at 0.
  const MoveStartIntent move{"p1", 100, 3, 4, 1, -1, 64.0, 9};
  EXPECT_EQ(keysOf(simIntentToJson(move)),
            (std::vector<std::string>{"type", "floorId", "fromX", "fromY", "dirX", "dirY", "speed", "moveSeq"}));
}

// For both speed and moveSeq, 0 stands for "not given": the writer drops the key and the reader
// fills the 0 back in. The trip is lossy for bad speeds, as -12.5 comes back as 0.0.
TEST(MovementWire, MoveStartLeavesOutSpeedsThatAreNotPositiveAndAMissingSequence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN is listed because every ordered comparison with it is false. A writer that skips on speed
  // <= 0 would let it through, while one that writes on speed > 0 leaves it out.
  for (double speed : {0.0, -12.5, nan}) {
    const Json written = simIntentToJson(MoveStartIntent{"p1", 100, 3, 4, 1, 0, speed, 0});
    EXPECT_FALSE(written.contains("speed")) << speed;
    EXPECT_FALSE(written.contains("moveSeq")) << speed;
    const auto back = decodeIntent<MoveStartIntent>(written.dump());
    EXPECT_EQ(back.speed, 0.0);
    EXPECT_EQ(back.moveSeq, 0);
    EXPECT_EQ(back.dirX, 1);
  }
  const Json written = simIntentToJson(MoveStartIntent{"p1", 100, 3, 4, 1, 0, 72.0, 7});
  EXPECT_EQ(written["speed"], 72.0);
  EXPECT_EQ(written["moveSeq"], 7);
}

TEST(MovementWire, AWholeMoveSpeedIsWrittenWithoutAFractionAndEveryReaderTakesEitherForm) {
  struct Case {
    double speed;
    const char* written;
  };
  // Two whole speeds and two with a fraction. All four are exact in binary, so the values read
  // back can be compared with plain equality.
  for (const Case& c : {Case{32.0, "32"}, Case{500.0, "500"}, Case{37.5, "37.5"}, Case{8.25, "8.25"}}) {
    const MoveStartedEvent move{"p1", 101, 4, 5, 5, 5, 1, 0, c.speed};
    const ActorPulledEvent pull{"p1", 101, 4, 5, 5, 5, 1, 0, c.speed};
    const std::string text = simEventToWireText(move);
    // The record's text and its tree's dump are the same bytes.
    EXPECT_EQ(text, wire::dumpWireJson(simEventToJson(move))) << c.speed;
    // The closing brace in the search text does two jobs: it fixes speed as the last key, and it
    // stops "32" from matching the start of "32.0".
    EXPECT_NE(text.find(std::string("\"speed\":") + c.written + "}"), std::string::npos) << text;
    EXPECT_NE(simEventToWireText(pull).find(std::string("\"speed\":") + c.written + "}"), std::string::npos);
    // Read back from the text and from a tree, as the client reads a batch.
    const std::vector<SimEvent> back = simEventsFromWireText("[" + text + "]");
    // Fatal on purpose, because the next line indexes the first element.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(*back[0].as<MoveStartedEvent>(), move);
    EXPECT_EQ(decodeEvent<MoveStartedEvent>(text).speed, c.speed);
  }
  // An older server's "32.0" still reads.
  EXPECT_EQ(decodeEvent<MoveStartedEvent>(
                R"({"type":"move_started","actorId":"p1","floorId":101,"fromX":4,"fromY":5,"toX":5,"toY":5,"dirX":1,"dirY":0,"speed":32.0})")
                .speed,
            32.0);
}

// A refusal without a usable reason still gets one: an absent key and a null both read as
// "rejected".
TEST(MovementWire, MoveRejectedDefaultsItsReasonAndCarriesParameterisedReasonsVerbatim) {
  EXPECT_EQ(decodeEvent<MoveRejectedEvent>(R"({"type":"move_rejected","actorId":"a"})").reason, "rejected");
  EXPECT_EQ(decodeEvent<MoveRejectedEvent>(R"({"type":"move_rejected","reason":null})").reason, "rejected");

  // To the codec a reason is plain text. The parameter behind the colon is neither split off nor
  // checked, so "level_required:12" has to come back character for character.
  for (const std::string reason : {"level_required:12", "passage_sealed:story.gate.opened", "blocked"}) {
    const MoveRejectedEvent refusal{"a", 100, 3, 4, reason, 0};
    EXPECT_EQ(decodeEvent<MoveRejectedEvent>(simEventToJson(refusal).dump()).reason, reason);
  }

  // A refused step names its request; a refusal of anything else names none.
  const Json ofMove = simEventToJson(MoveRejectedEvent{"a", 100, 3, 4, "blocked", 7});
  EXPECT_EQ(ofMove["moveSeq"], 7);
  const Json ofTravel = simEventToJson(MoveRejectedEvent{"a", 100, 3, 4, "instance_full", 0});
  EXPECT_FALSE(ofTravel.contains("moveSeq"));
  EXPECT_EQ(decodeEvent<MoveRejectedEvent>(ofTravel.dump()).moveSeq, 0);
}

// Health is optional so that 0 can be told apart from "not sent". A reader that treated 0 as
// missing, or a writer that skipped it like a zero speed, would fail here.
TEST(MovementWire, TravelHealthOfZeroIsKeptAndMissingHealthIsAbsent) {
  const auto withZero = decodeEvent<TravelEvent>(R"({"type":"travel","actorId":"a","hp":0,"maxHp":120})");
  EXPECT_EQ(withZero.hp, std::optional<std::int64_t>(0));
  EXPECT_EQ(withZero.maxHp, std::optional<std::int64_t>(120));

  const auto without = decodeEvent<TravelEvent>(R"({"type":"travel","actorId":"a","floorId":101})");
  EXPECT_FALSE(without.hp);
  EXPECT_FALSE(without.maxHp);

  // The 0.0 and the two empty optionals add no keys, which leaves the tag, the actor and the
  // destination.
  const Json rulesBuilt = simEventToJson(TravelEvent{"a", 101, 5, 6, 0.0, std::nullopt, std::nullopt});
  EXPECT_EQ(keysOf(rulesBuilt), (std::vector<std::string>{"type", "actorId", "floorId", "toX", "toY"}));
  EXPECT_EQ(simEventToJson(TravelEvent{"a", 101, 5, 6, 0.0, 0, 0})["hp"], 0);
}

// Intents and events are looked up separately, so one tag may exist in both. The same tree is
// handed to both readers, and which function is called decides the type that comes out.
TEST(MovementWire, TheTravelTagsNameAnIntentOrAnEventByDirection) {
  const Json travel = Json::parse(R"({"type":"travel","floorId":102,"toX":7,"toY":8})");
  const auto intent = simIntentFromJson(travel, "p1");
  // Has to be fatal, as does the event check below it: the code that follows dereferences what the
  // readers return.
  ASSERT_TRUE(intent && intent->is<TravelIntent>());
  const auto event = simEventFromJson(travel);
  ASSERT_TRUE(event && event->is<TravelEvent>());
  EXPECT_EQ(event->as<TravelEvent>()->toX, 7);

  const Json gate = Json::parse(R"({"type":"waygate_travel","npcId":"qm","leg":"sideways"})");
  const auto gateIntent = simIntentFromJson(gate, "p1");
  ASSERT_TRUE(gateIntent && gateIntent->is<WaygateTravelIntent>());
  // An unknown leg travels as text; the waygate rules refuse it.
  EXPECT_EQ(gateIntent->as<WaygateTravelIntent>()->leg, "sideways");
  // This object carries just npcId and leg, yet it also reads as the event. The remaining event
  // keys may be missing.
  ASSERT_TRUE(simEventFromJson(gate)->is<WaygateTravelEvent>());
}

TEST(MovementWire, HiddenPocketWritesTheReturnTileOnlyWhenItSendsTheVisitorBack) {
  struct Case {
    HiddenPocketPhase phase;
    bool writesReturnTile;
    const char* name;  // as the phase is written
  };
  const Case cases[] = {
      {HiddenPocketPhase::entered, false, "entered"},
      {HiddenPocketPhase::warning, false, "warning"},
      {HiddenPocketPhase::expired, true, "expired"},
      {HiddenPocketPhase::left, true, "left"},
  };
  for (const auto& c : cases) {
    // Floor and tile are all 0, which shows that the phase decides whether they are written and
    // not their value: expired and left write the zeros too. It also lets entered and warning pass
    // the equality check below, since their left-out keys read back as 0.
    const HiddenPocketEvent e{"a", "pocket", "Pocket", c.phase, 30, 0, 0, 0, 0};
    const Json written = simEventToJson(e);
    for (const char* key : {"floorId", "toX", "toY"}) {
      EXPECT_EQ(written.contains(key), c.writesReturnTile) << c.name << " " << key;
    }
    EXPECT_FALSE(written.contains("xpBonusPct"));
    EXPECT_EQ(written["phase"], std::string(c.name));
    EXPECT_EQ(decodeEvent<HiddenPocketEvent>(written.dump()), e);
  }
}

TEST(MovementWire, HiddenPocketPhaseThatNamesNoPhaseReadsEntered) {
  // Each fragment brings its own leading comma, so the empty one stands for a message without the
  // key. "Left" with a capital shows that names match by exact case, and wrong types fall back
  // instead of throwing.
  for (const char* phase : {"", R"(,"phase":"drifting")", R"(,"phase":"Left")", R"(,"phase":3)", R"(,"phase":null)"}) {
    const auto e =
        decodeEvent<HiddenPocketEvent>(std::string(R"({"type":"hidden_pocket","actorId":"a")") + phase + "}");
    EXPECT_EQ(e.phase, HiddenPocketPhase::entered) << phase;
  }
  // Guards against a reader that answers entered whatever it is given.
  EXPECT_EQ(decodeEvent<HiddenPocketEvent>(R"({"type":"hidden_pocket","phase":"warning"})").phase,
            HiddenPocketPhase::warning);
}

TEST(MovementWire, DiscoveredStoneIdsTurnNonStringsIntoText) {
  const auto state = decodeEvent<TeleportStoneStateEvent>(
      R"({"type":"teleport_stone_state","actorId":"a","discoveredStoneIds":["stone.harbor",3,true]})");
  // Elements are converted and not dropped, so the list keeps its length and order: 3 becomes "3"
  // and true becomes "true".
  EXPECT_EQ(state.discoveredStoneIds, (std::vector<std::string>{"stone.harbor", "3", "true"}));
  const auto found = decodeEvent<TeleportStoneDiscoveredEvent>(
      R"({"type":"teleport_stone_discovered","stoneId":"b","discoveredStoneIds":["z","a"]})");
  // The world sorts; the codec keeps what it receives.
  EXPECT_EQ(found.discoveredStoneIds, (std::vector<std::string>{"z", "a"}));

  // A missing list reads as empty and an empty list is written as [], but a bare string in its
  // place is an error and is not wrapped into a list of one.
  EXPECT_TRUE(decodeEvent<TeleportStoneStateEvent>(R"({"type":"teleport_stone_state"})").discoveredStoneIds.empty());
  EXPECT_EQ(simEventToJson(TeleportStoneStateEvent{"a", {}})["discoveredStoneIds"], Json::array());
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"teleport_stone_state","discoveredStoneIds":"a"})")),
               wire::WireDecodeError);
}

// An unusable loreId must not cost the reader the whole sign, so the message text is checked
// beside it in each round.
TEST(MovementWire, SignLoreIdThatIsNotANonEmptyStringReadsAbsentWithoutError) {
  for (const char* lore : {R"("")", "5", "false", "[]", "{}", "null"}) {
    const auto e =
        decodeEvent<SignReadEvent>(std::string(R"({"type":"sign_read","message":"Beware","loreId":)") + lore + "}");
    EXPECT_FALSE(e.loreId) << lore;
    EXPECT_EQ(e.message, "Beware");
  }
  EXPECT_EQ(decodeEvent<SignReadEvent>(R"({"type":"sign_read","loreId":"lore.old_well"})").loreId,
            std::optional<std::string>("lore.old_well"));
  EXPECT_FALSE(simEventToJson(SignReadEvent{"a", "Beware", 1, 2, std::nullopt}).contains("loreId"));
}

TEST(MovementWire, WaygateTravelWithoutAReturnMarkWritesNoMarkKeys) {
  // An empty npc id together with no expiry is how a record says that it has no return mark.
  const WaygateTravelEvent noMark{"a", "qm",        "hop", 100, 0, 120, 4, 4, timestampFromMillis(1'767'323'045'000),
                                  "",  std::nullopt};
  const Json written = simEventToJson(noMark);
  EXPECT_FALSE(written.contains("markNpcId"));
  EXPECT_FALSE(written.contains("markExpiresAt"));
  EXPECT_EQ(written["usedAt"], "2026-01-02T03:04:05.000Z");
  const auto back = decodeEvent<WaygateTravelEvent>(written.dump());
  EXPECT_EQ(back.markNpcId, "");
  // Whole-record equality holds because the missing mark keys read back as exactly those two
  // values, "" and no expiry.
  EXPECT_EQ(back, noMark);

  // A usedAt that is no readable time, or no string at all, reads as absent and the event is still
  // accepted.
  for (const char* usedAt : {R"("soon")", R"("")", "17", "null"}) {
    const auto e = decodeEvent<WaygateTravelEvent>(std::string(R"({"type":"waygate_travel","usedAt":)") + usedAt + "}");
    EXPECT_FALSE(e.usedAt) << usedAt;
  }
}

TEST(MovementWire, WaygateRefusalWritesItsParametersOnlyWhenPositive) {
  // Each sample sets one parameter and leaves the other at 0. Here 42 seconds are written and the
  // level of 0 is not; the second sample is the mirror image.
  const Json cooldown = simEventToJson(WaygateRejectedEvent{"a", "qm", "out", "cooldown", 42, 0});
  EXPECT_EQ(cooldown["remainingSeconds"], 42);
  EXPECT_FALSE(cooldown.contains("requiredLevel"));
  const Json level = simEventToJson(WaygateRejectedEvent{"a", "qm", "out", "level_required", 0, 30});
  EXPECT_FALSE(level.contains("remainingSeconds"));
  EXPECT_EQ(level["requiredLevel"], 30);
}

TEST(MovementWire, ChartReadIsOkOnlyForJsonTrue) {
  // There is no coercion: the string "true" and the number 1 both count as not ok.
  for (const char* ok : {R"("true")", "1", "null"}) {
    EXPECT_FALSE(decodeEvent<ChartReadEvent>(std::string(R"({"type":"chart_read","ok":)") + ok + "}").ok) << ok;
  }
  EXPECT_TRUE(decodeEvent<ChartReadEvent>(R"({"type":"chart_read","ok":true})").ok);
  // An empty reason is left out, so a successful read carries no reason key.
  EXPECT_FALSE(simEventToJson(ChartReadEvent{"a", 9100, true, ""}).contains("reason"));
  EXPECT_EQ(simEventToJson(ChartReadEvent{"a", 9100, false, "not_owner"})["reason"], "not_owner");
}

TEST(MovementWire, IntentsWithoutKeysAreTheTagAlone) {
  for (const SimIntent& intent : {SimIntent(RespawnIntent{"p1"}), SimIntent(TeleportToRespawnIntent{"p1"}),
                                  SimIntent(RequestTeleportStoneStateIntent{"p1"})}) {
    const Json written = simIntentToJson(intent);
    EXPECT_EQ(keysOf(written), std::vector<std::string>{"type"}) << intent.tag();
    Json forged = written;
    // An actorId inside the message must have no effect. The result has to be "p9", the id passed
    // by the caller, and neither this value nor the "p1" the intent was built with.
    forged["actorId"] = "someone-else";
    const auto back = simIntentFromJson(forged, "p9");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->actorId(), "p9");
  }
}

// Neither trimming nor case folding takes place: "Out" and " out" both give no leg. The travel
// intent keeps its leg as text, so this parse is a separate step from decoding.
TEST(MovementWire, WaygateLegsParseByExactName) {
  struct Case {
    const char* text;
    std::optional<WaygateLeg> leg;
  };
  const Case cases[] = {
      {"out", WaygateLeg::out}, {"back", WaygateLeg::back}, {"hop", WaygateLeg::hop},
      {"Out", std::nullopt},    {" out", std::nullopt},     {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseWaygateLeg(c.text), c.leg) << c.text;
  }
}

}  // namespace
}  // namespace quill::sim
