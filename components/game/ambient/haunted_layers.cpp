/*
 * Draws the weather and lights of a haunted floor: one layer for drifting fog, another for lamps'
 * beams, glows, sparks, wisps, eyes and lightning. Both turn the view into a range of cells,
 * rescan the tile grids when that range changes, and between scans animate the cells found from a
 * running clock. Placement comes from a hash of the cell, so scrolling away and back finds the
 * same things in the same places. Darkness, 1 underground and otherwise the night factor, scales
 * most strengths. A new floor must go through setFloor, which drops the kept range and with it
 * what was scanned. The second layer also registers lights with the shared effects object and has
 * to take them out again.
 */
#include "components/game/ambient/haunted_layers.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "components/game/ambient/haunt_paint.h"
#include "engine/qt/qpainter_canvas.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/light_moods.h"
#include "engine/rendering/canvas.h"
#include "sim/npc/ward_glyphs.h"

namespace quill::client {
namespace {

using haunt_paint::cellRange;
using haunt_paint::gidAt;
using haunt_paint::kPi;
using haunt_paint::unit;
using haunt_paint::withAlpha;

// The three waves add up to at most 0.58 either side of 0.5, so the clamp trims just the rare
// extremes. Their unlike speeds keep the wind from repeating audibly regular beats.
double gust(double t) {
  return std::clamp(0.5 + 0.32 * std::sin(0.37 * t) + 0.18 * std::sin(0.91 * t + 1.7) + 0.08 * std::sin(2.3 * t + 0.4),
                    0.0, 1.0);
}

// Where a fog patch has drifted to at time t, and how large it has grown
// and how strongly it breathes: (x, y, radius, breath).
std::array<double, 4> drifted(const FogPatch& patch, double t) {
  const double g = gust(t);
  const double g2 = gust(0.5 * t);
  // The wave runs along the wind direction (0.8, 0.6) with a length of 160 pixels, so patches near
  // each other sway nearly together. The patch itself is not changed: its place is worked out anew
  // from the time.
  const double wave =
      std::sin(2 * kPi * ((patch.x * 0.8 + patch.y * 0.6) / 160 - (patch.phase * 0.7 + 0.5 * t) * 2.6 / 10));
  // The sway reaches 8 pixels in a full gust and 2.8 in a lull, where g2 is 0.
  const double d = wave * (g2 * 0.65 + 0.35) * 8;
  const double r = patch.radius * (g * 0.2 + 0.9);
  const double breath = std::sin(patch.phase * 9 + 0.3 * t) * 0.25 + 0.75;
  return {patch.x + 0.8 * d, patch.y + 0.6 * d, r, breath};
}

engine::Paint flat(std::uint32_t rgb, double alpha, engine::BlendMode mode = engine::BlendMode::srcOver) {
  engine::Paint p;
  // Colours may come without an alpha byte; it is filled in here and then replaced by the given
  // opacity.
  p.color = engine::Color::fromArgb32(rgb | 0xFF000000u).withAlpha(std::clamp(alpha, 0.0, 1.0));
  p.blendMode = mode;
  p.isAntiAlias = false;
  return p;
}

double drawFrom(const std::function<double()>& random, std::mt19937& own) {
  // Staying below 1 matters to the callers that turn a draw into an index.
  if (random) return std::clamp(random(), 0.0, 0.9999999);
  return static_cast<double>(own() >> 8) / 16777216.0;
}

}  // namespace

bool VozavuzovoHaunt::isGraveGid(std::int32_t gid) {
  switch (gid) {
    case 13043:
    case 13044:
    case 13045:
    case 13046:
    case 13052:
    case 13056:
    case 13057:
      return true;
    default:
      // This range counts as fog ground in isFogGid too, so such graves can also raise a fog
      // patch.
      return gid >= 14000 && gid <= 14054;
  }
}

// The results point at static constants, so cells and lights may keep the pointer for as long as
// they like. Null means that the tile carries no flame, and rebuild uses that as its test.
const SoulFlame* VozavuzovoSpook::soulFlameFor(std::int32_t gid) {
  static constexpr SoulFlame kCandle{7.5, 2.0, 0xFF82BEFA, 0xFF3CFF9A, 1.8};
  static constexpr SoulFlame kBrazier{7.0, 5.0, 0xFF82BEFA, 0xFF3CFF9A, 2.2};
  static constexpr SoulFlame kBowl{8.0, 5.0, 0xFF3CFF9A, 0xFF82BEFA, 2.0};
  static constexpr SoulFlame kSconce{8.0, 3.0, 0xFF3CFF9A, 0xFF82BEFA, 2.0};
  switch (gid) {
    case 13062:
      return &kCandle;
    case 13354:
      return &kBrazier;
    case 13346:
      return &kBowl;
    case 13736:
      return &kSconce;
    default:
      return nullptr;
  }
}

// The weights add up to 1, so the result stays between 0.8 and 1.15. The seed shifts the three
// waves by different amounts, which keeps flames with different seeds out of step.
double VozavuzovoSpook::flicker(double seed, double t) {
  return (0.55 * std::sin(17 * seed + 9.3 * t) + 0.3 * std::sin(5 * seed + 23.1 * t) +
          0.15 * std::sin(11 * seed + 3.7 * t)) *
             0.175 +
         0.975;
}

// Depends on the cell alone, so the registered light and the drawn glow of one flame flicker with
// the same seed.
double VozavuzovoSpook::seedOf(std::int64_t x, std::int64_t y) {
  return unit(VozavuzovoHaunt::hash(x, y, 11));
}

bool VozavuzovoHaunt::isFogGid(std::int32_t gid) {
  return isBogGid(gid) || (gid >= 13240 && gid <= 13294) || (gid >= 14000 && gid <= 14054) || gid == 13007;
}

// Mixes in one input per round, in unsigned arithmetic, where overflow simply wraps and negative
// coordinates are allowed. The result has at most 30 bits. The salt gives one cell separate draws
// for separate uses: 3 places fog, 5 and 6 time the eyes, 11 seeds flames and 21 places sea fog.
// Changing any constant moves what is placed by it.
std::uint32_t VozavuzovoHaunt::hash(std::int64_t a, std::int64_t b, std::int64_t salt) {
  constexpr std::uint32_t kMask = 0x3FFFFFFF;
  std::uint32_t h = (((static_cast<std::uint32_t>(a) & 0x0FFFFFFFu) ^ 0x2C1Bu) * 65599u + 32586u) & kMask;
  h = (((h ^ (h >> 13)) ^ (static_cast<std::uint32_t>(b) & 0x0FFFFFFFu)) * 65599u + 32586u) & kMask;
  h = (((h ^ (h >> 13)) ^ (static_cast<std::uint32_t>(salt) & 0x0FFFFFFFu)) * 65599u + 32586u) & kMask;
  return h ^ (h >> 13);
}

// Appends matching cells row by row from the top and does not clear the vector first. The limit
// counts what the vector already holds, so two scans sharing one vector would share one limit; a
// scan that reaches it leaves out the rows further down.
void VozavuzovoHaunt::cellsWhere(const sim::TileMatrix* grid, bool (*test)(std::int32_t), const CellRange& range,
                                 std::vector<std::array<std::int64_t, 2>>& out, std::size_t limit) {
  if (grid == nullptr) return;
  const auto rows = static_cast<std::int64_t>(grid->size());
  for (std::int64_t y = std::max<std::int64_t>(range[1], 0); y <= std::min(rows - 1, range[3]); ++y) {
    const sim::TileRow& row = (*grid)[static_cast<std::size_t>(y)];
    const auto len = static_cast<std::int64_t>(row.size());
    // The range is cut to the length of this row, as rows may differ.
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
      // Fog is placed per block of two by two cells: cells (4, 6) and (5, 7) both fall into block
      // (2, 3).
      const std::int64_t bx = x >> 1;
      const std::int64_t by = y >> 1;
      const std::uint64_t key =
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(bx)) << 32) | static_cast<std::uint32_t>(by);
      // The set spans both grids, so a block that is foggy in ground and water is decided once and
      // gets one patch at most.
      if (!visited.insert(key).second) continue;
      const std::uint32_t h = hash(bx, by, 3);
      // About a third of the blocks stay clear. The hash decides it, not a random draw, so the
      // gaps do not jump about while the view scrolls.
      if (unit(h) >= 0.65) continue;
      // Centre of the block, moved by up to 4 pixels: block 2 gives 80, so 76 to 84. Different
      // bits of the one hash feed place, size and phase, and the radius runs from 25.6 to about 41
      // pixels.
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

// A pair of eyes lights up for a quarter second once in a period of 4 to 9 seconds. Period and
// offset hang on the cell, so watchers do not blink together. At 0.125 s into the period the glint
// is at its full 1.
double VozavuzovoHaunt::eyeGlint(std::int64_t x, std::int64_t y, double t) {
  const double period = 4 + 5 * unit(hash(x, y, 5));
  const double offset = unit(hash(x, y, 6)) * period;
  double m = std::fmod(t + offset, period);
  // fmod keeps the sign of its first argument, so a negative time would otherwise count as an
  // endless glint start.
  if (m < 0) m += period;
  return m < 0.25 ? std::sin(kPi * m / 0.25) : 0.0;
}

// Works out for a range of cells how deep in the fog each lies: 0 outside, 1 at the edge, up to 6.
// The field reaches 6 cells beyond the range on all sides, as far as the depth counts, so an edge
// just outside the range still lowers the cells within. Ranges that are empty or over a million
// cells, or no grids at all, give an empty field.
FogField FogField::build(const sim::TileMatrix* ground, const CellRange& range, const sim::TileMatrix* water) {
  FogField f;
  // Both ends are included and 6 cells are added at each side, hence 13: columns 0 to 19 need 32.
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
      // The fallback -1 tells a cell that is not there from one whose gid is 0.
      const std::int32_t wg = gidAt(water, x, y, -1);
      const std::int32_t g = gidAt(ground, x, y, -1);
      // Beyond the map counts as sea, so the fog closes in around its borders. Inside, a cell is
      // sea when neither grid has it or its water gid lies in the range given.
      const bool sea = y < 0 || y >= rows || (wg == -1 && g == -1) || (wg >= 5800 && wg <= 5854);
      const bool fog = sea || VozavuzovoHaunt::isFogGid(wg) || (g >= 0 && VozavuzovoHaunt::isFogGid(g));
      f._sea[static_cast<std::size_t>(i * w + j)] = sea ? 1 : 0;
      // Fog cells start at the cap and the two passes below lower them; cells without fog stay 0
      // and are what distances are measured from.
      f._depth[static_cast<std::size_t>(i * w + j)] = fog ? 6 : 0;
    }
  }
  const auto at = [&](std::int64_t i, std::int64_t j) -> std::uint8_t& {
    return f._depth[static_cast<std::size_t>(i * w + j)];
  };
  // First of two passes that together find the distance to the nearest clear cell, diagonal steps
  // counting as one. This one takes over from the left and from above, cells it has already
  // settled. Across a long band of fog five cells wide the final depths read 1, 2, 3, 2, 1.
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
  // The second pass runs backwards, from the lower right, and brings in the edges to the right and
  // below. It needs the result of the first pass; either pass alone would leave cells too deep.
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

