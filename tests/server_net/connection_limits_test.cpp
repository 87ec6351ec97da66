// The game ports under peers that take more than their share: junk before
// the hello from clients that never read, one address holding connection
// after connection, poses stuffed with keys of their own, a client that
// reads nothing while its heartbeats still arrive, and a process out of
// descriptors. The real server on loopback, watched from outside.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "asio_names.h"
#include "live_server.h"
#include "loopback_players.h"
#include "net_clients.h"
#include "server_process.h"

namespace quill::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The resident memory of a process, in KiB.
std::size_t residentKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  }
  return 0;
}

// The descriptors a process holds open.
std::size_t openDescriptors(pid_t pid) {
  const std::filesystem::directory_iterator all("/proc/" + std::to_string(pid) + "/fd");
  return static_cast<std::size_t>(std::distance(begin(all), end(all)));
}

// The lowest descriptor number a process does not hold: the next it would open.
int lowestFreeDescriptor(pid_t pid) {
  std::vector<int> held;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    held.push_back(std::stoi(e.path().filename().string()));
  }
  std::sort(held.begin(), held.end());
  int free = 0;
  for (const int fd : held) {
    if (fd != free) break;
    ++free;
  }
  return free;
}

// A connection from a loopback address of the test's choice; a small
// receive buffer makes a peer that does not read stop the server's writes soon.
tcp::socket connectFrom(asio::io_context& io, const std::string& from, std::uint16_t port, int receiveBuffer = 0) {
  tcp::socket s(io);
  s.open(tcp::v4());
  if (receiveBuffer > 0) s.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
  s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  return s;
}

struct Heard {
  std::string text;
  bool closed = false;
};

