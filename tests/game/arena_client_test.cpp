// The client's arena: the three states the arena events feed, the window's
// refusal sentences and start button, and the match clock's words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "components/game/panels/arena_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/party/arena_state.h"
#include "sim/protocol/messages_party.h"

namespace quill::client {
namespace {

// Holds the three states and the outcome that applyArenaEvent writes to. The test framework builds
// a new fixture for each test, so no clock, reward or refusal carries over.
class ArenaClient : public ::testing::Test {
 protected:
  ArenaOverlayStateManager overlay;
  ArenaTimerState timer;
  ArenaVictoryState victory;
  ArenaEventOutcome outcome;
  bool apply(const sim::SimEvent& e) {
    // Cleared before each event, so a banner or chat line left by an earlier one cannot satisfy a
    // later check.
    outcome = {};
    return applyArenaEvent(e, overlay, timer, victory, outcome);
  }
};

TEST_F(ArenaClient, ATimerWithoutAStartMakesNoClockAndAStartIsHeldToOneHundredSeconds) {
  // The event is recognised, hence true, though it changes nothing without a match.
  EXPECT_TRUE(apply(sim::ArenaTimerEvent{"local", 50}));
  EXPECT_EQ(timer.remainingSeconds(), std::nullopt);
  EXPECT_TRUE(apply(sim::ArenaMatchStartedEvent{"local", "bot", "warrior", 300, 10, 10, 250}));
  EXPECT_EQ(timer.remainingSeconds(), 100.0);
  EXPECT_TRUE(timer.running());
  // Held to 0 rather than dropped: a clock at 0 still has a value but no longer runs, while a
  // finished match has no value at all.
  apply(sim::ArenaTimerEvent{"local", -3});
  EXPECT_EQ(timer.remainingSeconds(), 0.0) << "shown at 0 until the result";
  EXPECT_FALSE(timer.running());
  // An event that is not the arena's returns false, which leaves it for others to handle.
  EXPECT_FALSE(apply(sim::NightReignStatusEvent{}));
}

TEST_F(ArenaClient, AVictoryEndsTheClockAndKeepsTheRewardUntilThePlayerGoesOn) {
  apply(sim::ArenaMatchStartedEvent{"local", "bot", "warrior", 300, 10, 10, 100});
  apply(sim::ArenaVictoryEvent{"local", "warrior", 500, 120, 9001, "gem-1"});
  EXPECT_EQ(timer.remainingSeconds(), std::nullopt);
  ASSERT_TRUE(victory.reward().has_value());
  EXPECT_EQ(*victory.reward(), (ArenaVictoryReward{500, 120, 9001}));
  int heard = 0;
  // The listener captures a local by reference while the victory state belongs to the fixture and
  // outlives the test body, so it is removed before the end.
  const auto id = victory.addListener([&] { ++heard; });
  victory.clear();
  victory.clear();
  EXPECT_EQ(heard, 1) << "clearing an empty reward tells no one";
  victory.removeListener(id);
}

TEST_F(ArenaClient, ADefeatIsToldByItsReason) {
  struct Case {
    const char* reason;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{"timeout", "The arena timer expired."},
                                         {"defeat", "Defeated in the arena."},
                                         {"fled", "Defeated in the arena."}}) {
    // Each round starts a new match, so the missing clock below is the work of this defeat and not
    // of the one before.
    apply(sim::ArenaMatchStartedEvent{"local", "bot", "warrior", 300, 10, 10, 100});
    apply(sim::ArenaDefeatEvent{"local", "warrior", c.reason});
    EXPECT_EQ(timer.remainingSeconds(), std::nullopt);
    EXPECT_EQ(outcome.banner, c.text);
    EXPECT_EQ(outcome.chatLine, c.text);
  }
}

TEST_F(ArenaClient, ARefusalWithoutSecondsKeepsTheCooldownShownAndAClearedCooldownOpensTheWay) {
  // A negative cooldown is held to 0.
  overlay.openWithCooldown(-5);
  EXPECT_TRUE(overlay.isOpen());
  EXPECT_EQ(overlay.cooldownRemainingSeconds(), 0);
  apply(sim::ArenaStartRejectedEvent{"local", "cooldown", 125.2});
  EXPECT_EQ(overlay.cooldownRemainingSeconds(), 125.2);
  // The 0 here means that no time was given, so the 125.2 s already known stay and only the reason
  // changes.
  apply(sim::ArenaStartRejectedEvent{"local", "already_active", 0});
  EXPECT_EQ(overlay.cooldownRemainingSeconds(), 125.2);
  EXPECT_EQ(overlay.rejectReason(), "already_active");
  apply(sim::ArenaCooldownClearedEvent{"local"});
  EXPECT_EQ(overlay.cooldownRemainingSeconds(), 0);
  EXPECT_EQ(overlay.rejectReason(), std::nullopt);
  EXPECT_EQ(outcome.chatLine, "Arena cooldown cleared.");
}

TEST_F(ArenaClient, RefusalsReadAsSentencesThatDoNotRepeatTheCooldownLine) {
  struct Case {
    std::optional<std::string> reason;
    double cooldown;
    std::optional<std::string> text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Seconds are rounded up before they are split: 125.2 becomes 126, shown as 02:06. A plain
  // cooldown with time left gives no sentence, since the window has its own line for it; NaN
  // counts as no time, and an unknown reason is shown as it came.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, 0, std::nullopt},
           {"", 0, std::nullopt},
           {"cooldown", 0, "The arena is not ready yet."},
           {"cooldown", 30, std::nullopt},
           {"party_cooldown", 0, "A party member is still on cooldown."},
           {"party_cooldown", 125.2, "A party member can fight again in 02:06."},
           {"party_cooldown", nan, "A party member is still on cooldown."},
           {"already_active", 0, "You are already fighting in the arena."},
           {"party_full", 0, "The arena admits at most five fighters."},
           {"out_of_range", 0, "Talk to the Arena Master to enter."},
           {"wrong_floor", 0, "Talk to the Arena Master to enter."},
           {"moon_not_full", 0, "moon_not_full"},
       }) {
    EXPECT_EQ(arenaRejectLabel(c.reason, c.cooldown), c.text) << c.reason.value_or("none") << " " << c.cooldown;
  }
}

