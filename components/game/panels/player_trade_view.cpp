/*
 * Draws the invitation banner or the trade window, whichever part it was built as, and turns
 * clicks, wheel and keys into calls on the trade state. Each paint rebuilds _controls, the list of
 * named rectangles with their handlers, which clicks, tooltips and shownControls() then read, so
 * what can be hit is what was last painted. A state change comes back through the listener to
 * follow(), which places, shows or hides the widget and asks for a repaint. Only the typed gold
 * figure, the scroll offset and the glow clock live here.
 */
#include "components/game/panels/player_trade_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QDateTime>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/ui/theme.h"
#include "client/ui/tooltip_event.h"
#include "components/game/hud/hud_views.h"
#include "components/game/items/currency_labels.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "imports/item_catalog.h"

namespace quill::client {
namespace {

using namespace panel_paint;

QString playerTradeQ(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// The item pictures come from the folder the game screen gave the item sprites.
PlayerTradeView::PlayerTradeView(Part part, PlayerTradeState& state, QWidget* parent)
    : QWidget(parent), _part(part), _state(state) {
  setObjectName(part == Part::panel ? QStringLiteral("player-trade-panel") : QStringLiteral("player-trade-invite"));
  // A click on the window leaves the keyboard with the world (the hero still
  // walks, Escape still ends the trade); only the gold dialog takes it.
  setFocusPolicy(Qt::NoFocus);
  // An explicit hide keeps Qt from showing this child along with its parent. It appears only once
  // follow() finds something to show.
  hide();
  // The window is placed before sessionChanged runs, so whoever listens there sees the new
  // geometry and visibility.
  _listener = _state.addListener([this] {
    follow();
    if (sessionChanged) sessionChanged();
  });
  // The box is computed from the parent's size, so the parent's resizes have to be watched.
  if (parent != nullptr) parent->installEventFilter(this);
  // Taken once at construction and not at each show; the glow phase only needs a fixed starting
  // point.
  _shownAtMs = QDateTime::currentMSecsSinceEpoch();
  _pulse.setInterval(33);
  connect(&_pulse, &QTimer::timeout, this, [this] { update(); });
}

PlayerTradeView::~PlayerTradeView() {
  // The listener captures this view, so it has to go before the view does. The state is held by
  // reference and must outlive the view.
  _state.removeListener(_listener);
}

bool PlayerTradeView::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends Resize once the parent already has its new size, so follow() reads the right one. The
  // event is only observed and still reaches the parent.
  if (watched == parentWidget() && event->type() == QEvent::Resize) follow();
  return QWidget::eventFilter(watched, event);
}

bool PlayerTradeView::event(QEvent* event) {
  if (answerTooltipEvent(this, event, [this](QPointF point) { return tooltipAt(point); })) return true;
  return QWidget::event(event);
}

QString PlayerTradeView::tooltipAt(QPointF point) const {
  // The plus beside the hero's gold says what it opens, also while there is no gold to offer.
  if (_part == Part::panel && controlRect("trade-gold-plus").contains(point)) return uiText("Set gold offer");
  return {};
}

QRect PlayerTradeView::boxFor(const QSize& parent) const {
  if (_part == Part::inviteBanner) {
    if (!_state.pendingInvite()) return {};
    return QRect(8, 8, std::max(0, parent.width() - 16), 52);
  }
  if (!_state.active()) return {};
  // In an 800 by 600 parent the window is 360 by 420 at x 220, y 48, and 540 high with the gold
  // dialog open. A parent 400 high leaves it 344.
  const int w = static_cast<int>(std::min(kPanelWidth, parent.width() - 16.0));
  const int h = static_cast<int>(std::min(kPanelMaxHeight + (_goldDialog ? 120.0 : 0.0), parent.height() - 56.0));
  return QRect((parent.width() - w) / 2, 48, w, h);
}

void PlayerTradeView::follow() {
  if (parentWidget() == nullptr) return;
  const QRect box = boxFor(parentWidget()->size());
  // The box is empty when there is nothing to show, but also when the parent is too small to hold
  // it. In both cases the dialog and its typed figure are dropped, so the panel never reopens with
  // an old figure.
  if (box.isEmpty()) {
    if (_part == Part::panel) {
      _goldDialog = false;
      _goldText.clear();
    }
    // A hidden widget isn't painted, so paintAll() wouldn't get the chance to stop the timer.
    _pulse.stop();
    hide();
    return;
  }
  setGeometry(box);
  // Raised only when it first appears, so later updates don't change the stacking order.
  if (!isVisible()) {
    show();
    raise();
  }
  update();
}

QRectF PlayerTradeView::controlRect(const std::string& name) const {
  // Searched from the end, as in mousePressEvent(): what was painted last lies on top. An unknown
  // name gives a null rectangle, which contains no point.
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    if (it->name == name) return it->rect;
  }
  return {};
}

void PlayerTradeView::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  paintAll(p);
}

