// The point rules on the real trees: earning, blocking, resetting, encoding and repair.
#include "sim/progression/skill_tree.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/items/unique_weapon_ability.h"
#include "sim/progression/character_vitals.h"
#include "sim/progression/skill_loadout.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

TEST(SkillTreeRules, PointsEarnedByLevel) {
  // One point is earned for every five full levels: 9 / 5 gives 1 and 10000 / 5 gives 2000. Levels
  // below 5, negative ones included, earn none.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{-3, 0}, {0, 0}, {1, 0}, {4, 0},
                                                         {5, 1},  {9, 1}, {10, 2}, {10000, 2000}};
  for (const auto& [level, points] : cases) EXPECT_EQ(SkillTreeRules::earnedPoints(level), points) << level;
  // Level 5 earns one point and four are spent; the result stops at 0 and does not become -3.
  EXPECT_EQ(SkillTreeRules::availablePoints(5, {{"a", 4}}), 0);
  // Only positive entries count as spent, so the -5 neither lowers the sum nor hides points spent
  // elsewhere.
  EXPECT_EQ(SkillTreeRules::spentPoints({{"a", 2}, {"b", 0}, {"c", -5}}), 2);
  // The sum saturates at the 64-bit maximum, and so does the price computed from it below.
  // Wrapping would make a huge allocation look free.
  EXPECT_EQ(SkillTreeRules::spentPoints({{"a", INT64_MAX}, {"b", 7}}), INT64_MAX);
  EXPECT_EQ(SkillTreeRules::resetCostGold({{"a", INT64_MAX}}), INT64_MAX);
}

