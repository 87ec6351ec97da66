// A death that costs experience rebuilds the victim's combat sheet from its
// new experience and tells the client, through the facade.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

TEST(DeathConsequences, LostExperienceReappliesTheSheetAndSendsTheCombatState) {
  TestWorld t;
  t.addFloor(1, std::vector<std::string>(12, std::string(24, '.')));
  HeadlessActor& k = t.addActor("k", 1, 2, 2, {.accountId = "acc-k"});
  HeadlessActor& v = t.addActor("v", 1, 3, 2, {.accountId = "acc-v"});
  k.pvpEnabled = v.pvpEnabled = true;
  MutableWorldSim sim(*t.world);
  // Experience sits exactly on the threshold of level 10, so losing even one point drops the
  // victim to level 9. That makes the level a sure sign of which experience the sheet was built
  // from.
  const std::int64_t levelStart = t.world->ports().experienceForLevel(10);
  v.experience = levelStart;
  ASSERT_EQ(t.world->levelOf(v), 10);
  // With one hit point left, whatever damage the attack deals is lethal.
  v.hp = 1;
  v.lastPlayerAttackAt = t.clock.now();  // not peaceful: players may hurt it
  AttackActorIntent attack;
  attack.actorId = "k";
  attack.targetActorId = "v";
  const auto events = sim.submitIntent(attack);
  ASSERT_EQ(v.hp, 0);
  ASSERT_LT(v.experience, levelStart);
  const auto lost = std::find_if(events.begin(), events.end(), [](const SimEvent& e) {
    const auto* x = e.as<ExperienceLostEvent>();
    return x != nullptr && x->actorId == "v";
  });
  ASSERT_NE(lost, events.end());
  // The search starts at the loss event, not at the beginning of the list, so a combat state sent
  // before the experience was taken does not satisfy the test.
  const auto state = std::find_if(lost, events.end(), [](const SimEvent& e) {
    const auto* s = e.as<CombatStateEvent>();
    return s != nullptr && s->actorId == "v";
  });
  ASSERT_NE(state, events.end()) << "the combat state follows the experience it was rebuilt from";
  EXPECT_EQ(state->as<CombatStateEvent>()->level, 9);
  // The stored sheet is checked as well as the event, because the client could be told level 9
  // while the world still held the old snapshot.
  const CombatSheetSnapshot* sheet = t.world->combatSheets.get("v");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->level, 9);
}

}  // namespace
}  // namespace quill::sim::testing
