// Jumps across the world: the one relocation step every jump ends in, the
// landing search that keeps arrivals off occupied tiles, teleport stones,
// ships, respawn and the way home, friend and party teleports, and the
// combat tests that forbid a jump while fighting.
#include <algorithm>
#include <array>

#include "sim/map/floor_ids.h"
#include "sim/map/move_rules.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/plain_sight.h"

namespace quill::sim {
namespace {

// Moves actors across the world and builds the events that report it. Most jumps take the same
// path: look up the actor, ask a rule class for a refusal, find a landing, then hand over to
// _relocateActor, which takes any payment through a callback, writes the new place, syncs
// occupancy and refreshes the instances left and entered. applyRespawn and _stepOffLockedTeleport
// write the position themselves. A friend teleport spans two intents, with the request held in
// friendTeleportRequests until the friend answers.
void worldJumpsAppendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  // Text made of blanks alone has to leave here, since npos is no valid start for substr; past
  // this point a last non-blank character surely exists.
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Works on a copy, so the actor's own list keeps its order of discovery while the events carry a
// sorted one.
std::vector<std::string> sortedIds(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

// ---------------------------------------------------------------------------
// Landing and relocation.

std::optional<TileXY> HeadlessDungeonState::freeLandingNear(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                                            const std::string& actorId, std::int64_t maxRing) const {
  // The jumping actor is excepted from the walk test, so that its own presence does not rule a
  // tile out.
  const WalkQuery query{.exceptActorId = actorId};
  const auto free = [&](std::int64_t tx, std::int64_t ty) { return canWalkTile(floorId, tx, ty, query); };
  if (free(x, y)) return TileXY{x, y};
  if (maxRing < 1) return std::nullopt;
  // Ring 1 as the stone landing scans it: orthogonals first (up, left,
  // right, down), then diagonals.
  std::optional<TileXY> diagonal;
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      if ((dx == 0 && dy == 0) || !free(x + dx, y + dy)) continue;
      // An orthogonal tile ends the scan at once while a diagonal is only remembered, so a free
      // tile to the right wins over a free one at the upper left, although that was seen first.
      if (dx == 0 || dy == 0) return TileXY{x + dx, y + dy};
      if (!diagonal) diagonal = TileXY{x + dx, y + dy};
    }
  }
  if (diagonal) return diagonal;
  for (std::int64_t ring = 2; ring <= maxRing; ++ring) {
    for (std::int64_t dy = -ring; dy <= ring; ++dy) {
      for (std::int64_t dx = -ring; dx <= ring; ++dx) {
        // Skips the inside of the square, which the smaller rings have covered: ring 2 tests 16 of
        // its 25 tiles. From ring 2 on, the first free tile in row order wins, with no preference
        // for orthogonals.
        if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
        if (free(x + dx, y + dy)) return TileXY{x + dx, y + dy};
      }
    }
  }
  return std::nullopt;
}

std::vector<SimEvent> HeadlessDungeonState::_relocateActor(HeadlessActor& actor, std::int64_t floorId, std::int64_t x,
                                                           std::int64_t y, const ArrivalProducer& arrival) {
  std::vector<SimEvent> events;
  // The arena is settled while the actor still stands at its old place, and these events come
  // ahead of all the others. The hook is optional.
  if (settleArenaEscape != nullptr) events = settleArenaEscape(*this, actor.id, floorId, x, y);
  // The callback takes the payment and reports it before the floor changes, so a client reads the
  // reason for the jump before the TravelEvent.
  if (arrival) worldJumpsAppendAll(events, arrival(floorId, x, y));
  WorldInstanceShard* left = _shardForFloor(actor.floorId);
  // The id is kept instead of the pointer and the shard is looked up again further down, so a
  // shard that is gone by then is simply passed over.
  const std::string leftId = left == nullptr ? std::string() : left->id;
  actor.floorId = floorId;
  actor.x = static_cast<double>(x) * kTilePixels;
  actor.y = static_cast<double>(y) * kTilePixels;
  actor.clearStepContact();
  // Comes after floorId, x and y are written: the call gets only the actor's id, so the new place
  // must already be in the actor.
  _reconcileActorOccupancy(actor.id, ActorOccupancySync::teleport);
  events.emplace_back(TravelEvent{actor.id, floorId, x, y, 0.0, {}, {}});
  WorldInstanceShard* entered = _shardForFloor(floorId);
  if (auto cap = _refreshInstanceCapacity(false, entered)) events.emplace_back(std::move(*cap));
  // The instance left behind is refreshed as well, unless the jump stayed inside it; going from
  // one floor to another of the same instance refreshes it once.
  if (!leftId.empty() && (entered == nullptr || entered->id != leftId)) {
    if (const auto* slot = instanceShards.get(leftId)) {
      if (auto cap = _refreshInstanceCapacity(false, slot->get())) events.emplace_back(std::move(*cap));
    }
  }
  const std::string id = actor.id;
  // Must follow the move: before it, the actor would still stand on a floor of the instance that
  // may now be empty.
  worldJumpsAppendAll(events, closeIfInstanceEmpty());
  worldJumpsAppendAll(events, _interestSnapshotsFor(id));
  worldJumpsAppendAll(events, _signEventsAfterPlayerStep(id, floorId, x, y));
  return events;
}

std::vector<SimEvent> HeadlessDungeonState::relocateActorTo(const std::string& actorId, std::int64_t floorId,
                                                            std::int64_t x, std::int64_t y) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return {};
  // Searches up to 8 rings, a square of 17 by 17 tiles, and falls back to the asked tile when none
  // is free, so a known actor is moved in either case.
  const TileXY at = freeLandingNear(floorId, x, y, actorId, 8).value_or(TileXY{x, y});
  return _relocateActor(*a, floorId, at.x, at.y);
}

