/*
 * Draws the forge screens' tabs, chips, tiles, cost lists and buttons, counts held items and eases
 * the tiles' fills. The paint methods keep nothing between frames; only the fill tweens do. A
 * screen asks those for an amount from 0 to 1 and hands it to a paint call, where it decides how
 * strongly the chosen colour shows. Cost lines take their materials from the forge texts and their
 * held counts from a callback.
 */
#include "components/game/forge/forge_view_blocks.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "client/ui/theme.h"
#include "components/game/items/currency_labels.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/panel_phrase.h"
#include "imports/item_display.h"
#include "sim/forge/forge_crafting.h"
#include "sim/map/floor_ids.h"

namespace quill::client {
namespace {

using namespace panel_paint;

const QColor kChosenFill{0x3A, 0x2E, 0x24};
const QColor kFill{0x2A, 0x21, 0x1B};
const QColor kRule{0x6B, 0x53, 0x40};
const QColor kChosen{0xD4, 0xA8, 0x4B};
const QColor kStrong{0xED, 0xE3, 0xD0};
const QColor kMutedText{0x8A, 0x7A, 0x66};
const QColor kHintText{0xC4, 0xB4, 0x9A};
const QColor kShort{0xC4, 0x5C, 0x5C};
const QColor kAction{0xB8, 0x43, 0x1B};

// The cost block's height() and paint() share these row heights, so the room a screen reserves
// matches the rows drawn.
constexpr double kGoldLine = 22;
constexpr double kItemRow = 24;
constexpr double kTallyWidth = 72;

QString forgeQ(const std::string& text) { return QString::fromStdString(text); }

// A name on at most two lines: the first as full as its words allow, the
// second holding the rest (cut with an ellipsis where it is too long).
std::vector<QString> twoLines(const QString& text, double width, double px) {
  // Measured in normal weight, as the look chip draws its names, so the break falls where the
  // drawn line would run out of room.
  QFont font = theme::interfaceFont(static_cast<int>(px), QFont::Normal);
  const QFontMetricsF metrics(font);
  const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
  QString first;
  qsizetype i = 0;
  for (; i < words.size(); ++i) {
    const QString next = first.isEmpty() ? words[i] : first + u' ' + words[i];
    // The first word is taken even when it is wider than the line; otherwise the first line would
    // stay empty and the whole name would land on the second.
    if (!first.isEmpty() && metrics.horizontalAdvance(next) > width) break;
    first = next;
  }
  std::vector<QString> out{first};
  // With room for two words, "Ring of Lasting Life" gives "Ring of" and "Lasting Life". A name
  // that fits, or an empty text, gives a single line.
  if (i < words.size()) out.push_back(words.mid(i).join(u' '));
  return out;
}

}  // namespace

std::int64_t forgeHeld(const std::vector<sim::HeadlessInventoryEntry>& bag, std::int64_t itemClassId) {
  std::int64_t n = 0;
  for (const sim::HeadlessInventoryEntry& e : bag) {
    // A row counts as at least one piece even when its count is 0 or less: rows of 0 and 5 make 6.
    if (e.itemClassId == itemClassId) n += std::max<std::int64_t>(1, e.count);
  }
  return n;
}

double ForgeFillTweens::at(const std::string& key, bool selected, std::int64_t nowMs) {
  const double aim = selected ? 1.0 : 0.0;
  // try_emplace builds a tween only for a new key and starts it at its aim, so a first sight does
  // not animate. Entries stay in the map, so a tile that leaves the screen and returns goes on
  // from its old tween.
  ForgeTween& t = _tweens.try_emplace(key, kTurnMs, aim).first->second;
  t.aim(aim, nowMs);
  return t.at(nowMs);
}

// This looks at every key ever asked for, so a tile no longer drawn still counts until its turn is
// over. A tween whose aim never changed reports no motion, since its value already equals its aim.
bool ForgeFillTweens::moving(std::int64_t nowMs) const {
  return std::any_of(_tweens.begin(), _tweens.end(), [nowMs](const auto& t) { return t.second.moving(nowMs); });
}

QColor forgeChoiceFill(double chosen) {
  const double k = std::clamp(chosen, 0.0, 1.0);
  // Each channel is mixed on its own and rounded to the nearest whole value: green runs from 33 to
  // 46, so halfway it is 39.5 and becomes 40.
  const auto mix = [k](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * k)); };
  return {mix(kFill.red(), kChosenFill.red()), mix(kFill.green(), kChosenFill.green()),
          mix(kFill.blue(), kChosenFill.blue())};
}

