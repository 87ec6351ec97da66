/*
 * Turns floor layers into one colour per tile and hands the result to the map views through shared
 * snapshots. Registering a floor publishes an empty snapshot at once and queues a job; the job
 * computes colours and image from its own copies, then posts them to the cache's context object,
 * where they are attached, listeners are notified and waiters are called. The bookkeeping maps and
 * the in-flight count are touched only outside the worker, so they carry no lock. Preloading is a
 * chain on top of this: each floor's waiter starts the next one. Hunting grounds are parsed
 * separately into one process-wide catalog.
 */
#include "components/game/map/minimap_cache.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "components/game/map/map_layer.h"
#include "imports/dungeon_floors.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::client {
namespace {

// Text of nothing but whitespace gives an empty string, so a hunting ground named "  " is accepted
// with an empty name.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// Integers are taken as they are, and reals lose their fraction: -3.7 gives -3 and 1e300 gives the
// largest 64-bit value. A boolean or a numeric string is not a number here and throws.
std::int64_t wholeNumber(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error(std::string("hunting ground without \"") + key + "\"");
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (!it->is_number()) throw std::runtime_error(std::string("hunting ground \"") + key + "\" is not a number");
  // Truncated toward zero; out of range saturates instead of being undefined.
  const double value = std::trunc(it->get<double>());
  if (std::isnan(value)) return 0;
  // The limit sits a little below 2^63 (about 9.223e18), so whatever passes both tests fits the
  // cast.
  if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Built on first use, which keeps it independent of the order in which other statics are
// initialised.
HuntingGroundCatalog& globalCatalog() {
  static HuntingGroundCatalog catalog;
  return catalog;
}

}  // namespace

HuntingGround HuntingGround::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) throw std::runtime_error("hunting ground is not an object");
  HuntingGround ground;
  ground.floor = wholeNumber(object, "floor");
  const auto name = object.find("name");
  if (name == object.end() || !name->is_string()) throw std::runtime_error("hunting ground without a \"name\" text");
  ground.name = trimmed(name->get<std::string>());
  ground.level = wholeNumber(object, "level");
  ground.x = wholeNumber(object, "x");
  ground.y = wholeNumber(object, "y");
  return ground;
}

// Writes the same five keys that fromJson requires, so the result can be read back.
nlohmann::json HuntingGround::toJson() const {
  return {{"floor", floor}, {"name", name}, {"level", level}, {"x", x}, {"y", y}};
}

// The index holds copies, not pointers into the full list, so copying or moving a catalog leaves
// it intact. Filling it in list order is what gives each floor its file order.
HuntingGroundCatalog::HuntingGroundCatalog(std::vector<HuntingGround> grounds) : _all(std::move(grounds)) {
  for (const HuntingGround& ground : _all) _byFloor[ground.floor].push_back(ground);
}

HuntingGroundCatalog HuntingGroundCatalog::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) throw std::runtime_error("hunting grounds file is not an object");
  const auto list = object.find("huntingGrounds");
  if (list == object.end() || list->is_null()) return HuntingGroundCatalog();
  if (!list->is_array()) throw std::runtime_error("\"huntingGrounds\" is not a list");
  std::vector<HuntingGround> grounds;
  grounds.reserve(list->size());
  for (const nlohmann::json& entry : *list) grounds.push_back(HuntingGround::fromJson(entry));
  return HuntingGroundCatalog(std::move(grounds));
}

std::vector<HuntingGround> HuntingGroundCatalog::onFloor(std::int64_t floor) const {
  const auto it = _byFloor.find(floor);
  return it == _byFloor.end() ? std::vector<HuntingGround>{} : it->second;
}

