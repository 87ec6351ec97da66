// Every family of spell cast through the world simulation facade, with the
// world's own combat, and the table of bad cast intents.
#include <limits>

#include "sim/protocol/messages_movement.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/spells/spell_authority.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// The summon family without the creature catalog: these spawn and bind a
// plain companion so the cast path, the live-summon toggle and the revoke
// are exercised through the facade.
class SummonPorts : public SpellRulePorts {
 public:
  // Lets an arbitrary creature id through, since no catalog is loaded to look it up in.
  bool creatureKnown(std::int64_t) override { return true; }
  bool canSpawnSummonBeside(const HeadlessDungeonState&, const HeadlessActor&) override { return true; }
  // Spawns the companion one tile (16 units) east of the caster and marks it as the caster's own
  // through its disposition. The captured creature id must be set, as it is read without a check;
  // the cast made without one is refused as locked before it gets here.
  std::vector<SimEvent> castCapturedSummon(HeadlessDungeonState& world, HeadlessActor& caster) override {
    HeadlessMonsterSnapshot m;
    m.floorId = caster.floorId;
    m.x = caster.x + 16;
    m.y = caster.y;
    m.creatureId = *caster.capturedSummonCreatureId;
    m.disposition = MonsterDisposition{caster.id, "summon-" + caster.id};
    // The snapshot is moved into the world, so from here on the id and position are read from the
    // stored monster and not from m.
    const HeadlessMonsterSnapshot& s = world.spawnMonster(std::move(m));
    // Bound as the summon rules bind it: the live-summon test reads the registry.
    world.summonRegistry.bind(s.entityId, caster.id);
    return {SimEvent(EntitySnapshotEvent{.entityId = s.entityId, .floorId = s.floorId, .worldX = s.x, .worldY = s.y})};
  }
  // Finds the companions by their owner, not through the registry, and reports a despawn for each
  // one removed. Monsters leave the world inside the loop, so keys() has to yield ids that do not
  // change with it.
  std::vector<SimEvent> revokeSummon(HeadlessDungeonState& world, const std::string& actorId) override {
    std::vector<SimEvent> out;
    for (std::int64_t id : world.monsters.keys()) {
      const HeadlessMonsterSnapshot* m = world.monster(id);
      // The order of the tests matters: the owner is read through the disposition, which may be
      // absent on a monster that is not friendly.
      if (m != nullptr && m->isFriendly() && *m->disposition.ownerActorId == actorId) {
        // After this call m must not be used again, so the event is built from the id.
        world.unregisterMonster(id);
        out.emplace_back(EntityDespawnedEvent{id});
      }
    }
    return out;
  }
};

