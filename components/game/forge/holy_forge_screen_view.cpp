#include "components/game/forge/holy_forge_screen_view.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

using namespace panel_paint;

namespace {

constexpr double kSlot = 64;
constexpr double kSlotGap = 8;
constexpr double kTile = 54;
constexpr double kTileGap = 6;
const QColor kEmber{0xE0, 0x7A, 0x30};

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

HolyForgeScreenView::HolyForgeScreenView(HolyForgePanelState::Ports ports, HighForgeOverlayStateManager& overlay,
                                         TopOverlayStateManager& manager, QWidget* parent)
    : QWidget(parent),
      _state(std::make_unique<HolyForgePanelState>(std::move(ports), overlay)),
      _overlay(overlay),
      _manager(manager),
      _seenCraftSerial(overlay.craftSerial()) {
  setObjectName(QStringLiteral("holy-forge-panel"));
  setFocusPolicy(Qt::StrongFocus);
  QTimer::singleShot(0, this, [this] { setFocus(); });
  _longPress.setSingleShot(true);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (!_pressed || !_pressed->longPress) return;
    _longFired = true;
    _pressed->longPress();
    update();
  });
  // The world's answers, the bag and the answer's wait are looked at often.
  _poll.setInterval(80);
  connect(&_poll, &QTimer::timeout, this, [this] { poll(); });
  _poll.start();
}

HolyForgeScreenView::~HolyForgeScreenView() = default;

void HolyForgeScreenView::poll() {
  _state->tick(nowMs());
  _state->onOutcome();
  if (_overlay.craftSerial() != _seenCraftSerial) {
    _seenCraftSerial = _overlay.craftSerial();
    _state->onCraft();
  }
  _state->dropVanished();
  std::uint64_t bag = static_cast<std::uint64_t>(_state->gold());
  if (const auto* items = _state->bag()) {
    for (const auto& e : *items) bag = bag * 31 + static_cast<std::uint64_t>(e.itemClassId * 7 + e.count);
  }
  if (_state->revision() != _shownRevision || bag != _shownBag) {
    _shownRevision = _state->revision();
    _shownBag = bag;
    update();
  }
}

HolyForgeScreenView::Layout HolyForgeScreenView::layout() const {
  Layout l;
  const QRectF area(rect());
  const QSizeF size = QSizeF(980, 680).boundedTo(area.size() - QSizeF(16, 16));
  l.panel = QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                   size.height());
  l.close = QRectF(l.panel.right() - 44, l.panel.top() + 12, 32, 32);
  const QRectF body = l.panel.adjusted(16, 64, -16, -16);
  // Side by side from 760 wide: the crucible takes 11 parts, the satchel 9.
  if (body.width() >= 760) {
    const double w = (body.width() - 14) * 11 / 20;
    l.crucible = QRectF(body.left(), body.top(), w, body.height());
    l.satchel = QRectF(l.crucible.right() + 14, body.top(), body.width() - w - 14, body.height());
  } else {
    const double h = body.height() * 0.64;
    l.crucible = QRectF(body.left(), body.top(), body.width(), h);
    l.satchel = QRectF(body.left(), l.crucible.bottom() + 10, body.width(), body.height() - h - 10);
  }
  // The basin: three rows of four.
  const double basinW = 4 * kSlot + 3 * kSlotGap;
  const double left = l.crucible.center().x() - basinW / 2;
  for (std::size_t i = 0; i < HolyForgePanelState::kCapacity; ++i) {
    const double x = left + static_cast<double>(i % 4) * (kSlot + kSlotGap);
    const double y = l.crucible.top() + 28 + static_cast<double>(i / 4) * (kSlot + kSlotGap);
    l.slots.emplace_back(x, y, kSlot, kSlot);
  }
  const double below = l.slots.back().bottom() + 14;
  l.purse = QRectF(l.crucible.left(), l.crucible.bottom() - 44, 160, 40);
  l.kindle = QRectF(l.crucible.right() - 190, l.crucible.bottom() - 44, 190, 40);
  l.empty = QRectF(l.kindle.left() - 90, l.crucible.bottom() - 44, 80, 40);
  l.toast = QRectF(l.crucible.left(), l.purse.top() - 26, l.crucible.width(), 22);
  l.card = QRectF(l.crucible.left(), below, l.crucible.width(), std::max(40.0, l.toast.top() - 6 - below));
  // The satchel grid: columns of (width - 30) / 60, 3 to 10.
  const QRectF grid = l.satchel.adjusted(10, 30, -10, -10);
  const int columns = std::clamp(static_cast<int>((l.satchel.width() - 30) / 60), 3, 10);
  std::int64_t slots = 0;
  if (const auto* items = _state->bag()) slots = static_cast<std::int64_t>(items->size());
  if (_bagCapacity) slots = std::max(slots, _bagCapacity());
  for (std::int64_t i = 0; i < slots; ++i) {
    const double x = grid.left() + static_cast<double>(i % columns) * (kTile + kTileGap);
    const double y = grid.top() + static_cast<double>(i / columns) * (kTile + kTileGap);
    l.tiles.emplace_back(i, QRectF(x, y, kTile, kTile));
  }
  return l;
}

