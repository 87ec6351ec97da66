/*
 * Lays out the inventory window, tells which control a point falls on and keeps the window in step
 * with the goods it shows. openIn picks the bag, stash or chest mode and starts a repeating timer;
 * refresh drops stale state and then calls relayout. relayout rebuilds _layout from blank, and
 * tooltipAt, hitAt and shownControls read their rectangles from it, so it has to run after a
 * change before they are asked. Items come from _screen or from the stash and chest ports. Further
 * timers carry out held presses and delayed taps, and closeScreen clears the state they wait on.
 */
#include "components/game/panels/inventory_overlay.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "client/ui/tooltip_event.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/inventory_overlay_parts.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/stash_screen.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/core/text.h"
#include "sim/economy/stash_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

namespace inventory_overlay_parts {

// The bag's scrollbar thumb over the rows in view, at least 24 pixels long.
std::vector<QRectF> cardChipRects(const std::vector<QString>& values, double bodyWidth, double chipWidth,
                                  double chipHeight) {
  // A value of more than 28 characters gets the whole body width instead of a chip's width.
  constexpr qsizetype kNarrowValueChars = 28;
  std::vector<QRectF> out;
  double x = 0;
  double y = 0;
  for (const QString& value : values) {
    const double w = value.size() > kNarrowValueChars ? bodyWidth : chipWidth;
    // With a body of 492 and chips of 156, three chips stand at 0, 166 and 332; a fourth would end
    // at 654 and moves to the next row. Asking for x > 0 leaves a row's first chip in place even
    // if it is wider than the body, and the half pixel forgives rounding.
    if (x > 0 && x + w > bodyWidth + 0.5) {
      x = 0;
      y += chipHeight + 8;
    }
    out.emplace_back(x, y, w, chipHeight);
    x += w + 10;
  }
  return out;
}

// A bar 200 high over 20 rows with 5 in view gets a thumb of 50 and 150 of room. A scroll of 3 out
// of 15 then puts the thumb 30 below the bar's top.
QRectF thumbRect(const QRectF& bar, int rows, int rowsShown, double scroll) {
  const double shown = rows > 0 ? std::min(1.0, static_cast<double>(rowsShown) / rows) : 1.0;
  // The outer minimum matters for a bar shorter than 24: the thumb then fills it rather than
  // sticking out.
  const double thumbH = std::min(bar.height(), std::max(24.0, bar.height() * shown));
  const double room = bar.height() - thumbH;
  // When all rows fit, the difference is zero or less; the floor of 1 keeps the division below
  // valid.
  const double maxScroll = std::max(1, rows - rowsShown);
  return QRectF(bar.left(), bar.top() + room * std::clamp(scroll / maxScroll, 0.0, 1.0), bar.width(), thumbH);
}

// A card's footnote in lines that fit its width (forge notes run to a few sentences).
std::vector<QString> footnoteLines(const QString& text, double width) {
  QFont font;
  font.setPixelSize(13);
  const QFontMetricsF metrics(font);
  std::vector<QString> out;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    const QString next = line.isEmpty() ? word : line + u' ' + word;
    // The test for an empty line lets a single word wider than the card stand on a line of its
    // own, where it runs over instead of being split.
    if (!line.isEmpty() && metrics.horizontalAdvance(next) > width) {
      out.push_back(line);
      line = word;
    } else {
      line = next;
    }
  }
  if (!line.isEmpty()) out.push_back(line);
  // Text beyond six lines is dropped, so the footnote takes at most 18 * 6 + 4 = 112 pixels in
  // layoutDetails.
  if (out.size() > 6) out.resize(6);
  return out;
}

// The wrapping in abilityCardLines and the line spacing in abilityCardHeight both use this font.
// If they used different ones, the height would no longer suit the lines.
QFont abilityCardFont(bool small) {
  QFont font = theme::interfaceFont(small ? 12 : 15);
  font.setItalic(true);
  return font;
}

// Wraps each paragraph with Qt's text layout and returns the pieces, so that callers can count
// lines before a card has a rectangle. Blank paragraphs yield nothing, and a word too long for the
// width is broken inside.
std::vector<QString> abilityCardLines(const QString& text, double width, bool small) {
  const QFont font = abilityCardFont(small);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  std::vector<QString> out;
  for (const QString& paragraph : text.split(u'\n')) {
    const QString trimmed = paragraph.trimmed();
    if (trimmed.isEmpty()) continue;
    QTextLayout layout(trimmed, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Setting the width is what makes the line take its share of the text, so the next
      // createLine continues after it. The floor of 1 keeps the width positive when the card is
      // narrower than its insets.
      line.setLineWidth(std::max(1.0, width));
      const QString piece = trimmed.mid(line.textStart(), line.textLength()).trimmed();
      if (!piece.isEmpty()) out.push_back(piece);
    }
    layout.endLayout();
  }
  return out;
}

// Zero lines count as one. Three lines in the large size take 50 plus two line spacings.
double abilityCardHeight(std::size_t lines, bool small) {
  const double one = small ? 40 : 50;
  if (lines <= 1) return one;
  return one + static_cast<double>(lines - 1) * QFontMetricsF(abilityCardFont(small)).lineSpacing();
}

}  // namespace inventory_overlay_parts

namespace {

using namespace panel_paint;
using namespace inventory_overlay_parts;

}  // namespace

