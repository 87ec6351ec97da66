// The server as a stranger abuses it: guessed passwords from one address or
// many, sign-ups of taken names, a process out of descriptors, mistyped and
// oversized messages, texts that steer terminals, clients that vanish and
// connections that fill the account service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/read.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "asio_names.h"
#include "live_server.h"
#include "loopback_players.h"
#include "net_clients.h"
#include "server/descriptor_limits.h"
#include "sim/core/display_text.h"
#include "sim/server/world_sim_log.h"

namespace quill::testing {
namespace {

struct Answer {
  int status = 0;
  Json body;
  std::string retryAfter;
};

// One request from a loopback address of the caller's choice: every
// 127.x.y.z is this machine, so one test can be many peers.
Answer callFrom(const std::string& from, std::uint16_t port, const std::string& method, const std::string& path,
                const Json& body = nullptr, const std::string& token = "") {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(20));
  stream.socket().open(tcp::v4());
  stream.socket().bind(tcp::endpoint(asio::ip::make_address(from), 0));
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::http::request<beast::http::string_body> req{beast::http::string_to_verb(method), path, 11};
  req.set(beast::http::field::host, "127.0.0.1");
  req.set(beast::http::field::content_type, "application/json");
  if (!token.empty()) req.set(beast::http::field::authorization, "Bearer " + token);
  if (!body.is_null()) req.body() = body.dump();
  req.prepare_payload();
  beast::http::write(stream, req);
  beast::flat_buffer buffer;
  beast::http::response<beast::http::string_body> res;
  beast::http::read(stream, buffer, res);
  Answer a{static_cast<int>(res.result_int()), Json::object(), std::string(res[beast::http::field::retry_after])};
  if (!res.body().empty()) a.body = Json::parse(res.body(), nullptr, false);
  return a;
}

Answer signIn(const std::string& from, std::uint16_t http, const std::string& user, const std::string& password) {
  return callFrom(from, http, "POST", "/auth/login", Json{{"username", user}, {"password", password}});
}

Answer registerFrom(const std::string& from, std::uint16_t http, const std::string& user, const std::string& email) {
  return callFrom(from, http, "POST", "/auth/register",
                  Json{{"username", user}, {"password", "correct horse"}, {"email", email}});
}

TEST(Abuse, AStrangersWrongPasswordsSlowOnlyThemselvesNeverTheOwner) {
  LiveServer s("abuse-sign-in");
  const std::uint16_t http = s.http();
  ASSERT_EQ(registerFrom("127.0.0.1", http, "ada_lovelace", "ada@example.org").status, 201);

  // A stranger elsewhere guesses until it must wait.
  int guesses = 0;
  Answer last;
  for (; guesses < 20; ++guesses) {
    last = signIn("127.0.0.2", http, "ada_lovelace", "guess " + std::to_string(guesses));
    if (last.status == 429) break;
  }
  ASSERT_EQ(last.status, 429);
  EXPECT_EQ(guesses, 8);
  EXPECT_EQ(last.retryAfter, "1");
  // Its owner, at home, is let straight in.
  EXPECT_EQ(signIn("127.0.0.1", http, "ada_lovelace", "correct horse").status, 200);
  // The stranger is slowed, not locked out: after the wait it may try again,
  // and each further failure doubles the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(signIn("127.0.0.2", http, "ada_lovelace", "guess again").status, 401);
  const Answer slower = signIn("127.0.0.2", http, "ada_lovelace", "guess once more");
  EXPECT_EQ(slower.status, 429);
  EXPECT_EQ(slower.retryAfter, "2");
}

TEST(Abuse, ManyFailuresBehindOneGatewayLeaveItsOtherPlayersIn) {
  LiveServer s("abuse-gateway");
  const std::uint16_t http = s.http();
  ASSERT_EQ(registerFrom("127.0.0.1", http, "ada_lovelace", "ada@example.org").status, 201);
  ASSERT_EQ(registerFrom("127.0.0.1", http, "bram_stoker", "bram@example.org").status, 201);
  // Everyone behind the gateway is 127.0.0.3. One of them guesses across
  // many names, far past what one name is allowed.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(signIn("127.0.0.3", http, "stranger" + std::to_string(i), "guess").status, 401) << i;
  }
  // Past the gateway's allowance the gateway gets a try a second, whatever
  // the name, and each name one free try: an owner who knows the password
  // still passes in turn, a guesser of a new name gets one guess.
  EXPECT_EQ(signIn("127.0.0.3", http, "stranger64", "guess").status, 429);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(signIn("127.0.0.3", http, "ada_lovelace", "correct horse").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(signIn("127.0.0.3", http, "bram_stoker", "a guess").status, 401);
  EXPECT_EQ(signIn("127.0.0.3", http, "bram_stoker", "another guess").status, 429);
  EXPECT_EQ(signIn("127.0.0.1", http, "bram_stoker", "correct horse").status, 200);
}

TEST(Abuse, TakenSignUpsAreOneAnswerAndCountTowardTheLimit) {
  LiveServer s("abuse-sign-up", server::ServerConfig{.registrationsPerHour = 3});
  const std::uint16_t http = s.http();
  ASSERT_EQ(registerFrom("127.0.0.4", http, "ada_lovelace", "ada@example.org").status, 201);
  struct Case {
    const char* what;
    const char* user;
    const char* email;
  };
  const Case taken[] = {
      {"the name", "ADA_LOVELACE", "someone@example.org"},
      {"the e-mail", "somebody_new", "Ada@Example.org"},
  };
  Json first;
  for (const Case& c : taken) {
    const Answer a = registerFrom("127.0.0.4", http, c.user, c.email);
    EXPECT_EQ(a.status, 409) << c.what;
    // Whichever is taken, the answer is the same, so neither can be tested alone.
    if (first.is_null()) first = a.body;
    EXPECT_EQ(a.body, first) << c.what;
  }
  EXPECT_EQ(first["error"], "That username or email is already in use.");
  // One made and two refused are the address's three of the hour.
  const Answer fourth = registerFrom("127.0.0.4", http, "fresh_name", "fresh@example.org");
  EXPECT_EQ(fourth.status, 429);
  EXPECT_FALSE(fourth.retryAfter.empty());
  // Another address is not held by them.
  EXPECT_EQ(registerFrom("127.0.0.5", http, "fresh_name", "fresh@example.org").status, 201);
}

TEST(Abuse, AnUnknownNameAndAWrongPasswordGetTheSameAnswer) {
  LiveServer s("abuse-unknown");
  const std::uint16_t http = s.http();
  ASSERT_EQ(registerFrom("127.0.0.1", http, "ada_lovelace", "ada@example.org").status, 201);
  const Answer known = signIn("127.0.0.1", http, "ada_lovelace", "wrong one");
  const Answer unknown = signIn("127.0.0.1", http, "nobody_here", "wrong one");
  EXPECT_EQ(known.status, 401);
  EXPECT_EQ(unknown.status, known.status);
  EXPECT_EQ(unknown.body, known.body);
}

// The listener's connections at once, from one address and from several.
TEST(Abuse, FullCapsAnswerBusyWithAWaitAndAFewAddressesCannotFillThem) {
  server::ServerConfig config;
  config.httpLimits = {.maxConnections = 40, .maxPerAddress = 16, .crowdedPerAddress = 4, .retryAfterSeconds = 7};
  LiveServer s("abuse-caps", config);
  const std::uint16_t http = s.http();
  asio::io_context io;
  std::vector<tcp::socket> held;
  const auto hold = [&](const std::string& from) {
    held.emplace_back(io);
    held.back().open(tcp::v4());
    held.back().bind(tcp::endpoint(asio::ip::make_address(from), 0));
    held.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), http));
  };
  // What a connection past a cap is told before it is closed.
  const auto refused = [&](const std::string& from) {
    tcp::socket extra(io);
    extra.open(tcp::v4());
    extra.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    extra.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), http));
    std::string out;
    char chunk[1024];
    boost::system::error_code ec;
    for (;;) {
      const std::size_t n = extra.read_some(asio::buffer(chunk), ec);
      if (ec) break;
      out.append(chunk, n);
    }
    return out;
  };
  for (int i = 0; i < 16; ++i) hold("127.0.0.6");
  const std::string own = refused("127.0.0.6");
  EXPECT_TRUE(own.starts_with("HTTP/1.1 503")) << own;
  EXPECT_NE(own.find("Retry-After: 7"), std::string::npos) << own;
  // Half full, each address may hold only a few more.
  for (int i = 0; i < 4; ++i) hold("127.0.0.7");
  EXPECT_TRUE(refused("127.0.0.7").starts_with("HTTP/1.1 503"));
  for (int i = 0; i < 4; ++i) hold("127.0.0.8");
  EXPECT_TRUE(refused("127.0.0.8").starts_with("HTTP/1.1 503"));
  // A newcomer is still served.
  EXPECT_EQ(callFrom("127.0.0.9", http, "GET", "/clusters").status, 200);
  held.clear();
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    served = callFrom("127.0.0.6", http, "GET", "/clusters").status == 200;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served);
}

