// Arena matches through the world simulation: the start's refusals, the
// bots a match makes, the clock, victory, defeat, escapes, and the rules a
// match lays on movement, PvP and the bots.
#include <gtest/gtest.h>

#include "party/party_fixture.h"
#include "sim/combat/actor_vitals.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/party/arena_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"

namespace quill::sim::testing {
namespace {

// Adds to the party world what a match needs: players by the master, the start, timed steps and
// the live match. The calls that act return their events, so a test filters one batch by type.
struct ArenaWorld : PartyWorld {
  ArenaWorld() : PartyWorld(true) {}
  // A player standing by the arena master.
  HeadlessActor& lobbyPlayer(const std::string& id, std::int64_t dx = 0) {
    // The shift applies to x alone; a shift of 4 is what the refusal table uses to put a player
    // out of range.
    return player(id, 101 + dx, 101, ArenaConstants::kLobbyFloorId);
  }
  std::vector<SimEvent> start(const std::string& id) { return submit(StartArenaMatchIntent{id}); }
  // One step is 0.05 seconds of world time, so 20 steps make a second. The events of all the ticks
  // are joined in order.
  std::vector<SimEvent> step(int n = 1) {
    std::vector<SimEvent> all;
    for (int i = 0; i < n; ++i) {
      for (SimEvent& e : sim->tick(0.05)) all.push_back(std::move(e));
    }
    return all;
  }
  ArenaMatchRecord* matchOf(const std::string& id) {
    // The constness is cast away so that a test can set the clock of the live record. The result
    // is null for an actor in no match, and it must not be kept past the end of the match.
    return const_cast<ArenaMatchRecord*>(ArenaAuthority::activeMatchFor(*t.world, id));
  }
};

// A hit from the actor's own bot, through the world's one hit entry.
bool ActorVitalsHit(ArenaWorld& w, const std::string& id, std::int64_t damage = 5) {
  const ArenaMatchRecord* m = w.matchOf(id);
  std::optional<std::string> source;
  if (m != nullptr) {
    // Players and bots are paired by index: the player at place 1 is hit by the bot at place 1.
    // Outside a match the source stays empty.
    for (std::size_t i = 0; i < m->playerIds.size(); ++i) {
      if (m->playerIds[i] == id) source = m->botIds[i];
    }
  }
  return ActorVitals::applyActorHit(*w.t.world, id, damage, {.sourceActorId = source}).has_value();
}

// Gives the first refusal's reason, or "<started>" when the batch holds no refusal, so tables can
// put both outcomes in one column.
std::string startRefusal(const std::vector<SimEvent>& events) {
  const auto r = eventsOf<ArenaStartRejectedEvent>(events);
  return r.empty() ? std::string("<started>") : r.front().reason;
}

TEST(ArenaStart, RefusalTable) {
  struct Case {
    const char* name;
    // A plain function pointer: the arranging lambdas capture nothing and reach the world through
    // their argument.
    void (*arrange)(ArenaWorld& w);
    const char* reason;
    double cooldown;
  };
  // The two cooldown rows agree on a length of 3,600 seconds: 600 elapsed leaves 3,000, and 3,500
  // elapsed leaves 100. A 0 in the last column means that the remaining time is not compared.
  const std::vector<Case> cases = {
      {"no actor", [](ArenaWorld&) {}, "no_actor", 0},
      {"dead", [](ArenaWorld& w) { w.lobbyPlayer("p").hp = 0; }, "no_actor", 0},
      {"wrong floor", [](ArenaWorld& w) { w.player("p", 101, 101, ArenaConstants::kCityFloorId); }, "wrong_floor", 0},
      {"far from the master", [](ArenaWorld& w) { w.lobbyPlayer("p", 4); }, "out_of_range", 0},
      {"cooling down",
       [](ArenaWorld& w) { w.lobbyPlayer("p").arenaLastMatchAt = w.t.clock.now() - std::chrono::seconds(600); },
       "cooldown", 3000},
      {"a member cooling down",
       [](ArenaWorld& w) {
         w.lobbyPlayer("p");
         // p itself is ready here; it is q's last match that holds the whole party back, under a
         // reason of its own.
         w.player("q", 5, 5).arenaLastMatchAt = w.t.clock.now() - std::chrono::seconds(3500);
         w.join("p", "q");
       },
       "party_cooldown", 100},
      {"a member dead",
       [](ArenaWorld& w) {
         w.lobbyPlayer("p");
         // The same 0 hp gives "no_actor" when the starter is dead, but "party_unavailable" when
         // it is another member.
         w.player("q", 5, 5).hp = 0;
         w.join("p", "q");
       },
       "party_unavailable", 0},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh world, so no cooldown or party carries over to the next.
    ArenaWorld w;
    c.arrange(w);
    const auto events = w.start("p");
    EXPECT_EQ(startRefusal(events), c.reason) << c.name;
    if (c.cooldown > 0) {
      EXPECT_NEAR(eventsOf<ArenaStartRejectedEvent>(events).front().cooldownRemainingSeconds, c.cooldown, 1e-6)
          << c.name;
    }
    // A refused start must leave nothing behind, neither a match record nor bots already made for
    // it.
    EXPECT_TRUE(w.t.world->arenaMatches.empty()) << c.name;
    EXPECT_TRUE(w.t.world->virtualPlayerIds.empty()) << c.name;
  }
}

TEST(ArenaStart, TheMasterIsReachedFromItsApproachTileNotItsOwn) {
  // The master stands on its own tile, one step diagonally behind the tile
  // players walk up to.
  struct Case {
    std::int64_t x, y;
    const char* reason;
  };
  // The master is at 100,100 and the distance is taken from 101,101, as the larger of the x and y
  // differences, up to 3. 104,104 and 98,101 are 3 away and start. 97,97 is 3 from the master's
  // own tile but 4 from the approach tile, so it is refused, as is 105,100.
  for (const Case& c : {Case{104, 104, "<started>"}, Case{98, 101, "<started>"}, Case{97, 97, "out_of_range"},
                        Case{105, 100, "out_of_range"}}) {
    ArenaWorld w;
    w.t.world->registerNpc({std::string(ArenaConstants::kArenaMasterNpcId), ArenaConstants::kLobbyFloorId, 100, 100});
    w.player("p", c.x, c.y, ArenaConstants::kLobbyFloorId);
    EXPECT_EQ(startRefusal(w.start("p")), c.reason) << c.x << "," << c.y;
  }
}

TEST(ArenaStart, TooFewFreeTilesOnEitherSideBlockTheArena) {
  // Each pass blocks one side and leaves the other open, which shows that both sides are counted.
  for (const bool botSide : {false, true}) {
    ArenaWorld w;
    // Walls over all but two tiles of one rectangle.
    auto rows = openFloor(120, 120);
    for (std::int64_t y = 97; y <= 99; ++y) {
      // Each rectangle is 8 by 3 tiles: x 77 to 84 for the players, 101 to 108 for the bots, both
      // with y 97 to 99. Rows are indexed by y first.
      for (std::int64_t x = botSide ? 101 : 77; x <= (botSide ? 108 : 84); ++x) rows[y][x] = '#';
    }
    rows[99][botSide ? 107 : 83] = '.';
    rows[99][botSide ? 108 : 84] = '.';
    // The walled floor has to be in place before the start, which looks for free tiles there.
    w.t.addFloor(103, rows);
    w.lobbyPlayer("p");
    w.player("q", 5, 5);
    w.player("r", 6, 5);
    // With p, q and r each side needs three tiles, one more than the two left open.
    w.join("p", "q");
    w.join("p", "r");
    EXPECT_EQ(startRefusal(w.start("p")), "arena_blocked") << botSide;
  }
}

TEST(ArenaMatch, ASoloStartMakesOneBotAndTakesThePlayerIn) {
  ArenaWorld w;
  HeadlessActor& p = w.lobbyPlayer("p");
  const auto events = w.start("p");
  const auto started = eventsOf<ArenaMatchStartedEvent>(events);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].botActorId, "vp-1");
  EXPECT_EQ(started[0].floorId, 103);
  // The first player gets the lowest x and y of its rectangle; the bot gets the matching corner of
  // the other one at 101,97.
  EXPECT_EQ(started[0].playerTileX, 77);
  EXPECT_EQ(started[0].playerTileY, 97);
  EXPECT_DOUBLE_EQ(started[0].durationSeconds, 100);
  EXPECT_EQ(p.floorId, 103);
  EXPECT_TRUE(p.pvpEnabled);
  // The cooldown runs from the start of a match, not from its end. No tick has passed yet, so the
  // clock still reads the same time.
  EXPECT_EQ(p.arenaLastMatchAt, w.t.clock.now());
  const HeadlessActor* bot = w.t.world->actorState("vp-1");
  ASSERT_NE(bot, nullptr);
  // A search held to position 0 is a test that the name begins with this prefix.
  EXPECT_EQ(bot->name.rfind("[Bot] ", 0), 0u);
  EXPECT_EQ(bot->tileX(), 101);
  EXPECT_EQ(bot->tileY(), 97);
  EXPECT_TRUE(w.t.world->matchVirtualPlayerIds.contains("vp-1"));
  EXPECT_EQ(*w.t.world->virtualPlayerOpponents.get("vp-1"), "p");
  ASSERT_EQ(eventsOf<ActorJoinedEvent>(events).size(), 1u);
  ASSERT_EQ(eventsOf<PvpEnabledAckEvent>(events).size(), 1u);
  // The world's own ports answer from the match: both are in it.
  EXPECT_TRUE(w.t.world->ports().inArenaMatch(*w.t.world, "p"));
  EXPECT_TRUE(w.t.world->ports().inArenaMatch(*w.t.world, "vp-1"));
  // By now p is on another floor and its cooldown has just begun, yet the reason is
  // "already_active": a running match is checked ahead of both.
  EXPECT_EQ(startRefusal(w.start("p")), "already_active");
}