// Drives casts through submitIntent and tick instead of calling the spell code directly. No caster
// is made in SetUp, because the hunter class decides which spells are open and each test picks its
// own.
class SpellWorldTest : public SpellTest {
 protected:
  void SetUp() override {
    loadBalance();
    room(1);
    room(2);
  }
  // Static and separate from SetUp, so that tests which build worlds of their own can load the
  // same balance again.
  static void loadBalance() {
    // Minimum and maximum damage are equal wherever both are given, so repeated casts can be
    // compared exactly. The zero group cooldown lets one attack spell follow another at once, as
    // the inferno test does with 9003 and 9030.
    balance(R"([
      {"id": 9001, "manaCost": 5, "cooldownSeconds": 0, "power": {"healBase": 30, "healPerLevel": 0}},
      {"id": 9002, "manaCost": 5, "cooldownSeconds": 2, "range": 7,
       "power": {"damageMinX": 0, "damageMinY": 11, "damageMaxX": 0, "damageMaxY": 11}},
      {"id": 9003, "manaCost": 5, "cooldownSeconds": 0, "range": 7, "areaRadius": 2,
       "power": {"damageMinX": 0, "damageMinY": 80, "damageMaxX": 0, "damageMaxY": 80}},
      {"id": 9008, "manaCost": 5, "cooldownSeconds": 0, "range": 7, "chainJumps": 2, "areaRadius": 3,
       "power": {"damageMinX": 0, "damageMinY": 30, "damageMaxX": 0, "damageMaxY": 30}},
      {"id": 9015, "manaCost": 5, "cooldownSeconds": 2, "range": 7,
       "power": {"damageMinX": 0, "damageMinY": 11, "damageMaxX": 0, "damageMaxY": 11}},
      {"id": 9031, "manaCost": 5, "cooldownSeconds": 0},
      {"id": 9033, "manaCost": 5, "cooldownSeconds": 0},
      {"id": 9055, "manaCost": 5, "cooldownSeconds": 0, "range": 7, "areaRadius": 1, "buffDurationSeconds": 3,
       "tickIntervalSeconds": 1, "power": {"damageMinX": 0, "damageMinY": 4, "damageMaxX": 0, "damageMaxY": 4}},
      {"id": 9059, "manaCost": 5, "cooldownSeconds": 0},
      {"id": 9021, "manaCost": 5, "cooldownSeconds": 0, "range": 7, "areaRadius": 2,
       "power": {"damageMinX": 0, "damageMinY": 20, "damageMaxX": 0, "damageMaxY": 20}},
      {"id": 9030, "manaCost": 5, "cooldownSeconds": 0, "range": 7, "areaRadius": 1, "buffDurationSeconds": 1,
       "tickMaxTicks": 3, "power": {"damageMinX": 0, "damageMinY": 90, "damageMaxX": 0, "damageMaxY": 90}},
      {"id": 9009, "manaCost": 5, "unlockLevel": 400, "power": {"damageMinX": 1}}])",
            R"({"offensiveGroupCooldownSeconds": 0})");
  }
  // The class must be one that may cast the spell under test, or the cast is refused with "class".
  // At 5 mana a cast, the 1000 given here outlasts the longest series below.
  HeadlessActor& caster(const std::string& id, const std::string& cls, std::int64_t x = 10, std::int64_t y = 10) {
    HeadlessActor& a = t.addActor(id, 1, x, y, HeadlessActorArgs{.hunterClassId = cls});
    a.mana = a.maxMana = 1000;
    return a;
  }
  MutableWorldSim& sim() { return _sim; }
  // Gathers the events of n steps in the order they came. A step is 0.05 seconds, so 20 steps make
  // a second.
  std::vector<SimEvent> ticks(int n) {
    std::vector<SimEvent> out;
    for (int i = 0; i < n; ++i) {
      auto e = _sim.tick(0.05);
      out.insert(out.end(), e.begin(), e.end());
    }
    return out;
  }

 private:
  // Bound to the world of the base fixture, which is constructed before this member and destroyed
  // after it. The rooms are added later, in SetUp, to that same world.
  MutableWorldSim _sim{*t.world};
};

TEST_F(SpellWorldTest, MissileStrikesItsTarget) {
  caster("c", "energyMage");
  auto& m = monster(1, 14, 10, 100);
  // The missile lands within the cast itself, so its damage is among the events returned here and
  // no tick is needed.
  const auto events = sim().submitIntent(CastSpellIntent{"c", 9002, m.entityId});
  EXPECT_EQ(castReason(events), "<accepted>");
  const auto hits = eventsOf<EntityDamagedEvent>(events);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].element, "lightning");
  // The damage is taken from the event and compared with the hit points lost. The check for more
  // than zero below keeps a hit of 0 from satisfying this one.
  EXPECT_EQ(m.hp, 100 - hits[0].damageDealt);
  EXPECT_GT(hits[0].damageDealt, 0);
  // No step has run since the first cast, so the spell's own two seconds are still whole. The
  // group cooldown is zero in this balance and cannot be the cause.
  EXPECT_EQ(castReason(sim().submitIntent(CastSpellIntent{"c", 9002, m.entityId})), "cooldown");
}

TEST_F(SpellWorldTest, AreaStrikesEveryoneAroundItsCentre) {
  caster("c", "fireMage");
  // The centre is (14, 10) with a radius of 2: a stands on it, b is one tile off, and far is six
  // tiles off and must stay whole.
  auto& a = monster(1, 14, 10, 100);
  auto& b = monster(1, 15, 11, 100);
  auto& far = monster(1, 20, 10, 100);
  // The two empty braces leave out the target monster and the target actor, so the last two
  // numbers alone place the area.
  const auto events = sim().submitIntent(CastSpellIntent{"c", 9003, {}, {}, 14, 10});
  EXPECT_EQ(castReason(events), "<accepted>");
  EXPECT_EQ(eventsOf<EntityDamagedEvent>(events).size(), 2u);
  EXPECT_LT(a.hp, 100);
  EXPECT_LT(b.hp, 100);
  EXPECT_EQ(far.hp, 100);
}