TEST(SkillTreeRules, BlockForInOrder) {
  struct Case {
    std::optional<std::string_view> classId;
    std::int64_t level;
    const char* nodeId;
    SkillPointMap allocation;
    // Empty means that the point may be placed.
    std::optional<SkillBlock> block;
  };
  // When several refusals apply, the order of the checks decides which one is reported. At level 0
  // a full leap is maxed, and at level 4 heavy_hands without leap is locked, although both also
  // lack points. A parent listed with 0 or -2 points does not open its child. At level 50 there
  // are 10 points, so 900 in the unlimited iron_hide ends in noPoints.
  const Case cases[] = {
      {std::nullopt, 50, "leap", {}, SkillBlock::noTree},
      {"none", 50, "leap", {}, SkillBlock::noTree},
      {"brawler", 50, "no_such_node", {}, SkillBlock::unknownNode},
      {"brawler", 50, "leap", {}, std::nullopt},
      {"brawler", 50, "ground_slam", {}, std::nullopt},
      {"brawler", 4, "leap", {}, SkillBlock::noPoints},
      {"brawler", 50, "leap", {{"leap", 1}}, SkillBlock::maxed},
      {"brawler", 0, "leap", {{"leap", 1}}, SkillBlock::maxed},
      {"brawler", 50, "ground_slam", {{"leap", 1}}, SkillBlock::otherBranch},
      {"brawler", 50, "enemy_pull", {{"leap", 1}}, SkillBlock::otherBranch},
      {"brawler", 50, "heavy_hands", {{"leap", 1}}, std::nullopt},
      {"brawler", 50, "heavy_hands", {}, SkillBlock::locked},
      {"brawler", 4, "heavy_hands", {}, SkillBlock::locked},
      {"brawler", 50, "heavy_hands", {{"leap", 0}}, SkillBlock::locked},
      {"brawler", 50, "heavy_hands", {{"leap", -2}}, SkillBlock::locked},
      // The trunk opens after either first point; open branches never clash with a path.
      {"brawler", 50, "iron_hide", {{"ground_slam", 1}}, std::nullopt},
      {"brawler", 50, "toughness", {{"leap", 1}, {"iron_hide", 1}}, std::nullopt},
      // A node without a limit is never maxed.
      {"brawler", 50, "iron_hide", {{"leap", 1}, {"iron_hide", 900}}, SkillBlock::noPoints},
      {"fireMage", 50, "arcane_wellspring", {}, std::nullopt},
      {"fireMage", 50, "mana_skin", {{"arcane_wellspring", 1}, {"quickened_flow", 1}, {"attunement", 1},
                                      {"flame_mastery", 1}}, SkillBlock::otherBranch},
      {"tank", 50, "leap", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The class may be missing, so the failure text needs a substitute for it.
    EXPECT_EQ(SkillTreeRules::blockFor(c.classId, c.level, c.nodeId, c.allocation), c.block)
        << c.classId.value_or("-") << " " << c.nodeId;
  }
}

TEST(SkillTreeRules, BlockMessagesAndNames) {
  EXPECT_EQ(skillBlockMessage(SkillBlock::otherBranch),
            "You already follow the other path. Reset your skills to change it.");
  EXPECT_EQ(skillBlockMessage(SkillBlock::noPoints), "You have no skill points left.");
  EXPECT_EQ(skillResetBlockMessage(SkillResetBlock::notEnoughGold), "You cannot afford that.");
  // The names carry the type in front of the value, so the names of the two enums can't be
  // confused with each other.
  EXPECT_EQ(skillBlockName(SkillBlock::locked), "SkillBlock.locked");
  EXPECT_EQ(skillResetBlockName(SkillResetBlock::nothingSpent), "SkillResetBlock.nothingSpent");
}

TEST(SkillTreeRules, ResetCostAndRefusals) {
  const SkillPointMap three{{"leap", 1}, {"iron_hide", 2}};
  // A reset costs 10000 gold for each point spent: 1 + 2 points make 30000. Holding exactly that
  // sum is enough, and one gold less is refused.
  EXPECT_EQ(SkillTreeRules::resetCostGold(three), 30000);
  EXPECT_EQ(SkillTreeRules::resetBlockFor(29999, three), SkillResetBlock::notEnoughGold);
  EXPECT_EQ(SkillTreeRules::resetBlockFor(30000, three), std::nullopt);
  EXPECT_EQ(SkillTreeRules::resetBlockFor(1'000'000, {}), SkillResetBlock::nothingSpent);
  // Having entries is not the same as having spent: a zero entry leaves nothing to reset, however
  // much gold there is.
  EXPECT_EQ(SkillTreeRules::resetBlockFor(1'000'000, {{"leap", 0}}), SkillResetBlock::nothingSpent);
}

TEST(SkillTreeRules, EncodeDropsEmptyEntriesAndSortsKeys) {
  const SkillPointMap encoded = SkillTreeRules::encode({{"toughness", 1}, {"clarity", 0}, {"endless_vigor", 2}});
  EXPECT_EQ(encoded, (SkillPointMap{{"endless_vigor", 2}, {"toughness", 1}}));
  // The order is checked on its own because the map does not sort by itself: trunkPoints, tested
  // further down, begins with iron_hide although it also holds ground_slam.
  EXPECT_EQ(encoded.begin()->first, "endless_vigor");
  EXPECT_EQ(SkillTreeRules::encodeJson({{"b", 1}, {"a", 2}, {"c", -1}}).dump(), R"({"a":2,"b":1})");
}

SkillPointMap sanitizeJson(const char* classId, std::int64_t level, const char* json) {
  // Json is the ordered variant, so entries reach the repair in the order of the text. A sorting
  // type would make both tie cases below look the same to it.
  return SkillTreeRules::sanitize(classId, level, Json::parse(json));
}

// Points are added up for each exclusive path, not only compared at its first node: heavy_hands
// counts for leap, making 1 + 2 = 3.
TEST(SkillTreeRules, RepairKeepsTheBiggerExclusivePath) {
  // Leap side 3 points against Ground Slam's 1.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"ground_slam": 1, "leap": 1, "heavy_hands": 2})"),
            (SkillPointMap{{"leap", 1}, {"heavy_hands", 2}}));
  // A tie keeps the path met first.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"ground_slam": 1, "leap": 1})"), (SkillPointMap{{"ground_slam", 1}}));
  // The same two points in the other order keep the other path, so the order of a save is part of
  // its meaning here.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"leap": 1, "ground_slam": 1})"), (SkillPointMap{{"leap", 1}}));
}

TEST(SkillTreeRules, RepairCleansValues) {
  // Values above a node's limit are cut and not dropped: toughness goes from 7 to 5.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"leap": 1, "iron_hide": 1, "toughness": 7})"),
            (SkillPointMap{{"leap", 1}, {"iron_hide", 1}, {"toughness", 5}}));
  // Text is not read as a number, so iron_hide disappears; 2.9 is cut to 2 and the unknown node is
  // left out.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"leap": 1, "iron_hide": "3", "heavy_hands": 2.9, "nope": 4})"),
            (SkillPointMap{{"leap", 1}, {"heavy_hands", 2}}));
  // The negative leap is dropped first, and heavy_hands then goes too because nothing connects it
  // to a root.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"leap": -1, "heavy_hands": 1})"), SkillPointMap{});
  // The value is far outside the 64-bit range, where a plain conversion would be undefined, so it
  // must be limited before it becomes an integer. The node's limit then makes it 1.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"leap": 1e300})"), (SkillPointMap{{"leap", 1}}));
  // Anything but an object, and any class without a tree, repairs to an empty allocation and does
  // not raise an error.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"([1, 2])"), SkillPointMap{});
  EXPECT_EQ(sanitizeJson("none", 50, R"({"leap": 1})"), SkillPointMap{});
  // Neither true nor null counts as a point, although true could be converted to 1.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"leap": true, "ground_slam": null})"), SkillPointMap{});
}

