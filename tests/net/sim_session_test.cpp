// The simulation link against a scripted sim server on loopback, over TCP
// lines and over WebSocket.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "client/core/preferences.h"
#include "net/login_queue_waiter.h"
#include "net/relay_connector.h"
#include "net/sim_session.h"
#include "net/transports.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/wire_parse.h"

#include "tests/net/qt_event_loop.h"
#include "tests/support/held_port.h"

namespace quill::client {
namespace {

using sim::wire::Json;

using nettest::qtApp;
using nettest::waitFor;

// A sim server speaking one JSON object per line; it records what it gets
// and answers through the test.
class LineSimServer {
 public:
  // The application object has to exist before the sockets are used, hence qtApp() first. Port 0
  // lets the system pick a free port, which port() reads back, so no fixed number can clash.
  LineSimServer() {
    qtApp();
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so the loop takes them all. The
      // newest becomes the target of send(), which is how a test keeps talking to the link after
      // it reconnects.
      while (auto* s = server.nextPendingConnection()) {
        client = s;
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
          // TCP keeps no message borders: one read may hold half a line or several. Whole lines
          // are cut off and parsed, and the rest waits for the next read; after {"t":"a"}\n{"t"
          // one message is stored and {"t" stays in the buffer.
          buffer += s->readAll().toStdString();
          std::size_t nl;
          while ((nl = buffer.find('\n')) != std::string::npos) {
            received.push_back(sim::wire::parseWireJson(buffer.substr(0, nl)));
            buffer.erase(0, nl + 1);
          }
        });
      }
    });
  }
  // Needs a connection already taken, as client is null until then. The tests wait for a message
  // from the link, mostly its sim_hello, before they send.
  void send(const Json& m) {
    const std::string text = sim::wire::dumpWireJson(m) + "\n";
    client->write(text.data(), static_cast<qint64>(text.size()));
  }
  // The defaults describe a server that lets this client in. Tests change the epoch to play a
  // restarted server, or raise minVersion to turn the client away.
  void welcome(const std::string& epoch = "e1", std::int64_t tick = 10, std::int64_t minVersion = 1) {
    send(Json{{"t", "sim_welcome"}, {"minClientSimVersion", minVersion}, {"simEpoch", epoch}, {"tick", tick},
              {"actorId", "p1"}, {"shardId", "world-1"}});
  }
  // Returns copies in order of arrival, so a result stays usable after a test clears the received
  // list.
  std::vector<Json> ofType(const std::string& t) const {
    std::vector<Json> out;
    for (const auto& m : received) {
      if (m.value("t", "") == t) out.push_back(m);
    }
    return out;
  }
  bool got(const std::string& t) const { return !ofType(t).empty(); }
  int port() const { return server.serverPort(); }

  QTcpServer server;
  // Owned by the server, which is the parent of the sockets it hands out; not to be deleted here.
  QTcpSocket* client = nullptr;
  std::string buffer;
  // Grows over the whole test and across connections. A test that waits for a second message of
  // some type must clear it first or compare counts, or the earlier message ends the wait at once.
  std::vector<Json> received;
};

// A session with its own preferences, set up to reach the given server. The preferences are
// declared before the session because the session is built with their address and must be
// destroyed before them.
struct Link {
  explicit Link(LineSimServer& server, SimSessionTimings timings = {}) : session(&prefs, timings) {
    session.publicOrigin = [] { return std::optional<QUrl>(); };
    options.characterId = "chr-1";
    options.name = "Wren";
    options.token = "tok";
    // The two numbers are the TCP port and then the WebSocket port. The scripted server speaks
    // plain TCP lines, so only the first one leads to it.
    options.endpoint = SimEndpoint{"world-1", "127.0.0.1", server.port(), 1};
  }
  void connect() {
    // Without the reset, a wait for the answer to a second connect would be met by the answer to
    // the first.
    result.reset();
    session.connect(options, [this](SimConnectResult r) { result = r; });
  }
  MemoryPreferences prefs;
  SimSession session;
  SimConnectOptions options;
  std::optional<SimConnectResult> result;
};

