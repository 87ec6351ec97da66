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

namespace detail {
inline std::atomic<ForgedTierLookup> g_forgedTierLookup{nullptr};
inline std::atomic<BoundClassLookup> g_boundClassLookup{nullptr};
}  // namespace detail

struct GearTiers {
  // The material tier that items of the class are forged at; 0 for classes without tiers.
  [[nodiscard]] static std::int64_t forgedTier(std::int64_t itemClassId) {
    const ForgedTierLookup lookup = detail::g_forgedTierLookup.load(std::memory_order_acquire);
    return lookup != nullptr ? lookup(itemClassId) : 0;
  }
  // The item catalog installs its lookup when it loads; nullptr removes it.
  static void setCatalogLookup(ForgedTierLookup lookup) {
    detail::g_forgedTierLookup.store(lookup, std::memory_order_release);
  }
};

struct UniqueItemRules {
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
