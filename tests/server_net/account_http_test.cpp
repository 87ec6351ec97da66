// The account service as a stranger meets it: the real server on loopback
// and a plain HTTP client, wrong methods, bad fields, oversized requests,
// resets, deletions and the limits on one address.
#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "asio_names.h"
#include "live_server.h"
#include "net_clients.h"
#include "sim/server/world_sim_log.h"

namespace quill::testing {
namespace {

// One answer, flattened for comparing. A header the server did not send leaves its string empty.
// The body is an empty object when the answer has none, so tests can call body.value("error", "")
// on it. That call needs an object and throws on anything else, such as a body that did not parse.
struct RawAnswer {
  int status = 0;
  Json body;
  std::string allow;
  std::string retryAfter;
};

// `from`: the loopback address the request comes from (any of 127.0.0.0/8).
RawAnswer callText(std::uint16_t port, const std::string& method, const std::string& path, const std::string& body,
                   const std::string& token = "", const std::string& from = "127.0.0.1") {
  // Each call opens a connection of its own and uses it for one exchange. The blocking calls
  // report failure by throwing boost::system::system_error, which the crowded-listener test
  // catches while it waits for room.
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(20));
  // bind needs an open socket, so the socket is opened by hand before connecting. Port 0 lets the
  // system pick the source port, and only the address is fixed. The per-address limits are tested
  // through that address.
  stream.socket().open(tcp::v4());
  stream.socket().bind(tcp::endpoint(asio::ip::make_address(from), 0));
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::http::request<beast::http::string_body> req{beast::http::string_to_verb(method), path, 11};
  // A method Beast has no name for, such as BREW, comes back as verb::unknown. Its text must then
  // be set by hand so that the request line carries it as written.
  if (req.method() == beast::http::verb::unknown) req.method_string(method);
  req.set(beast::http::field::host, "127.0.0.1");
  req.set(beast::http::field::content_type, "application/json");
  if (!token.empty()) req.set(beast::http::field::authorization, "Bearer " + token);
  req.body() = body;
  // This derives Content-Length from the body, so it must come after the body is assigned. A POST
  // with an empty body still goes out, with a length of 0.
  req.prepare_payload();
  beast::http::write(stream, req);
  beast::flat_buffer buffer;
  beast::http::response<beast::http::string_body> res;
  beast::http::read(stream, buffer, res);
  RawAnswer a{static_cast<int>(res.result_int()), Json::object(), std::string(res[beast::http::field::allow]),
              std::string(res[beast::http::field::retry_after])};
  // With exceptions turned off, text that is not JSON becomes a discarded value instead of a throw
  // out of this helper.
  if (!res.body().empty()) a.body = Json::parse(res.body(), nullptr, false);
  return a;
}

// This marks "no body" for call, which sends an empty string in its place. Dumping it would send
// the four letters null. A request whose body is JSON null therefore has to go through callText.
const Json kNoBody = nullptr;

RawAnswer call(std::uint16_t port, const std::string& method, const std::string& path, const Json& body = kNoBody,
               const std::string& token = "", const std::string& from = "127.0.0.1") {
  return callText(port, method, path, body.is_null() ? std::string() : body.dump(), token, from);
}

RawAnswer signInFrom(std::uint16_t port, const std::string& from, const std::string& user,
                     const std::string& password) {
  return call(port, "POST", "/auth/login", Json{{"username", user}, {"password", password}}, "", from);
}

// Everything the server says to bytes sent as they are, until it closes.
std::string rawExchange(std::uint16_t port, const std::string& bytes, const std::string& from = "127.0.0.1") {
  asio::io_context io;
  tcp::socket socket(io);
  socket.open(tcp::v4());
  socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  boost::system::error_code ec;
  // An error here is not examined, because the server may answer and close before it has taken all
  // the bytes. The first read below overwrites ec, and what counts is the text that comes back.
  asio::write(socket, asio::buffer(bytes), ec);
  std::string out;
  char chunk[4096];
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
    // End of stream and a reset both end the loop, and whatever arrived before is returned. The
    // function comes back only when the connection ends, so a caller that gets an answer has also
    // seen the server close.
    if (ec) break;
    out.append(chunk, n);
  }
  return out;
}

struct Signed {
  std::string token;
  std::string accountId;
};

Signed accountSignUp(std::uint16_t http, const std::string& user, const std::string& password = "correct horse") {
  const auto reg = call(http, "POST", "/auth/register",
                        Json{{"username", user}, {"password", password}, {"email", user + "@example.org"}});
  EXPECT_EQ(reg.status, 201) << reg.body.dump();
  return {reg.body.value("token", ""), reg.body.value("accountId", "")};
}

// The character gets an empty sheet and no worldId, so it lands in the server's default world.
// When the answer has no id, the result is an empty string and the failure is already recorded.
std::string makeCharacter(std::uint16_t http, const Signed& who, const std::string& name) {
  const auto made = call(http, "POST", "/characters", Json{{"name", name}, {"sheet", Json::object()}}, who.token);
  EXPECT_EQ(made.status, 201) << made.body.dump();
  return made.body.value("id", "");
}