// CPU time this process has used, in seconds.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(Abuse, OutOfDescriptorsTheAcceptLoopsWaitInsteadOfSpinning) {
  LiveServer s("abuse-descriptors");
  const std::uint16_t http = s.http();
  ASSERT_EQ(callFrom("127.0.0.1", http, "GET", "/clusters").status, 200);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  // The server raised its soft limit to the hard one at start.
  EXPECT_EQ(before.rlim_cur, before.rlim_max);
  asio::io_context io;
  std::vector<tcp::socket> waiting;
  {
    // The process keeps the descriptors it has and may open no more, so
    // each connection the clients below make waits in the backlog.
    rlimit tight = before;
    int open = 0;
    for (int fd = 0; fd < 65536; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) open = fd + 1;
    }
    for (int i = 0; i < 8; ++i) {
      waiting.emplace_back(io);
      waiting.back().open(tcp::v4());
    }
    tight.rlim_cur = static_cast<rlim_t>(open + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (tcp::socket& c : waiting) c.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), http));
    // Whatever was left is used up, so the listener's accept fails.
    std::vector<int> filler;
    for (int fd; (fd = ::dup(0)) >= 0;) filler.push_back(fd);
    const double cpuBefore = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double used = cpuSeconds() - cpuBefore;
    for (const int fd : filler) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    // A spinning loop would have used the better part of a core.
    EXPECT_LT(used, 0.5) << "cpu seconds in two seconds out of descriptors";
  }
  // Descriptors free again, the waiting connections and new ones are served.
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    try {
      served = callFrom("127.0.0.1", http, "GET", "/clusters").status == 200;
    } catch (const boost::system::system_error&) {
    }
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served);
}

