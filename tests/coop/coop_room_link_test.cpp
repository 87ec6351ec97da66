// The client's co-op room through the relay the server serves: the
// handshake over either transport, chunked frames put together whole, the
// bounds on what a peer can make a client buffer, and the refusals a player
// is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "save/coop_room_link.h"
#include "server_net/loopback_players.h"
#include "sim/protocol/wire_parse.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using sim::wire::Json;
using testsupport::waitForWithDeletes;

// Drives the client's room link against a live relay server, and against small local servers that
// play a relay which is silent, hangs up, refuses the connection or answers with an error. An
// opener takes the address, token and options, and reports once through a callback, whose result
// is kept in this struct. Tests then set handlers on the opened room, send from one side and run
// the event loop until the other side has what is expected. Some tests speak the relay's line
// protocol by hand as host, to send chunks the link would not produce itself.
struct Opened {
  std::unique_ptr<CoopRoom> room;
  std::optional<std::string> error;
  // Kept apart from the other two so that a wait can tell an opener still at work from one that
  // has reported.
  bool answered = false;
};

// Members are built in the order declared and destroyed in reverse, so the server is running
// before the sign-ups call it and outlives both players.
class CoopRoomLinkOnRelay : public ::testing::Test {
 protected:
  quill::testing::LiveServer server{"coop-link-server"};
  quill::testing::Player ada = quill::testing::signUp(server.http(), "linkada", "Ada");
  quill::testing::Player bea = quill::testing::signUp(server.http(), "linkbea", "Bea");

  [[nodiscard]] RelayAddress address(bool webSocketOnly = false) const {
    // Port 1 refuses at once on loopback, so the WebSocket candidate is the one that connects.
    return RelayAddress{.host = QStringLiteral("127.0.0.1"),
                        .tcpPort = webSocketOnly ? 1 : server.relayTcp(),
                        .wsPort = server.relayWs()};
  }
  // Starts the opener and runs events until it reports. The result is shared with the callback, so
  // a report that comes after the wait has given up still writes to live memory. A wait that runs
  // out is recorded as a failure but does not stop the test, so callers check the room before they
  // use it.
  std::shared_ptr<Opened> open(bool isHost, const std::string& token, const std::string& code,
                               bool webSocketOnly = false, CoopRoomLinkOptions options = {}) {
    auto opened = std::make_shared<Opened>();
    const RelayAddress at = address(webSocketOnly);
    // The opener is a temporary that is gone after this statement, while its answer may come
    // during the wait below. The address and token are therefore captured by value.
    relayCoopRoomOpener([at] { return at; }, [token]() -> std::optional<std::string> { return token; }, options)(
        isHost, isHost ? "Ada" : "Bea", "relay", code,
        [opened](std::unique_ptr<CoopRoom> room, std::optional<std::string> error) {
          opened->room = std::move(room);
          opened->error = std::move(error);
          opened->answered = true;
        });
    EXPECT_TRUE(waitForWithDeletes([&] { return opened->answered; }));
    return opened;
  }
};

// The limit is a maximum, not a fixed size. With a limit of 2, "a" fills one unit and the clef
// needs two, which would make three, so the piece is closed one unit short and the clef starts the
// next. "b" then finds that piece full.
TEST(CoopRoomChunks, TextIsCutByUtf16UnitsAndNeverInsideACharacter) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t units;
    std::vector<std::string> pieces;
  };
  const std::string clef = "\xF0\x9D\x84\x9E";  // outside the basic plane: two units
  const std::string eAcute = "\xC3\xA9";        // two bytes, one unit
  // Three accented letters are six bytes but three units, so a limit of 2 gives two pieces;
  // counting bytes would give three.
  const std::vector<Case> cases = {
      {"ascii", "abcdef", 4, {"abcd", "ef"}},
      {"exactly full", "abcd", 4, {"abcd"}},
      {"empty", "", 4, {""}},
      {"two-byte characters count once", eAcute + eAcute + eAcute, 2, {eAcute + eAcute, eAcute}},
      {"a pair is never split", "a" + clef + "b", 2, {"a", clef, "b"}},
      {"pairs fill a piece", clef + clef + clef, 4, {clef + clef, clef}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoopRoomLink::splitUtf16Units(c.text, c.units), c.pieces) << c.what;
  }
}

