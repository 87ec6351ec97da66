/*
 * Builds session, chat, actor and combat messages, turns them into JSON and reads them back, or
 * decodes short hand-written texts. The tests fix which keys a writer may leave out and which
 * default the reader puts in their place; the two must agree, or a value changes on its way.
 * Events and intents have separate writers, and the same field can follow different rules in each.
 * No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::keysOf;
using wire::Json;

// In this message the actorId key holds the bot to remove, not the player who asks. The acting
// actor comes from the second argument of the reader, so a sender can't act as somebody else by
// filling in the key.
TEST(SessionWire, DespawnKeyNamesTheBotAndNeverTheActingActor) {
  // An empty bot id writes no key, and the owner isn't written in its place. Otherwise the reader
  // would take the owner for a bot.
  const DespawnVirtualPlayerIntent all{.botActorId = "", .actorId = "owner"};
  EXPECT_EQ(keysOf(simIntentToJson(all)), (std::vector<std::string>{"type"}));

  const auto allBack = simIntentFromJson(simIntentToJson(all), "sender");
  ASSERT_TRUE(allBack);
  EXPECT_EQ(allBack->actorId(), "sender");
  EXPECT_EQ(allBack->as<DespawnVirtualPlayerIntent>()->botActorId, "");

  // The same key now names bot-3, while the actor is still the sender. Writing the intent again
  // gives the original message, without the sender.
  const auto one = simIntentFromJson(Json::parse(R"({"type":"despawn_virtual_player","actorId":"bot-3"})"), "sender");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->actorId(), "sender");
  EXPECT_EQ(one->as<DespawnVirtualPlayerIntent>()->botActorId, "bot-3");
  EXPECT_EQ(simIntentToJson(*one), Json::parse(R"({"type":"despawn_virtual_player","actorId":"bot-3"})"));
}

// A chat message without keys still decodes, as empty text on the say channel. A missing whisper
// target stays unset and writes no key.
TEST(SessionWire, ChatIntentDefaultsAndOptionalTarget) {
  const auto bare = simIntentFromJson(Json::parse(R"({"type":"chat"})"), "p");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->as<ChatIntent>()->channel, "say");
  EXPECT_EQ(bare->as<ChatIntent>()->text, "");
  EXPECT_FALSE(bare->as<ChatIntent>()->whisperTarget);
  EXPECT_EQ(keysOf(simIntentToJson(ChatIntent{"p", "yell", "hi", std::nullopt})),
            (std::vector<std::string>{"type", "channel", "text"}));
}

// These defaults are part of the protocol: a writer may leave out a key only if the value here is
// the one it meant. Changing one changes how shorter messages are understood.
TEST(SessionWire, EventDefaultsWhenKeysAreMissing) {
  EXPECT_EQ(decodeEvent<ChatEvent>(R"({"type":"chat"})").fromName, "Adventurer");
  EXPECT_EQ(decodeEvent<ChatRejectedEvent>(R"({"type":"chat_rejected"})").reason, "invalid");
  const auto joined = decodeEvent<ActorJoinedEvent>(R"({"type":"actor_joined"})");
  EXPECT_EQ(joined.floorId, 100);
  EXPECT_EQ(joined.name, "Adventurer");
  const auto snap = decodeEvent<EntitySnapshotEvent>(R"({"type":"entity_snapshot"})");
  EXPECT_EQ(snap.spriteId, 280);
  EXPECT_EQ(snap.name, "Monster");
  // The default maximum is 1 and not 0, so a snapshot without the key still has a nonzero maximum.
  EXPECT_EQ(snap.maxHp, 1);
  EXPECT_TRUE(snap.alive);
  EXPECT_EQ(snap.disposition, MonsterDisposition{});
  const auto sheet = decodeEvent<CombatStateEvent>(R"({"type":"combat_state"})");
  EXPECT_EQ(sheet.expMultiplier, 1);
  EXPECT_TRUE(sheet.pvpEnabled);
  EXPECT_EQ(sheet.level, 1);
  EXPECT_EQ(sheet.totalDamage, 1);
}

// With no motion start set, the writer puts the current position into fromX and fromY. After the
// trip the start is therefore set to 40.5 and -16, so the decoded snapshot isn't equal to the one
// that was written.
TEST(SessionWire, SnapshotWithoutMotionStartWritesTheCurrentPosition) {
  EntitySnapshotEvent snap;
  snap.worldX = 40.5;
  snap.worldY = -16.0;
  const Json written = simEventToJson(snap);
  EXPECT_EQ(written["fromX"], 40.5);
  EXPECT_EQ(written["fromY"], -16.0);
  const auto back = decodeEvent<EntitySnapshotEvent>(written.dump());
  EXPECT_EQ(back.fromX, 40.5);
  EXPECT_EQ(back.fromY, -16.0);
}

// The summon id decides for both keys. An owner without a summon id writes nothing, and a summon
// without an owner writes only its own id.
TEST(SessionWire, DispositionKeysAreWrittenOnlyForSummons) {
  struct Case {
    // The two flags state whether the owner key and the summon key are expected, in that order.
    MonsterDisposition disposition;
    bool owner;
    bool summon;
  };
  const Case cases[] = {
      {{std::nullopt, std::nullopt}, false, false},
      {{std::nullopt, "wolf-1"}, false, true},
      {{"p1", std::nullopt}, false, false},
      {{"p1", "wolf-1"}, true, true},
  };
  for (const auto& c : cases) {
    EntitySnapshotEvent snap;
    snap.disposition = c.disposition;
    const Json written = simEventToJson(snap);
    EXPECT_EQ(written.contains("ownerActorId"), c.owner) << written.dump();
    EXPECT_EQ(written.contains("summonId"), c.summon) << written.dump();
  }
}

// The event leaves out negative armour and penetration, while the intent carries -5 there and back
// unchanged. The two writers can't share one rule for this field.
TEST(SessionWire, ArmourIsDroppedFromTheEventButNotTheIntentWhenNegative) {
  CombatStateEvent ev;
  ev.armor = -5;
  ev.armorPenetration = -1;
  const Json eventJson = simEventToJson(ev);
  EXPECT_FALSE(eventJson.contains("armor"));
  EXPECT_FALSE(eventJson.contains("armorPenetration"));

  CombatSheetIntent intent;
  intent.armor = -5;
  const Json intentJson = simIntentToJson(intent);
  EXPECT_EQ(intentJson["armor"], -5);
  EXPECT_EQ(simIntentFromJson(intentJson, "p")->as<CombatSheetIntent>()->armor, -5);
}

// Only the value false is written, because a missing key reads as true. The multiplier of 1 is
// left out for the same reason and comes back as 1.
TEST(SessionWire, PvpFlagIsWrittenOnlyWhenOffAndReadsBack) {
  for (bool pvp : {true, false}) {
    CombatStateEvent ev;
    ev.pvpEnabled = pvp;
    const Json written = simEventToJson(ev);
    EXPECT_EQ(written.contains("pvpEnabled"), !pvp);
    EXPECT_FALSE(written.contains("expMultiplier"));
    const auto back = decodeEvent<CombatStateEvent>(written.dump());
    EXPECT_EQ(back.pvpEnabled, pvp);
    EXPECT_EQ(back.expMultiplier, 1);
  }
  // Nothing but a JSON false turns the flag off. The text "false", the number 0 and null all leave
  // it on.
  for (const char* v : {"\"false\"", "0", "null"}) {
    EXPECT_TRUE(
        decodeEvent<CombatStateEvent>(std::string(R"({"type":"combat_state","pvpEnabled":)") + v + "}").pvpEnabled)
        << v;
  }
}

// A null entry keeps its key with the value 0 and isn't dropped. The integer map cuts 3.9 to 3,
// while the map of doubles keeps 0.5.
TEST(SessionWire, SheetMapsReadNullsAsZeroAndNonObjectsAsEmpty) {
  const auto ev = decodeEvent<CombatStateEvent>(
      R"({"type":"combat_state","elementProficiency":{"fire":null,"ice":3.9},"proficiencyProgress":{"fire":null,"ice":0.5}})");
  EXPECT_EQ(ev.elementProficiency, (OrderedMap<std::string, std::int64_t>{{"fire", 0}, {"ice", 3}}));
  EXPECT_EQ(ev.proficiencyProgress, (OrderedMap<std::string, double>{{"fire", 0.0}, {"ice", 0.5}}));

  // A list or a text in place of a map gives an empty map and no error, so the rest of the sheet
  // is still usable.
  const auto odd =
      decodeEvent<CombatStateEvent>(R"({"type":"combat_state","elementProficiency":[1],"proficiencyProgress":"x"})");
  EXPECT_TRUE(odd.elementProficiency.empty());
  EXPECT_TRUE(odd.proficiencyProgress.empty());
}

// This is the mirror image of the pvp flag: anything but a JSON true reads as false, including the
// text "true" and the number 1.
TEST(SessionWire, OnlyJsonTrueMakesItRain) {
  for (const char* v : {"\"true\"", "1", "null"}) {
    EXPECT_FALSE(decodeEvent<LandWeatherEvent>(std::string(R"({"type":"land_weather","raining":)") + v + "}").raining)
        << v;
  }
  EXPECT_TRUE(decodeEvent<LandWeatherEvent>(R"({"type":"land_weather","raining":true})").raining);
}

// An appearance that isn't an object is ignored and the event still decodes. Inside an object,
// missing parts get their own defaults, here the face.
TEST(SessionWire, JoinedAppearanceIsReadOnlyFromObjects) {
  EXPECT_FALSE(decodeEvent<ActorJoinedEvent>(R"({"type":"actor_joined","appearance":"lady"})").appearance);
  const auto joined =
      decodeEvent<ActorJoinedEvent>(R"({"type":"actor_joined","appearance":{"bodyId":"lady","hairColor":16}})");
  ASSERT_TRUE(joined.appearance);
  EXPECT_EQ(joined.appearance->bodyId, "lady");
  EXPECT_EQ(joined.appearance->faceId, "warrior");
  // The 16 that was sent isn't kept as a raw number; it reads as the colour 0xE6BCBC.
  EXPECT_EQ(joined.appearance->hairColor, 0xE6BCBC);
  EXPECT_FALSE(simEventToJson(ActorJoinedEvent{}).contains("appearance"));
}

// The payload is carried as it came, with nested values and entries of unexpected shape. Only the
// outermost value must be an object; a list gives an empty payload.
TEST(SessionWire, CombatSkillsPassThroughAsAnObject) {
  const auto ev = decodeEvent<DebugProgressionAppliedEvent>(
      R"({"type":"debug_progression_applied","experience":5,"combatSkills":{"sword":{"xp":12},"odd":[1,"x"]}})");
  EXPECT_EQ(ev.combatSkills.json(), Json::parse(R"({"sword":{"xp":12},"odd":[1,"x"]})"));
  EXPECT_TRUE(decodeEvent<DebugProgressionAppliedEvent>(R"({"type":"debug_progression_applied","combatSkills":[1]})")
                  .combatSkills.empty());

  // Both the key and the value hold bytes that are not valid UTF-8: 0xC3 starts a sequence that
  // never continues, and 0xFF can't occur at all. The library's dump throws on such bytes, so the
  // writer has to repair them first and still keep the one entry.
  Json skills = Json::object();
  skills[std::string("bad\xC3", 4)] = Json{{"xp", std::string("\xFF")}};
  const Json written = simEventToJson(DebugProgressionAppliedEvent{"p", 1, JsonObjectPayload(skills)});
  EXPECT_NO_THROW((void)written.dump());
  EXPECT_TRUE(written["combatSkills"].is_object());
  EXPECT_EQ(written["combatSkills"].size(), 1u);
}

// The sample must hold a value that gets written for each optional key, so pvp has to be off and
// the multiplier other than 1. A new key needs such a sample value as well as its place in this
// list.
TEST(SessionWire, CombatStateWritesAllKeysInTableOrder) {
  const SimEvent sample = sampleEvent(EventKind::CombatStateEvent, 3);
  EXPECT_EQ(keysOf(simEventToJson(sample)), (std::vector<std::string>{"type",
                                                                      "actorId",
                                                                      "level",
                                                                      "totalDamage",
                                                                      "physicalDamageRating",
                                                                      "rankDamageBoostPercent",
                                                                      "elementProficiency",
                                                                      "proficiencyProgress",
                                                                      "armorPenetration",
                                                                      "armor",
                                                                      "physicalResistancePercent",
                                                                      "mana",
                                                                      "maxMana",
                                                                      "magicShieldActive",
                                                                      "damageToManaPercent",
                                                                      "regenHpPercentPerTick",
                                                                      "regenManaPercentPerTick",
                                                                      "regenHpPerTick",
                                                                      "regenManaPerTick",
                                                                      "expMultiplier",
                                                                      "walkSpeedPxPerSec",
                                                                      "pvpEnabled",
                                                                      "lifeStealPercent",
                                                                      "manaLeechPercent",
                                                                      "healingReceivedPercent",
                                                                      "stunResistancePercent"}));
}

// The last two keys appear only if the sample is a summon with an owner, so this seed has to
// provide both.
TEST(SessionWire, EntitySnapshotWritesAllKeysInTableOrder) {
  const SimEvent sample = sampleEvent(EventKind::EntitySnapshotEvent, 1);
  EXPECT_EQ(
      keysOf(simEventToJson(sample)),
      (std::vector<std::string>{
          "type",  "entityId", "floorId",        "worldX",         "worldY",         "hp",           "maxHp",
          "alive", "spriteId", "name",           "fromX",          "fromY",          "dirX",         "dirY",
          "speed", "moving",   "forceLongSlide", "motionSequence", "simulationTick", "ownerActorId", "summonId"}));
}

}  // namespace
}  // namespace quill::sim
