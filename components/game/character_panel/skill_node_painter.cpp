/*
 * Paints one node of the skill tree from a set of arguments, and works out the places and colours
 * of the texts that go with it without drawing them. The node's state picks the colours, its kind
 * the outline and radius. `t` drives the pulse and the turning rings, and `f` the flash after a
 * point is spent. paint lays its parts from back to front, so their order decides what covers
 * what. paint and paintPill add the origin of the node's box, while pillRect and titleTopLeft
 * answer in the box's own coordinates.
 */
#include "components/game/character_panel/skill_node_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/character_panel/skill_glyphs.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Rect;
using engine::Vector2;
constexpr double kPi = std::numbers::pi;
// The node's centre in its 64 x 80 box.
constexpr Vector2 kCentre{32, 32};

// Scales the alpha the colour already has instead of replacing it, and keeps the other three
// channels. Opaque black at 0.45 becomes 114.75, rounded to 115.
std::uint32_t withAlpha(std::uint32_t argb, double alpha) {
  const double a = ((argb >> 24) & 0xFF) * std::clamp(alpha, 0.0, 1.0);
  return (argb & 0xFFFFFFu) | (static_cast<std::uint32_t>(std::lround(a)) << 24);
}

// A closed outline stroked with round joins: the canvas's stroke, and at a
// full alpha a disc at each corner to round it (a see-through edge keeps
// plain corners rather than doubling its alpha there).
void strokeClosed(Canvas& canvas, const std::vector<Vector2>& shape, double width, std::uint32_t argb, bool isCircle,
                  Vector2 centre, double radius) {
  // A circle is stroked as such; its 48-sided polygon would need a disc at every corner.
  if (isCircle) {
    canvas.drawCircle(centre, radius, engine::strokeOf(argb, width));
    return;
  }
  canvas.drawPolygon(shape, engine::strokeOf(argb, width));
  if ((argb >> 24) == 0xFF) {
    for (const Vector2 p : shape) canvas.drawCircle(p, width / 2, engine::fillOf(argb));
  }
}

// Arcs around a centre, drawn as short straight pieces.
void strokeArc(Canvas& canvas, Vector2 c, double radius, double from, double sweep, const engine::Paint& paint) {
  // Six pieces suit the short arcs used here: 20 degrees gives pieces of about 3.3 degrees. A much
  // longer sweep would show its corners.
  constexpr int kSteps = 6;
  Vector2 last(c.x + radius * std::cos(from), c.y + radius * std::sin(from));
  for (int i = 1; i <= kSteps; ++i) {
    const double a = from + sweep * i / kSteps;
    const Vector2 next(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
    canvas.drawLine(last, next, paint);
    last = next;
  }
}

// The middle stop sits at t = 0.5, so t = 0.75 is halfway between the second and third colours.
// Values outside 0 to 1 take the end colours.
std::uint32_t stopAt(const std::array<std::uint32_t, 3>& stops, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t < 0.5 ? lerpArgb(stops[0], stops[1], t / 0.5) : lerpArgb(stops[1], stops[2], (t - 0.5) / 0.5);
}

// How much of a Gaussian blur's edge is left at distance d from the centre: 0.5 at the radius,
// almost 1 three sigmas inside it and about 0.001 three sigmas outside. It treats the rim as a
// straight edge. Sigma must be above zero, which paintBlurredDisc checks first.
double blurredEdge(double d, double radius, double sigma) {
  return 0.5 * std::erfc((d - radius) / (sigma * std::numbers::sqrt2));
}

}  // namespace

std::vector<Vector2> NodeVisual::_polygon(Vector2 centre, int count, double radius, double start) {
  std::vector<Vector2> out;
  // Without the max, a negative count would turn into a huge unsigned size; with it the result is
  // just empty.
  out.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int k = 0; k < count; ++k) {
    const double a = start + 2 * kPi * k / count;
    out.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
  }
  return out;
}

