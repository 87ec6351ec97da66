/*
 * Checks the arithmetic of periodic regeneration, of the shield granted by overhealing and of
 * lethal hits that leave one health, then plays the necklace rule through a small world. The rules
 * are first called as plain functions with tables of cases, including zero, negative and largest
 * possible inputs. The world test stores two necklaces in the static item catalog, equips actors
 * with them and compares their health after one regeneration tick. The catalog entries have to
 * exist before an item is looked up and are cleared when that world goes away.
 */
#include "sim/combat/regen_rules.h"

#include <gtest/gtest.h>

#include <limits>

#include "imports/item_balance.h"
#include "sim/combat/actor_ticks.h"
#include "sim/items/crafted_item_data.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(NecklaceRegen, PercentRunsFromLowToHighAcrossEnhancementAndGroup) {
  struct Case {
    std::int64_t level, group;
    double percent;
  };
  // The group, held between 2 and 11, sets a low end from 1 to 8 and a high end from 6 to 18. The
  // enhancement level, held between 0 and 20, moves the result from the low to the high end,
  // rounded to two decimals. Group 5 is a third of the way: 1 + 7/3 = 3.33 and 6 + 12/3 = 10.
  const Case cases[] = {
      {0, 2, 1.0},    {20, 2, 6.0},   {0, 1, 1.0},     // group below 2 counts as 2
      {0, 11, 8.0},   {20, 11, 18.0}, {25, 11, 18.0},  // level above 20 counts as 20
      {-3, 11, 8.0},  {0, 99, 8.0},   {10, 2, 3.5},
      {10, 11, 13.0}, {7, 5, 5.67},  // low 3.33, high 10: 3.333 + 6.667 * 0.35
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(NecklaceRegen::percentFor(c.level, c.group), c.percent) << c.level << " " << c.group;
  }
}

// Both conditions are needed: a plain necklace gives nothing, and neither does a unique ring.
TEST(NecklaceRegen, OnlyAUniqueNecklaceRegenerates) {
  EXPECT_DOUBLE_EQ(NecklaceRegen::percentForItem(20, 11, ItemKind::necklace, true), 18.0);
  EXPECT_DOUBLE_EQ(NecklaceRegen::percentForItem(20, 11, ItemKind::necklace, false), 0.0);
  EXPECT_DOUBLE_EQ(NecklaceRegen::percentForItem(20, 11, ItemKind::ring, true), 0.0);
}

TEST(NecklaceRegen, CraftedRollScalesThePercentToTwoDecimals) {
  // Without craft data the percent passes through untouched. A roll is itself a percentage, so 100
  // changes nothing either.
  EXPECT_DOUBLE_EQ(NecklaceRegen::rolled(std::nullopt, 4.86), 4.86);
  CraftedItemData craft;
  craft.name = "Dawn";
  craft.roll = 100;
  EXPECT_DOUBLE_EQ(NecklaceRegen::rolled(craft, 4.86), 4.86);
  craft.roll = 115;
  EXPECT_DOUBLE_EQ(NecklaceRegen::rolled(craft, 4.86), 5.59);  // 5.589
  craft.roll = 0;                                              // no roll counts as 100, the skin adds 30
  craft.skin = 4;
  EXPECT_DOUBLE_EQ(NecklaceRegen::rolled(craft, 8.0), 10.4);
}

TEST(NecklaceRegen, PercentAndLabelText) {
  EXPECT_EQ(NecklaceRegen::formatPercent(3.5), "3.5");
  EXPECT_EQ(NecklaceRegen::formatPercent(6.0), "6");
  EXPECT_EQ(NecklaceRegen::formatPercent(4.86), "4.86");
  EXPECT_EQ(NecklaceRegen::formatPercent(10.0), "10");
  EXPECT_EQ(NecklaceRegen::formatPercent(0.0), "0");
  EXPECT_EQ(NecklaceRegen::label(2.5), "+2.5% HP & MP/tick");
}

