#pragma once
// The forge's read-only catalog, derived from the item catalog: which items
// are recipes (patterns of a craft class and gear group, or rites), which
// craft class an item is, what a codex counts as known, which ability a rite
// grants and where it fits, the templates a craft copies its stats from, and
// the checks that admit a craft or an infusion in the order their refusals
// are found. Both the world's rules and the client's screens ask it, so the
// two always agree.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imports/item_balance.h"
#include "imports/weapon_family.h"
#include "sim/forge/forge_costs.h"
#include "sim/items/crafted_item_data.h"
#include "sim/items/passive_families.h"

namespace quill::sim {

class ForgePvpRite;
struct Land;

using ForgeCodexSet = std::set<std::int64_t>;

// The caller's answer to "would one more row fit once this is paid".
using ForgeBagRoomTest = bool (*)(const void* context, const ForgeCost& cost);

struct ForgeCraftRequest {
  std::int64_t recipeItemId = 0;
  std::int64_t templateClassId = 0;
  std::optional<std::string> element;
  std::string_view name;
};

class ForgeCrafting {
 public:
  // The rite limit of gear that is no weapon; a weapon's is the two-handed rule's.
  static constexpr std::int64_t kRitesPerItem = 3;

  // Recipes.
  [[nodiscard]] static const ForgeRecipeDef* recipeFor(std::int64_t itemClassId);
  [[nodiscard]] static bool isRecipeItem(std::int64_t itemClassId) { return recipeFor(itemClassId) != nullptr; }
  [[nodiscard]] static bool isBaseRecipe(std::int64_t itemClassId);
  // Ascending. Copies: a lookup during a walk may rebuild the catalog.
  [[nodiscard]] static std::vector<std::int64_t> baseRecipeIds();
  // Ascending; legacy rite recipes are in neither list.
  [[nodiscard]] static std::vector<std::int64_t> passiveRecipeIds();
  [[nodiscard]] static std::optional<std::int64_t> legacyParentOf(std::int64_t recipeId);
  // 0 for anything that is no base recipe.
  [[nodiscard]] static std::int64_t patternGearGroup(std::int64_t recipeId);
  // Highest recipe group first, then ascending id.
  [[nodiscard]] static std::vector<std::int64_t> basePatternsOf(std::string_view classKey, std::int64_t gearGroup);
  [[nodiscard]] static std::optional<std::int64_t> baseRecipeId(std::string_view classKey, std::int64_t gearGroup);
  [[nodiscard]] static bool knowsBasePattern(const ForgeCodexSet& codex, std::string_view classKey,
                                             std::int64_t gearGroup);
  // A learned pattern teaches every pattern of its class and gear group; a
  // learned legacy rite every rite of its source.
  [[nodiscard]] static bool knowsRecipe(const ForgeCodexSet& codex, std::int64_t recipeId);

  // Craft classes.
  [[nodiscard]] static const ForgeCraftClass* craftClassOf(std::int64_t itemClassId);
  [[nodiscard]] static const ForgeCraftClass* craftClassOfRecipe(std::int64_t recipeId);

  // Rites.
  [[nodiscard]] static std::shared_ptr<const UniqueWeaponAbility> passiveAbility(std::int64_t recipeId);
  [[nodiscard]] static std::vector<std::shared_ptr<const UniqueWeaponAbility>> passiveAbilities(
      const std::optional<CraftedItemData>& crafted);
  [[nodiscard]] static std::set<std::string> passiveKeys(std::int64_t recipeId);
  [[nodiscard]] static std::int64_t maxPassivesFor(std::int64_t itemClassId);
  [[nodiscard]] static const ForgePvpRite* pvpRite(std::int64_t recipeId);
  [[nodiscard]] static bool isPact(std::int64_t recipeId);
  [[nodiscard]] static bool isScalingRite(std::int64_t recipeId);
  [[nodiscard]] static std::optional<RiteCategory> riteCategory(std::int64_t recipeId);
  [[nodiscard]] static std::optional<RiteCategory> riteCategoryFor(std::int64_t itemClassId);
  [[nodiscard]] static std::int64_t riteGearGroup(std::int64_t recipeId);
  // The mainland for a rite without a land or with one no land is called.
  [[nodiscard]] static const Land& riteLand(std::int64_t recipeId);
  [[nodiscard]] static std::vector<std::int64_t> passiveRecipesForGroup(std::int64_t group);
  [[nodiscard]] static std::vector<std::int64_t> ritesDroppedIn(const Land& land, std::int64_t group);
  // The known rites that fit the item, less those a stronger known rite of
  // the same families outranks.
  [[nodiscard]] static std::vector<std::int64_t> offeredRites(const ForgeCodexSet& codex, std::int64_t itemClassId);

