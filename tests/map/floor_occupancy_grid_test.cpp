// The occupancy grid keeps each floor's claims in an array that grows over
// the claimed area, with far-off claims hashed. A plain model of the claim
// rules, every claim one hashed entry, must agree with it after every step of
// long random runs over spawns, steps, teleports, releases and cleared floors.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sim/map/floor_occupancy_grid.h"

namespace quill::sim {
namespace {

// Two maps that mirror each other, tile to holder and holder to tile. An id has at most one tile
// and a tile at most one id, and each method restores that before it returns, so a claim can be
// looked up from either side.
struct ModelGrid {
  // The comparator's type is a plain function pointer, so the lambda has to be given here; a
  // default-built map would hold a null pointer and call it.
  std::map<FloorTile, std::string, bool (*)(const FloorTile&, const FloorTile&)> tiles{
      [](const FloorTile& a, const FloorTile& b) {
        return std::tie(a.floorId, a.x, a.y) < std::tie(b.floorId, b.x, b.y);
      }};
  std::map<std::string, FloorTile> positions;

  bool release(const std::string& id) {
    const auto pos = positions.find(id);
    if (pos == positions.end()) return false;
    if (const auto t = tiles.find(pos->second); t != tiles.end() && t->second == id) tiles.erase(t);
    positions.erase(pos);
    return true;
  }
  bool tryMove(std::int64_t f, const std::string& id, std::int64_t x, std::int64_t y) {
    const FloorTile at{f, x, y};
    // Refusal comes before the old claim is released, so a body that is turned away keeps the tile
    // it had. Moving onto its own tile succeeds and changes nothing.
    if (const auto t = tiles.find(at); t != tiles.end() && t->second != id) return false;
    if (const auto pos = positions.find(id); pos == positions.end() || !(pos->second == at)) {
      release(id);
      tiles[at] = id;
      positions[id] = at;
    }
    return true;
  }
  void displace(std::int64_t f, const std::string& id, std::int64_t x, std::int64_t y) {
    // Releasing first also covers a body that already holds the target: the tile is then free, and
    // the body isn't taken for its own victim below. Another holder loses its position and ends
    // with no claim.
    release(id);
    const FloorTile at{f, x, y};
    if (const auto t = tiles.find(at); t != tiles.end()) {
      if (const auto pos = positions.find(t->second); pos != positions.end() && pos->second == at) positions.erase(pos);
    }
    tiles[at] = id;
    positions[id] = at;
  }
  void clearFloor(std::int64_t f) {
    // Ids are copied out first because release erases from positions, which would invalidate the
    // iterator of a loop running over it.
    std::vector<std::string> leaving;
    for (const auto& [id, pos] : positions) {
      if (pos.floorId == f) leaving.push_back(id);
    }
    for (const std::string& id : leaving) release(id);
  }
};

// Coordinates near the origin, a few past a small map's edge, and some so far
// off (or so negative) that no array could cover them.
std::int64_t coordinate(std::mt19937_64& rng) {
  const auto roll = rng() % 100;
  if (roll < 80) return static_cast<std::int64_t>(rng() % 48);
  if (roll < 90) return 40 + static_cast<std::int64_t>(rng() % 400);
  if (roll < 95) return -static_cast<std::int64_t>(rng() % 200);
  static constexpr std::int64_t kFar[] = {std::int64_t{1} << 40, -(std::int64_t{1} << 40), 9'000'000'000'000'000'000,
                                          -9'000'000'000'000'000'000, std::int64_t{1} << 30};
  // The largest far value is 9e18 + 2, about 2.2e17 below the 64-bit maximum, so neither the added
  // 0 to 2 nor the later steps of one tile can overflow.
  return kFar[rng() % std::size(kFar)] + static_cast<std::int64_t>(rng() % 3);
}

void expectSame(const FloorOccupancyGrid& grid, const ModelGrid& model, const std::vector<std::string>& ids,
                const std::set<FloorTile, bool (*)(const FloorTile&, const FloorTile&)>& probes, int step) {
  ASSERT_EQ(grid.claimCount(), model.positions.size()) << "step " << step;
  for (const std::string& id : ids) {
    const FloorTile* at = grid.positionOf(id);
    const auto it = model.positions.find(id);
    ASSERT_EQ(at != nullptr, it != model.positions.end()) << id << " at step " << step;
    if (at != nullptr) {
      ASSERT_EQ(*at, it->second) << id << " at step " << step;
    }
  }
  // Free tiles are probed too, so a claim left behind after a move or a release shows up even when
  // each id's position agrees.
  for (const FloorTile& p : probes) {
    const std::string* held = grid.occupantAt(p.floorId, p.x, p.y);
    const auto it = model.tiles.find(p);
    ASSERT_EQ(held != nullptr, it != model.tiles.end())
        << p.floorId << ":" << p.x << "," << p.y << " at step " << step;
    if (held != nullptr) {
      ASSERT_EQ(*held, it->second) << p.floorId << ":" << p.x << "," << p.y << " at step " << step;
    }
  }
}

TEST(FloorOccupancyGrid, AgreesWithThePlainClaimModelOverRandomRuns) {
  for (const std::uint64_t seed : {1U, 2U, 3U, 4U}) {
    SCOPED_TRACE(seed);
    // Fixed seeds and plain modulo draws give the same run on each platform: the standard fixes
    // this engine's output, but not that of the distribution classes.
    std::mt19937_64 rng(seed);
    FloorOccupancyGrid grid;
    ModelGrid model;
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(i % 4 == 0 ? "monster:" + std::to_string(i) : "hero-" + std::to_string(i));
    std::set<FloorTile, bool (*)(const FloorTile&, const FloorTile&)> probes(
        [](const FloorTile& a, const FloorTile& b) {
          return std::tie(a.floorId, a.x, a.y) < std::tie(b.floorId, b.x, b.y);
        });
    for (int step = 0; step < 4000; ++step) {
      const std::string& id = ids[rng() % ids.size()];
      const std::int64_t floor = 1 + static_cast<std::int64_t>(rng() % 3);
      std::int64_t x = coordinate(rng), y = coordinate(rng);
      // Most steps go to a tile beside the body's own, as walkers do.
      if (const auto pos = model.positions.find(id); pos != model.positions.end() && rng() % 2 == 0) {
        // The floor was drawn apart from the body's own, so this can be a neighbouring tile on
        // another floor. With both offsets 0 on its own floor it is the tile already held.
        x = pos->second.x + static_cast<std::int64_t>(rng() % 3) - 1;
        y = pos->second.y + static_cast<std::int64_t>(rng() % 3) - 1;
      }
      probes.insert(FloorTile{floor, x, y});
      probes.insert(FloorTile{floor, x + 1, y});
      switch (rng() % 10) {
        case 0:
        case 1:
        case 2:
        case 3: {
          const bool monster = id.starts_with("monster:");
          ASSERT_EQ(grid.tryMoveOccupant(floor, id, x, y, {.monster = monster}), model.tryMove(floor, id, x, y))
              << "step " << step;
          break;
        }
        case 4:
          // Spawn, teleport and reconcile share one model call, since each takes the tile whoever
          // holds it.
          grid.claimForSpawn(floor, id, x, y);
          model.displace(floor, id, x, y);
          break;
        case 5:
          grid.claimForTeleport(floor, id, x, y);
          model.displace(floor, id, x, y);
          break;
        case 6:
          grid.reconcileAuthoritativeOccupancy(floor, id, x, y, true);
          model.displace(floor, id, x, y);
          break;
        case 7:
        case 8:
          ASSERT_EQ(grid.release(id), model.release(id)) << "step " << step;
          break;
        default:
          // One step in ten gets here and one in twenty of those clears, about 20 clears in 4000
          // steps, so claims have time to build up in between.
          if (rng() % 20 == 0) {
            grid.clearFloor(floor);
            model.clearFloor(floor);
          }
          break;
      }
      // Every tile ever touched, now and then; the tiles of this step always.
      if (step % 200 == 199) {
        expectSame(grid, model, ids, probes, step);
      } else {
        // Copies the comparator, a function pointer that can't be left out, and none of the tiles.
        // Probes grow by up to two a step, so the full comparison waits for steps 199, 399 and so
        // on.
        std::set<FloorTile, bool (*)(const FloorTile&, const FloorTile&)> near(probes.key_comp());
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          for (std::int64_t dx = -1; dx <= 1; ++dx) near.insert(FloorTile{floor, x + dx, y + dy});
        }
        expectSame(grid, model, ids, near, step);
      }
    }
  }
}

// Claims spread outward from a first one far to the east, so the floor's
// array is laid out again and again under claims already held.
TEST(FloorOccupancyGrid, KeepsEveryClaimWhileTheFloorsArrayGrows) {
  FloorOccupancyGrid grid;
  std::vector<std::pair<std::int64_t, std::int64_t>> placed;
  ASSERT_TRUE(grid.tryMoveOccupant(1, "far", 700, 5));
  for (std::int64_t i = 0; i < 60; ++i) {
    // x runs from -20 to 688 in steps of 12 and y stays between -10 and 289. No two x are equal
    // and none is 700, so no claims collide and each move has to succeed.
    const std::int64_t x = i * 12 - 20, y = (i * 37) % 300 - 10;
    ASSERT_TRUE(grid.tryMoveOccupant(1, "b" + std::to_string(i), x, y)) << i;
    placed.emplace_back(x, y);
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const std::string* held = grid.occupantAt(1, placed[i].first, placed[i].second);
    ASSERT_NE(held, nullptr) << i;
    EXPECT_EQ(*held, "b" + std::to_string(i));
  }
  ASSERT_NE(grid.occupantAt(1, 700, 5), nullptr);
  EXPECT_EQ(*grid.occupantAt(1, 700, 5), "far");
  // The refused move shows that the first claim still blocks others after all the growth, and the
  // same coordinates on floor 2 are free because floors don't share tiles.
  EXPECT_FALSE(grid.tryMoveOccupant(1, "other", 700, 5));
  EXPECT_EQ(grid.occupantAt(2, 700, 5), nullptr);
  // Releasing everybody leaves no claim behind, and the floor starts afresh.
  for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_TRUE(grid.release("b" + std::to_string(i)));
  EXPECT_TRUE(grid.release("far"));
  EXPECT_EQ(grid.claimCount(), 0U);
  EXPECT_EQ(grid.occupantAt(1, 700, 5), nullptr);
  EXPECT_TRUE(grid.tryMoveOccupant(1, "again", 3, 3));
  EXPECT_EQ(*grid.occupantAt(1, 3, 3), "again");
}

}  // namespace
}  // namespace quill::sim
