// Items, loot and equipment messages, the loot filter and the loot grant.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/items/item_category.h"
#include "sim/items/loot_filter_config.h"
#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::decodeIntent;
using test::keysOf;
using wire::Json;

using Keys = std::vector<std::string>;

// The count is the last field but the second key after the tag. The index shows up because 3 is a
// real position; a negative one would leave no key.
TEST(ItemsKeyOrder, DropItemWritesItsKeysInTableOrder) {
  const Json obj = simIntentToJson(
      DropItemIntent{.actorId = "p1", .itemClassId = 400, .itemInstanceId = "itm_1", .inventoryIndex = 3, .count = 2});
  EXPECT_EQ(keysOf(obj), (Keys{"type", "itemClassId", "count", "itemInstanceId", "inventoryIndex"}));
}

// The fields carry real values so that the optional keys appear too. Wear time and shard ids are
// declared ahead of the currency fields yet written at the very end. A craft that has only a name,
// with everything else empty or zero, is still enough to be written.
TEST(ItemsKeyOrder, LootGrantedWritesItsFourteenKeysInTableOrder) {
  const LootGrantedEvent grant{.actorId = "p1",
                               .itemClassId = 400,
                               .count = 2,
                               .gold = 5,
                               .wearRemainingSeconds = 30.5,
                               .appliedShardClassIds = {8504},
                               .currencyItemClassId = 2151,
                               .currencyAmount = 5,
                               .attackElement = "fire",
                               .enhanceLevel = 2,
                               .materialTier = 3,
                               .itemInstanceId = "itm_1",
                               .boundPlayerName = "Wren",
                               .craft = CraftedItemData{"Dawn", {}, 0, 0, 0}};
  EXPECT_EQ(keysOf(simEventToJson(grant)),
            (Keys{"type", "actorId", "itemClassId", "count", "gold", "currencyItemClassId", "currencyAmount",
                  "attackElement", "enhanceLevel", "materialTier", "itemInstanceId", "boundPlayerName", "craft",
                  "wearRemainingSeconds", "appliedShardClassIds"}));
}

// The filter's fields sit next to the tag, with no nested filter object. The last three keys are
// written only when they differ from the defaults, so sample(3) has to exclude at least one
// element and turn both recipe flags on for this list to hold.
TEST(ItemsKeyOrder, LootFilterTravelsFlattenedInTableOrder) {
  const SetLootFilterIntent intent{.actorId = "p1", .filter = LootFilterConfig::sample(3)};
  EXPECT_EQ(keysOf(simIntentToJson(intent)),
            (Keys{"type", "minGroup", "minMaterialTier", "pickConsumables", "pickGold", "pickUniques",
                  "excludedWandElements", "autoReadRecipes", "skipKnownRecipes"}));
}

TEST(ItemsKeyOrder, GroundLootSpawnedIsTheTagFollowedByTheGroundLootRecord) {
  GroundLootSpawnedEvent pile;
  pile.lootKey = "L1";
  pile.floorId = 3;
  pile.count = 2;
  pile.materialTier = 4;
  pile.reservedFor = "p2";
  pile.appliedShardClassIds = {8504};
  const Json obj = simEventToJson(pile);
  // The expected keys come from the ground loot writer itself, so a key added to that record needs
  // no change here. What is pinned is that the event puts its tag first and adds nothing else.
  Keys expected{"type"};
  for (const auto& key : keysOf(wire::groundLootSpawnedToJson(pile))) expected.push_back(key);
  EXPECT_EQ(keysOf(obj), expected);
  EXPECT_FALSE(obj.contains("enhanceLevel"));
  EXPECT_EQ(decodeEvent<GroundLootSpawnedEvent>(obj.dump()), pile);
}

// An empty key is treated as no key at all: "" is not written and comes back as nullopt. A sender
// cannot pass on the difference between the two.
TEST(ItemsIntents, EmptyLootKeyIsNotWrittenAndReadsBackAbsent) {
  const Json obj = simIntentToJson(PickupLootIntent{.actorId = "p1", .tileX = 4, .tileY = 5, .lootKey = ""});
  EXPECT_FALSE(obj.contains("lootKey"));
  EXPECT_EQ(decodeIntent<PickupLootIntent>(obj.dump()).lootKey, std::nullopt);
  EXPECT_EQ(decodeIntent<PickupLootIntent>(R"({"type":"pickup_loot","lootKey":"L9"})").lootKey, "L9");
}

