#pragma once
// The drawing surface the engine renders through. The engine core draws only
// through this interface; a QPainter canvas carries it on screen and a
// recording canvas lets tests see every call.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/vector2.h"

namespace quill::engine {

// A colour with red, green, blue and alpha from 0 to 1.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  [[nodiscard]] static constexpr Color fromArgb32(std::uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f};
  }
  [[nodiscard]] static constexpr Color white() { return {1, 1, 1, 1}; }
  [[nodiscard]] static constexpr Color black() { return {0, 0, 0, 1}; }
  [[nodiscard]] static constexpr Color transparent() { return {0, 0, 0, 0}; }
  [[nodiscard]] std::uint32_t toArgb32() const;
  [[nodiscard]] Color withAlpha(double alpha) const { return {r, g, b, static_cast<float>(alpha)}; }
  [[nodiscard]] bool operator==(const Color&) const = default;
};

enum class BlendMode {
  srcOver,
  src,
  dst,
  dstOver,
  srcIn,
  dstIn,
  srcOut,
  dstOut,
  srcATop,
  dstATop,
  xorMode,
  plus,
  multiply,
  screen,
  overlay,
  softLight,
  darken,
  lighten,
  clear,
};

enum class FilterQuality { none, low, medium, high };
enum class PaintingStyle { fill, stroke };

struct Paint {
  Color color = Color::black();
  BlendMode blendMode = BlendMode::srcOver;
  bool isAntiAlias = true;
  FilterQuality filterQuality = FilterQuality::none;
  PaintingStyle style = PaintingStyle::fill;
  double strokeWidth = 0;

  [[nodiscard]] bool operator==(const Paint&) const = default;
};

// A decoded image; the backend that drew it knows its pixels.
class Image {
 public:
  virtual ~Image() = default;
  [[nodiscard]] virtual int width() const = 0;
  [[nodiscard]] virtual int height() const = 0;

  // `size` and `getBoundingRect` of an image.
  [[nodiscard]] Vector2 size() const { return Vector2::fromInts(width(), height()); }
  [[nodiscard]] Rect getBoundingRect() const { return Rect::fromLTWH(0, 0, width(), height()); }
};

// An image that holds only its size: tests and headless hosts use it.
class SizedImage final : public Image {
 public:
  SizedImage(int width, int height) : _width(width), _height(height) {}
  [[nodiscard]] int width() const override { return _width; }
  [[nodiscard]] int height() const override { return _height; }

 private:
  int _width;
  int _height;
};

// One laid-out line of text, made by a TextLayoutEngine (the text painter).
class TextLayout {
 public:
  virtual ~TextLayout() = default;
  [[nodiscard]] virtual const std::string& text() const = 0;
  [[nodiscard]] virtual double width() const = 0;
  [[nodiscard]] virtual double height() const = 0;
  // Distance from the top of the line to the alphabetic baseline.
  [[nodiscard]] virtual double alphabeticBaseline() const = 0;
};

// A rectangle of one flat colour (0xAARRGGBB) among many drawn at once.
struct ColoredRect {
  Rect rect;
  std::uint32_t argb = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void save() = 0;
  // Like save, and everything drawn until the matching restore is composed
  // onto the canvas with `paint` (its alpha and blend mode) at that restore.
  virtual void saveLayer(const std::optional<Rect>& bounds, const Paint& paint) = 0;
  virtual void restore() = 0;

  virtual void translate(double dx, double dy) = 0;
  virtual void scale(double sx, double sy) = 0;
  virtual void rotate(double radians) = 0;
  // Multiplies the current transform by `m` (m applies first to drawn points).
  virtual void transform(const Affine& m) = 0;
  virtual void clipRect(const Rect& rect) = 0;

  virtual void drawRect(const Rect& rect, const Paint& paint) = 0;
  virtual void drawCircle(Vector2 center, double radius, const Paint& paint) = 0;
  virtual void drawLine(Vector2 from, Vector2 to, const Paint& paint) = 0;
  virtual void drawPolygon(const std::vector<Vector2>& points, const Paint& paint) = 0;
  // Many lines or rectangles of one paint in one call: an effect of dozens
  // of strokes then costs the backend one state change and one hand-over
  // instead of one per stroke. `ends` holds each line's two ends in turn (an
  // odd last point is left out). The base draws them one by one, so every
  // canvas draws them the same as drawLine and drawRect would.
  virtual void drawLines(std::span<const Vector2> ends, const Paint& paint);
  virtual void drawRects(std::span<const Rect> rects, const Paint& paint);
  // Rectangles each of its own colour, composed with `mode` and not
  // smoothed at their edges, in one call: a layer of many small lights
  // hands them all over at once instead of one call per colour. The base
  // draws each as drawRect would with a paint of its colour.
  virtual void drawColoredRects(std::span<const ColoredRect> rects, BlendMode mode);
  // Draws the `src` part of `image` into `dst`.
  virtual void drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint) = 0;
  // Draws a laid-out text with its top-left corner at `topLeft`, in its own colour.
  virtual void drawText(const TextLayout& text, Vector2 topLeft) = 0;
};

// Restores the canvas when it leaves scope, also when drawing throws.
class CanvasSave {
 public:
  explicit CanvasSave(Canvas& canvas) : _canvas(canvas) { _canvas.save(); }
  ~CanvasSave() { _canvas.restore(); }
  CanvasSave(const CanvasSave&) = delete;
  CanvasSave& operator=(const CanvasSave&) = delete;

 private:
  Canvas& _canvas;
};

}  // namespace quill::engine
