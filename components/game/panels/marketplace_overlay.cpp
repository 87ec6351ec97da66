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
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/market_controls.h"
#include "components/game/panels/panel_paint.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/economy/marketplace_authority.h"

namespace quill::client {
namespace {

using namespace panel_paint;

// The market's colour language.
const QColor kSell{0xE5, 0x9A, 0x5B};
const QColor kBuy{0x7D, 0xB9, 0x84};
const QColor kDanger{0xC4, 0x5C, 0x5C};
const QColor kPrice{0xF2, 0xCB, 0x6B};
const QColor kHint{0x8A, 0x7A, 0x66};
const QColor kRule{0x6B, 0x53, 0x40};
const QColor kAccentBrown{0x9A, 0x7A, 0x3A};
const QColor kPremium{0xF0, 0x8A, 0x4B};
const QColor kHighlight{0x3D, 0x2F, 0x21};
const QColor kRowEven{0x23, 0x1B, 0x16};
const QColor kRowOdd{0x1C, 0x16, 0x12};
const QColor kBase{0x17, 0x12, 0x0F};

// Glyphs of the icon font.
namespace glyph {
constexpr char16_t store = 0xE8D1;
constexpr char16_t receipt = 0xE8B0;
constexpr char16_t mail = 0xE158;
constexpr char16_t drafts = 0xE151;
constexpr char16_t fire = 0xE80E;
constexpr char16_t gavel = 0xE90E;
constexpr char16_t arrowUpRight = 0xE0B2;
constexpr char16_t shield = 0xE32A;
constexpr char16_t star = 0xE838;
constexpr char16_t flask = 0xE544;
constexpr char16_t sparkle = 0xE3E4;
constexpr char16_t gem = 0xE3C8;
constexpr char16_t leaf = 0xE406;
constexpr char16_t search = 0xE8B6;
constexpr char16_t sort = 0xE8D5;
constexpr char16_t radioOn = 0xE837;
constexpr char16_t dot = 0xE061;
constexpr char16_t hourglass = 0xE88B;
constexpr char16_t inbox = 0xE156;
constexpr char16_t moveToInbox = 0xE168;
constexpr char16_t download = 0xE2C4;
constexpr char16_t undo = 0xE166;
constexpr char16_t saleTag = 0xE54E;
constexpr char16_t bag = 0xE54C;
constexpr char16_t payments = 0xE263;
constexpr char16_t backpack = 0xE8F9;
constexpr char16_t lock = 0xE897;
constexpr char16_t info = 0xE88E;
constexpr char16_t warning = 0xE002;
constexpr char16_t error = 0xE000;
constexpr char16_t check = 0xE86C;
constexpr char16_t refresh = 0xE5D5;
constexpr char16_t back = 0xE5C4;
constexpr char16_t add = 0xE145;
constexpr char16_t remove = 0xE15B;
constexpr char16_t arrow = 0xE5C8;
constexpr char16_t close = 0xE5CD;
constexpr char16_t checkBox = 0xE834;
constexpr char16_t checkBoxBlank = 0xE835;
constexpr char16_t searchOff = 0xE8B6;
}  // namespace glyph

enum Tone { primary, secondary, buyTone, sellTone, dangerTone };

MarketButtonTone toneOf(int tone) {
  switch (tone) {
    case primary: return MarketButtonTone::primary;
    case buyTone: return MarketButtonTone::buy;
    case sellTone: return MarketButtonTone::sell;
    case dangerTone: return MarketButtonTone::danger;
    default: return MarketButtonTone::secondary;
  }
}

QColor rgb(std::uint32_t v) {
  return QColor(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
}

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

void drawGlyph(QPainter& p, const QRectF& r, char16_t g, const QColor& c, double px) {
  p.setFont(theme::iconFont(px));
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, QString(QChar(g)));
}

char16_t categoryGlyph(MarketCategory c) {
  switch (c) {
    case MarketCategory::all: return glyph::store;
    case MarketCategory::quillCoins: return glyph::fire;
    case MarketCategory::weapons: return glyph::gavel;
    case MarketCategory::ammunition: return glyph::arrowUpRight;
    case MarketCategory::armor: return glyph::shield;
    case MarketCategory::jewelry: return glyph::star;
    case MarketCategory::potions: return glyph::flask;
    case MarketCategory::runes: return glyph::sparkle;
    case MarketCategory::gems: return glyph::gem;
    case MarketCategory::materials: return glyph::leaf;
  }
  return glyph::store;
}

std::string sideName(sim::MarketplaceSide side) {
  return side == sim::MarketplaceSide::sell ? "SELL" : "BUY";
}

// The caption style: upper case, small, spaced.
void caption(QPainter& p, const QRectF& r, const std::string& text, const QColor& c, double px = 10,
             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  QFont f = theme::interfaceFont(px, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, align | Qt::TextSingleLine,
             QFontMetricsF(f).elidedText(uiText(text).toUpper(), Qt::ElideRight, r.width()));
}

// Text broken into lines within the box; answers the height used.
double paragraph(QPainter& p, const QRectF& r, const QString& text, double px, const QColor& c,
                 Qt::Alignment align = Qt::AlignLeft) {
  const QFont f = theme::interfaceFont(px);
  p.setFont(f);
  p.setPen(c);
  const QRectF used = QFontMetricsF(f).boundingRect(r, static_cast<int>(align) | Qt::TextWordWrap, text);
  p.drawText(r, static_cast<int>(align) | Qt::TextWordWrap, text);
  return used.height();
}

}  // namespace

MarketplaceOverlay::MarketplaceOverlay(Ports ports, QWidget* parent) : QWidget(parent), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("marketplace-overlay"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  hide();
  _clock.start();
  _repaint.setInterval(100);
  connect(&_repaint, &QTimer::timeout, this, [this] {
    followReach();
    update();
  });
  _holdDelay.setSingleShot(true);
  _holdDelay.setInterval(380);
  connect(&_holdDelay, &QTimer::timeout, this, [this] { _holdRepeat.start(); });
  _holdRepeat.setInterval(70);
  connect(&_holdRepeat, &QTimer::timeout, this, [this] { stepHeld(); });
}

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
  const bool wasShown = isVisible();
  hide();
  if (wasShown && _ports.closed) _ports.closed();
}

