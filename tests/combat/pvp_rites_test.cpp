// The forge's PvP rites: their per-world memory, each rite's rule, and the
// rites at work in a player's attack on another through the facade.
#include <gtest/gtest.h>

#include "sim/combat/actor_ticks.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/weapon_handedness.h"
#include "sim/forge/forge_pvp_rite_combat.h"
#include "sim/forge/pvp_rite_state.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kRite = 7201;

// Two open floors of 24 by 12 tiles; the second exists so that a player can stand close by in
// coordinates yet on another floor. Abilities are registered in a static catalog that outlives the
// world, so the destructor clears it, or a rite from one case would still apply in the next.
struct RiteWorld {
  TestWorld t;
  RiteWorld() {
    t.addFloor(1, std::vector<std::string>(12, std::string(24, '.')));
    t.addFloor(2, std::vector<std::string>(12, std::string(24, '.')));
  }
  ~RiteWorld() { UniqueAbilityCatalog::clear(); }
  // Turns PvP on, which the duelist's count depends on. Tests keep the returned reference while
  // they add further players, so addActor has to leave earlier actors where they are in memory.
  HeadlessActor& player(const std::string& id, std::int64_t x, std::int64_t y, std::int64_t floor = 1) {
    HeadlessActor& a = t.addActor(id, floor, x, y);
    a.pvpEnabled = true;
    return a;
  }
  // The rite in a ring slot of the actor.
  static void wear(HeadlessActor& a, const UniqueWeaponAbility& rite, std::int64_t itemClassId = kRite) {
    // The rite belongs to the item class, not to the wearer: the catalog maps the class to the
    // ability, and the actor merely carries an item of that class in slot 4. Two different rites
    // in one world would need two class ids.
    UniqueAbilityCatalog::registerAbility(itemClassId, rite);
    a.equipment[4] = HeadlessInventoryEntry{.itemClassId = itemClassId};
  }
};

// The predicate that tick asks whether an actor id is still present. Answering false makes the
// state drop what it holds for that id.
const auto everyone = [](const std::string&) { return true; };

TEST(PvpRiteProcState, AStrongerWitherStaysAndOnlyLengthens) {
  PvpRiteProcState s;
  // 20 % for 8 s is weaker than the running 40 %, so the percent stays at 40 and just the time
  // grows from 3 to 8. The stronger 50 % then replaces both values, although its 2 s are shorter
  // than the 8 left, and a wither of 0 % changes nothing.
  s.applyWither("v", 40, 3);
  s.applyWither("v", 20, 8);
  EXPECT_DOUBLE_EQ(s.witherPercentFor("v"), 40);
  EXPECT_DOUBLE_EQ(s.witherRemainingFor("v"), 8);
  s.applyWither("v", 50, 2);
  EXPECT_DOUBLE_EQ(s.witherPercentFor("v"), 50);
  EXPECT_DOUBLE_EQ(s.witherRemainingFor("v"), 2);
  s.applyWither("v", 0, 9);
  EXPECT_DOUBLE_EQ(s.witherPercentFor("v"), 50);
  s.tick(everyone, 2);
  EXPECT_DOUBLE_EQ(s.witherPercentFor("v"), 0);
}

TEST(PvpRiteProcState, VengeanceCountsOnlyTheLastFiveSecondsAndForgetsTheAbsent) {
  PvpRiteProcState s;
  // The records age separately. 60 is stored at 0 s and 70 at 3 s, which sum to 130; at 5 s the
  // first has reached the limit and no longer counts, which leaves 70.
  s.storeVengeance("v", 60);
  s.tick(everyone, 3);
  s.storeVengeance("v", 70);
  EXPECT_EQ(s.storedVengeance("v"), 130);
  s.tick(everyone, 2);
  EXPECT_EQ(s.storedVengeance("v"), 70) << "the first record is five seconds old";
  s.tick([](const std::string&) { return false; }, 0.1);
  EXPECT_EQ(s.storedVengeance("v"), 0);
  s.storeVengeance("w", 130);
  // Taking has an upper limit and empties the store whatever that limit was: of 130 stored, 100
  // are handed out and the other 30 are gone.
  EXPECT_EQ(s.takeVengeance("w", 100), 100);
  EXPECT_EQ(s.storedVengeance("w"), 0) << "the excess is lost";
}

