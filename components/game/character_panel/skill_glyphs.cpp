/*
 * Draws a skill icon as filled polygons and discs around the origin, in units where a glyph spans
 * roughly -1 to 1. paintSkillGlyph moves and scales the canvas, opens a layer when the colour is
 * see-through or the icon has holes, and hands a Pen to draw, whose switch lays the icon's parts.
 * Curved parts come from Outline, which flattens them to points before the Pen fills them. Some
 * branches of draw leave the canvas rotated, so draw relies on the save its caller has taken.
 * Holes erase what is already drawn, so they need the layer, and the fill has to come before the
 * cut.
 */
#include "components/game/character_panel/skill_glyphs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Vector2;
constexpr double kSkillPi = std::numbers::pi;
// Points laid along each curve: smooth at the largest node, cheap at 14 px.
constexpr int kCurveSteps = 14;

// Builds one outline from lines and curves.
class Outline {
 public:
  // The list is never empty from here on, which quad and cubic rely on when they read back() as
  // the curve's start.
  explicit Outline(Vector2 start) { _points.push_back(start); }
  Outline& line(Vector2 to) {
    _points.push_back(to);
    return *this;
  }
  Outline& quad(Vector2 control, Vector2 to) {
    const Vector2 from = _points.back();
    // Starts at 1 because `from` is already in the list. The last step has t = 1 and u = 0, so the
    // curve ends exactly on `to` and the next piece joins without a gap.
    for (int i = 1; i <= kCurveSteps; ++i) {
      const double t = static_cast<double>(i) / kCurveSteps;
      const double u = 1 - t;
      _points.push_back(from * (u * u) + control * (2 * u * t) + to * (t * t));
    }
    return *this;
  }
  Outline& cubic(Vector2 c1, Vector2 c2, Vector2 to) {
    const Vector2 from = _points.back();
    for (int i = 1; i <= kCurveSteps; ++i) {
      const double t = static_cast<double>(i) / kCurveSteps;
      const double u = 1 - t;
      _points.push_back(from * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + to * (t * t * t));
    }
    return *this;
  }
  // An arc around `centre` from the angle `from`, turning by `sweep`
  // (positive: clockwise on screen).
  Outline& arc(Vector2 centre, double radius, double from, double sweep) {
    // One piece per 11.25 degrees, but at least 4: a quarter turn gets 8 pieces, a half turn 16.
    const int steps = std::max(4, static_cast<int>(std::ceil(std::fabs(sweep) / (kSkillPi / 16))));
    // Counts from 0, unlike quad and cubic: an arc starts at an angle, not at the last point, so
    // its first point has to be laid too. A straight edge joins it to whatever came before.
    for (int i = 0; i <= steps; ++i) {
      const double a = from + sweep * i / steps;
      _points.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    return *this;
  }
  [[nodiscard]] GlyphContour done() const { return _points; }

 private:
  GlyphContour _points;
};

GlyphContour rect(double l, double t, double r, double b) {
  return {{l, t}, {r, t}, {r, b}, {l, b}};
}

// The radius is capped at half the shorter side so that opposite corners cannot cross: the axe's
// shaft, 0.16 wide with radius 0.08, gets fully round ends. The corners run clockwise from the top
// right, where angle -pi/2 points up because y runs down, and the last arc ends where the outline
// began.
GlyphContour roundRect(double l, double t, double r, double b, double radius) {
  const double k = std::min({radius, (r - l) / 2, (b - t) / 2});
  Outline o({l + k, t});
  o.line({r - k, t}).arc({r - k, t + k}, k, -kSkillPi / 2, kSkillPi / 2);
  o.line({r, b - k}).arc({r - k, b - k}, k, 0, kSkillPi / 2);
  o.line({l + k, b}).arc({l + k, b - k}, k, kSkillPi / 2, kSkillPi / 2);
  o.line({l, t + k}).arc({l + k, t + k}, k, kSkillPi, kSkillPi / 2);
  return std::move(o).done();
}

// Draws one glyph's parts in glyph units on a canvas already placed and
// scaled. Every part is opaque: the glyph's own alpha is the layer's, so
// parts that overlap do not darken where they meet.
class Pen {
 public:
  // The cut paint is the fill paint with dstOut, which removes what is already there in proportion
  // to the source's alpha. The opaque colour therefore clears a hole completely, whatever its hue.
  Pen(Canvas& canvas, std::uint32_t opaqueArgb) : _canvas(canvas), _fill(engine::fillOf(opaqueArgb)) {
    _cut = _fill;
    _cut.blendMode = engine::BlendMode::dstOut;
  }
  void fill(const GlyphContour& c) const { _canvas.drawPolygon(c, _fill); }
  void cut(const GlyphContour& c) const { _canvas.drawPolygon(c, _cut); }
  void disc(Vector2 c, double r) const { _canvas.drawCircle(c, r, _fill); }
  void cutDisc(Vector2 c, double r) const { _canvas.drawCircle(c, r, _cut); }
  // A stroke with round caps and joins: a band along each piece and a disc
  // of the stroke's width at every point.
  void stroke(const std::vector<Vector2>& points, double width) const {
    const double h = width / 2;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const Vector2 a = points[i];
      const Vector2 b = points[i + 1];
      const Vector2 d = b - a;
      const double len = std::hypot(d.x, d.y);
      // Two equal points have no direction and would divide by zero; the discs below are still
      // drawn for them, so a dot remains.
      if (len <= 0) continue;
      // The piece's normal, half the stroke's width long. For the ice bar from (0, -0.9) to (0,
      // 0.9) at width 0.15 it is (-0.075, 0), so the band spans x from -0.075 to 0.075.
      const Vector2 n(-d.y / len * h, d.x / len * h);
      _canvas.drawPolygon({a + n, b + n, b - n, a - n}, _fill);
    }
    for (const Vector2 p : points) disc(p, h);
  }
  [[nodiscard]] Canvas& canvas() const { return _canvas; }

