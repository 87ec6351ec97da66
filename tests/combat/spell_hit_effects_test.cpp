// The crowd control of paid spell hits: its roll, the draws it takes, and
// what it does to a struck monster or player and shows on the damaged event.
#include <gtest/gtest.h>

#include <deque>

#include "imports/spell_balance.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/spell_hit_effects.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/core/random.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "tests/combat/scripted_random.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// These ids must match the numbers written in Balance's JSON below: a raw string can't use the
// constants, so a change here needs the same change there.
constexpr std::int64_t kSlowSpell = 9019;
constexpr std::int64_t kStunSpell = 9021;
constexpr std::int64_t kUnlikelySpell = 9023;
constexpr std::int64_t kNeverSpell = 9025;
constexpr std::int64_t kBurnSpell = 9027;

// Spells of every control kind the tests need; their damage comes from the
// balance's defaults.
struct Balance {
  // Fills the static spell table that the combat code reads, so a Balance must be alive whenever a
  // test rolls or casts.
  Balance() {
    // Spells 9019, 9021 and 9027 give no chance and count as certain. Spell 9069 names no kind:
    // its stun on a burning target comes from the combat code, and only the 1.5 seconds come from
    // here.
    SpellBalanceData::loadFromJsonString(R"({"spells": [
      {"id": 9019, "ccKind": "slow", "ccSlowFactor": 0.6, "ccDurationSeconds": 3},
      {"id": 9021, "ccKind": "stun", "ccDurationSeconds": 2},
      {"id": 9023, "ccKind": "freeze", "ccDurationSeconds": 2, "ccChancePercent": 25},
      {"id": 9025, "ccKind": "stun", "ccDurationSeconds": 2, "ccChancePercent": 0},
      {"id": 9027, "ccKind": "burning", "ccDurationSeconds": 4, "tickIntervalSeconds": 1, "tickMaxTicks": 4,
       "dotDamageFraction": 0.25},
      {"id": 9069, "ccDurationSeconds": 1.5}
    ]})");
  }
  // The table outlives the test that filled it, so it is emptied here; otherwise later tests in
  // the same process would see these spells.
  ~Balance() { SpellBalanceData::clear(); }
};
// Checks both the outcome and how many random numbers it costs. A needless draw would shift every
// later result that is read from the same random sequence.
TEST(SpellCrowdControl, TheRollDrawsOnlyBelowACertainChance) {
  Balance balance;
  struct Case {
    std::optional<std::int64_t> spell;
    bool burning;
    double draw;
    const char* kind;  // nullptr: none
    int draws;
  };
  // A draw is a fraction from 0 to 1 and is compared as a percentage, so 0.1 counts as 10. The
  // certain rows use a high draw of 0.99 and the impossible one uses 0.0, so a roll made by
  // mistake would turn out the other way.
  const Case cases[] = {
      {kSlowSpell, false, 0.99, "slow", 0},       // 100 %: no draw
      {kUnlikelySpell, false, 0.1, "freeze", 1},  // 10 < 25
      {kUnlikelySpell, false, 0.3, nullptr, 1},   // 30 >= 25
      {kNeverSpell, false, 0.0, nullptr, 0},      // no chance: no draw
      {std::nullopt, false, 0.0, nullptr, 0},     // a plain swing rolls nothing
      {9069, false, 0.0, nullptr, 0},             // the fire pillar needs a burning target
      {9069, true, 0.0, "stun", 0},
      {9046, false, 0.99, "slow", 0},  // the shuriken's slow comes from the skills, even without points
  };
  for (const Case& c : cases) {
    // A new generator for each row keeps the draw count from carrying over into the next.
    ScriptedRandom rng({c.draw});
    const auto cc = SpellHitEffects::_rolledCrowdControlForSpell(nullptr, rng, c.spell, c.burning);
    EXPECT_EQ(cc.has_value(), c.kind != nullptr) << c.spell.value_or(0);
    // The expectation above doesn't stop the test on a mismatch, so both sides are checked before
    // the kind is read and compared.
    if (cc && c.kind != nullptr) {
      EXPECT_EQ(cc->kind, c.kind);
    }
    EXPECT_EQ(rng.draws, c.draws) << c.spell.value_or(0);
  }
  // The script is empty because both controls below are certain and take no draw.
  ScriptedRandom rng({});
  const auto pillar = SpellHitEffects::_rolledCrowdControlForSpell(nullptr, rng, 9069, true);
  ASSERT_TRUE(pillar);
  EXPECT_DOUBLE_EQ(pillar->seconds, 1.5);
  const auto slow = SpellHitEffects::_rolledCrowdControlForSpell(nullptr, rng, kSlowSpell, false);
  ASSERT_TRUE(slow);
  EXPECT_DOUBLE_EQ(slow->slowFactor, 0.6);
  EXPECT_DOUBLE_EQ(slow->seconds, 3);
}

