#pragma once
// The floors' minimap pictures, one pixel per tile, and the hunting grounds
// that the maps label. The cache copies a registered floor's layers and builds
// its colours and image on a worker thread of its own, so registering many
// floors never waits for pictures and no frame pays for a raster; the picture
// is attached on the interface thread. It keeps one snapshot per floor id for
// the whole run.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/change_notifier.h"

#include "sim/map/floor_map.h"

namespace quill::sim {
class TileCollision;
}  // namespace quill::sim

class QPainter;
class QRectF;

namespace quill::client {

struct HuntingGround {
  std::int64_t floor = 0;
  std::string name;  // trimmed
  std::int64_t level = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;

  bool operator==(const HuntingGround&) const = default;
  // Every key is required; reals are truncated. Throws std::runtime_error
  // naming the key that is missing or of the wrong kind.
  [[nodiscard]] static HuntingGround fromJson(const nlohmann::json& object);
  [[nodiscard]] nlohmann::json toJson() const;
};

class HuntingGroundCatalog {
 public:
  HuntingGroundCatalog() = default;
  explicit HuntingGroundCatalog(std::vector<HuntingGround> grounds);
  // {"huntingGrounds": [...]}: absent or null is none; one bad entry fails the whole file.
  [[nodiscard]] static HuntingGroundCatalog fromJson(const nlohmann::json& object);

  [[nodiscard]] const std::vector<HuntingGround>& all() const { return _all; }
  // A copy, in file order; empty for a floor without hunting grounds.
  [[nodiscard]] std::vector<HuntingGround> onFloor(std::int64_t floor) const;
  // The closest by squared distance; the earlier one in file order on a tie.
  [[nodiscard]] std::optional<HuntingGround> nearest(std::int64_t floor, std::int64_t x, std::int64_t y) const;

  // The process-wide catalog: empty until the first successful load.
  [[nodiscard]] static const HuntingGroundCatalog& instance();
  static void install(HuntingGroundCatalog catalog);

 private:
  std::vector<HuntingGround> _all;
  std::map<std::int64_t, std::vector<HuntingGround>> _byFloor;
};

// Terrain colours of a minimap cell (ARGB).
namespace MinimapColors {
inline constexpr std::uint32_t kOffMap = 0xFF14100E;  // also walls and blockers
inline constexpr std::uint32_t kWater = 0xFF2A4A6B;
inline constexpr std::uint32_t kDoor = 0xFF4A3828;
inline constexpr std::uint32_t kVoid = 0xFF080604;
inline constexpr std::uint32_t kFloor = 0xFF2D3A28;
}  // namespace MinimapColors

class MinimapSnapshot {
 public:
  // A snapshot of the map's size and name whose colours and image come later
  // (`attach`): what the cache hands out while a worker builds the picture.
  [[nodiscard]] static std::shared_ptr<MinimapSnapshot> awaiting(int width, int height,
                                                                 std::optional<std::string> floorName);
  // The colours of every tile of a copy of a map's layers, row by row; the
  // layers are changed (doors normalised, obstacles baked). Safe off the
  // interface thread: it reads only what it is given.
  [[nodiscard]] static std::vector<std::uint32_t> cellColors(sim::TileLayers& layers, int width, int height,
                                                             const sim::TileCollision& collision);
  // The image of width x height colours, one pixel each.
  [[nodiscard]] static QImage imageOf(const std::vector<std::uint32_t>& colors, int width, int height);

  // The colours of every tile from a copy of the map's layers: doors moved to
  // their canonical layers, client obstacles baked with the collision table
  // (the process-wide one when none is given). A map without an "obstacles"
  // layer gives the off-map colour only.
  [[nodiscard]] static std::shared_ptr<MinimapSnapshot> fromCachedFloorMap(
      const sim::CachedFloorMap& map, std::optional<std::string> floorName,
      const sim::TileCollision* collision = nullptr);

  [[nodiscard]] int width() const { return _width; }
  [[nodiscard]] int height() const { return _height; }
  [[nodiscard]] const std::vector<std::uint32_t>& colors() const { return _colors; }
  [[nodiscard]] const std::optional<std::string>& floorName() const { return _floorName; }
  // Empty until rasterised; never set once disposed.
  [[nodiscard]] const QImage& image() const { return _image; }
  [[nodiscard]] bool hasImage() const { return !_image.isNull(); }
  [[nodiscard]] bool disposed() const { return _disposed; }