TEST_F(CoopRoomLinkOnRelay, AHostAndAGuestTradeMessagesAndALargeFrameArrivesWhole) {
  // Each pass opens a room of its own, because the one before ends with its host closing it.
  for (const bool ws : {false, true}) {
    SCOPED_TRACE(ws ? "websocket" : "tcp lines");
    const auto host = open(true, ada.token, "", ws);
    ASSERT_TRUE(host->room) << host->error.value_or("");
    const std::string code = host->room->code();
    ASSERT_FALSE(code.empty());
    ASSERT_EQ(host->room->hostPeerId(), dynamic_cast<CoopRoomLink&>(*host->room).peerId());
    std::vector<std::string> joined;
    // Set before the guest opens, since the join may be reported while that call is running
    // events.
    host->room->onPeerJoined = [&](const std::string& id) { joined.push_back(id); };
    std::vector<std::pair<std::string, Json>> atHost, atGuest;
    host->room->onFrame = [&](const std::string& from, const Json& m) { atHost.emplace_back(from, m); };

    const auto guest = open(false, bea.token, code, ws);
    ASSERT_TRUE(guest->room) << guest->error.value_or("");
    ASSERT_EQ(guest->room->hostPeerId(), host->room->hostPeerId());
    guest->room->onFrame = [&](const std::string& from, const Json& m) { atGuest.emplace_back(from, m); };
    ASSERT_TRUE(waitForWithDeletes([&] { return joined.size() == 1; }));
    // The peer id is read through the concrete link class; a room of another class would make this
    // cast throw.
    const std::string guestId = dynamic_cast<CoopRoomLink&>(*guest->room).peerId();
    EXPECT_EQ(joined[0], guestId);

    guest->room->send(*guest->room->hostPeerId(), Json{{"c", "a"}, {"n", 1}});
    guest->room->send(*guest->room->hostPeerId(), Json{{"c", "a"}, {"n", 2}});
    // More than two chunks of text the relay must carry whole: accents and pairs across the cuts.
    std::string big;
    while (big.size() < 700'000) big += "a\xC3\xA9\xF0\x9D\x84\x9E-";
    // The repeated text is 8 bytes and 5 UTF-16 units, so the loop stops after 87,500 rounds with
    // 700,000 bytes, or 437,500 units. Comparing the whole string on arrival catches a character
    // broken at a cut as well as a lost or misplaced chunk.
    host->room->send(guestId, Json{{"c", "s"}, {"big", big}});
    ASSERT_TRUE(waitForWithDeletes([&] { return atHost.size() == 2 && atGuest.size() == 1; }));
    EXPECT_EQ(atHost[0].first, guestId);
    EXPECT_EQ(atHost[0].second["n"], 1);
    EXPECT_EQ(atHost[1].second["n"], 2);
    EXPECT_EQ(atGuest[0].first, *host->room->hostPeerId());
    EXPECT_EQ(atGuest[0].second["big"], big);
    // Once a frame has been put together, its chunks must no longer be held.
    EXPECT_EQ(dynamic_cast<CoopRoomLink&>(*guest->room).openFrames(), 0u);

    // The host going closes the guest's room with the line the player sees.
    std::optional<std::pair<std::string, bool>> closed;
    guest->room->onClosed = [&](const std::string& reason, bool hostLeft) { closed.emplace(reason, hostLeft); };
    host->room->close();
    ASSERT_TRUE(waitForWithDeletes([&] { return closed.has_value(); }));
    EXPECT_EQ(closed->first, "Host left the co-op world");
    EXPECT_TRUE(closed->second);
    EXPECT_FALSE(guest->room->isOpen());
  }
}

TEST_F(CoopRoomLinkOnRelay, AGuestCannotSpeakForTheHostsWorld) {
  const auto host = open(true, ada.token, "");
  ASSERT_TRUE(host->room) << host->error.value_or("");
  std::vector<Json> atHost, atGuest;
  host->room->onFrame = [&](const std::string&, const Json& m) { atHost.push_back(m); };
  const auto guest = open(false, bea.token, host->room->code());
  ASSERT_TRUE(guest->room) << guest->error.value_or("");
  guest->room->onFrame = [&](const std::string&, const Json& m) { atGuest.push_back(m); };
  auto& guestLink = dynamic_cast<CoopRoomLink&>(*guest->room);
  // The host's roster has to include the guest before anything is addressed to it. The count
  // leaves the host itself out: it is 1 here, while the host's session below lists two peers.
  ASSERT_TRUE(waitForWithDeletes([&] { return host->room->peerCount() == 1; }));
  // The guest knows the host as the room's host, the host itself and its guest.
  ASSERT_EQ(guestLink.session().peers().size(), 1u);
  EXPECT_EQ(guestLink.session().peers()[0].role, "host");
  const auto& hostSession = dynamic_cast<CoopRoomLink&>(*host->room).session();
  ASSERT_EQ(hostSession.peers().size(), 2u);
  EXPECT_EQ(hostSession.peers()[1].peerId, guestLink.peerId());
  EXPECT_EQ(hostSession.peers()[1].role, "guest");

  const std::string to = *guest->room->hostPeerId();
  // All five kinds are sent in the same envelope, so the kind alone decides what gets through: of
  // these, "sim_intent" and "ack" reach the host.
  for (const char* kind : {"sim_events", "loot_grant", "sim_intent", "entity_delta", "ack"}) {
    guest->room->send(to, Json{{"c", "s"}, {"k", 1}, {"m", {{"t", kind}}}});
  }
  guest->room->send(to, Json{{"c", "a"}, {"m", {{"op", "register"}}}});
  // The same kind that is dropped from the guest passes from the host, so the rule depends on who
  // is speaking.
  host->room->send(guestLink.peerId(), Json{{"c", "s"}, {"k", 1}, {"m", {{"t", "sim_events"}}}});
  // The host's side waits for at least three, so that a message wrongly let through fails the
  // comparison of kinds below and not this wait.
  ASSERT_TRUE(waitForWithDeletes([&] { return atHost.size() >= 3 && atGuest.size() == 1; }));
  // One more round trip: anything dropped would have come by now.
  host->room->send(guestLink.peerId(), Json{{"c", "a"}, {"n", 2}});
  ASSERT_TRUE(waitForWithDeletes([&] { return atGuest.size() == 2; }));
  std::vector<std::string> kinds;
  // A world message is listed by its inner "t". The register message has none there, so it falls
  // back to its outer "c" and appears as "a".
  for (const Json& m : atHost) kinds.push_back(m["m"].value("t", m.value("c", "")));
  EXPECT_EQ(kinds, (std::vector<std::string>{"sim_intent", "ack", "a"}));
  EXPECT_EQ(atGuest[0]["m"]["t"], "sim_events");
}

TEST_F(CoopRoomLinkOnRelay, APlayersPoseCrossesTheRoomAsTheSendersOwnAndNeverAsAWorldMessage) {
  const auto host = open(true, ada.token, "");
  ASSERT_TRUE(host->room) << host->error.value_or("");
  std::vector<Json> framesAtHost, framesAtGuest;
  std::vector<std::pair<std::string, Json>> posesAtHost, posesAtGuest;
  host->room->onFrame = [&](const std::string&, const Json& m) { framesAtHost.push_back(m); };
  host->room->onPose = [&](const std::string& from, const Json& p) { posesAtHost.emplace_back(from, p); };
  const auto guest = open(false, bea.token, host->room->code());
  ASSERT_TRUE(guest->room) << guest->error.value_or("");
  guest->room->onFrame = [&](const std::string&, const Json& m) { framesAtGuest.push_back(m); };
  guest->room->onPose = [&](const std::string& from, const Json& p) { posesAtGuest.emplace_back(from, p); };
  auto& guestLink = dynamic_cast<CoopRoomLink&>(*guest->room);
  ASSERT_TRUE(waitForWithDeletes([&] { return host->room->peerCount() == 1; }));
  const std::string hostId = *guest->room->hostPeerId();

  const Json pose{{"peerId", "actor-ada"}, {"floorId", 3}, {"x", 120.5}, {"y", 64.0}, {"hp", 40}, {"maxHp", 50},
                  {"facingX", 1}, {"moving", true}};
  host->room->sendPose(guestLink.peerId(), pose);
  // The name inside this pose is not the guest's peer id on the relay, which lets the checks below
  // tell the claimed name from the real sender.
  guest->room->sendPose(hostId, Json{{"peerId", "actor-bea"}, {"floorId", 3}, {"x", 8.0}});
  // Not poses: a pose that is not a record, and a world message named "pose".
  host->room->send(guestLink.peerId(), Json{{"t", "pose"}, {"pose", "here"}});
  // This one is a world message in its envelope, so it belongs to the frame handler although its
  // inner type is "pose". The malformed pose sent just before it must reach neither handler.
  host->room->send(guestLink.peerId(), Json{{"c", "s"}, {"k", 1}, {"m", {{"t", "pose"}}}});
  ASSERT_TRUE(waitForWithDeletes([&] { return posesAtGuest.size() == 1 && posesAtHost.size() == 1; }));
  ASSERT_TRUE(waitForWithDeletes([&] { return framesAtGuest.size() == 1; }));

  // The pose comes as it was sent, from the peer that sent it, and the room's
  // session keeps it as that peer's: whoever a pose names, it counts for its sender.
  EXPECT_EQ(posesAtGuest[0].first, hostId);
  EXPECT_EQ(posesAtGuest[0].second, pose);
  // Checked before the lookups below, because at() throws when the key is missing.
  ASSERT_EQ(guestLink.session().poses().count(hostId), 1u);
  EXPECT_EQ(guestLink.session().poses().at(hostId).floorId, 3);
  EXPECT_DOUBLE_EQ(guestLink.session().poses().at(hostId).x, 120.5);
  EXPECT_EQ(guestLink.session().poses().count("actor-ada"), 0u);
  EXPECT_EQ(posesAtHost[0].first, guestLink.peerId());
  // The name in the pose is passed on unchanged; the sender is given separately, as the handler's
  // first argument.
  EXPECT_EQ(posesAtHost[0].second["peerId"], "actor-bea");
  // A world message of that name is the world's, and reaches the world's handler only.
  EXPECT_EQ(framesAtGuest[0]["m"]["t"], "pose");
  EXPECT_TRUE(framesAtHost.empty());
}

TEST_F(CoopRoomLinkOnRelay, ThePlayerIsToldWhyNoRoomOpened) {
  struct Case {
    const char* what;
    bool isHost;
    std::string token;
    std::string code;
    std::string error;
  };
  // Held until the test ends, because the last case needs a room that still has its host. That
  // case signs in as Bea, so the refusal concerns the room and not an account used twice.
  const auto taken = open(true, ada.token, "TAKEN1");
  ASSERT_TRUE(taken->room);
  const std::vector<Case> cases = {
      {"no sign-in", true, "", "", "Log in to use co-op"},
      {"a refused token", true, ada.token + "x", "", "The relay refused this account: sign in again"},
      {"no such room", false, bea.token, "NOROOM", "No host for that room"},
      {"a second host", true, bea.token, "TAKEN1", "That room already has a host"},
  };
  for (const Case& c : cases) {
    const auto opened = open(c.isHost, c.token, c.code);
    EXPECT_FALSE(opened->room) << c.what;
    EXPECT_EQ(opened->error.value_or(""), c.error) << c.what;
  }
}

// A relay that takes the connection and then never answers, or hangs up
// before its welcome: the player is told which.
TEST(CoopRoomLinkHandshake, ASilentRelayTimesOutAndOneThatHangsUpIsADisconnect) {
  struct Case {
    bool hangUp;
    std::string error;
  };
  for (const Case& c : {Case{false, "Relay timed out"}, Case{true, "Disconnected from relay"}}) {
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost));
    // Takes over the accepted sockets, which Qt makes children of the server. Being declared after
    // the server, the list is destroyed first, and a deleted socket leaves its parent, so none is
    // deleted twice.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&relay, &QTcpServer::newConnection, [&] {
      while (QTcpSocket* socket = relay.nextPendingConnection()) {
        held.emplace_back(socket);
        if (c.hangUp) socket->disconnectFromHost();
      }
    });
    const RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = relay.serverPort(), .wsPort = 1};
    Opened opened;
    // The connection itself succeeds in both cases, so what is timed here is the wait for a
    // welcome. Half a second keeps the silent case short.
    relayCoopRoomOpener([at] { return at; }, [] { return std::optional<std::string>("token"); },
                        CoopRoomLinkOptions{.handshakeMs = 500})(
        true, "Ada", "relay", "", [&](std::unique_ptr<CoopRoom> room, std::optional<std::string> error) {
          opened.room = std::move(room);
          opened.error = std::move(error);
          opened.answered = true;
        });
    ASSERT_TRUE(waitForWithDeletes([&] { return opened.answered; })) << c.error;
    EXPECT_FALSE(opened.room);
    EXPECT_EQ(opened.error.value_or(""), c.error);
  }
}

