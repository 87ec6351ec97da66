/*
 * Adds coloured light and weather on top of the game's darkness. Each enabled frame, update()
 * refreshes the glowing tiles and drifting lights, pours them with the effects' lights into a grid
 * of map cells, and buildMesh() turns that grid into two small corner images and a float array.
 * The darkness pulls the result through the two callbacks set in onMount(): one gives a signature
 * that tells whether its picture is stale, the other cuts light out of it. _gridKey and
 * _glowGeneration decide when the costly steady light is poured again, so code that changes a
 * steady light must change one of them. Rain, snow and washes are drawn by separate render methods
 * that share _rainLevel and the particle field.
 */
#include "components/game/lighting/atmosphere_layers.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string_view>
#include <unordered_map>

#include <bit>

#include "components/game/lighting/atmosphere_paint.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/ground_ambient.h"
#include "dungeon/editor_autotile.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

using atmosphere_paint::changesPixels;
using atmosphere_paint::fill;
using atmosphere_paint::kPi;
using atmosphere_paint::tileWindow;

// The result depends on the order of mixing, so callers must feed the same values in the same
// sequence for two keys to be comparable.
std::uint64_t mixKey(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ULL;
}

// Keys use the exact bits of a double, so even the smallest change in a position or radius counts
// as a change. No rounding hides a slow movement.
std::uint64_t atmosphereBitsOf(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// The obstacle values that let light (and walkers) through.
bool openObstacle(std::int32_t value) {
  return value == 0 || value == -1 || value == -2 || value == -3;
}

}  // namespace

// Takes dt in seconds and returns true only when a level is dropped for the first time, which is
// the caller's cue to tell the player. Later drops happen silently.
bool FrameWatchdog::tick(double dt) {
  if (!std::isfinite(dt) || dt < 0) return false;
  // A moving average with a weight of one tenth, so one hitch hardly counts: from 16 ms, a single
  // 100 ms frame lifts it to 16 + 84 * 0.1 = 24.4 ms.
  _averageMs += (dt * 1000 - _averageMs) * 0.1;
  // During the cooldown the average keeps moving but slow time is not gathered. Two drops
  // therefore lie at least about 13 seconds apart: 10 of cooldown, then 3 more of slow frames.
  if (_cooldownLeft > 0) {
    _cooldownLeft -= dt;
    return false;
  }
  // One frame with the average at or below the threshold sets the count back to zero, so the three
  // seconds must be unbroken.
  _slowFor = _averageMs > kThresholdMs ? _slowFor + dt : 0;
  if (_slowFor < 3 || _level == 0) return false;
  --_level;
  _slowFor = 0;
  _cooldownLeft = 10;
  if (_announced) return false;
  _announced = true;
  return true;
}

// Restores full detail and a neutral average but leaves _announced as it is, so a new floor or a
// re-enabled layer does not bring the message again.
void FrameWatchdog::reset() {
  _level = 3;
  _slowFor = 0;
  _cooldownLeft = 0;
  _averageMs = 16;
}

namespace {
// A plain pointer without ownership. onMount() sets it, and both onRemove() and the destructor
// clear it only if it still points to the layer that is going, so a newer layer that mounted in
// between keeps its place.
EnhancedLightingLayer* gCurrentLayer = nullptr;
}  // namespace

// mood() is called while the members are still being set up, so whatever it reads must be declared
// ahead of _glowLookup in the class.
EnhancedLightingLayer::EnhancedLightingLayer(Sources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)), _glowLookup(TileGlowLookup::forFloor(mood(), 0)) {}

EnhancedLightingLayer::~EnhancedLightingLayer() {
  if (gCurrentLayer == this) gCurrentLayer = nullptr;
}

EnhancedLightingLayer* EnhancedLightingLayer::current() {
  return gCurrentLayer;
}

bool EnhancedLightingLayer::enhancedActive() {
  return gCurrentLayer != nullptr && gCurrentLayer->isEnabled();
}

// The colour's own alpha is overridden with full opacity, so callers may pass a bare RGB value. At
// level 0 the flash stays and only the burst shrinks, from 22 particles to 8.
void EnhancedLightingLayer::onLightningHop(std::uint32_t argb, engine::Vector2 point) {
  if (!isEnabled()) return;
  _state.addFlash(LightFlash{.x = point.x, .y = point.y, .radius = 6, .argb = argb | 0xFF000000u, .life = 0.18});
  _particles.burst(level() == 0 ? 8 : 22, 0xFFFFFFFF, point.x, point.y, 110);
}

// Stains are left out below level 2. Both size and life come from the clamped radius: 4 tiles give
// a stain of radius 2 and life 2, while 0 tiles still give 0.6 and 1. The finite test comes first
// because clamp would let a NaN through.
void EnhancedLightingLayer::onSpellLight(std::uint32_t argb, double radiusTiles, engine::Vector2 point) {
  if (!isEnabled() || level() < 2 || !std::isfinite(radiusTiles)) return;
  const double r = std::clamp(radiusTiles, 0.0, 32.0);
  _state.addStain(LightStain{
      .x = point.x, .y = point.y, .radius = std::max(0.6, 0.5 * r), .argb = argb | 0xFF000000u, .life = 0.25 * r + 1});
}

void EnhancedLightingLayer::addGlowFx(std::shared_ptr<GlowFx> fx) {
  if (fx == nullptr || !isEnabled()) return;
  // A storm of casts keeps the newest glows; each old one has had its moment.
  constexpr std::size_t kMaxGlowFx = 96;
  // New effects are appended at the back, so the front is the oldest. Dropping one before adding
  // one keeps the list at 96 or fewer.
  if (_glowFx.size() >= kMaxGlowFx) _glowFx.erase(_glowFx.begin());
  _glowFx.push_back(std::move(fx));
}