// Walks one session from hello to logout: nothing counts as connected before the welcome, batches
// are taken only in sequence, bad frames do not end the link, and leaving saves before it logs
// out.
TEST(SimLink, HelloWelcomeEventsAcksAndTheGate) {
  LineSimServer server;
  Link link(server);
  std::vector<std::vector<sim::SimEvent>> delivered;
  link.session.onEvents = [&](const std::vector<sim::SimEvent>& e) { delivered.push_back(e); };
  link.connect();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  const Json hello = server.ofType("sim_hello")[0];
  std::vector<std::string> keys;
  // The keys are compared in the order they were written, so this fixes the order of the hello as
  // well as its content. A first hello carries no acknowledged batch or tick.
  for (auto it = hello.begin(); it != hello.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"t", "clientSimVersion", "name", "shardId", "token", "characterId"}));
  EXPECT_EQ(link.session.sessionActive, true);
  EXPECT_FALSE(link.session.isConnected());
  link.session.sendIntent(sim::SimIntent(sim::HeartbeatIntent{.actorId = "x"}));  // before the welcome: dropped

  server.welcome();
  ASSERT_TRUE(waitFor([&] { return link.result.has_value(); }));
  ASSERT_TRUE(link.result->ok()) << link.result->error.toStdString();
  EXPECT_TRUE(link.session.isConnected());
  EXPECT_EQ(link.session.actorId, "p1");

  // Made with the codec's own encoder, so the batches below carry an event the link can decode and
  // can be turned down only for their number.
  const Json ack = Json::parse(sim::simEventToWireText(sim::SimEvent(sim::HeartbeatAckEvent{.actorId = "p1"})));
  // 5 is taken as the starting point and 6 follows it. The second 6 and the 4 are old and are
  // neither delivered nor acknowledged. 8 leaves out 7, so it is held back too and the link asks
  // for a refresh.
  for (const std::int64_t seq : {5, 6, 6, 4, 8}) {
    server.send(Json{{"t", "sim_events"}, {"tick", 20 + seq}, {"batchSeq", seq}, {"events", Json::array({ack})}});
  }
  ASSERT_TRUE(waitFor([&] { return server.got("sim_refresh"); }));
  // A condition that is never met just runs the event loop for 100 ms. An extra ack or refresh
  // would arrive in that time, which gives the exact counts below their meaning.
  waitFor([] { return false; }, 100);
  const auto acks = server.ofType("sim_ack");
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0]["batchSeq"], 5);
  EXPECT_EQ(acks[1]["batchSeq"], 6);
  // The ack repeats the tick of its own batch: 20 + 6 = 26.
  EXPECT_EQ(acks[1]["tick"], 26);
  const auto refresh = server.ofType("sim_refresh");
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0]["snapshotReason"], "recovery");
  EXPECT_EQ(delivered.size(), 2u);
  EXPECT_EQ(link.session.lastAckedBatchSeq(), 6);

  // Intents travel with their type inside "sim_intent"; malformed frames are dropped, not fatal.
  link.session.sendIntent(sim::SimIntent(sim::HeartbeatIntent{.actorId = "p1"}));
  // 7 is the number due after 6, so the sequence gives no reason to refuse this frame; only its
  // events value does.
  server.send(Json{{"t", "sim_events"}, {"batchSeq", 7}, {"events", "not a list"}});
  // Written by hand because a Json object cannot be relied on to hold the same key twice, and the
  // repeated "t" is the point of the frame.
  const std::string junk = "{\"t\":\"sim_events\",\"t\":\"sim_welcome\"}\n";
  server.client->write(junk.data(), static_cast<qint64>(junk.size()));
  ASSERT_TRUE(waitFor([&] { return server.ofType("sim_intent").size() >= 2; }));
  EXPECT_TRUE(link.session.isConnected());

  // Leaving: a checkpoint first, then the logout, on the old transport.
  bool disconnected = false;
  // Set before disconnect() so that the end cannot be missed. The session finishes only as the
  // event loop runs, through the checkpoint, its ack and the logout.
  link.session.onDisconnected = [&] { disconnected = true; };
  link.session.disconnect();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_checkpoint"); }));
  server.send(Json{{"t", "sim_checkpoint_ack"}});
  ASSERT_TRUE(waitFor([&] { return server.got("sim_logout"); }));
  ASSERT_TRUE(waitFor([&] { return disconnected; }));
  EXPECT_FALSE(link.session.sessionActive);
}

