/*
 * Draws a forge screen and handles its input from one layout pass. build() walks the shown tab and
 * fills a Frame with named rectangles and clickable regions, and it paints as it goes when the
 * Frame has a painter. Painting, mouse handling, tooltips and the rectangle queries each run that
 * same pass, so what is clicked matches what is drawn. The panel state holds the offer and the
 * bag, and a poll timer moves it on, picks up new crafts and asks for a repaint. Presses, long
 * presses and drags are kept between mouse events, and an open amount dialog takes mouse and key
 * input first.
 */
#include "components/game/forge/holy_forge_screen_view.h"

#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

#include "client/core/game_sfx.h"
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
#include "sim/items/gear_rules.h"
#include "sim/items/item_instance_ids.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

using namespace panel_paint;

namespace {

using namespace holy_forge_paint;

// The colour a share t of the way from a to b, alpha included.
QColor blendColor(const QColor& a, const QColor& b, double t) {
  // Shares outside 0 to 1 are held at the ends, so a tween that overshoots can't produce an
  // invalid channel. For example, a red of 0.2 going to 0.6 at t = 0.25 gives 0.3.
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                          static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

// The craft serial is read from the overlay at the start, so a craft made before this view existed
// is not taken for a new one by the first poll.
HolyForgeScreenView::HolyForgeScreenView(HolyForgePanelState::Ports ports, HighForgeOverlayStateManager& overlay,
                                         TopOverlayStateManager& manager, QWidget* parent)
    : QWidget(parent),
      _overlay(overlay),
      _manager(manager),
      _seenCraftSerial(overlay.craftSerial()),
      _flameStartMs(holyForgeNowMs()) {
  // Fills a missing capacity port before the ports are moved into the state. The lambda looks at
  // _bagCapacity at each call, so a source set after construction still counts, and it answers 0
  // while there is none. It holds this, so the state must not outlive the view.
  if (!ports.bagCapacity) {
    ports.bagCapacity = [this]() -> std::int64_t { return _bagCapacity ? _bagCapacity() : 0; };
  }
  _state = std::make_unique<HolyForgePanelState>(std::move(ports), overlay);
  setObjectName(QStringLiteral("holy-forge-panel"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // Focus is requested once control is back in the event loop, after the code that creates the
  // view has finished. With this as context, Qt drops the call if the view is destroyed first.
  QTimer::singleShot(0, this, [this] { setFocus(); });
  _longPress.setSingleShot(true);
  // Fires when a press has been held long enough. The press must still be there, must have a
  // long-press action and must not have become a drag. Setting _longFired keeps the coming release
  // from running the tap as well.
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (!_pressed || !_pressed->longPress || _dragging) return;
    _longFired = true;
    GameSfx::withClick(_pressed->longPress)();
    update();
  });
  _name = new QLineEdit(this);
  _name->setObjectName(QStringLiteral("forge-craft-name"));
  _name->setMaxLength(32);
  _name->setPlaceholderText(uiText("Name your item"));
  _name->setStyleSheet(QStringLiteral("QLineEdit { background: #181310; color: #EDE3D0; border: 1px solid #6B5340;"
                                      " border-radius: 4px; padding: 2px 6px; font-size: 12px; }"));
  _name->hide();
  // The ring is a child widget that takes neither mouse events nor focus, so pointer input over it
  // still reaches this view and its hit list.
  _ring = new QWidget(this);
  _ring->setObjectName(QStringLiteral("forge-power-ring"));
  _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
  _ring->setFocusPolicy(Qt::NoFocus);
  _ring->hide();
  // textEdited reports typing by the user but not setText, so filling the field from code does not
  // write back into the draft.
  connect(_name, &QLineEdit::textEdited, this, [this](const QString& text) {
    _state->draft().name = text.toStdString();
    _state->draftChanged();
    update();
  });
  // The world's answers, the bag, the answer's wait and the flame's glow move often.
  _poll.setInterval(80);
  connect(&_poll, &QTimer::timeout, this, [this] { poll(); });
  _poll.start();
}

HolyForgeScreenView::~HolyForgeScreenView() = default;

// One step of the screen's clock. The state is ticked first, then outcomes are taken, then a
// changed craft serial is reported, and rows that have vanished are dropped last. The serial is
// compared for inequality, so several crafts between two polls lead to a single onCraft call.
void HolyForgeScreenView::poll() {
  _state->tick(holyForgeNowMs());
  _state->onOutcome();
  if (_overlay.craftSerial() != _seenCraftSerial) {
    _seenCraftSerial = _overlay.craftSerial();
    _state->onCraft();
  }
  _state->dropVanished();
  // A motion runs at frame pace; otherwise the answers and the flame's breath need no more than 80 ms.
  const int pace = animating() ? 16 : 80;
  // Setting the interval of a running timer restarts its countdown, so it is set just when the
  // pace really changes.
  if (_poll.interval() != pace) _poll.setInterval(pace);
  update();
}

// Tells poll() whether to run at frame pace. The basin glow counts as moving while it is more than
// 0.02 from its target: at 0.99 on the way to 1.0 the slow pace is enough, so the long tail of the
// glow doesn't hold the timer at 16 ms.
bool HolyForgeScreenView::animating() const {
  const std::int64_t now = holyForgeNowMs();
  if (_basinGlow.moving(now) && std::abs(_basinGlow.target() - _basinGlow.at(now)) > 0.02) return true;
  if (_omenEntrance.running(now) || _outcomeEntrance.running(now)) return true;
  if (_fills.moving(now)) return true;
  return std::any_of(_tileOffer.begin(), _tileOffer.end(), [&](const auto& t) { return t.second.moving(now); });
}

// Lays the card out twice. The first pass goes into a copy of the frame without a painter, so its
// keys and hits are thrown away, and the names it added form a key for the card's identity. The
// entrance tweens get that key, so the same card keeps its running entrance from frame to frame.
// The second pass builds the card for real.
double HolyForgeScreenView::buildOmenCard(Frame& f, double x, double y, double w) {
  // A dry run names the card that will show: the keys it lays out.
  Frame probe = f;
  probe.p = nullptr;
  (void)buildOmen(probe, x, y, w);
  // The names of a card's inner lines stay out of it, so a line that comes or
  // goes (a blocker cleared, a hint met) changes the card without a new entrance.
  const auto innerLine = [](const std::string& name) {
    static const std::set<std::string> kLines = {"holy-forge-omen-dormant", "holy-forge-result-name",
                                                 "holy-forge-cost",         "holy-forge-consumption",
                                                 "holy-forge-failure-line", "holy-forge-blocker"};
    return kLines.contains(name) || name.starts_with("holy-forge-hint-") || name.starts_with("hints-");
  };
  std::string key;
  for (const auto& [name, rect] : probe.keys) {
    if (!f.keys.count(name) && !innerLine(name)) key += name + ";";
  }
  const std::int64_t now = holyForgeNowMs();
  const double enter = forgeEaseOutCubic(_omenEntrance.show(key, now));
  // The card grows from 0.9 to full size. An outcome card multiplies in a second entrance: with
  // both eases at 0 it stands at 0.9 * 0.92 = 0.828, and with both at 1 it is at exactly 1.
  double scale = 0.9 + 0.1 * enter;
  if (key.find("holy-forge-outcome-") != std::string::npos) {
    scale *= 0.92 + 0.08 * forgeEaseOutBack(_outcomeEntrance.show(key, now));
  }
  return buildEntering(f, x, y, w, enter, scale, [&](Frame& g) { return buildOmen(g, x, y, w); });
}

// Runs build once and returns its height. Without a painter, or once the entrance is over, it
// builds straight into the frame. The scale is applied to the finished picture alone, so the keys
// and hits that build records stay at the card's final geometry while it is still growing.
double HolyForgeScreenView::buildEntering(Frame& f, double x, double y, double w, double opacity, double scale,
                                          const std::function<double(Frame&)>& build) {
  if (f.p == nullptr || (opacity >= 1 && std::abs(scale - 1) < 1e-3)) return build(f);
  // Drawn into a layer of its own first, so the card fades and scales as one picture.
  const qreal ratio = devicePixelRatioF();
  // The layer covers the whole widget in device pixels, so the card can be drawn at its usual
  // coordinates and stays sharp. A 1000 by 700 widget at ratio 1.5 gets a 1500 by 1050 image.
  QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  QPainter* painter = f.p;
  QPainter lp(&layer);
  // A new painter starts with default settings, so the render hints and the transform are copied
  // over to make the layer match a direct drawing.
  lp.setRenderHints(painter->renderHints());
  lp.setTransform(painter->transform());
  f.p = &lp;
  const double height = build(f);
  // The frame gets its own painter back before anything else uses it, as lp is local to this call.
  // Painting on the layer must also end before the image is drawn.
  f.p = painter;
  lp.end();
  // The fixed point of the scaling is the middle of the card's top edge, mapped to widget
  // coordinates because the transform is reset below. The layer already contains that transform,
  // and keeping it would apply it twice.
  const QPointF origin = painter->transform().map(QPointF(x + w / 2, y));
  painter->save();
  painter->resetTransform();
  painter->setOpacity(painter->opacity() * std::clamp(opacity, 0.0, 1.0));
  painter->translate(origin);
  painter->scale(scale, scale);
  painter->translate(-origin);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->drawImage(QPointF(0, 0), layer);
  painter->restore();
  return height;
}

// The switching sound is for a real change of tab. The codex selection is cleared in both cases,
// so a tap on the codex tab while it is shown closes the open pattern.
void HolyForgeScreenView::chooseTab(ForgeTab tab) {
  if (tab != _tab) GameSfx::tabSwitch();
  _tab = tab;
  _codexSelected.reset();
  update();
}

// Lays the screen out without painting, for input and queries. build() isn't const because it
// moves tweens, hides child widgets and syncs the amount dialog, so a call here has those effects
// too.
HolyForgeScreenView::Frame HolyForgeScreenView::frame() const {
  Frame f;
  const_cast<HolyForgeScreenView*>(this)->build(f);
  return f;
}

// Runs a full layout for each call. A control that isn't laid out now gives an empty rectangle, as
// a satchel tile does while the codex tab is shown.
QRectF HolyForgeScreenView::keyRect(const std::string& key) const {
  const Frame f = frame();
  const auto it = f.keys.find(key);
  return it == f.keys.end() ? QRectF() : it->second;
}
QRectF HolyForgeScreenView::panelRect() const { return keyRect("holy-forge-panel"); }
QRectF HolyForgeScreenView::kindleRect() const { return keyRect("holy-forge-kindle"); }
QRectF HolyForgeScreenView::emptyRect() const { return keyRect("holy-forge-empty"); }
QRectF HolyForgeScreenView::closeRect() const { return keyRect("holy-forge-close"); }
QRectF HolyForgeScreenView::satchelTileRect(std::int64_t bagIndex) const {
  return keyRect("holy-forge-bag-" + std::to_string(bagIndex));
}
QRectF HolyForgeScreenView::crucibleSlotRect(std::size_t slot) const {
  return keyRect("holy-forge-slot-" + std::to_string(slot));
}

// A panel of up to 980 by 680, centred, that leaves at least 8 pixels on each side. An 800 by 600
// widget gets a panel of 784 by 584.
QRectF HolyForgeScreenView::panelGeometry() const {
  const QRectF area(rect());
  const QSizeF size = QSizeF(980, 680).boundedTo(area.size() - QSizeF(16, 16));
  return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height()};
}

// Keys and hits must be recorded whether or not there is a painter, so painting alone sits behind
// the checks on p. The order of the calls matters: hitAt() prefers regions added later, and the
// amount dialog comes last because it clears the hits of what lies beneath it.
void HolyForgeScreenView::build(Frame& f) {
  QPainter* p = f.p;
  const QRectF panel = panelGeometry();
  f.keys["holy-forge-panel"] = panel;
  const QRectF close(panel.right() - 44, panel.top() + 12, 32, 32);
  f.keys["holy-forge-close"] = close;
  // A hit is filled in the order area, tap, long press, drag, tooltip. Empty braces mean the
  // region has no such action.
  f.hits.push_back({close, GameSfx::withClick([this] { _manager.close(TopPanel::highForge); }), {}, {}, {}});
  if (p != nullptr) {
    p->fillRect(rect(), kBackdrop);
    frameBox(*p, panel, kSurface, kGold, 10, 2);
    drawLine(*p, QRectF(panel.left() + 60, panel.top() + 8, panel.width() - 120, 28), uiText("Holy Forge"), 21, kGold,
             Qt::AlignCenter, QFont::Bold);
    drawLine(*p, QRectF(panel.left() + 60, panel.top() + 36, panel.width() - 120, 18),
             uiText(_tab == ForgeTab::crucible ? "Offer what you will. The flame decides."
                                               : "Patterns you have learned."),
             12, kMuted, Qt::AlignCenter);
    frameBox(*p, close, withAlpha(kButtonDark, 0.8), kCellBorder, 6);
    p->setPen(QPen(kLight, 2));
    p->drawLine(close.center() + QPointF(-7, -7), close.center() + QPointF(7, 7));
    p->drawLine(close.center() + QPointF(-7, 7), close.center() + QPointF(7, -7));
  }
  // The tab strip; a tap on the tab shown keeps it.
  const std::array<std::tuple<ForgeTab, const char*, const char*>, 2> tabs = {
      std::tuple{ForgeTab::crucible, "Crucible", "holy-forge-tab-crucible"},
      std::tuple{ForgeTab::codex, "Codex", "holy-forge-tab-codex"}};
  const QRectF bar(panel.left() + 16, panel.top() + 58, panel.width() - 32, ForgeTabStrip::kHeight);
  const std::vector<QRectF> cells = ForgeTabStrip::cells(bar, tabs.size());
  std::vector<QString> captions;
  std::vector<double> fills;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const auto& [tab, label, key] = tabs[i];
    f.keys[key] = cells[i];
    // The tap outlives this loop, since it is stored in the frame and may be copied into _pressed,
    // so it captures a copy of the tab.
    const ForgeTab chosen = tab;
    f.hits.push_back({cells[i], GameSfx::withClick([this, chosen] { chooseTab(chosen); }), {}, {}, {}});
    captions.push_back(uiText(label));
    fills.push_back(_fills.at(key, _tab == tab, holyForgeNowMs()));
    if (_tab == tab) shown = i;
  }
  if (p != nullptr) ForgeTabStrip::paint(*p, bar, captions, shown, fills);
  const QRectF body = panel.adjusted(16, 98, -16, -16);
  if (_tab == ForgeTab::codex) {
    // The name field and the ring are real child widgets that the frame doesn't paint, so they
    // have to be hidden by hand or they would stay on top of the codex.
    if (_name) _name->hide();
    if (_ring) _ring->hide();
    buildCodex(f, body.adjusted(14, 0, -14, 0));
  } else {
    // Side by side from 760 wide: the crucible takes 11 parts, the satchel 9.
    QRectF crucible;
    QRectF satchel;
    if (body.width() >= 760) {
      // With the full 980 panel the body is 948 wide, so the crucible gets (948 - 14) * 11 / 20 =
      // 513.7 and the satchel the remaining 420.3. The stacked layout below splits the height
      // instead, 64 percent to the crucible.
      const double w = (body.width() - 14) * 11 / 20;
      crucible = QRectF(body.left(), body.top(), w, body.height());
      satchel = QRectF(crucible.right() + 14, body.top(), body.width() - w - 14, body.height());
    } else {
      const double h = body.height() * 0.64;
      crucible = QRectF(body.left(), body.top(), body.width(), h);
      satchel = QRectF(body.left(), crucible.bottom() + 10, body.width(), body.height() - h - 10);
    }
    buildCrucible(f, crucible);
    buildSatchel(f, satchel);
  }
  if (_state->amountAsk()) buildAmountDialog(f);
}