TEST_F(SpellWorldTest, ChainJumpsOverTheNextTicks) {
  caster("c", "energyMage");
  // The monsters stand two tiles apart and a jump reaches 3. The last is four tiles from the
  // first, so it can be reached only by way of the middle one. Two jumps after the first hop make
  // three strikes.
  auto& a = monster(1, 13, 10, 500);
  auto& b = monster(1, 15, 10, 500);
  auto& c = monster(1, 17, 10, 500);
  const auto cast = sim().submitIntent(CastSpellIntent{"c", 9008, a.entityId});
  EXPECT_EQ(castReason(cast), "<accepted>");
  EXPECT_TRUE(eventsOf<EntityDamagedEvent>(cast).empty()) << "hops strike later";
  // Twelve steps, or 0.6 seconds, must be enough for the three hops to land.
  const auto later = ticks(12);
  EXPECT_EQ(eventsOf<EntityDamagedEvent>(later).size(), 3u);
  EXPECT_LT(a.hp, 500);
  EXPECT_LT(b.hp, 500);
  EXPECT_LT(c.hp, 500);
}

TEST_F(SpellWorldTest, HealRestoresTheCaster) {
  HeadlessActor& c = caster("c", "natureMage");
  // The heal is a flat 30 with nothing added per level, so 40 becomes 70.
  c.hp = 40;
  c.stunSeconds = 0;
  const auto events = sim().submitIntent(CastSpellIntent{"c", 9001});
  EXPECT_EQ(castReason(events), "<accepted>");
  const auto healed = eventsOf<ActorHealedEvent>(events);
  ASSERT_EQ(healed.size(), 1u);
  EXPECT_EQ(c.hp, 70);
  EXPECT_EQ(healed[0].hp, 70);
}

TEST_F(SpellWorldTest, ZonePulsesUntilItExpires) {
  caster("c", "fireMage");
  auto& m = monster(1, 14, 10, 1000);
  const auto cast = sim().submitIntent(CastSpellIntent{"c", 9055, {}, {}, 14, 10});
  ASSERT_EQ(castReason(cast), "<accepted>");
  ASSERT_EQ(t.world->spells.scorchingEarthZones.size(), 1u);
  // Four seconds against a zone of three: the extra second shows that no fourth pulse comes and
  // that the zone is removed.
  const auto later = ticks(80);
  EXPECT_EQ(eventsOf<EntityDamagedEvent>(later).size(), 3u) << "three pulses in three seconds";
  EXPECT_LT(m.hp, 1000);
  EXPECT_TRUE(t.world->spells.scorchingEarthZones.empty());
}

// Monster spells' damage over time on a player ticks with the other effects
// over time, before the ground zones pulse, in the same step.
TEST_F(SpellWorldTest, MonsterDotsOnPlayersTickBeforeTheGroundZonesPulse) {
  caster("c", "fireMage");
  // Placed far from the zone at (14, 10), so the damage seen on this player comes from the effect
  // applied below and not from the ground.
  HeadlessActor& p = caster("p", "swordsman", 20, 20);
  auto& m = monster(1, 14, 10, 1000);
  ASSERT_EQ(castReason(sim().submitIntent(CastSpellIntent{"c", 9055, {}, {}, 14, 10})), "<accepted>");
  // The 0.05 equals the length of a step, and the loop below accordingly expects damage on the
  // player in each of its 60 steps. That way a zone pulse has a tick to be compared with,
  // whichever step it falls in.
  t.world->monsterDotBook.apply("p", MonsterDotState{42, 7, DamageElement::fire, 1, 1, 0.05, 200, 0, 0});
  const std::int64_t before = p.hp;
  int stepsWithBoth = 0;
  for (int i = 0; i < 60; ++i) {
    const auto events = sim().tick(0.05);
    // Holds the place of the first event of each kind within the step. The order of the events
    // stands for the order in which the effects ran.
    std::optional<std::size_t> dot, zone;
    for (std::size_t k = 0; k < events.size(); ++k) {
      if (const auto* d = events[k].as<ActorDamagedEvent>(); d && d->actorId == "p" && !dot) dot = k;
      if (const auto* z = events[k].as<EntityDamagedEvent>(); z && z->entityId == m.entityId && !zone) zone = k;
    }
    EXPECT_TRUE(dot.has_value()) << "step " << i;
    if (dot && zone) {
      ++stepsWithBoth;
      EXPECT_LT(*dot, *zone) << "step " << i;
    }
  }
  // Guards against a loop that compared nothing. Sixty steps are three seconds, in which a zone
  // that pulses once a second meets the damage over time at least twice.
  EXPECT_GE(stepsWithBoth, 2);
  EXPECT_LT(p.hp, before);
}

