#include "components/game/panels/inventory_overlay.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "client/ui/tooltip_event.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/gear_glyph_painter.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/stash_screen.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/economy/stash_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using namespace panel_paint;

// The bag's scrollbar thumb over the rows in view, at least 24 pixels long.
QRectF thumbRect(const QRectF& bar, int rows, int rowsShown, double scroll) {
  const double shown = rows > 0 ? std::min(1.0, static_cast<double>(rowsShown) / rows) : 1.0;
  const double thumbH = std::min(bar.height(), std::max(24.0, bar.height() * shown));
  const double room = bar.height() - thumbH;
  const double maxScroll = std::max(1, rows - rowsShown);
  return QRectF(bar.left(), bar.top() + room * std::clamp(scroll / maxScroll, 0.0, 1.0), bar.width(), thumbH);
}

// How full a place is: a thin bar and "used / capacity", red once full.
void capacityBadge(QPainter& p, const QRectF& box, std::int64_t used, std::int64_t capacity) {
  const bool full = capacity >= 1 && used >= capacity;
  const double fill =
      capacity > 0 ? std::clamp(static_cast<double>(used) / static_cast<double>(capacity), 0.0, 1.0) : 0;
  const QString text = QString::number(used) + QStringLiteral(" / ") + QString::number(capacity);
  const double textW = std::min(box.width() - 50, QFontMetricsF(theme::interfaceFont(11)).horizontalAdvance(text) + 4);
  const QRectF bar(box.right() - textW - 6 - 44, box.center().y() - 2, 44, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(kCellBorder, 0.6));
  p.drawRoundedRect(bar, 2, 2);
  p.setBrush(full ? kRed : kGold);
  p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fill, bar.height()), 2, 2);
  drawLine(p, QRectF(box.right() - textW, box.top(), textW, box.height()), text, 11, full ? kRed : kLight,
           Qt::AlignRight | Qt::AlignVCenter);
}

// A four-pointed sparkle of the given reach around a centre.
void sparkle(QPainter& p, QPointF c, double reach, const QColor& colour) {
  const double waist = reach * 0.28;
  QPainterPath star;
  star.moveTo(c.x(), c.y() - reach);
  star.lineTo(c.x() + waist, c.y() - waist);
  star.lineTo(c.x() + reach, c.y());
  star.lineTo(c.x() + waist, c.y() + waist);
  star.lineTo(c.x(), c.y() + reach);
  star.lineTo(c.x() - waist, c.y() + waist);
  star.lineTo(c.x() - reach, c.y());
  star.lineTo(c.x() - waist, c.y() - waist);
  star.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(star);
  p.restore();
}

// Two arrows, one each way: what passes between bag and chest.
void swapArrows(QPainter& p, const QPointF& centre, double size, const QColor& color) {
  p.save();
  p.setPen(QPen(color, size / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double w = size / 2;
  const double up = centre.y() - size / 6;
  const double down = centre.y() + size / 6;
  p.drawLine(QPointF(centre.x() - w, up), QPointF(centre.x() + w, up));
  p.drawPolyline(QPolygonF({QPointF(centre.x() + w - size / 6, up - size / 6), QPointF(centre.x() + w, up),
                            QPointF(centre.x() + w - size / 6, up + size / 6)}));
  p.drawLine(QPointF(centre.x() - w, down), QPointF(centre.x() + w, down));
  p.drawPolyline(QPolygonF({QPointF(centre.x() - w + size / 6, down - size / 6), QPointF(centre.x() - w, down),
                            QPointF(centre.x() - w + size / 6, down + size / 6)}));
  p.restore();
}

bool holdsUnique(const sim::HeadlessInventoryEntry& e) {
  if (e.craft) return !e.craft->passives.empty();
  const sim::ItemData* def = sim::ItemImport::byId(e.itemClassId);
  return def != nullptr && def->unique;
}

}  // namespace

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
  _holdTimer.setInterval(500);
  connect(&_holdTimer, &QTimer::timeout, this, [this] {
    if (_pressed && !_drag && !_pressConsumed) {
      _pressConsumed = true;
      hold(*_pressed);
      refresh();
    }
  });
  _tapTimer.setSingleShot(true);
  connect(&_tapTimer, &QTimer::timeout, this, [this] {
    if (_pendingTap) {
      const Hit hit = *_pendingTap;
      _pendingTap.reset();
      GameSfx::withClick([&] { tap(hit); })();
      refresh();
    }
  });
  // The world's answers change the hero between frames; the screen follows
  // them once a frame at most.
  _notifier.setAfterFrame([this](std::function<void()> deliver) {
    QTimer::singleShot(0, this, [deliver = std::move(deliver)] { deliver(); });
  });
  (void)_notifier.addListener([this] { refresh(); });
  _refresh.setInterval(200);
  connect(&_refresh, &QTimer::timeout, this, [this] {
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
  if (_ports.chest != nullptr && _ports.chest->isOpen()) openIn(Mode::chest);
}

void InventoryOverlay::openIn(Mode mode) {
  _mode = mode;
  _screen.open();
  _stashInspect.reset();
  _slider.cancel();
  // A docked bag keeps the place its pane gives it.
  if (!_ports.docked && parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  show();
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

void InventoryOverlay::closeScreen() {
  if (!isVisible() || _ports.docked) return;
  if (_mode == Mode::stash && _ports.stash != nullptr && _ports.stash->isOpen()) _ports.stash->close();
  if (_mode == Mode::chest && _ports.chest != nullptr && _ports.chest->isOpen()) _ports.chest->close();
  _thumbGrip.reset();
  _screen.close();
  _slider.cancel();
  _drag.reset();
  _pressed.reset();
  _pendingTap.reset();
  _stashInspect.reset();
  _refresh.stop();
  hide();
  if (_ports.closed) _ports.closed();
}

void InventoryOverlay::refresh() {
  // The screen put itself away (a dungeon scroll was read): so does the bag.
  if (isVisible() && !_screen.isOpen() && !_ports.docked) {
    closeScreen();
    return;
  }
  _screen.repairSelection();
  if (_stashInspect && !entryAt(_stashInspect->source, _stashInspect->index)) _stashInspect.reset();
  if (_slider.isOpen() && _amountPurpose == AmountPurpose::withdraw) {
    const auto entry = entryAt(InventorySource::stash, _amountSlot);
    // The stack changed under the dialog: it asks about goods no longer there.
    if (!entry || entry->itemClassId != _amountClassId) _slider.cancel();
  }
  relayout();
  update();
}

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
    QImage image(QString::fromStdString(_ports.dataFolder) + QStringLiteral("/assets/images/items/") +
                 QString::number(classId) + QStringLiteral(".png"));
    it = _icons.emplace(classId, std::move(image)).first;
  }
  return it->second.isNull() ? nullptr : &it->second;
}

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

QString InventoryOverlay::tooltipAt(QPointF point) const {
  const sim::HeadlessActor* hero = _screen.hero();
  if (hero == nullptr || !isVisible()) return {};
  const Layout& l = _layout;
  // Over the details card or the amount dialog nothing under them speaks.
  if (l.card.contains(point) || l.slider.contains(point)) return {};
  for (const Cell& c : l.cells) {
    if (c.source != InventorySource::equipment || !c.rect.contains(point)) continue;
    const QString label = L10n::tr(QString::fromStdString(gearSlotLabel(c.index)));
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
    return L10n::tr(point.y() < l.summary.center().y() ? QStringLiteral("Damage") : QStringLiteral("Armor"));
  }
  for (const auto& [rect, tip] : l.chipTips) {
    if (rect.contains(point)) return tip;
  }
  // The gear card's hint says what a tap and a double tap on the gear do.
  if (!l.compact && _mode == Mode::bag && !l.gearCard.isEmpty()) {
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
  Layout l;
  if (_ports.docked) {
    // The pane is the panel: no header, the bag takes all of it.
    l.panel = QRectF(rect());
    l.header = 0;
    l.compact = true;
    QRectF body = l.panel.adjusted(2, 2, -2, -2);
    l.footer = QRectF(body.left(), body.bottom() - 16, body.width(), 16);
    body.setBottom(l.footer.top() - 4);
    _layout = l;
    layoutDockedBag(body);
    layoutDetails();
    layoutSlider();
    return;
  }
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
  l.panel = QRectF((width() - frame.width) / 2, (height() - h) / 2, frame.width, h);
  l.header = frame.twoLineHeader ? 48 : frame.headerHeight;
  l.compact = frame.compact || frame.width < 640;
  l.close = QRectF(l.panel.right() - frame.headerInset - 32, l.panel.top() + (l.header - 32) / 2, 32, 32);
  const double inset = l.compact ? 8 : 14;
  QRectF body(l.panel.left() + inset, l.panel.top() + l.header + inset, l.panel.width() - 2 * inset,
              l.panel.height() - l.header - 2 * inset);
  l.footer = QRectF(body.left(), body.bottom() - 16, body.width(), 16);
  body.setBottom(l.footer.top() - 4);
  _layout = l;
  if (chest) {
    layoutChestMode(body);
  } else if (stash) {
    layoutStashMode(body);
  } else {
    layoutBagMode(body);
  }
  layoutDetails();
  layoutSlider();
}

void InventoryOverlay::layoutBagGrid(const QRectF& area, int columns, double maxCell) {
  Layout& l = _layout;
  const double s = l.compact ? 4 : 6;
  l.bagGrid = area;
  l.bagColumns = columns;
  // The bar lies in a gutter of its own beside the grid, never over a cell.
  const double bar = _ports.touchScheme && _ports.touchScheme() ? 10 : 6;
  l.bagBar = QRectF(area.right() - bar, area.top(), bar, area.height());
  l.bagCell = std::max(20.0, std::min(maxCell, (area.width() - bar - 6 - (columns - 1) * s) / columns));
  l.bagRowsShown = std::max(1, static_cast<int>(std::floor((area.height() + s) / (l.bagCell + s))));
  const std::vector<std::int64_t> slots = _screen.visibleBagSlots();
  const int rows = static_cast<int>((slots.size() + static_cast<std::size_t>(columns) - 1) / columns);
  const double maxScroll = std::max(0, rows - l.bagRowsShown);
  _bagScroll = std::clamp(_bagScroll, 0.0, maxScroll);
  l.bagRows = rows;
  const int firstRow = static_cast<int>(_bagScroll);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const int row = static_cast<int>(k) / columns - firstRow;
    const int col = static_cast<int>(k) % columns;
    if (row < 0 || row >= l.bagRowsShown) continue;
    l.cells.push_back(
        {InventorySource::inventory, slots[k],
         QRectF(area.left() + col * (l.bagCell + s), area.top() + row * (l.bagCell + s), l.bagCell, l.bagCell)});
  }
}

void InventoryOverlay::layoutBagMode(const QRectF& body) {
  Layout& l = _layout;
  const double s = l.compact ? 4 : 6;
  const double statsH = l.compact ? 30 : 2 * 34 + 6;
  const double leftW = l.compact ? std::floor(body.width() * 5 / 12) : 286;
  const double cardHead = l.compact ? 18 : 24;
  l.gearCard = QRectF(body.left(), body.top(), leftW, body.height() - statsH - s);
  l.stats = QRectF(body.left(), l.gearCard.bottom() + s, leftW, statsH);
  const double gearInnerH = l.gearCard.height() - cardHead - 2 * s;
  const double g = std::max(16.0, std::min({76.0, (leftW - 2 * s - 2 * s) / 3, (gearInnerH - 3 * s) / 4}));
  const double gridW = 3 * g + 2 * s;
  const double gx = l.gearCard.left() + (leftW - gridW) / 2;
  const double gy = l.gearCard.top() + cardHead + s;
  const GearLayout& layout = gearLayout();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      const QRectF cell(gx + c * (g + s), gy + r * (g + s), g, g);
      if (const auto slot = layout[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) {
        l.cells.push_back({InventorySource::equipment, static_cast<std::int64_t>(*slot), cell});
      } else if (r == 3 && c == 0) {
        l.gold = cell;
      } else if (r == 0 && c == 2 && l.compact) {
        l.summary = cell;
      }
    }
  }
  l.bagCard = QRectF(l.gearCard.right() + (l.compact ? 8 : 12), body.top(),
                     body.right() - l.gearCard.right() - (l.compact ? 8 : 12), body.height());
  const double tabsTop = l.bagCard.top() + cardHead + s;
  double x = l.bagCard.left() + s;
  for (int i = 0; i < 5; ++i) {
    const bool selected = static_cast<int>(_screen.category()) == i;
    const double w = selected ? std::min(120.0, (l.bagCard.width() - 2 * s) / 2.5) : 26;
    l.categoryTabs.push_back(QRectF(x, tabsTop, w, 22));
    x += w + 4;
  }
  const QRectF grid(l.bagCard.left() + s, tabsTop + 22 + s, l.bagCard.width() - 2 * s,
                    l.bagCard.bottom() - tabsTop - 22 - 2 * s);
  // As many columns as cells of a comfortable size fit, so the whole bag shows.
  const int columns = std::clamp(static_cast<int>((grid.width() + s) / (60 + s)), l.compact ? 6 : 5, 10);
  layoutBagGrid(grid, columns, 64);
}

void InventoryOverlay::layoutStashMode(const QRectF& body) {
  Layout& l = _layout;
  const double s = l.compact ? 4 : 6;
  const double cardHead = l.compact ? 18 : 24;
  const double barH = l.compact ? 26 : 30;
  l.bagCard = QRectF(body.left(), body.top(), std::floor(body.width() * 0.38), body.height());
  l.stashCard = QRectF(l.bagCard.right() + s * 2, body.top(), body.right() - l.bagCard.right() - s * 2, body.height());
  const double tabsTop = l.bagCard.top() + cardHead + s;
  double x = l.bagCard.left() + s;
  for (int i = 0; i < 5; ++i) {
    const bool selected = static_cast<int>(_screen.category()) == i;
    const double w = selected ? std::min(110.0, (l.bagCard.width() - 2 * s) / 2.5) : 26;
    l.categoryTabs.push_back(QRectF(x, tabsTop, w, 22));
    x += w + 4;
  }
  const QRectF bagGrid(l.bagCard.left() + s, tabsTop + 22 + s, l.bagCard.width() - 2 * s,
                       l.bagCard.bottom() - tabsTop - 22 - 2 * s);
  layoutBagGrid(bagGrid, std::clamp(static_cast<int>((bagGrid.width() + s) / (52 + s)), 5, 8), 56);

  // Tabs, then the grid, then the bulk and gold bars at the card's foot.
  StashScreenState* stash = _ports.stash;
  const double tabRow = l.stashCard.top() + cardHead + s;
  const double tabH = l.compact ? 26 : 32;
  x = l.stashCard.left() + s;
  if (stash != nullptr) {
    const double tabW = l.compact ? 64 : 84;
    for (std::size_t i = 0; i < stash->tabIds().size(); ++i) {
      l.stashTabs.push_back(QRectF(x, tabRow, tabW, tabH));
      x += tabW + 4;
    }
    if (stash->snapshot() && sim::nextStashExpansionCost(*stash->snapshot())) {
      l.expand = QRectF(x, tabRow, std::min(150.0, l.stashCard.right() - s - x), tabH);
    }
  }
  l.withdrawGold = QRectF();
  const double goldTop = l.stashCard.bottom() - s - barH;
  const double bulkTop = goldTop - s - barH;
  const double half = (l.stashCard.width() - 3 * s) / 2;
  l.depositAll = QRectF(l.stashCard.left() + s, bulkTop, half, barH);
  l.withdrawAll = QRectF(l.depositAll.right() + s, bulkTop, half, barH);
  l.depositGold = QRectF(l.stashCard.left() + s, goldTop, half, barH);
  l.withdrawGold = QRectF(l.depositGold.right() + s, goldTop, half, barH);

  const sim::StashTabSnapshot* tab = stash != nullptr ? stash->activeTab() : nullptr;
  if (tab == nullptr) return;
  const QRectF area(l.stashCard.left() + s, tabRow + tabH + s, l.stashCard.width() - 2 * s,
                    bulkTop - s - (tabRow + tabH + s));
  const std::vector<std::int64_t> shown = itemCategorySlots(
      _screen.category(),
      [tab](std::int64_t i) -> std::optional<sim::ItemCategory> {
        const auto& slot = tab->slots[static_cast<std::size_t>(i)];
        if (!slot || slot->itemClassId < 1) return std::nullopt;
        return sim::itemCategoryForClass(slot->itemClassId);
      },
      static_cast<std::int64_t>(tab->slots.size()));
  const int columns = static_cast<int>(tab->width);
  const int rows = static_cast<int>(tab->height);
  const double gap = l.compact ? 2 : 4;
  const double side = std::max(
      8.0, std::min({56.0, (area.width() - (columns - 1) * gap) / columns, (area.height() - (rows - 1) * gap) / rows}));
  const double gridW = columns * side + (columns - 1) * gap;
  const double left = area.left() + std::max(0.0, (area.width() - gridW) / 2);
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const int row = static_cast<int>(k) / columns;
    const int col = static_cast<int>(k) % columns;
    if (row >= rows) break;
    l.cells.push_back({InventorySource::stash, shown[k],
                       QRectF(left + col * (side + gap), area.top() + row * (side + gap), side, side)});
  }
}

