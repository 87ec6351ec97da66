#pragma once
// One of the load tool's players: a client over the simulation's TCP line
// protocol that signs in, walks the town as the real client walks and counts
// what it is sent. Many of them share a thread (`BotThread`).
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill::load {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The town every player signs in to and walks.
constexpr std::int64_t kTownFloor = 101;


// The town's walls as the client's map has them: the tiles no body can enter
// whoever stands where. Built once from the content, read by every thread.
class TownMap {
 public:
  explicit TownMap(const std::string& contentDir);
  [[nodiscard]] bool open(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
    if (floorId != kTownFloor) return true;  // elsewhere the server alone judges
    return x >= 0 && y >= 0 && x < _width && y < _height && _open[index(x, y)];
  }

 private:
  [[nodiscard]] std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x);
  }
  std::int64_t _width = 0, _height = 0;
  std::vector<bool> _open;
};


// What one thread of players shares: its loop and its reader.
struct BotThread {
  asio::io_context io{1};
  simdjson::dom::parser parser;
  std::thread thread;
};

struct Bot : std::enable_shared_from_this<Bot> {
  Bot(BotThread& home, const TownMap& map, std::string token, std::string characterId)
      : home(home),
        map(map),
        socket(home.io),
        timer(home.io),
        poseTimer(home.io),
        heartbeatTimer(home.io),
        token(std::move(token)),
        characterId(std::move(characterId)) {}

  BotThread& home;
  const TownMap& map;
  tcp::socket socket;
  asio::steady_timer timer;
  asio::steady_timer poseTimer;
  asio::steady_timer heartbeatTimer;
  asio::streambuf in;
  std::deque<std::string> out;
  bool writing = false;
  std::string token, characterId, actorId, target;
  std::int64_t floor = kTownFloor, x = 101, y = 107, seq = 0, steps = 0;
  // When the last step sent may have ended at the speed the server published
  // (the client starts the next one then, not before).
  Clock::time_point stepEndsAt{};
  double speed = 32;
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> welcomed{false};
  // Why a player never got in, told when the run ends: the refusal the
  // server sent before any welcome, or that the connection closed.
  std::string refusal;
  bool closed = false;
  // Whether the bot sends its drawn pose as a walking client does, and
  // whether every tenth of a second, changed or not.
  bool poses = false;
  bool floodPoses = false;
  std::optional<std::tuple<std::int64_t, int, int>> shownPose;
  std::int64_t glide = 0;
  // The way the last step went: the drawn hero faces it.
  int facingX = 1, facingY = 0;
  // Where a spread player asks to be put once it is in (an administrator's
  // teleport: a creation request may not choose its place); placed once the
  // server moved it there.
  std::optional<std::pair<std::int64_t, std::int64_t>> spreadTo;
  bool placed = false;
  // The tile first asked for, and how many times a body stood on the one asked.
  std::pair<std::int64_t, std::int64_t> spreadFrom;
  int tpBlocked = 0;
  // Told by a refusal that its hero has fallen, until a revival moves it.
  bool dead = false;
  // Every other body this player's client has been told of, where it was
  // last told it stands, and how many of them stand on each tile.
  struct Place {
    std::int64_t floor, x, y;
  };
  std::unordered_map<std::string, Place> others;
  std::unordered_map<std::uint64_t, int> taken;
  // Steps not sent because the tile was taken in view, moves refused by reason.
  std::uint64_t held = 0, sent = 0;
  std::map<std::string, std::uint64_t> refused;
  // Bytes by message kind and event type, kept for sampled bots only.
  bool sampled = false;
  std::map<std::string, std::uint64_t> kinds;
  // How many of each kind came, and the walks' bytes by whose they are: the
  // player's own, or another's by how far off it starts (tiles, Chebyshev).
  std::map<std::string, std::uint64_t> counts;
  std::map<std::string, std::uint64_t> movesBySource;
  std::uint64_t sampledBytes = 0;
  std::int64_t envelopeBytes = 0;
  // Of the poses' bytes, the worn armour lists'.
  std::uint64_t wornBytes = 0;
  // Bytes by message kind and key ("move_started.actorId"): each key's name,
  // its value and the comma before it, so a kind's keys add up to it less
  // its braces.
  std::map<std::string, std::uint64_t> fields;
  // The lines written as they came, while any are left to write.
  std::unique_ptr<std::ofstream> lineLog;
  int linesLeft = 0;
  void countFields(std::string_view kind, simdjson::dom::object o);
  [[nodiscard]] std::string moveSource(simdjson::dom::element e) const;

  static std::uint64_t tileKey(std::int64_t f, std::int64_t tx, std::int64_t ty);
  void claim(const std::string& id, std::int64_t f, std::int64_t tx, std::int64_t ty);
  void unclaim(const std::string& id);
  [[nodiscard]] bool mayEnter(std::int64_t tx, std::int64_t ty) const;

  void send(std::string line);
  void flush();
  void start(std::uint16_t port);
  void read();

  static std::int64_t intOf(simdjson::dom::element e, std::string_view key, std::int64_t fallback);
  static std::string_view textOf(simdjson::dom::element e, std::string_view key);

  void onLine(const std::string& line);

  void onEvent(std::string_view type, simdjson::dom::element e);

  // The open tiles around the spread tile, ring by ring, in turn.
  void moveSpreadTarget();

  // The administrator's teleport to the spread tile; asked again while the
  // player walks until the world has put it there.
  void askToBePlaced();

  // The heartbeat a client sends every second and a half, whatever it
  // does: a player waiting for the others to arrive is not taken for gone.
  void beat();

  void act();
  void step();
  // A walking client's pose, looked at ten times a second: sent when what
  // the others read of it changed (its floor or its facing), as the client
  // publishes it. With `floodPoses` it goes out every time, its drawn x
  // gliding, as clients sent it before they published only changes: the
  // server's relay gate is what holds those back.
  void pose();
};

}  // namespace quill::load
