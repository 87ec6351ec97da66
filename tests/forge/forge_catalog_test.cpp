// The forge's catalog over the content pack: which items are recipes, what a
// codex counts as known, what a craft and a rite cost, and the checks that
// refuse a craft or an infusion with the first reason they find.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "quests/content_world.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_pvp_rite.h"
#include "sim/items/unique_item_rules.h"

namespace quill::sim {
namespace {

// The trailing notes name the properties the cases below depend on. Moving one of these items to
// another class, category or group in the pack changes which reason a check returns.
constexpr std::int64_t kSwordPattern = 10101;       // sword, group 2 (gear group 1)
constexpr std::int64_t kShortswordPattern = 10114;  // sword, group 1 (gear group 1)
constexpr std::int64_t kWandPattern = 10107;
constexpr std::int64_t kGreatswordPattern = 10109;
constexpr std::int64_t kQuillSpark = 10103;  // offensive, group 2
constexpr std::int64_t kStormcall = 10130;   // offensive, group 2
constexpr std::int64_t kShieldwall = 10123;  // defensive
constexpr std::int64_t kRelentless = 10121;  // offensive, group 3 (gear group 2)
constexpr std::int64_t kBloodPact = 10125;
constexpr std::int64_t kRagnarokPact = 10126;
constexpr std::int64_t kIronShortsword = 8700;
constexpr std::int64_t kIronGreatsword = 8777;
constexpr std::int64_t kApprenticeWand = 8716;

class ForgeCatalog : public testing::ContentWorld {
 protected:
  // These four stand for the player's bag: how many of an item it holds, and whether the result
  // fits once the cost is paid. The first parameter is the caller's context, which the tests pass
  // as null since the answers are fixed. They are static so that they can be handed over without
  // an object.
  static std::int64_t plenty(const void*, std::int64_t) { return 1'000'000; }
  static std::int64_t none(const void*, std::int64_t) { return 0; }
  static bool roomy(const void*, const ForgeCost&) { return true; }
  static bool full(const void*, const ForgeCost&) { return false; }
};

TEST_F(ForgeCatalog, ThePacksRecipeItemsSplitIntoPatternsAndRites) {
  const auto& base = ForgeCrafting::baseRecipeIds();
  const auto& rites = ForgeCrafting::passiveRecipeIds();
  // Both lists are in ascending order of id, and callers may rely on that.
  EXPECT_TRUE(std::is_sorted(base.begin(), base.end()));
  EXPECT_TRUE(std::is_sorted(rites.begin(), rites.end()));
  EXPECT_NE(std::find(base.begin(), base.end(), kSwordPattern), base.end());
  EXPECT_NE(std::find(rites.begin(), rites.end(), kQuillSpark), rites.end());
  EXPECT_EQ(ForgeCrafting::patternGearGroup(kSwordPattern), 1);
  EXPECT_EQ(ForgeCrafting::patternGearGroup(kQuillSpark), 0) << "a rite has no pattern gear group";
  // Every rite recipe of the pack names a rite of the forge's table.
  for (const std::int64_t id : rites) EXPECT_NE(ForgeCrafting::passiveAbility(id), nullptr) << id;
}

TEST_F(ForgeCatalog, LearningOnePatternOfAClassAndGearGroupKnowsThemAll) {
  // Group 2 comes before group 1 here, so the order follows the recipe group. Both patterns belong
  // to gear group 1, and that is what makes them share their knowledge.
  EXPECT_EQ(ForgeCrafting::basePatternsOf("sword", 1), (std::vector<std::int64_t>{kSwordPattern, kShortswordPattern}))
      << "the higher recipe group first";
  // The codex holds only the shortsword's pattern, yet the other sword pattern of the same gear
  // group counts as known. The greatsword's pattern has another class and stays unknown, and a
  // rite needs its own id in the codex.
  EXPECT_TRUE(ForgeCrafting::knowsRecipe({kShortswordPattern}, kSwordPattern));
  EXPECT_FALSE(ForgeCrafting::knowsRecipe({kShortswordPattern}, kGreatswordPattern)) << "another class";
  EXPECT_FALSE(ForgeCrafting::knowsRecipe({kQuillSpark}, kStormcall)) << "rites are known one by one";
  EXPECT_TRUE(ForgeCrafting::knowsRecipe({kQuillSpark}, kQuillSpark));
}

TEST_F(ForgeCatalog, ACraftCostsItsGearGroupsGoldMineralAndLandMaterials) {
  const ForgeCraftClass& sword = *ForgeCraftClass::byKey("sword");
  // The arguments are the class, the gear group, the element if the class takes one, and the
  // template item to be made.
  const ForgeCost cost = ForgeCrafting::baseCraftCost(sword, 1, std::nullopt, kIronShortsword);
  EXPECT_EQ(cost.gold(), 1500);
  EXPECT_EQ(cost.soulShards(), 0);
  // Copied into a vector so that the comparison covers the order of the materials as well as their
  // amounts.
  const std::vector<std::pair<std::int64_t, std::int64_t>> materials(cost.materials().begin(), cost.materials().end());
  EXPECT_EQ(materials,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{10021, 6}, {10001, 14}, {10004, 7}, {10007, 7}}));

