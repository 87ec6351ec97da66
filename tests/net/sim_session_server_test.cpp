// The client's simulation link against the real server on loopback: the
// server runs in this process on its own thread with free ports, the link
// speaks to it over TCP lines and over WebSocket. Where a test needs the
// network to misbehave (a lost batch, a cut link) a line relay sits between
// them and drops or holds what it is told to; everything else is the real
// program on both ends.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "client/core/preferences.h"
#include "net/login_queue_waiter.h"
#include "net/net_combat_sheet.h"
#include "net/sim_session.h"
#include "server/server_app.h"
#include "server_net/live_server.h"
#include "server_net/net_clients.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/wire_parse.h"

#include "tests/net/qt_event_loop.h"
#include "tests/support/held_port.h"

namespace quill::client {
namespace {

using sim::wire::Json;
using testing::httpCall;

using nettest::qtApp;
using nettest::waitFor;

// The application object comes before the server, for the Qt sockets that speak to it.
struct WithQtApp {
  WithQtApp() { (void)qtApp(); }
};
struct LiveServer : WithQtApp, testing::LiveServer {
  using testing::LiveServer::LiveServer;
};

struct Account {
  QString token;
  QString characterId;
};

Account signUp(const LiveServer& s, const std::string& user, const std::string& character) {
  const testing::Json reg{{"username", user}, {"password", "correct horse"}, {"email", user + "@example.org"}};
  EXPECT_EQ(httpCall(s.http(), "POST", "/auth/register", reg).status, 201);
  const auto login =
      httpCall(s.http(), "POST", "/auth/login", testing::Json{{"username", user}, {"password", "correct horse"}});
  const std::string token = login.body.value("token", "");
  const auto made =
      httpCall(s.http(), "POST", "/characters", testing::Json{{"name", character}, {"sheet", Json::object()}}, token);
  EXPECT_EQ(made.status, 201) << made.body.dump();
  return {QString::fromStdString(token), QString::fromStdString(made.body.value("id", ""))};
}

int closedPort() {
  // One for the whole run, held where nothing listens.
  static const testing::HeldPort held;
  return held.port();
}

// One client of the real server, with every event it was handed.
struct Player {
  enum class Over { tcp, webSocket };
  Player(const Account& account, const QString& name, int tcpPort, int wsPort,
         SimSessionTimings timings = {.helloTimeoutMs = 6000, .backoffUnitMs = 50})
      : session(&prefs, timings) {
    session.publicOrigin = [] { return std::optional<QUrl>(); };
    options.characterId = account.characterId;
    options.name = name;
    options.token = account.token;
    options.endpoint = SimEndpoint{"world-1", "127.0.0.1", tcpPort, wsPort};
    session.onEvents = [this](const std::vector<sim::SimEvent>& batch) {
      events.insert(events.end(), batch.begin(), batch.end());
    };
    session.onSnapshot = [this](const SimWorldSnapshot& s) { snapshots.push_back(s); };
  }
  static std::unique_ptr<Player> over(Over how, const Account& account, const QString& name, const LiveServer& s) {
    return std::make_unique<Player>(account, name, how == Over::tcp ? s.tcp() : closedPort(),
                                    how == Over::webSocket ? s.ws() : closedPort());
  }
  std::optional<SimConnectResult> connect() {
    std::optional<SimConnectResult> result;
    session.connect(options, [&result](SimConnectResult r) { result = r; });
    if (!waitFor([&] { return result.has_value(); })) return std::nullopt;
    return result;
  }
  template <class T>
  [[nodiscard]] std::vector<T> all() const {
    std::vector<T> out;
    for (const auto& e : events) {
      if (const T* r = e.as<T>()) out.push_back(*r);
    }
    return out;
  }
  [[nodiscard]] bool heard(const std::string& text) const {
    const auto chats = all<sim::ChatEvent>();
    return std::any_of(chats.begin(), chats.end(), [&](const sim::ChatEvent& c) { return c.text == text; });
  }
  void say(const std::string& text) { session.sendIntent(sim::SimIntent(sim::ChatIntent{.text = text})); }