TEST(AccountHttp, PathsAndMethodsAreToldApartBeforeAnyToken) {
  LiveServer s("http-routes");
  const std::uint16_t http = s.http();
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* error;
    const char* allow;
  };
  // The 405 rows are known paths, and Allow must list exactly the methods they take. The 404 rows
  // show that paths match whole: a trailing slash, a missing id or one segment too many makes a
  // path unknown. An empty allow string means the header must be absent or empty.
  const Case cases[] = {
      {"GET", "/auth/login", 405, "method not allowed", "POST"},
      {"PUT", "/auth/register", 405, "method not allowed", "POST"},
      {"POST", "/auth/validate", 405, "method not allowed", "GET"},
      {"DELETE", "/characters", 405, "method not allowed", "GET, POST"},
      {"GET", "/characters/chr-1", 405, "method not allowed", "DELETE"},
      {"BREW", "/clusters", 405, "method not allowed", "GET"},
      {"GET", "/nothing", 404, "not found", ""},
      {"DELETE", "/characters/", 404, "not found", ""},
      {"DELETE", "/characters/a/b", 404, "not found", ""},
      {"GET", "/auth/login/", 404, "not found", ""},
      // Known path and method without a session: only now the token counts.
      {"GET", "/characters", 401, "unauthorized", ""},
      {"DELETE", "/characters/chr-1", 401, "unauthorized", ""},
      {"GET", "/worlds", 401, "unauthorized", ""},
      {"POST", "/auth/logout", 401, "unauthorized", ""},
  };
  for (const Case& c : cases) {
    const RawAnswer a = call(http, c.method, c.path);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(a.body.value("error", ""), c.error) << c.method << " " << c.path;
    EXPECT_EQ(a.allow, c.allow) << c.method << " " << c.path;
  }
  // Clusters need no session at all.
  EXPECT_EQ(call(http, "GET", "/clusters").status, 200);
}