// No relay at the address: the player reads which host and which ways were
// tried, the line port first.
TEST(CoopRoomLinkHandshake, NoRelayListeningNamesTheHostAndEveryWayTried) {
  // Both servers listen at the same time so that the system hands out two different free ports.
  // The ports are read before closing, as a closed server reports 0, and after closing nothing
  // answers on them.
  QTcpServer closedLines, closedSockets;
  ASSERT_TRUE(closedLines.listen(QHostAddress::LocalHost));
  ASSERT_TRUE(closedSockets.listen(QHostAddress::LocalHost));
  const int linePort = closedLines.serverPort(), socketPort = closedSockets.serverPort();
  closedLines.close();
  closedSockets.close();
  const RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = linePort, .wsPort = socketPort};
  Opened opened;
  relayCoopRoomOpener([at] { return at; }, [] { return std::optional<std::string>("token"); })(
      true, "Ada", "relay", "", [&](std::unique_ptr<CoopRoom> room, std::optional<std::string> error) {
        opened.room = std::move(room);
        opened.error = std::move(error);
        opened.answered = true;
      });
  ASSERT_TRUE(waitForWithDeletes([&] { return opened.answered; }));
  EXPECT_FALSE(opened.room);
  const std::string expectedStart =
      "Could not connect to relay at 127.0.0.1 (tcp://127.0.0.1:" + std::to_string(linePort) +
      ", ws://127.0.0.1:" + std::to_string(socketPort) + "): ";
  // Just the start is compared, since the text after it comes from the failed connection and can
  // differ between systems.
  EXPECT_TRUE(opened.error.value_or("").starts_with(expectedStart)) << opened.error.value_or("");
  EXPECT_GT(opened.error.value_or("").size(), expectedStart.size()) << "the last error follows";
}

