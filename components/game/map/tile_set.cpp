/*
 * Builds the tables that turn tile and item numbers into sprites: the cells of the dungeon sheet
 * first, then a long ordered list of further pictures, then animations, then the art of catalog
 * items. Order matters, because a registered picture overwrites what stands at its gid while item
 * art only fills gaps. The same list feeds imagePaths and load, so a caller can have the pictures
 * ready beforehand; load does not wait, and one that is not done ends it with a TileSetLoadError.
 * Afterwards the lookups hand out plain pointers to sprites the set owns, falling back to the
 * still tile where no frame applies.
 */
#include "components/game/map/tile_set.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include <QImage>
#include <QtDebug>
#include "dungeon/biome_tiles.h"
#include "dungeon/editor_autotile.h"
#include "dungeon/outdoor_tiles.h"
#include "engine/cache/images.h"
#include "engine/qt/qpainter_canvas.h"
#include "imports/item_catalog.h"
#include "sim/map/stair_tiles.h"

namespace quill::client {
namespace {

using engine::Sprite;
using engine::Vector2;

// The blob cells that hold no art.
const std::set<int> kBlobSkip = {10, 21, 44, 45, 46, 47, 53, 54};

// How a picture becomes sprites. An image is one sprite whole; a blob is cut as 11 x 5 cells minus
// kBlobSkip, which leaves 47; strip and sheet are both cut by their own columns and rows. A
// waterFrame is cut like a blob but lands in a map of its own, so it does not overwrite the still
// water at the same gid.
enum class Kind { image, blob, strip, sheet, waterFrame };

// One picture and the gids it fills, counted row by row from gid. The columns and rows are not
// read for an image, and a blob's are replaced by 11 x 5 in load.
struct Registration {
  std::int32_t gid;
  std::string path;
  Kind kind = Kind::image;
  int columns = 1;
  int rows = 1;
  // Rows of the picture passed over before cutting. The gids do not skip with them: the first cell
  // cut still gets gid itself.
  int firstRow = 0;
  // Read for waterFrame only, where it must be 1 to 3: load indexes waterFrameSprites with frame -
  // 1.
  int frame = 0;
};

// In the order they are registered: a later entry at the same gid wins.
const std::vector<std::pair<std::int32_t, const char*>> kWorldTiles = {
    {6100, "world/wall_torch.png"},
    {6103, "world/wall_torch_left.png"},
    {6104, "world/wall_torch_right.png"},
    {6101, "world/doors_closed.png"},
    {6102, "world/doors_open.png"},
    {6112, "world/doors_closed.png"},
    {6113, "world/doors_open.png"},
    {6105, "world/wooden_sign_front.png"},
    {6106, "world/wooden_sign_back.png"},
    {6107, "world/wooden_sign_left.png"},
    {6108, "world/wooden_sign_right.png"},
    {6109, "world/stash.png"},
    {6114, "world/offer_altair.png"},
    {6115, "world/summon_altair.png"},
    {6116, "world/vine_wand.png"},
    {6110, "world/non_pvp_ground.png"},
    {6111, "tileset/outdoors/bridge/wooden_bridge_rope_barrier_horizontal.png"}};

// The gid ranges must stay clear of each other. A blob reaches gid + 52, its last drawn cell, so
// GrassTile at 3910 ends at 3962 and GrassWall can start at 3970.
std::vector<Registration> outdoorRegistrations() {
  const std::string o = "tileset/outdoors/";
  std::vector<Registration> r = {
      {3900, o + "dirt/DirtTile.png"},
      {3901, o + "mud/MudFill.png"},
      {3902, o + "volcano_ash/VolcanoAshFill.png"},
      {3910, o + "grass/GrassTile.png", Kind::blob},
      {5980, o + "mud/MudTile.png", Kind::blob},
      {6160, o + "volcano_ash/VolcanoAshTile.png", Kind::blob},
      {5800, o + "water/WaterTile.png", Kind::blob},
      {5800, o + "water/WaterTile_f1.png", Kind::waterFrame, 11, 5, 0, 1},
      {5800, o + "water/WaterTile_f2.png", Kind::waterFrame, 11, 5, 0, 2},
      {5800, o + "water/WaterTile_f3.png", Kind::waterFrame, 11, 5, 0, 3},
      {6960, o + "water/RedWaterTile.png", Kind::blob},
      {3970, o + "grass/GrassWall.png", Kind::blob},
      {4030, o + "walls/RockWall.png", Kind::blob},
      {6040, o + "mud/MudWall.png", Kind::blob},
      {6220, o + "volcano_ash/VolcanoAshWall.png", Kind::blob},
      {6280, o + "fairy_land/FairyLandTile.png", Kind::blob},
      {3903, o + "fairy_land/FairyLandFill.png"},
      {6340, o + "fairy_land/FairyLandWall.png", Kind::blob},
      {6400, o + "warped_forest/WarpedForestTile.png", Kind::blob},
      {3904, o + "warped_forest/WarpedForestFill.png"},
      {6460, o + "warped_forest/WarpedForestWall.png", Kind::blob},
      {6540, o + "occultist/OccultistTile.png", Kind::blob},
      {3905, o + "occultist/OccultistFill.png"},
      {6600, o + "occultist/OccultistWall.png", Kind::blob},
      {3906, o + "deep_sea/DeepSeaFill.png"},
      {6680, o + "deep_sea/DeepSeaTile.png", Kind::blob},
      {6740, o + "deep_sea/DeepSeaWall.png", Kind::blob},
      {3907, o + "lava/LavaFill.png"},
      {6800, o + "lava/LavaTile.png", Kind::blob},
      {6860, o + "lava/LavaWall.png", Kind::blob},
      {6920, o + "bridge/wooden_bridge.png"},
      {7120, o + "egyptian_ruins/SandstonePlaza.png"},
      {7121, o + "egyptian_ruins/DesertPalm.png"},
      {6921, o + "bridge/jungle_hanging_bridge.png"},
      {6922, o + "bridge/jungle_hanging_bridge_horizontal.png"},
  };
  // The position in this list fixes the gid: vertical is 6950 and corner_se 6959. Reordering the
  // names would change the picture behind a gid already stored in a map.
  const char* counters[] = {"vertical",    "horizontal", "edge_left", "edge_right", "edge_top",
                            "edge_bottom", "corner_nw",  "corner_ne", "corner_sw",  "corner_se"};
  for (int i = 0; i < 10; ++i) {
    r.push_back({6950 + i, o + "wooden_counter/wooden_counter_" + counters[i] + ".png"});
  }
  r.push_back({6930, "tileset/epic_holy_forge_64.png", Kind::sheet, 4, 4});
  r.push_back({5860, "tileset/DungeonWall.png", Kind::strip, 13, 1});
  r.push_back({5920, "tileset/CastleWall.png", Kind::strip, 13, 1});
  r.push_back({7100, "tileset/EgyptianWall.png", Kind::strip, 13, 1});
  r.push_back({4090, o + "decor/RockCliff.png", Kind::sheet, 3, 6});
  r.push_back({4110, o + "decor/fence.png", Kind::sheet, 4, 5});
  r.push_back({4130, o + "decor/FlowerAndGrass.png", Kind::sheet, 9, 6});
  r.push_back({4200, o + "decor/stone and bush.png", Kind::sheet, 37, 26});
  // Skips the picture's top row, so it must be at least 24 x 16 = 384 pixels high. Its 26 x 23 =
  // 598 cells fill 5200 to 5797, just short of the water at 5800; another row would overwrite
  // water cells, as this entry comes later.
  r.push_back({5200, o + "decor/Giant_Tree.png", Kind::sheet, 26, 23, 1});
  r.push_back({20000, o + "decor/Ship.png", Kind::sheet, 27, 23});
  return r;
}

// Every registration after the dungeon tileset, in the loader's order.
std::vector<Registration> registrations(std::int32_t stairDownId, std::int32_t stairUpId) {
  std::vector<Registration> r;
  r.push_back({stairDownId, "world/stairs_down.png"});
  r.push_back({stairUpId, "world/stairs_up.png"});
  for (const sim::StairFacing f : {sim::StairFacing::north, sim::StairFacing::east, sim::StairFacing::south}) {
    const sim::StairFacingInfo& info = sim::stairFacingInfo(f);
    r.push_back({info.upGid, std::string(info.upSprite)});
    r.push_back({info.downGid, std::string(info.downSprite)});
  }
  r.push_back({2003, "world/portal.png"});
  for (const auto& [gid, path] : sim::NorthSeaTiles::assetPaths()) r.push_back({gid, path});
  for (const auto& [gid, path] : sim::BiomeTiles::allAssetPaths()) r.push_back({gid, path});
  // Each category brings three pictures: one plain fill and two blobs, for its ground and its
  // walls.
  for (const sim::EditorAutotileCategory& c : sim::EditorAutotileCategories::buildAll()) {
    r.push_back({c.fillGid(), sim::EditorAutotileCategories::fillAssetFor(c.id)});
    r.push_back({c.tileBase(), sim::EditorAutotileCategories::tileAssetFor(c.id), Kind::blob});
    r.push_back({c.wallBase(), sim::EditorAutotileCategories::wallAssetFor(c.id), Kind::blob});
  }
  // Added after the biome and autotile entries, so at a shared gid the outdoor picture is the one
  // that stays.
  for (Registration& o : outdoorRegistrations()) r.push_back(std::move(o));
  // World tiles use their first 16 x 16 frame: torches are frame strips.
  for (const auto& [gid, path] : kWorldTiles) r.push_back({gid, path, Kind::sheet, 1, 1});
  // Registers the first frame alone, as the still tile. The whole strip is cut again in load for
  // the animation.
  for (const sim::LandAnimatedTile& t : sim::LandTileSets::animatedTiles()) {
    r.push_back({t.gid, t.asset, Kind::sheet, 1, 1});
  }
  // The haunted land's graves, bog water and soul-fire brazier.
  r.push_back({13043, "tileset/vozavuzovo/surface/Graves.png", Kind::sheet, 4, 1});
  r.push_back({13185, "tileset/vozavuzovo/surface/BogWaterTile.png", Kind::blob});
  r.push_back({13354, "tileset/vozavuzovo/surface/SoulBrazier.png"});
  return r;
}

// Compares the full path as registered; it only chooses the wording of a decode failure.
bool isWorldTilePath(const std::string& path) {
  return std::any_of(kWorldTiles.begin(), kWorldTiles.end(), [&path](const auto& tile) { return path == tile.second; });
}

// Fetches a picture that must already be loaded, or load at once: a pending future is an error,
// not something to wait for. Failures to get the picture leave as a TileSetLoadError naming the
// path, and the result is never null or without width.
std::shared_ptr<engine::Image> loadImage(engine::Images& images, const std::string& path) {
  engine::ImageFuture f = images.load(path);
  if (!f.isDone()) throw TileSetLoadError("Tile image did not load: " + path);
  try {
    std::shared_ptr<engine::Image> image = f.value();
    if (image == nullptr || image->width() <= 0) throw TileSetLoadError("Tile image is empty: " + path);
    return image;
  } catch (const TileSetLoadError&) {
    // The error for an empty picture already names its path, so it passes on unchanged.
    throw;
  } catch (const engine::ImageDecodeError& e) {
    // A world prop (torch, sign, stash, altar) that does not decode is
    // named as one: the boot's failure line tells it from a broken sheet.
    if (isWorldTilePath(path)) throw TileSetLoadError("Failed to decode world tile " + path);
    throw TileSetLoadError("Tile image " + path + " cannot be loaded: " + e.what());
  } catch (const std::exception& e) {
    throw TileSetLoadError("Tile image " + path + " cannot be loaded: " + e.what());
  }
}

// Cuts 16 x 16 cells into the map, overwriting sprites already at those gids. The sprites share
// the one image and differ in their source corner.
void cutSheet(TileSet::SpriteMap& into, const std::shared_ptr<engine::Image>& image, const Registration& r,
              const std::set<int>* skip) {
  // Checked before the first cell is stored, so a picture that is too small adds nothing. A larger
  // one is accepted and the rest of it ignored.
  if (image->width() < r.columns * 16 || image->height() < (r.firstRow + r.rows) * 16) {
    throw TileSetLoadError("Tile image " + r.path + " is smaller than its " + std::to_string(r.columns) + " x " +
                           std::to_string(r.rows) + " cells");
  }
  for (int row = 0; row < r.rows; ++row) {
    for (int col = 0; col < r.columns; ++col) {
      // A skipped cell still uses up its number, so the gids after it do not shift. In a blob at
      // 3910, column 0 of row 1 is index 11, gid 3921, even though index 10 is left out. What an
      // earlier entry put at a skipped gid stays.
      const int index = r.columns * row + col;
      if (skip != nullptr && skip->contains(index)) continue;
      into[r.gid + index] =
          std::make_shared<Sprite>(image, Vector2(col * 16.0, (r.firstRow + row) * 16.0), Vector2(16, 16));
    }
  }
}

}  // namespace

// Must name every picture load asks of Images. The torch and land strips are covered because their
// files are also registered as sheets. The stair gids do not affect the paths, and a path may
// occur more than once, as doors_closed.png does at 6101 and 6112.
std::vector<std::string> TileSet::imagePaths() {
  std::vector<std::string> out = {"tileset/dungeon_tileset.png"};
  for (const Registration& r : registrations(2001, 2002)) out.push_back(r.path);
  return out;
}

namespace {

// The weapon sheet and gear atlas art of every catalog item that has a cell.
void registerCatalogItems(TileSet& set) {
  // Without a catalog there are no items to draw, and the tile set is still complete for the map.
  if (!sim::ItemImport::isLoaded()) return;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    std::optional<std::string> bytes;
    // The weapon sheet goes first; an armor cell is looked up only for items that do not use it.
    if (item.usesWeaponSheet()) {
      bytes = set.weapons.tileBytesSync(static_cast<int>(*item.resolvedWeaponSheetCol()), 0,
                                        static_cast<int>(*item.resolvedWeaponSheetRow()));
    } else if (const auto cell = item.armorSpriteAt(0)) {
      bytes = set.armor.spriteBytesSync(cell->sheet, static_cast<int>(cell->column), static_cast<int>(cell->row),
                                        static_cast<int>(cell->cellSize));
    }
    if (!bytes || bytes->empty()) continue;
    // The same path as art that arrives later: a tileset cell at the id keeps its place.
    (void)set.ensureSpriteFromBytes(static_cast<std::int32_t>(item.id), *bytes);
    // An item may be asked for by its own id or by its sprite id, so its art is kept under both
    // where they differ.
    if (item.spriteId != item.id) (void)set.ensureSpriteFromBytes(static_cast<std::int32_t>(item.spriteId), *bytes);
  }
}

// Items drawn from a tileset cell keep that cell's PNG bytes too, so whoever
// draws or shows the item by its bytes (the chest) finds them.
void keepTilesetItemBytes(TileSet& set) {
  const auto keep = [&set](std::int64_t key) {
    const auto gid = static_cast<std::int32_t>(key);
    // Bytes already kept win, so catalog art is not replaced by a crop from the tileset.
    if (set.rawImages.contains(key)) return;
    const auto it = set.tileSprites.find(gid);
    if (it == set.tileSprites.end()) return;
    // Only a Qt image gives access to pixels to crop; a sprite on another kind of image is passed
    // over.
    const auto* qt = dynamic_cast<const engine::QtImage*>(it->second->image().get());
    if (qt == nullptr) return;
    const engine::Rect src = it->second->src();
    if (std::optional<std::string> png =
            cropPng(qt->image(), static_cast<int>(src.left), static_cast<int>(src.top), 16)) {
      set.rawImages[key] = std::move(*png);
    }
  };
  // The chest tile is kept even when no catalog is loaded.
  keep(TileSet::kChestTileId);
  if (!sim::ItemImport::isLoaded()) return;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    keep(item.id);
    if (item.spriteId != item.id) keep(item.spriteId);
  }
}

}  // namespace