// With -pi/2 as the start, the first corner points up, which makes the core a hexagon on its tip
// and the notable a diamond. The 48 sides of a minor node pass for a circle.
std::vector<Vector2> NodeVisual::shapeOf(sim::SkillNodeKind kind, Vector2 centre, double radius) {
  switch (kind) {
    case sim::SkillNodeKind::core:
      return _polygon(centre, 6, radius, -kPi / 2);
    case sim::SkillNodeKind::minor:
      return _polygon(centre, 48, radius, 0);
    case sim::SkillNodeKind::notable:
      return _polygon(centre, 4, radius, -kPi / 2);
    case sim::SkillNodeKind::keystone: {
      std::vector<Vector2> out;
      // Sixteen corners, 22.5 degrees apart, alternate between the full radius and 0.82 of it: a
      // star with eight blunt points.
      for (int k = 0; k < 16; ++k) {
        const double a = k * kPi / 8 - kPi / 2;
        const double d = k % 2 == 0 ? radius : 0.82 * radius;
        out.emplace_back(centre.x + d * std::cos(a), centre.y + d * std::sin(a));
      }
      return out;
    }
  }
  return _polygon(centre, 48, radius, 0);
}

// The cubic Bezier timing curve (0.215, 0.61, 0.355, 1). The input is the curve's x, not its
// parameter s, so s is searched for first and y is then read at it. For example s = 0.5 gives x =
// 0.339 and y = 0.729, so a third of the way in time is already about 73% of the movement. NaN
// fails the first test and returns 0.
double easeOutCubic(double x) {
  if (!(x > 0)) return 0;
  if (x >= 1) return 1;
  constexpr double x1 = 0.215, y1 = 0.61, x2 = 0.355, y2 = 1;
  // One coordinate of the curve. The end points are fixed at 0 and 1, so the first term drops out
  // and the last is plain s cubed.
  const auto bezier = [](double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  // The curve's x rises with s: halve the interval until it meets x.
  double lo = 0, hi = 1;
  // Forty halvings leave an interval of 2^-40, far finer than can be seen in the flash.
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (bezier(x1, x2, mid) < x ? lo : hi) = mid;
  }
  return bezier(y1, y2, (lo + hi) / 2);
}

void paintBlurredDisc(Canvas& canvas, Vector2 centre, double radius, double sigma, std::uint32_t argb, double alpha) {
  if (!(alpha > 0) || !(radius > 0)) return;
  if (!(sigma > 0)) {
    canvas.drawCircle(centre, radius, engine::fillOf(argb, alpha));
    return;
  }
  // Discs from the blur's outer reach inwards; each adds what the edge's
  // alpha gains between it and the next, over what those outside it laid.
  constexpr int kRings = 14;
  // Three sigmas either side of the rim hold nearly the whole fade; the inner reach stops at 0
  // when the disc is smaller than the blur. Radius 30 with sigma 9 gives rings from 57 down to 3.
  const double outer = radius + 3 * sigma;
  const double inner = std::max(0.0, radius - 3 * sigma);
  const double step = (outer - inner) / kRings;
  double laid = 0;
  for (int i = 0; i < kRings; ++i) {
    const double rho = outer - i * step;
    // Sampled in the middle of the ring, between this disc's edge and the next one's.
    const double target = alpha * blurredEdge(rho - step / 2, radius, sigma);
    // A ring that adds nothing is skipped. This also keeps the division below sound: `laid` never
    // exceeds `alpha`, so it stays under 1 for any alpha below 1.
    if (target <= laid) continue;
    // Solves laid + a * (1 - laid) = target for the disc's own alpha. With 0.2 laid and 0.4
    // wanted, a = 1 - 0.6 / 0.8 = 0.25, and 0.2 + 0.25 * 0.8 is 0.4.
    const double a = 1 - (1 - target) / (1 - laid);
    canvas.drawCircle(centre, rho, engine::fillOf(argb | 0xFF000000u, a));
    laid = target;
  }
}

// Reads the node at once for its radius, so args.node must not be null; the other methods follow
// the pointer unchecked as well.
NodePainter::NodePainter(const Args& args) : _a(args), _r(skillNodeRadius(args.node->kind)) {}