void EnhancedLightingLayer::updateGlowFx(const engine::Rect& view, double dt) {
  if (!_glowFx.empty()) {
    GlowFxContext context{.field = _glowParticles, .random = _random, .detail = level()};
    // Walks from the back so that an erase shifts only entries already visited, and no effect is
    // skipped or updated twice.
    for (std::size_t i = _glowFx.size(); i-- > 0;) {
      // A copy of the shared pointer, not a reference into the list, keeps the effect alive until
      // this turn of the loop ends, even after its entry is erased.
      const std::shared_ptr<GlowFx> fx = _glowFx[i];
      if (fx->done()) {
        _glowFx.erase(_glowFx.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      fx->update(context, dt);
      if (fx->done()) _glowFx.erase(_glowFx.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // The particles are moved outside the effects' block because they can outlive the effect that
  // shed them.
  if (_glowParticles.count() > 0) _glowParticles.update(dt, view);
}

void EnhancedLightingLayer::onMount() {
  gCurrentLayer = this;
  if (_sources.sfx == nullptr) return;
  // Both callbacks capture this as a raw pointer, so they must be taken back before the layer goes
  // away. onRemove() does that by setting empty ones.
  _sources.sfx->setEnvironmentLights(
      [this](engine::Canvas& canvas, const engine::Rect& area) { paintEnvironmentLights(canvas, area); },
      [this](const engine::Rect& area) { return environmentSignature(area); });
}

void EnhancedLightingLayer::onRemove() {
  if (gCurrentLayer == this) gCurrentLayer = nullptr;
  if (_sources.sfx != nullptr) _sources.sfx->setEnvironmentLights({}, {});
  releaseGrid();
  releaseEnvironment();
  _particles.clear();
  _glowFx.clear();
  _glowParticles.clear();
  _keptGlows = {};
}

// Drops the grid with everything derived from it, so that gridShown() turns false and the darkness
// gets signature 0. The box with right and bottom at -1 means that no corner is lit, which
// paintEnvironmentLights() tests.
void EnhancedLightingLayer::releaseGrid() {
  _grid.reset();
  _gridKey = 0;
  _walls.clear();
  _vertexLight.clear();
  _cut.reset();
  _tint.reset();
  _tintBox = {0, 0, -1, -1};
}

bool EnhancedLightingLayer::gridShown() const {
  return _grid != nullptr && _cut != nullptr && isEnabled();
}

// Works in two stages. Steady lights are poured when the key or the walls change and a copy is
// kept; flickering tiles, wanderers and shaped lights are then added over that copy on each call
// that gets past the early return. A view that is empty, not finite or too large releases the grid
// rather than leaving an old one in place.
void EnhancedLightingLayer::buildLightGrid(const engine::Rect& view) {
  if (view.isEmpty() || !std::isfinite(view.left) || !std::isfinite(view.top) || !std::isfinite(view.width()) ||
      !std::isfinite(view.height())) {
    releaseGrid();
    return;
  }
  const double c0 = std::floor(view.left / 16);
  const double r0 = std::floor(view.top / 16);
  // The extra 1 covers a view that does not start on a tile edge: 320 pixels from x = 8 reach to
  // 328 and touch 21 columns, though 320 / 16 is 20. The margin is added on both sides so that
  // lights just outside the view can shine in.
  const double cw = std::ceil(view.width() / 16) + 2 * kGridMargin + 1;
  const double ch = std::ceil(view.height() / 16) + 2 * kGridMargin + 1;
  // The limits are tested on doubles, before the casts below, because converting an out-of-range
  // double to int is undefined.
  if (cw > kMaxGridSide || ch > kMaxGridSide || std::fabs(c0) > 1e6 || std::fabs(r0) > 1e6) {
    releaseGrid();
    return;
  }
  const int w = static_cast<int>(cw);
  const int h = static_cast<int>(ch);
  // Storage is renewed only when the size changes. The images and the vertex array have one more
  // column and row than the grid, since they hold cell corners and not cells.
  if (_grid == nullptr || _grid->width() != w || _grid->height() != h) {
    _grid = std::make_unique<LightGrid>(w, h);
    // The kept steady arrays still have the old size here. Clearing the key sends this call to the
    // pouring branch, which replaces them.
    _gridKey = 0;
    const int corners = (w + 1) * (h + 1);
    _vertexLight.assign(static_cast<std::size_t>(corners) * 3, 0);
    _cut = std::make_unique<engine::QtImage>(QImage(w + 1, h + 1, QImage::Format_ARGB32_Premultiplied));
    _tint = std::make_unique<engine::QtImage>(QImage(w + 1, h + 1, QImage::Format_ARGB32_Premultiplied));
  }
  LightGrid& grid = *_grid;
  grid.originX = static_cast<int>(c0) - kGridMargin;
  grid.originY = static_cast<int>(r0) - kGridMargin;
  // Walls: cells off the map stop light, so none spreads beyond its edge.
  const GidRows* rows = _sources.obstacles ? _sources.obstacles() : nullptr;
  // The walls are read anew on each call and compared as a whole further down, so a changed
  // obstacle is noticed without being part of the key.
  _walls.resize(static_cast<std::size_t>(grid.cellCount()));
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const std::int64_t mc = static_cast<std::int64_t>(grid.originX) + j;
      const std::int64_t mr = static_cast<std::int64_t>(grid.originY) + i;
      bool open = false;
      if (rows != nullptr && mr >= 0 && mr < static_cast<std::int64_t>(rows->size())) {
        const auto& row = (*rows)[static_cast<std::size_t>(mr)];
        // Rows may differ in length, so the column is tested against its own row. Without an
        // obstacle source every cell counts as a wall.
        open = mc >= 0 && mc < static_cast<std::int64_t>(row.size()) && openObstacle(row[static_cast<std::size_t>(mc)]);
      }
      _walls[static_cast<std::size_t>(grid.index(j, i))] = open ? 0.0F : 1.0F;
    }
  }
  std::uint64_t key = mixKey(mixKey(mixKey(mixKey(1, static_cast<std::uint64_t>(grid.originX)),
                                           static_cast<std::uint64_t>(grid.originY)),
                                    static_cast<std::uint64_t>(w)),
                             static_cast<std::uint64_t>(h));
  // The mood's address serves as its identity. Switching to another mood object changes the key,
  // but editing one in place would not.
  key = mixKey(key, reinterpret_cast<std::uintptr_t>(&mood()));
  key = mixKey(key, atmosphereBitsOf(moodScale()));
  // This number stands for the whole set of tile lights, which saves mixing each of them in.
  // syncTileGlows() and releaseEnvironment() raise it whenever they replace or clear the list.
  key = mixKey(key, _glowGeneration);
  if (_sources.sfx != nullptr) {
    for (const std::weak_ptr<LightEffect>& weak : _sources.sfx->lights()) {
      const std::shared_ptr<LightEffect> light = weak.lock();
      // This filter must stay the same as the one in the pouring loop below. A light that is
      // poured but not keyed would leave its old glow behind when it changes or goes.
      if (light == nullptr || !light->hue || !light->affectsRect(view) || replacedByShape(*light)) continue;
      key = mixKey(key, atmosphereBitsOf(light->position.x));
      key = mixKey(key, atmosphereBitsOf(light->position.y));
      key = mixKey(key, atmosphereBitsOf(light->radius));
      key = mixKey(key, light->baseColor);
    }
  }
  // Turns world pixels into grid coordinates in which whole numbers are cell centres. With originX
  // 10, px = 168 gives 10.5 - 10 - 0.5 = 0, the middle of the first column. The colour's alpha is
  // ignored; strength comes from the intensity alone.
  const auto addAt = [&grid](std::uint32_t argb, double intensity, double radius, double px, double py) {
    grid.addLight(px / 16 - grid.originX - 0.5, py / 16 - grid.originY - 0.5, radius, intensity,
                  static_cast<double>((argb >> 16) & 0xFF) / 255, static_cast<double>((argb >> 8) & 0xFF) / 255,
                  static_cast<double>(argb & 0xFF) / 255);
  };
  // Glowing decor often stands in the obstacles (a crystal, a brazier): its
  // own cell lets its light out, while every other wall still stops it.
  const auto addTile = [&grid, &addAt](const TileLight& t, double intensity) {
    const int j = t.column - grid.originX;
    const int i = t.row - grid.originY;
    const bool inside = j >= 0 && i >= 0 && j < grid.width() && i < grid.height();
    const auto c = inside ? static_cast<std::size_t>(grid.index(j, i)) : 0;
    // The cell's opacity is saved, cleared for this one light and put back. Index 0 is a mere
    // placeholder for tiles outside the grid, whose cells are neither read nor written.
    const float wall = inside ? grid.opacity[c] : 0.0F;
    if (inside) grid.opacity[c] = 0;
    addAt(t.argb, intensity, t.radius, t.column * 16.0 + 8, t.row * 16.0 + 8);
    if (inside) grid.opacity[c] = wall;
  };
  const std::optional<WanderingLight> drift = mood().wanderer();
  const bool lightWanderers = drift && !drift->dark && !_wanderers.empty();
  const bool flickers = std::any_of(_tileLights.begin(), _tileLights.end(),
                                    [](const TileLight& t) { return t.glow.flicker > 0; });
  // Lights and walls that stand still are poured once, not every frame.
  const bool steadyKept = key == _gridKey && _walls == grid.opacity;
  // Shaped lights turn and breathe with their fields: poured every frame.
  if (steadyKept && !lightWanderers && !flickers && _shapedLights.empty()) return;
  if (!steadyKept) {
    _gridKey = key;
    // The walls go in before any light, since light is stopped by the opacity in place when it is
    // added. The ground ambient is added onto the cells, so it has to follow clear().
    grid.opacity = _walls;
    grid.clear();
    seedGroundAmbient(grid);
    for (const TileLight& t : _tileLights) {
      if (t.glow.flicker <= 0) addTile(t, 0.7);
    }
    if (_sources.sfx != nullptr) {
      for (const std::weak_ptr<LightEffect>& weak : _sources.sfx->lights()) {
        const std::shared_ptr<LightEffect> light = weak.lock();
        if (light == nullptr || !light->hue || !light->affectsRect(view) || replacedByShape(*light)) continue;
        const engine::Vector2 at = light->centre();
        const std::uint32_t argb = light->baseColor;
        const double alpha = static_cast<double>((argb >> 24) & 0xFF) / 255;
        grid.addLight(at.x / 16 - grid.originX - 0.5, at.y / 16 - grid.originY - 0.5, light->radius,
                      std::clamp(alpha * 2.5, 0.0, 1.2), static_cast<double>((argb >> 16) & 0xFF) / 255,
                      static_cast<double>((argb >> 8) & 0xFF) / 255, static_cast<double>(argb & 0xFF) / 255);
      }
    }
    // The copy is taken before anything that moves is added. Taken later, it would carry one
    // frame's flicker into all the following ones.
    _steadyRed = grid.red;
    _steadyGreen = grid.green;
    _steadyBlue = grid.blue;
  } else {
    // The sizes match here, because a matching key includes the width and height with which the
    // steady arrays were saved.
    std::copy(_steadyRed.begin(), _steadyRed.end(), grid.red.begin());
    std::copy(_steadyGreen.begin(), _steadyGreen.end(), grid.green.begin());
    std::copy(_steadyBlue.begin(), _steadyBlue.end(), grid.blue.begin());
  }
  // What moves or flickers is poured over the steady light every frame.
  const double t = _state.clock();
  for (const TileLight& tl : _tileLights) {
    if (tl.glow.flicker <= 0) continue;
    // With a flicker of 1 the strength swings between 0.595 and 0.805. The tile's phase shifts the
    // sine so that neighbouring tiles do not pulse together.
    addTile(tl, 0.7 * (1 + 0.15 * tl.glow.flicker * std::sin(5 * tl.phase + 11 * t)));
  }
  if (lightWanderers) {
    for (const Wanderer& wd : _wanderers) addAt(wd.argb, moodScale() * 0.6, wd.radius, wd.x, wd.y);
  }
  for (const std::shared_ptr<ShapedLight>& shape : _shapedLights) {
    const double strength = shape->strength ? shape->strength() : 1.0;
    // Written as a negated comparison so that a NaN strength is skipped as well as zero and
    // negative ones. A shape without a strength function counts as full strength.
    if (!(strength > 0) || !shape->center) continue;
    const engine::Vector2 c = shape->center();
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
    if (shape->coreRadius > 0) addAt(shape->coreArgb, shape->coreIntensity * strength, shape->coreRadius, c.x, c.y);
    for (const LightRing& ring : shape->rings) {
      for (int l = 0; l < ring.count; ++l) {
        // The ring's lights are spaced evenly and turn together: a count of 4 puts them a quarter
        // turn apart, all moved on by spin times the clock. The ring's radius is in tiles, hence
        // the factor 16.
        const double angle = 2 * std::numbers::pi * l / ring.count + ring.spin * t;
        addAt(ring.argb, ring.intensity * strength, ring.lightRadius, c.x + std::cos(angle) * ring.radius * 16,
              c.y + std::sin(angle) * ring.radius * 16);
      }
    }
  }
  buildMesh();
  ++_gridBuilds;
}

// The colours are cached unscaled and the mood's scale is applied on the way in, so a fading mood
// needs no new reading of the map. The cache watches the grid's place, its size and the mood, not
// the map's tiles; setFloorMood() resets it for a new floor.
void EnhancedLightingLayer::seedGroundAmbient(LightGrid& grid) {
  const std::array<int, 4> key{grid.originX, grid.originY, grid.width(), grid.height()};
  if (_groundAmbientKey != key || _groundAmbientMood != &mood()) {
    _groundAmbientKey = key;
    _groundAmbientMood = &mood();
    fillGroundAmbient(grid);
  }
  if (!_hasGroundAmbient) return;
  const auto scale = static_cast<float>(moodScale());
  for (std::size_t c = 0; c < grid.red.size() && c < _ambientRed.size(); ++c) {
    grid.red[c] += _ambientRed[c] * scale;
    grid.green[c] += _ambientGreen[c] * scale;
    grid.blue[c] += _ambientBlue[c] * scale;
  }
}

// Two passes: first tiles whose own gid belongs to another biome, then the glow areas of this
// floor with their terrain test. Without map layers the arrays stay zero and _hasGroundAmbient
// stays false, so seeding is skipped.
void EnhancedLightingLayer::fillGroundAmbient(const LightGrid& grid) {
  ++_groundAmbientFills;
  const auto cells = static_cast<std::size_t>(grid.cellCount());
  _ambientRed.assign(cells, 0);
  _ambientGreen.assign(cells, 0);
  _ambientBlue.assign(cells, 0);
  _hasGroundAmbient = false;
  if (!_sources.mapLayers) return;
  const std::vector<const GidRows*> layers = _sources.mapLayers();
  const std::string_view own = mood().id;
  // Reads every layer over the cells of [c0, c1) x [r0, r1) (map columns and
  // rows), a later layer over an earlier one.
  const auto each = [&](std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1, const auto& visit) {
    for (const GidRows* rows : layers) {
      if (rows == nullptr) continue;
      const std::int64_t rEnd = std::min<std::int64_t>(r1, static_cast<std::int64_t>(rows->size()));
      for (std::int64_t mr = std::max<std::int64_t>(r0, 0); mr < rEnd; ++mr) {
        const auto& row = (*rows)[static_cast<std::size_t>(mr)];
        const std::int64_t cEnd = std::min<std::int64_t>(c1, static_cast<std::int64_t>(row.size()));
        for (std::int64_t mc = std::max<std::int64_t>(c0, 0); mc < cEnd; ++mc) {
          // The index is relative to the grid's origin, so callers may only pass ranges inside the
          // grid. The clipping here covers the map's edges, not the grid's.
          const auto index = static_cast<std::size_t>(grid.index(static_cast<int>(mc - grid.originX),
                                                                 static_cast<int>(mr - grid.originY)));
          visit(static_cast<std::int32_t>(row[static_cast<std::size_t>(mc)]), mc, mr, index);
        }
      }
    }
  };
  const std::int64_t c0 = grid.originX;
  const std::int64_t r0 = grid.originY;
  const std::int64_t c1 = c0 + grid.width();
  const std::int64_t r1 = r0 + grid.height();
  each(c0, r0, c1, r1, [&](std::int32_t gid, std::int64_t mc, std::int64_t mr, std::size_t index) {
    const GroundAmbient* a = BiomeGroundAmbient::byGid(gid);
    // The floor's own biome is lit by its mood already.
    if (a == nullptr || a->biomeId == own) return;
    a->writeShimmer(mc, mr, _ambientRed, _ambientGreen, _ambientBlue, index);
    _hasGroundAmbient = true;
  });
  for (const GlowArea& area : _glowLookup.areas()) {
    if (!area.hasAmbient()) continue;
    const std::shared_ptr<const GroundAmbient> a = BiomeGroundAmbient::forArea(area);
    // Cuts the area to the grid, as the visitor requires. An area's last column and row belong to
    // it, so 1 is added for the half-open range: columns 5 to 9 become [5, 10). The cast comes
    // first so that the addition cannot overflow 32 bits.
    const std::int64_t ac0 = std::max<std::int64_t>(area.minCol, c0);
    const std::int64_t ar0 = std::max<std::int64_t>(area.minRow, r0);
    const std::int64_t ac1 = std::min<std::int64_t>(static_cast<std::int64_t>(area.maxCol) + 1, c1);
    const std::int64_t ar1 = std::min<std::int64_t>(static_cast<std::int64_t>(area.maxRow) + 1, r1);
    if (ac0 >= ac1 || ar0 >= ar1) continue;
    each(ac0, ar0, ac1, ar1, [&](std::int32_t gid, std::int64_t mc, std::int64_t mr, std::size_t index) {
      if (!area.ambientTerrain(gid)) return;
      a->writeShimmer(mc, mr, _ambientRed, _ambientGreen, _ambientBlue, index);
      _hasGroundAmbient = true;
    });
  }
}

// Each corner averages the cells that touch it: four inside, two along an edge, one at the grid's
// outer corners. That average feeds the cut, the tint and _vertexLight. Every pixel is written,
// because the images still hold the previous build.
void EnhancedLightingLayer::buildMesh() {
  const LightGrid& grid = *_grid;
  const int w = grid.width();
  const int h = grid.height();
  // The images are this layer's alone, so writing them never copies them.
  auto& cut = const_cast<QImage&>(_cut->image());
  auto& tint = const_cast<QImage&>(_tint->image());
  // Starts inside out so that the first lit corner sets all four sides. If none is lit, the right
  // side stays -1 and nothing is painted.
  _tintBox = {w + 1, h + 1, -1, -1};
  for (int k = 0; k <= h; ++k) {
    auto* cutLine = reinterpret_cast<QRgb*>(cut.scanLine(k));
    auto* tintLine = reinterpret_cast<QRgb*>(tint.scanLine(k));
    for (int l = 0; l <= w; ++l) {
      double r = 0;
      double g = 0;
      double b = 0;
      int n = 0;
      for (int i = std::max(k - 1, 0); i <= std::min(k, h - 1); ++i) {
        for (int j = std::max(l - 1, 0); j <= std::min(l, w - 1); ++j) {
          const auto c = static_cast<std::size_t>(grid.index(j, i));
          r += grid.red[c];
          g += grid.green[c];
          b += grid.blue[c];
          ++n;
        }
      }
      if (n > 0) {
        r /= n;
        g /= n;
        b /= n;
      }
      const double peak = std::max({r, g, b});
      // Strong light levels off below 1 instead of clipping: a peak of 1 gives about 0.73. All
      // three channels are scaled by the same factor, so (1, 0.5, 0) becomes about (0.73, 0.36, 0)
      // and keeps its hue.
      const double light = peak > 0 ? 1 - std::exp(-1.3 * peak) : 0;
      // Three floats per corner, row by row, with w + 1 corners to a row. vertexLightAt() counts
      // the same way, so the two must change together.
      const auto v = static_cast<std::size_t>(k * (w + 1) + l) * 3;
      const double scale = peak > 0 ? light / peak : 0;
      _vertexLight[v] = static_cast<float>(r * scale);
      _vertexLight[v + 1] = static_cast<float>(g * scale);
      _vertexLight[v + 2] = static_cast<float>(b * scale);
      const int cutA = static_cast<int>(std::lround(light * kCutAlpha * 255));
      // The image is premultiplied, so white at this alpha has all four channels equal.
      cutLine[l] = qRgba(cutA, cutA, cutA, cutA);
      const int tintA = static_cast<int>(std::lround(light * kTintAlpha * 255));
      if (tintA == 0) {
        tintLine[l] = 0;
        continue;
      }
      // Above a peak of 1 the colour is divided by the peak, which keeps its hue rather than
      // clipping channels one by one. Below 1 the divisor is 1 and a dim colour stays dim.
      const double over = std::max(peak, 1.0);
      const auto channel = [&](double c) {
        const int full = std::clamp(static_cast<int>(std::lround(c / over * 255)), 0, 255);
        // Premultiplies with whole numbers and rounds to nearest: 128 at an alpha of 100 gives
        // 12927 / 255 = 50. A channel cannot exceed the alpha, as the image format demands.
        return (full * tintA + 127) / 255;
      };
      tintLine[l] = qRgba(channel(r), channel(g), channel(b), tintA);
      _tintBox[0] = std::min(_tintBox[0], l);
      _tintBox[1] = std::min(_tintBox[1], k);
      _tintBox[2] = std::max(_tintBox[2], l);
      _tintBox[3] = std::max(_tintBox[3], k);
    }
  }
}

// Column and row name a corner of the map's cells, so the grid's width and height are themselves
// valid positions. The subtraction is done in 64 bits so that extreme map positions cannot
// overflow.
std::uint32_t EnhancedLightingLayer::cutAt(std::int32_t column, std::int32_t row) const {
  if (_grid == nullptr || _cut == nullptr) return 0;
  const std::int64_t l = static_cast<std::int64_t>(column) - _grid->originX;
  const std::int64_t k = static_cast<std::int64_t>(row) - _grid->originY;
  if (l < 0 || k < 0 || l > _grid->width() || k > _grid->height()) return 0;
  return _cut->image().pixel(static_cast<int>(l), static_cast<int>(k));
}

std::uint32_t EnhancedLightingLayer::tintAt(std::int32_t column, std::int32_t row) const {
  if (_grid == nullptr || _tint == nullptr) return 0;
  const std::int64_t l = static_cast<std::int64_t>(column) - _grid->originX;
  const std::int64_t k = static_cast<std::int64_t>(row) - _grid->originY;
  if (l < 0 || k < 0 || l > _grid->width() || k > _grid->height()) return 0;
  return reinterpret_cast<const QRgb*>(_tint->image().constScanLine(static_cast<int>(k)))[l];
}

std::uint64_t EnhancedLightingLayer::environmentSignature(const engine::Rect& area) const {
  if (!gridShown()) return 0;
  // What the cut shows over the area, corner by corner in map terms, so a
  // view that walks within the darkness's picture keeps the picture.
  const LightGrid& grid = *_grid;
  const QImage& cut = _cut->image();
  // Corners are found from map positions and clamped to the grid, so an area that reaches past the
  // grid reads only the corners that exist.
  const int l0 = std::clamp(static_cast<int>(std::floor(area.left / 16)) - grid.originX, 0, grid.width());
  const int l1 = std::clamp(static_cast<int>(std::ceil(area.right / 16)) - grid.originX, 0, grid.width());
  const int k0 = std::clamp(static_cast<int>(std::floor(area.top / 16)) - grid.originY, 0, grid.height());
  const int k1 = std::clamp(static_cast<int>(std::ceil(area.bottom / 16)) - grid.originY, 0, grid.height());
  std::uint64_t h = 0x9E11;
  for (int k = k0; k <= k1; ++k) {
    const auto* line = reinterpret_cast<const QRgb*>(cut.constScanLine(k));
    std::uint64_t row = 0;
    // In steps of eight levels: a flicker or a drifting light that moves the
    // cut by less than that is not worth drawing the darkness anew for.
    for (int l = l0; l <= l1; ++l) row = row * 1099511628211ULL + (line[l] >> 27) + 1;
    h = mixKey(h, row);
  }
  return h;
}

void EnhancedLightingLayer::paintEnvironmentLights(engine::Canvas& canvas, const engine::Rect& area) const {
  if (!gridShown() || _tintBox[2] < 0) return;
  const LightGrid& grid = *_grid;
  engine::Paint paint;
  paint.color = engine::Color::white();
  // With dstOut only the source's alpha matters: it takes away that share of the darkness already
  // on the canvas. The low filter blends between corners, so one pixel per corner gives a smooth
  // slope.
  paint.blendMode = engine::BlendMode::dstOut;
  paint.filterQuality = engine::FilterQuality::low;
  // Its edges lie on whole world pixels of the darkness's picture.
  paint.isAntiAlias = false;
  // Only the lit corners and one round them: the rest cuts nothing.
  const int l0 = std::max(_tintBox[0] - 1, 0);
  const int k0 = std::max(_tintBox[1] - 1, 0);
  const int l1 = std::min(_tintBox[2] + 1, grid.width());
  const int k1 = std::min(_tintBox[3] + 1, grid.height());
  // Each image pixel covers 16 world pixels centred on its corner, hence the shift by 8. With
  // originX 10 and l0 at 0, the first pixel spans 152 to 168, and its middle is 160, the left edge
  // of column 10.
  const engine::Rect dst =
      engine::Rect::fromLTWH((grid.originX + l0) * 16.0 - 8, (grid.originY + k0) * 16.0 - 8, (l1 - l0 + 1) * 16.0,
                             (k1 - k0 + 1) * 16.0);
  if (!dst.overlaps(area)) return;
  canvas.drawImageRect(*_cut, engine::Rect::fromLTWH(l0, k0, l1 - l0 + 1, k1 - k0 + 1), dst, paint);
}

void EnhancedLightingLayer::setFloorMood(const std::optional<std::string>& biomeId,
                                         const std::optional<std::string>& dungeonClassId, std::int64_t floorId,
                                         bool nightReign, bool belowGround, bool underwater) {
  // Night reign and underwater floors count as neither cave nor surface, so both flags can be
  // false at once.
  _caveFloor = belowGround && !underwater && !nightReign;
  _surfaceFloor = !belowGround && !underwater && !nightReign;
  const BiomeLightMood& next =
      BiomeLightMood::forFloor(biomeId, dungeonClassId, floorId, nightReign, belowGround, underwater);
  _state.setMood(next);
  _floorId = floorId;
  _glowLookup = TileGlowLookup::forFloor(next, floorId);
  _particles.clear();
  _watchdog.reset();
  // A new floor's walls and lights are poured afresh.
  _gridKey = 0;
  _groundAmbientKey.reset();
  // Rain already falling on the new floor appears at full strength on the next update instead of
  // fading in over seconds.
  _snapRain = true;
  releaseEnvironment();
}

// A light already in the list is ignored, as a second entry would pour it twice. _shapedSparkCarry
// runs parallel to the list, so both must grow and shrink at the same index.
void EnhancedLightingLayer::registerShapedLight(const std::shared_ptr<ShapedLight>& light) {
  if (light == nullptr || std::find(_shapedLights.begin(), _shapedLights.end(), light) != _shapedLights.end()) return;
  _shapedLights.push_back(light);
  _shapedSparkCarry.push_back(0);
  // A source it stands in for leaves the steady light.
  _gridKey = 0;
}

void EnhancedLightingLayer::removeShapedLight(const std::shared_ptr<ShapedLight>& light) {
  const auto it = std::find(_shapedLights.begin(), _shapedLights.end(), light);
  if (it == _shapedLights.end()) return;
  // The index has to be worked out before the erase, which invalidates the iterator.
  const auto at = static_cast<std::size_t>(it - _shapedLights.begin());
  _shapedLights.erase(it);
  if (at < _shapedSparkCarry.size()) _shapedSparkCarry.erase(_shapedSparkCarry.begin() + static_cast<std::ptrdiff_t>(at));
  _gridKey = 0;
}

bool EnhancedLightingLayer::replacedByShape(const LightEffect& light) const {
  for (const std::shared_ptr<ShapedLight>& shape : _shapedLights) {
    // A source that is already gone locks to null, which cannot equal the address of a live light.
    if (shape->replaces.lock().get() == &light) return true;
  }
  return false;
}

void EnhancedLightingLayer::releaseEnvironment() {
  _tileLights.clear();
  _tileGlowWindow.reset();
  // Clearing the window and setting an impossible cap make the next syncTileGlows() scan the map
  // again, even if the view has not moved.
  _tileGlowCap = -1;
  ++_glowGeneration;
  _wanderers.clear();
  _wispCarry = 0;
  if (_sources.sfx != nullptr) _sources.sfx->setShadowRelief(0);
}

void EnhancedLightingLayer::syncTileGlows(const engine::Rect& view, int level) {
  const std::array<std::int32_t, 4> window = tileWindow(view, 4);
  const int cap = kTileGlowCaps[static_cast<std::size_t>(std::clamp(level, 0, 3))];
  // The scan depends on the tile window and the cap alone, so a view moving within the same tiles
  // costs nothing. Tiles changed on the map meanwhile are not noticed until the window, the cap or
  // the floor changes.
  if (_tileGlowWindow == window && _tileGlowCap == cap) return;
  _tileGlowWindow = window;
  _tileGlowCap = cap;
  const std::vector<const GidRows*> layers = _sources.mapLayers ? _sources.mapLayers() : std::vector<const GidRows*>{};
  struct Candidate {
    std::int32_t column;
    std::int32_t row;
    const TileGlow* glow;
  };
  std::vector<Candidate> candidates;
  // The first glowing tile of each block of two by two stands for the block,
  // so dense beds of glowing tiles do not flood the grid.
  std::vector<std::int64_t> blocks;
  for (const GidRows* rows : layers) {
    if (rows == nullptr || rows->empty()) continue;
    const std::int32_t lastRow = std::min<std::int64_t>(window[3], static_cast<std::int64_t>(rows->size()) - 1);
    for (std::int32_t r = std::max(window[1], 0); r <= lastRow; ++r) {
      const auto& line = (*rows)[static_cast<std::size_t>(r)];
      const std::int32_t lastCol = std::min<std::int64_t>(window[2], static_cast<std::int64_t>(line.size()) - 1);
      for (std::int32_t c = std::max(window[0], 0); c <= lastCol; ++c) {
        const TileGlow* glow = _glowLookup.at(line[static_cast<std::size_t>(c)], c, r);
        if (glow == nullptr) continue;
        // Halving both indices names the block: column 4, row 6 and column 5, row 7 both give 3 *
        // 65536 + 2. The list is shared by all layers, so an earlier layer's tile wins the block.
        const std::int64_t block = static_cast<std::int64_t>(r >> 1) * 65536 + (c >> 1);
        if (std::find(blocks.begin(), blocks.end(), block) != blocks.end()) continue;
        blocks.push_back(block);
        candidates.push_back({c, r, glow});
      }
    }
  }
  if (candidates.size() > static_cast<std::size_t>(cap)) {
    const double cx = (view.left + view.right) / 2 / 16;
    const double cy = (view.top + view.bottom) / 2 / 16;
    const auto d2 = [&](const Candidate& k) { return (k.column - cx) * (k.column - cx) + (k.row - cy) * (k.row - cy); };
    // Past the cap, the tiles nearest the middle of the view are kept. The stable sort leaves
    // equal distances in reading order, so the choice between them does not vary.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& a, const Candidate& b) { return d2(a) < d2(b); });
    candidates.resize(static_cast<std::size_t>(cap));
  }
  // The same tiles as before (a window edge crossed where nothing glows)
  // keep the steady light as it was.
  const bool same = candidates.size() == _tileLights.size() &&
                    std::equal(candidates.begin(), candidates.end(), _tileLights.begin(),
                               [](const Candidate& k, const TileLight& t) {
                                 return k.column == t.column && k.row == t.row && k.glow->argb == t.glow.argb &&
                                        k.glow->radius == t.glow.radius && k.glow->flicker == t.glow.flicker;
                               });
  if (same) return;
  ++_glowGeneration;
  _tileLights.clear();
  _tileLights.reserve(candidates.size());
  for (const Candidate& k : candidates) {
    // Phase and hue turn come from the position alone, so a tile looks the same each time it comes
    // back into view. Column 10, row 4 gives a phase of 7.34 and a turn of about 4.1; turns lie
    // between -25 and 25.
    const double phase = k.column * 0.37 + k.row * 0.91;
    const double turn = (phase * 7.3 - std::floor(phase * 7.3) - 0.5) * 50;
    // The glow is copied by value, so the list does not depend on _glowLookup, which
    // setFloorMood() replaces.
    _tileLights.push_back(TileLight{.column = k.column,
                                    .row = k.row,
                                    .glow = *k.glow,
                                    .phase = phase,
                                    .radius = k.glow->radius,
                                    .argb = hueShiftArgb(k.glow->argb, turn)});
  }
}

void EnhancedLightingLayer::flickerTileGlows() {
  const double t = _state.clock();
  for (TileLight& tl : _tileLights) {
    if (tl.glow.flicker <= 0) continue;
    tl.radius = tl.glow.radius *
                (1 + tl.glow.flicker * 0.12 * (0.6 * std::sin(9 * t + tl.phase) + 0.4 * std::sin(3 * tl.phase + 23 * t)));
  }
}

void EnhancedLightingLayer::spawnWanderers(const engine::Rect& view) {
  const std::optional<WanderingLight> drift = mood().wanderer();
  if (!drift) return;
  for (int i = 0; i < drift->count; ++i) {
    const double x = view.left + uniform() * view.width();
    const double y = view.top + uniform() * view.height();
    const double phase = uniform() * 2 * kPi;
    const double turn = uniform() * 50 - 25;
    _wanderers.push_back(
        Wanderer{.x = x, .y = y, .phase = phase, .radius = drift->radiusTiles * 0.6, .argb = hueShiftArgb(drift->argb, turn)});
  }
}

void EnhancedLightingLayer::updateWanderers(const engine::Rect& view, double dt) {
  const std::optional<WanderingLight> drift = mood().wanderer();
  if (!drift) return;
  if (_wanderers.empty()) spawnWanderers(view);
  const double t = _state.clock();
  const double reach = drift->radiusTiles;
  const double m = 16 * reach;
  for (Wanderer& wd : _wanderers) {
    // The direction sways by up to 1.2 radians around the wanderer's own phase, so each keeps a
    // general course without flying straight.
    const double heading = std::sin(0.23 * t + wd.phase) * 1.2 + wd.phase;
    wd.x += std::cos(heading) * drift->speed * dt;
    wd.y += std::sin(heading) * drift->speed * dt * 0.7;
    // Out of the view by more than its light, it comes back in from the far side.
    if (wd.x < view.left - m) {
      wd.x = view.right + m / 2;
    } else if (wd.x > view.right + m) {
      wd.x = view.left - m / 2;
    }
    if (wd.y < view.top - m) {
      wd.y = view.bottom + m / 2;
    } else if (wd.y > view.bottom + m) {
      wd.y = view.top - m / 2;
    }
    wd.radius = reach * 0.6 * (0.8 + 0.2 * std::sin(wd.phase + 0.9 * t));
  }
  if (drift->dark || level() == 0) return;
  _wispCarry += dt;
  const auto inSea = [this](double x, double y) {
    if (_sources.sfx == nullptr) return false;
    for (const engine::Rect& r : _sources.sfx->underwaterRegions()) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
  };
  MoodParticle kind = mood().particle;
  // These two ambient kinds are swapped for others when they serve as a wanderer's trail. A
  // wanderer inside an underwater region sheds plankton whatever the mood's kind.
  if (kind == MoodParticle::voidMote) kind = MoodParticle::firefly;
  if (kind == MoodParticle::bubble) kind = MoodParticle::plankton;
  // Spending the carried time in fixed steps makes the trail independent of the frame rate: 0.16
  // seconds give two wisps per wanderer and leave 0.02 for the next frame.
  while (_wispCarry >= 0.07) {
    _wispCarry -= 0.07;
    for (const Wanderer& wd : _wanderers) {
      _particles.wisp(wd.argb, inSea(wd.x, wd.y) ? MoodParticle::plankton : kind, wd.x, wd.y, 4 + 8 * uniform());
    }
  }
}

void EnhancedLightingLayer::shedSourceQuills(const engine::Rect& view) {
  if (_sources.sfx == nullptr) return;
  const auto& lights = _sources.sfx->lights();
  if (lights.empty()) return;
  const std::size_t n = lights.size();
  // A random starting point gives all lights a turn, although at most four shed per call. The
  // remainder keeps the index valid should rounding bring the product up to n.
  const auto start = static_cast<std::size_t>(uniform() * static_cast<double>(n)) % n;
  int shed = 0;
  for (std::size_t k = 0; k < n && shed < 4; ++k) {
    const std::shared_ptr<LightEffect> light = lights[(start + k) % n].lock();
    if (light == nullptr || !light->hue || !light->affectsRect(view)) continue;
    if (static_cast<double>((light->baseColor >> 24) & 0xFF) / 255 < 0.15) continue;
    const engine::Vector2 at = light->centre();
    _particles.sourceQuill(mood().sourceQuillArgb, at.x, at.y);
    ++shed;
  }
}

void EnhancedLightingLayer::shedShapedQuills(double dt) {
  const double t = _state.clock();
  for (std::size_t k = 0; k < _shapedLights.size() && k < _shapedSparkCarry.size(); ++k) {
    const ShapedLight& shape = *_shapedLights[k];
    const double s = shape.strength ? shape.strength() : 1.0;
    if (!(s > 0) || !shape.center) continue;
    const engine::Vector2 c = shape.center();
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
    double& carry = _shapedSparkCarry[k];
    for (const LightRing& ring : shape.rings) {
      if (!(ring.sparkRate > 0)) continue;
      // The rings of a shape share one carry, so a spark takes the colour and place of the ring
      // that brings the sum to 1. A rate of 20 at half strength adds 0.16 in a 16 ms frame, about
      // one spark in six or seven frames.
      carry += ring.sparkRate * s * dt;
      // A long stall sheds what a frame could show, not a fountain.
      carry = std::min(carry, 16.0);
      while (carry >= 1) {
        carry -= 1;
        const double angle = uniform() * 2 * std::numbers::pi + ring.spin * t;
        _particles.sourceQuill(hueShiftArgb(ring.argb, -15 + 30 * uniform()),
                               c.x + std::cos(angle) * ring.radius * 16, c.y + std::sin(angle) * ring.radius * 16);
      }
    }
  }
}

// A density of 100 gives 100 at level 2 or above, 50 at level 1 and 0 at level 0, but never less
// than 60 where the mood keeps its particles. The surface mood is then scaled by night, so by day
// it has none.
double EnhancedLightingLayer::ambientRate(const engine::Rect& view) const {
  const BiomeLightMood& m = mood();
  const int lv = level();
  double rate = lv >= 2 ? m.particleDensity : lv == 1 ? m.particleDensity / 2 : 0;
  if (m.keepsParticles) rate = std::max(rate, 0.6 * m.particleDensity);
  if (m.id == "surface") rate *= _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  // Scales by the view's area in thousands of tiles: 800 by 480 pixels are 1500 tiles, so 1.5. The
  // limits keep tiny views from looking bare and huge ones from flooding the field.
  return rate * std::clamp(view.width() * view.height() / 256 / 1000, 0.4, 2.5);
}

void EnhancedLightingLayer::update(double dt) {
  if (!isEnabled()) {
    // Nothing of the grid, the particles, the stains or the flashes lingers while off.
    _state.clearMarks();
    _particles.clear();
    _glowBatch.clear();
    _glowFx.clear();
    _glowParticles.clear();
    _fxBatch.clear();
    _particleGlows.clear();
    _fxDark.clear();
    // The grid and the environment are released once, on the first update after switching off.
    // Later updates while off only clear the lists above.
    if (_wasActive) {
      releaseGrid();
      releaseEnvironment();
    }
    _wasActive = false;
    return;
  }
  if (!_wasActive) _watchdog.reset();
  _wasActive = true;
  if (!std::isfinite(dt) || dt < 0) return;
  // tick() stands first so that the level still adapts when there is no chat to write to.
  if (_watchdog.tick(dt) && _sources.chatLine) _sources.chatLine(kDialledDownText);
  const engine::Rect view = _sources.visibleWorldRect ? _sources.visibleWorldRect() : engine::Rect{};
  const bool seen = _sources.visibleWorldRect && !view.isEmpty() && std::isfinite(view.left) &&
                    std::isfinite(view.top) && std::isfinite(view.width()) && std::isfinite(view.height());
  const int lv = level();
  const BiomeLightMood& m = mood();
  // The mood's ambient lifts the floor's darkness a little; less when dialled right down.
  if (_sources.sfx != nullptr) _sources.sfx->setShadowRelief(m.ambientStrength * moodScale() * (lv == 0 ? 0.7 : 1));
  if (seen) {
    // Tiles and wanderers come before the grid because buildLightGrid() pours them as they stand
    // now.
    syncTileGlows(view, lv);
    flickerTileGlows();
    updateWanderers(view, dt);
  }
  // Also called with an empty or broken view, since that is how the grid gets released. The
  // darkness would otherwise keep cutting with light from the last visible view.
  if (_sources.visibleWorldRect) buildLightGrid(view);
  // The state's update stands on the left so that its clock and marks move on even when nothing is
  // in view.
  if (_state.update(dt) && seen) {
    // A strike lights the whole view for a moment.
    _state.addFlash(LightFlash{.x = (view.left + view.right) / 2,
                               .y = (view.top + view.bottom) / 2,
                               .radius = std::max(view.width(), view.height()) / 16,
                               .argb = m.pulseArgb,
                               .life = 0.25});
    if (lv >= 1) {
      for (int i = 0; i < 3; ++i) {
        _particles.burst(10, m.particleArgb, view.left + uniform() * view.width(),
                         view.top + uniform() * view.height(), 80);
      }
    }
  }
  if (!seen) {
    // With no view the glow effects still age and end, inside bounds so wide that they stand for
    // no limit. The mood's own particles stay as they are until the view is back.
    updateGlowFx(engine::Rect::fromLTRB(-1e9, -1e9, 1e9, 1e9), dt);
    return;
  }
  const bool sea = _sources.sfx != nullptr && !_sources.sfx->underwaterRegions().empty();
  // Uses sfx without a null test, so it may only be handed on when sea is true, which implies that
  // sfx exists. Passing an empty function otherwise spares the test for each particle.
  const auto inSea = [this](double x, double y) {
    for (const engine::Rect& r : _sources.sfx->underwaterRegions()) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
  };
  _particles.emitAmbient(m, dt, ambientRate(view), view.left, view.top, view.width(), view.height(),
                         sea ? std::function<bool(double, double)>(inSea) : std::function<bool(double, double)>{});
  updateRain(view, lv, dt);
  if (lv >= 2 && m.shedsSourceQuills) {
    _sourceSparkCarry += dt;
    while (_sourceSparkCarry >= 0.45) {
      _sourceSparkCarry -= 0.45;
      shedSourceQuills(view);
    }
  }
  if (lv >= 1) shedShapedQuills(dt);
  _particles.update(dt, view.left, view.top, view.right, view.bottom);
  updateGlowFx(view, dt);
}

void EnhancedLightingLayer::updateRain(const engine::Rect& view, int level, double dt) {
  const double target = _sources.rainShownHere && _sources.rainShownHere() ? 1.0 : 0.0;
  // A full fade takes five seconds: a dt of 0.5 moves the level by 0.1. A snapping step of 1 spans
  // the whole range from 0 to 1, and the max and min on the next assignment stop it exactly at the
  // target.
  const double step = _snapRain ? 1.0 : dt / 5;
  _snapRain = false;
  _rainLevel = target < _rainLevel ? std::max(target, _rainLevel - step) : std::min(target, _rainLevel + step);
  if (_rainLevel <= 0) return;
  const BiomeLightMood* weather = BiomeLightMood::byId(snowShown() ? "snowstorm" : "rain");
  if (weather == nullptr) return;
  double rate = level >= 2 ? weather->particleDensity : level == 1 ? weather->particleDensity / 2 : 0;
  // Both weathers keep falling when the effects are dialled down.
  if (weather->keepsParticles) rate = std::max(rate, 0.6 * weather->particleDensity);
  const double area = std::clamp(view.width() * view.height() / 256 / 1000, 0.4, 2.5);
  // The drops start above and to the windward side of the view and fall into it.
  _particles.emitAmbient(*weather, dt, rate * _rainLevel * area, view.left - weather->wind / 2, view.top - 140,
                         view.width() + weather->wind / 2, view.height() + 140);
}

void EnhancedLightingLayer::addClimateWashes(std::vector<engine::Paint>& washes, std::uint32_t wash, double strength,
                                             double nightKeep) const {
  const double night = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  // nightKeep is the share of the wash that remains at full night: 0.6 gives 1.0 by day, 0.8 at
  // half night and 0.6 at full night.
  const double d = 1 - night * (1 - nightKeep);
  if (d <= 0.01) return;
  washes.push_back(fill(wash, strength * 0.6 * d, engine::BlendMode::softLight));
  washes.push_back(fill(wash, 0.08 * strength * d, engine::BlendMode::plus));
}

void EnhancedLightingLayer::layWashes(engine::Canvas& canvas, const engine::Rect& view,
                                      std::vector<engine::Paint> washes) {
  // Washes that would change nothing are dropped before any pixel is touched. The order of the
  // rest is kept, because blend modes such as multiply and plus do not give the same result in
  // another order.
  std::erase_if(washes, [](const engine::Paint& p) { return !changesPixels(p); });
  if (washes.empty()) return;
  // One pass over the pixels where the canvas allows it, else one fill after another.
  if (auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
      painted != nullptr && painted->fillWashes(view, washes))
    return;
  for (const engine::Paint& p : washes) canvas.drawRect(view, p);
}

std::optional<std::array<float, 3>> EnhancedLightingLayer::vertexLightAt(double x, double y) const {
  if (_grid == nullptr || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e8 || std::fabs(y) > 1e8)
    return std::nullopt;
  // Takes the nearest corner without blending: x = 165 is 10.3 tiles and reads corner 10, x = 170
  // reads corner 11. The bounds tested above keep lround within range.
  const auto column = static_cast<std::int64_t>(std::lround(x / 16)) - _grid->originX;
  const auto row = static_cast<std::int64_t>(std::lround(y / 16)) - _grid->originY;
  if (column < 0 || row < 0 || column > _grid->width() || row > _grid->height()) return std::nullopt;
  const auto v = static_cast<std::size_t>((row * (_grid->width() + 1) + column) * 3);
  if (v + 2 >= _vertexLight.size()) return std::nullopt;
  return std::array<float, 3>{_vertexLight[v], _vertexLight[v + 1], _vertexLight[v + 2]};
}

bool EnhancedLightingLayer::roofed(double x, double y) const {
  return _sources.underRoof && _sources.underRoof(engine::Vector2(x, y));
}

void EnhancedLightingLayer::collectVeils(const engine::Rect& view, std::uint32_t argb, double alpha, double speed,
                                         double nightKeep) {
  _veils.clear();
  const double night = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  const double d = 1 - night * (1 - nightKeep);
  const double w = view.width();
  const double h = view.height();
  // Beyond skipping invisible veils, this makes sure the width is positive, since the lane below
  // is a divisor for fmod.
  if (d <= 0.01 || !(w > 0) || !(h > 0) || _rainLevel <= 0) return;
  const double t = _state.clock();
  for (int i = 0; i < kVeils; ++i) {
    // Each veil is wide, lies at its own height and drifts with the wind,
    // coming back in from the windward side once it has crossed the view.
    const double radius = w * (0.22 + 0.05 * i);
    // The lane is the view plus the veil's radius on either side, so a veil jumps back only while
    // it is wholly out of sight. The first has a radius of 0.22 w and travels from 0.22 w left of
    // the view to 0.22 w right of it.
    const double lane = w + 2 * radius;
    const double start = std::fmod(0.618 * i, 1.0) * lane;
    const double x = view.left - radius + std::fmod(start + t * speed * (0.8 + 0.1 * i), lane);
    // The base height falls between 15 and 85 percent of the view, and a slow sine moves it by up
    // to 18 pixels.
    const double y = view.top + h * (0.15 + 0.7 * std::fmod(0.382 * i + 0.2, 1.0)) + std::sin(0.3 * t + 1.7 * i) * 18;
    const double breathe = 0.75 + 0.25 * std::sin(0.45 * t + 1.3 * i);
    _veils.push(argb, alpha * d * _rainLevel * breathe, x, y, radius);
  }
}

void EnhancedLightingLayer::renderRain(engine::Canvas& canvas, const engine::Rect& view,
                                       std::vector<engine::Paint> under) {
  constexpr std::uint32_t kDropArgb = 0xFFA8C0EC;
  const double night = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  const double b = (1 - 0.5 * night) * _rainLevel;
  // The mood's washes, the grey, the dark veil and the climate over the view in one pass.
  under.push_back(fill(0xFF5C6E9A, 0.6 * b, engine::BlendMode::multiply));
  under.push_back(fill(0xFF0E1A40, 0.22 * b));
  addClimateWashes(under, 0xFF3C5288, _rainLevel * 0.5, 0.6);
  layWashes(canvas, view, std::move(under));
  const double a = _rainLevel * (1 - 0.45 * night);
  _rainLines.clear();
  _rainDrops.clear();
  engine::Paint splash = fill(kDropArgb, 0);
  splash.style = engine::PaintingStyle::stroke;
  splash.strokeWidth = 0.8;
  splash.isAntiAlias = true;
  std::vector<engine::Vector2> oval(12);
  for (std::size_t i = 0; i < _particles.count(); ++i) {
    if (_particles.kind(i) != MoodParticle::rain) continue;
    const double x = _particles.x(i);
    const double y = _particles.y(i);
    const double vx = _particles.vx(i);
    const double vy = _particles.vy(i);
    // Asked for each drop, falling or landed, so rain disappears as soon as it is below a roof.
    // The washes above cover the whole view all the same.
    if (roofed(x, y)) continue;
    // A vertical speed of exactly zero marks a landed drop. The test also protects the division by
    // vy below.
    if (vy != 0) {
      // The way it fell in the last 25 ms, and three droplets trailing above
      // its tail along the slant, jumping 30 times a second.
      const double tx = x - vx * 0.025;
      const double ty = y - vy * 0.025;
      _rainLines.emplace_back(tx, ty);
      _rainLines.emplace_back(x, y);
      for (int j = 0; j < 3; ++j) {
        const double uu = _particles.phase(i) * 7 + std::floor(_particles.age(i) * 30) + 2.4 * j;
        const double sd = (std::sin(1.7 * uu) * 0.5 + 0.5) * 4 + 2;
        const double dx = tx - vx / vy * sd + std::sin(uu) * 2.2;
        const double dy = ty - sd;
        _rainDrops.push_back(engine::Rect::fromLTWH(dx - 0.55, dy - 0.55, 1.1, 1.1));
      }
      continue;
    }
    // A landed drop is a splash ring that widens as it fades.
    const double k = _particles.brightness(i);
    if (!(k > 0.02)) continue;
    // The ring grows as its brightness k falls: at k = 1 it has the particle's size, at k = 0.5 it
    // is 2.3 times as large. Its height is then squeezed to 0.55, so it seems to lie on the
    // ground.
    const double size = _particles.size(i) * ((1 - k) * 2.6 + 1);
    for (std::size_t p = 0; p < oval.size(); ++p) {
      const double th = 2 * std::numbers::pi * static_cast<double>(p) / static_cast<double>(oval.size());
      oval[p] = engine::Vector2(x + size * std::cos(th), y + 0.55 * size * std::sin(th));
    }
    splash.color = engine::Color::fromArgb32(kDropArgb).withAlpha(std::clamp(k * 0.55 * a, 0.0, 1.0));
    canvas.drawPolygon(oval, splash);
    ++_rainDrawn;
  }
  // Droplets are added only together with a streak, so no streaks means no droplets either. The
  // splashes have been drawn and counted by now.
  if (_rainLines.empty()) return;
  engine::Paint streak = fill(kDropArgb, 0.75 * a);
  streak.style = engine::PaintingStyle::stroke;
  streak.strokeWidth = 1.1;
  streak.isAntiAlias = true;
  // Hundreds of short streaks and droplets a frame: laid by our own smoothing
  // straight into the view's pixels where the canvas allows it.
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  // The fast path may refuse by returning false, and the canvas's ordinary drawing then takes
  // over, so the rain shows either way.
  if (painted == nullptr || !painted->drawSoftLines(_rainLines, streak)) canvas.drawLines(_rainLines, streak);
  const engine::Paint droplet = fill(kDropArgb, 0.6 * a);
  if (painted == nullptr || !painted->fillSoftRects(_rainDrops, droplet)) canvas.drawRects(_rainDrops, droplet);
  // Each streak is stored as two points, hence the half. Droplets are not counted.
  _rainDrawn += _rainLines.size() / 2;
}

// Lays the washes first, the drifting veils over them and the flakes on top. flakesAlreadyDrawn
// lets a caller that has painted the flakes itself avoid having them drawn twice.
void EnhancedLightingLayer::renderSnowstorm(engine::Canvas& canvas, const engine::Rect& view, bool flakesAlreadyDrawn,
                                            std::vector<engine::Paint> under) {
  under.push_back(fill(0xFF8C9AB4, 0.45 * _rainLevel, engine::BlendMode::multiply));
  addClimateWashes(under, 0xFFB8D4F4, 0.3 * _rainLevel, 0.6);
  layWashes(canvas, view, std::move(under));
  renderClimateVeils(canvas, view, 0xFFFFFFFF, 0.3 * _rainLevel, climateKeep(0.6), 0.22, 90);
  if (!flakesAlreadyDrawn) renderFlakes(canvas);
}
}  // namespace quill::client
