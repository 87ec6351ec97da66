// The loadout of a full tree (built and cached) and the level curve both ways at the cap.
#include <benchmark/benchmark.h>

#include "sim/progression/progress_curves.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"

namespace quill::sim {
namespace {

// Every node of the tree at its limit (5 on nodes without one): the largest
// allocation a tree can hold, exclusive paths aside.
SkillPointMap fullTree(const SkillTree& tree) {
  SkillPointMap points;
  for (const SkillNode& n : tree.nodes) points.insert_or_assign(n.id, n.maxRank.value_or(5));
  return points;
}

void BM_LoadoutBuildFullTree(benchmark::State& state) {
  const SkillTree& tree = *SkillTrees::forClassId("swordsman");
  const SkillPointMap points = fullTree(tree);
  for (auto _ : state) benchmark::DoNotOptimize(SkillTrees::buildLoadout(tree, points));
  state.SetLabel(std::to_string(points.size()) + " nodes");
}
BENCHMARK(BM_LoadoutBuildFullTree);

void BM_LoadoutCachedFullTree(benchmark::State& state) {
  const SkillAllocation allocation(fullTree(*SkillTrees::forClassId("swordsman")));
  for (auto _ : state) benchmark::DoNotOptimize(SkillTrees::loadout("swordsman", allocation));
}
BENCHMARK(BM_LoadoutCachedFullTree);

void BM_LoadoutAfterEachChange(benchmark::State& state) {
  SkillAllocation allocation(fullTree(*SkillTrees::forClassId("swordsman")));
  std::int64_t n = 0;
  for (auto _ : state) {
    allocation.set("soldiers_constitution", ++n);
    benchmark::DoNotOptimize(SkillTrees::loadout("swordsman", allocation));
  }
}
BENCHMARK(BM_LoadoutAfterEachChange);

void BM_LevelFromExperienceAtCap(benchmark::State& state) {
  const std::int64_t xp = CharacterProgress::experienceForLevel(ProgressCurves::kMaxLevel) - 1;
  for (auto _ : state) benchmark::DoNotOptimize(CharacterProgress::levelFromExperience(xp));
}
BENCHMARK(BM_LevelFromExperienceAtCap);

void BM_ExperienceForLevelAtCap(benchmark::State& state) {
  std::int64_t level = ProgressCurves::kMaxLevel;
  for (auto _ : state) {
    benchmark::DoNotOptimize(level);
    benchmark::DoNotOptimize(CharacterProgress::experienceForLevel(level));
  }
}
BENCHMARK(BM_ExperienceForLevelAtCap);

// The loop the table replaced, for comparison.
void BM_LevelFromExperienceStepLoop(benchmark::State& state) {
  const std::int64_t xp = CharacterProgress::experienceForLevel(ProgressCurves::kMaxLevel) - 1;
  for (auto _ : state) {
    std::int64_t threshold = ProgressCurves::characterStepXp(0);
    std::int64_t level = 1;
    while (level < ProgressCurves::kMaxLevel && xp >= threshold) {
      threshold += ProgressCurves::characterStepXp(level);
      ++level;
    }
    benchmark::DoNotOptimize(level);
  }
}
BENCHMARK(BM_LevelFromExperienceStepLoop);

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
