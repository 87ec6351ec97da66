// What an offering to the Holy Forge's crucible forms, on the content pack's
// catalog: the recipe, its cost, result and chance, and the offerings that
// form nothing. The matcher reads the offering alone.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "quests/content_world.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/holy_forge_crucible.h"
#include "sim/forge/holy_forge_sigils.h"

namespace quill::sim {
namespace {

// The groups noted beside these ids matter as much as the ids, because the amounts in the cases
// below scale with them. A group 1 vest at level 9 tempers for 9 jewels, while the group 3 blade
// at level 9 needs 27 of each jewel.
constexpr std::int64_t kPaddedVest = 601;     // armour, group 1
constexpr std::int64_t kHolyForgeIronShortsword = 8700;  // sword, group 2
constexpr std::int64_t kNoviceWand = 8715;      // wand, group 1, rolls its element
constexpr std::int64_t kHolyForgeLifeBand = 9657;
constexpr std::int64_t kSigilOfEmbers = 10201;  // 3 x 9600 and 2 x 10001
constexpr std::int64_t kWatchstoneOre = 10001;
constexpr std::int64_t kUniqueBlade = 99501;    // stored by the suite: unique, group 3, two-handed

// Adds one unique blade to the catalog the base fixture sets up, and turns short rows into full
// ingredients. The catalog is reached through static calls, so an entry stored by one test is seen
// by the tests that run after it.
class HolyForgeCrucibleTest : public testing::ContentWorld {
 protected:
  // This static hides the base one, and the test framework calls only the most derived version, so
  // the base setup has to be called by hand. It runs first so that the blade is stored on top of
  // the loaded catalog.
  static void SetUpTestSuite() {
    ContentWorld::SetUpTestSuite();
    ItemBalanceEntry blade;
    blade.id = kUniqueBlade;
    blade.kind = ItemKind::weapon;
    blade.name = "Test Heartblade";
    blade.group = 3;
    blade.unique = true;
    blade.twoHanded = true;
    blade.weaponFamily = "sword";
    blade.usesWeaponSheet = true;
    // A look-only entry, so no loot roll or shop ever hands it out.
    blade.unused = true;
    ItemBalanceData::storeProvisional(blade);
  }

  // The defaults describe a single unenhanced piece with no sockets, so {kPaddedVest} is a whole
  // row. Values are positional: {9600, 4} is four crystals, and {kUniqueBlade, 1, 0, {9599}} is
  // one blade at level 0 with one empty socket.
  struct Row {
    std::int64_t classId;
    std::int64_t count = 1;
    std::int64_t level = 0;
    std::vector<std::int64_t> shards = {};
  };

