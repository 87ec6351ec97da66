/*
 * Handles the two kinds of altar that take items from an actor's bag: one summons a boss beside
 * itself, the other moves the actor to another place. Both gather an OfferAltairFacts snapshot and
 * pass it to consumeConfiguredItem, which only decides and returns the bag as it would look
 * afterwards. The apply functions write that bag back once every check has passed, then change the
 * world and build the events. A refusal after the actor and altar are found therefore costs no
 * items and travels back as a reason text.
 */
#include "sim/items/altar_authority.h"

#include <algorithm>
#include <map>

#include "imports/creature_balance.h"
#include "sim/items/boss_chest_authority.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/loot_authority.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/hidden_pockets.h"

namespace quill::sim {
namespace {

constexpr std::size_t kMaxAskedItems = 25;

bool offerTileGid(std::int32_t gid) {
  return gid == 6114 || gid == 13063;
}
bool summonTileGid(std::int32_t gid) {
  return gid == 6115 || gid == 13062;
}

OfferAltairDecision refuse(OfferAltairCode code) {
  return {code, {}};
}

template <class A>
const A* altarAt(const IndexedOrderedMap<std::int64_t, std::vector<A>>& byFloor, std::int64_t floorId, std::int64_t x,
                 std::int64_t y) {
  // The first altar on the exact tile wins. The pointer leads into the world's own list, so it is
  // good only while that list stays unchanged.
  const std::vector<A>* list = byFloor.get(floorId);
  if (list == nullptr) return nullptr;
  for (const A& a : *list) {
    if (a.x == x && a.y == y) return &a;
  }
  return nullptr;
}

OfferAltairFacts factsFor(const HeadlessActor& a, const std::string& intentActorId,
                          const std::vector<std::int64_t>& indices) {
  // The bag is copied, so the decision works on a snapshot. The altar tile and destination fields
  // are not set here; the callers fill in those they need.
  OfferAltairFacts f;
  f.actorHp = a.hp;
  f.actorId = a.id;
  f.actorTileX = a.tileX();
  f.actorTileY = a.tileY();
  f.inFight = a.hasFightStatus();
  f.intentActorId = intentActorId;
  f.inventory = a.inventory;
  f.selectedIndices = indices;
  return f;
}

}  // namespace

const char* offerAltairCodeName(OfferAltairCode code) noexcept {
  // The enum value is the index, so this list must keep the order of OfferAltairCode, and a new
  // code needs its name at the same place.
  static constexpr const char* kNames[] = {"ok",
                                           "noAltar",
                                           "wrongActor",
                                           "dead",
                                           "notAltarTile",
                                           "notAdjacent",
                                           "inCombat",
                                           "wrongItem",
                                           "missingKey",
                                           "badIndex",
                                           "destinationClosed",
                                           "pocketFull",
                                           "destinationBlocked"};
  return kNames[static_cast<std::size_t>(code)];
}

OfferAltairDecision OfferAltairAuthority::consumeConfiguredItem(const OfferAltairFacts& f, std::int64_t altarX,
                                                                std::int64_t altarY,
                                                                const std::vector<std::int64_t>& itemIds,
                                                                const std::vector<std::int64_t>& keyItemIds) {
  // The order of the checks decides which reason is reported when several fail: a dead actor far
  // from the altar gets dead, not notAdjacent.
  if (f.intentActorId != f.actorId) return refuse(OfferAltairCode::wrongActor);
  if (f.actorHp < 1) return refuse(OfferAltairCode::dead);
  if (!f.isAltarTile) return refuse(OfferAltairCode::notAltarTile);
  // Diagonal steps count as one, so the altar's own tile and the eight around it are near enough.
  if (LootAuthority::chebyshevTiles(f.actorTileX, f.actorTileY, altarX, altarY) > 1) {
    return refuse(OfferAltairCode::notAdjacent);
  }
  if (f.inFight) return refuse(OfferAltairCode::inCombat);
  // One index is needed for each asked item, with a stack selected repeatedly if it pays for
  // several. An altar may ask for keys alone, in which case the selection must be empty.
  if ((itemIds.empty() && keyItemIds.empty()) || itemIds.size() > kMaxAskedItems ||
      f.selectedIndices.size() != itemIds.size() ||
      std::any_of(itemIds.begin(), itemIds.end(), [](std::int64_t id) { return id < 1; })) {
    return refuse(OfferAltairCode::wrongItem);
  }
  // Keys are only looked for, not taken: unless a key is also an asked item, it stays in the bag.
  for (const std::int64_t key : keyItemIds) {
    const bool held =
        key >= 1 && std::any_of(f.inventory.begin(), f.inventory.end(),
                                [&](const HeadlessInventoryEntry& e) { return e.itemClassId == key && e.count > 0; });
    if (!held) return refuse(OfferAltairCode::missingKey);
  }
  const auto size = static_cast<std::int64_t>(f.inventory.size());
  // All indices are checked first, because the next loop uses them to read the bag.
  for (const std::int64_t index : f.selectedIndices) {
    if (index < 0 || index >= size) return refuse(OfferAltairCode::badIndex);
  }
  // Matches the selection against the asked items in any order. If 7, 7 and 8 are asked, row 0
  // holds two of 7 and row 3 one of 8, then the indices 0, 0, 3 pass. With only one 7 in row 0,
  // its second selection exceeds the count and gives wrongItem. The sizes are equal and each pass
  // strikes one item off, so nothing is left unmatched at the end.
  std::vector<std::int64_t> unmatched = itemIds;
  std::map<std::int64_t, std::int64_t> timesSelected;
  for (const std::int64_t index : f.selectedIndices) {
    const HeadlessInventoryEntry& e = f.inventory[static_cast<std::size_t>(index)];
    const auto asked = std::find(unmatched.begin(), unmatched.end(), e.itemClassId);
    if (asked == unmatched.end() || e.count < 1 || ++timesSelected[index] > e.count) {
      return refuse(OfferAltairCode::wrongItem);
    }
    unmatched.erase(asked);
  }
  std::vector<HeadlessInventoryEntry> after = f.inventory;
  // Counts are lowered by index before empty rows are erased, since erasing first would shift the
  // rows the indices point to.
  for (const auto& [index, times] : timesSelected) after[static_cast<std::size_t>(index)].count -= times;
  std::erase_if(after, [](const HeadlessInventoryEntry& e) { return e.count <= 0; });
  return {OfferAltairCode::ok, std::move(after)};
}

OfferAltairDecision OfferAltairAuthority::evaluate(const OfferAltairFacts& f, const OfferAltair* altar) {
  if (altar == nullptr) return refuse(OfferAltairCode::noAltar);
  // The offering is judged before the destination, so a wrong item is reported even when the
  // destination is closed. The later refusals return an empty bag in place of the one worked out
  // here.
  OfferAltairDecision d = consumeConfiguredItem(f, altar->x, altar->y, altar->itemIds, altar->keyItemIds);
  if (d.code != OfferAltairCode::ok) return d;
  if (!f.destinationOpen) return refuse(OfferAltairCode::destinationClosed);
  if (!f.pocketRoom) return refuse(OfferAltairCode::pocketFull);
  if (!f.destinationWalkable) return refuse(OfferAltairCode::destinationBlocked);
  return d;
}

std::vector<SimEvent> SummonAltairAuthority::apply(const SummonAltairIntent& intent, HeadlessDungeonState& world,
                                                   const SummonAltair* altar, bool isAltarTile) {
  HeadlessActor* a = world.actorState(intent.actorId);
  // A missing actor or altar gives no event at all; later failures answer with a result event.
  if (a == nullptr || altar == nullptr) return {};
  const auto fail = [&](const char* reason) {
    return std::vector<SimEvent>{SimEvent(SummonAltairResultEvent{a->id, false, reason, std::nullopt, std::nullopt})};
  };
  const CreatureBalanceEntry* creature = CreatureBalanceData::entryFor(altar->creatureId);
  if (creature == nullptr) return fail("invalidCreature");
  OfferAltairFacts facts = factsFor(*a, intent.actorId, intent.inventoryIndices);
  facts.isAltarTile = isAltarTile;
  // No keys are passed, so a summoning altar with an empty item list is refused as wrongItem.
  OfferAltairDecision d = OfferAltairAuthority::consumeConfiguredItem(facts, altar->x, altar->y, altar->itemIds, {});
  if (d.code != OfferAltairCode::ok) return fail(offerAltairCodeName(d.code));
  // The eight neighbours are tried in this fixed order, starting at (0, -1), and the first
  // walkable one is taken. The altar's own tile is not tried.
  static constexpr std::int64_t kAround[][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  std::optional<TileXY> spawnAt;
  for (const auto& o : kAround) {
    if (world.canMonsterWalkTile(a->floorId, altar->x + o[0], altar->y + o[1])) {
      spawnAt = TileXY{altar->x + o[0], altar->y + o[1]};
      break;
    }
  }
  if (!spawnAt) return fail("spawnBlocked");

  // The items go only now, after a spawn tile was found, so a blocked altar costs nothing.
  a->inventory = std::move(d.inventoryAfter);
  // Built like every other spawn, so the boss strikes, walks, resists and
  // rewards by its catalog row and treats the tile it rose on as its home.
  HeadlessMonsterSnapshot m =
      HeadlessDungeonState::monsterFromBalance(altar->creatureId, a->floorId, spawnAt->x, spawnAt->y);
  // A balance row with 0 or less health still gives a living boss, and maxHp follows so that it
  // starts at full health.
  m.hp = std::max<std::int64_t>(1, m.hp);
  m.maxHp = m.hp;
  // This reference is read until the last event is built, so nothing in between may remove or move
  // the stored monster.
  const HeadlessMonsterSnapshot& spawned = world.spawnMonster(std::move(m));
  world.bossEntityIds.insert(spawned.entityId);
  // Keeps the summoner and the price under the boss's entity id, replacing an older record under
  // the same id.
  world.bossSummons.insert_or_assign(spawned.entityId, BossSummonRecord{a->id, altar->itemIds});

  std::vector<SimEvent> events;
  // A private summons skips the public line and the notices, but the events after this block are
  // still sent.
  if (!intent.private_) {
    const std::string place = altar->summonPlace ? *altar->summonPlace : std::string("the deep");
    events.emplace_back(
        BossSummonedEvent{altar->creatureId, a->floorId, BossLootRules::summonLine(creature->displayName, place)});
    // Makes one notice for each actor on the floor, addressed by actor id.
    if (altar->announceToLand) {
      for (const ActorSnapshot& other : world.actorsOnFloor(a->floorId)) {
        events.emplace_back(
            LandSummonNoticeEvent{other.actorId, altar->creatureId, creature->displayName + " has been summoned"});
      }
    }
  }
  events.emplace_back(equipmentChangedEventFor(a->id, *a));
  events.emplace_back(HeadlessDungeonState::_entitySnapshotEvent(spawned));
  events.emplace_back(SummonAltairResultEvent{a->id, true, std::nullopt, spawned.entityId, altar->creatureId});
  return events;
}

std::vector<SimEvent> applySummonAltair(HeadlessDungeonState& world, const SummonAltairIntent& intent) {
  const HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  // The altar is looked up on the actor's own floor, so the request can name only a tile there.
  // The record and the map tile are checked separately, and a summons needs both.
  const SummonAltair* altar = altarAt(world.summonAltairsByFloor, a->floorId, intent.tileX, intent.tileY);
  const bool tile = summonTileGid(world.authority.summonAltairGidAt(a->floorId, intent.tileX, intent.tileY));
  return SummonAltairAuthority::apply(intent, world, altar, tile);
}

namespace {

// A floor of another instance is open while it has room; the actor's own
// floor, static floors and the instance it stands in always are.
bool offerDestinationOpen(const HeadlessDungeonState& world, const HeadlessActor& actor, std::int64_t floorId) {
  if (floorId == actor.floorId) return true;
  // Floors without an instance count as open, and so does a move within the instance the actor is
  // already in, since it adds nobody there.
  const WorldInstanceShard* shard = world._shardForFloor(floorId);
  if (shard == nullptr || shard->ownsFloor(actor.floorId)) return true;
  // The newcomer must still fit: with a capacity of 5, four players leave it open and five close
  // it.
  return world._playerCountOn(*shard) < shard->state.maxCapacity;
}

}  // namespace

std::vector<SimEvent> applyOfferAltair(HeadlessDungeonState& world, const OfferAltairIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  // A missing altar is not an early return here: the facts below guard against null, and evaluate
  // then answers noAltar.
  const OfferAltair* altar = altarAt(world.offerAltairsByFloor, a->floorId, intent.tileX, intent.tileY);
  OfferAltairFacts facts = factsFor(*a, intent.actorId, intent.inventoryIndices);
  facts.isAltarTile = offerTileGid(world.authority.offerAltairGidAt(a->floorId, intent.tileX, intent.tileY));
  // The floor must exist before its tile is asked about. The actor is left out of the test, so it
  // does not block its own arrival.
  facts.destinationWalkable =
      altar != nullptr && world.authorityHasFloor(altar->toFloor) &&
      world.canWalkTile(altar->toFloor, altar->toX, altar->toY, WalkQuery{.exceptActorId = a->id});
  const HiddenPocket* pocket =
      altar != nullptr && altar->pocketId ? world.hiddenPocketById(altar->toFloor, *altar->pocketId) : nullptr;
  // An altar that names a pocket which cannot be found counts as closed, so nobody is moved there
  // without a visit being started.
  facts.destinationOpen =
      altar != nullptr && (!altar->pocketId || pocket != nullptr) && offerDestinationOpen(world, *a, altar->toFloor);
  // Without a pocket there is no room limit to check.
  facts.pocketRoom = pocket == nullptr || HiddenPocketAuthority::hasRoomFor(world, *pocket, a->id);
  const OfferAltairDecision d = OfferAltairAuthority::evaluate(facts, altar);
  if (d.code != OfferAltairCode::ok) {
    return {SimEvent(OfferAltairResultEvent{a->id, false, offerAltairCodeName(d.code), 0, 0, 0})};
  }
  a->inventory = d.inventoryAfter;
  a->floorId = altar->toFloor;
  // Positions are tile numbers times 16, so tile 5 becomes 80.
  a->x = static_cast<double>(altar->toX) * 16.0;
  a->y = static_cast<double>(altar->toY) * 16.0;
  a->clearStepContact();
  // This call gets only the actor's id and the kind of move, so the new floor and position must be
  // written before it.
  world._reconcileActorOccupancy(a->id, ActorOccupancySync::teleport);
  std::vector<SimEvent> events;
  // The changed bag is reported first, then the travel, then the result. Events that depend on the
  // place of arrival follow after these.
  events.emplace_back(equipmentChangedEventFor(a->id, *a));
  TravelEvent travel;
  travel.actorId = a->id;
  travel.floorId = altar->toFloor;
  travel.toX = altar->toX;
  travel.toY = altar->toY;
  events.emplace_back(std::move(travel));
  events.emplace_back(OfferAltairResultEvent{a->id, true, std::nullopt, altar->toFloor, altar->toX, altar->toY});
  if (pocket != nullptr) {
    // Copied because startVisit gets the world it may change, while pocket points to an entry
    // obtained from that world.
    const HiddenPocket admitted = *pocket;
    for (SimEvent& e : HiddenPocketAuthority::startVisit(world, a->id, admitted)) events.push_back(std::move(e));
  }
  // Gathered after the move and after any visit has begun, so the snapshots and sign events belong
  // to the new place.
  for (SimEvent& e : world._interestSnapshotsFor(a->id)) events.push_back(std::move(e));
  for (SimEvent& e : world._signEventsAfterPlayerStep(a->id, altar->toFloor, altar->toX, altar->toY)) {
    events.push_back(std::move(e));
  }
  return events;
}

}  // namespace quill::sim
