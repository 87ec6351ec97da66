// The real server on loopback: accounts over HTTP, players over TCP lines
// and WebSocket, and a killed server process restarted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "live_server.h"
#include "loopback_players.h"
#include "net_clients.h"
#include "server/server_app.h"
#include "server/session_tokens.h"
#include "server/stores.h"
#include "server_process.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/server/intent_log.h"
#include "sim/server/world_sim_log.h"

// Runs a real server on loopback and checks what its clients are told over HTTP, TCP lines and
// WebSocket. A test signs players up over HTTP, puts the token and character id it got into a
// hello, waits for the welcome, sends sim_ready, and then plays by intents and awaited events. The
// waits set the order: one player acts after the other is known to be present, and an answer is
// read before the state it promises is checked. Most tests run the server in this process; those
// about a kill start it as a process of its own. Restart tests give a second server the first
// one's folder, the state the two share.
extern char** environ;

namespace quill::testing {
namespace {

// Builds a step of one move_start along a row of floor 101: dirY stays 0. The caller passes the
// tile the server last reported for the actor, as the tests take it from a snapshot. Despite the
// name, a dirX of -1 steps west, as the killed-server test asks with moveRight(x, y, 1, -1).
Json moveRight(std::int64_t x, std::int64_t y, std::int64_t seq, std::int64_t dirX = 1) {
  return Json{{"t", "sim_intent"},
              {"intent",
               {{"type", "move_start"},
                {"floorId", 101},
                {"fromX", x},
                {"fromY", y},
                {"dirX", dirX},
                {"dirY", 0},
                {"moveSeq", seq}}}};
}

// Ada plays over TCP and Bram over WebSocket, and each one's act is checked on the other's link.
// The test therefore passes when both transports feed the same world, not merely when each works
// alone.
TEST(Loopback, AccountsSignInAndTwoPlayersSeeEachOtherOverTcpAndWebSocket) {
  const auto dir = freshDir("play");
  LiveServer s({.dataDir = dir.string()});
  const std::uint16_t http = s.app().httpPort();
  const Player ada = signUp(http, "ada_lovelace", "Ada");
  const Player bram = signUp(http, "bram_stoker", "Bram");
  EXPECT_EQ(httpCall(http, "GET", "/auth/validate", nullptr, ada.token).body["valid"], true);
  // One character, because signUp makes one for each account; Bram's must not show up in Ada's
  // list.
  EXPECT_EQ(httpCall(http, "GET", "/characters", nullptr, ada.token).body["characters"].size(), 1u);
  const auto worlds = httpCall(http, "GET", "/worlds", nullptr, ada.token);
  ASSERT_EQ(worlds.body["worlds"].size(), 1u);
  // LiveServer configures port 0 and lets the system choose, so the list has to name the port
  // really bound. A list that echoed the configuration would say 0 here.
  EXPECT_EQ(worlds.body["worlds"][0]["tcpPort"], s.app().tcpPort());
  // Character names are unique in a world, whatever their case.
  EXPECT_EQ(httpCall(http, "POST", "/characters", Json{{"name", "ADA"}}, bram.token).body["error"], "name taken");

  // Ada's world comes from the shardId in her hello, Bram's also from the query of his address.
  // Both name world-1, which is why they can meet.
  TcpLineClient a(s.app().tcpPort());
  WebSocketClient b(s.app().wsPort(), "/sim?world=world-1");
  a.send(hello(ada));
  const auto welcomeA = a.until("sim_welcome");
  ASSERT_TRUE(welcomeA);
  // hello() sends the name "Whoever", so "Ada" in the welcome shows that the server takes the name
  // from the character and not from the client.
  EXPECT_EQ((*welcomeA)["name"], "Ada");
  a.send(Json{{"t", "sim_ready"}});
  // She steps from where the world put her, a free tile beside the gate.
  const auto snapA = a.until("sim_snapshot");
  ASSERT_TRUE(snapA);
  // The start tile is read from the snapshot and not written down as a constant, since the world
  // chooses it and the move below must name the tile she stands on.
  const std::int64_t adaX = (*snapA)["actor"]["tileX"], adaY = (*snapA)["actor"]["tileY"];
  b.send(hello(bram));
  ASSERT_TRUE(b.until("sim_welcome"));
  b.send(Json{{"t", "sim_ready"}});
  auto joined = a.untilEvent("actor_joined");  // Ada's own arrival first
  // Ada's link may report her own arrival before Bram's. In that case one more event is read; if
  // the first was already Bram's, it is kept. The test of joined comes first because a wait that
  // ran out holds nothing to look into.
  if (joined && (*joined)["name"] == "Ada") joined = a.untilEvent("actor_joined");
  ASSERT_TRUE(joined);
  EXPECT_EQ((*joined)["name"], "Bram");

  // Sent after Bram's arrival was seen on Ada's link, so that he is in the world to be told of the
  // step.
  a.send(moveRight(adaX, adaY, 1));
  const auto moved = b.untilEvent("move_started");
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["actorId"], (*welcomeA)["actorId"]);
  // The client keeps the number of the last batch it received. A positive number shows that events
  // come in numbered batches, which sim_ack and a later reconnect refer to.
  EXPECT_GT(b.lastBatchSeq, 0);

  b.send(Json{{"t", "sim_intent"}, {"intent", {{"type", "chat"}, {"channel", "say"}, {"text", "hello there"}}}});
  const auto chat = a.untilEvent("chat");
  ASSERT_TRUE(chat);
  EXPECT_EQ((*chat)["text"], "hello there");
  // The chat intent carries no sender, so this name was filled in by the server from the link's
  // own character.
  EXPECT_EQ((*chat)["fromName"], "Bram");