TEST(ArenaMatch, TheClockTicksOncePerWholeSecondAndTimesOutAsADefeat) {
  ArenaWorld w;
  HeadlessActor& p = w.lobbyPlayer("p");
  (void)w.start("p");
  const auto first = eventsOf<ArenaTimerEvent>(w.step());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(first[0].remainingSeconds, 99.95, 1e-9);
  // The second step leaves 99.90 seconds, still within the whole second already reported, so no
  // event follows.
  EXPECT_TRUE(eventsOf<ArenaTimerEvent>(w.step()).empty());
  // Less than one step is left, so the next tick overshoots by 0.01 seconds; the event must report
  // 0 and not a negative time.
  w.matchOf("p")->secondsLeft = 0.04;
  const auto end = w.step();
  const auto timers = eventsOf<ArenaTimerEvent>(end);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_DOUBLE_EQ(timers[0].remainingSeconds, 0);
  const auto defeat = eventsOf<ArenaDefeatEvent>(end);
  ASSERT_EQ(defeat.size(), 1u);
  EXPECT_EQ(defeat[0].reason, "timeout");
  EXPECT_EQ(p.floorId, 101);
  EXPECT_EQ(p.tileX(), 101);
  EXPECT_EQ(p.tileY(), 107);
  // The start switched PvP on for p, and the end of the match leaves it off.
  EXPECT_FALSE(p.pvpEnabled);
  EXPECT_EQ(w.t.world->actorState("vp-1"), nullptr);
  EXPECT_EQ(eventsOf<ActorLeftEvent>(end).size(), 1u);
  EXPECT_TRUE(w.t.world->arenaMatches.empty());
}

