// The stash screen's layout from its body down, its category and gold bars
// and the gold dialog: built from the screen's filter, the stash and the
// hero's bag and purse each time the screen lays itself out.
#include <QCursor>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/stash_screen.h"
#include "sim/economy/stash_authority.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using namespace panel_paint;

// The category tabs share this height with the bulk buttons, and layoutStashMode gives the whole
// category bar the same, so a change here moves the top of both cards as well.
constexpr double kBulkHeight = 22;
// The height of both transfer buttons, and on a compact gold bar their width too. With the pad
// above and below, the bar comes to 34 + 2 * 4 = 42 pixels.
constexpr double kGoldButtonSide = 34;
// The gold bar's frame around its tallest piece, the transfer buttons.
constexpr double kGoldBarPad = 4;
constexpr double kPillHeight = 30;
constexpr int kBulkTooltipWaitMs = 350;

enum class BarIcon { doubleRight, doubleLeft, backpack, storage };

// A double chevron, a backpack or a storage box, drawn in `box` in one colour.
void barIcon(QPainter& p, const QRectF& box, BarIcon icon, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double s = std::min(box.width(), box.height());
  // The icon is drawn in the largest centred square of its box, and every offset below is a
  // fraction of that side, so a box that isn't square never stretches it.
  const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  p.setPen(QPen(color, std::max(1.2, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case BarIcon::doubleRight:
    case BarIcon::doubleLeft: {
      // The direction mirrors both the chevrons' places and their points. At a side of 16 facing
      // right, the two centres lie 3.52 left and 2.88 right of the middle, and each tip stands
      // 2.56 beyond its centre.
      const double dir = icon == BarIcon::doubleRight ? 1 : -1;
      for (const double at : {-0.22, 0.18}) {
        const double x = r.center().x() + dir * at * s;
        p.drawPolyline(
            QPolygonF({QPointF(x - dir * 0.16 * s, r.top() + 0.2 * s), QPointF(x + dir * 0.16 * s, r.center().y()),
                       QPointF(x - dir * 0.16 * s, r.bottom() - 0.2 * s)}));
      }
      break;
    }
    case BarIcon::backpack: {
      const QRectF body(r.left() + 0.18 * s, r.top() + 0.26 * s, 0.64 * s, 0.66 * s);
      p.drawRoundedRect(body, 0.16 * s, 0.16 * s);
      // Qt counts arc angles in sixteenths of a degree, so 180 * 16 from 0 is the upper half of
      // the ellipse: the pack's handle.
      p.drawArc(QRectF(r.center().x() - 0.16 * s, r.top() + 0.08 * s, 0.32 * s, 0.3 * s), 0, 180 * 16);
      p.drawRect(QRectF(body.left() + 0.14 * s, body.top() + 0.34 * s, body.width() - 0.28 * s, 0.2 * s));
      break;
    }
    case BarIcon::storage: {
      p.drawRect(QRectF(r.left() + 0.1 * s, r.top() + 0.18 * s, 0.8 * s, 0.2 * s));
      p.drawRect(QRectF(r.left() + 0.16 * s, r.top() + 0.38 * s, 0.68 * s, 0.46 * s));
      p.drawLine(QPointF(r.center().x() - 0.12 * s, r.top() + 0.52 * s),
                 QPointF(r.center().x() + 0.12 * s, r.top() + 0.52 * s));
      break;
    }
  }
  p.restore();
}

BarIcon iconOf(StashBulkButton::Icon icon) {
  return icon == StashBulkButton::Icon::doubleRight ? BarIcon::doubleRight : BarIcon::doubleLeft;
}

double textWidth(const QString& text, double px, int weight = QFont::Normal) {
  return QFontMetricsF(theme::interfaceFont(px, weight)).horizontalAdvance(text);
}

// A button in one of the stash's two looks, with an optional icon before its label.
void styledButton(QPainter& p, const QRectF& r, const QString& label, const StashButtonStyle& style, bool enabled,
                  std::optional<BarIcon> icon = std::nullopt) {
  // A button the layout gave no place has an empty rectangle and is left out here, so callers need
  // no test of their own. The stash's expand button relies on this.
  if (r.isEmpty()) return;
  const QColor fill =
      enabled ? withAlpha(style.fill, style.fillOpacity) : withAlpha(style.disabledFill, style.disabledOpacity);
  // A style without a border gets its own fill as the border colour, so the frame doesn't show. A
  // bordered one fades its border to half when disabled.
  const QColor border = style.border ? (enabled ? *style.border : withAlpha(*style.border, 0.5)) : fill;
  const QColor tone = enabled ? style.text : style.disabledText;
  frameBox(p, r, fill, border, 5, 1);
  const int weight = style.border ? QFont::Normal : QFont::DemiBold;
  const double iconSide = icon ? std::min(16.0, r.height() - 10) : 0;
  const double gap = icon && !label.isEmpty() ? 6 : 0;
  // The label is held to what remains after 12 pixels of side padding, the icon and the gap. A
  // compact transfer button 34 wide has no label: icon 16, gap 0, so the icon alone sits in the
  // centre.
  const double labelW =
      label.isEmpty() ? 0 : std::min(textWidth(label, style.typeSize, weight), r.width() - 12 - iconSide - gap);
  const double left = r.center().x() - (iconSide + gap + labelW) / 2;
  if (icon) barIcon(p, QRectF(left, r.center().y() - iconSide / 2, iconSide, iconSide), *icon, tone);
  if (!label.isEmpty()) {
    drawLine(p, QRectF(left + iconSide + gap, r.top(), labelW + 1, r.height()), label, style.typeSize, tone,
             Qt::AlignLeft | Qt::AlignVCenter, weight);
  }
}

// The natural width of a pill's row: icon, label (when not compact), coin, amount.
double pillWidth(const StashGoldPill& pill) {
  // These steps have to match the ones paintPill walks: 8 of padding, a 14 pixel icon, 4 of gap,
  // then label, coin and amount, with 8 at the end. A compact pill whose amount is 40 wide needs
  // 26 + 18 + 40 + 8 = 92.
  double w = 8 + 14 + 4;
  if (!pill.compact) w += textWidth(uiText(pill.label), 11) + 6;
  w += 14 + 4 + textWidth(QString::fromStdString(pill.amountText()), 13, QFont::DemiBold) + 8;
  return w;
}

void paintPill(QPainter& p, const QRectF& r, const StashGoldPill& pill) {
  if (r.isEmpty()) return;
  frameBox(p, r, withAlpha(kCellFill, 0.7), withAlpha(kCellBorder, 0.6), 5);
  double x = r.left() + 8;
  const double cy = r.center().y();
  barIcon(p, QRectF(x, cy - 7, 14, 14),
          pill.icon == StashGoldPill::Icon::backpack ? BarIcon::backpack : BarIcon::storage, kLight);
  x += 14 + 4;
  if (!pill.compact) {
    const QString label = uiText(pill.label);
    // The label may not take the last 40 pixels, which are kept for the coin and the start of the
    // amount. In a pill at its natural width it gets its full width plus one pixel, and the amount
    // still has one to spare.
    const double w = std::min(textWidth(label, 11) + 1, std::max(0.0, r.right() - x - 40));
    drawLine(p, QRectF(x, r.top(), w, r.height()), label, 11, kLight);
    x += w + 6;
  }
  // With no room for the whole coin and 4 pixels after it, the pill ends here, without coin or
  // amount.
  if (x + 14 > r.right() - 4) return;
  goldCoin(p, QRectF(x, cy - 7, 14, 14));
  x += 14 + 4;
  // The amount gives way first when the pill is squeezed: cut, never spilt.
  drawLine(p, QRectF(x, r.top(), std::max(0.0, r.right() - 6 - x), r.height()),
           QString::fromStdString(pill.amountText()), 13, kGold, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold, 13);
}

void paintBulk(QPainter& p, const QRectF& r, const StashBulkButton& button) {
  if (r.isEmpty()) return;
  const bool on = button.enabled();
  const QColor tone = on ? kGold : kMuted;
  frameBox(p, r, on ? withAlpha(kGold, 0.1) : withAlpha(kCellFill, 0.3), on ? kGold : withAlpha(kCellBorder, 0.45), 4);
  const QString label = uiText(button.label);
  // The label gives way when the button is narrow: 12 for the icon, 4 for the gap and 12 for the
  // sides come off first. The 16 added to the label's left below is that same icon and gap.
  const double labelW = std::min(textWidth(label, 11), r.width() - 12 - 12 - 4);
  const double left = r.center().x() - (12 + 4 + labelW) / 2;
  barIcon(p, QRectF(left, r.center().y() - 6, 12, 12), iconOf(button.icon), tone);
  drawLine(p, QRectF(left + 16, r.top(), labelW + 1, r.height()), label, 11, tone);
}

}  // namespace

// The order matters: the category bar is placed from the gold bar's bottom, and both cards from
// the category bar's. Tabs and cells are appended to the layout and nothing is cleared here, so
// the layout must arrive with those lists empty, or the old rectangles would stay beside the new.
void InventoryOverlay::layoutStashMode(const QRectF& body) {
  Layout& l = _layout;
  const double s = l.compact ? 4 : 6;
  const double cardHead = l.compact ? 18 : 24;
  // Across the whole width: the gold bar, then the category bar; below them
  // the bag beside the stash.
  layoutGoldTransferBar(QRectF(body.left(), body.top(), body.width(), kGoldButtonSide + 2 * kGoldBarPad));
  layoutCategoryBar(QRectF(body.left(), l.goldBar.bottom() + s, body.width(), kBulkHeight));
  const double top = l.categoryBar.bottom() + s;
  // The bag takes 38 percent of the width in whole pixels, the stash the rest after a double gap.
  // A body 1000 wide with a spacing of 6 gives a bag of 380, a gap of 12 and a stash of 608.
  l.bagCard = QRectF(body.left(), top, std::floor(body.width() * 0.38), body.bottom() - top);
  l.stashCard = QRectF(l.bagCard.right() + s * 2, top, body.right() - l.bagCard.right() - s * 2, body.bottom() - top);
  const QRectF bagGrid(l.bagCard.left() + s, l.bagCard.top() + cardHead + s, l.bagCard.width() - 2 * s,
                       l.bagCard.height() - cardHead - 2 * s);
  // One spacing is added to the width because n columns have only n - 1 gaps between them. In a
  // grid 368 wide with a spacing of 6, 374 / 58 gives 6 columns; the clamp keeps the count from 5
  // to 8.
  layoutBagGrid(bagGrid, std::clamp(static_cast<int>((bagGrid.width() + s) / (52 + s)), 5, 8), 56);

  // The tabs, then the active tab's grid to the card's foot.
  StashScreenState* stash = _ports.stash;
  const double tabRow = l.stashCard.top() + cardHead + s;
  const double tabH = stashPrimaryButtonStyle().minHeight;
  double x = l.stashCard.left() + s;
  if (stash != nullptr) {
    const double tabW = l.compact ? 72 : 84;
    for (std::size_t i = 0; i < stash->tabIds().size(); ++i) {
      l.stashTabs.push_back(QRectF(x, tabRow, tabW, tabH));
      x += tabW + 4;
    }
    // The expand button has a place only while the sim names a price for the next expansion;
    // otherwise its rectangle stays empty.
    if (stash->snapshot() && sim::nextStashExpansionCost(*stash->snapshot())) {
      // The button shrinks to what the tabs leave. If they leave nothing, the width is zero or
      // less, which Qt counts as an empty rectangle, and the button isn't painted.
      l.expand = QRectF(x, tabRow, std::min(150.0, l.stashCard.right() - s - x), tabH);
    }
  }
  const sim::StashTabSnapshot* tab = stash != nullptr ? stash->activeTab() : nullptr;
  // Without an active tab the stash grid and its cells are left unset, while the cards, bars and
  // bag are already in place.
  if (tab == nullptr) return;
  const QRectF area(l.stashCard.left() + s, tabRow + tabH + s, l.stashCard.width() - 2 * s,
                    l.stashCard.bottom() - s - (tabRow + tabH + s));
  l.stashGrid = area;
  // The list holds slot numbers, not items. Under the filter for all items it includes empty
  // slots, so they get cells that can take a drop; under any other filter an empty slot has no
  // category and falls out.
  const std::vector<std::int64_t> shown = itemCategorySlots(
      _screen.category(),
      [tab](std::int64_t i) -> std::optional<sim::ItemCategory> {
        const auto& slot = tab->slots[static_cast<std::size_t>(i)];
        if (!slot || slot->itemClassId < 1) return std::nullopt;
        return sim::itemCategoryForClass(slot->itemClassId);
      },
      static_cast<std::int64_t>(tab->slots.size()));
  // Both counts are divisors below, so a tab has to be at least one slot wide and one high.
  const int columns = static_cast<int>(tab->width);
  const int rows = static_cast<int>(tab->height);
  const double gap = l.compact ? 2 : 4;
  // The largest square cell that fits both ways, at most 56. Ten columns with gaps of 4 in a width
  // of 596 allow 56, but eight rows in a height of 300 allow only (300 - 28) / 8 = 34, so 34 it
  // is. The floor of 8 wins over fitting: in a tiny area the grid runs past its edge.
  const double side = std::max(
      8.0, std::min({56.0, (area.width() - (columns - 1) * gap) / columns, (area.height() - (rows - 1) * gap) / rows}));
  const double gridW = columns * side + (columns - 1) * gap;
  const double left = area.left() + std::max(0.0, (area.width() - gridW) / 2);
  // Filtered cells close up, yet each keeps its real slot number. If only slots 3 and 17 match,
  // they stand in the first two places and still carry 3 and 17, so whatever acts on a cell
  // reaches the right slot.
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const int row = static_cast<int>(k) / columns;
    const int col = static_cast<int>(k) % columns;
    // Slots past the tab's width times height get no cell. On a tab of 10 by 4, the entry at k =
    // 40 falls in row 4 and ends the loop.
    if (row >= rows) break;
    l.cells.push_back({InventorySource::stash, shown[k],
                       QRectF(left + col * (side + gap), area.top() + row * (side + gap), side, side)});
  }
}

