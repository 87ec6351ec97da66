/*
 * Pins down how completion rewards are gathered into one pool, how an item is drawn from a pool
 * and how a bonus gem is rolled. Groups and unique ids come from lambdas over small local tables,
 * and the rolls use seeded generators.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "dungeon/dungeon_class.h"
#include "dungeon/dungeon_rewards.h"
#include "sim/core/random.h"

namespace quill::sim {
namespace {

TEST(DungeonRewards, ThePoolListsItemsThenPlainGroupsThenUniqueGroupsOnce) {
  DungeonClassDef c;
  c.completionRewardItemIds = {101, 0, 7};
  c.completionRewardGroups = {7, 9};
  c.completionRewardUniqueGroups = {3};
  const std::map<std::int64_t, std::vector<std::int64_t>> groups = {{7, {7, 70, 71}}, {9, {90, 101}}, {3, {30, 70}}};
  const std::set<std::int64_t> unique = {71, 30};
  const RewardPoolLookup lookup{[&](std::int64_t g) { return groups.at(g); },
                                [&](std::int64_t id) { return unique.contains(id); }};
  // The 0 is dropped, and an id keeps its first place: 7 and 101 turn up again in groups 7 and 9
  // but are not added twice. 71 is unique, so plain group 7 does not yield it, while unique group
  // 3 does yield 30.
  EXPECT_EQ(expandedCompletionRewardPool(c, lookup), (std::vector<std::int64_t>{101, 7, 70, 90, 30}));
}

TEST(DungeonRewards, ItemChoicesTable) {
  SeededRandom random(5);
  EXPECT_TRUE(DungeonRewards::rollItemChoices({}, random).empty());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(DungeonRewards::rollItemChoices({42}, random), (std::vector<std::int64_t>{42}));
  const std::vector<std::int64_t> pool = {1, 2, 3, 4, 5};
  std::set<std::int64_t> seen;
  for (int i = 0; i < 200; ++i) {
    const auto got = DungeonRewards::rollItemChoices(pool, random);
    ASSERT_EQ(got.size(), 1u);
    seen.insert(got.front());
  }
  // An even draw would miss one of five ids in 200 rolls with a chance of about 5 * 0.8^200, so a
  // gap here means an id cannot be drawn.
  EXPECT_EQ(seen.size(), pool.size());
  // Only a pool of weapons goes to the weighted pick.
  const WeaponRewardPick pick{[](std::int64_t id) { return id > 2; },
                              [](const std::vector<std::int64_t>& w, Random&) { return w.back(); }};
  EXPECT_EQ(DungeonRewards::rollItemChoices({3, 4, 5}, random, &pick), (std::vector<std::int64_t>{5}));
  for (int i = 0; i < 20; ++i) EXPECT_NE(DungeonRewards::rollItemChoices({1, 2, 5}, random, &pick).front(), 0);
}

TEST(DungeonRewards, BonusGemsFollowTheChance) {
  SeededRandom random(9);
  int gems = 0;
  for (int i = 0; i < 50; ++i) {
    const auto always = DungeonRewards::rollBonusGem({8504, 8505}, 1.0, random);
    ASSERT_TRUE(always);
    EXPECT_TRUE(*always == 8504 || *always == 8505);
    EXPECT_FALSE(DungeonRewards::rollBonusGem({8504}, 0.0, random));
    EXPECT_FALSE(DungeonRewards::rollBonusGem({}, 1.0, random));
    gems += DungeonRewards::rollBonusGem({8504}, 0.5, random) ? 1 : 0;
  }
  // Fifty rolls at 0.5 average 25 gems; 11 to 39 pass.
  EXPECT_GT(gems, 10);
  EXPECT_LT(gems, 40);
}

}  // namespace
}  // namespace quill::sim
