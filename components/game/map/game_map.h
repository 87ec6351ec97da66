#pragma once
// The floor the player sees, drawn from the bottom up: the floors below
// through the holes of this one (tinted, deepest first), the sea around the
// map, the ground and water chunks (water in four frames of 0.6 seconds),
// and the items lying on the map. The obstacle rows and the overlay are
// drawn by the stage layers. The world root hands it small functions that
// read its live state, so a floor change needs no re-wiring.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/lower_floor_style.h"
#include "components/game/map/map_layer.h"
#include "components/game/lighting/heat_haze.h"
#include "components/game/map/water_reflections.h"
#include "components/game/map/water_shimmer.h"
#include "components/game/map/water_wobble.h"
#include "engine/components/core/component.h"
#include "engine/qt/device_picture.h"

namespace quill::client {

class TileSet;
struct GroundItem;

struct GameMapSources {
  std::function<std::int64_t()> floorId;
  std::function<const sim::CachedFloorMap*(std::int64_t floorId)> mapFor;
  // The floors seen through this one, nearest first (at most six).
  std::function<std::vector<std::int64_t>(std::int64_t floorId)> lowerFloorIds;
  // The door gid the world holds at a tile now, 0 for no door.
  std::function<std::int32_t(std::int64_t floorId, std::int64_t x, std::int64_t y)> doorGidAt;
  // The floors the floor's stairs lead to: kept in the pool and made ready
  // ahead, one a frame, so taking a stair finds its floor built.
  std::function<std::vector<std::int64_t>(std::int64_t floorId)> neighbourFloorIds;
  // The bodies standing in the view, mirrored in the water under them.
  std::function<std::vector<ReflectedBody>(const engine::Rect& view)> bodies;
  // Draws what stands on the floor seen at a depth (1 the nearest) through
  // the holes over it, right after that floor's terrain.
  std::function<void(engine::Canvas& canvas, std::size_t depth)> lowerFloorGhosts;
  // How strong the sun is on the shown floor (0 off the surface and at
  // night, up to 1 at noon): the water sparkles in it.
  std::function<double()> daylight;
  // How strongly hot air shimmers over the shown floor (0 for none, up to 1).
  std::function<double()> heatHaze;
};

class GameMap final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = -10;
  static constexpr std::size_t kMaxLowerFloors = 6;
  static constexpr std::int32_t kNonPvpGid = 6110;
  // The largest side, in device pixels, of the picture the heat haze moves.
  static constexpr double kMaxHazePixels = 4096;

  GameMap(std::shared_ptr<const TileSet> tiles, engine::RasterBackend& raster, const sim::TileCollision& collision,
          GameMapSources sources);
  ~GameMap() override;

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  // The floor map of a name from the run's shared cache (read and parsed
  // on first need; see FloorMapAssets), and every name not cached yet, in
  // order. Failures propagate to the caller; nothing is cached for them.
  [[nodiscard]] static std::shared_ptr<const sim::CachedFloorMap> loadCacheEntry(const std::string& name);
  static std::size_t preloadAssets(const std::vector<std::string>& names);
  // The test below on the cached map of a name; false when it is not cached.
  [[nodiscard]] static bool cachedMapTileIsNonPvp(const std::string& name, std::int64_t x, std::int64_t y);

  // Writes a value into a floor map's "items" grid at (x, y); nothing when
  // the map has no such grid or the tile lies outside it. Nobody is told:
  // the caller renews what it drew from the map. False when nothing changed.
  static bool patchCachedItemsTile(sim::CachedFloorMap& map, std::int64_t x, std::int64_t y, std::int32_t value);
  // The same on the run's cached map of a name (FloorMapAssets::patchItemsTile).
  static bool patchCachedItemsTile(const std::string& name, std::int64_t x, std::int64_t y, std::int32_t value);
  // Whether the map marks the tile as ground where players cannot fight (the
  // "ground", "overlay" or "items" gid there is 6110); false without a map.
  [[nodiscard]] static bool cachedMapTileIsNonPvp(const sim::CachedFloorMap* map, std::int64_t x, std::int64_t y);