  MemoryPreferences prefs;
  SimSession session;
  SimConnectOptions options;
  std::vector<sim::SimEvent> events;
  std::vector<SimWorldSnapshot> snapshots;
};

// Forwards the line protocol between the link and the server and records
// both directions. It can drop server lines, cut every open connection, and
// hold new ones unconnected until released.
class LineRelay {
 public:
  explicit LineRelay(int upstream) : _upstream(static_cast<quint16>(upstream)) {
    _listener.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_listener, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = _listener.nextPendingConnection()) accept(s);
    });
  }
  ~LineRelay() {
    for (auto& p : _pairs) {
      for (QTcpSocket* s : {p->client, p->server}) {
        if (s == nullptr) continue;
        s->disconnect();
        s->abort();
        delete s;
      }
    }
  }
  [[nodiscard]] int port() const { return _listener.serverPort(); }
  [[nodiscard]] std::vector<Json> fromClient(const std::string& type) const { return ofType(up, type); }
  [[nodiscard]] std::vector<Json> fromServer(const std::string& type) const { return ofType(down, type); }

  void cut() {
    for (auto& p : _pairs) {
      if (p->client != nullptr) p->client->abort();
      if (p->server != nullptr) p->server->abort();
    }
  }
  void release() {
    holding = false;
    for (auto& p : _pairs) {
      if (p->server == nullptr && p->client != nullptr && p->client->state() == QAbstractSocket::ConnectedState) {
        link(*p);
      }
    }
  }

  // Server lines this answers true for are not passed on.
  std::function<bool(const Json&)> dropFromServer;
  bool holding = false;
  std::vector<Json> up, down;

 private:
  struct Pair {
    QTcpSocket* client = nullptr;
    QTcpSocket* server = nullptr;
    std::string fromClient, fromServer, pending;
  };
  static std::vector<Json> ofType(const std::vector<Json>& all, const std::string& type) {
    std::vector<Json> out;
    for (const Json& m : all) {
      if (m.value("t", "") == type) out.push_back(m);
    }
    return out;
  }
  // Whole lines out of a buffer, each with its line feed.
  static std::vector<std::string> lines(std::string& buffer) {
    std::vector<std::string> out;
    std::size_t nl;
    while ((nl = buffer.find('\n')) != std::string::npos) {
      out.push_back(buffer.substr(0, nl + 1));
      buffer.erase(0, nl + 1);
    }
    return out;
  }
  void accept(QTcpSocket* client) {
    auto pair = std::make_unique<Pair>();
    Pair& p = *pair;
    p.client = client;
    client->setParent(nullptr);
    QObject::connect(client, &QTcpSocket::readyRead, [this, &p] {
      p.fromClient += p.client->readAll().toStdString();
      for (const std::string& line : lines(p.fromClient)) {
        up.push_back(sim::wire::parseWireJson(line.substr(0, line.size() - 1)));
        if (p.server != nullptr && p.server->state() == QAbstractSocket::ConnectedState) {
          p.server->write(line.data(), static_cast<qint64>(line.size()));
        } else {
          p.pending += line;
        }
      }
    });
    QObject::connect(client, &QTcpSocket::disconnected, [&p] {
      if (p.server != nullptr) p.server->disconnectFromHost();
    });
    _pairs.push_back(std::move(pair));
    if (!holding) link(p);
  }
  void link(Pair& p) {
    p.server = new QTcpSocket();
    QObject::connect(p.server, &QTcpSocket::connected, [&p] {
      p.server->write(p.pending.data(), static_cast<qint64>(p.pending.size()));
      p.pending.clear();
    });
    QObject::connect(p.server, &QTcpSocket::readyRead, [this, &p] {
      p.fromServer += p.server->readAll().toStdString();
      for (const std::string& line : lines(p.fromServer)) {
        const Json m = sim::wire::parseWireJson(line.substr(0, line.size() - 1));
        if (dropFromServer && dropFromServer(m)) continue;
        down.push_back(m);
        p.client->write(line.data(), static_cast<qint64>(line.size()));
      }
    });
    QObject::connect(p.server, &QTcpSocket::disconnected, [&p] { p.client->disconnectFromHost(); });
    p.server->connectToHost(QHostAddress::LocalHost, _upstream);
  }

  quint16 _upstream;
  QTcpServer _listener;
  std::vector<std::unique_ptr<Pair>> _pairs;
};

