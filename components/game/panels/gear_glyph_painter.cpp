/*
 * Draws small gear icons as line art with a faint fill of the same colour. paintGearGlyph prepares
 * the painter: it shifts and scales the coordinates, builds one pen and one brush, and hands both
 * to the drawing function of the requested kind. Those functions use fixed grid coordinates, so
 * they only come out right under that setup. They build paths with helpers such as poly, segment
 * and circle, and outline or stroke puts the paths on the painter. paintEquipmentSlotGlyph first
 * turns a slot number into a kind.
 */
#include "components/game/panels/gear_glyph_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quill::client {
namespace {

// Built once per glyph in paintGearGlyph. The pen's width is in grid units, so lines grow thicker
// with the box.
struct Paints {
  QPen line;
  QBrush tint;
};

// A closed outline: filled with the tint, then traced.
void outline(QPainter& p, const Paints& paints, const QPainterPath& path) {
  // The fill goes first, so the tint does not cover the inner half of the line.
  p.fillPath(path, paints.tint);
  p.strokePath(path, paints.line);
}

// For open paths and details that stay unfilled; fillPath would close an open path by itself and
// tint the area.
void stroke(QPainter& p, const Paints& paints, const QPainterPath& path) {
  p.strokePath(path, paints.line);
}

QPainterPath poly(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first) {
      // A fresh path stands at (0, 0), so without this move the shape would gain a line from the
      // corner.
      path.moveTo(pt);
      first = false;
    } else {
      path.lineTo(pt);
    }
  }
  path.closeSubpath();
  return path;
}

QPainterPath segment(QPointF a, QPointF b) {
  QPainterPath path(a);
  path.lineTo(b);
  return path;
}

QPainterPath circle(QPointF c, double r) {
  QPainterPath path;
  path.addEllipse(c, r, r);
  return path;
}

void sword(QPainter& p, const Paints& k) {
  outline(p, k, poly({{12, 2}, {14.6, 5}, {14.6, 15}, {9.4, 15}, {9.4, 5}}));
  stroke(p, k, segment({12, 5}, {12, 13}));
  stroke(p, k, segment({6, 15.5}, {18, 15.5}));
  stroke(p, k, segment({12, 15.5}, {12, 20}));
  stroke(p, k, circle({12, 21.3}, 1.3));
}

void dagger(QPainter& p, const Paints& k) {
  // The dagger is drawn upright and turned 45 degrees about the grid's centre, which takes the tip
  // from (12, 3) to about (18.4, 5.6), the upper right. The restore at the end takes the turn off
  // again.
  p.save();
  p.translate(12, 12);
  p.rotate(45);
  p.translate(-12, -12);
  QPainterPath blade(QPointF(12, 3));
  blade.quadTo(15.5, 8, 13.4, 14);
  blade.lineTo(10.6, 14);
  blade.quadTo(8.5, 8, 12, 3);
  outline(p, k, blade);
  stroke(p, k, segment({8, 14.5}, {16, 14.5}));
  stroke(p, k, segment({12, 14.5}, {12, 19}));
  stroke(p, k, circle({12, 20.3}, 1.2));
  p.restore();
}

void necklace(QPainter& p, const Paints& k) {
  QPainterPath chain;
  // Qt counts arc angles counter-clockwise from the right, so this runs from (5, 9) through the
  // bottom (12, 17) to (19, 9). Without arcMoveTo, arcTo would first draw a line from the origin.
  chain.arcMoveTo(QRectF(5, 1, 14, 16), 180);
  chain.arcTo(QRectF(5, 1, 14, 16), 180, 180);
  stroke(p, k, chain);
  stroke(p, k, segment({8.5, 10}, {10.5, 13.5}));
  stroke(p, k, segment({15.5, 10}, {13.5, 13.5}));
  outline(p, k, poly({{12, 14}, {14.6, 17.6}, {12, 21.8}, {9.4, 17.6}}));
}

void cuirass(QPainter& p, const Paints& k) {
  QPainterPath body(QPointF(5, 5));
  body.lineTo(9, 3.5);
  body.quadTo(12, 7, 15, 3.5);
  body.lineTo(19, 5);
  body.lineTo(18, 11);
  body.lineTo(17, 20.5);
  body.lineTo(7, 20.5);
  body.lineTo(6, 11);
  body.closeSubpath();
  outline(p, k, body);
  QPainterPath chest(QPointF(7.5, 11));
  chest.quadTo(12, 14, 16.5, 11);
  stroke(p, k, chest);
  stroke(p, k, segment({12, 8}, {12, 20}));
}

void shield(QPainter& p, const Paints& k) {
  QPainterPath s(QPointF(5, 5));
  s.lineTo(12, 3);
  s.lineTo(19, 5);
  s.cubicTo(19, 13, 16.5, 18, 12, 21.5);
  s.cubicTo(7.5, 18, 5, 13, 5, 5);
  s.closeSubpath();
  outline(p, k, s);
  stroke(p, k, segment({12, 6}, {12, 18}));
  stroke(p, k, segment({7.5, 10.5}, {16.5, 10.5}));
}