void InventoryOverlay::layoutChestMode(const QRectF& body) {
  Layout& l = _layout;
  const double s = 6;
  const double cardHead = l.compact ? 18 : 24;
  const double middle = l.compact ? 56 : 84;
  const double side = std::floor((body.width() - middle) / 2);
  l.bagCard = QRectF(body.left(), body.top(), side, body.height());
  l.middle = QRectF(l.bagCard.right(), body.top(), middle, body.height());
  l.chestCard = QRectF(l.middle.right(), body.top(), body.right() - l.middle.right(), body.height());
  const double inner = l.compact ? 6 : 12;
  layoutBagGrid(QRectF(l.bagCard.left() + inner, l.bagCard.top() + cardHead + s, l.bagCard.width() - 2 * inner,
                       l.bagCard.height() - cardHead - s - inner),
                5, 56);
  ChestScreenState* chest = _ports.chest;
  if (chest == nullptr) return;
  const double barH = l.compact ? 26 : 30;
  l.takeAll =
      QRectF(l.chestCard.left() + inner, l.chestCard.bottom() - inner - barH, l.chestCard.width() - 2 * inner, barH);
  const QRectF area(l.chestCard.left() + inner, l.chestCard.top() + cardHead + s, l.chestCard.width() - 2 * inner,
                    l.takeAll.top() - s - (l.chestCard.top() + cardHead + s));
  const int columns = 5;
  const std::int64_t cells = chest->cells();
  const int rows = static_cast<int>((cells + columns - 1) / columns);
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

void InventoryOverlay::layoutDockedBag(const QRectF& body) {
  Layout& l = _layout;
  constexpr double s = 4;
  l.bagCard = body;
  double x = body.left() + s;
  const double tabsTop = body.top() + s;
  for (int i = 0; i < 5; ++i) {
    const bool selected = static_cast<int>(_screen.category()) == i;
    const double w = selected ? std::min(120.0, (body.width() - 2 * s) / 2.5) : 26;
    l.categoryTabs.push_back(QRectF(x, tabsTop, w, 22));
    x += w + 4;
  }
  const QRectF grid(body.left() + s, tabsTop + 22 + s, body.width() - 2 * s, body.bottom() - tabsTop - 22 - 2 * s);
  layoutBagGrid(grid, backpackColumns(grid.width()), 56);
}

bool InventoryOverlay::detailsOpen() const {
  return shownDetails().has_value();
}

QString InventoryOverlay::headerTitle() const {
  switch (_mode) {
    case Mode::chest:
      return uiText("Treasure");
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
  return _screen.gemEnhanceMode() ? uiText(_screen.subtitle()) : QString::fromStdString(_screen.subtitle());
}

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

std::vector<ItemDetailsAction> InventoryOverlay::shownActions() {
  if (_mode != Mode::stash) return _screen.detailsActions();
  if (!_stashInspect) return {};
  const auto e = entryAt(_stashInspect->source, _stashInspect->index);
  if (!e) return {};
  ItemDetailsHandlers h;
  const std::int64_t index = _stashInspect->index;
  if (_stashInspect->source == InventorySource::stash) {
    h.onWithdraw = [this, index] { withdrawStash(index); };
  } else {
    h.onDeposit = [this, index] { depositBag(index); };
  }
  if (_ports.screen.bind) h.onBind = [this, entry = *e] { _ports.screen.bind(entry); };
  return itemDetailsActions(*e, h);
}

namespace {

// A card's footnote in lines that fit its width (forge notes run to a few sentences).
std::vector<QString> footnoteLines(const QString& text, double width) {
  QFont font;
  font.setPixelSize(13);
  const QFontMetricsF metrics(font);
  std::vector<QString> out;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    const QString next = line.isEmpty() ? word : line + u' ' + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(next) > width) {
      out.push_back(line);
      line = word;
    } else {
      line = next;
    }
  }
  if (!line.isEmpty()) out.push_back(line);
  if (out.size() > 6) out.resize(6);
  return out;
}

}  // namespace