std::shared_ptr<TileSet> TileSet::load(engine::Images& images, std::int32_t stairDownId, std::int32_t stairUpId,
                                       const ImageBytesReader& read) {
  auto set = std::make_shared<TileSet>();
  const std::shared_ptr<engine::Image> dungeon = loadImage(images, "tileset/dungeon_tileset.png");
  // Whole cells only: a remainder of less than 16 pixels at the right or bottom edge is dropped.
  set->_columns = dungeon->width() / 16;
  set->_rows = dungeon->height() / 16;
  for (int row = 0; row < set->_rows; ++row) {
    for (int col = 0; col < set->_columns; ++col) {
      // Gids of the dungeon sheet start at 1, row by row. In a sheet of 20 columns, column 3 of
      // row 2 would be 2 * 20 + 3 + 1 = 44.
      set->tileSprites[row * set->_columns + col + 1] =
          std::make_shared<Sprite>(dungeon, Vector2(col * 16.0, row * 16.0), Vector2(16, 16));
    }
  }
  // The flask items draw from their own cells of the dungeon sheet.
  const std::pair<std::int32_t, std::pair<int, int>> flasks[] = {
      {288, {18, 22}}, {289, {19, 22}}, {290, {18, 21}}, {291, {19, 21}}};
  for (const auto& [id, cell] : flasks) {
    // A dungeon sheet too small for a flask's cell leaves that flask out instead of making a
    // sprite beyond the picture. These go into itemSprites only, so the map tiles at 288 to 291
    // keep their own cells.
    if (cell.first < set->_columns && cell.second < set->_rows) {
      set->itemSprites[id] =
          std::make_shared<Sprite>(dungeon, Vector2(cell.first * 16.0, cell.second * 16.0), Vector2(16, 16));
    }
  }
  // Runs after the dungeon cells are in place, so a registration whose gid falls among them
  // replaces the cell.
  for (const Registration& r : registrations(stairDownId, stairUpId)) {
    const std::shared_ptr<engine::Image> image = loadImage(images, r.path);
    switch (r.kind) {
      case Kind::image:
        set->tileSprites[r.gid] = std::make_shared<Sprite>(image);
        break;
      case Kind::blob: {
        // The list is const and its blob entries carry the default 1 x 1, so the real grid is set
        // on a copy.
        Registration blob = r;
        blob.columns = 11;
        blob.rows = 5;
        cutSheet(set->tileSprites, image, blob, &kBlobSkip);
        break;
      }
      case Kind::waterFrame:
        // Frame 0 is the still water in tileSprites; frames 1 to 3 are kept at indexes 0 to 2.
        cutSheet(set->waterFrameSprites[static_cast<std::size_t>(r.frame - 1)], image, r, &kBlobSkip);
        break;
      case Kind::strip:
      case Kind::sheet:
        cutSheet(set->tileSprites, image, r, nullptr);
        break;
    }
  }
  // Torches and animated land tiles are strips of 16 x 16 frames in their first row.
  const auto strip = [&](std::int32_t gid, const std::string& path, double seconds) {
    const std::shared_ptr<engine::Image> image = loadImage(images, path);
    Animation a;
    a.frameSeconds = seconds > 0 ? seconds : 0.55;
    for (int f = 0; f < image->width() / 16; ++f) {
      a.frames.push_back(std::make_shared<Sprite>(image, Vector2(f * 16.0, 0), Vector2(16, 16)));
    }
    set->animations[gid] = std::move(a);
  };
  for (const std::int32_t gid : {6100, 6103, 6104}) {
    for (const auto& [g, path] : kWorldTiles) {
      if (g == gid) strip(gid, path, 0.55);
    }
  }
  for (const sim::LandAnimatedTile& t : sim::LandTileSets::animatedTiles()) strip(t.gid, t.asset, t.frameSeconds);
  // With no reader the weapon and armor art is left out and the map tiles still load.
  if (read) {
    try {
      set->weapons.load(read);
      // The gear icons are the only art the atlases give: without them the
      // world still boots, with the reason in the log.
      if (!set->armor.load(read)) qWarning().noquote() << "Could not decode any armor sheet";
    } catch (const TileSetLoadError&) {
      throw;
    } catch (const std::exception& e) {
      // Other exceptions from the reader or the sheets are turned into the one type that load
      // reports its picture failures with.
      throw TileSetLoadError(e.what());
    }
    registerCatalogItems(*set);
  }
  // Comes after the catalog art, so only items still without bytes are cropped from their tile.
  keepTilesetItemBytes(*set);
  return set;
}