void PlayerTradeView::paintAll(QPainter& p) {
  // Both are collected afresh by the paint functions, which makes this the one place where the
  // controls and the need for animation are decided.
  _controls.clear();
  _pulsing = false;
  p.setRenderHint(QPainter::Antialiasing, true);
  if (_part == Part::inviteBanner) {
    paintBanner(p);
  } else {
    paintPanel(p);
  }
  // The timer runs only while the frame just painted had a glowing item; its ticks ask for the
  // next frame.
  if (_pulsing && !_pulse.isActive()) _pulse.start();
  if (!_pulsing && _pulse.isActive()) _pulse.stop();
}

void PlayerTradeView::paintBanner(QPainter& p) {
  if (!_state.pendingInvite()) return;
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  frameBox(p, r, withAlpha(kSurface, 0.94), kCardTitle, 10, 1.2);
  // Laid out from the right edge: Accept, a gap of 4, then Decline; the name gets the width that
  // remains to their left.
  const QRectF accept(r.right() - 96, r.center().y() - 16, 86, 32);
  const QRectF decline(accept.left() - 4 - 86, accept.top(), 86, 32);
  // Whoever asked names themself: the name is drawn as plain text.
  drawLine(p, QRectF(r.left() + 14, r.top(), decline.left() - r.left() - 20, r.height()),
           playerTradeQ(_state.pendingInvite()->fromName) + uiText(" wants to trade"), 14, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
  drawLine(p, decline, uiText("Decline"), 13, kMuted, Qt::AlignCenter);
  _controls.push_back({decline, "trade-invite-decline", [this] { _state.declineInvite(); }});
  button(p, accept, uiText("Accept"), true, true);
  _controls.push_back({accept, "trade-invite-accept", [this] { _state.acceptInvite(); }});
}

// Returns the height used, measured from the top of r, which paintPanel() needs for the scroll
// range. The caller sets the clip and has already moved r by the scroll offset.
double PlayerTradeView::paintColumn(QPainter& p, const QRectF& r, const QString& title,
                                    const std::vector<sim::HeadlessInventoryEntry>& slots, bool own, bool locked) {
  drawLine(p, QRectF(r.left(), r.top(), r.width(), 18), title, 12, kGold, Qt::AlignLeft | Qt::AlignVCenter,
           QFont::DemiBold);
  double y = r.top() + 22;
  if (slots.empty()) {
    drawLine(p, QRectF(r.left(), y, r.width(), 16), uiText(own ? "No tradable items." : "Nothing offered."), 11, kMuted);
    return y + 18 - r.top();
  }
  // At the full window width a column is 163 wide, so (163 + 4) / 40 gives 4 tiles a row. The 4 is
  // added because the last tile needs no gap after it. A narrow column still gets one tile, which
  // also keeps the divisions below from dividing by zero.
  const int perRow = std::max(1, static_cast<int>((r.width() + 4) / (kSlot + 4)));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto& s = slots[i];
    const int col = static_cast<int>(i) % perRow;
    const int row = static_cast<int>(i) / perRow;
    const QRectF tile(r.left() + col * (kSlot + 4), y + row * (kSlot + 4), kSlot, kSlot);
    const std::string id = s.itemInstanceId.value_or("");
    const bool selected = own && _state.isOffered(id);
    // Own tiles light up one by one as they are offered; the partner's light up together once the
    // partner has confirmed.
    const bool lit = selected || locked;
    frameBox(p, tile, selected ? withAlpha(kGold, 0.14) : kCellFill, lit ? kGold : kCellBorder, 4, lit ? 1.5 : 1);
    if (s.itemClassId > 0) {
      // The tile shows the item as the bag does: its look, tier, enhancement
      // and a wand's element, so an offered +7 blade is told from a plain one.
      BagItemIcon icon = bagItemIcon(s);
      icon.marks.phase = ItemSprites::pulsePhase(QDateTime::currentMSecsSinceEpoch() - _shownAtMs);
      _pulsing = _pulsing || icon.marks.enhanceLevel >= 1;
      ItemSprites::paint(p, tile.adjusted(2, 2, -2, -2), icon.artClassId, icon.marks);
    }
    if (s.count > 1) outlinedCount(p, tile, QString::number(s.count));
    if (own) {
      // The id is captured by value, because the list of slots is gone by the time the tile is
      // clicked.
      _controls.push_back({tile, "trade-own-" + std::to_string(i), [this, id] { _state.toggleBagOffer(id); }});
    } else {
      _controls.push_back({tile, "trade-partner-" + std::to_string(i), nullptr});
    }
  }
  // Rounds up: 9 items at 4 a row take 3 rows, so the column is 22 + 3 * 40 = 142 high.
  const int rows = static_cast<int>((slots.size() + static_cast<std::size_t>(perRow) - 1) / static_cast<std::size_t>(perRow));
  return 22 + rows * (kSlot + 4);
}