// Two ways to be turned away, on the same session: a full world gives a place in the queue, and a
// server that asks for a newer client ends the attempt. Neither leaves the session active.
TEST(SimLink, AQueuedLoginAndAClientTooOld) {
  LineSimServer server;
  Link link(server);
  link.connect();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  server.send(Json{{"t", "sim_error"}, {"message", "world is full"}, {"code", "login_queued"},
                   {"queuePosition", 3}, {"queueLength", 40}, {"retryAfterMs", 5000}});
  ASSERT_TRUE(waitFor([&] { return link.result.has_value(); }));
  EXPECT_EQ(link.result->outcome, SimConnectOutcome::loginQueued);
  ASSERT_TRUE(link.result->queue);
  EXPECT_EQ(link.result->queue->queuePosition, 3);
  EXPECT_FALSE(link.session.sessionActive);

  // Drops the first hello, so the wait below can be ended only by the one from the second attempt.
  server.received.clear();
  link.connect();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  // The default minimum of 1 admits this client in the other tests, so 2 is the lowest value that
  // refuses it.
  server.welcome("e1", 10, 2);
  ASSERT_TRUE(waitFor([&] { return link.result.has_value(); }));
  EXPECT_EQ(link.result->outcome, SimConnectOutcome::clientUpdateRequired);
  EXPECT_EQ(link.session.lastError, kClientUpdateRequiredText);
  EXPECT_FALSE(link.session.sessionActive);
  // Being refused is not the same as losing a link that was up, and the session keeps the two
  // apart.
  EXPECT_FALSE(link.session.linkLost);
}

// A refused logout leaves the session able to ask again, and an accepted one is remembered, so
// closing the link afterwards sends neither a checkpoint nor another logout.
TEST(SimLink, LogoutRefusedThenAcknowledged) {
  LineSimServer server;
  Link link(server);
  link.connect();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  server.welcome();
  ASSERT_TRUE(waitFor([&] { return link.result.has_value(); }));
  std::vector<std::optional<std::string>> answers;
  link.session.requestLogout([&](std::optional<std::string> r) { answers.push_back(r); });
  // Asked while the first request is still open: it joins that request, so one sim_logout goes out
  // and the one refusal answers both callbacks.
  link.session.requestLogout([&](std::optional<std::string> r) { answers.push_back(r); });
  ASSERT_TRUE(waitFor([&] { return server.got("sim_logout"); }));
  server.send(Json{{"t", "sim_error"}, {"message", "Cannot log out while fight status is active."},
                   {"code", "logout_rejected"}});
  ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0], "Cannot log out while fight status is active.");
  EXPECT_EQ(server.ofType("sim_logout").size(), 1u);

  // The outer optional tells whether the callback ran, the inner one holds the reason for a
  // refusal. A plain optional could not tell "no answer yet" from "accepted".
  std::optional<std::optional<std::string>> second;
  link.session.requestLogout([&](std::optional<std::string> r) { second = r; });
  // The count is 2 because the refused request is still in the received list.
  ASSERT_TRUE(waitFor([&] { return server.ofType("sim_logout").size() == 2; }));
  server.send(Json{{"t", "sim_logout_ack"}});
  ASSERT_TRUE(waitFor([&] { return second.has_value(); }));
  EXPECT_FALSE(*second);
  // An acknowledged logout is not repeated when the link closes.
  link.session.disconnect();
  // Time for an unwanted checkpoint or logout to reach the server before the checks that there was
  // none.
  waitFor([] { return false; }, 100);
  EXPECT_EQ(server.ofType("sim_logout").size(), 2u);
  EXPECT_FALSE(server.got("sim_checkpoint"));
}

