// The on-hit procs of unique items: their memory, the chain rule, and the
// weapon, spell and control procs through real attacks on a small world.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/combat/combat_authority.h"
#include "sim/combat/unique_procs.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/items/unique_item_rules.h"
#include "sim/combat/combat_math.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// The result holds pointers into the caller's vector, in event order, so that vector must outlive
// every use. A temporary from a swing is good only within its own expression, as where a test
// takes just the size.
template <class E>
std::vector<const E*> all(const std::vector<SimEvent>& events) {
  std::vector<const E*> out;
  for (const SimEvent& e : events) {
    if (const auto* found = e.as<E>()) out.push_back(found);
  }
  return out;
}

// An entity that was not hit sums to 0, which is how the tests below show that a bystander was
// spared.
std::int64_t damageTo(const std::vector<SimEvent>& events, std::int64_t entityId) {
  std::int64_t sum = 0;
  for (const EntityDamagedEvent* e : all<EntityDamagedEvent>(events)) {
    if (e->entityId == entityId) sum += e->damageDealt;
  }
  return sum;
}

constexpr std::int64_t kRing = 7101;

// An open floor, one attacker wearing a ring of one ability, monsters placed
// by tile; every swing resets the swing interval so hits come one a call.
struct ProcWorld {
  // Declared before the ports, which are built from its world: members are destroyed in reverse
  // order, so the ports go first.
  TestWorld t;
  std::unique_ptr<WorldCombatPorts> ports;
  ProcWorld() {
    t.addFloor(1, std::vector<std::string>(12, std::string(16, '.')));
    ports = std::make_unique<WorldCombatPorts>(*t.world);
  }
  // The catalog is static and outlives the fixture, so an ability left in it would carry over into
  // the next test.
  ~ProcWorld() { UniqueAbilityCatalog::clear(); }
  // Every helper below attacks as "p", so this must run before the first swing or spell. The
  // reference lets a test add a second item or switch on player combat.
  HeadlessActor& attacker(const UniqueWeaponAbility& ring, std::int64_t x = 5, std::int64_t y = 5) {
    UniqueAbilityCatalog::registerAbility(kRing, ring);
    HeadlessActor& a = t.addActor("p", 1, x, y);
    a.equipment[4] = HeadlessInventoryEntry{.itemClassId = kRing};
    return a;
  }
  // Tiles become world pixels at 16 each, so tile 6 stands at x = 96. The default health is large
  // enough to outlast a long run of swings; a test that wants a kill passes its own.
  std::int64_t monster(std::int64_t x, std::int64_t y, std::int64_t hp = 1'000'000) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = static_cast<double>(x) * 16;
    m.y = static_cast<double>(y) * 16;
    m.hp = m.maxHp = hp;
    m.experienceReward = 10;
    return t.world->spawnMonster(m).entityId;
  }
  std::vector<SimEvent> swing(std::int64_t entityId, std::string kind = "melee") {
    t.world->actorState("p")->meleeSwingSeconds = 0;
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = entityId;
    i.attackKind = std::move(kind);
    return CombatAuthority::applyAttackEntity(i, *ports, t.world.get());
  }
  std::vector<SimEvent> spell(std::int64_t entityId) {
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = entityId;
    i.attackKind = "spell";
    i.spellId = 9002;
    return CombatAuthority::applyAttackEntity(i, *ports, t.world.get(), {.fromPaidSpell = true});
  }
  // Takes the pending events out of the world, so each is seen once, and drops those of other
  // kinds. Tests call it after each swing to tie a stack count to its hit.
  std::vector<RiteStackStatusEvent> riteEvents() {
    std::vector<RiteStackStatusEvent> out;
    for (const SimEvent& e : t.world->takePendingUniqueProcEvents()) {
      if (const auto* r = e.as<RiteStackStatusEvent>()) out.push_back(*r);
    }
    return out;
  }
};

