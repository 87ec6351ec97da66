/*
 * Draws the map of a floor over the whole widget and handles its input. A timer calls sample(),
 * which gathers markers, floors and names, lays the parts out again when the names or floors
 * changed, and hands the input to _picture; painting then works from what was stored.
 * WorldMapViewState holds zoom and pan in pixels of the map box, and a click finds its tile
 * through the same canvas rectangle the picture was made with. Close and floor buttons act on
 * WorldMapOverlayState, which tells its listeners. Layout must come before scrolling and drawing,
 * as both read its rectangles.
 */
#include "components/game/map/world_map_screen.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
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

namespace quill::client {
namespace {

using theme::iconFont;
using theme::interfaceFont;

// The last value is alpha: 242 of 255, so the surface is not fully opaque.
const QColor kSurface(0x0C, 0x09, 0x07, 0xF2);
const QColor kWorldMapPanel(0x34, 0x2A, 0x22);
const QColor kWorldMapFrame(0x6B, 0x53, 0x40);
const QColor kWorldMapGold(0xD4, 0xA8, 0x4B);
const QColor kParchment(0xED, 0xE3, 0xD0);
const QColor kDim(0xA8, 0x9C, 0x88);
const QColor kWorldMapOutline(0x12, 0x0E, 0x0B);

std::int64_t worldMapNowEpochMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Translates at the time of the call, so texts can be stored untranslated and follow a change of
// language.
QString localized(const char* text) {
  return L10n::render(QString::fromUtf8(text));
}

enum class LegendSymbol { dot, pin, skull, glyph, label };
// The glyph field matters for LegendSymbol::glyph alone; the other entries leave it at its
// default. The skull ignores color as well.
struct LegendEntry {
  LegendSymbol symbol;
  std::uint32_t color;
  sim::WorldMapStairKind glyph;
  const char* text;
};

// Built once and kept in a fixed order: legendLayout() makes one item per entry and paintLegend()
// pairs the two lists by index. The texts are raw keys, passed to localized() wherever they are
// measured or laid out.
const std::vector<LegendEntry>& legendEntries() {
  static const std::vector<LegendEntry> entries{
      {LegendSymbol::dot, MinimapPalette::kGold, {}, "You"},
      {LegendSymbol::dot, MinimapPalette::kParty, {}, "Party"},
      {LegendSymbol::pin, MinimapPalette::kQuestObjective, {}, "Quest objective"},
      {LegendSymbol::pin, MinimapPalette::kQuestTurnIn, {}, "Quest ready to turn in"},
      {LegendSymbol::pin, MinimapPalette::kQuestOffer, {}, "Quest available"},
      {LegendSymbol::skull, 0, {}, "Last death (20 min)"},
      {LegendSymbol::glyph, MinimapPalette::kStairs, sim::WorldMapStairKind::up, "Stairs up"},
      {LegendSymbol::glyph, MinimapPalette::kStairs, sim::WorldMapStairKind::down, "Stairs down"},
      {LegendSymbol::glyph, MinimapPalette::kTeleport, sim::WorldMapStairKind::teleport, "Portal"},
      {LegendSymbol::label, MinimapPalette::kGroundWithin, {}, "Hunting ground (recommended level)"},
  };
  return entries;
}

// The box each kind of symbol is drawn in, centred in its 13-pixel slot at
// scale 1: the dots 10 across with their white rim, the stair glyphs 12,
// the quest pins 13 high and 0.8 of that wide, the skull and the label 13.
QRectF legendSymbolBox(LegendSymbol symbol, QRectF slot, double s) {
  // The default is the full slot, which the skull and the label keep. At scale 2 a dot becomes 20
  // by 20 and a pin 20.8 by 26, each still centred on the slot.
  QSizeF size(13 * s, 13 * s);
  switch (symbol) {
    case LegendSymbol::dot:
      size = QSizeF(10 * s, 10 * s);
      break;
    case LegendSymbol::glyph:
      size = QSizeF(12 * s, 12 * s);
      break;
    case LegendSymbol::pin:
      size = QSizeF(13 * s * 0.8, 13 * s);
      break;
    case LegendSymbol::skull:
    case LegendSymbol::label:
      break;
  }
  return {slot.center().x() - size.width() / 2, slot.center().y() - size.height() / 2, size.width(), size.height()};
}

void paintSymbol(QPainter& p, const LegendEntry& entry, QRectF box) {
  const QPointF c = box.center();
  // Saved and restored so that the pen, brush and font of one symbol do not carry over into the
  // text or symbol drawn next.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  switch (entry.symbol) {
    case LegendSymbol::dot: {
      // The rim's outer edge on the box's edge.
      const double r = std::max(0.0, box.height() / 2 - 0.5);
      p.setPen(QPen(Qt::white, 1));
      p.setBrush(QColor::fromRgba(entry.color));
      p.drawEllipse(c, r, r);
      break;
    }
    case LegendSymbol::pin: {
      const double h = box.height();
      // A pin is placed by its tip, at the middle of the bottom edge, rather than by its centre
      // like the other symbols.
      const QPointF tip(c.x(), box.bottom());
      // In Qt a pen of width 0 is cosmetic: the outline stays one pixel wide whatever the
      // painter's scale.
      p.setPen(QPen(kWorldMapOutline, 0));
      p.setBrush(QColor::fromRgba(entry.color));
      p.drawPath(minimapQuestGlyph(tip, h / 2.75));
      break;
    }
    case LegendSymbol::skull:
      paintDeathSkull(p, c, std::min(box.width(), box.height()));
      break;
    case LegendSymbol::glyph:
      p.setPen(QPen(kWorldMapOutline, 0));
      p.setBrush(QColor::fromRgba(entry.color));
      p.drawPath(minimapStairGlyph(entry.glyph, c, box.width() / 2));
      break;
    case LegendSymbol::label:
      p.setFont(iconFont(box.height()));
      p.setPen(QColor::fromRgba(entry.color));
      p.drawText(box, Qt::AlignCenter, QStringLiteral("label"));
      break;
  }
  p.restore();
}

}  // namespace

