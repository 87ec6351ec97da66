/*
 * Finds the picture for an item in a hand through one process-wide state that holds the installed
 * tile set and the pictures cut from it. Items of the weapon sheets are asked of the tile set's
 * weapons at each call, while other items are cut from their sprite once and then served from the
 * map. Without an installed tile set there is no picture.
 */
#include "components/game/map/held_item_art.h"

#include <unordered_map>

#include "components/game/map/tile_set.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/sprite/sprite.h"
#include "imports/item_catalog.h"
#include "sim/items/item_class_lookups.h"

namespace quill::client {
namespace {

struct Installed {
  std::shared_ptr<const TileSet> tiles;
  // Tileset cells cut out once per item, so a hand draws a whole picture.
  std::unordered_map<std::int64_t, std::shared_ptr<engine::Image>> cut;
};

Installed& installed() {
  static Installed state;
  return state;
}

// A sprite covering its whole image shares that image uncopied; one of 16 x 16 at left 32 on a
// wider sheet is copied out into a 16 x 16 picture.
std::shared_ptr<engine::Image> wholeImageOf(const engine::Sprite& sprite) {
  const std::shared_ptr<engine::Image>& image = sprite.image();
  if (image == nullptr) return nullptr;
  const engine::Rect src = sprite.src();
  if (src.left == 0 && src.top == 0 && src.width() == image->width() && src.height() == image->height()) return image;
  const auto* qt = dynamic_cast<const engine::QtImage*>(image.get());
  if (qt == nullptr) return nullptr;
  return std::make_shared<engine::QtImage>(
      qt->image().copy(static_cast<int>(src.left), static_cast<int>(src.top), static_cast<int>(src.width()),
                       static_cast<int>(src.height())));
}

}  // namespace

void HeldItemArt::install(std::shared_ptr<const TileSet> tiles) {
  Installed& s = installed();
  s.tiles = std::move(tiles);
  // The pictures are keyed by item class alone, so those of the former tile set would otherwise
  // still be found.
  s.cut.clear();
}

void HeldItemArt::uninstall(const TileSet* tiles) {
  if (installed().tiles.get() == tiles) install(nullptr);
}

std::shared_ptr<const TileSet> HeldItemArt::installedTiles() {
  return installed().tiles;
}

std::shared_ptr<engine::Image> HeldItemArt::imageFor(std::int64_t itemClassId) {
  Installed& s = installed();
  if (s.tiles == nullptr) return nullptr;
  const sim::ItemData* def = sim::ItemImport::byId(itemClassId);
  if (def != nullptr && def->usesWeaponSheet()) {
    if (!s.tiles->weapons.isReady()) return nullptr;
    return s.tiles->weapons.heldImage(static_cast<int>(*def->resolvedWeaponSheetCol()),
                                      static_cast<int>(sim::GearTiers::forgedTier(itemClassId)),
                                      static_cast<int>(*def->resolvedWeaponSheetRow()));
  }
  if (const auto it = s.cut.find(itemClassId); it != s.cut.end()) return it->second;
  const engine::Sprite* sprite = s.tiles->spriteForHeldItem(itemClassId);
  if (sprite == nullptr) return nullptr;
  std::shared_ptr<engine::Image> image = wholeImageOf(*sprite);
  // Only successes are kept, so an item without a picture is looked up again at the next call.
  if (image != nullptr) s.cut.emplace(itemClassId, image);
  return image;
}

}  // namespace quill::client