void ring(QPainter& p, const Paints& k) {
  stroke(p, k, circle({12, 14.5}, 6));
  outline(p, k, poly({{12, 2.5}, {15.2, 6}, {12, 8.6}, {8.8, 6}}));
}

void quiver(QPainter& p, const Paints& k) {
  outline(p, k, poly({{6.5, 10}, {17.5, 10}, {16, 21.5}, {8, 21.5}}));
  stroke(p, k, segment({7, 13.5}, {17, 13.5}));
  const QPointF arrows[3][2] = {{{9.5, 10}, {7.5, 3}}, {{12, 10}, {12, 2.2}}, {{14.5, 10}, {16.5, 3}}};
  for (const auto& a : arrows) {
    const QPointF base = a[0];
    const QPointF tip = a[1];
    stroke(p, k, segment(base, tip));
    const QPointF d = tip - base;
    const double len = std::hypot(d.x(), d.y());
    // u points along the arrow and n across it. For the middle arrow u is (0, -1) and n is (1, 0),
    // so the barbs end at (13.3, 4.4) and (10.7, 4.4).
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    stroke(p, k, segment(tip, tip - 2.2 * u + 1.3 * n));
    stroke(p, k, segment(tip, tip - 2.2 * u - 1.3 * n));
  }
}

void pouch(QPainter& p, const Paints& k) {
  QPainterPath bag;
  bag.addRoundedRect(QRectF(5, 8, 14, 13), 3, 3);
  outline(p, k, bag);
  stroke(p, k, segment({5, 12}, {19, 12}));
  stroke(p, k, segment({12, 12}, {12, 15}));
  QPainterPath loop;
  // From 0 to 180 degrees the arc passes over the top, which makes the handle.
  loop.arcMoveTo(QRectF(9, 3, 6, 7), 0);
  loop.arcTo(QRectF(9, 3, 6, 7), 0, 180);
  stroke(p, k, loop);
}

void helmet(QPainter& p, const Paints& k) {
  QPainterPath h(QPointF(4.5, 17));
  h.quadTo(4, 4, 12, 3.5);
  h.quadTo(20, 4, 19.5, 17);
  h.lineTo(15, 17);
  h.lineTo(15, 12);
  h.lineTo(9, 12);
  h.lineTo(9, 17);
  h.closeSubpath();
  outline(p, k, h);
  stroke(p, k, segment({12, 12}, {12, 18.5}));
  stroke(p, k, segment({6, 9}, {18, 9}));
}

void trousers(QPainter& p, const Paints& k) {
  outline(p, k, poly({{6, 3.5}, {18, 3.5}, {19, 21}, {14, 21}, {12, 10}, {10, 21}, {5, 21}}));
  stroke(p, k, segment({6, 6.5}, {18, 6.5}));
}

void boots(QPainter& p, const Paints& k) {
  QPainterPath b(QPointF(7, 3));
  b.lineTo(14, 3);
  b.lineTo(14, 13);
  b.quadTo(20, 14, 20.5, 19);
  b.lineTo(20.5, 20.5);
  b.lineTo(5, 20.5);
  b.lineTo(5.5, 13);
  b.closeSubpath();
  outline(p, k, b);
  stroke(p, k, segment({7, 6}, {14, 6}));
  stroke(p, k, segment({5, 18}, {20.5, 18}));
}

}  // namespace

void paintGearGlyph(QPainter& painter, const QRectF& box, GearGlyphKind kind, const QColor& color) {
  const double side = std::min(box.width(), box.height());
  if (!(side > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A box of 48 by 30 gives a side of 30, a shift of 9 to the right and a scale of 1.25.
  painter.translate(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2);
  painter.scale(side / 24, side / 24);
  QPen line(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QColor tint = color;
  // Multiplying keeps a translucent colour in proportion: an alpha of 0.5 gives a tint of 0.11.
  tint.setAlphaF(color.alphaF() * 0.22);
  const Paints paints{line, QBrush(tint)};
  switch (kind) {
    case GearGlyphKind::necklace:
      necklace(painter, paints);
      break;
    case GearGlyphKind::sword:
      sword(painter, paints);
      break;
    case GearGlyphKind::dagger:
      dagger(painter, paints);
      break;
    case GearGlyphKind::cuirass:
      cuirass(painter, paints);
      break;
    case GearGlyphKind::shield:
      shield(painter, paints);
      break;
    case GearGlyphKind::ring:
      ring(painter, paints);
      break;
    case GearGlyphKind::quiver:
      quiver(painter, paints);
      break;
    case GearGlyphKind::pouch:
      pouch(painter, paints);
      break;
    case GearGlyphKind::helmet:
      helmet(painter, paints);
      break;
    case GearGlyphKind::trousers:
      trousers(painter, paints);
      break;
    case GearGlyphKind::boots:
      boots(painter, paints);
      break;
  }
  painter.restore();
}

void paintEquipmentSlotGlyph(QPainter& painter, const QRectF& box, std::int64_t slot) {
  // The range is checked before the cast, so gearGlyphForSlot gets no number outside the slots.
  if (slot < 0 || slot >= kGearSlots) return;
  paintGearGlyph(painter, box, gearGlyphForSlot(static_cast<EQ>(slot)));
}

}  // namespace quill::client
