// Looking at another player's gear through the world simulation: the
// checks in their order, the answer's gear, and the refusal sentences.
#include <gtest/gtest.h>

#include "party/party_fixture.h"
#include "sim/party/player_inspect_authority.h"
#include "sim/protocol/messages_market.h"

namespace quill::sim::testing {
namespace {

// Sends inspect intents through a small party world and checks the one event that answers each:
// which refusal wins when several apply, what gear a successful look carries, and what sentence a
// refusal reads as. State is arranged by writing straight to the actors before the intent goes in.
// When no event comes back, the helper records a failure and returns a default event, so callers
// never read the front of an empty list. The sentences are tested without a world, since they
// depend only on a result and a name.
PlayerInspectedEvent inspect(PartyWorld& w, const std::string& viewer, const std::string& target) {
  const auto events = eventsOf<PlayerInspectedEvent>(w.submit(InspectPlayerIntent{viewer, target}));
  EXPECT_EQ(events.size(), 1u);
  return events.empty() ? PlayerInspectedEvent{} : events.front();
}

TEST(PlayerInspect, TheChecksComeInTheirOrder) {
  struct Case {
    const char* name;
    std::function<void(PartyWorld&)> arrange;
    std::string viewer;
    std::string target;
    PlayerInspectResult result;
  };
  const auto fight = [](const char* id) {
    // The lambda keeps only the pointer to the id, which is fine for the string literals passed
    // here because they live as long as the program.
    return [id](PartyWorld& w) { w.t.world->actorState(id)->combatStatusSeconds = 5; };
  };
  const auto walk = [](const char* id) {
    // The ready time is a point in world time, not a duration, so it is set 0.3 s past the current
    // elapsed time to make the actor count as walking.
    return [id](PartyWorld& w) { w.t.world->actorState(id)->moveReadyAtSeconds = w.t.world->elapsedSeconds + 0.3; };
  };
  // Cases that meet two conditions pin the order. "ghost" inspecting "ghost" is refused as self
  // although no such actor exists, so the ids are compared before any lookup.
  const std::vector<Case> cases = {
      {"self, even without an actor", nullptr, "ghost", "ghost", PlayerInspectResult::cannotInspectSelf},
      {"self", nullptr, "a", "a", PlayerInspectResult::cannotInspectSelf},
      {"target gone", nullptr, "a", "nobody", PlayerInspectResult::unknownTarget},
      {"viewer gone", nullptr, "nobody", "b", PlayerInspectResult::unknownTarget},
      {"empty target", nullptr, "a", "", PlayerInspectResult::unknownTarget},
      {"other floor", nullptr, "a", "c", PlayerInspectResult::wrongFloor},
      {"viewer fighting", fight("a"), "a", "b", PlayerInspectResult::viewerInCombat},
      {"both fighting: the viewer's reason",
       [&](PartyWorld& w) {
         fight("a")(w);
         fight("b")(w);
       },
       "a", "b", PlayerInspectResult::viewerInCombat},
      {"target fighting", fight("b"), "a", "b", PlayerInspectResult::targetInCombat},
      {"viewer walking", walk("a"), "a", "b", PlayerInspectResult::viewerMoving},
      {"target fighting and viewer walking",
       [&](PartyWorld& w) {
         // The target's combat outranks the viewer's own walking, so combat is settled for both
         // players before movement is looked at for either.
         fight("b")(w);
         walk("a")(w);
       },
       "a", "b", PlayerInspectResult::targetInCombat},
      {"target walking", walk("b"), "a", "b", PlayerInspectResult::targetMoving},
      {"both still", nullptr, "a", "b", PlayerInspectResult::ok},
  };
  for (const Case& c : cases) {
    // A fresh world for each case keeps the combat and walking times of one case out of the next.
    PartyWorld w;
    w.player("a", 3, 3, 1, "Aldo");
    w.player("b", 4, 3, 1, "Brin");
    // Same tile as b but on floor 2, so the floor alone explains the refusal.
    w.player("c", 4, 3, 2, "Cato");
    // Most cases leave this empty, and calling an empty std::function would throw.
    if (c.arrange) c.arrange(w);
    const PlayerInspectedEvent e = inspect(w, c.viewer, c.target);
    EXPECT_EQ(e.result, c.result) << c.name;
    // Both ids are echoed back even when no actor stands behind them.
    EXPECT_EQ(e.actorId, c.viewer) << c.name;
    EXPECT_EQ(e.targetActorId, c.target) << c.name;
    if (c.result != PlayerInspectResult::ok) {
      EXPECT_TRUE(e.equipment.empty()) << c.name;
    }
  }
}

TEST(PlayerInspect, AnAnswerNamesTheTargetAndCarriesEveryWornItem) {
  PartyWorld w;
  w.player("a", 3, 3, 1, "Aldo");
  HeadlessActor& b = w.player("b", 4, 3, 1, "Brin");
  HeadlessInventoryEntry helmet;
  helmet.itemClassId = 2001;
  helmet.itemInstanceId = "helm-1";
  helmet.enhanceLevel = 2;
  HeadlessInventoryEntry boots;
  boots.itemClassId = 2002;
  boots.itemInstanceId = "boots-1";
  // The keys 8 and 10 are equipment slots, and the answer must keep them: the lookups below use
  // the same numbers.
  b.equipment.insert_or_assign(8, helmet);
  b.equipment.insert_or_assign(10, boots);
  const PlayerInspectedEvent e = inspect(w, "a", "b");
  EXPECT_EQ(e.result, PlayerInspectResult::ok);
  EXPECT_EQ(e.targetName, "Brin");
  ASSERT_EQ(e.equipment.size(), 2u);
  // Stops the test here on a missing slot, before the pointer is dereferenced.
  ASSERT_NE(e.equipment.get(8), nullptr);
  EXPECT_EQ(e.equipment.get(8)->itemClassId, 2001);
  EXPECT_EQ(e.equipment.get(8)->enhanceLevel, 2);
  EXPECT_EQ(e.equipment.get(10)->itemClassId, 2002);
  // A refusal still names a target that exists, and a missing one by nothing.
  w.t.world->actorState("b")->combatStatusSeconds = 3;
  // b still wears both items, so the empty gear in this answer comes from the refusal itself.
  const PlayerInspectedEvent refused = inspect(w, "a", "b");
  EXPECT_EQ(refused.targetName, "Brin");
  EXPECT_TRUE(refused.equipment.empty());
  EXPECT_EQ(inspect(w, "a", "gone").targetName, "");
}

// Empty gear alone does not mean a refusal; only the result tells the two apart.
TEST(PlayerInspect, ATargetWearingNothingIsAnEmptyAnswer) {
  PartyWorld w;
  w.player("a", 3, 3, 1, "Aldo");
  w.player("b", 4, 3, 1, "Brin");
  const PlayerInspectedEvent e = inspect(w, "a", "b");
  EXPECT_EQ(e.result, PlayerInspectResult::ok);
  EXPECT_TRUE(e.equipment.empty());
}

TEST(PlayerInspect, RefusalsReadAsTheirSentences) {
  struct Case {
    PlayerInspectResult result;
    std::string name;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {PlayerInspectResult::ok, "Brin", std::nullopt},
      {PlayerInspectResult::unknownTarget, "Brin", "That player is no longer here."},
      {PlayerInspectResult::cannotInspectSelf, "Brin", "You cannot inspect yourself."},
      {PlayerInspectResult::wrongFloor, "  Brin ", "Brin is not on this floor."},
      {PlayerInspectResult::viewerInCombat, "Brin", "You cannot inspect players while in combat."},
      {PlayerInspectResult::targetInCombat, "Brin", "Brin is in combat and cannot be inspected."},
      {PlayerInspectResult::viewerMoving, "Brin", "Stand still to inspect another player."},
      {PlayerInspectResult::targetMoving, "   ", "That player must stand still to be inspected."},
      {PlayerInspectResult::targetMoving, "", "That player must stand still to be inspected."},
  };
  for (const Case& c : cases) {
    // Names are trimmed before use: "  Brin " reads as "Brin", while a blank or empty name becomes
    // "That player". Success has no sentence at all.
    EXPECT_EQ(PlayerInspectAuthority::refusalMessage(c.result, c.name), c.text)
        << kPlayerInspectResultNames[static_cast<std::size_t>(c.result)];
  }
}

}  // namespace
}  // namespace quill::sim::testing