TEST(AccountHttp, RequestsPastTheBoundsAreAnsweredAndTheConnectionClosed) {
  LiveServer s("http-bounds");
  const std::uint16_t http = s.http();
  struct Case {
    const char* what;
    std::string bytes;
    const char* statusLine;
  };
  // The first case declares 2097152 bytes, twice a mebibyte, and sends none of them, so the 413
  // has to come from the declared length alone. The second pads one header to 40,000 bytes, well
  // past 16,384.
  const Case cases[] = {
      {"a body over a mebibyte", "POST /auth/login HTTP/1.1\r\nHost: a\r\nContent-Length: 2097152\r\n\r\n",
       "HTTP/1.1 413"},
      {"a header over 16 KiB", "GET /clusters HTTP/1.1\r\nHost: a\r\nX-Pad: " + std::string(40'000, 'y') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"no HTTP at all", "HELLO THERE\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    const std::string answer = rawExchange(http, c.bytes);
    EXPECT_TRUE(answer.starts_with(c.statusLine)) << c.what << ": " << answer.substr(0, 80);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what;
  }
  // Bodies that are not the JSON object of a request.
  for (const char* body : {"hello", "[1,2]", "{\"username\":\"ada_lovelace\",\"username\":\"x\",\"password\":\"y\"}",
                           "{\"username\":7,\"password\":\"correct horse\"}", ""}) {
    const RawAnswer a = callText(http, "POST", "/auth/login", body);
    EXPECT_EQ(a.status, 400) << body;
    EXPECT_EQ(a.body.value("error", ""), "invalid request") << body;
  }
  // A fresh connection is served as usual after all the refusals, so none of them stopped the
  // listener.
  EXPECT_EQ(call(http, "GET", "/clusters").status, 200);
}

TEST(AccountHttp, OneAddressCannotHoldEveryConnection) {
  LiveServer s("http-crowd");
  const std::uint16_t http = s.http();
  asio::io_context io;
  // These sockets connect and send nothing, so being connected is enough to count against the
  // address. They are declared after io because a socket must not outlive its io_context.
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 64; ++i) {
    idle.emplace_back(io);
    idle.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), http));
  }
  // The next connection from this address is told the server is busy, and
  // when to try again, and closed.
  const std::string refused = rawExchange(http, "GET /clusters HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << refused;
  EXPECT_NE(refused.find("Retry-After: 5"), std::string::npos) << refused;
  // Once the idle ones go, the address is served again.
  for (tcp::socket& socket : idle) socket.close();
  bool served = false;
  // The server learns of the closed sockets in its own time, so the first tries may still be
  // refused, with a 503 or with a dropped connection that throws. Either counts as not served yet,
  // and the loop gives up after fifty tries.
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    try {
      served = call(http, "GET", "/clusters").status == 200;
    } catch (const boost::system::system_error&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(served);
}

// A connection that sends the start of a request and never its end, and
// hears whatever the server says until it closes.
struct SlowRequest {
  explicit SlowRequest(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
  std::string heard;
  // Set on the first read error, which includes the server closing. While it is false, the test
  // counts the connection as one the server still holds.
  bool ended = false;
  char chunk[512];
};

// Keeps one read pending by starting the next from the handler of the last, until an error ends
// the chain. The handler keeps a reference to c and reads into its chunk, so the object must
// neither move nor be destroyed while io may still run it.
void hearOn(SlowRequest& c) {
  c.socket.async_read_some(asio::buffer(c.chunk), [&c](boost::system::error_code ec, std::size_t n) {
    c.heard.append(c.chunk, n);
    if (ec) {
      c.ended = true;
    } else {
      hearOn(c);
    }
  });
}

TEST(AccountHttp, AFullListenerStillServesAnAddressItHasNeverServed) {
  // The limits are set low so that the total of 64 is what fills up. No address here opens more
  // than two slow connections, which stays under both per-address numbers.
  LiveServer s("http-slow-crowd",
               server::ServerConfig{.httpLimits = {.maxConnections = 64, .maxPerAddress = 16, .crowdedPerAddress = 4}});
  const std::uint16_t http = s.http();
  const auto connectFrom = [&](asio::io_context& io, const std::string& from) {
    auto c = std::make_unique<SlowRequest>(io);
    c->socket.open(tcp::v4());
    c->socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    c->socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), http));
    return c;
  };
  // Forty addresses hold slow requests, and ask again as they are refused:
  // the listener is full.
  asio::io_context io;
  // Held through unique_ptr because the vector grows while it is filled and the read handlers
  // refer to the objects by address. The order matters too: entries 0 to 39 are the first round
  // and 40 to 79 the second.
  std::vector<std::unique_ptr<SlowRequest>> slow;
  for (int round = 0; round < 2; ++round) {
    for (int a = 0; a < 40; ++a) {
      slow.push_back(connectFrom(io, "127.0.0." + std::to_string(101 + a)));
      // The blank line that would end the headers is never sent, so the server cannot treat the
      // request as complete.
      asio::write(slow.back()->socket, asio::buffer(std::string_view("POST /auth/login HTTP/1.1\r\nHost: a\r\n")));
    }
  }
  for (auto& c : slow) hearOn(*c);
  // A plain run() would wait on the reads of the 64 held connections, so the time is bounded. It
  // has to be long enough for the 16 refusals to arrive and be recorded.
  io.run_for(std::chrono::milliseconds(1500));
  // Borrowed pointers into slow, taken before the newcomers arrive. Later the test looks through
  // these alone, so connections refused at the start are not counted as displaced.
  std::vector<SlowRequest*> holding;
  std::size_t refused = 0;
  for (const auto& c : slow) {
    if (!c->ended) holding.push_back(c.get());
    if (c->heard.starts_with("HTTP/1.1 503")) ++refused;
  }
  ASSERT_EQ(holding.size(), 64u);
  EXPECT_EQ(refused, slow.size() - 64);

  // An address already holding as many as any other waits its turn...
  const std::string again = rawExchange(http, "GET /clusters HTTP/1.1\r\nHost: a\r\n\r\n", "127.0.0.101");
  EXPECT_TRUE(again.starts_with("HTTP/1.1 503")) << again;
  // ...and callers the listener has never served are served, each in the
  // place of the slow request that waited longest at an address holding more.
  std::vector<std::unique_ptr<beast::tcp_stream>> newcomers;
  for (int n = 0; n < 3; ++n) {
    auto stream = std::make_unique<beast::tcp_stream>(io);
    stream->socket().open(tcp::v4());
    stream->socket().bind(tcp::endpoint(asio::ip::make_address("127.0.0." + std::to_string(200 + n)), 0));
    stream->expires_after(std::chrono::seconds(10));
    stream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), http));
    beast::http::request<beast::http::string_body> req{beast::http::verb::get, "/clusters", 11};
    req.set(beast::http::field::host, "127.0.0.1");
    beast::http::write(*stream, req);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> res;
    beast::http::read(*stream, buffer, res);
    EXPECT_EQ(res.result_int(), 200u) << n;
    newcomers.push_back(std::move(stream));  // kept open: the listener stays full
  }
  // The slow connections still have reads pending, but their handlers run only while io runs. A
  // close made while the newcomers were served shows up in ended only after this second run.
  // restart() clears a stopped state, which would make run_for return at once.
  io.restart();
  io.run_for(std::chrono::milliseconds(500));
  std::size_t closed = 0;
  for (SlowRequest* c : holding) {
    if (!c->ended) continue;
    // A displaced request is closed without a word, unlike a refused newcomer, which hears a 503.
    EXPECT_TRUE(c->heard.empty()) << c->heard;
    ++closed;
  }
  EXPECT_EQ(closed, 3u);
  // The first round came first: its requests, at the addresses holding two, were the ones closed.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(slow[i]->ended) << i;
}