WorldMapOverlayState& WorldMapOverlayState::instance() {
  static WorldMapOverlayState state;
  return state;
}

// Listeners are told even when this floor is already open, unlike showFloor(), which stays silent
// for the same floor.
void WorldMapOverlayState::open(std::int64_t floorId) {
  _floorId = floorId;
  notifyListeners();
}

void WorldMapOverlayState::showFloor(std::int64_t floorId) {
  // Changes the floor of an open map; while the map is closed the call does nothing, so it can
  // never open it.
  if (!_floorId || *_floorId == floorId) return;
  _floorId = floorId;
  notifyListeners();
}

void WorldMapOverlayState::close() {
  if (!_floorId) return;
  _floorId.reset();
  notifyListeners();
}

// The zoom trails the scale and moves when they are at least 0.01 apart, so tiny steps do not
// count as a change of zoom. From 1, a scale of 1.006 leaves the zoom at 1; a further step to
// 1.012 brings it to 1.012.
void WorldMapViewState::followScale() {
  if (std::abs(_scale - _zoom) >= 0.01) _zoom = _scale;
}

bool WorldMapViewState::zoomAbout(double factor, QPointF point, QSizeF box) {
  // A factor that is zero, negative, infinite or not a number would spoil scale and pan for good,
  // so it is turned away before anything is written.
  if (!std::isfinite(factor) || factor <= 0) return false;
  const double before = _zoom;
  const double scale = std::clamp(_scale * factor, kMinScale, kMaxScale);
  // The canvas point under the cursor stays under it.
  const QPointF onCanvas = (point - _pan) / _scale;
  _scale = scale;
  _pan = point - onCanvas * _scale;
  clampPan(box);
  followScale();
  // Reports a change of the trailing zoom, not of the scale: a small step, or one stopped by the
  // scale limits, may return false.
  return _zoom != before;
}

void WorldMapViewState::panBy(QPointF delta, QSizeF box) {
  _pan += delta;
  clampPan(box);
}

void WorldMapViewState::reset() {
  _scale = 1;
  _zoom = 1;
  _pan = QPointF();
}

// Keeps the canvas covering the box. With a box 400 wide at scale 2, the pan may run from -400,
// right edges together, to 0, left edges together. The inner min keeps the lower bound from rising
// above 0 at a scale under 1, since std::clamp needs its bounds in order.
void WorldMapViewState::clampPan(QSizeF box) {
  const double minX = box.width() - box.width() * _scale;
  const double minY = box.height() - box.height() * _scale;
  _pan.setX(std::clamp(_pan.x(), std::min(0.0, minX), 0.0));
  _pan.setY(std::clamp(_pan.y(), std::min(0.0, minY), 0.0));
}

