/*
 * Paints the marketplace panel over its parent widget and turns mouse and keyboard input into
 * calls on the state object in the ports. A paint empties the control list and refills it from
 * back to front as it draws, and the input handlers search that list from its end, so the control
 * drawn last wins and hits are judged by the last painted frame. One timer, running while the
 * panel is open, repaints it and checks that the hero is still in reach. Typed text passes through
 * fieldText and setFieldText, which read and write the search filter or the open dialog, so the
 * overlay keeps little of its own beyond focus, scroll offsets and the amount being typed.
 */
#include "components/game/panels/marketplace_overlay.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <set>

#include "client/core/game_sfx.h"
#include "client/ui/theme.h"
#include "components/game/items/currency_labels.h"
#include "components/game/panels/market_controls.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/marketplace_paint.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/economy/marketplace_authority.h"

namespace quill::client {
namespace {

using namespace panel_paint;
using namespace marketplace_paint;

}  // namespace

// The widget starts hidden, so showing the parent does not show the panel before openPanel. The
// clock starts once here and is not restarted: coins, caret, loading arc and tab fade all take
// their time from it.
MarketplaceOverlay::MarketplaceOverlay(Ports ports, QWidget* parent) : QWidget(parent), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("marketplace-overlay"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  hide();
  _clock.start();
  _repaint.setInterval(100);
  // Reach is checked before the repaint is asked for. If the check closes the panel, the update
  // that follows has no effect on the hidden widget.
  connect(&_repaint, &QTimer::timeout, this, [this] {
    followReach();
    update();
  });
  // The press itself makes the first step in mousePressEvent. The delay then runs once and starts
  // the repeat, whose first step comes one interval later: at about 380 + 70 = 450 ms, then 520,
  // 590 and so on. A button held for one second therefore steps about nine times, while a quick
  // press steps once.
  _holdDelay.setSingleShot(true);
  _holdDelay.setInterval(380);
  connect(&_holdDelay, &QTimer::timeout, this, [this] { _holdRepeat.start(); });
  _holdRepeat.setInterval(70);
  connect(&_holdRepeat, &QTimer::timeout, this, [this] { stepHeld(); });
}

// Opening starts from a known view: no field has the keyboard, the sort menu is shut and the lists
// are at their top. The state is opened before the widget is shown, so the first paint already
// draws the opened market. Without a state nothing happens and the widget stays hidden.
void MarketplaceOverlay::openPanel() {
  if (_ports.state == nullptr) return;
  _ports.state->open();
  _field = Field::none;
  _sortMenuOpen = false;
  _scroll = {};
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  _repaint.start();
  update();
}

void MarketplaceOverlay::closePanel() {
  stopHold();
  _repaint.stop();
  if (_ports.state != nullptr) _ports.state->close();
  // Visibility has to be read before hide(), since afterwards it would be false in any case. It
  // keeps the closed callback to real closings: calling closePanel on a hidden panel still stops
  // the timers and closes the state, but tells nobody.
  const bool wasShown = isVisible();
  hide();
  if (wasShown && _ports.closed) _ports.closed();
}

// Runs on the repaint timer, so the panel closes by itself within a tick of the hero leaving
// reach. Where no inReach port is given, the panel stays open wherever the hero goes.
void MarketplaceOverlay::followReach() {
  if (isVisible() && _ports.inReach && !_ports.inReach()) closePanel();
}

// Finds a control by name in the last painted frame, taking the one painted last if a name occurs
// twice. An empty rectangle means that no such control was painted.
QRectF MarketplaceOverlay::controlRect(const std::string& name) const {
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    if (it->name == name) return it->rect;
  }
  return {};
}

const QImage* MarketplaceOverlay::itemImage(std::int64_t classId) {
  // Only catalog classes are looked up, so the cache is bounded by the catalog.
  if (sim::ItemImport::byId(classId) == nullptr) return nullptr;
  auto it = _images.find(classId);
  if (it == _images.end()) {
    QImage image(q(_ports.dataFolder) + QStringLiteral("/assets/images/items/") + QString::number(classId) +
                 QStringLiteral(".png"));
    it = _images.emplace(classId, std::move(image)).first;
  }
  return it->second.isNull() ? nullptr : &it->second;
}

void MarketplaceOverlay::paintCoin(QPainter& p, const QRectF& r, bool quill, bool animate) {
  if (quill) {
    QuillCoinAnimation::paint(p, r, _clock.elapsed(), animate);
  } else {
    GoldCoinIcon::paint(p, r);
  }
}