// Which frame shows at a time, and how many there are; nothing for a gid without an animation.
std::optional<TileSet::FrameAt> TileSet::animationFrame(std::int32_t gid, double seconds) const {
  const auto it = animations.find(gid);
  if (it == animations.end() || it->second.frames.empty()) return std::nullopt;
  const auto n = static_cast<long long>(it->second.frames.size());
  // With four frames of 0.55 seconds, 1.2 seconds gives step 2 and frame 2. Rounding down rather
  // than towards zero keeps time before zero in sequence: -0.1 gives step -1, which wraps to frame
  // 3 below.
  const double step = it->second.frameSeconds > 0 ? std::floor(seconds / it->second.frameSeconds) : 0.0;
  // The remainder is taken while still a double, so a very large time cannot overflow the cast. An
  // infinite or undefined time shows frame 0.
  const long long f = std::isfinite(step) ? static_cast<long long>(std::fmod(step, static_cast<double>(n))) : 0;
  return FrameAt{static_cast<std::size_t>(f < 0 ? f + n : f), static_cast<std::size_t>(n)};
}

const engine::Sprite* TileSet::animatedSprite(std::int32_t gid, double seconds) const {
  if (const std::optional<FrameAt> f = animationFrame(gid, seconds)) return animations.at(gid).frames[f->index].get();
  return tile(gid);
}