  a.send(Json{{"t", "sim_ack"}, {"tick", a.lastTick}, {"batchSeq", a.lastBatchSeq}});
  a.send(Json{{"t", "sim_logout"}});
  // The logout is awaited on Ada's link before Bram's is asked for her departure, so a failure
  // tells which half went wrong: the answer to her or the news to him.
  ASSERT_TRUE(a.until("sim_logout_ack"));
  EXPECT_TRUE(b.untilEvent("actor_left"));
}

// A token altered after signing and one past its expiry must be refused alike in both places that
// take tokens: the hello of a simulation link and the HTTP account service.
TEST(Loopback, ForgedAndExpiredTokensAreRefused) {
  const auto dir = freshDir("tokens");
  LiveServer s({.dataDir = dir.string()});
  const Player ada = signUp(s.app().httpPort(), "ada_lovelace", "Ada");
  std::string forged = ada.token;
  // Changes one character and keeps the length. The choice between two letters makes sure that the
  // text differs: an 'A' becomes 'B', and anything else, such as 'Q', becomes 'A'.
  forged[forged.size() - 5] = forged[forged.size() - 5] == 'A' ? 'B' : 'A';
  // The signer's clock stands at 1,000 ms after the epoch and the token expires at 2,000 ms. It is
  // thus issued with a second still to run by that clock, yet is long expired by the server's. It
  // uses the secret LiveServer fills in when the configuration names none.
  sim::ManualClock past(sim::timestampFromMillis(1'000));
  server::SessionTokenSigner signer("k1", kLiveServerSecret, past);
  const std::string expired = signer.issue({.accountId = ada.accountId, .sessionId = "s", .expiresAtMs = 2'000});
  for (const std::string& token : {forged, expired}) {
    TcpLineClient c(s.app().tcpPort());
    // Works on a copy, so that account and character stay the right ones and the token alone
    // differs from a hello that would be accepted.
    Player p = ada;
    p.token = token;
    c.send(hello(p));
    const auto e = c.until("sim_error");
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["message"], "invalid token");
    EXPECT_EQ((*e)["fatal"], true);
    // The account service has to agree with the simulation link: the same token gets 401 there.
    EXPECT_EQ(httpCall(s.app().httpPort(), "GET", "/auth/validate", nullptr, token).status, 401);
  }
}

// Ada acknowledges a batch, loses her link, and comes back naming that batch. What Bram did in
// between must reach her as a catch-up.
TEST(Loopback, ReconnectWithTheLastAcknowledgedBatchGetsACatchUp) {
  const auto dir = freshDir("catchup");
  LiveServer s({.dataDir = dir.string()});
  const Player ada = signUp(s.app().httpPort(), "ada_lovelace", "Ada");
  const Player bram = signUp(s.app().httpPort(), "bram_stoker", "Bram");
  auto a = std::make_unique<TcpLineClient>(s.app().tcpPort());
  a->send(hello(ada));
  ASSERT_TRUE(a->until("sim_welcome"));
  a->send(Json{{"t", "sim_ready"}});
  ASSERT_TRUE(a->untilEvent("actor_joined"));
  // Read after her own arrival was seen, so the number covers that event and the catch-up starts
  // behind it.
  const std::int64_t acked = a->lastBatchSeq;
  a->send(Json{{"t", "sim_ack"}, {"tick", a->lastTick}, {"batchSeq", acked}});
  // The link is dropped without a sim_logout. This is the case of a lost connection, not of a
  // player who leaves.
  a->disconnect();
  // Something happens while Ada is away.
  TcpLineClient b(s.app().tcpPort());
  b.send(hello(bram));
  ASSERT_TRUE(b.until("sim_welcome"));
  b.send(Json{{"t", "sim_ready"}});
  // Bram's arrival has to be in the world before Ada reconnects; without this wait her catch-up
  // could be made up too early to contain it.
  ASSERT_TRUE(b.untilEvent("actor_joined"));
  TcpLineClient back(s.app().tcpPort());
  // hello() adds lastAckedBatchSeq for a number above 0 only. With an acked of 0 this would be an
  // ordinary first hello.
  back.send(hello(ada, acked));
  ASSERT_TRUE(back.until("sim_welcome"));
  const auto catchup = back.until("sim_catchup");
  ASSERT_TRUE(catchup);
  // The catch-up begins with the first batch she has not confirmed: had she acknowledged 3, it
  // would have to start at 4, with no gap and no repeat.
  EXPECT_EQ((*catchup)["fromBatchSeq"], acked + 1);
  bool sawBram = false;
  // The arrival may stand anywhere among the events, so all are looked through. Events without a
  // name count as an empty one.
  for (const Json& e : (*catchup)["events"]) sawBram |= e.value("name", "") == "Bram";
  EXPECT_TRUE(sawBram);
}

// With room for one player, a second account has to queue, while a second login of the account
// already inside is let in and pushes out its older link.
TEST(Loopback, LoginQueueAtCapacityAndASecondLoginTakesTheLease) {
  const auto dir = freshDir("queue");
  LiveServer s({.dataDir = dir.string(), .maxPlayers = 1});
  const Player ada = signUp(s.app().httpPort(), "ada_lovelace", "Ada");
  const Player bram = signUp(s.app().httpPort(), "bram_stoker", "Bram");
  TcpLineClient a(s.app().tcpPort());
  a.send(hello(ada));
  ASSERT_TRUE(a.until("sim_welcome"));
  TcpLineClient b(s.app().tcpPort());
  b.send(hello(bram));
  const auto queued = b.until("sim_error");
  ASSERT_TRUE(queued);
  EXPECT_EQ((*queued)["code"], "login_queued");
  // Positions count from 1: Bram is the first to wait, not number 0.
  EXPECT_EQ((*queued)["queuePosition"], 1);

  // Ada signs in again elsewhere: the new session takes the character.
  const auto again = httpCall(s.app().httpPort(), "POST", "/auth/login",
                              Json{{"username", "ada_lovelace"}, {"password", "correct horse"}});
  // The copy keeps account and character and changes the token, so the hello differs from the
  // first one by its session alone.
  Player ada2 = ada;
  ada2.token = again.body.value("token", "");
  WebSocketClient a2(s.app().wsPort(), "/");
  a2.send(hello(ada2));
  // The server is still full and Bram still waits, yet this hello is welcomed: it takes over the
  // place its own character holds and needs no new one.
  ASSERT_TRUE(a2.until("sim_welcome"));
  // The older link is told why it ends. It is read after the new welcome, on the client that has
  // been in the world since the start.
  const auto kicked = a.until("sim_error");
  ASSERT_TRUE(kicked);
  EXPECT_EQ((*kicked)["message"], "signed in on another device or session expired");
}

// The hello of loopback_players.h names world-1; assigning the key replaces that value, so the
// message still has one shardId.
Json helloTo(const Player& p, const std::string& world) {
  Json h = hello(p);
  h["shardId"] = world;
  return h;
}

// Makes a further character in a named world and returns its id. A refusal is recorded as a
// failure with the server's answer, but the test goes on with an empty id, so later checks may
// fail as a consequence of the first.
std::string loopbackMakeCharacter(std::uint16_t http, const Player& p, const std::string& name,
                                  const std::string& world) {
  const auto made = httpCall(http, "POST", "/characters", Json{{"name", name}, {"worldId", world}}, p.token);
  EXPECT_EQ(made.status, 201) << made.body.dump();
  return made.body.value("id", "");
}

// A character is bound to its world until that world closes and hands it on. The second server
// then checks three tries in turn: another session, a name already taken in the new world, and
// finally the session that played. The refused tries come first, to show that they do not use the
// hand-over up.
TEST(Loopback, ACharacterPlaysOnlyInItsWorldUntilItsWorldHandsItOn) {
  const auto dir = freshDir("worlds");
  Player ada, bram;
  std::string north, lark;
  // Takes the player by value, so choosing a character for one hello leaves the ada used later
  // unchanged.
  const auto as = [](Player p, const std::string& characterId) {
    p.characterId = characterId;
    return p;
  };
  {
    LiveServer s({.dataDir = dir.string(), .shards = {"world-1", "world-2"}});
    const std::uint16_t http = s.app().httpPort();
    ada = signUp(http, "ada_lovelace", "Ada");
    bram = signUp(http, "bram_stoker", "Bram");
    // signUp already made a character called Ada for this account; these two are further ones in
    // world-2, so one token serves all three.
    north = loopbackMakeCharacter(http, ada, "Northwind", "world-2");
    lark = loopbackMakeCharacter(http, ada, "Lark", "world-2");
    // The same name in another world is another character.
    (void)loopbackMakeCharacter(http, bram, "Northwind", "world-1");
    {
      TcpLineClient c(s.app().tcpPort());
      c.send(helloTo(as(ada, north), "world-1"));
      const auto refused = c.until("sim_error");
      ASSERT_TRUE(refused);
      EXPECT_EQ((*refused)["message"], "this character belongs to another world");
      EXPECT_EQ((*refused)["fatal"], true);
    }
    {
      // A world named by the address wins over the hello, and is checked the same.
      WebSocketClient c(s.app().wsPort(), "/sim?world=world-1");
      // The hello names the character's true world, so it would pass if the hello decided. The
      // refusal shows that the address did.
      c.send(helloTo(as(ada, north), "world-2"));
      const auto refused = c.until("sim_error");
      ASSERT_TRUE(refused);
      EXPECT_EQ((*refused)["message"], "this character belongs to another world");
    }
    // Both characters are in world-2 when the block ends. Being there at the close is what gets
    // them handed on.
    TcpLineClient a(s.app().tcpPort()), b(s.app().tcpPort());
    a.send(helloTo(as(ada, north), "world-2"));
    const auto welcome = a.until("sim_welcome");
    ASSERT_TRUE(welcome);
    EXPECT_EQ((*welcome)["shardId"], "world-2");
    EXPECT_EQ((*welcome)["name"], "Northwind");
    b.send(helloTo(as(ada, lark), "world-2"));
    ASSERT_TRUE(b.until("sim_welcome"));
  }  // the server closes its worlds with both characters in them

  // Only world-1 is served now. The closed world handed its players on, for
  // the session that played them.
  LiveServer s({.dataDir = dir.string(), .shards = {"world-1"}});
  // Logging in again yields a second session of the same account. Ada's first token stays in use
  // below, since the hand-over is meant for the session that played.
  const auto again = httpCall(s.app().httpPort(), "POST", "/auth/login",
                              Json{{"username", "ada_lovelace"}, {"password", "correct horse"}});
  Player otherSession = ada;
  otherSession.token = again.body.value("token", "");
  {
    TcpLineClient c(s.app().tcpPort());
    c.send(helloTo(as(otherSession, lark), "world-1"));
    const auto refused = c.until("sim_error");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["message"], "this character belongs to another world");
  }
  {
    // Bram's character holds the name in world-1, so this one cannot move there.
    TcpLineClient c(s.app().tcpPort());
    c.send(helloTo(as(ada, north), "world-1"));
    const auto refused = c.until("sim_error");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["message"], "this character belongs to another world");
  }
  // Lark has the right session and a free name, so the move succeeds, although another session was
  // refused for the same character just before.
  TcpLineClient c(s.app().tcpPort());
  c.send(helloTo(as(ada, lark), "world-1"));
  const auto moved = c.until("sim_welcome");
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["name"], "Lark");
  std::map<std::string, std::string> worldOf;
  const auto listed = httpCall(s.app().httpPort(), "GET", "/characters", nullptr, ada.token);
  // Collects the world of each listed character by id. An id missing from the list reads as an
  // empty text below and fails the comparison.
  for (const Json& ch : listed.body["characters"]) {
    worldOf[ch.value("id", "")] = ch.value("worldId", "");
  }
  EXPECT_EQ(worldOf[lark], "world-1");
  // The refused move left Northwind where it was; a refusal that had already rewritten the world
  // would show here.
  EXPECT_EQ(worldOf[north], "world-2");
}

// A stop with a drain time: every player is told the world closes, with the
// seconds the client has texts for, then sent on; the other world of the
// cluster takes the character with the same session.
TEST(Loopback, AStopWithADrainTimeWarnsThePlayersThenSendsThemToAnotherWorld) {
  const auto dir = freshDir("drain");
  // Declared outside the block, because the token and character of the first server are used again
  // on the second.
  Player ada;
  {
    LiveServer s({.dataDir = dir.string(), .shards = {"world-1", "world-2"}, .drainSeconds = 2});
    ada = signUp(s.app().httpPort(), "ada_lovelace", "Ada");
    TcpLineClient a(s.app().tcpPort());
    a.send(hello(ada));
    ASSERT_TRUE(a.until("sim_welcome"));
    a.send(Json{{"t", "sim_ready"}});
    ASSERT_TRUE(a.untilEvent("actor_joined"));
    // Taken before the stop is asked for, so the measured time cannot come out shorter than the
    // real drain.
    const auto stoppedAt = std::chrono::steady_clock::now();
    // Called from the test's thread while the game loop runs on LiveServer's own. The heartbeat
    // below shows that the world goes on after the call instead of ending with it.
    s.app().stop();
    const auto first = a.untilEvent("world_drain_notice");
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["remainingSeconds"], 2);
    // Still in the world meanwhile: a heartbeat is answered.
    a.send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
    EXPECT_TRUE(a.untilEvent("heartbeat_ack"));
    // The wait of 6,000 ms is well above the two seconds of drain, so a slow machine does not fail
    // the test.
    const auto last = a.untilEvent("world_drain_notice", std::chrono::milliseconds(6000));
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["remainingSeconds"], 0);
    // Shows that the drain time was really spent and not just announced. The bound is 1,500 ms for
    // a drain of 2 seconds, which leaves half a second for timing differences.
    EXPECT_GE(std::chrono::steady_clock::now() - stoppedAt, std::chrono::milliseconds(1500));
    ASSERT_TRUE(a.until("sim_world_migrate"));
    // No message of the kind "never" is expected. The wait reads the link on until it ends or the
    // time is up, and closed() is asked after that; other tests here use the same wait before they
    // check for a close.
    EXPECT_FALSE(a.until("never", std::chrono::milliseconds(3000)));
    EXPECT_TRUE(a.closed());
  }  // run has returned by itself; the second stop of the destructor finds it done
  LiveServer s({.dataDir = dir.string(), .shards = {"world-2"}});
  TcpLineClient a(s.app().tcpPort());
  // The character was made in world-1 and the token is from the first server. Both are accepted
  // because the closing world sent the character on and LiveServer gives both servers the same
  // secret.
  a.send(helloTo(ada, "world-2"));
  const auto welcome = a.until("sim_welcome");
  ASSERT_TRUE(welcome);
  EXPECT_EQ((*welcome)["shardId"], "world-2");
  EXPECT_EQ((*welcome)["name"], "Ada");
}

