// The item catalog, the item balance catalog and the display texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog_fixture.h"
#include "imports/content_json.h"
#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_retirement.h"

namespace quill::sim {
namespace {

using testing::CatalogTest;

// The text goes through a real parse and then ItemData::fromJson, so a test can hand over odd
// value types exactly as a content file would, and a ContentError from the reader reaches the
// calling test.
ItemData itemFrom(const char* json) {
  return ItemData::fromJson(Json::parse(json));
}

// One input and the damage it must read as. The raw text is kept because it is also the failure
// message that tells the table's rows apart.
struct IntCase {
  const char* json;
  std::int64_t damage;
};

TEST(ItemNumberReadersTest, IntegerReaderTruncatesParsesTextAndDefaultsOnGarbage) {
  // Fractions are cut towards zero, so -7.9 gives -7 and not the floor, -8. Text counts only if
  // all of it is a whole number, blanks around it aside: " 12 " gives 12, but "12.5" gives 0
  // rather than 12. A number beyond the range stops at INT64_MAX, where a plain cast from double
  // would be undefined.
  const IntCase cases[] = {
      {R"({"name": "x", "damage": 7.9})", 7},           {R"({"name": "x", "damage": -7.9})", -7},
      {R"({"name": "x", "damage": "12"})", 12},         {R"({"name": "x", "damage": " 12 "})", 12},
      {R"({"name": "x", "damage": "abc"})", 0},         {R"({"name": "x", "damage": "12.5"})", 0},
      {R"({"name": "x", "damage": true})", 0},          {R"({"name": "x", "damage": null})", 0},
      {R"({"name": "x", "damage": 1e300})", INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(itemFrom(c.json).damage, c.damage) << c.json;
}

// Unlike the integer reader, which turns garbage into 0, the double reader throws on text that is
// no number and on a bool. Numeric text is still accepted, so "1.5" reads as 1.5.
TEST(ItemNumberReadersTest, DoubleReaderParsesTextAndFailsOnGarbage) {
  EXPECT_DOUBLE_EQ(itemFrom(R"({"name": "x", "regenHpPercentPerTick": "1.5"})").regenHpPercentPerTick, 1.5);
  EXPECT_DOUBLE_EQ(itemFrom(R"({"name": "x", "regenHpPercentPerTick": 2})").regenHpPercentPerTick, 2.0);
  EXPECT_THROW(itemFrom(R"({"name": "x", "regenHpPercentPerTick": "abc"})"), ContentError);
  EXPECT_THROW(itemFrom(R"({"name": "x", "regenHpPercentPerTick": true})"), ContentError);
  // A null is a key left empty, not a value of the wrong kind: the default holds.
  EXPECT_DOUBLE_EQ(itemFrom(R"({"name": "x", "regenManaPercentPerTick": null})").regenManaPercentPerTick, 0.0);
}

TEST(ItemDataTest, KindsNamesAndGroups) {
  // Kind names match by exact case: "Weapon" is an unknown text and falls back to generic, just as
  // a missing key does. A kind that is no text at all is an error instead, as the 3 further down
  // shows.
  EXPECT_EQ(itemFrom(R"({"name": "x", "kind": "Weapon"})").kind, ItemKind::generic);
  EXPECT_EQ(itemFrom(R"({"name": "x"})").kind, ItemKind::generic);
  // The group is kept or dropped by the kind. The same "group": 3 stays 3 on a ring and becomes 0
  // on a scroll, so changing an item's kind can take it out of its group.
  EXPECT_EQ(itemFrom(R"({"name": "x", "kind": "ring", "group": 3})").group, 3);
  EXPECT_EQ(itemFrom(R"({"name": "x", "kind": "scroll", "group": 3})").group, 0);
  // The name is the one key an item can't do without: leaving it out throws, and so does a number
  // in its place. The id may be left out, as the other items here show.
  EXPECT_THROW(itemFrom(R"({"id": 1})"), ContentError);
  EXPECT_THROW(itemFrom(R"({"name": 5})"), ContentError);
  EXPECT_THROW(itemFrom(R"({"name": "x", "kind": 3})"), ContentError);
  EXPECT_THROW(itemFrom(R"({"name": "x", "usesAmmo": "yes"})"), ContentError);
  // Without a sprite of its own an item is drawn by its id, so id 5 gives sprite 5. The balance
  // entry keeps the same gap as nullopt.
  EXPECT_EQ(itemFrom(R"({"id": 5, "name": "x"})").spriteId, 5);
  EXPECT_EQ(toString(ItemKind::rune), "ItemKind.rune");
  EXPECT_EQ(itemFrom(R"({"id": 288, "name": "Draught", "kind": "healing"})").toString(),
            "ItemData{id: 288, name: Draught, kind: ItemKind.healing}");
}

// Held poses come from their own table: the pose keys an item object may
// carry are read past whatever their type, and change nothing of the item.
TEST(ItemDataTest, HeldPoseKeysInAnItemAreNotPartOfIt) {
  const ItemData plain = itemFrom(R"({"id": 8725, "name": "Axe", "kind": "weapon", "damage": 9})");
  const ItemData posed =
      itemFrom(R"({"id": 8725, "name": "Axe", "kind": "weapon", "damage": 9, "heldX": "left", "heldGripX": 3,)"
               R"( "heldY": null, "heldGripY": [1], "heldRotation": 0.5, "heldMirrorVertical": "yes"})");
  // toString shows only the id, name and kind, so equal texts alone would not prove the items
  // alike. The damage and the sheet position are compared one by one for that reason.
  EXPECT_EQ(posed.toString(), plain.toString());
  EXPECT_EQ(posed.damage, plain.damage);
  EXPECT_EQ(posed.resolvedWeaponSheetCol(), plain.resolvedWeaponSheetCol());
  EXPECT_EQ(posed.resolvedWeaponSheetRow(), plain.resolvedWeaponSheetRow());
}

// A sheet position comes from the item's id unless the item names one. Row and column are settled
// separately, so either can be overridden alone.
TEST(ItemDataTest, WeaponSheetPositions) {
  const ItemData a = itemFrom(R"({"id": 8725, "name": "x"})");
  EXPECT_EQ(a.resolvedWeaponSheetRow(), 1);
  EXPECT_EQ(a.resolvedWeaponSheetCol(), 1);
  // Only the column is given, so 5 replaces the derived column 1 while the row is still the 1 that
  // id 8725 gives.
  const ItemData b = itemFrom(R"({"id": 8725, "name": "x", "weaponSheetCol": 5})");
  EXPECT_EQ(b.resolvedWeaponSheetRow(), 1);
  EXPECT_EQ(b.resolvedWeaponSheetCol(), 5);
  // Id 9180 gives no position by itself, so there is nothing to fill a half from: a row alone
  // leaves the item off the sheet, and only row and column together put it there.
  EXPECT_FALSE(itemFrom(R"({"id": 9180, "name": "x"})").usesWeaponSheet());
  EXPECT_FALSE(itemFrom(R"({"id": 9180, "name": "x", "weaponSheetRow": 2})").usesWeaponSheet());
  EXPECT_TRUE(itemFrom(R"({"id": 9180, "name": "x", "weaponSheetRow": 2, "weaponSheetCol": 3})").usesWeaponSheet());
}

TEST(ItemDataTest, AttackElementIsALowerCaseNameOtherThanPhysical) {
  // Every unusable value reads as no element and none throws, not even the number 4, although a
  // number as "kind" does. "physical" also reads as no element, so callers see a value only where
  // the attack differs from a plain one.
  const std::pair<const char*, std::optional<DamageElement>> cases[] = {
      {R"({"name": "x", "attackElement": "physical"})", std::nullopt},
      {R"({"name": "x", "attackElement": "Fire"})", std::nullopt},
      {R"({"name": "x", "attackElement": ""})", std::nullopt},
      {R"({"name": "x", "attackElement": 4})", std::nullopt},
      {R"({"name": "x", "attackElement": "fire"})", DamageElement::fire},
  };
  for (const auto& [json, element] : cases) EXPECT_EQ(itemFrom(json).attackElement, element) << json;
}

TEST(ItemDataTest, WeaponFamilyFromFileNameAndAmmunition) {
  // The name and the ammunition flag both lead to a family: "Old Bow" is distance by its name,
  // "Sling" by usesAmmo. "Battle Axe" becomes the two-handed axe without any twoHanded key, while
  // "Blade" needs that key to become sword2h.
  EXPECT_EQ(itemFrom(R"({"name": "Old Bow", "kind": "weapon"})").weaponFamily, WeaponFamily::distance);
  EXPECT_EQ(itemFrom(R"({"name": "Sling", "kind": "weapon", "usesAmmo": true})").weaponFamily, WeaponFamily::distance);
  EXPECT_EQ(itemFrom(R"({"name": "Battle Axe", "kind": "weapon"})").weaponFamily, WeaponFamily::axe2h);
  EXPECT_EQ(itemFrom(R"({"name": "Blade", "kind": "weapon", "twoHanded": true})").weaponFamily, WeaponFamily::sword2h);
  // The family text "Swords_2H" does not make this a two-handed sword; the item ends up as a plain
  // sword.
  EXPECT_EQ(itemFrom(R"({"name": "Stick", "kind": "weapon", "weaponFamily": "Swords_2H"})").weaponFamily,
            WeaponFamily::sword);
  // The kind is asked before the name: a helmet called "Sword" has no weapon family at all.
  EXPECT_EQ(itemFrom(R"({"name": "Sword", "kind": "helmet"})").weaponFamily, std::nullopt);
  // Both are bows of kind weapon. The one with id 8701 is not limited to enhancing, the one
  // without an id is.
  EXPECT_TRUE(itemFrom(R"({"name": "Old Bow", "kind": "weapon"})").supportsEnhanceOnly());
  EXPECT_FALSE(itemFrom(R"({"id": 8701, "name": "Bow", "kind": "weapon"})").supportsEnhanceOnly());
}

TEST_F(CatalogTest, SheetClassificationGivesHandednessToTheCatalogButNotToTheBalance) {
  // The stub answers every tile alike, so the result doesn't depend on which row and column id
  // 8730 leads to. It calls the tile a two-handed axe, which neither the name "Cleaver" nor any
  // key of the item says.
  ItemImport::setWeaponSheetClassifier([](std::int64_t, std::int64_t) -> std::optional<WeaponSheetTileClass> {
    return WeaponSheetTileClass{WeaponFamily::axe2h, true};
  });
  ItemImport::ingestDocument(R"({"items": [{"id": 8730, "name": "Cleaver", "kind": "weapon"}]})", "t.json", false);
  // The classifier is shared static state. It is taken out as soon as the document is ingested,
  // because items of later tests would otherwise be classified by this stub too.
  ItemImport::setWeaponSheetClassifier(nullptr);
  EXPECT_TRUE(ItemImport::byId(8730)->twoHanded);
  EXPECT_EQ(ItemImport::byId(8730)->weaponFamily, WeaponFamily::axe2h);
  // Ingesting fills both catalogs, but the balance goes by the document's own keys. With no
  // "twoHanded" in the item it answers false even where the tile made the catalog say true.
  EXPECT_FALSE(ItemBalanceData::twoHanded(8730));
}

TEST_F(CatalogTest, ItemWithoutNameFailsTheLoadNamingFileAndRecordAndKeepsEarlierItems) {
  put("assets/import/items.json", R"({"items": [{"id": 1, "name": "First"}, {"id": 2}, {"id": 3, "name": "Third"}]})");
  // The two other files are present and empty, so the nameless item is the only thing that can
  // fail this load.
  put("assets/import/armor_items.json", R"({"items": []})");
  put("assets/import/item_looks.json", R"({"looks": []})");
  // This load does not throw on bad content: the failure is read from isLoaded and lastError.
  // Items enter one at a time, so item 1 is already stored when item 2 fails, and item 3 is never
  // reached. Callers must ask isLoaded, since finding an item proves nothing about the load.
  ItemImport::load();
  EXPECT_FALSE(ItemImport::isLoaded());
  EXPECT_EQ(ItemImport::lastError(), "assets/import/items.json: item 2: \"name\" must be a text");
  EXPECT_NE(ItemImport::byId(1), nullptr);
  EXPECT_EQ(ItemImport::byId(3), nullptr);
  EXPECT_FALSE(CatalogBootstrap::isLoaded());
}

// ingestDocument feeds both readers from the same record. The catalog reader turns the text "7"
// into a number, the balance reader refuses it, and the stricter one decides whether the document
// passes.
TEST_F(CatalogTest, TextIdReadsInTheCatalogButFailsTheBalance) {
  EXPECT_NO_THROW((void)ItemData::fromJson(Json::parse(R"({"id": "7", "name": "x"})")));
  // EXPECT_THROW would check only the type. Catching the error by hand lets the whole message be
  // compared, and FAIL covers the case where nothing is thrown.
  try {
    ItemImport::ingestDocument(R"({"items": [{"id": "7", "name": "x"}]})", "assets/import/items.json", false);
    FAIL();
  } catch (const ContentError& e) {
    // The label is the record's id as it stands in the file, quotes included, and not its position
    // in the list: this is the first item and is still called item "7".
    EXPECT_EQ(std::string(e.what()), "assets/import/items.json: item \"7\": \"id\" must be a number, not a text");
  }
}

TEST_F(CatalogTest, LaterFileRedefinesAnItemInItsPlace) {
  ItemImport::ingestDocument(R"({"items": [{"id": 1, "name": "A"}, {"id": 2, "name": "B"}]})", "a.json", false);
  // The second document is a bare list instead of an object with "items"; both shapes are read.
  // Item 1 is replaced as a whole and the map keeps two entries, with item 1 still first.
  ItemImport::ingestDocument(R"([{"id": 1, "name": "A2", "kind": "ring", "group": 4}])", "b.json", true);
  // A fatal check, because the next lines dereference begin().
  ASSERT_EQ(ItemImport::importedItems().size(), 2u);
  EXPECT_EQ(ItemImport::importedItems().begin()->second.name, "A2");
  EXPECT_EQ(ItemBalanceData::byId().begin()->second.group, 4);
  EXPECT_EQ(ItemImport::idsInGroup(4), std::vector<std::int64_t>{1});
  // Item 2 has no group and so reads as group 0, yet asking for group 0 finds nothing in either
  // catalog: 0 stands for "no group" and is never a group with members.
  EXPECT_TRUE(ItemImport::idsInGroup(0).empty());
  EXPECT_TRUE(ItemBalanceData::idsInGroup(0).empty());
}

TEST_F(CatalogTest, DataListGivesOnlyProvisionalBalanceEntries) {
  // Under "data" the same record means less than under "items": the healing amount reaches the
  // balance entry, but the damage of 9 stays 0 and the name stays empty.
  ItemImport::ingestDocument(R"({"data": [{"id": 5, "name": "x", "kind": "healing", "healHp": 30, "damage": 9}]})",
                             "d.json", false);
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->healHp, 30);
  EXPECT_EQ(e->damage, 0);
  EXPECT_EQ(e->name, "");
}

// Variants are counted within one kind, subclass and group, plain items first and unique ones
// after them. In light helmets of group 3 that gives 700 index 0, 800 index 1 and the unique 500
// index 2, although 500 has the lowest id.
TEST_F(CatalogTest, LooksAreUnusedAndNeverTakePartInVariantNumbering) {
  ItemImport::ingestDocument(R"({"items": [
      {"id": 500, "name": "a", "kind": "helmet", "armorSubclass": "light", "group": 3, "unique": true},
      {"id": 700, "name": "b", "kind": "helmet", "armorSubclass": "light", "group": 3},
      {"id": 800, "name": "c", "kind": "helmet", "armorSubclass": "light", "group": 3},
      {"id": 900, "name": "d", "kind": "helmet", "armorSubclass": "light", "group": 4},
      {"id": 940, "name": "e", "kind": "ring", "armorSubclass": "light", "group": 3},
      {"id": 950, "name": "f", "kind": "ring", "armorSubclass": "light", "group": 3}]})",
                             "a.json", false);
  // Id 600 lies below 700 on purpose: if looks were counted, it would take index 0 and push 700 to
  // 1 and 800 to 2. The "unused": false checks that a look is unused whatever its record says.
  ItemImport::ingestDocument(R"({"looks": [{"id": 600, "name": "l", "kind": "helmet", "armorSubclass": "light",
                                             "group": 3, "unused": false}]})",
                             "l.json", false);
  EXPECT_TRUE(ItemImport::byId(600)->unused);
  EXPECT_TRUE(ItemBalanceData::entryFor(600)->unused);
  EXPECT_EQ(ItemImport::gearVariantIndex(700), 0);
  EXPECT_EQ(ItemImport::gearVariantIndex(800), 1);
  EXPECT_EQ(ItemImport::gearVariantIndex(500), 2);
  // Each gear group numbers its own; a ring has no gear sheet to vary on.
  EXPECT_EQ(ItemImport::gearVariantIndex(900), 0);
  // Item 940 is a ring with the same subclass and group, so 950 would get index 1 if rings were
  // numbered.
  EXPECT_EQ(ItemImport::gearVariantIndex(950), 0);
  // A look and an unknown id both answer 0, the same as a first variant. An index of 0 therefore
  // doesn't tell that the item exists or is numbered.
  EXPECT_EQ(ItemImport::gearVariantIndex(600), 0);
  EXPECT_EQ(ItemImport::gearVariantIndex(12345), 0);
}