QRectF WorldMapViewState::canvas(QSizeF box) const {
  return {_pan, box * _scale};
}

// Fits the snapshot into the area without distorting it: full width first, and full height if that
// would be too tall. In an area of 400 by 300, a 200 by 100 snapshot gets 400 by 200, and a square
// one 300 by 300, set in 50 from the left. Empty input gives a null rectangle.
QRectF worldMapBox(QRectF area, int snapshotWidth, int snapshotHeight) {
  if (snapshotWidth < 1 || snapshotHeight < 1 || area.isEmpty()) return {};
  const double aspect = static_cast<double>(snapshotWidth) / snapshotHeight;
  double w = area.width();
  double h = w / aspect;
  if (h > area.height()) {
    h = area.height();
    w = h * aspect;
  }
  return {area.center().x() - w / 2, area.center().y() - h / 2, w, h};
}

WorldMapScreen::WorldMapScreen(std::weak_ptr<GameWorldRoot> root, std::function<int()> hudScalePercent, QWidget* parent)
    : QWidget(parent), _root(std::move(root)), _hudScalePercent(std::move(hudScalePercent)) {
  setObjectName(QStringLiteral("world-map"));
  // Key presses reach the widget only while it has focus; this policy lets it take focus by click
  // and by Tab.
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events arrive just while a button is held, which is all that dragging
  // needs.
  setMouseTracking(false);
  // Owned by the widget through Qt's parent link, so no tick can arrive after the widget is gone.
  _timer = new QTimer(this);
  _timer->setInterval(kSampleMs);
  connect(_timer, &QTimer::timeout, this, [this] { sample(); });
  _timer->start();
}

WorldMapScreen::~WorldMapScreen() = default;

double WorldMapScreen::k() const {
  // Turns the HUD percentage into a factor, 150 into 1.5, by which the layout and fonts here
  // multiply their sizes. Without a callback it is 1.
  return (_hudScalePercent ? _hudScalePercent() : 100) / 100.0;
}

void WorldMapScreen::showFloor(std::int64_t floorId) {
  if (_floor != floorId) {
    _floor = floorId;
    // Zoom, pan and picture belong to the floor left behind. Showing the same floor again keeps
    // them and just samples.
    _view.reset();
    _picture.reset();
  }
  sample();
}

bool WorldMapScreen::onPlayersFloor() const {
  const auto current = MinimapCache::instance().currentFloorId();
  // The check of _floor is needed: two empty optionals compare equal, so with no floor on either
  // side the comparison alone would be true.
  return _floor && current == _floor;
}

QString WorldMapScreen::hint() const {
  return onPlayersFloor() ? localized("Tap to walk  -  scroll or pinch to zoom") : localized("Scroll or pinch to zoom");
}

bool WorldMapScreen::mapAvailable() const {
  return _input.snapshot != nullptr && _input.snapshot->width() > 0 && _input.snapshot->height() > 0;
}