// Sockets that never say hello cannot keep the server's connections: each
// is closed at its deadline, over either transport, and a player who did
// come in stays.
TEST(Loopback, AConnectionWithoutAHelloIsClosedAtItsDeadline) {
  const auto dir = freshDir("deadline");
  // A deadline of one second keeps the test short; the waits for the refusal below allow five.
  LiveServer s({.dataDir = dir.string(), .helloDeadlineSeconds = 1});
  const Player ada = signUp(s.app().httpPort(), "ada_lovelace", "Ada");
  TcpLineClient player(s.app().tcpPort());
  player.send(hello(ada));
  // The player is welcomed before the idle links open, so the player's connection is older than
  // theirs and passes the same deadline earlier.
  ASSERT_TRUE(player.until("sim_welcome"));
  TcpLineClient silentLine(s.app().tcpPort());
  WebSocketClient silentFrame(s.app().wsPort(), "/sim");
  TcpLineClient chatty(s.app().tcpPort());
  chatty.send(Json{{"t", "sim_ready"}});  // talking is not introducing oneself
  // The list names its element type because the three addresses have two different types; a bare
  // braced list would not compile in this loop.
  for (SimTestClient* idle : std::initializer_list<SimTestClient*>{&silentLine, &silentFrame, &chatty}) {
    const auto error = idle->until("sim_error", std::chrono::milliseconds(5000));
    ASSERT_TRUE(error);
    // The link that sent sim_ready is refused for that message first, which is not fatal, and then
    // once more at the deadline. The silent links get the fatal error as their first.
    if ((*error)["fatal"] == false) {
      // The refusal of the message itself comes first.
      const auto closing = idle->until("sim_error", std::chrono::milliseconds(5000));
      ASSERT_TRUE(closing);
      EXPECT_EQ((*closing)["fatal"], true);
    }
    EXPECT_EQ((*error)["message"], "send sim_hello first");
    EXPECT_FALSE(idle->until("never", std::chrono::milliseconds(1500)));
    EXPECT_TRUE(idle->closed());
  }
  // By now the deadline has passed for this connection as well. The answered heartbeat shows that
  // a hello lifts it for good and does not merely delay it.
  player.send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
  EXPECT_TRUE(player.untilEvent("heartbeat_ack"));
  EXPECT_FALSE(player.closed());
}

// Covers the leaderboard's order, filters and refusals, and then the list of blocked names, which
// belongs to the account that blocks.
TEST(Loopback, TheLeaderboardRanksSavedCharactersAndBlocksAreKeptPerAccount) {
  const auto dir = freshDir("ranks");
  LiveServer s({.dataDir = dir.string()});
  const std::uint16_t http = s.app().httpPort();
  const Player ada = signUp(http, "ada_lovelace", "Ada");
  const Player bram = signUp(http, "bram_stoker", "Bram");
  // Ada plays once, so her sheet carries the stats the server writes.
  {
    TcpLineClient a(s.app().tcpPort());
    a.send(hello(ada));
    ASSERT_TRUE(a.until("sim_welcome"));
    a.send(Json{{"t", "sim_logout"}});
    // The acknowledged logout comes before the board is read, so the ranking sees the sheet as the
    // server left it after play.
    ASSERT_TRUE(a.until("sim_logout_ack"));
  }
  const auto board = httpCall(http, "GET", "/leaderboard?category=level&limit=50", nullptr, ada.token);
  ASSERT_EQ(board.status, 200) << board.body.dump();
  const Json& entries = board.body["entries"];
  // Bram never entered the world and is ranked all the same: a character that exists is enough.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["rank"], 1);
  EXPECT_EQ(entries[1]["rank"], 2);
  // Equal levels and experience: by name.
  EXPECT_EQ(entries[0]["name"], "Ada");
  // "mine" depends on who asks: the token is Ada's, so her entry is marked and Bram's is not.
  EXPECT_EQ(entries[0]["mine"], true);
  EXPECT_EQ(entries[1]["mine"], false);
  EXPECT_EQ(entries[0]["classId"], "none");
  // On the level board the ranked value is the level itself.
  EXPECT_EQ(entries[0]["value"], entries[0]["level"]);
  // Nobody has kills this week or a trained sword: those boards are empty.
  EXPECT_TRUE(httpCall(http, "GET", "/leaderboard?category=pvpKillsWeek", nullptr, ada.token).body["entries"].empty());
  EXPECT_TRUE(httpCall(http, "GET", "/leaderboard?category=proficiency&skill=sword", nullptr, ada.token)
                  .body["entries"]
                  .empty());
  // Neither character has this class, so the filter leaves an empty list.
  EXPECT_TRUE(httpCall(http, "GET", "/leaderboard?class=archer", nullptr, ada.token).body["entries"].empty());
  // An unknown category or skill is an error with status 400, unlike a known one that nobody
  // qualifies for, which gave an empty list above.
  EXPECT_EQ(httpCall(http, "GET", "/leaderboard?category=wealth", nullptr, ada.token).status, 400);
  EXPECT_EQ(httpCall(http, "GET", "/leaderboard?category=proficiency&skill=knitting", nullptr, ada.token).status, 400);
  EXPECT_EQ(httpCall(http, "GET", "/leaderboard").status, 401);

  // Blocks one name twice, once with spaces around it and once in capitals. Both calls succeed,
  // and the list read below must hold a single "Bram": spaces are trimmed, and a repeat in other
  // letters adds nothing.
  EXPECT_EQ(httpCall(http, "POST", "/account/blocks", Json{{"characterName", " Bram "}}, ada.token).status, 200);
  EXPECT_EQ(httpCall(http, "POST", "/account/blocks", Json{{"characterName", "BRAM"}}, ada.token).status, 200);
  // An empty name and a number in place of a text are both refused with 400, and neither may leave
  // an entry in the list.
  EXPECT_EQ(httpCall(http, "POST", "/account/blocks", Json{{"characterName", ""}}, ada.token).status, 400);
  EXPECT_EQ(httpCall(http, "POST", "/account/blocks", Json{{"characterName", 7}}, ada.token).status, 400);
  const auto mine = httpCall(http, "GET", "/account/compliance", nullptr, ada.token);
  EXPECT_EQ(mine.body["blockedNames"], Json::array({"Bram"}));
  // Being blocked leaves no trace in Bram's own list.
  EXPECT_TRUE(httpCall(http, "GET", "/account/compliance", nullptr, bram.token).body["blockedNames"].empty());
}

