// The client's side of friends, chat and leaderboards, without a display:
// the chat's log with its views and blocked names, whisper lines, the friend
// service over its link, the leaderboard's checked query, and the mutes of
// the world-wide notices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <nlohmann/json.hpp>
#include <set>

#include "client/core/preferences.h"
#include "client/settings/global_event_mutes.h"
#include "components/game/hud/chat_state.h"
#include "components/ui/characters/leaderboard_model.h"
#include "components/ui/social/global_events_view.h"
#include "components/ui/social/social_panel.h"
#include "client/ui/ui_text.h"
#include "net/friend_social_service.h"
#include "sim/core/clock.h"

namespace quill {
namespace {

using sim::wire::Json;

using client::ChatChannelType;
using client::ChatState;
using client::ChatViewTab;

TEST(ChatHistory, EachViewKeepsItsOwnLinesOfTheOneLog) {
  ChatState chat;
  chat.addSystem("Welcome.");
  chat.addOutgoing(ChatChannelType::say, "hello all", "Ada");
  EXPECT_TRUE(chat.receive(ChatChannelType::yell, "over here", "Bram"));
  EXPECT_TRUE(chat.receive(ChatChannelType::whisper, "psst", "Cleo", "Ada"));
  chat.addOutgoing(ChatChannelType::whisper, "yes?", "Ada", "cleo ");
  EXPECT_TRUE(chat.receive(ChatChannelType::whisper, "from bram", "Bram", "Ada"));

  const auto texts = [](const std::vector<ChatState::Line>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(ChatState::formattedLine(l));
    return out;
  };
  EXPECT_EQ(texts(chat.messagesForTab(ChatViewTab::defaultView)),
            (std::vector<std::string>{"Ada says: hello all", "Bram yells: over here"}));
  EXPECT_EQ(texts(chat.messagesForTab(ChatViewTab::serverLog)), (std::vector<std::string>{"Welcome."}));
  EXPECT_EQ(texts(chat.messagesForPrivateChat("CLEO")), (std::vector<std::string>{"Cleo: psst", "To cleo: yes?"}));
  EXPECT_EQ(texts(chat.messagesForPrivateChat("bram")), (std::vector<std::string>{"Bram: from bram"}));
  // The outgoing whisper selected Cleo's tab; Bram's stays unread until looked at.
  ASSERT_EQ(chat.privateTabs().size(), 2u);
  EXPECT_EQ(chat.activePrivateDisplayName(), "Cleo");
  EXPECT_FALSE(chat.privateTabs()[0].unread);
  EXPECT_TRUE(chat.privateTabs()[1].unread);
  EXPECT_TRUE(chat.hasUnreadPrivate());
  EXPECT_EQ(chat.incomingPrivateNotice(), "Bram: from bram");
  chat.selectPrivateChat("Bram");
  EXPECT_FALSE(chat.hasUnreadPrivate());
  EXPECT_EQ(texts(chat.messagesForActiveTab()), (std::vector<std::string>{"Bram: from bram"}));
  chat.closePrivateChat("bram");
  EXPECT_EQ(chat.viewTab(), ChatViewTab::defaultView);
  EXPECT_EQ(chat.messagesForActiveTab().size(), 2u);
  EXPECT_EQ(chat.messagesForPrivateChat("Bram").size(), 1u);  // the lines stay for a reopened tab
  chat.update(ChatState::kNoticeSeconds);
  EXPECT_FALSE(chat.incomingPrivateNotice());
}

TEST(ChatHistory, TheLogKeepsItsNewestLinesAcrossEveryChannel) {
  ChatState chat;
  chat.receive(ChatChannelType::whisper, "first", "Cleo");
  for (std::size_t i = 0; i < ChatState::kMaxLines; ++i) chat.addSystem("line " + std::to_string(i));
  EXPECT_EQ(chat.lines().size(), ChatState::kMaxLines);
  EXPECT_EQ(chat.lines().front().text, "line 0");
  EXPECT_TRUE(chat.messagesForPrivateChat("Cleo").empty());  // pushed out by the system lines
  EXPECT_EQ(chat.privateTabs().size(), 1u);                   // the tab stays open
}

TEST(ChatSafety, ABlockedNameLosesItsLaterLinesOnEveryChannel) {
  ChatState chat;
  EXPECT_TRUE(chat.receive(ChatChannelType::say, "before", "Bob"));
  chat.safety().replaceBlocked({"  BoB ", "", "   "});
  for (const auto channel : {ChatChannelType::say, ChatChannelType::yell, ChatChannelType::whisper}) {
    for (const char* name : {"bob", "BOB", " Bob"}) EXPECT_FALSE(chat.receive(channel, "after", name)) << name;
  }
  EXPECT_TRUE(chat.receive(ChatChannelType::say, "still here", "Bobby"));
  EXPECT_FALSE(chat.safety().blocks(""));
  // The line from before the block stays; no tab or notice came from the blocked whisper.
  ASSERT_EQ(chat.lines().size(), 2u);
  EXPECT_EQ(chat.lines()[0].text, "before");
  EXPECT_TRUE(chat.privateTabs().empty());
  EXPECT_FALSE(chat.incomingPrivateNotice());
  chat.safety().replaceBlocked({});  // signing out blocks nothing
  EXPECT_TRUE(chat.receive(ChatChannelType::say, "back", "bob"));
}

TEST(ChatInput, WhisperLinesNameTheirAddresseeAndText) {
  using client::ChatSendInput;
  struct Case {
    const char* line;
    ChatSendInput want;
  };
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
  for (const Case& c : cases) EXPECT_EQ(chat.parseInput(c.line), c.want) << c.line;
}

TEST(FriendService, ActionsAnswerThroughTheLinkAndOfflineOnesSayWhy) {
  client::FriendSocialService service;
  // Offline: refused before anything is sent.
  std::optional<std::string> answer;
  service.sendByFriendCode("ABCDEFGH", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Connect to the sim server to send friend requests");
  bool connected = true;
  std::vector<std::pair<std::string, client::FriendSocialTargets>> sent;
  std::set<std::string> ids;
  service.setLink({.connected = [&] { return connected; },
                   .request = [&](const std::string& action, const std::string& id,
                                  const client::FriendSocialTargets& targets, client::SocialDone done) {
                     sent.emplace_back(action, targets);
                     ids.insert(id);
                     EXPECT_EQ(id.size(), 12u);
                     done(action == "accept" ? std::optional<std::string>("Request is no longer pending")
                                             : std::nullopt);
                   }});
  service.applySnapshot(Json{{"friendCode", "QRSTUVWX"},
                             {"friends", Json::array({Json{{"accountId", "b"}, {"displayName", "Bram"}}})},
                             {"onlineAccountIds", Json::array({"b"})}});
  ASSERT_TRUE(service.hasSnapshot());
  EXPECT_TRUE(service.social().isOnline("b"));
  EXPECT_EQ(service.friendMatchingName(" bram "), service.social().friends[0]);
  service.sendByFriendCode("kx-qrst-uvwx", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "That is your own friend code");
  service.sendByFriendCode("abc", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Friend code must be 8 letters");
  EXPECT_TRUE(sent.empty());
  service.sendByFriendCode("abcd-efgh", [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, std::nullopt);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "send");
  EXPECT_EQ(sent[0].second.friendCode, "ABCDEFGH");
  EXPECT_EQ(service.notice(), "Friend request sent");
  service.acceptRequest(sim::FriendRequest{.id = "r1", .fromDisplayName = "Cleo"});
  EXPECT_EQ(service.lastError(), "Request is no longer pending");
  EXPECT_FALSE(service.notice());
  EXPECT_EQ(sent.back().second.requestId, "r1");
  service.removeFriend(service.social().friends[0]);
  EXPECT_EQ(sent.back().second.targetAccountId, "b");
  EXPECT_EQ(ids.size(), sent.size());  // every action has its own id
  // A snapshot that does not read leaves the held one.
  service.applySnapshot(Json{{"friends", "many"}});
  EXPECT_EQ(service.social().friendCode, "QRSTUVWX");
  connected = false;
  service.declineRequest(sim::FriendRequest{.id = "r2"}, [&](std::optional<std::string> e) { answer = e; });
  EXPECT_EQ(answer, "Reconnect to decline MMO requests");
}

TEST(LeaderboardQueryChecks, AClassOutsideTheHunterClassesIsNotAsked) {
  std::vector<client::LeaderboardQuery> asked;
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
  service->setClassFilter(std::string("archer'; DROP TABLE characters; --"));
  service->setSkill("lockpicking");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].classId, "archer");
  service->setClassFilter(std::nullopt);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[1].classId);
}


using client::GlobalEventMutes;

struct MutesAt {
  client::MemoryPreferences prefs;
  std::int64_t now = 1'000'000;
  GlobalEventMutes open() {
    return GlobalEventMutes(prefs, [this] { return now; });
  }
};

TEST(GlobalEventMutes, TheFlagHidesEveryKindAndAnOccurrenceChoiceWinsUntilAMinuteAfterItsStart) {
  struct Case {
    const char* what;
    bool muteFuture;
    int occurrence;  // -1 muted, +1 shown, 0 left alone
    std::int64_t laterMs;
    bool nightReignHidden;
    bool bossSummonHidden;
  };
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
    const std::int64_t start = at.now + 30'000;
    if (c.occurrence < 0) mutes.muteOccurrence(start);
    if (c.occurrence > 0) mutes.showOccurrence(start);
    at.now += c.laterMs;
    EXPECT_EQ(mutes.isHidden("night_reign"), c.nightReignHidden) << c.what;
    EXPECT_EQ(mutes.isHidden("boss_summon"), c.bossSummonHidden) << c.what;
  }
}

