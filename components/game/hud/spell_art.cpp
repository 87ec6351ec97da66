/*
 * Turns a spell definition into a small square picture built from plain shapes. The spell's id
 * picks a figure and a fallback set of three colours, its damage element may replace the colours,
 * and two special names of one spell swap the figure and colours again. Painting lays down a rim,
 * a tile and a glow, then passes a brush working in unit coordinates to one large switch that
 * draws the figure on top. The image entry point rasterizes that painting at a clamped size and
 * keeps the result, along with the last backend that failed, in state shared by all calls.
 */
#include "components/game/hud/spell_art.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::PaintingStyle;
using engine::Rect;
using engine::Vector2;
using F = SpellFigure;

// Named because its colours break the element rule in spellArtLookOf; choiceFor still lists the
// same id among the comets.
constexpr std::int64_t kHeavyStoneMissile = 9019;

// Three colours as 0xAARRGGBB: the ground, the main shape and the highlights. Figures also paint
// with the tile colour on top of the figure colour to fake holes, such as a skull's eyes, so the
// two have to contrast.
struct Palette {
  std::uint32_t tile;
  std::uint32_t figure;
  std::uint32_t glint;
};

// Alpha is FF in all of these, so translucency comes only from the alpha argument of a Brush call.
constexpr Palette kFire{0xFF3A140C, 0xFFE8642C, 0xFFFFD27A};
constexpr Palette kIce{0xFF0E2234, 0xFF6CC4F0, 0xFFE6F8FF};
constexpr Palette kLightning{0xFF1C1538, 0xFFA894FF, 0xFFFFF08A};
constexpr Palette kEarth{0xFF1E2410, 0xFF8AAE3C, 0xFFE2D79A};
constexpr Palette kBlood{0xFF2E0A10, 0xFFC8283C, 0xFFFF9AA0};
constexpr Palette kDeath{0xFF1A1022, 0xFF9A6AC8, 0xFFE0D0F0};
constexpr Palette kStone{0xFF24211E, 0xFFA8A096, 0xFFEEE8DC};
constexpr Palette kHeal{0xFF0E2616, 0xFF4CC870, 0xFFE8FFE0};
constexpr Palette kGold{0xFF2A210E, 0xFFD4A84B, 0xFFFFF0C0};
constexpr Palette kMana{0xFF0C1630, 0xFF4F86E0, 0xFFD6E6FF};
constexpr Palette kShadow{0xFF121226, 0xFF8A8ACC, 0xFFE4E4FF};
constexpr Palette kAir{0xFF10242A, 0xFF9ADCE0, 0xFFFFFFFF};

// Elements without a case of their own share the stone colours, so there is a palette for whatever
// value comes in.
Palette elementPalette(sim::DamageElement element) {
  switch (element) {
    case sim::DamageElement::fire:
      return kFire;
    case sim::DamageElement::ice:
      return kIce;
    case sim::DamageElement::lightning:
      return kLightning;
    case sim::DamageElement::earth:
      return kEarth;
    case sim::DamageElement::blood:
      return kBlood;
    case sim::DamageElement::death:
      return kDeath;
    default:
      return kStone;
  }
}

struct Choice {
  F figure;
  // Used when the spell has no element of its own.
  Palette palette;
};

// The figure of each player spell by id; the tile takes the element's colour
// where the spell has one.
Choice choiceFor(std::int64_t id) {
  // Ids that share a case get the same figure, so only the palette can tell their pictures apart.
  // The palette named here is a fallback, and an element known for the spell normally replaces it
  // in spellArtLookOf.
  switch (id) {
    case 9001:
      return {F::cross, kHeal};
    case 9034:
      return {F::twinCross, kHeal};
    case 9035:
      return {F::leafSwirl, kHeal};
    case 9036:
      return {F::sprouts, kEarth};
    case 9062:
      return {F::wall, kStone};
    case 9071:
      return {F::runeWall, kGold};
    case 9037:
      return {F::rising, kGold};
    case 9038:
      return {F::ankh, kGold};
    case 9039:
      return {F::horn, kGold};
    case 9040:
      return {F::heartPlus, kBlood};
    case 9041:
      return {F::stonePlates, kStone};
    case 9042:
      return {F::dropUp, kBlood};
    case 9043:
      return {F::splash, kBlood};
    case 9044:
      return {F::dropMissile, kBlood};
    case 9045:
      return {F::dropRing, kBlood};
    case 9046:
      return {F::shuriken, kStone};
    case 9054:
      return {F::twinBlades, kStone};
    case 9048:
      return {F::arrow, kIce};
    case 9058:
      return {F::arrowRain, kStone};
    case 9049:
      return {F::leapArc, kStone};
    case 9050:
      return {F::fist, kStone};
    case 9051:
      return {F::pullIn, kStone};
    case 9052:
      return {F::pushOut, kStone};
    case 9053:
      return {F::quiver, kGold};
    case 9070:
      return {F::sharpArrow, kAir};
    case 9072:
      return {F::trapJaws, kStone};
    case 9059:
      return {F::portal, kDeath};
    case 9002:
    case 9014:
    case 9015:
    case 9016:
    case 9017:
    case 9018:
    case 9019:
      return {F::comet, kStone};
    case 9003:
    case 9020:
    case 9021:
    case 9022:
    case 9023:
    case 9024:
    case 9025:
      return {F::ball, kStone};
    case 9004:
      return {F::skull, kDeath};
    case 9026:
    case 9028:
    case 9029:
      return {F::wave, kStone};
    case 9030:
      return {F::flames, kFire};
    case 9055:
      return {F::burningGround, kFire};
    case 9069:
      return {F::pillar, kFire};
    case 9061:
      return {F::frozenGround, kIce};
    case 9056:
      return {F::drainDrop, kMana};
    case 9057:
    case 9063:
    case 9064:
    case 9065:
    case 9066:
    case 9067:
    case 9068:
      return {F::cone, kStone};
    case 9031:
      return {F::bubble, kMana};
    case 9032:
      return {F::moonDash, kShadow};
    case 9033:
      return {F::eye, kShadow};
    case 9005:
      return {F::chevrons, kGold};
    case 9006:
      return {F::tripleChevrons, kGold};
    case 9007:
      return {F::smallSun, kGold};
    case 9047:
      return {F::sun, kGold};
    case 9008:
      return {F::chainBolt, kLightning};
    case 9009:
      return {F::bolt, kLightning};
    case 9010:
      return {F::heartDrain, kBlood};
    case 9060:
      return {F::wisp, kDeath};
    case 9011:
      return {F::tree, kEarth};
    case 9012:
      return {F::hail, kIce};
    case 9013:
      return {F::rock, kEarth};
    // An id that is not listed still gets a picture, a ball in gold unless its element recolours
    // it.
    default:
      return {F::ball, kGold};
  }
}

