// The loot of a boss kill with eight contributors, and a floor holding
// 10,000 ground piles through 100 ticks of pulls, pickups and an expiry walk.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "imports/creature_balance.h"
#include "imports/item_catalog.h"
#include "sim/core/asset_bundle.h"
#include "sim/items/boss_chest_authority.h"
#include "sim/items/monster_death_loot.h"
#include "sim/protocol/messages_items.h"
#include "sim/server/headless_world_sim_harness.h"
#include "world/world_fixture.h"

namespace quill::sim {
namespace {

// The catalogs are shared by the whole process, and the library may call a benchmark function
// several times while it settles the iteration count. The static's initializer runs once, so later
// calls cost nothing.
void loadCatalogs() {
  static const bool loaded = [] {
    auto bundle = std::make_shared<MemoryAssetBundle>();
    std::string items = R"({"items": [)";
    // Ids are 1000 + group * 100 + i, so group 1 has 1100 to 1119 and group 6 has 1600 to 1619.
    // Every fifth blade is unique, four in each group.
    for (int g = 1; g <= 6; ++g) {
      for (int i = 0; i < 20; ++i) {
        const int id = 1000 + g * 100 + i;
        items += R"({"id": )" + std::to_string(id) + R"(, "name": "Blade )" + std::to_string(id) +
                 R"(", "kind": "weapon", "group": )" + std::to_string(g) + (i % 5 == 0 ? R"(, "unique": true)" : "") +
                 "},";
      }
    }
    // The last blade above ends with a comma, so this piece must begin with another object; it
    // also closes the list.
    items += R"({"id": 288, "name": "Draught", "kind": "healing", "healHp": 60, "stackSize": 100},
                {"id": 800, "name": "Ore", "kind": "generic", "stackSize": 50},
                {"id": 8504, "name": "Blessed Gem", "kind": "generic", "stackSize": 100},
                {"id": 8505, "name": "Soul Gem", "kind": "generic", "stackSize": 100}]})";
    bundle->put("assets/import/items.json", items);
    bundle->put("assets/import/armor_items.json", R"({"items": []})");
    bundle->put("assets/import/item_looks.json", R"({"looks": []})");
    // The load below is handed no bundle, so the filled one has to be installed first.
    setApplicationAssetBundle(bundle);
    ItemImport::load();
    // Creature 60 is the boss that BM_BossLootRoll spawns and reports killed; the ids must agree
    // for this loot table to be the one rolled.
    CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
      {"id": 60, "class_name": "wyrm", "hp": 50000, "experience": 80000, "group": 9, "role": "boss",
       "loot": [{"itemGroup": 6, "chance": 0.8}, {"uniqueGroup": 6, "chance": 0.3}, {"itemId": 800, "chance": 1,
        "minCount": 5, "maxCount": 40}, {"itemId": 288, "chance": 0.9, "minCount": 2, "maxCount": 10},
        {"itemGroup": 5, "chance": 0.5}, {"itemId": 2153, "chance": 1, "minCount": 20, "maxCount": 300}]}
    ]})"));
    return true;
  }();
  (void)loaded;
}

// Rows are indexed by y and characters by x. The outer ring is wall, which leaves 1 to width - 2
// open: 1 to 198 on a floor of 200. Both sizes must be at least 1, since front and back need an
// element.
std::vector<std::string> openFloor(int width, int height) {
  std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
  for (auto& r : rows) r.front() = r.back() = '#';
  rows.front() = rows.back() = std::string(static_cast<std::size_t>(width), '#');
  return rows;
}

void BM_BossLootRoll(benchmark::State& state) {
  loadCatalogs();
  testing::TestWorld t;
  t.addFloor(1, openFloor(40, 40));
  HeadlessDungeonState& w = *t.world;
  // Two rows of four, on tiles 18 to 21 across and 18 to 19 down, close to the boss on tile 20,
  // 20.
  for (int i = 0; i < 8; ++i) t.addActor("p" + std::to_string(i), 1, 18 + i % 4, 18 + i / 4);
  std::int64_t chests = 0;
  for (auto _ : state) {
    HeadlessMonsterSnapshot m;
    m.creatureId = m.spriteId = 60;
    m.floorId = 1;
    m.x = m.y = 20 * 16;
    m.hp = m.maxHp = 50000;
    const HeadlessMonsterSnapshot& boss = w.spawnMonster(m);
    // Equal damage from all eight, so each counts as a contributor. The kill is not simulated: the
    // event below is made by hand and names p0 as the killer.
    for (int i = 0; i < 8; ++i) BossChestAuthority::noteMonsterDamage(w, boss.entityId, "p" + std::to_string(i), 7000);
    auto events = applyMonsterDeathLoot(w, EntityKilledEvent{boss.entityId, "p0", 0, 60});
    benchmark::DoNotOptimize(events);
    // The boss and its chests are removed inside the loop, so that the world does not fill with
    // them and slow later iterations.
    w.unregisterMonster(boss.entityId);
    w.bossChests.clear();
    ++chests;
  }
  state.SetItemsProcessed(chests);
}
BENCHMARK(BM_BossLootRoll);

