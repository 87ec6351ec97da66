/*
 * Draws the ring of glyphs on a warded floor and lights it. Choosing a floor loads its rings, and
 * a cell list free of water and obstacles is built from them once. Each update narrows that list
 * to the cells near the view and steps the sparks, whose lights come from a reused pool. Drawing
 * only reads that state: runes with their shadow in one pass, glow and sparks through a second
 * component with its own priority, and a mask callback that thins the darkness over each glyph.
 * The floor has to be set first, since with no rings every stage returns at once.
 */
#include "components/game/ambient/haunted_layers.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "components/game/ambient/haunt_paint.h"
#include "components/game/lighting/darkness_compositor.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"
#include "sim/npc/ward_glyphs.h"

// The ward's glyph ring: its runes, their glow, the sparks along the ring and their lights.

namespace quill::client {
namespace {

using haunt_paint::cellRange;
using haunt_paint::gidAt;
using haunt_paint::kPi;
using haunt_paint::unit;
using haunt_paint::withAlpha;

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

// Paints the four runes side by side in one 64 x 16 sheet, so that a rune's number times 16 is its
// left edge. The patterns start at row 2 of their cell, hence row + 2: the first "#" of rune 2 is
// column 6 of pattern row 0 and lands on pixel (38, 2). Both colours used are opaque, so they are
// the same premultiplied or not.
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

// A second component that only forwards to the layer, so that the glow can have a priority of its
// own, apart from the runes. It holds a plain reference and must not be rendered after the layer
// is gone.
class WardGlow final : public engine::Component {
 public:
  WardGlow(WardGlyphLayer& layer, std::int64_t priority) : engine::Component(priority), _layer(layer) {}
  void render(engine::Canvas& canvas) override { _layer.renderGlow(canvas); }

