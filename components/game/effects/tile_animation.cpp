/*
 * Cuts animation frames out of a tileset picture and plays them. Cell numbers become source
 * rectangles first, then the picture is loaded, and the rectangles are cut from it once it
 * arrives. Refusal travels the same path: bad numbers give an empty list, an empty list gives a
 * null animation, and settled turns that null into a failed future. Playback goes through a ticker
 * held by each TileAnimation.
 */
#include "components/game/effects/tile_animation.h"

#include <cmath>
#include <stdexcept>

#include "engine/game/quarry.h"

namespace quill::client {

using engine::Rect;

namespace {

constexpr double kCell = 16;

// A null pointer selects the engine's own image store. The result is a reference, so a store
// passed in stays the caller's.
engine::Images& imagesOr(engine::Images* images) {
  return images != nullptr ? *images : engine::Quarry::images();
}

// A cut that cannot be made fails the future, as a picture that cannot be read.
engine::Future<TileAnimation::Ptr> settled(const engine::ImageFuture& image,
                                           std::function<TileAnimation::Ptr(const std::shared_ptr<engine::Image>&)> cut,
                                           std::string what) {
  engine::Promise<TileAnimation::Ptr> promise;
  // The callback owns copies of everything it needs, since the picture may arrive after this
  // function has returned. It is mutable because it moves the finished animation into its own copy
  // of the promise's result.
  image.then([promise, cut = std::move(cut), what = std::move(what)](const engine::ImageFuture& done) mutable {
    // A loading error is passed on unchanged and the cut is not tried, so waiters can tell it from
    // the error made below.
    if (done.hasError()) {
      promise.fail(done.error());
      return;
    }
    TileAnimation::Ptr made = cut(done.value());
    // Null becomes an error here, so whoever waits on the future need not test a successful value
    // for null.
    if (made == nullptr) {
      promise.fail(std::make_exception_ptr(std::runtime_error("no frames can be cut from " + what)));
      return;
    }
    promise.complete(std::move(made));
  });
  return promise.future();
}

bool frameSizeOk(int w, int h) {
  return w >= 1 && h >= 1 && w <= TileAnimation::kMaxFramePixels && h <= TileAnimation::kMaxFramePixels;
}

}  // namespace

// The base must not be null, as it is used at once to make the ticker. _current only points into
// _base and owns nothing, so it has to be set again if _base is ever replaced.
TileAnimation::TileAnimation(std::shared_ptr<engine::SpriteAnimation> base, bool fromTileset)
    : _base(base->createTicker()), _fromTileset(fromTileset) {
  _current = _base.get();
}

// Frames lie side by side, one 16 px cell apart whatever their width, and rowsAbove raises the top
// edge for tall pictures. Row 5 with 1 row above, first column 2 and three frames gives left edges
// 32, 48 and 64, all at top 64. Numbers out of range give an empty list.
std::vector<Rect> TileAnimation::stripSources(int row, int rowsAbove, int frameCount, int firstColumn,
                                              int frameHeight, int frameWidth) {
  if (frameCount < 1 || frameCount > kMaxFrames || !frameSizeOk(frameWidth, frameHeight)) return {};
  if (row - rowsAbove < 0 || firstColumn < 0) return {};
  std::vector<Rect> out;
  for (int i = 0; i < frameCount; ++i) {
    out.push_back(Rect::fromLTWH((firstColumn + i) * kCell, (row - rowsAbove) * kCell, frameWidth, frameHeight));
  }
  return out;
}

// The foot cell is the bottom right cell of a frame, so the frame extends left and up from it.
// Foot (5, 7) with a frame 2 cells wide and 3 tall starts at cell (4, 5), which is pixel (64, 80);
// a column stride of 2 puts the next at x 96.
std::vector<Rect> TileAnimation::anchoredSources(int footColumn, int footRow, int columnStride, int rowStride,
                                                 int frameCount, int tileColumns, int tileRows) {
  if (frameCount < 1 || frameCount > kMaxFrames || tileColumns < 1 || tileRows < 1) return {};
  if (!frameSizeOk(tileColumns * static_cast<int>(kCell), tileRows * static_cast<int>(kCell))) return {};
  std::vector<Rect> out;
  for (int i = 0; i < frameCount; ++i) {
    const int left = footColumn + i * columnStride - tileColumns + 1;
    const int top = footRow + i * rowStride - tileRows + 1;
    // Tested for every frame because a negative stride can carry a later one off the sheet. One
    // such frame refuses the whole strip.
    if (left < 0 || top < 0) return {};
    out.push_back(Rect::fromLTWH(left * kCell, top * kCell, tileColumns * kCell, tileRows * kCell));
  }
  return out;
}

TileAnimation::Ptr TileAnimation::fromTilesetImage(const std::shared_ptr<engine::Image>& image,
                                                   const std::vector<Rect>& sources) {
  if (image == nullptr || sources.empty()) return nullptr;
  std::vector<std::shared_ptr<engine::Sprite>> frames;
  for (const Rect& r : sources) {
    // A frame past the picture's edge would draw nothing at all.
    if (r.right > image->width() || r.bottom > image->height()) return nullptr;
    frames.push_back(std::make_shared<engine::Sprite>(image, r.topLeft(), r.toVector2()));
  }
  return Ptr(new TileAnimation(engine::SpriteAnimation::spriteList(frames, kStepSeconds), true));
}

engine::Future<TileAnimation::Ptr> TileAnimation::fromTilesetStrip(int row, int rowsAbove, int frameCount,
                                                                   int firstColumn, int frameHeight, int frameWidth,
                                                                   engine::Images* images) {
  const std::vector<Rect> sources = stripSources(row, rowsAbove, frameCount, firstColumn, frameHeight, frameWidth);
  // The rectangles are captured by value to outlive this call. An empty list is not reported
  // early; it fails the future once the picture has loaded.
  return settled(
      imagesOr(images).load(kDungeonTileset),
      [sources](const std::shared_ptr<engine::Image>& image) { return fromTilesetImage(image, sources); },
      kDungeonTileset);
}

engine::Future<TileAnimation::Ptr> TileAnimation::fromTilesetAnchoredStrip(int footColumn, int footRow,
                                                                           int columnStride, int rowStride,
                                                                           int frameCount, int tileColumns,
                                                                           int tileRows, engine::Images* images) {
  const std::vector<Rect> sources =
      anchoredSources(footColumn, footRow, columnStride, rowStride, frameCount, tileColumns, tileRows);
  return settled(
      imagesOr(images).load(kDungeonTileset),
      [sources](const std::shared_ptr<engine::Image>& image) { return fromTilesetImage(image, sources); },
      kDungeonTileset);
}

// The copy shares the frames but gets a ticker of its own, so advancing one does not advance the
// other.
TileAnimation::Ptr TileAnimation::clone() const {
  Ptr copy(new TileAnimation(_base->animation(), _fromTileset));
  return copy;
}

void TileAnimation::update(double dt) {
  // The first test drops zero, negative and NaN steps, the second an infinite one, so none of them
  // reaches the ticker.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  _current->update(dt);
}

const engine::Sprite& TileAnimation::sprite() const {
  return *_current->getSprite();
}

}  // namespace quill::client
