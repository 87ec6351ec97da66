// The client's night reign: its picture of the event on its own clock, what
// each event tells the player and plays, the window's rows and the HUD chip.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/core/preferences.h"
#include "client/l10n/l10n.h"
#include "client/settings/global_event_mutes.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/night_reign_widgets.h"
#include "sim/party/night_reign_authority.h"
#include "sim/protocol/messages_party.h"

namespace quill::client {
namespace {

using sim::NightReignPhase;

// What the events did to the game, in order.
struct Told {
  // The four lists keep arrival order, so a test can compare a whole sequence and notice a notice
  // that came twice.
  std::vector<std::string> chat;
  std::vector<std::string> banners;
  std::vector<std::string> sounds;
  std::vector<std::int64_t> gold;
  // Empty stands for a hero who is in no quarter of the event; the marker test fills it to move
  // him into one.
  std::optional<std::int64_t> quadrant;

  // The lambdas hold this object's address, so the sink must not outlive it. Resetting the object
  // with `told = {}` assigns in place and leaves the address good. Both "local" and "me" count as
  // the player, which lets the window tests use an actor id of their own.
  NightReignEventSink sink() {
    return {.isLocalActor = [](const std::string& id) { return id == "local" || id == "me"; },
            .setGold = [this](std::int64_t g) { gold.push_back(g); },
            .showBanner = [this](const std::string& t, double) { banners.push_back(t); },
            .addChatSystem = [this](const std::string& t) { chat.push_back(t); },
            .localQuadrant = [this] { return quadrant; },
            .playSound = [this](const std::string& k) { sounds.push_back(k); }};
  }
};

class NightReignClient : public ::testing::Test {
 protected:
  // The state's clock, in seconds. Time stands still until a test changes this, and the state
  // reads it through the lambda at each question.
  double now = 1000;
  NightReignState state{[this] { return now; }};
  Told told;
  MemoryPreferences prefs;
  // Wall time for mutes and the schedule, in milliseconds. It is apart from `now`: moving one
  // leaves the other where it was.
  std::int64_t wallMs = 1'700'000'000'000;
  // Built from `prefs`, so `prefs` must stay declared above it to be constructed first and
  // destroyed last.
  GlobalEventMutes mutes{prefs, [this] { return wallMs; }};

