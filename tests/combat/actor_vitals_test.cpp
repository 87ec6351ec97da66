/*
 * Follows damage and healing through ActorVitals into their consequences. A hit changes the actor
 * stored in the world, returns a summary of what was paid and from where, and queues events that
 * the tests collect with the takePending calls. A lethal hit goes on to set the revival time, take
 * experience and gold, and leave a death marker; the DeathCosts tests also call those steps
 * directly. The CombatPorts tests cover the interface that combat code uses to reach monsters,
 * random numbers and the hit ledger, first without a world and then on a real one.
 */
#include "sim/combat/actor_vitals.h"

#include <gtest/gtest.h>

#include <limits>

#include "imports/item_balance.h"
#include "sim/combat/death_consequences.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/protocol/messages_status.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// The open area is x 1 to 6 and y 1 to 2; actors are placed by these tile numbers.
const std::vector<std::string> kField = {
    "########",  //
    "#......#",  //
    "#......#",  //
    "########",
};

// A world with one victim, "v", on floor 1. The pointer leads to the actor inside the world, so
// changes made through it are what the next hit sees. Tests add a second actor and go on using the
// pointer, which requires that the world does not move its actors when it gains one.
struct HitWorld {
  TestWorld t;
  HeadlessActor* victim;
  HitWorld() {
    t.addFloor(1, kField);
    victim = &t.addActor("v", 1, 2, 1);
  }
  std::optional<ActorHitApply> hit(std::int64_t damage, ActorHitOptions o = {}) {
    return ActorVitals::applyActorHit(*t.world, "v", damage, o);
  }
};

template <class E>
int actorVitalsCountOf(const std::vector<SimEvent>& events) {
  int n = 0;
  for (const SimEvent& e : events) n += e.is<E>() ? 1 : 0;
  return n;
}

TEST(ActorHit, NothingForNoDamageOrAnUnknownVictim) {
  HitWorld w;
  // Zero or negative damage and an unknown victim give an empty result, not a result with zeros in
  // it.
  EXPECT_FALSE(w.hit(0));
  EXPECT_FALSE(w.hit(-5));
  EXPECT_FALSE(ActorVitals::applyActorHit(*w.t.world, "nobody", 10));
  EXPECT_EQ(w.victim->hp, 100);
}

TEST(ActorHit, StoneSkinTakesThirtyPercentAndAHitOfOneVanishes) {
  HitWorld w;
  w.victim->stoneSkinActive = true;
  // 30 % of 10 is 3. For a hit of 1 the share is 0.3, which leaves no whole point, so the call
  // returns empty as it does for no damage.
  const auto r = w.hit(10);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->hpDamage, 3);
  EXPECT_EQ(w.victim->hp, 97);
  EXPECT_FALSE(w.hit(1));
}

TEST(ActorHit, ImmunityAndNotReadyDoNothing) {
  HitWorld w;
  w.victim->denyDeathGraceSeconds = 1;
  // Here the result is present but reports no change, unlike the empty one for zero damage.
  // Callers can thus tell an immune victim from a hit that never existed.
  EXPECT_EQ(w.hit(50), ActorVitals::unchanged(*w.victim));
  w.victim->denyDeathGraceSeconds = 0;
  w.victim->ready = false;
  EXPECT_EQ(w.hit(50), ActorVitals::unchanged(*w.victim));
  EXPECT_EQ(w.victim->hp, 100);
}

TEST(ActorHit, MagicShieldPaysFromManaUntilItRunsOut) {
  HitWorld w;
  w.victim->magicShieldActive = true;
  w.victim->passiveDamageToManaPercent = 40;
  w.victim->mana = 20;
  // The 20 mana pay for 20 of the 50 points and the other 30 come out of health. damageTaken
  // counts both parts, and the shield switches off once the mana is gone.
  const auto r = w.hit(50);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->manaPaid, 20);
  EXPECT_EQ(r->hpDamage, 30);
  EXPECT_EQ(r->damageTaken, 50);
  EXPECT_FALSE(r->magicShieldActive);
  EXPECT_EQ(w.victim->mana, 0);
  EXPECT_EQ(w.victim->hp, 70);
}