// _screen is built from the stored _ports, because the argument has been moved from by then.
// Members are initialised in the order of their declaration, so _ports has to be declared ahead of
// _screen.
InventoryOverlay::InventoryOverlay(Ports ports, QWidget* parent)
    : QWidget(parent), _ports(std::move(ports)), _screen(_ports.screen) {
  setObjectName(QStringLiteral("inventory-overlay"));
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  // A docked bag leaves the keyboard with the world it stands beside.
  setFocusPolicy(_ports.docked ? Qt::NoFocus : Qt::StrongFocus);
  setMouseTracking(true);
  hide();
  _clock.start();
  _holdTimer.setSingleShot(true);
  // A press that stands for half a second becomes a hold, unless a drag has begun or the press is
  // already used up.
  _holdTimer.setInterval(500);
  connect(&_holdTimer, &QTimer::timeout, this, [this] {
    if (_pressed && !_drag && !_pressConsumed) {
      // A busy frame can hold the pointer's moves back until this timer is
      // due: a pointer that has already gone on is the start of a drag, and
      // must not throw the held stack on the ground. Nor is a pointer that
      // stands on another cell holding this one.
      const QPoint now = QCursor::pos();
      if ((now - _pressCursor).manhattanLength() >= QApplication::startDragDistance()) return;
      // The goods may have changed since the press, so the cells are laid out afresh before the
      // pointer is tested against them.
      relayout();
      const Hit under = hitAt(mapFromGlobal(now));
      if (under.kind != _pressed->kind || under.source != _pressed->source || under.index != _pressed->index) return;
      // Marked before hold runs, so that the same press is not handled a second time.
      _pressConsumed = true;
      hold(*_pressed);
      refresh();
    }
  });
  _hoverTip.setSingleShot(true);
  connect(&_hoverTip, &QTimer::timeout, this, [this] { showHoverTip(); });
  _tapTimer.setSingleShot(true);
  connect(&_tapTimer, &QTimer::timeout, this, [this] {
    if (_pendingTap) {
      // The hit is copied and the pending tap cleared before tap runs, so that whatever tap sets
      // afterwards is not wiped out.
      const Hit hit = *_pendingTap;
      _pendingTap.reset();
      // withClick returns a callable, and the trailing parentheses run it; without them the tap
      // would not happen.
      GameSfx::withClick([&] { tap(hit); })();
      refresh();
    }
  });
  // The world's answers change the hero between frames; the screen follows
  // them once a frame at most.
  _notifier.setAfterFrame([this](std::function<void()> deliver) {
    // A zero timer delivers once control is back in the event loop. With this as its context, Qt
    // drops the call if the overlay is destroyed first.
    QTimer::singleShot(0, this, [deliver = std::move(deliver)] { deliver(); });
  });
  (void)_notifier.addListener([this] { refresh(); });
  _refresh.setInterval(200);
  connect(&_refresh, &QTimer::timeout, this, [this] {
    // The ports are asked on every tick, so a stash that closed or went out of reach takes the
    // window with it within about 200 ms.
    if (_mode == Mode::stash && _ports.stash != nullptr && (!_ports.stash->isOpen() || !_ports.stash->inReach())) {
      closeScreen();
      return;
    }
    // A hero who walked away from the chest has closed it.
    if (_mode == Mode::chest && _ports.chest != nullptr && (!_ports.chest->isOpen() || !_ports.chest->inReach())) {
      closeScreen();
      return;
    }
    refresh();
  });
}

void InventoryOverlay::openBag() {
  openIn(Mode::bag);
}

void InventoryOverlay::openStash() {
  if (_ports.stash != nullptr) openIn(Mode::stash);
}

void InventoryOverlay::openChest() {
  // An unopened chest has nothing to show, so the request is ignored and the present mode stays.
  if (_ports.chest != nullptr && _ports.chest->isOpen()) openIn(Mode::chest);
}