void InventoryOverlay::layoutCategoryBar(const QRectF& row) {
  Layout& l = _layout;
  // Stored before anything else, as layoutStashMode reads its bottom edge to place the two cards.
  l.categoryBar = row;
  StashScreenState* stash = _ports.stash;
  const sim::HeadlessActor* hero = _screen.hero();
  const sim::ItemCategory filter = _screen.category();
  const sim::StashTabSnapshot* tab = stash != nullptr ? stash->activeTab() : nullptr;
  // Neither moves anything while a request is on its way or before a tab is shown.
  const bool idle = stash != nullptr && !stash->busy() && tab != nullptr;
  // Deposit all is offered only if the bag holds something the filter lets through. An entry with
  // a class id below 1 counts as empty and has no category.
  const bool inBag = idle && hero != nullptr &&
                     stashAnyIn(
                         static_cast<std::int64_t>(hero->inventory.size()),
                         [hero](std::int64_t i) -> std::optional<sim::ItemCategory> {
                           const sim::HeadlessInventoryEntry& e = hero->inventory[static_cast<std::size_t>(i)];
                           if (e.itemClassId < 1) return std::nullopt;
                           return sim::itemCategoryForClass(e.itemClassId);
                         },
                         filter);
  // The search stops at the tab's width times height, the same bound as the cells, so an item in a
  // slot that isn't shown can't switch the button on. The tab is read only after idle has proved
  // it is there.
  const bool inTab =
      idle && stashAnyIn(
                  std::min<std::int64_t>(tab->width * tab->height, static_cast<std::int64_t>(tab->slots.size())),
                  [tab](std::int64_t i) -> std::optional<sim::ItemCategory> {
                    const auto& slot = tab->slots[static_cast<std::size_t>(i)];
                    if (!slot || slot->itemClassId < 1) return std::nullopt;
                    return sim::itemCategoryForClass(slot->itemClassId);
                  },
                  filter);
  // Both buttons start without an action and get one below only when there is something to move.
  // Their tooltips are set either way.
  l.depositAllButton = {.icon = StashBulkButton::Icon::doubleRight,
                        .label = "Deposit all",
                        .tooltip = stashBulkTooltip(true, filter),
                        .action = nullptr};
  l.withdrawAllButton = {.icon = StashBulkButton::Icon::doubleLeft,
                         .label = "Withdraw all",
                         .tooltip = stashBulkTooltip(false, filter),
                         .action = nullptr};
  if (inBag) {
    // The filter is captured by value, so a press moves the category this layout was built for.
    // The stash is read from the ports again at the press, since it may be gone by then.
    l.depositAllButton.action = [this, filter] {
      _stashInspect.reset();
      if (_ports.stash != nullptr) (void)_ports.stash->depositAll(filter);
    };
  }
  if (inTab) {
    l.withdrawAllButton.action = [this, filter] {
      _stashInspect.reset();
      if (_ports.stash != nullptr) (void)_ports.stash->withdrawAll(filter);
    };
  }
  // The buttons at the right at their own widths; the tabs take the rest.
  const auto widthOf = [&](const StashBulkButton& b) {
    // A long translated label can't push the tabs out: each button is held to 30 percent of the
    // row. At its natural width, text plus 34, the label fits whole, as paintBulk takes only 28
    // off for icon, gap and sides.
    return std::min(row.width() * 0.3, 8 + 12 + 4 + textWidth(uiText(b.label), 11) + 10);
  };
  // Withdraw all is placed first, against the right edge, because deposit all is measured from its
  // left side and the tabs from the left side of that.
  l.withdrawAll =
      QRectF(row.right() - widthOf(l.withdrawAllButton), row.top(), widthOf(l.withdrawAllButton), kBulkHeight);
  l.depositAll = QRectF(l.withdrawAll.left() - 6 - widthOf(l.depositAllButton), row.top(), widthOf(l.depositAllButton),
                        kBulkHeight);
  const double tabsRoom = std::max(0.0, l.depositAll.left() - 8 - row.left());
  // Four unselected tabs of 26, then the chosen one with its label in what is left.
  const double selectedW = std::clamp(tabsRoom - 4 * (26 + 4), 26.0, 110.0);
  double x = row.left();
  // A tab's place in the row is the number of its category, so the five have to follow the order
  // of sim::ItemCategory.
  for (int i = 0; i < 5; ++i) {
    const bool selected = static_cast<int>(filter) == i;
    const double w = selected ? selectedW : 26;
    l.categoryTabs.push_back(QRectF(x, row.top(), w, kBulkHeight));
    x += w + 4;
  }
}

