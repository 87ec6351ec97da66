// Dungeon instances in a world: opening from a real entry pad, joining,
// activation (generation and registration of the floors), capacity, the
// boss exit, closing with everybody and everything moved out, completion
// cooldowns, timers and the shard lookups the other rules share.
#include "sim/world/world_instances.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dungeon/dungeon_class.h"
#include "imports/item_catalog.h"
#include "imports/quest_content.h"
#include "sim/map/instance_entrance.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/map/level_gates.h"
#include "sim/map/story_dungeons.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/plain_sight.h"

namespace quill::sim {
namespace {

void appendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

bool containsId(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Null when the floor has no entry. The pointer leads into stairLinksByFloor, so don't hold it
// across a change to that container.
const std::vector<HeadlessStairLink>* WorldInstanceShard::linksOn(std::int64_t floorId) const {
  for (const auto& [id, links] : stairLinksByFloor) {
    if (id == floorId) return &links;
  }
  return nullptr;
}

// Shares the search with the const overload. The cast only returns the write access this non-const
// object already has.
std::vector<HeadlessStairLink>* WorldInstanceShard::linksOn(std::int64_t floorId) {
  return const_cast<std::vector<HeadlessStairLink>*>(static_cast<const WorldInstanceShard*>(this)->linksOn(floorId));
}

bool WorldInstanceShard::hasMember(const std::string& actorId) const {
  return std::find(memberActorIds.begin(), memberActorIds.end(), actorId) != memberActorIds.end();
}

// A limit of 0 or less means no timer. A saved value that is NaN counts as not saved, because a
// clamp would let NaN through. With a limit of 600, a saved 900 starts at 600, a saved -5 at 0 and
// no saved value at 600.
double DungeonTimerAuthority::initialRemaining(std::optional<double> saved, std::int64_t limitSeconds) {
  const std::int64_t limit = std::clamp<std::int64_t>(limitSeconds, 0, kMaxSeconds);
  if (limit == 0) return 0;
  const double start = saved && !std::isnan(*saved) ? *saved : static_cast<double>(limit);
  return std::clamp(start, 0.0, static_cast<double>(limit));
}

// ---------------------------------------------------------------------------
// Lookups.

WorldInstanceShard* HeadlessDungeonState::_focusShard() const {
  // A focus id that no longer names a shard gives null and does not fall back to another one.
  // Without a focus id the answer is the open shard if there is exactly one, since with several
  // there is no telling which is meant.
  if (focusShardId) {
    const auto* slot = instanceShards.get(*focusShardId);
    return slot == nullptr ? nullptr : slot->get();
  }
  if (instanceShards.size() != 1) return nullptr;
  WorldInstanceShard* only = nullptr;
  instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) { only = s.get(); });
  return only;
}

const HeadlessInstanceState* HeadlessDungeonState::activeInstance() const {
  const WorldInstanceShard* s = _focusShard();
  return s == nullptr ? nullptr : &s->state;
}

// The way from a floor to its instance. Null means either an ordinary floor or an instance floor
// whose instance is gone; the login check tells the two apart by testing the floor id as well.
WorldInstanceShard* HeadlessDungeonState::_shardForFloor(std::int64_t floorId) const {
  if (!isInstanceFloorId(floorId)) return nullptr;
  WorldInstanceShard* found = nullptr;
  instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) {
    if (found == nullptr && s->ownsFloor(floorId)) found = s.get();
  });
  return found;
}

// Entry is open to those already on its floors, to members and to the opener, and also to anyone
// in a party with the opener or a member. It looks at neither level nor capacity.
bool HeadlessDungeonState::_mayEnterShard(const HeadlessActor& actor, const WorldInstanceShard& shard) const {
  if (shard.ownsFloor(actor.floorId) || shard.hasMember(actor.id)) return true;
  if (shard.openedByActorId && *shard.openedByActorId == actor.id) return true;
  for (const std::string& member : _ports->partyMemberIdsFor(*this, actor.id)) {
    if (member == actor.id) continue;
    if ((shard.openedByActorId && *shard.openedByActorId == member) || shard.hasMember(member)) return true;
  }
  return false;
}

// Finds an instance by the pad it was opened from, within a distance that depends on its class.
// The distance is the larger of the two axis offsets: from a pad at (10, 10), an actor at (12, 11)
// is 2 away. If several match, the last one visited wins.
WorldInstanceShard* HeadlessDungeonState::_shardForCityPad(const HeadlessActor& actor) const {
  WorldInstanceShard* found = nullptr;
  instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) {
    const HeadlessInstanceState& st = s->state;
    if (st.cityFloorId != actor.floorId) return;
    const std::int64_t radius = InstanceEntranceAuthority::cityEntryOriginChebyshev(st.classId);
    if (tileChebyshev(actor.tileX(), actor.tileY(), st.cityX, st.cityY) > radius) return;
    if (_mayEnterShard(actor, *s)) found = s.get();
  });
  return found;
}

// The actor has to stand exactly on an entrance stair. That stair gives only a class, so the focus
// is preferred when it fits, and otherwise the last matching instance that the actor may enter is
// taken.
WorldInstanceShard* HeadlessDungeonState::_shardForStaticEntry(const HeadlessActor& actor) const {
  std::optional<std::string> classId;
  for (const HeadlessStairLink& link : _stairsOnFloor(actor.floorId)) {
    if (link.x == actor.tileX() && link.y == actor.tileY() && link.opensInstance) {
      classId = *link.opensInstance;
      break;
    }
  }
  if (!classId) return nullptr;
  WorldInstanceShard* focus = _focusShard();
  if (focus != nullptr && focus->state.classId == *classId && _mayEnterShard(actor, *focus)) return focus;
  WorldInstanceShard* found = nullptr;
  instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) {
    if (s->state.classId == *classId && _mayEnterShard(actor, *s)) found = s.get();
  });
  return found;
}

// Looks at where the actor is first, then at what it opened, then at the pad it stands near. The
// middle step needs only the id, so an actor who is not in the world can still be matched to its
// instance.
WorldInstanceShard* HeadlessDungeonState::_shardForActor(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  if (a != nullptr) {
    if (WorldInstanceShard* s = _shardForFloor(a->floorId)) return s;
  }
  WorldInstanceShard* opened = nullptr;
  instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) {
    if (s->openedByActorId && *s->openedByActorId == actorId) opened = s.get();
  });
  if (opened != nullptr) return opened;
  return a == nullptr ? nullptr : _shardForCityPad(*a);
}