// Builds a fresh input from the world and stores it whole. It runs on each timer tick, and also
// straight after a floor change or a walk order so that the screen need not wait for the next
// tick.
void WorldMapScreen::sample() {
  if (!_floor) return;
  const MinimapCache& cache = MinimapCache::instance();
  const std::int64_t shown = *_floor;
  const auto current = cache.currentFloorId();
  const bool mine = current == shown;
  const auto root = _root.lock();
  const sim::HeadlessActor* hero = root != nullptr ? root->solo().hero() : nullptr;

  MinimapCanvasInput input;
  input.snapshot = cache.snapshotFor(shown);
  input.stairs = root != nullptr ? minimapStairMarkers(shown, root->solo()) : minimapStairMarkers(shown);
  if (root != nullptr) {
    input.partyMarkers = collectMinimapPartyMarkers(partyState(), root->solo().world(), shown);
    // Kept in a member because the floor buttons mark quest floors too. While there is no root or
    // hero, the markers collected last stay in use.
    if (hero != nullptr) _quests = collectQuestMapMarkers(root->solo().world(), *hero, root->sensedLoreIds());
  }
  input.questMarkers = questMarkersOnFloor(_quests, shown);
  input.showQuestLabels = true;
  input.deathMarker = collectDeathMapMarker(hero, shown, worldMapNowEpochMs());
  input.huntingGrounds = HuntingGroundCatalog::instance().onFloor(shown);
  // The hero's tile, the night reign marks and the walking goal are filled in only when the shown
  // floor is the one the hero stands on.
  if (mine) {
    if (const auto tile = minimapPlayerTile(hero)) {
      input.playerX = tile->first;
      input.playerY = tile->second;
      input.nightReign = NightReignMinimapMarks::instance().on(shown);
    }
    if (const auto goal = MinimapDestination::instance().on(shown)) {
      input.destinationX = goal->x;
      input.destinationY = goal->y;
    }
  }
  input.playerLevel = minimapPlayerLevel(hero);
  input.showPartyNames = true;
  input.markerScale = _view.markerScale();

  std::vector<std::int64_t> floors = minimapFloorStack(current.value_or(shown), cache);
  // The list is built around the hero's floor first. If the shown floor is not in it, the list is
  // built around the shown floor instead, so that the floor on screen can have its button.
  if (std::find(floors.begin(), floors.end(), shown) == floors.end()) floors = minimapFloorStack(shown, cache);
  const sim::Land* land = sim::Lands::landOf(shown);
  const std::string shownName = minimapFloorName(shown, cache);
  const QString title = land != nullptr ? L10n::render(QString::fromStdString(land->name))
                                        : L10n::render(QString::fromStdString(shownName));
  const std::optional<std::string> currentName =
      mine || !current ? std::nullopt : std::optional<std::string>(minimapFloorName(*current, cache));
  // Composed first and translated whole: the floor names stay as they are.
  const QString subtitle = currentName ? msg(QStringLiteral("{floor}  -  you are on {current}"),
                                             {{QStringLiteral("floor"), QString::fromStdString(shownName)},
                                              {QStringLiteral("current"), QString::fromStdString(*currentName)}})
                                       : QString::fromStdString(shownName);
  // Must be compared before the moves below overwrite the old values. Layout and a full repaint
  // are then spent only on ticks that changed the list or the texts.
  const bool chrome = floors != _floors || title != _title || subtitle != _subtitle;
  _floors = std::move(floors);
  _title = title;
  _subtitle = subtitle;
  _input = std::move(input);
  if (chrome) {
    layoutParts();
    keepShownFloorButtonInView();
  }
  refreshPicture();
  if (chrome) update();
}

void WorldMapScreen::refreshPicture() {
  const QRectF box = mapBox();
  if (!mapAvailable() || box.isEmpty()) return;
  // The zoom can change between two samples, so the marker scale is taken from the view again
  // instead of trusting the one sampled.
  _input.markerScale = _view.markerScale();
  if (_picture.update(_input, box.size().toSize(), _view.canvas(box.size()), devicePixelRatioF())) update();
}

// Stacks header, buttons, map and legend, the map taking the height left over. At scale 1 in a
// widget 600 high, the header spans 16 to 60 and the buttons 68 to 98; a legend of two lines is 2
// * 20 + 18 = 58 high and starts at 526, so the map runs from 106 to 518.
void WorldMapScreen::layoutParts() {
  const double s = k();
  const double pad = 16 * s;
  const QRectF inner = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
  _header = QRectF(inner.left(), inner.top(), inner.width(), 44 * s);
  // One button per floor of the list, a lone floor's too: it names the
  // floor shown and marks the hero on it.
  _buttons = QRectF(inner.left(), _header.bottom() + 8 * s, inner.width(), _floors.empty() ? 0 : 30 * s);
  // The legend flows over as many lines as its width needs.
  const QFont font = interfaceFont(12 * s);
  const QFontMetricsF metrics(font);
  double x = 0;
  int lines = 1;
  for (const LegendEntry& entry : legendEntries()) {
    // The width of symbol, gap, text and spacing has to match legendLayout(), and so must the
    // wrapping test below; otherwise the reserved lines would not fit the ones drawn.
    const double w = 14 * s + 5 * s + metrics.horizontalAdvance(localized(entry.text)) + 16 * s;
    if (x > 0 && x + w > inner.width()) {
      ++lines;
      x = 0;
    }
    x += w;
  }
  // The extra 18 hold the hint line that paintLegend() writes under the last row.
  const double legendHeight = lines * 20 * s + 18 * s;
  _legend = QRectF(inner.left(), inner.bottom() - legendHeight, inner.width(), legendHeight);
  const double top = (_buttons.height() > 0 ? _buttons.bottom() : _header.bottom()) + 8 * s;
  _mapArea = QRectF(inner.left(), top, inner.width(), std::max(0.0, _legend.top() - 8 * s - top));
}