void InventoryOverlay::layoutGoldTransferBar(const QRectF& bar) {
  Layout& l = _layout;
  l.goldBar = bar;
  // Settled first, because the pills' widths and the buttons' widths below both depend on it.
  l.goldCompact = stashGoldBarCompact(bar.width());
  StashScreenState* stash = _ports.stash;
  const sim::HeadlessActor* hero = _screen.hero();
  const std::int64_t bagGold = hero != nullptr ? hero->gold : 0;
  const std::int64_t stashGold = stash != nullptr && stash->snapshot() ? stash->snapshot()->gold : 0;
  l.bagGold = {.icon = StashGoldPill::Icon::backpack, .label = "Backpack", .amount = bagGold, .compact = l.goldCompact};
  l.stashGold = {.icon = StashGoldPill::Icon::storage, .label = "Stash", .amount = stashGold, .compact = l.goldCompact};
  // The maxima are the gold shown now: a dialog opened from this bar keeps them.
  l.depositGoldAction = nullptr;
  l.withdrawGoldAction = nullptr;
  // An empty purse leaves its action unset, and paintStashBars reads just that to draw the button
  // disabled. The amount is captured by value.
  if (bagGold >= 1) l.depositGoldAction = [this, bagGold] { showGoldDialog(true, bagGold); };
  if (stashGold >= 1) l.withdrawGoldAction = [this, stashGold] { showGoldDialog(false, stashGold); };

  const QRectF inner = bar.adjusted(kGoldBarPad + 2, kGoldBarPad, -kGoldBarPad - 2, -kGoldBarPad);
  const auto buttonWidth = [&](const char* label) {
    if (l.goldCompact) return kGoldButtonSide;
    return 12 + 16 + 6 + textWidth(uiText(label), stashSecondaryButtonStyle().typeSize) + 12;
  };
  const double depositW = buttonWidth("Deposit");
  const double withdrawW = buttonWidth("Withdraw");
  const double buttons = depositW + 6 + withdrawW;
  const double buttonsLeft = inner.center().x() - buttons / 2;
  l.depositGold = QRectF(buttonsLeft, inner.top(), depositW, kGoldButtonSide);
  l.withdrawGold = QRectF(l.depositGold.right() + 6, inner.top(), withdrawW, kGoldButtonSide);
  // The pills at either end at their own widths, shrunk before they would
  // reach the buttons.
  const double pillTop = inner.center().y() - kPillHeight / 2;
  // Each pill ends at least 8 pixels short of the buttons. In a compact bar with 400 pixels
  // inside, the buttons take 34 + 6 + 34 = 74 in the middle, which leaves 155 at either side.
  const double bagRoom = std::max(0.0, l.depositGold.left() - 8 - inner.left());
  const double stashRoom = std::max(0.0, inner.right() - l.withdrawGold.right() - 8);
  const double bagW = std::min(pillWidth(l.bagGold), bagRoom);
  const double stashW = std::min(pillWidth(l.stashGold), stashRoom);
  l.bagPill = QRectF(inner.left(), pillTop, bagW, kPillHeight);
  l.stashPill = QRectF(inner.right() - stashW, pillTop, stashW, kPillHeight);
}

