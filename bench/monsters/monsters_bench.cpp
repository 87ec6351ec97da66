// The monster tick with 5,000 monsters and 1,000 players on the city floor,
// an unreachable chase on the city floor with and without the region labels,
// and the bot brain with 100 bots, all on the content pack.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/grid_path_search.h"
#include "sim/monsters/combat_backed_monster_ports.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/monsters/virtual_player_roster.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/spells/virtual_player_spell_check.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Floor id shared by the worlds, spawns and path searches below. The fixed start tile (100, 104)
// and the 256 by 256 scans go with this floor, so a different id means checking those too.
constexpr std::int64_t kCity = 100;

// A function-local static, so the pack is loaded on the first call and shared by each later
// BenchWorld. That first call happens while a benchmark sets up its world, before its timed loop.
// The bundle dies when the lambda returns, so the content must not depend on it afterwards.
const CoopWorldContent& content() {
  static const CoopWorldContent loaded = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    return loadCoopWorldContent(&bundle);
  }();
  return loaded;
}

// Counts only the calling thread's processor time; work done on another thread would not show.
// Seconds and nanoseconds are joined into milliseconds: 2 s and 500,000 ns give 2000.5.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Member order matters: w's initialiser takes the addresses of the generators and the clock, so
// they must be declared before it, and w is then destroyed first. The separate placement generator
// keeps the shuffle from using up draws of the three generators the world gets.
struct BenchWorld {
  SeededRandom random{1}, loot{2}, weather{3}, placement{4};
  ManualClock clock;
  std::unique_ptr<HeadlessDungeonState> w = HeadlessDungeonState::fromContent(
      content(), WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock});

  // Walkable city tiles in the area the start tile reaches, shuffled.
  std::vector<TileXY> openTiles() {
    std::vector<TileXY> out;
    const FloorRegionLabels* labels = w->authority.regionLabelsFor(kCity);
    // The start tile's region label stands for the reachable area; tiles with another label are
    // dropped even if they can be walked on.
    const std::int32_t home = labels->regionAt(100, 104);
    for (std::int64_t y = 0; y < 256; ++y) {
      for (std::int64_t x = 0; x < 256; ++x) {
        if (labels->regionAt(x, y) == home && w->canWalkTile(kCity, x, y, WalkQuery{.allowStairs = false})) {
          out.push_back({x, y});
        }
      }
    }
    // Fisher-Yates shuffle from the back: slot i - 1 swaps with a drawn index below i. The fixed
    // seed gives a fresh BenchWorld the same order on each run, so results stay comparable.
    for (std::size_t i = out.size(); i > 1; --i) {
      std::swap(out[i - 1], out[static_cast<std::size_t>(placement.nextInt(static_cast<std::int64_t>(i)))]);
    }
    return out;
  }
};

