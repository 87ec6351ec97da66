/*
 * Pins down how the client moves between floors: what a stair decides, how a change runs its steps
 * frame by frame behind a veil, and which refusal an entrance request gets. The change tests drive
 * a real FloorChange through ports that append a line of text per call to one log, so the order of
 * work is checked by comparing strings. Time is passed in by hand, in seconds that only rise:
 * first to changeFloor, then to update, which moves a pending change forward. The stair and
 * entrance checks are plain calls whose answer depends on their arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/game/panels/npc_dungeon_entrance.h"
#include "components/game/world/floor_change.h"
#include "imports/headless_floors.h"

namespace quill::client {
namespace {

// Without an argument the link is a plain stair to floor 100; with a class name decideStair takes
// it for a portal and answers enterInstance in place of changeFloor.
sim::HeadlessStairLink stair(std::optional<std::string> opensInstance = std::nullopt) {
  sim::HeadlessStairLink s;
  s.x = 3;
  s.y = 4;
  s.toFloor = 100;
  s.opensInstance = std::move(opensInstance);
  return s;
}

TEST(DecideStair, RefusesDuringFightsLevelGatesAndChanges) {
  const auto plain = stair();
  // A null link is a valid question and gets none, as does a stair taken by a dead hero or during
  // another change; refused is kept for cases with a banner to show.
  EXPECT_EQ(decideStair(nullptr, {}).kind, StairDecision::Kind::none);
  EXPECT_EQ(decideStair(&plain, {}).kind, StairDecision::Kind::changeFloor);
  EXPECT_EQ(decideStair(&plain, {.floorChangeInFlight = true}).kind, StairDecision::Kind::none);
  EXPECT_EQ(decideStair(&plain, {.heroDead = true}).kind, StairDecision::Kind::none);
  // Fight status blocks the stair only when the landing is non-PvP: the same 3 seconds left with
  // landingIsNonPvp false let the change through.
  const StairDecision fight = decideStair(&plain, {.fightStatusRemainingSeconds = 3, .landingIsNonPvp = true});
  EXPECT_EQ(fight.kind, StairDecision::Kind::refused);
  EXPECT_EQ(fight.banner, "Cannot change zones while fight status is active.");
  EXPECT_EQ(decideStair(&plain, {.fightStatusRemainingSeconds = 3, .landingIsNonPvp = false}).kind,
            StairDecision::Kind::changeFloor);

  // A class the catalog does not know asks for level 1.
  const auto portal = stair("crypt");
  const StairDecision low = decideStair(&portal, {.heroLevel = 0, .landingIsNonPvp = true});
  EXPECT_EQ(low.kind, StairDecision::Kind::refused);
  EXPECT_EQ(low.banner, "Level 1 required");
  // Level 1000 clears the gate, and 3 seconds of fight status do not hold the portal back while
  // landingIsNonPvp keeps its default.
  const StairDecision high = decideStair(&portal, {.fightStatusRemainingSeconds = 3, .heroLevel = 1000});
  EXPECT_EQ(high.kind, StairDecision::Kind::enterInstance);
  EXPECT_EQ(high.instanceClass, "crypt");
}

// The ports capture this Recorder by pointer, so it must be declared before the FloorChange that
// uses them and must not move. The flags are read at each call, so a test can flip one in the
// middle of a change.
struct Recorder {
  std::vector<std::string> log;
  bool failPrepare = false;
  bool failPark = false;
  bool materialised = false;
  bool ready = true;

  FloorChange::Ports ports() {
    return {.prepare =
                [this](std::int64_t f) {
                  // Logged before the throw, so a failed attempt still shows in the log. The
                  // result tells FloorChange whether the floor was already built: false spreads
                  // the remaining steps over later updates, true finishes them inside changeFloor.
                  log.push_back("prepare " + std::to_string(f));
                  if (failPrepare) throw std::runtime_error("map unreadable");
                  return materialised;
                },
            .stashLoot = [this](std::int64_t f) { log.push_back("stash " + std::to_string(f)); },
            .restoreLoot = [this](std::int64_t f) { log.push_back("restore " + std::to_string(f)); },
            .parkMonsters =
                [this](std::int64_t f) {
                  log.push_back("park " + std::to_string(f));
                  if (failPark) throw std::runtime_error("creature manager gone");
                },
            .placeHero =
                [this](std::int64_t f, std::int64_t x, std::int64_t y) {
                  log.push_back("place " + std::to_string(f) + " " + std::to_string(x) + "," + std::to_string(y));
                },
            .bindNav = [this](std::int64_t f) { log.push_back("grid " + std::to_string(f)); },
            .present = [this](std::int64_t f) { log.push_back("present " + std::to_string(f)); },
            .ready = [this](std::int64_t) { return ready; },
            .beginVeil = [this](const std::string& name) { log.push_back("veil " + name); },
            .endVeil = [this] { log.push_back("unveil"); },
            .floorName = [](std::int64_t f) { return "F" + std::to_string(f); },
            .diagnostic = [this](const std::string& line) { log.push_back(line); }};
  }
};

TEST(FloorChange, PreparesTheNewFloorBeforeTearingDownTheOldAndHoldsTheVeil) {
  Recorder r;
  FloorChange change(101, r.ports());
  EXPECT_TRUE(change.changeFloor(100, 7, 8, 10.0));
  EXPECT_EQ(r.log, (std::vector<std::string>{"veil F100", "prepare 100", "stash 101", "park 101", "place 100 7,8"}));
  EXPECT_EQ(change.floorId(), 100);
  // A floor that had to be built hands its grid over on the next frame and
  // is presented on the one after, behind the veil, which stays 450 ms; a
  // change asked meanwhile waits for it.
  EXPECT_TRUE(change.inFlight());
  change.update(10.02);
  EXPECT_EQ(r.log.back(), "grid 100");
  change.update(10.04);
  EXPECT_EQ(r.log.back(), "present 100");
  EXPECT_EQ(r.log[r.log.size() - 2], "restore 100");
  // False here means not now rather than lost: the request is kept, and floorId stays 100 until it
  // runs.
  EXPECT_FALSE(change.changeFloor(102, 1, 1, 10.2));
  EXPECT_TRUE(change.changeWaiting());
  EXPECT_EQ(change.floorId(), 100);
  change.update(10.3);
  EXPECT_TRUE(change.inFlight());
  r.log.clear();
  // The 450 ms count from the change at 10.0, not from the presentation at 10.04, so 10.3 was too
  // early and 10.45 is enough.
  change.update(10.45);
  // The veil ends, then the change that waited runs.
  ASSERT_GE(r.log.size(), 2u);
  EXPECT_EQ(r.log[0], "unveil");
  EXPECT_EQ(r.log[1], "veil F102");
  EXPECT_EQ(change.floorId(), 102);
  EXPECT_FALSE(change.changeWaiting());
  // Its grid, its presentation, then the veil's end, a frame each.
  change.update(10.5);
  change.update(10.52);
  change.update(11);
  EXPECT_FALSE(change.inFlight());

  // The same floor only places the hero: no veil, nothing torn down.
  r.log.clear();
  // Asking for the current floor still counts as success and returns true.
  EXPECT_TRUE(change.changeFloor(102, 2, 3, 11));
  EXPECT_EQ(r.log, (std::vector<std::string>{"place 102 2,3"}));

  // A floor built before ends the veil at once and is presented with it.
  r.log.clear();
  r.materialised = true;
  EXPECT_TRUE(change.changeFloor(101, 1, 1, 12));
  EXPECT_FALSE(change.inFlight());
  EXPECT_EQ(r.log.back(), "present 101");
  EXPECT_NE(std::find(r.log.begin(), r.log.end(), "grid 101"), r.log.end());
}

// A veiled frame does one of the slow steps at most: the grid's hand-over,
// the presentation, or the veil's end; the grid comes first.
TEST(FloorChange, TheGridAndThePresentationOfABuiltFloorRunOnFramesOfTheirOwn) {
  for (const bool readyAtOnce : {true, false}) {
    Recorder r;
    r.ready = readyAtOnce;
    FloorChange change(101, r.ports());
    ASSERT_TRUE(change.changeFloor(100, 7, 8, 0));
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "grid 100"), 0) << "not on the frame that takes the stair";
    std::vector<std::vector<std::string>> frames;
    // Steps of 20 ms stand for frames; the bound of one second ends the loop even if the veil
    // never lifts.
    for (double t = 0.02; t < 1 && change.inFlight(); t += 0.02) {
      if (t > 0.3) r.ready = true;
      r.log.clear();
      change.update(t);
      std::vector<std::string> slow;
      // Only the three slow steps are kept, so a cheap line such as the loot's restore may share a
      // frame. Frames without a slow step are dropped, and two in one frame would form a single
      // inner list and fail the comparison.
      for (const std::string& line : r.log) {
        if (line == "grid 100" || line == "present 100" || line == "unveil") slow.push_back(line);
      }
      if (!slow.empty()) frames.push_back(slow);
    }
    EXPECT_EQ(frames, (std::vector<std::vector<std::string>>{{"grid 100"}, {"present 100"}, {"unveil"}}))
        << (readyAtOnce ? "ready at once" : "ready later");
  }
}

// The floor is shown when it can be drawn from its pictures: its
// presentation waits for that, the veil ends at the earliest on the frame
// after it, and a floor that never gets ready is shown after the longest wait.
TEST(FloorChange, AFloorBeingBuiltIsPresentedOnceReadyAndUnveiledAFrameLater) {
  Recorder r;
  r.ready = false;
  FloorChange change(101, r.ports());
  ASSERT_TRUE(change.changeFloor(100, 7, 8, 0));
  const auto presented = [&] { return std::find(r.log.begin(), r.log.end(), "present 100") != r.log.end(); };
  for (double t = 0.02; t < 0.6; t += 0.02) change.update(t);
  EXPECT_FALSE(presented()) << "not ready, not shown";
  EXPECT_TRUE(change.inFlight()) << "the veil stays past its minimum while the floor builds";
  r.ready = true;
  change.update(0.62);
  EXPECT_TRUE(presented());
  EXPECT_TRUE(change.inFlight()) << "the presentation's frame is still veiled";
  change.update(0.64);
  EXPECT_FALSE(change.inFlight());
  EXPECT_EQ(r.log.back(), "unveil");

  Recorder stuck;
  stuck.ready = false;
  FloorChange late(101, stuck.ports());
  ASSERT_TRUE(late.changeFloor(100, 7, 8, 0));
  // This first update leaves the grid its own frame, so the next one, exactly at the limit, is
  // free to present the floor though ready still answers false.
  late.update(FloorChange::kMaximumVeilSeconds - 0.01);
  EXPECT_EQ(std::find(stuck.log.begin(), stuck.log.end(), "present 100"), stuck.log.end());
  late.update(FloorChange::kMaximumVeilSeconds);
  EXPECT_NE(std::find(stuck.log.begin(), stuck.log.end(), "present 100"), stuck.log.end());
  late.update(FloorChange::kMaximumVeilSeconds + 0.02);
  EXPECT_FALSE(late.inFlight());
}

TEST(FloorChange, AChangeThatFailsLeavesTheClientOnTheOldFloorWithItsLoot) {
  Recorder r;
  r.failPrepare = true;
  FloorChange change(101, r.ports());
  EXPECT_FALSE(change.changeFloor(100, 7, 8, 0));
  EXPECT_EQ(change.floorId(), 101);
  EXPECT_FALSE(change.inFlight());
  EXPECT_EQ(change.lastFailure(), "changeFloor failed (101 → 100): map unreadable");
  // rfind with position 0 matches only at the start of a line, so this says that no line begins
  // with stash.
  for (const std::string& line : r.log) EXPECT_NE(line.rfind("stash", 0), 0u) << "nothing was torn down";

  Recorder late;
  // Parking comes after stashing, so this failure strikes with the loot already taken up and has
  // to be undone; a failing prepare has nothing to put back.
  late.failPark = true;
  FloorChange second(101, late.ports());
  EXPECT_FALSE(second.changeFloor(100, 7, 8, 0));
  EXPECT_EQ(second.floorId(), 101);
  EXPECT_FALSE(second.inFlight());
  // The loot taken up for the trip is back on the old floor's ground.
  EXPECT_NE(std::find(late.log.begin(), late.log.end(), "restore 101"), late.log.end());
  EXPECT_EQ(std::find(late.log.begin(), late.log.end(), "place 100 7,8"), late.log.end());
}

TEST(NpcEntranceRefusal, TheFirstFailingCheckAnswers) {
  using R = NpcEntranceRequest;
  struct Case {
    R request;
    std::optional<std::string> reply;
  };
  // Each row sets only the fields it needs, and no reply means the entrance opens. Rows with two
  // failing conditions fix the order: being dead or changing floors answers before 50 gold that
  // the hero lacks. Others show a condition that counts only with its partner: 62 seconds of
  // cooldown refuse a story activity alone, and a blocked ritual site matters only when a city
  // portal is placed. Gold is compared exactly, so 49 of 50 is refused and a cost of 0 passes with
  // an empty purse.
  const std::vector<Case> cases = {
      {R{}, std::nullopt},
      // A plain dungeon with a portal open is refused first, even from inside the instance.
      {R{.placesCityPortal = true, .cityHasEntryPortal = true, .onInstanceFloor = true},
       "A dungeon entrance is already open in the city."},
      {R{.cityHasEntryPortal = true, .onInstanceFloor = true},
       "Return to the city square before requesting a new entrance."},
      {R{.partyStillInside = true},
       "Your party is still inside the dungeon. Clear out before I open another entrance."},
      {R{.classKnown = false, .heroLevel = 0}, "I cannot reach that place from here."},
      {R{.heroLevel = 3, .requiredLevel = 8}, "Level 8 required"},
      {R{.storyActivity = true, .activityCooldownSeconds = 62, .activityCooldownText = "1m 2s"},
       "Next activity in 1m 2s."},
      {R{.activityCooldownSeconds = 62}, std::nullopt},
      {R{.needsEntryItem = true, .hasEntryItem = false}, "You need a required item to start this activity."},
      {R{.needsEntryItem = true, .hasEntryItem = false, .entryItemName = "Tide Key"},
       "You need a Tide Key to start this activity."},
      {R{.floorChangeOrDead = true, .goldCost = 50}, "Wait until you are ready, hunter."},
      {R{.goldCost = 50, .heroGold = 49}, "You need 50 gold to open the entrance."},
      {R{.goldCost = 0, .heroGold = 0}, std::nullopt},
      {R{.placesCityPortal = true, .ritualSiteBlocked = true},
       "The ritual site is blocked. Clear the ground near me first."},
      {R{.ritualSiteBlocked = true}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(npcEntranceRefusal(c.request), c.reply) << c.reply.value_or("(opens)");
}

}  // namespace
}  // namespace quill::client
