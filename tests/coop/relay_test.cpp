// The relay the server serves, over its real TCP line and WebSocket ports:
// account tokens on the first frame, rooms with one host, frames passed on
// only to their addressee with the relay's own "from", and friend requests
// between two presences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server_net/loopback_players.h"

namespace quill::testing {
namespace {

// Tests speak raw JSON frames to the relay through a common client type, so the same steps run
// over the TCP line or the WebSocket. Several put the two sides on different ones, which shows
// that rooms and friend codes are shared between the ports.
class RelayOnServer : public ::testing::Test {
 protected:
  LiveServer server{"relay-server"};

  [[nodiscard]] std::unique_ptr<SimTestClient> connect(bool overWebSocket = false) {
    if (overWebSocket) return std::make_unique<WebSocketClient>(static_cast<std::uint16_t>(server.relayWs()), "/relay");
    return std::make_unique<TcpLineClient>(static_cast<std::uint16_t>(server.relayTcp()));
  }
  // A client in a room: its welcome, or none.
  std::optional<Json> join(SimTestClient& c, const std::string& token, const std::string& role,
                           const std::string& room, const std::string& name) {
    c.send(Json{{"t", "hello"}, {"role", role}, {"room", room}, {"name", name}, {"peerId", "abcd1234"}, {"token", token}});
    return c.until("welcome");
  }
  // Chunk i of n, so i counts from 0 to n - 1. An empty "to" leaves the key out altogether: that
  // is fine for a guest, whose frames go to the host, and an error for the host, who has to name a
  // peer.
  static Json chunk(const std::string& to, const std::string& d, std::int64_t i = 0, std::int64_t n = 1) {
    Json f{{"t", "coop_frames"}, {"id", 7}, {"i", i}, {"n", n}, {"d", d}};
    if (!to.empty()) f["to"] = to;
    return f;
  }
};

TEST_F(RelayOnServer, AFirstFrameWithoutAGoodTokenIsRefusedAndClosed) {
  const Player p = signUp(server.http(), "ruthtoken", "Ruth");
  struct Case {
    const char* what;
    Json first;
  };
  // The rows cover three kinds of first frame, for a room, a presence and a friend request, with
  // the token absent or wrong; the answer has to be the same for all four.
  const std::vector<Case> cases = {
      {"no token", Json{{"t", "hello"}, {"role", "host"}, {"room", "ROOMA"}, {"name", "Ruth"}}},
      {"forged token",
       Json{{"t", "hello"}, {"role", "host"}, {"room", "ROOMA"}, {"name", "Ruth"}, {"token", p.token + "x"}}},
      {"presence, forged", Json{{"t", "presence"}, {"friendCode", "AB12"}, {"name", "Ruth"}, {"token", "nope"}}},
      {"friend add, no token", Json{{"t", "friend_add"}, {"friendCode", "AB12"}, {"fromName", "Ruth"}}},
  };
  for (const bool ws : {false, true}) {
    for (const Case& c : cases) {
      auto client = connect(ws);
      client->send(c.first);
      const auto answer = client->until("error");
      ASSERT_TRUE(answer) << c.what;
      EXPECT_EQ((*answer)["message"], "unauthorized") << c.what;
      EXPECT_FALSE(client->next(std::chrono::milliseconds(2000))) << c.what << ": the relay keeps the connection";
    }
  }
  // The same room opens for the real token: the refusals left nothing behind.
  auto host = connect();
  // Had a refused hello claimed ROOMA, this one would be told that the room already has a host.
  EXPECT_TRUE(join(*host, p.token, "host", "ROOMA", "Ruth"));
}

TEST_F(RelayOnServer, ARoomHasOneHostAndAGuestNeedsOne) {
  const Player a = signUp(server.http(), "hostada", "Ada");
  const Player b = signUp(server.http(), "hostbea", "Bea");
  auto lonely = connect();
  lonely->send(Json{{"t", "hello"}, {"role", "guest"}, {"room", "EMPTY1"}, {"name", "Bea"}, {"token", b.token}});
  const auto noHost = lonely->until("error");
  ASSERT_TRUE(noHost);
  EXPECT_EQ((*noHost)["message"], "No host for that room");

  auto host = connect();
  const auto welcome = join(*host, a.token, "host", "", "Ada");
  ASSERT_TRUE(welcome);
  const std::string code = (*welcome)["room"];
  EXPECT_FALSE(code.empty());
  EXPECT_NE((*welcome)["peerId"], "abcd1234") << "the relay names peers itself";

  auto rival = connect(true);
  rival->send(Json{{"t", "hello"}, {"role", "host"}, {"room", code}, {"name", "Bea"}, {"token", b.token}});
  const auto taken = rival->until("error");
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["message"], "That room already has a host");

