/*
 * Draws the minimap, floating or docked in a pane, and turns presses on it into walks, floor
 * changes and settings steps. poll() is the hub: a timer, the hero's steps and most buttons run
 * it, and it reads the world into _input before calling rebuild(). That settles the size, updates
 * the map picture and redraws the cached _chrome pixmap only when something changed; paintEvent()
 * just copies the pixmap. Drawing, hit tests and tooltips all take their geometry from
 * controlRect(), so they must agree on it. MinimapViewState decides which floor is shown.
 */
#include "components/game/map/minimap_view.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/party/party_state.h"
#include "components/game/world/world_root.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_stacks.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using theme::iconFont;
using theme::interfaceFont;

// The fourth value is the alpha: 0xE6 is 230 of 255, about nine tenths opaque, so a little of the
// game shows through the panel.
const QColor kPanel(0x34, 0x2A, 0x22, 0xE6);
const QColor kFrame(0x6B, 0x53, 0x40);
const QColor kGold(0xD4, 0xA8, 0x4B);
const QColor kMinimapViewParchment(0xED, 0xE3, 0xD0);
const QColor kMuted(0xB8, 0xAC, 0x98);
const QColor kBackdrop(0x12, 0x0E, 0x0B);

// The minimap starts folded into its chip; the choice outlives the widget
// (a new game screen shows it as the player left it).
bool& minimapExpanded() {
  static bool expanded = false;
  return expanded;
}

// Wall-clock time rather than a steady clock, because the death marker is judged in epoch
// milliseconds.
std::int64_t nowEpochMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The words are drawn as text in the icon font, so each must be a name that font knows.
const char* iconOf(MinimapWidget::Control control) {
  switch (control) {
    case MinimapWidget::Control::back:
      return "my_location";
    case MinimapWidget::Control::fullScreen:
      return "fullscreen";
    case MinimapWidget::Control::collapse:
      return "unfold_less";
    case MinimapWidget::Control::expand:
      return "map";
    case MinimapWidget::Control::levelUp:
      return "arrow_upward";
    case MinimapWidget::Control::levelDown:
      return "arrow_downward";
    case MinimapWidget::Control::larger:
      return "add";
    case MinimapWidget::Control::smaller:
      return "remove";
    case MinimapWidget::Control::players:
      return "groups";
    // Controls with drawing code of their own, such as the auto-follow crosshair, have no icon
    // name.
    default:
      return "";
  }
}

const QColor kToggleOn(0x4C, 0xAF, 0x50);
const QColor kToggleOff(0x8A, 0x7A, 0x66);
const QColor kTogglePanel(0x12, 0x0E, 0x0B, 0xEB);

}  // namespace

