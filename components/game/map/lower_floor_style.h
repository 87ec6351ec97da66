#pragma once
// How a floor seen through the holes of the one above looks: a tint laid
// over its own pixels at an opacity that grows with depth, dark for cellars
// seen from the surface, navy for water, and how much its lights dim.
#include <cstdint>

namespace quill::client {

struct LowerFloorVisualStyle {
  std::uint32_t tint = 0xFF000000;  // ARGB
  double opacity = 0;
  bool operator==(const LowerFloorVisualStyle&) const = default;
};

[[nodiscard]] LowerFloorVisualStyle lowerFloorVisualStyleFor(int depth, bool lowerUnderground, bool lowerUnderwater,
                                                             bool viewerOnSurface);
// clamp(1 - opacity, 0.1, 1): the share of a lower light's radius and alpha that shows.
[[nodiscard]] double lowerFloorLightScale(const LowerFloorVisualStyle& style);

// The three flags of a lower floor seen from a viewer's floor: negative ids
// lie under the lands; the catalog marks the floors under water.
struct LowerFloorFlags {
  bool lowerUnderground = false;
  bool lowerUnderwater = false;
  bool viewerOnSurface = false;
};
[[nodiscard]] LowerFloorFlags lowerFloorFlagsFor(std::int64_t viewerFloorId, std::int64_t lowerFloorId);

}  // namespace quill::client