// The order of members matters. Balance comes first, so it is filled before the world is built and
// cleared after the world is gone; the ports refer to the world and come last, so they are
// destroyed before it.
struct SpellWorld {
  Balance balance;
  TestWorld t;
  std::unique_ptr<WorldCombatPorts> ports;
  SpellWorld() {
    t.addFloor(1, std::vector<std::string>(8, std::string(12, '.')));
    ports = std::make_unique<WorldCombatPorts>(*t.world);
    t.addActor("p", 1, 2, 3);
  }
  // Puts a monster in p's row and returns its entity id. The argument is the percentage taken off
  // a stun: 50 leaves half of it and 100 leaves nothing.
  std::int64_t monster(double stunReduction = 0) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = 5 * 16;
    m.y = 3 * 16;
    // Far more health than one hit takes, because the tests read the monster again after the cast
    // and need it alive.
    m.hp = m.maxHp = 100000;
    m.resistances.stunReductionPercent = stunReduction;
    return t.world->spawnMonster(m).entityId;
  }
  // Calls the combat authority directly and returns its events. The default options mark the hit
  // as a paid spell; a test that passes its own options has to set that flag again.
  std::vector<SimEvent> cast(std::int64_t spellId, std::int64_t entityId, AttackOptions o = {.fromPaidSpell = true}) {
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = entityId;
    i.attackKind = "spell";
    i.spellId = spellId;
    return CombatAuthority::applyAttackEntity(i, *ports, t.world.get(), o);
  }
  // The same cast aimed at a player, which goes through the separate attack path for actors.
  std::vector<SimEvent> castAt(std::int64_t spellId, const std::string& target) {
    AttackActorIntent i;
    i.actorId = "p";
    i.targetActorId = target;
    i.attackKind = "spell";
    i.spellId = spellId;
    return CombatAuthority::applyAttackActor(i, *ports, t.world.get(), {.fromPaidSpell = true});
  }
};

// Returns null when the list has no event of that type, so callers assert on the result before
// they read it.
template <class E>
const E* first(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* found = e.as<E>()) return found;
  }
  return nullptr;
}
// The pointer points into the list: only a list that outlives it is searched.
template <class E>
const E* first(std::vector<SimEvent>&&) = delete;

// The control must agree in two places: the event that clients see and the state kept on the
// monster.
TEST(SpellCrowdControl, APaidSpellSlowsTheMonsterItHitsAndShowsIt) {
  SpellWorld w;
  const std::int64_t m = w.monster();
  const auto evs = w.cast(kSlowSpell, m);
  const auto* hit = first<EntityDamagedEvent>(evs);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->statusKind, "slow");
  EXPECT_DOUBLE_EQ(hit->statusSeconds, 3);
  EXPECT_DOUBLE_EQ(hit->slowFactor, 0.6);
  EXPECT_DOUBLE_EQ(w.t.world->monster(m)->slowRemainingSeconds, 3);
  EXPECT_DOUBLE_EQ(w.t.world->monster(m)->slowFactor, 0.6);
}