  // Feeds one event through the same function the client uses, with a fresh sink over the shared
  // `told` and `state`. A null `m` means that no mute is consulted.
  bool apply(const sim::SimEvent& e, const GlobalEventMutes* m = nullptr) {
    return applyNightReignEvent(e, told.sink(), state, m);
  }
  // Sends the authority's phase and seconds to the start. The phase goes as text, so a test can
  // also send one the client does not know.
  void status(const std::string& phase, double seconds, std::vector<std::int64_t> perTier = {0, 0, 0, 0},
              const GlobalEventMutes* m = nullptr) {
    apply(sim::NightReignStatusEvent{phase, seconds, std::move(perTier)}, m);
  }
  // Reports a run of tier 0 for the local player. Negative `seconds` means there is no time limit
  // to show, and `looting` turns the run into its loot phase. No mutes are passed, so the run
  // reaches the state as it is.
  void run(std::int64_t wave, std::int64_t total, std::int64_t left, double seconds, bool looting = false) {
    apply(sim::NightReignRunEvent{"local", 0, wave, total, left, seconds, looting});
  }
};

// One status must carry the whole countdown: the state works out the time left from its own clock
// and moves to locked and then idle with no further event. The lock includes its edge: 31 s left
// is still enlisting, 30 s is locked. The mark rounds up, so 0.5 s left shows 1.
TEST_F(NightReignClient, TheCountdownRunsOnTheClientsClockAndLocksThirtySecondsBeforeTheStart) {
  status("enlisting", 600);
  struct Case {
    double after;
    NightReignPhase phase;
    std::optional<int> mark;
    double left;
  };
  for (const Case& c : std::vector<Case>{{0, NightReignPhase::enlisting, std::nullopt, 600},
                                         {569, NightReignPhase::enlisting, std::nullopt, 31},
                                         {570, NightReignPhase::locked, 30, 30},
                                         {580, NightReignPhase::locked, 20, 20},
                                         {599.5, NightReignPhase::locked, 1, 0.5},
                                         {600, NightReignPhase::idle, std::nullopt, 0}}) {
    // Set from the fixed start of 1000 and not added to, so the cases do not build on one another.
    now = 1000 + c.after;
    EXPECT_EQ(state.phase(), c.phase) << c.after;
    EXPECT_EQ(state.countdownMark(), c.mark) << c.after;
    EXPECT_DOUBLE_EQ(state.secondsUntilStart(), c.left) << c.after;
  }
}

// The call belongs to the change into enlisting, so the second status, a second later, adds
// nothing. The start is told by the change from locked to idle; locked alone shows no banner.
TEST_F(NightReignClient, TheFirstEnlistingStatusAnnouncesTheCallOnceAndTheStartIsBannered) {
  status("enlisting", 900);
  status("enlisting", 899);
  ASSERT_EQ(told.chat.size(), 1u);
  EXPECT_EQ(told.chat[0], "Night Reign enlistment is open. Tap Night Reign under your status to join.");
  EXPECT_EQ(told.sounds, std::vector<std::string>{"world/night_reign_call"});
  status("locked", 20);
  EXPECT_TRUE(told.banners.empty());
  status("idle", 0);
  EXPECT_EQ(told.banners, std::vector<std::string>{"Night Reign has begun!"});
  EXPECT_EQ(told.sounds.size(), 1u) << "a bystander hears no start";
}

// A phase the client cannot read must not leave a countdown running: the 500 seconds sent with it
// are of no account, and the tier falls back to -1, the value for not enlisted.
TEST_F(NightReignClient, AnUnknownPhaseCountsAsIdleAndEndsTheLocalEnlistment) {
  status("enlisting", 900);
  // The fields are actor, tier, change in gold, gold afterwards and refusal code. An empty code
  // means the request went through.
  apply(sim::NightReignEnlistmentEvent{"local", 1, -10000, 5000, ""});
  ASSERT_EQ(state.enlistedTier(), 1);
  status("twilight", 500);
  EXPECT_EQ(state.statusPhase(), NightReignPhase::idle);
  EXPECT_EQ(state.phase(), NightReignPhase::idle);
  EXPECT_EQ(state.enlistedTier(), -1);
}

// The gold is set to the total the event carries, not summed from the changes. The refusal adds no
// chat line, yet it still sets the gold, hence 15000 twice. The event for another actor changes
// neither gold nor chat.
TEST_F(NightReignClient, EnlistmentCancelAndRefundSayWhatHappenedToTheGold) {
  status("enlisting", 900);
  // The enlisting status has already announced the call; clearing it leaves just the lines of the
  // enlistment events.
  told.chat.clear();
  // Marks a request as under way, as the window does when it sends one; the local player's answer
  // below must lift it.
  state.markPending();
  ASSERT_TRUE(state.pending());
  apply(sim::NightReignEnlistmentEvent{"me", 1, -10000, 5000, ""});
  EXPECT_FALSE(state.pending());
  EXPECT_EQ(state.enlistedTier(), 1);
  apply(sim::NightReignEnlistmentEvent{"me", -1, 10000, 15000, ""});
  apply(sim::NightReignEnlistmentEvent{"me", -1, 0, 15000, "not_enlisted"});
  apply(sim::NightReignEnlistmentEvent{"someone-else", 2, -30000, 1, ""});
  EXPECT_EQ(told.chat, (std::vector<std::string>{"Enlisted in Night Reign (101\u2013200).",
                                                 "Night Reign enlistment cancelled. Your gold was refunded."}));
  EXPECT_EQ(told.gold, (std::vector<std::int64_t>{5000, 15000, 15000}));
  EXPECT_EQ(state.rejectReason(), "not_enlisted");
}

// Tier -1 with a positive change in gold is a refund, and it earns the cancellation line whoever
// caused it: 2000 paid, 2000 back.
TEST_F(NightReignClient, ARefundAtTheStartAfterAnEnlistmentShowsTheCancellationLine) {
  status("enlisting", 900);
  apply(sim::NightReignEnlistmentEvent{"local", 0, -2000, 0, ""});
  told.chat.clear();
  apply(sim::NightReignEnlistmentEvent{"local", -1, 2000, 2000, ""});
  EXPECT_EQ(told.chat, std::vector<std::string>{"Night Reign enlistment cancelled. Your gold was refunded."});
}

// By the time idle arrives the tier is already -1, so the state has to remember that the player
// was still enlisted at the lock. If the sound went by the current tier alone, the players taken
// in would hear nothing.
TEST_F(NightReignClient, TheStartSoundReachesThePlayerItTakesIn) {
  status("enlisting", 40);
  apply(sim::NightReignEnlistmentEvent{"local", 0, -2000, 0, ""});
  status("locked", 29);
  told.sounds.clear();
  // Uses up the 29 s of the last status, so the clock stands at the start when the two events come
  // in.
  now += 29;
  // The start clears the enlistment before its own status arrives.
  apply(sim::NightReignEnlistmentEvent{"local", -1, 0, 0, ""});
  status("idle", 0);
  EXPECT_EQ(told.sounds, std::vector<std::string>{"world/night_reign_begin"});
  status("idle", 0);
  EXPECT_EQ(told.sounds.size(), 1u) << "once";
}

// The counterpart of the test above: here the enlistment ends with 299 s to go, before the lock,
// so nothing may be remembered from it when the start comes.
TEST_F(NightReignClient, ACancelBeforeTheLockLeavesNoStartSound) {
  status("enlisting", 300);
  apply(sim::NightReignEnlistmentEvent{"local", 0, -2000, 0, ""});
  status("enlisting", 299);
  apply(sim::NightReignEnlistmentEvent{"local", -1, 2000, 2000, ""});
  status("locked", 10);
  told.sounds.clear();
  status("idle", 0);
  EXPECT_TRUE(told.sounds.empty());
}

// The mute is set before a status has come and must still cover the enlistment that follows. A run
// outranks it: the chip comes back, and the wave banner shows although the mutes are passed with
// its event. The 9.5 s in the warning round up to 10.
TEST_F(NightReignClient, AMutedOccurrenceHidesItsNoticesButNotFromAPlayerInARun) {
  setNightReignMuted(true, mutes, state, wallMs);
  status("enlisting", 900, {0, 0, 0, 0}, &mutes);
  EXPECT_TRUE(told.chat.empty());
  EXPECT_TRUE(told.sounds.empty());
  EXPECT_TRUE(nightReignHiddenOnHud(state, &mutes));
  run(1, 6, 20, 120);
  EXPECT_FALSE(nightReignHiddenOnHud(state, &mutes)) << "a run always shows";
  apply(sim::NightReignWaveIncomingEvent{"local", 0, 2, 9.5}, &mutes);
  EXPECT_EQ(told.banners, std::vector<std::string>{"Wave 2 incoming in 10s!"});
  setNightReignMuted(false, mutes, state, wallMs);
  // Six seconds without an update end the run, so what keeps the chip visible now is the lifted
  // mute and not the run.
  now += 6;
  EXPECT_FALSE(nightReignHiddenOnHud(state, &mutes));
}

// With no countdown the occurrence comes from the schedule at the given wall time. With one it is
// the wall time plus the seconds left, rounded to the millisecond: 123.4567 s is 123456.7 ms and
// becomes 123457.
TEST_F(NightReignClient, AMuteNamesTheOccurrenceOfTheStateItReads) {
  EXPECT_EQ(nightReignOccurrenceStartUtc(state, wallMs), sim::NightReignRules::scheduleAt(wallMs).startsAtMs);
  status("enlisting", 123.4567);
  EXPECT_EQ(nightReignOccurrenceStartUtc(state, wallMs), wallMs + 123457);
}

// A result ends the run whatever its outcome. The bonus appears in the victory banner when it is
// above zero, and leaving of one's own accord is neither shown nor heard.
TEST_F(NightReignClient, ResultsAreBanneredAndSoundedByTheirOutcome) {
  struct Case {
    const char* outcome;
    std::int64_t bonus;
    std::optional<std::string> banner;
    std::optional<std::string> sound;
  };
  for (const Case& c : std::vector<Case>{
           {"victory", 0, "Night Reign cleared!", "world/night_reign_victory"},
           {"victory", 4200, "Night Reign cleared! +4200 XP", "world/night_reign_victory"},
           {"timeout", 0, "Night Reign: time ran out.", "world/night_reign_defeat"},
           {"overrun", 0, "Night Reign: the darkness overran you.", "world/night_reign_defeat"},
           {"fallen", 0, "You fell in Night Reign.", "world/night_reign_defeat"},
           {"left", 0, std::nullopt, std::nullopt},
       }) {
    // Empties the record of the case before, since the checks below look at the front of each
    // list.
    told = {};
    run(3, 6, 5, 100);
    apply(sim::NightReignResultEvent{"local", 0, c.outcome, 2, c.bonus});
    EXPECT_FALSE(state.run()) << c.outcome;
    EXPECT_EQ(told.banners.empty() ? std::nullopt : std::optional<std::string>(told.banners.front()), c.banner)
        << c.outcome;
    EXPECT_EQ(told.sounds.empty() ? std::nullopt : std::optional<std::string>(told.sounds.front()), c.sound)
        << c.outcome;
  }
}

// Rounding up keeps a warning from saying 0 s: 0.2 becomes 1 and 14.2 becomes 15. The function
// gets no wave total, so it knows wave 6 as the final one by itself.
TEST_F(NightReignClient, WaveWarningsRoundTheTimeUpAndNameTheLastWave) {
  struct Case {
    std::int64_t wave;
    double seconds;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{1, 30, "Wave 1 incoming in 30s!"},
                                         {5, 0.2, "Wave 5 incoming in 1s!"},
                                         {6, 14.2, "Final wave incoming in 15s!"}}) {
    EXPECT_EQ(nightReignWaveIncomingMessage(c.wave, c.seconds), c.text);
  }
}

// A code outside the table falls back to a general sentence, so the player is not shown the raw
// code.
TEST_F(NightReignClient, RefusalsReadAsSentences) {
  struct Case {
    const char* code;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {"not_open", "Enlistment is not open right now."},
           {"locked", "Night Reign is about to begin. Enlistment is closed."},
           {"wrong_tier", "You can only enlist in the bracket for your level."},
           {"insufficient_gold", "You do not have enough gold to enlist."},
           {"already_enlisted", "You are already enlisted."},
           {"not_enlisted", "You are not enlisted."},
           {"dead", "You cannot enlist while dead."},
           {"in_event", "You are already fighting in Night Reign."},
           {"bogus", "Night Reign refused that request."},
       }) {
    EXPECT_EQ(nightReignRejectMessage(c.code), c.text) << c.code;
  }
}

