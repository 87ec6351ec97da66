// The skill tree's hit bonuses and player-versus-player percents, played
// through attack intents in a world: each case fights twice, once without
// the skill, and compares what the target lost.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "sim/combat/combat_authority.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/protocol/messages_combat.h"
#include "sim/server/mutable_world_sim.h"
#include "tests/combat/scripted_random.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// A walled room in which the attacker at tile 3 and its target at tile 4 of the same row stand
// side by side, within melee reach.
const std::vector<std::string> kSkillHitRoom = {
    "##########",  //
    "#........#",  //
    "#........#",  //
    "#........#",  //
    "##########",
};

// The simulation works on the world inside t, so it is created after the floor is in place and
// declared after t, which makes it go first on destruction.
struct SkillHitFight {
  TestWorld t;
  std::unique_ptr<MutableWorldSim> sim;
  SkillHitFight() {
    t.addFloor(1, kSkillHitRoom);
    sim = std::make_unique<MutableWorldSim>(*t.world);
  }
  HeadlessActor& fighter(const std::string& id, std::int64_t x, const char* hunterClass, SkillPointMap points) {
    HeadlessActor& a = t.addActor(id, 1, x, 2, {.hunterClassId = std::string(hunterClass)});
    a.experience = characterExperienceForLevel(60);
    a.skillPoints = std::move(points);
    // Far more health than one hit takes away, so the damage dealt is not cut short by a death.
    a.maxHp = a.hp = 100000;
    // Both attacked a player lately: a peaceful player could not be hurt.
    a.lastPlayerAttackAt = t.clock.now();
    a.pvpEnabled = true;
    return a;
  }
  std::int64_t monster(std::int64_t hp, std::int64_t maxHp) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    // Monsters are placed in pixels, 16 to a tile, while actors are placed in tiles. This is tile
    // (4, 2), next to a fighter at (3, 2).
    m.x = 4 * 16;
    m.y = 2 * 16;
    m.hp = hp;
    m.maxHp = maxHp;
    return t.world->spawnMonster(m).entityId;
  }
};

// Builds a new world on each call and returns the damage of the first monster hit, or nothing if
// the attack did not land. Two calls can be compared just because both fights start from the same
// state and so roll the same weapon damage.
std::optional<std::int64_t> skillHitDealtToMonster(SkillPointMap points, std::int64_t hp, std::int64_t maxHp) {
  SkillHitFight f;
  (void)f.fighter("p", 3, "stalker", std::move(points));
  const std::int64_t m = f.monster(hp, maxHp);
  AttackEntityIntent i;
  i.actorId = "p";
  i.entityId = m;
  i.attackKind = "melee";
  for (const SimEvent& e : f.sim->submitIntent(i)) {
    if (const auto* d = e.as<EntityDamagedEvent>()) return d->damageDealt;
  }
  return std::nullopt;
}

// The same for one player hitting another. Both sides take skill points, since the attacker's
// raise the hit and the victim's lower it.
std::optional<std::int64_t> skillHitDealtToPlayer(SkillPointMap attacker, SkillPointMap victim) {
  SkillHitFight f;
  (void)f.fighter("p", 3, "deathMage", std::move(attacker));
  (void)f.fighter("q", 4, "deathMage", std::move(victim));
  AttackActorIntent i;
  i.actorId = "p";
  i.targetActorId = "q";
  i.attackKind = "melee";
  for (const SimEvent& e : f.sim->submitIntent(i)) {
    if (const auto* d = e.as<ActorDamagedEvent>()) return d->damageDealt;
  }
  return std::nullopt;
}

