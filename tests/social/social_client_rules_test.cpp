// The client's side of friends, chat and leaderboards, without a display:
// the chat's log with its views and blocked names, whisper lines, the friend
// service over its link, the leaderboard's checked query, and the mutes of
// the world-wide notices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <map>
#include <set>
#include <span>

#include "client/core/game_sfx.h"
#include "client/core/preferences.h"
#include "client/settings/global_event_mutes.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "components/game/hud/chat_panel.h"
#include "components/game/hud/chat_state.h"
#include "components/game/party/party_state.h"
#include "components/ui/characters/leaderboard_model.h"
#include "components/ui/characters/leaderboard_view.h"
#include "components/ui/social/global_events_view.h"
#include "components/ui/social/social_panel.h"
#include "net/friend_social_service.h"
#include "net/friends_repository.h"
#include "sim/core/clock.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_party.h"

namespace quill {
namespace {

using sim::wire::Json;

using client::ChatChannelType;
using client::ChatState;
using client::ChatViewTab;

// Six lines go into one log and come out through four views as 2, 1, 2 and 1, so each line shows
// in exactly one of them. The order of the calls matters: Cleo's whisper comes before Bram's,
// which makes hers the first tab, and the reply to her comes before his, which leaves his tab the
// unread one.
TEST(ChatHistory, EachViewKeepsItsOwnLinesOfTheOneLog) {
  ChatState chat;
  chat.addSystem("Welcome.");
  chat.addOutgoing(ChatChannelType::say, "hello all", "Ada");
  EXPECT_TRUE(chat.receive(ChatChannelType::yell, "over here", "Bram"));
  EXPECT_TRUE(chat.receive(ChatChannelType::whisper, "psst", "Cleo", "Ada"));
  // The addressee is typed in another case and with a trailing blank, and must still land in the
  // tab that Cleo's own whisper opened. The shown line keeps the typed case but loses the blank:
  // "To cleo: yes?".
  chat.addOutgoing(ChatChannelType::whisper, "yes?", "Ada", "cleo ");
  EXPECT_TRUE(chat.receive(ChatChannelType::whisper, "from bram", "Bram", "Ada"));

  const auto texts = [](const std::vector<ChatState::Line>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(ChatState::formattedLine(l));
    return out;
  };
  // Spoken and yelled lines share the default view. The system line and the three whispers are in
  // the same log but must not leak into it.
  EXPECT_EQ(texts(chat.messagesForTab(ChatViewTab::defaultView)),
            (std::vector<std::string>{"Ada says: hello all", "Bram yells: over here"}));
  EXPECT_EQ(texts(chat.messagesForTab(ChatViewTab::serverLog)), (std::vector<std::string>{"Welcome."}));
  // A private view gathers both directions, what the other one wrote and what was written to them,
  // in log order. The name it is asked by matches whatever its case.
  EXPECT_EQ(texts(chat.messagesForPrivateChat("CLEO")), (std::vector<std::string>{"Cleo: psst", "To cleo: yes?"}));
  EXPECT_EQ(texts(chat.messagesForPrivateChat("bram")), (std::vector<std::string>{"Bram: from bram"}));
  // The outgoing whisper selected Cleo's tab; Bram's stays unread until looked at.
  ASSERT_EQ(chat.privateTabs().size(), 2u);
  // The tab keeps the spelling of the whisper that opened it, not the "cleo " of the later reply.
  EXPECT_EQ(chat.activePrivateDisplayName(), "Cleo");
  // Tabs stand in the order in which they were opened: index 0 is Cleo, index 1 is Bram.
  EXPECT_FALSE(chat.privateTabs()[0].unread);
  EXPECT_TRUE(chat.privateTabs()[1].unread);
  EXPECT_TRUE(chat.hasUnreadPrivate());
  // The notice carries the latest incoming whisper, formatted as its log line is. The reply to
  // Cleo was outgoing and does not count.
  EXPECT_EQ(chat.incomingPrivateNotice(), "Bram: from bram");
  // Selecting a tab marks it as read. Bram's was the last unread one, so the overall unread sign
  // goes out with it.
  chat.selectPrivateChat("Bram");
  EXPECT_FALSE(chat.hasUnreadPrivate());
  EXPECT_EQ(texts(chat.messagesForActiveTab()), (std::vector<std::string>{"Bram: from bram"}));
  // Closing the tab that is being shown must leave the panel with something to show, so the view
  // falls back to the default one and its two lines, the spoken and the yelled.
  chat.closePrivateChat("bram");
  EXPECT_EQ(chat.viewTab(), ChatViewTab::defaultView);
  EXPECT_EQ(chat.messagesForActiveTab().size(), 2u);
  EXPECT_EQ(chat.messagesForPrivateChat("Bram").size(), 1u);  // the lines stay for a reopened tab
  // The time passed in is the elapsed seconds. Exactly kNoticeSeconds is already enough to end the
  // notice.
  chat.update(ChatState::kNoticeSeconds);
  EXPECT_FALSE(chat.incomingPrivateNotice());
}

// The limit counts the whole log and not each channel. One whisper plus kMaxLines system lines is
// one line too many, so just the oldest, the whisper, has to go.
TEST(ChatHistory, TheLogKeepsItsNewestLinesAcrossEveryChannel) {
  ChatState chat;
  chat.receive(ChatChannelType::whisper, "first", "Cleo");
  for (std::size_t i = 0; i < ChatState::kMaxLines; ++i) chat.addSystem("line " + std::to_string(i));
  EXPECT_EQ(chat.lines().size(), ChatState::kMaxLines);
  EXPECT_EQ(chat.lines().front().text, "line 0");
  EXPECT_TRUE(chat.messagesForPrivateChat("Cleo").empty());  // pushed out by the system lines
  EXPECT_EQ(chat.privateTabs().size(), 1u);                   // the tab stays open
}

// Blocking works on receipt: a refused line makes receive() return false and leaves no trace in
// the log, the tabs or the notice. Lines already in the log are not searched again.
TEST(ChatSafety, ABlockedNameLosesItsLaterLinesOnEveryChannel) {
  ChatState chat;
  EXPECT_TRUE(chat.receive(ChatChannelType::say, "before", "Bob"));
  // The list is replaced as a whole, and its names are compared without case or surrounding
  // blanks, so "  BoB " stands for "bob". The two blank entries are there to show that they do not
  // turn into a blocked empty name.
  chat.safety().replaceBlocked({"  BoB ", "", "   "});
  for (const auto channel : {ChatChannelType::say, ChatChannelType::yell, ChatChannelType::whisper}) {
    // Three channels times three spellings make nine refused lines. The spelling is printed on
    // failure because the loop would otherwise hide which one got through.
    for (const char* name : {"bob", "BOB", " Bob"}) EXPECT_FALSE(chat.receive(channel, "after", name)) << name;
  }
  // The whole name has to match; a name that merely begins with a blocked one passes.
  EXPECT_TRUE(chat.receive(ChatChannelType::say, "still here", "Bobby"));
  // The list held "" and blanks only. If they were kept as names, a line without a sender would
  // count as blocked.
  EXPECT_FALSE(chat.safety().blocks(""));
  // The line from before the block stays; no tab or notice came from the blocked whisper.
  ASSERT_EQ(chat.lines().size(), 2u);
  // Of the eleven lines offered, two are held: "before" at index 0 and "still here" at index 1.
  EXPECT_EQ(chat.lines()[0].text, "before");
  EXPECT_TRUE(chat.privateTabs().empty());
  EXPECT_FALSE(chat.incomingPrivateNotice());
  chat.safety().replaceBlocked({});  // signing out blocks nothing
  EXPECT_TRUE(chat.receive(ChatChannelType::say, "back", "bob"));
}

// Parsing is tried on a fresh chat, where plain text goes out on the say channel. A whisper is
// told apart by its addressee being set, while a said line has std::nullopt there.
TEST(ChatInput, WhisperLinesNameTheirAddresseeAndText) {
  using client::ChatSendInput;
  struct Case {
    const char* line;
    ChatSendInput want;
  };
  // Blanks around the line and between the name and the text are dropped: "  /whisper Cleo   hi "
  // gives "Cleo" and "hi". The command must be a word of its own at the start, so "/where" is not
  // "/w" with the name "here", and "/w " without a name is trimmed to "/w" and said.
  const Case cases[] = {
      {"/w Bram hello there", {ChatChannelType::whisper, "hello there", "Bram"}},
      {"  /whisper Cleo   hi ", {ChatChannelType::whisper, "hi", "Cleo"}},
      // A name without a message is a whisper the chat answers with its usage.
      {"/w Bram", {ChatChannelType::whisper, "", "Bram"}},
      // Commands are typed in lower case; anything else is said as typed.
      {"/WHISPER Cleo hi", {ChatChannelType::say, "/WHISPER Cleo hi", std::nullopt}},
      {"/w ", {ChatChannelType::say, "/w", std::nullopt}},
      {"/where", {ChatChannelType::say, "/where", std::nullopt}},
      {"hello /w Bram x", {ChatChannelType::say, "hello /w Bram x", std::nullopt}},
  };
  const ChatState chat;
  // The whole result is compared at once, channel, text and addressee, so a whisper with the right
  // text but the wrong name fails too.
  for (const Case& c : cases) EXPECT_EQ(chat.parseInput(c.line), c.want) << c.line;
}

// Every action reports through its callback: std::nullopt when it went well, otherwise the text
// for the player. Calls that end early must still answer, and the link must not hear of them.
TEST(FriendService, ActionsAnswerThroughTheLinkAndOfflineOnesSayWhy) {
  // A service that was given no link counts as offline.
  client::FriendSocialService service;
  // Offline: refused before anything is sent.
  std::optional<std::string> answer;
  // The answer is read right after the call, so a refusal has to arrive before the call returns.
  // It starts out empty, and a callback that was not run would therefore fail the comparison
  // below.
  service.sendByFriendCode("ABCDEFGH", "", "", "", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Connect to the sim server to send friend requests");
  // The link reads this variable by reference each time it is asked, so setting it to false
  // further down takes the service offline without a new link.
  bool connected = true;
  std::vector<std::pair<std::string, client::FriendSocialTargets>> sent;
  std::set<std::string> ids;
  service.setLink({.connected = [&] { return connected; },
                   .request = [&](const std::string& action, const std::string& id,
                                  const client::FriendSocialTargets& targets, client::SocialDone done) {
                     sent.emplace_back(action, targets);
                     // The set swallows repeated ids. Comparing its size with the number of
                     // requests at the end shows whether any id was used twice.
                     ids.insert(id);
                     EXPECT_EQ(id.size(), 12u);
                     done(action == "accept" ? std::optional<std::string>("Request is no longer pending")
                                             : std::nullopt);
                   }});
  // The snapshot supplies the player's own friend code, which the check against befriending
  // oneself needs, and one friend who is online.
  service.applySnapshot(Json{{"friendCode", "QRSTUVWX"},
                             {"friends", Json::array({Json{{"accountId", "b"}, {"displayName", "Bram"}}})},
                             {"onlineAccountIds", Json::array({"b"})}});
  ASSERT_TRUE(service.hasSnapshot());
  EXPECT_TRUE(service.social().isOnline("b"));
  // The lookup by name ignores case and surrounding blanks, so a name as typed into the chat finds
  // the friend.
  EXPECT_EQ(service.friendMatchingName(" bram "), service.social().friends[0]);
  // The typed form is tidied before it is compared: without the leading "kx", the dashes and the
  // lower case, "kx-qrst-uvwx" is QRSTUVWX, the code from the snapshot.
  service.sendByFriendCode("kx-qrst-uvwx", "", "", "", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "That is your own friend code");
  service.sendByFriendCode("abc", "", "", "", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Friend code must be 8 letters");
  // Both codes were turned down on the client's side, before the link was asked.
  EXPECT_TRUE(sent.empty());
  service.sendByFriendCode("abcd-efgh", "", "", "", [&](std::optional<std::string> e) { answer = e; });
  // The answer still held the refusal of "abc", so an empty one now proves that the callback ran
  // and reported success.
  EXPECT_EQ(answer, std::nullopt);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "send");
  // What leaves is the tidied code, not the typed "abcd-efgh".
  EXPECT_EQ(sent[0].second.friendCode, "ABCDEFGH");
  EXPECT_EQ(service.notice(), "Friend request sent");
  // No callback is given here, so the outcome can be seen only in the service's own state. The
  // refusal sets the error and takes away the notice left by the request sent before it.
  service.acceptRequest(sim::FriendRequest{.id = "r1", .fromDisplayName = "Cleo"});
  EXPECT_EQ(service.lastError(), "Request is no longer pending");
  EXPECT_FALSE(service.notice());
  // Each action fills in just the target it needs: a code for sending, a request id for answering,
  // an account id for removing.
  EXPECT_EQ(sent.back().second.requestId, "r1");
  service.removeFriend(service.social().friends[0]);
  EXPECT_EQ(sent.back().second.targetAccountId, "b");
  // Three requests went out by now, "send", "accept" and the removal, so three different ids are
  // expected.
  EXPECT_EQ(ids.size(), sent.size());  // every action has its own id
  // A snapshot that does not read leaves the held one.
  service.applySnapshot(Json{{"friends", "many"}});
  // The friends list was text instead of an array. The snapshot is refused as a whole, and the own
  // code from the earlier one is still there.
  EXPECT_EQ(service.social().friendCode, "QRSTUVWX");
  connected = false;
  // The offline text depends on the action: declining has other words than sending had at the
  // start of the test.
  service.declineRequest(sim::FriendRequest{.id = "r2"}, [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Reconnect to decline MMO requests");
}

TEST(LeaderboardQueryChecks, AClassOutsideTheHunterClassesIsNotAsked) {
  std::vector<client::LeaderboardQuery> asked;
  // The clock is fixed at zero and the player counts as signed in, so neither of them can be the
  // reason why a query is held back.
  auto service = std::make_shared<client::LeaderboardService>(
      client::LeaderboardSource::global,
      client::LeaderboardFunctions{
          .fetchGlobal = [&](const client::LeaderboardQuery& q,
                             client::LoadDone<std::vector<client::LeaderboardEntry>> done) {
            asked.push_back(q);
            done(std::vector<client::LeaderboardEntry>{}, std::nullopt);
          },
          .loadDevice = {},
          .isSignedIn = [] { return true; },
          .now = [] { return sim::timestampFromMillis(0); }});
  service->setClassFilter(std::string("archer"));
  // Neither this text nor the unknown skill on the next line may start a fetch. After three calls
  // there is one query, the one for "archer".
  service->setClassFilter(std::string("archer'; DROP TABLE characters; --"));
  service->setSkill("lockpicking");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].classId, "archer");
  // No class at all is a valid choice and does ask again. The second query carries no class, so
  // nothing of the refused text was kept as the filter.
  service->setClassFilter(std::nullopt);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[1].classId);
}


using client::GlobalEventMutes;

// Preferences and a clock that outlive the mutes opened on them. Opening a second time on the same
// object acts like a restart of the client: the new mutes know only what the old ones stored.
struct MutesAt {
  client::MemoryPreferences prefs;
  // Milliseconds. The stored entries further down are chosen around this value: 999999 has just
  // run out, 2000000 is still to come.
  std::int64_t now = 1'000'000;
  GlobalEventMutes open() {
    // The mutes get a function that reads `now` through this object, so changing `now` moves their
    // time as well. The object must stay where it is for as long as they are in use.
    return GlobalEventMutes(prefs, [this] { return now; });
  }
};

// Two settings meet here. The flag covers all kinds of events; the choice for one occurrence
// concerns the night reign alone and overrides the flag until a minute after that occurrence's
// start.
TEST(GlobalEventMutes, TheFlagHidesEveryKindAndAnOccurrenceChoiceWinsUntilAMinuteAfterItsStart) {
  struct Case {
    const char* what;
    bool muteFuture;
    int occurrence;  // -1 muted, +1 shown, 0 left alone
    std::int64_t laterMs;
    bool nightReignHidden;
    bool bossSummonHidden;
  };
  // The clock begins at 1,000,000 and the start lies at 1,030,000. After 30,000 ms the event is
  // just starting and the choice holds; after 90,000 ms the clock reads 1,090,000, exactly a
  // minute past the start, and the flag decides again. The moment of expiry itself therefore no
  // longer belongs to the choice.
  const std::vector<Case> cases = {
      {"nothing chosen", false, 0, 0, false, false},
      {"the flag alone", true, 0, 0, true, true},
      {"muting the coming one with the flag off", false, -1, 0, true, false},
      {"showing the coming one under the flag", true, +1, 0, false, true},
      {"the shown one at its start", true, +1, 30'000, false, true},
      {"the shown one a minute after its start", true, +1, 90'000, true, true},
      {"the muted one a minute after its start", false, -1, 90'000, false, false},
  };
  for (const Case& c : cases) {
    MutesAt at;
    GlobalEventMutes mutes = at.open();
    mutes.setMuteFutureEvents(c.muteFuture);
    // The start is fixed before the clock moves. Taken afterwards, it would travel along with
    // `now` and no choice would run out.
    const std::int64_t start = at.now + 30'000;
    if (c.occurrence < 0) mutes.muteOccurrence(start);
    if (c.occurrence > 0) mutes.showOccurrence(start);
    at.now += c.laterMs;
    EXPECT_EQ(mutes.isHidden("night_reign"), c.nightReignHidden) << c.what;
    // In each row the boss summon follows the flag alone. This guards against a choice for the
    // night reign spilling over to other kinds.
    EXPECT_EQ(mutes.isHidden("boss_summon"), c.bossSummonHidden) << c.what;
  }
}

// What is stored is read back by mutes opened anew. Each stored entry is judged by itself, so a
// bad one costs neither its neighbours nor the flag.
TEST(GlobalEventMutes, TheChoiceIsStoredAndAnExpiredOrBadEntryDoesNotComeBack) {
  MutesAt at;
  {
    // The inner scope ends these mutes before the next ones are opened, so the second pair of
    // checks can rely on nothing but the preferences.
    GlobalEventMutes mutes = at.open();
    mutes.setMuteFutureEvents(true);
    mutes.showOccurrence(at.now + 10'000);
  }
  EXPECT_EQ(at.prefs.getBool(GlobalEventMutes::kMuteFutureKey), true);
  {
    GlobalEventMutes again = at.open();
    EXPECT_TRUE(again.muteFuture());
    // The flag came back as on, and yet the event is shown: the choice for the occurrence was
    // stored too and still wins.
    EXPECT_FALSE(again.isHidden("night_reign"));
  }
  // Stored entries checked one by one; an expired one is dropped at load and
  // is missing from the next stored text.
  at.prefs.setString(GlobalEventMutes::kOverridesKey,
                     R"({"night_reign": {"hidden": false, "until": 999999},
                         "boss_summon": {"hidden": "no", "until": 2000000},
                         "storm": {"hidden": false, "until": 2000000.5},
                         "feast": [1, 2],
                         "fair": {"hidden": false, "until": 2000000}})");
  // Of the five entries one survives. "night_reign" ended a millisecond before now, "boss_summon"
  // has a text where a bool belongs, the end of "storm" is not a whole number and "feast" is not
  // an object. Only "fair" has a bool, a whole number and an end that lies ahead.
  GlobalEventMutes loaded = at.open();
  EXPECT_EQ(loaded.overrides().size(), 1u);
  EXPECT_TRUE(loaded.overrides().contains("fair"));
  // Its own entry would have shown it. With that entry expired, the stored flag, which is still
  // on, hides it.
  EXPECT_TRUE(loaded.isHidden("night_reign"));
  EXPECT_FALSE(loaded.isHidden("fair"));
  // The flag is on already; the call is made for the stored text that must be there afterwards,
  // with "fair" as its only entry.
  loaded.setMuteFutureEvents(true);
  // Compared as parsed JSON, so blanks and the order of the keys make no difference.
  const Json stored = Json::parse(*at.prefs.getString(GlobalEventMutes::kOverridesKey));
  EXPECT_EQ(stored, Json::parse(R"({"fair": {"hidden": false, "until": 2000000}})"));

  // Three ways for the whole text to be unusable: no JSON at all, an array, and a bare string. The
  // last two do parse, so parsing without an error is not enough; the root has to be an object.
  for (const char* bad : {"not json", "[1, 2]", "\"text\""}) {
    MutesAt other;
    other.prefs.setBool(GlobalEventMutes::kMuteFutureKey, true);
    other.prefs.setString(GlobalEventMutes::kOverridesKey, bad);
    GlobalEventMutes mutes = other.open();
    EXPECT_TRUE(mutes.overrides().empty()) << bad;
    // With no usable overrides the flag, stored under its own key, still takes effect.
    EXPECT_TRUE(mutes.isHidden("night_reign")) << bad;
  }
}

TEST(GlobalEventMutes, ListenersHearEachChangeOfTheFlagOrOfAnOccurrence) {
  MutesAt at;
  GlobalEventMutes mutes = at.open();
  int heard = 0;
  // Declared after the mutes and so destroyed before them; the subscription does not outlive what
  // it listens to.
  client::Subscription sub(mutes, [&] { ++heard; });
  // The flag was off already. Setting it to the value it has is no change, and listeners hear
  // nothing.
  mutes.setMuteFutureEvents(false);
  EXPECT_EQ(heard, 0);
  mutes.setMuteFutureEvents(true);
  mutes.muteOccurrence(at.now);
  // One call for the flag and one for the occurrence.
  EXPECT_EQ(heard, 2);
}


TEST(GlobalEventsStatus, TheNightReignRowSaysWhatComesAndWhen) {
  using sim::NightReignPhase;
  struct Case {
    std::optional<std::string> run;
    NightReignPhase phase;
    double seconds;
    std::string expected;
  };
  // Minutes are rounded up: 3540 s is 59 m, 3541 s is a little more and becomes 60, written "1h
  // 0m", and 3901 s becomes 66, "1h 6m". Under a minute the idle row drops the fraction, 59.9
  // giving "59s", while the locked countdown rounds up, 12.2 giving "13s". The text of a run
  // replaces all of this, and its 5000 seconds are not shown.
  const std::vector<Case> cases = {
      {std::nullopt, NightReignPhase::idle, 3540, "Next in 59m"},
      {std::nullopt, NightReignPhase::idle, 3541, "Next in 1h 0m"},
      {std::nullopt, NightReignPhase::idle, 3600 + 5 * 60 + 1, "Next in 1h 6m"},
      {std::nullopt, NightReignPhase::idle, 59.9, "Next in 59s"},
      {std::nullopt, NightReignPhase::enlisting, 600, "Enlistment open - starts in 10m"},
      {std::nullopt, NightReignPhase::locked, 12.2, "Starting in 13s"},
      {std::string("Wave 3 of 6"), NightReignPhase::idle, 5000, "Wave 3 of 6"},
  };
  for (const Case& c : cases) {
    // The start time stays zero in all cases, so the expected texts can come only from the phase
    // and the seconds left.
    const sim::NightReignScheduleState schedule{.phase = c.phase, .startsAtMs = 0, .secondsUntilStart = c.seconds};
    EXPECT_EQ(client::nightReignEventsStatus(c.run, schedule), c.expected) << c.expected;
  }
}

// The one QApplication of the process, made on first use and shared by the widget tests. Qt allows
// a single one at a time and needs it before the first widget is built, so a test that shows
// anything calls this first. It is not deleted on purpose of lifetime: widgets and fonts of later
// tests depend on it.
QApplication& widgets() {
  // QApplication keeps references to argc and argv for as long as it lives, so they must not be
  // locals of one call.
  static int argc = 1;
  static char name[] = "social_client_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// One panel is led through the whole life of the choices: mute one occurrence, let it pass, mute
// all, show one, let that pass, and then start a run. Each step depends on the state the one
// before it left.
TEST(GlobalEventsView, TheEventsTabMutesTheFutureAndShowsOrMutesTheComingNightReign) {
  (void)widgets();
  MutesAt at;
  // Ten minutes into a period of the regular schedule: the night reign is idle.
  at.now = 40 * sim::NightReignRules::schedulePeriodMs + 10 * 60'000;
  // Mutes, run and clock are declared before the panel, which holds pointers and references to
  // them; being destroyed last, they stay valid for as long as the panel needs them.
  GlobalEventMutes mutes = at.open();
  std::optional<std::string> run;
  client::SocialPanel panel(client::SocialPanelPorts{
      .events = client::GlobalEventsPorts{.mutes = &mutes, .nowMs = [&] { return at.now; }, .activeRun = [&] { return run; }}});
  panel.resize(800, 600);
  panel.show();
  panel.findChild<QPushButton*>("social-tab-events")->click();
  ASSERT_EQ(panel.tab(), client::SocialPanel::Tab::events);
  client::GlobalEventsView* view = panel.events();
  auto* muteFuture = view->findChild<QCheckBox*>("global-events-mute-future");
  auto* toggle = view->findChild<QPushButton*>("global-events-night-reign-mute");
  auto* status = view->findChild<client::UiText*>("global-events-night-reign-status");
  auto* note = view->findChild<client::UiText*>("global-events-night-reign-muted");
  ASSERT_TRUE(muteFuture && toggle && status && note);
  // Ten minutes are gone and 1h 20m remain, so the next start lies 90 minutes after the multiple
  // of the period that the clock was set to.
  EXPECT_EQ(status->text().toStdString(), "Next in 1h 20m");
  EXPECT_EQ(toggle->text().toStdString(), "Mute");
  EXPECT_TRUE(note->isHidden());

  // Muting with the flag off hides the coming occurrence only.
  toggle->click();
  EXPECT_TRUE(mutes.isHidden("night_reign"));
  // The button must leave the flag alone. If it used the flag, later night reigns and the other
  // kinds would disappear as well.
  EXPECT_FALSE(mutes.muteFuture());
  // The row has changed without a call to refresh(): the click is enough to redraw the button and
  // the note.
  EXPECT_EQ(toggle->text().toStdString(), "Show");
  EXPECT_FALSE(note->isHidden());
  // A whole period later the muted occurrence has started and its extra minute is over. With the
  // flag off nothing hides the next one.
  at.now += sim::NightReignRules::schedulePeriodMs;
  EXPECT_FALSE(mutes.isHidden("night_reign"));

  // The switch mutes every later one; "Show" brings back the coming one alone.
  muteFuture->click();
  EXPECT_TRUE(mutes.muteFuture());
  // The clock here is a plain variable that tells nobody when it moves, so the view is made to
  // read it again.
  view->refresh();
  EXPECT_TRUE(view->nightReignHidden());
  toggle->click();
  EXPECT_FALSE(mutes.isHidden("night_reign"));
  // Showing the coming night reign lifts the flag for that occurrence only; other kinds stay
  // muted.
  EXPECT_TRUE(mutes.isHidden("boss_summon"));
  at.now += sim::NightReignRules::schedulePeriodMs;
  // The mirror image of the step above: the permission has run out together with its occurrence,
  // and the flag hides the next one.
  EXPECT_TRUE(mutes.isHidden("night_reign"));

  // A run in progress is never hidden and offers no choice.
  run = "Wave 2 of 6";
  // `run` changes without any notification either, so the view has to be refreshed before it can
  // know of the run.
  view->refresh();
  EXPECT_FALSE(view->nightReignHidden());
  EXPECT_TRUE(toggle->isHidden());
  EXPECT_EQ(status->text().toStdString(), "Wave 2 of 6");
}

// With the game's theme the switch's box shows before it is ticked: the
// player has to see that there is something to tick.
TEST(GlobalEventsView, TheMuteFutureSwitchShowsItsBoxTickedOrNot) {
  QApplication& app = widgets();
  // The theme is set on the one application all tests share. The destructor puts the old sheet,
  // palette and font back on every way out, including an ASSERT that returns early. It is declared
  // before the panel, so the panel is gone before the look changes back.
  struct Restore {
    QFont font = QApplication::font();
    QPalette palette = QApplication::palette();
    QString sheet = qApp->styleSheet();
    ~Restore() {
      qApp->setStyleSheet(sheet);
      QApplication::setPalette(palette);
      QApplication::setFont(font);
    }
  } restore;
  client::theme::applyTheme(app);
  MutesAt at;
  GlobalEventMutes mutes = at.open();
  client::SocialPanel panel(
      client::SocialPanelPorts{.events = client::GlobalEventsPorts{.mutes = &mutes, .nowMs = [&] { return at.now; }}});
  panel.resize(800, 600);
  panel.show();
  panel.findChild<QPushButton*>("social-tab-events")->click();
  auto* box = panel.events()->findChild<QCheckBox*>("global-events-mute-future");
  ASSERT_NE(box, nullptr);
  // The spread of brightness over the box's indicator as drawn in the panel:
  // a box drawn in the panel's own colours has next to none.
  const auto spread = [&] {
    // Pending style and paint work has to be done first, or the picture could still show the box
    // in its earlier state.
    QApplication::processEvents();
    const QImage shot = panel.grab().toImage();
    // The style is asked where it puts the indicator inside the check box. The answer is in the
    // box's coordinates and must be moved into the panel's, because the picture is of the panel.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QRect inPanel(box->mapTo(&panel, indicator.topLeft()), indicator.size());
    // Starting at the opposite ends lets the first pixel set both values. An indicator of no size
    // would leave 0 - 255 = -255, which fails the check below instead of passing unseen.
    int low = 255;
    int high = 0;
    // The bottom and the right of a QRect are its last row and column, hence the <= in both loops.
    for (int y = inPanel.top(); y <= inPanel.bottom(); ++y) {
      for (int x = inPanel.left(); x <= inPanel.right(); ++x) {
        const int grey = qGray(shot.pixel(x, y));
        low = std::min(low, grey);
        high = std::max(high, grey);
      }
    }
    return high - low;
  };
  struct Case {
    bool ticked;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.ticked);
    // The state is set through the mutes and not by clicking, which also checks that the box
    // follows a change made elsewhere.
    mutes.setMuteFutureEvents(c.ticked);
    EXPECT_EQ(box->isChecked(), c.ticked);
    // Brightness runs from 0 to 255. A difference of 60 asks for a visible edge or tick without
    // fixing any colour of the theme.
    EXPECT_GE(spread(), 60) << "the switch's box is lost against the panel";
  }
}

// The panel can be given the world's own account of the night reign. When there is one and it is
// not idle, it decides the row; otherwise the regular schedule does.
TEST(GlobalEventsView, TheWorldsWordGivesTheEnlistmentAndItsLockAndOpenLeadsToTheNightReign) {
  (void)widgets();
  MutesAt at;
  at.now = 40 * sim::NightReignRules::schedulePeriodMs + 10 * 60'000;
  GlobalEventMutes mutes = at.open();
  // This notifier carries no data. It only says that there is something new, and the view then
  // asks the schedule port, which reads `word`.
  client::Notifier world;
  std::optional<sim::NightReignScheduleState> word;
  int opened = 0;
  client::SocialPanel panel(client::SocialPanelPorts{
      .events = client::GlobalEventsPorts{.mutes = &mutes,
                                          .nowMs = [&] { return at.now; },
                                          .schedule = [&] { return word; },
                                          .nightReign = &world,
                                          .openNightReign = [&] { ++opened; }}});
  panel.resize(800, 600);
  panel.show();
  panel.findChild<QPushButton*>("social-tab-events")->click();
  client::GlobalEventsView* view = panel.events();
  auto* status = view->findChild<client::UiText*>("global-events-night-reign-status");
  auto* open = view->findChild<QPushButton*>("global-events-night-reign-open");
  ASSERT_TRUE(status && open);
  EXPECT_TRUE(open->isVisible());
  EXPECT_EQ(open->text().toStdString(), "Open");
  struct Case {
    std::optional<sim::NightReignScheduleState> word;
    std::string shown;
  };
  using sim::NightReignPhase;
  // The clock stands ten minutes into a period, so both the missing word and the idle one lead to
  // the same 1h 20m. The idle one claims 5 seconds, which would show at once if they were used.
  const std::vector<Case> cases = {
      {std::nullopt, "Next in 1h 20m"},
      {sim::NightReignScheduleState{.phase = NightReignPhase::enlisting, .secondsUntilStart = 600},
       "Enlistment open - starts in 10m"},
      {sim::NightReignScheduleState{.phase = NightReignPhase::locked, .secondsUntilStart = 12.2}, "Starting in 13s"},
      // An idle word counts from the regular schedule, not from its own seconds.
      {sim::NightReignScheduleState{.phase = NightReignPhase::idle, .secondsUntilStart = 5}, "Next in 1h 20m"},
  };
  for (const Case& c : cases) {
    // The new word must be in place before the notification, since the view reads it while being
    // notified.
    word = c.word;
    // The world's word rebuilds the row at once, without waiting for the clock.
    world.notifyListeners();
    // Nothing but the notification has happened since the last case: neither a refresh() nor a
    // step of the clock.
    EXPECT_EQ(status->text().toStdString(), c.shown);
  }
  // "Open" is there in every phase, muted or not, and leads to the night reign.
  open->click();
  EXPECT_EQ(opened, 1);
  view->findChild<QPushButton*>("global-events-night-reign-mute")->click();
  // The notices are muted at this point, but the way to the event must remain usable, so the
  // button is pressed once more and has to count to two.
  ASSERT_TRUE(view->nightReignHidden());
  EXPECT_TRUE(open->isVisible());
  open->click();
  EXPECT_EQ(opened, 2);
}

// A party picture whose requests are kept, for the local actor "me".
struct PartyKit {
  // The submitted requests in order; the tests look at the last one and at the count.
  std::vector<sim::SimIntent> sent;
  client::PartyState party;
  PartyKit() {
    // The kit hands over its own address as the owner of the ports. Releasing them works with that
    // same address only, and the functions reach into this object, so a kit must not be moved once
    // it is built.
    party.setPorts({.localActorId = [] { return std::string("me"); },
                    .submit =
                        [this](const sim::SimIntent& i) {
                          sent.push_back(i);
                          return true;
                        }},
                   this);
  }
  // Builds the event a server would send: party id, leader, members and the reason for the change.
  // The names are simple: "me" is Mira and every other id is shown as Bram, so "cleo" would be
  // called Bram too.
  static sim::PartyUpdatedEvent update(std::string id, std::string leader, std::vector<std::string> members,
                                       std::string reason) {
    sim::PartyUpdatedEvent e{std::move(id), std::move(leader), {}, std::move(reason)};
    for (const std::string& m : members) e.members.push_back({m, m == "me" ? "Mira" : "Bram"});
    return e;
  }
};

// An update is judged by whether the local player is on its list and whether it speaks of the
// party now held. The reason matters only for the line the player gets to read.
TEST(PartyState, UpdatesFormTheLocalPartyAndSayHowItEnds) {
  struct Case {
    const char* what;
    // The state before the update under test; without a value the player starts with no party.
    std::optional<sim::PartyUpdatedEvent> before;
    sim::PartyUpdatedEvent update;
    std::optional<std::string> line;
    std::size_t members;
    bool hasParty;
  };
  const auto joined = PartyKit::update("p1", "me", {"me", "bram"}, "joined");
  // An update without "me" ends the party if it is about the held one, "p1", and its reason picks
  // the line. The same kind of update for "p2" leaves the held party and its two members alone. A
  // list of one is kept as one member but does not count as a party, which is why the member count
  // and hasParty are checked separately.
  const std::vector<Case> cases = {
      {"a join lists the player", std::nullopt, joined, "Party formed.", 2, true},
      {"a party of one is no party", std::nullopt, PartyKit::update("p1", "me", {"me"}, "created"), std::nullopt, 1,
       false},
      {"another party's word", std::nullopt, PartyKit::update("p9", "x", {"x", "y"}, "joined"), std::nullopt, 0, false},
      {"an empty sync answer", std::nullopt, PartyKit::update("", "", {}, "sync"), std::nullopt, 0, false},
      {"put out", joined, PartyKit::update("p1", "bram", {"bram", "cleo"}, "kicked"),
       "You were removed from the party.", 0, false},
      {"the last two part", joined, PartyKit::update("p1", "", {}, "disbanded"), "The party disbanded.", 0, false},
      {"gone by choice", joined, PartyKit::update("p1", "bram", {"bram", "cleo"}, "left"), "You left the party.", 0,
       false},
      {"a stored party that differs", joined, PartyKit::update("p2", "x", {"x", "y"}, "left"), std::nullopt, 2, true},
  };
  for (const Case& c : cases) {
    PartyKit kit;
    // Applied before the subscription, so the count below belongs to the one update under test.
    if (c.before) (void)kit.party.applyUpdated(*c.before);
    int heard = 0;
    client::Subscription listening(kit.party, [&] { ++heard; });
    EXPECT_EQ(kit.party.applyUpdated(c.update), c.line) << c.what;
    EXPECT_EQ(kit.party.members().size(), c.members) << c.what;
    EXPECT_EQ(kit.party.hasParty(), c.hasParty) << c.what;
    // One notification for each update, also for those that change nothing.
    EXPECT_EQ(heard, 1) << c.what;
  }
  // A peer's list longer than a party is not kept whole.
  PartyKit kit;
  // 41 entries, with the local player first. The player has to be on the list, or the update would
  // be taken as another party's word.
  std::vector<std::string> crowd = {"me"};
  for (int i = 0; i < 40; ++i) crowd.push_back("p" + std::to_string(i));
  (void)kit.party.applyUpdated(PartyKit::update("p1", "me", crowd, "joined"));
  EXPECT_EQ(kit.party.members().size(), client::PartyState::kMaxMembers);
}

// Follows the requests through a whole party, from inviting to leaving, and then takes the ports
// away. Each intent is read from the end of `sent`, so the checks rely on a call adding at most
// one.
TEST(PartyState, RequestsLeaveAsIntentsAndNoneBeforeTheWorld) {
  PartyKit kit;
  kit.party.inviteByName("   ");
  kit.party.kickByName("");
  // "bram" is not a member yet. The same call further down, after the update that adds him, does
  // send.
  kit.party.teleportTo("bram");
  EXPECT_TRUE(kit.sent.empty()) << "blank names and a stranger send nothing";
  kit.party.inviteByName("  Bram ");
  ASSERT_EQ(kit.sent.size(), 1u);
  // as<T>() gives a null pointer when the intent is of another kind, so the check that follows
  // also tests the kind.
  const auto* invite = kit.sent.back().as<sim::InvitePartyIntent>();
  ASSERT_NE(invite, nullptr);
  EXPECT_EQ(invite->actorId, "me");
  EXPECT_EQ(invite->targetName, "Bram");
  // An invitation by name leaves the id open; the client knows only what was typed.
  EXPECT_EQ(invite->targetActorId, std::nullopt);
  kit.party.kickByName(" Bram");
  EXPECT_EQ(kit.sent.back().as<sim::KickPartyMemberIntent>()->targetName, "Bram");
  kit.party.applyInviteReceived("Bram");
  ASSERT_TRUE(kit.party.pendingInvite().has_value());
  kit.party.acceptInvite();
  // Answering takes the invitation away at once, without waiting for word from the server.
  EXPECT_FALSE(kit.party.pendingInvite().has_value());
  EXPECT_NE(kit.sent.back().as<sim::AcceptPartyInviteIntent>(), nullptr);
  kit.party.applyInviteReceived("Cleo");
  kit.party.declineInvite();
  EXPECT_NE(kit.sent.back().as<sim::DeclinePartyInviteIntent>(), nullptr);
  (void)kit.party.applyUpdated(PartyKit::update("p1", "me", {"me", "bram"}, "joined"));
  kit.party.teleportTo("bram");
  ASSERT_NE(kit.sent.back().as<sim::TeleportToPartyMemberIntent>(), nullptr);
  // Teleporting names the member by id, unlike inviting and kicking, which go by name.
  EXPECT_EQ(kit.sent.back().as<sim::TeleportToPartyMemberIntent>()->memberActorId, "bram");
  kit.party.leave();
  EXPECT_NE(kit.sent.back().as<sim::LeavePartyIntent>(), nullptr);
  // Another world letting go leaves the ports; this one's going drops every later request.
  const std::size_t before = kit.sent.size();
  // Any other address will do for a stranger, here that of a local variable. The ports must stay,
  // so the next leave() still adds one intent.
  kit.party.releasePorts(&before);
  kit.party.leave();
  EXPECT_EQ(kit.sent.size(), before + 1);
  kit.party.releasePorts(&kit);
  kit.party.leave();
  // The count has not moved: after the true owner let go, the request went nowhere.
  EXPECT_EQ(kit.sent.size(), before + 1);
  // Without ports there is nobody to ask for the id, and a fixed one takes its place.
  EXPECT_EQ(kit.party.localActorId(), "local");
  EXPECT_EQ(client::PartyState::rejectMessage("party_full"), "The party is full.");
  EXPECT_EQ(client::PartyState::rejectMessage("not_leader"), "Only the party leader can do that.");
  // A code that is not known still gives the player a sentence to read.
  EXPECT_EQ(client::PartyState::rejectMessage("what"), "Party request failed.");
}

// The panel is one width whichever tab it shows (it grew and shrank with
// the tab's content), its three tabs equal in a row under the title; on a
// touch screen it is narrower.
TEST(SocialPanel, ItKeepsItsWidthAcrossTheTabsWhichShareOneRowEqually) {
  (void)widgets();
  // The panel is built anew for each kind of screen, with the touch answer copied into its port.
  for (const bool touch : {false, true}) {
    client::SocialPanel panel(client::SocialPanelPorts{.mobile = [touch] { return touch; }});
    panel.resize(1280, 720);
    panel.show();
    QApplication::processEvents();
    auto* card = panel.findChild<QWidget*>("social-card");
    ASSERT_NE(card, nullptr);
    auto* title = panel.findChild<QWidget*>("social-title");
    ASSERT_NE(title, nullptr);
    // Fixed widths in pixels, well inside the 1280 of the panel, so the card is not squeezed by
    // its surroundings.
    const int want = touch ? 420 : 560;
    // All three tabs are opened in turn. Measuring only the first would miss a tab whose content
    // pushes the card wider.
    for (const char* key : {"social-tab-leaderboard", "social-tab-events", "social-tab-friends"}) {
      panel.findChild<QPushButton*>(key)->click();
      // The new layout is worked out when events run; measured before that, the card could still
      // have the size of the previous tab.
      QApplication::processEvents();
      EXPECT_EQ(card->width(), want) << key << (touch ? " on touch" : "");
      if (!touch) {
        // Only the desktop card has a limit on its height, 640 of the 720 pixels.
        EXPECT_LE(card->height(), 640) << key;
      }
      std::vector<QRect> tabs;
      for (const char* tab : {"social-tab-friends", "social-tab-leaderboard", "social-tab-events"}) {
        auto* chip = panel.findChild<QPushButton*>(tab);
        // Positions are taken relative to the card, so that they can be compared with each other
        // and with the title.
        tabs.push_back(QRect(chip->mapTo(card, QPoint(0, 0)), chip->size()));
      }
      for (const QRect& r : tabs) {
        EXPECT_EQ(r.top(), tabs.front().top()) << "one row";
        // Three equal parts of a width rarely come out whole, so one pixel of difference is
        // allowed.
        EXPECT_LE(std::abs(r.width() - tabs.front().width()), 1) << "equal widths";
        // The title's lower edge, measured in the card as the tabs are.
        EXPECT_GE(r.top(), title->mapTo(card, QPoint(0, title->height())).y()) << "under the title";
      }
    }
  }
}

TEST(SocialPanel, TheLeaderboardTabShowsTheLeaderboardByItsPanelsName) {
  (void)widgets();
  client::SocialPanel panel(client::SocialPanelPorts{});
  panel.resize(800, 600);
  panel.show();
  panel.findChild<QPushButton*>("social-tab-leaderboard")->click();
  // Found by type and name together, so another widget that happened to carry the name would not
  // pass.
  auto* board = panel.findChild<client::LeaderboardView*>("social-leaderboard");
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(board->isVisible()) << "the tab shows it";
}

// The card is driven from both sides: updates to the party state must change what it shows, and
// its buttons must come out as intents in the kit.
TEST(SocialPanel, ThePartyCardAnswersAnInviteListsTheMembersAndInvitesByName) {
  (void)widgets();
  // The panel keeps a pointer to the party, so the kit is declared first and outlives it.
  PartyKit kit;
  client::SocialPanel panel(client::SocialPanelPorts{.party = &kit.party});
  panel.resize(800, 700);
  panel.show();
  auto* hint = panel.findChild<client::UiText*>("social-party-hint");
  auto* invited = panel.findChild<client::UiText*>("social-party-invite");
  auto* leave = panel.findChild<QPushButton*>("social-party-leave");
  auto* name = panel.findChild<QLineEdit*>("social-party-name");
  auto* inviteButton = panel.findChild<QPushButton*>("social-party-invite-button");
  ASSERT_TRUE(hint && invited && leave && name && inviteButton);
  EXPECT_EQ(hint->text().toStdString(), "Invite a player on this shard. Nearby members on the same floor share 50% XP.");
  EXPECT_FALSE(invited->isVisible());
  EXPECT_FALSE(leave->isVisible()) << "no party, nothing to leave";

  // An invitation: its line and the two answers.
  kit.party.applyInviteReceived("Bram <b>");
  ASSERT_TRUE(invited->isVisible());
  // The name looks like markup on purpose. It has to appear letter for letter and not turn the
  // rest of the line bold.
  EXPECT_EQ(invited->text().toStdString(), "Bram <b> invited you to a party.");
  panel.findChild<QPushButton*>("social-party-accept")->click();
  EXPECT_NE(kit.sent.back().as<sim::AcceptPartyInviteIntent>(), nullptr);
  EXPECT_FALSE(invited->isVisible());

  // The leader sees every member, the star on its own name and a kick beside the others.
  (void)kit.party.applyUpdated(PartyKit::update("p1", "me", {"me", "bram"}, "joined"));
  // The same line that invited the player to look for others now counts the members, two of five.
  EXPECT_EQ(hint->text().toStdString(), "2 / 5 nearby members share 50% XP");
  EXPECT_TRUE(leave->isVisible());
  // Rows that a rebuild replaced are deleted only when their deferred delete events are handled.
  // Until then findChildren() could still find them and the count of kick buttons would be off.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto kicks = panel.findChildren<QPushButton*>("social-party-kick");
  // Two members and one button: the leader's own row has none.
  ASSERT_EQ(kicks.size(), 1);
  EXPECT_TRUE(kicks.front()->parentWidget()->objectName() == "social-party-member-bram");
  auto* own = panel.findChild<QWidget*>("social-party-member-me");
  ASSERT_NE(own, nullptr);
  const auto ownTexts = own->findChildren<client::UiText*>();
  ASSERT_FALSE(ownTexts.empty());
  // The leader's star, shown as every interface text is: cleaned to a plain one.
  EXPECT_EQ(ownTexts.front()->text().toStdString(), "* Mira");
  kicks.front()->click();
  // The row is named after the id "bram", but the intent carries the shown name "Bram".
  EXPECT_EQ(kit.sent.back().as<sim::KickPartyMemberIntent>()->targetName, "Bram");
  leave->click();
  EXPECT_NE(kit.sent.back().as<sim::LeavePartyIntent>(), nullptr);

  // A member who does not lead sees no kick at all.
  (void)kit.party.applyUpdated(PartyKit::update("p1", "bram", {"bram", "me"}, "promoted"));
  // The same two members, now led by Bram. The old rows must be gone before their buttons are
  // counted, as above.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(panel.findChildren<QPushButton*>("social-party-kick").isEmpty());

  // The invite form sends the trimmed name and says so; an empty one sends nothing.
  const std::size_t before = kit.sent.size();
  // Blanks alone count as an empty name, and the button sends nothing.
  name->setText(QStringLiteral("   "));
  inviteButton->click();
  EXPECT_EQ(kit.sent.size(), before);
  name->setText(QStringLiteral("  Cleo "));
  inviteButton->click();
  ASSERT_EQ(kit.sent.size(), before + 1);
  EXPECT_EQ(kit.sent.back().as<sim::InvitePartyIntent>()->targetName, "Cleo");
  // The field is cleared after a successful invitation, ready for the next name.
  EXPECT_TRUE(name->text().isEmpty());
  EXPECT_EQ(panel.findChild<client::UiText*>("social-status")->text().toStdString(), "Invited Cleo");
}

TEST(SocialPanel, ThePartyCardPinsFriendHealingOnOtherMembersWhileTheHeroHasTheSpell) {
  (void)widgets();
  PartyKit kit;
  // Both variables stand for the hero's state outside the panel. The card reads them through the
  // ports whenever it builds its rows; changing them tells it nothing.
  bool hasSpell = false;
  std::optional<std::string> pinned;
  client::SocialPanelPorts ports{.party = &kit.party};
  // toggle() works like the real choice: pinning another member replaces the pin, pinning the same
  // one again lets go.
  ports.friendHeal = {.available = [&] { return hasSpell; },
                      .pinned = [&] { return pinned; },
                      .toggle = [&](const std::string& id) { pinned = pinned == id ? std::nullopt : std::optional(id); }};
  client::SocialPanel panel(std::move(ports));
  panel.resize(800, 700);
  panel.show();
  // Buttons are looked up afresh each time, after the replaced rows are deleted. A pointer from
  // before a click may belong to a row that no longer exists.
  const auto hearts = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return panel.findChildren<client::UiIconButton*>("social-party-heal");
  };
  (void)kit.party.applyUpdated(PartyKit::update("p1", "me", {"me", "bram"}, "joined"));
  EXPECT_TRUE(hearts().isEmpty()) << "a hero without Friend Healing gets no heart";
  // The same update is applied again after this. Its content is no news, but it makes the card
  // build its rows and ask for the spell again.
  hasSpell = true;
  (void)kit.party.applyUpdated(PartyKit::update("p1", "me", {"me", "bram"}, "joined"));
  auto shown = hearts();
  ASSERT_EQ(shown.size(), 1) << "never on the hero's own row";
  EXPECT_EQ(shown.front()->parentWidget()->objectName().toStdString(), "social-party-member-bram");
  EXPECT_FALSE(shown.front()->isChecked());
  EXPECT_EQ(shown.front()->toolTip().toStdString(), "Auto Friend Healing on this member");
  shown.front()->click();
  EXPECT_EQ(pinned, std::optional<std::string>("bram"));
  shown = hearts();
  ASSERT_EQ(shown.size(), 1);
  // The click has to redraw the heart by itself; no update of the party comes in between.
  EXPECT_TRUE(shown.front()->isChecked()) << "the pinned member's heart is filled";
  EXPECT_EQ(shown.front()->toolTip().toStdString(), "Stop auto Friend Healing on this member");
  shown.front()->click();
  EXPECT_EQ(pinned, std::nullopt) << "a second click lets go";
  EXPECT_FALSE(hearts().front()->isChecked());
}

TEST(SocialPanel, TheCoopCardHostsOrJoinsFromPlayOfOnesOwnAndLeavesFromACoopWorld) {
  (void)widgets();
  {
    // This panel is not shown, so isVisible() would be false in any case. isVisibleTo() asks
    // whether the card would show together with the panel.
    client::SocialPanel server(client::SocialPanelPorts{});
    EXPECT_FALSE(server.findChild<QWidget*>("social-coop-card")->isVisibleTo(&server)) << "no card on a server";
  }
  client::CoopCardState state;
  client::Notifier changes;
  std::vector<std::pair<bool, std::string>> started;
  // The start port keeps the callback here instead of calling it. This holds the card in its
  // connecting state until the test decides how it ends.
  std::function<void(std::optional<std::string>)> pendingDone;
  int left = 0;
  client::SocialPanelPorts ports;
  ports.coop = {.state = [&] { return state; },
                .changes = &changes,
                .start =
                    [&](bool host, const std::string& code, std::function<void(std::optional<std::string>)> done) {
                      started.emplace_back(host, code);
                      pendingDone = std::move(done);
                    },
                .leave = [&] { ++left; }};
  client::SocialPanel panel(std::move(ports));
  panel.resize(800, 700);
  panel.show();
  auto* line = panel.findChild<client::UiText*>("coop-state");
  auto* players = panel.findChild<client::UiText*>("coop-players");
  auto* host = panel.findChild<QPushButton*>("coop-host");
  auto* join = panel.findChild<QPushButton*>("coop-join");
  auto* code = panel.findChild<QLineEdit*>("coop-join-code");
  auto* leave = panel.findChild<QPushButton*>("coop-leave");
  auto* status = panel.findChild<client::UiText*>("social-status");
  ASSERT_TRUE(line && players && host && join && code && leave && status);
  // The default state is neither hosting nor joined, so only the two ways into a room are offered.
  EXPECT_EQ(line->text().toStdString(), "Offline (solo)");
  EXPECT_TRUE(host->isVisible());
  EXPECT_TRUE(join->isVisible());
  EXPECT_FALSE(leave->isVisible());
  EXPECT_FALSE(players->isVisible());

  // A join needs a code; the code is sent without its spaces.
  code->setText(QStringLiteral("   "));
  join->click();
  // A code of blanks counts as missing and does not reach the port.
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(status->text().toStdString(), "Enter a room code first");
  code->setText(QStringLiteral(" 4f 2a9c "));
  join->click();
  ASSERT_EQ(started.size(), 1u);
  // The blank in the middle goes as well: " 4f 2a9c " becomes "4f2a9c". The false means joining,
  // not hosting.
  EXPECT_EQ(started.back(), (std::pair<bool, std::string>{false, "4f2a9c"}));
  // While it is under way nothing else starts.
  EXPECT_EQ(host->text().toStdString(), "Connecting...") << "the interface text's clean-up writes the ellipsis as three dots";
  // Both ways in are closed while one attempt runs, because a second one would replace the
  // callback the first is waiting for.
  EXPECT_FALSE(host->isEnabled());
  EXPECT_FALSE(join->isEnabled());
  // Enter in the code field is another way to join and does not pass through the disabled button,
  // so it needs a check of its own.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(code, &enter);
  EXPECT_EQ(started.size(), 1u) << "Enter while busy does nothing";
  // A room that could not be opened says why and lets the player try again.
  pendingDone(std::string("Could not reach the relay."));
  // A text in the callback means failure. It goes to the status line, and the buttons come back
  // with their usual words.
  EXPECT_EQ(status->text().toStdString(), "Could not reach the relay.");
  EXPECT_TRUE(host->isEnabled());
  EXPECT_EQ(host->text().toStdString(), "Host world");
  host->click();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_TRUE(started.back().first) << "hosting asks for a room of its own";

  // In a co-op world: the room, who is in it, and the way out.
  state = {.active = true, .roomOnline = true, .host = true, .roomCode = "7QK2", .players = 2};
  // The state is filled in first and announced afterwards, since the card reads it during the
  // notification.
  changes.notifyListeners();
  EXPECT_EQ(line->text().toStdString(), "Hosting 7QK2");
  EXPECT_EQ(players->text().toStdString(), "2 in world");
  EXPECT_TRUE(leave->isVisible());
  EXPECT_FALSE(host->isVisible());
  EXPECT_FALSE(join->isVisible());
  state.host = false;
  changes.notifyListeners();
  EXPECT_EQ(line->text().toStdString(), "Joined 7QK2");
  state.roomOnline = false;
  changes.notifyListeners();
  // A room that is offline is named as such whether the player hosted or joined; the code stays
  // readable.
  EXPECT_EQ(line->text().toStdString(), "Room 7QK2 offline");
  leave->click();
  EXPECT_EQ(left, 1);
}

// Whether a face draws its figures on the line at one height (lining), not
// rising and dipping like letters (old-style): a zero as tall as an eight,
// and a three that does not go below the line.
bool liningFigures(const QFont& font) {
  const QFontMetricsF metrics(font);
  // These boxes are measured from the base line, with positive values below it. The bottom of the
  // three is therefore how far it hangs under the line.
  const QRectF zero = metrics.tightBoundingRect(QStringLiteral("0"));
  const QRectF eight = metrics.tightBoundingRect(QStringLiteral("8"));
  const QRectF three = metrics.tightBoundingRect(QStringLiteral("3"));
  // A tenth of the eight's height is allowed, because round figures overshoot a little. With an
  // eight of 12 pixels the zero may differ by less than 1.2 and the three may hang by less than
  // 1.2.
  return std::abs(zero.height() - eight.height()) < 0.1 * eight.height() && three.bottom() < 0.1 * eight.height();
}

// The line under the title names the open tab and, for the friends and the
// leaderboard, whether the server or a co-op world is played.
TEST(SocialPanel, TheSubtitleNamesTheOpenTabAndWhetherTheServerOrACoopWorldIsPlayed) {
  (void)widgets();
  // One row is one tab in one mode. The mode and the tab are set on the same panel, so the
  // subtitle must also shed the words of the row before.
  struct Case {
    bool server;
    const char* tab;
    const char* shown;
  };
  // A touch screen has no O key: only the co-op friends tab names it.
  const Case keyboard[] = {
      {false, "social-tab-friends", "Friends - Co-op - O"}, {false, "social-tab-leaderboard", "Leaderboard"},
      {false, "social-tab-events", "Events"},               {true, "social-tab-friends", "Friends - MMO"},
      {true, "social-tab-leaderboard", "Leaderboard - MMO"}, {true, "social-tab-events", "Events"},
  };
  const Case touch[] = {
      {false, "social-tab-friends", "Friends - Co-op"},      {false, "social-tab-leaderboard", "Leaderboard"},
      {false, "social-tab-events", "Events"},               {true, "social-tab-friends", "Friends - MMO"},
      {true, "social-tab-leaderboard", "Leaderboard - MMO"}, {true, "social-tab-events", "Events"},
  };
  for (const bool mobile : {false, true}) {
    // The port reads this variable anew each time, and nothing announces a change. It is set
    // before the click so that opening the tab picks it up.
    bool server = false;
    client::SocialPanelPorts ports;
    ports.mmoMode = [&] { return server; };
    ports.mobile = [mobile] { return mobile; };
    client::SocialPanel panel(std::move(ports));
    panel.resize(800, 700);
    panel.show();
    auto* subtitle = panel.findChild<client::UiText*>("social-subtitle");
    ASSERT_NE(subtitle, nullptr);
    for (const Case& c : mobile ? std::span<const Case>(touch) : std::span<const Case>(keyboard)) {
      server = c.server;
      panel.findChild<QPushButton*>(c.tab)->click();
      EXPECT_EQ(subtitle->text().toStdString(), c.shown)
          << c.tab << (c.server ? " on the server" : " in co-op") << (mobile ? " by touch" : " by keys");
    }
    // The Events tab's rows sit closer to the edge on a touch screen.
    auto* rows = panel.events()->findChild<QScrollArea*>()->widget()->layout();
    // Margins in pixels, 10 by touch and 14 otherwise.
    EXPECT_EQ(rows->contentsMargins().left(), mobile ? 10 : 14);
  }
}

// A room code is read aloud to a friend: typed into the co-op card and shown
// once the room is up, its figures stand on the line.
TEST(SocialPanel, RoomCodesAreDrawnWithLiningFigures) {
  QApplication& app = widgets();
  // The application's font is shared by all tests, so it is saved here and put back by the
  // destructor, also when the test is skipped or stops early.
  const QFont before = QApplication::font();
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  // The interface face, as the client sets it (no bundled files: the families' names only).
  client::theme::registerBundledFonts(QString());
  QApplication::setFont(client::theme::interfaceFont(16));
  // Where the interface face draws such figures anyway, the checks would pass without the card
  // doing anything, so there is nothing to test.
  if (liningFigures(client::theme::interfaceFont(16))) {
    GTEST_SKIP() << "the interface face of this system already draws lining figures";
  }
  client::CoopCardState state;
  client::Notifier changes;
  client::SocialPanelPorts ports;
  ports.coop = {.state = [&] { return state; },
                .changes = &changes,
                .start = [](bool, const std::string&, std::function<void(std::optional<std::string>)>) {},
                .leave = [] {}};
  client::SocialPanel panel(std::move(ports));
  panel.resize(800, 700);
  panel.show();
  app.processEvents();
  auto* code = panel.findChild<QLineEdit*>("coop-join-code");
  auto* line = panel.findChild<client::UiText*>("coop-state");
  ASSERT_TRUE(code && line);
  // Typed as key events, so that the field goes through its usual handling of input. The text of
  // the event is what gets inserted; the key code can stay zero.
  for (const QChar c : QStringLiteral("1a3cdf")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(code, &press);
  }
  EXPECT_EQ(code->text(), QStringLiteral("1a3cdf"));
  // Fonts that come from styling are settled when the widget is polished. Asking before that could
  // give the earlier font.
  code->ensurePolished();
  EXPECT_TRUE(liningFigures(code->font())) << code->font().family().toStdString();
  state = {.active = true, .roomOnline = true, .host = true, .roomCode = "1a3cdf", .players = 1};
  changes.notifyListeners();
  line->ensurePolished();
  EXPECT_EQ(line->text().toStdString(), "Hosting 1a3cdf");
  // The line's font is checked only now that it holds a code; offline it is set in another face.
  EXPECT_TRUE(liningFigures(line->font())) << line->font().family().toStdString();
}

// Only a code is drawn in the face of figures: the empty join field's hint
// and the offline line are set in the interface face, as the card's other
// texts are, and the field goes back to it once its code is cleared.
TEST(SocialPanel, TheCoopCardsHintAndOfflineLineAreSetInTheInterfaceFace) {
  QApplication& app = widgets();
  const QFont before = QApplication::font();
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  client::theme::registerBundledFonts(QString());
  QApplication::setFont(client::theme::interfaceFont(16));
  client::CoopCardState state;
  client::Notifier changes;
  client::SocialPanelPorts ports;
  ports.coop = {.state = [&] { return state; },
                .changes = &changes,
                .start = [](bool, const std::string&, std::function<void(std::optional<std::string>)>) {},
                .leave = [] {}};
  client::SocialPanel panel(std::move(ports));
  panel.resize(800, 700);
  panel.show();
  app.processEvents();
  auto* code = panel.findChild<QLineEdit*>("coop-join-code");
  auto* line = panel.findChild<client::UiText*>("coop-state");
  ASSERT_TRUE(code && line);
  // The lists of families are compared, not the drawn shapes, so the result does not depend on
  // which fonts this system has.
  const QStringList interfaceFace = client::theme::interfaceFamilies();
  const QString figuresFace = QString::fromLatin1(client::theme::kFiguresFamily);
  line->ensurePolished();
  EXPECT_EQ(line->text().toStdString(), "Offline (solo)");
  EXPECT_EQ(line->font().families(), interfaceFace);
  code->ensurePolished();
  EXPECT_FALSE(code->placeholderText().isEmpty());
  EXPECT_EQ(code->font().families(), interfaceFace);
  // The size is checked in both faces, here and after typing, because changing the face must not
  // make the field jump.
  EXPECT_EQ(code->font().pixelSize(), 16);
  for (const QChar c : QStringLiteral("ab12")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(code, &press);
  }
  // The face of figures has to come first in the list, since the first family available is the one
  // used.
  EXPECT_EQ(code->font().families().value(0), figuresFace);
  EXPECT_EQ(code->font().pixelSize(), 16);
  // Clearing the field by code has to switch the face back just as deleting by hand would.
  code->clear();
  EXPECT_EQ(code->font().families(), interfaceFace);
}

// In the game's window or a shorter one, with the theme's buttons, the
// co-op and party cards keep their height: no button or field is pressed
// flatter than its text, which would cut its letters and pass for another
// face; the tab scrolls instead.
TEST(SocialPanel, OnTheGamesWindowNoButtonOrFieldOfTheCardsIsCutThroughItsText) {
  QApplication& app = widgets();
  // As in the other tests with the theme, the look of the shared application is put back when this
  // object goes, after the panel and the window are gone.
  struct Restore {
    QFont font = QApplication::font();
    QPalette palette = QApplication::palette();
    QString sheet = qApp->styleSheet();
    ~Restore() {
      qApp->setStyleSheet(sheet);
      QApplication::setPalette(palette);
      QApplication::setFont(font);
    }
  } restore;
  // The fonts are registered before the theme is applied, so that the theme can already find them.
  client::theme::registerBundledFonts(QString());
  client::theme::applyTheme(app);
  PartyKit kit;
  client::CoopCardState state;
  client::Notifier changes;
  client::SocialPanelPorts ports{.party = &kit.party};
  ports.coop = {.state = [&] { return state; },
                .changes = &changes,
                .start = [](bool, const std::string&, std::function<void(std::optional<std::string>)>) {},
                .leave = [] {}};
  // Laid over the game's view, which gives it the window's size whatever it asks for.
  QWidget window;
  window.resize(1280, 720);
  // A child of the window that lives on the stack. It is declared after the window and so
  // destroyed first, taking itself off the window's list; the other way round the window would try
  // to delete it.
  client::SocialPanel panel(std::move(ports), &window);
  window.show();
  // The game's window, and shorter ones down to a small laptop's in a window.
  for (const int height : {720, 600, 520}) {
    SCOPED_TRACE(height);
    // The window has no layout, so the panel gets exactly this size and cannot ask for more room.
    // All the pressure falls on its content.
    panel.setGeometry(0, 0, 1280, height);
    app.processEvents();
    int checked = 0;
    for (const char* key : {"coop-host", "coop-join", "coop-join-code", "social-party-name",
                            "social-party-invite-button", "social-add-friend", "social-code-entry"}) {
      SCOPED_TRACE(key);
      auto* widget = panel.findChild<QWidget*>(QString::fromLatin1(key));
      ASSERT_NE(widget, nullptr);
      // Some of these may not be offered in this state, and a hidden widget has no height worth
      // measuring.
      if (!widget->isVisibleTo(&panel)) continue;
      // The size hint is the height the widget needs for its text in the current theme.
      EXPECT_GE(widget->height(), widget->sizeHint().height());
      ++checked;
    }
    // Keeps the test from passing emptily: if hiding took away more than two of the seven, too
    // little would have been measured.
    EXPECT_GE(checked, 5);
  }
}

TEST(SocialPanel, AnOnlineFriendsRowOffersTheTeleportAndAnOfflineOneDoesNot) {
  (void)widgets();
  // As in the game: the device's list holds the server's friends from its snapshot.
  client::MemoryPreferences prefs;
  client::FriendsRepository device(prefs);
  client::FriendSocialService service;
  // The list has to be attached before the snapshot arrives, so that the server's friends can be
  // put into it.
  service.setRepository(&device);
  // No request function is needed, as nothing here sends a friend action; teleporting goes through
  // the panel's own port.
  service.setLink({.connected = [] { return true; }, .request = nullptr});
  // Two friends who differ in one thing, being online, so the single button can only be due to
  // that.
  service.applySnapshot(Json{{"friendCode", "QRSTUVWX"},
                             {"friends", Json::array({Json{{"accountId", "b"}, {"displayName", "Bram"}},
                                                      Json{{"accountId", "c"}, {"displayName", "Cleo"}}})},
                             {"onlineAccountIds", Json::array({"b"})}});
  std::vector<std::pair<std::string, std::string>> asked;
  client::SocialPanel panel(client::SocialPanelPorts{
      .friends = &service,
      .device = &device,
      .teleportToFriend = [&](const std::string& id, const std::string& name) { asked.emplace_back(id, name); }});
  panel.resize(800, 700);
  panel.show();
  const auto teleports = panel.findChildren<QPushButton*>("friends-teleport");
  ASSERT_EQ(teleports.size(), 1) << "only the friend who is online";
  EXPECT_EQ(teleports.front()->parentWidget()->objectName().toStdString(), "friends-row-b");
  EXPECT_EQ(teleports.front()->toolTip().toStdString(), "Teleport to Bram");
  teleports.front()->click();
  // The port gets the account id for the request and the name for what the player reads.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"b", "Bram"}}));
  // Without a world to ask through, no row offers it.
  client::SocialPanel away(client::SocialPanelPorts{.friends = &service, .device = &device});
  // The friends are the same and Bram is still online; only the port is missing, and that alone
  // removes the button.
  EXPECT_TRUE(away.findChildren<QPushButton*>("friends-teleport").isEmpty());
}

// A friend request from the server reads as the one from the relay does:
// who asks, the refusal before the acceptance, and what each did.
TEST(SocialPanel, AServerFriendRequestSaysWhoAsksAndEachAnswerSaysHowItWent) {
  (void)widgets();
  client::MemoryPreferences prefs;
  client::FriendsRepository device(prefs);
  client::FriendSocialService service;
  service.setRepository(&device);
  std::vector<std::pair<std::string, std::string>> asked;
  // What the link answers next. Each case sets it before clicking.
  std::optional<std::string> answer;
  service.setLink({.connected = [] { return true; },
                   .request = [&](const std::string& action, const std::string&, const client::FriendSocialTargets& t,
                                  client::SocialDone done) {
                     asked.emplace_back(action, t.requestId.value_or(""));
                     done(answer);
                   }});
  const Json pending = Json{{"id", "fr-1"}, {"fromAccountId", "a"}, {"toAccountId", "me"},
                            {"fromDisplayName", "Alicia"}, {"status", "pending"}};
  // A request that was declined earlier arrives in the same list, so the panel has to choose by
  // status and not list everything it is given.
  const Json declined = Json{{"id", "fr-2"}, {"fromAccountId", "c"}, {"toAccountId", "me"},
                             {"fromDisplayName", "Cleo"}, {"status", "declined"}};
  const auto snapshot = [&] {
    service.applySnapshot(Json{{"friendCode", "QRSTUVWX"}, {"incoming", Json::array({pending, declined})}});
  };
  snapshot();
  client::SocialPanel panel(client::SocialPanelPorts{.friends = &service, .device = &device});
  panel.resize(800, 700);
  panel.show();
  QApplication::processEvents();
  EXPECT_EQ(panel.findChild<QWidget*>("social-request-fr-2"), nullptr) << "an answered request is not listed";
  auto* row = panel.findChild<QWidget*>("social-request-fr-1");
  ASSERT_NE(row, nullptr);
  auto* text = row->findChild<client::UiText*>("social-request-text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(), "Alicia wants to be friends");
  auto* decline = row->findChild<QPushButton*>("social-decline");
  auto* accept = row->findChild<QPushButton*>("social-accept");
  ASSERT_TRUE(decline && accept);
  // Compared by position, since the order in which the buttons were created says nothing about
  // where they stand.
  EXPECT_LT(decline->x(), accept->x()) << "Decline stands before Accept";
  EXPECT_TRUE(decline->property("outlined").toBool());
  EXPECT_TRUE(accept->property("filled").toBool());
  {
    // With the game's theme the filled button is seen as one: gold, not its
    // dark words alone on the dark card.
    QApplication& app = widgets();
    // Bound to the inner scope: the theme applies to the picture alone, and the cases below run
    // with the usual look again.
    struct Restore {
      QFont font = QApplication::font();
      QPalette palette = QApplication::palette();
      QString sheet = qApp->styleSheet();
      ~Restore() {
        qApp->setStyleSheet(sheet);
        QApplication::setPalette(palette);
        QApplication::setFont(font);
      }
    } restore;
    client::theme::applyTheme(app);
    QApplication::processEvents();
    const QImage shot = panel.grab().toImage();
    // A point 3 pixels in from the left edge at half height, beside the words, so that it hits the
    // fill and not a letter.
    const QColor fill = shot.pixelColor(accept->mapTo(&panel, QPoint(3, accept->height() / 2)));
    // Limits on red and green tell a bright gold from a dark card and leave the exact shade to the
    // theme.
    EXPECT_GT(fill.red(), 150) << fill.name().toStdString();
    EXPECT_GT(fill.green(), 110) << fill.name().toStdString();
  }
  const auto status = [&] { return panel.findChild<client::UiText*>("social-status")->text().toStdString(); };

  struct Case {
    const char* button;
    std::optional<std::string> answer;
    std::string action;
    std::string shown;
  };
  // Accepting hands on the server's refusal and on success names the one who asked; declining
  // gives the same words for both answers.
  const std::vector<Case> cases = {
      {"social-decline", std::nullopt, "decline", "Declined request"},
      // A decline says so even when the server had something to say.
      {"social-decline", std::string("Request is no longer pending"), "decline", "Declined request"},
      {"social-accept", std::string("Request is no longer pending"), "accept", "Request is no longer pending"},
      {"social-accept", std::nullopt, "accept", "Added Alicia"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    SCOPED_TRACE(c.answer.value_or("done"));
    // The snapshot is applied again so that the request is pending for each case, whatever the
    // answer before it did to the list.
    snapshot();
    QApplication::processEvents();
    asked.clear();
    answer = c.answer;
    // Looked up again, because the new snapshot may have replaced the row found earlier.
    auto* shownRow = panel.findChild<QWidget*>("social-request-fr-1");
    ASSERT_NE(shownRow, nullptr);
    shownRow->findChild<QPushButton*>(c.button)->click();
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{c.action, "fr-1"}}));
    EXPECT_EQ(status(), c.shown);
  }
}

// The friends tab has one list of friends under one heading: those added by
// code and the server's alike, each once, and one line when there are none.
TEST(SocialPanel, EveryFriendIsListedOnceUnderOneFriendsHeading) {
  (void)widgets();
  client::MemoryPreferences prefs;
  client::FriendsRepository device(prefs);
  device.ensureLoaded();
  client::FriendSocialService service;
  service.setRepository(&device);
  service.setLink({.connected = [] { return true; }, .request = nullptr});
  std::vector<std::string> messaged;
  client::SocialPanel panel(client::SocialPanelPorts{
      .friends = &service, .device = &device, .message = [&](const std::string& name) { messaged.push_back(name); }});
  panel.resize(800, 700);
  panel.show();
  // Rows a rebuild let go are deleted once the loop comes round, as in the game.
  const auto settle = [] {
    // processEvents() called from outside an event loop leaves deferred deletes waiting, so they
    // are sent on their own afterwards.
    widgets().processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  // What the friends tab draws: its visible texts, and its friends' rows.
  const auto texts = [&] {
    std::vector<std::string> out;
    for (const client::UiText* t : panel.findChildren<client::UiText*>()) {
      // Judged relative to the panel, so texts on tabs that are not open do not count.
      if (t->isVisibleTo(&panel)) out.push_back(t->text().toStdString());
    }
    return out;
  };
  const auto headings = [&] {
    std::vector<std::string> out;
    for (const std::string& t : texts()) {
      // Exact enough to leave out the subtitle, which also begins with "Friends" but goes on with
      // a dash.
      if (t == "Friends" || t.starts_with("Friends (")) out.push_back(t);
    }
    return out;
  };
  const auto rows = [&] {
    // A multiset keeps duplicates. A friend listed twice would appear twice here, where a plain
    // set would hide it.
    std::multiset<std::string> out;
    for (const QWidget* w : panel.findChildren<QWidget*>()) {
      const std::string key = w->objectName().toStdString();
      // The prefix is 12 characters long, and what remains is the friend's key: "friends-row-b"
      // gives "b".
      if (key.starts_with("friends-row-") && w->isVisibleTo(&panel)) out.insert(key.substr(12));
    }
    return out;
  };
  struct Case {
    const char* what;
    Json friends;
    std::vector<std::string> headings;
    std::multiset<std::string> rows;
    // How many lines say that there are no friends yet: one for an empty list, none otherwise.
    long none;
  };
  const std::vector<Case> cases = {
      {"a server's empty snapshot", Json::array(), {"Friends (0)"}, {}, 1},
      {"two server friends", Json::array({Json{{"accountId", "b"}, {"displayName", "Bram"}},
                                          Json{{"accountId", "c"}, {"displayName", "Cleo"}}}),
       {"Friends (2)"}, {"b", "c"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "b" is online in both cases, including the one without friends, where this must not produce
    // a row.
    service.applySnapshot(Json{{"friendCode", "QRSTUVWX"}, {"friends", c.friends}, {"onlineAccountIds", Json::array({"b"})}});
    settle();
    EXPECT_EQ(headings(), c.headings);
    EXPECT_EQ(rows(), c.rows);
    const std::vector<std::string> shown = texts();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& t) { return t.starts_with("No friends yet"); }),
              c.none);
  }
  // A friend added by code joins the same list; the server's still show who plays.
  const std::string code = device.myCode() == "DNWX" ? "DNWY" : "DNWX";
  // An empty result means that the friend was added. The code was chosen to differ from the
  // device's own, which is not fixed in this test.
  ASSERT_FALSE(device.addVerifiedFriend("Dana", code));
  settle();
  EXPECT_EQ(headings(), (std::vector<std::string>{"Friends (3)"}));
  // Friends added by code have "code_" in front of their key, so they cannot be mistaken for an
  // account id.
  EXPECT_EQ(rows(), (std::multiset<std::string>{"b", "c", "code_" + code}));
  std::map<std::string, std::string> presence;
  for (const client::UiText* t : panel.findChildren<client::UiText*>("social-presence")) {
    presence[t->parentWidget()->objectName().toStdString()] = t->text().toStdString();
  }
  // Dana's row is missing here because it has no presence label at all, not even "Offline".
  EXPECT_EQ(presence, (std::map<std::string, std::string>{{"friends-row-b", "Online"}, {"friends-row-c", "Offline"}}));
  // A server friend who plays now can be written to; one away, or one the
  // relay knows, cannot.
  std::map<std::string, bool> writable;
  QPushButton* toBram = nullptr;
  for (QPushButton* b : panel.findChildren<QPushButton*>("social-message")) {
    writable[b->parentWidget()->objectName().toStdString()] = b->isEnabled();
    if (b->parentWidget()->objectName() == QStringLiteral("friends-row-b")) toBram = b;
  }
  // Bram's button works, Cleo's is there but disabled, and the friend added by code has none.
  EXPECT_EQ(writable, (std::map<std::string, bool>{{"friends-row-b", true}, {"friends-row-c", false}}));
  ASSERT_NE(toBram, nullptr);
  toBram->click();
  EXPECT_EQ(messaged, (std::vector<std::string>{"Bram"}));
}

// A chat tab that changes the view sounds as a tab switch; one already shown,
// and a private tab's cross, click.
TEST(ChatPanelTabs, ATabThatChangesTheViewSoundsAsASwitchAndTheOthersClick) {
  (void)widgets();
  client::ChatState chat;
  // This whisper opens the private tab the cases need, but does not select it; the default view is
  // still shown when they begin.
  chat.receive(client::ChatChannelType::whisper, "psst", "Bram");
  client::ChatPanel panel(chat, [](const std::string&) {});
  panel.resize(420, 260);
  panel.show();
  panel.refresh();
  std::vector<std::string> heard;
  // The player is shared by the whole program, and this one writes into a local variable. It has
  // to be taken out before the test ends.
  client::GameSfx::setPlayer([&](std::string_view key) { heard.emplace_back(key); });
  const auto tap = [&](const char* key) {
    heard.clear();
    auto* b = panel.findChild<QPushButton*>(QString::fromUtf8(key));
    // A missing button gives a text that matches no sound, so the case fails with the button's
    // name instead of crashing on a null pointer.
    if (b == nullptr) return std::string("(no ") + key + ")";
    b->click();
    std::string out;
    // All sounds of one click are joined with blanks. A tab that played both the click and the
    // switch would give "ui/click ui/tab_switch" and fail.
    for (const std::string& h : heard) out += (out.empty() ? "" : " ") + h;
    return out;
  };
  // The rows build on each other: each click starts from the view the one before it left.
  // Reordering them changes which clicks are switches.
  const struct {
    const char* tab;
    const char* heard;
    const char* what;
  } cases[] = {
      {"chat-tab-default", "ui/click", "the Default view is already shown"},
      {"chat-tab-server-log", "ui/tab_switch", "to the Server Log"},
      {"chat-tab-server-log", "ui/click", "the Server Log again"},
      {"chat-tab-private", "ui/tab_switch", "to the whispers with Bram"},
      {"chat-tab-private", "ui/click", "Bram's tab again"},
      {"chat-tab-server-log", "ui/tab_switch", "from a private tab to the view it remembered"},
      {"chat-tab-close", "ui/click", "closing Bram's tab"},
  };
  for (const auto& c : cases) EXPECT_EQ(tap(c.tab), c.heard) << c.what;
  // The last click went to the cross, and it must have closed the tab in the chat itself, not just
  // made its sound.
  EXPECT_TRUE(chat.privateTabs().empty());
  client::GameSfx::setPlayer(nullptr);
}

}  // namespace
}  // namespace quill
