#include <gtest/gtest.h>

#include "imports/item_balance.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/protocol/messages_quest.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

struct Catalog {
  Catalog() {
    add(95001, ItemKind::weapon, [](ItemBalanceEntry& e) {
      e.damage = 20;
      e.weaponFamily = "sword";
      e.armorPenetration = 15;
    });
    add(95002, ItemKind::weapon, [](ItemBalanceEntry& e) {
      e.damage = 12;
      e.weaponFamily = "wand";
      e.manaPerShot = 3;
    });
    add(95003, ItemKind::weapon, [](ItemBalanceEntry& e) {
      e.damage = 10;
      e.usesAmmo = true;
      e.weaponFamily = "distance";
    });
    add(95004, ItemKind::ammo, [](ItemBalanceEntry& e) { e.damage = 4; });
    add(95005, ItemKind::weapon, [](ItemBalanceEntry& e) { e.damage = 0; });
    add(95006, ItemKind::ring, [](ItemBalanceEntry& e) {
      e.regenHpPerTick = 1;
      e.regenHpPercentPerTick = 2;
      e.expMultiplier = 3;
      e.damageBonus = 2;
    });
    add(95007, ItemKind::armor, [](ItemBalanceEntry& e) {
      e.armor = 7;
      e.armorSubclass = "armor";
      e.unique = true;
    });
    add(95008, ItemKind::armor, [](ItemBalanceEntry& e) {
      e.armor = 9;
      e.armorSubclass = "light";
    });
  }
  ~Catalog() { ItemBalanceData::clear(); }
  static void add(std::int64_t id, ItemKind kind, void (*set)(ItemBalanceEntry&)) {
    ItemBalanceEntry e;
    e.id = id;
    e.kind = kind;
    set(e);
    ItemBalanceData::storeProvisional(e);
  }
};

struct SheetWorld {
  Catalog catalog;
  TestWorld t;
  HeadlessActor& a;
  SheetWorld() : a(t.addActor("a", 1, 1, 1)) {}
  void hold(std::int64_t slot, std::int64_t itemClassId, std::optional<CraftedItemData> craft = std::nullopt) {
    a.equipment[slot] = HeadlessInventoryEntry{.itemClassId = itemClassId, .craft = std::move(craft)};
  }
  CombatSheetSnapshot sheet() { return CombatSheetAuthority::rebuild(*t.world, a); }
};

TEST(CombatSheet, TotalDamageTable) {
  {
    SheetWorld w;
    EXPECT_EQ(w.sheet().totalDamage, 5);
    w.a.experience = w.t.world->ports().experienceForLevel(50);
    EXPECT_EQ(w.sheet().level, 50);
    EXPECT_EQ(w.sheet().totalDamage, 15);
    w.hold(4, 95006);
    EXPECT_EQ(w.sheet().totalDamage, 17);
  }
  {
    SheetWorld w;
    w.hold(1, 95001);
    EXPECT_EQ(w.sheet().totalDamage, 25);
    EXPECT_EQ(w.sheet().equippedWeaponDamage, 20);
    EXPECT_EQ(w.sheet().armorPenetration, 15);
  }
  {
    SheetWorld w;
    w.hold(1, 95002);
    EXPECT_EQ(w.sheet().totalDamage, 12);  // a wand has no level term
  }
  {
    SheetWorld w;
    w.hold(1, 95003);
    w.hold(6, 95004);
    EXPECT_EQ(w.sheet().totalDamage, 10 + 4 + 5);
  }
  {
    SheetWorld w;
    w.hold(1, 95005);
    EXPECT_EQ(w.sheet().totalDamage, 5);
  }
}

TEST(CombatSheet, RingsAndCraftedRolls) {
  SheetWorld w;
  CraftedItemData craft;
  craft.name = "Half";
  craft.roll = 80;
  craft.skin = 0;
  w.hold(4, 95006, craft);
  const CombatSheetSnapshot s = w.sheet();
  EXPECT_EQ(s.regenHpPerTick, 1);  // a flat bonus never rolls below 1
  EXPECT_DOUBLE_EQ(s.regenHpPercentPerTick, 1.6);
  EXPECT_EQ(s.expMultiplier, 3);
  EXPECT_EQ(s.proficiencyFor("fire"), 0);
}

using Vitals = std::pair<std::int64_t, std::int64_t>;

