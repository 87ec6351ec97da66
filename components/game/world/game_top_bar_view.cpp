/*
 * Builds the game's top bar out of small widgets on the host and keeps them in step with the game
 * through the ports. refresh asks the ports, compares the answers with the last ones, hands them
 * to the buttons, the badge and the ping dot, and calls layoutRows when a change may move a piece.
 * layoutRows measures the texts, resolves one TopBarGeometry, places the widgets by it and
 * publishes it for the world's HUD; the heights are reported on a later turn of the event loop.
 * Rows, icon buttons and badge paint from a kept picture, redrawn when it is stale or no longer
 * fits.
 */
#include "components/game/world/game_top_bar_view.h"

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/hud/game_screen_layout.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/smoothed_row_bands.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quill::client {

namespace {

const QColor kGameTopGold(0xD4, 0xA8, 0x4B);
const QColor kParchment(0xED, 0xE3, 0xD0);
const QColor kPanel(0x34, 0x2A, 0x22);
const QColor kBadgeRim(0xA8, 0x88, 0x5C);
const QColor kFrame(0x6B, 0x53, 0x40);
const QColor kNewsDot(0xD4, 0xA0, 0xFF);
const QColor kPvpOutline(0xC4, 0x5C, 0x5C);

// The colour comes in by value, so the shared constants keep their full alpha.
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

// Each glyph is drawn in a box of 20 x 20, scaled to the button's size.
void drawGlyph(QPainter& p, TopBarGlyph glyph, const QColor& color) {
  // The width is in units of the 20 x 20 box and shrinks with the icon: at 17 pixels the stroke is
  // 1.8 * 0.85 = 1.53 wide.
  QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Fills without an outline, then puts the pen back, so that strokes drawn after a filled part
  // look like the others.
  const auto fillWith = [&](const QPainterPath& path) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  };
  switch (glyph) {
    case TopBarGlyph::bag:
      p.drawRoundedRect(QRectF(3, 7, 14, 11), 2, 2);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0 to
      // 180 * 16 is the upper half: the bag's handle.
      p.drawArc(QRectF(6.5, 2.5, 7, 8), 0, 180 * 16);
      p.drawLine(QPointF(3, 11), QPointF(17, 11));
      break;
    case TopBarGlyph::book: {
      p.drawPolyline(
          QPolygonF({QPointF(10, 6), QPointF(6, 4), QPointF(2, 5), QPointF(2, 16), QPointF(6, 15), QPointF(10, 17),
                     QPointF(14, 15), QPointF(18, 16), QPointF(18, 5), QPointF(14, 4), QPointF(10, 6)}));
      p.drawLine(QPointF(10, 6), QPointF(10, 17));
      break;
    }
    case TopBarGlyph::store: {
      QPainterPath awning;
      awning.moveTo(2, 8);
      awning.lineTo(4, 3);
      awning.lineTo(16, 3);
      awning.lineTo(18, 8);
      awning.closeSubpath();
      fillWith(awning);
      p.drawRect(QRectF(3.5, 8.5, 13, 9));
      p.drawRect(QRectF(8, 12, 4, 5.5));
      break;
    }
    case TopBarGlyph::people:
    case TopBarGlyph::coop:
      p.drawEllipse(QPointF(7, 6.5), 2.6, 2.6);
      p.drawEllipse(QPointF(13.5, 6.5), 2.6, 2.6);
      p.drawArc(QRectF(2, 11, 10, 10), 0, 180 * 16);
      p.drawArc(QRectF(8.5, 11, 10, 10), 0, 180 * 16);
      // Both glyphs share the two figures; this one adds a plus sign at the upper right.
      if (glyph == TopBarGlyph::coop) {
        p.drawLine(QPointF(16, 1), QPointF(16, 5));
        p.drawLine(QPointF(14, 3), QPointF(18, 3));
      }
      break;
    case TopBarGlyph::chat: {
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(2, 3, 16, 10.5), 3, 3);
      // The tail starts at y = 13, just inside the bubble's lower edge at 13.5, so the strokes
      // meet without a gap.
      bubble.moveTo(5.5, 13);
      bubble.lineTo(5.5, 17.5);
      bubble.lineTo(10, 13);
      p.drawPath(bubble);
      break;
    }
    case TopBarGlyph::shieldOn:
    case TopBarGlyph::shieldOff: {
      QPainterPath shield;
      shield.moveTo(10, 2);
      shield.lineTo(17, 4.5);
      // The two curves mirror each other about x = 10; a change to one side needs the same on the
      // other.
      shield.cubicTo(17, 11, 14.5, 15.5, 10, 18);
      shield.cubicTo(5.5, 15.5, 3, 11, 3, 4.5);
      shield.closeSubpath();
      if (glyph == TopBarGlyph::shieldOn) {
        fillWith(shield);
      } else {
        p.drawPath(shield);
        // A crescent: the shield's owner keeps the peace.
        QPainterPath moon;
        moon.addEllipse(QPointF(10, 9.5), 3.6, 3.6);
        QPainterPath bite;
        // A smaller circle, shifted up and to the right, is cut out of the moon, which leaves its
        // open side facing there.
        bite.addEllipse(QPointF(11.8, 8.3), 3.2, 3.2);
        fillWith(moon.subtracted(bite));
      }
      break;
    }
    case TopBarGlyph::gear: {
      for (int i = 0; i < 8; ++i) {
        // Eight teeth, 45 degrees apart, run from radius 5.5 to 8. The body's circle of radius 5.2
        // stops short of them, and the width of the stroke closes the gap.
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(10 + 5.5 * std::cos(a), 10 + 5.5 * std::sin(a)),
                   QPointF(10 + 8 * std::cos(a), 10 + 8 * std::sin(a)));
      }
      p.drawEllipse(QPointF(10, 10), 5.2, 5.2);
      p.drawEllipse(QPointF(10, 10), 1.8, 1.8);
      break;
    }
    case TopBarGlyph::door:
      p.drawRect(QRectF(4, 2.5, 9, 15));
      p.drawLine(QPointF(13, 10), QPointF(18.5, 10));
      p.drawPolyline(QPolygonF({QPointF(16, 7.5), QPointF(18.5, 10), QPointF(16, 12.5)}));
      // With the pen's round cap a point comes out as a dot as wide as the stroke: the door's
      // handle.
      p.drawPoint(QPointF(10.5, 10));
      break;
    case TopBarGlyph::up:
      p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(10, 7), QPointF(16, 13)}));
      break;
    case TopBarGlyph::down:
      p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(10, 13), QPointF(16, 7)}));
      break;
    case TopBarGlyph::crosshair:
      p.drawEllipse(QPointF(10, 10), 6, 6);
      p.drawLine(QPointF(10, 1.5), QPointF(10, 6));
      p.drawLine(QPointF(10, 14), QPointF(10, 18.5));
      p.drawLine(QPointF(1.5, 10), QPointF(6, 10));
      p.drawLine(QPointF(14, 10), QPointF(18.5, 10));
      break;
  }
}

