// Two-handed weapons, dual-wield bursts and the speed gear grants.
#include <gtest/gtest.h>

#include "imports/item_balance.h"
#include "sim/combat/weapon_handedness.h"
#include "sim/items/gear_speed.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kAxe2h = 95401, kDagger = 95402, kHandRing = 95403, kSword = 95404, kShield = 95405, kBow = 95406,
                       kWand = 95407, kWand2h = 95408;

// Fills the static item table for one test and empties it at the end, so it has to stay in scope
// while items are looked up. Items a test adds later through add are cleared with the rest.
struct Catalog {
  Catalog() {
    add(kAxe2h, ItemKind::weapon, [](ItemBalanceEntry& e) { e.twoHanded = true; });
    add(kDagger, ItemKind::weapon, [](ItemBalanceEntry&) {});
    add(kHandRing, ItemKind::ring, [](ItemBalanceEntry& e) { e.twoHanded = true; });
    add(kSword, ItemKind::weapon, [](ItemBalanceEntry&) {});
    add(kShield, ItemKind::armor, [](ItemBalanceEntry&) {});
    add(kBow, ItemKind::weapon, [](ItemBalanceEntry& e) { e.usesAmmo = true; });
    add(kWand, ItemKind::weapon, [](ItemBalanceEntry& e) { e.manaPerShot = 4; });
    add(kWand2h, ItemKind::weapon, [](ItemBalanceEntry& e) {
      e.manaPerShot = 4;
      e.twoHanded = true;
    });
  }
  ~Catalog() { ItemBalanceData::clear(); }
  // Takes a plain function pointer, so the lambdas passed in cannot capture anything.
  static void add(std::int64_t id, ItemKind kind, void (*set)(ItemBalanceEntry&)) {
    ItemBalanceEntry e;
    e.id = id;
    e.kind = kind;
    set(e);
    ItemBalanceData::storeProvisional(e);
  }
};

TEST(TwoHandedWeapons, SlotsAndMaterialsDoubleForTwoHandedWeaponsOnly) {
  Catalog catalog;
  EXPECT_EQ(TwoHandedWeapons::passiveSlotsFor(kAxe2h), 6);
  EXPECT_EQ(TwoHandedWeapons::passiveSlotsFor(kDagger), 3);
  // No value at all, rather than 0 slots, for an item that is not a weapon and for an id the table
  // does not hold.
  EXPECT_EQ(TwoHandedWeapons::passiveSlotsFor(kHandRing), std::nullopt);
  EXPECT_EQ(TwoHandedWeapons::passiveSlotsFor(424242), std::nullopt);
  EXPECT_FALSE(TwoHandedWeapons::isTwoHanded(kHandRing));  // the flag counts on weapons alone
  EXPECT_EQ(TwoHandedWeapons::materialMultiplierFor(kAxe2h), 2);
  EXPECT_EQ(TwoHandedWeapons::materialMultiplierFor(kWand2h), 2);
  EXPECT_EQ(TwoHandedWeapons::materialMultiplierFor(kDagger), 1);
}

TEST(DualWield, OnlyTwoPlainOneHandedMeleeWeaponsStrikeTwice) {
  Catalog catalog;
  struct Case {
    std::int64_t first, second;
    bool bursts;
  };
  // Each failing pair joins one eligible weapon with one that breaks a single rule: no weapon,
  // uses ammo, costs mana per shot, needs two hands, or is not in the table.
  const Case cases[] = {{kSword, kDagger, true}, {kSword, kShield, false}, {kSword, kBow, false},
                        {kSword, kWand, false},  {kAxe2h, kDagger, false}, {kSword, 424242, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(dualWieldHandEligible(c.first) && dualWieldHandEligible(c.second), c.bursts)
        << c.first << " " << c.second;
  }
}

TEST(GearSpeed, BootsGrowWithTierAndEnhancementAndTimedItemsShowTheirs) {
  // Of the 29, 5 is the item's own bonus and 24 come from the tier of 30 and the enhancement of 9.
  EXPECT_DOUBLE_EQ(GearSpeed::bonusFor(5, 30, ItemKind::boots, 9, 0), 29);
  // Negative tiers and enhancements count as none, so the plain 5 is left.
  EXPECT_DOUBLE_EQ(GearSpeed::bonusFor(5, -3, ItemKind::boots, -1, 0), 5);
  // Other kinds give nothing unless they are timed, and half a second of wear does not count as
  // timed. With 600 seconds the ring gives its own 4, without a share for tier or enhancement.
  EXPECT_DOUBLE_EQ(GearSpeed::bonusFor(4, 10, ItemKind::ring, 3, 0.5), 0);
  EXPECT_DOUBLE_EQ(GearSpeed::bonusFor(4, 10, ItemKind::ring, 3, 600), 4);
  EXPECT_EQ(GearSpeed::label(29.0), "29");
  EXPECT_EQ(GearSpeed::label(7.5), "7.5");
}

TEST(GearSpeed, EquippedBootsSpeedTheWalkOnlyTimedPiecesOfOtherKindsDo) {
  Catalog catalog;
  Catalog::add(95409, ItemKind::boots, [](ItemBalanceEntry& e) { e.speedBonus = 5; });
  Catalog::add(95410, ItemKind::ring, [](ItemBalanceEntry& e) { e.speedBonus = 3; });
  Catalog::add(95411, ItemKind::necklace, [](ItemBalanceEntry& e) {
    e.speedBonus = 4;
    e.wearDurationSeconds = 600;
  });
  TestWorld t;
  t.addFloor(1, std::vector<std::string>(4, std::string(4, '.')));
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  // Measured before anything is worn, so the last check compares the gain and not a fixed walking
  // speed.
  const double bare = t.world->naturalPxPerSec(a);
  a.equipment[9] = HeadlessInventoryEntry{.itemClassId = 95409, .enhanceLevel = 4};
  a.equipment[4] = HeadlessInventoryEntry{.itemClassId = 95410};
  a.equipment[0] = HeadlessInventoryEntry{.itemClassId = 95411};
  // The boots give 5 and 2 more for enhancement level 4, the timed necklace gives 4, and the
  // ring's 3 is left out because it has no wear time. The walk gains the same 11 pixels a second.
  EXPECT_DOUBLE_EQ(equippedSpeedBonus(a.equipment), 5 + 2 + 4);
  EXPECT_DOUBLE_EQ(t.world->naturalPxPerSec(a), bare + 11);
}

}  // namespace
}  // namespace quill::sim::testing
