/*
 * Draws the salvage panel and the ledger over it, and turns mouse input into calls on the panel
 * state. layout() computes the panel's rectangles from the widget's size and the bag, and
 * painting, hit tests and shownControls all use it, so what is drawn and what reacts stay in step.
 * A left press on a tile starts a hold timer: the timer marks the whole stack, while an earlier
 * release counts as a tap. A poll timer drives the state's tick and repaints. While a ledger
 * exists it takes over all input, and its height is measured by the same routine that draws it.
 */
#include "components/game/forge/salvage_screen_view.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/core/game_sfx.h"
#include "client/ui/theme.h"
#include "components/game/forge/salvage_texts.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "imports/item_display.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

using namespace panel_paint;

namespace {

// Tiles repeat every 62 pixels, which is the side plus the gap.
constexpr double kTile = 56;
constexpr double kGap = 6;
// The ledger's header band, its button's strip and the side of a row's icon.
constexpr double kLedgerHeader = 90;
// The header and footer bands are taken off the card's height to get the scrolling middle, so
// anything drawn in them has to fit these sizes.
constexpr double kLedgerFooter = 76;
constexpr double kLedgerIcon = 30;

// A four-pointed sparkle filling the box.
void paintSparkle(QPainter& p, const QRectF& box, const QColor& colour) {
  const QPointF c = box.center();
  const double big = std::min(box.width(), box.height()) / 2;
  const double small = big * 0.32;
  QPainterPath star;
  for (int i = 0; i < 8; ++i) {
    // The first point is straight up, since y grows downwards, and each step turns by 45 degrees.
    // Even points reach the full radius and odd ones 0.32 of it, which gives four long tips with
    // notches between them.
    const double a = std::numbers::pi / 4 * i - std::numbers::pi / 2;
    const double len = i % 2 == 0 ? big : small;
    const QPointF v(c.x() + len * std::cos(a), c.y() + len * std::sin(a));
    if (i == 0) {
      star.moveTo(v);
    } else {
      star.lineTo(v);
    }
  }
  star.closeSubpath();
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(star);
  p.restore();
}

// Two check marks, the second a little after the first.
void paintDoubleCheck(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double w = box.width();
  const double h = box.height();
  // Each check is 0.62 of the box wide, so the second, moved by 0.32, ends at 0.94 and stays
  // inside the box.
  for (const double dx : {0.0, 0.32 * w}) {
    QPainterPath tick;
    tick.moveTo(box.left() + dx, box.top() + 0.55 * h);
    tick.lineTo(box.left() + dx + 0.22 * w, box.top() + 0.8 * h);
    tick.lineTo(box.left() + dx + 0.62 * w, box.top() + 0.25 * h);
    p.drawPath(tick);
  }
  p.restore();
}

// A broom's sweep: a handle and three bristle strokes fanning from its foot.
void paintSweep(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
  // The three bristles start at this point and end on the box's bottom edge, up to 0.45 of the
  // width to its left and 0.05 to its right.
  const QPointF foot(box.left() + box.width() * 0.45, box.top() + box.height() * 0.7);
  p.drawLine(QPointF(box.right(), box.top()), foot);
  for (const double dx : {-0.45, -0.2, 0.05}) {
    p.drawLine(foot, QPointF(foot.x() + dx * box.width(), box.bottom()));
  }
  p.restore();
}

// One clock serves the batch deadline, the hold's ring and the icons' pulse, so their times can be
// compared.
qint64 salvageNowMs() { return QDateTime::currentMSecsSinceEpoch(); }
QString salvageQ(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Builds the state on the given ports and board and starts the two timers. The hold timer fires
// once per press, while the poll timer runs from here on.
SalvageScreenView::SalvageScreenView(SalvagePanelState::Ports ports, SalvageOverlayStateManager& board,
                                     TopOverlayStateManager& manager, QWidget* parent)
    : QWidget(parent), _state(std::make_unique<SalvagePanelState>(std::move(ports), board)), _manager(manager) {
  setObjectName(QStringLiteral("salvage-panel"));
  _openedAtMs = salvageNowMs();
  setFocusPolicy(Qt::StrongFocus);
  // The focus is asked for once control is back in the event loop, after construction has
  // finished. With this widget as the timer's context, the call is dropped if the widget is
  // destroyed first.
  QTimer::singleShot(0, this, [this] { setFocus(); });
  _hold.setSingleShot(true);
  connect(&_hold, &QTimer::timeout, this, [this] {
    if (!_pressedTile) return;
    // This tells the release that the press has already done its work.
    _holdFired = true;
    _state->selectSlot(*_pressedTile, true);
    update();
  });
  // The answers, the batch's wait and the hold's ring are looked at often.
  _poll.setInterval(50);
  connect(&_poll, &QTimer::timeout, this, [this] {
    _state->tick(salvageNowMs());
    update();
  });
  _poll.start();
}

SalvageScreenView::~SalvageScreenView() = default;

// Computes the rectangles afresh at each call, so a resize or a change in the bag needs no update
// step. The rows at the bottom are placed upwards from the panel's lower edge, and the grid takes
// the height that remains.
SalvageScreenView::Layout SalvageScreenView::layout() const {
  Layout l;
  const QRectF area(rect());
  // The panel is at most 920 by 600 and keeps 8 pixels free on each side of a smaller window.
  const QSizeF size = QSizeF(920, 600).boundedTo(area.size() - QSizeF(16, 16));
  l.panel = QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                   size.height());
  l.close = QRectF(l.panel.right() - 44, l.panel.top() + 12, 32, 32);
  l.hint = QRectF(l.panel.left() + 16, l.panel.bottom() - 26, l.panel.width() - 32, 18);
  l.jewels = QRectF(l.panel.left() + 16, l.hint.top() - 22, l.panel.width() - 32, 20);
  // In a panel 600 high the buttons start 96 above its bottom edge, which leaves the grid 428
  // pixels between its top at 66 and the gap of 10 above the buttons.
  const double buttonsTop = l.jewels.top() - 48;
  // The width is cut into thirds after the margins and the gap: Mark all gets one and Salvage two.
  // At 920 that is about 293 and 585.
  const double w = (l.panel.width() - 32 - 10) / 3;
  l.markAll = QRectF(l.panel.left() + 16, buttonsTop, w, 40);
  l.salvage = QRectF(l.markAll.right() + 10, buttonsTop, 2 * w, 40);
  l.grid = QRectF(l.panel.left() + 16, l.panel.top() + 66, l.panel.width() - 32, buttonsTop - 10 - (l.panel.top() + 66));
  // The last tile in a row needs no gap after it, so one gap is added to the width before
  // dividing. A grid 888 wide gives 894 / 62, hence 14 columns; the minimum of 1 keeps the
  // divisions below valid in a very narrow window.
  const int columns = std::max(1, static_cast<int>((l.grid.width() + kGap) / (kTile + kGap)));
  std::int64_t slots = 0;
  if (const auto* items = _state->bag()) slots = static_cast<std::int64_t>(items->size());
  // Free places get tiles too: 10 rows in a bag with a capacity of 30 give 30 tiles. A bag holding
  // more rows than its capacity still shows them all.
  if (_bagCapacity) slots = std::max(slots, _bagCapacity());
  for (std::int64_t i = 0; i < slots; ++i) {
    l.tiles.emplace_back(i, QRectF(l.grid.left() + static_cast<double>(i % columns) * (kTile + kGap),
                                   l.grid.top() + static_cast<double>(i / columns) * (kTile + kGap), kTile, kTile));
  }
  return l;
}

// Returns an empty rectangle for an index that has no tile.
QRectF SalvageScreenView::tileRect(std::int64_t bagIndex) const {
  for (const auto& [i, r] : layout().tiles) {
    if (i == bagIndex) return r;
  }
  return {};
}
QRectF SalvageScreenView::salvageRect() const { return layout().salvage; }
QRectF SalvageScreenView::closeRect() const { return layout().close; }

QRectF SalvageScreenView::ledgerCard() const {
  // As tall as the ledger needs, at most 680 and never past the screen.
  const double w = std::min(500.0, width() - 24.0);
  // Content 138 high gives a card of 90 + 138 + 76 = 304. Longer content is cut off at the limit
  // and scrolls in the middle.
  const double h = std::min({680.0, height() - 24.0, kLedgerHeader + ledgerContentHeight() + kLedgerFooter});
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

// The part of the card that scrolls. Its height stops at zero when the window is too low for both
// bands.
QRectF SalvageScreenView::ledgerMiddle() const {
  const QRectF card = ledgerCard();
  return {card.left() + 20, card.top() + kLedgerHeader, card.width() - 40,
          std::max(0.0, card.height() - kLedgerHeader - kLedgerFooter)};
}

// The rectangle is empty without a ledger, so a hit test on it then fails.
QRectF SalvageScreenView::collectRect() const {
  if (!_state->ledger()) return {};
  const QRectF card = ledgerCard();
  return {card.left() + 20, card.bottom() - 56, card.width() - 40, 40};
}

// Checks run from the top layer down: the ledger, the close button, the space outside the panel,
// the buttons and last the tiles. Closing comes before the busy check and so works during a batch,
// while marking and sending do not.
void SalvageScreenView::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // Each press starts clean, so nothing left from an earlier one can decide what this one does.
  _pressedTile.reset();
  _holdFired = false;
  if (_state->ledger()) {
    // The ledger closes only by its button.
    if (collectRect().contains(at)) GameSfx::withClick([this] {
        _state->closeLedger();
        // The next ledger should open at its top.
        _ledgerScroll = 0;
      })();
    update();
    return;
  }
  const Layout l = layout();
  if (l.close.contains(at)) return GameSfx::withClick([this] { _manager.close(TopPanel::salvage); })();
  if (!l.panel.contains(at)) return _manager.close(TopPanel::salvage);
  if (_state->busy()) return;
  if (l.markAll.contains(at)) return GameSfx::withClick([this] { _state->markAll(); })(), update();
  if (l.salvage.contains(at)) {
    GameSfx::withClick([this] { (void)_state->salvageSelected(salvageNowMs()); })();
    update();
    return;
  }
  for (const auto& [i, r] : l.tiles) {
    // Tiles that cannot be salvaged, including free places, start no press and thus no hold ring.
    if (!r.contains(at) || !_state->salvageable(i)) continue;
    // The right button marks the full stack at once, without a hold.
    if (event->button() == Qt::RightButton) {
      _state->selectSlot(i, true);
      update();
      return;
    }
    // Nothing is marked yet: whether this is a tap or a hold is settled by the timer, the release
    // or a move that cancels it.
    _pressedTile = i;
    _downAt = at;
    _downMs = salvageNowMs();
    _hold.start(SalvagePanelState::kHoldMs);
    return;
  }
}

void SalvageScreenView::mouseMoveEvent(QMouseEvent* event) {
  // Once the hold has fired the stack is marked, and moving the mouse no longer cancels anything.
  if (!_pressedTile || _holdFired) return;
  // The distance is the straight line from the point of the press, so small jitter does not add up
  // to a cancel.
  if (QLineF(_downAt, event->position()).length() > kMoveCancel) {
    _hold.stop();
    _pressedTile.reset();
  }
}

void SalvageScreenView::mouseReleaseEvent(QMouseEvent* event) {
  // The timer stops first, so a press released in time cannot mark the stack afterwards.
  _hold.stop();
  if (!_pressedTile || event->button() != Qt::LeftButton) return;
  const std::int64_t tile = *_pressedTile;
  _pressedTile.reset();
  // A hold has already marked the stack, and handling its release as a tap would remove that mark
  // again.
  if (_holdFired) return;
  GameSfx::withClick([this, tile] { _state->selectSlot(tile, false); })();
  update();
}

void SalvageScreenView::wheelEvent(QWheelEvent* event) {
  if (!_state->ledger()) return;
  // A long ledger scrolls between its header and its button.
  const double most = std::max(0.0, ledgerContentHeight() - ledgerMiddle().height());
  // A usual wheel notch reports 120, which moves the ledger by 60 pixels. Turning the wheel up
  // gives a positive delta and so lowers the offset; the clamp keeps it between the top and the
  // last full view.
  _ledgerScroll = std::clamp(_ledgerScroll - event->angleDelta().y() / 2.0, 0.0, most);
  update();
}

// Paints from back to front: backdrop, panel, tiles, buttons and hint lines, then the ledger over
// all of it. It changes no state, so it can run at any time.
void SalvageScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), kBackdrop);
  const Layout l = layout();
  frameBox(p, l.panel, kSurface, kGold, 10, 2);
  drawLine(p, QRectF(l.panel.left() + 60, l.panel.top() + 8, l.panel.width() - 120, 28), uiText("Salvage Machine"),
           21, kGold, Qt::AlignCenter, QFont::Bold);
  drawLine(p, QRectF(l.panel.left() + 60, l.panel.top() + 36, l.panel.width() - 120, 18), uiText(_state->subtitle()),
           12, kMuted, Qt::AlignCenter);
  frameBox(p, l.close, withAlpha(kButtonDark, 0.8), kCellBorder, 6);
  p.setPen(QPen(kLight, 2));
  p.drawLine(l.close.center() + QPointF(-7, -7), l.close.center() + QPointF(7, 7));
  p.drawLine(l.close.center() + QPointF(-7, 7), l.close.center() + QPointF(7, -7));
  const auto* items = _state->bag();
  // The ring fills over the hold and stays full once the stack is marked,
  // until the press is lifted.
  const double holdProgress =
      !_pressedTile ? 0.0
      : _holdFired  ? 1.0
                    : std::clamp((salvageNowMs() - _downMs) / double(SalvagePanelState::kHoldMs), 0.0, 1.0);
  // The clip keeps tiles in rows below the grid from being painted over the buttons.
  p.save();
  p.setClipRect(l.grid);
  for (const auto& [i, r] : l.tiles) {
    // A tile without a bag row gets only its frame, and the check also guards the row access
    // below.
    const bool has = items != nullptr && i < static_cast<std::int64_t>(items->size());
    const bool can = has && _state->salvageable(i);
    const std::optional<std::int64_t> marked = _state->marked(i);
    if (marked) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(kGold, 0.18));
      p.drawRoundedRect(r.adjusted(-3, -3, 3, 3), 6, 6);
    }
    frameBox(p, r, kCellFill, marked ? kGold : (can ? kCellBorder : withAlpha(kCellBorder, 0.4)), 4, marked ? 2.5 : 1);
    if (!has) continue;
    const sim::HeadlessInventoryEntry& e = (*items)[static_cast<std::size_t>(i)];
    p.setOpacity(can ? 1.0 : 0.3);
    BagItemIcon icon = bagItemIcon(e);
    // The phase counts from the panel's opening, so all icons pulse together.
    icon.marks.phase = ItemSprites::pulsePhase(salvageNowMs() - _openedAtMs);
    ItemSprites::paint(p, r.adjusted(8, 8, -8, -8), icon.artClassId, icon.marks);
    if (e.count > 1) {
      // A part of a stack reads "1/20"; an unmarked or fully marked stack shows just "20".
      const QString label = marked && *marked < e.count
                                ? QString::number(*marked) + QStringLiteral("/") + QString::number(e.count)
                                : QString::number(e.count);
      outlinedCount(p, r, label, 11, marked ? kGold : kText);
    }
    // Full opacity returns before the ring, which would otherwise share the faded look of the
    // icon.
    p.setOpacity(1.0);
    if (_pressedTile == i && holdProgress > 0) {
      p.setPen(QPen(kGold, 3));
      p.setBrush(Qt::NoBrush);
      const QRectF ring(r.center().x() - 14, r.center().y() - 14, 28, 28);
      // Qt measures arcs in sixteenths of a degree. The ring starts at the top and the negative
      // span runs clockwise: a hold at one half gives -2880, or 180 degrees.
      p.drawArc(ring, 90 * 16, -static_cast<int>(holdProgress * 360 * 16));
    }
  }
  p.restore();
  const bool canMark = !_state->busy();
  // Units are counted in the current bag, so the button goes dim when all marked rows have
  // vanished, even though their marks remain.
  const bool canSalvage = _state->selectedUnits() > 0 && !_state->busy();
  const QString markLabel = uiText("Mark all");
  const QString salvageLabel = uiText(_state->buttonLabel());
  button(p, l.markAll, markLabel, false, canMark);
  button(p, l.salvage, salvageLabel, true, canSalvage);
  // Each button's mark stands before its label: two checks for "Mark all",
  // the goblin's sparkle for the salvage.
  const auto markBefore = [&](const QRectF& r, const QString& label, double px, int weight) {
    // The label is taken as centred in the button. The mark is 16 wide and starts 22 left of the
    // label, which leaves a gap of 6. The width is capped at the button's less 12, so a long label
    // does not push the mark further out.
    const double w = std::min(r.width() - 12, QFontMetricsF(theme::interfaceFont(px, weight)).horizontalAdvance(label));
    return QRectF(r.center().x() - w / 2 - 22, r.center().y() - 8, 16, 16);
  };
  paintDoubleCheck(p, markBefore(l.markAll, markLabel, 12, QFont::Normal), canMark ? kLight : kMuted);
  paintSparkle(p, markBefore(l.salvage, salvageLabel, 13, QFont::DemiBold), canSalvage ? kHeaderStrip : kMuted);
  // What the marked jewels will become, in the muted gold of a promise.
  if (const auto jewels = _state->jewelRewardLine()) {
    drawLine(p, l.jewels, uiText(*jewels), 12, kCardTitle.lighter(125), Qt::AlignCenter);
  }
  drawLine(p, l.hint,
           uiText("Tap selects one from a stack. Hold for " + salvageStackHoldLabel() + " to select the whole stack."),
           11, kMuted, Qt::AlignCenter);
  if (_state->ledger()) paintLedger(p);
}

