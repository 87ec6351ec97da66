// Friends, chat and leaderboards through the real server on loopback: the
// server runs in this process on its own thread, each player is the client's
// own simulation session and account session over TCP, and the chat and
// social screens are the game's widgets, drawn offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <memory>

#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "client/ui/ui_text.h"
#include "components/game/hud/chat_panel.h"
#include "components/game/hud/chat_state.h"
#include "components/ui/characters/leaderboard_view.h"
#include "components/ui/social/social_panel.h"
#include "net/friend_social_service.h"
#include "net/friends_repository.h"
#include "net/sim_session.h"
#include "save/account_session.h"
#include "server/server_app.h"
#include "tests/net/qt_test_support.h"
#include "tests/server_net/live_server.h"
#include "tests/server_net/net_clients.h"
#include "tests/support/held_port.h"

namespace quill::client {
namespace {

using testing::httpCall;
using testsupport::waitFor;

QApplication& app() {
  static int argc = 1;
  static char name[] = "social_live_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

struct WithApp {
  WithApp() { (void)app(); }
};

struct Server : WithApp, testing::LiveServer {
  using testing::LiveServer::LiveServer;
};

server::ServerConfig configIn(const std::filesystem::path& dir) {
  server::ServerConfig c;
  c.dataDir = dir.string();
  c.shards = {"world-1", "world-2"};
  return c;
}

// One player: an account with one character, its account session, and, while
// it plays, a simulation session with the friend service and chat over it.
struct Player {
  Player(const Server& server, const std::string& user, std::string name, const std::string& world = "world-1")
      : name(std::move(name)),
        account(prefs, secure,
                {.origin = [o = QUrl(QString::fromStdString(server.httpOrigin()))] { return std::optional<QUrl>(o); },
                 .requestTimeoutMs = 15000,
                 .sessionRecheckDelayMs = 10}) {
    const testing::Json reg{{"username", user}, {"password", "correct horse"}, {"email", user + "@example.org"}};
    EXPECT_EQ(httpCall(server.http(), "POST", "/auth/register", reg).status, 201);
    signIn(user);
    const auto made = httpCall(server.http(), "POST", "/characters",
                               testing::Json{{"name", this->name}, {"worldId", world}}, *account.token);
    EXPECT_EQ(made.status, 201) << made.body.dump();
    characterId = made.body.value("id", "");
    this->world = world;
  }
  void signIn(const std::string& user) {
    bool done = false;
    account.login(user, "correct horse", [&](std::optional<AccountError> e) {
      EXPECT_FALSE(e) << e->message;
      done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }));
  }
  // Plays on the server on those ports until `leave`.
  bool play(const Server& server) {
    session = std::make_unique<SimSession>(&prefs, SimSessionTimings{.helloTimeoutMs = 6000, .backoffUnitMs = 50});
    session->publicOrigin = [] { return std::optional<QUrl>(); };
    friends = std::make_unique<FriendSocialService>();
    // As in the game, the device's list keeps the server's friendships.
    friends->setRepository(&device);
    friends->bindSimSession(*session);
    session->onEvents = [this](const std::vector<sim::SimEvent>& batch) {
      for (const sim::SimEvent& e : batch) {
        if (const auto* c = e.as<sim::ChatEvent>()) chat.applySimChat(*c, session->actorId && c->actorId == *session->actorId);
      }
    };
    SimConnectOptions options;
    options.characterId = QString::fromStdString(characterId);
    options.name = QString::fromStdString(name);
    options.shardId = QString::fromStdString(world);
    options.token = QString::fromStdString(*account.token);
    options.endpoint = SimEndpoint{QString::fromStdString(world), "127.0.0.1", server.tcp(), closedPort()};
    std::optional<SimConnectResult> result;
    session->connect(options, [&](SimConnectResult r) { result = r; });
    if (!waitFor([&] { return result.has_value(); })) return false;
    if (result->outcome != SimConnectOutcome::connected) return false;
    session->markGameplayReady();
    return waitFor([&] { return friends->hasSnapshot(); });
  }
  void leave() {
    if (session) session->disconnect();
    waitFor([] { return false; }, 200);
    friends.reset();
    session.reset();
  }
  void say(const std::string& text, const std::string& channel = "say",
           std::optional<std::string> to = std::nullopt) {
    session->sendIntent(sim::SimIntent(sim::ChatIntent{.channel = channel, .text = text, .whisperTarget = to}));
    if (channel != "whisper") chat.addOutgoing(chatChannelOf(channel), text, name);
  }
  [[nodiscard]] std::string accountId() const { return account.accountId.value_or(""); }
  [[nodiscard]] bool friendsWith(const Player& other) const {
    return friends && friends->social().hasFriend(other.accountId());
  }
  [[nodiscard]] bool seesOnline(const Player& other) const {
    return friends && friends->social().isOnline(other.accountId());
  }
  static int closedPort() {
    // One for the whole run, held where nothing listens.
    static const testing::HeldPort held;
    return held.port();
  }

  std::string name;
  std::string world;
  std::string characterId;
  MemoryPreferences prefs;
  MemorySecureStorage secure;
  AccountSession account;
  std::unique_ptr<SimSession> session;
  FriendsRepository device{prefs};
  std::unique_ptr<FriendSocialService> friends;
  ChatState chat;
};

std::vector<std::string> shown(const QListWidget& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
  return out;
}

TEST(SocialLive, TwoPlayersBecomeFriendsByCodeSeeEachOtherWhisperAndKeepItAcrossARestart) {
  auto dir = std::make_unique<quill::testing::TempDir>("social-live");
  auto server = std::make_unique<Server>(configIn(dir->path()));
  Player ada(*server, "ada_social", "Ada");
  Player bram(*server, "bram_social", "Bram");
  ASSERT_TRUE(ada.play(*server));
  ASSERT_TRUE(bram.play(*server));
  const std::string bramCode = bram.friends->social().friendCode;
  ASSERT_EQ(bramCode.size(), 8u);
  EXPECT_NE(ada.friends->social().friendCode, bramCode);

  // Ada types Bram's code as he reads it out; Bram sees the request and accepts it in his panel.
  // The panel lives inside the session whose friends it shows, as in the game.
  auto bramPanel = std::make_unique<SocialPanel>(SocialPanelPorts{.friends = bram.friends.get(), .device = &bram.device});
  bramPanel->resize(800, 600);
  auto adaPanel = std::make_unique<SocialPanel>(SocialPanelPorts{.friends = ada.friends.get(), .device = &ada.device});
  adaPanel->resize(800, 600);
  auto* entry = adaPanel->findChild<QLineEdit*>("social-code-entry");
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(waitFor([&] { return entry->isEnabled(); }));
  for (const QChar c : QString::fromStdString(bramCode.substr(0, 4) + "-" + bramCode.substr(4))) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(entry, &press);
  }
  adaPanel->findChild<QPushButton*>("social-add-friend")->click();
  // The word that the request went through is said, and goes after a while.
  const auto adaStatus = [&] { return adaPanel->findChild<UiText*>("social-status")->text().toStdString(); };
  ASSERT_TRUE(waitFor([&] { return adaStatus() == "Friend request sent"; })) << adaStatus();
  ASSERT_TRUE(waitFor([&] { return bram.friends->pendingIncomingCount() == 1; }));
  EXPECT_TRUE(waitFor([&] { return adaStatus().empty(); }, 8000)) << adaStatus();
  EXPECT_FALSE(ada.friends->notice());
  adaPanel.reset();
  ASSERT_TRUE(waitFor([&] { return bramPanel->findChild<QPushButton*>("social-accept") != nullptr; }));
  bramPanel->findChild<QPushButton*>("social-accept")->click();
  ASSERT_TRUE(waitFor([&] { return ada.friendsWith(bram) && bram.friendsWith(ada); }));
  EXPECT_TRUE(waitFor([&] { return ada.seesOnline(bram) && bram.seesOnline(ada); }));
  EXPECT_EQ(bram.friends->notice(), "Added Ada");
  const auto* presence = bramPanel->findChild<QLabel*>("social-presence");
  ASSERT_TRUE(waitFor([&] { return (presence = bramPanel->findChild<QLabel*>("social-presence")) != nullptr; }));
  EXPECT_EQ(presence->text().toStdString(), "Online");

