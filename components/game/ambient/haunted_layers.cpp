#include "components/game/ambient/haunted_layers.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"
#include "sim/npc/ward_glyphs.h"

namespace quill::client {
namespace {

constexpr double kPi = 3.141592653589793;

double unit(std::uint32_t h) {
  return static_cast<double>(h % 1000) / 1000.0;
}

std::int32_t gidAt(const sim::TileMatrix* m, std::int64_t x, std::int64_t y, std::int32_t none) {
  if (m == nullptr || y < 0 || x < 0 || static_cast<std::size_t>(y) >= m->size()) return none;
  const sim::TileRow& row = (*m)[static_cast<std::size_t>(y)];
  return static_cast<std::size_t>(x) < row.size() ? row[static_cast<std::size_t>(x)] : none;
}

CellRange cellRange(const engine::Rect& view, std::int64_t margin) {
  return {static_cast<std::int64_t>(std::floor(view.left / 16)) - margin,
          static_cast<std::int64_t>(std::floor(view.top / 16)) - margin,
          static_cast<std::int64_t>(std::ceil(view.right / 16)) + margin,
          static_cast<std::int64_t>(std::ceil(view.bottom / 16)) + margin};
}

double gust(double t) {
  return std::clamp(0.5 + 0.32 * std::sin(0.37 * t) + 0.18 * std::sin(0.91 * t + 1.7) + 0.08 * std::sin(2.3 * t + 0.4),
                    0.0, 1.0);
}

engine::Paint flat(std::uint32_t rgb, double alpha, engine::BlendMode mode = engine::BlendMode::srcOver) {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(rgb | 0xFF000000u).withAlpha(std::clamp(alpha, 0.0, 1.0));
  p.blendMode = mode;
  p.isAntiAlias = false;
  return p;
}

double drawFrom(const std::function<double()>& random, std::mt19937& own) {
  if (random) return std::clamp(random(), 0.0, 0.9999999);
  return static_cast<double>(own() >> 8) / 16777216.0;
}

// The runes of the ward: four 16 x 16 patterns, rows 2 to 12 ("#" a pixel).
constexpr const char* kRunes[4][11] = {
    {".......##.......", "......#..#......", ".....#....#.....", ".......##.......", ".......##.......",
     "....########....", ".......##.......", ".......##.......", ".....#.##.#.....", "......####......",
     ".......##......."},
    {"....#......#....", ".....#....#.....", "......#..#......", ".......##.......", ".......##.......",
     "......#..#......", ".....#....#.....", ".....#....#.....", "......#..#......", ".......##.......",
     "................"},
    {"......####......", ".....#....#.....", "....#..##..#....", "....#.#..#.#....", "....#.#..#.#....",
     "....#..##..#....", ".....#....#.....", "......####......", ".......##.......", ".....######.....",
     ".......##......."},
    {"...#........#...", "....#......#....", "....########....", "....#......#....", ".......##.......",
     "......#..#......", ".....#....#.....", "......#..#......", ".......##.......", "....#......#....",
     "...#........#..."},
};

std::unique_ptr<engine::QtImage> runeSheet(QRgb colour) {
  QImage sheet(64, 16, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  for (int rune = 0; rune < 4; ++rune) {
    for (int row = 0; row < 11; ++row) {
      for (int col = 0; col < 16; ++col) {
        if (kRunes[rune][row][col] == '#') sheet.setPixel(16 * rune + col, row + 2, colour);
      }
    }
  }
  return std::make_unique<engine::QtImage>(std::move(sheet));
}

class WardGlow final : public engine::Component {
 public:
  WardGlow(WardGlyphLayer& layer, std::int64_t priority) : engine::Component(priority), _layer(layer) {}
  void render(engine::Canvas& canvas) override { _layer.renderGlow(canvas); }

 private:
  WardGlyphLayer& _layer;
};

}  // namespace

bool VozavuzovoHaunt::isFogGid(std::int32_t gid) {
  return isBogGid(gid) || (gid >= 13240 && gid <= 13294) || (gid >= 14000 && gid <= 14054) || gid == 13007;
}

std::uint32_t VozavuzovoHaunt::hash(std::int64_t a, std::int64_t b, std::int64_t salt) {
  constexpr std::uint32_t kMask = 0x3FFFFFFF;
  std::uint32_t h = (((static_cast<std::uint32_t>(a) & 0x0FFFFFFFu) ^ 0x2C1Bu) * 65599u + 32586u) & kMask;
  h = (((h ^ (h >> 13)) ^ (static_cast<std::uint32_t>(b) & 0x0FFFFFFFu)) * 65599u + 32586u) & kMask;
  h = (((h ^ (h >> 13)) ^ (static_cast<std::uint32_t>(salt) & 0x0FFFFFFFu)) * 65599u + 32586u) & kMask;
  return h ^ (h >> 13);
}

void VozavuzovoHaunt::cellsWhere(const sim::TileMatrix* grid, bool (*test)(std::int32_t), const CellRange& range,
                                 std::vector<std::array<std::int64_t, 2>>& out, std::size_t limit) {
  if (grid == nullptr) return;
  const auto rows = static_cast<std::int64_t>(grid->size());
  for (std::int64_t y = std::max<std::int64_t>(range[1], 0); y <= std::min(rows - 1, range[3]); ++y) {
    const sim::TileRow& row = (*grid)[static_cast<std::size_t>(y)];
    const auto len = static_cast<std::int64_t>(row.size());
    for (std::int64_t x = std::max<std::int64_t>(range[0], 0); x <= std::min(len - 1, range[2]); ++x) {
      if (!test(row[static_cast<std::size_t>(x)])) continue;
      out.push_back({x, y});
      if (out.size() >= limit) return;
    }
  }
}

std::vector<FogPatch> VozavuzovoHaunt::placeFog(const sim::TileMatrix* a, std::size_t count, const CellRange& range,
                                                const sim::TileMatrix* b) {
  std::vector<FogPatch> out;
  std::unordered_set<std::uint64_t> visited;
  std::vector<std::array<std::int64_t, 2>> cells;
  for (const sim::TileMatrix* grid : {a, b}) {
    if (out.size() >= count) break;
    cells.clear();
    cellsWhere(grid, &isFogGid, range, cells);
    for (const auto& [x, y] : cells) {
      const std::int64_t bx = x >> 1;
      const std::int64_t by = y >> 1;
      const std::uint64_t key =
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(bx)) << 32) | static_cast<std::uint32_t>(by);
      if (!visited.insert(key).second) continue;
      const std::uint32_t h = hash(bx, by, 3);
      if (unit(h) >= 0.65) continue;
      out.push_back({.x = static_cast<double>(2 * bx + 1) * 16 + static_cast<double>((h >> 10) % 9) - 4,
                     .y = static_cast<double>(2 * by + 1) * 16 + static_cast<double>((h >> 14) % 9) - 4,
                     .radius = (1.6 + static_cast<double>((h >> 18) % 100) / 100) * 16,
                     .phase = static_cast<double>((h >> 4) % 1000) / 1000,
                     .density = 1});
      if (out.size() >= count) return out;
    }
  }
  return out;
}

