#pragma once
// Which atlas cell shows an armour piece at a material tier. Each of the four
// gear atlases is cut into eight bands of rows, one per material tier; a
// design keeps its place inside a band. The content table marks, for each
// kind, subclass and gear group, the cells that show its designs; items
// without marks fall back to their own sheet cell. Also the weapon sheets'
// regions by family.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imports/item_catalog.h"
#include "imports/item_kind.h"
#include "imports/weapon_family.h"

namespace quill::sim {

struct GearSpriteKey {
  ItemKind kind = ItemKind::helmet;
  ArmorSubclass subclass = ArmorSubclass::light;
  std::int64_t group = 1;
  bool operator==(const GearSpriteKey&) const = default;
  auto operator<=>(const GearSpriteKey&) const = default;
  // "helmet/heavy/3".
  [[nodiscard]] std::string text() const;
};

// (column, row) in an atlas.
struct GearCell {
  std::int64_t column = 0;
  std::int64_t row = 0;
  bool operator==(const GearCell&) const = default;
};

class GearSpriteTable {
 public:
  // A value that is not an object gives an empty table; a text that does not
  // decode throws (the loader then keeps the table in use).
  [[nodiscard]] static GearSpriteTable fromJsonString(const std::string& text);
  [[nodiscard]] static GearSpriteTable fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] nlohmann::ordered_json toJson() const;

  // The cell now belongs to the key alone.
  void assign(const GearSpriteKey& key, std::int64_t row, std::int64_t column);
  // Sorted by row, then column; cached until an assignment touches the key.
  [[nodiscard]] const std::vector<GearCell>& cellsFor(const GearSpriteKey& key) const;
  [[nodiscard]] std::set<GearSpriteKey> keys() const;

  [[nodiscard]] static std::string_view jsonKeyFor(ItemKind kind) noexcept;
  [[nodiscard]] static std::optional<ItemKind> kindForJsonKey(std::string_view key) noexcept;

  // The table in use: empty until the content file is loaded.
  [[nodiscard]] static const GearSpriteTable& current();
  static void setCurrent(GearSpriteTable table);

 private:
  // Per kind, (row, column) to the key that marks the cell.
  std::map<ItemKind, std::map<std::pair<std::int64_t, std::int64_t>, GearSpriteKey>> _cells;
  mutable std::map<GearSpriteKey, std::vector<GearCell>> _cache;
};

struct GearAtlas {
  std::string image;
  std::int64_t columns = 30;
  std::int64_t rows = 0;
  std::int64_t cellSize = 16;

  [[nodiscard]] std::int64_t bandSize() const noexcept { return (rows + 7) / 8; }
  [[nodiscard]] std::int64_t bandStart(std::int64_t tier) const noexcept;
  [[nodiscard]] std::int64_t bandEnd(std::int64_t tier) const noexcept;
  [[nodiscard]] std::int64_t bandForRow(std::int64_t row) const noexcept;
  [[nodiscard]] std::int64_t rowInBand(std::int64_t row, std::int64_t tier) const noexcept;
};

class GearSheetCells {
 public:
  [[nodiscard]] static std::optional<GearAtlas> atlasFor(ItemKind kind);
  [[nodiscard]] static std::optional<GearCell> cellFor(std::optional<std::int64_t> column, ItemKind kind,
                                                       std::optional<std::int64_t> row);
  [[nodiscard]] static std::optional<ArmorSubclass> subclassForColumn(std::int64_t column) noexcept;
  [[nodiscard]] static bool columnFits(std::optional<ArmorSubclass> subclass, std::int64_t column) noexcept;
  [[nodiscard]] static std::optional<GearSpriteCell> spriteFor(std::optional<std::int64_t> column, std::int64_t group,
                                                               ItemKind kind, std::int64_t tier,
                                                               std::optional<std::int64_t> row,
                                                               std::optional<ArmorSubclass> subclass, bool unused,
                                                               std::int64_t variant);
  // Puts the table, the sprite picker and the weapon classifier behind the
  // item catalog's hooks, and takes up a gear document it already read.
  static void installCatalogHooks();
};

class WeaponSheetCatalog {
 public:
  [[nodiscard]] static std::optional<WeaponSheetTileClass> classify(std::int64_t column, std::int64_t row) noexcept;
};

}  // namespace quill::sim
