/*
 * Paints a hand-drawn sea chart with QPainter. paintShipSheet() draws the ocean and then the
 * islands into an image a third of the chart's size, and enlarges that image without smoothing, so
 * each pixel becomes a block of three by three. The irregular shapes come from ChartRandom with
 * seeds fixed per shape or derived from its position, so repainting gives the same picture and
 * only the pulse values move it. The small helpers change the painter's pen and brush freely; the
 * public island, ocean and scroll painters save and restore it around them.
 */
#include "components/game/ship/ship_chart_painters.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <array>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill::client {

namespace {

constexpr double kShipPi = std::numbers::pi;

// fromRgba() keeps the alpha byte, which the plain QColor constructor would drop; the translucent
// inks here depend on it.
QColor argb(std::uint32_t c) {
  return QColor::fromRgba(c);
}

// The colour with its alpha replaced.
QColor at(std::uint32_t c, double alpha) {
  QColor q = argb(c);
  q.setAlphaF(std::clamp(alpha, 0.0, 1.0));
  return q;
}

QPen stroke(const QColor& colour, double width, bool round = false) {
  QPen pen(colour, width);
  pen.setCapStyle(round ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(round ? Qt::RoundJoin : Qt::MiterJoin);
  return pen;
}

// A disc whose edge fades over about two sigmas, as a blurred one would.
void softDisc(QPainter& p, const QPointF& c, double r, const QColor& colour, double sigma) {
  // The colour is solid up to r - sigma and gone at r + 2 * sigma. With r 20 and sigma 10 the
  // gradient reaches 40 and starts to fade at 10 / 40 = 0.25. When r is smaller than sigma the
  // clamp lets the fade start at the centre.
  const double outer = r + 2 * sigma;
  if (outer <= 0) return;
  QRadialGradient g(c, outer);
  QColor clear = colour;
  clear.setAlpha(0);
  g.setColorAt(0, colour);
  g.setColorAt(std::clamp((r - sigma) / outer, 0.0, 1.0), colour);
  g.setColorAt(1, clear);
  // Pen and brush are left changed, so callers that stroke or draw outlines afterwards must set
  // their own again.
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, outer, outer);
}

// Qt applies the last transform first: the point is moved to the origin, scaled, then moved back.
// With the centre at x 100 and a factor of 1.18, x 150 goes to 159 and the centre stays put.
QPainterPath scaledAbout(const QPainterPath& path, const QPointF& c, double f) {
  QTransform t;
  t.translate(c.x(), c.y());
  t.scale(f, f);
  t.translate(-c.x(), -c.y());
  return t.map(path);
}

// The seed fixes the shape of a land's coast. Lands not named here share one seed and therefore
// one outline.
std::uint32_t outlineSeed(std::string_view landId) {
  if (landId == "kemet") return 3;
  if (landId == "niflheim") return 11;
  if (landId == "vozavuzovo") return 17;
  return 5;
}

std::uint32_t tintOf(std::string_view landId) {
  if (landId == "kemet") return 0xFFE2C27E;
  if (landId == "niflheim") return 0xFFDCE3DC;
  if (landId == "vozavuzovo") return 0xFF98A08C;
  return 0xFFA9B57E;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first) {
      path.moveTo(pt);
      first = false;
    } else {
      path.lineTo(pt);
    }
  }
  path.closeSubpath();
  return path;
}

