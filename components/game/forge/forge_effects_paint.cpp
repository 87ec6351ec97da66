/*
 * Paints the forging fire, the power ring and the outcome mark from their arguments alone, so
 * equal input gives an equal picture. What looks random in the fire is worked out from an index
 * and a time that itself comes from the progress. Each painting is built from back to front, so
 * the order of the calls decides what covers what. Soft edges come from two helpers, a shrunken
 * picture for whole shapes and a radial gradient for dots.
 */
#include "components/game/forge/forge_effects_paint.h"

#include <QImage>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/forge/forge_costs.h"

namespace quill::client {
namespace {

const QColor kSoot{0x12, 0x0D, 0x0A};
const QColor kBrick{0xB8, 0x43, 0x1B};
const QColor kDeepBrown{0x3A, 0x1E, 0x10};
const QColor kRuneRim{0x4A, 0x38, 0x28};
const QColor kFireOrange{0xFF, 0x8A, 0x3D};
const QColor kPaleGold{0xFF, 0xD9, 0x8A};
const QColor kIceBlue{0x9F, 0xD8, 0xFF};
const QColor kViolet{0xC7, 0x9B, 0xFF};

// Floor rounds downwards, so a negative value also lands from 0 up to 1: -0.25 gives 0.75.
double frac(double x) { return x - std::floor(x); }

// Mixes the opacity along with the colour. The share is clamped, so a value outside 0 to 1 gives
// one of the two ends.
QColor blend(const QColor& a, const QColor& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                          static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor alpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
  return c;
}

void tongue(QPainterPath& path, double x, double base, double width, double height, double t) {
  // The sway moves only the tip, by up to a quarter of the width, while the feet stay put. The x
  // in the phase keeps neighbouring tongues from swaying in step.
  const double s = std::sin(5 * t + 0.05 * x);
  path.moveTo(x - width / 2, base);
  path.quadTo(x - 0.55 * width, base - 0.45 * height, x + 0.25 * width * s, base - height);
  path.quadTo(x + 0.55 * width, base - 0.45 * height, x + width / 2, base);
  path.closeSubpath();
}

// What `draw` paints into `area`, softened as a blur of about `sigma` pixels
// would: drawn at 1/sigma of the size and laid back smoothly, so its edges
// fade over a few pixels, at a small share of a true blur's cost.
template <class Draw>
void paintSoftened(QPainter& p, const QRectF& area, double sigma, Draw draw) {
  const double scale = 1.0 / std::max(1.0, sigma);
  // The margin of two sigma gives the soft edge room to fade out beyond the area. With sigma 6, an
  // area 240 wide is padded to 264 and drawn 44 pixels wide.
  const QRectF padded = area.adjusted(-2 * sigma, -2 * sigma, 2 * sigma, 2 * sigma);
  QImage small(std::max(1, static_cast<int>(std::ceil(padded.width() * scale))),
               std::max(1, static_cast<int>(std::ceil(padded.height() * scale))), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn on it.
  small.fill(Qt::transparent);
  {
    // The inner block ends this painter before the image is read. Scale and shift together let
    // `draw` use the same coordinates as on the target painter.
    QPainter sp(&small);
    sp.setRenderHint(QPainter::Antialiasing, true);
    sp.scale(scale, scale);
    sp.translate(-padded.topLeft());
    draw(sp);
  }
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The size comes from the rounded-up image and not from `padded`, so nothing is squeezed: 265
  // wide at sigma 6 becomes 45 pixels and is laid back 270 wide.
  p.drawImage(QRectF(padded.topLeft(), QSizeF(small.width() / scale, small.height() / scale)), small);
  p.restore();
}

// A disc whose edge fades out over `soft` pixels, as a blurred dot looks.
void softDisc(QPainter& p, const QPointF& at, double radius, double soft, const QColor& colour) {
  const double outer = radius + soft;
  QRadialGradient g(at, outer);
  g.setColorAt(0, colour);
  // Radius 5 with soft 3 reaches out to 8 and is solid up to a quarter of that, 2 pixels, then
  // fades. A soft wider than the radius clamps to 0 and fades from the centre. The painter is left
  // with no pen and this gradient as brush, so callers set their own afterwards.
  g.setColorAt(std::clamp((radius - soft) / outer, 0.0, 1.0), colour);
  g.setColorAt(1, alpha(colour, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(at, outer, outer);
}

}  // namespace

std::string forgingStageText(double progress) {
  if (progress < 0.3) return "The offering melts in the flame...";
  if (progress < 0.65) return "Hammer rings on glowing metal...";
  if (progress < 0.92) return "The fire rises. A shape is taking hold...";
  return "White heat. The forge decides...";
}

void paintForgingFire(QPainter& p, const QRectF& box, double progress, double lengthSeconds) {
  const double pr = std::clamp(progress, 0.0, 1.0);
  // The flames' clock is derived from the progress: halfway through a forging of 4 seconds, t is
  // 2. Without new progress the fire stands still.
  const double t = pr * lengthSeconds;
  const double w = box.width();
  const double h = box.height();
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(box, 4, 4);
  // The clip is set in the caller's coordinates, before the origin moves to the box's corner. All
  // that follows counts from (0, 0).
  p.setClipPath(clip);
  p.translate(box.topLeft());
  QRadialGradient ground(QPointF(w / 2, h * 1.05), 1.2 * std::max(w, h) / 2);
  ground.setColorAt(0, blend(kSoot, kBrick, 0.35 + 0.6 * pr));
  ground.setColorAt(0.5, blend(kSoot, kDeepBrown, 0.4 + 0.5 * pr));
  ground.setColorAt(1, kSoot);
  p.fillRect(QRectF(0, 0, w, h), ground);
  p.setPen(Qt::NoPen);
  // Painted from the largest to the smallest, so the brighter inner flames lie on top. The
  // innermost turns from pale gold to white as the progress rises.
  const struct {
    QColor colour;
    double opacity;
    double scale;
  } layers[] = {{kBrick, 0.75, 1}, {kFireOrange, 0.7, 0.74}, {blend(kPaleGold, Qt::white, pr), 0.75, 0.46}};
  for (const auto& layer : layers) {
    QPainterPath path;
    for (int i = 0; i <= 8; ++i) {
      // The sine factor runs from 0.44 to 1, so the outer layer's tongues reach at most 22% of the
      // box's height at the start and 90% at the end.
      const double height = (0.22 + 0.68 * pr) * h * (0.72 + 0.28 * std::sin(1.9 * i + 7 * t)) * layer.scale;
      // The feet stand 4 pixels below the box, where the clip hides them.
      tongue(path, i * w / 8, h + 4, 1.7 * (w / 8) * layer.scale, height, t);
    }
    // The tongues are soft-edged, as flames are.
    paintSoftened(p, QRectF(0, 0, w, h), 6, [&](QPainter& sp) {
      sp.setPen(Qt::NoPen);
      sp.setBrush(alpha(layer.colour, layer.opacity));
      sp.drawPath(path);
    });
  }
  const int cinders = static_cast<int>(std::lround(10 + 34 * pr));
  for (int i = 0; i < cinders; ++i) {
    const double speed = 0.3 + 0.6 * frac(0.37 * i);
    // r is the share of a cinder's flight, running from 0 to 1 and starting over. Its opacity
    // falls to nothing as r nears 1, so the jump back to the bottom does not show. Speed and
    // offset depend only on the index, so cinders already flying keep their rhythm when more join.
    const double r = frac(speed * t + frac(0.13 * i));
    const QPointF at(frac(0.618 * i) * w + 9 * std::sin(7 * r + i), h - r * h * (0.55 + 0.45 * pr));
    const double radius = 1 + 1.4 * frac(0.71 * i);
    p.setBrush(alpha(blend(kPaleGold, kFireOrange, r), (1 - r) * (0.45 + 0.55 * pr)));
    p.drawEllipse(at, radius, radius);
  }
  const QPointF c(w / 2, h / 2);
  QRadialGradient core(c, 48);
  core.setColorAt(0, alpha(kPaleGold, 0.2 + 0.5 * pr));
  core.setColorAt(0.6, alpha(kFireOrange, 0.12 + 0.2 * pr));
  core.setColorAt(1, Qt::transparent);
  p.setBrush(core);
  p.drawEllipse(c, 48, 48);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(alpha(kSoot, 0.6), 1));
  p.drawEllipse(c, 38, 38);
  const QRectF ring(c.x() - 38, c.y() - 38, 76, 76);
  const QColor arc = blend(kFireOrange, Qt::white, pr);
  // Qt counts arcs in sixteenths of a degree, anticlockwise when positive. Starting at 90 * 16 and
  // going negative runs clockwise from twelve o'clock: a progress of 0.25 gives -1440, a quarter
  // turn.
  const int span = -static_cast<int>(std::lround(pr * 360 * 16));
  if (span != 0) {
    // The arc's glow is a soft band under its crisp line.
    paintSoftened(p, ring.adjusted(-6, -6, 6, 6), 5, [&](QPainter& sp) {
      sp.setPen(QPen(alpha(arc, 0.45), 7, Qt::SolidLine, Qt::RoundCap));
      sp.drawArc(ring, 90 * 16, span);
    });
    p.setPen(QPen(arc, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 90 * 16, span);
  }
  // The same angle in radians, with y pointing down, so the spark rides on the head of the arc. At
  // 0.25 theta is 0 and both are at three o'clock.
  const double theta = 2 * std::numbers::pi * pr - std::numbers::pi / 2;
  const double spark = 4 + 1.5 * std::sin(12 * t);
  softDisc(p, c + QPointF(38 * std::cos(theta), 38 * std::sin(theta)), spark, 3, Qt::white);
  // The flash grows from nothing at 0.9 to an opacity of 0.4 at the end, and comes last so that it
  // covers the circle and the spark too.
  if (pr > 0.9) p.fillRect(QRectF(0, 0, w, h), alpha(kPaleGold, (pr - 0.9) * 4));
  p.restore();
}

QColor powerRingStepColor(std::int64_t step) {
  switch (sim::ForgeCosts::band(std::max<std::int64_t>(1, step))) {
    case 1:
      return kFireOrange;
    case 2:
      return kPaleGold;
    case 3:
      return kIceBlue;
    default:
      return kViolet;
  }
}


double powerRingLit(const sim::ForgePower& power) {
  const std::int64_t steps = std::clamp<std::int64_t>(power.group, 0, 8);
  // Group 3 with fill 0.5 gives 2.5, and group 8 when full gives 8, the whole circle. Group 1 with
  // no fill gives 0, the same as no group.
  return steps == 0 ? 0 : static_cast<double>(steps - 1) + std::clamp(power.fill, 0.0, 1.0);
}

void paintPowerRing(QPainter& p, const QRectF& box, const sim::ForgePower& power, double pulse) {
  const double s = std::min(box.width(), box.height());
  // Leaves room for a rune at its largest: with a side of 200 the radius is 82 and a swollen rune
  // 16.8 high from its centre, which ends 98.8 out, inside the 100 there is.
  const double radius = s / 2 - 0.075 * s - 3;
  const double u = 0.075 * s;
  const QPointF c = box.center();
  // Eases the pulse with a cosine, so the swelling starts and stops gently.
  const double e = 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(pulse, 0.0, 1.0));
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(alpha(kRuneRim, 0.7), 1));
  p.drawEllipse(c, radius, radius);
  const std::int64_t steps = std::clamp<std::int64_t>(power.group, 0, 8);
  const double f = std::clamp(power.fill, 0.0, 1.0);
  const double lit = powerRingLit(power);
  if (lit > 0) {
    p.setPen(QPen(alpha(powerRingStepColor(steps), 0.55 + 0.25 * e), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), 90 * 16,
              -static_cast<int>(std::lround(lit * 45 * 16)));
  }
  for (int k = 0; k < 8; ++k) {
    const double angle = k * std::numbers::pi / 4 - std::numbers::pi / 2;
    const QPointF at = c + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    const QColor band = powerRingStepColor(k + 1);
    // Runes before the current step are fully lit, the current one by its fill, the rest dark.
    // Group 3 with fill 0.5 lights two runes fully and the third by half, while the arc ends
    // halfway between the third and the fourth.
    const double a = k < steps - 1 ? 1.0 : k == steps - 1 ? f : 0.0;
    const double hh = u * (1 + 0.12 * e * a);
    QPainterPath diamond;
    diamond.moveTo(at.x(), at.y() - hh);
    diamond.lineTo(at.x() + 0.72 * hh, at.y());
    diamond.lineTo(at.x(), at.y() + hh);
    diamond.lineTo(at.x() - 0.72 * hh, at.y());
    diamond.closeSubpath();
    // The glow goes under the diamond, and pen and brush are set after it because softDisc changes
    // both.
    if (a > 0) softDisc(p, at, hh, u, alpha(band, 0.5 * a));
    p.setPen(QPen(blend(kRuneRim, Qt::white, 0.6 * a), 1));
    p.setBrush(blend(kSoot, band, a));
    p.drawPath(diamond);
  }
  p.restore();
}

void paintOutcomeMark(QPainter& p, const QRectF& box, bool success) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  const QPointF c = box.center();
  const double r = std::min(box.width(), box.height()) / 2;
  if (success) {
    // A four-pointed star with a smaller one at its shoulder.
    const auto star = [&](QPointF at, double big, double small) {
      QPainterPath path;
      for (int i = 0; i < 8; ++i) {
        // Eight corners 45 degrees apart, starting at the top. The even ones are the long points,
        // up, right, down and left, and the odd ones the notches between them.
        const double a = std::numbers::pi / 4 * i - std::numbers::pi / 2;
        const double len = i % 2 == 0 ? big : small;
        const QPointF v(at.x() + len * std::cos(a), at.y() + len * std::sin(a));
        if (i == 0) {
          path.moveTo(v);
        } else {
          path.lineTo(v);
        }
      }
      path.closeSubpath();
      p.drawPath(path);
    };
    p.setBrush(kPaleGold);
    star(QPointF(c.x() - 0.1 * r, c.y() + 0.1 * r), 0.8 * r, 0.22 * r);
    star(QPointF(c.x() + 0.55 * r, c.y() - 0.55 * r), 0.32 * r, 0.09 * r);
  } else {
    // A flame gone grey: an ash-coloured tongue over a dark ember bed.
    QPainterPath flame;
    // The outline runs from the tip down the right side to the base, up the left to a lower
    // shoulder, and through a notch back to the tip. The last curve must end where this one
    // starts, or the tip splits.
    flame.moveTo(c.x(), box.top() + 0.08 * box.height());
    flame.cubicTo(c.x() + 0.75 * r, c.y() - 0.2 * r, c.x() + 0.75 * r, c.y() + 0.7 * r, c.x(), c.y() + 0.72 * r);
    flame.cubicTo(c.x() - 0.75 * r, c.y() + 0.7 * r, c.x() - 0.75 * r, c.y() - 0.1 * r, c.x() - 0.15 * r,
                  c.y() - 0.35 * r);
    flame.cubicTo(c.x() - 0.05 * r, c.y() - 0.05 * r, c.x() + 0.1 * r, c.y() - 0.4 * r, c.x(), box.top() + 0.08 * box.height());
    p.setBrush(QColor(0x8A, 0x84, 0x7E));
    p.drawPath(flame);
    QPainterPath core;
    core.addEllipse(QPointF(c.x(), c.y() + 0.38 * r), 0.26 * r, 0.3 * r);
    p.setBrush(QColor(0x4E, 0x4A, 0x46));
    p.drawPath(core);
    p.setBrush(kSoot);
    p.drawRoundedRect(QRectF(c.x() - 0.7 * r, c.y() + 0.72 * r, 1.4 * r, 0.18 * r), 0.08 * r, 0.08 * r);
    // One last ember that has not gone out.
    p.setBrush(alpha(kFireOrange, 0.8));
    p.drawEllipse(QPointF(c.x() + 0.3 * r, c.y() + 0.8 * r), 0.07 * r, 0.07 * r);
  }
  p.restore();
}

}  // namespace quill::client