namespace {
constexpr double kNoStatsHeight = 20;
}  // namespace

void InventoryOverlay::layoutDetails() {
  Layout& l = _layout;
  const auto data = shownDetails();
  if (!data) return;
  const double w = std::clamp(width() - 36.0, 0.0, 520.0);
  const double maxH = std::clamp(height() - 48.0, 0.0, 0.82 * height());
  const bool small = height() < 500 || w < 400;
  const double icon = small ? 56 : 104;
  const double chipW = small ? 120 : 156;
  const double chipH = small ? 34 : 40;
  const int perRow = std::max(1, static_cast<int>((w - 28 + 10) / (chipW + 10)));
  const std::size_t chips = data->statLines.size() + data->comparisonLines.size();
  const int chipRows = static_cast<int>((chips + static_cast<std::size_t>(perRow) - 1) / perRow);
  const std::vector<ItemDetailsAction> actions = shownActions();
  // The shard banners and the ability cards stand below the chips, each with its gap.
  const double banners = static_cast<double>(data->passiveLines.size()) * ((small ? 52 : 62) + 8);
  const double abilities = static_cast<double>(data->abilityLines.size()) * ((small ? 40 : 50) + 8);
  const double footnote =
      data->footnote ? 18 * static_cast<double>(footnoteLines(uiText(*data->footnote), w - 28).size()) + 4 : 0;
  // A card with nothing to list says so on a line of its own (a pattern's).
  const bool noStats = chips == 0 && data->abilityLines.empty() && data->passiveLines.empty();
  double hgt = 36 + 14 + icon + 10 + footnote + banners + chipRows * (chipH + 8) + (noStats ? kNoStatsHeight + 8 : 0) +
               10 + abilities + (actions.empty() ? 0 : (small ? 48 : 58));
  hgt = std::min(hgt, maxH);
  l.card = QRectF((width() - w) / 2, (height() - hgt) / 2, w, hgt);
  l.noStats = noStats
                  ? QRectF(l.card.left() + 14, l.card.top() + 36 + 14 + icon + 10 + footnote, w - 28, kNoStatsHeight)
                  : QRectF();
  l.cardClose = QRectF(l.card.right() - 34, l.card.top() + 2, 32, 32);
  double x = l.card.right() - 10;
  const double bh = small ? 34 : 42;
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    const double bw = std::max(86.0, QFontMetricsF(theme::interfaceFont(13)).horizontalAdvance(uiText(it->label)) + 28);
    x -= bw;
    l.actions.insert(l.actions.begin(), QRectF(x, l.card.bottom() - 8 - bh, bw, bh));
    x -= 8;
  }
  // A card too narrow for the buttons at their own widths (a docked bag's)
  // shares its width among them, so none is cut off at the left edge.
  if (!l.actions.empty() && l.actions.front().left() < l.card.left() + 10) {
    const double n = static_cast<double>(l.actions.size());
    const double bw = std::max(0.0, (l.card.width() - 20 - 8 * (n - 1)) / n);
    for (std::size_t i = 0; i < l.actions.size(); ++i) {
      l.actions[i] = QRectF(l.card.left() + 10 + static_cast<double>(i) * (bw + 8), l.card.bottom() - 8 - bh, bw, bh);
    }
  }
}

void InventoryOverlay::layoutSlider() {
  Layout& l = _layout;
  if (!_slider.isOpen()) return;
  const double w = std::min(360.0, width() - 24.0);
  const double h = std::min(196.0, height() - 24.0);
  l.slider = QRectF((width() - w) / 2, (height() - h) / 2, w, h);
  const double rowY = l.slider.top() + h - 96;
  l.sliderMinus = QRectF(l.slider.left() + 14, rowY, 34, 34);
  l.sliderPlus = QRectF(l.slider.right() - 48, rowY, 34, 34);
  l.sliderTrack = QRectF(l.sliderMinus.right() + 10, rowY + 7, l.sliderPlus.left() - l.sliderMinus.right() - 20, 20);
  l.sliderConfirm = QRectF(l.slider.right() - 14 - 110, l.slider.bottom() - 48, 110, 36);
  l.sliderCancel = QRectF(l.sliderConfirm.left() - 10 - 100, l.slider.bottom() - 48, 100, 36);
}

InventoryOverlay::Hit InventoryOverlay::hitAt(QPointF pt) const {
  const Layout& l = _layout;
  if (_slider.isOpen()) {
    if (l.sliderMinus.contains(pt)) return {HitKind::sliderMinus};
    if (l.sliderPlus.contains(pt)) return {HitKind::sliderPlus};
    if (l.sliderTrack.adjusted(0, -8, 0, 8).contains(pt)) return {HitKind::sliderTrack};
    if (l.sliderCancel.contains(pt)) return {HitKind::sliderCancel};
    if (l.sliderConfirm.contains(pt)) return {HitKind::sliderConfirm};
    if (l.slider.contains(pt)) return {HitKind::sliderBox};
    return {HitKind::sliderBarrier};
  }
  if (!l.card.isEmpty()) {
    if (l.cardClose.contains(pt)) return {HitKind::detailsClose};
    for (std::size_t i = 0; i < l.actions.size(); ++i) {
      if (l.actions[i].contains(pt)) return {HitKind::action, InventorySource::inventory, static_cast<std::int64_t>(i)};
    }
    if (l.card.contains(pt)) return {HitKind::detailsCard};
    return {HitKind::detailsBarrier};
  }
  // A docked bag has no backdrop: beyond it the world is the ground an item
  // is dropped on, and the other panes are nothing.
  if (!l.panel.contains(pt)) {
    if (!_ports.docked) return {HitKind::scrim};
    const bool ground = _ports.overGround && _ports.overGround(mapToGlobal(pt.toPoint()));
    return {ground ? HitKind::scrim : HitKind::none};
  }
  if (l.close.contains(pt)) return {HitKind::close};
  for (const Cell& c : l.cells) {
    if (c.rect.contains(pt)) return {HitKind::cell, c.source, c.index};
  }
  for (std::size_t i = 0; i < l.categoryTabs.size(); ++i) {
    if (l.categoryTabs[i].contains(pt))
      return {HitKind::categoryTab, InventorySource::inventory, static_cast<std::int64_t>(i)};
  }
  for (std::size_t i = 0; i < l.stashTabs.size(); ++i) {
    if (l.stashTabs[i].contains(pt)) return {HitKind::stashTab, InventorySource::stash, static_cast<std::int64_t>(i)};
  }
  if (l.bagBar.adjusted(-4, 0, 4, 0).contains(pt)) {
    return {HitKind::bagBar, InventorySource::inventory, pt.y() < l.bagBar.center().y() ? -1 : 1};
  }
  if (l.expand.contains(pt)) return {HitKind::expandTab};
  if (l.depositAll.contains(pt)) return {HitKind::depositAll};
  if (l.withdrawAll.contains(pt)) return {HitKind::withdrawAll};
  if (l.depositGold.contains(pt)) return {HitKind::depositGold};
  if (l.withdrawGold.contains(pt)) return {HitKind::withdrawGold};
  if (l.takeAll.contains(pt)) return {HitKind::takeAll};
  return {HitKind::panel};
}

// ---- Actions -----------------------------------------------------------

void InventoryOverlay::depositBag(std::int64_t index) {
  if (_ports.stash == nullptr) return;
  (void)_ports.stash->deposit(index);
  if (_stashInspect && _stashInspect->source == InventorySource::inventory && _stashInspect->index == index) {
    _stashInspect.reset();
  }
}

void InventoryOverlay::withdrawStash(std::int64_t slot) {
  StashScreenState* stash = _ports.stash;
  if (stash == nullptr) return;
  const sim::HeadlessInventoryEntry* entry = stash->entryAt(slot);
  if (entry == nullptr) return;
  const std::int64_t most = stash->maxWithdraw(slot);
  if (most < 1) {
    stash->setError("Inventory is full");
    return;
  }
  _amountPurpose = AmountPurpose::withdraw;
  _amountSlot = slot;
  _amountClassId = entry->itemClassId;
  const std::string name = sim::ItemDisplay::nameForId(entry->itemClassId, entry->enhanceLevel);
  const auto opening = _slider.open("Withdraw amount", name, most, most, "Withdraw",
                                    [this] { return static_cast<double>(_clock.elapsed()) / 1000.0; });
  if (!opening.shown) {
    (void)stash->withdraw(slot, most < entry->count ? std::optional<std::int64_t>(most) : std::nullopt);
    _stashInspect.reset();
  }
}

void InventoryOverlay::openGoldDialog(bool deposit) {
  StashScreenState* stash = _ports.stash;
  const sim::HeadlessActor* hero = _screen.hero();
  if (stash == nullptr || hero == nullptr) return;
  const std::int64_t most = deposit ? hero->gold : (stash->snapshot() ? stash->snapshot()->gold : 0);
  if (most < 1) return;
  _amountPurpose = deposit ? AmountPurpose::depositGold : AmountPurpose::withdrawGold;
  const auto opening =
      _slider.open(deposit ? "Deposit gold" : "Withdraw gold", formatExactCurrency(most) + " gold", most, most,
                   "Confirm", [this] { return static_cast<double>(_clock.elapsed()) / 1000.0; });
  if (!opening.shown && opening.immediate) {
    (void)(deposit ? stash->depositGold(*opening.immediate) : stash->withdrawGold(*opening.immediate));
  }
}

void InventoryOverlay::confirmAmount() {
  const std::int64_t max = _slider.maximum();
  const auto amount = _slider.confirm();
  StashScreenState* stash = _ports.stash;
  if (!amount || stash == nullptr) return;
  switch (_amountPurpose) {
    case AmountPurpose::withdraw: {
      const sim::HeadlessInventoryEntry* entry = stash->entryAt(_amountSlot);
      if (entry == nullptr || entry->itemClassId != _amountClassId) return;
      // The whole stack goes as the stash rules place it; a part as counted.
      const bool whole = *amount == entry->count && *amount == max;
      (void)stash->withdraw(_amountSlot, whole ? std::nullopt : std::optional<std::int64_t>(*amount));
      _stashInspect.reset();
      break;
    }
    case AmountPurpose::depositGold:
      (void)stash->depositGold(*amount);
      break;
    case AmountPurpose::withdrawGold:
      (void)stash->withdrawGold(*amount);
      break;
  }
}

void InventoryOverlay::runAction(std::size_t index) {
  std::vector<ItemDetailsAction> actions = shownActions();
  if (index >= actions.size() || !actions[index].onPressed) return;
  GameSfx::withClick(actions[index].onPressed)();
}