// Draws the land's emblem in offsets that are fractions of r from the centre, with y growing
// downwards. Grey ink for an ash island comes in through the ink argument; the ash flag itself
// only changes the lantern's glow.
void landmark(QPainter& p, std::string_view landId, const QPointF& c, double r, const QColor& ink, bool ash) {
  const QPen outline = stroke(ink, 3, true);
  const QPen thin = stroke(ink, 2, true);
  const QColor light = argb(0xFFF3E4C0);
  if (landId == "kemet") {
    const double base = c.y() + 0.16 * r;
    // Each pair is a sideways offset and a height. With r 100 the first triangle has its base 16
    // below the centre, its tip 18 above it, and runs from 41.2 left to 13.2 right.
    for (const auto& [x, h] : {std::pair{-0.14, 0.34}, std::pair{0.16, 0.24}}) {
      const QPointF apex(c.x() + x * r, c.y() + (0.16 - h) * r);
      const QPainterPath tri =
          polygon({QPointF(c.x() + (x - 0.8 * h) * r, base), apex, QPointF(c.x() + (x + 0.8 * h) * r, base)});
      p.setPen(Qt::NoPen);
      p.fillPath(tri, argb(0xFFD9B46A));
      p.strokePath(tri, outline);
      p.setPen(thin);
      p.drawLine(apex, QPointF(apex.x(), base));
    }
    return;
  }
  if (landId == "niflheim") {
    const double base = c.y() + 0.18 * r;
    for (const auto& [x, h] : {std::pair{-0.16, 0.36}, std::pair{0.14, 0.28}}) {
      const QPointF apex(c.x() + x * r, c.y() + (0.18 - h) * r);
      const QPainterPath peak =
          polygon({QPointF(c.x() + (x - 0.2) * r, base), apex, QPointF(c.x() + (x + 0.2) * r, base)});
      p.fillPath(peak, argb(0xFF9AA79A));
      // The cap begins at 62 percent of the peak's height. The peak is still 0.076 r wide to each
      // side there, so the cap's 0.07 r stays within the slopes.
      const double capY = c.y() + (0.18 - 0.62 * h) * r;
      p.fillPath(polygon({QPointF(c.x() + (x - 0.07) * r, capY), apex, QPointF(c.x() + (x + 0.07) * r, capY)}), light);
      p.strokePath(peak, outline);
    }
    return;
  }
  if (landId == "vozavuzovo") {
    const QPainterPath tower = polygon({QPointF(c.x() - 0.1 * r, c.y() + 0.2 * r), QPointF(c.x() - 0.06 * r, c.y() - 0.2 * r),
                                        QPointF(c.x() + 0.06 * r, c.y() - 0.2 * r), QPointF(c.x() + 0.1 * r, c.y() + 0.2 * r)});
    p.fillPath(tower, light);
    p.setPen(thin);
    for (const double y : {0.08, -0.06}) p.drawLine(QPointF(c.x() - 0.09 * r, c.y() + y * r), QPointF(c.x() + 0.09 * r, c.y() + y * r));
    p.strokePath(tower, outline);
    // The box runs from 0.34 r to 0.18 r above the centre, so it overlaps the tower's top edge at
    // 0.2 r and leaves no gap.
    const QRectF lantern(c.x() - 0.05 * r, c.y() - 0.26 * r - 0.08 * r, 0.1 * r, 0.16 * r);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(lantern);
    softDisc(p, lantern.center(), 0.07 * r, argb(ash ? 0xFF8C8C8C : 0xFF9FD8F0), 3);
    p.setPen(thin);
    p.drawLine(QPointF(c.x() - 0.3 * r, c.y() + 0.22 * r), QPointF(c.x() + 0.3 * r, c.y() + 0.22 * r));
    return;
  }
  // The keep with its beacon.
  const double bw = 0.36 * r;
  const double bh = 0.2 * r;
  const QRectF body(c.x() - bw / 2, c.y() + 0.02 * r - bh / 2, bw, bh);
  p.setPen(outline);
  p.setBrush(light);
  p.drawRect(body);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    // Blocks a fifth of the wall wide, placed every two fifths, cover 0 to 0.2, 0.4 to 0.6 and 0.8
    // to 1 of it, so the outer two end flush with the wall.
    p.fillRect(QRectF(body.left() + i * bw / 2.5, body.top() - 0.06 * r, bw / 5, 0.06 * r), ink);
  }
  const QPointF door(body.center().x(), body.center().y() + 0.06 * r);
  p.fillRect(QRectF(door.x() - 0.05 * r, door.y() - 0.03 * r, 0.1 * r, 0.06 * r), argb(0xFF4A3420));
  const QPointF beacon(body.center().x(), body.top() - 0.12 * r);
  softDisc(p, beacon, 0.07 * r, argb(0xFFE0662A), 3);
  // softDisc() left the pen off, so the bright core gets no outline.
  p.setBrush(argb(0xFFF2A341));
  p.drawEllipse(beacon, 0.035 * r, 0.035 * r);
}

