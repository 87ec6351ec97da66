/*
 * Draws the shop screen and turns mouse, wheel and key input into calls on the shop state and the
 * overlay manager. layout() works out the geometry afresh from the current state, and painting,
 * hit testing and the rect accessors all read it, so what is drawn and what reacts stay in step. A
 * press keeps the first matching entry of hits(); the release, a timer or a right click then runs
 * its action. A purchase travels through _cart: a card tap or the quantity dialog fills it, the
 * element picker completes it and continuePurchase() sends it. A polling timer compares a
 * signature of the state and asks for a repaint when it differs.
 */
#include "components/game/panels/shop_screen_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "client/core/game_sfx.h"
#include "client/ui/theme.h"
#include "components/game/items/currency_labels.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "imports/item_display.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

using namespace panel_paint;

namespace {

// These sizes are the vertical budget that layout() spends from the panel's top and bottom. At the
// merchant's counter on a 620 high panel the buy grid starts at 56 + 48 + 48 = 152 and ends at 620
// - 40 - 4 = 576, so 424 remain for the cards, or 398 while a feedback line shows.
constexpr double kShopScreenHeader = 56;
constexpr double kTabHeight = 40;
constexpr double kChipHeight = 40;
constexpr double kChipGap = 6;
constexpr double kGap = 8;
constexpr double kMessageHeight = 24;
constexpr double kBalanceHeight = 40;
constexpr double kSellTile = 56;
constexpr double kSellPriceHeight = 16;
const QColor kMutedGold{0xC8, 0xA8, 0x6A};

// Milliseconds of the wall clock. The view uses them as differences only: since opening for the
// coin and the glow, since the last tab choice for the fade.
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString q(const std::string& text) { return QString::fromStdString(text); }

// One line at its own size, cut with an ellipsis (drawLine would shrink it).
void drawElided(QPainter& p, const QRectF& box, const QString& text, double px, const QColor& color) {
  const QFont font = theme::interfaceFont(px);
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
             QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

// Where an offer's count badge sits: the bottom-right corner of the card's
// icon frame. Empty when the offer has no count to show.
QRectF shopCountBadgeRect(const QRectF& card, const ShopLine& line, bool anyDescription) {
  // A missing label and an empty one are treated alike: both give the null rectangle, which the
  // callers test with isEmpty() before they read countLabel.
  const std::string badge = line.countLabel.value_or(std::string());
  if (badge.empty()) return {};
  // Every card keeps the description's line when any card has one, so names and prices line up.
  const double textH = anyDescription ? 52 : 38;
  // This repeats the icon frame that paintBuy() draws, so a change to the text heights or the
  // minimum of 24 must be made in both places or the badge leaves its corner. A card 120 high with
  // descriptions has a frame of 120 - 52 = 68.
  const QRectF frame(card.left(), card.top(), card.width(), std::max(24.0, card.height() - textH));
  const double bw =
      QFontMetricsF(theme::interfaceFont(10, QFont::DemiBold)).horizontalAdvance(QString::fromStdString(badge)) + 10;
  // The badge keeps 4 pixels from the frame's right and bottom edges: it is 16 high and starts 20
  // above the bottom, so in a frame 68 high it spans 48 to 64. Its width is the text plus 5 on
  // either side.
  return {frame.right() - bw - 4, frame.bottom() - 20, bw, 16};
}

}  // namespace

ShopScreenView::ShopScreenView(ShopPanelState& state, TopOverlayStateManager& manager, QWidget* parent)
    : QWidget(parent), _state(state), _manager(manager) {
  setObjectName(QStringLiteral("shop-panel"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setMouseTracking(false);
  // The player's own shop holds the keyboard while it stands; at the
  // merchant's counter the keys stay the world's (digits, Tab, Escape).
  if (_manager.shopVendor() == ShopVendor::personal) {
    setFocusPolicy(Qt::StrongFocus);
    // Focus is asked for from the event loop, once the constructor has returned and the widget can
    // be shown. Passing this as the context drops the call if the widget is destroyed first.
    QTimer::singleShot(0, this, [this] { setFocus(); });
  }
  // Taken before the tab times below, which are derived from it, and kept as the zero point of the
  // coin and glow animations.
  _openedAtMs = nowMs();
  // The player's own shop has no NPC to open it: the screen opens its counter.
  if (_manager.shopVendor() == ShopVendor::personal && !(_state.isOpen() && _state.personal())) {
    _state.openPersonal();
  }
  // From here the world's answers belong on the counter's feedback line; the destructor hands them
  // back to the banner.
  _state.setShownOnScreen(true);
  _longPress.setSingleShot(true);
  // The timer can fire after the press was cancelled, so the stored hit is checked again.
  // _longFired makes the coming release skip the ordinary tap, otherwise holding a card would open
  // the quantity dialog and also buy one. The action is copied first, so it stays alive even if
  // _pressed changes while it runs.
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (!_pressed || !_pressed->longPress) return;
    _longFired = true;
    const auto action = _pressed->longPress;
    action();
    update();
  });
  _tabShown = _tabBefore = _state.mode();
  // Dating the choice one full fade back makes tabFade() return 1 at once, so the first frame
  // shows the current tab settled instead of fading in.
  _tabChosenAtMs = _openedAtMs - kShopTabFadeMs;
  _tabAnimation.setInterval(16);
  // The repaint is asked for before the stop, so the frame with the finished fade is still drawn.
  connect(&_tabAnimation, &QTimer::timeout, this, [this] {
    update();
    if (tabFade() >= 1) _tabAnimation.stop();
  });
  // Single shot because the wait changes between the first tick and the later ones; onHoldTick()
  // starts the timer again with the wait it is given.
  _holdTimer.setSingleShot(true);
  connect(&_holdTimer, &QTimer::timeout, this, [this] { onHoldTick(); });
  // What the world changed (the bag, the purse, an answer) shows at once;
  // the turning coin asks for a frame of its own.
  _poll.setInterval(60);
  connect(&_poll, &QTimer::timeout, this, [this] { poll(); });
  _poll.start();
  // Keeps the counter's mode in step when the pane is switched through the manager, for instance
  // by something other than a click on the tabs. The personal shop has no sell pane and is left
  // alone.
  _managerListener = _manager.addListener([this] {
    const ShopPanelState::Mode wanted =
        _manager.shopPane() == ShopPane::sell ? ShopPanelState::Mode::sell : ShopPanelState::Mode::buy;
    if (_state.mode() != wanted && !_state.personal()) _state.setMode(wanted);
    update();
  });
  // The filter sits on the application because at the merchant's counter the keyboard focus is
  // elsewhere, and an open dialog must still see Escape and Enter.
  qApp->installEventFilter(this);
}

// The listener and the filter both lead back to this widget, so they are taken off before it goes.
// The state and the manager are still called here and must therefore outlive the view.
ShopScreenView::~ShopScreenView() {
  qApp->removeEventFilter(this);
  _manager.removeListener(_managerListener);
  _state.setShownOnScreen(false);
}

// A cheap fingerprint of what the screen shows, compared by poll(). Bag rows enter in order by
// class, count and slot: class 5, count 3, slot 2 adds 5 * 131 + 3 + 2 * 17 = 692. Unsigned
// arithmetic lets the products wrap without harm.
std::uint64_t ShopScreenView::signature() const {
  std::uint64_t s = _state.revision() * 1000003ULL;
  // Balance and gold need different multipliers: at a counter that trades in gold they can be the
  // same number, and equal terms would cancel each other under XOR.
  s ^= static_cast<std::uint64_t>(_state.balance()) * 7919ULL;
  s ^= static_cast<std::uint64_t>(_state.gold()) * 104729ULL;
  for (const ShopSellRow& row : _state.sellRows()) {
    s = s * 31 + static_cast<std::uint64_t>(row.itemClassId * 131 + row.count + row.inventoryIndex * 17);
  }
  return s;
}

void ShopScreenView::poll() {
  const std::uint64_t now = signature();
  // A Quill Coin is animated, so while the shop or the open quantity dialog shows one, each poll
  // repaints even though the signature stands still.
  const bool coins = _state.quillCoins() || (_quantity && _quantity->quillCoins());
  // An enhanced item on the sell pane breathes: its glow asks for frames too.
  bool pulsing = false;
  if (!_state.personal() && _state.mode() == ShopPanelState::Mode::sell) {
    for (const ShopSellRow& row : _state.sellRows()) pulsing = pulsing || row.enhanceLevel >= 1;
  }
  if (now != _shown || coins || pulsing) {
    _shown = now;
    update();
  }
}

QRectF ShopScreenView::panelRect() const { return layout().panel; }

// Computes the whole geometry for the current size, mode, scroll and message, and keeps nothing
// between calls. Parts that do not apply stay as default rectangles or empty lists: no tabs or
// chips in the personal shop, no cards on the sell pane, no tiles on the buy pane. Callers use
// that emptiness instead of asking for the mode again.
ShopScreenView::Layout ShopScreenView::layout() const {
  Layout l;
  const QRectF area(rect());
  QSizeF size = compact() ? QSizeF(420, 0.88 * area.height()) : QSizeF(860, 620);
  // Leaves at least 8 pixels around the panel in a small window: in one 400 wide the compact panel
  // shrinks from 420 to 384.
  size = size.boundedTo(area.size() - QSizeF(16, 16));
  l.panel = QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                   size.height());
  const QRectF inner = l.panel.adjusted(12, 0, -12, -0);
  l.close = QRectF(l.panel.right() - 44, l.panel.top() + 12, 32, 32);
  const bool sell = !_state.personal() && _state.mode() == ShopPanelState::Mode::sell;
  // The title is inset by the same 44 on both sides, which keeps it centred and clear of the close
  // button. On the sell pane it gives up height to the subtitle.
  l.title = QRectF(inner.left() + 44, l.panel.top() + 8, inner.width() - 88, sell ? 26 : 40);
  if (sell) l.subtitle = QRectF(inner.left() + 44, l.panel.top() + 34, inner.width() - 88, 16);
  double y = l.panel.top() + kShopScreenHeader;
  if (!_state.personal()) {
    const double half = inner.width() / 2;
    l.tabs = {{ShopPanelState::Mode::buy, QRectF(inner.left(), y, half, kTabHeight)},
              {ShopPanelState::Mode::sell, QRectF(inner.left() + half, y, half, kTabHeight)}};
    y += kTabHeight + kGap;
  }
  const double bottom = l.panel.bottom();
  if (sell) {
    l.goldLine = QRectF(inner.left(), y, inner.width(), 24);
    y += 28;
    l.footer = QRectF(l.panel.left(), bottom - 36, l.panel.width(), 36);
    double gridBottom = l.footer.top() - 4;
    // The message takes its room from the grid, so the rows themselves do not move when it
    // appears; only the visible part gets shorter.
    if (_state.message()) {
      l.message = QRectF(inner.left(), gridBottom - kMessageHeight, inner.width(), kMessageHeight);
      gridBottom = l.message.top() - 2;
    }
    l.grid = QRectF(inner.left(), y, inner.width(), std::max(0.0, gridBottom - y));
    const double cellW = kSellTile + kGap;
    // The last column needs no gap after it, hence the added gap before dividing. A grid 836 wide
    // gives (836 + 8) / 64, so 13 columns. At least one column remains however narrow the grid is,
    // which keeps the divisions below valid.
    const int columns = std::max(1, static_cast<int>((l.grid.width() + kGap) / cellW));
    const double cellH = kSellTile + 2 + kSellPriceHeight + kGap;
    const std::vector<ShopSellRow> rows = _state.sellRows();
    std::int64_t slots = 0;
    // Empty slots get tiles too. With items in slots 0 and 7 and a capacity of 20 there are 20
    // tiles; without a capacity callback there are 8, just enough to reach the highest used slot.
    for (const ShopSellRow& row : rows) slots = std::max(slots, row.inventoryIndex + 1);
    if (_bagCapacity) slots = std::max(slots, _bagCapacity());
    for (std::int64_t i = 0; i < slots; ++i) {
      const int col = static_cast<int>(i % columns);
      const int row = static_cast<int>(i / columns);
      // The tile's height covers the picture, a gap of 2 and the price under it, so a tap on the
      // price counts as well. Tiles scrolled out of the grid keep their rectangles here; the users
      // clip them.
      l.tiles.emplace_back(i, QRectF(l.grid.left() + col * cellW, l.grid.top() + row * cellH - _scroll, kSellTile,
                                     kSellTile + 2 + kSellPriceHeight));
    }
    // Rounds the number of rows up: 100 slots in 13 columns are 8 rows of 82, so 656 in height.
    // wheelEvent() takes its scroll limit from this.
    l.contentHeight = static_cast<double>((slots + columns - 1) / columns) * cellH;
    return l;
  }
  if (_state.usesCategories() && !_state.personal()) {
    // The row scrolls sideways (the wheel or a drag along it) when the
    // chips do not fit the panel; the chips keep their own widths.
    l.chipStrip = QRectF(inner.left(), y, inner.width(), kChipHeight);
    const QFont font = theme::interfaceFont(13, QFont::Bold);
    double total = 0;
    std::vector<double> widths;
    for (ShopCategory c : kShopCategories) {
      // Measured in bold, the wider face the chosen chip is drawn in, so choosing a chip does not
      // change any widths. A label gets 12 pixels on each side, and a chip is no narrower than 56.
      widths.push_back(std::max(56.0, 24.0 + QFontMetricsF(font).horizontalAdvance(uiText(shopCategoryLabel(c)))));
      // The gap is counted between chips only, since the total is still 0 at the first one. Nine
      // chips at the minimum width come to 9 * 56 + 8 * 6 = 552.
      total += widths.back() + (total > 0 ? kChipGap : 0);
    }
    l.chipsWidth = total;
    // The stored scroll is bounded again on use, because the strip's width may have changed since
    // it was set.
    double x = inner.left() - shopChipScroll(_chipScroll, total, l.chipStrip.width());
    for (std::size_t i = 0; i < kShopCategories.size(); ++i) {
      l.chips.emplace_back(kShopCategories[i], QRectF(x, y, widths[i], kChipHeight));
      x += widths[i] + kChipGap;
    }
    y += kChipHeight + kGap;
  }
  l.footer = QRectF(l.panel.left(), bottom - kBalanceHeight, l.panel.width(), kBalanceHeight);
  double gridBottom = l.footer.top() - 4;
  if (_state.message()) {
    l.message = QRectF(inner.left(), gridBottom - kMessageHeight, inner.width(), kMessageHeight);
    gridBottom = l.message.top() - 2;
  }
  l.grid = QRectF(inner.left(), y, inner.width(), std::max(0.0, gridBottom - y));
  const std::vector<ShopLine> offers = _state.offers();
  // With no offers the grid's area becomes the place for the notice. Returning here leaves the
  // card list empty and the content height at its default.
  if (offers.empty()) {
    l.empty = l.grid;
    return l;
  }
  const double cardW = compact() ? 108 : 120;
  const int columns = shopGridColumns(l.grid.width() + 24, cardW);
  // The columns share the full width after their gaps, so cards grow beyond the nominal size: 836
  // in 6 columns gives (836 - 40) / 6, about 132.7. The cards are square, so this also sets the
  // row height.
  const double cell = (l.grid.width() - (columns - 1) * kGap) / columns;
  for (std::size_t i = 0; i < offers.size(); ++i) {
    const int col = static_cast<int>(i % static_cast<std::size_t>(columns));
    const int row = static_cast<int>(i / static_cast<std::size_t>(columns));
    l.cards.emplace_back(l.grid.left() + col * (cell + kGap), l.grid.top() + row * (cell + kGap) - _scroll, cell,
                         cell);
  }
  const std::size_t rowsCount = (offers.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
  l.contentHeight = static_cast<double>(rowsCount) * (cell + kGap);
  return l;
}

// An index past the offers, or a call on the sell pane, gives the null rectangle.
QRectF ShopScreenView::cardRect(std::size_t offerIndex) const {
  const Layout l = layout();
  return offerIndex < l.cards.size() ? l.cards[offerIndex] : QRectF();
}

QRectF ShopScreenView::chipRect(ShopCategory category) const {
  for (const auto& [c, r] : layout().chips) {
    if (c == category) return r;
  }
  return {};
}

QRectF ShopScreenView::chipStripRect() const { return layout().chipStrip; }

double ShopScreenView::chipsWidth() const { return layout().chipsWidth; }

double ShopScreenView::tabFade() const { return shopTabFade(nowMs() - _tabChosenAtMs); }

// Called at the start of each paint, so the fade starts whichever path changed the mode: a click,
// the manager's listener or a direct call on the state. The old tab is remembered before it is
// overwritten because its fill has to fade out.
void ShopScreenView::followTab() {
  if (_state.mode() == _tabShown) return;
  _tabBefore = _tabShown;
  _tabShown = _state.mode();
  _tabChosenAtMs = nowMs();
  _tabAnimation.start();
}

QRectF ShopScreenView::tabRect(ShopPanelState::Mode mode) const {
  for (const auto& [m, r] : layout().tabs) {
    if (m == mode) return r;
  }
  return {};
}

QRectF ShopScreenView::sellTileRect(std::int64_t inventoryIndex) const {
  for (const auto& [i, r] : layout().tiles) {
    if (i == inventoryIndex) return r;
  }
  return {};
}

QRectF ShopScreenView::closeRect() const { return layout().close; }

// The picker and the quantity dialog share this card and differ in height. They are not open
// together: the dialog's Buy clears _quantity before a picker can appear.
QRectF ShopScreenView::dialogCard() const {
  const double w = std::min(360.0, width() - 24.0);
  const double h = _picker ? 230 : 270;
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

// The one source of the dialog's control positions and names, used for painting, clicks and
// shownControls(). The names are matched as strings in hits() and the paint methods, so renaming
// one here silently disconnects it there.
std::vector<std::pair<std::string, QRectF>> ShopScreenView::dialogControls() const {
  std::vector<std::pair<std::string, QRectF>> out;
  const QRectF card = dialogCard();
  if (_quantity) {
    // paintQuantityDialog() uses the same 118 for the number between the buttons; the two must
    // change together. The number has 56 pixels, then 8 of gap and a 44 wide button on each side.
    const double cy = card.top() + 118;
    out.emplace_back("minus", QRectF(card.center().x() - 28 - 44 - 8, cy - 22, 44, 44));
    out.emplace_back("plus", QRectF(card.center().x() + 28 + 8, cy - 22, 44, 44));
    out.emplace_back("max", QRectF(card.center().x() - 50, cy + 30, 100, 28));
    out.emplace_back("cancel", QRectF(card.right() - 200, card.bottom() - 44, 88, 32));
    out.emplace_back("buy", QRectF(card.right() - 104, card.bottom() - 44, 88, 32));
  } else if (_picker) {
    // Three pills a row, wrapping.
    const double pillW = (card.width() - 32 - 2 * 8) / 3;
    // On a card 360 wide a pill is (360 - 32 - 16) / 3 = 104 wide. The six elements fill two rows,
    // at 84 and 128 below the card's top, and end at 164, above the Cancel button at 186.
    for (std::size_t i = 0; i < kWandElementKeys.size(); ++i) {
      const double x = card.left() + 16 + static_cast<double>(i % 3) * (pillW + 8);
      const double y = card.top() + 84 + static_cast<double>(i / 3) * 44;
      out.emplace_back(kWandElementKeys[i], QRectF(x, y, pillW, 36));
    }
    out.emplace_back("cancel", QRectF(card.right() - 104, card.bottom() - 44, 88, 32));
  }
  return out;
}

QRectF ShopScreenView::dialogRect(const std::string& control) const {
  for (const auto& [name, r] : dialogControls()) {
    if (name == control) return r;
  }
  return {};
}

// Lists the places that react, in order of precedence, since a press takes the first one
// containing the point. Specific controls therefore come first and the entry covering the whole
// widget last. An open dialog returns early, which keeps the panel under it from reacting. A
// disabled control stays in the list with an empty tap, so it absorbs the press instead of letting
// it fall through to the scrim.
std::vector<ShopScreenView::Hit> ShopScreenView::hits() {
  std::vector<Hit> out;
  if (_quantity) {
    for (const auto& [name, r] : dialogControls()) {
      Hit h{r, name, {}, {}, false};
      if (name == "minus" && _quantity->canDecrease()) {
        h.tap = [this] { stepQuantity(-1); };
        h.repeats = true;
      } else if (name == "plus" && _quantity->canIncrease()) {
        h.tap = [this] { stepQuantity(+1); };
        h.repeats = true;
      } else if (name == "max" && _quantity->canBuy()) {
        h.tap = GameSfx::withClick([this] { _quantity->setMax(); });
      } else if (name == "cancel") {
        h.tap = GameSfx::withClick([this] { closeDialogs(); });
      } else if (name == "buy" && _quantity->canBuy()) {
        h.tap = GameSfx::withClick([this] {
          // Item and quantity are read out before the reset, which destroys the model they come
          // from. The dialog has to be gone before continuePurchase(), since hits() and the
          // painting would otherwise still favour it over the picker.
          const std::int64_t item = _quantity->itemClassId();
          const std::int64_t qty = _quantity->quantity();
          _quantity.reset();
          _cart = PendingCart{.quantities = {{item, qty}}, .wands = {}, .elements = {}};
          _cart->wands = _state.wandsToPick(_cart->quantities);
          continuePurchase();
        });
      }
      out.push_back(std::move(h));
    }
    // The scrim outside the card dismisses.
    out.push_back(Hit{QRectF(rect()), "scrim", [this] { closeDialogs(); }, {}, false});
    return out;
  }
  if (_picker) {
    for (const auto& [name, r] : dialogControls()) {
      Hit h{r, name, {}, {}, false};
      if (name == "cancel") {
        h.tap = GameSfx::withClick([this] { closeDialogs(); });
      } else {
        h.tap = GameSfx::withClick([this, key = name] {
          // One pick answers one wand. The element is stored under the front wand before that wand
          // is erased, and continuePurchase() then reopens the picker for the next. With two wands
          // to choose for, the picker shows twice and the cart is sent after the second.
          if (!_cart || _cart->wands.empty()) return closeDialogs();
          _cart->elements[_cart->wands.front()] = key;
          _cart->wands.erase(_cart->wands.begin());
          _picker.reset();
          continuePurchase();
        });
      }
      out.push_back(std::move(h));
    }
    out.push_back(Hit{QRectF(rect()), "scrim", [this] { closeDialogs(); }, {}, false});
    return out;
  }
  const Layout l = layout();
  out.push_back(Hit{l.close, "close", GameSfx::withClick([this] { _manager.close(TopPanel::shop); }), {}, false});
  for (const auto& [mode, r] : l.tabs) {
    out.push_back(Hit{r, "tab", GameSfx::withClick([this, mode = mode] {
                        // The manager is told first, so its pane already agrees with the state
                        // when its listeners run. chooseMode() follows even for the tab already
                        // shown, because it also clears the feedback line. The scroll restarts, as
                        // the other pane has a different height.
                        _manager.setShopPane(mode == ShopPanelState::Mode::sell ? ShopPane::sell : ShopPane::buy);
                        _state.chooseMode(mode);
                        _scroll = 0;
                      }),
                      {}, false});
  }
  for (const auto& [c, r] : l.chips) {
    // A chip pushed past the edge reacts only where it is visible; one fully hidden gets no entry.
    const QRectF shown = r.intersected(l.chipStrip);
    if (shown.isEmpty()) continue;
    out.push_back(Hit{shown, "chip", GameSfx::withClick([this, c = c] {
                        _state.setCategory(c);
                        _scroll = 0;
                      }),
                      {}, false});
  }
  if (!l.cards.empty()) {
    const std::vector<ShopLine> offers = _state.offers();
    for (std::size_t i = 0; i < l.cards.size() && i < offers.size(); ++i) {
      const QRectF shown = l.cards[i].intersected(l.grid);
      if (shown.isEmpty()) continue;
      // The closures hold their own copy of the offer, because a stored press outlives this local
      // list and the offers may change before the release.
      const ShopLine line = offers[i];
      out.push_back(Hit{shown, "card", GameSfx::withClick([this, line] { buyOne(line); }),
                        [this, line] { buyBulk(line); }, false});
    }
  }
  if (!l.tiles.empty()) {
    for (const ShopSellRow& row : _state.sellRows()) {
      const QRectF tile = sellTileRect(row.inventoryIndex).intersected(l.grid);
      // Goods the merchant pays nothing for get no entry here, though paintSell() still draws them
      // dimmed. A tap on one reaches the backdrop entry and, being inside the panel, does nothing.
      if (tile.isEmpty() || row.sellPrice <= 0) continue;
      const std::int64_t index = row.inventoryIndex;
      out.push_back(Hit{tile, "tile", GameSfx::withClick([this, index] { (void)_state.sellSlot(index, false); }),
                        [this, index] { (void)_state.sellSlot(index, true); }, false});
    }
  }
  // A click outside the panel closes it, as on every panel over the world.
  out.push_back(Hit{QRectF(rect()), "backdrop", [this, panel = l.panel] { (void)panel; }, {}, false});
  return out;
}

// A plain tap uses the same cart path as the quantity dialog, so a wand still asks for its element
// before anything is sent.
void ShopScreenView::buyOne(const ShopLine& line) {
  _cart = PendingCart{.quantities = {{line.itemId, 1}}, .wands = {}, .elements = {}};
  _cart->wands = _state.wandsToPick(_cart->quantities);
  continuePurchase();
}

void ShopScreenView::buyBulk(const ShopLine& line) {
  _quantity = _state.quantityFor(line);
  update();
}

// Runs after the cart is filled and again after each element is picked. While wands are waiting it
// only opens the picker for the first of them; once none is left it sends the cart. Without a cart
// it does nothing.
void ShopScreenView::continuePurchase() {
  if (!_cart) return;
  if (!_cart->wands.empty()) {
    _picker = sim::ItemDisplay::nameForId(_cart->wands.front());
    update();
    return;
  }
  // The cart is moved out of the member before the send. A world running in this client answers
  // during that call, and by then the view must not count the purchase as still pending.
  const PendingCart cart = *_cart;
  _cart.reset();
  (void)_state.buyQuantities(cart.quantities, cart.elements);
  update();
}

void ShopScreenView::stepQuantity(int delta) {
  if (!_quantity) return;
  // The tick sounds only when the number really moved, so a step at either bound is silent.
  if (_quantity->step(delta)) GameSfx::sliderTick();
  update();
}

void ShopScreenView::onHoldTick() {
  if (!_quantity || _holdDelta == 0) return;
  // Checked anew at each tick: when the quantity reaches 1 or the most the balance pays for, the
  // tick gives no next wait and the hold ends by itself while the button is still down.
  const bool enabled = _holdDelta > 0 ? _quantity->canIncrease() : _quantity->canDecrease();
  const HoldRepeat::Tick tick = _hold.tick(enabled);
  if (tick.step) stepQuantity(_holdDelta);
  if (tick.nextMs) {
    _holdTimer.start(*tick.nextMs);
  } else {
    _holdDelta = 0;
  }
}

// Drops the whole unfinished purchase, elements already picked included, and ends a running hold
// so that no late tick works on a dialog that is gone.
void ShopScreenView::closeDialogs() {
  _quantity.reset();
  _picker.reset();
  _cart.reset();
  _hold.release();
  _holdTimer.stop();
  _holdDelta = 0;
  update();
}

void ShopScreenView::mousePressEvent(QMouseEvent* event) {
  _pressed.reset();
  _longFired = false;
  _chipDragging = false;
  _chipDragFrom.reset();
  const QPointF at = event->position();
  // Remembers where a possible chip drag began. The chip beneath is still recorded as pressed
  // below, since it is not known yet whether this becomes a tap or a drag.
  if (event->button() == Qt::LeftButton && !_quantity && !_picker && layout().chipStrip.contains(at)) {
    _chipDragFrom = at;
    _chipDragScroll = _chipScroll;
  }
  for (const Hit& h : hits()) {
    if (!h.rect.contains(at)) continue;
    if (event->button() == Qt::RightButton) {
      // A right click is the long press of a mouse.
      if (h.longPress) h.longPress();
      update();
      return;
    }
    if (event->button() != Qt::LeftButton) return;
    _pressed = h;
    // The first step comes on the press itself, and _longFired keeps the release from adding a
    // second. The two entries that repeat are plus and minus, so anything not named plus counts
    // down.
    if (h.repeats && h.tap) {
      // Steps on the press, then repeats while held.
      h.tap();
      _holdDelta = h.name == "plus" ? 1 : -1;
      _hold.press();
      _holdTimer.start(HoldRepeat::firstWaitMs());
      _longFired = true;
    } else if (h.longPress) {
      _longPress.start(kLongPressMs);
    }
    break;
  }
  event->accept();
}

void ShopScreenView::mouseMoveEvent(QMouseEvent* event) {
  if (_chipDragFrom) {
    const double moved = event->position().x() - _chipDragFrom->x();
    // Movement up to 6 pixels still counts as a tap. Once the drag has begun the threshold no
    // longer applies, so the row can be pulled back to where it started.
    if (_chipDragging || std::abs(moved) > 6) {
      // A drag, not a tap: the chip under the press is not chosen.
      _chipDragging = true;
      _pressed.reset();
      const Layout l = layout();
      // Measured from the press and not from the last move, so rounding and bounds do not add up.
      // Pressed at x 300 with scroll 20 and now at 250, the movement is -50 and the wanted scroll
      // 70, then kept within the row.
      _chipScroll = shopChipScroll(_chipDragScroll - moved, l.chipsWidth, l.chipStrip.width());
      update();
      return;
    }
  }
  // Dragging off the pressed control cancels the press.
  if (_pressed && !_pressed->rect.contains(event->position())) {
    _longPress.stop();
    _pressed.reset();
    _hold.release();
    _holdTimer.stop();
    _holdDelta = 0;
  }
}

void ShopScreenView::mouseReleaseEvent(QMouseEvent* event) {
  // Timers and drag state are cleared before the early return, so a release ends a hold even when
  // no press is stored or another button was let go.
  _chipDragFrom.reset();
  _chipDragging = false;
  _longPress.stop();
  _hold.release();
  _holdTimer.stop();
  _holdDelta = 0;
  if (!_pressed || event->button() != Qt::LeftButton) return;
  // Copied and cleared before acting, because the action may open a dialog or close the shop and
  // must not find an old press in place.
  const Hit pressed = *_pressed;
  _pressed.reset();
  if (_longFired || !pressed.rect.contains(event->position())) return;
  if (pressed.name == "backdrop") {
    // The backdrop entry also catches presses on bare parts of the panel, so the release point
    // decides: inside the panel nothing happens, outside it the shop closes.
    if (!layout().panel.contains(event->position())) _manager.close(TopPanel::shop);
    return;
  }
  if (pressed.tap) pressed.tap();
  update();
}

void ShopScreenView::wheelEvent(QWheelEvent* event) {
  if (_quantity || _picker) return;
  const Layout l = layout();
  if (l.chipStrip.contains(event->position())) {
    // Over the chips the wheel scrolls them sideways.
    const QPoint delta = event->angleDelta();
    // A sideways wheel or touchpad is preferred when it reports movement; otherwise the ordinary
    // vertical wheel moves the row.
    const double step = delta.x() != 0 ? delta.x() : delta.y();
    _chipScroll = shopChipScroll(_chipScroll - step / 2.0, l.chipsWidth, l.chipStrip.width());
    update();
    return;
  }
  // The farthest scroll puts the last row at the grid's bottom: 656 of content in a grid 448 high
  // gives 208. Content that fits gives 0, which pins the list at the top. Half the angle is used,
  // so a usual notch of 120 moves 60 pixels.
  const double most = std::max(0.0, l.contentHeight - l.grid.height());
  _scroll = std::clamp(_scroll - event->angleDelta().y() / 2.0, 0.0, most);
  update();
}

void ShopScreenView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width changes the number of columns, so an old offset would point at different goods;
  // both scrolls start over.
  _scroll = 0;
  _chipScroll = 0;
}

// Sees events for the whole application, so it acts on key presses alone, and only while a dialog
// is open and the view is visible. Returning true consumes the key, which keeps the same Escape
// from also closing the shop.
bool ShopScreenView::eventFilter(QObject* watched, QEvent* event) {
  (void)watched;
  // Escape closes an open dialog first, before it closes the shop.
  if (event->type() == QEvent::KeyPress && (_quantity || _picker) && isVisible()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      closeDialogs();
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && _quantity && _quantity->canBuy()) {
      // Enter runs the Buy button's own entry, so the click sound, the cart and the element picker
      // behave as with the mouse. The loop stops right after, because the tap has closed the
      // dialog the remaining entries belong to.
      for (const Hit& h : hits()) {
        if (h.name == "buy" && h.tap) {
          h.tap();
          break;
        }
      }
      return true;
    }
  }
  return false;
}