// The spell stuns for 2 seconds. A resistance of 50 % leaves 1 second, and the event must carry
// this shortened time, not the 2 seconds from the table.
TEST(SpellCrowdControl, AMonsterStunShowsWhatItsResistanceLeft) {
  SpellWorld w;
  const std::int64_t m = w.monster(50);
  const auto hitEvents = w.cast(kStunSpell, m);
  const auto* hit = first<EntityDamagedEvent>(hitEvents);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->statusKind, "stun");
  EXPECT_DOUBLE_EQ(hit->statusSeconds, 1);
  EXPECT_DOUBLE_EQ(w.t.world->monster(m)->stunRemainingSeconds, 1);
  // A monster that resists the whole stun shows none.
  const std::int64_t rock = w.monster(100);
  const auto noneEvents = w.cast(kStunSpell, rock);
  const auto* none = first<EntityDamagedEvent>(noneEvents);
  ASSERT_NE(none, nullptr);
  // The hit itself still lands and sends its damaged event; only the status is left out.
  EXPECT_FALSE(none->statusKind);
}

TEST(SpellCrowdControl, EchoesAndSplashesRollNoControl) {
  SpellWorld w;
  const std::int64_t m = w.monster();
  // The hit is still marked as paid and this slow is certain, so only the splash flag can account
  // for the missing control.
  const auto hitEvents = w.cast(kSlowSpell, m, {.fromPaidSpell = true, .splash = true});
  const auto* hit = first<EntityDamagedEvent>(hitEvents);
  ASSERT_NE(hit, nullptr);
  EXPECT_FALSE(hit->statusKind);
  EXPECT_DOUBLE_EQ(w.t.world->monster(m)->slowRemainingSeconds, 0);
}

// Each tick deals a quarter of the damage dealt, rounded, and at least 1. A hit of 10 gives 2.5,
// which rounds to 3; a hit of 1 gives 0.25, which rounds to 0 and is raised to 1.
TEST(SpellCrowdControl, ABurningControlBurnsForAShareOfTheMitigatedHit) {
  SpellWorld w;
  const std::int64_t m = w.monster();
  const auto events = w.cast(kBurnSpell, m);
  const auto* hit = first<EntityDamagedEvent>(events);
  ASSERT_NE(hit, nullptr);
  const HeadlessMonsterSnapshot& after = *w.t.world->monster(m);
  EXPECT_EQ(hit->statusKind, "burning");
  // Four seconds at one tick a second make four ticks, which is also the spell's tickMaxTicks.
  EXPECT_EQ(after.burningTickCount, 4);
  EXPECT_DOUBLE_EQ(after.burningRemainingSeconds, 4);
  EXPECT_EQ(after.burningDamagePerTick,
            std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(hit->damageDealt * 0.25))));
  EXPECT_EQ(after.burningSourceActorId, "p");
}

TEST(SpellCrowdControl, APlayerStunIsPvpAndAProtectedPlayerShowsNone) {
  SpellWorld w;
  HeadlessActor& q = w.t.addActor("q", 1, 4, 3);
  q.pvpEnabled = true;
  q.lastPlayerAttackAt = w.t.clock.now();  // not peaceful: players may hurt it
  w.t.world->actorState("p")->pvpEnabled = true;
  const auto hitEvents = w.castAt(kStunSpell, "q");
  const auto* hit = first<ActorDamagedEvent>(hitEvents);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->statusKind, "stun");
  EXPECT_GT(q.stunSeconds, 0);
  EXPECT_GT(q.stunProtectionSeconds, 0);
  // The protection that stun armed refuses the next one, and the event shows nothing.
  q.stunSeconds = 0;
  // The stun was cleared by hand but its protection was left running, so only the protection can
  // refuse this second stun.
  const auto againEvents = w.castAt(kStunSpell, "q");
  const auto* again = first<ActorDamagedEvent>(againEvents);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->statusKind);
  EXPECT_EQ(q.stunSeconds, 0);
}