TEST(ArenaMatch, KillingEveryBotWinsForTheWholePartyAndPaysOnce) {
  ArenaWorld w;
  // The leader p and r stand elsewhere; q, a member, starts for everyone.
  HeadlessActor& p = w.player("p", 3, 3, 1);
  HeadlessActor& q = w.lobbyPlayer("q");
  HeadlessActor& r = w.player("r", 4, 3, 2);
  w.join("p", "q");
  w.join("q", "r");
  p.experience = 1000;
  // Read before the match, because the rewards below are computed from this level and the
  // experience gained may raise it.
  const std::int64_t level = w.t.world->levelOf(p);
  (void)w.start("q");
  const ArenaMatchRecord* match = w.matchOf("p");
  ASSERT_NE(match, nullptr);
  // The order is the party's own, with p first, although it was q who started.
  EXPECT_EQ(match->playerIds, (std::vector<std::string>{"p", "q", "r"}));
  ASSERT_EQ(match->botIds.size(), 3u);
  // Members came from other floors; nobody may harm a team-mate, and a player
  // outside the match can neither harm nor be harmed.
  EXPECT_EQ(p.floorId, 103);
  EXPECT_EQ(r.floorId, 103);
  w.player("outsider", 90, 90, 103);
  // Both teams are closed to harm from within, and a player may hit any bot, not just the one
  // paired with it. As soon as one of the two is in the match and the other is not, the answer is
  // no. With both outside, the arena has no objection, even for an id that is no actor.
  EXPECT_FALSE(ArenaAuthority::pvpPairAllowed("p", "q", *w.t.world));
  EXPECT_FALSE(ArenaAuthority::pvpPairAllowed("vp-1", "vp-2", *w.t.world));
  EXPECT_TRUE(ArenaAuthority::pvpPairAllowed("p", "vp-2", *w.t.world));
  EXPECT_FALSE(ArenaAuthority::pvpPairAllowed("p", "outsider", *w.t.world));
  EXPECT_TRUE(ArenaAuthority::pvpPairAllowed("outsider", "nobody", *w.t.world));
  // q dies first and stays down: no revival countdown in a match.
  q.hp = 1;
  ASSERT_TRUE(ActorVitalsHit(w, "q"));
  // A hit of 5 on 1 hp stops at 0.
  EXPECT_EQ(q.hp, 0);
  EXPECT_DOUBLE_EQ(q.revivalSeconds, 0);
  // A copy, because the step below ends the match and the record behind the pointer goes with it.
  const std::vector<std::string> bots = match->botIds;
  // Setting the hp directly goes round the hit entry, so the bots stay in the world until the next
  // step finds them dead and settles the match.
  for (const std::string& bot : bots) w.t.world->actorState(bot)->hp = 0;
  const auto events = w.step();
  const auto won = eventsOf<ArenaVictoryEvent>(events);
  // All three are named winners, including q, who was down when the last bot fell.
  ASSERT_EQ(won.size(), 3u);
  EXPECT_EQ(won[0].actorId, "p");
  EXPECT_EQ(won[0].gainedExperience, 100 * level);
  // Whole-number division drops the remainder: level 1 gives 100 experience and 33 gold, level 2
  // gives 200 and 66.
  EXPECT_EQ(won[0].goldGained, 100 * level / 3);
  EXPECT_TRUE(won[0].gemItemClassId == 8504 || won[0].gemItemClassId == 8505);
  // The rewards are in the world with the batch; q, fallen, comes home standing.
  EXPECT_EQ(p.experience, 1000 + 100 * level);
  EXPECT_EQ(p.gold, 100 * level / 3);
  ASSERT_EQ(p.inventory.size(), 1u);
  EXPECT_EQ(p.inventory[0].itemClassId, won[0].gemItemClassId);
  // The event names the very gem that was put in the inventory, by instance and not just by class.
  EXPECT_EQ(p.inventory[0].itemInstanceId, won[0].gemItemInstanceId);
  EXPECT_EQ(q.floorId, 101);
  EXPECT_GT(q.hp, 0);
  const auto revived = eventsOf<ActorRevivedEvent>(events);
  ASSERT_EQ(revived.size(), 1u) << "only the fallen one is revived";
  EXPECT_EQ(revived[0].actorId, "q");
  EXPECT_EQ(revived[0].floorId, 101);
  EXPECT_GT(revived[0].hp, 0);
  for (const std::string& bot : bots) EXPECT_EQ(w.t.world->actorState(bot), nullptr);
  EXPECT_TRUE(w.t.world->arenaMatches.empty());
  EXPECT_TRUE(w.t.world->virtualPlayerIds.empty());
  // One more step after the victory pays nothing again, since the match is gone.
  EXPECT_TRUE(eventsOf<ArenaVictoryEvent>(w.step()).empty());
}