// Three clients send too much, each in its own way, while a fourth stays signed in and must still
// be served at the end.
TEST(Loopback, OversizedInputIsRefusedWithoutHarmToOtherPlayers) {
  const auto dir = freshDir("oversize");
  LiveServer s({.dataDir = dir.string()});
  const Player ada = signUp(s.app().httpPort(), "ada_lovelace", "Ada");
  const Player bram = signUp(s.app().httpPort(), "bram_stoker", "Bram");
  TcpLineClient calm(s.app().tcpPort());
  calm.send(hello(bram));
  ASSERT_TRUE(calm.until("sim_welcome"));

  WebSocketClient big(s.app().wsPort(), "/sim");
  big.send(hello(ada));
  ASSERT_TRUE(big.until("sim_welcome"));
  // A single message of 65,536 spaces from a player who is already signed in: a welcome does not
  // lift the bound. The check is for the close alone, with no error text expected.
  big.sendText(std::string(64 * 1024, ' '));
  EXPECT_FALSE(big.until("never"));
  EXPECT_TRUE(big.closed());

  TcpLineClient endless(s.app().tcpPort());
  // These 65,536 characters contain no line end. The refusal has to come from the length alone,
  // since a server that waited for the line to finish would wait for ever.
  endless.sendRaw(std::string(64 * 1024, 'x'));
  const auto refused = endless.until("sim_error");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["message"], "message too large");

  // A line over the bound is refused even when its end came in the same
  // read that crossed it.
  TcpLineClient ended(s.app().tcpPort());
  // A complete JSON line with 40,960 filler characters and its line end. It is well formed and its
  // kind is known, so size is the one reason to refuse it.
  ended.sendRaw(R"({"t":"sim_ready","pad":")" + std::string(40 * 1024, 'x') + "\"}\n");
  const auto refusedLine = ended.until("sim_error");
  ASSERT_TRUE(refusedLine);
  EXPECT_EQ((*refusedLine)["message"], "message too large");
  EXPECT_EQ((*refusedLine)["fatal"], true);
  EXPECT_FALSE(ended.until("never", std::chrono::milliseconds(1000)));
  EXPECT_TRUE(ended.closed());

  // The bystander's heartbeat is answered by the same server after all three refusals.
  calm.send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
  EXPECT_TRUE(calm.untilEvent("heartbeat_ack"));
}

// What a client that speaks the envelope wrongly is told, over both
// transports: the text, whether it is fatal, and whether the link stays.
TEST(Loopback, AStrangersWrongMessagesGetTheirRefusals) {
  const auto dir = freshDir("stranger");
  LiveServer s({.dataDir = dir.string()});
  const Player ada = signUp(s.app().httpPort(), "ada_lovelace", "Ada");
  const Player bram = signUp(s.app().httpPort(), "bram_stoker", "Bram");
  // One wrong message and the whole answer it must get. The text is kept raw so that the table can
  // hold what a Json value cannot express, such as broken syntax or a repeated key.
  struct Case {
    const char* name;
    bool signedIn;     // sent after an accepted hello (and its welcome)
    std::string text;  // the line or frame
    const char* message;
    bool fatal;
    const char* code;  // none: no "code" key
  };
  // Ada's valid token with Bram's character id: the token verifies, so the refusal has to come
  // from the check of who owns the character.
  Player otherCharacter = ada;
  otherCharacter.characterId = bram.characterId;
  Player noToken = ada;
  Json helloWithoutToken = hello(noToken);
  // The key is removed, not emptied, so that the answer to a missing token is what gets tested.
  helloWithoutToken.erase("token");
  Json oldClient = hello(ada);
  // hello() sends version 1, so 0 is the nearest one too old.
  oldClient["clientSimVersion"] = 0;
  // In this table the fatal answers all belong to a first hello that fails. A wrong message of
  // another sort, even a second hello, costs the sender that message and not the link.
  const Case cases[] = {
      {"an intent before the hello", false, R"({"t":"sim_intent","intent":{"type":"heartbeat"}})",
       "send sim_hello first", false, nullptr},
      {"a line that is no JSON", false, "{not json", "malformed message", false, nullptr},
      {"a hello without a token", false, helloWithoutToken.dump(), "invalid token", true, nullptr},
      {"a hello with a forged token", false, hello(Player{"abc.def", ada.accountId, ada.characterId}).dump(),
       "invalid token", true, nullptr},
      {"a hello for another account's character", false, hello(otherCharacter).dump(), "invalid token", true, nullptr},
      {"a hello of a client too old", false, oldClient.dump(), "Update the app to join this world.", true,
       "client_update_required"},
      {"a hello to a world that does not exist", false, helloTo(ada, "world-9").dump(), "unknown world", true, nullptr},
      {"a second hello", true, hello(ada).dump(), "already signed in on this connection", false, nullptr},
      {"an unknown kind", true, R"({"t":"sim_bogus"})", "unknown message", false, nullptr},
      {"a kind that is no text", true, R"({"t":5})", "unknown message", false, nullptr},
      {"a repeated key", true, R"({"t":"sim_ack","t":"sim_logout"})", "malformed message", false, nullptr},
      {"an unknown intent", true, R"({"t":"sim_intent","intent":{"type":"no_such_intent"}})", "unknown intent", false,
       nullptr},
      {"an intent the client may not send", true, R"({"t":"sim_intent","intent":{"type":"grant_experience"}})",
       "intent not allowed", false, nullptr},
      // A value of the wrong kind is that message's fault: it is refused
      // with the reason, and the session plays on.
      {"an intent that is no object", true, R"({"t":"sim_intent","intent":5})",
       "invalid message: wire: \"intent\" expects an object, got number", false, nullptr},
  };
  // Every case runs on a fresh link over each transport, against one server. What a case leaves
  // behind in the world could therefore disturb the next one.
  for (const bool overWebSocket : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (overWebSocket ? " over WebSocket" : " over TCP"));
      std::unique_ptr<SimTestClient> link;
      if (overWebSocket) {
        // No "world" in the address, so the hello's shard decides, as on TCP.
        link = std::make_unique<WebSocketClient>(s.app().wsPort(), "/sim");
      } else {
        link = std::make_unique<TcpLineClient>(s.app().tcpPort());
      }
      if (c.signedIn) {
        link->send(hello(ada));
        ASSERT_TRUE(link->until("sim_welcome"));
        link->send(Json{{"t", "sim_ready"}});
        // Waiting for the arrival puts the sign-in behind the client, so that the next sim_error
        // answers the message under test.
        ASSERT_TRUE(link->untilEvent("actor_joined"));
      }
      // Sent as plain text, because going through Json would repair or reject several of the
      // cases.
      link->sendText(c.text);
      const auto error = link->until("sim_error");
      ASSERT_TRUE(error);
      EXPECT_EQ((*error)["message"], c.message);
      EXPECT_EQ((*error)["fatal"], c.fatal);
      // Checks both directions: a case with a code must get one, and a case without must not carry
      // the key at all.
      EXPECT_EQ(error->contains("code"), c.code != nullptr);
      if (c.code != nullptr) {
        EXPECT_EQ((*error)["code"], c.code);
      }
      if (c.fatal) {
        EXPECT_FALSE(link->until("never", std::chrono::milliseconds(1500)));
        EXPECT_TRUE(link->closed());
      } else {
        // The link stays: a heartbeat is still answered (before a hello, with the same refusal).
        link->send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
        if (c.signedIn) {
          EXPECT_TRUE(link->untilEvent("heartbeat_ack"));
        } else {
          const auto again = link->until("sim_error");
          ASSERT_TRUE(again);
          // Before a hello the heartbeat is refused as well, but the fact that it is answered
          // shows that the link is still open and read.
          EXPECT_EQ((*again)["message"], "send sim_hello first");
        }
      }
      // All signed-in cases play the same character. Logging out and awaiting the answer lets the
      // next case start with a new arrival instead of taking over a link still in use.
      if (c.signedIn && !c.fatal) {
        link->send(Json{{"t", "sim_logout"}});
        EXPECT_TRUE(link->until("sim_logout_ack"));
      }
    }
  }
}

// A reset request without a code is refused but causes one to be issued. The test follows the
// codes through a wrong guess, a new issue and a success, and ends with repeated failed logins.
TEST(Loopback, PasswordResetNeedsTheIssuedCodeAndSignInIsRateLimited) {
  const auto dir = freshDir("reset");
  LiveServer s({.dataDir = dir.string()});
  const std::uint16_t http = s.app().httpPort();
  // The code reaches the operator through the server's private outbox.
  const auto lastCode = [&dir] {
    std::ifstream in(dir / "reset-codes.txt");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    const std::size_t at = last.find("code=");
    return at == std::string::npos ? std::string() : last.substr(at + 5);
  };
  (void)signUp(http, "ada_lovelace", "Ada");
  const Json ask{{"username", "ada_lovelace"}, {"email", "ada_lovelace@example.org"}, {"password", "new password"}};
  // The status is 403 although the request did its work: it is the one that makes the server write
  // a code to the outbox.
  EXPECT_EQ(httpCall(http, "POST", "/auth/reset-password", ask).status, 403);
  std::string issued = lastCode();
  ASSERT_FALSE(issued.empty());
  Json wrong = ask;
  wrong["code"] = "0000000000";
  EXPECT_EQ(httpCall(http, "POST", "/auth/reset-password", wrong).status, 403);
  // The wrong guess used the code up; a new one is needed.
  EXPECT_EQ(httpCall(http, "POST", "/auth/reset-password", ask).status, 403);
  // The second request must issue a different code; handing out the old one again would bring back
  // a code that a wrong guess has already used up.
  EXPECT_NE(lastCode(), issued);
  issued = lastCode();
  Json right = ask;
  right["code"] = issued;
  EXPECT_EQ(httpCall(http, "POST", "/auth/reset-password", right).status, 200);
  // The new password signs in, so the accepted reset really replaced the old one. This comes
  // before the failed logins below, which would block it.
  EXPECT_EQ(
      httpCall(http, "POST", "/auth/login", Json{{"username", "ada_lovelace"}, {"password", "new password"}}).status,
      200);
  int last = 0;
  // Only the last of the ten statuses is kept. The limit may strike at any attempt up to the
  // tenth, and 429 in place of a plain refusal shows that it did.
  for (int i = 0; i < 10; ++i) {
    last = httpCall(http, "POST", "/auth/login", Json{{"username", "ada_lovelace"}, {"password", "guess"}}).status;
  }
  EXPECT_EQ(last, 429);
}

