#pragma once
// A tile of one floor as a hashable key. Stores keep tiles by value, never by
// a packed integer, so a request for a tile far outside every map can never
// alias a real one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quill::sim {

struct TileXY {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const TileXY&) const = default;
};

struct FloorTile {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const FloorTile&) const = default;
};

struct TileXYHash {
  [[nodiscard]] std::size_t operator()(const TileXY& t) const noexcept {
    const auto a = static_cast<std::uint64_t>(t.x) * 0x9E3779B97F4A7C15ULL;
    const auto b = static_cast<std::uint64_t>(t.y) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(a ^ (b + 0x165667B19E3779F9ULL + (a << 6) + (a >> 2)));
  }
};

struct FloorTileHash {
  [[nodiscard]] std::size_t operator()(const FloorTile& t) const noexcept {
    const std::size_t h = TileXYHash{}(TileXY{t.x, t.y});
    return h ^ (static_cast<std::size_t>(static_cast<std::uint64_t>(t.floorId) * 0xFF51AFD7ED558CCDULL) + (h << 6));
  }
};

// floor ":" x ":" y, the text form of a world tile key.
[[nodiscard]] inline std::string tileKeyText(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return std::to_string(floorId) + ":" + std::to_string(x) + ":" + std::to_string(y);
}

// |a - b| without overflow, saturating at the 64-bit maximum.
[[nodiscard]] constexpr std::uint64_t absDiff(std::int64_t a, std::int64_t b) noexcept {
  return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

// Chebyshev distance that cannot overflow whatever a peer sends.
[[nodiscard]] constexpr std::uint64_t safeChebyshev(std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                                    std::int64_t y2) noexcept {
  const std::uint64_t dx = absDiff(x1, x2);
  const std::uint64_t dy = absDiff(y1, y2);
  return dx > dy ? dx : dy;
}

}  // namespace quill::sim
