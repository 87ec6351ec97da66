/*
 * Drives the choice of a starting home as an intent through a small three-floor world, then reads
 * back the events, the actor's story flags and where the actor stands. An accepted choice and a
 * refused one both answer with one StoryFlagsEvent, so the message tells them apart, not the
 * number of events. The last checks call ResidenceAuthority directly, without a world, for the
 * place where a new character starts.
 */
#include <gtest/gtest.h>

#include "instance_fixture.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/residence_authority.h"

namespace quill::sim::testing {
namespace {

// Members are built in the order they are declared: t takes the address of ports, and sim is built
// on the world that t owns, so this order must stay.
struct ResidenceWorld {
  PartyPorts ports;
  TestWorld t;
  MutableWorldSim sim;
  ResidenceWorld() : t({floorEntry(100, 100, 104), floorEntry(101, 101, 107), floorEntry(200, 100, 100)}, &ports),
                     sim(*t.world) {
    for (const std::int64_t f : {100, 101, 200}) t.addFloor(f, openRows(140, 140));
  }
};

TEST(StartingResidence, TheChoiceSetsItsFlagsOnceAndMovesToTheLandsHome) {
  ResidenceWorld w;
  HeadlessActor& a = w.t.addActor("p", 101, 101, 107);
  auto events = w.sim.submitIntent(ChooseStartingResidenceIntent{"p", "kemet"});
  const auto flags = eventsOf<StoryFlagsEvent>(events);
  ASSERT_EQ(flags.size(), 1u);
  // Comparing whole vectors also fixes the order: the land's own flag first, then the general one.
  EXPECT_EQ(flags[0]->flags, (std::vector<std::string>{"residence.kemet", "residence.chosen"}));
  EXPECT_EQ(flags[0]->message, "You settled in Waset. You will wake here after death.");
  EXPECT_TRUE(a.storyFlag("residence.kemet"));
  EXPECT_EQ(a.floorId, 200);
  EXPECT_LE(tileChebyshev(a.tileX(), a.tileY(), 100, 100), 1);
  // The choice is made once.
  events = w.sim.submitIntent(ChooseStartingResidenceIntent{"p", "niflheim"});
  ASSERT_EQ(eventsOf<StoryFlagsEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<StoryFlagsEvent>(events)[0]->message, "You already have a home. A registrar can move it.");
  EXPECT_FALSE(a.storyFlag("residence.niflheim"));
}

TEST(StartingResidence, RefusalsAndTheMainlandStay) {
  const struct {
    const char* land;
    std::int64_t level;
    const char* message;
    bool moves;
  } cases[] = {
      {"vozavuzovo", 1, "Nobody can settle there.", false},
      {"atlantis", 1, "Nobody can settle there.", false},
      {"kemet", 2, "You already have a home. A registrar can move it.", false},
      {"mainland", 1, "You settled in Quill Watch. You will wake here after death.", false},
  };
  for (const auto& c : cases) {
    ResidenceWorld w;
    HeadlessActor& a = w.t.addActor("p", 101, 101, 107);
    // Level 2 is enough to refuse kemet, although this actor has no residence flag yet.
    a.experience = w.t.world->ports().experienceForLevel(c.level);
    const auto events = w.sim.submitIntent(ChooseStartingResidenceIntent{"p", c.land});
    const auto flags = eventsOf<StoryFlagsEvent>(events);
    ASSERT_EQ(flags.size(), 1u) << c.land;
    EXPECT_EQ(flags[0]->message, c.message) << c.land;
    // The accepted mainland row fits the same checks as the refusals, because its hero stays on
    // floor 101 and no travel is sent.
    EXPECT_EQ(a.floorId, 101) << c.land;
    EXPECT_TRUE(eventsOf<TravelEvent>(events).empty()) << c.land;
  }
  // The lambda answers false for every flag, which stands for a hero who has chosen nothing so
  // far.
  const auto start = ResidenceAuthority::newCharacterStart([](std::string_view) { return false; }, "niflheim", 1);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->moveTo, (RespawnDestination{300, 104, 103}));
  EXPECT_FALSE(ResidenceAuthority::newCharacterStart([](std::string_view) { return false; }, "vozavuzovo", 1));
}

}  // namespace
}  // namespace quill::sim::testing
