/*
 * Picks the atlas cell that draws a piece of armour and sorts weapon sheet tiles into families. A
 * GearSpriteTable, read from JSON, assigns cells to keys of kind, subclass and design group;
 * spriteFor looks a key up in the shared current table, chooses a design near the wanted tier and
 * moves it into that tier's band of rows, or falls back to the item's own cell.
 * installCatalogHooks connects all this to ItemImport, so until it runs the import side does not
 * reach this code through these hooks.
 */
#include "sim/progression/gear_sprite_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "sim/progression/weapon_upgrade.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// The kinds that can be read from and written to JSON; kindForJsonKey and toJson both go through
// this list, and its order is the order of the output.
constexpr std::array<ItemKind, 4> kArmourKinds = {ItemKind::helmet, ItemKind::armor, ItemKind::trousers,
                                                  ItemKind::boots};
constexpr std::array<ArmorSubclass, 3> kSubclasses = {ArmorSubclass::light, ArmorSubclass::armor,
                                                      ArmorSubclass::heavy};

// The whole text must be the number: "12a", "+3" and an empty text all give nothing.
std::optional<std::int64_t> parseNonNegative(std::string_view text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
  return v;
}

std::string keyText(const Json::const_iterator& it) { return it.key(); }

// Empty until setCurrent first replaces it, and then spriteFor can only use an item's own cell.
GearSpriteTable& currentTable() {
  static GearSpriteTable table;
  return table;
}

struct WeaponRegion {
  std::int64_t row0, row1, col0, col1;
  WeaponFamily family;
  bool twoHanded;
};

// Bounds are inclusive. The regions cover rows 0 to 19 and columns 0 to 23 without gap or overlap,
// so their order does not matter. The two-handed flag stands apart from the family because the
// last region holds two-handed weapons of the plain club family.
constexpr std::array<WeaponRegion, 15> kWeaponRegions = {{
    {0, 9, 0, 1, WeaponFamily::sword, false},     {0, 9, 2, 3, WeaponFamily::sword, false},
    {0, 9, 4, 8, WeaponFamily::sword2h, true},    {0, 9, 9, 11, WeaponFamily::sword, false},
    {0, 9, 12, 14, WeaponFamily::dagger, false},  {0, 9, 15, 20, WeaponFamily::wand, true},
    {0, 9, 21, 23, WeaponFamily::axe2h, true},    {10, 19, 0, 2, WeaponFamily::axe2h, true},
    {10, 19, 3, 5, WeaponFamily::club, false},    {10, 19, 6, 8, WeaponFamily::dagger, false},
    {10, 19, 9, 11, WeaponFamily::axe, false},    {10, 19, 12, 14, WeaponFamily::axe2h, true},
    {10, 19, 15, 17, WeaponFamily::axe, false},   {10, 19, 18, 20, WeaponFamily::club, false},
    {10, 19, 21, 23, WeaponFamily::club, true},
}};

// The query's frame serves as the tier.
std::optional<GearSpriteCell> catalogResolver(const GearSpriteQuery& q) {
  return GearSheetCells::spriteFor(q.armorSheetCol, q.group, q.kind, q.frame, q.armorSheetRow, q.armorSubclass,
                                   q.unused, q.variantIndex);
}

// Replaces the whole table rather than merging. Text that does not parse throws before setCurrent,
// leaving the old table in place.
void catalogLoader(const std::string& text) { GearSpriteTable::setCurrent(GearSpriteTable::fromJsonString(text)); }

}  // namespace

std::string GearSpriteKey::text() const {
  return std::string(GearSpriteTable::jsonKeyFor(kind)) + "/" + std::string(armorSubclassName(subclass)) + "/" +
         std::to_string(group);
}

// Trousers are called "legs" in the JSON, and the armour names here must stay distinct for
// kindForJsonKey to turn them back into kinds.
std::string_view GearSpriteTable::jsonKeyFor(ItemKind kind) noexcept {
  switch (kind) {
    case ItemKind::helmet: return "helmet";
    case ItemKind::armor: return "armor";
    case ItemKind::trousers: return "legs";
    case ItemKind::boots: return "boots";
    default: return itemKindName(kind);
  }
}