// Marks are taken when the quarter in the event equals the player's own. With no quarter, or with
// 0 against the event's 1, the same event leaves the state empty.
TEST_F(NightReignClient, MarksOfAnotherQuarterOrOffTheFloorAreIgnored) {
  // The maps draw the marks the state holds for its floor.
  const auto marksOn = [this](std::int64_t floorId) {
    return state.markerFloorId() == floorId && (!state.markerTiles().empty() || !state.bossMarkerTiles().empty());
  };
  const sim::NightReignMarkersEvent marks{1, 104, {10, 10, 11, 12}, {50, 50}};
  apply(marks);
  EXPECT_FALSE(marksOn(104)) << "off the event floor";
  told.quadrant = 0;
  apply(marks);
  EXPECT_FALSE(marksOn(104)) << "another quarter";
  told.quadrant = 1;
  apply(marks);
  EXPECT_TRUE(marksOn(104));
  EXPECT_FALSE(marksOn(101));
  apply(sim::NightReignResultEvent{"local", 1, "victory", 6, 10});
  EXPECT_FALSE(marksOn(104)) << "a result clears them";
}

// The floor alone brings the event's music; the final piece also needs a live run on its last
// wave, here 6 of 6. Floor 104 also caps the light radius at 2.0, while floor 100 has no cap.
TEST_F(NightReignClient, TheMusicFollowsTheEventFloorAndTheFinalWave) {
  EXPECT_EQ(NightReignAudio::musicFor(state, 101), std::nullopt);
  EXPECT_EQ(NightReignAudio::musicFor(state, 104), "night_reign");
  run(6, 6, 12, 200);
  EXPECT_EQ(NightReignAudio::musicFor(state, 104), "night_reign_final");
  // The run's last update is now 6 s old, which is long enough for the state to drop it although
  // no result came.
  now += 6;
  EXPECT_EQ(NightReignAudio::musicFor(state, 104), "night_reign") << "a run whose updates stopped is over";
  EXPECT_EQ(nightReignLightRadiusCapFor(104), 2.0);
  EXPECT_EQ(nightReignLightRadiusCapFor(100), std::nullopt);
}

