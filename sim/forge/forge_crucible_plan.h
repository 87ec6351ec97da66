#pragma once
// Planning a crucible forging from what a player offers: which materials the
// offering holds, which craft class and gear group its one mineral gives,
// the recipe, look and full cost, or the first reason it cannot be forged.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"

namespace quill::sim {

class Random;

// One offered bag row, with what the crucible's recipes read of its item.
struct ForgeIngredient {
  std::int64_t inventoryIndex = 0;
  std::int64_t itemClassId = 0;
  std::string itemInstanceId;
  std::int64_t count = 0;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::vector<std::int64_t> appliedShardClassIds;
  std::optional<double> wearRemainingSeconds;
  bool crafted = false;
  std::optional<std::string> attackElement;
};

struct ForgeCruciblePlan {
  std::optional<ForgeCraftBlock> block;
  std::int64_t look = 0;
  ForgeSkinRarity rarity = ForgeSkinRarity::common;
  std::optional<std::int64_t> recipeItemId;
  std::optional<std::string> element;
  ForgeCost cost;
};

// How strong an offering forges: the gear group its one mineral gives (0
// for none), how many kinds of mineral it holds, how far it covers the
// forging's price (0 to 1) and the gear it leans to.
struct ForgePower {
  std::int64_t group = 0;
  std::int64_t mineralKinds = 0;
  double fill = 0;
  ForgeCraftCategory category = ForgeCraftCategory::weapon;

  bool operator==(const ForgePower&) const = default;
};

struct ForgeCrucibleChoice {
  std::string classKey;
  std::int64_t templateClassId = 0;
  std::int64_t lookClassId = 0;
  std::string name;
};

struct ForgeCrucibleActor {
  const ForgeCodexSet* codex = nullptr;
  std::int64_t gold = 0;
  ForgeBagRoomTest fits = nullptr;
  const void* fitsContext = nullptr;
  // The skin keys the actor has unlocked; none unlocks only default looks.
  const std::set<std::int64_t>* unlockedSkins = nullptr;
};

class ForgeCrucible {
 public:
  // Item class to offered units; none when something foreign is offered or
  // the offering holds no mineral or forge material at all.
  [[nodiscard]] static std::optional<OrderedMap<std::int64_t, std::int64_t>> materialsOf(
      const std::vector<ForgeIngredient>& offering);
  [[nodiscard]] static std::vector<std::int64_t> mineralsOf(const OrderedMap<std::int64_t, std::int64_t>& materials);
  [[nodiscard]] static std::int64_t groupFor(const ForgeCraftClass& craftClass,
                                             const OrderedMap<std::int64_t, std::int64_t>& materials);
  [[nodiscard]] static std::optional<std::string> elementOf(const OrderedMap<std::int64_t, std::int64_t>& materials);
  // The look a forging of the template shows: the line's default for a look
  // below 1, the asked look when it is unlocked, none when it is not.
  [[nodiscard]] static std::optional<std::int64_t> resolveLook(std::int64_t templateClassId, std::int64_t lookClassId,
                                                               const std::set<std::int64_t>& unlockedSkins);
  [[nodiscard]] static ForgeCruciblePlan plan(const OrderedMap<std::int64_t, std::int64_t>& materials,
                                              const ForgeCrucibleChoice& choice, const ForgeCrucibleActor& actor);
  // The strength of the offering for the class, or for the gear its forge
  // materials lean to when no class is chosen yet.
  [[nodiscard]] static ForgePower power(const OrderedMap<std::int64_t, std::int64_t>& materials,
                                        const ForgeCraftClass* craftClass, std::int64_t templateClassId = 0,
                                        std::int64_t lookClassId = 0);
  // The category whose home land's forge materials are offered most; weapon on a tie at 0.
  [[nodiscard]] static ForgeCraftCategory categoryOf(const OrderedMap<std::int64_t, std::int64_t>& materials);
  // Inventory index to the units of that row left in the bag after paying,
  // the later rows paying first.
  [[nodiscard]] static OrderedMap<std::int64_t, std::int64_t> leftovers(
      const std::vector<ForgeIngredient>& offering, const OrderedMap<std::int64_t, std::int64_t>& costMaterials);
  [[nodiscard]] static std::int64_t rollTemplate(std::int64_t templateClassId, Random& random);
  [[nodiscard]] static std::int64_t rollStat(Random& random);
  [[nodiscard]] static bool picksBaseItem(const ForgeCraftClass& craftClass) noexcept;
};

}  // namespace quill::sim
