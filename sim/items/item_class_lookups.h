#pragma once
// Item class facts that only the item catalog knows: the forged material tier
// of a class and whether a class binds to its owner. Until the catalog installs
// its lookups, every class has tier 0 and none binds, the answers the rules
// give for a class the catalog lacks.
#include <atomic>
#include <cstdint>

namespace quill::sim {

using ForgedTierLookup = std::int64_t (*)(std::int64_t itemClassId);
using BoundClassLookup = bool (*)(std::int64_t itemClassId);

// What the catalog knows of a class's gear: whether it has material tiers and
// its progression group (0 for none).
struct GearClassFacts {
  bool hasTiers = false;
  std::int64_t progressionGroup = 0;
};
using GearFactsLookup = GearClassFacts (*)(std::int64_t itemClassId);

namespace detail {
inline std::atomic<ForgedTierLookup> g_forgedTierLookup{nullptr};
inline std::atomic<BoundClassLookup> g_boundClassLookup{nullptr};
inline std::atomic<GearFactsLookup> g_gearFactsLookup{nullptr};
}  // namespace detail

enum class GearMineralSet { weapon, armor };

struct GearTiers {
  static constexpr std::int64_t kTierCount = 8;

  // Progression group (0..11, everything above 11 reads as 11) to gear group 0..8.
  [[nodiscard]] static constexpr std::int64_t groupForProgressionGroup(std::int64_t progressionGroup) noexcept {
    constexpr std::int64_t kTable[] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8};
    if (progressionGroup <= 0) return 0;
    return kTable[progressionGroup > 11 ? 11 : progressionGroup];
  }
  // The 0-based material tier of a gear group (or skin tier) 1..8.
  [[nodiscard]] static constexpr std::int64_t tierOfGroup(std::int64_t gearGroup) noexcept {
    const std::int64_t t = gearGroup - 1;
    return t < 0 ? 0 : (t > kTierCount - 1 ? kTierCount - 1 : t);
  }
  // The highest progression group that maps to a gear group (clamped to 1..8).
  [[nodiscard]] static constexpr std::int64_t topProgressionGroupOf(std::int64_t gearGroup) noexcept {
    constexpr std::int64_t kTop[] = {2, 3, 5, 6, 7, 9, 10, 11};
    const std::int64_t g = gearGroup < 1 ? 1 : (gearGroup > 8 ? 8 : gearGroup);
    return kTop[g - 1];
  }
  [[nodiscard]] static constexpr std::int64_t mineralId(GearMineralSet set, std::int64_t gearGroup) noexcept {
    constexpr std::int64_t kWeapon[] = {10021, 10022, 10023, 10024, 10025, 10026, 10027, 10028};
    constexpr std::int64_t kArmor[] = {10029, 10030, 10031, 10023, 10025, 10026, 10032, 10033};
    const std::int64_t t = tierOfGroup(gearGroup);
    return set == GearMineralSet::weapon ? kWeapon[t] : kArmor[t];
  }
  // The 1-based position of a mineral in a set's list, 0 when absent.
  [[nodiscard]] static constexpr std::int64_t groupOfMineral(GearMineralSet set, std::int64_t mineralClassId) noexcept {
    for (std::int64_t g = 1; g <= kTierCount; ++g) {
      if (mineralId(set, g) == mineralClassId) return g;
    }
    return 0;
  }
  [[nodiscard]] static constexpr bool isMineral(std::int64_t itemClassId) noexcept {
    return groupOfMineral(GearMineralSet::weapon, itemClassId) > 0 ||
           groupOfMineral(GearMineralSet::armor, itemClassId) > 0;
  }
  [[nodiscard]] static constexpr std::int64_t mineralUnits(std::int64_t gearGroup) noexcept {
    return (gearGroup + 2) * 2;
  }

  [[nodiscard]] static GearClassFacts factsOf(std::int64_t itemClassId) {
    const GearFactsLookup lookup = detail::g_gearFactsLookup.load(std::memory_order_acquire);
    return lookup != nullptr ? lookup(itemClassId) : GearClassFacts{};
  }
  [[nodiscard]] static bool hasTiers(std::int64_t itemClassId) { return factsOf(itemClassId).hasTiers; }
  // The gear group of a class from its progression group; 0 without one.
  [[nodiscard]] static std::int64_t groupOf(std::int64_t itemClassId) {
    return groupForProgressionGroup(factsOf(itemClassId).progressionGroup);
  }
  // The material tier that items of the class are forged at; 0 for classes without tiers.
  [[nodiscard]] static std::int64_t forgedTier(std::int64_t itemClassId) {
    const ForgedTierLookup lookup = detail::g_forgedTierLookup.load(std::memory_order_acquire);
    if (lookup != nullptr) return lookup(itemClassId);
    const GearClassFacts facts = factsOf(itemClassId);
    return facts.hasTiers ? tierOfGroup(groupForProgressionGroup(facts.progressionGroup)) : 0;
  }
  // A fixed tier per class, for callers that stand in for the catalog;
  // nullptr goes back to the catalog's facts.
  static void setCatalogLookup(ForgedTierLookup lookup) {
    detail::g_forgedTierLookup.store(lookup, std::memory_order_release);
  }
  // The item catalog installs its facts when it loads; nullptr removes them.
  static void setGearFactsLookup(GearFactsLookup lookup) {
    detail::g_gearFactsLookup.store(lookup, std::memory_order_release);
  }
};

struct BoundItemClasses {
  // Forge recipe items and sea charts: the classes whose items keep a binding.
  [[nodiscard]] static bool isBoundClass(std::int64_t itemClassId) {
    const BoundClassLookup lookup = detail::g_boundClassLookup.load(std::memory_order_acquire);
    return lookup != nullptr && lookup(itemClassId);
  }
  static void setCatalogLookup(BoundClassLookup lookup) {
    detail::g_boundClassLookup.store(lookup, std::memory_order_release);
  }
};

}  // namespace quill::sim