  // Templates and looks.
  [[nodiscard]] static std::vector<std::int64_t> templatesFor(const ForgeCraftClass& craftClass,
                                                              std::int64_t gearGroup);
  [[nodiscard]] static std::vector<std::int64_t> uniqueTemplatesFor(const ForgeCraftClass& craftClass,
                                                                    std::int64_t gearGroup);
  [[nodiscard]] static std::vector<std::int64_t> uniqueLooksFor(std::int64_t itemClassId,
                                                                const std::optional<CraftedItemData>& crafted);
  [[nodiscard]] static std::string lookKey(const ItemBalanceEntry& entry);
  // Each picture a class may wear, by the item that carries it, with its
  // gear group 1 to 8, in the order found: the real items by id, then the
  // look-only ones spread over the groups.
  [[nodiscard]] static const std::vector<std::pair<std::int64_t, std::int64_t>>& lookGroups(
      const ForgeCraftClass& craftClass);
  // How many of `count` look-only pictures each gear group 1 to 8 takes
  // (slot 0 stays 0): by weights 1 to 8, every group at least one while
  // another can spare it.
  [[nodiscard]] static std::array<std::int64_t, 9> customLookQuotas(std::int64_t count);
  // Light, armor or heavy for a helmet, trousers or boots; none otherwise.
  [[nodiscard]] static std::optional<ArmorSubclass> pieceSubclassOf(std::int64_t itemClassId);
  [[nodiscard]] static std::int64_t storedLook(std::int64_t templateId, std::int64_t lookId);
  // A default name for a forging of the template that the name check takes:
  // the item's name without its material, else the class's label.
  [[nodiscard]] static std::string suggestedName(const ForgeCraftClass& craftClass, std::int64_t templateClassId);

  // Costs and checks.
  [[nodiscard]] static ForgeCost baseCraftCost(const ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                               const std::optional<std::string>& element, std::int64_t templateClassId);
  [[nodiscard]] static ForgeCost infusionCostFor(const CraftedItemData& crafted, std::int64_t itemClassId);
  [[nodiscard]] static std::optional<ForgeCraftBlock> craftBlock(const ForgeCodexSet& codex,
                                                                 const ForgeCraftRequest& request, std::int64_t gold,
                                                                 ForgeItemCount count, const void* countContext,
                                                                 ForgeBagRoomTest fits, const void* fitsContext);
  [[nodiscard]] static std::optional<ForgeCraftBlock> passiveBlock(const std::optional<CraftedItemData>& crafted,
                                                                   std::int64_t itemClassId, std::int64_t recipeId);
  [[nodiscard]] static std::optional<ForgeCraftBlock> infuseBlock(const ForgeCodexSet& codex,
                                                                  const std::optional<CraftedItemData>& crafted,
                                                                  std::int64_t gold, ForgeItemCount count,
                                                                  const void* countContext, std::int64_t itemClassId,
                                                                  bool ownsItem, std::int64_t recipeId,
                                                                  std::int64_t lookId);

  // Elements a wand may be forged with, and what each adds to its cost.
  [[nodiscard]] static bool isRuneElement(std::string_view element);
  [[nodiscard]] static std::optional<std::int64_t> runeIdFor(std::string_view element);
  [[nodiscard]] static OrderedMap<std::int64_t, std::int64_t> wandElementMaterials(std::int64_t progressionGroup,
                                                                                   std::string_view element);

  // Equipped rites resolve through this catalog from now on.
  static void installRiteResolver() noexcept;
};

}  // namespace quill::sim