TEST(GlobalEventMutes, TheChoiceIsStoredAndAnExpiredOrBadEntryDoesNotComeBack) {
  MutesAt at;
  {
    GlobalEventMutes mutes = at.open();
    mutes.setMuteFutureEvents(true);
    mutes.showOccurrence(at.now + 10'000);
  }
  EXPECT_EQ(at.prefs.getBool(GlobalEventMutes::kMuteFutureKey), true);
  {
    GlobalEventMutes again = at.open();
    EXPECT_TRUE(again.muteFuture());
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
  GlobalEventMutes loaded = at.open();
  EXPECT_EQ(loaded.overrides().size(), 1u);
  EXPECT_TRUE(loaded.overrides().contains("fair"));
  EXPECT_TRUE(loaded.isHidden("night_reign"));
  EXPECT_FALSE(loaded.isHidden("fair"));
  loaded.setMuteFutureEvents(true);
  const Json stored = Json::parse(*at.prefs.getString(GlobalEventMutes::kOverridesKey));
  EXPECT_EQ(stored, Json::parse(R"({"fair": {"hidden": false, "until": 2000000}})"));

  for (const char* bad : {"not json", "[1, 2]", "\"text\""}) {
    MutesAt other;
    other.prefs.setBool(GlobalEventMutes::kMuteFutureKey, true);
    other.prefs.setString(GlobalEventMutes::kOverridesKey, bad);
    GlobalEventMutes mutes = other.open();
    EXPECT_TRUE(mutes.overrides().empty()) << bad;
    EXPECT_TRUE(mutes.isHidden("night_reign")) << bad;
  }
}

TEST(GlobalEventMutes, ListenersHearEachChangeOfTheFlagOrOfAnOccurrence) {
  MutesAt at;
  GlobalEventMutes mutes = at.open();
  int heard = 0;
  client::Subscription sub(mutes, [&] { ++heard; });
  mutes.setMuteFutureEvents(false);
  EXPECT_EQ(heard, 0);
  mutes.setMuteFutureEvents(true);
  mutes.muteOccurrence(at.now);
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
    const sim::NightReignScheduleState schedule{.phase = c.phase, .startsAtMs = 0, .secondsUntilStart = c.seconds};
    EXPECT_EQ(client::nightReignEventsStatus(c.run, schedule), c.expected) << c.expected;
  }
}

QApplication& widgets() {
  static int argc = 1;
  static char name[] = "social_client_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

TEST(GlobalEventsView, TheEventsTabMutesTheFutureAndShowsOrMutesTheComingNightReign) {
  (void)widgets();
  MutesAt at;
  // Ten minutes into a period of the regular schedule: the night reign is idle.
  at.now = 40 * sim::NightReignRules::schedulePeriodMs + 10 * 60'000;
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
  EXPECT_EQ(status->text().toStdString(), "Next in 1h 20m");
  EXPECT_EQ(toggle->text().toStdString(), "Mute");
  EXPECT_TRUE(note->isHidden());

  // Muting with the flag off hides the coming occurrence only.
  toggle->click();
  EXPECT_TRUE(mutes.isHidden("night_reign"));
  EXPECT_FALSE(mutes.muteFuture());
  EXPECT_EQ(toggle->text().toStdString(), "Show");
  EXPECT_FALSE(note->isHidden());
  at.now += sim::NightReignRules::schedulePeriodMs;
  EXPECT_FALSE(mutes.isHidden("night_reign"));

  // The switch mutes every later one; "Show" brings back the coming one alone.
  muteFuture->click();
  EXPECT_TRUE(mutes.muteFuture());
  view->refresh();
  EXPECT_TRUE(view->nightReignHidden());
  toggle->click();
  EXPECT_FALSE(mutes.isHidden("night_reign"));
  EXPECT_TRUE(mutes.isHidden("boss_summon"));
  at.now += sim::NightReignRules::schedulePeriodMs;
  EXPECT_TRUE(mutes.isHidden("night_reign"));

  // A run in progress is never hidden and offers no choice.
  run = "Wave 2 of 6";
  view->refresh();
  EXPECT_FALSE(view->nightReignHidden());
  EXPECT_TRUE(toggle->isHidden());
  EXPECT_EQ(status->text().toStdString(), "Wave 2 of 6");
}

}  // namespace
}  // namespace quill
