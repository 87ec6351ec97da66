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

#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/ground_ambient.h"
#include "dungeon/editor_autotile.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

constexpr double kPi = 3.141592653589793;

engine::Paint fill(std::uint32_t argb, double opacity, engine::BlendMode mode = engine::BlendMode::srcOver) {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(argb).withAlpha(std::clamp(opacity, 0.0, 1.0));
  p.blendMode = mode;
  p.isAntiAlias = false;
  return p;
}

std::array<std::int32_t, 4> tileWindow(const engine::Rect& view, std::int32_t margin) {
  return {static_cast<std::int32_t>(std::floor(view.left / 16)) - margin,
          static_cast<std::int32_t>(std::floor(view.top / 16)) - margin,
          static_cast<std::int32_t>(std::ceil(view.right / 16)) + margin,
          static_cast<std::int32_t>(std::ceil(view.bottom / 16)) + margin};
}

std::int32_t gidAt(const GidRows& rows, std::int64_t c, std::int64_t r) {
  if (r < 0 || c < 0 || r >= static_cast<std::int64_t>(rows.size())) return 0;
  const auto& row = rows[static_cast<std::size_t>(r)];
  return c < static_cast<std::int64_t>(row.size()) ? row[static_cast<std::size_t>(c)] : 0;
}

std::uint64_t mixKey(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ULL;
}

std::uint64_t atmosphereBitsOf(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// The obstacle values that let light (and walkers) through.
bool openObstacle(std::int32_t value) {
  return value == 0 || value == -1 || value == -2 || value == -3;
}

// Whether a solid wash over the view moves any pixel by at least half a level.
bool changesPixels(const engine::Paint& p) {
  const engine::Color& c = p.color;
  const double a = c.a;
  switch (p.blendMode) {
    case engine::BlendMode::plus:
      return a * 255 * std::max({c.r, c.g, c.b}) >= 0.5;
    case engine::BlendMode::multiply:
      return a * 255 * (1 - std::min({c.r, c.g, c.b})) >= 0.5;
    default:
      return a * 255 >= 0.5;
  }
}

bool canopyEdge(const GidRows& overlay, std::int64_t c, std::int64_t r) {
  return DaylightPlacement::isCanopyGid(gidAt(overlay, c, r)) &&
         !DaylightPlacement::isCanopyGid(gidAt(overlay, c, r + 1));
}

}  // namespace

bool FrameWatchdog::tick(double dt) {
  if (!std::isfinite(dt) || dt < 0) return false;
  _averageMs += (dt * 1000 - _averageMs) * 0.1;
  if (_cooldownLeft > 0) {
    _cooldownLeft -= dt;
    return false;
  }
  _slowFor = _averageMs > kThresholdMs ? _slowFor + dt : 0;
  if (_slowFor < 3 || _level == 0) return false;
  --_level;
  _slowFor = 0;
  _cooldownLeft = 10;
  if (_announced) return false;
  _announced = true;
  return true;
}

void FrameWatchdog::reset() {
  _level = 3;
  _slowFor = 0;
  _cooldownLeft = 0;
  _averageMs = 16;
}

namespace {
EnhancedLightingLayer* gCurrentLayer = nullptr;
}  // namespace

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

void EnhancedLightingLayer::onLightningHop(std::uint32_t argb, engine::Vector2 point) {
  if (!isEnabled()) return;
  _state.addFlash(LightFlash{.x = point.x, .y = point.y, .radius = 6, .argb = argb | 0xFF000000u, .life = 0.18});
  _particles.burst(level() == 0 ? 8 : 22, 0xFFFFFFFF, point.x, point.y, 110);
}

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
  if (_glowFx.size() >= kMaxGlowFx) _glowFx.erase(_glowFx.begin());
  _glowFx.push_back(std::move(fx));
}

