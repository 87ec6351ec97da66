/*
 * Adds an offering's bag rows up into units per item class and judges a crucible forging from that
 * map. materialsOf builds the map, and plan and power both read it: each finds the gear group from
 * the one mineral and, for a wand, the element from the one rune, then prices the forging with its
 * look. plan answers with a full plan or the first block, while power measures and refuses
 * nothing. leftovers goes back to the single rows to split the payment among them. Nothing is kept
 * between calls.
 */
#include "sim/forge/forge_crucible_plan.h"

#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/items/item_class_lookups.h"

namespace quill::sim {
namespace {

bool isEssenceId(std::int64_t id) noexcept {
  return (id >= 10011 && id <= 10019) || (id >= 11003 && id <= 11005);
}

// An element without a rune yields an empty optional, which equals no id. elementOf walks the same
// list of elements, so the two must change together: an element named just here would let its rune
// into an offering that elementOf then reads as having no element.
bool isRuneId(std::int64_t id) {
  for (const std::string_view e : {"blood", "fire", "ice", "lightning", "earth", "death"}) {
    if (ForgeCrafting::runeIdFor(e) == id) return true;
  }
  return false;
}

bool isElementalShardId(std::int64_t id) noexcept {
  return id >= 9600 && id <= 9617;
}

// Handed to the cost checks as a plain function, with the material map as its context. The cast is
// unchecked, so the context must point to exactly this map type. A class that was not offered
// counts as 0.
std::int64_t offeredCount(const void* context, std::int64_t itemClassId) {
  const auto* materials = static_cast<const OrderedMap<std::int64_t, std::int64_t>*>(context);
  const std::int64_t* n = materials->get(itemClassId);
  return n == nullptr ? 0 : *n;
}

}  // namespace

std::optional<OrderedMap<std::int64_t, std::int64_t>> ForgeCrucible::materialsOf(
    const std::vector<ForgeIngredient>& offering) {
  OrderedMap<std::int64_t, std::int64_t> map;
  std::int64_t forging = 0;
  for (const ForgeIngredient& row : offering) {
    const std::int64_t id = row.itemClassId;
    if (GearTiers::isMineral(id) || ForgeCosts::isCommonMaterialId(id)) {
      // Runes, shards and essences are let in below but never raise this sum, so an offering of
      // runes alone gives none.
      forging = saturatingAdd(forging, row.count);
    } else if (!(isRuneId(id) || isElementalShardId(id) || id == ForgeCost::kSoulShardItemClassId || isEssenceId(id))) {
      return std::nullopt;
    }
    map[id] = saturatingAdd(map[id], row.count);
  }
  if (forging < 1) return std::nullopt;
  return map;
}

std::vector<std::int64_t> ForgeCrucible::mineralsOf(const OrderedMap<std::int64_t, std::int64_t>& materials) {
  std::vector<std::int64_t> out;
  for (const auto& [id, count] : materials) {
    if (GearTiers::isMineral(id)) out.push_back(id);
  }
  return out;
}

// Gives 0 both for no mineral and for two kinds at once; plan tells the two apart with mineralsOf.
// Every category but weapon, jewelry included, reads the armor mineral set.
std::int64_t ForgeCrucible::groupFor(const ForgeCraftClass& craftClass,
                                     const OrderedMap<std::int64_t, std::int64_t>& materials) {
  const std::vector<std::int64_t> minerals = mineralsOf(materials);
  if (minerals.size() != 1) return 0;
  const GearMineralSet set =
      craftClass.category == ForgeCraftCategory::weapon ? GearMineralSet::weapon : GearMineralSet::armor;
  return GearTiers::groupOfMineral(set, minerals.front());
}

std::optional<std::string> ForgeCrucible::elementOf(const OrderedMap<std::int64_t, std::int64_t>& materials) {
  std::optional<std::string> found;
  for (const std::string_view e : {"blood", "fire", "ice", "lightning", "earth", "death"}) {
    const auto rune = ForgeCrafting::runeIdFor(e);
    if (!rune || !materials.contains(*rune)) continue;
    // A second rune makes the element ambiguous: fire and ice together give none, the same answer
    // as no rune at all. Many units of one rune are still one element.
    if (found) return std::nullopt;
    found = std::string(e);
  }
  return found;
}

// The first failure wins, and each step feeds the next: the group picks the recipe and the price,
// and the price decides which materials are foreign.
ForgeCruciblePlan ForgeCrucible::plan(const OrderedMap<std::int64_t, std::int64_t>& materials,
                                      const ForgeCrucibleChoice& choice, const ForgeCrucibleActor& actor) {
  ForgeCruciblePlan p;
  const ForgeCraftClass* c = ForgeCraftClass::byKey(choice.classKey);
  if (c == nullptr) {
    p.block = ForgeCraftBlock::unknownRecipe;
    return p;
  }
  // Just a wand sets p.element. For any other class an offered rune passes only if the cost names
  // it.
  if (c->key == "wand") {
    p.element = elementOf(materials);
    if (!p.element) {
      p.block = ForgeCraftBlock::elementRequired;
      return p;
    }
  }
  const std::int64_t g = groupFor(*c, materials);
  if (g == 0) {
    p.block = mineralsOf(materials).empty() ? ForgeCraftBlock::missingMaterials : ForgeCraftBlock::badOffering;
    return p;
  }
  p.recipeItemId = ForgeCrafting::baseRecipeId(c->key, g);
  if (!p.recipeItemId) {
    p.block = ForgeCraftBlock::unknownRecipe;
    return p;
  }
  const std::set<std::int64_t> none;
  const std::optional<std::int64_t> look = resolveLook(
      choice.templateClassId, choice.lookClassId, actor.unlockedSkins != nullptr ? *actor.unlockedSkins : none);
  // A locked look stands as 0 at common rarity until the check below refuses it, so the price
  // worked out for it is never returned.
  p.look = look.value_or(0);
  p.rarity = look && *look >= 1 ? ForgeSkins::rarityOf(choice.templateClassId, *look) : ForgeSkinRarity::common;
  const ForgeCost base = ForgeCrafting::baseCraftCost(*c, g, p.element, choice.templateClassId);
  p.cost = ForgeSkins::cost(base, g, p.rarity);
  // A refused plan names no recipe, look or price, so a refusal never reads
  // as a priced forging of some recipe; only the element found so far stays.
  const auto refused = [&p](ForgeCraftBlock block) {
    ForgeCruciblePlan out;
    out.block = block;
    out.element = p.element;
    return out;
  };
  if (!look) return refused(ForgeCraftBlock::skinLocked);
  const OrderedMap<std::int64_t, std::int64_t> items = p.cost.items();
  // Too many units of a needed material pass here, but a kind the cost does not name refuses the
  // whole forging.
  for (const auto& [id, count] : materials) {
    if (!items.contains(id)) return refused(ForgeCraftBlock::badOffering);
  }
  const ForgeCodexSet empty;
  std::optional<ForgeCraftBlock> block =
      ForgeCrafting::craftBlock(actor.codex != nullptr ? *actor.codex : empty,
                                ForgeCraftRequest{*p.recipeItemId, choice.templateClassId, p.element, choice.name},
                                actor.gold, &offeredCount, &materials, actor.fits, actor.fitsContext);
  // The craft check prices the base cost; a look's surcharge is checked on its own.
  if (!block && p.rarity != ForgeSkinRarity::common) {
    block = ForgeCosts::costBlock(p.cost, actor.gold, &offeredCount, &materials);
  }
  if (block) return refused(*block);
  return p;
}

std::optional<std::int64_t> ForgeCrucible::resolveLook(std::int64_t templateClassId, std::int64_t lookClassId,
                                                       const std::set<std::int64_t>& unlockedSkins) {
  const ForgeSkinLine* line = ForgeSkins::lineFor(templateClassId);
  // A template without a skin line has look 0 alone, so asking for a particular look gives none
  // instead of falling back to 0.
  if (line == nullptr) return lookClassId < 1 ? std::optional<std::int64_t>(0) : std::nullopt;
  if (lookClassId < 1) return line->itemIds.empty() ? 0 : line->itemIds.front();
  if (ForgeSkins::isUnlocked(unlockedSkins, *line, lookClassId)) return lookClassId;
  return std::nullopt;
}

// With 5 units owed, row 7 holding 4 and row 2 holding 3, row 7 pays 4 and row 2 pays 1, so the
// result is row 2 with 2 left. A row used up has no entry. A shortfall is not reported, so the
// caller has to know that the offering covers the cost.
OrderedMap<std::int64_t, std::int64_t> ForgeCrucible::leftovers(
    const std::vector<ForgeIngredient>& offering, const OrderedMap<std::int64_t, std::int64_t>& costMaterials) {
  OrderedMap<std::int64_t, std::int64_t> toPay = costMaterials;
  std::vector<ForgeIngredient> rows = offering;
  std::stable_sort(rows.begin(), rows.end(), [](const ForgeIngredient& a, const ForgeIngredient& b) {
    return a.inventoryIndex > b.inventoryIndex;
  });
  OrderedMap<std::int64_t, std::int64_t> left;
  for (const ForgeIngredient& row : rows) {
    // A class missing from the cost starts at 0 owed, so its rows stay whole. The reference
    // carries the remaining debt on to the next row of the same class. row.count must not be
    // negative, because clamp needs an upper bound no lower than 0.
    std::int64_t& owed = toPay[row.itemClassId];
    const std::int64_t take = std::clamp<std::int64_t>(owed, 0, row.count);
    owed -= take;
    if (row.count - take > 0) left.insert_or_assign(row.inventoryIndex, row.count - take);
  }
  return left;
}

ForgeCraftCategory ForgeCrucible::categoryOf(const OrderedMap<std::int64_t, std::int64_t>& materials) {
  ForgeCraftCategory best = ForgeCraftCategory::weapon;
  std::int64_t bestSum = 0;
  for (const ForgeCraftCategory c : {ForgeCraftCategory::weapon, ForgeCraftCategory::armor, ForgeCraftCategory::jewelry}) {
    const ForgeLand home = ForgeCraftClass::homeLand(c);
    std::int64_t sum = 0;
    for (std::int64_t band = 1; band <= 4; ++band) sum = saturatingAdd(sum, offeredCount(&materials, ForgeCosts::materialId(home, band)));
    // Strictly greater, so a tie stays with the earlier category: 6 units each for armor and
    // jewelry give armor.
    if (sum > bestSum) {
      best = c;
      bestSum = sum;
    }
  }
  return best;
}

ForgePower ForgeCrucible::power(const OrderedMap<std::int64_t, std::int64_t>& materials,
                                const ForgeCraftClass* craftClass, std::int64_t templateClassId,
                                std::int64_t lookClassId) {
  ForgePower out;
  out.category = craftClass != nullptr ? craftClass->category : categoryOf(materials);
  const ForgeCraftClass* probe = craftClass;
  // With no class chosen, the first class of the category that is not a wand stands in, so that a
  // group and a price can still be found.
  if (probe == nullptr) {
    for (const ForgeCraftClass& c : ForgeCraftClass::values()) {
      if (c.category == out.category && c.key != "wand") {
        probe = &c;
        break;
      }
    }
  }
  out.mineralKinds = static_cast<std::int64_t>(mineralsOf(materials).size());
  if (probe == nullptr) return out;
  out.group = groupFor(*probe, materials);
  if (out.group < 1) return out;
  const std::optional<std::string> element = probe->key == "wand" ? elementOf(materials) : std::nullopt;
  // Without a chosen class the template is ignored, and the look's rarity with it. A look is
  // priced here without asking whether it is unlocked.
  const std::int64_t templateId = craftClass != nullptr ? templateClassId : 0;
  const ForgeSkinRarity rarity =
      templateId < 1 || lookClassId < 1 ? ForgeSkinRarity::common : ForgeSkins::rarityOf(templateId, lookClassId);
  const ForgeCost cost =
      ForgeSkins::cost(ForgeCrafting::baseCraftCost(*probe, out.group, element, templateId), out.group, rarity);
  // The scarcest material sets the fill, and starting at 1 caps any surplus: 5 of 10 needed and 9
  // of 4 needed give 0.5. The earlier returns leave fill at 0.
  out.fill = 1;
  for (const auto& [id, need] : cost.items()) {
    if (need < 1) continue;
    out.fill = std::min(out.fill, static_cast<double>(offeredCount(&materials, id)) / static_cast<double>(need));
  }
  return out;
}

bool ForgeCrucible::picksBaseItem(const ForgeCraftClass& craftClass) noexcept {
  return craftClass.category != ForgeCraftCategory::jewelry;
}

// Jewelry becomes a random template of the same class and gear group, at the cost of one draw.
// Anything else keeps the template it was given and leaves the random stream untouched.
std::int64_t ForgeCrucible::rollTemplate(std::int64_t templateClassId, Random& random) {
  const ForgeCraftClass* c = ForgeCrafting::craftClassOf(templateClassId);
  if (c == nullptr || picksBaseItem(*c)) return templateClassId;
  const std::vector<std::int64_t> templates = ForgeCrafting::templatesFor(*c, GearTiers::groupOf(templateClassId));
  if (templates.empty()) return templateClassId;
  return templates[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(templates.size())))];
}

// nextInt(41) gives 0 to 40, so the roll lies between 80 and 120, both included.
std::int64_t ForgeCrucible::rollStat(Random& random) {
  return 80 + random.nextInt(41);
}

}  // namespace quill::sim