// The class name's small spaced capitals; Thai and Devanagari marks stack
// on their letters, and spacing would pull them apart.
QFont badgeNameFont(QFont f, const QString& name) {
  // Measuring and painting must share this font: sizeHint, layoutRows and paintEvent each build it
  // from the same name, or the text would not fit the room measured for it.
  f.setPixelSize(11);
  f.setWeight(QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, GameUiTheme::scriptSafeLetterSpacing(0.3, name.toStdString()));
  return f;
}

// Tells the caller whether a redraw is due. refresh calls the setters each time it runs, so a
// value that stays the same must not make the look stale.
template <class T>
bool assignIfDifferent(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Whether a kept look still matches the widget's size and pixel ratio.
bool lookFits(const QImage& look, const QWidget& w) {
  // Compared in device pixels, rounded up as in newLook; with another rounding here a fresh look
  // would be rejected and drawn again at each paint. At a ratio of 1.25 a width of 90 gives
  // ceil(112.5) = 113.
  const qreal ratio = w.devicePixelRatioF();
  return !look.isNull() && look.devicePixelRatio() == ratio &&
         look.size() ==
             QSize(static_cast<int>(std::ceil(w.width() * ratio)), static_cast<int>(std::ceil(w.height() * ratio)));
}

QImage newLook(const QWidget& w) {
  const qreal ratio = w.devicePixelRatioF();
  QImage look(static_cast<int>(std::ceil(w.width() * ratio)), static_cast<int>(std::ceil(w.height() * ratio)),
              QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, a painter on the look works in the widget's own coordinates, and the look
  // is drawn back at the right size.
  look.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, and the corners outside the rounded boxes are not painted
  // over.
  look.fill(Qt::transparent);
  return look;
}

// A row of buttons on a dark rounded box with thin dividers between groups.
// The box is kept as a picture: the world repaints every frame and the row
// with it, and a smoothed rounded box of the row's height is more spans than
// Qt fills on the painting thread, so drawn anew it waited on Qt's thread
// pool every frame (up to a tenth of a second on a loaded machine).
class ClusterRow final : public QWidget {
 public:
  explicit ClusterRow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }
  // The boxes drawn behind the buttons and the dividers between them, in the
  // row's coordinates.
  void setShapes(QList<QRect> boxes, QList<QRect> dividers) {
    // layoutRows hands the shapes over at each layout; equal ones keep the look.
    if (boxes == _boxes && dividers == _dividers) return;
    _boxes = std::move(boxes);
    _dividers = std::move(dividers);
    _stale = true;
    update();
  }
  [[nodiscard]] int looksDrawn() const { return _looksDrawn; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A new size or pixel ratio needs no flag of its own: lookFits finds it at the next paint.
    if (_stale || !lookFits(_look, *this)) {
      _look = newLook(*this);
      QPainter p(&_look);
      p.setRenderHint(QPainter::Antialiasing);
      // Drawn anew after a change of the layout, the boxes too stay off the pool.
      drawInSmoothedRowBands(p, QRectF(rect()), [&] {
        for (const QRect& box : _boxes) {
          p.setPen(QPen(withAlpha(kFrame, 0.85), 1));
          p.setBrush(withAlpha(QColor(0x12, 0x0E, 0x0B), 0.92));
          // Half a pixel in on each side sets the 1 pixel outline on whole pixels and keeps it
          // inside the row.
          p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
      });
      // The dividers come after the boxes, whose nearly opaque fill would hide them.
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(kFrame, 0.7));
      for (const QRect& d : _dividers) p.drawRect(d);
      _stale = false;
      ++_looksDrawn;
    }
    QPainter(this).drawImage(QPointF(0, 0), _look);
  }

 private:
  QList<QRect> _boxes;
  QList<QRect> _dividers;
  QImage _look;
  bool _stale = true;
  int _looksDrawn = 0;
};

}  // namespace