TEST(AccountHttp, CharacterNamesSheetsAndWorldsAreTheServersToCheck) {
  LiveServer s("http-names", server::ServerConfig{.shards = {"alpha", "beta"}});
  const std::uint16_t http = s.http();
  const Signed ada = accountSignUp(http, "ada_lovelace");
  struct Case {
    Json body;
    int status;
    const char* error;
  };
  // Two different errors are told apart: "invalid request" for a field of the wrong type or a name
  // of nothing but spaces, and "name not allowed" for a string that breaks the naming rules. "Al"
  // has 2 letters and "Abcdefghijklmnopq" has 17. The Cyrillic literal is split in two because d
  // and a are hex digits and would otherwise be read as part of the \x90 escape.
  const Case cases[] = {
      {Json{{"name", "a\nb"}}, 400, "name not allowed"},
      {Json{{"name", "Tab\tName"}}, 400, "name not allowed"},
      {Json{{"name", "\xD0\x90" "da"}}, 400, "name not allowed"},  // a Cyrillic A
      {Json{{"name", "Two  Spaces"}}, 400, "name not allowed"},
      {Json{{"name", "One Two Three Four"}}, 400, "name not allowed"},
      {Json{{"name", "7up"}}, 400, "name not allowed"},
      {Json{{"name", "Al"}}, 400, "name not allowed"},
      {Json{{"name", "Abcdefghijklmnopq"}}, 400, "name not allowed"},
      {Json{{"name", "   "}}, 400, "invalid request"},
      {Json{{"name", 5}}, 400, "invalid request"},
      {Json{{"name", "Mira"}, {"sheet", Json::array({1})}}, 400, "invalid request"},
      {Json{{"name", "Mira"}, {"sheet", "x"}}, 400, "invalid request"},
      {Json{{"name", "Mira"}, {"worldId", 2}}, 400, "invalid request"},
      {Json{{"name", "Mira"}, {"worldId", "world-1"}}, 400, "That world is not served here."},
  };
  for (const Case& c : cases) {
    const RawAnswer a = call(http, "POST", "/characters", c.body, ada.token);
    EXPECT_EQ(a.status, c.status) << c.body.dump();
    EXPECT_EQ(a.body.value("error", ""), c.error) << c.body.dump();
  }
  // None of the refused requests may have left a character behind.
  EXPECT_TRUE(call(http, "GET", "/characters", kNoBody, ada.token).body["characters"].empty());

  // Without a world the character is made in the first world this server runs.
  const RawAnswer first = call(http, "POST", "/characters", Json{{"name", " Bot 17 "}}, ada.token);
  ASSERT_EQ(first.status, 201) << first.body.dump();
  EXPECT_EQ(first.body["name"], "Bot 17");
  EXPECT_EQ(first.body["worldId"], "alpha");
  // The same name in other letter case is accepted because it goes to beta, and names are taken
  // per world. A null sheet passes like a missing one. "BOT 17" below names no world, so it goes
  // to alpha and collides with "Bot 17" there.
  const RawAnswer second =
      call(http, "POST", "/characters", Json{{"name", "bot 17"}, {"worldId", "beta"}, {"sheet", nullptr}}, ada.token);
  ASSERT_EQ(second.status, 201) << second.body.dump();
  EXPECT_EQ(second.body["worldId"], "beta");
  EXPECT_EQ(call(http, "POST", "/characters", Json{{"name", "BOT 17"}}, ada.token).body["error"], "name taken");
}