// What the server writes on `s` until it closes it or `wait` has passed.
Heard hearUntilClosed(tcp::socket& s, std::chrono::milliseconds wait) {
  Heard h;
  const auto end = Clock::now() + wait;
  while (Clock::now() < end) {
    pollfd p{s.native_handle(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(p.fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      h.closed = true;
      break;
    }
    h.text.append(chunk, static_cast<std::size_t>(n));
  }
  return h;
}

void sendLine(tcp::socket& s, const Json& message) {
  boost::system::error_code ec;
  asio::write(s, asio::buffer(message.dump() + "\n"), ec);
}

// The next whole line on `s` within `wait`; `pending` keeps what came after it.
std::optional<Json> readLine(tcp::socket& s, std::string& pending, std::chrono::milliseconds wait) {
  const auto end = Clock::now() + wait;
  for (;;) {
    if (const std::size_t eol = pending.find('\n'); eol != std::string::npos) {
      Json line = Json::parse(pending.substr(0, eol), nullptr, false);
      pending.erase(0, eol + 1);
      return line;
    }
    if (Clock::now() >= end) return std::nullopt;
    pollfd p{s.native_handle(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(p.fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    pending.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<Json> lineOfType(tcp::socket& s, std::string& pending, const std::string& type) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < end) {
    auto line = readLine(s, pending, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    if (!line) return std::nullopt;
    if (line->value("t", "") == type) return line;
  }
  return std::nullopt;
}

// Connections that greet no world, send lines no world takes and read none
// of the answers, from one address: `count` of them, each sent `bytes` of
// two-byte lines, every one of which is answered.
std::vector<tcp::socket> junkConnections(asio::io_context& io, std::uint16_t port, int count, std::size_t bytes) {
  std::vector<tcp::socket> junk;
  std::string lines;
  for (std::size_t i = 0; i < bytes / 2; ++i) lines += "x\n";
  for (int i = 0; i < count; ++i) junk.push_back(connectFrom(io, "127.0.0.2", port, 4096));
  for (tcp::socket& s : junk) {
    boost::system::error_code ec;
    asio::write(s, asio::buffer(lines), ec);
  }
  return junk;
}

TEST(ConnectionLimits, JunkBeforeTheHelloHoldsLittleAndEndsAtTheDeadline) {
  TempDir dir("conn-junk");
  ServerProcess server(dir.path(), freePortBase(),
                       {"--hello-deadline-seconds", "2", "--max-connections-per-address", "100"});
  const pid_t pid = server.pid();
  const std::size_t descriptorsBefore = openDescriptors(pid);
  const std::size_t kibBefore = residentKib(pid);
  asio::io_context io;
  const auto opened = Clock::now();
  std::vector<tcp::socket> junk = junkConnections(io, server.tcp(), 40, 256 * 1024);
  // They keep the connections busy with a byte now and then, past the
  // deadline; the server's memory is watched meanwhile.
  std::size_t peakKib = residentKib(pid);
  while (Clock::now() - opened < std::chrono::milliseconds(3500)) {
    for (tcp::socket& s : junk) {
      boost::system::error_code ec;
      asio::write(s, asio::buffer("x", 1), ec);
    }
    peakKib = std::max(peakKib, residentKib(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // Each could hold up to 8 MB of answers it never read, for as long as it
  // cared to stay: the server's memory grew by ten megabytes a second.
  EXPECT_LT(peakKib - std::min(peakKib, kibBefore), 16u * 1024) << "KiB held for 40 connections that read nothing";
  // Past the deadline none of them is held, though none closed its end.
  std::size_t descriptors = openDescriptors(pid);
  for (int i = 0; i < 20 && descriptors > descriptorsBefore + 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    descriptors = openDescriptors(pid);
  }
  EXPECT_LE(descriptors, descriptorsBefore + 1) << "descriptors held after the hello deadline";
}

TEST(ConnectionLimits, TheMemoryOfConnectionsThatReadNothingComesBackWhenTheyEnd) {
  TempDir dir("conn-memory");
  // Allowed to hold as much as a player's connection before their hello,
  // so that they hold a lot; and kept until they end, however slowly a
  // loaded server gets through their lines: dropped at the hello deadline
  // or for their silence, they let go of it before the test closes them.
  ServerProcess server(dir.path(), freePortBase(),
                       {"--max-connections-per-address", "100", "--queue-kib-before-hello", "16384",
                        "--hello-deadline-seconds", "300", "--silence-seconds", "300"});
  const pid_t pid = server.pid();
  const std::size_t kibBefore = residentKib(pid);
  asio::io_context io;
  std::vector<tcp::socket> junk = junkConnections(io, server.tcp(), 40, 256 * 1024);
  // The server answers every line before it holds the answers; on a loaded
  // machine that takes far longer than on an idle one.
  std::size_t heldKib = 0;
  for (int i = 0; i < 600; ++i) {
    heldKib = std::max(heldKib, residentKib(pid) - std::min(residentKib(pid), kibBefore));
    if (heldKib > 48 * 1024) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GT(heldKib, 48u * 1024) << "the connections were meant to make the server hold much";
  junk.clear();
  // A loaded server may still be answering lines it took in when the
  // connections end: it lets go once it sees them gone and trims a second
  // later, which beside a full parallel run took longer than five seconds.
  std::size_t leftKib = heldKib;
  for (int i = 0; i < 600 && leftKib > 12 * 1024; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    leftKib = residentKib(pid) - std::min(residentKib(pid), kibBefore);
  }
  EXPECT_LT(leftKib, 12u * 1024) << "KiB still held after the connections ended, of " << heldKib;
}

std::string busyLine() {
  return R"({"t":"sim_error","message":"server busy","fatal":true})";
}

TEST(ConnectionLimits, OneAddressCannotTakeTheGamePortsFromOtherPlayers) {
  server::ServerConfig config;
  config.maxConnections = 40;
  config.maxConnectionsPerAddress = 16;
  config.crowdedConnectionsPerAddress = 4;
  LiveServer s("conn-caps", config);
  asio::io_context io;
  std::vector<tcp::socket> held;
  const auto hold = [&](const std::string& from, std::uint16_t port) { held.push_back(connectFrom(io, from, port)); };
  // One address holds all it may of each port, idle: the next from there
  // is told and closed.
  for (int i = 0; i < 16; ++i) hold("127.0.0.6", s.tcp());
  for (int i = 0; i < 16; ++i) hold("127.0.0.6", s.ws());
  tcp::socket overTcp = connectFrom(io, "127.0.0.6", s.tcp());
  const Heard toldTcp = hearUntilClosed(overTcp, std::chrono::seconds(3));
  EXPECT_TRUE(toldTcp.closed);
  EXPECT_EQ(toldTcp.text, busyLine() + "\n");
  tcp::socket overWs = connectFrom(io, "127.0.0.6", s.ws());
  const std::string upgrade =
      "GET /sim HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  asio::write(overWs, asio::buffer(upgrade));
  const Heard toldWs = hearUntilClosed(overWs, std::chrono::seconds(3));
  EXPECT_TRUE(toldWs.closed);
  EXPECT_TRUE(toldWs.text.starts_with("HTTP/1.1 503")) << toldWs.text;
  EXPECT_NE(toldWs.text.find("Retry-After: 5"), std::string::npos) << toldWs.text;
  // Half the port taken, another address may hold only a few.
  for (int i = 0; i < 4; ++i) hold("127.0.0.7", s.tcp());
  tcp::socket crowded = connectFrom(io, "127.0.0.7", s.tcp());
  EXPECT_EQ(hearUntilClosed(crowded, std::chrono::seconds(3)).text, busyLine() + "\n");
  // A player elsewhere still comes into the world.
  const Player ada = signUp(s.http(), "ada_lovelace", "Ada");
  TcpLineClient link(s.tcp());
  link.send(hello(ada));
  EXPECT_TRUE(link.until("sim_welcome"));
  // The address that held them all is let in again once it lets go.
  held.clear();
  bool answered = false;
  for (int attempt = 0; attempt < 30 && !answered; ++attempt) {
    tcp::socket again = connectFrom(io, "127.0.0.6", s.tcp());
    sendLine(again, Json{{"t", "sim_ready"}});
    std::string pending;
    const auto reply = readLine(again, pending, std::chrono::seconds(2));
    answered = reply && (*reply)["message"] == "send sim_hello first";
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(answered);
}

// A crowd from one address arriving at once, each sending its hello and
// holding its socket open as a load tool does: every one past the cap is
// told "server busy", also those that come while many refusals still
// wait for their peers to close.
TEST(ConnectionLimits, EveryConnectionPastTheCapIsToldEvenInABurst) {
  server::ServerConfig config;
  config.maxConnections = 1000;
  config.maxConnectionsPerAddress = 16;
  LiveServer s("conn-burst", config);
  asio::io_context io;
  std::vector<tcp::socket> held;
  for (int i = 0; i < 16; ++i) held.push_back(connectFrom(io, "127.0.0.8", s.tcp()));
  std::vector<tcp::socket> crowd;
  for (int i = 0; i < 150; ++i) {
    crowd.push_back(connectFrom(io, "127.0.0.8", s.tcp()));
    sendLine(crowd.back(), Json{{"t", "sim_hello"}, {"clientSimVersion", 1}, {"token", "t"}, {"characterId", "c"}});
  }
  int told = 0;
  std::string firstOther;
  for (auto& c : crowd) {
    const Heard h = hearUntilClosed(c, std::chrono::seconds(3));
    if (h.text == busyLine() + "\n") {
      ++told;
    } else if (firstOther.empty()) {
      firstOther = h.text.empty() ? "(nothing)" : h.text;
    }
  }
  EXPECT_EQ(told, 150) << "one of the others heard: " << firstOther;
}

// The account port the same: a burst past its cap per address is answered
// "server busy", none closed bare.
TEST(ConnectionLimits, EveryAccountRequestPastTheCapIsToldEvenInABurst) {
  server::ServerConfig config;
  config.httpLimits.maxPerAddress = 16;
  config.httpLimits.crowdedPerAddress = 16;
  LiveServer s("conn-burst-http", config);
  asio::io_context io;
  std::vector<tcp::socket> held;
  for (int i = 0; i < 16; ++i) held.push_back(connectFrom(io, "127.0.0.9", s.http()));
  std::vector<tcp::socket> crowd;
  for (int i = 0; i < 150; ++i) {
    crowd.push_back(connectFrom(io, "127.0.0.9", s.http()));
    boost::system::error_code ec;
    asio::write(crowd.back(), asio::buffer(std::string("GET /worlds HTTP/1.1\r\nHost: quillmoor\r\n\r\n")), ec);
  }
  int told = 0;
  std::string firstOther;
  for (auto& c : crowd) {
    const Heard h = hearUntilClosed(c, std::chrono::seconds(3));
    if (h.text.starts_with("HTTP/1.1 503") && h.text.find("server busy") != std::string::npos) {
      ++told;
    } else if (firstOther.empty()) {
      firstOther = h.text.empty() ? "(nothing)" : h.text;
    }
  }
  EXPECT_EQ(told, 150) << "one of the others heard: " << firstOther;
}

// A player in the world over TCP: welcomed and ready.
struct InWorld {
  Player player;
  std::unique_ptr<TcpLineClient> link;
  std::string actorId;
};

InWorld enter(LiveServer& s, const std::string& user, const std::string& character) {
  InWorld w{signUp(s.http(), user, character), std::make_unique<TcpLineClient>(s.tcp()), ""};
  w.link->send(hello(w.player));
  const auto welcome = w.link->until("sim_welcome");
  EXPECT_TRUE(welcome);
  if (welcome) w.actorId = welcome->value("actorId", "");
  w.link->send(Json{{"t", "sim_ready"}});
  EXPECT_TRUE(w.link->until("sim_snapshot"));
  return w;
}

std::int64_t playersOf(LiveServer& s, const std::string& token) {
  const auto worlds = httpCall(s.http(), "GET", "/worlds", nullptr, token);
  return worlds.body["worlds"][0].value("playerCount", std::int64_t{-1});
}

TEST(ConnectionLimits, APoseGoesOnWithOnlyTheFieldsAPoseHas) {
  LiveServer s("conn-pose");
  InWorld ada = enter(s, "ada_lovelace", "Ada");
  InWorld bram = enter(s, "bram_stoker", "Bram");
  ASSERT_FALSE(ada.actorId.empty());
  struct Case {
    const char* what;
    const char* key;
    Json sent;
    bool relayed;
  };
  const Case cases[] = {
      {"a key of the client's own, 30 KB of it", "padding", std::string(30'000, 'p'), false},
      {"a layer text past its size", "chestLayer", std::string(300, 'c'), false},
      {"a layer text within it", "armorLayers", "robe,belt", true},
      {"a facing of the wrong kind", "facingY", "up", false},
      {"a facing", "facingX", 1, true},
      {"the walking flag", "moving", true, true},
      {"a weapon left empty", "weaponItemId", nullptr, true},
  };
  Json pose = Json::object();
  for (const Case& c : cases) pose[c.key] = c.sent;
  pose["appearance"] = Json{{"bodyId", "lady"}, {"scarf", std::string(1000, 's')}};
  ada.link->send(Json{{"t", "sim_pose"}, {"pose", pose}});
  std::optional<Json> relayed;
  while ((relayed = bram.link->until("sim_pose")) && (*relayed)["pose"].value("peerId", "") != ada.actorId) {
  }
  ASSERT_TRUE(relayed) << "no pose of Ada's reached Bram";
  const Json& got = (*relayed)["pose"];
  for (const Case& c : cases) {
    EXPECT_EQ(got.contains(c.key), c.relayed) << c.what;
    if (c.relayed && got.contains(c.key)) {
      EXPECT_EQ(got[c.key], c.sent) << c.what;
    }
  }
  EXPECT_EQ(got["appearance"], (Json{{"bodyId", "lady"}}));
  EXPECT_LT(relayed->dump().size(), 1024u) << relayed->dump().substr(0, 200);
}

TEST(ConnectionLimits, ASpellEffectGoesOnWithOnlyTheFieldsAnEffectHas) {
  LiveServer s("conn-fx");
  InWorld ada = enter(s, "ada_lovelace", "Ada");
  InWorld bram = enter(s, "bram_stoker", "Bram");
  ASSERT_FALSE(ada.actorId.empty());
  struct Case {
    const char* what;
    const char* key;
    Json sent;
    bool relayed;
  };
  const Case cases[] = {
      {"a key of the client's own, 30 KB of it", "padding", std::string(30'000, 'p'), false},
      {"the kind", "kind", "wand_fire", true},
      {"a kind past its size", "kind", std::string(300, 'k'), false},
      {"the floor", "floorId", 100, true},
      {"a coordinate", "toX", 412.5, true},
      {"a coordinate of the wrong kind", "fromY", "north", false},
      {"a chain's points", "points", Json::array({1.0, 2.0, 3.0, 4.0}), true},
      {"points past any chain", "points", Json(std::vector<double>(5000, 1.0)), false},
      {"points that are not numbers", "points", Json::array({1.0, "two"}), false},
  };
  // Each case alone in an effect of its own, so one refused key cannot hide another.
  for (const Case& c : cases) {
    Json fx = Json{{"kind", "arrow"}, {"floorId", 100}};
    fx[c.key] = c.sent;
    fx["marker"] = c.what;
    ada.link->send(Json{{"t", "sim_spell_fx"}, {"fx", fx}});
    std::optional<Json> relayed;
    while ((relayed = bram.link->until("sim_spell_fx")) && (*relayed)["fx"].value("peerId", "") != ada.actorId) {
    }
    ASSERT_TRUE(relayed) << "no effect of Ada's reached Bram: " << c.what;
    const Json& got = (*relayed)["fx"];
    EXPECT_FALSE(got.contains("marker")) << c.what;
    EXPECT_EQ(got.contains(c.key) && got[c.key] == c.sent, c.relayed) << c.what;
    EXPECT_LT(relayed->dump().size(), 1024u) << c.what;
  }
}

TEST(ConnectionLimits, AClientThatReadsNothingButKeepsItsHeartbeatLeavesAfterTheGrace) {
  server::ServerConfig config;
  config.reconnectGraceSeconds = 2;
  LiveServer s("conn-stalled", config);
  InWorld bram = enter(s, "bram_stoker", "Bram");
  const Player ada = signUp(s.http(), "ada_lovelace", "Ada");
  asio::io_context io;
  tcp::socket stuck = connectFrom(io, "127.0.0.1", s.tcp(), 4096);
  std::string pending;
  sendLine(stuck, hello(ada));
  ASSERT_TRUE(lineOfType(stuck, pending, "sim_welcome"));
  sendLine(stuck, Json{{"t", "sim_ready"}});
  ASSERT_TRUE(lineOfType(stuck, pending, "sim_snapshot"));
  std::int64_t players = playersOf(s, bram.player.token);
  for (int i = 0; i < 30 && players != 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    players = playersOf(s, bram.player.token);
  }
  ASSERT_EQ(players, 2);
  // From here on Ada's client reads nothing. It asks for snapshots it will
  // never read and keeps its heartbeat, as a client whose drawing hung would.
  const auto stopped = Clock::now();
  int beat = 0;
  while (Clock::now() - stopped < std::chrono::seconds(10) && players != 1) {
    sendLine(stuck, Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
    if (beat++ % 2 == 0) sendLine(stuck, Json{{"t", "sim_refresh"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    players = playersOf(s, bram.player.token);
  }
  // She left once her writes had made no progress for the grace, not after
  // the inactivity limit of a quarter of an hour.
  EXPECT_EQ(players, 1);
  // Her session was ended whole: she signs in again at once.
  TcpLineClient again(s.tcp());
  again.send(hello(ada));
  EXPECT_TRUE(again.until("sim_welcome"));
  // Bram, who reads, plays on.
  bram.link->send(Json{{"t", "sim_intent"}, {"intent", {{"type", "heartbeat"}}}});
  EXPECT_TRUE(bram.link->untilEvent("heartbeat_ack"));
}

std::vector<std::string> logLines(const std::filesystem::path& log, const std::string& containing) {
  std::vector<std::string> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(containing) != std::string::npos) out.push_back(line);
  }
  return out;
}

TEST(ConnectionLimits, OutOfDescriptorsIsLoggedOnceAShortageWithItsCount) {
  TempDir dir("conn-descriptors");
  ServerProcess server(dir.path(), freePortBase());
  const pid_t pid = server.pid();
  rlimit before{};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &before), 0);
  // The connection that found it ready has ended on its side too.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The server may open no descriptor beside those it holds: the
  // connections below wait in the backlog.
  rlimit tight = before;
  tight.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor(pid));
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0);
  asio::io_context io;
  std::vector<tcp::socket> waiting;
  for (int i = 0; i < 8; ++i) waiting.push_back(connectFrom(io, "127.0.0.1", server.tcp()));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto log = dir.path() / "server.log";
  // Two seconds out of descriptors, a pause every quarter of one: one
  // shortage (two, should a descriptor of the server's own come free on the
  // way), each told of once.
  const auto paused = logLines(log, "out of descriptors; accepting paused");
  ASSERT_GE(paused.size(), 1u);
  EXPECT_LE(paused.size(), 2u);
  for (const std::string& line : paused) EXPECT_NE(line.find("listener=tcp"), std::string::npos) << line;
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &before, nullptr), 0);
  // Once descriptors are free again, each shortage is told of as it ends,
  // with the pauses it took: eight in the two seconds, give or take one.
  std::vector<std::string> resumed;
  for (int i = 0; i < 30 && resumed.size() < paused.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    resumed = logLines(log, "accepting resumed");
  }
  ASSERT_EQ(resumed.size(), paused.size());
  int pauses = 0;
  for (const std::string& line : resumed) {
    EXPECT_NE(line.find("listener=tcp"), std::string::npos) << line;
    const auto at = line.find("pauses=");
    ASSERT_NE(at, std::string::npos) << line;
    pauses += std::stoi(line.substr(at + 7));
  }
  EXPECT_GE(pauses, 6);
  EXPECT_EQ(logLines(log, "out of descriptors; accepting paused").size(), paused.size());
}

}  // namespace
}  // namespace quill::testing