TEST(SimLinkOnServer, TwoPlayersOverTcpAndWebSocketSeeEachOtherAndLogOut) {
  LiveServer server("play");
  const Account ada = signUp(server, "ada_lovelace", "Ada");
  const Account bram = signUp(server, "bram_stoker", "Bram");
  auto a = Player::over(Player::Over::tcp, ada, "Whoever", server);
  auto b = Player::over(Player::Over::webSocket, bram, "Whoever", server);

  const auto ra = a->connect();
  ASSERT_TRUE(ra && ra->ok()) << (ra ? ra->error.toStdString() : "no answer");
  const auto rb = b->connect();
  ASSERT_TRUE(rb && rb->ok()) << (rb ? rb->error.toStdString() : "no answer");
  // The server names the actor and the world; the client's own name is not trusted.
  ASSERT_TRUE(a->session.actorId && b->session.actorId);
  EXPECT_NE(*a->session.actorId, *b->session.actorId);
  EXPECT_EQ(a->session.shardId, "world-1");
  EXPECT_EQ(a->session.welcomeCount, 1);
  ASSERT_TRUE(waitFor([&] { return !a->snapshots.empty(); }));
  EXPECT_EQ(a->snapshots.front().snapshotReason, "login");
  EXPECT_EQ(a->snapshots.front().actor.value("name", ""), "Ada");

  a->session.markGameplayReady();
  b->session.markGameplayReady();
  std::optional<sim::ActorJoinedEvent> joined;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& j : a->all<sim::ActorJoinedEvent>()) {
      if (j.actorId == *b->session.actorId) joined = j;
    }
    return joined.has_value();
  }));
  EXPECT_EQ(joined->name, "Bram");

  // An intent of one player becomes an event for the other, in an acknowledged batch.
  const Json& me = a->snapshots.front().actor;
  a->session.sendIntent(sim::SimIntent(sim::MoveStartIntent{.floorId = me.value("floorId", std::int64_t{0}),
                                                            .fromX = me.value("tileX", std::int64_t{0}),
                                                            .fromY = me.value("tileY", std::int64_t{0}),
                                                            .dirX = 1,
                                                            .moveSeq = 1}));
  ASSERT_TRUE(waitFor([&] {
    for (const auto& m : b->all<sim::MoveStartedEvent>()) {
      if (m.actorId == *a->session.actorId) return true;
    }
    return false;
  }));
  EXPECT_GT(b->session.lastAckedBatchSeq(), 0);
  EXPECT_GT(b->session.lastAckedTick(), 0);

  b->say("over the websocket");
  ASSERT_TRUE(waitFor([&] { return a->heard("over the websocket"); }));
  EXPECT_EQ(a->all<sim::ChatEvent>().back().fromName, "Bram");

  // Kept before the logout: the session forgets its actor once the world
  // closes the link behind an accepted logout.
  const std::string aId = *a->session.actorId;
  std::optional<std::optional<std::string>> logout;
  a->session.requestLogout([&](std::optional<std::string> refusal) { logout = refusal; });
  ASSERT_TRUE(waitFor([&] { return logout.has_value(); }));
  EXPECT_FALSE(*logout) << **logout;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& l : b->all<sim::ActorLeftEvent>()) {
      if (l.actorId == aId) return true;
    }
    return false;
  }));
  a->session.disconnect();
  b->session.disconnect();
}