// A relay that answers the hello with an error: its message is the player's
// reason, and an error without one reads as a failed connection.
TEST(CoopRoomLinkHandshake, ARelaysErrorIsTheReasonAndOneWithoutWordsAFailedConnection) {
  struct Case {
    std::string reply;
    std::string error;
  };
  const Case cases[] = {
      {R"({"t":"error"})", "Connection failed"},
      {R"({"t":"error","message":""})", "Connection failed"},
      {R"({"t":"error","message":"Room closed"})", "Room closed"},
  };
  for (const Case& c : cases) {
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&relay, &QTcpServer::newConnection, [&] {
      while (QTcpSocket* socket = relay.nextPendingConnection()) {
        held.emplace_back(socket);
        // The socket is also the context object, so the handler is dropped with it. The case is
        // held by reference, which is sound because the array outlives the loop.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &c] {
          (void)socket->readAll();
          // The line transport reads one message per line, so the newline is what completes the
          // reply.
          socket->write(QByteArray::fromStdString(c.reply + "\n"));
        });
      }
    });
    const RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = relay.serverPort(), .wsPort = 1};
    Opened opened;
    // The limit is far longer than a local reply takes, so a timeout does not hide the error under
    // test.
    relayCoopRoomOpener([at] { return at; }, [] { return std::optional<std::string>("token"); },
                        CoopRoomLinkOptions{.handshakeMs = 5000})(
        true, "Ada", "relay", "", [&](std::unique_ptr<CoopRoom> room, std::optional<std::string> error) {
          opened.room = std::move(room);
          opened.error = std::move(error);
          opened.answered = true;
        });
    ASSERT_TRUE(waitForWithDeletes([&] { return opened.answered; })) << c.reply;
    EXPECT_FALSE(opened.room) << c.reply;
    EXPECT_EQ(opened.error.value_or(""), c.error) << c.reply;
  }
}