// Goes from the surest evidence to the weakest: the floor underfoot, a pad nearby, a stair
// underfoot, and last the focus.
WorldInstanceShard* HeadlessDungeonState::_shardForTravel(const HeadlessActor& actor) const {
  if (WorldInstanceShard* s = _shardForFloor(actor.floorId)) return s;
  if (WorldInstanceShard* s = _shardForCityPad(actor)) return s;
  if (WorldInstanceShard* s = _shardForStaticEntry(actor)) return s;
  // The focus answers only for those who may enter it: a stranger on a pad
  // never walks into another party's instance.
  WorldInstanceShard* focus = _focusShard();
  return focus != nullptr && _mayEnterShard(actor, *focus) ? focus : nullptr;
}

std::vector<std::int64_t> HeadlessDungeonState::_instanceFloorIds() const {
  std::vector<std::int64_t> ids;
  instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) {
    ids.insert(ids.end(), s->floorIds.begin(), s->floorIds.end());
  });
  return ids;
}

// Entrance stairs of the floor answer first, then the pads of open instances. Both need the exact
// tile, unlike the pad lookup for travel, which allows a distance.
std::optional<std::string> HeadlessDungeonState::instanceEntryClassAt(std::int64_t floorId, std::int64_t x,
                                                                      std::int64_t y) const {
  for (const HeadlessStairLink& link : _stairsOnFloor(floorId)) {
    if (link.x == x && link.y == y && link.opensInstance) return *link.opensInstance;
  }
  std::optional<std::string> found;
  instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) {
    const HeadlessInstanceState& st = s->state;
    if (found || st.cityFloorId != floorId || st.cityX != x || st.cityY != y) return;
    // A story instance has its pad wherever its opener stood in a land, so that tile must not
    // become an entrance for others. A class with an entrance stair of its own is found through
    // the stair.
    if (InstanceEntranceAuthority::isStoryDungeon(st.classId) || hasStaticInstanceEntry(st.classId)) return;
    found = st.classId;
  });
  return found;
}

// Stairs on the city floor are left out, so a class that can be entered only from the city counts
// as having no static entry.
bool HeadlessDungeonState::hasStaticInstanceEntry(const std::string& classId) const {
  for (const HeadlessFloorEntry* entry : _staticFloors()) {
    if (entry->id == kCityFloorId) continue;
    for (const HeadlessStairLink& link : entry->stairs) {
      if (link.opensInstance && *link.opensInstance == classId) return true;
    }
  }
  return false;
}

std::optional<std::int64_t> HeadlessDungeonState::lockedTeleportLevelAt(const HeadlessActor& actor,
                                                                        std::int64_t floorId, std::int64_t x,
                                                                        std::int64_t y) const {
  // Only a tile that is an entrance can be locked; for any other tile there is no level to report.
  const auto classId = instanceEntryClassAt(floorId, x, y);
  if (!classId) return std::nullopt;
  return InstanceEntranceAuthority::lockedEntryLevel(levelOf(actor), *classId);
}

// ---------------------------------------------------------------------------
// Capacity.

std::int64_t HeadlessDungeonState::_playerCountOn(const WorldInstanceShard& shard) const {
  // Counts whoever is on the shard's floors, the dead included, but not virtual players.
  // Membership plays no part, so a member who stepped out frees a place.
  std::int64_t n = 0;
  actors.forEach([&](const std::string& id, const std::unique_ptr<HeadlessActor>& a) {
    if (!virtualPlayerIds.contains(id) && shard.ownsFloor(a->floorId)) ++n;
  });
  return n;
}

std::vector<std::string> HeadlessDungeonState::_instanceCompletionActorIds(const WorldInstanceShard& shard) const {
  std::vector<std::string> ids;
  actors.forEach([&](const std::string& id, const std::unique_ptr<HeadlessActor>& a) {
    if (!virtualPlayerIds.contains(id) && shard.ownsFloor(a->floorId)) ids.push_back(id);
  });
  return ids;
}

// Recounts the players and reports only a changed number, unless forced. Without a shard it falls
// back to the focus, so a caller that means a certain instance should pass it.
std::optional<InstanceCapacityChangedEvent> HeadlessDungeonState::_refreshInstanceCapacity(bool force,
                                                                                           WorldInstanceShard* shard) {
  if (shard == nullptr) shard = _focusShard();
  if (shard == nullptr) return std::nullopt;
  const std::int64_t count = _playerCountOn(*shard);
  if (!force && count == shard->state.playersInside) return std::nullopt;
  shard->state.playersInside = count;
  return InstanceCapacityChangedEvent{shard->state.classId, count, shard->state.maxCapacity, 0.0};
}

double HeadlessDungeonState::completionCooldownRemaining(const std::string& classId) const {
  const double* v = instanceCompletionCooldowns.get(classId);
  return v == nullptr ? 0.0 : std::max(0.0, *v);
}

// ---------------------------------------------------------------------------
// Opening.

namespace {

// The tile an instance is opened from. It is stored as the instance's city floor and position even
// when that floor is not the city.
struct EntryPad {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
};

}  // namespace

