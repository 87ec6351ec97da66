/*
 * Answers arena questions from world state: where teams spawn, who may fight whom, which moves are
 * blocked, how much cooldown is left and whether a player is close to the master. Match membership
 * comes from world.arenaMatches through activeMatchFor, which the pair, movement and lethal hit
 * checks share. Two methods write to an actor: the clear command drops its last match time, and
 * the lethal hit sets its revival time.
 */
#include <algorithm>

#include "sim/core/text.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/arena_authority.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Lists tiles row by row over rows 97 to 99, with x0 and x1 both included: 77 to 84 is 8 columns,
// so 24 tiles. An x0 above x1 gives an empty list.
std::vector<TileXY> rectangleRows(std::int64_t x0, std::int64_t x1) {
  std::vector<TileXY> tiles;
  for (std::int64_t y = 97; y <= 99; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) tiles.push_back({x, y});
  }
  return tiles;
}

}  // namespace

std::vector<TileXY> ArenaConstants::teamASpawnTiles() {
  return rectangleRows(77, 84);
}
std::vector<TileXY> ArenaConstants::teamBSpawnTiles() {
  return rectangleRows(101, 108);
}

const ArenaMatchRecord* ArenaAuthority::activeMatchFor(const HeadlessDungeonState& world, const std::string& actorId) {
  return world.arenaMatches.activeMatchFor(actorId);
}

bool ArenaAuthority::pvpPairAllowed(const std::string& a, const std::string& b, const HeadlessDungeonState& world) {
  const ArenaMatchRecord* ma = activeMatchFor(world, a);
  const ArenaMatchRecord* mb = activeMatchFor(world, b);
  // Two players outside matches pass; one inside and one outside do not, nor do players of
  // different matches. Records are compared by address, so both lookups must yield the same object
  // before teams are compared.
  if (ma == nullptr && mb == nullptr) return true;
  if (ma == nullptr || mb == nullptr || ma != mb) return false;
  return ma->contains(a) && ma->contains(b) && !ma->isSameTeam(a, b);
}

bool ArenaAuthority::isInArenaBounds(std::int64_t floorId, std::int64_t x, std::int64_t y) noexcept {
  return WorldPorts::isInArenaBounds(floorId, x, y);
}

bool ArenaAuthority::blocksMoveDestination(const HeadlessDungeonState& world, const std::string& actorId,
                                           std::int64_t floorId, std::int64_t x, std::int64_t y) {
  // Players without an active match are not held to the bounds.
  return activeMatchFor(world, actorId) != nullptr && !isInArenaBounds(floorId, x, y);
}

bool ArenaAuthority::blocksTravel(const HeadlessDungeonState& world, const TravelIntent& intent) {
  return blocksMoveDestination(world, intent.actorId, intent.floorId, intent.toX, intent.toY);
}

bool ArenaAuthority::hideDeadBody(std::int64_t floorId, bool inActiveMatch) noexcept {
  return inActiveMatch || floorId == ArenaConstants::kArenaFloorId;
}

double ArenaAuthority::remainingSecondsFor(const HeadlessActor& player, Timestamp now) {
  if (!player.arenaLastMatchAt) return 0.0;
  const double elapsed = std::chrono::duration<double>(now - *player.arenaLastMatchAt).count();
  // The max holds the result at zero once the cooldown has run out; before that, fractions of a
  // second are kept.
  return std::max(0.0, static_cast<double>(ArenaConstants::kCooldownSeconds) - elapsed);
}

bool ArenaAuthority::isClearCommand(std::string_view text) {
  return toLowerAscii(trimAscii(text)) == "/arenaclear";
}

std::optional<std::vector<SimEvent>> ArenaAuthority::tryApplyClearCommand(const ChatIntent& intent,
                                                                          HeadlessDungeonState& world) {
  // nullopt means the text was not this command, while an empty list means it was, but the actor
  // is unknown.
  if (!isClearCommand(intent.text)) return std::nullopt;
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return std::vector<SimEvent>{};
  // The right is the server-set administrator flag, never anything the client sends.
  if (!a->isAdmin) return std::vector<SimEvent>{ChatRejectedEvent{a->id, "admin_only"}};
  // Checked after the flag, so a player who is not an administrator gets admin_only wherever they
  // stand.
  if (!nearArenaMaster(*a)) return std::vector<SimEvent>{ChatRejectedEvent{a->id, "arena_clear_need_master"}};
  a->arenaLastMatchAt.reset();
  return std::vector<SimEvent>{ArenaCooldownClearedEvent{a->id}};
}

bool ArenaAuthority::nearArenaMaster(const HeadlessActor& player) {
  if (player.floorId != ArenaConstants::kLobbyFloorId) return false;
  // Reach is measured from the tile players walk up to, not the master's own
  // tile behind the counter.
  TileXY approach = ArenaConstants::kMasterFallbackTile;
  if (const NpcTiles* placed = NpcPlacements::of(ArenaConstants::kArenaMasterNpcId)) {
    approach = {placed->approachX, placed->approachY};
  }
  return tileChebyshev(player.tileX(), player.tileY(), approach.x, approach.y) <= ArenaConstants::kMasterReachTiles;
}

void ArenaAuthority::applyLethalHit(HeadlessDungeonState& world, const std::string& actorId) {
  HeadlessActor* a = world.actorState(actorId);
  // Only an actor below 1 hp in an active match is changed; others keep their revivalSeconds.
  if (a == nullptr || a->hp >= 1 || activeMatchFor(world, actorId) == nullptr) return;
  a->revivalSeconds = 0;
}

}  // namespace quill::sim