TEST(ItemsIntents, DropItemIndexIsWrittenOnlyWhenGiven) {
  struct Case {
    std::int64_t index;
    bool written;
  };
  // Every negative index means "not given", so -7 is dropped like -1 and would read back as -1.
  // Zero is the first position and has to be written.
  for (const Case c : {Case{-1, false}, Case{-7, false}, Case{0, true}, Case{4, true}}) {
    const Json obj = simIntentToJson(DropItemIntent{.actorId = "p1", .itemClassId = 9, .inventoryIndex = c.index});
    EXPECT_EQ(obj.contains("inventoryIndex"), c.written) << c.index;
  }
  const auto drop = decodeIntent<DropItemIntent>(R"({"type":"drop_item","itemClassId":9})");
  EXPECT_EQ(drop.count, 1);
  EXPECT_EQ(drop.inventoryIndex, -1);
  EXPECT_EQ(drop.itemInstanceId, std::nullopt);
}

// The quick equip slot is -2, next to the -1 that stands for a missing slot. A reader that folded
// all negatives into -1 would lose the request, which is why the number itself is checked.
TEST(ItemsIntents, QuickEquipSlotSurvivesTheRoundTrip) {
  const EquipItemIntent equip{.actorId = "p1", .inventoryIndex = 2, .slotIndex = kQuickEquipSlot};
  const auto back = decodeIntent<EquipItemIntent>(simIntentToJson(equip).dump());
  EXPECT_EQ(back.slotIndex, -2);
  EXPECT_EQ(back.inventoryIndex, 2);
}

TEST(ItemsIntents, IndexIntentsReadMinusOneWhenKeysAreMissing) {
  EXPECT_EQ(decodeIntent<UnequipItemIntent>(R"({"type":"unequip_item"})").slotIndex, -1);
  // A null index counts as missing and reads -1, the same as an absent key. Fractions are cut, so
  // 2.9 becomes 2, but a number sent as text throws.
  const auto move = decodeIntent<MoveEquipmentIntent>(R"({"type":"move_equipment","fromSlot":null})");
  EXPECT_EQ(move.fromSlot, -1);
  EXPECT_EQ(move.toSlot, -1);
  const auto reorder = decodeIntent<ReorderInventoryIntent>(R"({"type":"reorder_inventory","toIndex":2.9})");
  EXPECT_EQ(reorder.fromIndex, -1);
  EXPECT_EQ(reorder.toIndex, 2);
  EXPECT_EQ(decodeIntent<DropEquippedItemIntent>(R"({"type":"drop_equipped_item"})").slotIndex, -1);
  EXPECT_THROW((void)decodeIntent<EquipItemIntent>(R"({"type":"equip_item","slotIndex":"2"})"), wire::WireDecodeError);
}

TEST(LootFilterWire, ReadingClampsTheMinimums) {
  struct Case {
    const char* json;
    std::int64_t minGroup;
    std::int64_t minMaterialTier;
  };
  // The group is held to 0 through 10 and the material tier to 0 through 7; a fraction is cut, so
  // 4.8 gives 4. The huge 1e300 must end at the upper bound of 10 and not wrap into some other
  // value, and the tier missing beside it reads 0.
  const Case cases[] = {
      {R"({"type":"set_loot_filter","minGroup":15,"minMaterialTier":-3})", 10, 0},
      {R"({"type":"set_loot_filter","minGroup":-1,"minMaterialTier":99})", 0, 7},
      {R"({"type":"set_loot_filter","minGroup":4.8,"minMaterialTier":7})", 4, 7},
      {R"({"type":"set_loot_filter","minGroup":1e300})", 10, 0},
  };
  for (const auto& c : cases) {
    const auto filter = decodeIntent<SetLootFilterIntent>(c.json).filter;
    EXPECT_EQ(filter.minGroup, c.minGroup) << c.json;
    EXPECT_EQ(filter.minMaterialTier, c.minMaterialTier) << c.json;
  }
}