TEST(UniqueProcState, EveryNthCountersFireOnThePeriodAndAZeroPeriodClears) {
  UniqueAccessoryProcState s;
  // With a period of 1 each hit fires and puts the count back to 0, so nothing carries over into
  // the next.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.registerKindleHit("a", 1));
  EXPECT_EQ(s.kindleHits["a"], 0);
  const bool expected[] = {false, false, true, false, false, true};
  for (bool fires : expected) EXPECT_EQ(s.registerEveryNth("a", "frostbite", 3), fires);
  // A zero period does not fire, and it erases the entry instead of leaving it at 0. The lookup by
  // key above guarantees there was an entry to erase.
  EXPECT_FALSE(s.registerKindleHit("a", 0));
  EXPECT_FALSE(s.kindleHits.contains("a"));
}

TEST(UniqueProcState, VoidMarksDetonateWithTheSumAndLapseAfterSixSeconds) {
  UniqueVoidMarkState marks;
  // Four hits store 10 + 11 + 12 + 13 = 46 without a result. The fifth counts as a mark but adds 0
  // for its -7, so the detonation returns 46 and the marks start over.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(marks.addMark(10 + i, 5));
  EXPECT_EQ(marks.addMark(-7, 5), 46);  // a negative hit adds nothing
  EXPECT_EQ(marks.marks, 0);
  UniqueVoidMarkState every;
  // A period of zero or less means that each hit detonates at once with its own amount: 9, then 4,
  // with no sum carried between them.
  EXPECT_EQ(every.addMark(9, 0), 9);
  EXPECT_EQ(every.addMark(4, -2), 4);
  (void)marks.addMark(5, 5);
  // The single fresh mark survives 5.9 seconds, and the step that completes the sixth returns true
  // to report the lapse.
  EXPECT_FALSE(marks.tick(5.9));
  EXPECT_TRUE(marks.tick(0.1));
}

TEST(UniqueProcState, MomentumCapsAtTenRestartsOnANewTargetAndSpellsNeverSwitch) {
  UniqueMomentumState m;
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(m.registerHit("m:1"), std::min(i, 10));
  // A spell on another target yields no count and leaves the ten stacks on "m:1" alone; the weapon
  // hit that follows is what moves them, restarting at 1.
  EXPECT_EQ(m.registerSpellHit("m:2"), std::nullopt);
  EXPECT_EQ(m.stacksFor("m:1"), 10);
  EXPECT_EQ(m.registerHit("m:2"), 1);
  EXPECT_EQ(m.stacksFor("m:1"), 0);
  EXPECT_FALSE(m.tick(2.9));
  EXPECT_TRUE(m.tick(0.1));
  // After the three idle seconds no target is held, so here a spell may start a count of its own.
  EXPECT_EQ(m.registerSpellHit("a:x"), 1);
}

TEST(UniqueProcs, ChainsTakeTheNearestMonstersFirstAndNeverReturn) {
  const auto at = [](std::optional<std::int64_t> entity, std::optional<std::string> actor, std::int64_t x) {
    return UniqueProcTarget{entity, std::move(actor), x, 0};
  };
  const UniqueProcTarget origin = at(1, std::nullopt, 0);
  const std::vector<UniqueProcTarget> candidates = {
      origin, at(std::nullopt, "b", 2), at(9, std::nullopt, 2), at(4, std::nullopt, 2), at(5, std::nullopt, 4),
      at(6, std::nullopt, 9)};
  // At most 10 targets with hops of up to 3 tiles, each measured from the last victim. Target 5 is
  // 4 tiles from the origin and is reached only from x = 2; target 6 is still 5 tiles from there.
  // The origin is itself a candidate and must be left out.
  const auto chain = UniqueProcs::_chainFrom(candidates, 10, 3, origin);
  std::vector<std::string> keys;
  for (const auto& c : chain) keys.push_back(c.key());
  // Monster 4 beats monster 9 and the player at the same distance; the hop
  // to 5 moves the chain on; 6 is beyond every hop.
  EXPECT_EQ(keys, (std::vector<std::string>{"m:4", "m:9", "a:b", "m:5"}));
  EXPECT_EQ(UniqueProcs::_chainFrom(candidates, 2, 3, origin).size(), 2u);
  // One percent of 1 would round to nothing, but a positive hit with a positive percent deals at
  // least 1. A zero on either side gives 0.
  EXPECT_EQ(UniqueProcs::scaleToPercent(1, 1), 1);
  EXPECT_EQ(UniqueProcs::scaleToPercent(0, 100), 0);
  EXPECT_EQ(UniqueProcs::scaleToPercent(200, 0), 0);
  EXPECT_EQ(UniqueProcs::momentumHudLabel(4, 12), "x4 +12%");
  EXPECT_EQ(UniqueProcs::momentumHudLabel(0, 12), "");
  // Only the exact wire name parses; the spelling with a space and capitals is no match.
  EXPECT_EQ(RiteStacks::tryParse("void_mark"), RiteStack::voidMark);
  EXPECT_EQ(RiteStacks::tryParse("Void Mark"), std::nullopt);
}

