/*
 * Turns a floor snapshot and its marker lists into QPainter calls, and keeps the result in a
 * pixmap so that unchanged input costs no painting. paintMinimapCanvas sets the layer order:
 * terrain, landmarks, night event dots, then quest, death, destination, party and player marks,
 * with later layers covering earlier ones. The layers take tile positions from a Grid built for
 * the target rectangle, and size their marks as the larger of a share of the tile and a multiple
 * of the marker scale. MinimapPicture::update compares the new input with the kept one through the
 * three minimap...Changed tests, so a value that a layer starts to draw must also be compared
 * there. The glyph and label geometry is kept in functions without a painter, so other drawings
 * can share the shapes.
 */
#include "components/game/map/minimap_canvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "components/game/hud/hud_views.h"

namespace quill::client {
namespace {

using theme::iconFont;
using theme::interfaceFont;

const QColor kMinimapParchment(0xED, 0xE3, 0xD0);
const QColor kOutline(0x12, 0x0E, 0x0B);
// The fourth value is the alpha, 200 of 255, so a little of the terrain shows through the label
// boxes.
const QColor kLabelBox(0x10, 0x0C, 0x09, 0xC8);
const QColor kBronze(0xB0, 0x8D, 0x57);
const QColor kMint(0xD8, 0xF5, 0xE6);

// The value is 0xAARRGGBB, and the opacity multiplies the alpha it already has instead of
// replacing it. 0xFFD4A84B at 0.22 gives that gold at 22 percent, while a half-transparent value
// at 0.5 would end at a quarter.
QColor argb(std::uint32_t value, double opacity = 1) {
  QColor color = QColor::fromRgba(value);
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

// The size is held at one pixel or more, so a very small marker scale cannot ask for a font of
// zero size.
QFont labelFont(double pixelSize, int weight = QFont::Normal) {
  return interfaceFont(std::max(1.0, pixelSize), weight);
}

// A map label: what content and players named is drawn as given, in the
// current language where the tables know it, cleaned of the signs the small
// fonts draw poorly.
QString displayText(const std::string& text) {
  // Translation comes first and cleaning second, so signs brought in by the translated text are
  // cleaned as well.
  return QString::fromStdString(
      GameUiTheme::sanitizeDisplayText(L10n::render(QString::fromStdString(text)).toStdString()));
}

// The upper bounds are exclusive: on a floor 50 tiles wide, x = 49 is inside and x = 50 is not.
bool insideSnapshot(std::int64_t x, std::int64_t y, const MinimapSnapshot& snapshot) {
  return x >= 0 && y >= 0 && x < snapshot.width() && y < snapshot.height();
}

// The tile geometry of one drawing: cw and ch are the size of a tile on the canvas, and cell is
// the smaller of the two, so round marks sized by it stay within a stretched tile's shorter side
// as long as their factor allows.
struct Grid {
  double cw = 0;
  double ch = 0;
  double cell = 0;
  QRectF area;
  // The added half moves from the tile's corner to its middle: with left = 10 and cw = 4, tile 0
  // is centred at 12 and tile 3 at 24. Nothing is checked here, so a tile off the floor gives a
  // point outside the area.
  [[nodiscard]] QPointF centre(std::int64_t x, std::int64_t y) const {
    return {area.left() + (static_cast<double>(x) + 0.5) * cw, area.top() + (static_cast<double>(y) + 0.5) * ch};
  }
};

// Divides by the snapshot's size, so width and height must be at least 1. Both callers return
// early for smaller snapshots.
Grid gridOf(const QRectF& area, const MinimapSnapshot& snapshot) {
  Grid grid;
  grid.area = area;
  grid.cw = area.width() / snapshot.width();
  grid.ch = area.height() / snapshot.height();
  grid.cell = std::min(grid.cw, grid.ch);
  return grid;
}

// Draws the name over the recommended level in one box. Both lines are measured first, because the
// wider one sets the box width and the box has to be placed before any text is drawn.
void paintGroundLabel(QPainter& painter, const Grid& grid, const HuntingGround& ground, std::int64_t playerLevel,
                      double s) {
  const QString name = displayText(ground.name);
  const QString level = minimapGroundLevelLabel(ground.level);
  const QFont nameFont = labelFont(11 * s);
  const QFont levelFont = labelFont(9.5 * s);
  const QFontMetricsF nameMetrics(nameFont);
  const QFontMetricsF levelMetrics(levelFont);
  const double nameHeight = nameMetrics.height() * 1.1;
  const double levelHeight = levelMetrics.height() * 1.1;
  const double w = std::max(nameMetrics.horizontalAdvance(name), levelMetrics.horizontalAdvance(level));
  const double h = nameHeight + levelHeight;
  const double p = 3 * s;
  const double boxWidth = w + 2 * p;
  // The 1.4 * p is 0.7 * p above and 0.7 * p below the two lines, matching the top offset of the
  // text rectangles further down.
  const double boxHeight = h + 1.4 * p;
  // Centres the box on the tile, then pushes it back inside the area. In an area 100 wide, a box
  // 40 wide around x = 10 would start at -10 and is moved to 0. The inner max keeps the upper
  // bound from going below the lower one, which std::clamp does not allow; a box wider than the
  // area starts at 0 and runs over the right edge.
  const double left = std::clamp((static_cast<double>(ground.x) + 0.5) * grid.cw - boxWidth / 2, 0.0,
                                 std::max(0.0, grid.area.width() - boxWidth));
  const double top = std::clamp((static_cast<double>(ground.y) + 0.5) * grid.ch - boxHeight / 2, 0.0,
                                std::max(0.0, grid.area.height() - boxHeight));
  const QRectF box(grid.area.left() + left, grid.area.top() + top, boxWidth, boxHeight);
  painter.setPen(QPen(kBronze, 0.8 * s));
  painter.setBrush(kLabelBox);
  painter.drawRoundedRect(box, p, p);
  painter.setFont(nameFont);
  painter.setPen(kMinimapParchment);
  painter.drawText(QRectF(box.left() + p, box.top() + 0.7 * p, w, nameHeight), Qt::AlignCenter, name);
  painter.setFont(levelFont);
  // A player exactly at the ground's level counts as within it.
  painter.setPen(argb(playerLevel < ground.level ? MinimapPalette::kGroundAbove : MinimapPalette::kGroundWithin));
  painter.drawText(QRectF(box.left() + p, box.top() + 0.7 * p + nameHeight, w, levelHeight), Qt::AlignCenter, level);
}

// The rectangle is exactly as large as the measured text, so the sign is centred on the point
// whatever the font's width.
void paintGlyphText(QPainter& painter, const QString& text, QPointF centre, double size) {
  QFont font = labelFont(size, QFont::Black);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const double w = metrics.horizontalAdvance(text);
  const double h = metrics.height();
  painter.setPen(kOutline);
  painter.drawText(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), Qt::AlignCenter, text);
}

// The label is placed in coordinates that start at the canvas corner, so the origin is taken off
// the anchor before minimapLabelOffset and added back afterwards. Without that, a canvas not at
// (0, 0) would get its labels fitted against the wrong edges.
void paintName(QPainter& painter, QSizeF canvas, QPointF origin, QPointF anchor, double ra, const QString& raw,
               double s, bool below, int maxChars) {
  const QString text = minimapShortLabel(raw, maxChars);
  // Leaves before the box is drawn, so a blank name does not produce an empty dark plate.
  if (text.isEmpty()) return;
  const QFont font = labelFont(std::max(9 * s, 8.0));
  const QFontMetricsF metrics(font);
  const QSizeF label(metrics.horizontalAdvance(text) + 4 * s, metrics.height() + 2 * s);
  // This is the corner of the text, not of the box: the padding of 2 * s and s is added here and
  // taken off again for the rounded rectangle.
  const QPointF at = minimapLabelOffset(below, canvas, anchor - origin, label, s, ra) + QPointF(2 * s, s) + origin;
  painter.setPen(Qt::NoPen);
  painter.setBrush(kLabelBox);
  painter.drawRoundedRect(QRectF(at.x() - 2 * s, at.y() - s, label.width(), label.height()), 2 * s, 2 * s);
  painter.setFont(font);
  painter.setPen(kMint);
  painter.drawText(QRectF(at.x(), at.y(), label.width() - 4 * s, label.height() - 2 * s), Qt::AlignLeft | Qt::AlignTop,
                   text);
}

// Has its own save and restore because paintMinimapCanvas calls it before saving the painter
// itself. Smoothing is off so that enlarged tiles keep hard edges instead of blurring into each
// other.
void paintTerrain(QPainter& painter, const QRectF& area, const MinimapSnapshot& snapshot) {
  if (!snapshot.hasImage()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(area, snapshot.image());
  painter.restore();
}

void paintLandmarks(QPainter& painter, const Grid& grid, const MinimapSnapshot& snapshot,
                    const std::vector<WorldMapStairMarker>& stairs, const std::vector<HuntingGround>& grounds,
                    std::int64_t playerLevel, double s) {
  // The tile's share wins on a large map and the fixed floor on a small one: with s = 1, a cell of
  // 2 gives max(1.5, 3.2) = 3.2 and a cell of 8 gives 6.
  const double r = std::max(0.75 * grid.cell, 3.2 * s);
  for (const WorldMapStairMarker& stair : stairs) {
    if (!insideSnapshot(stair.x, stair.y, snapshot)) continue;
    painter.setBrush(
        argb(stair.kind == sim::WorldMapStairKind::teleport ? MinimapPalette::kTeleport : MinimapPalette::kStairs));
    painter.setPen(QPen(kOutline, 0.9 * s));
    painter.drawPath(minimapStairGlyph(stair.kind, grid.centre(stair.x, stair.y), r));
  }
  // Comes after the stairs, so a label covers a stair glyph beneath it and stays readable.
  for (const HuntingGround& ground : grounds) paintGroundLabel(painter, grid, ground, playerLevel, s);
}

void paintQuestMarkers(QPainter& painter, const Grid& grid, const MinimapSnapshot& snapshot,
                       const MinimapCanvasInput& input, double s) {
  const double rq = std::max(0.8 * grid.cell, 4.4 * s);
  // Quest ids that already have a name on this canvas. A quest with several markers is named at
  // its first one on the floor, and the others get the pin alone.
  std::set<std::string> labelled;
  for (const QuestMarker& marker : input.questMarkers) {
    if (!insideSnapshot(marker.x, marker.y, snapshot)) continue;
    // The point of the pin marks the tile; the head with its sign sits above it, so the tile
    // itself stays mostly visible.
    const QPointF tip = grid.centre(marker.x, marker.y);
    const QColor color = argb(questMarkerColor(marker.kind));
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(questMarkerColor(marker.kind), 0.35));
    painter.drawEllipse(tip, 0.9 * rq, 0.9 * rq);
    painter.setBrush(color);
    painter.setPen(QPen(kOutline, 1.2 * s));
    painter.drawPath(minimapQuestGlyph(tip, rq));
    const QPointF head = minimapQuestPinHead(tip, rq);
    paintGlyphText(painter, marker.kind == QuestMarkerKind::turnIn ? QStringLiteral("?") : QStringLiteral("!"), head,
                   1.25 * rq);
    // The order of the two conditions matters little for the picture, but insert both tests and
    // records the id: its second value is true just for the first marker of a quest. Markers off
    // the floor were skipped above and so do not use up the label.
    if (input.showQuestLabels && labelled.insert(marker.questId).second) {
      paintName(painter, grid.area.size(), grid.area.topLeft(), head, rq, displayText(marker.label), s, false, 22);
    }
  }
}

void paintMarkers(QPainter& painter, const Grid& grid, const MinimapSnapshot& snapshot,
                  const MinimapCanvasInput& input) {
  const double s = input.markerScale;
  paintQuestMarkers(painter, grid, snapshot, input, s);
  if (input.deathMarker && insideSnapshot(input.deathMarker->tileX, input.deathMarker->tileY, snapshot)) {
    paintDeathSkull(painter, grid.centre(input.deathMarker->tileX, input.deathMarker->tileY),
                    std::max(2.2 * grid.cell, 13 * s));
  }
  const QPen stroke = [&] {
    QPen pen(argb(MinimapPalette::kGold, 0.9), 1.2 * s);
    return pen;
  }();
  if (input.destinationX && input.destinationY) {
    const QPointF at = grid.centre(*input.destinationX, *input.destinationY);
    const double t = std::max(0.6 * grid.cell, 3 * s);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke);
    painter.drawEllipse(at, t, t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(MinimapPalette::kGold, 0.9));
    painter.drawEllipse(at, 0.35 * t, 0.35 * t);
  }
  const double q = std::max(0.5 * grid.cell, 3 * s);
  // Points into input.partyMarkers, which is not changed while this runs. Names are drawn in a
  // second pass over these members, so that no dot is painted over a neighbour's name, and members
  // off the floor get no name either.
  std::vector<const MinimapPartyMarker*> drawn;
  for (const MinimapPartyMarker& member : input.partyMarkers) {
    if (!insideSnapshot(member.x, member.y, snapshot)) continue;
    const QPointF at = grid.centre(member.x, member.y);
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(MinimapPalette::kParty));
    painter.drawEllipse(at, q, q);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(member.isLeader ? argb(MinimapPalette::kGold) : QColor(255, 255, 255, 230), 1.2 * s));
    painter.drawEllipse(at, q, q);
    drawn.push_back(&member);
  }
  if (input.showPartyNames) {
    for (const MinimapPartyMarker* member : drawn) {
      paintName(painter, grid.area.size(), grid.area.topLeft(), grid.centre(member->x, member->y), q,
                QString::fromStdString(member->name), s, true, 12);
    }
  }
  // Drawn last so that the player stays on top of the other marks. With a cell of 4 and s = 1 the
  // dot has r = max(2.8, 3.6) = 3.6 and the faint halo a radius of 8.64.
  if (input.playerX && input.playerY && *input.playerX >= 0 && *input.playerY >= 0) {
    const QPointF at = grid.centre(*input.playerX, *input.playerY);
    const double r = std::max(0.7 * grid.cell, 3.6 * s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(MinimapPalette::kGold, 0.22));
    painter.drawEllipse(at, 2.4 * r, 2.4 * r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(argb(MinimapPalette::kGold, 0.75), 1.2 * s));
    painter.drawEllipse(at, 2.4 * r, 2.4 * r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(MinimapPalette::kGold));
    painter.drawEllipse(at, r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.2 * s));
    painter.drawEllipse(at, r, r);
  }
}