TopIconButton::TopIconButton(TopBarGlyph glyph, QWidget* parent)
    : QPushButton(parent), _glyph(glyph), _glyphColor(kGameTopGold) {
  // Clicked, never focused: the keys stay the game's.
  setFocusPolicy(Qt::NoFocus);
  // Asks Qt for the hover events that event() turns into the highlight.
  setAttribute(Qt::WA_Hover);
  setFlat(true);
  // layoutRows only moves the buttons in the rows; their size comes from here and from setCompact.
  resize(sizeHint());
}

// Marks the look and asks for a paint. The drawing waits for paintEvent, so several changes in one
// refresh cost one redraw.
void TopIconButton::changed() {
  _stale = true;
  update();
}

void TopIconButton::setGlyph(TopBarGlyph glyph) {
  if (assignIfDifferent(_glyph, glyph)) changed();
}

void TopIconButton::setActive(bool active) {
  if (assignIfDifferent(_active, active)) changed();
}

void TopIconButton::setBadge(bool badge) {
  if (assignIfDifferent(_badge, badge)) changed();
}

void TopIconButton::setOutline(std::optional<QColor> outline) {
  if (assignIfDifferent(_outline, outline)) changed();
}

void TopIconButton::setCompact(bool compact) {
  if (compact == _compact) return;
  _compact = compact;
  resize(sizeHint());
  changed();
}

// layoutRows takes the bag's hint as the cell size of both rows, so the buttons in them must share
// one size.
QSize TopIconButton::sizeHint() const {
  return _compact ? QSize(32, 26) : QSize(40, 40);
}

bool TopIconButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
      _hovered = event->type() == QEvent::HoverEnter;
      _stale = true;
      break;
    // The look is only marked here. The base class, called last, changes the pressed state and
    // asks for the repaint, and paintEvent then reads isDown().
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Resize:
      _stale = true;
      break;
    default:
      break;
  }
  return QPushButton::event(event);
}

void TopIconButton::paintEvent(QPaintEvent*) {
  if (_stale || !lookFits(_look, *this)) {
    _look = newLook(*this);
    QPainter p(&_look);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_active || isDown() || _hovered) {
      p.setPen(Qt::NoPen);
      // Active wins over pressed, and pressed over hovered: an active button keeps 0.18 even while
      // it is held down.
      p.setBrush(withAlpha(kGameTopGold, _active ? 0.18 : isDown() ? 0.26 : 0.10));
      p.drawRoundedRect(box, 8, 8);
    }
    if (_outline) {
      p.setPen(QPen(*_outline, 1.5));
      p.setBrush(Qt::NoBrush);
      // Moved in by half the pen's width, so the outer edge of the outline runs along the box.
      p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    const double icon = _compact ? 17 : 20;
    p.save();
    // Centres the icon: a full button starts it at (40 - 20) / 2 = 10 both ways, a compact one of
    // 32 x 26 at 7.5 and 4.5.
    p.translate((width() - icon) / 2, (height() - icon) / 2);
    p.scale(icon / 20, icon / 20);
    drawGlyph(p, _glyph, _active ? kParchment : _glyphColor);
    // Back to unscaled coordinates, since the offsets of the news dot are in the button's own
    // pixels.
    p.restore();
    if (_badge) {
      const double top = _compact ? 2 : 5;
      const double right = _compact ? 3 : 5;
      p.setPen(Qt::NoPen);
      p.setBrush(kNewsDot);
      // Measured from the right edge: on a full button the dot spans x from 40 - 5 - 8 = 27 to 35.
      p.drawEllipse(QRectF(width() - right - 8, top, 8, 8));
    }
    _stale = false;
    ++_looksDrawn;
  }
  QPainter(this).drawImage(QPointF(0, 0), _look);
}

LevelBadge::LevelBadge(QWidget* parent) : QPushButton(parent) {
  setObjectName(QStringLiteral("top-bar-character-badge"));
  setFocusPolicy(Qt::NoFocus);
  setFlat(true);
}

// Returns whether anything changed, which makes refresh lay the bar out again; equal values return
// early and keep the look. The glow step counts as 0 while no points wait, or a ticking step would
// redraw a badge that has no glow.
bool LevelBadge::show(const std::string& className, std::int64_t level, std::int64_t unspentSkillPoints, bool compact,
                      int glowStep) {
  const QString name = L10n::render(QString::fromStdString(className));
  const int step = unspentSkillPoints > 0 ? glowStep : 0;
  if (name == _name && level == _level && unspentSkillPoints == _unspent && compact == _compact && step == _glowStep)
    return false;
  // The three values sizeHint depends on; a change of the points or the glow redraws at the same
  // size.
  const bool resized = name != _name || level != _level || compact != _compact;
  _name = name;
  _level = level;
  _unspent = unspentSkillPoints;
  _compact = compact;
  _glowStep = step;
  // The object name follows the form, so a lookup or style rule by name must allow for both.
  setObjectName(compact ? QStringLiteral("top-bar-character-badge-compact")
                        : QStringLiteral("top-bar-character-badge"));
  if (resized) resize(sizeHint());
  _stale = true;
  update();
  return true;
}

