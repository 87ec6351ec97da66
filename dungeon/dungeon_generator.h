#pragma once
// The seeded generator of dungeon floors. The world (when it opens an
// instance) and the client (when it shows one) each build one generator per
// instance from the same class and seed and call generateFloor depth by
// depth; both must obtain identical floors, so every constant, draw and
// tie-break here is shared contract. Nothing else may draw from the
// generator's source between floors.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dungeon/biome_tiles.h"
#include "dungeon/dungeon_class.h"
#include "sim/core/random.h"

namespace quill::sim {

struct CachedFloorMap;

struct GeneratedCell {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const GeneratedCell&) const = default;
};

// One square layer of size * size gids, row-major (index y * size + x).
struct GeneratedLayer {
  std::int64_t size = 0;
  std::vector<std::int32_t> cells;

  GeneratedLayer() = default;
  GeneratedLayer(std::int64_t side, std::int32_t fill)
      : size(side), cells(static_cast<std::size_t>(side * side), fill) {}
  [[nodiscard]] std::int32_t at(std::int64_t x, std::int64_t y) const {
    return cells[static_cast<std::size_t>(y * size + x)];
  }
  [[nodiscard]] std::int32_t& at(std::int64_t x, std::int64_t y) {
    return cells[static_cast<std::size_t>(y * size + x)];
  }
  [[nodiscard]] bool inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < size && y < size; }
  bool operator==(const GeneratedLayer&) const = default;
};

struct GeneratedFloorData {
  std::int64_t width = 0;
  std::int64_t height = 0;
  GeneratedLayer ground;
  GeneratedLayer obstacles;
  GeneratedLayer items;
  GeneratedLayer overlay;
  std::vector<std::int32_t> zones;  // row-major; -1 outside chambers
  std::int64_t startX = 0;
  std::int64_t startY = 0;
  std::int64_t downX = 0;
  std::int64_t downY = 0;
  std::optional<std::int64_t> upX;
  std::optional<std::int64_t> upY;
  std::int64_t chamberCount = 0;

  bool operator==(const GeneratedFloorData&) const = default;
  // The four layers under "ground", "obstacles", "items" and "overlay".
  [[nodiscard]] CachedFloorMap toCachedFloorMap() const;
  // Tests look inside through these.
  // FNV-1a over size, layers, zones, stairs and chamber count: equal floors hash equal on every compiler.
  [[nodiscard]] std::uint64_t contentHash() const;
};

class DungeonGenerator {
 public:
  // Floor palette of a class: tiles, chamber sides and passes to run.
  struct TilePalette {
    std::int32_t floorGid = 130;
    std::optional<std::int32_t> groundDecorGid;
    std::int32_t wallGid = 35;
    std::int64_t roomMin = 5;
    std::int64_t roomMax = 10;
    bool wideCorridors = false;
    bool northSeaDecor = false;
    bool biomeDecor = false;
    bool omitStairItems = false;
    const BiomeTileTheme* theme = nullptr;
    std::string layoutStyle = "rooms";

    [[nodiscard]] static TilePalette forClass(const DungeonClassDef& classDef);
  };
  struct Room {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Room&) const = default;
  };
  struct Chamber {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t radius = 0;
    Room room;
    bool operator==(const Chamber&) const = default;
    // The 3 x 3 square around the centre when no room is given.
    [[nodiscard]] static Chamber at(std::int64_t x, std::int64_t y, std::int64_t radius = 0);
    [[nodiscard]] static Chamber at(std::int64_t x, std::int64_t y, std::int64_t radius, Room room);
    [[nodiscard]] static Chamber fromRoom(Room room);
  };

  explicit DungeonGenerator(std::int64_t seed);

  // levelCount >= 1, 0 <= depthIndex < levelCount. The class must pass
  // DungeonClassDef::generationProblem.
  [[nodiscard]] GeneratedFloorData generateFloor(std::int64_t levelCount, std::int64_t depthIndex,
                                                 const DungeonClassDef& classDef, const DungeonClassLevel& level);

  // Every floor of an instance, in depth order, from one fresh generator.
  [[nodiscard]] static std::vector<GeneratedFloorData> generateInstance(const DungeonClassDef& classDef,
                                                                        std::int64_t seed, std::int64_t levelCount);

  [[nodiscard]] Random& random() noexcept { return _random; }

  // ---- Pure stages, public for their tests.
  // The grid (columns, rows) that packs count rooms into an inner side.
  [[nodiscard]] static std::pair<std::int64_t, std::int64_t> _gridShape(std::int64_t count, std::int64_t inner);
  [[nodiscard]] static GeneratedCell _downStairAnchor(const std::optional<GeneratedCell>& up,
                                                      const std::vector<Chamber>& chambers, const Chamber& chamber);
  [[nodiscard]] static GeneratedCell _resolveDistinctStairCell(GeneratedCell anchor,
                                                               const std::optional<GeneratedCell>& up,
                                                               const std::vector<Chamber>& chambers, std::int64_t size);
  [[nodiscard]] static std::optional<GeneratedCell> _shiftStairAwayFrom(GeneratedCell c, GeneratedCell up,
                                                                        std::int64_t size);
  // The generator's path repair on its own, which tests and the bench look
  // inside through.
  // Opens the blockers nearest `to` one flood fill at a time until it is
  // reachable from `from`; answers how many blockers went. With items, a
  // procedural blocking decor item also closes its cell.
  static std::int64_t _ensureWalkablePath(GeneratedLayer& ground, GeneratedLayer& obstacles, GeneratedLayer* items,
                                          const std::vector<std::int32_t>& blockers, std::int32_t floorGid,
                                          GeneratedCell from, GeneratedCell to);
  [[nodiscard]] static GeneratedCell fitStairPadCenter(GeneratedCell c, std::int64_t size);

  std::int64_t corridorHalfWidth = 0;
  std::int64_t radiusBonus = 0;
  std::int64_t halfRadiusBonus = 0;

 private:
  SeededRandom _random;
  std::vector<std::uint8_t> _labyrinthMaze;  // empty when none is held
  std::vector<std::uint8_t> _forestPaths;

  friend struct GeneratorStages;
};

}  // namespace quill::sim