void EnhancedLightingLayer::updateGlowFx(const engine::Rect& view, double dt) {
  if (!_glowFx.empty()) {
    GlowFxContext context{.field = _glowParticles, .random = _random, .detail = level()};
    for (std::size_t i = _glowFx.size(); i-- > 0;) {
      const std::shared_ptr<GlowFx> fx = _glowFx[i];
      if (fx->done()) {
        _glowFx.erase(_glowFx.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      fx->update(context, dt);
      if (fx->done()) _glowFx.erase(_glowFx.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (_glowParticles.count() > 0) _glowParticles.update(dt, view);
}

void EnhancedLightingLayer::onMount() {
  gCurrentLayer = this;
  if (_sources.sfx == nullptr) return;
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
}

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

void EnhancedLightingLayer::buildLightGrid(const engine::Rect& view) {
  if (view.isEmpty() || !std::isfinite(view.left) || !std::isfinite(view.top) || !std::isfinite(view.width()) ||
      !std::isfinite(view.height())) {
    releaseGrid();
    return;
  }
  const double c0 = std::floor(view.left / 16);
  const double r0 = std::floor(view.top / 16);
  const double cw = std::ceil(view.width() / 16) + 2 * kGridMargin + 1;
  const double ch = std::ceil(view.height() / 16) + 2 * kGridMargin + 1;
  if (cw > kMaxGridSide || ch > kMaxGridSide || std::fabs(c0) > 1e6 || std::fabs(r0) > 1e6) {
    releaseGrid();
    return;
  }
  const int w = static_cast<int>(cw);
  const int h = static_cast<int>(ch);
  if (_grid == nullptr || _grid->width() != w || _grid->height() != h) {
    _grid = std::make_unique<LightGrid>(w, h);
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
  _walls.resize(static_cast<std::size_t>(grid.cellCount()));
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const std::int64_t mc = static_cast<std::int64_t>(grid.originX) + j;
      const std::int64_t mr = static_cast<std::int64_t>(grid.originY) + i;
      bool open = false;
      if (rows != nullptr && mr >= 0 && mr < static_cast<std::int64_t>(rows->size())) {
        const auto& row = (*rows)[static_cast<std::size_t>(mr)];
        open = mc >= 0 && mc < static_cast<std::int64_t>(row.size()) && openObstacle(row[static_cast<std::size_t>(mc)]);
      }
      _walls[static_cast<std::size_t>(grid.index(j, i))] = open ? 0.0F : 1.0F;
    }
  }
  std::uint64_t key = mixKey(mixKey(mixKey(mixKey(1, static_cast<std::uint64_t>(grid.originX)),
                                           static_cast<std::uint64_t>(grid.originY)),
                                    static_cast<std::uint64_t>(w)),
                             static_cast<std::uint64_t>(h));
  key = mixKey(key, reinterpret_cast<std::uintptr_t>(&mood()));
  key = mixKey(key, atmosphereBitsOf(moodScale()));
  key = mixKey(key, _glowGeneration);
  if (_sources.sfx != nullptr) {
    for (const std::weak_ptr<LightEffect>& weak : _sources.sfx->lights()) {
      const std::shared_ptr<LightEffect> light = weak.lock();
      if (light == nullptr || !light->hue || !light->affectsRect(view) || replacedByShape(*light)) continue;
      key = mixKey(key, atmosphereBitsOf(light->position.x));
      key = mixKey(key, atmosphereBitsOf(light->position.y));
      key = mixKey(key, atmosphereBitsOf(light->radius));
      key = mixKey(key, light->baseColor);
    }
  }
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
    _steadyRed = grid.red;
    _steadyGreen = grid.green;
    _steadyBlue = grid.blue;
  } else {
    std::copy(_steadyRed.begin(), _steadyRed.end(), grid.red.begin());
    std::copy(_steadyGreen.begin(), _steadyGreen.end(), grid.green.begin());
    std::copy(_steadyBlue.begin(), _steadyBlue.end(), grid.blue.begin());
  }
  // What moves or flickers is poured over the steady light every frame.
  const double t = _state.clock();
  for (const TileLight& tl : _tileLights) {
    if (tl.glow.flicker <= 0) continue;
    addTile(tl, 0.7 * (1 + 0.15 * tl.glow.flicker * std::sin(5 * tl.phase + 11 * t)));
  }
  if (lightWanderers) {
    for (const Wanderer& wd : _wanderers) addAt(wd.argb, moodScale() * 0.6, wd.radius, wd.x, wd.y);
  }
  for (const std::shared_ptr<ShapedLight>& shape : _shapedLights) {
    const double strength = shape->strength ? shape->strength() : 1.0;
    if (!(strength > 0) || !shape->center) continue;
    const engine::Vector2 c = shape->center();
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
    if (shape->coreRadius > 0) addAt(shape->coreArgb, shape->coreIntensity * strength, shape->coreRadius, c.x, c.y);
    for (const LightRing& ring : shape->rings) {
      for (int l = 0; l < ring.count; ++l) {
        const double angle = 2 * std::numbers::pi * l / ring.count + ring.spin * t;
        addAt(ring.argb, ring.intensity * strength, ring.lightRadius, c.x + std::cos(angle) * ring.radius * 16,
              c.y + std::sin(angle) * ring.radius * 16);
      }
    }
  }
  buildMesh();
  ++_gridBuilds;
}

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

void EnhancedLightingLayer::buildMesh() {
  const LightGrid& grid = *_grid;
  const int w = grid.width();
  const int h = grid.height();
  // The images are this layer's alone, so writing them never copies them.
  auto& cut = const_cast<QImage&>(_cut->image());
  auto& tint = const_cast<QImage&>(_tint->image());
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
      const double light = peak > 0 ? 1 - std::exp(-1.3 * peak) : 0;
      const auto v = static_cast<std::size_t>(k * (w + 1) + l) * 3;
      const double scale = peak > 0 ? light / peak : 0;
      _vertexLight[v] = static_cast<float>(r * scale);
      _vertexLight[v + 1] = static_cast<float>(g * scale);
      _vertexLight[v + 2] = static_cast<float>(b * scale);
      const int cutA = static_cast<int>(std::lround(light * kCutAlpha * 255));
      cutLine[l] = qRgba(cutA, cutA, cutA, cutA);
      const int tintA = static_cast<int>(std::lround(light * kTintAlpha * 255));
      if (tintA == 0) {
        tintLine[l] = 0;
        continue;
      }
      const double over = std::max(peak, 1.0);
      const auto channel = [&](double c) {
        const int full = std::clamp(static_cast<int>(std::lround(c / over * 255)), 0, 255);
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
  paint.blendMode = engine::BlendMode::dstOut;
  paint.filterQuality = engine::FilterQuality::low;
  // Its edges lie on whole world pixels of the darkness's picture.
  paint.isAntiAlias = false;
  // Only the lit corners and one round them: the rest cuts nothing.
  const int l0 = std::max(_tintBox[0] - 1, 0);
  const int k0 = std::max(_tintBox[1] - 1, 0);
  const int l1 = std::min(_tintBox[2] + 1, grid.width());
  const int k1 = std::min(_tintBox[3] + 1, grid.height());
  const engine::Rect dst =
      engine::Rect::fromLTWH((grid.originX + l0) * 16.0 - 8, (grid.originY + k0) * 16.0 - 8, (l1 - l0 + 1) * 16.0,
                             (k1 - k0 + 1) * 16.0);
  if (!dst.overlaps(area)) return;
  canvas.drawImageRect(*_cut, engine::Rect::fromLTWH(l0, k0, l1 - l0 + 1, k1 - k0 + 1), dst, paint);
}

void EnhancedLightingLayer::setFloorMood(const std::optional<std::string>& biomeId,
                                         const std::optional<std::string>& dungeonClassId, std::int64_t floorId,
                                         bool nightReign, bool belowGround, bool underwater) {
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
  _snapRain = true;
  releaseEnvironment();
}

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
  const auto at = static_cast<std::size_t>(it - _shapedLights.begin());
  _shapedLights.erase(it);
  if (at < _shapedSparkCarry.size()) _shapedSparkCarry.erase(_shapedSparkCarry.begin() + static_cast<std::ptrdiff_t>(at));
  _gridKey = 0;
}

bool EnhancedLightingLayer::replacedByShape(const LightEffect& light) const {
  for (const std::shared_ptr<ShapedLight>& shape : _shapedLights) {
    if (shape->replaces.lock().get() == &light) return true;
  }
  return false;
}

void EnhancedLightingLayer::releaseEnvironment() {
  _tileLights.clear();
  _tileGlowWindow.reset();
  _tileGlowCap = -1;
  ++_glowGeneration;
  _wanderers.clear();
  _wispCarry = 0;
  if (_sources.sfx != nullptr) _sources.sfx->setShadowRelief(0);
}

void EnhancedLightingLayer::syncTileGlows(const engine::Rect& view, int level) {
  const std::array<std::int32_t, 4> window = tileWindow(view, 4);
  const int cap = kTileGlowCaps[static_cast<std::size_t>(std::clamp(level, 0, 3))];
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
    const double phase = k.column * 0.37 + k.row * 0.91;
    const double turn = (phase * 7.3 - std::floor(phase * 7.3) - 0.5) * 50;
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
  if (kind == MoodParticle::voidMote) kind = MoodParticle::firefly;
  if (kind == MoodParticle::bubble) kind = MoodParticle::plankton;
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

double EnhancedLightingLayer::ambientRate(const engine::Rect& view) const {
  const BiomeLightMood& m = mood();
  const int lv = level();
  double rate = lv >= 2 ? m.particleDensity : lv == 1 ? m.particleDensity / 2 : 0;
  if (m.keepsParticles) rate = std::max(rate, 0.6 * m.particleDensity);
  if (m.id == "surface") rate *= _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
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
    _fxDark.clear();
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
  if (_watchdog.tick(dt) && _sources.chatLine) _sources.chatLine(kDialledDownText);
  const engine::Rect view = _sources.visibleWorldRect ? _sources.visibleWorldRect() : engine::Rect{};
  const bool seen = _sources.visibleWorldRect && !view.isEmpty() && std::isfinite(view.left) &&
                    std::isfinite(view.top) && std::isfinite(view.width()) && std::isfinite(view.height());
  const int lv = level();
  const BiomeLightMood& m = mood();
  // The mood's ambient lifts the floor's darkness a little; less when dialled right down.
  if (_sources.sfx != nullptr) _sources.sfx->setShadowRelief(m.ambientStrength * moodScale() * (lv == 0 ? 0.7 : 1));
  if (seen) {
    syncTileGlows(view, lv);
    flickerTileGlows();
    updateWanderers(view, dt);
  }
  if (_sources.visibleWorldRect) buildLightGrid(view);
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
    updateGlowFx(engine::Rect::fromLTRB(-1e9, -1e9, 1e9, 1e9), dt);
    return;
  }
  const bool sea = _sources.sfx != nullptr && !_sources.sfx->underwaterRegions().empty();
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
  const double d = 1 - night * (1 - nightKeep);
  if (d <= 0.01) return;
  washes.push_back(fill(wash, strength * 0.6 * d, engine::BlendMode::softLight));
  washes.push_back(fill(wash, 0.08 * strength * d, engine::BlendMode::plus));
}

void EnhancedLightingLayer::layWashes(engine::Canvas& canvas, const engine::Rect& view,
                                      std::vector<engine::Paint> washes) {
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
  if (d <= 0.01 || !(w > 0) || !(h > 0) || _rainLevel <= 0) return;
  const double t = _state.clock();
  for (int i = 0; i < kVeils; ++i) {
    // Each veil is wide, lies at its own height and drifts with the wind,
    // coming back in from the windward side once it has crossed the view.
    const double radius = w * (0.22 + 0.05 * i);
    const double lane = w + 2 * radius;
    const double start = std::fmod(0.618 * i, 1.0) * lane;
    const double x = view.left - radius + std::fmod(start + t * speed * (0.8 + 0.1 * i), lane);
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
    if (roofed(x, y)) continue;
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
    const double size = _particles.size(i) * ((1 - k) * 2.6 + 1);
    for (std::size_t p = 0; p < oval.size(); ++p) {
      const double th = 2 * std::numbers::pi * static_cast<double>(p) / static_cast<double>(oval.size());
      oval[p] = engine::Vector2(x + size * std::cos(th), y + 0.55 * size * std::sin(th));
    }
    splash.color = engine::Color::fromArgb32(kDropArgb).withAlpha(std::clamp(k * 0.55 * a, 0.0, 1.0));
    canvas.drawPolygon(oval, splash);
    ++_rainDrawn;
  }
  if (_rainLines.empty()) return;
  engine::Paint streak = fill(kDropArgb, 0.75 * a);
  streak.style = engine::PaintingStyle::stroke;
  streak.strokeWidth = 1.1;
  streak.isAntiAlias = true;
  // Hundreds of short streaks and droplets a frame: laid by our own smoothing
  // straight into the view's pixels where the canvas allows it.
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (painted == nullptr || !painted->drawSoftLines(_rainLines, streak)) canvas.drawLines(_rainLines, streak);
  const engine::Paint droplet = fill(kDropArgb, 0.6 * a);
  if (painted == nullptr || !painted->fillSoftRects(_rainDrops, droplet)) canvas.drawRects(_rainDrops, droplet);
  _rainDrawn += _rainLines.size() / 2;
}

void EnhancedLightingLayer::renderSnowstorm(engine::Canvas& canvas, const engine::Rect& view, bool flakesAlreadyDrawn,
                                            std::vector<engine::Paint> under) {
  under.push_back(fill(0xFF8C9AB4, 0.45 * _rainLevel, engine::BlendMode::multiply));
  addClimateWashes(under, 0xFFB8D4F4, 0.3 * _rainLevel, 0.6);
  layWashes(canvas, view, std::move(under));
  renderClimateVeils(canvas, view, 0xFFFFFFFF, 0.3 * _rainLevel, climateKeep(0.6), 0.22, 90);
  if (!flakesAlreadyDrawn) renderFlakes(canvas);
}

void EnhancedLightingLayer::renderGlows(engine::Canvas& canvas, const engine::Rect& view) {
  _tintLaid = false;
  _glowBatch.clear();
  _glowsDrawn = 0;
  _particlesDrawn = 0;
  _bloomDrawn = false;
  // A picture that cannot be painted leaves the glows out for good.
  if (!_glowAtlas.ensure()) return;
  collectHalos(view);
  collectStains(view);
  collectFlashes();
  GlowBatch auras;
  collectAuras(auras, view);
  GlowBatch dark;
  const std::optional<WanderingLight> drift = mood().wanderer();
  if (drift && drift->dark) {
    // Shadows that drift about the floor, darkening what they pass.
    for (const Wanderer& wd : _wanderers) dark.push(wd.argb, 0.55, wd.x, wd.y, wd.radius * 16);
  }
  // The spells' glows and their particles, with the same clock as the rest.
  _fxBatch.clear();
  _fxDark.clear();
  const double t = _state.clock();
  for (const std::shared_ptr<GlowFx>& fx : _glowFx) {
    fx->collectAdditive(_fxBatch, t);
    fx->collectDark(_fxDark, t);
  }
  _glowParticles.collectAdditive(_fxBatch);
  _glowParticles.collectDark(_fxDark);
  const bool particles = _particles.count() > 0;
  _veils.clear();
  if (_rainLevel > 0) {
    // A snowstorm draws its veils with its climate, over the flakes' light.
    if (!snowShown()) collectVeils(view, 0xFF8EA4D0, 0.2, 60, 0.6);
  }
  if (_glowBatch.isEmpty() && auras.isEmpty() && !particles && dark.isEmpty() && _fxBatch.isEmpty() &&
      _fxDark.isEmpty() && !_tintInto && _veils.isEmpty())
    return;
  const BiomeLightMood& m = mood();
  // The glows are soft: a picture of a texel per four world pixels holds
  // them, laid over the world smoothed, where one sprite after another
  // drawn at the screen's scale cost a cave frame several milliseconds.
  constexpr double kTexel = 4;
  // Only the part of the view the glows reach is laid over it (all of it
  // while particles drift there).
  std::optional<engine::Rect> reach = _glowBatch.bounds();
  const auto join = [&reach](const std::optional<engine::Rect>& more) {
    if (!more) return;
    reach = reach ? engine::Rect::fromLTRB(std::min(reach->left, more->left), std::min(reach->top, more->top),
                                           std::max(reach->right, more->right), std::max(reach->bottom, more->bottom))
                  : more;
  };
  join(auras.bounds());
  join(_fxBatch.bounds());
  if (!_veils.isEmpty()) join(view);
  if (_tintInto) join(_tintInto->second);
  if (particles) join(view);
  if (reach && reach->overlaps(view)) {
    // The soft copy spreads the light a little past its sprites.
    const double grow = level() >= 3 ? 21 : 0;
    const double left = std::max(view.left, reach->left - grow);
    const double top = std::max(view.top, reach->top - grow);
    const double right = std::min(view.right, reach->right + grow);
    const double bottom = std::min(view.bottom, reach->bottom + grow);
    const engine::Rect area = engine::Rect::fromLTRB(
        std::floor(left / kTexel) * kTexel - kTexel, std::floor(top / kTexel) * kTexel - kTexel,
        std::ceil(right / kTexel) * kTexel + kTexel, std::ceil(bottom / kTexel) * kTexel + kTexel);
    const int w = static_cast<int>(std::lround(area.width() / kTexel));
    const int h = static_cast<int>(std::lround(area.height() / kTexel));
    if (w > 0 && h > 0 && static_cast<std::int64_t>(w) * h <= 4096LL * 4096) {
      QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
      if (!picture.isNull()) {
        picture.fill(Qt::transparent);
        GlowBatch faint;
        const GlowBatch* batch = &_glowBatch;
        if (m.brightGround) {
          // A bright ground would wash out under added light: a quarter of it, screened.
          for (const GlowSprite& g : _glowBatch.sprites())
            faint.push(g.rgb, g.opacity * 0.25, g.x, g.y, g.radius, g.cell);
          batch = &faint;
        }
        _glowsDrawn = batch->addInto(picture, _glowAtlas, area);
        _glowsDrawn += _fxBatch.addInto(picture, _glowAtlas, area);
        // At the full level the glows get a blurred copy under them.
        // Only the texels the glows reach (and the blur's spread round them)
        // are blurred: the picture is the whole view while particles drift.
        if (level() >= 3 && _glowsDrawn > 0) {
          std::optional<engine::Rect> lit = _glowBatch.bounds();
          if (const std::optional<engine::Rect> fx = _fxBatch.bounds()) {
            lit = lit ? engine::Rect::fromLTRB(std::min(lit->left, fx->left), std::min(lit->top, fx->top),
                                               std::max(lit->right, fx->right), std::max(lit->bottom, fx->bottom))
                      : fx;
          }
          if (lit) {
            constexpr int kSpread = 2 * 2 + 1;
            const int x0 = std::max(0, static_cast<int>(std::floor((lit->left - area.left) / kTexel)) - kSpread);
            const int y0 = std::max(0, static_cast<int>(std::floor((lit->top - area.top) / kTexel)) - kSpread);
            const int x1 = std::min(w, static_cast<int>(std::ceil((lit->right - area.left) / kTexel)) + kSpread);
            const int y1 = std::min(h, static_cast<int>(std::ceil((lit->bottom - area.top) / kTexel)) + kSpread);
            if (x1 > x0 && y1 > y0) _bloomDrawn = addBloom(picture, 2, 2, QRect(x0, y0, x1 - x0, y1 - y0));
          }
        }
        if (_tintInto && _tint != nullptr) {
          // The grid's colour (after the blur, which is the glows' alone): every
          // corner a texel of the tint, smoothed over its cell as drawn direct.
          const auto& [src, dst] = *_tintInto;
          QPainter p(&picture);
          p.setCompositionMode(QPainter::CompositionMode_Plus);
          p.setRenderHint(QPainter::SmoothPixmapTransform, true);
          p.drawImage(QRectF((dst.left - area.left) / kTexel, (dst.top - area.top) / kTexel, dst.width() / kTexel,
                             dst.height() / kTexel),
                      _tint->image(), QRectF(src.left, src.top, src.width(), src.height()));
          _tintLaid = true;
        }
        _glowsDrawn += auras.addInto(picture, _glowAtlas, area);
        _glowsDrawn += _veils.addInto(picture, _glowAtlas, area);
        _particlesDrawn = splatParticles(picture, area, dark);
        if (_glowsDrawn + _particlesDrawn > 0 || _tintLaid) {
          const engine::QtImage glows(std::move(picture));
          engine::Paint add;
          add.blendMode = m.brightGround ? engine::BlendMode::screen : engine::BlendMode::plus;
          add.filterQuality = engine::FilterQuality::low;
          // The picture reaches a texel past its glows, so its rim is all but
          // clear: a hard edge there looks as a smoothed one.
          add.isAntiAlias = false;
          canvas.drawImageRect(glows, engine::Rect::fromLTWH(0, 0, w, h), area, add);
        }
      }
    }
  }
  const engine::Rect cull =
      engine::Rect::fromLTRB(view.left - 128, view.top - 128, view.right + 128, view.bottom + 128);
  if (!_fxBatch.isEmpty()) {
    // The particles' one-pixel cores stay sharp over their soft halos.
    engine::Paint add;
    add.blendMode = engine::BlendMode::plus;
    _glowsDrawn += _fxBatch.flushPixels(canvas, add, view);
  }
  if (!dark.isEmpty() || !_fxDark.isEmpty()) {
    engine::Paint shade;
    shade.blendMode = engine::BlendMode::multiply;
    dark.flush(canvas, _glowAtlas, shade, cull);
    _fxDark.flush(canvas, _glowAtlas, shade, cull);
  }
}

std::span<const EnhancedLightingLayer::BubblePixel> EnhancedLightingLayer::bubbleShape(double size) {
  using enum BubbleShade;
  static constexpr BubblePixel kSmall[] = {{0, 0, rim}};
  static constexpr BubblePixel kMedium[] = {{0, -1, rim}, {-1, 0, rim}, {1, 0, rim}, {0, 1, rim}};
  static constexpr BubblePixel kLarge[] = {{-1, -2, rim},   {0, -2, rim},   {-2, -1, rim}, {-1, -1, glint},
                                           {0, -1, inside}, {1, -1, rim},   {-2, 0, rim},  {-1, 0, inside},
                                           {0, 0, inside},  {1, 0, rim},    {-1, 1, rim},  {0, 1, rim}};
  if (!(size >= 1.3)) return kSmall;
  if (size < 1.8) return kMedium;
  return kLarge;
}

namespace {

// An opacity as an alpha byte over a colour's red, green and blue.
std::uint32_t withOpacity(std::uint32_t rgb, double opacity) {
  const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
  return (alpha << 24) | (rgb & 0xFFFFFFu);
}

}  // namespace

void EnhancedLightingLayer::renderBubbles(engine::Canvas& canvas, const engine::Rect& view) {
  _bubblesDrawn = 0;
  _bubblePixels.clear();
  for (std::size_t i = 0; i < _particles.count(); ++i) {
    if (_particles.kind(i) != MoodParticle::bubble) continue;
    const double b = _particles.brightness(i);
    if (!(b > 0.01)) continue;
    const double x = std::floor(_particles.x(i));
    const double y = std::floor(_particles.y(i));
    if (x + 2 < view.left || x - 2 > view.right || y + 2 < view.top || y - 2 > view.bottom) continue;
    const std::uint32_t argb = _particles.argb(i);
    for (const BubblePixel& px : bubbleShape(_particles.size(i))) {
      const std::uint32_t c = px.shade == BubbleShade::glint    ? withOpacity(0xFFFFFF, 0.9 * b)
                              : px.shade == BubbleShade::inside ? withOpacity(argb, 0.18 * b)
                                                                : withOpacity(argb, 0.75 * b);
      _bubblePixels.push_back({engine::Rect::fromLTWH(x + px.dx, y + px.dy, 1, 1), c});
    }
    ++_bubblesDrawn;
  }
  // Every pixel of every bubble in one hard-edged draw.
  canvas.drawColoredRects(_bubblePixels, engine::BlendMode::srcOver);
}

void EnhancedLightingLayer::renderFlakes(engine::Canvas& canvas) {
  _flakePixels.clear();
  for (std::size_t i = 0; i < _particles.count(); ++i) {
    if (_particles.kind(i) != MoodParticle::flake) continue;
    const double b = _particles.brightness(i);
    if (!(b > 0.05)) continue;
    // Snow keeps out from under a roof as rain does.
    if (roofed(_particles.x(i), _particles.y(i))) continue;
    const double side = std::round(std::clamp(_particles.size(i) * 1.4, 1.0, 3.0));
    const double x0 = std::round(_particles.x(i));
    const double y0 = std::round(_particles.y(i));
    _flakePixels.push_back({engine::Rect::fromLTWH(x0, y0 + 1, side, side), withOpacity(0x506A8C, 0.45 * b)});
    _flakePixels.push_back({engine::Rect::fromLTWH(x0, y0, side, side), withOpacity(0xFFFFFF, 0.95 * b)});
    ++_flakesDrawn;
  }
  canvas.drawColoredRects(_flakePixels, engine::BlendMode::srcOver);
}

double EnhancedLightingLayer::climateKeep(double dayFloor) const {
  const double night = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  return 1 - night * (1 - dayFloor);
}

const engine::QtImage* EnhancedLightingLayer::veilSprite(std::uint32_t rgb, int alpha) {
  const std::uint64_t key = (static_cast<std::uint64_t>(rgb & 0xFFFFFFu) << 8) | static_cast<std::uint64_t>(alpha);
  if (auto it = _veilSprites.find(key); it != _veilSprites.end()) return it->second.get();
  // A veil is a disc squashed to a quarter of its height; a texel a world
  // pixel across, so it is drawn at its own size.
  constexpr int kWide = static_cast<int>(2 * kClimateVeilRadius);
  constexpr int kHigh = kWide / 4;
  QImage image(kWide, kHigh, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int bl = static_cast<int>(rgb & 0xFF);
  for (int y = 0; y < kHigh; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWide; ++x) {
      const double dx = (x + 0.5 - kWide / 2.0) / (kWide / 2.0);
      const double dy = (y + 0.5 - kHigh / 2.0) / (kHigh / 2.0);
      const double a = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0) * alpha / 255.0;
      line[x] = qRgba(static_cast<int>(std::lround(r * a)), static_cast<int>(std::lround(g * a)),
                      static_cast<int>(std::lround(bl * a)), static_cast<int>(std::lround(255 * a)));
    }
  }
  if (_veilSprites.size() >= 96) _veilSprites.clear();
  auto& kept = _veilSprites[key];
  kept = std::make_unique<engine::QtImage>(std::move(image));
  return kept.get();
}

void EnhancedLightingLayer::renderClimateVeils(engine::Canvas& canvas, const engine::Rect& view, std::uint32_t glow,
                                               double strength, double keep, double glowStrength, double veilSpeed) {
  const double w = view.width();
  const double h = view.height();
  if (keep <= 0.01 || !(w > 0) || !(h > 0)) return;
  const double t = _state.clock();
  const double lane = w + 4 * kClimateVeilRadius;
  for (int i = 0; i < kVeils; ++i) {
    // Each drifts right a little faster than the one before and comes back
    // in from the left once it has passed the right edge.
    double along = std::fmod(211.0 * i + (veilSpeed + 3 * i) * t, lane);
    if (along < 0) along += lane;
    const double cx = view.left - 2 * kClimateVeilRadius + along;
    const double cy = view.top + h * std::fmod(0.37 * i + 0.11, 1.0) + 16 * std::sin(1.7 * i + 0.3 * t);
    const double opacity =
        std::clamp(glowStrength * strength * keep * (0.6 + 0.4 * std::sin(2.3 * i + 0.4 * t)), 0.0, 1.0);
    if (opacity <= 0.002) continue;
    const engine::Rect dst = engine::Rect::fromLTRB(cx - kClimateVeilRadius, cy - kClimateVeilRadius / 4,
                                                    cx + kClimateVeilRadius, cy + kClimateVeilRadius / 4);
    if (!dst.overlaps(view)) continue;
    // The opacity is baked into the kept picture (in steps too fine to
    // see), so it is laid opaque through the canvas's quick enlargement
    // rather than blended at an opacity pixel by pixel.
    const int alpha = static_cast<int>(std::lround(opacity * 127)) * 2 + 1;
    const engine::QtImage* sprite = veilSprite(glow, std::min(alpha, 255));
    if (sprite == nullptr) return;
    engine::Paint paint = fill(0xFFFFFFFF, 1);
    paint.filterQuality = engine::FilterQuality::low;
    paint.isAntiAlias = false;
    canvas.drawImageRect(*sprite, engine::Rect::fromLTWH(0, 0, sprite->width(), sprite->height()), dst, paint);
  }
}

void EnhancedLightingLayer::renderCaustics(engine::Canvas& canvas, const engine::Rect& view, std::uint32_t argb,
                                           double level) {
  const double w = view.width();
  const double h = view.height();
  if (!(w > 0) || !(h > 0)) return;
  constexpr double kHalf = 9.6 / 2;
  constexpr int kPoints = 9;
  const double t = _state.clock();
  std::array<engine::Vector2, kPoints> line;
  for (int i = 0; i < 7; ++i) {
    const double b = 1.3 * i;
    const double opacity = std::clamp(0.06 * level * (0.6 + 0.4 * std::sin(b + 1.9 * t)), 0.0, 1.0);
    if (opacity <= 0.002) continue;
    const double y0 = view.top + h / 7 * (i + 0.5) + 12 * std::sin(0.7 * t + b);
    line[0] = engine::Vector2(view.left, y0);
    for (int j = 1; j < kPoints; ++j)
      line[j] = engine::Vector2(view.left + w * j / 8, y0 + 10 * std::sin(1.1 * t + b + 0.9 * j));
    // The band is a wavy stroke across the whole view, laid as one outline
    // (offset along the line's normal each side) so its joins add no light
    // twice; its rounded ends lie past the view's edges.
    _causticOutline.clear();
    std::array<engine::Vector2, kPoints> normal;
    for (int j = 0; j < kPoints; ++j) {
      const engine::Vector2 a = line[std::max(j - 1, 0)];
      const engine::Vector2 c = line[std::min(j + 1, kPoints - 1)];
      const double dx = c.x - a.x;
      const double dy = c.y - a.y;
      const double len = std::hypot(dx, dy);
      normal[j] = len > 0 ? engine::Vector2(-dy / len, dx / len) : engine::Vector2(0, 1);
    }
    for (int j = 0; j < kPoints; ++j)
      _causticOutline.emplace_back(line[j].x + normal[j].x * kHalf, line[j].y + normal[j].y * kHalf);
    for (int j = kPoints - 1; j >= 0; --j)
      _causticOutline.emplace_back(line[j].x - normal[j].x * kHalf, line[j].y - normal[j].y * kHalf);
    engine::Paint paint = fill(argb, opacity, engine::BlendMode::plus);
    paint.isAntiAlias = false;
    canvas.drawPolygon(_causticOutline, paint);
  }
}

bool EnhancedLightingLayer::pulseDrawsShapes() const {
  const BiomeLightMood& m = mood();
  if (!(level() == 3 || m.keepsParticles) || pulseLevel() <= 0.002) return false;
  // The sea's bands add their light as its wash does: either way round the
  // sum is the same picture, so they keep the wash's pass with the rest.
  return m.pulse == MoodPulse::scorch || m.pulse == MoodPulse::frost;
}

bool EnhancedLightingLayer::renderMoodPulse(engine::Canvas& canvas, const engine::Rect& view) {
  const BiomeLightMood& m = mood();
  if (m.pulse == MoodPulse::none || !(level() == 3 || m.keepsParticles)) return false;
  const double l = pulseLevel();
  if (l <= 0.002) return false;
  // The pulse's flat fills are laid with the mood's wash (one pass over the
  // view); its shapes are drawn here.
  switch (m.pulse) {
    case MoodPulse::caustic:
      renderCaustics(canvas, view, m.pulseArgb, l);
      return false;
    case MoodPulse::scorch:
      renderClimateVeils(canvas, view, 0xFFD8A860, l, climateKeep(0), 0.3, 16);
      return false;
    case MoodPulse::frost:
      renderClimateVeils(canvas, view, 0xFFF4FAFF, l, climateKeep(0.5), 0.2, 34);
      renderFlakes(canvas);
      return true;
    default:
      return false;
  }
}

std::size_t EnhancedLightingLayer::splatParticles(QImage& picture, const engine::Rect& area, GlowBatch& dark) const {
  const std::size_t n = _particles.count();
  if (n == 0) return 0;
  const int w = picture.width();
  const int h = picture.height();
  const double sx = w / area.width();
  const double sy = h / area.height();
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double b = _particles.brightness(i);
    if (!(b > 0.01)) continue;
    const std::uint32_t argb = _particles.argb(i);
    // Rain has a painter of its own.
    if (_particles.kind(i) == MoodParticle::rain) continue;
    if (_particles.kind(i) == MoodParticle::bubble) continue;
    // Flakes are drawn sharp by the frost or the snowstorm.
    if (_particles.kind(i) == MoodParticle::flake) continue;
    if (_particles.kind(i) == MoodParticle::voidMote) {
      dark.push(argb, 0.6 * b, _particles.x(i), _particles.y(i), 3 + 3 * _particles.size(i));
      continue;
    }
    // Each particle a point shared among the four texels round it; the
    // smoothed enlargement makes it a soft dot.
    const double fx = (_particles.x(i) - area.left) * sx - 0.5;
    const double fy = (_particles.y(i) - area.top) * sy - 0.5;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    if (x0 < -1 || y0 < -1 || x0 >= w || y0 >= h) continue;
    const double ax = fx - x0;
    const double ay = fy - y0;
    const double amount = std::min(1.0, b * (0.7 + 0.5 * std::min(_particles.size(i), 1.5)));
    const int r = static_cast<int>((argb >> 16) & 0xFF);
    const int g = static_cast<int>((argb >> 8) & 0xFF);
    const int bl = static_cast<int>(argb & 0xFF);
    const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    for (int k = 0; k < 4; ++k) {
      const int px = x0 + (k & 1);
      const int py = y0 + (k >> 1);
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      const double a = amount * weights[k];
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(py));
      const QRgb was = line[px];
      const auto add = [a](int have, int c) { return std::min(255, have + static_cast<int>(c * a + 0.5)); };
      line[px] = qRgba(add(qRed(was), r), add(qGreen(was), g), add(qBlue(was), bl), add(qAlpha(was), 255));
    }
    ++drawn;
  }
  return drawn;
}

