/*
 * Turns two floor ids into flags, flags and depth into a veil of tint and opacity, and that
 * opacity into the scale of the floor's lights: 0.25 leaves them at 0.75.
 */
#include "components/game/map/lower_floor_style.h"

#include <algorithm>

#include "imports/dungeon_floors.h"

namespace quill::client {
namespace {

bool underwater(std::int64_t floorId) {
  const sim::DungeonFloor* def = sim::DungeonFloors::byId(floorId);
  return def != nullptr && def->underwaterLighting;
}

}  // namespace

LowerFloorVisualStyle lowerFloorVisualStyleFor(int depth, bool lowerUnderground, bool lowerUnderwater,
                                               bool viewerOnSurface) {
  const double d = depth > 0 ? depth : 1;
  const double shade = std::clamp(0.11 * d, 0.0, 0.9);
  // Depth 1 gives 0.11 + 0.72 = 0.83; from depth 2 on the cap of 0.9 holds.
  if (lowerUnderwater) return {0xFF0A1833, std::clamp(shade + 0.72, 0.0, 0.9)};
  if (!lowerUnderground || !viewerOnSurface) {
    return {0xFF000000, lowerUnderground ? std::clamp(0.68 + shade, 0.0, 0.9) : std::clamp(shade, 0.0, 0.9)};
  }
  return {0xFF0B2E5B, std::clamp(0.14 * d + 0.11, 0.0, 0.55)};
}

double lowerFloorLightScale(const LowerFloorVisualStyle& style) {
  return std::clamp(1 - style.opacity, 0.1, 1.0);
}

LowerFloorFlags lowerFloorFlagsFor(std::int64_t viewerFloorId, std::int64_t lowerFloorId) {
  // From underground or under water both lower flags are cleared, so a deeper floor gets the plain
  // black veil, 0.11 at depth 1.
  const bool viewerBelow = viewerFloorId < 0 || underwater(viewerFloorId);
  return {.lowerUnderground = lowerFloorId < 0 && !viewerBelow,
          .lowerUnderwater = underwater(lowerFloorId) && !viewerBelow,
          .viewerOnSurface = !viewerBelow};
}

}  // namespace quill::client
