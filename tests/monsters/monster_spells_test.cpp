/*
 * Checks healing spells, special spells and lingering damage on small open floors. Healing is
 * tried through whole monster steps: a test sets hit points and spells on a placed monster, runs
 * the step and reads the events and the monster's state. Special spells are mostly cast directly
 * with a seeded random, so that damage and status times can be compared exactly. The
 * lingering-damage book and a few pure formulas are tried without a world.
 */
#include <gtest/gtest.h>

#include "monsters/monster_fixture.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/monster_special_spells.h"
#include "sim/items/unique_item_rules.h"

namespace quill::sim::testing {
namespace {

class MonsterSpells : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(1, open(30, 20));
  }
  // One step of the monsters alone: the tick count and the combat tick advance first, and the path
  // budget is fresh for each call.
  std::vector<SimEvent> tick() {
    ++t.world->tickCount;
    t.world->beginCombatTick();
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    return MonsterAuthority::tick(*t.world, plainMonsterPorts(), budget, 0.05);
  }
  TestWorld t;
};

// Minimum and maximum heal are the same, so the amount is fixed; the intervals are stored as
// given, which lets a test hand in a maximum below the minimum.
MonsterHealingSpell selfHeal(std::optional<std::int64_t> max, double intervalMin, double intervalMax) {
  MonsterHealingSpell s;
  s.spellId = 9001;
  s.healMin = max;
  s.healMax = max;
  s.intervalMin = intervalMin;
  s.intervalMax = intervalMax;
  return s;
}

TEST_F(MonsterSpells, SelfHealBelowTheThresholdWithAFixedInterval) {
  // A floor without players stands still, so a player is put there, invisible so that it is not
  // taken as a target.
  t.addActor("p", 1, 28, 18).invisible = true;
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 13, 1, 5, 5);
  m.healingSpells = {selfHeal(30, 10, 4)};
  m.hp = 300;  // 60 %: above the default threshold
  EXPECT_TRUE(eventsOf<MonsterHealedEvent>(tick()).empty());
  // 250 of 500 is 50 %, low enough to heal: 250 + 30 gives 280.
  m.hp = 250;
  const auto healed = eventsOf<MonsterHealedEvent>(tick());
  ASSERT_EQ(healed.size(), 1u);
  EXPECT_EQ(healed[0].hp, 280);
  EXPECT_EQ(healed[0].spellId, 9001);
  EXPECT_FALSE(healed[0].targetEntityId.has_value());
  // The maximum interval 4 lies under the minimum 10, so the minimum is used; the fresh cooldown
  // is not lessened in the step that sets it.
  EXPECT_EQ(m.healCooldown, 10);
  m.hp = 100;
  EXPECT_TRUE(eventsOf<MonsterHealedEvent>(tick()).empty());
}

TEST_F(MonsterSpells, AMonsterHitThisStepHealsOneStepLater) {
  t.addActor("p", 1, 28, 18).invisible = true;
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 10, 1, 5, 5);
  m.healingSpells = {selfHeal(5, 1, 1)};
  m.hp = 10;
  ++t.world->tickCount;
  t.world->beginCombatTick();
  t.world->monstersDamagedThisTick.insert(m.entityId);
  PathFrameBudget budget{384};
  EXPECT_TRUE(eventsOf<MonsterHealedEvent>(MonsterAuthority::tick(*t.world, plainMonsterPorts(), budget, 0.05)).empty());
  ++t.world->tickCount;
  // Hit again, the monster heals all the same: the delay is one step, not one more for each hit.
  t.world->monstersDamagedThisTick.insert(m.entityId);
  EXPECT_EQ(eventsOf<MonsterHealedEvent>(MonsterAuthority::tick(*t.world, plainMonsterPorts(), budget, 0.05)).size(), 1u);
}

// The friend heal mends the most wounded monster near it, whoever it belongs
// to: a player's summon as well as the healer's own kind.
TEST_F(MonsterSpells, FriendHealMendsTheMostWoundedWhateverItsSide) {
  t.addActor("owner", 1, 5, 10).invisible = true;  // its summon keeps beside it
  HeadlessMonsterSnapshot& healer = placeMonster(*t.world, 13, 1, 5, 5);
  MonsterHealingSpell friendHeal;
  friendHeal.spellId = 9034;
  friendHeal.healMin = friendHeal.healMax = 10;
  healer.healingSpells = {friendHeal};
  healer.hp = 1;  // the healer never mends itself with it
  HeadlessMonsterSnapshot& ally = placeMonster(*t.world, 10, 1, 8, 5);
  // 16 of 50 is 32 %, the summon's 5 of 50 only 10 %, so the summon is the one to be mended.
  ally.hp = ally.maxHp / 3;
  // Out of the rat's reach, which would fight it.
  HeadlessMonsterSnapshot& summon = placeMonster(*t.world, 10, 1, 5, 9);
  summon.disposition = {"owner", "creature_10"};
  summon.hp = 5;
  const auto healed = eventsOf<MonsterHealedEvent>(tick());
  ASSERT_EQ(healed.size(), 1u);
  EXPECT_EQ(healed[0].targetEntityId, summon.entityId);
  EXPECT_EQ(summon.hp, 15);
  EXPECT_EQ(healer.hp, 1);
}

