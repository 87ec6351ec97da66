/*
 * Computes and draws the moving lights on water tiles. A gid selects the kind of water and a cell,
 * the cell selects a list of open-water pixels, and hashes of the tile's position and the cycle
 * number decide where and when a light appears. The masks must be built with masksFrom before
 * render can show anything, since a cell with an empty mask yields no light. One mask table serves
 * all three kinds, because each is indexed by its cell from 0 to 54.
 */
#include "components/game/map/water_shimmer.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/map/tile_set.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"
#include "sim/map/floor_map.h"

namespace quill::client {
namespace {

enum class WaterKind { ordinary, red, bog };

// Each range spans 55 gids, one for each mask. Widening a range would index past the end of the
// mask array.
std::optional<WaterKind> kindOf(std::int32_t gid) {
  if (gid >= 5800 && gid <= 5854) return WaterKind::ordinary;
  if (gid >= 6960 && gid <= 6960 + 54) return WaterKind::red;
  if (gid >= 13185 && gid <= 13185 + 54) return WaterKind::bog;
  return std::nullopt;
}

// The phase of a repeating cycle: which cycle the clock is in and how far
// through it, both offset per slot so neighbouring tiles never pulse together.
struct Cycle {
  std::int64_t k = 0;
  double f = 0;
};

// `phase` is in thousandths of a period. Phase 500, period 2 and clock 3 give q = 4, so k = 2 and
// f = 0. Floor keeps f from 0 up to 1 for a negative clock too.
Cycle cycleAt(double phase, double period, double clock) {
  const double q = phase / 1000.0 * period + clock;
  const double k = std::floor(q / period);
  return {static_cast<std::int64_t>(k), (q - k * period) / period};
}

// Replaces the colour's own alpha: 0.45 becomes 115 of 255.
std::uint32_t withAlpha(std::uint32_t color, double alpha) {
  const auto a = static_cast<std::uint32_t>(std::lround(255.0 * std::clamp(alpha, 0.0, 1.0)));
  return (color & 0x00FFFFFFu) | (a << 24);
}

// The lead must exceed 30: with blue at 120, red 89 passes and red 90 does not.
bool isWaterPixel(QRgb p) {
  // Our water art is blue over sandy shores: blue leads red clearly.
  return qAlpha(p) > 200 && qBlue(p) > qRed(p) + 30 && qBlue(p) >= qGreen(p);
}

}  // namespace

// Keeps the low 28 bits of `v`, so negative values hash as well, and the 64-bit product cannot
// overflow. The result stays below 2^30; mix(0, 0) is 32586 ^ 3 = 32585. Any change here moves
// every light on the map.
std::uint32_t WaterShimmer::mix(std::uint32_t h, std::int64_t v) {
  const std::uint64_t low = static_cast<std::uint64_t>(v) & 0xFFFFFFFull;
  const std::uint64_t u = ((static_cast<std::uint64_t>(h) ^ low) * 65599ull + 32586ull) & 0x3FFFFFFFull;
  return static_cast<std::uint32_t>(u ^ (u >> 13));
}

std::optional<int> WaterShimmer::cellFor(std::int32_t gid) {
  const std::optional<WaterKind> kind = kindOf(gid);
  if (!kind) return std::nullopt;
  switch (*kind) {
    case WaterKind::ordinary:
      return gid - 5800;
    case WaterKind::red:
      return gid - 6960;
    case WaterKind::bog:
      return gid - 13185;
  }
  return std::nullopt;
}

void WaterShimmer::glintsFor(const WaterGlintMasks& masks, std::int32_t gid, std::int32_t column, std::int32_t row,
                             double clock, std::vector<WaterGlint>& out) {
  const std::optional<WaterKind> kind = kindOf(gid);
  if (!kind) return;
  // cellFor has a value here because it rests on the same kindOf test that has just passed.
  const auto& mask = masks[static_cast<std::size_t>(*cellFor(gid))];
  if (mask.empty()) return;
  const bool ordinary = *kind == WaterKind::ordinary;
  const int slots = ordinary ? 1 : 2;
  const double peak = ordinary ? 0.45 : *kind == WaterKind::bog ? 0.34 : 0.85;
  const std::uint32_t seed = mix(mix(0x9E37, column), row);
  for (int i = 0; i < slots; ++i) {
    const std::uint32_t h = mix(seed, i);
    // From 2.6 to just under 4.4 seconds, fixed for each tile and slot.
    const double period = 2.6 + 1.8 * static_cast<double>(mix(h, 0) % 1000) / 1000.0;
    const Cycle c = cycleAt(static_cast<double>(mix(h, 1) % 1000), period, clock);
    // A glint lives in the first 35 % of its cycle.
    if (c.f >= 0.35) continue;
    const double g = c.f / 0.35;
    // The factor 1.6 cut off at 1 gives a quick rise, a steady peak from about g = 0.21 to 0.79
    // and a quick fall.
    const double alpha = std::min(1.0, 1.6 * std::sin(std::numbers::pi * g)) * peak;
    if (alpha <= 0.01) continue;
    // The cycle number makes each cycle choose its pixel and length anew. With k from 0 up, the 7
    // keeps this input apart from the 0 and 1 hashed above.
    const std::uint32_t hk = mix(h, c.k + 7);
    const int pixel = mask[hk % mask.size()];
    const int length = ordinary ? 3 + static_cast<int>((hk >> 11) % 3) : 2 + static_cast<int>((hk >> 11) & 1);
    // Pixel 37 is x = 5, y = 2; halfway through its life the glint moves one pixel to the right.
    out.push_back({.alpha = alpha,
                   .length = length,
                   .px = (pixel & 15) + (g >= 0.5 ? 1 : 0),
                   .py = pixel / 16,
                   .soft = ordinary,
                   .warm = *kind == WaterKind::red});
  }
}

void WaterShimmer::sparklesFor(const WaterGlintMasks& masks, std::int32_t gid, std::int32_t column, std::int32_t row,
                               double clock, double daylight, std::vector<WaterSparkle>& out) {
  // An empty kind also compares unequal, so gids that are not water leave here too.
  if (!(daylight > 0.02) || kindOf(gid) != WaterKind::ordinary) return;
  const auto& mask = masks[static_cast<std::size_t>(gid - 5800)];
  if (mask.empty()) return;
  const double s = std::clamp(daylight, 0.0, 1.0);
  const double peak = std::min(1.0, 1.5 * s);
  const std::uint32_t seed = mix(mix(0x9E37, column), row);
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t h = mix(seed, i);
    const double period = 0.8 + 0.7 * static_cast<double>(mix(h, 0x14) % 1000) / 1000.0;
    const Cycle c = cycleAt(static_cast<double>(mix(h, 0x15) % 1000), period, clock);
    const std::uint32_t hk = mix(h, c.k + 29);
    // Daylight sets how many cycles flash as well as how bright they are: at 0.5, about 22.5 % of
    // them do. A flash takes the first 28 % of its cycle.
    if (c.f >= 0.28 || static_cast<double>(hk % 1000) / 1000.0 >= 0.45 * s) continue;
    const double alpha = peak * 0.95 * std::sin(std::numbers::pi * c.f / 0.28);
    if (alpha <= 0.01) continue;
    // The shifted bits are used because the remainder by 1000 has already decided that this cycle
    // flashes.
    const int pixel = mask[(hk >> 11) % mask.size()];
    out.push_back({.alpha = alpha, .px = (pixel & 15) + 1, .py = pixel / 16});
  }
}