TEST(SkillHitBonuses, TheFinisherRaisesAHitOnAMonsterBelowThirtyPercentOnly) {
  struct Case {
    const char* name;
    std::int64_t hp;
    double factor;
  };
  // The bonus asks for strictly less than 30 % of maximum health: 10000 of 100000 gets the extra
  // quarter, 30000 is exactly 30 % and does not.
  const Case cases[] = {
      {"a tenth of its life left", 10000, 1.25},
      {"exactly thirty percent is not below it", 30000, 1.0},
      {"unhurt", 100000, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = skillHitDealtToMonster({}, c.hp, 100000);
    const auto finisher = skillHitDealtToMonster({{"finisher", 1}}, c.hp, 100000);
    ASSERT_TRUE(plain && finisher);
    // Damage is a whole number and the comparison allows a difference of 1. From 8 upwards a
    // quarter is at least 2, so a missing bonus cannot pass as rounding.
    ASSERT_GE(*plain, 8) << "too small a hit to tell a quarter apart";
    EXPECT_NEAR(static_cast<double>(*finisher), static_cast<double>(*plain) * c.factor, 1.0);
  }
}

TEST(SkillHitBonuses, PvpSkillsOfBothSidesWeighAHitOnAPlayer) {
  const auto plain = skillHitDealtToPlayer({}, {});
  ASSERT_TRUE(plain.has_value());
  ASSERT_GE(*plain, 10) << "too small a hit to tell a tenth apart";
  struct Case {
    const char* name;
    SkillPointMap attacker;
    SkillPointMap victim;
    double factor;
  };
  // The two nodes on a side together make a tenth. With both sides skilled the percents multiply
  // and do not cancel: 100 is raised to 110 and then cut by a tenth of that, to 99.
  const Case cases[] = {
      {"the victim's grim resolve takes a tenth off", {}, {{"grim_resolve_1", 1}, {"grim_resolve_2", 1}}, 0.9},
      {"the attacker's malice adds a tenth", {{"malice_1", 1}, {"malice_2", 1}}, {}, 1.1},
      {"both: the reduction weighs the raised hit", {{"malice_1", 1}, {"malice_2", 1}},
       {{"grim_resolve_1", 1}, {"grim_resolve_2", 1}}, 1.1 * 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dealt = skillHitDealtToPlayer(c.attacker, c.victim);
    ASSERT_TRUE(dealt.has_value());
    EXPECT_NEAR(static_cast<double>(*dealt), static_cast<double>(*plain) * c.factor, 1.0);
  }
}

// One stalker swing at a fresh monster with every draw fixed at `draw`, so
// the weapon's damage roll is the same whether the critical roll takes.
struct CritSwing {
  // A copy of the event, because the events themselves are gone once the swing returns. It stays
  // empty when the monster took no damage.
  std::optional<EntityDamagedEvent> damaged;
};
// Goes to CombatAuthority directly and not through the simulation, because the random source is
// handed over in the attack options. The options are taken by value, so the pointer to the local
// generator never reaches the caller's copy.
CritSwing critSwing(SkillPointMap points, double draw, AttackOptions o = {}, const char* kind = "melee") {
  SkillHitFight f;
  (void)f.fighter("p", 3, "stalker", std::move(points));
  const std::int64_t m = f.monster(100000, 100000);
  WorldCombatPorts ports(*f.t.world);
  // The list of numbers is empty, so the generator answers `draw` each time, however many rolls
  // the attack makes and in whatever order.
  ScriptedRandom rng({}, draw);
  o.rng = &rng;
  AttackEntityIntent i;
  i.actorId = "p";
  i.entityId = m;
  i.attackKind = kind;
  CritSwing out;
  for (const SimEvent& e : CombatAuthority::applyAttackEntity(i, ports, f.t.world.get(), o)) {
    // Keeps the first damage event of this monster, so a later event from the same attack cannot
    // replace it.
    if (const auto* d = e.as<EntityDamagedEvent>(); d != nullptr && d->entityId == m && !out.damaged) out.damaged = *d;
  }
  return out;
}

TEST(SkillHitBonuses, ACriticalSwingMarksTheMonstersDamageEventAndAPlainOneDoesNot) {
  const SkillPointMap vital = {{"vital_strike_1", 1}, {"vital_strike_2", 1}};  // 10 % chance
  struct Case {
    const char* name;
    SkillPointMap points;
    double draw;
    AttackOptions options;
    const char* kind;
    bool crit;
  };
  // The roll is the draw times 100 and has to lie below the chance: 9.99 under 10 is critical, 15
  // is not. The last two cases draw 0, the luckiest roll there is, to show that a chance of zero
  // and a follow-up hit still give no critical.
  const Case cases[] = {
      {"a draw of 5 under a 10 % chance takes", vital, 0.05, {}, "melee", true},
      {"a draw of 15 over a 10 % chance misses", vital, 0.15, {}, "melee", false},
      {"a draw just under the chance still takes", vital, 0.0999, {}, "melee", true},
      {"a bow shot crits as a swing does", vital, 0.05, {}, "bow", true},
      {"a bow shot over the chance does not", vital, 0.15, {}, "bow", false},
      {"without the skill there is no chance at all", {}, 0.0, {}, "melee", false},
      {"a follow-up hit never rolls", vital, 0.0, {.followUp = true}, "melee", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CritSwing hit = critSwing(c.points, c.draw, c.options, c.kind);
    ASSERT_TRUE(hit.damaged.has_value());
    EXPECT_EQ(hit.damaged->crit, c.crit);
    EXPECT_EQ(hit.damaged->sourceActorId, std::optional<std::string>("p"));
  }
}

TEST(SkillHitBonuses, TheMarkedCriticalIsTheHitThatDealtHalfAgainAsMuch) {
  const SkillPointMap vital = {{"vital_strike_1", 1}, {"vital_strike_2", 1}};
  // The same draws without the skill: the same weapon roll, no critical.
  const CritSwing plain = critSwing({}, 0.05);
  const CritSwing crit = critSwing(vital, 0.05);
  ASSERT_TRUE(plain.damaged && crit.damaged);
  ASSERT_FALSE(plain.damaged->crit);
  ASSERT_TRUE(crit.damaged->crit);
  // From 8 upwards the critical adds at least 4, well beyond the tolerance of 1.
  ASSERT_GE(plain.damaged->damageDealt, 8) << "too small a hit to tell half again apart";
  EXPECT_NEAR(static_cast<double>(crit.damaged->damageDealt), static_cast<double>(plain.damaged->damageDealt) * 1.5,
              1.0);
  // Cruel Edge adds a quarter on top of the critical's half.
  const CritSwing cruel = critSwing({{"vital_strike_1", 1}, {"vital_strike_2", 1}, {"cruel_edge_1", 1}}, 0.05);
  ASSERT_TRUE(cruel.damaged);
  EXPECT_TRUE(cruel.damaged->crit);
  // The bonuses are added before they multiply the hit: 1 + 0.5 + 0.25 = 1.75. A plain hit of 40
  // becomes 70; multiplying 1.5 by 1.25 would give 75.
  EXPECT_NEAR(static_cast<double>(cruel.damaged->damageDealt), static_cast<double>(plain.damaged->damageDealt) * 1.75,
              1.0);
}

}  // namespace
}  // namespace quill::sim::testing