// Countdown values round up: 850 s is 14.2 minutes and shows 15m, 42.3 s shows 43s. A run takes
// the chip over from the countdown, looting replaces the wave text, and a negative time leaves out
// the clock. Wave 0 has no number to show, so the name stands alone.
TEST_F(NightReignClient, TheChipCountsDownAndThenShowsTheRun) {
  EXPECT_EQ(nightReignHudLabel(state), std::nullopt) << "idle: no chip";
  status("enlisting", 850);
  EXPECT_EQ(nightReignHudLabel(state), "Night Reign 15m");
  // Leaves 42.3 of the 850 s, under a minute, where the chip turns from minutes to seconds.
  now += 850 - 42.3;
  EXPECT_EQ(nightReignHudLabel(state), "Night Reign 43s");
  run(2, 6, 30, 95);
  EXPECT_EQ(nightReignHudLabel(state), "Wave 2/6 - 01:35");
  run(6, 6, 0, -1, true);
  EXPECT_EQ(nightReignHudLabel(state), "Loot");
  run(6, 6, 0, 30, true);
  EXPECT_EQ(nightReignHudLabel(state), "Loot 00:30");
  run(0, 6, 0, -1);
  EXPECT_EQ(nightReignHudLabel(state), "Night Reign");
}

// In another language the chip names the event in it, its countdown or time
// after the name as they are; a table that knows the label's whole form
// has it that way.
TEST_F(NightReignClient, TheChipNamesTheEventInTheChosenLanguage) {
  // The installed table is shared by the whole process. The destructor puts English back even when
  // the test stops early, so the tests after it do not read German.
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  // Turns the label into a standard string for comparison and keeps "no chip" apart from an empty
  // label.
  const auto shown = [&] {
    const std::optional<QString> label = nightReignHudLabelShown(state);
    return label ? std::optional<std::string>(label->toStdString()) : std::nullopt;
  };
  L10n::install(QStringLiteral("de"), {{QStringLiteral("Night Reign"), QStringLiteral("Nachtherrschaft")},
                                       {QStringLiteral("Loot"), QStringLiteral("Beute")}});
  EXPECT_EQ(shown(), std::nullopt) << "idle: no chip";
  status("enlisting", 850);
  EXPECT_EQ(shown(), "Nachtherrschaft 15m");
  run(2, 6, 30, 95);
  EXPECT_EQ(shown(), "Wave 2/6 - 01:35") << "no word of the table in it";
  run(6, 6, 0, 30, true);
  EXPECT_EQ(shown(), "Beute 00:30");
  run(6, 6, 0, -1, true);
  EXPECT_EQ(shown(), "Beute");
  // Wave 0 with a clock gives "Night Reign - 01:35", the one label here that pairs the event's
  // name with a run's time.
  run(0, 6, 0, 95);
  EXPECT_EQ(shown(), "Nachtherrschaft - 01:35");
  // Now the table holds both the bare name and the pattern with {time}. The pattern must win, as
  // replacing the name alone would give "Nachtherrschaft - 01:35" and could not put the time
  // first.
  L10n::install(QStringLiteral("de"), {{QStringLiteral("Night Reign"), QStringLiteral("Nachtherrschaft")},
                                       {QStringLiteral("Night Reign - {time}"), QStringLiteral("{time} Nacht")}});
  EXPECT_EQ(shown(), "01:35 Nacht") << "the table's whole form";
  L10n::install(QStringLiteral("en"), {});
  EXPECT_EQ(shown(), "Night Reign - 01:35");
}