void BM_MonsterTick5000Monsters1000Players(benchmark::State& state) {
  BenchWorld b;
  HeadlessDungeonState& w = *b.w;
  const std::vector<TileXY> tiles = b.openTiles();
  std::size_t next = 0;
  // The index next runs on into the monster loop, so no tile is handed out twice. If tiles run
  // out, fewer actors are placed, and the counters report the real numbers.
  for (int i = 0; i < 1000 && next < tiles.size(); ++i, ++next) {
    HeadlessActor& a =
        w.addActor(HeadlessActor("chr-" + std::to_string(i), kCity, tiles[next].x * 16.0, tiles[next].y * 16.0));
    // To fall within the 200 iterations, a player would have to lose five million hit points per
    // tick.
    a.maxHp = a.hp = 1'000'000'000;
  }
  constexpr std::int64_t kCreatures[] = {1128, 1121, 1225, 1127, 1134};
  // The five kinds take turns, which gives 1,000 of each when there are tiles for all 5,000.
  for (int i = 0; i < 5000 && next < tiles.size(); ++i, ++next) {
    w.spawnMonster(HeadlessDungeonState::monsterFromBalance(kCreatures[i % 5], kCity, tiles[next].x, tiles[next].y));
  }
  CombatBackedMonsterPorts ports(w);
  // Wall time per tick, and the thread's processor time: on a shared, busy
  // machine the second is the one that tells the tick's own cost.
  std::vector<double> tickMs;
  std::vector<double> cpuMs;
  MonsterTickStats total;
  for (auto _ : state) {
    ++w.tickCount;
    // The same 0.05 is passed to the tick as its step, so the two values must change together.
    w.elapsedSeconds += 0.05;
    // A new budget per tick, so path work spent in one tick does not starve the next.
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    MonsterTickStats stats;
    const auto t0 = std::chrono::steady_clock::now();
    // Read inside the wall-clock interval, so the wall time also includes the two processor clock
    // reads.
    const double cpu0 = threadCpuMs();
    benchmark::DoNotOptimize(MonsterAuthority::tick(w, ports, budget, 0.05, &stats));
    cpuMs.push_back(threadCpuMs() - cpu0);
    tickMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    total.turns += stats.turns;
    total.starvedTurns += stats.starvedTurns;
    total.expansions += stats.expansions;
  }
  // Must be taken before the sort, which loses the order in which the ticks ran.
  const double firstTickMs = tickMs.front();
  std::sort(tickMs.begin(), tickMs.end());
  std::sort(cpuMs.begin(), cpuMs.end());
  const double ticks = static_cast<double>(tickMs.size());
  double sum = 0;
  for (const double ms : tickMs) sum += ms;
  state.counters["monsters"] = static_cast<double>(w.monsters.size());
  state.counters["players"] = static_cast<double>(w.actors.size());
  // Milliseconds to nanoseconds, then per tick and per monster: 2,000 ms over 200 ticks and 5,000
  // monsters is 2,000 ns. The divisor is the monster count at the end of the run.
  state.counters["ns_per_monster_tick"] = sum * 1e6 / ticks / static_cast<double>(w.monsters.size());
  // With 200 sorted ticks the index is 198, the second slowest; the min keeps it inside the
  // vector.
  state.counters["p99_tick_ms"] = tickMs[std::min(tickMs.size() - 1, static_cast<std::size_t>(ticks * 0.99))];
  state.counters["first_tick_ms"] = firstTickMs;
  state.counters["p99_tick_cpu_ms"] = cpuMs[std::min(cpuMs.size() - 1, static_cast<std::size_t>(ticks * 0.99))];
  state.counters["p50_tick_cpu_ms"] = cpuMs[cpuMs.size() / 2];
  state.counters["p50_tick_ms"] = tickMs[tickMs.size() / 2];
  // A constant shown beside the measured values; nothing here compares against it.
  state.counters["goal_p99_ms"] = 25;
  state.counters["expansions_per_tick"] = static_cast<double>(total.expansions) / ticks;
  state.counters["starved_turns_per_tick"] = static_cast<double>(total.starvedTurns) / ticks;
}
// The iteration count is fixed because the percentiles and the world's progress both depend on how
// many ticks run.
BENCHMARK(BM_MonsterTick5000Monsters1000Players)->Unit(benchmark::kMillisecond)->Iterations(200);

// A start tile and a walkable goal in another walled area of the city.
struct UnreachableChase {
  BenchWorld b;
  TileXY start{100, 104};
  TileXY goal{};
  UnreachableChase() {
    const FloorRegionLabels* labels = b.w->authority.regionLabelsFor(kCity);
    const std::int32_t home = labels->regionAt(start.x, start.y);
    // A goal.x of 0 means nothing found yet. The break leaves only the inner loop; this condition
    // ends the outer one.
    for (std::int64_t y = 0; y < 256 && goal.x == 0; ++y) {
      for (std::int64_t x = 0; x < 256; ++x) {
        const std::int32_t r = labels->regionAt(x, y);
        if (r != FloorRegionLabels::kNoRegion && r != home && b.w->canMonsterCornerCutTile(kCity, x, y)) {
          goal = TileXY{x, y};
          break;
        }
      }
    }
  }
};

void BM_UnreachableChaseSearchOnly(benchmark::State& state) {
  UnreachableChase c;
  const HeadlessDungeonState& w = *c.b.w;
  const auto passable = [&](std::int64_t x, std::int64_t y) {
    return w.canMonsterPathTile(kCity, x, y, c.goal.x, c.goal.y, false);
  };
  const auto inBounds = [&](std::int64_t x, std::int64_t y) { return w.inBoundsTile(kCity, x, y); };
  const ObstacleLayer* layer = w.floorObstacles(kCity);
  const PathGridSize grid{layer->width(), layer->height()};
  for (auto _ : state) {
    // The goal lies in another region, so the search cannot stop early by arriving; it runs until
    // it has no tiles left to try or reaches the limit of one million.
    benchmark::DoNotOptimize(findPathResult(passable, 2, 3, nullptr, inBounds, 1'000'000, c.start.x, c.start.y,
                                            c.goal.x, c.goal.y, {.limit = 1'000'000, .grid = grid}));
  }
}
BENCHMARK(BM_UnreachableChaseSearchOnly)->Unit(benchmark::kMillisecond);