QSize LevelBadge::sizeHint() const {
  // Alone, the full badge is kept narrow; across the bar it is given its room.
  constexpr int kLevelBadgeMaxWidth = 90;
  // Rounded up with a pixel to spare, so the whole name is never cut to an ellipsis.
  const QFontMetricsF m(badgeNameFont(font(), _name));
  const int nameWidth = static_cast<int>(std::ceil(m.horizontalAdvance(_name))) + 2;
  const int levelWidth = static_cast<int>(std::ceil(m.horizontalAdvance(QString::number(_level)))) + 2;
  // The margins of 8 and the gap of 6 are those paintEvent uses. A name measured at 60 and a level
  // at 14 ask for 8 + 60 + 6 + 14 + 8 = 96; past the cap of 150 the name is shortened in painting.
  if (_compact) return {std::min(150, 8 + nameWidth + 6 + levelWidth + 8), 26};
  // The wider text plus 10 pixels on each side: 50 and 14 give 70. A one-letter name still gets
  // 44, and a long one stops at 90.
  return {std::clamp(std::max(nameWidth, levelWidth) + 20, 44, kLevelBadgeMaxWidth), 40};
}

void LevelBadge::paintEvent(QPaintEvent*) {
  if (_stale || !lookFits(_look, *this)) {
    _look = newLook(*this);
    QPainter p(&_look);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (_unspent > 0) {
      // The glow swells and fades while points wait.
      const double pulse = 0.5 + 0.5 * std::sin(_glowStep * M_PI / 5);
      p.setPen(QPen(withAlpha(kGameTopGold, 0.35 + 0.5 * pulse), 2 + pulse));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 8, 8);
    }
    p.setPen(QPen(kBadgeRim, 1));
    p.setBrush(kPanel);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
    QFont f = badgeNameFont(font(), _name);
    p.setFont(f);
    const QFontMetrics m(f);
    if (_compact) {
      const QString level = QString::number(_level);
      const int levelWidth = m.horizontalAdvance(level);
      // The name gets what the margins, the gap and the level leave over. When room is short the
      // name is cut with an ellipsis and the level stays whole.
      const QRectF nameBox(8, 0, width() - 16 - 6 - levelWidth, height());
      p.setPen(kParchment);
      p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft, m.elidedText(_name, Qt::ElideRight, nameBox.width()));
      p.setPen(kGameTopGold);
      p.drawText(QRectF(width() - 8 - levelWidth, 0, levelWidth, height()), Qt::AlignVCenter | Qt::AlignRight, level);
    } else {
      // The name over the level; a badge made taller holds the name in two lines.
      const QRectF inner(10, 5, width() - 20, height() - 10);
      const double levelHeight = 12;
      // The level keeps 12 pixels at the foot and one of gap above it. A badge 40 high has 30
      // inside and leaves 17 for the name.
      const QRectF nameBox(inner.left(), inner.top(), inner.width(), inner.height() - levelHeight - 1);
      // Two lines are used when the height allows them, and layoutRows gives the extra height to a
      // name that needs it. One pixel of tolerance covers rounding.
      const bool twoLines = nameBox.height() >= 2 * m.lineSpacing() - 1;
      p.setPen(kParchment);
      if (twoLines) {
        p.drawText(nameBox, Qt::AlignCenter | Qt::TextWordWrap, _name);
      } else {
        p.drawText(nameBox, Qt::AlignCenter, m.elidedText(_name, Qt::ElideRight, inner.width()));
      }
      p.setPen(kGameTopGold);
      p.drawText(QRectF(inner.left(), inner.bottom() - levelHeight, inner.width(), levelHeight), Qt::AlignCenter,
                 QString::number(_level));
    }
    _stale = false;
  }
  QPainter(this).drawImage(QPointF(0, 0), _look);
}

PingDot::PingDot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("top-bar-ping-dot"));
  setAttribute(Qt::WA_Hover);
  // The painted dot is 10 pixels across; the 6 around it widen the area that answers to the mouse.
  setFixedSize(22, 22);
}

bool PingDot::show(PingLevel level) {
  if (level == _level) return false;
  _level = level;
  update();
  return true;
}

bool PingDot::event(QEvent* event) {
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
    const bool now = event->type() == QEvent::HoverEnter;
    // Passed on only when the state really turns, since the bar answers hoverChanged with a
    // refresh.
    if (now != _hovering) {
      _hovering = now;
      if (hoverChanged) hoverChanged();
    }
  }
  return QWidget::event(event);
}

void PingDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0, 200), 1));
  p.setBrush(QColor::fromRgba(pingArgb(_level)));
  p.drawEllipse(QRectF(6, 6, 10, 10));
}