// Returns true only when a new sprite was made and at least one map took it. False does not mean
// that nothing changed: the bytes are stored, replacing earlier ones, before the maps are checked
// and the picture is decoded.
bool TileSet::ensureSpriteFromBytes(std::int32_t gid, const std::string& bytes) {
  if (bytes.empty()) return false;
  rawImages[gid] = bytes;
  // Each map gets the picture only where it has none: an item's icon never
  // replaces the tileset cell the maps draw at the same id, nor the reverse.
  if (tileSprites.contains(gid) && itemSprites.contains(gid)) return false;
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) return false;
  // Premultiplied ARGB is a format QPainter composes quickly, so the conversion is paid once here
  // and not at each draw.
  image.convertTo(QImage::Format_ARGB32_Premultiplied);
  auto sprite = std::make_shared<Sprite>(std::make_shared<engine::QtImage>(std::move(image)));
  // emplace leaves an existing entry alone, so only the map with a gap takes the sprite. Where
  // both have one, they share it.
  itemSprites.emplace(gid, sprite);
  tileSprites.emplace(gid, std::move(sprite));
  return true;
}

// Frame 2 of gid 5800 comes from waterFrameSprites[1]. A frame outside 1 to 3, or a gid with no
// frame pictures such as the red water at 6960, gives the still tile.
const engine::Sprite* TileSet::waterSprite(std::int32_t gid, int frame) const {
  if (frame >= 1 && frame <= 3) {
    const SpriteMap& m = waterFrameSprites[static_cast<std::size_t>(frame - 1)];
    if (const auto it = m.find(gid); it != m.end()) return it->second.get();
  }
  return tile(gid);
}

// An id the catalog does not know is still looked up, just without a sprite id to go by. Returns
// null when no art is found, so the caller must check.
const engine::Sprite* TileSet::spriteForHeldItem(std::int64_t itemId) const {
  const sim::ItemData* def = sim::ItemImport::byId(itemId);
  const std::optional<std::int64_t> spriteId = def != nullptr ? std::optional<std::int64_t>(def->spriteId) : std::nullopt;
  const auto* art = preferHeldItemArt(itemId, itemSprites, tileSprites, spriteId);
  return art != nullptr ? art->get() : nullptr;
}

}  // namespace quill::client