// The bonus is sent as a separate damaged event after the slam's own, so the order of the two hits
// matters to the checks below.
TEST(GroundSlam, TheUniqueBonusLandsAsASecondHitOfItsElement) {
  SpellWorld w;
  UniqueWeaponAbility ring;
  ring.groundSlamBonusDamagePercent = 50;
  ring.groundSlamBonusElement = "fire";
  UniqueAbilityCatalog::registerAbility(95501, ring);
  w.t.world->actorState("p")->equipment[4] = HeadlessInventoryEntry{.itemClassId = 95501};
  const std::int64_t m = w.monster();
  const auto events = w.cast(9050, m);
  // The catalog is static and the events are already collected, so it is cleared before the first
  // assertion that could end the test early and leave the ring registered.
  UniqueAbilityCatalog::clear();
  std::vector<const EntityDamagedEvent*> hits;
  for (const SimEvent& e : events) {
    if (const auto* d = e.as<EntityDamagedEvent>()) hits.push_back(d);
  }
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[1]->element, "fire");
  // Half of the first hit, rounded, and at least 1: a slam of 7 gives 3.5, so the bonus deals 4.
  EXPECT_EQ(hits[1]->damageDealt, std::max<std::int64_t>(1, std::llround(hits[0]->damageDealt * 0.5)));
  // The bonus names no source on its event, yet its damage is still credited to p in the monster's
  // hit record, as the check on monsterHitDamage shows.
  EXPECT_FALSE(hits[1]->sourceActorId);
  EXPECT_EQ(w.t.world->monster(m)->hp, 100000 - hits[0]->damageDealt - hits[1]->damageDealt);
  EXPECT_EQ(*w.t.world->monsterHitDamage.get(m)->get("p"), hits[0]->damageDealt + hits[1]->damageDealt);
  // Another spell gets no bonus.
  UniqueAbilityCatalog::registerAbility(95501, ring);
  // The ring is registered again and still worn, so the single event expected here shows that the
  // bonus depends on the spell.
  const auto other = w.cast(kSlowSpell, w.monster());
  UniqueAbilityCatalog::clear();
  int count = 0;
  for (const SimEvent& e : other) count += e.is<EntityDamagedEvent>() ? 1 : 0;
  EXPECT_EQ(count, 1);
}

TEST(GroundSlam, APlayerTakesTheBonusAsAThirdHitOfItsOwn) {
  SpellWorld w;
  UniqueWeaponAbility ring;
  ring.groundSlamBonusDamagePercent = 100;
  ring.groundSlamBonusElement = "earth";
  UniqueAbilityCatalog::registerAbility(95502, ring);
  w.t.world->actorState("p")->equipment[4] = HeadlessInventoryEntry{.itemClassId = 95502};
  w.t.world->actorState("p")->pvpEnabled = true;
  HeadlessActor& q = w.t.addActor("q", 1, 4, 3);
  q.pvpEnabled = true;
  q.lastPlayerAttackAt = w.t.clock.now();  // not peaceful: players may hurt it
  // Raised so that both hits fit without bringing q to zero; the sum at the end would not hold if
  // the health ran out.
  q.maxHp = q.hp = 100000;
  const auto events = w.castAt(9050, "q");
  UniqueAbilityCatalog::clear();
  std::vector<const ActorDamagedEvent*> hits;
  for (const SimEvent& e : events) {
    if (const auto* d = e.as<ActorDamagedEvent>()) hits.push_back(d);
  }
  // Two events are expected: the slam's own hit and the bonus.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[1]->element, "earth");
  // The size of the bonus against a player is left open here; the check on health below ties both
  // events to what q really lost.
  EXPECT_GE(hits[1]->damageDealt, 1);
  EXPECT_EQ(q.hp, 100000 - hits[0]->damageDealt - hits[1]->damageDealt);
}

}  // namespace
}  // namespace quill::sim::testing