GameTopBarView::GameTopBarView(GameTopBarPorts ports, QWidget* host)
    : QObject(host), _ports(std::move(ports)), _host(host) {
  _nav = new ClusterRow(host);
  _nav->setObjectName(QStringLiteral("top-bar-navigation"));
  _right = new ClusterRow(host);
  _right->setObjectName(QStringLiteral("top-bar-actions"));
  // The lambda keeps a reference, not a copy, so what is passed in must outlive the button's
  // connection, as the members of _ports do. A local function handed in here would dangle.
  const auto run = [](const std::function<void()>& f) {
    return [&f] {
      if (f) f();
    };
  };
  _bag = makeButton(_nav, TopBarGlyph::bag, "top-bar-inventory", run(_ports.openInventory));
  _book = makeButton(_nav, TopBarGlyph::book, "top-bar-spellbook", run(_ports.openSpellbook));
  _shop = makeButton(_nav, TopBarGlyph::store, "top-bar-shop", run(_ports.openShop));
  _players = makeButton(_nav, TopBarGlyph::people, "top-bar-players", run(_ports.openSocial));
  // A child of the host, not of a row: in a tall stage the geometry may set the badge on a third
  // row, away from both clusters.
  _badge = new LevelBadge(_host);
  connect(_badge, &QPushButton::clicked, this, [this] { clickThen(_ports.openCharacter); });
  _ping = new PingDot(_right);
  // The dot stores its hover state before it calls, so this refresh already sees the new state and
  // shows or hides the label.
  _ping->hoverChanged = [this] {
    _revision = -1;
    refresh();
  };
  _pingLabel = new GameUiText({}, false, _host);
  _pingLabel->setObjectName(QStringLiteral("top-bar-ping-label"));
  _pingLabel->setStyleSheet(
      QStringLiteral("color: #EDE3D0; background: rgba(18,14,11,235); border: 1px solid #A8885C;"
                     " border-radius: 4px; padding: 2px 6px; font-size: 11px; font-weight: 600;"));
  // The label can lie over other things, which must still get the mouse.
  _pingLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  _pingLabel->hide();
  _chat = makeButton(_right, TopBarGlyph::chat, "game-chat-button", run(_ports.toggleChat));
  _pvp = makeButton(_right, TopBarGlyph::shieldOff, "top-bar-pvp", run(_ports.togglePvp));
  _settings = makeButton(_right, TopBarGlyph::gear, "game-settings-button", run(_ports.openSettings));
  // The folded state is kept behind the ports: the click sets it there and refresh asks for it
  // back. With no collapsed port the bar stays open.
  _fold = makeButton(_right, TopBarGlyph::up, "top-bar-fold", [this] {
    if (_ports.setCollapsed) _ports.setCollapsed(true);
    refresh();
  });
  // A child of the host, because the rows are hidden while the bar is folded and would hide this
  // button with them.
  _unfold = makeButton(_host, TopBarGlyph::down, "top-bar-unfold", [this] {
    if (_ports.setCollapsed) _ports.setCollapsed(false);
    refresh();
  });
  _unfold->hide();
  _vitalsTap = new QPushButton(_host);
  _vitalsTap->setObjectName(QStringLiteral("top-bar-compact-vitals"));
  _vitalsTap->setFlat(true);
  _vitalsTap->setFocusPolicy(Qt::NoFocus);
  _vitalsTap->setCursor(Qt::PointingHandCursor);
  // The world draws the bars under it; the button only takes the tap.
  _vitalsTap->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
  connect(_vitalsTap, &QPushButton::clicked, this, [this] { clickThen(_ports.openCharacter); });
  _vitalsTap->hide();
  // No stage is set yet, so this pass prepares texts, looks and visibility; the geometry is
  // published once place has given the bar a width.
  refresh();
}

GameTopBarView::~GameTopBarView() {
  // The pieces are the host's children and go with it; deleting them here,
  // while the host deletes its children, would delete them twice. Only the
  // dot's word back to this bar is taken away.
  if (_right) _ping->hoverChanged = nullptr;
  // No bar stands over the stage any more: the world's HUD falls back on
  // the geometry of its own view.
  placedTopBarGeometry().reset();
}

TopIconButton* GameTopBarView::makeButton(QWidget* row, TopBarGlyph glyph, const char* name,
                                          std::function<void()> action) {
  auto* button = new TopIconButton(glyph, row);
  // button() finds the widget by this name, so each button needs its own.
  button->setObjectName(QString::fromLatin1(name));
  connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] { clickThen(action); });
  return button;
}

void GameTopBarView::clickThen(const std::function<void()>& action) {
  // A panel that sounds its own opening needs no click over it.
  GameSfx::withClick([&action] {
    if (action) action();
  })();
}

// Gives nullptr for an unknown name. The badge, the ping dot and the button over the vitals are of
// other types and are not found here.
TopIconButton* GameTopBarView::button(const char* name) const {
  for (TopIconButton* b : {_bag, _book, _shop, _players, _chat, _pvp, _settings, _fold, _unfold}) {
    if (b != nullptr && b->objectName() == QLatin1String(name)) return b;
  }
  return nullptr;
}

