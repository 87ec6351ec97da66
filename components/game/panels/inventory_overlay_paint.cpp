#include "components/game/panels/inventory_overlay.h"


#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cctype>

#include "client/core/compact_number.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "client/ui/tooltip_event.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/gear_glyph_painter.h"
#include "components/game/panels/inventory_overlay_parts.h"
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
using namespace inventory_overlay_parts;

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

// A stat chip's value as shown in a box `width` wide: the first of its forms
// that fits on one line at `px`, else the last (which is then shrunk to fit).
QString statChipValueForm(const std::string& value, const std::vector<std::string>& forms, double width, double px) {
  if (forms.empty()) return QString::fromStdString(value);
  const QFontMetricsF metrics(theme::interfaceFont(px, QFont::Medium));
  for (const std::string& form : forms) {
    const QString text = QString::fromStdString(form);
    if (metrics.horizontalAdvance(text) <= width) return text;
  }
  return QString::fromStdString(forms.back());
}

// One of the details card's actions: its 18-pixel icon and its label. The
// primary action is filled gold; the others are outlined, red when they
// destroy, else in the card's gold-brown.
void actionButton(QPainter& p, const QRectF& r, const QString& label, char16_t glyph, bool primary,
                  bool destructive) {
  if (r.isEmpty()) return;
  const bool filled = primary && !destructive;
  const QColor tone = filled ? kHeaderStrip : (destructive ? kRed : kCardTitle);
  if (filled) {
    frameBox(p, r, kGold, kGold, 5);
  } else {
    frameBox(p, r, withAlpha(kButtonDark, 0.8), destructive ? withAlpha(kRed, 0.8) : kCellBorder, 5);
  }
  const double px = filled ? 13 : 12;
  const QFont font = theme::interfaceFont(px, filled ? QFont::DemiBold : QFont::Normal);
  const double textW = std::min(QFontMetricsF(font).horizontalAdvance(label) + 2, std::max(0.0, r.width() - 12 - 24));
  const double left = r.left() + std::max(6.0, (r.width() - 18 - 6 - textW) / 2);
  const QRectF icon(left, r.center().y() - 9, 18, 18);
  p.setFont(theme::iconFont(18));
  p.setPen(tone);
  p.drawText(icon, Qt::AlignCenter, QString(QChar(glyph)));
  drawLine(p, QRectF(icon.right() + 6, r.top(), std::max(0.0, r.right() - 6 - icon.right() - 6), r.height()), label,
           px, tone, Qt::AlignLeft | Qt::AlignVCenter, filled ? QFont::DemiBold : QFont::Normal);
}

bool holdsUnique(const sim::HeadlessInventoryEntry& e) {
  if (e.craft) return !e.craft->passives.empty();
  const sim::ItemData* def = sim::ItemImport::byId(e.itemClassId);
  return def != nullptr && def->unique;
}

}  // namespace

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
  // A docked bag has no line of its own: only a refusal shows at its foot.
  if (_ports.docked) return {};
  return "Drag to equip  ·  drag out of the panel to drop  ·  double-tap for details";
}