bool sameStairs(const std::vector<WorldMapStairMarker>& a, const std::vector<WorldMapStairMarker>& b) {
  return a == b;
}

// The very same grounds in the same order: the catalog hands out copies of
// one list, so equal values are the same grounds.
bool sameGrounds(const std::vector<HuntingGround>& a, const std::vector<HuntingGround>& b) {
  return a == b;
}

}  // namespace

// A kind other than offer or turnIn falls to the objective colour, so a new kind is drawn without
// a change here.
std::uint32_t questMarkerColor(QuestMarkerKind kind) {
  switch (kind) {
    case QuestMarkerKind::offer:
      return MinimapPalette::kQuestOffer;
    case QuestMarkerKind::turnIn:
      return MinimapPalette::kQuestTurnIn;
    default:
      return MinimapPalette::kQuestObjective;
  }
}

bool minimapTerrainChanged(const MinimapCanvasInput& before, const MinimapCanvasInput& now) {
  // Snapshots are compared by pointer: another snapshot object counts as a change even if its
  // content is equal.
  if (before.snapshot != now.snapshot) return true;
  // Both pointers are equal at this point, so this one test covers null on either side before the
  // dereference below.
  if (now.snapshot == nullptr) return false;
  // The same snapshot gains its image once.
  return before.snapshot->hasImage() != now.snapshot->hasImage();
}