// Everything scales with the shorter side, so the mark stays round in an oblong box. For a side of
// 20 the ring's radius is 6, the four ticks run from 3.2 to 9.6 out from the centre and so cross
// the ring, and the middle dot's radius is 2.
void paintCrosshair(QPainter& painter, const QRectF& box, const QColor& color) {
  const double side = std::min(box.width(), box.height());
  if (side <= 0) return;
  const QPointF c = box.center();
  const double ring = side * 0.30;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is at least one unit wide, so a small icon keeps visible lines.
  painter.setPen(QPen(color, std::max(1.0, side * 0.11), Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(c, ring, ring);
  const double inner = side * 0.16;
  const double outer = side * 0.48;
  painter.drawLine(QPointF(c.x(), c.y() - outer), QPointF(c.x(), c.y() - inner));
  painter.drawLine(QPointF(c.x(), c.y() + inner), QPointF(c.x(), c.y() + outer));
  painter.drawLine(QPointF(c.x() - outer, c.y()), QPointF(c.x() - inner, c.y()));
  painter.drawLine(QPointF(c.x() + inner, c.y()), QPointF(c.x() + outer, c.y()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(c, side * 0.1, side * 0.1);
  painter.restore();
}

// The two percentages multiply: a HUD scale of 150 and a map size of 80 give 1.2 times kBaseEdge.
double MinimapViewState::floatingEdge(int hudScalePercent, int minimapSizePercent) {
  return kBaseEdge * hudScalePercent / 100.0 * minimapSizePercent / 100.0;
}

// When the hero changes floor the browsed floor is dropped, so the map jumps to where the hero now
// is. Polling the same floor again leaves the browsing alone.
void MinimapViewState::observeCurrentFloor(std::optional<std::int64_t> current) {
  if (current == _current) return;
  _current = current;
  _viewed.reset();
}

// An empty _viewed means the map follows the hero. stepFloor() never stores the current floor in
// it, so a value there means another floor is being browsed.
std::optional<std::int64_t> MinimapViewState::shownFloorId() const {
  return _viewed ? _viewed : _current;
}

bool MinimapViewState::onMyFloor() const {
  // The explicit check matters when no floor is known: two empty optionals compare equal and would
  // read as the hero's own floor.
  return _current.has_value() && shownFloorId() == _current;
}

// Asks the same question as stepFloor() without changing anything, so a button can be dimmed and
// guarded by it.
bool MinimapViewState::canStep(const std::vector<std::int64_t>& floors, int delta) const {
  const auto shown = shownFloorId();
  return shown && sim::FloorStacks::worldMapNeighborFloor(floors, *shown, delta).has_value();
}

bool MinimapViewState::stepFloor(const std::vector<std::int64_t>& floors, int delta) {
  const auto shown = shownFloorId();
  if (!shown) return false;
  const auto next = sim::FloorStacks::worldMapNeighborFloor(floors, *shown, delta);
  if (!next) return false;
  // Stepping back onto the hero's floor resumes following it. With the hero on floor 5 and floor 6
  // browsed, a step to 5 clears _viewed instead of storing 5.
  if (next == _current) {
    _viewed.reset();
  } else {
    _viewed = next;
  }
  return true;
}

// Tells whether anything changed, so the caller can skip the redraw.
bool MinimapViewState::returnToMyFloor() {
  if (!_viewed) return false;
  _viewed.reset();
  return true;
}

bool MinimapViewState::arrived(const std::optional<MinimapGoal>& goal, std::int64_t floorId, std::int64_t x,
                               std::int64_t y, bool stillWalking) {
  // The tile alone does not settle it: the hero's tile may match the goal while the walk still
  // runs, so the goal waits for the walk to end.
  return goal && goal->floorId == floorId && goal->x == x && goal->y == y && !stillWalking;
}

// A fallen hero ends the goal wherever it lies; a living one ends it only by arriving.
bool MinimapViewState::goalOver(const std::optional<MinimapGoal>& goal, std::int64_t floorId, std::int64_t x,
                                std::int64_t y, bool stillWalking, bool heroFallen) {
  return goal && (heroFallen || arrived(goal, floorId, x, y, stillWalking));
}

// The world is held weakly, so every use locks it first and copes with a world that has gone.
MinimapWidget::MinimapWidget(std::weak_ptr<GameWorldRoot> root, MinimapSettingsPorts settings,
                             std::function<void(std::int64_t)> openWorldMap, QWidget* parent)
    : QWidget(parent), _root(std::move(root)), _settings(std::move(settings)), _openWorldMap(std::move(openWorldMap)) {
  setObjectName(QStringLiteral("minimap"));
  // The chrome pixmap leaves parts of the widget unpainted, such as the space beside the folded
  // chip. This lets what lies behind show through there.
  setAttribute(Qt::WA_TranslucentBackground);
  // A click on the map leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  _state.setExpanded(minimapExpanded());
  _poll = new QTimer(this);
  _poll->setInterval(kPollMs);
  connect(_poll, &QTimer::timeout, this, [this] { poll(); });
  _poll->start();
  // The hero's own steps are shown as they start, not at the next poll.
  if (const auto r = _root.lock()) r->heroTileChanged().addListener<&MinimapWidget::poll>(this);
  // Fills and sizes the widget now instead of one timer interval later.
  poll();
}

MinimapWidget::~MinimapWidget() {
  // The signal was given a plain pointer to this widget, so it must be withdrawn before the widget
  // goes.
  if (const auto r = _root.lock()) r->heroTileChanged().removeListener<&MinimapWidget::poll>(this);
  // The drop-down lives in the host view and calls back here.
  delete _playersList.data();
}

void MinimapWidget::setRoster(MinimapRosterPorts roster) {
  _rosterPorts = std::move(roster);
  // The earlier timer goes first, so a second call never leaves two running. The pointer is
  // cleared because the new ports may have no request and then no timer replaces it.
  delete _rosterTimer;
  _rosterTimer = nullptr;
  if (_rosterPorts.request) {
    // The server's roster goes stale as players come and go.
    _rosterTimer = new QTimer(this);
    _rosterTimer->setInterval(kRosterMs);
    connect(_rosterTimer, &QTimer::timeout, this, [this] {
      if (_rosterPorts.request) _rosterPorts.request();
    });
    _rosterTimer->start();
    // The first request goes out at once, since the timer's first tick comes only after kRosterMs.
    _rosterPorts.request();
  }
  _chromeDirty = true;
  poll();
}

void MinimapWidget::setDockedSize(double edge) {
  // A negative edge counts as 0, and an edge equal to the present one changes nothing.
  const double e = std::max(edge, 0.0);
  if (e == _dockedEdge) return;
  _dockedEdge = e;
  // Docked there is no collapse button, so the map is opened here.
  _state.setExpanded(true);
  _chromeDirty = true;
  // The picture belongs to the old edge; rebuild() makes one for the new size.
  _picture.reset();
  relayout();
  rebuild();
}

// Stepping aside and being covered are separate flags, and the widget shows only while both are
// down. Ending one therefore does not undo the other.
void MinimapWidget::stepAside(bool aside) {
  if (aside == _aside) return;
  _aside = aside;
  // The drop-down is a child of the host, not of this widget, so hiding the widget alone would
  // leave it open.
  if (aside && _playersList) _playersList->hide();
  relayout();
}

void MinimapWidget::coverBehindPanel(bool covered) {
  if (covered == _covered) return;
  _covered = covered;
  if (covered && _playersList) _playersList->hide();
  relayout();
}

double MinimapWidget::playersChipWidth() const {
  // A scale of zero or less counts as 100 percent, here and in the other layout code, so sizes do
  // not shrink to nothing.
  const double k = (_lastHudScale > 0 ? _lastHudScale : 100) / 100.0;
  return 48 * k;
}

// Adds up the parts that are present, with a gap of 3 between them. At 100 percent the players
// chip and one button take 48 + 3 + 22 = 73, and both buttons with the chip take 98. Zero means
// there is no row, which relayout() and controlRect() test for.
double MinimapWidget::sideRowWidth() const {
  const double k = (_lastHudScale > 0 ? _lastHudScale : 100) / 100.0;
  double w = _rosterPorts.players ? playersChipWidth() : 0;
  if (hasAutoFollow()) w += 22 * k + (w > 0 ? 3 : 0);
  if (showsPullLoot()) w += 22 * k + (w > 0 ? 3 : 0);
  return w;
}

void MinimapWidget::setPullLoot(MinimapPullLootPorts ports, bool shown) {
  // Cancels a hold through the old ports before they are replaced, so the side that was told of
  // the press is also told of its end.
  if (!shown) releasePullLoot(false);
  _pullLoot = std::move(ports);
  if (shown == _showPullLoot) return;
  _showPullLoot = shown;
  _chromeDirty = true;
  relayout();
  poll();
}

// Ends a hold once: released over the button it calls up, in any other case cancel.
void MinimapWidget::releasePullLoot(bool onButton) {
  if (!_pullLootHeld) return;
  // Cleared before the callbacks and poll(), because either may hide the widget and hideEvent()
  // comes back here. The second call must find nothing held.
  _pullLootHeld = false;
  if (onButton && _pullLoot.up) _pullLoot.up();
  if (!onButton && _pullLoot.cancel) _pullLoot.cancel();
  _chromeDirty = true;
  poll();
}

void MinimapWidget::togglePlayers() {
  if (!_rosterPorts.players) return;
  // Without a host from the roster ports the list opens in the top-level window. It is made on
  // first use and then shown and hidden.
  QWidget* host = _rosterPorts.host ? _rosterPorts.host.data() : window();
  if (_playersList == nullptr) {
    _playersList = new OnlinePlayersList(host, _rosterPorts.message);
    // The chip is drawn lit while the list is open, so closing the list has to redraw it.
    _playersList->closed = [this] {
      _chromeDirty = true;
      rebuild();
    };
  }
  if (_playersList->isVisible()) {
    _playersList->hide();
  } else {
    const QRectF chip = controlRect(Control::players);
    // The chip's bottom-right corner, 3 units lower, in the host's coordinates. mapTo() needs the
    // host to be an ancestor of this widget.
    const QPoint anchor = mapTo(host, QPoint(static_cast<int>(chip.right()), static_cast<int>(chip.bottom()) + 3));
    _playersList->showAt(anchor, _roster, _rosterPorts.heroName ? _rosterPorts.heroName() : std::string());
  }
  _chromeDirty = true;
  rebuild();
}

// Docked, the pane sets the size and the two settings play no part. Floating, a missing settings
// port reads as 100 percent.
double MinimapWidget::edge() const {
  if (docked()) return _dockedEdge;
  const int hud = _settings.hudScalePercent ? _settings.hudScalePercent() : 100;
  const int size = _settings.minimapSizePercent ? _settings.minimapSizePercent() : 100;
  return MinimapViewState::floatingEdge(hud, size);
}

std::vector<std::int64_t> MinimapWidget::floors() const {
  return _floors;
}

// Reads everything the map shows in one pass and hands it to rebuild(). Once the world is gone it
// does nothing, and the last drawing stays.
void MinimapWidget::poll() {
  const auto root = _root.lock();
  if (root == nullptr) return;
  MinimapCache& cache = MinimapCache::instance();
  const std::int64_t floor = root->floorId();
  // A floor the preload does not know (an instance's) is pictured when shown;
  // instances reuse their floor ids, so a new instance's map is pictured anew.
  if (const sim::CachedFloorMap* map = root->solo().floorMap(floor)) {
    const bool instance = sim::isInstanceFloorId(floor);
    const auto seen = _instanceMaps.find(floor);
    if (cache.snapshotFor(floor) == nullptr || (instance && (seen == _instanceMaps.end() || seen->second != map))) {
      cache.registerFloor(floor, *map, root->floorNameOf(floor));
      if (instance) _instanceMaps[floor] = map;
    }
  }
  // Set before the state is updated, which reads the floor back from the cache. minimapWalkTo()
  // takes the floor of its goal from there too.
  cache.setCurrentFloor(floor);
  _state.observeCurrentFloor(cache.currentFloorId());
  // Docked, the map is open whatever the fold says, and the player's fold choice is left as it
  // was.
  _state.setExpanded(docked() || minimapExpanded());
  if (_rosterPorts.players) {
    std::vector<OnlinePlayer> roster = _rosterPorts.players();
    // The chip shows only the number, so only a new count redraws the chrome. A change of names
    // alone reaches just the open list.
    if (roster.size() != _roster.size()) _chromeDirty = true;
    if (roster != _roster) {
      _roster = std::move(roster);
      if (_playersList != nullptr && _playersList->isVisible()) {
        _playersList->setPlayers(_roster, _rosterPorts.heroName ? _rosterPorts.heroName() : std::string());
      }
    }
  }

  const sim::HeadlessActor* hero = root->solo().hero();
  const auto tile = minimapPlayerTile(hero);
  MinimapDestination& destination = MinimapDestination::instance();
  // A tile exists only with a hero, so hero->hp is read only when there is one. Either a walking
  // route or a path still to go counts as walking.
  if (tile && MinimapViewState::goalOver(destination.value(), floor, tile->first, tile->second,
                                         root->walkingRoute() || !root->routePath().empty(), hero->hp <= 0)) {
    destination.set(std::nullopt);
  }

  // Built afresh on each poll, so markers from a floor just left cannot linger in it.
  MinimapCanvasInput input;
  const auto shown = _state.shownFloorId();
  if (shown) {
    input.snapshot = cache.snapshotFor(*shown);
    // The folded chip draws no map, so the party and quest markers are not gathered for it.
    if (_state.expanded()) {
      input.partyMarkers = collectMinimapPartyMarkers(partyState(), root->solo().world(), *shown);
      if (hero != nullptr) _quests = collectQuestMapMarkers(root->solo().world(), *hero, root->sensedLoreIds());
      // _quests holds the markers of every floor; only those of the shown floor go into the
      // picture.
      input.questMarkers = questMarkersOnFloor(_quests, *shown);
    }
    input.stairs = minimapStairMarkers(*shown, root->solo());
    input.deathMarker = collectDeathMapMarker(hero, *shown, nowEpochMs());
    // A browsed floor shows neither the hero, nor the night marks, nor the goal: these belong to
    // the floor the hero stands on.
    if (_state.onMyFloor() && tile) {
      input.playerX = tile->first;
      input.playerY = tile->second;
      input.nightReign = NightReignMinimapMarks::instance().on(*shown);
    }
    if (_state.onMyFloor()) {
      if (const auto goal = destination.on(*shown)) {
        input.destinationX = goal->x;
        input.destinationY = goal->y;
      }
    }
    input.showPartyNames = true;
    input.markerScale = 0.85;
    // The stack is asked for around the hero's floor, not the browsed one, so browsing does not
    // shift the list the steppers move through.
    _floors = minimapFloorStack(_state.currentFloorId().value_or(*shown), cache);
    const QString name = QString::fromStdString(minimapFloorName(*shown, cache));
    // The name is part of the chrome pixmap, not of the picture, so a new one must force a redraw.
    if (name != _floorName) {
      _floorName = name;
      _chromeDirty = true;
    }
  }
  _input = std::move(input);
  // The button's colour depends on this setting, and comparing it here is how a change made
  // elsewhere gets noticed.
  if (autoFollowOn() != _lastAutoFollow) {
    _lastAutoFollow = autoFollowOn();
    _chromeDirty = true;
  }
  const int hud = _settings.hudScalePercent ? _settings.hudScalePercent() : 100;
  const int size = _settings.minimapSizePercent ? _settings.minimapSizePercent() : 100;
  if (hud != _lastHudScale || size != _lastSize) {
    // Stored before relayout(), which scales by the stored value.
    _lastHudScale = hud;
    _lastSize = size;
    _chromeDirty = true;
    relayout();
  }
  rebuild();
}

// Picks one of three sizes: nothing without a usable snapshot, the chip and its row when folded,
// otherwise the label bar, the map and, when floating, the row beneath. It then updates visibility
// and position.
void MinimapWidget::relayout() {
  const double k = (_lastHudScale > 0 ? _lastHudScale : 100) / 100.0;
  const bool ready = _input.snapshot != nullptr && _input.snapshot->width() > 0 && _input.snapshot->height() > 0;
  QSize wanted;
  if (!ready) {
    wanted = QSize(0, 0);
  } else if (!_state.expanded()) {
    // The chip, and under it the row of the auto-follow button and the players chip.
    const double row = sideRowWidth();
    const double chips = row > 0 ? 3 + 22 * k : 0;
    // At 100 percent with only the players chip this is 48 wide, as the row is wider than the 30
    // of the map chip, and 30 + 3 + 22 = 55 high.
    wanted = QSize(static_cast<int>(std::ceil(std::max(30 * k, row))), static_cast<int>(std::ceil(30 * k + chips)));
  } else {
    const double e = edge();
    const double below = sideRowWidth() > 0 && !docked() ? 3 + 22 * k : 0;
    // Floating with an edge of 200 at 100 percent and a row beneath, this is 200 by 200 + 24 + 2 +
    // 25 = 251. Rounding up keeps a fractional scale from cutting off the last pixel.
    wanted = QSize(static_cast<int>(std::ceil(e)), static_cast<int>(std::ceil(e + 24 * k + 2 * k + below)));
  }
  if (wanted != size()) {
    resize(wanted);
    _chromeDirty = true;
  }
  setVisible(!wanted.isEmpty() && !_aside && !_covered);
  // The widget hangs from the parent's right edge, so a new width needs a new left position. The
  // top stays as last given.
  place(_top);
}

void MinimapWidget::place(int top) {
  // Remembered even when nothing moves, so that a later relayout() can still use it.
  _top = top;
  if (parentWidget() == nullptr || docked()) return;
  move(parentWidget()->width() - width() - static_cast<int>(kMargin), top);
}

// Gives a control's place in widget coordinates, or an empty rectangle when the control is absent
// in the current state. An empty QRectF contains no point, so press() and the tooltips pass over
// it and the drawing code skips it.
QRectF MinimapWidget::controlRect(Control control) const {
  const double k = (_lastHudScale > 0 ? _lastHudScale : 100) / 100.0;
  const bool chip = static_cast<bool>(_rosterPorts.players);
  // The auto-follow button stands left of the players chip, or in its place without one.
  const auto besideChip = [&](double right, double top, double side) {
    if (!hasAutoFollow()) return QRectF();
    // At 100 percent a right edge of 200 puts the button at 200 - 48 - 3 - 22 = 127 beside the
    // chip, or at 178 without one.
    const double x = chip ? right - playersChipWidth() - 3 - side : right - side;
    return QRectF(x, top, side, side);
  };
  if (!_state.expanded()) {
    // Measured from the right edge, so the chip stays in the corner when the row beneath is wider.
    if (control == Control::expand) return {width() - 30 * k, 0, 30 * k, 30 * k};
    if (control == Control::players && chip)
      return {width() - playersChipWidth(), 30 * k + 3, playersChipWidth(), 22 * k};
    if (control == Control::autoFollow) return besideChip(width(), 30 * k + 3, 22 * k);
    return {};
  }
  const double e = edge();
  const double label = 24 * k;
  const double button = 22 * k;
  const double mapTop = label + 2 * k;
  // Docked, the players chip and the auto-follow button end the label row;
  // floating, they sit under the map.
  const double row = sideRowWidth();
  // Docked with an edge of 300 at 100 percent, the chip and the auto-follow button make a row of
  // 73. The full-screen button then ends at 300 - 76 = 224.
  const double chipRoom = docked() && row > 0 ? row + 3 : 0;
  const double buttonsRight = e - chipRoom;
  // Docked there is no collapse button.
  const double collapseRoom = docked() ? 0 : button;
  switch (control) {
    case Control::map:
      return {0, mapTop, e, e};
    case Control::collapse:
      return docked() ? QRectF() : QRectF(e - button, (label - button) / 2, button, button);
    case Control::fullScreen:
      return {buttonsRight - collapseRoom - button, (label - button) / 2, button, button};
    // Exists only while another floor is browsed, one button's width left of full screen.
    case Control::back:
      return _state.onMyFloor()
                 ? QRectF()
                 : QRectF(buttonsRight - collapseRoom - 2 * button, (label - button) / 2, button, button);
    case Control::players:
      if (!chip) return {};
      if (docked()) return {e - playersChipWidth(), (label - button) / 2, playersChipWidth(), button};
      return {e - playersChipWidth(), mapTop + e + 3, playersChipWidth(), 22 * k};
    case Control::autoFollow:
      return docked() ? besideChip(e, (label - button) / 2, button) : besideChip(e, mapTop + e + 3, 22 * k);
    case Control::pullLoot:
      // It opens the label row's actions, left of the auto-follow button and the players chip.
      return showsPullLoot() ? QRectF(e - row, (label - button) / 2, button, button) : QRectF();
    default:
      break;
  }
  // The steppers stand in a column over the map's top-left corner.
  const double step = 20 * k;
  const bool levels = _floors.size() > 1;
  double y = mapTop + 2 * k;
  const double x = 2 * k;
  // Hands out cells from the top down and moves on only for a button that is shown, so the order
  // of the calls is the order on screen and a hidden button leaves no hole.
  const auto next = [&](bool shown) {
    if (!shown) return QRectF();
    const QRectF r(x, y, step, step);
    y += step;
    return r;
  };
  // Floating at 100 percent with several floors, the buttons start at 28, 48, 70 and 90. With a
  // single floor the size buttons move up to 28 and 48.
  const QRectF up = next(levels);
  const QRectF down = next(levels);
  if (levels) y += 2 * k;
  // The size is the pane's when docked.
  const QRectF larger = next(!docked());
  const QRectF smaller = next(!docked());
  switch (control) {
    case Control::levelUp:
      return up;
    case Control::levelDown:
      return down;
    case Control::larger:
      return larger;
    case Control::smaller:
      return smaller;
    default:
      return {};
  }
}

void MinimapWidget::rebuild() {
  // Comes first because the picture is sized from the map's rectangle. It also marks the chrome as
  // stale when the widget's size changes.
  relayout();
  bool changed = false;
  if (_state.expanded()) {
    const QRectF map = controlRect(Control::map);
    changed = _picture.update(_input, map.size().toSize(), QRectF(QPointF(0, 0), map.size()), devicePixelRatioF());
  }
  // The map picture is painted into the chrome pixmap, so a new picture redraws the chrome as
  // well.
  if (changed || _chromeDirty) {
    drawChrome();
    update();
  }
}

void MinimapWidget::drawChrome() {
  _chromeDirty = false;
  ++_chromeDraws;
  const qreal ratio = devicePixelRatioF();
  // An empty widget keeps a null pixmap, which paintEvent() skips. The dirty flag is already down,
  // but relayout() raises it again when the size changes.
  if (size().isEmpty()) {
    _chrome = QPixmap();
    return;
  }
  // The pixmap is sized in device pixels and carries the ratio, so the code below draws in logical
  // units and stays sharp: a width of 200 at ratio 2 is 400 pixels.
  _chrome = QPixmap(size() * ratio);
  _chrome.setDevicePixelRatio(ratio);
  _chrome.fill(Qt::transparent);
  QPainter p(&_chrome);
  p.setRenderHint(QPainter::Antialiasing);
  const double k = (_lastHudScale > 0 ? _lastHudScale : 100) / 100.0;
  // The folded chip's map and the label row's buttons draw their icons at
  // fixed sizes, smaller than their tap targets; the steppers fill theirs.
  const auto iconPixels = [&](Control control, const QRectF& r) {
    switch (control) {
      case Control::expand:
        return 16 * k;
      case Control::back:
      case Control::fullScreen:
      case Control::collapse:
        return 14 * k;
      default:
        return r.height() * 0.78;
    }
  };
  // An absent control has an empty rectangle, so callers need not ask whether it is there. Dimming
  // is only for the eye; press() makes the matching check itself.
  const auto icon = [&](Control control, bool enabled) {
    const QRectF r = controlRect(control);
    if (r.isEmpty()) return;
    p.setFont(iconFont(iconPixels(control, r)));
    QColor c = kGold;
    if (!enabled) c.setAlphaF(0.4);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, QString::fromLatin1(iconOf(control)));
  };
  const auto playersChip = [&] {
    const QRectF r = controlRect(Control::players);
    if (r.isEmpty()) return;
    const bool open = _playersList != nullptr && _playersList->isVisible();
    p.setPen(QPen(open ? kGold : kFrame, 1));
    QColor fill = open ? kGold : kPanel;
    if (open) fill.setAlpha(0x50);
    p.setBrush(fill);
    // Inset by half the pen's width, so the outline lies inside the rectangle and is not cut at
    // the widget's edge.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5 * k, 5 * k);
    const QRectF glyph(r.left() + 3 * k, r.top(), r.height(), r.height());
    p.setFont(iconFont(glyph.height() * 0.72));
    p.setPen(kGold);
    p.drawText(glyph, Qt::AlignCenter, QStringLiteral("groups"));
    p.setFont(interfaceFont(11 * k, QFont::DemiBold));
    p.setPen(kMinimapViewParchment);
    p.drawText(QRectF(glyph.right(), r.top(), r.right() - glyph.right() - 3 * k, r.height()), Qt::AlignCenter,
               QString::number(static_cast<qulonglong>(_roster.size())));
  };
  const auto autoFollowButton = [&] {
    const QRectF r = controlRect(Control::autoFollow);
    if (r.isEmpty()) return;
    const bool on = autoFollowOn();
    p.setPen(QPen(on ? kToggleOn : kFrame, 1));
    p.setBrush(kTogglePanel);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6 * k, 6 * k);
    const double icon = r.height() * 0.66;
    paintCrosshair(p, QRectF(r.center().x() - icon / 2, r.center().y() - icon / 2, icon, icon),
                   on ? kToggleOn : kToggleOff);
  };
  const auto pullLootButton = [&] {
    const QRectF r = controlRect(Control::pullLoot);
    if (r.isEmpty()) return;
    // The hotbar's Q button in small: a round rim (brighter while held),
    // a grabbing hand, and its key in the corner.
    p.setPen(Qt::NoPen);
    p.setBrush(_pullLootHeld ? kGold : kFrame);
    // The rim is not a stroke but a filled disc with a smaller one laid over it, 1.5 scaled units
    // in on each side.
    p.drawEllipse(r);
    p.setBrush(kPanel);
    p.drawEllipse(r.adjusted(1.5 * k, 1.5 * k, -1.5 * k, -1.5 * k));
    const QPointF c = r.center();
    const double h = 0.48 * r.width();
    const QColor hand(0xC4, 0xB4, 0x9A);
    p.setBrush(hand);
    p.drawRect(QRectF(c.x() - h * 0.35, c.y() - h * 0.05, h * 0.7, h * 0.5));
    // Four fingers, 0.14 of h wide and 0.18 apart. They start at the palm's left edge, and the
    // last ends at -0.35 + 0.54 + 0.14 = 0.33, just inside the palm's right edge at 0.35.
    for (int f = 0; f < 4; ++f) p.drawRect(QRectF(c.x() - h * 0.35 + f * h * 0.18, c.y() - h * 0.45, h * 0.14, h * 0.45));
    p.setFont(interfaceFont(0.4 * r.width(), QFont::Bold));
    p.setPen(kGold);
    p.drawText(QRectF(r.left() - 1 * k, r.top() - 1 * k, 0.5 * r.width(), 0.5 * r.height()), Qt::AlignCenter,
               QStringLiteral("Q"));
  };
  if (!_state.expanded()) {
    const QRectF chip = controlRect(Control::expand).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kFrame, 1));
    p.setBrush(kPanel);
    p.drawRoundedRect(chip, 6 * k, 6 * k);
    icon(Control::expand, true);
    playersChip();
    autoFollowButton();
    return;
  }
  const bool mine = _state.onMyFloor();
  const double e = edge();
  const double label = 24 * k;
  // The floor's name, cut to the room the buttons leave.
  const QRectF back = controlRect(Control::back);
  // When the back button is there it is the leftmost in the bar, so the name ends at it.
  const double nameRight = back.isEmpty() ? controlRect(Control::fullScreen).left() : back.left();
  p.setPen(Qt::NoPen);
  p.setBrush(kPanel);
  p.drawRoundedRect(QRectF(0, 0, e, label), 5 * k, 5 * k);
  const QFont font = interfaceFont(12 * k, QFont::DemiBold);
  p.setFont(font);
  p.setPen(mine ? kMuted : kGold);
  const QRectF nameBox(6 * k, 0, std::max(0.0, nameRight - 8 * k), label);
  // Cut after L10n::render, so the width is measured on the text that is drawn.
  p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(font).elidedText(L10n::render(_floorName), Qt::ElideRight, nameBox.width()));
  icon(Control::back, true);
  icon(Control::fullScreen, true);
  icon(Control::collapse, true);
  pullLootButton();
  playersChip();
  autoFollowButton();
  // The map, framed: bronze on the hero's floor, gold on another.
  const QRectF map = controlRect(Control::map);
  QPainterPath clip;
  clip.addRoundedRect(map, 6 * k, 6 * k);
  p.fillPath(clip, kBackdrop);
  p.save();
  // The picture is rectangular and the clip rounds its corners. The restore() below lifts the clip
  // before the frame and the steppers are drawn.
  p.setClipPath(clip);
  p.drawPixmap(map.topLeft(), _picture.pixmap());
  p.restore();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(mine ? kFrame : kGold, 1.5));
  p.drawRoundedRect(map.adjusted(0.75, 0.75, -0.75, -0.75), 6 * k, 6 * k);
  // The steppers' column.
  const bool levels = _floors.size() > 1;
  // The ends of the column depend on which buttons exist. Floating with several floors it runs
  // from level up to smaller; docked with one floor both ends are empty and no backing is drawn.
  const QRectF top = levels ? controlRect(Control::levelUp) : controlRect(Control::larger);
  const QRectF bottom = docked() ? controlRect(Control::levelDown) : controlRect(Control::smaller);
  if (!top.isEmpty() && !bottom.isEmpty()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x0E, 0x0B, 0xB0));
    p.drawRoundedRect(top.united(bottom).adjusted(-1, -1, 1, 1), 4 * k, 4 * k);
  }
  const int percent = _lastSize > 0 ? _lastSize : 100;
  if (levels) {
    // Asks the same canStep() as press(), so a button looks dimmed exactly when pressing it does
    // nothing.
    icon(Control::levelUp, _state.canStep(_floors, -1));
    icon(Control::levelDown, _state.canStep(_floors, +1));
  }
  if (!docked()) {
    icon(Control::larger, MinimapViewState::canGrow(percent));
    icon(Control::smaller, MinimapViewState::canShrink(percent));
  }
}