// A creature row's fixed heal read and cast through the heal pass: one bound
// alone stands for both, a maximum under the minimum is raised to it.
TEST_F(MonsterSpells, AFixedHealFromTheCreatureRowHealsWithinItsBounds) {
  struct Case {
    const char* json;
    std::int64_t low, high;
  };
  const Case cases[] = {
      {R"({"spell_id": 9001, "heal_min": 20})", 20, 20},
      {R"({"spell_id": 9001, "heal_max": 30})", 30, 30},
      {R"({"spell_id": 9001, "heal_min": 20, "heal_max": 10})", 20, 20},
      {R"({"spell_id": 9001, "heal_min": 12, "heal_max": 14})", 12, 14},
      {R"({"spell_id": 9001, "heal_min": -5, "heal_max": -1})", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TestWorld w;
    w.addFloor(1, open(30, 20));
    w.addActor("p", 1, 28, 18).invisible = true;
    HeadlessMonsterSnapshot& m = placeMonster(*w.world, 13, 1, 5, 5);
    const auto spell = MonsterHealingSpell::fromJson(nlohmann::ordered_json::parse(c.json));
    ASSERT_TRUE(spell.has_value());
    m.healingSpells = {*spell};
    m.hp = 100;
    std::vector<SimEvent> events;
    // Three steps cover 0.15 s; just one heal is expected, so the cooldown after it must outlast
    // them.
    for (int i = 0; i < 3; ++i) {
      ++w.world->tickCount;
      w.world->beginCombatTick();
      PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
      for (SimEvent& e : MonsterAuthority::tick(*w.world, plainMonsterPorts(), budget, 0.05)) {
        events.push_back(std::move(e));
      }
    }
    const auto healed = eventsOf<MonsterHealedEvent>(events);
    // Negative bounds are raised to 0, and a heal of nothing sends no event.
    if (c.high == 0) {
      EXPECT_TRUE(healed.empty());
      EXPECT_EQ(m.hp, 100);
      continue;
    }
    ASSERT_EQ(healed.size(), 1u);
    EXPECT_GE(m.hp - 100, c.low);
    EXPECT_LE(m.hp - 100, c.high);
  }
}

TEST_F(MonsterSpells, ChanceZeroSpendsTheCooldownButNeverCasts) {
  HeadlessActor& p = t.addActor("p", 1, 8, 5);
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 13, 1, 5, 5);
  m.specialSpellIds = {501};
  m.targetActorId = "p";
  // 60 steps are 3 s, so the 1 s cooldown runs out and is spent again more than once; a chance of
  // 0 must fail at each roll.
  for (int i = 0; i < 60; ++i) (void)tick();
  EXPECT_EQ(p.hp, p.maxHp);
  const MonsterSpecialSpellRuntime* rt = t.world->monsterSpecialSpellRuntimes.get(m.entityId);
  ASSERT_NE(rt, nullptr);
  EXPECT_GT(rt->cooldowns[0], 0);
}

TEST_F(MonsterSpells, InstantSpellHitsItsTargetWithinRange) {
  HeadlessActor& p = t.addActor("p", 1, 8, 5);
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 13, 1, 5, 5);
  // A copy, so raising the chance leaves the catalog's entry at 0.
  MonsterSpellDefinition spit = *MonsterSpellCatalog::byId().get(501);
  spit.chance = 100;
  SeededRandom random(1);
  std::vector<SimEvent> events = MonsterSpecialSpellAuthority::cast(*t.world, plainMonsterPorts(), m, p, spit, random);
  const auto hits = eventsOf<ActorDamagedEvent>(events);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].damageDealt, 4);
  EXPECT_EQ(hits[0].sourceEntityId, m.entityId);
  // One tile beyond its range it cannot be chosen; at its range it can.
  p.x = 12 * 16;
  // The monster stands on tile 5 and the range is 6: tile 12 is 7 away, tile 11 exactly 6.
  EXPECT_FALSE(MonsterSpecialSpellAuthority::canCast(*t.world, m, p, spit));
  p.x = 11 * 16;
  EXPECT_TRUE(MonsterSpecialSpellAuthority::canCast(*t.world, m, p, spit));
}