  const ForgeCost twoHanded =
      ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("sword2h"), 1, std::nullopt, kIronGreatsword);
  EXPECT_EQ(twoHanded.gold(), 1500) << "two hands double the materials, not the gold";
  // The one-handed sword needs 14 of this material, so the two-handed one needs 28, while both
  // cost 1500 gold.
  EXPECT_EQ(*twoHanded.materials().get(10001), 28);

  // Naming an element adds the runes of that element to the materials; the sword above passes none
  // and pays none.
  const ForgeCost wand = ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("wand"), 1, "fire", kApprenticeWand);
  EXPECT_EQ(*wand.materials().get(8601), 15) << "the fire runes of the gear group's top progression group";
}

TEST_F(ForgeCatalog, TheFirstRiteOnAGearGroupOneSwordCostsGoldSoulShardsAndTwoEssences) {
  // A crafted item without rites yet. The price depends on how many rites it already carries, so
  // the same item costs more to infuse each time one has been added, as far as this test follows
  // it.
  CraftedItemData crafted;
  crafted.name = "Iron Wolf";
  const ForgeCost first = ForgeCrafting::infusionCostFor(crafted, kIronShortsword);
  EXPECT_EQ(first.gold(), 4500);
  EXPECT_EQ(first.soulShards(), 2);
  const std::vector<std::pair<std::int64_t, std::int64_t>> essences(first.materials().begin(), first.materials().end());
  EXPECT_EQ(essences, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10014, 1}, {10017, 1}}));
  // With one rite in place the gold doubles from 4500 to 9000.
  crafted.passives = {kQuillSpark};
  EXPECT_EQ(ForgeCrafting::infusionCostFor(crafted, kIronShortsword).gold(), 9000) << "the second rite's factor";
}