  // Row order is kept and the inventory index equals the row's position, so targetIndex,
  // partnerIndex and the keys of consumes in later checks can be read as positions in the braces.
  static std::vector<ForgeIngredient> offering(const std::vector<Row>& rows) {
    std::vector<ForgeIngredient> out;
    std::int64_t index = 0;
    for (const Row& r : rows) {
      ForgeIngredient i;
      i.inventoryIndex = index;
      i.itemClassId = r.classId;
      // Pads the id to 32 characters after the prefix. The modulo keeps the last part to one
      // digit, so ids are distinct for up to ten rows and the eleventh repeats the first.
      i.itemInstanceId = "itm_" + std::string(31, '0') + std::to_string(index % 10);
      i.count = r.count;
      i.enhanceLevel = r.level;
      i.appliedShardClassIds = r.shards;
      out.push_back(i);
      ++index;
    }
    return out;
  }
};

TEST_F(HolyForgeCrucibleTest, TheRecipeTablesFollowTheirRules) {
  // The three sampled chances lie on one line, losing 0.03 per level from 0.9 at level 9: six
  // levels on gives 0.72, ten levels on gives 0.6.
  EXPECT_DOUBLE_EQ(HolyForgeRites::temperChance(9), 0.9);
  EXPECT_DOUBLE_EQ(HolyForgeRites::temperChance(15), 0.72);
  EXPECT_DOUBLE_EQ(HolyForgeRites::temperChance(19), 0.6);
  EXPECT_EQ(HolyForgeRites::temperFailureLevel(9), 8);
  // Group times the one-based number of the new socket: group 3 with one socket already there
  // gives 3 x 2 = 6. Group 0 still costs one shard.
  EXPECT_EQ(HolyForgeRites::socketUnlockShardCost(3, 1), 6);
  EXPECT_EQ(HolyForgeRites::socketUnlockShardCost(0, 0), 1);
  EXPECT_EQ(HolyForgeRites::socketUnlockShardTier(0), 0);
  EXPECT_EQ(HolyForgeRites::socketUnlockShardTier(1), 1);
  // The crystal tier rises with the sockets already present but stops at 2, the highest tier there
  // is.
  EXPECT_EQ(HolyForgeRites::socketUnlockShardTier(5), 2);
  EXPECT_EQ(HolyForgeRites::attunementGemCost(0), 5);
  EXPECT_EQ(HolyForgeRites::attunementRuneCost(1), 4);
  // These values fit the fourth power of the group, held between 4 and 8000: 8 gives 4096, 1 is
  // raised to 4, and 30 would give 810000 but is capped.
  EXPECT_EQ(HolyForgeRites::attunementRuneCost(8), 4096);
  EXPECT_EQ(HolyForgeRites::attunementRuneCost(30), 8000);
  EXPECT_EQ(toString(HolyForgeRecipeId::soulSocket), "HolyForgeRecipeId.soulSocket");
  ASSERT_TRUE(HolyForgeRecipes::ringFusionFor(9657));
  EXPECT_EQ(HolyForgeRecipes::ringFusionFor(9657)->resultClassId, 9658);
  EXPECT_FALSE(HolyForgeRecipes::ringFusionFor(kHolyForgeIronShortsword));
}

TEST_F(HolyForgeCrucibleTest, TheShardCatalogNamesElementsTiersAndSockets) {
  // Regular ids run from 9600 to 9617, three tiers for each of six elements, so death at tier 2 is
  // 9600 + 5 x 3 + 2 = 9617. The ids just outside the range have no element, and 9599 marks an
  // empty socket.
  EXPECT_EQ(ElementalShardCatalog::elementForRegularId(9600), DamageElement::blood);
  EXPECT_EQ(ElementalShardCatalog::elementForRegularId(9617), DamageElement::death);
  EXPECT_FALSE(ElementalShardCatalog::elementForRegularId(9599));
  EXPECT_FALSE(ElementalShardCatalog::elementForRegularId(9618));
  EXPECT_EQ(ElementalShardCatalog::regularIdFor(DamageElement::death, 2), 9617);
  EXPECT_FALSE(ElementalShardCatalog::regularIdFor(DamageElement::physical, 0));
  EXPECT_FALSE(ElementalShardCatalog::regularIdFor(DamageElement::fire, 3));
  // The first empty socket is filled and the others keep their place. With no empty socket in the
  // list, as in the next check, the shard is appended.
  EXPECT_EQ(ElementalShardCatalog::withShardSocketed({9599, 9599}, 9610), (std::vector<std::int64_t>{9610, 9599}));
  EXPECT_EQ(ElementalShardCatalog::withShardSocketed({9603}, 9610), (std::vector<std::int64_t>{9603, 9610}));
  EXPECT_EQ(ElementalShardCatalog::filledShards({9599, 9603}), (std::vector<std::int64_t>{9603}));
  EXPECT_EQ(ElementalShardCatalog::emptySocketCount({9599, 9603, 9599}), 2);
  EXPECT_EQ(ElementalShardCatalog::applyGoldCostForRegularShard(9599, 3), 0);
  EXPECT_EQ(ElementalShardCatalog::applyGoldCostForRegularShard(9601, 2), 235);
  // A negative second argument still yields a small positive price, not a negative or zero one.
  EXPECT_EQ(ElementalShardCatalog::applyGoldCostForRegularShard(9602, -4), 11);
}

TEST_F(HolyForgeCrucibleTest, TheCanonicalRunesAreTheLowestRuneOfEachElement) {
  EXPECT_EQ(ElementalRunes::runeIdFor("fire"), 8601);
  EXPECT_EQ(ElementalRunes::elementForRune(8601), "fire");
  EXPECT_FALSE(ElementalRunes::isRune(8607)) << "the wall rune has no element";
  EXPECT_FALSE(ElementalRunes::isElement("physical"));
  const auto elements = ElementalRunes::elements();
  EXPECT_EQ(elements.size(), 6u);
  EXPECT_EQ(elements.front(), "blood");
  // A fire wand of group 7 takes fire runes and a medium fire crystal, not a blood one.
  const auto wand = ElementalRunes::wandElementMaterials(7, "fire");
  EXPECT_EQ(wand.at(8601), 500);
  EXPECT_EQ(wand.at(9604), 1);
  EXPECT_TRUE(ElementalRunes::wandElementMaterials(3, "physical").empty());
}

TEST_F(HolyForgeCrucibleTest, OfferingsFormTheirRecipeOrNothing) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    // Left empty when the offering must form nothing.
    std::optional<HolyForgeRecipeId> recipe;
  };
  // Each refusal sits close to an accepted offering, so a loosened rule shows up by name.
  // Tempering adds both jewel kinds together (5 + 4 = 9 at level 9), whereas soul tempering wants
  // equal amounts, so 54 of one kind fails where 27 and 27 pass. Rows of one class are summed for
  // a sigil: 2 + 1 crystals count as 3.
  const std::vector<Case> cases = {
      {"nothing offered", {}, std::nullopt},
      {"armour at 9 with 9 jewels tempers", {{kPaddedVest, 1, 9}, {kEnhanceJewelA, 5}, {kEnhanceJewelB, 4}},
       HolyForgeRecipeId::tempering},
      {"armour at 8 cannot temper", {{kPaddedVest, 1, 8}, {kEnhanceJewelA, 8}}, std::nullopt},
      {"armour at 20 cannot temper", {{kPaddedVest, 1, 20}, {kEnhanceJewelA, 20}}, std::nullopt},
      {"one jewel on a group one piece reforges", {{kPaddedVest, 1, 9}, {kEnhanceJewelB, 1}},
       HolyForgeRecipeId::reforge},
      {"a soul shard spoils a tempering", {{kPaddedVest, 1, 9}, {kEnhanceJewelA, 9}, {kCrucibleSoulShard, 1}},
       std::nullopt},
      {"a crystal spoils a reforge", {{kPaddedVest}, {kEnhanceJewelA, 1}, {9600, 1}}, std::nullopt},
      {"a wrong jewel count forms nothing", {{kPaddedVest, 1, 9}, {kEnhanceJewelA, 4}}, std::nullopt},
      {"two pieces form no rite", {{kPaddedVest}, {kHolyForgeIronShortsword}, {kEnhanceJewelA, 1}}, std::nullopt},
      {"a shard and a sword socket", {{9603}, {kHolyForgeIronShortsword}}, HolyForgeRecipeId::shardSocketing},
      {"a sword and a shard socket", {{kHolyForgeIronShortsword}, {9603}}, HolyForgeRecipeId::shardSocketing},
      {"two shards socket nothing", {{9603}, {9604}}, std::nullopt},
      {"a pair of shards cannot socket", {{9603, 2}, {kHolyForgeIronShortsword}}, std::nullopt},
      {"a full sword takes no shard", {{9603}, {kHolyForgeIronShortsword, 1, 0, {9600}}}, std::nullopt},
      {"the sigil's exact relics bind it", {{9600, 2}, {kWatchstoneOre, 2}, {9600, 1}},
       HolyForgeRecipeId::sigilBinding},
      {"one relic too many binds nothing", {{9600, 4}, {kWatchstoneOre, 2}}, std::nullopt},
      {"a jewel beside the relics binds nothing", {{9600, 3}, {kWatchstoneOre, 2}, {kEnhanceJewelA, 1}},
       std::nullopt},
      {"two unused life bands fuse", {{kHolyForgeLifeBand}, {kHolyForgeLifeBand}}, HolyForgeRecipeId::lifeRingFusion},
      {"a wand attunes to fire", {{kNoviceWand}, {8601, 4}, {kEnhanceJewelA, 5}, {kEnhanceJewelB, 5}},
       HolyForgeRecipeId::elementalAttunement},
      {"runes of two elements attune nothing",
       {{kNoviceWand}, {8601, 4}, {8602, 4}, {kEnhanceJewelA, 5}, {kEnhanceJewelB, 5}}, std::nullopt},
      {"a sword does not attune", {{kHolyForgeIronShortsword}, {8601, 16}, {kEnhanceJewelA, 10}, {kEnhanceJewelB, 10}},
       std::nullopt},
      {"a unique piece with its group in soul shards soul-reforges", {{kUniqueBlade}, {kCrucibleSoulShard, 3}},
       HolyForgeRecipeId::soulReforge},
      {"a unique piece with one soul shard too few", {{kUniqueBlade}, {kCrucibleSoulShard, 2}}, std::nullopt},
      {"a unique piece at 9 soul-tempers", {{kUniqueBlade, 1, 9}, {kCrucibleSoulShard, 3}, {kEnhanceJewelA, 27},
       {kEnhanceJewelB, 27}}, HolyForgeRecipeId::soulTempering},
      {"soul tempering needs equal jewels", {{kUniqueBlade, 1, 9}, {kCrucibleSoulShard, 3}, {kEnhanceJewelA, 54}},
       std::nullopt},
      {"a first socket takes a small crystal", {{kUniqueBlade}, {9600, 1}, {kCrucibleSoulShard, 3}},
       HolyForgeRecipeId::soulSocket},
      {"a second socket takes a medium crystal", {{kUniqueBlade, 1, 0, {9599}}, {9601, 1}, {kCrucibleSoulShard, 6}},
       HolyForgeRecipeId::soulSocket},
      {"a second socket refuses a small crystal", {{kUniqueBlade, 1, 0, {9599}}, {9600, 1}, {kCrucibleSoulShard, 6}},
       std::nullopt},
      {"a third socket is never offered", {{kUniqueBlade, 1, 0, {9599, 9600}}, {9602, 1}, {kCrucibleSoulShard, 9}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const auto m = HolyForgeCrucible::match(offering(c.rows));
    // Presence is compared first, and a mismatch ends the test. Past this line a match implies an
    // expected recipe, so dereferencing c.recipe below is valid.
    ASSERT_EQ(m.has_value(), c.recipe.has_value()) << c.what;
    if (m) {
      EXPECT_EQ(m->recipe, *c.recipe) << c.what;
    }
  }
  std::vector<Row> thirteen(13, Row{kEnhanceJewelA});
  EXPECT_FALSE(HolyForgeCrucible::match(offering(thirteen)));
}

TEST_F(HolyForgeCrucibleTest, AMatchCarriesItsResultCostAndChance) {
  const auto temper = HolyForgeCrucible::match(offering({{kPaddedVest, 1, 9}, {kEnhanceJewelA, 9}}));
  ASSERT_TRUE(temper);
  EXPECT_EQ(temper->resultEnhanceLevel, 10);
  EXPECT_EQ(temper->failureEnhanceLevel, 8);
  EXPECT_DOUBLE_EQ(temper->chance, 0.9);
  EXPECT_EQ(temper->targetIndex, 0);
  // Keys are inventory indexes and values are amounts: nine jewels from row 1. The vest in row 0
  // is the target and is not listed.
  EXPECT_EQ(temper->consumes, (std::map<std::int64_t, std::int64_t>{{1, 9}}));

  const auto socket = HolyForgeCrucible::match(offering({{9604}, {kHolyForgeIronShortsword}}));
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->goldCost, 235) << "a medium crystal into a group two sword";
  EXPECT_EQ(socket->targetIndex, 1);
  // The crystal is reported as the partner and not in consumes, so code that reads consumes alone
  // would miss it.
  EXPECT_EQ(socket->partnerIndex, 0);
  EXPECT_EQ(socket->resultShards, (std::vector<std::int64_t>{9604}));
  EXPECT_TRUE(socket->consumes.empty());

  const auto reforge = HolyForgeCrucible::match(offering({{kPaddedVest, 1, 3}, {kEnhanceJewelB, 1}}));
  ASSERT_TRUE(reforge);
  // Zero means the result is not settled by the match; the candidates are in reforgePool, which
  // leaves out the offered piece's own class.
  EXPECT_EQ(reforge->resultClassId, 0);
  EXPECT_FALSE(reforge->reforgePool.empty());
  EXPECT_TRUE(std::is_sorted(reforge->reforgePool.begin(), reforge->reforgePool.end()));
  EXPECT_EQ(std::count(reforge->reforgePool.begin(), reforge->reforgePool.end(), kPaddedVest), 0);

  auto crafted = offering({{kPaddedVest}, {kEnhanceJewelB, 1}});
  crafted[0].crafted = true;
  EXPECT_FALSE(HolyForgeCrucible::match(crafted)) << "a forged piece never reforges";

  const auto sigil = HolyForgeCrucible::match(offering({{9600, 3}, {kWatchstoneOre, 2}}));
  ASSERT_TRUE(sigil);
  EXPECT_EQ(sigil->resultClassId, kSigilOfEmbers);
  // A sigil is made from relics alone, so no offered row is the target.
  EXPECT_EQ(sigil->targetIndex, -1);
  EXPECT_EQ(sigil->consumes, (std::map<std::int64_t, std::int64_t>{{0, 3}, {1, 2}}));

  const auto socketRite = HolyForgeCrucible::match(offering({{kUniqueBlade}, {9600, 1}, {kCrucibleSoulShard, 3}}));
  ASSERT_TRUE(socketRite);
  // The crystal pays for opening the socket and is not set in it, so the new socket comes out
  // empty.
  EXPECT_EQ(socketRite->resultShards, (std::vector<std::int64_t>{ElementalShardCatalog::kEmptySocket}));

  const auto attune = HolyForgeCrucible::match(
      offering({{kNoviceWand}, {8601, 4}, {kEnhanceJewelA, 5}, {kEnhanceJewelB, 5}}));
  ASSERT_TRUE(attune);
  EXPECT_EQ(attune->element, "fire");
  auto alreadyFire = offering({{kNoviceWand}, {8601, 4}, {kEnhanceJewelA, 5}, {kEnhanceJewelB, 5}});
  // The element is set on the offered wand itself; the offering is otherwise identical to the one
  // that just matched.
  alreadyFire[0].attackElement = "fire";
  EXPECT_FALSE(HolyForgeCrucible::match(alreadyFire)) << "attuning to the element it has";
}

TEST_F(HolyForgeCrucibleTest, LifeRingsFuseOnlyUnwornAndDistinct) {
  auto rings = offering({{kHolyForgeLifeBand}, {kHolyForgeLifeBand}});
  const auto fused = HolyForgeCrucible::match(rings);
  ASSERT_TRUE(fused);
  EXPECT_EQ(fused->resultClassId, 9658);
  EXPECT_DOUBLE_EQ(fused->chance, 0.3);
  // Each variant starts from a fresh copy of the matching pair and changes one field, so a refusal
  // can only come from that field.
  auto worn = rings;
  worn[1].wearRemainingSeconds = 1200;
  EXPECT_FALSE(HolyForgeCrucible::match(worn));
  auto full = rings;
  full[1].wearRemainingSeconds = 1800;
  EXPECT_TRUE(HolyForgeCrucible::match(full)) << "a ring worn for no time yet is unused";
  auto same = rings;
  // The rows still differ here, but both name the same ring instance. The last variant is the
  // reverse: two instances under one row index.
  same[1].itemInstanceId = same[0].itemInstanceId;
  EXPECT_FALSE(HolyForgeCrucible::match(same));
  auto sameRow = rings;
  sameRow[1].inventoryIndex = 0;
  EXPECT_FALSE(HolyForgeCrucible::match(sameRow)) << "a row named twice";
}

// Replacing an entry under its existing id leaves the catalog's size unchanged, so recipes
// remembered by entry count alone would go stale here.
TEST_F(HolyForgeCrucibleTest, TheSigilRecipesFollowACatalogReloadOfTheSameSize) {
  ASSERT_TRUE(HolyForgeSigils::recipes().contains(kSigilOfEmbers));
  ItemBalanceEntry changed = *ItemBalanceData::entryFor(kSigilOfEmbers);
  changed.sigilRecipe = SigilRecipeDef{{{9603, 1}}};
  ItemBalanceData::storeProvisional(changed);
  EXPECT_EQ(HolyForgeSigils::sigilFor({{9603, 1}}), kSigilOfEmbers);
  // The old relics must stop matching as well; finding the new recipe is not enough.
  EXPECT_FALSE(HolyForgeSigils::sigilFor({{9600, 3}, {kWatchstoneOre, 2}}));
  // Puts the recipe back because the catalog is shared and other tests bind this sigil. The two
  // checks above are EXPECTs, so a failure there still reaches this restore.
  ItemBalanceEntry restored = changed;
  restored.sigilRecipe = SigilRecipeDef{{{9600, 3}, {kWatchstoneOre, 2}}};
  ItemBalanceData::storeProvisional(restored);
  EXPECT_EQ(HolyForgeSigils::sigilFor({{9600, 3}, {kWatchstoneOre, 2}}), kSigilOfEmbers);
}

}  // namespace
}  // namespace quill::sim