// A monster's slow, stun and snare are shortened by the victim's crowd
// control reduction just as a player's are; a stun that takes hold arms the
// immunity from the shortened stun.
TEST_F(MonsterSpells, CrowdControlReductionShortensMonsterSpellSlowStunAndSnare) {
  // The catalog outlives this test, so it is cleared at the end lest item 7302 shorten effects
  // elsewhere.
  UniqueAbilityCatalog::registerAbility(7302, [] {
    UniqueWeaponAbility a;
    a.crowdControlReductionPercent = 50;
    return a;
  }());
  HeadlessActor& p = t.addActor("p", 1, 8, 5);
  p.equipment[4] = HeadlessInventoryEntry{.itemClassId = 7302};
  HeadlessActor& bare = t.addActor("bare", 1, 8, 7);
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 13, 1, 5, 5);
  const auto spell = MonsterSpellDefinition::fromJson(nlohmann::json::parse(
      R"({"id": 900, "shape": "instant", "range": 6, "slow": {"duration": 4, "percent": 40},
          "stun": {"duration": 2}, "snare": {"duration": 4}})"));
  ASSERT_TRUE(spell.has_value());
  struct Case {
    HeadlessActor* victim;
    double slow, stun, snare;
  };
  for (const Case& c : {Case{&p, 2, 1, 2}, Case{&bare, 4, 2, 4}}) {
    SeededRandom random(3);
    const auto events = MonsterSpecialSpellAuthority::cast(*t.world, plainMonsterPorts(), m, *c.victim, *spell, random);
    EXPECT_DOUBLE_EQ(c.victim->slowSeconds, c.slow) << c.victim->id;
    // The reduction shortens the time only: a 40 % slow leaves the factor at 0.6 for both victims.
    EXPECT_DOUBLE_EQ(c.victim->slowFactor, 0.6) << c.victim->id;
    EXPECT_DOUBLE_EQ(c.victim->stunSeconds, c.stun) << c.victim->id;
    EXPECT_DOUBLE_EQ(c.victim->snareSeconds, c.snare) << c.victim->id;
    // Immunity is the stun as suffered plus 4 s: 1 + 4 = 5 with the reduction, 2 + 4 = 6 without.
    EXPECT_DOUBLE_EQ(c.victim->monsterStunImmunitySeconds, c.stun + 4) << c.victim->id;
    std::vector<std::pair<std::string, double>> reported;
    // Each event must carry a status kind, since it is read unchecked; the list also pins the
    // order slow, stun, snare.
    for (const auto& e : eventsOf<ActorDamagedEvent>(events)) reported.emplace_back(*e.statusKind, e.statusSeconds);
    const std::vector<std::pair<std::string, double>> expected = {{"slow", c.slow}, {"stun", c.stun}, {"snare", c.snare}};
    EXPECT_EQ(reported, expected) << c.victim->id;
  }
  UniqueAbilityCatalog::clear();
}

TEST(MonsterDotBookRules, RefreshEvictionAndTicks) {
  MonsterDotBook book;
  MonsterDotState dot{42, 7, DamageElement::fire, 1, 1, 1.0, 5, 0, 0};
  EXPECT_EQ(dot.key(), "42:7:fire");
  book.apply("a", dot);
  // The key is the same, so the second application refreshes the first entry instead of adding
  // one.
  MonsterDotState& kept = book.apply("a", dot);
  EXPECT_EQ(book.dotsOn("a").size(), 1u);
  // Two seconds at one tick a second give 2 ticks and leave 5 - 2 = 3 s.
  EXPECT_EQ(kept.advance(2.0), 2);
  EXPECT_EQ(kept.remainingSeconds(), 3);
  // Eight more keys on top of the fire entry would make nine; the book holds eight, and the fire
  // entry, the first one in, gives way, so the front is source 100.
  for (std::int64_t s = 100; s < 108; ++s) book.apply("a", MonsterDotState{s, 7, DamageElement::ice, 1, 1, 1, 3, 0, 0});
  const auto dots = book.dotsOn("a");
  ASSERT_EQ(dots.size(), 8u);
  EXPECT_EQ(dots.front().sourceEntityId, 100);
  EXPECT_EQ(rollMonsterSpellRange(-4, -1, *std::make_unique<SeededRandom>(1)), 0);
  EXPECT_EQ(MonsterSpecialSpellAuthority::stunImmunityFor(1.5), 5.5);
  EXPECT_EQ(MonsterSpecialSpellAuthority::stunImmunityFor(-1), 4);
}

}  // namespace
}  // namespace quill::sim::testing