// iron_hide falls as well in the first case: the trunk needs leap or ground_slam, and neither is
// held.
TEST(SkillTreeRules, RepairDropsNodesCutOffFromTheRoots) {
  // heavy_hands hangs from leap, which is not held; its child goes with it.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"heavy_hands": 2, "crater_1": 1, "iron_hide": 2})"), SkillPointMap{});
  // Order in the save does not matter for the connection.
  EXPECT_EQ(sanitizeJson("brawler", 50, R"({"crater_1": 1, "heavy_hands": 1, "leap": 1})"),
            (SkillPointMap{{"crater_1", 1}, {"heavy_hands", 1}, {"leap", 1}}));
}

TEST(SkillTreeRules, RepairTrimsToTheBudgetFromTheLastPlacedNodes) {
  // 12 points at level 40 (budget 8): the leap chain's tip gives way first.
  const SkillPointMap repaired = sanitizeJson(
      "brawler", 40, R"({"leap": 1, "heavy_hands": 3, "crater_1": 1, "hobble_1": 1, "iron_hide": 6})");
  // Four of the 12 points must go: hobble_1 and crater_1 give up one each and heavy_hands drops
  // from 3 to 1. The trunk's six points in iron_hide stay untouched.
  EXPECT_EQ(repaired, (SkillPointMap{{"leap", 1}, {"heavy_hands", 1}, {"iron_hide", 6}}));
  EXPECT_EQ(SkillTreeRules::spentPoints(repaired), 8);
  // A budget of nothing leaves nothing.
  EXPECT_EQ(sanitizeJson("brawler", 4, R"({"leap": 1})"), SkillPointMap{});
}

TEST(SkillTreeRules, TrimNeverDisconnects) {
  // The trimming step is called directly here, without the earlier repairs, so the allocation
  // passed in must already be connected and within the limits.
  const SkillTree& t = *SkillTrees::forClassId("brawler");
  // Trunk points sit before the path in placement order, yet leap (placed later) cannot go
  // while the trunk hangs from it; the trunk's tail gives way first.
  const SkillPointMap trimmed =
      SkillTreeRules::_trimToBudget(t, {{"leap", 1}, {"iron_hide", 1}, {"mending_flesh", 1}}, 2);
  // One point of three has to go. Taking leap would cut off both others, so mending_flesh at the
  // end of the trunk is the one that is removed.
  EXPECT_EQ(trimmed, (SkillPointMap{{"leap", 1}, {"iron_hide", 1}}));
  // Asks whether the nodes left after taking one out still reach a root. Without leap nothing
  // holds iron_hide, whereas iron_hide itself carries no other node and may go.
  EXPECT_FALSE(SkillTreeRules::_connectedWithout(t, {{"leap", 1}, {"iron_hide", 1}}, "leap"));
  EXPECT_TRUE(SkillTreeRules::_connectedWithout(t, {{"leap", 1}, {"iron_hide", 1}}, "iron_hide"));
}

// The raw save mixes both exclusive paths, exceeds limits and holds 81 points, one more than the
// 80 earned at level 400, so it is over budget at every level tried.
TEST(SkillTreeRules, RepairedAllocationsAreAlwaysAllowedByTheRules) {
  // Whatever a save holds, the repair gives something the block check could have built.
  const char* raw = R"({"ground_slam": 1, "quake_1": 1, "stoneblood": 4, "enemy_pull": 1, "leap": 1,
                       "heavy_hands": 9, "iron_hide": 50, "toughness": 9, "clarity": 2, "endless_well": 3})";
  for (std::int64_t level = 1; level <= 400; level += 7) {
    const SkillPointMap repaired = sanitizeJson("brawler", level, raw);
    EXPECT_LE(SkillTreeRules::spentPoints(repaired), SkillTreeRules::earnedPoints(level)) << level;
    const SkillTree& t = *SkillTrees::forClassId("brawler");
    // Read below only for an exclusive node. Holding such a node means that a path has been
    // chosen, so the pointer is not needed while the allocation is still empty.
    const SkillBranch* chosen = t.chosenExclusiveBranch(repaired);
    for (const auto& [id, points] : repaired) {
      const SkillNode* n = t.node(id);
      // This has to stop the test, since the node is dereferenced in the next lines.
      ASSERT_NE(n, nullptr);
      // A node without a limit has nothing to compare with; for it only the budget check above
      // applies.
      if (n->maxRank) {
        EXPECT_LE(points, *n->maxRank);
      }
      if (t.isExclusive(*n)) {
        EXPECT_EQ(n->branchId, chosen->id);
      }
      // The empty id takes no node out, so the call checks that the whole allocation is connected.
      EXPECT_TRUE(SkillTreeRules::_connectedWithout(t, repaired, "")) << level;
    }
  }
}