// A null rectangle when there is no map, so that hit tests against it fail and zooming stops
// early.
QRectF WorldMapScreen::mapBox() const {
  if (!mapAvailable()) return {};
  return worldMapBox(_mapArea, _input.snapshot->width(), _input.snapshot->height());
}

QRectF WorldMapScreen::closeButton() const {
  const double s = k();
  return {_header.right() - 32 * s, _header.top() + 6 * s, 32 * s, 32 * s};
}

std::vector<ShownControl> WorldMapScreen::shownControls() const {
  std::vector<ShownControl> out;
  for (std::size_t i = 0; i < _floors.size(); ++i) {
    // A button scrolled past the row's edge is out of reach.
    const QRectF shown = floorButton(i).intersected(_buttons);
    if (!shown.isEmpty()) out.push_back({"world-map-floor-" + std::to_string(_floors[i]), shown});
  }
  return out;
}

QRectF WorldMapScreen::floorButton(std::size_t index) const {
  const QRectF r = unscrolledFloorButton(index);
  return r.isNull() ? r : r.translated(-_buttonScroll, 0);
}

// Measured on unscrolled buttons, so the result does not depend on the scroll position it is used
// to limit.
double WorldMapScreen::floorButtonsWidth() const {
  if (_floors.empty()) return 0;
  return unscrolledFloorButton(_floors.size() - 1).right() - _buttons.left();
}

// Positive pixels bring later buttons into view. With 900 pixels of buttons in a row of 600 the
// scroll ends at 300, so 280 plus 50 stops there. A row that fits has a limit of 0.
void WorldMapScreen::scrollFloorButtons(double pixels) {
  const double most = std::max(0.0, floorButtonsWidth() - _buttons.width());
  const double next = std::clamp(_buttonScroll + pixels, 0.0, most);
  if (next == _buttonScroll) return;
  _buttonScroll = next;
  update();
}

void WorldMapScreen::keepShownFloorButtonInView() {
  // A row that fits stands at its start; one that does not keeps within its ends.
  scrollFloorButtons(0);
  const auto it = _floor ? std::find(_floors.begin(), _floors.end(), *_floor) : _floors.end();
  if (it == _floors.end()) return;
  const QRectF r = floorButton(static_cast<std::size_t>(it - _floors.begin()));
  if (r.left() < _buttons.left()) {
    scrollFloorButtons(r.left() - _buttons.left());
  } else if (r.right() > _buttons.right()) {
    // Scrolls by just the part that sticks out: a button ending at 640 in a row ending at 600
    // moves the row by 40.
    scrollFloorButtons(r.right() - _buttons.right());
  }
}

QRectF WorldMapScreen::unscrolledFloorButton(std::size_t index) const {
  if (index >= _floors.size() || _buttons.height() <= 0) return {};
  const double s = k();
  const QFont font = interfaceFont(12 * s, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const MinimapCache& cache = MinimapCache::instance();
  double x = _buttons.left();
  // Names differ in width, so a button's place is found by adding up those before it.
  for (std::size_t i = 0; i <= index; ++i) {
    const QString name = L10n::render(QString::fromStdString(minimapFloorName(_floors[i], cache)));
    // The 44 must agree with paintEvent(): 8 of margin, 16 for the hero's icon and 12 for the
    // quest pin come before the text, and 6 are kept free behind it, which leaves 2 to spare. The
    // font has to be the same one too.
    const double w = metrics.horizontalAdvance(name) + 44 * s;
    if (i == index) return {x, _buttons.top(), w, _buttons.height()};
    x += w + 6 * s;
  }
  return {};
}

void WorldMapScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
  keepShownFloorButtonInView();
  // The pan is in pixels of the old box and would point elsewhere in the new one, so the view
  // starts over before the picture is drawn again.
  _view.reset();
  refreshPicture();
}

