// The relay's forwarding on one core, without sockets: 1,000 co-op rooms of
// a host and three guests, each peer sending one frame every 50 ms (20 a
// second), the guests to their host and the host one to each guest. Reports
// the frames forwarded a second and the 99th percentile of the time from a
// frame's arrival to its being handed to the addressee's connection.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/relay_hub.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/sim_shard.h"

namespace quill::server {
namespace {

using sim::wire::Json;

class NullLink final : public sim::SimClientLink {
 public:
  void sendText(std::string text) override {
    ++frames;
    if (welcome.empty()) welcome = std::move(text);
  }
  void close() override {}
  [[nodiscard]] std::string peer() const override { return "bench"; }
  std::size_t frames = 0;
  std::string welcome;
};

struct Peer {
  std::shared_ptr<NullLink> link;
  RelayHub::ConnectionId id = 0;
  std::string peerId;
};

void RelayForwarding(benchmark::State& state) {
  const auto rooms = static_cast<std::size_t>(state.range(0));
  std::uint64_t counter = 0;
  RelayHub hub([](const std::string&) { return std::optional<std::string>("account"); },
               [&counter](std::size_t bytes) {
                 std::string hex = std::to_string(++counter);
                 hex.resize(bytes * 2, '0');
                 return hex;
               });
  std::vector<std::vector<Peer>> all(rooms);
  for (std::size_t r = 0; r < rooms; ++r) {
    for (int p = 0; p < 4; ++p) {
      Peer peer{std::make_shared<NullLink>(), 0, {}};
      peer.id = hub.attach(peer.link, 0);
      hub.receive(peer.id,
                  Json{{"t", "hello"},
                       {"role", p == 0 ? "host" : "guest"},
                       {"room", "room" + std::to_string(r)},
                       {"name", "P"},
                       {"token", "t"}}
                      .dump(),
                  0);
      peer.peerId = sim::wire::parseWireJson(peer.link->welcome)["peerId"].get<std::string>();
      all[r].push_back(std::move(peer));
    }
  }
  // A typical frame: a few tunnelled simulation messages, escaped into "d".
  const std::string d =
      Json{{"x", Json::array({Json{{"c", "s"},
                                   {"k", 1},
                                   {"m", {{"t", "sim_events"}, {"batchSeq", 1234}, {"events", Json::array()}}}}})}}
          .dump();
  std::vector<std::vector<std::string>> texts(rooms);
  for (std::size_t r = 0; r < rooms; ++r) {
    for (int p = 1; p < 4; ++p) {
      texts[r].push_back(Json{{"t", "coop_frames"}, {"id", 1}, {"i", 0}, {"n", 1}, {"d", d}}.dump());
      texts[r].push_back(
          Json{{"t", "coop_frames"}, {"id", 1}, {"i", 0}, {"n", 1}, {"d", d}, {"to", all[r][p].peerId}}.dump());
    }
  }
  std::vector<float> delays;
  delays.reserve(rooms * 6 * 64);
  std::size_t forwarded = 0;
  double seconds = 0;
  for (auto _ : state) {
    // One flush period of every room.
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t r = 0; r < rooms; ++r) {
      for (int p = 1; p < 4; ++p) {
        const auto t0 = std::chrono::steady_clock::now();
        hub.receive(all[r][p].id, texts[r][(p - 1) * 2], 1);
        const auto t1 = std::chrono::steady_clock::now();
        hub.receive(all[r][0].id, texts[r][(p - 1) * 2 + 1], 1);
        const auto t2 = std::chrono::steady_clock::now();
        if (delays.size() + 2 <= delays.capacity()) {
          delays.push_back(std::chrono::duration<float, std::milli>(t1 - t0).count());
          delays.push_back(std::chrono::duration<float, std::milli>(t2 - t1).count());
        }
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    forwarded += rooms * 6;
  }
  std::sort(delays.begin(), delays.end());
  state.counters["frames_per_s"] = seconds > 0 ? static_cast<double>(forwarded) / seconds : 0;
  state.counters["p99_ms"] = delays.empty() ? 0 : delays[static_cast<std::size_t>(0.99 * (delays.size() - 1))];
  // What the rooms ask for at 20 frames a second: the share of one core it takes.
  state.counters["core_share_at_20hz"] =
      seconds > 0 ? static_cast<double>(rooms * 6 * 20) / (static_cast<double>(forwarded) / seconds) : 0;
}
BENCHMARK(RelayForwarding)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::server

BENCHMARK_MAIN();