void InventoryOverlay::layoutGoldDialog() {
  Layout& l = _layout;
  if (!_goldDialog.isOpen()) {
    // The field is a widget of its own and would stay on screen after the dialog has gone, so each
    // layout hides it while the dialog is closed.
    if (_goldField != nullptr && _goldField->isVisible()) _goldField->hide();
    return;
  }
  // In a small window the dialog shrinks to leave 12 pixels on each side. The field hangs from its
  // top and the buttons from its bottom: at the full 172 they are 24 pixels apart, and a lower
  // dialog brings them closer.
  const double w = std::min(360.0, width() - 24.0);
  const double h = std::min(172.0, height() - 24.0);
  l.goldDialog = QRectF((width() - w) / 2, (height() - h) / 2, w, h);
  l.goldField = QRectF(l.goldDialog.left() + 14, l.goldDialog.top() + 62, w - 28, 36);
  l.goldConfirm = QRectF(l.goldDialog.right() - 14 - 110, l.goldDialog.bottom() - 14 - 36, 110, 36);
  l.goldCancel = QRectF(l.goldConfirm.left() - 10 - 100, l.goldConfirm.top(), 100, 36);
  if (_goldField != nullptr) _goldField->setGeometry(l.goldField.toAlignedRect());
}

void InventoryOverlay::showGoldDialog(bool deposit, std::int64_t maximum) {
  if (maximum < 1) return;
  // The dialog has to be open before layoutGoldDialog runs further down, since that returns early
  // for a closed one and the field would have no place.
  _goldDialog.open(deposit, maximum);
  if (_goldField == nullptr) {
    // Made on first use and then kept for later dialogs. The overlay is its parent and so deletes
    // it.
    _goldField = new QLineEdit(this);
    _goldField->setObjectName(QStringLiteral("stash-gold-dialog-field"));
    _goldField->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    _goldField->setFont(theme::interfaceFont(15));
    _goldField->setStyleSheet(
        QStringLiteral("QLineEdit { background: #181310; color: #EDE3D0; border: 1px solid #D4A84B;"
                       " border-radius: 5px; padding: 0 8px; selection-background-color: #9A7A3A; }"));
    // The overlay sees the field's keys first, which is how Enter and Escape reach eventFilter
    // while the field has the focus.
    _goldField->installEventFilter(this);
  }
  _goldField->setText(QString::fromStdString(_goldDialog.startText()));
  _goldField->selectAll();
  layoutGoldDialog();
  _goldField->show();
  _goldField->raise();
  _goldField->setFocus(Qt::OtherFocusReason);
  update();
}