// A point on a quadratic Bézier curve: t 0 gives a, t 1 gives b, and t 0.5 gives a quarter of each
// end plus half of the control point m.
QPointF onCurve(const QPointF& a, const QPointF& m, const QPointF& b, double t) {
  const double u = 1 - t;
  return u * u * a + 2 * u * t * m + t * t * b;
}

void fogBank(QPainter& p, const QPointF& at0, double z) {
  // Seeding from the rounded position keeps a bank's puffs the same from one repaint to the next,
  // while banks at different places usually look different.
  ChartRandom rand(static_cast<std::uint32_t>(std::lround(at0.x()) * 31 + std::lround(at0.y())));
  for (int i = 0; i < 9; ++i) {
    // The order of the next() calls is part of the picture: adding, removing or swapping one
    // changes the puffs that follow.
    const double x = at0.x() + (rand.next() - 0.5) * 1.6 * z;
    const double y = at0.y() + (rand.next() - 0.5) * z;
    const double r = (0.35 + 0.3 * rand.next()) * z;
    softDisc(p, QPointF(x, y), r, at(0xFFEDE6D6, 0.5 + 0.25 * rand.next()), 10);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(argb(0x664A3420), 2.4, true));
  for (const double v : {-0.18, 0.12}) {
    const double y = at0.y() + v * z;
    QPainterPath curl(QPointF(at0.x() - 0.6 * z, y));
    curl.quadTo(QPointF(at0.x() - 0.2 * z, y - 0.18 * z), QPointF(at0.x() + 0.1 * z, y));
    curl.quadTo(QPointF(at0.x() + 0.35 * z, y + 0.16 * z), QPointF(at0.x() + 0.6 * z, y));
    p.drawPath(curl);
  }
}

// k stretches the heights and the width of the humps, but the sideways positions are fixed pixels,
// so a changing k makes the serpent swell in place. A hump rises 8 * k, half the height of its
// control point.
void serpent(QPainter& p, const QPointF& s, double k) {
  const QPen ink = stroke(argb(0xFF4A3420), 3, true);
  for (const double dx : {-22.0, 0.0, 22.0}) {
    QPainterPath hump(QPointF(s.x() + dx - 9 * k, s.y()));
    hump.quadTo(QPointF(s.x() + dx, s.y() - 16 * k), QPointF(s.x() + dx + 9 * k, s.y()));
    hump.closeSubpath();
    p.fillPath(hump, argb(0xFF6E7E5A));
    p.strokePath(hump, ink);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(ink);
  QPainterPath head(QPointF(s.x() + 31, s.y()));
  head.quadTo(QPointF(s.x() + 36, s.y() - 22 * k), QPointF(s.x() + 46, s.y() - 18 * k));
  head.lineTo(QPointF(s.x() + 41, s.y() - 12 * k));
  p.drawPath(head);
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0xFF4A3420));
  p.drawEllipse(QPointF(s.x() + 40, s.y() - 18 * k), 1.4, 1.4);
  p.setBrush(Qt::NoBrush);
  p.setPen(ink);
  QPainterPath tail(QPointF(s.x() - 31, s.y()));
  tail.quadTo(QPointF(s.x() - 38, s.y() - 10 * k), QPointF(s.x() - 44, s.y() - 4 * k));
  p.drawPath(tail);
  // The waterline comes last, so it covers the flat undersides of the humps.
  p.setPen(stroke(argb(0xFF4A3420), 2.4, true));
  p.drawLine(QPointF(s.x() - 48, s.y()), QPointF(s.x() + 50, s.y()));
}

