// Ammunition on-hit effects: the JSON form, the card texts, the draws, and
// what a shot that spends the ammunition does through the world facade.
#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "sim/combat/ammo_on_hit.h"
#include "sim/combat/unique_procs.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/core/random.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/server/mutable_world_sim.h"
#include "tests/combat/provisional_items.h"
#include "tests/combat/scripted_random.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

using Kind = AmmoOnHitEffect::Kind;

// archer() puts these same two ids in the equipment slots, so the entries that AmmoWorld registers
// are the ones a shot looks up.
constexpr std::int64_t kBow = 95301;
constexpr std::int64_t kArrows = 95302;

// A chance of 100 makes the effect certain. Radius and target count keep the defaults of the
// struct, so a wider splash or a longer ricochet has to set them afterwards.
AmmoOnHitEffect effect(Kind kind, double percent, double seconds = 0, double chance = 100) {
  AmmoOnHitEffect e;
  e.kind = kind;
  e.percent = percent;
  e.seconds = seconds;
  e.chancePercent = chance;
  return e;
}

// Adds up every damage event of one entity, so several hits in one list count together, and an
// entity that was never hit gives 0.
std::int64_t damageTo(const std::vector<SimEvent>& events, std::int64_t entityId) {
  std::int64_t sum = 0;
  for (const SimEvent& e : events) {
    if (const auto* d = e.as<EntityDamagedEvent>(); d != nullptr && d->entityId == entityId) sum += d->damageDealt;
  }
  return sum;
}
// The radius is cut and not rounded: 2.9 becomes 2, where rounding would give 3. Fields left out
// fall back to a chance of 100 and one target, and valid JSON that is not an object is refused
// like an unknown kind.
TEST(AmmoOnHit, TheJsonFormDropsUnknownKindsAndTruncatesTheRadius) {
  const auto parse = [](const char* text) { return AmmoOnHitEffect::fromJson(nlohmann::ordered_json::parse(text)); };
  EXPECT_EQ(parse(R"({"kind": "sparkle", "percent": 5})"), std::nullopt);
  EXPECT_EQ(parse(R"([1, 2])"), std::nullopt);
  const auto splash = parse(R"({"kind": "splash", "percent": 30, "radiusTiles": 2.9})");
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->radiusTiles, 2);
  EXPECT_EQ(splash->chancePercent, 100);
  EXPECT_EQ(splash->targets, 1);
}

