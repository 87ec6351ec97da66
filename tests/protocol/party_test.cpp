// Party, activity summon, arena and night reign messages: the keys each one
// writes and the defaults and list rules its reader applies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::decodeIntent;
using test::keysAfterType;
using wire::Json;

TEST(PartyWire, KeysAreWrittenInTableOrder) {
  // Every value here is non-empty and non-zero, so the list below shows the full set of keys.
  ActivitySummonAcceptedEvent accepted{"a1", "h1", "inst-3", "crypt", 77, {101, 102}, 1, 40, 41, 2, 4, 101, 5, 6};
  const Json a = simEventToJson(accepted);
  // The tag is checked by itself because the lists compared below begin after it.
  EXPECT_EQ(a.begin().key(), "type");
  EXPECT_EQ(keysAfterType(a), (std::vector<std::string>{"actorId", "hostActorId", "instanceId", "classId", "seed",
                                                        "floorIds", "cityFloorId", "cityX", "cityY", "levelCount",
                                                        "maxCapacity", "floorId", "toX", "toY"}));

  // looting is true because the key is dropped when it is false.
  const Json run = simEventToJson(NightReignRunEvent{"a1", 2, 6, 6, 3, 45.5, true});
  EXPECT_EQ(keysAfterType(run), (std::vector<std::string>{"actorId", "tierIndex", "wave", "totalWaves", "monstersLeft",
                                                          "secondsLeft", "looting"}));

  // The gem's instance id is filled in for the same reason: without one its key is not written.
  const Json victory = simEventToJson(ArenaVictoryEvent{"a1", "fireMage", 120, 30, 2201, "gem-1"});
  EXPECT_EQ(keysAfterType(victory), (std::vector<std::string>{"actorId", "botClassId", "gainedExperience", "goldGained",
                                                              "gemItemClassId", "gemItemInstanceId"}));
}

// No target and an empty target mean the same on the wire. An empty string therefore does not
// survive the trip; it comes back as an absent optional.
TEST(PartyWire, EmptyOrMissingPartyTargetsAreNotWrittenAndReadAsAbsent) {
  const std::optional<std::string> targets[] = {std::nullopt, std::string()};
  for (const auto& target : targets) {
    const Json invite = simIntentToJson(InvitePartyIntent{"p1", target, target});
    const Json kick = simIntentToJson(KickPartyMemberIntent{"p1", target, target});
    for (const Json* obj : {&invite, &kick}) {
      EXPECT_FALSE(obj->contains("targetActorId")) << obj->dump();
      EXPECT_FALSE(obj->contains("targetName")) << obj->dump();
    }
    const auto backInvite = decodeIntent<InvitePartyIntent>(invite.dump());
    EXPECT_EQ(backInvite.targetName, std::nullopt);
    EXPECT_EQ(backInvite.targetActorId, std::nullopt);
    const auto backKick = decodeIntent<KickPartyMemberIntent>(kick.dump());
    EXPECT_EQ(backKick.targetName, std::nullopt);
  }
  // The reader does not trim. Both blanks around "Bo" are kept, so code that looks a name up has
  // to expect them.
  const auto named = decodeIntent<KickPartyMemberIntent>(R"({"type":"kick_party_member","targetName":" Bo "})");
  EXPECT_EQ(named.targetName, " Bo ");
}

TEST(PartyWire, PartyMembersSkipNonObjectsAndDefaultMissingNames) {
  // The middle element is a bare string and is skipped, so "c" moves up to index 1. Its missing
  // name reads as "", as does the missing leader.
  const auto ev = decodeEvent<PartyUpdatedEvent>(
      R"({"type":"party_updated","partyId":"party-4","members":[{"actorId":"a","name":"Ann"},"b",{"actorId":"c"}]})");
  EXPECT_EQ(ev.partyId, "party-4");
  EXPECT_EQ(ev.leaderActorId, "");
  ASSERT_EQ(ev.members.size(), 2u);
  EXPECT_EQ(ev.members[0], (PartyMemberView{"a", "Ann"}));
  EXPECT_EQ(ev.members[1], (PartyMemberView{"c", ""}));

  // Skipping covers whole elements that are not objects. A members value that is no array, or an
  // object whose name has the wrong type, refuses the entire message.
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"party_updated","members":{"a":1}})")),
               wire::WireDecodeError);
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"party_updated","members":[{"name":5}]})")),
               wire::WireDecodeError);
}

