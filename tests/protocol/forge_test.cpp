// Forge, enhancement and salvage messages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/core/text.h"
#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::decodeIntent;
using test::keysOf;
using wire::Json;

using Keys = std::vector<std::string>;

// The fields are set craft first, yet craft comes out last, so the key order belongs to the
// codec's table and not to the struct. The actor id is set to "p1" and still has no key in the
// written intent.
TEST(ForgeKeyOrder, CookIntentWritesItsKeysInTableOrder) {
  const HolyForgeCookIntent cook{.craft = ForgeCraftChoice{"blade", 400, "Dawn", 401},
                                 .expectedGoldCost = 1200,
                                 .actorId = "p1",
                                 .inventoryIndices = {3, 4},
                                 .itemInstanceIds = {"itm_a", "itm_b"},
                                 .counts = {1, 2}};
  const Json obj = simIntentToJson(cook);
  EXPECT_EQ(keysOf(obj), (Keys{"type", "inventoryIndices", "itemInstanceIds", "counts", "expectedGoldCost", "craft"}));
  EXPECT_EQ(keysOf(obj["craft"]), (Keys{"classKey", "templateClassId", "name", "lookClassId"}));
}

// The level before is written once and the level after twice, as enhanceLevelAfter and
// enhanceLevel. Going from 3 to 4 puts 4 under both keys, so a reader that knows just one of them
// still gets the new level. LevelAfterFallsBackToTheSecondKey covers the reading side.
TEST(ForgeKeyOrder, ItemEnhancedWritesTheLevelAfterUnderBothKeys) {
  const ItemEnhancedEvent enhanced{.actorId = "p1",
                                   .gemKind = "soul",
                                   .gemConsumed = true,
                                   .success = true,
                                   .itemClassId = 400,
                                   .itemInstanceId = "itm_1",
                                   .targetInventoryIndex = 2,
                                   .targetSlotIndex = 5,
                                   .enhanceLevelBefore = 3,
                                   .enhanceLevelAfter = 4,
                                   .materialTier = 2};
  const Json obj = simEventToJson(enhanced);
  EXPECT_EQ(keysOf(obj), (Keys{"type", "actorId", "gemKind", "gemConsumed", "success", "itemClassId", "itemInstanceId",
                               "targetInventoryIndex", "targetSlotIndex", "enhanceLevelBefore", "enhanceLevelAfter",
                               "enhanceLevel", "materialTier"}));
  EXPECT_EQ(obj["enhanceLevelAfter"], 4);
  EXPECT_EQ(obj["enhanceLevel"], 4);
}

// The reader shortens text that is too long instead of refusing it: 70 letters of name become 64
// and 20 letters of element become 16.
TEST(ForgeCraftWire, NameAndElementAreBoundedWhenRead) {
  const std::string name70(70, 'n');
  const std::string element20(20, 'e');
  Json obj = {{"type", "forge_craft"}, {"name", name70}, {"element", element20}};
  const auto craft = decodeIntent<ForgeCraftIntent>(obj);
  EXPECT_EQ(craft.name, std::string(64, 'n'));
  EXPECT_EQ(craft.element, std::string(16, 'e'));

  // A value of the wrong type counts as not given and does not throw. The plain string name falls
  // back to "", while the optional element becomes nullopt, so a caller can tell it was not
  // supplied.
  const auto numbers = decodeIntent<ForgeCraftIntent>(R"({"type":"forge_craft","name":5,"element":7})");
  EXPECT_EQ(numbers.name, "");
  EXPECT_EQ(numbers.element, std::nullopt);
  // An array is not unwrapped, even when its single entry would be a usable string.
  EXPECT_EQ(decodeIntent<ForgeCraftIntent>(R"({"type":"forge_craft","element":["fire"]})").element, std::nullopt);
}

// The length limits apply on reading only. A name of 70 units is written whole and shrinks to 64
// when it is decoded, so an overlong intent does not survive a round trip unchanged.
TEST(ForgeCraftWire, EncoderWritesNamesAsTheyAre) {
  const ForgeCraftIntent craft{.actorId = "p1", .name = std::string(70, 'n'), .element = std::string(20, 'e')};
  const Json obj = simIntentToJson(craft);
  EXPECT_EQ(obj["name"], std::string(70, 'n'));
  EXPECT_EQ(obj["element"], std::string(20, 'e'));
}