void MarketplaceOverlay::paintItemImage(QPainter& p, const QRectF& r, std::int64_t classId, double opacity) {
  p.save();
  // The opacity is multiplied into the painter's current one, because setOpacity replaces rather
  // than combines. An icon that paintFramedIcon already faded to 0.5 keeps that fade here; setting
  // the argument alone would draw the image stronger than its frame.
  p.setOpacity(p.opacity() * opacity);
  if (const QImage* image = itemImage(classId)) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(r, *image);
  } else {
    // Without an image the first two letters of the item's name stand in a small gold frame, so a
    // class with no picture can still be told apart.
    frameBox(p, r.adjusted(2, 2, -2, -2), withAlpha(kGold, 0.2), kGold, 3);
    drawLine(p, r, q(sim::ItemDisplay::nameForId(classId)).left(2), r.height() / 3, kText, Qt::AlignCenter);
  }
  p.restore();
}

void MarketplaceOverlay::paintFramedIcon(QPainter& p, const QRectF& r, const sim::MarketplaceItemKey& key,
                                         bool animate, double opacity) {
  p.save();
  p.setOpacity(p.opacity() * opacity);
  const std::optional<std::uint32_t> glow = MarketItemVisuals::glow(key);
  if (glow) {
    // The halo: the glow colour fading out around the frame.
    QColor halo = rgb(*glow);
    // Three rounded boxes are drawn from the widest to the narrowest, reaching 6, 4 and 2 pixels
    // beyond the frame with alphas of about 0.09, 0.12 and 0.18. They overlap, so the colour
    // builds up towards the frame and looks like a soft fade. The frame's own fill then covers the
    // middle.
    for (int i = 3; i >= 1; --i) {
      halo.setAlphaF(0.35 / (i + 1));
      p.setPen(Qt::NoPen);
      p.setBrush(halo);
      p.drawRoundedRect(r.adjusted(-i * 2, -i * 2, i * 2, i * 2), 5 + i * 2, 5 + i * 2);
    }
  }
  QLinearGradient fill(r.topLeft(), r.bottomRight());
  fill.setColorAt(0, QColor(0x0E, 0x0A, 0x08));
  fill.setColorAt(1, QColor(0x24, 0x1B, 0x15));
  p.setBrush(fill);
  p.setPen(QPen(glow ? rgb(*glow) : kRule, glow ? 1.4 : 1.0));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  const double inset = r.width() * 0.12;
  const QRectF inner = r.adjusted(inset, inset, -inset, -inset);
  if (isQuillCoinsKey(key)) {
    paintCoin(p, inner, true, animate);
  } else {
    paintItemImage(p, inner, key.itemClassId);
  }
  p.restore();
}

void MarketplaceOverlay::paintGoldAmount(QPainter& p, const QRectF& r, std::optional<std::int64_t> amount,
                                         const QColor& color, double px, bool compact, Qt::Alignment align) {
  // Figures in the market's price style: tabular, so columns of prices line up.
  const MarketGoldAmount gold{.amount = amount,
                              .style = amount ? std::optional<AmountStyle>(AmountStyle{
                                                    .px = px, .color = color, .weight = QFont::Medium, .tabular = true})
                                              : std::optional<AmountStyle>(AmountStyle{.px = px, .color = kHint}),
                              .iconSize = px + 2,
                              .compact = compact};
  gold.paint(p, r, align);
}

// Lays the tags out from left to right, wraps at the right edge and returns the height used, so
// the caller can go on below them. Rows are 20 pixels apart and a pill is 16 high: one row returns
// 16, two rows return 20 + 16 = 36, and no tags return 0.
double MarketplaceOverlay::paintTags(QPainter& p, double x, double y, double right,
                                     const std::vector<MarketTag>& tags) {
  double cx = x;
  double cy = y;
  const QFont f = theme::interfaceFont(10, QFont::Medium);
  for (const MarketTag& t : tags) {
    const QString label = uiText(t.label);
    const double w = QFontMetricsF(f).horizontalAdvance(label) + 10;
    // The second condition keeps a tag wider than the whole row on the row it starts. Without it
    // such a tag at the row's start would still wrap and leave an empty row above it.
    if (cx + w > right && cx > x) {
      cx = x;
      cy += 20;
    }
    const QRectF pill(cx, cy, w, 16);
    frameBox(p, pill, withAlpha(rgb(t.rgb), 0.12), withAlpha(rgb(t.rgb), 0.45), 3);
    drawLine(p, pill, label, 10, rgb(t.rgb), Qt::AlignCenter, QFont::Medium);
    cx += w + 4;
  }
  return tags.empty() ? 0 : cy - y + 16;
}

void MarketplaceOverlay::paintMarketButton(QPainter& p, const QRectF& r, const std::string& label, int tone,
                                           bool enabled, char16_t icon, bool compact) {
  const MarketButton button{.label = label,
                            .enabled = enabled,
                            .icon = icon,
                            .tone = toneOf(tone),
                            .compact = compact,
                            .expand = true};
  // The held control is a copy made at the press, so it is matched to this button by its
  // rectangle. The button looks pressed only while it is painted exactly where it was pressed.
  button.paint(p, r, _held && _held->rect == r);
}

