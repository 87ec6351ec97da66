#pragma once
// The faint coloured light that rises from a biome's ground: the green of a
// bog, the blue of ice, the gold of a tomb. The enhanced light grid lays it
// on every cell whose tile belongs to a biome other than the floor's own, so
// a patch of one biome set on another floor carries its colour with it, and
// on the chosen ground of the glow areas that have one. Each cell's hue is
// turned a little by its place so a wide patch never looks flat.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/game/lighting/light_moods.h"

namespace quill::client {

class GroundAmbient {
 public:
  static constexpr int kShimmerSlots = 1001;
  // The colour's hue and saturation at `strength`: its brightest channel
  // becomes the strength.
  [[nodiscard]] static std::shared_ptr<const GroundAmbient> scaled(std::string id, std::uint32_t argb, double strength);

  std::string biomeId;
  double red = 0;
  double green = 0;
  double blue = 0;

  // The shimmered colour of a map cell: the same brightness, the hue turned
  // within 20 degrees either way by the cell's slot.
  [[nodiscard]] std::array<double, 3> shimmerAt(std::int64_t column, std::int64_t row) const;
  // Writes that colour into entry `index` of the grid's three lists; each of
  // the 1001 slots is worked out once and kept.
  void writeShimmer(std::int64_t column, std::int64_t row, std::vector<float>& r, std::vector<float>& g,
                    std::vector<float>& b, std::size_t index) const;
  [[nodiscard]] static int slotOf(std::int64_t column, std::int64_t row);

  // Tests look inside through these.
  [[nodiscard]] std::size_t shimmersMade() const { return _made; }

 private:
  mutable std::vector<float> _shimmer;
  mutable std::size_t _made = 0;
};

class BiomeGroundAmbient {
 public:
  // The ambient of a biome mood whose colour has any light, else none.
  [[nodiscard]] static std::shared_ptr<const GroundAmbient> ambientFor(std::string_view biomeId);
  // A glow area's own ambient, made once per area.
  [[nodiscard]] static std::shared_ptr<const GroundAmbient> forArea(const GlowArea& area);
  // The ambient of a tile, none for a gid below 0, beyond the table or
  // without one.
  [[nodiscard]] static const GroundAmbient* byGid(std::int32_t gid);
};

}  // namespace quill::client
