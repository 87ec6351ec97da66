// Hunter class ids, the class a character earns at level 3, its boosts and ranks.
#include "sim/progression/hunter_class_rules.h"

#include <gtest/gtest.h>

#include <deque>

#include "sim/core/random.h"

namespace quill::sim {
namespace {

// Hands out the given draws in order.
class ScriptedRandom : public Random {
 public:
  // Both queues are used from the front, one value per call. Calling front() on an empty deque is
  // undefined behaviour, so a test has to script at least as many draws of each kind as the rule
  // it calls will make.
  ScriptedRandom(std::deque<double> doubles, std::deque<std::int64_t> ints = {})
      : _doubles(std::move(doubles)), _ints(std::move(ints)) {}
  double nextDouble() override {
    const double d = _doubles.front();
    _doubles.pop_front();
    return d;
  }
  // The bound is ignored and the scripted value returned as it stands, so the script itself must
  // stay inside the range the rule would ask for.
  std::int64_t nextInt(std::int64_t) override {
    const std::int64_t i = _ints.front();
    _ints.pop_front();
    return i;
  }

 private:
  std::deque<double> _doubles;
  std::deque<std::int64_t> _ints;
};

TEST(HunterClass, Ids) {
  // The lookup is case-sensitive: with a capital letter the id is unknown and gives none, while
  // "tank" is accepted as a second id for brawler.
  EXPECT_EQ(hunterClassFromId("Brawler"), HunterClass::none);
  EXPECT_EQ(hunterClassFromId("tank"), HunterClass::brawler);
  EXPECT_EQ(hunterClassFromId(""), HunterClass::none);
  EXPECT_EQ(hunterClassCanonicalId("natureArcher"), "archer");
  EXPECT_EQ(hunterClassCanonicalId("iceBerserkerWarrior"), "axeman");
  EXPECT_EQ(hunterClassCanonicalId("fireMage"), "fireMage");
  // An id without a known canonical form comes back unchanged, so callers can't take the result as
  // proof that the class exists.
  EXPECT_EQ(hunterClassCanonicalId("fireNonsense"), "fireNonsense");
  EXPECT_EQ(hunterClassCanonicalIdOrNull(std::nullopt), std::nullopt);
  EXPECT_TRUE(hunterClassCanUseGroundSlam(HunterClass::axeman));
  EXPECT_FALSE(hunterClassCanUseEnemyPull(HunterClass::stalker));
}

TEST(HunterClass, NoExperienceResolvesToBrawler) {
  // No integer is scripted here, so a progression without experience has to settle on brawler
  // without a tie draw.
  ScriptedRandom random({0.5});
  EXPECT_EQ(HunterClassRules::resolveFromProgression(ElementProgression(), random), HunterClass::brawler);
}

TEST(HunterClass, TiesAreDrawnFromTheWorldsRandom) {
  ElementProgression p;
  p.addXp(CombatSkill::fire, 500);
  p.addXp(CombatSkill::sword, 500);
  p.addXp(CombatSkill::blood, 90000);  // blood never decides a class
  // The integer is an index into the tied classes: 0 takes fire and 1 takes sword. The double 0.5
  // feeds the specialization lottery and is too high to change the class.
  ScriptedRandom pickFirst({0.5}, {0});
  EXPECT_EQ(HunterClassRules::resolveFromProgression(p, pickFirst), HunterClass::fireMage);
  ScriptedRandom pickSecond({0.5}, {1});
  EXPECT_EQ(HunterClassRules::resolveFromProgression(p, pickSecond), HunterClass::swordsman);
  // A seeded source gives both over many draws.
  SeededRandom seeded(7);
  // The fixed seed makes the 200 draws repeatable, so this check can't pass on one run and fail on
  // the next.
  bool sawFire = false, sawSword = false;
  for (int i = 0; i < 200; ++i) {
    const HunterClass c = HunterClassRules::destinedClass(p, seeded);
    sawFire |= c == HunterClass::fireMage;
    sawSword |= c == HunterClass::swordsman;
  }
  EXPECT_TRUE(sawFire && sawSword);
}

TEST(HunterClass, SpecializationLottery) {
  // A single double is enough when the first draw hits: the lottery has to stop at vampire without
  // drawing again.
  ScriptedRandom vampire({0.01});
  EXPECT_EQ(HunterClassRules::applySpecializationLottery(HunterClass::archer, vampire), HunterClass::vampire);
  // A deathMage that misses the vampire draw gets a second one. There 0.3 turns it into a
  // necromancer, while 0.7 below leaves the class as it was.
  ScriptedRandom necro({0.5, 0.3});
  EXPECT_EQ(HunterClassRules::applySpecializationLottery(HunterClass::deathMage, necro), HunterClass::necromancer);
  ScriptedRandom stays({0.5, 0.7});
  EXPECT_EQ(HunterClassRules::applySpecializationLottery(HunterClass::deathMage, stays), HunterClass::deathMage);
}

TEST(HunterClass, BoostedCombatXp) {
  // A favored skill earns 25 times the experience, 10 becoming 250. A skill the class does not
  // favor, or having no class, leaves the amount at 10.
  EXPECT_EQ(HunterClassRules::boostedCombatXp(10, HunterClass::swordsman, CombatSkill::sword), 250);
  EXPECT_EQ(HunterClassRules::boostedCombatXp(10, HunterClass::swordsman, CombatSkill::axe), 10);
  EXPECT_EQ(HunterClassRules::boostedCombatXp(10, HunterClass::none, CombatSkill::sword), 10);
  EXPECT_EQ(HunterClassRules::boostedCombatXp(0, HunterClass::swordsman, CombatSkill::sword), 0);
  EXPECT_EQ(HunterClassRules::boostedCombatXp(10, HunterClass::brawler, CombatSkill::club), 250);
  // Multiplying the largest 64-bit value would overflow, so the boost has to stop at that maximum
  // instead of wrapping to a negative amount.
  EXPECT_EQ(HunterClassRules::boostedCombatXp(INT64_MAX, HunterClass::brawler, CombatSkill::club), INT64_MAX);
  EXPECT_EQ(HunterClassRules::favoredSkills(HunterClass::vampire).size(), 6u);
}

TEST(HunterRank, IdsAndBonus) {
  EXPECT_EQ(hunterRankFromId("s"), HunterRank::s);
  // Rank ids are lower case only. Unlike the class lookup, which falls back to none, an unknown
  // rank gives an empty optional.
  EXPECT_EQ(hunterRankFromId("S"), std::nullopt);
  EXPECT_EQ(hunterRankFromId(""), std::nullopt);
  EXPECT_DOUBLE_EQ(hunterRankTierBonusPercent(HunterRank::a), 25.0);
  EXPECT_DOUBLE_EQ(hunterRankTierBonusPercent(HunterRank::e), 0.0);
}

TEST(HunterPassiveDisplay, FrequencyLinesAndFormats) {
  HunterPassiveNumbers health;
  health.healthRegenFrequencyMultiplier = 1.5;
  health.healthRegenPercentPerTick = 2;
  EXPECT_EQ(HunterPassiveDisplay::lines(health), std::vector<std::string>{"+2% HP every 2.7 s"});
  HunterPassiveNumbers mana;
  mana.manaRegenFrequencyMultiplier = 1.5;
  // Without a percentage per tick the line describes the frequency itself: a multiplier of 1.5 is
  // (1.5 - 1) * 100 = 50% more often.
  EXPECT_EQ(HunterPassiveDisplay::lines(mana),
            std::vector<std::string>{"Mana regenerates 50% more often (every 2.7 s)"});
  EXPECT_EQ(HunterPassiveDisplay::i(2.96), "3");
  EXPECT_EQ(HunterPassiveDisplay::i(2.9), "2.9");
  EXPECT_EQ(HunterPassiveDisplay::r(0.2), "0.2");
  EXPECT_EQ(HunterPassiveDisplay::p(12.34), "12.3");
  EXPECT_EQ(HunterPassiveDisplay::p(12), "12");
  // Default numbers are neutral and must print nothing, so a passive shows up only once one of its
  // values is set.
  EXPECT_TRUE(HunterPassiveDisplay::lines(HunterPassiveNumbers{}).empty());
}

}  // namespace
}  // namespace quill::sim

