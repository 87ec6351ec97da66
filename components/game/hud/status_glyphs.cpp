/*
 * Draws a status glyph as a tile of flat colour with simple dark shapes on it, and can keep the
 * result as a picture between frames. paintStatusGlyph fills the box, shrinks it to an inset room
 * and gives draw a Pen laid over that room. Shapes are written in fractions of the room, and some
 * gaps are made by painting the tile's colour over ink, so the order of calls within a glyph
 * matters. KeptStatusGlyph reaches the same painter through a picture keyed by glyph, colour and
 * box, or directly when the tile is not opaque.
 */
#include "components/game/hud/status_glyphs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/game/quarry.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::PaintingStyle;
using engine::Rect;
using engine::Vector2;

constexpr std::uint32_t kInkArgb = 0xFF16110E;

// Draws in a unit square laid over the glyph's room, so each picture is
// written once in fractions of the tile.
class Pen {
 public:
  Pen(Canvas& canvas, const Rect& room, std::uint32_t ink) : _canvas(canvas), _room(room), _ink(ink) {}

  // Both fractions run from the top left, with v growing downwards. Each axis is scaled by its own
  // side, so polygons stretch with a room that is not square.
  [[nodiscard]] Vector2 at(double u, double v) const {
    return {_room.left + u * _room.width(), _room.top + v * _room.height()};
  }
  // Radii and stroke widths use the shorter side, so circles stay round and fit across the room
  // even when at() stretches the positions.
  [[nodiscard]] double len(double u) const { return u * std::min(_room.width(), _room.height()); }

  void line(double u1, double v1, double u2, double v2, double width = 0.12) const {
    _canvas.drawLine(at(u1, v1), at(u2, v2), stroke(width));
  }
  void polygon(std::initializer_list<std::pair<double, double>> points) const {
    polygon(std::vector<std::pair<double, double>>(points));
  }
  void polygon(const std::vector<std::pair<double, double>>& points) const {
    std::vector<Vector2> out;
    out.reserve(points.size());
    for (const auto& [u, v] : points) out.push_back(at(u, v));
    _canvas.drawPolygon(out, fill());
  }
  void disc(double u, double v, double r) const { _canvas.drawCircle(at(u, v), len(r), fill()); }
  // With the tile's colour this works as an eraser: it hides ink already laid down, so it has to
  // come after the shape it cuts.
  void disc(double u, double v, double r, std::uint32_t argb) const {
    Paint p = fill();
    p.color = Color::fromArgb32(argb);
    _canvas.drawCircle(at(u, v), len(r), p);
  }
  void ring(double u, double v, double r, double width = 0.11) const {
    _canvas.drawCircle(at(u, v), len(r), stroke(width));
  }

 private:
  [[nodiscard]] Paint fill() const {
    Paint p;
    p.color = Color::fromArgb32(_ink);
    return p;
  }
  // The width is a fraction of the room but never less than one unit of the canvas, so thin lines
  // do not fade on small chips. In a 16 by 16 box the room is 11.52 wide, and a width of 0.08
  // gives 0.92, which is raised to 1.
  [[nodiscard]] Paint stroke(double width) const {
    Paint p = fill();
    p.style = PaintingStyle::stroke;
    p.strokeWidth = std::max(1.0, len(width));
    return p;
  }

  // Held by reference, so a Pen must not outlive the canvas it was made for; paintStatusGlyph
  // makes one as a temporary for a single call.
  Canvas& _canvas;
  Rect _room;
  std::uint32_t _ink;
};

