/*
 * Keeps the NPCs standing and walking in the world and decides who may use their services. A talk
 * request is checked against the catalog, the season, the floor and the distance, and one that
 * passes writes a grant, a number of seconds left, into the actor. The permission checks read that
 * grant later and test the distance afresh. Each tick walks the NPCs first and then renews or runs
 * down the grants. The snapshots sent to clients are all built by one helper, so a standing and a
 * stepping NPC are described alike.
 */
#include "sim/npc/npc_authority.h"

#include <algorithm>
#include <optional>

#include "sim/map/story_dungeons.h"
#include "sim/monsters/monster_ai_planner.h"
#include "sim/party/arena_authority.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

SimEvent rejected(const InteractNpcIntent& intent, std::string reason) {
  return SimEvent(NpcInteractRejectedEvent{intent.actorId, intent.npcId, intent.requestId, std::move(reason)});
}

// Hidden entries count as absent too, whether or not an event is running.
bool present(const HeadlessDungeonState& world, const NpcCatalogEntry& entry) {
  return entry.isPresent(world.seasonalEventActive);
}

// The catalog's sprite, name and capability win over the record's, while the tile and the motion
// number come from the record. The movement fields are left unset, which is what makes the
// snapshot a standing one; tick fills them in for a step.
NpcSnapshotEvent standingSnapshot(const HeadlessDungeonState& world, const HeadlessNpcSnapshot& npc,
                                  const NpcCatalogEntry* entry) {
  NpcSnapshotEvent e;
  e.npcId = npc.id;
  e.floorId = npc.floorId;
  e.tileX = npc.tileX;
  e.tileY = npc.tileY;
  if (entry != nullptr) {
    e.spriteId = entry->spriteId;
    e.name = std::string(entry->name);
    e.capability = std::string(npcCapabilityName(entry->capability));
  } else {
    // A record the catalog does not know is shown as the world holds it.
    e.spriteId = npc.spriteId;
    if (!npc.name.empty()) e.name = npc.name;
    e.capability = std::string(npcCapabilityName(npc.capability));
  }
  e.motionSequence = npc.motionSequence;
  e.simulationTick = world.tickCount;
  return e;
}

// The countdowns the client shows on the arena and the quest board the talk
// opens: the arena master tells when the next match may start, a quest
// board giver when it offers its story activity again.
SimEvent accepted(const HeadlessDungeonState& world, const HeadlessActor& actor, const InteractNpcIntent& intent,
                  const NpcCatalogEntry& entry) {
  // Both countdowns start at 0 and at most one is filled in, chosen by the entry's capability.
  NpcInteractAcceptedEvent e{actor.id, intent.npcId, intent.requestId, std::string(npcCapabilityName(entry.capability)),
                             0.0, 0.0};
  const Timestamp now = world.clock().now();
  if (entry.capability == NpcCapability::arenaMaster) {
    e.arenaCooldownRemainingSeconds = ArenaAuthority::remainingSecondsFor(actor, now);
  } else if (entry.capability == NpcCapability::questBoard) {
    e.activityCooldownRemainingSeconds =
        StoryDungeons::remainingSecondsForGiver(entry.id, now, actor.activityStartedAtByGiver);
  }
  return SimEvent(std::move(e));
}

}  // namespace

void NpcAuthority::ensureCatalogRegistered(HeadlessDungeonState& world) {
  for (const NpcCatalogEntry& entry : NpcCatalog::all()) {
    const std::string id(entry.id);
    // An NPC already in the world keeps its record, so a second call does not put one that has
    // walked back on its spawn tile.
    if (world.npcs.contains(id)) continue;
    // The spawn tile is copied here, so placements must be loaded before this call; a later load
    // does not move an NPC that already has its record. Home and current tile start equal, and the
    // roam radius of 1 is measured from home.
    HeadlessNpcSnapshot npc{.id = id,
                            .floorId = entry.floorId,
                            .tileX = entry.spawnTileX(),
                            .tileY = entry.spawnTileY(),
                            .homeX = entry.spawnTileX(),
                            .homeY = entry.spawnTileY(),
                            .spriteId = entry.spriteId,
                            .name = std::string(entry.name),
                            .capability = entry.capability,
                            .speed = kWalkSpeed,
                            .roamRadius = entry.hidden ? 0 : 1};
    // An NPC out of season stands nowhere: it gets its record but no tile.
    if (present(world, entry)) {
      world.registerNpc(std::move(npc));
    } else {
      world.npcs.insert_or_assign(id, std::move(npc));
    }
  }
}

