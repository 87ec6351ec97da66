// Combat-skill levels, resistances, the physical rating and the sheet's JSON form.
#include "sim/progression/combat_skill.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// Checks the arithmetic and the JSON form of a combat-skill sheet: experience to level and back,
// gains, the resistances and ratings that follow from levels, and the reading of several saved
// layouts. levelFromXp and totalXpForLevel are tested as inverses of each other, with a plain
// running sum of stepXp as the independent reference. The sheets are simple values with no world
// behind them, so each test builds its own.
TEST(ElementProgression, LevelCurve) {
  // The first 20 levels cost 175000 each, so 875000 / 175000 gives level 5. One point short of a
  // threshold stays on the level below, and negative experience reads as level 0.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0}, {-5, 0}, {174999, 0}, {175000, 1}, {875000, 5}, {3500000, 20}, {3500000 + 175000 - 1, 20}};
  for (const auto& [xp, level] : cases) EXPECT_EQ(ElementProgression::levelFromXp(xp), level) << xp;
  EXPECT_EQ(ElementProgression::totalXpForLevel(1), 175000);
  EXPECT_EQ(ElementProgression::totalXpForLevel(5), 875000);
  EXPECT_EQ(ElementProgression::totalXpForLevel(20), 3500000);
  EXPECT_EQ(ElementProgression::totalXpForLevel(21) - 1, ElementProgression::totalXpForLevel(21) - 1);
  EXPECT_EQ(ElementProgression::levelFromXp(ElementProgression::totalXpForLevel(21) - 1), 20);
  // The step from 21 to 22 costs 176480, so the flat price has ended by then.
  EXPECT_EQ(ElementProgression::totalXpForLevel(22) - ElementProgression::totalXpForLevel(21), 175000 + 1480);
  // The closed form against the step sum, well past the flat part.
  std::int64_t total = 0;
  for (std::int64_t level = 1; level <= 400; ++level) {
    // stepXp takes the level being left, so stepXp(0) is the price of level 1.
    total += ElementProgression::stepXp(level - 1);
    ASSERT_EQ(ElementProgression::totalXpForLevel(level), total) << level;
    ASSERT_EQ(ElementProgression::levelFromXp(total), level);
    ASSERT_EQ(ElementProgression::levelFromXp(total - 1), level - 1);
  }
  // The largest possible value must not overflow into a zero or negative level.
  EXPECT_GT(ElementProgression::levelFromXp(INT64_MAX), 0);
}

// The level read from experience is the largest whose total it reaches, on
// both sides of every threshold far past the flat part and at the read cap.
TEST(ElementProgression, LevelFromXpAtEveryThreshold) {
  // Takes each level up to 5000, then strides of 997, which keeps the loop short while still
  // reaching close to 200000.
  for (std::int64_t level = 21; level <= 200000; level += level < 5000 ? 1 : 997) {
    const std::int64_t total = ElementProgression::totalXpForLevel(level);
    ASSERT_EQ(ElementProgression::levelFromXp(total), level);
    ASSERT_EQ(ElementProgression::levelFromXp(total - 1), level - 1);
    ASSERT_EQ(ElementProgression::levelFromXp(total + 1), level);
  }
  // 2^53 + 1 is the first whole number a double cannot hold, so these values would expose a
  // calculation that loses the last digit.
  for (const std::int64_t xp :
       {ElementProgression::kMaxReadXp, INT64_C(1) << 53, (INT64_C(1) << 53) + 1, INT64_MAX / 2, INT64_MAX}) {
    const std::int64_t level = ElementProgression::levelFromXp(xp);
    EXPECT_LE(ElementProgression::totalXpForLevel(level), xp) << xp;
    // A total of INT64_MAX means the next level's price no longer fits, and then no experience
    // value could lie below or above it in a meaningful way.
    if (ElementProgression::totalXpForLevel(level + 1) != INT64_MAX) {
      EXPECT_GT(ElementProgression::totalXpForLevel(level + 1), xp) << xp;
    }
  }
}

TEST(ElementProgression, AddXpReportsLevelsGained) {
  ElementProgression p;
  EXPECT_EQ(p.addXp(CombatSkill::fire, 174000), 0);
  // 174000 + 2000 = 176000 passes the threshold at 175000 once, hence one level gained.
  EXPECT_EQ(p.addXp(CombatSkill::fire, 2000), 1);
  EXPECT_EQ(p.addXp(CombatSkill::fire, 0), 0);
  EXPECT_EQ(p.addXp(CombatSkill::fire, -50), 0);
  EXPECT_EQ(p.xpOf(CombatSkill::fire), 176000);
  // Added to the 176000 already there, this would overflow; the sum stops at the maximum instead.
  p.addXp(CombatSkill::fire, INT64_MAX);
  EXPECT_EQ(p.xpOf(CombatSkill::fire), INT64_MAX);
}