namespace quill::sim {
namespace {

TEST(HunterIdentity, ClassAtLevelThreeAndTheBrawlersMove) {
  ElementProgression fire;
  fire.addXp(CombatSkill::fire, 900);
  SeededRandom random(3);
  // An empty result means no change. At level 2 the fire experience does not count yet; the same
  // progression gives fireMage at level 3.
  EXPECT_EQ(HunterClassRules::identityChange(std::nullopt, 2, fire, random), std::nullopt);
  ScriptedRandom noLottery({0.5}, {0});
  EXPECT_EQ(HunterClassRules::identityChange(std::nullopt, 3, fire, noLottery), HunterClass::fireMage);
  // No double is scripted, so a brawler's move to another class must not run the specialization
  // lottery.
  ScriptedRandom pick({}, {0});
  EXPECT_EQ(HunterClassRules::identityChange("brawler", 9, fire, pick), HunterClass::fireMage);
  // Without experience the brawler would only resolve to brawler again, and that is reported as no
  // change.
  ScriptedRandom none({0.5}, {0});
  EXPECT_EQ(HunterClassRules::identityChange("brawler", 9, ElementProgression(), none), std::nullopt);
  // An archer keeps its class although all its experience is in fire; having a class other than
  // brawler settles the matter.
  EXPECT_EQ(HunterClassRules::identityChange("archer", 9, fire, random), std::nullopt);
}

}  // namespace
}  // namespace quill::sim