void MarketplaceOverlay::addControl(Control control) {
  _controls.push_back(std::move(control));
}

void MarketplaceOverlay::paintTextField(QPainter& p, const QRectF& r, const std::string& text,
                                        const std::string& hint, Field field, bool centred) {
  const bool focused = _field == field;
  frameBox(p, r, QColor(0x12, 0x0E, 0x0B), focused ? kGold : kRule, 4, focused ? 1.4 : 1);
  const Qt::Alignment align = (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
  const QRectF inner = r.adjusted(8, 0, -8, 0);
  if (text.empty() && !hint.empty()) {
    drawLine(p, inner, uiText(hint), 12, kHint, align);
  } else {
    drawLine(p, inner, q(text), 14, kText, align);
  }
  // The caret is shown in even half seconds and hidden in odd ones: at 1200 ms the quotient is 2
  // and it is drawn, at 1700 ms it is 3 and it is not. Its place is measured with the same 14
  // pixel font the text is drawn in; in a centred field it stands half the text's width right of
  // the middle.
  if (focused && (_clock.elapsed() / 500) % 2 == 0) {
    const QFont f = theme::interfaceFont(14);
    const double w = text.empty() ? 0 : QFontMetricsF(f).horizontalAdvance(q(text));
    const double x = centred ? inner.center().x() + w / 2 + 1 : inner.left() + w + 1;
    p.setPen(QPen(kGold, 1.2));
    p.drawLine(QPointF(x, r.top() + 7), QPointF(x, r.bottom() - 7));
  }
  // The control carries no name, so mousePressEvent does not take the keyboard off the current
  // field before this tap hands it to the new one. It is also left out of shownControls for that
  // reason.
  addControl({.rect = r, .name = {}, .tap = [this, field] { _field = field; }});
}

std::string MarketplaceOverlay::fieldText(Field field) const {
  MarketplacePanelState& s = *_ports.state;
  switch (field) {
    case Field::search: return s.filters().search;
    case Field::price:
      if (const auto* d = std::get_if<MarketCreateOfferDialog>(&s.dialog())) return d->priceText;
      return {};
    case Field::quantity: return _quantityText;
    case Field::none: return {};
  }
  return {};
}

void MarketplaceOverlay::setFieldText(Field field, const std::string& text) {
  MarketplacePanelState& s = *_ports.state;
  switch (field) {
    case Field::search: s.filters().search = text; break;
    case Field::price:
      if (auto* d = std::get_if<MarketCreateOfferDialog>(&s.dialog())) d->typePrice(text);
      break;
    // The typed text and its number are both kept: the text is what the field shows, the number is
    // what the dialog works with. The dialog is a variant, so at most one of the two branches
    // below applies, and with no such dialog open only the text changes.
    case Field::quantity: {
      _quantityText = marketDigitsOnly(text, 10);
      // The typed amount is the owner's to check: it is not held to the cap here.
      const std::int64_t v = marketParseAmount(_quantityText);
      if (auto* d = std::get_if<MarketCreateOfferDialog>(&s.dialog())) d->quantity = v;
      if (auto* d = std::get_if<MarketFillOfferDialog>(&s.dialog())) d->quantity = v;
      break;
    }
    case Field::none: break;
  }
}

void MarketplaceOverlay::typeInto(const QString& text) {
  if (_field == Field::none) return;
  std::string typed = text.toStdString();
  if (_field == Field::search) {
    // A search is one line of at most 64 characters.
    std::string now = fieldText(_field) + typed;
    std::erase_if(now, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
    // The length is counted in UTF-8 bytes, so an accented letter may use two of the 64. Input
    // that would pass the limit is refused as a whole: with 60 bytes in the field, a five letter
    // addition changes nothing. Cutting it to fit could split a character.
    if (now.size() > 64) return;
    setFieldText(_field, now);
    return;
  }
  // Price and amount are handed on unfiltered, old text and new together. The setter decides what
  // remains, so typing and erasing follow the same rules.
  setFieldText(_field, fieldText(_field) + typed);
}

void MarketplaceOverlay::eraseFromField() {
  std::string text = fieldText(_field);
  if (text.empty()) return;
  // Never cut inside a code point.
  std::size_t cut = text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // For a text ending in é, stored as the bytes C3 A9, the search starts at A9, sees a
  // continuation byte and steps back to C3. Erasing from there to the end removes both bytes, and
  // the text remains valid UTF-8.
  text.erase(cut);
  setFieldText(_field, text);
}

// Has to run once a dialog has opened, because the amount's text lives in the overlay and not in
// the dialog. Without it the field would still show what was typed for an earlier dialog. The
// keyboard goes to the entry wanted first: the price for a new offer, the amount for filling one,
// and no field for other dialogs.
void MarketplaceOverlay::afterDialogOpened() {
  MarketplacePanelState& s = *_ports.state;
  scroll(Scroll::picker) = 0;
  if (const auto* d = std::get_if<MarketCreateOfferDialog>(&s.dialog())) {
    _quantityText = std::to_string(d->quantity);
    _field = Field::price;
  } else if (const auto* f = std::get_if<MarketFillOfferDialog>(&s.dialog())) {
    _quantityText = std::to_string(f->quantity);
    _field = Field::quantity;
  } else {
    _field = Field::none;
  }
}

// ---- Painting ------------------------------------------------------------

void MarketplaceOverlay::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  paintAll(p);
}

void MarketplaceOverlay::paintAll(QPainter& p) {
  // The list must be emptied before drawing, or presses would also find controls from earlier
  // frames at places where nothing is drawn now.
  _controls.clear();
  if (_ports.state == nullptr) return;
  MarketplacePanelState& s = *_ports.state;
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), kBackdrop);
  // Added first, so it lies under everything else: a press that meets no other control reaches it
  // and closes the panel. The panel's own unnamed control with an empty tap, added next, catches
  // presses on bare parts of the panel that would otherwise fall through and close it.
  addControl({.rect = QRectF(rect()), .name = "market-scrim", .tap = [this] { closePanel(); }});
  // The panel keeps at least 12 pixels of margin until it reaches its largest size. In a widget of
  // 800 by 600 it is 776 by 576 and starts at 12, 12; in one of 1600 by 900 it is 1120 by 680 and
  // centred.
  const double w = std::min(1120.0, width() - 24.0);
  const double h = std::min(680.0, height() - 24.0);
  const QRectF panel((width() - w) / 2, (height() - h) / 2, w, h);
  frameBox(p, panel, kSurface, kCardTitle, 10, 1.5);
  addControl({.rect = panel, .name = {}, .tap = [] {}});
  paintHeader(p, panel);
  const bool compact = width() < 640;
  QRectF body = panel.adjusted(1, 56, -1, -1);
  const double tabH = compact ? 38 : 42;
  paintTabs(p, QRectF(body.left(), body.top(), body.width(), tabH));
  body.setTop(body.top() + tabH);
  if (const auto n = s.notice()) {
    paintNotice(p, QRectF(body.left() + 10, body.top() + 6, body.width() - 20, 30), *n);
    body.setTop(body.top() + 42);
  }
  const QRectF purse(body.left(), body.bottom() - 40, body.width(), 40);
  body.setBottom(purse.top());
  switch (s.tab()) {
    case MarketplacePanelState::Tab::market: paintMarket(p, body); break;
    case MarketplacePanelState::Tab::mine: paintMine(p, body); break;
    case MarketplacePanelState::Tab::mailbox: paintMailbox(p, body); break;
  }
  // The purse, the sort menu and the dialog follow the tab's content in this order. Being drawn
  // later puts them in front, and it also puts their controls nearer the end of the list, where
  // presses are looked up first.
  paintPurse(p, purse);
  if (_sortMenuOpen) paintSortMenu(p);
  if (s.dialogOpen()) paintDialog(p);
}

