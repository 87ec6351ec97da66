// Quest, story and NPC messages: the keys each one writes, the quest reward's
// lines and their fallback, and the lenient readers of flags, texts and times.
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

// The expected vectors are compared as ordered lists, so moving a key in a writer fails here even
// when the set of keys stays the same.
TEST(QuestWire, KeysAreWrittenInTableOrder) {
  // The values are matched to fields by position: 9 and 11 are the start tile, 32.0 the speed, 4
  // the motion sequence and 900 the tick. Reordering the struct's fields would silently change
  // what this sample means.
  const Json npc = simEventToJson(NpcSnapshotEvent{"ulf", 1, 10, 11, 7, "Ulf", "shopUlf", 9, 11, true, 32.0, 4, 900});
  EXPECT_EQ(npc.begin().key(), "type");
  EXPECT_EQ(keysAfterType(npc), (std::vector<std::string>{"npcId", "floorId", "tileX", "tileY", "spriteId", "name",
                                                          "capability", "fromTileX", "fromTileY", "moving", "speed",
                                                          "motionSequence", "simulationTick"}));

  // The class holds the pity counters first; the writer puts them last.
  const Json gamble = simEventToJson(
      QuestMasterUtilityEvent{"a1", "qm", "gamble", "", 3, 9, 1200, "materials", 2301, 4, {"lore.1"}, {"You win."}});
  // The empty reason, fourth in the literal, has no key at all. The counters 3 and 9 sit before
  // the gold of 1200 in the literal but come out last as pityMaterials and pityUnique.
  EXPECT_EQ(keysAfterType(gamble),
            (std::vector<std::string>{"actorId", "npcId", "kind", "loreIds", "lines", "goldAfter", "tier",
                                      "itemClassId", "itemCount", "pityMaterials", "pityUnique"}));

  // Both lists, the message and the lore id are filled in because an empty one of the last three
  // would drop its key and leave its place in the order untested.
  const Json flags = simEventToJson(StoryFlagsEvent{"a1", {"f.1"}, {"f.0"}, "Hello.", "lore.2"});
  EXPECT_EQ(keysAfterType(flags), (std::vector<std::string>{"actorId", "flags", "clearedFlags", "message", "loreId"}));
}

// Builds reward lines from pairs of class and count, with both optional fields empty. Comparing a
// decoded line with one of these therefore also proves that no element or instance id was read.
std::vector<ShopPurchaseLine> lines(std::initializer_list<std::pair<std::int64_t, std::int64_t>> classAndCount) {
  std::vector<ShopPurchaseLine> out;
  for (const auto& [itemClassId, count] : classAndCount) {
    out.push_back(ShopPurchaseLine{itemClassId, count, std::nullopt, std::nullopt});
  }
  return out;
}

// The list is the source and the single itemClassId key is derived from its first line, so lines
// for classes 5 and 7 write 5. With no lines the single key disappears, while items stays as an
// empty list.
TEST(QuestWire, QuestRewardMirrorsTheFirstLineAndAlwaysWritesItems) {
  std::vector<ShopPurchaseLine> two = lines({{5, 1}, {7, 2}});
  // Only the second line gets the optional fields, so one message shows a line with these keys
  // left out and another with them written.
  two[1].attackElement = "fire";
  two[1].itemInstanceId = "item-9";
  const Json both = simEventToJson(QuestRewardEvent{"a1", "q1", 40, 15, two});
  EXPECT_EQ(keysAfterType(both),
            (std::vector<std::string>{"actorId", "questId", "gainedExperience", "gainedGold", "itemClassId", "items"}));
  EXPECT_EQ(both["itemClassId"], 5);
  EXPECT_EQ(both["items"], Json::parse(R"([{"itemClassId":5,"count":1},
      {"itemClassId":7,"count":2,"attackElement":"fire","itemInstanceId":"item-9"}])"));
  // Reading back must give exactly the two lines. The mirrored itemClassId adds no third one,
  // since it counts only when the list grants nothing.
  EXPECT_EQ(decodeEvent<QuestRewardEvent>(both.dump()).items, two);

  // Gold of 0 is left out as well, while the experience of 40 stays.
  const Json none = simEventToJson(QuestRewardEvent{"a1", "q1", 40, 0, {}});
  EXPECT_EQ(none,
            Json::parse(R"({"type":"quest_reward","actorId":"a1","questId":"q1","gainedExperience":40,"items":[]})"));
}