  // Binds the floor on view when it changed; called by update. A floor whose
  // runtime is being built on a worker is bound once the worker is done
  // (the floor bound so far stays until then), so no frame waits for it,
  // unless `waitForWorker` asks for the floor bound now.
  void syncFloor(bool waitForWorker = false);
  // Starts building a floor's runtime on a worker unless the pool holds it;
  // true when it is held already (ready to bind at once).
  bool prepareInBackground(std::int64_t floorId);
  // The floor is bound and every picture of the view is recorded.
  [[nodiscard]] bool readyToShow(std::int64_t floorId) const;
  // Warms the caches for a view (`warmBudget` pictures a frame); called by update.
  void prepareForRender(const std::optional<engine::Rect>& view, double zoom);
  // Pictures recorded a frame while the view moves; more while nothing of
  // the world is drawn (behind a travel veil), so a new floor is ready sooner.
  static constexpr int kWarmBudget = 6;
  void setWarmBudget(int budget) { _warmBudget = budget; }
  // Records up to 48 pictures over the 41 x 41 tiles centred on a tile, so
  // the first frame after a floor change finds most of its view ready.
  // Returns the pictures recorded and rows visited.
  int prewarmAroundTile(std::int32_t x, std::int32_t y, double zoom);
  // The same for the camera's view as it stands (moved to the landing): the
  // pictures the next frame draws and no others, so a floor change records
  // no more than it shows. -1 when there is no camera to ask.
  int prewarmView();

  // A layer of the bound floor's own grids; writes through it are seen by
  // the drawing at once. An unknown name (or no floor bound) gives a layer
  // over one empty row that nothing else holds.
  [[nodiscard]] MapLayer getMapLayer(std::string_view name);
  // Takes an item lying on the map off it: the items-layer entry under the
  // item is cleared when it still holds the item's class. The item counts as
  // off the map in every case; false only when the floor has no items layer.
  bool removeItem(GroundItem& item);
  // Runs after every write into the bound floor's obstacles: renews the row
  // pictures a row-cacheable change touches and recomputes the holes onto
  // the floors below when what can be seen through the tile changed.
  [[nodiscard]] MapLayer::TileChanged obstacleTileChangedHandler();

  [[nodiscard]] const TileSet& tiles() const { return *_tiles; }
  [[nodiscard]] const sim::TileCollision& collision() const { return _collision; }
  // None when the pool let the bound floor go (it is bound again at the next update).
  [[nodiscard]] ClientFloorRuntime* runtime() const { return _pool.active() == _runtime ? _runtime : nullptr; }
  [[nodiscard]] std::int64_t boundFloorId() const { return _boundFloor; }
  [[nodiscard]] const TileBounds& bounds() const { return _bounds; }
  [[nodiscard]] double animationClock() const { return _clock; }
  [[nodiscard]] int waterFrame() const;
  [[nodiscard]] std::int32_t liveDoorGid(std::int64_t x, std::int64_t y, std::int32_t mapGid) const;
  [[nodiscard]] FloorRuntimePool& pool() { return _pool; }
  [[nodiscard]] std::size_t lowerFloorCount() const { return _lower.size(); }
  // The floor seen at a depth (1 the nearest), its look and whether the
  // shown floor opens onto a tile of it now; none or false past the last.
  [[nodiscard]] const sim::CachedFloorMap* lowerFloorMap(std::size_t depth) const;
  [[nodiscard]] std::optional<std::int64_t> lowerFloorId(std::size_t depth) const;
  [[nodiscard]] LowerFloorVisualStyle lowerFloorStyle(std::size_t depth) const;
  [[nodiscard]] bool revealsLowerFloorAt(std::size_t depth, std::int32_t x, std::int32_t y) const;
  // Whether the shown floor opens onto any tile of that depth the pixel
  // rectangle touches.
  [[nodiscard]] bool revealsLowerFloorWithin(std::size_t depth, const engine::Rect& area) const;
  // Advanced whenever the floors seen below are bound anew.
  [[nodiscard]] std::uint64_t lowerFloorsRevision() const { return _lowerRevision; }
  // Reflections in water and its ripples; on unless switched off.
  void setWaterEffects(bool on) { _waterEffects = on; }
  [[nodiscard]] bool waterEffects() const { return _waterEffects; }
  // The heat haze over hot floors; on unless switched off.
  void setHeatHaze(bool on) { _heatHazeOn = on; }
  [[nodiscard]] bool heatHaze() const { return _heatHazeOn; }
  // The static overlay chunks of the view (what stands over the actors),
  // kept in screen pixels like the ground.
  void renderOverlayChunks(engine::Canvas& canvas);
  // What the ground's kept picture shows.
  [[nodiscard]] std::uint64_t groundSignature() const;
  // The same but for the water's frame.
  [[nodiscard]] std::uint64_t groundBaseSignature() const;
  // Whether the view reaches past the map's edge, where the sea is drawn.
  [[nodiscard]] bool seaShows() const;
  // Where only the water's frame turned since the last frame, draws the
  // turning tiles again into the ground's kept picture under `device`
  // instead of letting the whole ground be drawn anew.
  void patchGroundWater(const engine::Affine& device);
  // True when renderSurface would draw nothing over the ground in view.
  [[nodiscard]] bool surfaceIsGroundAlone();