// Lays the bag out as a grid in reading order. Tiles get a key even when empty, but just the
// filled ones get a hit, and none do while the state is busy, so a running offering can't be
// changed from here.
void HolyForgeScreenView::buildSatchel(Frame& f, const QRectF& column) {
  QPainter* p = f.p;
  f.satchel = column;
  f.keys["holy-forge-satchel"] = column;
  const QRectF box = column.adjusted(0, 26, 0, 0);
  // The satchel's grid shows what fits its box; the box is where its scrollbar's frame stands.
  f.keys["holy-forge-satchel-scrollbar"] = box;
  if (p != nullptr) {
    p->setPen(Qt::NoPen);
    p->setBrush(kGold);
    p->drawEllipse(QPointF(column.left() + 4, column.top() + 10), 3, 3);
    drawLine(*p, QRectF(column.left() + 12, column.top(), 200, 20), uiText("SATCHEL"), 12, kCardTitle,
             Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
    frameBox(*p, box, withAlpha(kCellFill, 0.6), kCellBorder, 8);
  }
  const auto* items = _state->bag();
  // A column width of 420 gives (420 - 30) / 60 = 6.5, cut to 6 columns. The result is kept from 3
  // to 10. With 6 columns, slot 8 falls in the second row, third tile.
  const int columns = std::clamp(static_cast<int>((column.width() - 30) / 60), 3, 10);
  std::int64_t slots = items != nullptr ? static_cast<std::int64_t>(items->size()) : 0;
  // The larger of the row count and the capacity is shown, so free slots appear as blank cells and
  // a bag holding more rows than its capacity still shows them.
  if (_bagCapacity) slots = std::max(slots, _bagCapacity());
  const QRectF grid = box.adjusted(10, 10, -10, -10);
  if (p != nullptr) {
    p->save();
    p->setClipRect(box);
  }
  const bool busy = _state->busy();
  for (std::int64_t i = 0; i < slots; ++i) {
    const QRectF r(grid.left() + static_cast<double>(i % columns) * (kHolyForgeTile + kHolyForgeTileGap),
                   grid.top() + static_cast<double>(i / columns) * (kHolyForgeTile + kHolyForgeTileGap), kHolyForgeTile,
                   kHolyForgeTile);
    // Tiles run downwards, so the first one that starts below the box ends the loop; the later
    // ones get no key and no hit.
    if (r.top() > box.bottom()) break;
    f.keys["holy-forge-bag-" + std::to_string(i)] = r;
    const bool has = items != nullptr && i < static_cast<std::int64_t>(items->size());
    if (!has) {
      if (p != nullptr) frameBox(*p, r, kCellFill, withAlpha(kCellBorder, 0.4), 4);
      continue;
    }
    const sim::HeadlessInventoryEntry& e = (*items)[static_cast<std::size_t>(i)];
    const bool offered = _state->offered(i);
    if (!busy) {
      const std::int64_t index = i;
      const bool stack = e.count > 1;
      // A drag carries the row's instance id, which the drop later uses to name the item, so a row
      // without a valid id can be tapped but not dragged. The tap and the long press go by bag
      // index instead.
      const bool valid = sim::ItemInstanceIds::isValid(e.itemInstanceId.value_or(std::string()));
      const std::string name = e.craft && !e.craft->name.empty()
                                   ? e.craft->name
                                   : sim::ItemDisplay::nameForId(e.itemClassId, e.enhanceLevel);
      f.hits.push_back({r, GameSfx::withClick([this, index] { _state->toggleBagItem(index); }),
                        stack ? std::function<void()>([this, index] { _state->offerStack(index); }) : nullptr,
                        valid ? std::optional<Drag>(Drag{e.itemClassId, false, *e.itemInstanceId}) : std::nullopt,
                        stack ? phrase("{item} · hold for the whole stack · drag for an amount", {{"item", name}})
                              : name});
    }
    // The offered look comes and goes over 180 ms, followed by the row's id so a move in the bag keeps it.
    ForgeTween& look = _tileOffer.try_emplace(e.itemInstanceId.value_or("bag-" + std::to_string(i)), 180,
                                              offered ? 1.0 : 0.0)
                           .first->second;
    look.aim(offered ? 1.0 : 0.0, holyForgeNowMs());
    const double mark = look.at(holyForgeNowMs());
    if (p == nullptr) continue;
    frameBox(*p, r, blendColor(kCellFill, withAlpha(kHolyForgeEmber, 0.25), mark),
             blendColor(kCellBorder, kHolyForgeEmber, mark), 4);
    // An offered item's picture fades to an opacity of 0.4, passing 0.7 at half mark. Full opacity
    // is restored right after it, so the count and the enhancement stay readable.
    p->setOpacity(1.0 - 0.6 * mark);
    // A crafted item with a look of its own is drawn with that look in place of its class's
    // picture.
    const std::int64_t art = e.craft && e.craft->look > 0 ? e.craft->look : e.itemClassId;
    ItemSprites::paint(*p, r.adjusted(8, 8, -8, -8), art,
                       ItemIconMarks{.materialTier = std::nullopt, .enhanceLevel = e.enhanceLevel});
    p->setOpacity(1.0);
    if (e.count > 1) {
      drawLine(*p, QRectF(r.left() + 3, r.bottom() - 15, r.width() - 6, 13), QString::number(e.count), 10, kText,
               Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
    }
    if (e.enhanceLevel > 0) {
      drawLine(*p, QRectF(r.left() + 3, r.bottom() - 15, r.width() - 6, 13),
               QStringLiteral("+") + QString::number(e.enhanceLevel), 10, kGold, Qt::AlignRight | Qt::AlignVCenter,
               QFont::Bold);
    }
    if (mark > 0) {
      // A small flame on an offered tile's corner.
      QPainterPath flame;
      const QPointF b(r.right() - 8, r.top() + 14);
      flame.moveTo(b + QPointF(-5, 0));
      flame.quadTo(b + QPointF(-6, -7), b + QPointF(0, -11));
      flame.quadTo(b + QPointF(6, -7), b + QPointF(5, 0));
      flame.closeSubpath();
      p->setPen(Qt::NoPen);
      p->setBrush(withAlpha(kHolyForgeAmber, mark));
      p->drawPath(flame);
    }
  }
  // Undoes the clip set before the loop. The loop is left by break or by running out, not by
  // return, so the save is matched on both ways.
  if (p != nullptr) p->restore();
}

// Lays out one row for each craft class and one column for each of the groups 1 to 8, then the
// details of the selected pattern. Keys and hits come before the painting, so the layout-only pass
// finds the same controls.
void HolyForgeScreenView::buildCodex(Frame& f, const QRectF& area) {
  QPainter* p = f.p;
  // Without a hero the codex is this static empty set, so the patterns show as not learned and the
  // pointer stays valid.
  static const std::set<std::int64_t> kNone;
  const std::set<std::int64_t>* codex = &kNone;
  if (const sim::HeadlessActor* h = _state->hero()) codex = &h->forgeCodex;
  const std::vector<std::int64_t> all = sim::ForgeCrafting::baseRecipeIds();
  const auto known = std::count_if(all.begin(), all.end(),
                                   [&](std::int64_t id) { return sim::ForgeCrafting::knowsRecipe(*codex, id); });
  double y = area.top();
  // The codex fits its page, so its column and its grid stand still; they
  // keep the names a scrolling page would go by.
  f.keys["forge-codex-scroll"] = area;
  if (p != nullptr) {
    drawLine(*p, QRectF(area.left(), y, area.width(), 20),
             holyForgeText(phrase("PATTERNS  {known} / {total}",
                                  {{"known", std::to_string(known)}, {"total", std::to_string(all.size())}})),
             12, kCardTitle, Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  }
  y += 26;
  const double gridTop = y;
  const double first = 130;
  // Cells are at most 60 wide and shrink on a narrow page: an area of 450 leaves 320 for eight
  // columns, so 40 each.
  const double cell = std::min(60.0, (area.width() - first) / 8);
  f.keys["forge-codex-grid-scroll"] = QRectF(area.left(), gridTop, first + 8 * cell,
                                             22 + 22 * static_cast<double>(sim::ForgeCraftClass::values().size()));
  for (int g = 1; g <= 8; ++g) {
    f.keys["forge-codex-grid-group-" + std::to_string(g)] = QRectF(area.left() + first + (g - 1) * cell, y, cell, 18);
  }
  if (p != nullptr) {
    drawLine(*p, QRectF(area.left(), y, first, 18), uiText("Class / tier"), 11, kMuted);
    for (int g = 1; g <= 8; ++g) {
      drawLine(*p, QRectF(area.left() + first + (g - 1) * cell, y, cell, 18), QString::number(g), 11, kMuted,
               Qt::AlignCenter);
    }
  }
  y += 22;
  for (const sim::ForgeCraftClass& c : sim::ForgeCraftClass::values()) {
    f.keys["forge-codex-class-icon-" + std::string(c.key)] = QRectF(area.left(), y + 1, 18, 18);
    if (p != nullptr) {
      drawLine(*p, QRectF(area.left() + 22, y, first - 24, 20), uiText(std::string(c.label)), 12, kLight);
      const std::int64_t iconId = ForgeCraftingUi::classIconItemId(c);
      if (iconId > 0) ItemSprites::paint(*p, QRectF(area.left(), y + 1, 18, 18), iconId, ItemIconMarks{.unique = false});
    }
    for (int g = 1; g <= 8; ++g) {
      const QRectF r(area.left() + first + (g - 1) * cell + 4, y + 1, cell - 8, 18);
      const auto patterns = sim::ForgeCrafting::basePatternsOf(c.key, g);
      // A class without a pattern in this group shows a dot and takes no click. Where there are
      // several, the first one stands for the cell.
      if (patterns.empty()) {
        if (p != nullptr) drawLine(*p, r, QStringLiteral("\u00B7"), 14, kMuted, Qt::AlignCenter);
        continue;
      }
      const std::int64_t id = patterns.front();
      const bool learned = sim::ForgeCrafting::knowsRecipe(*codex, id);
      const bool selected = _codexSelected == id;
      f.keys["forge-codex-cell-" + std::to_string(id)] = r;
      f.hits.push_back({r, GameSfx::withClick([this, id] {
                          // A second tap on the selected cell clears the selection. The id is
                          // captured by value, as the tap runs after this loop is gone.
                          _codexSelected = _codexSelected == id ? std::nullopt : std::optional<std::int64_t>(id);
                          update();
                        }),
                        {}, {}, ForgeCraftingUi::itemName(id) + "\n" + phrase(learned ? "Learned" : "Not learned")});
      if (p != nullptr) {
        p->setPen(QPen(selected ? Qt::white : kCellBorder, selected ? 2 : 1));
        p->setBrush(learned ? kGold : QColor(0x2A, 0x21, 0x1B));
        p->drawRoundedRect(r, 4, 4);
      }
    }
    y += 22;
  }
  if (!_codexSelected) return;
  const std::int64_t id = *_codexSelected;
  const sim::ForgeCraftClass* c = ForgeCraftingUi::patternClass(id);
  const std::int64_t g = sim::ForgeCrafting::patternGearGroup(id);
  y += 8;
  // Beside the grid where the page is wide enough, since below it the
  // sixteen classes leave too little height for the last ingredients and a
  // wand's element price; under it on a narrow page.
  const double besideLeft = area.left() + first + 8 * cell + 16;
  const bool beside = area.right() - besideLeft >= 280;
  const QRectF box = beside ? QRectF(besideLeft, gridTop, std::min(420.0, area.right() - besideLeft), area.bottom() - gridTop)
                            : QRectF(area.left(), y, std::min(420.0, area.width()), area.bottom() - y);
  y = box.top();
  f.keys["forge-codex-ingredients"] = box;
  // A pattern without a class or a group has no cost to show, so the box keeps its key but stays
  // unpainted.
  if (c == nullptr || g < 1) return;
  const sim::ForgeCost cost = ForgeCraftingUi::patternCost(*c, g, std::nullopt);
  // The 68 is the top margin of 8 plus the three text rows of 20 painted below: name, learned
  // state and heading. Changing those rows means changing this offset too.
  const QRectF costBox(box.left() + 12, y + 68, box.width() - 24, box.bottom() - y - 68);
  // The line under the pattern's cost: a wand also takes its element's runes
  // (and later crystal shards), which that cost leaves out.
  const std::optional<std::string> element = ForgeCraftingUi::elementCaption(*c, g);
  // The line's place comes from the cost block's computed height, not from painting it, so its key
  // is also there in a pass without a painter.
  const QRectF elementLine(costBox.left(), costBox.top() + ForgeCostBlock::height(cost, costBox.width()) + 4,
                           costBox.width(), 18);
  if (element) f.keys["forge-codex-element-cost"] = elementLine;
  if (p == nullptr) return;
  frameBox(*p, box, kCellFill, kCellBorder, 8);
  double by = y + 8;
  drawLine(*p, QRectF(box.left() + 12, by, box.width() - 24, 20), holyForgeText(ForgeCraftingUi::itemName(id)), 14,
           kGold, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
  by += 20;
  drawLine(*p, QRectF(box.left() + 12, by, box.width() - 24, 16),
           uiText(sim::ForgeCrafting::knowsRecipe(*codex, id) ? "Learned" : "Not learned"), 12, kLight);
  by += 20;
  drawLine(*p, QRectF(box.left() + 12, by, box.width() - 24, 16), uiText("INGREDIENTS (in your satchel / needed)"), 10,
           kMuted, Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  const auto held = [&](std::int64_t itemClassId) {
    const auto* bag = _state->bag();
    return bag != nullptr ? forgeHeld(*bag, itemClassId) : std::int64_t{0};
  };
  (void)ForgeCostBlock::paint(*p, costBox, cost, _state->gold(), held);
  if (element) drawLine(*p, elementLine, holyForgeText(*element), 11, kMuted, Qt::AlignLeft | Qt::AlignVCenter);
}

// Brings the slider in line with the state's question. No question closes the slider and forgets
// its press, and a new question opens it. A slider already open is left alone, so the amount the
// player has set survives repaints. Layout, pointer and key handling call this first, so they
// agree on whether the dialog is open.
void HolyForgeScreenView::syncAmountDialog() {
  const auto& ask = _state->amountAsk();
  if (!ask) {
    _amount.cancel();
    _amountPress.reset();
    return;
  }
  if (_amount.isOpen()) return;
  const auto opening = _amount.open(ask->title, ask->itemName, ask->max, ask->start, ask->confirm,
                                    [] { return static_cast<double>(holyForgeNowMs()) / 1000.0; }, ask->hint);
  // The panel asks only about two or more; a smaller ask needs no dialog.
  if (!opening.shown) _state->answerAmount(opening.immediate);
}

AmountSliderLayout HolyForgeScreenView::amountLayout() const {
  return amountSliderLayout(panelGeometry(), _amount);
}

// Ends the dialog and hands the state its answer: the chosen amount, or no value when the player
// cancelled.
void HolyForgeScreenView::closeAmountDialog(bool confirmed) {
  std::optional<std::int64_t> amount;
  if (confirmed) {
    amount = _amount.confirm();
  } else {
    _amount.cancel();
  }
  _amountPress.reset();
  _state->answerAmount(amount);
  update();
}

// The sync may answer a small question on the spot, so whether the dialog is open is checked after
// it.
void HolyForgeScreenView::buildAmountDialog(Frame& f) {
  syncAmountDialog();
  if (!_amount.isOpen()) return;
  // The dialog is modal: nothing under it takes a click; its own parts are
  // handled by amountPointer.
  f.hits.clear();
  const AmountSliderLayout l = amountLayout();
  for (const auto& [key, r] : l.keys()) f.keys[key] = r;
  if (f.p != nullptr) paintAmountSlider(*f.p, panelGeometry(), l, _amount);
}

// Returns true when the dialog is open and has taken the event, in which case the callers stop.
// Other buttons and plain moves are taken as well, so they don't reach the forge behind it.
bool HolyForgeScreenView::amountPointer(QMouseEvent* event) {
  syncAmountDialog();
  if (!_amount.isOpen()) return false;
  const AmountSliderLayout l = amountLayout();
  const AmountSliderPart part = amountSliderPartAt(l, event->position());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (event->button() != Qt::LeftButton) return true;
      // The part under the press is remembered. A slide that began on the track goes on when the
      // pointer leaves it, while a drag begun elsewhere doesn't move the slider.
      _amountPress = part;
      if (part == AmountSliderPart::track) slideAmountTo(_amount, l, event->position().x());
      break;
    case QEvent::MouseMove:
      if (_amountPress == AmountSliderPart::track && (event->buttons() & Qt::LeftButton)) {
        slideAmountTo(_amount, l, event->position().x());
      }
      break;
    case QEvent::MouseButtonRelease: {
      if (event->button() != Qt::LeftButton || !_amountPress) return true;
      const AmountSliderPart pressed = *_amountPress;
      _amountPress.reset();
      // A button acts when the press and the release are both on it.
      if (pressed != part) break;
      if (part == AmountSliderPart::minus || part == AmountSliderPart::plus) {
        // Minus and plus change the amount by one. A click outside the dialog counts as cancel.
        GameSfx::withClick([this, part] { _amount.nudge(part == AmountSliderPart::minus ? -1 : 1); })();
      } else if (part == AmountSliderPart::cancel || part == AmountSliderPart::outside) {
        GameSfx::withClick([this] { closeAmountDialog(false); })();
      } else if (part == AmountSliderPart::confirm) {
        GameSfx::withClick([this] { closeAmountDialog(true); })();
      }
      break;
    }
    default:
      break;
  }
  update();
  return true;
}

// Searches from the last region to the first, so where regions overlap the one added later wins.
// The result points into f.hits and is good just as long as that frame lives, which is why a press
// keeps a copy.
const HolyForgeScreenView::Hit* HolyForgeScreenView::hitAt(const Frame& f, QPointF at) const {
  for (auto it = f.hits.rbegin(); it != f.hits.rend(); ++it) {
    if (it->rect.contains(at)) return &*it;
  }
  return nullptr;
}

// Decides whether an item dragged from the satchel may land in the basin. Class ids outside 9600
// to 9617 pass at once. Inside that range the sockets matter just when exactly one piece of gear
// is offered and it isn't unique; with no gear, or with two or more pieces, the drop is allowed.
bool HolyForgeScreenView::shardFits(std::int64_t classId) const {
  if (classId < 9600 || classId > 9617) return true;
  // One regular piece of gear offered: the shard must find an open socket in it.
  std::vector<HolyForgePanelState::Entry> gear;
  for (const auto& e : _state->entries()) {
    const sim::ItemBalanceEntry* b = sim::ItemBalanceData::entryFor(e.itemClassId);
    if (b == nullptr) continue;
    using K = sim::ItemKind;
    if (b->kind == K::weapon || b->kind == K::armor || b->kind == K::helmet || b->kind == K::trousers ||
        b->kind == K::boots) {
      gear.push_back(e);
    }
  }
  if (gear.size() != 1) return true;
  const sim::ItemBalanceEntry* b = sim::ItemBalanceData::entryFor(gear.front().itemClassId);
  if (b != nullptr && b->unique) return true;
  const auto* bag = _state->bag();
  // The entry's index must still match the bag, since the sockets are read from that row.
  const auto& item = (*bag)[static_cast<std::size_t>(gear.front().index)];
  return sim::CrystalSlotRules::canSocket(classId, item.appliedShardClassIds, gear.front().itemClassId);
}

// Drops go across: from the satchel into the basin, or from the crucible back to the satchel.
// Letting go on the side the item came from is refused, and so is any drop while the state is
// busy.
bool HolyForgeScreenView::acceptsDrop(const Drag& drag, QPointF at, const Frame& f) const {
  if (_state->busy()) return false;
  if (f.basin.contains(at)) return !drag.fromCrucible && shardFits(drag.classId);
  if (f.satchel.contains(at)) return drag.fromCrucible;
  return false;
}

// Leftovers of an earlier press are cleared before the dialog gets the event, so an old press or
// drag can't be finished by a later release.
void HolyForgeScreenView::mousePressEvent(QMouseEvent* event) {
  _pressed.reset();
  _longFired = false;
  _dragging.reset();
  if (amountPointer(event)) return;
  const Frame f = frame();
  if (const Hit* h = hitAt(f, event->position())) {
    // The right button runs the long-press action at once. The press isn't remembered, so its
    // release does nothing more.
    if (event->button() == Qt::RightButton) {
      if (h->longPress) GameSfx::withClick(h->longPress)();
      update();
      return;
    }
    _pressed = *h;
    _pressAt = event->position();
    if (h->longPress) _longPress.start(kLongPressMs);
    return;
  }
  // A click on the scrim outside the panel closes the forge.
  if (!f.keys.at("holy-forge-panel").contains(event->position())) _manager.close(TopPanel::highForge);
}

void HolyForgeScreenView::mouseMoveEvent(QMouseEvent* event) {
  if (amountPointer(event)) return;
  if (!_pressed || !(event->buttons() & Qt::LeftButton)) return;
  // A press becomes a drag after more than 8 pixels, counted across plus down: 4 and 4 is still a
  // press, 5 and 4 is a drag. The long press is stopped so that it can't fire in the middle of a
  // drag.
  if (!_dragging && _pressed->drag && (event->position() - _pressAt).manhattanLength() > 8) {
    _longPress.stop();
    _dragging = _pressed->drag;
  }
  if (_dragging) {
    _dragAt = event->position();
    update();
  }
}

void HolyForgeScreenView::mouseReleaseEvent(QMouseEvent* event) {
  _longPress.stop();
  if (amountPointer(event)) return;
  if (!_pressed || event->button() != Qt::LeftButton) return;
  // The press is copied and cleared before any action runs, so an action that changes the screen
  // finds no press pending.
  const Hit h = *_pressed;
  _pressed.reset();
  if (_dragging) {
    const Drag drag = *_dragging;
    _dragging.reset();
    // The layout is built anew at the release, so the drop is judged by the state as it is now; if
    // the forge became busy during the drag, the item isn't accepted.
    const Frame f = frame();
    if (acceptsDrop(drag, event->position(), f)) {
      if (drag.fromCrucible) {
        _state->returnAmount(drag.id);
      } else {
        _state->dropOffer(drag.id);
      }
    }
    update();
    // A drag ends here even when it landed nowhere, so it doesn't also count as a tap.
    return;
  }
  // No tap after a long press that has fired, or when the pointer left the region before the
  // release. The region is the one recorded at the press.
  if (_longFired || !h.rect.contains(event->position())) return;
  if (h.tap) h.tap();
  update();
}

void HolyForgeScreenView::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch reports 120, so it moves the scroll by 60. Turning the wheel away from the
  // user gives a positive delta and lowers the value.
  _scroll -= event->angleDelta().y() / 2.0;
  update();
}

void HolyForgeScreenView::keyPressEvent(QKeyEvent* event) {
  syncAmountDialog();
  if (_amount.isOpen()) {
    switch (amountSliderKey(_amount, *event)) {
      case AmountSliderKey::confirm:
        closeAmountDialog(true);
        break;
      case AmountSliderKey::cancel:
        closeAmountDialog(false);
        break;
      case AmountSliderKey::handled:
      case AmountSliderKey::ignored:
        break;
    }
    // The dialog is modal: no key reaches the forge behind it.
    update();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Looks up the hint in a fresh layout. While a button is held on a region the hint is hidden, and
// with the amount dialog open there are no hits, so none shows.
bool HolyForgeScreenView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Frame f = frame();
    const Hit* h = hitAt(f, help->pos());
    if (h != nullptr && !h->tooltip.empty() && !_pressed) {
      QToolTip::showText(help->globalPos(), uiText(h->tooltip), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

// The frame that was just painted also serves the drop check, so the highlight agrees with what is
// on screen. The dragged item is drawn last and so lies above everything else.
void HolyForgeScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  Frame f;
  f.p = &p;
  build(f);
  if (_dragging) {
    // The dragged item under the pointer, and where it may land.
    const bool ok = acceptsDrop(*_dragging, _dragAt, f);
    const QRectF target = _dragging->fromCrucible ? f.satchel : f.basin;
    // The target's border is faint during the whole drag and turns to full gold when a release at
    // this spot would be accepted.
    frameBox(p, target, Qt::transparent,
             ok && target.contains(_dragAt) ? kHolyForgeGold : withAlpha(kHolyForgeGold, 0.35), 10, 2);
    ItemSprites::paint(p, QRectF(_dragAt.x() - 22, _dragAt.y() - 22, 44, 44), _dragging->classId);
  }
}

std::vector<ShownControl> HolyForgeScreenView::shownControls() const {
  std::vector<ShownControl> out;
  // The range binds to a member of the temporary frame, which keeps the whole frame alive until
  // the loop ends.
  for (const auto& [key, r] : frame().keys) out.push_back({key, r});
  return out;
}

}  // namespace quill::client