// A reset or a deletion voids the account's sessions: a player still in a
// world on one of them is saved and let go at once, not kept until it drops.
TEST(Loopback, AResetOrADeletionEndsTheAccountsPlayerInTheWorldAndSavesIt) {
  struct Case {
    const char* name;
    bool reset;  // else the account is deleted
  };
  // Reset and deletion run one after the other, each with a server and a folder of its own, as the
  // first changes the account the second would need.
  for (const Case c : {Case{"reset", true}, Case{"deletion", false}}) {
    SCOPED_TRACE(c.name);
    const auto dir = freshDir(std::string("voided-") + c.name);
    LiveServer s({.dataDir = dir.string()});
    const std::uint16_t http = s.app().httpPort();
    const Player ada = signUp(http, "ada_lovelace", "Ada");
    const Player bram = signUp(http, "bram_stoker", "Bram");
    TcpLineClient a(s.app().tcpPort());
    TcpLineClient b(s.app().tcpPort());
    a.send(hello(ada));
    b.send(hello(bram));
    ASSERT_TRUE(a.until("sim_welcome"));
    ASSERT_TRUE(b.until("sim_welcome"));
    a.send(Json{{"t", "sim_ready"}});
    b.send(Json{{"t", "sim_ready"}});
    const auto snap = a.until("sim_snapshot");
    ASSERT_TRUE(snap);
    const std::int64_t x = (*snap)["actor"]["tileX"], y = (*snap)["actor"]["tileY"];
    // Ada moves before the session is voided, so the saved tile differs from the one she arrived
    // on. Without a step, a sheet that was never saved could pass.
    a.send(moveRight(x, y, 1));
    const auto moved = a.untilEvent("move_started");
    ASSERT_TRUE(moved);
    const std::int64_t toX = (*moved)["toX"];
    // Guards the later comparison: if the step led nowhere, toX would equal the old tile and prove
    // nothing.
    ASSERT_NE(toX, x);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the step ends on the new tile

    if (c.reset) {
      const Json ask{{"username", "ada_lovelace"}, {"email", "ada_lovelace@example.org"}, {"password", "new password"}};
      // The first call has no code and is refused, but it puts the code that is read next into the
      // outbox.
      ASSERT_EQ(httpCall(http, "POST", "/auth/reset-password", ask).status, 403);
      std::ifstream in(dir / "reset-codes.txt");
      std::string line, last;
      while (std::getline(in, line)) last = line;
      ASSERT_NE(last.find("code="), std::string::npos);
      Json right = ask;
      right["code"] = last.substr(last.find("code=") + 5);
      ASSERT_EQ(httpCall(http, "POST", "/auth/reset-password", right).status, 200);
    } else {
      // A deletion asks for the password as well as the token.
      ASSERT_EQ(httpCall(http, "POST", "/account/delete", Json{{"password", "correct horse"}}, ada.token).status, 200);
    }
    const auto error = a.until("sim_error");
    ASSERT_TRUE(error);
    // The link gets the text that a hello with a bad token gets, though it had been accepted long
    // before: the session is checked again after the sign-in.
    EXPECT_EQ((*error)["message"], "invalid token");
    EXPECT_EQ((*error)["fatal"], true);
    EXPECT_FALSE(a.until("never", std::chrono::milliseconds(1500)));
    EXPECT_TRUE(a.closed());
    // Another account's player plays on.
    b.send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
    EXPECT_TRUE(b.untilEvent("heartbeat_ack"));
    EXPECT_FALSE(b.closed());

    // Opens the same database file while the server still runs, so the check sees what has been
    // written to the store and not what the server holds in memory.
    auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
    // Looked up after the deletion too: the character's row must still be there, with the sheet as
    // it was last saved.
    const Json sheet = store->characterById(ada.characterId)->sheet;
    EXPECT_EQ(sheet.value("tileX", std::int64_t{0}), toX) << sheet.dump();
    EXPECT_EQ(sheet.value("tileY", std::int64_t{0}), y) << sheet.dump();
    // The character left: nothing holds it, so a deletion of it is not refused as in play.
    const auto lease = store->lease(ada.characterId);
    // No lease at all and one that has run out are both fine; only a lease that still holds fails
    // the check.
    EXPECT_FALSE(lease && lease->expiresAtMs > sim::SystemClock().nowMillis());
  }
}

// Records a session with moves, fights, chat and a trade, then replays the record without a
// server. The replay must arrive at the hash the server wrote when it stopped.
TEST(Loopback, ASessionRecordedOnTheServerReplaysToItsHash) {
  const auto dir = freshDir("record");
  const std::string record = (dir / "record.jsonl").string();
  {
    LiveServer s({.dataDir = dir.string(), .recordPath = record});
    const Player ada = signUp(s.app().httpPort(), "ada_lovelace", "Ada");
    const Player bram = signUp(s.app().httpPort(), "bram_stoker", "Bram");
    TcpLineClient a(s.app().tcpPort());
    WebSocketClient b(s.app().wsPort(), "/sim");
    a.send(hello(ada));
    const auto wa = a.until("sim_welcome");
    b.send(hello(bram));
    const auto wb = b.until("sim_welcome");
    ASSERT_TRUE(wa && wb);
    a.send(Json{{"t", "sim_ready"}});
    b.send(Json{{"t", "sim_ready"}});
    const auto snap = a.until("sim_snapshot");
    ASSERT_TRUE(snap);
    std::int64_t x = (*snap)["actor"]["tileX"], y = (*snap)["actor"]["tileY"];
    // Odd rounds step west and even ones east, so Ada goes back and forth: from column 50 she
    // would go to 49 and back to 50. Where she stands is taken from the server's answers, not
    // reckoned here.
    for (int i = 1; i <= 6; ++i) {
      a.send(Json{{"t", "sim_intent"},
                  {"intent",
                   {{"type", "move_start"},
                    {"floorId", 101},
                    {"fromX", x},
                    {"fromY", y},
                    {"dirX", i % 2 == 0 ? 1 : -1},
                    {"dirY", 0},
                    {"moveSeq", i}}}});
      // A step that is not confirmed within 500 ms leaves x and y as they were, so the next round
      // still starts from the last tile the server reported.
      if (const auto moved = a.untilEvent("move_started", std::chrono::milliseconds(500))) {
        x = (*moved)["toX"];
        y = (*moved)["toY"];
      }
      // Whether these hit or are refused does not matter here. They are sent to give the replay
      // something to repeat.
      b.send(Json{{"t", "sim_intent"}, {"intent", {{"type", "attack_actor"}, {"targetActorId", (*wa)["actorId"]}}}});
      b.send(Json{{"t", "sim_intent"}, {"intent", {{"type", "chat"}, {"channel", "say"}, {"text", "on guard"}}}});
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // And they trade: the committed purses are part of the record.
    const auto intent = [](Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}; };
    a.send(intent({{"type", "request_trade"}, {"requestId", "t1"}, {"targetActorId", (*wb)["actorId"]}}));
    ASSERT_TRUE(b.untilEvent("trade_invite_received"));
    b.send(intent({{"type", "accept_trade"}, {"requestId", "t2"}}));
    ASSERT_TRUE(a.untilEvent("trade_opened"));
    a.send(intent({{"type", "confirm_trade"}, {"requestId", "t3"}}));
    // Other trade updates may come before the one that shows Ada's confirmation, so up to ten are
    // read. Bram confirms after that, which keeps the order in the record clear.
    for (int i = 0; i < 10; ++i) {
      const auto e = b.untilEvent("trade_updated");
      ASSERT_TRUE(e);
      if ((*e)["partnerConfirmed"] == true) break;
    }
    b.send(intent({{"type", "confirm_trade"}, {"requestId", "t4"}}));
    ASSERT_TRUE(b.untilEvent("trade_completed"));
    a.send(Json{{"t", "sim_logout"}});
    ASSERT_TRUE(a.until("sim_logout_ack"));
  }  // the stopped server writes the record's end line with its hash
  // The replay loads its content from the folder LiveServer gave the server. Other content could
  // lead the same intents to another hash.
  sim::FolderAssetBundle bundle(sourceDir());
  const sim::CoopWorldContent content = sim::loadCoopWorldContent(&bundle);
  std::ifstream in(record);
  const sim::ReplayResult replay = sim::replayIntentLog(content, in);
  // A record without an end line has no hash to compare, so this is checked before the value is
  // used.
  ASSERT_TRUE(replay.recordedHash);
  EXPECT_EQ(replay.hash, *replay.recordedHash);
  // Six rounds of a move, an attack and a chat line make 18 intents; the trade comes on top. The
  // bound keeps an almost empty record from passing by matching hashes alone.
  EXPECT_GE(replay.intents, 18);
}