// Shared entry of the three modes. It also serves to switch modes in an open window, which is why
// the inspected stash item and both dialogs of the former mode are dropped here.
void InventoryOverlay::openIn(Mode mode) {
  _mode = mode;
  // This has to come before refresh: a visible, undocked overlay whose screen is not open is
  // closed again there.
  _screen.open();
  _stashInspect.reset();
  _slider.cancel();
  closeGoldDialog();
  // A docked bag keeps the place its pane gives it.
  if (!_ports.docked && parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  show();
  // Only a window of its own comes to the front and takes the keyboard.
  if (!_ports.docked) {
    raise();
    setFocus();
  }
  _refresh.start();
  refresh();
}

void InventoryOverlay::toggleBag() {
  if (isVisible()) {
    closeScreen();
  } else {
    openBag();
  }
}

// Closing twice does no harm, since a hidden overlay returns at once. A docked bag is not closed
// here at all.
void InventoryOverlay::closeScreen() {
  if (!isVisible() || _ports.docked) return;
  // The container is closed along with the window, but only the one that belongs to the present
  // mode and only if it is still open.
  if (_mode == Mode::stash && _ports.stash != nullptr && _ports.stash->isOpen()) _ports.stash->close();
  if (_mode == Mode::chest && _ports.chest != nullptr && _ports.chest->isOpen()) _ports.chest->close();
  _thumbGrip.reset();
  _screen.close();
  _slider.cancel();
  closeGoldDialog();
  _drag.reset();
  // The hold and tap timers may still be running; with _pressed and _pendingTap empty their
  // callbacks do nothing.
  _pressed.reset();
  _pendingTap.reset();
  _stashInspect.reset();
  _refresh.stop();
  hide();
  // Called last, when the state is cleared and the window hidden, so the listener may open it
  // again.
  if (_ports.closed) _ports.closed();
}

// Brings the window in step with the goods: stale selections and dialogs go first, then the layout
// is rebuilt and a repaint is asked for. The order counts, because relayout gives the details card
// and the slider their rectangles from that state.
void InventoryOverlay::refresh() {
  // The screen put itself away (a dungeon scroll was read): so does the bag.
  if (isVisible() && !_screen.isOpen() && !_ports.docked) {
    closeScreen();
    return;
  }
  _screen.repairSelection();
  // An emptied slot has nothing to inspect, so its card closes.
  if (_stashInspect && !entryAt(_stashInspect->source, _stashInspect->index)) _stashInspect.reset();
  if (_slider.isOpen()) {
    // The amount dialog asks about one stash slot, and the class noted for it tells whether the
    // slot still holds the same kind of item.
    const auto entry = entryAt(InventorySource::stash, _amountSlot);
    // The stack changed under the dialog: it asks about goods no longer there.
    if (!entry || entry->itemClassId != _amountClassId) _slider.cancel();
  }
  relayout();
  update();
}

// Returns a copy, so the result stays valid when the container changes afterwards. A missing stash
// or chest port reads as an empty slot, and the transfer source means the rows of the chest.
std::optional<sim::HeadlessInventoryEntry> InventoryOverlay::entryAt(InventorySource source, std::int64_t index) const {
  if (source == InventorySource::stash) {
    const sim::HeadlessInventoryEntry* e = _ports.stash != nullptr ? _ports.stash->entryAt(index) : nullptr;
    if (e == nullptr) return std::nullopt;
    return *e;
  }
  if (source == InventorySource::transfer) {
    const sim::HeadlessInventoryEntry* e = _ports.chest != nullptr ? _ports.chest->rowAt(index) : nullptr;
    if (e == nullptr) return std::nullopt;
    return *e;
  }
  return _screen.itemAt(source, index);
}

const QImage* InventoryOverlay::iconFor(std::int64_t classId) {
  // Only catalog classes are looked up, so the cache is bounded by the catalog.
  if (sim::ItemImport::byId(classId) == nullptr) return nullptr;
  auto it = _icons.find(classId);
  if (it == _icons.end()) {
    // Loaded from disk at the first request for the class and kept from then on.
    QImage image(QString::fromStdString(_ports.dataFolder) + QStringLiteral("/assets/images/items/") +
                 QString::number(classId) + QStringLiteral(".png"));
    it = _icons.emplace(classId, std::move(image)).first;
  }
  // A picture that failed to load stays in the cache as a null image. Callers get a null pointer
  // for it, and the file is not tried again at each call.
  return it->second.isNull() ? nullptr : &it->second;
}

// Finds cells that were laid out; a bag slot scrolled out of view has none and gives an empty
// rectangle.
QRectF InventoryOverlay::cellRect(InventorySource source, std::int64_t index) const {
  for (const Cell& c : _layout.cells) {
    if (c.source == source && c.index == index) return c.rect;
  }
  return {};
}

bool InventoryOverlay::event(QEvent* event) {
  if (answerTooltipEvent(this, event, [this](QPointF point) { return tooltipAt(point); })) return true;
  return QWidget::event(event);
}

// Goes from the topmost layer down and returns at the first match. Rectangles the present mode did
// not lay out are empty and contain no point, so most areas need no test of the mode.
QString InventoryOverlay::tooltipAt(QPointF point) const {
  const sim::HeadlessActor* hero = _screen.hero();
  if (hero == nullptr || !isVisible()) return {};
  const Layout& l = _layout;
  // Over the details card or the amount dialog nothing under them speaks;
  // the card's own close button says what it closes.
  if (l.card.contains(point)) {
    return l.cardClose.contains(point) ? L10n::tr(QStringLiteral("Close item details")) : QString();
  }
  if (l.slider.box.contains(point)) return {};
  // The gold dialog stands over everything: nothing under it speaks.
  if (_goldDialog.isOpen()) return {};
  if (const QString bar = stashBarTooltipAt(point); !bar.isEmpty()) return bar;
  for (const Cell& c : l.cells) {
    if (c.source != InventorySource::equipment || !c.rect.contains(point)) continue;
    const QString label = L10n::tr(QString::fromStdString(gearSlotLabel(c.index)));
    // A worn item is named before the two-handed check, so the blocker's text appears only for a
    // slot that is empty itself.
    if (const auto worn = hero->equipment.find(c.index); worn != hero->equipment.end()) {
      return label + QStringLiteral(": ") +
             QString::fromStdString(sim::ItemDisplay::nameForId(worn->second.itemClassId, worn->second.enhanceLevel));
    }
    if (const auto blocker = twoHandedBlocker(*hero, c.index)) {
      return L10n::trf(QStringLiteral("{slot}: held by two-handed {weapon}"),
                       {{QStringLiteral("slot"), label},
                        {QStringLiteral("weapon"), QString::fromStdString(sim::ItemDisplay::nameForId(
                                                       blocker->itemClassId, blocker->enhanceLevel))}});
    }
    return L10n::trf(QStringLiteral("Empty {slot} slot"), {{QStringLiteral("slot"), label}});
  }
  if (l.gold.contains(point)) {
    return L10n::trf(QStringLiteral("{amount} gold"),
                     {{QStringLiteral("amount"), QString::fromStdString(formatExactCurrency(hero->gold))}});
  }
  if (l.summary.contains(point)) {
    // The summary cell holds two values: its upper half speaks for damage, its lower half for
    // armor.
    return L10n::tr(point.y() < l.summary.center().y() ? QStringLiteral("Damage") : QStringLiteral("Armor"));
  }
  for (const auto& [rect, tip] : l.chipTips) {
    if (rect.contains(point)) return tip;
  }
  // The gear card's hint says what a tap and a double tap on the gear do.
  if (!l.compact && _mode == Mode::bag && !l.gearCard.isEmpty()) {
    // The hint answers only over the right half of the card's 24-pixel head.
    const QRectF head(l.gearCard.center().x(), l.gearCard.top(), l.gearCard.width() / 2, 24);
    if (head.contains(point))
      return L10n::tr(QStringLiteral("Tap an equipped item for details. Double-tap it to unequip."));
  }
  return {};
}

void InventoryOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// ---- Layout ------------------------------------------------------------

void InventoryOverlay::relayout() {
  // Starts from a blank Layout, so that areas of another mode or of a closed dialog are empty and
  // can take no press.
  Layout l;
  if (_ports.docked) {
    // The pane is the panel: no header, the bag's card takes all of it. A
    // refused move says why on a line at the foot while it stands.
    l.panel = QRectF(rect());
    l.header = 0;
    l.compact = true;
    QRectF body = l.panel;
    // The refusal line costs the bag 20 pixels: the line starts 18 above the bottom, and 2 more
    // part it from the grid.
    if (_screen.refusal()) {
      l.footer = QRectF(body.left() + 4, body.bottom() - 18, body.width() - 8, 16);
      body.setBottom(l.footer.top() - 2);
    }
    // The helpers below write into _layout, not into l, so the frame has to be stored before they
    // run; a later change to l would be lost.
    _layout = l;
    layoutDockedBag(body);
    layoutDetails();
    layoutSlider();
    return;
  }
  // Without a touchScheme port the window counts as one for the mouse.
  const bool touch = _ports.touchScheme && _ports.touchScheme();
  const bool stash = _mode == Mode::stash;
  const bool chest = _mode == Mode::chest;
  const PanelFrame frame = panelFrame({.screenWidth = static_cast<double>(width()),
                                       .screenHeight = static_cast<double>(height()),
                                       .touchScheme = touch,
                                       .width = chest ? 780.0 : (stash ? 1040.0 : 920.0),
                                       .height = chest ? 420.0 : 600.0,
                                       .hasSubtitle = true});
  const double h = frame.height.value_or(chest ? 420 : 600);
  l.frame = frame;
  l.panel = QRectF((width() - frame.width) / 2, (height() - h) / 2, frame.width, h);
  // A narrow upright window gives the subtitle a line of its own under the title.
  l.header = frame.headerHeight;
  // The bag's body is compact on the touch scheme or in a panel narrower than
  // 640, whatever the window; the stash and chest follow the window too.
  l.compact = stash || chest ? frame.compact || frame.width < 640 : touch || frame.width < 640;
  // Under a two-line header the button is 36 wide and hangs from a fixed top; otherwise it is 32
  // wide and centred in the header's height.
  l.close = frame.twoLineHeader
                ? QRectF(l.panel.right() - frame.headerInset - 36, l.panel.top() + kTwoLineHeaderTop, 36, 36)
                : QRectF(l.panel.right() - frame.headerInset - 32, l.panel.top() + (l.header - 32) / 2, 32, 32);
  const double inset = l.compact ? 8 : 14;
  QRectF body(l.panel.left() + inset, l.panel.top() + l.header + inset, l.panel.width() - 2 * inset,
              l.panel.height() - l.header - 2 * inset);
  l.footer = QRectF(body.left(), body.bottom() - 16, body.width(), 16);
  // The footer's 16 pixels and a gap of 4 are taken from the body before a mode divides it.
  body.setBottom(l.footer.top() - 4);
  _layout = l;
  if (chest) {
    layoutChestMode(body);
  } else if (stash) {
    layoutStashMode(body);
  } else {
    layoutBagMode(body);
  }
  // These run after the mode's layout, since the card and the dialogs lie on top of it and hitAt
  // tests them first.
  layoutDetails();
  layoutSlider();
  layoutGoldDialog();
}

// Fits the columns into the width that the scrollbar and its gap leave, then adds a cell for each
// visible slot. It clamps _bagScroll as well, so a bag that has shrunk cannot stay scrolled past
// its end.
void InventoryOverlay::layoutBagGrid(const QRectF& area, int columns, double maxCell, double gutterGap) {
  Layout& l = _layout;
  const double s = l.compact ? 4 : 6;
  l.bagGrid = area;
  l.bagColumns = columns;
  // The bar lies in a gutter of its own beside the grid, never over a cell.
  const double bar = _ports.touchScheme && _ports.touchScheme() ? 10 : 6;
  l.bagBar = QRectF(area.right() - bar, area.top(), bar, area.height());
  // Five compact columns in 400 pixels with a bar of 6 and a gap of 4 leave 400 - 10 - 16 = 374,
  // so a cell is 74.8 wide. The floor of 20 wins in a very narrow area, whose cells may then run
  // past it.
  l.bagCell = std::max(20.0, std::min(maxCell, (area.width() - bar - gutterGap - (columns - 1) * s) / columns));
  // The last row needs no gap below it, so one gap is added to the height. With 300 pixels and
  // cells of 74.8, 304 / 78.8 gives 3 whole rows.
  l.bagRowsShown = std::max(1, static_cast<int>(std::floor((area.height() + s) / (l.bagCell + s))));
  const std::vector<std::int64_t> slots = _screen.visibleBagSlots();
  // Rounds up: 23 slots in 5 columns take 27 / 5 = 5 rows.
  const int rows = static_cast<int>((slots.size() + static_cast<std::size_t>(columns) - 1) / columns);
  const double maxScroll = std::max(0, rows - l.bagRowsShown);
  _bagScroll = std::clamp(_bagScroll, 0.0, maxScroll);
  l.bagRows = rows;
  // The scroll may hold a fraction, but the grid moves by whole rows.
  const int firstRow = static_cast<int>(_bagScroll);
  // The row below the last whole one shows as far as the grid reaches; it is
  // drawn and pressed only inside the grid.
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const int row = static_cast<int>(k) / columns - firstRow;
    const int col = static_cast<int>(k) % columns;
    if (row < 0 || area.top() + row * (l.bagCell + s) >= area.bottom() - 1) continue;
    l.cells.push_back(
        {InventorySource::inventory, slots[k],
         QRectF(area.left() + col * (l.bagCell + s), area.top() + row * (l.bagCell + s), l.bagCell, l.bagCell)});
  }
}