TEST(Abuse, CapsPastTheDescriptorLimitAreWarnedOf) {
  std::vector<std::string> lines;
  sim::WorldSimLog log([&](std::string_view line) { lines.emplace_back(line); }, nullptr);
  EXPECT_FALSE(server::warnWhenCapsExceed(1000, 4096, log));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(server::warnWhenCapsExceed(9280, 1024, log));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[WARN] connection caps exceed the descriptor limit caps=9280 limit=1024"), std::string::npos)
      << lines[0];
}

// A player in the world over TCP: welcomed and ready.
struct InWorld {
  Player player;
  std::unique_ptr<TcpLineClient> link;
};

InWorld enter(LiveServer& s, const std::string& user, const std::string& character) {
  InWorld w{signUp(s.http(), user, character), std::make_unique<TcpLineClient>(s.tcp())};
  w.link->send(hello(w.player));
  EXPECT_TRUE(w.link->until("sim_welcome"));
  w.link->send(Json{{"t", "sim_ready"}});
  EXPECT_TRUE(w.link->until("sim_snapshot"));
  return w;
}

std::int64_t playersOf(LiveServer& s, const std::string& token) {
  const auto worlds = httpCall(s.http(), "GET", "/worlds", nullptr, token);
  return worlds.body["worlds"][0].value("playerCount", std::int64_t{-1});
}

// The world list is written once a second: the count as it settles to `n`
// within a few seconds, or as last read.
std::int64_t playersSettleAt(LiveServer& s, const std::string& token, std::int64_t n) {
  std::int64_t players = playersOf(s, token);
  for (int i = 0; i < 50 && players != n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    players = playersOf(s, token);
  }
  return players;
}