// Only exact names of wand elements are kept, each once, in the order they first appear. From
// death, Fire, null, blood, death and "" the result is death, blood: "Fire" fails on its capital
// letter and the second death is a repeat. Null reads as an empty list, yet a bare string throws.
TEST(LootFilterWire, ExcludedElementsKeepKnownWandElementsOnce) {
  struct Case {
    const char* elements;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {R"(["fire","fire","water",7])", {"fire"}},
      {R"(["death","Fire",null,"blood","death",""])", {"death", "blood"}},
      {R"([])", {}},
      {R"(null)", {}},
  };
  for (const auto& c : cases) {
    const auto filter = decodeIntent<SetLootFilterIntent>(std::string(R"({"type":"set_loot_filter",)") +
                                                          R"("excludedWandElements":)" + c.elements + "}")
                            .filter;
    EXPECT_EQ(filter.excludedWandElements, c.expected) << c.elements;
  }
  EXPECT_THROW((void)decodeIntent<SetLootFilterIntent>(R"({"type":"set_loot_filter","excludedWandElements":"fire"})"),
               wire::WireDecodeError);
}

// Flags that default to true go off only for the literal false, so 0, null and the text "false"
// all leave gold pickup on. The recipe flags default to false and stay off when their keys are
// missing.
TEST(LootFilterWire, DefaultTrueFlagsReadFalseOnlyForJsonFalse) {
  struct Case {
    const char* pickGold;
    bool expected;
  };
  // A null pointer means the key is left out of the message, while the text "null" sends a JSON
  // null.
  for (const Case c : {Case{nullptr, true}, Case{"0", true}, Case{"null", true}, Case{"\"false\"", true},
                       Case{"false", false}, Case{"true", true}}) {
    const std::string text = c.pickGold ? std::string(R"({"type":"set_loot_filter","pickGold":)") + c.pickGold + "}"
                                        : std::string(R"({"type":"set_loot_filter"})");
    const auto filter = decodeIntent<SetLootFilterIntent>(text).filter;
    EXPECT_EQ(filter.pickGold, c.expected) << text;
    EXPECT_TRUE(filter.pickConsumables);
    EXPECT_TRUE(filter.pickUniques);
    EXPECT_FALSE(filter.autoReadRecipes);
    EXPECT_FALSE(filter.skipKnownRecipes);
  }
}

// Both minimums and the three pickup flags are written even at their defaults; the element list
// and the recipe flags are not. Elements go out in the order they were added, so lightning stays
// ahead of blood.
TEST(LootFilterWire, DefaultFilterWritesOnlyTheAlwaysKeysAndElementsInSetOrder) {
  EXPECT_EQ(keysOf(simIntentToJson(SetLootFilterIntent{.actorId = "p1"})),
            (Keys{"type", "minGroup", "minMaterialTier", "pickConsumables", "pickGold", "pickUniques"}));
  SetLootFilterIntent intent{.actorId = "p1"};
  intent.filter.excludedWandElements = {"lightning", "blood"};
  EXPECT_EQ(simIntentToJson(intent)["excludedWandElements"], Json::parse(R"(["lightning","blood"])"));
}

TEST(LootFilterConfigRules, SanitizeClampsAndFiltersElements) {
  // The same limits hold for a filter built in code as for one read from a message: 11 becomes 10
  // and 8 becomes 7. "physical" is not a wand element and the second "ice" is a repeat, so ice and
  // earth remain.
  const auto f = LootFilterConfig::sanitize({.minGroup = 11,
                                             .minMaterialTier = 8,
                                             .pickGold = false,
                                             .excludedWandElements = {"ice", "physical", "ice", "earth"},
                                             .skipKnownRecipes = true});
  EXPECT_EQ(f.minGroup, 10);
  EXPECT_EQ(f.minMaterialTier, 7);
  EXPECT_FALSE(f.pickGold);
  EXPECT_TRUE(f.pickConsumables);
  EXPECT_EQ(f.excludedWandElements, (std::vector<std::string>{"ice", "earth"}));
  EXPECT_TRUE(f.skipKnownRecipes);
  // Sanitizing a filter that has already been sanitized must change nothing, so it can be applied
  // again at any point.
  EXPECT_EQ(f.sanitized(), f);

  // Setting the fields directly skips the checks, so -4 and "wind" stay in raw until a sanitized
  // filter is asked for.
  LootFilterConfig raw;
  raw.minGroup = -4;
  raw.excludedWandElements = {"wind", "fire"};
  EXPECT_EQ(raw.sanitized().minGroup, 0);
  EXPECT_EQ(raw.sanitized().excludedWandElements, (std::vector<std::string>{"fire"}));
}