double NodePainter::pulse() const {
  // Stays within 0 to 1 and beats twice while t goes from 0 to 1: full at t = 0.125, lowest at
  // 0.375. Since it spans whole periods, it does not jump when t starts over.
  return std::sin(4 * kPi * _a.t) * 0.5 + 0.5;
}

double NodePainter::glowAlpha() const {
  const NodeState s = _a.state;
  if (s != NodeState::open && s != NodeState::learned && s != NodeState::growing && s != NodeState::complete) return 0;
  const double a = s == NodeState::complete ? 0.55 : (s == NodeState::learned || s == NodeState::growing) ? 0.42 : 0;
  const double b = s == NodeState::open || s == NodeState::growing ? pulse() * 0.3 + 0.22 : 0;
  // A growing node has both glows and shows the stronger: the steady 0.42, until the pulse passes
  // two thirds and lifts the other above it, up to 0.52.
  return std::max(a, b);
}

// From the lit spot outwards. paint also uses the last colour as the base of the whole body.
std::array<std::uint32_t, 3> NodePainter::bodyColors() const {
  const std::uint32_t c = _a.color;
  switch (_a.state) {
    case NodeState::learned:
    case NodeState::growing:
    case NodeState::complete:
      return {lightenArgb(c, 0.32), c, darkenArgb(c, 0.55)};
    case NodeState::open:
    case NodeState::waiting:
      return {0xFF3A2C22, 0xFF241B15, 0xFF140F0C};
    case NodeState::locked:
      return {0xFF241C16, 0xFF19130F, 0xFF0F0B09};
    case NodeState::forsaken:
      return {0xFF191513, 0xFF120F0D, 0xFF0C0A09};
  }
  return {0xFF241C16, 0xFF19130F, 0xFF0F0B09};
}

std::uint32_t NodePainter::edgeColor() const {
  const std::uint32_t c = _a.color;
  switch (_a.state) {
    case NodeState::complete:
      return lightenArgb(c, 0.6);
    case NodeState::learned:
    case NodeState::growing:
      return lightenArgb(c, 0.4);
    case NodeState::open:
      return lerpArgb(c, lightenArgb(c, 0.5), pulse());
    case NodeState::waiting:
      // The see-through edge makes strokeClosed leave out its corner discs.
      return withAlpha(c, 0.75);
    case NodeState::locked:
      return 0xFF55443A;
    case NodeState::forsaken:
      return 0xFF30271F;
  }
  return 0xFF55443A;
}

std::uint32_t NodePainter::glyphColor() const {
  switch (_a.state) {
    case NodeState::learned:
    case NodeState::growing:
    case NodeState::complete:
      return 0xFFFFF6E0;
    case NodeState::open:
      return lightenArgb(_a.color, 0.35);
    case NodeState::waiting:
      return withAlpha(lightenArgb(_a.color, 0.1), 0.85);
    case NodeState::locked:
      return 0xFF77665A;
    case NodeState::forsaken:
      return 0xFF453B33;
  }
  return 0xFF77665A;
}