  auto guest = connect(true);
  const auto guestWelcome = join(*guest, b.token, "guest", code, "Bea");
  ASSERT_TRUE(guestWelcome);
  // The welcome lists who was there before: one peer, the host. The host learns of the guest by
  // peer_joined, and the ids in both messages have to agree.
  ASSERT_EQ((*guestWelcome)["peers"].size(), 1U);
  EXPECT_EQ((*guestWelcome)["peers"][0]["role"], "host");
  EXPECT_EQ((*guestWelcome)["peers"][0]["peerId"], (*welcome)["peerId"]);
  const auto joined = host->until("peer_joined");
  ASSERT_TRUE(joined);
  EXPECT_EQ((*joined)["peer"]["peerId"], (*guestWelcome)["peerId"]);

  // The host going ends the room for its guest, which the relay then closes.
  host->send(Json{{"t", "leave"}});
  const auto left = guest->until("host_left");
  ASSERT_TRUE(left);
  EXPECT_EQ((*left)["peerId"], (*welcome)["peerId"]);
  EXPECT_FALSE(guest->next(std::chrono::milliseconds(2000)));
}

TEST_F(RelayOnServer, FramesReachOnlyTheirAddresseeWithTheRelaysFromAndNoControlKindPassesOn) {
  const Player a = signUp(server.http(), "framea", "Ada");
  const Player b = signUp(server.http(), "frameb", "Bea");
  const Player c = signUp(server.http(), "framec", "Cid");
  auto host = connect();
  const auto hw = join(*host, a.token, "host", "FRAMES", "Ada");
  auto guestB = connect(true);
  const auto bw = join(*guestB, b.token, "guest", "FRAMES", "Bea");
  auto guestC = connect();
  const auto cw = join(*guestC, c.token, "guest", "FRAMES", "Cid");
  ASSERT_TRUE(hw && bw && cw);
  const std::string hostId = (*hw)["peerId"], bId = (*bw)["peerId"], cId = (*cw)["peerId"];
  // These reads empty the queues: the host hears of B and C, and B hears of C. C joined last and
  // has nothing waiting. The checks with next() further down rely on that, since they look at
  // whatever frame comes first.
  ASSERT_TRUE(host->until("peer_joined"));
  ASSERT_TRUE(host->until("peer_joined"));
  ASSERT_TRUE(guestB->until("peer_joined"));

  // A guest forges "from" and names another guest: the frame goes to the host, from the guest.
  Json forged = chunk(cId, "from-b");
  forged["from"] = hostId;
  guestB->send(forged);
  const auto atHost = host->until("coop_frames");
  ASSERT_TRUE(atHost);
  EXPECT_EQ((*atHost)["from"], bId);
  EXPECT_EQ((*atHost)["d"], "from-b");
  EXPECT_FALSE(atHost->contains("to"));

  // The host's frame for B reaches B only.
  host->send(chunk(bId, "for-b"));
  const auto atB = guestB->until("coop_frames");
  ASSERT_TRUE(atB);
  EXPECT_EQ((*atB)["from"], hostId);
  EXPECT_EQ((*atB)["d"], "for-b");
  // Control kinds a client writes go nowhere, and C saw no frame at all.
  for (const char* kind : {"welcome", "peer_joined", "peer_left", "host_left", "friend_request", "error"}) {
    // Both sides try each kind, because guest and host frames take different routes: a guest's go
    // to the host, a host's to the peer it names.
    guestB->send(Json{{"t", kind}, {"peerId", hostId}, {"message", "unauthorized"}});
    host->send(Json{{"t", kind}, {"peerId", hostId}, {"message", "unauthorized"}});
  }
  host->send(chunk(cId, "for-c"));
  // next() takes the first frame of any kind. If the forged frame, B's frame or a control kind had
  // reached C, it would stand ahead of for-c.
  const auto atC = guestC->next(std::chrono::milliseconds(3000));
  ASSERT_TRUE(atC);
  EXPECT_EQ((*atC)["t"], "coop_frames");
  EXPECT_EQ((*atC)["d"], "for-c");
  EXPECT_FALSE(guestB->next(std::chrono::milliseconds(1000))) << "a frame or control kind leaked to B";

  // A host frame without an addressee, or for a peer outside the room, is refused.
  host->send(chunk("", "nobody"));
  auto refused = host->until("error");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["message"], "no such peer in the room");
  host->send(chunk("ffffffff", "nobody"));
  refused = host->until("error");
  ASSERT_TRUE(refused);
}