void MinimapWidget::paintEvent(QPaintEvent*) {
  // Null until there has been something to draw.
  if (_chrome.isNull()) return;
  QPainter p(this);
  p.drawPixmap(0, 0, _chrome);
}

// Returns true when the press is used up. That includes a dimmed button and a map that cannot be
// walked on, so such a press does not go on to the parent widget.
bool MinimapWidget::press(QPointF at) {
  const int percent = _lastSize > 0 ? _lastSize : 100;
  const auto hit = [&](Control control) { return controlRect(control).contains(at); };
  const auto redraw = [this] {
    // Raised before poll(), so its rebuild() redraws the chrome even if the map picture stays the
    // same.
    _chromeDirty = true;
    poll();
  };
  // Every button clicks as it acts, as the shell's buttons do.
  const auto button = [](const std::function<void()>& action) {
    // The wrapped action runs at once, so the lambdas below may capture locals by reference.
    GameSfx::withClick(action)();
    return true;
  };
  // The hold is marked before down() runs, so if that callback hides the widget, hideEvent() finds
  // a hold to cancel.
  if (hit(Control::pullLoot)) {
    // Held as the Q key is: the release (or its cancel) decides what it does.
    _pullLootHeld = true;
    _chromeDirty = true;
    GameSfx::withClick([this] { _pullLoot.down(); })();
    poll();
    return true;
  }
  // The players chip and the auto-follow button exist folded as well, so they are tested before
  // the folded branch returns.
  if (hit(Control::players)) return button([this] { togglePlayers(); });
  if (hit(Control::autoFollow)) {
    return button([&] {
      if (_settings.toggleAutoFollowOnAttack) _settings.toggleAutoFollowOnAttack();
      redraw();
    });
  }
  if (!_state.expanded()) {
    if (!hit(Control::expand)) return false;
    return button([&] {
      // poll() copies this static back into the state, so changing _state alone would be undone by
      // the redraw that follows.
      minimapExpanded() = true;
      _state.setExpanded(true);
      redraw();
    });
  }
  if (hit(Control::collapse)) {
    return button([&] {
      minimapExpanded() = false;
      _state.setExpanded(false);
      redraw();
    });
  }
  if (hit(Control::fullScreen)) {
    return button([&] {
      // The full map opens on the floor being browsed, which need not be the hero's.
      if (const auto shown = _state.shownFloorId(); shown && _openWorldMap) _openWorldMap(*shown);
    });
  }
  if (hit(Control::back)) {
    return button([&] {
      if (_state.returnToMyFloor()) redraw();
    });
  }
  if (_floors.size() > 1 && (hit(Control::levelUp) || hit(Control::levelDown))) {
    // The floors are listed highest first, so going up a level is a step of -1.
    const int delta = hit(Control::levelUp) ? -1 : +1;
    // A dimmed level button is inert as the size buttons are: no step, no click.
    if (!_state.canStep(_floors, delta)) return true;
    return button([&] {
      if (_state.stepFloor(_floors, delta)) redraw();
    });
  }
  if (hit(Control::larger) || hit(Control::smaller)) {
    const bool grow = hit(Control::larger);
    const bool can = grow ? MinimapViewState::canGrow(percent) : MinimapViewState::canShrink(percent);
    // A dimmed button is inert: no step, no click.
    if (!can || !_settings.stepMinimapSize) return true;
    return button([&] {
      _settings.stepMinimapSize(grow ? 1 : -1);
      // The poll sees the changed setting and lays the widget out anew, so no flag is raised here.
      poll();
    });
  }
  // Tested last, because the steppers lie on top of the map and a press on them would otherwise
  // walk the hero.
  if (hit(Control::map)) {
    // Only the hero's own floor walks; another floor's map is for looking.
    const auto root = _root.lock();
    if (root == nullptr || !_state.onMyFloor() || _input.snapshot == nullptr) return true;
    const QRectF map = controlRect(Control::map);
    // The press is made relative to the map's own corner before it is turned into a tile. If no
    // tile comes back, nobody walks.
    const auto tile =
        minimapTapTile(map.size(), at - map.topLeft(), _input.snapshot->width(), _input.snapshot->height());
    if (tile) {
      (void)minimapWalkTo(*root, tile->first, tile->second, MinimapCache::instance(), MinimapDestination::instance());
      // Shows the new goal, or its removal, without waiting for the timer.
      poll();
    }
    return true;
  }
  return false;
}