// A host writes chunks straight to the relay; the guest's link bounds what
// it holds of frames that never complete, and lets them go in time.
TEST_F(CoopRoomLinkOnRelay, AGuestHoldsBoundedChunkBuffersAndLetsStaleOnesGo) {
  quill::testing::TcpLineClient raw(static_cast<std::uint16_t>(server.relayTcp()));
  raw.send(quill::testing::Json{{"t", "hello"}, {"role", "host"}, {"room", "RAWHOST"}, {"name", "Ada"}, {"token", ada.token}});
  // The room must have its host before the guest joins, or the guest would be turned away.
  ASSERT_TRUE(raw.until("welcome"));
  CoopRoomLinkOptions options;
  options.chunkExpiryMs = 1500;
  options.maxBufferedBytesPerSender = 64 * 1024;
  const auto guest = open(false, bea.token, "RAWHOST", false, options);
  ASSERT_TRUE(guest->room) << guest->error.value_or("");
  auto& link = dynamic_cast<CoopRoomLink&>(*guest->room);
  std::vector<Json> frames;
  guest->room->onFrame = [&](const std::string&, const Json& m) { frames.push_back(m); };
  const auto joined = raw.until("peer_joined");
  ASSERT_TRUE(joined);
  // The raw host learns the guest's id from this notice and needs it to address the chunks.
  const std::string guestId = (*joined)["peer"]["peerId"];
  // A chunk carries its frame's id, its own index, the number of chunks in the frame and its piece
  // of the text.
  const auto chunk = [&](std::int64_t id, std::int64_t i, std::int64_t n, const std::string& d) {
    raw.send(quill::testing::Json{{"t", "coop_frames"}, {"id", id}, {"i", i}, {"n", n}, {"d", d}, {"to", guestId}});
  };

  // Ten frames begun, none finished: only the newest few wait.
  for (std::int64_t id = 1; id <= 10; ++id) chunk(id, 0, 3, std::string(100, 'x'));
  // One that would hold more than the sender's share is dropped whole.
  chunk(50, 0, 2, std::string(40 * 1024, 'y'));
  // One piece of 40,960 bytes fits the share of 65,536, but the second brings the frame to 81,920.
  chunk(50, 1, 2, std::string(40 * 1024, 'y'));
  // A frame whose count changes starts again; a repeated chunk overwrites.
  const std::string whole = Json{{guestId, Json::array({Json{{"c", "a"}, {"ok", true}}})}}.dump();
  const std::size_t half = whole.size() / 2;
  chunk(60, 0, 5, whole.substr(0, half));
  chunk(60, 0, 2, "garbage");
  // Replaces "garbage" at index 0. Had the old piece stayed, the joined text would not parse; had
  // the first count of 5 stayed, the frame would still be waiting for three more chunks.
  chunk(60, 0, 2, whole.substr(0, half));
  chunk(60, 1, 2, whole.substr(half));
  ASSERT_TRUE(waitForWithDeletes([&] { return frames.size() == 1; }));
  EXPECT_EQ(frames[0]["ok"], true);
  EXPECT_LE(link.openFrames(), CoopRoomLink::kMaxOpenFramesPerSender);
  // Some of the ten unfinished frames must still be waiting, which shows that the limit trims them
  // and does not clear them all.
  EXPECT_GT(link.openFrames(), 0u);
  EXPECT_LE(link.bufferedBytes(), options.maxBufferedBytesPerSender);
  // Incomplete frames go once they are stale.
  ASSERT_TRUE(waitForWithDeletes([&] { return link.openFrames() == 0 && link.bufferedBytes() == 0; }, 6000));
  EXPECT_EQ(frames.size(), 1u);
}