TEST(PartyWire, PartyStateOfAnActorInNoPartyWritesEveryKey) {
  // Being in no party is said with empty ids and an empty list, and all of these keys are still
  // written, unlike the optional keys elsewhere that vanish when empty.
  const Json obj = simEventToJson(PartyUpdatedEvent{"", "", {}, "sync"});
  EXPECT_EQ(obj,
            Json::parse(R"({"type":"party_updated","partyId":"","leaderActorId":"","members":[],"reason":"sync"})"));
}

TEST(PartyWire, MemberNamesWithInvalidUtf8StillWriteValidJson) {
  // The byte C3 opens a two-byte UTF-8 sequence that never finishes. The length of 4 counts the
  // three letters and that byte. By default nlohmann's dump throws on such text, so the name has
  // to be repaired before the tree is dumped.
  const Json obj = simEventToJson(PartyUpdatedEvent{"party-1", "a", {{"a", std::string("Ann\xC3", 4)}}, "joined"});
  std::string text;
  ASSERT_NO_THROW(text = obj.dump());
  const auto back = decodeEvent<PartyUpdatedEvent>(text);
  ASSERT_EQ(back.members.size(), 1u);
  // A prefix test: rfind from position 0 can match at the start alone. What takes the place of the
  // broken byte is left open.
  EXPECT_EQ(back.members[0].name.rfind("Ann", 0), 0u);
}

// Trimming strips both ends and keeps inner blanks, so "  Ann Lee \t" gives "Ann Lee". A name that
// trims to nothing falls back to "Adventurer". This belongs to forCharacter; a member decoded
// without a name keeps "".
TEST(PartyWire, DisplayNameIsTheTrimmedNameOrAdventurer) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ann", "Ann"}, {"  Ann Lee \t", "Ann Lee"}, {"   ", "Adventurer"}, {"", "Adventurer"}};
  for (const auto& [raw, shown] : cases) {
    EXPECT_EQ(PartyMemberView::forCharacter("a1", raw), (PartyMemberView{"a1", shown})) << '"' << raw << '"';
  }
}

TEST(PartyWire, SummonAcceptIsTrueOnlyForJsonTrue) {
  const std::pair<const char*, bool> cases[] = {{"true", true},      {"false", false}, {"1", false},
                                                {"\"true\"", false}, {"null", false},  {"{}", false}};
  // Each value is pasted in as raw JSON, which makes "\"true\"" a JSON string. Anything but the
  // literal true counts as declining and raises no error.
  for (const auto& [value, accept] : cases) {
    const auto intent = decodeIntent<RespondActivitySummonIntent>(
        std::string(R"({"type":"respond_activity_summon","accept":)") + value + "}");
    EXPECT_EQ(intent.accept, accept) << value;
  }
}

TEST(PartyWire, SummonFloorIdsMustAllBeNumbers) {
  const auto ev =
      decodeEvent<ActivitySummonAcceptedEvent>(R"({"type":"activity_summon_accepted","floorIds":[101,102.0,103.9]})");
  // Fractions are cut off and not rounded: 103.9 becomes 103.
  EXPECT_EQ(ev.floorIds, (std::vector<std::int64_t>{101, 102, 103}));
  // The count is not taken from the list. Three floors were sent, but the missing levelCount still
  // reads as its default of 1.
  EXPECT_EQ(ev.levelCount, 1);
  // One bad element is enough to refuse the message. Dropping it would leave a shorter floor list
  // that looks complete.
  for (const char* bad : {R"([101,"102"])", "[101,null]", R"("101")", "{}"}) {
    EXPECT_THROW((void)simEventFromJson(
                     Json::parse(std::string(R"({"type":"activity_summon_accepted","floorIds":)") + bad + "}")),
                 wire::WireDecodeError)
        << bad;
  }
}

