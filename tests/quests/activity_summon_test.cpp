// Summons into a story activity through the world simulation: a party
// member opens one and walks in, the others are asked, and each answer is
// settled by the world's own entry into that instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dungeon/instance_fixture.h"
#include "sim/party/party_authority.h"
#include "sim/protocol/messages_party.h"
#include "sim/quests/activity_party_summon.h"

namespace quill::sim::testing {
namespace {

// The world's own ports, so the party the facade keeps is the one the
// world asks who may enter an instance.
struct SummonWorld {
  // Declared before sim, which is built from t.world: members are constructed in declaration order
  // and destroyed in reverse, so the facade never outlives the world it points into.
  TestWorld t;
  MutableWorldSim sim;

  SummonWorld() : t({floorEntry(100, 100, 104), floorEntry(101, 101, 107)}), sim(*t.world) {
    DungeonClassDef story = testClass("goblin_apostate");
    // Room for exactly the party of a, b and c. The shard keeps a limit of its own in
    // state.maxCapacity, which the full-instance case lowers to 1.
    story.maxCapacity = 3;
    DungeonClasses::bind({story, testClass("cave")});
    t.addFloor(100, openRows(140, 140));
    t.addFloor(101, openRows(140, 140));
  }
  // The bound classes are static state shared by the process, so they are emptied for the next
  // suite. While two of these worlds live at once, the first one destroyed clears the classes for
  // both.
  ~SummonWorld() { DungeonClasses::bind({}); }

  // Callers hold the returned reference while further actors join and while this one changes
  // floor, so it has to stay the world's own object and not a copy.
  HeadlessActor& player(const std::string& id, std::int64_t x, std::int64_t y) {
    HeadlessActor& a = t.addActor(id, 100, x, y);
    // The padding is deliberate: "  a " goes in, and the tests expect offers and refusals to carry
    // the plain "a".
    a.name = "  " + id + " ";
    t.world->syncActorOccupancy(id);
    return a;
  }
  std::vector<SimEvent> submit(const SimIntent& intent) { return sim.submitIntent(intent); }
  // Each invitation is accepted before the next is sent. The replies are dropped, so an invitation
  // that fails shows up later as a missing offer. The first test expects its offers in the order
  // the members are given here.
  void party(const std::string& leader, const std::vector<std::string>& members) {
    for (const std::string& m : members) {
      (void)submit(InvitePartyIntent{leader, m, std::nullopt});
      (void)submit(AcceptPartyInviteIntent{m});
    }
  }
  std::vector<SimEvent> open(const std::string& actor, const std::string& classId = "goblin_apostate") {
    return submit(OpenInstanceIntent{actor, classId, 5, 100, 1, 1, 9, 999});
  }
  // The intent names no offer or instance, so the pending offer is found by the answering actor
  // alone.
  std::vector<SimEvent> answer(const std::string& actor, bool accept) {
    return submit(RespondActivitySummonIntent{actor, accept});
  }
  // Call it only while one instance is open. The walk visits each shard and keeps the last, so
  // with two open the result would depend on the map's order.
  WorldInstanceShard& onlyShard() {
    WorldInstanceShard* found = nullptr;
    t.world->instanceShards.forEach(
        [&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) { found = s.get(); });
    // EXPECT and not ASSERT, since gtest's fatal assertions only compile in functions that return
    // void.
    EXPECT_NE(found, nullptr);
    return *found;
  }
};

// Yields the reason of the first rejection, or a visible marker when there is none, so a failed
// comparison prints something readable and the text can also explain a missing acceptance.
std::string refusal(const std::vector<SimEvent>& events) {
  const auto r = eventsOf<ActivitySummonRejectedEvent>(events);
  return r.empty() ? std::string("<none>") : r.front()->reason;
}

TEST(ActivitySummons, TheOpenersPartyIsAskedAndAYesTakesAMemberToTheEntrance) {
  SummonWorld w;
  w.player("a", 60, 60);
  HeadlessActor& b = w.player("b", 70, 60);
  w.player("c", 80, 60);
  w.player("stranger", 90, 60);
  w.party("a", {"b", "c"});

  const auto opened = w.open("a");
  const auto offers = eventsOf<ActivitySummonOfferedEvent>(opened);
  // The stranger stands on the same floor but outside the party, so two offers and not three. The
  // check is fatal because the lines below index into the list.
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0]->toActorId, "b");
  EXPECT_EQ(offers[1]->toActorId, "c");
  EXPECT_EQ(offers[0]->fromActorId, "a");
  EXPECT_EQ(offers[0]->fromName, "a");
  EXPECT_EQ(offers[0]->activityTitle, "Goblin Apostate");
  EXPECT_EQ(offers[0]->classId, "goblin_apostate");
  EXPECT_EQ(offers[0]->expiresInSeconds, 60);
  WorldInstanceShard& shard = w.onlyShard();
  EXPECT_EQ(offers[0]->instanceId, shard.state.instanceId);