 private:
  WardGlyphLayer& _layer;
};

}  // namespace

WardGlyphLayer::WardGlyphLayer(WardSources sources, std::int64_t priority, std::int64_t glowPriority)
    : engine::Component(priority), _sources(std::move(sources)) {
  _glow = std::make_shared<WardGlow>(*this, glowPriority);
}

// The mask callbacks registered in setFloor capture this layer, so they have to be withdrawn
// before it dies, even if onRemove never ran.
WardGlyphLayer::~WardGlyphLayer() {
  releaseSparkLights();
  if (_sources.sfx != nullptr) _sources.sfx->removeDarknessMask(this);
}

// Thins the darkness round each visible glyph. It runs as a callback from the lighting, not from
// render, and uses the _visible list that the last update left.
void WardGlyphLayer::paintMask(engine::Canvas& canvas, const engine::Rect& area) {
  if (_rings.empty() || _visible.empty()) return;
  // The wide disc reaches less than 15 pixels from its centre, so a margin of 32 keeps glyphs
  // whose centre lies outside the area but whose disc reaches into it.
  const engine::Rect r{area.left - 32, area.top - 32, area.right + 32, area.bottom + 32};
  static const std::vector<std::pair<int, int>> kSoft = discRows(14.4);
  static const std::vector<std::pair<int, int>> kCore = discRows(8);
  // The same clock that the signature in setFloor hashes. Using _time here could change the discs
  // without changing that signature.
  const double t = maskTime();
  for (const auto& c : _visible) {
    const double cx = static_cast<double>(c[1]) * 16 + 8;
    const double cy = static_cast<double>(c[2]) * 16 + 8;
    if (cx < r.left || cx >= r.right || cy < r.top || cy >= r.bottom) continue;
    const double h = unit(VozavuzovoHaunt::hash(c[1], c[2], 31));
    // The same wave as in pulse, on the mask's clock. The two sines swing by 0.18 and 0.045 round
    // 0.775, so p runs from 0.55 to 1.0, and h gives each cell its own phase.
    const double p =
        std::clamp(0.775 + 0.18 * std::sin(1.3 * t + 2 * kPi * h) + 0.045 * std::sin(4.1 * t + 17 * h), 0.55, 1.0);
    // Hard-edged discs of whole pixels: a wide one and a core over it.
    for (const auto& [dy, half] : kSoft) _maskRows.add(withAlpha(0xFF000000u, 0.5 * p), cx - half, cy + dy, 2.0 * half, 1);
    for (const auto& [dy, half] : kCore) _maskRows.add(withAlpha(0xFF000000u, 0.6 * p), cx - half, cy + dy, 2.0 * half, 1);
  }
  // With dstOut only the alpha counts: it takes away that share of what the canvas already holds,
  // so the black of the rows is never seen.
  _maskRows.flush(canvas, engine::BlendMode::dstOut);
}

void WardSparks::clear() {
  _sparks.clear();
  _spawnCarry = 0;
}

// Ages and moves the living sparks first, then tops them up towards a target. With no visible cell
// none is born, but the old ones still live out their time.
void WardSparks::update(const std::vector<const sim::WardRing*>& rings,
                        const std::vector<std::array<std::int64_t, 3>>& visible, double dt, double factor) {
  if (!std::isfinite(dt) || dt < 0) return;
  for (std::size_t i = 0; i < _sparks.size();) {
    Spark& sp = _sparks[i];
    sp.age += dt;
    if (sp.age >= sp.life) {
      // The last spark takes the dead one's place and i stays put, so the moved spark is still
      // aged in this same pass. The order of the sparks is therefore not stable.
      sp = _sparks.back();
      _sparks.pop_back();
      continue;
    }
    // Not wrapped to the outline's length here: pointAt is handed values below 0 or past the
    // perimeter as a spark travels.
    sp.s += sp.speed * dt;
    ++i;
  }
  if (visible.empty() || rings.empty()) return;
  const double target = std::min(static_cast<double>(visible.size()) * factor, static_cast<double>(kMax));
  if (static_cast<double>(_sparks.size()) >= target) {
    // A full population drops the saved fraction, so a spark's death is not answered at once with
    // births saved up earlier.
    _spawnCarry = 0;
    return;
  }
  // Births come at a third of the target per second. For a target of 18 that is 6 a second: with
  // steps of 0.05 s the carry grows by 0.3 and the first spark appears on the fourth step.
  _spawnCarry += dt * target / 3;
  while (_spawnCarry >= 1 && static_cast<double>(_sparks.size()) < target) {
    _spawnCarry -= 1;
    // The min keeps the index inside the list even for a draw of exactly 1; the list is known not
    // to be empty here.
    const auto& cell = visible[std::min(visible.size() - 1, static_cast<std::size_t>(draw() * visible.size()))];
    const auto ring = static_cast<std::size_t>(cell[0]);
    // The carry was already lowered, so a cell with an unknown ring uses up its birth and the loop
    // still ends.
    if (ring >= rings.size()) continue;
    const sim::WardRing& r = *rings[ring];
    const double cx = static_cast<double>(cell[1]) + 0.5;
    const double cy = static_cast<double>(cell[2]) + 0.5;
    // The nearest point of the outline, sampled every half tile.
    double best = 0;
    // Below zero means that no point has been sampled yet; the first one is then taken whatever
    // its distance.
    double bestD = -1;
    const double length = r.perimeter();
    for (double s = 0; s < length; s += 0.5) {
      const auto [px, py] = r.pointAt(s);
      const double d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
      if (bestD < 0 || d < bestD) {
        bestD = d;
        best = s;
      }
    }
    Spark sp;
    sp.ring = ring;
    sp.s = best;
    // Either way along the outline, at 0.35 to 1.25 tiles a second for draws between 0 and 1.
    sp.speed = (draw() < 0.5 ? -1 : 1) * (0.35 + 0.9 * draw());
    sp.rise = 0.25 + 0.45 * draw();
    sp.phase = draw();
    sp.life = 2.2 + 2.4 * draw();
    _sparks.push_back(sp);
  }
}

// Gives the place in tiles, so callers multiply by 16 for pixels. The spark climbs to its full
// rise within 0.8 s and sways round that point: with a rise of 0.4 it is 0.2 tiles up at 0.4 s,
// before the sway.
engine::Vector2 WardSparks::positionOf(std::size_t i, const std::vector<const sim::WardRing*>& rings) const {
  const Spark& sp = _sparks[i];
  if (sp.ring >= rings.size()) return engine::Vector2(0, 0);
  const auto [px, py] = rings[sp.ring]->pointAt(sp.s);
  const double lift = std::min(sp.age / 0.8, 1.0);
  return engine::Vector2(px + 0.18 * std::sin(2.3 * sp.age + 9 * sp.phase),
                         py - sp.rise * lift + 0.12 * std::sin(3.1 * sp.age + 5 * sp.phase));
}

double WardSparks::brightness(std::size_t i) const {
  const Spark& sp = _sparks[i];
  const double a = sp.age / sp.life;
  return std::clamp(std::min(a / 0.15, 1.0) * std::min((1 - a) / 0.3, 1.0) * (0.8 + 0.2 * std::sin(11 * sp.age + 40 * sp.phase)),
                    0.0, 1.0);
}

// Each light is taken back from the lighting before the pool forgets it, as the pool is what tells
// which lights to remove. An empty pool makes placeSparkLights build a new one.
void WardGlyphLayer::releaseSparkLights() {
  if (_sources.sfx != nullptr) {
    for (const auto& l : _sparkLights) _sources.sfx->removeLightSource(l);
  }
  _sparkLights.clear();
}

void WardGlyphLayer::onRemove() {
  releaseSparkLights();
  if (_sources.sfx != nullptr) _sources.sfx->removeDarknessMask(this);
}

// Moves a fixed pool of lights onto the first sparks near the view instead of adding and removing
// lights as sparks come and go. The count n must not exceed the pool's size, since it bounds the
// index into it.
void WardGlyphLayer::placeSparkLights(const engine::Rect& view, std::size_t n) {
  if (_sources.sfx == nullptr) return;
  if (_sparkLights.empty()) {
    for (std::size_t i = 0; i < kSparkLights; ++i) {
      auto light = std::make_shared<LightEffect>();
      light->radius = 0;
      light->baseColor = withAlpha(0xFF4FF5DC, 0.22);
      light->hue = true;
      _sources.sfx->addLight(light);
      _sparkLights.push_back(std::move(light));
    }
  }
  const engine::Rect r{view.left - 32, view.top - 32, view.right + 32, view.bottom + 32};
  std::size_t j = 0;
  for (std::size_t i = 0; i < _sparks.sparks().size() && j < n; ++i) {
    const engine::Vector2 p = _sparks.positionOf(i, _rings);
    const double px = p.x * 16;
    const double py = p.y * 16;
    if (px < r.left || px >= r.right || py < r.top || py >= r.bottom) continue;
    _sparkLights[j]->position = engine::Vector2(px - 8, py - 8);
    // Between 0.28 for a spark not yet bright and 0.8 at full brightness; half brightness gives
    // 0.54.
    _sparkLights[j]->radius = (_sparks.brightness(i) * 0.65 + 0.35) * 0.8;
    ++j;
  }
  // Lights left over are shrunk to nothing, or they would go on shining where an earlier spark
  // was.
  for (; j < _sparkLights.size(); ++j) _sparkLights[j]->radius = 0;
}

// Sparks go before the rings are replaced, because each one holds an index into the old list.
// Dropping the lights also makes the next enabled update place new ones without waiting for its
// timer.
void WardGlyphLayer::setFloor(std::int64_t floorId) {
  _sparks.clear();
  releaseSparkLights();
  _rings = sim::WardGlyphs::onFloor(floorId);
  if (_sources.sfx != nullptr) {
    if (_rings.empty()) {
      _sources.sfx->removeDarknessMask(this);
    } else {
      _sources.sfx->addDarknessMask(
          this, [this](engine::Canvas& canvas, const engine::Rect& area) { paintMask(canvas, area); },
          [this](const engine::Rect&) -> std::uint64_t {
            if (_visible.empty()) return 0;
            // The signature mixes the mask's clock, the number of visible cells and the first of
            // them, so it follows both the pulse and a moving view.
            std::uint64_t h = std::hash<double>{}(maskTime());
            h = h * 1099511628211ULL ^ _visible.size();
            if (!_visible.empty()) h = h * 1099511628211ULL ^ static_cast<std::uint64_t>(_visible.front()[1] * 65599 + _visible.front()[2]);
            return h;
          });
    }
  }
  _drawn.reset();
  // Needed even if the view has not moved: with the old key, update would see no change and leave
  // _visible empty on the new floor.
  _viewKey.reset();
  _visible.clear();
}

// Lists the cells to draw as ring index, x and y, kept until the next setFloor. The ring index is
// what WardSparks later uses to find the outline a spark runs along.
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
  // A step that is not finite must not reach the clock: one NaN would stay in _time and spoil
  // every later pulse.
  if (std::isfinite(dt) && dt > 0) _time = std::fmod(_time + dt, 3600.0);
  const CellRange range = cellRange(_sources.visibleWorldRect(), 2);
  // The list is filtered again only when the range of tiles changes, not on each frame. The range
  // is left, top, right, bottom, with both ends included.
  if (_viewKey != range) {
    _viewKey = range;
    _visible.clear();
    for (const auto& c : drawnCells()) {
      if (c[1] >= range[0] && c[1] <= range[2] && c[2] >= range[1] && c[2] <= range[3]) _visible.push_back(c);
    }
  }
  // This switch governs the sparks, their lights and the glow. The runes and the mask do not ask
  // it.
  if (_sources.enabled && _sources.enabled()) {
    const int level = _sources.detail ? _sources.detail() : 3;
    _sparks.update(_rings, _visible, dt, level < 2 ? 0.6 : 1.0);
    _sparkLightTimer -= dt;
    // Lights follow their sparks ten times a second, while the sparks themselves move on every
    // update.
    if (_sparkLightTimer <= 0 || _sparkLights.empty()) {
      _sparkLightTimer = 0.1;
      placeSparkLights(_sources.visibleWorldRect(), level < 2 ? 10 : kSparkLights);
    }
  } else if (!_sparks.sparks().empty() || !_sparkLights.empty()) {
    _sparks.clear();
    releaseSparkLights();
  }
}