TEST_F(SpellWorldTest, BuffTogglesOnAndOff) {
  HeadlessActor& c = caster("c", "iceMage");
  auto on = eventsOf<SpellCastEvent>(sim().submitIntent(CastSpellIntent{"c", 9031}));
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].buffKind, "magic_shield");
  EXPECT_TRUE(on[0].buffActive);
  EXPECT_TRUE(c.magicShieldActive);
  // Read after the first cast has been paid, so a charge of 5 for switching off would show. The
  // spell has no cooldown, which lets the second cast follow at once.
  const std::int64_t mana = c.mana;
  auto off = eventsOf<SpellCastEvent>(sim().submitIntent(CastSpellIntent{"c", 9031}));
  ASSERT_EQ(off.size(), 1u);
  EXPECT_FALSE(off[0].buffActive);
  EXPECT_FALSE(c.magicShieldActive);
  EXPECT_EQ(c.mana, mana) << "switching off is free";
}

TEST_F(SpellWorldTest, SummonComesAndIsRevokedByTheSameSpell) {
  SummonPorts summons;
  sim().setSpellPorts(summons);
  HeadlessActor& c = caster("c", "necromancer");
  EXPECT_EQ(castReason(sim().submitIntent(CastSpellIntent{"c", 9059})), "locked") << "no captured creature yet";
  // castCapturedSummon reads this id. The story flag is set in the same breath, so the test does
  // not tell which of the two lifts the lock.
  c.capturedSummonCreatureId = 1148;
  c.storyFlags.insert_or_assign("consume_soul_first_victim", StoryFlagValue(true));
  const auto cast = sim().submitIntent(CastSpellIntent{"c", 9059});
  EXPECT_EQ(castReason(cast), "<accepted>");
  // The room held no monsters before, so the one counted here is the companion.
  EXPECT_EQ(t.world->monsters.size(), 1u);
  // The same intent now takes the other branch: with a living companion bound to the caster, the
  // cast goes to revokeSummon instead of spawning a second one.
  const auto revoke = sim().submitIntent(CastSpellIntent{"c", 9059});
  EXPECT_EQ(castReason(revoke), "<accepted>");
  EXPECT_EQ(eventsOf<EntityDespawnedEvent>(revoke).size(), 1u);
  EXPECT_TRUE(t.world->monsters.empty());
}

TEST_F(SpellWorldTest, BadCastIntentsAreRefusedAndChangeNothing) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    CastSpellIntent intent;
    const char* reason;
  };
  // A monster id of 0 is a placeholder, swapped in the loop for the id of the monster on floor 2,
  // which does not exist yet when this table is built. Some cases also fix the order of the
  // checks: the spell of another class is aimed at (12, 10), outside this 10 by 4 floor, yet the
  // answer is "class" and not "range".
  const Case cases[] = {
      {"an unknown spell id", {"c", 123456}, "unknown"},
      {"a negative spell id", {"c", -9002}, "unknown"},
      {"the largest spell id", {"c", kMax}, "unknown"},
      {"a spell of another class", {"c", 9055, {}, {}, 12, 10}, "class"},
      {"a spell not yet unlocked", {"c", 9009}, "level"},
      {"a centre far outside the floor", {"c", 9021, {}, {}, 9'000'000'000, -9'000'000'000}, "range"},
      {"a centre at the integer limits", {"c", 9021, {}, {}, kMax, kMin}, "range"},
      {"a negative centre", {"c", 9021, {}, {}, -3, -3}, "range"},
      {"a target monster on another floor", {"c", 9002, 0}, "range"},
      {"a target actor on another floor", {"c", 9002, {}, "other"}, "range"},
      {"a monster id that does not exist", {"c", 9002, kMin}, "no_target"},
      {"a chain into another floor", {"c", 9008, 0}, "range"},
      {"a caster who is not in the world", {"ghost", 9002}, "dead"},
      {"a caster id that is empty", {"", 9002}, "dead"},
      {"during the cooldown", {"c", 9002, {}, "near"}, "cooldown"},
      {"without mana", {"c", 9021, {}, {}, 4, 1}, "mana"},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps cooldowns, mana and wounds from one case out of the next.
    TestWorld w;
    loadBalance();  // a fresh balance for every case
    w.addFloor(1, {"##########", "#........#", "#........#", "##########"});
    MutableWorldSim s(*w.world);
    HeadlessActor& a = w.addActor("c", 1, 2, 1, HeadlessActorArgs{.hunterClassId = "energyMage"});
    a.mana = a.maxMana = 1000;
    HeadlessMonsterSnapshot away;
    away.floorId = 2;
    away.x = away.y = 32;
    away.hp = away.maxHp = 50;
    const std::int64_t awayId = w.world->spawnMonster(std::move(away)).entityId;
    w.addActor("other", 2, 3, 3);
    w.addActor("near", 1, 4, 1);
    CastSpellIntent intent = c.intent;
    if (intent.entityId == 0) intent.entityId = awayId;
    const std::string name = c.name;
    // These two cases need a state the intent cannot carry, and they are recognised by their name.
    // Renaming a row in the table without changing it here would drop its setup.
    if (name == "during the cooldown") a.spellCooldowns[9002] = 1.5;
    // One less than the cost of 5.
    if (name == "without mana") a.mana = 4;
    // Taken after the setup above, so the case without mana compares with 4 and not with 1000.
    const std::int64_t mana = a.mana;
    const double x = a.x, y = a.y;
    const auto events = s.submitIntent(intent);
    EXPECT_EQ(castReason(events), c.reason) << c.name;
    EXPECT_EQ(eventsOf<SpellCastEvent>(events).size(), 1u) << c.name;
    // With the line above, this pins a refusal to exactly one event, the cast answer that carries
    // the reason. This holds even for a caster who is not in the world.
    EXPECT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(a.mana, mana) << c.name;
    EXPECT_EQ(a.x, x) << c.name;
    EXPECT_EQ(a.y, y) << c.name;
    EXPECT_EQ(w.world->monster(awayId)->hp, 50) << c.name;
    EXPECT_EQ(w.world->actorState("near")->hp, 100) << c.name;
    EXPECT_TRUE(w.world->spells.pendingImpacts.empty()) << c.name;
    EXPECT_TRUE(w.world->spells.scorchingEarthZones.empty()) << c.name;
  }
}

