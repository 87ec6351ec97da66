#pragma once
// Two pure readings of a floor's ground that the renderers use: the depth
// bands of each animated water tile (shallow, middle, deep, by the distance
// to the nearest shore and an ordered dither, so water darkens smoothly away
// from land), and the rectangles of open seabed on an underwater floor that
// the murk effect covers.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::sim {

// One band per pixel of a 16 x 16 tile, row-major: 0 shallow, 1 middle, 2 deep.
using TileBandPattern = std::array<std::uint8_t, 256>;
using GroundRows = std::vector<std::vector<std::int32_t>>;

class WaterDepth {
 public:
  static constexpr std::int64_t reachTiles = 6;
  // Shared by every tile that is deep all over, so deep water costs no pattern each.
  [[nodiscard]] static std::shared_ptr<const TileBandPattern> fullTile();
  // None for a tile that is not animated water or has no band above shallow.
  [[nodiscard]] static std::shared_ptr<const TileBandPattern> tileBands(const GroundRows& rows, std::int64_t x,
                                                                        std::int64_t y);
  [[nodiscard]] static int bandAt(std::int64_t px, std::int64_t py, double shoreDistancePx) noexcept;
  [[nodiscard]] static bool _deepAt(const GroundRows& rows, std::int64_t x, std::int64_t y, bool outside) noexcept;
};

struct UnderwaterMurkRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const UnderwaterMurkRect&) const = default;
  [[nodiscard]] std::string toString() const;
};

[[nodiscard]] bool isUnderwaterMurkGid(std::int32_t gid);
// Runs of murk cells of each row, merged down while a run below has exactly
// the same start column and length.
[[nodiscard]] std::vector<UnderwaterMurkRect> underwaterMurkRectsFromGrid(
    const std::function<std::int32_t(std::int64_t x, std::int64_t y)>& cellAt, std::int64_t height,
    std::int64_t width);

}  // namespace quill::sim
