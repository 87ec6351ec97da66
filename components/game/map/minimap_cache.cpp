#include "components/game/map/minimap_cache.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "components/game/map/map_layer.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::client {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

std::int64_t wholeNumber(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error(std::string("hunting ground without \"") + key + "\"");
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (!it->is_number()) throw std::runtime_error(std::string("hunting ground \"") + key + "\" is not a number");
  // Truncated toward zero; out of range saturates instead of being undefined.
  const double value = std::trunc(it->get<double>());
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

HuntingGroundCatalog& globalCatalog() {
  static HuntingGroundCatalog catalog;
  return catalog;
}

}  // namespace

std::string HuntingGround::levelLabel() const {
  return "Lv " + std::to_string(level) + "+";
}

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

nlohmann::json HuntingGround::toJson() const {
  return {{"floor", floor}, {"name", name}, {"level", level}, {"x", x}, {"y", y}};
}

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

void HuntingGroundCatalog::install(HuntingGroundCatalog catalog) {
  globalCatalog() = std::move(catalog);
}

std::shared_ptr<MinimapSnapshot> MinimapSnapshot::fromCachedFloorMap(const sim::CachedFloorMap& map,
                                                                     std::optional<std::string> floorName,
                                                                     const sim::TileCollision* collision) {
  const sim::TileCollision& table = collision != nullptr ? *collision : sim::TileCollision::instance();
  sim::TileLayers layers = map.layers;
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
    table.bakeClientObstacles(*obstacles, {.ground = ground, .items = items, .obstacles = obstacles, .overlay = overlay,
                                           .water = water});
  }
  // Without an obstacle layer every cell lies outside the grid.
  sim::TileMatrix noObstacles(1);
  MapLayer grid(obstacles != nullptr ? obstacles : &noObstacles, &table);
  grid.ground = ground;
  grid.items = items;
  grid.overlay = overlay;
  grid.water = water;

  auto snapshot = std::make_shared<MinimapSnapshot>();
  snapshot->_width = std::max(0, map.width);
  snapshot->_height = std::max(0, map.height);
  snapshot->_floorName = std::move(floorName);
  snapshot->_colors.resize(static_cast<std::size_t>(snapshot->_width) * static_cast<std::size_t>(snapshot->_height));
  for (int y = 0; y < snapshot->_height; ++y) {
    for (int x = 0; x < snapshot->_width; ++x) {
      std::uint32_t color = MinimapColors::kOffMap;
      if (grid.inBounds(x, y)) {
        const std::int32_t obstacle = grid.valueAt(x, y);
        const std::int32_t groundGid = sim::gidAt(ground, x, y);
        if (sim::gidAt(water, x, y) != 0) {
          color = MinimapColors::kWater;
        } else if (grid.isClosedDoorAt(x, y) || grid.isOpenDoorAt(x, y)) {
          color = MinimapColors::kDoor;
        } else if (groundGid <= 0 && obstacle == 0) {
          color = MinimapColors::kVoid;
        } else if (table.cellWalkable({.ground = groundGid, .items = sim::gidAt(items, x, y), .obstacle = obstacle,
                                       .overlay = sim::gidAt(overlay, x, y), .water = 0})) {
          color = MinimapColors::kFloor;
        }
      }
      snapshot->_colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(snapshot->_width) +
                        static_cast<std::size_t>(x)] = color;
    }
  }
  return snapshot;
}

void MinimapSnapshot::rasterize() {
  if (_disposed || hasImage() || _width < 1 || _height < 1) return;
  QImage image(_width, _height, QImage::Format_ARGB32);
  for (int y = 0; y < _height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < _width; ++x)
      row[x] = _colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)];
  }
  _image = std::move(image);
}

void MinimapSnapshot::dispose() {
  _disposed = true;
  _image = QImage();
}