// A line grants something when its class and its count are both positive, and a missing count
// reads as 1. If no line is left, a positive itemClassId becomes one line with count 1; otherwise
// the reward is empty.
TEST(QuestWire, QuestRewardReadsOnlyLinesThatGrantSomethingAndFallsBackToTheSingleKey) {
  struct Case {
    const char* keys;
    std::vector<ShopPurchaseLine> expected;
  };
  // In the second case class 0 is dropped, so the fallback 42 applies. In the fourth the line {4,
  // 2} survives and 42 is ignored. In the fifth the number, text and null are skipped, the line
  // with count -1 is dropped, and class 3 remains with count 1.
  const Case cases[] = {
      {R"("itemClassId":42)", lines({{42, 1}})},
      {R"("items":[{"itemClassId":0,"count":3}],"itemClassId":42)", lines({{42, 1}})},
      {R"("items":[{"itemClassId":9,"count":0},{"itemClassId":4}])", lines({{4, 1}})},
      {R"("items":[{"itemClassId":4,"count":2}],"itemClassId":42)", lines({{4, 2}})},
      {R"("items":[1,"x",null,{"itemClassId":3.9,"count":-1},{"itemClassId":3}])", lines({{3, 1}})},
      {R"("items":[],"itemClassId":0)", {}},
      {R"("items":null,"itemClassId":-5)", {}},
      {R"("items":[{"count":2}])", {}},
  };
  for (const auto& c : cases) {
    // The prefix supplies the tag and the opening brace, so each case holds just the keys under
    // test.
    const auto ev = decodeEvent<QuestRewardEvent>(std::string(R"({"type":"quest_reward",)") + c.keys + "}");
    EXPECT_EQ(ev.items, c.expected) << c.keys;
    // The accessor follows the filtered list and not the raw key, and gives 0 when no line is
    // left.
    EXPECT_EQ(ev.itemClassId(), c.expected.empty() ? 0 : c.expected.front().itemClassId) << c.keys;
  }
  // A wrong type is treated more strictly than a useless value. A null list reads like a missing
  // one, but an object or text in its place throws, and so does a class id sent as text, alone or
  // inside a line.
  for (const char* bad : {R"("items":{"itemClassId":4})", R"("items":"4")", R"("itemClassId":"42")",
                          R"("items":[{"itemClassId":"4"}])"}) {
    EXPECT_THROW((void)simEventFromJson(Json::parse(std::string(R"({"type":"quest_reward",)") + bad + "}")),
                 wire::WireDecodeError)
        << bad;
  }
}

// Unlike the reader, make keeps the lines it is given: {8, 0} stays although its count grants
// nothing, and the class 42 beside it is ignored.
TEST(QuestWire, QuestRewardIsMadeFromLinesOrFromOneItemClass) {
  const auto given = QuestRewardEvent::make("a1", "q1", 10, 2, {.lines = lines({{8, 0}}), .itemClassId = 42});
  EXPECT_EQ(given.items, lines({{8, 0}}));
  EXPECT_EQ(given.itemClassId(), 8);
  // Only without a list does the class id count, and it becomes one line with count 1.
  EXPECT_EQ(QuestRewardEvent::make("a1", "q1", 10, 2, {.lines = std::nullopt, .itemClassId = 42}).items,
            lines({{42, 1}}));
  // A missing, zero or negative class gives an empty list and not a line for an invalid class, so
  // the accessor returns 0 for all three.
  for (const std::optional<std::int64_t> id :
       {std::optional<std::int64_t>(), std::optional<std::int64_t>(0), std::optional<std::int64_t>(-3)}) {
    const auto ev = QuestRewardEvent::make("a1", "q1", 10, 2, {.lines = std::nullopt, .itemClassId = id});
    EXPECT_TRUE(ev.items.empty());
    EXPECT_EQ(ev.itemClassId(), 0);
  }
}