// Runs in three stages: may the actor open this class, where is its pad, and then either join an
// instance open at that pad or build a new one. Joining comes before the completion cooldown and
// the price, so neither applies to somebody who joins.
std::vector<SimEvent> HeadlessDungeonState::applyOpenInstance(const OpenInstanceIntent& intent) {
  HeadlessActor* found = actorState(intent.actorId);
  if (found == nullptr) return {};
  HeadlessActor& a = *found;
  const auto reject = [&](std::string reason) {
    return std::vector<SimEvent>{SimEvent(rejection(a, std::move(reason)))};
  };
  if (a.hp <= 0) return reject(MoveReasons::kDead);
  const std::string& classId = intent.classId;
  const std::int64_t required = _ports->requiredLevelForClass(classId);
  if (levelOf(a) < required) return reject(LevelGateRules::rejectionReason(required));
  const auto classDef = DungeonClasses::byId(classId);
  // A class id that names nothing gets an empty answer, without a rejection.
  if (classDef == nullptr) return {};
  // A class the generator cannot build is refused here, when it is asked
  // for, rather than failing the content load or the tick.
  if (classDef->generationProblem()) return reject("dungeon_unavailable");

  // A story dungeon: its giver's cooldown and the item one must bring.
  const bool story = InstanceEntranceAuthority::isStoryDungeon(classId);
  const Timestamp now = clock().now();
  const StoryDungeon* storyRow = story ? StoryDungeons::byClassId(classId) : nullptr;
  const std::optional<std::int64_t> entryItem = storyRow != nullptr ? storyRow->entryItemId : std::nullopt;
  if (story && StoryDungeons::remainingSecondsForClass(classId, now, a.activityStartedAtByGiver) > 0) {
    return reject("activity_cooldown");
  }
  // Only looks for the item. It is taken later, once the opener is inside.
  if (entryItem && std::none_of(a.inventory.begin(), a.inventory.end(), [&](const HeadlessInventoryEntry& e) {
        return e.itemClassId == *entryItem && e.count > 0;
      })) {
    return reject("activity_item_required");
  }
  // The story sends its opener in from where it stands; the pad (and the
  // exit's landing) is that tile of a land's floor.
  const auto enterStory = [&](WorldInstanceShard& shard, std::vector<SimEvent>& events) {
    if (!story) return;
    appendAll(events, _teleportStoryOpenerToEntrance(a, shard));
    // The teleport reports success only through a travel event for this actor. When it is refused,
    // for example because the instance is full, no such event exists and the item stays in the
    // bag.
    const bool entered = std::any_of(events.begin(), events.end(), [&](const SimEvent& e) {
      const auto* travel = e.as<TravelEvent>();
      return travel != nullptr && travel->actorId == a.id;
    });
    if (entered && entryItem) {
      for (auto it = a.inventory.begin(); it != a.inventory.end(); ++it) {
        if (it->itemClassId != *entryItem || it->count <= 0) continue;
        // Erasing ends the use of the iterator, so the loop must break right after it, as it does
        // below.
        if (--it->count <= 0) a.inventory.erase(it);
        events.emplace_back(equipmentChangedEventFor(a.id, a));
        break;
      }
    }
  };
  // Start times are stored under the story's giver, not under the class. Other dungeons record
  // nothing here.
  const auto markStarted = [&] {
    if (story) a.activityStartedAtByGiver.insert_or_assign(std::string(StoryDungeons::giverFor(classId)), now);
  };

  // The entry pad is where the opener stands: an entrance stair of this
  // class, or the city's paid portal. The tile the client names is never
  // used, so neither the price nor the way back can be chosen by the client.
  std::optional<EntryPad> pad;
  // For a story class any tile of a land's floor will do. An entrance stair found below can only
  // name the same tile, since it must match the actor's position.
  if (story && Lands::landOf(a.floorId) != nullptr) pad = EntryPad{a.floorId, a.tileX(), a.tileY()};
  for (const HeadlessStairLink& link : _stairsOnFloor(a.floorId)) {
    if (link.x == a.tileX() && link.y == a.tileY() && link.opensInstance && *link.opensInstance == classId) {
      pad = EntryPad{a.floorId, link.x, link.y};
      break;
    }
  }
  if (!pad && a.floorId == kCityFloorId && a.tileX() == InstanceEntranceAuthority::kPaidPortalX &&
      a.tileY() == InstanceEntranceAuthority::kPaidPortalY && !InstanceEntranceAuthority::isStoryDungeon(classId)) {
    pad = EntryPad{a.floorId, a.tileX(), a.tileY()};
  }
  if (!pad) return reject("not_at_portal");

  // Join: an open instance of this class at this pad that the opener may
  // enter (its own, a party member's). Nobody joins by naming a seed.
  WorldInstanceShard* join = nullptr;
  // All three parts of the pad must match, so an instance of the same class opened elsewhere is
  // not joined from here.
  instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& s) {
    const HeadlessInstanceState& st = s->state;
    if (st.classId == classId && st.cityFloorId == pad->floorId && st.cityX == pad->x && st.cityY == pad->y &&
        _mayEnterShard(a, *s)) {
      join = s.get();
    }
  });
  if (join != nullptr) {
    // Moves the focus to the joined instance, so that lookups falling back to it now mean this
    // one.
    focusShardId = join->id;
    if (!join->hasMember(a.id)) join->memberActorIds.push_back(a.id);
    const HeadlessInstanceState& st = join->state;
    // No payer and a price of 0, since joining is free. The player count is the one from before
    // the entry; the capacity refresh below corrects it.
    std::vector<SimEvent> events{
        SimEvent(InstanceOpenedEvent{st.instanceId, join->floorIds, st.classId, st.seed, st.cityFloorId, st.cityX,
                                     st.cityY, st.levelCount, std::nullopt, 0, st.playersInside, st.maxCapacity})};
    enterStory(*join, events);
    if (auto cap = _refreshInstanceCapacity(false, join)) events.emplace_back(std::move(*cap));
    markStarted();
    return events;
  }

  if (isCompletionCooldownActive(classId)) return reject("instance_cooldown");
  // Only a pad on the city floor costs gold; entrance stairs and story openings elsewhere are
  // free.
  const std::int64_t price = pad->floorId == kCityFloorId ? InstanceEntranceAuthority::goldCostAt(
                                                                classId, pad->x, pad->y, QuestContent::portalGoldCost())
                                                          : 0;
  // Too little gold ends the request with no event, before an instance exists.
  if (price > 0 && a.gold < price) return {};
  a.gold -= price;
  const std::int64_t levelCount = InstanceEntranceAuthority::authoritativeLevelCount(intent);
  // The seed is the server's own: drawn until it names no open instance.
  std::int64_t seed = 0;
  // Two draws of 31 bits make one seed from 0 to 2^62 - 1, which is never negative. A high part of
  // 1 and a low part of 5 give 2,147,483,653. The loop matters because the instance id is built
  // from class and seed: a repeated one would replace an open instance.
  do {
    seed = (random().nextInt(std::int64_t{1} << 31) << 31) | random().nextInt(std::int64_t{1} << 31);
  } while (instanceShards.contains(InstanceMiniShard::idFor(classId, seed)));

  std::vector<SimEvent> events;
  // Passing the event list puts the closing events of dropped instances ahead of the opening event
  // added below.
  WorldInstanceShard& shard = _activateGeneratedInstance(pad->floorId, pad->x, pad->y, classId, levelCount, seed,
                                                         {.openedByActorId = a.id}, &events);
  shard.memberActorIds.push_back(a.id);
  const HeadlessInstanceState& st = shard.state;
  events.emplace_back(InstanceOpenedEvent{
      st.instanceId, shard.floorIds, st.classId, st.seed, st.cityFloorId, st.cityX, st.cityY, st.levelCount,
      price >= 1 ? std::optional<std::string>(a.id) : std::nullopt, price, 0, st.maxCapacity});
  // The id is copied because the hook receives the whole world and may drop the shard. After the
  // hook the shard is looked up again, and the older references are no longer used.
  const std::string shardId = shard.id;
  if (instanceHooks.activated != nullptr) appendAll(events, instanceHooks.activated(*this, shardId));
  if (const auto* slot = instanceShards.get(shardId)) enterStory(**slot, events);
  // Names no shard, so this counts the focus, which the activation set to the new instance. It is
  // forced so that the number goes out even when it is unchanged.
  if (auto cap = _refreshInstanceCapacity(true)) events.emplace_back(std::move(*cap));
  markStarted();
  return events;
}