void InventoryOverlay::confirmGoldDialog() {
  if (!_goldDialog.isOpen() || _goldField == nullptr) return;
  const std::optional<std::int64_t> amount = _goldDialog.confirm(_goldField->text().toStdString());
  // Not an amount from 1 to the maximum: the dialog stays as it is.
  if (!amount) return;
  // The direction is read before closing, as closeGoldDialog cancels the dialog that holds it. The
  // amount is already a copy of its own.
  const bool deposit = _goldDialog.deposit();
  closeGoldDialog();
  StashScreenState* stash = _ports.stash;
  if (stash == nullptr) return;
  (void)(deposit ? stash->depositGold(*amount) : stash->withdrawGold(*amount));
}

void InventoryOverlay::closeGoldDialog() {
  // Noted before the cancel and the hide below, which would both make the answer false.
  const bool wasUp = _goldDialog.isOpen() || (_goldField != nullptr && _goldField->isVisible());
  _goldDialog.cancel();
  if (_goldField != nullptr) {
    _goldField->hide();
    _goldField->clear();
  }
  _layout.goldDialog = QRectF();
  // The focus comes back to the overlay only if the dialog really was up and the overlay is
  // visible and not docked. Without these tests, a close with nothing open would take the focus
  // from another widget.
  if (wasUp && isVisible() && !_ports.docked) setFocus(Qt::OtherFocusReason);
  update();
}

