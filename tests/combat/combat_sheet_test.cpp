#include <gtest/gtest.h>

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/items/gear_rules.h"
#include "sim/items/hotbar_authority.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/server/shard_world.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

struct CombatSheetCatalog {
  CombatSheetCatalog() {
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
    add(95009, ItemKind::trousers, [](ItemBalanceEntry& e) {
      e.armor = 10;
      e.group = 3;
      e.armorSubclass = "heavy";
    });
    add(95010, ItemKind::ring, [](ItemBalanceEntry& e) { e.armor = 4; });
    add(95011, ItemKind::weapon, [](ItemBalanceEntry& e) {
      e.damage = 20;
      e.group = 3;
      e.weaponFamily = "sword";
      e.usesWeaponSheet = true;
    });
  }
  ~CombatSheetCatalog() { ItemBalanceData::clear(); }
  static void add(std::int64_t id, ItemKind kind, void (*set)(ItemBalanceEntry&)) {
    ItemBalanceEntry e;
    e.id = id;
    e.kind = kind;
    set(e);
    ItemBalanceData::storeProvisional(e);
  }
};

struct SheetWorld {
  CombatSheetCatalog catalog;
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

// A forged weapon and a bow grow by their gear group (or 5 %, if more) a
// level, as the item card shows them; a weapon from outside the forge sheet
// keeps its damage, and the ammunition never grows.
TEST(CombatSheet, AnEnhancedWeaponStrikesWithTheDamageOfItsLevel) {
  struct Case {
    std::int64_t weapon;
    std::int64_t level;
    std::int64_t weaponDamage;
  };
  for (const Case c : {Case{95011, 0, 20}, Case{95011, 1, 23}, Case{95011, 3, 29}, Case{95003, 2, 14 + 4},
                       Case{95001, 3, 20}}) {
    SheetWorld w;
    w.hold(1, c.weapon);
    w.hold(6, 95004);
    w.a.equipment[1].enhanceLevel = c.level;
    w.a.equipment[6].enhanceLevel = c.level;
    const CombatSheetSnapshot s = w.sheet();
    EXPECT_EQ(s.equippedWeaponDamage, c.weaponDamage) << c.weapon << " +" << c.level;
    EXPECT_EQ(s.totalDamage, c.weaponDamage + 5) << c.weapon << " +" << c.level;
    EXPECT_EQ(CombatSheetAuthority::combatStateEventFor(*w.t.world, w.a).totalDamage, c.weaponDamage + 5)
        << c.weapon << " +" << c.level;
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

// A worn body piece grows by its gear group (or 5 %, if more) a level, and
// from +11 by a further 2 % up to 11 % a level; the world's defence, the state
// it reports and the figure every piece adds to once all read that armour.
TEST(EquippedDefense, AnEnhancedBodyPieceDefendsWithTheArmourOfItsLevel) {
  struct Case {
    std::int64_t level;
    std::int64_t armour;
  };
  for (const Case c : {Case{0, 10}, Case{1, 13}, Case{3, 19}, Case{11, 44}}) {
    SheetWorld w;
    w.hold(9, 95009);
    w.a.equipment[9].enhanceLevel = c.level;
    EXPECT_EQ(EquippedDefense::physicalArmor(w.a), c.armour) << "+" << c.level;
    CombatSheetAuthority::applyToActor(*w.t.world, w.a);
    EXPECT_EQ(w.a.armor, c.armour) << "+" << c.level;
    EXPECT_EQ(CombatSheetAuthority::combatStateEventFor(*w.t.world, w.a).armor, c.armour) << "+" << c.level;
    EXPECT_EQ(EquippedDefense::wornArmor(w.a), c.armour) << "+" << c.level;
  }

  SheetWorld w;
  w.hold(9, 95009);
  w.hold(2, 95007);
  w.hold(4, 95010);
  w.a.equipment[9].enhanceLevel = 1;
  w.a.equipment[2].enhanceLevel = 2;
  w.a.equipment[4].enhanceLevel = 5;
  // Greaves 13, the medium chest 7 + 2 + 2, the ring's armour as it is.
  EXPECT_EQ(EquippedDefense::physicalArmor(w.a), 13 + 11 + 4);
  w.hold(8, 95008);
  w.a.equipment[8].enhanceLevel = 1;
  // Light armour only resists the elements, grown as the rest.
  EXPECT_EQ(EquippedDefense::physicalArmor(w.a), 13 + 11 + 4);
  EXPECT_EQ(EquippedDefense::elementalResistanceArmor(w.a), 11);
  EXPECT_EQ(EquippedDefense::wornArmor(w.a), 13 + 11 + 4 + 11);
  // A warrior's medium chest resists the elements too, yet is one piece.
  w.a.hunterClassId = "swordsman";
  EXPECT_EQ(EquippedDefense::elementalResistanceArmor(w.a), 11 + 11);
  EXPECT_EQ(EquippedDefense::wornArmor(w.a), 13 + 11 + 4 + 11);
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
  // The tree and the sheet, then the doll tutorial's start for a character
  // that never trained.
  ASSERT_EQ(events.size(), 3u);
  ASSERT_NE(events[0].as<SkillTreeEvent>(), nullptr);
  ASSERT_NE(events[1].as<CombatStateEvent>(), nullptr);
  EXPECT_EQ(events[1].as<CombatStateEvent>()->totalDamage, 5);
  ASSERT_NE(events[2].as<StoryFlagsEvent>(), nullptr);
  EXPECT_EQ(events[2].as<StoryFlagsEvent>()->flags, std::vector<std::string>{"tutorial.training_doll.started"});
  w.hold(1, 95001);
  const auto again = sim.submitIntent(RequestCombatStateIntent{"a"});
  EXPECT_EQ(again[1].as<CombatStateEvent>()->totalDamage, 25);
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

// An administrator's level grant lifts a classless character past level 3:
// it earns a class, the armour that class may not wear goes to the bag (to
// the ground at its feet when the bag is full), the client is told of both,
// and the sheet is built from the gear left.
TEST(HunterIdentity, AClassEarnedByALevelGrantTakesOffTheArmourItForbids) {
  for (const bool fullBag : {false, true}) {
    SCOPED_TRACE(fullBag ? "a full bag" : "a bag with room");
    SheetWorld w;
    w.t.addFloor(1, {"#####", "#...#", "#####"});
    MutableWorldSim sim(*w.t.world);
    ShardWorld::installServerRoutes(sim);
    w.a.isAdmin = true;
    w.a.experience = w.t.world->ports().experienceForLevel(2);
    for (int i = 0; i < 20; ++i) WorldCombatPorts(*w.t.world).grantCombatSkillXp("a", "fire");
    while (fullBag && static_cast<std::int64_t>(w.a.inventory.size()) < w.t.world->bagCapacity(w.a)) {
      w.a.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 95001});
    }
    const std::size_t rowsBefore = w.a.inventory.size();
    w.hold(kSlotBody, 95007);
    const auto events = sim.submitIntent(ChatIntent{"a", "say", "/levelup 2"});
    ASSERT_TRUE(w.a.hunterClassId.has_value());
    ASSERT_FALSE(ArmorEligibility::hunterClassCanWear(w.a.hunterClassId, ArmorSubclass::armor)) << *w.a.hunterClassId;
    EXPECT_FALSE(w.a.equipment.contains(kSlotBody));
    const auto piles = w.t.world->lootOnFloor(1);
    if (fullBag) {
      EXPECT_EQ(w.a.inventory.size(), rowsBefore);
      ASSERT_EQ(piles.size(), 1u);
      EXPECT_EQ(piles[0]->itemClassId, 95007);
    } else {
      ASSERT_EQ(w.a.inventory.size(), 1u);
      EXPECT_EQ(w.a.inventory[0].itemClassId, 95007);
      EXPECT_TRUE(piles.empty());
    }
    std::vector<EventKind> kinds;
    for (const SimEvent& e : events) {
      if (e.is<HunterClassAssignedEvent>() || e.is<EquipmentChangedEvent>() || e.is<GroundLootSpawnedEvent>()) {
        kinds.push_back(e.kind());
      }
    }
    std::vector<EventKind> expected{EventKind::HunterClassAssignedEvent};
    if (fullBag) expected.push_back(EventKind::GroundLootSpawnedEvent);
    expected.push_back(EventKind::EquipmentChangedEvent);
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(w.a.armor, 0) << "the sheet no longer counts the armour";
  }
}

// A grant made straight on the world, as the administrators' tools do, leaves
// the sheet at the new level without waiting for a drain.
TEST(HunterIdentity, AnAdministratorsLevelGrantRebuildsTheSheet) {
  SheetWorld w;
  MutableWorldSim sim(*w.t.world);
  w.a.hunterClassId = "swordsman";  // no class to earn, whose change would rebuild the sheet too
  const auto [events, level] = w.t.world->adminGrantLevels("a", 4);
  EXPECT_EQ(level, 5);
  ASSERT_NE(w.t.world->combatSheets.get("a"), nullptr);
  EXPECT_EQ(w.t.world->combatSheets.get("a")->level, 5);
}

// A fresh request for the combat state re-teaches a class held from level 3
// on, and the passages the character's story already opened.
TEST(HunterIdentity, ACombatStateRequestRepeatsTheClassFromLevelThreeAndBackfillsPassages) {
  struct Case {
    const char* name;
    std::int64_t level;
    bool classTold;
  };
  const Case cases[] = {{"level 2", 2, false}, {"level 3", 3, true}, {"level 9", 9, true}};
  const PassageEntry& passage = PassageCatalog::all().front();
  for (const Case& c : cases) {
    SheetWorld w;
    w.t.addFloor(1, {"#####", "#...#", "#####"});
    MutableWorldSim sim(*w.t.world);
    w.a.experience = w.t.world->ports().experienceForLevel(c.level);
    w.a.hunterClassId = "swordsman";
    w.a.questLog.insert_or_assign(passage.chapterQuestId, QuestProgressEntry{false, 0, false, true});
    const auto events = sim.submitIntent(RequestCombatStateIntent{"a"});
    std::vector<std::string> told;
    std::vector<std::string> flags;
    for (const SimEvent& e : events) {
      if (const auto* k = e.as<HunterClassAssignedEvent>()) told.push_back(k->hunterClassId);
      if (const auto* f = e.as<StoryFlagsEvent>()) flags.insert(flags.end(), f->flags.begin(), f->flags.end());
    }
    EXPECT_EQ(told, c.classTold ? std::vector<std::string>{"swordsman"} : std::vector<std::string>{}) << c.name;
    EXPECT_NE(std::find(flags.begin(), flags.end(), PassageCatalog::flagFor(passage.id)), flags.end()) << c.name;
    EXPECT_TRUE(w.a.storyFlag(PassageCatalog::flagFor(passage.id))) << c.name;
  }
}

// A sheet sent to the world is not taken: the world builds the actor's own,
// and from level 3 a classless actor earns its class on the way.
TEST(HunterIdentity, ASheetSentToTheWorldRebuildsItsOwnAndUnlocksTheClassFromLevelThree) {
  struct Case {
    std::int64_t level;
    bool classEarned;
  };
  for (const Case c : {Case{2, false}, Case{3, true}, Case{7, true}}) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level);
    SheetWorld w;
    w.t.addFloor(1, {"#####", "#...#", "#####"});
    MutableWorldSim sim(*w.t.world);
    w.a.experience = w.t.world->ports().experienceForLevel(c.level);
    for (int i = 0; i < 20; ++i) WorldCombatPorts(*w.t.world).grantCombatSkillXp("a", "fire");
    w.hold(1, 95001);
    const auto events = sim.submitIntent(CombatSheetIntent{.actorId = "a", .level = 99, .totalDamage = 9999});
    ASSERT_NE(w.t.world->combatSheets.get("a"), nullptr);
    EXPECT_EQ(w.t.world->combatSheets.get("a")->level, c.level);
    EXPECT_LT(w.t.world->combatSheets.get("a")->totalDamage, 9999);
    EXPECT_EQ(w.a.hunterClassId.has_value(), c.classEarned);
    std::vector<std::string> told;
    for (const SimEvent& e : events) {
      if (const auto* k = e.as<HunterClassAssignedEvent>()) told.push_back(k->hunterClassId);
    }
    EXPECT_EQ(told, c.classEarned ? std::vector<std::string>{*w.a.hunterClassId} : std::vector<std::string>{});
  }
}