TEST(Abuse, AMistypedFieldIsRefusedAndThePlayerPlaysOn) {
  LiveServer s("abuse-mistyped");
  InWorld ada = enter(s, "ada_lovelace", "Ada");
  InWorld bram = enter(s, "bram_stoker", "Bram");
  struct Case {
    const char* what;
    Json intent;
  };
  const Case cases[] = {
      {"a number for a text", Json{{"type", "chat"}, {"channel", "say"}, {"text", 5}}},
      {"a text for a number", Json{{"type", "move_start"}, {"floorId", "one"}, {"fromX", 1}, {"fromY", 1}}},
      {"an object for a text", Json{{"type", "chat"}, {"channel", Json::object()}, {"text", "hi"}}},
  };
  for (const Case& c : cases) {
    ada.link->send(Json{{"t", "sim_intent"}, {"intent", c.intent}});
    const auto refused = ada.link->until("sim_error");
    ASSERT_TRUE(refused) << c.what;
    EXPECT_TRUE((*refused)["message"].get<std::string>().starts_with("invalid message: ")) << (*refused).dump();
    EXPECT_EQ((*refused)["fatal"], false) << c.what;
  }
  // The session is whole: her next line is heard beside her.
  ada.link->send(chatLine("still here"));
  std::optional<Json> said;
  while ((said = bram.link->untilEvent("chat")) && (*said)["fromName"] != "Ada") {
  }
  ASSERT_TRUE(said);
  EXPECT_EQ((*said)["text"], "still here");
  EXPECT_FALSE(ada.link->closed());
  EXPECT_EQ(playersSettleAt(s, ada.player.token, 2), 2);
}

TEST(Abuse, TextsThatSteerATerminalOrTheLineReachNeitherTheLogNorOtherPlayers) {
  // The operator's log: every value is written with its controls escaped.
  const std::string logged =
      sim::formatLogMessage("chat report\x1b[2J", {{"text", "hi\x1b]0;owned\x07 \u202Eevil\u2066x\u0085\u200F\u2028"}});
  for (const char* raw : {"\x1b", "\x07", "\u202E", "\u2066", "\u0085", "\u200F", "\u2028"}) {
    EXPECT_EQ(logged.find(raw), std::string::npos) << logged;
  }
  EXPECT_NE(logged.find("\\x1b]0;owned\\x07"), std::string::npos) << logged;

  LiveServer s("abuse-steering");
  InWorld ada = enter(s, "ada_lovelace", "Ada");
  InWorld bram = enter(s, "bram_stoker", "Bram");
  struct Case {
    const char* said;
    const char* heard;
  };
  const Case cases[] = {
      {"hi\x1b[31m red\x07", "hi[31m red"},
      {"abc\u202Edef\u202C ghi", "abcdef ghi"},
      {"\u2067isolated\u2069 tab\there", "isolated tab here"},
      {"c1\u009B2J", "c12J"},
      // Invisible format characters hide what a line says from the eye and
      // the filter; the two Unicode line breaks read as spaces.
      {"zero\u200Bwidth\uFEFF\u200F marks\u200E line\u2028para\u2029end", "zerowidth marks line para end"},
      {"soft\u00ADhyphen\u2060joined \u061Cemoji \U0001F469\u200D\U0001F4BB",
       "softhyphenjoined emoji \U0001F469\u200D\U0001F4BB"},
  };
  // Past the first few, her lines keep to the chat's pace of one a second,
  // so none is refused as a flood.
  int sent = 0;
  const auto say = [&](const char* text) {
    if (++sent > 3) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ada.link->send(chatLine(text));
  };
  for (const Case& c : cases) {
    say(c.said);
    std::optional<Json> heard;
    while ((heard = bram.link->untilEvent("chat")) && (*heard)["fromName"] != "Ada") {
    }
    ASSERT_TRUE(heard) << c.heard;
    EXPECT_EQ((*heard)["text"], c.heard);
  }
  // A line of nothing but controls is no line.
  say("\x1b\x07\u202E");
  say("after");
  std::optional<Json> next;
  while ((next = bram.link->untilEvent("chat")) && (*next)["fromName"] != "Ada") {
  }
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["text"], "after");
}