TEST(RegenCutState, ANewCutReplacesTheOldAndCutsByItsPercent) {
  RegenCutState cuts;
  // Unlike the wither, a later cut wins even when it is weaker: 10 % for 6 s replaces 30 % for 4
  // s.
  cuts.apply("v", 30, 4);
  cuts.apply("v", 10, 6);
  EXPECT_DOUBLE_EQ(cuts.percentFor("v"), 10);
  EXPECT_DOUBLE_EQ(cuts.remainingFor("v"), 6);
  struct Case {
    std::int64_t amount;
    double percent;
    std::int64_t left;
  };
  // A percent above 100 counts as 100, so the amount cannot turn negative. Half of 5 is 2.5 and
  // comes out as 3.
  for (const Case& c :
       {Case{100, 30, 70}, Case{100, 100, 0}, Case{100, 150, 0}, Case{0, 30, 0}, Case{100, 0, 100}, Case{5, 50, 3}}) {
    EXPECT_EQ(ForgeRegenRites::cutAmountFor(c.amount, c.percent), c.left) << c.amount << " " << c.percent;
  }
  cuts.tick(everyone, 6);
  EXPECT_DOUBLE_EQ(cuts.percentFor("v"), 0);
}

TEST(ForgePvpRites, SpellMirrorSplitsAndCoolsDown) {
  struct Case {
    double percent;
    std::int64_t damage;
    std::int64_t mirrored;
    std::int64_t kept;
  };
  // The mirrored share is rounded and at least one point stays with the holder: 30 % of 1 is 0.3
  // and mirrors nothing, 30 % of 2 is 0.6 and mirrors 1, and 100 % of 50 mirrors 49. A split that
  // mirrors nothing leaves the mirror ready, so tiny hits do not use up the cooldown.
  for (const Case& c : {Case{30, 1, 0, 1}, Case{30, 2, 1, 1}, Case{100, 50, 49, 1}, Case{50, 100, 50, 50}}) {
    RiteWorld w;
    HeadlessActor& holder = w.player("h", 2, 2);
    UniqueWeaponAbility mirror;
    mirror.spellMirrorPercent = c.percent;
    RiteWorld::wear(holder, mirror);
    const auto split = ForgePvpRiteCombat::spellMirrorSplit(c.damage, holder, *w.t.world);
    EXPECT_EQ(split.mirrored, c.mirrored) << c.percent << " of " << c.damage;
    EXPECT_EQ(split.kept, c.kept) << c.percent << " of " << c.damage;
    EXPECT_EQ(w.t.world->pvpRiteProcs.spellMirrorReady("h"), c.mirrored == 0);
  }
  RiteWorld w;
  HeadlessActor& holder = w.player("h", 2, 2);
  UniqueWeaponAbility mirror;
  mirror.spellMirrorPercent = 50;
  RiteWorld::wear(holder, mirror);
  EXPECT_EQ(ForgePvpRiteCombat::spellMirrorSplit(100, holder, *w.t.world).mirrored, 50);
  EXPECT_EQ(ForgePvpRiteCombat::spellMirrorSplit(100, holder, *w.t.world).mirrored, 0) << "cooling down";
  w.t.world->pvpRiteProcs.tick(everyone, 12);
  EXPECT_EQ(ForgePvpRiteCombat::spellMirrorSplit(100, holder, *w.t.world).mirrored, 50) << "12 s by default";
}

TEST(ForgePvpRites, AMirroredSpellSparesAProtectedOrDeadCaster) {
  RiteWorld w;
  w.player("h", 2, 2);
  HeadlessActor& caster = w.player("c", 4, 2);
  const auto events = ForgePvpRiteCombat::reflectSpell(30, "c", "fire", "h", *w.t.world);
  ASSERT_EQ(events.size(), 1u);
  const auto* hit = events[0].as<ActorDamagedEvent>();
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->damageDealt, 30);
  EXPECT_EQ(hit->element, "fire");
  EXPECT_EQ(hit->sourceActorId, "h");
  EXPECT_EQ(caster.hp, caster.maxHp - 30);
  // Holder and caster are the same actor here, and a spell is not thrown back at its own caster.
  EXPECT_TRUE(ForgePvpRiteCombat::reflectSpell(30, "h", "fire", "h", *w.t.world).empty());
  caster.hp = 0;
  EXPECT_TRUE(ForgePvpRiteCombat::reflectSpell(30, "c", "fire", "h", *w.t.world).empty());
}

TEST(ForgePvpRites, ManaBurnTakesAtMostTheManaLeftAndBreaksTheShield) {
  RiteWorld w;
  HeadlessActor& attacker = w.player("a", 2, 2);
  HeadlessActor& target = w.player("t", 3, 2);
  UniqueWeaponAbility burn;
  burn.manaBurnPercent = 10;
  RiteWorld::wear(attacker, burn);
  target.mana = 5;
  target.magicShieldActive = true;
  // 10 % of 95 would be more than the 5 mana left, so the burn stops at 5 and returns what it
  // really took. Reaching zero mana is what drops the magic shield; a further burn finds nothing
  // and returns 0.
  EXPECT_EQ(ForgePvpRiteCombat::burnMana(attacker, 95, target, *w.t.world), 5);
  EXPECT_EQ(target.mana, 0);
  EXPECT_FALSE(target.magicShieldActive);
  EXPECT_EQ(ForgePvpRiteCombat::burnMana(attacker, 95, target, *w.t.world), 0);
}