void InventoryOverlay::tap(const Hit& hit) {
  StashScreenState* stash = _ports.stash;
  switch (hit.kind) {
    case HitKind::scrim:
    case HitKind::close:
      closeScreen();
      return;
    case HitKind::cell:
      if (_mode == Mode::chest) {
        // A tap passes the item across; an empty cell passes nothing.
        ChestScreenState* chest = _ports.chest;
        if (chest == nullptr || !entryAt(hit.source, hit.index)) return;
        if (hit.source == InventorySource::inventory) (void)chest->store(hit.index);
        if (hit.source == InventorySource::transfer) (void)chest->take(hit.index);
        return;
      }
      if (_mode == Mode::stash) {
        // A tap inspects; a second tap lets go.
        const bool same = _stashInspect && _stashInspect->source == hit.source && _stashInspect->index == hit.index;
        if (same || !entryAt(hit.source, hit.index)) {
          _stashInspect.reset();
        } else if (hit.source != InventorySource::equipment) {
          _stashInspect = StashInspect{hit.source, hit.index};
        }
        return;
      }
      if (hit.source == InventorySource::inventory) _screen.tapBag(hit.index);
      if (hit.source == InventorySource::equipment) _screen.tapGear(hit.index);
      return;
    case HitKind::categoryTab:
      GameSfx::ui("ui/tab_switch");
      _screen.setCategory(static_cast<sim::ItemCategory>(hit.index));
      _bagScroll = 0;
      return;
    case HitKind::stashTab:
      if (stash != nullptr) {
        const std::vector<std::int64_t> ids = stash->tabIds();
        if (hit.index < static_cast<std::int64_t>(ids.size()) &&
            ids[static_cast<std::size_t>(hit.index)] != stash->activeTabId()) {
          GameSfx::ui("ui/tab_switch");
          stash->setActiveTabId(ids[static_cast<std::size_t>(hit.index)]);
          _stashInspect.reset();
        }
      }
      return;
    case HitKind::expandTab:
      if (stash != nullptr && !stash->busy()) (void)stash->expandNextTab();
      return;
    case HitKind::bagBar:
      _bagScroll = std::max(0.0, _bagScroll + static_cast<double>(hit.index * std::max(1, _layout.bagRowsShown - 1)));
      return;
    case HitKind::depositAll:
      if (stash != nullptr && !stash->busy()) {
        _stashInspect.reset();
        (void)stash->depositAll(_screen.category());
      }
      return;
    case HitKind::withdrawAll:
      if (stash != nullptr && !stash->busy()) {
        _stashInspect.reset();
        (void)stash->withdrawAll(_screen.category());
      }
      return;
    case HitKind::takeAll:
      if (_ports.chest != nullptr) (void)_ports.chest->takeAll();
      return;
    case HitKind::depositGold:
      openGoldDialog(true);
      return;
    case HitKind::withdrawGold:
      openGoldDialog(false);
      return;
    case HitKind::detailsBarrier:
      // A tap beside the card keeps an armed gem for the next tap.
      if (_mode == Mode::stash) {
        _stashInspect.reset();
      } else {
        (void)_screen.dismissDetails();
      }
      return;
    case HitKind::detailsClose:
      if (_mode == Mode::stash) {
        _stashInspect.reset();
      } else {
        _screen.clearSelection();
      }
      return;
    case HitKind::action:
      runAction(static_cast<std::size_t>(hit.index));
      return;
    case HitKind::sliderMinus:
      _slider.nudge(-1);
      return;
    case HitKind::sliderPlus:
      _slider.nudge(1);
      return;
    case HitKind::sliderCancel:
    case HitKind::sliderBarrier:
      _slider.cancel();
      return;
    case HitKind::sliderConfirm:
      confirmAmount();
      return;
    default:
      return;
  }
}

void InventoryOverlay::doubleTap(const Hit& hit) {
  if (hit.kind != HitKind::cell) return;
  if (_mode == Mode::chest) {
    tap(hit);
    return;
  }
  if (_mode == Mode::stash) {
    if (hit.source == InventorySource::stash) withdrawStash(hit.index);
    if (hit.source == InventorySource::inventory && entryAt(hit.source, hit.index)) depositBag(hit.index);
    return;
  }
  _screen.showDetailsOf(hit.source, hit.index);
}

void InventoryOverlay::hold(const Hit& hit) {
  if (_mode == Mode::bag && hit.kind == HitKind::cell && hit.source == InventorySource::inventory) {
    _screen.holdBag(hit.index);
  }
}

void InventoryOverlay::drop(const Hit& hit) {
  const ItemDragData payload = *_drag;
  _drag.reset();
  StashScreenState* stash = _ports.stash;
  const bool fromStash = payload.source == InventorySource::stash;
  if (hit.kind == HitKind::scrim) {
    // Only the bag screen's backdrop is the ground.
    if (_mode == Mode::bag) {
      (void)_screen.dropOnGround();
    } else {
      _screen.cancelDrag();
    }
    return;
  }
  if (hit.kind != HitKind::cell) {
    _screen.cancelDrag();
    return;
  }
  if (payload.source == hit.source && payload.index == hit.index) {
    _screen.cancelDrag();
    return;
  }
  if (_mode == Mode::chest) {
    // Between the two sides the item passes as a tap passes it, wherever it
    // lands; within the bag it moves as in the bag; the chest keeps its order.
    ChestScreenState* chest = _ports.chest;
    const bool fromChest = payload.source == InventorySource::transfer;
    const bool toChest = hit.source == InventorySource::transfer;
    if (chest == nullptr || (fromChest && toChest)) {
      _screen.cancelDrag();
      return;
    }
    if (const auto sound = dropSoundFor(payload.source, hit.source)) GameSfx::ui(*sound);
    if (fromChest) {
      _screen.cancelDrag();
      (void)chest->take(payload.index);
    } else if (toChest) {
      _screen.cancelDrag();
      (void)chest->store(payload.index);
    } else {
      (void)_screen.dropOnCell(hit.source, hit.index);
    }
    return;
  }
  if (hit.source == InventorySource::stash || fromStash) {
    _screen.cancelDrag();
    if (stash == nullptr) return;
    if (const auto sound = dropSoundFor(payload.source, hit.source)) GameSfx::ui(*sound);
    if (fromStash && hit.source == InventorySource::stash) {
      (void)stash->moveInStash(payload.index, hit.index);
    } else if (fromStash && hit.source == InventorySource::inventory) {
      withdrawStash(payload.index);
    } else if (payload.source == InventorySource::inventory && hit.source == InventorySource::stash) {
      (void)stash->depositInto(payload.index, hit.index);
    } else {
      _screen.setRefusal(kNotHere);
    }
    return;
  }
  (void)_screen.dropOnCell(hit.source, hit.index);
}

// ---- Input -------------------------------------------------------------

void InventoryOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pointer = event->position();
  _pressAt = _pointer;
  relayout();
  const Hit hit = hitAt(_pointer);
  _pressed = hit;
  _pressConsumed = false;
  if (hit.kind == HitKind::sliderTrack && !_layout.sliderTrack.isEmpty()) {
    const double f = (_pointer.x() - _layout.sliderTrack.left()) / _layout.sliderTrack.width();
    _slider.setSlider(1 + std::clamp(f, 0.0, 1.0) * static_cast<double>(_slider.maximum() - 1));
    _pressConsumed = true;
    update();
    return;
  }
  if (hit.kind == HitKind::bagBar) {
    const QRectF thumb = thumbRect(_layout.bagBar, _layout.bagRows, _layout.bagRowsShown, _bagScroll);
    if (thumb.adjusted(-4, 0, 4, 0).contains(_pointer)) {
      _thumbGrip = _pointer.y() - thumb.top();
      _pressConsumed = true;
      return;
    }
  }
  if (hit.kind == HitKind::cell && entryAt(hit.source, hit.index) && _mode != Mode::chest) _holdTimer.start();
}

void InventoryOverlay::dragBagThumb(double y) {
  const Layout& l = _layout;
  if (!_thumbGrip || l.bagBar.isEmpty()) return;
  const QRectF thumb = thumbRect(l.bagBar, l.bagRows, l.bagRowsShown, _bagScroll);
  const double room = l.bagBar.height() - thumb.height();
  const int maxScroll = std::max(0, l.bagRows - l.bagRowsShown);
  if (room <= 0 || maxScroll == 0) return;
  const double f = std::clamp((y - *_thumbGrip - l.bagBar.top()) / room, 0.0, 1.0);
  // Rows scroll whole, so the thumb settles on the row nearest the pointer.
  _bagScroll = std::round(f * maxScroll);
}

void InventoryOverlay::mouseMoveEvent(QMouseEvent* event) {
  _pointer = event->position();
  if (!_pressed) return;
  if (_thumbGrip && (event->buttons() & Qt::LeftButton)) {
    dragBagThumb(_pointer.y());
    refresh();
    return;
  }
  if (_pressed->kind == HitKind::sliderTrack && (event->buttons() & Qt::LeftButton)) {
    const double f = (_pointer.x() - _layout.sliderTrack.left()) / _layout.sliderTrack.width();
    _slider.setSlider(1 + std::clamp(f, 0.0, 1.0) * static_cast<double>(_slider.maximum() - 1));
    update();
    return;
  }
  if (!_drag && !_pressConsumed && _pressed->kind == HitKind::cell &&
      (_pointer - _pressAt).manhattanLength() >= QApplication::startDragDistance()) {
    const auto item = entryAt(_pressed->source, _pressed->index);
    if (item) {
      _holdTimer.stop();
      _pendingTap.reset();
      // Stash and chest entries are carried as their place; the screen's
      // own drag knows the bag and the gear.
      const bool foreign = _pressed->source == InventorySource::stash || _pressed->source == InventorySource::transfer;
      _drag = ItemDragData{foreign ? std::nullopt : item, _pressed->index, _pressed->source};
      if (foreign) {
        GameSfx::ui(kDragSound);
      } else {
        _screen.beginDrag(_pressed->source, _pressed->index);
      }
    }
  }
  if (_drag) update();
}

void InventoryOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pointer = event->position();
  _holdTimer.stop();
  const std::optional<Hit> pressed = _pressed;
  _pressed.reset();
  if (_thumbGrip) {
    _thumbGrip.reset();
    return;
  }
  relayout();
  const Hit hit = hitAt(_pointer);
  if (_drag) {
    drop(hit);
    refresh();
    return;
  }
  if (!pressed || _pressConsumed || pressed->kind != hit.kind || pressed->source != hit.source ||
      pressed->index != hit.index) {
    return;
  }
  if (hit.kind == HitKind::cell) {
    // Wait out the double-tap time: a double tap does only its own thing.
    _pendingTap = hit;
    _tapTimer.start(QApplication::doubleClickInterval());
    return;
  }
  GameSfx::withClick([&] { tap(hit); })();
  refresh();
}

void InventoryOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _tapTimer.stop();
  _pendingTap.reset();
  _holdTimer.stop();
  _pointer = event->position();
  relayout();
  const Hit hit = hitAt(_pointer);
  _pressed = hit;
  _pressConsumed = true;
  GameSfx::withClick([&] { doubleTap(hit); })();
  refresh();
}

void InventoryOverlay::wheelEvent(QWheelEvent* event) {
  if (_layout.bagCard.contains(event->position())) {
    _bagScroll = std::max(0.0, _bagScroll + (event->angleDelta().y() < 0 ? 1 : -1));
    refresh();
  }
}

void InventoryOverlay::moveCursor(int dx, int dy) {
  _cursorShown = true;
  if (_cursorSource == InventorySource::inventory) {
    const std::vector<std::int64_t> slots = _screen.visibleBagSlots();
    if (slots.empty()) return;
    auto at = std::find(slots.begin(), slots.end(), _cursor);
    std::int64_t k = at == slots.end() ? 0 : at - slots.begin();
    k = std::clamp<std::int64_t>(k + dx + dy * _layout.bagColumns, 0, static_cast<std::int64_t>(slots.size()) - 1);
    _cursor = slots[static_cast<std::size_t>(k)];
    const int row = static_cast<int>(k) / std::max(1, _layout.bagColumns);
    if (row < _bagScroll) _bagScroll = row;
    if (row >= _bagScroll + _layout.bagRowsShown) _bagScroll = row - _layout.bagRowsShown + 1;
  } else if (_cursorSource == InventorySource::equipment) {
    // Through the gear in slot order.
    _cursor = std::clamp<std::int64_t>(_cursor + dx + dy * 3, 0, kGearSlots - 1);
    if (_cursor == static_cast<std::int64_t>(EQ::rightMisc)) _cursor += dx + dy * 3 >= 0 ? 1 : -1;
  } else if (_cursorSource == InventorySource::transfer && _ports.chest != nullptr) {
    _cursor = std::clamp<std::int64_t>(_cursor + dx + dy * 5, 0, _ports.chest->cells() - 1);
  } else if (_cursorSource == InventorySource::stash && _ports.stash != nullptr && _ports.stash->activeTab()) {
    const sim::StashTabSnapshot* tab = _ports.stash->activeTab();
    _cursor =
        std::clamp<std::int64_t>(_cursor + dx + dy * tab->width, 0, static_cast<std::int64_t>(tab->slots.size()) - 1);
  }
}

void InventoryOverlay::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (_slider.isOpen()) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
      _slider.typeDigit(key - Qt::Key_0);
    } else if (key == Qt::Key_Backspace) {
      _slider.backspace();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      confirmAmount();
    } else if (key == Qt::Key_Escape) {
      _slider.cancel();
    } else if (key == Qt::Key_Left || key == Qt::Key_Minus) {
      _slider.nudge(-1);
    } else if (key == Qt::Key_Right || key == Qt::Key_Plus) {
      _slider.nudge(1);
    }
    refresh();
    return;
  }
  if (detailsOpen()) {
    if (key == Qt::Key_Escape) {
      tap({HitKind::detailsClose});
    } else if (key >= Qt::Key_1 && key <= Qt::Key_9) {
      runAction(static_cast<std::size_t>(key - Qt::Key_1));
    }
    refresh();
    return;
  }
  const bool stash = _mode == Mode::stash;
  switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_I:
      if (_ports.docked) {
        QWidget::keyPressEvent(event);
        return;
      }
      closeScreen();
      return;
    case Qt::Key_Left:
      moveCursor(-1, 0);
      break;
    case Qt::Key_Right:
      moveCursor(1, 0);
      break;
    case Qt::Key_Up:
      moveCursor(0, -1);
      break;
    case Qt::Key_Down:
      moveCursor(0, 1);
      break;
    case Qt::Key_Tab:
      // Bag, then gear (or the stash, or the chest), then the bag again.
      _cursorShown = true;
      _cursorSource = _cursorSource == InventorySource::inventory
                          ? (_mode == Mode::chest ? InventorySource::transfer
                                                  : (stash ? InventorySource::stash : InventorySource::equipment))
                          : InventorySource::inventory;
      _cursor = _cursorSource == InventorySource::equipment ? static_cast<std::int64_t>(EQ::helmet) : 0;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (_cursorShown) GameSfx::withClick([&] { tap({HitKind::cell, _cursorSource, _cursor}); })();
      break;
    case Qt::Key_Space:
      if (_cursorShown) {
        if (stash) {
          if (entryAt(_cursorSource, _cursor)) _stashInspect = StashInspect{_cursorSource, _cursor};
        } else {
          _screen.showDetailsOf(_cursorSource, _cursor);
        }
      }
      break;
    case Qt::Key_D:
      // Move across: deposit, withdraw.
      if (_cursorShown) doubleTap({HitKind::cell, _cursorSource, _cursor});
      break;
    case Qt::Key_Delete:
      if (_cursorShown) hold({HitKind::cell, _cursorSource, _cursor});
      break;
    default:
      if (key >= Qt::Key_1 && key <= Qt::Key_5) {
        _screen.setCategory(static_cast<sim::ItemCategory>(key - Qt::Key_1));
        _bagScroll = 0;
        break;
      }
      QWidget::keyPressEvent(event);
      return;
  }
  refresh();
}

// ---- Painting ----------------------------------------------------------

std::string InventoryOverlay::line() const {
  if (_mode == Mode::chest && _ports.chest != nullptr) {
    if (_ports.chest->error()) return *_ports.chest->error();
    if (_screen.refusal()) return *_screen.refusal();
    return "Tap an item to pass it across";
  }
  if (_mode == Mode::stash && _ports.stash != nullptr) {
    if (_ports.stash->error()) return *_ports.stash->error();
    if (_ports.stash->busy()) return "Working...";
    if (_screen.refusal()) return *_screen.refusal();
    return "Tap to inspect  ·  double-tap or drag to move";
  }
  if (_screen.refusal()) return *_screen.refusal();
  if (_ports.docked) return "Double-click for details";
  return "Drag to equip  ·  drag out of the panel to drop  ·  double-tap for details";
}

void InventoryOverlay::paintItemIcon(QPainter& p, const QRectF& box, const sim::HeadlessInventoryEntry& e,
                                     double opacity) {
  p.save();
  p.setOpacity(opacity);
  const std::int64_t art = e.craft && e.craft->look > 0 ? e.craft->look : e.itemClassId;
  if (const QImage* image = iconFor(art)) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(box, *image);
  } else {
    frameBox(p, box.adjusted(4, 4, -4, -4), withAlpha(kGold, 0.25), kGold, 3);
    drawLine(p, box, QString::fromStdString(sim::ItemDisplay::nameForId(e.itemClassId)).left(2), box.height() / 3,
             kText, Qt::AlignCenter);
  }
  p.restore();
}