TEST_F(ForgeCatalog, ACraftIsRefusedWithTheFirstReasonFound) {
  // Only these two patterns are learned, so the greatsword's pattern counts as unlearned below,
  // although it is a real recipe.
  const ForgeCodexSet codex{kSwordPattern, kWandPattern};
  struct Case {
    const char* rule;
    ForgeCraftRequest request;
    ForgeItemCount count;
    // This test and the count above are separate from the request, so a row can spoil the bag
    // alone and leave everything else in order.
    ForgeBagRoomTest fits;
    std::int64_t gold;
    std::optional<ForgeCraftBlock> expected;
  };
  // Apart from the first row, each refused row breaks one rule and meets the others, so the reason
  // can come from that rule alone. The first row also has a name that is too short, which shows
  // that the recipe is checked before the name. Gold is tested at its edge: 1499 is one short of
  // the price, 1500 is enough. The accepted name has stray spaces, so names are tidied before they
  // are judged.
  const Case cases[] = {
      {"an unknown recipe wins over a bad name",
       {kQuillSpark, kIronShortsword, std::nullopt, "x"},
       plenty,
       roomy,
       1'000'000,
       ForgeCraftBlock::unknownRecipe},
      {"an unlearned pattern",
       {kGreatswordPattern, kIronGreatsword, std::nullopt, "Big One"},
       plenty,
       roomy,
       1'000'000,
       ForgeCraftBlock::recipeNotLearned},
      {"a template of another class",
       {kSwordPattern, kApprenticeWand, std::nullopt, "Iron Wolf"},
       plenty,
       roomy,
       1'000'000,
       ForgeCraftBlock::badTemplate},
      {"a sword with a valid element",
       {kSwordPattern, kIronShortsword, "fire", "Iron Wolf"},
       plenty,
       roomy,
       1'000'000,
       ForgeCraftBlock::badElement},
      {"a wand with an element without runes",
       {kWandPattern, kApprenticeWand, "holy", "Spark"},
       plenty,
       roomy,
       1'000'000,
       ForgeCraftBlock::badElement},
      {"a wand without element",
       {kWandPattern, kApprenticeWand, std::nullopt, "Spark Stick"},
       plenty,
       roomy,
       1'000'000,
       ForgeCraftBlock::elementRequired},
      {"a name of two letters",
       {kSwordPattern, kIronShortsword, std::nullopt, "ab"},
       plenty,
       roomy,
       1'000'000,
       ForgeCraftBlock::badName},
      {"too little gold",
       {kSwordPattern, kIronShortsword, std::nullopt, "Iron Wolf"},
       plenty,
       roomy,
       1499,
       ForgeCraftBlock::notEnoughGold},
      {"no materials",
       {kSwordPattern, kIronShortsword, std::nullopt, "Iron Wolf"},
       none,
       roomy,
       1500,
       ForgeCraftBlock::missingMaterials},
      {"no room in the bag",
       {kSwordPattern, kIronShortsword, std::nullopt, "Iron Wolf"},
       plenty,
       full,
       1500,
       ForgeCraftBlock::bagFull},
      {"a learned pattern with everything",
       {kSwordPattern, kIronShortsword, std::nullopt, "  Iron  Wolf "},
       plenty,
       roomy,
       1500,
       std::nullopt},
      {"a wand with its element",
       {kWandPattern, kApprenticeWand, "ice", "Frost Stick"},
       plenty,
       roomy,
       1500,
       std::nullopt},
  };
  // Both context pointers are null because the callbacks ignore them.
  for (const Case& c : cases) {
    EXPECT_EQ(ForgeCrafting::craftBlock(codex, c.request, c.gold, c.count, nullptr, c.fits, nullptr), c.expected)
        << c.rule;
  }
}