double VozavuzovoHaunt::eyeGlint(std::int64_t x, std::int64_t y, double t) {
  const double period = 4 + 5 * unit(hash(x, y, 5));
  const double offset = unit(hash(x, y, 6)) * period;
  double m = std::fmod(t + offset, period);
  if (m < 0) m += period;
  return m < 0.25 ? std::sin(kPi * m / 0.25) : 0.0;
}

FogField FogField::build(const sim::TileMatrix* ground, const CellRange& range, const sim::TileMatrix* water) {
  FogField f;
  const std::int64_t w = range[2] - range[0] + 13;
  const std::int64_t h = range[3] - range[1] + 13;
  if ((ground == nullptr && water == nullptr) || w <= 0 || h <= 0 || w * h > 1'000'000) return f;
  f._originX = range[0] - 6;
  f._originY = range[1] - 6;
  f._w = w;
  f._h = h;
  f._depth.assign(static_cast<std::size_t>(w * h), 0);
  f._sea.assign(static_cast<std::size_t>(w * h), 0);
  const std::int64_t rows = std::max<std::int64_t>(ground != nullptr ? static_cast<std::int64_t>(ground->size()) : 0,
                                                   water != nullptr ? static_cast<std::int64_t>(water->size()) : 0);
  for (std::int64_t i = 0; i < h; ++i) {
    for (std::int64_t j = 0; j < w; ++j) {
      const std::int64_t x = f._originX + j;
      const std::int64_t y = f._originY + i;
      const std::int32_t wg = gidAt(water, x, y, -1);
      const std::int32_t g = gidAt(ground, x, y, -1);
      const bool sea = y < 0 || y >= rows || (wg == -1 && g == -1) || (wg >= 5800 && wg <= 5854);
      const bool fog = sea || VozavuzovoHaunt::isFogGid(wg) || (g >= 0 && VozavuzovoHaunt::isFogGid(g));
      f._sea[static_cast<std::size_t>(i * w + j)] = sea ? 1 : 0;
      f._depth[static_cast<std::size_t>(i * w + j)] = fog ? 6 : 0;
    }
  }
  const auto at = [&](std::int64_t i, std::int64_t j) -> std::uint8_t& {
    return f._depth[static_cast<std::size_t>(i * w + j)];
  };
  for (std::int64_t i = 0; i < h; ++i) {
    for (std::int64_t j = 0; j < w; ++j) {
      if (at(i, j) == 0) continue;
      int best = at(i, j);
      if (j > 0) best = std::min(best, at(i, j - 1) + 1);
      if (i > 0) {
        best = std::min(best, at(i - 1, j) + 1);
        if (j > 0) best = std::min(best, at(i - 1, j - 1) + 1);
        if (j + 1 < w) best = std::min(best, at(i - 1, j + 1) + 1);
      }
      at(i, j) = static_cast<std::uint8_t>(best);
    }
  }
  for (std::int64_t i = h - 1; i >= 0; --i) {
    for (std::int64_t j = w - 1; j >= 0; --j) {
      if (at(i, j) == 0) continue;
      int best = at(i, j);
      if (j + 1 < w) best = std::min(best, at(i, j + 1) + 1);
      if (i + 1 < h) {
        best = std::min(best, at(i + 1, j) + 1);
        if (j + 1 < w) best = std::min(best, at(i + 1, j + 1) + 1);
        if (j > 0) best = std::min(best, at(i + 1, j - 1) + 1);
      }
      at(i, j) = static_cast<std::uint8_t>(best);
    }
  }
  return f;
}