// The real spell rules and combat, with every spell open to every class.
class OpenPorts : public SpellRulePorts {
 public:
  // Lets the stalker cast 9002, which other tests give to an energy mage, so one actor can both
  // stalk and fire a missile.
  bool spellVisibleForClass(const std::optional<std::string>&, std::int64_t) override { return true; }
  bool spellLearned(const HeadlessActor&, std::int64_t) override { return true; }
};

// A stalker five seconds and more at three tiles from its mark strikes for four times
// the blow; the strike ends the stalk, and the bonus lingers four seconds
// for the strikes after it.
TEST_F(SpellWorldTest, TheStalkFocusRaisesTheStrikeThatEndsItAndLingers) {
  struct Run {
    std::vector<std::int64_t> hits;
    std::vector<SimEvent> firstCast;
  };
  // Plays the same script in a world of its own, with or without the stalk. Both runs take the
  // same steps, so their hits can be compared pair by pair.
  const auto play = [&](bool stalk) {
    TestWorld w;
    loadBalance();
    std::vector<std::string> rows(30, std::string(30, '.'));
    w.addFloor(1, rows);
    MutableWorldSim s(*w.world);
    OpenPorts open;
    s.setSpellPorts(open);
    Run run;
    HeadlessActor& a = w.addActor("c", 1, 10, 10, HeadlessActorArgs{.hunterClassId = std::string("stalker")});
    a.mana = a.maxMana = 100000;
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = 13 * 16.0;
    m.y = 11 * 16.0;  // three tiles east and one north: three tiles away
    // Enough hit points to live through three strikes, even at four times the damage.
    m.hp = m.maxHp = 100000;
    // The mark has to stay three tiles away while the stalk builds up.
    m.aiType = MonsterAiType::idle;
    const std::int64_t mark = w.world->spawnMonster(std::move(m)).entityId;
    if (stalk) {
      EXPECT_EQ(castReason(s.submitIntent(CastSpellIntent{"c", 9033, mark})), "<accepted>");
    }
    // 110 steps are 5.5 seconds, half a second more than needed. The run without a stalk waits as
    // well, to keep the two alike.
    for (int i = 0; i < 110; ++i) (void)s.tick(0.05);  // five seconds reach the cap
    // Records one number per strike, with 0 for a miss, so the lists keep three entries and their
    // places match. The check is an EXPECT because an ASSERT cannot be used in a lambda that
    // returns a value.
    const auto strike = [&] {
      const auto events = s.submitIntent(CastSpellIntent{"c", 9002, mark});
      const auto hits = eventsOf<EntityDamagedEvent>(events);
      EXPECT_EQ(hits.size(), 1u);
      run.hits.push_back(hits.empty() ? 0 : hits[0].damageDealt);
      return events;
    };
    run.firstCast = strike();
    if (stalk) {
      EXPECT_FALSE(a.stalk);
      // A bonus of 3 is added to the plain blow: 1 + 3 gives the factor of 4 checked at the end.
      // No step has run since the strike, so the linger still stands at its full four seconds.
      EXPECT_DOUBLE_EQ(a.stalkFocusBonus, 3.0);
      EXPECT_DOUBLE_EQ(a.stalkFocusLingerSeconds, 4.0);
    }
    // 50 steps are 2.5 seconds: past the cooldown of two, with 1.5 seconds of the linger left for
    // the second strike.
    for (int i = 0; i < 50; ++i) (void)s.tick(0.05);  // the missile's cooldown
    strike();
    // Another two seconds bring the total to 4.5, beyond the four of the linger, and the missile
    // is ready again.
    for (int i = 0; i < 40; ++i) (void)s.tick(0.05);  // past the linger
    strike();
    if (stalk) {
      EXPECT_DOUBLE_EQ(a.stalkFocusBonus, 0);
    }
    return run;
  };
  const Run plain = play(false);
  const Run stalked = play(true);
  ASSERT_EQ(plain.hits.size(), 3u);
  ASSERT_EQ(stalked.hits.size(), 3u);
  // Without this, strikes of 0 would satisfy the comparisons below, as 0 times 4 is still 0.
  ASSERT_GT(plain.hits[0], 0);
  EXPECT_EQ(stalked.hits[0], plain.hits[0] * 4) << "the strike that ended the stalk";
  EXPECT_EQ(stalked.hits[1], plain.hits[1] * 4) << "two seconds into the linger";
  EXPECT_EQ(stalked.hits[2], plain.hits[2]) << "the linger is over";
  bool ended = false;
  // The strike also answers with a cast event of its own, so the events are searched for one that
  // names the stalk.
  for (const auto& c : eventsOf<SpellCastEvent>(stalked.firstCast)) ended = ended || c.buffKind == "stalk";
  EXPECT_TRUE(ended) << "the clients are told the stalk ended";
}