void EnhancedLightingLayer::collectHalos(const engine::Rect& view) {
  const BiomeLightMood& m = mood();
  if (_sources.sfx == nullptr || m.haloStrength <= 0) return;
  const double swell = _state.haloSwell();
  const double t = _state.clock();
  for (const std::weak_ptr<LightEffect>& weak : _sources.sfx->lights()) {
    const std::shared_ptr<LightEffect> light = weak.lock();
    if (light == nullptr || !(light->radius > 0) || !light->affectsRect(view) || replacedByShape(*light)) continue;
    const engine::Vector2 c = light->centre();
    const double baseAlpha = std::clamp(((light->baseColor >> 24) & 0xFF) / 255.0, 0.0, 1.0);
    std::uint32_t argb = m.haloArgb;
    if (light->hue) {
      // The light's own hue, a third of the way to the mood's.
      const auto mixChannel = [&](int shift) {
        const double from = (light->baseColor >> shift) & 0xFF;
        const double to = (m.haloArgb >> shift) & 0xFF;
        return static_cast<std::uint32_t>(std::lround(from + (to - from) * 0.35)) << shift;
      };
      argb = 0xFF000000u | mixChannel(16) | mixChannel(8) | mixChannel(0);
    }
    double k = 1;
    if (m.pulse == MoodPulse::twinkle) {
      const double w = std::sin(5 * t + 97 * (0.013 * c.x + 0.029 * c.y));
      k = 0.75 + 0.25 * w * w * w;
    }
    const double opacity = (light->hue ? 0.16 : 0.1) * k * (0.4 + 0.6 * baseAlpha);
    const double radius = std::min(light->radius, 5.0) * 16 * m.haloStrength * swell;
    _glowBatch.push(argb, opacity, c.x, c.y, radius);
  }
}

