// Two things that stop a monster choosing its own foe: a challenge taunt,
// which forces it onto the taunter, and the Thornqueen's truce, which keeps
// her still while a petitioner speaks with her.
#include <gtest/gtest.h>

#include <set>

#include "imports/spell_balance.h"
#include "monsters/monster_fixture.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/monster_taunts.h"
#include "sim/monsters/zivuzoz_truce.h"
#include "sim/protocol/messages_quest.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/spells/spell_rule_ports.h"

namespace quill::sim::testing {
namespace {

// Fixture for taunts driven without a MutableWorldSim. Each test places monsters and actors on
// open floors 1 and 2, writes the taunt state itself, then steps the monster or taunt code by
// hand.
class Taunts : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    // A non-PvP tile at (20, 5).
    std::vector<std::string> rows = open(30, 20);
    // Rows are indexed by y first, then x. The protected ground case below moves its actor onto
    // this tile.
    rows[5][20] = 'N';
    t.addFloor(1, rows);
    t.addFloor(2, open(30, 20));
  }
  // The world's tick count is advanced here because no sim does it when MonsterAuthority is called
  // directly. The path budget is rebuilt on each call, so one tick's path work never eats into the
  // next.
  std::vector<SimEvent> tick(double dt = 0.05) {
    ++t.world->tickCount;
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    return MonsterAuthority::tick(*t.world, plainMonsterPorts(), budget, dt);
  }
  // Writes the taunt straight into the spell state, skipping the cast. Taunts are keyed by
  // monster, so a second call for the same monster replaces the first.
  void taunt(const HeadlessMonsterSnapshot& m, const std::string& taunter, double seconds) {
    t.world->spells.taunts.insert_or_assign(m.entityId, ChallengeTauntState{taunter, seconds});
  }
  TestWorld t;
};

TEST_F(Taunts, ATauntedMonsterAttacksTheTaunterOverAnAdjacentActor) {
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 10, 1, 10, 10);
  t.addActor("near", 1, 11, 10);
  t.addActor("taunter", 1, 14, 10);
  // A leftover entity target, set so that the last check shows the taunt clears it as well as
  // naming an actor.
  m.targetEntityId = 99;
  // The taunter is four tiles off and "near" only one, so picking the closest actor would give the
  // wrong answer.
  taunt(m, "taunter", 3);
  (void)tick();
  EXPECT_EQ(m.targetActorId, "taunter");
  EXPECT_FALSE(m.targetEntityId);
}

TEST_F(Taunts, ATauntEndsWithItsSecondsOrWhenItsTaunterCannotHoldIt) {
  // Each change spoils one thing about a taunter that was valid a moment before. The lambdas
  // capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* name;
    void (*change)(HeadlessActor&, HeadlessDungeonState&);
  };
  const std::vector<Case> cases = {
      {"dead", [](HeadlessActor& a, HeadlessDungeonState&) { a.hp = 0; }},
      {"disconnected", [](HeadlessActor& a, HeadlessDungeonState&) { a.connectionLost = true; }},
      {"another floor",
       [](HeadlessActor& a, HeadlessDungeonState& w) {
         a.floorId = 2;
         // The fields are written directly, so the world's occupancy record has to be brought up
         // to date by hand after a change of floor or position.
         w.syncActorOccupancy(a.id);
       }},
      {"protected ground",
       [](HeadlessActor& a, HeadlessDungeonState& w) {
         // Positions are in world units, 16 to a tile: tile (20, 5) is x 320, y 80.
         a.x = 20 * 16, a.y = 5 * 16;
         w.syncActorOccupancy(a.id);
       }},
  };
  for (const Case& c : cases) {
    HeadlessMonsterSnapshot& m = placeMonster(*t.world, 13, 1, 5, 5);
    HeadlessActor& a = t.addActor(std::string("taunter-") + c.name, 1, 8, 5);
    taunt(m, a.id, 3);
    // Checked before the change too, so that the null result afterwards can only come from the
    // change.
    EXPECT_EQ(MonsterTaunts::forcedTarget(*t.world, m), &a) << c.name;
    c.change(a, *t.world);
    // The target is refused at once, while the taunt entry still exists; the tick that follows is
    // what erases the entry.
    EXPECT_EQ(MonsterTaunts::forcedTarget(*t.world, m), nullptr) << c.name;
    MonsterTaunts::tick(*t.world, 0.05);
    EXPECT_FALSE(t.world->spells.taunts.contains(m.entityId)) << c.name;
    // Actor and monster both go, so the next case starts with only its own pair on the floor.
    t.world->removeActor(a.id);
    t.world->unregisterMonster(m.entityId);
  }
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 13, 1, 5, 5);
  t.addActor("steady", 1, 8, 5);
  // Two steps of 0.05 use up 0.1 exactly: 0.05 is left after the first and the entry stays, 0
  // after the second and it goes.
  taunt(m, "steady", 0.1);
  MonsterTaunts::tick(*t.world, 0.05);
  EXPECT_TRUE(t.world->spells.taunts.contains(m.entityId));
  MonsterTaunts::tick(*t.world, 0.05);
  EXPECT_FALSE(t.world->spells.taunts.contains(m.entityId)) << "its seconds ran out";
}

