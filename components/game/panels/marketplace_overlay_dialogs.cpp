/*
 * Draws the sort menu and the dialogs in front of the Auction House, registering a control for
 * what can be tapped. paintDialog runs the content painter twice per frame: the first run goes to
 * a throwaway recording and leaves its height in _dialogBody, the second draws at that height. The
 * offer dialogs gather buttons, get their body box from paintDialogFrame, stack rows down a
 * running y and report the height through noteDialogBody. Taps run after painting, so they look
 * the open dialog up again through _ports.state. Registration order matters, since later controls
 * lie over earlier ones.
 */
#include "components/game/panels/marketplace_overlay.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "components/game/items/currency_labels.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/market_controls.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/marketplace_paint.h"
#include "imports/item_display.h"
#include "sim/economy/marketplace_authority.h"

namespace quill::client {
namespace {

using namespace panel_paint;
using namespace marketplace_paint;

}  // namespace

void MarketplaceOverlay::paintSortMenu(QPainter& p) {
  MarketplacePanelState& s = *_ports.state;
  // The box hangs 4 below the sort button, flush with its right edge. Its height of 152 is four
  // rows of 36 plus 4 above and below, so a fifth entry in kMarketSorts would need the 4 raised as
  // well.
  const QRectF menu(_sortButton.right() - 170, _sortButton.bottom() + 4, 170, 4 * 36 + 8);
  // Covers the whole widget, so a tap beside the menu closes it. It has to be added before the
  // rows, which lie over it and must win their own taps.
  addControl({.rect = QRectF(rect()), .name = {}, .tap = [this] { _sortMenuOpen = false; }});
  frameBox(p, menu, kSurface, kCardTitle, 6);
  double y = menu.top() + 4;
  for (MarketSort sort : kMarketSorts) {
    const QRectF row(menu.left() + 4, y, menu.width() - 8, 36);
    const bool current = s.filters().sort == sort;
    drawGlyph(p, QRectF(row.left() + 6, row.top() + 9, 18, 18), current ? glyph::radioOn : glyph::dot,
              current ? kGold : withAlpha(kHint, 0.6), current ? 16 : 8);
    drawLine(p, row.adjusted(32, 0, -6, 0), uiText(marketSortLabel(sort)), 13, current ? kText : kLight);
    // The sort is captured by value because the tap runs after this loop has ended. A new order
    // puts other goods at the top, so the ledger goes back to its start instead of keeping an
    // offset that belonged to the old order.
    addControl({.rect = row, .name = std::string("market-sort-") + marketSortLabel(sort), .tap = [this, sort] {
                  _ports.state->filters().sort = sort;
                  _sortMenuOpen = false;
                  scroll(Scroll::ledger) = 0;
                }});
    y += 36;
  }
}

// Called last by a content painter. Content of 200 gives a body of 228, from which
// paintDialogFrame answers a box of 214: the content and 14 free below it. The measuring pass sets
// the value and the drawing pass reads it.
void MarketplaceOverlay::noteDialogBody(double contentHeight) {
  // The body box starts 14 below the title bar; a margin as wide closes it.
  _dialogBody = contentHeight + 14 + 14;
}

// Draws backdrop, frame, title bar and buttons, and registers their controls from back to front:
// the scrim, the dialog's own box, then the buttons. The caller must draw its content after this
// call, or the frame would cover it and the box would take its taps.
QRectF MarketplaceOverlay::paintDialogFrame(QPainter& p, double width, double bodyHeight, const QColor& accent,
                                            char16_t icon, const std::string& title,
                                            const std::vector<DialogButton>& actions) {
  // A tap beside the dialog dismisses it; the dialog itself takes its taps.
  p.fillRect(rect(), kBackdrop);
  // The focused field is cleared along with the dialog, so that typed keys do not go on to a field
  // that is no longer shown.
  addControl({.rect = QRectF(rect()), .name = "market-dialog-scrim", .tap = [this] {
                _ports.state->dismissDialog();
                _field = Field::none;
              }});
  const double w = std::min(width, this->width() - 24.0);
  // What is left for the body after 12 free above and below, two rims of 3, the title bar and 58
  // for the action row. In a widget 500 high that is 364: a body of 430 is cut to it, the dialog
  // becomes 476 high and 12 stays free at either end.
  const double maxBody = this->height() - 24.0 - 6 - 48 - 58;
  const double bodyH = std::min(bodyHeight, maxBody);
  const double h = 6 + 48 + bodyH + 58;
  const QRectF outer((this->width() - w) / 2, (this->height() - h) / 2, w, h);
  // An empty tap that keeps presses on the dialog's bare parts from reaching the scrim and
  // dismissing it. It must come after the scrim and before the buttons.
  addControl({.rect = outer, .name = {}, .tap = [] {}});
  p.setPen(QPen(withAlpha(accent, 0.75), 1));
  p.setBrush(withAlpha(accent, 0.12));
  p.drawRoundedRect(outer, 14, 14);
  const QRectF inner = outer.adjusted(3, 3, -3, -3);
  frameBox(p, inner, kBase, kRule, 12);
  QPainterPath clip;
  clip.addRoundedRect(inner, 12, 12);
  // The title bar is filled as a plain rectangle, so it is clipped to the rounded frame; otherwise
  // its square corners would show outside the 12 radius. The clip is lifted again before the icon
  // and title are drawn.
  p.save();
  p.setClipPath(clip);
  const QRectF titleBar(inner.left(), inner.top(), inner.width(), 48);
  QLinearGradient g(titleBar.topLeft(), titleBar.bottomLeft());
  g.setColorAt(0, withAlpha(accent, 0.16));
  g.setColorAt(1, kBase);
  p.fillRect(titleBar, g);
  p.fillRect(QRectF(titleBar.left(), titleBar.bottom() - 1, titleBar.width(), 1), withAlpha(accent, 0.6));
  p.restore();
  drawGlyph(p, QRectF(titleBar.left() + 14, titleBar.top() + 14, 20, 20), icon, accent, 18);
  drawLine(p, QRectF(titleBar.left() + 42, titleBar.top(), titleBar.width() - 56, 48), uiText(title), 18, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  const QRectF actionRow(inner.left(), inner.bottom() - 56, inner.width(), 56);
  p.fillRect(QRectF(actionRow.left(), actionRow.top(), actionRow.width(), 1), kRule);
  double x = actionRow.right() - 14;
  // Buttons are placed from the right edge leftwards with gaps of 10, walking the list backwards,
  // so they read in list order and the last one, the confirming action, stands at the far right.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    const QRectF r(x - it->width, actionRow.top() + 9, it->width, 38);
    x -= it->width + 10;
    paintMarketButton(p, r, it->label, it->tone, it->enabled, it->icon);
    addControl({.rect = r, .name = it->name, .tap = it->tap, .enabled = it->enabled});
  }
  // The box starts 14 below the title bar, hence the 14 taken off the height: it ends 2 above the
  // action row.
  return QRectF(inner.left() + 18, titleBar.bottom() + 14, inner.width() - 36, bodyH - 14);
}

void MarketplaceOverlay::paintLedgerLine(QPainter& p, const QRectF& row, const std::string& label, std::int64_t amount,
                                         const QColor& color, bool strong) {
  // The label is converted once, and the same text is measured and drawn. The size used for
  // measuring, 14 when strong and 13 otherwise, must stay equal to the size drawn below, or the
  // dots would start in the wrong place.
  const QString l = uiText(label);
  // The amount is fitted into its own box, so the dots run up to that box.
  const MarketLedgerLayout fit = marketLedgerLayout(
      row.width(), QFontMetricsF(theme::interfaceFont(strong ? 14 : 13)).horizontalAdvance(l), row.width() * 0.45 - 16);
  drawLine(p, QRectF(row.left(), row.top(), fit.labelWidth + 1, row.height()), l, strong ? 14 : 13,
           strong ? kText : kLight, Qt::AlignLeft | Qt::AlignVCenter, strong ? QFont::Medium : QFont::Normal);
  // The dots get what the label and the amount leave over, so the three widths add up to the row
  // and the amount ends at its right edge.
  const double leader = row.width() - fit.labelWidth - fit.amountWidth;
  drawLine(p, QRectF(row.left() + fit.labelWidth, row.top(), leader, row.height()), QString(fit.dots, QLatin1Char('.')),
           11, kRule, Qt::AlignLeft | Qt::AlignVCenter, QFont::Normal, 11);
  paintGoldAmount(p, QRectF(row.right() - fit.amountWidth, row.top(), fit.amountWidth, row.height()), amount, color,
                  strong ? 16 : 14, false, Qt::AlignRight);
}

void MarketplaceOverlay::paintDialog(QPainter& p) {
  // The search field is behind the dialog: its keys are the dialog's now.
  if (_field == Field::search) _field = Field::none;
  // The frame's height follows its content: a first pass, drawn nowhere, measures it.
  const std::ptrdiff_t mark = static_cast<std::ptrdiff_t>(_controls.size());
  // With the height cleared, the measuring pass falls back on each painter's own default, and a
  // height left by an earlier frame or another dialog is not carried over.
  _dialogBody.reset();
  {
    // The picture only records the drawing and is dropped at the end of this block. It is declared
    // before its painter, so the painter is destroyed first and has finished by the time the
    // picture goes.
    QPicture scratch;
    QPainter measure(&scratch);
    paintDialogContent(measure);
  }
  // Measuring registers controls as well, and they sit where the dialog stood at its default
  // height. With 12 controls before and 8 from measuring, numbers 12 to 19 go and the drawing pass
  // adds its own in their place. The mark is an index because a growing vector would invalidate an
  // iterator.
  _controls.erase(_controls.begin() + mark, _controls.end());
  paintDialogContent(p);
}

// Picks the painter by the kind of dialog held in the state, and draws nothing when it is none of
// these four. It runs twice per frame, so a painter must give the same result when repeated: no
// counters or one-off changes belong in it.
void MarketplaceOverlay::paintDialogContent(QPainter& p) {
  MarketplacePanelState& s = *_ports.state;
  if (auto* d = std::get_if<MarketCreateOfferDialog>(&s.dialog())) {
    paintCreateDialog(p, {}, *d);
  } else if (auto* f = std::get_if<MarketFillOfferDialog>(&s.dialog())) {
    paintFillDialog(p, {}, *f);
  } else if (const auto* c = std::get_if<MarketCancelOfferDialog>(&s.dialog())) {
    paintCancelDialog(p, {}, *c);
  } else if (std::holds_alternative<MarketInventoryPickerDialog>(s.dialog())) {
    paintPickerDialog(p, {});
  }
}

void MarketplaceOverlay::paintCreateDialog(QPainter& p, const QRectF& /*unused*/, MarketCreateOfferDialog& d) {
  const bool selling = d.selling();
  const QColor accent = selling ? kSell : kBuy;
  // One answer serves both the button and the message: no problem enables Post Offer, and a
  // problem disables it and is spelled out under the ledger.
  const std::optional<std::string> problem = d.validation();
  std::vector<DialogButton> actions;
  actions.push_back({.width = 100, .name = "market-create-cancel", .label = "Cancel", .tone = secondary,
                     .tap = [this] {
                       _ports.state->dismissDialog();
                       _field = Field::none;
                     }});
  actions.push_back({.width = 150, .name = "market-create-confirm", .label = "Post Offer",
                     .tone = selling ? sellTone : buyTone, .enabled = !problem,
                     .tap = [this] {
                       // The field loses the keys only if the confirmation succeeds; after a
                       // refusal the player can go on typing where they were.
                       if (_ports.state->confirmDialog()) _field = Field::none;
                     },
                     .icon = glyph::gavel});
  // The default of 430 counts only while measuring. The drawing pass finds the measured height,
  // which varies with the side, the message and the length of the closing text.
  const QRectF body = paintDialogFrame(p, 440, _dialogBody.value_or(430), accent, selling ? glyph::saleTag : glyph::bag,
                                       selling ? "Post Sell Offer" : "Post Buy Offer", actions);
  double y = body.top();
  std::string subtitle;
  // Buying is tested first, so a buy offer for Quill Coins still shows the gold that pays for it,
  // not the coins owned.
  if (!selling) {
    subtitle = "Your gold: " + formatCompactCurrency(d.gold);
  } else if (isQuillCoinsKey(d.key)) {
    subtitle = "You own " + formatCompactCurrency(d.ownedQuantity) + " Quill Coins";
  } else {
    subtitle = "In your bag: " + std::to_string(d.ownedQuantity);
  }
  y += paintItemHeader(p, QRectF(body.left(), y, body.width(), 60), d.key, d.side, subtitle) + 10;
  caption(p, QRectF(body.left(), y, body.width(), 16), "Amount", kLight, 11);
  y += 20;
  // Looks the dialog up again instead of capturing d, which may be gone or replaced by the time a
  // control calls this. The text is set together with the number, so that the field does not go on
  // showing the old figure.
  const auto setQuantity = [this](std::int64_t v) {
    if (auto* c = std::get_if<MarketCreateOfferDialog>(&_ports.state->dialog())) c->quantity = v;
    _quantityText = std::to_string(v);
  };
  y += paintQuantityField(p, QRectF(body.left(), y, body.width(), 40), d.quantity, d.maxQuantity(), Field::quantity,
                          "market-create-quantity", setQuantity) + 12;
  caption(p, QRectF(body.left(), y, 140, 22), "Price per unit", kLight, 11);
  // The chips are laid from the right edge leftwards, hx being the right edge of the next one.
  // Text 60 wide makes a chip of 88, and the next chip ends 94 further left.
  double hx = body.right();
  const auto hint = [&](const std::string& label, std::int64_t amount, const QColor& c, const std::string& name) {
    const QString text = uiText(label) + QStringLiteral(" ") + q(formatExactCurrency(amount));
    const double w = QFontMetricsF(theme::interfaceFont(11)).horizontalAdvance(text) + 28;
    const QRectF chip(hx - w, y, w, 22);
    hx -= w + 6;
    frameBox(p, chip, Qt::transparent, withAlpha(c, 0.5), 4);
    drawLine(p, QRectF(chip.left() + 6, chip.top(), 40, chip.height()), uiText(label), 11, c);
    paintGoldAmount(p, QRectF(chip.left() + 6 + QFontMetricsF(theme::interfaceFont(11)).horizontalAdvance(uiText(label)) + 4,
                              chip.top(), w, chip.height()),
                    amount, kPrice, 11, false, Qt::AlignLeft);
    // The amount is captured by value since the painter's locals are gone when the tap comes, and
    // the price is set only if a create dialog is still open.
    addControl({.rect = chip, .name = name, .tap = [this, amount] {
                  if (auto* c = std::get_if<MarketCreateOfferDialog>(&_ports.state->dialog())) c->setPrice(amount);
                }});
  };
  // Either side of the book can be empty. Without a bid the Low chip moves to the right edge; with
  // neither the row stays blank but keeps its height, so the fields below do not shift.
  if (d.highestBid) hint("Bid", *d.highestBid, kBuy, "market-create-hint-bid");
  if (d.lowestAsk) hint("Low", *d.lowestAsk, kSell, "market-create-hint-low");
  y += 26;
  const QRectF price(body.left(), y, body.width(), 38);
  paintTextField(p, price.adjusted(26, 0, 0, 0), d.priceText, "Gold each", Field::price, false);
  // paintTextField takes no name, so the control it has just added is named here. Nothing that
  // registers a control may come between the two lines, or it would get the name instead.
  _controls.back().name = "market-create-price";
  paintCoin(p, QRectF(price.left() + 2, price.center().y() - 9, 18, 18), false, false);
  // From 10,000 up, the price is repeated in short form at the right end of the field. That figure
  // gets a control of its own which focuses the field too, so a tap on it works like a tap on the
  // text.
  if (d.unitPrice() >= 10'000) {
    drawLine(p, QRectF(price.right() - 90, price.top(), 82, price.height()), q(formatCompactCurrency(d.unitPrice())),
             12, kHint, Qt::AlignRight | Qt::AlignVCenter);
    addControl({.rect = QRectF(price.right() - 90, price.top(), 82, price.height()),
                .name = "market-create-price-readback", .tap = [this] { _field = Field::price; }});
  }
  y += 48;
  const MarketTradeQuote quote = d.quote();
  // Selling has three lines and a rule: the last line starts at 60, is 20 high and leaves 6, which
  // makes 86. Buying has two, the second from 30 to 50, which makes 56.
  const double ledgerH = selling ? 86 : 56;
  const QRectF ledger(body.left(), y, body.width(), ledgerH);
  frameBox(p, ledger, QColor(0x10, 0x0C, 0x0A), kRule, 6);
  const auto line = [&](double ly, const std::string& label, std::int64_t amount, const QColor& c, bool strong) {
    paintLedgerLine(p, QRectF(ledger.left() + 10, ly, ledger.width() - 20, 20), label, amount, c, strong);
  };
  // The total can be missing from the quote; the ledger then shows 0, and a buyer's gold after
  // posting equals the whole purse.
  const std::int64_t total = quote.grossGold.value_or(0);
  if (selling) {
    line(ledger.top() + 6, "Total value", total, kPrice, false);
    // The 3% here is fixed text while the amount comes from the quote, so a change of rate has to
    // be made in the label too, and in the fill dialog's.
    line(ledger.top() + 28, "Market fee (3%)", quote.fee(), kDanger, false);
    p.fillRect(QRectF(ledger.left() + 10, ledger.top() + 54, ledger.width() - 20, 1), kRule);
    line(ledger.top() + 60, "You receive", quote.sellerProceeds(), kPrice, true);
  } else {
    line(ledger.top() + 6, "Gold reserved", total, kPrice, true);
    // May fall below zero: 500 gold and a total of 620 give -120, shown in the danger colour. The
    // colour is only a sign; whether the offer can be posted is decided by validation().
    const std::int64_t after = d.gold - total;
    line(ledger.top() + 30, "Gold after posting", after, after < 0 ? kDanger : kLight, false);
  }
  y += ledgerH + 8;
  if (problem) {
    // A neutral problem is shown as a hint rather than an error, yet it disables the Post Offer
    // button just the same.
    const bool neutral = d.validationNeutral();
    const QColor c = neutral ? kHint : kDanger;
    drawGlyph(p, QRectF(body.left(), y + 2, 16, 16), neutral ? glyph::info : glyph::warning, c, 14);
    drawLine(p, QRectF(body.left() + 20, y, body.width() - 20, 20), uiText(*problem), 12, c);
    addControl({.rect = QRectF(body.left(), y, body.width(), 20), .name = "market-create-validation", .tap = [] {}});
    y += 24;
  }
  // Moves on by the height that paragraph answers, not by the 40 passed in, so the dialog fits the
  // text as it is laid out.
  y += paragraph(p, QRectF(body.left(), y, body.width(), 40),
                 uiText(selling ? "Goods are held by the Auctioneer for 7 days. The fee is taken only when a sale "
                                  "completes."
                                : "Gold is held by the Auctioneer for 7 days. Purchases arrive in your Mailbox."),
                 11, kHint);
  // Reported relative to the body's top, because the dialog is centred and its top moves between
  // the two passes as the height changes.
  noteDialogBody(y - body.top());
}

// Built like the create dialog, but for an offer that already stands: the price is fixed, so only
// the amount can be edited.
void MarketplaceOverlay::paintFillDialog(QPainter& p, const QRectF& /*unused*/, MarketFillOfferDialog& d) {
  const bool buying = d.buying();
  const QColor accent = buying ? kBuy : kSell;
  const std::optional<std::string> problem = d.validation();
  std::vector<DialogButton> actions;
  actions.push_back({.width = 100, .name = "market-fill-cancel", .label = "Cancel", .tone = secondary,
                     .tap = [this] {
                       _ports.state->dismissDialog();
                       _field = Field::none;
                     }});
  actions.push_back({.width = 110, .name = "market-fill-confirm", .label = buying ? "Buy" : "Sell",
                     .tone = buying ? buyTone : sellTone, .enabled = !problem,
                     .tap = [this] {
                       if (_ports.state->confirmDialog()) _field = Field::none;
                     },
                     .icon = buying ? glyph::bag : glyph::saleTag});
  const QRectF body = paintDialogFrame(p, 420, _dialogBody.value_or(330), accent, buying ? glyph::bag : glyph::saleTag,
                                       buying ? "Buy from Offer" : "Sell to Offer", actions);
  double y = body.top();
  // The price stands as the market shows gold: a coin before the figure, in the price gold.
  const auto priceSubtitle = [&](const QRectF& box) {
    // The amount is filled in first and the sentence is then cut at the price mark, so a
    // translation may put the price wherever its grammar wants it.
    QString sentence = L10n::tr(QStringLiteral("{amount} available at {price} each"));
    sentence.replace(QStringLiteral("{amount}"), q(formatExactCurrency(d.offer.remainingQuantity)));
    // For an amount of 12 the English text is cut at 16, into "12 available at " and " each"; the
    // 7 skipped is the length of the mark itself. If a translation lacks the mark, the whole
    // sentence comes first and the price follows it.
    const qsizetype at = sentence.indexOf(QStringLiteral("{price}"));
    const QString before = at < 0 ? sentence : sentence.left(at);
    const QString after = at < 0 ? QString() : sentence.mid(at + 7);
    const QString price = q(formatExactCurrency(d.offer.unitPriceGold));
    const QFontMetricsF m(theme::interfaceFont(11));
    double x = box.left();
    const auto piece = [&](const QString& text, const QColor& c) {
      if (text.isEmpty()) return;
      const double w = m.horizontalAdvance(text) + 1;
      // The width is held at zero or more, since a long sentence can carry x past the right edge
      // of the box.
      drawLine(p, QRectF(x, box.top(), std::max(0.0, box.right() - x), box.height()), text, 11, c);
      x += w;
    };
    piece(before, kHint);
    paintCoin(p, QRectF(x, box.center().y() - 5.5, 11, 11), false, false);
    x += 13;
    piece(price, kPrice);
    piece(after, kHint);
  };
  // The subtitle is left empty because the callback draws that line, with a coin in the middle of
  // the text.
  y += paintItemHeader(p, QRectF(body.left(), y, body.width(), 60), d.offer.key, std::nullopt, {}, priceSubtitle) + 10;
  caption(p, QRectF(body.left(), y, body.width() / 2, 16), "Amount", kLight, 11);
  drawLine(p, QRectF(body.left() + body.width() / 2, y, body.width() / 2, 16),
           uiText(buying ? "Gold: " + formatCompactCurrency(d.gold) : "You have: " + formatExactCurrency(d.ownedQuantity)),
           11, kHint, Qt::AlignRight | Qt::AlignVCenter);
  y += 20;
  const auto setQuantity = [this](std::int64_t v) {
    // Writes only to an open fill dialog, for the same reason as in the create dialog: d may not
    // outlive this paint.
    if (auto* f = std::get_if<MarketFillOfferDialog>(&_ports.state->dialog())) f->quantity = v;
    _quantityText = std::to_string(v);
  };
  y += paintQuantityField(p, QRectF(body.left(), y, body.width(), 40), d.quantity, d.max, Field::quantity,
                          "market-fill-quantity", setQuantity) + 12;
  const MarketTradeQuote quote = d.quote();
  const std::int64_t total = quote.grossGold.value_or(0);
  // The heights are the other way round from the create dialog's test, because here it is the
  // buyer who has the two short lines.
  const double ledgerH = buying ? 56 : 86;
  const QRectF ledger(body.left(), y, body.width(), ledgerH);
  frameBox(p, ledger, QColor(0x10, 0x0C, 0x0A), kRule, 6);
  const auto line = [&](double ly, const std::string& label, std::int64_t amount, const QColor& c, bool strong) {
    paintLedgerLine(p, QRectF(ledger.left() + 10, ly, ledger.width() - 20, 20), label, amount, c, strong);
  };
  if (buying) {
    line(ledger.top() + 6, "Total cost", total, kPrice, true);
    const std::int64_t after = d.gold - total;
    line(ledger.top() + 30, "Gold after", after, after < 0 ? kDanger : kLight, false);
  } else {
    line(ledger.top() + 6, "Total value", total, kPrice, false);
    line(ledger.top() + 28, "Market fee (3%)", quote.fee(), kDanger, false);
    p.fillRect(QRectF(ledger.left() + 10, ledger.top() + 54, ledger.width() - 20, 1), kRule);
    line(ledger.top() + 60, "You receive", MarketplaceRules::sellerProceeds(total), kPrice, true);
  }
  y += ledgerH + 8;
  if (problem) {
    drawGlyph(p, QRectF(body.left(), y + 2, 16, 16), glyph::warning, kDanger, 14);
    drawLine(p, QRectF(body.left() + 20, y, body.width() - 20, 20), uiText(*problem), 12, kDanger);
    addControl({.rect = QRectF(body.left(), y, body.width(), 20), .name = "market-fill-validation", .tap = [] {}});
    y += 24;
  }
  drawLine(p, QRectF(body.left(), y, body.width(), 18),
           uiText(buying ? "Purchased goods are delivered to your Mailbox."
                         : "Gold from the sale is delivered to your Mailbox."),
           11, kHint);
  // The closing line's 18 was not added to y, so it is counted here; without it the dialog would
  // come out too short.
  noteDialogBody(y + 18 - body.top());
}

// Has no text field, so its buttons leave the focused field alone, and the result of the
// confirmation is not needed.
void MarketplaceOverlay::paintCancelDialog(QPainter& p, const QRectF& /*unused*/, const MarketCancelOfferDialog& d) {
  std::vector<DialogButton> actions;
  actions.push_back({.width = 90, .name = "market-cancel-keep", .label = "Keep", .tone = secondary,
                     .tap = [this] { _ports.state->dismissDialog(); }});
  actions.push_back({.width = 130, .name = "market-cancel-withdraw", .label = "Withdraw", .tone = dangerTone,
                     .tap = [this] { (void)_ports.state->confirmDialog(); }, .icon = glyph::undo});
  const QRectF body =
      paintDialogFrame(p, 400, _dialogBody.value_or(130), kDanger, glyph::undo, "Withdraw Offer", actions);
  double y = body.top();
  const std::string subtitle = formatExactCurrency(d.offer.remainingQuantity) + " left at " +
                               formatExactCurrency(d.offer.unitPriceGold) + " gold each";
  y += paintItemHeader(p, QRectF(body.left(), y, body.width(), 60), d.offer.key, d.offer.side, subtitle) + 10;
  drawLine(p, QRectF(body.left(), y, body.width(), 20),
           uiText(d.offer.side == sim::MarketplaceSide::sell ? "Unsold goods will be returned to your Mailbox."
                                                            : "Reserved gold will be returned to your Mailbox."),
           13, kLight);
  noteDialogBody(y + 20 - body.top());
}

// Uses a fixed body of 380 and scrolls its grid instead of growing, so it never reports a height.
// Slots that cannot be traded stay visible but disabled.
void MarketplaceOverlay::paintPickerDialog(QPainter& p, const QRectF& /*unused*/) {
  MarketplacePanelState& s = *_ports.state;
  std::vector<DialogButton> actions;
  actions.push_back({.width = 100, .name = "market-picker-cancel", .label = "Cancel", .tone = secondary,
                     .tap = [this] { _ports.state->dismissDialog(); }});
  const QRectF body = paintDialogFrame(p, 600, 380, kGold, glyph::backpack, "List from bag", actions);
  const auto& bag = s.bag();
  std::size_t marketable = 0;
  for (const auto& e : bag) {
    if (e.itemClassId > 0 && sim::isMarketableItem(e.itemClassId, e.enhanceLevel, e.materialTier)) ++marketable;
  }
  // A single listable item is enough for the grid to appear; with none, the explanation takes its
  // place.
  if (marketable == 0) {
    paintEmptyState(p, body, glyph::backpack, "No listable items in your bag",
                    "Unique, bound and currency items cannot be traded at the Auction House.");
    return;
  }
  drawLine(p, QRectF(body.left(), body.top(), body.width(), 16),
           uiText("Choose the goods to put up for sale. Greyed-out items cannot be traded."), 11, kHint);
  const QRectF grid(body.left(), body.top() + 24, body.width(), body.height() - 24);
  constexpr double kCell = 64;
  // Each cell takes 70 with its gap, but the last needs no gap, hence the 6 added to the width. At
  // the full 600 the grid is 558 wide: 564 / 70 gives 8 columns, where 558 / 70 would give only 7.
  // At least one column is kept, as the divisions below need it.
  const int columns = std::max(1, static_cast<int>((grid.width() + 6) / (kCell + 6)));
  const int a = static_cast<int>(Scroll::picker);
  _scrollAreas[a] = grid;
  // Rounds up so that a part-filled row counts: 50 slots in 8 columns are 7 rows, 490 high. In a
  // grid 342 high that leaves 148 to scroll.
  const int rows = static_cast<int>((bag.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns));
  _scrollMax[a] = std::max(0.0, rows * (kCell + 6) - grid.height());
  double& off = scroll(Scroll::picker);
  // The offset is kept between frames, so it is pulled back into range here in case the bag has
  // shrunk or the window has grown since.
  off = std::clamp(off, 0.0, _scrollMax[a]);
  p.save();
  p.setClipRect(grid);
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const int col = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    const QRectF cell(grid.left() + col * (kCell + 6), grid.top() + row * (kCell + 6) - off, kCell, kCell);
    // Cells run row by row downwards, so once one starts below the grid the rest do too, and they
    // get no control either.
    if (cell.top() > grid.bottom()) break;
    const sim::HeadlessInventoryEntry& e = bag[i];
    if (e.itemClassId <= 0) {
      frameBox(p, cell, kCellFill, withAlpha(kCellBorder, 0.5), 5);
      continue;
    }
    const bool tradable = marketplaceCanListBagItem(e);
    frameBox(p, cell, kCellFill, tradable ? kGold : withAlpha(kCellBorder, 0.6), 5, tradable ? 1.2 : 1);
    // A crafted item with a look above 0 is drawn with that look's picture; the name and the
    // trading check still go by the item itself.
    const std::int64_t art = e.craft && e.craft->look > 0 ? e.craft->look : e.itemClassId;
    paintItemImage(p, cell.adjusted(10, 6, -10, -16), art, tradable ? 1.0 : 0.32);
    const std::string name = sim::ItemDisplay::nameForId(e.itemClassId, e.enhanceLevel);
    drawLine(p, QRectF(cell.left() + 2, cell.bottom() - 14, cell.width() - 4, 12), q(name), 9,
             tradable ? kText : kHint, Qt::AlignCenter);
    if (e.count > 1) {
      drawLine(p, QRectF(cell.left(), cell.top() + 2, cell.width() - 4, 12), q("x" + std::to_string(e.count)), 10,
               kText, Qt::AlignRight | Qt::AlignVCenter, QFont::DemiBold);
    }
    if (!tradable) drawGlyph(p, QRectF(cell.left() + 3, cell.top() + 3, 12, 12), glyph::lock, kHint, 11);
    // The slot's place in the bag, empty slots included. It names the control and tells
    // pickFromBag which entry was meant, so skipping empty slots in the count would pick the wrong
    // goods.
    const std::int64_t index = static_cast<std::int64_t>(i);
    // The tap area is cut to the visible part of the cell, so a cell scrolled out above the grid
    // has an empty one. afterDialogOpened must follow pickFromBag, because it sets up the typing
    // field for the dialog that the pick has opened.
    addControl({.rect = cell.intersected(grid),
                .name = "market-picker-" + std::to_string(i),
                .tap = [this, index] {
                  _ports.state->pickFromBag(index);
                  afterDialogOpened();
                },
                .enabled = tradable,
                .tooltip = tradable ? name : name + " - cannot be traded"});
  }
  p.restore();
}

}  // namespace quill::client