// The inferno wave strikes at its full damage; the burst each victim gives
// off is a fire ball at a sixth of its own damage, and the scorch bolts that
// follow the wave each deal half of the wave's.
TEST_F(SpellWorldTest, TheInfernosBurstsDealASixthAndItsScorchBoltsHalf) {
  caster("c", "fireMage");
  // Six tiles from the other monster, so the fire ball with its radius of 2 strikes this one alone
  // and the inferno with its radius of 1 does not reach it.
  auto& lone = monster(1, 13, 16, 100000);
  auto& struck = monster(1, 13, 10, 100000);
  lone.aiType = struck.aiType = MonsterAiType::idle;
  // Measures a plain fire ball first, on a monster set up like the other, to have a figure to hold
  // the burst against.
  const auto ball = eventsOf<EntityDamagedEvent>(sim().submitIntent(CastSpellIntent{"c", 9003, {}, {}, 13, 16}));
  ASSERT_EQ(ball.size(), 1u);
  ASSERT_EQ(ball[0].entityId, lone.entityId);
  const std::int64_t fireBall = ball[0].damageDealt;
  ASSERT_GE(fireBall, 12) << "large enough that a sixth is not rounded up to 1";

  const auto cast = sim().submitIntent(CastSpellIntent{"c", 9030, {}, {}, 13, 10});
  ASSERT_EQ(castReason(cast), "<accepted>");
  // Wave and burst arrive in the same answer and are told apart by spell id: the wave carries
  // 9030, the burst another.
  std::vector<std::int64_t> wave, burst;
  for (const EntityDamagedEvent& e : eventsOf<EntityDamagedEvent>(cast)) {
    ASSERT_EQ(e.entityId, struck.entityId);
    (e.spellId == 9030 ? wave : burst).push_back(e.damageDealt);
  }
  ASSERT_EQ(wave.size(), 1u);
  ASSERT_EQ(burst.size(), 1u) << "one burst: the victim detonates once";
  // Adding 3 before the whole-number division by 6 rounds to the nearest: 80 gives 83 / 6 = 13,
  // and 81, whose sixth is 13.5, gives 84 / 6 = 14.
  EXPECT_EQ(burst[0], (fireBall + 3) / 6) << "a sixth of the fire ball, halves rounded up";
  // A wave of 1 would round its half up to 1 again, and the bolts could not be told from the wave.
  ASSERT_GE(wave[0], 2);

  std::vector<std::int64_t> scorches;
  // 70 steps are 3.5 seconds, room for three bolts a second apart and some time in which a fourth
  // would show.
  for (const EntityDamagedEvent& e : eventsOf<EntityDamagedEvent>(ticks(70))) {
    if (e.entityId == struck.entityId && e.spellId == 9030) scorches.push_back(e.damageDealt);
  }
  ASSERT_EQ(scorches.size(), 3u) << "three bolts, a second apart";
  for (const std::int64_t s : scorches) EXPECT_EQ(s, (wave[0] + 1) / 2) << "half the wave's damage";
  // Accounts for the whole loss, so a strike missing from the events would be noticed. With a wave
  // of 90 and a burst of 13, it would be 90 + 13 + 3 * 45 = 238.
  EXPECT_EQ(struck.hp, 100000 - wave[0] - burst[0] - 3 * ((wave[0] + 1) / 2));
}

