/*
 * Reads an offering and decides which one recipe it forms, with its result, cost and chance, or
 * none. HolyForgeCrucible::match checks the rows, then tries ring fusion, shard socketing, sigils
 * and the rites in that order, and the first match wins. For the rites, CrucibleOffering::of
 * splits the rows into pieces and materials, and the gear's unique flag, group and enhance level
 * decide which amounts count. Rite amounts must fit exactly, as a surplus is refused and not left
 * over. No state is kept between calls.
 */
#include "sim/forge/holy_forge_crucible.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "imports/item_balance.h"
#include "sim/combat/regen_rules.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/holy_forge_sigils.h"
#include "sim/forge/salvage_rules.h"
#include "sim/items/gear_rules.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_class_lookups.h"
#include "sim/progression/weapon_upgrade.h"

namespace quill::sim {
namespace {

// Whatever fails this test is counted as a piece by CrucibleOffering::of, and the rites take
// exactly one piece. An unrelated item therefore stops them by raising the piece count, with no
// check of its own.
bool isMaterial(std::int64_t classId) {
  return classId == kEnhanceJewelA || classId == kEnhanceJewelB || classId == kCrucibleSoulShard ||
         ElementalShardCatalog::isSalvageableShardId(classId) || ElementalRunes::isRune(classId);
}

// The match names the two rings by their rows in targetIndex and partnerIndex and leaves consumes
// empty, so the second ring shows up only in partnerIndex.
std::optional<HolyForgeRecipeMatch> lifeRingFusion(const ForgeIngredient& a, const ForgeIngredient& b) {
  if (a.itemClassId != b.itemClassId || a.count != 1 || b.count != 1) return std::nullopt;
  if (!HolyForgeCrucible::isUnusedLifeRing(a) || !HolyForgeCrucible::isUnusedLifeRing(b)) return std::nullopt;
  // Two rows may not stand for one ring instance. An empty instance id proves nothing, so two
  // rings without ids pass.
  if (!a.itemInstanceId.empty() && a.itemInstanceId == b.itemInstanceId) return std::nullopt;
  const auto rule = HolyForgeRecipes::ringFusionFor(a.itemClassId);
  if (!rule || ItemBalanceData::kindFor(rule->resultClassId) != ItemKind::ring) return std::nullopt;
  HolyForgeRecipeMatch m;
  m.recipe = HolyForgeRecipeId::lifeRingFusion;
  m.resultClassId = rule->resultClassId;
  m.chance = rule->chance;
  m.targetIndex = a.inventoryIndex;
  m.partnerIndex = b.inventoryIndex;
  return m;
}

std::optional<HolyForgeRecipeMatch> shardSocketing(const ForgeIngredient& a, const ForgeIngredient& b) {
  const bool aShard = ElementalShardCatalog::isSalvageableShardId(a.itemClassId);
  const bool bShard = ElementalShardCatalog::isSalvageableShardId(b.itemClassId);
  // The two may come in either order, but exactly one must be a crystal: two crystals or none make
  // both flags equal.
  if (aShard == bShard || a.count != 1 || b.count != 1) return std::nullopt;
  const ForgeIngredient& shard = aShard ? a : b;
  const ForgeIngredient& target = aShard ? b : a;
  if (!CrystalSlotRules::canSocket(shard.itemClassId, target.appliedShardClassIds, target.itemClassId)) {
    return std::nullopt;
  }
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(target.itemClassId);
  if (record == nullptr) return std::nullopt;
  const std::int64_t cost = ElementalShardCatalog::applyGoldCostForRegularShard(shard.itemClassId, record->group);
  // A price of zero or less means that this crystal can't be socketed here, not that it is free.
  if (cost <= 0) return std::nullopt;
  HolyForgeRecipeMatch m;
  m.recipe = HolyForgeRecipeId::shardSocketing;
  m.resultClassId = target.itemClassId;
  m.resultEnhanceLevel = target.enhanceLevel;
  m.resultShards = ElementalShardCatalog::withShardSocketed(target.appliedShardClassIds, shard.itemClassId);
  m.goldCost = cost;
  m.targetIndex = target.inventoryIndex;
  m.partnerIndex = shard.inventoryIndex;
  return m;
}

// Starts a rite's match from the piece as it stands: class, level and shards carry over, and the
// chance of 1 and zero gold stay at their defaults. Callers then overwrite just what their rite
// changes.
HolyForgeRecipeMatch riteOn(const ForgeIngredient& piece, const CrucibleOffering& offering, HolyForgeRecipeId recipe) {
  HolyForgeRecipeMatch m;
  m.recipe = recipe;
  m.resultClassId = piece.itemClassId;
  m.resultEnhanceLevel = piece.enhanceLevel;
  m.resultShards = piece.appliedShardClassIds;
  m.targetIndex = piece.inventoryIndex;
  m.consumes = offering.consumes;
  return m;
}

// Chance and fallback level both come from the level before the attempt: a piece at 12 goes to 13
// with chance 0.81, or else takes temperFailureLevel(12).
std::optional<HolyForgeRecipeMatch> tempering(const ForgeIngredient& piece, const CrucibleOffering& offering,
                                              HolyForgeRecipeId recipe) {
  if (!HolyForgeCrucible::canTemper(piece.itemClassId, piece.enhanceLevel)) return std::nullopt;
  HolyForgeRecipeMatch m = riteOn(piece, offering, recipe);
  m.resultEnhanceLevel = piece.enhanceLevel + 1;
  m.failureEnhanceLevel = HolyForgeRites::temperFailureLevel(piece.enhanceLevel);
  m.chance = HolyForgeRites::temperChance(piece.enhanceLevel);
  return m;
}

std::optional<HolyForgeRecipeMatch> reforge(const ForgeIngredient& piece, const CrucibleOffering& offering,
                                            HolyForgeRecipeId recipe) {
  if (piece.crafted) return std::nullopt;
  std::vector<std::int64_t> pool = HolyForgeRites::reforgePool(piece.appliedShardClassIds, piece.itemClassId,
                                                               piece.enhanceLevel, piece.materialTier);
  if (pool.empty()) return std::nullopt;
  HolyForgeRecipeMatch m = riteOn(piece, offering, recipe);
  // The class stays open and the pool travels with the match. Level and shards are kept from
  // riteOn, which is why canReceiveReforge tests each candidate against them.
  m.resultClassId = 0;
  m.reforgePool = std::move(pool);
  return m;
}

std::optional<HolyForgeRecipeMatch> soulSocket(const ForgeIngredient& piece, const CrucibleOffering& offering,
                                               const ItemBalanceEntry& record) {
  if (offering.crystals.size() != 1 || offering.crystals.front().count != 1) return std::nullopt;
  if (!ElementalShardCatalog::targetKindAcceptsShards(record.kind)) return std::nullopt;
  // Open sockets are kEmptySocket entries in this list, so its size counts the sockets opened so
  // far, filled or not.
  const auto n = static_cast<std::int64_t>(piece.appliedShardClassIds.size());
  if (n >= CrystalSlotRules::slotCountFor(piece.itemClassId)) return std::nullopt;
  const std::int64_t tier = ElementalShardCatalog::tierIndexForRegularId(offering.crystals.front().itemClassId);
  // With one socket on a group 3 piece, the second asks for a single crystal of tier 1 and exactly
  // 6 soul shards.
  if (tier != HolyForgeRites::socketUnlockShardTier(n)) return std::nullopt;
  if (offering.soulShards != HolyForgeRites::socketUnlockShardCost(record.group, n)) return std::nullopt;
  HolyForgeRecipeMatch m = riteOn(piece, offering, HolyForgeRecipeId::soulSocket);
  m.resultShards.push_back(ElementalShardCatalog::kEmptySocket);
  return m;
}

// A group 3 piece asks for 48 runes of one element and 15 of each jewel; 30 of one jewel kind
// don't do. An element the piece already has is refused, as the rite would change nothing.
std::optional<HolyForgeRecipeMatch> attunement(const ForgeIngredient& piece, const CrucibleOffering& offering,
                                               const ItemBalanceEntry& record) {
  if (!SimWandInfusion::rollsOnCreate(piece.itemClassId) || offering.runes.size() != 1) return std::nullopt;
  const auto& [element, runes] = *offering.runes.begin();
  if (piece.attackElement && *piece.attackElement == element) return std::nullopt;
  if (runes != HolyForgeRites::attunementRuneCost(record.group)) return std::nullopt;
  const std::int64_t gems = HolyForgeRites::attunementGemCost(record.group);
  if (offering.jewelsA != gems || offering.jewelsB != gems) return std::nullopt;
  HolyForgeRecipeMatch m = riteOn(piece, offering, HolyForgeRecipeId::elementalAttunement);
  m.element = element;
  return m;
}

// Picks one rite from the mix of materials and hands over to it. A refusal there is final, since
// no other rite is tried afterwards.
std::optional<HolyForgeRecipeMatch> rites(const std::vector<ForgeIngredient>& ingredients) {
  const CrucibleOffering offering = CrucibleOffering::of(ingredients);
  if (offering.pieces.size() != 1 || offering.pieces.front().count != 1) return std::nullopt;
  const ForgeIngredient& piece = offering.pieces.front();
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(piece.itemClassId);
  if (record == nullptr) return std::nullopt;
  const std::int64_t s = offering.soulShards;
  const std::int64_t g = offering.jewelsA + offering.jewelsB;
  const std::int64_t group = record->group;
  const std::int64_t level = piece.enhanceLevel;
  // Runes belong to attunement alone, so their presence settles the choice before the unique flag
  // is looked at.
  if (!offering.runes.empty()) {
    if (s == 0 && offering.crystals.empty()) return attunement(piece, offering, *record);
    return std::nullopt;
  }
  if (record->unique) {
    if (!offering.crystals.empty()) return g == 0 ? soulSocket(piece, offering, *record) : std::nullopt;
    if (g > 0) {
      // Group 0 counts as 1, or its price would be zero. A unique piece of group 2 at level 10
      // takes 2 soul shards and 20 of each jewel.
      const std::int64_t gg = std::max<std::int64_t>(group, 1);
      if (s != gg || offering.jewelsA != level * gg || offering.jewelsB != level * gg) return std::nullopt;
      return tempering(piece, offering, HolyForgeRecipeId::soulTempering);
    }
    // For group 0 a bare piece gets this far, and the empty pool of reforgePool then turns it
    // down.
    if (s == std::max<std::int64_t>(group, 0)) return reforge(piece, offering, HolyForgeRecipeId::soulReforge);
    return std::nullopt;
  }
  // A regular piece takes jewels only, and the two kinds count together. Group 3 at level 10
  // reforges with 3 jewels and tempers with 30.
  if (s != 0 || !offering.crystals.empty() || g == 0) return std::nullopt;
  // A reforge's offering is final even when its pool is empty: the jewels
  // never fall through to a tempering of the same count.
  if (g == std::max<std::int64_t>(group, 0)) return reforge(piece, offering, HolyForgeRecipeId::reforge);
  if (g == level * std::max<std::int64_t>(group, 1)) return tempering(piece, offering, HolyForgeRecipeId::tempering);
  return std::nullopt;
}

}  // namespace

std::string_view holyForgeRecipeName(HolyForgeRecipeId recipe) noexcept {
  switch (recipe) {
    case HolyForgeRecipeId::shardSocketing:
      return "shardSocketing";
    case HolyForgeRecipeId::lifeRingFusion:
      return "lifeRingFusion";
    case HolyForgeRecipeId::tempering:
      return "tempering";
    case HolyForgeRecipeId::soulTempering:
      return "soulTempering";
    case HolyForgeRecipeId::reforge:
      return "reforge";
    case HolyForgeRecipeId::soulReforge:
      return "soulReforge";
    case HolyForgeRecipeId::soulSocket:
      return "soulSocket";
    case HolyForgeRecipeId::elementalAttunement:
      return "elementalAttunement";
    case HolyForgeRecipeId::sigilBinding:
      return "sigilBinding";
  }
  // Reached only by a value outside the enum. A new enumerator needs its own case, or it is
  // reported as tempering.
  return "tempering";
}

std::string toString(HolyForgeRecipeId recipe) {
  return "HolyForgeRecipeId." + std::string(holyForgeRecipeName(recipe));
}

CrucibleOffering CrucibleOffering::of(const std::vector<ForgeIngredient>& ingredients) {
  CrucibleOffering o;
  for (const ForgeIngredient& i : ingredients) {
    if (!isMaterial(i.itemClassId)) {
      o.pieces.push_back(i);
      continue;
    }
    // Assigned by row, not added, so consumes relies on distinct rows, which match checks
    // beforehand. The totals below do add up: rows of 3 and 5 soul shards give 8.
    o.consumes[i.inventoryIndex] = i.count;
    if (i.itemClassId == kCrucibleSoulShard) {
      o.soulShards += i.count;
    } else if (i.itemClassId == kEnhanceJewelA) {
      o.jewelsA += i.count;
    } else if (i.itemClassId == kEnhanceJewelB) {
      o.jewelsB += i.count;
    } else if (const auto element = ElementalRunes::elementForRune(i.itemClassId)) {
      o.runes[*element] += i.count;
    } else {
      // Crystals keep their rows, because soulSocket needs the class id to find the tier.
      o.crystals.push_back(i);
    }
  }
  return o;
}

// Counts units, not rows: one stack of 4 crystals gives 4, while crystals.size() is 1.
std::int64_t CrucibleOffering::crystalUnits() const noexcept {
  std::int64_t n = 0;
  for (const ForgeIngredient& c : crystals) n += c.count;
  return n;
}

std::optional<RingFusionRule> HolyForgeRecipes::ringFusionFor(std::int64_t classId) noexcept {
  // Source, result and chance. Fusions chain: two 523 may give a 9657, and two of those a 9658,
  // which is no source and ends the chain.
  static constexpr RingFusionRule kRules[] = {{523, 9657, 0.4}, {9657, 9658, 0.3}, {9329, 9674, 0.3}};
  for (const RingFusionRule& r : kRules) {
    if (r.sourceClassId == classId) return r;
  }
  return std::nullopt;
}

// Falls by 0.03 for each level past 9: 0.9 at 9, 0.72 at 15 and 0.6 at 19. Levels below 9 stay at
// 0.9 and those above 29 at 0.3. Rounding to three decimals drops floating-point residue.
double HolyForgeRites::temperChance(std::int64_t level) noexcept {
  const double t = static_cast<double>(std::clamp<std::int64_t>(level - 9, 0, 20));
  const double chance = std::clamp(0.9 - 0.03 * t, 0.0, 1.0);
  return std::round(chance * 1000) / 1000;
}

std::int64_t HolyForgeRites::temperFailureLevel(std::int64_t level) noexcept {
  return WeaponUpgrade::clampEnhance(level - 1);
}

// Both canTemper and canReceiveReforge rest on this, so a kind added here opens tempering for it
// and also lets levelled gear reforge into it. An unknown class takes no levels.
bool HolyForgeRites::supportsEnhance(std::int64_t classId) {
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(classId);
  if (record == nullptr) return false;
  switch (record->kind) {
    case ItemKind::armor:
    case ItemKind::helmet:
    case ItemKind::trousers:
    case ItemKind::boots:
      return true;
    case ItemKind::weapon:
      return ItemBalanceDerivation::effectiveUsesWeaponSheet(*record) ||
             ItemBalanceDerivation::effectiveSupportsEnhanceOnly(*record);
    default:
      return NecklaceRegen::supports(classId);
  }
}

bool HolyForgeRites::canReceiveReforge(const std::vector<std::int64_t>& shards, std::int64_t candidateClassId,
                                       std::int64_t enhanceLevel, std::int64_t materialTier, bool unique) {
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(candidateClassId);
  if (record == nullptr || record->unused || record->unique != unique || record->wearDurationSeconds >= 1) {
    return false;
  }
  if (!salvageGearKindAccepted(record->kind, unique)) return false;
  // A trait limits the candidates only if the piece has it: level 0 lets in classes that can't be
  // enhanced, and an empty shard list lets in kinds without sockets. A list of open sockets alone
  // still counts as shards.
  if (enhanceLevel > 0 && !supportsEnhance(candidateClassId)) return false;
  if (!shards.empty() && !ElementalShardCatalog::targetKindAcceptsShards(record->kind)) return false;
  // The material tier binds regular pieces only, from tier 1 up.
  return unique || materialTier < 1 || GearTiers::hasTiers(candidateClassId);
}

// The piece's own class is left out, so a reforge always changes the class. An unknown class or a
// group of 0 or less gives an empty pool, which callers read as no reforge.
std::vector<std::int64_t> HolyForgeRites::reforgePool(const std::vector<std::int64_t>& shards, std::int64_t classId,
                                                      std::int64_t enhanceLevel, std::int64_t materialTier) {
  std::vector<std::int64_t> pool;
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(classId);
  if (record == nullptr || record->group <= 0) return pool;
  for (const std::int64_t id : ItemBalanceData::idsInGroup(record->group)) {
    if (id <= 0 || id == classId) continue;
    const ItemBalanceEntry* other = ItemBalanceData::entryFor(id);
    if (other == nullptr || other->unique != record->unique) continue;
    if (canReceiveReforge(shards, id, enhanceLevel, materialTier, record->unique)) pool.push_back(id);
  }
  // Sorting puts duplicates side by side, as std::unique needs, and gives the ascending order that
  // the match promises.
  std::sort(pool.begin(), pool.end());
  pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
  return pool;
}

// Each further socket costs the group once more: group 3 pays 3, 6 and 9 soul shards for its first
// three.
std::int64_t HolyForgeRites::socketUnlockShardCost(std::int64_t group, std::int64_t socketsSoFar) noexcept {
  return std::max<std::int64_t>(group, 1) * (socketsSoFar + 1);
}

// Tiers 0, 1 and 2 for the first three sockets, then 2 for each later one.
std::int64_t HolyForgeRites::socketUnlockShardTier(std::int64_t socketsSoFar) noexcept {
  if (socketsSoFar <= 0) return 0;
  return socketsSoFar <= 2 ? socketsSoFar : 2;
}

// The price is per jewel kind, so group 4 needs 20 of each and 40 in all.
std::int64_t HolyForgeRites::attunementGemCost(std::int64_t group) noexcept {
  return 5 * std::max<std::int64_t>(group, 1);
}

std::int64_t HolyForgeRites::attunementRuneCost(std::int64_t group) noexcept {
  static constexpr std::int64_t kRunes[] = {4, 16, 48, 128, 320, 768, 1792, 4096, 5000, 6500, 8000};
  // Groups below 1 pay the first entry and those above 11 the last, so group 14 pays 8000. The
  // upper bound must follow the table's length.
  return kRunes[std::clamp<std::int64_t>(std::max<std::int64_t>(group, 1), 1, 11) - 1];
}

// Both ends belong to the range, so 20 is the highest level a tempering reaches.
bool HolyForgeCrucible::canTemper(std::int64_t classId, std::int64_t enhanceLevel) {
  return enhanceLevel >= 9 && enhanceLevel <= 19 && HolyForgeRites::supportsEnhance(classId);
}

// A ring with no recorded remaining time counts as unused; a recorded time must still equal the
// full duration, so the least wear refuses it.
bool HolyForgeCrucible::isUnusedLifeRing(const ForgeIngredient& ingredient) {
  if (!HolyForgeRecipes::ringFusionFor(ingredient.itemClassId)) return false;
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(ingredient.itemClassId);
  if (record == nullptr || record->wearDurationSeconds <= 0) return false;
  return !ingredient.wearRemainingSeconds ||
         *ingredient.wearRemainingSeconds == static_cast<double>(record->wearDurationSeconds);
}

std::optional<HolyForgeRecipeMatch> HolyForgeCrucible::match(const std::vector<ForgeIngredient>& ingredients) {
  if (ingredients.empty() || ingredients.size() > kCrucibleMaxIngredients) return std::nullopt;
  std::set<std::int64_t> rows;
  for (const ForgeIngredient& i : ingredients) {
    // A row listed twice would let one stack count double, so the whole offering is refused.
    if (i.count < 1 || !rows.insert(i.inventoryIndex).second) return std::nullopt;
  }
  if (ingredients.size() == 2) {
    if (auto m = lifeRingFusion(ingredients[0], ingredients[1])) return m;
    if (auto m = shardSocketing(ingredients[0], ingredients[1])) return m;
  }
  // Sigils come before the rites, which would take relics for pieces.
  if (auto m = HolyForgeSigils::match(ingredients)) return m;
  return rites(ingredients);
}

}  // namespace quill::sim