void MarketplaceOverlay::paintHeader(QPainter& p, const QRectF& panel) {
  const QRectF strip(panel.left() + 1, panel.top() + 1, panel.width() - 2, 55);
  QPainterPath clip;
  clip.addRoundedRect(panel.adjusted(1, 1, -1, -1), 9, 9);
  // The strip is a plain rectangle, so it is clipped to the panel's rounded outline; unclipped,
  // its square corners would stick out past the curve.
  p.save();
  p.setClipPath(clip);
  p.fillRect(strip, kHeaderStrip);
  p.restore();
  drawGlyph(p, QRectF(strip.left() + 14, strip.top() + 12, 30, 30), glyph::gavel, kGold, 24);
  drawLine(p, QRectF(strip.left() + 52, strip.top() + 6, strip.width() - 120, 26), uiText("Auction House"), 20, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  drawLine(p, QRectF(strip.left() + 52, strip.top() + 31, strip.width() - 120, 18),
           uiText("Trade with every adventurer in the realm"), 12, kHint);
  const QRectF close(strip.right() - 44, strip.top() + 10, 34, 34);
  frameBox(p, close, withAlpha(kButtonDark, 0.8), kCellBorder, 6);
  drawGlyph(p, close, glyph::close, kLight, 20);
  addControl({.rect = close, .name = "market-close", .tap = [this] { closePanel(); }});
}

void MarketplaceOverlay::paintTabs(QPainter& p, const QRectF& r) {
  MarketplacePanelState& s = *_ports.state;
  const std::int64_t own = s.ownOfferCount();
  const std::int64_t parcels = s.snapshot() ? static_cast<std::int64_t>(s.snapshot()->inbox.size()) : 0;
  struct TabSpec {
    MarketplacePanelState::Tab tab;
    std::string label;
    char16_t icon;
    std::int64_t badge;
    const char* name;
  };
  const std::array<TabSpec, 3> tabs = {{
      {MarketplacePanelState::Tab::market, "Market", glyph::store, 0, "market-tab-market"},
      {MarketplacePanelState::Tab::mine, own < 1 ? "My Offers" : "My Offers (" + std::to_string(own) + ")",
       glyph::receipt, 0, "market-tab-mine"},
      {MarketplacePanelState::Tab::mailbox, "Mailbox", glyph::mail, parcels, "market-tab-mailbox"},
  }};
  MarketTabBar bar;
  bar.compact = width() < 640;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    bar.tabs.push_back(MarketTabSpec{.label = tabs[i].label, .icon = tabs[i].icon, .badge = tabs[i].badge});
    if (s.tab() == tabs[i].tab) bar.selectedIndex = i;
  }
  // The change is noticed while painting, so a tab switched by the state itself fades in just like
  // a tapped one. The timer runs at 16 ms during the fade and returns to 100 ms once kFadeMs has
  // passed. The reach check shares that timer and runs faster for as long.
  if (s.tab() != _shownTab) {
    // The chosen tab's highlight fades in; the panel repaints at frame pace meanwhile.
    _shownTab = s.tab();
    _tabChosenMs = _clock.elapsed();
    _repaint.setInterval(16);
  }
  const std::int64_t sinceChoice = _clock.elapsed() - _tabChosenMs;
  if (sinceChoice >= MarketTabBar::kFadeMs && _repaint.interval() != 100) _repaint.setInterval(100);
  bar.paint(p, r, sinceChoice);
  // The cells come from the same bar and rectangle that were just painted, so the tap areas match
  // the drawn tabs. The tap below copies the tab's value, since the local array is gone by the
  // time it runs.
  const std::vector<QRectF> cells = bar.cells(r);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const MarketplacePanelState::Tab tab = tabs[i].tab;
    addControl({.rect = cells[i], .name = tabs[i].name, .tap = [this, tab] {
                  if (_ports.state->setTab(tab)) {
                    GameSfx::tabSwitch();
                    _field = Field::none;
                  }
                }});
  }
}