// The server runs as a separate process here, so that it can be killed without taking the test
// down or getting a chance to save on the way out.
TEST(Loopback, AKilledServerLosesNothingThatWasAcknowledged) {
  const auto dir = freshDir("kill");
  // A base of 0 means that no free ports were found. Both processes are given the same base, so
  // the second comes back in the first one's place.
  const std::uint16_t base = freePortBase();
  ASSERT_NE(base, 0);
  Player ada;
  std::int64_t tileX = 0;
  {
    ServerProcess first(dir, base);
    ada = signUp(first.http(), "ada_lovelace", "Ada");
    TcpLineClient a(first.tcp());
    a.send(hello(ada));
    ASSERT_TRUE(a.until("sim_welcome"));
    a.send(Json{{"t", "sim_ready"}});
    const auto snap = a.until("sim_snapshot");
    ASSERT_TRUE(snap);
    // West, away from the stone's column, onto a tile a sign-in keeps (one
    // the stone would hide is moved into plain sight).
    a.send(moveRight((*snap)["actor"]["tileX"], (*snap)["actor"]["tileY"], 1, -1));
    const auto moved = a.untilEvent("move_started");
    ASSERT_TRUE(moved);
    tileX = (*moved)["toX"].get<std::int64_t>();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the step completes
    // The acknowledgement is the promise under test: what was true when it came must survive.
    // Killing before it would test nothing that the server had claimed.
    a.send(Json{{"t", "sim_checkpoint"}});
    ASSERT_TRUE(a.until("sim_checkpoint_ack"));
    first.kill();
  }
  ServerProcess second(dir, base);
  // The token still verifies: the secret file survived the kill.
  TcpLineClient a(second.tcp());
  a.send(hello(ada));
  ASSERT_TRUE(a.until("sim_welcome"));
  const auto snap = a.until("sim_snapshot");
  ASSERT_TRUE(snap);
  // The tile is that of the completed step, not the one she first arrived on, so the state came
  // from the checkpoint.
  EXPECT_EQ((*snap)["actor"]["tileX"], tileX);
  EXPECT_EQ((*snap)["actor"]["floorId"], 101);
}

// A stash commit and a friendship are on disk when they are answered: a kill
// right after loses neither, and duplicates no item.
TEST(Loopback, AStashCommitAndAFriendshipSurviveAKill) {
  const auto dir = freshDir("stash-kill");
  const std::uint16_t base = freePortBase();
  ASSERT_NE(base, 0);
  Player ada, bram;
  {
    ServerProcess first(dir, base);
    ada = signUp(first.http(), "ada_stash", "Ada");
    bram = signUp(first.http(), "bram_stash", "Bram");
    // A made-up purse in a new character's sheet is not the character's.
    const auto made =
        httpCall(first.http(), "POST", "/characters",
                 Json{{"name", "Cleo"}, {"sheet", Json{{"gold", 1'000'000'000}, {"look", "x"}}}}, ada.token);
    EXPECT_FALSE(made.body["sheet"].contains("gold")) << made.body.dump();
    EXPECT_EQ(made.body["sheet"]["look"], "x");
    {
      // Ada waits beside the Quill Watch stash chest, with a purse and arrows (as an operator could set it).
      auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
      // Written before Ada says hello, so that her sign-in starts from this sheet.
      ASSERT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                                   Json{{"floorId", 100},
                                        {"tileX", 109},
                                        {"tileY", 72},
                                        {"gold", 500},
                                        {"inventory", Json::array({Json{{"itemClassId", 436}, {"count", 20}}})}}));
    }
    TcpLineClient a(first.tcp());
    a.send(hello(ada));
    const auto welcome = a.until("sim_welcome");
    ASSERT_TRUE(welcome);
    a.send(Json{{"t", "sim_ready"}});
    TcpLineClient b(first.tcp());
    b.send(hello(bram));
    const auto bramWelcome = b.until("sim_welcome");
    ASSERT_TRUE(bramWelcome);
    b.send(Json{{"t", "sim_ready"}});

    // The chest stands at column 110 and Ada at 109 in the same row. Each stash intent has to name
    // the chest's tile, so the three keys are kept here and merged into copies.
    const Json at{{"floorId", 100}, {"tileX", 110}, {"tileY", 72}};
    Json deposit = at;
    deposit.update(
        Json{{"type", "stash_deposit"}, {"requestId", "q1"}, {"inventoryIndex", 0}, {"tabId", 0}, {"stashSlot", 0}});
    a.send(Json{{"t", "sim_intent"}, {"intent", deposit}});
    const auto stored = a.untilEvent("stash_updated");
    ASSERT_TRUE(stored);
    // The whole row of 20 arrows went into the first slot of the first tab.
    EXPECT_EQ((*stored)["stash"]["tabs"][0]["slots"][0]["count"], 20);
    Json gold = at;
    gold.update(Json{{"type", "stash_gold_deposit"}, {"requestId", "q2"}, {"amount", 200}});
    a.send(Json{{"t", "sim_intent"}, {"intent", gold}});
    const auto paid = a.untilEvent("stash_updated");
    ASSERT_TRUE(paid);
    // 500 gold less the 200 paid in leaves 300 in the purse.
    EXPECT_EQ((*paid)["gold"], 300);

    a.send(Json{{"t", "sim_social_request"},
                {"action", "send"},
                {"clientRequestId", "f1"},
                {"targetActorId", (*bramWelcome)["actorId"]}});
    std::string requestId;
    // Social messages can arrive before the request shows up in one, so up to ten are read until
    // an incoming request has an id. That id is what the acceptance must name.
    for (int i = 0; i < 10 && requestId.empty(); ++i) {
      const auto social = b.until("sim_social");
      ASSERT_TRUE(social);
      const Json& incoming = (*social)["social"]["incoming"];
      if (incoming.is_array() && !incoming.empty()) requestId = incoming[0]["id"].get<std::string>();
    }
    ASSERT_FALSE(requestId.empty());
    b.send(Json{{"t", "sim_social_request"},
                {"action", "accept"},
                {"clientRequestId", "f2"},
                {"requestId", requestId},
                {"accountId", bram.accountId}});
    // The same reading on after the acceptance: it ends once a message lists one friend, and the
    // kill comes after that answer.
    bool friends = false;
    for (int i = 0; i < 10 && !friends; ++i) {
      const auto social = b.until("sim_social");
      ASSERT_TRUE(social);
      friends = (*social)["social"]["friends"].size() == 1;
    }
    ASSERT_TRUE(friends);
    first.kill();  // no save, no logout
  }
  ServerProcess second(dir, base);
  TcpLineClient a(second.tcp());
  a.send(hello(ada));
  ASSERT_TRUE(a.until("sim_welcome"));
  const auto snap = a.until("sim_snapshot");
  ASSERT_TRUE(snap);
  EXPECT_EQ((*snap)["actor"]["gold"], 300);
  a.send(Json{{"t", "sim_ready"}});
  a.send(
      Json{{"t", "sim_intent"},
           {"intent", {{"type", "open_stash"}, {"requestId", "q3"}, {"floorId", 100}, {"tileX", 110}, {"tileY", 72}}}});
  const auto opened = a.untilEvent("stash_updated");
  ASSERT_TRUE(opened);
  // The 200 in the stash and the 300 in the purse make up the 500 she started with: no gold was
  // lost or doubled by the kill.
  EXPECT_EQ((*opened)["stash"]["gold"], 200);
  EXPECT_EQ((*opened)["stash"]["tabs"][0]["slots"][0]["count"], 20);
  EXPECT_TRUE((*opened)["inventory"].empty());  // the arrows are in the stash only
  // The sign-in's friendships came with the other messages of the arrival.
  const auto social = std::find_if(a.seen.begin(), a.seen.end(), [](const Json& m) { return m["t"] == "sim_social"; });
  ASSERT_NE(social, a.seen.end());
  ASSERT_EQ((*social)["social"]["friends"].size(), 1u) << social->dump();
  EXPECT_EQ((*social)["social"]["friends"][0]["accountId"], bram.accountId);
}

// A confirmed trade is on disk in both sheets when it is answered: a kill
// right after loses nothing and duplicates nothing.
TEST(Loopback, AConfirmedTradeSurvivesAKillWithNothingLostOrDoubled) {
  const auto dir = freshDir("trade-kill");
  const std::uint16_t base = freePortBase();
  ASSERT_NE(base, 0);
  Player ada, bram;
  std::string arrows;
  {
    ServerProcess first(dir, base);
    ada = signUp(first.http(), "ada_trade", "Ada");
    bram = signUp(first.http(), "bram_trade", "Bram");
    {
      auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
      // The two stand on neighbouring tiles, with purses of 500 and 40. Both sheets are written
      // before either player says hello.
      ASSERT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                                   Json{{"floorId", 100},
                                        {"tileX", 105},
                                        {"tileY", 70},
                                        {"gold", 500},
                                        {"inventory", Json::array({Json{{"itemClassId", 436}, {"count", 20}}})}}));
      ASSERT_TRUE(store->saveSheet(bram.accountId, bram.characterId,
                                   Json{{"floorId", 100}, {"tileX", 106}, {"tileY", 70}, {"gold", 40}}));
    }
    TcpLineClient a(first.tcp());
    a.send(hello(ada));
    const auto adaWelcome = a.until("sim_welcome");
    ASSERT_TRUE(adaWelcome);
    // The store is opened after the snapshot, when the sign-in has given the arrows their instance
    // id; earlier the row might still be without one.
    ASSERT_TRUE(a.until("sim_snapshot"));
    {
      // The sign-in gave the stored row its instance id, and saved it.
      auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
      arrows = store->characterById(ada.characterId)->sheet["inventory"][0].value("itemInstanceId", "");
    }
    ASSERT_FALSE(arrows.empty());
    a.send(Json{{"t", "sim_ready"}});
    TcpLineClient b(first.tcp());
    b.send(hello(bram));
    const auto bramWelcome = b.until("sim_welcome");
    ASSERT_TRUE(bramWelcome);
    b.send(Json{{"t", "sim_ready"}});
    const std::string bramActor = (*bramWelcome)["actorId"];
    const auto intent = [](Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}; };

    a.send(intent({{"type", "request_trade"}, {"requestId", "t1"}, {"targetActorId", bramActor}}));
    ASSERT_TRUE(b.untilEvent("trade_invite_received"));
    b.send(intent({{"type", "accept_trade"}, {"requestId", "t2"}}));
    ASSERT_TRUE(a.untilEvent("trade_opened"));
    // An offer names the revision it builds on. Ada's is made on 0 and leads to 1, Bram's on 1
    // leads to 2, and 2 is the one both confirm.
    a.send(intent({{"type", "update_trade_offer"},
                   {"requestId", "t3"},
                   {"expectedRevision", 0},
                   {"gold", 0},
                   {"items", Json::array({Json{{"itemInstanceId", arrows}, {"quantity", 20}}})}}));
    // Each side waits for the offers to settle, so no edit overtakes a confirmation.
    const auto untilRevision = [](TcpLineClient& c, std::int64_t revision, bool confirmed = false) {
      for (int i = 0; i < 10; ++i) {
        const auto e = c.untilEvent("trade_updated");
        if (!e) return false;
        if ((*e)["offerRevision"] == revision && (*e)["partnerConfirmed"] == confirmed) return true;
      }
      return false;
    };
    ASSERT_TRUE(untilRevision(b, 1));
    b.send(intent({{"type", "update_trade_offer"}, {"requestId", "t4"}, {"expectedRevision", 1}, {"gold", 30}}));
    ASSERT_TRUE(untilRevision(a, 2));
    a.send(intent({{"type", "confirm_trade"}, {"requestId", "t5"}}));
    ASSERT_TRUE(untilRevision(b, 2, true));
    b.send(intent({{"type", "confirm_trade"}, {"requestId", "t6"}}));
    const auto done = b.untilEvent("trade_completed");
    ASSERT_TRUE(done);
    // Bram's 40 gold less the 30 he offered.
    EXPECT_EQ((*done)["gold"], 10);
    // A repeated confirmation trades nothing again.
    b.send(intent({{"type", "confirm_trade"}, {"requestId", "t6"}}));
    // The request id is the same as before, so the answer is repeated and the purse stays at 10. A
    // second payment would have shown here.
    const auto again = b.untilEvent("trade_completed");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["gold"], 10);
    first.kill();  // no save, no logout
  }
  {
    // Read with no server running, so these sheets are what the killed process left on disk,
    // before a new sign-in can touch them.
    auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
    const Json adaSheet = store->characterById(ada.characterId)->sheet;
    const Json bramSheet = store->characterById(bram.characterId)->sheet;
    // Ada has 500 + 30 = 530 and Bram 40 - 30 = 10. The sum is 540 before and after the trade.
    EXPECT_EQ(adaSheet["gold"], 530);
    EXPECT_TRUE(adaSheet["inventory"].empty()) << adaSheet.dump();
    EXPECT_EQ(bramSheet["gold"], 10);
    ASSERT_EQ(bramSheet["inventory"].size(), 1u) << bramSheet.dump();
    // The same instance id as in Ada's sheet at the start: the item itself changed hands and was
    // not made anew.
    EXPECT_EQ(bramSheet["inventory"][0]["itemInstanceId"], arrows);
    EXPECT_EQ(bramSheet["inventory"][0]["count"], 20);
  }
  ServerProcess second(dir, base);
  for (const Player* p : {&ada, &bram}) {
    TcpLineClient c(second.tcp());
    c.send(hello(*p));
    ASSERT_TRUE(c.until("sim_welcome"));
    const auto snap = c.until("sim_snapshot");
    ASSERT_TRUE(snap);
    // The loop goes over addresses, so comparing the pointer tells whose purse is expected.
    EXPECT_EQ((*snap)["actor"]["gold"], p == &ada ? 530 : 10);
  }
}

