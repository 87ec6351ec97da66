// Attack resolution costs: one hit through the whole pipeline, and a crowd
// of players fighting monsters through the facade for 20 ticks.
#include <benchmark/benchmark.h>

#include <string>

#include "sim/combat/combat_authority.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

std::vector<std::string> openField(int width, int height) {
  std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
  return rows;
}

HeadlessMonsterSnapshot monsterAt(std::int64_t x, std::int64_t y, std::int64_t hp) {
  HeadlessMonsterSnapshot m;
  m.floorId = 1;
  m.x = static_cast<double>(x) * 16;
  m.y = static_cast<double>(y) * 16;
  m.hp = m.maxHp = hp;
  m.experienceReward = 50;
  m.armor = 3;
  m.resistances.physicalDefensePercent = 10;
  return m;
}

// One basic hit on a monster: resolution, hostility, reach with its line,
// sheet, outgoing, roll, mitigation, damage, credit and events.
void BM_OneAttackResolution(benchmark::State& state) {
  TestWorld t;
  t.addFloor(1, openField(32, 32));
  HeadlessActor& p = t.addActor("p", 1, 5, 5);
  const std::int64_t m = t.world->spawnMonster(monsterAt(7, 5, 1'000'000'000)).entityId;
  WorldCombatPorts ports(*t.world);
  AttackEntityIntent intent;
  intent.actorId = "p";
  intent.entityId = m;
  std::int64_t events = 0;
  for (auto _ : state) {
    p.meleeSwingSeconds = 0;
    auto out = CombatAuthority::applyAttackEntity(intent, ports, t.world.get());
    events += static_cast<std::int64_t>(out.size());
    benchmark::DoNotOptimize(out);
  }
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneAttackResolution);

// 1,000 players, each beside a monster of its own, all attacking every tick
// for 20 ticks through the facade (the swing interval refuses most swings,
// as it would refuse a real client's).
void BM_ThousandPlayersFightTwentyTicks(benchmark::State& state) {
  std::int64_t events = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestWorld t;
    t.addFloor(1, openField(202, 22));
    struct Pair {
      std::string id;
      std::int64_t entity;
      const HeadlessActor* actor;  // stable: the world owns each actor behind its own pointer
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < 1000; ++i) {
      const std::int64_t x = 1 + (i % 100) * 2;
      const std::int64_t y = 1 + (i / 100) * 2;
      const std::string id = "p" + std::to_string(i);
      const HeadlessActor& a = t.addActor(id, 1, x, y);
      pairs.push_back({id, t.world->spawnMonster(monsterAt(x + 1, y, 200)).entityId, &a});
    }
    MutableWorldSim sim(*t.world);
    state.ResumeTiming();
    for (int tick = 0; tick < 20; ++tick) {
      for (const Pair& p : pairs) {
        AttackEntityIntent intent;
        intent.actorId = p.id;
        intent.entityId = p.entity;
        // Every fourth tick the swing interval has passed for a quarter of
        // the players; the others are refused at the gate. Counting them
        // reads the actor through a kept pointer, so the count costs the
        // measurement no lookup.
        if (p.actor->meleeSwingSeconds <= 0) ++hits;
        events += static_cast<std::int64_t>(sim.submitIntent(intent).size());
      }
      events += static_cast<std::int64_t>(sim.tick(0.05).size());
    }
  }
  state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
  state.counters["ns_per_hit"] =
      benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThousandPlayersFightTwentyTicks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::sim::testing

BENCHMARK_MAIN();