void MarketplaceOverlay::paintNotice(QPainter& p, const QRectF& r, const MarketplacePanelState::Notice& n) {
  const QColor c = n.isError ? kDanger : kBuy;
  p.fillRect(r, withAlpha(c, 0.12));
  p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), c);
  drawGlyph(p, QRectF(r.left() + 10, r.top(), 18, r.height()), n.isError ? glyph::error : glyph::check, c, 16);
  drawLine(p, QRectF(r.left() + 36, r.top(), r.width() - 72, r.height()), uiText(n.text), 13, kText);
  const QRectF x(r.right() - 28, r.top() + 3, 24, r.height() - 6);
  drawGlyph(p, x, glyph::close, kLight, 16);
  addControl({.rect = x, .name = "market-notice-dismiss", .tap = [this] { _ports.state->dismissNotice(); },
              .tooltip = "Dismiss"});
  // This control swallows presses on the notice. It is added after the dismiss cross and would win
  // over it, so it ends 30 pixels before the right edge, while the cross begins 28 pixels before
  // it.
  addControl({.rect = r.adjusted(0, 0, -30, 0), .name = "market-notice", .tap = [] {}});
}

void MarketplaceOverlay::paintPurse(QPainter& p, const QRectF& r) {
  MarketplacePanelState& s = *_ports.state;
  p.fillRect(r.adjusted(0, 0, 0, -8), QColor(0x14, 0x10, 0x0D));
  p.setPen(QPen(kRule, 1));
  p.drawLine(r.topLeft(), r.topRight());
  const QRectF row = r.adjusted(14, 0, -14, -6);
  caption(p, QRectF(row.left(), row.top(), 56, row.height()), "PURSE", kAccentBrown, 10);
  paintGoldAmount(p, QRectF(row.left() + 60, row.top(), 120, row.height()), s.gold(), kPrice, 16, true,
                  Qt::AlignLeft);
  // The empty tap is there for the tooltip: the purse shows a compact figure, and hovering over it
  // gives the exact one.
  addControl({.rect = QRectF(row.left() + 60, row.top(), 120, row.height()), .name = "market-purse-gold",
              .tap = [] {}, .tooltip = formatExactCurrency(s.gold()) + " gold"});
  const QRectF coins(row.left() + 190, row.top(), 120, row.height());
  const MarketQuillAmount quill{.amount = s.quillCoins(), .iconSize = 18, .animate = true, .compact = true};
  quill.paint(p, coins, _clock.elapsed());
  addControl({.rect = coins, .name = "market-purse-coins", .tap = [] {}, .tooltip = quill.tooltip()});
  const QRectF refresh(row.right() - 32, row.center().y() - 15, 30, 30);
  if (s.loading()) {
    p.setPen(QPen(kGold, 2));
    // One degree per 8 ms makes a full turn in 2880 ms; after 720 ms the arc has turned by 90
    // degrees. QPainter counts arcs in sixteenths of a degree, hence the factors of 16.
    const int turn = static_cast<int>(_clock.elapsed() / 8 % 360);
    p.drawArc(QRectF(refresh.left() - 34, refresh.top() + 5, 20, 20), turn * 16, 270 * 16);
  } else {
    drawLine(p, QRectF(row.right() - 180, row.top(), 140, row.height()),
             uiText("Offers " + std::to_string(s.ownOfferCount()) + "/" + std::to_string(2 * kMarketOfferSlots)), 13,
             kLight, Qt::AlignRight | Qt::AlignVCenter);
  }
  drawGlyph(p, refresh, glyph::refresh, kGold, 20);
  addControl({.rect = refresh, .name = "market-refresh", .tap = [this] { (void)_ports.state->browse(); },
              .tooltip = "Refresh market"});
}