void NodePainter::paint(Canvas& canvas, Vector2 origin) const {
  const sim::SkillNode& node = *_a.node;
  const Vector2 c = origin + kCentre;
  const double r = _r;
  const bool isCircle = node.kind == sim::SkillNodeKind::minor;
  // 1. The glow.
  paintBlurredDisc(canvas, c, r + 9, 9, _a.color, glowAlpha());
  // 2. The body, lit from the upper left: the shape laid apart, then the
  // gradient's rings laid only where the shape is.
  const std::vector<Vector2> shape = NodeVisual::shapeOf(node.kind, c, r);
  const std::array<std::uint32_t, 3> stops = bodyColors();
  {
    engine::Paint lay;
    lay.color = engine::Color::white();
    // The bands below are blended with srcATop, which paints only where something already lies. In
    // a layer of its own that is just the shape; straight on the canvas, the bands would also
    // colour the background around the node.
    canvas.saveLayer(Rect::fromLTRB(c.x - r - 1, c.y - r - 1, c.x + r + 1, c.y + r + 1), lay);
    canvas.drawPolygon(shape, engine::fillOf(stops[2]));
    const Vector2 light = c - Vector2(0.3 * r, 0.4 * r);
    // The light sits half a radius from the centre, so the farthest point of the body is 1.5r away
    // from it and 1.7r covers the whole shape.
    const double reach = 1.7 * r;
    constexpr int kBands = 18;
    // Largest disc first, so each smaller one leaves only a band of the last showing. Colours are
    // taken mid-band: t runs from 35/36 at the outside to 1/36 at the light.
    for (int i = 0; i < kBands; ++i) {
      const double outer = reach * (kBands - i) / kBands;
      engine::Paint band = engine::fillOf(stopAt(stops, (outer - reach / kBands / 2) / reach));
      band.blendMode = engine::BlendMode::srcATop;
      canvas.drawCircle(light, outer, band);
    }
    canvas.restore();
  }
  // 3. The edge.
  const double edgeWidth = node.kind == sim::SkillNodeKind::keystone ? 2.6 : 2;
  strokeClosed(canvas, shape, edgeWidth, edgeColor(), isCircle, c, r);
  // 4. The inner rim.
  const std::uint32_t rim = withAlpha(0xFF000000, lit() ? 0.35 : 0.5);
  strokeClosed(canvas, NodeVisual::shapeOf(node.kind, c, r - 3.5), 1, rim, isCircle, c, r - 3.5);
  // 5. The glyph, over its shadow when lit.
  const double glyphScale = (node.kind == sim::SkillNodeKind::keystone ? 0.52 : 0.56) * r;
  if (lit()) paintSkillGlyph(canvas, c + Vector2(0, 1), node.icon, withAlpha(0xFF000000, 0.45), glyphScale);
  paintSkillGlyph(canvas, c, node.icon, glyphColor(), glyphScale);
  // 6. The ring of an unlimited node, turning once a life cycle.
  if (!node.maxRank && _a.state != NodeState::forsaken) {
    const engine::Paint ring = engine::strokeOf(edgeColor(), 1.2, 0.7);
    // Eight arcs of 20 degrees with gaps of 25. A full turn is added as t goes from 0 to 1, so the
    // ring meets itself when t starts over.
    for (int k = 0; k < 8; ++k) strokeArc(canvas, c, r + 5, k * kPi / 4 + 2 * kPi * _a.t, kPi / 9, ring);
  }
  // 7. The slash of a path not taken.
  if (_a.state == NodeState::forsaken) {
    const Vector2 a = c + Vector2(-0.55 * r, 0.55 * r);
    const Vector2 b = c + Vector2(0.55 * r, -0.55 * r);
    canvas.drawLine(a, b, engine::strokeOf(0xFF6A3B34, 1.6));
    // Discs of half the line's width give the slash round ends.
    canvas.drawCircle(a, 0.8, engine::fillOf(0xFF6A3B34));
    canvas.drawCircle(b, 0.8, engine::fillOf(0xFF6A3B34));
  }
  // 8. The chosen node's ring, turning the other way.
  if (_a.selected) {
    const engine::Paint ring = engine::strokeOf(0xFFFFE7B0, 1.6);
    for (int k = 0; k < 10; ++k) strokeArc(canvas, c, r + 8, k * kPi / 5 - 2 * kPi * _a.t, kPi / 8, ring);
  }
  // 9. The flash of a point just spent: it grows, thins and fades.
  if (_a.f < 1) {
    const double e = easeOutCubic(_a.f);
    // While f goes from 0 to 1, the radius grows from r + 4 to r + 30, the width shrinks from 3.5
    // to 0.5 and the alpha falls from 1 to 0.
    canvas.drawCircle(c, r + 4 + 26 * e, engine::strokeOf(lightenArgb(_a.color, 0.6), 3 * (1 - e) + 0.5, 1 - e));
  }
}