// Makes no landing search, unlike relocateActorTo: the actor is put on the very tile given,
// whether or not it is free.
std::vector<SimEvent> HeadlessDungeonState::adminTeleportActor(const std::string& actorId, std::int64_t floorId,
                                                               std::int64_t x, std::int64_t y) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return {};
  return _relocateActor(*a, floorId, x, y);
}

std::optional<TeleportStoneStateEvent> HeadlessDungeonState::teleportStoneStateEvent(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return std::nullopt;
  return TeleportStoneStateEvent{a->id, sortedIds(a->discoveredTeleportStoneIds)};
}

// ---------------------------------------------------------------------------
// Places and combat.

RespawnDestination HeadlessDungeonState::homeOf(const HeadlessActor& actor) const {
  // Home follows from the actor's story flags, so it can differ between actors and change as the
  // story goes on.
  return RespawnDestinationAuthority::home([&](std::string_view flag) { return actor.storyFlag(flag); });
}

const Land* HeadlessDungeonState::landForFloor(std::int64_t floorId) const {
  if (const Land* land = Lands::landOf(floorId)) return land;
  // A floor that no land claims takes the land of the floor its instance is entered from, so rules
  // about lands hold inside a dungeon too. A floor with neither gives null, which callers hand on
  // to the rule checks.
  if (const WorldInstanceShard* s = _shardForFloor(floorId)) return Lands::landOf(s->state.cityFloorId);
  return nullptr;
}

bool HeadlessDungeonState::monsterTargetsActor(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  // A dead or unknown actor counts as not targeted, even if some monster still holds its id.
  if (actorId.empty() || a == nullptr || a->hp <= 0) return false;
  bool targeted = false;
  monsters.forEach([&](const std::int64_t&, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    // The callback cannot stop the walk, so once the flag is set the remaining visits do nothing.
    if (!targeted && m->alive && m->hp > 0 && m->floorId == a->floorId && m->targetActorId == actorId) targeted = true;
  });
  if (targeted) return true;
  // A shot still in flight holds its target in the fight even after the
  // shooter turned to someone else: no jump away from the arrow.
  for (const PendingMonsterRangedImpact& p : pendingMonsterRangedImpacts) {
    if (p.targetActorId != actorId) continue;
    const HeadlessMonsterSnapshot* m = monster(p.entityId);
    // The shot counts only while its shooter lives and is on the actor's floor; a dead shooter's
    // arrow no longer forbids the jump.
    if (m != nullptr && m->alive && m->hp > 0 && m->floorId == a->floorId) return true;
  }
  return false;
}

