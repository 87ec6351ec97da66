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
