/*
 * Each render takes the floor's loot from the projection, folds it to one item per tile in a first
 * pass and draws those in a second. The projection lists loot in arrival order, so the last item
 * met on a tile is its newest. An item with an object of its own draws itself; others show their
 * class icon, or a plain block while there is no image. update only gathers time and render spends
 * it on the coin piles.
 */
#include "components/game/items/ground_loot_layer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "components/game/items/ground_loot_projection.h"
#include "components/game/items/item.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "imports/item_catalog.h"

namespace quill::client {
std::string itemIconPath(std::int64_t itemClassId) {
  return "items/" + std::to_string(itemClassId) + ".png";
}

GroundLootLayer::GroundLootLayer(const GroundLootProjection& projection, std::function<std::int64_t()> floorId,
                                 std::function<engine::Rect()> visible,
                                 std::function<std::vector<std::string>()> identities, std::int64_t priority)
    : engine::Component(priority),
      _projection(projection),
      _floorId(std::move(floorId)),
      _visible(std::move(visible)),
      _identities(std::move(identities)) {}

void GroundLootLayer::update(double dt) {
  // A negative or non-finite step is dropped. The cap of one second keeps piles from leaping ahead
  // after a long spell undrawn.
  if (std::isfinite(dt) && dt > 0) _sinceDraw = std::min(_sinceDraw + dt, 1.0);
}

void GroundLootLayer::render(engine::Canvas& canvas) {
  _drawn = 0;
  const double elapsed = _sinceDraw;
  _sinceDraw = 0;
  const std::int64_t floor = _floorId();
  const engine::Rect view = _visible ? _visible() : engine::Rect::fromLTRB(-1e9, -1e9, 1e9, 1e9);
  // The tiles of the view with one tile more on every side, ends exclusive.
  const double firstColumn = std::floor(view.left / kTileSize) - 1;
  // A view from 2.5 to 5.5 tiles down gives first row 1 and end row 7, so rows 1 to 6 are drawn.
  const double firstRow = std::floor(view.top / kTileSize) - 1;
  const double endColumn = std::ceil(view.right / kTileSize) + 1;
  const double endRow = std::ceil(view.bottom / kTileSize) + 1;
  // The newest item of each tile, in arrival order of their tiles.
  std::unordered_map<std::int64_t, const GroundItemView*> top;
  std::vector<std::int64_t> tiles;
  for (const GroundItemView* item : _projection.onFloor(floor)) {
    const auto x = static_cast<double>(item->tileX);
    const auto y = static_cast<double>(item->tileY);
    if (x < firstColumn || x >= endColumn || y < firstRow || y >= endRow) continue;
    // Row and column in one number: column 3 of row 2 gives 2,000,009. Keys stay distinct for
    // columns from 0 to 1,000,002.
    const std::int64_t key = item->tileY * 1'000'003 + item->tileX;
    auto [it, fresh] = top.try_emplace(key, item);
    if (fresh) {
      tiles.push_back(key);
    } else {
      // The newer item takes over the tile, which keeps its place in the drawing order.
      it->second = item;
    }
  }
  // With no identities every reserved item counts as locked.
  const std::vector<std::string> identities = _identities ? _identities() : std::vector<std::string>{};
  engine::Paint paint;
  paint.isAntiAlias = false;
  for (const std::int64_t key : tiles) {
    const GroundItemView& item = *top.at(key);
    const bool locked = GroundLootProjection::lockedFor(item, identities);
    if (item.item) {
      // Set anew at each draw, since the item outlives the frame and the identities are asked for
      // each time.
      item.item->lockedForLocal = locked;
      if (auto* pile = dynamic_cast<GoldPile*>(item.item.get())) pile->advanceGroundAnimation(elapsed);
      item.item->render(canvas);
      ++_drawn;
      continue;
    }
    const engine::Rect dst = engine::Rect::fromLTWH(static_cast<double>(item.tileX) * kTileSize,
                                                    static_cast<double>(item.tileY) * kTileSize, kTileSize, kTileSize);
    // Only a class the catalog knows has a file: an id a peer makes up gets
    // the placeholder and never an entry in the image cache.
    const std::int64_t classId = GroundLootProjection::displayClassId(item);
    const bool known = sim::ItemImport::byId(classId) != nullptr;
    const std::string path = itemIconPath(classId);
    auto image = known ? engine::Quarry::images().fromCache(path) : nullptr;
    // A key the cache already holds is not loaded again, even if it gives no image, so a load is
    // not started every frame.
    if (known && image == nullptr && !engine::Quarry::images().containsKey(path)) {
      (void)engine::Quarry::images().load(path);
    }
    paint.color = engine::Color::white().withAlpha(locked ? 0.4 : 1.0);
    if (image != nullptr) {
      // The icon is drawn at full strength into a layer, and restore blends that layer in at 0.4.
      if (locked) canvas.saveLayer(dst, paint);
      engine::Paint plain;
      plain.isAntiAlias = false;
      canvas.drawImageRect(*image, image->getBoundingRect(), dst, plain);
      if (locked) canvas.restore();
    } else {
      paint.color = engine::Color::fromArgb32(item.isCurrency ? 0xFFE8C040 : 0xFFB0A090).withAlpha(locked ? 0.4 : 1.0);
      canvas.drawRect(engine::Rect::fromLTWH(dst.left + 4, dst.top + 6, 8, 7), paint);
    }
    ++_drawn;
  }
}

}  // namespace quill::client