void compassRose(QPainter& p, const QPointF& o, double r) {
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0x55F3E4C0));
  p.drawEllipse(o, 1.05 * r, 1.05 * r);
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(argb(0xFF4A3420), 2.6));
  p.drawEllipse(o, 1.05 * r, 1.05 * r);
  p.setPen(stroke(argb(0xFF4A3420), 2));
  p.drawEllipse(o, 0.92 * r, 0.92 * r);
  for (int i = 0; i < 8; ++i) {
    // Subtracting a quarter turn makes i 0 point up, since y grows downwards; that point is the
    // red one under the N. Even steps are the long points, odd ones reach 0.6 r.
    const double theta = i * kShipPi / 4 - kShipPi / 2;
    const double length = i % 2 == 0 ? r : 0.6 * r;
    const QPointF tip = o + length * QPointF(std::cos(theta), std::sin(theta));
    // A short vector across the point's direction. It splits the point lengthwise into a dark half
    // and a light half that share the line from centre to tip.
    const QPointF n = 0.14 * r * QPointF(std::cos(theta + kShipPi / 2), std::sin(theta + kShipPi / 2));
    p.fillPath(polygon({o, tip, o + n}), argb(i == 0 ? 0xFF8E2A1C : 0xFF4A3420));
    const QPainterPath other = polygon({o, tip, o - n});
    p.fillPath(other, argb(0xFFF3E4C0));
    p.strokePath(other, stroke(argb(0xFF4A3420), 2));
  }
  QFont font(QStringLiteral("Ancient"));
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  const QFontMetricsF metrics(font);
  const QString north = QStringLiteral("N");
  const double width = metrics.horizontalAdvance(north);
  // Places the letter one pixel above the outer ring. drawText() takes the baseline, so the ascent
  // is added to this top below.
  const double top = o.y() - 1.05 * r - metrics.height() - 1;
  p.setPen(argb(0xFF8E2A1C));
  p.drawText(QPointF(o.x() - width / 2, top + metrics.ascent()), north);
}

void ashSmear(QPainter& p, double w, double h) {
  ChartRandom rand(41);
  for (int i = 0; i < 26; ++i) {
    const double x = (0.1 + 0.8 * rand.next()) * w;
    const double y = (0.1 + 0.8 * rand.next()) * h;
    const double r = 10 + 34 * rand.next();
    softDisc(p, QPointF(x, y), r, at(0xFF3C3833, 0.18 + 0.22 * rand.next()), 9);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(argb(0x803C3833), 7, true));
  for (int i = 0; i < 5; ++i) {
    const double y = (0.25 + 0.12 * i) * h;
    // Drawn in separate statements because C++ leaves the order of evaluating call arguments open,
    // and two draws inside the call could swap.
    const double a = rand.next();
    const double b = rand.next();
    p.drawLine(QPointF(0.12 * w, y + 12 * a), QPointF(0.88 * w, y - 12 * b));
  }
}

}  // namespace

double ChartRandom::next() {
  // xorshift32: cheap, and the same picture from the same seed everywhere.
  _state ^= _state << 13;
  _state ^= _state >> 17;
  _state ^= _state << 5;
  // The upper 24 bits divided by 2 to the 24th give a value from 0 up to, but never reaching, 1.
  return static_cast<double>(_state >> 8) / static_cast<double>(1u << 24);
}

QSize shipSheetRaster(const QSizeF& chart) {
  // Rounding up lets the enlarged image cover the whole chart: 400 by 301 becomes 134 by 101,
  // which grows back to 402 by 303.
  return {static_cast<int>(std::ceil(chart.width() / 3)), static_cast<int>(std::ceil(chart.height() / 3))};
}