TEST_F(CatalogTest, RetiredItemsReachTheRetirementLookup) {
  put("assets/import/items.json",
      R"({"items": [{"id": 4242, "name": "Old", "retired": true}, {"id": 4243, "name": "New"}]})");
  put("assets/import/armor_items.json", "[]");
  put("assets/import/item_looks.json", R"({"looks": []})");
  // The full load is what is tested here: the retired flag has to travel from the item file to a
  // lookup outside the catalog.
  ItemImport::load();
  EXPECT_TRUE(isRetiredItemId(4242));
  EXPECT_FALSE(isRetiredItemId(4243));
}

TEST_F(CatalogTest, ForgeRecipeItemsAreBoundClasses) {
  put("assets/import/items.json", R"({"items": [{"id": 10101, "name": "Pattern", "kind": "scroll",
      "forgeRecipe": {"type": "base", "group": 2}}, {"id": 10102, "name": "Plain", "kind": "scroll"}]})");
  put("assets/import/armor_items.json", "[]");
  put("assets/import/item_looks.json", R"({"looks": []})");
  ItemImport::load();
  // Both items are scrolls, so it is the forge recipe and not the kind that binds 10101. An id
  // that no file names is not bound.
  EXPECT_TRUE(BoundItemClasses::isBoundClass(10101));
  EXPECT_FALSE(BoundItemClasses::isBoundClass(10102));
  EXPECT_FALSE(BoundItemClasses::isBoundClass(99));
}