// Places the category tabs and gives what is left below them to the grid. The head strip is
// reserved only when asked for.
void InventoryOverlay::layoutBagPanel(const QRectF& card, int columns, bool header) {
  Layout& l = _layout;
  const double s = l.compact ? 4 : 6;
  const double inset = l.compact ? 6 : 12;
  const double head = header ? (l.compact ? 18 : 24) : 0;
  l.bagCard = card;
  const QRectF inner = card.adjusted(inset, head + inset, -inset, -inset);
  double x = inner.left();
  for (int i = 0; i < 5; ++i) {
    // A tab's position is the number of its category, and hitAt returns the same number, so the
    // order of the tabs follows the enum.
    const bool selected = static_cast<int>(_screen.category()) == i;
    // The selected tab is wider than the others. In 250 pixels it takes 100, the other four 26
    // each, and with the gaps the row ends at 220.
    const double w = selected ? std::min(120.0, inner.width() / 2.5) : 26;
    l.categoryTabs.push_back(QRectF(x, inner.top(), w, 22));
    x += w + 4;
  }
  // The cells share the grid's width; there are no pages, the whole bag scrolls.
  layoutBagGrid(QRectF(inner.left(), inner.top() + 22 + s, inner.width(), inner.height() - 22 - s), columns,
                std::numeric_limits<double>::max(), s);
}

// Lays the gear out in 4 rows of 3 places. Fitted, the square's side follows from the width and
// the height is whatever results; otherwise the places stretch over the area and each square takes
// the shorter side, centred in its place.
void InventoryOverlay::layoutGearGrid(const QRectF& area, bool fitted) {
  Layout& l = _layout;
  const double s = l.compact ? 4 : 6;
  const GearLayout& layout = gearLayout();
  double side = 0;
  double cellW = 0;
  double cellH = 0;
  QRectF grid = area;
  if (fitted) {
    side = fittedGearSlotSide(area.width(), s, std::nullopt);
    cellW = side;
    cellH = side;
    const double gridW = 3 * side + 2 * s;
    grid = QRectF(area.left() + std::max(0.0, (area.width() - gridW) / 2), area.top(), gridW, 4 * side + 3 * s);
  } else {
    const double outer = l.compact ? 2 : 6;
    grid = area.adjusted(outer, outer, -outer, -outer);
    cellW = std::max(0.0, (grid.width() - 2 * s) / 3);
    cellH = std::max(0.0, (grid.height() - 3 * s) / 4);
    // The shorter measure decides, so that the square stays inside its place.
    side = std::min(cellW, cellH);
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      const QRectF place(grid.left() + c * (cellW + s), grid.top() + r * (cellH + s), cellW, cellH);
      const QRectF cell(place.center().x() - side / 2, place.center().y() - side / 2, side, side);
      // A place without a slot is put to other use: the lower left shows the gold, and the upper
      // right shows the summary, but only in the fitted grid. Otherwise it stays blank.
      if (const auto slot = layout[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) {
        l.cells.push_back({InventorySource::equipment, static_cast<std::int64_t>(*slot), cell});
      } else if (r == 3 && c == 0) {
        l.gold = cell;
      } else if (r == 0 && c == 2 && fitted) {
        l.summary = cell;
      }
    }
  }
}