int WaterShimmer::render(engine::Canvas& canvas, const TileBounds& bounds, const sim::TileMatrix* water,
                         const WaterGlintMasks& masks, double daylight, double clock) {
  if (water == nullptr) return 0;
  // Kept between frames: the shimmer runs on the one drawing thread.
  static std::vector<WaterGlint> glints;
  static std::vector<WaterSparkle> sparkles;
  engine::Paint paint;
  paint.isAntiAlias = false;
  int drawn = 0;
  const std::int32_t endY = std::min(bounds.endY, static_cast<std::int32_t>(water->size()));
  for (std::int32_t y = std::max(0, bounds.startY); y < endY; ++y) {
    const sim::TileRow& row = (*water)[static_cast<std::size_t>(y)];
    // Taken from each row, so rows of different lengths are not read past their end.
    const std::int32_t endX = std::min(bounds.endX, static_cast<std::int32_t>(row.size()));
    for (std::int32_t x = std::max(0, bounds.startX); x < endX; ++x) {
      const std::int32_t gid = row[static_cast<std::size_t>(x)];
      if (gid <= 0) continue;
      // Both functions append, so without clearing, the lights of earlier tiles would be drawn
      // again here.
      glints.clear();
      sparkles.clear();
      glintsFor(masks, gid, x, y, clock, glints);
      sparklesFor(masks, gid, x, y, clock, daylight, sparkles);
      const double left = x * 16.0;
      const double top = y * 16.0;
      for (const WaterGlint& g : glints) {
        const std::uint32_t color = g.warm ? kRedColor : g.soft ? kOrdinaryColor : kBogColor;
        paint.color = engine::Color::fromArgb32(withAlpha(color, g.alpha));
        canvas.drawRect(engine::Rect::fromLTWH(left + g.px, top + g.py, g.length, 1), paint);
        ++drawn;
      }
      for (const WaterSparkle& s : sparkles) {
        // A sparkle is a full centre between two side pixels at 0.4 of its alpha, and counts as
        // one.
        paint.color = engine::Color::fromArgb32(withAlpha(kSparkleColor, 0.4 * s.alpha));
        canvas.drawRect(engine::Rect::fromLTWH(left + s.px - 1, top + s.py, 1, 1), paint);
        canvas.drawRect(engine::Rect::fromLTWH(left + s.px + 1, top + s.py, 1, 1), paint);
        paint.color = engine::Color::fromArgb32(withAlpha(kSparkleColor, s.alpha));
        canvas.drawRect(engine::Rect::fromLTWH(left + s.px, top + s.py, 1, 1), paint);
        ++drawn;
      }
    }
  }
  return drawn;
}