 private:
  Canvas& _canvas;
  engine::Paint _fill;
  engine::Paint _cut;
};

// Stands upright on the y axis: point at tipY, guard from 0.3 to 0.44, then the grip and a pommel
// that reaches down to 0.96. The shoulders sit 0.22 below the tip and the blade ends at 0.3, so
// tipY has to be less than 0.08.
void blade(const Pen& pen, double tipY, double guardHalfWidth) {
  pen.fill({{0, tipY}, {0.15, tipY + 0.22}, {0.15, 0.3}, {-0.15, 0.3}, {-0.15, tipY + 0.22}});
  pen.fill(roundRect(-guardHalfWidth, 0.3, guardHalfWidth, 0.44, 0.06));
  pen.fill(rect(-0.07, 0.44, 0.07, 0.76));
  pen.disc({0, 0.84}, 0.12);
}

// The crescent: also what a key without a glyph of its own draws.
void moon(const Pen& pen) {
  pen.disc({0, 0}, 0.88);
  // The cut reaches past the disc's edge at the upper right (0.45 + 0.74 is more than 0.88), so
  // the crescent stays open on that side.
  pen.cutDisc({0.4, -0.2}, 0.74);
}

// Has to name the icons whose branch in draw uses cut or cutDisc. An icon left out would, in an
// opaque colour, be drawn without a layer, and its cuts would erase the canvas under the glyph.
bool hasHoles(sim::SkillIcon icon) {
  using I = sim::SkillIcon;
  return icon == I::eye || icon == I::summon || icon == I::skull || icon == I::moon;
}