// Chooses between three arrangements: one for a roomy panel, and for a compact one a stack when
// the body is at least as high as wide, or two columns when it is wider.
void InventoryOverlay::layoutBagMode(const QRectF& body) {
  Layout& l = _layout;
  const double cardHead = l.compact ? 18 : 24;
  const double cardInset = l.compact ? 6 : 12;
  // A row of chips is 34 high (30 compact); two rows stand 8 apart.
  const double chipRow = l.compact ? 30 : 34;
  if (!l.compact) {
    // The gear over the two rows of stats in a column 286 wide, 12 apart;
    // 12 more, then the bag of five columns in the rest of the width.
    const double statsH = 2 * chipRow + 8;
    l.gearCard = QRectF(body.left(), body.top(), 286, body.height() - 12 - statsH);
    l.stats = QRectF(body.left(), l.gearCard.bottom() + 12, 286, statsH);
    l.statsRow = StatsRow::twoRows;
    layoutGearGrid(l.gearCard.adjusted(cardInset, cardHead + cardInset, -cardInset, -cardInset), false);
    layoutBagPanel(QRectF(l.gearCard.right() + 12, body.top(), body.right() - l.gearCard.right() - 12, body.height()),
                   5, true);
    return;
  }
  if (body.width() <= body.height()) {
    // Portrait: the fitted gear, the vitals and purses, then the bag of five
    // columns in the height left, each 6 apart.
    const double side = fittedGearSlotSide(body.width() - 2 * cardInset, 4, std::nullopt);
    // The card's height is added up from what layoutGearGrid will fill: four squares with three
    // gaps. The gap of 4 written here is the compact gap used there, so the two must change
    // together.
    l.gearCard = QRectF(body.left(), body.top(), body.width(), cardHead + 2 * cardInset + 4 * side + 3 * 4);
    l.stats = QRectF(body.left(), l.gearCard.bottom() + 6, body.width(), chipRow);
    l.statsRow = StatsRow::vitalsOnly;
    layoutGearGrid(l.gearCard.adjusted(cardInset, cardHead + cardInset, -cardInset, -cardInset), true);
    layoutBagPanel(QRectF(body.left(), l.stats.bottom() + 6, body.width(), body.bottom() - l.stats.bottom() - 6), 5,
                   true);
    return;
  }
  // Landscape: the gear over one row of all six chips on the left (five
  // parts of twelve), 8 apart from the bag of six columns on the right.
  const double leftW = (body.width() - 8) * 5 / 12;
  // A body 608 wide gives the gear 600 * 5 / 12 = 250 and leaves 350 for the bag after the gap of
  // 8.
  l.gearCard = QRectF(body.left(), body.top(), leftW, body.height() - 6 - chipRow);
  l.stats = QRectF(body.left(), l.gearCard.bottom() + 6, leftW, chipRow);
  l.statsRow = StatsRow::singleRow;
  layoutGearGrid(l.gearCard.adjusted(cardInset, cardHead + cardInset, -cardInset, -cardInset), false);
  layoutBagPanel(QRectF(l.gearCard.right() + 8, body.top(), body.right() - l.gearCard.right() - 8, body.height()), 6,
                 true);
}

// Puts the bag on the left, a strip in the middle and the chest on the right. The chest's grid
// does not scroll, so its cells shrink until the rows fit, while the bag keeps its scrolling grid.
void InventoryOverlay::layoutChestMode(const QRectF& body) {
  Layout& l = _layout;
  const double s = 6;
  const double cardHead = l.compact ? 18 : 24;
  const double middle = l.compact ? 56 : 84;
  const double side = std::floor((body.width() - middle) / 2);
  l.bagCard = QRectF(body.left(), body.top(), side, body.height());
  l.middle = QRectF(l.bagCard.right(), body.top(), middle, body.height());
  // The chest takes what is left rather than a second copy of side, so the fraction cut off by the
  // floor leaves no gap at the right edge.
  l.chestCard = QRectF(l.middle.right(), body.top(), body.right() - l.middle.right(), body.height());
  const double inner = l.compact ? 6 : 12;
  layoutBagGrid(QRectF(l.bagCard.left() + inner, l.bagCard.top() + cardHead + s, l.bagCard.width() - 2 * inner,
                       l.bagCard.height() - cardHead - s - inner),
                5, 56);
  ChestScreenState* chest = _ports.chest;
  // Without a chest the bag is still laid out; the button and the chest cells stay empty.
  if (chest == nullptr) return;
  const double barH = l.compact ? 26 : 30;
  l.takeAll =
      QRectF(l.chestCard.left() + inner, l.chestCard.bottom() - inner - barH, l.chestCard.width() - 2 * inner, barH);
  const QRectF area(l.chestCard.left() + inner, l.chestCard.top() + cardHead + s, l.chestCard.width() - 2 * inner,
                    l.takeAll.top() - s - (l.chestCard.top() + cardHead + s));
  const int columns = 5;
  const std::int64_t cells = chest->cells();
  const int rows = static_cast<int>((cells + columns - 1) / columns);
  // The cell is the least of 56, the width's share and the height's share. With 12 cells in an
  // area of 310 by 150, three rows allow (150 - 12) / 3 = 46, so the grid is 254 wide and stands
  // 28 in from the left. Below 8 the cell shrinks no further.
  const double cell = std::max(
      8.0, std::min({56.0, (area.width() - (columns - 1) * s) / columns, (area.height() - (rows - 1) * s) / rows}));
  const double gridW = columns * cell + (columns - 1) * s;
  const double left = area.left() + std::max(0.0, (area.width() - gridW) / 2);
  for (std::int64_t k = 0; k < cells; ++k) {
    const auto row = static_cast<double>(k / columns);
    const auto col = static_cast<double>(k % columns);
    l.cells.push_back(
        {InventorySource::transfer, k, QRectF(left + col * (cell + s), area.top() + row * (cell + s), cell, cell)});
  }
}

