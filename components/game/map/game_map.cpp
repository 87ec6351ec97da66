#include "components/game/map/game_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "components/game/lighting/heat_haze.h"
#include "components/game/map/floor_map_assets.h"
#include "components/game/map/lower_floor_style.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_manager.h"
#include "dungeon/outdoor_tiles.h"
#include "engine/cache/images.h"
#include "engine/camera/camera_component.h"
#include "engine/game/quarry.h"
#include "engine/game/quarry_game.h"
#include "engine/qt/qpainter_canvas.h"
#include "sim/map/floor_map.h"
#include "sim/map/floor_stacks.h"

namespace quill::client {
namespace {

engine::Paint gameMapTilePaint() {
  engine::Paint p;
  p.isAntiAlias = false;
  p.filterQuality = engine::FilterQuality::none;
  p.color = engine::Color::white();
  return p;
}

void gameMapDrawTile(engine::Canvas& canvas, const engine::Sprite& s, std::int64_t x, std::int64_t y, double zoom,
              const engine::Paint& paint) {
  const TileRect r = mapTileDest(x, y, zoom);
  canvas.drawImageRect(*s.image(), s.src(), engine::Rect::fromLTWH(r.left, r.top, r.size, r.size), paint);
}

// The base gid of the blob sheet a water gid belongs to.
std::optional<std::int32_t> waterSheetBase(std::int32_t g) {
  if (g >= 5800 && g <= 5854) return 5800;
  if (sim::OutdoorTiles::isRedWaterGid(g)) return 6960;
  if (sim::VozavuzovoTiles::isBogWater(g)) return 13185;
  if (sim::OutdoorTiles::isDeepSeaGid(g)) return 6680;
  return std::nullopt;
}

// The sea around a map: the interior cell of the water that holds most of
// its border, when water holds most of it.
std::optional<std::int32_t> seaGidOf(const sim::CachedFloorMap& map) {
  const sim::TileMatrix* water = map.layer("water");
  if (water == nullptr || map.width < 2 || map.height < 2) return std::nullopt;
  std::map<std::int32_t, int> counts;
  int border = 0;
  const auto visit = [&](std::int32_t x, std::int32_t y) {
    ++border;
    if (const auto base = waterSheetBase(sim::gidAt(water, x, y))) ++counts[*base];
  };
  for (std::int32_t x = 0; x < map.width; ++x) {
    visit(x, 0);
    visit(x, map.height - 1);
  }
  for (std::int32_t y = 1; y + 1 < map.height; ++y) {
    visit(0, y);
    visit(map.width - 1, y);
  }
  std::optional<std::int32_t> best;
  int bestCount = 0;
  for (const auto& [base, n] : counts) {
    if (n > bestCount) {
      best = base;
      bestCount = n;
    }
  }
  if (!best || bestCount * 2 <= border) return std::nullopt;
  return *best + 12;
}

}  // namespace

GameMap::GameMap(std::shared_ptr<const TileSet> tiles, engine::RasterBackend& raster,
                 const sim::TileCollision& collision, GameMapSources sources)
    : engine::Component(kPriority),
      _tiles(std::move(tiles)),
      _raster(raster),
      _collision(collision),
      _sources(std::move(sources)),
      _pool(*_tiles, raster, collision),
      _glintMasks(WaterShimmer::masksFrom(*_tiles)) {}

GameMap::~GameMap() {
  for (LowerFloor& l : _lower) {
    if (l.chunks) l.chunks->dispose();
  }
}

std::shared_ptr<const sim::CachedFloorMap> GameMap::loadCacheEntry(const std::string& name) {
  return FloorMapAssets::load(name);
}

std::size_t GameMap::preloadAssets(const std::vector<std::string>& names) {
  return FloorMapAssets::preload(names);
}

bool GameMap::cachedMapTileIsNonPvp(const std::string& name, std::int64_t x, std::int64_t y) {
  return cachedMapTileIsNonPvp(FloorMapAssets::find(name).get(), x, y);
}

bool GameMap::patchCachedItemsTile(sim::CachedFloorMap& map, std::int64_t x, std::int64_t y, std::int32_t value) {
  return FloorMapAssets::patchItemsGrid(map, x, y, value);
}

bool GameMap::patchCachedItemsTile(const std::string& name, std::int64_t x, std::int64_t y, std::int32_t value) {
  return FloorMapAssets::patchItemsTile(name, x, y, value);
}

bool GameMap::cachedMapTileIsNonPvp(const sim::CachedFloorMap* map, std::int64_t x, std::int64_t y) {
  // No layer reaches past an int's range.
  if (map == nullptr || x < 0 || y < 0 || x > INT32_MAX || y > INT32_MAX) return false;
  return sim::WorldTiles::layersMarkNonPvp(map->layers, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

int GameMap::waterFrame() const {
  return sim::WaterAnimation::frameAt(_clock);
}

std::int32_t GameMap::liveDoorGid(std::int64_t x, std::int64_t y, std::int32_t mapGid) const {
  if (!_sources.doorGidAt) return mapGid;
  const std::int32_t live = _sources.doorGidAt(_boundFloor, x, y);
  return live != 0 ? live : mapGid;
}

void GameMap::syncFloor(bool waitForWorker) {
  if (!_sources.floorId || !_sources.mapFor) return;
  const std::int64_t f = _sources.floorId();
  const sim::CachedFloorMap* map = _sources.mapFor(f);
  if (map == nullptr) {
    _runtime = nullptr;
    _boundMap = nullptr;
    return;
  }
  // A runtime the pool released is never touched again.
  if (_runtime != nullptr && _pool.active() != _runtime) _runtime = nullptr;
  if (_runtime != nullptr && f == _boundFloor && map == _boundMap) return;
  // Built on a worker: bound once it is done, waited for only when asked.
  if (!waitForWorker && _pool.preparing(f)) {
    (void)_pool.collect();
    if (_pool.preparing(f)) return;
  }
  std::vector<std::int64_t> neighbours;
  if (_sources.neighbourFloorIds) neighbours = _sources.neighbourFloorIds(f);
  _runtime = &_pool.acquire(f, *map, neighbours);
  _prefetch.assign(neighbours.rbegin(), neighbours.rend());
  _boundFloor = f;
  _boundMap = map;
  _seaGid = seaGidOf(*map);
  _warmPending = true;
  _lastWarmBounds.reset();
  bindLowerFloors();
}

bool GameMap::prepareInBackground(std::int64_t floorId) {
  if (!_sources.mapFor) return true;
  const sim::CachedFloorMap* map = _sources.mapFor(floorId);
  if (map == nullptr) return true;
  if (const ClientFloorRuntime* held = _pool.find(floorId); held != nullptr && held->map == map) return true;
  _pool.prefetchInBackground(floorId, *map);
  // No worker to be had: the floor is built when it is bound.
  return !_pool.preparing(floorId);
}

bool GameMap::readyToShow(std::int64_t floorId) const {
  return runtime() != nullptr && _boundFloor == floorId && !_warmPending;
}

void GameMap::bindLowerFloors() {
  // The old floors' pictures go at once: a new set of floors below replaces them.
  for (LowerFloor& l : _lower) {
    if (l.chunks) l.chunks->dispose();
  }
  _lower.clear();
  _maskBounds.reset();
  ++_lowerRevision;
  if (!_sources.lowerFloorIds) return;
  for (const std::int64_t id : _sources.lowerFloorIds(_boundFloor)) {
    if (_lower.size() >= kMaxLowerFloors) break;
    const sim::CachedFloorMap* m = _sources.mapFor(id);
    if (m == nullptr) continue;
    LowerFloor l;
    l.floorId = id;
    l.map = m;
    l.chunks = std::make_unique<StaticMapChunkCache>(
        m->layer("ground"), m->layer("water"), *_tiles, m->width, m->height, _raster,
        std::vector<const sim::TileMatrix*>{m->layer("obstacles"), m->layer("items"), m->layer("overlay")});
    // Each floor further down is more veiled, so depth reads at a glance.
    const int depth = static_cast<int>(_lower.size()) + 1;
    const LowerFloorFlags flags = lowerFloorFlagsFor(_boundFloor, id);
    const LowerFloorVisualStyle style =
        lowerFloorVisualStyleFor(depth, flags.lowerUnderground, flags.lowerUnderwater, flags.viewerOnSurface);
    if (style.opacity > 0.001) {
      l.chunks->setTint(engine::Color::fromArgb32(style.tint).withAlpha(style.opacity));
    }
    l.style = style;
    _lower.push_back(std::move(l));
  }
}

void GameMap::computeRevealMasks() {
  if (_lower.empty() || _boundMap == nullptr) return;
  if (_maskBounds && *_maskBounds == _bounds) return;
  _maskBounds = _bounds;
  std::vector<TileMask> masks(_lower.size());
  const sim::TileMatrix* top = _boundMap->layer("obstacles");
  // What the bound floor placed over a tile (a chest, a door as it stands)
  // hides or opens it; the client's own walk markers are no holes.
  const sim::TileMatrix* placed = _runtime != nullptr ? _runtime->grid("obstacles") : nullptr;
  std::vector<std::int32_t> groundStack(_lower.size() + 1);
  std::vector<std::int32_t> obstacleStack(_lower.size() + 1);
  for (std::int32_t y = _bounds.startY; y < _bounds.endY; ++y) {
    for (std::int32_t x = _bounds.startX; x < _bounds.endX; ++x) {
      groundStack[0] = sim::gidAt(_boundMap->layer("ground"), x, y);
      const std::int32_t own = sim::gidAt(placed, x, y);
      obstacleStack[0] = own > 0 ? own : sim::gidAt(top, x, y);
      for (std::size_t d = 0; d < _lower.size(); ++d) {
        groundStack[d + 1] = sim::gidAt(_lower[d].map->layer("ground"), x, y);
        obstacleStack[d + 1] = sim::gidAt(_lower[d].map->layer("obstacles"), x, y);
      }
      for (const std::int64_t d :
           sim::FloorStacks::floorCompositeOrder(obstacleStack[0], groundStack, _lower.size(), obstacleStack)) {
        if (d >= 1 && static_cast<std::size_t>(d) <= _lower.size())
          masks[static_cast<std::size_t>(d - 1)].insert({x, y});
      }
    }
  }
  // A new mask object for every change: the caches key masked pictures by it.
  for (std::size_t d = 0; d < _lower.size(); ++d) {
    if (!_lower[d].mask || *_lower[d].mask != masks[d]) {
      _lower[d].mask = masks[d].empty() ? nullptr : std::make_shared<const TileMask>(std::move(masks[d]));
    }
  }
}

std::size_t GameMap::revealedTileCount(std::size_t depth) const {
  if (depth < 1 || depth > _lower.size() || !_lower[depth - 1].mask) return 0;
  return _lower[depth - 1].mask->size();
}

const sim::CachedFloorMap* GameMap::lowerFloorMap(std::size_t depth) const {
  return depth >= 1 && depth <= _lower.size() ? _lower[depth - 1].map : nullptr;
}

std::optional<std::int64_t> GameMap::lowerFloorId(std::size_t depth) const {
  if (depth < 1 || depth > _lower.size()) return std::nullopt;
  return _lower[depth - 1].floorId;
}

LowerFloorVisualStyle GameMap::lowerFloorStyle(std::size_t depth) const {
  return depth >= 1 && depth <= _lower.size() ? _lower[depth - 1].style : LowerFloorVisualStyle{};
}

bool GameMap::revealsLowerFloorAt(std::size_t depth, std::int32_t x, std::int32_t y) const {
  if (depth < 1 || depth > _lower.size()) return false;
  const std::shared_ptr<const TileMask>& mask = _lower[depth - 1].mask;
  return mask != nullptr && mask->contains({x, y});
}

bool GameMap::revealsLowerFloorWithin(std::size_t depth, const engine::Rect& area) const {
  if (depth < 1 || depth > _lower.size()) return false;
  const std::shared_ptr<const TileMask>& mask = _lower[depth - 1].mask;
  return mask != nullptr && sim::FloorStacks::seeThroughTilesOverlapRect(*mask, area.left, area.top, area.right,
                                                                          area.bottom);
}

std::size_t GameMap::lowerPictureCount() const {
  std::size_t n = 0;
  for (const LowerFloor& l : _lower) n += l.chunks ? l.chunks->pictureCount() : 0;
  return n;
}

void GameMap::currentView(std::optional<engine::Rect>& view, double& zoom) {
  engine::QuarryGame* game = findGame();
  if (game == nullptr) {
    view.reset();
    zoom = 1;
    return;
  }
  view = game->camera().visibleWorldRect();
  zoom = game->camera().viewfinder().zoom();
}

void GameMap::prepareForRender(const std::optional<engine::Rect>& view, double zoom) {
  _view = view;
  _zoom = zoom;
  if (runtime() == nullptr || _boundMap == nullptr) return;
  if (!sameMapChunkZoom(_runtime->chunkZoom, zoom)) {
    // Pictures are in world pixels, but a zoom change is where a floor's
    // pictures are renewed, as a new floor's are.
    _runtime->releaseRenderCaches();
    for (LowerFloor& l : _lower) l.chunks->clear();
    _runtime->chunkZoom = zoom;
  }
  _bounds = visibleTileBounds(view, _boundMap->width, _boundMap->height);
  computeRevealMasks();
  if (_warmPending || !_lastWarmBounds || *_lastWarmBounds != _bounds) {
    const int chunks = warmCaches(_warmBudget);
    _lastWarmBounds = _bounds;
    // Rows visited count as work, so a floor with obstacles warms while in view
    // moves; the chunks are what must finish.
    _warmPending = chunks > 0;
  }
}

int GameMap::warmCaches(int budget) {
  if (budget < 1 || _runtime == nullptr) return 0;
  StaticMapChunkCache::Options ground{.tileMask = nullptr, .waterFrame = waterFrame()};
  const int g = _runtime->groundChunks ? _runtime->groundChunks->warmVisible(budget, _bounds, ground) : 0;
  const int r = _runtime->obstacleRows ? _runtime->obstacleRows->warmVisible(budget - g, _bounds) : 0;
  const int o =
      _runtime->overlayChunks ? _runtime->overlayChunks->warmVisible(std::max(0, budget - g - r), _bounds, {}) : 0;
  for (LowerFloor& l : _lower) {
    if (l.mask) l.chunks->warmVisible(1, _bounds, {.tileMask = l.mask});
  }
  _lastWarmRows = r;
  return g + o;
}

int GameMap::prewarmAroundTile(std::int32_t x, std::int32_t y, double zoom) {
  if (runtime() == nullptr || _boundMap == nullptr) return 0;
  const engine::Rect around = engine::Rect::fromLTWH((x - 20) * 16.0, (y - 20) * 16.0, 656, 656);
  const std::optional<engine::Rect> keptView = _view;
  // The warm runs over the landing's rectangle; the next frame's
  // preparation takes the camera's view again.
  prepareForRender(around, zoom);
  const int chunks = warmCaches(48);
  const int total = chunks + _lastWarmRows;
  _view = keptView;
  _warmPending = true;
  return total;
}

int GameMap::prewarmView() {
  std::optional<engine::Rect> view;
  double zoom = 1;
  currentView(view, zoom);
  if (!view) return -1;
  if (runtime() == nullptr || _boundMap == nullptr) return 0;
  prepareForRender(view, zoom);
  const int chunks = warmCaches(48);
  _warmPending = true;
  return chunks + _lastWarmRows;
}

MapLayer GameMap::getMapLayer(std::string_view name) {
  ClientFloorRuntime* rt = runtime();
  if (rt != nullptr && name == "obstacles" && rt->obstacles) {
    MapLayer layer = *rt->obstacles;
    // The runtime renews its own rows; the map what it shows of the tile.
    MapLayer::TileChanged own = rt->obstacles->onTileChanged;
    MapLayer::TileChanged mine = obstacleTileChangedHandler();
    layer.onTileChanged = [own, mine](std::int32_t tx, std::int32_t ty, std::int32_t before, std::int32_t after) {
      if (own) own(tx, ty, before, after);
      mine(tx, ty, before, after);
    };
    return layer;
  }
  if (rt != nullptr) {
    const auto it = rt->grids.find(name);
    if (it != rt->grids.end()) return MapLayer(&it->second, &_collision);
  }
  _emptyGrid.assign(1, sim::TileRow{});
  return MapLayer(&_emptyGrid, &_collision);
}

bool GameMap::removeItem(GroundItem& item) {
  item.onTheGround = false;
  ClientFloorRuntime* rt = runtime();
  if (rt == nullptr || rt->grid("items") == nullptr) return false;
  MapLayer items = getMapLayer("items");
  const GridPosition tile = GridPosition::fromAbs(item.position);
  if (const std::optional<std::int32_t> held = items.tryValueAt(tile.x, tile.y); held && *held == item.classId) {
    items.write(tile);
  }
  return true;
}

MapLayer::TileChanged GameMap::obstacleTileChangedHandler() {
  return [this](std::int32_t x, std::int32_t y, std::int32_t before, std::int32_t after) {
    onObstacleTileChanged(x, y, before, after);
  };
}

void GameMap::onObstacleTileChanged(std::int32_t x, std::int32_t y, std::int32_t oldValue, std::int32_t value) {
  (void)x;
  (void)y;
  // The row pictures themselves are the runtime's to renew; the map warms
  // again so the renewed row is recorded ahead of the frame that needs it.
  if (StaticObstacleRowCache::isCacheable(oldValue) || StaticObstacleRowCache::isCacheable(value)) {
    _warmPending = true;
  }
  if (sim::FloorStacks::isSeeThroughObstacle(oldValue) != sim::FloorStacks::isSeeThroughObstacle(value)) {
    _maskBounds.reset();
    _warmPending = true;
  }
}

void GameMap::prefetchOne() {
  // What the workers finished joins the pool; the next floor is begun.
  (void)_pool.collect();
  while (!_prefetch.empty()) {
    const std::int64_t id = _prefetch.back();
    _prefetch.pop_back();
    if (id == _boundFloor || _pool.holds(id) || _pool.preparing(id)) continue;
    if (const sim::CachedFloorMap* m = _sources.mapFor(id)) {
      _pool.prefetchInBackground(id, *m);
      return;
    }
  }
}

void GameMap::update(double dt) {
  if (std::isfinite(dt) && dt > 0) _clock = std::fmod(_clock + dt, 3600.0);
  const std::int64_t before = _boundFloor;
  syncFloor();
  // Not in the frame that changed the floor: that one records its pictures.
  if (_boundFloor == before) prefetchOne();
  // The floor on view still building: the one bound so far is not warmed
  // for a view it is no longer drawn in.
  if (_sources.floorId && _sources.floorId() != _boundFloor && _pool.preparing(_sources.floorId())) return;
  std::optional<engine::Rect> view;
  double zoom = 1;
  currentView(view, zoom);
  prepareForRender(view, zoom);
}

namespace {

std::uint64_t mixSignature(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}

// What a kept picture of chunks of the view shows: the floor, the chunks'
// pictures and the tiles in view.
std::uint64_t chunksSignature(std::int64_t floor, const StaticMapChunkCache* chunks, const TileBounds& bounds) {
  std::uint64_t signature = mixSignature(0, static_cast<std::uint64_t>(floor));
  signature = mixSignature(signature, reinterpret_cast<std::uintptr_t>(chunks));
  signature = mixSignature(signature, chunks != nullptr ? chunks->revision() : 0);
  for (const std::int32_t v : {bounds.startX, bounds.startY, bounds.endX, bounds.endY})
    signature = mixSignature(signature, static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
  return signature;
}

// The tiles renderGround lays the sea on for `view`, the map's among them.
struct SeaSpan {
  std::int64_t x0, y0, x1, y1;
};
SeaSpan seaSpan(const engine::Rect& view) {
  return SeaSpan{static_cast<std::int64_t>(std::floor(view.left / 16)) - 1,
                 static_cast<std::int64_t>(std::floor(view.top / 16)) - 1,
                 static_cast<std::int64_t>(std::ceil(view.right / 16)) + 1,
                 static_cast<std::int64_t>(std::ceil(view.bottom / 16)) + 1};
}

// Whether any of those tiles lies off the map, where the sea is drawn.
bool seaTilesIn(const engine::Rect& view, std::int64_t width, std::int64_t height) {
  const SeaSpan s = seaSpan(view);
  return s.x0 < 0 || s.y0 < 0 || s.x1 > width || s.y1 > height;
}

// How many world pixels of the heat haze's margin its picture leaves out
// on each side at `scale` image pixels a world pixel: even, so the bands
// keep their rows, and whole image pixels, so the picture keeps its grid;
// at least HeatHaze::kReach world pixels are kept.
double hazeMarginTrim(double scale) {
  for (double trim = std::floor((HeatHaze::kMargin - HeatHaze::kReach) / 2) * 2; trim > 0; trim -= 2) {
    const double pixels = trim * scale;
    if (std::fabs(pixels - std::round(pixels)) < 1e-9) return trim;
  }
  return 0;
}

}  // namespace

void GameMap::renderWobble(engine::Canvas& canvas, const std::vector<ReflectedBody>& bodies) {
  const sim::TileMatrix* water = _boundMap->layer("water");
  if (water == nullptr || !_runtime->groundChunks) return;
  const std::optional<engine::Rect> region = _wobble.collect(_bounds, water, _clock);
  if (!region) return;
  // Whole tiles, so the picture is cut from the chunks at tile edges.
  const auto tx0 = static_cast<std::int32_t>(std::floor(region->left / 16));
  const auto ty0 = static_cast<std::int32_t>(std::floor(region->top / 16));
  const auto tx1 = static_cast<std::int32_t>(std::ceil(region->right / 16));
  const auto ty1 = static_cast<std::int32_t>(std::ceil(region->bottom / 16));
  const engine::Rect covered = engine::Rect::fromLTRB(tx0 * 16.0, ty0 * 16.0, tx1 * 16.0, ty1 * 16.0);
  // At device resolution, so the moved reflections stay as sharp as the rest.
  const double ratio = engine::Quarry::devicePixelRatio();
  const double s = std::max(0.01, (ratio > 0 ? ratio : 1.0) * _zoom);
  const int w = static_cast<int>(std::ceil(covered.width() * s));
  const int h = static_cast<int>(std::ceil(covered.height() * s));
  const int frame = waterFrame();
  engine::ImageFuture picture = _raster.rasterize(w, h, [&](engine::Canvas& c) {
    c.scale(s, s);
    c.translate(-covered.left, -covered.top);
    _runtime->groundChunks->renderVisible(c, TileBounds{tx0, ty0, tx1, ty1},
                                          {.tileMask = nullptr, .waterFrame = frame});
    if (!bodies.empty()) (void)WaterReflections::render(c, bodies, water);
  });
  // The raster backends settle at once; a frame whose picture failed keeps its water still.
  if (!picture.isDone() || picture.hasError() || picture.value() == nullptr) return;
  _wobbled = _wobble.draw(canvas, *picture.value(), covered, s);
}

void GameMap::render(engine::Canvas& canvas) {
  if (runtime() == nullptr || _boundMap == nullptr) return;
  // Floors below, deepest first, each only through its own holes.
  for (std::size_t d = _lower.size(); d >= 1; --d) {
    LowerFloor& l = _lower[d - 1];
    if (!l.mask) continue;
    l.chunks->renderVisible(canvas, _bounds, {.tileMask = l.mask});
    if (_sources.lowerFloorGhosts) _sources.lowerFloorGhosts(canvas, d);
  }
  _hazeBands = 0;
  if (renderThroughHaze(canvas)) return;
  renderSurface(canvas);
}

bool GameMap::renderThroughHaze(engine::Canvas& canvas) {
  if (!_view || !_heatHazeOn || !_sources.heatHaze) return false;
  const double ratio = engine::Quarry::devicePixelRatio();
  const double s = std::max(0.01, (ratio > 0 ? ratio : 1.0) * _zoom);
  const std::optional<HeatHaze::Filter> haze = HeatHaze::filter(_sources.heatHaze(), s, _clock);
  if (!haze) return false;
  // The view and a margin, so the bands moved aside never open its edges.
  // The bands start from the margin's top, and the picture's pixels lie on
  // its corner; of the margin the picture keeps only the few world pixels a
  // band moves aside, cutting an even number of world pixels that is whole
  // image pixels too, so the bands and pixels fall where they did (about a
  // quarter fewer pixels a frame to clear, draw and copy at the usual zoom).
  const double trim = hazeMarginTrim(s);
  const engine::Rect covered = engine::Rect::fromLTRB(
      std::floor(_view->left - HeatHaze::kMargin) + trim, std::floor(_view->top - HeatHaze::kMargin) + trim,
      std::ceil(_view->right + HeatHaze::kMargin) - trim, std::ceil(_view->bottom + HeatHaze::kMargin) - trim);
  const double w = std::ceil(covered.width() * s);
  const double h = std::ceil(covered.height() * s);
  // A view too large for one picture is drawn still.
  if (!(w > 0 && h > 0) || w > kMaxHazePixels || h > kMaxHazePixels) return false;
  // The ground's kept picture, on the haze picture's pixels, takes the
  // water's turn before its bands are cut from it.
  patchGroundWater(HeatHaze::pictureTransform(covered, s));
  // Where the picture would hold the ground's kept picture alone, its bands
  // are cut from that one: no picture of the view to clear and copy.
  if (surfaceIsGroundAlone()) {
    const bool opaque =
        _groundPicture.opaqueKeptFor(HeatHaze::pictureTransform(covered, s), *_view, groundSignature()).has_value();
    if (const std::optional<engine::DevicePicture::Kept> kept = _groundPicture.keptFor(
            HeatHaze::pictureTransform(covered, s), *_view, groundSignature())) {
      if (const std::optional<int> bands =
              HeatHaze::drawInside(canvas, *kept->picture, kept->x, kept->y, static_cast<int>(w), static_cast<int>(h),
                                   covered, *haze, HeatHaze::Over{.innerOpaque = opaque})) {
        _reflections = 0;
        _wobbled = 0;
        _shimmer = 0;
        _hazeBands = *bands;
        return true;
      }
    }
  }
  // Elsewhere the bands over the rows that hold water or items are cut from
  // the picture, made on those rows alone; the others from the ground's.
  if (renderThroughHazeRows(canvas, covered, *haze, static_cast<int>(w), static_cast<int>(h))) return true;
  // The picture is kept from frame to frame; where the ground's kept
  // picture will be copied over part of it, only the rest is cleared.
  const std::optional<engine::DevicePicture::Kept> ground =
      _groundPicture.opaqueKeptFor(HeatHaze::pictureTransform(covered, s), *_view, groundSignature());
  const engine::Image* picture =
      _hazePicture.paint(static_cast<int>(w), static_cast<int>(h), ground, [&](engine::Canvas& c) {
        c.scale(s, s);
        c.translate(-covered.left, -covered.top);
        renderSurface(c);
      });
  if (picture == nullptr) return false;
  _hazeBands = HeatHaze::draw(canvas, *picture, covered, *haze);
  return true;
}

bool GameMap::renderThroughHazeRows(engine::Canvas& canvas, const engine::Rect& covered, const HeatHaze::Filter& haze,
                                    int w, int h) {
  if (!HeatHaze::cutsOnDevice(canvas, haze)) return false;
  const double s = haze.pixelScale;
  const engine::Affine device = HeatHaze::pictureTransform(covered, s);
  std::vector<std::uint8_t>& rows = _hazeRowsOver;
  rows.assign(static_cast<std::size_t>(h), 0);
  std::vector<HeatHaze::Span>& columns = _hazeColumnsOver;
  columns.assign(static_cast<std::size_t>(h), HeatHaze::Span{std::numeric_limits<int>::max(), 0});
  // World rows [top, bottom) and columns [left, right), and a little past
  // them (a tile is laid half a screen pixel over its own square), as the
  // picture's.
  const double past = 1 + 0.51 / std::max(0.01, _zoom);
  const auto mark = [&](double top, double bottom, double left, double right) {
    const double from = std::floor((top - past - covered.top) * s);
    const double to = std::ceil((bottom + past - covered.top) * s);
    const int a = static_cast<int>(std::clamp(from, 0.0, static_cast<double>(h)));
    const int b = static_cast<int>(std::clamp(to, 0.0, static_cast<double>(h)));
    const int l = static_cast<int>(std::clamp(std::floor((left - past - covered.left) * s), 0.0, static_cast<double>(w)));
    const int r = static_cast<int>(std::clamp(std::ceil((right + past - covered.left) * s), 0.0, static_cast<double>(w)));
    for (int y = a; y < b; ++y) {
      rows[static_cast<std::size_t>(y)] = 1;
      HeatHaze::Span& c = columns[static_cast<std::size_t>(y)];
      c.from = std::min(c.from, l);
      c.to = std::max(c.to, r);
    }
  };
  // A tile of water or an item, and what the water lays over it (its
  // glints, its ripples cut a pixel aside), a tile either way to spare.
  const sim::TileMatrix* water = _boundMap->layer("water");
  const sim::TileMatrix* items = _runtime->grid("items");
  for (std::int32_t y = _bounds.startY; y < _bounds.endY; ++y) {
    std::optional<std::int32_t> first;
    std::int32_t last = 0;
    for (std::int32_t x = _bounds.startX; x < _bounds.endX; ++x) {
      if ((water != nullptr && sim::gidAt(water, x, y) > 0) || (items != nullptr && sim::gidAt(items, x, y) > 0)) {
        if (!first) first = x;
        last = x;
      }
    }
    if (first) mark(16.0 * y, 16.0 * (y + 1), 16.0 * (*first - 1), 16.0 * (last + 2));
  }
  // A body's reflection is laid over the tiles below its feet (the water's
  // own rows, and the land's within its layer, erased), a tile past its
  // sides, and a tile more to spare.
  if (_waterEffects && water != nullptr && _sources.bodies) {
    for (const ReflectedBody& b : _sources.bodies(*_view)) {
      if (b.component == nullptr || WaterReflections::waterTilesUnder(b.body, *water).empty()) continue;
      const double height = b.body.bottom - b.body.top;
      mark(std::floor(b.body.bottom / 16) * 16, (std::floor((b.body.bottom + height + 15) / 16) + 1) * 16,
           (std::floor(b.body.left / 16) - 2) * 16, (std::floor((b.body.right + 15) / 16) + 2) * 16);
    }
  }
  HeatHaze::widenToBands(rows, columns, covered, haze);
  // Every row over the ground, all of its width: the whole picture is as cheap.
  bool everywhere = true;
  for (std::size_t y = 0; y < rows.size() && everywhere; ++y) {
    everywhere = rows[y] && columns[y].from <= 0 && columns[y].to >= w;
  }
  if (everywhere) return false;
  const bool opaque = _groundPicture.opaqueKeptFor(device, *_view, groundSignature()).has_value();
  const std::optional<engine::DevicePicture::Kept> kept = _groundPicture.keptFor(device, *_view, groundSignature());
  if (!kept) return false;
  const engine::Image* picture = _hazePicture.paintRows(w, h, *kept, rows, columns, [&](engine::Canvas& c) {
    c.scale(s, s);
    c.translate(-covered.left, -covered.top);
    renderOverGround(c);
  });
  if (picture == nullptr) return false;
  const std::optional<int> bands =
      HeatHaze::drawInside(canvas, *kept->picture, kept->x, kept->y, w, h, covered, haze,
                           HeatHaze::Over{.picture = picture, .rows = &rows, .innerOpaque = opaque, .columns = &columns});
  if (!bands) return false;
  _hazeBands = *bands;
  return true;
}

void GameMap::renderGround(engine::Canvas& canvas, int frame) {
  const engine::Paint paint = gameMapTilePaint();
  _deepSeaRects = 0;
  if (_seaGid && _view) {
    const engine::Sprite* sea = _tiles->waterSprite(*_seaGid, frame);
    if (sea != nullptr) {
      const auto [x0, y0, x1, y1] = seaSpan(*_view);
      for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
          if (x >= 0 && y >= 0 && x < _boundMap->width && y < _boundMap->height) continue;
          gameMapDrawTile(canvas, *sea, x, y, _zoom, paint);
        }
      }
      // Open sea beyond the map is deep water: darker than the shallows the
      // map's own water starts with.
      if (sim::WaterAnimation::isAnimated(*_seaGid)) {
        engine::Paint deep;
        deep.isAntiAlias = false;
        deep.color = engine::Color{0, 0, 0, 0.26f};
        const double left = x0 * 16.0;
        const double right = x1 * 16.0;
        const double mapW = _boundMap->width * 16.0;
        const double mapH = _boundMap->height * 16.0;
        const double top = std::max(0.0, y0 * 16.0);
        const double bottom = std::min(mapH, y1 * 16.0);
        const auto fill = [&](double l, double t, double r, double b) {
          if (r <= l || b <= t) return;
          canvas.drawRect(engine::Rect::fromLTRB(l, t, r, b), deep);
          ++_deepSeaRects;
        };
        fill(left, y0 * 16.0, right, std::min(0.0, y1 * 16.0));
        fill(left, std::max(mapH, y0 * 16.0), right, y1 * 16.0);
        fill(left, top, std::min(0.0, right), bottom);
        fill(std::max(mapW, left), top, right, bottom);
      }
    }
  }
  if (_runtime->groundChunks)
    _runtime->groundChunks->renderVisible(canvas, _bounds, {.tileMask = nullptr, .waterFrame = frame});
}

void GameMap::renderOverlayChunks(engine::Canvas& canvas) {
  StaticMapChunkCache* chunks = _runtime != nullptr ? _runtime->overlayChunks.get() : nullptr;
  if (chunks == nullptr) return;
  // The roofs and crowns over the actors change only with the view and the
  // chunks' pictures: a still view copies them from one picture in screen
  // pixels instead of scaling every chunk up again each frame.
  if (_view) {
    _overlayPicture.draw(canvas, _raster, *_view, chunksSignature(_boundFloor, chunks, _bounds),
                         [&](engine::Canvas& c) { (void)chunks->renderVisible(c, _bounds, {}); });
  } else {
    _overlayPicture.reset();
    (void)chunks->renderVisible(canvas, _bounds, {});
  }
}

std::uint64_t GameMap::groundBaseSignature() const {
  const std::uint64_t signature = chunksSignature(_boundFloor, _runtime->groundChunks.get(), _bounds);
  return mixSignature(signature, static_cast<std::uint64_t>(_seaGid.value_or(-1)));
}

bool GameMap::seaShows() const {
  return _seaGid && _view && seaTilesIn(*_view, _boundMap->width, _boundMap->height);
}

std::uint64_t GameMap::groundSignature() const {
  // The water's frame changes the ground only through animated water in
  // view or the sea past the map's edge: a still view of dry or frozen land
  // keeps its picture while the water elsewhere turns.
  const std::uint64_t base = groundBaseSignature();
  if (seaShows() || (_runtime->groundChunks && _runtime->groundChunks->animatesWithin(_bounds)))
    return mixSignature(base, static_cast<std::uint64_t>(waterFrame()));
  return base;
}

void GameMap::patchGroundWater(const engine::Affine& device) {
  if (!_view || !_runtime->groundChunks) return;
  const std::uint64_t base = groundBaseSignature();
  const int frame = waterFrame();
  const std::uint64_t signature = groundSignature();
  const std::optional<GroundLook> last =
      std::exchange(_groundLook, GroundLook{.base = base, .signature = signature, .frame = frame});
  // Only the water's frame turned under the same view and chunks; the sea
  // round the map turns wherever it shows, and is drawn anew whole.
  if (!last || last->base != base || last->signature == signature || last->frame == frame || seaShows()) return;
  const std::optional<engine::DevicePicture::Patch> patch = _groundPicture.patchFor(device, *_view, last->signature);
  if (!patch) return;
  QImage& image = patch->picture->ownImage();
  // What the patch draws again; the rest of an opaque picture stays so.
  std::vector<QRect> patched;
  for (const TileBounds& b : _runtime->groundChunks->animatedTilesWithin(_bounds)) {
    const engine::Vector2 a = device.map(engine::Vector2(b.startX * 16.0, b.startY * 16.0));
    const engine::Vector2 c = device.map(engine::Vector2(b.endX * 16.0, b.endY * 16.0));
    // Every pixel the turning tiles touch, and one more each way however
    // their edges round; the picture's pixels, not the device's.
    const QRect r = QRect(QPoint(static_cast<int>(std::floor(std::min(a.x, c.x))) - 1 - patch->x,
                                 static_cast<int>(std::floor(std::min(a.y, c.y))) - 1 - patch->y),
                          QPoint(static_cast<int>(std::ceil(std::max(a.x, c.x))) - patch->x,
                                 static_cast<int>(std::ceil(std::max(a.y, c.y))) - patch->y)) &
                    image.rect();
    if (r.isEmpty()) continue;
    // Drawn as the whole picture was, onto clear pixels under the same
    // transform moved by whole pixels, so each comes out as a new picture
    // would have it.
    engine::ImageFuture f = _raster.rasterize(r.width(), r.height(), [&](engine::Canvas& canvas) {
      canvas.translate(-(patch->x + r.x()), -(patch->y + r.y()));
      canvas.transform(device);
      renderGround(canvas, frame);
    });
    const auto* piece = f.isDone() && !f.hasError() && f.value() != nullptr
                            ? dynamic_cast<const engine::QtImage*>(f.value().get())
                            : nullptr;
    if (piece == nullptr || piece->image().format() != image.format() || piece->image().size() != r.size()) {
      // Half patched, the picture shows neither frame: it is drawn anew.
      _groundPicture.reset();
      return;
    }
    const QImage& from = piece->image();
    for (int y = 0; y < r.height(); ++y) {
      std::memcpy(image.scanLine(r.y() + y) + static_cast<std::ptrdiff_t>(r.x()) * 4, from.constScanLine(y),
                  static_cast<std::size_t>(r.width()) * 4);
    }
    patched.push_back(r);
  }
  _groundPicture.nowShows(signature, patched);
}

bool GameMap::surfaceIsGroundAlone() {
  // No water in view (its reflections, ripples and glints), no body over
  // water and no item lying in view: renderSurface draws the ground alone.
  const sim::TileMatrix* water = _boundMap->layer("water");
  const auto anyIn = [&](const sim::TileMatrix* grid) {
    if (grid == nullptr) return false;
    for (std::int32_t y = _bounds.startY; y < _bounds.endY; ++y) {
      for (std::int32_t x = _bounds.startX; x < _bounds.endX; ++x) {
        if (sim::gidAt(grid, x, y) > 0) return true;
      }
    }
    return false;
  };
  if (anyIn(water) || anyIn(_runtime->grid("items"))) return false;
  if (_waterEffects && water != nullptr && _sources.bodies && _view) {
    for (const ReflectedBody& b : _sources.bodies(*_view)) {
      if (b.component != nullptr && !WaterReflections::waterTilesUnder(b.body, *water).empty()) return false;
    }
  }
  // The ripples' count of strips, as renderSurface leaves it.
  if (_waterEffects && water != nullptr && _runtime->groundChunks) (void)_wobble.collect(_bounds, water, _clock);
  return true;
}

void GameMap::renderSurface(engine::Canvas& canvas) {
  const int frame = waterFrame();
  // The sea and the ground change only with the water's frame, the view and
  // the pictures of the chunks: a still view copies them from one picture in
  // screen pixels instead of scaling every chunk up again each frame.
  if (_view) {
    if (const auto* painted = dynamic_cast<const engine::QPainterCanvas*>(&canvas)) {
      if (const std::optional<engine::Affine> device = painted->deviceTransform()) patchGroundWater(*device);
    }
    _groundPicture.draw(canvas, _raster, *_view, groundSignature(), [&](engine::Canvas& c) { renderGround(c, frame); });
  } else {
    _groundPicture.reset();
    renderGround(canvas, frame);
  }
  renderOverGround(canvas);
}

void GameMap::renderOverGround(engine::Canvas& canvas) {
  const engine::Paint paint = gameMapTilePaint();
  _reflections = 0;
  _wobbled = 0;
  if (_waterEffects) {
    std::vector<ReflectedBody> bodies;
    if (_sources.bodies && _view) {
      bodies = _sources.bodies(*_view);
      _reflections = WaterReflections::render(canvas, bodies, _boundMap->layer("water"));
    }
    renderWobble(canvas, bodies);
  }
  // Last of the water: light moving over it.
  _shimmer = WaterShimmer::render(canvas, _bounds, _boundMap->layer("water"), _glintMasks,
                                  _sources.daylight ? _sources.daylight() : 0.0, _clock);
  // The bound floor's own items grid: what was taken off the map is gone.
  const sim::TileMatrix* items = _runtime->grid("items");
  if (items == nullptr) return;
  for (std::int32_t y = _bounds.startY; y < _bounds.endY; ++y) {
    for (std::int32_t x = _bounds.startX; x < _bounds.endX; ++x) {
      const std::int32_t gid = sim::gidAt(items, x, y);
      if (gid <= 0) continue;
      if (const engine::Sprite* s = _tiles->tile(gid)) gameMapDrawTile(canvas, *s, x, y, _zoom, paint);
    }
  }
}

}  // namespace quill::client