  // Builds the image from the colours; nothing when disposed or already built.
  void rasterize();
  // Frees the image; a disposed snapshot never gains one again.
  void dispose();
  // Takes the colours and image built elsewhere; a disposed snapshot frees them at once.
  void attach(std::vector<std::uint32_t> colors, QImage image);

 private:
  int _width = 0;
  int _height = 0;
  std::vector<std::uint32_t> _colors;
  std::optional<std::string> _floorName;
  QImage _image;
  bool _disposed = false;
};

// What a floor's map labels over its terrain.
struct MinimapLandmarks {
  std::vector<HuntingGround> huntingGrounds;
  // Grounds above it are labelled in warning orange, the others in green.
  std::int64_t playerLevel = 0;
  double markerScale = 1.0;
};

// The snapshot's picture stretched over `area` without filtering, then each
// hunting ground's name and level in a box centred on its tile and kept
// inside the area (drawn by the minimap canvas, minimap_canvas.cpp).
void paintMinimapLandmarks(QPainter& painter, const QRectF& area, const MinimapSnapshot& snapshot,
                           const MinimapLandmarks& landmarks);

class MinimapCache : public engine::ChangeNotifier {
 public:
  MinimapCache();
  ~MinimapCache() override;
  // The run's cache, created on first use.
  [[nodiscard]] static MinimapCache& instance();

  // Replaces the floor's snapshot (disposing an earlier one) by one whose
  // picture a worker builds from a copy of the map; listeners hear once it is
  // attached, and only for the newest snapshot of the floor.
  void registerFloor(std::int64_t floorId, const sim::CachedFloorMap& map, std::optional<std::string> floorName);
  void unregisterFloor(std::int64_t floorId);
  // May still lack its image.
  [[nodiscard]] std::shared_ptr<MinimapSnapshot> snapshotFor(std::int64_t floorId) const;
  // Calls `done` once the floor's pending rasterisation has finished, or on the
  // next turn when none is pending. `context` going away cancels the call.
  void waitForFloor(std::int64_t floorId, const QObject* context, std::function<void()> done);
  void setCurrentFloor(std::int64_t floorId);
  [[nodiscard]] std::optional<std::int64_t> currentFloorId() const { return _currentFloorId; }

  // Reads "assets/import/hunting_grounds.json" under the data folder into the
  // process-wide catalog once it loads; a failure is logged, keeps the old
  // catalog and is tried again on the next call. Answers whether the catalog
  // now holds hunting grounds.
  bool loadHuntingGrounds(const std::string& dataFolder);

  // One static floor to preload: its id, its map's asset name and its name.
  struct StaticFloor {
    std::int64_t id = 0;
    std::string map;
    std::string name;
  };
  using MapLoader = std::function<std::shared_ptr<const sim::CachedFloorMap>(const std::string& map)>;
  // Loads the hunting grounds, then registers every floor of the list that
  // has no snapshot yet, one floor per turn of the event loop and each after
  // the one before it is ready, then calls `done`. It walks its own copy of
  // the list, so floors that come and go meanwhile (an instance's) never cut
  // it short; a map that fails to load is skipped with a log line. A second
  // call while one runs only adds its `done` to the running one's.
  void preloadStaticFloors(std::vector<StaticFloor> floors, const std::string& dataFolder, MapLoader loadMap,
                           std::function<void()> done = {});
  // The static floors of the floor catalog, in its order.
  [[nodiscard]] static std::vector<StaticFloor> catalogFloors();
  // Blocks until every picture a worker is building is attached (tests, benchmarks, shutdown).
  void drain();

  // Tests look inside through these.
  [[nodiscard]] bool preloading() const { return _preload != nullptr; }

 private:
  struct Pending {
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> waiters;
  };
  struct Preload {
    std::vector<StaticFloor> floors;
    std::size_t next = 0;
    MapLoader loadMap;
    std::vector<std::function<void()>> done;
  };
  void finishRaster(std::int64_t floorId, const std::shared_ptr<MinimapSnapshot>& snapshot,
                    const std::shared_ptr<Pending>& pending, std::vector<std::uint32_t> colors, QImage image);
  void preloadNext();

  std::map<std::int64_t, std::shared_ptr<MinimapSnapshot>> _snapshots;
  std::map<std::int64_t, std::shared_ptr<Pending>> _pending;
  std::optional<std::int64_t> _currentFloorId;
  std::unique_ptr<Preload> _preload;
  // Finished pictures are posted to it, so none outlives the cache.
  std::unique_ptr<QObject> _context;
  // One thread: floors are built one after another, in the order registered.
  QThreadPool _workers;
  int _inFlight = 0;
};

}  // namespace quill::client