void WorldMapScreen::paintEvent(QPaintEvent*) {
  const double s = k();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), kSurface);

  // Header: icon, title and subtitle, the close button.
  p.setFont(iconFont(26 * s));
  p.setPen(kWorldMapGold);
  p.drawText(QRectF(_header.left(), _header.top(), 32 * s, _header.height()), Qt::AlignCenter, QStringLiteral("map"));
  const double textLeft = _header.left() + 40 * s;
  // The title and subtitle stop 8 pixels short of the close button; in a very narrow window the
  // width is held at 0.
  const double textWidth = std::max(0.0, closeButton().left() - 8 * s - textLeft);
  p.setFont(interfaceFont(20 * s, QFont::Bold));
  p.setPen(kParchment);
  p.drawText(QRectF(textLeft, _header.top(), textWidth, 26 * s), Qt::AlignLeft | Qt::AlignVCenter, _title);
  const QFont small = interfaceFont(12 * s);
  p.setFont(small);
  p.setPen(kDim);
  p.drawText(QRectF(textLeft, _header.top() + 26 * s, textWidth, 18 * s), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(small).elidedText(_subtitle, Qt::ElideRight, textWidth));
  const QRectF close = closeButton();
  p.setPen(QPen(kWorldMapFrame, 1));
  p.setBrush(kWorldMapPanel);
  p.drawRoundedRect(close, 6 * s, 6 * s);
  p.setFont(iconFont(22 * s));
  p.setPen(kParchment);
  p.drawText(close, Qt::AlignCenter, QStringLiteral("close"));

  // Floor buttons.
  const MinimapCache& cache = MinimapCache::instance();
  const auto current = cache.currentFloorId();
  const auto questFloors = questMarkerFloors(_quests);
  const QFont buttonFont = interfaceFont(12 * s, QFont::DemiBold);
  p.save();
  // Buttons scrolled partly out of the row would otherwise paint over the margins beside it.
  p.setClipRect(_buttons);
  for (std::size_t i = 0; i < _floors.size() && _buttons.height() > 0; ++i) {
    const QRectF r = floorButton(i);
    const bool selected = _floors[i] == _floor;
    p.setPen(QPen(selected ? kWorldMapGold : kWorldMapFrame, selected ? 1.5 : 1));
    p.setBrush(selected ? QColor(0x4A, 0x3C, 0x2E) : kWorldMapPanel);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6 * s, 6 * s);
    double x = r.left() + 8 * s;
    if (_floors[i] == current) {
      p.setFont(iconFont(16 * s));
      p.setPen(kWorldMapGold);
      p.drawText(QRectF(x, r.top(), 16 * s, r.height()), Qt::AlignCenter, QStringLiteral("person_pin"));
    }
    // Added whether or not the icon was drawn, as is the space for the quest pin below, so the
    // names keep their place when the hero or a quest changes floor.
    x += 16 * s;
    if (questFloors.contains(_floors[i])) {
      p.setPen(QPen(kWorldMapOutline, 0));
      p.setBrush(QColor::fromRgba(MinimapPalette::kQuestObjective));
      p.drawPath(minimapQuestGlyph(QPointF(x + 5 * s, r.center().y() + 6 * s), 12 * s / 2.75));
    }
    x += 12 * s;
    p.setFont(buttonFont);
    p.setPen(selected ? kParchment : kDim);
    p.drawText(QRectF(x, r.top(), r.right() - x - 6 * s, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               L10n::render(QString::fromStdString(minimapFloorName(_floors[i], cache))));
  }
  // More buttons past an edge: the row fades out there, with a chevron.
  const double fade = 28 * s;
  const auto edge = [&](bool left) {
    const QRectF band = left ? QRectF(_buttons.left(), _buttons.top(), fade, _buttons.height())
                             : QRectF(_buttons.right() - fade, _buttons.top(), fade, _buttons.height());
    QLinearGradient g(band.topLeft(), band.topRight());
    // The same colour with alpha 0, so the row fades into the surface without passing through
    // another tint.
    QColor clear = kSurface;
    clear.setAlpha(0);
    g.setColorAt(left ? 0 : 1, kSurface);
    g.setColorAt(left ? 1 : 0, clear);
    p.fillRect(band, g);
    p.setFont(iconFont(18 * s));
    p.setPen(kWorldMapGold);
    p.drawText(band, (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
               left ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"));
  };
  const QRectF row = floorButtonRow();
  if (row.height() > 0 && floorButtonScroll() > 0) edge(true);
  // Half a pixel of tolerance keeps rounding from leaving a chevron at the very end of the row.
  if (row.height() > 0 && floorButtonScroll() < floorButtonsWidth() - row.width() - 0.5) edge(false);
  p.restore();

  // The map, or why there is none.
  if (mapAvailable()) {
    const QRectF box = mapBox();
    QPainterPath clip;
    clip.addRoundedRect(box, 8 * s, 8 * s);
    p.fillPath(clip, QColor(0x08, 0x06, 0x04));
    p.save();
    p.setClipPath(clip);
    // Zoom, pan and markers are already in the pixmap, which refreshPicture() makes for exactly
    // this box, so it is drawn at the corner without scaling.
    p.drawPixmap(box.topLeft(), _picture.pixmap());
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWorldMapFrame, 2));
    // Drawn after the clip is lifted: the pen is 2 wide and centred on the edge, and the clip
    // would cut off its outer half.
    p.drawRoundedRect(box, 8 * s, 8 * s);
  } else {
    p.setFont(interfaceFont(16 * s));
    p.setPen(kDim);
    p.drawText(_mapArea, Qt::AlignCenter, localized("Map not available"));
  }
  paintLegend(p, _legend);
}

