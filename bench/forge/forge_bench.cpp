// Matching a full bag offered to the crucible against every craft class, the
// craft checks of every pattern against a bag, the Holy Forge's recipe match
// of each kind of offering drawn from a whole bag, and one enhancement roll,
// over the content pack. Goal: under 50 microseconds each.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_crucible_plan.h"
#include "sim/forge/enhance_authority.h"
#include "sim/forge/holy_forge_crucible.h"
#include "sim/items/item_instance_ids.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

const CoopWorldContent& loadPack() {
  static const CoopWorldContent content = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    return loadCoopWorldContent(&bundle);
  }();
  return content;
}

bool roomy(const void*, const ForgeCost&) {
  return true;
}

// A bag of 25 rows: the materials of a gear group one craft in several
// stacks, runes, essences and soul shards.
std::vector<ForgeIngredient> fullOffering() {
  const std::pair<std::int64_t, std::int64_t> rows[] = {
      {10021, 3}, {10021, 3}, {10001, 5}, {10001, 5}, {10001, 4}, {10004, 4}, {10004, 3}, {10007, 4}, {10007, 3},
      {8601, 5},  {8601, 10}, {10014, 1}, {10017, 1}, {8536, 2},  {10011, 1}, {10001, 1}, {10004, 1}, {10007, 1},
      {10021, 1}, {8536, 1},  {10014, 1}, {10017, 1}, {10001, 2}, {10004, 2}, {10007, 2}};
  std::vector<ForgeIngredient> out;
  std::int64_t index = 0;
  for (const auto& [id, n] : rows) out.push_back(ForgeIngredient{index++, id, "", n});
  return out;
}

void BM_CrucibleMatchesAFullBagForEveryClass(benchmark::State& state) {
  loadPack();
  const std::vector<ForgeIngredient> offering = fullOffering();
  const std::vector<std::int64_t> patterns = ForgeCrafting::baseRecipeIds();
  const ForgeCodexSet codex(patterns.begin(), patterns.end());
  for (auto _ : state) {
    const auto materials = ForgeCrucible::materialsOf(offering);
    for (const ForgeCraftClass& c : ForgeCraftClass::values()) {
      const std::vector<std::int64_t> templates = ForgeCrafting::templatesFor(c, 1);
      const ForgeCruciblePlan plan = ForgeCrucible::plan(
          *materials,
          ForgeCrucibleChoice{std::string(c.key), templates.empty() ? 0 : templates.front(), 0, "Iron Wolf"},
          ForgeCrucibleActor{&codex, 100000, &roomy, nullptr});
      benchmark::DoNotOptimize(plan);
    }
  }
}
BENCHMARK(BM_CrucibleMatchesAFullBagForEveryClass)->Unit(benchmark::kMicrosecond);

std::int64_t offered(const void*, std::int64_t) {
  return 500;
}

void BM_CraftChecksOfEveryPattern(benchmark::State& state) {
  loadPack();
  const std::vector<std::int64_t> patterns = ForgeCrafting::baseRecipeIds();
  const ForgeCodexSet codex(patterns.begin(), patterns.end());
  for (auto _ : state) {
    for (const std::int64_t recipe : patterns) {
      const ForgeCraftClass* c = ForgeCrafting::craftClassOfRecipe(recipe);
      if (c == nullptr) continue;
      const std::vector<std::int64_t> templates =
          ForgeCrafting::templatesFor(*c, ForgeCrafting::patternGearGroup(recipe));
      const auto block = ForgeCrafting::craftBlock(
          codex, ForgeCraftRequest{recipe, templates.empty() ? 0 : templates.front(), std::nullopt, "Iron Wolf"},
          100000, &offered, nullptr, &roomy, nullptr);
      benchmark::DoNotOptimize(block);
    }
  }
}
BENCHMARK(BM_CraftChecksOfEveryPattern)->Unit(benchmark::kMicrosecond);