QPainterPath shipIslandOutline(std::string_view landId, const QPointF& centre, double radius) {
  ChartRandom rand(outlineSeed(landId));
  std::array<QPointF, 13> pts;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double angle = 2 * kShipPi * static_cast<double>(i) / 13;
    const double rho = (0.7 + 0.34 * rand.next()) * radius;
    pts[i] = QPointF(centre.x() + std::cos(angle) * rho, centre.y() + std::sin(angle) * 0.82 * rho);
  }
  QPainterPath path((pts[12] + pts[0]) / 2);
  // The points serve as control points and the curve passes through the middles between them.
  // Neighbouring pieces share their direction there, so the coast has no corners.
  for (std::size_t i = 0; i < pts.size(); ++i) path.quadTo(pts[i], (pts[i] + pts[(i + 1) % 13]) / 2);
  path.closeSubpath();
  return path;
}

std::vector<std::pair<QPointF, QPointF>> shipRouteDashes(const QPointF& a, const QPointF& b) {
  // The control point is moved sideways by 0.18 of the distance. From (0, 0) to (100, 0) it is
  // (50, 18), and the curve bulges 9 at its middle. Swapping the ends bends it to the other side.
  const QPointF m = (a + b) / 2 + 0.18 * QPointF(-(b.y() - a.y()), b.x() - a.x());
  std::vector<std::pair<QPointF, QPointF>> dashes;
  // Fifteen dashes, each a thirtieth of the curve's parameter with an equal gap after it; the last
  // ends at 29/30, just short of b.
  for (int i = 0; i <= 28; i += 2) dashes.emplace_back(onCurve(a, m, b, i / 30.0), onCurve(a, m, b, (i + 1) / 30.0));
  return dashes;
}

void paintShipIsland(QPainter& p, const QRectF& box, std::string_view landId, sim::ShipDestinationStatus status,
                     double pulse, bool readingStyle, bool ashIsland) {
  using S = sim::ShipDestinationStatus;
  const QPointF c = box.center();
  // The coast reaches at most 0.43 * 1.04 * 0.82, about 0.37 of the box width. Even the glow at
  // pulse 1, scaled by 1.22, comes to about 0.45 and stays inside the half box.
  const double r = 0.43 * box.width();
  const QPainterPath coast = scaledAbout(shipIslandOutline(landId, c, r), c, 0.82);
  const QColor tint = argb(ashIsland ? 0xFFB9B5AD : tintOf(landId));
  const QColor ink = argb(ashIsland ? 0xFF6E6A63 : 0xFF4A3420);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  // Painted before the land, so only the part outside the coast shows as a glow.
  if (pulse > 0) p.fillPath(scaledAbout(coast, c, 1.16 + 0.06 * pulse), at(0xFFD4A84B, 0.25 + 0.3 * pulse));
  for (const double f : {1.08, 1.17}) p.strokePath(scaledAbout(coast, c, f), stroke(argb(0x994A3420), 2));
  p.fillPath(coast, tint);
  // The inner save limits the clip to the hatching; without its restore the coast's stroke, the
  // landmark and the flag would be cut at the shoreline.
  p.save();
  p.setClipPath(coast);
  p.setPen(stroke(argb(0x334A3420), 2.4));
  for (double k = -2 * r; k < 2 * r; k += 9) p.drawLine(QPointF(c.x() + k, c.y() - r), QPointF(c.x() + k + r, c.y() + r));
  // Painting the tint again over the inner part leaves the hatching only as a band along the
  // coast.
  p.fillPath(scaledAbout(coast, c, 0.78), tint);
  p.restore();
  p.strokePath(coast, stroke(ink, 3.4, true));
  // An ash island keeps its land's coast and landmark, drawn in grey ink.
  landmark(p, landId, c, r, ink, ashIsland);
  if (!readingStyle) {
    if (status == S::here) {
      const QPointF f(c.x() + 0.36 * r, c.y() + 0.08 * r);
      p.setPen(stroke(argb(0xFF4A3420), 3));
      p.drawLine(f, QPointF(f.x(), f.y() - 0.46 * r));
      QPainterPath pennant(QPointF(f.x(), f.y() - 0.46 * r));
      pennant.quadTo(QPointF(f.x() + 0.14 * r, f.y() - 0.44 * r), QPointF(f.x() + 0.24 * r, f.y() - 0.38 * r));
      pennant.lineTo(QPointF(f.x(), f.y() - 0.28 * r));
      pennant.closeSubpath();
      p.fillPath(pennant, argb(0xFF8E2A1C));
    }
    // Drawn after the landmark, so the translucent wash dulls the whole island, emblem included.
    if (status == S::notEnoughGold) p.fillPath(scaledAbout(coast, c, 1.18), argb(0x77A9844F));
    if (status == S::available || pulse > 0) p.strokePath(scaledAbout(coast, c, 1.04), stroke(argb(0xFF8E2A1C), 3));
  }
  p.restore();
}