// Distances stay squared because only their order matters. From tile (10, 10), a ground at (13,
// 14) scores 25 and one at (10, 16) scores 36, so the first wins.
std::optional<HuntingGround> HuntingGroundCatalog::nearest(std::int64_t floor, std::int64_t x, std::int64_t y) const {
  const auto it = _byFloor.find(floor);
  if (it == _byFloor.end()) return std::nullopt;
  std::optional<HuntingGround> best;
  double bestDistance = 0;
  for (const HuntingGround& ground : it->second) {
    // In doubles: tile coordinates from a file can be far enough apart to overflow a square.
    const double dx = static_cast<double>(ground.x) - static_cast<double>(x);
    const double dy = static_cast<double>(ground.y) - static_cast<double>(y);
    const double distance = dx * dx + dy * dy;
    // The strict comparison keeps the earlier ground on a tie; the test for an empty best lets the
    // first ground in whatever its distance.
    if (!best || distance < bestDistance) {
      best = ground;
      bestDistance = distance;
    }
  }
  return best;
}

const HuntingGroundCatalog& HuntingGroundCatalog::instance() {
  return globalCatalog();
}

// Replaces the content of the one global object, so references from instance() stay valid but show
// the new grounds. It notifies nobody; loadHuntingGrounds does that after calling it.
void HuntingGroundCatalog::install(HuntingGroundCatalog catalog) {
  globalCatalog() = std::move(catalog);
}

// Negative sizes become zero here, so later code can convert width and height to unsigned sizes.
std::shared_ptr<MinimapSnapshot> MinimapSnapshot::awaiting(int width, int height,
                                                           std::optional<std::string> floorName) {
  auto snapshot = std::make_shared<MinimapSnapshot>();
  snapshot->_width = std::max(0, width);
  snapshot->_height = std::max(0, height);
  snapshot->_floorName = std::move(floorName);
  return snapshot;
}

// Works in three steps: doors are normalised, client obstacles are baked into the obstacle layer,
// then each cell is classified from the result. The steps build on each other, so their order
// matters. Cells outside the grid keep the off-map colour, and the result has exactly width x
// height entries.
std::vector<std::uint32_t> MinimapSnapshot::cellColors(sim::TileLayers& layers, int width, int height,
                                                       const sim::TileCollision& table) {
  // Done before any layer is looked up, so the pointers below are taken from the layers as
  // normalisation leaves them.
  sim::normalizeDoorLayers(layers);
  const auto find = [&layers](std::string_view name) -> sim::TileMatrix* {
    const auto it = layers.find(name);
    return it == layers.end() ? nullptr : &it->second;
  };
  sim::TileMatrix* obstacles = find("obstacles");
  const sim::TileMatrix* ground = find("ground");
  const sim::TileMatrix* items = find("items");
  const sim::TileMatrix* overlay = find("overlay");
  const sim::TileMatrix* water = find("water");
  if (obstacles != nullptr) {
    // Bakes in place: the obstacle layer is both an input and the output, which is why the caller
    // must pass a copy of the map's layers.
    table.bakeClientObstacles(
        *obstacles, {.ground = ground, .items = items, .obstacles = obstacles, .overlay = overlay, .water = water});
  }
  // Without an obstacle layer every cell lies outside the grid.
  sim::TileMatrix noObstacles(1);
  MapLayer grid(obstacles != nullptr ? obstacles : &noObstacles, &table);
  grid.ground = ground;
  grid.items = items;
  grid.overlay = overlay;
  grid.water = water;

  width = std::max(0, width);
  height = std::max(0, height);
  std::vector<std::uint32_t> colors(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t color = MinimapColors::kOffMap;
      if (grid.inBounds(x, y)) {
        const std::int32_t obstacle = grid.valueAt(x, y);
        const std::int32_t groundGid = sim::gidAt(ground, x, y);
        // The first match decides: water hides a door on the same cell, and a door shows even
        // where there is no ground.
        if (sim::gidAt(water, x, y) != 0) {
          color = MinimapColors::kWater;
        } else if (grid.isClosedDoorAt(x, y) || grid.isOpenDoorAt(x, y)) {
          // Open and closed doors share one colour, so the picture does not depend on a door's
          // state.
          color = MinimapColors::kDoor;
        } else if (groundGid <= 0 && obstacle == 0) {
          // Void needs both no ground and no obstacle. A cell with an obstacle but no ground goes
          // on to the walkable test instead.
          color = MinimapColors::kVoid;
        } else if (table.cellWalkable({.ground = groundGid,
                                       .items = sim::gidAt(items, x, y),
                                       .obstacle = obstacle,
                                       .overlay = sim::gidAt(overlay, x, y),
                                       .water = 0})) {
          // Water is passed as zero above because water cells have already left by the first
          // branch. A cell that fails the walkable test keeps the off-map colour, which is how
          // walls are drawn.
          color = MinimapColors::kFloor;
        }
      }
      // Row by row: in a map 100 tiles wide, the cell at x 5, y 2 is entry 205.
      colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = color;
    }
  }
  return colors;
}

