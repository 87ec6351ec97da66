// What the test hooks hold through a run: the caster's deep wells, which the
// world cut to its level's sheet at the first kill, and the hour for
// pictures, which the world's clock moved on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "app/test_driver/test_holds.h"
#include "components/game/bridge/solo_world.h"
#include "sim/core/clock.h"
#include "sim/protocol/messages_combat.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client::test_driver {
namespace {

constexpr std::int64_t kWell = 100000;

// A level-150 hero of the real pack with the test's wells, as the caster
// hook makes it.
sim::HeadlessActor& wellHero(SoloWorld& solo) {
  solo.enterStartFloor();
  sim::HeadlessActor& hero = *solo.world().actorState(kLocalActorId);
  hero.hunterClassId = "fireMage";
  hero.experience = sim::characterExperienceForLevel(150);
  hero.hp = hero.maxHp = kWell;
  hero.mana = hero.maxMana = kWell;
  return hero;
}

// What the world does at a kill: the experience, then the sheet the client
// asks for at the change, worked out again from the level.
void gainExperienceAsAtAKill(SoloWorld& solo) {
  (void)solo.world().grantExperience(kLocalActorId, 40, 40);
  (void)solo.submit(sim::SimIntent(sim::RequestCombatStateIntent{.actorId = kLocalActorId}));
}

TEST(TestHolds, TheWorldCutsTheWellsAtAKillAndTheHoldGivesThemBackWithTheDamageKept) {
  SoloWorld solo(testsupport::dataFolder());
  sim::HeadlessActor& hero = wellHero(solo);
  TestHolds holds;
  holds.holdWells(kLocalActorId, kWell, kWell);
  holds.apply(solo.world());
  // Bitten and casting before the kill.
  hero.hp = 91234;
  hero.mana = 80000;
  holds.apply(solo.world());
  gainExperienceAsAtAKill(solo);
  ASSERT_LT(hero.maxHp, kWell) << "the world no longer works the sheet out again at a kill";
  ASSERT_LT(hero.maxMana, kWell);
  holds.apply(solo.world());
  EXPECT_EQ(hero.maxHp, kWell);
  EXPECT_EQ(hero.hp, 91234);
  EXPECT_EQ(hero.maxMana, kWell);
  EXPECT_EQ(hero.mana, 80000);
  // Between kills the world's own rules move the life as ever.
  hero.hp -= 500;
  holds.apply(solo.world());
  EXPECT_EQ(hero.hp, 90734);
  gainExperienceAsAtAKill(solo);
  holds.apply(solo.world());
  EXPECT_EQ(hero.hp, 90734);
  EXPECT_EQ(hero.maxHp, kWell);
}

TEST(TestHolds, AFallenHeroIsLeftToTheWorldAndRisesWithTheFullWell) {
  SoloWorld solo(testsupport::dataFolder());
  sim::HeadlessActor& hero = wellHero(solo);
  TestHolds holds;
  holds.holdWells(kLocalActorId, kWell, kWell);
  hero.hp = 0;
  holds.apply(solo.world());
  gainExperienceAsAtAKill(solo);
  const std::int64_t sheetWell = hero.maxHp;
  holds.apply(solo.world());
  EXPECT_EQ(hero.hp, 0);
  EXPECT_EQ(hero.maxHp, sheetWell);
  // Risen at the sheet's full well.
  hero.hp = hero.maxHp;
  holds.apply(solo.world());
  EXPECT_EQ(hero.hp, kWell);
  EXPECT_EQ(hero.maxHp, kWell);
}

TEST(TestHolds, TheHourHeldStaysWhileTheClockRunsOn) {
  sim::ManualClock clock(sim::timestampFromMillis(5'000'000));
  sim::HeadlessDungeonState world(sim::WorldBuildOptions{.clock = &clock});
  TestHolds holds;
  EXPECT_FALSE(holds.holdsAnything());
  holds.holdHour(12);
  EXPECT_TRUE(holds.holdsAnything());
  holds.apply(world);
  EXPECT_NEAR(world.dayNight().inWorldHour(), 12, 1e-9);
  // Ten real minutes are ten hours of the world's day.
  clock.advanceMillis(600'000);
  EXPECT_NEAR(world.dayNight().inWorldHour(), 22, 1e-9);
  holds.apply(world);
  EXPECT_NEAR(world.dayNight().inWorldHour(), 12, 1e-9);
  EXPECT_DOUBLE_EQ(world.dayNight().nightFactor(), 0);
}

}  // namespace
}  // namespace quill::client::test_driver
