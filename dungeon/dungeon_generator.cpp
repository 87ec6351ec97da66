/*
 * Builds a dungeon's floors one after another from a single seeded random stream. generateFloor
 * scales the class to the depth, has GeneratorStages place chambers in solid wall, carves them and
 * their corridors open, then sets stairs, paints zones and scatters decor. Decor can cut a route,
 * so repair passes follow, and the border is sealed near the end. The stages share the tile
 * layers, one flood-fill scratch and the generator's stream, so a draw added, dropped or moved
 * changes what is built after it.
 */
#include "dungeon/dungeon_generator.h"

#include <algorithm>
#include <cmath>

#include "dungeon/dungeon_depth.h"
#include "dungeon/room_graph.h"
#include "sim/map/floor_map.h"
#include "sim/map/stair_tiles.h"

namespace quill::sim {
namespace {

using Chamber = DungeonGenerator::Chamber;
using Room = DungeonGenerator::Room;
using Palette = DungeonGenerator::TilePalette;

constexpr std::int32_t kStairDownGid = 2001;
constexpr std::int32_t kStairUpGid = 2002;
// Coral and seabed gids interleave (3224 and 3227 are seabed), so a range test can't replace these
// lists. scatterNorthSeaDecor draws indexes with the literals 6 and 8, which must match the two
// lengths.
constexpr std::int32_t kNorthSeaCoral[] = {3220, 3221, 3222, 3223, 3225, 3226};
constexpr std::int32_t kNorthSeaSeabed[] = {3210, 3211, 3212, 3213, 3214, 3215, 3224, 3227};
// Left, right, up, down. This order decides flood discovery, ties in repairPath and which
// neighbour a draw belongs to, so reordering the rows changes floors built from the same seed.
constexpr std::int64_t kDirs4[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// Fisher-Yates from the back, taking n - 1 draws for n entries. std::shuffle leaves its draws to
// the library, so it could give different floors on different builds.
template <typename T>
void shuffle(std::vector<T>& list, Random& random) {
  for (std::size_t n = list.size(); n >= 2; --n) {
    const auto pos = static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(n)));
    std::swap(list[n - 1], list[pos]);
  }
}

bool contains(const std::vector<std::int32_t>& list, std::int32_t gid) {
  return std::find(list.begin(), list.end(), gid) != list.end();
}

// Orders chambers from the top left to the bottom right, which tends to put the start, taken from
// the first, far from the last. The stable sort keeps chambers on one diagonal, such as (10, 20)
// and (15, 15), in the order they were made.
void sortByDiagonal(std::vector<Chamber>& chambers) {
  std::stable_sort(chambers.begin(), chambers.end(),
                   [](const Chamber& l, const Chamber& r) { return l.x + l.y < r.x + r.y; });
}

bool usesRoomGraph(const std::string& layout) {
  return layout != "circular" && layout != "labyrinth" && layout != "forest";
}

// Breadth-first from (x, y) over open cells into `region`, in discovery
// order. A cell is seen in this fill when its stamp equals the fill's
// number, so no clearing pass runs between fills.
template <typename Open>
void floodFrom(std::int64_t size, std::int64_t x, std::int64_t y, const Open& open, std::vector<std::uint32_t>& seen,
               std::uint32_t& fill, std::vector<GeneratedCell>& region) {
  region.clear();
  // A refused start leaves fill unchanged, so stamps from the previous fill would still match it.
  // The empty region is the sign of failure, and readers of seen must test it first.
  if (x < 0 || y < 0 || x >= size || y >= size || !open(x, y)) return;
  ++fill;
  seen[static_cast<std::size_t>(y * size + x)] = fill;
  region.push_back({x, y});
  for (std::size_t head = 0; head < region.size(); ++head) {
    const GeneratedCell c = region[head];
    for (const auto& d : kDirs4) {
      const std::int64_t nx = c.x + d[0];
      const std::int64_t ny = c.y + d[1];
      if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
      std::uint32_t& stamp = seen[static_cast<std::size_t>(ny * size + nx)];
      if (stamp == fill || !open(nx, ny)) continue;
      stamp = fill;
      region.push_back({nx, ny});
    }
  }
}

// Removes the blockers nearest the target, one per flood fill, until `to`
// is reachable from `from`, no blocker borders the region, or size * size
// blockers went. A blocker item on a blocker obstacle goes first.
std::int64_t repairPath(GeneratedLayer& ground, GeneratedLayer& obstacles, GeneratedLayer* items,
                        const std::vector<std::int32_t>& blockers, std::int32_t floorGid, GeneratedCell from,
                        GeneratedCell to, std::vector<std::uint32_t>& seen, std::uint32_t& fill,
                        std::vector<GeneratedCell>& region) {
  const std::int64_t size = ground.size;
  // Items count as closed by isProceduralBlockingDecorGid, while removal goes by the caller's
  // blockers list, so an obstacle outside that list stays even when it bars the way. With items
  // null, decor is ignored.
  const auto open = [&](std::int64_t x, std::int64_t y) {
    return obstacles.at(x, y) == 0 && (items == nullptr || !isProceduralBlockingDecorGid(items->at(x, y)));
  };
  const auto blocks = [&](std::int32_t gid) { return gid != 0 && contains(blockers, gid); };
  const std::int64_t passes = size * size;
  std::int64_t removed = 0;
  for (std::int64_t pass = 0; pass <= passes; ++pass) {
    floodFrom(size, from.x, from.y, open, seen, fill, region);
    const bool reached = !region.empty() && to.x >= 0 && to.y >= 0 && to.x < size && to.y < size &&
                         seen[static_cast<std::size_t>(to.y * size + to.x)] == fill;
    if (reached || pass == passes) return removed;
    // The strict comparison below keeps the first cell found among equals, so ties follow
    // discovery order and stay repeatable.
    std::int64_t best = std::int64_t{1} << 30;
    std::optional<GeneratedCell> candidate;
    for (const GeneratedCell& c : region) {
      for (const auto& d : kDirs4) {
        const std::int64_t nx = c.x + d[0];
        const std::int64_t ny = c.y + d[1];
        if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
        const bool isCandidate = (items != nullptr && blocks(items->at(nx, ny))) ||
                                 (obstacles.at(nx, ny) != 0 && blocks(obstacles.at(nx, ny)));
        if (!isCandidate) continue;
        const std::int64_t dist = std::abs(nx - to.x) + std::abs(ny - to.y);
        if (dist < best) {
          best = dist;
          candidate = GeneratedCell{nx, ny};
        }
      }
    }
    // A blocked start gives an empty region and ends here as well, with the path still closed.
    if (!candidate) return removed;
    ++removed;
    // If both layers block, this pass lifts the item and a later one may remove the obstacle, so
    // one cell can count twice. Lifting an item leaves the ground under it as it was.
    if (items == nullptr || !blocks(items->at(candidate->x, candidate->y))) {
      obstacles.at(candidate->x, candidate->y) = 0;
      ground.at(candidate->x, candidate->y) = floorGid;
    } else {
      items->at(candidate->x, candidate->y) = 0;
    }
  }
  return removed;
}

}  // namespace