// Draws in a unit square laid over the picture's box, so each figure is
// written once in fractions of the tile.
class Brush {
 public:
  // The box and the look are copied but the canvas is held by reference, so a Brush must not
  // outlive its canvas.
  Brush(Canvas& canvas, const Rect& box, const SpellArtLook& look) : _canvas(canvas), _box(box), _look(look) {}

  // u runs left to right and v top to bottom, with 0 and 1 on the box's edges: in a 32 by 32 box
  // at the origin, at(0.5, 0.25) is (16, 8). Nothing is clamped, so a value outside 0 to 1 lands
  // outside the box.
  [[nodiscard]] Vector2 at(double u, double v) const {
    return {_box.left + u * _box.width(), _box.top + v * _box.height()};
  }
  // Lengths follow the shorter side, so circles stay round and strokes keep one width in a box
  // that is not square, while positions from at() stretch with it. The proportions between the two
  // hold only in a square box.
  [[nodiscard]] double len(double u) const { return u * std::min(_box.width(), _box.height()); }
  [[nodiscard]] const SpellArtLook& look() const { return _look; }

  void rect(double l, double t, double r, double b, std::uint32_t argb, double alpha = 1) const {
    _canvas.drawRect(Rect::fromLTRB(at(l, t).x, at(l, t).y, at(r, b).x, at(r, b).y), fill(argb, alpha));
  }
  void disc(double u, double v, double r, std::uint32_t argb, double alpha = 1) const {
    _canvas.drawCircle(at(u, v), len(r), fill(argb, alpha));
  }
  void ring(double u, double v, double r, double width, std::uint32_t argb, double alpha = 1) const {
    _canvas.drawCircle(at(u, v), len(r), stroke(argb, width, alpha));
  }
  void line(double u1, double v1, double u2, double v2, double width, std::uint32_t argb) const {
    _canvas.drawLine(at(u1, v1), at(u2, v2), stroke(argb, width, 1));
  }
  // A chain of separate strokes, left open at the end. They are drawn at full alpha, so the
  // overlap at a joint does not show with opaque colours.
  void path(std::initializer_list<std::pair<double, double>> points, double width, std::uint32_t argb) const {
    const std::vector<std::pair<double, double>> p(points);
    // Starting at 1 pairs each point with the one before it; an empty list or a single point draws
    // nothing.
    for (std::size_t i = 1; i < p.size(); ++i)
      line(p[i - 1].first, p[i - 1].second, p[i].first, p[i].second, width, argb);
  }
  void polygon(std::initializer_list<std::pair<double, double>> points, std::uint32_t argb) const {
    polygon(std::vector<std::pair<double, double>>(points), argb);
  }
  void polygon(const std::vector<std::pair<double, double>>& points, std::uint32_t argb) const {
    std::vector<Vector2> out;
    out.reserve(points.size());
    for (const auto& [u, v] : points) out.push_back(at(u, v));
    _canvas.drawPolygon(out, fill(argb, 1));
  }
  // A drop hanging from its point at (u, top) down to a round belly.
  void drop(double u, double top, double r, std::uint32_t argb) const {
    // The belly's bottom is at top + 3.2 r: a drop with top 0.3 and r 0.2 has its centre at 0.74
    // and ends at 0.94.
    const double belly = top + 2.2 * r;
    disc(u, belly, r, argb);
    // The lower corners lie about one radius from the belly's centre (0.92 and 0.4 give 1.003), so
    // the straight sides run into the circle without a visible step.
    polygon({{u, top}, {u + r * 0.92, belly - r * 0.4}, {u - r * 0.92, belly - r * 0.4}}, argb);
  }
  // v is the height of the two lobes' centres, not of the whole heart, which reaches from v - 0.56
  // r down to v + 1.3 r.
  void heart(double u, double v, double r, std::uint32_t argb) const {
    disc(u - r * 0.5, v, r * 0.56, argb);
    disc(u + r * 0.5, v, r * 0.56, argb);
    polygon({{u - r * 1.04, v + r * 0.14}, {u + r * 1.04, v + r * 0.14}, {u, v + r * 1.3}}, argb);
  }
  // r is half the length of each bar and width its full thickness. The centre is painted twice,
  // which leaves no mark while the colour is opaque.
  void plus(double u, double v, double r, double width, std::uint32_t argb) const {
    rect(u - width / 2, v - r, u + width / 2, v + r, argb);
    rect(u - r, v - width / 2, u + r, v + width / 2, argb);
  }
  // An arrow's head at (u, v) pointing along (du, dv).
  void arrowHead(double u, double v, double du, double dv, double size, std::uint32_t argb) const {
    // Scaling to length 1 lets callers pass a direction of whatever length, but it must not be (0,
    // 0), which would divide by zero.
    const double n = std::hypot(du, dv);
    du /= n;
    dv /= n;
    // The back corners lie one size behind the tip and 0.6 of it to either side, along the
    // direction turned by a quarter. The head of the rising arrow, at (0.5, 0.38) pointing up with
    // size 0.16, has them at (0.596, 0.54) and (0.404, 0.54).
    polygon({{u, v},
             {u - du * size - dv * size * 0.6, v - dv * size + du * size * 0.6},
             {u - du * size + dv * size * 0.6, v - dv * size - du * size * 0.6}},
            argb);
  }
  // The two ends must differ, since the shaft's direction is divided by their distance.
  void arrow(double u1, double v1, double u2, double v2, double width, std::uint32_t argb) const {
    const double du = u2 - u1;
    const double dv = v2 - v1;
    const double n = std::hypot(du, dv);
    // The cap at 45% of the length leaves short arrows a shaft: those of pullIn are 0.24 long and
    // get a head of 0.108 instead of 0.16.
    const double head = std::min(0.16, n * 0.45);
    // The shaft stops 0.8 of a head before the tip, which is inside the head. Run to the tip, its
    // blunt end would show past the point; stopped a full head short, it would only just touch.
    line(u1, v1, u2 - du / n * head * 0.8, v2 - dv / n * head * 0.8, width, argb);
    arrowHead(u2, v2, du, dv, head, argb);
  }
  // Grows upward from its base line, so the tip is at bottom - h: the tallest one in flames
  // reaches 0.88 - 0.74 = 0.14.
  void flame(double u, double bottom, double w, double h, std::uint32_t outer, std::uint32_t inner) const {
    polygon({{u - w / 2, bottom},
             {u - w * 0.42, bottom - h * 0.45},
             {u, bottom - h},
             {u + w * 0.42, bottom - h * 0.45},
             {u + w / 2, bottom}},
            outer);
    // Painted after the body, which would otherwise hide it, from the same base up to 55% of the
    // height.
    polygon({{u - w * 0.22, bottom}, {u, bottom - h * 0.55}, {u + w * 0.22, bottom}}, inner);
  }
  void snowflake(double u, double v, double r, double width, std::uint32_t argb) const {
    // Each line is a full diameter, so three of them 60 degrees apart already make six arms.
    for (int i = 0; i < 3; ++i) {
      const double a = i * std::numbers::pi / 3;
      line(u - r * std::cos(a), v - r * std::sin(a), u + r * std::cos(a), v + r * std::sin(a), width, argb);
    }
  }