int FogField::depthAt(std::int64_t x, std::int64_t y) const {
  const std::int64_t j = x - _originX;
  const std::int64_t i = y - _originY;
  if (i < 0 || j < 0 || i >= _h || j >= _w) return 0;
  return _depth[static_cast<std::size_t>(i * _w + j)];
}

bool FogField::seaAt(std::int64_t x, std::int64_t y) const {
  const std::int64_t j = x - _originX;
  const std::int64_t i = y - _originY;
  if (i < 0 || j < 0 || i >= _h || j >= _w) return false;
  return _sea[static_cast<std::size_t>(i * _w + j)] != 0;
}

std::vector<FogPatch> FogField::placeSeaFog(std::size_t count, const CellRange& range) const {
  std::vector<FogPatch> out;
  if (_w == 0) return out;
  for (std::int64_t by = range[1] >> 1; by <= range[3] >> 1; ++by) {
    for (std::int64_t bx = range[0] >> 1; bx <= range[2] >> 1; ++bx) {
      int l = 0;
      for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        const std::int64_t x = 2 * bx + dx;
        const std::int64_t y = 2 * by + dy;
        if (seaAt(x, y)) l = std::max(l, depthAt(x, y));
      }
      if (l == 0) continue;
      const std::uint32_t h = VozavuzovoHaunt::hash(bx, by, 21);
      out.push_back({.x = static_cast<double>(2 * bx + 1) * 16 + static_cast<double>((h >> 10) % 9) - 4,
                     .y = static_cast<double>(2 * by + 1) * 16 + static_cast<double>((h >> 14) % 9) - 4,
                     .radius = (l / 6.0 * 1.1 + 1.7 + static_cast<double>((h >> 18) % 100) / 200) * 16,
                     .phase = static_cast<double>((h >> 4) % 1000) / 1000,
                     .density = l / 6.0 * 1.15 + 0.45});
      if (out.size() >= count) return out;
    }
  }
  return out;
}