// The challenge cast through the facade taunts the rat beside another
// player; the rat turns on the caster and lets go when the taunt runs out.
class OpenSpells : public SpellRulePorts {
 public:
  bool spellVisibleForClass(const std::optional<std::string>&, std::int64_t) override { return true; }
  bool spellLearned(const HeadlessActor&, std::int64_t) override { return true; }
};

TEST(TauntsInTheWorld, AChallengeTurnsMonstersOntoTheCasterForItsSeconds) {
  loadTestCreatures();
  // No mana cost and no cooldown, so neither can refuse the cast. The one-second duration keeps
  // the wait below short.
  SpellBalanceData::loadFromJsonString(R"({"spells": [
    {"id": 9039, "manaCost": 0, "cooldownSeconds": 0, "areaRadius": 6, "buffDurationSeconds": 1, "unlockLevel": 1}]})");
  TestWorld t;
  t.addFloor(1, open(40, 30));
  MutableWorldSim sim{*t.world};
  OpenSpells ports;
  sim.setSpellPorts(ports);
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, 1, 10, 10);
  HeadlessActor& near = t.addActor("near", 1, 11, 10);
  // Both players get far more health than the rat should take off in these few ticks, so a death
  // can't be what changes its target.
  near.hp = near.maxHp = 100000;
  HeadlessActor& caster = t.addActor("caster", 1, 15, 10, HeadlessActorArgs{.hunterClassId = "brawler"});
  caster.hp = caster.maxHp = 100000;
  (void)sim.tick();
  // The rat must already be on "near"; otherwise its turn to the caster would prove nothing.
  ASSERT_EQ(rat.targetActorId, "near");
  const auto cast = sim.submitIntent(CastSpellIntent{"caster", 9039});
  ASSERT_FALSE(eventsOf<SpellCastEvent>(cast).empty());
  ASSERT_TRUE(eventsOf<SpellCastEvent>(cast).front().accepted) << eventsOf<SpellCastEvent>(cast).front().reason;
  (void)sim.tick();
  EXPECT_EQ(rat.targetActorId, "caster");
  // With the tick above this makes 26 ticks, 1.3 seconds at 0.05 each.
  for (int i = 0; i < 25; ++i) (void)sim.tick();
  EXPECT_TRUE(t.world->spells.taunts.empty()) << "a second's taunt is gone after 1.3 seconds";
  // The balance data is static and would otherwise carry over into later tests in the same
  // process.
  SpellBalanceData::clear();
}

// The quest rules' answer for the truce quest.
class QuestPorts : public WorldPorts {
 public:
  std::set<std::string> onQuest;
  bool questInProgress(const HeadlessActor& actor, const std::string& questId) const override {
    return questId == ZivuzozTruce::kQuestId && onQuest.contains(actor.id);
  }
};

