// quillmoor-load: N simulated players on one shard over loopback TCP,
// walking back and forth and attacking each other, for a number of seconds.
//
// The players run in a process of their own (this program started again
// with --players-only), on threads of their own, so what the server is
// measured by is its own work: its step times are taken inside its loop, its
// resident memory is its own. By default this process runs the real server
// (its own data folder, fast password hashing) and starts the players'
// process beside it; with --http-port and --tcp-port only the players run,
// against a server already running on loopback (its step times are then in
// that server's log; start it with --registrations-per-hour 0, since every
// player signs up from the one loopback address).
//
// The players walk as the real client does: a step only once the last one
// had time to end at the speed the server published, and never onto a tile
// their view shows taken (a wall of the map, or another body there as the
// moves they were sent tell), so the refusals counted are the ones a real
// crowd causes.
#include <spawn.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <csignal>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <sstream>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "server/server_app.h"
#include "server/stores.h"
#include "sim/core/asset_bundle.h"
#include "sim/protocol/actor_binding.h"
#include "sim/server/shard_world.h"
#include "sim/server/world_sim_log.h"
#include "sim/world/headless_dungeon_state.h"
#include "tools/load/bot.h"
#include "tools/load/wardrobe.h"

namespace quill::build_paths {
extern const char* const sourceRoot;  // this build's, made by CMake
}  // namespace quill::build_paths

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The players' process tells the server's process where the run stands with
// these lines on its standard output; everything else it prints is its report.
constexpr std::string_view kJoinedMark = "@joined ";
constexpr std::string_view kMeasuringMark = "@measuring";
constexpr std::string_view kMeasuredMark = "@measured";
constexpr std::string_view kBytesMark = "@bytes ";


Json http(std::uint16_t port, const std::string& method, const std::string& path, const Json& body,
          const std::string& token = "") {
  asio::io_context io;
  beast::tcp_stream s(io);
  s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::http::request<beast::http::string_body> req{beast::http::string_to_verb(method), path, 11};
  req.set(beast::http::field::host, "127.0.0.1");
  if (!token.empty()) req.set(beast::http::field::authorization, "Bearer " + token);
  req.body() = body.dump();
  req.prepare_payload();
  beast::http::write(s, req);
  beast::flat_buffer b;
  beast::http::response<beast::http::string_body> res;
  beast::http::read(s, b, res);
  return Json::parse(res.body(), nullptr, false);
}

// The allocator's own account over all its arenas (the server's loop runs
// on a thread of its own, so not the main arena alone): what its arenas
// took from the system, and of that what lies freed in them.
struct HeapFigures {
  std::size_t inUse = 0, freeHeld = 0;
};
HeapFigures heapFigures() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  if (out == nullptr) return {};
  (void)::malloc_info(0, out);
  std::fclose(out);
  const std::string xml(text, size);
  std::free(text);
  // The totals over every arena come last.
  const auto last = [&xml](const std::string& tag) -> std::size_t {
    const auto at = xml.rfind(tag);
    if (at == std::string::npos) return 0;
    const auto from = xml.find("size=\"", at);
    return from == std::string::npos ? 0 : std::strtoull(xml.c_str() + from + 6, nullptr, 10);
  };
  const std::size_t system = last("<system type=\"current\"");
  const std::size_t freed = last("<total type=\"fast\"") + last("<total type=\"rest\"");
  // Large blocks are mapped each of their own, outside the arenas.
  const std::size_t mapped = last("<total type=\"mmap\"");
  return {(system > freed ? system - freed : 0) + mapped, freed};
}

std::size_t rssBytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

using quill::load::Bot;
using quill::load::BotThread;
using quill::load::kTownFloor;
using quill::load::TownMap;


// The machine's one-minute load average, for reading the step times by.
std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string first;
  in >> first;
  return first.empty() ? std::string("?") : first;
}

double percentile(std::vector<float> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1)))];
}

struct Options {
  int players = 100;
  int seconds = 60;
  int threads = 2;
  int settle = 10;
  bool spread = false;
  bool poses = false;
  bool floodPoses = false;
  // The percent of the players in a full set of enhanced armour, their
  // weapons enhanced, on a server this tool runs.
  int armoured = 50;
  std::uint16_t http = 0;
  std::uint16_t tcp = 0;
  // Where the server this tool runs listens: TCP, WebSocket and HTTP on
  // three ports from this one on; 0 lets the system choose free ones.
  std::uint16_t serverPorts = 0;
  // Where the first sampled player writes the lines it is sent in the
  // measure (the first thousand), to read them as they go on the wire.
  std::string sampleLines;
  // Every this many'th player says where its bytes went.
  int sampleEvery = 50;
  std::string contentDir = quill::build_paths::sourceRoot;
  // A quillmoor-server program to measure in place of the server of this
  // process, started on the data folder this tool prepared for it.
  std::string serverProgram;
  // Run as the players' process of a server process that reads the marks.
  bool forParent = false;
};