TEST(RegenMaths, GainsAndDrainsFromMaxima) {
  EXPECT_EQ(regenGainFromMaxPercent(24), 0);  // 0.48
  EXPECT_EQ(regenGainFromMaxPercent(25), 1);  // 0.5 rounds away from zero
  EXPECT_EQ(regenGainFromMaxPercent(1000), 20);
  EXPECT_EQ(regenGainFromMaxPercent(0), 0);
  EXPECT_EQ(regenGainFromMaxPercent(-500), 0);
  // Just the sign is checked: 2 % of the largest integer must not overflow into a negative gain.
  EXPECT_GT(regenGainFromMaxPercent(kMax), 0);

  EXPECT_EQ(manaDrainFromMaxPercent(200, 5), 10);
  EXPECT_EQ(manaDrainFromMaxPercent(30, 5), 2);  // 1.5
  EXPECT_EQ(manaDrainFromMaxPercent(0, 50), 0);
  EXPECT_EQ(manaDrainFromMaxPercent(-10, 50), 0);

  EXPECT_DOUBLE_EQ(effectiveRegenPerTick(4, 1), 1.0);
  EXPECT_DOUBLE_EQ(effectiveRegenPerTick(4, 2.5), 2.5);
  EXPECT_DOUBLE_EQ(effectiveRegenPerTick(4, -3), 0.0);  // a negative world rate never drains
}

TEST(RegenMaths, AmountText) {
  struct Case {
    double value;
    const char* text;
  };
  // Amounts are shown with at most one decimal, 1.26 as "1.3" and 12.04 as "12", yet 0.25 keeps
  // both of its decimals. Values that are not finite print as "0".
  const Case cases[] = {{0.25, "0.25"}, {1.5, "1.5"}, {3, "3"},     {0, "0"},      {1.26, "1.3"},
                        {12.04, "12"},  {0.5, "0.5"}, {0.1, "0.1"}, {2.74, "2.7"}, {-2, "-2"}};
  for (const Case& c : cases) EXPECT_EQ(formatRegenAmount(c.value), c.text) << c.value;
  EXPECT_EQ(formatRegenAmount(std::numeric_limits<double>::quiet_NaN()), "0");
  EXPECT_EQ(formatRegenAmount(std::numeric_limits<double>::infinity()), "0");
}

TEST(OverhealShield, GrantIsCappedAtMaximumHealth) {
  struct Case {
    std::int64_t amount, current, maxHp, shield;
  };
  // The new shield is current plus amount, kept between 0 and maximum health: 80 + 50 is held at
  // 100. A negative amount adds nothing, a current shield of 140 is lowered to 100, and a maximum
  // of zero or less gives no shield. Adding 5 to -20 gives 0, not 5, and two largest integers must
  // not overflow.
  const Case cases[] = {
      {50, 80, 100, 100}, {10, 20, 100, 30},  {50, 80, 0, 0},           {50, 80, -5, 0},  {0, 40, 100, 40},
      {-9, 40, 100, 40},  {0, 140, 100, 100}, {kMax, kMax, kMax, kMax}, {5, -20, 100, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grantedOverhealShield(c.amount, c.current, c.maxHp), c.shield)
        << c.amount << " " << c.current << " " << c.maxHp;
  }
}

TEST(OverhealShield, BarFraction) {
  EXPECT_DOUBLE_EQ(overhealShieldFraction(100, 25), 0.25);
  EXPECT_DOUBLE_EQ(overhealShieldFraction(100, 250), 1.0);
  EXPECT_DOUBLE_EQ(overhealShieldFraction(0, 25), 0.0);
  EXPECT_DOUBLE_EQ(overhealShieldFraction(100, 0), 0.0);
  // The plain quotient of -1 and -1 would be a full bar, so the signs have to be checked before
  // dividing.
  EXPECT_DOUBLE_EQ(overhealShieldFraction(-1, -1), 0.0);
}