std::optional<ItemKind> GearSpriteTable::kindForJsonKey(std::string_view key) noexcept {
  for (ItemKind k : kArmourKinds) {
    if (jsonKeyFor(k) == key) return k;
  }
  return std::nullopt;
}

GearSpriteTable GearSpriteTable::fromJsonString(const std::string& text) {
  return fromJson(Json::parse(text));
}

// Walks atlases, kind, subclass and group down to lists of "row:column" texts. An entry of the
// wrong type or with an unknown name is skipped by itself, so the rest still loads. A cell listed
// under two keys of one kind goes to the one read last, since assign moves it.
GearSpriteTable GearSpriteTable::fromJson(const Json& value) {
  GearSpriteTable table;
  if (!value.is_object()) return table;
  const auto atlases = value.find("atlases");
  if (atlases == value.end() || !atlases->is_object()) return table;
  for (auto k = atlases->begin(); k != atlases->end(); ++k) {
    const auto kind = kindForJsonKey(keyText(k));
    if (!kind || !k->is_object()) continue;
    for (auto s = k->begin(); s != k->end(); ++s) {
      const auto subclass = parseArmorSubclass(keyText(s));
      if (!subclass || !s->is_object()) continue;
      for (auto g = s->begin(); g != s->end(); ++g) {
        const auto group = parseNonNegative(keyText(g));
        if (!group || *group < 1 || !g->is_array()) continue;
        for (const Json& cell : *g) {
          if (!cell.is_string()) continue;
          const std::string& t = cell.get_ref<const std::string&>();
          const std::size_t colon = t.find(':');
          // Exactly one colon is allowed: "12:5" is row 12, column 5, while "1:2:3" is skipped.
          if (colon == std::string::npos || t.find(':', colon + 1) != std::string::npos) continue;
          const auto row = parseNonNegative(std::string_view(t).substr(0, colon));
          const auto column = parseNonNegative(std::string_view(t).substr(colon + 1));
          if (!row || !column) continue;
          table.assign(GearSpriteKey{*kind, *subclass, *group}, *row, *column);
        }
      }
    }
  }
  return table;
}

Json GearSpriteTable::toJson() const {
  Json atlases = Json::object();
  const std::set<GearSpriteKey> all = keys();
  for (ItemKind kind : kArmourKinds) {
    Json byKind = Json::object();
    for (ArmorSubclass subclass : kSubclasses) {
      Json bySubclass = Json::object();
      for (const GearSpriteKey& key : all) {
        if (key.kind != kind || key.subclass != subclass) continue;
        Json cells = Json::array();
        for (const GearCell& c : cellsFor(key)) cells.push_back(std::to_string(c.row) + ":" + std::to_string(c.column));
        bySubclass[std::to_string(key.group)] = std::move(cells);
      }
      // Empty levels are left out, so the output names only kinds and subclasses that own cells.
      if (!bySubclass.empty()) byKind[std::string(armorSubclassName(subclass))] = std::move(bySubclass);
    }
    if (!byKind.empty()) atlases[std::string(jsonKeyFor(kind))] = std::move(byKind);
  }
  Json out = Json::object();
  out["version"] = 1;
  out["atlases"] = std::move(atlases);
  return out;
}

// Within a kind a cell has one owner, and assigning it again takes it from the former one. Both
// owners' cached lists are then out of date and must go.
void GearSpriteTable::assign(const GearSpriteKey& key, std::int64_t row, std::int64_t column) {
  auto& cells = _cells[key.kind];
  const auto at = std::pair{row, column};
  const auto it = cells.find(at);
  if (it != cells.end()) {
    if (it->second == key) return;
    // Must come before the overwrite below, while the entry still names the former owner.
    _cache.erase(it->second);
    it->second = key;
  } else {
    cells.emplace(at, key);
  }
  // Also needed for a new cell, because cellsFor may have cached an empty or shorter list for this
  // key.
  _cache.erase(key);
}

