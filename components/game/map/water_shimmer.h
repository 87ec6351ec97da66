#pragma once
// Light moving over water, last of the water passes: short glints drift
// over the open water of every water sheet, and in daylight sparkles flash
// on ordinary water. Both are pure functions of the tile, its gid, the
// map's clock and the daylight, worked out with integer hashes, so nothing
// is kept per tile and the pattern is the same on every machine.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "components/game/map/map_layer.h"
#include "dungeon/tile_matrix.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

class TileSet;

struct WaterGlint {
  double alpha = 0;
  int length = 0;
  int px = 0;
  int py = 0;
  bool soft = false;  // ordinary water
  bool warm = false;  // red water
};

struct WaterSparkle {
  double alpha = 0;
  int px = 0;
  int py = 0;
};

// For each of the 55 cells of a water blob sheet, the pixels (py * 16 + px)
// that show open water, where a glint or sparkle may appear.
using WaterGlintMasks = std::array<std::vector<std::uint8_t>, 55>;

class WaterShimmer {
 public:
  static constexpr std::uint32_t kOrdinaryColor = 0xFF96C4CC;
  static constexpr std::uint32_t kRedColor = 0xFFFFD69A;
  static constexpr std::uint32_t kBogColor = 0xFFF4FBFF;
  static constexpr std::uint32_t kSparkleColor = 0xFFFAFDFF;

  // The hash: 30 bits of integer mixing.
  [[nodiscard]] static std::uint32_t mix(std::uint32_t h, std::int64_t v);
  // The blob cell of a water gid: ordinary (5800), red (6960) or bog
  // (13185) water; none for any other gid.
  [[nodiscard]] static std::optional<int> cellFor(std::int32_t gid);
  // The glints of one tile at a clock, appended to `out`.
  static void glintsFor(const WaterGlintMasks& masks, std::int32_t gid, std::int32_t column, std::int32_t row,
                        double clock, std::vector<WaterGlint>& out);
  // The sparkles of one ordinary water tile in daylight, appended to `out`.
  static void sparklesFor(const WaterGlintMasks& masks, std::int32_t gid, std::int32_t column, std::int32_t row,
                          double clock, double daylight, std::vector<WaterSparkle>& out);
  // Draws the glints and sparkles of the visible water; returns how many.
  static int render(engine::Canvas& canvas, const TileBounds& bounds, const sim::TileMatrix* water,
                    const WaterGlintMasks& masks, double daylight, double clock);
  // The open-water pixels of a water sheet's cells, read from its art: the
  // pixels that are water and whose four neighbours are water too, so a
  // glint never lies on the shore.
  [[nodiscard]] static WaterGlintMasks masksFrom(const TileSet& tiles, std::int32_t sheetBase = 5800);
};

}  // namespace quill::client