// Cells outside the field read as no fog, so callers need not stay within the built range.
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
  // The shift rounds down for negative cells too: row -3 belongs to block -2, made of rows -4 and
  // -3.
  for (std::int64_t by = range[1] >> 1; by <= range[3] >> 1; ++by) {
    for (std::int64_t bx = range[0] >> 1; bx <= range[2] >> 1; ++bx) {
      int l = 0;
      for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        const std::int64_t x = 2 * bx + dx;
        const std::int64_t y = 2 * by + dy;
        // The deepest sea cell of the block sets its strength, so a block that is partly land
        // still gets a patch. Fog that is not sea is left to placeFog.
        if (seaAt(x, y)) l = std::max(l, depthAt(x, y));
      }
      if (l == 0) continue;
      const std::uint32_t h = VozavuzovoHaunt::hash(bx, by, 21);
      // No block is skipped at random here, unlike on land, so the sea's cover is closed. Depth
      // drives size and density: at depth 6 the radius is at least 44.8 pixels and the density
      // 1.6, at depth 1 about 30 and 0.64. Densities above 1 are clamped once they are multiplied
      // into an opacity.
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
      // Deep means at least three cells from the nearest clear one, in any fog, not just the
      // sea's.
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

// Runs a gust front across the view from time to time. Either a front is travelling or the wait is
// counting down, never both, so a pause is measured from the end of the last draft.
void LanternDraft::update(double dt, const engine::Rect& view, double darkness) {
  if (!std::isfinite(dt) || dt < 0) return;
  // The first wait, 25 to 55 seconds, is drawn on the first update, not in the constructor.
  if (!_wait) _wait = 25 + 30 * draw();
  if (_front) {
    *_front += 144 * dt;
    if (*_front > _end) _front.reset();
    return;
  }
  // In the light the wait stands still and goes on where it stopped; a front already under way is
  // not cut short, since that branch returned above.
  if (darkness < 0.3) return;
  *_wait -= dt;
  if (*_wait > 0) return;
  // Drawn before the front starts; it begins to count when that front has left.
  _wait = 40 + 40 * draw();
  start(view);
}

void LanternDraft::start(const engine::Rect& view) {
  double lo = 0;
  double hi = 0;
  bool first = true;
  for (const engine::Vector2 c : {view.topLeft(), engine::Vector2(view.right, view.top),
                                  engine::Vector2(view.left, view.bottom), view.bottomRight()}) {
    // How far the corner lies along the wind direction, the same (0.8, 0.6) that the fog sways in.
    // A view of 320 by 180 at the origin spans 0 to 364.
    const double p = c.x * 0.8 + c.y * 0.6;
    lo = first ? p : std::min(lo, p);
    hi = first ? p : std::max(hi, p);
    first = false;
  }
  // The front starts 2.4 tiles before the nearest corner and ends 8 tiles past the farthest. At
  // both distances gutterAt is back at about 0.985, so lanterns neither drop nor jump when a draft
  // begins or ends.
  _front = lo - 38.4;
  _end = hi + 128;
}

void LanternDraft::reset() {
  _front.reset();
  _wait = 25 + 30 * draw();
}

// Factor for a light at a pixel position: 1 without a draft, 0.2 right at the front. The dip is
// short ahead of the front (1.2 tiles) and long behind it (4 tiles), so a light ducks quickly and
// recovers slowly.
double LanternDraft::gutterAt(double px, double py) const {
  if (!_front) return 1;
  const double s = (px * 0.8 + py * 0.6 - *_front) / 16;
  const double w = s > 0 ? 1.2 : 4;
  return 1 - 0.8 * std::exp(-(s / w) * (s / w));
}

// Lid opening over the age of a sighting: opens in 0.2 s, blinks once between 0.65 and 0.77 with
// the lids shut at 0.71, and closes from 1.07 to 1.32. FogEyes::update drops the sighting at that
// same 1.32, so the two have to change together.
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

// Shows one pair of eyes at a time in deep fog. The next wait does not run while a sighting lasts
// or while darkness is below 0.5.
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
  // Set before the search, so when no cell fits the next try comes after a full wait and not in
  // the next frame.
  _wait = 20 + 30 * draw();
  _candidates.clear();
  for (const auto& cell : deepCells) {
    const double dx = static_cast<double>(cell[0]) + 0.5 - heroX;
    const double dy = static_cast<double>(cell[1]) + 0.5 - heroY;
    // At least 6 tiles from the hero, compared as squares. The pointers lead into the caller's
    // list and are used within this call alone; the vector is kept just for its memory.
    if (dx * dx + dy * dy >= 36) _candidates.push_back(&cell);
  }
  if (_candidates.empty()) return;
  // The minimum guards the index should the product round up to the size.
  const auto pick = std::min(_candidates.size() - 1, static_cast<std::size_t>(draw() * _candidates.size()));
  const auto& cell = *_candidates[pick];
  FogEyesSighting s;
  // A spot in the middle half of the cell, in pixels.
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
  // Without this a new floor seen through the same range of cells would keep the old floor's fog.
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
  // Wrapped each hour, so the clock does not grow without end and lose precision.
  if (std::isfinite(dt) && dt > 0) _time = std::fmod(_time + dt, 3600.0);
  if (_sources.visibleWorldRect) rebuild(_sources.visibleWorldRect());
}