// The floor under generation and every stage that works on it.
struct GeneratorStages {
  DungeonGenerator& gen;
  Random& rnd;
  Palette pal;
  std::int64_t size;
  GeneratedLayer ground;
  GeneratedLayer obstacles;
  GeneratedLayer items;
  GeneratedLayer overlay;
  // Zone index per cell in row order; -1 where no chamber was painted, as in corridors.
  std::vector<std::int32_t> zones;
  // Flood-fill scratch.
  std::vector<std::uint32_t> seen;
  std::uint32_t fill = 0;
  std::vector<GeneratedCell> region;

  // Members initialise in declaration order, and obstacles reads pal.wallGid, so pal must stay
  // declared above it. The map starts as solid wall with ground 0; carving opens it and
  // repairGroundIntegrity gives the rest a ground tile.
  GeneratorStages(DungeonGenerator& g, Palette p, std::int64_t side)
      : gen(g),
        rnd(g.random()),
        pal(std::move(p)),
        size(side),
        ground(side, 0),
        obstacles(side, pal.wallGid),
        items(side, 0),
        overlay(side, 0),
        zones(static_cast<std::size_t>(side * side), -1),
        seen(static_cast<std::size_t>(side * side), 0) {}

  [[nodiscard]] bool nextBool() { return rnd.nextInt(2) == 0; }
  // The outer 8 tiles on each side are border. With size 64 the interior is 8 to 55 on both axes,
  // and clampInterior needs a size of at least 17 to have a range at all.
  [[nodiscard]] bool interior(std::int64_t x, std::int64_t y) const {
    return x >= 8 && y >= 8 && x < size - 8 && y < size - 8;
  }
  [[nodiscard]] std::int64_t clampInterior(std::int64_t v) const { return std::clamp<std::int64_t>(v, 8, size - 9); }
  [[nodiscard]] std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(y * size + x);
  }
  void openCell(std::int64_t x, std::int64_t y) {
    if (!interior(x, y)) return;
    ground.at(x, y) = pal.floorGid;
    obstacles.at(x, y) = 0;
  }

  // ---- Chambers.
  std::vector<Chamber> buildRoomChambers(std::int64_t target, std::int64_t gap) {
    std::int64_t lo = pal.roomMin;
    std::int64_t hi = pal.roomMax;
    // Fallback sizes for late tries when too few rooms fit: a range of 8 to 14 becomes 6 to 12,
    // then 5 to 11. The max calls keep both ranges valid.
    const std::int64_t lo1 = std::max<std::int64_t>(pal.roomMin - 2, 4);
    const std::int64_t hi1 = std::max(lo1, pal.roomMax - 2);
    const std::int64_t lo2 = std::max<std::int64_t>(pal.roomMin - 3, 4);
    const std::int64_t hi2 = std::max(lo2, pal.roomMax - 3);
    const std::int64_t need = std::clamp<std::int64_t>(target, 3, 6);
    std::vector<Room> rooms;
    for (std::int64_t i = 0; static_cast<std::int64_t>(rooms.size()) < target && i < 2000; ++i) {
      const auto placed = static_cast<std::int64_t>(rooms.size());
      if (i == 799 && placed < need) {
        lo = lo1;
        hi = hi1;
      }
      if (i == 1399 && placed < need) {
        lo = lo2;
        hi = hi2;
      }
      const std::int64_t span = std::max<std::int64_t>(hi - lo + 1, 1);
      const std::int64_t w = lo + rnd.nextInt(span);
      const std::int64_t h = lo + rnd.nextInt(span);
      if (size - w < 16 || size - h < 16) continue;
      // Covers 8 to size - w - 8, so the room's far edge ends at size - 9 at most, still in the
      // interior. The test above guarantees at least one choice.
      const std::int64_t x = 8 + rnd.nextInt(size - w - 15);
      const std::int64_t y = 8 + rnd.nextInt(size - h - 15);
      // Leaves gap tiles of wall between rooms: with gap 2, a room on columns 10 to 14 lets a
      // neighbour start at 17.
      const bool tooClose = std::any_of(rooms.begin(), rooms.end(), [&](const Room& r) {
        return r.x - gap < x + w && x < r.x + r.width + gap && r.y - gap < y + h && y < r.y + r.height + gap;
      });
      if (!tooClose) rooms.push_back(Room{x, y, w, h});
    }
    if (static_cast<std::int64_t>(rooms.size()) < need) rooms = gridPackRooms(std::max(need, target), gap);
    std::vector<Chamber> chambers;
    chambers.reserve(rooms.size());
    for (const Room& r : rooms) chambers.push_back(Chamber::fromRoom(r));
    return chambers;
  }

  // Gives rooms one grid cell each, so their number doesn't depend on luck. In a cell 16 wide with
  // gap 2, a width of 12 leaves slack 2, and the room starts 1 to 3 tiles into the cell. An offset
  // is drawn only when there is slack, so the number of draws varies.
  std::vector<Room> gridPackRooms(std::int64_t count, std::int64_t gap) {
    const std::int64_t inner = size - 16;
    const auto [cols, rows] = DungeonGenerator::_gridShape(count, inner);
    const std::int64_t cellW = inner / cols;
    const std::int64_t cellH = inner / rows;
    const std::int64_t minSide = std::max<std::int64_t>(4, std::min(pal.roomMin, std::min(cellW, cellH) - gap));
    std::vector<Room> rooms;
    for (std::int64_t j = 0; j < rows && static_cast<std::int64_t>(rooms.size()) < count; ++j) {
      for (std::int64_t k = 0; k < cols && static_cast<std::int64_t>(rooms.size()) < count; ++k) {
        const std::int64_t w = std::max(minSide, cellW - gap - rnd.nextInt(3));
        const std::int64_t h = std::max(minSide, cellH - gap - rnd.nextInt(3));
        const std::int64_t slackX = cellW - gap - w;
        const std::int64_t offX = slackX >= 1 ? rnd.nextInt(slackX + 1) : 0;
        const std::int64_t x = cellW * k + (cellW - w - std::max<std::int64_t>(slackX, 0)) / 2 + offX + 8;
        const std::int64_t slackY = cellH - gap - h;
        const std::int64_t offY = slackY >= 1 ? rnd.nextInt(slackY + 1) : 0;
        const std::int64_t y = cellH * j + (cellH - h - std::max<std::int64_t>(slackY, 0)) / 2 + offY + 8;
        rooms.push_back(Room{x, y, w, h});
      }
    }
    return rooms;
  }

  std::vector<Chamber> buildCircularChambers(std::int64_t target) {
    const std::int64_t bonus = gen.radiusBonus;
    // Radii run from 4 to 8 without a bonus and from 12 to 14 with a bonus of 8. minR stops at 12,
    // so minR + 1 stays within the limit of 14 and the second clamp has a range.
    const std::int64_t minR = std::clamp<std::int64_t>(bonus + 4, 4, 12);
    const std::int64_t maxR = std::clamp<std::int64_t>(bonus + 8, minR + 1, 14);
    std::vector<Chamber> chambers;
    for (std::int64_t attempts = 0; static_cast<std::int64_t>(chambers.size()) < target && attempts < 500;) {
      const std::int64_t r = minR + rnd.nextInt(maxR - minR + 1);
      // A circle too wide for the interior ends the search. Otherwise span is at least 1, and the
      // whole disc stays inside the border.
      if (size - 16 < 2 * r + 1) break;
      ++attempts;
      const std::int64_t span = size - 2 * r - 16;
      const std::int64_t x = r + 8 + rnd.nextInt(span);
      const std::int64_t y = r + 8 + rnd.nextInt(span);
      const bool overlaps = std::any_of(chambers.begin(), chambers.end(), [&](const Chamber& c) {
        const double dx = static_cast<double>(c.x - x);
        const double dy = static_cast<double>(c.y - y);
        return std::sqrt(dx * dx + dy * dy) < static_cast<double>(r + c.radius + 3);
      });
      if (!overlaps) chambers.push_back(Chamber::at(x, y, r));
    }
    // generateFloor reads front() and back(), so the list must not be empty.
    if (chambers.empty()) chambers.push_back(Chamber::at(size / 2, size / 2, 5));
    sortByDiagonal(chambers);
    return chambers;
  }

  // Recursive backtracking over the maze cells, with an explicit stack so the
  // depth does not grow with the map: each frame holds its shuffled
  // directions and the next one to try, which keeps the recursive visiting
  // order and draw order exactly.
  void carveMazeFrom(std::vector<std::uint8_t>& maze, std::int64_t startX, std::int64_t startY) {
    struct Frame {
      std::int64_t x;
      std::int64_t y;
      std::vector<std::pair<std::int64_t, std::int64_t>> dirs;
      std::size_t next;
    };
    const auto enter = [&](std::int64_t x, std::int64_t y) {
      maze[index(x, y)] = 1;
      std::vector<std::pair<std::int64_t, std::int64_t>> dirs{{0, -2}, {2, 0}, {0, 2}, {-2, 0}};
      shuffle(dirs, rnd);
      return Frame{x, y, std::move(dirs), 0};
    };
    std::vector<Frame> stack;
    stack.push_back(enter(startX, startY));
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next >= top.dirs.size()) {
        stack.pop_back();
        continue;
      }
      // next advances before the push, because top is no longer valid afterwards and the frame
      // must resume at its following direction.
      const auto [dx, dy] = top.dirs[top.next++];
      const std::int64_t nx = top.x + dx;
      const std::int64_t ny = top.y + dy;
      if (nx <= 8 || ny <= 8 || nx >= size - 8 || ny >= size - 8) continue;
      if (maze[index(nx, ny)] != 0) continue;
      // Neighbours lie two tiles apart, and opening the tile between joins them. From (9, 9) with
      // step (2, 0) that is (10, 9).
      maze[index(top.x + dx / 2, top.y + dy / 2)] = 1;
      stack.push_back(enter(nx, ny));  // invalidates top
    }
  }

  // Maze cells sit on odd coordinates from 9, leaving the even ones for the walls between.
  // Chambers are laid over dead ends and junctions, and the maze itself is left on the generator
  // for generateFloor to carve.
  std::vector<Chamber> buildLabyrinthChambers(std::int64_t target) {
    std::vector<std::uint8_t> maze(static_cast<std::size_t>(size * size), 0);
    std::vector<GeneratedCell> cells;
    for (std::int64_t y = 9; y < size - 8; y += 2) {
      for (std::int64_t x = 9; x < size - 8; x += 2) cells.push_back({x, y});
    }
    if (!cells.empty()) {
      const GeneratedCell first = cells[static_cast<std::size_t>(rnd.nextInt(static_cast<std::int64_t>(cells.size())))];
      carveMazeFrom(maze, first.x, first.y);
      for (const GeneratedCell& c : cells) {
        if (maze[index(c.x, c.y)] == 0) carveMazeFrom(maze, c.x, c.y);
      }
    }
    std::vector<GeneratedCell> candidates;
    for (const GeneratedCell& c : cells) {
      if (maze[index(c.x, c.y)] == 0) continue;
      int open = 0;
      for (const auto& d : kDirs4) {
        const std::int64_t nx = c.x + d[0];
        const std::int64_t ny = c.y + d[1];
        if (nx >= 0 && ny >= 0 && nx < size && ny < size && maze[index(nx, ny)] != 0) ++open;
      }
      // One opening is a dead end, three or more a junction; straight runs and bends have two and
      // are skipped.
      if (open == 1 || open >= 3) candidates.push_back(c);
    }
    shuffle(candidates, rnd);
    const std::int64_t limit =
        std::clamp<std::int64_t>(target, 3, std::max<std::int64_t>(3, static_cast<std::int64_t>(candidates.size())));
    std::vector<Chamber> chambers;
    for (const GeneratedCell& c : candidates) {
      if (static_cast<std::int64_t>(chambers.size()) >= limit) break;
      // Without a bonus half is 2 or 3, giving rooms 5 or 7 wide. They may reach past the
      // interior, where openCell trims them.
      const std::int64_t half = std::clamp<std::int64_t>(gen.halfRadiusBonus + 2 + rnd.nextInt(2), 2, 8);
      chambers.push_back(Chamber::at(c.x, c.y, 0, Room{c.x - half, c.y - half, 2 * half + 1, 2 * half + 1}));
    }
    if (chambers.empty()) {
      const std::int64_t c = size / 2;
      chambers.push_back(Chamber::at(c, c, 0, Room{c - 2, c - 2, 5, 5}));
    }
    sortByDiagonal(chambers);
    gen._labyrinthMaze = std::move(maze);
    return chambers;
  }

  // Starts a random walk at each seed and marks its trail in paths; the seeds become 5 by 5
  // chambers. Walks can miss one another, so the corridors carved later are what joins them.
  std::vector<Chamber> buildForestChambers(std::int64_t count) {
    const std::int64_t bonus = gen.radiusBonus;
    std::vector<GeneratedCell> seeds;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t x = 8 + rnd.nextInt(size - 16);
      const std::int64_t y = 8 + rnd.nextInt(size - 16);
      seeds.push_back({x, y});
    }
    std::vector<std::uint8_t> paths(static_cast<std::size_t>(size * size), 0);
    for (const GeneratedCell& seed : seeds) {
      std::int64_t x = seed.x;
      std::int64_t y = seed.y;
      // 35 to 79 steps without a bonus, 99 to 191 with a bonus of 8.
      const std::int64_t steps = bonus * 8 + rnd.nextInt(bonus * 6 + 45) + 35;
      for (std::int64_t s = 0; s < steps; ++s) {
        paths[index(x, y)] = 1;
        for (const auto& d : kDirs4) {
          const std::int64_t nx = x + d[0];
          const std::int64_t ny = y + d[1];
          if (!interior(nx, ny)) continue;
          // Frays the trail's edge. Neighbours in the border are skipped before the draw and
          // consume none.
          if (rnd.nextDouble() < 0.35) paths[index(nx, ny)] = 1;
        }
        switch (rnd.nextInt(4)) {
          case 0:
            x = clampInterior(x + 1);
            break;
          case 1:
            x = clampInterior(x - 1);
            break;
          case 2:
            y = clampInterior(y + 1);
            break;
          default:
            y = clampInterior(y - 1);
            break;
        }
      }
    }
    // Besides holding the trail, a non-empty grid tells carveCorridor to wind.
    gen._forestPaths = std::move(paths);
    std::vector<Chamber> chambers;
    for (const GeneratedCell& s : seeds) chambers.push_back(Chamber::at(s.x, s.y, 0, Room{s.x - 2, s.y - 2, 5, 5}));
    sortByDiagonal(chambers);
    return chambers;
  }

  // ---- Carving.
  void carveCell(std::int64_t x, std::int64_t y) {
    // A half width of 1 or more opens a full square, 3 by 3 or 5 by 5. At 0 the single tile gets
    // side tiles by coin, or all of them with wideCorridors, except in a labyrinth, where that
    // would eat into the walls between passages.
    const std::int64_t h = gen.corridorHalfWidth;
    for (std::int64_t dy = -h; dy <= h; ++dy) {
      for (std::int64_t dx = -h; dx <= h; ++dx) openCell(x + dx, y + dy);
    }
    if (h >= 1 || pal.layoutStyle == "labyrinth") return;
    for (const auto& d : kDirs4) {
      const std::int64_t nx = x + d[0];
      const std::int64_t ny = y + d[1];
      if (!interior(nx, ny)) continue;
      if (pal.wideCorridors || rnd.nextInt(2) == 0) openCell(nx, ny);
    }
  }

  void carveChamber(const Chamber& c) {
    if (c.radius > 0) {
      const std::int64_t r = c.radius;
      for (std::int64_t dy = -r; dy <= r; ++dy) {
        for (std::int64_t dx = -r; dx <= r; ++dx) {
          // For whole numbers this is the same as a distance below r + 0.5, which rounds the rim:
          // at r = 4 the limit is 20, so (4, 2) is in and (4, 3) is out.
          if (dx * dx + dy * dy <= r * r + r) openCell(c.x + dx, c.y + dy);
        }
      }
      return;
    }
    for (std::int64_t y = c.room.y; y < c.room.y + c.room.height; ++y) {
      for (std::int64_t x = c.room.x; x < c.room.x + c.room.width; ++x) openCell(x, y);
    }
  }

  // Steps down when v already equals target, so callers must test for equality first.
  static std::int64_t towards(std::int64_t v, std::int64_t target) { return v < target ? v + 1 : v - 1; }

  // Digs an L: x first, or y first when verticalFirst is set, in which case the last loop has
  // nothing left to do. The loops stop before the destination, so the closing carveCell opens it.
  void carveCorridor(const Chamber& from, const Chamber& to, bool verticalFirst = false) {
    if (!gen._forestPaths.empty()) {
      carveWindingPath(from.x, from.y, to.x, to.y);
      return;
    }
    std::int64_t x = from.x;
    std::int64_t y = from.y;
    if (verticalFirst) {
      while (y != to.y) {
        carveCell(x, y);
        y = towards(y, to.y);
      }
    }
    while (x != to.x) {
      carveCell(x, y);
      x = towards(x, to.x);
    }
    while (y != to.y) {
      carveCell(x, y);
      y = towards(y, to.y);
    }
    carveCell(to.x, to.y);
  }

  // Steps towards the target, picking the axis by coin while both differ, with a 15% chance of a
  // nudge in a random direction. A nudge can undo progress, so 500 steps bound the walk; past that
  // the target is opened on its own, without a guaranteed link.
  void carveWindingPath(std::int64_t fromX, std::int64_t fromY, std::int64_t toX, std::int64_t toY) {
    std::int64_t x = fromX;
    std::int64_t y = fromY;
    for (std::int64_t i = 0;; ++i) {
      if ((x == toX && y == toY) || i >= 500) {
        carveCell(toX, toY);
        return;
      }
      carveCell(x, y);
      if (x != toX && y != toY) {
        if (rnd.nextInt(2) == 0) {
          x = towards(x, toX);
        } else {
          y = towards(y, toY);
        }
      } else if (x != toX) {
        x = towards(x, toX);
      } else if (y != toY) {
        y = towards(y, toY);
      }
      if (rnd.nextDouble() < 0.15) {
        switch (rnd.nextInt(4)) {
          case 0:
            x = clampInterior(x + 1);
            break;
          case 1:
            x = clampInterior(x - 1);
            break;
          case 2:
            y = clampInterior(y + 1);
            break;
          default:
            y = clampInterior(y - 1);
            break;
        }
      }
    }
  }

  void carveHeldGrid(std::vector<std::uint8_t>& grid) {
    for (std::int64_t y = 8; y < size - 8; ++y) {
      for (std::int64_t x = 8; x < size - 8; ++x) {
        if (grid[index(x, y)] != 0) openCell(x, y);
      }
    }
  }

  // ---- Zones.
  void paintChamberZone(const Chamber& c, std::int32_t zone) {
    // Paints open cells only, so it has to run after carving. Discs are painted one tile wider
    // than carved, to take in cells opened just outside the rim, and where chambers overlap the
    // later one wins.
    const auto paint = [&](std::int64_t x, std::int64_t y) {
      if (x < 0 || y < 0 || x >= size || y >= size || obstacles.at(x, y) != 0) return;
      zones[index(x, y)] = zone;
    };
    if (c.radius > 0) {
      const std::int64_t r = c.radius + 1;
      for (std::int64_t dy = -r; dy <= r; ++dy) {
        for (std::int64_t dx = -r; dx <= r; ++dx) {
          if (dx * dx + dy * dy <= r * r + r) paint(c.x + dx, c.y + dy);
        }
      }
      return;
    }
    for (std::int64_t y = c.room.y; y < c.room.y + c.room.height; ++y) {
      for (std::int64_t x = c.room.x; x < c.room.x + c.room.width; ++x) paint(x, y);
    }
  }

  // ---- Decoration.
  void scatterNorthSeaDecor(const std::vector<std::uint8_t>& reserved) {
    // The tests come before the draw, so blocked or reserved cells use up no randomness, and the
    // row by row scan fixes which cell gets which draw. The other scatter methods work the same
    // way.
    for (std::int64_t y = 8; y <= size - 9; ++y) {
      for (std::int64_t x = 8; x <= size - 9; ++x) {
        if (obstacles.at(x, y) != 0 || ground.at(x, y) != 3200 || items.at(x, y) != 0 || reserved[index(x, y)]) {
          continue;
        }
        if (!(rnd.nextDouble() < 0.14)) continue;
        if (rnd.nextInt(2) == 1) {
          // Corals keep apart, diagonals included, so they can't line up into a wall, though one
          // can still plug a narrow corridor. A rejected cell stays empty; it doesn't fall back to
          // seabed.
          if (hasAdjacentBlockingCoral(x, y)) continue;
          items.at(x, y) = kNorthSeaCoral[rnd.nextInt(6)];
        } else {
          items.at(x, y) = kNorthSeaSeabed[rnd.nextInt(8)];
        }
      }
    }
  }

  [[nodiscard]] bool hasAdjacentBlockingCoral(std::int64_t x, std::int64_t y) const {
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        if ((dx == 0 && dy == 0) || !items.inside(x + dx, y + dy)) continue;
        const std::int32_t g = items.at(x + dx, y + dy);
        if (std::find(std::begin(kNorthSeaCoral), std::end(kNorthSeaCoral), g) != std::end(kNorthSeaCoral)) {
          return true;
        }
      }
    }
    return false;
  }

  void scatterBiomeDecor(const BiomeTileTheme& theme, const std::vector<std::uint8_t>& reserved, bool allowBlocking) {
    const bool blocking = allowBlocking && !theme.blockingDecor.empty();
    const bool decor = !theme.walkableDecor.empty();
    if (!blocking && !decor) return;
    for (std::int64_t y = 8; y <= size - 9; ++y) {
      for (std::int64_t x = 8; x <= size - 9; ++x) {
        if (obstacles.at(x, y) != 0 || ground.at(x, y) != theme.floorGid || items.at(x, y) != 0 ||
            reserved[index(x, y)]) {
          continue;
        }
        if (!(rnd.nextDouble() < 0.12)) continue;
        const std::vector<std::int32_t>* list = nullptr;
        // With both lists filled, the first coin gives half the picks to walkable decor and the
        // second splits the rest, so blocking decor gets a quarter: about 3% of free floor at the
        // 12% rate. With one list no coin is tossed.
        if (blocking && decor) {
          if (rnd.nextInt(2) == 1) {
            list = &theme.walkableDecor;
          } else {
            list = rnd.nextInt(2) == 0 ? &theme.walkableDecor : &theme.blockingDecor;
          }
        } else {
          list = decor ? &theme.walkableDecor : &theme.blockingDecor;
        }
        items.at(x, y) = (*list)[static_cast<std::size_t>(rnd.nextInt(static_cast<std::int64_t>(list->size())))];
      }
    }
  }

  // groundAdditions go into the items layer, not into ground, and overlayAdditions into overlay.
  // It runs after scatterBiomeDecor and fills cells that pass left free.
  void scatterBiomeAdditions(const BiomeTileTheme& theme, const std::vector<std::uint8_t>& reserved) {
    const auto& a = theme.groundAdditions;
    const auto& b = theme.overlayAdditions;
    if (a.empty() && b.empty()) return;
    const auto pick = [&](const std::vector<std::int32_t>& list) {
      return list[static_cast<std::size_t>(rnd.nextInt(static_cast<std::int64_t>(list.size())))];
    };
    for (std::int64_t y = 8; y <= size - 9; ++y) {
      for (std::int64_t x = 8; x <= size - 9; ++x) {
        if (obstacles.at(x, y) != 0 || ground.at(x, y) != theme.floorGid || items.at(x, y) != 0 ||
            overlay.at(x, y) != 0 || reserved[index(x, y)]) {
          continue;
        }
        if (!(rnd.nextDouble() < 0.1)) continue;
        bool toItems = !a.empty();
        // The coin is tossed only when both lists have entries, so pick is not handed an empty
        // one.
        if (!a.empty() && !b.empty()) toItems = rnd.nextInt(2) == 0;
        if (toItems) {
          items.at(x, y) = pick(a);
        } else {
          overlay.at(x, y) = pick(b);
        }
      }
    }
  }

  [[nodiscard]] bool canPlaceForestTree(const BiomeTileTheme& theme, const std::vector<std::uint8_t>& reserved,
                                        std::int64_t x, std::int64_t y) const {
    return obstacles.at(x, y) == 0 && items.at(x, y) == 0 && ground.at(x, y) == theme.floorGid &&
           !reserved[index(x, y)];
  }

  // Covers the 5 by 5 square around the cell. It is asked only for the first tree of a group;
  // growth goes by adjacentForestTreeCount instead.
  [[nodiscard]] bool hasNearbyForestTree(const std::vector<std::int32_t>& trees, std::int64_t x, std::int64_t y) const {
    for (std::int64_t dy = -2; dy <= 2; ++dy) {
      for (std::int64_t dx = -2; dx <= 2; ++dx) {
        if ((dx == 0 && dy == 0) || !items.inside(x + dx, y + dy)) continue;
        if (contains(trees, items.at(x + dx, y + dy))) return true;
      }
    }
    return false;
  }

  [[nodiscard]] int adjacentForestTreeCount(const std::vector<std::int32_t>& trees, std::int64_t x,
                                            std::int64_t y) const {
    int n = 0;
    for (const auto& d : kDirs4) {
      if (items.inside(x + d[0], y + d[1]) && contains(trees, items.at(x + d[0], y + d[1]))) ++n;
    }
    return n;
  }

  // Plants groups of one to four trees. A free cell starts one with a 4.5% chance if no tree
  // stands within two tiles, and the group then gets up to three growth tries. Trees grown ahead
  // of the scan are seen by later cells, which spaces the groups out.
  void scatterForestTrees(const BiomeTileTheme& theme, const std::vector<std::uint8_t>& reserved) {
    const std::vector<std::int32_t> trees = theme.forestTreeTiles();
    if (trees.empty()) return;
    const auto place = [&](std::int64_t x, std::int64_t y) {
      obstacles.at(x, y) = 0;
      items.at(x, y) = trees[static_cast<std::size_t>(rnd.nextInt(static_cast<std::int64_t>(trees.size())))];
    };
    for (std::int64_t y = 8; y <= size - 9; ++y) {
      for (std::int64_t x = 8; x <= size - 9; ++x) {
        if (!canPlaceForestTree(theme, reserved, x, y)) continue;
        if (!(rnd.nextDouble() < 0.045)) continue;
        if (hasNearbyForestTree(trees, x, y)) continue;
        place(x, y);
        const std::int64_t k = rnd.nextInt(4);
        std::int64_t cx = x;
        std::int64_t cy = y;
        for (std::int64_t i = 0; i < k; ++i) {
          GeneratedCell options[4];
          std::int64_t n = 0;
          for (const auto& d : kDirs4) {
            if (interior(cx + d[0], cy + d[1])) options[n++] = {cx + d[0], cy + d[1]};
          }
          if (n == 0) break;
          // The neighbour is drawn before it is tested, so a refused spot spends a try and the
          // group stays where it is. The limit of fewer than three tree neighbours keeps clumps
          // loose.
          const GeneratedCell next = options[rnd.nextInt(n)];
          if (canPlaceForestTree(theme, reserved, next.x, next.y) &&
              adjacentForestTreeCount(trees, next.x, next.y) < 3) {
            place(next.x, next.y);
            cx = next.x;
            cy = next.y;
          }
        }
      }
    }
  }

  // ---- Walkability and repair.
  template <typename Open>
  void walkableTilesFrom(std::int64_t x, std::int64_t y, const Open& open) {
    floodFrom(size, x, y, open, seen, fill, region);
  }

  // Whether (x, y) was reached by the last flood fill.
  [[nodiscard]] bool inRegion(std::int64_t x, std::int64_t y) const {
    return !region.empty() && ground.inside(x, y) && seen[index(x, y)] == fill;
  }

  void ensureWalkablePath(const std::vector<std::int32_t>& blockers, GeneratedCell from, GeneratedCell to,
                          bool withItems) {
    (void)repairPath(ground, obstacles, withItems ? &items : nullptr, blockers, pal.floorGid, from, to, seen, fill,
                     region);
  }

  [[nodiscard]] bool plainReachable(GeneratedCell from, GeneratedCell to) {
    walkableTilesFrom(from.x, from.y, [&](std::int64_t x, std::int64_t y) { return obstacles.at(x, y) == 0; });
    return inRegion(to.x, to.y);
  }

  // Escalates from the neatest change to the bluntest, testing between steps: an L-shaped
  // corridor, a winding one, then removing the wall tiles nearest the goal. The tests look at
  // obstacles alone, so decor plays no part here.
  void ensureStairReachability(GeneratedCell from, GeneratedCell to) {
    if (plainReachable(from, to)) return;
    carveCorridor(Chamber::at(from.x, from.y), Chamber::at(to.x, to.y));
    if (plainReachable(from, to)) return;
    carveWindingPath(from.x, from.y, to.x, to.y);
    if (plainReachable(from, to)) return;
    ensureWalkablePath({pal.wallGid}, from, to, false);
  }

  // Clears the 3 by 3 around a stair but keeps a stair item in its centre. Another stair inside
  // that square would be wiped, so the two must not be neighbours.
  void secureStairLanding(const std::optional<GeneratedCell>& stair) {
    if (!stair) return;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const std::int64_t x = stair->x + dx;
        const std::int64_t y = stair->y + dy;
        if (!interior(x, y)) continue;
        ground.at(x, y) = pal.floorGid;
        obstacles.at(x, y) = 0;
        overlay.at(x, y) = 0;
        const std::int32_t item = items.at(x, y);
        const bool keep = dx == 0 && dy == 0 && (isStairUpGid(item) || isStairDownGid(item));
        if (!keep) items.at(x, y) = 0;
      }
    }
  }

  // Refills the 8 tile border with wall and empties its items and overlay. Zones are left as they
  // are. The rows cover the corners, so the columns start at 8.
  void sealOuterBoundary() {
    const auto set = [&](std::int64_t x, std::int64_t y) {
      ground.at(x, y) = pal.wallGid;
      obstacles.at(x, y) = pal.wallGid;
      items.at(x, y) = 0;
      overlay.at(x, y) = 0;
    };
    for (std::int64_t i = 0; i < 8; ++i) {
      for (std::int64_t x = 0; x < size; ++x) {
        set(x, i);
        set(x, size - 1 - i);
      }
      for (std::int64_t y = 8; y <= size - 9; ++y) {
        set(i, y);
        set(size - 1 - i, y);
      }
    }
  }

  // Uncarved rock still has ground 0 from the constructor; this gives it a wall tile.
  // removeIsolatedWallPillars runs later and sets the ground of the cells it opens itself.
  void repairGroundIntegrity() {
    for (std::int64_t y = 0; y < size; ++y) {
      for (std::int64_t x = 0; x < size; ++x) {
        if (obstacles.at(x, y) != 0 && ground.at(x, y) < 1) {
          ground.at(x, y) = pal.wallGid;
        } else if (obstacles.at(x, y) == 0 && ground.at(x, y) <= 0 && interior(x, y)) {
          ground.at(x, y) = pal.floorGid;
        }
      }
    }
  }

  // Opens lone wall tiles whose four side neighbours are open; diagonals don't count. The scan
  // keeps to the interior, so reading one tile further stays on the map.
  void removeIsolatedWallPillars() {
    for (bool changed = true; changed;) {
      changed = false;
      for (std::int64_t y = 8; y <= size - 9; ++y) {
        for (std::int64_t x = 8; x <= size - 9; ++x) {
          if (obstacles.at(x, y) == 0) continue;
          if (obstacles.at(x - 1, y) == 0 && obstacles.at(x + 1, y) == 0 && obstacles.at(x, y - 1) == 0 &&
              obstacles.at(x, y + 1) == 0) {
            ground.at(x, y) = pal.floorGid;
            obstacles.at(x, y) = 0;
            changed = true;
          }
        }
      }
    }
  }
};