TEST(SimLinkOnServer, ALostBatchIsAGapAnsweredWithARecoverySnapshot) {
  LiveServer server("gap");
  const Account ada = signUp(server, "ada_lovelace", "Ada");
  const Account bram = signUp(server, "bram_stoker", "Bram");
  LineRelay relay(server.tcp());
  Player a(ada, "Ada", relay.port(), closedPort());
  const auto r = a.connect();
  ASSERT_TRUE(r && r->ok()) << (r ? r->error.toStdString() : "no answer");
  a.session.markGameplayReady();
  // Bram stands beside Ada and speaks; each line reaches Ada in a batch.
  auto b = Player::over(Player::Over::tcp, bram, "Bram", server);
  ASSERT_TRUE(b->connect()->ok());
  b->session.markGameplayReady();

  b->say("first");
  ASSERT_TRUE(waitFor([&] { return a.heard("first"); }));
  const std::int64_t before = a.session.lastAckedBatchSeq();
  // The next batch is lost on the way; the one after it shows the gap.
  std::optional<std::int64_t> dropped;
  relay.dropFromServer = [&](const Json& m) {
    if (dropped || m.value("t", "") != "sim_events") return false;
    dropped = m.value("batchSeq", std::int64_t{0});
    return true;
  };
  b->say("lost");
  ASSERT_TRUE(waitFor([&] { return dropped.has_value(); }));
  EXPECT_GT(*dropped, before);
  b->say("after the gap");
  ASSERT_TRUE(waitFor([&] {
    for (const Json& s : relay.fromServer("sim_snapshot")) {
      if (s.value("snapshotReason", "") == "recovery") return true;
    }
    return false;
  }));
  const auto refreshes = relay.fromClient("sim_refresh");
  ASSERT_FALSE(refreshes.empty());
  EXPECT_EQ(refreshes.back()["snapshotReason"], "recovery");
  // The batch after the gap was never acknowledged; the snapshot re-anchored the gate.
  for (const Json& ack : relay.fromClient("sim_ack")) EXPECT_NE(ack.value("batchSeq", std::int64_t{0}), *dropped);
  EXPECT_FALSE(a.heard("lost"));
  ASSERT_TRUE(waitFor([&] { return a.snapshots.back().snapshotReason == "recovery"; }));
  const std::int64_t baseline = a.snapshots.back().baselineSeq;
  EXPECT_GT(baseline, *dropped);

  // Later batches apply and are acknowledged again.
  b->say("back in step");
  ASSERT_TRUE(waitFor([&] { return a.heard("back in step"); }));
  EXPECT_GT(a.session.lastAckedBatchSeq(), baseline);
  a.session.disconnect();
  b->session.disconnect();
}

TEST(SimLinkOnServer, AReconnectWithTheLastAcknowledgedBatchGetsWhatItMissed) {
  LiveServer server("resume");
  const Account ada = signUp(server, "ada_lovelace", "Ada");
  const Account bram = signUp(server, "bram_stoker", "Bram");
  const Account cleo = signUp(server, "cleo_witness", "Cleo");
  LineRelay relay(server.tcp());
  Player a(ada, "Ada", relay.port(), closedPort());
  auto b = Player::over(Player::Over::tcp, bram, "Bram", server);
  auto c = Player::over(Player::Over::webSocket, cleo, "Cleo", server);
  int restarts = 0;
  a.session.onServerRestarted = [&restarts] { ++restarts; };
  ASSERT_TRUE(a.connect()->ok());
  ASSERT_TRUE(b->connect()->ok());
  ASSERT_TRUE(c->connect()->ok());
  a.session.markGameplayReady();
  b->session.markGameplayReady();
  c->session.markGameplayReady();
  b->say("before");
  ASSERT_TRUE(waitFor([&] { return a.heard("before"); }));
  const std::int64_t acked = a.session.lastAckedBatchSeq();
  ASSERT_GT(acked, 0);
  ASSERT_TRUE(waitFor([&] { return !relay.fromClient("sim_ack").empty(); }));

  // The link drops; the reconnect waits in the relay while Bram speaks.
  relay.holding = true;
  relay.cut();
  ASSERT_TRUE(waitFor([&] { return a.session.recovering; }));
  b->say("while you were away");
  // Cleo, who stayed, hears it: the server has sent it to Ada's session too.
  ASSERT_TRUE(waitFor([&] { return c->heard("while you were away"); }));
  ASSERT_TRUE(waitFor([&] { return relay.fromClient("sim_hello").size() == 2; }));
  const Json hello = relay.fromClient("sim_hello").back();
  EXPECT_GE(hello.value("lastAckedBatchSeq", std::int64_t{0}), acked);
  relay.release();

  ASSERT_TRUE(waitFor([&] { return !a.session.recovering && a.session.isConnected(); }));
  ASSERT_TRUE(waitFor([&] { return a.heard("while you were away"); }));
  const auto catchups = relay.fromServer("sim_catchup");
  ASSERT_EQ(catchups.size(), 1u);
  EXPECT_EQ(catchups[0]["fromBatchSeq"], hello["lastAckedBatchSeq"].get<std::int64_t>() + 1);
  // Nothing is delivered twice, and the same actor came back.
  const auto chats = a.all<sim::ChatEvent>();
  EXPECT_EQ(std::count_if(chats.begin(), chats.end(), [](const auto& c) { return c.text == "before"; }), 1);
  EXPECT_EQ(std::count_if(chats.begin(), chats.end(), [](const auto& c) { return c.text == "while you were away"; }),
            1);
  EXPECT_EQ(a.session.welcomeCount, 2);
  EXPECT_EQ(restarts, 0) << "the same world came back: what it holds is still open";
  EXPECT_GT(a.session.lastAckedBatchSeq(), acked);
  a.session.disconnect();
  b->session.disconnect();
  c->session.disconnect();
}