std::vector<QRectF> ForgeTabStrip::cells(const QRectF& bar, std::size_t count) {
  std::vector<QRectF> out;
  // Without tabs there is nothing to lay out, and the width must not be divided by zero.
  if (count == 0) return out;
  const double w = bar.width() / static_cast<double>(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The height is kHeight whatever the bar's own height is, the same as the strip paint() fills,
    // so a tap tested against these boxes matches what is seen. A bar 300 wide with three tabs
    // gives cells at 0, 100 and 200 from its left.
    out.emplace_back(bar.left() + w * static_cast<double>(i), bar.top(), w, kHeight);
  }
  return out;
}

void ForgeTabStrip::paint(QPainter& p, const QRectF& bar, const std::vector<QString>& captions, std::size_t selected,
                          const std::vector<double>& fill) {
  const QRectF strip(bar.left(), bar.top(), bar.width(), kHeight);
  p.fillRect(strip, kHeaderStrip);
  const std::vector<QRectF> cell = cells(bar, captions.size());
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const bool on = i == selected;
    // A cell without an entry in `fill` shows its final state at once, so a caller that does not
    // animate may pass an empty list.
    const double k = i < fill.size() ? fill[i] : (on ? 1.0 : 0.0);
    // The plain cell keeps the bar's own dark; the chosen one fades in its fill.
    QColor f = kChosenFill;
    f.setAlphaF(static_cast<float>(std::clamp(k, 0.0, 1.0)));
    p.fillRect(cell[i], f);
    drawLine(p, cell[i].adjusted(6, 0, -6, -2), captions[i], 13, on ? kChosen : kHintText, Qt::AlignCenter,
             on ? QFont::DemiBold : QFont::Normal, 8);
    // The gold bar takes the lowest 2 of the cell, which the caption's box above leaves free.
    if (on) p.fillRect(QRectF(cell[i].left(), cell[i].bottom() - 2, cell[i].width(), 2), kChosen);
  }
  // The rule begins at the strip's bottom edge, so the whole strip takes one unit more than
  // kHeight; content below should start after it.
  p.fillRect(QRectF(strip.left(), strip.bottom(), strip.width(), 1), kRule);
}

QString ForgeLookChip::statText(std::int64_t classId, bool forged) {
  return forgeQ(forged ? ForgeCraftingUi::forgedStatRange(classId) : ForgeCraftingUi::baseStatLabel(classId));
}

void ForgeLookChip::paint(QPainter& p, const QRectF& chip, std::int64_t classId, bool selected, bool forged,
                          double fill) {
  // A negative fill means the caller does not animate, and the fill then follows `selected`. The
  // frame and the text colours switch at once in either case; only the fill eases.
  frameBox(p, chip, forgeChoiceFill(fill < 0 ? (selected ? 1.0 : 0.0) : fill), selected ? kChosen : kRule, 6,
           selected ? 1.5 : 1);
  const double icon = 36;
  // A base item for a forging shows no unique halo; a unique look shows what its class says.
  ItemSprites::paint(p, QRectF(chip.center().x() - icon / 2, chip.top() + 4, icon, icon), classId,
                     forged ? ItemIconMarks{.unique = false} : ItemIconMarks{});
  const QString name = forgeQ(sim::ItemDisplay::nameForId(classId));
  const auto lines = twoLines(name, chip.width() - 8, 10);
  // The first name line starts 41 below the chip's top and the second 53 below. A third would
  // start at 65, where the stat line of a chip 80 high stands, so twoLines() must not return more
  // than two.
  double y = chip.top() + 4 + icon + 1;
  for (const QString& line : lines) {
    drawLine(p, QRectF(chip.left() + 4, y, chip.width() - 8, 13), line, 10, selected ? kChosen : kStrong,
             Qt::AlignCenter, QFont::Normal, 10);
    y += 12;
  }
  const QString stat = statText(classId, forged);
  if (!stat.isEmpty()) {
    drawLine(p, QRectF(chip.left() + 4, chip.bottom() - 15, chip.width() - 8, 13), stat, 10, kHintText,
             Qt::AlignCenter, QFont::Normal, 10);
  }
}