TEST(UniqueProcs, TheFifthVoidMarkDetonatesAroundTheTargetAndReportsItsStacks) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.voidMarkDetonationPercent = 50;
  ring.voidMarkEveryHits = 5;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  const std::int64_t near = w.monster(8, 5);  // two tiles from the target
  const std::int64_t far = w.monster(9, 5);
  // Sums the damage really dealt, so the expected burst follows from the hits themselves and no
  // fixed weapon damage is assumed. Stored hits of 200 in all would burst for 100 at 50 percent.
  std::int64_t stored = 0;
  std::vector<std::int64_t> stacks;
  for (int i = 0; i < 4; ++i) {
    stored += damageTo(w.swing(target), target);
    for (const auto& r : w.riteEvents()) stacks.push_back(r.stacks);
  }
  EXPECT_EQ(stacks, (std::vector<std::int64_t>{1, 2, 3, 4}));
  const auto events = w.swing(target);
  // The blow comes first in the event list and the burst after it, so the front event is the fifth
  // hit alone. That hit belongs to the stored sum before the percentage is taken.
  const std::int64_t fifth = all<EntityDamagedEvent>(events).front()->damageDealt;
  stored += fifth;
  const std::int64_t burst = UniqueProcs::scaleToPercent(stored, 50);
  EXPECT_EQ(damageTo(events, target), fifth + burst);
  EXPECT_EQ(damageTo(events, near), burst);
  EXPECT_EQ(damageTo(events, far), 0);
  const auto rites = w.riteEvents();
  // The detonating hit sends one report that already shows 0 stacks; a count of 5 is never shown,
  // only given as the maximum.
  ASSERT_EQ(rites.size(), 1u);
  EXPECT_EQ(rites[0].rite, "void_mark");
  EXPECT_EQ(rites[0].stacks, 0);
  EXPECT_EQ(rites[0].maxStacks, 5);
}

TEST(UniqueProcs, CleaveHitsBesideTheAttackerButNeverTheTarget) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.cleaveDamagePercent = 40;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  const std::int64_t beside = w.monster(4, 4);
  // Next to the target but two tiles from the attacker, so it shows that the cleave is measured
  // from the attacker.
  const std::int64_t besideTarget = w.monster(7, 5);
  const auto events = w.swing(target);
  // Two events are the blow and one cleave hit; a third would mean that the target or the monster
  // behind it was struck as well.
  EXPECT_EQ(all<EntityDamagedEvent>(events).size(), 2u);
  EXPECT_GT(damageTo(events, beside), 0);
  EXPECT_EQ(damageTo(events, besideTarget), 0);
  // A spell is no melee swing.
  EXPECT_EQ(damageTo(w.spell(target), beside), 0);
}