// Fixture with the queen at tile (20, 10) and quest answers the tests can change at any time,
// since the world holds a pointer to the ports.
class Truce : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(1, open(40, 30));
    queen.entityId = 0;
    queen.creatureId = ZivuzozTruce::kCreatureId;
    queen.floorId = 1;
    queen.x = 20 * 16;
    queen.y = 10 * 16;
    queen.hp = queen.maxHp = 5000;
    queen.damage = 50;
    queen.speed = 40;
    // The world gets a copy, so tests must read and change the live queen through q; editing the
    // queen member after this has no effect on her.
    q = &t.world->spawnMonster(HeadlessMonsterSnapshot(queen));
  }
  // Builds an actor who meets every condition for a truce: quest in progress, one token, and the
  // queen's own row, so the distance in tiles is tx minus 20.
  HeadlessActor& petitioner(const std::string& id, std::int64_t tx) {
    HeadlessActor& a = t.addActor(id, 1, tx, 10);
    HeadlessInventoryEntry token;
    token.itemClassId = ZivuzozTruce::kTokenItemClassId;
    token.count = 1;
    a.inventory.push_back(token);
    ports.onQuest.insert(id);
    return a;
  }
  bool tick(std::vector<SimEvent>& events, double dt = 0.05) { return ZivuzozTruce::tick(*t.world, *q, events, dt); }
  // Declared before the world, which takes its address, so it is built first and destroyed last.
  QuestPorts ports;
  TestWorld t{{}, &ports};
  HeadlessMonsterSnapshot queen;
  HeadlessMonsterSnapshot* q = nullptr;
};

TEST_F(Truce, OtherCreaturesAreUntouched) {
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, 1, 21, 10);
  petitioner("p", 22);
  std::vector<SimEvent> events;
  EXPECT_FALSE(ZivuzozTruce::tick(*t.world, rat, events, 0.05));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(rat.truceRemainingSeconds, 0);
}

TEST_F(Truce, APetitionerInRangeStartsItAtOnce) {
  petitioner("p", 23);
  // A target and two running effects are set beforehand to show that the truce's start clears
  // them.
  q->targetActorId = "p";
  q->bleedingRemainingSeconds = 3;
  q->burningRemainingSeconds = 2;
  std::vector<SimEvent> events;
  EXPECT_TRUE(tick(events));
  EXPECT_EQ(q->truceRemainingSeconds, 60);
  EXPECT_EQ(q->truceStartHp, 5000);
  EXPECT_FALSE(q->targetActorId);
  EXPECT_EQ(q->bleedingRemainingSeconds, 0);
  EXPECT_EQ(q->burningRemainingSeconds, 0);
  const auto told = eventsOf<StoryFlagsEvent>(events);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].actorId, "p");
  EXPECT_EQ(told[0].message, "The Thornqueen lowers her thorns. She will listen for a minute.");
  const auto opened = eventsOf<NpcInteractAcceptedEvent>(events);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].npcId, "thornqueen_zivuzoz");
  EXPECT_EQ(opened[0].capability, "storyteller");
  // The total rules out any event beyond the message and the opened talk.
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(Truce, OnlyAQualifiedPetitionerStartsIt) {
  struct Case {
    const char* name;
    void (*change)(HeadlessActor&, QuestPorts&);
  };
  // Each case takes a qualified petitioner at three tiles and spoils a single condition. No truce
  // ever starts, so one queen serves them all without rearming in between.
  const std::vector<Case> cases = {
      {"quest not in progress", [](HeadlessActor& a, QuestPorts& p) { p.onQuest.erase(a.id); }},
      {"no token", [](HeadlessActor& a, QuestPorts&) { a.inventory.clear(); }},
      {"empty token stack", [](HeadlessActor& a, QuestPorts&) { a.inventory.front().count = 0; }},
      {"truce already sealed",
       [](HeadlessActor& a, QuestPorts&) { a.storyFlags.insert_or_assign("story.zivuzoz_truce", true); }},
      {"no health", [](HeadlessActor& a, QuestPorts&) { a.hp = 0; }},
      {"four tiles away", [](HeadlessActor& a, QuestPorts&) { a.x = 24 * 16; }},
  };
  for (const Case& c : cases) {
    HeadlessActor& a = petitioner(c.name, 23);
    c.change(a, ports);
    std::vector<SimEvent> events;
    EXPECT_FALSE(tick(events)) << c.name;
    EXPECT_TRUE(events.empty()) << c.name;
    // A petitioner left behind could affect the next case.
    t.world->removeActor(a.id);
  }
}

