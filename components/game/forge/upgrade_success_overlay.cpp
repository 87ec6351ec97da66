/*
 * Shows the front celebration of an upgrade queue as a card over the parent widget and holds input
 * until it is dismissed. A 60 ms timer drives sync(), which compares the queue with the widget's
 * visibility, geometry and last seen revision, then shows, hides, raises or repaints to match. A
 * press on the button, or Enter caught by an application-wide filter, dismisses the front entry
 * and calls sync() at once instead of waiting for the next tick. _cardUpAtMs, stamped when the
 * widget goes from hidden to shown, times both the scale-in and the glow.
 */
#include "components/game/forge/upgrade_success_overlay.h"

#include <QApplication>
#include <QDateTime>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "client/core/game_sfx.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/panel_paint.h"

namespace quill::client {

using namespace panel_paint;

namespace {
constexpr int kScaleInMs = 480;
const QColor kUpgradeAmber{0xE8, 0xA8, 0x40};
QString upgradeQ(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// The state is held by reference and must outlive the widget. The timer runs while the overlay is
// hidden too, since polling is how it learns that something waits.
UpgradeSuccessOverlay::UpgradeSuccessOverlay(UpgradeSuccessState& state, QWidget* parent)
    : QWidget(parent), _state(state) {
  setObjectName(QStringLiteral("upgrade-success"));
  hide();
  _poll.setInterval(60);
  connect(&_poll, &QTimer::timeout, this, [this] { sync(); });
  _poll.start();
  // Filtering on the application catches Enter wherever the keyboard focus is, so the overlay need
  // not take focus.
  qApp->installEventFilter(this);
}

UpgradeSuccessOverlay::~UpgradeSuccessOverlay() { qApp->removeEventFilter(this); }

void UpgradeSuccessOverlay::sync() {
  const bool pending = _state.pending() != nullptr;
  // The parent's rect starts at 0,0, which is the child's coordinate system. A resized parent is
  // followed on the next tick.
  if (pending && parentWidget() != nullptr && geometry() != parentWidget()->rect()) {
    setGeometry(parentWidget()->rect());
  }
  if (pending && !isVisible()) {
    _cardUpAtMs = QDateTime::currentMSecsSinceEpoch();
    show();
  }
  if (!pending && isVisible()) hide();
  // Repeated on each tick, so a sibling raised or added later does not stay above the card.
  if (pending) raise();
  // The card scales in, and an enhanced item's glow keeps breathing; a
  // card with neither repaints only when the queue changes.
  const bool scaling = QDateTime::currentMSecsSinceEpoch() - _cardUpAtMs < kScaleInMs + 60;
  // The scaling window runs 60 ms, one poll, past the animation: a tick at 470 ms paints it
  // unfinished, and the one at 530 ms still repaints, now at full size.
  const bool pulsing = pending && _state.pending()->enhanceLevel >= 1;
  if (_state.revision() != _shown || (pending && (scaling || pulsing))) {
    _shown = _state.revision();
    update();
  }
}

// Leaves 16 pixels on each side of a narrow parent: a width of 400 gives a card 368 wide, and from
// 512 on it stays at 480.
QRectF UpgradeSuccessOverlay::card() const {
  const double w = std::min(480.0, width() - 32.0);
  const double h = 400;
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

// Both the painting and the hit test use this rectangle. It ends 18 pixels above the card's bottom
// (58 - 40) and ignores the scale-in, so presses are tested against the settled position.
QRectF UpgradeSuccessOverlay::buttonRect() const {
  const QRectF c = card();
  return {c.left() + 40, c.bottom() - 58, c.width() - 80, 40};
}

void UpgradeSuccessOverlay::mousePressEvent(QMouseEvent* event) {
  // The backdrop holds every click; only the button goes on.
  if (_state.pending() != nullptr && buttonRect().contains(event->position())) {
    GameSfx::withClick([this] { _state.dismiss(); })();
    sync();
  }
  // Accepted whether or not the button was hit; an ignored press would travel on to the parent
  // widget.
  event->accept();
}

bool UpgradeSuccessOverlay::eventFilter(QObject* watched, QEvent* event) {
  (void)watched;
  // Until a tick has shown the card, Enter still belongs to whatever has the focus, even with an
  // entry pending.
  if (event->type() != QEvent::KeyPress || _state.pending() == nullptr || !isVisible()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Without this, holding Enter down would dismiss one waiting card after another.
  if (key->isAutoRepeat()) return false;
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  _state.dismiss();
  sync();
  // Swallows the key, so the focused widget does not act on the same press.
  return true;
}

void UpgradeSuccessOverlay::paintEvent(QPaintEvent*) {
  const UpgradeSuccessCelebration* c = _state.pending();
  if (c == nullptr) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), QColor(0, 0, 0, 0xCC));
  const double t = std::clamp((QDateTime::currentMSecsSinceEpoch() - _cardUpAtMs) / double(kScaleInMs), 0.0, 1.0);
  // The elastic curve runs from 0 past 1 and back, so the card starts at 0.86, briefly grows
  // beyond full size and settles at exactly 1.
  const double scale = 0.86 + 0.14 * QEasingCurve(QEasingCurve::OutElastic).valueForProgress(t);
  const QRectF box = card();
  // Scales about the card's centre rather than the widget's corner. The backdrop is filled before
  // this, so it covers the widget at any scale.
  p.translate(box.center());
  p.scale(scale, scale);
  p.translate(-box.center());
  frameBox(p, box, kSurface, kGold, 12, 2);
  double y = box.top() + 18;
  const auto line = [&](const QString& text, double px, const QColor& colour, int weight, double h) {
    drawLine(p, QRectF(box.left() + 20, y, box.width() - 40, h), text, px, colour, Qt::AlignCenter, weight);
    y += h + 4;
  };
  {
    // The word glows: faint gold copies around it, then the word itself.
    const QRectF band(box.left() + 20, y, box.width() - 40, 38);
    // Eight copies 45 degrees apart, 2.5 pixels out. They leave y alone, so the word drawn next
    // lands in the middle of them.
    for (int i = 0; i < 8; ++i) {
      const double a = i * 3.14159265358979323846 / 4;
      drawLine(p, band.translated(2.5 * std::cos(a), 2.5 * std::sin(a)), uiText("SUCCESS!"), 30, withAlpha(kGold, 0.18),
               Qt::AlignCenter, QFont::Black);
    }
  }
  line(uiText("SUCCESS!"), 30, kGold, QFont::Black, 38);
  line(uiText(c->title), 16, kText, QFont::DemiBold, 22);
  line(uiText(c->message), 14, kLight, QFont::Normal, 20);
  const QRectF frame(box.center().x() - 36, y + 4, 72, 72);
  frameBox(p, frame, kCellFill, kGold, 8, 1.5);
  ItemSprites::paint(p, frame.adjusted(8, 8, -8, -8), c->itemClassId,
                     ItemIconMarks{.materialTier = c->materialTier,
                                   .enhanceLevel = c->enhanceLevel,
                                   .phase = ItemSprites::pulsePhase(QDateTime::currentMSecsSinceEpoch() - _cardUpAtMs)});
  // Measured from the card's top, y is now 196. With every optional line present it reaches 290,
  // clear of the button at 342; a new line has to fit in that gap.
  y = frame.bottom() + 10;
  if (const auto level = c->levelLine()) line(upgradeQ(*level), 15, kUpgradeAmber, QFont::Bold, 20);
  // statLabel is dereferenced on the strength of statLine() having a value, so the two must be
  // present together.
  if (const auto stat = c->statLine()) {
    line(uiText(*c->statLabel).toUpper(), 11, kCardTitle, QFont::Bold, 14);
    QString text = upgradeQ(*stat);
    // A zero or negative difference is left out, and the stat then stands alone.
    if (const auto delta = c->statDelta(); delta && *delta > 0) {
      text += QStringLiteral("   +") + upgradeQ(c->formatStat(*delta));
    }
    line(text, 22, kText, QFont::Bold, 28);
  }
  if (const auto waiting = _state.waitingLine()) line(uiText(*waiting), 12, kMuted, QFont::Normal, 16);
  button(p, buttonRect(), uiText(_state.buttonLabel()), true, true);
}

}  // namespace quill::client
