// The level curve both ways, the vitals that follow from a level and the walk speed.
#include "sim/progression/progress_curves.h"

#include <gtest/gtest.h>

#include <limits>

#include "sim/progression/character_vitals.h"

namespace quill::sim {
namespace {

TEST(ProgressCurves, StepExperienceTable) {
  // Step n is the cost of going from level n + 1 to n + 2, so step 0 costs the 20 points between
  // levels 1 and 2. Negative steps count as step 0.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{-5, 20}, {0, 20}, {1, 40}, {2, 75},
                                                         {3, 125}, {4, 190}, {5, 270}, {9, 740}};
  for (const auto& [n, xp] : cases) EXPECT_EQ(ProgressCurves::characterStepXp(n), xp) << n;
}

TEST(CharacterProgress, TotalExperienceAtReferenceLevels) {
  // Each total is the sum of the steps before it: level 4 needs 20 + 40 + 75 = 135. Level 1 and
  // anything below it need nothing.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{-3, 0},   {0, 0},      {1, 0},     {2, 20},
                                                         {3, 60},   {4, 135},    {5, 260},   {6, 450},
                                                         {10, 2160}, {20, 18335}, {50, 300860}};
  for (const auto& [level, xp] : cases) EXPECT_EQ(CharacterProgress::experienceForLevel(level), xp) << level;
}

TEST(CharacterProgress, RoundTripForEveryLevelUpToTheCap) {
  for (std::int64_t level = 2; level <= ProgressCurves::kMaxLevel; ++level) {
    const std::int64_t total = CharacterProgress::experienceForLevel(level);
    ASSERT_EQ(CharacterProgress::levelFromExperience(total), level);
    // A level's threshold belongs to that level, and one point less is still the level before.
    // Together the two checks pin the boundary exactly.
    ASSERT_EQ(CharacterProgress::levelFromExperience(total - 1), level - 1);
  }
}

TEST(CharacterProgress, TableAgreesWithTheStepSum) {
  std::int64_t total = 0;
  for (std::int64_t level = 2; level <= ProgressCurves::kMaxLevel; ++level) {
    // Reaching level 2 uses step 0, hence the offset of two. The running sum starts from level 1,
    // which costs nothing, and catches any drift between the stored totals and the step formula.
    total += ProgressCurves::characterStepXp(level - 2);
    ASSERT_EQ(CharacterProgress::experienceForLevel(level), total) << level;
  }
}

TEST(CharacterProgress, LevelFromSmallAndHugeTotals) {
  // Negative totals read as level 1, and the largest 64-bit total stops at level 10000 instead of
  // running past the curve.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {std::numeric_limits<std::int64_t>::min(), 1}, {-1, 1}, {0, 1}, {1, 1}, {19, 1}, {20, 2}, {59, 2}, {60, 3},
      {std::numeric_limits<std::int64_t>::max(), 10000}};
  for (const auto& [xp, level] : cases) EXPECT_EQ(CharacterProgress::levelFromExperience(xp), level) << xp;
  // Levels above the cap share its threshold, so asking for them is harmless to the total.
  EXPECT_EQ(CharacterProgress::experienceForLevel(20000), CharacterProgress::experienceForLevel(10000));
}

TEST(CharacterProgress, LevelProgressIsClampedWithinTheLevel) {
  EXPECT_DOUBLE_EQ(CharacterProgress::levelProgress(60, 3), 0.0);
  // Level 3 runs from 60 to 135, a span of 75. At 134 the share is 74 / 75, about 0.987, just
  // short of full.
  const double nearlyDone = CharacterProgress::levelProgress(134, 3);
  EXPECT_LT(nearlyDone, 1.0);
  EXPECT_GT(nearlyDone, 0.98);
  // A total that does not fit the level passed in is clamped: 5000 lies past level 3 and gives 1,
  // while 0 lies before it and gives 0.
  EXPECT_DOUBLE_EQ(CharacterProgress::levelProgress(5000, 3), 1.0);
  EXPECT_DOUBLE_EQ(CharacterProgress::levelProgress(0, 3), 0.0);
  // At the cap the next level has no more experience: full.
  EXPECT_DOUBLE_EQ(CharacterProgress::levelProgress(0, 10000), 1.0);
  EXPECT_EQ(CharacterProgress::clampExperience(-7), 0);
  EXPECT_EQ(CharacterProgress::clampExperience(7), 7);
}

TEST(CharacterProgress, WalkSpeed) {
  EXPECT_DOUBLE_EQ(CharacterProgress::walkSpeedMultiplierForLevel(1), 1.0);
  EXPECT_DOUBLE_EQ(CharacterProgress::walkSpeedMultiplierForLevel(0), 1.0);
  EXPECT_NEAR(CharacterProgress::walkSpeedMultiplierForLevel(40), 1.35, 1e-12);
  EXPECT_DOUBLE_EQ(CharacterProgress::naturalWalkSpeedPxPerSec(1, false, 0, 0, 0), 32.0);
  // Setting the flag multiplies the speed by 1.3: 32 * 1.3 = 41.6.
  EXPECT_NEAR(CharacterProgress::naturalWalkSpeedPxPerSec(1, true, 0, 0, 0), 41.6, 1e-9);
  // The base is cut to 200 before the percentages; the result never passes 500.
  EXPECT_DOUBLE_EQ(CharacterProgress::naturalWalkSpeedPxPerSec(1, false, 1000, 0, 0), 200.0);
  // The order matters: 1000 extra is first cut to 200, and only then do 50 percent make it 300.
  // Cutting last would give 500.
  EXPECT_DOUBLE_EQ(CharacterProgress::naturalWalkSpeedPxPerSec(1, false, 1000, 50, 0), 300.0);
  EXPECT_DOUBLE_EQ(CharacterProgress::naturalWalkSpeedPxPerSec(1, true, 1000, 100, 100), 500.0);
  EXPECT_DOUBLE_EQ(CharacterProgress::naturalWalkSpeedPxPerSec(1, false, -1000, 0, 0), 0.0);
  // A value that is not a number ends as standing still, so it can't spread into positions through
  // the speed.
  EXPECT_DOUBLE_EQ(CharacterProgress::naturalWalkSpeedPxPerSec(1, false, std::numeric_limits<double>::quiet_NaN(), 0, 0),
                   0.0);
}

TEST(CharacterVitals, BaseVitalsWithoutSkills) {
  // Hit points start at 150 and grow by 10 a level: ten levels later they are 250. Level 0 counts
  // as level 1.
  EXPECT_EQ(CharacterVitals::maxHitPointsFor(1), 150);
  EXPECT_EQ(CharacterVitals::maxHitPointsFor(0), 150);
  EXPECT_EQ(CharacterVitals::maxHitPointsFor(11), 250);
  // Both the class and the allocation may be missing; then only the base counts, 50 mana plus 10
  // for each level after the first.
  EXPECT_EQ(CharacterVitals::maxManaFor(std::nullopt, 1, nullptr), 50);
  EXPECT_EQ(CharacterVitals::maxManaFor(std::nullopt, 11, nullptr), 150);
}

}  // namespace
}  // namespace quill::sim