// Covers what paintLandmarks reads. The translation revision matters because ground names and
// levels are translated while drawing, and the player's level because it picks the colour of the
// level line. A value used there but not compared here would leave an old picture standing.
bool minimapLandmarksChanged(const MinimapCanvasInput& before, int beforeRevision, const MinimapCanvasInput& now,
                             int revision) {
  return before.snapshot != now.snapshot || beforeRevision != revision || before.markerScale != now.markerScale ||
         before.playerLevel != now.playerLevel || !sameStairs(before.stairs, now.stairs) ||
         !sameGrounds(before.huntingGrounds, now.huntingGrounds);
}

// Covers what paintMarkers reads and also the night event marks, which are painted by a separate
// call. The translation revision is included because quest labels are translated while drawing.
bool minimapMarkersChanged(const MinimapCanvasInput& before, int beforeRevision, const MinimapCanvasInput& now,
                           int revision) {
  return before.playerX != now.playerX || before.playerY != now.playerY || beforeRevision != revision ||
         before.destinationX != now.destinationX || before.destinationY != now.destinationY ||
         before.markerScale != now.markerScale || before.showPartyNames != now.showPartyNames ||
         before.showQuestLabels != now.showQuestLabels || before.deathMarker != now.deathMarker ||
         !sim::questMarkersEqual(before.questMarkers, now.questMarkers) || before.snapshot != now.snapshot ||
         before.nightReign != now.nightReign || !minimapPartyMarkersEqual(before.partyMarkers, now.partyMarkers);
}