TEST_F(RelayOnServer, OverRangeChunksAndOversizedMessagesAreRefused) {
  const Player a = signUp(server.http(), "rangea", "Ada");
  const Player b = signUp(server.http(), "rangeb", "Bea");
  auto host = connect();
  const auto hw = join(*host, a.token, "host", "RANGE", "Ada");
  auto guest = connect();
  ASSERT_TRUE(hw && join(*guest, b.token, "guest", "RANGE", "Bea"));
  struct Case {
    std::int64_t i, n;
  };
  // The rule is 1 <= n <= 128 and 0 <= i < n. The pairs break it by a count of zero, a count one
  // too high, a negative index, an index equal to the count (index 2 of 2 would be a third chunk)
  // and one beyond it. The last allowed chunk, index 127 of 128, passes below.
  for (const Case bad : {Case{0, 0}, Case{0, 129}, Case{-1, 2}, Case{2, 2}, Case{5, 3}}) {
    guest->send(chunk("", "x", bad.i, bad.n));
    const auto answer = guest->until("error");
    ASSERT_TRUE(answer) << bad.i << "/" << bad.n;
    EXPECT_EQ((*answer)["message"], "chunk out of range");
  }
  guest->send(chunk("", "last", 127, 128));
  // until passes over the peer_joined still waiting at the host. Since the first coop_frames is
  // "last", no refused chunk went through before it.
  const auto ok = host->until("coop_frames");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["d"], "last") << "only the in-range chunk reached the host";
  // A line over the cap ends the connection rather than growing the relay's buffer.
  auto* line = dynamic_cast<TcpLineClient*>(guest.get());
  ASSERT_NE(line, nullptr);
  // 3 MiB without a newline never completes a line, so the relay has to give up on length alone.
  // The guest's end is seen from the host, as peer_left.
  line->sendRaw(std::string(3 * 1024 * 1024, 'x'));
  EXPECT_TRUE(host->until("peer_left", std::chrono::milliseconds(6000)));
}

TEST_F(RelayOnServer, AFriendRequestReachesTheCodeHolderAndItsAnswerTheSender) {
  const Player a = signUp(server.http(), "frienda", "Ada");
  const Player b = signUp(server.http(), "friendb", "Bea");
  auto holder = connect(true);
  // ab-12 is registered and AB12 is asked for below, so the relay itself brings codes to one form
  // before it compares them.
  holder->send(Json{{"t", "presence"}, {"friendCode", "ab-12"}, {"name", "Ada"}, {"peerId", "a1b2c3"}, {"token", a.token}});
  const auto ok = holder->until("presence_ok");
  ASSERT_TRUE(ok);
  // Another account cannot take the code while it is held.
  auto thief = connect();
  thief->send(Json{{"t", "presence"}, {"friendCode", "AB12"}, {"name", "Bea"}, {"token", b.token}});
  EXPECT_TRUE(thief->until("error"));

  auto adder = connect();
  adder->send(Json{{"t", "friend_add"}, {"friendCode", "AB12"}, {"fromCode", "CD34"}, {"fromName", "Bea"}, {"token", b.token}});
  const auto request = holder->until("friend_request");
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["fromName"], "Bea");
  EXPECT_EQ((*request)["fromCode"], "CD34");
  // The requestId ties the answer to the waiting sender. The accept frame carries neither name nor
  // code, so the relay fills both into the result itself.
  holder->send(Json{{"t", "friend_accept"}, {"requestId", (*request)["requestId"]}});
  const auto result = adder->until("friend_add_result");
  ASSERT_TRUE(result);
  EXPECT_TRUE((*result)["ok"].get<bool>());
  EXPECT_EQ((*result)["name"], "Ada");
  EXPECT_EQ((*result)["friendCode"], "AB12");

  auto missed = connect();
  // A code nobody holds gives a friend_add_result with ok false, not an error frame, even without
  // a fromCode.
  missed->send(Json{{"t", "friend_add"}, {"friendCode", "ZZ99"}, {"fromName", "Bea"}, {"token", b.token}});
  const auto offline = missed->until("friend_add_result");
  ASSERT_TRUE(offline);
  EXPECT_FALSE((*offline)["ok"].get<bool>());
}

}  // namespace
}  // namespace quill::testing