TEST(AccountHttp, AResetEndsEveryOlderSessionAndItsCodeNeverReachesTheLog) {
  std::mutex m;
  std::vector<std::string> lines;
  // The sink may be called from the server's threads while the test reads lines, so both sides
  // take the mutex. It captures locals of this test by reference, which is why it is replaced
  // before they go out of scope.
  sim::WorldSimLog::shared().setSink([&](std::string_view line) {
    const std::lock_guard lock(m);
    lines.emplace_back(line);
  });
  const auto dir = freshDir("http-reset");
  {
    // The server lives in an inner block so that it is gone before the sink is replaced and its
    // data directory removed.
    LiveServer s({.dataDir = dir.string()});
    const std::uint16_t http = s.http();
    const Signed ada = accountSignUp(http, "ada_lovelace");
    const std::string characterId = makeCharacter(http, ada, "Ada");
    // The e-mail differs from the registered one in letter case and has a trailing space. The
    // reset must still find the account, so the comparison has to ignore both.
    const Json ask{{"username", "ada_lovelace"}, {"email", "ADA_lovelace@example.org "}, {"password", "new password"}};

    // A code of the wrong type is a bad request, not a request for a code.
    Json typed = ask;
    typed["code"] = 12345;
    EXPECT_EQ(call(http, "POST", "/auth/reset-password", typed).status, 400);
    EXPECT_FALSE(std::filesystem::exists(dir / "reset-codes.txt"));

    const RawAnswer asked = call(http, "POST", "/auth/reset-password", ask);
    EXPECT_EQ(asked.status, 403);
    EXPECT_EQ(asked.body["error"],
              "If the name and e-mail belong to an account, a reset code was sent to that e-mail. Send it with the new "
              "password.");
    const auto outbox = dir / "reset-codes.txt";
    ASSERT_TRUE(std::filesystem::exists(outbox));
    // Masking with the group and other bits must leave nothing: the codes in this file may be open
    // to its owner alone.
    EXPECT_EQ(std::filesystem::status(outbox).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    std::ifstream in(outbox);
    std::string line;
    std::getline(in, line);
    const std::size_t at = line.find("code=");
    ASSERT_NE(at, std::string::npos) << line;
    // The code is the rest of the line after the 5 characters of "code=". Its 23 characters fit
    // four groups of five joined by three dashes, the form the next test uses for a wrong code.
    const std::string code = line.substr(at + 5);
    EXPECT_EQ(code.size(), 23u) << code;

    // Typed back in capitals and without its dashes, it still counts.
    std::string typedBack;
    for (const char c : code) {
      // toupper is undefined for negative values, and char may be signed, hence the step through
      // unsigned char.
      if (c != '-') typedBack += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    Json right = ask;
    right["code"] = typedBack;
    EXPECT_EQ(call(http, "POST", "/auth/reset-password", right).status, 200);

    // The session the old password opened is over, on the account service and in the worlds.
    EXPECT_EQ(call(http, "GET", "/auth/validate", kNoBody, ada.token).status, 401);
    TcpLineClient c(s.tcp());
    c.send(Json{{"t", "sim_hello"}, {"clientSimVersion", 1}, {"shardId", "world-1"}, {"token", ada.token},
                {"characterId", characterId}});
    const auto refused = c.until("sim_error");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["message"], "invalid token");
    const RawAnswer again = call(http, "POST", "/auth/login", Json{{"username", "ada_lovelace"}, {"password", "new password"}});
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(call(http, "GET", "/auth/validate", kNoBody, again.body.value("token", "")).status, 200);

    // The server is still running and may log at any moment, so the lock is held while the lines
    // are read.
    const std::lock_guard lock(m);
    bool told = false;
    for (const std::string& logged : lines) {
      EXPECT_EQ(logged.find(code), std::string::npos) << logged;
      EXPECT_EQ(logged.find("new password"), std::string::npos) << logged;
      EXPECT_EQ(logged.find(ada.token), std::string::npos) << logged;
      // Finding the line about the issued code shows that the sink really caught the reset.
      // Without it, the checks above would also pass on an empty log.
      told = told || logged.find("password reset code issued") != std::string::npos;
    }
    EXPECT_TRUE(told);
  }
  sim::WorldSimLog::shared().setSink([](std::string_view) {});
  std::filesystem::remove_all(dir);
}

TEST(AccountHttp, AResetIsAnsweredAlikeWhetherTheNameAndEmailMatchOrNot) {
  // Declared before the server so that it is destroyed after it, and the directory outlasts
  // everything that writes there.
  TempDir dir("http-reset-alike");
  LiveServer s({.dataDir = dir.string()});
  const std::uint16_t http = s.http();
  (void)accountSignUp(http, "ada_lovelace");
  struct Pair {
    const char* username;
    const char* email;
  };
  // The first pair is an account's; the others are not, and a stranger must not tell which.
  const Pair pairs[] = {{"ada_lovelace", "ada_lovelace@example.org"},
                        {"ada_lovelace", "someone@example.org"},
                        {"nobody_here", "ada_lovelace@example.org"}};
  // Three stages of a reset: asking for a code, sending a wrong one, and offering a password that
  // is too short. At each stage the three pairs must get the same status and the same body.
  const Json asks[] = {Json{{"password", "new password"}},
                       Json{{"password", "new password"}, {"code", "00000-00000-00000-00000"}},
                       Json{{"password", "short"}}};
  for (const Json& ask : asks) {
    std::vector<RawAnswer> answers;
    for (const Pair& p : pairs) {
      Json body = ask;
      body["username"] = p.username;
      body["email"] = p.email;
      // Each pair from an address of its own, so no pair's count is another's.
      answers.push_back(call(http, "POST", "/auth/reset-password", body, "",
                             "127.0.0." + std::to_string(20 + answers.size())));
    }
    for (const RawAnswer& a : answers) {
      EXPECT_EQ(a.status, answers.front().status) << ask.dump();
      EXPECT_EQ(a.body, answers.front().body) << ask.dump();
    }
    EXPECT_NE(answers.front().status, 200) << ask.dump();
  }
  // Only the account's owner got a code.
  std::ifstream in(dir.path() / "reset-codes.txt");
  std::string line;
  int codes = 0;
  while (std::getline(in, line)) {
    EXPECT_NE(line.find("username=ada_lovelace"), std::string::npos) << line;
    ++codes;
  }
  // One code comes from the first ask with the matching pair. The wrong code and the short
  // password must not issue another, and the two foreign pairs must not issue any.
  EXPECT_EQ(codes, 1);
}

TEST(AccountHttp, DeletingAnAccountNeedsItsPasswordAndTakesItOffTheBoard) {
  LiveServer s("http-delete");
  const std::uint16_t http = s.http();
  const Signed ada = accountSignUp(http, "ada_lovelace");
  const Signed bram = accountSignUp(http, "bram_stoker");
  const Signed cleo = accountSignUp(http, "cleo_patra");
  (void)makeCharacter(http, ada, "Ada");
  (void)makeCharacter(http, bram, "Bram");

  EXPECT_EQ(call(http, "POST", "/account/delete", Json::object(), ada.token).status, 400);
  EXPECT_EQ(call(http, "POST", "/account/delete", Json{{"password", 7}}, ada.token).status, 400);
  // Guessing the password through a session is limited like signing in.
  RawAnswer guess;
  // Only the ninth answer is kept, since the limit has to be reached by then. The guesses use
  // cleo's session so that ada's own count stays clear for the 403 and the real deletion below.
  for (int i = 0; i < 9; ++i) guess = call(http, "POST", "/account/delete", Json{{"password", "guess"}}, cleo.token);
  EXPECT_EQ(guess.status, 429);
  EXPECT_FALSE(guess.retryAfter.empty());
  // The header and the body must name the same wait. The default of -1 cannot match a real wait,
  // so a missing field fails here.
  EXPECT_EQ(guess.retryAfter, std::to_string(guess.body.value("retryAfterSeconds", -1)));
  EXPECT_EQ(call(http, "GET", "/auth/validate", kNoBody, cleo.token).status, 200);

  const RawAnswer wrong = call(http, "POST", "/account/delete", Json{{"password", "guess"}}, ada.token);
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(call(http, "GET", "/auth/validate", kNoBody, ada.token).status, 200);

  // A second session for the same account, to show that deletion ends every session and not just
  // the one that asked for it.
  const std::string second = call(http, "POST", "/auth/login",
                                  Json{{"username", "ada_lovelace"}, {"password", "correct horse"}})
                                 .body.value("token", "");
  const RawAnswer done = call(http, "POST", "/account/delete", Json{{"password", "correct horse"}}, ada.token);
  ASSERT_EQ(done.status, 200) << done.body.dump();
  EXPECT_TRUE(done.body["scheduledAt"].is_string());
  for (const std::string& token : {ada.token, second}) {
    EXPECT_EQ(call(http, "GET", "/auth/validate", kNoBody, token).status, 401);
  }
  const RawAnswer signIn =
      call(http, "POST", "/auth/login", Json{{"username", "ada_lovelace"}, {"password", "correct horse"}});
  // A deleted account answers like a wrong password, and the reset below gives the same text as
  // for any pair that does not match, so neither reveals that the account existed.
  EXPECT_EQ(signIn.status, 401);
  EXPECT_EQ(signIn.body["error"], "invalid credentials");
  const RawAnswer reset = call(http, "POST", "/auth/reset-password",
                               Json{{"username", "ada_lovelace"}, {"email", "ada_lovelace@example.org"},
                                    {"password", "new password"}});
  EXPECT_EQ(reset.status, 403);
  EXPECT_EQ(reset.body["error"],
            "If the name and e-mail belong to an account, a reset code was sent to that e-mail. Send it with the new "
            "password.");
  // Bram asks, because ada's tokens no longer work. Cleo never made a character, so with Ada gone
  // exactly one entry is left.
  const Json board = call(http, "GET", "/leaderboard?category=level&limit=50", kNoBody, bram.token).body["entries"];
  ASSERT_EQ(board.size(), 1u) << board.dump();
  EXPECT_EQ(board[0]["name"], "Bram");
}

TEST(AccountHttp, ACharacterInPlayCannotBeDeleted) {
  LiveServer s("http-in-play");
  const std::uint16_t http = s.http();
  const Signed ada = accountSignUp(http, "ada_lovelace");
  const Signed bram = accountSignUp(http, "bram_stoker");
  const std::string id = makeCharacter(http, ada, "Ada");
  // Someone else's character is answered like one that does not exist, so the status does not
  // confirm the id.
  EXPECT_EQ(call(http, "DELETE", "/characters/" + id, kNoBody, bram.token).status, 404);
  TcpLineClient c(s.tcp());
  c.send(Json{{"t", "sim_hello"}, {"clientSimVersion", 1}, {"shardId", "world-1"}, {"token", ada.token},
              {"characterId", id}});
  // The welcome must arrive before the delete is tried. Until then the character may not be in the
  // world yet, and the 409 would depend on timing.
  ASSERT_TRUE(c.until("sim_welcome"));
  const RawAnswer busy = call(http, "DELETE", "/characters/" + id, kNoBody, ada.token);
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.body["error"], "That character is in a world now. Log it out and try again.");
  c.send(Json{{"t", "sim_logout"}});
  ASSERT_TRUE(c.until("sim_logout_ack"));
  int status = 0;
  // The acknowledgement may arrive before the character is fully released, so the delete is
  // repeated for up to fifty tries 20 ms apart, about a second in all.
  for (int attempt = 0; attempt < 50 && status != 204; ++attempt) {
    status = call(http, "DELETE", "/characters/" + id, kNoBody, ada.token).status;
    if (status != 204) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 204);
  EXPECT_TRUE(call(http, "GET", "/characters", kNoBody, ada.token).body["characters"].empty());
  EXPECT_EQ(call(http, "DELETE", "/characters/" + id, kNoBody, ada.token).status, 404);
}

