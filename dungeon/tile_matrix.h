#pragma once
// One tile layer as rows of tile ids (gids), indexed [y][x]; 0 is empty.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quill::sim {

using TileRow = std::vector<std::int32_t>;
using TileMatrix = std::vector<TileRow>;
// A map's layers by layer class ("ground", "obstacles", ...).
using TileLayers = std::map<std::string, TileMatrix, std::less<>>;

// The gid at (x, y), or 0 outside the matrix or its row.
[[nodiscard]] inline std::int32_t gidAt(const TileMatrix* m, std::int64_t x, std::int64_t y) noexcept {
  if (m == nullptr || y < 0 || x < 0 || static_cast<std::size_t>(y) >= m->size()) return 0;
  const TileRow& row = (*m)[static_cast<std::size_t>(y)];
  return static_cast<std::size_t>(x) < row.size() ? row[static_cast<std::size_t>(x)] : 0;
}

}  // namespace quill::sim
