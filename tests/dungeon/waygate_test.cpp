/*
 * Sends waygate legs for one actor and checks the answer, the gold, the landing and the state kept
 * in the actor's story flags. The out leg goes home and starts the cooldown, the hop leads to a
 * fixed spot behind a level gate, and the back leg uses up a mark left by an out leg. MasterPorts
 * supplies the rank, the reach of npcs and the prices, and the tests change it between intents.
 * Time moves only when the clock is advanced, so cooldown and expiry can be tested to the second.
 */
#include <gtest/gtest.h>

#include "instance_fixture.h"
#include "sim/map/level_gates.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/waygate_authority.h"

namespace quill::sim::testing {
namespace {

// One quest master, "nib", on floor 101 at (20, 20), whose land's quest
// giver is "lantern"; the waygate costs 30 gold and hops to (60, 60) of
// floor 100 past the level 5 gate of that floor.
class MasterPorts : public PartyPorts {
 public:
  // Both fields are public and are read anew at each call, so a test can change rank or reach
  // after the world is built.
  QuestMasterRank rank = QuestMasterRank::trusted;
  std::set<std::string> usable = {"nib", "lantern"};
  std::optional<WaygateMasterEntry> questMasterEntry(const std::string& npcId) const override {
    // Any other id has no entry, which is how the case with an unknown master gets its refusal.
    if (npcId != "nib") return std::nullopt;
    return WaygateMasterEntry{"nib", "mainland", "lantern", 101, 20, 20, 4,
                              WaygateSpec{"Nib's Gate", 30, 100, 60, 60, 5, std::nullopt}};
  }
  // Position plays no part here: membership in usable is the whole test. Clearing the set is
  // therefore how a case puts the actor out of reach.
  bool actorMayUseNpc(const HeadlessDungeonState&, const HeadlessActor&, const std::string& npcId) const override {
    return usable.contains(npcId);
  }
  QuestMasterRank questMasterRank(const HeadlessDungeonState&, const HeadlessActor&,
                                  const std::string&) const override {
    return rank;
  }
};

// The ports must be declared before the world that keeps their address, and sim after the world it
// wraps. Floors 103 and -1000 are there for the arena and instance refusals.
struct WaygateWorld {
  MasterPorts ports;
  TestWorld t;
  MutableWorldSim sim;
  WaygateWorld() : t({floorEntry(100, 100, 104), floorEntry(101, 101, 107)}, &ports), sim(*t.world) {
    for (const std::int64_t f : {100, 101, 103, -1000}) t.addFloor(f, openRows(140, 140));
  }
  // By default the actor stands one tile to the right of nib with 100 gold, enough for three trips
  // at 30. The reference lets a test change the actor before and after an intent.
  HeadlessActor& player(std::int64_t floor = 101, std::int64_t x = 21, std::int64_t y = 20, std::int64_t gold = 100) {
    HeadlessActor& a = t.addActor("p", floor, x, y);
    a.gold = gold;
    t.world->syncActorOccupancy("p");
    return a;
  }
  std::vector<SimEvent> go(const std::string& leg, const std::string& npc = "nib") {
    return sim.submitIntent(WaygateTravelIntent{"p", npc, leg});
  }
  void advance(std::int64_t seconds) { t.clock.advanceMillis(seconds * 1000); }
};

// A rejection wins over a travel event, and the first one found is returned. The two results in
// angle brackets cannot be confused with a reason code, so one comparison covers refusal, success
// and silence.
std::string reasonOf(const std::vector<SimEvent>& events) {
  for (const auto& r : eventsOf<WaygateRejectedEvent>(events)) return r->reason;
  return eventsOf<WaygateTravelEvent>(events).empty() ? "<none>" : "<travelled>";
}

TEST(WaygateTest, RefusalsComeInTheirOrder) {
  struct Case {
    const char* name;
    std::int64_t floor;
    std::int64_t x;
    std::int64_t y;
    std::string leg;
    std::string npc;
    // Optional change made after the actor is placed and before the leg is sent. Lambdas without
    // captures convert to this plain function pointer.
    void (*setUp)(WaygateWorld&, HeadlessActor&);
    const char* reason;
  };
  // Most rows spoil one condition of a trip that would otherwise work. The hop row keeps the
  // trusted rank, and its fresh actor also lacks level 5, so the answer shows that rank is checked
  // before level. The poor row has 29 gold, one short of the price of 30.
  const Case cases[] = {
      {"no such leg", 101, 21, 20, "sideways", "nib", nullptr, "unknown_waygate"},
      {"no mark", 101, 21, 20, "back", "nib", nullptr, "no_return_mark"},
      {"no such master", 101, 21, 20, "out", "someone", nullptr, "unknown_waygate"},
      {"dead", 101, 21, 20, "out", "nib", [](WaygateWorld&, HeadlessActor& a) { a.hp = 0; }, "in_combat"},
      {"fighting", 101, 21, 20, "out", "nib", [](WaygateWorld&, HeadlessActor& a) { a.fightStatusSeconds = 3; },
       "in_combat"},
      {"instance", -1000, 21, 20, "out", "nib", nullptr, "in_instance"},
      {"arena corner", 103, 77, 87, "out", "nib", nullptr, "in_arena"},
      {"arena far corner", 103, 108, 109, "out", "nib", nullptr, "in_arena"},
      {"night reign", 104, 21, 20, "out", "nib", nullptr, "in_event"},
      {"away", 101, 21, 20, "out", "nib", [](WaygateWorld& w, HeadlessActor&) { w.ports.usable.clear(); },
       "not_at_quest_master"},
      {"stranger", 101, 21, 20, "out", "nib",
       [](WaygateWorld& w, HeadlessActor&) { w.ports.rank = QuestMasterRank::met; }, "not_attuned"},
      {"hop needs sworn", 101, 21, 20, "hop", "nib", nullptr, "not_attuned"},
      {"poor", 101, 21, 20, "out", "nib", [](WaygateWorld&, HeadlessActor& a) { a.gold = 29; }, "not_enough_gold"},
  };
  for (const Case& c : cases) {
    WaygateWorld w;
    HeadlessActor& a = w.player(c.floor, c.x, c.y);
    if (c.setUp != nullptr) c.setUp(w, a);
    const auto events = w.go(c.leg, c.npc);
    EXPECT_EQ(reasonOf(events), c.reason) << c.name;
    EXPECT_EQ(a.floorId, c.floor) << c.name;
    // The name is compared as a std::string, because comparing two char pointers would compare
    // addresses. The poor row alone starts with 29 gold, and no refusal may change the amount.
    EXPECT_EQ(a.gold, c.name == std::string("poor") ? 29 : 100) << c.name;
  }
}

TEST(WaygateTest, OutAtTrustedGoesHomeWithoutAMarkAndStartsTheCooldown) {
  WaygateWorld w;
  HeadlessActor& a = w.player();
  // A mark from before is dropped by an out leg that earns none.
  WaygateState::write(a.storyFlags, w.t.clock.now() + std::chrono::seconds(600), "nib", std::nullopt);
  const auto events = w.go("out");
  const auto travel = eventsOf<WaygateTravelEvent>(events);
  ASSERT_EQ(travel.size(), 1u);
  EXPECT_EQ(travel[0]->goldSpent, 30);
  EXPECT_EQ(travel[0]->goldAfter, 70);
  // The earlier state was written without a time of last use, so this value can only come from the
  // present leg.
  EXPECT_EQ(travel[0]->usedAt, w.t.clock.now());
  EXPECT_TRUE(travel[0]->markNpcId.empty());
  EXPECT_EQ(a.floorId, 101);
  // Home lies on the floor where the actor already stood, so the floor check proves nothing by
  // itself. Only the tile shows the move away from (21, 20).
  EXPECT_LE(tileChebyshev(a.tileX(), a.tileY(), 101, 107), 1);
  EXPECT_FALSE(WaygateState::mark(a.storyFlags));
  EXPECT_FALSE(a.storyFlag(WaygateState::kMarkedFlag));
  // The waygate event comes before the travel.
  ASSERT_GE(events.size(), 2u);
  EXPECT_TRUE(events[0].is<WaygateTravelEvent>());
  EXPECT_TRUE(events[1].is<TravelEvent>());
  // The full 1800 seconds, half an hour, are left because the clock has not moved since the trip.
  EXPECT_EQ(WaygateAuthority::cooldownRemainingSeconds(a.storyFlags, w.t.clock.now()), 1800);
}

TEST(WaygateTest, TheHopWaitsOutTheCooldownToTheSecondAndNeedsTheGateWalked) {
  WaygateWorld w;
  w.ports.rank = QuestMasterRank::sworn;
  HeadlessActor& a = w.player(101, 21, 20, 1000);
  ASSERT_EQ(reasonOf(w.go("out")), "<travelled>");
  // The out leg took the actor home, so it is put back beside nib by hand, at 21 * 16 = 336 pixels
  // across, and its occupancy is synced.
  a.x = 21 * 16.0;
  a.y = 20 * 16.0;
  w.t.world->syncActorOccupancy("p");
  // One second of the 1800 is still left, so the cooldown would refuse each of the next three
  // tries. The answers therefore also show the order of checks: level, then gate, then cooldown.
  w.advance(1799);
  EXPECT_EQ(reasonOf(w.go("hop")), "level_required");
  a.experience = w.t.world->ports().experienceForLevel(5);
  EXPECT_EQ(reasonOf(w.go("hop")), "gate_not_walked");
  // The flag is built from the floor and the level in nib's spec, so all of these must change
  // together.
  a.storyFlags.insert_or_assign(WalkedGates::flag(100, 5), true);
  const auto early = eventsOf<WaygateRejectedEvent>(w.go("hop"));
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0]->reason, "cooldown");
  EXPECT_EQ(early[0]->remainingSeconds, 1);
  EXPECT_EQ(WaygateAuthority::rejectMessage("cooldown", 1, 0), "The waygates need to rest: 1 min left.");
  // At exactly 1800 seconds the hop is allowed, so the limit itself no longer blocks.
  w.advance(1);
  ASSERT_EQ(reasonOf(w.go("hop")), "<travelled>");
  EXPECT_EQ(a.floorId, 100);
  EXPECT_LE(tileChebyshev(a.tileX(), a.tileY(), 60, 60), 1);
}