TEST(AccountHttp, RegistrationsAndFailedSignInsAreLimitedPerAddress) {
  LiveServer s("http-limits", server::ServerConfig{.registrationsPerHour = 3});
  const std::uint16_t http = s.http();
  for (const char* user : {"user_one", "user_two", "user_three"}) (void)accountSignUp(http, user);
  const RawAnswer fourth = call(http, "POST", "/auth/register",
                                Json{{"username", "user_four"}, {"password", "correct horse"},
                                     {"email", "four@example.org"}});
  EXPECT_EQ(fourth.status, 429);
  EXPECT_EQ(fourth.body["error"], "too many attempts");
  EXPECT_FALSE(fourth.retryAfter.empty());

  // Failures spread over many names count per name at the address: they
  // never keep another player behind the same address out.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(call(http, "POST", "/auth/login",
                   Json{{"username", "stranger" + std::to_string(i)}, {"password", "guess"}})
                  .status,
              401);
  }
  const RawAnswer fresh =
      call(http, "POST", "/auth/login", Json{{"username", "user_one"}, {"password", "correct horse"}});
  EXPECT_EQ(fresh.status, 200);
  // One name guessed on and on from the address must wait, and is told how long.
  RawAnswer guessed;
  for (int i = 0; i < 9; ++i) {
    guessed = call(http, "POST", "/auth/login", Json{{"username", "user_two"}, {"password", "guess"}});
  }
  EXPECT_EQ(guessed.status, 429);
  EXPECT_GT(guessed.body.value("retryAfterSeconds", 0), 0);
  EXPECT_FALSE(guessed.retryAfter.empty());
}