void MinimapWidget::mousePressEvent(QMouseEvent* event) {
  // Accepting the press makes Qt send the matching release here even when the pointer has left the
  // widget, which the pull-loot hold depends on. An ignored press goes on to the parent.
  if (press(event->position())) {
    event->accept();
    return;
  }
  event->ignore();
}

void MinimapWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pullLootHeld) {
    event->ignore();
    return;
  }
  // Letting go away from the button cancels the hold instead of completing it.
  releasePullLoot(controlRect(Control::pullLoot).contains(event->position()));
  event->accept();
}

void MinimapWidget::hideEvent(QHideEvent* event) {
  // A button that goes away while held is let go of, not left pressed.
  releasePullLoot(false);
  QWidget::hideEvent(event);
}

QString MinimapWidget::tooltipFor(Control control) const {
  switch (control) {
    case Control::pullLoot:
      return L10n::render(QString::fromStdString(_pullLoot.tooltip));
    case Control::back:
      return L10n::render(QStringLiteral("Back to my level"));
    case Control::fullScreen:
      return L10n::render(QStringLiteral("Full screen map"));
    case Control::collapse:
      return L10n::render(QStringLiteral("Collapse map"));
    case Control::expand:
      return L10n::render(QStringLiteral("Open map"));
    case Control::levelUp:
      return L10n::render(QStringLiteral("Level above"));
    case Control::levelDown:
      return L10n::render(QStringLiteral("Level below"));
    case Control::larger:
      return L10n::render(QStringLiteral("Larger map"));
    case Control::smaller:
      return L10n::render(QStringLiteral("Smaller map"));
    case Control::players:
      // The count is that of the last poll's roster, the same one the chip is drawn from.
      return msg(QStringLiteral("Players online: {count}"),
                 {{QStringLiteral("count"), QString::number(static_cast<qulonglong>(_roster.size()))}});
    case Control::autoFollow:
      return L10n::render(autoFollowOn() ? QStringLiteral("Auto-follow target on attack: On")
                                         : QStringLiteral("Auto-follow target on attack: Off"));
    default:
      return {};
  }
}

// The buttons are painted, not child widgets, so the text for the one under the pointer has to be
// looked up here.
bool MinimapWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The map itself is not in the list, so pointing at it beside the steppers shows no tooltip.
    for (const Control control :
         {Control::back, Control::fullScreen, Control::collapse, Control::expand, Control::levelUp, Control::levelDown,
          Control::larger, Control::smaller, Control::players, Control::autoFollow, Control::pullLoot}) {
      if (controlRect(control).contains(help->pos())) {
        QToolTip::showText(help->globalPos(), tooltipFor(control), this);
        return true;
      }
    }
    // Takes down the text of a control the pointer has just left.
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace quill::client