bool NodePainter::hasPill() const {
  // Only a node with a single rank goes without; an unlimited one has no maxRank and keeps its
  // pill, which then shows the bare count.
  return !(_a.node->maxRank && *_a.node->maxRank == 1);
}

std::string NodePainter::pillText() const {
  if (!_a.node->maxRank) return std::to_string(_a.points);
  return std::to_string(_a.points) + "/" + std::to_string(*_a.node->maxRank);
}

std::uint32_t NodePainter::pillTextColor() const {
  if (lit()) return 0xFFFFF1D0;
  return _a.state == NodeState::forsaken ? 0xFF4D4136 : 0xFFA9967C;
}

Rect NodePainter::pillRect(double textWidth) const {
  // The node's lower edge is at 32 + _r, so this is 4 below it. The pill's middle is 6 further
  // down: at radius 20 it runs from 55.5 to 68.5.
  const double y0 = _r + 36;
  const double w = textWidth + 10;
  return Rect::fromLTWH(kCentre.x - w / 2, y0 + 6 - 6.5, w, 13);
}

void NodePainter::paintPill(Canvas& canvas, Vector2 origin, double textWidth) const {
  const Rect box = pillRect(textWidth);
  const Rect r = Rect::fromLTRB(origin.x + box.left, origin.y + box.top, origin.x + box.right, origin.y + box.bottom);
  // Corners of 7 on a pill 13 high: round ends.
  const double k = std::min(7.0, r.height() / 2);
  std::vector<Vector2> outline;
  // Adds a quarter turn as seven points, 15 degrees apart. The calls must go round in order,
  // because the pill's straight sides are just the joins between one corner's last point and the
  // next one's first.
  const auto corner = [&](Vector2 centre, double from) {
    for (int i = 0; i <= 6; ++i) {
      const double a = from + kPi / 2 * i / 6;
      outline.emplace_back(centre.x + k * std::cos(a), centre.y + k * std::sin(a));
    }
  };
  corner({r.right - k, r.top + k}, -kPi / 2);
  corner({r.right - k, r.bottom - k}, 0);
  corner({r.left + k, r.bottom - k}, kPi / 2);
  corner({r.left + k, r.top + k}, kPi);
  canvas.drawPolygon(outline, engine::fillOf(0xE6120D0A));
  canvas.drawPolygon(outline, lit() ? engine::strokeOf(_a.color, 1, 0.9) : engine::strokeOf(0xFF4A3B2E, 1));
}

double NodePainter::titleTop() const {
  // The pill ends at _r + 48.5, so a title under it starts 2.5 lower; without a pill the title
  // takes the pill's place.
  return _r + 36 + (hasPill() ? 15 : 0);
}

bool NodePainter::hasTitle() const {
  return _a.node->kind == sim::SkillNodeKind::core || _a.node->kind == sim::SkillNodeKind::keystone;
}

std::uint32_t NodePainter::titleColor() const {
  if (_a.node->kind == sim::SkillNodeKind::keystone) {
    if (_a.state == NodeState::forsaken) return 0xFF4D4136;
    return lit() ? 0xFFFFF1D0 : lightenArgb(_a.color, 0.15);
  }
  return lit() ? 0xFFEBD9B4 : 0xFF8C7B66;
}

// `w` and `h` are the measured size of the title. A core other than the root has it beside the
// node, level with the centre and 5 away from the edge, on the left when the right is crowded.
// There x can be negative: radius 26 and width 40 give 32 - 26 - 5 - 40 = -39, outside the node's
// box. Other titles are centred below.
Vector2 NodePainter::titleTopLeft(double w, double h) const {
  if (_a.node->kind == sim::SkillNodeKind::core && !_a.isRoot) {
    const double top = kCentre.y - h / 2;
    return _a.crowdedOnRight ? Vector2(kCentre.x - _r - 5 - w, top) : Vector2(kCentre.x + _r + 5, top);
  }
  return {kCentre.x - w / 2, titleTop()};
}

}  // namespace quill::client
