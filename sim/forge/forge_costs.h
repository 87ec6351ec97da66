#pragma once
// What the forge's two actions cost and the checks both sides share: the
// craft classes and their home lands, the material bands and ids, the base
// craft and infusion costs by gear group, the cost check, the refusal reasons
// in the order they are found, and the custom item name rule.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imports/item_balance.h"
#include "sim/core/ordered_map.h"
#include "sim/forge/forge_cost.h"

namespace quill::sim {

enum class ForgeCraftCategory { weapon, armor, jewelry };

struct ForgeCraftClass {
  std::string_view key;
  std::string_view label;
  ForgeCraftCategory category;

  // Every class, in the order other rules iterate them.
  [[nodiscard]] static std::span<const ForgeCraftClass> values() noexcept;
  [[nodiscard]] static const ForgeCraftClass* byKey(std::optional<std::string_view> key) noexcept;
  [[nodiscard]] static ForgeLand homeLand(ForgeCraftCategory category) noexcept;
};

// X(value): the refusal reasons in the order the checks find them; each
// value's name is its reason code.
#define QUILL_FORGE_CRAFT_BLOCKS(X) \
  X(unknownRecipe)                  \
  X(recipeNotLearned)               \
  X(badTemplate)                    \
  X(badLook)                        \
  X(badElement)                     \
  X(elementRequired)                \
  X(badName)                        \
  X(notCrafted)                     \
  X(notOwner)                       \
  X(passiveLimit)                   \
  X(duplicatePassive)               \
  X(familyTaken)                    \
  X(pactLimit)                      \
  X(wrongCategory)                  \
  X(recipeGroupTooHigh)             \
  X(notEnoughGold)                  \
  X(missingMaterials)               \
  X(badOffering)                    \
  X(bagFull)                        \
  X(skinLocked)

enum class ForgeCraftBlock {
#define QUILL_ENUM(value) value,
  QUILL_FORGE_CRAFT_BLOCKS(QUILL_ENUM)
#undef QUILL_ENUM
};

// The count of an item class the caller can pay from (the bag, or what a
// crucible offering holds).
using ForgeItemCount = std::int64_t (*)(const void* context, std::int64_t itemClassId);

struct ForgeCraftCostOptions {
  // The wand element's runes and shards, from the rune rules; an id already
  // in the cost takes the new count.
  const OrderedMap<std::int64_t, std::int64_t>* wandElementMaterials = nullptr;
};

class ForgeCosts {
 public:
  static constexpr std::int64_t kSoulShardItemClassId = ForgeCost::kSoulShardItemClassId;
  static constexpr std::size_t kMinNameLength = 3;
  static constexpr std::size_t kMaxNameLength = 32;

  [[nodiscard]] static std::string_view blockName(ForgeCraftBlock block) noexcept;

  [[nodiscard]] static std::int64_t band(std::int64_t gearGroup) noexcept;
  [[nodiscard]] static std::int64_t bandPosition(std::int64_t gearGroup) noexcept;
  [[nodiscard]] static std::int64_t materialId(ForgeLand land, std::int64_t band) noexcept;
  [[nodiscard]] static std::int64_t essenceId(ForgeLand land, std::int64_t band) noexcept;
  [[nodiscard]] static bool isCommonMaterialId(std::int64_t itemClassId) noexcept;
  [[nodiscard]] static std::int64_t goldFor(std::int64_t gearGroup) noexcept;
  [[nodiscard]] static std::int64_t materialUnitsFor(std::int64_t gearGroup) noexcept;
  // The sixth and later rites share the last column of the infusion tables.
  [[nodiscard]] static std::size_t nthIndex(std::int64_t n) noexcept;

  [[nodiscard]] static ForgeCost baseCraftCost(const ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                               const ForgeCraftCostOptions& options = {});
  // The n-th rite on an item of the class and gear group.
  [[nodiscard]] static ForgeCost infusionCost(const ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                              std::int64_t n);
  [[nodiscard]] static std::optional<ForgeCraftBlock> costBlock(const ForgeCost& cost, std::int64_t gold,
                                                                ForgeItemCount count, const void* context);
  // Trimmed with runs of white space made one space; none when refused.
  [[nodiscard]] static std::optional<std::string> normalizeName(std::string_view text);
};

}  // namespace quill::sim
