// The forge's skin lines as the pack's items make them: their keys, their
// looks by rank and rarity, the pictures each class wears by gear group, and
// what an unlocked set counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "quests/content_world.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"

namespace quill::sim {
namespace {

// Only tests that read the pack's lines use this fixture; the rarity and quota tests below work on
// plain numbers and need no content.
class ForgeSkinLines : public testing::ContentWorld {};

TEST(ForgeSkinRarities, ARankTakesItsRarityFromItsPlaceInTheLine) {
  using R = ForgeSkinRarity;
  struct Case {
    // The number of looks in the line, the default one included.
    std::int64_t looks;
    std::vector<R> expected;
  };
  // The ends are set first and the steps between fill up with length. Two looks end at rare, three
  // reach legendary at rank 2, five use each rarity once, and a sixth look repeats legendary.
  const std::vector<Case> cases = {
      {1, {R::common}},
      {2, {R::common, R::rare}},
      {3, {R::common, R::rare, R::legendary}},
      {4, {R::common, R::rare, R::epic, R::legendary}},
      {5, {R::common, R::uncommon, R::rare, R::epic, R::legendary}},
      {6, {R::common, R::uncommon, R::rare, R::epic, R::legendary, R::legendary}},
  };
  for (const Case& c : cases) {
    std::vector<R> got;
    // The second argument is the highest rank, not the count, so a line of five looks passes 4.
    for (std::int64_t rank = 0; rank < c.looks; ++rank) got.push_back(ForgeSkins::rarityFor(rank, c.looks - 1));
    EXPECT_EQ(got, c.expected) << c.looks << " looks";
  }
  // A negative rank, such as the -1 that rankOf gives for a foreign look, counts as common.
  EXPECT_EQ(ForgeSkins::rarityFor(-1, 4), R::common);
  EXPECT_DOUBLE_EQ(ForgeSkins::chanceFor(R::uncommon, 2.5), 1.0) << "capped";
  EXPECT_DOUBLE_EQ(ForgeSkins::chanceFor(R::legendary, 1), 0.06);
  // A common look has no chance to raise, so even a multiplier of 3 leaves it at zero.
  EXPECT_DOUBLE_EQ(ForgeSkins::chanceFor(R::common, 3), 0.0);
}

TEST(ForgeLookQuotas, LookOnlyPicturesSpreadOverTheGearGroupsByWeight) {
  struct Case {
    std::int64_t count;
    // Indexed by gear group. Slot 0 belongs to no group and stays zero in each case.
    std::array<std::int64_t, 9> expected;
  };
  // The weights are the group numbers, which add up to 36, so 36 pictures give group g exactly g
  // of them. A single picture goes to group 8, the heaviest, and eight pictures give one to each
  // group.
  const std::vector<Case> cases = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {8, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
      {36, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    const std::array<std::int64_t, 9> got = ForgeCrafting::customLookQuotas(c.count);
    EXPECT_EQ(got, c.expected) << c.count;
    // The shares must add up to the count again, so that rounding neither loses a picture nor
    // invents one.
    std::int64_t sum = 0;
    for (const std::int64_t q : got) sum += q;
    EXPECT_EQ(sum, c.count);
  }
}

TEST_F(ForgeSkinLines, EachLineHoldsItsClassesLooksOfOneGroupWeakestFirst) {
  const std::vector<ForgeSkinLine>& lines = ForgeSkins::lines();
  ASSERT_FALSE(lines.empty());
  std::set<std::string> keys;
  std::int64_t unlockable = 0;
  for (const ForgeSkinLine& line : lines) {
    ASSERT_NE(line.craftClass, nullptr);
    // insert reports false for a key already present, which exposes two lines sharing a key.
    EXPECT_TRUE(keys.insert(line.key()).second) << line.key() << " twice";
    EXPECT_EQ(ForgeSkins::lineByKey(line.key()), &line);
    EXPECT_GE(line.group, 1);
    EXPECT_LE(line.group, 8);
    ASSERT_FALSE(line.itemIds.empty()) << line.key();
    // The default look is free, so each line adds one less than its number of looks to the total
    // compared at the end.
    unlockable += static_cast<std::int64_t>(line.itemIds.size()) - 1;
    // These three classes are split further by armour subclass, so their lines carry one and their
    // keys name it before the group.
    const bool piece =
        line.craftClass->key == "helmet" || line.craftClass->key == "trousers" || line.craftClass->key == "boots";
    EXPECT_EQ(line.subclass.has_value(), piece) << line.key();
    if (piece) {
      // A piece line short of looks of its own borrows from the groups below, up to three.
      const std::string expectedStart =
          std::string(line.craftClass->key) + "." + std::string(armorSubclassName(*line.subclass)) + ":";
      EXPECT_TRUE(line.key().starts_with(expectedStart)) << line.key();
    } else {
      EXPECT_EQ(line.key(), std::string(line.craftClass->key) + ":" + std::to_string(line.group));
    }
    // Every look of the line is a picture its class wears.
    const auto& looks = ForgeCrafting::lookGroups(*line.craftClass);
    for (const std::int64_t id : line.itemIds) {
      // Each row pairs a look id with the gear group the picture belongs to.
      const auto it = std::find_if(looks.begin(), looks.end(), [id](const auto& row) { return row.first == id; });
      ASSERT_NE(it, looks.end()) << id << " in " << line.key();
      if (piece) {
        // A borrowed look comes from a lower group, so the upper bound is all that can be checked
        // here.
        EXPECT_LE(it->second, line.group) << line.key();
      } else {
        EXPECT_EQ(it->second, line.group) << "a weapon or body line is never filled up: " << line.key();
      }
    }
    EXPECT_EQ(line.rankOf(line.itemIds.front()), 0);
    EXPECT_EQ(line.rankOf(-5), -1);
  }
  EXPECT_EQ(ForgeSkins::unlockableCount(), unlockable);
}

TEST_F(ForgeSkinLines, OnlyTheLooksOfTheSetAreUnlockedBesideEveryDefaultLook) {
  const ForgeSkinLine* line = nullptr;
  // Three looks are the least that show a default, an unlocked and a still locked look side by
  // side.
  for (const ForgeSkinLine& l : ForgeSkins::lines()) {
    if (l.itemIds.size() >= 3) {
      line = &l;
      break;
    }
  }
  ASSERT_NE(line, nullptr) << "the pack has a line of three looks";
  const std::int64_t first = line->itemIds[0];
  const std::int64_t second = line->itemIds[1];
  const std::int64_t third = line->itemIds[2];
  const std::set<std::int64_t> none;
  const std::set<std::int64_t> one{line->skinKeyOf(second)};
  EXPECT_TRUE(ForgeSkins::isUnlocked(none, *line, first)) << "the default look needs no key";
  EXPECT_FALSE(ForgeSkins::isUnlocked(none, *line, second));
  EXPECT_TRUE(ForgeSkins::isUnlocked(one, *line, second));
  EXPECT_FALSE(ForgeSkins::isUnlocked(one, *line, third));
  // An id outside the line is refused, even with a set that unlocks something else.
  EXPECT_FALSE(ForgeSkins::isUnlocked(one, *line, 987654)) << "not a look of the line";
  // The default look is usable but not counted, so an empty set counts zero.
  EXPECT_EQ(ForgeSkins::unlockedIn(*line, none), 0);
  EXPECT_EQ(ForgeSkins::unlockedIn(*line, one), 1);
  // The key puts the group in front of the look id: group 3 and look 123 make 300123. The same
  // picture therefore has a different key in another group's line.
  EXPECT_EQ(line->skinKeyOf(second), line->group * 100000 + second);
}

}  // namespace
}  // namespace quill::sim
