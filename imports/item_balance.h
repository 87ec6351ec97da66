#pragma once
// The simulation's view of every item class: the numbers the rules need and
// the forge definitions attached to an item. Filled from the same documents as
// the item catalog, by the item catalog's load, which first stores a
// provisional entry for every item and then lets this reader replace the
// entries it can read. Its type rules are stricter than the item catalog's:
// every numeric key must hold a JSON number.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/catalog_map.h"
#include "imports/item_kind.h"

namespace quill::sim {

// One element of an ammunition item's "onHit" list.
struct AmmoOnHitEffect {
  enum class Kind { splash, ricochet, slow, weaken, manaDrain, lifeSteal, burn, freeze };
  Kind kind = Kind::splash;
  double percent = 0;
  double seconds = 0;
  std::int64_t radiusTiles = 1;
  std::int64_t targets = 1;
  double chancePercent = 100;

  bool operator==(const AmmoOnHitEffect&) const = default;
  // Absent unless an object whose "kind" names one of the kinds.
  [[nodiscard]] static std::optional<AmmoOnHitEffect> fromJson(const nlohmann::ordered_json& value);
};

enum class ForgeRecipeType { base, passive };

struct ForgeRecipeDef {
  ForgeRecipeType type = ForgeRecipeType::base;
  std::int64_t group = 1;
  std::optional<std::string> craftClass;  // "class"
  std::int64_t source = 0;
  std::optional<std::string> quest, facet, rite, land;
  bool legacy = false;

  bool operator==(const ForgeRecipeDef&) const = default;
  [[nodiscard]] static std::optional<ForgeRecipeDef> fromJson(const nlohmann::ordered_json& value);
};

enum class ForgeLand { mainland, kemet, niflheim };

struct ForgeMaterialDef {
  bool isEssence = false;
  ForgeLand land = ForgeLand::mainland;
  std::int64_t band = 1;  // 1..4

  bool operator==(const ForgeMaterialDef&) const = default;
  [[nodiscard]] static std::optional<ForgeMaterialDef> fromJson(const nlohmann::ordered_json& value);
};

struct SigilRecipeDef {
  std::vector<std::pair<std::int64_t, std::int64_t>> inputs;  // item id → count, in file order

  bool operator==(const SigilRecipeDef&) const = default;
  [[nodiscard]] static std::optional<SigilRecipeDef> fromJson(const nlohmann::ordered_json& value);
};

struct ItemBalanceEntry {
  std::int64_t id = 0;
  ItemKind kind = ItemKind::generic;
  std::string name;
  std::int64_t healHp = 0;
  std::int64_t healMana = 0;
  std::optional<std::int64_t> healHpMin, healHpMax, healManaMin, healManaMax;
  std::int64_t healHpPercentOfMax = 0;
  std::int64_t healManaPercentOfMax = 0;
  std::int64_t group = 0;
  std::int64_t damage = 0;
  std::int64_t armor = 0;
  std::int64_t armorPenetration = 0;
  std::int64_t damageBonus = 0;
  double elementResistancePercent = 0;
  double regenHpPercentPerTick = 0;
  double regenManaPercentPerTick = 0;
  std::int64_t regenHpPerTick = 0;
  std::int64_t regenManaPerTick = 0;
  std::int64_t wearDurationSeconds = 0;
  std::int64_t expMultiplier = 1;
  std::int64_t speedBonus = 0;
  bool usesWeaponSheet = false;
  bool supportsEnhanceOnly = false;
  std::optional<std::int64_t> weaponSheetRow, weaponSheetCol, armorSheetRow, armorSheetCol;
  bool twoHanded = false;
  bool usesAmmo = false;
  std::optional<std::string> weaponFamily;
  std::int64_t manaPerShot = 0;
  std::optional<std::string> attackElement;
  std::optional<std::string> armorSubclass;
  bool unique = false;
  std::int64_t maxDeathLevelsLost = 0;
  bool unused = false;
  std::int64_t salvageGold = 0;
  std::int64_t stackSize = 1;
  bool keepOnDeath = false;
  std::optional<ForgeRecipeDef> forgeRecipe;
  std::optional<ForgeMaterialDef> forgeMaterial;
  std::optional<SigilRecipeDef> sigilRecipe;
  std::optional<std::int64_t> spriteId;
  std::optional<std::string> spriteAsset;
  std::vector<AmmoOnHitEffect> onHit;

  // The entry the item catalog stores before this reader sees the document.
  [[nodiscard]] static ItemBalanceEntry provisional(std::int64_t id, ItemKind kind, std::int64_t healHp,
                                                    std::int64_t healMana, std::int64_t group);
  // One item object; `looks` forces unused. Throws ContentError on a wrong type.
  [[nodiscard]] static ItemBalanceEntry fromJson(const nlohmann::ordered_json& object, bool looks);
};

class ItemBalanceData {
 public:
  [[nodiscard]] static const CatalogMap<std::int64_t, ItemBalanceEntry>& byId();
  [[nodiscard]] static const ItemBalanceEntry* entryFor(std::int64_t id);
  [[nodiscard]] static std::optional<ItemKind> kindFor(std::int64_t id);
  [[nodiscard]] static bool twoHanded(std::int64_t id);
  [[nodiscard]] static std::vector<std::int64_t> idsInGroup(std::int64_t group);

  // Reads one decoded item document into the catalog (`path` names it in errors).
  static void ingestDecoded(const nlohmann::ordered_json& document, const std::string& path);
  static void storeProvisional(ItemBalanceEntry entry);
  static void clear();
  // Moves on with every change to the entries, so caches derived from them
  // rebuild after a reload that keeps the entry count.
  [[nodiscard]] static std::uint64_t generation() noexcept;
};

// The ids above 0 whose group equals the number, in sequence order; empty for a group below 1.
template <class Pairs>
[[nodiscard]] std::vector<std::int64_t> itemIdsInGroup(const Pairs& idGroupPairs, std::int64_t group) {
  std::vector<std::int64_t> ids;
  if (group < 1) return ids;
  for (const auto& [id, g] : idGroupPairs) {
    if (id > 0 && g == group) ids.push_back(id);
  }
  return ids;
}

}  // namespace quill::sim
