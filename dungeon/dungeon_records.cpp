/*
 * Builds the small value records a floor is made from and turns a finished floor into other forms.
 * A class definition becomes a palette through one of three routes: the fixed north_sea set, a
 * known biome theme, or plain defaults. A finished floor is either copied into a layered tile map
 * or folded into one hash, and neither changes the floor.
 */
#include "dungeon/dungeon_generator.h"

#include <algorithm>
#include <cmath>

#include "sim/map/floor_map.h"
#include "sim/map/stair_tiles.h"

namespace quill::sim {

// ---- Records.

DungeonGenerator::Chamber DungeonGenerator::Chamber::at(std::int64_t x, std::int64_t y, std::int64_t radius) {
  return Chamber{x, y, radius, Room{x - 1, y - 1, 3, 3}};
}

DungeonGenerator::Chamber DungeonGenerator::Chamber::at(std::int64_t x, std::int64_t y, std::int64_t radius,
                                                        Room room) {
  return Chamber{x, y, radius, room};
}

DungeonGenerator::Chamber DungeonGenerator::Chamber::fromRoom(Room room) {
  // Integer halves put the centre of an even side on the later of its two middle cells: x 4 with
  // width 6 covers 4 to 9 and gives 7.
  return Chamber{room.x + room.width / 2, room.y + room.height / 2, 0, room};
}

DungeonGenerator::TilePalette DungeonGenerator::TilePalette::forClass(const DungeonClassDef& classDef) {
  TilePalette p;
  // This theme returns early, so the class's own layoutStyle is ignored, and theme stays null with
  // biomeDecor false.
  if (classDef.tileTheme && *classDef.tileTheme == "north_sea") {
    p.floorGid = NorthSeaTiles::floorGid;
    p.groundDecorGid.reset();
    p.wallGid = NorthSeaTiles::wallGid;
    p.roomMin = 10;
    p.roomMax = 16;
    p.wideCorridors = true;
    p.northSeaDecor = true;
    p.omitStairItems = true;
    p.layoutStyle = "caverns";
    return p;
  }
  const std::string layout = classDef.layoutStyle.value_or("rooms");
  p.layoutStyle = layout;
  const BiomeTileTheme* theme = classDef.tileTheme ? BiomeTiles::theme(*classDef.tileTheme) : nullptr;
  // A missing or unknown theme keeps the default gids and sides 5 to 10. The layout name is still
  // carried, but wideCorridors stays false even for caverns.
  if (theme == nullptr) {
    p.groundDecorGid = 131;
    return p;
  }
  p.floorGid = theme->floorGid;
  p.groundDecorGid = theme->altFloorGid;
  p.wallGid = theme->wallGid;
  struct Sides {
    const char* layout;
    std::int64_t min;
    std::int64_t max;
  };
  static constexpr Sides kSides[] = {{"circular", 1, 1}, {"labyrinth", 4, 6}, {"caverns", 10, 16}, {"forest", 6, 12}};
  p.roomMin = 5;
  p.roomMax = 10;
  // A layout outside the table, such as rooms, keeps 5 to 10.
  for (const Sides& s : kSides) {
    if (layout == s.layout) {
      p.roomMin = s.min;
      p.roomMax = s.max;
    }
  }
  p.wideCorridors = layout == "caverns" || layout == "forest";
  p.biomeDecor = true;
  p.theme = theme;
  return p;
}

CachedFloorMap GeneratedFloorData::toCachedFloorMap() const {
  CachedFloorMap map;
  map.width = static_cast<std::int32_t>(width);
  map.height = static_cast<std::int32_t>(height);
  const auto rows = [&](const GeneratedLayer& layer) {
    TileMatrix m(static_cast<std::size_t>(layer.size));
    for (std::int64_t y = 0; y < layer.size; ++y) {
      // Row y starts at y * size, so with size 3 row 2 copies cells 6 to 8.
      const auto begin = layer.cells.begin() + static_cast<std::ptrdiff_t>(y * layer.size);
      m[static_cast<std::size_t>(y)].assign(begin, begin + static_cast<std::ptrdiff_t>(layer.size));
    }
    return m;
  };
  map.layers.emplace("ground", rows(ground));
  map.layers.emplace("obstacles", rows(obstacles));
  map.layers.emplace("items", rows(items));
  map.layers.emplace("overlay", rows(overlay));
  return map;
}

std::uint64_t GeneratedFloorData::contentHash() const {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&](std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
      // Bytes are taken low first by shifting, not read from memory, so the machine's byte order
      // cannot change the hash.
      h ^= (u >> (8 * i)) & 0xFFU;
      h *= 0x100000001b3ULL;
    }
  };
  mix(width);
  mix(height);
  for (const GeneratedLayer* layer : {&ground, &obstacles, &items, &overlay}) {
    for (const std::int32_t g : layer->cells) mix(g);
  }
  for (const std::int32_t z : zones) mix(z);
  mix(startX);
  mix(startY);
  mix(downX);
  mix(downY);
  // An absent up stair is mixed as -1, which keeps the number of mixed values the same with or
  // without one.
  mix(upX.value_or(-1));
  mix(upY.value_or(-1));
  mix(chamberCount);
  return h;
}

}  // namespace quill::sim