TEST(AccountHttp, GuessesOverFreshNamesArePacedPerAddressBeforeAnyHash) {
  LiveServer s("http-fresh-names");
  const std::uint16_t http = s.http();
  (void)accountSignUp(http, "ada_lovelace");
  (void)accountSignUp(http, "bram_stoker");
  const std::string guesser = "127.0.0.7";
  // Every try of a name never tried before costs a hash: within the
  // address's share each is answered, an unknown name as a wrong password.
  RawAnswer wrongPassword;
  // Tries 0, 16, 32 and 48 go to ada_lovelace and the other 60 to names that do not exist. Four
  // failures keep ada under the limit on a single name, so only the address's total of 64 is used
  // up.
  for (int i = 0; i < 64; ++i) {
    const RawAnswer a = i % 16 == 0 ? signInFrom(http, guesser, "ada_lovelace", "guess " + std::to_string(i))
                                    : signInFrom(http, guesser, "nobody_" + std::to_string(i), "guess");
    ASSERT_EQ(a.status, 401) << i << " " << a.body.dump();
    EXPECT_EQ(a.body, (Json{{"error", "invalid credentials"}}));
  }
  // Past it the address is paced over all its names, before any hash, and
  // an unknown name and a known one are told the same.
  const RawAnswer fresh = signInFrom(http, guesser, "nobody_new", "guess");
  const RawAnswer known = signInFrom(http, guesser, "bram_stoker", "guess");
  for (const RawAnswer& a : {fresh, known}) {
    EXPECT_EQ(a.status, 429) << a.body.dump();
    // The whole body is compared, so any extra field that told a known name from an unknown one
    // would fail the test.
    EXPECT_EQ(a.body, (Json{{"error", "too many attempts"}, {"retryAfterSeconds", 1}}));
    EXPECT_EQ(a.retryAfter, "1");
  }
  // The owner elsewhere is not slowed.
  EXPECT_EQ(signInFrom(http, "127.0.0.8", "ada_lovelace", "correct horse").status, 200);
  // Once the pace has passed, one of tries sent at once is let through;
  // the others wait their turn.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Sized before the threads start and never resized, so each thread writes its own element
  // without a lock.
  std::vector<RawAnswer> together(8);
  {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < together.size(); ++i) {
      threads.emplace_back([&, i] { together[i] = signInFrom(http, guesser, "late_" + std::to_string(i), "guess"); });
    }
    for (std::thread& t : threads) t.join();
  }
  // The one let through is a name that does not exist, so it reads as 401. The other seven get
  // 429, which shows that checking the pace and taking the turn cannot be split between concurrent
  // requests.
  EXPECT_EQ(std::count_if(together.begin(), together.end(), [](const RawAnswer& a) { return a.status == 401; }), 1);
  EXPECT_EQ(std::count_if(together.begin(), together.end(), [](const RawAnswer& a) { return a.status == 429; }), 7);
  // A player behind the same address who knows the password still gets in, in turn.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(signInFrom(http, guesser, "bram_stoker", "correct horse").status, 200);
}