QRectF HolyForgeScreenView::panelRect() const { return layout().panel; }
QRectF HolyForgeScreenView::kindleRect() const { return layout().kindle; }
QRectF HolyForgeScreenView::emptyRect() const { return layout().empty; }
QRectF HolyForgeScreenView::closeRect() const { return layout().close; }

QRectF HolyForgeScreenView::satchelTileRect(std::int64_t bagIndex) const {
  for (const auto& [i, r] : layout().tiles) {
    if (i == bagIndex) return r;
  }
  return {};
}

QRectF HolyForgeScreenView::crucibleSlotRect(std::size_t slot) const {
  const Layout l = layout();
  return slot < l.slots.size() ? l.slots[slot] : QRectF();
}

std::vector<HolyForgeScreenView::Hit> HolyForgeScreenView::hits() {
  std::vector<Hit> out;
  const Layout l = layout();
  out.push_back({l.close, GameSfx::withClick([this] { _manager.close(TopPanel::highForge); }), {}});
  if (_state->busy()) return out;
  const std::vector<HolyForgePanelState::Entry> entries = _state->entries();
  for (std::size_t i = 0; i < entries.size() && i < l.slots.size(); ++i) {
    const std::string id = entries[i].id;
    out.push_back({l.slots[i], GameSfx::withClick([this, id] { _state->returnOne(id); }),
                   [this, id] { _state->removeFromCrucible(id); }});
  }
  if (!entries.empty()) out.push_back({l.empty, GameSfx::withClick([this] { _state->emptyCrucible(); }), {}});
  if (_state->canKindle()) {
    out.push_back({l.kindle, [this] {
                     GameSfx::ui("forge/forging");
                     (void)_state->kindle(nowMs());
                   },
                   {}});
  }
  const auto* items = _state->bag();
  for (const auto& [i, r] : l.tiles) {
    if (items == nullptr || i >= static_cast<std::int64_t>(items->size())) continue;
    const std::int64_t index = i;
    const bool stack = (*items)[static_cast<std::size_t>(i)].count > 1;
    out.push_back({r, GameSfx::withClick([this, index] { _state->toggleBagItem(index); }),
                   stack ? std::function<void()>([this, index] { _state->offerStack(index); }) : nullptr});
  }
  return out;
}

void HolyForgeScreenView::mousePressEvent(QMouseEvent* event) {
  _pressed.reset();
  _longFired = false;
  for (const Hit& h : hits()) {
    if (!h.rect.contains(event->position())) continue;
    if (event->button() == Qt::RightButton) {
      if (h.longPress) h.longPress();
      update();
      return;
    }
    _pressed = h;
    if (h.longPress) _longPress.start(kLongPressMs);
    return;
  }
  // A click on the scrim outside the panel closes the forge.
  if (!layout().panel.contains(event->position())) _manager.close(TopPanel::highForge);
}

void HolyForgeScreenView::mouseReleaseEvent(QMouseEvent* event) {
  _longPress.stop();
  if (!_pressed || event->button() != Qt::LeftButton) return;
  const Hit h = *_pressed;
  _pressed.reset();
  if (_longFired || !h.rect.contains(event->position())) return;
  if (h.tap) h.tap();
  update();
}

