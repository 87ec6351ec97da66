// The client's side of friends, chat and leaderboards, without a display:
// the chat's log with its views and blocked names, whisper lines, the friend
// service over its link, and the leaderboard's checked query.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "components/game/hud/chat_state.h"
#include "components/ui/characters/leaderboard_model.h"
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
  struct Case {
    const char* line;
    std::optional<std::pair<std::string, std::string>> want;
  };
  const Case cases[] = {
      {"/w Bram hello there", std::pair<std::string, std::string>{"Bram", "hello there"}},
      {"  /WHISPER Cleo   hi ", std::pair<std::string, std::string>{"Cleo", "hi"}},
      {"/w Bram", std::nullopt},
      {"/w ", std::nullopt},
      {"/where", std::nullopt},
      {"hello /w Bram x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(client::parseWhisperLine(c.line), c.want) << c.line;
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

}  // namespace
}  // namespace quill