// ---- Generator.

DungeonGenerator::DungeonGenerator(std::int64_t seed) : _random(static_cast<std::uint64_t>(seed)) {}

// Picks the column count whose grid is nearest to square. inner cancels out of the ratio, so count
// decides: 5 gives 3 columns by 2 rows (mismatch 0.33), 7 gives 3 by 3. A count of 0 gives 1 by 1.
std::pair<std::int64_t, std::int64_t> DungeonGenerator::_gridShape(std::int64_t count, std::int64_t inner) {
  std::int64_t bestCols = 1;
  std::int64_t bestRows = std::max<std::int64_t>(count, 1);
  double bestMismatch = -1;
  for (std::int64_t cols = 1; cols <= count; ++cols) {
    const std::int64_t rows = (count + cols - 1) / cols;
    const double d = static_cast<double>(inner);
    const double mismatch = std::abs((d / static_cast<double>(cols)) / (d / static_cast<double>(rows)) - 1.0);
    if (bestMismatch < 0 || mismatch < bestMismatch) {
      bestMismatch = mismatch;
      bestCols = cols;
      bestRows = rows;
    }
  }
  return {bestCols, bestRows};
}

// Draws continue from wherever the last floor left the stream, so the same arguments give another
// result on a second call. The room target is the floor's first draw, and layouts differ in how
// many follow.
GeneratedFloorData DungeonGenerator::generateFloor(std::int64_t levelCount, std::int64_t depth,
                                                   const DungeonClassDef& classDef, const DungeonClassLevel& level) {
  const std::int64_t L = levelCount;
  const std::int64_t d = depth;
  Palette palette = TilePalette::forClass(classDef);
  const std::string layout = palette.layoutStyle;
  const std::int64_t size = DungeonDepth::scaledMapSize(classDef.mapSize, L, d);
  const auto [roomMax, roomMin] = DungeonDepth::scaledRoomSizes(L, d, size, palette.roomMax, palette.roomMin);
  const bool wide = palette.wideCorridors || DungeonDepth::scaleT(d, L) >= 0.22;
  // Written back before GeneratorStages copies the palette. The half width and bonuses below are
  // read through the generator instead and must also be set before the stages run.
  palette.roomMin = roomMin;
  palette.roomMax = roomMax;
  palette.wideCorridors = wide;
  corridorHalfWidth = DungeonDepth::corridorHalfWidth(L, d, wide);
  radiusBonus = DungeonDepth::scaledCircularRadiusBonus(L, d);
  halfRadiusBonus = roundHalfAway(static_cast<double>(radiusBonus) / 2.0);
  const std::int64_t target =
      DungeonDepth::scaledRoomTarget(L, d, _random, classDef.roomCountMax, classDef.roomCountMin);

  GeneratorStages s(*this, palette, size);
  std::vector<Chamber> chambers;
  if (layout == "circular") {
    chambers = s.buildCircularChambers(target);
  } else if (layout == "labyrinth") {
    chambers = s.buildLabyrinthChambers(target);
  } else if (layout == "forest") {
    chambers = s.buildForestChambers(target);
  } else {
    chambers = s.buildRoomChambers(target, layout == "caverns" ? 3 : 2);
  }

  // The maze can go once carved. The forest grid stays until the corridors are dug, because
  // carveCorridor checks it.
  if (!_labyrinthMaze.empty()) {
    s.carveHeldGrid(_labyrinthMaze);
    _labyrinthMaze.clear();
  }
  if (!_forestPaths.empty()) s.carveHeldGrid(_forestPaths);
  for (const Chamber& c : chambers) s.carveChamber(c);

  const std::size_t n = chambers.size();
  if (usesRoomGraph(layout)) {
    std::vector<RoomGraphPoint> points;
    points.reserve(n);
    for (const Chamber& c : chambers) points.push_back({c.x, c.y});
    const RoomGraph graph = RoomGraph::build(points, _random);
    // Edges index chambers in their original order, so corridors are carved before the list is
    // reordered below. The coin for verticalFirst is drawn once per edge.
    for (const auto& [a, b] : graph.edges) s.carveCorridor(chambers[a], chambers[b], s.nextBool());
    std::vector<Chamber> ordered;
    ordered.reserve(n);
    for (const std::size_t i : graph.order) ordered.push_back(chambers[i]);
    chambers = std::move(ordered);
  } else {
    // Links neighbours in the list into one chain. With more than three chambers, a coin decides
    // on one extra link that can form a loop; both indexes are drawn even if they turn out equal,
    // and then nothing is dug.
    for (std::size_t j = 1; j < n; ++j) s.carveCorridor(chambers[j - 1], chambers[j]);
    if (n > 3 && s.nextBool()) {
      const auto i1 = static_cast<std::size_t>(_random.nextInt(static_cast<std::int64_t>(n)));
      const auto i2 = static_cast<std::size_t>(_random.nextInt(static_cast<std::int64_t>(n)));
      if (i1 != i2) s.carveCorridor(chambers[i1], chambers[i2]);
    }
  }
  // Cleared so that the next floor from this generator doesn't take its corridors for forest ones.
  _forestPaths.clear();

  const GeneratedCell start = fitStairPadCenter({chambers.front().x, chambers.front().y}, size);
  const Chamber& anchorChamber = chambers.size() == 1 ? chambers.front() : chambers.back();
  std::optional<GeneratedCell> up;
  if (d >= 1) {
    up = start;
    s.ground.at(up->x, up->y) = palette.floorGid;
    s.obstacles.at(up->x, up->y) = 0;
    if (!palette.omitStairItems) s.items.at(up->x, up->y) = kStairUpGid;
  }
  // The way down keeps off the arrival cell on every floor, the first one
  // too, where players arrive on the start: a single chamber's corner lies
  // next to its centre, and the arrival pad, cleared last, would erase a
  // stair on it (or players would arrive standing on the stair).
  const GeneratedCell arrival = up.value_or(start);
  const GeneratedCell down =
      _resolveDistinctStairCell(_downStairAnchor(up, chambers, anchorChamber), arrival, chambers, size);
  // The last floor opens this cell too and reports it in downX and downY, but gets no stair item;
  // it still serves as the goal of the path repairs.
  s.ground.at(down.x, down.y) = palette.floorGid;
  s.obstacles.at(down.x, down.y) = 0;
  if (d < L - 1 && !palette.omitStairItems) s.items.at(down.x, down.y) = kStairDownGid;

  const auto zoneCount = static_cast<std::int64_t>(level.zoneCount());
  const std::int64_t last = zoneCount - 1;
  for (std::size_t j = 0; j < chambers.size(); ++j) {
    std::int64_t zone = 0;
    if (zoneCount > 1) {
      // Spreads zones along the chamber order. With 5 chambers and 3 zones, h is 4 and the zones
      // are 0, 1, 1, 2, 2, as 0.5 and 1.5 round up. h is at least 1, so a lone chamber doesn't
      // divide by zero.
      const auto h = std::clamp<std::int64_t>(static_cast<std::int64_t>(chambers.size()) - 1, 1, 999);
      zone = std::clamp<std::int64_t>(
          roundHalfAway((static_cast<double>(j) / static_cast<double>(h)) * static_cast<double>(last)), 0, last);
    }
    s.paintChamberZone(chambers[j], static_cast<std::int32_t>(zone));
  }

  // Marks 3 by 3 pads around the start and stairs for the scatter passes to skip, the same squares
  // secureStairLanding clears later.
  std::vector<std::uint8_t> reserved(static_cast<std::size_t>(size * size), 0);
  const auto reservePad = [&](GeneratedCell c) {
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        if (s.ground.inside(c.x + dx, c.y + dy)) reserved[s.index(c.x + dx, c.y + dy)] = 1;
      }
    }
  };
  reservePad(start);
  if (up) reservePad(*up);
  reservePad(down);

  if (palette.groundDecorGid) {
    for (std::int64_t y = 8; y <= size - 9; ++y) {
      for (std::int64_t x = 8; x <= size - 9; ++x) {
        if (s.obstacles.at(x, y) != 0 || reserved[s.index(x, y)] || s.ground.at(x, y) != palette.floorGid) continue;
        if (_random.nextDouble() < 0.08) s.ground.at(x, y) = *palette.groundDecorGid;
      }
    }
  }

  if (palette.northSeaDecor) {
    const std::vector<std::int32_t> coral(std::begin(kNorthSeaCoral), std::end(kNorthSeaCoral));
    s.scatterNorthSeaDecor(reserved);
    // Coral can close a one tile corridor, so the route is reopened by removing coral only.
    s.ensureWalkablePath(coral, start, down, true);
    if (up) s.ensureWalkablePath(coral, *up, down, true);
  }
  const BiomeTileTheme* theme = palette.theme;
  if (palette.biomeDecor && theme != nullptr) s.scatterBiomeDecor(*theme, reserved, layout != "forest");
  if (theme != nullptr && theme->hasBaseGroundAdditions()) s.scatterBiomeAdditions(*theme, reserved);
  if (layout == "forest" && theme != nullptr) {
    s.scatterForestTrees(*theme, reserved);
    s.ensureWalkablePath(theme->forestTreeTiles(), start, down, true);
  }
  // Blocking decor may cut the way from the arrival cell to the way down.
  // The first floor has no up stair, so its arrival cell is the start:
  // without this repair a first floor could be left with no way down.
  if (theme != nullptr) {
    std::vector<std::int32_t> blockers = theme->forestTreeTiles();
    // A forest passed false to scatterBiomeDecor, so its blockingDecor was not placed and stays
    // off the list.
    if (layout != "forest") blockers.insert(blockers.end(), theme->blockingDecor.begin(), theme->blockingDecor.end());
    if (!blockers.empty()) s.ensureWalkablePath(blockers, up.value_or(start), down, true);
  }

  // Comes before the reachability test so that its flood starts from an open cell.
  s.secureStairLanding(up);
  s.secureStairLanding(down);
  s.secureStairLanding(start);
  if (layout == "rooms" || layout == "caverns" || layout == "labyrinth") {
    s.ensureStairReachability(up && *up != down ? *up : start, down);
  }
  // repairPath has no interior test and could open a border tile while removing walls, so the seal
  // has to come after it.
  s.sealOuterBoundary();
  s.repairGroundIntegrity();
  // Only opens cells, so it can't cut the route checked above.
  if (layout == "labyrinth") s.removeIsolatedWallPillars();

  GeneratedFloorData out;
  out.width = size;
  out.height = size;
  out.ground = std::move(s.ground);
  out.obstacles = std::move(s.obstacles);
  out.items = std::move(s.items);
  out.overlay = std::move(s.overlay);
  out.zones = std::move(s.zones);
  out.startX = start.x;
  out.startY = start.y;
  out.downX = down.x;
  out.downY = down.y;
  if (up) {
    out.upX = up->x;
    out.upY = up->y;
  }
  out.chamberCount = static_cast<std::int64_t>(chambers.size());
  return out;
}