std::vector<std::array<std::int64_t, 2>> FogField::deepCells(const CellRange& range) const {
  std::vector<std::array<std::int64_t, 2>> out;
  for (std::int64_t y = range[1]; y <= range[3]; ++y) {
    for (std::int64_t x = range[0]; x <= range[2]; ++x) {
      if (depthAt(x, y) > 2) out.push_back({x, y});
    }
  }
  return out;
}

LanternDraft::LanternDraft(std::function<double()> random) : _random(std::move(random)) {
  if (!_random) _own.seed(std::random_device{}());
}

double LanternDraft::draw() {
  return drawFrom(_random, _own);
}

void LanternDraft::update(double dt, const engine::Rect& view, double darkness) {
  if (!std::isfinite(dt) || dt < 0) return;
  if (!_wait) _wait = 25 + 30 * draw();
  if (_front) {
    *_front += 144 * dt;
    if (*_front > _end) _front.reset();
    return;
  }
  if (darkness < 0.3) return;
  *_wait -= dt;
  if (*_wait > 0) return;
  _wait = 40 + 40 * draw();
  start(view);
}

void LanternDraft::start(const engine::Rect& view) {
  double lo = 0;
  double hi = 0;
  bool first = true;
  for (const engine::Vector2 c : {view.topLeft(), engine::Vector2(view.right, view.top),
                                  engine::Vector2(view.left, view.bottom), view.bottomRight()}) {
    const double p = c.x * 0.8 + c.y * 0.6;
    lo = first ? p : std::min(lo, p);
    hi = first ? p : std::max(hi, p);
    first = false;
  }
  _front = lo - 38.4;
  _end = hi + 128;
}

void LanternDraft::reset() {
  _front.reset();
  _wait = 25 + 30 * draw();
}

double LanternDraft::gutterAt(double px, double py) const {
  if (!_front) return 1;
  const double s = (px * 0.8 + py * 0.6 - *_front) / 16;
  const double w = s > 0 ? 1.2 : 4;
  return 1 - 0.8 * std::exp(-(s / w) * (s / w));
}

double FogEyesSighting::open() const {
  const double a = age;
  if (a < 0.2) return a / 0.2;
  if (a < 0.65) return 1;
  if (a < 0.77) return std::fabs((a - 0.65) * 2 / 0.12 - 1);
  if (a < 1.07) return 1;
  if (a < 1.32) return 1 - (a - 1.07) / 0.25;
  return 0;
}

FogEyes::FogEyes(std::function<double()> random) : _random(std::move(random)) {
  if (!_random) _own.seed(std::random_device{}());
}

double FogEyes::draw() {
  return drawFrom(_random, _own);
}

