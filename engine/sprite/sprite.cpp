/*
 * Draws parts of images and steps through them over time. A Sprite pairs a shared image with a
 * source rectangle and hands both to Canvas::drawImageRect; a SpriteSheet makes such sprites on
 * demand from a grid. Frame data holds only rectangles and times until fromFrameData or load joins
 * it to an image as a SpriteAnimation. Tickers share that animation but each keeps its own
 * position: call update with the time passed, then draw what getSprite returns.
 */
#include "engine/sprite/sprite.h"

#include <cmath>
#include <stdexcept>

#include "engine/cache/image_composition.h"
#include "engine/game/quarry.h"

namespace quill::engine {

Sprite::Sprite(std::shared_ptr<Image> image, std::optional<Vector2> srcPosition, std::optional<Vector2> srcSize)
    : _image(std::move(image)) {
  // Checked first, because the default source size is read from the image.
  if (!_image) throw std::invalid_argument("Sprite needs an image");
  setSrcSize(srcSize.value_or(_image->size()));
  setSrcPosition(srcPosition.value_or(Vector2{}));
}

void Sprite::setSrcPosition(Vector2 p) {
  const Vector2 s = srcSize();
  _src = Rect::fromLTWH(p.x, p.y, s.x, s.y);
}

void Sprite::setSrcSize(Vector2 s) {
  _src = Rect::fromLTWH(_src.left, _src.top, s.x, s.y);
}

void Sprite::render(Canvas& canvas, std::optional<Vector2> size, std::optional<Vector2> position,
                    const Paint* overridePaint) const {
  const Vector2 topLeft = position.value_or(Vector2{});
  const Vector2 extent = size.value_or(srcSize());
  canvas.drawImageRect(*_image, _src, Rect::fromLTWH(topLeft.x, topLeft.y, extent.x, extent.y),
                       overridePaint != nullptr ? *overridePaint : paint);
}

ImageFuture Sprite::toImage(RasterBackend* raster) const {
  ImageComposition composition;
  // The sprite's own paint is not passed on, so only the source pixels and their placement at the
  // origin reach the composition.
  composition.add(_image, {0, 0}, _src);
  return composition.compose(raster);
}

SpriteSheet::SpriteSheet(std::shared_ptr<Image> image, Vector2 srcSize) : _image(std::move(image)), _srcSize(srcSize) {
  if (!_image) throw std::invalid_argument("SpriteSheet needs an image");
  // Only whole cells count: an image 100 wide with cells of 32 has 3 columns, and the last 4
  // pixels are left over. A cell size of zero or less gives 0 instead of a division by it.
  _columns = srcSize.x > 0 ? static_cast<int>(std::trunc(_image->width() / static_cast<double>(srcSize.x))) : 0;
  _rows = srcSize.y > 0 ? static_cast<int>(std::trunc(_image->height() / static_cast<double>(srcSize.y))) : 0;
}

std::shared_ptr<Sprite> SpriteSheet::getSpriteById(int id) {
  const auto it = _cache.find(id);
  if (it != _cache.end()) return it->second;
  // Must come before the remainder below, as integer division by zero is undefined in C++.
  if (_columns == 0) throw std::domain_error("SpriteSheet has no columns: integer division by zero");
  int column = id % _columns;
  // A C++ remainder takes the sign of `id`; with 3 columns, -1 gives -1 and is moved to 2. For id
  // 7 the cell is column 1, row 2.
  if (column < 0) column += _columns;
  const int row = id / _columns;
  auto sprite = std::make_shared<Sprite>(
      _image, Vector2(column * static_cast<double>(_srcSize.x), row * static_cast<double>(_srcSize.y)), _srcSize);
  // Later requests for this id get the same object, so a change to its paint or source shows
  // everywhere it is used.
  _cache.emplace(id, sprite);
  return sprite;
}

SpriteAnimationData SpriteAnimationData::sequenced(Vector2 textureSize, double stepTime, const SequencedArgs& args) {
  SpriteAnimationData data;
  data.loop = args.loop;
  // Without `amountPerRow` all frames lie in one row. With 6 frames, 4 to a row, frame 5 is at
  // column 1, row 1.
  const int perRow = args.amountPerRow.value_or(args.amount);
  if (perRow <= 0) throw std::invalid_argument("SpriteAnimationData.sequenced needs frames in a row");
  for (int i = 0; i < args.amount; ++i) {
    const int column = i % perRow;
    const int row = i / perRow;
    data.frames.push_back({{column * static_cast<double>(textureSize.x), row * static_cast<double>(textureSize.y)},
                           textureSize,
                           stepTime});
  }
  return data;
}

SpriteAnimation::SpriteAnimation(std::vector<SpriteAnimationFrame> frames, bool loop)
    : _frames(std::move(frames)), _loop(loop) {
  if (_frames.empty()) throw std::invalid_argument("SpriteAnimation needs at least one frame");
  for (const auto& f : _frames) {
    if (!f.sprite) throw std::invalid_argument("SpriteAnimation frame without a sprite");
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    if (!(f.stepTime > 0) || !std::isfinite(f.stepTime)) {
      throw std::invalid_argument("SpriteAnimation frame step times must be positive and finite");
    }
  }
}

// Gives every sprite the same step time; an empty list or a null sprite is refused by the
// constructor.
std::shared_ptr<SpriteAnimation> SpriteAnimation::spriteList(const std::vector<std::shared_ptr<Sprite>>& sprites,
                                                             double stepTime, bool loop) {
  std::vector<SpriteAnimationFrame> frames;
  frames.reserve(sprites.size());
  for (const auto& s : sprites) frames.push_back({s, stepTime});
  return std::make_shared<SpriteAnimation>(std::move(frames), loop);
}

std::shared_ptr<SpriteAnimation> SpriteAnimation::fromFrameData(const std::shared_ptr<Image>& image,
                                                                const SpriteAnimationData& data) {
  std::vector<SpriteAnimationFrame> frames;
  frames.reserve(data.frames.size());
  for (const auto& f : data.frames) {
    // Each frame gets a sprite of its own over the one shared image; a null image throws here.
    frames.push_back({std::make_shared<Sprite>(image, f.srcPosition, f.srcSize), f.stepTime});
  }
  return std::make_shared<SpriteAnimation>(std::move(frames), data.loop);
}

Future<std::shared_ptr<SpriteAnimation>> SpriteAnimation::load(const std::string& name, const SpriteAnimationData& data,
                                                               Images* images) {
  Images& cache = images != nullptr ? *images : Quarry::images();
  Promise<std::shared_ptr<SpriteAnimation>> result;
  // `data` is captured by copy, since the caller's object may be gone when the image arrives.
  cache.load(name).then([result, data](const ImageFuture& image) mutable {
    if (image.hasError()) {
      result.fail(image.error());
      return;
    }
    try {
      result.complete(fromFrameData(image.value(), data));
    } catch (...) {
      // Bad frame data, such as an empty list, thus fails the returned future instead of throwing
      // out of the callback.
      result.fail(std::current_exception());
    }
  });
  return result.future();
}

std::unique_ptr<SpriteAnimationTicker> SpriteAnimation::createTicker() {
  // shared_from_this needs the animation to be owned by a shared_ptr already, as the factories
  // above ensure; otherwise it throws std::bad_weak_ptr.
  return std::make_unique<SpriteAnimationTicker>(shared_from_this());
}

SpriteAnimationTicker::SpriteAnimationTicker(std::shared_ptr<SpriteAnimation> animation)
    : _animation(std::move(animation)) {
  if (!_animation) throw std::invalid_argument("SpriteAnimationTicker needs an animation");
}

void SpriteAnimationTicker::update(double dt) {
  // Both times advance even after the animation is done; only the frame then stands still.
  _clock += dt;
  _elapsed += dt;
  if (_done) return;
  _started = true;
  const auto& frames = _animation->frames();
  const int last = static_cast<int>(frames.size()) - 1;
  // One long update may cross several frames, and the remainder carries over: with steps of 0.1
  // from frame 0, a `dt` of 0.25 ends on frame 2 with about 0.05 on the clock. The loop ends
  // because step times are positive.
  while (_clock >= frames[_currentIndex].stepTime) {
    if (_currentIndex == last) {
      if (_animation->loop()) {
        _clock -= frames[_currentIndex].stepTime;
        _currentIndex = 0;
      } else {
        // Without looping, the index stays on the last frame, so getSprite goes on returning it
        // once its time is up.
        _done = true;
        return;
      }
    } else {
      _clock -= frames[_currentIndex].stepTime;
      ++_currentIndex;
    }
  }
}

const std::shared_ptr<Sprite>& SpriteAnimationTicker::getSprite() const {
  return _animation->frames()[_currentIndex].sprite;
}

void SpriteAnimationTicker::setCurrentIndex(int index) {
  if (index < 0 || index >= static_cast<int>(_animation->frames().size())) {
    throw std::out_of_range("SpriteAnimationTicker frame index out of range");
  }
  // The clock and `_done` are left alone: time already spent counts towards the new frame, and a
  // finished ticker stays stopped until reset.
  _currentIndex = index;
}

void SpriteAnimationTicker::reset() {
  _currentIndex = 0;
  _clock = 0;
  _elapsed = 0;
  _started = false;
  _done = false;
}

}  // namespace quill::engine