void EnhancedLightingLayer::collectAuras(GlowBatch& into, const engine::Rect& view) const {
  if (_sources.sfx == nullptr) return;
  const double s = 0.85 + 0.15 * std::sin(2.2 * _state.clock());
  for (const std::weak_ptr<LightEffect>& weak : _sources.sfx->lights()) {
    const std::shared_ptr<LightEffect> light = weak.lock();
    if (light == nullptr || !(light->auraStrength > 0) || !light->affectsRect(view)) continue;
    const double aura = std::min(light->auraStrength, 1.0);
    const engine::Vector2 c = light->centre();
    const double r = light->radius * 16;
    into.pushRing(kAuraArgb, aura * 0.34 * s, c.x, c.y, 0.45 * r);
    into.pushRing(kAuraArgb, aura * 0.17 * s, c.x, c.y, 0.8 * r);
  }
}

void EnhancedLightingLayer::collectStains(const engine::Rect& view) {
  if (level() < 2) return;
  const double t = _state.clock();
  for (const LightStain& s : _state.stains()) {
    const double r = s.radius * 16;
    if (s.x + r < view.left || s.x - r > view.right || s.y + r < view.top || s.y - r > view.bottom) continue;
    const double p = s.age / s.life;
    const double fade = p >= 1 ? 0 : (1 - p) * (1 - p);
    const double w = std::sin(7 * t + s.x);
    _glowBatch.push(s.argb, fade * 0.32 * (0.85 + 0.15 * w), s.x, s.y, r);
  }
}

