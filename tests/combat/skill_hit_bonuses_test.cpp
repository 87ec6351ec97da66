// The skill tree's hit bonuses and player-versus-player percents, played
// through attack intents in a world: each case fights twice, once without
// the skill, and compares what the target lost.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "sim/protocol/messages_combat.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

const std::vector<std::string> kSkillHitRoom = {
    "##########",  //
    "#........#",  //
    "#........#",  //
    "#........#",  //
    "##########",
};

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
    a.maxHp = a.hp = 100000;
    // Both attacked a player lately: a peaceful player could not be hurt.
    a.lastPlayerAttackAt = t.clock.now();
    a.pvpEnabled = true;
    return a;
  }
  std::int64_t monster(std::int64_t hp, std::int64_t maxHp) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = 4 * 16;
    m.y = 2 * 16;
    m.hp = hp;
    m.maxHp = maxHp;
    return t.world->spawnMonster(m).entityId;
  }
};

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

}  // namespace
}  // namespace quill::sim::testing