// Canvas y grows downwards, so the tip of the upward triangle is at cy - r. With centre (50, 50)
// and r = 10 its tip is (50, 40) and its base lies at y = 58, from x = 40 to 60. The downward one
// is its mirror image, and a teleport is a diamond.
QPainterPath minimapStairGlyph(sim::WorldMapStairKind kind, QPointF centre, double r) {
  const double cx = centre.x();
  const double cy = centre.y();
  QPolygonF polygon;
  switch (kind) {
    case sim::WorldMapStairKind::up:
      polygon << QPointF(cx, cy - r) << QPointF(cx + r, cy + 0.8 * r) << QPointF(cx - r, cy + 0.8 * r);
      break;
    case sim::WorldMapStairKind::down:
      polygon << QPointF(cx - r, cy - 0.8 * r) << QPointF(cx + r, cy - 0.8 * r) << QPointF(cx, cy + r);
      break;
    case sim::WorldMapStairKind::teleport:
      polygon << QPointF(cx, cy - r) << QPointF(cx + r, cy) << QPointF(cx, cy + r) << QPointF(cx - r, cy);
      break;
  }
  QPainterPath path;
  path.addPolygon(polygon);
  // addPolygon leaves the figure open; without closing it the outline would lack its last edge.
  path.closeSubpath();
  return path;
}