// A world that stays away longer than the six quick attempts: the link keeps
// trying at the capped pause instead of giving up, finds the restarted world
// on its old ports, and says once that it restarted.
TEST(SimLinkOnServer, AWorldDownPastTheQuickAttemptsIsFoundAgainOnceItRestarts) {
  testing::TempDir dir("restart");
  const server::ServerConfig config{.dataDir = dir.path().string()};
  auto server = std::make_unique<LiveServer>(config);
  const Account ada = signUp(*server, "ada_lovelace", "Ada");
  // A pause unit of 100 ms: the quick six are over in about 2.3 s, the cap is 1.5 s.
  Player a(ada, "Ada", server->tcp(), closedPort(), {.helloTimeoutMs = 6000, .backoffUnitMs = 100});
  int restarts = 0;
  a.session.onServerRestarted = [&restarts] { ++restarts; };
  ASSERT_TRUE(a.connect()->ok());
  a.session.markGameplayReady();

  const LiveServer::Ports ports = server->ports();
  server.reset();
  ASSERT_TRUE(waitFor([&] { return a.session.reconnectAttempt > kQuickReconnectAttempts + 1; }, 15000))
      << a.session.reconnectAttempt;
  EXPECT_TRUE(a.session.recovering);
  EXPECT_FALSE(a.session.linkLost) << "the link gave up after the quick attempts";
  EXPECT_EQ(restarts, 0);

  server = std::make_unique<LiveServer>(config, ports);
  ASSERT_TRUE(waitFor([&] { return !a.session.recovering && a.session.isConnected(); }, 20000))
      << a.session.lastError.value_or("");
  EXPECT_EQ(a.session.welcomeCount, 2);
  EXPECT_EQ(a.session.reconnectAttempt, 0);
  EXPECT_EQ(restarts, 1);
  a.session.disconnect();
}

TEST(SimLinkOnServer, AFullWorldQueuesTheLoginUntilAPlaceFrees) {
  LiveServer server("queue", {.maxPlayers = 1, .loginRetryAfterMs = 100});
  const Account ada = signUp(server, "ada_lovelace", "Ada");
  const Account bram = signUp(server, "bram_stoker", "Bram");
  auto a = Player::over(Player::Over::tcp, ada, "Ada", server);
  auto b = Player::over(Player::Over::webSocket, bram, "Bram", server);
  ASSERT_TRUE(a->connect()->ok());
  const auto queued = b->connect();
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->outcome, SimConnectOutcome::loginQueued) << queued->error.toStdString();
  ASSERT_TRUE(queued->queue);
  EXPECT_EQ(queued->queue->queuePosition, 1);
  EXPECT_FALSE(b->session.sessionActive);

  int attempts = 0;
  std::optional<bool> admitted;
  LoginQueueWaiter waiter(
      [&](std::function<void(SimConnectResult)> done) {
        ++attempts;
        b->session.connect(b->options, std::move(done));
      },
      *queued->queue, [&](std::function<void()> done) { b->session.leaveLoginQueue(b->options, std::move(done)); });
  waiter.run([&](bool in, const SimConnectResult&) { admitted = in; });
  // Still full: the waiter keeps its place by retrying.
  ASSERT_TRUE(waitFor([&] { return attempts >= 2; }));
  EXPECT_FALSE(admitted);

  std::optional<std::optional<std::string>> logout;
  a->session.requestLogout([&](std::optional<std::string> refusal) { logout = refusal; });
  ASSERT_TRUE(waitFor([&] { return logout.has_value(); }));
  EXPECT_FALSE(*logout);
  a->session.disconnect();
  ASSERT_TRUE(waitFor([&] { return admitted.has_value(); }));
  EXPECT_TRUE(*admitted);
  EXPECT_TRUE(b->session.isConnected());
  EXPECT_TRUE(b->session.actorId.has_value());
  b->session.disconnect();
}