void MarketplaceOverlay::paintMarket(QPainter& p, const QRectF& r) {
  MarketplacePanelState& s = *_ports.state;
  const double w = r.width();
  // The width decides among three layouts. From 900 pixels the category rail, ledger and detail
  // stand side by side: a body 1118 wide gives 188, 570 and 360. From 640 the rail becomes a strip
  // on top, with the detail still beside the ledger. Below that there is room for one of the two,
  // and the detail takes the whole body while it is asked for and an item is selected.
  if (w >= 900) {
    const QRectF rail(r.left(), r.top(), 188, r.height());
    const QRectF detail(r.right() - 360, r.top(), 360, r.height());
    paintRail(p, rail);
    paintLedger(p, QRectF(rail.right(), r.top(), detail.left() - rail.right(), r.height()), false, false);
    p.setPen(QPen(kRule, 1));
    p.drawLine(detail.topLeft(), detail.bottomLeft());
    paintDetail(p, detail.adjusted(1, 0, 0, 0), false);
    return;
  }
  const QRectF strip(r.left(), r.top(), w, 44);
  if (w >= 640) {
    paintStrip(p, strip);
    // The detail takes 44 percent of the width but stops growing at 340: a body of 700 gives it
    // 308 and leaves the ledger 392, while at 880 the share of 387 is cut to 340.
    const double dw = std::clamp(w * 0.44, 280.0, 340.0);
    const QRectF detail(r.right() - dw, strip.bottom(), dw, r.bottom() - strip.bottom());
    paintLedger(p, QRectF(r.left(), strip.bottom(), w - dw, detail.height()), false, true);
    p.setPen(QPen(kRule, 1));
    p.drawLine(detail.topLeft(), detail.bottomLeft());
    paintDetail(p, detail.adjusted(1, 0, 0, 0), false);
    return;
  }
  if (s.filters().showDetail && s.selectedKey()) {
    paintDetail(p, r, true);
    return;
  }
  paintStrip(p, strip);
  paintLedger(p, QRectF(r.left(), strip.bottom(), w, r.bottom() - strip.bottom()), true, true);
}