// Layers go from the bottom up: parchment, stains, rays, waves, serpent, fog, routes, compass, ash
// and the frame. Routes therefore stay visible over fog, and the ash does not cover the frame.
void paintShipOcean(QPainter& p, const QSizeF& chart, double phase, const std::optional<QPointF>& routeFrom,
                    const std::vector<QPointF>& routeTargets, const std::vector<QPointF>& fogSpots, bool smeared) {
  const double w = chart.width();
  const double h = chart.height();
  const double s = std::min(w, h);
  const double l = std::max(w, h);
  const QPointF o(0.87 * w, 0.24 * h);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  QRadialGradient parchment(QPointF(0.5 * w, 0.45 * h), 0.95 * s);
  parchment.setColorAt(0, argb(0xFFE9D6AC));
  parchment.setColorAt(0.7, argb(0xFFDCC392));
  parchment.setColorAt(1, argb(0xFFA9844F));
  p.fillRect(QRectF(0, 0, w, h), parchment);
  ChartRandom stains(13);
  for (int i = 0; i < 14; ++i) {
    const double x = stains.next() * w;
    const double y = stains.next() * h;
    const double r = 6 + 28 * stains.next();
    softDisc(p, QPointF(x, y), r, at(0xFF8A6A3A, 0.05 + 0.06 * stains.next()), 8);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(argb(0x334A3420), 2.4));
  for (int i = 0; i < 16; ++i) {
    const double a = 2 * kShipPi * i / 16;
    // The rays start at the compass. The farthest corner is at most about 1.16 times the long side
    // away, so 1.2 reaches past the edge for any proportions.
    p.drawLine(o, o + 1.2 * l * QPointF(std::cos(a), std::sin(a)));
  }
  ChartRandom waves(7);
  p.setPen(stroke(argb(0x884A3420), 3, true));
  for (int i = 0; i < 22; ++i) {
    // The marks sway with the phase by up to 1.5 to either side as it runs from 0 to 1, and rest
    // in the middle at 0.5.
    const double x0 = waves.next() * w + (phase - 0.5) * 3;
    const double y0 = waves.next() * h;
    const double len = 14 + 8 * waves.next();
    QPainterPath mark(QPointF(x0, y0));
    mark.quadTo(QPointF(x0 + len / 4, y0 - 7), QPointF(x0 + len / 2, y0));
    mark.quadTo(QPointF(x0 + 3 * len / 4, y0 - 7), QPointF(x0 + len, y0));
    p.drawPath(mark);
  }
  serpent(p, QPointF(0.45 * w, 0.86 * h), 1 + 0.04 * phase);
  for (const QPointF& spot : fogSpots) fogBank(p, spot, 0.2 * s);
  if (routeFrom) {
    p.setPen(stroke(at(0xFF8E2A1C, 0.65 + 0.3 * phase), 3.4, true));
    for (const QPointF& target : routeTargets) {
      for (const auto& [a, b] : shipRouteDashes(*routeFrom, target)) p.drawLine(a, b);
    }
  }
  compassRose(p, o, 0.1 * s);
  if (smeared) ashSmear(p, w, h);
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(argb(0xFF4A3420), 3.4));
  p.drawRect(QRectF(3, 3, w - 6, h - 6));
  p.setPen(stroke(argb(0xFF4A3420), 2.4));
  p.drawRect(QRectF(10, 10, w - 20, h - 20));
  p.restore();
}