TEST(WaygateTest, ASwornOutLegMarksTheWayBackWhichCostsGoldAndSpendsTheMark) {
  WaygateWorld w;
  w.ports.rank = QuestMasterRank::sworn;
  HeadlessActor& a = w.player(101, 21, 20, 100);
  // Level 4 is below what the hop asks for, yet the out leg still goes through.
  a.experience = w.t.world->ports().experienceForLevel(4);
  const auto out = eventsOf<WaygateTravelEvent>(w.go("out"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->markNpcId, "nib");
  // The mark lasts 1200 seconds and the cooldown 1800. If the back leg had to wait for the
  // cooldown, the mark would run out 600 seconds too early.
  EXPECT_EQ(out[0]->markExpiresAt, w.t.clock.now() + std::chrono::seconds(1200));
  ASSERT_TRUE(WaygateState::mark(a.storyFlags));
  EXPECT_TRUE(a.storyFlag(WaygateState::kMarkedFlag));
  // The back leg ignores the cooldown and the npc the client names.
  w.advance(60);
  const auto back = eventsOf<WaygateTravelEvent>(w.go("back", "someone-else"));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->npcId, "nib");
  EXPECT_EQ(back[0]->goldSpent, 30);
  // Two trips at 30 leave 40 of the 100 gold.
  EXPECT_EQ(a.gold, 40);
  // No time of use is reported for the way back, unlike the out leg, which reports the current
  // time.
  EXPECT_FALSE(back[0]->usedAt.has_value());
  EXPECT_EQ(a.floorId, 101);
  EXPECT_LE(tileChebyshev(a.tileX(), a.tileY(), 20, 21), 1);
  EXPECT_FALSE(WaygateState::mark(a.storyFlags));
}