// Builds a key's list on first request and keeps it in _cache, even when empty. The call is const
// yet may write to the table, which matters if threads share it. The returned reference ends when
// assign changes that key's cells or the table is replaced.
const std::vector<GearCell>& GearSpriteTable::cellsFor(const GearSpriteKey& key) const {
  if (const auto hit = _cache.find(key); hit != _cache.end()) return hit->second;
  std::vector<GearCell> out;
  if (const auto kind = _cells.find(key.kind); kind != _cells.end()) {
    // The map is ordered by (row, column): the list comes out sorted.
    for (const auto& [at, owner] : kind->second) {
      // The map is keyed by row then column, while GearCell takes the column first.
      if (owner == key) out.push_back(GearCell{at.second, at.first});
    }
  }
  return _cache.emplace(key, std::move(out)).first->second;
}

// Collected from the owned cells, so a key whose last cell was reassigned no longer appears.
std::set<GearSpriteKey> GearSpriteTable::keys() const {
  std::set<GearSpriteKey> out;
  for (const auto& [kind, cells] : _cells) {
    for (const auto& [at, key] : cells) out.insert(key);
  }
  return out;
}

const GearSpriteTable& GearSpriteTable::current() { return currentTable(); }
void GearSpriteTable::setCurrent(GearSpriteTable table) { currentTable() = std::move(table); }

// Eight bands are counted up from the bottom of the sheet, tier 7 being the last. If bandSize()
// were 4 with 38 rows, tier 7 would start at 34 and tier 0 at 6. The floor of 0 covers sheets too
// short for eight full bands.
std::int64_t GearAtlas::bandStart(std::int64_t tier) const noexcept {
  const std::int64_t t = WeaponUpgrade::clampTier(tier);
  return std::max<std::int64_t>(0, rows + bandSize() * (t - 8));
}

// One past the band's last row.
std::int64_t GearAtlas::bandEnd(std::int64_t tier) const noexcept {
  const std::int64_t t = WeaponUpgrade::clampTier(tier);
  return rows + bandSize() * (t - 7);
}

std::int64_t GearAtlas::bandForRow(std::int64_t row) const noexcept {
  const std::int64_t band = bandSize();
  if (band <= 0) return 0;
  // Counts bands from the bottom row. Rows above the eighth band, such as 0 to 5 of 38 with a band
  // size of 4, are clamped into band 0.
  return std::clamp<std::int64_t>(7 - (rows - 1 - row) / band, 0, 7);
}

// Keeps a design's offset inside its band while changing the band: with 38 rows and a band size of
// 4, row 35 is offset 1 of band 7 and becomes row 7 at tier 0. The upper limit matters when tier 0
// was cut short at the sheet's top and has fewer rows than the offset needs.
std::int64_t GearAtlas::rowInBand(std::int64_t row, std::int64_t tier) const noexcept {
  const std::int64_t moved = bandStart(tier) + (row - bandStart(bandForRow(row)));
  return std::min(moved, bandEnd(tier) - 1);
}

std::optional<GearAtlas> GearSheetCells::atlasFor(ItemKind kind) {
  switch (kind) {
    case ItemKind::armor: return GearAtlas{"atlases/breastplates.png", 30, 38, 16};
    case ItemKind::helmet: return GearAtlas{"atlases/headgear.png", 30, 48, 16};
    case ItemKind::trousers: return GearAtlas{"atlases/trousers.png", 30, 24, 16};
    case ItemKind::boots: return GearAtlas{"atlases/boots.png", 30, 16, 16};
    // No atlas marks a kind as not being armour; cellFor and spriteFor both return nothing on it.
    default: return std::nullopt;
  }
}

std::optional<GearCell> GearSheetCells::cellFor(std::optional<std::int64_t> column, ItemKind kind,
                                                std::optional<std::int64_t> row) {
  if (!atlasFor(kind) || !column || !row) return std::nullopt;
  return GearCell{*column, *row};
}

// Each subclass owns fixed columns, and together they cover 0 to 29; other columns belong to none.
std::optional<ArmorSubclass> GearSheetCells::subclassForColumn(std::int64_t c) noexcept {
  if ((c >= 0 && c <= 6) || (c >= 14 && c <= 18)) return ArmorSubclass::heavy;
  if ((c >= 7 && c <= 13) || (c >= 19 && c <= 22)) return ArmorSubclass::armor;
  if (c >= 23 && c <= 29) return ArmorSubclass::light;
  return std::nullopt;
}

bool GearSheetCells::columnFits(std::optional<ArmorSubclass> subclass, std::int64_t column) noexcept {
  // With no subclass given, every column fits, even one outside the sheet, so spriteFor checks the
  // bounds separately.
  return !subclass || subclassForColumn(column) == subclass;
}

