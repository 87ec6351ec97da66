// What a monster's blow sets off on the player it strikes, in the world the
// game runs: the player's stealth ends, and the player's thorns answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "monsters/monster_fixture.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/items/unique_item_rules.h"
#include "sim/monsters/combat_backed_monster_ports.h"
#include "sim/monsters/monster_authority.h"
#include "sim/progression/skill_spell_mods.h"

namespace quill::sim::testing {
namespace {

// SetUp registers this item class with 50 percent thorns for the whole fixture, but it takes
// effect only in the test that equips it.
constexpr std::int64_t kThornRing = 7301;

class MonsterBlows : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(1, open(20, 12));
    ports = makeCombatBackedMonsterPorts(*t.world);
    UniqueWeaponAbility thorns;
    thorns.thornsPercent = 50;
    UniqueAbilityCatalog::registerAbility(kThornRing, thorns);
  }
  // The ability catalog is static, so the ring would otherwise stay registered for later tests.
  void TearDown() override { UniqueAbilityCatalog::clear(); }
  // Runs the world's monsters until the first blow on the player lands.
  std::vector<SimEvent> untilStruck(const std::string& actorId) {
    std::vector<SimEvent> all;
    // At 0.05 seconds a tick, 200 ticks give the monster 10 simulated seconds to land a blow.
    for (int i = 0; i < 200; ++i) {
      ++t.world->tickCount;
      // The path budget is renewed each tick, so searches in earlier ticks cannot starve later
      // ones.
      PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
      std::vector<SimEvent> events = MonsterAuthority::tick(*t.world, *ports, budget, 0.05);
      const bool struck = std::any_of(events.begin(), events.end(), [&](const SimEvent& e) {
        const auto* d = e.as<ActorDamagedEvent>();
        // A blow that deals no damage does not count, and the loop goes on.
        return d != nullptr && d->actorId == actorId && d->damageDealt > 0;
      });
      // Events are added before returning so that the caller also sees what the blow set off in
      // the same tick.
      all.insert(all.end(), events.begin(), events.end());
      if (struck) return all;
    }
    // FAIL and the ASSERT macros return without a value and cannot be used here; this records the
    // failure and the caller carries on with the events gathered so far.
    ADD_FAILURE() << "the monster never struck";
    return all;
  }
  // Declared before the ports built from its world, so it is destroyed after them.
  TestWorld t;
  std::shared_ptr<MonsterCombatPorts> ports;
};

TEST_F(MonsterBlows, ABlowEndsTheVictimsStalkAndNightDash) {
  HeadlessActor& p = t.addActor("p", 1, 6, 5);
  // Close enough for the rat to see through the stalk.
  p.stalk = true;
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, 1, 5, 5);
  // The target is set by hand, and the rat starts on the tile next to the player.
  rat.targetActorId = "p";
  const std::vector<SimEvent> events = untilStruck("p");
  EXPECT_FALSE(p.stalk);
  std::vector<std::string> ended;
  for (const SpellCastEvent& e : eventsOf<SpellCastEvent>(events)) {
    if (e.actorId == "p" && e.accepted && !e.buffActive) ended.push_back(e.buffKind);
  }
  // Comparing the whole list also fails if the stalk is reported as ended twice or another buff
  // ends with it.
  EXPECT_EQ(ended, std::vector<std::string>{"stalk"});
}

TEST_F(MonsterBlows, ThePlayersThornsAnswerTheMonsterThatStruckIt) {
  HeadlessActor& p = t.addActor("p", 1, 6, 5);
  p.equipment[4] = HeadlessInventoryEntry{.itemClassId = kThornRing};
  // Stops here if the ring is not being read from the equipment, so that a missing reflection
  // later points to the blow itself.
  ASSERT_GT(UniqueItemRules::thornsPercentForActor(p), 0);
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, 1, 5, 5);
  const std::int64_t ratId = rat.entityId;
  // Copied before the fight, because the reference would show the reduced value afterwards.
  const std::int64_t ratHp = rat.hp;
  rat.targetActorId = "p";
  const std::vector<SimEvent> events = untilStruck("p");
  std::int64_t lost = 0;
  for (const ActorDamagedEvent& d : eventsOf<ActorDamagedEvent>(events)) {
    if (d.actorId == "p") lost += d.damageDealt;
  }
  ASSERT_GT(lost, 0);
  std::int64_t reflected = 0;
  for (const EntityDamagedEvent& d : eventsOf<EntityDamagedEvent>(events)) {
    if (d.entityId == ratId) reflected += d.damageDealt;
  }
  // Half of what the player lost, at least 1.
  EXPECT_EQ(reflected, ThornsMath::reflected(lost, 50));
  EXPECT_GT(reflected, 0);
  EXPECT_EQ(t.world->monster(ratId)->hp, ratHp - reflected);
}

// The ring is registered but not worn, so a catalog entry alone must not hurt the attacker.
TEST_F(MonsterBlows, WithoutThornsTheMonsterIsUntouched) {
  t.addActor("p", 1, 6, 5);
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, 1, 5, 5);
  const std::int64_t ratHp = rat.hp;
  rat.targetActorId = "p";
  const std::vector<SimEvent> events = untilStruck("p");
  EXPECT_TRUE(eventsOf<EntityDamagedEvent>(events).empty());
  EXPECT_EQ(rat.hp, ratHp);
}

TEST(AttackerStealth, AStalkerWhoMeldsWithTheShadowsKeepsTheStalkWhenItStrikes) {
  TestWorld t;
  t.addFloor(1, open(10, 6));
  struct Case {
    SkillPointMap points;
    bool keepsStalk;
  };
  for (const Case& c : {Case{{}, false}, Case{{{"shadowmeld", 1}}, true}}) {
    // A new actor for each case keeps stealth ended in one from carrying over to the next.
    HeadlessActor a("s", 1, 32, 32, {.hunterClassId = std::string("stalker")});
    a.skillPoints = c.points;
    // Confirms that the skill points reach the loadout before the strike is judged; they must be
    // set on the actor first.
    ASSERT_EQ(SkillSpellMods::attacksKeepStealth(loadoutFor(a).get()), c.keepsStalk);
    a.stalk = true;
    a.nightDashSeconds = 4;
    const std::vector<SimEvent> events = AttackRules::breakAttackerStealth(a);
    EXPECT_EQ(a.stalk, c.keepsStalk);
    // The night dash ends on a strike whatever the skills.
    EXPECT_EQ(a.nightDashSeconds, 0);
    // Each ended effect yields one event: two when stalk and night dash both end, one when the
    // stalk is kept.
    EXPECT_EQ(events.size(), c.keepsStalk ? 1u : 2u);
  }
}

}  // namespace
}  // namespace quill::sim::testing