// The first check that fails names the reason. The actor is changed only after all of them have
// passed, so a refused request leaves its grants and its last request id as they were.
std::vector<SimEvent> NpcAuthority::applyInteract(const InteractNpcIntent& intent, HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {rejected(intent, "unknown_actor")};
  const NpcCatalogEntry* entry = NpcCatalog::byId(intent.npcId);
  if (entry == nullptr) return {rejected(intent, "unknown_npc")};
  if (!present(world, *entry)) return {rejected(intent, "not_present")};
  const HeadlessNpcSnapshot* npc = world.npcs.get(intent.npcId);
  // A missing record is reported like a wrong floor. The record must agree with the catalog's
  // floor as well as with the actor's.
  if (npc == nullptr || npc->floorId != entry->floorId || npc->floorId != a->floorId) {
    return {rejected(intent, "wrong_floor")};
  }
  if (!npcWithinTalkRange(npc->tileX, npc->tileY, a->tileX(), a->tileY())) return {rejected(intent, "out_of_range")};
  // An empty request id is not a repeat, so a client that sends none is served anew each time.
  const bool sameRequest = !intent.requestId.empty() && intent.requestId == a->lastNpcInteractRequestId;
  const double* grant = a->npcInteractGrants.get(intent.npcId);
  // A repeated packet of a request already served changes nothing.
  if (sameRequest && grant != nullptr && *grant > 0) return {accepted(world, *a, intent, *entry)};
  // Reached by a repeat whose grant is no longer there. With a request served at 100.0 seconds,
  // the same id is refused at 107.9 and served as a new one at 108.0. A last time of 0 counts as
  // no earlier request.
  if (sameRequest && a->lastNpcInteractAt > 0 &&
      world.elapsedSeconds - a->lastNpcInteractAt < kDuplicateWindowSeconds) {
    return {rejected(intent, "duplicate_request")};
  }
  // Written only for a served request, so refused repeats do not push the duplicate window further
  // out.
  a->lastNpcInteractRequestId = intent.requestId;
  a->lastNpcInteractAt = world.elapsedSeconds;
  // A new request to an NPC already granted puts the time back to the full 45 seconds; it does not
  // add to it.
  a->npcInteractGrants.insert_or_assign(intent.npcId, kGrantSeconds);
  return {accepted(world, *a, intent, *entry)};
}

std::vector<SimEvent> NpcAuthority::tick(HeadlessDungeonState& world, double seconds) {
  std::vector<SimEvent> events;
  // The negated form also turns away NaN, which would otherwise spread into every timer below.
  if (!(seconds > 0)) return events;
  // The ids are copied first because a step may change the map, which must not happen while it is
  // being walked.
  std::vector<std::string> ids;
  ids.reserve(world.npcs.size());
  world.npcs.forEach([&](const std::string& id, const HeadlessNpcSnapshot&) { ids.push_back(id); });
  for (const std::string& id : ids) {
    HeadlessNpcSnapshot* npc = world.npcs.get(id);
    if (npc == nullptr) continue;
    // Both timers must reach 0 before a step is tried. They run down for absent NPCs as well,
    // ahead of the season check.
    npc->idleSeconds = std::max(0.0, npc->idleSeconds - seconds);
    npc->stepCooldownSeconds = std::max(0.0, npc->stepCooldownSeconds - seconds);
    if (npc->idleSeconds > 0 || npc->stepCooldownSeconds > 0) continue;
    const NpcCatalogEntry* entry = NpcCatalog::byId(id);
    if (entry != nullptr && !present(world, *entry)) continue;
    // The approach tile stays free: players stand there to talk.
    const auto canStep = [&](std::int64_t x, std::int64_t y) {
      // An NPC the catalog does not know has no approach tile to keep free and may take any tile
      // the world allows.
      if (entry != nullptr && x == entry->approachTileX() && y == entry->approachTileY()) return false;
      return world.canNpcWalkTile(npc->floorId, x, y, id);
    };
    // Kept from before the move, since the event must tell which tile the NPC left.
    const std::int64_t fromX = npc->tileX;
    const std::int64_t fromY = npc->tileY;
    const std::optional<TileXY> step = MonsterAiPlanner::pickRoamStep(canStep, TileXY{npc->homeX, npc->homeY},
                                                                     npc->roamRadius, TileXY{fromX, fromY},
                                                                     world.npcWalkRandom());
    // Picking a step moves nothing. The world can still refuse the tile, and that ends in the same
    // short retry as having no step to pick.
    const bool moved = step && world.tryMoveNpcToTile(id, step->x, step->y);
    // The move may have rebuilt the record's place in the map: read it again.
    npc = world.npcs.get(id);
    if (npc == nullptr) continue;
    if (!moved) {
      // Only the idle timer needs setting, as both timers are at 0 whenever this point is reached.
      npc->idleSeconds = kRetrySeconds;
      continue;
    }
    npc->fromTileX = fromX;
    npc->fromTileY = fromY;
    // Raised before the snapshot is built, so the event carries the number of this step and not of
    // the one before.
    ++npc->motionSequence;
    npc->idleSeconds = kStepRestSeconds;
    npc->stepCooldownSeconds = kStepRestSeconds;
    // Starts from the standing snapshot, which holds the new tile, and adds the tile left, the
    // moving flag and the speed.
    NpcSnapshotEvent e = standingSnapshot(world, *npc, entry);
    e.fromTileX = npc->fromTileX;
    e.fromTileY = npc->fromTileY;
    e.moving = true;
    e.speed = npc->speed > 0 ? npc->speed : kWalkSpeed;
    events.emplace_back(std::move(e));
    // The origin tile stays in the record only while the event is built; cleared, the record
    // describes a standing NPC again.
    npc->fromTileX.reset();
    npc->fromTileY.reset();
  }
  // Comes after the walking, so a grant is renewed or charged by where the NPC stands now.
  tickGrants(world, seconds);
  return events;
}