TEST(AccountHttp, ReportsAndBlocksTakeOnlyWhatAChatCouldHold) {
  LiveServer s("http-reports");
  const std::uint16_t http = s.http();
  const Signed ada = accountSignUp(http, "ada_lovelace");
  struct Case {
    Json body;
    int status;
  };
  const Case reports[] = {
      {Json{{"characterName", "Bram"}, {"channel", "say"}, {"messageText", "hello"}}, 201},
      {Json{{"characterName", "Bram"}, {"channel", "yell"}, {"messageText", "hello"}}, 201},
      {Json{{"characterName", "Bram"}, {"channel", "whisper"}, {"messageText", "hello"}}, 201},
      {Json{{"characterName", "Bram"}, {"channel", "shout"}, {"messageText", "hello"}}, 400},
      {Json{{"characterName", "Br\nam"}, {"channel", "say"}, {"messageText", "hello"}}, 400},
      {Json{{"characterName", "Bram"}, {"channel", "say"}}, 400},
  };
  for (const Case& c : reports) {
    EXPECT_EQ(call(http, "POST", "/account/chat-reports", c.body, ada.token).status, c.status) << c.body.dump();
  }
  // The NUL case needs the explicit length of 5, since a plain literal would end at "Br" and pass
  // as an ordinary name. The \x7F literal is split because the a after it is a hex digit.
  const Case blocks[] = {
      {Json{{"characterName", "Bram"}}, 200},
      {Json{{"characterName", std::string("Br\0am", 5)}}, 400},
      {Json{{"characterName", "Br\x7F" "am"}}, 400},
      {Json{{"characterName", std::string(40, 'b')}}, 400},
  };
  for (const Case& c : blocks) {
    EXPECT_EQ(call(http, "POST", "/account/blocks", c.body, ada.token).status, c.status) << c.body.dump();
  }
  // Only the accepted name is stored, so the refused blocks left nothing behind.
  EXPECT_EQ(call(http, "GET", "/account/compliance", kNoBody, ada.token).body["blockedNames"], Json::array({"Bram"}));
}

TEST(AccountHttp, SignInsAtOnceAreEachAnsweredBesideOtherRequests) {
  LiveServer s("http-together");
  const std::uint16_t http = s.http();
  (void)accountSignUp(http, "ada_lovelace");
  std::vector<std::thread> threads;
  std::vector<RawAnswer> answers(8);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&, i] {
      answers[i] = call(http, "POST", "/auth/login", Json{{"username", "ada_lovelace"}, {"password", "correct horse"}});
    });
  }
  // Sent before the threads are joined, so it can overlap the sign-ins and must not fail because
  // of them.
  const RawAnswer clusters = call(http, "GET", "/clusters");
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(clusters.status, 200);
  std::set<std::string> tokens;
  for (const RawAnswer& a : answers) {
    EXPECT_EQ(a.status, 200) << a.body.dump();
    tokens.insert(a.body.value("token", ""));
  }
  // A set drops duplicates, so eight entries mean eight different tokens. All of them must then
  // validate, so one sign-in does not end the session of another.
  EXPECT_EQ(tokens.size(), answers.size());
  for (const std::string& token : tokens) EXPECT_EQ(call(http, "GET", "/auth/validate", kNoBody, token).status, 200);
}

TEST(AccountHttp, TheLeaderboardsRankFromOneReadOfTheSheetsForAWhile) {
  LiveServer s("http-board");
  const std::uint16_t http = s.http();
  const Signed ada = accountSignUp(http, "ada_lovelace");
  (void)makeCharacter(http, ada, "Ada");
  const auto board = [&] {
    return call(http, "GET", "/leaderboard?category=level&limit=50", kNoBody, ada.token).body["entries"];
  };
  // This first request makes the server read the sheets, and it must come before the second
  // character is made. Otherwise the read would already include Adamant and the next count would
  // be 2.
  ASSERT_EQ(board().size(), 1u);
  // A request does not read every sheet again: the character made just now
  // joins the boards with the next read, seconds later.
  (void)makeCharacter(http, ada, "Adamant");
  EXPECT_EQ(board().size(), 1u);
  // The character list shows both at once, so the count of 1 above comes from the board's earlier
  // read and not from a character that was never stored.
  EXPECT_EQ(call(http, "GET", "/characters", kNoBody, ada.token).body["characters"].size(), 2u);
}

}  // namespace
}  // namespace quill::testing