// A scroll builds a new instance every time and never joins one. An item that opens no dungeon, or
// that the actor does not hold, is ignored without a rejection.
std::vector<SimEvent> HeadlessDungeonState::applyUseDungeonScroll(const UseDungeonScrollIntent& intent) {
  HeadlessActor* found = actorState(intent.actorId);
  if (found == nullptr) return {};
  HeadlessActor& a = *found;
  const auto reject = [&](std::string reason) {
    return std::vector<SimEvent>{SimEvent(rejection(a, std::move(reason)))};
  };
  const ItemData* scroll = ItemImport::byId(intent.itemClassId);
  if (scroll == nullptr || !scroll->opensDungeon()) return {};
  const auto held = std::find_if(a.inventory.begin(), a.inventory.end(), [&](const HeadlessInventoryEntry& e) {
    return e.itemClassId == intent.itemClassId && e.count > 0;
  });
  if (held == a.inventory.end()) return {};
  if (a.hp <= 0) return reject(MoveReasons::kDead);
  const std::string& classId = *scroll->opensInstance;
  const auto classDef = DungeonClasses::byId(classId);
  // A story dungeon keeps its giver, its cooldown and its entry item: no
  // scroll opens one.
  if (classDef == nullptr || classDef->generationProblem() || InstanceEntranceAuthority::isStoryDungeon(classId)) {
    return reject(MoveReasons::kScrollDungeonUnavailable);
  }
  const std::int64_t required = _ports->requiredLevelForClass(classId);
  if (levelOf(a) < required) return reject(LevelGateRules::rejectionReason(required));
  // The way out leads back to where the scroll was read, so it is read on a
  // land's own floor: not inside a dungeon, a pocket or the arena.
  if (Lands::landOf(a.floorId) == nullptr || isInstanceFloorId(a.floorId)) {
    return reject(MoveReasons::kScrollNotHere);
  }
  if (isCompletionCooldownActive(classId)) return reject("instance_cooldown");

  std::int64_t seed = 0;
  do {
    seed = (random().nextInt(std::int64_t{1} << 31) << 31) | random().nextInt(std::int64_t{1} << 31);
  } while (instanceShards.contains(InstanceMiniShard::idFor(classId, seed)));
  // Uses the number of levels the class lists, or the default when it lists none, before the
  // class's own floor rule is applied.
  const std::int64_t levelCount = InstanceEntranceAuthority::floorsToBuild(
      classId, classDef->levels.empty() ? kDefaultInstanceLevelCount : static_cast<std::int64_t>(classDef->levels.size()));
  // Kept before the actor is moved below: this tile becomes the pad of the instance and so its way
  // back.
  const std::int64_t padFloor = a.floorId;
  const std::int64_t padX = a.tileX();
  const std::int64_t padY = a.tileY();
  std::vector<SimEvent> events;
  WorldInstanceShard& opened =
      _activateGeneratedInstance(padFloor, padX, padY, classId, levelCount, seed, {.openedByActorId = a.id}, &events);
  opened.memberActorIds.push_back(a.id);
  const HeadlessInstanceState& st = opened.state;
  events.emplace_back(InstanceOpenedEvent{st.instanceId, opened.floorIds, st.classId, st.seed, st.cityFloorId,
                                          st.cityX, st.cityY, st.levelCount, std::nullopt, 0, 0, st.maxCapacity});
  const std::string shardId = opened.id;
  if (instanceHooks.activated != nullptr) appendAll(events, instanceHooks.activated(*this, shardId));
  const auto* slot = instanceShards.get(shardId);
  // If the hook removed the instance, or it has no floors, the reader stays where it is and keeps
  // the scroll.
  if (slot == nullptr || (*slot)->generated.floors.empty()) return events;
  WorldInstanceShard& shard = **slot;
  // A scroll that opens at the boss lands on the last generated floor instead of the first.
  const HeadlessGeneratedFloor& landing =
      scroll->opensAtBoss ? shard.generated.floors.back() : shard.generated.floors.front();
  // Seeks a free tile within 2 of the start. If there is none, the start tile is used although it
  // is taken, so entering cannot fail at this point.
  const TileXY at = freeLandingNear(landing.floorId, landing.data.startX, landing.data.startY, a.id, 2)
                        .value_or(TileXY{landing.data.startX, landing.data.startY});
  a.floorId = landing.floorId;
  a.x = static_cast<double>(at.x) * kTilePixels;
  a.y = static_cast<double>(at.y) * kTilePixels;
  a.clearStepContact();
  // Receives only the actor's id, so the new floor and position have to be written first.
  _reconcileActorOccupancy(a.id, ActorOccupancySync::teleport);
  // Marks the instance as used. From now on it is closed once nobody living is inside, and it is
  // no longer discarded as never entered when its opener opens another.
  shard.everOccupied = true;
  events.emplace_back(TravelEvent{a.id, landing.floorId, at.x, at.y, 0.0, {}, {}});
  appendAll(events, _interestSnapshotsFor(a.id));
  // The scroll is spent only now that its reader is inside.
  for (auto it = a.inventory.begin(); it != a.inventory.end(); ++it) {
    if (it->itemClassId != intent.itemClassId || it->count <= 0) continue;
    if (--it->count <= 0) a.inventory.erase(it);
    break;
  }
  events.emplace_back(equipmentChangedEventFor(a.id, a));
  if (auto cap = _refreshInstanceCapacity(true, &shard)) events.emplace_back(std::move(*cap));
  return events;
}