  // A whisper reaches Bram alone and opens Ada's tab on his side and his on hers.
  ada.say("meet me at the gate", "whisper", std::string("bram"));
  ASSERT_TRUE(waitFor([&] { return !bram.chat.messagesForPrivateChat("Ada").empty(); }));
  EXPECT_EQ(ChatState::formattedLine(bram.chat.messagesForPrivateChat("Ada").front()), "Ada: meet me at the gate");
  ASSERT_TRUE(waitFor([&] { return !ada.chat.messagesForPrivateChat("Bram").empty(); }));
  EXPECT_EQ(ChatState::formattedLine(ada.chat.messagesForPrivateChat("Bram").front()), "To Bram: meet me at the gate");

  bramPanel.reset();
  // Bram leaves: Ada sees him offline.
  bram.leave();
  EXPECT_TRUE(waitFor([&] { return ada.friendsWith(bram) && !ada.seesOnline(bram); }));
  ada.leave();

  // The server stops and starts on the same data: the friendship is there, and so is the code.
  server.reset();
  server = std::make_unique<Server>(configIn(dir->path()));
  ASSERT_TRUE(ada.play(*server));
  EXPECT_TRUE(ada.friendsWith(bram));
  EXPECT_FALSE(ada.seesOnline(bram));
  ASSERT_TRUE(bram.play(*server));
  EXPECT_EQ(bram.friends->social().friendCode, bramCode);
  EXPECT_TRUE(bram.friendsWith(ada));
  EXPECT_TRUE(waitFor([&] { return ada.seesOnline(bram); }));
  ada.leave();
  bram.leave();
}

// A social request the server already took, sent again with its client
// request id, is refused in the server's words; the friend service always asks
// with a fresh id, so its own retry meets the rules instead of the guard.
TEST(SocialLive, ARetriedRequestIsRefusedAsADuplicateAndNeverActsTwice) {
  Server server("social-retry", configIn({}));
  Player ada(server, "ada_retry", "Ada");
  Player bram(server, "bram_retry", "Bram");
  ASSERT_TRUE(ada.play(server));
  ASSERT_TRUE(bram.play(server));
  ASSERT_TRUE(bram.session->actorId);
  const std::string bramActor = *bram.session->actorId;
  const auto ask = [](SimSession& session, const std::string& action, const std::string& id,
                      const SocialRequestTargets& targets) {
    std::optional<std::optional<std::string>> answer;
    session.sendSocialRequest(action, id, targets, [&](std::optional<std::string> r) { answer = std::move(r); });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    return answer.value_or(std::string("<no answer>"));
  };

  EXPECT_EQ(ask(*ada.session, "send", "retry0000001", {.targetActorId = bramActor}), std::nullopt);
  ASSERT_TRUE(waitFor([&] { return bram.friends->pendingIncomingCount() == 1; }));
  EXPECT_EQ(ask(*ada.session, "send", "retry0000001", {.targetActorId = bramActor}),
            std::optional<std::string>("duplicate client request"));
  EXPECT_FALSE(waitFor([&] { return bram.friends->pendingIncomingCount() != 1; }, 300));
  EXPECT_EQ(ada.friends->social().outgoing.size(), 1u);

  std::optional<std::optional<std::string>> again;
  ada.friends->sendToActorId(bramActor, "Bram", [&](std::optional<std::string> r) { again = std::move(r); });
  ASSERT_TRUE(waitFor([&] { return again.has_value(); }));
  EXPECT_EQ(*again, std::optional<std::string>("Request already pending"));
  EXPECT_EQ(ada.friends->lastError(), std::optional<std::string>("Request already pending"));

  // An answer sent again: the server finds the request answered before it looks at the id.
  const std::string requestId = bram.friends->social().incoming.at(0).id;
  EXPECT_EQ(ask(*bram.session, "accept", "retry0000002", {.requestId = requestId}), std::nullopt);
  EXPECT_EQ(ask(*bram.session, "accept", "retry0000002", {.requestId = requestId}),
            std::optional<std::string>("Request is no longer pending"));
  EXPECT_TRUE(waitFor([&] { return ada.friendsWith(bram) && bram.friendsWith(ada); }));
  EXPECT_EQ(bram.friends->social().friends.size(), 1u);
  ada.leave();
  bram.leave();
}

TEST(SocialLive, AWhisperCrossesToAPlayerOfAnotherWorldOfTheServer) {
  Server server("social-worlds", configIn({}));
  Player ada(server, "ada_worlds", "Ada");
  Player cleo(server, "cleo_worlds", "Cleo", "world-2");
  ASSERT_TRUE(ada.play(server));
  ASSERT_TRUE(cleo.play(server));
  cleo.say("are you in the other world?", "whisper", std::string("Ada"));
  ASSERT_TRUE(waitFor([&] { return !ada.chat.messagesForPrivateChat("Cleo").empty(); }));
  EXPECT_EQ(ada.chat.messagesForPrivateChat("Cleo").front().text, "are you in the other world?");
  ASSERT_TRUE(waitFor([&] { return !cleo.chat.messagesForPrivateChat("Ada").empty(); }));
  EXPECT_TRUE(cleo.chat.messagesForPrivateChat("Ada").front().outgoing);
  // Nobody of that name plays anywhere: the whisper is refused, never shown as sent.
  cleo.say("hello?", "whisper", std::string("Nobody"));
  EXPECT_FALSE(waitFor([&] { return !cleo.chat.messagesForPrivateChat("Nobody").empty(); }, 600));
  ada.leave();
  cleo.leave();
}

// Until someone speaks, the Default view says where the game's own lines
// went instead of standing empty beside them.
TEST(ChatPanelViews, AnEmptyDefaultViewPointsToTheServerLogUntilSomeoneSpeaks) {
  (void)app();
  ChatState chat;
  ChatPanel panel(chat, [](const std::string&) {});
  panel.resize(420, 260);
  panel.show();
  const std::vector<std::string> hint{"No one nearby has spoken yet. Game messages are in the Server Log."};
  chat.addSystem("Welcome to the Watch.");
  panel.refresh();
  EXPECT_EQ(shown(*panel.lines()), hint);
  for (QPushButton* b : panel.findChildren<QPushButton*>(QStringLiteral("chat-tab-server-log"))) b->click();
  ASSERT_EQ(panel.lines()->count(), 1);
  EXPECT_TRUE(panel.lines()->item(0)->text().endsWith("] Welcome to the Watch.")) << "the log shows no hint";
  for (QPushButton* b : panel.findChildren<QPushButton*>(QStringLiteral("chat-tab-default"))) b->click();
  EXPECT_EQ(shown(*panel.lines()), hint);
  chat.receive(ChatChannelType::say, "hello there", "Bram");
  panel.refresh();
  EXPECT_EQ(shown(*panel.lines()), (std::vector<std::string>{"Bram says: hello there"}));
}

TEST(SocialLive, TheChatPanelKeepsAHistoryPerChannelAndABlockedPlayersLinesStopShowing) {
  Server server("social-chat", configIn({}));
  Player ada(server, "ada_chat", "Ada");
  Player bram(server, "bram_chat", "Bram");
  ASSERT_TRUE(ada.play(server));
  ASSERT_TRUE(bram.play(server));
  ChatPanel panel(ada.chat, [](const std::string&) {});
  panel.resize(420, 260);
  panel.show();
  ada.chat.addSystem("Welcome to the Watch.");
  ada.say("hello Bram");
  bram.say("hello Ada");
  bram.say("a secret", "whisper", std::string("Ada"));
  ASSERT_TRUE(waitFor([&] { return ada.chat.messagesForTab(ChatViewTab::defaultView).size() == 2 &&
                                   !ada.chat.messagesForPrivateChat("Bram").empty(); }));
  panel.refresh();
  EXPECT_EQ(shown(*panel.lines()), (std::vector<std::string>{"Ada says: hello Bram", "Bram says: hello Ada"}));
  const auto tab = [&](const char* key) {
    for (QPushButton* b : panel.findChildren<QPushButton*>(QString::fromUtf8(key))) return b;
    return static_cast<QPushButton*>(nullptr);
  };
  ASSERT_NE(tab("chat-tab-server-log"), nullptr);
  tab("chat-tab-server-log")->click();
  ASSERT_EQ(panel.lines()->count(), 1);
  EXPECT_TRUE(panel.lines()->item(0)->text().endsWith("] Welcome to the Watch."));
  ASSERT_NE(tab("chat-tab-private"), nullptr);
  EXPECT_TRUE(tab("chat-tab-private")->text().startsWith("Bram"));
  tab("chat-tab-private")->click();
  EXPECT_EQ(shown(*panel.lines()), (std::vector<std::string>{"Bram: a secret"}));
  tab("chat-tab-default")->click();

  // Ada blocks Bram through the account service: his later lines, on any channel, never arrive.
  bram.say("before the block");
  ASSERT_TRUE(waitFor([&] { return ada.chat.messagesForTab(ChatViewTab::defaultView).size() == 3; }));
  panel.refresh();
  ASSERT_FALSE(ada.chat.safety().blocks("Bram"));
  // The panel's own block: the sender of a received line.
  // A received line names its sender for the panel's block entry; the player's own names nobody.
  EXPECT_EQ(panel.lines()->item(2)->data(Qt::UserRole).toString(), QStringLiteral("Bram"));
  EXPECT_TRUE(panel.lines()->item(0)->data(Qt::UserRole).toString().isEmpty());
  // A report names the line's channel and words as well, and the account service takes it.
  EXPECT_EQ(panel.lines()->item(2)->data(Qt::UserRole + 1).toString(), QStringLiteral("say"));
  EXPECT_EQ(panel.lines()->item(2)->data(Qt::UserRole + 2).toString(), QStringLiteral("before the block"));
  bool reported = false;
  ada.account.reportChatMessage("Bram", "say", "before the block", [&](std::optional<AccountError> e) {
    EXPECT_FALSE(e) << (e ? e->message : std::string());
    reported = true;
  });
  ASSERT_TRUE(waitFor([&] { return reported; }));
  bool blocked = false;
  ada.account.blockCharacter("Bram", [&](std::optional<AccountError> e) {
    EXPECT_FALSE(e);
    blocked = true;
  });
  ASSERT_TRUE(waitFor([&] { return blocked; }));
  ada.chat.safety().replaceBlocked(ada.account.blockedNames);
  bram.say("after the block");
  bram.say("psst", "whisper", std::string("Ada"));
  bram.say("ANYONE?", "yell");
  ada.say("still talking");
  ASSERT_TRUE(waitFor([&] { return ada.chat.messagesForTab(ChatViewTab::defaultView).size() == 4; }));
  waitFor([] { return false; }, 500);  // Bram's lines had their time to arrive
  panel.refresh();
  EXPECT_EQ(shown(*panel.lines()), (std::vector<std::string>{"Ada says: hello Bram", "Bram says: hello Ada",
                                                              "Bram says: before the block", "Ada says: still talking"}));
  EXPECT_EQ(ada.chat.messagesForPrivateChat("Bram").size(), 1u);
  ada.leave();
  bram.leave();
}

TEST(SocialLive, TheLeaderboardTabShowsTheServersRanks) {
  Server server("social-board", configIn({}));
  Player ada(server, "ada_board", "Ada");
  Player bram(server, "bram_board", "Bram");
  // Ada plays once, so her sheet carries the stats the server writes.
  ASSERT_TRUE(ada.play(server));
  ada.leave();
  LeaderboardFunctions board;
  board.isSignedIn = [&] { return ada.account.signedIn(); };
  board.fetchGlobal = [&](const LeaderboardQuery& query, LoadDone<std::vector<LeaderboardEntry>> done) {
    ada.account.fetchLeaderboard(query, [done](std::optional<std::vector<LeaderboardEntry>> rows,
                                               std::optional<AccountError> error) {
      done(std::move(rows), error ? std::optional<std::string>(error->message) : std::nullopt);
    });
  };
  board.loadDevice = [](LoadDone<std::vector<LeaderboardCandidate>> done) { done(std::vector<LeaderboardCandidate>{}, std::nullopt); };
  board.now = [] { return sim::timestampFromMillis(0); };
  SocialPanel panel(SocialPanelPorts{.leaderboard = std::move(board)});
  panel.resize(800, 600);
  panel.show();
  panel.findChild<QPushButton*>("social-tab-leaderboard")->click();
  EXPECT_EQ(panel.tab(), SocialPanel::Tab::leaderboard);
  ASSERT_NE(panel.leaderboard(), nullptr);
  LeaderboardService& service = panel.leaderboard()->service();
  ASSERT_TRUE(waitFor([&] { return !service.loading() && service.entries().size() == 2; }));
  EXPECT_EQ(service.entries()[0].name, "Ada");
  EXPECT_EQ(service.entries()[0].rank, 1);
  EXPECT_TRUE(service.entries()[0].mine);
  EXPECT_EQ(service.entries()[1].name, "Bram");
  EXPECT_FALSE(service.entries()[1].mine);
  // The rows drawn say the same.
  std::vector<std::string> texts;
  for (QLabel* l : panel.leaderboard()->findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Ada"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Bram"), texts.end());
}

}  // namespace
}  // namespace quill::client