void FogEyes::update(const std::vector<std::array<std::int64_t, 2>>& deepCells, double dt, double darkness,
                     double heroX, double heroY) {
  if (!std::isfinite(dt) || dt < 0) return;
  if (!_wait) _wait = 8 + 12 * draw();
  if (_sighting) {
    _sighting->age += dt;
    if (_sighting->age >= 1.32) _sighting.reset();
    return;
  }
  if (darkness < 0.5) return;
  *_wait -= dt;
  if (*_wait > 0) return;
  _wait = 20 + 30 * draw();
  _candidates.clear();
  for (const auto& cell : deepCells) {
    const double dx = static_cast<double>(cell[0]) + 0.5 - heroX;
    const double dy = static_cast<double>(cell[1]) + 0.5 - heroY;
    if (dx * dx + dy * dy >= 36) _candidates.push_back(&cell);
  }
  if (_candidates.empty()) return;
  const auto pick = std::min(_candidates.size() - 1, static_cast<std::size_t>(draw() * _candidates.size()));
  const auto& cell = *_candidates[pick];
  FogEyesSighting s;
  s.x = (static_cast<double>(cell[0]) + 0.25 + 0.5 * draw()) * 16;
  s.y = (static_cast<double>(cell[1]) + 0.25 + 0.5 * draw()) * 16;
  s.gap = 5 + (draw() < 0.5 ? 0 : 1);
  _sighting = s;
}

void FogEyes::reset() {
  _sighting.reset();
  _wait = 8 + 12 * draw();
}

