/*
 * Runs the exchange desk as a panel over its parent widget. The state object keeps the desk's NPC,
 * the two chosen items and the amount; the widget paints them and turns clicks and keys into calls
 * on it. A changed choice notifies the widget's listener, which brings the amount text in step and
 * asks for a repaint. Painting also rebuilds the list of hit areas, which clicks, tooltips and
 * `controlRect` search from the back, so what was drawn last wins. A confirmed exchange leaves
 * through `onSubmit` as an intent; nothing here changes the bag.
 */
#include "components/game/panels/exchange_overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/ui/theme.h"
#include "client/ui/tooltip_event.h"
#include "client/ui/ui_text.h"
#include "components/game/panels/panel_paint.h"
#include "imports/item_catalog.h"
#include "sim/economy/npc_trade.h"

namespace quill::client {
namespace {

using namespace panel_paint;

QString qText(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// Looked up from `_npcId` at each call rather than stored, so it follows the NPC that `open` last
// accepted. `close` clears only the open flag, so the desk can still be found afterwards.
const sim::ExchangeDesk* ExchangeOverlayState::desk() const {
  return sim::NpcExchange::deskFor(_npcId);
}

// Null while no give item is chosen or the desk doesn't list it, so callers test the result before
// using it.
const sim::ExchangeOffer* ExchangeOverlayState::offer() const {
  const sim::ExchangeDesk* d = desk();
  if (d == nullptr || !_give) return nullptr;
  for (const auto& o : d->offers) {
    if (o.giveItemId == *_give) return &o;
  }
  return nullptr;
}

void ExchangeOverlayState::open(const std::string& npcId) {
  const sim::ExchangeDesk* d = sim::NpcExchange::deskFor(npcId);
  if (d == nullptr || d->offers.empty()) return;
  // `_npcId` has to be set before `pickGive`, which finds the offers through `desk()`. The amount
  // starts again at 1, but a get item from an earlier visit survives if the first offer lists it
  // too.
  _npcId = npcId;
  _open = true;
  _amount = 1;
  pickGive(d->offers.front().giveItemId);
  notifyListeners();
}

void ExchangeOverlayState::close() {
  // A second close notifies nobody, so listeners hear of each closing once.
  if (!_open) return;
  _open = false;
  notifyListeners();
}

// Sets the give item and repairs the get item to match, without notifying, so that `open` and
// `selectGive` each send a single notification once the pair fits together. An item the desk
// doesn't offer leaves both choices as they were.
void ExchangeOverlayState::pickGive(std::int64_t classId) {
  const sim::ExchangeDesk* d = desk();
  if (d == nullptr) return;
  const sim::ExchangeOffer* found = nullptr;
  for (const auto& o : d->offers) {
    if (o.giveItemId == classId) found = &o;
  }
  if (found == nullptr) return;
  _give = classId;
  // A get choice the new offer also lists is kept.
  if (!_get || std::find(found->getItemIds.begin(), found->getItemIds.end(), *_get) == found->getItemIds.end()) {
    // Falls back to the first item the offer lists. An offer with an empty list leaves no get
    // item, and the panel is then painted in its small form, without tiles or a submit button.
    _get = found->getItemIds.empty() ? std::nullopt : std::optional<std::int64_t>(found->getItemIds.front());
  }
}

void ExchangeOverlayState::selectGive(std::int64_t classId) {
  pickGive(classId);
  notifyListeners();
}

// Takes only an item listed by the current offer, so a tap can't pair a give item with something
// its offer doesn't include.
void ExchangeOverlayState::selectGet(std::int64_t classId) {
  const sim::ExchangeOffer* o = offer();
  if (o == nullptr || std::find(o->getItemIds.begin(), o->getItemIds.end(), classId) == o->getItemIds.end()) return;
  _get = classId;
  notifyListeners();
}

void ExchangeOverlayState::setAmount(std::int64_t amount) {
  // Out-of-range amounts are pulled to the nearest end instead of being refused: 0 becomes 1 and
  // 1000 becomes 999. The plus and minus buttons rely on this and pass their result unchecked.
  _amount = std::clamp<std::int64_t>(amount, 1, kMaxAmount);
  notifyListeners();
}

// Whole exchanges the held items pay for: 10 held gives 10 / 3 = 3. With 2 held the division gives
// 0, which is raised to 1, so a result of 1 doesn't prove that one exchange is affordable.
std::int64_t ExchangeOverlayState::maxAmount(std::int64_t held) const {
  const std::int64_t per = desk() != nullptr ? kRatio : 1;
  return std::clamp<std::int64_t>(held / per, 1, kMaxAmount);
}

// Does not check what the hero holds; the submit button and the Enter key do that before calling.
// True means that the intent was handed to `onSubmit`, not that the exchange took place.
bool ExchangeOverlayState::exchange() {
  const sim::ExchangeDesk* d = desk();
  if (!_give || !_get || d == nullptr || !onSubmit) return false;
  onSubmit(sim::StoryChoiceIntent{"", _npcId, sim::ExchangeDesk::nodeIdFor(*_give),
                                  sim::ExchangeDesk::choiceIdFor(*_get), _amount});
  return true;
}

ExchangeOverlay::ExchangeOverlay(Ports ports, QWidget* parent) : QWidget(parent), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("exchange-overlay"));
  setFocusPolicy(Qt::StrongFocus);
  hide();
  if (_ports.state != nullptr) {
    _listener = _ports.state->addListener([this] {
      // True only when the state has closed while the widget still shows, so closing the state
      // from elsewhere also hides the window and reports it.
      if (_ports.state->isOpen() != isVisible() && !_ports.state->isOpen()) {
        hide();
        if (_ports.closed) _ports.closed();
      }
      syncAmountText();
      update();
    });
  }
  _reach = new QTimer(this);
  _reach->setInterval(250);
  // Four times a second this closes the desk once the hero is out of reach. It repaints as well,
  // because a change in the bag doesn't notify this widget and the held counts would otherwise go
  // stale.
  connect(_reach, &QTimer::timeout, this, [this] {
    if (isVisible() && _ports.inReach && !_ports.inReach()) closeDesk();
    update();
  });
}

// The listener captures `this`, so it must be removed before the widget goes. The state therefore
// has to outlive the widget.
ExchangeOverlay::~ExchangeOverlay() {
  if (_ports.state != nullptr) _ports.state->removeListener(_listener);
}

void ExchangeOverlay::openDesk(const std::string& npcId) {
  if (_ports.state == nullptr) return;
  _ports.state->open(npcId);
  // The state refuses an NPC without a desk or with an empty one; the window then stays hidden and
  // the timer isn't started.
  if (!_ports.state->isOpen()) return;
  _amountText = "1";
  // Covers the whole parent, so the backdrop catches clicks beside the panel. The focus set below
  // lets digits, Enter and Escape arrive at once.
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  _reach->start();
}

void ExchangeOverlay::closeDesk() {
  _reach->stop();
  // Closing an open state runs the listener, which already hides the widget and calls `closed`.
  // The visibility test below then fails, so `closed` isn't called twice; it matters when the
  // state was closed already or is absent.
  if (_ports.state != nullptr) _ports.state->close();
  if (isVisible()) {
    hide();
    if (_ports.closed) _ports.closed();
  }
}

void ExchangeOverlay::syncAmountText() {
  if (_ports.state == nullptr) return;
  const std::int64_t amount = _ports.state->amount();
  std::int64_t typed = 0;
  // Reads the text as a number, which needs ASCII digits only. Text that already means the amount
  // is left as typed, so "05" stays while the amount is 5; after the plus button makes it 6, the
  // field becomes "6".
  for (char c : _amountText) typed = typed * 10 + (c - '0');
  if (_amountText.empty() || typed != amount) _amountText = std::to_string(amount);
}

const QImage* ExchangeOverlay::itemImage(std::int64_t classId) {
  if (sim::ItemImport::byId(classId) == nullptr) return nullptr;
  auto it = _images.find(classId);
  // The image is stored even if loading failed, so a missing picture is looked for on disk once
  // and not at every repaint. The returned pointer stays valid as the map grows.
  if (it == _images.end()) {
    it = _images
             .emplace(classId, QImage(qText(_ports.dataFolder) + QStringLiteral("/assets/images/items/") +
                                      QString::number(classId) + QStringLiteral(".png")))
             .first;
  }
  return it->second.isNull() ? nullptr : &it->second;
}

// Gives the place from the last paint; an empty rectangle means that no such control was drawn
// then.
QRectF ExchangeOverlay::controlRect(const std::string& name) const {
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    if (it->name == name) return it->rect;
  }
  return {};
}

