/*
 * Turns the hero's state into a list of warp destinations and shows it as a dropdown beside a HUD
 * button. warpPointsView does the judging and returns plain data; the panel keeps the last view it
 * drew and makes new widgets only when a fresh one differs. A 250 ms timer runs rebuild and then
 * place, which read the hero, the land and the button's rectangle anew through the ports. A tap on
 * a tile goes to warpTo, which looks at the hero again before it submits the intent and asks for
 * the list to be closed.
 */
#include "components/game/overlays/warp_points_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/hud/close_cross.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/smoothed_row_bands.h"
#include "sim/map/floor_features.h"
#include "sim/map/teleport_stones.h"

namespace quill::client {

std::string warpFloorLabel(std::int64_t floorId) {
  if (std::optional<std::string> label = sim::Lands::labelFor(floorId)) return *label;
  return "Floor " + std::to_string(floorId);
}

WarpPointsView warpPointsView(const sim::HeadlessActor& hero, const sim::Land* land) {
  WarpPointsView view;
  const bool fight = hero.hasFightStatus();
  // A monster on the hero's heels puts it in combat as well: the line names the monster.
  const bool targeted = hero.engagedWithMonsters;
  const bool combat = hero.hasCombatStatus() || targeted;
  if (fight) view.lockLines.emplace_back("Fight status \u2014 warp locked");
  if (targeted) view.lockLines.emplace_back("Monster targeting \u2014 warp locked");
  // The general line stands in only when no monster is named, so a hero that is targeted and in
  // combat gets one line for it, not two. A fight status adds its own line beside either.
  if (combat && !targeted) view.lockLines.emplace_back("Combat status \u2014 warp locked");
  view.locked = fight || combat;
  for (const sim::WarpPointListEntry& e : sim::TeleportStoneAuthority::listDiscoveredDestinations(
           hero.gold, land, sim::TeleportStoneCatalog::all(), hero.discoveredTeleportStoneIds)) {
    WarpDestinationTile tile;
    tile.stoneId = e.stone.id;
    tile.name = e.stone.name;
    tile.affordable = e.affordable;
    tile.enabled = e.affordable && !view.locked;
    // With the label Mill - 0 and a price of 20 this reads "Mill - 0 - 20 gold"; out of reach it
    // reads "Need 20 gold" and the place is left out. The lock does not change the line.
    tile.line = e.affordable ? warpFloorLabel(e.stone.floorId) + " - " + std::to_string(e.stone.goldPrice) + " gold"
                             : "Need " + std::to_string(e.stone.goldPrice) + " gold";
    view.tiles.push_back(std::move(tile));
  }
  return view;
}

// The room runs from the trigger's top to 12 px above the bottom. On a 400 px screen with the
// trigger at 200 that is 400 - 0 - 12 - 200 = 188; at 720 and 100 the 608 px left are cut to 420,
// and with only 38 px left the answer is still 120. Without a trigger the full 420 is given.
int WarpDropdownPlacement::maxHeight(const std::optional<QRect>& trigger, int screenHeight, int bottomInset) {
  if (!trigger) return kMaxHeight;
  return std::clamp(screenHeight - bottomInset - kBottomMargin - trigger->top(), kMinHeight, kMaxHeight);
}

// A trigger at 400, 50 puts the list at 400 - 6 - 210 = 184, 50. Near the left edge x comes out
// negative; place lifts it to 0.
QPoint WarpDropdownPlacement::topLeft(const QRect& trigger) {
  return {trigger.left() - kGap - kWidth, trigger.top()};
}

namespace {

// The constants carry alpha in the top byte. QColor's own constructor from a QRgb ignores it,
// which would turn the 18 % and 35 % washes opaque.
QColor warpArgb(std::uint32_t c) {
  return QColor::fromRgba(c);
}

// The route mark: two waypoints joined by a winding dashed road.
void paintRouteIcon(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  QPen pen(colour, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setDashPattern({1.6, 1.8});
  p.setPen(pen);
  QPainterPath road;
  road.moveTo(box.left() + box.width() * 0.2, box.bottom() - box.height() * 0.2);
  road.cubicTo(box.left() + box.width() * 0.9, box.bottom() - box.height() * 0.3, box.left() + box.width() * 0.1,
               box.top() + box.height() * 0.3, box.right() - box.width() * 0.2, box.top() + box.height() * 0.2);
  p.drawPath(road);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  const double r = box.width() * 0.15;
  p.drawEllipse(QPointF(box.left() + box.width() * 0.2, box.bottom() - box.height() * 0.2), r, r);
  p.drawEllipse(QPointF(box.right() - box.width() * 0.2, box.top() + box.height() * 0.2), r, r);
  p.restore();
}

// The route mark beside the dropdown's title.
class RouteMark final : public QWidget {
 public:
  explicit RouteMark(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRouteIcon(p, QRectF(2, 2, 14, 14), warpArgb(0xFFD4A84B));
  }
};

// A map pin: the place a destination tile leads to.
class PlaceMark final : public QWidget {
 public:
  PlaceMark(QColor colour, QWidget* parent) : QWidget(parent), _colour(colour) {
    setObjectName(QStringLiteral("warp-destination-place"));
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  [[nodiscard]] QColor colour() const { return _colour; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    pin.moveTo(8, 15);
    pin.cubicTo(3, 9.5, 2.5, 7.5, 2.5, 6);
    pin.arcTo(QRectF(2.5, 0.5, 11, 11), 180, -180);
    pin.cubicTo(13.5, 7.5, 13, 9.5, 8, 15);
    pin.addEllipse(QPointF(8, 6), 2.2, 2.2);
    // Under the odd-even rule the inner ellipse lies inside two outlines and stays open, so the
    // tile shows through the pin's eye.
    pin.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(_colour);
    p.drawPath(pin);
  }

 private:
  QColor _colour;
};

GameUiText* line(const QString& text, const char* style, QWidget* parent) {
  auto* label = new GameUiText(text, true, parent);
  label->setWordWrap(true);
  label->setStyleSheet(QString::fromLatin1(style));
  return label;
}

}  // namespace

// ---- The HUD's button.

WarpPointsButton::WarpPointsButton(std::function<void()> toggle, QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("warp-points-button"));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  setToolTip(L10n::render(QStringLiteral("Warp points (T)")));
  setAccessibleName(toolTip());
  // withClick hands back a callable, and the last pair of brackets runs it. The click leaves _open
  // as it is: the look changes when setOpen is called.
  connect(this, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] { GameSfx::withClick(toggle)(); });
}

void WarpPointsButton::setOpen(bool open) {
  if (open == _open) return;
  _open = open;
  update();
}

std::array<std::uint32_t, 3> WarpPointsButton::look() const {
  if (_open) return {kOpenFill, kOpenBorder, kOpenIcon};
  return {kClosedFill, kClosedBorder, kClosedIcon};
}

void WarpPointsButton::paintEvent(QPaintEvent*) {
  const auto [fill, border, icon] = look();
  // The name passed along stands for the look: the colours follow from _open alone, so two names
  // tell them apart.
  _look.paint(*this, _open ? QStringLiteral("open") : QStringLiteral("closed"),
              [&, fill = fill, border = border, icon = icon](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                // Drawn whole, the smoothed box waited on Qt's thread pool.
                drawInSmoothedRowBands(p, QRectF(rect()), [&] {
                  p.setPen(QPen(warpArgb(border), 1));
                  p.setBrush(warpArgb(fill));
                  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
                  // 14 px of mark inside 8 px of padding left and right, 5 above and below.
                  paintRouteIcon(p, QRectF(8, 5, 14, 14), warpArgb(icon));
                });
              });
}

void WarpPointsButton::changeEvent(QEvent* event) {
  // The tooltip speaks the player's language once it is changed.
  if (event->type() == QEvent::LanguageChange) {
    setToolTip(L10n::render(QStringLiteral("Warp points (T)")));
    setAccessibleName(toolTip());
  }
  QAbstractButton::changeEvent(event);
}

// ---- The open list.

WarpPointsPanel::WarpPointsPanel(Ports ports, QWidget* parent) : QWidget(parent), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("warp-points-layer"));
  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("warp-points-panel"));
  _card->setAttribute(Qt::WA_StyledBackground);
  _card->setStyleSheet(QStringLiteral(
      "QWidget#warp-points-panel { background: #1F1814; border: 1px solid #9A7A3A; border-radius: 12px; }"));
  _card->setFixedWidth(WarpDropdownPlacement::kWidth);
  auto* layout = new QVBoxLayout(_card);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(new RouteMark(_card), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* title = line(QStringLiteral("Warp Points"), "color: #D4A84B; font-size: 15px; font-weight: bold;", _card);
  title->setObjectName(QStringLiteral("warp-points-title"));
  titles->addWidget(title);
  titles->addWidget(line(QStringLiteral("Travel to discovered stones"), "color: #C4B49A; font-size: 11px;", _card));
  header->addLayout(titles, 1);
  auto* close = new QPushButton(_card);
  close->setIcon(closeCrossIcon(14, QColor(0xED, 0xE3, 0xD0), QColor(0x5A, 0x4C, 0x3E)));
  close->setIconSize(QSize(14, 14));
  close->setObjectName(QStringLiteral("warp-points-close"));
  close->setAccessibleName(L10n::render(QStringLiteral("Close")));
  close->setFocusPolicy(Qt::NoFocus);
  close->setFixedSize(24, 24);
  close->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  connect(close, &QPushButton::clicked, this, [this] {
    GameSfx::withClick([this] {
      if (_ports.close) _ports.close();
    })();
  });
  header->addWidget(close, 0, Qt::AlignTop);
  layout->addLayout(header);
  _scroll = new QScrollArea(_card);
  _scroll->setObjectName(QStringLiteral("warp-points-list"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _listHost = new QWidget(_scroll);
  _list = new QVBoxLayout(_listHost);
  _list->setContentsMargins(0, 0, 0, 0);
  _list->setSpacing(6);
  _scroll->setWidget(_listHost);
  layout->addWidget(_scroll);
  // Comes after the widgets are made, because rebuild fills _list and ends in place, which
  // measures the header and the scroll area.
  rebuild();
  // Gold, fights, the land and the button's place change while the list is open.
  auto* timer = new QTimer(this);
  // place runs even when rebuild finds nothing new: the button can move or vanish while the list
  // stays the same.
  connect(timer, &QTimer::timeout, this, [this] {
    rebuild();
    place();
  });
  timer->start(250);
}

void WarpPointsPanel::paintEvent(QPaintEvent*) {
  if (_aside) return;
  QPainter p(this);
  p.fillRect(rect(), warpArgb(kScrimArgb));
}

void WarpPointsPanel::mousePressEvent(QMouseEvent* event) {
  // The veil takes every tap that misses the list: the list closes, nothing warps.
  event->accept();
  // A press on the card that no child took comes up to the panel as well and must not close the
  // list.
  if (_card->geometry().contains(event->position().toPoint())) return;
  GameSfx::withClick([this] {
    if (_ports.close) _ports.close();
  })();
}

// The panel fills its parent from 0, 0, so the parent's coordinates are its own: the trigger and
// the HUD region are used without mapping. Runs from the timer and at the end of a rebuild that
// made new widgets.
void WarpPointsPanel::place() {
  if (parentWidget() != nullptr && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
  // A missing port and a port that answers none differ: without a port the card stands at the top
  // right, while with none as the answer it goes aside. The timer runs on, so the card returns by
  // itself once the button is back.
  const std::optional<QRect> trigger = _ports.trigger ? _ports.trigger() : std::nullopt;
  // The list drops down from its button: without the button on screen it
  // would stand over whatever panel put the HUD aside.
  const bool aside = _ports.trigger && !trigger;
  if (aside != _aside) {
    _aside = aside;
    _card->setVisible(!aside);
    setAttribute(Qt::WA_TransparentForMouseEvents, aside);
    update();
  }
  if (aside) return;
  const int maxHeight = WarpDropdownPlacement::maxHeight(trigger, height());
  const QMargins m = _card->layout()->contentsMargins();
  const int header = _card->layout()->itemAt(0)->sizeHint().height() + _card->layout()->spacing();
  const int wanted = _listHost->sizeHint().height();
  // With 420 px allowed, a header of 40 with its gap and margins of 10 and 10, the list gets up to
  // 360: 500 px of tiles scroll inside 360, 80 px of tiles take 80. The height is fixed before
  // adjustSize, which then wraps the card around it.
  _scroll->setFixedHeight(std::max(0, std::min(wanted, maxHeight - header - m.top() - m.bottom())));
  _card->adjustSize();
  const QPoint at =
      trigger ? WarpDropdownPlacement::topLeft(*trigger) : QPoint(width() - WarpDropdownPlacement::kWidth - 12, 12);
  _card->move(std::max(0, at.x()), std::max(0, at.y()));
  // The veil lies under the HUD, as the list's scrim does: the top bar, the
  // minimap's column and the chat stay undimmed and keep their clicks.
  if (_ports.hudRegion) {
    // The mask cuts both drawing and clicks. The card is added after the HUD is taken out, so
    // where the two overlap the card still shows and takes its taps.
    const QRegion veil = QRegion(rect()) - _ports.hudRegion() + _card->geometry();
    if (veil != mask()) setMask(veil);
  }
}

void WarpPointsPanel::rebuild() {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  WarpPointsView view =
      hero != nullptr ? warpPointsView(*hero, _ports.land ? _ports.land() : nullptr) : WarpPointsView{};
  if (!_ports.submit) {
    for (WarpDestinationTile& t : view.tiles) t.enabled = false;
  }
  // The first view may be empty and so equal to the default _shown; without _built the hint for an
  // empty list would not be made.
  if (_built && view == _shown) return;
  _built = true;
  _shown = view;
  // takeAt hands over the layout item but not its widget, so each is freed by itself; the trailing
  // stretch has no widget. On an empty layout it gives null and the loop ends.
  while (QLayoutItem* item = _list->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (view.tiles.empty()) {
    auto* empty = line(QStringLiteral("Visit a teleport stone to unlock warp travel."),
                       "color: #C4B49A; font-size: 12px;", _listHost);
    empty->setObjectName(QStringLiteral("warp-points-empty"));
    _list->addWidget(empty);
  }
  if (!view.tiles.empty()) {
    for (const std::string& lock : view.lockLines) {
      auto* l = line(QString::fromStdString(lock), "color: #C45A4A; font-size: 11px; font-weight: bold;", _listHost);
      l->setObjectName(QStringLiteral("warp-points-lock"));
      _list->addWidget(l);
    }
  }
  for (const WarpDestinationTile& tile : view.tiles) {
    auto* button = new QPushButton(_listHost);
    button->setObjectName(QString::fromStdString("warp-destination-" + tile.stoneId));
    button->setFocusPolicy(Qt::NoFocus);
    button->setEnabled(tile.enabled);
    button->setAccessibleName(L10n::render(QString::fromStdString(tile.name)));
    button->setStyleSheet(
        tile.enabled
            ? QStringLiteral("QPushButton { background: #2E241C; border: 1px solid #D4A84B; border-radius: 8px; }")
            : QStringLiteral("QPushButton { background: #181310; border: 1px solid #4A3A2C; border-radius: 8px; }"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(6);
    row->addWidget(new PlaceMark(warpArgb(tile.enabled ? 0xFFD4A84B : 0xFF6B5340), button), 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    // A dimmed tile keeps its words readable; only what the purse lacks is red.
    GameUiText* name = line(QString::fromStdString(tile.name),
                            tile.enabled ? "color: #EDE3D0; font-size: 12px; background: transparent;"
                                         : "color: #8A7A66; font-size: 12px; background: transparent;",
                            button);
    name->setObjectName(QStringLiteral("warp-destination-name"));
    // The purse is asked first: a tile that is both locked and too dear stays red, and the dim
    // brown is for tiles that could be paid for but are disabled.
    GameUiText* sub = line(QString::fromStdString(tile.line),
                           !tile.affordable ? "color: rgba(196,92,92,0.85); font-size: 11px; background: transparent;"
                           : tile.enabled   ? "color: #C4B49A; font-size: 11px; background: transparent;"
                                            : "color: #6B5340; font-size: 11px; background: transparent;",
                           button);
    sub->setObjectName(QStringLiteral("warp-destination-line"));
    for (GameUiText* label : {name, sub}) {
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      // One line each: a wrapping label asks for the height of a narrow column.
      label->setWordWrap(false);
    }
    words->addWidget(name);
    words->addWidget(sub);
    row->addLayout(words, 1);
    if (tile.enabled) {
      auto* arrow = new QLabel(QStringLiteral("\u2196"), button);
      arrow->setObjectName(QStringLiteral("warp-destination-arrow"));
      arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
      arrow->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 13px; background: transparent;"));
      row->addWidget(arrow, 0, Qt::AlignVCenter);
    }
    // A push button sizes itself by its own text and icon, not by the layout put inside it;
    // without this minimum the two lines could be cut.
    button->setMinimumHeight(row->sizeHint().height());
    // Copied because tile refers into the local view, which is gone by the time of a click.
    const std::string id = tile.stoneId;
    connect(button, &QPushButton::clicked, this, [this, id] { GameSfx::withClick([this, id] { warpTo(id); })(); });
    _list->addWidget(button);
  }
  _list->addStretch(1);
  place();
}

// The tiles can be up to a timer tick old, so a fight begun since the last rebuild is caught here;
// the list then stays open and shows the lock at the next tick. Once the intent is handed over the
// list asks to be closed without waiting for an answer.
void WarpPointsPanel::warpTo(const std::string& stoneId) {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || hero->hasFightStatus() || hero->hasCombatStatus() || hero->engagedWithMonsters) return;
  if (!_ports.submit) return;
  _ports.submit(sim::WarpTeleportStoneIntent{"", stoneId});
  if (_ports.close) _ports.close();
}

}  // namespace quill::client