// Three conditions meet here: enlisted, 30 s or less to go, and not muted. The first check has no
// enlistment, the second has one but 31 s left, and the last has both but a mute.
TEST_F(NightReignClient, TheCountdownShowsOnlyToAnEnlistedPlayerWhoHasNotMutedIt) {
  status("enlisting", 31);
  EXPECT_EQ(nightReignCountdownShown(state, nullptr), std::nullopt);
  apply(sim::NightReignEnlistmentEvent{"local", 0, -2000, 0, ""});
  EXPECT_EQ(nightReignCountdownShown(state, nullptr), std::nullopt) << "31 s: not yet";
  now += 1;
  EXPECT_EQ(nightReignCountdownShown(state, nullptr), 30);
  now += 25;
  EXPECT_EQ(nightReignCountdownShown(state, nullptr), 5);
  setNightReignMuted(true, mutes, state, wallMs);
  EXPECT_EQ(nightReignCountdownShown(state, &mutes), std::nullopt);
}

// Brackets follow the level: 100 belongs to tier 0, 101 to tier 1 and 999 to tier 3. The fee
// counts as met when the gold equals it, so 2000 enlists in tier 0 and 1999 does not. Cancelling
// is offered on the enlisted tier's own row, and both the lock and a pending request disable it.
TEST_F(NightReignClient, ARowsActionFollowsBracketGoldPhaseAndPendingRequest) {
  struct Case {
    // The tier the player is enlisted in, or -1 for none.
    std::int64_t enlisted;
    bool pending;
    NightReignPhase phase;
    std::int64_t gold;
    std::int64_t level;
    std::int64_t tier;
    NightReignRowAction action;
  };
  using A = NightReignRowAction;
  using P = NightReignPhase;
  for (const Case& c : std::vector<Case>{
           {-1, false, P::enlisting, 2000, 100, 0, A::enlist},
           {-1, false, P::enlisting, 1999, 100, 0, A::enlistDisabled},
           {-1, false, P::enlisting, 2000, 100, 1, A::enlistDisabled},
           {-1, false, P::enlisting, 99999, 101, 1, A::enlist},
           {-1, false, P::enlisting, 99999, 101, 0, A::enlistDisabled},
           {-1, false, P::enlisting, 99999, 999, 3, A::enlist},
           {-1, true, P::enlisting, 2000, 100, 0, A::enlistDisabled},
           {-1, false, P::idle, 2000, 100, 0, A::enlistDisabled},
           {0, false, P::enlisting, 2000, 100, 0, A::cancel},
           {0, false, P::locked, 2000, 100, 0, A::cancelDisabled},
           {0, true, P::enlisting, 2000, 100, 0, A::cancelDisabled},
           {0, false, P::enlisting, 99999, 100, 1, A::enlistDisabled},
       }) {
    EXPECT_EQ(nightReignRowAction(c.enlisted, c.pending, c.phase, c.gold, c.level, c.tier), c.action)
        << c.enlisted << " " << c.gold << " " << c.level << " " << c.tier;
  }
}