void ForgeSelectTile::paint(QPainter& p, const QRectF& tile, const Look& look) {
  frameBox(p, tile, forgeChoiceFill(look.fill < 0 ? (look.selected ? 1.0 : 0.0) : look.fill),
           look.selected ? kChosen : kRule, 6, look.selected ? 1.5 : 1);
  p.save();
  // Set after the frame is painted, so the frame keeps its full strength. It multiplies the
  // painter's opacity to respect a fade already under way: 0.5 becomes 0.225.
  if (look.dimmed) p.setOpacity(p.opacity() * 0.45);
  // The margin that centres the icon vertically is also used left and right of it: a tile 50 high
  // with an icon of 32 has a pad of 9, and its text starts 50 from the left.
  const double pad = (tile.height() - look.iconSize) / 2;
  // Without an icon its room stays empty, so titles in a column still line up.
  if (look.iconClassId > 0) {
    ItemSprites::paint(p, QRectF(tile.left() + pad, tile.top() + pad, look.iconSize, look.iconSize), look.iconClassId,
                       look.marks);
  }
  const double textLeft = tile.left() + look.iconSize + 2 * pad;
  const double textW = tile.right() - textLeft - 6;
  drawLine(p, QRectF(textLeft, tile.top() + 5, textW, 20), look.title, 13, look.selected ? kChosen : kStrong,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  drawLine(p, QRectF(textLeft, tile.top() + 26, textW, 18), look.subtitle, 11, look.subtitleColor);
  p.restore();
}

std::string ForgeKnownRiteTile::title(std::int64_t recipeId) {
  return phrase("{rite} (tier {tier})", {{"rite", ForgeCraftingUi::passiveTitle(recipeId)},
                                         {"tier", std::to_string(sim::ForgeCrafting::riteGearGroup(recipeId))}});
}

std::string ForgeKnownRiteTile::subtitle(std::int64_t recipeId) {
  return phrase("{effect} · {land} rite", {{"effect", ForgeCraftingUi::passiveDescription(recipeId)},
                                          {"land", phrase(sim::ForgeCrafting::riteLand(recipeId).name)}});
}

void ForgeKnownRiteTile::paint(QPainter& p, const QRectF& tile, std::int64_t recipeId) {
  // The recipe's id serves as the icon's class id too. Selection and fill keep their defaults,
  // which gives the plain fill and frame.
  ForgeSelectTile::paint(p, tile,
                         {.iconClassId = recipeId, .iconSize = 32, .title = forgeQ(title(recipeId)),
                          .subtitle = forgeQ(subtitle(recipeId)), .subtitleColor = kHintText});
}

QImage ForgeKnownRiteTile::picture(std::int64_t recipeId, double width, double scale) {
  // Rounded up so that a fractional size loses no edge: at a scale of 1.25 the height of 50
  // becomes 62.5 and the image 63 pixels high.
  QImage image(QSize(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(kHeight * scale))),
               QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(scale, scale);
  // The painter is already scaled, so the box is in unscaled units. The half unit on each side
  // leaves room for a frame line centred on the box's border.
  paint(p, QRectF(0.5, 0.5, width - 1, kHeight - 1), recipeId);
  return image;
}

double ForgeCostBlock::height(const sim::ForgeCost& cost, double /*width*/) {
  // Rows do not wrap, so the width has no influence. Three materials take 22 + 3 × 24 = 94.
  return kGoldLine + static_cast<double>(ForgeCraftingUi::costItems(cost).size()) * kItemRow;
}

double ForgeCostBlock::paint(QPainter& p, const QRectF& box, const sim::ForgeCost& cost, std::int64_t gold,
                             const std::function<std::int64_t(std::int64_t)>& held) {
  // The gold line stands even when the action costs no gold.
  const AmountStyle style{.px = 14, .color = gold < cost.gold() ? kShort : kStrong, .weight = QFont::Medium,
                          .tabular = true};
  const QString amount = forgeQ(formatExactCurrency(cost.gold()));
  const QRectF goldRow(box.left(), box.top(), box.width(), kGoldLine);
  GoldAmountLabel::paint(p, goldRow, amount, style, 14, Qt::AlignLeft);
  // Measured with the style and coin size used for painting, so the text after it clears the
  // amount by 8 however many digits the cost has.
  const double after = GoldAmountLabel::width(amount, style, 14) + 8;
  drawLine(p, goldRow.adjusted(after, 0, 0, 0),
           forgeQ(phrase("(you have {gold})", {{"gold", formatCompactCurrency(gold)}})), 12, kHintText);
  // Then one line per material: its icon, its name and held / needed.
  double y = box.top() + kGoldLine;
  for (const auto& [count, itemId] : ForgeCraftingUi::costItems(cost)) {
    ItemSprites::paint(p, QRectF(box.left(), y + 1, 22, 22), itemId);
    // Calling an empty std::function would throw, so without a callback every material reads as 0
    // held.
    const std::int64_t have = held ? held(itemId) : 0;
    const QString tally = QString::number(have) + QStringLiteral(" / ") + QString::number(count);
    // Boxes narrower than 216 give the tally a third of their width: at 150 it gets 50, which
    // leaves 66 for the name.
    const double tallyW = std::min(kTallyWidth, box.width() / 3);
    const QRectF nameBox(box.left() + 28, y, box.width() - 28 - tallyW - 6, kItemRow);
    // A long name is cut with an ellipsis rather than shrunk.
    drawLine(p, nameBox, forgeQ(ForgeCraftingUi::itemName(itemId)), 12, kStrong, Qt::AlignLeft | Qt::AlignVCenter,
             QFont::Normal, 12);
    drawLine(p, QRectF(box.right() - tallyW, y, tallyW, kItemRow), tally, 12, have >= count ? kStrong : kShort,
             Qt::AlignRight | Qt::AlignVCenter);
    y += kItemRow;
  }
  return height(cost, box.width());
}

void ForgeActionButton::paint(QPainter& p, const QRectF& r, const QString& label, bool enabled) {
  frameBox(p, r, enabled ? kAction : kFill, enabled ? kChosen : kRule, 6, enabled ? 1.5 : 1);
  const QColor ink = enabled ? QColor(Qt::white) : kMutedText;
  // The flame before the label.
  const double labelW = QFontMetricsF(theme::interfaceFont(14, QFont::Medium)).horizontalAdvance(label);
  // The label is centred in a box shifted 11 to the right, which makes room for the flame on its
  // left. The cap on the label's width keeps the flame's base at least 6 from the button's left
  // edge when the label is too long.
  const QPointF base(r.center().x() - std::min(labelW, r.width() - 40) / 2 - 14, r.center().y() + 7);
  QPainterPath flame;
  flame.moveTo(base + QPointF(-6, 0));
  flame.quadTo(base + QPointF(-7, -8), base + QPointF(0, -14));
  flame.quadTo(base + QPointF(7, -8), base + QPointF(6, 0));
  flame.closeSubpath();
  // Pen and brush are changed for the flame only; the restore gives the caller's back before the
  // label is drawn.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPath(flame);
  p.restore();
  drawLine(p, r.adjusted(28, 0, -6, 0), label, 14, ink, Qt::AlignCenter, QFont::Medium);
}

}  // namespace quill::client