// The filter stores what is excluded, so an empty list picks every element. Passing false adds a
// name and passing true removes it; repeating either has no further effect. Each call returns a
// new filter and leaves the source as it was.
TEST(LootFilterConfigRules, WandElementsArePickedUnlessExcludedAndToggleOnACopy) {
  const LootFilterConfig all;
  for (const std::string& e : wandElementNames()) EXPECT_TRUE(all.picksWandElement(e)) << e;
  const LootFilterConfig noFire = all.withWandElement("fire", false);
  EXPECT_FALSE(noFire.picksWandElement("fire"));
  EXPECT_TRUE(noFire.picksWandElement("ice"));
  EXPECT_TRUE(all.picksWandElement("fire")) << "the filter it came from is unchanged";
  EXPECT_EQ(noFire.withWandElement("fire", false).excludedWandElements, (std::vector<std::string>{"fire"}))
      << "an element is excluded once";
  EXPECT_EQ(noFire.withWandElement("fire", true), all);
  EXPECT_EQ(all.withWandElement("ice", true), all);
}

// Exclusions compare as a set. {"ice"} checks that a subset is not enough, and {"ice","death"} has
// the same size as {"fire","ice"}, so comparing sizes or finding one shared name would not do
// either.
TEST(LootFilterConfigRules, ElementSetsCompareWithoutOrder) {
  LootFilterConfig a;
  LootFilterConfig b;
  a.excludedWandElements = {"fire", "ice"};
  b.excludedWandElements = {"ice", "fire"};
  EXPECT_EQ(a, b);
  b.excludedWandElements = {"ice"};
  EXPECT_NE(a, b);
  b.excludedWandElements = {"ice", "death"};
  EXPECT_NE(a, b);
  b = a;
  b.skipKnownRecipes = true;
  EXPECT_NE(a, b);
}