TEST(Abuse, AVanishedClientIsDroppedAndLeavesWithinTheGrace) {
  LiveServer s("abuse-vanished", server::ServerConfig{.reconnectGraceSeconds = 2, .silenceSeconds = 1});
  InWorld ada = enter(s, "ada_lovelace", "Ada");
  const auto start = std::chrono::steady_clock::now();
  // She says nothing more and never closes: her machine is gone. The server
  // closes the connection once it has heard nothing for a second.
  while (ada.link->next(std::chrono::milliseconds(4000))) {
  }
  EXPECT_TRUE(ada.link->closed());
  const double closedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(closedAfter, 3.5);
  // She leaves the world one grace after she was last heard, not after the inactivity limit.
  std::int64_t players = 1;
  for (int i = 0; i < 60 && players != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    players = playersOf(s, ada.player.token);
  }
  EXPECT_EQ(players, 0);
  // A client that keeps its heartbeat stays.
  InWorld bram = enter(s, "bram_stoker", "Bram");
  for (int i = 0; i < 8; ++i) {
    bram.link->send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  bram.link->send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
  EXPECT_TRUE(bram.link->untilEvent("heartbeat_ack"));
  EXPECT_FALSE(bram.link->closed());
}

TEST(Abuse, TheInactivityWarningSaysTheTimeReallyLeft) {
  LiveServer s("abuse-idle", server::ServerConfig{.inactivitySeconds = 4});
  InWorld ada = enter(s, "ada_lovelace", "Ada");
  const auto start = std::chrono::steady_clock::now();
  const auto warned = ada.link->until("sim_error", std::chrono::seconds(6));
  ASSERT_TRUE(warned);
  EXPECT_EQ((*warned)["message"], "You will be kicked for inactivity in 2 seconds unless you move.");
  EXPECT_EQ((*warned)["fatal"], false);
  const auto kicked = ada.link->until("sim_error", std::chrono::seconds(6));
  ASSERT_TRUE(kicked);
  EXPECT_EQ((*kicked)["message"], "session expired after inactivity");
  // The kick came when the warning said, not a minute on.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

TEST(Abuse, SigningOutEndsThePlayersWorldSession) {
  LiveServer s("abuse-logout");
  InWorld ada = enter(s, "ada_lovelace", "Ada");
  InWorld bram = enter(s, "bram_stoker", "Bram");
  EXPECT_EQ(httpCall(s.http(), "POST", "/auth/logout", nullptr, ada.player.token).status, 200);
  const auto ended = ada.link->until("sim_error");
  ASSERT_TRUE(ended);
  EXPECT_EQ((*ended)["fatal"], true);
  while (ada.link->next(std::chrono::milliseconds(2000))) {
  }
  EXPECT_TRUE(ada.link->closed());
  EXPECT_EQ(playersSettleAt(s, bram.player.token, 1), 1);
  // Bram's own session, signed in beside it, plays on.
  bram.link->send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
  EXPECT_TRUE(bram.link->untilEvent("heartbeat_ack"));
}

TEST(Abuse, AnOversizedWebSocketFrameIsToldWhyBeforeTheClose) {
  LiveServer s("abuse-oversized");
  const Player ada = signUp(s.http(), "ada_lovelace", "Ada");
  asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), s.ws()));
  ws.handshake("127.0.0.1", "/sim");
  ws.text(true);
  ws.write(asio::buffer(hello(ada).dump()));
  beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
  std::vector<Json> got;
  boost::system::error_code ec;
  bool big = false;
  for (;;) {
    beast::flat_buffer frame;
    ws.read(frame, ec);
    if (ec) break;
    got.push_back(Json::parse(beast::buffers_to_string(frame.data()), nullptr, false));
    if (!big && got.back().value("t", "") == "sim_welcome") {
      big = true;
      ws.write(asio::buffer(std::string(64 * 1024, ' ')), ec);
    }
  }
  ASSERT_TRUE(big);
  EXPECT_EQ(ec, beast::websocket::error::closed) << ec.message();
  EXPECT_EQ(ws.reason().code, beast::websocket::close_code::too_big);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back()["t"], "sim_error");
  EXPECT_EQ(got.back()["message"], "message too large");
  EXPECT_EQ(got.back()["fatal"], true);
}

}  // namespace
}  // namespace quill::testing