// The Overload and Shatterpoint keystones: the fifth heavy missile (magic or
// ice) in a row on one monster stuns it for two seconds or freezes it for
// three; a missile at another monster starts the count over, and without the
// keystone nothing counts.
TEST_F(SpellWorldTest, EveryFifthHeavyMissileInARowOnOneVictimStunsOrFreezesItWithItsKeystone) {
  // The control field is a pointer to a member, so one loop can check the stun for one spell and
  // the freeze for the other.
  struct Case {
    std::int64_t spellId;
    std::string hunterClass;
    SkillPointMap points;
    double HeadlessMonsterSnapshot::*control;
    double seconds;
  };
  // Nodes that both builds share; each then adds its own branch up to the keystone.
  const SkillPointMap trunk{{"arcane_wellspring", 1}, {"quickened_flow", 1}, {"attunement", 1}};
  SkillPointMap overload = trunk, shatterpoint = trunk;
  overload.insert_or_assign("thunderclap_1", 1);
  overload.insert_or_assign("overload", 1);
  for (const char* node : {"frost_mastery", "splinter_1", "shatterpoint"}) shatterpoint.insert_or_assign(node, 1);
  const std::vector<Case> cases = {
      {9002, "energyMage", overload, &HeadlessMonsterSnapshot::stunRemainingSeconds, 2.0},
      {9015, "iceMage", shatterpoint, &HeadlessMonsterSnapshot::freezeRemainingSeconds, 3.0},
  };
  // Both cases play in the same room. A case uses three neighbouring rows, and the step of 6 puts
  // the second on 16 to 18, clear of the first on 10 to 12.
  std::int64_t row = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spellId);
    const std::string id = "c" + std::to_string(c.spellId);
    HeadlessActor& keyed = caster(id, c.hunterClass, 10, row);
    keyed.skillPoints = c.points;
    HeadlessActor& plain = caster(id + "-plain", c.hunterClass, 10, row + 2);
    auto& mark = monster(1, 14, row, 100000);
    auto& other = monster(1, 14, row + 1, 100000);
    auto& spared = monster(1, 14, row + 2, 100000);
    mark.aiType = other.aiType = spared.aiType = MonsterAiType::idle;
    const auto missile = [&](const HeadlessActor& from, const HeadlessMonsterSnapshot& at) {
      EXPECT_EQ(castReason(sim().submitIntent(CastSpellIntent{from.id, c.spellId, at.entityId})), "<accepted>");
    };
    // 41 steps are 2.05 seconds, just past the cooldown of two.
    const auto wait = [&] { (void)ticks(41); };  // the missile's cooldown
    for (int i = 0; i < 4; ++i) missile(keyed, mark), wait();
    // The fifth missile from this caster, but the first at this monster: the count belongs to a
    // run on one victim, not to the caster's shots as a whole.
    missile(keyed, other), wait();
    EXPECT_EQ(other.*c.control, 0) << "one missile at another monster breaks the streak";
    // The mark has now taken eight missiles, but four since the streak was broken.
    for (int i = 0; i < 4; ++i) missile(keyed, mark), wait();
    EXPECT_EQ(mark.*c.control, 0) << "four in a row";
    // No wait follows this one, because each step runs the stun or freeze down and the next line
    // expects its full length.
    missile(keyed, mark);
    EXPECT_DOUBLE_EQ(mark.*c.control, c.seconds) << "the fifth";
    for (int i = 0; i < 5; ++i) missile(plain, spared), wait();
    EXPECT_EQ(spared.*c.control, 0) << "without the keystone no streak counts";
    row += 6;
  }
}