TEST(ArenaMatch, WhenEveryPlayerIsDownTheTeamLosesAndIsRevivedAtTheCityExit) {
  ArenaWorld w;
  HeadlessActor& p = w.lobbyPlayer("p");
  (void)w.start("p");
  // Emptied so that full mana at the end can only come from the revival.
  p.mana = 0;
  p.hp = 1;
  ASSERT_TRUE(ActorVitalsHit(w, "p", 50));
  // The hit itself does not end the match; the following step sees that nobody is standing.
  const auto events = w.step();
  const auto defeat = eventsOf<ArenaDefeatEvent>(events);
  ASSERT_EQ(defeat.size(), 1u);
  EXPECT_EQ(defeat[0].reason, "defeat");
  const auto revived = eventsOf<ActorRevivedEvent>(events);
  ASSERT_EQ(revived.size(), 1u);
  EXPECT_EQ(revived[0].hp, p.maxHp);
  EXPECT_EQ(revived[0].floorId, 101);
  EXPECT_EQ(p.hp, p.maxHp);
  EXPECT_EQ(p.mana, p.maxMana);
  EXPECT_EQ(p.floorId, 101);
  // An arena death costs nothing.
  EXPECT_TRUE(eventsOf<ExperienceLostEvent>(events).empty());
  EXPECT_EQ(w.t.world->actorState("vp-1"), nullptr);
}