// Expects the tile to be painted already, and takes its colour only for the cut-outs. The switch
// has no default, so a new enumerator without a case here would leave a bare tile.
void draw(const Pen& pen, StatusGlyph glyph, std::uint32_t tile) {
  constexpr double kPi = std::numbers::pi;
  switch (glyph) {
    case StatusGlyph::none:
      return;
    case StatusGlyph::shield:
      pen.polygon({{0.15, 0.1}, {0.85, 0.1}, {0.85, 0.5}, {0.5, 0.92}, {0.15, 0.5}});
      return;
    case StatusGlyph::blockShield:
      pen.polygon({{0.15, 0.1}, {0.85, 0.1}, {0.85, 0.5}, {0.5, 0.92}, {0.15, 0.5}});
      pen.line(0.5, 0.2, 0.5, 0.75, 0.1);
      pen.line(0.27, 0.38, 0.73, 0.38, 0.1);
      // The bars are cut out of the face in the tile's colour.
      pen.disc(0.5, 0.38, 0.08, tile);
      return;
    case StatusGlyph::stunStar: {
      // An eight-pointed spark.
      std::vector<std::pair<double, double>> points;
      // Sixteen corners, an eighth of pi apart, alternate between the radii 0.48 and 0.2, which
      // gives eight points. Starting at minus a quarter turn puts the first tip straight up: i = 0
      // lands on (0.5, 0.02), and i = 1 on the inner corner near (0.58, 0.32).
      for (int i = 0; i < 16; ++i) {
        const double a = i * kPi / 8 - kPi / 2;
        const double r = i % 2 == 0 ? 0.48 : 0.2;
        points.emplace_back(0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
      }
      pen.polygon(points);
      return;
    }
    case StatusGlyph::hourglass:
      pen.polygon({{0.2, 0.1}, {0.8, 0.1}, {0.5, 0.5}});
      pen.polygon({{0.5, 0.5}, {0.8, 0.9}, {0.2, 0.9}});
      pen.line(0.15, 0.1, 0.85, 0.1, 0.1);
      pen.line(0.15, 0.9, 0.85, 0.9, 0.1);
      return;
    case StatusGlyph::net:
      for (const double t : {0.3, 0.7}) {
        pen.line(t, 0.08, t, 0.92, 0.1);
        pen.line(0.08, t, 0.92, t, 0.1);
      }
      return;
    case StatusGlyph::chevron:
      pen.polygon({{0.2, 0.1}, {0.5, 0.1}, {0.85, 0.5}, {0.5, 0.9}, {0.2, 0.9}, {0.55, 0.5}});
      return;
    case StatusGlyph::doubleChevron:
      pen.polygon({{0.05, 0.12}, {0.3, 0.12}, {0.58, 0.5}, {0.3, 0.88}, {0.05, 0.88}, {0.33, 0.5}});
      pen.polygon({{0.42, 0.12}, {0.67, 0.12}, {0.95, 0.5}, {0.67, 0.88}, {0.42, 0.88}, {0.7, 0.5}});
      return;
    case StatusGlyph::moon:
      pen.disc(0.46, 0.5, 0.4);
      // The second disc, up and to the right, bites the crescent out of the first; drawn the other
      // way round, the full disc would cover the bite.
      pen.disc(0.64, 0.4, 0.33, tile);
      return;
    case StatusGlyph::eye:
      pen.polygon({{0.04, 0.5}, {0.2, 0.3}, {0.5, 0.2}, {0.8, 0.3}, {0.96, 0.5}, {0.8, 0.7}, {0.5, 0.8}, {0.2, 0.7}});
      // Three layers: the ink outline, a disc in the tile's colour, then the pupil in ink. The
      // pupil has to come last, or the wider disc would wipe it out.
      pen.disc(0.5, 0.5, 0.2, tile);
      pen.disc(0.5, 0.5, 0.1);
      return;
    case StatusGlyph::arrowUp:
      pen.polygon({{0.5, 0.06}, {0.9, 0.5}, {0.64, 0.5}, {0.64, 0.94}, {0.36, 0.94}, {0.36, 0.5}, {0.1, 0.5}});
      return;
    case StatusGlyph::trap:
      // Jaws of teeth over a base bar.
      pen.polygon({{0.06, 0.7},
                   {0.06, 0.3},
                   {0.22, 0.55},
                   {0.38, 0.3},
                   {0.5, 0.55},
                   {0.62, 0.3},
                   {0.78, 0.55},
                   {0.94, 0.3},
                   {0.94, 0.7}});
      pen.line(0.06, 0.82, 0.94, 0.82, 0.12);
      return;
    case StatusGlyph::hammer:
      pen.polygon({{0.18, 0.12}, {0.82, 0.12}, {0.82, 0.38}, {0.18, 0.38}});
      pen.line(0.5, 0.38, 0.5, 0.92, 0.16);
      return;
    case StatusGlyph::spike:
      pen.polygon({{0.5, 0.04}, {0.66, 0.62}, {0.5, 0.96}, {0.34, 0.62}});
      pen.line(0.22, 0.66, 0.78, 0.66, 0.1);
      return;
    case StatusGlyph::voidRing:
      pen.ring(0.5, 0.5, 0.36, 0.14);
      pen.disc(0.5, 0.5, 0.1);
      return;
    case StatusGlyph::flame:
      // The outline is a fixed array shared through the header, so it is copied into the vector
      // that Pen takes; changing its points changes the flame everywhere it is used.
      pen.polygon(std::vector<std::pair<double, double>>(kFlameOutline.begin(), kFlameOutline.end()));
      pen.disc(0.5, 0.72, 0.13, tile);
      return;
    case StatusGlyph::snowflake:
      // Each stroke is a whole diameter through the centre, so three of them, 60 degrees apart,
      // make six arms.
      for (int i = 0; i < 3; ++i) {
        const double a = i * kPi / 3;
        pen.line(0.5 - 0.42 * std::cos(a), 0.5 - 0.42 * std::sin(a), 0.5 + 0.42 * std::cos(a), 0.5 + 0.42 * std::sin(a),
                 0.1);
      }
      return;
    case StatusGlyph::waves:
      pen.ring(0.5, 0.5, 0.4, 0.09);
      pen.ring(0.5, 0.5, 0.24, 0.09);
      pen.disc(0.5, 0.5, 0.08);
      return;
    case StatusGlyph::bolt:
      pen.polygon({{0.6, 0.04}, {0.22, 0.56}, {0.46, 0.56}, {0.36, 0.96}, {0.78, 0.42}, {0.54, 0.42}});
      return;
    case StatusGlyph::ward:
      pen.polygon({{0.5, 0.06}, {0.92, 0.5}, {0.5, 0.94}, {0.08, 0.5}});
      pen.polygon({{0.5, 0.3}, {0.7, 0.5}, {0.5, 0.7}, {0.3, 0.5}});
      pen.disc(0.5, 0.5, 0.08, tile);
      return;
    case StatusGlyph::sun:
      pen.disc(0.5, 0.5, 0.2);
      // The rays run from 0.3 to 0.44 of the room, 45 degrees apart, while the disc ends at 0.2;
      // the gap keeps them apart from it.
      for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        pen.line(0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a), 0.5 + 0.44 * std::cos(a), 0.5 + 0.44 * std::sin(a),
                 0.09);
      }
      return;
    case StatusGlyph::wither:
      // A drooping leaf on its stem.
      pen.polygon({{0.2, 0.2}, {0.62, 0.14}, {0.84, 0.4}, {0.7, 0.72}, {0.36, 0.56}});
      pen.line(0.2, 0.2, 0.3, 0.92, 0.09);
      return;
    case StatusGlyph::bubble:
      pen.ring(0.5, 0.5, 0.38, 0.12);
      pen.disc(0.36, 0.36, 0.08);
      return;
    case StatusGlyph::ankh:
      pen.ring(0.5, 0.26, 0.17, 0.11);
      pen.line(0.5, 0.43, 0.5, 0.94, 0.13);
      pen.line(0.22, 0.54, 0.78, 0.54, 0.12);
      return;
    case StatusGlyph::crossedSwords:
      pen.line(0.12, 0.12, 0.82, 0.82, 0.11);
      pen.line(0.88, 0.12, 0.18, 0.82, 0.11);
      pen.line(0.6, 0.86, 0.86, 0.6, 0.1);
      pen.line(0.4, 0.86, 0.14, 0.6, 0.1);
      return;
    case StatusGlyph::sword:
      pen.polygon({{0.5, 0.04}, {0.6, 0.16}, {0.6, 0.66}, {0.4, 0.66}, {0.4, 0.16}});
      pen.line(0.24, 0.68, 0.76, 0.68, 0.1);
      pen.line(0.5, 0.68, 0.5, 0.94, 0.12);
      return;
    case StatusGlyph::target:
      pen.ring(0.5, 0.5, 0.4, 0.1);
      pen.ring(0.5, 0.5, 0.2, 0.1);
      // The upper and lower ticks start at the very edge of the room and cross the outer ring,
      // which lies at 0.1 and 0.9 on this axis.
      pen.line(0.5, 0.0, 0.5, 0.22, 0.08);
      pen.line(0.5, 0.78, 0.5, 1.0, 0.08);
      return;
    case StatusGlyph::arrow:
      pen.line(0.16, 0.84, 0.74, 0.26, 0.1);
      pen.polygon({{0.9, 0.1}, {0.82, 0.44}, {0.56, 0.18}});
      pen.line(0.12, 0.7, 0.26, 0.88, 0.1);
      return;
    case StatusGlyph::ring:
      pen.ring(0.5, 0.6, 0.3, 0.12);
      pen.polygon({{0.5, 0.06}, {0.64, 0.2}, {0.5, 0.34}, {0.36, 0.2}});
      return;
  }
}

}  // namespace