// A start time that can't be read is dropped without an error. Numbers and booleans are no
// exception, so 12 isn't taken as milliseconds.
TEST(QuestWire, TaskStartTimeReadsOnlyFromParseableText) {
  // The last two texts name the same instant: 04:04:05 at +01:00 is 03:04:05 UTC, which is
  // 1767323045 seconds or 1767323045000 milliseconds. The first of them also shows that spaces
  // around the text are ignored.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {R"("   ")", std::nullopt},
      {"12", std::nullopt},
      {R"("")", std::nullopt},
      {R"("not a time")", std::nullopt},
      {"true", std::nullopt},
      {R"(" 2026-01-02T03:04:05Z ")", 1'767'323'045'000},
      {R"("2026-01-02T04:04:05+01:00")", 1'767'323'045'000},
  };
  for (const auto& [value, millis] : cases) {
    const auto ev = decodeEvent<QuestAcceptedEvent>(
        std::string(R"({"type":"quest_accepted","questId":"q1","taskStartedAt":)") + value + "}");
    // The rest of the message must survive a bad time, so the quest is still accepted.
    EXPECT_EQ(ev.questId, "q1") << value;
    // This has to stop the test on a mismatch, because the optional is dereferenced below whenever
    // a time is expected.
    ASSERT_EQ(ev.taskStartedAt.has_value(), millis.has_value()) << value;
    if (millis) {
      EXPECT_EQ(timestampToMillis(*ev.taskStartedAt), *millis) << value;
    }
  }
  EXPECT_FALSE(simEventToJson(QuestAcceptedEvent{"a1", "q1", std::nullopt}).contains("taskStartedAt"));
  // The writer gives UTC with three digits of milliseconds, even when they are zero.
  const Json written = simEventToJson(QuestAcceptedEvent{"a1", "q1", timestampFromMillis(1'767'323'045'000)});
  EXPECT_EQ(written["taskStartedAt"], "2026-01-02T03:04:05.000Z");
}

// Leaving out 1 loses nothing because the reader takes a missing key as 1. Every other value must
// be written, or 0 and -2 would come back as 1. The codec doesn't clamp them, so a range check
// belongs to whoever handles the intent.
TEST(QuestWire, StoryChoiceWritesTimesOnlyWhenNotOne) {
  const Json once = simIntentToJson(StoryChoiceIntent{"p1", "npc", "n1", "c1", 1});
  EXPECT_FALSE(once.contains("times"));
  EXPECT_EQ(decodeIntent<StoryChoiceIntent>(once.dump()).times, 1);
  for (std::int64_t times : {3, 0, -2}) {
    const Json obj = simIntentToJson(StoryChoiceIntent{"p1", "npc", "n1", "c1", times});
    EXPECT_EQ(obj["times"], times);
    EXPECT_EQ(decodeIntent<StoryChoiceIntent>(obj.dump()).times, times);
  }
}

// An empty flag name is dropped like a value of the wrong type, and an empty lore id reads as
// none. The order of the remaining names is kept.
TEST(QuestWire, StoryFlagListsSkipNonStringsAndEmptyStrings) {
  const auto ev = decodeEvent<StoryFlagsEvent>(
      R"({"type":"story_flags","flags":["a.b","",5,null,"c.d"],"clearedFlags":[true,"x.y",""],"loreId":""})");
  EXPECT_EQ(ev.flags, (std::vector<std::string>{"a.b", "c.d"}));
  EXPECT_EQ(ev.clearedFlags, (std::vector<std::string>{"x.y"}));
  EXPECT_EQ(ev.loreId, std::nullopt);

  // Leniency stops at the container: bad entries are skipped, but an object where the list belongs
  // throws.
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"story_flags","flags":{"a":1}})")), wire::WireDecodeError);
}

// A lore id of the wrong type reads as none and doesn't throw, unlike a reward's itemClassId. A
// list holding one valid id isn't unwrapped either.
TEST(QuestWire, LoreIdIsOnlyANonEmptyString) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {{R"("lore.fen")", "lore.fen"},
                                                                      {R"("")", std::nullopt},
                                                                      {"5", std::nullopt},
                                                                      {"[\"lore.fen\"]", std::nullopt},
                                                                      {"null", std::nullopt}};
  for (const auto& [value, expected] : cases) {
    const auto ev = decodeEvent<StoryFlagsEvent>(std::string(R"({"type":"story_flags","loreId":)") + value + "}");
    EXPECT_EQ(ev.loreId, expected) << value;
  }
}