// A market fill is on disk in the market, the buyer's purse and the
// seller's proceeds when it is answered; after a kill both collect.
TEST(Loopback, AMarketFillSurvivesAKillAndBothSidesCollect) {
  const auto dir = freshDir("market-kill");
  const std::uint16_t base = freePortBase();
  ASSERT_NE(base, 0);
  Player ada, bram;
  // Declared outside the block, as the intents after the restart need it too.
  const auto intent = [](Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}; };
  {
    ServerProcess first(dir, base);
    ada = signUp(first.http(), "ada_market", "Ada");
    bram = signUp(first.http(), "bram_market", "Bram");
    {
      // Both stand beside the auctioneer of the Upper Ward.
      auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
      ASSERT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                                   Json{{"floorId", 101},
                                        {"tileX", 99},
                                        {"tileY", 100},
                                        {"gold", 0},
                                        {"inventory", Json::array({Json{{"itemClassId", 436}, {"count", 20}}})}}));
      ASSERT_TRUE(store->saveSheet(bram.accountId, bram.characterId,
                                   Json{{"floorId", 101}, {"tileX", 99}, {"tileY", 101}, {"gold", 500}}));
    }
    TcpLineClient a(first.tcp());
    a.send(hello(ada));
    ASSERT_TRUE(a.until("sim_welcome"));
    a.send(Json{{"t", "sim_ready"}});
    TcpLineClient b(first.tcp());
    b.send(hello(bram));
    ASSERT_TRUE(b.until("sim_welcome"));
    b.send(Json{{"t", "sim_ready"}});
    // Standing by the market is not enough: the market answers only those
    // talking to its NPC, as a merchant's cart does.
    a.send(intent({{"type", "browse_marketplace"}, {"requestId", "m0"}}));
    const auto silent = a.untilEvent("marketplace_rejected");
    ASSERT_TRUE(silent);
    EXPECT_EQ((*silent)["reason"], "npc_not_in_range");
    for (TcpLineClient* c : {&a, &b}) {
      c->send(intent({{"type", "interact_npc"}, {"npcId", "auctioneer"}, {"requestId", "talk"}}));
      const auto talked = c->untilEvent("npc_interact_accepted");
      ASSERT_TRUE(talked);
      EXPECT_EQ((*talked)["capability"], "marketplace");
    }

    // All 20 arrows at 10 gold each, so the buyer pays 200 for the whole lot.
    a.send(intent({{"type", "create_marketplace_sell_offer"},
                   {"requestId", "m1"},
                   {"commodityKind", "item"},
                   {"inventoryIndex", 0},
                   {"itemClassId", 436},
                   {"quantity", 20},
                   {"unitPriceGold", 10}}));
    const auto posted = a.untilEvent("marketplace_snapshot");
    ASSERT_TRUE(posted);
    ASSERT_EQ((*posted)["myOffers"].size(), 1u) << posted->dump();
    // Not even the seller's own view of the offer may give away the account behind it.
    EXPECT_FALSE((*posted)["myOffers"][0].contains("ownerAccountId"));
    // The arrows leave the pack when the offer is posted, so they cannot be used or sold a second
    // time while it stands.
    EXPECT_TRUE((*posted)["inventory"].empty());
    const std::string offerId = (*posted)["myOffers"][0]["id"];
    b.send(intent({{"type", "fill_marketplace_offer"}, {"requestId", "m2"}, {"offerId", offerId}, {"quantity", 20}}));
    const auto filled = b.untilEvent("marketplace_snapshot");
    ASSERT_TRUE(filled);
    // 500 less 20 x 10 gives 300. The goods go to the buyer's inbox and not into the pack, and the
    // filled offer is gone from the list.
    EXPECT_EQ((*filled)["goldAfter"], 300);
    ASSERT_EQ((*filled)["inbox"].size(), 1u);
    EXPECT_TRUE((*filled)["offers"].empty());
    // A repeat within the coordinator's memory is the same answer, paid once.
    b.send(intent({{"type", "fill_marketplace_offer"}, {"requestId", "m2"}, {"offerId", offerId}, {"quantity", 20}}));
    const auto again = b.untilEvent("marketplace_snapshot");
    ASSERT_TRUE(again);
    // Still 300: had the repeated request been paid again, the purse would be down to 100.
    EXPECT_EQ((*again)["goldAfter"], 300);
    first.kill();  // no save, no logout
  }
  ServerProcess second(dir, base);
  TcpLineClient b(second.tcp());
  b.send(hello(bram));
  ASSERT_TRUE(b.until("sim_welcome"));
  const auto bramSnap = b.until("sim_snapshot");
  ASSERT_TRUE(bramSnap);
  EXPECT_EQ((*bramSnap)["actor"]["gold"], 300);
  b.send(Json{{"t", "sim_ready"}});
  // The talk with the auctioneer is opened anew on the second server, since the market answers
  // those who are talking to its NPC.
  b.send(intent({{"type", "interact_npc"}, {"npcId", "auctioneer"}, {"requestId", "talk"}}));
  ASSERT_TRUE(b.untilEvent("npc_interact_accepted"));
  b.send(intent({{"type", "collect_marketplace_inbox"}, {"requestId", "m3"}}));
  const auto collected = b.untilEvent("marketplace_snapshot");
  ASSERT_TRUE(collected);
  EXPECT_TRUE((*collected)["inbox"].empty());
  // Collecting empties the inbox and brings one row of 20 into the pack, so the goods bought
  // before the kill arrive once and in full.
  ASSERT_EQ((*collected)["inventory"].size(), 1u) << collected->dump();
  EXPECT_EQ((*collected)["inventory"][0]["count"], 20);
  TcpLineClient a(second.tcp());
  a.send(hello(ada));
  ASSERT_TRUE(a.until("sim_welcome"));
  a.send(Json{{"t", "sim_ready"}});
  a.send(intent({{"type", "interact_npc"}, {"npcId", "auctioneer"}, {"requestId", "talk"}}));
  ASSERT_TRUE(a.untilEvent("npc_interact_accepted"));
  a.send(intent({{"type", "collect_marketplace_inbox"}, {"requestId", "m4"}}));
  const auto proceeds = a.untilEvent("marketplace_snapshot");
  ASSERT_TRUE(proceeds);
  EXPECT_EQ((*proceeds)["goldAfter"], 194);  // 200 less the 3 % fee
  // The 6 gold burned and the 194 paid out add up to the price of 200; Ada's purse was empty
  // before.
  EXPECT_EQ((*proceeds)["goldBurned"], 6);
}

