#pragma once
// What the soak drives and checks: the server process it kills and starts,
// a player's link, the players as the tool knows them and the tally read
// from the store.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/stores.h"
#include "sim/protocol/actor_binding.h"

extern char** environ;

namespace soak {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The Blessed Gem: it stacks, every shop buys it one at a time for the same
// price, and it may be traded, stored and listed.
constexpr std::int64_t kGem = 8505;
constexpr std::int64_t kGemPrice = 500;
// The Wall Rune: Ulf sells it for this; it stacks.
constexpr std::int64_t kRune = 8607;
constexpr std::int64_t kRunePrice = 40;
// A knife every player wears at the start and takes off or puts on again
// now and then between deals: worn or in the bag, each holds exactly one.
constexpr std::int64_t kBlade = 8712;
constexpr std::int64_t kBladeSlot = 1;  // the main hand
constexpr std::int64_t kStartGold = 20'000;
constexpr std::int64_t kStartGems = 12;
// A player sells a gem only while it holds more than this, so the gems last
// through a long run.
constexpr std::int64_t kGemsKept = kStartGems / 2;
// How far from a player a pull takes piles.
constexpr std::int64_t kPullReach = 3;

struct Options {
  std::string server;
  std::string contentDir;
  std::string dataDir;
  int players = 6;
  int operations = 200;
  int kills = 2;
  // When above 0, the run ends after this long (or its operations, if
  // sooner), and the kills fall at random moments within it.
  double seconds = 0;
  unsigned seed = 1;
  int portBase = 0;
  bool keep = false;
};

// ---- The server process -------------------------------------------------

struct HttpAnswer {
  int status = 0;
  Json body;
};

HttpAnswer httpCall(std::uint16_t port, const std::string& method, const std::string& path, const Json& body,
                    const std::string& token = "");

class ServerProcess {
 public:
  ServerProcess(const Options& o, std::uint16_t base) : _base(base) {
    std::vector<std::string> args = {o.server,        "--data-dir",
                                     o.dataDir,       "--content-dir",
                                     o.contentDir,    "--tcp-port",
                                     std::to_string(base), "--ws-port",
                                     std::to_string(base + 1), "--http-port",
                                     std::to_string(base + 2), "--no-relay", "--fast-password-hashing",
                                     "--registrations-per-hour", "0",
                                     "--inactivity-seconds", "100000",
                                     "--intents-per-second", "200",
                                     // Every simulated player comes from loopback.
                                     "--max-connections-per-address", "100000",
                                     "--crowded-connections-per-address", "100000"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logPath = (std::filesystem::path(o.dataDir) / "server.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("the server did not start: " + o.server);
    _pid = pid;
    // Up to a minute: a server loading its content beside a full parallel
    // test run on a small machine took more than the ten seconds once given.
    for (int i = 0; i < 2400; ++i) {
      try {
        if (httpCall(http(), "GET", "/clusters", nullptr).status == 200) return;
      } catch (const std::exception&) {
      }
      std::this_thread::sleep_for(25ms);
    }
    kill();
    throw std::runtime_error("the server did not answer on its account port");
  }
  ~ServerProcess() { kill(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // SIGKILL: no save, no logout, no flush of anything the server holds.
  void kill() {
    const pid_t pid = _pid.exchange(0);
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  // From another thread, a moment into an operation.
  void killSoon(std::chrono::microseconds after) {
    _killer = std::thread([this, after] {
      std::this_thread::sleep_for(after);
      const pid_t pid = _pid.load();
      if (pid > 0) ::kill(pid, SIGKILL);
    });
  }
  void joinKiller() {
    if (_killer.joinable()) _killer.join();
    kill();
  }
  [[nodiscard]] std::uint16_t tcp() const { return _base; }
  [[nodiscard]] std::uint16_t http() const { return static_cast<std::uint16_t>(_base + 2); }

 private:
  std::atomic<pid_t> _pid{0};
  std::uint16_t _base;
  std::thread _killer;
};

// ---- A player's link ----------------------------------------------------

class Link {
 public:
  explicit Link(std::uint16_t port) : _socket(_io) {
    _socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    _socket.set_option(tcp::no_delay(true));
  }
  void send(const Json& message) {
    if (_closed) return;
    boost::system::error_code ec;
    asio::write(_socket, asio::buffer(message.dump() + "\n"), ec);
    if (ec) _closed = true;
  }
  void intent(Json body) { send(Json{{"t", "sim_intent"}, {"intent", std::move(body)}}); }
  // The next message, or none after the wait or once the server is gone.
  std::optional<Json> next(std::chrono::milliseconds wait) {
    if (_closed) return std::nullopt;
    if (auto line = take()) return line;
    bool done = false;
    boost::system::error_code result;
    asio::async_read_until(_socket, _buffer, '\n', [&](const boost::system::error_code& ec, std::size_t) {
      done = true;
      result = ec;
    });
    _io.restart();
    _io.run_for(wait);
    if (!done) {
      _socket.cancel();
      _io.restart();
      _io.run();
    }
    if (result && result != asio::error::operation_aborted) {
      _closed = true;
      return std::nullopt;
    }
    return take();
  }
  // Events as they come, each batch acknowledged; `seen` is called for every
  // one, and the first for which `wanted` holds is returned.
  std::optional<Json> event(const std::function<bool(const Json&)>& wanted, const std::function<void(const Json&)>& seen,
                            std::chrono::milliseconds wait = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      while (!_events.empty()) {
        Json e = std::move(_events.front());
        _events.erase(_events.begin());
        seen(e);
        if (wanted(e)) return e;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= end || _closed) return std::nullopt;
      auto m = next(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
      if (!m) {
        if (_closed) return std::nullopt;
        continue;
      }
      const std::string t = m->value("t", "");
      if (t == "sim_events") {
        send(Json{{"t", "sim_ack"}, {"tick", m->value("tick", 0)}, {"batchSeq", m->value("batchSeq", 0)}});
        for (Json& e : (*m)["events"]) _events.push_back(std::move(e));
      } else {
        Json wrapped = std::move(*m);
        wrapped["type"] = "@" + t;
        _events.push_back(std::move(wrapped));
      }
    }
  }
  [[nodiscard]] bool closed() const { return _closed; }

 private:
  std::optional<Json> take() {
    const auto data = _buffer.data();
    const std::string_view view(static_cast<const char*>(data.data()), data.size());
    const std::size_t nl = view.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    std::string line(view.substr(0, nl));
    _buffer.consume(nl + 1);
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded()) return Json::object();
    return j;
  }

  asio::io_context _io;
  tcp::socket _socket;
  asio::streambuf _buffer;
  bool _closed = false;
  std::vector<Json> _events;
};

// ---- Players --------------------------------------------------------------

struct Row {
  std::string id;
  std::int64_t classId = 0;
  std::int64_t count = 0;
};

struct Player {
  std::string user, token, accountId, characterId, actorId;
  int group = 0;  // 0: by the stash, 1: by the auctioneer, 2: by the merchant
  std::int64_t floor = 0, x = 0, y = 0;
  std::unique_ptr<Link> link;
  std::vector<Row> bag;
  std::int64_t gold = 0;
  std::vector<std::optional<Row>> stash;  // tab 0
  std::vector<std::string> offers;         // its active market offers, as last told
  int requests = 0;
  std::string nextRequest() { return user + "-" + std::to_string(++requests) + "-" + std::to_string(::getpid()); }
};

std::vector<Row> rowsOf(const Json& rows);

// What an event says of the player's bag, purse and stash.
void learn(Player& p, const Json& e);

// ---- The check from the store ----------------------------------------------

// What one account holds in all places: purse, stash, its offers' escrow
// and its inbox.
struct Holding {
  std::int64_t gold = 0;
  std::int64_t gems = 0;
  std::int64_t runes = 0;
  bool operator==(const Holding&) const = default;
};

struct Tally {
  std::int64_t gold = 0;  // purses, stashes, escrow, inboxes
  std::int64_t burned = 0;
  std::int64_t gems = 0;
  std::int64_t runes = 0;
  std::vector<std::string> duplicates;
  // The knives each character's stored sheet holds, in the bag and worn.
  std::map<std::string, std::int64_t> bladesByCharacter;
  std::map<std::string, Holding> byAccount;
  [[nodiscard]] std::int64_t worth() const { return gold + burned + gems * kGemPrice + runes * kRunePrice; }
};

Tally tallyStore(const Options& o, const std::vector<Player>& players);

}  // namespace soak