// A bag of 25 rows holding gear, jewels, soul shards, crystals, runes and
// relics; each offering is a set of its rows, as the crucible screen builds
// them while the player drags items in.
struct BagRow {
  std::int64_t classId, count, level;
};
constexpr BagRow kBag[] = {
    {601, 1, 9},   {8700, 1, 0},  {8715, 1, 0},  {9657, 1, 0},  {9657, 1, 0},  {8504, 40, 0}, {8505, 40, 0},
    {8536, 30, 0}, {9600, 5, 0},  {9603, 3, 0},  {9604, 2, 0},  {8601, 60, 0}, {8602, 60, 0}, {10001, 9, 0},
    {600, 1, 3},   {602, 1, 11},  {8701, 1, 5},  {291, 50, 0},  {290, 50, 0},  {9602, 1, 0},  {10004, 9, 0},
    {10007, 9, 0}, {8607, 10, 0}, {603, 1, 0},   {604, 1, 0}};

ForgeIngredient rowOf(std::int64_t index, std::int64_t count) {
  const BagRow& r = kBag[index];
  ForgeIngredient i;
  i.inventoryIndex = index;
  i.itemClassId = r.classId;
  i.itemInstanceId = "itm_" + std::string(30, '0') + (index < 10 ? "0" : "") + std::to_string(index);
  i.count = count;
  i.enhanceLevel = r.level;
  return i;
}

std::vector<std::vector<ForgeIngredient>> offeringsOfTheBag() {
  return {
      {rowOf(0, 1), rowOf(5, 5), rowOf(6, 4)},                              // tempering
      {rowOf(0, 1), rowOf(6, 1)},                                           // reforge
      {rowOf(1, 1), rowOf(9, 1)},                                           // shard socketing
      {rowOf(8, 3), rowOf(13, 2)},                                          // sigil binding
      {rowOf(3, 1), rowOf(4, 1)},                                           // life-ring fusion
      {rowOf(2, 1), rowOf(11, 4), rowOf(5, 5), rowOf(6, 5)},                // attunement
      {rowOf(15, 1), rowOf(5, 11), rowOf(6, 11)},                           // tempering at 11
      {rowOf(0, 1), rowOf(1, 1), rowOf(5, 3), rowOf(7, 2), rowOf(8, 1),     // nothing: two pieces
       rowOf(11, 2), rowOf(12, 2), rowOf(13, 1), rowOf(17, 4), rowOf(18, 4), rowOf(20, 1), rowOf(21, 1)},
  };
}

void BM_HolyForgeMatchesEachOfferingOfABag(benchmark::State& state) {
  loadPack();
  const auto offerings = offeringsOfTheBag();
  const auto which = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    const auto m = HolyForgeCrucible::match(offerings[which]);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_HolyForgeMatchesEachOfferingOfABag)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// One gem roll through the authority on a world holding the hero: the row
// lookups, the roll and the bag's change event.
void BM_EnhancementRoll(benchmark::State& state) {
  const CoopWorldContent& content = loadPack();
  SeededRandom random(5), loot(6), weather(7);
  ManualClock clock;
  auto world = HeadlessDungeonState::fromContent(
      content, WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock});
  HeadlessActor& hero = world->addActor(HeadlessActor("hero", 100, 92 * 16.0, 97 * 16.0));
  for (const BagRow& r : kBag) {
    HeadlessInventoryEntry e;
    e.itemInstanceId = ItemInstanceIds::generate();
    e.itemClassId = r.classId;
    e.count = r.count;
    e.enhanceLevel = r.level;
    hero.inventory.push_back(e);
  }
  const EnhanceItemIntent intent{"hero", 6, 16, std::nullopt, hero.inventory[6].itemInstanceId,
                                 hero.inventory[16].itemInstanceId, "soul"};
  for (auto _ : state) {
    hero.inventory[6].count = 40;
    hero.inventory[16].enhanceLevel = 5;
    const auto events = EnhanceAuthority::applyEnhanceItem(intent, *world);
    benchmark::DoNotOptimize(events);
  }
}
BENCHMARK(BM_EnhancementRoll)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill::sim


BENCHMARK_MAIN();