TEST(ItemBalanceTest, EntryReadingRules) {
  // The second argument says whether the record is a look. It is false throughout except where the
  // look rule itself is tested, because true forces unused on.
  const auto entry = [](const char* json) { return ItemBalanceEntry::fromJson(Json::parse(json), false); };
  EXPECT_EQ(entry(R"({"id": 1, "kind": "ring", "group": 3})").group, 3);
  EXPECT_EQ(entry(R"({"id": 1, "kind": "scroll", "group": 3})").group, 0);
  EXPECT_EQ(entry(R"({"id": 1, "kind": "weapon", "armorSubclass": "light"})").armorSubclass, std::nullopt);
  EXPECT_EQ(entry(R"({"id": 1, "kind": "boots", "armorSubclass": "light"})").armorSubclass, "light");
  // Not every wrong type is an error: a text for twoHanded reads as false and a text for onHit as
  // no effects, while a text for damage throws.
  EXPECT_FALSE(entry(R"({"id": 1, "twoHanded": "true"})").twoHanded);
  EXPECT_TRUE(entry(R"({"id": 1, "onHit": "burn"})").onHit.empty());
  // Bad effects are dropped one by one. The unknown kind and the bare 3 go, and the burn effect
  // before them stays.
  EXPECT_EQ(entry(R"({"id": 1, "onHit": [{"kind": "burn", "percent": 5}, {"kind": "nope"}, 3]})").onHit.size(), 1u);
  EXPECT_EQ(entry(R"({"id": 1.9, "stackSize": 20.7})").stackSize, 20);
  // The multiplier defaults to 1, which leaves a product unchanged; a default of 0 would wipe it
  // out.
  EXPECT_EQ(entry(R"({"id": 1})").expMultiplier, 1);
  EXPECT_EQ(entry(R"({"id": 1})").spriteId, std::nullopt);
  EXPECT_TRUE(ItemBalanceEntry::fromJson(Json::parse(R"({"id": 1, "unused": false})"), true).unused);
  // Numeric text is refused here, although the catalog reader takes "damage": "12" as 12. An item
  // can thus be fine for one reader and fail in the other.
  EXPECT_THROW(entry(R"({"id": 1, "damage": "3"})"), ContentError);
  EXPECT_THROW(entry(R"({"id": 1, "requiredLevel": "3"})"), ContentError);
  EXPECT_THROW(entry(R"({"id": 1, "weaponFamily": 3})"), ContentError);
}