TEST(WaygateTest, AnExpiredMarkIsDroppedWithItsFlag) {
  WaygateWorld w;
  HeadlessActor& a = w.player();
  const auto used = w.t.clock.now();
  WaygateState::write(a.storyFlags, w.t.clock.now() + std::chrono::seconds(5), "nib", used);
  // The mark expires at exactly this moment, and that already counts as expired.
  w.advance(5);
  const auto events = w.go("back");
  EXPECT_EQ(reasonOf(events), "no_return_mark");
  const auto flags = eventsOf<StoryFlagsEvent>(events);
  ASSERT_EQ(flags.size(), 1u);
  // The refusal also reports the cleared flag, so whoever reads the events learns that the mark is
  // gone.
  EXPECT_EQ(flags[0]->clearedFlags, (std::vector<std::string>{"waygate.marked"}));
  EXPECT_FALSE(WaygateState::mark(a.storyFlags));
  // Dropping the mark must leave the time of last use alone, or an expired mark would wipe the
  // cooldown with it.
  EXPECT_EQ(WaygateState::usedAt(a.storyFlags), used);
  EXPECT_EQ(a.gold, 100);
}

TEST(WaygateTest, ABlockedLandingChargesNothingAndChangesNothing) {
  WaygateWorld w;
  HeadlessActor& a = w.player();
  std::vector<std::string> rows = openRows(140, 140);
  for (std::int64_t y = 106; y <= 108; ++y) {
    // The wall covers x 100 to 102 and y 106 to 108, which is home at (101, 107) and its eight
    // neighbours, the same reach the landing checks allow elsewhere.
    for (std::int64_t x = 100; x <= 102; ++x) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
  }
  // Adding floor 101 a second time puts the walled map in place of the open one, and it has to
  // happen before the leg is sent.
  w.t.addFloor(101, rows);
  EXPECT_EQ(reasonOf(w.go("out")), "no_landing");
  EXPECT_EQ(a.gold, 100);
  // The cooldown must not start either, so the landing has to be found before any gold or state is
  // touched.
  EXPECT_FALSE(WaygateState::usedAt(a.storyFlags));
}