TEST(SkillTrees, BotPointsFollowOneExclusivePath) {
  const SkillPointMap bot = SkillTrees::trunkPoints("brawler");
  // A missing entry is turned into -1, so the check fails with a readable value and does not
  // dereference a null result.
  EXPECT_EQ(bot.get("iron_hide") ? *bot.get("iron_hide") : -1, 1);
  EXPECT_EQ(bot.get("mending_flesh") ? *bot.get("mending_flesh") : -1, 3);
  EXPECT_TRUE(bot.contains("ground_slam"));
  EXPECT_TRUE(bot.contains("perseverance"));
  // Leap and ground_slam exclude each other, so a bot that holds the one must not hold the other.
  EXPECT_FALSE(bot.contains("leap"));
  EXPECT_EQ(bot.begin()->first, "iron_hide");  // node order
  const SkillPointMap nature = SkillTrees::trunkPoints("natureMage");
  EXPECT_TRUE(nature.contains("breath_of_the_forest"));
  EXPECT_TRUE(nature.contains("revive"));
  // A class without a tree gives no points, so bots need no special case for it.
  EXPECT_TRUE(SkillTrees::trunkPoints("none").empty());
}

TEST(SkillTrees, LoadoutIsCachedUntilTheAllocationChanges) {
  SkillAllocation allocation{{"leap", 1}, {"iron_hide", 1}};
  const auto first = SkillTrees::loadout("brawler", allocation);
  // Compares pointers: an unchanged allocation has to return the very same loadout and not an
  // equal one built again.
  EXPECT_EQ(SkillTrees::loadout("brawler", allocation), first);
  EXPECT_EQ(first->flatMaxHp(), 15);
  EXPECT_TRUE(first->unlocked(SkillStat::spellLeap));
  allocation.set("iron_hide", 2);
  const auto second = SkillTrees::loadout("brawler", allocation);
  // Setting a value draws a new version, which is what tells the cache that its loadout no longer
  // fits.
  EXPECT_NE(second, first);
  // Each point in iron_hide is worth 15 hit points, so two give 30.
  EXPECT_EQ(second->flatMaxHp(), 30);
  // Another class over the same points is another loadout.
  EXPECT_EQ(SkillTrees::loadout("fireMage", allocation)->flatMaxHp(), 0);
  // Asked again after another class used the same allocation, so the version alone can't be the
  // cache key; the class has to match as well.
  EXPECT_EQ(SkillTrees::loadout("brawler", allocation)->flatMaxHp(), 30);
  // Two allocations with equal points never hand each other a stale loadout.
  SkillAllocation other = allocation;
  // Changing the copy draws a new version for it and leaves the original's alone. The copy then
  // reads 5 * 15 = 75 while the original stays at 30.
  other.set("iron_hide", 5);
  EXPECT_EQ(SkillTrees::loadout("brawler", other)->flatMaxHp(), 75);
  EXPECT_EQ(SkillTrees::loadout("brawler", allocation)->flatMaxHp(), 30);
}

TEST(SkillTrees, ToughnessGivesTheTreeWideAbility) {
  const auto loadout = SkillTrees::loadout("brawler", SkillAllocation{{"leap", 1}, {"iron_hide", 1}, {"toughness", 1}});
  // iron_hide adds only flat hit points and leap unlocks a spell, so the single ability comes from
  // the 2 percent of toughness.
  ASSERT_EQ(loadout->abilities().size(), 1u);
  EXPECT_DOUBLE_EQ(loadout->abilities()[0]->maxHpPercent, 2);
  const auto keystone = SkillTrees::loadout("stalker", SkillAllocation{{"lean_and_hungry", 1}, {"relentless", 1}});
  // Two nodes are held but only one ability results, and it carries the 4 percent for each stack.
  ASSERT_EQ(keystone->abilities().size(), 1u);
  EXPECT_DOUBLE_EQ(keystone->abilities()[0]->momentumDamagePercentPerStack, 4);
}

TEST(CharacterVitals, SkillsAddToTheBase) {
  const SkillAllocation points{{"leap", 1}, {"iron_hide", 2}};
  // The base at level 10 is 150 + 9 * 10 = 240, and two points in iron_hide add 2 * 15 = 30.
  EXPECT_EQ(CharacterVitals::maxHitPointsFor(10, "brawler", &points), 240 + 30);
  const SkillAllocation mana{{"arcane_wellspring", 1}, {"clarity", 1}, {"endless_well", 2}};
  // The base at level 10 is 50 + 9 * 10 = 140; the other 30 come from the points in the fireMage
  // tree.
  EXPECT_EQ(CharacterVitals::maxManaFor("fireMage", 10, &mana), 140 + 30);
}

}  // namespace
}  // namespace quill::sim