void WardGlyphLayer::render(engine::Canvas& canvas) {
  if (_rings.empty() || _visible.empty() || !_sources.visibleWorldRect) return;
  if (_runes == nullptr && !_runesFailed) {
    _runes = runeSheet(qRgba(0x4F, 0xF5, 0xDC, 0xFF));
    _shadows = runeSheet(qRgba(0x06, 0x30, 0x2C, 0xFF));
    // Remembered so that a sheet that could not be made is not tried again on every frame.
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
      // The pulse scales the whole picture. At a night factor of 0.5 the shadow is 0.275, so a
      // pulse of 0.8 draws it at 0.22 and the rune at 0.72.
      paint.color = engine::Color::white().withAlpha(std::clamp(pulse(c[1], c[2]) * opacity, 0.0, 1.0));
      const double rune = runeFor(c[1], c[2]);
      canvas.drawImageRect(sheet, engine::Rect::fromLTWH(16 * rune, 0, 16, 16),
                           engine::Rect::fromLTWH(x, y + dy, 16, 16), paint);
    }
  }
}

// Rows run from -reach to reach - 1 with centres at half pixels, so the disc is centred on a pixel
// corner and its width is even. A radius of 3 gives six rows with half widths 2, 3, 3, 3, 3, 2.
std::vector<std::pair<int, int>> WardGlyphLayer::discRows(double radius) {
  // The rows whose pixel centres lie inside the disc, as (row offset, half
  // width), the half width rounded to whole pixels.
  std::vector<std::pair<int, int>> rows;
  // Written as a negation so that NaN is refused along with zero and negative radii.
  if (!(radius > 0) || radius > 4096) return rows;
  const int reach = static_cast<int>(std::ceil(radius));
  for (int dy = -reach; dy < reach; ++dy) {
    const double y = dy + 0.5;
    // Rounding the radius up can add a row past the edge, where the root would be of a negative
    // number: radius 14.4 starts at y = -14.5.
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
    // At most 0.05 by day and 0.21 at full night. The clamp also keeps the alpha byte packed below
    // within its eight bits.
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
  // The sparks: a small glow each, then its bright pixel on top.
  static const std::vector<std::pair<int, int>> kSpark = discRows(3);
  std::vector<std::pair<engine::Vector2, double>> pixels;
  for (std::size_t i = 0; i < _sparks.sparks().size(); ++i) {
    const engine::Vector2 p = _sparks.positionOf(i, _rings);
    const double px = p.x * 16;
    const double py = p.y * 16;
    if (px < r.left || px >= r.right || py < r.top || py >= r.bottom) continue;
    const double b = _sparks.brightness(i);
    const std::uint32_t argb = withAlpha(0xFF4FF5DC, b * (0.22 * n + 0.18));
    // The disc is six pixels wide and centred on a corner; the + 1 makes that the lower right
    // corner of the bright pixel. A spark in column 100 glows over columns 98 to 103.
    for (const auto& [dy, half] : kSpark) _glowRows.add(argb, std::floor(px) - half + 1, std::floor(py) + dy + 1, 2.0 * half, 1);
    if (px >= view.left && px <= view.right && py >= view.top && py <= view.bottom) pixels.emplace_back(p * 16, b);
  }
  _glowRows.flush(canvas, engine::BlendMode::plus);
  // The batch is filled a second time here, which relies on the flush before it having emptied it.
  for (const auto& [p, b] : pixels) _glowRows.add(withAlpha(0xFFC2FFF6, 0.95 * b), std::floor(p.x), std::floor(p.y), 1, 1);
  _glowRows.flush(canvas, engine::BlendMode::plus);
}

}  // namespace quill::client
