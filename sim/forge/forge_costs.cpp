/*
 * Prices forging and infusion from gear group, craft class and rite number, tells why a cost
 * cannot be paid, and cleans up and screens item names. Groups are clamped to 1..8 and rite
 * numbers to 1..6 before they index a table, so out-of-range input is priced as the nearest valid
 * step. A group is split into a band, which selects the material or essence id, and a position
 * within the band, which scales essences.
 */
#include "sim/forge/forge_costs.h"

#include <algorithm>
#include <array>

#include "sim/core/numbers.h"
#include "sim/items/item_class_lookups.h"

namespace quill::sim {
namespace {

using C = ForgeCraftCategory;

// byKey searches this table and hands out pointers into it, which stay valid because it is static.
// Keys must be unique, as the first match wins; "wand" is also compared by name in baseCraftCost.
constexpr ForgeCraftClass kClasses[] = {
    {"sword", "Sword", C::weapon},         {"sword2h", "Two-Handed Sword", C::weapon},
    {"axe", "Axe", C::weapon},             {"axe2h", "Two-Handed Axe", C::weapon},
    {"club", "Club", C::weapon},           {"dagger", "Dagger", C::weapon},
    {"wand", "Wand", C::weapon},           {"distance", "Bow", C::weapon},
    {"light", "Light Armor", C::armor},    {"armor", "Medium Armor", C::armor},
    {"heavy", "Heavy Armor", C::armor},    {"helmet", "Helmet", C::armor},
    {"trousers", "Trousers", C::armor},    {"boots", "Boots", C::armor},
    {"ring", "Ring", C::jewelry},          {"necklace", "Necklace", C::jewelry},
};

// This order is the order in which a cost lists its land materials.
constexpr ForgeLand kLands[] = {ForgeLand::mainland, ForgeLand::kemet, ForgeLand::niflheim};

// By gear group 1..8.
constexpr std::array<std::int64_t, 8> kGold = {1500, 4000, 17500, 25000, 30000, 90000, 150000, 225000};
// Units fall at groups 5 and 7, where band() moves on to the next material: 190 to 100, then 380
// to 160.
constexpr std::array<std::int64_t, 8> kMaterialUnits = {28, 64, 90, 190, 100, 380, 160, 280};
// By the n-th rite, 1..6.
constexpr std::array<std::int64_t, 6> kGoldFactor = {1, 2, 3, 5, 7, 9};
constexpr std::array<std::int64_t, 6> kSoulShardFactor = {1, 1, 2, 3, 4, 5};
constexpr std::array<std::int64_t, 6> kEssenceFactor = {1, 1, 1, 2, 2, 3};

// Lower-case stems matched anywhere in a name after the digit swaps; the last
// six are slurs against Black, Jewish, East Asian, gay, transgender and
// mentally disabled people.
constexpr std::string_view kBlockedFragments[] = {
    "fuck", "shit", "cunt", "whore", "slut", "bitch", "penis", "vagina", "pussy", "porn",
    "rapist", "nazi", "hitler", "nigg", "kike", "chink", "fagg", "tranny", "retard",
};

std::int64_t clampGroup(std::int64_t g) noexcept {
  return std::clamp<std::int64_t>(g, 1, 8);
}

// The id formulas below need the enumerators to number 0, 1, 2.
std::int64_t landIndex(ForgeLand land) noexcept {
  return static_cast<std::int64_t>(land);
}

bool isSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool allowedNameChar(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' || c == ' ' ||
         c == '-';
}

}  // namespace

std::span<const ForgeCraftClass> ForgeCraftClass::values() noexcept {
  return kClasses;
}

const ForgeCraftClass* ForgeCraftClass::byKey(std::optional<std::string_view> key) noexcept {
  if (!key) return nullptr;
  for (const ForgeCraftClass& c : kClasses) {
    if (c.key == *key) return &c;
  }
  return nullptr;
}

ForgeLand ForgeCraftClass::homeLand(ForgeCraftCategory category) noexcept {
  switch (category) {
    case C::armor: return ForgeLand::niflheim;
    case C::jewelry: return ForgeLand::kemet;
    case C::weapon: break;
  }
  return ForgeLand::mainland;
}

std::string_view ForgeCosts::blockName(ForgeCraftBlock block) noexcept {
  switch (block) {
#define QUILL_NAME(value)       \
  case ForgeCraftBlock::value: \
    return #value;
    QUILL_FORGE_CRAFT_BLOCKS(QUILL_NAME)
#undef QUILL_NAME
  }
  return {};
}

std::int64_t ForgeCosts::band(std::int64_t gearGroup) noexcept {
  // Groups 1 and 2 give band 1, groups 7 and 8 give band 4.
  return (clampGroup(gearGroup) + 1) / 2;
}

std::int64_t ForgeCosts::bandPosition(std::int64_t gearGroup) noexcept {
  // 0 for the odd group of a band, 1 for the even one.
  return (clampGroup(gearGroup) - 1) % 2;
}

std::int64_t ForgeCosts::materialId(ForgeLand land, std::int64_t b) noexcept {
  const std::int64_t L = landIndex(land);
  // Land 1 at band 2 gives 10005 and at band 4 gives 11001; bands below 1 count as 1.
  return b >= 4 ? 11000 + L : 10000 + 3 * L + std::clamp<std::int64_t>(b, 1, 3);
}

std::int64_t ForgeCosts::essenceId(ForgeLand land, std::int64_t b) noexcept {
  const std::int64_t L = landIndex(land);
  // Same layout as materialId in a separate range: land 1 at band 2 gives 10015, at band 4 11004.
  return b >= 4 ? 11003 + L : 10010 + 3 * L + std::clamp<std::int64_t>(b, 1, 3);
}

bool ForgeCosts::isCommonMaterialId(std::int64_t id) noexcept {
  // The two ranges materialId can produce, three lands by three bands and then band 4; essences
  // fall outside.
  return (id >= 10001 && id <= 10009) || (id >= 11000 && id <= 11002);
}

std::int64_t ForgeCosts::goldFor(std::int64_t gearGroup) noexcept {
  return kGold[static_cast<std::size_t>(clampGroup(gearGroup) - 1)];
}

std::int64_t ForgeCosts::materialUnitsFor(std::int64_t gearGroup) noexcept {
  return kMaterialUnits[static_cast<std::size_t>(clampGroup(gearGroup) - 1)];
}

std::size_t ForgeCosts::nthIndex(std::int64_t n) noexcept {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(n, 1, 6) - 1);
}

