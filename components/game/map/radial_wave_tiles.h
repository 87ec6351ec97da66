#pragma once
// The tiles a ray from the middle of a tile crosses, nearest first, out to
// 100 tiles (Chebyshev). Where the ray passes exactly through a corner both
// side tiles come before the diagonal one, so a wave never slips between
// two walls that touch at a corner.
#include <vector>

#include "components/game/map/map_layer.h"

namespace quill::client::RadialWaveTiles {

inline constexpr int kRange = 100;

[[nodiscard]] std::vector<GridPosition> tilesAlongAngle(std::int32_t x, std::int32_t y, double angle);

}  // namespace quill::client::RadialWaveTiles
