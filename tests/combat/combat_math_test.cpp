/*
 * Checks the arithmetic of a blow from the roll to the health lost: damage is rolled from a total,
 * scaled by the attacker's proficiency and rank, cut by the defender's armour and resistances,
 * then reduced or split to mana. Each function is called alone with plain numbers, so no world is
 * needed. Fixed random sources pin the ends of a range and seeded ones fill the middle. Rounding,
 * clamping and the order of the steps are what the expected values hold in place.
 */
#include "sim/combat/combat_math.h"

#include <gtest/gtest.h>

#include <limits>

#include "imports/monster_readers.h"
#include "sim/core/random.h"

namespace quill::sim {
namespace {

// A source that answers the same double every time.
class FixedRandom : public Random {
 public:
  explicit FixedRandom(double r) : _r(r) {}
  double nextDouble() override { return _r; }
  // Scales the fixed fraction to the bound, so 0.999999999 picks the last index of a small bound;
  // a bound below 1 gives 0.
  std::int64_t nextInt(std::int64_t bound) override { return bound < 1 ? 0 : static_cast<std::int64_t>(_r * bound); }

 private:
  double _r;
};

// The lookup keeps the address of points, so the number must outlive it; the tests pass a named
// local. The element is ignored, and all of them read the same points.
ProficiencyLookup flat(const std::int64_t& points) {
  return {&points, [](const void* c, DamageElement) { return *static_cast<const std::int64_t*>(c); }};
}

TEST(CombatMath, RollsStayInsideTheirRanges) {
  struct Case {
    const char* name;
    std::int64_t (*roll)(std::int64_t, Random&);
    std::int64_t total;
    std::int64_t lo, hi;
  } const cases[] = {
      {"weapon", &CombatMath::rollWeaponDamage, 100, 40, 159},
      {"melee", &CombatMath::rollMeleeDamage, 100, 20, 80},
      {"creature", &CombatMath::rollDamage, 30, 10, 69},
  };
  for (const Case& c : cases) {
    // The high source stays just under 1, since a random double never reaches 1 itself.
    FixedRandom low(0.0), high(0.999999999);
    EXPECT_EQ(c.roll(c.total, low), c.lo) << c.name;
    EXPECT_EQ(c.roll(c.total, high), c.hi) << c.name;
    SeededRandom rng(42);
    for (int i = 0; i < 2000; ++i) {
      const std::int64_t v = c.roll(c.total, rng);
      ASSERT_GE(v, c.lo) << c.name;
      ASSERT_LE(v, c.hi) << c.name;
    }
  }
}

TEST(CombatMath, AttackKindRollPicksTheFormulaByKind) {
  FixedRandom high(0.999999999);
  for (const char* kind : {"melee", "melee_left", "melee_right", "wand", "ranged"}) {
    // All five weapon kinds share the melee range, whose top for 100 is 80; a wand or bow does not
    // get the weapon roll's 159.
    EXPECT_EQ(CombatMath::rollAttackKindDamage(100, kind, high), 80) << kind;
    EXPECT_EQ(CombatMath::rollAttackKindDamage(0, kind, high), 0) << kind;
  }
  // A kind outside those five uses the creature roll, 10 to 69 for a total of 30.
  EXPECT_EQ(CombatMath::rollAttackKindDamage(30, "spell", high), 69);
  FixedRandom low(0.0);
  EXPECT_EQ(CombatMath::rollAttackKindDamage(30, "spell", low), 10);
}

TEST(CombatMath, OutgoingScalesByProficiencyThenRank) {
  const std::int64_t ten = 10;
  EXPECT_EQ(CombatMath::applyOutgoingDamage(100, DamageElement::fire, flat(ten), 0), 125);
  // Ten points raise 100 to 125, then the 10 % rank boost makes 137.5, which rounds to 138.
  EXPECT_EQ(CombatMath::applyOutgoingDamage(100, DamageElement::fire, flat(ten), 0, {.rankDamageBoostPercent = 10}),
            138);
  // Physical reads the physical rating, not the lookup.
  EXPECT_EQ(CombatMath::applyOutgoingDamage(100, DamageElement::physical, flat(ten), 0), 100);
  EXPECT_EQ(CombatMath::applyOutgoingDamage(100, DamageElement::physical, flat(ten), 4), 110);
  EXPECT_EQ(CombatMath::applyOutgoingDamage(0, DamageElement::fire, flat(ten), 0), 0);
  // A rank boost below 1 is ignored.
  EXPECT_EQ(CombatMath::applyOutgoingDamage(100, DamageElement::fire, flat(ten), 0, {.rankDamageBoostPercent = 0.5}),
            125);
}

TEST(CombatMath, IncomingMitigationTable) {
  CreatureResistanceSheet sheet;
  sheet.fireResistancePercent = 90;
  CreatureResistanceSheet weak;
  weak.fireResistancePercent = -80;
  CreatureResistanceSheet none;
  struct Case {
    const char* name;
    std::int64_t damage;
    DamageElement element;
    const CreatureResistanceSheet* sheet;
    IncomingOptions options;
    // The order shows in the row with 20 armour and 50 %: armour leaves 80 and the percentage 40,
    // whereas the percentage first would leave 30. Penetration shrinks the armour itself, so 50 %
    // of 50 armour still absorbs 25.
    std::int64_t expected;
  } const cases[] = {
      {"penetration above 100 counts as 100",
       100,
       DamageElement::physical,
       &none,
       {.armor = 50, .armorPenetration = 200},
       100},
      {"armour absorbs its share", 100, DamageElement::physical, &none, {.armor = 50}, 50},
      {"half penetration halves the armour",
       100,
       DamageElement::physical,
       &none,
       {.armor = 50, .armorPenetration = 50},
       75},
      {"armour above the hit leaves nothing", 10, DamageElement::physical, &none, {.armor = 50}, 0},
      {"negative penetration counts as 0",
       100,
       DamageElement::physical,
       &none,
       {.armor = 50, .armorPenetration = -9},
       50},
      {"physical percent after armour",
       100,
       DamageElement::physical,
       &none,
       {.armor = 20, .physicalResistancePercent = 50},
       40},
      {"flat elemental armour absorbs first", 10, DamageElement::fire, &none, {.flatElementalResistance = 20}, 0},
      {"resistance 90 counts as 75", 100, DamageElement::fire, &sheet, {}, 25},
      {"resistance -80 counts as -50", 100, DamageElement::fire, &weak, {}, 150},
      {"armour does not stop fire", 100, DamageElement::fire, &none, {.armor = 500}, 100},
      {"nothing below 1", 0, DamageElement::physical, &none, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombatMath::applyIncomingDamage(c.damage, c.element, resistanceLookup(*c.sheet), c.options), c.expected)
        << c.name;
  }
}

TEST(CombatMath, DefenderReductionAndPvp) {
  // Stone skin can bring a hit of 1 down to 0, unlike the reduction between players below, which
  // keeps it at 1.
  EXPECT_EQ(CombatMath::applyDefenderDamageReduction(1, {.stoneSkinActive = true}), 0);
  EXPECT_EQ(CombatMath::applyDefenderDamageReduction(10, {.stoneSkinActive = true}), 3);
  EXPECT_EQ(CombatMath::applyDefenderDamageReduction(100, {.warriorPassiveReductionPercent = 150}), 0);
  // The two reductions multiply: 100 to 80, then 80 to 40. Added together they would leave 30.
  EXPECT_EQ(CombatMath::applyDefenderDamageReduction(
                100, {.classDamageReductionPercent = 20, .warriorPassiveReductionPercent = 50}),
            40);
  EXPECT_EQ(CombatMath::applyPvpDamageReduction(1), 1);
  EXPECT_EQ(CombatMath::applyPvpDamageReduction(100), 67);
  EXPECT_EQ(CombatMath::applyPvpDamageReduction(100, 1500), 67);
  EXPECT_EQ(CombatMath::applyPvpDamageReduction(0), 0);
  EXPECT_DOUBLE_EQ(CombatMath::pvpIncomingDamagePercentForLevel(700), 67.0);
}

TEST(CombatMath, ManaSplit) {
  // The result reads damage left for health, mana left, mana spent. A full split of 50 is limited
  // by the 20 mana at hand, so 30 still hits health.
  EXPECT_EQ(CombatMath::splitIncomingDamageToMana(50, 20, 100), (ManaSplit{30, 0, 20}));
  // 40 % of 50 sends 20 to mana, leaving 80 of the 100.
  EXPECT_EQ(CombatMath::splitIncomingDamageToMana(50, 100, 40), (ManaSplit{30, 80, 20}));
  EXPECT_EQ(CombatMath::splitIncomingDamageToMana(50, 100, 0), (ManaSplit{50, 100, 0}));
  // With the flag set the percentage is at least 100 and may go above; without it the value is
  // held between 0 and 100.
  EXPECT_EQ(CombatMath::incomingDamageManaSplitPercent(true, 150.4), 150);
  EXPECT_EQ(CombatMath::incomingDamageManaSplitPercent(true, 40), 100);
  EXPECT_EQ(CombatMath::incomingDamageManaSplitPercent(false, 150), 100);
  EXPECT_EQ(CombatMath::incomingDamageManaSplitPercent(false, -5), 0);
}

TEST(CombatMath, ScalersKeepPositiveHitsPositive) {
  EXPECT_EQ(CombatMath::scaleMissileRuneDamage(100000), 99999);
  EXPECT_EQ(CombatMath::scaleMissileRuneDamage(0), 0);
  EXPECT_EQ(CombatMath::scaleSpellDamage(2), 1);
  EXPECT_EQ(CombatMath::scaleSpellDamage(0), 0);
  // 1 x 0.01 would round to nothing and is lifted to 1, but a factor of 0 still gives 0.
  EXPECT_EQ(CombatMath::scaleOutgoingByAreaFactor(1, 0.01), 1);
  EXPECT_EQ(CombatMath::scaleOutgoingByAreaFactor(10, 0), 0);
  EXPECT_EQ(CombatMath::scaleOutgoingByAreaFactor(10, 1.0), 10);
  EXPECT_EQ(CombatMath::scaleVampireFormulaDamage(100, "vampire"), 35);
  EXPECT_EQ(CombatMath::scaleVampireFormulaDamage(100, "archer"), 100);
  EXPECT_EQ(CombatMath::meleeAttackSpeedPerMinute(0), 20);
  EXPECT_EQ(CombatMath::meleeAttackSpeedPerMinute(50), 30);
  EXPECT_EQ(CombatMath::restoreFromDamageDealtPercent(200, 10), 20);
  EXPECT_EQ(CombatMath::restoreFromDamageDealtPercent(200, 0), 0);
  EXPECT_EQ(CombatMath::scalePhysicalProficiencyRating(10, 1.5), 15);
  EXPECT_EQ(CombatMath::applyVampireBloodDamage(100, 10, 0, 1.0, 1.0), 125);
}

TEST(CombatMath, HugeValuesSaturateInsteadOfOverflowing) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t ten = 10;
  // A raise of a quarter does not fit in 64 bits, so the result stays at the maximum.
  EXPECT_EQ(CombatMath::applyOutgoingDamage(kMax, DamageElement::fire, flat(ten), 0), kMax);
  EXPECT_EQ(CombatMath::applyIncomingDamage(kMax, DamageElement::physical, {}, {.armor = kMax}), 0);
  SeededRandom rng(1);
  // A wrapped product would show up as a negative roll.
  EXPECT_GE(CombatMath::rollWeaponDamage(kMax, rng), 0);
}

TEST(CreatureResistances, RaisedByCapsAtSeventyFive) {
  CreatureResistanceSheet s;
  s.fireResistancePercent = 70;
  s.iceResistancePercent = 80;
  s.stunReductionPercent = 10;
  // 70 + 10 stops at 75, while the 80 already above the cap is kept and not lowered. Physical
  // defence rises from 0 to 10, and the stun reduction is not raised at all.
  const CreatureResistanceSheet r = raisedBy(s, 10);
  EXPECT_DOUBLE_EQ(r.fireResistancePercent, 75);
  EXPECT_DOUBLE_EQ(r.iceResistancePercent, 80);
  EXPECT_DOUBLE_EQ(r.physicalDefensePercent, 10);
  EXPECT_DOUBLE_EQ(r.stunReductionPercent, 10);
  EXPECT_EQ(raisedBy(s, 0), s);
  EXPECT_DOUBLE_EQ(resistancePercentFor(r, DamageElement::physical), 10);
}

}  // namespace
}  // namespace quill::sim