// The English texts go through L10n::render, so they must be set again when its revision moves.
// The badge's tooltip is set in refresh, because it depends on the unspent points.
void GameTopBarView::retranslate() {
  const auto tip = [](QWidget* w, const char* text) {
    if (w != nullptr) w->setToolTip(L10n::render(QString::fromUtf8(text)));
  };
  tip(_bag, "Inventory (I)");
  tip(_book, "Spellbook (P)");
  tip(_shop, "Shop (K)");
  tip(_players, "Players (O)");
  tip(_chat, "Chat (Enter)");
  tip(_pvp, "PvP preference (applies when you join multiplayer)");
  tip(_settings, "Settings");
  tip(_fold, "Hide top bar");
  tip(_unfold, "Show top bar");
}

// A missing port counts as no, none or a default, so the bar also stands with ports left empty.
// The comparisons must come before the members take the new answers, or no change would ever be
// seen.
void GameTopBarView::refresh() {
  const auto ask = [](const std::function<bool()>& f) { return f && f(); };
  const bool mobile = ask(_ports.mobile);
  const bool compact = ask(_ports.compact);
  // Folding away is the touch scheme's alone.
  const bool collapsed = mobile && ask(_ports.collapsed);
  const std::optional<TopBarConnection> connection = _ports.connection ? _ports.connection() : std::nullopt;
  // A negative count is taken as 0, so it brings neither the glow nor a number in the tooltip.
  const std::int64_t unspent = _ports.unspentSkillPoints ? std::max<std::int64_t>(0, _ports.unspentSkillPoints()) : 0;
  const bool settings = _ports.settingsAvailable && _ports.settingsAvailable();
  // isVisibleTo asks about the button within its row, so a row hidden by folding or by setVisible
  // is not mistaken for a change of the settings port.
  const bool relayout = settings != _settings->isVisibleTo(_right) || mobile != _mobile || compact != _compact ||
                        collapsed != _collapsed || connection.has_value() != _connection.has_value();
  _mobile = mobile;
  _compact = compact;
  _collapsed = collapsed;
  // Compares the whole connection, not just whether there is one: a new ping can change the width
  // of the label and so needs a layout.
  const bool connectionChanged = connection != _connection;
  _connection = connection;
  // Tenths of a second on the wall clock, wrapped to 0 to 9: 12340 ms gives 123 % 10 = 3. The glow
  // moves no more often than refresh is called.
  const int glowStep = unspent > 0 ? static_cast<int>(QDateTime::currentMSecsSinceEpoch() / 100 % 10) : 0;
  const bool badgeChanged = _badge->show(_ports.className ? _ports.className() : std::string("Hunter"),
                                         _ports.level ? _ports.level() : 1, unspent, compact, glowStep);
  // The unfold button is left out: layoutRows holds it in its full form and gives it its own
  // rectangle.
  for (TopIconButton* b : {_bag, _book, _shop, _players, _chat, _pvp, _settings, _fold}) {
    if (b != nullptr) b->setCompact(compact);
  }
  _players->setBadge(ask(_ports.pendingFriendRequest));
  const bool chatVisible = ask(_ports.chatVisible);
  _chat->setActive(chatVisible);
  // The dot is for a closed chat; once the chat is open, the next refresh takes it away.
  _chat->setBadge(!chatVisible && ask(_ports.unreadPrivate));
  const bool pvp = ask(_ports.pvpEnabled);
  _pvp->setGlyph(pvp ? TopBarGlyph::shieldOn : TopBarGlyph::shieldOff);
  _pvp->setOutline(pvp ? std::optional<QColor>(kPvpOutline) : std::nullopt);
  // Rendering the tooltips at each refresh would be wasted work, so they wait for a new revision
  // or a new count of points.
  if (_revision != L10n::revision() || unspent != _unspent) {
    _revision = L10n::revision();
    _unspent = unspent;
    retranslate();
    // From two points up the count is filled into the message; none and one are worded by
    // characterTooltip.
    _badge->setToolTip(unspent >= 2 ? msg(QStringLiteral("Character (C): {count} skill points to spend"),
                                          {{QStringLiteral("count"), QString::number(unspent)}})
                                    : L10n::render(QString::fromStdString(characterTooltip(unspent))));
  }
  if (connection) {
    _ping->show(pingLevelOf(connection->frozen, connection->pingMs));
    // The text must be set before layoutRows, which sizes the label by its content.
    if (_ping->hovering()) {
      const std::string label = pingLabel(connection->frozen, connection->pingMs);
      // The time alone is a number; the two sentences are translated.
      _pingLabel->setSource(QString::fromStdString(label), connection->frozen || !connection->pingMs);
    }
  }
  // The last test catches a hover that has just begun or ended: the label still shows the old
  // state until layoutRows changes it.
  if (relayout || badgeChanged || connectionChanged || _pingLabel->isVisible() != (connection && _ping->hovering()))
    layoutRows();
}

// Gives the width the text takes when wrapped to maxWidth, or nothing when it does not fit within
// maxLines. The negated test also turns away a NaN, which would slip past maxWidth <= 0.
static std::optional<double> badgeTextWidth(const QFont& font, const std::string& text, double maxWidth, int maxLines) {
  if (!(maxWidth > 0)) return std::nullopt;
  const QFontMetricsF m(font);
  const QString shown = QString::fromStdString(text);
  // The height of 1e6 leaves the wrapping free, so the height of the box tells the number of
  // lines: 28 over a spacing of 14 makes 2.
  const QRectF box = m.boundingRect(QRectF(0, 0, maxWidth, 1e6), Qt::TextWordWrap, shown);
  const int lines = static_cast<int>(std::lround(box.height() / std::max(1.0, m.lineSpacing())));
  // A word wider than the slot never fits, however many lines are allowed.
  if (lines > maxLines || box.width() > maxWidth + 0.5) return std::nullopt;
  return box.width();
}