void VozavuzovoFogLayer::rebuild(const engine::Rect& view) {
  const CellRange range = cellRange(view, 3);
  // The range moves in whole cells, so scrolling within a tile costs nothing. Detail and grids are
  // read again when the range changes or setFloor has cleared the key.
  if (_viewKey == range) return;
  _viewKey = range;
  const bool high = !_sources.detail || _sources.detail() > 1;
  const sim::TileMatrix* ground = _sources.ground ? _sources.ground() : nullptr;
  const sim::TileMatrix* water = _sources.water ? _sources.water() : nullptr;
  const FogField field = FogField::build(ground, range, water);
  std::vector<FogPatch> sea = field.placeSeaFog(high ? 220 : 110, range);
  _patches = VozavuzovoHaunt::placeFog(ground, high ? 160 : 80, range, water);
  // Land and sea patches have separate limits, so a wide sea takes none of the land's share.
  _patches.insert(_patches.end(), sea.begin(), sea.end());
}

void VozavuzovoFogLayer::render(engine::Canvas& canvas) {
  if (!isActive() || _patches.empty() || !_sources.visibleWorldRect) return;
  // The sprite is made on the first drawing that needs it and then kept. A failure is remembered
  // too, so it is not tried again in each frame.
  if (_sprite == nullptr && !_spriteFailed) {
    // The fog's own tint baked into the soft sprite, so a patch is one image draw.
    QImage sprite(64, 64, QImage::Format_ARGB32_Premultiplied);
    if (sprite.isNull()) {
      _spriteFailed = true;
      return;
    }
    sprite.fill(Qt::transparent);
    {
      // The painter lives in its own block because it must be finished with the image before the
      // image is moved away.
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
  // From 0.13 in full daylight to 0.29 in full darkness, before breath and density.
  const double a = darkness() * 0.16 + 0.13;
  const engine::Rect source = engine::Rect::fromLTWH(0, 0, 64, 64);
  engine::Paint paint;
  paint.filterQuality = engine::FilterQuality::low;
  for (const FogPatch& patch : _patches) {
    if (patch.x + patch.radius < view.left || patch.x - patch.radius > view.right ||
        patch.y + patch.radius < view.top || patch.y - patch.radius > view.bottom) {
      continue;
    }
    const auto [px, py, r, breath] = drifted(patch, _time);
    const double alpha = std::clamp(a * breath * patch.density, 0.0, 1.0);
    if (alpha <= 0.002) continue;
    paint.color = engine::Color::white().withAlpha(alpha);
    canvas.drawImageRect(*_sprite, source, engine::Rect::fromLTWH(px - r, py - r, 2 * r, 2 * r), paint);
  }
}

VozavuzovoLayer::VozavuzovoLayer(HauntSources sources, std::int64_t priority)
    : engine::Component(priority),
      _sources(std::move(sources)),
      _wisps(0x564F5A41ULL, _sources.sfx, WispPalette::forLand(std::string("vozavuzovo"))),
      _rng(std::random_device{}()) {}

VozavuzovoLayer::~VozavuzovoLayer() {
  releaseLights();
}

double VozavuzovoLayer::random() {
  return static_cast<double>(_rng() >> 8) / 16777216.0;
}

void VozavuzovoLayer::setFloor(bool haunted, bool underground) {
  _haunted = haunted;
  _underground = underground;
  reset();
}

// Takes this layer's lights out of the shared effects object, which would otherwise go on showing
// them. The list is emptied, so a second call finds nothing to remove.
void VozavuzovoLayer::releaseLights() {
  if (_sources.sfx != nullptr) {
    for (const FlameLight& f : _flameLights) _sources.sfx->removeLightSource(f.light);
  }
  _flameLights.clear();
}

// Returns the layer to a floor just entered: no lights, cells, particles or lightning under way,
// and no kept range, so the next update scans again. A timer of -1 means that nothing is pending.
// The first strike comes after 5.5 to 20.5 seconds of fitting weather.
void VozavuzovoLayer::reset() {
  _wisps.release();
  releaseLights();
  _viewKey.reset();
  _watchers.clear();
  _graves.clear();
  _lamps.clear();
  _jacks.clear();
  _flames.clear();
  _deep.clear();
  _seaFog.clear();
  _wisps.setSources({});
  _particles.clear();
  _draft.reset();
  _eyes.reset();
  _flash = 0;
  _secondFlashTimer = -1;
  _afterglow = 0;
  _thunderTimer = -1;
  _strikeTimer = 5.5 + 15 * random();
}

void VozavuzovoLayer::onRemove() {
  _wisps.release();
  releaseLights();
}

bool VozavuzovoLayer::isActive() const {
  return _haunted && _sources.enabled && _sources.enabled();
}

double VozavuzovoLayer::darkness() const {
  if (_underground) return 1;
  return _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
}

// Answers for the middle of a cell, and with 1, no dimming, while the layer is off.
double VozavuzovoLayer::lanternGutter(std::int64_t x, std::int64_t y) const {
  if (!isActive()) return 1;
  return _draft.gutterAt((static_cast<double>(x) + 0.5) * 16, (static_cast<double>(y) + 0.5) * 16);
}

// Starts a strike whose course lightning then plays out: full flash at once, a weaker one 0.1 to
// 0.18 seconds later, and thunder after 0.25 to 1.15 seconds.
void VozavuzovoLayer::strike() {
  _flash = 1;
  _secondFlashTimer = 0.1 + 0.08 * random();
  _afterglow = 1;
  _thunderTimer = 0.25 + 0.9 * random();
}

// Rescans the grids when the view has reached a new range of cells. The limits bound the work per
// frame on crowded maps; graves get 256 from the items and 256 from the ground, through separate
// vectors.
void VozavuzovoLayer::rebuild(const engine::Rect& view, int level) {
  const CellRange range = cellRange(view, 3);
  if (_viewKey == range) return;
  _viewKey = range;
  const auto grid = [](const HauntGrid& g) { return g ? g() : nullptr; };
  const sim::TileMatrix* ground = grid(_sources.ground);
  const sim::TileMatrix* water = grid(_sources.water);
  const sim::TileMatrix* items = grid(_sources.items);
  const sim::TileMatrix* overlay = grid(_sources.overlay);
  std::vector<std::array<std::int64_t, 2>> bogs;
  VozavuzovoHaunt::cellsWhere(water, &VozavuzovoHaunt::isBogGid, range, bogs, 512);
  std::vector<TileCell> sources;
  sources.reserve(bogs.size());
  for (const auto& c : bogs) sources.push_back({c[0], c[1]});
  _wisps.setSources(std::move(sources));
  _graves.clear();
  VozavuzovoHaunt::cellsWhere(items, &VozavuzovoHaunt::isGraveGid, range, _graves, 256);
  std::vector<std::array<std::int64_t, 2>> groundGraves;
  VozavuzovoHaunt::cellsWhere(ground, &VozavuzovoHaunt::isGraveGid, range, groundGraves, 256);
  _graves.insert(_graves.end(), groundGraves.begin(), groundGraves.end());
  _watchers.clear();
  VozavuzovoHaunt::cellsWhere(items, &VozavuzovoHaunt::isWatcherGid, range, _watchers, 64);
  _lamps.clear();
  VozavuzovoHaunt::cellsWhere(overlay, &VozavuzovoHaunt::isLampWestGid, range, _lamps, 8);
  _jacks.clear();
  VozavuzovoHaunt::cellsWhere(overlay, &VozavuzovoHaunt::isJackOLanternGid, range, _jacks, 96);
  _flames.clear();
  for (const sim::TileMatrix* g : {items, overlay}) {
    std::vector<std::array<std::int64_t, 2>> cells;
    VozavuzovoHaunt::cellsWhere(g, [](std::int32_t gid) { return VozavuzovoSpook::soulFlameFor(gid) != nullptr; },
                                range, cells, 32);
    // The gid is read again from the grid that the cell was found in; it passed the test a moment
    // ago, so the flame is not null.
    for (const auto& [x, y] : cells) _flames.push_back({x, y, VozavuzovoSpook::soulFlameFor(gidAt(g, x, y, 0))});
  }
  // Has to follow the filling of _flames, which it picks the lights from.
  relight(view);
  const FogField field = FogField::build(ground, range, water);
  _seaFog = field.placeSeaFog(level < 2 ? 110 : 220, range);
  // Takes off the margin of 3 that cellRange added, so eyes do not open in cells beyond the view's
  // edge.
  _deep = field.deepCells({range[0] + 3, range[1] + 3, range[2] - 3, range[3] - 3});
}

// Replaces the registered lights by those of the flames nearest the view's centre, kFlameLights at
// most. Flames beyond that number still get their drawn glow and sparks.
void VozavuzovoLayer::relight(const engine::Rect& view) {
  releaseLights();
  if (_flames.empty() || _sources.sfx == nullptr) return;
  const double cx = (view.left + view.right) / 2 / 16;
  const double cy = (view.top + view.bottom) / 2 / 16;
  std::vector<const FlameCell*> order;
  // Pointers into _flames, which does not change while they are in use.
  order.reserve(_flames.size());
  for (const FlameCell& f : _flames) order.push_back(&f);
  const auto dist = [&](const FlameCell* f) {
    const double dx = static_cast<double>(f->x) - cx;
    const double dy = static_cast<double>(f->y) - cy;
    return dx * dx + dy * dy;
  };
  // Stable, so flames at equal distance keep their scan order and the choice is the same each
  // time.
  std::stable_sort(order.begin(), order.end(), [&](const FlameCell* a, const FlameCell* b) { return dist(a) < dist(b); });
  for (std::size_t i = 0; i < order.size() && i < kFlameLights; ++i) {
    const FlameCell& f = *order[i];
    auto light = std::make_shared<LightEffect>();
    light->position = engine::Vector2(static_cast<double>(f.x) * 16 + f.flame->offsetX - 8,
                                      static_cast<double>(f.y) * 16 + f.flame->offsetY - 8);
    light->radius = f.flame->radius;
    light->baseColor = withAlpha(f.flame->innerColor, 0.34);
    light->hue = true;
    _sources.sfx->addLight(light);
    _flameLights.push_back({light, f.flame, VozavuzovoSpook::seedOf(f.x, f.y)});
  }
  // Lets animate set the flickering radius in the same update instead of showing the plain one
  // first.
  _relightTimer = 0;
}

void VozavuzovoLayer::lightning(double dt, double d) {
  // Thunder sounds once, as the timer passes below zero; after that it stays negative until the
  // next strike.
  if (_thunderTimer >= 0) {
    _thunderTimer -= dt;
    if (_thunderTimer < 0 && _sources.thunder) _sources.thunder();
  }
  // The flash is gone after 0.22 seconds, the afterglow after 2.5. Fading comes before a new
  // strike further down, so that strike is first drawn at full strength.
  if (_flash > 0) _flash = std::max(0.0, _flash - dt / 0.22);
  if (_afterglow > 0) _afterglow = std::max(0.0, _afterglow - dt / 2.5);
  if (_secondFlashTimer >= 0) {
    _secondFlashTimer -= dt;
    if (_secondFlashTimer < 0) {
      _flash = std::max(_flash, 0.6);
      _secondFlashTimer = -1;
    }
  }
  // Lightning is the sky's: below ground, dark as it is there, none strikes,
  // or the sky's flash would wash a catacomb pale and thunder roll through it.
  if (_underground) return;
  const bool raining = _sources.rainShownHere && _sources.rainShownHere();
  // By day without rain the strike timer stands still and keeps what is left of it.
  if (d < 0.3 && !raining) return;
  _strikeTimer -= dt;
  if (_strikeTimer > 0) return;
  // 11 to 26 seconds, in rain 6.6 to 15.6.
  _strikeTimer = (11 + 15 * random()) * (raining ? 0.6 : 1.0);
  strike();
}

void VozavuzovoLayer::animate(int level, double dt, double d) {
  const double f = level < 2 ? 0.6 : 1.0;
  // The lights follow the flicker a few times a second: each change draws
  // the kept darkness anew.
  _relightTimer -= dt;
  if (_relightTimer <= 0) {
    _relightTimer = kRelightSeconds;
    for (const FlameLight& fl : _flameLights) {
      const engine::Vector2 c = fl.light->centre();
      // A draft makes soul flames swell, by up to 1.4 where gutterAt is 0.2, while the lanterns
      // drawn in render go dim.
      fl.light->radius =
          fl.flame->radius * VozavuzovoSpook::flicker(fl.seed, _time) * (1 + 0.5 * (1 - gutterAt(c.x, c.y)));
    }
  }
  if (!_jacks.empty() && d > 0.05) {
    // The fraction of a spark is carried over, so the rate does not hang on the frame rate. Ten
    // lanterns in full darkness at high detail earn 1.5 sparks a second: 0.025 a frame at 60
    // frames, one spark in 40 frames.
    _jackSparkCarry += 0.15 * dt * f * static_cast<double>(_jacks.size()) * d;
    while (_jackSparkCarry >= 1) {
      _jackSparkCarry -= 1;
      const auto& c = _jacks[std::min(_jacks.size() - 1, static_cast<std::size_t>(random() * _jacks.size()))];
      _particles.spawn(hueShiftArgb(0xFFFF9628, (random() - 0.5) * 30), MoodParticle::quill, 0.9 + 0.8 * random(),
                       static_cast<double>(c[0]) * 16 + 5 + 6 * random(), static_cast<double>(c[1]) * 16 + 5, 0.5,
                       (random() - 0.5) * 6 + 2.4, -7 - 6 * random());
    }
  }
  if (!_flames.empty()) {
    // Flames beyond 16 do not raise the rate, which tops out at 19.2 sparks a second.
    _flameSparkCarry += 1.2 * dt * f * static_cast<double>(std::min<std::size_t>(_flames.size(), 16)) * (0.6 * d + 0.4);
    while (_flameSparkCarry >= 1) {
      _flameSparkCarry -= 1;
      const FlameCell& c = _flames[std::min(_flames.size() - 1, static_cast<std::size_t>(random() * _flames.size()))];
      const std::uint32_t colour = random() < 0.5 ? c.flame->outerColor : c.flame->innerColor;
      _particles.spawn(colour, MoodParticle::quill, 0.7 + 0.7 * random(),
                       static_cast<double>(c.x) * 16 + c.flame->offsetX + (random() - 0.5) * 4,
                       static_cast<double>(c.y) * 16 + c.flame->offsetY, 0.5, (random() - 0.5) * 4, -6 - 5 * random());
    }
  }
  if (!_graves.empty()) {
    // Spores keep 0.35 of their rate in full daylight, unlike the lanterns' sparks, which stop.
    _sporeCarry += 0.05 * dt * f * static_cast<double>(_graves.size()) * (0.65 * d + 0.35);
    while (_sporeCarry >= 1) {
      _sporeCarry -= 1;
      const auto& c = _graves[std::min(_graves.size() - 1, static_cast<std::size_t>(random() * _graves.size()))];
      _particles.spawn(hueShiftArgb(0xFF70FFB0, (random() - 0.5) * 30), MoodParticle::spore, 4 + 3 * random(),
                       (static_cast<double>(c[0]) + 0.2 + 0.6 * random()) * 16,
                       (static_cast<double>(c[1]) + 0.5 + 0.4 * random()) * 16, 0.5, (random() - 0.5) * 2,
                       -2 - 2.5 * random());
    }
  }
}

void VozavuzovoLayer::update(double dt) {
  if (!isActive()) {
    // Clears up when the layer has just gone inactive; the test keeps it from resetting again in
    // frames where nothing is left.
    if (!_wisps.wisps().empty() || _particles.count() > 0 || !_flameLights.empty() || _draft.front() ||
        _eyes.sighting()) {
      reset();
    }
    return;
  }
  if (!std::isfinite(dt) || dt < 0 || !_sources.visibleWorldRect) return;
  _time = std::fmod(_time + dt, 3600.0);
  const engine::Rect view = _sources.visibleWorldRect();
  const int level = _sources.detail ? _sources.detail() : 3;
  // Comes first, since the wisps, the eyes and the sparks below pick from the cells it finds.
  rebuild(view, level);
  const double d = darkness();
  const engine::Vector2 hero = _sources.hero ? _sources.hero() : engine::Vector2(0, 0);
  // Runs before lightning, so the wisps see the flash as the previous update left it.
  _wisps.update(level, hero, view, dt, d, _flash);
  lightning(dt, d);
  _draft.update(dt, view, d);
  // The eyes measure in cells and from cell centres, so the hero's pixels are divided by 16 and
  // moved by half a cell.
  _eyes.update(_deep, dt, d, hero.x / 16 + 0.5, hero.y / 16 + 0.5);
  animate(level, dt, d);
  _particles.update(dt, view.left, view.top, view.right, view.bottom);
}

std::vector<VozavuzovoLayer::BeamBand> VozavuzovoLayer::beam(std::int64_t x, std::int64_t y, int k,
                                                             double darkness) const {
  // The beam's middle line is brightest and fades out to its edges and its
  // tip; drawn hard-edged as bands, each a quad from one row of the beam to
  // the next at that stretch's mean strength.
  const engine::Vector2 o(static_cast<double>(x + 1) * 16, static_cast<double>(y) * 16 + 8);
  // The two beams of a lamp, k 0 and 1, point in opposite directions and take about 14 seconds for
  // a full turn.
  const double theta = k * kPi + 0.45 * _time;
  // 0.6 at the lamp, 1 at 0.35 of the length and 0 at the tip; both branches give 1 where they
  // meet.
  const auto fade = [](double q) { return q < 0.35 ? 0.6 + 0.4 * q / 0.35 : (1 - q) / 0.65; };
  const auto at = [&](double q, int m) {
    // The half angle widens from 0.0255 to 0.11 radians. At q 0 both edges fall on the lamp, so
    // the first band is really a triangle.
    const double a = theta + (q + 0.3) * 0.085 * m;
    return engine::Vector2(std::round(o.x + std::cos(a) * kBeamLength * q),
                           std::round(o.y + std::sin(a) * kBeamLength * q));
  };
  static constexpr std::array<double, 6> kRows{0, 0.175, 0.35, 0.55, 0.75, 1.0};
  std::vector<BeamBand> bands;
  bands.reserve(kRows.size() - 1);
  for (std::size_t i = 0; i + 1 < kRows.size(); ++i) {
    const double q0 = kRows[i];
    const double q1 = kRows[i + 1];
    // Half the colour lies across the beam's width, so the band carries the
    // mean of its middle and its edges.
    const double alpha = std::clamp(0.2 * darkness * 0.5 * (fade(q0) + fade(q1)) / 2, 0.0, 1.0);
    // The corners go out along one edge and back along the other, so the quad does not cross
    // itself. In full darkness the band from 0.175 to 0.35 gets 0.09.
    bands.push_back({{at(q0, -1), at(q1, -1), at(q1, 1), at(q0, 1)}, alpha});
  }
  return bands;
}

void VozavuzovoLayer::render(engine::Canvas& canvas) {
  if (!isActive() || !_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  const double d = darkness();
  // 1. The west lamps' beams.
  if (d > 0.05 && !_lamps.empty()) {
    engine::Paint p = flat(0xB8FFF0, 1, engine::BlendMode::plus);
    std::vector<engine::Vector2> quad(4);
    for (const auto& [x, y] : _lamps) {
      for (int k = 0; k < 2; ++k) {
        for (const BeamBand& b : beam(x, y, k, d)) {
          if (b.alpha <= 0.002) continue;
          p.color = engine::Color::fromArgb32(0xFFB8FFF0u).withAlpha(b.alpha);
          std::copy(b.corners.begin(), b.corners.end(), quad.begin());
          canvas.drawPolygon(quad, p);
        }
      }
    }
  }
  // 2. The glows, one batch.
  if (_atlas.ensure()) {
    _glows.clear();
    const engine::Rect g{view.left - 48, view.top - 48, view.right + 48, view.bottom + 48};
    const auto inside = [&](double x, double y) { return x >= g.left && x < g.right && y >= g.top && y < g.bottom; };
    // The lanterns' and soul fires' glows are hard-edged discs of whole
    // pixels, a wide faint one round brighter ones: rows of a batch cost far
    // less than soft pictures enlarged to a glow's size every frame.
    const auto disc = [this](std::uint32_t argb, double alpha, double x, double y, double radius) {
      if (alpha <= 0.002) return;
      // Radii are rounded to half pixels so that a flickering glow reuses a few kept discs: 12.3
      // gives key 25 and the rows for 12.5.
      const auto key = static_cast<int>(std::lround(radius * 2));
      auto it = _discs.find(key);
      if (it == _discs.end()) it = _discs.emplace(key, WardGlyphLayer::discRows(key / 2.0)).first;
      const std::uint32_t c = withAlpha(argb, alpha);
      const double px = std::floor(x);
      const double py = std::floor(y);
      for (const auto& [dy, half] : it->second) _discRows.add(c, px - half, py + dy, 2.0 * half, 1);
    };
    for (const auto& [x, y] : _jacks) {
      const double cx = static_cast<double>(x) * 16 + 7.5;
      const double cy = static_cast<double>(y) * 16 + 9;
      if (!inside(cx, cy)) continue;
      const double gut = gutterAt(cx, cy);
      // The draft counts squared: where gutterAt is 0.2, a lantern keeps 0.04 of its glow.
      const double l = VozavuzovoSpook::flicker(VozavuzovoSpook::seedOf(x, y), _time) * (0.7 * d + 0.3) * gut * gut;
      disc(0xFFFF9628, 0.1 * l, cx, cy, 12);
      disc(0xFFFF9628, 0.1 * l, cx, cy, 6);
      disc(0xFFFFD27A, 0.28 * l, cx, cy, 3);
    }
    for (const FlameCell& f : _flames) {
      const double cx = static_cast<double>(f.x) * 16 + f.flame->offsetX;
      const double cy = static_cast<double>(f.y) * 16 + f.flame->offsetY;
      if (!inside(cx, cy)) continue;
      // The same swelling in a draft as the registered light, here as brightness.
      const double v = VozavuzovoSpook::flicker(VozavuzovoSpook::seedOf(f.x, f.y), _time) * (0.55 * d + 0.45) *
                       (1 + 0.5 * (1 - gutterAt(cx, cy)));
      // The flame's radius is in tiles; 1.8 makes 28.8 pixels and a widest disc of about 40.
      const double r = 16 * f.flame->radius;
      disc(f.flame->outerColor, 0.13 * v, cx, cy, 1.4 * r);
      disc(f.flame->outerColor, 0.11 * v, cx, cy, 0.85 * r);
      disc(f.flame->innerColor, 0.21 * v, cx, cy, 0.5 * r);
      disc(f.flame->innerColor, 0.21 * v, cx, cy, 0.25 * r);
      disc(0xFFE6F6FF, 0.5 * v, cx, cy - 1, 2.5);
    }
    if (0.05 * d > 0.002) {
      for (const FogPatch& patch : _seaFog) {
        if (patch.x + patch.radius < view.left || patch.x - patch.radius > view.right ||
            patch.y + patch.radius < view.top || patch.y - patch.radius > view.bottom) {
          continue;
        }
        const auto [px, py, r, breath] = drifted(patch, _time);
        _glows.push(0xFF8FB4AC, std::clamp(0.05 * d * breath * patch.density, 0.0, 1.0), px, py, 1.2 * r);
      }
    }
    if (const auto& s = _eyes.sighting(); s && s->open() > 0.01) {
      _glows.push(0xFFD6FF7A, std::clamp(0.22 * s->open() * d, 0.0, 1.0), s->x, s->y, 7);
    }
    _discRows.flush(canvas, engine::BlendMode::plus);
    engine::Paint glowPaint;
    glowPaint.blendMode = engine::BlendMode::plus;
    _glows.flush(canvas, _atlas, glowPaint, g);
  }
  // 3. Sparks and spores, whole pixels.
  for (std::size_t i = 0; i < _particles.count(); ++i) {
    const double px = _particles.x(i);
    const double py = _particles.y(i);
    if (px < view.left || px > view.right || py < view.top || py > view.bottom) continue;
    const double b = _particles.brightness(i);
    if (b <= 0.01) continue;
    const double a = std::clamp(b * (_particles.kind(i) == MoodParticle::spore ? 0.5 : 0.8), 0.0, 1.0);
    _pixels.add(withAlpha(_particles.argb(i), a), std::floor(px), std::floor(py), 1, 1);
  }
  _pixels.flush(canvas, engine::BlendMode::plus);
  // 4. The bog wisps.
  _wisps.render(canvas, view);
  // 5. The watchers' eyes.
  if (d > 0.05) {
    // Two single pixels in one row of the watcher's tile, three apart, and nothing at all between
    // glints.
    for (const auto& [x, y] : _watchers) {
      const double g = VozavuzovoHaunt::eyeGlint(x, y, _time);
      if (g <= 0.02) continue;
      const std::uint32_t c = withAlpha(0xFFB8FFF0, 0.9 * g * d);
      _pixels.add(c, static_cast<double>(x) * 16 + 6, static_cast<double>(y) * 16 + 3, 1, 1);
      _pixels.add(c, static_cast<double>(x) * 16 + 9, static_cast<double>(y) * 16 + 3, 1, 1);
    }
    _pixels.flush(canvas, engine::BlendMode::plus);
  }
  // 6. The eyes in the fog.
  if (const auto& s = _eyes.sighting()) {
    const double o = s->open();
    if (o > 0.02) {
      const double e = s->gap / 2.0;
      const double row = std::floor(s->y);
      const engine::Paint slit = flat(0xD6FF7A, 0.95 * o * d, engine::BlendMode::plus);
      const engine::Paint pupil = flat(0xFFFFE0, 0.7 * o * d, engine::BlendMode::plus);
      // Two slits, two pixels wide, with a brighter pupil at the inner end of the left one and
      // likewise of the right. With x 100.3 and gap 5 the slits cover 96 to 97 and 102 to 103, the
      // pupils 97 and 102.
      canvas.drawRect(engine::Rect::fromLTWH(std::floor(s->x - e) - 1, row, 2, 1), slit);
      canvas.drawRect(engine::Rect::fromLTWH(std::floor(s->x + e), row, 2, 1), slit);
      canvas.drawRect(engine::Rect::fromLTWH(std::floor(s->x - e), row, 1, 1), pupil);
      canvas.drawRect(engine::Rect::fromLTWH(std::floor(s->x + e), row, 1, 1), pupil);
    }
  }
  // 7. The sky's flash: one flat rectangle over the view.
  if (const double a = 0.36 * _flash + 0.06 * _afterglow; a > 0.003) {
    // Opacity is 0.42 at the moment of a strike, then the slower afterglow alone holds a faint
    // tint.
    canvas.drawRect(view, flat(0xB8FFF0, a, engine::BlendMode::plus));
  }
}

}  // namespace quill::client
