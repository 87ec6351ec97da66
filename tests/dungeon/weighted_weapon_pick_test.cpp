// The weighted weapon pick of reward rolls: a family by proficiency, then a
// weapon of it; uniform without proficiency; and the completion reward
// passing the hero's progression into it.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "combat/scripted_random.h"
#include "dungeon/dungeon_rewards.h"
#include "imports/item_balance.h"
#include "instance_fixture.h"
#include "sim/core/random.h"
#include "sim/progression/combat_skill.h"
#include "sim/world/dungeon_completion_rewards.h"
#include "sim/world/weighted_weapon_pick.h"

namespace quill::sim::testing {
namespace {

// Test weapons far from the pack's ids: two swords, an axe, a wand, a bow and a shield-like non-weapon.
constexpr std::int64_t kSwordA = 990001, kSwordB = 990002, kAxe = 990003, kWand = 990004, kBow = 990005, kRing = 990006;

// Puts the test items into the static ItemBalanceData catalog. Tests that pick or look up items
// call it first, so each of them also works when run alone. Calling it again stores the same
// entries under the same ids.
void storeWeapons() {
  const auto weapon = [](std::int64_t id, const char* name, const char* family, bool ammo = false) {
    ItemBalanceEntry e = ItemBalanceEntry::provisional(id, ItemKind::weapon, 0, 0, 1);
    e.name = name;
    e.weaponFamily = family;
    // One parameter sets both this and the two-handed mark, so the bow is the only test weapon
    // with either.
    e.usesAmmo = ammo;
    e.twoHanded = ammo;
    ItemBalanceData::storeProvisional(std::move(e));
  };
  weapon(kSwordA, "Test Blade", "sword");
  weapon(kSwordB, "Test Sabre", "sword");
  weapon(kAxe, "Test Hatchet", "axe");
  weapon(kWand, "Test Wand", "wand");
  weapon(kBow, "Test Bow", "distance", true);
  // The ring is there to make a pool mixed: its kind is not weapon, so it has no family to weigh.
  ItemBalanceEntry ring = ItemBalanceEntry::provisional(kRing, ItemKind::ring, 0, 0, 1);
  ring.name = "Test Ring";
  ItemBalanceData::storeProvisional(std::move(ring));
}

TEST(WeightedWeaponPick, AFamilyWeighsFiveTimesItsSkillLevel) {
  ElementProgression p;
  p.setLevel(CombatSkill::sword, 3);
  p.setLevel(CombatSkill::fire, 4);
  // Fire and ice both feed the wand, but only the higher counts: 6 * 5 = 30, not the 50 of both
  // together. One-handed and two-handed swords share the sword skill, so both weigh 3 * 5 = 15.
  p.setLevel(CombatSkill::ice, 6);
  p.setLevel(CombatSkill::bareHanded, 9);
  struct Case {
    WeaponFamily family;
    std::int64_t weight;
  };
  for (const Case& c : {Case{WeaponFamily::sword, 15}, Case{WeaponFamily::sword2h, 15}, Case{WeaponFamily::axe, 0},
                        Case{WeaponFamily::wand, 30}, Case{WeaponFamily::bareHanded, 45}}) {
    EXPECT_EQ(weaponFamilyWeight(c.family, p), c.weight) << weaponFamilyName(c.family);
  }
}

TEST(WeightedWeaponPick, TheFamilyIsDrawnByWeightThenAWeaponOfIt) {
  storeWeapons();
  ElementProgression p;
  p.setLevel(CombatSkill::sword, 1);  // weight 5
  p.setLevel(CombatSkill::axe, 3);    // weight 15
  const std::vector<std::int64_t> pool{kAxe, kSwordA, kBow, kSwordB};
  struct Case {
    // The roll is scaled by the total of 5 + 15 = 20: 0.74 gives 14.8, still axe, while 0.75 gives
    // exactly 15 and is the first value for sword.
    double familyRoll;  // times the total, 20
    // Scaled by the number of weapons in the chosen family: 0.6 * 2 = 1.2 takes index 1, the
    // second sword. With a single axe, even 0.9 stays at index 0.
    double weaponRoll;
    std::int64_t expected;
  };
  // Families in pool order: axe [0, 15), sword [15, 20); the bow weighs nothing.
  for (const Case& c :
       {Case{0.0, 0.0, kAxe}, Case{0.74, 0.9, kAxe}, Case{0.75, 0.0, kSwordA}, Case{0.99, 0.6, kSwordB}}) {
    ScriptedRandom random({c.familyRoll, c.weaponRoll});
    EXPECT_EQ(pickWeightedWeapon(random, p, pool), c.expected) << c.familyRoll << " " << c.weaponRoll;
    // Both draws are made even when the family holds one weapon, so the number of values taken
    // from the generator does not depend on the family.
    EXPECT_EQ(random.draws, 2);
  }
  // A family without proficiency is never drawn while another has some.
  SeededRandom seeded(5);
  std::set<std::int64_t> seen;
  // The axe family should win about three times in four and the swords share the rest, so 300
  // picks are plenty to see each sword. The seed is fixed, so the result does not vary.
  for (int i = 0; i < 300; ++i) seen.insert(pickWeightedWeapon(seeded, p, pool));
  EXPECT_EQ(seen, (std::set<std::int64_t>{kAxe, kSwordA, kSwordB}));
}

TEST(WeightedWeaponPick, WithoutProficiencyEveryWeaponIsAsLikely) {
  storeWeapons();
  const ElementProgression none;
  const std::vector<std::int64_t> pool{kAxe, kSwordA, kWand};
  // 0.5 * 3 = 1.5, which takes index 1 of the pool.
  ScriptedRandom random({0.5});
  EXPECT_EQ(pickWeightedWeapon(random, none, pool), kSwordA);
  EXPECT_EQ(random.draws, 1) << "one uniform draw, no family roll";
  ScriptedRandom empty({});
  // An empty pool gives id 0 and leaves the generator untouched, so callers have to be ready for a
  // result that is no item.
  EXPECT_EQ(pickWeightedWeapon(empty, none, {}), 0);
  EXPECT_EQ(empty.draws, 0);
}

TEST(WeightedWeaponPick, AWandWeighsTheHighestElement) {
  storeWeapons();
  ElementProgression p;
  // One element is enough to give the wand a weight of 10, while sword and axe weigh 0, so each
  // pick must be the wand.
  p.setLevel(CombatSkill::death, 2);
  SeededRandom seeded(9);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(pickWeightedWeapon(seeded, p, {kSwordA, kWand, kAxe}), kWand);
}

TEST(WeightedWeaponPick, TheRewardRollWeighsOnlyAPoolOfWeapons) {
  storeWeapons();
  ElementProgression p;
  p.setLevel(CombatSkill::axe, 5);
  const WeaponRewardPick pick = weaponRewardPickFor(p);
  SeededRandom seeded(3);
  std::set<std::int64_t> seen;
  for (int i = 0; i < 200; ++i) {
    // Only the axe has weight here, 5 * 5 = 25, so each of the 200 rolls must give it although
    // there are two swords in the pool.
    const auto weapons = DungeonRewards::rollItemChoices({kSwordA, kAxe, kSwordB}, seeded, &pick);
    ASSERT_EQ(weapons.size(), 1u);
    EXPECT_EQ(weapons[0], kAxe);
    // A single ring turns the weighting off for the whole pool, so the sword can appear although
    // its skill is not trained.
    const auto mixed = DungeonRewards::rollItemChoices({kSwordA, kAxe, kRing}, seeded, &pick);
    ASSERT_EQ(mixed.size(), 1u);
    seen.insert(mixed[0]);
  }
  EXPECT_EQ(seen, (std::set<std::int64_t>{kSwordA, kAxe, kRing})) << "a mixed pool is drawn uniformly";
  // An id the catalog does not hold is no weapon.
  EXPECT_FALSE(isWeaponItem(424242));
  EXPECT_FALSE(isWeaponItem(kRing));
  // The family stored as text in the catalog comes back as the enum value.
  EXPECT_EQ(weaponFamilyOfItem(kBow), WeaponFamily::distance);
}

TEST(WeightedWeaponPick, ACompletedRunRewardsTheHerosOwnFamily) {
  storeWeapons();
  DungeonClassDef d = testClass("armoury", 900);
  d.completionRewardItemIds = {kSwordA, kAxe, kSwordB, kWand};
  InstanceWorld iw({d});
  for (int i = 0; i < 10; ++i) {
    // Each hero gets a tile of its own, x 10 to 19 on row 10.
    HeadlessActor& a = iw.player("a" + std::to_string(i), 100, 10 + i, 10);
    // Axe weighs 4 * 5 = 20 and the other families in the reward list weigh 0, so the outcome does
    // not depend on the random draw.
    a.combatSkills.setLevel(CombatSkill::axe, 4);
  }
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back("a" + std::to_string(i));
  // The reward step is called directly with a completed event made by hand, so no dungeon has to
  // be opened or played. The ids must match the actors added above.
  const auto rewards = eventsOf<DungeonRewardGrantedEvent>(
      DungeonCompletionRewardAuthority::grant(iw.world(), InstanceCompletedEvent{"armoury", ids}));
  ASSERT_EQ(rewards.size(), 10u);
  for (const auto& r : rewards) EXPECT_EQ(r->itemClassIds, std::vector<std::int64_t>{kAxe}) << r->actorId;
}

}  // namespace
}  // namespace quill::sim::testing