// The world closes the link after it lets a character go; the link took
// that close for a lost connection and signed the character in again, so it
// held the world's one place and could not be deleted.
TEST(SimLinkOnServer, AnAcceptedLogoutEndsTheSessionAndTheClosedLinkIsNotRecovered) {
  LiveServer server("logout", {.maxPlayers = 1});
  const Account ada = signUp(server, "ada_lovelace", "Ada");
  const Account bram = signUp(server, "bram_stoker", "Bram");
  auto a = Player::over(Player::Over::tcp, ada, "Ada", server);
  ASSERT_TRUE(a->connect()->ok());
  bool closed = false;
  a->session.onDisconnected = [&] { closed = true; };
  std::optional<std::optional<std::string>> logout;
  a->session.requestLogout([&](std::optional<std::string> refusal) { logout = refusal; });
  ASSERT_TRUE(waitFor([&] { return logout.has_value(); }));
  EXPECT_FALSE(*logout) << **logout;
  // Nobody disconnects here: the server's own close is what ends the link.
  ASSERT_TRUE(waitFor([&] { return closed; }));
  EXPECT_FALSE(a->session.recovering);
  EXPECT_FALSE(a->session.sessionActive);
  EXPECT_FALSE(a->session.isConnected());
  // The place is free for the next player.
  auto b = Player::over(Player::Over::tcp, bram, "Bram", server);
  const auto entered = b->connect();
  ASSERT_TRUE(entered);
  EXPECT_TRUE(entered->ok()) << entered->error.toStdString();
  EXPECT_FALSE(a->session.isConnected());
  b->session.disconnect();
}

TEST(SimLinkOnServer, TheServersCombatSheetAndSpellEffectsTravelThroughTheLink) {
  LiveServer server("sheet");
  const Account ada = signUp(server, "ada_lovelace", "Ada");
  const Account bram = signUp(server, "bram_stoker", "Bram");
  auto a = Player::over(Player::Over::tcp, ada, "Ada", server);
  auto b = Player::over(Player::Over::webSocket, bram, "Bram", server);
  AuthoritativeCombatDisplayState display;
  display.networked = [&] { return a->session.isConnected(); };
  // As the bridge does: the local player's combat state feeds the display.
  a->session.onEvents = [&](const std::vector<sim::SimEvent>& batch) {
    for (const auto& e : batch) {
      if (const auto* state = e.as<sim::CombatStateEvent>(); state && state->actorId == a->session.actorId) {
        display.applyCombatState(*state);
      }
    }
  };
  std::vector<Json> effects;
  b->session.onSpellFx = [&](const Json& fx) { effects.push_back(fx); };
  a->session.publishSpellFx(Json{{"kind", "arrow"}});  // not connected yet: nothing goes out
  ASSERT_TRUE(a->connect()->ok());
  ASSERT_TRUE(b->connect()->ok());
  a->session.markGameplayReady();
  b->session.markGameplayReady();
  EXPECT_TRUE(display.isNetworkedAuthoritative());

  // As the game's link does when the character panel opens.
  a->session.requestCombatState();
  ASSERT_TRUE(waitFor([&] { return display.sheet.has_value(); }));
  EXPECT_EQ(display.sheet->peerId, *a->session.actorId);
  EXPECT_GE(display.sheet->level, 1);
  EXPECT_GE(display.sheet->totalDamage, 1);

  // As the world mirror does for each effect of the local player.
  a->session.publishSpellFx(Json{{"kind", "arrow"}, {"toX", 3}});
  ASSERT_TRUE(waitFor([&] { return !effects.empty(); }));
  EXPECT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].value("kind", ""), "arrow");
  EXPECT_EQ(effects[0].value("peerId", ""), *a->session.actorId);
  a->session.disconnect();
  b->session.disconnect();
}

