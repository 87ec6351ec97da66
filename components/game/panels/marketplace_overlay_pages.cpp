/*
 * Paints the marketplace overlay's pages (goods ledger, detail of the selected good, own offers,
 * mailbox) and the item header, quantity field and empty state used as building blocks. A page
 * reads the panel state, lays its content out from the top of the given rectangle and registers
 * controls as it draws them, so picture and hit areas come from the same numbers. Control taps run
 * later and write back to that state, or open a dialog and then call afterDialogOpened. Scrolling
 * pages share _scrollAreas, _scrollMax and the offsets, indexed by Scroll; they clip the painter
 * to their area and restore it when done.
 */
#include "components/game/panels/marketplace_overlay.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "client/core/game_sfx.h"
#include "client/ui/theme.h"
#include "components/game/items/currency_labels.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/market_controls.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/marketplace_paint.h"
#include "sim/economy/marketplace_authority.h"

namespace quill::client {
namespace {

using namespace panel_paint;
using namespace marketplace_paint;

}  // namespace

// Lays out the toolbar from the right: the sort box and chip take fixed widths and the search
// field gets what is left. The caption row then fixes the column edges that the rows below reuse,
// so a change to a column moves heading and figures together. narrow drops the stock column, while
// iconsOnly only shortens the toolbar buttons.
void MarketplaceOverlay::paintLedger(QPainter& p, const QRectF& r, bool narrow, bool iconsOnly) {
  MarketplacePanelState& s = *_ports.state;
  // Toolbar: search, "Active only", the sort menu.
  const QRectF bar(r.left() + 10, r.top() + 8, r.width() - 20, 34);
  const double sortW = iconsOnly ? 36 : 130;
  const double chipW = iconsOnly ? 36 : 112;
  const QRectF sortBox(bar.right() - sortW, bar.top(), sortW, bar.height());
  const QRectF chip(sortBox.left() - 6 - chipW, bar.top(), chipW, bar.height());
  const QRectF search(bar.left(), bar.top(), chip.left() - 6 - bar.left(), bar.height());
  paintTextField(p, search.adjusted(24, 0, 0, 0), s.filters().search, "Search the Auction House", Field::search,
                 false);
  drawGlyph(p, QRectF(search.left(), search.top() + 7, 20, 20), glyph::search, kHint, 18);
  // Renames the control registered last, which has to be the text field's. Nothing that adds a
  // control may come between the paintTextField call and this line, or the wrong control gets the
  // name.
  _controls.back().name = "market-search";
  const bool active = s.filters().activeOnly;
  frameBox(p, chip, withAlpha(kButtonDark, 0.8), active ? kGold : kRule, 6);
  drawGlyph(p, QRectF(chip.left() + 8, chip.top() + 8, 18, 18), active ? glyph::checkBox : glyph::checkBoxBlank,
            active ? kGold : kLight, 18);
  if (!iconsOnly) drawLine(p, chip.adjusted(30, 0, -6, 0), uiText("Active only"), 12, kText);
  // Flipping the filter changes which rows exist, so the ledger goes back to the top rather than
  // keeping an offset that belonged to the previous list.
  addControl({.rect = chip, .name = "market-active-only", .tap = [this] {
                auto& f = _ports.state->filters();
                f.activeOnly = !f.activeOnly;
                scroll(Scroll::ledger) = 0;
              },
              .tooltip = "Show only goods with active offers"});
  frameBox(p, sortBox, withAlpha(kButtonDark, 0.8), kRule, 6);
  drawGlyph(p, QRectF(sortBox.left() + 8, sortBox.top() + 8, 18, 18), glyph::sort, kGold, 18);
  if (!iconsOnly) drawLine(p, sortBox.adjusted(30, 0, -6, 0), uiText(marketSortLabel(s.filters().sort)), 12, kText);
  _sortButton = sortBox;
  addControl({.rect = sortBox, .name = "market-sort", .tap = [this] { _sortMenuOpen = !_sortMenuOpen; },
              .tooltip = "Sort goods"});

  // Column captions: GOODS, LOWEST PRICE, HIGHEST BID, STOCK in 5 : 3 : 3 : 2 after the icon's lead.
  const QRectF head(r.left() + 10, bar.bottom() + 8, r.width() - 20, 20);
  const double lead = 48;
  // The shares sum to 5 + 3 + 3 = 11 without the stock column and to 13 with it. A wide head of
  // 698 leaves 650 after the lead, so a unit is 50 and the columns are 250, 150, 150 and 100. A
  // narrow head of 378 leaves 330, a unit of 30 and columns of 150, 90 and 90.
  const double parts = narrow ? 11 : 13;
  const double unit = (head.width() - lead) / parts;
  const double goodsX = head.left() + lead;
  const double priceX = goodsX + unit * 5;
  const double bidX = priceX + unit * 3;
  const double stockX = bidX + unit * 3;
  caption(p, QRectF(goodsX, head.top(), unit * 5, head.height()), "GOODS", kAccentBrown, 10);
  caption(p, QRectF(priceX, head.top(), unit * 3 - 6, head.height()), narrow ? "PRICE" : "LOWEST PRICE",
          kAccentBrown, 10, Qt::AlignRight | Qt::AlignVCenter);
  caption(p, QRectF(bidX, head.top(), unit * 3 - 6, head.height()), narrow ? "BID" : "HIGHEST BID", kAccentBrown,
          10, Qt::AlignRight | Qt::AlignVCenter);
  if (!narrow) {
    caption(p, QRectF(stockX, head.top(), unit * 2 - 6, head.height()), "STOCK", kAccentBrown, 10,
            Qt::AlignRight | Qt::AlignVCenter);
  }

  const QRectF list(r.left(), head.bottom() + 4, r.width(), r.bottom() - head.bottom() - 4);
  const std::vector<MarketBrowseRow> rows = s.browseRows();
  // With no rows the page ends here, before the scroll area and its limit are set and before the
  // painter's state is saved, so there is nothing to restore.
  if (rows.empty()) {
    paintEmptyState(p, list, glyph::searchOff, "No goods found", s.emptyLedgerMessage());
    return;
  }
  constexpr double kRowH = 54;
  _scrollAreas[static_cast<int>(Scroll::ledger)] = list;
  // The rows have one fixed height, so the limit is known before drawing: 20 rows make 1080, and
  // in a list 400 high that allows an offset of up to 680. A list that fits gives 0.
  _scrollMax[static_cast<int>(Scroll::ledger)] = std::max(0.0, rows.size() * kRowH - list.height());
  double& off = scroll(Scroll::ledger);
  // The clamp has to come before the first visible row is worked out, because a filter may have
  // shortened the list since the offset was last set.
  off = std::clamp(off, 0.0, _scrollMax[static_cast<int>(Scroll::ledger)]);
  p.save();
  p.setClipRect(list);
  // Only the rows in view are drawn.
  const std::size_t first = static_cast<std::size_t>(off / kRowH);
  // Starts at the row that holds the offset and stops at the first one below the list. At offset
  // 130 in a list 400 high, row 2 starts 22 above the top edge and is partly seen, row 9 starts at
  // 356, and row 10 would start at 410 and ends the loop.
  for (std::size_t i = first; i < rows.size(); ++i) {
    const double y = list.top() + static_cast<double>(i) * kRowH - off;
    if (y > list.bottom()) break;
    const MarketBrowseRow& row = rows[i];
    const QRectF box(list.left(), y, list.width(), kRowH);
    const bool selected = s.selectedKey() && *s.selectedKey() == row.key;
    p.fillRect(box, selected ? kHighlight : (i % 2 == 0 ? kRowEven : kRowOdd));
    if (selected) p.fillRect(QRectF(box.left(), box.top(), 3, box.height()), kGold);
    const bool listed = row.listed();
    paintFramedIcon(p, QRectF(box.left() + 12, box.top() + 8, 38, 38), row.key, false, listed ? 1.0 : 0.6);
    drawLine(p, QRectF(goodsX + 4, box.top() + 7, unit * 5 - 8, 20), q(row.name), 14, listed ? kText : kHint,
             Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
    const auto tags = MarketItemVisuals::tags(row.key);
    // Tags and the "No offers" note share the second line of the row, so an unlisted good that has
    // tags shows the tags; its dimmed icon and name still tell it apart.
    if (!tags.empty()) {
      p.save();
      // setClipRect replaces the current clip instead of narrowing it, so the list has to be
      // intersected in by hand, or tags of a half scrolled row would spill over the captions. The
      // huge right edge passed below keeps the tags on one line, and this clip cuts them at the
      // column's end.
      p.setClipRect(QRectF(goodsX + 4, box.top() + 28, unit * 5 - 8, 18).intersected(list));
      (void)paintTags(p, goodsX + 4, box.top() + 30, 1e9, tags);
      p.restore();
    } else if (!listed && !narrow) {
      drawLine(p, QRectF(goodsX + 4, box.top() + 28, unit * 5 - 8, 16), uiText("No offers"), 11, kHint);
    }
    paintGoldAmount(p, QRectF(priceX, box.top(), unit * 3 - 6, kRowH), row.lowestSellPrice, kPrice, 14, false,
                    Qt::AlignRight);
    paintGoldAmount(p, QRectF(bidX, box.top(), unit * 3 - 6, kRowH), row.highestBuyPrice, kBuy, 14, false,
                    Qt::AlignRight);
    // Stays empty on a narrow page, where the row then carries no tooltip.
    std::string stockTip;
    if (!narrow) {
      const QString stock = listed ? q(formatExactCurrency(row.sellQuantity) + " / " +
                                       formatExactCurrency(row.buyQuantity))
                                   : QStringLiteral("-");
      drawLine(p, QRectF(stockX, box.top(), unit * 2 - 6, kRowH), stock, 13, listed ? kLight : kHint,
               Qt::AlignRight | Qt::AlignVCenter);
      stockTip = std::to_string(row.sellQuantity) + " for sale - " + std::to_string(row.buyQuantity) + " wanted";
    }
    // The tap runs after this call has returned and the local rows are gone, so it captures its
    // own copy of the key.
    const sim::MarketplaceItemKey key = row.key;
    // The hit area is cut to the list, so a row scrolled halfway out takes no taps over the
    // captions or toolbar. The number in the name is the position in the whole filtered list, not
    // on screen.
    addControl({.rect = box.intersected(list),
                .name = "market-row-" + std::to_string(i),
                .tap = [this, key] {
                  // Choosing another good also sends the detail page back to its top, since both
                  // goods share one detail offset.
                  _ports.state->select(key);
                  scroll(Scroll::detail) = 0;
                },
                .tooltip = stockTip});
  }
  p.restore();
}

// Centres a column at most 320 wide and starts it 70 above the middle, but never closer than 16 to
// the top. In an area 400 high the glyph starts at 130; in one 150 high the middle would give 5,
// so 16 is used.
void MarketplaceOverlay::paintEmptyState(QPainter& p, const QRectF& r, char16_t g, const std::string& title,
                                         const std::string& message) {
  const double w = std::min(320.0, r.width() - 24);
  const double x = r.center().x() - w / 2;
  double y = r.top() + std::max(16.0, r.height() / 2 - 70);
  drawGlyph(p, QRectF(x, y, w, 48), g, withAlpha(kAccentBrown, 0.45), 44);
  y += 54;
  drawLine(p, QRectF(x, y, w, 22), uiText(title), 14, kLight, Qt::AlignCenter, QFont::Medium);
  y += 26;
  (void)paragraph(p, QRectF(x, y, w, 80), uiText(message), 11, kHint, Qt::AlignHCenter);
}

// Draws the icon with name, tags and one subtitle line beside it and returns the height used, so
// the caller can go on below. priceSubtitle, when set, draws that last line itself and subtitle is
// then ignored.
double MarketplaceOverlay::paintItemHeader(QPainter& p, const QRectF& r, const sim::MarketplaceItemKey& key,
                                           std::optional<sim::MarketplaceSide> side, const std::string& subtitle,
                                           const std::function<void(const QRectF&)>& priceSubtitle) {
  paintFramedIcon(p, QRectF(r.left(), r.top(), 52, 52), key, true);
  double x = r.left() + 64;
  double y = r.top();
  if (side) {
    const MarketSideBadge badge{.sell = *side == sim::MarketplaceSide::sell};
    const double bw = std::max(40.0, badge.width());
    badge.paint(p, QRectF(x, y + 3, bw, 18));
    // The badge pushes only the name to the right; tags and subtitle keep the fixed column at 64
    // beside the icon.
    x += bw + 6;
  }
  // A long name takes a second line before it is cut.
  const QStringList name = nameLines(q(MarketItemVisuals::name(key)), theme::interfaceFont(16, QFont::Medium), r.right() - x);
  y += paintNameLines(p, QRectF(x, y, r.right() - x, 24), name, 16, kText, QFont::Medium, name.size() > 1 ? 21 : 24) + 2;
  y += paintTags(p, r.left() + 64, y, r.right(), MarketItemVisuals::tags(key));
  if (!MarketItemVisuals::tags(key).empty()) y += 4;
  if (priceSubtitle) {
    priceSubtitle(QRectF(r.left() + 64, y, r.width() - 64, 16));
  } else {
    drawLine(p, QRectF(r.left() + 64, y, r.width() - 64, 16), uiText(subtitle), 11, kHint);
  }
  // The 18 covers the subtitle's 16 and a gap of 2. The floor of 56 keeps the 52 high icon and a
  // gap of 4 clear when the text is shorter.
  return std::max(56.0, y + 18 - r.top());
}

// Draws minus, input, plus and Max in one row and returns its height. The text lives in
// _quantityText, outside this call, and is rewritten only when it no longer reads as value: a
// typed "07" stays while value is 7, and becomes "8" on the next paint after a step to 8. Changes
// leave only through set.
double MarketplaceOverlay::paintQuantityField(QPainter& p, const QRectF& r, std::int64_t value, std::int64_t max,
                                              Field field, const std::string& name,
                                              const std::function<void(std::int64_t)>& set) {
  const QRectF minus(r.left(), r.top(), 38, 40);
  const QRectF maxButton(r.right() - 64, r.top() + 5, 64, 30);
  const QRectF plus(maxButton.left() - 8 - 38, r.top(), 38, 40);
  // The input takes what the fixed buttons leave, with gaps of 6. In a row 300 wide, minus ends at
  // 38, plus starts at 190 and the input runs from 44 to 184.
  const QRectF input(minus.right() + 6, r.top(), plus.left() - 6 - minus.right() - 6, 40);
  // The field's text is kept as typed while it reads as the amount (07 for 7).
  if (marketParseAmount(_quantityText) != value) _quantityText = std::to_string(value);
  const auto stepper = [&](const QRectF& box, int step, bool enabled, const std::string& stepName) {
    frameBox(p, box, withAlpha(kButtonDark, 0.8), kRule, 5);
    drawGlyph(p, box, step < 0 ? glyph::remove : glyph::add, enabled ? kGold : kHint, 20);
    addControl({.rect = box,
                .name = stepName,
                .tap =
                    [this, step, set, max] {
                      // The amount is read from the open dialog at the moment of the tap, not from
                      // the value this paint was given, which may be out of date by then. The
                      // dialog holds one alternative at a time, so at most one of the two checks
                      // matches; with neither open the step starts from 0.
                      std::int64_t current = 0;
                      MarketplacePanelState& s = *_ports.state;
                      if (const auto* d = std::get_if<MarketCreateOfferDialog>(&s.dialog())) current = d->quantity;
                      if (const auto* d = std::get_if<MarketFillOfferDialog>(&s.dialog())) current = d->quantity;
                      const std::int64_t next = marketQuantityStep(current, step, max);
                      // A step that changes nothing, as when the limit is reached, makes no sound
                      // and does not call set.
                      if (next != current) {
                        GameSfx::sliderTick();
                        set(next);
                      }
                    },
                .holdStep = step,
                .enabled = enabled});
  };
  stepper(minus, -1, value > 1, name + "-less");
  paintTextField(p, input, _quantityText, "", field, true);
  // Names the text field's control, so it has to run before the plus stepper adds its own control
  // to the end of the list.
  _controls.back().name = name;
  stepper(plus, +1, value < max, name + "-more");
  // Max is offered only when there is at least one to take and the amount is not already there.
  const bool maxEnabled = max >= 1 && max != value;
  paintMarketButton(p, maxButton, "Max", secondary, maxEnabled, 0, true);
  addControl({.rect = maxButton, .name = name + "-max", .tap = [set, max] { set(max); }, .enabled = maxEnabled});
  return 40;
}

// Paints the selected good from top to bottom with y as the running edge: header, best prices,
// quantities, the two action buttons, then both sides of the order book. The lambdas below capture
// y by reference, so the order of their calls decides where things land.
void MarketplaceOverlay::paintDetail(QPainter& p, const QRectF& area, bool withBack) {
  MarketplacePanelState& s = *_ports.state;
  const std::optional<sim::MarketplaceItemKey>& key = s.selectedKey();
  if (!key) {
    paintEmptyState(p, area, glyph::store, "Select goods to inspect",
                    "Pick an entry from the ledger to see every buy and sell offer, or to post one of your own.");
    return;
  }
  static const std::vector<sim::MarketplaceOffer> kNone;
  // Until a snapshot is there, a static empty list stands in for the offers, so the page still
  // paints with an empty book and zero counts.
  const MarketOrderBook book = MarketOrderBook::forKey(s.snapshot() ? s.snapshot()->offers : kNone, *key);
  const std::vector<std::string> own = s.ownOfferIds();
  const std::int64_t owned = s.ownedCount(*key);
  const int detailArea = static_cast<int>(Scroll::detail);
  _scrollAreas[detailArea] = area;
  double& off = scroll(Scroll::detail);
  p.save();
  p.setClipRect(area);
  const double left = area.left() + 14;
  const double w = area.width() - 28;
  // Content is shifted up by the offset as it stands. The page's height is known only after
  // everything is laid out, so the clamp comes at the end and takes effect with the next paint.
  double y = area.top() + 12 - off;
  if (withBack) {
    const QRectF back(left, y, 160, 26);
    drawGlyph(p, QRectF(back.left(), back.top() + 3, 20, 20), glyph::back, kGold, 18);
    drawLine(p, back.adjusted(24, 0, 0, 0), uiText("Back to ledger"), 13, kGold);
    addControl({.rect = back, .name = "market-detail-back", .tap = [this] { _ports.state->filters().showDetail = false; }});
    y += 32;
  }
  // The header: the good, its kind, tags and what the bag holds of it.
  const bool coin = isQuillCoinsKey(*key);
  std::vector<MarketTag> tags = MarketItemVisuals::tags(*key);
  const double textX = left + 78;
  const MarketDetailHeading heading = marketDetailHeading(*key);
  const std::string& kind = heading.kind;
  tags.insert(tags.end(), heading.statTags.begin(), heading.statTags.end());
  const std::string ownedLine = coin ? "You own " + formatCompactCurrency(owned)
                                : owned < 1 ? std::string("None in your bag")
                                            : "In your bag: " + std::to_string(owned);
  // The header is measured before it is painted, because its background has to go under the text
  // at full height. hy walks through the same lines that are drawn afterwards, so a changed height
  // has to be changed in both places.
  double hy = y + 10;
  // A long name takes a second line before it is cut.
  const QStringList name =
      nameLines(q(MarketItemVisuals::name(*key)), theme::interfaceFont(17, QFont::Medium), left + w - 8 - (textX + 8));
  const double nameH = name.size() > 1 ? 22.0 * static_cast<double>(name.size()) : 24;
  hy += nameH;
  hy += 18;
  const double tagsTop = hy;
  // The tags wrap as paintTags lays them: rows 20 apart.
  double tagsH = 0;
  if (!tags.empty()) {
    const QFont tagFont = theme::interfaceFont(10, QFont::Medium);
    // The same right edge as header.right() - 8, which paintTags gets further down; the two have
    // to agree for the tags to break at the same places.
    const double right = left + w - 8;
    double cx = textX;
    int rows = 1;
    for (const MarketTag& t : tags) {
      const double tw = QFontMetricsF(tagFont).horizontalAdvance(uiText(t.label)) + 10;
      // A tag moves to a new row only if the row already holds one, so a tag wider than the space
      // stays where it is instead of leaving an empty row above it.
      if (cx + tw > right && cx > textX) {
        cx = textX;
        ++rows;
      }
      cx += tw + 4;
    }
    tagsH = 20.0 * rows;
  }
  hy += tagsH + 18;
  // A one-line name without tags needs 10 + 24 + 18 + 18 + 8 = 78, so the floor of 88 applies,
  // which gives the 64 high icon 12 above and below. Two name lines and two tag rows need 10 + 44
  // + 18 + 40 + 18 + 8 = 138.
  const double headerH = std::max(88.0, hy - y + 8);
  const QRectF header(left, y, w, headerH);
  QLinearGradient g(header.topLeft(), header.bottomLeft());
  g.setColorAt(0, QColor(0x2A, 0x21, 0x19));
  g.setColorAt(1, QColor(0x1A, 0x14, 0x10));
  p.setBrush(g);
  p.setPen(QPen(kRule, 1));
  p.drawRoundedRect(header.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  paintFramedIcon(p, QRectF(left + 10, y + 12, 64, 64), *key, true);
  (void)paintNameLines(p, QRectF(textX, y + 10, header.right() - textX - 8, nameH), name, 17, kText, QFont::Medium,
                       nameH / static_cast<double>(name.size()));
  drawLine(p, QRectF(textX, y + 10 + nameH, header.right() - textX - 8, 18), uiText(kind), 12, kAccentBrown);
  if (!tags.empty()) (void)paintTags(p, textX, tagsTop, header.right() - 8, tags);
  drawLine(p, QRectF(textX, tagsTop + tagsH, header.right() - textX - 8, 18), uiText(ownedLine), 12, kHint);
  y += headerH + 10;

  // Best prices and open quantities.
  const double half = (w - 8) / 2;
  // Boxes drawn without a change of y share a row. The caller adds 58 after each pair, the box's
  // 50 and a gap of 8.
  const auto statBox = [&](double x, const std::string& title, const std::function<void(const QRectF&)>& value) {
    const QRectF box(x, y, half, 50);
    frameBox(p, box, withAlpha(kBase, 0.6), kRule, 5);
    caption(p, QRectF(box.left() + 8, box.top() + 4, box.width() - 16, 16), title, kAccentBrown, 9);
    value(QRectF(box.left() + 8, box.top() + 20, box.width() - 16, 26));
  };
  statBox(left, "Lowest price",
          [&](const QRectF& v) { paintGoldAmount(p, v, book.lowestAsk(), kPrice, 15, false, Qt::AlignLeft); });
  statBox(left + half + 8, "Highest bid",
          [&](const QRectF& v) { paintGoldAmount(p, v, book.highestBid(), kBuy, 15, false, Qt::AlignLeft); });
  y += 58;
  // Open quantities in the market's figures: tabular, as the prices above them.
  statBox(left, "For sale", [&](const QRectF& v) {
    drawAmountText(p, v, q(formatExactCurrency(book.supply())), MarketStyle::numeric(), Qt::AlignLeft);
  });
  statBox(left + half + 8, "Wanted", [&](const QRectF& v) {
    drawAmountText(p, v, q(formatExactCurrency(book.demand())), MarketStyle::numeric(), Qt::AlignLeft);
  });
  y += 58;

  // The button taps outlive this call and the selection may change before they run, so they
  // capture a copy of the key.
  const sim::MarketplaceItemKey k = *key;
  const QRectF sell(left, y, half, 38);
  const QRectF bid(left + half + 8, y, half, 38);
  // Selling needs at least one of the good in hand. Bidding has no such condition here, so its
  // button is always enabled.
  paintMarketButton(p, sell, "Sell", sellTone, owned >= 1, glyph::saleTag);
  addControl({.rect = sell,
              .name = "market-detail-sell",
              .tap = [this, k] {
                _ports.state->beginCreateOffer(k, sim::MarketplaceSide::sell);
                afterDialogOpened();
              },
              .enabled = owned >= 1,
              .tooltip = owned >= 1 ? "Post a sell offer" : "You have none to sell"});
  paintMarketButton(p, bid, "Place Bid", buyTone, true, glyph::bag);
  addControl({.rect = bid,
              .name = "market-detail-bid",
              .tap = [this, k] {
                _ports.state->beginCreateOffer(k, sim::MarketplaceSide::buy);
                afterDialogOpened();
              },
              .tooltip = "Post a buy offer"});
  y += 50;

  // The rule starts where the title ends, so a longer title of another language is not crossed out.
  const auto section = [&](const std::string& title, const QColor& c, char16_t g, std::size_t count) {
    MarketSectionHeader{.title = title, .color = c, .icon = g, .trailing = std::to_string(count)}.paint(
        p, QRectF(left, y, w, MarketSectionHeader::kHeight));
    y += 28;
  };
  // Paints one offer and moves y past it. mayAct tells whether the player can take the other side
  // of the trade; for the player's own offers it has no effect, as they get a tag instead of a
  // button.
  const auto bookRow = [&](const sim::MarketplaceOffer& o, bool mayAct, std::size_t index) {
    const bool mine = std::find(own.begin(), own.end(), o.id) != own.end();
    const bool selling = o.side == sim::MarketplaceSide::sell;
    const std::optional<std::int64_t> total = marketTradeGross(o.remainingQuantity, o.unitPriceGold);
    // For a single piece the total would only repeat the price, and marketTradeGross may yield no
    // value at all; in both cases the second line is left out and the row is 40 high instead of
    // 50.
    const bool totalLine = o.remainingQuantity > 1 && total.has_value();
    const QRectF box(left, y, w, totalLine ? 50 : 40);
    frameBox(p, box, mine ? QColor(0x2A, 0x23, 0x18) : kRowEven, withAlpha(mine ? kAccentBrown : kRule, mine ? 0.6 : 0.4),
             5);
    drawLine(p, QRectF(box.left() + 8, box.top(), 52, box.height()), q(formatExactCurrency(o.remainingQuantity) + "x"),
             13, kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
    paintGoldAmount(p, QRectF(box.left() + 64, box.top() + 4, box.width() - 150, 22), o.unitPriceGold,
                    selling ? kPrice : kBuy, 14, false, Qt::AlignLeft);
    if (totalLine) {
      drawLine(p, QRectF(box.left() + 64, box.top() + 27, box.width() - 150, 16), q(marketTotalLine(*total)), 11,
               kHint);
    }
    const std::string name = std::string(selling ? "market-book-sell-" : "market-book-buy-") + std::to_string(index);
    if (mine) {
      const QRectF tag(box.right() - 60, box.center().y() - 9, 50, 18);
      frameBox(p, tag, withAlpha(kGold, 0.12), withAlpha(kGold, 0.45), 3);
      drawLine(p, tag, uiText("Yours"), 10, kGold, Qt::AlignCenter, QFont::Medium);
    } else {
      // Sized to its label, so a longer word of another language is not cut.
      const std::string label = selling ? "Buy" : "Sell";
      const double width = std::ceil(MarketButton{.label = label, .compact = true}.naturalWidth());
      const QRectF button(box.right() - 8 - width, box.center().y() - 15, width, 30);
      paintMarketButton(p, button, label, selling ? buyTone : sellTone, mayAct, 0, true);
      // o refers into the local order book, so the tap keeps its own copy of the offer.
      const sim::MarketplaceOffer offer = o;
      addControl({.rect = button, .name = name, .tap = [this, offer] {
                    _ports.state->beginFill(offer);
                    afterDialogOpened();
                  },
                  .enabled = mayAct});
    }
    y += box.height() + 6;
  };
  section("Sell offers", kSell, glyph::saleTag, book.sellOffers.size());
  if (book.sellOffers.empty()) {
    drawLine(p, QRectF(left, y, w, 30), uiText("Nobody is selling. Place a bid to buy."), 11, kHint, Qt::AlignCenter);
    y += 36;
  }
  // Buying from a sell offer takes no goods from the bag, so these rows may always act, while the
  // buy offers below need the player to own at least one.
  for (std::size_t i = 0; i < book.sellOffers.size(); ++i) bookRow(book.sellOffers[i], true, i);
  y += 6;
  section("Buy offers", kBuy, glyph::bag, book.buyOffers.size());
  if (book.buyOffers.empty()) {
    drawLine(p, QRectF(left, y, w, 30), uiText("Nobody is buying yet."), 11, kHint, Qt::AlignCenter);
    y += 36;
  }
  for (std::size_t i = 0; i < book.buyOffers.size(); ++i) bookRow(book.buyOffers[i], owned > 0, i);
  p.restore();
  // Adding off back undoes the shift, which gives the content's real height. Content ending 620
  // below the top of an area 500 high gives 620 - 500 + 12 = 132, where the 12 is a margin under
  // the last row.
  _scrollMax[detailArea] = std::max(0.0, y + off - area.top() - area.height() + 12);
  off = std::clamp(off, 0.0, _scrollMax[detailArea]);
}

// Shows how many slots each side uses, then the player's active offers as cards, sells before
// buys. The slot meters and the list button are drawn before the check for an empty list, so they
// stay usable without any offers.
void MarketplaceOverlay::paintMine(QPainter& p, const QRectF& r) {
  MarketplacePanelState& s = *_ports.state;
  static const std::vector<sim::MarketplaceOffer> kNone;
  const std::int64_t sells = s.snapshot() ? s.snapshot()->mySellCount : 0;
  const std::int64_t buys = s.snapshot() ? s.snapshot()->myBuyCount : 0;
  // Used slots are shown against kMarketOfferSlots, which applies to sells and buys separately. At
  // the limit the figure and bar turn to the danger colour; the fill is clamped so that a higher
  // count cannot draw past the track.
  const auto meter = [&](double x, double y, const std::string& label, std::int64_t used, const QColor& c) {
    const bool full = used >= kMarketOfferSlots;
    const QColor shown = full ? kDanger : c;
    drawLine(p, QRectF(x, y, 80, 16), uiText(label), 10, kHint);
    drawLine(p, QRectF(x + 60, y, 60, 16), q(std::to_string(used) + "/" + std::to_string(kMarketOfferSlots)), 11,
             shown, Qt::AlignRight | Qt::AlignVCenter, QFont::DemiBold);
    const QRectF track(x, y + 20, 120, 4);
    frameBox(p, track, QColor(0x10, 0x0C, 0x0A), QColor(0x10, 0x0C, 0x0A), 2);
    const double fill = std::clamp(static_cast<double>(used) / static_cast<double>(kMarketOfferSlots), 0.0, 1.0);
    if (fill > 0) frameBox(p, QRectF(x, y + 20, 120 * fill, 4), shown, shown, 2);
  };
  meter(r.left() + 16, r.top() + 12, "Sell slots", sells, kSell);
  meter(r.left() + 152, r.top() + 12, "Buy slots", buys, kBuy);
  const QRectF list(r.right() - 176, r.top() + 8, 160, 36);
  // Listing from the bag creates a sell offer, so only the sell count can disable it; full buy
  // slots do not matter.
  const bool canList = sells < kMarketOfferSlots;
  paintMarketButton(p, list, "List from bag", primary, canList, glyph::backpack);
  addControl({.rect = list, .name = "market-list-from-bag", .tap = [this] {
                _ports.state->openInventoryPicker();
                afterDialogOpened();
              },
              .enabled = canList});
  const QRectF area(r.left(), r.top() + 54, r.width(), r.height() - 54);
  // A local list that must stay unchanged below, because the per-side lists hold pointers into it.
  const std::vector<sim::MarketplaceOffer> active =
      marketActiveOffersByExpiry(s.snapshot() ? s.snapshot()->myOffers : kNone);
  if (active.empty()) {
    paintEmptyState(p, area, glyph::receipt, "No active offers",
                    "List goods from your bag, or place a bid on any item from the Market tab.");
    return;
  }
  // Read once, so that all cards measure their remaining time against the same moment.
  const sim::Timestamp now =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  const int a = static_cast<int>(Scroll::mine);
  _scrollAreas[a] = area;
  double& off = scroll(Scroll::mine);
  p.save();
  p.setClipRect(area);
  double y = area.top() - off;
  const double left = area.left() + 14;
  const double w = area.width() - 28;
  std::size_t index = 0;
  // One pass per side keeps the order of active within each section. A side without offers is
  // skipped together with its heading.
  for (const auto side : {sim::MarketplaceSide::sell, sim::MarketplaceSide::buy}) {
    std::vector<const sim::MarketplaceOffer*> offers;
    for (const auto& o : active) {
      if (o.side == side) offers.push_back(&o);
    }
    if (offers.empty()) continue;
    if (side == sim::MarketplaceSide::buy) y += 6;
    const bool selling = side == sim::MarketplaceSide::sell;
    const QColor c = selling ? kSell : kBuy;
    MarketSectionHeader{.title = selling ? "Selling" : "Buying",
                        .color = c,
                        .icon = selling ? glyph::saleTag : glyph::bag,
                        .trailing = std::to_string(offers.size())}
        .paint(p, QRectF(left, y, w, MarketSectionHeader::kHeight));
    y += 28;
    for (const sim::MarketplaceOffer* o : offers) {
      const QRectF card(left, y, w, 58);
      frameBox(p, card, kRowEven, withAlpha(kRule, 0.6), 6);
      p.fillRect(QRectF(card.left(), card.top() + 2, 3, card.height() - 4), c);
      // The share of the offer's lifetime that is left drives both the bar's width and its colour:
      // 0.5 fills 37 of 74, and below kMarketUrgentFraction bar, hourglass and label turn to the
      // danger colour.
      const double share = marketLifetimeFraction(o->expiresAt, now);
      const bool urgent = share < kMarketUrgentFraction;
      paintFramedIcon(p, QRectF(card.left() + 12, card.top() + 8, 42, 42), o->key, false);
      const MarketSideBadge sideBadge{.sell = selling};
      const QRectF badge(card.left() + 64, card.top() + 10, std::max(38.0, sideBadge.width()), 16);
      sideBadge.paint(p, badge);
      const double timeW = 74;
      const double priceW = 140;
      // The name column takes what the fixed columns leave. In a card 600 wide that is 600 - 64 -
      // 74 - 140 - 50 = 272, so the price starts at 336 and the time at 486, ending at 560 where
      // the withdraw button begins. The 50 is the gap of 10 before the time and the 40 for the
      // button.
      const double mainW = card.width() - 64 - timeW - priceW - 50;
      // The name starts after the badge but ends at the column's fixed edge, so a wider badge
      // takes its space from the name and not from the price.
      drawLine(p, QRectF(badge.right() + 6, card.top() + 8, card.left() + 64 + mainW - badge.right() - 6, 20),
               q(MarketItemVisuals::name(o->key)), 14, kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
      drawLine(p, QRectF(card.left() + 64, card.top() + 32, mainW, 18), uiText(marketOwnOfferProgress(*o)), 12,
               kHint);
      const double px = card.left() + 64 + mainW;
      paintGoldAmount(p, QRectF(px, card.top() + 8, priceW, 20), o->unitPriceGold, kPrice, 14, false,
                      Qt::AlignRight);
      if (const auto total = marketTradeGross(o->remainingQuantity, o->unitPriceGold);
          o->remainingQuantity > 1 && total) {
        drawLine(p, QRectF(px, card.top() + 32, priceW, 16), q(marketTotalLine(*total)), 11, kHint,
                 Qt::AlignRight | Qt::AlignVCenter);
      }
      const double tx = px + priceW + 10;
      const QColor tc = urgent ? kDanger : kHint;
      drawGlyph(p, QRectF(tx, card.top() + 12, 14, 14), glyph::hourglass, tc, 13);
      drawLine(p, QRectF(tx + 16, card.top() + 10, timeW - 16, 18), q(marketTimeLeftLabel(o->expiresAt, now)), 12,
               tc);
      frameBox(p, QRectF(tx, card.top() + 36, timeW, 3), QColor(0x10, 0x0C, 0x0A), QColor(0x10, 0x0C, 0x0A), 1);
      if (share > 0) p.fillRect(QRectF(tx, card.top() + 36, timeW * share, 3), urgent ? kDanger : c);
      const QRectF withdraw(card.right() - 40, card.center().y() - 15, 30, 30);
      drawGlyph(p, withdraw, glyph::undo, kDanger, 20);
      // The pointer leads into a local list, so the tap captures the offer by value.
      const sim::MarketplaceOffer offer = *o;
      addControl({.rect = withdraw.intersected(area),
                  .name = "market-withdraw-" + std::to_string(index),
                  .tap = [this, offer] {
                    _ports.state->beginCancel(offer);
                    afterDialogOpened();
                  },
                  .tooltip = "Withdraw offer"});
      // Counts on across both sides, which keeps the control names unique: with two sells and one
      // buy, the buy is number 2.
      ++index;
      y += 64;
    }
  }
  p.restore();
  // Every card is laid out, even one outside the view, so y ends at the full height and gives the
  // scroll limit, with 8 to spare below the last card.
  _scrollMax[a] = std::max(0.0, y + off - area.bottom() + 8);
  off = std::clamp(off, 0.0, _scrollMax[a]);
}

// Works in two passes, because cards differ in height: the first lays out the parcels to get tops,
// heights and the scroll limit, the second paints those in view. The offset can therefore be
// clamped before anything is drawn.
void MarketplaceOverlay::paintMailbox(QPainter& p, const QRectF& r) {
  MarketplacePanelState& s = *_ports.state;
  static const std::vector<sim::MarketplaceInboxEntry> kNone;
  const std::vector<sim::MarketplaceInboxEntry> entries =
      marketParcelsNewestFirst(s.snapshot() ? s.snapshot()->inbox : kNone);
  if (entries.empty()) {
    paintEmptyState(p, r, glyph::drafts, "Your Mailbox is empty",
                    "Purchases, sale proceeds and returned goods are delivered here for you to collect.");
    return;
  }
  std::int64_t goldSum = 0;
  // Only gold is summed for the bar; coins and items appear on their own cards.
  for (const auto& e : entries) goldSum += e.gold;
  const QRectF bar(r.left() + 14, r.top() + 8, r.width() - 28, 36);
  drawGlyph(p, QRectF(bar.left(), bar.top() + 8, 20, 20), glyph::mail, kGold, 18);
  drawLine(p, QRectF(bar.left() + 26, bar.top(), 200, bar.height()), uiText(marketParcelsWaiting(entries.size())),
           14, kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
  if (goldSum > 0) {
    paintGoldAmount(p, QRectF(bar.left() + 230, bar.top(), 180, bar.height()), goldSum, kPrice, 14, false,
                    Qt::AlignLeft);
  }
  const QRectF all(bar.right() - 150, bar.top(), 150, bar.height());
  paintMarketButton(p, all, "Collect All", primary, true, glyph::moveToInbox);
  addControl({.rect = all, .name = "market-collect-all", .tap = [this] { (void)_ports.state->collectAll(); }});
  const QRectF area(r.left(), bar.bottom() + 8, r.width(), r.bottom() - bar.bottom() - 8);
  const int a = static_cast<int>(Scroll::mailbox);
  _scrollAreas[a] = area;
  double& off = scroll(Scroll::mailbox);
  // A parcel's second line wraps: what does not fit the card's width goes
  // onto a further line of the card rather than being left out.
  constexpr double kCardH = 72;
  constexpr double kParcelLineH = 30;
  // One entry of a parcel's contents: x is measured from the text column's left edge, line counts
  // wrapped lines from 0, and item is an index into the parcel's items that matters only for kind
  // 2.
  struct ParcelPiece {
    int kind = 0;  // 0 gold, 1 coins, 2 an item
    std::size_t item = 0;
    double x = 0;
    int line = 0;
    double width = 0;
  };
  const QFontMetricsF nameMetrics(theme::interfaceFont(12));
  const auto itemKey = [](const sim::HeadlessInventoryEntry& item) {
    return sim::MarketplaceItemKey::item(item.itemClassId, item.enhanceLevel, item.materialTier, item.attackElement);
  };
  const auto itemName = [&](const sim::HeadlessInventoryEntry& item) {
    return (item.count >= 2 ? std::to_string(item.count) + "x " : std::string()) + MarketItemVisuals::name(itemKey(item));
  };
  // Card margin 14, inset 12, badge 40 and gap 12, the same place the painting pass reaches as tx.
  // The right edge below leaves out the margin, 112 for the collect button and a gap of 8. Moving
  // the badge or button means changing these sums too.
  const double cardTextLeft = area.left() + 14 + 12 + 40 + 12;
  const double cardTextRight = area.right() - 14 - 112 - 8;
  // Called once to measure and again to paint, so the wrapping is the same both times and the
  // pieces fit the height reserved for them.
  const auto layoutParcel = [&](const sim::MarketplaceInboxEntry& e) {
    std::vector<ParcelPiece> pieces;
    double x = 0;
    int line = 0;
    const double room = std::max(60.0, cardTextRight - cardTextLeft);
    const auto place = [&](int kind, std::size_t item, double w) {
      if (x > 0 && x + w > room) {
        x = 0;
        ++line;
      }
      pieces.push_back({.kind = kind, .item = item, .x = x, .line = line, .width = std::min(w, room)});
      x += w;
    };
    if (e.gold > 0) place(0, 0, 136);
    if (e.quillCoins > 0) place(1, 0, 126);
    for (std::size_t k = 0; k < e.items.size(); ++k) {
      // Measured in the 12 point font the name is drawn with, plus 4 to spare. The cap of 180
      // keeps one long name from claiming the whole line.
      const double nameW = std::min(180.0, nameMetrics.horizontalAdvance(q(itemName(e.items[k]))) + 4);
      // 30 for the icon and its gap, then the name, then 8 before the next piece. Painting
      // subtracts the same 38 to get the name's width back.
      place(2, k, 30 + nameW + 8);
    }
    return pieces;
  };
  std::vector<double> cardTops;
  std::vector<double> cardHeights;
  double total = 0;
  for (const sim::MarketplaceInboxEntry& e : entries) {
    const std::vector<ParcelPiece> pieces = layoutParcel(e);
    // Line numbers never go down from piece to piece, so the last piece has the highest. An empty
    // parcel still counts as one line.
    const int lines = pieces.empty() ? 1 : pieces.back().line + 1;
    cardTops.push_back(total);
    // One line gives 72, two give 102 and three 132.
    cardHeights.push_back(kCardH + (lines - 1) * kParcelLineH);
    total += cardHeights.back() + 6;
  }
  _scrollMax[a] = std::max(0.0, total - area.height());
  off = std::clamp(off, 0.0, _scrollMax[a]);
  const std::int64_t offset = localUtcOffsetSeconds(
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
  p.save();
  p.setClipRect(area);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double y = area.top() + cardTops[i] - off;
    // Heights vary, so the first visible card cannot be found by division as in the ledger. Cards
    // fully above are skipped, and since the tops only increase, the first one below the area ends
    // the loop.
    if (y + cardHeights[i] < area.top()) continue;
    if (y > area.bottom()) break;
    const sim::MarketplaceInboxEntry& e = entries[i];
    const QRectF card(area.left() + 14, y, area.width() - 28, cardHeights[i]);
    frameBox(p, card, kRowEven, withAlpha(kRule, 0.6), 6);
    // Gold and the mail glyph stay in place for any reason not matched below.
    QColor c = kGold;
    char16_t g = glyph::mail;
    if (e.reason == "purchase") {
      c = kBuy;
      g = glyph::bag;
    } else if (e.reason == "sale_proceeds") {
      c = kPrice;
      g = glyph::payments;
    } else if (e.reason == "expired") {
      c = kSell;
      g = glyph::hourglassOff;
    } else if (e.reason == "cancelled") {
      c = kLight;
      g = glyph::undo;
    }
    const QRectF badge(card.left() + 12, card.top() + 16, 40, 40);
    p.setBrush(withAlpha(c, 0.12));
    p.setPen(QPen(withAlpha(c, 0.6), 1));
    p.drawEllipse(badge);
    drawGlyph(p, badge, g, c, 20);
    const double tx = badge.right() + 12;
    // Centred on the height of a one-line card, not on the card itself, so the button stays level
    // with the title and first line however many lines follow.
    const QRectF collect(card.right() - 112, card.top() + kCardH / 2 - 15, 100, 30);
    drawLine(p, QRectF(tx, card.top() + 8, collect.left() - tx - 110, 20), uiText(marketParcelTitle(e.reason)), 14,
             kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
    drawLine(p, QRectF(collect.left() - 110, card.top() + 8, 100, 20), q(marketParcelDateLabel(e.createdAt, offset)),
             11, kHint, Qt::AlignRight | Qt::AlignVCenter);
    const double ly = card.top() + 36;
    if (e.isEmpty()) {
      drawLine(p, QRectF(tx, ly, 200, 26), uiText("Empty parcel"), 12, kHint);
    }
    for (const ParcelPiece& piece : layoutParcel(e)) {
      const double x = tx + piece.x;
      const double py = ly + piece.line * kParcelLineH;
      // Gold draws into 130 of its 136 and coins into 120 of their 126, which leaves a gap of 6
      // before the next piece.
      if (piece.kind == 0) {
        paintGoldAmount(p, QRectF(x, py, 130, 26), e.gold, kPrice, 14, false, Qt::AlignLeft);
      } else if (piece.kind == 1) {
        paintCoin(p, QRectF(x, py + 5, 16, 16), true, false);
        drawLine(p, QRectF(x + 20, py, 100, 26), q(formatExactCurrency(e.quillCoins)), 14, kPremium);
      } else {
        const sim::HeadlessInventoryEntry& item = e.items[piece.item];
        paintFramedIcon(p, QRectF(x, py, 26, 26), itemKey(item), false);
        // Takes the icon and gap widths off again: a piece of 98 leaves 60 for the name. The floor
        // of 0 rules out a negative width.
        drawLine(p, QRectF(x + 30, py, std::max(0.0, piece.width - 38), 26), q(itemName(item)), 12, kLight);
      }
    }
    paintMarketButton(p, collect, "Collect", secondary, true, glyph::download, true);
    // The tap carries only the parcel's id, so the state works from the id when it is collected,
    // not from a copy made at paint time.
    const std::string id = e.id;
    // Cut to the scroll area, so the button of a half scrolled card takes no taps over the bar
    // with "Collect All".
    addControl({.rect = collect.intersected(area), .name = "market-collect-" + std::to_string(i),
                .tap = [this, id] { (void)_ports.state->collect(id); }});
  }
  p.restore();
}

}  // namespace quill::client