TEST(UniqueProcs, ThunderclapStrikesTheTargetAgainAsLightningEverySecondHit) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.thunderclapDamagePercent = 100;
  ring.thunderclapEveryHits = 2;
  ring.thunderclapChainTargets = 1;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  const std::int64_t hop = w.monster(8, 6);
  EXPECT_EQ(all<EntityDamagedEvent>(w.swing(target)).size(), 1u);
  const auto events = w.swing(target);
  const auto damaged = all<EntityDamagedEvent>(events);
  // Order matters to the checks below: the blow, then the lightning on the same target, then the
  // single chain hop.
  ASSERT_EQ(damaged.size(), 3u);
  EXPECT_EQ(damaged[1]->entityId, target);
  EXPECT_EQ(damaged[1]->element, "lightning");
  EXPECT_EQ(damaged[2]->entityId, hop);
}

TEST(UniqueProcs, KindleBurnsEveryThirdHitAndItsChipCountsUp) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.kindleEveryHits = 3;
  ring.kindleBurnPercent = 100;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  std::vector<std::int64_t> stacks;
  std::vector<std::optional<std::string>> shown;
  for (int i = 0; i < 6; ++i) {
    const auto events = w.swing(target);
    shown.push_back(all<EntityDamagedEvent>(events).front()->statusKind);
    for (const auto& r : w.riteEvents()) stacks.push_back(r.stacks);
  }
  // The firing hit reports 0 and not 3, so the chip reads 1, 2, 0 in each round of three swings.
  EXPECT_EQ(stacks, (std::vector<std::int64_t>{1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(shown[2], "burning");
  EXPECT_EQ(shown[1], std::nullopt);
  EXPECT_GT(w.t.world->monster(target)->burningRemainingSeconds, 0);
  // Six swings lit the burn twice with no world time between them, and the count reads 4, not 8: a
  // new burn does not stack its ticks on the old.
  EXPECT_EQ(w.t.world->monster(target)->burningTickCount, 4);
}

// A bleeding weapon puts a share of the blow on the monster as a pool that
// the world's steps deal in five ticks a second apart; a second blow before
// the pool is dealt spreads what is left and its own share over a new window.
TEST(UniqueProcs, AUniqueBleedingDealsItsShareInFiveTicksOverTheWorldsSteps) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.damageBleedPercent = 50;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  w.t.world->monster(target)->aiType = MonsterAiType::idle;
  const auto first = w.swing(target);
  const EntityDamagedEvent* blow = all<EntityDamagedEvent>(first).front();
  EXPECT_EQ(blow->statusKind, "bleeding");
  EXPECT_DOUBLE_EQ(blow->statusSeconds, 5);
  // The share is rounded to the nearest whole point with halves going up: a blow of 33 gives 16.5
  // and so a pool of 17.
  const std::int64_t pool = std::llround(static_cast<double>(blow->damageDealt) * 0.5);
  ASSERT_GE(pool, 1);
  ASSERT_TRUE(w.t.world->uniqueBleedingByEntity.contains(target));
  EXPECT_EQ(w.t.world->uniqueBleedingByEntity.at(target).remainingDamage, pool);

  MutableWorldSim sim(*w.t.world);
  const std::int64_t hpBefore = w.t.world->monster(target)->hp;
  std::vector<std::int64_t> ticks;
  // 120 steps of 0.05 are six seconds, one more than the bleeding lasts, so a tick too many would
  // show up as well.
  for (int i = 0; i < 120; ++i) {
    for (const SimEvent& e : sim.tick(0.05)) {
      if (const auto* d = e.as<EntityDamagedEvent>(); d != nullptr && d->entityId == target) {
        EXPECT_EQ(d->element, "blood");
        ticks.push_back(d->damageDealt);
      }
    }
  }
  // Each tick deals at least one point, so a pool below five runs dry early: a pool of 3 gives
  // three ticks.
  ASSERT_EQ(ticks.size(), std::min<std::size_t>(5, static_cast<std::size_t>(pool)));
  std::int64_t sum = 0;
  for (const std::int64_t d : ticks) sum += d;
  EXPECT_EQ(sum, pool);
  EXPECT_EQ(w.t.world->monster(target)->hp, hpBefore - pool);
  EXPECT_FALSE(w.t.world->uniqueBleedingByEntity.contains(target)) << "a dealt pool leaves nothing behind";

  // Two blows: the pool of the first, less one tick, joins the second's.
  const auto bleedOf = [&] {
    // Swings once and returns the share that this blow adds, so the sums below hold even when two
    // blows differ.
    const auto events = w.swing(target);
    return std::llround(static_cast<double>(all<EntityDamagedEvent>(events).front()->damageDealt) * 0.5);
  };
  const std::int64_t second = bleedOf();
  // 21 steps make 1.05 seconds, just past the first tick and well short of the second.
  for (int i = 0; i < 21; ++i) (void)sim.tick(0.05);
  // Kept as a copy, because the next blow changes the state stored in the world and a reference
  // would show the new values.
  const UniqueBleedingState afterOneTick = w.t.world->uniqueBleedingByEntity.at(target);
  EXPECT_EQ(afterOneTick.ticksDelivered, 1);
  const std::int64_t third = bleedOf();
  const UniqueBleedingState refreshed = w.t.world->uniqueBleedingByEntity.at(target);
  // Say the second blow leaves 20 and one tick takes 4: a third share of 20 makes a pool of 36,
  // dealt over a fresh five seconds with no tick counted yet.
  EXPECT_EQ(refreshed.remainingDamage, afterOneTick.remainingDamage + third);
  EXPECT_EQ(refreshed.ticksDelivered, 0);
  EXPECT_DOUBLE_EQ(refreshed.remainingSeconds, 5);
  EXPECT_LT(afterOneTick.remainingDamage, second);
}

// On a player the pool ticks through the player rules: each tick softened as
// a hit from another player, shown as bleeding; a respawn drops what is left.
TEST(UniqueProcs, AUniqueBleedingOnAPlayerTicksAsAPlayersHitAndEndsWithARespawn) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.damageBleedPercent = 100;
  HeadlessActor& p = w.attacker(ring);
  p.pvpEnabled = true;
  p.lastPlayerAttackAt = w.t.clock.now();
  HeadlessActor& q = w.t.addActor("q", 1, 6, 5);
  q.lastPlayerAttackAt = w.t.clock.now();
  // Enough health that neither the blow nor the ticks kill the target, as a death would cut the
  // bleeding short before the respawn is tried.
  q.maxHp = q.hp = 100000;
  p.meleeSwingSeconds = 0;
  AttackActorIntent hit;
  hit.actorId = "p";
  hit.targetActorId = "q";
  const auto events = CombatAuthority::applyAttackActor(hit, *w.ports, w.t.world.get());
  const auto damaged = all<ActorDamagedEvent>(events);
  ASSERT_FALSE(damaged.empty());
  EXPECT_EQ(damaged.front()->statusKind, "bleeding");
  ASSERT_TRUE(w.t.world->uniqueBleedingByActor.contains("q"));
  const std::int64_t pool = w.t.world->uniqueBleedingByActor.at("q").remainingDamage;
  // At 100 percent the pool equals the damage the blow dealt, as reported in its event; the player
  // reduction then applies to each tick again.
  EXPECT_EQ(pool, damaged.front()->damageDealt);

  MutableWorldSim sim(*w.t.world);
  std::vector<std::int64_t> ticks;
  for (int i = 0; i < 45; ++i) {
    for (const SimEvent& e : sim.tick(0.05)) {
      if (const auto* d = e.as<ActorDamagedEvent>(); d != nullptr && d->actorId == "q") {
        EXPECT_EQ(d->statusKind, "bleeding");
        EXPECT_EQ(d->element, "blood");
        EXPECT_EQ(d->sourceActorId, "p");
        ticks.push_back(d->damageDealt);
      }
    }
  }
  // Two ticks in 2.25 seconds, each the owed pool over the ticks left,
  // then softened as a player's hit.
  ASSERT_EQ(ticks.size(), 2u);
  // Integer division with 4 added rounds up: a pool of 17 owes (17 + 4) / 5 = 4 on the first of
  // its five ticks.
  const std::int64_t firstOwed = (pool + 4) / 5;
  EXPECT_EQ(ticks[0], CombatMath::applyPvpDamageReduction(firstOwed, p.level()));
  // Only two of the five ticks have landed, so a pool is still waiting when the respawn comes and
  // its absence afterwards is the respawn's doing.
  q.hp = 0;
  (void)sim.submitIntent(RespawnIntent{"q"});
  EXPECT_EQ(q.hp, q.maxHp);
  EXPECT_FALSE(w.t.world->uniqueBleedingByActor.contains("q"));
}