// ---- Painting ------------------------------------------------------------

void ShopScreenView::paintCoinAmount(QPainter& p, const QRectF& box, const QString& text, double px,
                                     const QColor& color, double coinSize, Qt::Alignment align, int weight) {
  QuillCoinAmountLabel::paint(p, box, text, AmountStyle{.px = px, .color = color, .weight = weight}, coinSize,
                              (align & Qt::AlignHCenter) != 0, nowMs() - _openedAtMs);
}

void ShopScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), kBackdrop);
  // Has to come before the tabs are painted, since it sets the start time that tabFade() measures
  // from.
  followTab();
  const Layout l = layout();
  frameBox(p, l.panel, kSurface, kGold, 10, 2);
  const std::string title = _state.title().empty() ? std::string("Shop") : _state.title();
  drawLine(p, l.title, uiText(title), 20, kGold, Qt::AlignCenter, QFont::Bold);
  if (!l.subtitle.isEmpty()) {
    drawLine(p, l.subtitle, uiText("Tap sell one - Hold sell stack - 25% of shop price"), 11, kMuted, Qt::AlignCenter);
  }
  // The close cross.
  frameBox(p, l.close, withAlpha(kButtonDark, 0.8), kCellBorder, 6);
  p.setPen(QPen(kLight, 2));
  p.drawLine(l.close.center() + QPointF(-7, -7), l.close.center() + QPointF(7, 7));
  p.drawLine(l.close.center() + QPointF(-7, 7), l.close.center() + QPointF(7, -7));
  if (!l.tabs.empty()) {
    const QRectF strip = l.tabs.front().second.united(l.tabs.back().second);
    p.fillRect(strip, kHeaderStrip);
    p.fillRect(QRectF(strip.left(), strip.bottom() - 1, strip.width(), 1), kCellBorder);
    const double fade = tabFade();
    for (const auto& [mode, r] : l.tabs) {
      const bool on = mode == _state.mode();
      // The lighter fill moves over to the chosen tab in 200 ms.
      const double fill = on ? fade : (mode == _tabBefore && _tabBefore != _tabShown ? 1 - fade : 0);
      if (fill > 0) p.fillRect(r, withAlpha(kGold, 0.10 * fill));
      if (on) p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), kGold);
      drawLine(p, r, uiText(mode == ShopPanelState::Mode::buy ? "Buy" : "Sell"), 15, on ? kGold : kLight,
               Qt::AlignCenter, on ? QFont::Bold : QFont::Normal);
    }
  }
  if (!_state.personal() && _state.mode() == ShopPanelState::Mode::sell) {
    paintSell(p, l);
  } else {
    paintBuy(p, l);
  }
  // Dialogs are painted last, over either pane, and each lays its own backdrop across the panel
  // first.
  if (_quantity) paintQuantityDialog(p);
  if (_picker) paintWandPicker(p);
}