WaterGlintMasks WaterShimmer::masksFrom(const TileSet& tiles, std::int32_t sheetBase) {
  WaterGlintMasks masks;
  for (int cell = 0; cell < 55; ++cell) {
    const engine::Sprite* sprite = tiles.tile(sheetBase + cell);
    // A cell that is skipped keeps an empty mask and so shows no lights.
    if (sprite == nullptr) continue;
    const auto* qt = dynamic_cast<const engine::QtImage*>(sprite->image().get());
    if (qt == nullptr) continue;
    const engine::Rect src = sprite->src();
    const QImage image = qt->image()
                             .copy(static_cast<int>(src.left), static_cast<int>(src.top), 16, 16)
                             .convertToFormat(QImage::Format_ARGB32);
    if (image.width() < 16 || image.height() < 16) continue;
    // Pixels outside the cell count as not water, which leaves the cell's outer ring out of the
    // mask. Indices thus run from 17 to 238 and fit a byte.
    const auto water = [&](int px, int py) {
      return px >= 0 && py >= 0 && px < 16 && py < 16 && isWaterPixel(image.pixel(px, py));
    };
    for (int py = 0; py < 16; ++py) {
      for (int px = 0; px < 16; ++px) {
        if (water(px, py) && water(px - 1, py) && water(px + 1, py) && water(px, py - 1) && water(px, py + 1)) {
          masks[static_cast<std::size_t>(cell)].push_back(static_cast<std::uint8_t>(py * 16 + px));
        }
      }
    }
  }
  return masks;
}

}  // namespace quill::client