void paintShipSheet(QPainter& painter, const QSizeF& chart, const ShipSheetInputs& in) {
  const QSize raster = shipSheetRaster(chart);
  // An empty chart would give an image without pixels, on which a painter cannot begin.
  if (raster.width() <= 0 || raster.height() <= 0) return;
  QImage image(raster, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before anything translucent is
  // blended in.
  image.fill(Qt::transparent);
  {
    // The inner block ends this painter before the image is drawn with the other one below.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The painters below keep working in chart units; a 3.4 wide pen ends up a little over one
    // image pixel.
    p.scale(1.0 / 3, 1.0 / 3);
    paintShipOcean(p, chart, in.readingMode ? 0.5 : in.pulse, in.routeFrom, in.routeTargets, in.fogSpots, in.smeared);
    const double d = in.islandSize;
    const auto square = [&](std::string_view landId) {
      const ShipChartPoint a = shipChartAnchor(landId);
      const QPointF c(a.x * chart.width(), a.y * chart.height());
      return QRectF(c.x() - d / 2, c.y() - d / 2, d, d);
    };
    for (const ShipChartLand& land : in.lands) {
      // Only an available land or the one being sailed to pulses, and none does in reading mode.
      // The pulse also brings the red coast line, so the destination keeps it whatever its status.
      const bool still = in.readingMode || (land.status != sim::ShipDestinationStatus::available &&
                                            in.sailingTo != land.port.landId);
      paintShipIsland(p, square(land.port.landId), land.port.landId, land.status, still ? 0 : in.pulse,
                      in.readingMode, false);
    }
    for (const ChartIsland& island : in.chartIslands) {
      // Reading style is on, so the status passed here has no effect: no flag, wash or red line is
      // drawn.
      paintShipIsland(p, square(island.landId), island.landId, sim::ShipDestinationStatus::available, 0, true, true);
    }
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Smoothing would blend the enlarged pixels into each other and lose the hard blocks.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRectF(0, 0, 3.0 * raster.width(), 3.0 * raster.height()), image);
  painter.restore();
}

void paintShipScroll(QPainter& p, const QSizeF& size, bool highlighted) {
  const double w = size.width();
  const double h = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The sheet is inset by 6 on both sides to leave room for the rollers; the max keeps its width
  // from going negative when the size is narrower than 12.
  const QRectF body(6, 0, std::max(0.0, w - 12), h);
  const QPen edge = highlighted ? stroke(argb(0xFF8E2A1C), 1.6) : stroke(argb(0xFF4A3420), 1);
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0x40000000));
  p.drawRoundedRect(body.translated(1.5, 2), 2, 2);
  p.setBrush(argb(0xFFF3E4C0));
  p.setPen(edge);
  p.drawRoundedRect(body, 2, 2);
  p.setBrush(argb(0xFFC9AE7A));
  // The rollers are drawn last to cover the sheet's side edges. They reach 2 above and below the
  // given size, so the caller needs that much room around it.
  for (const double x : {6.0, w - 6}) p.drawRoundedRect(QRectF(x - 3.5, -2, 7, h + 4), 3.5, 3.5);
  p.restore();
}

}  // namespace quill::client