// A respawn sets down everything a dead actor carried: its buffs and
// toggles, the stalk and the night dash, the effects over time on it.
TEST_F(SpellWorldTest, ARespawnClearsTheLastingStateOfTheDead) {
  HeadlessActor& a = caster("c", "stalker");
  a.hp = 0;
  // The state is written straight into the fields, with no spells cast, so that effects which
  // would rarely meet in play are present together.
  a.stalk = true, a.stalkFocusBonus = 2, a.stalkFocusLingerSeconds = 3, a.stalkFocusMarkEntityId = 5;
  a.eotSpellId = 9005, a.eotManaPerTick = 4;
  a.perseveranceEnabled = true, a.perseveranceHealSeconds = 2;
  a.stoneSkinActive = true, a.lifeStealBuffActive = true, a.doubleHitArmed = true, a.doubleHitGraceSeconds = 1;
  a.denyDeathActive = true, a.denyDeathGraceSeconds = 1;
  a.challengeActive = true, a.nightDashSeconds = 4, a.shadowStepSeconds = 2;
  a.snareSeconds = 3, a.freezeSeconds = 3, a.monsterStunImmunitySeconds = 3;
  a.bloodAuraSeconds = 5, a.bleedingSeconds = 4, a.bleedingRemainingDamage = 30, a.burningSeconds = 4;
  a.breathOfForestSeconds = 5, a.breathOfForestCasterId = std::string("x");
  // This effect and the bleeding below are kept in the world under the actor's id, not in the
  // actor, so a respawn that only reset the actor's fields would leave them running.
  t.world->monsterDotBook.apply("c", MonsterDotState{42, 7, DamageElement::fire, 1, 1, 1.0, 5, 0, 0});
  t.world->uniqueBleedingByActor["c"].refresh("x", 30);
  const auto events = sim().submitIntent(RespawnIntent{"c"});
  // Stops here if the actor was not revived, since the checks below would then describe a dead
  // one.
  ASSERT_FALSE(eventsOf<ActorRevivedEvent>(events).empty());
  EXPECT_EQ(a.hp, a.maxHp);
  EXPECT_FALSE(a.stalk);
  EXPECT_DOUBLE_EQ(a.stalkFocusBonus, 0);
  EXPECT_DOUBLE_EQ(a.stalkFocusLingerSeconds, 0);
  // The mark and the spell id below are optional values: they must be empty, not merely zero.
  EXPECT_FALSE(a.stalkFocusMarkEntityId);
  EXPECT_FALSE(a.eotSpellId);
  EXPECT_FALSE(a.perseveranceEnabled);
  EXPECT_FALSE(a.stoneSkinActive);
  EXPECT_FALSE(a.lifeStealBuffActive);
  EXPECT_FALSE(a.doubleHitArmed);
  EXPECT_DOUBLE_EQ(a.doubleHitGraceSeconds, 0);
  EXPECT_FALSE(a.denyDeathActive);
  EXPECT_FALSE(a.challengeActive);
  EXPECT_DOUBLE_EQ(a.nightDashSeconds, 0);
  EXPECT_DOUBLE_EQ(a.shadowStepSeconds, 0);
  EXPECT_DOUBLE_EQ(a.snareSeconds, 0);
  EXPECT_DOUBLE_EQ(a.freezeSeconds, 0);
  EXPECT_DOUBLE_EQ(a.monsterStunImmunitySeconds, 0);
  EXPECT_DOUBLE_EQ(a.bloodAuraSeconds, 0);
  EXPECT_DOUBLE_EQ(a.bleedingSeconds, 0);
  EXPECT_EQ(a.bleedingRemainingDamage, 0);
  EXPECT_DOUBLE_EQ(a.burningSeconds, 0);
  EXPECT_DOUBLE_EQ(a.breathOfForestSeconds, 0);
  EXPECT_TRUE(t.world->monsterDotBook.dotsOn("c").empty());
  // The entry itself has to be gone from the map, not left behind with nothing in it.
  EXPECT_FALSE(t.world->uniqueBleedingByActor.contains("c"));
}

}  // namespace
}  // namespace quill::sim::testing