void MarketplaceOverlay::followReach() {
  if (isVisible() && _ports.inReach && !_ports.inReach()) closePanel();
}

QRectF MarketplaceOverlay::controlRect(const std::string& name) const {
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    if (it->name == name) return it->rect;
  }
  return {};
}

QImage MarketplaceOverlay::grabPanel() {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0x20, 0x30, 0x28));
  QPainter p(&image);
  paintAll(p);
  return image;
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
  p.setOpacity(p.opacity() * opacity);
  if (const QImage* image = itemImage(classId)) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(r, *image);
  } else {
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

double MarketplaceOverlay::paintTags(QPainter& p, double x, double y, double right,
                                     const std::vector<MarketTag>& tags) {
  double cx = x;
  double cy = y;
  const QFont f = theme::interfaceFont(10, QFont::Medium);
  for (const MarketTag& t : tags) {
    const QString label = uiText(t.label);
    const double w = QFontMetricsF(f).horizontalAdvance(label) + 10;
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
  if (focused && (_clock.elapsed() / 500) % 2 == 0) {
    const QFont f = theme::interfaceFont(14);
    const double w = text.empty() ? 0 : QFontMetricsF(f).horizontalAdvance(q(text));
    const double x = centred ? inner.center().x() + w / 2 + 1 : inner.left() + w + 1;
    p.setPen(QPen(kGold, 1.2));
    p.drawLine(QPointF(x, r.top() + 7), QPointF(x, r.bottom() - 7));
  }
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
    if (now.size() > 64) return;
    setFieldText(_field, now);
    return;
  }
  setFieldText(_field, fieldText(_field) + typed);
}

void MarketplaceOverlay::eraseFromField() {
  std::string text = fieldText(_field);
  if (text.empty()) return;
  // Never cut inside a code point.
  std::size_t cut = text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.erase(cut);
  setFieldText(_field, text);
}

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
  _controls.clear();
  if (_ports.state == nullptr) return;
  MarketplacePanelState& s = *_ports.state;
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), kBackdrop);
  addControl({.rect = QRectF(rect()), .name = "market-scrim", .tap = [this] { closePanel(); }});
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
  paintPurse(p, purse);
  if (_sortMenuOpen) paintSortMenu(p);
  if (s.dialogOpen()) paintDialog(p);
}