// No gear, stats or gold cell is laid out for a docked bag, so those rectangles stay empty and
// answer no press.
void InventoryOverlay::layoutDockedBag(const QRectF& body) {
  // As many columns of 48 as the pane's width holds, at least four.
  layoutBagPanel(body, backpackColumns(width()), false);
}

// Worked out from the present goods instead of a flag, so it turns false by itself when the shown
// item is gone.
bool InventoryOverlay::detailsOpen() const {
  return shownDetails().has_value();
}

QString InventoryOverlay::headerTitle() const {
  switch (_mode) {
    case Mode::chest:
      // The panel bears the container's name, as its card does; a map
      // chest's container is always named Chest.
      return uiText("Chest");
    case Mode::stash:
      return uiText("Account Stash");
    case Mode::bag:
      break;
  }
  return uiText("Backpack");
}

QString InventoryOverlay::headerSubtitle() const {
  // Each stash tab's own button says how full it is.
  if (_mode == Mode::stash) return uiText("Shared storage");
  if (_mode == Mode::chest) return uiText("Loot");
  // The subtitle is translated here only in the gem mode; otherwise it is shown as _screen gives
  // it.
  return _screen.gemEnhanceMode() ? uiText(_screen.subtitle()) : QString::fromStdString(_screen.subtitle());
}

// The stash mode keeps its own choice in _stashInspect, since a stash slot is no selection of
// _screen; the other modes ask _screen. No value means that no card is shown.
std::optional<ItemDetailsViewData> InventoryOverlay::shownDetails() const {
  if (_mode == Mode::stash) {
    if (!_stashInspect) return std::nullopt;
    const auto e = entryAt(_stashInspect->source, _stashInspect->index);
    if (!e) return std::nullopt;
    // A stash slot holds the same item the bag would: its card says as much.
    return ItemDetailsViewData::fromItem(*e, _screen.hero(), {.regenMultiplier = _screen.regenMultiplier()});
  }
  return _screen.detailsData();
}

// Follows the same split as shownDetails. Beside the stash it offers either to withdraw or to
// deposit, depending on where the inspected item lies.
std::vector<ItemDetailsAction> InventoryOverlay::shownActions() {
  if (_mode != Mode::stash) return _screen.detailsActions();
  if (!_stashInspect) return {};
  const auto e = entryAt(_stashInspect->source, _stashInspect->index);
  if (!e) return {};
  ItemDetailsHandlers h;
  // Copied out because the handlers run later, when _stashInspect may already be empty.
  const std::int64_t index = _stashInspect->index;
  if (_stashInspect->source == InventorySource::stash) {
    h.onWithdraw = [this, index] { withdrawStash(index); };
  } else {
    h.onDeposit = [this, index] { depositBag(index); };
    // Beside the stash no weapon is in reach: the gem is taken out of it first.
    h.onGemHint = [this] {
      if (_ports.screen.banner) _ports.screen.banner(kStashGemHint);
    };
  }
  // The bind handler carries a copy of the entry, while the two moves above carry only the slot's
  // number.
  if (_ports.screen.bind) h.onBind = [this, entry = *e] { _ports.screen.bind(entry); };
  return itemDetailsActions(*e, h);
}

namespace {
// Used both for the height of the card and for the line's own rectangle, which have to agree.
constexpr double kNoStatsHeight = 20;
}  // namespace

// Adds up the height of the card's content, limits it to the window and derives the scroll range
// from the difference. Then it places the body and the buttons.
void InventoryOverlay::layoutDetails() {
  Layout& l = _layout;
  const auto data = shownDetails();
  if (!data) {
    // Reset so that the next card opens at its top.
    _detailsScroll = 0;
    return;
  }
  const double w = std::clamp(width() - 36.0, 0.0, 520.0);
  // The lower limit wins: a window 600 high allows 492, which is 82 percent, while one 200 high
  // allows 152, which is 48 less.
  const double maxH = std::clamp(height() - 48.0, 0.0, 0.82 * height());
  const bool small = height() < 500 || w < 400;
  const double icon = small ? 56 : 104;
  const double chipW = small ? 120 : 156;
  const double chipH = small ? 34 : 40;
  std::vector<QString> chipValues;
  for (const auto* lines : {&data->statLines, &data->comparisonLines}) {
    for (const ItemStatLine& line : *lines) chipValues.push_back(uiText(line.value));
  }
  const std::size_t chips = chipValues.size();
  const std::vector<QRectF> chipRects = cardChipRects(chipValues, w - 28, chipW, chipH);
  // The row count is read back from the last chip: with chips 40 high, a top of 48 means the
  // second row.
  const int chipRows = chipRects.empty() ? 0 : static_cast<int>(std::lround(chipRects.back().top() / (chipH + 8))) + 1;
  const std::vector<ItemDetailsAction> actions = shownActions();
  // The shard banners and the ability cards stand below the chips, each with its gap.
  const double banners = static_cast<double>(data->passiveLines.size()) * ((small ? 52 : 62) + 8);
  double abilities = 0;
  for (const std::string& text : data->abilityLines) {
    // The 28 are the card's side margins and the 44 the space inside an ability card.
    // layoutDetailsBody wraps with the same width, so both passes count the same lines.
    abilities += abilityCardHeight(abilityCardLines(uiText(text), w - 28 - 44, small).size(), small) + 8;
  }
  const double footnote =
      data->footnote ? 18 * static_cast<double>(footnoteLines(uiText(*data->footnote), w - 28).size()) + 4 : 0;
  // A card with nothing to list says so on a line of its own (a pattern's).
  const bool noStats = chips == 0 && data->abilityLines.empty() && data->passiveLines.empty();
  // In the large size, a card with one row of chips and buttons but no other content comes to 36 +
  // 14 + 104 + 10 + 48 + 10 + 58 = 280.
  double hgt = 36 + 14 + icon + 10 + footnote + banners + chipRows * (chipH + 8) + (noStats ? kNoStatsHeight + 8 : 0) +
               10 + abilities + (actions.empty() ? 0 : (small ? 48 : 58));
  // Content taller than the card's box scrolls inside it, under the header.
  l.cardMaxScroll = std::max(0.0, hgt - maxH);
  // The range is taken from the full height, before the next line cuts it. Clamping pulls the
  // scroll back when the content shrinks or the window grows.
  _detailsScroll = std::clamp(_detailsScroll, 0.0, l.cardMaxScroll);
  hgt = std::min(hgt, maxH);
  l.card = QRectF((width() - w) / 2, (height() - hgt) / 2, w, hgt);
  l.noStats = noStats ? QRectF(l.card.left() + 14, l.card.top() + 36 + 14 + icon + 10 + footnote - _detailsScroll,
                               w - 28, kNoStatsHeight)
                      : QRectF();
  l.cardClose = QRectF(l.card.right() - 34, l.card.top() + 2, 32, 32);
  layoutDetailsBody(*data, small, icon, footnote, chipW, chipH, chips);
  // Buttons are placed from the right edge leftwards, so the last action stands outermost.
  double x = l.card.right() - 10;
  const double bh = small ? 34 : 42;
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    // The label, and before it the 18-pixel icon and its gap.
    const double bw =
        std::max(86.0, QFontMetricsF(theme::interfaceFont(13)).horizontalAdvance(uiText(it->label)) + 28 + 24);
    x -= bw;
    // Inserting at the front keeps l.actions in the order of the actions, and hitAt hands out that
    // index.
    l.actions.insert(l.actions.begin(), QRectF(x, l.card.bottom() - 8 - bh, bw, bh));
    x -= 8;
  }
  // A card too narrow for the buttons at their own widths (a docked bag's)
  // shares its width among them, so none is cut off at the left edge.
  if (!l.actions.empty() && l.actions.front().left() < l.card.left() + 10) {
    // Three buttons on a card 300 wide get (300 - 20 - 16) / 3 = 88 each, whatever their labels
    // need.
    const double n = static_cast<double>(l.actions.size());
    const double bw = std::max(0.0, (l.card.width() - 20 - 8 * (n - 1)) / n);
    for (std::size_t i = 0; i < l.actions.size(); ++i) {
      l.actions[i] = QRectF(l.card.left() + 10 + static_cast<double>(i) * (bw + 8), l.card.bottom() - 8 - bh, bw, bh);
    }
  }
}