 private:
  [[nodiscard]] static Paint fill(std::uint32_t argb, double alpha) {
    Paint p;
    // The alpha handed on is the argument times the colour's own, brought from 0..255 to 0..1: FF
    // at 0.35 gives 0.35, and 80 at 0.5 about 0.25.
    p.color = Color::fromArgb32(argb).withAlpha(alpha * static_cast<double>((argb >> 24) & 0xFF) / 255.0);
    return p;
  }
  [[nodiscard]] Paint stroke(std::uint32_t argb, double width, double alpha) const {
    Paint p = fill(argb, alpha);
    p.style = PaintingStyle::stroke;
    // The floor keeps thin lines visible on small tiles: a width of 0.04 is 0.32 on a tile of 8
    // and is raised to 1, while on a tile of 64 it is 2.56 and stays.
    p.strokeWidth = std::max(1.0, len(width));
    return p;
  }

  Canvas& _canvas;
  Rect _box;
  SpellArtLook _look;
};

// Paints over what the caller has already laid down, and later shapes cover earlier ones, so the
// order of calls within a case matters. A shape in the tile colour reads as a hole in the ink.
// There is no default case: a figure added to the enum without one here would leave a bare tile.
void drawFigure(const Brush& b) {
  const std::uint32_t ink = b.look().figureArgb;
  const std::uint32_t glint = b.look().glintArgb;
  const std::uint32_t tile = b.look().tileArgb;
  constexpr double kPi = std::numbers::pi;
  switch (b.look().figure) {
    case F::cross:
      b.plus(0.5, 0.5, 0.32, 0.2, ink);
      b.plus(0.5, 0.5, 0.2, 0.07, glint);
      return;
    case F::twinCross:
      b.plus(0.38, 0.4, 0.24, 0.15, ink);
      b.plus(0.68, 0.68, 0.17, 0.11, glint);
      return;
    case F::leafSwirl:
      b.polygon({{0.2, 0.82}, {0.3, 0.4}, {0.8, 0.18}, {0.7, 0.6}}, ink);
      b.line(0.2, 0.82, 0.72, 0.3, 0.05, tile);
      b.disc(0.74, 0.76, 0.06, glint);
      b.disc(0.86, 0.62, 0.04, glint);
      return;
    case F::sprouts:
      for (const double u : {0.26, 0.5, 0.74}) {
        // The exact comparison holds because 0.5 is the same literal in the list; it makes the
        // middle shoot the tallest.
        const double top = u == 0.5 ? 0.22 : 0.4;
        b.line(u, 0.86, u, top, 0.07, ink);
        b.polygon({{u, top + 0.1}, {u + 0.16, top - 0.02}, {u + 0.02, top - 0.06}}, glint);
      }
      b.rect(0.12, 0.84, 0.88, 0.9, ink);
      return;
    case F::wall:
    case F::runeWall: {
      // The rune wall starts lower to leave room for the rune above it, so its three rows are
      // about 0.127 high against 0.207 in the plain wall.
      const double top = b.look().figure == F::wall ? 0.22 : 0.46;
      const double row = (0.84 - top) / 3;
      for (int r = 0; r < 3; ++r) {
        const double t = top + r * row;
        // The middle row moves left by 0.12, half of the 0.24 between bricks, so its joints fall
        // between those of its neighbours.
        const double shift = r % 2 == 0 ? 0 : 0.12;
        for (double l = 0.14 - shift; l < 0.86; l += 0.24) {
          // Bricks are 0.2 wide and trimmed to the wall's sides. The middle row's first one starts
          // from l = 0.02 and would span 0.04 to 0.24, but is drawn from 0.14.
          b.rect(std::max(0.14, l + 0.02), t + 0.02, std::min(0.86, l + 0.22), t + row - 0.02, ink);
        }
      }
      if (b.look().figure == F::runeWall) {
        b.polygon({{0.5, 0.1}, {0.64, 0.26}, {0.5, 0.42}, {0.36, 0.26}}, glint);
        b.line(0.5, 0.16, 0.5, 0.36, 0.05, tile);
      }
      return;
    }
    case F::rising:
      b.ring(0.5, 0.2, 0.14, 0.05, glint);
      b.arrow(0.5, 0.88, 0.5, 0.38, 0.14, ink);
      b.rect(0.22, 0.82, 0.78, 0.88, ink);
      return;
    case F::ankh:
      b.ring(0.5, 0.3, 0.14, 0.09, ink);
      b.rect(0.44, 0.42, 0.56, 0.88, ink);
      b.rect(0.24, 0.48, 0.76, 0.58, ink);
      b.disc(0.5, 0.3, 0.04, glint);
      return;
    case F::horn:
      b.polygon({{0.14, 0.44}, {0.56, 0.3}, {0.56, 0.74}, {0.14, 0.56}}, ink);
      b.rect(0.1, 0.42, 0.16, 0.58, glint);
      b.path({{0.68, 0.3}, {0.74, 0.52}, {0.68, 0.74}}, 0.05, glint);
      b.path({{0.8, 0.22}, {0.88, 0.52}, {0.8, 0.82}}, 0.05, glint);
      return;
    case F::heartPlus:
      b.heart(0.5, 0.42, 0.32, ink);
      b.plus(0.5, 0.5, 0.13, 0.06, glint);
      return;
    case F::stonePlates:
      b.polygon({{0.5, 0.12}, {0.84, 0.31}, {0.84, 0.69}, {0.5, 0.88}, {0.16, 0.69}, {0.16, 0.31}}, ink);
      // With the line after it, this makes three seams that meet at the centre and split the
      // hexagon into three plates.
      b.path({{0.5, 0.12}, {0.5, 0.5}, {0.84, 0.69}}, 0.04, tile);
      b.line(0.5, 0.5, 0.16, 0.69, 0.04, tile);
      b.disc(0.36, 0.3, 0.05, glint);
      return;
    case F::dropUp:
      b.drop(0.4, 0.3, 0.2, ink);
      b.arrow(0.76, 0.82, 0.76, 0.16, 0.07, glint);
      return;
    case F::splash:
      b.disc(0.5, 0.54, 0.24, ink);
      for (int i = 0; i < 6; ++i) {
        // The extra 0.3 radians turns the ring of six droplets so that none sits level with the
        // centre.
        const double a = i * kPi / 3 + 0.3;
        b.disc(0.5 + 0.36 * std::cos(a), 0.54 + 0.33 * std::sin(a), 0.06, ink);
      }
      b.disc(0.42, 0.46, 0.07, glint);
      return;
    case F::dropMissile:
      b.line(0.12, 0.5, 0.44, 0.5, 0.05, glint);
      b.line(0.18, 0.36, 0.44, 0.42, 0.04, glint);
      b.line(0.18, 0.64, 0.44, 0.58, 0.04, glint);
      b.disc(0.6, 0.5, 0.18, ink);
      b.polygon({{0.9, 0.5}, {0.66, 0.34}, {0.66, 0.66}}, ink);
      return;
    case F::dropRing:
      b.ring(0.5, 0.5, 0.3, 0.06, ink);
      for (int i = 0; i < 4; ++i) {
        // Starting at -45 degrees puts the four drops on the diagonals.
        const double a = i * kPi / 2 - kPi / 4;
        // drop() takes the height of its point, not its middle. Each drop here is 0.224 tall, so
        // lifting it by 0.13 roughly centres it on the ring.
        b.drop(0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a) - 0.13, 0.07, glint);
      }
      return;
    case F::shuriken:
      b.polygon(
          {{0.5, 0.1}, {0.58, 0.42}, {0.9, 0.5}, {0.58, 0.58}, {0.5, 0.9}, {0.42, 0.58}, {0.1, 0.5}, {0.42, 0.42}},
          ink);
      b.disc(0.5, 0.5, 0.07, tile);
      return;
    case F::twinBlades:
      b.line(0.18, 0.82, 0.8, 0.2, 0.08, ink);
      b.line(0.82, 0.82, 0.2, 0.2, 0.08, glint);
      b.line(0.2, 0.6, 0.4, 0.8, 0.06, ink);
      b.line(0.6, 0.8, 0.8, 0.6, 0.06, glint);
      return;
    case F::arrow:
      b.arrow(0.18, 0.82, 0.84, 0.16, 0.07, ink);
      b.line(0.18, 0.82, 0.12, 0.66, 0.05, glint);
      b.line(0.18, 0.82, 0.34, 0.88, 0.05, glint);
      return;
    case F::arrowRain:
      for (const double u : {0.26, 0.5, 0.74}) {
        const double top = u == 0.5 ? 0.1 : 0.22;
        // The tips end at 0.66 in the middle and 0.78 at the sides, above the ground line at 0.86.
        b.arrow(u, top, u, top + 0.56, 0.06, ink);
      }
      b.rect(0.1, 0.86, 0.9, 0.9, glint);
      return;
    case F::leapArc:
      b.path({{0.14, 0.78}, {0.24, 0.48}, {0.4, 0.3}, {0.6, 0.3}, {0.74, 0.46}}, 0.07, ink);
      // path() adds no head, so the tip and its downward slant are given by hand; arrowHead brings
      // (0.3, 0.7) to length 1.
      b.arrowHead(0.84, 0.72, 0.3, 0.7, 0.18, ink);
      b.line(0.74, 0.46, 0.8, 0.62, 0.07, ink);
      b.rect(0.08, 0.84, 0.92, 0.9, glint);
      return;
    case F::fist:
      b.rect(0.26, 0.2, 0.74, 0.58, ink);
      // The discs stick out 0.04 above the fist's top edge at 0.2 and so round it into knuckles.
      for (const double u : {0.32, 0.44, 0.56, 0.68}) b.disc(u, 0.22, 0.06, ink);
      b.rect(0.3, 0.3, 0.7, 0.32, tile);
      b.path({{0.5, 0.66}, {0.42, 0.76}, {0.5, 0.88}}, 0.04, glint);
      b.path({{0.3, 0.66}, {0.18, 0.84}}, 0.04, glint);
      b.path({{0.7, 0.66}, {0.82, 0.84}}, 0.04, glint);
      return;
    case F::pullIn:
    case F::pushOut: {
      b.disc(0.5, 0.5, 0.12, glint);
      const bool in = b.look().figure == F::pullIn;
      for (int i = 0; i < 4; ++i) {
        // The quarter-pi start sets the arrows on the diagonals. Their inner ends, 0.2 from the
        // centre, stay clear of the disc of radius 0.12, and swapping the two ends is all that
        // separates pulling from pushing.
        const double a = i * kPi / 2 + kPi / 4;
        const double inner = 0.2;
        const double outer = 0.44;
        const double c = std::cos(a);
        const double s = std::sin(a);
        if (in) {
          b.arrow(0.5 + outer * c, 0.5 + outer * s, 0.5 + inner * c, 0.5 + inner * s, 0.06, ink);
        } else {
          b.arrow(0.5 + inner * c, 0.5 + inner * s, 0.5 + outer * c, 0.5 + outer * s, 0.06, ink);
        }
      }
      return;
    }
    case F::quiver:
      b.polygon({{0.3, 0.36}, {0.56, 0.3}, {0.7, 0.86}, {0.44, 0.9}}, ink);
      for (const double u : {0.34, 0.46, 0.58}) b.arrow(u + 0.02, 0.4, u - 0.06, 0.1, 0.04, glint);
      return;
    case F::sharpArrow:
      b.arrow(0.1, 0.5, 0.78, 0.5, 0.07, ink);
      b.line(0.1, 0.5, 0.04, 0.38, 0.04, ink);
      b.line(0.1, 0.5, 0.04, 0.62, 0.04, ink);
      b.line(0.84, 0.3, 0.84, 0.7, 0.04, glint);
      b.line(0.66, 0.5, 0.98, 0.5, 0.03, glint);
      return;
    case F::trapJaws:
      b.rect(0.12, 0.76, 0.88, 0.84, ink);
      for (int i = 0; i < 5; ++i) {
        // Five teeth of 0.145 run from 0.14 to 0.865, nearly the width of the bars. Lower tips at
        // 0.5 and upper tips at 0.44 leave the jaws slightly open.
        const double l = 0.14 + i * 0.145;
        b.polygon({{l, 0.76}, {l + 0.145, 0.76}, {l + 0.0725, 0.5}}, ink);
        b.polygon({{l, 0.2}, {l + 0.145, 0.2}, {l + 0.0725, 0.44}}, glint);
      }
      b.rect(0.12, 0.16, 0.88, 0.22, glint);
      return;
    case F::portal:
      b.ring(0.5, 0.5, 0.36, 0.06, ink);
      b.ring(0.5, 0.5, 0.24, 0.05, ink);
      b.ring(0.5, 0.5, 0.12, 0.05, glint);
      b.disc(0.5, 0.5, 0.04, glint);
      return;
    case F::comet:
      b.polygon({{0.12, 0.88}, {0.5, 0.38}, {0.64, 0.52}}, ink);
      b.disc(0.62, 0.38, 0.2, ink);
      b.disc(0.56, 0.32, 0.07, glint);
      return;
    case F::ball:
      b.ring(0.5, 0.5, 0.4, 0.04, ink, 0.7);
      b.disc(0.5, 0.5, 0.3, ink);
      b.disc(0.4, 0.4, 0.1, glint);
      return;
    case F::skull:
      b.disc(0.5, 0.42, 0.3, ink);
      b.rect(0.32, 0.56, 0.68, 0.84, ink);
      b.disc(0.38, 0.46, 0.08, tile);
      b.disc(0.62, 0.46, 0.08, tile);
      for (const double u : {0.42, 0.5, 0.58}) b.rect(u - 0.015, 0.7, u + 0.015, 0.84, tile);
      return;
    case F::wave:
      for (int i = 0; i < 3; ++i) {
        // The radii are 0.18, 0.32 and 0.46. Five points stand in for each curve, and the largest
        // reaches u = 0.58 and spans v from 0.04 to 0.96, just inside the tile.
        const double r = 0.18 + i * 0.14;
        b.path({{0.12 + r * 0.5, 0.5 - r},
                {0.12 + r * 0.9, 0.5 - r * 0.45},
                {0.12 + r, 0.5},
                {0.12 + r * 0.9, 0.5 + r * 0.45},
                {0.12 + r * 0.5, 0.5 + r}},
               0.07, i == 1 ? glint : ink);
      }
      b.disc(0.14, 0.5, 0.07, glint);
      return;
    case F::flames:
      b.flame(0.28, 0.86, 0.3, 0.5, ink, glint);
      b.flame(0.72, 0.86, 0.3, 0.54, ink, glint);
      // Drawn last so that the tall middle flame stands in front of the two it overlaps.
      b.flame(0.5, 0.88, 0.36, 0.74, ink, glint);
      return;
    case F::burningGround:
      b.rect(0.08, 0.74, 0.92, 0.9, ink, 0.6);
      b.flame(0.28, 0.76, 0.22, 0.38, ink, glint);
      b.flame(0.56, 0.76, 0.22, 0.5, ink, glint);
      b.flame(0.8, 0.76, 0.18, 0.3, ink, glint);
      return;
    case F::pillar:
      b.rect(0.36, 0.4, 0.64, 0.9, ink);
      // The flame's base is 0.04 below the pillar's top, so no gap shows where they meet.
      b.flame(0.5, 0.44, 0.4, 0.36, ink, glint);
      b.rect(0.44, 0.48, 0.56, 0.86, glint, 0.7);
      return;
    case F::frozenGround:
      b.rect(0.08, 0.76, 0.92, 0.9, ink, 0.7);
      b.snowflake(0.5, 0.4, 0.28, 0.07, ink);
      b.disc(0.5, 0.4, 0.06, glint);
      return;
    case F::drainDrop:
      b.drop(0.62, 0.2, 0.2, ink);
      b.arrow(0.42, 0.62, 0.1, 0.62, 0.06, glint);
      b.arrow(0.42, 0.8, 0.16, 0.8, 0.05, glint);
      return;
    case F::cone:
      b.polygon({{0.1, 0.5}, {0.9, 0.16}, {0.9, 0.84}}, ink);
      b.line(0.3, 0.5, 0.82, 0.5, 0.05, glint);
      b.disc(0.1, 0.5, 0.07, glint);
      return;
    case F::bubble:
    case F::frostBubble:
    case F::bark:
      // Bark is a solid disc scored with tile-coloured lines; the two bubbles are a faint disc
      // inside an opaque ring. choiceFor returns neither bark nor frostBubble: they come from
      // presentedFigure.
      if (b.look().figure == F::bark) {
        b.disc(0.5, 0.5, 0.34, ink);
        for (const double u : {0.36, 0.5, 0.64}) b.path({{u, 0.22}, {u + 0.04, 0.5}, {u, 0.78}}, 0.04, tile);
      } else {
        b.disc(0.5, 0.5, 0.34, ink, 0.35);
        b.ring(0.5, 0.5, 0.34, 0.07, ink);
      }
      if (b.look().figure == F::frostBubble) b.snowflake(0.5, 0.5, 0.18, 0.05, glint);
      b.disc(0.38, 0.36, 0.06, glint);
      return;
    case F::moonDash:
      b.disc(0.58, 0.44, 0.26, ink);
      // A second disc in the tile colour, shifted up and to the right, bites the first into a
      // crescent.
      b.disc(0.68, 0.36, 0.22, tile);
      b.line(0.08, 0.66, 0.36, 0.66, 0.05, glint);
      b.line(0.16, 0.78, 0.44, 0.78, 0.05, glint);
      return;
    case F::eye:
      b.polygon({{0.08, 0.5}, {0.3, 0.28}, {0.7, 0.28}, {0.92, 0.5}, {0.7, 0.72}, {0.3, 0.72}}, ink);
      b.disc(0.5, 0.5, 0.17, tile);
      b.disc(0.5, 0.5, 0.08, glint);
      return;
    case F::chevrons:
    case F::tripleChevrons: {
      const int n = b.look().figure == F::chevrons ? 2 : 3;
      const double step = n == 2 ? 0.26 : 0.2;
      // Centres the row, taking 0.1 as about half of a chevron's 0.22 width: two start at 0.5 -
      // 0.13 - 0.1 = 0.27, three at 0.5 - 0.2 - 0.1 = 0.2.
      const double first = 0.5 - step * (n - 1) / 2 - 0.1;
      for (int i = 0; i < n; ++i) {
        const double l = first + i * step;
        b.path({{l, 0.22}, {l + 0.22, 0.5}, {l, 0.78}}, 0.09, i == n - 1 ? glint : ink);
      }
      return;
    }
    case F::smallSun:
    case F::sun: {
      const bool big = b.look().figure == F::sun;
      const double core = big ? 0.22 : 0.15;
      const double reach = big ? 0.44 : 0.32;
      for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        // Rays begin 0.06 beyond the core so that a gap shows: from 0.28 to 0.44 in the big sun,
        // from 0.21 to 0.32 in the small one.
        b.line(0.5 + (core + 0.06) * std::cos(a), 0.5 + (core + 0.06) * std::sin(a), 0.5 + reach * std::cos(a),
               0.5 + reach * std::sin(a), 0.06, ink);
      }
      b.disc(0.5, 0.5, core, ink);
      b.disc(0.5, 0.5, core * 0.5, glint);
      return;
    }
    case F::chainBolt:
      b.path({{0.12, 0.14}, {0.4, 0.4}, {0.3, 0.52}, {0.6, 0.8}}, 0.07, ink);
      b.path({{0.4, 0.4}, {0.76, 0.3}, {0.86, 0.52}}, 0.06, ink);
      // The dots mark the bolt's start and its two ends; the second path forks off at (0.4, 0.4),
      // a corner of the first.
      for (const auto& [u, v] : {std::pair{0.6, 0.8}, std::pair{0.86, 0.52}, std::pair{0.12, 0.14}}) {
        b.disc(u, v, 0.07, glint);
      }
      return;
    case F::bolt:
      b.polygon({{0.58, 0.08}, {0.24, 0.54}, {0.46, 0.54}, {0.36, 0.92}, {0.76, 0.42}, {0.54, 0.42}, {0.66, 0.08}},
                ink);
      b.line(0.56, 0.16, 0.4, 0.44, 0.04, glint);
      return;
    case F::heartDrain:
      b.heart(0.4, 0.36, 0.24, ink);
      b.arrow(0.56, 0.66, 0.88, 0.86, 0.06, glint);
      b.disc(0.3, 0.36, 0.05, glint);
      return;
    case F::wisp:
      b.polygon({{0.56, 0.12}, {0.76, 0.44}, {0.66, 0.62}, {0.46, 0.62}, {0.38, 0.44}}, ink);
      b.disc(0.56, 0.5, 0.14, ink);
      b.disc(0.4, 0.72, 0.08, ink);
      b.disc(0.26, 0.82, 0.05, ink);
      b.disc(0.52, 0.48, 0.05, glint);
      b.disc(0.62, 0.48, 0.05, glint);
      return;
    case F::tree:
      // The trunk goes first so that the crown's side discs overlap its top corners.
      b.rect(0.44, 0.56, 0.56, 0.88, glint);
      b.disc(0.5, 0.34, 0.2, ink);
      b.disc(0.32, 0.5, 0.16, ink);
      b.disc(0.68, 0.5, 0.16, ink);
      return;
    case F::hail:
      b.disc(0.34, 0.34, 0.16, ink);
      b.disc(0.56, 0.28, 0.2, ink);
      b.disc(0.74, 0.38, 0.14, ink);
      // Joins the three discs into one cloud with a mostly level underside near 0.5.
      b.rect(0.2, 0.36, 0.86, 0.5, ink);
      for (const auto& [u, v] :
           {std::pair{0.3, 0.66}, std::pair{0.52, 0.78}, std::pair{0.72, 0.64}, std::pair{0.42, 0.9}}) {
        b.disc(u, v, 0.06, glint);
      }
      return;
    case F::rock:
      b.polygon({{0.2, 0.7}, {0.16, 0.46}, {0.34, 0.24}, {0.62, 0.2}, {0.84, 0.4}, {0.8, 0.7}, {0.56, 0.84}}, ink);
      b.path({{0.44, 0.3}, {0.52, 0.5}, {0.44, 0.68}}, 0.04, tile);
      b.disc(0.32, 0.4, 0.05, glint);
      return;
  }
}