// The head is a circle of radius r, so with its centre 1.75 * r above the tip it ends 0.75 * r
// above it. The pin shape, its sign and its label all take the head from here and must agree on
// it.
QPointF minimapQuestPinHead(QPointF tip, double r) {
  return {tip.x(), tip.y() - 1.75 * r};
}

// Takes the preferred side unless just the other one fits, and keeps the preferred side when
// neither does. On a canvas 100 high with r = 4, s = 1 and a label 12 high, an anchor at y = 95
// would put a label below at 100 to 112, so it goes above at 78. An anchor at y = 10 would put one
// above at -7, so it goes below at 15.
QPointF minimapLabelOffset(bool below, QSizeF canvas, QPointF anchor, QSizeF label, double s, double r) {
  const double belowTop = anchor.y() + r + s;
  const bool fitsBelow = belowTop + label.height() <= canvas.height();
  const double aboveTop = anchor.y() - r - s - label.height();
  double top = 0;
  if (below) {
    top = fitsBelow || aboveTop < 0 ? belowTop : aboveTop;
  } else {
    top = aboveTop < 0 && fitsBelow ? belowTop : aboveTop;
  }
  // For a label wider than the canvas the upper bound becomes 0, so the label keeps its beginning
  // visible and loses its end.
  const double left = std::clamp(anchor.x() - label.width() / 2, 0.0, std::max(0.0, canvas.width() - label.width()));
  return {left, top};
}

// Outlines a map pin: from the tip to the left shoulder, around the head to the right shoulder,
// and back to the tip by closing the path.
QPainterPath minimapQuestGlyph(QPointF tip, double r) {
  const QPointF head = minimapQuestPinHead(tip, r);
  const QPointF leftShoulder(head.x() - 0.72 * r, head.y() + 0.7 * r);
  // The circle through both shoulders around the head: start at the left
  // shoulder's angle and sweep the long way over the top to the right one.
  const double start = std::atan2(-(leftShoulder.y() - head.y()), leftShoulder.x() - head.x()) * 180 / M_PI;
  const double end = std::atan2(-(0.7 * r), 0.72 * r) * 180 / M_PI;
  double sweep = end - start;
  // Clockwise over the top, in Qt's counter-clockwise degrees.
  if (sweep > 0) sweep -= 360;
  QPainterPath path(tip);
  path.lineTo(leftShoulder);
  path.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), start, sweep);
  path.closeSubpath();
  return path;
}

// The point is relative to the canvas corner, so a caller with an offset canvas has to subtract it
// first.
std::optional<std::pair<std::int64_t, std::int64_t>> minimapTapTile(QSizeF canvas, QPointF at, int width, int height) {
  if (width < 1 || height < 1 || canvas.width() <= 0 || canvas.height() <= 0) return std::nullopt;
  const auto tile = [](double p, double extent, int cells) {
    // Clamping happens on the double, before the conversion, so a far-off point cannot overflow
    // the integer. On a canvas 200 wide with 50 tiles, p = 101 gives 25, p = 200 gives 50 and is
    // held at 49, and a negative p gives 0.
    const double v = std::floor(p / extent * cells);
    return static_cast<std::int64_t>(std::clamp(v, 0.0, static_cast<double>(cells - 1)));
  };
  return std::pair{tile(at.x(), canvas.width(), width), tile(at.y(), canvas.height(), height)};
}

