// An area spell over 200 monsters, resolved through combat; damage over time
// (burning and bleeding) on 1,000 actors for 100 world steps.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "imports/spell_balance.h"
#include "sim/spells/dot_authority.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_ticks.h"
#include "world/world_fixture.h"

namespace quill::sim {
namespace {

using testing::TestWorld;

// Walls take the outer ring, so a room of size 64 leaves tiles 1 to 62 open on both axes.
std::vector<std::string> openRoom(int size) {
  std::vector<std::string> rows;
  for (int y = 0; y < size; ++y) {
    std::string row;
    for (int x = 0; x < size; ++x) row += (x == 0 || y == 0 || x == size - 1 || y == size - 1) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The balance table is static state shared by both benchmarks, so each loads it first and clears
// it at the end. Zero cost and zero cooldowns let the same cast be repeated in every iteration.
void loadBalance() {
  SpellBalanceData::loadFromJsonString(R"({"globalRules": {"offensiveGroupCooldownSeconds": 0}, "spells": [
    {"id": 9003, "manaCost": 0, "cooldownSeconds": 0, "range": 12, "areaRadius": 12,
     "power": {"damageMinX": 1, "damageMinY": 20, "damageMaxX": 1.5, "damageMaxY": 40}}]})");
}

// 200 monsters on the tiles nearest the centre, inside a radius of 12.
void BM_AreaSpellOver200Monsters(benchmark::State& state) {
  loadBalance();
  TestWorld t;
  t.addFloor(1, openRoom(64));
  HeadlessActor& caster =
      t.addActor("caster", 1, 32, 20, HeadlessActorArgs{.hunterClassId = std::string("fireMage")});
  caster.mana = caster.maxMana = 1'000'000;
  std::vector<HeadlessMonsterSnapshot*> monsters;
  for (int i = 0; i < 200; ++i) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    // Fifteen columns from 25 to 39 and rows 25 to 38, at 16 units a tile. The farthest monster,
    // on (25, 38), is about 9.9 tiles from the target (32, 31), inside the radius of 12.
    m.x = static_cast<double>(25 + i % 15) * 16.0;
    m.y = static_cast<double>(25 + i / 15) * 16.0;
    // The same monsters take every iteration's hit, so their hit points have to outlast the whole
    // run.
    m.hp = m.maxHp = 1'000'000'000;
    monsters.push_back(&t.world->spawnMonster(std::move(m)));
  }
  // The target is 11 tiles from the caster on (32, 20), within the spell's range of 12.
  const CastSpellIntent cast{"caster", 9003, {}, {}, 32, 31};
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto events = SpellAuthority::attackArea(SpellContext{*t.world, SpellRulePorts::defaults()}, cast);
    hits = events.size();
    benchmark::DoNotOptimize(events.data());
  }
  state.counters["events"] = static_cast<double>(hits);
  // Counts 200 monsters a cast whatever was hit; the events counter shows what the last cast
  // really gave.
  state.SetItemsProcessed(state.iterations() * 200);
  SpellBalanceData::clear();
}
BENCHMARK(BM_AreaSpellOver200Monsters)->Unit(benchmark::kMicrosecond);

// Every actor burns and bleeds for the whole run; one iteration is 100 steps
// of the spell buff pass at the world's 0.05 s step.
void BM_DamageOverTime1000Actors100Ticks(benchmark::State& state) {
  loadBalance();
  for (auto _ : state) {
    state.PauseTiming();
    TestWorld t;
    t.addFloor(1, openRoom(64));
    for (int i = 0; i < 1000; ++i) {
      const std::string id = "a" + std::to_string(i);
      // The 1,000 actors get a tile each: 62 to a row, filling rows 1 to 17.
      HeadlessActor& a = t.addActor(id, 1, 1 + i % 62, 1 + (i / 62) % 62);
      a.hp = a.maxHp = 1'000'000'000;
      DotAuthority::startBurningActor(*t.world, id, 7, std::nullopt, 100, 10.0, 0.5);
      DotAuthority::startBleedingActor(*t.world, id, 4000, std::nullopt, 10.0);
    }
    state.ResumeTiming();
    std::size_t events = 0;
    for (int step = 0; step < 100; ++step) {
      events += tickSpellBuffs(SpellContext{*t.world, SpellRulePorts::defaults()}, 0.05).size();
    }
    benchmark::DoNotOptimize(events);
    state.counters["events"] = static_cast<double>(events);
    state.PauseTiming();
    // Frees the world while the clock is stopped; left to the end of the loop body, its
    // destruction would be timed.
    t.world.reset();
    state.ResumeTiming();
  }
  SpellBalanceData::clear();
}
BENCHMARK(BM_DamageOverTime1000Actors100Ticks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