// Ice Shield and Tree Bark Skin are Magic Shield under the names its skills give it.
F presentedFigure(const sim::SpellDef& def, F figure) {
  // Names count only for this one id, so another spell called the same keeps its own figure. The
  // match is exact, and a different name leaves the figure from choiceFor as it is.
  if (def.id != sim::spell_ids::magicShield) return figure;
  if (def.name == "Ice Shield") return F::frostBubble;
  if (def.name == "Tree Bark Skin") return F::bark;
  return figure;
}

// The name is part of the key because presentedFigure goes by it: with the id and size alone, Ice
// Shield and Tree Bark Skin would share whichever picture was drawn first.
std::string artKey(const sim::SpellDef& def, int sourcePixels) {
  return std::to_string(def.id) + "/" + def.name + "/" + std::to_string(sourcePixels);
}

}  // namespace

// Settles the look in steps that may each override the one before: the id's choice, then the
// element's palette, then the name. The name has to come last, or an element known for the spell
// would recolour the ice and bark shields.
SpellArtLook spellArtLookOf(const sim::SpellDef& def) {
  const Choice choice = choiceFor(def.id);
  Palette palette = choice.palette;
  // Heavy Stone Missile strikes as earth but is thrown stone, and looks it
  // beside Heavy Earth Missile.
  if (const std::optional<sim::DamageElement> element = sim::Spells::elementForSpell(def.id);
      element && def.id != kHeavyStoneMissile) {
    palette = elementPalette(*element);
  }
  F figure = presentedFigure(def, choice.figure);
  if (figure == F::frostBubble) palette = kIce;
  if (figure == F::bark) palette = kEarth;
  return {.figure = figure, .tileArgb = palette.tile, .figureArgb = palette.figure, .glintArgb = palette.glint};
}