void HolyForgeScreenView::paintCard(QPainter& p, const Layout& l) {
  const QRectF card = l.card;
  std::vector<std::pair<QString, QColor>> lines;
  QString heading;
  QColor frame = kCellBorder;
  if (_state->busy()) {
    heading = uiText("Forging...");
    lines.emplace_back(uiText("The forge roars. Your offering is in the flame..."), kText);
    frame = kEmber;
  } else if (const auto& outcome = _state->outcome()) {
    heading = uiText("THE FORGE ANSWERS");
    frame = outcome->success ? kGold : kRed;
    lines.emplace_back(uiText(outcome->message), outcome->success ? kGold : kRed);
  } else {
    const CruciblePreview preview = _state->preview();
    const std::vector<sim::ForgeIngredient> ingredients = _state->ingredients();
    switch (preview.omen) {
      case CrucibleOmen::cold:
        heading = uiText("The crucible is cold.");
        lines.emplace_back(uiText("Offer what you will. The flame decides."), kMuted);
        break;
      case CrucibleOmen::dormant:
        heading = uiText(preview.hints.empty() ? "The flame stirs, but finds no purpose."
                                               : "The flame stirs. It could become one of these…");
        if (preview.hints.empty()) {
          lines.emplace_back(uiText("Perhaps something is missing. Perhaps something does not belong."), kMuted);
        }
        for (const sim::RiteHint& hint : preview.hints) {
          for (const sim::RiteProblem problem : hint.problems) {
            lines.emplace_back(uiText(HolyForgeCrucibleUi::problemLine(problem, hint)), kRed);
          }
          for (const sim::RiteRequirement& r : hint.requirements) {
            lines.emplace_back(uiText(HolyForgeCrucibleUi::requirementLabel(r, hint)) + QStringLiteral("  ") +
                                   q(HolyForgeCrucibleUi::requirementProgress(r)),
                               r.need > 0 && r.have >= r.need ? kGold : kLight);
          }
        }
        break;
      case CrucibleOmen::blocked:
      case CrucibleOmen::ready:
        if (preview.match) {
          const sim::HolyForgeRecipeMatch& m = *preview.match;
          heading = uiText("It could become…") + QStringLiteral(" ") + q(HolyForgeCrucibleUi::resultName(m));
          lines.emplace_back(q(HolyForgeCrucibleUi::successLine(m)), kText);
          if (const auto failure = HolyForgeCrucibleUi::failureLine(m)) lines.emplace_back(q(*failure), kMuted);
          if (const auto consumed = HolyForgeCrucibleUi::consumptionLine(m, ingredients)) {
            lines.emplace_back(q(*consumed), kLight);
          }
          lines.emplace_back(uiText("SUCCESS") + QStringLiteral(" ") + q(HolyForgeCrucibleUi::chanceLabel(m.chance)) +
                                 QStringLiteral("   ") + uiText("COST") + QStringLiteral(" ") +
                                 (m.goldCost > 0 ? q(formatExactCurrency(m.goldCost)) + QStringLiteral(" ") +
                                                       uiText("gold")
                                                 : uiText("No tithe")),
                             kGold);
          frame = preview.omen == CrucibleOmen::ready ? kGold : kRed;
        }
        if (preview.blockedReason) lines.emplace_back(uiText(*preview.blockedReason), kRed);
        break;
    }
  }
  frameBox(p, card, kCellFill, frame, 8, 1.5);
  double y = card.top() + 10;
  drawLine(p, QRectF(card.left() + 12, y, card.width() - 24, 22), heading, 15, kGold, Qt::AlignLeft | Qt::AlignVCenter,
           QFont::Bold);
  y += 28;
  for (const auto& [text, colour] : lines) {
    if (y + 18 > card.bottom() - 4) break;
    drawLine(p, QRectF(card.left() + 12, y, card.width() - 24, 18), text, 12, colour);
    y += 20;
  }
}

void HolyForgeScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), kBackdrop);
  const Layout l = layout();
  frameBox(p, l.panel, kSurface, kGold, 10, 2);
  drawLine(p, QRectF(l.panel.left() + 60, l.panel.top() + 8, l.panel.width() - 120, 28), uiText("Holy Forge"), 21,
           kGold, Qt::AlignCenter, QFont::Bold);
  drawLine(p, QRectF(l.panel.left() + 60, l.panel.top() + 36, l.panel.width() - 120, 18),
           uiText("Offer what you will. The flame decides."), 12, kMuted, Qt::AlignCenter);
  frameBox(p, l.close, withAlpha(kButtonDark, 0.8), kCellBorder, 6);
  p.setPen(QPen(kLight, 2));
  p.drawLine(l.close.center() + QPointF(-7, -7), l.close.center() + QPointF(7, 7));
  p.drawLine(l.close.center() + QPointF(-7, 7), l.close.center() + QPointF(7, -7));

  // The crucible.
  drawLine(p, QRectF(l.crucible.left(), l.crucible.top(), 200, 20), uiText("CRUCIBLE"), 12, kCardTitle,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  drawLine(p, QRectF(l.crucible.right() - 120, l.crucible.top(), 120, 20),
           QString::number(_state->entries().size()) + QStringLiteral(" / ") +
               QString::number(HolyForgePanelState::kCapacity),
           12, kMuted, Qt::AlignRight | Qt::AlignVCenter);
  const std::vector<HolyForgePanelState::Entry> entries = _state->entries();
  const CrucibleOmen omen = _state->preview().omen;
  // The basin glows with the omen: faint when cold, full when ready.
  const double glow = _state->busy()                  ? 1.0
                      : omen == CrucibleOmen::ready   ? 0.75
                      : omen == CrucibleOmen::dormant ? 0.3
                                                      : 0.12;
  const QRectF basin = l.slots.front().united(l.slots.back()).adjusted(-10, -10, 10, 10);
  frameBox(p, basin, withAlpha(kEmber, 0.08 * glow + 0.02), withAlpha(kEmber, 0.25 + 0.6 * glow), 12, 1.5);
  for (std::size_t i = 0; i < l.slots.size(); ++i) {
    const QRectF slot = l.slots[i];
    frameBox(p, slot, kCellFill, i < entries.size() ? kEmber : withAlpha(kCellBorder, 0.7), 6);
    if (i >= entries.size()) continue;
    const HolyForgePanelState::Entry& e = entries[i];
    ItemSprites::paint(p, slot.adjusted(10, 10, -10, -10), e.itemClassId,
                       ItemIconMarks{.materialTier = std::nullopt, .enhanceLevel = e.enhanceLevel});
    if (e.stack > 1) {
      drawLine(p, QRectF(slot.left() + 4, slot.bottom() - 16, slot.width() - 8, 14),
               QString::number(e.count) + QStringLiteral("/") + QString::number(e.stack), 10, kText,
               Qt::AlignRight | Qt::AlignVCenter, QFont::Bold);
    }
  }
  paintCard(p, l);
  if (_state->toast()) drawLine(p, l.toast, uiText(*_state->toast()), 12, kRed, Qt::AlignCenter);
  frameBox(p, l.purse, kHeaderStrip, kCellBorder, 6);
  drawLine(p, l.purse.adjusted(10, 0, -10, 0),
           uiText("PURSE") + QStringLiteral("  ") + q(formatCompactCurrency(_state->gold())), 13, kGold,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  if (!entries.empty()) button(p, l.empty, uiText("Empty"), false, !_state->busy());
  button(p, l.kindle, uiText("Kindle the Forge"), true, _state->canKindle());

  // The satchel.
  drawLine(p, QRectF(l.satchel.left(), l.satchel.top(), 200, 20), uiText("SATCHEL"), 12, kCardTitle,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  frameBox(p, l.satchel.adjusted(0, 24, 0, 0), withAlpha(kCellFill, 0.6), kCellBorder, 8);
  const auto* items = _state->bag();
  p.save();
  p.setClipRect(l.satchel.adjusted(0, 24, 0, 0));
  for (const auto& [i, r] : l.tiles) {
    const bool has = items != nullptr && i < static_cast<std::int64_t>(items->size());
    if (!has) {
      frameBox(p, r, kCellFill, withAlpha(kCellBorder, 0.4), 4);
      continue;
    }
    const sim::HeadlessInventoryEntry& e = (*items)[static_cast<std::size_t>(i)];
    const bool offered = _state->offered(i);
    frameBox(p, r, offered ? withAlpha(kEmber, 0.25) : kCellFill, offered ? kEmber : kCellBorder, 4);
    p.setOpacity(offered ? 0.4 : 1.0);
    ItemSprites::paint(p, r.adjusted(8, 8, -8, -8), e.itemClassId,
                       ItemIconMarks{.materialTier = std::nullopt, .enhanceLevel = e.enhanceLevel});
    p.setOpacity(1.0);
    if (e.count > 1) {
      drawLine(p, QRectF(r.left() + 3, r.bottom() - 15, r.width() - 6, 13), QString::number(e.count), 10, kText,
               Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
    }
    if (e.enhanceLevel > 0) {
      drawLine(p, QRectF(r.left() + 3, r.bottom() - 15, r.width() - 6, 13),
               QStringLiteral("+") + QString::number(e.enhanceLevel), 10, kGold, Qt::AlignRight | Qt::AlignVCenter,
               QFont::Bold);
    }
    if (offered) {
      p.setPen(Qt::NoPen);
      p.setBrush(kEmber);
      p.drawEllipse(QRectF(r.right() - 12, r.top() + 4, 8, 8));
    }
  }
  p.restore();
}

}  // namespace quill::client