// The window through its own model and choices, sending what a player's
// picks send.
class NightReignWindow : public NightReignClient {
 protected:
  std::vector<sim::SimIntent> sent;
  // Exactly the fee of tier 0, so taking away one coin is enough to disable the row.
  std::int64_t gold = 2000;
  std::int64_t level = 100;
  // Gold and level are read through the lambda at each question, so a test can change them while
  // the window is open. The actor id "me" is one the sink takes for the player. With no sound port
  // the window has to work silently.
  NightReignScreenState screen{state,
                               {.goldAndLevel =
                                    [this] {
                                      return std::optional(std::pair{gold, level});
                                    },
                                .actorId = [] { return std::string("me"); },
                                .submit = [this](const sim::SimIntent& i) { sent.push_back(i); },
                                .mutes = [this] { return &mutes; },
                                .nowUtcMs = [this] { return wallMs; },
                                .playSound = nullptr}};
};

// Square brackets mark an action that can be taken and round ones a disabled one: level 100 may
// enlist in the first tier but not in the second. The counts per tier come from the status.
TEST_F(NightReignWindow, OpeningAsksForAStatusAndTheRowsShowTheBracket) {
  screen.open();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].as<sim::RequestNightReignStatusIntent>() != nullptr);
  status("enlisting", 600, {3, 1, 0, 0});
  const PanelScreenModel m = screen.model();
  EXPECT_EQ(m.title, "Night Reign");
  EXPECT_NE(m.text.find("Starts in 10m"), std::string::npos) << m.text;
  ASSERT_EQ(m.options.size(), 6u) << "four tiers, mute, close";
  EXPECT_NE(m.options[0].find("Level 1\u2013100"), std::string::npos) << m.options[0];
  EXPECT_NE(m.options[0].find("3 enlisted"), std::string::npos);
  EXPECT_NE(m.options[0].find("Your bracket"), std::string::npos);
  EXPECT_NE(m.options[0].find("[Enlist]"), std::string::npos);
  EXPECT_NE(m.options[1].find("(Enlist)"), std::string::npos) << m.options[1];
  EXPECT_EQ(m.options[4], "Mute");
  gold = 1999;
  // The model is built anew for each call, so the changed purse shows without another event.
  EXPECT_NE(screen.model().options[0].find("Not enough gold"), std::string::npos);
}

