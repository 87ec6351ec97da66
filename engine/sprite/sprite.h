#pragma once
// Sprites (rectangles of decoded images drawn with a paint), grid sheets that
// cut and cache them, and frame animations with their tickers.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/cache/images.h"
#include "engine/components/has_paint.h"
#include "engine/math/vector2.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

class Sprite {
 public:
  // The whole image unless a source position or size is given.
  explicit Sprite(std::shared_ptr<Image> image, std::optional<Vector2> srcPosition = std::nullopt,
                  std::optional<Vector2> srcSize = std::nullopt);

  Paint paint = BasicPalette::white.paint();

  [[nodiscard]] const std::shared_ptr<Image>& image() const { return _image; }
  [[nodiscard]] const Rect& src() const { return _src; }
  [[nodiscard]] Vector2 srcPosition() const { return _src.topLeft(); }
  // Keeps the size and moves the top-left corner.
  void setSrcPosition(Vector2 p);
  [[nodiscard]] Vector2 srcSize() const { return _src.toVector2(); }
  // Keeps the top-left corner.
  void setSrcSize(Vector2 s);

  // Draws the source into the rectangle at `position` (top-left, default the
  // origin) of `size` (default the source size).
  void render(Canvas& canvas, std::optional<Vector2> size = std::nullopt,
              std::optional<Vector2> position = std::nullopt, const Paint* overridePaint = nullptr) const;
  // A new image holding exactly the source rectangle.
  [[nodiscard]] ImageFuture toImage(RasterBackend* raster = nullptr) const;

 private:
  std::shared_ptr<Image> _image;
  Rect _src;
};

class SpriteAnimation;

class SpriteSheet {
 public:
  SpriteSheet(std::shared_ptr<Image> image, Vector2 srcSize);

  [[nodiscard]] int columns() const { return _columns; }
  [[nodiscard]] int rows() const { return _rows; }
  [[nodiscard]] const std::shared_ptr<Image>& image() const { return _image; }
  [[nodiscard]] Vector2 srcSize() const { return _srcSize; }

  // Cell `id` counted row by row; computed once and cached. There is no bounds
  // check: a column past the last wraps into the next row. A sheet narrower
  // than one cell has no columns and refuses every request.
  [[nodiscard]] std::shared_ptr<Sprite> getSpriteById(int id);
  [[nodiscard]] std::shared_ptr<Sprite> getSprite(int row, int column) {
    return getSpriteById(row * _columns + column);
  }

 private:
  std::shared_ptr<Image> _image;
  Vector2 _srcSize;
  int _columns;
  int _rows;
  std::unordered_map<int, std::shared_ptr<Sprite>> _cache;
};

struct SpriteAnimationFrame {
  std::shared_ptr<Sprite> sprite;
  double stepTime = 0;
};

struct SpriteAnimationFrameData {
  Vector2 srcPosition;
  Vector2 srcSize;
  double stepTime = 0;
};

struct SpriteAnimationData {
  std::vector<SpriteAnimationFrameData> frames;
  bool loop = true;

  struct SequencedArgs {
    bool loop = true;
    int amount = 6;
    std::optional<int> amountPerRow = std::nullopt;
  };
  // `amount` frames of `textureSize` side by side, `amountPerRow` to a row.
  [[nodiscard]] static SpriteAnimationData sequenced(Vector2 textureSize, double stepTime, const SequencedArgs& args);
  [[nodiscard]] static SpriteAnimationData sequenced(Vector2 textureSize, double stepTime) {
    return sequenced(textureSize, stepTime, SequencedArgs{});
  }
};

class SpriteAnimationTicker;

class SpriteAnimation : public std::enable_shared_from_this<SpriteAnimation> {
 public:
  // Frames must exist and last a positive, finite time: a frame of no
  // duration would keep the ticker looping forever within one update.
  SpriteAnimation(std::vector<SpriteAnimationFrame> frames, bool loop = true);

  [[nodiscard]] static std::shared_ptr<SpriteAnimation> spriteList(const std::vector<std::shared_ptr<Sprite>>& sprites,
                                                                   double stepTime, bool loop = true);
  [[nodiscard]] static std::shared_ptr<SpriteAnimation> fromFrameData(const std::shared_ptr<Image>& image,
                                                                      const SpriteAnimationData& data);
  [[nodiscard]] static Future<std::shared_ptr<SpriteAnimation>> load(const std::string& name,
                                                                     const SpriteAnimationData& data,
                                                                     Images* images = nullptr);

  [[nodiscard]] const std::vector<SpriteAnimationFrame>& frames() const { return _frames; }
  [[nodiscard]] bool loop() const { return _loop; }
  [[nodiscard]] std::unique_ptr<SpriteAnimationTicker> createTicker();

 private:
  std::vector<SpriteAnimationFrame> _frames;
  bool _loop;
};

class SpriteAnimationTicker {
 public:
  explicit SpriteAnimationTicker(std::shared_ptr<SpriteAnimation> animation);

  void update(double dt);
  [[nodiscard]] const std::shared_ptr<Sprite>& getSprite() const;
  void reset();

  [[nodiscard]] const std::shared_ptr<SpriteAnimation>& animation() const { return _animation; }
  [[nodiscard]] int currentIndex() const { return _currentIndex; }
  // The game may set the frame directly; out-of-range values are refused.
  void setCurrentIndex(int index);
  [[nodiscard]] double clock() const { return _clock; }
  [[nodiscard]] double elapsed() const { return _elapsed; }
  [[nodiscard]] bool isStarted() const { return _started; }
  [[nodiscard]] bool done() const { return _done; }

 private:
  std::shared_ptr<SpriteAnimation> _animation;
  int _currentIndex = 0;
  double _clock = 0;
  double _elapsed = 0;
  bool _started = false;
  bool _done = false;
};

}  // namespace quill::engine