TEST(UniqueProcs, MomentumRaisesLaterHitsSlowsOnTheTenthAndResetsWhenIdle) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.momentumDamagePercentPerStack = 5;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  std::vector<SimEvent> last;
  // Only the tenth swing's events are kept; at 5 percent a stack they must report 10 stacks and 50
  // percent.
  for (int i = 0; i < 10; ++i) last = w.swing(target);
  const auto momentum = all<MomentumStatusEvent>(last);
  ASSERT_EQ(momentum.size(), 1u);
  EXPECT_EQ(momentum[0]->stacks, 10);
  EXPECT_DOUBLE_EQ(momentum[0]->damagePercent, 50);
  EXPECT_EQ(all<EntityDamagedEvent>(last).front()->statusKind, "slow");
  EXPECT_DOUBLE_EQ(w.t.world->monster(target)->slowFactor, 0.5);
  // Three idle seconds through the world's step clear it with one event.
  MutableWorldSim sim(*w.t.world);
  int resets = 0;
  // 70 steps are 3.5 seconds. The half second beyond the idle limit shows that the reset is sent
  // once and not repeated on later steps.
  for (int i = 0; i < 70; ++i) {
    for (const SimEvent& e : sim.tick(0.05)) {
      if (const auto* m = e.as<MomentumStatusEvent>(); m != nullptr && m->actorId == "p") {
        EXPECT_EQ(m->stacks, 0);
        ++resets;
      }
    }
  }
  EXPECT_EQ(resets, 1);
  // The entry is removed outright, not kept with zero stacks.
  EXPECT_FALSE(w.t.world->uniqueAccessoryProcs.momentum.contains("p"));
}