// Defaults that differ from zero or empty are the ones worth pinning. A tierIndex of -1 keeps a
// missing tier apart from index 0, and a secondsLeft of -1.0 keeps a missing time apart from no
// time left.
TEST(PartyWire, MissingKeysReadTheirTableDefaults) {
  EXPECT_EQ(decodeEvent<ArenaMatchStartedEvent>(R"({"type":"arena_match_started"})").durationSeconds, 100.0);
  // An explicit null reads like a missing key.
  EXPECT_EQ(decodeEvent<ArenaDefeatEvent>(R"({"type":"arena_defeat","reason":null})").reason, "defeat");
  EXPECT_EQ(decodeEvent<NightReignStatusEvent>(R"({"type":"night_reign_status"})").phase, "idle");
  EXPECT_EQ(decodeIntent<NightReignEnlistIntent>(R"({"type":"night_reign_enlist"})").tierIndex, -1);
  const auto run = decodeEvent<NightReignRunEvent>(R"({"type":"night_reign_run","wave":3})");
  EXPECT_EQ(run.secondsLeft, -1.0);
  EXPECT_EQ(run.tierIndex, -1);
  EXPECT_EQ(run.wave, 3);
  EXPECT_EQ(decodeEvent<NightReignMarkersEvent>(R"({"type":"night_reign_markers"})").tierIndex, -1);
  EXPECT_EQ(decodeEvent<NightReignResultEvent>(R"({"type":"night_reign_result"})").tierIndex, -1);
  EXPECT_EQ(decodeEvent<NightReignWaveIncomingEvent>(R"({"type":"night_reign_wave_incoming"})").tierIndex, -1);
  EXPECT_EQ(decodeEvent<NightReignEnlistmentEvent>(R"({"type":"night_reign_enlistment"})").tierIndex, -1);
}

TEST(PartyWire, ConditionalKeysAreLeftOutAtTheirDefaults) {
  struct Case {
    SimEvent event;
    const char* key;
  };
  // Each row holds a value whose key must not appear. Some keys have two such values: a cooldown
  // of 0.0 or -2.0, and a world id that is absent or empty.
  const Case cases[] = {
      {ArenaStartRejectedEvent{"a1", "wrong_floor", 0.0}, "cooldownRemainingSeconds"},
      {ArenaStartRejectedEvent{"a1", "cooldown", -2.0}, "cooldownRemainingSeconds"},
      {ArenaVictoryEvent{"a1", "fireMage", 10, 5, 2201, std::nullopt}, "gemItemInstanceId"},
      {NightReignEnlistmentEvent{"a1", 1, -500, 900, ""}, "reason"},
      {NightReignRunEvent{"a1", 1, 2, 6, 9, -1.0, false}, "looting"},
      {PartyInviteReceivedEvent{"a1", "Ada", "b1", "Bram", std::nullopt}, "fromWorldId"},
      {PartyInviteReceivedEvent{"a1", "Ada", "b1", "Bram", ""}, "fromWorldId"},
  };
  for (const auto& c : cases) {
    const Json obj = simEventToJson(c.event);
    EXPECT_FALSE(obj.contains(c.key)) << obj.dump();
    const auto back = simEventFromJson(Json::parse(obj.dump()));
    ASSERT_TRUE(back);
    // The written forms are compared and not the records, because the records may differ: a
    // cooldown of -2.0 comes back as 0.0, and an empty world id as none. Writing again must still
    // give the same JSON.
    EXPECT_EQ(simEventToJson(*back), obj);
  }
  const auto rejected = decodeEvent<ArenaStartRejectedEvent>(R"({"type":"arena_start_rejected","reason":"no_actor"})");
  EXPECT_EQ(rejected.cooldownRemainingSeconds, 0.0);
  EXPECT_EQ(decodeEvent<ArenaVictoryEvent>(R"({"type":"arena_victory"})").gemItemInstanceId, std::nullopt);
  EXPECT_EQ(decodeEvent<NightReignEnlistmentEvent>(R"({"type":"night_reign_enlistment"})").reason, "");

  // An invitation from another world names it, and reads back the same.
  const Json across = simEventToJson(PartyInviteReceivedEvent{"", "Ada", "b1", "Bram", "world-5"});
  EXPECT_EQ(across["fromWorldId"], "world-5");
  EXPECT_EQ(decodeEvent<PartyInviteReceivedEvent>(across.dump()).fromWorldId, "world-5");
  EXPECT_EQ(decodeEvent<PartyInviteReceivedEvent>(R"({"type":"party_invite_received"})").fromWorldId, std::nullopt);

  // The counterpart to the rows above: a positive cooldown is written, so the key is dropped
  // because of its value and not for good.
  const Json cooldown = simEventToJson(ArenaStartRejectedEvent{"a1", "cooldown", 12.5});
  EXPECT_EQ(cooldown["cooldownRemainingSeconds"], 12.5);
}

