/*
 * Lays out and paints the crucible column of the forge screen: a basin of slots, a card below it
 * that depends on the state, and a footer fixed at the column's foot. Layout and painting share
 * one pass: named rectangles go into the frame's keys and click areas into its hits whether or not
 * a painter is set, and drawing happens only when one is. buildCrucible leads, passing x, y and
 * width to a card builder and adding the height it returns to its running y. The sum becomes
 * _crucibleContent, which limits the scroll of a later pass. Clicks change _state, and the next
 * pass reads the result back from there.
 */
#include "components/game/forge/holy_forge_screen_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/forge/holy_forge_paint.h"
#include "components/game/forge/forge_effects_paint.h"
#include "components/game/forge/forge_view_blocks.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/panel_phrase.h"
#include "imports/item_balance.h"
#include "imports/item_display.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/gear_rules.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

using namespace panel_paint;

namespace {

using namespace holy_forge_paint;

// Measures with the default font family, and the cast cuts px to a whole number, so 12.9 measures
// as 12. Pass the size and weight the text will be drawn with, or the wrapping and chip widths
// worked out from it won't match the drawn text.
double holyForgeTextWidth(const QString& text, double px, int weight = QFont::Normal) {
  QFont font;
  font.setPixelSize(static_cast<int>(px));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return QFontMetricsF(font).horizontalAdvance(text);
}

// Lines of `text` that fit `width` at `px`, at most `maxLines` (the last cut).
std::vector<QString> holyForgeWrapped(const QString& text, double width, double px, int maxLines = 3) {
  // Greedy wrapping: each word joins the current line unless that makes it wider than `width`.
  // Runs of spaces collapse to one because empty parts are skipped, and empty text gives an empty
  // vector, which callers must allow for when they turn the line count into a height.
  std::vector<QString> out;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    const QString next = line.isEmpty() ? word : line + u' ' + word;
    // The check for an empty line lets a single word wider than `width` stand on a line of its own
    // and run over, instead of pushing an empty line ahead of it.
    if (!line.isEmpty() && holyForgeTextWidth(next, px) > width) {
      out.push_back(line);
      line = word;
    } else {
      line = next;
    }
  }
  if (!line.isEmpty()) out.push_back(line);
  // Lines past the limit are dropped whole, with no ellipsis: five lines with maxLines 3 keep the
  // first three.
  if (static_cast<int>(out.size()) > maxLines) out.resize(static_cast<std::size_t>(maxLines));
  return out;
}

// Gives the English source text of a title. Callers pass it through uiText before drawing, so this
// function stays free of any display language.
std::string holyForgeRecipeTitle(sim::HolyForgeRecipeId id) {
  switch (id) {
    case sim::HolyForgeRecipeId::shardSocketing:
      return "Elemental Binding";
    case sim::HolyForgeRecipeId::lifeRingFusion:
      return "Ring Communion";
    case sim::HolyForgeRecipeId::tempering:
      return "Tempering";
    case sim::HolyForgeRecipeId::soulTempering:
      return "Soul Tempering";
    case sim::HolyForgeRecipeId::reforge:
      return "Reforging";
    case sim::HolyForgeRecipeId::soulReforge:
      return "Soul Reforging";
    case sim::HolyForgeRecipeId::soulSocket:
      return "Soul Socket";
    case sim::HolyForgeRecipeId::elementalAttunement:
      return "Elemental Attunement";
    case sim::HolyForgeRecipeId::sigilBinding:
      return "Sigil Binding";
  }
  // Reached only by a value that matches none of the cases, so the function returns a title for
  // any input.
  return "Tempering";
}

// Works in two steps: the known recipes are reduced to a set of class keys, then the full class
// list is filtered by that set. Each class therefore appears once however many of its recipes are
// known, and the order is that of ForgeCraftClass::values(), not that of the recipes. An empty
// codex normally gives an empty list.
std::vector<const sim::ForgeCraftClass*> holyForgeLearnedClasses(const std::set<std::int64_t>& codex) {
  std::set<std::string_view> keys;
  for (const std::int64_t id : sim::ForgeCrafting::baseRecipeIds()) {
    if (!sim::ForgeCrafting::knowsRecipe(codex, id)) continue;
    if (const sim::ForgeCraftClass* c = sim::ForgeCrafting::craftClassOfRecipe(id)) keys.insert(c->key);
  }
  std::vector<const sim::ForgeCraftClass*> out;
  // Must bind by reference: the address of c is returned to the caller, and the address of a loop
  // copy would dangle.
  for (const sim::ForgeCraftClass& c : sim::ForgeCraftClass::values()) {
    if (keys.count(c.key) != 0) out.push_back(&c);
  }
  return out;
}

// Forms part of the chip's key in the frame, while the function below gives the text shown. The
// two differ for `armor`, whose key is "armor" and whose label is "Medium". Any value other than
// light or armor counts as heavy in both, so callers pass just those three weights.
const char* holyForgeWeightKey(sim::ArmorSubclass w) {
  return w == sim::ArmorSubclass::light ? "light" : w == sim::ArmorSubclass::armor ? "armor" : "heavy";
}
const char* holyForgeWeightLabel(sim::ArmorSubclass w) {
  return w == sim::ArmorSubclass::light ? "Light" : w == sim::ArmorSubclass::armor ? "Medium" : "Heavy";
}

}  // namespace