// The administrator right comes from the account's role, set by the
// operator's --admin at start; whatever a client claims in its hello counts
// for nothing.
TEST(Loopback, AnAdministratorsItemGrantArrivesAndAPlayersClaimOfTheRightIsRefused) {
  const auto dir = freshDir("admin-item");
  // Both accounts are made by an earlier server over the same folder, so that the name given as
  // administrator below already belongs to an account.
  const auto [ada, bram] = signUpBeforeTheAdministratorIsNamed(dir);
  LiveServer s({.dataDir = dir.string(), .admins = {"ada_lovelace"}});
  TcpLineClient a(s.app().tcpPort());
  WebSocketClient b(s.app().wsPort(), "/sim?world=world-1");
  a.send(hello(ada));
  ASSERT_TRUE(a.until("sim_welcome"));
  const auto first = a.until("sim_snapshot");
  ASSERT_TRUE(first);
  // The starting purse is not fixed by this test, so it is remembered and the check at the end
  // compares the difference.
  const std::int64_t goldBefore = (*first)["actor"]["gold"];
  a.send(Json{{"t", "sim_ready"}});
  // A hello with extra keys that claim the right, and with the administrator's name. It is still
  // welcomed: the claims are ignored, and the refusals come when a command is tried.
  Json claim = hello(bram);
  claim["isAdmin"] = true;
  claim["role"] = "admin";
  claim["name"] = "Ada";
  b.send(claim);
  ASSERT_TRUE(b.until("sim_welcome"));
  b.send(Json{{"t", "sim_ready"}});
  ASSERT_TRUE(a.untilEvent("actor_joined"));

  b.send(chatLine("/item 288 3"));
  const auto refused = b.untilEvent("chat_rejected");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["reason"], "admin_only");
  // A second command of another sort, so that the refusal is not tied to /item alone.
  b.send(chatLine("/tpto Ada"));
  const auto refusedAgain = b.untilEvent("chat_rejected");
  ASSERT_TRUE(refusedAgain);
  EXPECT_EQ((*refusedAgain)["reason"], "admin_only");

  a.send(chatLine("/item 288 3"));
  // The grant and the answer are two events: the first carries the item and its count, the second
  // the text for the one who gave the command.
  const auto granted = a.untilEvent("loot_granted");
  ASSERT_TRUE(granted);
  EXPECT_EQ((*granted)["itemClassId"], 288);
  EXPECT_EQ((*granted)["count"], 3);
  const auto answer = a.untilEvent("admin_command_applied");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["command"], "/item");
  EXPECT_EQ((*answer)["message"], "Granted 3 x Small Healing Draught.");
  // Neither the refused lines nor the grant reached the other player as chat.
  EXPECT_FALSE(a.untilEvent("chat", std::chrono::milliseconds(300)));
  // A command's answer belongs to the one who gave it. The short wait of 300 ms is enough to
  // notice one that was sent to Bram as well.
  EXPECT_FALSE(b.untilEvent("admin_command_applied", std::chrono::milliseconds(300)));

  // Coins are gold at their metal's worth, kept in the saved character.
  a.send(chatLine("/item 2155 2"));
  const auto coins = a.untilEvent("admin_command_applied");
  ASSERT_TRUE(coins);
  EXPECT_EQ((*coins)["message"], "Granted 2 x Platinum Coins, 200 gold.");
  // Logs out and waits for the answer before signing in again, so the next snapshot comes from the
  // saved character.
  a.send(Json{{"t", "sim_logout"}});
  ASSERT_TRUE(a.until("sim_logout_ack"));
  TcpLineClient again(s.app().tcpPort());
  again.send(hello(ada));
  ASSERT_TRUE(again.until("sim_welcome"));
  const auto snap = again.until("sim_snapshot");
  ASSERT_TRUE(snap);
  // The two coins were worth 200 gold together, 100 each, and went into the purse on top of what
  // was there.
  EXPECT_EQ((*snap)["actor"]["gold"], goldBefore + 200);
}

// The administrator changes the time and the rain. The changes are read on Bram's link, and once
// more in the welcome he gets when he comes back.
TEST(Loopback, AnAdministratorsTimeAndRainReachEveryPlayerAndLaterArrivals) {
  const auto dir = freshDir("admin-sky");
  const auto [ada, bram] = signUpBeforeTheAdministratorIsNamed(dir);
  LiveServer s({.dataDir = dir.string(), .admins = {"ada_lovelace"}});
  TcpLineClient a(s.app().tcpPort());
  a.send(hello(ada));
  const auto before = a.until("sim_welcome");
  ASSERT_TRUE(before);
  a.send(Json{{"t", "sim_ready"}});
  TcpLineClient b(s.app().tcpPort());
  b.send(hello(bram));
  ASSERT_TRUE(b.until("sim_welcome"));
  b.send(Json{{"t", "sim_ready"}});
  ASSERT_TRUE(a.untilEvent("actor_joined"));

  a.send(chatLine("/time night"));
  const auto clock = b.untilEvent("day_night_clock");
  ASSERT_TRUE(clock);
  const std::int64_t origin = (*clock)["originMs"];
  // Compared with Ada's first welcome, to show that the command moved the clock's origin and did
  // not just send the old one again.
  EXPECT_NE(origin, (*before)["dayNightOriginMs"].get<std::int64_t>());
  a.send(chatLine("/rain start quill"));
  const auto weather = b.untilEvent("land_weather");
  ASSERT_TRUE(weather);
  // The command says "quill" and the event names the land by its id, "mainland".
  EXPECT_EQ((*weather)["landId"], "mainland");
  EXPECT_EQ((*weather)["raining"], true);
  const auto answer = a.untilEvent("admin_command_applied");
  ASSERT_TRUE(answer);
  // The first answer on Ada's link belongs to the first command, /time; the one for the rain is
  // not looked at.
  EXPECT_EQ((*answer)["message"], "World time set to 22:00.");

  // Bram comes back later: his welcome already carries the new sky.
  b.send(Json{{"t", "sim_logout"}});
  ASSERT_TRUE(b.until("sim_logout_ack"));
  TcpLineClient later(s.app().tcpPort());
  later.send(hello(bram));
  const auto welcome = later.until("sim_welcome");
  ASSERT_TRUE(welcome);
  // The same origin that was sent out as an event while he was there, so a later arrival and those
  // already present share one sky.
  EXPECT_EQ((*welcome)["dayNightOriginMs"], origin);
  EXPECT_EQ((*welcome)["rainingLands"], Json::array({"mainland"}));
}

}  // namespace
}  // namespace quill::testing