// The three forge readers answer in two ways: a well-formed definition that can't be used gives an
// empty optional, a value of the wrong type throws. Callers have to handle both.
TEST(ItemBalanceTest, ForgeDefinitions) {
  const auto material = [](const char* json) { return ForgeMaterialDef::fromJson(Json::parse(json)); };
  EXPECT_EQ(material(R"({"land": "kemet", "band": 2})")->land, ForgeLand::kemet);
  EXPECT_TRUE(material(R"({"land": "kemet", "band": 2, "type": "essence"})")->isEssence);
  EXPECT_FALSE(material(R"({"land": "kemet", "band": 5})"));
  EXPECT_FALSE(material(R"({"land": "Kemet", "band": 2})"));
  EXPECT_THROW((void)material(R"({"land": "kemet", "band": "2"})"), ContentError);

  const auto sigil = [](const char* json) { return SigilRecipeDef::fromJson(Json::parse(json)); };
  // An item listed twice voids the recipe; the counts are not added up to 3. One entry that is no
  // object also voids the whole list, where onHit would just skip it.
  EXPECT_FALSE(sigil(R"({"inputs": [{"itemId": 5, "count": 2}, {"itemId": 5, "count": 1}]})"));
  EXPECT_FALSE(sigil(R"({"inputs": []})"));
  EXPECT_FALSE(sigil(R"({"inputs": [{"itemId": 5, "count": 2}, 7]})"));
  EXPECT_THROW((void)sigil(R"({"inputs": [{"itemId": "5", "count": 2}]})"), ContentError);
  const auto ok = sigil(R"({"inputs": [{"itemId": 6, "count": 2}, {"itemId": 5, "count": 1}]})");
  ASSERT_TRUE(ok);
  // The inputs keep the order of the file, 6 before 5, and are not sorted by id.
  EXPECT_EQ(ok->inputs, (std::vector<std::pair<std::int64_t, std::int64_t>>{{6, 2}, {5, 1}}));

  const auto recipe = [](const char* json) { return ForgeRecipeDef::fromJson(Json::parse(json)); };
  // The group is truncated before it is judged: 2.9 becomes 2 and passes, 0.5 becomes 0 and the
  // recipe is refused.
  EXPECT_EQ(recipe(R"({"type": "passive", "group": 2.9, "rite": "r"})")->group, 2);
  EXPECT_FALSE(recipe(R"({"type": "base", "group": 0.5})"));
  EXPECT_FALSE(recipe(R"({"type": "other", "group": 3})"));
  EXPECT_THROW((void)recipe(R"({"type": "base", "group": 3, "quest": 4})"), ContentError);
}