void EnhancedLightingLayer::collectFlashes() {
  for (const LightFlash& f : _state.flashes()) {
    const double k = std::clamp(1 - f.age / f.life, 0.0, 1.0);
    _glowBatch.push(f.argb, 0.7 * k, f.x, f.y, f.radius * 16);
    _glowBatch.push(0xFFFFFFFF, 0.5 * k, f.x, f.y, f.radius * 16 * 0.35);
  }
}

void EnhancedLightingLayer::render(engine::Canvas& canvas) {
  _glowsDrawn = 0;
  _particlesDrawn = 0;
  _bloomDrawn = false;
  if (!isEnabled() || !_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  if (view.isEmpty()) return;
  const BiomeLightMood& m = mood();
  if (gridShown() && _tintBox[2] >= 0) {
    // The grid's colour, added over the world where its light falls.
    const LightGrid& grid = *_grid;
    const int l0 = std::max(_tintBox[0] - 1, 0);
    const int k0 = std::max(_tintBox[1] - 1, 0);
    const int l1 = std::min(_tintBox[2] + 1, grid.width());
    const int k1 = std::min(_tintBox[3] + 1, grid.height());
    engine::Rect dst = engine::Rect::fromLTWH((grid.originX + l0) * 16.0 - 8, (grid.originY + k0) * 16.0 - 8,
                                              (l1 - l0 + 1) * 16.0, (k1 - k0 + 1) * 16.0);
    const engine::Rect src = engine::Rect::fromLTWH(l0, k0, l1 - l0 + 1, k1 - k0 + 1);
    if (dst.overlaps(view) && !m.brightGround) {
      // Laid into the glow picture, which is drawn over the view anyway
      // while anything glows: a wide tint (a biome's ground all round)
      // then costs no second pass over the view's pixels.
      _tintInto = std::pair{src, dst};
    } else if (dst.overlaps(view)) {
      engine::Paint add;
      add.color = engine::Color::white();
      add.blendMode = engine::BlendMode::plus;
      add.filterQuality = engine::FilterQuality::low;
      canvas.drawImageRect(*_tint, src, dst, add);
    }
  }
  renderGlows(canvas, view);
  renderBubbles(canvas, view);
  _tintInto.reset();
  _rainDrawn = 0;
  _flakesDrawn = 0;
  _washes.clear();
  // The mood's wash over the view, faint below ground where the darkness
  // rules, then the pulse's flat fills.
  if (m.ambientStrength > 0) _washes.push_back(fill(m.ambientArgb, moodScale() * 0.1, engine::BlendMode::plus));
  addPulseWashes();
  // A wash too faint to move any pixel by a level costs a pass for nothing.
  std::erase_if(_washes, [](const engine::Paint& p) { return !changesPixels(p); });
  // The pulse's shapes (a climate's veils and flakes) lie over its fills, so a veil keeps its own colour instead of
  // being washed over by the climate's tint: the fills are laid first
  // then, which costs the pass the weather or the screen's grade would
  // otherwise have taken them into.
  if (pulseDrawsShapes() && !_washes.empty()) {
    layWashes(canvas, view, std::move(_washes));
    _washes.clear();
  }
  const bool flakesDrawn = renderMoodPulse(canvas, view);
  if (_rainLevel > 0) {
    // The weather lies over them: they go first in the pass of its own
    // first wash, which costs no pass more (the pulse's shapes, drawn
    // above, then lie under them, as with no weather).
    if (snowShown()) {
      renderSnowstorm(canvas, view, flakesDrawn, std::move(_washes));
    } else {
      renderRain(canvas, view, std::move(_washes));
    }
    _washes.clear();
    return;
  }
  if (_washes.empty()) return;
  // Each wash covers the whole view: laid in one pass over the pixels where
  // the canvas allows it (left to the screen's grade to lay with its own
  // pass when nothing is drawn over them first), else one fill after another.
  if (auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
      painted != nullptr && painted->deferWashes(view, _washes))
    return;
  for (const engine::Paint& p : _washes) canvas.drawRect(view, p);
}

void EnhancedLightingLayer::addPulseWashes() {
  const BiomeLightMood& m = mood();
  if (m.pulse == MoodPulse::none || !(level() == 3 || m.keepsParticles)) return;
  const double l = pulseLevel();
  if (l <= 0.002) return;
  switch (m.pulse) {
    case MoodPulse::dread:
      _washes.push_back(fill(m.pulseArgb, 0.5 * l, engine::BlendMode::multiply));
      break;
    case MoodPulse::scorch:
    case MoodPulse::frost: {
      // The climate's tint, fading with the night (a frost floor keeps half).
      const double dayFloor = m.pulse == MoodPulse::frost ? 0.5 : 0.0;
      const double night = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
      const double c = 1 - night * (1 - dayFloor);
      if (c <= 0.01) break;
      _washes.push_back(fill(m.pulseArgb, 0.6 * l * c, engine::BlendMode::softLight));
      _washes.push_back(fill(m.pulseArgb, 0.08 * l * c, engine::BlendMode::plus));
      break;
    }
    case MoodPulse::caustic:
      // Drawn as bands of light, not a fill.
      break;
    default:
      _washes.push_back(fill(m.pulseArgb, 0.18 * l, engine::BlendMode::plus));
      break;
  }
}

double SunShaft::fade(double t) {
  if (t < 0 || t > 1) return 0;
  return t < 0.3 ? 0.7 + t : (1 - t) / 0.7;
}

double SunShaft::lightAt(double px, double py, double slant, double offset) const {
  const double dy = py - top;
  if (dy < 0 || dy > length || !(length > 0)) return 0;
  const double t = dy / length;
  const double cx = x + offset + slant * dy;
  const double h = width * (1 + 0.4 * t) / 2;
  const double d = std::fabs(px - cx);
  if (d >= h) return 0;
  return (1 - d / h) * fade(t);
}

void drawSunShafts(engine::Canvas& canvas, const std::vector<SunShaft>& shafts, double slant,
                   const std::vector<double>* sway, std::uint32_t argb, const std::vector<double>& alphas, bool softTop,
                   std::vector<engine::Vector2>& quad) {
  quad.resize(4);
  // The two stretches of a shaft: to its brightest point, then to its foot;
  // each drawn at the mean of the fade over it.
  constexpr double kRows[3] = {0, 0.3, 1};
  for (std::size_t i = 0; i < shafts.size() && i < alphas.size(); ++i) {
    const SunShaft& sh = shafts[i];
    const double a = alphas[i];
    if (!(a > 0.002)) continue;
    const double s = sway != nullptr && i < sway->size() ? (*sway)[i] : 0.0;
    for (const auto& [widthFactor, alphaFactor] : {std::pair{1.0, 0.5}, std::pair{0.42, 0.8}}) {
      for (int k = 0; k < 2; ++k) {
        const double t0 = kRows[k];
        const double t1 = kRows[k + 1];
        const double top = softTop && k == 0 ? 0.0 : SunShaft::fade(t0);
        const double mean = (top + SunShaft::fade(t1)) / 2;
        const auto edge = [&](double t, double side) {
          return engine::Vector2(sh.x + s + slant * t * sh.length + side * (1 + 0.4 * t) * widthFactor * sh.width / 2,
                                 sh.top + t * sh.length);
        };
        quad[0] = edge(t0, -1);
        quad[1] = edge(t0, 1);
        quad[2] = edge(t1, 1);
        quad[3] = edge(t1, -1);
        canvas.drawPolygon(quad, fill(argb, a * alphaFactor * mean, engine::BlendMode::plus));
      }
    }
  }
}

std::uint32_t SunTone::shaftArgb(double elevation) const {
  return Daylight::lerpArgb(lowColor, highColor, std::clamp(elevation, 0.0, 1.0));
}

double Daylight::strength(double nightFactor) {
  if (!std::isfinite(nightFactor)) return 0;
  return 1 - std::clamp(nightFactor, 0.0, 1.0);
}

double Daylight::sunSlope(double hour) {
  return (std::clamp((hour - 5) / 15, 0.0, 1.0) * 2 - 1) * 0.55;
}

double Daylight::elevation(double hour) {
  if (!(hour > 5) || hour >= 20) return 0;
  return std::sin((hour - 5) * kPi / 15);
}

std::uint32_t Daylight::lerpArgb(std::uint32_t a, std::uint32_t b, double t) {
  std::uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double ca = (a >> shift) & 0xFF;
    const double cb = (b >> shift) & 0xFF;
    const long v = std::clamp(std::lround(ca + (cb - ca) * t), 0L, 255L);
    out |= static_cast<std::uint32_t>(v) << shift;
  }
  return out;
}