void InventoryOverlay::paintItemIcon(QPainter& p, const QRectF& box, const sim::HeadlessInventoryEntry& e,
                                     double opacity) {
  p.save();
  p.setOpacity(opacity);
  const std::int64_t art = e.artClassId();
  // The bag shows an item as every other screen does: its metal's picture
  // (the same cell the hero holds), its enhancement glow, the halo of a
  // crafted item with rites and a wand's element.
  BagItemIcon face = bagItemIcon(e);
  face.marks.materialTier = e.materialTier;
  if (e.craft) face.marks.unique = !e.craft->passives.empty();
  face.marks.phase = ItemSprites::pulsePhase(QDateTime::currentMSecsSinceEpoch());
  if (!ItemSprites::image(face.artClassId, face.marks.materialTier).isNull()) {
    ItemSprites::paint(p, box, face.artClassId, face.marks);
  } else if (const QImage* image = iconFor(art)) {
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
  // The item's icon fills the cell but for 3 pixels all round.
  const QRectF inner = c.rect.adjusted(3, 3, -3, -3);
  if (item) {
    paintItemIcon(p, inner, *item, carried ? 0.25 : 1.0);
    if (item->enhanceLevel > 0) {
      drawLine(p, QRectF(c.rect.left() + 3, c.rect.top() + 2, c.rect.width() - 6, c.rect.height() * 0.3),
               QStringLiteral("+") + QString::number(item->enhanceLevel), 10, kGold, Qt::AlignLeft | Qt::AlignTop,
               QFont::ExtraBold);
    }
    if (item->count > 1) {
      drawLine(p,
               QRectF(c.rect.left() + 2, c.rect.bottom() - c.rect.height() * 0.34, c.rect.width() - 5,
                      c.rect.height() * 0.32),
               QString::fromStdString(formatCompactCurrency(item->count)), 11, kText, Qt::AlignRight | Qt::AlignBottom,
               QFont::Bold);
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
  const double pad = l.frame.headerInset;
  const double iconSide = l.frame.iconSize;
  if (l.frame.twoLineHeader) {
    // The shield, the title and the close button on the first line; the
    // subtitle on up to two lines of its own below.
    const QRectF first(l.panel.left() + pad, l.panel.top() + kTwoLineHeaderTop, l.panel.width() - 2 * pad,
                       kTwoLineTitleLine);
    paintGearGlyph(p, QRectF(first.left(), first.center().y() - iconSide / 2, iconSide, iconSide),
                   GearGlyphKind::shield, kGold);
    const double titleLeft = first.left() + iconSide + 8;
    drawLine(p, QRectF(titleLeft, first.top(), std::max(0.0, l.close.left() - 8 - titleLeft), first.height()),
             headerTitle(), l.frame.titlePoints, kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
    p.setFont(theme::interfaceFont(11));
    p.setPen(kCardTitle);
    p.drawText(QRectF(first.left(), first.bottom(), first.width(), l.header - kTwoLineHeaderTop - first.height() - 4),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, headerSubtitle());
    frameBox(p, l.close, withAlpha(kButtonDark, 0.8), kCellBorder, 5);
    p.setFont(theme::iconFont(20));
    p.setPen(kLight);
    p.drawText(l.close, Qt::AlignCenter, QString(QChar(theme::icon::close)));
    return;
  }
  paintGearGlyph(p, QRectF(l.panel.left() + pad, l.panel.top() + (l.header - iconSide) / 2, iconSide, iconSide),
                 GearGlyphKind::shield, kGold);
  const double titleLeft = l.panel.left() + pad + iconSide + 10;
  const double titleW = l.close.left() - 8 - titleLeft;
  const QString title = headerTitle();
  const double titlePx = l.frame.titlePoints;
  QFont titleFont = theme::interfaceFont(titlePx, QFont::DemiBold);
  const double titleTextW = std::min(QFontMetricsF(titleFont).horizontalAdvance(title) + 4, titleW * 0.6);
  drawLine(p, QRectF(titleLeft, l.panel.top(), titleTextW, l.header), title, titlePx, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  const QString subtitle = headerSubtitle();
  drawLine(p, QRectF(titleLeft + titleTextW + 8, l.panel.top(), titleW - titleTextW - 8, l.header), subtitle, 10,
           kCardTitle);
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
  // A card's title row: the title, and at its right the trailing hint in its
  // own size and colour (none on a compact card).
  const auto card = [&](const QRectF& r, const std::string& name, const QString& trailing = {},
                        double trailingPx = 10, const QColor& trailingColor = kMuted) {
    if (r.isEmpty()) return;
    frameBox(p, r, withAlpha(kCellFill, 0.6), withAlpha(kCellBorder, 0.7), 6);
    // Inside a docked pane a card is its surface alone: no title row, no rule.
    if (docked) return;
    const QRectF head(r.left() + 8, r.top(), r.width() - 16, cardHead);
    const QString t = uiText(name).toUpper();
    const double titlePx = l.compact ? 12 : 13;
    const double tw =
        std::min(QFontMetricsF(theme::interfaceFont(titlePx)).horizontalAdvance(t) + 6, head.width() * 0.5);
    drawLine(p, QRectF(head.left(), head.top(), tw, head.height()), t, titlePx, kCardTitle);
    drawLine(p, QRectF(head.left() + tw + 8, head.top(), head.width() - tw - 8, head.height()), trailing, trailingPx,
             trailingColor, Qt::AlignRight | Qt::AlignVCenter);
    p.fillRect(QRectF(r.left() + 1, r.top() + cardHead, r.width() - 2, 1), withAlpha(kCellBorder, 0.5));
  };

  if (!stashMode && !chestMode) {
    card(l.gearCard, "Gear", l.compact ? QString() : uiText(_screen.gearHint()), 12, kGold);
  }
  card(l.bagCard, "Backpack", stashMode || chestMode || l.compact ? QString() : uiText(kBagHint), 10, kMuted);
  const auto badgeOf = [&](const QRectF& r, std::int64_t used, std::int64_t capacity) {
    if (r.isEmpty()) return;
    capacityBadge(p, QRectF(r.left() + r.width() * 0.45, r.top(), r.width() * 0.55 - 8, cardHead), used, capacity);
  };
  if (hero != nullptr && (stashMode || chestMode)) {
    badgeOf(l.bagCard, _screen.bagCount(), _screen.capacity());
  }
  if (stashMode) {
    card(l.stashCard, "Stash");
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
      default:
        // Every item a grid of four squares, a drink the consumables, a
        // cut stone the materials.
        p.setFont(theme::iconFont(13));
        p.setPen(tone);
        p.drawText(ic, Qt::AlignCenter,
                   QString(QChar(cat == sim::ItemCategory::consumables ? char16_t{0xE544}
                                 : cat == sim::ItemCategory::materials ? char16_t{0xEAD5}
                                                                       : char16_t{0xE9B0})));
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
      goldCoin(p, disc);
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
      // Shorter forms of the value, the longest first; the first that fits is shown.
      std::vector<std::string> forms = {};
    };
    const std::string hp = std::to_string(hero->hp) + "/" + std::to_string(hero->maxHp);
    const std::string mana = std::to_string(hero->mana) + "/" + std::to_string(hero->maxMana);
    const std::vector<Chip> chips = {
        {"Vitality", hp, false, L10n::tr(QStringLiteral("Vitality")) + QStringLiteral(" ") + QString::fromStdString(hp),
         {.glyph = 0xE87D, .color = QColor(0xD9, 0x67, 0x5E)},
         resourceLabelCandidates(hero->hp, hero->maxHp, {.separator = "/"})},
        {"Mana", mana, false, L10n::tr(QStringLiteral("Mana")) + QStringLiteral(" ") + QString::fromStdString(mana),
         {.glyph = 0xE798, .color = QColor(0x6E, 0x9B, 0xE0)},
         resourceLabelCandidates(hero->mana, hero->maxMana, {.separator = "/"})},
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
    const std::vector<std::vector<std::size_t>> rows =
        l.statsRow == StatsRow::singleRow    ? std::vector<std::vector<std::size_t>>{{0, 1, 2, 3, 4, 5}}
        : l.statsRow == StatsRow::vitalsOnly ? std::vector<std::vector<std::size_t>>{{0, 1, 2, 3}}
                                             : std::vector<std::vector<std::size_t>>{{0, 1, 2, 3}, {4, 5}};
    _layout.chipTips.clear();
    const double g = l.compact ? 4 : 8;
    const double iconSide = l.compact ? 14 : 13;
    const double ch = (l.stats.height() - static_cast<double>(rows.size() - 1) * g) / static_cast<double>(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const auto n = static_cast<double>(rows[row].size());
      const double cw = (l.stats.width() - (n - 1) * g) / n;
      for (std::size_t k = 0; k < rows[row].size(); ++k) {
        const Chip& chip = chips[rows[row][k]];
        const QRectF r(l.stats.left() + static_cast<double>(k) * (cw + g),
                       l.stats.top() + static_cast<double>(row) * (ch + g), cw, ch);
        frameBox(p, r, withAlpha(kCellFill, 0.7), chip.accent ? withAlpha(kGold, 0.6) : withAlpha(kCellBorder, 0.6), 5);
        // A chip without a tooltip of its own is told by its label.
        _layout.chipTips.emplace_back(r, chip.tip.isEmpty() ? L10n::tr(QString::fromStdString(chip.label)) : chip.tip);
        const QColor valueColor = chip.accent ? kGold : kText;
        // Texts are drawn whole: the value's first form that fits, else its
        // shortest shrunk to fit; the label shrunk to fit rather than cut.
        const auto value = [&](const QRectF& box, double px) {
          drawLine(p, box, statChipValueForm(chip.value, chip.forms, box.width(), px), px, valueColor,
                   Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium, 1);
        };
        if (l.compact) {
          // One line: the icon and the value; the label is the tooltip.
          const QRectF square(r.left() + 5, r.center().y() - iconSide / 2, iconSide, iconSide);
          paintIcon(chip.icon, square);
          value(QRectF(square.right() + 4, r.top(), std::max(0.0, r.right() - 5 - square.right() - 4), r.height()), 13);
        } else {
          const QRectF square(r.left() + 5, r.top() + 3 + (12 - iconSide) / 2, iconSide, iconSide);
          paintIcon(chip.icon, square);
          drawLine(p, QRectF(square.right() + 4, r.top() + 3, std::max(0.0, r.right() - 5 - square.right() - 4), 12),
                   uiText(chip.label), 10, QColor(0x8A, 0x7A, 0x66), Qt::AlignLeft | Qt::AlignVCenter, QFont::Normal, 1);
          value(QRectF(r.left() + 5, r.top() + 15, r.width() - 10, r.height() - 17), 16);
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
        paintStashExpand(p, uiText(sim::stashExpansionButtonLabel(*cost)), !stash->busy());
      }
    }
    if (!stash->activeTab()) {
      drawLine(p, QRectF(l.stashCard.left() + 10, l.stashCard.center().y() - 10, l.stashCard.width() - 20, 20),
               uiText(stash->busy() ? "Working..." : "The stash is not open"), 13, kMuted, Qt::AlignCenter);
    }
    paintStashBars(p);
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
  for (const Cell& c : l.cells) {
    // A bag row cut by the grid's foot shows only what lies inside the grid.
    const bool bag = c.source == InventorySource::inventory && !l.bagGrid.contains(c.rect);
    if (bag) {
      p.save();
      p.setClipRect(l.bagGrid.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    }
    paintCell(p, c);
    if (bag) p.restore();
  }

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
  // A small gold mosaic, then the kind.
  p.setFont(theme::iconFont(16));
  p.setPen(kGold);
  p.drawText(QRectF(l.card.left() + 12, l.card.top() + 10, 16, 16), Qt::AlignCenter, QString(QChar(kCardHeaderGlyph)));
  drawLine(p, QRectF(l.card.left() + 34, l.card.top(), l.card.width() - 80, 36),
           uiText(data->kindLabel) + (data->equipped ? QStringLiteral(" - ") + uiText("Equipped") : QString()), 13,
           kGold);
  p.setFont(theme::iconFont(18));
  p.setPen(kLight);
  p.drawText(l.cardClose, Qt::AlignCenter, QString(QChar(theme::icon::close)));
  const bool small = l.card.width() < 400 || height() < 500;
  const double icon = small ? 56 : 104;
  const double actionsTop = l.actions.empty() ? l.card.bottom() : l.actions.front().top() - 8;
  // The body between the header and the action bar, scrolled when it is taller.
  p.save();
  p.setClipRect(QRectF(l.card.left(), l.card.top() + 36, l.card.width(), actionsTop - l.card.top() - 36),
                Qt::IntersectClip);
  double y = l.card.top() + 36 + 14 - _detailsScroll;
  const QRectF plaque = l.cardIcon;
  frameBox(p, plaque, kCellFill, data->unique ? kUniqueBorder : kCellBorder, 6);
  sim::HeadlessInventoryEntry probe;
  probe.itemClassId = data->artClassId;
  paintItemIcon(p, plaque.adjusted(8, 8, -8, -8), probe, 1);
  const double nameLeft = plaque.right() + 14;
  const double nameW = l.card.right() - 14 - nameLeft;
  drawLine(p, QRectF(nameLeft, y, nameW, small ? 24 : 32), QString::fromStdString(data->name), small ? 18 : 26,
           data->unique ? QColor(0x6A, 0xF2, 0xB0) : kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold, 11);
  if (data->unique) {
    drawLine(p, l.cardUniqueLabel, uiText("Unique item"), 14, QColor(0xE4, 0x7A, 0xA8),
             Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  }
  if (data->boundAccountName && !data->boundAccountName->empty()) {
    drawLine(p, l.cardBoundName,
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
  // Each shard's blessing, or an open socket, on a violet banner.
  const double bannerH = small ? 52 : 62;
  for (const ShardPassiveDisplay& passive : data->passiveLines) {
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
  std::vector<ItemStatLine> chips = data->statLines;
  chips.insert(chips.end(), data->comparisonLines.begin(), data->comparisonLines.end());
  if (const QRectF line = noStatsLineRect(); !line.isEmpty()) drawLine(p, line, uiText("No combat stats"), 13, kMuted);
  std::vector<QString> values;
  for (const ItemStatLine& line : chips) values.push_back(uiText(line.value));
  const std::vector<QRectF> places = cardChipRects(values, l.card.width() - 28, chipW, chipH);
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const ItemStatLine& line = chips[i];
    const QRectF r = places[i].translated(l.card.left() + 14, y);
    frameBox(p, r, withAlpha(kCellFill, 0.7), line.accent ? withAlpha(kGold, 0.6) : withAlpha(kCellBorder, 0.6), 5);
    drawLine(p, QRectF(r.left() + 7, r.top() + 2, r.width() - 14, chipH * 0.35), uiText(line.label), 10, kMuted);
    drawLine(p, QRectF(r.left() + 7, r.top() + chipH * 0.38, r.width() - 14, chipH * 0.58), uiText(line.value),
             small ? 13 : 16, line.accent ? kGold : kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
  }
  if (!chips.empty()) y += places.back().top() + chipH + 10;
  // Each ability on a plum card of its own, as wide as the card's body, its
  // text wrapped over as many lines as it takes.
  const double abilityH = small ? 40 : 50;
  const QFont italic = abilityCardFont(small);
  const double lineGap = QFontMetricsF(italic).lineSpacing();
  for (const auto& [text, r] : l.abilityCards) {
    const double textW = l.card.width() - 28 - 44;
    const std::vector<QString> lines = abilityCardLines(uiText(text), textW, small);
    frameBox(p, r, QColor(0x28, 0x15, 0x22, 0x33), withAlpha(kUniqueBorder, 0.85), 6);
    const QColor pink(0xF2, 0xA0, 0xBA);
    sparkle(p, QPointF(r.left() + 19, r.center().y()), small ? 7 : 9, pink);
    drawLine(p, QRectF(r.left() + 36, r.top() + 3, textW, abilityH * 0.32), uiText("EPIC UNIQUE ABILITY"), 9, kMuted);
    p.setFont(italic);
    p.setPen(pink);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      p.drawText(QRectF(r.left() + 36, r.top() + abilityH * 0.34 + static_cast<double>(i) * lineGap, textW,
                        abilityH * 0.62),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }
  }
  p.restore();
  if (!l.actions.empty()) {
    p.fillRect(QRectF(l.card.left(), actionsTop, l.card.width(), l.card.bottom() - actionsTop), kHeaderStrip);
    p.fillRect(QRectF(l.card.left(), actionsTop, l.card.width(), 1), withAlpha(kGold, 0.5));
    const std::vector<ItemDetailsAction> actions = shownActions();
    for (std::size_t i = 0; i < actions.size() && i < l.actions.size(); ++i) {
      actionButton(p, l.actions[i], uiText(actions[i].label), itemActionGlyph(actions[i].icon), actions[i].primary,
                   actions[i].destructive);
    }
  }
  p.restore();
  // The frame last, over the header and action strips.
  p.setPen(QPen(border, data->unique ? 2.5 : 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(l.card.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
}

void InventoryOverlay::paintSlider(QPainter& p) {
  paintAmountSlider(p, QRectF(rect()), _layout.slider, _slider);
}

void InventoryOverlay::paintEvent(QPaintEvent*) {
  relayout();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (!_ports.docked) p.fillRect(rect(), QColor(0x0C, 0x09, 0x08, 0xCC));
  paintPanel(p);
  paintDetails(p);
  paintSlider(p);
  paintGoldDialog(p);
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
