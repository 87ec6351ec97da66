/*
 * Checks how reputation, appearance, skill tree and outfit messages are written and read, and then
 * tests the records nested in them on their own. The first group goes through the event and intent
 * codec, while the later groups call fromJson and toJson of the appearance, outfit and weekly kill
 * records directly. Errors differ between the two levels: what a record's reader throws has to
 * reach callers of the codec as a WireDecodeError. The resolver for piece ids is state shared by
 * the whole process, so the test that installs one has to remove it again before other tests read
 * ids.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/core/timestamp.h"
#include "sim/progression/outfit_progress.h"
#include "sim/progression/pvp_weekly_kills.h"
#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeAnyEvent;
using test::keysOf;
using wire::Json;

TEST(ProgressionWire, EventsWriteTheirKeysInTableOrder) {
  // Both times are set, and the counter has a week as well as kills, because a counter lacking
  // either one is not written.
  ReputationChangedEvent rep{"p1", "hostile", timestampFromMillis(1'000), timestampFromMillis(2'000),
                             PvpWeeklyKills{"2026-W05", 2}};
  EXPECT_EQ(keysOf(simEventToJson(rep)),
            (std::vector<std::string>{"type", "actorId", "reputation", "lastPlayerAttackAt", "lastPlayerKillAt",
                                      "pvpWeeklyKills"}));
  EXPECT_EQ(simEventToJson(rep)["pvpWeeklyKills"], Json::parse(R"({"week":"2026-W05","kills":2})"));

  // All six colours are given so that their keys appear; a look without colours writes just the
  // three ids and colorFormat.
  AppearanceUpdatedEvent look{"p1", CharacterPieceAppearance{"lady", "lady", "lady", 1, 2, 3, 4, 5, 6}};
  const Json written = simEventToJson(look);
  EXPECT_EQ(keysOf(written), (std::vector<std::string>{"type", "actorId", "appearance"}));
  EXPECT_EQ(keysOf(written["appearance"]),
            (std::vector<std::string>{"bodyId", "faceId", "hairId", "colorFormat", "hairColor", "skinColor",
                                      "decalColor", "robeColor", "eyeColor", "shoeColor"}));

  OutfitProgressEvent outfit{"p1", OutfitProgress::sample(1), {"ach"}};
  EXPECT_EQ(keysOf(simEventToJson(outfit)), (std::vector<std::string>{"type", "actorId", "progress", "newlyEarned"}));
}

TEST(ProgressionWire, AppearanceIntentDefaultsAndColourReading) {
  // An intent without ids falls back to "boy", whereas an appearance record falls back to
  // "warrior". The two defaults are separate and must not be merged.
  const auto intent = simIntentFromJson(Json::parse(R"({"type":"set_appearance"})"), "p");
  ASSERT_TRUE(intent);
  const auto* a = intent->as<SetAppearanceIntent>();
  EXPECT_EQ(a->bodyId, "boy");
  EXPECT_EQ(a->faceId, "boy");
  EXPECT_EQ(a->hairId, "boy");

  struct Case {
    const char* value;
    std::optional<std::int64_t> expected;
  };
  // The upper limit is 16777215 (0xFFFFFF), and the first row is one above it. Values out of range
  // become absent and are not clamped. 255.0 passes because it has no fraction.
  const Case cases[] = {
      {"16777216", std::nullopt}, {"-1", std::nullopt}, {"2.5", std::nullopt},  {"\"12\"", std::nullopt},
      {"true", std::nullopt},     {"255.0", 255},       {"16777215", 16777215}, {"0", 0}};
  for (const auto& c : cases) {
    const auto read =
        simIntentFromJson(Json::parse(std::string(R"({"type":"set_appearance","hairColor":)") + c.value + "}"), "p");
    // The message names no colorFormat, yet 255 is read as the colour value 255. The palette
    // lookup that old appearance records get, which would turn index 255 into 0x47001D, does not
    // apply to the intent.
    EXPECT_EQ(read->as<SetAppearanceIntent>()->hairColor, c.expected) << c.value;
  }
}

TEST(ProgressionWire, SkillPointsSkipNonNumbersAndNeverWriteEmptyNodes) {
  // "b" is dropped for not being a number, and 1.7 is cut to 1.
  const auto ev = decodeAnyEvent(R"({"type":"skill_tree","points":{"a":2,"b":"x","c":1.7}})");
  EXPECT_EQ(ev.as<SkillTreeEvent>()->points, (OrderedMap<std::string, std::int64_t>{{"a", 2}, {"c", 1}}));

  SkillTreeEvent tree;
  // Given out of order and with two values that must not be written. alpha at 0 and neg at -1 are
  // left out, and the rest are sorted by name, so mid comes before zeta.
  tree.points = {{"zeta", 1}, {"alpha", 0}, {"mid", 3}, {"neg", -1}};
  const Json written = simEventToJson(tree);
  EXPECT_EQ(keysOf(written["points"]), (std::vector<std::string>{"mid", "zeta"}));
}

// A time that cannot be parsed, or is no string, counts as never having happened and does not fail
// the event.
TEST(ProgressionWire, ReputationTimesThatDoNotParseAreAbsent) {
  for (const char* kill : {R"("")", R"("no date")", "12"}) {
    // The pointer from c_str() stays valid here because the temporary string lives until the end
    // of the full expression, which includes the call.
    const auto ev =
        decodeAnyEvent((std::string(R"({"type":"reputation_changed","lastPlayerKillAt":)") + kill + "}").c_str());
    const auto* r = ev.as<ReputationChangedEvent>();
    EXPECT_FALSE(r->lastPlayerKillAt) << kill;
    EXPECT_EQ(r->reputation, "peaceful");
  }
  const auto ev = decodeAnyEvent(R"({"type":"reputation_changed","lastPlayerKillAt":"2026-01-02T03:04:05.000Z"})");
  EXPECT_EQ(ev.as<ReputationChangedEvent>()->lastPlayerKillAt, parseIsoTimestamp("2026-01-02T03:04:05.000Z"));
}

TEST(ProgressionWire, WeeklyKillsAreWrittenOnlyWithAWeekAndKills) {
  struct Case {
    PvpWeeklyKills counter;
    bool written;
  };
  // All four combinations of week and count. A week with 0 kills and kills without a week are both
  // treated as nothing to report.
  const Case cases[] = {
      {{std::nullopt, 0}, false}, {{"2026-W05", 0}, false}, {{std::nullopt, 4}, false}, {{"2026-W05", 4}, true}};
  for (const auto& c : cases) {
    ReputationChangedEvent rep;
    rep.pvpWeeklyKills = c.counter;
    EXPECT_EQ(simEventToJson(rep).contains("pvpWeeklyKills"), c.written) << c.counter.kills;
  }
}

TEST(ProgressionWire, AppearanceOtherThanAnObjectReadsTheDefaultLook) {
  // The empty object arrives at the same look by another way: it is a valid record in which each
  // missing id takes its own default.
  for (const char* value : {"[1,2]", "\"lady\"", "{}", "null"}) {
    const auto ev =
        decodeAnyEvent((std::string(R"({"type":"appearance_updated","appearance":)") + value + "}").c_str());
    EXPECT_EQ(ev.as<AppearanceUpdatedEvent>()->appearance, CharacterPieceAppearance{}) << value;
    EXPECT_EQ(ev.as<AppearanceUpdatedEvent>()->appearance.bodyId, "warrior");
  }
}

// Callers of the codec should need to catch one exception type, so type errors raised inside a
// nested record have to be translated. actor_joined is included because it carries an appearance
// too.
TEST(ProgressionWire, ForeignRecordTypeErrorsAreWireDecodeErrors) {
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"appearance_updated","appearance":{"bodyId":5}})")),
               wire::WireDecodeError);
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"outfit_progress","progress":{"earned":"x"}})")),
               wire::WireDecodeError);
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"actor_joined","appearance":{"hairId":[]}})")),
               wire::WireDecodeError);
}

TEST(ProgressionWire, NewlyEarnedKeepsOnlyNonEmptyStrings) {
  // The number 3 is dropped and not turned into "3", unlike the ids in a teleport stone list. A
  // progress that is no object reads as empty progress.
  const auto ev = decodeAnyEvent(R"({"type":"outfit_progress","progress":7,"newlyEarned":["",3,"x"]})");
  EXPECT_EQ(ev.as<OutfitProgressEvent>()->newlyEarned, (std::vector<std::string>{"x"}));
  EXPECT_EQ(ev.as<OutfitProgressEvent>()->progress, OutfitProgress{});
  EXPECT_FALSE(simEventToJson(OutfitProgressEvent{"p", {}, {}}).contains("newlyEarned"));
}

// --- CharacterPieceAppearance ---------------------------------------------

TEST(CharacterPieceAppearance, LegacyRecordsReadPaletteIndicesForTheFirstFourColours) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> hair;
    std::optional<std::int64_t> eye;
  };
  // Unless colorFormat is "rgb24", hairColor is a palette index: 16 turns into 0xE6BCBC, and 300
  // lies outside the table and gives nothing. With "rgb24" the same 300 is the colour itself.
  // eyeColor is a plain colour value even in an old record, so 5 stays 5.
  const Case cases[] = {
      {R"({"bodyId":"boy","hairColor":16})", 0xE6BCBC, std::nullopt},
      {R"({"bodyId":"boy","hairColor":300})", std::nullopt, std::nullopt},
      {R"({"bodyId":"boy","colorFormat":"rgb24","hairColor":300})", 300, std::nullopt},
      {R"({"bodyId":"boy","colorFormat":"old","hairColor":0})", 0x000000, std::nullopt},
      {R"({"bodyId":"boy","eyeColor":5})", std::nullopt, 5},
      {R"({"bodyId":"boy","hairColor":15.5,"eyeColor":16777216})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto a = CharacterPieceAppearance::fromJson(Json::parse(c.json));
    EXPECT_EQ(a.hairColor, c.hair) << c.json;
    EXPECT_EQ(a.eyeColor, c.eye) << c.json;
  }
}

TEST(CharacterPieceAppearance, CurrentFormatColoursMustBeIntegral24BitValues) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> expected;
  };
  // 1e300 has no fraction, so it must fail on its range. The check has to come before the
  // conversion, since turning such a double into a 64-bit integer is undefined behaviour.
  const Case cases[] = {{"12.5", std::nullopt}, {"-1", std::nullopt},     {"16777216", std::nullopt},
                        {"12.0", 12},           {"\"12\"", std::nullopt}, {"1e300", std::nullopt}};
  for (const auto& c : cases) {
    const auto a = CharacterPieceAppearance::fromJson(
        Json::parse(std::string(R"({"colorFormat":"rgb24","skinColor":)") + c.value + "}"));
    EXPECT_EQ(a.skinColor, c.expected) << c.value;
  }
}

TEST(CharacterPieceAppearance, LegacyPaletteMatchesItsReferenceColours) {
  // The first entries sampled are greys that follow index times 0x11 in each channel, so 7 gives
  // 0x777777 and 15 gives white. A negative index answers with black instead of reading outside
  // the table.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0x000000},  {7, 0x777777},   {15, 0xFFFFFF},  {16, 0xE6BCBC},
      {31, 0x470000}, {100, 0x71BB71}, {255, 0x47001D}, {-4, 0x000000},
  };
  for (const auto& [index, rgb] : cases) EXPECT_EQ(OutfitColorPalette::rgbAt(index), rgb) << index;
}

TEST(CharacterPieceAppearance, DefaultWritesFourKeysAndRecordsRoundTrip) {
  // colorFormat is written even when there are no colours. Without it a record would be read back
  // by the palette rule, and a stored colour of 16 would return as 0xE6BCBC.
  EXPECT_EQ(CharacterPieceAppearance::toJson({}),
            Json::parse(R"({"bodyId":"warrior","faceId":"warrior","hairId":"warrior","colorFormat":"rgb24"})"));
  for (int seed : {0, 3}) {
    const auto a = CharacterPieceAppearance::sample(seed);
    EXPECT_EQ(CharacterPieceAppearance::fromJson(CharacterPieceAppearance::toJson(a)), a);
  }
  // The ids default one by one: a null bodyId counts as missing while the faceId beside it is
  // kept.
  const auto partial = CharacterPieceAppearance::fromJson(Json::parse(R"({"faceId":"lady","bodyId":null})"));
  EXPECT_EQ(partial.bodyId, "warrior");
  EXPECT_EQ(partial.faceId, "lady");
  EXPECT_EQ(partial.hairId, "warrior");
}

TEST(CharacterPieceAppearance, IdsPassThroughTheInstalledResolver) {
  // Stands in for a table of renamed pieces: one id is mapped and all others are returned as they
  // came.
  installPieceIdResolver(
      [](std::string_view id) { return id == "ragdoll" ? std::string("warrior") : std::string(id); });
  const auto resolved = CharacterPieceAppearance::fromJson(Json::parse(R"({"bodyId":"ragdoll","faceId":"lady"})"));
  // Removed straight after the read, so that the last check here and the tests that run later see
  // ids unresolved.
  installPieceIdResolver(nullptr);
  EXPECT_EQ(resolved.bodyId, "warrior");
  EXPECT_EQ(resolved.faceId, "lady");
  // With no resolver installed, an unfamiliar id is kept as it is and not replaced by the default.
  const auto neutral = CharacterPieceAppearance::fromJson(Json::parse(R"({"bodyId":"ragdoll"})"));
  EXPECT_EQ(neutral.bodyId, "ragdoll");
}

TEST(CharacterPieceAppearance, InvalidUtf8IdsNeverBreakTheWriter) {
  CharacterPieceAppearance a;
  // F0 9F are the first two bytes of a four-byte UTF-8 sequence. The length of 4 counts the two
  // letters and these two bytes.
  a.bodyId = std::string("bo\xF0\x9F", 4);
  const Json written = CharacterPieceAppearance::toJson(a);
  EXPECT_NO_THROW((void)written.dump());
  // Writing through the event must give the same protection, since dump throws by default on
  // broken UTF-8.
  EXPECT_NO_THROW((void)simEventToJson(AppearanceUpdatedEvent{"p", a}).dump());
}

// --- OutfitProgress --------------------------------------------------------

TEST(OutfitProgress, ReadKeepsKnownPositiveCountsOnly) {
  // One entry for each way to be refused: a negative count, a name that is no known stat, a string
  // and a zero. Just 3.9 is left, cut to 3.
  const auto p = OutfitProgress::fromJson(
      Json::parse(R"({"stats":{"monsterKills":3.9,"spellsCast":-2,"nope":5,"arenaWins":"4","nightKills":0}})"));
  EXPECT_EQ(p.stats, (std::map<OutfitStat, std::int64_t>{{OutfitStat::monsterKills, 3}}));
  EXPECT_FALSE(p.sex);
  // Refused entries are gone for good when the record is written again, and without a sex or
  // earned ids those keys are left out.
  EXPECT_EQ(OutfitProgress::toJson(p), Json::parse(R"({"stats":{"monsterKills":3}})"));
}

TEST(OutfitProgress, CountsAreClampedToTwoToTheFiftieth) {
  // The limit is 1125899906842624, and the last input is one more than that. 18446744073709551615
  // needs an unsigned 64-bit type; cast to signed it would turn into -1 and be dropped as negative
  // instead of clamped.
  for (const char* n : {"1e300", "18446744073709551615", "1125899906842625"}) {
    const auto p = OutfitProgress::fromJson(Json::parse(std::string(R"({"stats":{"arenaWins":)") + n + "}}"));
    EXPECT_EQ(p.stat(OutfitStat::arenaWins), kMaxOutfitStatCount) << n;
  }
}

TEST(OutfitProgress, SexEarnedAndNonObjects) {
  EXPECT_EQ(OutfitProgress::fromJson(Json::parse(R"({"sex":"female"})")).sex, CharacterSex::female);
  // Case matters, and an unknown spelling reads as no sex at all without an error.
  EXPECT_FALSE(OutfitProgress::fromJson(Json::parse(R"({"sex":"Female"})")).sex);
  EXPECT_EQ(OutfitProgress::fromJson(Json::parse("[1]")), OutfitProgress{});
  EXPECT_TRUE(OutfitProgress::fromJson(Json::parse(R"({"earned":["a","b"]})")).earned.empty());
  // Called directly, the reader throws std::invalid_argument for an object in place of the list.
  EXPECT_THROW((void)OutfitProgress::fromJson(Json::parse(R"({"earned":{}})")), std::invalid_argument);

  OutfitProgress written;
  written.sex = CharacterSex::male;
  // Filled in reverse order to show that the ids are written sorted.
  written.earned = {"zz", "aa"};
  EXPECT_EQ(OutfitProgress::toJson(written), Json::parse(R"({"sex":"male","earned":["aa","zz"]})"));
}

// --- PvpWeeklyKills --------------------------------------------------------

TEST(PvpWeeklyKills, ReadGivesTheEmptyCounterForAnythingButAValidRecord) {
  struct Case {
    const char* json;
    PvpWeeklyKills expected;
  };
  // Without a non-empty week and a numeric count the whole record falls back to the empty counter.
  // With both present, a bad number is repaired instead: -2 becomes 0, 3.9 becomes 3, and 1e300 is
  // held at INT64_MAX.
  const Case cases[] = {
      {R"({"week":"","kills":3})", {}},
      {R"({"week":"2025-W01","kills":"3"})", {}},
      {R"({"kills":3})", {}},
      {R"(["2025-W01",3])", {}},
      {R"({"week":"2025-W01","kills":-2})", {"2025-W01", 0}},
      {R"({"week":"2025-W01","kills":3.9})", {"2025-W01", 3}},
      {R"({"week":"2025-W01","kills":1e300})", {"2025-W01", INT64_MAX}},
  };
  for (const auto& c : cases) EXPECT_EQ(PvpWeeklyKills::fromJson(Json::parse(c.json)), c.expected) << c.json;
  // Written by itself the empty counter spells out a null week; it is the reputation event that
  // leaves the counter out.
  EXPECT_EQ(PvpWeeklyKills::toJson({}), Json::parse(R"({"week":null,"kills":0})"));
}

TEST(PvpWeeklyKills, CreditCountsOnWithinAWeekAndStartsAgainAfter) {
  const auto week = [](const char* day) { return IsoWeek::idFor(*parseIsoTimestamp(day)); };
  // The counter is const and credited returns a new one, so each check below starts again from 3
  // kills.
  const PvpWeeklyKills three{"2025-W01", 3};
  // ISO weeks run from Monday to Sunday. 5 January 2025 is the Sunday that closes week 1, so the
  // count goes on to 4; midnight on the 6th opens week 2, and the count restarts at 1.
  EXPECT_EQ(three.credited(week("2025-01-05T12:00:00Z")), (PvpWeeklyKills{"2025-W01", 4}));
  EXPECT_EQ(three.credited(week("2025-01-06T00:00:00Z")), (PvpWeeklyKills{"2025-W02", 1}));
  // An ISO week belongs to the year that holds its Thursday. For Monday 29 December 2025 that is 1
  // January 2026, hence 2026-W01.
  EXPECT_EQ(PvpWeeklyKills{}.credited(week("2025-12-29T08:00:00Z")), (PvpWeeklyKills{"2026-W01", 1}));
  // The count stops at the maximum, because adding one to INT64_MAX would be signed overflow,
  // which is undefined.
  EXPECT_EQ(PvpWeeklyKills({"2025-W01", INT64_MAX}).credited("2025-W01").kills, INT64_MAX);
  // Asking about another week gives 0, so a counter left over from an earlier week needs no reset
  // before it is read.
  EXPECT_EQ(three.killsIn("2025-W02"), 0);
  EXPECT_EQ(three.killsIn("2025-W01"), 3);
}

}  // namespace
}  // namespace quill::sim