void PlayerTradeView::paintPanel(QPainter& p) {
  if (!_state.active()) return;
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  frameBox(p, r, kSurface, kCardTitle, 10, 1.5);
  // Added first so that it lies under the other controls: a click on bare window finds this entry
  // and does nothing.
  _controls.push_back({r, "trade-panel", nullptr});
  // The header: whom the trade is with, and the close control that cancels it.
  // A partner known by name keeps it; one not yet named is "player" in the player's language.
  const QString partner = _state.partnerName() ? playerTradeQ(*_state.partnerName()) : uiText("player");
  drawLine(p, QRectF(r.left() + 14, r.top() + 6, r.width() - 60, 30), uiText("Trade - ") + partner, 16, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  const QRectF close(r.right() - 38, r.top() + 6, 30, 30);
  p.setFont(theme::iconFont(18));
  p.setPen(kLight);
  p.drawText(close, Qt::AlignCenter, QString(QChar(theme::icon::close)));
  _controls.push_back({close, "trade-close", [this] { _state.cancelTrade(); }});

  const double goldRowH = 34;
  const double confirmH = 40;
  const double dialogH = _goldDialog ? 120 : 0;
  // The columns take what the fixed rows leave. At full height that is 418 - 42 - 34 - 40 - 20 =
  // 282, and it stays 282 with the dialog open because boxFor() adds the same 120 that is
  // subtracted here.
  const QRectF columns(r.left() + 12, r.top() + 42, r.width() - 24,
                       r.height() - 42 - goldRowH - confirmH - dialogH - 20);
  const double colW = (columns.width() - 8) / 2;
  std::vector<sim::HeadlessInventoryEntry> partnerSlots;
  for (const auto& l : _state.partnerItems()) {
    // Offer lines become inventory entries so that both sides go through paintColumn(). A line
    // without a class id gets 0, which draws the tile without a picture.
    partnerSlots.push_back({.itemInstanceId = l.itemInstanceId, .itemClassId = l.itemClassId.value_or(0),
                            .count = l.quantity});
  }
  p.save();
  p.setClipRect(columns);
  const QRectF own(columns.left(), columns.top() - _scroll, colW, 10'000);
  const QRectF theirs(columns.left() + colW + 8, columns.top() - _scroll, colW, 10'000);
  // The partner's name stands as the player chose it; the words of the window are the player's language.
  const QString partnerTitle = _state.partnerName() ? playerTradeQ(*_state.partnerName()) : uiText("Partner");
  const double ownH = paintColumn(p, own, uiText("Your bag"), _state.bagItemsForOffer(), true, false);
  const double theirH = paintColumn(p, theirs, partnerTitle, partnerSlots, false, _state.partnerConfirmed());
  p.restore();
  _columns = columns;
  // The taller column sets the range for both, as they scroll together. Seven rows of tiles make
  // 22 + 280 = 302, which leaves 20 to scroll in a box of 282. The offset is clamped again because
  // the lists can shrink between paints.
  _scrollMax = std::max(0.0, std::max(ownH, theirH) - columns.height());
  _scroll = std::clamp(_scroll, 0.0, _scrollMax);
  // Taps on tiles scrolled out of the columns' box are not the tiles'.
  std::erase_if(_controls, [&](const Control& c) {
    return (c.name.starts_with("trade-own-") || c.name.starts_with("trade-partner-")) &&
           !columns.intersects(c.rect);
  });
  if (_state.partnerConfirmed()) {
    drawLine(p, QRectF(theirs.left(), columns.bottom() - 16, colW, 16), uiText("Confirmed"), 11, kGold,
             Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  }

  // The gold row.
  const QRectF gold(r.left() + 12, columns.bottom() + 6, r.width() - 24, goldRowH);
  p.fillRect(QRectF(gold.left(), gold.top(), gold.width(), 1), withAlpha(kCellBorder, 0.7));
  // Each side's gold is named in words, so the two figures of the row are
  // told apart at a glance: the own offer, and the partner's.
  drawLine(p, QRectF(gold.left(), gold.top(), 150, gold.height()),
           uiText("Gold: " + formatExactCurrency(_state.selfGold())), 13, kText, Qt::AlignLeft | Qt::AlignVCenter);
  const QRectF plus(gold.left() + 156, gold.top() + 4, 26, 26);
  const bool canOffer = _state.maxDraftGold() >= 1;
  frameBox(p, plus, withAlpha(kButtonDark, 0.8), canOffer ? kGold : kCellBorder, 5);
  p.setFont(theme::iconFont(18));
  p.setPen(canOffer ? kGold : kMuted);
  p.drawText(plus, Qt::AlignCenter, QString(QChar(theme::icon::plus)));
  // A disabled control stays in the list, so that its tooltip and shownControls() still find it;
  // mousePressEvent() skips its handler.
  _controls.push_back({plus, "trade-gold-plus", [this] { openGoldDialog(); }, canOffer});
  if (_state.partnerGold() > 0) {
    const QRectF row(plus.right() + 8, gold.top(), gold.right() - plus.right() - 8, gold.height());
    drawLine(p, row, uiText("Partner: " + formatExactCurrency(_state.partnerGold())), 11, kMuted,
             Qt::AlignRight | Qt::AlignVCenter);
  }
  double y = gold.bottom() + 6;
  if (_goldDialog) {
    // The dialog pushes the confirm button down by its height instead of covering it.
    paintGoldDialog(p, QRectF(r.left() + 12, y, r.width() - 24, dialogH - 6));
    y += dialogH;
  }
  const QRectF confirm(r.left() + 12, y, r.width() - 24, confirmH - 4);
  button(p, confirm,
         uiText(_state.selfConfirmed() ? "Confirmed \u2014 waiting for partner" : "Confirm trade"), true, true);
  _controls.push_back({confirm, "trade-confirm", [this] { _state.confirmTrade(); }});
}

void PlayerTradeView::paintGoldDialog(QPainter& p, const QRectF& r) {
  frameBox(p, r, kHeaderStrip, kGold, 8);
  drawLine(p, QRectF(r.left() + 12, r.top() + 6, r.width() - 24, 22), uiText("Offer gold"), 14, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  const QRectF field(r.left() + 12, r.top() + 34, r.width() - 24, 32);
  frameBox(p, field, kCellFill, kGold, 4, 1.3);
  if (_goldText.empty()) {
    drawLine(p, field.adjusted(8, 0, -8, 0), playerTradeQ("0\u2013" + std::to_string(_state.maxDraftGold())), 12,
             kMuted);
  } else {
    drawLine(p, field.adjusted(8, 0, -8, 0), playerTradeQ(_goldText), 14, kText);
  }
  const QRectF offer(r.right() - 12 - 90, r.bottom() - 40, 90, 32);
  const QRectF cancel(offer.left() - 8 - 90, offer.top(), 90, 32);
  button(p, cancel, uiText("Cancel"), false, true);
  button(p, offer, uiText("Offer"), true, true);
  _controls.push_back({cancel, "trade-gold-cancel", [this] { closeGoldDialog(false); }});
  _controls.push_back({offer, "trade-gold-offer", [this] { closeGoldDialog(true); }});
}

void PlayerTradeView::openGoldDialog() {
  _goldDialog = true;
  // Starts from the gold already offered; an offer of 0 leaves the field empty, so the hint with
  // the allowed range shows.
  _goldText = _state.selfGold() >= 1 ? std::to_string(_state.selfGold()) : std::string();
  // Grows the window to make room for the dialog. setFocus() works despite the NoFocus policy,
  // which only rules out focus by click or Tab.
  follow();
  setFocus(Qt::OtherFocusReason);
}

void PlayerTradeView::closeGoldDialog(bool offer) {
  _goldDialog = false;
  if (offer) {
    // A figure past what the purse holds, or past any number, offers all of it.
    std::int64_t value = 0;
    // Tested before each multiplication, so value can't exceed what the type holds. "250" runs
    // through 2, 25 and 250; nineteen nines trip the test at the last digit and offer the whole
    // purse. An empty field reads as 0 and withdraws the gold.
    bool overflow = false;
    for (char c : _goldText) {
      if (value > (INT64_MAX - 9) / 10) {
        overflow = true;
        break;
      }
      value = value * 10 + (c - '0');
    }
    const std::int64_t max = _state.maxDraftGold();
    _state.submitGoldOffer(overflow ? max : std::clamp<std::int64_t>(value, 0, max));
  }
  // Cleared only after the figure has been read. The keyboard goes back last, once the dialog is
  // closed and the window has its smaller box.
  _goldText.clear();
  follow();
  if (releaseKeys) releaseKeys();
}

void PlayerTradeView::mousePressEvent(QMouseEvent* event) {
  // The base handler isn't called, so Qt treats the press as accepted and doesn't pass it on to
  // the parent, whichever button it was.
  if (event->button() != Qt::LeftButton) return;
  const QPointF at = event->position();
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    if (!it->rect.contains(at)) continue;
    if (it->enabled && it->tap) {
      // Copied before it runs: the tap changes the trade state, and a repaint that follows from it
      // would clear _controls and destroy the stored handler.
      const auto tap = it->tap;
      GameSfx::withClick(tap)();
    }
    // Only the topmost control under the pointer counts, even if it is disabled or has no handler.
    break;
  }
  update();
}

void PlayerTradeView::wheelEvent(QWheelEvent* event) {
  // A bag longer than the window scrolls under the wheel, so its last items can be offered too.
  if (_part != Part::panel || !_columns.contains(event->position()) || _scrollMax <= 0) {
    // An ignored wheel event goes on to the parent, so the world can still use it when there is
    // nothing to scroll here.
    event->ignore();
    return;
  }
  // One usual wheel notch of 120 moves the columns by 60; turning towards the user gives a
  // negative delta and so scrolls down.
  _scroll = std::clamp(_scroll - event->angleDelta().y() / 2.0, 0.0, _scrollMax);
  event->accept();
  update();
}

void PlayerTradeView::keyPressEvent(QKeyEvent* event) {
  if (!_goldDialog) {
    // The window has no keys of its own: they are the world's.
    if (passKey && passKey(event)) return;
    QWidget::keyPressEvent(event);
    return;
  }
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    closeGoldDialog(true);
  } else if (key == Qt::Key_Escape) {
    closeGoldDialog(false);
  } else if (key == Qt::Key_Backspace) {
    // The text holds ASCII digits only, so removing one byte removes one figure.
    if (!_goldText.empty()) _goldText.pop_back();
  } else if (!event->text().isEmpty()) {
    for (const QChar c : event->text()) {
      // Digits only; a figure longer than any purse is cut.
      if (c.isDigit() && c.unicode() < 128 && _goldText.size() < 19) _goldText.push_back(static_cast<char>(c.unicode()));
    }
  }
  // While the dialog is open each key is accepted, even one that types nothing, so typing a figure
  // doesn't also steer the world.
  event->accept();
  update();
}

// Reports the last painted frame, with tiles that were scrolled wholly out of the columns already
// removed.
std::vector<ShownControl> PlayerTradeView::shownControls() const {
  std::vector<ShownControl> out;
  for (const Control& c : _controls) {
    if (!c.name.empty()) out.push_back({c.name, c.rect, c.enabled});
  }
  return out;
}

}  // namespace quill::client