void MarketplaceOverlay::paintHeader(QPainter& p, const QRectF& panel) {
  const QRectF strip(panel.left() + 1, panel.top() + 1, panel.width() - 2, 55);
  QPainterPath clip;
  clip.addRoundedRect(panel.adjusted(1, 1, -1, -1), 9, 9);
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
  if (s.tab() != _shownTab) {
    // The chosen tab's highlight fades in; the panel repaints at frame pace meanwhile.
    _shownTab = s.tab();
    _tabChosenMs = _clock.elapsed();
    _repaint.setInterval(16);
  }
  const std::int64_t sinceChoice = _clock.elapsed() - _tabChosenMs;
  if (sinceChoice >= MarketTabBar::kFadeMs && _repaint.interval() != 100) _repaint.setInterval(100);
  bar.paint(p, r, sinceChoice);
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
  addControl({.rect = QRectF(row.left() + 60, row.top(), 120, row.height()), .name = "market-purse-gold",
              .tap = [] {}, .tooltip = formatExactCurrency(s.gold()) + " gold"});
  const QRectF coins(row.left() + 190, row.top(), 120, row.height());
  paintCoin(p, QRectF(coins.left(), coins.center().y() - 9, 18, 18), true, true);
  drawLine(p, coins.adjusted(22, 0, 0, 0), q(formatCompactCurrency(s.quillCoins())), 16, kPremium,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
  addControl({.rect = coins, .name = "market-purse-coins", .tap = [] {},
              .tooltip = formatExactCurrency(s.quillCoins()) + " Quill Coins"});
  const QRectF refresh(row.right() - 32, row.center().y() - 15, 30, 30);
  if (s.loading()) {
    p.setPen(QPen(kGold, 2));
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
  caption(p, QRectF(r.left() + 12, r.top() + 8, r.width() - 24, 20), "Categories", kAccentBrown, 10);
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
                  scroll(Scroll::ledger) = 0;
                },
                .tooltip = tooltip});
    y += 36;
  }
  // The house rules stand under the categories while there is room.
  const QRectF box(r.left() + 10, std::max(y + 10, r.bottom() - 118), r.width() - 20, 108);
  if (box.bottom() <= r.bottom()) {
    frameBox(p, box, withAlpha(kBase, 0.6), kRule, 6);
    caption(p, QRectF(box.left() + 10, box.top() + 6, box.width() - 20, 16), "HOUSE RULES", kAccentBrown, 9);
    const std::array<std::pair<char16_t, const char*>, 4> rules = {{
        {0, "3% fee on completed sales"},
        {glyph::hourglass, "Offers last 7 days"},
        {glyph::inbox, "20 sell + 20 buy slots"},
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
  _controls.back().name = "market-search";
  const bool active = s.filters().activeOnly;
  frameBox(p, chip, withAlpha(kButtonDark, 0.8), active ? kGold : kRule, 6);
  drawGlyph(p, QRectF(chip.left() + 8, chip.top() + 8, 18, 18), active ? glyph::checkBox : glyph::checkBoxBlank,
            active ? kGold : kLight, 18);
  if (!iconsOnly) drawLine(p, chip.adjusted(30, 0, -6, 0), uiText("Active only"), 12, kText);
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
  if (rows.empty()) {
    paintEmptyState(p, list, glyph::searchOff, "No goods found", s.emptyLedgerMessage());
    return;
  }
  constexpr double kRowH = 54;
  _scrollAreas[static_cast<int>(Scroll::ledger)] = list;
  _scrollMax[static_cast<int>(Scroll::ledger)] = std::max(0.0, rows.size() * kRowH - list.height());
  double& off = scroll(Scroll::ledger);
  off = std::clamp(off, 0.0, _scrollMax[static_cast<int>(Scroll::ledger)]);
  p.save();
  p.setClipRect(list);
  // Only the rows in view are drawn.
  const std::size_t first = static_cast<std::size_t>(off / kRowH);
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
    if (!tags.empty()) {
      p.save();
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
    std::string stockTip;
    if (!narrow) {
      const QString stock = listed ? q(formatExactCurrency(row.sellQuantity) + " / " +
                                       formatExactCurrency(row.buyQuantity))
                                   : QStringLiteral("-");
      drawLine(p, QRectF(stockX, box.top(), unit * 2 - 6, kRowH), stock, 13, listed ? kLight : kHint,
               Qt::AlignRight | Qt::AlignVCenter);
      stockTip = std::to_string(row.sellQuantity) + " for sale - " + std::to_string(row.buyQuantity) + " wanted";
    }
    const sim::MarketplaceItemKey key = row.key;
    addControl({.rect = box.intersected(list),
                .name = "market-row-" + std::to_string(i),
                .tap = [this, key] {
                  _ports.state->select(key);
                  scroll(Scroll::detail) = 0;
                },
                .tooltip = stockTip});
  }
  p.restore();
}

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

double MarketplaceOverlay::paintItemHeader(QPainter& p, const QRectF& r, const sim::MarketplaceItemKey& key,
                                           std::optional<sim::MarketplaceSide> side, const std::string& subtitle) {
  paintFramedIcon(p, QRectF(r.left(), r.top(), 52, 52), key, true);
  double x = r.left() + 64;
  double y = r.top();
  if (side) {
    const QColor c = *side == sim::MarketplaceSide::sell ? kSell : kBuy;
    const QRectF badge(x, y + 3, 40, 18);
    frameBox(p, badge, withAlpha(c, 0.14), withAlpha(c, 0.7), 9);
    QFont f = theme::interfaceFont(9, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(f);
    p.setPen(c);
    p.drawText(badge, Qt::AlignCenter, uiText(sideName(*side)));
    x += 46;
  }
  drawLine(p, QRectF(x, y, r.right() - x, 24), q(MarketItemVisuals::name(key)), 16, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
  y += 26;
  y += paintTags(p, r.left() + 64, y, r.right(), MarketItemVisuals::tags(key));
  if (!MarketItemVisuals::tags(key).empty()) y += 4;
  drawLine(p, QRectF(r.left() + 64, y, r.width() - 64, 16), uiText(subtitle), 11, kHint);
  return std::max(56.0, y + 18 - r.top());
}

double MarketplaceOverlay::paintQuantityField(QPainter& p, const QRectF& r, std::int64_t value, std::int64_t max,
                                              Field field, const std::string& name,
                                              const std::function<void(std::int64_t)>& set) {
  const QRectF minus(r.left(), r.top(), 38, 40);
  const QRectF maxButton(r.right() - 64, r.top() + 5, 64, 30);
  const QRectF plus(maxButton.left() - 8 - 38, r.top(), 38, 40);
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
                      std::int64_t current = 0;
                      MarketplacePanelState& s = *_ports.state;
                      if (const auto* d = std::get_if<MarketCreateOfferDialog>(&s.dialog())) current = d->quantity;
                      if (const auto* d = std::get_if<MarketFillOfferDialog>(&s.dialog())) current = d->quantity;
                      const std::int64_t next = marketQuantityStep(current, step, max);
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
  _controls.back().name = name;
  stepper(plus, +1, value < max, name + "-more");
  const bool maxEnabled = max >= 1 && max != value;
  paintMarketButton(p, maxButton, "Max", secondary, maxEnabled, 0, true);
  addControl({.rect = maxButton, .name = name + "-max", .tap = [set, max] { set(max); }, .enabled = maxEnabled});
  return 40;
}

void MarketplaceOverlay::paintDetail(QPainter& p, const QRectF& area, bool withBack) {
  MarketplacePanelState& s = *_ports.state;
  const std::optional<sim::MarketplaceItemKey>& key = s.selectedKey();
  if (!key) {
    paintEmptyState(p, area, glyph::store, "Select goods to inspect",
                    "Pick an entry from the ledger to see every buy and sell offer, or to post one of your own.");
    return;
  }
  static const std::vector<sim::MarketplaceOffer> kNone;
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
  double hy = y + 10;
  const double nameH = 24;
  hy += nameH;
  hy += 18;
  const double tagsTop = hy;
  // The tags wrap as paintTags lays them: rows 20 apart.
  double tagsH = 0;
  if (!tags.empty()) {
    const QFont tagFont = theme::interfaceFont(10, QFont::Medium);
    const double right = left + w - 8;
    double cx = textX;
    int rows = 1;
    for (const MarketTag& t : tags) {
      const double tw = QFontMetricsF(tagFont).horizontalAdvance(uiText(t.label)) + 10;
      if (cx + tw > right && cx > textX) {
        cx = textX;
        ++rows;
      }
      cx += tw + 4;
    }
    tagsH = 20.0 * rows;
  }
  hy += tagsH + 18;
  const double headerH = std::max(88.0, hy - y + 8);
  const QRectF header(left, y, w, headerH);
  QLinearGradient g(header.topLeft(), header.bottomLeft());
  g.setColorAt(0, QColor(0x2A, 0x21, 0x19));
  g.setColorAt(1, QColor(0x1A, 0x14, 0x10));
  p.setBrush(g);
  p.setPen(QPen(kRule, 1));
  p.drawRoundedRect(header.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  paintFramedIcon(p, QRectF(left + 10, y + 12, 64, 64), *key, true);
  drawLine(p, QRectF(textX, y + 10, header.right() - textX - 8, nameH), q(MarketItemVisuals::name(*key)), 17, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
  drawLine(p, QRectF(textX, y + 10 + nameH, header.right() - textX - 8, 18), uiText(kind), 12, kAccentBrown);
  if (!tags.empty()) (void)paintTags(p, textX, tagsTop, header.right() - 8, tags);
  drawLine(p, QRectF(textX, tagsTop + tagsH, header.right() - textX - 8, 18), uiText(ownedLine), 12, kHint);
  y += headerH + 10;

  // Best prices and open quantities.
  const double half = (w - 8) / 2;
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
  statBox(left, "For sale",
          [&](const QRectF& v) { drawLine(p, v, q(formatExactCurrency(book.supply())), 15, kText); });
  statBox(left + half + 8, "Wanted",
          [&](const QRectF& v) { drawLine(p, v, q(formatExactCurrency(book.demand())), 15, kText); });
  y += 58;

  const sim::MarketplaceItemKey k = *key;
  const QRectF sell(left, y, half, 38);
  const QRectF bid(left + half + 8, y, half, 38);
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

  const auto section = [&](const std::string& title, const QColor& c, char16_t g, std::size_t count) {
    drawGlyph(p, QRectF(left, y + 6, 16, 16), g, c, 14);
    caption(p, QRectF(left + 20, y + 6, w - 60, 16), title, c, 11);
    QLinearGradient rule(QPointF(left + 120, 0), QPointF(left + w - 30, 0));
    rule.setColorAt(0, withAlpha(c, 0.6));
    rule.setColorAt(1, withAlpha(c, 0));
    p.fillRect(QRectF(left + 120, y + 14, w - 150, 1), rule);
    drawLine(p, QRectF(left + w - 24, y + 6, 24, 16), QString::number(count), 11, c,
             Qt::AlignRight | Qt::AlignVCenter);
    y += 28;
  };
  const auto bookRow = [&](const sim::MarketplaceOffer& o, bool mayAct, std::size_t index) {
    const bool mine = std::find(own.begin(), own.end(), o.id) != own.end();
    const bool selling = o.side == sim::MarketplaceSide::sell;
    const std::optional<std::int64_t> total = marketTradeGross(o.remainingQuantity, o.unitPriceGold);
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
      const QRectF button(box.right() - 78, box.center().y() - 15, 70, 30);
      paintMarketButton(p, button, selling ? "Buy" : "Sell", selling ? buyTone : sellTone, mayAct, 0, true);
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
  for (std::size_t i = 0; i < book.sellOffers.size(); ++i) bookRow(book.sellOffers[i], true, i);
  y += 6;
  section("Buy offers", kBuy, glyph::bag, book.buyOffers.size());
  if (book.buyOffers.empty()) {
    drawLine(p, QRectF(left, y, w, 30), uiText("Nobody is buying yet."), 11, kHint, Qt::AlignCenter);
    y += 36;
  }
  for (std::size_t i = 0; i < book.buyOffers.size(); ++i) bookRow(book.buyOffers[i], owned > 0, i);
  p.restore();
  _scrollMax[detailArea] = std::max(0.0, y + off - area.top() - area.height() + 12);
  off = std::clamp(off, 0.0, _scrollMax[detailArea]);
}

void MarketplaceOverlay::paintMine(QPainter& p, const QRectF& r) {
  MarketplacePanelState& s = *_ports.state;
  static const std::vector<sim::MarketplaceOffer> kNone;
  const std::int64_t sells = s.snapshot() ? s.snapshot()->mySellCount : 0;
  const std::int64_t buys = s.snapshot() ? s.snapshot()->myBuyCount : 0;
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
  const bool canList = sells < kMarketOfferSlots;
  paintMarketButton(p, list, "List from bag", primary, canList, glyph::backpack);
  addControl({.rect = list, .name = "market-list-from-bag", .tap = [this] {
                _ports.state->openInventoryPicker();
                afterDialogOpened();
              },
              .enabled = canList});
  const QRectF area(r.left(), r.top() + 54, r.width(), r.height() - 54);
  const std::vector<sim::MarketplaceOffer> active =
      marketActiveOffersByExpiry(s.snapshot() ? s.snapshot()->myOffers : kNone);
  if (active.empty()) {
    paintEmptyState(p, area, glyph::receipt, "No active offers",
                    "List goods from your bag, or place a bid on any item from the Market tab.");
    return;
  }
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
  for (const auto side : {sim::MarketplaceSide::sell, sim::MarketplaceSide::buy}) {
    std::vector<const sim::MarketplaceOffer*> offers;
    for (const auto& o : active) {
      if (o.side == side) offers.push_back(&o);
    }
    if (offers.empty()) continue;
    if (side == sim::MarketplaceSide::buy) y += 6;
    const bool selling = side == sim::MarketplaceSide::sell;
    const QColor c = selling ? kSell : kBuy;
    drawGlyph(p, QRectF(left, y + 6, 16, 16), selling ? glyph::saleTag : glyph::bag, c, 14);
    caption(p, QRectF(left + 20, y + 6, 200, 16), selling ? "Selling" : "Buying", c, 11);
    drawLine(p, QRectF(left + w - 30, y + 6, 30, 16), QString::number(offers.size()), 11, c,
             Qt::AlignRight | Qt::AlignVCenter);
    y += 28;
    for (const sim::MarketplaceOffer* o : offers) {
      const QRectF card(left, y, w, 58);
      frameBox(p, card, kRowEven, withAlpha(kRule, 0.6), 6);
      p.fillRect(QRectF(card.left(), card.top() + 2, 3, card.height() - 4), c);
      const double share = marketLifetimeFraction(o->expiresAt, now);
      const bool urgent = share < kMarketUrgentFraction;
      paintFramedIcon(p, QRectF(card.left() + 12, card.top() + 8, 42, 42), o->key, false);
      const QRectF badge(card.left() + 64, card.top() + 10, 38, 16);
      frameBox(p, badge, withAlpha(c, 0.14), withAlpha(c, 0.7), 8);
      drawLine(p, badge, uiText(sideName(side)), 9, c, Qt::AlignCenter, QFont::Bold);
      const double timeW = 74;
      const double priceW = 140;
      const double mainW = card.width() - 64 - timeW - priceW - 50;
      drawLine(p, QRectF(badge.right() + 6, card.top() + 8, mainW - 44, 20), q(MarketItemVisuals::name(o->key)), 14,
               kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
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
      const sim::MarketplaceOffer offer = *o;
      addControl({.rect = withdraw.intersected(area),
                  .name = "market-withdraw-" + std::to_string(index),
                  .tap = [this, offer] {
                    _ports.state->beginCancel(offer);
                    afterDialogOpened();
                  },
                  .tooltip = "Withdraw offer"});
      ++index;
      y += 64;
    }
  }
  p.restore();
  _scrollMax[a] = std::max(0.0, y + off - area.bottom() + 8);
  off = std::clamp(off, 0.0, _scrollMax[a]);
}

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
  constexpr double kCardH = 72;
  _scrollMax[a] = std::max(0.0, entries.size() * (kCardH + 6) - area.height());
  off = std::clamp(off, 0.0, _scrollMax[a]);
  const std::int64_t offset = localUtcOffsetSeconds(
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
  p.save();
  p.setClipRect(area);
  for (std::size_t i = static_cast<std::size_t>(off / (kCardH + 6)); i < entries.size(); ++i) {
    const double y = area.top() + static_cast<double>(i) * (kCardH + 6) - off;
    if (y > area.bottom()) break;
    const sim::MarketplaceInboxEntry& e = entries[i];
    const QRectF card(area.left() + 14, y, area.width() - 28, kCardH);
    frameBox(p, card, kRowEven, withAlpha(kRule, 0.6), 6);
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
      g = glyph::hourglass;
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
    const QRectF collect(card.right() - 112, card.center().y() - 15, 100, 30);
    drawLine(p, QRectF(tx, card.top() + 8, collect.left() - tx - 110, 20), uiText(marketParcelTitle(e.reason)), 14,
             kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::Medium);
    drawLine(p, QRectF(collect.left() - 110, card.top() + 8, 100, 20), q(marketParcelDateLabel(e.createdAt, offset)),
             11, kHint, Qt::AlignRight | Qt::AlignVCenter);
    double x = tx;
    const double ly = card.top() + 36;
    if (e.isEmpty()) {
      drawLine(p, QRectF(x, ly, 200, 26), uiText("Empty parcel"), 12, kHint);
    }
    if (e.gold > 0) {
      paintGoldAmount(p, QRectF(x, ly, 130, 26), e.gold, kPrice, 14, false, Qt::AlignLeft);
      x += 136;
    }
    if (e.quillCoins > 0) {
      paintCoin(p, QRectF(x, ly + 5, 16, 16), true, false);
      drawLine(p, QRectF(x + 20, ly, 100, 26), q(formatExactCurrency(e.quillCoins)), 14, kPremium);
      x += 126;
    }
    for (const auto& item : e.items) {
      if (x > collect.left() - 60) break;
      const auto key = sim::MarketplaceItemKey::item(item.itemClassId, item.enhanceLevel, item.materialTier,
                                                     item.attackElement);
      paintFramedIcon(p, QRectF(x, ly, 26, 26), key, false);
      const std::string name =
          (item.count >= 2 ? std::to_string(item.count) + "x " : std::string()) + MarketItemVisuals::name(key);
      const double nameW = std::min(180.0, collect.left() - x - 40);
      drawLine(p, QRectF(x + 30, ly, nameW, 26), q(name), 12, kLight);
      x += 30 + nameW + 8;
    }
    paintMarketButton(p, collect, "Collect", secondary, true, glyph::download, true);
    const std::string id = e.id;
    addControl({.rect = collect.intersected(area), .name = "market-collect-" + std::to_string(i),
                .tap = [this, id] { (void)_ports.state->collect(id); }});
  }
  p.restore();
}

void MarketplaceOverlay::paintSortMenu(QPainter& p) {
  MarketplacePanelState& s = *_ports.state;
  const QRectF menu(_sortButton.right() - 170, _sortButton.bottom() + 4, 170, 4 * 36 + 8);
  addControl({.rect = QRectF(rect()), .name = {}, .tap = [this] { _sortMenuOpen = false; }});
  frameBox(p, menu, kSurface, kCardTitle, 6);
  double y = menu.top() + 4;
  for (MarketSort sort : kMarketSorts) {
    const QRectF row(menu.left() + 4, y, menu.width() - 8, 36);
    const bool current = s.filters().sort == sort;
    drawGlyph(p, QRectF(row.left() + 6, row.top() + 9, 18, 18), current ? glyph::radioOn : glyph::dot,
              current ? kGold : withAlpha(kHint, 0.6), current ? 16 : 8);
    drawLine(p, row.adjusted(32, 0, -6, 0), uiText(marketSortLabel(sort)), 13, current ? kText : kLight);
    addControl({.rect = row, .name = std::string("market-sort-") + marketSortLabel(sort), .tap = [this, sort] {
                  _ports.state->filters().sort = sort;
                  _sortMenuOpen = false;
                  scroll(Scroll::ledger) = 0;
                }});
    y += 36;
  }
}

QRectF MarketplaceOverlay::paintDialogFrame(QPainter& p, double width, double bodyHeight, const QColor& accent,
                                            char16_t icon, const std::string& title,
                                            const std::vector<DialogButton>& actions) {
  // A tap beside the dialog dismisses it; the dialog itself takes its taps.
  p.fillRect(rect(), kBackdrop);
  addControl({.rect = QRectF(rect()), .name = "market-dialog-scrim", .tap = [this] {
                _ports.state->dismissDialog();
                _field = Field::none;
              }});
  const double w = std::min(width, this->width() - 24.0);
  const double maxBody = this->height() - 24.0 - 6 - 48 - 58;
  const double bodyH = std::min(bodyHeight, maxBody);
  const double h = 6 + 48 + bodyH + 58;
  const QRectF outer((this->width() - w) / 2, (this->height() - h) / 2, w, h);
  addControl({.rect = outer, .name = {}, .tap = [] {}});
  p.setPen(QPen(withAlpha(accent, 0.75), 1));
  p.setBrush(withAlpha(accent, 0.12));
  p.drawRoundedRect(outer, 14, 14);
  const QRectF inner = outer.adjusted(3, 3, -3, -3);
  frameBox(p, inner, kBase, kRule, 12);
  QPainterPath clip;
  clip.addRoundedRect(inner, 12, 12);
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
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    const QRectF r(x - it->width, actionRow.top() + 9, it->width, 38);
    x -= it->width + 10;
    paintMarketButton(p, r, it->label, it->tone, it->enabled, it->icon);
    addControl({.rect = r, .name = it->name, .tap = it->tap, .enabled = it->enabled});
  }
  return QRectF(inner.left() + 18, titleBar.bottom() + 14, inner.width() - 36, bodyH - 14);
}

void MarketplaceOverlay::paintDialog(QPainter& p) {
  MarketplacePanelState& s = *_ports.state;
  // The search field is behind the dialog: its keys are the dialog's now.
  if (_field == Field::search) _field = Field::none;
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
                       if (_ports.state->confirmDialog()) _field = Field::none;
                     },
                     .icon = glyph::gavel});
  const QRectF body = paintDialogFrame(p, 440, 430, accent, selling ? glyph::saleTag : glyph::bag,
                                       selling ? "Post Sell Offer" : "Post Buy Offer", actions);
  double y = body.top();
  std::string subtitle;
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
  const auto setQuantity = [this](std::int64_t v) {
    if (auto* c = std::get_if<MarketCreateOfferDialog>(&_ports.state->dialog())) c->quantity = v;
    _quantityText = std::to_string(v);
  };
  y += paintQuantityField(p, QRectF(body.left(), y, body.width(), 40), d.quantity, d.maxQuantity(), Field::quantity,
                          "market-create-quantity", setQuantity) + 12;
  caption(p, QRectF(body.left(), y, 140, 22), "Price per unit", kLight, 11);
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
    addControl({.rect = chip, .name = name, .tap = [this, amount] {
                  if (auto* c = std::get_if<MarketCreateOfferDialog>(&_ports.state->dialog())) c->setPrice(amount);
                }});
  };
  if (d.highestBid) hint("Bid", *d.highestBid, kBuy, "market-create-hint-bid");
  if (d.lowestAsk) hint("Low", *d.lowestAsk, kSell, "market-create-hint-low");
  y += 26;
  const QRectF price(body.left(), y, body.width(), 38);
  paintTextField(p, price.adjusted(26, 0, 0, 0), d.priceText, "Gold each", Field::price, false);
  _controls.back().name = "market-create-price";
  paintCoin(p, QRectF(price.left() + 2, price.center().y() - 9, 18, 18), false, false);
  if (d.unitPrice() >= 10'000) {
    drawLine(p, QRectF(price.right() - 90, price.top(), 82, price.height()), q(formatCompactCurrency(d.unitPrice())),
             12, kHint, Qt::AlignRight | Qt::AlignVCenter);
    addControl({.rect = QRectF(price.right() - 90, price.top(), 82, price.height()),
                .name = "market-create-price-readback", .tap = [this] { _field = Field::price; }});
  }
  y += 48;
  const MarketTradeQuote quote = d.quote();
  const double ledgerH = selling ? 86 : 56;
  const QRectF ledger(body.left(), y, body.width(), ledgerH);
  frameBox(p, ledger, QColor(0x10, 0x0C, 0x0A), kRule, 6);
  const auto line = [&](double ly, const std::string& label, std::int64_t amount, const QColor& c, bool strong) {
    const QRectF row(ledger.left() + 10, ly, ledger.width() - 20, 20);
    const QString l = uiText(label);
    const double lw = std::min(QFontMetricsF(theme::interfaceFont(strong ? 14 : 13)).horizontalAdvance(l),
                               row.width() * 0.55);
    drawLine(p, QRectF(row.left(), row.top(), lw + 1, row.height()), l, strong ? 14 : 13, strong ? kText : kLight,
             Qt::AlignLeft | Qt::AlignVCenter, strong ? QFont::Medium : QFont::Normal);
    const double aw = row.width() * 0.45 - 16;
    const double leader = row.width() - lw - aw - 8;
    const int dots = std::clamp(static_cast<int>(leader / 4), 0, 200);
    drawLine(p, QRectF(row.left() + lw + 4, row.top(), leader, row.height()), QString(dots, QLatin1Char('.')), 11, kRule,
             Qt::AlignLeft | Qt::AlignVCenter, QFont::Normal, 11);
    paintGoldAmount(p, QRectF(row.right() - aw, row.top(), aw, row.height()), amount, c, strong ? 16 : 14, false,
                    Qt::AlignRight);
  };
  const std::int64_t total = quote.grossGold.value_or(0);
  if (selling) {
    line(ledger.top() + 6, "Total value", total, kPrice, false);
    line(ledger.top() + 28, "Market fee (3%)", quote.fee(), kDanger, false);
    p.fillRect(QRectF(ledger.left() + 10, ledger.top() + 54, ledger.width() - 20, 1), kRule);
    line(ledger.top() + 60, "You receive", quote.sellerProceeds(), kPrice, true);
  } else {
    line(ledger.top() + 6, "Gold reserved", total, kPrice, true);
    const std::int64_t after = d.gold - total;
    line(ledger.top() + 30, "Gold after posting", after, after < 0 ? kDanger : kLight, false);
  }
  y += ledgerH + 8;
  if (problem) {
    const bool neutral = d.validationNeutral();
    const QColor c = neutral ? kHint : kDanger;
    drawGlyph(p, QRectF(body.left(), y + 2, 16, 16), neutral ? glyph::info : glyph::warning, c, 14);
    drawLine(p, QRectF(body.left() + 20, y, body.width() - 20, 20), uiText(*problem), 12, c);
    addControl({.rect = QRectF(body.left(), y, body.width(), 20), .name = "market-create-validation", .tap = [] {}});
    y += 24;
  }
  (void)paragraph(p, QRectF(body.left(), y, body.width(), 40),
                  uiText(selling ? "Goods are held by the Auctioneer for 7 days. The fee is taken only when a sale "
                                   "completes."
                                 : "Gold is held by the Auctioneer for 7 days. Purchases arrive in your Mailbox."),
                  11, kHint);
}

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
  const QRectF body = paintDialogFrame(p, 420, 330, accent, buying ? glyph::bag : glyph::saleTag,
                                       buying ? "Buy from Offer" : "Sell to Offer", actions);
  double y = body.top();
  const std::string subtitle = formatExactCurrency(d.offer.remainingQuantity) + " available at " +
                               formatExactCurrency(d.offer.unitPriceGold) + " gold each";
  y += paintItemHeader(p, QRectF(body.left(), y, body.width(), 60), d.offer.key, std::nullopt, subtitle) + 10;
  caption(p, QRectF(body.left(), y, body.width() / 2, 16), "Amount", kLight, 11);
  drawLine(p, QRectF(body.left() + body.width() / 2, y, body.width() / 2, 16),
           uiText(buying ? "Gold: " + formatCompactCurrency(d.gold) : "You have: " + formatExactCurrency(d.ownedQuantity)),
           11, kHint, Qt::AlignRight | Qt::AlignVCenter);
  y += 20;
  const auto setQuantity = [this](std::int64_t v) {
    if (auto* f = std::get_if<MarketFillOfferDialog>(&_ports.state->dialog())) f->quantity = v;
    _quantityText = std::to_string(v);
  };
  y += paintQuantityField(p, QRectF(body.left(), y, body.width(), 40), d.quantity, d.max, Field::quantity,
                          "market-fill-quantity", setQuantity) + 12;
  const MarketTradeQuote quote = d.quote();
  const std::int64_t total = quote.grossGold.value_or(0);
  const double ledgerH = buying ? 56 : 86;
  const QRectF ledger(body.left(), y, body.width(), ledgerH);
  frameBox(p, ledger, QColor(0x10, 0x0C, 0x0A), kRule, 6);
  const auto line = [&](double ly, const std::string& label, std::int64_t amount, const QColor& c, bool strong) {
    const QRectF row(ledger.left() + 10, ly, ledger.width() - 20, 20);
    drawLine(p, QRectF(row.left(), row.top(), row.width() * 0.55, row.height()), uiText(label), strong ? 14 : 13,
             strong ? kText : kLight, Qt::AlignLeft | Qt::AlignVCenter, strong ? QFont::Medium : QFont::Normal);
    paintGoldAmount(p, QRectF(row.right() - row.width() * 0.45 + 16, row.top(), row.width() * 0.45 - 16, row.height()),
                    amount, c, strong ? 16 : 14, false, Qt::AlignRight);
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
}

void MarketplaceOverlay::paintCancelDialog(QPainter& p, const QRectF& /*unused*/, const MarketCancelOfferDialog& d) {
  std::vector<DialogButton> actions;
  actions.push_back({.width = 90, .name = "market-cancel-keep", .label = "Keep", .tone = secondary,
                     .tap = [this] { _ports.state->dismissDialog(); }});
  actions.push_back({.width = 130, .name = "market-cancel-withdraw", .label = "Withdraw", .tone = dangerTone,
                     .tap = [this] { (void)_ports.state->confirmDialog(); }, .icon = glyph::undo});
  const QRectF body = paintDialogFrame(p, 400, 130, kDanger, glyph::undo, "Withdraw Offer", actions);
  double y = body.top();
  const std::string subtitle = formatExactCurrency(d.offer.remainingQuantity) + " left at " +
                               formatExactCurrency(d.offer.unitPriceGold) + " gold each";
  y += paintItemHeader(p, QRectF(body.left(), y, body.width(), 60), d.offer.key, d.offer.side, subtitle) + 10;
  drawLine(p, QRectF(body.left(), y, body.width(), 20),
           uiText(d.offer.side == sim::MarketplaceSide::sell ? "Unsold goods will be returned to your Mailbox."
                                                            : "Reserved gold will be returned to your Mailbox."),
           13, kLight);
}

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
  if (marketable == 0) {
    paintEmptyState(p, body, glyph::backpack, "No listable items in your bag",
                    "Unique, bound and currency items cannot be traded at the Auction House.");
    return;
  }
  drawLine(p, QRectF(body.left(), body.top(), body.width(), 16),
           uiText("Choose the goods to put up for sale. Greyed-out items cannot be traded."), 11, kHint);
  const QRectF grid(body.left(), body.top() + 24, body.width(), body.height() - 24);
  constexpr double kCell = 64;
  const int columns = std::max(1, static_cast<int>((grid.width() + 6) / (kCell + 6)));
  const int a = static_cast<int>(Scroll::picker);
  _scrollAreas[a] = grid;
  const int rows = static_cast<int>((bag.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns));
  _scrollMax[a] = std::max(0.0, rows * (kCell + 6) - grid.height());
  double& off = scroll(Scroll::picker);
  off = std::clamp(off, 0.0, _scrollMax[a]);
  p.save();
  p.setClipRect(grid);
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const int col = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    const QRectF cell(grid.left() + col * (kCell + 6), grid.top() + row * (kCell + 6) - off, kCell, kCell);
    if (cell.top() > grid.bottom()) break;
    const sim::HeadlessInventoryEntry& e = bag[i];
    if (e.itemClassId <= 0) {
      frameBox(p, cell, kCellFill, withAlpha(kCellBorder, 0.5), 5);
      continue;
    }
    const bool tradable = marketplaceCanListBagItem(e);
    frameBox(p, cell, kCellFill, tradable ? kGold : withAlpha(kCellBorder, 0.6), 5, tradable ? 1.2 : 1);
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
    const std::int64_t index = static_cast<std::int64_t>(i);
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

// ---- Input ---------------------------------------------------------------

void MarketplaceOverlay::tapControl(const Control& c) {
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
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    if (it->name == _held->name && it->rect == at) {
      if (it->tap) it->tap();
      break;
    }
  }
  update();
}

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
    const Control c = *it;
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
    if (dialog != (which == static_cast<int>(Scroll::picker))) continue;
    if (!area.contains(at)) continue;
    double& off = _scroll[static_cast<std::size_t>(which)];
    off = std::clamp(off - event->angleDelta().y() / 2.0, 0.0, _scrollMax[which]);
    update();
    return;
  }
}

void MarketplaceOverlay::keyPressEvent(QKeyEvent* event) {
  MarketplacePanelState& s = *_ports.state;
  const int key = event->key();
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
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  update();
}

std::vector<ShownControl> MarketplaceOverlay::shownControls() const {
  std::vector<ShownControl> out;
  for (const Control& c : _controls) {
    if (!c.name.empty()) out.push_back({c.name, c.rect, c.enabled});
  }
  return out;
}

}  // namespace quill::client