void MarketplaceOverlay::paintRail(QPainter& p, const QRectF& r) {
  MarketplacePanelState& s = *_ports.state;
  p.fillRect(r, QColor(0x1A, 0x14, 0x10));
  MarketSectionHeader{.title = "Categories", .color = kAccentBrown}.paint(
      p, QRectF(r.left() + 12, r.top() + 3, r.width() - 24, MarketSectionHeader::kHeight));
  const auto counts = s.categoryCounts();
  double y = r.top() + 32;
  for (MarketCategory c : kMarketCategories) {
    const QRectF row(r.left(), y, r.width(), 36);
    const bool chosen = s.filters().category == c;
    if (chosen) {
      p.fillRect(row, kHighlight);
      p.fillRect(QRectF(row.left(), row.top(), 3, row.height()), kGold);
    }
    drawGlyph(p, QRectF(row.left() + 12, row.top() + 9, 18, 18), categoryGlyph(c), chosen ? kGold : kText, 18);
    const auto it = counts.find(c);
    const std::int64_t count = it != counts.end() ? it->second : 0;
    // The badge's width is taken off the label's room only when there is a badge. In the 188 pixel
    // rail a label has 138 pixels without one and 112 with one.
    const double badgeW = count > 0 ? 26 : 0;
    drawLine(p, QRectF(row.left() + 38, row.top(), row.width() - 50 - badgeW, row.height()),
             uiText(marketCategoryLabel(c)), 13, chosen ? kText : kLight, Qt::AlignLeft | Qt::AlignVCenter,
             chosen ? QFont::DemiBold : QFont::Normal);
    std::string tooltip;
    if (count > 0) {
      const QRectF badge(row.right() - 10 - badgeW, row.top() + 9, badgeW, 18);
      frameBox(p, badge, Qt::transparent, chosen ? kGold : kRule, 9);
      drawLine(p, badge, QString::number(count), 11, chosen ? kGold : kLight, Qt::AlignCenter);
      tooltip = count == 1 ? std::string("1 item with active offers")
                           : std::to_string(count) + " items with active offers";
    }
    addControl({.rect = row,
                .name = std::string("market-category-") + marketCategoryLabel(c),
                .tap = [this, c] {
                  _ports.state->filters().category = c;
                  // The ledger returns to its top because the offset belonged to another list; a
                  // shorter category could otherwise open scrolled past its end.
                  scroll(Scroll::ledger) = 0;
                },
                .tooltip = tooltip});
    y += 36;
  }
  // The house rules stand under the categories while there is room.
  const QRectF box(r.left() + 10, std::max(y + 10, r.bottom() - 118), r.width() - 20, 108);
  // The box sits at the rail's foot but not higher than 10 pixels below the last category. With
  // categories ending at 320 and the rail at 600 it spans 482 to 590 and is drawn; with the rail
  // ending at 420 it would span 330 to 438, so it is left out.
  if (box.bottom() <= r.bottom()) {
    frameBox(p, box, withAlpha(kBase, 0.6), kRule, 6);
    caption(p, QRectF(box.left() + 10, box.top() + 6, box.width() - 20, 16), "HOUSE RULES", kAccentBrown, 9);
    // The figures are plain text and do not follow constants such as kMarketOfferSlots, which
    // paintPurse reads for its own count. A zero in place of a glyph makes the loop draw a percent
    // sign.
    const std::array<std::pair<char16_t, const char*>, 4> rules = {{
        {0, "3% fee on completed sales"},
        {glyph::hourglass, "Offers last 7 days"},
        {glyph::storageBox, "20 sell + 20 buy slots"},
        {glyph::mail, "Trades arrive in your Mailbox"},
    }};
    double ry = box.top() + 26;
    for (const auto& [g, text] : rules) {
      if (g == 0) {
        drawLine(p, QRectF(box.left() + 8, ry, 16, 18), QStringLiteral("%"), 12, kGold, Qt::AlignCenter, QFont::Bold);
      } else {
        drawGlyph(p, QRectF(box.left() + 8, ry + 1, 16, 16), g, kGold, 14);
      }
      drawLine(p, QRectF(box.left() + 30, ry, box.width() - 36, 18), uiText(text), 11, kLight);
      ry += 20;
    }
  }
}

void MarketplaceOverlay::paintStrip(QPainter& p, const QRectF& r) {
  MarketplacePanelState& s = *_ports.state;
  p.fillRect(r, QColor(0x1A, 0x14, 0x10));
  double x = r.left() + 8;
  p.save();
  p.setClipRect(r);
  for (MarketCategory c : kMarketCategories) {
    const QString label = uiText(marketCategoryLabel(c));
    const double w = QFontMetricsF(theme::interfaceFont(12)).horizontalAdvance(label) + 38;
    const QRectF chip(x, r.top() + 7, w, 30);
    const bool chosen = s.filters().category == c;
    frameBox(p, chip, chosen ? kHighlight : Qt::transparent, chosen ? kGold : kRule, 15);
    drawGlyph(p, QRectF(chip.left() + 8, chip.top() + 7, 16, 16), categoryGlyph(c), chosen ? kGold : kLight, 15);
    drawLine(p, QRectF(chip.left() + 28, chip.top(), w - 34, chip.height()), label, 12, chosen ? kGold : kLight);
    // The painter's clip hides what passes the right edge but does not limit presses, so the
    // control is cut to the visible part. In a strip ending at 600, a chip from 560 to 650 can be
    // pressed from 560 to 600, and a chip starting at 600 or later gets no control.
    if (chip.left() < r.right()) {
      addControl({.rect = chip.intersected(r), .name = std::string("market-category-") + marketCategoryLabel(c),
                  .tap = [this, c] {
                    _ports.state->filters().category = c;
                    scroll(Scroll::ledger) = 0;
                  }});
    }
    x += w + 6;
  }
  p.restore();
}

// ---- Input ---------------------------------------------------------------

void MarketplaceOverlay::tapControl(const Control& c) {
  // A disabled control does nothing here, yet it has already ended the search in mousePressEvent,
  // so the press does not reach what lies beneath it.
  if (!c.enabled || !c.tap) return;
  GameSfx::withClick(c.tap)();
}

void MarketplaceOverlay::stepHeld() {
  if (!_held || !isVisible()) {
    stopHold();
    return;
  }
  // Re-read the stepper: its cap may have moved since it was pressed.
  const QRectF at = controlRect(_held->name);
  // The control is looked up by name because repaints since the press have rebuilt the list, and
  // the fresh entry carries the tap that fits the present frame. If the name is no longer painted,
  // nothing is stepped and the hold goes on until the button is released.
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    if (it->name == _held->name && it->rect == at) {
      if (it->tap) it->tap();
      break;
    }
  }
  update();
}

