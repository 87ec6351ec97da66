#pragma once
// The looping frames of one animated thing in the world cut from cells of
// the dungeon tile set, then cloned for every creature of a kind: the
// clones share the frames and keep their own place in them. Tile-set frames
// never turn: a creature drawn from a picture strip is turned by the canvas.
#include <memory>
#include <string>
#include <vector>

#include "engine/cache/images.h"
#include "engine/core/future.h"
#include "engine/sprite/sprite.h"

namespace quill::client {

class TileAnimation {
 public:
  using Ptr = std::shared_ptr<TileAnimation>;
  static constexpr double kStepSeconds = 0.12;
  static constexpr const char* kDungeonTileset = "tileset/dungeon_tileset.png";
  // Bounds on what a content file may ask for.
  static constexpr int kMaxFrames = 64;
  static constexpr int kMaxFramePixels = 512;

  // `frameCount` cells side by side in the dungeon tile set, starting at
  // `firstColumn` on `row` less `rowsAbove` rows.
  [[nodiscard]] static engine::Future<Ptr> fromTilesetStrip(int row, int rowsAbove, int frameCount, int firstColumn,
                                                            int frameHeight, int frameWidth,
                                                            engine::Images* images = nullptr);
  // Frames of `tileColumns` x `tileRows` cells whose bottom-right cell is a
  // foot tile that moves by the strides from frame to frame.
  [[nodiscard]] static engine::Future<Ptr> fromTilesetAnchoredStrip(int footColumn, int footRow, int columnStride,
                                                                    int rowStride, int frameCount, int tileColumns,
                                                                    int tileRows, engine::Images* images = nullptr);

  // The source rectangles of the tile-set strips, in pixels; none when the
  // request is out of bounds (no frames, a negative cell, a frame too big).
  [[nodiscard]] static std::vector<engine::Rect> stripSources(int row, int rowsAbove, int frameCount, int firstColumn,
                                                              int frameHeight, int frameWidth);
  [[nodiscard]] static std::vector<engine::Rect> anchoredSources(int footColumn, int footRow, int columnStride,
                                                                 int rowStride, int frameCount, int tileColumns,
                                                                 int tileRows);
  [[nodiscard]] static Ptr fromTilesetImage(const std::shared_ptr<engine::Image>& image,
                                            const std::vector<engine::Rect>& sources);

  // The same frames with a playback of its own, from the start.
  [[nodiscard]] Ptr clone() const;

  // Advances the frames; a frame time that is not a number or
  // negative is none.
  void update(double dt);
  [[nodiscard]] const engine::Sprite& sprite() const;

  [[nodiscard]] engine::SpriteAnimationTicker& baseTicker() { return *_base; }
  [[nodiscard]] const engine::SpriteAnimationTicker& baseTicker() const { return *_base; }
  [[nodiscard]] engine::SpriteAnimationTicker& currentAnimation() { return *_current; }
  [[nodiscard]] const engine::SpriteAnimationTicker& currentAnimation() const { return *_current; }
  [[nodiscard]] bool fromTileset() const { return _fromTileset; }
  // Hundredths of a walk cycle, kept by owners that move.
  int walkProgress = 0;

 private:
  TileAnimation(std::shared_ptr<engine::SpriteAnimation> base, bool fromTileset);

  std::unique_ptr<engine::SpriteAnimationTicker> _base;
  engine::SpriteAnimationTicker* _current = nullptr;
  bool _fromTileset = false;
};

}  // namespace quill::client
