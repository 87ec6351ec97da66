#pragma once
// The item catalog: one ItemData per item id, read at boot from
// "items.json", "armor_items.json" and "item_looks.json" (whose entries are
// looks, never real items), together with the gear sprite table. While it
// reads the item files it also fills the item balance catalog.
//
// Two services of the progression rules plug in here once they exist: the
// weapon sheet classification (the default family and two-handedness of a
// weapon-sheet cell) and the gear sheet cells of armour sprites. Until they
// are installed, sheet weapons take their family and handedness from the file
// alone and body pieces have no atlas cell.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/catalog_map.h"
#include "imports/damage_element.h"
#include "imports/item_kind.h"
#include "imports/weapon_family.h"

namespace quill::sim {

struct WeaponSheetTileClass {
  WeaponFamily family = WeaponFamily::sword;
  bool twoHanded = false;
};
using WeaponSheetClassifier = std::optional<WeaponSheetTileClass> (*)(std::int64_t column, std::int64_t row);

struct GearSpriteCell {
  std::int64_t column = 0;
  std::int64_t row = 0;
  std::string sheet;
  std::int64_t cellSize = 16;
  bool operator==(const GearSpriteCell&) const = default;
};

struct GearSpriteQuery {
  ItemKind kind = ItemKind::generic;
  std::optional<ArmorSubclass> armorSubclass;
  std::int64_t group = 0;
  std::optional<std::int64_t> armorSheetRow;
  std::optional<std::int64_t> armorSheetCol;
  bool unused = false;
  std::int64_t frame = 0;
  std::int64_t variantIndex = 0;
};
using GearSpriteResolver = std::optional<GearSpriteCell> (*)(const GearSpriteQuery& query);
// Builds and installs the gear sprite table from the text of "gear_sprites.json";
// throws on text it cannot use.
using GearSpriteTableLoader = void (*)(const std::string& text);

struct ItemData {
  std::int64_t id = 0;
  std::string name;
  ItemKind kind = ItemKind::generic;
  std::int64_t spriteId = 0;
  std::optional<std::string> spriteAsset;
  std::int64_t damage = 0;
  std::int64_t armor = 0;
  std::int64_t speedBonus = 0;
  std::int64_t damageBonus = 0;
  std::int64_t elementResistancePercent = 0;
  std::int64_t healHp = 0;
  std::int64_t healMana = 0;
  std::int64_t healHpPercentOfMax = 0;
  std::int64_t healManaPercentOfMax = 0;
  std::int64_t expMultiplier = 1;
  double regenHpPercentPerTick = 0;
  double regenManaPercentPerTick = 0;
  std::int64_t regenHpPerTick = 0;
  std::int64_t regenManaPerTick = 0;
  std::int64_t wearDurationSeconds = 0;
  std::int64_t range = 1;
  std::int64_t armorPenetration = 0;
  bool twoHanded = false;
  bool usesAmmo = false;
  std::int64_t stackSize = 1;
  std::optional<std::string> opensInstance;
  bool opensAtBoss = false;
  bool revealsHunterRank = false;
  bool enhancesWeapon = false;
  bool blessedEnhance = false;
  bool godEnhance = false;
  std::optional<WeaponFamily> weaponFamily;  // weapons only
  std::int64_t group = 0;
  std::optional<DamageElement> attackElement;  // absent means physical
  std::int64_t manaPerShot = 0;
  std::optional<std::int64_t> weaponSheetRow;
  std::optional<std::int64_t> weaponSheetCol;
  std::optional<std::int64_t> armorSheetRow;
  std::optional<std::int64_t> armorSheetCol;
  std::optional<ArmorSubclass> armorSubclass;
  std::int64_t requiredLevel = 0;
  bool unique = false;
  std::int64_t maxDeathLevelsLost = 0;
  bool unused = false;
  // Taken out of the game: stored or sent records that name it drop it.
  bool retired = false;

  // A scroll that names the dungeon it opens and carries no gem or rank
  // marker: reading it from the bag opens that dungeon.
  [[nodiscard]] bool opensDungeon() const {
    return kind == ItemKind::scroll && opensInstance.has_value() && !opensInstance->empty() && !revealsHunterRank &&
           !enhancesWeapon && !blessedEnhance && !godEnhance;
  }

  // Reads one item object with the lenient number readers; a missing or
  // non-text "name" and mistyped text or flag keys throw ContentError.
  [[nodiscard]] static ItemData fromJson(const nlohmann::ordered_json& object);

  [[nodiscard]] std::optional<std::int64_t> resolvedWeaponSheetRow() const;
  [[nodiscard]] std::optional<std::int64_t> resolvedWeaponSheetCol() const;
  [[nodiscard]] bool usesWeaponSheet() const;
  // A weapon off the sheet that is still enhanced: bows and other ammunition users.
  [[nodiscard]] bool supportsEnhanceOnly() const;
  [[nodiscard]] std::optional<GearSpriteCell> armorSpriteAt(std::int64_t frame) const;
  // "ItemData{id: 288, name: Small Tonic, kind: ItemKind.healing}".
  [[nodiscard]] std::string toString() const;

  // Tests look inside through these.
  // Tests pick body pieces by it; the drawing asks `armorSpriteAt`.
  [[nodiscard]] bool usesArmorSheet() const { return armorSpriteAt(0).has_value(); }
};

class ItemImport {
 public:
  static constexpr const char* path = "assets/import/items.json";
  static constexpr const char* armorPath = "assets/import/armor_items.json";
  static constexpr const char* looksPath = "assets/import/item_looks.json";
  static constexpr const char* gearSpritesPath = "assets/import/gear_sprites.json";

  // Lenient memoised load of the three item files and the gear sprites.
  static void load();
  [[nodiscard]] static bool isLoaded();
  [[nodiscard]] static const std::string& lastError();

  [[nodiscard]] static const ItemData* byId(std::int64_t id);
  [[nodiscard]] static const CatalogMap<std::int64_t, ItemData>& importedItems();
  [[nodiscard]] static std::vector<std::int64_t> idsInGroup(std::int64_t group);
  // The item's position among the body pieces of its kind, subclass and
  // group (non-unique first, then by id); 0 for items outside any group.
  [[nodiscard]] static std::int64_t gearVariantIndex(std::int64_t id);

  // The decoded gear sprite document kept when no table loader is installed.
  [[nodiscard]] static const nlohmann::ordered_json& gearSpriteDocument();

  static void setWeaponSheetClassifier(WeaponSheetClassifier classifier) noexcept;
  static void setGearSpriteResolver(GearSpriteResolver resolver) noexcept;
  static void setGearSpriteTableLoader(GearSpriteTableLoader loader) noexcept;

  // Empty catalogs and a fresh load state; for tests and for swapping packs.
  static void reset();

  // Tests look inside through these.
  // For tests, which feed their own documents through it (the program loads
  // the files): ingests one item document; `path` names it in errors.
  static void ingestDocument(const std::string& text, const std::string& path, bool armorFile);
};

}  // namespace quill::sim
