// The base damage of the weapon skills as the world deals it: a ground slam
// cast through the world's intents lands after its hop with the weapon
// skill's formula, the brawler's slam with its own weapon factor and level
// curve.
#include <gtest/gtest.h>

#include "imports/spell_balance.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/spell_formulas.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_damage_tuning.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

struct SlamWorld {
  TestWorld t;
  std::unique_ptr<MutableWorldSim> sim;
  SlamWorld() {
    // No falloff across the slam's square, so the one victim beside the
    // caster takes the whole hit.
    SpellBalanceData::loadFromJsonString(R"({"globalRules": {"gfbFalloffEdge": 0, "offensiveGroupCooldownSeconds": 0},
      "spells": [{"id": 9050, "manaCost": 0, "cooldownSeconds": 0, "unlockLevel": 0, "areaRadius": 1,
                  "power": {"weaponDamageMultiplier": 1.0}}]})");
    t.addFloor(1, std::vector<std::string>(10, std::string(14, '.')));
    sim = std::make_unique<MutableWorldSim>(*t.world);
  }
  ~SlamWorld() { SpellBalanceData::clear(); }

  void warrior(const std::string& cls, std::int64_t level, std::int64_t weaponDamage) {
    HeadlessActor& a = t.addActor("p", 1, 4, 4, {.hunterClassId = cls});
    a.skillPoints = SkillAllocation{{"ground_slam", 1}};
    a.mana = a.maxMana = 1000;
    CombatSheetSnapshot sheet = CombatSheetSnapshot::fromLevel("p", level);
    sheet.totalDamage = weaponDamage;
    sheet.equippedWeaponDamage = weaponDamage;
    t.world->combatSheets.insert_or_assign("p", std::move(sheet));
  }
  // The slam's hit on a monster beside the caster, after the hop.
  std::int64_t slamBesideCaster() {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = 5 * 16;
    m.y = 4 * 16;
    m.hp = m.maxHp = 100000;
    const std::int64_t id = t.world->spawnMonster(m).entityId;
    std::vector<SimEvent> events = sim->submitIntent(CastSpellIntent{"p", 9050});
    for (int i = 0; i < 20; ++i) {
      auto more = sim->tick(0.05);
      events.insert(events.end(), more.begin(), more.end());
    }
    std::int64_t dealt = 0;
    for (const SimEvent& e : events) {
      if (const auto* d = e.as<EntityDamagedEvent>(); d != nullptr && d->entityId == id) dealt += d->damageDealt;
    }
    return dealt;
  }
};

TEST(WeaponSkillDamage, TheBrawlersGroundSlamTakesItsWeaponFactorAndLevelCurve) {
  // weapon 200 → 260 for spells. Level 1: every curve is 1, the level bonus 1;
  // a swordsman slams for 260 + 1 + 5 = 266, a brawler for round(260 × 0.52)
  // + 1 + 5 = 141. Level 1500: the swordsman's physical curve is 0.35 (91 +
  // 490 + 5 = 586), the brawler's own 0.28 on 0.52 (38 + 392 + 5 = 435). The
  // world shows a fifth of each (the spell scale).
  struct Case {
    const char* cls;
    std::int64_t level;
    std::int64_t dealt;
  };
  for (const Case& c : {Case{"swordsman", 1, 53}, Case{"brawler", 1, 28}, Case{"tank", 1, 28},
                        Case{"swordsman", 1500, 117}, Case{"brawler", 1500, 87}}) {
    SlamWorld w;
    w.warrior(c.cls, c.level, 200);
    EXPECT_EQ(w.slamBesideCaster(), c.dealt) << c.cls << " at level " << c.level;
  }
}

TEST(WeaponSkillDamage, TheOutgoingStepPicksTheWeaponSkillsFormula) {
  SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9049}, {"id": 9050}, {"id": 9048}]})");
  CombatSheetSnapshot sheet = CombatSheetSnapshot::fromLevel("p", 1);
  sheet.totalDamage = 100;
  sheet.equippedWeaponDamage = 100;
  // Leap and slam without a multiplier of their own in the document take
  // the load's (0.85 and 0.5) on 130 for spells: 111 + 6 and 65 + 6.
  const auto outgoing = [&](std::int64_t spellId, const char* cls) {
    return CombatAuthority::computeOutgoing("spell", DamageElement::physical, sheet, spellId,
                                            {.hunterClassIdOverride = std::string(cls)});
  };
  EXPECT_EQ(outgoing(9049, "swordsman"), CombatMath::scaleSpellDamage(117));
  EXPECT_EQ(outgoing(9050, "swordsman"), CombatMath::scaleSpellDamage(71));
  EXPECT_EQ(outgoing(9050, "brawler"), CombatMath::scaleSpellDamage(34 + 6));
  // The arrow spell: round(130 × 1.38) = 179, its bow level bonus 1, plus 20;
  // tuned by 0.94 before the spell scale.
  EXPECT_EQ(outgoing(9048, "archer"), CombatMath::scaleSpellDamage(std::llround(200 * 0.94)));
  SpellBalanceData::clear();
}