TEST(UniqueProcs, AnEchoRepeatsAPaidSpellOnceAndNeverEchoesItself) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.echoChancePercent = 100;
  ring.echoDamagePercent = 50;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  // A chance of 100 percent takes the luck out: the spell and its echo make two events, and a
  // third would be an echo of the echo.
  EXPECT_EQ(all<EntityDamagedEvent>(w.spell(target)).size(), 2u);
  // A basic swing never echoes.
  EXPECT_EQ(all<EntityDamagedEvent>(w.swing(target)).size(), 1u);
}

TEST(UniqueProcs, AStaticChainWaitsForItsRecharge) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.staticChainTargets = 2;
  ring.staticDamagePercent = 50;
  ring.staticRechargeSeconds = 8;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  const std::int64_t hop = w.monster(7, 6);
  EXPECT_GT(damageTo(w.spell(target), hop), 0);
  EXPECT_EQ(damageTo(w.spell(target), hop), 0);
  // Moves the world's clock directly, without steps in which monsters could act. Exactly the
  // recharge time is enough for the chain to fire again.
  w.t.world->elapsedSeconds += 8;
  EXPECT_GT(damageTo(w.spell(target), hop), 0);
}

TEST(UniqueProcs, ShockwaveStunsTheTargetAndOnlyBystandersBesideTheAttacker) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.shockwaveEveryHits = 1;
  ring.shockwaveStunSeconds = 2;
  w.attacker(ring);
  const std::int64_t target = w.monster(7, 5);  // melee reach, not adjacent
  const std::int64_t beside = w.monster(4, 5);
  // Beside the target but three tiles from the attacker, so a stun here would mean that the reach
  // was measured from the wrong end.
  const std::int64_t away = w.monster(8, 5);
  const auto events = w.swing(target);
  EXPECT_EQ(all<EntityDamagedEvent>(events).front()->statusKind, "stun");
  EXPECT_DOUBLE_EQ(w.t.world->monster(target)->stunRemainingSeconds, 2);
  EXPECT_DOUBLE_EQ(w.t.world->monster(beside)->stunRemainingSeconds, 2);
  EXPECT_DOUBLE_EQ(w.t.world->monster(away)->stunRemainingSeconds, 0);
}