// The flags key is written even as an empty list, so a message that only carries text still has
// it. The cleared flags, message and lore id lose their keys when empty.
TEST(QuestWire, StoryFlagsAlwaysWriteFlagsButNotEmptyExtras) {
  const Json onlyMessage = simEventToJson(StoryFlagsEvent{"a1", {}, {}, "Move closer to talk.", std::nullopt});
  EXPECT_EQ(onlyMessage,
            Json::parse(R"({"type":"story_flags","actorId":"a1","flags":[],"message":"Move closer to talk."})"));
  const Json bare = simEventToJson(StoryFlagsEvent{"a1", {"tutorial.training_doll.done"}, {}, "", std::nullopt});
  EXPECT_EQ(bare, Json::parse(R"({"type":"story_flags","actorId":"a1","flags":["tutorial.training_doll.done"]})"));
}

// These lists differ from the story flags: an empty string is kept, such as a blank line between
// two spoken ones. Sharing one reader between the two kinds of list would break one of the tests.
TEST(QuestWire, QuestMasterTextListsKeepEmptyStringsAndSkipOthers) {
  const auto ev = decodeEvent<QuestMasterUtilityEvent>(
      R"({"type":"quest_master_utility","kind":"whisper","lines":["one","",3,null,"two"],"loreIds":[{},"l.1",""]})");
  EXPECT_EQ(ev.lines, (std::vector<std::string>{"one", "", "two"}));
  EXPECT_EQ(ev.loreIds, (std::vector<std::string>{"l.1", ""}));
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":"quest_master_utility","lines":"one"})")),
               wire::WireDecodeError);
}

// A field left at its default writes no key, so a refusal carries its reason but no gold, tier or
// item keys.
TEST(QuestWire, QuestMasterAnswersWriteOnlyWhatTheyCarry) {
  QuestMasterUtilityEvent refused;
  refused.actorId = "a1";
  refused.npcId = "qm";
  refused.kind = "gamble";
  refused.reason = "not_enough_gold";
  EXPECT_EQ(keysAfterType(simEventToJson(refused)), (std::vector<std::string>{"actorId", "npcId", "kind", "reason"}));

  // Without a reason the key is missing altogether, not written as empty text.
  QuestMasterUtilityEvent served;
  served.actorId = "a1";
  served.npcId = "qm";
  served.kind = "cache";
  EXPECT_EQ(keysAfterType(simEventToJson(served)), (std::vector<std::string>{"actorId", "npcId", "kind"}));

  // Zero pity counters are values, not absences.
  QuestMasterUtilityEvent pity = served;
  pity.kind = "gamble";
  pity.pityMaterials = 0;
  pity.pityUnique = 0;
  const Json zeroPity = simEventToJson(pity);
  EXPECT_EQ(zeroPity["pityMaterials"], 0);
  EXPECT_EQ(zeroPity["pityUnique"], 0);
  // Comparing the whole event proves that a counter of 0 comes back as 0 and not as an absent one.
  EXPECT_EQ(decodeEvent<QuestMasterUtilityEvent>(zeroPity.dump()), pity);
}

// An empty id means that the request had none, so neither the intent nor either answer writes the
// key. A filled id such as npc-7 is written as it is.
TEST(QuestWire, EmptyRequestIdsAreNotWrittenByTheRequestOrItsAnswers) {
  EXPECT_FALSE(simIntentToJson(InteractNpcIntent{"p1", "ulf", ""}).contains("requestId"));
  EXPECT_FALSE(simEventToJson(NpcInteractAcceptedEvent{"a1", "ulf", "", "shopUlf", 0.0, 0.0}).contains("requestId"));
  EXPECT_FALSE(simEventToJson(NpcInteractRejectedEvent{"a1", "ulf", "", "out_of_range"}).contains("requestId"));
  EXPECT_EQ(simIntentToJson(InteractNpcIntent{"p1", "ulf", "npc-7"})["requestId"], "npc-7");
}