// Moves the opener inside, or answers with a rejection when the instance is full. The empty answer
// means that nothing happened: there are no floors, or the actor is not where this class allows
// the teleport from.
std::vector<SimEvent> HeadlessDungeonState::_teleportStoryOpenerToEntrance(HeadlessActor& actor,
                                                                           WorldInstanceShard& shard) {
  const HeadlessInstanceState& st = shard.state;
  if (shard.generated.floors.empty() ||
      !InstanceEntranceAuthority::actorCanUseStoryTeleport(actor.floorId, actor.tileX(), actor.tileY(),
                                                           st.cityFloorId, st.cityX, st.cityY, st.classId)) {
    return {};
  }
  // The count is taken before the move. With a capacity of 4 and 4 inside, a newcomer is refused,
  // while somebody already on one of the floors may still be sent to the entrance.
  if (_playerCountOn(shard) >= st.maxCapacity && !shard.ownsFloor(actor.floorId)) {
    return {SimEvent(MoveRejectedEvent{actor.id, actor.floorId, actor.tileX(), actor.tileY(), "instance_full", 0})};
  }
  const std::int64_t floorId = shard.generated.entranceFloorId();
  // The start tile, or the nearest free one when a party member stands on it.
  const TileXY at = freeLandingNear(floorId, shard.generated.entranceStartX(), shard.generated.entranceStartY(),
                                    actor.id, 2)
                        .value_or(TileXY{shard.generated.entranceStartX(), shard.generated.entranceStartY()});
  actor.floorId = floorId;
  actor.x = static_cast<double>(at.x) * kTilePixels;
  actor.y = static_cast<double>(at.y) * kTilePixels;
  actor.clearStepContact();
  _reconcileActorOccupancy(actor.id, ActorOccupancySync::teleport);
  std::vector<SimEvent> events{SimEvent(TravelEvent{actor.id, floorId, at.x, at.y, 0.0, {}, {}})};
  appendAll(events, _interestSnapshotsFor(actor.id));
  return events;
}

// Builds an instance, registers its floors and makes it the focus. It throws for an unknown class
// or one that cannot be generated, so callers acting for a player test both beforehand. Instances
// dropped on the way are reported through the event list when there is one.
WorldInstanceShard& HeadlessDungeonState::_activateGeneratedInstance(std::int64_t cityFloorId, std::int64_t cityX,
                                                                     std::int64_t cityY, const std::string& classId,
                                                                     std::int64_t levelCount, std::int64_t seed,
                                                                     const InstanceActivation& options,
                                                                     std::vector<SimEvent>* replaced) {
  const auto classDef = DungeonClasses::byId(classId);
  if (classDef == nullptr) throw std::invalid_argument("Unknown dungeon class: " + classId);
  if (const auto problem = classDef->generationProblem()) {
    throw std::invalid_argument("Dungeon class " + classId + " " + *problem);
  }
  // Removes an instance and returns the floor ids it held, or an empty list if there was none. It
  // does not move actors, unlike _closeShard.
  const auto dropShard = [&](const std::string& id) {
    const auto* slot = instanceShards.get(id);
    if (slot == nullptr) return std::vector<std::int64_t>{};
    std::vector<std::int64_t> floors = (*slot)->floorIds;
    // What lies on the floors leaves with them, as on any close: left behind,
    // it would lie on floor ids the next instance takes over.
    const HeadlessInstanceState& state = (*slot)->state;
    // The hook runs before the floors are evicted, while what lies on them can still be moved. It
    // runs without an event list too; its events are then discarded.
    if (instanceHooks.floorsClosing != nullptr) {
      const RespawnDestination loot = RespawnDestinationAuthority::instanceLootReturn(state.classId, state.cityFloorId);
      std::vector<SimEvent> moved = instanceHooks.floorsClosing(*this, floors, loot.floorId, loot.x, loot.y);
      if (replaced != nullptr) appendAll(*replaced, std::move(moved));
    }
    _evictInstanceFloorRuntime(floors);
    instanceShards.erase(id);
    if (focusShardId && *focusShardId == id) focusShardId.reset();
    // Clients and party members drop their copy too.
    if (replaced != nullptr) replaced->emplace_back(InstanceClosedEvent{id, floors});
    return floors;
  };
  // An opener keeps no instance nobody ever entered.
  if (options.openedByActorId) {
    // Walks the keys and not the entries, because dropShard erases from the map.
    for (const std::string& id : instanceShards.keys()) {
      const WorldInstanceShard& s = **instanceShards.get(id);
      if (!s.openedByActorId || *s.openedByActorId != *options.openedByActorId || s.everOccupied) continue;
      bool living = false;
      actors.forEach([&](const std::string&, const std::unique_ptr<HeadlessActor>& a) {
        // A living actor on the floors protects the instance even when it was never marked as
        // occupied.
        if (a->hp >= 1 && s.ownsFloor(a->floorId)) living = true;
      });
      if (!living) (void)dropShard(id);
    }
  }
  const std::string id = InstanceMiniShard::idFor(classId, seed);
  const std::int64_t count = InstanceEntranceAuthority::floorsToBuild(classId, levelCount);
  // An instance with the same class and seed is replaced, and its floor ids are taken over instead
  // of new ones.
  const std::vector<std::int64_t> reused = dropShard(id);
  std::vector<std::int64_t> floorIds;
  if (!reused.empty()) {
    // The ids run downward from the first old one: starting at 900, three floors get 900, 899 and
    // 898. Counting from the first id means the new number of floors need not match the old.
    for (std::int64_t i = 0; i < count; ++i) floorIds.push_back(reused.front() - i);
  } else {
    // Every open instance's floors are passed in, so that the new ids clash with none of them.
    floorIds = InstanceMiniShard::nextExclusiveFloorIds(count, _instanceFloorIds());
  }

  auto shard = std::make_unique<WorldInstanceShard>();
  shard->id = id;
  shard->floorIds = floorIds;
  shard->generated = HeadlessInstanceMaps::generateAndRegister(authority, classId, collision, floorIds, count, seed);
  // The way out is held back in the graph as a pending link and joins the stairs only when the
  // boss exit is revealed.
  HeadlessInstanceStairGraph graph =
      HeadlessInstanceMaps::buildStairGraph(cityFloorId, cityX, cityY, classId, shard->generated);
  shard->stairLinksByFloor = std::move(graph.linksByFloor);
  shard->pendingExitLink = std::move(graph.pendingExitLink);
  for (const HeadlessGeneratedFloor& f : shard->generated.floors) {
    shard->creatureIdsByFloor.emplace_back(f.floorId, f.creatureIds);
  }
  shard->openedByActorId = options.openedByActorId;
  HeadlessInstanceState& st = shard->state;
  st.instanceId = id;
  st.classId = classId;
  st.seed = seed;
  st.cityFloorId = cityFloorId;
  st.cityX = cityX;
  st.cityY = cityY;
  st.levelCount = static_cast<std::int64_t>(floorIds.size());
  st.bossCreatureId = shard->generated.bossCreatureId;
  st.maxCapacity = classDef->maxCapacity;
  // Keeps a restored count between 0 and the capacity of the class.
  st.playersInside = std::clamp<std::int64_t>(options.playersInside, 0, st.maxCapacity);
  st.bossKilled = options.bossKilled;
  st.timeoutSeconds = std::clamp<std::int64_t>(classDef->timeoutSeconds, 0, DungeonTimerAuthority::kMaxSeconds);
  st.timeoutRemainingSeconds =
      DungeonTimerAuthority::initialRemaining(options.timeoutRemainingSeconds, classDef->timeoutSeconds);
  // The local pointer is empty after the move, so the code below uses the stored shard.
  WorldInstanceShard& stored = *instanceShards.insert_or_assign(id, std::move(shard));
  focusShardId = id;
  // An instance restored after its boss died shows its exit from the start.
  if (options.bossKilled) _revealPendingInstanceExit(&stored);
  return stored;
}

