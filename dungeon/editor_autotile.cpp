/*
 * Maps biome theme ids to numbered gid blocks and back, and builds the paths of the pictures that
 * go with an id. The numbering rests on a category's place in the list from buildAll, so a lookup
 * by gid rebuilds that list and asks its categories in turn for a role. No list is kept between
 * calls.
 */
#include "dungeon/editor_autotile.h"

#include <algorithm>
#include <cctype>

#include "dungeon/biome_tiles.h"

namespace quill::sim {

std::string toString(EditorAutotileRole role) {
  switch (role) {
    case EditorAutotileRole::fill:
      return "EditorAutotileRole.fill";
    case EditorAutotileRole::tile:
      return "EditorAutotileRole.tile";
    case EditorAutotileRole::wall:
      return "EditorAutotileRole.wall";
  }
  return "EditorAutotileRole.fill";
}

// For index 0 the fill is 9600, tiles run from 9601 to 9655 and walls from 9656 to 9710. The gids
// 9711 to 9727 have no role, and index 1 starts at 9728.
std::optional<EditorAutotileRole> EditorAutotileCategory::roleForGid(std::int32_t gid) const noexcept {
  if (gid == fillGid()) return EditorAutotileRole::fill;
  if (gid >= tileBase() && gid < tileEndExclusive()) return EditorAutotileRole::tile;
  if (gid >= wallBase() && gid < wallEndExclusive()) return EditorAutotileRole::wall;
  return std::nullopt;
}

std::vector<EditorAutotileCategory> EditorAutotileCategories::buildAll() {
  std::vector<std::string> ids;
  for (const BiomeTileTheme& t : BiomeTiles::themes()) {
    if (t.id != "hadal_trench" && t.id != "warped_forest" && t.id != "occultist") ids.push_back(t.id);
  }
  // Sorting makes the index independent of theme order, but adding or dropping an id still shifts
  // the gids of those after it, north_sea included.
  std::sort(ids.begin(), ids.end());
  ids.emplace_back("north_sea");
  std::vector<EditorAutotileCategory> out;
  out.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) out.push_back({ids[i], static_cast<std::int32_t>(i)});
  return out;
}

std::optional<EditorAutotileCategory> EditorAutotileCategories::categoryForGid(std::int32_t gid) {
  for (EditorAutotileCategory& c : buildAll()) {
    if (c.roleForGid(gid)) return std::move(c);
  }
  return std::nullopt;
}

// Underscores are dropped and raise the next letter, so north_sea gives NorthSea.
std::string EditorAutotileCategories::pascalCaseId(const std::string& id) {
  std::string out;
  bool upper = true;
  for (const char ch : id) {
    if (ch == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch);
    upper = false;
  }
  return out;
}

std::string EditorAutotileCategories::tileAssetFor(const std::string& id) {
  return assetDir(id) + "/" + pascalCaseId(id) + "Tile.png";
}
std::string EditorAutotileCategories::wallAssetFor(const std::string& id) {
  return assetDir(id) + "/" + pascalCaseId(id) + "Wall.png";
}
std::string EditorAutotileCategories::fillAssetFor(const std::string& id) {
  return assetDir(id) + "/" + pascalCaseId(id) + "Fill.png";
}

}  // namespace quill::sim