void paintSpellArt(Canvas& canvas, const sim::SpellDef& def, const Rect& box) {
  // Written as a negated "greater than" so that a NaN size is turned away along with zero and
  // negative ones.
  if (!(box.width() > 0) || !(box.height() > 0)) return;
  const SpellArtLook look = spellArtLookOf(def);
  const Brush b(canvas, box, look);
  // The tile with a darker rim and a glow of the figure's colour behind it.
  b.rect(0, 0, 1, 1, 0xFF0A0806);
  // The inset leaves the dark rectangle beneath visible as the rim, about 1.3 pixels wide on a
  // tile of 32.
  b.rect(0.04, 0.04, 0.96, 0.96, look.tileArgb);
  // Laid down before the figure and at low alpha, so it only tints the ground. Holes cut later in
  // the plain tile colour do not carry this tint.
  b.disc(0.5, 0.5, 0.4, look.figureArgb, 0.16);
  drawFigure(b);
}

// Returns null when the backend gives no picture at once, so callers need something to show
// instead. A picture that was drawn stays in the map and is shared with each caller that asks for
// it again.
std::shared_ptr<engine::Image> spellArtImage(const sim::SpellDef& def, int sourcePixels) {
  struct Kept {
    std::unordered_map<std::string, std::shared_ptr<engine::Image>> images;
    // The backend that could not draw them: asked again only once another is installed.
    const engine::RasterBackend* failed = nullptr;
  };
  static Kept kept;
  // The clamped side also goes into the key, so requests for 4 and 8 share one picture, as do 64
  // and 200. The image may therefore differ from the size asked for.
  const int side = std::clamp(sourcePixels, 8, 64);
  const std::string key = artKey(def, side);
  // Looked up before the failed backend is checked, so pictures already drawn stay available after
  // a failure.
  if (const auto it = kept.images.find(key); it != kept.images.end()) return it->second;
  engine::RasterBackend& raster = engine::Quarry::raster();
  // One failure stops new drawing for all spells, not just this one, until the Quarry hands out a
  // different backend. The kept pointer is only compared, never followed.
  if (&raster == kept.failed) return nullptr;
  engine::ImageFuture f =
      raster.rasterize(side, side, [&](Canvas& c) { paintSpellArt(c, def, Rect::fromLTWH(0, 0, side, side)); });
  // Nothing here waits, so a future still pending counts as a failure, like an error or a null
  // image. The order of the tests matters: value() is read only once the future is done and free
  // of error.
  if (!f.isDone() || f.hasError() || f.value() == nullptr) {
    kept.failed = &raster;
    return nullptr;
  }
  // Only a finished picture is stored, so a key that failed can still be drawn once another
  // backend is in place.
  kept.images.emplace(key, f.value());
  return f.value();
}

}  // namespace quill::client