// Rebuilds a known instance from its class, seed and pad. It has no opener, so no unused instances
// are cleared away, and no event list, so a replaced one with the same id goes unreported. The
// returned reference belongs to the shard and ends with it.
const HeadlessGeneratedInstance& HeadlessDungeonState::restoreInstanceMetadata(
    const std::string& classId, std::int64_t seed, std::int64_t levelCount, std::int64_t cityFloorId,
    std::int64_t cityX, std::int64_t cityY, bool bossKilled, std::int64_t playersInside,
    std::optional<double> timeoutRemainingSeconds) {
  WorldInstanceShard& shard = _activateGeneratedInstance(
      cityFloorId, cityX, cityY, classId, levelCount, seed,
      {.bossKilled = bossKilled, .playersInside = playersInside, .timeoutRemainingSeconds = timeoutRemainingSeconds},
      nullptr);
  shard.state.playersInside = std::clamp<std::int64_t>(playersInside, 0, shard.state.maxCapacity);
  if (shard.generated.floors.empty()) throw std::logic_error("Generated instance has no floors: " + classId);
  return shard.generated;
}

// ---------------------------------------------------------------------------
// The boss exit.

void HeadlessDungeonState::_revealPendingInstanceExit(WorldInstanceShard* shard) {
  if (shard == nullptr) shard = _focusShard();
  if (shard == nullptr || !shard->pendingExitLink || shard->floorIds.empty()) return;
  const std::int64_t deepest = shard->generated.deepestFloorId();
  std::vector<HeadlessStairLink>* links = shard->linksOn(deepest);
  // The deepest floor may have no stairs at all and then no entry yet; one is added to hold the
  // exit.
  if (links == nullptr) {
    shard->stairLinksByFloor.emplace_back(deepest, std::vector<HeadlessStairLink>{});
    links = &shard->stairLinksByFloor.back().second;
  }
  links->push_back(*shard->pendingExitLink);
  shard->pendingExitLink.reset();
}

// Answers only the first death of the boss creature on one of the instance's floors. Setting the
// flag first makes a later death of the same kind do nothing. An instance without a boss never
// matches, because an empty id equals no creature.
std::optional<InstanceBossKilledEvent> HeadlessDungeonState::revealExitIfBossKilled(std::int64_t creatureId,
                                                                                    std::int64_t floorId) {
  WorldInstanceShard* shard = _shardForFloor(floorId);
  if (shard == nullptr || shard->state.bossKilled || shard->state.bossCreatureId != creatureId) return std::nullopt;
  shard->state.bossKilled = true;
  // The stair sealed at the start of the fight is put back before the exit appears. Without this
  // the way up would be gone for good.
  if (shard->state.sealedStair) {
    // The way back opens with the exit.
    if (std::vector<HeadlessStairLink>* links = shard->linksOn(shard->generated.deepestFloorId())) {
      links->push_back(*shard->state.sealedStair);
    }
    shard->state.sealedStair.reset();
  }
  _revealPendingInstanceExit(shard);
  return InstanceBossKilledEvent{creatureId, shard->id};
}

// ---------------------------------------------------------------------------
// Closing.

std::vector<SimEvent> HeadlessDungeonState::applyCloseInstance(const CloseInstanceIntent& intent) {
  WorldInstanceShard* shard = nullptr;
  if (intent.instanceId) {
    if (const auto* slot = instanceShards.get(*intent.instanceId)) shard = slot->get();
  } else {
    shard = _shardForActor(intent.actorId);
    if (shard == nullptr) shard = _focusShard();
  }
  // Only someone inside, or the opener, may close an instance: nobody ejects
  // another party from theirs.
  const HeadlessActor* a = actorState(intent.actorId);
  const bool allowed = shard != nullptr && a != nullptr &&
                       (shard->ownsFloor(a->floorId) || (shard->openedByActorId && *shard->openedByActorId == a->id));
  // A refusal is answered with a closing event that names no instance.
  if (!allowed) return {SimEvent(InstanceClosedEvent{})};
  return _closeShard(shard->id);
}