TEST(ArenaMatch, AMatchHoldsItsPlayersInsideAndARespawnEndsItAsAWarp) {
  ArenaWorld w;
  HeadlessActor& p = w.lobbyPlayer("p");
  w.player("q", 3, 3);
  w.join("p", "q");
  (void)w.start("p");
  // Travel off the arena floor is refused without a word.
  EXPECT_TRUE(eventsOf<TravelEvent>(w.submit(TravelIntent{"p", 101, 50, 50})).empty());
  EXPECT_EQ(p.floorId, 103);
  // The players' rectangle begins at x 77, so 76 is one tile outside and 78 is inside.
  EXPECT_TRUE(w.t.world->ports().arenaBlocksMoveDestination(*w.t.world, "p", 103, 76, 97));
  EXPECT_FALSE(w.t.world->ports().arenaBlocksMoveDestination(*w.t.world, "p", 103, 78, 97));
  // The PvP switch stays on during the match.
  const auto ack = eventsOf<PvpEnabledAckEvent>(w.submit(SetPvpEnabledIntent{"p", false}));
  ASSERT_EQ(ack.size(), 1u);
  // The answer carries the state that holds, not the one asked for: off was requested and on comes
  // back.
  EXPECT_TRUE(ack[0].pvpEnabled);
  EXPECT_TRUE(p.pvpEnabled);
  // q falls and asks to respawn: the whole team loses by warp.
  w.t.world->actorState("q")->hp = 1;
  ASSERT_TRUE(ActorVitalsHit(w, "q", 50));
  // The respawn settles the match within this call, without a step. p is still standing, yet it
  // gets a defeat as well and is taken out.
  const auto events = w.submit(RespawnIntent{"q"});
  const auto defeat = eventsOf<ArenaDefeatEvent>(events);
  ASSERT_EQ(defeat.size(), 2u);
  EXPECT_EQ(defeat[0].reason, "warp");
  EXPECT_EQ(defeat[1].reason, "warp");
  EXPECT_EQ(p.floorId, 101);
  EXPECT_GT(w.t.world->actorState("q")->hp, 0);
  EXPECT_TRUE(w.t.world->arenaMatches.empty());
  // Outside a match the PvP switch is the player's again.
  const auto off = eventsOf<PvpEnabledAckEvent>(w.submit(SetPvpEnabledIntent{"p", false}));
  ASSERT_EQ(off.size(), 1u);
  EXPECT_FALSE(off[0].pvpEnabled);
}

