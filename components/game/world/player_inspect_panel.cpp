/*
 * Shows another player's worn gear as a card over the whole parent, with a grid of slots and a
 * details box for the chosen item. The inspect state drives it: each notice clears the choice and
 * refreshes, and the panel stays up only while the state holds equipment. The rectangles are
 * computed on demand from the widget's size, and painting, tooltips and presses share them, so a
 * layout change belongs in those methods. The chosen slot is the only interaction state kept here;
 * closing goes through the state.
 */
#include "components/game/world/player_inspect_panel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "components/game/panels/gear_glyph_painter.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/item_details.h"
#include "components/game/party/player_inspect_state.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/core/text.h"

namespace quill::client {
namespace {

// The card is 320 wide, and the gear area shrinks between 360 and 200 with the view. At 200 a cell
// is (200 - 20 - 24 - 18) / 4 = 34.5 pixels.
constexpr double kCardWidth = 320;
constexpr double kHeader = 30;
constexpr double kGearHeight = 360;
// Four rows of cells still big enough to tap.
constexpr double kMinGearHeight = 200;
constexpr double kMargin = 12;
constexpr double kSpacing = 6;
constexpr double kDetailsWidth = 280;
const QColor kCard(24, 19, 14, 245);
const QColor kBronze(0x8A, 0x6A, 0x3A);
const QColor kInspectGold(0xD4, 0xA8, 0x4B);
const QColor kInspectText(0xED, 0xE3, 0xD0);
const QColor kDim(0x8A, 0x7A, 0x66);

QFont px(int size, bool bold = false) {
  QFont f;
  f.setPixelSize(size);
  f.setBold(bold);
  return f;
}

// Gives nothing when there is no equipment or the slot is empty, so callers also use it as the
// test for a filled slot. The name takes in the enhancement level.
std::optional<std::string> itemNameOf(const PlayerInspectState& state, std::int64_t slot) {
  if (!state.equipment()) return std::nullopt;
  const auto it = state.equipment()->find(slot);
  if (it == state.equipment()->end()) return std::nullopt;
  return sim::ItemDisplay::nameForId(it->second.itemClassId, it->second.enhanceLevel);
}

}  // namespace

// A name that is missing or only blanks gives "Inspect". The trimmed view points into the caller's
// string, so the result is made a string of its own before returning.
std::string playerInspectTitle(const std::optional<std::string>& targetName) {
  const std::string_view trimmed = targetName ? sim::trimAscii(*targetName) : std::string_view();
  return trimmed.empty() ? std::string("Inspect") : std::string(trimmed);
}

std::string playerInspectSlotTooltip(std::int64_t slot, const std::optional<std::string>& itemName) {
  const std::string label = gearSlotLabel(slot);
  return itemName ? label + ": " + *itemName : "Empty " + label + " slot";
}

// The state is held by reference and must outlive the panel. The panel starts hidden and first
// appears with a notice from the state; the constructor does not read equipment that is already
// there.
PlayerInspectPanel::PlayerInspectPanel(PlayerInspectState& state, std::string dataFolder, std::function<void()> click,
                                       QWidget* parent)
    : QWidget(parent), _state(state), _dataFolder(std::move(dataFolder)), _click(std::move(click)) {
  setObjectName(QStringLiteral("player-inspect-panel"));
  setMouseTracking(true);
  _listening = Subscription(state, [this] {
    // A new answer starts with nothing chosen.
    _selectedSlot.reset();
    refresh();
  });
  hide();
}

// Placing comes before showing, so the first paint has the parent's size. The panel is raised on
// every refresh, which brings it back over siblings opened since.
void PlayerInspectPanel::refresh() {
  if (!_state.equipment()) {
    _selectedSlot.reset();
    hide();
    return;
  }
  place();
  if (!isVisible()) show();
  raise();
  update();
}

// Covers the whole parent, not just the card, so that presses beside the card arrive here and can
// close it.
void PlayerInspectPanel::place() {
  if (const QWidget* p = parentWidget()) setGeometry(p->rect());
}

double PlayerInspectPanel::gearHeight() const {
  // The card keeps 8 pixels from the view's edges; in a view too short for
  // the whole gear card the grid's cells shrink, so the lowest row (boots and
  // ammunition) is never cut off where nothing could scroll to it.
  const double room = static_cast<double>(height()) - 16 - (kHeader + kSpacing + 2 * kMargin);
  // A view 400 high leaves 400 - 16 - 60 = 324 for the gear. From 436 up the full 360 is used, and
  // below 276 the height stays at 200.
  return std::clamp(room, kMinGearHeight, kGearHeight);
}

// At full size the card is 30 + 6 + 360 + 24 = 420 high, so in a view of 1000 by 500 it starts at
// 340, 40. The top never goes above 8, even when the view is shorter than the card.
QRectF PlayerInspectPanel::cardRect() const {
  const double h = kHeader + kSpacing + gearHeight() + 2 * kMargin;
  return QRectF((width() - kCardWidth) / 2, std::max(8.0, (height() - h) / 2), kCardWidth, h);
}

QRectF PlayerInspectPanel::closeRect() const {
  const QRectF card = cardRect();
  return QRectF(card.right() - kMargin - 24, card.top() + kMargin - 2, 24, 24);
}

std::optional<QRectF> PlayerInspectPanel::slotRect(std::int64_t slot) const {
  const QRectF card = cardRect();
  const double gridTop = card.top() + kMargin + kHeader + kSpacing + kMargin + 20;
  const double inner = kCardWidth - 4 * kMargin;
  // The smaller of the two fits makes the cell square. At full height the width allows (272 - 12)
  // / 3, about 86.7, and the height (360 - 20 - 24 - 18) / 4 = 74.5, so 74.5 is used and the grid
  // is centred in what is left. The divisors assume three columns and four rows; a larger gear
  // layout needs them changed.
  const double cell = std::min((inner - 2 * kSpacing) / 3, (gearHeight() - 20 - 2 * kMargin - 3 * kSpacing) / 4);
  const double left = card.left() + (kCardWidth - (3 * cell + 2 * kSpacing)) / 2;
  const GearLayout& layout = gearLayout();
  for (std::size_t r = 0; r < layout.size(); ++r) {
    for (std::size_t c = 0; c < layout[r].size(); ++c) {
      if (layout[r][c] && static_cast<std::int64_t>(*layout[r][c]) == slot) {
        return QRectF(left + static_cast<double>(c) * (cell + kSpacing),
                      gridTop + static_cast<double>(r) * (cell + kSpacing), cell, cell);
      }
    }
  }
  // A slot that has no place in the layout has no rectangle, and the callers skip it.
  return std::nullopt;
}

// Present only while the chosen slot still holds an item. The paint code depends on this when it
// looks the item up without a further check.
std::optional<QRectF> PlayerInspectPanel::detailsRect() const {
  if (!_selectedSlot || !itemNameOf(_state, *_selectedSlot)) return std::nullopt;
  return QRectF((width() - kDetailsWidth) / 2, std::max(8.0, height() / 2.0 - 110), kDetailsWidth, 220);
}

// Present exactly when the details box is, so a caller that has the box may dereference this
// result.
std::optional<QRectF> PlayerInspectPanel::detailsCloseRect() const {
  const auto box = detailsRect();
  if (!box) return std::nullopt;
  return QRectF(box->right() - 30, box->top() + 6, 24, 24);
}

const QImage* PlayerInspectPanel::iconFor(std::int64_t classId) {
  // Only catalog classes are looked up, so the cache is bounded by the catalog.
  if (sim::ItemImport::byId(classId) == nullptr) return nullptr;
  // A picture that can't be loaded is kept as a null image, so the disk is tried once per class
  // and later calls return null straight from the cache. Class 17, for instance, is read from
  // 17.png in the items folder.
  auto it = _icons.find(classId);
  if (it == _icons.end()) {
    QImage image(QString::fromStdString(_dataFolder) + QStringLiteral("/assets/images/items/") +
                 QString::number(classId) + QStringLiteral(".png"));
    it = _icons.emplace(classId, std::move(image)).first;
  }
  return it->second.isNull() ? nullptr : &it->second;
}

QString PlayerInspectPanel::tooltipAt(const QPointF& point) const {
  if (!_state.equipment()) return {};
  // The details box covers part of the grid, so a slot hidden beneath it must not give its tip.
  if (detailsRect() && detailsRect()->contains(point)) return {};
  if (closeRect().contains(point)) return L10n::render(QStringLiteral("Close"));
  for (std::int64_t slot = 0; slot < kGearSlots; ++slot) {
    if (const auto box = slotRect(slot); box && box->contains(point)) {
      return L10n::render(QString::fromStdString(playerInspectSlotTooltip(slot, itemNameOf(_state, slot))));
    }
  }
  return {};
}

// The panel is not hidden here: that is left to refresh, once the state has no equipment.
void PlayerInspectPanel::closeAll() {
  _selectedSlot.reset();
  _state.close();
  if (_click) _click();
}

// Tested from the top layer down: the details box, the space beside the card, the close button,
// then the slots. In another order a press on the details would reach a slot beneath them. A press
// on a bare part of the card does nothing.
void PlayerInspectPanel::clickAt(const QPointF& point) {
  if (!_state.equipment()) return;
  if (const auto details = detailsRect()) {
    if (detailsCloseRect()->contains(point)) {
      _selectedSlot.reset();
      if (_click) _click();
      update();
      return;
    }
    // A press inside the details but off their cross is used up here and leaves them open.
    if (details->contains(point)) return;
  }
  const QRectF card = cardRect();
  if (!card.contains(point)) {
    closeAll();
    return;
  }
  if (closeRect().contains(point)) {
    closeAll();
    return;
  }
  for (std::int64_t slot = 0; slot < kGearSlots; ++slot) {
    const auto box = slotRect(slot);
    if (!box || !box->contains(point)) continue;
    // An empty slot does not react.
    if (!itemNameOf(_state, slot)) return;
    if (_click) _click();
    // Pressing another visible slot while details are open moves the choice straight to it.
    _selectedSlot = slot;
    update();
    return;
  }
}

void PlayerInspectPanel::mousePressEvent(QMouseEvent* event) {
  // Every press is kept, so none goes on to the view under the panel.
  event->accept();
  clickAt(event->position());
}

bool PlayerInspectPanel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = tooltipAt(QPointF(help->pos()));
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void PlayerInspectPanel::paintEvent(QPaintEvent*) {
  if (!_state.equipment()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Dims the whole view, since the panel covers its parent.
  p.fillRect(rect(), QColor(0, 0, 0, 90));
  const QRectF card = cardRect();
  p.setPen(QPen(kBronze, 1));
  p.setBrush(kCard);
  p.drawRoundedRect(card, 12, 12);
  // The header: a gold searching figure, the name, the close button.
  const QRectF icon(card.left() + kMargin, card.top() + kMargin, 22, 22);
  p.setPen(QPen(kInspectGold, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(icon.left() + 8, icon.top() + 6), 4, 4);
  // Arc angles are in sixteenths of a degree, so 180 * 16 is the upper half circle, the shoulders
  // of the figure.
  p.drawArc(QRectF(icon.left() + 1, icon.top() + 11, 14, 12), 0, 180 * 16);
  p.drawEllipse(QPointF(icon.left() + 16, icon.top() + 15), 3.5, 3.5);
  p.drawLine(QPointF(icon.left() + 18.5, icon.top() + 17.5), QPointF(icon.left() + 21.5, icon.top() + 20.5));
  p.setFont(px(16, true));
  p.setPen(kInspectText);
  const QRectF titleBox(icon.right() + 8, card.top() + kMargin - 2, closeRect().left() - icon.right() - 12, 26);
  const QString title = QString::fromStdString(playerInspectTitle(_state.targetName()));
  // A real player name is shown as it is; only the "Inspect" fallback is translated, so a name
  // that happens to match a translated text is not altered.
  const QString shownTitle =
      _state.targetName() && !sim::trimAscii(*_state.targetName()).empty() ? title : L10n::render(title);
  p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(shownTitle, Qt::ElideRight, static_cast<int>(titleBox.width())));
  const QRectF close = closeRect();
  p.setPen(QPen(kDim, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(close.center() + QPointF(-6, -6), close.center() + QPointF(6, 6));
  p.drawLine(close.center() + QPointF(-6, 6), close.center() + QPointF(6, -6));
  // The gear card.
  const QRectF gear(card.left() + kMargin, card.top() + kMargin + kHeader + kSpacing, kCardWidth - 2 * kMargin,
                    gearHeight());
  p.setPen(QPen(kBronze.darker(130), 1));
  p.setBrush(QColor(14, 11, 8, 200));
  p.drawRoundedRect(gear, 8, 8);
  p.setFont(px(12, true));
  p.setPen(kInspectGold);
  p.drawText(QRectF(gear.left() + kMargin, gear.top() + 4, gear.width() - 2 * kMargin, 18),
             Qt::AlignVCenter | Qt::AlignLeft, L10n::render(QStringLiteral("Gear")));
  for (std::int64_t slot = 0; slot < kGearSlots; ++slot) {
    const auto box = slotRect(slot);
    if (!box) continue;
    // Equipment was checked at the top of this method, so it can be dereferenced here.
    const auto& gearMap = *_state.equipment();
    const auto it = gearMap.find(slot);
    const bool filled = it != gearMap.end();
    const bool marked = filled && _selectedSlot && *_selectedSlot == slot;
    p.setPen(QPen(marked ? kInspectGold : kBronze, marked ? 2 : 1));
    p.setBrush(marked ? QColor(0xD4, 0xA8, 0x4B, 36) : QColor(30, 24, 18, 230));
    p.drawRoundedRect(*box, 6, 6);
    if (!filled) {
      paintEquipmentSlotGlyph(p, box->adjusted(10, 10, -10, -10), slot);
      continue;
    }
    const sim::HeadlessInventoryEntry& item = it->second;
    // A crafted item with a look above zero borrows that class's picture: class 12 with look 40 is
    // drawn with icon 40. A look of zero, or no craft data, keeps the item's own class.
    const std::int64_t art = item.craft && item.craft->look > 0 ? item.craft->look : item.itemClassId;
    if (const QImage* image = iconFor(art)) {
      // Smoothing is off so that scaled icons keep hard pixel edges.
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.drawImage(box->adjusted(6, 6, -6, -6), *image);
    } else {
      // Without a usable picture, the cell shows the first two letters of the item's own name, not
      // of the borrowed look.
      p.setFont(px(14, true));
      p.setPen(kInspectGold);
      p.drawText(*box, Qt::AlignCenter, QString::fromStdString(sim::ItemDisplay::nameForId(item.itemClassId)).left(2));
    }
  }
  // The chosen item's details over the card.
  if (const auto details = detailsRect()) {
    const sim::HeadlessInventoryEntry& item = _state.equipment()->at(*_selectedSlot);
    const ItemDetailsViewData data = ItemDetailsViewData::fromItem(item, nullptr, {.equipped = true});
    p.setPen(QPen(kInspectGold, 1));
    p.setBrush(kCard);
    p.drawRoundedRect(*details, 10, 10);
    const QRectF dclose = *detailsCloseRect();
    p.setPen(QPen(kDim, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(dclose.center() + QPointF(-5, -5), dclose.center() + QPointF(5, 5));
    p.drawLine(dclose.center() + QPointF(-5, 5), dclose.center() + QPointF(5, -5));
    double y = details->top() + 10;
    p.setFont(px(15, true));
    p.setPen(kInspectGold);
    // The name's width stops 36 pixels short of the right edge, clear of the cross, which begins
    // 30 from it.
    p.drawText(QRectF(details->left() + 12, y, details->width() - 48, 22), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(data.name));
    y += 24;
    p.setFont(px(12));
    p.setPen(kDim);
    p.drawText(QRectF(details->left() + 12, y, details->width() - 24, 18), Qt::AlignVCenter | Qt::AlignLeft,
               L10n::render(QString::fromStdString(data.kindLabel)));
    y += 24;
    for (const ItemStatLine& line : data.statLines) {
      // Lines start 58 below the top and step by 20. The eighth starts at 198 and still fits the
      // 220 high box; a ninth would start at 218, past the limit of 200, so further lines are
      // dropped.
      if (y > details->bottom() - 20) break;
      p.setPen(kDim);
      p.drawText(QRectF(details->left() + 12, y, details->width() / 2, 18), Qt::AlignVCenter | Qt::AlignLeft,
                 L10n::render(QString::fromStdString(line.label)));
      // Labels are translated, while values are drawn as they come, right-aligned in the other
      // half of the box.
      p.setPen(line.accent ? kInspectGold : kInspectText);
      p.drawText(QRectF(details->center().x(), y, details->width() / 2 - 12, 18), Qt::AlignVCenter | Qt::AlignRight,
                 QString::fromStdString(line.value));
      y += 20;
    }
  }
}

}  // namespace quill::client
