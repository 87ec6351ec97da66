// Matching a full bag offered to the crucible against every craft class, and
// the craft checks of every pattern against a bag, over the content pack.
// Goal: under 50 microseconds each.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_crucible_plan.h"

namespace quill::sim {
namespace {

void loadPack() {
  static const bool loaded = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    (void)loadCoopWorldContent(&bundle);
    return true;
  }();
  (void)loaded;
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

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
