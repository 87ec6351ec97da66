// The outfit counters that combat raises: life and mana leeched by a
// player's strikes and the damage its thorns reflect, players only.
#include <gtest/gtest.h>

#include "sim/combat/on_hit_effects.h"
#include "sim/items/unique_item_rules.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// Shared setup for tests that check how much leeched life, leeched mana and reflected damage is
// added to a player's outfit counters. Building it registers two abilities in a static catalog
// under item class ids 7101 and 7102, and an actor gets one by wearing the item with that id. The
// tests then call the on-hit and thorns functions directly, or submit an attack through the
// simulation, and read the counters back.
struct CreditWorld {
  TestWorld t;
  CreditWorld() {
    t.addFloor(1, {"##########", "#........#", "#........#", "##########"});
    UniqueWeaponAbility leech;
    leech.lifeStealPercent = 20;
    leech.manaDrainPercent = 10;
    UniqueAbilityCatalog::registerAbility(7101, leech);
    UniqueWeaponAbility thorns;
    thorns.thornsPercent = 50;
    UniqueAbilityCatalog::registerAbility(7102, thorns);
  }
  // The catalog is static and outlives the fixture, so without this the abilities would still be
  // registered when the next test runs.
  ~CreditWorld() { UniqueAbilityCatalog::clear(); }
  HeadlessActor& wearing(const std::string& id, std::int64_t x, std::int64_t itemClassId) {
    HeadlessActor& a = t.addActor(id, 1, x, 1);
    a.equipment[4] = HeadlessInventoryEntry{.itemClassId = itemClassId};
    return a;
  }
};

TEST(OutfitCredit, LeechCreditsTheLifeAndManaReallyGained) {
  CreditWorld w;
  HeadlessActor& a = w.wearing("a", 2, 7101);
  a.hp = a.maxHp - 5;
  a.mana = 0;
  (void)applyOnHitResourceRestore("a", 100, *w.t.world);
  // 20 of life steal, of which only the 5 missing are gained; 10 of mana.
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::lifeLeeched), 5);
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::manaLeeched), 10);
  // At full health and mana nothing is gained and nothing counted.
  a.mana = a.maxMana;
  (void)applyOnHitResourceRestore("a", 100, *w.t.world);
  // Counters add up over calls, so an unchanged 5 shows that the second call credited nothing.
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::lifeLeeched), 5);
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::manaLeeched), 10);
}

TEST(OutfitCredit, BotsLeechWithoutCounting) {
  CreditWorld w;
  HeadlessActor& bot = w.wearing("bot", 2, 7101);
  w.t.world->virtualPlayerIds.insert_or_assign("bot", true);
  bot.mana = 0;
  (void)applyOnHitResourceRestore("bot", 100, *w.t.world);
  // The drain itself still works for a bot, 10 % of 100, so the zero below comes from the
  // crediting and not from a missing leech.
  EXPECT_EQ(bot.mana, 10);
  EXPECT_EQ(bot.outfitProgress.stat(OutfitStat::manaLeeched), 0);
}

TEST(OutfitCredit, ThornsCreditTheReflectedDamageOnMonstersAndPlayers) {
  CreditWorld w;
  HeadlessActor& victim = w.wearing("v", 2, 7102);
  w.t.addActor("k", 1, 3, 1);
  (void)ThornsReflect::fromActorVictim(40, victim, *w.t.world, std::string("k"), std::nullopt);
  // 45 % at most against players (18 of 40), then softened for PvP.
  const std::int64_t onPlayer = victim.outfitProgress.stat(OutfitStat::thornsDamage);
  EXPECT_GT(onPlayer, 0);
  EXPECT_LE(onPlayer, 18);
  HeadlessMonsterSnapshot m;
  m.floorId = 1;
  m.x = 4 * 16;
  m.y = 16;
  m.hp = m.maxHp = 500;
  const std::int64_t entity = w.t.world->spawnMonster(std::move(m)).entityId;
  (void)ThornsReflect::fromActorVictim(40, victim, *w.t.world, std::nullopt, entity);
  // A monster takes the full 50 % of 40, which is 20, on top of what the player's hit had already
  // counted.
  EXPECT_EQ(victim.outfitProgress.stat(OutfitStat::thornsDamage), onPlayer + 20);
}

TEST(OutfitCredit, AStrikeThroughTheFacadeCreditsItsLifeSteal) {
  CreditWorld w;
  HeadlessActor& a = w.wearing("a", 2, 7101);
  a.hp = 10;
  HeadlessMonsterSnapshot m;
  m.floorId = 1;
  m.x = 3 * 16;
  m.y = 16;
  m.hp = m.maxHp = 100000;
  const std::int64_t entity = w.t.world->spawnMonster(std::move(m)).entityId;
  MutableWorldSim sim(*w.t.world);
  AttackEntityIntent attack;
  attack.actorId = "a";
  attack.entityId = entity;
  (void)sim.submitIntent(attack);
  // Stops here if nothing was stolen, since the next check would then pass as 0 equal to 0.
  ASSERT_GT(a.hp, 10) << "the strike stole life";
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::lifeLeeched), a.hp - 10);
}

}  // namespace
}  // namespace quill::sim::testing