void InventoryOverlay::layoutDetailsBody(const ItemDetailsViewData& data, bool small, double icon, double footnote,
                                         double chipW, double chipH, std::size_t chips) {
  Layout& l = _layout;
  // The whole body starts higher by the scroll, and everything placed from y moves along. The
  // close button and the actions are placed elsewhere and stay put.
  double y = l.card.top() + 36 + 14 - _detailsScroll;
  l.cardIcon = QRectF(l.card.left() + 14, y, icon, icon);
  const double nameLeft = l.cardIcon.right() + 14;
  const double nameW = l.card.right() - 14 - nameLeft;
  double ny = y + (small ? 26 : 36);
  if (data.unique) {
    l.cardUniqueLabel = QRectF(nameLeft, ny, nameW, 18);
    ny += 20;
  }
  // The bound name moves down by 20 when the unique label stands above it.
  if (data.boundAccountName && !data.boundAccountName->empty()) l.cardBoundName = QRectF(nameLeft, ny, nameW, 18);
  y += icon + 10 + footnote;
  y += static_cast<double>(data.passiveLines.size()) * ((small ? 52 : 62) + 8);
  // The chips wrap as the paint lays them, one row after another.
  double x = l.card.left() + 14;
  for (std::size_t i = 0; i < chips; ++i) {
    if (x + chipW > l.card.right() - 14 + 0.5) {
      x = l.card.left() + 14;
      y += chipH + 8;
    }
    x += chipW + 10;
  }
  if (chips > 0) y += chipH + 10;
  for (const std::string& text : data.abilityLines) {
    const double cardH =
        abilityCardHeight(abilityCardLines(uiText(text), l.card.width() - 28 - 44, small).size(), small);
    // The text is kept with its rectangle because shownControls builds the control's name from it.
    l.abilityCards.emplace_back(text, QRectF(l.card.left() + 14, y, l.card.width() - 28, cardH));
    y += cardH + 8;
  }
}

// Lists the controls that can be reached now, by name and place. An open dialog or card returns
// early, so nothing beneath it is listed.
std::vector<ShownControl> InventoryOverlay::shownControls() const {
  const Layout& l = _layout;
  std::vector<ShownControl> out;
  if (_goldDialog.isOpen()) {
    out.push_back({"stash-gold-dialog", l.goldDialog});
    out.push_back({"stash-gold-dialog-field", l.goldField});
    out.push_back({"stash-gold-dialog-cancel", l.goldCancel});
    out.push_back({"stash-gold-dialog-confirm", l.goldConfirm});
    return out;
  }
  if (_slider.isOpen()) {
    for (const auto& [name, r] : l.slider.keys()) {
      // The steps stop at the ends: minus is off at an amount of 1, and plus is off at the
      // maximum.
      const bool enabled = name == "amount-slider-minus"  ? _slider.amount() > 1
                           : name == "amount-slider-plus" ? _slider.amount() < _slider.maximum()
                                                          : true;
      out.push_back({name, r, enabled});
    }
    return out;
  }
  if (!l.card.isEmpty()) {
    // The body scrolls under the header and above the action strip: what it
    // has moved out of sight cannot be reached.
    const double actionsTop = l.actions.empty() ? l.card.bottom() : l.actions.front().top() - 8;
    const QRectF body(l.card.left(), l.card.top() + 36, l.card.width(), actionsTop - l.card.top() - 36);
    // Reports only the part of a control that is in view, and leaves out one scrolled away
    // entirely.
    const auto inBody = [&](const char* name, const QRectF& r) {
      if (const QRectF shown = r.intersected(body); !shown.isEmpty()) out.push_back({name, shown});
    };
    out.push_back({"item-details-barrier", QRectF(rect())});
    out.push_back({"item-details-popup-card", l.card});
    out.push_back({"item-details-card", l.card});
    inBody("item-details-icon", l.cardIcon);
    inBody("item-details-unique-label", l.cardUniqueLabel);
    inBody("item-details-bound-name", l.cardBoundName);
    for (const auto& [text, r] : l.abilityCards) {
      if (const QRectF shown = r.intersected(body); !shown.isEmpty()) {
        out.push_back({"unique-ability-card-" + text, shown});
      }
    }
    return out;
  }
  // Stops at the shorter of the two lists, so a tab without a name is not read past the end.
  for (std::size_t i = 0; i < l.categoryTabs.size() && i < sim::kItemCategoryNames.size(); ++i) {
    out.push_back({"item-category-tab-" + std::string(sim::kItemCategoryNames[i]), l.categoryTabs[i]});
  }
  if (!l.bagGrid.isEmpty()) {
    out.push_back({_mode == Mode::stash ? "stash-bag-scrollbar" : "bag-scrollbar", l.bagGrid});
  }
  if (_mode == Mode::bag && !l.gold.isEmpty()) out.push_back({"gear-gold-cell", l.gold});
  if (_mode == Mode::stash) {
    if (!l.stashGrid.isEmpty()) out.push_back({"stash-grid-scrollbar", l.stashGrid});
    out.push_back({"stash-deposit-all", l.depositAll, l.depositAllButton.enabled()});
    out.push_back({"stash-withdraw-all", l.withdrawAll, l.withdrawAllButton.enabled()});
    out.push_back({"stash-gold-bar", l.goldBar});
    if (!l.bagPill.isEmpty()) out.push_back({"stash-gold-backpack", l.bagPill});
    if (!l.stashPill.isEmpty()) out.push_back({"stash-gold-stash", l.stashPill});
    // The gold buttons count as enabled when the layout gave them an action to run.
    out.push_back({"stash-gold-deposit", l.depositGold, static_cast<bool>(l.depositGoldAction)});
    out.push_back({"stash-gold-withdraw", l.withdrawGold, static_cast<bool>(l.withdrawGoldAction)});
  }
  return out;
}