QString minimapGroundLevelLabel(std::int64_t level) {
  // Through the table's own entry: "Lv" and "+" are too few letters for the
  // renderer to recognise the filled text by its template.
  return L10n::trf(QStringLiteral("Lv {level}+"), {{QStringLiteral("level"), QString::number(level)}});
}

// A limit below 1 means no cutting. The limit decides when to cut, not how long the result is:
// "Bartholomew II" has 14 characters, and with a limit of 12 it keeps 11 and becomes
// "Bartholomew...", again 14 long. Lengths are counted in UTF-16 units.
QString minimapShortLabel(const QString& text, int maxChars) {
  const QString trimmed = text.trimmed();
  if (maxChars < 1 || trimmed.size() <= maxChars) return trimmed;
  // Never cut between the halves of a surrogate pair.
  int cut = maxChars - 1;
  // If the last kept unit is the first half of a pair, it is dropped too. The test for cut > 0
  // prevents reading at index -1 when the limit is 1.
  if (cut > 0 && trimmed.at(cut - 1).isHighSurrogate()) --cut;
  return trimmed.left(cut) + QStringLiteral("...");
}

void paintDeathSkull(QPainter& painter, QPointF centre, double size) {
  const double r = size / 2;
  painter.save();
  // The outline grows with the skull, 2 at a size of 28, but is held at 0.8 for sizes under about
  // 11 so that it does not fade away.
  painter.setPen(QPen(kOutline, std::max(0.8, size / 14)));
  painter.setBrush(QColor(0xEE, 0xE8, 0xDC));
  // Cranium and jaw.
  painter.drawEllipse(QPointF(centre.x(), centre.y() - 0.12 * r), 0.78 * r, 0.7 * r);
  // The jaw starts above the lower edge of the cranium and is painted over it, so the two join
  // into one shape. The eyes and the dark gap between the teeth follow on top.
  painter.drawRoundedRect(QRectF(centre.x() - 0.42 * r, centre.y() + 0.3 * r, 0.84 * r, 0.5 * r), 0.12 * r, 0.12 * r);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xC4, 0x3C, 0x3C));
  painter.drawEllipse(QPointF(centre.x() - 0.3 * r, centre.y() - 0.1 * r), 0.2 * r, 0.22 * r);
  painter.drawEllipse(QPointF(centre.x() + 0.3 * r, centre.y() - 0.1 * r), 0.2 * r, 0.22 * r);
  painter.setBrush(kOutline);
  painter.drawRect(QRectF(centre.x() - 0.05 * r, centre.y() + 0.38 * r, 0.1 * r, 0.36 * r));
  painter.restore();
}

// The lists are flat, x and y in turn, so {3, 4, 7, 8} means the tiles (3, 4) and (7, 8). The map
// size is checked before it is used as a divisor.
void paintNightReignMarks(QPainter& painter, const QRectF& canvas, int mapWidth, int mapHeight,
                          const NightReignMapMarks& marks, double markerScale) {
  if (mapWidth <= 0 || mapHeight <= 0 || (marks.tiles.empty() && marks.bossTiles.empty())) return;
  const double cw = canvas.width() / mapWidth;
  const double ch = canvas.height() / mapHeight;
  const double base = std::min(cw, ch);
  // Uses whatever pen and brush the painter has at the moment, which lets the same helper draw
  // filled dots and empty rings.
  const auto dots = [&](const std::vector<std::int64_t>& tiles, double radius) {
    // Written as i + 1 < size rather than i < size - 1, because the size is unsigned and an empty
    // list would wrap around to a huge bound.
    for (std::size_t i = 0; i + 1 < tiles.size(); i += 2) {
      const std::int64_t x = tiles[i];
      const std::int64_t y = tiles[i + 1];
      if (x < 0 || y < 0 || x >= mapWidth || y >= mapHeight) continue;
      painter.drawEllipse(QPointF(canvas.left() + (static_cast<double>(x) + 0.5) * cw,
                                  canvas.top() + (static_cast<double>(y) + 0.5) * ch),
                          radius, radius);
    }
  };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(MinimapPalette::kNightMonster));
  dots(marks.tiles, std::max(0.45 * base, 1.6 * markerScale));
  const double boss = std::max(0.9 * base, 3.4 * markerScale);
  painter.setBrush(QColor::fromRgba(MinimapPalette::kNightBoss));
  dots(marks.bossTiles, boss);
  // Bosses are drawn in two passes, first all fills and then all rings at the same radius, so the
  // ring of one boss is not hidden by the fill of another close by.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor::fromRgba(MinimapPalette::kNightBossRing), 1.1 * markerScale));
  dots(marks.bossTiles, boss);
  painter.restore();
}