VozavuzovoFogLayer::VozavuzovoFogLayer(HauntSources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {}

VozavuzovoFogLayer::~VozavuzovoFogLayer() = default;

void VozavuzovoFogLayer::setFloor(bool haunted, bool underground) {
  _haunted = haunted;
  _underground = underground;
  _viewKey.reset();
  _patches.clear();
}

bool VozavuzovoFogLayer::isActive() const {
  return _haunted && _sources.enabled && _sources.enabled();
}

double VozavuzovoFogLayer::darkness() const {
  if (_underground) return 1;
  return _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
}

void VozavuzovoFogLayer::update(double dt) {
  if (!isActive()) return;
  if (std::isfinite(dt) && dt > 0) _time = std::fmod(_time + dt, 3600.0);
  if (_sources.visibleWorldRect) rebuild(_sources.visibleWorldRect());
}

void VozavuzovoFogLayer::rebuild(const engine::Rect& view) {
  const CellRange range = cellRange(view, 3);
  if (_viewKey == range) return;
  _viewKey = range;
  const bool high = !_sources.detail || _sources.detail() > 1;
  const sim::TileMatrix* ground = _sources.ground ? _sources.ground() : nullptr;
  const sim::TileMatrix* water = _sources.water ? _sources.water() : nullptr;
  const FogField field = FogField::build(ground, range, water);
  std::vector<FogPatch> sea = field.placeSeaFog(high ? 220 : 110, range);
  _patches = VozavuzovoHaunt::placeFog(ground, high ? 160 : 80, range, water);
  _patches.insert(_patches.end(), sea.begin(), sea.end());
}

void VozavuzovoFogLayer::render(engine::Canvas& canvas) {
  if (!isActive() || _patches.empty() || !_sources.visibleWorldRect) return;
  if (_sprite == nullptr && !_spriteFailed) {
    // The fog's own tint baked into the soft sprite, so a patch is one image draw.
    QImage sprite(64, 64, QImage::Format_ARGB32_Premultiplied);
    if (sprite.isNull()) {
      _spriteFailed = true;
      return;
    }
    sprite.fill(Qt::transparent);
    {
      QPainter p(&sprite);
      QRadialGradient g(32, 32, 32);
      g.setColorAt(0, QColor(0x8F, 0xB4, 0xAC, 0xFF));
      g.setColorAt(0.3, QColor(0x8F, 0xB4, 0xAC, 0xC0));
      g.setColorAt(0.7, QColor(0x8F, 0xB4, 0xAC, 0x40));
      g.setColorAt(1, QColor(0x8F, 0xB4, 0xAC, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawEllipse(QPointF(32, 32), 32, 32);
    }
    _sprite = std::make_unique<engine::QtImage>(std::move(sprite));
  }
  if (_sprite == nullptr) return;
  const engine::Rect view = _sources.visibleWorldRect();
  const double a = darkness() * 0.16 + 0.13;
  const double g = gust(_time);
  const double g2 = gust(0.5 * _time);
  const engine::Rect source = engine::Rect::fromLTWH(0, 0, 64, 64);
  engine::Paint paint;
  paint.filterQuality = engine::FilterQuality::low;
  for (const FogPatch& patch : _patches) {
    if (patch.x + patch.radius < view.left || patch.x - patch.radius > view.right ||
        patch.y + patch.radius < view.top || patch.y - patch.radius > view.bottom) {
      continue;
    }
    const double wave =
        std::sin(2 * kPi * ((patch.x * 0.8 + patch.y * 0.6) / 160 - (patch.phase * 0.7 + 0.5 * _time) * 2.6 / 10));
    const double d = wave * (g2 * 0.65 + 0.35) * 8;
    const double r = patch.radius * (g * 0.2 + 0.9);
    const double breath = std::sin(patch.phase * 9 + 0.3 * _time) * 0.25 + 0.75;
    const double alpha = std::clamp(a * breath * patch.density, 0.0, 1.0);
    if (alpha <= 0.002) continue;
    paint.color = engine::Color::white().withAlpha(alpha);
    canvas.drawImageRect(*_sprite, source,
                         engine::Rect::fromLTWH(patch.x + 0.8 * d - r, patch.y + 0.6 * d - r, 2 * r, 2 * r), paint);
  }
}

VozavuzovoLayer::VozavuzovoLayer(HauntSources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {}

void VozavuzovoLayer::setFloor(bool haunted, bool underground) {
  _haunted = haunted;
  _underground = underground;
  reset();
}

void VozavuzovoLayer::reset() {
  _viewKey.reset();
  _watchers.clear();
  _deep.clear();
  _draft.reset();
  _eyes.reset();
}

bool VozavuzovoLayer::isActive() const {
  return _haunted && _sources.enabled && _sources.enabled();
}

double VozavuzovoLayer::darkness() const {
  if (_underground) return 1;
  return _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
}

double VozavuzovoLayer::lanternGutter(std::int64_t x, std::int64_t y) const {
  if (!isActive()) return 1;
  return _draft.gutterAt((static_cast<double>(x) + 0.5) * 16, (static_cast<double>(y) + 0.5) * 16);
}

void VozavuzovoLayer::update(double dt) {
  if (!isActive()) {
    if (_draft.front() || _eyes.sighting()) reset();
    return;
  }
  if (!std::isfinite(dt) || dt < 0 || !_sources.visibleWorldRect) return;
  _time = std::fmod(_time + dt, 3600.0);
  const engine::Rect view = _sources.visibleWorldRect();
  const CellRange range = cellRange(view, 3);
  if (_viewKey != range) {
    _viewKey = range;
    const sim::TileMatrix* ground = _sources.ground ? _sources.ground() : nullptr;
    const sim::TileMatrix* water = _sources.water ? _sources.water() : nullptr;
    _watchers.clear();
    VozavuzovoHaunt::cellsWhere(_sources.items ? _sources.items() : nullptr, &VozavuzovoHaunt::isWatcherGid, range,
                                _watchers);
    _deep = FogField::build(ground, range, water).deepCells(range);
  }
  const double d = darkness();
  _draft.update(dt, view, d);
  const engine::Vector2 hero = _sources.hero ? _sources.hero() : engine::Vector2(0, 0);
  _eyes.update(_deep, dt, d, hero.x / 16 + 0.5, hero.y / 16 + 0.5);
}

void VozavuzovoLayer::render(engine::Canvas& canvas) {
  if (!isActive() || !_sources.visibleWorldRect) return;
  const double d = darkness();
  if (d > 0.05) {
    for (const auto& [x, y] : _watchers) {
      const double g = VozavuzovoHaunt::eyeGlint(x, y, _time);
      if (g <= 0.02) continue;
      const engine::Paint p = flat(0xB8FFF0, 0.9 * g * d, engine::BlendMode::plus);
      canvas.drawRect(engine::Rect::fromLTWH(static_cast<double>(x) * 16 + 6, static_cast<double>(y) * 16 + 3, 1, 1),
                      p);
      canvas.drawRect(engine::Rect::fromLTWH(static_cast<double>(x) * 16 + 9, static_cast<double>(y) * 16 + 3, 1, 1),
                      p);
    }
  }
  if (const auto& s = _eyes.sighting()) {
    const double o = s->open();
    if (o > 0.01) {
      engine::Paint glow = flat(0xD6FF7A, 0.22 * o * d, engine::BlendMode::plus);
      canvas.drawCircle(engine::Vector2(s->x, s->y), 7, glow);
    }
    if (o > 0.02) {
      const double e = s->gap / 2.0;
      const double row = std::floor(s->y);
      const engine::Paint slit = flat(0xD6FF7A, 0.95 * o * d);
      const engine::Paint pupil = flat(0xFFFFE0, 0.7 * o * d);
      canvas.drawRect(engine::Rect::fromLTWH(std::floor(s->x - e) - 1, row, 2, 1), slit);
      canvas.drawRect(engine::Rect::fromLTWH(std::floor(s->x + e), row, 2, 1), slit);
      canvas.drawRect(engine::Rect::fromLTWH(std::floor(s->x - e), row, 1, 1), pupil);
      canvas.drawRect(engine::Rect::fromLTWH(std::floor(s->x + e), row, 1, 1), pupil);
    }
  }
}

WardGlyphLayer::WardGlyphLayer(WardSources sources, std::int64_t priority, std::int64_t glowPriority)
    : engine::Component(priority), _sources(std::move(sources)) {
  _glow = std::make_shared<WardGlow>(*this, glowPriority);
}

WardGlyphLayer::~WardGlyphLayer() = default;

void WardGlyphLayer::setFloor(std::int64_t floorId) {
  _rings = sim::WardGlyphs::onFloor(floorId);
  _drawn.reset();
  _viewKey.reset();
  _visible.clear();
}

const std::vector<std::array<std::int64_t, 3>>& WardGlyphLayer::drawnCells() {
  if (_drawn) return *_drawn;
  // The client reads a floor's layers with the floor, so a layer missing now
  // stays missing: it counts as free.
  const sim::TileMatrix* water = _sources.water ? _sources.water() : nullptr;
  const sim::TileMatrix* obstacles = _sources.obstacles ? _sources.obstacles() : nullptr;
  std::vector<std::array<std::int64_t, 3>> cells;
  for (std::size_t i = 0; i < _rings.size(); ++i) {
    for (const auto& [x, y] : _rings[i]->cells()) {
      if (gidAt(water, x, y, 0) != 0 || gidAt(obstacles, x, y, 0) != 0) continue;
      cells.push_back({static_cast<std::int64_t>(i), x, y});
    }
  }
  _drawn = std::move(cells);
  return *_drawn;
}

double WardGlyphLayer::pulse(std::int64_t x, std::int64_t y) const {
  const double h = unit(VozavuzovoHaunt::hash(x, y, 31));
  return std::clamp(0.775 + 0.18 * std::sin(1.3 * _time + 2 * kPi * h) + 0.045 * std::sin(4.1 * _time + 17 * h), 0.55,
                    1.0);
}

int WardGlyphLayer::runeFor(std::int64_t x, std::int64_t y) {
  return static_cast<int>(VozavuzovoHaunt::hash(x, y, 29) % 4);
}

void WardGlyphLayer::update(double dt) {
  if (_rings.empty() || !_sources.visibleWorldRect) return;
  if (std::isfinite(dt) && dt > 0) _time = std::fmod(_time + dt, 3600.0);
  const CellRange range = cellRange(_sources.visibleWorldRect(), 2);
  if (_viewKey == range) return;
  _viewKey = range;
  _visible.clear();
  for (const auto& c : drawnCells()) {
    if (c[1] >= range[0] && c[1] <= range[2] && c[2] >= range[1] && c[2] <= range[3]) _visible.push_back(c);
  }
}

void WardGlyphLayer::render(engine::Canvas& canvas) {
  if (_rings.empty() || _visible.empty() || !_sources.visibleWorldRect) return;
  if (_runes == nullptr && !_runesFailed) {
    _runes = runeSheet(qRgba(0x4F, 0xF5, 0xDC, 0xFF));
    _shadows = runeSheet(qRgba(0x06, 0x30, 0x2C, 0xFF));
    _runesFailed = _runes->image().isNull() || _shadows->image().isNull();
  }
  if (_runesFailed) return;
  const engine::Rect view = _sources.visibleWorldRect();
  const double night = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  // The shadow a pixel below by day, gone at full night, then the runes.
  const double shadow = (1 - night) * 0.55;
  engine::Paint paint;
  for (int pass = 0; pass < 2; ++pass) {
    const double opacity = pass == 0 ? shadow : 0.9;
    if (opacity <= 0.002) continue;
    const engine::QtImage& sheet = pass == 0 ? *_shadows : *_runes;
    const double dy = pass == 0 ? 1 : 0;
    for (const auto& c : _visible) {
      const double x = static_cast<double>(c[1]) * 16;
      const double y = static_cast<double>(c[2]) * 16;
      if (x + 16 < view.left || x > view.right || y + 16 < view.top || y > view.bottom) continue;
      paint.color = engine::Color::white().withAlpha(std::clamp(pulse(c[1], c[2]) * opacity, 0.0, 1.0));
      const double rune = runeFor(c[1], c[2]);
      canvas.drawImageRect(sheet, engine::Rect::fromLTWH(16 * rune, 0, 16, 16),
                           engine::Rect::fromLTWH(x, y + dy, 16, 16), paint);
    }
  }
}

std::vector<std::pair<int, int>> WardGlyphLayer::discRows(double radius) {
  // The rows whose pixel centres lie inside the disc, as (row offset, half
  // width), the half width rounded to whole pixels.
  std::vector<std::pair<int, int>> rows;
  if (!(radius > 0) || radius > 4096) return rows;
  const int reach = static_cast<int>(std::ceil(radius));
  for (int dy = -reach; dy < reach; ++dy) {
    const double y = dy + 0.5;
    if (std::fabs(y) >= radius) continue;
    const int half = static_cast<int>(std::lround(std::sqrt(radius * radius - y * y)));
    if (half > 0) rows.emplace_back(dy, half);
  }
  return rows;
}

void WardGlyphLayer::renderGlow(engine::Canvas& canvas) {
  if (_rings.empty() || _visible.empty() || !_sources.enabled || !_sources.enabled() || !_sources.visibleWorldRect) {
    return;
  }
  const engine::Rect view = _sources.visibleWorldRect();
  const engine::Rect r{view.left - 32, view.top - 32, view.right + 32, view.bottom + 32};
  const double n = _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  static const std::vector<std::pair<int, int>> kWide = discRows(kGlowRadius);
  static const std::vector<std::pair<int, int>> kCore = discRows(kGlowRadius / 2);
  for (const auto& c : _visible) {
    const engine::Vector2 centre(static_cast<double>(c[1]) * 16 + 8, static_cast<double>(c[2]) * 16 + 8);
    if (!r.contains(centre)) continue;
    const double a = std::clamp(pulse(c[1], c[2]) * (0.16 * n + 0.05), 0.0, 1.0);
    // A soft disc: a wide faint ring of light round a brighter core, each
    // a disc of whole pixels drawn as its rows (a row costs far less than
    // the edge of a round shape), every glyph's in one batch.
    const auto disc = [&](const std::vector<std::pair<int, int>>& rows, double alpha) {
      const std::uint32_t argb = 0x1EB4A6u | (static_cast<std::uint32_t>(std::lround(alpha * 255)) << 24);
      for (const auto& [dy, half] : rows) _glowRows.add(argb, centre.x - half, centre.y + dy, 2.0 * half, 1);
    };
    disc(kWide, a * 0.5);
    disc(kCore, a);
  }
  _glowRows.flush(canvas, engine::BlendMode::plus);
}

}  // namespace quill::client