TEST_F(ForgeCatalog, ARiteFitsOnlyWhereItsCategoryFamilyAndLimitsAllow) {
  // Builds an item that already carries the given rites. It is wrapped in an optional because the
  // check also takes gear that was never crafted.
  auto crafted = [](std::vector<std::int64_t> passives) {
    CraftedItemData d;
    d.name = "Iron Wolf";
    d.passives = std::move(passives);
    return std::optional<CraftedItemData>(d);
  };
  struct Case {
    const char* rule;
    std::optional<CraftedItemData> on;
    std::int64_t item;
    std::int64_t rite;
    std::optional<ForgeCraftBlock> expected;
  };
  // The pact row uses two different pacts, so it is the limit on pacts that refuses it and not the
  // rule against duplicates. The gear group row uses an offensive rite on a weapon, so the
  // category is right and only the group is too high. The last row shows that an item with one
  // rite can still take another.
  const Case cases[] = {
      {"a pattern is no rite", crafted({}), kIronShortsword, kSwordPattern, ForgeCraftBlock::unknownRecipe},
      {"a defensive rite on a weapon", crafted({}), kIronShortsword, kShieldwall, ForgeCraftBlock::wrongCategory},
      {"the same rite twice", crafted({kQuillSpark}), kIronShortsword, kQuillSpark, ForgeCraftBlock::duplicatePassive},
      {"a second pact", crafted({kBloodPact}), kIronShortsword, kRagnarokPact, ForgeCraftBlock::pactLimit},
      {"a gear group two rite on a gear group one sword", crafted({}), kIronShortsword, kRelentless,
       ForgeCraftBlock::recipeGroupTooHigh},
      {"a weapon rite on a sword", crafted({}), kIronShortsword, kQuillSpark, std::nullopt},
      {"a second rite of other families", crafted({kQuillSpark}), kIronShortsword, kStormcall, std::nullopt},
  };
  // This check covers only whether the rite fits the item. What the player has learned, owns or
  // can pay is the concern of infuseBlock.
  for (const Case& c : cases) {
    EXPECT_EQ(ForgeCrafting::passiveBlock(c.on, c.item, c.rite), c.expected) << c.rule;
  }
  // The two-handed weapon takes twice as many rites as the one-handed one, 6 against 3.
  EXPECT_EQ(ForgeCrafting::maxPassivesFor(kIronShortsword), 3);
  EXPECT_EQ(ForgeCrafting::maxPassivesFor(kIronGreatsword), 6);
}

TEST_F(ForgeCatalog, AnInfusionNeedsCraftedGearItsOwnerTheRiteAndThePrice) {
  CraftedItemData d;
  d.name = "Iron Wolf";
  const std::optional<CraftedItemData> crafted = d;
  // The codex knows the one rite used here. Each refused call below spoils a single condition, and
  // the last call meets them all.
  const ForgeCodexSet codex{kQuillSpark};
  EXPECT_EQ(ForgeCrafting::infuseBlock(codex, std::nullopt, 1'000'000, plenty, nullptr, kIronShortsword, true,
                                       kQuillSpark, 0),
            ForgeCraftBlock::notCrafted);
  // The flag after the item id tells whether the player is the item's owner. Knowing the rite and
  // having the gold doesn't make up for a false here.
  EXPECT_EQ(
      ForgeCrafting::infuseBlock(codex, crafted, 1'000'000, plenty, nullptr, kIronShortsword, false, kQuillSpark, 0),
      ForgeCraftBlock::notOwner);
  EXPECT_EQ(ForgeCrafting::infuseBlock({}, crafted, 1'000'000, plenty, nullptr, kIronShortsword, true, kQuillSpark, 0),
            ForgeCraftBlock::recipeNotLearned);
  // The first rite on this sword costs 4500 gold, so 4499 is refused and 4500 accepted.
  EXPECT_EQ(ForgeCrafting::infuseBlock(codex, crafted, 4499, plenty, nullptr, kIronShortsword, true, kQuillSpark, 0),
            ForgeCraftBlock::notEnoughGold);
  EXPECT_EQ(ForgeCrafting::infuseBlock(codex, crafted, 4500, plenty, nullptr, kIronShortsword, true, kQuillSpark, 0),
            std::nullopt);
}

// A weapon on the sheet by its id is named by its sheet cell even when its
// entry names no row or column: 8700 is the first cell, 8725 one row and one
// column on (24 to a row).
TEST_F(ForgeCatalog, AWeaponOnTheSheetIsLookedUpByItsCell) {
  // The key holds row and column, counted from 0. 8716 is 16 cells after the first, still in row
  // 0; 8777 is 77 cells after it, and 77 = 3 * 24 + 5 gives row 3, column 5.
  const struct {
    std::int64_t id;
    const char* key;
  } cases[] = {{kIronShortsword, "w:0:0"}, {kApprenticeWand, "w:0:16"}, {kIronGreatsword, "w:3:5"}};
  for (const auto& c : cases) {
    const ItemBalanceEntry* e = ItemBalanceData::entryFor(c.id);
    ASSERT_NE(e, nullptr) << c.id;
    EXPECT_EQ(ForgeCrafting::lookKey(*e), c.key) << c.id;
  }
}