QImage MinimapSnapshot::imageOf(const std::vector<std::uint32_t>& colors, int width, int height) {
  // Too few colours give a null image as well, since the row copies below would read past the end
  // of the vector.
  if (width < 1 || height < 1 || colors.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return {};
  }
  // The colours are ARGB words already: each row is copied as it stands.
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(y), colors.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                static_cast<std::size_t>(width) * sizeof(std::uint32_t));
  }
  return image;
}

// Computes the colours on the calling thread and leaves the image empty until rasterize() is
// called. The layers are copied first because cellColors rewrites them.
std::shared_ptr<MinimapSnapshot> MinimapSnapshot::fromCachedFloorMap(const sim::CachedFloorMap& map,
                                                                     std::optional<std::string> floorName,
                                                                     const sim::TileCollision* collision) {
  const sim::TileCollision& table = collision != nullptr ? *collision : sim::TileCollision::instance();
  sim::TileLayers layers = map.layers;
  auto snapshot = awaiting(map.width, map.height, std::move(floorName));
  snapshot->_colors = cellColors(layers, snapshot->_width, snapshot->_height, table);
  return snapshot;
}

void MinimapSnapshot::rasterize() {
  if (_disposed || hasImage() || _width < 1 || _height < 1) return;
  _image = imageOf(_colors, _width, _height);
}

// Frees only the image; size, name and any colours already attached stay readable for whoever
// still holds the snapshot.
void MinimapSnapshot::dispose() {
  _disposed = true;
  _image = QImage();
}

void MinimapSnapshot::attach(std::vector<std::uint32_t> colors, QImage image) {
  // A snapshot freed while its picture was built lets the late picture go.
  if (_disposed || hasImage()) return;
  _colors = std::move(colors);
  _image = std::move(image);
}

// The context object lives on the thread that creates the cache, and Qt delivers the queued
// results there. That thread needs an event loop, or calls to drain(), for pictures to arrive.
MinimapCache::MinimapCache() : _context(std::make_unique<QObject>()) {
  _workers.setMaxThreadCount(1);
}

// Results posted but not yet delivered are dropped when the context object is destroyed, so
// finishRaster does not run on a dead cache.
MinimapCache::~MinimapCache() {
  // A worker still building posts to the context: it finishes first.
  _workers.waitForDone();
}

MinimapCache& MinimapCache::instance() {
  static MinimapCache cache;
  return cache;
}