// These lists are lenient where the summon's floor ids are strict: an element that is not a number
// is skipped, and a value that is not an array reads as an empty list.
TEST(PartyWire, NightReignListsSkipNonNumbersAndReadNonArraysAsEmpty) {
  // Numbers are cut towards zero, so 4.9 gives 4 and -1.5 gives -1, not -2. true is not taken as
  // 1, a nested array is not flattened, and the string "3,4" is not split.
  const std::pair<const char*, std::vector<std::int64_t>> cases[] = {
      {R"([3, "x", 4.9, null, 7])", {3, 4, 7}},
      {"[-1.5, true, [2], 8]", {-1, 8}},
      {"{}", {}},
      {R"("3,4")", {}},
      {"12", {}},
  };
  for (const auto& [value, expected] : cases) {
    const std::string v(value);
    // The same value goes into both tile lists, and further down into enlistedPerTier, so that all
    // three fields are held to one rule.
    const auto markers = decodeEvent<NightReignMarkersEvent>(R"({"type":"night_reign_markers","tiles":)" + v +
                                                             R"(,"bossTiles":)" + v + "}");
    EXPECT_EQ(markers.tiles, expected) << value;
    EXPECT_EQ(markers.bossTiles, expected) << value;
    const auto status =
        decodeEvent<NightReignStatusEvent>(R"({"type":"night_reign_status","enlistedPerTier":)" + v + "}");
    EXPECT_EQ(status.enlistedPerTier, expected) << value;
  }
}

TEST(PartyWire, NightReignStatusTagNamesAnIntentAndAnEvent) {
  // The extra keys matter to the event alone. Read as an intent, the object loses them, and
  // writing that intent again gives the bare tag.
  const Json obj = Json::parse(R"({"type":"night_reign_status","phase":"enlisting","secondsUntilStart":61.5})");
  const auto intent = simIntentFromJson(obj, "p9");
  ASSERT_TRUE(intent);
  ASSERT_TRUE(intent->is<RequestNightReignStatusIntent>());
  EXPECT_EQ(intent->actorId(), "p9");
  EXPECT_EQ(simIntentToJson(*intent), Json::parse(R"({"type":"night_reign_status"})"));

  const auto status = decodeEvent<NightReignStatusEvent>(obj.dump());
  EXPECT_EQ(status.phase, "enlisting");
  EXPECT_EQ(status.secondsUntilStart, 61.5);
  EXPECT_TRUE(status.enlistedPerTier.empty());
}

}  // namespace
}  // namespace quill::sim
