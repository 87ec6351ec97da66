/*
 * Explains an offering that forms no recipe yet: which recipes it comes close to, what each needs
 * against what is offered, which rows don't belong and what stands in the way.
 * HolyForgeHints::forOffering returns nothing if HolyForgeCrucible::match already succeeds;
 * otherwise it splits the pieces into relics and gear, gathers candidate hints from the helpers
 * for sigils, rings, gear or a missing piece, and ranks them by RiteHint::_score. At most three
 * hints are returned, one per recipe. Rite prices come from the HolyForgeRites functions that the
 * matcher uses, so a change there reaches both.
 */
#include "sim/forge/holy_forge_hints.h"

#include <algorithm>
#include <functional>
#include <map>

#include "imports/item_balance.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/holy_forge_sigils.h"
#include "sim/items/gear_rules.h"
#include "sim/items/inventory_grant.h"

namespace quill::sim {
namespace {

using Materials = std::set<RiteMaterial>;
using StrayTest = std::function<bool(const ForgeIngredient&)>;

// Both ends belong to the range. The requirement test and the stray test share it, so a crystal
// outside it is accepted by neither.
bool isRegularCrystal(std::int64_t id) {
  return id >= 9600 && id <= 9617;
}

// Keeps a problem from being listed twice, since _score charges 1000 for each entry and a
// duplicate would sink the hint.
void addProblem(std::vector<RiteProblem>& problems, RiteProblem p) {
  if (std::find(problems.begin(), problems.end(), p) == problems.end()) problems.push_back(p);
}

// Returns inventory rows, not class ids, in the order of the offering. The test is called only
// within this loop, so callers may capture their locals by reference.
std::vector<std::int64_t> straysOf(const std::vector<ForgeIngredient>& ingredients,
                                   const std::function<bool(const ForgeIngredient&)>& belongs) {
  std::vector<std::int64_t> out;
  for (const ForgeIngredient& i : ingredients) {
    if (!belongs(i)) out.push_back(i.inventoryIndex);
  }
  return out;
}

// Fills in the amounts only; tier, element, item class and piece kind are left for the caller to
// narrow down.
RiteRequirement req(RiteMaterial material, std::int64_t need, std::int64_t have) {
  RiteRequirement r;
  r.material = material;
  r.need = need;
  r.have = have;
  return r;
}

std::vector<RiteHint> sigilHints(const std::vector<ForgeIngredient>& ingredients,
                                 const std::vector<ForgeIngredient>& relics) {
  if (relics.empty()) return {};
  std::map<std::int64_t, std::int64_t> offered;
  // Rows of one relic are added up, so two stacks of 1 meet a need of 2.
  for (const ForgeIngredient& r : relics) offered[r.itemClassId] += r.count;
  std::vector<std::pair<std::int64_t, RiteHint>> ranked;
  for (const auto& [sigilId, recipe] : HolyForgeSigils::recipes()) {
    std::int64_t matched = 0;
    std::set<std::int64_t> classes;
    for (const auto& [relic, count] : recipe.inputs) {
      classes.insert(relic);
      // Counts the kinds of relic present, not their units: three of the same relic still match
      // one input. A sigil with no matching relic gets no hint.
      if (offered.contains(relic)) ++matched;
    }
    if (matched == 0) continue;
    RiteHint h;
    h.recipe = HolyForgeRecipeId::sigilBinding;
    for (const auto& [relic, count] : recipe.inputs) {
      const auto it = offered.find(relic);
      RiteRequirement r = req(RiteMaterial::relic, count, it != offered.end() ? it->second : 0);
      r.itemClassId = relic;
      h.requirements.push_back(std::move(r));
    }
    // Each row that is no input of this sigil is a stray, jewels and gear included. Surplus units
    // of a fitting relic are not.
    h.strays = straysOf(ingredients, [&](const ForgeIngredient& i) { return classes.contains(i.itemClassId); });
    h.resultClassId = sigilId;
    ranked.emplace_back(matched, std::move(h));
  }
  // The stable sort keeps the order of recipes() among sigils with equally many matched relics.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<RiteHint> out;
  // Two sigils go on, but they share one recipe id, so forOffering keeps only the one with the
  // better score.
  for (std::size_t i = 0; i < ranked.size() && i < 2; ++i) out.push_back(std::move(ranked[i].second));
  return out;
}

std::vector<RiteHint> ringHints(const std::vector<ForgeIngredient>& ingredients,
                                const std::vector<ForgeIngredient>& gear) {
  // The map sorts by class id, so order remembers which ring was offered first. The groups hold
  // pointers into gear, which must not change while they are in use.
  std::vector<std::int64_t> order;
  std::map<std::int64_t, std::vector<const ForgeIngredient*>> groups;
  for (const ForgeIngredient& g : gear) {
    if (!HolyForgeRecipes::ringFusionFor(g.itemClassId)) continue;
    if (!groups.contains(g.itemClassId)) order.push_back(g.itemClassId);
    groups[g.itemClassId].push_back(&g);
  }
  std::vector<RiteHint> out;
  for (const std::int64_t ring : order) {
    RiteHint h;
    h.recipe = HolyForgeRecipeId::lifeRingFusion;
    std::int64_t have = 0;
    bool worn = false;
    for (const ForgeIngredient* g : groups[ring]) {
      have += g->count;
      // One worn ring is enough to mark the whole group, even if two unused ones are among it.
      worn = worn || !HolyForgeCrucible::isUnusedLifeRing(*g);
    }
    RiteRequirement r = req(RiteMaterial::piece, 2, have);
    r.itemClassId = ring;
    r.piece = RitePiece::unusedRing;
    h.requirements.push_back(std::move(r));
    if (worn) addProblem(h.problems, RiteProblem::wornRing);
    h.strays = straysOf(ingredients, [ring](const ForgeIngredient& i) { return i.itemClassId == ring; });
    // The rule exists here, because only rings with a fusion rule entered order.
    h.resultClassId = HolyForgeRecipes::ringFusionFor(ring)->resultClassId;
    out.push_back(std::move(h));
  }
  return out;
}

// Used when the offering holds materials alone. Without a piece there is no group or level to
// price a rite, so the materials carry a need of 0 and show only what is offered; the one known
// need is the piece itself.
std::vector<RiteHint> pieceMissingHints(const std::vector<ForgeIngredient>& ingredients,
                                        const CrucibleOffering& offering) {
  using M = RiteMaterial;
  struct Candidate {
    HolyForgeRecipeId recipe;
    RitePiece piece;
    std::vector<M> materials;
  };
  // The order counts: on equal scores the stable sort in forOffering leaves the earlier candidate
  // in front.
  const std::vector<Candidate> candidates = {
      {HolyForgeRecipeId::elementalAttunement, RitePiece::wand, {M::blessedGem, M::soulGem, M::rune}},
      {HolyForgeRecipeId::soulSocket, RitePiece::uniqueGear, {M::soulShard, M::crystalShard}},
      {HolyForgeRecipeId::shardSocketing, RitePiece::socketableGear, {M::crystalShard}},
      {HolyForgeRecipeId::soulTempering, RitePiece::uniqueGear, {M::soulShard, M::blessedGem, M::soulGem}},
      {HolyForgeRecipeId::tempering, RitePiece::temperableGear, {M::anyGem}},
      {HolyForgeRecipeId::reforge, RitePiece::regularGear, {M::anyGem}},
      {HolyForgeRecipeId::soulReforge, RitePiece::uniqueGear, {M::soulShard}},
  };
  std::vector<RiteHint> out;
  for (const Candidate& c : candidates) {
    const Materials materials(c.materials.begin(), c.materials.end());
    // Soul shards alone pass for soulSocket, soulTempering and soulReforge. Their requirements
    // with nothing offered then number 2, 3 and 1, a difference that _score counts in favour of
    // soulReforge.
    if (!HolyForgeHints::_touches(offering, materials)) continue;
    RiteHint h;
    h.recipe = c.recipe;
    RiteRequirement piece = req(M::piece, 1, 0);
    piece.piece = c.piece;
    h.requirements.push_back(std::move(piece));
    for (const M m : c.materials) h.requirements.push_back(req(m, 0, HolyForgeHints::_haveUnknownCost(offering, m)));
    h.strays =
        straysOf(ingredients, [&](const ForgeIngredient& i) { return HolyForgeHints::_isMaterial(i, materials); });
    out.push_back(std::move(h));
  }
  return out;
}

// What the hints for one piece have in common. It holds references only, so it must not outlive
// the gearHints call that makes it.
struct GearContext {
  const std::vector<ForgeIngredient>& ingredients;
  const CrucibleOffering& offering;
  const ForgeIngredient& piece;
  std::size_t gearCount;
};

// Adds one hint for the piece, or none if materials are offered and the rite uses none of them.
// The optional stray test singles out rows whose material fits the rite but whose variant doesn't,
// such as a crystal of the wrong tier.
void build(std::vector<RiteHint>& out, const GearContext& g, HolyForgeRecipeId recipe, const Materials& materials,
           std::vector<RiteRequirement> requirements, std::vector<RiteProblem> problems,
           const StrayTest& stray = nullptr, std::optional<std::string> currentElement = std::nullopt) {
  if (!HolyForgeHints::_touches(g.offering, materials)) return;
  RiteHint h;
  h.recipe = recipe;
  h.requirements = std::move(requirements);
  h.problems = std::move(problems);
  // A rite works on a single piece, so further gear is a problem of its own, and the rows of the
  // other pieces also become strays below.
  if (g.gearCount > 1) addProblem(h.problems, RiteProblem::tooManyPieces);
  h.strays = straysOf(g.ingredients, [&](const ForgeIngredient& i) {
    if (i.inventoryIndex == g.piece.inventoryIndex) return true;
    // The default stray test is an empty std::function, and calling one throws, so it is checked
    // first.
    return HolyForgeHints::_isMaterial(i, materials) && !(stray && stray(i));
  });
  h.currentElement = std::move(currentElement);
  out.push_back(std::move(h));
}

std::vector<RiteHint> gearHints(const std::vector<ForgeIngredient>& ingredients, const CrucibleOffering& offering,
                                const ForgeIngredient& p, std::size_t gearCount) {
  using M = RiteMaterial;
  std::vector<RiteHint> out;
  const ItemBalanceEntry* entry = ItemBalanceData::entryFor(p.itemClassId);
  if (entry == nullptr) return out;
  const std::int64_t G = entry->group;
  const bool U = entry->unique;
  const std::int64_t L = p.enhanceLevel;
  // Tempering prices count group 0 as 1, as the matcher does, while the reforge below needs the
  // true group.
  const std::int64_t g = std::max<std::int64_t>(G, 1);
  const GearContext ctx{ingredients, offering, p, gearCount};
  const std::int64_t gems = offering.jewelsA + offering.jewelsB;
  const bool levelInRange = L >= 9 && L <= 19;

  // A piece outside levels 9 to 19 gets this hint only if jewels are offered, to say why they
  // don't work. No price applies then, so the need is 0.
  if (HolyForgeRites::supportsEnhance(p.itemClassId) && (levelInRange || gems > 0)) {
    const std::int64_t gemNeed = levelInRange ? L * g : 0;
    std::vector<RiteProblem> problems;
    if (!levelInRange) problems.push_back(RiteProblem::levelOutOfRange);
    if (U) {
      // Soul gems are counted in jewelsA and blessed gems in jewelsB. A unique piece of group 2 at
      // level 10 needs 20 of each; a regular one needs 20 in all, of either kind.
      build(out, ctx, HolyForgeRecipeId::soulTempering, {M::soulShard, M::blessedGem, M::soulGem},
            {req(M::soulShard, g, offering.soulShards), req(M::blessedGem, gemNeed, offering.jewelsB),
             req(M::soulGem, gemNeed, offering.jewelsA)},
            problems);
    } else {
      build(out, ctx, HolyForgeRecipeId::tempering, {M::anyGem}, {req(M::anyGem, gemNeed, gems)}, problems);
    }
  }

  // A group of 0 or less has no reforge pool, so no hint is made. A crafted piece or an empty pool
  // still gets one that names the obstacle.
  if (G > 0) {
    const std::vector<std::int64_t> pool =
        p.crafted ? std::vector<std::int64_t>{}
                  : HolyForgeRites::reforgePool(p.appliedShardClassIds, p.itemClassId, p.enhanceLevel, p.materialTier);
    std::vector<RiteProblem> problems;
    if (p.crafted) {
      problems.push_back(RiteProblem::crafted);
    } else if (pool.empty()) {
      problems.push_back(RiteProblem::noReforgeResult);
    }
    if (U) {
      build(out, ctx, HolyForgeRecipeId::soulReforge, {M::soulShard}, {req(M::soulShard, G, offering.soulShards)},
            problems);
    } else {
      build(out, ctx, HolyForgeRecipeId::reforge, {M::anyGem}, {req(M::anyGem, G, gems)}, problems);
    }
  }

  const bool takesShards = ElementalShardCatalog::targetKindAcceptsShards(entry->kind);
  const auto S = CrystalSlotRules::slotCountFor(p.itemClassId);
  if (U && takesShards) {
    const auto n = static_cast<std::int64_t>(p.appliedShardClassIds.size());
    const bool full = n >= S;
    // With all slots in use no tier is wanted, so rightSize accepts any crystal and the needs drop
    // to 0. The hint then only reports socketsFull.
    const std::optional<std::int64_t> tier =
        full ? std::nullopt : std::optional<std::int64_t>(HolyForgeRites::socketUnlockShardTier(n));
    const auto rightSize = [tier](std::int64_t id) {
      return !tier || ElementalShardCatalog::tierIndexForRegularId(id) == *tier;
    };
    std::int64_t sized = 0;
    for (const ForgeIngredient& c : offering.crystals) {
      // Only crystals of the wanted tier count as offered. With one socket open tier 1 is wanted,
      // so a tier 0 crystal adds nothing here and its row is listed as a stray.
      if (isRegularCrystal(c.itemClassId) && rightSize(c.itemClassId)) sized += c.count;
    }
    RiteRequirement crystal = req(M::crystalShard, full ? 0 : 1, sized);
    crystal.tier = tier;
    std::vector<RiteProblem> problems;
    if (full) problems.push_back(RiteProblem::socketsFull);
    build(out, ctx, HolyForgeRecipeId::soulSocket, {M::soulShard, M::crystalShard},
          {req(M::soulShard, full ? 0 : HolyForgeRites::socketUnlockShardCost(G, n), offering.soulShards),
           std::move(crystal)},
          problems, [rightSize](const ForgeIngredient& i) {
            return ElementalShardCatalog::isSalvageableShardId(i.itemClassId) && !rightSize(i.itemClassId);
          });
  }

  if (takesShards) {
    std::vector<RiteProblem> problems;
    // A unique piece needs a socket opened beforehand, so it is judged by its empty entries. Other
    // gear has no such step and is judged by its filled shards against the slot count.
    if (U) {
      if (ElementalShardCatalog::emptySocketCount(p.appliedShardClassIds) == 0) {
        problems.push_back(RiteProblem::noOpenSocket);
      }
    } else if (static_cast<std::int64_t>(ElementalShardCatalog::filledShards(p.appliedShardClassIds).size()) >= S) {
      problems.push_back(RiteProblem::socketsFull);
    }
    // A piece that can't take a crystal is mentioned only if one is offered; otherwise the hint
    // would be noise.
    if (problems.empty() || !offering.crystals.empty()) {
      build(out, ctx, HolyForgeRecipeId::shardSocketing, {M::crystalShard},
            {req(M::crystalShard, 1, offering.crystalUnits())}, problems);
    }
  }

  if (SimWandInfusion::rollsOnCreate(p.itemClassId)) {
    std::int64_t runes = 0;
    for (const auto& [element, count] : offering.runes) runes += count;
    // Set only if the runes are of one element, and it then limits the requirement to that
    // element. With mixed runes the total still counts all of them, and mixedElements tells what
    // is wrong.
    const std::optional<std::string> single =
        offering.runes.size() == 1 ? std::optional<std::string>(offering.runes.begin()->first) : std::nullopt;
    const std::int64_t gemCost = HolyForgeRites::attunementGemCost(G);
    RiteRequirement rune = req(M::rune, HolyForgeRites::attunementRuneCost(G), runes);
    rune.element = single;
    std::vector<RiteProblem> problems;
    if (offering.runes.size() >= 2) problems.push_back(RiteProblem::mixedElements);
    if (single && p.attackElement && *single == *p.attackElement) problems.push_back(RiteProblem::sameElement);
    // The piece's present element goes along, so that the hint can show what would be replaced.
    build(out, ctx, HolyForgeRecipeId::elementalAttunement, {M::blessedGem, M::soulGem, M::rune},
          {req(M::blessedGem, gemCost, offering.jewelsB), req(M::soulGem, gemCost, offering.jewelsA), std::move(rune)},
          problems, nullptr, p.attackElement);
  }
  return out;
}

}  // namespace

std::string toString(RiteMaterial value) {
  // Indexed by the enum's value, so the names must stay in the order in which the enum declares
  // them; the same holds for the two tables below.
  static constexpr const char* kNames[] = {"piece",     "blessedGem", "soulGem",      "anyGem",
                                           "soulShard", "rune",       "crystalShard", "relic"};
  return std::string("RiteMaterial.") + kNames[static_cast<std::size_t>(value)];
}

std::string toString(RitePiece value) {
  static constexpr const char* kNames[] = {"wand",           "regularGear",    "uniqueGear",
                                           "temperableGear", "socketableGear", "unusedRing"};
  return std::string("RitePiece.") + kNames[static_cast<std::size_t>(value)];
}

std::string toString(RiteProblem value) {
  static constexpr const char* kNames[] = {"tooManyPieces", "levelOutOfRange", "socketsFull",
                                           "noOpenSocket",  "crafted",         "noReforgeResult",
                                           "sameElement",   "mixedElements",   "wornRing"};
  return std::string("RiteProblem.") + kNames[static_cast<std::size_t>(value)];
}

bool RiteRequirement::accepts(std::int64_t id) const {
  switch (material) {
    case RiteMaterial::blessedGem:
      return id == kEnhanceJewelB;
    case RiteMaterial::soulGem:
      return id == kEnhanceJewelA;
    case RiteMaterial::anyGem:
      return id == kEnhanceJewelA || id == kEnhanceJewelB;
    case RiteMaterial::soulShard:
      return id == kCrucibleSoulShard;
    case RiteMaterial::rune: {
      const std::optional<std::string> e = ElementalRunes::elementForRune(id);
      // Without a set element a rune of any element fits.
      return e && (!element || *e == *element);
    }
    case RiteMaterial::crystalShard:
      return isRegularCrystal(id) && (!tier || ElementalShardCatalog::tierIndexForRegularId(id) == *tier);
    case RiteMaterial::relic:
    case RiteMaterial::piece:
      // A piece requirement that names only a kind of gear has no item class and so accepts no id
      // here.
      return itemClassId && id == *itemClassId;
  }
  return false;
}

// Lower is closer to a working recipe. One problem, two strays, one unmet and no empty requirement
// give 1000 + 200 + 10 = 1210. The weights can overlap: ten strays weigh as much as one problem.
std::int64_t RiteHint::_score() const {
  std::int64_t unmet = 0;
  std::int64_t empty = 0;
  for (const RiteRequirement& r : requirements) {
    unmet += r.met() ? 0 : 1;
    empty += r.have == 0 ? 1 : 0;
  }
  return 1000 * static_cast<std::int64_t>(problems.size()) + 100 * static_cast<std::int64_t>(strays.size()) +
         10 * unmet + empty;
}

bool HolyForgeHints::_touches(const CrucibleOffering& o, const std::set<RiteMaterial>& materials) {
  std::vector<RiteMaterial> offered;
  if (o.jewelsB > 0) offered.push_back(RiteMaterial::blessedGem);
  if (o.jewelsA > 0) offered.push_back(RiteMaterial::soulGem);
  if (o.soulShards > 0) offered.push_back(RiteMaterial::soulShard);
  if (!o.runes.empty()) offered.push_back(RiteMaterial::rune);
  if (!o.crystals.empty()) offered.push_back(RiteMaterial::crystalShard);
  // Gear offered without materials touches every rite, so the player sees what the piece could be
  // used for.
  if (offered.empty()) return true;
  std::set<RiteMaterial> accepted = materials;
  // The offered list names the two gems apart, so anyGem has to be widened to both before
  // comparing. One shared material is enough; the rest turn up as strays.
  if (materials.contains(RiteMaterial::anyGem)) {
    accepted.insert(RiteMaterial::blessedGem);
    accepted.insert(RiteMaterial::soulGem);
  }
  return std::any_of(offered.begin(), offered.end(), [&](RiteMaterial m) { return accepted.contains(m); });
}

// Tells whether the row is a material the rite uses. Gear and relics give false, so build lets the
// worked piece through by its row before asking here.
bool HolyForgeHints::_isMaterial(const ForgeIngredient& i, const std::set<RiteMaterial>& m) {
  const std::int64_t id = i.itemClassId;
  const bool anyGem = m.contains(RiteMaterial::anyGem);
  if (id == kEnhanceJewelB) return anyGem || m.contains(RiteMaterial::blessedGem);
  if (id == kEnhanceJewelA) return anyGem || m.contains(RiteMaterial::soulGem);
  if (id == kCrucibleSoulShard) return m.contains(RiteMaterial::soulShard);
  if (ElementalRunes::isRune(id)) return m.contains(RiteMaterial::rune);
  if (isRegularCrystal(id)) return m.contains(RiteMaterial::crystalShard);
  return false;
}

// The units offered of a material when no price can be named. Runes are added up over all
// elements, and relics and pieces give 0, as they are not counted this way.
std::int64_t HolyForgeHints::_haveUnknownCost(const CrucibleOffering& o, RiteMaterial material) {
  switch (material) {
    case RiteMaterial::blessedGem:
      return o.jewelsB;
    case RiteMaterial::soulGem:
      return o.jewelsA;
    case RiteMaterial::anyGem:
      return o.jewelsA + o.jewelsB;
    case RiteMaterial::soulShard:
      return o.soulShards;
    case RiteMaterial::rune: {
      std::int64_t n = 0;
      for (const auto& [element, count] : o.runes) n += count;
      return n;
    }
    case RiteMaterial::crystalShard:
      return o.crystalUnits();
    case RiteMaterial::relic:
    case RiteMaterial::piece:
      break;
  }
  return 0;
}

std::vector<RiteHint> HolyForgeHints::forOffering(const std::vector<ForgeIngredient>& ingredients) {
  if (ingredients.empty() || ingredients.size() > kCrucibleMaxIngredients) return {};
  // Asking the matcher first keeps hints away from an offering that is ready to cook.
  if (HolyForgeCrucible::match(ingredients)) return {};
  const CrucibleOffering offering = CrucibleOffering::of(ingredients);
  std::vector<ForgeIngredient> relics;
  std::vector<ForgeIngredient> gear;
  for (const ForgeIngredient& p : offering.pieces) {
    (HolyForgeSigils::isRelic(p.itemClassId) ? relics : gear).push_back(p);
  }
  std::vector<RiteHint> all = sigilHints(ingredients, relics);
  for (RiteHint& h : ringHints(ingredients, gear)) all.push_back(std::move(h));
  // These hints ask for a piece, so they are made only if neither gear nor a relic is offered.
  if (gear.empty() && relics.empty()) {
    for (RiteHint& h : pieceMissingHints(ingredients, offering)) all.push_back(std::move(h));
  }
  // Each piece of gear is treated as the one to work on, so the same recipe may come up several
  // times with different scores.
  for (const ForgeIngredient& p : gear) {
    for (RiteHint& h : gearHints(ingredients, offering, p, gear.size())) all.push_back(std::move(h));
  }
  // Sorting has to come before the duplicates are dropped, so that the first hint of a recipe is
  // its best one. Equal scores keep the order of collection: sigils, rings, then gear or the
  // missing piece.
  std::stable_sort(all.begin(), all.end(),
                   [](const RiteHint& a, const RiteHint& b) { return a._score() < b._score(); });
  std::vector<RiteHint> out;
  std::set<HolyForgeRecipeId> seen;
  for (RiteHint& h : all) {
    if (!seen.insert(h.recipe).second) continue;
    out.push_back(std::move(h));
    if (out.size() == 3) break;
  }
  return out;
}

}  // namespace quill::sim