TEST(SimLinkOnServer, AFriendRequestIsSentAcceptedAndBothSeeTheFriendOnline) {
  LiveServer server("friends");
  const Account ada = signUp(server, "ada_lovelace", "Ada");
  const Account bram = signUp(server, "bram_stoker", "Bram");
  auto a = Player::over(Player::Over::tcp, ada, "Ada", server);
  auto b = Player::over(Player::Over::webSocket, bram, "Bram", server);
  std::vector<Json> adaSocial, bramSocial;
  a->session.onSocialSnapshot = [&](const Json& s) { adaSocial.push_back(s); };
  a->session.onSocialUpdate = [&](const Json& s) { adaSocial.push_back(s); };
  b->session.onSocialSnapshot = [&](const Json& s) { bramSocial.push_back(s); };
  b->session.onSocialUpdate = [&](const Json& s) { bramSocial.push_back(s); };
  ASSERT_TRUE(a->connect()->ok());
  ASSERT_TRUE(b->connect()->ok());
  // Each sign-in is answered with the account's friendships, empty at first.
  ASSERT_TRUE(waitFor([&] { return !adaSocial.empty() && !bramSocial.empty(); }));
  EXPECT_TRUE(adaSocial.back()["friends"].empty());

  const auto ask = [](Player& p, const std::string& action, const std::string& id, SocialRequestTargets targets) {
    std::optional<std::optional<std::string>> answer;
    p.session.sendSocialRequest(action, id, targets, [&answer](std::optional<std::string> r) { answer = r; });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    return answer.value_or(std::string("no answer"));
  };
  // The target is named by its actor; an account id from the client is refused.
  EXPECT_EQ(ask(*a, "send", "s0", {.targetAccountId = std::string("acc-anyone")}),
            std::optional<std::string>("targetAccountId is server-derived"));
  EXPECT_EQ(ask(*a, "send", "s1", {.targetActorId = *b->session.actorId}), std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !bramSocial.back()["incoming"].empty(); }));
  const std::string requestId = bramSocial.back()["incoming"][0]["id"];
  EXPECT_EQ(bramSocial.back()["incoming"][0]["fromDisplayName"], "Ada");
  EXPECT_EQ(ask(*a, "send", "s2", {.targetActorId = *b->session.actorId}),
            std::optional<std::string>("Request already pending"));
  EXPECT_EQ(ask(*a, "accept", "a0", {.requestId = requestId}), std::optional<std::string>("request not found"));

  EXPECT_EQ(ask(*b, "accept", "a1", {.requestId = requestId}), std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !adaSocial.back()["friends"].empty(); }));
  EXPECT_EQ(adaSocial.back()["friends"][0]["displayName"], "Bram");
  EXPECT_EQ(bramSocial.back()["friends"][0]["displayName"], "Ada");
  EXPECT_EQ(adaSocial.back()["onlineAccountIds"].size(), 1u);

  // Bram leaves: Ada is told her friend went offline.
  std::optional<std::optional<std::string>> logout;
  b->session.requestLogout([&](std::optional<std::string> r) { logout = r; });
  ASSERT_TRUE(waitFor([&] { return logout.has_value(); }));
  ASSERT_TRUE(waitFor([&] { return !adaSocial.back().contains("onlineAccountIds"); }));
  EXPECT_EQ(adaSocial.back()["friends"].size(), 1u);
  a->session.disconnect();
  b->session.disconnect();
}

TEST(SimLinkOnServer, AForgedTokenEndsTheConnectWithTheServersText) {
  LiveServer server("forged");
  Account ada = signUp(server, "ada_lovelace", "Ada");
  ada.token[ada.token.size() - 3] = ada.token[ada.token.size() - 3] == QLatin1Char('A') ? 'B' : 'A';
  auto a = Player::over(Player::Over::tcp, ada, "Ada", server);
  const auto r = a->connect();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outcome, SimConnectOutcome::failed);
  EXPECT_EQ(r->error, "invalid token");
  EXPECT_FALSE(a->session.sessionActive);
  EXPECT_FALSE(a->session.actorId.has_value());
}

}  // namespace
}  // namespace quill::client