// ItemDisplay looks items up by id in the static catalog, so the items must be ingested before any
// test body runs. They cover a weapon on the sheet and one off it, a unique and a plain necklace,
// armor, potions and a scroll.
class ItemDisplayTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ItemImport::ingestDocument(R"({"items": [
        {"id": 8701, "name": "Steel Sword", "kind": "weapon", "damage": 10, "group": 3},
        {"id": 288, "name": "Draught", "kind": "healing", "healHp": 50, "healHpPercentOfMax": 10},
        {"id": 289, "name": "Tonic", "kind": "healing", "healHp": 20, "healMana": 30},
        {"id": 530, "name": "Amber Pendant", "kind": "necklace", "unique": true, "group": 2},
        {"id": 531, "name": "Copper Locket", "kind": "necklace", "group": 2},
        {"id": 600, "name": "Iron Helm", "kind": "helmet", "armor": 10, "group": 3},
        {"id": 70, "name": "Scroll", "kind": "scroll", "damage": 9},
        {"id": 71, "name": "Club", "kind": "weapon", "damage": 9}]})",
                               "d.json", false);
  }
};

TEST_F(ItemDisplayTest, NamesCarryTheEnhancementOfItemsThatTakeIt) {
  EXPECT_EQ(ItemDisplay::nameForId(123456), "Item 123456");
  // The material word "Steel" is cut from the sword's name, and a level of 0 adds no suffix.
  EXPECT_EQ(ItemDisplay::nameForId(8701, 3), "Sword +3");
  EXPECT_EQ(ItemDisplay::nameForId(8701), "Sword");
  EXPECT_EQ(ItemDisplay::nameForId(530, 2), "Amber Pendant +2");
  // A plain necklace takes no enhancement, so the level passed in is ignored; the unique 530 of
  // the same kind and group shows its +2.
  EXPECT_EQ(ItemDisplay::nameForId(531, 2), "Copper Locket");
  EXPECT_EQ(ItemDisplay::nameForId(600, 1), "Iron Helm +1");
  const CraftedItemData crafted{"Dawnbringer", {}, 0, 0, 0};
  // A crafted name replaces the catalog name and also lets the level show on item 531, which hides
  // it otherwise. An unknown id wins over both: the crafted name and the +4 are dropped.
  EXPECT_EQ(ItemDisplay::name({531, &crafted, 0}), "Dawnbringer");
  EXPECT_EQ(ItemDisplay::name({531, &crafted, 4}), "Dawnbringer +4");
  EXPECT_EQ(ItemDisplay::name({99999, &crafted, 4}), "Item 99999");
}