TEST_F(Truce, HurtingHerBreaksItAndHealingDoesNot) {
  petitioner("p", 23);
  // About three tiles from her and without quest or token, yet told of the break; "far", ten tiles
  // away, is not.
  t.addActor("bystander", 1, 18, 12);
  t.addActor("far", 1, 30, 10);
  std::vector<SimEvent> events;
  ASSERT_TRUE(tick(events));
  // The maximum is raised first so that 5500 is a legal health value.
  q->maxHp = 6000;
  q->hp = 5500;
  events.clear();
  EXPECT_TRUE(tick(events)) << "healing keeps the truce";
  // One point below the 5000 she had when the truce began.
  q->hp = 4999;
  EXPECT_FALSE(tick(events));
  EXPECT_EQ(q->truceRemainingSeconds, 0);
  EXPECT_EQ(q->truceRearmSeconds, 120);
  std::set<std::string> told;
  for (const auto& e : eventsOf<StoryFlagsEvent>(events)) {
    EXPECT_EQ(e.message, "The truce is broken.");
    told.insert(e.actorId);
  }
  EXPECT_EQ(told, (std::set<std::string>{"p", "bystander"}));
}

TEST_F(Truce, ItLastsAMinuteThenRearmsAfterTwo) {
  petitioner("p", 23);
  std::vector<SimEvent> events;
  ASSERT_TRUE(tick(events));
  // Skips most of the minute: one step of 0.05 brings this to 0.
  q->truceRemainingSeconds = 0.05;
  events.clear();
  EXPECT_FALSE(tick(events)) << "the step at which it reaches 0 already acts";
  EXPECT_TRUE(events.empty()) << "a truce that runs out says nothing";
  EXPECT_EQ(q->truceRearmSeconds, 120);
  EXPECT_FALSE(tick(events, 119.9)) << "no new truce while it rearms";
  EXPECT_TRUE(events.empty());
  // 119.9 and 0.1 seconds complete the 120, and the new truce starts within that same step, as the
  // petitioner is still in range with the token.
  EXPECT_TRUE(tick(events, 0.1));
}

TEST_F(Truce, TalkRangeDuringATruce) {
  HeadlessActor& p = petitioner("p", 23);
  HeadlessActor& other = t.addActor("other", 1, 24, 10);
  // Even a qualified petitioner in range may not talk until the truce has started.
  EXPECT_FALSE(ZivuzozTruce::actorMayTalk(*t.world, p));
  std::vector<SimEvent> events;
  ASSERT_TRUE(tick(events));
  EXPECT_TRUE(ZivuzozTruce::actorMayTalk(*t.world, p));
  EXPECT_FALSE(ZivuzozTruce::actorMayTalk(*t.world, other)) << "four tiles away";
  // Three tiles away on her other side, with neither quest nor token.
  other.x = 17 * 16;
  EXPECT_TRUE(ZivuzozTruce::actorMayTalk(*t.world, other)) << "another player may talk during the truce";
}

// Goes through the general monster tick rather than the truce's own, with a petitioner right
// beside her who would otherwise be an easy target.
TEST_F(Truce, SheNeitherMovesNorStrikesDuringIt) {
  HeadlessActor& p = petitioner("p", 21);
  const std::int64_t hp = p.hp;
  // Forty steps of 0.05 are two seconds, well inside the 60 of the truce.
  for (int i = 0; i < 40; ++i) {
    ++t.world->tickCount;
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    (void)MonsterAuthority::tick(*t.world, plainMonsterPorts(), budget, 0.05);
  }
  EXPECT_GT(q->truceRemainingSeconds, 0);
  EXPECT_EQ(p.hp, hp);
  EXPECT_EQ(q->tileX(), 20);
  EXPECT_FALSE(q->targetActorId);
}

}  // namespace
}  // namespace quill::sim::testing