// The snapshot is visible to snapshotFor() before this returns, with its size and name but no
// colours. Registering the same floor again does not cancel the earlier job: it runs to its end,
// and its picture is refused by the disposed snapshot.
void MinimapCache::registerFloor(std::int64_t floorId, const sim::CachedFloorMap& map,
                                 std::optional<std::string> floorName) {
  auto snapshot = MinimapSnapshot::awaiting(map.width, map.height, std::move(floorName));
  if (const auto old = _snapshots.find(floorId); old != _snapshots.end()) old->second->dispose();
  _snapshots[floorId] = snapshot;
  auto pending = std::make_shared<Pending>();
  // Replaces the entry of an earlier job without losing its waiters: that job holds its own
  // pointer to them and calls them when it ends.
  _pending[floorId] = pending;
  // The worker owns copies: the map cache patches its maps in place, and the
  // collision table may be installed anew while a picture is built.
  auto layers = std::make_shared<sim::TileLayers>(map.layers);
  auto table = std::make_shared<sim::TileCollision>(sim::TileCollision::instance());
  const int width = snapshot->width();
  const int height = snapshot->height();
  QObject* context = _context.get();
  // Counted before the job starts and taken back in finishRaster, so drain() also sees pictures
  // that are built but not yet delivered.
  ++_inFlight;
  _workers.start([this, context, floorId, snapshot, pending, layers, table, width, height] {
    std::vector<std::uint32_t> colors = MinimapSnapshot::cellColors(*layers, width, height, *table);
    QImage image = MinimapSnapshot::imageOf(colors, width, height);
    QMetaObject::invokeMethod(
        context,
        [this, floorId, snapshot, pending, colors = std::move(colors), image = std::move(image)]() mutable {
          finishRaster(floorId, snapshot, pending, std::move(colors), std::move(image));
        },
        Qt::QueuedConnection);
  });
}

// Runs once per job, also for a floor that was replaced or removed meanwhile. The picture is
// attached and the pending entry removed before anyone is told, so listeners and waiters find the
// finished state.
void MinimapCache::finishRaster(std::int64_t floorId, const std::shared_ptr<MinimapSnapshot>& snapshot,
                                const std::shared_ptr<Pending>& pending, std::vector<std::uint32_t> colors,
                                QImage image) {
  --_inFlight;
  snapshot->attach(std::move(colors), std::move(image));
  // Compared by pointer: if the floor was registered again, the entry belongs to the newer job and
  // must stay.
  if (const auto it = _pending.find(floorId); it != _pending.end() && it->second == pending) _pending.erase(it);
  // A floor registered again meanwhile notifies for its newer snapshot only.
  const auto current = _snapshots.find(floorId);
  const bool stillCurrent = current != _snapshots.end() && current->second == snapshot;
  // Waiters are called even when this snapshot is no longer the current one, so nobody waits
  // forever on a floor that was removed.
  const auto waiters = std::move(pending->waiters);
  if (stillCurrent) notifyListeners();
  for (const auto& [context, done] : waiters) {
    // The pointer clears itself when its object is destroyed, and it is tested just before each
    // call, so a waiter that deletes another waiter's context is covered too.
    if (context) done();
  }
}

void MinimapCache::drain() {
  // Loops because a delivered result can call a waiter that registers another floor, as preloading
  // does; one pass would miss that job.
  while (_inFlight > 0) {
    _workers.waitForDone();
    QCoreApplication::sendPostedEvents(_context.get());
  }
}

// Listeners hear of a removal only when it was the current floor. A running job is left to finish,
// and its result is discarded.
void MinimapCache::unregisterFloor(std::int64_t floorId) {
  if (const auto it = _snapshots.find(floorId); it != _snapshots.end()) {
    it->second->dispose();
    _snapshots.erase(it);
  }
  // Its waiters still hear when the abandoned rasterisation ends.
  _pending.erase(floorId);
  if (_currentFloorId == floorId) {
    _currentFloorId.reset();
    notifyListeners();
  }
}

std::shared_ptr<MinimapSnapshot> MinimapCache::snapshotFor(std::int64_t floorId) const {
  const auto it = _snapshots.find(floorId);
  return it == _snapshots.end() ? nullptr : it->second;
}

// The callback never runs inside this call, whether or not a picture is pending. A null context
// ties it to the cache's own lifetime.
void MinimapCache::waitForFloor(std::int64_t floorId, const QObject* context, std::function<void()> done) {
  if (context == nullptr) context = _context.get();
  if (const auto it = _pending.find(floorId); it != _pending.end()) {
    it->second->waiters.emplace_back(QPointer<const QObject>(context), std::move(done));
    return;
  }
  QTimer::singleShot(0, context, std::move(done));
}