// A null name is handled like a missing one and gives the default text.
TEST(QuestWire, NpcMessagesReadTheirDefaultsAndLeaveOutIdleKeys) {
  EXPECT_EQ(decodeEvent<NpcInteractRejectedEvent>(R"({"type":"npc_interact_rejected"})").reason, "invalid");
  EXPECT_EQ(decodeEvent<NpcSnapshotEvent>(R"({"type":"npc_snapshot","name":null})").name, "NPC");

  // Without a start tile both fromTile keys are left out, but moving and speed are written even
  // when they are false and 0.
  const Json still = simEventToJson(
      NpcSnapshotEvent{"ulf", 1, 10, 11, 7, "Ulf", "shopUlf", std::nullopt, std::nullopt, false, 0.0, 0, 5});
  EXPECT_FALSE(still.contains("fromTileX"));
  EXPECT_FALSE(still.contains("fromTileY"));
  EXPECT_EQ(still["moving"], false);
  EXPECT_EQ(still["speed"], 0.0);

  // Cooldowns of 0 are left out, and the reader puts 0 back, so the shorter message loses nothing.
  const Json accepted = simEventToJson(NpcInteractAcceptedEvent{"a1", "board", "r1", "questBoard", 0.0, 0.0});
  EXPECT_FALSE(accepted.contains("arenaCooldownRemainingSeconds"));
  EXPECT_FALSE(accepted.contains("activityCooldownRemainingSeconds"));
  const auto back = decodeEvent<NpcInteractAcceptedEvent>(accepted.dump());
  EXPECT_EQ(back.arenaCooldownRemainingSeconds, 0.0);
  EXPECT_EQ(back.activityCooldownRemainingSeconds, 0.0);
}

// The ids a peer sends are stored and echoed back: each is cut to 64 units,
// so a flood of text names nothing rather than filling the world's tables.
TEST(QuestWire, IdsAPeerNamesAreCutWhenRead) {
  const std::string flood(5000, 'x');
  // Each x is a single unit, so the expected text is exactly the first 64 characters of the 5000.
  const std::string cut(64, 'x');
  const auto choice = decodeIntent<StoryChoiceIntent>(
      Json{{"type", "story_choice"}, {"npcId", flood}, {"nodeId", flood}, {"choiceId", flood}});
  EXPECT_EQ(choice.npcId, cut);
  EXPECT_EQ(choice.nodeId, cut);
  EXPECT_EQ(choice.choiceId, cut);
  const auto talk =
      decodeIntent<InteractNpcIntent>(Json{{"type", "interact_npc"}, {"npcId", flood}, {"requestId", flood}});
  EXPECT_EQ(talk.npcId, cut);
  EXPECT_EQ(talk.requestId, cut);
  // The kind is cut like the ids, although it names an action.
  const auto utility =
      decodeIntent<QuestMasterUtilityIntent>(Json{{"type", "quest_master_utility"}, {"npcId", flood}, {"kind", flood}});
  EXPECT_EQ(utility.npcId, cut);
  EXPECT_EQ(utility.kind, cut);
  // An id below the limit passes unchanged, and the missing node and choice ids don't stop the
  // decoding.
  EXPECT_EQ(decodeIntent<StoryChoiceIntent>(Json{{"type", "story_choice"}, {"npcId", "ulf"}}).npcId, "ulf");
}

// One tag serves both directions, so the decoder that is called decides the meaning. The intent
// ignores the reason key and takes its actor p1 from the decoding helper, since the text holds
// none; the event reads the reason.
TEST(QuestWire, QuestMasterUtilityTagNamesAnIntentAndAnEvent) {
  const Json obj =
      Json::parse(R"({"type":"quest_master_utility","npcId":"qm","kind":"sense","reason":"rank_required"})");
  const auto intent = decodeIntent<QuestMasterUtilityIntent>(obj.dump());
  EXPECT_EQ(intent, (QuestMasterUtilityIntent{"p1", "qm", "sense"}));
  const auto ev = decodeEvent<QuestMasterUtilityEvent>(obj.dump());
  EXPECT_EQ(ev.reason, "rank_required");
  EXPECT_EQ(ev.kind, "sense");
}

}  // namespace
}  // namespace quill::sim