TEST(ActorHit, OverhealShieldAbsorbsBeforeHealth) {
  HitWorld w;
  w.victim->overhealShield = 15;
  w.victim->overhealShieldSeconds = 5;
  // The shield takes 15 of the 20 and health the remaining 5, while damageTaken still reports 20.
  // An emptied shield also loses its 5 seconds, so no timer runs on without points behind it.
  const auto r = w.hit(20);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->hpDamage, 5);
  EXPECT_EQ(r->damageTaken, 20);
  EXPECT_EQ(w.victim->overhealShield, 0);
  EXPECT_DOUBLE_EQ(w.victim->overhealShieldSeconds, 0);
  EXPECT_EQ(actorVitalsCountOf<ActorShieldEvent>(w.t.world->takePendingOverhealShieldEvents()), 1);
}

TEST(ActorHit, NonLethalNeverTakesTheLastPoint) {
  HitWorld w;
  w.victim->hp = 5;
  // hpDamage reports what health really lost, 5 down to 1, and not the 500 asked for.
  const auto r = w.hit(500, {.nonLethal = true});
  ASSERT_TRUE(r);
  EXPECT_EQ(w.victim->hp, 1);
  EXPECT_EQ(r->hpDamage, 4);
}

TEST(ActorHit, DenyDeathLeavesOnePointAndTwoSecondsOfImmunity) {
  HitWorld w;
  // With one point left the save costs no health, so hpDamage is 0 and denyDeathProc is what shows
  // that the hit would have killed.
  w.victim->hp = 1;
  w.victim->denyDeathActive = true;
  const auto r = w.hit(500);
  ASSERT_TRUE(r);
  EXPECT_EQ(w.victim->hp, 1);
  EXPECT_EQ(r->hpDamage, 0);
  EXPECT_TRUE(r->denyDeathProc);
  // The effect is used up by the save. What protects the actor next is the grace time, the same
  // field that makes a hit do nothing in the immunity test.
  EXPECT_FALSE(w.victim->denyDeathActive);
  EXPECT_DOUBLE_EQ(w.victim->denyDeathGraceSeconds, 2.0);
}

TEST(ActorHit, AWeakenedMonsterDealsLessButAtLeastOne) {
  HitWorld w;
  HeadlessMonsterSnapshot m;
  m.floorId = 1;
  // Monsters are placed in world units, 16 to a tile, so this is tile 4, 1, while addActor takes
  // tile numbers.
  m.x = 16 * 4;
  m.y = 16;
  m.weakenRemainingSeconds = 3;
  // Taking off 100 % would leave nothing of the 40 points; the lower limit of 1 keeps the hit
  // alive.
  m.weakenPercent = 100;
  const std::int64_t id = w.t.world->spawnMonster(m).entityId;
  const auto r = w.hit(40, {.sourceEntityId = id});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->hpDamage, 1);
}