// The floor need not be registered; its snapshot may come later or not at all.
void MinimapCache::setCurrentFloor(std::int64_t floorId) {
  if (_currentFloorId == floorId) return;
  _currentFloorId = floorId;
  notifyListeners();
}

bool MinimapCache::loadHuntingGrounds(const std::string& dataFolder) {
  // An already filled catalog is not read again. A file that loads but lists no grounds leaves the
  // catalog empty, so the next call reads it once more.
  if (!HuntingGroundCatalog::instance().all().empty()) return true;
  static bool reported = false;
  try {
    QFile file(QString::fromStdString(dataFolder + "/assets/import/hunting_grounds.json"));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    // Parsing finishes before the install, so an exception at any point leaves the previous
    // catalog as it was.
    HuntingGroundCatalog::install(HuntingGroundCatalog::fromJson(nlohmann::json::parse(file.readAll().toStdString())));
  } catch (const std::exception& error) {
    // Once a run: a map opened again and again would repeat the same line.
    if (!reported) qWarning("MinimapCache: hunting grounds not loaded: %s", error.what());
    reported = true;
    return false;
  }
  notifyListeners();
  return !HuntingGroundCatalog::instance().all().empty();
}

std::vector<MinimapCache::StaticFloor> MinimapCache::catalogFloors() {
  std::vector<StaticFloor> floors;
  for (const sim::DungeonFloor& floor : sim::DungeonFloors::floors()) {
    // Generated floors are registered by their instance, not preloaded.
    if (sim::isInstanceFloorId(floor.id) || floor.map.empty()) continue;
    floors.push_back({.id = floor.id, .map = floor.map, .name = floor.name});
  }
  return floors;
}

// The first floor is registered on a later turn, so this returns before any map is loaded. A
// failure to load the hunting grounds does not stop the floors.
void MinimapCache::preloadStaticFloors(std::vector<StaticFloor> floors, const std::string& dataFolder,
                                       MapLoader loadMap, std::function<void()> done) {
  if (_preload != nullptr) {
    if (done) _preload->done.push_back(std::move(done));
    return;
  }
  (void)loadHuntingGrounds(dataFolder);
  _preload = std::make_unique<Preload>();
  _preload->floors = std::move(floors);
  _preload->loadMap = std::move(loadMap);
  if (done) _preload->done.push_back(std::move(done));
  QTimer::singleShot(0, _context.get(), [this] { preloadNext(); });
}

// Each call handles at most one floor successfully, then leaves a waiter that calls it again.
// Floors that fail are passed over within the same loop.
void MinimapCache::preloadNext() {
  if (_preload == nullptr) return;
  while (_preload->next < _preload->floors.size()) {
    // The index moves on before the load, so a floor that fails is not tried twice. The entry is
    // copied out, so it does not depend on the list while the loader runs.
    const StaticFloor floor = _preload->floors[_preload->next++];
    if (snapshotFor(floor.id) == nullptr) {
      try {
        const auto map = _preload->loadMap ? _preload->loadMap(floor.map) : nullptr;
        if (map == nullptr) throw std::runtime_error("no map " + floor.map);
        registerFloor(floor.id, *map, floor.name);
      } catch (const std::exception& error) {
        qWarning("MinimapCache: floor %lld not preloaded: %s", static_cast<long long>(floor.id), error.what());
        continue;
      }
    }
    // The next floor once this one's picture is ready: one at a time.
    waitForFloor(floor.id, _context.get(), [this] { preloadNext(); });
    return;
  }
  // The callbacks are moved out and the state cleared first, so a callback sees preloading() as
  // false and may start a new preload.
  auto done = std::move(_preload->done);
  _preload.reset();
  for (auto& call : done) call();
}

}  // namespace quill::client