// A message of a frame that its handler throws on is that message's loss
// alone: the messages after it in the frame still arrive.
TEST_F(CoopRoomLinkOnRelay, AMessageItsHandlerFailsOnCostsNotTheRestOfTheFrame) {
  quill::testing::TcpLineClient raw(static_cast<std::uint16_t>(server.relayTcp()));
  raw.send(quill::testing::Json{
      {"t", "hello"}, {"role", "host"}, {"room", "THROWS"}, {"name", "Ada"}, {"token", ada.token}});
  ASSERT_TRUE(raw.until("welcome"));
  const auto guest = open(false, bea.token, "THROWS");
  ASSERT_TRUE(guest->room) << guest->error.value_or("");
  std::vector<int> delivered;
  guest->room->onFrame = [&](const std::string&, const Json& m) {
    // Recorded before the throw, so the failing message is counted too and the list shows the
    // order of all three calls.
    delivered.push_back(m.value("n", 0));
    if (m.value("n", 0) == 1) throw std::runtime_error("unreadable");
  };
  const auto joined = raw.until("peer_joined");
  ASSERT_TRUE(joined);
  const std::string guestId = (*joined)["peer"]["peerId"];
  // All three messages travel in one frame of a single chunk, so the exception strikes in the
  // middle of handing out that frame.
  const Json messages =
      Json::array({Json{{"c", "a"}, {"n", 1}}, Json{{"c", "a"}, {"n", 2}}, Json{{"c", "a"}, {"n", 3}}});
  raw.send(quill::testing::Json{
      {"t", "coop_frames"}, {"id", 1}, {"i", 0}, {"n", 1}, {"d", Json{{guestId, messages}}.dump()}, {"to", guestId}});
  ASSERT_TRUE(waitForWithDeletes([&] { return delivered.size() == 3; }));
  EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3}));
  // The exception must also not cost the connection.
  EXPECT_TRUE(guest->room->isOpen());
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Created before any test runs and kept until the last has finished, since the sockets and the
  // waits depend on Qt's event loop.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