// Spells whose outgoing damage follows a rule of their own: the vampire's
// blood spells add the weapon's proficiency to the blood's, consume soul
// deals five eighths a tick, a death spell may weigh its proficiency, life
// drain is the blood tick of the level whatever the element and rank, and
// the stoneball, leap and slam always strike as the weapon does.
TEST(WeaponSkillDamage, TheOutgoingStepKeepsEachSpellsOwnRule) {
  SpellBalanceData::loadFromJsonString(R"({"spells": [
    {"id": 9043, "power": {"flatDamageMin": 100, "flatDamageMax": 100, "bloodProficiencyMultiplier": 1.0,
                           "physicalProficiencyMultiplier": 1.0}},
    {"id": 9044, "power": {"flatDamageMin": 100, "flatDamageMax": 100, "bloodProficiencyMultiplier": 2.0,
                           "physicalProficiencyMultiplier": 1.0}},
    {"id": 9060, "power": {"flatDamageMin": 100, "flatDamageMax": 100}},
    {"id": 9004, "power": {"flatDamageMin": 100, "flatDamageMax": 100, "deathProficiencyMultiplier": 2.0}},
    {"id": 9018, "power": {"flatDamageMin": 100, "flatDamageMax": 100}},
    {"id": 9010, "power": {"baseAmount": 10, "levelAmountMultiplier": 1.0, "bloodProficiencyMultiplier": 1.0}},
    {"id": 9049}, {"id": 9025, "power": {"flatDamageMin": 100, "flatDamageMax": 100}}]})");
  CombatSheetSnapshot sheet = CombatSheetSnapshot::fromLevel("p", 1);
  sheet.totalDamage = 50;
  sheet.equippedWeaponDamage = 50;
  sheet.physicalDamageRating = 20;
  sheet.elementProficiency = {{"blood", 10}, {"death", 10}, {"fire", 4}};
  const auto outgoing = [&](std::int64_t spellId, DamageElement element, std::int64_t rank) {
    CombatSheetSnapshot s = sheet;
    s.rankDamageBoostPercent = rank;
    return CombatAuthority::computeOutgoing("spell", element, s, spellId, {.hunterClassIdOverride = "vampire"});
  };
  const auto shown = [](std::int64_t spellId, std::int64_t raw) {
    return CombatMath::scaleSpellDamage(SpellDamageTuning::apply(raw, spellId));
  };
  struct Case {
    const char* what;
    std::int64_t spellId;
    DamageElement element;
    std::int64_t rank;
    std::int64_t raw;
  };
  for (const Case& c : {
           // 20 weapon points and 10 blood points: +75 %.
           Case{"blood bath", 9043, DamageElement::blood, 0, 175},
           // The rank raises the sum once more: 175 × 1.1.
           Case{"blood bath with a rank", 9043, DamageElement::blood, 10, 193},
           // Blood points count double here: 20 + 20, +100 %.
           Case{"blood missile", 9044, DamageElement::blood, 0, 200},
           // 100 × 5/8 = 62.5 → 63, then +25 % for 10 death points.
           Case{"consume soul", 9060, DamageElement::death, 0, 79},
           // 10 death points weighed twice: +50 %.
           Case{"a weighted death spell", 9004, DamageElement::death, 0, 150},
           Case{"an unweighted death spell", 9018, DamageElement::death, 0, 125},
           // 10 + the level bonus 1, +25 % for 10 blood points; no rank.
           Case{"life drain", 9010, DamageElement::fire, 10, 14},
           // The stoneball takes the weapon's 20 points (+50 %), not fire's 4.
           Case{"a fiery stoneball", 9025, DamageElement::fire, 0, 150},
       }) {
    EXPECT_EQ(outgoing(c.spellId, c.element, c.rank), shown(c.spellId, c.raw)) << c.what;
  }
  EXPECT_EQ(outgoing(9049, DamageElement::fire, 0), outgoing(9049, DamageElement::physical, 0));
  SpellBalanceData::clear();
}

TEST(WeaponSkillDamage, TheArrowSpellsGrowIntoTheirProficiencyPerPoint) {
  struct Case {
    std::int64_t level;
    double percent;
  };
  for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{78, 1.25}, Case{156, 2.5}, Case{1000, 2.5}}) {
    EXPECT_DOUBLE_EQ(SpellFormulas::iceArrowProficiencyPercentPerPoint(c.level), c.percent) << c.level;
  }
}

}  // namespace
}  // namespace quill::sim::testing