void InventoryOverlay::layoutSlider() {
  Layout& l = _layout;
  if (!_slider.isOpen()) return;
  l.slider = amountSliderLayout(QRectF(rect()), _slider);
}

// Tests the layers from the top down: amount slider, gold dialog, details card, then the panel.
// Each open layer ends in a barrier, so a press beside it does not reach what lies below.
InventoryOverlay::Hit InventoryOverlay::hitAt(QPointF pt) const {
  const Layout& l = _layout;
  if (_slider.isOpen()) {
    switch (amountSliderPartAt(l.slider, pt)) {
      case AmountSliderPart::minus:
        return {HitKind::sliderMinus};
      case AmountSliderPart::plus:
        return {HitKind::sliderPlus};
      case AmountSliderPart::track:
        return {HitKind::sliderTrack};
      case AmountSliderPart::cancel:
        return {HitKind::sliderCancel};
      case AmountSliderPart::confirm:
        return {HitKind::sliderConfirm};
      case AmountSliderPart::box:
        return {HitKind::sliderBox};
      case AmountSliderPart::outside:
        break;
    }
    return {HitKind::sliderBarrier};
  }
  if (_goldDialog.isOpen()) {
    if (l.goldCancel.contains(pt)) return {HitKind::goldDialogCancel};
    if (l.goldConfirm.contains(pt)) return {HitKind::goldDialogConfirm};
    if (l.goldDialog.contains(pt)) return {HitKind::goldDialogBox};
    return {HitKind::goldDialogBarrier};
  }
  if (!l.card.isEmpty()) {
    if (l.cardClose.contains(pt)) return {HitKind::detailsClose};
    for (std::size_t i = 0; i < l.actions.size(); ++i) {
      // The index is the action's place in shownActions; the source is only a filler here.
      if (l.actions[i].contains(pt)) return {HitKind::action, InventorySource::inventory, static_cast<std::int64_t>(i)};
    }
    if (l.card.contains(pt)) return {HitKind::detailsCard};
    return {HitKind::detailsBarrier};
  }
  // A docked bag has no backdrop: beyond it the world is the ground an item
  // is dropped on, and the other panes are nothing.
  if (!l.panel.contains(pt)) {
    if (!_ports.docked) return {HitKind::scrim};
    // Without an overGround port, a point outside a docked bag counts as nothing, so no item is
    // dropped there by mistake.
    const bool ground = _ports.overGround && _ports.overGround(mapToGlobal(pt.toPoint()));
    return {ground ? HitKind::scrim : HitKind::none};
  }
  if (l.close.contains(pt)) return {HitKind::close};
  for (const Cell& c : l.cells) {
    // The last bag row may reach below the grid, so its cells count only inside it. Cells of the
    // other sources count whole.
    if (c.rect.contains(pt) && (c.source != InventorySource::inventory || l.bagGrid.contains(pt))) {
      return {HitKind::cell, c.source, c.index};
    }
  }
  for (std::size_t i = 0; i < l.categoryTabs.size(); ++i) {
    if (l.categoryTabs[i].contains(pt))
      return {HitKind::categoryTab, InventorySource::inventory, static_cast<std::int64_t>(i)};
  }
  for (std::size_t i = 0; i < l.stashTabs.size(); ++i) {
    if (l.stashTabs[i].contains(pt)) return {HitKind::stashTab, InventorySource::stash, static_cast<std::int64_t>(i)};
  }
  // The bar is widened by 4 pixels on both sides to be easier to hit; cells are tested earlier and
  // keep their own points. The index carries a direction, -1 in the upper half and 1 in the lower.
  if (l.bagBar.adjusted(-4, 0, 4, 0).contains(pt)) {
    return {HitKind::bagBar, InventorySource::inventory, pt.y() < l.bagBar.center().y() ? -1 : 1};
  }
  if (l.expand.contains(pt)) return {HitKind::expandTab};
  if (l.depositAll.contains(pt)) return {HitKind::depositAll};
  if (l.withdrawAll.contains(pt)) return {HitKind::withdrawAll};
  if (l.depositGold.contains(pt)) return {HitKind::depositGold};
  if (l.withdrawGold.contains(pt)) return {HitKind::withdrawGold};
  if (l.takeAll.contains(pt)) return {HitKind::takeAll};
  // A point on the panel that meets no control still counts as the panel, which keeps it apart
  // from the ground outside.
  return {HitKind::panel};
}

}  // namespace quill::client