// Closes instances without a living actor inside; the dead do not keep one open and are moved out
// by the closing.
std::vector<SimEvent> HeadlessDungeonState::closeIfInstanceEmpty() {
  if (instanceShards.empty()) return {};
  std::vector<SimEvent> events;
  for (const std::string& id : instanceShards.keys()) {
    const auto* slot = instanceShards.get(id);
    if (slot == nullptr) continue;
    const WorldInstanceShard& s = **slot;
    bool living = false;
    actors.forEach([&](const std::string&, const std::unique_ptr<HeadlessActor>& a) {
      if (a->hp >= 1 && s.ownsFloor(a->floorId)) living = true;
    });
    if (living) continue;
    // An instance nobody has entered is kept while any actor is in the world, so that it does not
    // vanish between its opening and the first step inside.
    if (actors.empty() || s.everOccupied) appendAll(events, _closeShard(id));
  }
  return events;
}

// The order matters: actors out, loot out, floors evicted, shard erased, and only then the closing
// event. Nobody may be left on a floor whose id is about to be released.
std::vector<SimEvent> HeadlessDungeonState::_closeShard(const std::string& requestedId) {
  // A copy: the caller may pass the shard's own id, which dies with it.
  const std::string shardId = requestedId;
  const auto* slot = instanceShards.get(shardId);
  if (slot == nullptr) return {};
  const std::vector<std::int64_t> floors = (*slot)->floorIds;
  // A copy, because the class, pad and boss flag are still needed after the shard is erased.
  const HeadlessInstanceState state = (*slot)->state;
  std::vector<SimEvent> events;
  std::vector<std::string> moved;
  for (const std::string& id : actors.keys()) {
    HeadlessActor* a = actorState(id);
    if (a == nullptr || !containsId(floors, a->floorId)) continue;
    // Where an actor comes out depends on the class and on its own home, so one closing can send a
    // party to different places.
    const RespawnDestination dest = RespawnDestinationAuthority::instanceReturn(state.classId, homeOf(*a));
    // Looks up to 8 tiles around, wider than on entry, and falls back to the exact tile when none
    // is free.
    const TileXY at = freeLandingNear(dest.floorId, dest.x, dest.y, a->id, 8).value_or(TileXY{dest.x, dest.y});
    a->floorId = dest.floorId;
    a->x = static_cast<double>(at.x) * kTilePixels;
    a->y = static_cast<double>(at.y) * kTilePixels;
    a->clearStepContact();
    _reconcileActorOccupancy(a->id, ActorOccupancySync::teleport);
    events.emplace_back(TravelEvent{a->id, dest.floorId, at.x, at.y, 0.0, {}, {}});
    moved.push_back(a->id);
  }
  // Loot and boss chests leave before the floors do.
  const RespawnDestination loot = RespawnDestinationAuthority::instanceLootReturn(state.classId, state.cityFloorId);
  if (instanceHooks.floorsClosing != nullptr) {
    appendAll(events, instanceHooks.floorsClosing(*this, floors, loot.floorId, loot.x, loot.y));
  }
  _evictInstanceFloorRuntime(floors);
  instanceShards.erase(shardId);
  // A focus on the closed instance passes to the last one left, or to none.
  if (focusShardId && *focusShardId == shardId) {
    const std::vector<std::string> left = instanceShards.keys();
    focusShardId = left.empty() ? std::nullopt : std::optional<std::string>(left.back());
  }
  const auto classDef = DungeonClasses::byId(state.classId);
  const std::int64_t cooldown = classDef == nullptr ? 0 : classDef->completionCooldownSeconds;
  // Only a beaten boss starts the class's cooldown; an instance that was abandoned or timed out
  // before that can be opened again at once.
  if (state.bossKilled && cooldown > 0) {
    instanceCompletionCooldowns.insert_or_assign(state.classId, static_cast<double>(cooldown));
    events.emplace_back(
        InstanceCapacityChangedEvent{state.classId, 0, state.maxCapacity, static_cast<double>(cooldown)});
  }
  events.emplace_back(InstanceClosedEvent{shardId, floors});
  // Sent last, when everyone has been moved and the floors are gone, so that each snapshot shows
  // the final state.
  for (const std::string& id : moved) appendAll(events, _interestSnapshotsFor(id));
  return events;
}

// Clears whatever the world keeps by floor id. The ids are collected first and the monsters
// removed afterwards, so that the collection is not changed while it is walked.
void HeadlessDungeonState::_evictInstanceFloorRuntime(const std::vector<std::int64_t>& floorIds) {
  if (floorIds.empty()) return;
  std::vector<std::int64_t> doomed;
  monsters.forEach([&](const std::int64_t& id, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (containsId(floorIds, m->floorId)) doomed.push_back(id);
  });
  for (const std::int64_t id : doomed) unregisterMonster(id);
  for (const std::int64_t f : floorIds) {
    occupancy.clearFloor(f);
    authority.unregisterFloor(f);
    collision.unregisterFloor(f);
  }
  // Overlays are keyed by floor and tile. Since floor ids are used again, one left behind would
  // turn up on the floor of a later instance.
  const auto dropKeys = [&](auto& overlays) {
    for (const FloorTile& key : overlays.keys()) {
      if (containsId(floorIds, key.floorId)) overlays.erase(key);
    }
  };
  dropKeys(walkBlockOverlays);
  dropKeys(magicWalls);
  dropKeys(wildGrowthRoots);
  dropKeys(thornsOverlays);
}

// ---------------------------------------------------------------------------
// Ticks.

std::vector<SimEvent> HeadlessDungeonState::_sealEngagedBossFloors() {
  std::vector<SimEvent> events;
  for (const std::string& id : instanceShards.keys()) {
    const auto* slot = instanceShards.get(id);
    if (slot == nullptr) continue;
    WorldInstanceShard& shard = **slot;
    HeadlessInstanceState& st = shard.state;
    if (st.bossKilled || st.bossFightStarted || !st.bossCreatureId || shard.floorIds.empty()) continue;
    const std::int64_t deepest = shard.generated.deepestFloorId();
    bool engaged = false;
    monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
      engaged = engaged || (m->alive && m->floorId == deepest && m->creatureId == *st.bossCreatureId &&
                            (m->targetActorId || m->targetEntityId));
    });
    if (!engaged) continue;
    std::vector<HeadlessStairLink>* links = shard.linksOn(deepest);
    if (links == nullptr) continue;
    // The walking stair up; a floor left by pads alone has nothing to seal.
    const auto up = std::find_if(links->begin(), links->end(),
                                 [](const HeadlessStairLink& l) { return l.dir == "up" && !l.isTeleport(); });
    // Without such a stair the fight is not marked as started, so the instance is looked at again
    // on the next tick.
    if (up == links->end()) continue;
    st.bossFightStarted = true;
    // The stair is copied before the erase, which invalidates the iterator; the event below reads
    // the copy. revealExitIfBossKilled puts it back.
    st.sealedStair = *up;
    links->erase(up);
    events.emplace_back(InstanceBossFightStartedEvent{shard.id, deepest, st.sealedStair->x, st.sealedStair->y});
  }
  return events;
}