std::optional<GearSpriteCell> GearSheetCells::spriteFor(std::optional<std::int64_t> column, std::int64_t group,
                                                        ItemKind kind, std::int64_t tier,
                                                        std::optional<std::int64_t> row,
                                                        std::optional<ArmorSubclass> subclass, bool unused,
                                                        std::int64_t variant) {
  const auto atlas = atlasFor(kind);
  if (!atlas) return std::nullopt;
  const std::int64_t t = WeaponUpgrade::clampTier(tier);
  const auto inside = [&](std::int64_t r, std::int64_t c) { return r >= 0 && r < atlas->rows && c >= 0 && c <= 29; };
  // The table needs a subclass and a group of at least 1, the same lower limit fromJson sets for
  // groups.
  if (!unused && subclass && group >= 1) {
    std::vector<GearCell> kept;
    for (const GearCell& c : GearSpriteTable::current().cellsFor(GearSpriteKey{kind, *subclass, group})) {
      // The table accepts any non-negative cell, so cells off the sheet or in another subclass's
      // columns are dropped here.
      if (subclassForColumn(c.column) == subclass && inside(c.row, c.column)) kept.push_back(c);
    }
    if (!kept.empty()) {
      // The nearest band to the tier that holds a design, below before above.
      std::optional<std::int64_t> chosen;
      // With t = 3 and designs in bands 1 and 5, distance 2 finds both and band 1 wins. bandForRow
      // yields 0 to 7, so for t in that range a distance of at most 7 reaches a band in use and
      // chosen is set before it is read below.
      for (std::int64_t d = 0; d <= 7 && !chosen; ++d) {
        for (const std::int64_t b : {t - d, t + d}) {
          if (chosen || b < 0 || b > 7) continue;
          const bool has = std::any_of(kept.begin(), kept.end(),
                                       [&](const GearCell& c) { return atlas->bandForRow(c.row) == b; });
          if (has) chosen = b;
        }
      }
      std::vector<GearCell> candidates;
      for (const GearCell& c : kept) {
        if (atlas->bandForRow(c.row) == *chosen) candidates.push_back(c);
      }
      const auto n = static_cast<std::int64_t>(candidates.size());
      // Variants wrap around the candidates: with three of them, 7 and -7 both pick index 1.
      // cellsFor returns cells in sheet order, so the choice does not depend on their order in the
      // JSON.
      const GearCell& pick = candidates[static_cast<std::size_t>(std::llabs(variant) % n)];
      // The design may come from another band, so its row is moved to the wanted tier.
      return GearSpriteCell{pick.column, atlas->rowInBand(pick.row, t), atlas->image, 16};
    }
  }
  // Fallback to the item's own cell, used only when both coordinates are present, on the sheet and
  // in a column of its subclass.
  if (column && row && inside(*row, *column) && columnFits(subclass, *column)) {
    return GearSpriteCell{*column, atlas->rowInBand(*row, t), atlas->image, 16};
  }
  return std::nullopt;
}

void GearSheetCells::installCatalogHooks() {
  ItemImport::setGearSpriteResolver(&catalogResolver);
  ItemImport::setGearSpriteTableLoader(&catalogLoader);
  ItemImport::setWeaponSheetClassifier(
      +[](std::int64_t column, std::int64_t row) { return WeaponSheetCatalog::classify(column, row); });
  // A catalog that loaded before the hooks kept the document: take it up.
  const auto& doc = ItemImport::gearSpriteDocument();
  // An empty document leaves the current table as it is.
  if (doc.is_object() && !doc.empty()) GearSpriteTable::setCurrent(GearSpriteTable::fromJson(doc));
}

// Tiles outside the listed regions give nothing.
std::optional<WeaponSheetTileClass> WeaponSheetCatalog::classify(std::int64_t column, std::int64_t row) noexcept {
  for (const WeaponRegion& r : kWeaponRegions) {
    if (row >= r.row0 && row <= r.row1 && column >= r.col0 && column <= r.col1) {
      return WeaponSheetTileClass{r.family, r.twoHanded};
    }
  }
  return std::nullopt;
}

}  // namespace quill::sim