void NpcAuthority::tickGrants(HeadlessDungeonState& world, double seconds) {
  if (!(seconds > 0)) return;
  world.actors.forEach([&](const std::string&, std::unique_ptr<HeadlessActor>& a) {
    if (a->npcInteractGrants.empty()) return;
    // Copied because the loop erases and reassigns entries of the map the ids come from.
    std::vector<std::string> ids;
    ids.reserve(a->npcInteractGrants.size());
    for (const auto& [id, left] : a->npcInteractGrants) ids.push_back(id);
    for (const std::string& id : ids) {
      // An actor in range is not charged for this tick. One that walks off with 45 seconds has 15
      // left after 30 seconds away, and coming back restores the full 45.
      if (actorInRangeOf(world, *a, id)) {
        a->npcInteractGrants.insert_or_assign(id, kGrantSeconds);
        continue;
      }
      // The pointer can be followed untested: the id was read from this map just above, and the
      // loop erases only the entry it is at.
      const double left = *a->npcInteractGrants.get(id) - seconds;
      if (left <= 0) {
        a->npcInteractGrants.erase(id);
      } else {
        a->npcInteractGrants.insert_or_assign(id, left);
      }
    }
  });
}

// An unknown NPC or one on another floor is simply out of range. The floor must be compared here
// because the distance test knows only columns and rows.
bool NpcAuthority::actorInRangeOf(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                  const std::string& npcId) {
  const HeadlessNpcSnapshot* npc = world.npcs.get(npcId);
  return npc != nullptr && npc->floorId == actor.floorId &&
         npcWithinTalkRange(npc->tileX, npc->tileY, actor.tileX(), actor.tileY());
}

// A grant alone is not enough: with 20 seconds left, an actor 4 tiles away is refused, and may use
// the NPC again if it returns before the time is up.
bool NpcAuthority::actorMayUseNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                  const std::string& npcId) {
  const double* grant = actor.npcInteractGrants.get(npcId);
  return grant != nullptr && *grant > 0 && actorInRangeOf(world, actor, npcId);
}

bool NpcAuthority::actorMayUseCapability(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                         NpcCapability capability) {
  // One usable NPC is enough, but the grant and the distance must belong to the same one: a grant
  // from one merchant does not count while standing beside another.
  for (const NpcCatalogEntry* entry : NpcCatalog::withCapability(capability)) {
    if (actorMayUseNpc(world, actor, std::string(entry->id))) return true;
  }
  return false;
}

bool NpcAuthority::actorMayUseVendor(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                     const std::string& vendorId) {
  return vendorId == "ulf" && actorMayUseCapability(world, actor, NpcCapability::shopUlf);
}

std::vector<SimEvent> NpcAuthority::baselineNpcSnapshots(const HeadlessDungeonState& world) {
  std::vector<SimEvent> events;
  world.npcs.forEach([&](const std::string& id, const HeadlessNpcSnapshot& npc) {
    const NpcCatalogEntry* entry = NpcCatalog::byId(id);
    // A record without a catalog entry has no season to fail and is sent.
    if (entry != nullptr && !present(world, *entry)) return;
    events.emplace_back(standingSnapshot(world, npc, entry));
  });
  return events;
}

std::optional<NpcSnapshotEvent> NpcAuthority::standingSnapshotOf(const HeadlessDungeonState& world,
                                                                  const HeadlessNpcSnapshot& npc) {
  const NpcCatalogEntry* entry = NpcCatalog::byId(npc.id);
  if (entry != nullptr && !present(world, *entry)) return std::nullopt;
  return standingSnapshot(world, npc, entry);
}

std::vector<SimEvent> NpcAuthority::interestSnapshotsForActor(const HeadlessDungeonState& world,
                                                              const std::string& actorId) {
  std::vector<SimEvent> events;
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return events;
  world.npcs.forEach([&](const std::string& id, const HeadlessNpcSnapshot& npc) {
    if (npc.floorId != a->floorId) return;
    const NpcCatalogEntry* entry = NpcCatalog::byId(id);
    if (entry != nullptr && !present(world, *entry)) return;
    NpcSnapshotEvent e = standingSnapshot(world, npc, entry);
    // Addressed to the one actor, unlike the baseline snapshots, which leave this field unset.
    e.actorId = actorId;
    events.emplace_back(std::move(e));
  });
  return events;
}

}  // namespace quill::sim