void paintMinimapCanvas(QPainter& painter, const QRectF& canvas, const MinimapCanvasInput& input) {
  if (input.snapshot == nullptr) return;
  const MinimapSnapshot& snapshot = *input.snapshot;
  paintTerrain(painter, canvas, snapshot);
  // Markers are drawn even while the snapshot has no image yet, but not without a size, since
  // gridOf divides by it.
  if (snapshot.width() < 1 || snapshot.height() < 1) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const Grid grid = gridOf(canvas, snapshot);
  paintLandmarks(painter, grid, snapshot, input.stairs, input.huntingGrounds, input.playerLevel, input.markerScale);
  // The player's tile is absent when another floor is shown, so this also keeps the night event's
  // dots off floors the player is not on.
  if (input.nightReign && input.playerX) {
    paintNightReignMarks(painter, canvas, snapshot.width(), snapshot.height(), *input.nightReign, input.markerScale);
  }
  paintMarkers(painter, grid, snapshot, input);
  painter.restore();
}

bool MinimapPicture::update(const MinimapCanvasInput& input, QSize pixelSize, const QRectF& canvas,
                            qreal devicePixelRatio) {
  const int revision = L10n::revision();
  const bool terrain = input.snapshot != nullptr && input.snapshot->hasImage();
  // _drawn comes first, so before the first drawing and after reset() the picture is redrawn
  // without looking at the kept values.
  const bool same = _drawn && _size == pixelSize && _canvas == canvas && _ratio == devicePixelRatio &&
                    terrain == _drewTerrain && !minimapTerrainChanged(_input, input) &&
                    !minimapLandmarksChanged(_input, _revision, input, revision) &&
                    !minimapMarkersChanged(_input, _revision, input, revision);
  if (same) return false;
  // The copy also keeps the snapshot alive through its shared pointer. A new snapshot can
  // therefore not turn up at the old one's address and pass for the same one in the pointer
  // comparison.
  _input = input;
  _size = pixelSize;
  _canvas = canvas;
  _ratio = devicePixelRatio;
  _revision = revision;
  _drawn = true;
  _drewTerrain = terrain;
  ++_renders;
  // An empty size drops the pixmap but still counts as a drawing: the state above is already
  // stored, so the same call again returns false.
  if (pixelSize.isEmpty()) {
    _pixmap = QPixmap();
    return true;
  }
  // A pixmap is measured in device pixels: 100 by 80 at a ratio of 2 needs 200 by 160. One that
  // already has the right size is used again instead of being allocated anew.
  if (_pixmap.size() != pixelSize * devicePixelRatio) {
    _pixmap = QPixmap(pixelSize * devicePixelRatio);
    _pixmap.setDevicePixelRatio(devicePixelRatio);
  }
  // A kept pixmap still holds the last drawing and a new one has undefined content, so both must
  // be cleared before translucent colours are painted.
  _pixmap.fill(Qt::transparent);
  QPainter painter(&_pixmap);
  painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(pixelSize)));
  paintMinimapCanvas(painter, canvas, input);
  return true;
}

// The reduced drawing: terrain and hunting-ground labels, without stairs or markers. Unlike
// paintMinimapCanvas it draws nothing at all until the snapshot has its image.
void paintMinimapLandmarks(QPainter& painter, const QRectF& area, const MinimapSnapshot& snapshot,
                           const MinimapLandmarks& landmarks) {
  if (!snapshot.hasImage() || snapshot.width() < 1 || snapshot.height() < 1) return;
  paintTerrain(painter, area, snapshot);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const Grid grid = gridOf(area, snapshot);
  for (const HuntingGround& ground : landmarks.huntingGrounds) {
    paintGroundLabel(painter, grid, ground, landmarks.playerLevel, landmarks.markerScale);
  }
  painter.restore();
}

}  // namespace quill::client