std::vector<WorldMapScreen::LegendItem> WorldMapScreen::legendLayout() const {
  const double s = k();
  const QRectF area = _legend;
  const QFontMetricsF metrics(interfaceFont(12 * s));
  std::vector<LegendItem> out;
  double x = area.left();
  double y = area.top();
  for (const LegendEntry& entry : legendEntries()) {
    const QString text = localized(entry.text);
    const double w = 14 * s + 5 * s + metrics.horizontalAdvance(text) + 16 * s;
    // An entry that is first on its line stays there even if it is too wide; wrapping it would
    // just leave an empty line.
    if (x > area.left() && x + w > area.right()) {
      x = area.left();
      y += 20 * s;
    }
    const QRectF slot(x, y + 3 * s, 13 * s, 13 * s);
    // The label starts 19 pixels in, after 14 for the symbol and 5 of gap, and its width includes
    // the spacing of 16 before the next entry.
    out.push_back({text, legendSymbolBox(entry.symbol, slot, s), QRectF(x + 19 * s, y, w - 19 * s, 20 * s)});
    x += w;
  }
  return out;
}

void WorldMapScreen::paintLegend(QPainter& p, QRectF area) {
  const double s = k();
  const QFont font = interfaceFont(12 * s);
  const std::vector<LegendItem> items = legendLayout();
  const std::vector<LegendEntry>& entries = legendEntries();
  double y = area.top();
  for (std::size_t i = 0; i < items.size() && i < entries.size(); ++i) {
    paintSymbol(p, entries[i], items[i].symbol);
    p.setFont(font);
    p.setPen(kParchment);
    p.drawText(items[i].label, Qt::AlignLeft | Qt::AlignVCenter, items[i].text);
    // Remembers the line of the last entry, so the hint lands directly below however often the
    // legend wrapped.
    y = items[i].label.top();
  }
  p.setFont(interfaceFont(11 * s));
  p.setPen(kDim);
  p.drawText(QRectF(area.left(), y + 20 * s, area.width(), 18 * s), Qt::AlignLeft | Qt::AlignVCenter, hint());
}

