// Crucible planning: what an offering holds, the one mineral that chooses the
// gear group, the first reason an offering cannot be forged, what stays in
// the bag after paying, and the rolls of a forging.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "quests/content_world.h"
#include "sim/core/random.h"
#include "sim/forge/forge_crucible_plan.h"
#include "sim/forge/forge_skins.h"

namespace quill::sim {
namespace {

// Drives crucible planning as a chain: offered rows are summed into materials, a class, template
// and look are chosen, and the plan returns either a block or a recipe with its cost. The shared
// helpers build the offering and supply an actor with ample gold, a small codex and a capacity
// check that passes, so a refusal can be traced to the offering or the choice. Further tests cover
// the look surcharge, the rows left after payment and the random rolls.
class ForgeCruciblePlanning : public testing::ContentWorld {
 protected:
  // Stands in for the bag's capacity check. By accepting whatever it is asked about, it keeps a
  // lack of room from hiding the block a case expects.
  static bool roomy(const void*, const ForgeCost&) { return true; }
  // Rows are numbered from 0 in the order given and carry an empty instance id, so repeated class
  // ids stay separate rows until materialsOf adds them up.
  static std::vector<ForgeIngredient> offer(std::vector<std::pair<std::int64_t, std::int64_t>> rows) {
    std::vector<ForgeIngredient> out;
    std::int64_t index = 0;
    for (const auto& [id, n] : rows) out.push_back(ForgeIngredient{index++, id, "", n});
    return out;
  }
  // The offering has to be one that materialsOf accepts, because the result is dereferenced right
  // after the check. Skins default to none, so a look other than 0 counts as locked unless the
  // caller passes its key.
  static ForgeCruciblePlan planOf(const std::vector<ForgeIngredient>& offering, const std::string& classKey,
                                  std::int64_t templateId, std::int64_t look = 0,
                                  const std::set<std::int64_t>& skins = {}) {
    static const ForgeCodexSet codex{10101, 10107};
    const auto materials = ForgeCrucible::materialsOf(offering);
    EXPECT_TRUE(materials);
    return ForgeCrucible::plan(*materials, ForgeCrucibleChoice{classKey, templateId, look, "Iron Wolf"},
                               ForgeCrucibleActor{&codex, 1'000'000, &roomy, nullptr, &skins});
  }
};

TEST_F(ForgeCruciblePlanning, AnOfferingOfForeignGoodsOrNoForgingMaterialIsNoForging) {
  EXPECT_FALSE(ForgeCrucible::materialsOf(offer({{10021, 6}, {8700, 1}}))) << "a sword is no material";
  EXPECT_FALSE(ForgeCrucible::materialsOf(offer({{8536, 3}}))) << "soul shards alone forge nothing";
  const auto m = ForgeCrucible::materialsOf(offer({{10001, 3}, {10001, 4}, {8601, 2}}));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->get(10001), 7) << "rows of one class add up";
}

TEST_F(ForgeCruciblePlanning, TheOfferingsMineralAndMaterialsDecideThePlan) {
  // This offering pays exactly for the sword at template 8700. Taking one unit of 10001 away, 13
  // instead of 14, is enough to turn the plan into missingMaterials.
  const std::vector<ForgeIngredient> full = offer({{10021, 6}, {10001, 14}, {10004, 7}, {10007, 7}});
  struct Case {
    const char* rule;
    std::vector<ForgeIngredient> offering;
    std::string classKey;
    std::int64_t templateId;
    std::int64_t look;
    std::optional<ForgeCraftBlock> expected;
  };
  // Surplus and foreign goods are treated differently. Nine units of mineral 10021 where six
  // suffice are accepted, but five runes on top of a fully paid sword make it a badOffering.
  const Case cases[] = {
      {"forge materials without a mineral", offer({{10001, 14}}), "sword", 8700, 0, ForgeCraftBlock::missingMaterials},
      {"two different minerals", offer({{10021, 6}, {10022, 6}}), "sword", 8700, 0, ForgeCraftBlock::badOffering},
      {"an armour mineral for a sword", offer({{10029, 6}}), "sword", 8700, 0, ForgeCraftBlock::badOffering},
      {"a rune is not part of a sword", offer({{10021, 6}, {10001, 14}, {10004, 7}, {10007, 7}, {8601, 5}}), "sword",
       8700, 0, ForgeCraftBlock::badOffering},
      {"a wand with runes of two elements", offer({{10021, 6}, {8601, 5}, {8602, 5}}), "wand", 8716, 0,
       ForgeCraftBlock::elementRequired},
      {"a look that is not unlocked", full, "sword", 8700, 8701, ForgeCraftBlock::skinLocked},
      {"too few materials", offer({{10021, 6}, {10001, 13}, {10004, 7}, {10007, 7}}), "sword", 8700, 0,
       ForgeCraftBlock::missingMaterials},
      {"an unknown class", full, "spoon", 8700, 0, ForgeCraftBlock::unknownRecipe},
      {"the full cost and more", offer({{10021, 9}, {10001, 14}, {10004, 7}, {10007, 7}}), "sword", 8700, 0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planOf(c.offering, c.classKey, c.templateId, c.look).block, c.expected) << c.rule;
  }
  // A refused plan names no recipe, look or price; a wand keeps its element.
  for (const Case& c : cases) {
    const ForgeCruciblePlan p = planOf(c.offering, c.classKey, c.templateId, c.look);
    if (!p.block) continue;
    EXPECT_EQ(p.recipeItemId.value_or(0), 0) << c.rule;
    EXPECT_EQ(p.look, 0) << c.rule;
    EXPECT_EQ(p.rarity, ForgeSkinRarity::common) << c.rule;
    EXPECT_EQ(p.cost, ForgeCost::zero()) << c.rule;
  }
  // Five runes of one element settle the element, but the wand's other materials are absent, so
  // the plan is refused after the element has been found.
  const ForgeCruciblePlan poorWand = planOf(offer({{10021, 6}, {8601, 5}}), "wand", 8716);
  ASSERT_TRUE(poorWand.block);
  EXPECT_TRUE(poorWand.element) << "the element found so far stays on a refused plan";
  const ForgeCruciblePlan ok = planOf(full, "sword", 8700);
  EXPECT_EQ(ok.recipeItemId, 10101);
  EXPECT_EQ(ok.cost.gold(), 1500);
  EXPECT_EQ(ok.rarity, ForgeSkinRarity::common);
}

// An unlocked look costs its surcharge on top of the base price, and the
// base price alone no longer pays for it; look 0 is the line's default.
TEST_F(ForgeCruciblePlanning, AnUnlockedLookIsForgedForItsSkinPrice) {
  const ForgeSkinLine* line = ForgeSkins::lineFor(8700);
  ASSERT_NE(line, nullptr);
  ASSERT_GE(line->itemIds.size(), 2u);
  const std::int64_t look = line->itemIds[1];
  // Unlocks are stored under the key that skinKeyOf derives from the look, so the set is filled
  // through that method and not with the item id itself.
  const std::set<std::int64_t> skins{line->skinKeyOf(look)};
  EXPECT_EQ(ForgeCrucible::resolveLook(8700, 0, {}), line->itemIds.front());
  EXPECT_EQ(ForgeCrucible::resolveLook(8700, look, {}), std::nullopt);
  EXPECT_EQ(ForgeCrucible::resolveLook(8700, look, skins), look);
  EXPECT_EQ(ForgeCrucible::resolveLook(987654, 0, skins), 0) << "no line: no look";
  EXPECT_EQ(ForgeCrucible::resolveLook(987654, look, skins), std::nullopt);

  const std::vector<ForgeIngredient> base = offer({{10021, 9}, {10001, 14}, {10004, 7}, {10007, 7}});
  EXPECT_EQ(planOf(base, "sword", 8700, look).block, ForgeCraftBlock::skinLocked);
  // The index 1 passed to rarityAt matches itemIds[1], the look chosen above. Both must change
  // together or the price belongs to another look.
  const ForgeCost price = ForgeSkins::cost(planOf(base, "sword", 8700).cost, line->group, line->rarityAt(1));
  EXPECT_GT(price.gold(), 1500);
  const ForgeCruciblePlan short_ = planOf(base, "sword", 8700, look, skins);
  EXPECT_TRUE(short_.block == ForgeCraftBlock::missingMaterials || short_.block == ForgeCraftBlock::badOffering)
      << "the base materials do not pay the surcharge";
  // The offering is rebuilt from the price's own item list, so it pays the materials to the unit.
  // The gold part comes from the million the actor holds.
  std::vector<std::pair<std::int64_t, std::int64_t>> paid;
  for (const auto& [id, count] : price.items()) paid.emplace_back(id, count);
  const ForgeCruciblePlan dear = planOf(offer(paid), "sword", 8700, look, skins);
  EXPECT_EQ(dear.block, std::nullopt);
  EXPECT_EQ(dear.look, look);
  EXPECT_EQ(dear.rarity, line->rarityAt(1));
  EXPECT_EQ(dear.cost, price);
}

TEST_F(ForgeCruciblePlanning, PaymentLeavesTheEarlierRowsInTheBag) {
  const std::vector<ForgeIngredient> rows = {{3, 10001, "", 5}, {7, 10001, "", 4}};
  OrderedMap<std::int64_t, std::int64_t> cost;
  cost.insert_or_assign(10001, 6);
  // Payment starts at the last row: of the 6 units due, row 7 gives its 4 and disappears from the
  // result, then row 3 gives 2 and keeps 3.
  const auto left = ForgeCrucible::leftovers(rows, cost);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(*left.get(3), 3);
}

TEST_F(ForgeCruciblePlanning, TheStatRollStaysWithinEightyToOneHundredTwenty) {
  SeededRandom random(5);
  // Both start values lie outside the expected range, so the first roll replaces them. The later
  // equality checks demand that 4000 rolls reach both ends, 80 and 120, and the fixed seed makes
  // the outcome repeatable.
  std::int64_t low = 200, high = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::int64_t roll = ForgeCrucible::rollStat(random);
    low = std::min(low, roll);
    high = std::max(high, roll);
  }
  EXPECT_EQ(low, 80);
  EXPECT_EQ(high, 120);
  EXPECT_EQ(ForgeCrucible::rollTemplate(8700, random), 8700) << "a sword keeps its template";
  const std::int64_t ring = ForgeCrucible::rollTemplate(560, random);
  EXPECT_TRUE(ring == 560 || ring == 561 || ring == 563) << "a ring may become another ring of its gear group";
}

}  // namespace
}  // namespace quill::sim