// Answers find their callback by clientRequestId, so an id can be in use by only one open request
// at a time.
TEST(SimLink, SocialRequestsMatchTheirAnswers) {
  LineSimServer server;
  Link link(server);
  link.connect();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  server.welcome();
  ASSERT_TRUE(waitFor([&] { return link.result.has_value(); }));
  std::optional<std::optional<std::string>> first, dup;
  link.session.sendSocialRequest("send", "c1", {.targetActorId = std::string("p2")},
                                 [&](std::optional<std::string> r) { first = r; });
  link.session.sendSocialRequest("send", "c1", {}, [&](std::optional<std::string> r) { dup = r; });
  // Checked without running the event loop: a duplicate is refused inside the call itself and
  // never reaches the server, while the first request stays open.
  EXPECT_EQ(dup, std::optional<std::string>("Duplicate clientRequestId"));
  ASSERT_TRUE(waitFor([&] { return server.got("sim_social_request"); }));
  EXPECT_EQ(server.ofType("sim_social_request").size(), 1u);
  server.send(Json{{"t", "sim_social"}, {"kind", "error"}, {"clientRequestId", "c1"}, {"message", "no such player"}});
  ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
  EXPECT_EQ(*first, "no such player");
}

// After a dropped connection the session dials again by itself and tells the server how far it had
// got, so that the stream can go on from there.
TEST(SimLink, ReconnectsAfterTheTransportClosesWithItsAcks) {
  LineSimServer server;
  // A short back-off unit keeps the reconnect well inside the time the waits allow.
  Link link(server, {.backoffUnitMs = 50});
  link.connect();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  server.welcome();
  ASSERT_TRUE(waitFor([&] { return link.result.has_value(); }));
  // A batch without events still counts in the sequence and is acknowledged, which gives the link
  // a position to report later.
  server.send(Json{{"t", "sim_events"}, {"tick", 30}, {"batchSeq", 3}, {"events", Json::array()}});
  ASSERT_TRUE(waitFor([&] { return server.got("sim_ack"); }));
  // Cleared before the connection is dropped, so that the hello waited for next is the one sent on
  // the new connection. By then the server's client pointer is the new socket as well, and
  // welcome() goes to it.
  server.received.clear();
  server.client->disconnectFromHost();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  EXPECT_TRUE(link.session.recovering);
  const Json hello = server.ofType("sim_hello")[0];
  EXPECT_EQ(hello["lastAckedBatchSeq"], 3);
  EXPECT_EQ(hello["lastAckedTick"], 30);
  // The same epoch "e1" as before: the server is still the run that the acknowledged numbers
  // belong to.
  server.welcome();
  ASSERT_TRUE(waitFor([&] { return !link.session.recovering && link.session.isConnected(); }));
  ASSERT_TRUE(waitFor([&] { return server.got("sim_refresh"); }));
  link.session.disconnect();
}