void WorldMapScreen::click(QPointF at) {
  // The buttons click as they act, as the shell's buttons do.
  if (closeButton().contains(at)) {
    // withClick() wraps the action and the trailing parentheses run the result at once.
    GameSfx::withClick([] { WorldMapOverlayState::instance().close(); })();
    return;
  }
  // The row itself is tested too, because a scrolled button's rectangle can reach past the row's
  // edge, where it is not visible.
  for (std::size_t i = 0; i < _floors.size() && floorButtonRow().contains(at); ++i) {
    if (floorButton(i).contains(at)) {
      GameSfx::withClick([floor = _floors[i]] { WorldMapOverlayState::instance().showFloor(floor); })();
      return;
    }
  }
  const QRectF box = mapBox();
  // Walking works on the hero's own floor alone; on other floors a click on the map does nothing,
  // as hint() tells the player.
  if (!box.contains(at) || !onPlayersFloor() || !mapAvailable()) return;
  const auto root = _root.lock();
  if (root == nullptr) return;
  const QRectF canvas = _view.canvas(box.size());
  // Box corner and pan are both taken off to get a point on the zoomed canvas. With the box at
  // (16, 106) and a pan of (-25, -25), a click at (116, 206) is (125, 125) on the canvas.
  const auto tile = minimapTapTile(canvas.size(), at - box.topLeft() - canvas.topLeft(), _input.snapshot->width(),
                                   _input.snapshot->height());
  if (!tile) return;
  (void)minimapWalkTo(*root, tile->first, tile->second, MinimapCache::instance(), MinimapDestination::instance());
  // Shows the new goal now instead of at the next tick.
  sample();
}

// The view counts from the corner of the map box, so the point is made relative to it. This also
// holds for a cursor outside the box.
void WorldMapScreen::zoomAt(double factor, QPointF at) {
  const QRectF box = mapBox();
  if (box.isEmpty()) return;
  (void)_view.zoomAbout(factor, at - box.topLeft(), box.size());
  refreshPicture();
}

void WorldMapScreen::mousePressEvent(QMouseEvent* event) {
  _pressAt = event->position();
  _lastDrag = event->position();
  _dragged = false;
  event->accept();
}

void WorldMapScreen::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressAt) return;
  const QPointF delta = event->position() - _lastDrag;
  // Until the pointer has left the slop, _lastDrag stays at the press, so the first real drag step
  // includes that distance and the map does not lag behind the cursor. Once a drag has begun,
  // coming back to the start does not make it a click again.
  if (!_dragged && (event->position() - *_pressAt).manhattanLength() <= kClickSlop) return;
  _dragged = true;
  _lastDrag = event->position();
  // The place of the press decides what is dragged, so a map drag goes on when the pointer leaves
  // the map.
  if (mapBox().contains(*_pressAt)) {
    _view.panBy(delta, mapBox().size());
    refreshPicture();
  } else if (_buttons.contains(*_pressAt)) {
    // Negated because the buttons follow the pointer: dragging 30 to the left scrolls by +30.
    scrollFloorButtons(-delta.x());
  }
}

void WorldMapScreen::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasClick = _pressAt && !_dragged;
  // Cleared before click() acts, so the press is over whatever the action sets off.
  _pressAt.reset();
  if (wasClick) click(event->position());
  event->accept();
}

void WorldMapScreen::wheelEvent(QWheelEvent* event) {
  if (_buttons.contains(event->position())) {
    // Over the floor buttons the wheel runs along them, either way it turns.
    const QPoint turn = event->angleDelta();
    // A sideways turn wins over an upright one. Qt reports 120 for a usual notch, so one notch up
    // gives -120 and moves the row one step back towards its start.
    const int notch = turn.x() != 0 ? -turn.x() : -turn.y();
    scrollFloorButtons(notch / 120.0 * kFloorButtonScrollStep * k());
    event->accept();
    return;
  }
  const double steps = event->angleDelta().y() / 120.0;
  // A power makes turns cancel out: one notch in is 1.25, two are 1.5625, and one notch out is
  // 0.8, which undoes one in. A purely sideways turn has 0 steps and is skipped.
  if (steps != 0) zoomAt(std::pow(1.25, steps), event->position());
  event->accept();
}

bool WorldMapScreen::event(QEvent* event) {
  // The close button is painted, not a widget of its own, so its tooltip has to be found by
  // position here. Elsewhere any tooltip still showing is hidden.
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (closeButton().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), localized("Close map (Esc)"), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

void WorldMapScreen::keyPressEvent(QKeyEvent* event) {
  // Repeats are left out so that a key still held down from opening the map does not close it
  // again at once. They are accepted below like other keys.
  if (!event->isAutoRepeat() && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_M)) {
    WorldMapOverlayState::instance().close();
    event->accept();
    return;
  }
  // The map covers the world: no other key reaches it while it is open.
  event->accept();
}

}  // namespace quill::client