// Measures by running the layout without a painter; no ledger means no height.
double SalvageScreenView::ledgerContentHeight() const {
  return _state->ledger() ? layLedgerMiddle(nullptr, 0) : 0;
}

// Lays out the ledger's middle from the given top and returns its height. With a null painter it
// only advances y, so measuring and drawing cannot drift apart as long as every step in y stays
// outside the painter checks. A ledger must exist, which both callers make sure of.
double SalvageScreenView::layLedgerMiddle(QPainter* p, double top) const {
  const SalvageLedger& ledger = *_state->ledger();
  // This repeats the card's width formula less its two margins of 20. Asking ledgerCard() instead
  // would never end, because the card's height is itself found through this method.
  const double w = std::min(500.0, width() - 24.0) - 40;
  const double left = (width() - w) / 2;
  double y = top;
  const auto section = [&](const char* title, bool materials,
                           const std::vector<std::pair<std::int64_t, std::int64_t>>& rows, const char* empty) {
    if (p != nullptr) {
      const QRectF mark(left, y + 2, 14, 14);
      if (materials) {
        paintSparkle(*p, mark, kCardTitle);
      } else {
        paintSweep(*p, mark, kCardTitle);
      }
      drawLine(*p, QRectF(left + 20, y, w - 20, 18), uiText(title).toUpper(), 12, kCardTitle,
               Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
    }
    // A title takes 22 and an empty section's text another 22; with the closing 6, an empty
    // section is 50 high. Two of them and the gold row's 38 make the smallest ledger, 138 without
    // warnings.
    y += 22;
    if (rows.empty()) {
      if (p != nullptr) drawLine(*p, QRectF(left + 8, y, w - 16, 18), uiText(empty), 12, kMuted);
      y += 22;
    }
    for (const auto& [classId, count] : rows) {
      if (p != nullptr) {
        ItemSprites::paint(*p, QRectF(left + 8, y, kLedgerIcon, kLedgerIcon), classId);
        drawLine(*p, QRectF(left + 8 + kLedgerIcon + 10, y, w - kLedgerIcon - 100, kLedgerIcon),
                 salvageQ(sim::ItemDisplay::nameForId(classId)), 13, kText);
        // What came back stands out in gold; what went in is counted quietly.
        const QString times = QStringLiteral("\u00D7") + QString::number(count);
        if (materials) {
          drawLine(*p, QRectF(left + w - 80, y, 76, kLedgerIcon), times, 16, kGold, Qt::AlignRight | Qt::AlignVCenter,
                   QFont::Bold);
        } else {
          drawLine(*p, QRectF(left + w - 80, y, 76, kLedgerIcon), times, 13, kLight,
                   Qt::AlignRight | Qt::AlignVCenter);
        }
      }
      y += kLedgerIcon + 4;
    }
    y += 6;
  };
  section("Items processed", false, ledger.processed, "No items salvaged");
  section("Materials recovered", true, ledger.materials, "No materials recovered");
  // The gold row: its coin and name on a gold tint, what the goblin paid at the right.
  if (p != nullptr) {
    const QRectF goldRow(left, y, w, 30);
    p->fillRect(goldRow, withAlpha(kGold, 0.12));
    ItemSprites::paintGoldCoin(*p, QRectF(left + 8, y + 4, 22, 22));
    drawLine(*p, QRectF(left + 40, y + 4, w - 140, 22), uiText("Gold earned"), 13, kText);
    drawLine(*p, QRectF(left + w - 100, y + 4, 96, 22), QStringLiteral("+") + salvageQ(formatExactCurrency(ledger.gold)),
             14, kGold, Qt::AlignRight | Qt::AlignVCenter, QFont::Bold);
  }
  // The gold row is 30 high, followed by a space of 8.
  y += 38;
  // The warnings wrap whole: a refusal's reasons are never cut short.
  const QFont warningFont = theme::interfaceFont(12);
  for (const std::string& warning : ledger.warnings) {
    const QString text = uiText(warning);
    // The tall box only gives the text room to wrap in; the height that comes back is what the
    // drawing and the next warning use. Measuring and drawing must share the same font and flags,
    // or lines would be cut or overlap.
    const QRectF room =
        QFontMetricsF(warningFont).boundingRect(QRectF(left, y, w, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    if (p != nullptr) {
      p->setFont(warningFont);
      p->setPen(kRed);
      p->drawText(QRectF(left, y, w, room.height()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    y += room.height() + 6;
  }
  return y - top;
}

void SalvageScreenView::paintLedger(QPainter& p) {
  const SalvageLedger& ledger = *_state->ledger();
  // A second backdrop dims the panel already painted below, which takes no input while the ledger
  // is open.
  p.fillRect(rect(), kBackdrop);
  const QRectF card = ledgerCard();
  frameBox(p, card, kSurface, kGold, 12, 2);
  // The header band: the goblin's sparkle on a round badge, then the ledger's name.
  const QRectF badge(card.left() + 20, card.top() + 20, 48, 48);
  p.setPen(QPen(kGold, 1.5));
  p.setBrush(withAlpha(kGold, 0.16));
  p.drawEllipse(badge);
  paintSparkle(p, badge.adjusted(12, 12, -12, -12), kGold);
  const double textLeft = badge.right() + 14;
  const double textW = card.right() - 20 - textLeft;
  drawLine(p, QRectF(textLeft, card.top() + 16, textW, 16), uiText("SALVAGED SUCCESSFULLY"), 11, kGold,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  drawLine(p, QRectF(textLeft, card.top() + 34, textW, 28), uiText("Greedy Goblin’s ledger"), 20, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  drawLine(p, QRectF(textLeft, card.top() + 62, textW, 16), uiText(ledger.header), 12, kMuted);
  const QRectF middle = ledgerMiddle();
  const double most = std::max(0.0, ledgerContentHeight() - middle.height());
  // The stored offset is limited only when the wheel turns, so it is limited again here: after the
  // window has grown, the old value could lie past the end.
  const double scroll = std::clamp(_ledgerScroll, 0.0, most);
  p.save();
  p.setClipRect(middle);
  // Scrolling moves the start of the content up, and the clip hides what leaves the middle at
  // either end.
  layLedgerMiddle(&p, middle.top() - scroll);
  p.restore();
  if (most > 0) {
    // A thin bar says how much of the ledger is in view.
    const double barH = std::max(24.0, middle.height() * middle.height() / (middle.height() + most));
    // The bar travels the free 80 pixels as the offset goes from 0 to 100. Dividing by the scroll
    // range is valid because this branch needs it above zero.
    const double barY = middle.top() + (middle.height() - barH) * (scroll / most);
    p.fillRect(QRectF(card.right() - 12, barY, 3, barH), withAlpha(kGold, 0.5));
  }
  button(p, collectRect(), uiText("Collect and continue"), true, true);
}

// Lists the controls by name with the rectangles that the mouse handler tests. With a ledger open
// only its button is listed, as nothing else reacts then.
std::vector<ShownControl> SalvageScreenView::shownControls() const {
  std::vector<ShownControl> out;
  if (_state->ledger()) {
    out.push_back({"salvage-collect", collectRect()});
    return out;
  }
  const Layout l = layout();
  out.push_back({"salvage-close", l.close});
  out.push_back({"salvage-mark-all", l.markAll});
  out.push_back({"salvage-salvage", l.salvage});
  // Tiles are named by bag index, and free places are listed as well.
  for (const auto& [i, r] : l.tiles) out.push_back({"salvage-tile-" + std::to_string(i), r});
  return out;
}

}  // namespace quill::client