// What a bow is held with does not choose a class, training does: a bow hero
// lifted past level 2 before its first shot has trained nothing and so is a
// brawler; once its arrows have trained distance, the next combat-state
// request moves it to the archer, and from then on the class stays, whatever
// it trains later.
TEST(HunterIdentity, ABowHeroWithoutAShotIsABrawlerUntilItsArrowsTrainDistance) {
  SheetWorld w;
  w.t.addFloor(1, {"#####", "#...#", "#####"});
  MutableWorldSim sim(*w.t.world);
  ShardWorld::installServerRoutes(sim);
  w.a.isAdmin = true;
  w.hold(1, 95003);
  w.hold(6, 95004);
  const auto told = [](const std::vector<SimEvent>& events) {
    std::vector<std::string> ids;
    for (const SimEvent& e : events) {
      if (const auto* k = e.as<HunterClassAssignedEvent>()) ids.push_back(k->hunterClassId);
    }
    return ids;
  };
  EXPECT_EQ(told(sim.submitIntent(ChatIntent{"a", "say", "/levelup 20"})), std::vector<std::string>{"brawler"});
  EXPECT_EQ(w.a.hunterClassId, "brawler");
  EXPECT_EQ(w.t.world->levelOf(w.a), 21);
  // Nothing trained yet: the request only restates the class.
  EXPECT_EQ(told(sim.submitIntent(RequestCombatStateIntent{"a"})), std::vector<std::string>{"brawler"});
  WorldCombatPorts ports(*w.t.world);
  ports.grantCombatSkillXp("a", "distance");
  EXPECT_EQ(told(sim.submitIntent(RequestCombatStateIntent{"a"})), std::vector<std::string>{"archer"});
  EXPECT_EQ(w.a.hunterClassId, "archer");
  for (int i = 0; i < 5; ++i) ports.grantCombatSkillXp("a", "club");
  EXPECT_EQ(told(sim.submitIntent(RequestCombatStateIntent{"a"})), std::vector<std::string>{"archer"});
  EXPECT_EQ(w.a.hunterClassId, "archer");
}

TEST(HunterIdentity, ANewRecordHoldsTheDefaultHotbar) {
  EXPECT_EQ(HeadlessActor("p", 100, 0, 0).hotbarItemIds, HotbarAuthority::defaultSlots());
}

}  // namespace
}  // namespace quill::sim::testing