// A branch that transforms the canvas and then draws more parts in the old frame wraps the change
// in save and restore; the sword, axe and dagger rotate once and leave it to the caller to undo.
void draw(const Pen& pen, sim::SkillIcon icon) {
  using I = sim::SkillIcon;
  Canvas& canvas = pen.canvas();
  switch (icon) {
    case I::heart:
      pen.fill(_heart());
      return;
    case I::mana:
      pen.fill(_drop());
      return;
    case I::sword:
      canvas.rotate(kSkillPi / 4);
      blade(pen, -0.95, 0.44);
      return;
    case I::axe:
      canvas.rotate(-0.35);
      pen.fill(roundRect(-0.08, -0.9, 0.08, 0.9, 0.08));
      pen.fill(Outline({0.06, -0.82}).quad({0.95, -0.85}, {0.86, 0.02}).quad({0.5, -0.28}, {0.06, -0.2}).done());
      return;
    case I::dagger:
      canvas.rotate(-kSkillPi / 4);
      blade(pen, -0.6, 0.3);
      return;
    case I::fist:
      pen.fill(roundRect(-0.5, -0.3, 0.62, 0.72, 0.2));
      for (const double x : {-0.32, -0.05, 0.22, 0.48}) pen.disc({x, -0.34}, 0.17);
      pen.fill(roundRect(-0.8, -0.08, -0.38, 0.42, 0.16));
      return;
    case I::bow:
      pen.stroke(Outline({-0.35, -0.9}).quad({0.75, 0}, {-0.35, 0.9}).done(), 0.17);
      pen.stroke({{-0.35, -0.9}, {-0.35, 0.9}}, 0.06);
      pen.stroke({{-0.8, 0}, {0.6, 0}}, 0.1);
      pen.fill({{0.95, 0}, {0.5, -0.24}, {0.5, 0.24}});
      return;
    case I::shield:
      pen.fill(Outline({-0.75, -0.62})
                   .line({0, -0.9})
                   .line({0.75, -0.62})
                   .line({0.75, 0.05})
                   .quad({0.7, 0.62}, {0, 0.93})
                   .quad({-0.7, 0.62}, {-0.75, 0.05})
                   .done());
      return;
    case I::thorns:
      pen.fill(_burst(8, 0.3));
      return;
    case I::boot:
      pen.fill(Outline({-0.5, -0.9})
                   .line({0.08, -0.9})
                   .line({0.08, 0.22})
                   .line({0.55, 0.34})
                   .quad({0.93, 0.44}, {0.9, 0.85})
                   .line({-0.5, 0.85})
                   .done());
      return;
    case I::speed:
      // Two chevrons 0.65 apart: the first runs from x = -0.75 to its point at 0, the second from
      // -0.1 to 0.65.
      for (const double x0 : {-0.45, 0.2}) pen.stroke({{x0 - 0.3, -0.7}, {x0 + 0.45, 0}, {x0 - 0.3, 0.7}}, 0.24);
      return;
    case I::regen:
      pen.fill(roundRect(-0.22, -0.82, 0.22, 0.82, 0.1));
      pen.fill(roundRect(-0.82, -0.22, 0.82, 0.22, 0.1));
      return;
    case I::blood:
      canvas.save();
      canvas.translate(-0.2, 0.05);
      canvas.scale(0.82, 0.82);
      pen.fill(_drop());
      canvas.restore();
      // Saved again from the untouched frame; otherwise this drop's offset would be shrunk by the
      // first drop's 0.82.
      canvas.save();
      canvas.translate(0.55, -0.4);
      canvas.scale(0.42, 0.42);
      pen.fill(_drop());
      canvas.restore();
      return;
    case I::skull:
      pen.disc({0, -0.18}, 0.7);
      pen.fill(roundRect(-0.36, 0.25, 0.36, 0.85, 0.12));
      pen.cutDisc({-0.28, -0.14}, 0.2);
      pen.cutDisc({0.28, -0.14}, 0.2);
      // Runs to 0.9, past the jaw's lower edge at 0.85, so the notch is open at the bottom.
      pen.cut(rect(-0.05, 0.5, 0.05, 0.9));
      return;
    case I::fire:
      pen.fill(Outline({0, -0.95})
                   .cubic({0.28, -0.55}, {0.74, -0.3}, {0.63, 0.3})
                   .cubic({0.56, 0.74}, {0.26, 0.92}, {0, 0.92})
                   .cubic({-0.3, 0.92}, {-0.64, 0.7}, {-0.62, 0.28})
                   .cubic({-0.6, -0.1}, {-0.18, -0.36}, {0, -0.95})
                   .done());
      return;
    case I::ice:
      // Each bar passes through the centre, so three turns of 60 degrees make six arms; `s`
      // mirrors the barbs to both ends of the bar.
      for (int k = 0; k < 3; ++k) {
        canvas.save();
        canvas.rotate(k * kSkillPi / 3);
        pen.stroke({{0, -0.9}, {0, 0.9}}, 0.15);
        for (const double s : {-1.0, 1.0}) {
          pen.stroke({{0, 0.58 * s}, {0.24, 0.84 * s}}, 0.15);
          pen.stroke({{0, 0.58 * s}, {-0.24, 0.84 * s}}, 0.15);
        }
        canvas.restore();
      }
      return;
    case I::bolt:
      pen.fill({{0.22, -0.95}, {-0.55, 0.12}, {-0.05, 0.12}, {-0.25, 0.95}, {0.55, -0.18}, {0.06, -0.18}});
      return;
    case I::leaf:
      pen.fill(Outline({-0.82, 0.82}).quad({-0.82, -0.82}, {0.82, -0.82}).quad({0.82, 0.82}, {-0.82, 0.82}).done());
      return;
    case I::star:
      pen.fill(_burst(5, 0.4));
      return;
    case I::eye:
      pen.fill(Outline({-0.95, 0}).quad({0, -0.85}, {0.95, 0}).quad({0, 0.85}, {-0.95, 0}).done());
      pen.cutDisc({0, 0}, 0.34);
      // Filled after the cut, which leaves a see-through ring between radius 0.15 and 0.34 around
      // the pupil.
      pen.disc({0, 0}, 0.15);
      return;
    case I::summon: {
      Outline ghost({-0.62, -0.2});
      // From the left point over the top (y = -0.82) to the right one; the lines then zigzag back
      // along the hem.
      ghost.arc({0, -0.2}, 0.62, kSkillPi, kSkillPi);
      ghost.line({0.62, 0.85}).line({0.31, 0.56}).line({0, 0.85}).line({-0.31, 0.56}).line({-0.62, 0.85});
      pen.fill(std::move(ghost).done());
      pen.cutDisc({-0.24, -0.2}, 0.14);
      pen.cutDisc({0.24, -0.2}, 0.14);
      return;
    }
    case I::spell:
      pen.fill(_sparkle(0.95));
      canvas.save();
      canvas.translate(0.62, -0.62);
      pen.fill(_sparkle(0.34));
      canvas.restore();
      return;
    case I::rage:
      pen.fill(_burst(12, 0.52));
      return;
    case I::wall:
      pen.fill(rect(-0.66, -0.36, 0.66, 0.84));
      // The battlements reach down to -0.32 while the wall starts at -0.36, an overlap that keeps
      // a seam from showing.
      for (const double l : {-0.66, -0.17, 0.32}) pen.fill(rect(l, -0.82, l + 0.34, -0.32));
      return;
    case I::phoenix:
      pen.fill(Outline({0, -0.24})
                   .quad({-0.35, -0.86}, {-0.95, -0.7})
                   .quad({-0.62, -0.1}, {-0.5, 0.2})
                   .line({-0.16, 0.3})
                   .line({0, 0.95})
                   .line({0.16, 0.3})
                   .line({0.5, 0.2})
                   .quad({0.62, -0.1}, {0.95, -0.7})
                   .quad({0.35, -0.86}, {0, -0.24})
                   .done());
      pen.disc({0, -0.42}, 0.17);
      return;
    case I::moon:
      break;
  }
  moon(pen);
}

}  // namespace

