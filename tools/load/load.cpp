// quillmoor-load: N simulated players on one shard over loopback TCP,
// walking back and forth and attacking each other, for a number of seconds.
// It runs the real server in-process (its own data folder, fast password
// hashing) and reports the step time percentiles, bytes per player per
// second and resident memory per player. With --http-port and --tcp-port it
// drives a server that is already running on loopback instead (its step times
// are then in that server's log, not here).
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <tuple>

#include "server/server_app.h"
#include "sim/server/world_sim_log.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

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

std::size_t rssBytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

struct Bot : std::enable_shared_from_this<Bot> {
  Bot(asio::io_context& io, std::string token, std::string characterId)
      : socket(io), timer(io), poseTimer(io), token(std::move(token)), characterId(std::move(characterId)) {}

  tcp::socket socket;
  asio::steady_timer timer;
  asio::steady_timer poseTimer;
  asio::streambuf in;
  std::deque<std::string> out;
  bool writing = false;
  std::string token, characterId, actorId, target;
  std::int64_t x = 101, y = 107, seq = 0, steps = 0;
  std::uint64_t bytes = 0;
  bool welcomed = false;
  // Whether the bot sends its drawn pose as a walking client does, and
  // whether every tenth of a second, changed or not.
  bool poses = false;
  bool floodPoses = false;
  std::optional<std::tuple<std::int64_t, std::int64_t, int>> shownPose;
  std::int64_t glide = 0;
  // Bytes by message kind and event type, kept for sampled bots only.
  std::map<std::string, std::uint64_t>* kinds = nullptr;

  void send(std::string line) {
    out.push_back(std::move(line) + "\n");
    if (!writing) flush();
  }
  void flush() {
    writing = true;
    asio::async_write(socket, asio::buffer(out.front()), [self = shared_from_this()](auto ec, std::size_t) {
      self->out.pop_front();
      self->writing = false;
      if (!ec && !self->out.empty()) self->flush();
    });
  }
  void start(std::uint16_t port) {
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    socket.set_option(tcp::no_delay(true));
    send(Json{{"t", "sim_hello"},
              {"clientSimVersion", 1},
              {"name", "bot"},
              {"shardId", "world-1"},
              {"token", token},
              {"characterId", characterId}}
             .dump());
    read();
  }
  void read() {
    asio::async_read_until(socket, in, '\n', [self = shared_from_this()](auto ec, std::size_t n) {
      if (ec) return;
      self->bytes += n;
      std::string line(n, '\0');
      in_read(self->in, line);
      if (self->kinds != nullptr) self->count(line);
      self->onLine(line);
      self->read();
    });
  }
  static void in_read(asio::streambuf& buf, std::string& line) {
    std::istream is(&buf);
    is.read(line.data(), static_cast<std::streamsize>(line.size()));
  }
  void count(const std::string& line) {
    const Json m = Json::parse(line, nullptr, false);
    const std::string t = m.is_object() ? m.value("t", "?") : "?";
    if (t == "sim_events" && m["events"].is_array()) {
      std::uint64_t inner = 0;
      for (const Json& e : m["events"]) {
        const std::uint64_t size = e.dump().size() + 1;
        (*kinds)[e.value("type", "?")] += size;
        inner += size;
      }
      (*kinds)["(batch envelope)"] += line.size() > inner ? line.size() - inner : 0;
      return;
    }
    (*kinds)[t] += line.size();
  }
  void onLine(const std::string& line) {
    if (!welcomed && line.find("\"sim_welcome\"") != std::string::npos) {
      const Json w = Json::parse(line, nullptr, false);
      actorId = w.value("actorId", "");
      welcomed = true;
      send(R"({"t":"sim_ready"})");
      return;
    }
    if (line.find("\"sim_snapshot\"") != std::string::npos && line.find("\"login\"") != std::string::npos) {
      const Json s = Json::parse(line, nullptr, false);
      x = s["actor"].value("tileX", x);
      y = s["actor"].value("tileY", y);
      return;
    }
    // Only this bot's own moves matter to it; the rest is counted, not read.
    const std::string mine = "\"move_started\",\"actorId\":\"" + actorId + "\"";
    const std::size_t at = line.find(mine);
    if (at != std::string::npos) {
      const auto num = [&line, at](const char* key) -> std::optional<std::int64_t> {
        const std::size_t k = line.find(key, at);
        if (k == std::string::npos) return std::nullopt;
        return std::strtoll(line.c_str() + k + std::strlen(key), nullptr, 10);
      };
      if (auto v = num("\"toX\":")) x = *v;
      if (auto v = num("\"toY\":")) y = *v;
    }
  }
  void act() {
    timer.expires_after(std::chrono::milliseconds(300 + (std::hash<std::string>{}(characterId) % 100)));
    timer.async_wait([self = shared_from_this()](auto ec) {
      if (ec) return;
      if (self->welcomed) {
        const int dir = (self->steps / 4) % 2 == 0 ? 1 : -1;
        ++self->steps;
        self->send(Json{{"t", "sim_intent"},
                        {"intent",
                         {{"type", "move_start"},
                          {"floorId", 101},
                          {"fromX", self->x},
                          {"fromY", self->y},
                          {"dirX", dir},
                          {"dirY", 0},
                          {"moveSeq", ++self->seq}}}}
                       .dump());
        if (self->steps % 5 == 0) {
          self->send(R"({"t":"sim_intent","intent":{"type":"heartbeat"}})");
          if (!self->target.empty()) {
            self->send(
                Json{{"t", "sim_intent"}, {"intent", {{"type", "attack_actor"}, {"targetActorId", self->target}}}}
                    .dump());
          }
        }
      }
      self->act();
    });
  }
  // A walking client's pose, looked at ten times a second: sent when what
  // the others read of it changed (its tile or its facing), as the client
  // publishes it. With `floodPoses` it goes out every time, its drawn x
  // gliding inside the tile, as clients sent it before they published only
  // changes: the server's relay gate is what holds those back.
  void pose() {
    poseTimer.expires_after(std::chrono::milliseconds(100));
    poseTimer.async_wait([self = shared_from_this()](auto ec) {
      if (ec) return;
      if (self->welcomed) {
        const int dir = (self->steps / 4) % 2 == 0 ? 1 : -1;
        const std::tuple<std::int64_t, std::int64_t, int> shown{self->x, self->y, dir};
        const bool changed = !self->shownPose || *self->shownPose != shown;
        if (changed || self->floodPoses) {
          self->shownPose = shown;
          const double glide = self->floodPoses ? static_cast<double>(++self->glide % 8) : 0.0;
          self->send(Json{{"t", "sim_pose"},
                          {"pose",
                           {{"floorId", 101},
                            {"x", static_cast<double>(self->x * 16) + glide},
                            {"y", static_cast<double>(self->y * 16)},
                            {"hp", 100},
                            {"maxHp", 100},
                            {"facingX", dir},
                            {"facingY", 0},
                            {"moving", true},
                            {"level", 1}}}}
                         .dump());
        }
      }
      self->pose();
    });
  }
};

