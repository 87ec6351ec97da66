/*
 * Decides who may activate a stone, who may warp to it and which destinations to list. The checks
 * work only on the values passed in and change nothing, so taking the gold and moving the actor
 * are left to the caller. Warping and listing share the land rule and the price test, so an
 * entry's `affordable` flag agrees with canWarp.
 */
#include "sim/map/teleport_stones.h"

#include <algorithm>

#include "sim/map/floor_ids.h"

namespace quill::sim {
namespace {

// A null land counts as the mainland on both sides of the comparison, so an actor without a land
// can reach stones on floors without one.
const Land& orMainland(const Land* land) {
  return land != nullptr ? *land : Lands::mainland();
}

}  // namespace

bool TeleportStoneAuthority::isAdjacentToStone(std::int64_t x, std::int64_t y, const TeleportStone& stone) {
  // The stone counts as two tiles, its own and the one at y + 1. For a stone at (10, 10) this
  // accepts x 9 to 11 and y 9 to 12.
  return tileChebyshev(x, y, stone.x, stone.y) <= 1 || tileChebyshev(x, y, stone.x, stone.y + 1) <= 1;
}

bool TeleportStoneAuthority::canActivate(std::int64_t actorFloorId, const std::string& actorId, std::int64_t x,
                                         std::int64_t y, const std::string& requestingActorId,
                                         const TeleportStone& stone) {
  return requestingActorId == actorId && actorFloorId == stone.floorId && isAdjacentToStone(x, y, stone);
}

bool TeleportStoneAuthority::canWarp(bool alive, std::int64_t gold, const std::string& actorId, const Land* actorLand,
                                     bool engagedInCombat, const std::vector<std::string>& discovered, bool fightStatus,
                                     const std::string& requestingActorId, const TeleportStone& stone) {
  return alive && requestingActorId == actorId && !fightStatus && !engagedInCombat &&
         std::find(discovered.begin(), discovered.end(), stone.id) != discovered.end() &&
         isInWarpNetwork(actorLand, stone) && gold >= stone.goldPrice;
}

bool TeleportStoneAuthority::isInWarpNetwork(const Land* land, const TeleportStone& stone) {
  return orMainland(Lands::landOf(stone.floorId)) == orMainland(land);
}

std::vector<WarpPointListEntry> TeleportStoneAuthority::listDiscoveredDestinations(
    std::int64_t gold, const Land* land, const std::vector<TeleportStone>& stones,
    const std::vector<std::string>& discovered) {
  std::vector<WarpPointListEntry> out;
  for (const TeleportStone& s : stones) {
    if (std::find(discovered.begin(), discovered.end(), s.id) == discovered.end()) continue;
    if (!isInWarpNetwork(land, s)) continue;
    out.push_back({s, gold >= s.goldPrice});
  }
  // Stones of equal name keep their order from `stones`; unaffordable ones stay listed.
  std::stable_sort(out.begin(), out.end(), [](const WarpPointListEntry& a, const WarpPointListEntry& b) {
    return a.stone.name < b.stone.name;
  });
  return out;
}

}  // namespace quill::sim