// The counterpart of the reconnect above with a changed epoch: batch numbers count within one run
// of the server, so keeping 3 would make the link take the new run's first batches for old ones.
TEST(SimLink, AnotherRunOfTheServerForgetsWhatTheLinkAcknowledged) {
  LineSimServer server;
  Link link(server, {.backoffUnitMs = 50});
  link.connect();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  server.welcome();
  ASSERT_TRUE(waitFor([&] { return link.result.has_value(); }));
  server.send(Json{{"t", "sim_events"}, {"tick", 30}, {"batchSeq", 3}, {"events", Json::array()}});
  // Waits on the session's own record, since that is the value which must be seen to go from 3
  // back to 0.
  ASSERT_TRUE(waitFor([&] { return link.session.lastAckedBatchSeq() == 3; }));
  server.received.clear();
  server.client->disconnectFromHost();
  ASSERT_TRUE(waitFor([&] { return server.got("sim_hello"); }));
  // Another run of the server: what the link had acknowledged means nothing to it.
  server.welcome("e2", 40);
  ASSERT_TRUE(waitFor([&] { return !link.session.recovering && link.session.isConnected(); }));
  EXPECT_EQ(link.session.lastAckedBatchSeq(), 0);
  EXPECT_EQ(link.session.lastAckedTick(), 0);
  link.session.disconnect();
}

// A WebSocket connect that a listener takes but never answers fails with
// its own words: on its time-out, or at once when it is given up by a
// disconnect or by a second connect; neither says the link closed.
TEST(SimLink, AWebSocketConnectThatIsNeverAnsweredSaysWhyItFailed) {
  qtApp();
  // A bare TCP server: it accepts the connection but never replies to the WebSocket handshake, so
  // the connect stays half done.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // Keeps the accepted sockets open. If they were closed, the connect would fail for that reason
  // instead of those under test.
  std::vector<std::unique_ptr<QTcpSocket>> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = silent.nextPendingConnection()) held.emplace_back(s);
  });
  const QUrl uri(QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort()));
  enum class Then { wait, disconnect, connectAgain };
  struct Case {
    const char* what;
    int timeoutMs;
    Then then;
    const char* error;
  };
  const Case cases[] = {
      {"the time-out runs out", 300, Then::wait, "WebSocket connect timed out"},
      {"a disconnect gives it up", 20000, Then::disconnect, "Connection cancelled"},
      {"another connect gives it up", 20000, Then::connectAgain, "Connection cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WebSocketTransport transport;
    bool closed = false;
    transport.onClosed = [&] { closed = true; };
    // As with the logout answers, the outer optional records that the callback ran and the inner
    // one holds the error; an empty inner value would mean a connected link.
    std::optional<std::optional<QString>> first;
    transport.connectTo(uri, c.timeoutMs, [&](std::optional<QString> error) { first = error; });
    // The TCP connection has been accepted at this point, so the connect is given up in the middle
    // of its handshake and not before it began.
    ASSERT_TRUE(waitFor([&] { return !held.empty(); }));
    if (c.then == Then::disconnect) transport.disconnect();
    // The second connect has a callback of its own that ignores its result, so only the first
    // connect can set the value checked below.
    if (c.then == Then::connectAgain) transport.connectTo(uri, 300, [](std::optional<QString>) {});
    ASSERT_TRUE(waitFor([&] { return first.has_value(); }, 5000));
    ASSERT_TRUE(first->has_value()) << "a connect never answered is not a link";
    EXPECT_EQ(**first, QString::fromUtf8(c.error));
    EXPECT_FALSE(transport.isConnected());
    EXPECT_FALSE(closed);
    transport.disconnect();
    // Empties the list so that the next case waits for a connection of its own.
    held.clear();
  }
}