// Standalone entry to repairPath with its own scratch, returning how many blockers went. The
// layers must be square and of one size, since ground.size serves for both axes of all of them.
std::int64_t DungeonGenerator::_ensureWalkablePath(GeneratedLayer& ground, GeneratedLayer& obstacles,
                                                   GeneratedLayer* items, const std::vector<std::int32_t>& blockers,
                                                   std::int32_t floorGid, GeneratedCell from, GeneratedCell to) {
  std::vector<std::uint32_t> seen(ground.cells.size(), 0);
  std::uint32_t fill = 0;
  std::vector<GeneratedCell> region;
  return repairPath(ground, obstacles, items, blockers, floorGid, from, to, seen, fill, region);
}

// One generator serves all floors in order, so floor 3 depends on the draws of floors 0 to 2 and
// can't be built alone from the seed. A count of 0 or less gives an empty list.
std::vector<GeneratedFloorData> DungeonGenerator::generateInstance(const DungeonClassDef& classDef, std::int64_t seed,
                                                                   std::int64_t levelCount) {
  DungeonGenerator generator(seed);
  std::vector<GeneratedFloorData> floors;
  floors.reserve(static_cast<std::size_t>(std::max<std::int64_t>(levelCount, 0)));
  for (std::int64_t i = 0; i < levelCount; ++i) {
    floors.push_back(generator.generateFloor(levelCount, i, classDef, DungeonClassDepth::levelForDepth(classDef, i)));
  }
  return floors;
}

}  // namespace quill::sim