// True from the sealing of the floor until the boss dies, so it stays false for a fight on a floor
// with no stair to seal.
bool HeadlessDungeonState::instanceBossFightStarted(const std::string& instanceId) const {
  const auto* slot = instanceShards.get(instanceId);
  return slot != nullptr && (*slot)->state.bossFightStarted && !(*slot)->state.bossKilled;
}

// Sealing happens on every call, even with a step of 0. The cooldowns need a positive step, and
// the negated comparison also turns away NaN.
std::vector<SimEvent> HeadlessDungeonState::tickInstanceLifecycle(double dt) {
  std::vector<SimEvent> events = _sealEngagedBossFloors();
  if (!(dt > 0) || instanceCompletionCooldowns.empty()) return events;
  for (const std::string& classId : instanceCompletionCooldowns.keys()) {
    // With 0.3 seconds left and a step of 0.5 the result is 0 and not -0.2. The entry is then
    // erased and the class announced as free with a cooldown of 0.
    const double left = std::max(0.0, *instanceCompletionCooldowns.get(classId) - dt);
    if (left > 0) {
      instanceCompletionCooldowns.insert_or_assign(classId, left);
      continue;
    }
    instanceCompletionCooldowns.erase(classId);
    if (const auto c = DungeonClasses::byId(classId)) {
      events.emplace_back(InstanceCapacityChangedEvent{classId, 0, c->maxCapacity, 0.0});
    }
  }
  return events;
}

// Counts down the instances that have a limit and closes those that run out, whoever is inside.
std::vector<SimEvent> HeadlessDungeonState::tickDungeonTimers(double dt) {
  if (!(dt > 0) || instanceShards.empty()) return {};
  std::vector<SimEvent> events;
  for (const std::string& id : instanceShards.keys()) {
    const auto* slot = instanceShards.get(id);
    if (slot == nullptr) continue;
    HeadlessInstanceState& st = (*slot)->state;
    if (st.timeoutSeconds <= 0) continue;
    // An instance that already stands at 0, for instance one restored that way, skips the
    // countdown and is closed at once.
    if (st.timeoutRemainingSeconds > 0) {
      st.timeoutRemainingSeconds =
          std::clamp(st.timeoutRemainingSeconds - dt, 0.0, static_cast<double>(st.timeoutSeconds));
      if (st.timeoutRemainingSeconds > 0) continue;
    }
    appendAll(events, _closeShard(id));
  }
  return events;
}

// No value for an actor outside an instance, for an instance without a limit and for one whose
// time is up. The display logic below treats these alike.
std::optional<double> HeadlessDungeonState::dungeonTimerRemainingForActor(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return std::nullopt;
  const WorldInstanceShard* s = _shardForFloor(a->floorId);
  if (s == nullptr || s->state.timeoutSeconds <= 0 || !(s->state.timeoutRemainingSeconds > 0)) return std::nullopt;
  return s->state.timeoutRemainingSeconds;
}

// Sends a timer event only when the whole second changes. It returns early only if nothing is
// shown either, so the timers still disappear after the last instance has closed.
std::vector<SimEvent> HeadlessDungeonState::syncDungeonTimerVisibility() {
  if (instanceShards.empty() && dungeonTimerShown.empty()) return {};
  std::vector<SimEvent> events;
  actors.forEach([&](const std::string& id, const std::unique_ptr<HeadlessActor>&) {
    const auto remaining = dungeonTimerRemainingForActor(id);
    // Rounds up: 59.9 and 59.2 both show as 60 and send one event, and 58.9 then sends 59. The
    // event itself carries the exact remainder.
    const auto shown = remaining ? static_cast<std::int64_t>(std::ceil(*remaining)) : 0;
    if (shown < 1) {
      // The erase succeeds only if a timer was shown, so the event that hides it goes out once.
      if (dungeonTimerShown.erase(id)) events.emplace_back(DungeonTimerEvent{id, 0.0});
      return;
    }
    const std::int64_t* stored = dungeonTimerShown.get(id);
    if (stored != nullptr && *stored == shown) return;
    dungeonTimerShown.insert_or_assign(id, shown);
    events.emplace_back(DungeonTimerEvent{id, *remaining});
  });
  // Actors who left the world are forgotten without an event, so a returning one is sent its timer
  // afresh.
  for (const std::string& id : dungeonTimerShown.keys()) {
    if (!actors.contains(id)) dungeonTimerShown.erase(id);
  }
  return events;
}

// ---------------------------------------------------------------------------
// Login.

void HeadlessDungeonState::applyLoginSpawnIfInstanceGone(const std::string& actorId) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return;
  const bool goneInstance = isInstanceFloorId(a->floorId) && _shardForFloor(a->floorId) == nullptr;
  if (!goneInstance && a->floorId != 104) {
    // Signed in on an entry its level may not use: beside it, not on it.
    if (_stepOffLockedTeleport(*a)) {
      a->clearStepContact();
      _reconcileActorOccupancy(a->id, ActorOccupancySync::respawn);
    }
    return;
  }
  const RespawnDestination home = homeOf(*a);
  // Sent home as a rising hero is: where the player sees it.
  const TileXY at = arrivalInPlainSight(*this, home.floorId, home.x, home.y, a->id);
  a->floorId = home.floorId;
  a->x = static_cast<double>(at.x) * kTilePixels;
  a->y = static_cast<double>(at.y) * kTilePixels;
  a->clearStepContact();
  _reconcileActorOccupancy(a->id, ActorOccupancySync::respawn);
}

}  // namespace quill::sim