void paintMinimapLandmarks(QPainter& painter, const QRectF& area, const MinimapSnapshot& snapshot,
                           const MinimapLandmarks& landmarks) {
  if (!snapshot.hasImage() || snapshot.width() < 1 || snapshot.height() < 1) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(area, snapshot.image());
  const double cw = area.width() / snapshot.width();
  const double ch = area.height() / snapshot.height();
  const double s = landmarks.markerScale;
  const double p = 3 * s;
  QFont nameFont = painter.font();
  nameFont.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * s))));
  QFont levelFont = nameFont;
  levelFont.setPixelSize(std::max(1, static_cast<int>(std::lround(9.5 * s))));
  const QFontMetricsF nameMetrics(nameFont);
  const QFontMetricsF levelMetrics(levelFont);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const HuntingGround& ground : landmarks.huntingGrounds) {
    // Plain text: the names come from a content file.
    const QString name = QString::fromStdString(ground.name);
    const QString level = QString::fromStdString(ground.levelLabel());
    const double nameHeight = nameMetrics.height() * 1.1;
    const double levelHeight = levelMetrics.height() * 1.1;
    const double w = std::max(nameMetrics.horizontalAdvance(name), levelMetrics.horizontalAdvance(level));
    const double h = nameHeight + levelHeight;
    const double boxWidth = w + 2 * p;
    const double boxHeight = h + 1.4 * p;
    const double left = std::clamp((static_cast<double>(ground.x) + 0.5) * cw - boxWidth / 2, 0.0,
                                   std::max(0.0, area.width() - boxWidth));
    const double top = std::clamp((static_cast<double>(ground.y) + 0.5) * ch - boxHeight / 2, 0.0,
                                  std::max(0.0, area.height() - boxHeight));
    const QRectF box(area.left() + left, area.top() + top, boxWidth, boxHeight);
    painter.setPen(QPen(QColor(0xB0, 0x8D, 0x57), 0.8 * s));
    painter.setBrush(QColor(0x10, 0x0C, 0x09, 0xC0));
    painter.drawRoundedRect(box, p, p);
    const QRectF text(box.left() + p, box.top() + 0.7 * p, w, h);
    painter.setFont(nameFont);
    painter.setPen(QColor(0xED, 0xE3, 0xD0));
    painter.drawText(QRectF(text.left(), text.top(), w, nameHeight), Qt::AlignCenter, name);
    painter.setFont(levelFont);
    painter.setPen(landmarks.playerLevel < ground.level ? QColor(0xFF, 0x9A, 0x5C) : QColor(0x8E, 0xE0, 0x7A));
    painter.drawText(QRectF(text.left(), text.top() + nameHeight, w, levelHeight), Qt::AlignCenter, level);
  }
  painter.restore();
}

MinimapCache::MinimapCache() : _context(std::make_unique<QObject>()) {}

MinimapCache::~MinimapCache() = default;

MinimapCache& MinimapCache::instance() {
  static MinimapCache cache;
  return cache;
}

void MinimapCache::registerFloor(std::int64_t floorId, const sim::CachedFloorMap& map,
                                 std::optional<std::string> floorName) {
  auto snapshot = MinimapSnapshot::fromCachedFloorMap(map, std::move(floorName));
  if (const auto old = _snapshots.find(floorId); old != _snapshots.end()) old->second->dispose();
  _snapshots[floorId] = snapshot;
  auto pending = std::make_shared<Pending>();
  _pending[floorId] = pending;
  QTimer::singleShot(0, _context.get(), [this, floorId, snapshot, pending] { finishRaster(floorId, snapshot, pending); });
}

void MinimapCache::finishRaster(std::int64_t floorId, const std::shared_ptr<MinimapSnapshot>& snapshot,
                                const std::shared_ptr<Pending>& pending) {
  snapshot->rasterize();
  if (const auto it = _pending.find(floorId); it != _pending.end() && it->second == pending) _pending.erase(it);
  // A floor registered again meanwhile notifies for its newer snapshot only.
  const auto current = _snapshots.find(floorId);
  const bool stillCurrent = current != _snapshots.end() && current->second == snapshot;
  const auto waiters = std::move(pending->waiters);
  if (stillCurrent) notifyListeners();
  for (const auto& [context, done] : waiters) {
    if (context) done();
  }
}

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

void MinimapCache::waitForFloor(std::int64_t floorId, const QObject* context, std::function<void()> done) {
  if (context == nullptr) context = _context.get();
  if (const auto it = _pending.find(floorId); it != _pending.end()) {
    it->second->waiters.emplace_back(QPointer<const QObject>(context), std::move(done));
    return;
  }
  QTimer::singleShot(0, context, std::move(done));
}

void MinimapCache::setCurrentFloor(std::int64_t floorId) {
  if (_currentFloorId == floorId) return;
  _currentFloorId = floorId;
  notifyListeners();
}

bool MinimapCache::loadHuntingGrounds(const std::string& dataFolder) {
  if (!HuntingGroundCatalog::instance().all().empty()) return true;
  static bool reported = false;
  try {
    QFile file(QString::fromStdString(dataFolder + "/assets/import/hunting_grounds.json"));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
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

}  // namespace quill::client
