/*
 * Turns canvas calls into a list of commands and keeps a stack of transforms beside it. Each call
 * goes through record, which stamps the command with the top of the stack and the save depth, and
 * the caller then fills in its own fields. Whether the stack changes before or after record
 * decides which state a command shows. Batch draws are not overridden, so they arrive here as
 * single drawLine and drawRect commands.
 */
#include "engine/rendering/recording_canvas.h"

#include <sstream>
#include <stdexcept>

namespace quill::engine {

// All four corners are needed once the matrix rotates: for a 10 by 10 square turned 45 degrees,
// one diagonal alone spans a box with no width or no height.
Rect RecordingCanvas::Command::deviceRect() const {
  const Vector2 a = matrix.map(rect.topLeft());
  const Vector2 b = matrix.map(rect.bottomRight());
  const Vector2 c = matrix.map({rect.right, rect.top});
  const Vector2 d = matrix.map({rect.left, rect.bottom});
  return Rect::fromPoints(a, b).expandToInclude(Rect::fromPoints(c, d));
}

// The reference points into `_commands`, so it holds only until the next record or clear; fill the
// command in before recording another.
RecordingCanvas::Command& RecordingCanvas::record(Op op) {
  Command& c = _commands.emplace_back();
  c.op = op;
  c.matrix = _stack.back();
  c.depth = saveDepth();
  return c;
}

void RecordingCanvas::save() {
  // Recorded before the push, so a save carries the outer depth: save 0, a draw inside it 1, the
  // matching restore 0 again.
  record(Op::save);
  _stack.push_back(_stack.back());
}

void RecordingCanvas::saveLayer(const std::optional<Rect>& bounds, const Paint& paint) {
  Command& c = record(Op::saveLayer);
  // Absent bounds are stored as a default Rect, so the command does not tell them from a default
  // Rect passed in.
  c.rect = bounds.value_or(Rect{});
  c.paint = paint;
  _stack.push_back(_stack.back());
}

void RecordingCanvas::restore() {
  // The bottom entry must stay, since record and the transform calls read `_stack.back()`. An
  // unmatched restore throws before anything is changed or recorded.
  if (_stack.size() <= 1) throw std::logic_error("RecordingCanvas: restore without save");
  _stack.pop_back();
  record(Op::restore);
}

void RecordingCanvas::translate(double dx, double dy) {
  _stack.back() = _stack.back() * Affine::translation(dx, dy);
  record(Op::translate).argument = Affine::translation(dx, dy);
}

void RecordingCanvas::scale(double sx, double sy) {
  // The new factor goes on the right, so it reaches points first: after translate(10, 0) and
  // scale(2, 2), the point (1, 1) lands on (12, 2).
  _stack.back() = _stack.back() * Affine::scaling(sx, sy);
  record(Op::scale).argument = Affine::scaling(sx, sy);
}

void RecordingCanvas::rotate(double radians) {
  _stack.back() = _stack.back() * Affine::rotation(radians);
  record(Op::rotate).argument = Affine::rotation(radians);
}

void RecordingCanvas::transform(const Affine& m) {
  _stack.back() = _stack.back() * m;
  record(Op::transform).argument = m;
}

void RecordingCanvas::clipRect(const Rect& rect) {
  // The clip is only noted; later draws outside it are still recorded whole.
  record(Op::clipRect).rect = rect;
}

void RecordingCanvas::drawRect(const Rect& rect, const Paint& paint) {
  Command& c = record(Op::drawRect);
  c.rect = rect;
  c.paint = paint;
}

void RecordingCanvas::drawCircle(Vector2 center, double radius, const Paint& paint) {
  Command& c = record(Op::drawCircle);
  c.points = {center};
  c.radius = radius;
  // The box follows the radius alone and leaves out any stroke width.
  c.rect = Rect::fromLTRB(center.x - radius, center.y - radius, center.x + radius, center.y + radius);
  c.paint = paint;
}

void RecordingCanvas::drawLine(Vector2 from, Vector2 to, const Paint& paint) {
  Command& c = record(Op::drawLine);
  c.points = {from, to};
  c.rect = Rect::fromPoints(from, to);
  c.paint = paint;
}

void RecordingCanvas::drawPolygon(const std::vector<Vector2>& points, const Paint& paint) {
  Command& c = record(Op::drawPolygon);
  c.points = points;
  c.paint = paint;
  if (!points.empty()) {
    // Seeded from the first point, because growing a default Rect could pull in an area the
    // polygon never touches. An empty polygon keeps the default Rect.
    Rect box = Rect::fromPoints(points.front(), points.front());
    for (const Vector2 p : points) box = box.expandToInclude(Rect::fromPoints(p, p));
    c.rect = box;
  }
}

void RecordingCanvas::drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint) {
  Command& c = record(Op::drawImageRect);
  // Only the address is kept, so the image must outlive any use of this pointer.
  c.image = &image;
  c.source = src;
  c.rect = dst;
  c.paint = paint;
}

void RecordingCanvas::drawText(const TextLayout& text, Vector2 topLeft) {
  Command& c = record(Op::drawText);
  c.text = text.text();
  c.points = {topLeft};
  c.rect = Rect::fromLTWH(topLeft.x, topLeft.y, text.width(), text.height());
}

std::vector<RecordingCanvas::Command> RecordingCanvas::draws() const {
  std::vector<Command> out;
  for (const auto& c : _commands) {
    // isDraw compares enum order, so a new drawing Op belongs at or after drawRect and any other
    // before it.
    if (c.isDraw()) out.push_back(c);
  }
  return out;
}

std::vector<std::string> RecordingCanvas::log() const {
  // Indexed by the value of Op, so the names must stay in the enum's order.
  static constexpr const char* kNames[] = {"save",     "saveLayer",   "restore",       "translate", "scale",
                                           "rotate",   "transform",   "clipRect",      "drawRect",  "drawCircle",
                                           "drawLine", "drawPolygon", "drawImageRect", "drawText"};
  std::vector<std::string> out;
  for (const auto& c : _commands) {
    std::ostringstream line;
    line << kNames[static_cast<int>(c.op)];
    switch (c.op) {
      case Op::translate:
        // Prints this call's own offset, not the accumulated transform.
        line << " " << c.argument.m12 << "," << c.argument.m13;
        break;
      case Op::drawRect:
      case Op::clipRect:
      case Op::drawImageRect:
        line << " " << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
        break;
      case Op::drawText:
        line << " " << c.text;
        break;
      default:
        break;
    }
    out.push_back(line.str());
  }
  return out;
}

void RecordingCanvas::clear() {
  _commands.clear();
  // Drops any open saves too, so a later restore for one of them throws.
  _stack.assign(1, Affine{});
}

}  // namespace quill::engine
