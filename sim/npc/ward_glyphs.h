#pragma once
// Ward rings: closed bands of glyphs laid on the ground of a floor that
// hostile monsters cannot cross. The one ring guards Lanternfall on the
// haunted land's surface floor. Fixed data; grids are built once and shared.
#include <cstdint>
#include <utility>
#include <vector>

namespace quill::sim {

struct WardRing {
  std::int64_t floorId = 0;
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
  std::int64_t radius = 0;

  [[nodiscard]] std::int64_t width() const { return right - left + 1; }
  [[nodiscard]] std::int64_t height() const { return bottom - top + 1; }
  // 0 outside the shape, 1 inside the ring, 2 a glyph; 0 outside the rectangle.
  [[nodiscard]] int at(std::int64_t x, std::int64_t y) const;
  // The glyph tiles, row by row, x ascending.
  [[nodiscard]] const std::vector<std::pair<std::int64_t, std::int64_t>>& cells() const;
  // A point on the ring's centre line, `s` tiles along it (any real).
  [[nodiscard]] std::pair<double, double> pointAt(double s) const;
  [[nodiscard]] double perimeter() const;
  [[nodiscard]] bool insideShape(double px, double py) const;
};

struct WardGlyphs {
  [[nodiscard]] static const std::vector<WardRing>& all();
  // The rings of a floor, in `all` order; empty on most floors.
  [[nodiscard]] static std::vector<const WardRing*> onFloor(std::int64_t floorId);
  [[nodiscard]] static bool blocksMonster(std::int64_t floorId, std::int64_t x, std::int64_t y);
  // Whether a monster thrown or pulled from one tile to another would land
  // on a glyph or cross the band between the inside and the outside.
  [[nodiscard]] static bool blocksMonsterJump(std::int64_t floorId, std::int64_t fromX, std::int64_t fromY,
                                              std::int64_t toX, std::int64_t toY);
};

}  // namespace quill::sim