TEST(ForgeCraftWire, ANameIsNeverCutInsideACodePoint) {
  // 63 units and then a character that takes two UTF-16 units: the cut at 64
  // would split it, so it is left out whole and the name stays writable.
  const std::string name = std::string(63, 'a') + "\xF0\x9F\x94\xA5" + "tail";
  // The character would end at unit 65, one past the limit. Reading stops there for good: "tail"
  // is dropped too, although its first letter would have fitted into the free unit.
  const auto craft = decodeIntent<ForgeCraftIntent>(Json{{"type", "forge_craft"}, {"name", name}});
  EXPECT_EQ(craft.name, std::string(63, 'a'));
  const auto result = simEventToJson(ForgeCraftResultEvent{.actorId = "p1", .name = craft.name});
  // By default nlohmann's dump() throws on a string that is not valid UTF-8, so a name cut through
  // the middle of a character would surface here, when the result event is sent on.
  EXPECT_NO_THROW((void)result.dump());

  // Invalid bytes in a name never make the writer fail.
  const ForgeCraftIntent broken{.actorId = "p1", .name = "bad\xC3"};
  // The byte C3 opens a two byte sequence that the string never finishes. The writer has to repair
  // it while building the object, because dump() would throw later. The test asks for valid UTF-8
  // and leaves the exact replacement open.
  const Json written = simIntentToJson(broken);
  EXPECT_NO_THROW((void)written.dump());
  EXPECT_TRUE(isValidUtf8(written["name"].get<std::string>()));
}

// A zero class id stands for "none" in lookClassId and uniqueTemplateClassId, and those keys are
// left out. The templateClassId of ForgeCraftIntent is different: it is written even though
// nothing set it here.
TEST(ForgeCraftWire, ZeroLookAndTemplateAreNotWritten) {
  const Json craft = simIntentToJson(ForgeCraftIntent{.actorId = "p1", .recipeItemId = 9, .lookClassId = 0});
  EXPECT_EQ(keysOf(craft), (Keys{"type", "recipeItemId", "templateClassId", "name"}));
  // Leaving the key out loses nothing, because the reader turns a missing lookClassId back into 0.
  EXPECT_EQ(decodeIntent<ForgeCraftIntent>(craft).lookClassId, 0);
  const Json infuse = simIntentToJson(ForgeInfuseIntent{.actorId = "p1", .itemInstanceId = "itm_1"});
  EXPECT_EQ(keysOf(infuse), (Keys{"type", "itemInstanceId", "recipeItemId"}));
  EXPECT_EQ(decodeIntent<ForgeInfuseIntent>(infuse).uniqueTemplateClassId, 0);
}