// With no server on the TCP port, the session goes on to the WebSocket port of the same endpoint
// and does its hello and welcome there.
TEST(SimLink, FallsBackFromTcpToWebSocketOnLoopback) {
  qtApp();
  QWebSocketServer ws(QStringLiteral("sim"), QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(ws.listen(QHostAddress::LocalHost, 0));
  std::vector<Json> received;
  // The web socket server hands its connections over unowned (unlike a TCP
  // server, it does not parent them): the test deletes its peer.
  std::unique_ptr<QWebSocket> peer;
  QObject::connect(&ws, &QWebSocketServer::newConnection, [&] {
    peer.reset(ws.nextPendingConnection());
    QObject::connect(peer.get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
      received.push_back(sim::wire::parseWireJson(text.toStdString()));
    });
  });
  const testing::HeldPort closed;
  const int deadPort = closed.port();

  MemoryPreferences prefs;
  SimSession session(&prefs);
  session.publicOrigin = [] { return std::optional<QUrl>(); };
  std::optional<SimConnectResult> result;
  session.connect({.name = "Wren", .endpoint = SimEndpoint{"world-1", "127.0.0.1", deadPort, ws.serverPort()}},
                  [&](SimConnectResult r) { result = r; });
  ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
  EXPECT_EQ(received[0]["t"], "sim_hello");
  // On a WebSocket each message is a frame, so no newline ends it. This welcome names neither an
  // epoch nor a minimum version, and the link accepts it without them.
  peer->sendTextMessage(R"({"t":"sim_welcome","actorId":"p9","shardId":"world-1","tick":1})");
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_TRUE(result->ok()) << result->error.toStdString();
  EXPECT_EQ(session.actorId, "p9");
  session.disconnect();
}

// When both ports fail, the error lists the TCP and the WebSocket address that were tried, and the
// session keeps the same text in lastError.
TEST(SimLink, NothingListeningNamesEveryCandidate) {
  qtApp();
  const testing::HeldPort closed;
  const int deadPort = closed.port();
  MemoryPreferences prefs;
  SimSession session(&prefs);
  session.publicOrigin = [] { return std::optional<QUrl>(); };
  std::optional<SimConnectResult> result;
  session.connect({.name = "Wren", .endpoint = SimEndpoint{"world-1", "127.0.0.1", deadPort, deadPort}},
                  [&](SimConnectResult r) { result = r; });
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(result->outcome, SimConnectOutcome::failed);
  EXPECT_TRUE(result->error.startsWith("Could not connect to sim at 127.0.0.1 (tcp://127.0.0.1:")) << result->error.toStdString();
  EXPECT_TRUE(result->error.contains("ws://127.0.0.1:"));
  EXPECT_EQ(session.lastError, result->error.toStdString());
  EXPECT_FALSE(session.sessionActive);
}

// Static storage because Qt's message handler is a plain function pointer: the lambda installed
// below cannot capture a local list.
std::vector<std::string>& relayLogLines() {
  static std::vector<std::string> lines;
  return lines;
}