TEST_F(ForgeCatalog, EquippedRitesResolveThroughTheCatalog) {
  // Installs the forge's lookup in UniqueAbilityCatalog. It has to run before the lookup below,
  // which goes through that catalog with a recipe id and not with the rite's key.
  ForgeCrafting::installRiteResolver();
  const auto ability = UniqueAbilityCatalog::riteAbilityFor(kQuillSpark);
  ASSERT_NE(ability, nullptr);
  // Compares with the rite table itself, so this test still holds when the number of hits is
  // tuned.
  EXPECT_EQ(ability->kindleEveryHits, ForgePvpRite::byKey("quillSpark")->ability().kindleEveryHits);
}

// Uses no content pack, since the rite table can be read without one. The number and the sentence
// shown to the player are checked together, so changing one without the other fails here.
TEST(ForgeRiteTable, TheQuillSparksSummaryCountsTheHitsItsKindleDoes) {
  const ForgePvpRite* spark = ForgePvpRite::byKey("quillSpark");
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(spark->ability().kindleEveryHits, 2);
  EXPECT_EQ(spark->ability().text, "Every 2nd hit sets the target burning");
}

TEST_F(ForgeCatalog, TheCatalogFollowsAReloadThatKeepsTheEntryCount) {
  // Replacing an entry under its own id leaves the number of entries as it was. A catalog that
  // looked only at that number would miss the change and go on serving its old lists.
  const std::size_t count = ItemBalanceData::byId().size();
  ItemBalanceEntry changed = *ItemBalanceData::entryFor(kStormcall);
  // Taken before the edits below, so that the pack's own entry can be put back at the end.
  const ItemBalanceEntry original = changed;
  // Turns a rite into a sword pattern, which has to move its id from one list to the other.
  changed.forgeRecipe->type = ForgeRecipeType::base;
  changed.forgeRecipe->craftClass = "sword";
  ItemBalanceData::storeProvisional(changed);
  ASSERT_EQ(ItemBalanceData::byId().size(), count);
  // The lists are asked for again after the store, because that request is where the new data must
  // show.
  const auto& rites = ForgeCrafting::passiveRecipeIds();
  EXPECT_EQ(std::find(rites.begin(), rites.end(), kStormcall), rites.end());
  const auto& base = ForgeCrafting::baseRecipeIds();
  EXPECT_NE(std::find(base.begin(), base.end(), kStormcall), base.end());
  // The item data is shared through static functions, so the entry is restored for whatever runs
  // next. This is also a second change with an equal count, and the rite must resolve again after
  // it.
  ItemBalanceData::storeProvisional(original);
  EXPECT_EQ(ForgeCrafting::passiveAbility(kStormcall)->thunderclapEveryHits, 4);
}

TEST_F(ForgeCatalog, TheSuggestedNameIsTheTemplatesNameOrTheClassLabel) {
  const ForgeCraftClass& sword = *ForgeCraftClass::byKey("sword");
  const std::string name = ForgeCrafting::suggestedName(sword, 8700);
  EXPECT_NE(name.find("Shortsword"), std::string::npos) << name;
  // Normalizing the suggestion changes nothing, so a player who accepts it as it stands gets
  // exactly that name.
  EXPECT_EQ(ForgeCosts::normalizeName(name), name) << "the suggestion passes the name check";
  // A negative id and an id that no item has both fall back to the class label, so the caller
  // needn't look the template up first. For a ring the label is used even when a template id is
  // given.
  EXPECT_EQ(ForgeCrafting::suggestedName(sword, -1), "Sword");
  EXPECT_EQ(ForgeCrafting::suggestedName(sword, 424242), "Sword");
  EXPECT_EQ(ForgeCrafting::suggestedName(*ForgeCraftClass::byKey("ring"), 560), "Ring") << "jewellery keeps its label";
}

}  // namespace
}  // namespace quill::sim