// Choosing a row sends an intent and marks the state pending, and the tier changes when the answer
// comes. In between no row offers enlisting, so a second click cannot send a second request. A
// refused cancel keeps tier 0 and puts the reason into the window's text.
TEST_F(NightReignWindow, EnlistingSendsTheTierAndDisablesEveryRowUntilTheAnswer) {
  screen.open();
  status("enlisting", 600);
  // Drops the status request that opening sent, so the counts below start at zero.
  sent.clear();
  EXPECT_FALSE(screen.choose(1)) << "out of bracket: nothing is sent";
  EXPECT_TRUE(sent.empty());
  ASSERT_TRUE(screen.choose(0));
  ASSERT_EQ(sent.size(), 1u);
  const auto* enlist = sent[0].as<sim::NightReignEnlistIntent>();
  ASSERT_NE(enlist, nullptr);
  EXPECT_EQ(enlist->actorId, "me");
  EXPECT_EQ(enlist->tierIndex, 0);
  EXPECT_TRUE(state.pending());
  for (const auto& row : screen.rows()) EXPECT_NE(row.action, NightReignRowAction::enlist);
  apply(sim::NightReignEnlistmentEvent{"me", 0, -2000, 0, ""});
  EXPECT_EQ(screen.rows()[0].action, NightReignRowAction::cancel);
  EXPECT_NE(screen.model().options[0].find("Enlisted"), std::string::npos);
  ASSERT_TRUE(screen.choose(0));
  EXPECT_TRUE(sent.back().as<sim::NightReignCancelIntent>() != nullptr);
  apply(sim::NightReignEnlistmentEvent{"me", 0, 0, 0, "locked"});
  EXPECT_NE(screen.model().text.find("Night Reign is about to begin. Enlistment is closed."), std::string::npos);
}

// The line takes a run before a countdown: the run is shown although the last status still says
// locked. A negative time drops the clock at its end, and looting replaces the wave and the
// monsters left.
TEST_F(NightReignWindow, TheStatusLineReadsTheRunOrTheIdleWait) {
  screen.open();
  EXPECT_EQ(screen.statusLine(), "Enlistment opens 15 minutes before each Night Reign.");
  for (const auto& row : screen.rows()) EXPECT_EQ(row.action, NightReignRowAction::enlistDisabled);
  status("locked", 12);
  EXPECT_EQ(screen.statusLine(), "Starting in 12s - enlistment closed");
  run(3, 6, 12, 45);
  EXPECT_EQ(screen.statusLine(), "Wave 3/6 - 12 monsters left - 00:45");
  EXPECT_EQ(screen.model().options.size(), 5u) << "no mute during a run";
  run(3, 6, 12, -1);
  EXPECT_EQ(screen.statusLine(), "Wave 3/6 - 12 monsters left");
  run(6, 6, 0, 20, true);
  EXPECT_EQ(screen.statusLine(), "Victory! Pick up your loot - 00:20");
}

TEST_F(NightReignWindow, MutingClosesTheWindowAndReopeningOffersUnmute) {
  screen.open();
  status("enlisting", 600);
  ASSERT_TRUE(screen.isOpen());
  // Option 4 is the mute row, following the four tiers.
  ASSERT_TRUE(screen.choose(4));
  EXPECT_FALSE(screen.isOpen());
  EXPECT_TRUE(mutes.isHidden("night_reign"));
  screen.open();
  EXPECT_EQ(screen.model().options[4], "Unmute");
  ASSERT_TRUE(screen.choose(4));
  EXPECT_FALSE(mutes.isHidden("night_reign"));
  EXPECT_TRUE(screen.isOpen()) << "unmuting keeps it open";
}

// With no ports at all the window falls back to level 1 and no gold, which puts the hero in the
// first bracket but below its fee.
TEST_F(NightReignWindow, WithoutAWorldNothingIsSentAndTheHeroCountsAsLevelOneWithNoGold) {
  NightReignScreenState bare(state, {});
  bare.open();
  status("enlisting", 600);
  EXPECT_FALSE(bare.choose(0));
  // A pending mark without a sent request would leave the rows disabled, waiting for an answer
  // that cannot come.
  EXPECT_FALSE(state.pending());
  EXPECT_TRUE(bare.rows()[0].inBracket);
  EXPECT_TRUE(bare.rows()[0].notEnoughGold);
}

}  // namespace
}  // namespace quill::client