TEST_F(ItemDisplayTest, CombatStatsAndLabels) {
  EXPECT_EQ(ItemDisplay::combatStatLabelForId(600), "Armor");
  EXPECT_EQ(ItemDisplay::combatStatLabelForId(8701), "Atk");
  // Id 5 is not in the catalog; an unknown item is labelled like a weapon.
  EXPECT_EQ(ItemDisplay::combatStatLabelForId(5), "Atk");
  // The scroll has a damage of 9 in the catalog, but its kind has no combat stat, so the answer is
  // 0.
  EXPECT_EQ(ItemDisplay::combatStatValueForId(70, nullptr, 5), 0);
  EXPECT_EQ(ItemDisplay::combatStatValueForId(71, nullptr, 5), 9) << "an off-sheet weapon is not scaled";
  EXPECT_EQ(ItemDisplay::combatStatValueForId(600, nullptr, 3), 19);
  const CraftedItemData rolled{"R", {}, 0, 110, 0};
  // The 110 in the rolled data takes the sword's damage from 10 to 11, as 110 percent of 10 does.
  EXPECT_EQ(ItemDisplay::combatStatValueForId(8701, &rolled, 0), 11);
  EXPECT_DOUBLE_EQ(ItemDisplay::necklaceRegenPercentForId(530, 20), 6.0);
  EXPECT_DOUBLE_EQ(ItemDisplay::necklaceRegenPercentForId(530, 10), 3.5);
  EXPECT_DOUBLE_EQ(ItemDisplay::necklaceRegenPercentForId(531, 20), 0);
  EXPECT_EQ(ItemDisplay::materialLabelForId(600, 6), "Mythril");
  EXPECT_EQ(ItemDisplay::materialLabelForId(8701, 9), "Emerald");
}