double Daylight::gust(double t) {
  return std::clamp(0.5 + 0.32 * std::sin(0.37 * t) + 0.18 * std::sin(0.91 * t + 1.7) + 0.08 * std::sin(2.3 * t + 0.4),
                    0.0, 1.0);
}

double Daylight::wave(double x, double y, double seconds) {
  return std::sin(2 * kPi * ((0.8 * x + 0.6 * y) / 160 - seconds * 2.6 / 10));
}

bool DaylightPlacement::isCanopyGid(std::int32_t gid) {
  return gid > 0 && ((gid >= 4200 && gid <= 5161) || (gid >= 5200 && gid <= 5797) || (gid >= 13072 && gid <= 13075));
}

bool DaylightPlacement::isGrassGid(std::int32_t gid) {
  if (gid < 1) return false;
  if ((gid >= 3910 && gid <= 3969) || gid == 13000 || gid == 13001) return true;
  // Finding a gid's autotile walks every category: asked once per gid.
  static std::mutex guard;
  static std::unordered_map<std::int32_t, bool> known;
  const std::lock_guard<std::mutex> lock(guard);
  if (const auto it = known.find(gid); it != known.end()) return it->second;
  static constexpr std::array<std::string_view, 8> kLeafy{"elvish_forest",    "whispering_pines", "petalsfall_shrine",
                                                          "scalefen_bog",     "moonshadow_glen",  "thornwild_glade",
                                                          "coilvine_jungle",  "graveyard"};
  bool grass = false;
  if (const std::optional<sim::EditorAutotileCategory> category = sim::EditorAutotileCategories::categoryForGid(gid)) {
    grass = category->roleForGid(gid) != sim::EditorAutotileRole::wall &&
            std::find(kLeafy.begin(), kLeafy.end(), category->id) != kLeafy.end();
  }
  known.emplace(gid, grass);
  return grass;
}

bool DaylightPlacement::isStandaloneTreeGid(std::int32_t gid) {
  return gid == 3521 || gid == 3613 || gid == 7121 || gid == 7440;
}

std::uint32_t DaylightPlacement::hash(std::int64_t a, std::int64_t b, std::int64_t c) {
  constexpr std::uint64_t kMask = 0x3FFFFFFF;
  std::uint64_t h = (((static_cast<std::uint64_t>(a) & 0x0FFFFFFF) ^ 0x5BD1) * 65599 + 32586) & kMask;
  for (const std::int64_t v : {b, c}) {
    h = ((h ^ (h >> 13) ^ (static_cast<std::uint64_t>(v) & 0x0FFFFFFF)) * 65599 + 32586) & kMask;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 13));
}

std::vector<Dapple> DaylightPlacement::placeDapples(std::int32_t maxCol, std::int32_t maxRow, std::int32_t minCol,
                                                    std::int32_t minRow, const GidRows* overlay) {
  std::vector<Dapple> out;
  if (overlay == nullptr || overlay->empty()) return out;
  const auto rows = static_cast<std::int64_t>(overlay->size());
  for (std::int64_t r = std::max<std::int64_t>(minRow, 0); r <= std::min<std::int64_t>(rows - 1, maxRow); ++r) {
    const auto len = static_cast<std::int64_t>((*overlay)[static_cast<std::size_t>(r)].size());
    for (std::int64_t c = std::max<std::int64_t>(minCol, 0); c <= std::min<std::int64_t>(len - 1, maxCol); ++c) {
      if (!canopyEdge(*overlay, c, r)) continue;
      for (int k = 1; k <= 2; ++k) {
        const std::int64_t rr = r + k;
        if (rr >= rows || isCanopyGid(gidAt(*overlay, c, rr))) break;
        const std::uint32_t h = hash(c, rr, 2);
        if ((h % 1000) / 1000.0 < 0.7 * (k == 1 ? 1.0 : 0.6)) {
          out.push_back({static_cast<std::int32_t>(c), static_cast<std::int32_t>(rr), k, k == 1 ? 1.0 : 0.55,
                         static_cast<int>((h >> 10) & 3)});
          if (out.size() >= kMaxDapples) return out;
        }
      }
    }
  }
  return out;
}