TEST(DenyDeath, LethalHitsLeaveOneHealth) {
  struct Case {
    bool active;
    std::int64_t hp, damage;
    DenyDeathAbsorb out;
  };
  // The result holds the health left, the damage really taken and whether death was denied. With
  // 10 health a hit of 10 takes 9 and sets the flag, while a hit of 9 leaves 1 by itself and does
  // not. Without the effect damage stops at the health there was, so 15 on 10 counts as 10.
  // Negative damage counts as 0, and an actor already at zero or below is not revived.
  const Case cases[] = {
      {true, 1, 10, {1, 0, true}},     {true, 10, 10, {1, 9, true}},    {true, 10, 9, {1, 9, false}},
      {true, 10, 3, {7, 3, false}},    {true, 10, 0, {10, 0, false}},   {false, 10, 15, {0, 10, false}},
      {false, 10, 4, {6, 4, false}},   {false, 10, -5, {10, 0, false}}, {true, 10, -5, {10, 0, false}},
      {true, 50, kMax, {1, 49, true}}, {false, 0, 5, {0, 0, false}},    {false, -5, 5, {0, 0, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(absorbDenyDeathHit(c.active, c.hp, c.damage), c.out) << c.active << " " << c.hp << " " << c.damage;
  }
}

// The world's regeneration reads the necklace's group and enhancement, not
// the definition's own regeneration percent.
struct NecklaceWorld {
  static constexpr std::int64_t kUnique = 7101;
  static constexpr std::int64_t kPlain = 7102;
  TestWorld t;
  NecklaceWorld() {
    add(kUnique, true);
    add(kPlain, false);
    t.addFloor(1, {"#####", "#...#", "#####"});
  }
  // The item catalog is static, so the two necklaces would otherwise still be defined in later
  // tests.
  ~NecklaceWorld() { ItemBalanceData::clear(); }
  // The two entries differ in nothing but the unique flag, so a difference between their wearers
  // comes from that flag alone.
  static void add(std::int64_t id, bool unique) {
    ItemBalanceEntry e;
    e.id = id;
    e.kind = ItemKind::necklace;
    e.group = 11;
    e.unique = unique;
    e.regenHpPercentPerTick = 50;  // what the old rule read; the group rule ignores it
    ItemBalanceData::storeProvisional(e);
  }
  // No class id leaves the actor without a necklace. The id is not checked against the catalog,
  // which allows a case with an undefined item.
  HeadlessActor& wearing(const std::string& id, std::optional<std::int64_t> classId, std::int64_t level) {
    HeadlessActor& a = t.addActor(id, 1, 1, 1);
    if (classId) {
      HeadlessInventoryEntry item;
      item.itemClassId = *classId;
      item.enhanceLevel = level;
      a.equipment[0] = item;
    }
    return a;
  }
};

TEST(NecklaceRegen, WorldUsesTheGroupAndEnhancementRule) {
  NecklaceWorld w;
  EXPECT_TRUE(NecklaceRegen::supports(NecklaceWorld::kUnique));
  EXPECT_FALSE(NecklaceRegen::supports(NecklaceWorld::kPlain));
  // An id with no definition is simply unsupported, and its wearer further down gets 0 percent.
  EXPECT_FALSE(NecklaceRegen::supports(424242));

  HeadlessActor& full = w.wearing("full", NecklaceWorld::kUnique, 20);
  HeadlessActor& plain = w.wearing("plain", NecklaceWorld::kPlain, 20);
  HeadlessActor& bare = w.wearing("bare", std::nullopt, 0);
  HeadlessActor& unknown = w.wearing("unknown", 424242, 20);
  EXPECT_DOUBLE_EQ(NecklaceRegen::percentForActor(full), 18.0);
  EXPECT_DOUBLE_EQ(ActorTicks::regenInputsFor(*w.t.world, full).necklacePercent, 18.0);
  EXPECT_DOUBLE_EQ(ActorTicks::regenInputsFor(*w.t.world, plain).necklacePercent, 0.0);
  EXPECT_DOUBLE_EQ(ActorTicks::regenInputsFor(*w.t.world, bare).necklacePercent, 0.0);
  EXPECT_DOUBLE_EQ(ActorTicks::regenInputsFor(*w.t.world, unknown).necklacePercent, 0.0);

  // One regeneration period: the necklace adds its percent of the maximum on
  // top of what the bare actor gains.
  full.hp = plain.hp = 10;
  // Both start at 10 of 1000 health, so neither reaches the maximum and their basic gain cancels
  // out in the difference. What remains is the necklace's share, 18 % of 1000, which is 180.
  full.maxHp = plain.maxHp = 1000;
  full.mana = full.maxMana = plain.mana = plain.maxMana = 0;
  (void)ActorTicks::tickActorRegen(*w.t.world, full, 4.0);
  (void)ActorTicks::tickActorRegen(*w.t.world, plain, 4.0);
  EXPECT_EQ(full.hp - plain.hp, 180);
}

}  // namespace
}  // namespace quill::sim::testing