TEST(ActorHit, ALethalHitKillsAndChargesTheDeath) {
  HitWorld w;
  w.victim->experience = 10'000;
  w.victim->gold = 105;
  w.victim->overhealShield = 0;
  // The reported loss stops at the 100 health points the victim had, whatever the size of the hit.
  const auto r = w.hit(1000);
  ASSERT_TRUE(r);
  EXPECT_EQ(w.victim->hp, 0);
  EXPECT_EQ(r->hpDamage, 100);
  EXPECT_DOUBLE_EQ(w.victim->revivalSeconds, 60.0);
  // Death takes 4 % of the experience, 400 of 10,000, and a tenth of the purse in whole coins: 105
  // / 10 gives 10, which leaves 95.
  EXPECT_EQ(w.victim->experience, 9'600);
  EXPECT_EQ(w.victim->gold, 95);
  ASSERT_TRUE(w.victim->deathMarker);
  EXPECT_EQ(w.victim->deathMarker->tileX, 2);
  // The marker stores a point in time in epoch milliseconds, not a countdown, so the expected
  // value is the fixture's clock plus the lifetime.
  EXPECT_EQ(w.victim->deathMarker->expiresAtEpochMs, 1'700'000'000'000 + kDeathMarkerLifetimeMs);
  // Taken once and kept, because the three counts below must look at the same batch.
  const auto deaths = w.t.world->takePendingDeathEvents();
  EXPECT_EQ(actorVitalsCountOf<DeathMarkerEvent>(deaths), 1);
  EXPECT_EQ(actorVitalsCountOf<ExperienceLostEvent>(deaths), 1);
  EXPECT_EQ(actorVitalsCountOf<GoldDroppedOnDeathEvent>(deaths), 1);
}

TEST(ActorHit, APlayerKillArmsTheKillersFightStatusAndSharesTheLoss) {
  HitWorld w;
  HeadlessActor& killer = w.t.addActor("k", 1, 4, 1);
  killer.pvpEnabled = true;
  w.victim->experience = 10'000;
  w.victim->hp = 10;
  // 50 against 10 health is lethal, and the killer gets the same 900 seconds that a lethal
  // armFightStatus sets.
  ASSERT_TRUE(w.hit(50, {.sourceActorId = "k"}));
  EXPECT_DOUBLE_EQ(killer.fightStatusSeconds, 900);
  EXPECT_EQ(killer.experience, 160);  // 40 % of the 400 lost
}

TEST(ActorHit, AHitFromAnotherPlayerSetsCombatStatus) {
  HitWorld w;
  w.t.addActor("k", 1, 4, 1);
  ASSERT_TRUE(w.hit(10, {.sourceActorId = "k"}));
  EXPECT_DOUBLE_EQ(w.victim->combatStatusSeconds, 10);
  EXPECT_EQ(actorVitalsCountOf<CombatStatusEvent>(w.t.world->takePendingCombatStatusEvents()), 1);
  // A hit the actor deals to itself still does damage but must not announce combat. The take above
  // has emptied the queue, so an event found now could only come from this hit.
  ASSERT_TRUE(w.hit(10, {.sourceActorId = "v"}));
  EXPECT_TRUE(w.t.world->takePendingCombatStatusEvents().empty());
}

TEST(ActorHeal, NeverRevivesAndSpillsIntoTheShieldWhenAsked) {
  HitWorld w;
  w.victim->hp = 90;
  // Of the 30 points, 10 fill health from 90 to 100 and the other 20 become shield. The return
  // value is the health afterwards, not the amount healed.
  EXPECT_EQ(ActorVitals::healActor(*w.t.world, "v", 30, {.overhealShieldSeconds = 5, .overhealToShield = true}), 100);
  EXPECT_EQ(w.victim->overhealShield, 20);
  EXPECT_DOUBLE_EQ(w.victim->overhealShieldSeconds, 5);
  w.victim->hp = 0;
  // A dead actor stays at 0, so healing cannot stand in for revival. An unknown id gives 0 as
  // well, and the return value alone does not tell the two apart.
  EXPECT_EQ(ActorVitals::healActor(*w.t.world, "v", 30), 0);
  EXPECT_EQ(ActorVitals::healActor(*w.t.world, "nobody", 30), 0);
}

TEST(ActorHeal, AShieldNeverExceedsMaxHpButAGrantRefreshesIt) {
  HitWorld w;
  // The 500 points are cut to the actor's maximum health of 100, and the return value is the
  // shield that results.
  EXPECT_EQ(ActorVitals::grantOverhealShield(*w.t.world, "v", 500, 3), 100);
  (void)w.t.world->takePendingOverhealShieldEvents();
  // The shield is already full, so 5 more points add nothing, but the time goes from 3 to 8
  // seconds, and that alone is worth an event.
  EXPECT_EQ(ActorVitals::grantOverhealShield(*w.t.world, "v", 5, 8), 100);
  EXPECT_DOUBLE_EQ(w.victim->overhealShieldSeconds, 8);
  EXPECT_EQ(w.t.world->takePendingOverhealShieldEvents().size(), 1u);
  // Setting the amount the shield already has is no change and queues nothing.
  ActorVitals::setOverhealShield(*w.t.world, *w.victim, 100);
  EXPECT_TRUE(w.t.world->takePendingOverhealShieldEvents().empty());
}

TEST(DeathCosts, LossTable) {
  TestWorld t;
  HeadlessDungeonState& w = *t.world;
  EXPECT_EQ(DeathConsequencesAuthority::xpLossForExperience(w, 10'000, 0, 0), 400);
  // The third argument lowers the 4 % loss by one point for each unit: 3 leaves 1 %, which is 100,
  // and 4 leaves nothing. A negative value counts as 0 and cannot raise the loss.
  EXPECT_EQ(DeathConsequencesAuthority::xpLossForExperience(w, 10'000, 3, 0), 100);
  EXPECT_EQ(DeathConsequencesAuthority::xpLossForExperience(w, 10'000, 4, 0), 0);
  EXPECT_EQ(DeathConsequencesAuthority::xpLossForExperience(w, 10'000, -3, 0), 400);
  EXPECT_EQ(DeathConsequencesAuthority::xpLossForExperience(w, 0, 0, 0), 0);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Multiplying the largest 64-bit value by 4 would overflow, so the rule divides first and
  // handles the remainder separately. The expected value is built the same way.
  EXPECT_EQ(DeathConsequencesAuthority::xpLossForExperience(w, kMax, 0, 0), kMax / 100 * 4 + (kMax % 100) * 4 / 100);
  // Whole tenths only: a purse of 9 drops nothing.
  EXPECT_EQ(DeathConsequencesAuthority::goldDropForPurse(9), 0);
  EXPECT_EQ(DeathConsequencesAuthority::goldDropForPurse(105), 10);
  EXPECT_EQ(DeathConsequencesAuthority::goldDropForPurse(kMax), kMax / 10);
  EXPECT_EQ(DeathConsequencesAuthority::killerXpForLoss(400), 160);
  EXPECT_EQ(DeathConsequencesAuthority::killerXpForLoss(kMax), kMax / 100 * 40 + (kMax % 100) * 40 / 100);
  // The time left is held between 0 and 60: a tick longer than the rest ends at 0, and an
  // oversized value is cut to 60 even when no time passes.
  EXPECT_DOUBLE_EQ(tickDeathRevivalRemaining(0.05, 0.1), 0);
  EXPECT_DOUBLE_EQ(tickDeathRevivalRemaining(100, 0), 60);
}

TEST(DeathCosts, ALevelCapLimitsTheLoss) {
  TestWorld t;
  HeadlessDungeonState& w = *t.world;
  const std::int64_t level10 = w.ports().experienceForLevel(10);
  // One point above the threshold puts the actor just inside level 10.
  const std::int64_t xp = level10 + 1;
  const std::int64_t floor9 = w.ports().experienceForLevel(9);
  // With a cap of one level the loss may reach down to the start of level 9 and no further. Taking
  // the smaller of the two amounts keeps the check valid for whatever level table the ports
  // supply.
  EXPECT_EQ(DeathConsequencesAuthority::xpLossForExperience(w, xp, 0, 1), std::min(xp * 4 / 100, xp - floor9));
}

TEST(DeathCosts, BotsAndActorsNotReadyPayNothing) {
  TestWorld t;
  t.addFloor(1, kField);
  HeadlessActor& bot = t.addActor("bot", 1, 2, 1, {.experience = 10'000, .gold = 100});
  // Bots are known by their id in this world table; nothing on the actor itself says so.
  t.world->virtualPlayerIds.insert_or_assign("bot", true);
  EXPECT_TRUE(DeathConsequencesAuthority::applyNormalPlayerDeath(*t.world, bot, "").empty());
  EXPECT_TRUE(DeathMarkerAuthority::recordDeath(*t.world, bot).empty());
  HeadlessActor& idle = t.addActor("idle", 1, 3, 1, {.experience = 10'000});
  idle.ready = false;
  EXPECT_TRUE(DeathConsequencesAuthority::applyNormalPlayerDeath(*t.world, idle, "").empty());
  EXPECT_EQ(idle.experience, 10'000);
}

TEST(DeathCosts, NoMarkerAndNoLossOnTheNightFloor) {
  TestWorld t;
  t.addFloor(kNightEventFloorId, kField);
  t.addFloor(1, kField);
  // Actor b below has the same experience and purse on floor 1, so the floor alone explains why
  // one death is free and the other is not.
  HeadlessActor& a = t.addActor("a", kNightEventFloorId, 2, 1, {.experience = 1000, .gold = 500});
  EXPECT_TRUE(DeathMarkerAuthority::recordDeath(*t.world, a).empty());
  // The night reign makes every death on its floor lossless.
  EXPECT_TRUE(DeathConsequencesAuthority::applyNormalPlayerDeath(*t.world, a, "").empty());
  EXPECT_EQ(a.experience, 1000);
  EXPECT_EQ(a.gold, 500);
  HeadlessActor& b = t.addActor("b", 1, 2, 1, {.experience = 1000, .gold = 500});
  EXPECT_FALSE(DeathConsequencesAuthority::applyNormalPlayerDeath(*t.world, b, "").empty());
  EXPECT_LT(b.experience, 1000);
}

TEST(CombatPorts, BaseDefaultsWithoutAWorld) {
  // Gives the functions without a default the emptiest possible answers. What the checks below see
  // for walls, projectiles, freezes and the damage record is then the behaviour of the base class
  // alone, and it must work with a null world.
  struct Bare : CombatAuthorityPortsBase {
    HeadlessDungeonState* worldState() override { return nullptr; }
    std::optional<ActorSnapshot> actor(const std::string&) const override { return std::nullopt; }
    HeadlessMonsterSnapshot* monster(std::int64_t) override { return nullptr; }
    std::vector<ActorSnapshot> actorsOnFloor(std::int64_t) const override { return {}; }
    std::vector<HeadlessMonsterSnapshot*> monstersOnFloor(std::int64_t) override { return {}; }
    std::optional<CombatSheetSnapshot> combatSheet(const std::string&) const override { return std::nullopt; }
    CombatSheetSnapshot defaultCombatSheet(const std::string& id) const override {
      return CombatSheetSnapshot::fromLevel(id, 1);
    }
    std::optional<ActorHitApply> applyActorHit(const std::string&, std::int64_t, const ActorHitOptions&) override {
      return std::nullopt;
    }
    std::int64_t applyMonsterDamage(std::int64_t, std::int64_t, bool) override { return 0; }
    void recordMonsterHit(std::int64_t, const std::string&, std::int64_t) override {}
    bool setActorHp(const std::string&, std::int64_t) override { return false; }
    bool canWalkTile(std::int64_t, std::int64_t, std::int64_t, const WalkQuery&) const override { return true; }
    void grantCombatSkillXp(const std::string&, std::string_view) override {}
  } ports;
  // With no world to ask, nothing stands in the way: there is no magic wall, the line is clear,
  // and a projectile lands on the tile it was aimed at.
  EXPECT_FALSE(ports.magicWallAt(1, 2, 3));
  EXPECT_TRUE(ports.projectileLineClear(1, 0, 0, 9, 9));
  EXPECT_EQ(ports.projectileImpactTile(1, 0, 0, 9, 8), (std::pair<std::int64_t, std::int64_t>{9, 8}));
  // A hit of 0 leaves no mark. Only real damage does, and the mark lasts until the next
  // beginCombatTick.
  ports.recordMonsterDamagedThisTick(7, 0);
  EXPECT_FALSE(ports.wasMonsterDamagedThisTick(7));
  ports.recordMonsterDamagedThisTick(7, 3);
  EXPECT_TRUE(ports.wasMonsterDamagedThisTick(7));
  ports.beginCombatTick();
  EXPECT_FALSE(ports.wasMonsterDamagedThisTick(7));
  EXPECT_FALSE(ports.isMonsterFrozen(7));
  ports.applyMonsterFreeze(7, 3);  // an unknown monster is ignored
}

TEST(CombatPorts, RandomSourceResolution) {
  SeededRandom mine(3);
  TestWorld t;
  std::unique_ptr<Random> owned;
  // An explicit override wins even when a world is given too, which lets a caller fix the random
  // sequence.
  EXPECT_EQ(&resolveCombatRng({.override = &mine, .world = t.world.get()}, owned), &mine);
  EXPECT_EQ(&resolveCombatRng({.world = t.world.get()}, owned), &t.world->random());
  WorldCombatPorts ports(*t.world);
  // Ports lead to the random source of the world behind them, so both routes share one sequence.
  EXPECT_EQ(&resolveCombatRng({.ports = &ports}, owned), &t.world->random());
  std::unique_ptr<Random> a, b;
  // With no source named, the generator belongs to the pointer passed in, so the reference is good
  // only as long as that owner lives. Two owners give two separate generators.
  Random& ra = resolveCombatRng({}, a);
  Random& rb = resolveCombatRng({}, b);
  EXPECT_NE(&ra, &rb);
}

TEST(CombatPorts, WorldPortsFreezeDamageAndLedger) {
  TestWorld t;
  t.addFloor(1, kField);
  HeadlessMonsterSnapshot m;
  m.floorId = 1;
  m.x = 48;
  m.y = 16;
  m.hp = m.maxHp = 30;
  const std::int64_t id = t.world->spawnMonster(m).entityId;
  WorldCombatPorts ports(*t.world);
  ports.applyMonsterFreeze(id, 5);
  ports.applyMonsterFreeze(id, 2);  // replaces, never extends
  EXPECT_DOUBLE_EQ(t.world->monster(id)->freezeRemainingSeconds, 2);
  EXPECT_TRUE(ports.isMonsterFrozen(id));
  ports.clearMonsterFreeze(id);
  EXPECT_FALSE(ports.isMonsterFrozen(id));
  EXPECT_EQ(ports.applyMonsterDamage(id, 20), 20);
  EXPECT_TRUE(ports.wasMonsterDamagedThisTick(id));
  // Only 10 of the 30 points are left, so the return value is 10 and not 20. The monster is now
  // dead, and a further hit yields 0.
  EXPECT_EQ(ports.applyMonsterDamage(id, 20), 10);
  EXPECT_FALSE(t.world->monster(id)->alive);
  EXPECT_EQ(ports.applyMonsterDamage(id, 20), 0);
  // Hits add up per attacker: the two from "a" make 10 in one entry, so the ledger has two entries
  // after three calls.
  ports.recordMonsterHit(id, "a", 5);
  ports.recordMonsterHit(id, "b", 7);
  ports.recordMonsterHit(id, "a", 5);
  const MonsterHitLedger* ledger = t.world->monsterHitDamage.get(id);
  ASSERT_NE(ledger, nullptr);
  ASSERT_EQ(ledger->size(), 2u);
  EXPECT_EQ(*ledger->get("a"), 10);
  EXPECT_EQ(*ledger->get("b"), 7);
  // Ids of zero and below name no monster, and recording against them must not even create an
  // empty ledger.
  for (const std::int64_t noMonster : {0, -4}) {
    ports.recordMonsterHit(noMonster, "a", 5);
    EXPECT_EQ(t.world->monsterHitDamage.get(noMonster), nullptr) << noMonster;
  }
  EXPECT_EQ(ports.defaultCombatSheet("nobody").totalDamage, 6);
}

}  // namespace
}  // namespace quill::sim::testing

namespace quill::sim::testing {
namespace {

TEST(DeathCosts, PurseAndBackpackGoOntoTheGroundExceptWhatIsKept) {
  // The two items differ in id and in keepOnDeath, so that flag decides which of them stays in the
  // backpack.
  ItemBalanceEntry keep;
  keep.id = 93001;
  keep.kind = ItemKind::generic;
  keep.keepOnDeath = true;
  ItemBalanceData::storeProvisional(keep);
  ItemBalanceEntry loose;
  loose.id = 93002;
  loose.kind = ItemKind::generic;
  ItemBalanceData::storeProvisional(loose);
  TestWorld t;
  t.addFloor(1, kField);
  HeadlessActor& a = t.addActor("a", 1, 2, 1, {.gold = 1000});
  a.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 93001, .count = 1});
  a.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 93002, .count = 4});
  // Goes through the ordinary hit, so the drop is checked as part of a real death and not as a
  // separate call.
  ASSERT_TRUE(ActorVitals::applyActorHit(*t.world, "a", 1000));
  EXPECT_EQ(a.gold, 900);
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].itemClassId, 93001);
  std::int64_t groundGold = 0;
  bool looseOnGround = false;
  for (const GroundLootSnapshot* s : t.world->lootOnFloor(1)) {
    // Gold is added up over all the loot on the floor, so the check does not depend on how many
    // piles the 100 coins form.
    groundGold += s->isCurrency ? s->gold : 0;
    // The stack has to arrive whole: four pieces in one entry, not four entries of one.
    looseOnGround = looseOnGround || (s->itemClassId == 93002 && s->count == 4);
  }
  EXPECT_EQ(groundGold, 100);
  EXPECT_TRUE(looseOnGround);
  // The item table is static and outlives the test; without this, both entries would still be
  // there for tests that run later in the same process.
  ItemBalanceData::clear();
}

}  // namespace
}  // namespace quill::sim::testing