TEST(EquippedDefense, VitalsAndArmourTable) {
  EXPECT_EQ(EquippedDefense::vitalBonusFor(7, ItemKind::armor, ArmorSubclass::armor, true), Vitals(4, 4));
  EXPECT_EQ(EquippedDefense::vitalBonusFor(0, ItemKind::armor, ArmorSubclass::armor, true), Vitals(0, 0));
  EXPECT_EQ(EquippedDefense::vitalBonusFor(7, ItemKind::armor, ArmorSubclass::armor, false), Vitals(0, 0));
  EXPECT_EQ(EquippedDefense::vitalBonusFor(10, ItemKind::weapon, std::nullopt, true), Vitals(10, 0));
  EXPECT_EQ(EquippedDefense::vitalBonusFor(6, ItemKind::boots, ArmorSubclass::light, true), Vitals(0, 6));
  CraftedItemData rite;
  rite.name = "Rite";
  rite.passives = {1};
  EXPECT_TRUE(EquippedDefense::isUniqueGear(false, rite));
  EXPECT_FALSE(EquippedDefense::isUniqueGear(true, CraftedItemData{.name = "Plain"}));

  SheetWorld w;
  w.hold(2, 95007);
  w.hold(8, 95008);
  EXPECT_EQ(EquippedDefense::physicalArmor(w.a), 7);  // light pieces give no physical armour
  EXPECT_EQ(EquippedDefense::maxHpBonusFromGear(w.a), 4);
  // A character without a class wears light armour only.
  EXPECT_EQ(EquippedDefense::elementalResistanceArmor(w.a), 9);
  EXPECT_EQ(EquippedDefense::maxManaBonusFromGear(w.a), 0);
}

TEST(EquippedDefense, RaisingAndLoweringTheCapKeepsTheMissingHealth) {
  SheetWorld w;
  const std::int64_t cap = EquippedDefense::gearMaxHp(*w.t.world, w.a);
  w.a.maxHp = cap - 20;
  w.a.hp = cap - 30;
  EquippedDefense::raiseActorMaxHpToClassCap(*w.t.world, w.a);
  EXPECT_EQ(w.a.maxHp, cap);
  EXPECT_EQ(w.a.hp, cap - 10);
  w.a.maxHp = cap + 20;
  w.a.hp = cap + 10;
  EquippedDefense::raiseActorMaxHpToClassCap(*w.t.world, w.a);
  EXPECT_EQ(w.a.hp, cap);
  w.a.hp = 0;
  EquippedDefense::raiseActorMaxHpToClassCap(*w.t.world, w.a);
  EXPECT_EQ(w.a.hp, 0);
}

TEST(CombatSheet, EquippingAWeaponChangesTheNextBlowThroughTheFacade) {
  SheetWorld w;
  w.t.addFloor(1, {"#####", "#...#", "#####"});
  MutableWorldSim sim(*w.t.world);
  const auto events = sim.submitIntent(RequestCombatStateIntent{"a"});
  // The sheet, then the doll tutorial's start for a character that never trained.
  ASSERT_EQ(events.size(), 2u);
  ASSERT_NE(events[0].as<CombatStateEvent>(), nullptr);
  EXPECT_EQ(events[0].as<CombatStateEvent>()->totalDamage, 5);
  ASSERT_NE(events[1].as<StoryFlagsEvent>(), nullptr);
  EXPECT_EQ(events[1].as<StoryFlagsEvent>()->flags, std::vector<std::string>{"tutorial.training_doll.started"});
  w.hold(1, 95001);
  const auto again = sim.submitIntent(RequestCombatStateIntent{"a"});
  EXPECT_EQ(again[0].as<CombatStateEvent>()->totalDamage, 25);
  EXPECT_EQ(w.t.world->combatSheets.get("a")->totalDamage, 25);
}

TEST(CombatSheet, LandedHitsTrainTheirCombatSkill) {
  SheetWorld w;
  WorldCombatPorts ports(*w.t.world);
  ports.grantCombatSkillXp("a", "sword");
  EXPECT_GT(w.a.combatSkills.xpOf(CombatSkill::sword), 0);
  EXPECT_EQ(w.a.combatSkills.xpOf(CombatSkill::fire), 0);
  ports.grantCombatSkillXp("a", "no such skill");
  ports.grantCombatSkillXp("nobody", "sword");
}

}  // namespace
}  // namespace quill::sim::testing