TEST_F(ItemDisplayTest, PotionRestoreLabels) {
  // The flat amount and the share of the maximum are joined in one HP label, while mana gets a
  // label of its own. An item that restores nothing gives an empty list, not an empty text.
  EXPECT_EQ(potionRestoreLabels(*ItemImport::byId(288)), std::vector<std::string>{"+50 HP +10% max"});
  EXPECT_EQ(potionRestoreLabels(*ItemImport::byId(289)), (std::vector<std::string>{"+20 HP", "+30 mana"}));
  EXPECT_TRUE(potionRestoreLabels(*ItemImport::byId(70)).empty());
}

TEST(ItemStatRulesTest, ScaledStatTable) {
  // Each row is base, level, step and result. A base of 0 stays 0 and level 0 returns the base.
  // Small bases still gain at every level: 10 reaches 13 after three levels at step 1. Levels
  // above 20 count as 20, so 25 also gives 522, and results stop at 9999.
  const std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t> cases[] = {
      {10, 3, 1, 13},      {10, 3, 0, 16}, {60, 1, 1, 63}, {100, 10, 3, 168}, {100, 11, 3, 181},  {100, 20, 3, 522},
      {2000, 20, 5, 9950}, {0, 5, 3, 0},   {50, 0, 3, 50}, {100, 25, 3, 522}, {9000, 20, 5, 9999}};
  for (const auto& [base, level, step, want] : cases) {
    EXPECT_EQ(ItemStatRules::scaledStat(base, level, step), want) << base << " " << level << " " << step;
  }
  // The leading blank and both material words go in one call. "Ironwood" is a single word and
  // stays whole.
  EXPECT_EQ(ItemStatRules::stripMaterialPrefix(" Royal Steel Sword"), "Sword");
  EXPECT_EQ(ItemStatRules::stripMaterialPrefix("Ironwood Staff"), "Ironwood Staff");
}

}  // namespace
}  // namespace quill::sim