TEST(ForgePvpRites, VengeanceStoresAShareOfWhatWasTakenUpToAQuarterOfMaxHp) {
  RiteWorld w;
  HeadlessActor& a = w.player("v", 2, 2);
  // With 400 health the hits of 120 and 140 are both survived. applyActorHit does the storing
  // itself: half of each, 60 and 70, makes 130. The release is limited to a quarter of 400, so it
  // gives 100, and it empties the store, so a second release gives 0.
  a.maxHp = a.hp = 400;
  UniqueWeaponAbility vengeance;
  vengeance.vengeancePercent = 50;
  RiteWorld::wear(a, vengeance);
  (void)ActorVitals::applyActorHit(*w.t.world, "v", 120, {});
  (void)ActorVitals::applyActorHit(*w.t.world, "v", 140, {});
  EXPECT_EQ(w.t.world->pvpRiteProcs.storedVengeance("v"), 130);
  EXPECT_EQ(ForgePvpRiteCombat::releaseVengeance(*w.t.world, a), 100);
  EXPECT_EQ(ForgePvpRiteCombat::releaseVengeance(*w.t.world, a), 0);
  // Taken off since: the store empties and releases nothing.
  (void)ActorVitals::applyActorHit(*w.t.world, "v", 20, {});
  a.equipment.clear();
  EXPECT_EQ(ForgePvpRiteCombat::releaseVengeance(*w.t.world, a), 0);
  EXPECT_EQ(w.t.world->pvpRiteProcs.storedVengeance("v"), 0);
}

TEST(ForgePvpRites, TheDuelistCountsOnlyHostilePlayersNearOnItsFloor) {
  struct Case {
    const char* name;
    // Runs after attacker and target are placed, so a case adds just the bystander. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    void (*place)(RiteWorld&);
    std::int64_t damage;
  };
  // The oath works both ways: 15 % more while no other hostile player is near (200 becomes 230),
  // 15 % less otherwise (170). The target itself does not count. Distance is taken from the
  // attacker at (2, 2): the player at (9, 2) is seven tiles from it and ignored, though six from
  // the target.
  const std::vector<Case> cases = {
      {"alone", [](RiteWorld&) {}, 230},
      {"another near", [](RiteWorld& w) { w.player("o", 5, 5); }, 170},
      {"dead", [](RiteWorld& w) { w.player("o", 5, 5).hp = 0; }, 230},
      {"peaceful", [](RiteWorld& w) { w.player("o", 5, 5).pvpEnabled = false; }, 230},
      {"seven tiles away", [](RiteWorld& w) { w.player("o", 9, 2); }, 230},
      {"six tiles away", [](RiteWorld& w) { w.player("o", 8, 2); }, 170},
      {"another floor", [](RiteWorld& w) { w.player("o", 2, 3, 2); }, 230},
  };
  for (const Case& c : cases) {
    RiteWorld w;
    HeadlessActor& a = w.player("a", 2, 2);
    w.player("t", 3, 2);
    UniqueWeaponAbility oath;
    oath.duelistDamagePercent = 15;
    RiteWorld::wear(a, oath);
    c.place(w);
    EXPECT_EQ(ForgePvpRiteCombat::applyDuelistsOath(a, 200, "t", *w.t.world), c.damage) << c.name;
  }
}

TEST(ForgePvpRites, SoulbindResetsTheKillersCooldownsOnAPlayerKill) {
  RiteWorld w;
  HeadlessActor& killer = w.player("k", 2, 2);
  HeadlessActor& victim = w.player("v", 3, 2);
  UniqueWeaponAbility soulbind;
  soulbind.soulbind = true;
  RiteWorld::wear(killer, soulbind);
  // Both kinds of cooldown are set beforehand, the per-spell entry and the shared offensive one,
  // since the kill has to clear the two of them.
  killer.spellCooldowns.insert_or_assign(9002, 5.0);
  killer.offensiveCooldownSeconds = 2;
  (void)ActorVitals::applyActorHit(*w.t.world, "v", victim.hp + 10, {.sourceActorId = std::string("k")});
  EXPECT_EQ(victim.hp, 0);
  EXPECT_TRUE(killer.spellCooldowns.empty());
  EXPECT_DOUBLE_EQ(killer.offensiveCooldownSeconds, 0);
  // The kill happens inside applyActorHit, and the reset is announced through the world's pending
  // death events. Exactly one is expected, so a kill must not announce it twice.
  int resets = 0;
  for (const SimEvent& e : w.t.world->pendingDeathEvents) resets += e.is<SpellCooldownsResetEvent>() ? 1 : 0;
  EXPECT_EQ(resets, 1);
}