void ShopScreenView::paintBuy(QPainter& p, const Layout& l) {
  p.save();
  // Keeps scrolled chips inside their strip. The restore below must come before the edge fades and
  // the grid, which set their own bounds.
  p.setClipRect(l.chipStrip);
  for (const auto& [c, r] : l.chips) {
    const bool on = c == _state.category();
    frameBox(p, r, on ? withAlpha(kGold, 0.14) : kCellFill, on ? kGold.lighter(120) : kCellBorder, 8);
    drawLine(p, r.adjusted(6, 0, -6, 0), uiText(shopCategoryLabel(c)), 13, on ? kGold : kLight, Qt::AlignCenter,
             on ? QFont::Bold : QFont::Normal);
  }
  p.restore();
  if (!l.chipStrip.isEmpty() && l.chipsWidth > l.chipStrip.width()) {
    // Chips hidden past an edge: that edge fades out, with an arrow.
    const double scrolled = shopChipScroll(_chipScroll, l.chipsWidth, l.chipStrip.width());
    const auto edge = [&](bool left) {
      const QRectF band = left ? QRectF(l.chipStrip.left(), l.chipStrip.top(), 28, l.chipStrip.height())
                               : QRectF(l.chipStrip.right() - 28, l.chipStrip.top(), 28, l.chipStrip.height());
      QLinearGradient fade(band.topLeft(), band.topRight());
      fade.setColorAt(left ? 0 : 1, kSurface);
      fade.setColorAt(left ? 1 : 0, withAlpha(kSurface, 0));
      p.fillRect(band, fade);
      drawLine(p, band, left ? QStringLiteral("\u2039") : QStringLiteral("\u203A"), 20, kGold, Qt::AlignCenter,
               QFont::Bold);
    };
    // The half pixel of slack keeps an arrow from lingering when rounding leaves the scroll just
    // short of an end.
    if (scrolled > 0.5) edge(true);
    if (scrolled < l.chipsWidth - l.chipStrip.width() - 0.5) edge(false);
  }
  const std::vector<ShopLine> offers = _state.offers();
  if (!l.empty.isEmpty()) {
    drawLine(p, l.empty, uiText("Nothing in this category"), 15, kMuted, Qt::AlignCenter);
  }
  const bool anyDescription =
      std::any_of(offers.begin(), offers.end(), [](const ShopLine& o) { return o.description.has_value(); });
  p.save();
  p.setClipRect(l.grid);
  // The cards were laid out from an earlier call of offers(), so the index is held below both
  // sizes rather than trusting the two lists to match.
  for (std::size_t i = 0; i < l.cards.size() && i < offers.size(); ++i) {
    const QRectF card = l.cards[i];
    if (!card.intersects(l.grid)) continue;
    const ShopLine& line = offers[i];
    // Every card keeps the description's line when any card has one, so names and prices line up.
    const double textH = anyDescription ? 52 : 38;
    const QRectF frame(card.left(), card.top(), card.width(), std::max(24.0, card.height() - textH));
    frameBox(p, frame, kCellFill, kCellBorder, 6);
    const QRectF iconBox(frame.center().x() - 24, frame.center().y() - 24, 48, 48);
    ItemSprites::paint(p, iconBox, line.itemId, ItemIconMarks{.materialTier = std::nullopt});
    const QRectF b = shopCountBadgeRect(card, line, anyDescription);
    if (!b.isEmpty()) {
      frameBox(p, b, QColor(0x0C, 0x09, 0x08, 0xD8), kCellBorder, 6);
      drawLine(p, b, uiText(*line.countLabel), 10, kText, Qt::AlignCenter, QFont::DemiBold);
    }
    drawLine(p, QRectF(card.left() + 2, frame.bottom() + 2, card.width() - 4, 17), uiText(line.name), 12, kText,
             Qt::AlignCenter, QFont::DemiBold);
    double below = frame.bottom() + 19;
    if (line.description) {
      drawElided(p, QRectF(card.left() + 3, below, card.width() - 6, 14), uiText(*line.description), 10, kMuted);
    }
    // Depends on the whole list and not on this card, so a card without a description leaves the
    // line blank and its price stays level with its neighbours.
    if (anyDescription) below += 14;
    const QRectF priceBox(card.left() + 2, below, card.width() - 4, 17);
    if (line.quillCoins) {
      paintCoinAmount(p, priceBox, q(formatCompactCurrency(line.price)), 12, kGold, 18, Qt::AlignHCenter,
                      QFont::Bold);
    } else {
      drawLine(p, priceBox, uiText(formatCompactCurrency(line.price) + " gold"), 12, kGold,
               Qt::AlignCenter, QFont::Bold);
    }
  }
  p.restore();
  if (!l.message.isEmpty() && _state.message()) {
    drawLine(p, l.message, uiText(*_state.message()), 13, kMutedGold, Qt::AlignCenter);
  }
  // The purse.
  p.fillRect(l.footer.adjusted(2, 0, -2, -2), kHeaderStrip);
  p.fillRect(QRectF(l.footer.left() + 2, l.footer.top(), l.footer.width() - 4, 1), kCellBorder);
  const std::string balance = formatCompactCurrency(_state.balance());
  if (_state.quillCoins()) {
    paintCoinAmount(p, l.footer, uiText("Balance " + balance), 15, kText, 26, Qt::AlignHCenter, QFont::DemiBold);
  } else {
    drawLine(p, l.footer, uiText("Balance " + balance + " gold"), 15, kText, Qt::AlignCenter, QFont::DemiBold);
  }
}