// A bad entry is replaced and not skipped, so later entries keep their position: -1 for an index,
// "" for an instance id, 0 for a count. In the first case "3" is text and gives -1, 4.7 is cut to
// 4, and the counts null, 2.5, "x" become 0, 2, 0. Placeholders use up places as well: the last
// case has 14 ids including two bad ones, and the cut after 13 drops "l". A value that is not an
// array reads as an empty list without an error.
TEST(CookWire, ListsKeepEveryPositionUpToThirteen) {
  struct Case {
    const char* json;
    std::vector<std::int64_t> indices;
    std::vector<std::string> ids;
    std::vector<std::int64_t> counts;
  };
  const Case cases[] = {
      {R"({"type":"holy_forge_cook","inventoryIndices":["3",4.7],"itemInstanceIds":[7],"counts":[null,2.5,"x"]})",
       {-1, 4},
       {""},
       {0, 2, 0}},
      {R"({"type":"holy_forge_cook","inventoryIndices":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19]})",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {},
       {}},
      {R"({"type":"holy_forge_cook","inventoryIndices":5,"itemInstanceIds":"itm","counts":{"a":1}})", {}, {}, {}},
      {R"({"type":"holy_forge_cook","itemInstanceIds":["a",null,"b",false,"c","d","e","f","g","h","i","j","k","l"]})",
       {},
       {"a", "", "b", "", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
       {}},
  };
  for (const auto& c : cases) {
    const auto cook = decodeIntent<HolyForgeCookIntent>(c.json);
    EXPECT_EQ(cook.inventoryIndices, c.indices) << c.json;
    EXPECT_EQ(cook.itemInstanceIds, c.ids) << c.json;
    EXPECT_EQ(cook.counts, c.counts) << c.json;
    // None of the JSON texts carries an actor, so the id comes from the decoding side and not from
    // the message.
    EXPECT_EQ(cook.actorId, "p1");
  }
}

// The limit of 13 is applied by the reader alone: 20 indices are written and 13 come back. An
// empty itemInstanceIds is still written, whereas empty counts, an unset craft and an unset cost
// leave no key.
TEST(CookWire, EncoderWritesWholeListsAndLeavesOutEmptyCounts) {
  HolyForgeCookIntent cook{.actorId = "p1"};
  for (std::int64_t i = 0; i < 20; ++i) cook.inventoryIndices.push_back(i);
  const Json obj = simIntentToJson(cook);
  EXPECT_EQ(obj["inventoryIndices"].size(), 20u);
  EXPECT_TRUE(obj.contains("itemInstanceIds"));
  EXPECT_FALSE(obj.contains("counts"));
  EXPECT_FALSE(obj.contains("craft"));
  EXPECT_FALSE(obj.contains("expectedGoldCost"));
  const auto back = decodeIntent<HolyForgeCookIntent>(obj);
  EXPECT_EQ(back.inventoryIndices.size(), 13u);
  EXPECT_TRUE(back.counts.empty());
}

TEST(CookWire, CraftIsReadOnlyFromAnObject) {
  for (const char* craft : {R"([1,2])", R"("blade")", R"(5)", R"(null)"}) {
    const auto cook = decodeIntent<HolyForgeCookIntent>(
        Json::parse(std::string(R"({"type":"holy_forge_cook","craft":)") + craft + "}"));
    EXPECT_EQ(cook.craft, std::nullopt) << craft;
  }
  // Inside a craft object each field is read leniently. The class key is cut to 16 units, a
  // numeric name becomes "", 400.5 becomes 400 and the missing look reads 0.
  const auto cook = decodeIntent<HolyForgeCookIntent>(
      R"({"type":"holy_forge_cook","craft":{"classKey":"a_very_long_class_key","name":3,"templateClassId":400.5}})");
  ASSERT_TRUE(cook.craft);
  EXPECT_EQ(cook.craft->classKey, "a_very_long_clas");
  EXPECT_EQ(cook.craft->name, "");
  EXPECT_EQ(cook.craft->templateClassId, 400);
  EXPECT_EQ(cook.craft->lookClassId, 0);
  // The gold cost is strict where craft is lenient: text in place of a number refuses the whole
  // intent.
  EXPECT_THROW((void)decodeIntent<HolyForgeCookIntent>(R"({"type":"holy_forge_cook","expectedGoldCost":"9"})"),
               wire::WireDecodeError);
}

// The reader prefers enhanceLevelAfter wherever it stands in the object, and takes enhanceLevel
// when the first key is missing or null. With neither key the level is 0. A string in the second
// key still throws, so the fallback does not relax the type check.
TEST(EnhanceWire, LevelAfterFallsBackToTheSecondKey) {
  struct Case {
    const char* json;
    std::int64_t after;
  };
  const Case cases[] = {
      {R"({"type":"item_enhanced","enhanceLevel":5})", 5},
      {R"({"type":"item_enhanced","enhanceLevelAfter":6,"enhanceLevel":5})", 6},
      {R"({"type":"item_enhanced","enhanceLevel":5,"enhanceLevelAfter":6})", 6},
      {R"({"type":"item_enhanced","enhanceLevelAfter":null,"enhanceLevel":5})", 5},
      {R"({"type":"item_enhanced"})", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeEvent<ItemEnhancedEvent>(c.json).enhanceLevelAfter, c.after) << c.json;
  EXPECT_THROW((void)decodeEvent<ItemEnhancedEvent>(R"({"type":"item_enhanced","enhanceLevel":"5"})"),
               wire::WireDecodeError);
}

// A missing count reads as 1, which is why only 1 may be left out. Zero has to be written, or it
// would come back as 1.
TEST(SalvageWire, ConsumedCountIsWrittenOnlyWhenNotOne) {
  EXPECT_FALSE(simEventToJson(ItemSalvagedEvent{.actorId = "p1", .consumedCount = 1}).contains("consumedCount"));
  EXPECT_EQ(simEventToJson(ItemSalvagedEvent{.actorId = "p1", .consumedCount = 0})["consumedCount"], 0);
  EXPECT_EQ(simEventToJson(ItemSalvagedEvent{.actorId = "p1", .consumedCount = 7})["consumedCount"], 7);
  EXPECT_EQ(decodeEvent<ItemSalvagedEvent>(R"({"type":"item_salvaged"})").consumedCount, 1);
  EXPECT_EQ(keysOf(simEventToJson(ItemSalvagedEvent{.actorId = "p1", .grantClassIds = {5, 6}, .goldGained = 3})),
            (Keys{"type", "actorId", "success", "group", "goldGained", "grantClassIds"}));
}

// The flag turns on for the JSON literal true and nothing else. The number 1 and the text "true"
// read as false without an error, so a loosely typed message cannot salvage the whole bag by
// accident.
TEST(SalvageWire, IntentDefaultsAndTheSalvageAllFlag) {
  const auto salvage = decodeIntent<SalvageItemIntent>(R"({"type":"salvage_item"})");
  EXPECT_EQ(salvage.inventoryIndex, -1);
  EXPECT_FALSE(salvage.salvageAll);
  EXPECT_EQ(salvage.itemClassId, std::nullopt);
  for (const char* v : {"\"true\"", "1", "null", "{}"}) {
    const auto s =
        decodeIntent<SalvageItemIntent>(Json::parse(std::string(R"({"type":"salvage_item","salvageAll":)") + v + "}"));
    EXPECT_FALSE(s.salvageAll) << v;
  }
  EXPECT_TRUE(decodeIntent<SalvageItemIntent>(R"({"type":"salvage_item","salvageAll":true})").salvageAll);
  EXPECT_FALSE(simIntentToJson(SalvageItemIntent{.actorId = "p1"}).contains("salvageAll"));
}

// These lists drop entries that are not numbers, so later ids move up, unlike the cook lists that
// hold positions. [3,"x",4.9,null] gives 3 and 4, true is not taken as 1, and a nested array is
// not flattened. A missing key is an empty list, but a value that is not an array throws.
TEST(ForgeEvents, IdListsSkipNonNumbersAndRefuseNonArrays) {
  EXPECT_EQ(decodeEvent<ForgeCodexEvent>(R"({"type":"forge_codex","recipeIds":[3,"x",4.9,null]})").recipeIds,
            (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(decodeEvent<ForgeSkinsEvent>(R"({"type":"forge_skins","skins":[true,2]})").skins,
            (std::vector<std::int64_t>{2}));
  EXPECT_EQ(decodeEvent<ItemSalvagedEvent>(R"({"type":"item_salvaged","grantClassIds":[1,[2],3]})").grantClassIds,
            (std::vector<std::int64_t>{1, 3}));
  EXPECT_TRUE(decodeEvent<ForgeCodexEvent>(R"({"type":"forge_codex"})").recipeIds.empty());
  EXPECT_THROW((void)decodeEvent<ForgeCodexEvent>(R"({"type":"forge_codex","recipeIds":"3"})"), wire::WireDecodeError);
  // The empty recipe list is still written, while a learned recipe id of 0 leaves no key.
  const Json codex = simEventToJson(ForgeCodexEvent{.actorId = "p1", .recipeIds = {}, .learnedRecipeId = 0});
  EXPECT_EQ(keysOf(codex), (Keys{"type", "actorId", "recipeIds"}));
}

// Source indices read -1 when missing, because 0 is a real position. Targets are optional and stay
// nullopt, so a target slot of 0 remains distinct from no target at all.
TEST(ForgeIntents, IndexKeysReadMinusOneAndOptionalTargetsStayAbsent) {
  const auto ring = decodeIntent<HolyForgeLifeRingIntent>(R"({"type":"holy_forge_life_rings"})");
  EXPECT_EQ(ring.inventoryIndexA, -1);
  EXPECT_EQ(ring.inventoryIndexB, -1);
  EXPECT_EQ(ring.itemInstanceIdA, "");
  const auto combine = decodeIntent<HighForgeCombineIntent>(R"({"type":"high_forge_combine","inventoryIndexB":2})");
  EXPECT_EQ(combine.inventoryIndexA, -1);
  EXPECT_EQ(combine.inventoryIndexB, 2);
  const auto enhance = decodeIntent<EnhanceItemIntent>(R"({"type":"enhance_item","gemKind":"god"})");
  EXPECT_EQ(enhance.gemInventoryIndex, -1);
  EXPECT_EQ(enhance.targetInventoryIndex, std::nullopt);
  EXPECT_EQ(enhance.targetSlotIndex, std::nullopt);
  EXPECT_EQ(enhance.gemKind, "god");
  const auto shard = decodeIntent<ApplyShardIntent>(R"({"type":"apply_shard","targetSlotIndex":0})");
  EXPECT_EQ(shard.shardInventoryIndex, -1);
  EXPECT_EQ(shard.targetSlotIndex, 0);
  EXPECT_EQ(shard.targetInventoryIndex, std::nullopt);
  // The shard's own index and both instance ids are written even when unset; the two optional
  // target indices are not.
  EXPECT_EQ(keysOf(simIntentToJson(ApplyShardIntent{.actorId = "p1"})),
            (Keys{"type", "shardInventoryIndex", "shardItemInstanceId", "targetItemInstanceId"}));
}

}  // namespace
}  // namespace quill::sim
