/*
 * Draws the tiles of the shown floor that go around its actors and keeps the lights its tiles
 * give. Each obstacle row is painted in two passes, before and after the actors, and the overlay
 * is thinned round the bodies it covers. An update relights a changed floor, then pulses the
 * lamps, then refreshes lava and lower-floor lights. The shown floor's lights are handed to a
 * weakly held compositor, while lower lamps stay here and reach it through two callbacks; both
 * must be taken back before the layer goes.
 */
#include "components/game/map/map_stage_layers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/game_map.h"
#include "components/game/map/tile_set.h"
#include "dungeon/outdoor_tiles.h"
#include "engine/game/quarry_game.h"
#include "engine/rendering/canvas.h"
#include "sim/map/floor_map.h"

namespace quill::client {
namespace {

engine::Paint mapTilePaint() {
  engine::Paint p;
  p.isAntiAlias = false;
  p.filterQuality = engine::FilterQuality::none;
  p.color = engine::Color::white();
  return p;
}

void drawTile(engine::Canvas& canvas, const engine::Sprite& s, std::int64_t x, std::int64_t y) {
  canvas.drawImageRect(*s.image(), s.src(), engine::Rect::fromLTWH(x * 16.0, y * 16.0, 16, 16), mapTilePaint());
}

// A tile of a floor that gives light, with that light.
struct TileLight {
  sim::OutdoorTiles::LightCell cell;
  std::int32_t gid = 0;
  std::uint32_t color = 0;
  double radius = 0;
};

// The lights a floor's tiles give: its overlay's lamps and lit animated
// tiles, then the street lamps standing in its obstacles.
std::vector<TileLight> tileLightsOf(const sim::CachedFloorMap& map) {
  std::vector<TileLight> lights;
  const sim::TileMatrix* overlay = map.layer("overlay");
  for (const sim::OutdoorTiles::LightCell& cell : sim::WorldTiles::overlayLightCells(overlay)) {
    const std::int32_t gid = sim::gidAt(overlay, cell.x, cell.y);
    if (gid == 6100 || gid == 6103 || gid == 6104) {
      lights.push_back({cell, gid, MapOverlayLayer::kTorchColor, MapOverlayLayer::kTorchRadius});
    } else if (const sim::LandAnimatedTile* land = sim::LandTileSets::animatedTileFor(gid)) {
      lights.push_back({cell, gid, land->lightColor, land->lightRadius});
    }
  }
  const sim::TileMatrix* obstacles = map.layer("obstacles");
  for (const sim::OutdoorTiles::LightCell& cell : sim::WorldTiles::streetLampLightCells(obstacles, overlay)) {
    lights.push_back({cell, sim::gidAt(obstacles, cell.x, cell.y), sim::WorldTiles::kStreetLampLightColor,
                      sim::WorldTiles::kStreetLampLightRadius});
  }
  return lights;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> MapObstaclesLayer::visibleRows() const {
  if (_map.runtime() == nullptr) return {0, 0};
  return {_map.bounds().startY, _map.bounds().endY};
}

void MapObstaclesLayer::paintLiveTiles(engine::Canvas& canvas, std::int32_t row, bool beforeActors) {
  const ClientFloorRuntime* rt = _map.runtime();
  const sim::TileMatrix* obstacles = rt->map->layer("obstacles");
  const sim::TileMatrix* overlay = rt->map->layer("overlay");
  const TileBounds& b = _map.bounds();
  for (std::int32_t x = b.startX; x < b.endX; ++x) {
    // Doors are drawn as the world holds them now, closed in the obstacles
    // and open in the overlay of the map.
    std::int32_t gid = sim::gidAt(obstacles, x, row);
    if (!sim::WorldGids::isDoorGid(gid)) gid = sim::gidAt(overlay, x, row);
    if (!sim::WorldGids::isDoorGid(gid)) continue;
    gid = _map.liveDoorGid(x, row, gid);
    // The side is judged by the live gid, not the map's: a door that draws in front waits for the
    // pass after the actors, any other is drawn before them, so a door shows in exactly one pass.
    if (obstacleDrawsInFront(_map.collision(), gid) == beforeActors) continue;
    if (const engine::Sprite* s = _map.tiles().tile(gid)) drawTile(canvas, *s, x, row);
  }
  if (!beforeActors || overlay == nullptr) return;
  // Overlay tiles that stand behind the actors of their row.
  for (std::int32_t x = b.startX; x < b.endX; ++x) {
    const std::int32_t gid = sim::gidAt(overlay, x, row);
    // Doors were drawn by the loop above; drawing them again here would show the map's stored
    // state over the live one.
    if (sim::WorldGids::isDoorGid(gid) || !WorldYSort::overlayDrawsBehindActors(gid, _map.collision())) continue;
    if (const engine::Sprite* s = _map.tiles().animatedSprite(gid, _map.animationClock())) drawTile(canvas, *s, x, row);
  }
}

void MapObstaclesLayer::paintRow(engine::Canvas& canvas, std::int32_t row, bool beforeActors) {
  ClientFloorRuntime* rt = _map.runtime();
  if (rt == nullptr) return;
  const TileBounds& b = _map.bounds();
  // The two passes mirror each other: live tiles lie over the cached ones behind the actors and
  // under the cached ones in front.
  if (beforeActors) {
    if (rt->obstacleRows) rt->obstacleRows->renderRow(canvas, true, b.startX, b.endX, row);
    paintLiveTiles(canvas, row, true);
  } else {
    paintLiveTiles(canvas, row, false);
    if (rt->obstacleRows) rt->obstacleRows->renderRow(canvas, false, b.startX, b.endX, row);
  }
}

MapOverlayLayer::MapOverlayLayer(GameMap& map) : engine::Component(kPriority), _map(map) {}

MapOverlayLayer::~MapOverlayLayer() {
  clearLights();
  stopPiercing();
}

void MapOverlayLayer::stopPiercing() {
  if (!_piercing) return;
  // The compositor must not call into a layer that is gone.
  if (const std::shared_ptr<Sfx> sfx = _sfx.lock()) sfx->setHolePiercingLights({}, {});
  _piercing = false;
}

// Only the first _activeLava lights of the pool are with the compositor. They are taken back but
// stay in the pool, for syncLavaLights to move and hand over again.
void MapOverlayLayer::clearLavaLights() {
  if (const std::shared_ptr<Sfx> sfx = _sfx.lock()) {
    for (std::size_t i = 0; i < _activeLava; ++i) sfx->removeLightSource(_lavaPool[i]);
  }
  _activeLava = 0;
}

void MapOverlayLayer::clearLights() {
  if (const std::shared_ptr<Sfx> sfx = _sfx.lock()) {
    for (const TorchLight& t : _torches) sfx->removeLightSource(t.light);
  }
  _torches.clear();
  clearLavaLights();
  clearLowerLights();
}

void MapOverlayLayer::clearLowerLights() {
  _lowerLights.clear();
  // With no revision stored, the next syncLowerLights sees a mismatch and builds the list anew.
  // That is how lower lamps come back after rebuildLights has cleared them too.
  _lowerRevision.reset();
}

void MapOverlayLayer::rebuildLowerLights() {
  clearLowerLights();
  // Must follow the clear, which empties the revision; otherwise each update would rebuild the
  // list.
  _lowerRevision = _map.lowerFloorsRevision();
  for (std::size_t depth = 1; depth <= _map.lowerFloorCount(); ++depth) {
    const sim::CachedFloorMap* lower = _map.lowerFloorMap(depth);
    if (lower == nullptr) continue;
    // The deeper the floor, the more its veil swallows of its lamps.
    const double scale = lowerFloorLightScale(_map.lowerFloorStyle(depth));
    for (const TileLight& t : tileLightsOf(*lower)) {
      // Depths run from the nearest down, so at the cap the deepest lamps are the ones left out.
      if (_lowerLights.size() >= kMaxLowerLights) return;
      // Only the alpha byte is scaled: at a scale of 0.75 an alpha of 128 becomes 96, the colour
      // stays, and a radius of 4 tiles becomes 3.
      const auto alpha = static_cast<std::uint32_t>(std::lround(static_cast<double>(t.color >> 24) * scale));
      _lowerLights.push_back(LowerLight{.depth = depth,
                                        .tile = GridPosition{t.cell.x, t.cell.y},
                                        .light = std::make_shared<LightEffect>(
                                            LightEffect{.position = engine::Vector2(t.cell.x * 16.0, t.cell.y * 16.0),
                                                        .radius = t.radius * scale,
                                                        .baseColor = (t.color & 0x00FFFFFFu) | (alpha << 24),
                                                        .hue = true}),
                                        .shown = false});
    }
  }
}

void MapOverlayLayer::syncLowerLights() {
  if (_lowerRevision != _map.lowerFloorsRevision()) rebuildLowerLights();
  const std::shared_ptr<Sfx> sfx = _sfx.lock();
  if (sfx == nullptr) return;
  // Registered once. Both callbacks hold a bare this, so stopPiercing has to run before the layer
  // dies.
  if (!_piercing) {
    sfx->setHolePiercingLights(
        [this](engine::Canvas& canvas, const engine::Rect& area) { paintHolePiercingLights(canvas, area); },
        [this](const engine::Rect& area) { return holePiercingSignature(area); });
    _piercing = true;
  }
  // A lower lamp shines only up through a hole over its own tile: the floor
  // around the hole keeps it from the rooms above.
  for (LowerLight& l : _lowerLights) l.shown = _map.revealsLowerFloorAt(l.depth, l.tile.x, l.tile.y);
}

// Calls hole with one world rectangle per unbroken run of open tiles in a row, within the square
// the light can reach. Painting and the signature both go through here, so they walk the very same
// holes.
template <typename Hole>
void MapOverlayLayer::forEachHoleRun(const LowerLight& l, Hole&& hole) const {
  const double reach = l.light->radius * 16;
  const engine::Vector2 c = l.light->centre();
  const auto x0 = static_cast<std::int32_t>(std::floor((c.x - reach) / 16));
  const auto x1 = static_cast<std::int32_t>(std::floor((c.x + reach) / 16));
  const auto y0 = static_cast<std::int32_t>(std::floor((c.y - reach) / 16));
  const auto y1 = static_cast<std::int32_t>(std::floor((c.y + reach) / 16));
  for (std::int32_t y = y0; y <= y1; ++y) {
    std::optional<std::int32_t> run;
    // The extra step past x1 counts as closed and so ends a run that reaches the edge. With
    // columns 3 to 5 open and x1 = 5, the run starts at 3, closes at x = 6 and spans pixels 48 to
    // 96.
    for (std::int32_t x = x0; x <= x1 + 1; ++x) {
      const bool open = x <= x1 && _map.revealsLowerFloorAt(l.depth, x, y);
      if (open && !run) run = x;
      if (open || !run) continue;
      hole(engine::Rect::fromLTRB(*run * 16.0, y * 16.0, x * 16.0, y * 16.0 + 16));
      run.reset();
    }
  }
}

void MapOverlayLayer::paintHolePiercingLights(engine::Canvas& canvas, const engine::Rect& area) const {
  for (const LowerLight& l : _lowerLights) {
    if (!l.shown || !l.light->affectsRect(area)) continue;
    forEachHoleRun(l, [&](const engine::Rect& hole) {
      // The save ends with each run, so the next clip does not start from the last hole. Runs
      // never overlap, so a lamp lights no spot twice.
      engine::CanvasSave saved(canvas);
      canvas.clipRect(hole);
      l.light->render(canvas);
    });
  }
}

// Folds into one number what paintHolePiercingLights draws for the area, in the same order and
// behind the same tests. A new input to the painting must be mixed in here too, or a changed
// picture could keep its number.
std::uint64_t MapOverlayLayer::holePiercingSignature(const engine::Rect& area) const {
  std::uint64_t h = 0x51ED27u;
  const auto mix = [&h](std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
  };
  for (const LowerLight& l : _lowerLights) {
    if (!l.shown || !l.light->affectsRect(area)) continue;
    // The row is made unsigned in 32 bits first, or a negative one would spread its sign over the
    // column: column 2, row -1 packs to 0x00000002FFFFFFFF.
    mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(l.tile.x)) << 32 | static_cast<std::uint32_t>(l.tile.y));
    mix(std::bit_cast<std::uint64_t>(l.light->radius));
    mix(l.light->baseColor);
    forEachHoleRun(l, [&](const engine::Rect& hole) {
      mix(std::bit_cast<std::uint64_t>(static_cast<double>(hole.left)));
      mix(std::bit_cast<std::uint64_t>(static_cast<double>(hole.right)));
      // The bottom is left out, being the top plus 16.
      mix(std::bit_cast<std::uint64_t>(static_cast<double>(hole.top)));
    });
  }
  return h;
}

void MapOverlayLayer::onRemove() {
  clearLights();
  stopPiercing();
  // Comes after clearLights, which still reads the pool. Forgetting the floor and its map makes
  // the first update after a return light it afresh.
  _lavaPool.clear();
  _litFloor.reset();
  _litMap = nullptr;
}

void MapOverlayLayer::rebuildLights() {
  clearLights();
  _lavaBounds.reset();
  const ClientFloorRuntime* rt = _map.runtime();
  _litFloor = rt != nullptr ? std::optional<std::int64_t>(rt->floorId) : std::nullopt;
  _litMap = rt != nullptr ? rt->map : nullptr;
  const std::shared_ptr<Sfx> sfx = _sfx.lock();
  if (sfx == nullptr || rt == nullptr) return;
  for (const TileLight& t : tileLightsOf(*rt->map)) {
    auto light =
        std::make_shared<LightEffect>(LightEffect{.position = engine::Vector2(t.cell.x * 16.0, t.cell.y * 16.0),
                                                  .radius = t.radius,
                                                  .baseColor = t.color,
                                                  .hue = true});
    sfx->addLight(light);
    // The full radius is kept beside the light, since pulseTorchLights overwrites the light's own.
    _torches.push_back(TorchLight{GridPosition{t.cell.x, t.cell.y}, t.gid, std::move(light), t.radius});
  }
  syncLavaLights(true);
  pulseTorchLights();
}

void MapOverlayLayer::pulseTorchLights() {
  for (TorchLight& t : _torches) {
    // The wall torches breathe with the lamp's animation.
    const std::int32_t gid = t.gid == 6103 || t.gid == 6104 ? 6100 : t.gid;
    const std::optional<TileSet::FrameAt> frame = _map.tiles().animationFrame(gid, _map.animationClock());
    // A lamp without animation keeps the radius it has and does not gutter.
    if (!frame) continue;
    const double phase = frame->count > 1 ? static_cast<double>(frame->index) / (frame->count - 1) : 0.0;
    double gutter = 1;
    if (_lightGutter) gutter = _lightGutter(t.tile.x, t.tile.y);
    // The swing runs from 0.92 to 1.08 of the full radius: index 1 of 4 frames has phase 1/3 and a
    // factor of about 0.973. It starts from the stored radius each time, so the factors do not
    // pile up.
    t.light->radius = t.radius * (0.92 + 0.16 * phase) * gutter;
  }
}

void MapOverlayLayer::syncLavaLights(bool force) {
  const std::shared_ptr<Sfx> sfx = _sfx.lock();
  engine::QuarryGame* game = findGame();
  const ClientFloorRuntime* rt = _map.runtime();
  if (sfx == nullptr || game == nullptr || rt == nullptr) return;
  const engine::Rect view = game->camera().visibleWorldRect();
  // Two tiles of margin let lava just out of view still glow into it. Bounds are whole tiles, so
  // small camera moves often change nothing: a left edge at 100 or at 110 starts at column 4
  // either way.
  const TileBounds bounds{static_cast<std::int32_t>(std::floor(view.left / 16)) - 2,
                          static_cast<std::int32_t>(std::floor(view.top / 16)) - 2,
                          static_cast<std::int32_t>(std::ceil(view.right / 16)) + 2,
                          static_cast<std::int32_t>(std::ceil(view.bottom / 16)) + 2};
  if (!force && _lavaBounds == bounds) return;
  _lavaBounds = bounds;
  clearLavaLights();
  const std::vector<sim::OutdoorTiles::LightCell> cells = sim::OutdoorTiles::lavaLightCells(
      rt->map->layer("ground"), bounds.endX, bounds.endY, bounds.startX, bounds.startY);
  for (const sim::OutdoorTiles::LightCell& cell : cells) {
    if (_activeLava >= kMaxLavaLights) break;
    // The pool grows only when all its lights are in use; otherwise an old one is moved.
    if (_activeLava == _lavaPool.size()) {
      _lavaPool.push_back(std::make_shared<LightEffect>(
          LightEffect{.position = {}, .radius = kLavaRadius, .baseColor = kLavaColor, .hue = true}));
    }
    const std::shared_ptr<LightEffect>& light = _lavaPool[_activeLava++];
    light->position = engine::Vector2(cell.x * 16.0, cell.y * 16.0);
    sfx->addLight(light);
  }
}

// Order matters: rebuildLights drops the lower lamps with the rest, and syncLowerLights, coming
// last, restores them in the same step. With no floor shown, the rebuild only clears.
void MapOverlayLayer::update(double) {
  const ClientFloorRuntime* rt = _map.runtime();
  const std::optional<std::int64_t> floor = rt != nullptr ? std::optional<std::int64_t>(rt->floorId) : std::nullopt;
  // A floor change (or a reopened instance floor) brings its own lamps.
  if (floor != _litFloor || (rt != nullptr && rt->map != _litMap)) rebuildLights();
  pulseTorchLights();
  syncLavaLights(false);
  syncLowerLights();
}

void MapOverlayLayer::render(engine::Canvas& canvas) {
  _thinned.clear();
  ClientFloorRuntime* rt = _map.runtime();
  if (rt == nullptr) return;
  const sim::TileMatrix* overlay = rt->map->layer("overlay");
  if (overlay == nullptr) return;
  // A tree's crown or a roof's edge drawn over a body would hide it whole
  // (only its name showed): round each covered body the overlay is thinned.
  _spots.clear();
  if (_bodySpots) _bodySpots(_spots);
  // A spot is the corner of a 16-pixel box, so adding 8 gives its middle: (100, 40) has its middle
  // at (108, 48), in tile (6, 3).
  for (const engine::Vector2& p : _spots) {
    const auto x = static_cast<std::int32_t>(std::floor((p.x + 8) / 16));
    const auto y = static_cast<std::int32_t>(std::floor((p.y + 8) / 16));
    const std::int32_t gid = sim::gidAt(overlay, x, y);
    // Apart from kNonPvpGround, these tests match the skips of paintOverlay, so only a tile drawn
    // over the actors counts as covering a body.
    if (gid > 0 && gid != sim::WorldGids::kNonPvpGround &&
        !WorldYSort::overlayDrawsBehindActors(gid, _map.collision()) && !sim::WorldGids::isDoorGid(gid)) {
      _thinned.push_back(engine::Vector2(p.x + 8, p.y + 8));
    }
  }
  engine::QuarryGame* game = _thinned.empty() ? nullptr : findGame();
  if (game == nullptr) {
    _thinned.clear();
    paintOverlay(canvas, overlay);
    return;
  }
  // The overlay needs a layer of its own: dstOut erases what the target already holds, and without
  // the layer it would eat into the terrain and bodies below.
  canvas.saveLayer(game->camera().visibleWorldRect(), engine::Paint{});
  paintOverlay(canvas, overlay);
  engine::Paint cut;
  cut.blendMode = engine::BlendMode::dstOut;
  cut.color = engine::Color{0, 0, 0, static_cast<float>(kThinning)};
  for (const engine::Vector2& c : _thinned) {
    canvas.drawCircle(c, kThinRadius, cut);
    // The second circle cuts again, so the middle is thinner than the rim: at a thinning of 0.5
    // the rim keeps 0.5 of the overlay and the middle 0.25.
    canvas.drawCircle(c, kThinRadius * 0.6, cut);
  }
  canvas.restore();
}

void MapOverlayLayer::paintOverlay(engine::Canvas& canvas, const sim::TileMatrix* overlay) {
  ClientFloorRuntime* rt = _map.runtime();
  const TileBounds& b = _map.bounds();
  _map.renderOverlayChunks(canvas);
  for (std::int32_t y = b.startY; y < b.endY; ++y) {
    for (std::int32_t x = b.startX; x < b.endX; ++x) {
      const std::int32_t gid = sim::gidAt(overlay, x, y);
      // Tiles that draw behind the actors belong to paintLiveTiles, which paints them with their
      // row.
      if (gid <= 0 || WorldYSort::overlayDrawsBehindActors(gid, _map.collision())) continue;
      // The cache holds the static tiles; only animated ones are drawn here
      // (doors are drawn with the obstacle rows).
      if (!isAnimatedOverlayGid(gid) && rt->overlayChunks) continue;
      if (sim::WorldGids::isDoorGid(gid)) continue;
      if (const engine::Sprite* s = _map.tiles().animatedSprite(gid, _map.animationClock())) drawTile(canvas, *s, x, y);
    }
  }
}

}  // namespace quill::client
