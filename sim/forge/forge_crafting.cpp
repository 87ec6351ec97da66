/*
 * Answers the forge's rule questions: what a recipe makes or grants, who knows it, which templates
 * and looks fit, what the work costs and why a request is refused. The answers are derived from
 * the item catalog, where recipes are item classes too, and the costlier ones sit in two static
 * caches that are renewed when the catalog's generation number changes. Forging is judged by
 * craftBlock, which goes from recipe to craft class and gear group, then on to template, element,
 * name, cost and bag room. Infusing is judged by infuseBlock, which leaves the rules between item
 * and rite to passiveBlock. Both only judge: they take no payment and change no item.
 */
#include "sim/forge/forge_crafting.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "sim/combat/weapon_handedness.h"
#include "sim/core/numbers.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/forge_passive_facet.h"
#include "sim/forge/forge_pvp_rite.h"
#include "sim/forge/forge_unique_abilities.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_class_lookups.h"
#include "sim/map/floor_ids.h"
#include "sim/progression/weapon_upgrade.h"

namespace quill::sim {
namespace {

// The lists are rebuilt whenever the item catalog changed, whatever its entry
// count: a reload that keeps the count must not keep stale recipes.
struct CatalogCache {
  // The catalog generation the other fields were built from; they hold only while it matches.
  std::uint64_t generation = 0;
  std::vector<std::int64_t> baseRecipes;
  std::vector<std::int64_t> passiveRecipes;
  // Maps a non-legacy passive recipe to the legacy recipe that shares its source; recipes without
  // such a parent have no entry.
  std::unordered_map<std::int64_t, std::int64_t> legacyParent;
  // Filled one recipe at a time by passiveAbility; a null pointer here is a remembered miss.
  std::unordered_map<std::int64_t, std::shared_ptr<const UniqueWeaponAbility>> abilities;
};

// Each access goes through this function, so a catalog change is noticed at the next call. That
// call replaces the contents in place, so iterators and references into the lists must not be kept
// across a reload.
CatalogCache& cache() {
  static CatalogCache c;
  const std::uint64_t generation = ItemBalanceData::generation();
  if (c.generation == generation) return c;
  // Replacing the whole struct also drops the remembered abilities, which would otherwise outlive
  // the recipes they came from.
  c = CatalogCache{};
  c.generation = generation;
  std::unordered_map<std::int64_t, std::int64_t> legacyBySource;
  for (const auto& [id, entry] : ItemBalanceData::byId()) {
    if (!entry.forgeRecipe) continue;
    const ForgeRecipeDef& d = *entry.forgeRecipe;
    if (d.type == ForgeRecipeType::base) {
      c.baseRecipes.push_back(id);
    } else if (d.legacy) {
      // Legacy recipes stay out of the passive list, so they are neither offered nor dropped as
      // rites; the cache keeps them only as parents.
      legacyBySource.insert_or_assign(d.source, id);
    } else {
      c.passiveRecipes.push_back(id);
    }
  }
  // Sorting makes the lists independent of the catalog's iteration order, and basePatternsOf
  // relies on ascending ids to settle ties.
  std::sort(c.baseRecipes.begin(), c.baseRecipes.end());
  std::sort(c.passiveRecipes.begin(), c.passiveRecipes.end());
  for (const std::int64_t id : c.passiveRecipes) {
    // recipeFor reads the catalog and not this cache, so using it during the rebuild does not
    // re-enter cache().
    const ForgeRecipeDef* d = ForgeCrafting::recipeFor(id);
    if (const auto it = legacyBySource.find(d->source); it != legacyBySource.end()) {
      c.legacyParent.emplace(id, it->second);
    }
  }
  return c;
}

std::string_view classKeyOf(const ForgeRecipeDef& d) {
  return d.craftClass ? std::string_view(*d.craftClass) : std::string_view();
}

// Three forms are tried in order: a rite key names a shared ability, a facet cuts one part out of
// the source's ability, and a legacy recipe gives that ability whole. A passive recipe with none
// of the three gives null, as does a key that does not resolve.
std::shared_ptr<const UniqueWeaponAbility> resolveAbility(std::int64_t recipeId) {
  const ForgeRecipeDef* d = ForgeCrafting::recipeFor(recipeId);
  if (d == nullptr || d->type != ForgeRecipeType::passive) return nullptr;
  if (d->rite) {
    const ForgePvpRite* rite = ForgePvpRite::byKey(*d->rite);
    return rite == nullptr ? nullptr : rite->sharedAbility();
  }
  std::shared_ptr<const UniqueWeaponAbility> source = forgeSourceAbility(d->source);
  if (source == nullptr) return nullptr;
  if (d->facet) {
    const std::optional<ForgePassiveFacet> facet = ForgePassiveFacet::byKey(*d->facet);
    if (!facet) return nullptr;
    std::optional<UniqueWeaponAbility> projected = facet->project(*source);
    return projected ? std::make_shared<const UniqueWeaponAbility>(std::move(*projected)) : nullptr;
  }
  return d->legacy ? source : nullptr;
}

// True when `a` makes `b` pointless: same non-empty families, at least as
// strong in each and stronger in one; pacts stand apart.
bool outranks(std::int64_t a, std::int64_t b) {
  if (a == b || ForgeCrafting::isPact(a) || ForgeCrafting::isPact(b)) return false;
  const auto abilityA = ForgeCrafting::passiveAbility(a);
  const auto abilityB = ForgeCrafting::passiveAbility(b);
  if (!abilityA || !abilityB) return false;
  const std::vector<PassiveFamily> fa = PassiveFamilies::familiesOf(*abilityA);
  const std::vector<PassiveFamily> fb = PassiveFamilies::familiesOf(*abilityB);
  // Equal counts and the membership test below keep a rite with an extra family from hiding a
  // narrower one.
  if (fb.empty() || fb.size() != fa.size()) return false;
  bool stronger = false;
  for (const PassiveFamily f : fb) {
    if (std::find(fa.begin(), fa.end(), f) == fa.end()) return false;
    // Negative strengths count as zero. Strengths of 0.2 and 0.1 outrank 0.1 and 0.1, but 0.2 and
    // 0.1 against 0.1 and 0.3 outrank in neither direction. Two equal rites do not outrank each
    // other either, so both stay visible.
    const double sa = std::max(0.0, PassiveFamilies::signedStrength(*abilityA, f));
    const double sb = std::max(0.0, PassiveFamilies::signedStrength(*abilityB, f));
    if (sa < sb) return false;
    if (sa > sb) stronger = true;
  }
  return stronger;
}

// Returns, by ascending id, the class's rows in the highest progression group found inside one
// gear group. The maximum is taken only over rows that pass each filter, keep included, so a
// stronger row that keep rejects does not empty the list. If rows at groups 52, 55 and 55 share
// the gear group, the two at 55 are returned.
template <class Predicate>
std::vector<std::int64_t> strongestRows(const ForgeCraftClass& craftClass, std::int64_t gearGroup, Predicate keep) {
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // id, progression group
  std::int64_t top = 0;
  for (const auto& [id, entry] : ItemBalanceData::byId()) {
    if (entry.unused || entry.wearDurationSeconds > 0 || entry.group <= 0) continue;
    if (GearTiers::groupForProgressionGroup(entry.group) != gearGroup) continue;
    const ForgeCraftClass* c = ForgeCrafting::craftClassOf(id);
    if (c == nullptr || c->key != craftClass.key || !keep(entry)) continue;
    rows.emplace_back(id, entry.group);
    top = std::max(top, entry.group);
  }
  std::vector<std::int64_t> ids;
  for (const auto& [id, group] : rows) {
    if (group == top) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

// Points into the catalog entry instead of copying it. Null means either an unknown id or an item
// that is no recipe.
const ForgeRecipeDef* ForgeCrafting::recipeFor(std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  return e == nullptr || !e->forgeRecipe ? nullptr : &*e->forgeRecipe;
}

bool ForgeCrafting::isBaseRecipe(std::int64_t itemClassId) {
  const ForgeRecipeDef* d = recipeFor(itemClassId);
  return d != nullptr && d->type == ForgeRecipeType::base;
}

// Returned by value, so a caller can loop over the ids even if a nested call rebuilds the cache.
std::vector<std::int64_t> ForgeCrafting::baseRecipeIds() {
  return cache().baseRecipes;
}

std::vector<std::int64_t> ForgeCrafting::passiveRecipeIds() {
  return cache().passiveRecipes;
}

std::optional<std::int64_t> ForgeCrafting::legacyParentOf(std::int64_t recipeId) {
  const CatalogCache& c = cache();
  const auto it = c.legacyParent.find(recipeId);
  return it == c.legacyParent.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
}

// Gives 0 for anything but a base recipe; riteGearGroup makes no such test of the type.
std::int64_t ForgeCrafting::patternGearGroup(std::int64_t recipeId) {
  const ForgeRecipeDef* d = recipeFor(recipeId);
  if (d == nullptr || d->type != ForgeRecipeType::base) return 0;
  return GearTiers::groupForProgressionGroup(d->group);
}

std::vector<std::int64_t> ForgeCrafting::basePatternsOf(std::string_view classKey, std::int64_t gearGroup) {
  std::vector<std::int64_t> ids;
  for (const std::int64_t id : baseRecipeIds()) {
    // The ids come from the current catalog's own recipe list, which is why recipeFor can be
    // dereferenced without a test.
    if (classKeyOf(*recipeFor(id)) == classKey && patternGearGroup(id) == gearGroup) ids.push_back(id);
  }
  // Highest progression group first, and the stable sort keeps ascending ids among equals.
  // Patterns 7, 9 and 12 at groups 30, 35 and 35 come out as 9, 12, 7, so baseRecipeId picks 9.
  std::stable_sort(ids.begin(), ids.end(),
                   [](std::int64_t a, std::int64_t b) { return recipeFor(a)->group > recipeFor(b)->group; });
  return ids;
}

std::optional<std::int64_t> ForgeCrafting::baseRecipeId(std::string_view classKey, std::int64_t gearGroup) {
  const std::vector<std::int64_t> ids = basePatternsOf(classKey, gearGroup);
  return ids.empty() ? std::nullopt : std::optional<std::int64_t>(ids.front());
}

bool ForgeCrafting::knowsBasePattern(const ForgeCodexSet& codex, std::string_view classKey, std::int64_t gearGroup) {
  // Walks the learned ids, not the catalog; an id that the catalog does not hold is skipped.
  for (const std::int64_t id : codex) {
    const ForgeRecipeDef* d = recipeFor(id);
    if (d != nullptr && d->type == ForgeRecipeType::base && classKeyOf(*d) == classKey &&
        patternGearGroup(id) == gearGroup) {
      return true;
    }
  }
  return false;
}

// A base pattern also counts as known through another learned pattern of the same class and gear
// group. A passive recipe also counts through the legacy recipe of its source, so learning the
// undivided recipe covers the ones cut from it.
bool ForgeCrafting::knowsRecipe(const ForgeCodexSet& codex, std::int64_t recipeId) {
  if (codex.contains(recipeId)) return true;
  const ForgeRecipeDef* d = recipeFor(recipeId);
  if (d != nullptr && d->type == ForgeRecipeType::base) {
    return knowsBasePattern(codex, classKeyOf(*d), patternGearGroup(recipeId));
  }
  const std::optional<std::int64_t> parent = legacyParentOf(recipeId);
  return parent && codex.contains(*parent);
}

const ForgeCraftClass* ForgeCrafting::craftClassOf(std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr) return nullptr;
  // Weapons are told apart by family and body armor by subclass, while the other pieces have one
  // class for each kind: a helmet is a helmet whatever its subclass. Remaining kinds have no craft
  // class.
  switch (e->kind) {
    case ItemKind::weapon:
      return ForgeCraftClass::byKey(e->weaponFamily);
    case ItemKind::armor:
      return ForgeCraftClass::byKey(e->armorSubclass);
    case ItemKind::helmet:
      return ForgeCraftClass::byKey("helmet");
    case ItemKind::trousers:
      return ForgeCraftClass::byKey("trousers");
    case ItemKind::boots:
      return ForgeCraftClass::byKey("boots");
    case ItemKind::ring:
      return ForgeCraftClass::byKey("ring");
    case ItemKind::necklace:
      return ForgeCraftClass::byKey("necklace");
    default:
      return nullptr;
  }
}

const ForgeCraftClass* ForgeCrafting::craftClassOfRecipe(std::int64_t recipeId) {
  const ForgeRecipeDef* d = recipeFor(recipeId);
  if (d == nullptr || d->type != ForgeRecipeType::base) return nullptr;
  return ForgeCraftClass::byKey(d->craftClass);
}

std::shared_ptr<const UniqueWeaponAbility> ForgeCrafting::passiveAbility(std::int64_t recipeId) {
  CatalogCache& c = cache();
  if (const auto it = c.abilities.find(recipeId); it != c.abilities.end()) return it->second;
  // A none is remembered too: projecting a facet builds a new ability each time.
  return c.abilities.emplace(recipeId, resolveAbility(recipeId)).first->second;
}

std::vector<std::shared_ptr<const UniqueWeaponAbility>> ForgeCrafting::passiveAbilities(
    const std::optional<CraftedItemData>& crafted) {
  std::vector<std::shared_ptr<const UniqueWeaponAbility>> out;
  if (!crafted) return out;
  // Ids that give no ability are dropped, so the result can be shorter than the item's list and
  // positions in the two need not match.
  for (const std::int64_t id : crafted->passives) {
    if (auto a = passiveAbility(id)) out.push_back(std::move(a));
  }
  return out;
}

// Names the parts a recipe stands for, so that passiveBlock can see an overlap between recipes
// with different ids. Facet "x" of source 50 gives "50:x", and a legacy recipe of source 50 gives
// one such key for each facet of the ability. An item carrying the legacy recipe therefore refuses
// its single facets.
std::set<std::string> ForgeCrafting::passiveKeys(std::int64_t recipeId) {
  const ForgeRecipeDef* d = recipeFor(recipeId);
  if (d == nullptr || d->type != ForgeRecipeType::passive) return {};
  if (d->rite) return {"rite:" + *d->rite};
  const std::string source = std::to_string(d->source);
  if (d->facet) return {source + ":" + *d->facet};
  std::set<std::string> keys;
  if (const auto ability = forgeSourceAbility(d->source)) {
    for (const ForgePassiveFacet f : ForgePassiveFacet::facetsOf(*ability)) {
      keys.insert(source + ":" + std::string(f.key()));
    }
  }
  return keys;
}

std::int64_t ForgeCrafting::maxPassivesFor(std::int64_t itemClassId) {
  // A class for which passiveSlotsFor has no answer takes kRitesPerItem.
  return TwoHandedWeapons::passiveSlotsFor(itemClassId).value_or(kRitesPerItem);
}

const ForgePvpRite* ForgeCrafting::pvpRite(std::int64_t recipeId) {
  const ForgeRecipeDef* d = recipeFor(recipeId);
  // A recipe without a rite key has no entry here, which makes isPact and isScalingRite false for
  // it and for unknown ids.
  if (d == nullptr || !d->rite) return nullptr;
  return ForgePvpRite::byKey(*d->rite);
}

bool ForgeCrafting::isPact(std::int64_t recipeId) {
  const ForgePvpRite* r = pvpRite(recipeId);
  return r != nullptr && r->pact();
}

bool ForgeCrafting::isScalingRite(std::int64_t recipeId) {
  const ForgePvpRite* r = pvpRite(recipeId);
  return r != nullptr && r->scaling();
}

std::optional<RiteCategory> ForgeCrafting::riteCategory(std::int64_t recipeId) {
  const auto ability = passiveAbility(recipeId);
  return ability ? RiteCategories::ofAbility(*ability) : std::nullopt;
}

// The item's side of the match: weapons take offensive rites, armor defensive ones and jewelry
// utility ones. An item without a craft class has no category.
std::optional<RiteCategory> ForgeCrafting::riteCategoryFor(std::int64_t itemClassId) {
  const ForgeCraftClass* c = craftClassOf(itemClassId);
  if (c == nullptr) return std::nullopt;
  switch (c->category) {
    case ForgeCraftCategory::weapon:
      return RiteCategory::offensive;
    case ForgeCraftCategory::armor:
      return RiteCategory::defensive;
    case ForgeCraftCategory::jewelry:
      return RiteCategory::utility;
  }
  return std::nullopt;
}

std::int64_t ForgeCrafting::riteGearGroup(std::int64_t recipeId) {
  const ForgeRecipeDef* d = recipeFor(recipeId);
  return d == nullptr ? 0 : GearTiers::groupForProgressionGroup(d->group);
}

const Land& ForgeCrafting::riteLand(std::int64_t recipeId) {
  const ForgeRecipeDef* d = recipeFor(recipeId);
  const std::string_view id = d != nullptr && d->land ? std::string_view(*d->land) : std::string_view();
  const Land* land = Lands::byId(id);
  // When the lookup finds no land the mainland stands in, so ritesDroppedIn lists such rites
  // there.
  return land != nullptr ? *land : Lands::mainland();
}

std::vector<std::int64_t> ForgeCrafting::passiveRecipesForGroup(std::int64_t group) {
  std::vector<std::int64_t> ids;
  for (const std::int64_t id : passiveRecipeIds()) {
    // Compares the progression group exactly; this is not the coarser gear group that
    // riteGearGroup returns.
    if (recipeFor(id)->group == group) ids.push_back(id);
  }
  return ids;
}

std::vector<std::int64_t> ForgeCrafting::ritesDroppedIn(const Land& land, std::int64_t group) {
  std::vector<std::int64_t> ids;
  for (const std::int64_t id : passiveRecipesForGroup(group)) {
    if (riteLand(id) == land) ids.push_back(id);
  }
  return ids;
}

std::vector<std::int64_t> ForgeCrafting::offeredRites(const ForgeCodexSet& codex, std::int64_t itemClassId) {
  const std::int64_t g = GearTiers::groupOf(itemClassId);
  const std::optional<RiteCategory> category = riteCategoryFor(itemClassId);
  std::vector<std::int64_t> candidates;
  for (const std::int64_t id : passiveRecipeIds()) {
    // The separate test of category is needed because two empty optionals compare equal: without
    // it, an item with no category would match rites with none.
    if (!passiveAbility(id) || riteCategory(id) != category || !category) continue;
    if (knowsRecipe(codex, id)) candidates.push_back(id);
  }
  std::vector<std::int64_t> offered;
  for (const std::int64_t b : candidates) {
    // A rite is hidden only by a stronger known one that the item's gear group allows. For an item
    // of gear group 3, a stronger rite of gear group 5 does not hide the weaker one. Both are
    // offered, and passiveBlock refuses the higher with recipeGroupTooHigh.
    const bool hidden = std::any_of(candidates.begin(), candidates.end(),
                                    [&](std::int64_t a) { return riteGearGroup(a) <= g && outranks(a, b); });
    if (!hidden) offered.push_back(b);
  }
  return offered;
}

std::vector<std::int64_t> ForgeCrafting::templatesFor(const ForgeCraftClass& craftClass, std::int64_t gearGroup) {
  // Jewelry is forged from unique rows, the other categories only from rows that are not unique.
  const bool jewelry = craftClass.category == ForgeCraftCategory::jewelry;
  return strongestRows(craftClass, gearGroup, [jewelry](const ItemBalanceEntry& e) { return e.unique == jewelry; });
}

std::vector<std::int64_t> ForgeCrafting::uniqueTemplatesFor(const ForgeCraftClass& craftClass, std::int64_t gearGroup) {
  return strongestRows(craftClass, gearGroup, [](const ItemBalanceEntry& e) { return e.unique; });
}

std::vector<std::int64_t> ForgeCrafting::uniqueLooksFor(std::int64_t itemClassId,
                                                        const std::optional<CraftedItemData>& crafted) {
  // The look is settled with the first rite. Once the item carries one, the list is empty and
  // infuseBlock accepts only a lookId of 0.
  if (crafted && !crafted->passives.empty()) return {};
  const ForgeCraftClass* c = craftClassOf(itemClassId);
  const std::int64_t g = GearTiers::groupOf(itemClassId);
  if (c == nullptr || c->category == ForgeCraftCategory::jewelry || g <= 0) return {};
  return uniqueTemplatesFor(*c, g);
}

// Entries with equal keys count as the same picture. The prefix keeps the picture sources apart,
// and pieces add their kind, so a helmet and a pair of boots both at row 2, column 5 get different
// keys. The last resort is the sprite id, or the entry's own id when it has none.
std::string ForgeCrafting::lookKey(const ItemBalanceEntry& entry) {
  // A weapon on the sheet by its id draws that cell even when the entry
  // names no row or column, so the resolved cell is its picture.
  const std::optional<std::int64_t> row = ItemBalanceDerivation::resolvedWeaponSheetRow(entry);
  const std::optional<std::int64_t> col = ItemBalanceDerivation::resolvedWeaponSheetCol(entry);
  if (row && col) return "w:" + std::to_string(*row) + ":" + std::to_string(*col);
  const bool piece = entry.kind == ItemKind::armor || entry.kind == ItemKind::helmet ||
                     entry.kind == ItemKind::trousers || entry.kind == ItemKind::boots;
  if (piece && entry.armorSheetRow && entry.armorSheetCol) {
    return std::string(itemKindName(entry.kind)) + ":" + std::to_string(*entry.armorSheetRow) + ":" +
           std::to_string(*entry.armorSheetCol);
  }
  if (entry.spriteAsset && !entry.spriteAsset->empty()) return "p:" + *entry.spriteAsset;
  return "s:" + std::to_string(entry.spriteId.value_or(entry.id));
}

std::int64_t ForgeCrafting::storedLook(std::int64_t templateId, std::int64_t lookId) {
  // Zero means that the item looks like its template. It is also the answer when both entries
  // share a picture, so no look is stored that would change nothing. If either entry is absent
  // from the catalog the pictures cannot be compared, and the id is kept.
  if (lookId < 1 || lookId == templateId) return 0;
  const ItemBalanceEntry* t = ItemBalanceData::entryFor(templateId);
  const ItemBalanceEntry* l = ItemBalanceData::entryFor(lookId);
  if (t == nullptr || l == nullptr) return lookId;
  return lookKey(*t) == lookKey(*l) ? 0 : lookId;
}

ForgeCost ForgeCrafting::baseCraftCost(const ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                       const std::optional<std::string>& element, std::int64_t templateClassId) {
  // Gear groups outside the range take the nearest price: 0 costs as much as 1, and 9 as much as
  // 8.
  const std::int64_t g = std::clamp<std::int64_t>(gearGroup, 1, 8);
  OrderedMap<std::int64_t, std::int64_t> wand;
  // An element on another craft class adds nothing to the cost; craftBlock refuses that pairing
  // before it asks for a price.
  if (element && !element->empty() && craftClass.key == "wand") {
    wand = wandElementMaterials(GearTiers::topProgressionGroupOf(g), *element);
  }
  // The options carry only a pointer to wand, so the map has to stay alive until the base cost has
  // been worked out.
  return TwoHandedWeapons::forgeCost(
      ForgeCosts::baseCraftCost(craftClass, g,
                                ForgeCraftCostOptions{.wandElementMaterials = wand.empty() ? nullptr : &wand}),
      templateClassId);
}

ForgeCost ForgeCrafting::infusionCostFor(const CraftedItemData& crafted, std::int64_t itemClassId) {
  const ForgeCraftClass* c = craftClassOf(itemClassId);
  // A zero cost never reaches the price check of infuseBlock by this path, because passiveBlock
  // refuses items without a craft class first.
  if (c == nullptr) return ForgeCost::zero();
  // Prices the next rite: an item that carries two pays for its third.
  return ForgeCosts::infusionCost(*c, GearTiers::groupOf(itemClassId),
                                  static_cast<std::int64_t>(crafted.passives.size()) + 1);
}

// Returns the first reason that applies, or nothing when the request may go ahead. The order of
// the checks is part of the behaviour, since a request with several problems reports only the
// earliest. The caller must supply a real room test, as fits is called directly.
std::optional<ForgeCraftBlock> ForgeCrafting::craftBlock(const ForgeCodexSet& codex, const ForgeCraftRequest& request,
                                                         std::int64_t gold, ForgeItemCount count,
                                                         const void* countContext, ForgeBagRoomTest fits,
                                                         const void* fitsContext) {
  const ForgeCraftClass* c = craftClassOfRecipe(request.recipeItemId);
  if (c == nullptr) return ForgeCraftBlock::unknownRecipe;
  const std::int64_t g = patternGearGroup(request.recipeItemId);
  if (!knowsBasePattern(codex, c->key, g)) return ForgeCraftBlock::recipeNotLearned;
  // The requested template must be one of the strongest rows for the pattern's class and gear
  // group, so a request cannot name a weaker or unrelated item.
  const std::vector<std::int64_t> templates = templatesFor(*c, g);
  if (std::find(templates.begin(), templates.end(), request.templateClassId) == templates.end()) {
    return ForgeCraftBlock::badTemplate;
  }
  const bool hasElement = request.element && !request.element->empty();
  // Only a wand takes an element, and a wand must have one; an empty element counts as none.
  if (hasElement && (c->key != "wand" || !isRuneElement(*request.element))) return ForgeCraftBlock::badElement;
  if (!hasElement && c->key == "wand") return ForgeCraftBlock::elementRequired;
  if (!ForgeCosts::normalizeName(request.name)) return ForgeCraftBlock::badName;
  const ForgeCost cost = baseCraftCost(*c, g, hasElement ? request.element : std::nullopt, request.templateClassId);
  if (auto block = ForgeCosts::costBlock(cost, gold, count, countContext)) return block;
  // The room test is given the cost, so it can take into account the materials that payment
  // removes.
  if (!fits(fitsContext, cost)) return ForgeCraftBlock::bagFull;
  return std::nullopt;
}

// Judges only whether this rite can sit on this item, without looking at codex, gold or materials.
// An empty crafted is treated as an item that has no rites yet.
std::optional<ForgeCraftBlock> ForgeCrafting::passiveBlock(const std::optional<CraftedItemData>& crafted,
                                                           std::int64_t itemClassId, std::int64_t recipeId) {
  const ForgeRecipeDef* d = recipeFor(recipeId);
  // A legacy recipe cannot be infused itself, although an item may carry one and knowsRecipe
  // accepts one for the recipes cut from it.
  if (d == nullptr || d->type != ForgeRecipeType::passive || d->legacy) return ForgeCraftBlock::unknownRecipe;
  const auto ability = passiveAbility(recipeId);
  if (!ability) return ForgeCraftBlock::unknownRecipe;
  if (craftClassOf(itemClassId) == nullptr || GearTiers::groupOf(itemClassId) < 1) return ForgeCraftBlock::notCrafted;
  const std::optional<RiteCategory> fitting = riteCategoryFor(itemClassId);
  const std::optional<RiteCategory> category = riteCategory(recipeId);
  if (!category || category != fitting) return ForgeCraftBlock::wrongCategory;
  const std::vector<std::int64_t> on = crafted ? crafted->passives : std::vector<std::int64_t>{};
  if (static_cast<std::int64_t>(on.size()) >= maxPassivesFor(itemClassId)) return ForgeCraftBlock::passiveLimit;
  // Compares parts as well as ids, since two different recipes can stand for the same facet.
  const std::set<std::string> keys = passiveKeys(recipeId);
  for (const std::int64_t e : on) {
    if (e == recipeId) return ForgeCraftBlock::duplicatePassive;
    for (const std::string& k : passiveKeys(e)) {
      if (keys.contains(k)) return ForgeCraftBlock::duplicatePassive;
    }
  }
  // An item holds at most one pact, whatever the families involved.
  if (isPact(recipeId) && std::any_of(on.begin(), on.end(), [](std::int64_t e) { return isPact(e); })) {
    return ForgeCraftBlock::pactLimit;
  }
  // Rites from different sources can still touch the same effect, so one family shared with a rite
  // already on the item is enough to refuse.
  const std::vector<PassiveFamily> families = PassiveFamilies::familiesOf(*ability);
  for (const auto& existing : passiveAbilities(crafted)) {
    for (const PassiveFamily f : PassiveFamilies::familiesOf(*existing)) {
      if (std::find(families.begin(), families.end(), f) != families.end()) return ForgeCraftBlock::familyTaken;
    }
  }
  // Equal gear groups are allowed. Being last, this reason shows only when nothing about the
  // item's existing rites stands in the way.
  if (GearTiers::groupOf(itemClassId) < riteGearGroup(recipeId)) return ForgeCraftBlock::recipeGroupTooHigh;
  return std::nullopt;
}

std::optional<ForgeCraftBlock> ForgeCrafting::infuseBlock(const ForgeCodexSet& codex,
                                                          const std::optional<CraftedItemData>& crafted,
                                                          std::int64_t gold, ForgeItemCount count,
                                                          const void* countContext, std::int64_t itemClassId,
                                                          bool ownsItem, std::int64_t recipeId, std::int64_t lookId) {
  if (!crafted) return ForgeCraftBlock::notCrafted;
  if (!ownsItem) return ForgeCraftBlock::notOwner;
  // The item's rules come before the codex, so an unlearned rite that would not fit anyway reports
  // why it does not fit.
  if (auto block = passiveBlock(crafted, itemClassId, recipeId)) return block;
  if (!knowsRecipe(codex, recipeId)) return ForgeCraftBlock::recipeNotLearned;
  const std::vector<std::int64_t> looks = uniqueLooksFor(itemClassId, crafted);
  // Where looks are on offer one of them must be named, so 0 is refused. Where there are none, as
  // for jewelry or an item that already has a rite, only 0 passes.
  const bool lookFits = looks.empty() ? lookId == 0 : std::find(looks.begin(), looks.end(), lookId) != looks.end();
  if (!lookFits) return ForgeCraftBlock::badTemplate;
  return ForgeCosts::costBlock(infusionCostFor(*crafted, itemClassId), gold, count, countContext);
}

std::string ForgeCrafting::suggestedName(const ForgeCraftClass& craftClass, std::int64_t templateClassId) {
  // The label itself has to pass the name rule; a fixed name stands behind it so that there is a
  // result in any case.
  const std::string fallback = ForgeCosts::normalizeName(craftClass.label).value_or("Forged Item");
  const ItemBalanceEntry* e = templateClassId > 0 ? ItemBalanceData::entryFor(templateClassId) : nullptr;
  if (craftClass.category == ForgeCraftCategory::jewelry || e == nullptr) return fallback;
  std::string name = e->name;
  // Only an entry with a resolved weapon sheet cell loses its material prefix; other names are
  // used whole.
  if (ItemBalanceDerivation::resolvedWeaponSheetRow(*e) && ItemBalanceDerivation::resolvedWeaponSheetCol(*e)) {
    name = WeaponUpgrade::stripMaterialPrefix(name);
  }
  std::string cleaned;
  bool space = false;
  // Keeps letters, digits, apostrophes and hyphens and turns each run of other characters into one
  // space. The space is written only when a kept character follows, so none leads or trails: "Axe
  // (Old)" becomes "Axe Old".
  for (const char ch : name) {
    // std::isalnum is undefined for negative values, which a plain char can hold.
    const auto u = static_cast<unsigned char>(ch);
    const bool kept = std::isalnum(u) != 0 || ch == '\'' || ch == '-';
    if (!kept) {
      space = !cleaned.empty();
      continue;
    }
    if (space) cleaned.push_back(' ');
    space = false;
    cleaned.push_back(ch);
  }
  if (cleaned.size() > 32) {
    // Cuts to the length limit and then back to the last space, so that no word is left in pieces.
    // A space at index 2 or lower is ignored, because fewer than kMinNameLength characters would
    // remain.
    cleaned.resize(32);
    const std::size_t cut = cleaned.rfind(' ');
    if (cut != std::string::npos && cut > 2) cleaned.resize(cut);
    while (!cleaned.empty() && cleaned.back() == ' ') cleaned.pop_back();
  }
  return ForgeCosts::normalizeName(cleaned).value_or(fallback);
}

// The rune materials are the canonical runes of the item catalog, and the
// crystals those of the element's own shard family.
bool ForgeCrafting::isRuneElement(std::string_view element) {
  return ElementalRunes::isElement(std::string(element));
}

std::optional<std::int64_t> ForgeCrafting::runeIdFor(std::string_view element) {
  return ElementalRunes::runeIdFor(std::string(element));
}

OrderedMap<std::int64_t, std::int64_t> ForgeCrafting::wandElementMaterials(std::int64_t progressionGroup,
                                                                           std::string_view element) {
  OrderedMap<std::int64_t, std::int64_t> out;
  for (const auto& [id, n] : ElementalRunes::wandElementMaterials(progressionGroup, std::string(element))) {
    out.insert_or_assign(id, n);
  }
  return out;
}

void ForgeCrafting::installRiteResolver() noexcept {
  // Registers passiveAbility itself, so lookups through the resolver share the cache above and its
  // handling of catalog changes.
  installForgeRiteResolver(&ForgeCrafting::passiveAbility);
}

}  // namespace quill::sim

namespace quill::sim {
namespace {

// Rebuilt whenever the item catalog changed, whatever its entry count.
struct LookCache {
  std::uint64_t generation = 0;
  // Filled for one craft class at a time on first request; each pair is a look's item id and its
  // gear group.
  std::unordered_map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> byClass;
};

// Hands out the cache without comparing generations; lookGroups does that before it reads byClass.
LookCache& lookCache() {
  static LookCache c;
  return c;
}

// Keeps rows with an outlying group inside the eight gear groups that looks are spread over.
std::int64_t clampedGearGroup(std::int64_t progressionGroup) {
  return std::clamp<std::int64_t>(GearTiers::groupForProgressionGroup(progressionGroup), 1, 8);
}

// Works in two passes. Entries in use claim their pictures and keep their own gear group; then
// unused entries whose pictures nobody claimed are spread over the groups by customLookQuotas.
std::vector<std::pair<std::int64_t, std::int64_t>> buildLookGroups(const ForgeCraftClass& craftClass) {
  const bool jewelry = craftClass.category == ForgeCraftCategory::jewelry;
  std::vector<const ItemBalanceEntry*> candidates;
  for (const auto& [id, entry] : ItemBalanceData::byId()) {
    // Uniques count only for jewelry, in line with templatesFor. Unused rows are let through
    // because the second pass needs them.
    if (entry.wearDurationSeconds > 0 || (!jewelry && entry.unique)) continue;
    const ForgeCraftClass* c = ForgeCrafting::craftClassOf(id);
    if (c == nullptr || c->key != craftClass.key) continue;
    candidates.push_back(&entry);
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const ItemBalanceEntry* a, const ItemBalanceEntry* b) { return a->id < b->id; });
  // Of the real items sharing a picture, the lowest gear group carries it,
  // then the lowest id.
  std::vector<std::pair<std::int64_t, std::int64_t>> map;
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> owners;  // key -> id, group
  for (const ItemBalanceEntry* e : candidates) {
    if (e->unused) continue;
    const std::string key = ForgeCrafting::lookKey(*e);
    const std::int64_t group = clampedGearGroup(e->group);
    if (const auto it = owners.find(key); it != owners.end()) {
      // Only a strictly lower group takes a picture over. Ids 10 and 20 with one picture at groups
      // 5 and 3 leave just 20 at group 3; at equal groups 10 stays, since ids are visited in
      // ascending order.
      if (it->second.second <= group) continue;
      const std::int64_t earlier = it->second.first;
      // The earlier owner's row has to go, or the same picture would be listed twice.
      std::erase_if(map, [earlier](const auto& row) { return row.first == earlier; });
    }
    owners[key] = {e->id, group};
    map.emplace_back(e->id, group);
  }
  std::vector<std::int64_t> custom;
  std::set<std::string> customKeys;
  for (const ItemBalanceEntry* e : candidates) {
    if (!e->unused) continue;
    const std::string key = ForgeCrafting::lookKey(*e);
    // The insertion is reached only if no item in use owns the picture, and it fails for a second
    // unused entry with the same key, so the lowest id represents it.
    if (owners.contains(key) || !customKeys.insert(key).second) continue;
    custom.push_back(e->id);
  }
  const std::array<std::int64_t, 9> quotas = ForgeCrafting::customLookQuotas(static_cast<std::int64_t>(custom.size()));
  std::size_t next = 0;
  // The lowest ids fill the lowest groups. With quotas of 1, 1 and 2 for groups 1 to 3, the third
  // and fourth looks both land in group 3.
  for (std::int64_t g = 1; g <= 8; ++g) {
    for (std::int64_t k = 0; k < quotas[static_cast<std::size_t>(g)] && next < custom.size(); ++k) {
      map.emplace_back(custom[next++], g);
    }
  }
  return map;
}

}  // namespace

// The returned reference survives the adding of other classes, because unordered_map does not move
// its elements. The first call after a catalog reload clears the map, so the reference must not be
// kept across one.
const std::vector<std::pair<std::int64_t, std::int64_t>>& ForgeCrafting::lookGroups(const ForgeCraftClass& craftClass) {
  LookCache& c = lookCache();
  if (const std::uint64_t generation = ItemBalanceData::generation(); c.generation != generation) {
    c.byClass.clear();
    c.generation = generation;
  }
  const std::string key(craftClass.key);
  if (const auto it = c.byClass.find(key); it != c.byClass.end()) return it->second;
  return c.byClass.emplace(key, buildLookGroups(craftClass)).first->second;
}

// Splits count over groups 1 to 8 in proportion to the group number, the weights adding up to 36;
// index 0 stays 0. For 36 the quotas are exactly 1 to 8. For 10 the whole parts are 0, 0, 0, 1, 1,
// 1, 1 and 2, and the remaining four go to groups 7, 3, 6 and 2. Group 1 is still empty and takes
// one from group 8, which gives 1, 1, 1, 1, 1, 2, 2 and 1.
std::array<std::int64_t, 9> ForgeCrafting::customLookQuotas(std::int64_t count) {
  std::array<std::int64_t, 9> quota{};
  if (count <= 0) return quota;
  std::array<double, 9> fraction{};
  std::int64_t given = 0;
  for (std::int64_t k = 1; k <= 8; ++k) {
    const double exact = static_cast<double>(count) * static_cast<double>(k) / 36.0;
    const auto i = static_cast<std::size_t>(k);
    quota[i] = static_cast<std::int64_t>(std::floor(exact));
    fraction[i] = exact - std::floor(exact);
    given += quota[i];
  }
  // The rest, one each, to the largest fractions; ties to the higher group.
  std::vector<std::size_t> order{1, 2, 3, 4, 5, 6, 7, 8};
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return fraction[a] != fraction[b] ? fraction[a] > fraction[b] : a > b;
  });
  // One round is enough: eight fractions, each below 1, leave fewer than eight to hand out.
  for (std::size_t i = 0; given < count && i < order.size(); ++i, ++given) ++quota[order[i]];
  // Every empty group takes one from the fullest while it can spare one.
  for (;;) {
    std::size_t empty = 0;
    for (std::size_t g = 1; g <= 8 && empty == 0; ++g) {
      if (quota[g] == 0) empty = g;
    }
    if (empty == 0) break;
    std::size_t donor = 8;
    // Scanning downwards with a strict comparison makes the highest of equally full groups the
    // donor.
    for (std::size_t g = 8; g >= 1; --g) {
      if (quota[g] > quota[donor]) donor = g;
    }
    // A donor with a single look would only move the gap elsewhere. With 3 looks, groups 6, 7 and
    // 8 hold one each and the loop ends here. Otherwise each pass fills one gap without opening
    // another, so the loop terminates.
    if (quota[donor] < 2) break;
    --quota[donor];
    ++quota[empty];
  }
  return quota;
}

// Answers only for helmets, trousers and boots, whose craft class does not show their subclass.
// Body armor gives nothing here, as craftClassOf already sorts it by subclass.
std::optional<ArmorSubclass> ForgeCrafting::pieceSubclassOf(std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr) return std::nullopt;
  if (e->kind != ItemKind::helmet && e->kind != ItemKind::trousers && e->kind != ItemKind::boots) return std::nullopt;
  if (!e->armorSubclass) return std::nullopt;
  return parseArmorSubclass(*e->armorSubclass);
}

}  // namespace quill::sim