// Works from what refresh and place have stored, so both set their members before they call it. It
// runs in full while the bar is hidden or folded too, because the world's HUD still needs the
// geometry.
void GameTopBarView::layoutRows() {
  const bool shown = _visible && !_collapsed;
  _nav->setVisible(shown);
  _right->setVisible(shown);
  _unfold->setVisible(_visible && _collapsed);
  // The casts rely on the constructor, which makes both rows as ClusterRow.
  auto* nav = static_cast<ClusterRow*>(_nav.data());
  auto* right = static_cast<ClusterRow*>(_right.data());
  const QSize b = _bag->sizeHint();
  const int dividerHeight = _compact ? 16 : 22;
  const bool settings = _ports.settingsAvailable && _ports.settingsAvailable();
  const bool connected = _connection.has_value();

  // Where the pieces go: the badge's room and rows first, measured with
  // the real font, then the geometry of the form.
  const double width = std::max(0, _stage.width());
  const double height = std::max(0, _stage.height());
  const bool tall = height > width;
  // Measures the name the badge holds now, already translated, so refresh must have called its
  // show before this runs.
  const QFont nameFont = badgeNameFont(_badge->font(), _badge->shownName());
  QFont levelFont = _badge->font();
  levelFont.setPixelSize(11);
  levelFont.setWeight(QFont::DemiBold);
  TopBarGeometryInputs in{.width = width,
                          .height = height,
                          .form = _collapsed ? TopBarForm::collapsed
                                  : _compact ? TopBarForm::compact
                                             : TopBarForm::full,
                          .mobile = _mobile,
                          .connected = connected,
                          .settingsShown = settings};
  _badgeOnThirdRow = false;
  // Only the full form on a stage taller than wide can send the badge to the third row. The choice
  // depends on how the texts wrap, so the helper gets one measuring callback for the name's font
  // and one for the level's.
  if (!_compact && !_collapsed && tall) {
    _badgeOnThirdRow = gameTopBarPlacesCharacterOnThirdRow(
        _badge->shownName().toStdString(), _mobile, _badge->shownLevel(), connected, width - 16,
        [&](const std::string& text, double w, int lines) { return badgeTextWidth(nameFont, text, w, lines); },
        [&](const std::string& text, double w, int lines) { return badgeTextWidth(levelFont, text, w, lines); });
  }
  in.badgeOnThirdRow = _badgeOnThirdRow;
  if (_compact) {
    in.compactBadgeShown = gameTopBarCompactShowsCharacterBadge(_mobile, connected, width - 12);
    // The hint fits the compact form because refresh has already told the badge which form is
    // shown.
    in.compactBadgeWidth = _badge->sizeHint().width();
  }
  _geometry = TopBarGeometry::resolve(in);
  // A name that takes two lines in the badge's room makes the badge taller.
  if (!_compact && !_collapsed && !_geometry.badge.isEmpty()) {
    // The badge's width is known only after the first resolve, hence the second one. 20 less is
    // the inner width paintEvent writes in; a name that does not fit there on one line adds the
    // height of a line.
    const std::optional<double> oneLine =
        badgeTextWidth(nameFont, _badge->shownName().toStdString(), _geometry.badge.width() - 20, 1);
    if (!oneLine) {
      in.badgeHeight = TopBarGeometryInputs::kBadgeHeight + LevelBadge::kNameLineHeight;
      _geometry = TopBarGeometry::resolve(in);
    }
  }
  _portrait = _geometry.portrait && _geometry.form == TopBarForm::full;
  const TopBarGeometry& g = _geometry;
  const QPoint origin = _stage.topLeft();
  // The geometry counts from the stage's corner, the widgets from the host's. Place and size are
  // rounded apart: left 10.4 and width 20.4 end at 10 + 20 = 30, though the exact edge is 30.8, so
  // neighbours may differ by a pixel.
  const auto toWidgetRect = [&](const engine::Rect& r) {
    return QRect(origin.x() + static_cast<int>(std::lround(r.left)), origin.y() + static_cast<int>(std::lround(r.top)),
                 static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height())));
  };

  // The right-hand cluster: the dot while connected, then its buttons.
  int rx = 0;
  QList<QRect> rightDividers;
  _ping->setVisible(connected);
  if (connected) {
    // Centred on the buttons: y is (40 - 22) / 2 = 9 in the full form and 2 in the compact one.
    _ping->move(0, (b.height() - _ping->height()) / 2);
    rx = _ping->width() + 6;
  }
  // The dark box begins after the dot, at 22 + 6 = 28 while connected and at 0 otherwise.
  const int boxLeft = rx;
  _fold->setVisible(_mobile);
  _settings->setVisible(settings);
  for (TopIconButton* button : {_chat, _pvp, _settings, _fold}) {
    // A button that is not shown is skipped before rx moves on, so it leaves no gap.
    if ((button == _fold && !_mobile) || (button == _settings && !settings)) continue;
    // The chat stands apart from the preferences.
    if (button == _pvp) {
      rightDividers.append(QRect(rx, (b.height() - dividerHeight) / 2, 1, dividerHeight));
      rx += 1;
    }
    button->move(rx, 0);
    rx += b.width();
  }
  // In the full form, connected, with settings and without the fold button, the row is 28 + 40 + 1
  // + 40 + 40 = 149 wide.
  right->resize(rx, b.height());
  right->setShapes({QRect(boxLeft, 0, rx - boxLeft, b.height())}, rightDividers);
  // Only the corner comes from the geometry; the width is what the buttons add up to. The two must
  // agree, or the cluster ends away from the edge the geometry meant.
  right->move(toWidgetRect(g.right).topLeft());

  // The navigation cluster: four buttons with a divider between each two.
  int x = 0;
  QList<QRect> navDividers;
  for (TopIconButton* button : {_bag, _book, _shop, _players}) {
    if (x > 0) {
      navDividers.append(QRect(x, (b.height() - dividerHeight) / 2, 1, dividerHeight));
      x += 1;
    }
    button->move(x, 0);
    x += b.width();
  }
  // Four buttons and three dividers: 4 * 40 + 3 = 163 in the full form, 4 * 32 + 3 = 131 in the
  // compact one.
  nav->resize(x, b.height());
  nav->setShapes({QRect(0, 0, x, b.height())}, navDividers);
  nav->move(toWidgetRect(g.nav).topLeft());

  const bool badgeShown = shown && !g.badge.isEmpty();
  _badge->setVisible(badgeShown);
  if (badgeShown) _badge->setGeometry(toWidgetRect(g.badge));

  const bool vitalsTap = shown && _compact;
  _vitalsTap->setVisible(vitalsTap);
  if (vitalsTap) {
    // One area to tap, from the left of the health bar to the right of the mana bar and as high as
    // the navigation row.
    _vitalsTap->setGeometry(toWidgetRect(engine::Rect::fromLTRB(g.health.left, g.nav.top, g.mana.right, g.nav.bottom)));
  }

  const bool label = shown && connected && _ping->hovering();
  _pingLabel->setVisible(label);
  if (label) {
    _pingLabel->adjustSize();
    // Placed after the right-hand cluster, whose new position it reads: 6 pixels to its left and
    // centred on its height.
    _pingLabel->move(right->x() - 6 - _pingLabel->width(), right->y() + (b.height() - _pingLabel->height()) / 2);
    _pingLabel->raise();
  }
  _unfold->setCompact(false);
  // When the geometry has no place for it, the button gets 36 x 18 in the stage's upper right
  // corner.
  _unfold->setGeometry(toWidgetRect(g.unfold.isEmpty() ? engine::Rect::fromLTWH(width - 36, 0, 36, 18) : g.unfold));

  // The world's HUD draws the strip and the bars from the same geometry,
  // also while a panel in front hides the buttons.
  if (_stage.width() > 0) {
    placedTopBarGeometry() = g;
    // The screen's layout reads the height back (the docks start under the
    // bar): it is told after this layout, never in the middle of it.
    if (!_reportPending) {
      // However many layouts happen before the event loop turns, one report follows. The timer is
      // tied to this object and does not fire once it is gone.
      _reportPending = true;
      QTimer::singleShot(0, this, [this] { reportHeights(); });
    }
  }
}