// Runs top to bottom with y as the cursor: heading, basin, card, last answer, toast. It then
// measures the content, trims the click areas to the visible part, settles the two child widgets
// and adds the footer. The order matters, since the trimming must see all the scrolled hits and
// none of the footer's.
void HolyForgeScreenView::buildCrucible(Frame& f, const QRectF& column) {
  QPainter* p = f.p;
  const std::vector<HolyForgePanelState::Entry> entries = _state->entries();
  const bool busy = _state->busy();
  const CruciblePreview preview = _state->preview();
  // Left empty while busy, so that a running forging goes to the omen card and its fire, never to
  // the craft card.
  std::optional<ForgeCrucibleForging> forging = busy ? std::nullopt : _state->forging();
  // The footer stays at the column's foot; the rest scrolls above it.
  const double footerH = column.width() >= 420 ? 48 : 92;
  // Leaves out the footer and a gap of 4: a column 500 wide and 600 high gives a view 548 high,
  // while one 400 wide gives 504, because the narrow footer has two rows.
  const QRectF view(column.left(), column.top(), column.width(), column.height() - footerH - 4);
  f.view = view;
  f.keys["holy-forge-crucible"] = view;
  // The content height comes from an earlier pass, as this one has not been laid out yet. With 700
  // of content and a view of 548 the scroll stops at 152. When the content shrinks, the limit
  // follows one pass later.
  const double maxScroll = std::max(0.0, _crucibleContent - view.height());
  _scroll = std::clamp(_scroll, 0.0, std::max(0.0, maxScroll));
  // Starting above the view by the scroll amount puts everything below in scrolled coordinates, so
  // no later step has to subtract the scroll itself.
  double y = view.top() - _scroll;
  const double x = view.left();
  const double w = view.width();
  if (p != nullptr) {
    // Paired with the restore after the scrolled part. The clip has to be gone before the footer
    // is painted, because the footer lies outside the view.
    p->save();
    p->setClipRect(view);
  }
  // Marks where this column's scrolled hits begin, so that the trimming further down leaves alone
  // the hits that were already in the frame.
  const std::size_t hitsBefore = f.hits.size();
  // The heading with the crucible's fill.
  if (p != nullptr) {
    p->setPen(Qt::NoPen);
    p->setBrush(kGold);
    p->drawEllipse(QPointF(x + 4, y + 10), 3, 3);
    drawLine(*p, QRectF(x + 12, y, 200, 20), uiText("CRUCIBLE"), 12, kCardTitle, Qt::AlignLeft | Qt::AlignVCenter,
             QFont::Bold);
    drawLine(*p, QRectF(x + w - 120, y, 120, 20),
             QString::number(entries.size()) + QStringLiteral(" / ") + QString::number(HolyForgePanelState::kCapacity),
             12, kMuted, Qt::AlignRight | Qt::AlignVCenter);
  }
  f.keys["holy-forge-capacity"] = QRectF(x + w - 120, y, 120, 20);
  y += 26;
  // The basin: three rows of four, glowing with what the forge sees.
  // The slots follow the column's width alone: a card below the basin (a
  // forging's, however tall) scrolls with the column rather than shrinking them.
  const double slot = std::min(72.0, (w - 24) / 4);
  // Four slots and three gaps of 8. At a width of 400, (400 - 24) / 4 is 94, capped to 72, so the
  // basin's grid is 312 wide and starts 44 in from the left. At 280 the slots shrink to 64.
  const double basinW = 4 * slot + 3 * 8;
  const double left = x + (w - basinW) / 2;
  const QRectF basin(left - 10, y, basinW + 20, 3 * slot + 2 * 8 + 20);
  // Stores just the visible part, so a basin scrolled out of the column leaves an empty rectangle
  // here.
  f.basin = basin.intersected(view);
  // A blocked match lights the basin just as a ready one does: the glow says that the offering is
  // recognised, not that it can be kindled.
  const bool lit = busy || (forging && forging->ready()) || preview.omen == CrucibleOmen::ready ||
                   preview.omen == CrucibleOmen::blocked;
  // The tests run from strongest to weakest. Busy has to come first because `lit` includes it and
  // would otherwise cap it at 0.75.
  const double intensity = busy ? 1.0 : lit ? 0.75 : !entries.empty() ? 0.3 : 0.12;
  // The remainder runs from 0 to 2 and is folded into a rise and a fall, so a full breath takes
  // 3600 ms. At 2700 ms the phase is 1.5 and t is 0.5, on the way down.
  const double phase = std::fmod(static_cast<double>(holyForgeNowMs() - _flameStartMs) / 1800.0, 2.0);
  const double t = phase <= 1 ? phase : 2 - phase;
  // The cosine slows the pulse near both ends, so it turns round smoothly. The plain t is kept as
  // well, for the kindle button's halo.
  const double ease = 0.5 - 0.5 * std::cos(std::numbers::pi * t);
  // The basin glides to each new glow over 400 ms rather than jumping.
  const std::int64_t now = holyForgeNowMs();
  // The new target is set before the value is read, both with the same `now`. The breathing takes
  // off at most 18 percent: an intensity of 0.75 moves between 0.615 and 0.75. This runs without a
  // painter too, so the glow keeps its course in layout passes.
  _basinGlow.aim(std::clamp(intensity * (0.82 + 0.18 * ease), 0.0, 1.0), now);
  const double glow = _basinGlow.at(now);
  if (p != nullptr) {
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(kHolyForgeEmber, 0.28 * glow));
    p->drawRoundedRect(basin.adjusted(-6, -6, 6, 6), 16, 16);
    // The colour parts are fractions and must stay between 0 and 1. At a glow of 1 the floor is
    // 0.655, 0.14 and 0.07, and the border is 0.8, 0.5 and 0.25, so there is little room to raise
    // the factors.
    const QColor floor = QColor::fromRgbF(static_cast<float>(0.06 + 0.7 * 0.85 * glow), static_cast<float>(0.04 + 0.1 * glow),
                                          static_cast<float>(0.03 + 0.04 * glow));
    frameBox(*p, basin, floor.darker(130), QColor::fromRgbF(static_cast<float>(0.23 + 0.57 * glow),
                                                            static_cast<float>(0.16 + 0.34 * glow),
                                                            static_cast<float>(0.1 + 0.15 * glow)),
             12, 1.5);
  }
  const auto* bag = _state->bag();
  for (std::size_t i = 0; i < HolyForgePanelState::kCapacity; ++i) {
    // The integer division gives the row and must happen before the cast to double. Index 6 lands
    // in column 2 of row 1, which with slots of 72 is 160 right of `left` and 80 below the first
    // row.
    const QRectF r(left + static_cast<double>(i % 4) * (slot + 8), y + 10 + static_cast<double>(i / 4) * (slot + 8),
                   slot, slot);
    // Recorded for empty slots as well, so each position can be found by its number whatever the
    // crucible holds.
    f.keys["holy-forge-slot-" + std::to_string(i)] = r;
    const bool filled = i < entries.size();
    if (p != nullptr) {
      if (!filled) {
        frameBox(*p, r, withAlpha(kCellFill, 0.7), withAlpha(kCellBorder, 0.5), 6);
        const double d = slot * 0.08;
        QPolygonF diamond({r.center() + QPointF(0, -d), r.center() + QPointF(d, 0), r.center() + QPointF(0, d),
                           r.center() + QPointF(-d, 0)});
        p->setPen(QPen(withAlpha(kCellBorder, 0.8), 1));
        p->setBrush(Qt::NoBrush);
        p->drawPolygon(diamond);
      } else {
        const bool high = lit;
        if (high) {
          p->setPen(Qt::NoPen);
          p->setBrush(withAlpha(kHolyForgeGold, 0.18));
          // Painted before the slot's own box, so that only a rim of 3 pixels shows round it.
          p->drawRoundedRect(r.adjusted(-3, -3, 3, 3), 8, 8);
        }
        frameBox(*p, r, kCellFill, high ? kHolyForgeGold : kHolyForgeEmber, 6, high ? 2 : 1);
      }
    }
    // An empty slot ends here. Going on would read past the end of `entries`.
    if (!filled) continue;
    const HolyForgePanelState::Entry& e = entries[i];
    const double inset = slot * 0.14;
    if (p != nullptr) {
      ItemSprites::paint(*p, r.adjusted(inset, inset, -inset, -inset), e.itemClassId,
                         ItemIconMarks{.materialTier = std::nullopt, .enhanceLevel = e.enhanceLevel});
      // The label grows with the slot but never falls below 9: a slot of 72 gives 12.24, and one
      // of 50 would give 8.5 and is raised to 9.
      const double label = std::max(9.0, slot * 0.17);
      // Tests the stack size but prints the count, so a stackable item with one piece in the
      // crucible still shows its 1. The count sits at the left and the enhance level at the right,
      // so both fit on the same line.
      if (e.stack > 1) {
        drawLine(*p, QRectF(r.left() + 3, r.bottom() - label - 4, r.width() - 6, label + 2), QString::number(e.count),
                 label, kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
      }
      if (e.enhanceLevel > 0) {
        drawLine(*p, QRectF(r.left() + 3, r.bottom() - label - 4, r.width() - 6, label + 2),
                 QStringLiteral("+") + QString::number(e.enhanceLevel), label, kGold,
                 Qt::AlignRight | Qt::AlignVCenter, QFont::Bold);
      }
    }
    // No hits are added during a forging, so the offering can't be clicked or dragged back out
    // while it burns.
    if (busy) continue;
    // A copy is needed: the handlers below outlive this method's `entries`, and a reference into
    // them would dangle.
    const std::string id = e.id;
    const std::string name =
        bag != nullptr ? sim::ItemDisplay::nameForId(e.itemClassId, e.enhanceLevel) : std::string();
    const std::string tip = e.count < 2 ? phrase("Return {item} to satchel", {{"item", name}})
                                        : phrase("Return one {item} · hold for all · drag for an amount",
                                                 {{"item", name}});
    // A click returns one piece. The second handler, which removes the whole entry, exists from a
    // count of 2 upwards, the same limit at which the tip changes to offer it.
    f.hits.push_back({r, GameSfx::withClick([this, id] { _state->returnOne(id); }),
                      e.count >= 2 ? std::function<void()>([this, id] { _state->removeFromCrucible(id); }) : nullptr,
                      Drag{e.itemClassId, true, id}, tip});
  }
  y = basin.bottom() + 14;
  // The omen card, or the craft card of a forging.
  if (forging && !busy && !(preview.omen == CrucibleOmen::cold)) {
    // Once the offering is used up, the answer of the last rite takes the place of the craft card.
    // As soon as something is laid in again the craft card returns and the answer moves to its own
    // card below.
    if (!(_state->outcome() && entries.empty())) {
      y += buildCraftCard(f, x, y, w, *forging) + 10;
    } else {
      y += buildOmenCard(f, x, y, w) + 10;
    }
  } else {
    y += buildOmenCard(f, x, y, w) + 10;
  }
  // Requires a non-empty crucible because with an empty one the omen card already shows this
  // answer, and it would appear twice.
  if (_state->outcome() && !entries.empty() && !busy) {
    // The answer of a forging that left materials stands under the card.
    const HolyForgeOutcome& o = *_state->outcome();
    const std::string key = "holy-forge-outcome-" + std::string(o.success ? "success" : "failure");
    // The entrance is keyed by result and message together, so an answer with other words has a
    // key of its own. The scale that follows is 0.92 when grow is 0 and exactly 1 when grow is 1.
    const double grow = forgeEaseOutBack(_outcomeEntrance.show(key + "-" + o.message, holyForgeNowMs()));
    (void)buildEntering(f, x, y, w, 1, 0.92 + 0.08 * grow, [&](Frame& g) {
      // Inside this callback the frame to use is g, the one handed in by buildEntering, not the
      // outer f. The key is stored before the painter is tested, so a layout pass finds the card
      // too.
      const QRectF card(x, y, w, 70);
      g.keys[key] = card;
      if (g.p == nullptr) return card.height();
      const QColor c = o.success ? kHolyForgeGold : kRed;
      frameBox(*g.p, card, kCellFill, withAlpha(c, 0.8), 8, 1.5);
      if (o.itemClassId >= 1) {
        ItemSprites::paint(*g.p, QRectF(x + 10, y + 9, 52, 52), o.itemClassId);
      } else {
        paintOutcomeMark(*g.p, QRectF(x + 10, y + 9, 52, 52), o.success);
      }
      drawLine(*g.p, QRectF(x + 72, y + 10, w - 82, 22),
               uiText(o.success ? "The rite succeeds" : "The flame consumes"), 14, c, Qt::AlignLeft | Qt::AlignVCenter,
               QFont::Bold);
      drawLine(*g.p, QRectF(x + 72, y + 36, w - 82, 20), uiText(o.message), 12, kText);
      return card.height();
    });
    // The card's 70 plus a gap of 10. The height returned by buildEntering is ignored above, so
    // this number has to change together with the card's.
    y += 80;
  }
  if (_state->toast()) {
    f.keys["holy-forge-toast"] = QRectF(x, y, w, 20);
    if (p != nullptr)
      drawLine(*p, QRectF(x, y, w, 20), uiText(*_state->toast()), 12, kHolyForgeOrange, Qt::AlignCenter);
    y += 24;
  }
  // Adding the scroll back undoes the offset y began with, which makes the result independent of
  // the scroll position. With the view's top at 50 and a scroll of 100, y starts at -50. Content
  // 600 high ends at 550, and 550 + 100 - 50 is 600 again.
  f.crucibleContent = y + _scroll - view.top();
  _crucibleContent = f.crucibleContent;
  // Replaces the entry set near the top, which held the visible area, with the whole content in
  // scrolled coordinates. It can reach beyond the view at both ends.
  f.keys["holy-forge-crucible"] = QRectF(x, view.top() - _scroll, w, f.crucibleContent);
  // Parts scrolled out of the column take no clicks.
  for (std::size_t i = hitsBefore; i < f.hits.size(); ++i) {
    // A hit half scrolled away keeps its visible half, and one fully outside becomes empty and is
    // erased next. Without this, a hidden slot could take a click meant for the footer or for
    // whatever lies above the column.
    f.hits[i].rect = f.hits[i].rect.intersected(view);
  }
  std::erase_if(f.hits, [](const Hit& h) { return h.rect.isEmpty(); });
  if (p != nullptr) p->restore();
  // The name field is a child widget, not painted content, so it has to be hidden by hand. A
  // missing key means that no name row was laid out in this pass, which relies on the frame
  // starting without old keys.
  if (_name && !f.keys.count("forge-craft-name")) _name->hide();
  if (_ring) {
    const auto ring = f.keys.find("forge-power-ring");
    // Visible only when the ring was laid out, is at least partly inside the view, and no amount
    // question is open, since the widget would otherwise stay up beside or over other content.
    _ring->setVisible(ring != f.keys.end() && !ring->second.intersected(view).isEmpty() && !_state->amountAsk());
  }

  // The footer: the purse, Empty and the kindle.
  const double fy = column.bottom() - footerH;
  // The footer is placed from the column rather than from y, so it doesn't move with the scroll.
  const QRectF purse(column.left(), fy + 4, 150, 40);
  QRectF kindle(column.right() - 190, fy + 4, 190, 40);
  QRectF empty(kindle.left() - 98, fy + 4, 90, 40);
  // Uses the same limit of 420 that chose the footer's height, and the two must agree. Below it
  // Empty shares the first row with the purse and the kindle button drops to a second: 4 + 40 + 6
  // + 40 leaves 2 of the 92 free. The button also narrows with a column under 190.
  if (column.width() < 420) {
    empty = QRectF(column.right() - 90, fy + 4, 90, 40);
    kindle = QRectF(column.right() - std::min(190.0, column.width()), fy + 50, std::min(190.0, column.width()), 40);
  }
  f.keys["holy-forge-empty"] = empty;
  f.keys["holy-forge-kindle"] = kindle;
  const bool canEmpty = !entries.empty() && !busy;
  const bool canKindle = _state->canKindle();
  // The keys above are set whatever the state, but a hit is added only when the action is allowed,
  // so a disabled button is drawn and can be found but does nothing.
  if (canEmpty) f.hits.push_back({empty, GameSfx::withClick([this] { _state->emptyCrucible(); }), {}, {}, {}});
  if (canKindle) {
    f.hits.push_back({kindle, GameSfx::withClick([this] { (void)_state->kindle(holyForgeNowMs()); }), {}, {}, {}});
  }
  if (p != nullptr) {
    frameBox(*p, purse, kHeaderStrip, kCellBorder, 6);
    drawLine(*p, QRectF(purse.left() + 10, purse.top() + 3, 120, 14), uiText("PURSE"), 9, kMuted,
             Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
    ItemSprites::paintGoldCoin(*p, QRectF(purse.left() + 10, purse.top() + 19, 14, 14));
    drawLine(*p, QRectF(purse.left() + 28, purse.top() + 17, 116, 18),
             holyForgeText(formatCompactCurrency(_state->gold())), 13, kGold, Qt::AlignLeft | Qt::AlignVCenter,
             QFont::DemiBold);
    button(*p, empty, uiText("Empty"), false, canEmpty);
    if (canKindle) {
      p->setPen(Qt::NoPen);
      // The halo follows the same clock as the basin: at t 0 it reaches 4 pixels out with an
      // opacity of 0.25, at t 1 it reaches 6 pixels with 0.45.
      p->setBrush(withAlpha(kHolyForgeAmber, 0.25 + 0.2 * t));
      p->drawRoundedRect(kindle.adjusted(-4 - 2 * t, -4 - 2 * t, 4 + 2 * t, 4 + 2 * t), 10, 10);
      QLinearGradient fill(kindle.topLeft(), kindle.bottomLeft());
      fill.setColorAt(0, QColor(0xE8, 0x8A, 0x3A));
      fill.setColorAt(1, QColor(0xB8, 0x3A, 0x1B));
      p->setBrush(fill);
      p->setPen(QPen(kGold, 1.5));
      p->drawRoundedRect(kindle, 6, 6);
      drawLine(*p, kindle, uiText(busy ? "Forging..." : "Kindle the Forge"), 14, Qt::white, Qt::AlignCenter,
               QFont::Bold);
    } else {
      frameBox(*p, kindle, kButtonDark, kCellBorder, 6);
      drawLine(*p, kindle, uiText(busy ? "Forging..." : "Kindle the Forge"), 14, kMuted, Qt::AlignCenter, QFont::Bold);
    }
  }
}

// The card for a forging with a known template. Its height is fixed at 196, so the content below
// doesn't shift while the progress runs; the stage text keeps its own row under the fire.
double HolyForgeScreenView::buildForgingFire(Frame& f, double x, double y, double w) {
  QPainter* p = f.p;
  const double progress = _state->forgingProgress(holyForgeNowMs());
  const QRectF card(x, y, w, 196);
  f.keys["holy-forge-pending"] = card;
  f.keys["holy-forge-forging-stage"] = QRectF(x, y + 166, w, 20);
  const QRectF fire(x + 8, y + 8, w - 16, 150);
  f.keys["holy-forge-forging-effect"] = fire;
  if (p == nullptr) return card.height();
  frameBox(*p, card, kCellFill, kHolyForgeAmber, 8, 1.5);
  // The duration is handed over in seconds. Dividing by 1000.0 rather than 1000 keeps the fraction
  // even if the constant is an integer.
  paintForgingFire(*p, fire, progress, HolyForgePanelState::kForgingMs / 1000.0);
  // The item gains strength as the forging goes on: 0.55 at the start, 0.775 halfway, 1 at the
  // end. The opacity must be put back afterwards, or the stage text and all later painting with
  // this painter would be faded.
  p->setOpacity(0.55 + 0.45 * progress);
  ItemSprites::paint(*p, QRectF(fire.center().x() - 26, fire.center().y() - 26, 52, 52),
                     _state->forgingTemplateClassId(), ItemIconMarks{.unique = false});
  p->setOpacity(1);
  drawLine(*p, QRectF(x, y + 166, w, 20), uiText(forgingStageText(progress)), 13, kHolyForgeAmber, Qt::AlignCenter);
  return card.height();
}

// Picks one card by the first condition that holds: a running forging, the last answer over an
// empty crucible, an offering without a match, and lastly a matched rite. Each path stores its
// keys and returns the height it takes up, with or without a painter. It adds no click areas.
double HolyForgeScreenView::buildOmen(Frame& f, double x, double y, double w) {
  QPainter* p = f.p;
  if (_state->busy()) {
    // A template above 0 means there is a piece to show in the fire. Without one the plain waiting
    // card is used, which is 70 high instead of 196.
    if (_state->forgingTemplateClassId() > 0) return buildForgingFire(f, x, y, w);
    const QRectF card(x, y, w, 70);
    f.keys["holy-forge-pending"] = card;
    if (p != nullptr) {
      frameBox(*p, card, kCellFill, kHolyForgeAmber, 8, 1.5);
      drawLine(*p, QRectF(x + 14, y + 10, w - 28, 22), uiText("Forging..."), 15, kHolyForgeAmber,
               Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
      drawLine(*p, QRectF(x + 14, y + 38, w - 28, 20), uiText("The forge roars. Your offering is in the flame..."), 12,
               kText);
    }
    return card.height();
  }
  const std::vector<HolyForgePanelState::Entry> entries = _state->entries();
  if (const auto& outcome = _state->outcome(); outcome && entries.empty()) {
    const QColor c = outcome->success ? kHolyForgeGold : kRed;
    const QRectF card(x, y, w, 76);
    f.keys["holy-forge-outcome-" + std::string(outcome->success ? "success" : "failure")] = card;
    if (p != nullptr) {
      frameBox(*p, card, kCellFill, withAlpha(c, 0.8), 8, 1.5);
      // A class id below 1 means there is no item to show, so a mark for success or failure fills
      // the same square.
      if (outcome->itemClassId >= 1) {
        ItemSprites::paint(*p, QRectF(x + 12, y + 12, 52, 52), outcome->itemClassId,
                           ItemIconMarks{.materialTier = std::nullopt, .enhanceLevel = outcome->enhanceLevel});
      } else {
        paintOutcomeMark(*p, QRectF(x + 12, y + 12, 52, 52), outcome->success);
      }
      drawLine(*p, QRectF(x + 76, y + 12, w - 88, 22),
               uiText(outcome->success ? "The rite succeeds" : "The flame consumes"), 15, c,
               Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
      // Two lines is all the card can hold: they start at 38 and 56, are 18 high and end at 74 of
      // its 76.
      const auto lines = holyForgeWrapped(uiText(outcome->message), w - 88, 12, 2);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        drawLine(*p, QRectF(x + 76, y + 38 + 18 * static_cast<double>(i), w - 88, 18), lines[i], 12, kText);
      }
    }
    return card.height();
  }
  const CruciblePreview preview = _state->preview();
  const std::vector<sim::ForgeIngredient> ingredients = _state->ingredients();
  if (!preview.match) {
    if (preview.omen == CrucibleOmen::dormant && !preview.hints.empty()) {
      // The hints: what the offering is close to, and what it still lacks.
      double h = 34;
      // The lines are collected first and painted later, because the card's height depends on how
      // many there are and its box has to be painted beneath them.
      std::vector<std::pair<QString, QColor>> lines;
      std::vector<std::pair<std::size_t, QString>> titles;
      // Each hint's first and one-past-last line, so its box can be found by its recipe.
      std::vector<std::pair<std::size_t, std::size_t>> spans;
      std::string switchKey = "hints";
      for (const sim::RiteHint& hint : preview.hints) {
        // Joins the names of all hinted recipes into one key, in hint order, so a different set of
        // hints gives the card a different key.
        switchKey += "-" + std::string(sim::holyForgeRecipeName(hint.recipe));
        const std::size_t first = lines.size();
        QString title = uiText(holyForgeRecipeTitle(hint.recipe));
        if (hint.resultClassId > 0)
          title += QStringLiteral(" \u2192 ") + holyForgeText(sim::ItemDisplay::nameForId(hint.resultClassId));
        titles.emplace_back(lines.size(), title);
        lines.emplace_back(title, kGold);
        for (const sim::RiteRequirement& r : hint.requirements) {
          // Met means exactly the needed amount: 3 of 3 is met, 2 of 3 is amber, and 4 of 3 is red
          // because too much was laid in. A need below 1 can't count as met and stays amber
          // whatever is present.
          const bool met = r.need > 0 && r.have == r.need;
          std::string status = HolyForgeCrucibleUi::requirementProgress(r);
          const std::string extra = HolyForgeCrucibleUi::requirementStatus(r);
          // A bare check mark is left out, since the filled dot in front of the line already says
          // that the requirement is met.
          if (!extra.empty() && extra != "\u2713") status += " · " + extra;
          const QColor c = met               ? kHolyForgeGreen
                           : r.need < 1      ? kHolyForgeAmber
                           : r.have > r.need ? kRed
                                             : kHolyForgeAmber;
          lines.emplace_back((met ? QStringLiteral("\u25CF  ") : QStringLiteral("\u25CB  ")) +
                                 uiText(HolyForgeCrucibleUi::requirementLabel(r, hint)) + QStringLiteral("   ") +
                                 holyForgeText(status),
                             c);
        }
        for (const sim::RiteProblem problem : hint.problems) {
          lines.emplace_back(uiText(HolyForgeCrucibleUi::problemLine(problem, hint)), kRed);
        }
        if (!hint.strays.empty()) {
          QString names;
          // Strays are matched by the entry's own index, not by its position in the list. One that
          // matches no entry adds no name.
          for (const std::int64_t index : hint.strays) {
            for (const auto& e : entries) {
              if (e.index != index) continue;
              if (!names.isEmpty()) names += QStringLiteral(", ");
              names += holyForgeText(sim::ItemDisplay::nameForId(e.itemClassId, e.enhanceLevel));
            }
          }
          lines.emplace_back(holyForgeText(phrase("Does not belong: {items}", {{"items", names.toStdString()}})),
                             kHolyForgeOrange);
        }
        // Taken after the last line of the hint. With a title, two requirements and no problems,
        // the first hint spans 0 to 3 and the next one begins at 3.
        spans.emplace_back(first, lines.size());
      }
      // Heading 34, then 18 a line, then 10 at the foot: five lines make 134. The boxes below and
      // the painting loop use the same 34 and 18, so all three must change together. Lines aren't
      // wrapped here, so each takes exactly one row.
      h += 18 * static_cast<double>(lines.size()) + 10;
      const QRectF card(x, y, w, h);
      f.keys["holy-forge-hints"] = card;
      f.keys["holy-forge-omen-dormant"] = card;
      f.keys[switchKey] = card;
      for (std::size_t i = 0; i < spans.size(); ++i) {
        // There is one span per hint, in the same order, so i fits both lists. A span from 3 to 6
        // gives a box that starts 88 below the card's top and is 54 high.
        const auto [first, last] = spans[i];
        f.keys["holy-forge-hint-" + std::string(sim::holyForgeRecipeName(preview.hints[i].recipe))] =
            QRectF(x + 12, y + 34 + 18 * static_cast<double>(first), w - 24, 18 * static_cast<double>(last - first));
      }
      if (p != nullptr) {
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(kHolyForgeAmber, 0.22));
        p->drawRoundedRect(card.adjusted(-3, -3, 3, 3), 10, 10);
        frameBox(*p, card, kCellFill, kHolyForgeAmber, 8, 1.5);
        drawLine(*p, QRectF(x + 12, y + 8, w - 24, 20),
                 uiText(preview.hints.size() == 1 ? "The flame stirs. It could become…"
                                                  : "The flame stirs. It could become one of these…"),
                 14, kHolyForgeAmber, Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
        double ly = y + 34;
        for (const auto& [text, colour] : lines) {
          const bool isTitle =
              std::any_of(titles.begin(), titles.end(), [&](const auto& t) { return t.second == text; });
          drawLine(*p, QRectF(x + (isTitle ? 12 : 22), ly, w - 34, 18), text, isTitle ? 13 : 12, colour,
                   Qt::AlignLeft | Qt::AlignVCenter, isTitle ? QFont::Bold : QFont::Normal);
          ly += 18;
        }
      }
      return h;
    }
    const bool cold = preview.omen == CrucibleOmen::cold;
    const QRectF card(x, y, w, cold ? 56 : 74);
    // Cuts the type's name off the front of the text, so "CrucibleOmen.cold" becomes the ending
    // "cold". It depends on that prefix being there: substr throws if the text is shorter than the
    // prefix.
    f.keys["holy-forge-omen-" + toString(preview.omen).substr(std::string("CrucibleOmen.").size())] = card;
    if (p != nullptr) {
      frameBox(*p, card, kCellFill, kCellBorder, 8, 1.5);
      drawLine(*p, QRectF(x + 14, y + 10, w - 28, 22),
               uiText(cold ? "The crucible is cold." : "The flame stirs, but finds no purpose."), 15, kMuted,
               Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
      if (!cold) {
        drawLine(*p, QRectF(x + 14, y + 40, w - 28, 20),
                 uiText("Perhaps something is missing. Perhaps something does not belong."), 12, kMuted);
      }
    }
    return card.height();
  }
  // The revelation: the rite the offering matches, its result, cost and odds.
  const sim::HolyForgeRecipeMatch& m = *preview.match;
  const auto consumed = HolyForgeCrucibleUi::consumptionLine(m, ingredients);
  const auto failure = HolyForgeCrucibleUi::failureLine(m);
  // The row is shown for the two socket recipes even when the result carries no shards, so that
  // its empty sockets can be seen.
  const bool pips = !m.resultShards.empty() || m.recipe == sim::HolyForgeRecipeId::shardSocketing ||
                    m.recipe == sim::HolyForgeRecipeId::soulSocket;
  // 96 for the head and 60 for the tiles with their gap, then 20 for each closing line and 28 for
  // the sockets. With sockets and all three lines that is 244. Any new row has to be counted here,
  // in the key rectangles and in the painting.
  double h = 96 + 60 + (consumed ? 20 : 0) + (failure ? 20 : 0) + (preview.blockedReason ? 20 : 0) + (pips ? 28 : 0);
  const QRectF card(x, y, w, h);
  f.keys["holy-forge-revelation"] = card;
  f.keys["holy-forge-chance"] = QRectF(x + w / 2 + 4, y + 96 + (pips ? 28 : 0), w / 2 - 16, 50);
  f.keys["holy-forge-result-name"] = QRectF(x + 100, y + 48, w - 112, 18);
  f.keys["holy-forge-cost"] = QRectF(x + 12, y + 96 + (pips ? 28 : 0), w / 2 - 16, 50);
  {
    // The closing lines stack under the stat tiles in the order they are drawn below.
    double lineY = y + 96 + (pips ? 28 : 0) + 60;
    // The position moves on just for the lines that are shown, so a blocker on its own takes the
    // first row. The order has to stay the same as in the painting at the end of the method, or
    // the keys would point at the wrong line.
    for (const auto& [shown, key] : {std::pair{consumed.has_value(), "holy-forge-consumption"},
                                     std::pair{failure.has_value(), "holy-forge-failure-line"},
                                     std::pair{preview.blockedReason.has_value(), "holy-forge-blocker"}}) {
      if (!shown) continue;
      f.keys[key] = QRectF(x + 12, lineY, w - 24, 18);
      lineY += 20;
    }
  }
  // All keys are set by now, so a pass without a painter can leave with the height alone.
  if (p == nullptr) return h;
  p->setPen(Qt::NoPen);
  p->setBrush(withAlpha(kHolyForgeGold, 0.22));
  p->drawRoundedRect(card.adjusted(-3, -3, 3, 3), 10, 10);
  frameBox(*p, card, kCellFill, kHolyForgeGold, 8, 1.5);
  const QRectF circle(x + 12, y + 12, 76, 76);
  // Reads the same start time and period as the basin, so the halo and the basin breathe in step.
  const double phase = std::fmod(static_cast<double>(holyForgeNowMs() - _flameStartMs) / 1800.0, 2.0);
  const double e = 0.5 - 0.5 * std::cos(std::numbers::pi * (phase <= 1 ? phase : 2 - phase));
  QRadialGradient halo(circle.center(), 38);
  halo.setColorAt(0, withAlpha(kHolyForgeGold, 0.3 + 0.15 * e));
  halo.setColorAt(1, Qt::transparent);
  p->setBrush(halo);
  p->setPen(QPen(withAlpha(kHolyForgeGold, 0.5 + 0.3 * e), 1.5));
  p->drawEllipse(circle);
  // A filled pool means that the result is still one of several, so a question mark stands where
  // the item would be.
  if (!m.reforgePool.empty()) {
    drawLine(*p, circle, QStringLiteral("?"), 40, kHolyForgeGold, Qt::AlignCenter, QFont::Bold);
  } else {
    ItemSprites::paint(*p, circle.adjusted(14, 14, -14, -14), m.resultClassId,
                       ItemIconMarks{.materialTier = std::nullopt, .enhanceLevel = m.resultEnhanceLevel});
  }
  const double tx = x + 100;
  const double tw = w - 112;
  drawLine(*p, QRectF(tx, y + 10, tw, 14), uiText("THE FORGE ANSWERS"), 10, kMuted, Qt::AlignLeft | Qt::AlignVCenter,
           QFont::Bold);
  drawLine(*p, QRectF(tx, y + 26, tw, 20), uiText(holyForgeRecipeTitle(m.recipe)), 15, kGold,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  drawLine(*p, QRectF(tx, y + 48, tw, 18), holyForgeText(HolyForgeCrucibleUi::resultName(m)), 13, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  drawLine(*p, QRectF(tx, y + 68, tw, 18), holyForgeText(HolyForgeCrucibleUi::successLine(m)), 12, kLight);
  double ly = y + 96;
  if (pips) {
    // One pip per socket: the shard it holds, an open socket, or a lock not yet opened.
    const std::int64_t slots = sim::CrystalSlotRules::slotCountFor(m.resultClassId);
    // With a pool the unique flag is read from its first member, because the result isn't settled
    // yet. A class without a balance entry counts as not unique.
    const std::int64_t uniqueClass = m.reforgePool.empty() ? m.resultClassId : m.reforgePool.front();
    const sim::ItemBalanceEntry* u = sim::ItemBalanceData::entryFor(uniqueClass);
    const bool unique = u != nullptr && u->unique;
    for (std::int64_t i = 0; i < slots; ++i) {
      const QRectF pip(tx + static_cast<double>(i) * 28, ly, 24, 24);
      // Tells a socket beyond the shard list from one inside it, and must be tested first: it
      // keeps the next line from reading past the end. Take three sockets and the shards 9599 and
      // some other id: the first is open, the second shows its shard, and the third is past the
      // list, so it gets a lock on a unique item and a hexagon otherwise.
      const bool past = i >= static_cast<std::int64_t>(m.resultShards.size());
      const bool open = past || m.resultShards[static_cast<std::size_t>(i)] == 9599;
      frameBox(*p, pip, kHeaderStrip, withAlpha(kCellBorder, 0.8), 4);
      if (!open) {
        ItemSprites::paint(*p, pip.adjusted(3, 3, -3, -3), m.resultShards[static_cast<std::size_t>(i)]);
      } else if (unique && past) {
        p->setPen(QPen(withAlpha(kLight, 0.45), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(pip.center().x() - 5, pip.center().y() - 1, 10, 7));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from the right, so 180 * 16 is
        // the upper half: the bow of the lock above its body.
        p->drawArc(QRectF(pip.center().x() - 3.5, pip.center().y() - 7, 7, 9), 0, 180 * 16);
      } else {
        QPolygonF hex;
        for (int k = 0; k < 6; ++k) {
          // Six corners 60 degrees apart on a circle of radius 7, the first pointing right.
          const double a = std::numbers::pi / 3 * k;
          hex << pip.center() + QPointF(7 * std::cos(a), 7 * std::sin(a));
        }
        p->setPen(QPen(withAlpha(kLight, 0.45), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawPolygon(hex);
      }
    }
    ly += 28;
  }
  // The cost and the odds, side by side.
  const QRectF costTile(x + 12, ly, w / 2 - 16, 50);
  const QRectF oddsTile(x + w / 2 + 4, ly, w / 2 - 16, 50);
  frameBox(*p, costTile, kHeaderStrip, kCellBorder, 6);
  frameBox(*p, oddsTile, kHeaderStrip, kCellBorder, 6);
  drawLine(*p, QRectF(costTile.left() + 10, ly + 4, costTile.width() - 20, 14), uiText("COST"), 9, kMuted,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  if (m.goldCost > 0) {
    ItemSprites::paintGoldCoin(*p, QRectF(costTile.left() + 10, ly + 24, 16, 16));
    drawLine(*p, QRectF(costTile.left() + 30, ly + 22, costTile.width() - 40, 20),
             holyForgeText(formatExactCurrency(m.goldCost)), 14, kGold, Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  } else {
    drawLine(*p, QRectF(costTile.left() + 10, ly + 22, costTile.width() - 20, 20), uiText("No tithe"), 13, kLight);
  }
  // The clamp keeps the bar inside its track, while the label is given the value as it came.
  const double chance = std::clamp(m.chance, 0.0, 1.0);
  // From 0.999 the rite is coloured as certain, which leaves room for rounding in a chance meant
  // to be 1. A chance of 0.6 is gold and fills 60 percent of the track.
  const QColor oddsColour = chance >= 0.999 ? kHolyForgeGreen : chance >= 0.5 ? kGold : kRed;
  drawLine(*p, QRectF(oddsTile.left() + 10, ly + 4, oddsTile.width() - 20, 14), uiText("SUCCESS"), 9, kMuted,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  drawLine(*p, QRectF(oddsTile.left() + 10, ly + 18, oddsTile.width() - 20, 20),
           holyForgeText(HolyForgeCrucibleUi::chanceLabel(m.chance)), 14, oddsColour, Qt::AlignLeft | Qt::AlignVCenter,
           QFont::Bold);
  const QRectF track(oddsTile.left() + 10, ly + 40, oddsTile.width() - 20, 4);
  p->setPen(Qt::NoPen);
  p->setBrush(QColor(0x0C, 0x09, 0x08));
  p->drawRoundedRect(track, 2, 2);
  p->setBrush(oddsColour);
  p->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * chance, 4), 2, 2);
  ly += 60;
  if (consumed) {
    drawLine(*p, QRectF(x + 12, ly, w - 24, 18), holyForgeText(phrase("Consumes {what}", {{"what", *consumed}})), 12,
             kLight);
    ly += 20;
  }
  if (failure) {
    drawLine(*p, QRectF(x + 12, ly, w - 24, 18), QStringLiteral("\u26A0 ") + holyForgeText(*failure), 12, kRed);
    ly += 20;
  }
  if (preview.blockedReason)
    drawLine(*p, QRectF(x + 12, ly, w - 24, 18), uiText(*preview.blockedReason), 12, kHolyForgeOrange);
  return h;
}

// Lays out from top to bottom and queues the painting, because the frame lies beneath everything
// and its height is known only at the end. The small helpers below share y, the hits and the
// queue. Rows appear only when they offer something: a single weight or a line with one skin adds
// none.
double HolyForgeScreenView::buildCraftCard(Frame& f, double x, double y, double w, ForgeCrucibleForging& forging) {
  QPainter* p = f.p;
  const double startY = y;
  const double inner = w - 24;
  const double cx = x + 12;
  // Run in order after the frame has been painted, and only with a painter, which is why the
  // closures use p without testing it.
  std::vector<std::function<void()>> paintLater;
  // The power ring with the look at its centre, and the heading beside it.
  std::int64_t icon = 0;
  // The picture is the chosen look, else the template's default look, else the template itself. If
  // it stays 0, a sign is drawn in its place.
  if (forging.lookClassId >= 1) {
    icon = forging.lookClassId;
  } else if (forging.templateClassId >= 1) {
    const std::int64_t look = sim::ForgeSkins::defaultLook(forging.templateClassId);
    icon = look > 0 ? look : forging.templateClassId;
  }
  const QRectF ring(cx, y + 12, 104, 104);
  f.keys["forge-power-ring"] = ring;
  if (_ring) {
    // The step count as it stands, unclamped: a forging past the top step says so.
    const QString name = L10n::render(QStringLiteral("Forge strength"));
    // The ring's texts are set only when they differ, so an unchanged pass gives assistive tools
    // nothing new to report.
    if (_ring->accessibleName() != name) _ring->setAccessibleName(name);
    const QString value = QString::number(forging.power.group) + QStringLiteral(" of ") + QString::number(8);
    if (_ring->accessibleDescription() != value) _ring->setAccessibleDescription(value);
    _ring->setGeometry(ring.toRect());
  }
  const double phase = std::fmod(static_cast<double>(holyForgeNowMs() - _flameStartMs) / 1800.0, 2.0);
  const double pulse = phase <= 1 ? phase : 2 - phase;
  const sim::ForgePower power = forging.power;
  const QString title = forging.craftClass != nullptr ? uiText(std::string(forging.craftClass->label)) : uiText("Forging");
  const QString powerText = holyForgeText(ForgeCraftingUi::powerLine(power));
  f.keys["holy-forge-recipe-title"] = QRectF(cx + 116, y + 32, inner - 116, 24);
  // Captures by copy on purpose: y moves on right after this, and a reference would paint the
  // heading at the card's foot.
  paintLater.push_back([=, this] {
    paintPowerRing(*p, ring, power, pulse);
    // An inset of about 28 on each side of the ring leaves a square of roughly 48 for the picture.
    const double in = 0.27 * 104;
    if (icon > 0) {
      ItemSprites::paint(*p, ring.adjusted(in, in, -in, -in), icon, ItemIconMarks{.unique = false});
    } else {
      drawLine(*p, ring, QStringLiteral("\u2692"), 28, kMuted, Qt::AlignCenter);
    }
    drawLine(*p, QRectF(cx + 116, y + 14, inner - 116, 14), uiText("THE FORGE STIRS"), 10, kMuted,
             Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
    drawLine(*p, QRectF(cx + 116, y + 32, inner - 116, 24), title, 18, kGold, Qt::AlignLeft | Qt::AlignVCenter,
             QFont::Bold);
    const auto lines = holyForgeWrapped(powerText, inner - 116, 12, 3);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      drawLine(*p, QRectF(cx + 116, y + 60 + 17 * static_cast<double>(i), inner - 116, 17), lines[i], 12, kLight);
    }
  });
  y += 116;
  // Places one chip and moves the caller's row position past it. Callers pass y itself as rowY, so
  // a wrap also pushes down everything that comes after the row.
  const auto chip = [&](const std::string& key, const QString& label, bool selected, std::function<void()> action,
                        double& rowX, double& rowY, double height = 24, std::int64_t iconId = 0, bool locked = false) {
    // A chip with a picture and no label is a square of the given height. Otherwise the measured
    // text gets 20 for padding and, with a picture, 24 more.
    const double width =
        iconId > 0 && label.isEmpty() ? height : holyForgeTextWidth(label, 11) + 20 + (iconId > 0 ? 24 : 0);
    // Wraps only when something already stands in the row. A chip too wide for an empty row stays
    // there and runs over, as moving it down would gain nothing.
    if (rowX + width > cx + inner && rowX > cx + kHolyForgeLabelW) {
      rowX = cx + kHolyForgeLabelW;
      rowY += height + 6;
    }
    const QRectF r(rowX, rowY, width, height);
    f.keys[key] = r;
    // A chip that is selected, locked or without an action takes no click but still has its key,
    // so it can be found either way.
    if (action && !selected && !locked) f.hits.push_back({r, GameSfx::withClick(action), {}, {}, {}});
    const bool enabled = static_cast<bool>(action) && !locked;
    paintLater.push_back([=] {
      frameBox(*p, r, selected ? kHolyForgeSelectedFill : kCellFill, selected ? kGold : kCellBorder, 5,
               selected ? 1.5 : 1);
      double lx = r.left() + 10;
      if (iconId > 0) {
        p->setOpacity(locked ? 0.35 : 1.0);
        ItemSprites::paint(*p, QRectF(label.isEmpty() ? r.left() + 3 : r.left() + 4, r.top() + 2, height - 4, height - 4),
                           iconId, ItemIconMarks{.unique = false});
        p->setOpacity(1);
        lx += 22;
        if (locked) {
          p->setPen(QPen(kLight, 1.5));
          p->setBrush(Qt::NoBrush);
          const QPointF c = r.center();
          p->drawRect(QRectF(c.x() - 5, c.y() - 1, 10, 7));
          p->drawArc(QRectF(c.x() - 3.5, c.y() - 7, 7, 9), 0, 180 * 16);
        }
      }
      if (!label.isEmpty()) {
        drawLine(*p, QRectF(lx, r.top(), r.right() - lx - 6, r.height()), label, 11,
                 selected ? kGold : enabled ? kText : kMuted, Qt::AlignLeft | Qt::AlignVCenter);
      }
    });
    rowX += width + 6;
  };
  // A row's label stands at its left; its chips follow it and wrap under themselves.
  const auto rowLabel = [&](const QString& text) {
    // Copies y at the time of the call, because the chips that follow may wrap and move it before
    // the label is painted.
    const double at = y;
    paintLater.push_back([=] { drawLine(*p, QRectF(cx, at, kHolyForgeLabelW - 6, 24), text, 12, kLight); });
  };
  const auto hint = [&](const QString& text, const QColor& colour, const std::string& key = {}) {
    const auto lines = holyForgeWrapped(text, inner, 12, 3);
    // Counts at least one line, so an empty text still takes up a row. Two lines take 34, and with
    // the gap of 4 y moves on by 38.
    const double h = 17 * static_cast<double>(std::max<std::size_t>(1, lines.size()));
    if (!key.empty()) f.keys[key] = QRectF(cx, y, inner, h);
    const double at = y;
    paintLater.push_back([=] {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        drawLine(*p, QRectF(cx, at + 17 * static_cast<double>(i), inner, 17), lines[i], 12, colour);
      }
    });
    y += h + 4;
  };
  // The classes the codex has patterns of, the body armor weights folded into one chip.
  static const std::set<std::int64_t> kNone;
  std::vector<const sim::ForgeCraftClass*> learned;
  const std::set<std::int64_t>* codex = nullptr;
  const std::set<std::int64_t>* skins = nullptr;
  // Without a hero both pointers stay null: the codex then reads as empty, so no class is offered,
  // and every skin with a rank above 0 counts as locked.
  if (const sim::HeadlessActor* h = _state->hero()) {
    codex = &h->forgeCodex;
    skins = &h->forgeSkins;
  }
  learned = holyForgeLearnedClasses(codex != nullptr ? *codex : kNone);
  // Builds the click handler for a class. The inner closure outlives this pass, so it takes copies
  // and doesn't hold on to the `forging` reference.
  const auto pick = [this, &forging](const sim::ForgeCraftClass* c) {
    return [this, c, materials = forging.materials] {
      ForgeCraftDraft& d = _state->draft();
      d.classKey = std::string(c->key);
      // The template and the look belong to the class chosen before, so both go back to 0, which
      // stands for no choice.
      d.templateClassId = 0;
      d.lookClassId = 0;
      (void)_state->forging();
      (void)materials;
      _state->draftChanged();
      // Read back from the draft after draftChanged, so the field shows the name the draft holds
      // at that point.
      if (_name) _name->setText(holyForgeText(_state->draft().name));
      update();
    };
  };
  std::vector<const sim::ForgeCraftClass*> chips;
  for (const sim::ForgeCraftClass* c : learned) {
    const sim::ForgeCraftClass& folded = ForgeCraftingUi::filterClassOf(*c);
    // Several learned classes can fold into one chip. The first one met fixes its place in the
    // row, and later ones with the same key are passed over.
    if (std::none_of(chips.begin(), chips.end(), [&](const auto* o) { return o->key == folded.key; })) {
      chips.push_back(&folded);
    }
  }
  if (chips.empty()) {
    hint(uiText("No patterns learned."), kMuted);
  } else {
    rowLabel(uiText("Forge into:"));
    double rowX = cx + kHolyForgeLabelW;
    const std::string selectedKey =
        forging.craftClass != nullptr ? std::string(ForgeCraftingUi::filterClassOf(*forging.craftClass).key) : "";
    for (const sim::ForgeCraftClass* c : chips) {
      const sim::ForgeCraftClass* target = nullptr;
      // The chip shows the folded class, but a click must choose one the codex really holds, so
      // the first learned class that folds into it is taken.
      for (const sim::ForgeCraftClass* l : learned) {
        if (ForgeCraftingUi::filterClassOf(*l).key == c->key) {
          target = l;
          break;
        }
      }
      chip("forge-craft-class-" + std::string(c->key), uiText(std::string(c->label)), selectedKey == c->key,
           target != nullptr ? std::function<void()>(pick(target)) : nullptr, rowX, y);
    }
    y += 30;
  }
  if (forging.craftClass != nullptr) {
    const sim::ForgeCraftClass& c = *forging.craftClass;
    // Below group 1 there are no templates to offer, so the list stays empty and the base item row
    // drops out.
    const std::vector<std::int64_t> templates =
        power.group >= 1 ? sim::ForgeCrafting::templatesFor(c, power.group) : std::vector<std::int64_t>{};
    std::vector<sim::ArmorSubclass> weights;
    const auto body = ForgeCraftingUi::bodyArmorSubclassOf(c);
    // For body armor the weight is part of the class, so all three weights are listed and a click
    // changes the class. For other classes it belongs to the template: only weights that some
    // template has are listed, and a click changes the template.
    if (body) {
      weights = {sim::ArmorSubclass::light, sim::ArmorSubclass::armor, sim::ArmorSubclass::heavy};
    } else {
      for (const auto wgt : {sim::ArmorSubclass::light, sim::ArmorSubclass::armor, sim::ArmorSubclass::heavy}) {
        if (std::any_of(templates.begin(), templates.end(),
                        [&](std::int64_t t) { return sim::ForgeCrafting::pieceSubclassOf(t) == wgt; })) {
          weights.push_back(wgt);
        }
      }
    }
    const std::optional<sim::ArmorSubclass> chosen = sim::ForgeCrafting::pieceSubclassOf(forging.templateClassId);
    std::vector<std::int64_t> bases;
    for (const std::int64_t t : templates) {
      // While the current template has no weight, nothing is filtered and all templates are
      // offered.
      if (!chosen || sim::ForgeCrafting::pieceSubclassOf(t) == chosen) bases.push_back(t);
    }
    if (weights.size() >= 2) {
      rowLabel(uiText("Class:"));
      double rowX = cx + kHolyForgeLabelW;
      for (const auto wgt : weights) {
        const bool selected = body ? *body == wgt : chosen == wgt;
        std::function<void()> action;
        if (body) {
          // If no learned class has this weight the action stays empty, and the chip is drawn
          // muted and takes no click.
          for (const sim::ForgeCraftClass* l : learned) {
            if (ForgeCraftingUi::bodyArmorSubclassOf(*l) == wgt) action = pick(l);
          }
        } else {
          for (const std::int64_t t : templates) {
            if (sim::ForgeCrafting::pieceSubclassOf(t) != wgt) continue;
            action = [this, t] {
              _state->draft().templateClassId = t;
              _state->draftChanged();
              update();
            };
            // The first template of the weight stands for the whole weight. Choosing it makes the
            // base item row show the others of the same weight.
            break;
          }
        }
        chip(std::string("forge-craft-subclass-") + holyForgeWeightKey(wgt), uiText(holyForgeWeightLabel(wgt)),
             selected, action, rowX, y);
      }
      y += 30;
    }
    if (!bases.empty() && sim::ForgeCrucible::picksBaseItem(c)) {
      rowLabel(uiText("Base item:"));
      double rowX = cx + kHolyForgeLabelW;
      for (const std::int64_t t : bases) {
        // Wraps by the same rule as the chips above, but moves y directly, so the skin row below
        // starts under the last row of base items.
        if (rowX + ForgeLookChip::kWidth > cx + inner && rowX > cx + kHolyForgeLabelW) {
          rowX = cx + kHolyForgeLabelW;
          y += ForgeLookChip::kHeight + 6;
        }
        const QRectF r(rowX, y, ForgeLookChip::kWidth, ForgeLookChip::kHeight);
        const std::string key = ForgeLookChip::key(t);
        f.keys[key] = r;
        const bool selected = t == forging.templateClassId;
        f.hits.push_back({r, GameSfx::withClick([this, t] {
                            _state->draft().templateClassId = t;
                            _state->draftChanged();
                            update();
                          }),
                          {}, {}, {}});
        // Asked for here and not in the queued painting, so the fill of each chip moves on in
        // passes without a painter as well.
        const double fill = _fills.at(key, selected, holyForgeNowMs());
        paintLater.push_back([=] { ForgeLookChip::paint(*p, r, t, selected, true, fill); });
        rowX += ForgeLookChip::kWidth + 6;
      }
      y += ForgeLookChip::kHeight + 8;
    }
    // The skins of the base item's line; locked looks wait for a boss.
    const sim::ForgeSkinLine* line =
        forging.templateClassId >= 1 ? sim::ForgeSkins::lineFor(forging.templateClassId) : nullptr;
    if (line != nullptr && line->itemIds.size() >= 2) {
      // A look of 0 stands for the first item of the line, which matches what the handler below
      // stores for that item.
      const std::int64_t current = forging.lookClassId >= 1 ? forging.lookClassId : line->itemIds.front();
      const std::int64_t rank = line->rankOf(current);
      const sim::ForgeSkinRarity rarity = line->rarityAt(rank);
      rowLabel(uiText("Skin:"));
      double rowX = cx + kHolyForgeLabelW;
      for (std::size_t i = 0; i < line->itemIds.size(); ++i) {
        const std::int64_t look = line->itemIds[i];
        const std::int64_t r = line->rankOf(look);
        // Rank 0 is open to all. A higher rank needs its key among the hero's skins, and a
        // negative rank is locked in any case.
        const bool locked = r < 0 || (r > 0 && (skins == nullptr || skins->count(line->skinKeyOf(look)) == 0));
        chip("forge-skin-" + std::to_string(look), QString(), !locked && static_cast<std::int64_t>(i) == rank,
             [this, look, first = i == 0] {
               _state->draft().lookClassId = first ? 0 : look;
               _state->draftChanged();
               update();
             },
             rowX, y, 32, look, locked);
      }
      // The chip's height of 32 and a gap of 6. Rows that wrapped have already moved y.
      y += 38;
      hint(holyForgeText(ForgeSkinsUi::pickCaption(current, rarity)), kLight, "forge-skin-caption");
      const std::string extra = ForgeSkinsUi::extraCostLine(c, line->group, rarity,
                                                            forging.plan ? forging.plan->element : std::nullopt,
                                                            forging.templateClassId);
      if (!extra.empty()) hint(holyForgeText(extra), kGold, "forge-skin-cost");
    }
    if (forging.plan && forging.plan->element) {
      hint(holyForgeText(
               phrase("Element: {element}", {{"element", HolyForgeCrucibleUi::elementLabel(forging.plan->element)}})),
           kLight);
    }
    rowLabel(uiText("Name"));
    const QRectF field(cx + kHolyForgeLabelW, y, std::min(inner - kHolyForgeLabelW, 220.0), 26);
    f.keys["forge-craft-name"] = field;
    {
      // The odds take what is left to the right of the name field, up to the card's inner edge.
      const QRectF odds(field.right() + 12, y, cx + inner - field.right() - 12, 26);
      f.keys["forge-craft-odds"] = odds;
      const QString line = holyForgeText(ForgeCraftingUi::successChanceLine());
      paintLater.push_back([=] { drawLine(*p, odds, line, 12, kLight, Qt::AlignRight | Qt::AlignVCenter); });
    }
    y += 32;
    if (forging.plan && forging.plan->block) {
      hint(holyForgeText(ForgeCraftingUi::crucibleBlockMessage(*forging.plan->block, forging.craftClass)),
           kHolyForgeOrange, "forge-craft-block");
    }
    if (_name) {
      // The clipped rectangle decides only whether the field is shown; the widget itself gets its
      // full size, so it doesn't shrink while it scrolls out.
      const QRectF visible = field.intersected(f.view);
      _name->setGeometry(field.toRect());
      // Written only when the field and the draft differ, so an ordinary pass leaves the field
      // alone while someone is typing.
      if (_name->text().toStdString() != _state->draft().name) _name->setText(holyForgeText(_state->draft().name));
      _name->setVisible(!visible.isEmpty() && !_state->amountAsk());
    }
  }
  // Measured from the card's top to the final y, so wrapped rows and optional hints are included.
  // The caller places the next part by this value.
  const double h = y - startY + 8;
  const QRectF card(x, startY, w, h);
  f.keys["holy-forge-forging"] = card;
  if (p != nullptr) {
    if (forging.ready()) {
      p->setPen(Qt::NoPen);
      p->setBrush(withAlpha(kHolyForgeGold, 0.22));
      p->drawRoundedRect(card.adjusted(-3, -3, 3, 3), 10, 10);
    }
    frameBox(*p, card, kCellFill, kHolyForgeGold, 8, 1.5);
    // The queue keeps the order in which the parts were laid out, and all of them land on top of
    // the frame painted just before.
    for (const auto& paint : paintLater) paint();
  }
  return h;
}
}  // namespace quill::client