void ShopScreenView::paintSell(QPainter& p, const Layout& l) {
  drawLine(p, l.goldLine, uiText("Your gold: " + std::to_string(_state.gold())), 14, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  const std::vector<ShopSellRow> rows = _state.sellRows();
  p.save();
  p.setClipRect(l.grid);
  for (const auto& [index, tile] : l.tiles) {
    if (!tile.intersects(l.grid)) continue;
    const QRectF box(tile.left(), tile.top(), kSellTile, kSellTile);
    // Tiles are bag slots while rows are the items present, so the row is searched for by slot
    // number. A slot without one is drawn as an empty cell.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [index = index](const ShopSellRow& r) { return r.inventoryIndex == index; });
    if (row == rows.end()) {
      // An empty bag slot.
      frameBox(p, box, kCellFill, withAlpha(kCellBorder, 0.7), 4);
      continue;
    }
    const bool sellable = row->sellPrice > 0;
    p.setOpacity(sellable ? 1.0 : 0.45);
    frameBox(p, box, kCellFill, kCellBorder, 4);
    // The bag is fetched separately from the sell rows and may be null, so both the pointer and
    // the index are checked before the icon is read. If either fails the tile still gets its
    // frame, count and price.
    if (const auto* bag = _state.bagRows(); bag != nullptr && row->inventoryIndex < static_cast<std::int64_t>(bag->size())) {
      BagItemIcon icon = bagItemIcon((*bag)[static_cast<std::size_t>(row->inventoryIndex)]);
      icon.marks.phase = ItemSprites::pulsePhase(nowMs() - _openedAtMs);
      ItemSprites::paint(p, box.adjusted(8, 8, -8, -8), icon.artClassId, icon.marks);
    }
    if (row->count > 1) {
      drawLine(p, QRectF(box.left() + 2, box.bottom() - 16, box.width() - 5, 14), QString::number(row->count), 11,
               kText, Qt::AlignRight | Qt::AlignVCenter, QFont::Bold);
    }
    const QRectF price(tile.left(), box.bottom() + 2, kSellTile, kSellPriceHeight);
    if (sellable) {
      drawLine(p, price, q(formatCompactCurrency(row->sellPrice)), 11, kMutedGold, Qt::AlignCenter, QFont::Bold);
    } else {
      drawLine(p, price, QString::fromUtf8("\u2014"), 11, kMuted, Qt::AlignCenter);
    }
    // Opacity stays set on the painter, so it is put back here; otherwise one unsellable item
    // would dim the empty slots drawn after it.
    p.setOpacity(1.0);
  }
  p.restore();
  if (!l.message.isEmpty() && _state.message()) {
    drawLine(p, l.message, uiText(*_state.message()), 13, kMutedGold, Qt::AlignCenter);
  }
  p.fillRect(l.footer.adjusted(2, 0, -2, -2), kHeaderStrip);
  p.fillRect(QRectF(l.footer.left() + 2, l.footer.top(), l.footer.width() - 4, 1), kCellBorder);
  drawLine(p, l.footer.adjusted(10, 0, -10, 0),
           uiText(_state.title() + " buys catalog items and listed item groups. Free shop goods cannot be sold back."),
           11, kMuted, Qt::AlignCenter);
}

void ShopScreenView::paintQuantityDialog(QPainter& p) {
  p.fillRect(rect(), kBackdrop);
  const QRectF card = dialogCard();
  frameBox(p, card, kSurface, kGold, 10, 2);
  const BuyQuantityModel& m = *_quantity;
  drawLine(p, QRectF(card.left() + 16, card.top() + 12, card.width() - 32, 26), uiText(m.title()), 17, kGold,
           Qt::AlignCenter, QFont::Bold);
  const QRectF priceLine(card.left() + 16, card.top() + 44, card.width() - 32, 20);
  if (m.quillCoins()) {
    paintCoinAmount(p, priceLine, q(m.priceLine()), 13, kLight, 18, Qt::AlignHCenter, QFont::Normal);
  } else {
    drawLine(p, priceLine, q(m.priceLine()), 13, kLight, Qt::AlignCenter);
  }
  for (const auto& [name, r] : dialogControls()) {
    if (name == "minus" || name == "plus") {
      const bool on = name == "minus" ? m.canDecrease() : m.canIncrease();
      const QColor c = on ? kGold : kMuted;
      p.setPen(QPen(c, 2));
      p.setBrush(Qt::NoBrush);
      // The visible circle is 28 across while the control's rectangle is 44, so a press slightly
      // beside the circle still counts.
      const QRectF circle(r.center().x() - 14, r.center().y() - 14, 28, 28);
      p.drawEllipse(circle);
      p.drawLine(circle.center() + QPointF(-7, 0), circle.center() + QPointF(7, 0));
      if (name == "plus") p.drawLine(circle.center() + QPointF(0, -7), circle.center() + QPointF(0, 7));
    } else if (name == "max") {
      // Max is the dialog's one shortcut to a count the purse allows, so its
      // label carries the gold of an enabled choice rather than the plain
      // light of a secondary button.
      frameBox(p, r, withAlpha(kButtonDark, 0.8), kCellBorder, 5);
      drawLine(p, r.adjusted(6, 0, -6, 0), uiText(m.maxLabel()), 12, m.canBuy() ? kGold : kMuted, Qt::AlignCenter);
    } else if (name == "cancel") {
      button(p, r, uiText("Cancel"), false, true);
    } else if (name == "buy") {
      button(p, r, uiText("Buy"), true, m.canBuy());
    }
  }
  const double cy = card.top() + 118;
  drawLine(p, QRectF(card.center().x() - 28, cy - 20, 56, 40), QString::number(m.quantity()), 28, kText,
           Qt::AlignCenter, QFont::Bold);
  const QRectF total(card.left() + 16, cy + 64, card.width() - 32, 20);
  if (m.quillCoins()) {
    // The coin follows the amount, before the balance it leaves.
    const BuyQuantityModel::AroundCoin parts = m.totalAroundCoin();
    const AmountStyle style{.px = 13, .color = kText, .weight = QFont::Normal};
    const QString head = q(parts.head);
    const QString tail = q(parts.tail);
    const double headW = QuillCoinAmountLabel::width(head, style, 18);
    const double tailW = tail.isEmpty() ? 0 : amountTextWidth(tail, style);
    // Amount with coin and the balance text are centred as one line. With the centre at 180, a
    // head of 90 and a tail of 70 the line starts at 180 - 80 = 100 and the tail at 190. Centring
    // them apart would make them overlap.
    const double left = total.center().x() - (headW + tailW) / 2;
    paintCoinAmount(p, QRectF(left, total.top(), headW, total.height()), head, 13, kText, 18, Qt::AlignLeft,
                    QFont::Normal);
    if (!tail.isEmpty()) {
      // The extra pixel of width keeps rounding in the measured text from cutting off its last
      // glyph.
      drawAmountText(p, QRectF(left + headW, total.top(), tailW + 1, total.height()), tail, style, Qt::AlignLeft);
    }
  } else {
    drawLine(p, total, q(m.totalLine()), 13, kText, Qt::AlignCenter);
  }
}

void ShopScreenView::paintWandPicker(QPainter& p) {
  p.fillRect(rect(), kBackdrop);
  const QRectF card = dialogCard();
  frameBox(p, card, kSurface, kGold, 10, 2);
  drawLine(p, QRectF(card.left() + 16, card.top() + 12, card.width() - 32, 26), uiText("Choose an element"), 17, kGold,
           Qt::AlignCenter, QFont::Bold);
  drawLine(p, QRectF(card.left() + 16, card.top() + 44, card.width() - 32, 22), q(*_picker), 13, kLight,
           Qt::AlignCenter);
  for (const auto& [name, r] : dialogControls()) {
    if (name == "cancel") {
      button(p, r, uiText("Cancel"), false, true);
      continue;
    }
    // fromRgba() is needed for a value in 0xAARRGGBB form: building a QColor directly from the
    // number would ignore its alpha byte.
    const QColor c = QColor::fromRgba(wandElementColour(name));
    frameBox(p, r, withAlpha(c, 0.16), withAlpha(c, 0.85), 12, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(r.left() + 12, r.center().y() - 5, 10, 10));
    drawLine(p, r.adjusted(26, 0, -6, 0), uiText(wandElementLabel(name)), 13, c, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// Reports the controls in view with their visible rectangles, following the same precedence as
// hits(): with a dialog open its controls are listed and the panel's are left out. Entries
// scrolled out of the grid or the chip strip are dropped.
std::vector<ShownControl> ShopScreenView::shownControls() const {
  // Named by what they hold: an offer's card by its item, a bag tile by its slot.
  std::vector<ShownControl> out;
  if (_quantity) {
    for (const auto& [name, r] : dialogControls()) out.push_back({"shop-dialog-" + name, r});
    return out;
  }
  if (_picker) {
    // The element picker goes by the wand's own names: its card, each element's pill, its Cancel.
    out.push_back({"wand-element-picker", dialogCard()});
    for (const auto& [name, r] : dialogControls()) out.push_back({"wand-element-" + name, r});
    return out;
  }
  const Layout l = layout();
  out.push_back({"shop-close", l.close});
  for (const auto& [mode, r] : l.tabs) {
    out.push_back({mode == ShopPanelState::Mode::sell ? "shop-tab-sell" : "shop-tab-buy", r});
  }
  for (const auto& [c, r] : l.chips) {
    const QRectF shown = r.intersected(l.chipStrip);
    // The name carries the category's numeric value, so reordering the ShopCategory enumerators
    // changes these names.
    if (!shown.isEmpty()) out.push_back({"shop-chip-" + std::to_string(static_cast<int>(c)), shown});
  }
  const std::vector<ShopLine> offers = _state.offers();
  for (std::size_t i = 0; i < l.cards.size() && i < offers.size(); ++i) {
    const QRectF shown = l.cards[i].intersected(l.grid);
    if (!shown.isEmpty()) out.push_back({"shop-card-" + std::to_string(offers[i].itemId), shown});
  }
  // Every card's badge goes by the one name; the card it lies in tells them apart.
  const bool anyDescription =
      std::any_of(offers.begin(), offers.end(), [](const ShopLine& o) { return o.description.has_value(); });
  for (std::size_t i = 0; i < l.cards.size() && i < offers.size(); ++i) {
    const QRectF badge = shopCountBadgeRect(l.cards[i], offers[i], anyDescription).intersected(l.grid);
    if (!badge.isEmpty()) out.push_back({"shop_offer_count_badge", badge});
  }
  // On the buy pane the layout has no tiles, so sellTileRect() gives null rectangles and nothing
  // is added. Unlike in hits(), goods the merchant does not buy are listed too, with false as
  // their last value.
  for (const ShopSellRow& row : _state.sellRows()) {
    const QRectF tile = sellTileRect(row.inventoryIndex).intersected(l.grid);
    if (!tile.isEmpty()) out.push_back({"shop-sell-" + std::to_string(row.inventoryIndex), tile, row.sellPrice > 0});
  }
  return out;
}

}  // namespace quill::client