bool HeadlessDungeonState::_stepOffLockedTeleport(HeadlessActor& actor) {
  // False has two meanings: the tile was not locked for this actor, or no free tile was found.
  // True means the actor was moved.
  if (!lockedTeleportLevelAt(actor, actor.floorId, actor.tileX(), actor.tileY())) return false;
  static constexpr std::array<std::array<std::int64_t, 2>, 8> kOffsets{
      {{0, 1}, {1, 0}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};
  const WalkQuery query{.allowStairs = false, .exceptActorId = actor.id};
  const std::int64_t fromX = actor.tileX();
  const std::int64_t fromY = actor.tileY();
  // Tries all eight directions at distance 1, then 2, then 3, at most 24 tiles on straight and
  // diagonal lines. A tile two to the right and one down is not tried.
  for (std::int64_t distance = 1; distance <= 3; ++distance) {
    for (const auto& [dx, dy] : kOffsets) {
      const std::int64_t x = fromX + dx * distance;
      const std::int64_t y = fromY + dy * distance;
      // Stairs and instance entries are ruled out, as the actor would otherwise be moved off one
      // way out of the floor and onto another.
      if (!canWalkTile(actor.floorId, x, y, query) || instanceEntryClassAt(actor.floorId, x, y)) continue;
      actor.x = static_cast<double>(x) * kTilePixels;
      actor.y = static_cast<double>(y) * kTilePixels;
      return true;
    }
  }
  return false;
}

// One of three signs is enough: a running combat timer, the engaged flag, or a living monster on
// the same floor that aims or has shot at the actor.
bool HeadlessDungeonState::_actorEngagedWithMonsters(const HeadlessActor& actor) const {
  return actor.combatStatusSeconds > 0 || actor.engagedWithMonsters || monsterTargetsActor(actor.id);
}

// Adds the fight timer to the monster test. Ships ask this combined question; teleport stones and
// friend jumps hand the two parts to their rules separately, so a change here does not reach them.
bool HeadlessDungeonState::actorInCombat(const HeadlessActor& actor) const {
  return actor.fightStatusSeconds > 0 || _actorEngagedWithMonsters(actor);
}

// ---------------------------------------------------------------------------
// Teleport stones. Refusals are silent.

std::vector<SimEvent> HeadlessDungeonState::applyActivateTeleportStone(const ActivateTeleportStoneIntent& intent) {
  HeadlessActor* a = actorState(intent.actorId);
  const TeleportStone* stone = TeleportStoneCatalog::byId(intent.stoneId);
  if (a == nullptr || stone == nullptr) return {};
  if (!TeleportStoneAuthority::canActivate(a->floorId, a->id, a->tileX(), a->tileY(), intent.actorId, *stone))
    return {};
  auto& known = a->discoveredTeleportStoneIds;
  // A known stone is not stored twice, but the full state is still sent, so activating it again
  // brings a client's list up to date.
  if (std::find(known.begin(), known.end(), stone->id) != known.end()) {
    return {SimEvent(TeleportStoneStateEvent{a->id, sortedIds(known)})};
  }
  known.push_back(stone->id);
  // Sorted after the new stone is stored, so both events already include it.
  const std::vector<std::string> sorted = sortedIds(known);
  return {SimEvent(TeleportStoneDiscoveredEvent{a->id, stone->id, sorted}),
          SimEvent(TeleportStoneStateEvent{a->id, sorted})};
}

std::vector<SimEvent> HeadlessDungeonState::applyRequestTeleportStoneState(
    const RequestTeleportStoneStateIntent& intent) {
  const HeadlessActor* a = actorState(intent.actorId);
  if (a == nullptr) return {};
  return {SimEvent(TeleportStoneStateEvent{a->id, sortedIds(a->discoveredTeleportStoneIds)})};
}

std::vector<SimEvent> HeadlessDungeonState::applyWarpTeleportStone(const WarpTeleportStoneIntent& intent) {
  HeadlessActor* a = actorState(intent.actorId);
  const TeleportStone* stone = TeleportStoneCatalog::byId(intent.stoneId);
  if (a == nullptr || stone == nullptr) return {};
  // landForFloor judges a hero inside an instance by the land of its entry floor, so a dungeon
  // does not count as a place outside all lands.
  if (!TeleportStoneAuthority::canWarp(a->hp > 0, a->gold, a->id, landForFloor(a->floorId),
                                       _actorEngagedWithMonsters(*a), a->discoveredTeleportStoneIds,
                                       a->fightStatusSeconds > 0, intent.actorId, *stone)) {
    return {};
  }
  // Beside the stone, where the player sees the hero arrive: the stone is
  // drawn over its own tile and the one behind it, so a hero put there
  // would stand inside it.
  const auto landing = visibleLandingNear(*this, stone->floorId, stone->x, stone->y, a->id, 1);
  // The landing is settled before any gold is taken, so a stone with no room beside it costs
  // nothing.
  if (!landing) return {};
  const TeleportStone paid = *stone;
  return _relocateActor(*a, paid.floorId, landing->x, landing->y, [&](std::int64_t f, std::int64_t x, std::int64_t y) {
    // Runs inside _relocateActor, when nothing can refuse the jump any more. The event carries the
    // balance after payment: 120 gold and a price of 50 report 50 paid and 70 left.
    a->gold -= paid.goldPrice;
    return std::vector<SimEvent>{SimEvent(TeleportStoneWarpEvent{a->id, paid.id, paid.goldPrice, a->gold, f, x, y})};
  });
}

// ---------------------------------------------------------------------------
// Ships.

std::vector<SimEvent> HeadlessDungeonState::applySailShip(const SailShipIntent& intent) {
  HeadlessActor* found = actorState(intent.actorId);
  if (found == nullptr) return {};
  HeadlessActor& a = *found;
  // Ships answer a refusal with a reason, unlike the stones; only an unknown actor gets no answer.
  const auto reject = [&](std::string reason) {
    return std::vector<SimEvent>{SimEvent(ShipVoyageRejectedEvent{a.id, intent.landId, std::move(reason)})};
  };
  // A dead actor gets the same reason as one who stands away from the captain. This test comes
  // before the land is looked up, so an unknown land is reported only to someone at the captain.
  if (a.hp <= 0 || !_ports->actorMayUseShipCaptain(*this, a)) return reject("not_at_captain");
  const ShipPort* port = ShipTravel::portFor(intent.landId);
  if (port == nullptr) return reject("unknown_land");
  if (auto reason = ShipTravel::rejectionFor(
          landForFloor(a.floorId), a.gold, [&](std::string_view flag) { return a.storyFlag(flag); }, *port,
          actorInCombat(a))) {
    return reject(std::move(*reason));
  }
  // The port tile and its eight neighbours are tried. If none is free the voyage is refused with
  // the fare still in the purse, since it is taken only in the callback below.
  const auto landing = freeLandingNear(port->floorId(), port->x, port->y, a.id, 1);
  if (!landing) return reject("no_landing");
  const std::string landId = port->landId;
  return _relocateActor(
      a, port->floorId(), landing->x, landing->y, [&](std::int64_t f, std::int64_t x, std::int64_t y) {
        a.gold -= ShipTravel::kFare;
        logInfo("ship voyage actor=" + a.id + " land=" + landId + " to=" + std::to_string(f) + ":" + std::to_string(x) +
                "," + std::to_string(y));
        return std::vector<SimEvent>{SimEvent(ShipVoyageEvent{a.id, landId, ShipTravel::kFare, a.gold, f, x, y})};
      });
}

// ---------------------------------------------------------------------------
// Respawn and the way home.

std::vector<SimEvent> HeadlessDungeonState::applyRespawn(const RespawnIntent& intent) {
  HeadlessActor* a = actorState(intent.actorId);
  if (a == nullptr || a->hp > 0) return {};
  const RespawnDestination home = homeOf(*a);
  std::vector<SimEvent> events;
  // A match player who asks to respawn leaves the arena: the defeat revives
  // the whole team at the city exit, so nothing is left to respawn.
  if (settleArenaEscape != nullptr) {
    events = settleArenaEscape(*this, a->id, home.floorId, home.x, home.y);
    // Settling the arena may already have revived the actor; going on would place and heal it a
    // second time.
    if (a->hp > 0) return events;
  }
  if (clearCorpseStatus != nullptr) clearCorpseStatus(*a, *this);
  a->revivalSeconds = 0;
  a->fightStatusSeconds = 0;
  // Sent even when the timer already stood at zero, so the client ends its fight status in either
  // case.
  events.emplace_back(FightStatusEvent{a->id, 0.0});
  a->hp = a->maxHp;
  a->mana = a->maxMana;
  // Risen where one can be seen: not behind the home stone or a townsperson.
  const TileXY at = arrivalInPlainSight(*this, home.floorId, home.x, home.y, a->id);
  // Does by hand what _relocateActor does for jumps, with the respawn kind of sync, an
  // ActorRevivedEvent in place of the TravelEvent, and no sign events. As there, the place is
  // written before occupancy is synced.
  a->floorId = home.floorId;
  a->x = static_cast<double>(at.x) * kTilePixels;
  a->y = static_cast<double>(at.y) * kTilePixels;
  a->clearStepContact();
  _reconcileActorOccupancy(a->id, ActorOccupancySync::respawn);
  events.emplace_back(ActorRevivedEvent{a->id, a->hp, a->maxHp, a->mana, a->maxMana, home.floorId, at.x, at.y});
  const std::string id = a->id;
  // Keeps the order of _relocateActor: capacity is reported first, then an empty instance is
  // closed, and the monsters in view at the new place come last.
  if (auto cap = _refreshInstanceCapacity()) events.emplace_back(std::move(*cap));
  worldJumpsAppendAll(events, closeIfInstanceEmpty());
  worldJumpsAppendAll(events, _interestSnapshotsFor(id));
  return events;
}

std::vector<SimEvent> HeadlessDungeonState::applyTeleportToRespawn(const TeleportToRespawnIntent& intent) {
  HeadlessActor* a = actorState(intent.actorId);
  if (a == nullptr) return {};
  // The dead are handed to applyRespawn, which heals them and picks its own landing; the living
  // keep their hp and mana and are only moved.
  if (a->hp < 1) return applyRespawn(RespawnIntent{intent.actorId});
  // The goal depends on the land the actor stands in as well as on its home, so it need not be the
  // home point itself.
  const RespawnDestination dest = RespawnDestinationAuthority::teleportReturn(landForFloor(a->floorId), homeOf(*a));
  // As in relocateActorTo, the exact tile is used when no free one is found within 8 rings, so
  // crowding cannot stop the way home.
  const TileXY at = freeLandingNear(dest.floorId, dest.x, dest.y, a->id, 8).value_or(TileXY{dest.x, dest.y});
  std::vector<SimEvent> events = _relocateActor(*a, dest.floorId, at.x, at.y);
  // The way home reads no signs at the landing.
  std::erase_if(events, [](const SimEvent& e) { return e.as<SignReadEvent>() != nullptr; });
  return events;
}

// ---------------------------------------------------------------------------
// Friend and party teleports.

namespace {

// The outcome of planning one jump, before anyone moves. A set reason means refusal, and targetId
// may be set beside it. Without a reason, target, floor and landing are all set, which the callers
// rely on when they read the landing.
struct JumpPlan {
  std::optional<std::string> targetId;
  std::string name;
  std::optional<TileXY> landing;
  std::int64_t floorId = 0;
  std::optional<std::string> reason;
};

}  // namespace

static JumpPlan planJumpTo(const HeadlessDungeonState& w, const HeadlessActor& requester, const HeadlessActor& target,
                           const std::string& fallbackName) {
  JumpPlan plan;
  plan.targetId = target.id;
  // A target whose name is blank is shown under the name the caller supplied, which is empty when
  // the caller had none either.
  plan.name = trimmed(target.name).empty() ? fallbackName : trimmed(target.name);
  FriendTeleportContext c;
  c.requesterAlive = requester.hp > 0;
  c.requesterEngaged = w._actorEngagedWithMonsters(requester);
  c.requesterFightStatus = requester.fightStatusSeconds > 0;
  c.requesterLand = w.landForFloor(requester.floorId);
  c.friendAlive = target.hp > 0;
  c.friendFightStatus = target.fightStatusSeconds > 0;
  c.friendEngaged = w._actorEngagedWithMonsters(target);
  c.friendLand = w.landForFloor(target.floorId);
  // Either sign is enough: a floor whose id is of the instance kind counts even when no open shard
  // holds it.
  c.friendInInstance = w._shardForFloor(target.floorId) != nullptr || isInstanceFloorId(target.floorId);
  c.friendInHiddenPocket = w.hiddenPocketAt(target.floorId, target.tileX(), target.tileY()) != nullptr;
  c.friendInArena = w.ports().inArenaMatch(w, target.id);
  c.friendOnEventFloor = target.floorId == 104;
  plan.reason = FriendTeleport::rejectionFor(c);
  if (plan.reason) return plan;
  // Beside the friend, never on the friend: the arrival takes a free tile.
  plan.floorId = target.floorId;
  // A ring of 1 keeps the arrival next to the target. Only the requester is excepted from the walk
  // test, so the target's own tile counts as taken.
  plan.landing = w.freeLandingNear(target.floorId, target.tileX(), target.tileY(), requester.id, 1);
  if (!plan.landing) plan.reason = "no_landing";
  return plan;
}

static JumpPlan planFriendJump(const HeadlessDungeonState& w, WorldPorts& ports, const HeadlessActor& requester,
                               const std::string& friendId, const std::string& friendName) {
  const std::string name = trimmed(friendName);
  JumpPlan plan;
  plan.name = name;
  FriendPresence presence;
  // The port's answer is final when it gives one. Only without it is the friend looked up by name
  // among the actors of this world, with offline as the result if no name matches.
  if (auto p = ports.friendPresenceFor(requester.id, friendId)) {
    presence = *p;
  } else {
    const std::string wanted = FriendTeleport::normalisedName(name);
    presence.status = FriendPresenceStatus::offline;
    // An empty name is not searched for, since it would match an actor whose own name normalises
    // to nothing.
    if (!wanted.empty()) {
      w.actors.forEach([&](const std::string& id, const std::unique_ptr<HeadlessActor>& a) {
        // Once a match is stored the remaining actors are passed over, so the first of two equal
        // names wins. The requester and virtual players cannot match.
        if (presence.actorId || id == requester.id || w.virtualPlayerIds.contains(id)) return;
        if (FriendTeleport::normalisedName(a->name) == wanted) {
          presence.status = FriendPresenceStatus::online;
          presence.actorId = id;
        }
      });
    }
  }
  switch (presence.status) {
    case FriendPresenceStatus::notFriends:
      plan.reason = "not_friends";
      return plan;
    case FriendPresenceStatus::offline:
      plan.reason = "friend_offline";
      return plan;
    case FriendPresenceStatus::otherWorld:
      plan.reason = "friend_other_world";
      return plan;
    case FriendPresenceStatus::online:
      break;
  }
  const HeadlessActor* target = presence.actorId ? w.actorState(*presence.actorId) : nullptr;
  // Being online is not enough: without an actor id, or with an id this world does not hold, the
  // friend is reported as offline.
  if (target == nullptr) {
    plan.reason = "friend_offline";
    return plan;
  }
  // Only the port can lead here, as the search by name skips the requester.
  if (target->id == requester.id) {
    plan.targetId = target->id;
    plan.reason = "self";
    return plan;
  }
  return planJumpTo(w, requester, *target, name);
}

std::vector<SimEvent> HeadlessDungeonState::applyTeleportToFriend(const TeleportToFriendIntent& intent) {
  HeadlessActor* a = actorState(intent.actorId);
  if (a == nullptr) return {};
  // Nobody moves yet. The plan serves to refuse a hopeless request early, and its landing is not
  // kept, because it is worked out again when the friend accepts.
  const JumpPlan plan = planFriendJump(*this, *_ports, *a, intent.friendId, intent.friendName);
  const HeadlessActor* target = plan.targetId ? actorState(*plan.targetId) : nullptr;
  if (plan.reason || target == nullptr) {
    return {SimEvent(
        FriendTeleportRejectedEvent{a->id, intent.friendId, plan.name, plan.reason.value_or("friend_offline")})};
  }
  // Stored with the target's and the requester's ids, the pair by which applyRespondFriendTeleport
  // takes the request back.
  friendTeleportRequests.open(clock().now(), target->id, intent.friendId, a->id);
  const std::string fromName = trimmed(a->name).empty() ? "Adventurer" : trimmed(a->name);
  return {SimEvent(FriendTeleportRequestSentEvent{a->id, plan.name, 0}),
          SimEvent(FriendTeleportRequestedEvent{a->id, fromName, target->id, FriendTeleport::kRequestSeconds})};
}

std::vector<SimEvent> HeadlessDungeonState::applyRespondFriendTeleport(const RespondFriendTeleportIntent& intent) {
  HeadlessActor* responder = actorState(intent.actorId);
  if (responder == nullptr) return {};
  auto taken = friendTeleportRequests.take(clock().now(), responder->id, intent.requesterActorId);
  // The result is either the request or a reason why there is none. That reason goes to the
  // responder, while the refusals further down go to the requester.
  if (const auto* reason = std::get_if<std::string>(&taken)) {
    return {SimEvent(FriendTeleportRejectedEvent{responder->id, "", "", *reason})};
  }
  const FriendTeleportRequest request = std::get<FriendTeleportRequest>(taken);
  HeadlessActor* requester = actorState(request.requesterActorId);
  if (requester == nullptr) return {};
  const std::string responderName = trimmed(responder->name);
  if (!intent.accept) return {SimEvent(FriendTeleportDeclinedEvent{requester->id, responderName})};
  // Since the request, either side may have moved, died or begun a fight, so the whole plan is
  // made again, from the requester's side and with the responder's present name.
  const JumpPlan plan = planFriendJump(*this, *_ports, *requester, request.friendId, responderName);
  // The plan must still lead to the one who accepted. If the friend id or the name now leads to
  // another actor, the jump is refused instead of taking the requester to someone who never
  // agreed.
  if (plan.reason || !plan.targetId || *plan.targetId != responder->id || !plan.landing) {
    return {SimEvent(FriendTeleportRejectedEvent{requester->id, request.friendId, plan.name,
                                                 plan.reason.value_or("friend_offline")})};
  }
  const std::string friendId = responder->id;
  const std::string friendName = plan.name;
  // The requester is the one who moves; the responder only lends the place and the name.
  return _relocateActor(
      *requester, plan.floorId, plan.landing->x, plan.landing->y, [&](std::int64_t f, std::int64_t x, std::int64_t y) {
        return std::vector<SimEvent>{
            SimEvent(FriendTeleportEvent{requester->id, friendId, friendName, 0, requester->gold, f, x, y})};
      });
}

// A party member is reached in one step, with no request to accept: being in the same party takes
// the place of consent. The other rules are those of the friend jump, as both go through
// planJumpTo.
std::vector<SimEvent> HeadlessDungeonState::applyTeleportToPartyMember(const TeleportToPartyMemberIntent& intent) {
  HeadlessActor* a = actorState(intent.actorId);
  if (a == nullptr) return {};
  const HeadlessActor* member = actorState(intent.memberActorId);
  // Read before the checks because every refusal carries the name; it is empty when the member is
  // not in this world.
  const std::string memberName = member == nullptr ? std::string() : trimmed(member->name);
  const auto reject = [&](std::string reason) {
    return std::vector<SimEvent>{
        SimEvent(FriendTeleportRejectedEvent{a->id, intent.memberActorId, memberName, std::move(reason)})};
  };
  if (intent.memberActorId == a->id) return reject("self");
  const std::vector<std::string> party = _ports->partyMemberIdsFor(*this, a->id);
  // Membership is tested before presence, so an id from outside the party gets the same answer
  // whether or not that actor is in the world.
  if (std::find(party.begin(), party.end(), intent.memberActorId) == party.end()) return reject("not_in_party");
  if (member == nullptr) return reject("friend_offline");
  const JumpPlan plan = planJumpTo(*this, *a, *member, memberName);
  if (plan.reason) return reject(*plan.reason);
  const std::string friendId = member->id;
  const std::string friendName = plan.name;
  // With no reason set, planJumpTo has found a landing, so it is read here without a further test.
  return _relocateActor(
      *a, plan.floorId, plan.landing->x, plan.landing->y, [&](std::int64_t f, std::int64_t x, std::int64_t y) {
        return std::vector<SimEvent>{SimEvent(FriendTeleportEvent{a->id, friendId, friendName, 0, a->gold, f, x, y})};
      });
}

}  // namespace quill::sim