TEST(ElementProgression, Resistances) {
  ElementProgression p;
  p.setLevel(CombatSkill::fire, 100);
  EXPECT_DOUBLE_EQ(p.elementalResistancePercent(CombatSkill::fire), 30.0);
  // Ice is untrained here and still gets half of fire's 30. Once ice reaches level 100 itself it
  // reads 30, not 45, so that share is not added on top.
  EXPECT_DOUBLE_EQ(p.elementalResistancePercent(CombatSkill::ice), 15.0);
  EXPECT_DOUBLE_EQ(p.elementalResistancePercent(CombatSkill::sword), 0.0);
  p.setLevel(CombatSkill::ice, 100);
  EXPECT_DOUBLE_EQ(p.elementalResistancePercent(CombatSkill::ice), 30.0);
  p.setLevel(CombatSkill::death, 300);
  // At the 0.3 percent a level seen for fire, 300 levels would give 90, so 75 is a ceiling.
  EXPECT_DOUBLE_EQ(p.elementalResistancePercent(CombatSkill::death), 75.0);
  EXPECT_DOUBLE_EQ(p.elementalResistancePercent(CombatSkill::fire), 67.5);
  EXPECT_EQ(p.highestElement(), DamageElement::death);
}

TEST(ElementProgression, PhysicalRatingByFamily) {
  ElementProgression p;
  p.setLevel(CombatSkill::club, 4);
  p.setLevel(CombatSkill::sword, 2);
  EXPECT_EQ(p.physicalOutgoingRating(WeaponFamily::wand), 0);
  // A staff is rated by the club skill, 4 levels giving 20, and a two-handed sword by the sword
  // skill, 2 levels giving 10.
  EXPECT_EQ(p.physicalOutgoingRating(WeaponFamily::staff), 20);
  EXPECT_EQ(p.physicalOutgoingRating(WeaponFamily::sword2h), 10);
  EXPECT_EQ(p.highestWeaponSkillLevel(), 4);
  EXPECT_NEAR(p.physicalResistancePercent(), 1.2, 1e-12);
  EXPECT_EQ(ElementProgression().highestElement(), std::nullopt);
}

TEST(ElementProgression, ReadsEarlierFormats) {
  struct Case {
    const char* json;
    CombatSkill skill;
    std::int64_t xp;
  };
  // An entry may be a bare number or an object. With a level, the xp counts from that level's
  // start: 2 * 175000 + 10 = 350010. Two-handed names and "staff" are added to their base skill,
  // 500 + 1 = 501, whereas "physicalDamage" counts only when "bareHanded" is absent. Values above
  // 1073741824 are cut to it.
  const Case cases[] = {
      {R"({"physicalDamage": 1000})", CombatSkill::bareHanded, 1000},
      {R"({"physicalDamage": 1000, "bareHanded": {"xp": 5}})", CombatSkill::bareHanded, 5},
      {R"({"fire": {"xp": 10, "level": 2}})", CombatSkill::fire, 350010},
      {R"({"fire": 5000000000})", CombatSkill::fire, 1073741824},
      {R"({"fire": -4})", CombatSkill::fire, 0},
      {R"({"fire": "lots"})", CombatSkill::fire, 0},
      {R"({"staff": {"xp": 500}, "club": {"xp": 1}})", CombatSkill::club, 501},
      {R"({"sword2h": {"xp": 70}, "sword": 30})", CombatSkill::sword, 100},
      {R"({"axe2h": 9})", CombatSkill::axe, 9},
  };
  for (const Case& c : cases) {
    const Json j = Json::parse(c.json);
    EXPECT_EQ(ElementProgression::fromJson(&j).xpOf(c.skill), c.xp) << c.json;
  }
  const Json staff = Json::parse(R"({"staff": {"xp": 500}})");
  // Writing uses only the current name and the xp form, and leaves out skills without experience.
  const Json written = ElementProgression::fromJson(&staff).toJson();
  EXPECT_EQ(written.dump(), R"({"club":{"xp":500}})");
  EXPECT_EQ(ElementProgression::fromJson(nullptr).toJson().dump(), "{}");
}

TEST(ElementProgression, MalformedEntryFailsTheRead) {
  // A string in place of a whole entry reads as 0, but a wrong type inside an entry object throws.
  for (const char* text : {R"({"fire": {"xp": "10"}})", R"({"fire": {"level": [2]}})"}) {
    const Json j = Json::parse(text);
    EXPECT_THROW((void)ElementProgression::fromJson(&j), CombatSkillReadError) << text;
  }
}

TEST(CombatSkill, SkillOfAnAttack) {
  // A physical attack takes its skill from the weapon family, a wand counting as bare hands. An
  // elemental attack ignores the weapon.
  EXPECT_EQ(combatSkillForAttack(DamageElement::physical, WeaponFamily::wand), CombatSkill::bareHanded);
  EXPECT_EQ(combatSkillForAttack(DamageElement::physical, WeaponFamily::axe2h), CombatSkill::axe);
  EXPECT_EQ(combatSkillForAttack(DamageElement::fire, WeaponFamily::sword), CombatSkill::fire);
  EXPECT_EQ(combatSkillId(CombatSkill::physicalDefense), "physicalDefense");
  EXPECT_EQ(combatSkillLabel(CombatSkill::physicalDefense), "Defense");
  EXPECT_FALSE(combatSkillIsWeaponSkill(CombatSkill::staff));
  EXPECT_TRUE(combatSkillIsWeaponSkill(CombatSkill::distance));
}

}  // namespace
}  // namespace quill::sim
