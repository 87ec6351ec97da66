// One shard of 1,000 players, without sockets: each player walks as the
// load tool's players do (a step once the last one ended, never onto a
// tile taken) and the shard runs its step and delivery, and each player
// acknowledges the batch it was sent, as the client does. Reports the step's p50 and p99
// (the shard's tick, as the server times it; taking in the players' messages
// between steps apart), where the mean and the slowest steps went, and the
// bytes each player is sent per second, clustered at the town's gate and
// spread over the town, and which kinds of event those bytes carry.
// Each player publishes its pose when it turns, as the walking client does;
// the second argument is the percent of them in full enhanced armour.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <memory>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/shard_world.h"
#include "sim/server/sim_shard.h"
#include "sim/server/step_phases.h"
#include "sim/server/world_sim_log.h"
#include "sim/world/headless_dungeon_state.h"
#include "tools/load/wardrobe.h"

namespace quill::build_paths {
extern const char* const sourceRoot;  // this build's, made by CMake
}  // namespace quill::build_paths

namespace quill::sim {
namespace {

using wire::Json;

class CountingLink final : public SimClientLink {
 public:
  void sendText(std::string text) override {
    bytes += text.size() + 1;
    // The client acknowledges every batch it applies; the head is fixed.
    constexpr std::string_view kHead = R"({"t":"sim_events","tick":)";
    if (text.starts_with(kHead)) {
      const char* p = text.c_str() + kHead.size();
      char* end = nullptr;
      const long long tick = std::strtoll(p, &end, 10);
      constexpr std::string_view kSeq = R"(,"batchSeq":)";
      if (std::string_view(end).starts_with(kSeq)) {
        unacked = SimAckMessage{.tick = tick, .batchSeq = std::strtoll(end + kSeq.size(), nullptr, 10)};
      }
    }
    if (sampled) texts.push_back(std::move(text));
  }
  void close() override {}
  [[nodiscard]] std::string peer() const override { return "bench"; }
  std::uint64_t bytes = 0;
  std::optional<SimAckMessage> unacked;
  // A tenth of the players keep what they were sent, read after the timing
  // to say which kinds of event the bytes went to.
  bool sampled = false;
  std::vector<std::string> texts;
};

// Bytes per player per second by event type, and the envelope's share.
void countKinds(benchmark::State& state, const std::vector<const CountingLink*>& sample, double seconds) {
  std::map<std::string, double> kinds;
  for (const CountingLink* link : sample) {
    for (const std::string& text : link->texts) {
      const Json m = Json::parse(text);
      // A relayed pose or effect is a message of its own.
      if (!m.contains("events")) {
        kinds[m.value("t", std::string("?"))] += static_cast<double>(text.size() + 1);
        // Of a pose, what its worn armour list takes: the key, the list and the comma before it.
        const Json* worn = nullptr;
        if (const auto pose = m.find("pose"); pose != m.end() && pose->is_object()) {
          if (const auto auras = pose->find("auras"); auras != pose->end() && auras->is_object()) {
            if (const auto list = auras->find("worn"); list != auras->end()) worn = &*list;
          }
        }
        if (worn != nullptr) {
          kinds["sim_pose_worn"] += static_cast<double>(std::string_view(R"(,"worn":)").size() + worn->dump().size());
        }
        continue;
      }
      double events = 0;
      for (const Json& e : m.value("events", Json::array())) {
        const auto n = static_cast<double>(e.dump().size() + 1);
        kinds[e.value("type", std::string("?"))] += n;
        events += n;
      }
      kinds["envelope"] += static_cast<double>(text.size() + 1) - events;
    }
  }
  for (const auto& [kind, n] : kinds) {
    if (n / static_cast<double>(sample.size()) / seconds >= 10) {
      state.counters[kind + "_Bps"] = n / static_cast<double>(sample.size()) / seconds;
    }
  }
}

class BenchServices final : public ShardServices {
 public:
  std::optional<SimPlayerIdentity> authenticate(const std::string& token,
                                                const std::optional<std::string>& characterId) override {
    (void)characterId;
    return SimPlayerIdentity{"acc-" + token, token, "s", "Player " + token, false, ""};
  }
  Json loadSheet(const SimPlayerIdentity& p) override { return sheets[p.characterId]; }
  bool saveSheet(const SimPlayerIdentity&, const Json&) override { return true; }
  bool acquireLease(const SimPlayerIdentity&) override { return true; }
  void releaseLease(const SimPlayerIdentity&) override {}
  std::map<std::string, Json> sheets;
};

const CoopWorldContent& content() {
  static const CoopWorldContent c = [] {
    FolderAssetBundle bundle(quill::build_paths::sourceRoot);
    return loadCoopWorldContent(&bundle);
  }();
  return c;
}

// A shard of room for `players` on the pack's world, with what it runs on;
// the members stand in the order the shard needs them built.
struct BenchShard {
  explicit BenchShard(int players)
      : shard(std::make_unique<ShardWorld>(content(), 7, 1'700'000'000'000), services, clock, log,
              {.maxPlayers = static_cast<std::size_t>(players) + 1, .intentsPerSecond = 1e6, .intentBurst = 1e6}) {}
  ManualClock clock{timestampFromMillis(1'700'000'000'000)};
  WorldSimLog log{[](std::string_view) {}, &clock, 10'000};
  BenchServices services;
  SimShard shard;
};

void crowd(benchmark::State& state, bool spread) {
  const int players = static_cast<int>(state.range(0));
  BenchShard bench(players);
  ManualClock& clock = bench.clock;
  BenchServices& services = bench.services;
  SimShard& shard = bench.shard;
  // The share of the players in a full set of enhanced armour, as the load
  // tool dresses them: their poses carry the worn list. Chosen from the item
  // catalogue, which the world's content loaded.
  const quill::load::Wardrobe wardrobe(static_cast<int>(state.range(1)));
  struct Player {
    std::shared_ptr<CountingLink> link;
    SimShard::ClientId id;
    std::string actorId;
  };
  std::vector<Player> crowd;
  for (int i = 0; i < players; ++i) {
    const std::string id = "c" + std::to_string(100000 + i);
    if (spread) {
      // The load tool's scatter over the town's inner 160 x 160 tiles.
      const auto h = static_cast<std::uint64_t>(i) * 2654435761ULL;
      services.sheets[id] = Json{{"floorId", 101},
                                 {"tileX", 20 + static_cast<int>(h % 160)},
                                 {"tileY", 20 + static_cast<int>((h >> 16) % 160)}};
    } else {
      services.sheets[id] = Json::object();
    }
    (void)wardrobe.dress(services.sheets[id], i);
    Player p{std::make_shared<CountingLink>(), 0, "chr-" + id};
    p.id = shard.attach(p.link);
    shard.receive(p.id, wire::dumpWireJson(SimHelloMessage{.token = id, .characterId = id}.toJson()));
    shard.receive(p.id, R"({"t":"sim_ready"})");
    crowd.push_back(std::move(p));
  }
  for (int i = 0; i < 40; ++i) shard.tick();  // the arrivals are delivered
  std::vector<float> steps;
  std::vector<const CountingLink*> sample;
  for (std::size_t i = 0; i < crowd.size(); i += 10) {
    crowd[i].link->sampled = true;
    sample.push_back(crowd[i].link.get());
  }
  std::uint64_t before = 0;
  for (const Player& p : crowd) before += p.link->bytes;
  std::int64_t step = 0;
  // Each player walks as the client does: four steps one way along its row
  // and four back, a step only once the one before has ended (and at most
  // one every six steps of the world, the load tool's pace), and only onto a
  // tile it sees free, stepping aside or turning back when the way is taken.
  // The bench's players see the world as it stands, so none is refused.
  HeadlessDungeonState& world = shard.shardWorld().world();
  std::vector<std::int64_t> walked(crowd.size(), 0), nextAt(crowd.size(), 0);
  std::vector<std::pair<int, int>> facing(crowd.size(), {0, 0});
  for (std::size_t i = 0; i < crowd.size(); ++i) nextAt[i] = static_cast<std::int64_t>(i % 6);
  // The step is the shard's tick, as the server times it; what the
  // players' messages cost to take in between the steps is counted apart,
  // and the players' own choosing of their walks not at all.
  std::vector<float> intake;
  std::vector<StepPhases> phases;
  std::vector<std::pair<SimShard::ClientId, std::string>> inbox;
  for (auto _ : state) {
    inbox.clear();
    for (std::size_t i = 0; i < crowd.size(); ++i) {
      if (step < nextAt[i]) continue;
      const HeadlessActor* a = world.actorState(crowd[i].actorId);
      if (a == nullptr || world.elapsedSeconds + 1e-9 < a->moveReadyAtSeconds) continue;
      nextAt[i] = step + 6;
      const std::int64_t n = walked[i]++;
      const int along = (n / 4) % 2 == 0 ? 1 : -1, aside = n % 2 == 0 ? 1 : -1;
      const std::array<std::pair<int, int>, 4> ways = {{{along, 0}, {0, aside}, {0, -aside}, {-along, 0}}};
      const WalkQuery self{.exceptActorId = a->id};
      const auto way = std::find_if(ways.begin(), ways.end(), [&](const auto& d) {
        return world.canWalkTile(a->floorId, a->tileX() + d.first, a->tileY() + d.second, self);
      });
      if (way == ways.end()) continue;
      const Json intent{{"type", "move_start"}, {"floorId", a->floorId}, {"fromX", a->tileX()},
                        {"fromY", a->tileY()},  {"dirX", way->first},  {"dirY", way->second},
                        {"moveSeq", n + 1}};
      inbox.emplace_back(crowd[i].id, wire::dumpWireJson(SimIntentMessage{.intent = intent}.toJson()));
      // Its pose when it turned, as a walking client publishes it.
      if (facing[i] != *way) {
        facing[i] = *way;
        const Json pose{{"floorId", a->floorId}, {"x", a->x},        {"y", a->y},
                        {"hp", a->hp},           {"maxHp", a->maxHp}, {"facingX", way->first},
                        {"facingY", way->second}, {"moving", true},   {"level", 1}};
        inbox.emplace_back(crowd[i].id, wire::dumpWireJson(SimPoseMessage{.pose = pose}.toJson()));
      }
    }
    auto start = std::chrono::steady_clock::now();
    for (const auto& [id, text] : inbox) shard.receive(id, text);
    float took = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    shard.tick();
    steps.push_back(std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count());
    phases.push_back(shard.lastStepPhases());
    inbox.clear();
    for (const Player& p : crowd) {
      if (auto ack = std::exchange(p.link->unacked, std::nullopt)) {
        inbox.emplace_back(p.id, wire::dumpWireJson(ack->toJson()));
      }
    }
    start = std::chrono::steady_clock::now();
    for (const auto& [id, text] : inbox) shard.receive(id, text);
    took += std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
    intake.push_back(took);
    clock.advanceMillis(50);
    ++step;
  }
  // Where the processor time of the mean step and of the slowest
  // hundredth went, by phase.
  {
    std::vector<float> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    const float slow = sorted.empty() ? 0 : sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
    const auto report = [&](const std::string& prefix, float atLeast) {
      StepPhases sum;
      int n = 0;
      for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] < atLeast) continue;
        sum += phases[i];
        ++n;
      }
      if (n == 0) return;
      const auto d = static_cast<float>(n);
      state.counters[prefix + "world_ms"] = sum.world / d;
      state.counters[prefix + "deliver_ms"] = sum.deliver / d;
      state.counters[prefix + "views_ms"] = sum.views / d;
      state.counters[prefix + "housekeeping_ms"] = sum.housekeeping / d;
      state.counters[prefix + "flush_ms"] = sum.flush / d;
      state.counters[prefix + "stepped"] = sum.stepped / d;
      state.counters[prefix + "pairs_read"] = sum.pairsRead / d;
    };
    report("mean_", -1);
    report("slow_", slow);
  }
  std::sort(intake.begin(), intake.end());
  state.counters["intake_p50_ms"] = intake.empty() ? 0 : intake[intake.size() / 2];
  state.counters["intake_p99_ms"] =
      intake.empty() ? 0 : intake[static_cast<std::size_t>(0.99 * static_cast<double>(intake.size() - 1))];
  std::uint64_t after = 0;
  for (const Player& p : crowd) after += p.link->bytes;
  std::sort(steps.begin(), steps.end());
  const auto at = [&steps](double q) {
    return steps.empty() ? 0.0 : steps[std::min(steps.size() - 1, static_cast<std::size_t>(q * (steps.size() - 1)))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["bytes_per_player_per_s"] =
      static_cast<double>(after - before) / players / (static_cast<double>(step) * 0.05);
  // The goals beside them: the step's p99, and the bytes a player a second
  // (a crowd at the gate is allowed three times the spread's).
  state.counters["goal_p99_ms"] = 25;
  state.counters["goal_bytes_per_player_per_s"] = spread ? 4000 : 12000;
  countKinds(state, sample, static_cast<double>(step) * 0.05);
}

// What one pose costs the server to take in: a player at the town's gate
// among others turns (its facing changes, so each pose is relayed), and the
// shard stamps the world's standing and gear on it, writes it and hands it
// to the viewers around. The second argument: whether the player is in a
// full set of enhanced armour, so its pose carries the worn list.
void BM_PoseTakenIn(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  BenchShard bench(players);
  ManualClock& clock = bench.clock;
  BenchServices& services = bench.services;
  SimShard& shard = bench.shard;
  const quill::load::Wardrobe wardrobe(state.range(1) != 0 ? 100 : 0);
  std::vector<std::shared_ptr<CountingLink>> links;
  std::vector<SimShard::ClientId> ids;
  for (int i = 0; i < players; ++i) {
    const std::string id = "c" + std::to_string(100000 + i);
    services.sheets[id] = Json::object();
    if (i == 0) (void)wardrobe.dress(services.sheets[id], i);
    links.push_back(std::make_shared<CountingLink>());
    ids.push_back(shard.attach(links.back()));
    shard.receive(ids.back(), wire::dumpWireJson(SimHelloMessage{.token = id, .characterId = id}.toJson()));
    shard.receive(ids.back(), R"({"t":"sim_ready"})");
  }
  for (int i = 0; i < 40; ++i) {
    shard.tick();
    clock.advanceMillis(50);
  }
  const auto poseFacing = [](int facingX) {
    const Json pose{{"floorId", 101},     {"x", 1616.0},  {"y", 1744.0},    {"hp", 100}, {"maxHp", 100},
                    {"facingX", facingX}, {"facingY", 0}, {"moving", true}, {"level", 1}};
    return wire::dumpWireJson(SimPoseMessage{.pose = pose}.toJson());
  };
  const std::array<std::string, 2> poses = {poseFacing(1), poseFacing(-1)};
  std::uint64_t before = 0;
  for (const auto& link : links) before += link->bytes;
  std::size_t n = 0;
  for (auto _ : state) {
    // Past the relay's own pace, so every pose goes on.
    clock.advanceMillis(250);
    shard.receive(ids[0], poses[n++ % 2]);
  }
  std::uint64_t after = 0;
  for (const auto& link : links) after += link->bytes;
  state.counters["bytes_sent_per_pose"] =
      static_cast<double>(after - before) / static_cast<double>(std::max<std::size_t>(n, 1));
}

void BM_ShardStepClustered(benchmark::State& state) { crowd(state, false); }
void BM_ShardStepSpread(benchmark::State& state) { crowd(state, true); }
BENCHMARK(BM_PoseTakenIn)->Args({40, 0})->Args({40, 1})->Unit(benchmark::kMicrosecond);
// A thousand players, none of them armoured and half of them.
BENCHMARK(BM_ShardStepClustered)->Args({1000, 0})->Args({1000, 50})->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShardStepSpread)->Args({1000, 0})->Args({1000, 50})->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