TEST(ForgePvpRites, WitherAndTheRegenCutLowerEveryHeal) {
  RiteWorld w;
  HeadlessActor& a = w.player("v", 2, 2);
  a.maxHp = 1000;
  a.hp = 100;
  // The two reductions multiply. A heal of 100 under a 30 % wither gives 70; the 50 % cut then
  // leaves 35, so health goes from 170 to 205. With the cut at 100 % nothing gets through.
  w.t.world->pvpRiteProcs.applyWither("v", 30, 4);
  ActorVitals::healActor(*w.t.world, "v", 100);
  EXPECT_EQ(a.hp, 170);
  w.t.world->regenCuts.apply("v", 50, 4);
  ActorVitals::healActor(*w.t.world, "v", 100);
  EXPECT_EQ(a.hp, 205) << "70 after the wither, then halved";
  w.t.world->regenCuts.apply("v", 100, 4);
  ActorVitals::healActor(*w.t.world, "v", 100);
  EXPECT_EQ(a.hp, 205);
}

TEST(ForgePvpRites, AFullRegenCutBlocksManaRegeneration) {
  RiteWorld w;
  HeadlessActor& a = w.player("v", 2, 2);
  a.maxMana = 600;
  a.mana = 0;
  // The cut lasts 60 s, far longer than the seconds ticked, so it cannot run out midway. The later
  // 50 % cut replaces this one, after which mana comes in again.
  w.t.world->regenCuts.apply("v", 100, 60);
  (void)ActorTicks::tickActorRegen(*w.t.world, a, 8.0);
  EXPECT_EQ(a.mana, 0);
  w.t.world->regenCuts.apply("v", 50, 60);
  (void)ActorTicks::tickActorRegen(*w.t.world, a, 4.0);
  // 600 x 2.33 % x 0.25 = 3.5 a tick, halved and rounded.
  EXPECT_EQ(a.mana, 2);
}

TEST(ForgePvpRites, AManaBurnRiteBurnsThroughAPlayersAttackOnTheFacade) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  HeadlessActor& t = w.player("t", 3, 2);
  UniqueWeaponAbility burn;
  burn.manaBurnPercent = 50;
  RiteWorld::wear(a, burn);
  // Plenty of mana, so the burn is set by the damage of the hit and not by what the target has
  // left.
  t.maxMana = t.mana = 1000;
  t.lastPlayerAttackAt = w.t.clock.now();  // not peaceful: players may hurt it
  MutableWorldSim sim(*w.t.world);
  AttackActorIntent attack;
  attack.actorId = "a";
  attack.targetActorId = "t";
  const auto events = sim.submitIntent(attack);
  const ActorDamagedEvent* hit = nullptr;
  // Picks the damage event by its target, since the attack may return other events too. The
  // pointer refers into the events vector, which therefore has to stay alive until the checks
  // below are done.
  for (const SimEvent& e : events) {
    if (const auto* d = e.as<ActorDamagedEvent>(); d != nullptr && d->actorId == "t") hit = d;
  }
  ASSERT_NE(hit, nullptr);
  const std::int64_t burned = 1000 - t.mana;
  EXPECT_GT(burned, 0);
  // The burned mana is dealt on top of the hit it burned from.
  EXPECT_GE(hit->damageDealt, burned + 1);
  EXPECT_EQ(t.hp, t.maxHp - hit->damageDealt);
}

TEST(TwoHandedWeapons, ForgeCostTimesTheMaterialsOnly) {
  // Soul shards are doubled like the materials while gold is left alone. In items() the shards
  // take one entry beside the two materials, which makes three, and a cost with no shards has no
  // such entry.
  const ForgeCost cost(1500, 2, {{10001, 28}, {10011, 4}});
  const ForgeCost doubled = cost.withMaterialsTimes(2);
  EXPECT_EQ(doubled.gold(), 1500);
  EXPECT_EQ(doubled.soulShards(), 4);
  EXPECT_EQ(doubled.materials().begin()->second, 56);
  EXPECT_EQ(cost.items().size(), 3u);
  EXPECT_EQ(ForgeCost(1, 0, {{10001, 1}}).items().size(), 1u);
  // No definition: not two-handed, the cost as it was.
  EXPECT_EQ(TwoHandedWeapons::forgeCost(cost, 999999), cost);
}

}  // namespace
}  // namespace quill::sim::testing