void InventoryOverlay::paintCell(QPainter& p, const Cell& c) {
  const auto item = entryAt(c.source, c.index);
  const bool selected = _mode == Mode::stash
                            ? (_stashInspect && _stashInspect->source == c.source && _stashInspect->index == c.index)
                            : _screen.isSelected(c.source, c.index);
  const bool carried = _drag && _drag->source == c.source && _drag->index == c.index;
  bool hovering = false;
  if (_drag && c.rect.contains(_pointer) && !carried) {
    const auto foreign = [](InventorySource s) {
      return s == InventorySource::stash || s == InventorySource::transfer;
    };
    hovering = foreign(c.source) || foreign(_drag->source)
                   ? (foreign(c.source) || c.source == InventorySource::inventory)
                   : _screen.accepts(c.source, c.index);
  }
  double opacity = 1;
  QColor border = item && holdsUnique(*item) ? kUniqueBorder : kCellBorder;
  QColor fill = kCellFill;
  const bool aiming = _drag ? _drag->source != InventorySource::stash : _mode == Mode::bag && _screen.gemEnhanceMode();
  if (c.source == InventorySource::equipment && aiming) {
    const EquipSlotFit fit = _screen.gearFit(c.index);
    if (fit == EquipSlotFit::rejects) opacity = 0.35;
    if (fit == EquipSlotFit::accepts) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(kGold, 0.25));
      p.drawRoundedRect(c.rect.adjusted(-4, -4, 4, 4), 6, 6);
      border = kGold;
    }
  }
  if (hovering) {
    fill = withAlpha(kGold, 0.18);
    border = kGold;
  } else if (selected) {
    fill = withAlpha(kGold, 0.12);
    border = kGold;
  }
  p.save();
  p.setOpacity(opacity);
  frameBox(p, c.rect, fill, border, 4, border == kGold ? 2 : 1);
  if (_cursorShown && c.source == _cursorSource && c.index == _cursor) {
    p.setPen(QPen(kText, 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(c.rect.adjusted(2, 2, -2, -2), 3, 3);
  }
  const QRectF inner =
      c.rect.adjusted(c.rect.width() * 0.1, c.rect.height() * 0.1, -c.rect.width() * 0.1, -c.rect.height() * 0.1);
  if (item) {
    paintItemIcon(p, inner, *item, carried ? 0.25 : 1.0);
    if (item->enhanceLevel > 0) {
      drawLine(p, QRectF(c.rect.left() + 3, c.rect.top() + 2, c.rect.width() - 6, c.rect.height() * 0.3),
               QStringLiteral("+") + QString::number(item->enhanceLevel), 11, kGold, Qt::AlignLeft | Qt::AlignTop,
               QFont::Bold);
    }
    if (item->count > 1) {
      drawLine(p,
               QRectF(c.rect.left() + 2, c.rect.bottom() - c.rect.height() * 0.34, c.rect.width() - 5,
                      c.rect.height() * 0.32),
               QString::fromStdString(formatCompactCurrency(item->count)), 12, kText, Qt::AlignRight | Qt::AlignBottom,
               QFont::DemiBold);
    }
  } else if (c.source == InventorySource::equipment) {
    const sim::HeadlessActor* hero = _screen.hero();
    if (const auto blocker = hero != nullptr ? twoHandedBlocker(*hero, c.index) : std::nullopt) {
      paintItemIcon(p, c.rect.adjusted(6, 6, -6, -6), *blocker, 0.28);
      const QRectF tag(c.rect.right() - 3 - 22, c.rect.bottom() - 3 - 13, 22, 13);
      frameBox(p, tag, QColor(0x34, 0x2A, 0x22), kCardTitle, 3, 0.8);
      drawLine(p, tag, uiText("2H"), 9, kGold, Qt::AlignCenter, QFont::Bold);
    } else if (c.rect.height() >= 44 && c.rect.width() >= 40) {
      const double labelH = c.rect.height() >= 64 ? 12 : 10;
      const QRectF glyph(c.rect.left() + c.rect.width() * 0.18, c.rect.top() + c.rect.height() * 0.14,
                         c.rect.width() * 0.64, c.rect.height() * 0.86 - 4 - labelH - 2);
      paintEquipmentSlotGlyph(p, glyph, c.index);
      QString label = uiText(gearSlotShortLabel(c.index)).toUpper();
      drawLine(p, QRectF(c.rect.left() + 2, glyph.bottom() + 2, c.rect.width() - 4, labelH), label, labelH - 1, kMuted,
               Qt::AlignCenter);
    } else {
      paintEquipmentSlotGlyph(
          p,
          QRectF(c.rect.center().x() - c.rect.width() * 0.32, c.rect.center().y() - c.rect.height() * 0.32,
                 c.rect.width() * 0.64, c.rect.height() * 0.64),
          c.index);
    }
  }
  p.restore();
}

void InventoryOverlay::paintPanelChrome(QPainter& p) {
  const Layout& l = _layout;
  frameBox(p, l.panel, kSurface, withAlpha(kGold, 0.45), 10, 1.5);
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(l.panel, 10, 10);
  p.setClipPath(clip);
  p.fillRect(QRectF(l.panel.left(), l.panel.top(), l.panel.width(), l.header), kHeaderStrip);
  p.fillRect(QRectF(l.panel.left(), l.panel.top() + l.header - 1, l.panel.width(), 1), withAlpha(kGold, 0.35));
  p.restore();
  const double pad = l.compact ? 10 : 16;
  const double iconSide = l.compact ? 18 : 22;
  paintGearGlyph(p, QRectF(l.panel.left() + pad, l.panel.top() + (l.header - iconSide) / 2, iconSide, iconSide),
                 GearGlyphKind::shield, kGold);
  const double titleLeft = l.panel.left() + pad + iconSide + 10;
  const double titleW = l.close.left() - 8 - titleLeft;
  const QString title = headerTitle();
  const double titlePx = l.compact ? 16 : 22;
  QFont titleFont = theme::interfaceFont(titlePx, QFont::DemiBold);
  const double titleTextW = std::min(QFontMetricsF(titleFont).horizontalAdvance(title) + 4, titleW * 0.6);
  drawLine(p, QRectF(titleLeft, l.panel.top(), titleTextW, l.header), title, titlePx, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  const QString subtitle = headerSubtitle();
  drawLine(p, QRectF(titleLeft + titleTextW + 8, l.panel.top(), titleW - titleTextW - 8, l.header), subtitle,
           l.compact ? 10 : 13, kCardTitle);
  frameBox(p, l.close, withAlpha(kButtonDark, 0.8), kCellBorder, 5);
  p.setFont(theme::iconFont(20));
  p.setPen(kLight);
  p.drawText(l.close, Qt::AlignCenter, QString(QChar(theme::icon::close)));
}

void InventoryOverlay::paintPanel(QPainter& p) {
  const Layout& l = _layout;
  const sim::HeadlessActor* hero = _screen.hero();
  StashScreenState* stash = _ports.stash;
  const bool stashMode = _mode == Mode::stash;
  const bool chestMode = _mode == Mode::chest;
  const bool docked = _ports.docked;
  // Frame and header; a docked bag's pane is its frame.
  if (!docked) paintPanelChrome(p);

  const double cardHead = l.compact ? 18 : 24;
  const auto card = [&](const QRectF& r, const std::string& name, const QString& trailing) {
    if (r.isEmpty()) return;
    frameBox(p, r, withAlpha(kCellFill, 0.6), withAlpha(kCellBorder, 0.7), 6);
    // Inside a docked pane a card is its surface alone: no title row, no rule.
    if (docked) return;
    const QRectF head(r.left() + 8, r.top(), r.width() - 16, cardHead);
    const QString t = uiText(name).toUpper();
    const double tw =
        std::min(QFontMetricsF(theme::interfaceFont(l.compact ? 11 : 13)).horizontalAdvance(t) + 6, head.width() * 0.5);
    drawLine(p, QRectF(head.left(), head.top(), tw, head.height()), t, l.compact ? 11 : 13, kCardTitle);
    drawLine(p, QRectF(head.left() + tw + 8, head.top(), head.width() - tw - 8, head.height()), trailing,
             l.compact ? 9 : 11, kMuted, Qt::AlignRight | Qt::AlignVCenter);
    p.fillRect(QRectF(r.left() + 1, r.top() + cardHead, r.width() - 2, 1), withAlpha(kCellBorder, 0.5));
  };

  if (!stashMode && !chestMode) {
    card(l.gearCard, "Gear", uiText(l.compact ? "" : _screen.gearHint()));
  }
  card(l.bagCard, "Backpack", stashMode || chestMode ? QString() : uiText(l.compact ? "" : "Double-click for details"));
  const auto badgeOf = [&](const QRectF& r, std::int64_t used, std::int64_t capacity) {
    if (r.isEmpty()) return;
    capacityBadge(p, QRectF(r.left() + r.width() * 0.45, r.top(), r.width() * 0.55 - 8, cardHead), used, capacity);
  };
  if (hero != nullptr && (stashMode || chestMode)) {
    badgeOf(l.bagCard, _screen.bagCount(), _screen.capacity());
  }
  if (stashMode) {
    card(l.stashCard, "Stash", QString());
    const sim::StashTabSnapshot* tab = stash != nullptr ? stash->activeTab() : nullptr;
    badgeOf(l.stashCard, tab != nullptr ? stash->usedSlots() : 0,
            tab != nullptr ? static_cast<std::int64_t>(tab->slots.size()) : 0);
  }
  if (chestMode) paintChest(p);

  // Category tabs.
  for (std::size_t i = 0; i < l.categoryTabs.size(); ++i) {
    const QRectF& r = l.categoryTabs[i];
    const auto cat = static_cast<sim::ItemCategory>(i);
    const bool selected = cat == _screen.category();
    frameBox(p, r, selected ? withAlpha(kGold, 0.16) : withAlpha(kCellFill, 0.55),
             selected ? withAlpha(kGold, 0.7) : withAlpha(kCellBorder, 0.5), 4);
    const QColor tone = selected ? kGold : kLight;
    const QRectF ic(r.left() + 6, r.center().y() - 6.5, 13, 13);
    switch (cat) {
      case sim::ItemCategory::weapons:
        paintGearGlyph(p, ic, GearGlyphKind::sword, tone);
        break;
      case sim::ItemCategory::armor:
        paintGearGlyph(p, ic, GearGlyphKind::cuirass, tone);
        break;
      case sim::ItemCategory::consumables:
        paintGearGlyph(p, ic, GearGlyphKind::quiver, tone);
        break;
      case sim::ItemCategory::materials:
        paintGearGlyph(p, ic, GearGlyphKind::pouch, tone);
        break;
      default:
        paintGearGlyph(p, ic, GearGlyphKind::ring, tone);
        break;
    }
    if (selected)
      drawLine(p, QRectF(ic.right() + 4, r.top(), r.right() - ic.right() - 8, r.height()),
               uiText(itemCategoryLabel(cat)), 11, kGold);
  }

  // Gold cell and stats.
  if (!stashMode && !chestMode && !docked && hero != nullptr) {
    if (!l.gold.isEmpty()) {
      frameBox(p, l.gold, withAlpha(kCellFill, 0.55), withAlpha(kCellBorder, 0.5), 4);
      // A coin and the amount beside it, together centred: a bare number in
      // the gear grid reads as a slot's count rather than the hero's gold.
      const QString amount = QString::fromStdString(formatCompactCurrency(hero->gold));
      const QRectF inner = l.gold.adjusted(4, 0, -4, 0);
      const double coin = std::min(18.0, inner.height() * 0.5);
      const double textW = std::min(inner.width() - coin - 2,
                                    QFontMetricsF(theme::interfaceFont(13, QFont::DemiBold)).horizontalAdvance(amount));
      const double left = inner.left() + std::max(0.0, (inner.width() - coin - 2 - textW) / 2);
      const QRectF disc(left, inner.center().y() - coin / 2, coin, coin);
      p.setPen(QPen(kGold.darker(160), 1));
      p.setBrush(kGold);
      p.drawEllipse(disc);
      p.setPen(QPen(kGold.darker(130), 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(coin * 0.22, coin * 0.22, -coin * 0.22, -coin * 0.22));
      drawLine(p,
               QRectF(disc.right() + 2, inner.top(), std::max(0.0, inner.right() - disc.right() - 2), inner.height()),
               amount, 13, kGold, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
    }
    if (!l.summary.isEmpty()) {
      // Damage over armour, each a glyph and its figure.
      frameBox(p, l.summary, withAlpha(kCellFill, 0.55), withAlpha(kCellBorder, 0.5), 4);
      const QRectF inner = l.summary.adjusted(4, 6, -4, -6);
      const double lineH = inner.height() / 2;
      const struct {
        GearGlyphKind glyph;
        QColor color;
        std::int64_t value;
      } lines[] = {{GearGlyphKind::sword, kGold, _screen.equippedDamage()},
                   {GearGlyphKind::shield, kText, _screen.equippedArmor()}};
      for (int i = 0; i < 2; ++i) {
        const double top = inner.top() + i * lineH;
        const double side = std::min(15.0, lineH);
        paintGearGlyph(p, QRectF(inner.left(), top + (lineH - side) / 2, side, side), lines[i].glyph, lines[i].color);
        drawLine(p, QRectF(inner.left() + side + 4, top, std::max(0.0, inner.width() - side - 4), lineH),
                 QString::number(lines[i].value), 14, lines[i].color, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
      }
    }
    // Each chip's icon: a glyph of the interface's icon set, or the gear's
    // own sword and shield.
    struct ChipIcon {
      char16_t glyph = 0;
      std::optional<GearGlyphKind> gear;
      QColor color;
    };
    struct Chip {
      std::string label;
      std::string value;
      bool accent;
      QString tip;
      ChipIcon icon;
    };
    const std::string hp = std::to_string(hero->hp) + "/" + std::to_string(hero->maxHp);
    const std::string mana = std::to_string(hero->mana) + "/" + std::to_string(hero->maxMana);
    const std::vector<Chip> chips = {
        {"Vitality", hp, false, L10n::tr(QStringLiteral("Vitality")) + QStringLiteral(" ") + QString::fromStdString(hp),
         {.glyph = 0xE87D, .color = QColor(0xD9, 0x67, 0x5E)}},
        {"Mana", mana, false, L10n::tr(QStringLiteral("Mana")) + QStringLiteral(" ") + QString::fromStdString(mana),
         {.glyph = 0xE798, .color = QColor(0x6E, 0x9B, 0xE0)}},
        {"Gold", formatCompactCurrency(hero->gold), true,
         L10n::trf(QStringLiteral("{amount} gold"),
                   {{QStringLiteral("amount"), QString::fromStdString(formatExactCurrency(hero->gold))}}),
         {.glyph = 0xE263, .color = kGold}},
        {"Quill Coins", formatCompactCurrency(hero->quillCoins), true,
         L10n::trf(QStringLiteral("{amount} Quill Coins"),
                   {{QStringLiteral("amount"), QString::fromStdString(formatExactCurrency(hero->quillCoins))}}),
         {.glyph = 0xEF55, .color = QColor(0xE5, 0x81, 0x3F)}},
        {"Damage", std::to_string(_screen.equippedDamage()), true, {}, {.gear = GearGlyphKind::sword, .color = kGold}},
        {"Armor", std::to_string(_screen.equippedArmor()), false, {},
         {.gear = GearGlyphKind::shield, .color = QColor(0xC4, 0xB4, 0x9A)}},
    };
    const auto paintIcon = [&p](const ChipIcon& icon, const QRectF& square) {
      if (icon.gear) {
        paintGearGlyph(p, square, *icon.gear, icon.color);
        return;
      }
      p.setFont(theme::iconFont(square.height()));
      p.setPen(icon.color);
      p.drawText(square, Qt::AlignCenter, QString(QChar(icon.glyph)));
    };
    // Desktop: the vitals and both purses, then damage and armour. Compact
    // beside the bag (a landscape panel): all six in one row; compact in a
    // column: the vitals and purses alone.
    const bool singleRow = l.compact && l.panel.width() > l.panel.height();
    const std::vector<std::vector<std::size_t>> rows =
        l.compact ? std::vector<std::vector<std::size_t>>{singleRow ? std::vector<std::size_t>{0, 1, 2, 3, 4, 5}
                                                                    : std::vector<std::size_t>{0, 1, 2, 3}}
                  : std::vector<std::vector<std::size_t>>{{0, 1, 2, 3}, {4, 5}};
    _layout.chipTips.clear();
    const double g = l.compact ? 4 : 8;
    const double iconSide = l.compact ? 14 : 13;
    const double ch = (l.stats.height() - static_cast<double>(rows.size() - 1) * 6) / static_cast<double>(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const auto n = static_cast<double>(rows[row].size());
      const double cw = (l.stats.width() - (n - 1) * g) / n;
      for (std::size_t k = 0; k < rows[row].size(); ++k) {
        const Chip& chip = chips[rows[row][k]];
        const QRectF r(l.stats.left() + static_cast<double>(k) * (cw + g),
                       l.stats.top() + static_cast<double>(row) * (ch + 6), cw, ch);
        frameBox(p, r, withAlpha(kCellFill, 0.7), chip.accent ? withAlpha(kGold, 0.6) : withAlpha(kCellBorder, 0.6), 5);
        // A chip without a tooltip of its own is told by its label.
        _layout.chipTips.emplace_back(r, chip.tip.isEmpty() ? L10n::tr(QString::fromStdString(chip.label)) : chip.tip);
        const QColor valueColor = chip.accent ? kGold : kText;
        if (l.compact) {
          // One line: the icon and the value; the label is the tooltip.
          const QRectF square(r.left() + 5, r.center().y() - iconSide / 2, iconSide, iconSide);
          paintIcon(chip.icon, square);
          drawLine(p, QRectF(square.right() + 4, r.top(), std::max(0.0, r.right() - 5 - square.right() - 4), r.height()),
                   QString::fromStdString(chip.value), 13, valueColor, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
        } else {
          const QRectF square(r.left() + 7, r.top() + 3 + (12 - iconSide) / 2, iconSide, iconSide);
          paintIcon(chip.icon, square);
          drawLine(p, QRectF(square.right() + 4, r.top() + 3, std::max(0.0, r.right() - 7 - square.right() - 4), 12),
                   uiText(chip.label), 10, QColor(0x8A, 0x7A, 0x66));
          drawLine(p, QRectF(r.left() + 7, r.top() + 15, r.width() - 14, r.height() - 17),
                   QString::fromStdString(chip.value), 16, valueColor, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
        }
      }
    }
  }

  // Stash tabs and bars.
  if (stashMode && stash != nullptr) {
    const std::vector<std::int64_t> ids = stash->tabIds();
    for (std::size_t i = 0; i < l.stashTabs.size() && i < ids.size(); ++i) {
      const bool active = ids[i] == stash->activeTabId();
      frameBox(p, l.stashTabs[i], active ? kGold : kButtonDark, active ? kGold : kCellBorder, 5, active ? 1.4 : 1);
      // The tab's name, and in small type how many of its places are used.
      const sim::StashTabSnapshot* tab = stash->snapshot() ? stash->snapshot()->tabById(ids[i]) : nullptr;
      const QRectF r = l.stashTabs[i].adjusted(4, 0, -4, 0);
      const double nameW = r.width() * 0.52;
      drawLine(p, QRectF(r.left(), r.top(), nameW, r.height()), uiText("Tab " + std::to_string(ids[i] + 1)), 12,
               active ? kHeaderStrip : kLight, Qt::AlignRight | Qt::AlignVCenter, QFont::DemiBold);
      if (tab != nullptr) {
        drawLine(
            p, QRectF(r.left() + nameW + 3, r.top(), r.width() - nameW - 3, r.height()),
            QString::number(stashTabUsedSlots(*tab)) + QStringLiteral("/") + QString::number(tab->width * tab->height),
            9, active ? kHeaderStrip : kMuted, Qt::AlignLeft | Qt::AlignVCenter);
      }
    }
    if (!l.expand.isEmpty() && stash->snapshot()) {
      if (const auto cost = sim::nextStashExpansionCost(*stash->snapshot())) {
        button(p, l.expand, uiText(sim::stashExpansionButtonLabel(*cost)), true, !stash->busy());
      }
    }
    if (!stash->activeTab()) {
      drawLine(p, QRectF(l.stashCard.left() + 10, l.stashCard.center().y() - 10, l.stashCard.width() - 20, 20),
               uiText(stash->busy() ? "Working..." : "The stash is not open"), 13, kMuted, Qt::AlignCenter);
    }
    const std::string filter = itemCategoryLabel(_screen.category());
    button(p, l.depositAll, uiText("Deposit all"), false, !stash->busy() && stash->bagHolds(_screen.category()));
    button(p, l.withdrawAll, uiText("Withdraw all"), false, !stash->busy() && stash->tabHolds(_screen.category()));
    const std::int64_t stashGold = stash->snapshot() ? stash->snapshot()->gold : 0;
    button(p, l.depositGold,
           uiText("Deposit gold") + QStringLiteral("  ") +
               QString::fromStdString(formatCompactCurrency(hero ? hero->gold : 0)),
           false, hero != nullptr && hero->gold > 0);
    button(p, l.withdrawGold,
           uiText("Withdraw gold") + QStringLiteral("  ") + QString::fromStdString(formatCompactCurrency(stashGold)),
           false, stashGold > 0);
    (void)filter;
  }

  // The bag's scrollbar: the track, and the thumb over the rows in view.
  if (!l.bagBar.isEmpty()) {
    frameBox(p, l.bagBar, kCellFill, kCellBorder, l.bagBar.width() / 2);
    const QRectF thumb = thumbRect(l.bagBar, l.bagRows, l.bagRowsShown, _bagScroll);
    p.setPen(Qt::NoPen);
    p.setBrush(kCardTitle);
    p.drawRoundedRect(thumb, l.bagBar.width() / 2, l.bagBar.width() / 2);
  }

  // Cells.
  if (_screen.visibleBagSlots().empty()) {
    drawLine(p, l.bagGrid, uiText(_screen.emptyCategoryText()), 13, kMuted, Qt::AlignCenter);
  }
  for (const Cell& c : l.cells) paintCell(p, c);

  // The line at the foot: a refusal, the stash's answer, or the hint.
  const bool warn = (_screen.refusal().has_value()) || (stashMode && stash != nullptr && stash->error()) ||
                    (chestMode && _ports.chest != nullptr && _ports.chest->error());
  drawLine(p, l.footer, uiText(line()), 11, warn ? kRed : kMuted, Qt::AlignCenter);
}

void InventoryOverlay::paintChest(QPainter& p) {
  const Layout& l = _layout;
  ChestScreenState* chest = _ports.chest;
  if (chest == nullptr) return;
  const double cardHead = l.compact ? 18 : 24;
  frameBox(p, l.chestCard, withAlpha(kCellFill, 0.6), withAlpha(kCellBorder, 0.7), 6);
  const QRectF head(l.chestCard.left() + 8, l.chestCard.top(), l.chestCard.width() - 16, cardHead);
  drawLine(p, QRectF(head.left(), head.top(), head.width() * 0.45, head.height()), uiText("Chest").toUpper(),
           l.compact ? 11 : 13, kCardTitle);
  capacityBadge(p, QRectF(head.left() + head.width() * 0.45, head.top(), head.width() * 0.55, head.height()),
                static_cast<std::int64_t>(chest->rows().size()), chest->capacity());
  p.fillRect(QRectF(l.chestCard.left() + 1, l.chestCard.top() + cardHead, l.chestCard.width() - 2, 1),
             withAlpha(kCellBorder, 0.5));
  // The middle strip: the arrows, and what passes there.
  const double icon = l.compact ? 20 : 28;
  const QPointF centre(l.middle.center().x(), l.middle.center().y() - icon / 2);
  swapArrows(p, centre, icon, withAlpha(kGold, 0.8));
  p.setFont(theme::interfaceFont(l.compact ? 10 : 12));
  p.setPen(kMuted);
  p.drawText(QRectF(l.middle.left() + 4, centre.y() + icon / 2 + 6, l.middle.width() - 8, 48),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, uiText("Trade spoils"));
  button(p, l.takeAll, uiText("Take all"), true, !chest->busy() && !chest->rows().empty());
}

void InventoryOverlay::paintDetails(QPainter& p) {
  const auto data = shownDetails();
  if (!data || _layout.card.isEmpty()) return;
  const Layout& l = _layout;
  p.fillRect(rect(), QColor(0x12, 0x0E, 0x0B, 0xB3));
  const QColor border = data->unique ? QColor(0xB8, 0x3C, 0x73) : QColor(0xA8, 0x88, 0x5C);
  const QColor inner = data->unique ? QColor(0x28, 0x15, 0x22) : kSurface;
  frameBox(p, l.card, inner, border, 10, data->unique ? 2.5 : 1.5);
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(l.card, 10, 10);
  p.setClipPath(clip);
  p.fillRect(QRectF(l.card.left(), l.card.top(), l.card.width(), 36), kHeaderStrip);
  p.fillRect(QRectF(l.card.left(), l.card.top() + 35, l.card.width(), 1), withAlpha(kGold, 0.5));
  drawLine(p, QRectF(l.card.left() + 14, l.card.top(), l.card.width() - 60, 36),
           uiText(data->kindLabel) + (data->equipped ? QStringLiteral(" - ") + uiText("Equipped") : QString()), 13,
           kGold);
  p.setFont(theme::iconFont(18));
  p.setPen(kLight);
  p.drawText(l.cardClose, Qt::AlignCenter, QString(QChar(theme::icon::close)));
  const bool small = l.card.width() < 400 || height() < 500;
  const double icon = small ? 56 : 104;
  double y = l.card.top() + 36 + 14;
  const QRectF plaque(l.card.left() + 14, y, icon, icon);
  frameBox(p, plaque, kCellFill, data->unique ? kUniqueBorder : kCellBorder, 6);
  sim::HeadlessInventoryEntry probe;
  probe.itemClassId = data->artClassId;
  paintItemIcon(p, plaque.adjusted(8, 8, -8, -8), probe, 1);
  const double nameLeft = plaque.right() + 14;
  const double nameW = l.card.right() - 14 - nameLeft;
  drawLine(p, QRectF(nameLeft, y, nameW, small ? 24 : 32), QString::fromStdString(data->name), small ? 18 : 26,
           data->unique ? QColor(0x6A, 0xF2, 0xB0) : kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold, 11);
  double ny = y + (small ? 26 : 36);
  if (data->unique) {
    drawLine(p, QRectF(nameLeft, ny, nameW, 18), uiText("Unique item"), 14, QColor(0xE4, 0x7A, 0xA8),
             Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
    ny += 20;
  }
  if (data->boundAccountName && !data->boundAccountName->empty()) {
    drawLine(p, QRectF(nameLeft, ny, nameW, 18),
             uiText("Bound to account") + QStringLiteral(" ") + QString::fromStdString(*data->boundAccountName), 13,
             kLight);
  }
  y += icon + 10;
  if (data->footnote) {
    for (const QString& line : footnoteLines(uiText(*data->footnote), l.card.width() - 28)) {
      drawLine(p, QRectF(l.card.left() + 14, y, l.card.width() - 28, 18), line, 13, kLight);
      y += 18;
    }
    y += 4;
  }
  const double actionsTop = l.actions.empty() ? l.card.bottom() : l.actions.front().top() - 8;
  // Each shard's blessing, or an open socket, on a violet banner.
  const double bannerH = small ? 52 : 62;
  for (const ShardPassiveDisplay& passive : data->passiveLines) {
    if (y + bannerH > actionsTop) break;
    const QRectF r(l.card.left() + 14, y, l.card.width() - 28, bannerH);
    const QColor violet(0x7C, 0x3A, 0xED);
    frameBox(p, r.adjusted(-1.5, -1.5, 1.5, 1.5), Qt::transparent, withAlpha(violet, 0.38), 7, 3);
    frameBox(p, r, QColor(0x2E, 0x10, 0x65, 0x33), withAlpha(violet, 0.85), 6);
    const QColor orchid(0xF0, 0xAB, 0xFC);
    sparkle(p, QPointF(r.left() + 19, r.center().y()), small ? 7 : 9, orchid);
    const double textLeft = r.left() + 36;
    const double textW = r.width() - 44;
    std::string heading = passive.heading;
    for (char& ch : heading) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    drawLine(p, QRectF(textLeft, r.top() + 3, textW, bannerH * 0.24), uiText(heading), 9, kMuted);
    QFont italic = theme::interfaceFont(small ? 13 : 15);
    italic.setItalic(true);
    p.setFont(italic);
    p.setPen(orchid);
    p.drawText(QRectF(textLeft, r.top() + bannerH * 0.24, textW, bannerH * 0.38),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(uiText(passive.title), Qt::ElideRight, static_cast<int>(textW)));
    drawLine(p, QRectF(textLeft, r.top() + bannerH * 0.62, textW, bannerH * 0.34), uiText(passive.body),
             small ? 11 : 12, QColor(0xD8, 0xB4, 0xFE));
    y += bannerH + 8;
  }
  const double chipW = small ? 120 : 156;
  const double chipH = small ? 34 : 40;
  double x = l.card.left() + 14;
  std::vector<ItemStatLine> chips = data->statLines;
  chips.insert(chips.end(), data->comparisonLines.begin(), data->comparisonLines.end());
  if (const QRectF line = noStatsLineRect(); !line.isEmpty()) drawLine(p, line, uiText("No combat stats"), 13, kMuted);
  for (const ItemStatLine& line : chips) {
    if (x + chipW > l.card.right() - 14 + 0.5) {
      x = l.card.left() + 14;
      y += chipH + 8;
    }
    if (y + chipH > actionsTop) break;
    const QRectF r(x, y, chipW, chipH);
    frameBox(p, r, withAlpha(kCellFill, 0.7), line.accent ? withAlpha(kGold, 0.6) : withAlpha(kCellBorder, 0.6), 5);
    drawLine(p, QRectF(r.left() + 7, r.top() + 2, r.width() - 14, chipH * 0.35), uiText(line.label), 10, kMuted);
    drawLine(p, QRectF(r.left() + 7, r.top() + chipH * 0.38, r.width() - 14, chipH * 0.58), uiText(line.value),
             small ? 13 : 16, line.accent ? kGold : kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
    x += chipW + 10;
  }
  if (!chips.empty()) y += chipH + 10;
  // Each ability on a plum card of its own, as wide as the card's body.
  const double abilityH = small ? 40 : 50;
  for (const std::string& text : data->abilityLines) {
    if (y + abilityH > actionsTop) break;
    const QRectF r(l.card.left() + 14, y, l.card.width() - 28, abilityH);
    frameBox(p, r, QColor(0x28, 0x15, 0x22, 0x33), withAlpha(kUniqueBorder, 0.85), 6);
    const QColor pink(0xF2, 0xA0, 0xBA);
    sparkle(p, QPointF(r.left() + 19, r.center().y()), small ? 7 : 9, pink);
    drawLine(p, QRectF(r.left() + 36, r.top() + 3, r.width() - 44, abilityH * 0.32), uiText("EPIC UNIQUE ABILITY"), 9,
             kMuted);
    QFont italic = theme::interfaceFont(small ? 12 : 15);
    italic.setItalic(true);
    p.setFont(italic);
    p.setPen(pink);
    p.drawText(QRectF(r.left() + 36, r.top() + abilityH * 0.34, r.width() - 44, abilityH * 0.62),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(uiText(text), Qt::ElideRight, static_cast<int>(r.width() - 44)));
    y += abilityH + 8;
  }
  if (!l.actions.empty()) {
    p.fillRect(QRectF(l.card.left(), actionsTop, l.card.width(), l.card.bottom() - actionsTop), kHeaderStrip);
    p.fillRect(QRectF(l.card.left(), actionsTop, l.card.width(), 1), withAlpha(kGold, 0.5));
    const std::vector<ItemDetailsAction> actions = shownActions();
    for (std::size_t i = 0; i < actions.size() && i < l.actions.size(); ++i) {
      button(p, l.actions[i], uiText(actions[i].label), actions[i].primary, true, actions[i].destructive);
    }
  }
  p.restore();
  // The frame last, over the header and action strips.
  p.setPen(QPen(border, data->unique ? 2.5 : 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(l.card.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
}

void InventoryOverlay::paintSlider(QPainter& p) {
  if (!_slider.isOpen()) return;
  const Layout& l = _layout;
  p.fillRect(rect(), QColor(0x0C, 0x09, 0x08, 0xCC));
  frameBox(p, l.slider, kSurface, withAlpha(kGold, 0.6), 8, 1.5);
  drawLine(p, QRectF(l.slider.left() + 14, l.slider.top() + 8, l.slider.width() - 28, 24), uiText(_slider.title()), 16,
           kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  drawLine(p, QRectF(l.slider.left() + 14, l.slider.top() + 34, l.slider.width() - 28, 18),
           QString::fromStdString(_slider.itemName()), 12, kLight);
  drawLine(p, QRectF(l.slider.left() + 14, l.sliderMinus.top() - 30, l.slider.width() - 28, 26),
           QString::fromStdString(_slider.readout()), 18, kGold, Qt::AlignCenter, QFont::DemiBold);
  button(p, l.sliderMinus, QStringLiteral("−"), false, _slider.amount() > 1);
  button(p, l.sliderPlus, QStringLiteral("+"), false, _slider.amount() < _slider.maximum());
  const QRectF track = l.sliderTrack;
  p.setPen(Qt::NoPen);
  p.setBrush(kCellBorder);
  p.drawRoundedRect(QRectF(track.left(), track.center().y() - 2, track.width(), 4), 2, 2);
  const double f = _slider.maximum() > 1 ? static_cast<double>(_slider.amount() - 1) / (_slider.maximum() - 1) : 1.0;
  p.setBrush(kGold);
  p.drawRoundedRect(QRectF(track.left(), track.center().y() - 2, track.width() * f, 4), 2, 2);
  p.drawEllipse(QPointF(track.left() + track.width() * f, track.center().y()), 8, 8);
  button(p, l.sliderCancel, uiText("Cancel"), false, true);
  button(p, l.sliderConfirm, uiText(_slider.confirmLabel()), true, true);
}

void InventoryOverlay::paintEvent(QPaintEvent*) {
  relayout();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (!_ports.docked) p.fillRect(rect(), QColor(0x0C, 0x09, 0x08, 0xCC));
  paintPanel(p);
  paintDetails(p);
  paintSlider(p);
  if (_drag) {
    const auto item = _drag->item ? _drag->item : entryAt(_drag->source, _drag->index);
    if (item) {
      const QRectF box(_pointer.x() - 28, _pointer.y() - 28, 56, 56);
      frameBox(p, box, withAlpha(kCellFill, 0.85), kGold, 4);
      paintItemIcon(p, box.adjusted(4, 4, -4, -4), *item, 1);
    }
  }
}

}  // namespace quill::client