void GameTopBarView::reportHeights() {
  _reportPending = false;
  // The stage may have become empty since the timer was set, so its width is tested again.
  if (_stage.width() <= 0) return;
  // The strip stays drawn while a panel in front hides the buttons, so its
  // height stands; the full height is the expanded form's alone, what the
  // compact one saves being the difference.
  gameTopBarHeight().report(_geometry.bottom());
  if (_geometry.form == TopBarForm::full) gameTopBarFullHeight().report(_geometry.bottom());
}

// The stage's corner is added to each rectangle, so it must be given in the host's coordinates.
void GameTopBarView::place(const QRect& stage) {
  _stage = stage;
  layoutRows();
}

// Called from bottom to top: the ping label comes last, because it may lie over the rows.
void GameTopBarView::raise() {
  _nav->raise();
  _badge->raise();
  _vitalsTap->raise();
  _right->raise();
  _unfold->raise();
  if (_pingLabel->isVisible()) _pingLabel->raise();
}

void GameTopBarView::setVisible(bool visible) {
  if (visible == _visible) return;
  _visible = visible;
  layoutRows();
}

// The width taken at the stage's right end: a margin of 8 plus the unfold button's 36 while the
// bar is folded or hidden, otherwise the margin plus the cluster as last laid out, such as 8 + 149
// = 157.
int GameTopBarView::rightReserve() const {
  if (!_visible || _collapsed) return 8 + 36;
  return 8 + _right->width();
}

// Rounded up, so that what starts here does not overlap a strip ending within a pixel: 47.2 gives
// 48 below the stage's top.
int GameTopBarView::bottom() const {
  return _stage.top() + static_cast<int>(std::ceil(_geometry.bottom()));
}

int GameTopBarView::rightBottom() const {
  // The strip spans the width: whatever stands under its right end starts at its foot.
  return bottom();
}

}  // namespace quill::client
