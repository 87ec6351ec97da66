#pragma once
// The item art stores: the weapon sheets (one per material tier, every
// weapon in a 16-pixel cell) and the four gear atlases. They
// cut cells on demand and keep the PNG bytes of each cell they cut under
// "sheet path:row:column", so interface code reads icons without a sheet.
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quill::engine {
class Image;
class Sprite;
}  // namespace quill::engine

namespace quill::client {

// Reads an image's bytes by its path under "assets/images/"; throws when the
// file cannot be read.
using ImageBytesReader = std::function<std::string(const std::string& path)>;

class WeaponSheetSprites {
 public:
  static constexpr int kTiers = 8;
  [[nodiscard]] static const std::array<const char*, kTiers>& sheetPaths();
  // Decodes all eight sheets; throws naming the sheet that failed.
  void load(const ImageBytesReader& read);
  [[nodiscard]] bool isReady() const { return _ready; }
  // The cell's PNG bytes, or none outside the sheet; the tier is clamped.
  [[nodiscard]] std::optional<std::string> tileBytesSync(int column, int tier, int row);
  // "sheet path:row:column" of the cell on the tier's sheet (tier clamped).
  [[nodiscard]] static std::string tileKey(int column, int tier, int row);
  // The cell as a sprite, and as the picture a hand holds (the sprite's
  // whole image): cut once per cell and kept; none outside the sheet (asked
  // again on the next call) or before the sheets are loaded.
  [[nodiscard]] std::shared_ptr<engine::Sprite> tileSprite(int column, int tier, int row) const;
  [[nodiscard]] std::shared_ptr<engine::Image> heldImage(int column, int tier, int row) const;

  // Tests look inside through these.
  [[nodiscard]] std::size_t cachedCells() const { return _bytes.size(); }
  [[nodiscard]] std::size_t heldImageCount() const { return _tileSprites.size(); }

 private:
  std::array<QImage, kTiers> _sheets;
  std::unordered_map<std::string, std::string> _bytes;
  // Cut on demand by drawing code that holds the sheets as read-only art.
  mutable std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> _tileSprites;
  bool _ready = false;
};

class ArmorSheetSprites {
 public:
  [[nodiscard]] static const std::array<const char*, 4>& atlasPaths();
  // A failed atlas is skipped; false when none decoded.
  bool load(const ImageBytesReader& read);
  [[nodiscard]] std::optional<std::string> spriteBytesSync(const std::string& atlas, int column, int row,
                                                           int cellSize = 16);
  // The cell as a sprite, cut once and kept; none for an atlas that did not
  // load or a cell outside it.
  [[nodiscard]] std::shared_ptr<engine::Sprite> cellSprite(const std::string& atlas, int column, int row,
                                                           int cellSize = 16) const;

 private:
  std::unordered_map<std::string, QImage> _atlases;
  std::unordered_map<std::string, std::string> _bytes;
  // Cut on demand by drawing code that holds the atlases as read-only art.
  mutable std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> _cellSprites;
};

// The PNG bytes of a square of an image, or none when it lies outside.
[[nodiscard]] std::optional<std::string> cropPng(const QImage& image, int x, int y, int size);

}  // namespace quill::client
