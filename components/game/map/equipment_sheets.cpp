/*
 * Decodes PNG sheets into images and cuts square cells from them, either as PNG bytes or as
 * sprites. Loading comes first, because the cutting methods only read the decoded sheets. Each cut
 * looks in its cache by key, then checks the cell against the sheet, and stores successes only, so
 * a failed request is tried afresh next time. Bytes and sprites have separate caches, and filling
 * one does not fill the other.
 */
#include "components/game/map/equipment_sheets.h"

#include <QBuffer>
#include <algorithm>
#include <stdexcept>

#include "engine/qt/qpainter_canvas.h"
#include "engine/sprite/sprite.h"

namespace quill::client {
namespace {

// Bytes that are not a readable PNG give a null image, not an exception, so callers must test
// isNull.
QImage decode(const std::string& bytes) {
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG");
  return image;
}

}  // namespace

std::optional<std::string> cropPng(const QImage& image, int x, int y, int size) {
  // QImage::copy pads an area beyond the edge instead of failing, so the bounds are tested first.
  // A 16-pixel square at x 48 needs a width of at least 64.
  if (image.isNull() || x < 0 || y < 0 || image.width() < x + size || image.height() < y + size) return std::nullopt;
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.copy(x, y, size, size).save(&buffer, "PNG")) return std::nullopt;
  // The length is passed explicitly because PNG data contains zero bytes, which would end a plain
  // C string early.
  return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

// The position in this list is the tier number, and the path also begins each cell's cache key, so
// reordering it changes which sheet a tier shows.
const std::array<const char*, WeaponSheetSprites::kTiers>& WeaponSheetSprites::sheetPaths() {
  static const std::array<const char*, kTiers> paths = {
      "weapons/sheets/wood-weapons.png",        "weapons/sheets/rust-steel-weapons.png",
      "weapons/sheets/copper-weapons.png",      "weapons/sheets/steel-weapons.png",
      "weapons/sheets/gold-weapons.png",        "weapons/sheets/royal-steel-weapons.png",
      "weapons/sheets/light-emerald-weapons.png", "weapons/sheets/emerald-weapons.png"};
  return paths;
}

void WeaponSheetSprites::load(const ImageBytesReader& read) {
  // Once loaded, the sheets are not replaced, so cells already cached still match them.
  if (_ready) return;
  for (int t = 0; t < kTiers; ++t) {
    const std::string path = sheetPaths()[static_cast<std::size_t>(t)];
    QImage image = decode(read(path));
    if (image.isNull()) throw std::runtime_error("Could not decode weapon sheet " + path);
    _sheets[static_cast<std::size_t>(t)] = std::move(image);
  }
  // Set only after all the sheets have decoded. If one throws, the flag stays false and the next
  // call starts again from the first sheet.
  _ready = true;
}

std::string WeaponSheetSprites::tileKey(int column, int tier, int row) {
  // Clamping keeps the index in range and makes out-of-range tiers share an entry: column 3, tier
  // 9, row 2 uses tier 7 and gives "weapons/sheets/emerald-weapons.png:2:3". Row comes before
  // column in the key.
  tier = std::clamp(tier, 0, kTiers - 1);
  return std::string(sheetPaths()[static_cast<std::size_t>(tier)]) + ":" + std::to_string(row) + ":" +
         std::to_string(column);
}

std::shared_ptr<engine::Sprite> WeaponSheetSprites::tileSprite(int column, int tier, int row) const {
  const std::string key = tileKey(column, tier, row);
  if (const auto it = _tileSprites.find(key); it != _tileSprites.end()) return it->second;
  const QImage& sheet = _sheets[static_cast<std::size_t>(std::clamp(tier, 0, kTiers - 1))];
  // Column 3 covers pixels 48 to 63, so the sheet must be at least 64 wide. The null result is not
  // cached, so a call made before loading does not block a later one.
  if (sheet.isNull() || column < 0 || row < 0 || sheet.width() < 16 * column + 16 || sheet.height() < 16 * row + 16) {
    return nullptr;
  }
  // Premultiplied ARGB is a format QPainter draws quickly, so the conversion is paid once per cell
  // and not on each draw.
  QImage cell = sheet.copy(16 * column, 16 * row, 16, 16).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  auto sprite = std::make_shared<engine::Sprite>(std::make_shared<engine::QtImage>(std::move(cell)));
  _tileSprites.emplace(key, sprite);
  return sprite;
}

// Shares the sprite cache, so asking for a held image also makes the sprite ready for tileSprite.
std::shared_ptr<engine::Image> WeaponSheetSprites::heldImage(int column, int tier, int row) const {
  const std::shared_ptr<engine::Sprite> sprite = tileSprite(column, tier, row);
  return sprite != nullptr ? sprite->image() : nullptr;
}

std::optional<std::string> WeaponSheetSprites::tileBytesSync(int column, int tier, int row) {
  // The tier indexes the sheets directly below, so it must be clamped here as well as inside
  // tileKey.
  tier = std::clamp(tier, 0, kTiers - 1);
  const std::string key = tileKey(column, tier, row);
  if (const auto it = _bytes.find(key); it != _bytes.end()) return it->second;
  auto png = cropPng(_sheets[static_cast<std::size_t>(tier)], 16 * column, 16 * row, 16);
  if (png) _bytes.emplace(key, *png);
  return png;
}

const std::array<const char*, 4>& ArmorSheetSprites::atlasPaths() {
  static const std::array<const char*, 4> paths = {"atlases/breastplates.png", "atlases/headgear.png",
                                                   "atlases/trousers.png", "atlases/boots.png"};
  return paths;
}

bool ArmorSheetSprites::load(const ImageBytesReader& read) {
  for (const char* path : atlasPaths()) {
    // Atlases that already decoded are skipped, so calling load again retries just the missing
    // ones.
    if (_atlases.contains(path)) continue;
    try {
      QImage image = decode(read(path));
      // Null images are not stored, so finding an atlas in the map means it decoded.
      if (!image.isNull()) _atlases.emplace(path, std::move(image));
    } catch (const std::exception&) {
      // One missing atlas leaves the others usable.
    }
  }
  // Counts atlases kept from earlier calls too, so true does not mean that this call decoded one.
  return !_atlases.empty();
}

std::optional<std::string> ArmorSheetSprites::spriteBytesSync(const std::string& atlas, int column, int row,
                                                              int cellSize) {
  const std::string key = atlas + ":" + std::to_string(row) + ":" + std::to_string(column);
  if (const auto it = _bytes.find(key); it != _bytes.end()) return it->second;
  const auto sheet = _atlases.find(atlas);
  if (sheet == _atlases.end()) return std::nullopt;
  auto png = cropPng(sheet->second, cellSize * column, cellSize * row, cellSize);
  if (png) _bytes.emplace(key, *png);
  return png;
}

std::shared_ptr<engine::Sprite> ArmorSheetSprites::cellSprite(const std::string& atlas, int column, int row,
                                                               int cellSize) const {
  // The size belongs in the key because column 1 starts at pixel 16 for 16-pixel cells but at
  // pixel 32 for 32-pixel ones.
  const std::string key = atlas + ":" + std::to_string(row) + ":" + std::to_string(column) + ":" +
                          std::to_string(cellSize);
  if (const auto it = _cellSprites.find(key); it != _cellSprites.end()) return it->second;
  const auto sheet = _atlases.find(atlas);
  // A cell size below 1 is refused here; column 2 at size 32 needs an atlas at least 96 wide.
  if (sheet == _atlases.end() || cellSize < 1 || column < 0 || row < 0 ||
      sheet->second.width() < cellSize * (column + 1) || sheet->second.height() < cellSize * (row + 1)) {
    return nullptr;
  }
  QImage cell = sheet->second.copy(cellSize * column, cellSize * row, cellSize, cellSize)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  auto sprite = std::make_shared<engine::Sprite>(std::make_shared<engine::QtImage>(std::move(cell)));
  _cellSprites.emplace(key, sprite);
  return sprite;
}

}  // namespace quill::client