void BM_UnreachableChaseWithRegionLabels(benchmark::State& state) {
  UnreachableChase c;
  std::int64_t spent = 0;
  for (auto _ : state) {
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    benchmark::DoNotOptimize(MonsterAuthority::_chasePathTo(*c.b.w, kCity, c.start, c.goal, false, 96, budget));
    // What the call took from its fresh budget; the sum divided by the iterations becomes the
    // expansions counter.
    spent += MonsterAuthority::kServerPathBudget - budget.remaining;
  }
  state.counters["expansions"] = static_cast<double>(spent) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UnreachableChaseWithRegionLabels);

void BM_BotBrain100Bots(benchmark::State& state) {
  BenchWorld b;
  HeadlessDungeonState& w = *b.w;
  const std::vector<TileXY> tiles = b.openTiles();
  w.addActor(HeadlessActor("owner", kCity, tiles[0].x * 16.0, tiles[0].y * 16.0));
  // The owner stands on tile 0 and the bots on tiles 1 to 100, so at least 101 open tiles are
  // needed.
  for (std::size_t i = 1; i <= 100; ++i) {
    const std::string id = w.allocateVirtualPlayerId();
    HeadlessActorArgs args;
    args.pvpEnabled = true;
    HeadlessActor& bot = w.addActor(HeadlessActor(id, kCity, tiles[i].x * 16.0, tiles[i].y * 16.0, args));
    // Even numbers become brawlers and odd ones archers, 50 of each.
    VirtualPlayerLoadout::equip(bot, w, i % 2 == 0 ? HunterClass::brawler : HunterClass::archer, std::nullopt, 20,
                                std::nullopt, std::nullopt);
    w.registerVirtualPlayer(id, "owner", "owner");
  }
  std::int64_t intents = 0;
  for (auto _ : state) {
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    ++w.tickCount;
    // The intents are only counted, not applied by this loop.
    const auto decided = VirtualPlayerAuthority::decideAll(w, budget);
    intents += static_cast<std::int64_t>(decided.size());
    benchmark::DoNotOptimize(decided);
  }
  state.counters["intents_per_step"] = static_cast<double>(intents) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BotBrain100Bots)->Unit(benchmark::kMicrosecond);

// Every class of the roster, each bot asking the cast gate for its build's
// spells as the world's bot step does.
void BM_BotBrain100BotsWithSpells(benchmark::State& state) {
  BenchWorld b;
  HeadlessDungeonState& w = *b.w;
  const std::vector<TileXY> tiles = b.openTiles();
  w.addActor(HeadlessActor("owner", kCity, tiles[0].x * 16.0, tiles[0].y * 16.0));
  for (std::size_t i = 1; i <= 100; ++i) {
    const std::string id = w.allocateVirtualPlayerId();
    HeadlessActorArgs args;
    args.pvpEnabled = true;
    HeadlessActor& bot = w.addActor(HeadlessActor(id, kCity, tiles[i].x * 16.0, tiles[i].y * 16.0, args));
    // Counting starts at 1, so the first bot takes roster entry 1, and entry 0 comes up when i
    // reaches the roster's size.
    const HunterClass cls = VirtualPlayerProfile::kRoster[i % VirtualPlayerProfile::kRoster.size()];
    // Passes 200 where the benchmark above passes 20, so the two timings differ by more than the
    // spell check.
    VirtualPlayerLoadout::equip(bot, w, cls, std::nullopt, 200, std::nullopt, std::nullopt);
    w.registerVirtualPlayer(id, "owner", "owner");
  }
  // Built once outside the loop, so its construction is not timed and the same object serves each
  // step.
  SpellGateVirtualPlayerCheck spells(SpellRulePorts::defaults());
  std::int64_t intents = 0, casts = 0;
  for (auto _ : state) {
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    ++w.tickCount;
    const auto decided = VirtualPlayerAuthority::decideAll(w, budget, &spells);
    intents += static_cast<std::int64_t>(decided.size());
    // Casts are a subset of the intents, so casts_per_step cannot exceed intents_per_step.
    casts += std::count_if(decided.begin(), decided.end(), [](const SimIntent& i) { return i.is<CastSpellIntent>(); });
    benchmark::DoNotOptimize(decided);
  }
  state.counters["intents_per_step"] = static_cast<double>(intents) / static_cast<double>(state.iterations());
  state.counters["casts_per_step"] = static_cast<double>(casts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BotBrain100BotsWithSpells)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill::sim

// Expands to main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