  // Exactly the 60 seconds the offer announced: the limit itself still counts as in time. The next
  // test goes one second further and is refused.
  w.t.clock.advanceMillis(60'000);
  const auto joined = w.answer("b", true);
  const auto accepted = eventsOf<ActivitySummonAcceptedEvent>(joined);
  ASSERT_EQ(accepted.size(), 1u) << refusal(joined);
  EXPECT_EQ(accepted[0]->hostActorId, "a");
  EXPECT_EQ(accepted[0]->instanceId, shard.state.instanceId);
  EXPECT_EQ(accepted[0]->floorIds, shard.floorIds);
  EXPECT_EQ(accepted[0]->floorId, shard.generated.entranceFloorId());
  // The event alone would not prove the move, so the actor's own floor and tile are compared with
  // what the event announced.
  EXPECT_EQ(b.floorId, shard.generated.entranceFloorId());
  EXPECT_EQ(b.tileX(), accepted[0]->toX);
  EXPECT_EQ(b.tileY(), accepted[0]->toY);
  const auto travel = eventsOf<TravelEvent>(joined);
  ASSERT_EQ(travel.size(), 1u);
  EXPECT_EQ(travel[0]->actorId, "b");
  const auto capacity = eventsOf<InstanceCapacityChangedEvent>(joined);
  ASSERT_FALSE(capacity.empty());
  // Read from the last capacity event, as a join may report more than one: the opener and b make
  // 2.
  EXPECT_EQ(capacity.back()->playersInside, 2);
  // The offer is used up.
  EXPECT_EQ(refusal(w.answer("b", true)), "no_summon");

  // A second opening of the same activity by a member inside asks only those outside.
  const auto again = eventsOf<ActivitySummonOfferedEvent>(w.sim.activitySummons().offerAfterOpen(
      OpenInstanceIntent{"a", "goblin_apostate"}, opened, {"a", "b", "c"}, w.sim.world()));
  // The first opening's events are replayed because they hold a's travel into the instance. Of the
  // three party members a and b are inside by now, and c, who never answered the first offer, is
  // asked again.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->toActorId, "c");
}

TEST(ActivitySummons, ALateYesIsRefusedButALateNoStillReachesTheHost) {
  SummonWorld w;
  w.player("a", 60, 60);
  HeadlessActor& b = w.player("b", 70, 60);
  w.player("c", 80, 60);
  w.party("a", {"b", "c"});
  ASSERT_EQ(eventsOf<ActivitySummonOfferedEvent>(w.open("a")).size(), 2u);
  // One second past the 60 the offer lasts.
  w.t.clock.advanceMillis(61'000);
  EXPECT_EQ(refusal(w.answer("b", true)), "summon_expired");
  EXPECT_EQ(b.floorId, 100);
  // The late yes has used the offer up, so the same answer now finds nothing instead of expiring a
  // second time.
  EXPECT_EQ(refusal(w.answer("b", true)), "no_summon");
  // Sent after the same 61 seconds as b's yes. Expiry only bars entry, and b's refused answer has
  // not swept away c's offer.
  const auto declined = eventsOf<ActivitySummonDeclinedEvent>(w.answer("c", false));
  ASSERT_EQ(declined.size(), 1u);
  EXPECT_EQ(declined[0]->hostActorId, "a");
  EXPECT_EQ(declined[0]->memberActorId, "c");
  EXPECT_EQ(declined[0]->memberName, "c");
}

TEST(ActivitySummons, NothingIsOfferedForAnOpeningThatIsNoStoryActivityOrThatFailed) {
  SummonWorld w;
  HeadlessActor& a = w.player("a", 60, 60);
  w.player("b", 70, 60);
  w.party("a", {"b"});
  // The opener is dead: the world refuses, so nobody is asked.
  a.hp = 0;
  EXPECT_TRUE(eventsOf<ActivitySummonOfferedEvent>(w.open("a")).empty());
  // Revived, so that the next check is decided by the missing travel event and not by a dead
  // opener.
  a.hp = a.maxHp;
  // An instance event without the opener's travel into it asks nobody either.
  const std::vector<SimEvent> noTravel{
      SimEvent(InstanceOpenedEvent{"goblin_apostate:1", {-1000, -1001}, "goblin_apostate", 1})};
  EXPECT_TRUE(w.sim.activitySummons()
                  .offerAfterOpen(OpenInstanceIntent{"a", "goblin_apostate"}, noTravel, {"a", "b"}, w.sim.world())
                  .empty());
  // Alone, a story opener asks nobody.
  SummonWorld alone;
  // A separate world, so this opener has no party from the steps above.
  alone.player("solo", 60, 60);
  const auto events = alone.open("solo");
  // The opening itself succeeds, which shows that the empty list of offers comes from having no
  // party and not from a refused opening.
  EXPECT_FALSE(eventsOf<InstanceOpenedEvent>(events).empty());
  EXPECT_TRUE(eventsOf<ActivitySummonOfferedEvent>(events).empty());
  EXPECT_EQ(refusal(alone.answer("solo", true)), "no_summon");
}

TEST(ActivitySummons, EachReasonTheWorldKeepsAMemberOutIsItsRefusal) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas may capture nothing and get the world and the
    // member as arguments.
    void (*before)(SummonWorld&, HeadlessActor& member);
    const char* reason;
  };
  // Each entry changes one thing between the offer and the yes. For the full instance the limit
  // drops to 1 while the opener is already inside, which leaves no place for b.
  const Case cases[] = {
      {"left the party", [](SummonWorld& w, HeadlessActor&) { (void)w.submit(LeavePartyIntent{"b"}); }, "not_in_party"},
      {"in a fight", [](SummonWorld&, HeadlessActor& m) { m.fightStatusSeconds = 4; }, "in_combat"},
      {"with combat status", [](SummonWorld&, HeadlessActor& m) { m.combatStatusSeconds = 4; }, "in_combat"},
      {"dead", [](SummonWorld&, HeadlessActor& m) { m.hp = 0; }, "unavailable"},
      {"in another dungeon", [](SummonWorld&, HeadlessActor& m) { m.floorId = -1400; }, "busy"},
      {"the instance is full", [](SummonWorld& w, HeadlessActor&) { w.onlyShard().state.maxCapacity = 1; },
       "instance_full"},
      {"the instance closed", [](SummonWorld& w, HeadlessActor&) { w.t.world->instanceShards.erase(w.onlyShard().id); },
       "activity_closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one case's closed shard or broken party cannot decide the next.
    SummonWorld w;
    w.player("a", 60, 60);
    HeadlessActor& b = w.player("b", 70, 60);
    w.party("a", {"b"});
    ASSERT_EQ(eventsOf<ActivitySummonOfferedEvent>(w.open("a")).size(), 1u);
    c.before(w, b);
    // Read after the change and not assumed to be 100, because one case itself moves the member to
    // floor -1400. The refusal must leave the member wherever it was.
    const std::int64_t floorBefore = b.floorId;
    const auto events = w.answer("b", true);
    EXPECT_EQ(refusal(events), c.reason);
    EXPECT_TRUE(eventsOf<ActivitySummonAcceptedEvent>(events).empty());
    EXPECT_EQ(b.floorId, floorBefore);
    // Whatever the answer came to, the offer is gone.
    EXPECT_EQ(refusal(w.answer("b", true)), "no_summon");
  }
}

TEST(ActivitySummons, AMemberOrHostWhoLeavesTheWorldTakesItsOffersAlong) {
  SummonWorld w;
  w.player("a", 60, 60);
  w.player("b", 70, 60);
  w.player("c", 80, 60);
  w.party("a", {"b", "c"});
  ASSERT_EQ(eventsOf<ActivitySummonOfferedEvent>(w.open("a")).size(), 2u);
  ASSERT_NE(w.sim.activitySummons().offerFor("b"), nullptr);
  (void)w.sim.detachActorFromParty("b");
  EXPECT_EQ(w.sim.activitySummons().offerFor("b"), nullptr);
  // b's departure removes only b's own offer. c's goes when a, the host who made it, is detached.
  ASSERT_NE(w.sim.activitySummons().offerFor("c"), nullptr);
  (void)w.sim.detachActorFromParty("a");
  EXPECT_EQ(w.sim.activitySummons().offerFor("c"), nullptr);
  EXPECT_EQ(refusal(w.answer("c", true)), "no_summon");
}

}  // namespace
}  // namespace quill::sim::testing