// A relay link over a WebSocket says in the log how it ended, by the peer's
// close or by an error, and which message its handler failed on; the
// messages after a failed one still arrive.
TEST(RelayLink, AWebSocketLinkLogsHowItEndedAndAMessageItsHandlerFailedOn) {
  qtApp();
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "aborted" : "closed");
    QWebSocketServer ws(QStringLiteral("relay"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(ws.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<QWebSocket> peer;
    QObject::connect(&ws, &QWebSocketServer::newConnection, [&] { peer.reset(ws.nextPendingConnection()); });
    const testing::HeldPort closed;
    const int deadPort = closed.port();
    std::optional<SimTransportResult> result;
    connectRelayTransport(
        RelayAddress{.host = QStringLiteral("127.0.0.1"), .tcpPort = deadPort, .wsPort = ws.serverPort()}, 5000,
        [&](SimTransportResult r) { result = std::move(r); });
    // Both ends are waited for, because the client may learn that it is connected before the
    // server's signal has handed over the peer.
    ASSERT_TRUE(waitFor([&] { return result.has_value() && peer != nullptr; }));
    ASSERT_TRUE(result->transport) << result->error.toStdString();
    std::vector<std::string> got;
    int ends = 0;
    result->transport->onMessage = [&](std::string_view text) {
      if (text == "boom") throw std::runtime_error("unreadable");
      got.emplace_back(text);
    };
    result->transport->onClosed = [&] { ++ends; };
    // Removes the lines of the round before, so that the count of two below covers this round
    // alone.
    relayLogLines().clear();
    // While this handler is installed, messages without the prefix are swallowed. The former
    // handler is kept so that it can be put back.
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
      if (m.startsWith(QStringLiteral("WsRelayTransport"))) relayLogLines().push_back(m.toStdString());
    });
    peer->sendTextMessage(QStringLiteral("boom"));
    peer->sendTextMessage(QStringLiteral(R"({"t":"ok"})"));
    // The outcome is stored and asserted later: a failing ASSERT returns from the test at once and
    // would leave the handler above installed for the tests that follow.
    const bool delivered = waitFor([&] { return got.size() == 1; });
    // close() goes through the WebSocket closing handshake, while abort() drops the connection
    // without it. The link reports the first as closed and the second as an error.
    abort ? peer->abort() : peer->close();
    const bool ended = waitFor([&] { return ends == 1; });
    qInstallMessageHandler(before);
    ASSERT_TRUE(delivered);
    ASSERT_TRUE(ended);
    EXPECT_EQ(got[0], R"({"t":"ok"})");
    const std::string uri = "ws://127.0.0.1:" + std::to_string(ws.serverPort());
    // One line for the failed message and one for the end, so an abort must not be logged as an
    // error and as a close both.
    ASSERT_EQ(relayLogLines().size(), 2u);
    EXPECT_EQ(relayLogLines()[0], "WsRelayTransport failed to handle message: unreadable");
    if (abort) {
      // Only the start is compared, since the error text after it comes from the socket layer.
      EXPECT_TRUE(relayLogLines()[1].starts_with("WsRelayTransport error uri=" + uri + " error="))
          << relayLogLines()[1];
    } else {
      EXPECT_EQ(relayLogLines()[1], "WsRelayTransport closed uri=" + uri);
    }
    // Destroys the transport while the variables its handlers refer to still exist; they are
    // declared after the result and would otherwise go first.
    result->transport.reset();
  }
}

// The waiter tries again after each delay until it is let in, or gives up its place when
// cancelled. The two callbacks count attempts and departures, so each path can be told from the
// other.
TEST(LoginQueue, RetriesWithTheNewDelayAndLeavesWhenCancelled) {
  qtApp();
  int attempts = 0, leaves = 0;
  std::optional<bool> admitted;
  LoginQueueWaiter waiter(
      [&](std::function<void(SimConnectResult)> done) {
        ++attempts;
        if (attempts == 1) {
          // The first retry is queued again, with a new place of 3 out of 40 and a delay of 30 ms;
          // the second is admitted. That makes two attempts, and status() shows place 3 instead of
          // the 5 it started with.
          done({SimConnectOutcome::loginQueued, "world is full", sim::LoginQueueStatus{3, 40, 30}});
        } else {
          done({SimConnectOutcome::connected, {}, {}});
        }
      },
      sim::LoginQueueStatus{5, 50, 30},
      [&](std::function<void()> done) {
        ++leaves;
        done();
      });
  waiter.run([&](bool in, const SimConnectResult&) { admitted = in; });
  ASSERT_TRUE(waitFor([&] { return admitted.has_value(); }));
  EXPECT_TRUE(*admitted);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(waiter.status().queuePosition, 3);
  // Being admitted ends the wait without giving up a place in the queue.
  EXPECT_EQ(leaves, 0);

  int lateAttempts = 0;
  std::optional<bool> left;
  LoginQueueWaiter cancelled([&](std::function<void(SimConnectResult)>) { ++lateAttempts; },
                             sim::LoginQueueStatus{1, 1, 15'000}, [&](std::function<void()> done) {
                               ++leaves;
                               done();
                             });
  cancelled.run([&](bool in, const SimConnectResult&) { left = in; });
  cancelled.cancel();
  ASSERT_TRUE(waitFor([&] { return left.has_value(); }));
  EXPECT_FALSE(*left);
  EXPECT_EQ(lateAttempts, 0);
  // The counter is shared with the first waiter, which left it at 0, so this one departure belongs
  // to the cancelled waiter.
  EXPECT_EQ(leaves, 1);
}

}  // namespace
}  // namespace quill::client