double percentile(std::vector<float> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1)))];
}

}  // namespace

int run(int argc, char** argv) {
  int players = 100;
  int seconds = 60;
  bool spread = false;
  bool poses = false;
  std::uint16_t externalHttp = 0;
  std::uint16_t externalTcp = 0;
  std::string contentDir = QUILL_SOURCE_ROOT;
  CLI::App app{"Quillmoor load: simulated players on one shard over loopback"};
  app.add_option("-n,--players", players, "Players")->capture_default_str();
  app.add_option("-s,--seconds", seconds, "Seconds of play measured")->capture_default_str();
  app.add_option("--content-dir", contentDir, "Folder holding assets/")->capture_default_str();
  app.add_flag("--spread", spread, "Start the players spread over the town instead of at its gate");
  bool floodPoses = false;
  app.add_flag("--poses", poses, "Send each player's pose when its tile or facing changes, as walking clients do");
  app.add_flag("--pose-flood", floodPoses,
               "Send ten poses a second per player, changed or not (as clients did before they sent only changes)");
  app.add_option("--http-port", externalHttp, "Account port of a running loopback server to drive instead");
  app.add_option("--tcp-port", externalTcp, "TCP port of that running server");
  CLI11_PARSE(app, argc, argv);
  const bool external = externalHttp != 0 || externalTcp != 0;
  if (external && (externalHttp == 0 || externalTcp == 0)) {
    std::cerr << "quillmoor-load: --http-port and --tcp-port go together\n";
    return 2;
  }

  quill::sim::WorldSimLog::shared().setSink([](std::string_view) {});
  const auto dir = std::filesystem::temp_directory_path() / ("quill-load-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  quill::server::ServerConfig config{.tcpPort = 0,
                                     .wsPort = 0,
                                     .httpPort = 0,
                                     .dataDir = dir.string(),
                                     .contentDir = contentDir,
                                     .tokenSecret = std::string(40, 'l'),
                                     .maxPlayers = static_cast<std::size_t>(players) + 10,
                                     .passwordCost = quill::server::PasswordCost::minimum(),
                                     .inactivitySeconds = 1e9,
                                     .autosaveSeconds = 30,
                                     .intentsPerSecond = 100};
  std::optional<quill::server::ServerApp> server;
  std::thread loop;
  if (!external) {
    server.emplace(config);
    loop = std::thread([&server] { server->run(); });
  }
  const std::uint16_t httpPort = external ? externalHttp : server->httpPort();
  const std::uint16_t tcpPort = external ? externalTcp : server->tcpPort();

  const std::size_t rssBefore = rssBytes();
  asio::io_context io;
  std::vector<std::shared_ptr<Bot>> bots;
  for (int i = 0; i < players; ++i) {
    const std::string user = "loadbot" + std::to_string(i);
    (void)http(httpPort, "POST", "/auth/register",
               Json{{"username", user}, {"password", "load-password"}, {"email", user + "@load.test"}});
    const Json login = http(httpPort, "POST", "/auth/login", Json{{"username", user}, {"password", "load-password"}});
    const std::string token = login.value("token", "");
    Json sheet = Json::object();
    if (spread) {
      // A fixed scatter over the town's inner 160 x 160 tiles.
      const auto h = static_cast<std::uint64_t>(i) * 2654435761ULL;
      sheet = Json{{"floorId", 101},
                   {"tileX", 20 + static_cast<int>(h % 160)},
                   {"tileY", 20 + static_cast<int>((h >> 16) % 160)}};
    }
    const Json made =
        http(httpPort, "POST", "/characters", Json{{"name", "Bot " + std::to_string(i)}, {"sheet", sheet}}, token);
    bots.push_back(std::make_shared<Bot>(io, token, made.value("id", "")));
    bots.back()->poses = poses || floodPoses;
    bots.back()->floodPoses = floodPoses;
    bots.back()->start(tcpPort);
  }
  for (std::size_t i = 0; i < bots.size(); ++i) bots[i]->target = "chr-" + bots[(i + 1) % bots.size()]->characterId;
  // The measure starts once every player is in and the storm of arrivals
  // (each seen by everyone) has been delivered.
  const auto joinDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto allIn = [&bots] {
    return std::all_of(bots.begin(), bots.end(), [](const auto& b) { return b->welcomed; });
  };
  while (!allIn() && std::chrono::steady_clock::now() < joinDeadline) io.run_for(std::chrono::milliseconds(100));
  io.run_for(std::chrono::seconds(3));
  const std::size_t rssJoined = rssBytes();
  std::uint64_t bytesBefore = 0;
  for (const auto& b : bots) bytesBefore += b->bytes;
  std::map<std::string, std::uint64_t> kinds;
  std::uint64_t sampled = 0;
  for (std::size_t i = 0; i < bots.size(); i += 50) {
    bots[i]->kinds = &kinds;
    ++sampled;
  }
  for (const auto& b : bots) {
    b->act();
    if (b->poses) b->pose();
  }
  io.run_for(std::chrono::seconds(seconds));
  std::uint64_t bytesAfter = 0;
  for (const auto& b : bots) bytesAfter += b->bytes;
  std::vector<float> steps;
  if (server) {
    server->stop();
    loop.join();
    steps = server->stepMillis();
  }
  const std::size_t window = static_cast<std::size_t>(seconds) * 20;
  if (steps.size() > window) steps.erase(steps.begin(), steps.end() - static_cast<std::ptrdiff_t>(window));
  const double perPlayerPerSecond = static_cast<double>(bytesAfter - bytesBefore) / players / seconds;
  const auto joined = std::count_if(bots.begin(), bots.end(), [](const auto& b) { return b->welcomed; });
  std::cout << "players=" << players << " joined=" << joined << " seconds=" << seconds << " steps=" << steps.size()
            << " step_p50_ms=" << percentile(steps, 0.5) << " step_p99_ms=" << percentile(steps, 0.99)
            << " bytes_per_player_per_s=" << static_cast<std::int64_t>(perPlayerPerSecond)
            << " rss_per_player_kib=" << (rssJoined > rssBefore ? (rssJoined - rssBefore) / 1024 / players : 0) << '\n';
  // Where the sampled players' traffic went, per player, largest first.
  std::vector<std::pair<std::uint64_t, std::string>> byKind;
  for (const auto& [kind, n] : kinds) byKind.emplace_back(n, kind);
  std::sort(byKind.rbegin(), byKind.rend());
  for (std::size_t i = 0; i < std::min<std::size_t>(byKind.size(), 8); ++i) {
    std::cout << "  " << byKind[i].second
              << " bytes_per_player_per_s=" << byKind[i].first / sampled / static_cast<std::uint64_t>(seconds) << '\n';
  }
  std::filesystem::remove_all(dir);
  return 0;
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