TEST_F(ArenaClient, TheClockReadsWholeSecondsTurningRedAtTen) {
  struct Case {
    double seconds;
    const char* text;
    bool urgent;
  };
  // Text and colour part at the same place: 10.2 rounds up to 11 and is calm, 10.0 is urgent.
  // Values outside 0 to 100 are held to those ends in the text.
  for (const Case& c : std::vector<Case>{{10.2, "Arena: 11s", false},
                                         {10.0, "Arena: 10s", true},
                                         {250, "Arena: 100s", false},
                                         {-4, "Arena: 0s", true}}) {
    EXPECT_EQ(arenaTimerText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(arenaTimerUrgent(c.seconds), c.urgent) << c.seconds;
  }
}

class ArenaWindow : public ArenaClient {
 protected:
  std::vector<sim::SimIntent> sent;
  // The screen works on the fixture's own overlay, a base class member and so built before it. Its
  // submit hook only records the intents, and there is no sound hook.
  ArenaScreenState screen{overlay,
                          {.actorId = [] { return std::string("me"); },
                           .submit = [this](const sim::SimIntent& i) { sent.push_back(i); },
                           .playSound = nullptr}};
};

TEST_F(ArenaWindow, ACooldownShowsItsTimeAndKeepsTheWayShut) {
  NpcScreenRequest request;
  request.screen = NpcScreen::arena;
  request.cooldownSeconds = 125.2;
  ASSERT_TRUE(screen.openFor(request));
  EXPECT_TRUE(screen.isOpen());
  const PanelScreenModel m = screen.model();
  EXPECT_EQ(m.title, "Arena Master");
  EXPECT_NE(m.text.find("Next fight in 02:06."), std::string::npos) << m.text;
  EXPECT_EQ(m.options.front(), "(Enter the Arena)");
  // The option stays listed while the cooldown runs, but choosing it is refused and sends nothing.
  EXPECT_FALSE(screen.choose(0));
  EXPECT_TRUE(sent.empty());
  request.screen = NpcScreen::shop;
  EXPECT_FALSE(screen.openFor(request)) << "another NPC's screen";
}

TEST_F(ArenaWindow, EnteringSendsTheStartForTheLocalActorAndClosesTheWindow) {
  overlay.open();
  apply(sim::ArenaStartRejectedEvent{"local", "party_full", 0});
  overlay.openWithCooldown(0);
  overlay.applyRejected("party_full", 0);
  EXPECT_NE(screen.model().text.find("The arena admits at most five fighters."), std::string::npos);
  // A refusal such as party_full does not bar another try; with no cooldown left the choice goes
  // through, closes the window and clears the old reason.
  ASSERT_TRUE(screen.choose(0));
  ASSERT_EQ(sent.size(), 1u);
  const auto* start = sent[0].as<sim::StartArenaMatchIntent>();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->actorId, "me");
  EXPECT_FALSE(screen.isOpen());
  EXPECT_EQ(overlay.rejectReason(), std::nullopt);
  // Shares the overlay but has no hooks at all, so startMatch has nowhere to send to: it returns
  // false and must leave the window open.
  ArenaScreenState bare(overlay, {});
  overlay.open();
  EXPECT_FALSE(bare.startMatch()) << "no world: nothing happens";
  EXPECT_TRUE(overlay.isOpen());
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

TEST(PanelText, LongSentencesBreakBetweenWordsAndKeepTheirOwnLineBreaks) {
  struct Case {
    std::string text;
    std::size_t length;
    std::string wrapped;
  };
  // At a length of 9, "one two" fits with 7, but adding "three" would make 13, and "three four" is
  // 10, so each breaks. A word longer than the limit stays whole on its own line, and a blank line
  // is kept. The text with the dash is exactly 7 code points but 9 bytes, so counting bytes would
  // break it.
  for (const Case& c : std::vector<Case>{
           {"", 10, ""},
           {"short", 10, "short"},
           {"one two three four", 9, "one two\nthree\nfour"},
           {"a\n\nb c", 3, "a\n\nb c"},
           {"unbreakableword here", 5, "unbreakableword\nhere"},
           // Code points, not bytes: the en dash is one.
           {"1\u2013100 x", 7, "1\u2013100 x"},
       }) {
    EXPECT_EQ(wrapPanelText(c.text, c.length), c.wrapped) << c.text;
  }
}

}  // namespace
}  // namespace quill::client