// Both timers are stopped since the release may come during the delay or during the repeat.
// Clearing the held control also gives the button back its normal look at the next paint.
void MarketplaceOverlay::stopHold() {
  _holdDelay.stop();
  _holdRepeat.stop();
  _held.reset();
}

void MarketplaceOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const QPointF at = event->position();
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    if (!it->rect.contains(at)) continue;
    // A copy is taken because the list is emptied at the next paint, while the tap must stay alive
    // as it runs and a held stepper outlives this handler.
    const Control c = *it;
    // Steppers act on the press and may repeat, so they call their tap directly without the click
    // wrapper of tapControl. They leave the keyboard where it is: an amount can be stepped while
    // its field stays in use.
    if (c.holdStep != 0) {
      if (c.enabled) {
        if (c.tap) c.tap();
        _held = c;
        _holdDelay.start();
      }
    } else {
      // A tap on another named control takes the keyboard off the field; a
      // field's own tap gives it the keyboard.
      const bool field = c.name == "market-search" || c.name == "market-create-price" ||
                         c.name == "market-create-quantity" || c.name == "market-fill-quantity";
      if (!field && !c.name.empty()) _field = Field::none;
      tapControl(c);
    }
    break;
  }
  update();
}

bool MarketplaceOverlay::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
      if (!it->rect.contains(help->pos())) continue;
      // The search ends at the topmost control even when it has no tooltip, so the tip of
      // something covered by it does not appear.
      if (it->tooltip.empty()) break;
      QToolTip::showText(help->globalPos(), uiText(it->tooltip), this);
      return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

void MarketplaceOverlay::mouseReleaseEvent(QMouseEvent* /*event*/) {
  stopHold();
  update();
}

void MarketplaceOverlay::wheelEvent(QWheelEvent* event) {
  const QPointF at = event->position();
  // The dialog in front takes the wheel for its own list only.
  const bool dialog = _ports.state != nullptr && _ports.state->dialogOpen();
  for (const auto& [which, area] : _scrollAreas) {
    // Skips the picker while no dialog is open and every other list while one is, so the list
    // behind a dialog cannot move.
    if (dialog != (which == static_cast<int>(Scroll::picker))) continue;
    if (!area.contains(at)) continue;
    double& off = _scroll[static_cast<std::size_t>(which)];
    // A usual wheel notch reports 120 and moves the list by 60 pixels. With the offset at 30 and a
    // maximum of 200, one notch down gives 90; one notch up would give -30 and is held at 0.
    off = std::clamp(off - event->angleDelta().y() / 2.0, 0.0, _scrollMax[which]);
    update();
    return;
  }
}

void MarketplaceOverlay::keyPressEvent(QKeyEvent* event) {
  MarketplacePanelState& s = *_ports.state;
  const int key = event->key();
  // Each press of Escape takes back one layer, the frontmost first: sort menu, dialog, text field,
  // the detail page of a narrow panel, and at last the panel itself. The order matters, since a
  // field inside a dialog goes together with its dialog.
  if (key == Qt::Key_Escape) {
    if (_sortMenuOpen) {
      _sortMenuOpen = false;
    } else if (s.dialogOpen()) {
      s.dismissDialog();
      _field = Field::none;
    } else if (_field != Field::none) {
      _field = Field::none;
    } else if (s.tab() == MarketplacePanelState::Tab::market && s.filters().showDetail && width() < 664) {
      s.filters().showDetail = false;
    } else {
      closePanel();
      return;
    }
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The keyboard leaves the field only when the dialog accepts. After a refusal the field stays
    // active and the entry can be corrected at once.
    if (s.dialogOpen() && s.confirmDialog()) _field = Field::none;
  } else if (key == Qt::Key_Backspace) {
    eraseFromField();
  } else if (key == Qt::Key_Tab) {
    if (std::holds_alternative<MarketCreateOfferDialog>(s.dialog())) {
      _field = _field == Field::price ? Field::quantity : Field::price;
    }
  } else if (_field != Field::none && !event->text().isEmpty() && event->text().at(0).isPrint()) {
    typeInto(event->text());
  } else {
    // Keys without a use here go to the base class, which ignores them so that the parent can act
    // on them. Returning early matters, as accept() below would claim them for the panel.
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  update();
}

// Reports the named controls of the last painted frame from back to front, including disabled
// ones. Before the first paint the list is empty.
std::vector<ShownControl> MarketplaceOverlay::shownControls() const {
  std::vector<ShownControl> out;
  for (const Control& c : _controls) {
    if (!c.name.empty()) out.push_back({c.name, c.rect, c.enabled});
  }
  return out;
}

}  // namespace quill::client