ForgeCost ForgeCosts::baseCraftCost(const ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                    const ForgeCraftCostOptions& options) {
  const std::int64_t g = clampGroup(gearGroup);
  const ForgeLand home = ForgeCraftClass::homeLand(craftClass.category);
  const std::int64_t u = materialUnitsFor(g);
  OrderedMap<std::int64_t, std::int64_t> materials;
  const GearMineralSet minerals =
      craftClass.category == ForgeCraftCategory::weapon ? GearMineralSet::weapon : GearMineralSet::armor;
  materials.insert_or_assign(GearTiers::mineralId(minerals, g), GearTiers::mineralUnits(g));
  // Group 3 has 90 units: 45 from home and 23 from each other land, so rounding can push the sum
  // above the table value.
  for (const ForgeLand land : kLands) {
    // The home land gives half the units, each other land a quarter, rounded up.
    materials.insert_or_assign(materialId(land, band(g)), land == home ? (u + 1) / 2 : (u + 3) / 4);
  }
  if (craftClass.key == "wand" && options.wandElementMaterials != nullptr) {
    // An id already listed is replaced, not summed.
    for (const auto& [id, count] : *options.wandElementMaterials) materials.insert_or_assign(id, count);
  }
  return ForgeCost(goldFor(g), 0, std::move(materials));
}

ForgeCost ForgeCosts::infusionCost(const ForgeCraftClass& craftClass, std::int64_t gearGroup, std::int64_t n) {
  const std::int64_t g = clampGroup(gearGroup);
  const std::size_t i = nthIndex(n);
  const ForgeLand home = ForgeCraftClass::homeLand(craftClass.category);
  OrderedMap<std::int64_t, std::int64_t> materials;
  for (const ForgeLand land : kLands) {
    // Group 4 at rite 3 asks for (1 + 1) * 1 = 2 essences from each of the two lands that are not
    // home.
    if (land != home) materials.insert_or_assign(essenceId(land, band(g)), (bandPosition(g) + 1) * kEssenceFactor[i]);
  }
  // The same case costs 25000 * 3 * 3 = 225000 gold.
  return ForgeCost(saturatingMul(goldFor(g), 3 * kGoldFactor[i]),
                   GearTiers::topProgressionGroupOf(g) * kSoulShardFactor[i], std::move(materials));
}

std::optional<ForgeCraftBlock> ForgeCosts::costBlock(const ForgeCost& cost, std::int64_t gold, ForgeItemCount count,
                                                     const void* context) {
  // Gold is tested first, so a player short of both hears about gold.
  if (gold < cost.gold()) return ForgeCraftBlock::notEnoughGold;
  for (const auto& [id, need] : cost.items()) {
    // Without a count callback each holding is taken as 0, so a positive need blocks.
    if ((count == nullptr ? 0 : count(context, id)) < need) return ForgeCraftBlock::missingMaterials;
  }
  return std::nullopt;
}

std::optional<std::string> ForgeCosts::normalizeName(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  bool pendingSpace = false;
  for (const char c : text) {
    if (isSpace(c)) {
      // Runs of white space become one space, written only before a following character, so both
      // ends are trimmed: "  Old   Oak " gives "Old Oak".
      pendingSpace = !name.empty();
      continue;
    }
    if (pendingSpace) name += ' ';
    pendingSpace = false;
    name += c;
  }
  // Length is measured in bytes after trimming; the character test below then leaves only ASCII.
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return std::nullopt;
  if (!std::all_of(name.begin(), name.end(), allowedNameChar)) return std::nullopt;
  if (std::none_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
    return std::nullopt;
  }
  // Digits read as the letters they stand in for, and spaces, hyphens and
  // apostrophes between letters are ignored, so no spelling slips through.
  std::string folded;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    switch (c) {
      case '0': c = 'o'; break;
      case '1': c = 'i'; break;
      case '3': c = 'e'; break;
      case '4': c = 'a'; break;
      case '5': c = 's'; break;
      case '7': c = 't'; break;
      default: break;
    }
    // "0ak-Bl4de" folds to "oakblade"; digits without a swap, such as 2, are dropped.
    if (c >= 'a' && c <= 'z') folded += c;
  }
  for (const std::string_view fragment : kBlockedFragments) {
    if (folded.find(fragment) != std::string::npos) return std::nullopt;
  }
  // The cleaned name keeps its capitals and digits; folding served the comparison only.
  return name;
}

}  // namespace quill::sim