// 10,000 piles spread over a 200 x 200 floor, placed over the last ten
// minutes; each of 100 ticks five players pull what lies around them and
// five pick up beside them; the expiry walk runs once in the hundred.
void BM_TenThousandPilesHundredTicks(benchmark::State& state) {
  loadCatalogs();
  std::int64_t ticks = 0;
  for (auto _ : state) {
    // The ticks use up piles, so each iteration builds a fresh world, untimed. The seeds are
    // fixed, so each one starts from the same piles.
    state.PauseTiming();
    // The world is given pointers to these and to the clock. They are declared before the harness
    // so that they are destroyed after it.
    SeededRandom random(1), loot(2), weather(3);
    ManualClock clock;
    HeadlessWorldSimHarness harness(std::make_unique<HeadlessDungeonState>(
        WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock}));
    HeadlessDungeonState& w = harness.world();
    const CachedFloorMap map = testing::drawnFloor(openFloor(200, 200));
    w.collision.registerFloor(1, map, {});
    w.authority.registerFloor(1, map, {});
    // Set to 600 so that the placing times drawn below, 0 to 599, all lie in the past.
    w.lootClockSeconds = 600;
    SeededRandom place(7);
    for (int i = 0; i < 10'000; ++i) {
      GroundLootSnapshot s;
      s.lootKey = w.nextLootKey();
      s.floorId = 1;
      s.tileX = 1 + place.nextInt(198);
      s.tileY = 1 + place.nextInt(198);
      s.placedAtSimSeconds = static_cast<double>(place.nextInt(600));
      // A third each of currency, ore and group 1 blades: 3334, 3333 and 3333 piles.
      if (i % 3 == 0) {
        s.itemClassId = 2151;
        s.isCurrency = true;
        s.currencyAmount = s.gold = 1 + place.nextInt(100);
      } else {
        s.itemClassId = i % 3 == 1 ? 800 : 1100 + place.nextInt(20);
      }
      w.placeLoot(s);
    }
    // A grid of five by five, 40 tiles apart from tile 8. The first five are moved and pull, the
    // last five stay on row 168 and pick up, and the fifteen between only stand there.
    for (int p = 0; p < 25; ++p) {
      w.addActor(HeadlessActor("p" + std::to_string(p), 1, (8 + (p % 5) * 40) * 16.0, (8 + (p / 5) * 40) * 16.0));
    }
    // Starts at 55.01 s. At 0.05 s a tick it holds 59.96 after 99 ticks and 60.01 after the
    // hundredth, so the walk falls on the last tick; the extra 0.01 keeps rounding from pushing it
    // past the end.
    w.lootExpiryAccumulator = 60 - 100 * 0.05 + 0.01;
    state.ResumeTiming();
    for (int tick = 0; tick < 100; ++tick) {
      for (int p = 0; p < 5; ++p) {
        HeadlessActor* a = w.actorState("p" + std::to_string(p));
        // The remainder keeps both coordinates within 2 to 197, inside the walls. Each tick shifts
        // a player 13 tiles across and 7 down, wrapping round, so it pulls from new ground: player
        // 1 at tick 10 is on 169, 125.
        w.upsertActorPose(a->id, 1, (2 + (p * 37 + tick * 13) % 196) * 16.0, (2 + (p * 53 + tick * 7) % 196) * 16.0);
        a->inventory.clear();  // an emptied bag takes all it finds
        benchmark::DoNotOptimize(harness.submit(PullLootIntent{a->id}));
      }
      for (int p = 20; p < 25; ++p)
        benchmark::DoNotOptimize(harness.submit(PickupNearbyLootIntent{"p" + std::to_string(p)}));
      benchmark::DoNotOptimize(harness.tick());
      ++ticks;
    }
    state.counters["piles_left"] = static_cast<double>(w.groundLoot.size());
  }
  // Counts ticks, so the rate is ticks a second, while the reported time of an iteration covers a
  // hundred of them.
  state.SetItemsProcessed(ticks);
}
BENCHMARK(BM_TenThousandPilesHundredTicks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