// The pairs pin the wording that changes with the numbers: no radius reads "next to the target",
// one enemy or second is singular, 2.5 and 7.5 keep their decimal while 25 shows none, and a
// chance is printed only when it is below 100.
TEST(AmmoOnHit, EveryKindHasItsCardText) {
  AmmoOnHitEffect wide = effect(Kind::splash, 30);
  wide.radiusTiles = 2;
  AmmoOnHitEffect bounce = effect(Kind::ricochet, 40);
  bounce.targets = 2;
  const std::pair<AmmoOnHitEffect, const char*> cases[] = {
      {effect(Kind::splash, 25), "Splash: enemies next to the target take 25% of the hit"},
      {wide, "Splash: enemies within 2 squares of the target take 30% of the hit"},
      {effect(Kind::ricochet, 50), "Ricochet: bounces to 1 more enemy for 50% of the hit"},
      {bounce, "Ricochet: bounces to 2 more enemies for 40% of the hit"},
      {effect(Kind::slow, 15, 1), "Slow: the target moves 15% slower for 1 second"},
      {effect(Kind::weaken, 20, 2.5), "Weaken: the target deals 20% less damage for 2.5 seconds"},
      {effect(Kind::manaDrain, 10),
       "Mana drain: restores mana equal to 10% of the damage dealt (taken from the target's mana against players)"},
      {effect(Kind::lifeSteal, 7.5), "Life steal: heals you for 7.5% of the damage dealt"},
      {effect(Kind::burn, 60, 3), "Burn: the target burns for 60% of the hit over 3 seconds"},
      {effect(Kind::freeze, 0, 2, 25), "Freeze: 25% chance to freeze the target for 2 seconds"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(AmmoOnHit::line(e), text);
}

// The sim and the ports are both built on the world inside t. Members are destroyed in reverse
// order, so t has to stay declared before them to outlive both.
struct AmmoWorld : ProvisionalItems {
  TestWorld t;
  std::unique_ptr<MutableWorldSim> sim;
  std::unique_ptr<WorldCombatPorts> ports;
  explicit AmmoWorld(std::vector<AmmoOnHitEffect> onHit) {
    addBowAndArrows(kBow, kArrows, std::move(onHit));
    t.addFloor(1, std::vector<std::string>(10, std::string(16, '.')));
    sim = std::make_unique<MutableWorldSim>(*t.world);
    ports = std::make_unique<WorldCombatPorts>(*t.world);
  }
  // Must run before shoot() or apply(), which look up "p" and dereference the result unchecked.
  // Slot 1 holds the bow and slot 6 the arrows, and the tests later read the arrow count from that
  // same slot.
  HeadlessActor& archer(std::int64_t arrows = 20) {
    HeadlessActor& a = t.addActor("p", 1, 2, 4);
    a.equipment[1] = HeadlessInventoryEntry{.itemClassId = kBow};
    a.equipment[6] = HeadlessInventoryEntry{.itemClassId = kArrows, .count = arrows};
    return a;
  }
  std::int64_t monster(std::int64_t x, std::int64_t y) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    // Positions are in units of 16 to a tile, so tile (5, 4) is stored as (80, 64).
    m.x = static_cast<double>(x) * 16;
    m.y = static_cast<double>(y) * 16;
    // Far more health than these shots take, so a monster outlives them and its status can still
    // be read.
    m.hp = m.maxHp = 100000;
    return t.world->spawnMonster(m).entityId;
  }
  std::vector<SimEvent> shoot(std::int64_t entityId) {
    // Clears any running swing interval, which would otherwise make the world ignore the shot.
    t.world->actorState("p")->meleeSwingSeconds = 0;
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = entityId;
    i.attackKind = "ranged";
    return sim->submitIntent(i);
  }
  // Skips the attack itself and hands the effects over directly, so the damage is a chosen number
  // and the dice are the caller's. The same amount is passed for both damage arguments.
  AmmoOnHitResult apply(const std::vector<AmmoOnHitEffect>& effects, const UniqueProcTarget& target, std::int64_t dealt,
                        Random& rng) {
    return AmmoOnHit::_applyAmmoOnHit(0, *t.world->actorState("p"), effects, DamageElement::physical, 1, *ports, target,
                                      dealt, dealt, rng, *t.world);
  }
};

// Each refusal changes one argument of the accepted call: the first or the third flag, the attack
// kind, or the actor. An unknown actor yields an empty list and no failure.
TEST(AmmoOnHit, OnlyTheEquippedAmmunitionOfAShotThatSpendsItCounts) {
  AmmoWorld w({effect(Kind::slow, 30, 2)});
  w.archer();
  EXPECT_EQ(AmmoOnHit::effectsFor(kArrows).size(), 1u);
  EXPECT_TRUE(AmmoOnHit::effectsFor(kBow).empty());
  EXPECT_EQ(AmmoOnHit::linesFor(kArrows), std::vector<std::string>{"Slow: the target moves 30% slower for 2 seconds"});
  EXPECT_EQ(AmmoOnHit::_ammoOnHitEffects("p", "ranged", false, false, false, w.t.world.get()).size(), 1u);
  EXPECT_TRUE(AmmoOnHit::_ammoOnHitEffects("p", "ranged", true, false, false, w.t.world.get()).empty());
  EXPECT_TRUE(AmmoOnHit::_ammoOnHitEffects("p", "ranged", false, false, true, w.t.world.get()).empty());
  EXPECT_TRUE(AmmoOnHit::_ammoOnHitEffects("p", "melee", false, false, false, w.t.world.get()).empty());
  EXPECT_TRUE(AmmoOnHit::_ammoOnHitEffects("nobody", "ranged", false, false, false, w.t.world.get()).empty());
}

TEST(AmmoOnHit, ACertainEffectDrawsNothingAndANoChanceOneDrawsButNeverFires) {
  AmmoWorld w({});
  w.archer();
  const std::int64_t m = w.monster(5, 4);
  const UniqueProcTarget target = UniqueProcTarget::monster(*w.t.world->monster(m));
  // The single scripted draw is 0.0, the lowest possible roll. A chance of 0 must fail even on
  // that, so the comparison with the roll has to be strict.
  ScriptedRandom rng({0.0});
  const auto r = w.apply({effect(Kind::freeze, 0, 3), effect(Kind::slow, 50, 2, 0)}, target, 40, rng);
  // Two effects but one draw: the freeze at 100 percent takes none, the slow at 0 percent takes
  // one. An extra draw for certain effects would shift every later roll of the same generator.
  EXPECT_EQ(rng.draws, 1);
  EXPECT_DOUBLE_EQ(r.freezeSeconds, 3);
  EXPECT_DOUBLE_EQ(r.slowSeconds, 0);
  EXPECT_DOUBLE_EQ(w.t.world->monster(m)->freezeRemainingSeconds, 3);
  // Nothing happens for a shot that dealt nothing.
  ScriptedRandom none({});
  // At 50 percent this effect would need a roll, so zero draws shows that the damage is checked
  // before the dice are touched.
  const auto nothing = w.apply({effect(Kind::freeze, 0, 3, 50)}, target, 0, none);
  EXPECT_EQ(none.draws, 0);
  EXPECT_TRUE(nothing.events.empty());
}

// Duration and strength are merged separately. 20% for 4 seconds followed by 50% for 1 second
// leaves 4 seconds at factor 0.5, a mix that neither arrow had by itself.
TEST(AmmoOnHit, SlowsKeepTheLongerAndTheStrongerAndBurnsRoundTheirTicks) {
  AmmoWorld w({});
  w.archer();
  const std::int64_t m = w.monster(5, 4);
  const UniqueProcTarget target = UniqueProcTarget::monster(*w.t.world->monster(m));
  ScriptedRandom rng({});
  (void)w.apply({effect(Kind::slow, 20, 4)}, target, 40, rng);
  (void)w.apply({effect(Kind::slow, 50, 1), effect(Kind::burn, 60, 2.5)}, target, 40, rng);
  const HeadlessMonsterSnapshot& after = *w.t.world->monster(m);
  EXPECT_DOUBLE_EQ(after.slowRemainingSeconds, 4);
  EXPECT_DOUBLE_EQ(after.slowFactor, 0.5);
  // 2.5 seconds become 3 whole ticks, and the interval shrinks to 2.5 / 3, about 0.83 seconds, so
  // the burn still lasts exactly 2.5 seconds.
  EXPECT_EQ(after.burningTickCount, 3);
  EXPECT_NEAR(after.burningTickIntervalSeconds, 2.5 / 3, 1e-9);
  EXPECT_EQ(after.burningDamagePerTick, 8);  // 60 % of 40 over 3 ticks
  EXPECT_EQ(after.burningSourceActorId, "p");
}

// Each call asks for 50% of 40, which is 20 mana. The player with 0 gives nothing, the one with 5
// gives 5 (100 to 105), and the monster yields the full 20 (105 to 125). The archer's maximum of
// 500 keeps the cap out of these sums.
TEST(AmmoOnHit, ManaDrainTakesOnlyWhatAPlayerHasAndAlwaysTheShareFromAMonster) {
  AmmoWorld w({});
  HeadlessActor& a = w.archer();
  a.maxMana = 500;
  a.mana = 100;
  HeadlessActor& dry = w.t.addActor("q", 1, 6, 4);
  dry.maxMana = 100;
  dry.mana = 0;
  ScriptedRandom rng({});
  const auto none = w.apply({effect(Kind::manaDrain, 50)}, UniqueProcTarget::actor(dry), 40, rng);
  EXPECT_EQ(a.mana, 100);
  EXPECT_TRUE(none.events.empty());

  dry.mana = 5;
  // The shield is up while 5 mana remain, so the checks below show that a drain down to 0 also
  // switches it off.
  dry.magicShieldActive = true;
  (void)w.apply({effect(Kind::manaDrain, 50)}, UniqueProcTarget::actor(dry), 40, rng);
  EXPECT_EQ(dry.mana, 0);
  EXPECT_FALSE(dry.magicShieldActive);
  EXPECT_EQ(a.mana, 105);

  const std::int64_t m = w.monster(5, 4);
  (void)w.apply({effect(Kind::manaDrain, 50)}, UniqueProcTarget::monster(*w.t.world->monster(m)), 40, rng);
  EXPECT_EQ(a.mana, 125);
}

// Percent and time each keep their maximum: 30% for 2 seconds and then 10% for 5 leaves 30% for 5
// seconds. The weaker arrow therefore prolongs the stronger effect.
TEST(AmmoOnHit, WeakenKeepsTheStrongerPercentWhileItRuns) {
  AmmoWorld w({});
  w.archer();
  HeadlessActor& q = w.t.addActor("q", 1, 6, 4);
  ScriptedRandom rng({});
  (void)w.apply({effect(Kind::weaken, 30, 2)}, UniqueProcTarget::actor(q), 40, rng);
  (void)w.apply({effect(Kind::weaken, 10, 5)}, UniqueProcTarget::actor(q), 40, rng);
  EXPECT_DOUBLE_EQ(q.weakenPercent, 30);
  EXPECT_DOUBLE_EQ(q.weakenRemainingSeconds, 5);
  (void)w.apply({effect(Kind::weaken, 0, 5)}, UniqueProcTarget::actor(q), 40, rng);
  // An effect of 0 percent must not wipe out the one that is running.
  EXPECT_DOUBLE_EQ(q.weakenPercent, 30);
}

TEST(AmmoOnHit, ASplashingArrowThroughTheFacadeHitsAroundButNeverTheTargetTwice) {
  AmmoWorld w({effect(Kind::splash, 50)});
  w.archer();
  // The splash has no radius set, so it reaches only neighbouring tiles. (7, 5) touches (6, 4)
  // diagonally and is hit; (8, 4) is two columns off and is not.
  const std::int64_t target = w.monster(6, 4);
  const std::int64_t beside = w.monster(7, 5);
  const std::int64_t twoAway = w.monster(8, 4);
  const auto events = w.shoot(target);
  // Hits are counted here because damageTo() would merge a second hit on the target into one
  // larger sum.
  int targetHits = 0;
  for (const SimEvent& e : events) {
    if (const auto* d = e.as<EntityDamagedEvent>(); d != nullptr && d->entityId == target) ++targetHits;
  }
  EXPECT_EQ(targetHits, 1);
  const std::int64_t hit = damageTo(events, target);
  ASSERT_GT(hit, 0);
  EXPECT_GT(damageTo(events, beside), 0);
  EXPECT_EQ(damageTo(events, twoAway), 0);
  // One arrow of the 20 is spent for the whole shot, however many enemies the splash reaches.
  EXPECT_EQ(w.t.world->actorState("p")->equipment.at(6).count, 19);
}

TEST(AmmoOnHit, AFreezingArrowThroughTheFacadeShowsTheFreeze) {
  AmmoWorld w({effect(Kind::freeze, 0, 2)});
  w.archer();
  const std::int64_t target = w.monster(6, 4);
  const auto events = w.shoot(target);
  const EntityDamagedEvent* damaged = nullptr;
  for (const SimEvent& e : events) {
    // Keeps the first damage event and ignores later ones. The pointer leads into events, which
    // therefore has to stay a named local.
    if (const auto* d = e.as<EntityDamagedEvent>()) damaged = damaged != nullptr ? damaged : d;
  }
  ASSERT_NE(damaged, nullptr);
  EXPECT_EQ(damaged->statusKind, "freeze");
  EXPECT_DOUBLE_EQ(damaged->statusSeconds, 2);
  // Still the full 2 seconds, because no tick has run since the shot.
  EXPECT_DOUBLE_EQ(w.t.world->monster(target)->freezeRemainingSeconds, 2);
}

}  // namespace
}  // namespace quill::sim::testing