TEST(UniqueProcs, FrostbiteWinsOverShockwaveAsTheShownStatus) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.shockwaveEveryHits = 1;
  ring.shockwaveStunSeconds = 2;
  // The second item needs an id of its own, as abilities are looked up by item class. Both procs
  // fire on every hit, which makes them compete for the one status a damage event can show.
  UniqueAbilityCatalog::registerAbility(kRing + 1, [] {
    UniqueWeaponAbility a;
    a.frostbiteEveryHits = 1;
    a.frostbiteFreezeSeconds = 1.5;
    return a;
  }());
  w.attacker(ring).equipment[5] = HeadlessInventoryEntry{.itemClassId = kRing + 1};
  const std::int64_t target = w.monster(6, 5);
  const auto events = w.swing(target);
  const auto* damaged = all<EntityDamagedEvent>(events).front();
  EXPECT_EQ(damaged->statusKind, "freeze");
  // The seconds go with the status that is shown: 1.5 for the freeze, not the stun's 2.
  EXPECT_DOUBLE_EQ(damaged->statusSeconds, 1.5);
}

TEST(UniqueProcs, AMonsterKilledByASecondaryHitReportsItsDeath) {
  ProcWorld w;
  UniqueWeaponAbility ring;
  ring.cleaveDamagePercent = 100;
  w.attacker(ring);
  const std::int64_t target = w.monster(6, 5);
  const std::int64_t weak = w.monster(4, 5, 1);
  const auto events = w.swing(target);
  const auto killed = all<EntityKilledEvent>(events);
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0]->entityId, weak);
  EXPECT_EQ(killed[0]->actorId, "p");
  bool deadSnapshot = false;
  for (const auto* s : all<EntitySnapshotEvent>(events)) {
    // Each snapshot of the weak monster overwrites the flag, so the last one decides and must show
    // it dead with no health.
    if (s->entityId == weak) deadSnapshot = !s->alive && s->hp == 0;
  }
  EXPECT_TRUE(deadSnapshot);
}

TEST(UniqueProcs, PartyMembersLoadingPlayersAndSummonsAreNeverProcVictims) {
  ProcWorld w;
  HeadlessActor& a = w.attacker(UniqueWeaponAbility{});
  a.pvpEnabled = true;
  HeadlessActor& loading = w.t.addActor("loading", 1, 6, 6);
  loading.ready = false;
  // Player combat is switched on for both players, so that not being ready is what keeps this one
  // off the list.
  loading.pvpEnabled = true;
  HeadlessMonsterSnapshot summon;
  summon.floorId = 1;
  summon.x = 16 * 6;
  summon.y = 16 * 5;
  summon.hp = summon.maxHp = 10;
  // The owner and summon id set this monster apart from the wild one. It stands nearer to the
  // attacker, so distance cannot be why it is left out.
  summon.disposition.ownerActorId = "someone";
  summon.disposition.summonId = "s1";
  w.t.world->spawnMonster(summon);
  const std::int64_t wild = w.monster(7, 5);
  const auto candidates = UniqueProcs::_procCandidates(*w.t.world, *w.ports, a, 1);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].entityId, wild);
}

}  // namespace
}  // namespace quill::sim::testing
