#pragma once
// Floor identifiers. The id alone says where a floor lies: land index i has
// its surface at (i + 1) * 100 (the city floor is 100), floors above it at
// surface + 1..10 and floors below it at -(i * 100 + k) for k = 1..10.
// Generated instances own blocks of 16 ids from -1000 down and belong to no
// land. Also the tile metrics every range rule uses (Chebyshev distance on
// 16-pixel tiles).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {

inline constexpr std::int64_t kCityFloorId = 100;
inline constexpr std::int64_t kFirstInstanceFloorId = -1000;
inline constexpr std::int64_t kInstanceFloorBlock = 16;
inline constexpr double kTilePixels = 16.0;

// Generated instance floors are below -999.
[[nodiscard]] constexpr bool isInstanceFloorId(std::int64_t floorId) noexcept {
  return floorId <= -1000;
}

struct Land {
  std::string id;
  std::string name;
  std::int32_t index = 0;

  bool operator==(const Land& other) const noexcept { return id == other.id; }
  [[nodiscard]] std::string toString() const { return "Land(" + id + ")"; }
};

struct LocatedFloor {
  const Land* land = nullptr;
  std::int32_t offset = 0;  // -10..+10
};

class Lands {
 public:
  // "mainland" ("Quill Watch"), "kemet", "niflheim", "vozavuzovo", in index order.
  [[nodiscard]] static const std::vector<Land>& all();
  [[nodiscard]] static const Land* byIndex(std::int64_t index);
  [[nodiscard]] static const Land* byId(std::string_view id);
  static const Land& mainland() { return all().front(); }

  // (index + 1) * 100; an index outside 0..8 throws std::out_of_range "land.index".
  [[nodiscard]] static std::int64_t floorIdFor(const Land& land);
  [[nodiscard]] static std::optional<LocatedFloor> locate(std::int64_t floorId);
  [[nodiscard]] static const Land* landOf(std::int64_t floorId);
  [[nodiscard]] static std::optional<std::int32_t> offsetOf(std::int64_t floorId);
  // index * 100 + 100 + offset: orders one land's floors from top to bottom.
  [[nodiscard]] static std::optional<std::int64_t> altitudeOf(std::int64_t floorId);
  [[nodiscard]] static std::optional<std::string> labelFor(std::int64_t floorId);
  [[nodiscard]] static std::string labelForOffset(const Land& land, std::int32_t offset);
  // "+3" for 3, "0" for 0, "-3" for -3.
  [[nodiscard]] static std::string offsetLabel(std::int32_t offset);
};

// The instance id and floor-id block of one open instance. The world keeps the
// rest of the instance's record (state, generated floors, stair links).
struct InstanceMiniShard {
  std::string id;
  std::vector<std::int64_t> floorIds;  // level order, entrance first

  [[nodiscard]] bool ownsFloor(std::int64_t floorId) const noexcept;

  // "inst_" + class id + "_" + seed.
  [[nodiscard]] static std::string idFor(std::string_view classId, std::int64_t seed);
  // -1000 - 16 * seq - i for i in 0..levelCount-1. Throws std::invalid_argument
  // "seq: must be >= 0" or "levelCount: must be 1..16".
  [[nodiscard]] static std::vector<std::int64_t> allocateFloorIds(std::int64_t levelCount, std::int64_t seq);
  // The first block (seq 0, 1, ...) sharing no id with those in use.
  [[nodiscard]] static std::vector<std::int64_t> nextExclusiveFloorIds(std::int64_t levelCount,
                                                                       const std::vector<std::int64_t>& inUse);
};

// The key under which a client keeps a materialised floor.
struct FloorRuntimeKey {
  std::int64_t floorId = 0;
  std::string mapPath;  // generated floors: "proc://" + instance id + "/floor/" + level + ".json"

  [[nodiscard]] std::string toString() const;
  bool operator==(const FloorRuntimeKey&) const = default;
};

struct FloorRuntimeKeyHash {
  [[nodiscard]] std::size_t operator()(const FloorRuntimeKey& key) const noexcept;
};

[[nodiscard]] std::int64_t tileChebyshev(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) noexcept;
// Between two pixel positions, in tiles (fractions count).
[[nodiscard]] double chebyshevTiles(double x1, double y1, double x2, double y2) noexcept;

class CityOutdoors {
 public:
  // The Holy Forge stands on tiles x 90..91, y 95..96 of the city floor.
  static constexpr std::int64_t kForgeMinX = 90, kForgeMaxX = 91, kForgeMinY = 95, kForgeMaxY = 96;
  [[nodiscard]] static bool isNearHolyForge(std::int64_t x, std::int64_t y) noexcept;
};

}  // namespace quill::sim