void paintStatusGlyph(Canvas& canvas, StatusGlyph glyph, const Rect& box, std::uint32_t argb) {
  if (glyph == StatusGlyph::none || box.isEmpty()) return;
  Paint tile;
  tile.color = Color::fromArgb32(argb);
  // Without smoothing, the tile's edge pixels are not blended with the ground, which the kept
  // picture needs in order to be copied over any ground.
  tile.isAntiAlias = false;
  canvas.drawRect(box, tile);
  // A margin of 14% of the shorter side on all four sides, which also takes up strokes that reach
  // past the room. A 20 by 20 box gets 2.8 each side and a room of 14.4.
  const double inset = std::min(box.width(), box.height()) * 0.14;
  const Rect room = Rect::fromLTRB(box.left + inset, box.top + inset, box.right - inset, box.bottom - inset);
  draw(Pen(canvas, room, kInkArgb), glyph, argb);
}

// An early return for nothing to draw leaves the kept picture as it is, so it can still serve if
// the same glyph comes back.
void KeptStatusGlyph::paint(Canvas& canvas, StatusGlyph glyph, const Rect& box, std::uint32_t argb) {
  if (glyph == StatusGlyph::none || box.isEmpty()) return;
  // A tile with any alpha below 255 mixes with whatever lies beneath, so its pixels cannot be
  // kept. The old picture is dropped and the glyph is drawn directly.
  if ((argb >> 24) != 0xFF) {
    _picture.reset();
    paintStatusGlyph(canvas, glyph, box, argb);
    return;
  }
  // What the picture shows: the glyph, its colour and the box to the last
  // bit, so a box moved by a fraction of a pixel is drawn anew.
  std::uint64_t signature = 0xCBF29CE484222325ull;
  // Folds one value into the signature; the result depends on the order, so the same numbers on
  // different edges count as a different box. Multiplying carries changes only towards the high
  // bits, and the shift brings them back down.
  const auto mix = [&signature](std::uint64_t v) {
    signature ^= v;
    signature *= 0x100000001B3ull;
    signature ^= signature >> 29;
  };
  mix(static_cast<std::uint64_t>(glyph));
  mix(argb);
  // The edges go in by their bits, without rounding. Two zeros of opposite sign therefore differ,
  // which costs a redraw but never shows a stale picture.
  for (const double edge : {box.left, box.top, box.right, box.bottom}) mix(std::bit_cast<std::uint64_t>(edge));
  _picture.draw(canvas, engine::Quarry::raster(), box, signature,
                [&](Canvas& c) { paintStatusGlyph(c, glyph, box, argb); });
}

}  // namespace quill::client