  // Tests look inside through these.
  [[nodiscard]] std::size_t revealedTileCount(std::size_t depth) const;
  [[nodiscard]] std::optional<std::int32_t> seaGid() const { return _seaGid; }
  [[nodiscard]] std::size_t lowerPictureCount() const;
  [[nodiscard]] int lastReflections() const { return _reflections; }
  // The strips of water moved aside by the last render.
  [[nodiscard]] int lastWobble() const { return _wobbled; }
  // The glints and sparkles drawn by the last render.
  [[nodiscard]] int lastShimmer() const { return _shimmer; }
  // The rectangles of deep tint laid over the open sea by the last render.
  [[nodiscard]] int lastDeepSeaRects() const { return _deepSeaRects; }
  // The bands of heat haze the last render drew (0 when the air was still).
  [[nodiscard]] int lastHazeBands() const { return _hazeBands; }
  // The sea and ground of the view kept in screen pixels (tests and benchmarks).
  [[nodiscard]] engine::DevicePicture& groundPicture() { return _groundPicture; }
  [[nodiscard]] engine::DevicePicture& overlayPicture() { return _overlayPicture; }

 private:
  struct LowerFloor {
    std::int64_t floorId = 0;
    const sim::CachedFloorMap* map = nullptr;
    std::unique_ptr<StaticMapChunkCache> chunks;
    std::shared_ptr<const TileMask> mask;
    LowerFloorVisualStyle style;
  };
  void bindLowerFloors();
  void computeRevealMasks();
  void currentView(std::optional<engine::Rect>& view, double& zoom);
  void prefetchOne();
  int warmCaches(int budget);
  void onObstacleTileChanged(std::int32_t x, std::int32_t y, std::int32_t oldValue, std::int32_t value);
  bool renderThroughHaze(engine::Canvas& canvas);
  // The haze's bands cut from the ground's kept picture but over the rows
  // that hold water, items or reflections, which are cut from the haze's
  // picture made on those rows alone; false, with nothing drawn, where it
  // cannot be.
  bool renderThroughHazeRows(engine::Canvas& canvas, const engine::Rect& covered, const HeatHaze::Filter& haze, int w,
                             int h);
  // What the surface draws over the ground: the water's reflections,
  // ripples and light, and the items lying on the floor.
  void renderOverGround(engine::Canvas& canvas);
  void renderSurface(engine::Canvas& canvas);
  // The sea around the map and the ground and water chunks.
  void renderGround(engine::Canvas& canvas, int frame);
  void renderWobble(engine::Canvas& canvas, const std::vector<ReflectedBody>& bodies);

  std::shared_ptr<const TileSet> _tiles;
  engine::RasterBackend& _raster;
  const sim::TileCollision& _collision;
  GameMapSources _sources;
  FloorRuntimePool _pool;
  ClientFloorRuntime* _runtime = nullptr;
  std::int64_t _boundFloor = 0;
  const sim::CachedFloorMap* _boundMap = nullptr;
  std::vector<LowerFloor> _lower;
  std::uint64_t _lowerRevision = 0;
  std::optional<std::int32_t> _seaGid;
  TileBounds _bounds;
  std::optional<TileBounds> _maskBounds;
  std::optional<engine::Rect> _view;
  double _zoom = 1;
  double _clock = 0;
  std::vector<std::int64_t> _prefetch;
  bool _waterEffects = true;
  bool _heatHazeOn = true;
  int _reflections = 0;
  int _shimmer = 0;
  int _wobbled = 0;
  WaterWobble _wobble;
  int _deepSeaRects = 0;
  engine::DevicePicture _groundPicture;
  // What the ground's kept picture was last asked to show.
  struct GroundLook {
    std::uint64_t base = 0;
    std::uint64_t signature = 0;
    int frame = 0;
  };
  std::optional<GroundLook> _groundLook;
  engine::DevicePicture _overlayPicture;
  int _hazeBands = 0;
  HeatHazePicture _hazePicture;
  // The haze picture's rows that hold more than the ground, a flag a row.
  std::vector<std::uint8_t> _hazeRowsOver;
  std::vector<HeatHaze::Span> _hazeColumnsOver;
  WaterGlintMasks _glintMasks;
  bool _warmPending = true;
  int _warmBudget = kWarmBudget;
  std::optional<TileBounds> _lastWarmBounds;
  int _lastWarmRows = 0;
  sim::TileMatrix _emptyGrid{sim::TileRow{}};
};

}  // namespace quill::client
