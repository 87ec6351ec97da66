// What the operator reads of the peers the server turns away: connections
// refused past a cap, refused hellos and failed sign-ins, each with its
// reason and peer; a flood of them writes a few lines a second and then the
// count left out, and no password or token ever reaches the log. The real
// program, its log read from the file its standard error goes to.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asio_names.h"
#include "loopback_players.h"
#include "net_clients.h"
#include "server_process.h"

namespace quill::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string logOf(const std::filesystem::path& dir) {
  std::ifstream in(dir / "server.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesWith(const std::string& log, const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

// The lines written for `kind`, and the ones the log says it left out.
struct Accounted {
  long written = 0;
  long leftOut = 0;
};

Accounted accounted(const std::string& log, const std::string& message, const std::string& kind) {
  Accounted a;
  a.written = static_cast<long>(linesWith(log, "] " + message + " ").size());
  const std::regex leftOut("log lines left out kind=\"" + kind + "\" count=([0-9]+)");
  for (const std::string& line : linesWith(log, "log lines left out")) {
    std::smatch m;
    if (std::regex_search(line, m, leftOut)) a.leftOut += std::stol(m[1]);
  }
  return a;
}

// Waits (the server sums up a second once it is over) until every one of
// `events` is accounted for in the log, or a few seconds have passed.
Accounted waitAccounted(const std::filesystem::path& dir, const std::string& message, const std::string& kind,
                        long events) {
  Accounted a;
  for (int i = 0; i < 50; ++i) {
    a = accounted(logOf(dir), message, kind);
    if (a.written + a.leftOut >= events) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return a;
}

tcp::socket connectFrom(asio::io_context& io, const std::string& from, std::uint16_t port) {
  tcp::socket s(io);
  s.open(tcp::v4());
  s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  return s;
}

// Reads until the server closes, or two seconds pass.
std::string hearUntilClosed(tcp::socket& s) {
  std::string heard;
  const auto end = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < end) {
    pollfd p{s.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char chunk[1024];
    const ssize_t n = ::recv(p.fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    heard.append(chunk, static_cast<std::size_t>(n));
  }
  return heard;
}

TEST(RefusalLog, AFloodOfRefusedConnectionsWritesAFewLinesAndCountsTheRest) {
  TempDir dir("refusal-flood");
  ServerProcess server(dir.path(), freePortBase(),
                       {"--max-connections-per-address", "4", "--crowded-connections-per-address", "4"});
  asio::io_context io;
  std::vector<tcp::socket> held;
  for (int i = 0; i < 4; ++i) held.push_back(connectFrom(io, "127.0.0.3", server.tcp()));
  constexpr long kFlood = 1000;
  const auto started = Clock::now();
  long told = 0;
  for (long i = 0; i < kFlood; ++i) {
    tcp::socket over = connectFrom(io, "127.0.0.3", server.tcp());
    if (hearUntilClosed(over).find("server busy") != std::string::npos) ++told;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ASSERT_EQ(told, kFlood) << "every connection past the cap was meant to be refused";
  const Accounted a = waitAccounted(dir.path(), "connection refused: server busy", "connection refused tcp", kFlood);
  // Each refusal is written or counted, once.
  EXPECT_EQ(a.written + a.leftOut, kFlood) << logOf(dir.path()).substr(0, 4000);
  // A few lines for each second the flood lasted, not one per refusal.
  EXPECT_GE(a.written, 1);
  EXPECT_LE(a.written, 5 * (static_cast<long>(seconds) + 2)) << "over " << seconds << " s";
  const auto named = linesWith(logOf(dir.path()), "connection refused: server busy");
  ASSERT_FALSE(named.empty());
  EXPECT_NE(named.front().find("[WARN] connection refused: server busy port=tcp cap=\"per address\" peer=127.0.0.3"),
            std::string::npos)
      << named.front();
  // The account port names its own.
  for (int i = 0; i < 64; ++i) held.push_back(connectFrom(io, "127.0.0.4", server.http()));
  tcp::socket overHttp = connectFrom(io, "127.0.0.4", server.http());
  EXPECT_NE(hearUntilClosed(overHttp).find("server busy"), std::string::npos);
  const Accounted http = waitAccounted(dir.path(), "connection refused: server busy port=http", "", 1);
  EXPECT_EQ(http.written, 1);
  EXPECT_FALSE(
      linesWith(logOf(dir.path()), "connection refused: server busy port=http cap=\"per address\" peer=127.0.0.4")
          .empty());
}

TEST(RefusalLog, RefusedHellosAndFailedSignInsAreNamedWithoutPasswordOrToken) {
  TempDir dir("refusal-names");
  ServerProcess server(dir.path(), freePortBase());
  const Player ada = signUp(server.http(), "ada_lovelace", "Ada");
  // A forged token and a client too old: both refused, each by its reason.
  Json forged = hello(ada);
  forged["token"] = "forged-token-4c1d9e";
  TcpLineClient first(server.tcp());
  first.send(forged);
  EXPECT_TRUE(first.until("sim_error"));
  Json old = hello(ada);
  old["clientSimVersion"] = 0;
  TcpLineClient second(server.tcp());
  second.send(old);
  const auto update = second.until("sim_error");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->value("code", ""), "client_update_required");
  // A wrong password for a real name, and a name carrying escapes and far
  // longer than the field.
  const std::string wrong = "Hunter2-Wrong-Passw0rd";
  EXPECT_EQ(
      httpCall(server.http(), "POST", "/auth/login", Json{{"username", "ada_lovelace"}, {"password", wrong}}).status,
      401);
  const std::string secret = "Sesame-Open-Passw0rd";
  const std::string noisy = "ghost\x1b[31muser\nname-that-is-much-longer-than-thirty-two-characters";
  EXPECT_EQ(httpCall(server.http(), "POST", "/auth/login", Json{{"username", noisy}, {"password", secret}}).status,
            401);
  // Then a flood of guesses from the same peer: paced by the account
  // service, and by the log.
  constexpr long kGuesses = 1000;
  const auto started = Clock::now();
  for (long i = 0; i < kGuesses; ++i) {
    const auto answer = httpCall(server.http(), "POST", "/auth/login",
                                 Json{{"username", "ada_lovelace"}, {"password", secret + std::to_string(i)}});
    ASSERT_TRUE(answer.status == 401 || answer.status == 429) << answer.status;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  const Accounted signIns = waitAccounted(dir.path(), "sign-in failed", "sign-in failed", kGuesses + 2);
  EXPECT_EQ(signIns.written + signIns.leftOut, kGuesses + 2);
  EXPECT_LE(signIns.written, 5 * (static_cast<long>(seconds) + 3)) << "over " << seconds << " s";
  const std::string log = logOf(dir.path());
  const auto refusedHellos = linesWith(log, "] hello refused ");
  ASSERT_EQ(refusedHellos.size(), 2u) << log.substr(0, 4000);
  EXPECT_NE(refusedHellos[0].find("[WARN] hello refused reason=\"invalid token\" peer=127.0.0.1:"), std::string::npos)
      << refusedHellos[0];
  EXPECT_NE(refusedHellos[1].find("[WARN] hello refused reason=client_update_required peer=127.0.0.1:"),
            std::string::npos)
      << refusedHellos[1];
  const auto signInLines = linesWith(log, "] sign-in failed ");
  ASSERT_GE(signInLines.size(), 2u);
  EXPECT_NE(
      signInLines[0].find("[WARN] sign-in failed reason=\"invalid credentials\" username=ada_lovelace peer=127.0.0.1"),
      std::string::npos)
      << signInLines[0];
  // Cleaned of its controls and cut to the field's 32 characters.
  EXPECT_NE(signInLines[1].find(" username=ghost[31musername-that-is-much-l peer=127.0.0.1"), std::string::npos)
      << signInLines[1];
  for (const std::string& never :
       {wrong, secret, std::string("forged-token-4c1d9e"), std::string("correct horse"), ada.token}) {
    EXPECT_EQ(log.find(never), std::string::npos) << never << " reached the log";
  }
}

}  // namespace
}  // namespace quill::testing