QString ExchangeOverlay::tooltipAt(QPointF point) const {
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    // The topmost control under the point decides even when it has no tooltip, so nothing beneath
    // it shows through.
    if (it->rect.contains(point)) return it->tooltip.empty() ? QString() : uiText(it->tooltip);
  }
  return {};
}

bool ExchangeOverlay::event(QEvent* event) {
  if (answerTooltipEvent(this, event, [this](QPointF point) { return tooltipAt(point); })) return true;
  // Events not answered as tooltips must go on to the base class, which dispatches them to the
  // paint, mouse and key handlers here.
  return QWidget::event(event);
}

void ExchangeOverlay::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  paintAll(p);
}

void ExchangeOverlay::paintTile(QPainter& p, const QRectF& r, std::int64_t classId, bool selected, bool dimmed,
                                const std::string& badge) {
  frameBox(p, r, selected ? withAlpha(kGold, 0.18) : kCellFill, selected ? kGold : kCellBorder, 5, selected ? 2 : 1);
  if (const QImage* image = itemImage(classId)) {
    // The saved painter state keeps the dimming to the picture; the badge drawn after it stays at
    // full strength and readable. With smoothing off, scaled pictures keep hard pixel edges.
    p.save();
    p.setOpacity(dimmed ? 0.45 : 1.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(r.adjusted(6, 6, -6, -6), *image);
    p.restore();
  }
  if (!badge.empty()) {
    drawLine(p, QRectF(r.left(), r.bottom() - 15, r.width() - 4, 13), qText(badge), 11, kText,
             Qt::AlignRight | Qt::AlignVCenter, QFont::Bold);
  }
}

void ExchangeOverlay::paintAll(QPainter& p) {
  // Hit areas are rebuilt with each paint, in drawing order. The scrim goes first because it fills
  // the widget and must lose to whatever lies over it.
  _controls.clear();
  if (_ports.state == nullptr) return;
  ExchangeOverlayState& s = *_ports.state;
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), kBackdrop);
  _controls.push_back({QRectF(rect()), "exchange-scrim", [this] { closeDesk(); }});
  const std::string title = _ports.title ? _ports.title(s.npcId()) : std::string("Trader");
  const sim::ExchangeDesk* desk = s.desk();
  const sim::ExchangeOffer* offer = s.offer();
  // Guards the dereferences of the desk, offer and both choices further down. If one is missing,
  // only the small panel with its title and close button is painted.
  const bool complete = desk != nullptr && offer != nullptr && s.giveClassId() && s.getClassId();
  const double w = std::min(complete ? 560.0 : 480.0, width() - 24.0);
  const double h = complete ? std::min(470.0, height() * 0.9) : 150.0;
  const QRectF panel((width() - w) / 2, (height() - h) / 2, w, h);
  frameBox(p, panel, kSurface, kCardTitle, 10, 1.5);
  // Has no action but still takes the click, so a tap on bare panel doesn't reach the scrim and
  // close the desk.
  _controls.push_back({panel, "exchange-panel", nullptr});
  drawLine(p, QRectF(panel.left() + 16, panel.top() + 8, panel.width() - 70, 28), qText(title), 19, kText,
           Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  const QRectF close(panel.right() - 44, panel.top() + 10, 32, 32);
  frameBox(p, close, withAlpha(kButtonDark, 0.8), kCellBorder, 6);
  p.setFont(theme::iconFont(20));
  p.setPen(kLight);
  p.drawText(close, Qt::AlignCenter, QString(QChar(theme::icon::close)));
  _controls.push_back({close, "exchange-close", [this] { closeDesk(); }});
  if (!complete) return;
  drawLine(p, QRectF(panel.left() + 16, panel.top() + 36, panel.width() - 70, 18), qText(desk->summary), 12, kMuted);
  const auto held = [this](std::int64_t id) { return _ports.held ? _ports.held(id) : 0; };
  double y = panel.top() + 66;
  const double left = panel.left() + 16;
  const double right = panel.right() - 16;
  drawLine(p, QRectF(left, y, 200, 16), uiText("YOU GIVE"), 11, kCardTitle, Qt::AlignLeft | Qt::AlignVCenter,
           QFont::DemiBold);
  y += 20;
  double x = left;
  for (const auto& o : desk->offers) {
    // Tiles are 48 wide and step by 54. A full 560 panel has 528 between its margins, so nine fit
    // (8 × 54 + 48 = 480) and a tenth, ending at 534, starts a new row.
    if (x + 48 > right) {
      x = left;
      y += 54;
    }
    const QRectF tile(x, y, 48, 48);
    const std::int64_t n = held(o.giveItemId);
    // Dimmed when the hero can't pay for even one exchange, yet still selectable.
    paintTile(p, tile, o.giveItemId, o.giveItemId == *s.giveClassId(), n < ExchangeOverlayState::kRatio,
              std::to_string(n));
    const std::int64_t id = o.giveItemId;
    // The tiles show their items by picture alone: the pointer resting on one names it.
    _controls.push_back({tile, "exchange-give-" + std::to_string(id), [this, id] { _ports.state->selectGive(id); },
                         true, desk->nameOf(id)});
    x += 54;
  }
  y += 60;
  drawLine(p, QRectF(left, y, 200, 16), uiText("YOU GET"), 11, kCardTitle, Qt::AlignLeft | Qt::AlignVCenter,
           QFont::DemiBold);
  y += 20;
  x = left;
  for (const std::int64_t id : offer->getItemIds) {
    if (x + 48 > right) {
      x = left;
      y += 54;
    }
    const QRectF tile(x, y, 48, 48);
    paintTile(p, tile, id, id == *s.getClassId(), false, {});
    _controls.push_back({tile, "exchange-get-" + std::to_string(id), [this, id] { _ports.state->selectGet(id); }, true,
                         desk->nameOf(id)});
    x += 54;
  }
  y += 62;
  const std::int64_t give = *s.giveClassId();
  const std::int64_t get = *s.getClassId();
  const std::int64_t have = held(give);
  // Five exchanges cost 15 items, so holding 14 paints the shortage line and disables the submit
  // button.
  const std::int64_t cost = s.amount() * ExchangeOverlayState::kRatio;
  const bool affordable = have >= cost;
  // With one row of each kind in a 470 high panel, this starts 228 below the top and is 226 high.
  // Each further row of tiles takes 54 from it, down to the minimum of 140.
  const QRectF box(left, y, right - left, std::max(140.0, panel.bottom() - 16 - y));
  frameBox(p, box, kHeaderStrip, kCellBorder, 8);
  const double cx = box.center().x();
  const QRectF giveSlot(cx - 52 - 30, box.top() + 10, 52, 52);
  const QRectF getSlot(cx + 30, box.top() + 10, 52, 52);
  paintTile(p, giveSlot, give, false, false, std::to_string(cost));
  paintTile(p, getSlot, get, false, false, std::to_string(s.amount()));
  _controls.push_back({giveSlot, "exchange-preview-give", nullptr});
  _controls.push_back({getSlot, "exchange-preview-get", nullptr});
  p.setFont(theme::iconFont(24));
  p.setPen(kGold);
  p.drawText(QRectF(cx - 20, box.top() + 22, 40, 28), Qt::AlignCenter, QString(QChar(theme::icon::chevronRight)));
  drawLine(p, QRectF(box.left() + 8, giveSlot.bottom() + 6, box.width() - 16, 18),
           displayText(QStringLiteral("{cost}\u00D7 {give} for {amount}\u00D7 {get}"),
                       {{QStringLiteral("cost"), QString::number(cost)},
                        {QStringLiteral("give"), qText(desk->nameOf(give))},
                        {QStringLiteral("amount"), QString::number(s.amount())},
                        {QStringLiteral("get"), qText(desk->nameOf(get))}}),
           13, kText, Qt::AlignCenter);
  const double ry = giveSlot.bottom() + 30;
  const QRectF less(cx - 110, ry, 34, 32);
  const QRectF field(cx - 70, ry, 64, 32);
  const QRectF more(cx, ry, 34, 32);
  const QRectF max(cx + 40, ry, 60, 32);
  const bool canLess = s.amount() >= 2;
  iconButton(p, less, theme::icon::minus, canLess);
  _controls.push_back({less, "exchange-less", [this] { _ports.state->setAmount(_ports.state->amount() - 1); },
                       canLess});
  frameBox(p, field, kCellFill, hasFocus() ? kGold : kCellBorder, 4);
  drawLine(p, field, qText(_amountText), 14, kText, Qt::AlignCenter);
  _controls.push_back({field, "exchange-amount", nullptr});
  iconButton(p, more, theme::icon::plus, true);
  _controls.push_back({more, "exchange-more", [this] { _ports.state->setAmount(_ports.state->amount() + 1); }});
  button(p, max, uiText("Max"), false, true);
  // `have` is the count from this paint, the same one the player sees on the tile.
  _controls.push_back({max, "exchange-max", [this, have] { _ports.state->setAmount(_ports.state->maxAmount(have)); }});
  // The shortage line pushes the submit button down by 22, so the button's place depends on
  // `affordable`.
  double by = ry + 40;
  if (!affordable) {
    drawLine(
        p, QRectF(box.left() + 8, by, box.width() - 16, 18),
        displayText(QStringLiteral("You have {count} {item}."), {{QStringLiteral("count"), QString::number(have)},
                                                                 {QStringLiteral("item"), qText(desk->nameOf(give))}}),
        12, kRed, Qt::AlignCenter);
    by += 22;
  }
  const QRectF submit(cx - 80, by, 160, 34);
  button(p, submit, uiText("Exchange"), true, affordable);
  _controls.push_back({submit, "exchange-submit", [this] { (void)_ports.state->exchange(); }, affordable});
}

void ExchangeOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF at = event->position();
  for (auto it = _controls.rbegin(); it != _controls.rend(); ++it) {
    // Only the topmost control under the pointer is considered. A disabled one still ends the
    // search, so clicking a greyed button does nothing instead of falling through to the scrim.
    if (!it->rect.contains(at)) continue;
    if (it->enabled && it->tap) {
      // Runs a copy, so the action stays alive even if the control list is rebuilt during the
      // call.
      const auto tap = it->tap;
      GameSfx::withClick(tap)();
    }
    break;
  }
  update();
}

void ExchangeOverlay::keyPressEvent(QKeyEvent* event) {
  if (_ports.state == nullptr) return;
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    closeDesk();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    const sim::ExchangeDesk* desk = _ports.state->desk();
    const auto give = _ports.state->giveClassId();
    // Repeats the submit button's test, since `exchange` itself doesn't look at the bag. Without a
    // `held` port, Enter sends nothing.
    if (desk != nullptr && give && _ports.held &&
        _ports.held(*give) >= _ports.state->amount() * ExchangeOverlayState::kRatio) {
      (void)_ports.state->exchange();
    }
  } else if (key == Qt::Key_Backspace) {
    if (!_amountText.empty()) _amountText.pop_back();
    // An emptied field keeps the amount until a number is typed.
  } else if (!event->text().isEmpty() && event->text().at(0).isDigit() && event->text().at(0).unicode() < 128) {
    // Three digits reach at most 999, which is `kMaxAmount`, so typing can't exceed the limit or
    // overflow `stoll`. A lone "0" shows in the field but leaves the amount alone.
    if (_amountText.size() < 3) {
      _amountText.push_back(static_cast<char>(event->text().at(0).unicode()));
      const std::int64_t v = std::stoll(_amountText);
      if (v > 0) _ports.state->setAmount(v);
    }
  } else {
    QWidget::keyPressEvent(event);
    // Leaves before `accept`, so keys not used here keep the base widget's handling.
    return;
  }
  event->accept();
  update();
}

}  // namespace quill::client