GlyphContour _sparkle(double r) {
  // Control points this near the centre make the sides hollow: halfway along, a side is at (0.32r,
  // 0.32r), where a straight one would be at (0.5r, 0.5r).
  const double c = 0.14 * r;
  return Outline({0, -r})
      .quad({c, -c}, {r, 0})
      .quad({c, c}, {0, r})
      .quad({-c, c}, {-r, 0})
      .quad({-c, -c}, {0, -r})
      .done();
}

// Alternates tips at 0.95 with notches at `inner`, the first tip pointing straight up. With 5
// points there are 10 corners, 36 degrees apart; a count of zero or less gives an empty contour.
GlyphContour _burst(int points, double inner) {
  GlyphContour out;
  for (int i = 0; i < 2 * points; ++i) {
    const double a = i * kSkillPi / points - kSkillPi / 2;
    const double radius = i % 2 == 0 ? 0.95 : inner;
    out.emplace_back(std::cos(a) * radius, std::sin(a) * radius);
  }
  return out;
}

GlyphContour _drop() {
  return Outline({0, -0.92})
      .cubic({0.8, 0.05}, {0.64, 0.88}, {0, 0.88})
      .cubic({-0.64, 0.88}, {-0.8, 0.05}, {0, -0.92})
      .done();
}

GlyphContour _heart() {
  // The controls at x = -1.25 and 1.25 lie outside the glyph square, but the curve itself gets
  // only to about 0.78.
  return Outline({0, 0.85})
      .cubic({-1.25, 0}, {-0.8, -0.95}, {0, -0.32})
      .cubic({0.8, -0.95}, {1.25, 0}, {0, 0.85})
      .done();
}

void paintSkillGlyph(Canvas& canvas, Vector2 center, sim::SkillIcon icon, std::uint32_t color, double scale) {
  const std::uint32_t alpha = color >> 24;
  // Written as !(scale > 0) so that NaN is turned away along with zero and negative scales; the
  // last test catches infinity.
  if (alpha == 0 || !(scale > 0) || !std::isfinite(scale)) return;
  const engine::CanvasSave outer(canvas);
  canvas.translate(center.x, center.y);
  canvas.scale(scale, scale);
  // A see-through colour or a hole needs the glyph drawn whole apart, then
  // laid on at the colour's alpha.
  const bool layered = alpha < 0xFF || hasHoles(icon);
  if (layered) {
    engine::Paint lay;
    lay.color = engine::Color::fromArgb32(0xFFFFFFFF).withAlpha(alpha / 255.0);
    // Opened after the scaling, so these bounds are glyph units; the 0.2 beyond the glyph square
    // leaves room for soft edges.
    canvas.saveLayer(engine::Rect::fromLTRB(-1.2, -1.2, 1.2, 1.2), lay);
  }
  // The colour is made opaque because the layer already carries its alpha: at 0x80 the layer is
  // laid on at 128/255, and a see-through pen would fade the glyph twice.
  draw(Pen(canvas, color | 0xFF000000u), icon);
  if (layered) canvas.restore();
}

void GlyphPainter::paint(Canvas& canvas, Vector2 topLeft, Vector2 size) const {
  // A box with a side of zero gives scale 0, for which paintSkillGlyph draws nothing.
  paintSkillGlyph(canvas, topLeft + size / 2, icon, color, std::min(size.x, size.y) / 2);
}

}  // namespace quill::client
