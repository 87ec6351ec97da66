#pragma once
// A canvas that draws nothing and remembers every call with the transform in
// force, so engine behaviour is checked without a display.
#include <string>
#include <vector>

#include "engine/rendering/canvas.h"

namespace quill::engine {

class RecordingCanvas final : public Canvas {
 public:
  enum class Op {
    save,
    saveLayer,
    restore,
    translate,
    scale,
    rotate,
    transform,
    clipRect,
    drawRect,
    drawCircle,
    drawLine,
    drawPolygon,
    drawImageRect,
    drawText,
  };

  struct Command {
    Op op = Op::save;
    // The canvas transform in force when the command ran; for the transform
    // operations, the transform after them.
    Affine matrix;
    int depth = 0;    // save depth when the command ran
    Affine argument;  // translate, scale, rotate and transform operations
    Rect rect;        // drawRect, clipRect, saveLayer bounds, drawImageRect destination
    Rect source;      // drawImageRect
    const Image* image = nullptr;
    Paint paint;
    std::vector<Vector2> points;  // circle centre, line ends, polygon
    double radius = 0;
    std::string text;

    // Tests look inside through these.
    [[nodiscard]] bool isDraw() const { return op >= Op::drawRect; }
    // The destination rectangle mapped through `matrix` (its bounding box).
    [[nodiscard]] Rect deviceRect() const;
  };

  void save() override;
  void saveLayer(const std::optional<Rect>& bounds, const Paint& paint) override;
  void restore() override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void transform(const Affine& m) override;
  void clipRect(const Rect& rect) override;
  void drawRect(const Rect& rect, const Paint& paint) override;
  void drawCircle(Vector2 center, double radius, const Paint& paint) override;
  void drawLine(Vector2 from, Vector2 to, const Paint& paint) override;
  void drawPolygon(const std::vector<Vector2>& points, const Paint& paint) override;
  void drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint) override;
  void drawText(const TextLayout& text, Vector2 topLeft) override;

  [[nodiscard]] const std::vector<Command>& commands() const { return _commands; }
  [[nodiscard]] int saveDepth() const { return static_cast<int>(_stack.size()) - 1; }
  void clear();

  // Tests look inside through these.
  // The drawing commands alone, in order.
  [[nodiscard]] std::vector<Command> draws() const;
  // One short line per command ("save", "drawRect 0,0,10,10", ...).
  [[nodiscard]] std::vector<std::string> log() const;
  [[nodiscard]] const Affine& currentTransform() const { return _stack.back(); }

 private:
  Command& record(Op op);

  std::vector<Command> _commands;
  // One identity to start; built by count, since a list of one here makes
  // g++ 12 warn of an uninitialised copy wherever a canvas is inlined.
  std::vector<Affine> _stack = std::vector<Affine>(1);
};

}  // namespace quill::engine
