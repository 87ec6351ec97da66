#pragma once
// Text drawn on the game canvas: a renderer turns a string into a laid-out
// element with line metrics, and each text paint keeps its last 10 layouts.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/cache/memory_cache.h"
#include "engine/math/vector2.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

enum class TextDirection { ltr, rtl };

struct TextStyle {
  Color color = Color::white();
  std::string fontFamily = "Arial";
  double fontSize = 24.0;
  int fontWeight = 400;
  bool italic = false;
  // Pixels added after each letter, at the style's size.
  double letterSpacing = 0;
  [[nodiscard]] bool operator==(const TextStyle&) const = default;
};

// The toolkit's one-line text layout (no width limit).
class TextLayoutEngine {
 public:
  virtual ~TextLayoutEngine() = default;
  [[nodiscard]] virtual std::shared_ptr<TextLayout> layout(const std::string& text, const TextStyle& style,
                                                           TextDirection direction) = 0;
};

// Deterministic metrics for headless use: every code point is 0.5 em wide
// (and the letter spacing), the baseline lies 0.8 em below the top and a
// line is 1.2 em high.
class BasicTextLayoutEngine final : public TextLayoutEngine {
 public:
  [[nodiscard]] std::shared_ptr<TextLayout> layout(const std::string& text, const TextStyle& style,
                                                   TextDirection direction) override;
};

struct LineMetrics {
  double left = 0;
  double baseline = 0;
  double width = 0;
  double ascent = 0;
  double descent = 0;
  Vector2 size;

  LineMetrics() = default;
  LineMetrics(double ascent, double height, double width);

  [[nodiscard]] double height() const { return ascent + descent; }
  [[nodiscard]] double top() const { return baseline - ascent; }
  void translate(double dx, double dy) {
    left += dx;
    baseline += dy;
  }
  [[nodiscard]] std::string toString() const;
};

class TextPainterTextElement {
 public:
  explicit TextPainterTextElement(std::shared_ptr<TextLayout> painter);

  [[nodiscard]] const LineMetrics& metrics() const { return _metrics; }
  [[nodiscard]] const TextLayout& painter() const { return *_painter; }
  void translate(double dx, double dy) { _metrics.translate(dx, dy); }
  // Paints with the top-left corner at (left, top).
  void draw(Canvas& canvas) const;
  // Centres the text on `position`; adds to earlier translations.
  void render(Canvas& canvas, Vector2 position);
  [[nodiscard]] std::string toString() const;

 private:
  std::shared_ptr<TextLayout> _painter;
  LineMetrics _metrics;
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  [[nodiscard]] virtual TextPainterTextElement format(const std::string& text) = 0;
};

class TextPaint final : public TextRenderer {
 public:
  explicit TextPaint(TextStyle style = {}, TextDirection direction = TextDirection::ltr,
                     std::shared_ptr<TextLayoutEngine> engine = nullptr);

  [[nodiscard]] TextPainterTextElement format(const std::string& text) override;
  // The laid-out text, from the paint's cache of its last 10 texts.
  [[nodiscard]] std::shared_ptr<TextLayout> toTextPainter(const std::string& text);
  [[nodiscard]] const TextStyle& style() const { return _style; }
  [[nodiscard]] const MemoryCache<std::string, std::shared_ptr<TextLayout>>& cache() const { return _cache; }

 private:
  TextStyle _style;
  TextDirection _direction;
  std::shared_ptr<TextLayoutEngine> _engine;
  MemoryCache<std::string, std::shared_ptr<TextLayout>> _cache{10};
};

class TextRendererFactory {
 public:
  using Maker = std::function<std::shared_ptr<TextRenderer>()>;
  // Holds makers for TextRenderer and TextPaint, both making a default TextPaint.
  [[nodiscard]] static std::unordered_map<std::type_index, Maker>& defaultRegistry();
  [[nodiscard]] static std::shared_ptr<TextRenderer> createDefault(std::type_index type);
  template <class T>
  [[nodiscard]] static std::shared_ptr<TextRenderer> createDefault() {
    return createDefault(std::type_index(typeid(T)));
  }
};

}  // namespace quill::engine
