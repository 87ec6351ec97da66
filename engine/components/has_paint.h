#pragma once
// A component's main paint and its named paints, and the opacity that sets
// the alpha of all of them.
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/rendering/canvas.h"

namespace quill::engine {

// A named colour of the basic palette; each `paint` is a new paint of it.
struct PaletteEntry {
  Color color;
  [[nodiscard]] Paint paint() const {
    Paint p;
    p.color = color;
    return p;
  }
};

struct BasicPalette {
  static constexpr PaletteEntry white{Color::white()};
  static constexpr PaletteEntry black{Color::black()};
};

class HasPaint {
 public:
  virtual ~HasPaint() = default;

  [[nodiscard]] Paint& paint() { return _paint; }
  [[nodiscard]] const Paint& paint() const { return _paint; }
  void setPaint(const Paint& p) { _paint = p; }

  // The named paint under `key`, made (white) on first use.
  [[nodiscard]] Paint& getPaint(const std::string& key);
  void setPaint(const std::string& key, const Paint& p);

  // The alpha of the main paint's colour, 0 to 1.
  [[nodiscard]] double opacity() const { return _paint.color.a; }
  // Replaces the alpha of the main paint and of every named paint.
  void setOpacity(double opacity);

 private:
  Paint _paint = BasicPalette::white.paint();
  std::unique_ptr<std::unordered_map<std::string, Paint>> _paints;
};

inline Paint& HasPaint::getPaint(const std::string& key) {
  if (!_paints) _paints = std::make_unique<std::unordered_map<std::string, Paint>>();
  return _paints->try_emplace(key, BasicPalette::white.paint()).first->second;
}

inline void HasPaint::setPaint(const std::string& key, const Paint& p) {
  getPaint(key) = p;
}

inline void HasPaint::setOpacity(double opacity) {
  _paint.color = _paint.color.withAlpha(opacity);
  if (_paints) {
    for (auto& [key, p] : *_paints) p.color = p.color.withAlpha(opacity);
  }
}

}  // namespace quill::engine