TEST(ArenaMatch, AKilledBotLeavesAtOnceAndMatchBotsAreNoPlayersToDespawnButCount) {
  ArenaWorld w;
  w.lobbyPlayer("p");
  w.player("q", 3, 3);
  w.join("p", "q");
  (void)w.start("p");
  // Match bots are not p's to despawn, but they count against its four.
  EXPECT_TRUE(eventsOf<ActorLeftEvent>(w.submit(DespawnVirtualPlayerIntent{"", "p"})).empty());
  // Neither the empty id before nor the bot's own id here makes a match bot leave.
  EXPECT_TRUE(eventsOf<ActorLeftEvent>(w.submit(DespawnVirtualPlayerIntent{"vp-1", "p"})).empty());
  w.player("c", 10, 10);
  // The two match bots take two of p's four places, so the spawns at 0 and 1 succeed and the one
  // at 2 adds nobody.
  for (int i = 0; i < 3; ++i) {
    HeadlessActor& owner = *w.t.world->actorState("p");
    SpawnVirtualPlayerIntent spawn;
    spawn.actorId = owner.id;
    spawn.classId = "brawler";
    EXPECT_EQ(eventsOf<ActorJoinedEvent>(w.submit(spawn)).empty(), i == 2) << i;
  }
  HeadlessActor& bot = *w.t.world->actorState("vp-1");
  bot.hp = 1;
  // The hit is applied outside an intent, so its events are collected by hand afterwards. Unlike
  // hp set straight to 0, a killing hit removes the bot at once, with no step needed.
  const auto hit = ActorVitals::applyActorHit(*w.t.world, "vp-1", 10, {.sourceActorId = std::string("p")});
  ASSERT_TRUE(hit);
  const auto events = w.sim->takeEvents({});
  ASSERT_EQ(eventsOf<ActorLeftEvent>(events).size(), 1u);
  EXPECT_EQ(w.t.world->actorState("vp-1"), nullptr);
  EXPECT_NE(w.t.world->actorState("vp-2"), nullptr);
  // One bot is still alive, so the match goes on; had both fallen, the next step would have been a
  // victory.
  ASSERT_NE(w.matchOf("p"), nullptr);
}

TEST(ArenaMatch, BotsOfAMatchStayInsideTheArena) {
  ArenaWorld w;
  w.lobbyPlayer("p");
  (void)w.start("p");
  // Up to 200 steps, which is 10 seconds of the match. The bot is looked up again after each step,
  // because it may have left the world meanwhile.
  for (int i = 0; i < 200 && w.t.world->actorState("vp-1") != nullptr; ++i) {
    (void)w.step();
    const HeadlessActor* bot = w.t.world->actorState("vp-1");
    if (bot == nullptr) break;
    EXPECT_TRUE(ArenaAuthority::isInArenaBounds(bot->floorId, bot->tileX(), bot->tileY())) << i;
  }
}

}  // namespace
}  // namespace quill::sim::testing