TEST(LootGranted, MissingKeysReadTheirDefaults) {
  const auto grant = decodeEvent<LootGrantedEvent>(R"({"type":"loot_granted","actorId":"p1","itemClassId":400})");
  EXPECT_EQ(grant.count, 1);
  EXPECT_EQ(grant.currencyItemClassId, std::nullopt);
  EXPECT_EQ(grant.craft, std::nullopt);
  EXPECT_TRUE(grant.appliedShardClassIds.empty());
  // The shard list and the crafted data are lenient; other keys are not.
  const auto lenient = decodeEvent<LootGrantedEvent>(
      R"({"type":"loot_granted","appliedShardClassIds":[1,"x",2.9],"craft":{"name":""}})");
  EXPECT_EQ(lenient.appliedShardClassIds, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(lenient.craft, std::nullopt);
  EXPECT_TRUE(decodeEvent<LootGrantedEvent>(R"({"type":"loot_granted","appliedShardClassIds":5})")
                  .appliedShardClassIds.empty());
  EXPECT_THROW((void)decodeEvent<LootGrantedEvent>(R"({"type":"loot_granted","gold":"5"})"), wire::WireDecodeError);
}

TEST(LootGranted, IsCurrencyByGoldThenCurrencyClassThenCoinId) {
  struct Case {
    const char* json;
    bool expected;
  };
  // Any one of three signs is enough: gold above zero, a currency class that is present, or an
  // item class from 2148 to 2159. The currency class counts by presence, so even 0 makes it
  // currency, whereas a gold value of 0 does not. 2147 and 2160 pin both ends of the range from
  // outside.
  const Case cases[] = {
      {R"({"type":"loot_granted","itemClassId":400,"gold":1})", true},
      {R"({"type":"loot_granted","itemClassId":400,"currencyItemClassId":0})", true},
      {R"({"type":"loot_granted","itemClassId":2150})", true},
      {R"({"type":"loot_granted","itemClassId":2148})", true},
      {R"({"type":"loot_granted","itemClassId":2159})", true},
      {R"({"type":"loot_granted","itemClassId":2147})", false},
      {R"({"type":"loot_granted","itemClassId":2160})", false},
      {R"({"type":"loot_granted","itemClassId":400,"gold":0})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeEvent<LootGrantedEvent>(c.json).isCurrency(), c.expected) << c.json;
}

// The currency flag accepts only a JSON boolean, so "yes" reads false without an error. On
// writing, the flag is present even when false, while a level of 0 and an unset element leave no
// key.
TEST(GroundLootEvents, RelocatedReadsLenientDefaults) {
  const auto moved = decodeEvent<GroundLootRelocatedEvent>(R"({"type":"ground_loot_relocated","isCurrency":"yes"})");
  EXPECT_EQ(moved.count, 1);
  EXPECT_FALSE(moved.isCurrency);
  EXPECT_EQ(moved.placedAtSimSeconds, std::nullopt);
  const Json obj = simEventToJson(GroundLootRelocatedEvent{.lootKey = "L1", .enhanceLevel = 0});
  EXPECT_FALSE(obj.contains("enhanceLevel"));
  EXPECT_FALSE(obj.contains("attackElement"));
  EXPECT_TRUE(obj.contains("isCurrency"));
}

// The spawned event is as lenient as a ground loot record: the number 1 does not set the currency
// flag and text in place of the shard list gives an empty list. The whole number 2 is accepted as
// the wear time and becomes 2.0.
TEST(GroundLootEvents, SpawnedReadsThroughTheGroundLootReader) {
  const auto pile = decodeEvent<GroundLootSpawnedEvent>(
      R"({"type":"ground_loot_spawned","lootKey":"L2","isCurrency":1,"appliedShardClassIds":"x",)"
      R"("craft":{"name":"Dawn","roll":100},"wearRemainingSeconds":2})");
  EXPECT_EQ(pile.lootKey, "L2");
  EXPECT_EQ(pile.count, 1);
  EXPECT_FALSE(pile.isCurrency);
  EXPECT_TRUE(pile.appliedShardClassIds.empty());
  ASSERT_TRUE(pile.craft);
  EXPECT_EQ(pile.craft->roll, 100);
  EXPECT_EQ(pile.wearRemainingSeconds, 2.0);
}

TEST(EquipmentChanged, InventoryIsLenient) {
  EXPECT_TRUE(decodeEvent<EquipmentChangedEvent>(R"({"type":"equipment_changed","inventory":5})").inventory.empty());
  // Inventory entries that are not objects are skipped and the rest close up, so four entries
  // become two. An entry with just a count is kept, and one without a count gets 1. Equipment
  // needs a numeric key and an object as its value: "hat" fails the first test, "5":7 the second,
  // and slot 2 remains.
  const auto changed = decodeEvent<EquipmentChangedEvent>(
      R"({"type":"equipment_changed","actorId":"p1","inventory":[1,{"itemClassId":400},"x",{"count":3}],)"
      R"("equipment":{"2":{"itemClassId":500},"hat":{"itemClassId":1},"5":7}})");
  ASSERT_EQ(changed.inventory.size(), 2u);
  EXPECT_EQ(changed.inventory[0].itemClassId, 400);
  EXPECT_EQ(changed.inventory[0].count, 1);
  EXPECT_EQ(changed.inventory[1].count, 3);
  ASSERT_EQ(changed.equipment.size(), 1u);
  EXPECT_EQ(changed.equipment.begin()->first, 2);
  EXPECT_EQ(changed.equipment.begin()->second.itemClassId, 500);
}

// These two events have no optional keys. Even a default one writes its empty strings and zeros,
// so a reader finds every key present.
TEST(ItemsEvents, RemovedAndBackpackWriteEveryKey) {
  EXPECT_EQ(keysOf(simEventToJson(LootRemovedFromGroundEvent{})),
            (Keys{"type", "lootKey", "floorId", "tileX", "tileY"}));
  EXPECT_EQ(keysOf(simEventToJson(BackpackUpgradedEvent{})),
            (Keys{"type", "actorId", "inventorySize", "goldSpent", "goldAfter"}));
}

}  // namespace
}  // namespace quill::sim