std::vector<SunShaft> DaylightPlacement::placeShafts(const GidRows* items, std::int32_t maxCol, std::int32_t maxRow,
                                                     std::int32_t minCol, std::int32_t minRow, const GidRows* overlay) {
  std::vector<SunShaft> out;
  const bool hasOverlay = overlay != nullptr && !overlay->empty();
  const bool hasItems = items != nullptr && !items->empty();
  if (!hasOverlay && !hasItems) return out;
  const auto add = [&](std::int64_t c, std::int64_t r, bool lone) {
    const std::uint32_t h = hash(c, r, 1);
    if ((h % 1000) / 1000.0 >= 0.3) return;
    const double jitter = static_cast<double>((h >> 10) % 7) - 3;
    const double e = static_cast<double>((h >> 13) % 100) / 100;
    out.push_back({.x = (static_cast<double>(c) + 0.5) * 16 + jitter,
                   .top = static_cast<double>(r + 1) * 16 - 10,
                   .width = lone ? 16 * (0.4 + 0.4 * e) : 16 * (0.5 + 0.7 * e),
                   .length = 16 * (3 + 2.5 * static_cast<double>((h >> 20) % 100) / 100),
                   .phase = static_cast<double>((h >> 3) % 1000) / 1000,
                   .lone = lone});
  };
  const std::int64_t rowCount = std::max<std::int64_t>(hasOverlay ? static_cast<std::int64_t>(overlay->size()) : 0,
                                                       hasItems ? static_cast<std::int64_t>(items->size()) : 0);
  for (std::int64_t r = std::max<std::int64_t>(minRow, 0); r <= std::min<std::int64_t>(rowCount - 1, maxRow); ++r) {
    if (hasOverlay && r < static_cast<std::int64_t>(overlay->size())) {
      const auto len = static_cast<std::int64_t>((*overlay)[static_cast<std::size_t>(r)].size());
      for (std::int64_t c = std::max<std::int64_t>(minCol, 0); c <= std::min<std::int64_t>(len - 1, maxCol); ++c) {
        if (canopyEdge(*overlay, c, r)) add(c, r, false);
      }
    }
    if (hasItems && r < static_cast<std::int64_t>(items->size())) {
      const auto len = static_cast<std::int64_t>((*items)[static_cast<std::size_t>(r)].size());
      for (std::int64_t c = std::max<std::int64_t>(minCol, 0); c <= std::min<std::int64_t>(len - 1, maxCol); ++c) {
        const std::int32_t gid = gidAt(*items, c, r);
        if (!isStandaloneTreeGid(gid) || gidAt(*items, c, r + 1) == gid) continue;
        if (hasOverlay && (isCanopyGid(gidAt(*overlay, c, r)) || isCanopyGid(gidAt(*overlay, c, r + 1)))) continue;
        add(c, r, true);
      }
    }
  }
  if (out.size() > kMaxShafts) {
    const double cx = (maxCol + minCol + 1) * 8.0;
    const double cy = (maxRow + minRow + 1) * 8.0;
    std::stable_sort(out.begin(), out.end(), [&](const SunShaft& a, const SunShaft& b) {
      const double da = (a.x - cx) * (a.x - cx) + (a.top - cy) * (a.top - cy);
      const double db = (b.x - cx) * (b.x - cx) + (b.top - cy) * (b.top - cy);
      return da < db;
    });
    out.resize(kMaxShafts);
  }
  return out;
}