// Returning true stops the key here, so neither the field nor a parent widget acts on it. Other
// keys go on to the field as usual. Return and the keypad's Enter are two different keys in Qt.
bool InventoryOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _goldField && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      confirmGoldDialog();
      return true;
    }
    if (key == Qt::Key_Escape) {
      closeGoldDialog();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QString InventoryOverlay::stashBarTooltipAt(QPointF point) const {
  const Layout& l = _layout;
  if (_mode != Mode::stash) return {};
  // The bulk buttons tell what they would move, also while they cannot.
  if (l.depositAll.contains(point)) return L10n::tr(QString::fromStdString(l.depositAllButton.tooltip));
  if (l.withdrawAll.contains(point)) return L10n::tr(QString::fromStdString(l.withdrawAllButton.tooltip));
  if (l.bagPill.contains(point)) return L10n::tr(QString::fromStdString(l.bagGold.tooltip()));
  if (l.stashPill.contains(point)) return L10n::tr(QString::fromStdString(l.stashGold.tooltip()));
  // Icon-only transfer buttons say what they do.
  if (l.goldCompact && l.depositGold.contains(point)) return L10n::tr(QStringLiteral("Deposit gold"));
  if (l.goldCompact && l.withdrawGold.contains(point)) return L10n::tr(QStringLiteral("Withdraw gold"));
  return {};
}

void InventoryOverlay::hoverStashBars(QPointF point) {
  // No tip may come up over a dialog, the slider or an item card, so any of them ends a wait that
  // is already running.
  if (_mode != Mode::stash || _goldDialog.isOpen() || _slider.isOpen() || !_layout.card.isEmpty()) {
    _hoverTip.stop();
    _hoverTipOver = QRectF();
    return;
  }
  for (const QRectF& r : {_layout.depositAll, _layout.withdrawAll}) {
    if (!r.contains(point)) continue;
    // The wait starts only when the pointer enters another button. Moving about within the same
    // one neither restarts it nor puts the tip off.
    if (r != _hoverTipOver) {
      _hoverTipOver = r;
      _hoverTip.start(kBulkTooltipWaitMs);
    }
    return;
  }
  _hoverTip.stop();
  _hoverTipOver = QRectF();
}

void InventoryOverlay::showHoverTip() {
  // The cursor is asked for again, because it may have left the button during the wait without a
  // move that hoverStashBars saw.
  const QPointF at = mapFromGlobal(QCursor::pos());
  if (_hoverTipOver.isEmpty() || !_hoverTipOver.contains(at)) return;
  const QString text = stashBarTooltipAt(at);
  if (!text.isEmpty()) QToolTip::showText(QCursor::pos(), text, this, _hoverTipOver.toAlignedRect());
}

void InventoryOverlay::paintStashBars(QPainter& p) {
  const Layout& l = _layout;
  if (_mode != Mode::stash) return;
  // The gold bar: each side's purse, and the two ways between them.
  frameBox(p, l.goldBar, withAlpha(kCellFill, 0.6), withAlpha(kCellBorder, 0.7), 6);
  paintPill(p, l.bagPill, l.bagGold);
  paintPill(p, l.stashPill, l.stashGold);
  const StashButtonStyle secondary = stashSecondaryButtonStyle();
  styledButton(p, l.depositGold, l.goldCompact ? QString() : uiText("Deposit"), secondary,
               static_cast<bool>(l.depositGoldAction), BarIcon::doubleRight);
  styledButton(p, l.withdrawGold, l.goldCompact ? QString() : uiText("Withdraw"), secondary,
               static_cast<bool>(l.withdrawGoldAction), BarIcon::doubleLeft);
  // The category bar's two bulk buttons; the tabs are drawn with the bag's.
  paintBulk(p, l.depositAll, l.depositAllButton);
  paintBulk(p, l.withdrawAll, l.withdrawAllButton);
}

void InventoryOverlay::paintStashExpand(QPainter& p, const QString& label, bool enabled) {
  // The rectangle is empty when layoutStashMode found no expansion to offer, and then nothing is
  // drawn.
  styledButton(p, _layout.expand, label, stashPrimaryButtonStyle(), enabled, std::nullopt);
}

void InventoryOverlay::paintGoldDialog(QPainter& p) {
  const Layout& l = _layout;
  if (!_goldDialog.isOpen() || l.goldDialog.isEmpty()) return;
  // The backdrop covers the whole overlay, so this has to be painted after everything that should
  // lie behind the dialog. The text field isn't painted here: as a child widget it comes out on
  // top.
  p.fillRect(rect(), kBackdrop);
  frameBox(p, l.goldDialog, kSurface, withAlpha(kGold, 0.6), 8, 1.5);
  drawLine(p, QRectF(l.goldDialog.left() + 14, l.goldDialog.top() + 10, l.goldDialog.width() - 28, 24),
           uiText(_goldDialog.title()), 16, kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  drawLine(p, QRectF(l.goldField.left(), l.goldField.top() - 22, l.goldField.width(), 18),
           uiText("Amount (max " + std::to_string(_goldDialog.maximum()) + ")"), 11, kLight);
  // Both buttons look enabled whatever the field says; the amount is checked only in
  // confirmGoldDialog.
  styledButton(p, l.goldCancel, uiText("Cancel"), stashSecondaryButtonStyle(), true);
  styledButton(p, l.goldConfirm, uiText("Confirm"), stashPrimaryButtonStyle(), true);
}

}  // namespace quill::client