std::string botName(int index) {
  return "Bot " + std::to_string(index);
}

// The character player `index` plays: the one its account already has (made
// and dressed before the server it plays on started), else a new one. A
// creation request may not choose where the character stands: a spread
// player is put on its tile by an administrator's teleport.
std::string characterOf(std::uint16_t port, const std::string& token, int index) {
  const Json list = http(port, "GET", "/characters", Json::object(), token);
  if (const auto rows = list.find("characters"); rows != list.end() && rows->is_array()) {
    for (const Json& row : *rows) {
      if (row.is_object() && row.value("name", "") == botName(index)) return row.value("id", "");
    }
  }
  const Json made = http(port, "POST", "/characters", Json{{"name", botName(index)}, {"sheet", Json::object()}}, token);
  return made.value("id", "");
}

// The players against a server on loopback: sign-up, sign-in, play, report.
int runPlayers(const Options& o) {
  const TownMap map(o.contentDir);
  std::vector<std::unique_ptr<BotThread>> threads;
  for (int i = 0; i < std::max(1, o.threads); ++i) threads.push_back(std::make_unique<BotThread>());
  std::vector<std::shared_ptr<Bot>> bots;
  std::vector<std::pair<std::int64_t, std::int64_t>> openTiles;
  std::size_t stride = 1;
  for (int i = 0; i < o.players; ++i) {
    const std::string user = "loadbot" + std::to_string(i);
    (void)http(o.http, "POST", "/auth/register",
               Json{{"username", user}, {"password", "load-password"}, {"email", user + "@load.test"}});
    const Json login = http(o.http, "POST", "/auth/login", Json{{"username", user}, {"password", "load-password"}});
    const std::string token = login.value("token", "");
    BotThread& home = *threads[static_cast<std::size_t>(i) % threads.size()];
    bots.push_back(std::make_shared<Bot>(home, map, token, characterOf(o.http, token, i)));
    bots.back()->poses = o.poses || o.floodPoses;
    bots.back()->floodPoses = o.floodPoses;
    if (o.spread) {
      // A fixed scatter over the open tiles of the town's inner 160 x 160,
      // each player on a tile of its own: a stride prime to their number
      // visits each tile once, so no two are sent to one tile (the world
      // would put the second beside it, or refuse it).
      if (openTiles.empty()) {
        for (std::int64_t ty = 20; ty < 180; ++ty) {
          for (std::int64_t tx = 20; tx < 180; ++tx) {
            if (map.open(kTownFloor, tx, ty)) openTiles.emplace_back(tx, ty);
          }
        }
        if (openTiles.empty()) throw std::runtime_error("the town has no open tile to spread the players over");
        stride = 7919;
        while (std::gcd(stride, openTiles.size()) != 1) stride += 2;
      }
      const auto [tx, ty] = openTiles[(static_cast<std::size_t>(i) * stride) % openTiles.size()];
      bots.back()->spreadTo = std::make_pair(tx, ty);
      bots.back()->spreadFrom = std::make_pair(tx, ty);
    }
  }
  for (std::size_t i = 0; i < bots.size(); ++i) {
    bots[i]->target = quill::sim::actorIdForCharacter(bots[(i + 1) % bots.size()]->characterId);
  }
  // Each bot is touched by its own thread only once that thread runs.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  for (auto& t : threads) work.push_back(asio::make_work_guard(t->io));
  for (const auto& b : bots) b->start(o.tcp);
  for (auto& t : threads) t->thread = std::thread([&io = t->io] { io.run(); });

  // The measure starts once every player is in and the storm of arrivals
  // (each seen by everyone) has been delivered. On a loaded machine a
  // thousand sign-ins take the server well over a minute: the players wait
  // for as long as others keep getting in, and give up only once none has
  // for half a minute, so a slow server is measured with everyone in
  // rather than with the latecomers arriving in the measure.
  const auto joinStarted = Clock::now();
  const auto joinedCount = [&bots] {
    return std::count_if(bots.begin(), bots.end(), [](const auto& b) { return b->welcomed.load(); });
  };
  auto lastJoinAt = joinStarted;
  for (auto seen = joinedCount(); seen < o.players && Clock::now() - lastJoinAt < std::chrono::seconds(30) &&
                                  Clock::now() - joinStarted < std::chrono::minutes(10);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (const auto now = joinedCount(); now > seen) {
      seen = now;
      lastJoinAt = Clock::now();
    }
  }
  const double joinSeconds = std::chrono::duration<double>(Clock::now() - joinStarted).count();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const auto joined = joinedCount();
  if (o.forParent) std::cout << kJoinedMark << joined << std::endl;
  for (const auto& b : bots) {
    asio::post(b->home.io, [b] {
      b->act();
      if (b->poses) b->pose();
    });
  }
  // The players all arrive on the gate's one tile; the measure starts once
  // they have walked apart, so it sees a crowd walking rather than a stack
  // of bodies each trying the same few free tiles at once.
  std::this_thread::sleep_for(std::chrono::seconds(o.settle));
  std::uint64_t bytesBefore = 0;
  for (const auto& b : bots) bytesBefore += b->bytes.load();
  if (o.forParent) std::cout << kMeasuringMark << std::endl;
  for (std::size_t i = 0; i < bots.size(); ++i) {
    // A share of the players also says where its bytes went, from now on.
    const std::string lines = i == 0 ? o.sampleLines : std::string();
    const bool sampled = i % static_cast<std::size_t>(o.sampleEvery) == 0;
    asio::post(bots[i]->home.io, [b = bots[i], sampled, lines] {
      b->sampled = sampled;
      if (!lines.empty()) {
        b->lineLog = std::make_unique<std::ofstream>(lines);
        b->linesLeft = 1000;
      }
      b->kinds.clear();
      b->counts.clear();
      b->movesBySource.clear();
      b->sampledBytes = 0;
      b->envelopeBytes = 0;
      b->wornBytes = 0;
      b->fields.clear();
      b->held = b->sent = 0;
      b->refused.clear();
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  std::uint64_t bytesAfter = 0;
  for (const auto& b : bots) bytesAfter += b->bytes.load();
  if (o.forParent) std::cout << kMeasuredMark << std::endl;
  for (auto& t : threads) t->io.stop();
  for (auto& t : threads) t->thread.join();

  const double perPlayerPerSecond = static_cast<double>(bytesAfter - bytesBefore) / o.players / o.seconds;
  if (o.forParent) {
    std::cout << kBytesMark << static_cast<std::int64_t>(perPlayerPerSecond) << '\n';
  } else {
    std::cout << "players=" << o.players << " joined=" << joined << " seconds=" << o.seconds
              << " bytes_per_player_per_s=" << static_cast<std::int64_t>(perPlayerPerSecond) << '\n';
  }
  // Where the sampled players' traffic went, per player, largest first.
  std::map<std::string, std::uint64_t> kinds, fields, counts, movesBySource;
  std::uint64_t sampled = 0, sent = 0, held = 0, sampledBytes = 0, wornBytes = 0;
  std::int64_t envelope = 0;
  std::map<std::string, std::uint64_t> refused;
  for (const auto& b : bots) {
    sent += b->sent;
    held += b->held;
    for (const auto& [reason, n] : b->refused) refused[reason] += n;
    if (!b->sampled) continue;
    ++sampled;
    sampledBytes += b->sampledBytes;
    wornBytes += b->wornBytes;
    envelope += b->envelopeBytes;
    for (const auto& [kind, n] : b->kinds) kinds[kind] += n;
    for (const auto& [kind, n] : b->counts) counts[kind] += n;
    for (const auto& [from, n] : b->movesBySource) movesBySource[from] += n;
    for (const auto& [field, n] : b->fields) fields[field] += n;
  }
  if (envelope > 0) kinds["(batch envelope)"] += static_cast<std::uint64_t>(envelope);
  // Who did not get in, and what stopped them, so a short count says
  // where to look: the account service, the world's refusal, or a wait.
  std::cout << "  join_seconds=" << joinSeconds;
  std::map<std::string, int> notIn;
  for (const auto& b : bots) {
    if (b->welcomed.load()) continue;
    if (b->token.empty()) {
      ++notIn["no_token"];
    } else if (b->characterId.empty()) {
      ++notIn["no_character"];
    } else if (!b->refusal.empty()) {
      ++notIn["refused: " + b->refusal];
    } else {
      ++notIn[b->closed ? "closed_unanswered" : "still_waiting"];
    }
  }
  for (const auto& [why, n] : notIn) std::cout << " not_joined(" << why << ")=" << n;
  std::cout << '\n';
  if (o.spread) {
    std::cout << "  spread_placed="
              << std::count_if(bots.begin(), bots.end(), [](const auto& b) { return b->placed; }) << '\n';
    // Where each one that is not stands, against where it asked to be.
    for (const auto& b : bots) {
      if (b->placed || !b->spreadTo || !b->welcomed.load()) continue;
      std::cout << "  not_placed " << b->characterId << " asked=" << b->spreadTo->first << ',' << b->spreadTo->second
                << " stands=" << b->floor << ':' << b->x << ',' << b->y << (b->dead ? " fallen" : "") << '\n';
    }
  }
  std::cout << "  steps_sent=" << sent << " steps_held_in_view=" << held;
  for (const auto& [reason, n] : refused) std::cout << " refused_" << reason << '=' << n;
  std::cout << '\n';
  // The breakdown is of the sampled players (every --sample-every'th), whose own
  // total it adds up to, every kind listed.
  const auto perSampled = [&](std::uint64_t n) {
    return static_cast<double>(n) / static_cast<double>(std::max<std::uint64_t>(sampled, 1)) / o.seconds;
  };
  std::cout << "  sampled_players=" << sampled
            << " sampled_bytes_per_player_per_s=" << static_cast<std::int64_t>(perSampled(sampledBytes)) << '\n';
  std::vector<std::pair<std::uint64_t, std::string>> byKind;
  for (const auto& [kind, n] : kinds) byKind.emplace_back(n, kind);
  std::sort(byKind.rbegin(), byKind.rend());
  // Every kind, with how many came a second, so a cut is read by kind.
  for (const auto& [n, kind] : byKind) {
    std::cout << "  " << kind << " bytes_per_player_per_s=" << perSampled(n);
    if (const auto c = counts.find(kind); c != counts.end()) std::cout << " per_s=" << perSampled(c->second);
    std::cout << '\n';
  }
  for (const auto& [from, n] : movesBySource) {
    std::cout << "  of move_started, " << from << " bytes_per_player_per_s=" << perSampled(n) << '\n';
  }
  std::cout << "  of sim_pose, the worn armour lists bytes_per_player_per_s=" << perSampled(wornBytes) << '\n';
  // The keys that cost most, so what could be left out is seen by its size.
  std::vector<std::pair<std::uint64_t, std::string>> byField;
  for (const auto& [field, n] : fields) byField.emplace_back(n, field);
  std::sort(byField.rbegin(), byField.rend());
  for (std::size_t i = 0; i < byField.size() && i < 24; ++i) {
    std::cout << "  key " << byField[i].second << " bytes_per_player_per_s=" << perSampled(byField[i].first) << '\n';
  }
  std::cout.flush();
  return 0;
}

// The armoured share of the players, dressed in their saved sheets while no
// server runs on the store (player `i` plays `characters[i]`).
void dressCharacters(const std::filesystem::path& storePath, const std::vector<std::string>& characters,
                     int armouredPercent) {
  const quill::load::Wardrobe wardrobe(armouredPercent);
  const std::unique_ptr<quill::server::ServerStore> store = quill::server::openSqliteStore(storePath.string());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (!wardrobe.armoured(static_cast<int>(i))) continue;
    std::optional<quill::server::CharacterRecord> c = store->characterById(characters[i]);
    if (!c) throw std::runtime_error("the character of " + botName(static_cast<int>(i)) + " was not made");
    if (wardrobe.dress(c->sheet, static_cast<int>(i)) && !store->saveSheet(c->accountId, c->characterId, c->sheet)) {
      throw std::runtime_error("the sheet of " + botName(static_cast<int>(i)) + " was not saved");
    }
  }
}

// A quillmoor-server program as the measured server, on the folder this
// tool prepared: its players are the same crowd as the server of this
// process gets (signed up, dressed, made administrators for a spread), so
// the two are measured alike. Its step times come from its log, which
// reports every step (a few together where its loop fell behind); its
// memory is its resident set, its heap being out of this process's reach.
class ServerProgram {
 public:
  ServerProgram(const Options& o, const quill::server::ServerConfig& config, const std::filesystem::path& dir)
      : _http(config.httpPort), _tcp(config.tcpPort), _log(dir / "server-program.log") {
    std::vector<std::string> args = {o.serverProgram,
                                     "--bind",
                                     "127.0.0.1",
                                     "--tcp-port",
                                     std::to_string(config.tcpPort),
                                     "--ws-port",
                                     std::to_string(config.wsPort),
                                     "--http-port",
                                     std::to_string(config.httpPort),
                                     "--data-dir",
                                     config.dataDir,
                                     "--content-dir",
                                     config.contentDir,
                                     "--max-players",
                                     std::to_string(config.maxPlayers),
                                     "--registrations-per-hour",
                                     "0",
                                     "--inactivity-seconds",
                                     "1e9",
                                     "--intents-per-second",
                                     std::to_string(config.intentsPerSecond),
                                     "--max-connections-per-address",
                                     std::to_string(config.maxConnectionsPerAddress),
                                     "--crowded-connections-per-address",
                                     std::to_string(config.crowdedConnectionsPerAddress),
                                     "--step-report-seconds",
                                     "0.05",
                                     "--no-relay",
                                     "--fast-password-hashing"};
    if (!config.admins.empty()) {
      args.emplace_back("--admin");
      args.insert(args.end(), config.admins.begin(), config.admins.end());
    }
    // Its settings are these flags alone: an operator's QUILLMOOR_ variables
    // (a PostgreSQL store, other ports) would make it another server.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("QUILLMOOR_")) env.emplace_back(*e);
    }
    env.push_back("QUILLMOOR_TOKEN_SECRET=" + config.tokenSecret);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, _log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawn(&_pid, o.serverProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("the server program " + o.serverProgram + " did not start");
    // Ready once its account port answers.
    const auto until = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      int status = 0;
      if (::waitpid(_pid, &status, WNOHANG) == _pid) {
        _pid = 0;
        throw std::runtime_error("the server program ended at start; its log: " + _log.string());
      }
      asio::io_context io;
      tcp::socket probe(io);
      boost::system::error_code ec;
      probe.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), _http), ec);
      if (!ec) break;
      if (Clock::now() > until) {
        stop();
        throw std::runtime_error("the server program did not open its account port in a minute");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;
  ~ServerProgram() { stop(); }

  [[nodiscard]] std::uint16_t httpPort() const { return _http; }
  [[nodiscard]] std::uint16_t tcpPort() const { return _tcp; }
  // The log's length as the measure starts and ends: its steps are the lines between.
  void measureStarts() { _from = logSize(); }
  void measureEnds() { _to = logSize(); }
  void stop() {
    if (_pid == 0) return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (::waitpid(_pid, &status, WNOHANG) == 0) {
      if (Clock::now() > until) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    _pid = 0;
  }
  [[nodiscard]] std::size_t rssBytes() const {
    std::ifstream in("/proc/" + std::to_string(_pid) + "/statm");
    std::size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  }
  // The measured steps as its log reports them: a report of one step is
  // that step; one of a few (its loop fell behind) gives its worst and, for
  // the rest, its median.
  [[nodiscard]] std::vector<float> stepMillis() const {
    std::vector<float> steps;
    std::ifstream in(_log);
    in.seekg(static_cast<std::streamoff>(_from));
    std::string line;
    const auto number = [&line](std::string_view key) {
      const auto at = line.find(key);
      return at == std::string::npos ? -1.0 : std::strtod(line.c_str() + at + key.size(), nullptr);
    };
    while (static_cast<std::size_t>(in.tellg()) < _to && std::getline(in, line)) {
      if (line.find("step times") == std::string::npos) continue;
      const double n = number(" steps="), median = number(" p50Ms="), worst = number(" worstMs=");
      if (n < 1 || worst < 0) continue;
      steps.push_back(static_cast<float>(worst));
      for (int i = 1; i < static_cast<int>(n); ++i) steps.push_back(static_cast<float>(median));
    }
    return steps;
  }

 private:
  [[nodiscard]] std::size_t logSize() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(_log, ec);
    return ec ? 0 : static_cast<std::size_t>(size);
  }
  std::uint16_t _http, _tcp;
  std::filesystem::path _log;
  pid_t _pid = 0;
  std::size_t _from = 0, _to = 0;
};

// The server here, the players in a second process; the step times and the
// memory are this process's alone.
int runWithServer(const Options& o, const char* self) {
  quill::sim::WorldSimLog::shared().setSink([](std::string_view) {});
  const auto dir = std::filesystem::temp_directory_path() / ("quill-load-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The server's folder goes when the run ends, a refused or failed one too;
  // made before the servers, it goes after they stopped.
  struct RemovedAtEnd {
    std::filesystem::path dir;
    ~RemovedAtEnd() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } removedAtEnd{dir};
  // A program's ports are not read back from it: without ports given, it
  // gets three the system has free now.
  std::array<std::uint16_t, 3> freePorts{};
  if (!o.serverProgram.empty() && o.serverPorts == 0) {
    asio::io_context io;
    std::vector<tcp::acceptor> held;
    for (std::uint16_t& p : freePorts) {
      held.emplace_back(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
      p = held.back().local_endpoint().port();
    }
  }
  const auto port = [&o, &freePorts](int offset) {
    if (o.serverPorts == 0) return freePorts[static_cast<std::size_t>(offset)];
    return static_cast<std::uint16_t>(o.serverPorts + offset);
  };
  quill::server::ServerConfig config{.tcpPort = port(0),
                                     .wsPort = port(1),
                                     .httpPort = port(2),
                                     .dataDir = dir.string(),
                                     .contentDir = o.contentDir,
                                     .tokenSecret = std::string(40, 'l'),
                                     .maxPlayers = static_cast<std::size_t>(o.players) + 10,
                                     .passwordCost = quill::server::PasswordCost::minimum(),
                                     .registrationsPerHour = 0,  // every bot signs up from loopback
                                     .inactivitySeconds = 1e9,
                                     .autosaveSeconds = 30,
                                     .intentsPerSecond = 100,
                                     .relay = false};
  // Every bot comes from loopback: one address may hold them all.
  config.maxConnectionsPerAddress = config.crowdedConnectionsPerAddress = config.maxPlayers;
  if (o.spread || o.armoured > 0) {
    // Spread players place themselves by an administrator's teleport, and
    // the administrator right is given at start to accounts that exist;
    // the armoured ones wear what their saved sheets hold as they sign in.
    // So they are signed up first, their characters made and dressed, on a
    // server that is then started again.
    std::vector<std::string> characters;
    {
      quill::server::ServerApp signUp(config);
      for (int i = 0; i < o.players; ++i) {
        const std::string user = "loadbot" + std::to_string(i);
        (void)http(signUp.httpPort(), "POST", "/auth/register",
                   Json{{"username", user}, {"password", "load-password"}, {"email", user + "@load.test"}});
        if (o.spread) config.admins.push_back(user);
        if (o.armoured == 0) continue;
        const Json login =
            http(signUp.httpPort(), "POST", "/auth/login", Json{{"username", user}, {"password", "load-password"}});
        characters.push_back(characterOf(signUp.httpPort(), login.value("token", ""), i));
      }
    }
    if (o.armoured > 0) dressCharacters(dir / "quillmoor.sqlite", characters, o.armoured);
  }
  std::optional<quill::server::ServerApp> server;
  std::optional<ServerProgram> program;
  std::thread loop;
  if (o.serverProgram.empty()) {
    server.emplace(config);
    loop = std::thread([&server] { server->run(); });
  } else {
    program.emplace(o, config, dir);
  }
  const auto stopServer = [&] {
    if (program) program->stop();
    if (!server) return;
    server->stop();
    if (loop.joinable()) loop.join();
  };
  const std::size_t rssBefore = program ? program->rssBytes() : rssBytes();

  std::vector<std::string> args = {self,
                                   "--players-only",
                                   "-n",
                                   std::to_string(o.players),
                                   "-s",
                                   std::to_string(o.seconds),
                                   "--threads",
                                   std::to_string(o.threads),
                                   "--settle",
                                   std::to_string(o.settle),
                                   "--content-dir",
                                   o.contentDir,
                                   "--http-port",
                                   std::to_string(program ? program->httpPort() : server->httpPort()),
                                   "--tcp-port",
                                   std::to_string(program ? program->tcpPort() : server->tcpPort())};
  if (o.spread) args.emplace_back("--spread");
  if (o.poses) args.emplace_back("--poses");
  if (o.floodPoses) args.emplace_back("--pose-flood");
  args.emplace_back("--sample-every");
  args.push_back(std::to_string(o.sampleEvery));
  if (!o.sampleLines.empty()) {
    args.emplace_back("--sample-lines");
    args.push_back(o.sampleLines);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("no pipe for the players' process");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    stopServer();
    throw std::runtime_error("the players' process did not start");
  }

  std::size_t rssPlaying = rssBefore;
  // The heap at the same moment: what is in use, and what the allocator
  // holds freed (memory a burst of output took and gave back).
  HeapFigures heapBefore = heapFigures(), heapPlaying = heapBefore;
  std::int64_t joined = 0, bytes = 0;
  bool running = true;
  std::vector<std::string> report;
  FILE* from = ::fdopen(pipeFds[0], "r");
  char buf[4096];
  while (std::fgets(buf, sizeof buf, from) != nullptr) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.starts_with(kJoinedMark)) {
      joined = std::strtoll(line.c_str() + kJoinedMark.size(), nullptr, 10);
    } else if (line.starts_with(kMeasuringMark)) {
      if (program) program->measureStarts();
    } else if (line.starts_with(kMeasuredMark)) {
      // Taken as the measure ends: what the players cost while they play
      // (their sessions, logs and queues), not only once they are in.
      rssPlaying = program ? program->rssBytes() : rssBytes();
      if (program) {
        program->measureEnds();
      } else {
        heapPlaying = heapFigures();
      }
      // Stopped while the players are still connected, so the steps kept are
      // the measured ones and not their leaving.
      stopServer();
      running = false;
    } else if (line.starts_with(kBytesMark)) {
      bytes = std::strtoll(line.c_str() + kBytesMark.size(), nullptr, 10);
    } else {
      report.push_back(line);
    }
  }
  std::fclose(from);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (running) stopServer();
  // A program's log holds the measured steps alone; this process's server
  // kept every step since it started.
  std::vector<float> steps = program ? program->stepMillis() : server->stepMillis();
  std::vector<float> cpu = program ? std::vector<float>() : server->stepCpuMillis();
  const std::size_t window = static_cast<std::size_t>(o.seconds) * 20;
  if (steps.size() > window) steps.erase(steps.begin(), steps.end() - static_cast<std::ptrdiff_t>(window));
  if (cpu.size() > window) cpu.erase(cpu.begin(), cpu.end() - static_cast<std::ptrdiff_t>(window));
  std::vector<quill::sim::StepPhases> phases =
      program ? std::vector<quill::sim::StepPhases>() : server->stepPhases();
  if (phases.size() > window) phases.erase(phases.begin(), phases.end() - static_cast<std::ptrdiff_t>(window));
  std::cout << "players=" << o.players << " joined=" << joined << " armoured_percent=" << o.armoured
            << " seconds=" << o.seconds << " steps=" << steps.size() << " step_p50_ms=" << percentile(steps, 0.5)
            << " step_p99_ms=" << percentile(steps, 0.99) << " bytes_per_player_per_s=" << bytes
            << " rss_per_player_kib=" << (rssPlaying > rssBefore ? (rssPlaying - rssBefore) / 1024 / o.players : 0)
            << '\n';
  // Of the memory a player: the heap in use against the heap held freed.
  const auto perPlayerKib = [&](std::size_t now, std::size_t before) {
    return now > before ? (now - before) / 1024 / static_cast<std::size_t>(std::max(1, o.players)) : 0;
  };
  // A program's heap is out of reach: its resident set stands for it, an
  // upper bound (it holds the heap and the rest).
  const std::size_t heapPerPlayer = program ? perPlayerKib(rssPlaying, rssBefore)
                                            : perPlayerKib(heapPlaying.inUse, heapBefore.inUse);
  const char* const heapName = program ? "rss_per_player_kib" : "heap_in_use_per_player_kib";
  if (program) {
    std::cout << "  server_program=" << o.serverProgram << " (its steps from its log; no processor times)\n";
  } else {
    std::cout << "  heap_in_use_per_player_kib=" << heapPerPlayer
              << " heap_free_held_per_player_kib=" << perPlayerKib(heapPlaying.freeHeld, heapBefore.freeHeld) << '\n';
  }
  // The steps' processor time: what the wall time has above it is time the
  // server's thread waited for a core.
  if (!program) {
    std::cout << "step_cpu_p50_ms=" << percentile(cpu, 0.5) << " step_cpu_p99_ms=" << percentile(cpu, 0.99) << ' ';
  }
  std::cout << "load_average=" << loadAverage() << '\n';
  // Where the processor time went: the mean step, and the mean of the
  // slowest hundredth (what the p99 is made of).
  const auto printPhases = [&](const char* what, float atLeast) {
    quill::sim::StepPhases sum;
    std::size_t n = 0;
    for (std::size_t i = 0; i < phases.size() && i < cpu.size(); ++i) {
      if (cpu[i] < atLeast) continue;
      sum += phases[i];
      ++n;
    }
    const float d = static_cast<float>(std::max<std::size_t>(n, 1));
    std::cout << "  step_cpu_phases_ms(" << what << ", " << n << " steps) world=" << sum.world / d
              << " deliver=" << sum.deliver / d << " views=" << sum.views / d
              << " housekeeping=" << sum.housekeeping / d << " flush=" << sum.flush / d
              << " (players stepped=" << sum.stepped / d << " jumped=" << sum.jumped / d
              << " pairs_read=" << sum.pairsRead / d << ")\n";
  };
  if (!program) {
    printPhases("mean", -1);
    printPhases("slowest 1%", static_cast<float>(percentile(cpu, 0.99)));
  }
  // The shard's goals for a thousand players, beside what was reached.
  const double bytesGoal = o.spread ? 4000 : 12000;
  // What a player may cost the server's heap while it plays.
  constexpr std::size_t kHeapGoalKib = 64;
  const double p99 = percentile(steps, 0.99);
  std::cout << "goal " << (o.spread ? "spread" : "gate") << ": step_p99_ms " << p99 << " against under 25 ("
            << (p99 < 25 ? "met" : "not met") << "), bytes_per_player_per_s " << bytes << " against under "
            << bytesGoal << " (" << (static_cast<double>(bytes) < bytesGoal ? "met" : "not met") << ")"
            << ", " << heapName << " " << heapPerPlayer << " against at most " << kHeapGoalKib << " ("
            << (heapPerPlayer <= kHeapGoalKib ? "met" : "not met") << ")\n";
  for (const std::string& line : report) std::cout << line << '\n';
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int run(int argc, char** argv) {
  Options o;
  CLI::App app{"Quillmoor load: simulated players on one shard over loopback"};
  app.add_option("-n,--players", o.players, "Players")->capture_default_str();
  app.add_option("-s,--seconds", o.seconds, "Seconds of play measured")->capture_default_str();
  app.add_option("--threads", o.threads, "Threads the players run on")->capture_default_str();
  app.add_option("--settle", o.settle, "Seconds the players walk before the measure starts")->capture_default_str();
  app.add_option("--content-dir", o.contentDir, "Folder holding assets/")->capture_default_str();
  app.add_flag("--spread", o.spread,
               "Spread the players over the town instead of its gate (by teleport: a server this drives must "
               "make them administrators)");
  app.add_flag("--poses", o.poses, "Send each player's pose when its floor or facing changes, as walking clients do");
  app.add_flag("--pose-flood", o.floodPoses,
               "Send ten poses a second per player, changed or not (as clients did before they sent only changes)");
  app.add_option("--armoured", o.armoured,
                 "Percent of the players in a full set of enhanced armour with an enhanced weapon, the rest in a new "
                 "character's gear (a server this drives keeps the gear its characters have)")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  app.add_option("--http-port", o.http, "Account port of a running loopback server to drive instead");
  app.add_option("--tcp-port", o.tcp, "TCP port of that running server");
  app.add_option("--server-ports", o.serverPorts,
                 "First of the three ports (TCP, WebSocket, HTTP) of the server this tool runs (0: any free ones)")
      ->check(CLI::Range(0, 65533));
  app.add_option("--sample-every", o.sampleEvery, "Every this many'th player says where its bytes went")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  app.add_option("--sample-lines", o.sampleLines,
                 "File the first sampled player writes the first thousand lines it is sent in the measure to");
  app.add_option("--server-program", o.serverProgram,
                 "A quillmoor-server program to measure instead of the server in this process, on the ports "
                 "of --server-ports (else free ones), with the same crowd (signed up, dressed and made administrators before it starts)");
  app.add_flag("--players-only", o.forParent, "Run as the players' process of a measuring server")->group("");
  CLI11_PARSE(app, argc, argv);
  const bool external = o.http != 0 || o.tcp != 0;
  if (external && (o.http == 0 || o.tcp == 0)) {
    std::cerr << "quillmoor-load: --http-port and --tcp-port go together\n";
    return 2;
  }
  if (o.players <= 0 || o.seconds <= 0 || o.settle < 0) {
    std::cerr << "quillmoor-load: --players and --seconds must be positive, --settle not negative\n";
    return 2;
  }
  if (external) return runPlayers(o);
  // The players' process is this program again, found where it is.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return runWithServer(o, ec ? argv[0] : self.c_str());
}

int main(int argc, char** argv) {
  // A server that is not there (or refuses) is said in a line, not an abort.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quillmoor-load: " << e.what() << '\n';
    return 1;
  }
}