DaylightLayer::DaylightLayer(DaylightSources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {
  _quad.resize(4);
}

void DaylightLayer::setFloor(bool surface, const SunTone& tone) {
  _surface = surface;
  _tone = tone;
  reset();
}

void DaylightLayer::reset() {
  _particles.clear();
  _shafts.clear();
  _window.reset();
  // The pollen owed keeps its fraction; a floor's leaves start afresh.
  _leafCarry = 0;
}

bool DaylightLayer::isActive() const {
  return _sources.enabled && _sources.enabled() && _surface && _sources.nightFactor &&
         Daylight::strength(_sources.nightFactor()) > 0.01;
}

double DaylightLayer::shaftLightAt(double x, double y, double slant) const {
  double best = 0;
  for (std::size_t i = 0; i < _shafts.size(); ++i) {
    best = std::max(best, _shafts[i].lightAt(x, y, slant, i < _sway.size() ? _sway[i] : 0.0));
  }
  return best;
}

double DaylightLayer::areaFactor(const engine::Rect& view) {
  const double area = view.width() * view.height() / 256 / 1000;
  return std::isfinite(area) ? std::clamp(area, 0.4, 2.5) : 0.4;
}

void DaylightLayer::update(double dt) {
  if (!isActive()) {
    if (_particles.count() > 0 || !_shafts.empty()) reset();
    return;
  }
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  _time += dt;
  if (!_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  const std::array<std::int32_t, 4> window = tileWindow(view, 3);
  if (_window != window) {
    _window = window;
    _shafts = DaylightPlacement::placeShafts(_sources.items ? _sources.items() : nullptr, window[2], window[3],
                                             window[0], window[1], _sources.overlay ? _sources.overlay() : nullptr);
    if (_sway.size() < _shafts.size()) _sway.resize(DaylightPlacement::kMaxShafts);
  }
  const double g = Daylight::gust(_time);
  for (std::size_t i = 0; i < _shafts.size(); ++i) {
    const SunShaft& sh = _shafts[i];
    _sway[i] = Daylight::wave(sh.x, sh.top, 0.7 * sh.phase + _time) * (0.65 * g + 0.35) * 1.5;
  }
  const int detail = _sources.detail ? _sources.detail() : 3;
  const double s = Daylight::strength(_sources.nightFactor());
  const double perSecond = detail >= 2 ? 16.0 : detail == 1 ? 8.0 : 0.0;
  emitPollen(view, dt, g, perSecond * s * areaFactor(view) * _tone.pollenScale);
  if (detail > 1 && !_shafts.empty()) {
    _leafCarry += 0.12 * dt * static_cast<double>(_shafts.size()) * (1.2 * g + 0.15) * _tone.pollenScale;
    while (_leafCarry >= 1) {
      _leafCarry -= 1;
      emitLeaf(g);
    }
  }
  _particles.update(dt, view.left, view.top, view.right, view.bottom);
}

void DaylightLayer::emitPollen(const engine::Rect& view, double dt, double g, double rate) {
  _pollenCarry += rate * dt;
  const double slope = Daylight::sunSlope(_sources.hour ? _sources.hour() : 12.5);
  while (_pollenCarry >= 1) {
    _pollenCarry -= 1;
    double x = 0;
    double y = 0;
    if (_shafts.empty() || uniform() >= 0.65) {
      x = view.left + uniform() * view.width();
      y = view.top + uniform() * view.height();
    } else {
      const SunShaft& sh = _shafts[std::min(_shafts.size() - 1, static_cast<std::size_t>(uniform() * _shafts.size()))];
      const double a = uniform();
      y = sh.top + a * sh.length;
      x = sh.x + a * slope * sh.length + sh.width * (1 + 0.4 * a) / 2 * (2 * uniform() - 1);
    }
    const double u = (5 * uniform() + 2) * (g + 0.5);
    const double life = 5 + 4 * uniform();
    _particles.spawn(kPollenArgb, MoodParticle::spore, life, x, y, 0.5, 0.8 * u, 0.6 * u + 0.8 + 1.2 * uniform());
  }
}

void DaylightLayer::emitLeaf(double g) {
  const SunShaft& sh = _shafts[std::min(_shafts.size() - 1, static_cast<std::size_t>(uniform() * _shafts.size()))];
  const double a = (10 * uniform() + 6) * (g + 0.5);
  const std::uint32_t argb =
      kLeafArgb[std::min(kLeafArgb.size() - 1, static_cast<std::size_t>(uniform() * kLeafArgb.size()))];
  const double life = 2.5 + 2 * uniform();
  const double x = sh.x + (uniform() - 0.5) * 16;
  _particles.spawn(argb, MoodParticle::petal, life, x, sh.top - 6, 0.6, 0.8 * a, 0.6 * a + 5 + 6 * uniform());
}

void DaylightLayer::render(engine::Canvas& canvas) {
  if (!isActive()) return;
  const double s = Daylight::strength(_sources.nightFactor());
  const double hour = _sources.hour ? _sources.hour() : 12.5;
  const double e = Daylight::elevation(hour);
  const double slope = Daylight::sunSlope(hour);
  const std::uint32_t colour = _tone.shaftArgb(e);
  if (!_shafts.empty()) {
    const double g = Daylight::gust(_time);
    const double base = s * 0.26 * (0.45 * e + 0.55) * _tone.shaftScale;
    _alphas.resize(_shafts.size());
    for (std::size_t i = 0; i < _shafts.size(); ++i) {
      const SunShaft& sh = _shafts[i];
      _alphas[i] =
          base * (0.3 * sh.phase + 0.7) * (0.15 * std::sin(0.8 * _time + 9 * sh.phase) + 0.85) * (0.1 * g + 0.9);
    }
    drawSunShafts(canvas, _shafts, slope, &_sway, colour, _alphas, false, _quad);
  }
  if (_particles.count() == 0 || !_sources.visibleWorldRect) return;
  // Motes are single pixels, drawn sharp: pollen and its glints add light,
  // leaves are laid over the world as they are.
  const engine::Rect view = _sources.visibleWorldRect();
  _glowBatch.clear();
  _leafBatch.clear();
  const std::uint32_t glintRgb = colour & 0x00FFFFFFu;
  const auto alphaByte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  for (std::size_t i = 0; i < _particles.count(); ++i) {
    const double x = _particles.x(i);
    const double y = _particles.y(i);
    if (x < view.left - 2 || x > view.right + 2 || y < view.top - 2 || y > view.bottom + 2) continue;
    const double b = _particles.brightness(i);
    if (b <= 0.01) continue;
    const double px = std::floor(x);
    const double py = std::floor(y);
    switch (_particles.kind(i)) {
      case MoodParticle::spore: {
        const double l = shaftLightAt(x, y, slope);
        const double v = (0.72 * l + 0.14) * b * s;
        _glowBatch.add((alphaByte(v) << 24) | (kPollenArgb & 0x00FFFFFFu), px, py, 1, 1);
        if (l > 0.35) {
          const std::uint32_t glint = (alphaByte(0.35 * v) << 24) | glintRgb;
          _glowBatch.add(glint, px - 1, py, 3, 1);
          _glowBatch.add(glint, px, py - 1, 1, 3);
        }
        break;
      }
      case MoodParticle::petal: {
        const double w = std::sin(7 * _particles.age(i) + _particles.phase(i)) > 0 ? 2 : 1;
        _leafBatch.add((alphaByte(0.9 * b) << 24) | (_particles.argb(i) & 0x00FFFFFFu), px, py, w, 1);
        break;
      }
      default:
        break;
    }
  }
  _glowBatch.flush(canvas, engine::BlendMode::plus);
  _leafBatch.flush(canvas, engine::BlendMode::srcOver);
}

DaylightGroundLayer::DaylightGroundLayer(DaylightSources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {}

DaylightGroundLayer::~DaylightGroundLayer() = default;

void DaylightGroundLayer::setFloor(bool surface, const SunTone& tone) {
  _surface = surface;
  _tone = tone;
  _window.reset();
  _grassCount = 0;
  _dapples.clear();
}

bool DaylightGroundLayer::isActive() const {
  return _sources.enabled && _sources.enabled() && _surface && _sources.nightFactor &&
         Daylight::strength(_sources.nightFactor()) > 0.01;
}

void DaylightGroundLayer::update(double dt) {
  // Unlike the shafts, the grass and shade found stay while the sun is away:
  // they depend on the window alone.
  if (!isActive()) return;
  if (std::isfinite(dt) && dt > 0) _time += dt;
  if (!_sources.visibleWorldRect) return;
  const std::array<std::int32_t, 4> window = tileWindow(_sources.visibleWorldRect(), 2);
  if (_window == window) return;
  _window = window;
  collectGrass(window[0], window[1], window[2], window[3]);
  _dapples = DaylightPlacement::placeDapples(window[2], window[3], window[0], window[1],
                                             _sources.overlay ? _sources.overlay() : nullptr);
}

void DaylightGroundLayer::collectGrass(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  _grassCount = 0;
  _bandCol = a;
  _bandRow = b;
  _bandStride = c - a + 2;
  const auto corners = static_cast<std::size_t>(c - a + 2) * static_cast<std::size_t>(d - b + 2);
  if (_bandCache.size() < corners) _bandCache.resize(corners);
  const GidRows* ground = _sources.ground ? _sources.ground() : nullptr;
  if (ground == nullptr) return;
  const GidRows* overlay = _sources.overlay ? _sources.overlay() : nullptr;
  const auto tiles = static_cast<std::size_t>(c - a + 1) * static_cast<std::size_t>(d - b + 1);
  if (_grass.size() < 2 * tiles) _grass.resize(2 * tiles);
  const auto rows = static_cast<std::int64_t>(ground->size());
  for (std::int64_t r = std::max<std::int64_t>(b, 0); r <= std::min<std::int64_t>(rows - 1, d); ++r) {
    const auto len = static_cast<std::int64_t>((*ground)[static_cast<std::size_t>(r)].size());
    for (std::int64_t j = std::max<std::int64_t>(a, 0); j <= std::min<std::int64_t>(len - 1, c); ++j) {
      if (!DaylightPlacement::isGrassGid(gidAt(*ground, j, r))) continue;
      if (overlay != nullptr && DaylightPlacement::isCanopyGid(gidAt(*overlay, j, r))) continue;
      _grass[2 * _grassCount] = static_cast<std::int32_t>(j);
      _grass[2 * _grassCount + 1] = static_cast<std::int32_t>(r);
      ++_grassCount;
    }
  }
}

double DaylightGroundLayer::grassBandAt(double x, double y, double g) const {
  const double w1 = Daylight::wave(x, y, _time);
  if (!(w1 > 0)) return 0;
  const double w2 = std::sin(2 * kPi * ((0.624 * (x - y) + 32) / 160 - (0.45 * _time + 11) * 0.26));
  const double patch = 0.5 * w2 + 0.5;
  return w1 * w1 * w1 * patch * patch * (0.75 * g + 0.25);
}

const QImage* DaylightGroundLayer::shadePattern() {
  if (_pattern != nullptr) return &_pattern->image();
  if (_patternFailed) return nullptr;
  QImage image(64, 16, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    _patternFailed = true;
    return nullptr;
  }
  image.fill(Qt::transparent);
  struct Blob {
    double x, y, radius;
  };
  for (int cell = 0; cell < 4; ++cell) {
    // A generator of its own per cell, so every run shades alike.
    std::mt19937 random(static_cast<std::uint32_t>(cell * 101 + 17));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int count = 4 + std::uniform_int_distribution<int>(0, 2)(random);
    std::vector<Blob> blobs;
    for (int k = 0; k < count; ++k) {
      const double cx = 2 + 12 * u(random);
      const double cy = 2 + 12 * u(random);
      blobs.push_back({cx, cy, 1.8 + 2.4 * u(random)});
    }
    for (int j = 0; j < 16; ++j) {
      for (int k = 0; k < 16; ++k) {
        double value = 0;
        for (const Blob& blob : blobs) {
          const double dx = k + 0.5 - blob.x;
          const double dy = 1.35 * (j + 0.5 - blob.y);
          const double dist = std::sqrt(dx * dx + dy * dy);
          if (dist < blob.radius) value = 1;
          else if (dist < blob.radius + 0.9) value = std::max(value, 0.5);
        }
        if (value > 0) image.setPixel(16 * cell + k, j, qRgba(0, 0, 0, static_cast<int>(std::lround(value * 255))));
      }
    }
  }
  _pattern = std::make_unique<engine::QtImage>(std::move(image));
  return &_pattern->image();
}

void DaylightGroundLayer::render(engine::Canvas& canvas) {
  if (!isActive() || !_sources.visibleWorldRect) return;
  const double s = Daylight::strength(_sources.nightFactor());
  const double g = Daylight::gust(_time);
  const int detail = _sources.detail ? _sources.detail() : 3;
  if (detail > 0) renderGrass(canvas, s, g);
  renderDapples(canvas, _sources.visibleWorldRect(), s, g, Daylight::sunSlope(_sources.hour ? _sources.hour() : 12.5));
}

void DaylightGroundLayer::renderGrass(engine::Canvas& canvas, double s, double g) {
  const std::size_t n = std::min(_grassCount, kMaxGrassTiles);
  if (n == 0) return;
  std::fill(_bandCache.begin(), _bandCache.end(), -1.0F);
  const double scale = s * 0.11 * _tone.grassScale * 255;
  const auto corner = [&](std::int32_t col, std::int32_t row) {
    const auto at = static_cast<std::size_t>(row - _bandRow) * static_cast<std::size_t>(_bandStride) +
                    static_cast<std::size_t>(col - _bandCol);
    float& v = _bandCache[at];
    if (v < 0) v = static_cast<float>(grassBandAt(col * 16.0, row * 16.0, g));
    return static_cast<double>(v);
  };
  // Each tile's four quarters are flat, each at the wave's light at its
  // middle between the tile's corners: the bands stay sharp pixels.
  _grassBatch.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t col = _grass[2 * i];
    const std::int32_t row = _grass[2 * i + 1];
    const double c00 = corner(col, row);
    const double c10 = corner(col + 1, row);
    const double c01 = corner(col, row + 1);
    const double c11 = corner(col + 1, row + 1);
    if (c00 + c10 + c01 + c11 <= 0.01) continue;
    const std::array<double, 4> quarters{(9 * c00 + 3 * c10 + 3 * c01 + c11) / 16,
                                         (3 * c00 + 9 * c10 + c01 + 3 * c11) / 16,
                                         (3 * c00 + c10 + 9 * c01 + 3 * c11) / 16,
                                         (c00 + 3 * c10 + 3 * c01 + 9 * c11) / 16};
    for (int q = 0; q < 4; ++q) {
      const long a = std::clamp(std::lround(quarters[static_cast<std::size_t>(q)] * scale), 0L, 255L);
      if (a == 0) continue;
      _grassBatch.add((static_cast<std::uint32_t>(a) << 24) | kGrassRgb, col * 16.0 + 8 * (q & 1),
                      row * 16.0 + 8 * (q >> 1), 8, 8);
    }
  }
  _grassBatch.flush(canvas, engine::BlendMode::plus);
}

void DaylightGroundLayer::renderDapples(engine::Canvas& canvas, const engine::Rect& view, double s, double g,
                                        double slope) {
  if (_dapples.empty() || shadePattern() == nullptr) return;
  const double base = s * 0.24 * (0.2 * g + 0.8) * _tone.dappleScale;
  engine::Paint shade;
  shade.blendMode = engine::BlendMode::multiply;
  shade.isAntiAlias = false;
  shade.filterQuality = engine::FilterQuality::none;
  for (const Dapple& d : _dapples) {
    const double x = d.col * 16.0;
    const double y = d.row * 16.0;
    if (x + 16 < view.left - 16 || x > view.right + 16 || y + 16 < view.top || y > view.bottom) continue;
    const double sway = Daylight::wave(x, y, 0.175 * d.variant + _time) * (0.65 * g + 0.35);
    // Deeper shade lies further from its canopy as the sun leans.
    const double dx = std::round(d.depth * slope * 8 + 2 * sway);
    const double dy = std::round(0.8 * sway);
    const double alpha = std::clamp(base * d.strength, 0.0, 1.0);
    if (alpha <= 0) continue;
    shade.color = engine::Color::black().withAlpha(alpha);
    canvas.drawImageRect(*_pattern, engine::Rect::fromLTWH(16.0 * d.variant, 0, 16, 16),
                         engine::Rect::fromLTWH(x + dx, y + dy, 16, 16), shade);
  }
}

}  // namespace quill::client