TEST(WaygateTest, SentencesOfTheRefusals) {
  // Minutes are rounded up: 61 seconds give 2, and the single second in the hop test gives 1, so
  // the text never says 0 while time remains.
  EXPECT_EQ(WaygateAuthority::rejectMessage("cooldown", 61, 0), "The waygates need to rest: 2 min left.");
  EXPECT_EQ(WaygateAuthority::rejectMessage("level_required", 0, 30), "Level 30 required for that road.");
  EXPECT_EQ(WaygateAuthority::rejectMessage("unknown_waygate", 0, 0), "The waygate stays dark.");
  // A reason without a sentence of its own falls back to the one for an unknown waygate.
  EXPECT_EQ(WaygateAuthority::rejectMessage("whatever", 0, 0), "The waygate stays dark.");
  // The mainland's home for a land the entry does not name.
  WaygateMasterEntry entry{"x", "atlantis", "", 0, 0, 0, 0, std::nullopt};
  EXPECT_EQ(WaygateAuthority::outDestination(entry), (RespawnDestination{101, 101, 107}));
  entry.landId = "niflheim";
  // Only the land was changed, so the destination follows landId and not the floor and tile in the
  // entry.
  EXPECT_EQ(WaygateAuthority::outDestination(entry), (RespawnDestination{300, 104, 103}));
}

}  // namespace
}  // namespace quill::sim::testing
