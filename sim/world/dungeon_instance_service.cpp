/*
 * Keeps a bounded, ordered set of generated dungeon instances, at most one of them active, and
 * beside it a record of occupancy and cooldown per class. Opening draws the floors, joins their
 * stairs and makes the result active; the boss methods then edit only the active instance's
 * deepest floor, taking its way up away and later putting it back along with the withheld exit
 * link. The lookups find an instance by id, by class and seed, or by floor. Changes raise a shared
 * generation counter, at times more than once in a call, so compare it for difference and not for
 * size of step.
 */
#include "sim/world/dungeon_instance_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "dungeon/dungeon_depth.h"
#include "sim/core/clock.h"
#include "sim/map/instance_entrance.h"
#include "sim/map/instance_maps.h"

namespace quill::sim {

// Gives null for a floor of another instance. The pointer leads into the floors vector, so it
// lasts only while that vector is neither resized nor destroyed.
const DungeonInstanceFloor* DungeonInstance::floor(std::int64_t floorId) const {
  for (const DungeonInstanceFloor& f : floors) {
    if (f.floorId == floorId) return &f;
  }
  return nullptr;
}

// Reuses the const search. Casting const away is sound because this overload is only called on an
// instance that is not const.
DungeonInstanceFloor* DungeonInstance::floor(std::int64_t floorId) {
  return const_cast<DungeonInstanceFloor*>(std::as_const(*this).floor(floorId));
}

std::string DungeonInstance::_mapPath(std::string_view instanceId, std::int64_t n) {
  return "proc://" + std::string(instanceId) + "/floor/" + std::to_string(n) + ".json";
}

std::string DungeonInstance::_zonePath(std::string_view instanceId, std::int64_t n) {
  return "proc://" + std::string(instanceId) + "/zones/" + std::to_string(n) + ".json";
}

namespace {

// The grid is square, so one size bounds both axes: with size 64, cells 0 to 63 can be written and
// 64 is dropped.
void setItemCell(GeneratedFloorData& data, std::int64_t x, std::int64_t y, std::int32_t gid) {
  // A write outside the map is ignored, as the map cache ignores it.
  if (x < 0 || y < 0 || x >= data.items.size || y >= data.items.size) return;
  data.items.at(x, y) = gid;
}

// The teleport test keeps a pad that also points up from being taken for the stair the boss fight
// removes.
bool isBossStair(const HeadlessStairLink& s) {
  return s.dir == "up" && !s.isTeleport();
}

}  // namespace

// The editable twin of activeInstance, kept private so that callers outside only see instances as
// const.
DungeonInstance* DungeonInstanceService::_active() {
  return _activeId ? _byId.get(*_activeId) : nullptr;
}

const DungeonInstance* DungeonInstanceService::activeInstance() const {
  return _activeId ? _byId.get(*_activeId) : nullptr;
}

const DungeonInstance& DungeonInstanceService::open(std::string_view classId, std::int64_t cityFloorId,
                                                    std::int64_t cityX, std::int64_t cityY,
                                                    std::int64_t requestedLevels, OpenOptions options) {
  const auto classDef = DungeonClasses::byId(classId);
  if (classDef == nullptr) throw std::invalid_argument("Unknown dungeon class: " + std::string(classId));
  const std::int64_t seed =
      options.seed ? *options.seed
                   : std::chrono::duration_cast<std::chrono::microseconds>(_clock.now().time_since_epoch()).count();
  // An empty id counts as none. The derived id depends on class and seed, so opening the same pair
  // twice without an id replaces the first copy.
  const std::string id = options.instanceId && !options.instanceId->empty() ? *options.instanceId
                                                                            : InstanceMiniShard::idFor(classId, seed);
  // This count, not the requested one, sets the size of the id block, the generation and
  // floorCount.
  const std::int64_t count = InstanceEntranceAuthority::floorsToBuild(classId, requestedLevels);
  // An old copy under the same id goes before the new floors are drawn, so
  // its floor ids are free for the new block.
  if (_byId.contains(id)) closeInstance(id);
  // A second instance takes the city's pad: the first one's pad would lead
  // the hero into floors the party left behind.
  if (_activeId && *_activeId != id) clearCityEntryPortal();
  // Ids given by the caller are taken as they are; otherwise the block avoids the ids of every
  // instance still registered.
  const std::vector<std::int64_t> floorIds = options.floorIds.empty() ? nextExclusiveFloorIds(count) : options.floorIds;
  // Every floor is drawn before any is registered: a failure leaves the
  // service as it was.
  const HeadlessGeneratedInstance generated = HeadlessInstanceMaps::generate(classId, floorIds, count, seed);
  const HeadlessInstanceStairGraph graph =
      HeadlessInstanceMaps::buildStairGraph(cityFloorId, cityX, cityY, classId, generated);

  DungeonInstance instance;
  instance.instanceId = id;
  instance.classDef = classDef;
  instance.seed = seed;
  instance.floorIds = floorIds;
  instance.floorCount = count;
  instance.bossCreatureId = classDef->bossCreatureId;
  // Held apart from the floor's stairs until revealExitPortal adds it to the deepest floor.
  instance.pendingExitPortal = graph.pendingExitLink;
  instance.maxCapacity = classDef->maxCapacity;
  instance.returnFloorId = cityFloorId;
  // Without a boss there is no kill to wait for, so the exit counts as revealed at once, and
  // beginBossFight and revealExitPortal both return false from then on.
  instance.exitRevealed = !classDef->bossCreatureId.has_value();
  for (std::size_t i = 0; i < generated.floors.size(); ++i) {
    const HeadlessGeneratedFloor& g = generated.floors[i];
    DungeonInstanceFloor f;
    f.floorId = g.floorId;
    f.name = DungeonClassDepth::levelForDepth(*classDef, static_cast<std::int64_t>(i)).name;
    f.mapPath = DungeonInstance::_mapPath(id, static_cast<std::int64_t>(i));
    f.zonePath = DungeonInstance::_zonePath(id, static_cast<std::int64_t>(i));
    f.data = g.data;
    f.creatureIds = g.creatureIds;
    // Links are matched to floors by position, so linksByFloor has to follow the same depth order.
    // A floor past its end keeps an empty stair list.
    if (i < graph.linksByFloor.size()) f.stairs = graph.linksByFloor[i].second;
    instance.floors.push_back(std::move(f));
  }

  // Bounded: the oldest instance that is not the active one goes first.
  while (_byId.size() >= kMaxInstances) {
    // With 16 instances held, one pass closes one and leaves 15, which makes room for the new one.
    // The keys are a copy because closeInstance erases from the map.
    const std::vector<std::string> ids = _byId.keys();
    const auto victim = std::find_if(ids.begin(), ids.end(), [&](const std::string& k) { return k != _activeId; });
    if (victim == ids.end()) break;
    closeInstance(*victim);
  }
  _byId.insert_or_assign(id, std::move(instance));
  _activeId = id;
  // Has to follow the change of _activeId, because updateCapacity writes the occupancy into the
  // active instance of this class.
  updateCapacity(std::string(classId), classDef->maxCapacity, 0, 0);
  _notifyInstanceChanged();
  // The local instance was moved from, so the caller gets a reference to the stored one.
  return *_byId.get(id);
}

void DungeonInstanceService::closeInstance(const std::string& instanceIdRef) {
  // A copy: the caller may name the instance by its own id, which the erase destroys.
  const std::string instanceId = instanceIdRef;
  const DungeonInstance* instance = _byId.get(instanceId);
  if (instance == nullptr) return;
  // Class id and capacity are copied out before the erase destroys the instance they come from.
  const std::string classId = instance->classDef != nullptr ? instance->classDef->id : std::string();
  const std::int64_t capacity = instance->maxCapacity;
  // Occupancy drops to nobody; a running cooldown carries on.
  if (!classId.empty()) updateCapacity(classId, capacity, 0, cooldownRemainingFor(classId));
  _byId.erase(instanceId);
  if (_activeId == instanceId) {
    const std::vector<std::string> left = _byId.keys();
    // The last remaining key takes over when the active instance closes, or nothing when none is
    // left. Closing another instance does not touch the active one.
    _activeId = left.empty() ? std::nullopt : std::optional<std::string>(left.back());
  }
  _notifyInstanceChanged();
}

void DungeonInstanceService::updateCapacity(const std::string& classId, std::int64_t capacity,
                                            std::int64_t playersInside, double cooldownRemainingSeconds) {
  if (classId.empty()) return;
  // Only a class without a record can push another out; updating a known class at the limit evicts
  // nothing.
  if (!_capacityByClass.contains(classId) && _capacityByClass.size() >= kMaxCapacityClasses) {
    (void)_capacityByClass.erase(_capacityByClass.keys().front());
  }
  InstanceCapacityRecord r;
  // NaN, infinity and negative times all become 0, so the stored cooldown is finite and never
  // below zero.
  r.cooldown = std::isfinite(cooldownRemainingSeconds) ? std::max(0.0, cooldownRemainingSeconds) : 0.0;
  r.cooldownUpdatedAt = _clock.now();
  r.maxCapacity = std::max<std::int64_t>(0, capacity);
  // The capacity is raised to at least 0 first because it is the upper bound here, and std::clamp
  // needs its bounds in order. Capacity 5 with 7 inside records 5; capacity -1 records 0.
  r.playersInside = std::clamp<std::int64_t>(playersInside, 0, r.maxCapacity);
  _capacityByClass.insert_or_assign(classId, r);
  if (DungeonInstance* active = _active();
      active != nullptr && active->classDef != nullptr && active->classDef->id == classId) {
    active->playersInside = r.playersInside;
  }
  _notifyInstanceChanged();
}

// The stored value does not tick; the remainder is worked out on each read. A cooldown of 30
// seconds read 12500 ms after its update gives 17.5, and after 30 seconds or more it gives 0.
double DungeonInstanceService::cooldownRemainingFor(const std::string& classId) const {
  const InstanceCapacityRecord* r = _capacityByClass.get(classId);
  if (r == nullptr || !(r->cooldown > 0)) return 0;
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(_clock.now() - r->cooldownUpdatedAt).count();
  return std::max(0.0, r->cooldown - static_cast<double>(elapsedMs) / 1000.0);
}

bool DungeonInstanceService::beginBossFight() {
  DungeonInstance* a = _active();
  if (a == nullptr || a->bossFightStarted || a->exitRevealed || !a->bossCreatureId || a->floors.empty()) return false;
  DungeonInstanceFloor& deepest = a->floors.back();
  const auto stair = std::find_if(deepest.stairs.begin(), deepest.stairs.end(), isBossStair);
  // Nothing has been changed up to this point, so a floor without such a stair leaves the fight
  // unstarted.
  if (stair == deepest.stairs.end()) return false;
  // Copied because the iterator points into the vector that erase_if rearranges; the copy is also
  // what restoreBossStair puts back.
  const HeadlessStairLink removed = *stair;
  // Stays set after the stair is restored, so a fight begins at most once per instance.
  a->bossFightStarted = true;
  a->removedBossStair = removed;
  std::erase_if(deepest.stairs,
                [&](const HeadlessStairLink& s) { return isBossStair(s) && s.x == removed.x && s.y == removed.y; });
  // The link and its cell go together, or the items layer would still show a stair that leads
  // nowhere.
  setItemCell(deepest.data, removed.x, removed.y, 0);
  _notifyInstanceChanged();
  return true;
}

bool DungeonInstanceService::restoreBossStair() {
  DungeonInstance* a = _active();
  if (a == nullptr || !a->removedBossStair) return false;
  // Copied by value, since the optional is reset further down.
  const HeadlessStairLink removed = *a->removedBossStair;
  if (DungeonInstanceFloor* deepest = a->floor(a->deepestFloorId())) {
    const bool present = std::any_of(deepest->stairs.begin(), deepest->stairs.end(), [&](const HeadlessStairLink& s) {
      return s.dir == "up" && s.x == removed.x && s.y == removed.y;
    });
    // The link is added only if no upward one lies on that cell, so restoring cannot double it.
    if (!present) deepest->stairs.push_back(removed);
    // North-sea floors link by pads the generator draws no stair for.
    const bool pads = a->classDef != nullptr && a->classDef->usesFloorTeleports();
    setItemCell(deepest->data, removed.x, removed.y, pads ? 0 : kStairUpGid);
  }
  // Reset even if the deepest floor was not found, so a second call returns false.
  a->removedBossStair.reset();
  _notifyInstanceChanged();
  return true;
}

bool DungeonInstanceService::revealExitPortal() {
  DungeonInstance* a = _active();
  if (a == nullptr || a->exitRevealed) return false;
  // Set before the rest so that a repeated call returns false without touching the floor again.
  a->exitRevealed = true;
  (void)restoreBossStair();
  // restoreBossStair may have left the instance untouched; the reveal is a change.
  _notifyInstanceChanged();
  DungeonInstanceFloor* deepest = a->floor(a->deepestFloorId());
  // Still true without a link or a floor to put it on, because the revealed flag itself has
  // changed.
  if (!a->pendingExitPortal || deepest == nullptr) return true;
  const HeadlessStairLink& exit = *a->pendingExitPortal;
  // Cell and target floor together identify the exit, so another teleport on the floor does not
  // stop it from being added.
  const bool present = std::any_of(deepest->stairs.begin(), deepest->stairs.end(), [&](const HeadlessStairLink& s) {
    return s.isTeleport() && s.x == exit.x && s.y == exit.y && s.toFloor == exit.toFloor;
  });
  if (!present) deepest->stairs.push_back(exit);
  return true;
}

// Only the active instance is asked: the death of another instance's boss reveals nothing here.
bool DungeonInstanceService::tryRevealExitOnBossKill(std::int64_t creatureId) {
  const DungeonInstance* a = activeInstance();
  if (a == nullptr || a->exitRevealed || !a->bossCreatureId || *a->bossCreatureId != creatureId) return false;
  return revealExitPortal();
}

const DungeonInstance* DungeonInstanceService::byInstanceId(std::optional<std::string_view> instanceId) const {
  if (!instanceId || instanceId->empty()) return nullptr;
  return _byId.get(std::string(*instanceId));
}

// Goes from the narrowest key to the widest: the given id, the id derived from class and seed,
// then a scan for the same pair, which finds an instance opened under an id of its own. A match on
// the given id is not compared with class or seed.
const DungeonInstance* DungeonInstanceService::matching(std::string_view classId,
                                                        std::optional<std::string_view> instanceId,
                                                        std::int64_t seed) const {
  if (const DungeonInstance* found = byInstanceId(instanceId)) return found;
  if (const DungeonInstance* found = byInstanceId(InstanceMiniShard::idFor(classId, seed))) return found;
  const DungeonInstance* out = nullptr;
  _byId.forEach([&](const std::string&, const DungeonInstance& i) {
    // The callback cannot stop the walk, so the null test keeps the first match.
    if (out == nullptr && i.classDef != nullptr && i.classDef->id == classId && i.seed == seed) out = &i;
  });
  return out;
}

const DungeonInstance* DungeonInstanceService::instanceOwningFloor(std::int64_t floorId) const {
  const auto owns = [floorId](const DungeonInstance& i) {
    return std::find(i.floorIds.begin(), i.floorIds.end(), floorId) != i.floorIds.end();
  };
  // The active instance is asked first, so it wins should two instances list the same floor id.
  if (const DungeonInstance* a = activeInstance(); a != nullptr && owns(*a)) return a;
  const DungeonInstance* out = nullptr;
  _byId.forEach([&](const std::string&, const DungeonInstance& i) {
    if (out == nullptr && owns(i)) out = &i;
  });
  return out;
}

const DungeonInstanceFloor* DungeonInstanceService::floorDefinition(std::int64_t floorId) const {
  const DungeonInstance* i = instanceOwningFloor(floorId);
  return i != nullptr ? i->floor(floorId) : nullptr;
}

// A floor that Lands does not know takes the land of the city its instance returns to; with no
// owner either, the answer is null.
const Land* DungeonInstanceService::landForFloor(std::int64_t floorId) const {
  if (const Land* land = Lands::landOf(floorId)) return land;
  const DungeonInstance* i = instanceOwningFloor(floorId);
  return i != nullptr ? Lands::landOf(i->returnFloorId) : nullptr;
}

// Inactive instances count too, since their floors can still be looked up by id.
std::vector<std::int64_t> DungeonInstanceService::nextExclusiveFloorIds(std::int64_t count) const {
  std::vector<std::int64_t> inUse;
  _byId.forEach([&](const std::string&, const DungeonInstance& i) {
    inUse.insert(inUse.end(), i.floorIds.begin(), i.floorIds.end());
  });
  return InstanceMiniShard::nextExclusiveFloorIds(count, inUse);
}

void DungeonInstanceService::setCityEntryPortal(std::int64_t cityFloorId, const std::string& instanceId,
                                                std::int64_t landingFloorId, std::int64_t landingX,
                                                std::int64_t landingY, std::int64_t portalX, std::int64_t portalY) {
  clearCityEntryPortal();
  _cityFloorId = cityFloorId;
  HeadlessStairLink pad;
  pad.x = portalX;
  pad.y = portalY;
  pad.dir = "down";
  pad.toFloor = landingFloorId;
  pad.toX = landingX;
  pad.toY = landingY;
  pad.kind = "teleport";
  // Naming the instance lets clearCityEntryPortal recognise this pad whatever floor it leads to.
  pad.opensInstance = instanceId;
  _cityPortals.push_back(std::move(pad));
  _notifyInstanceChanged();
}

void DungeonInstanceService::clearCityEntryPortal() {
  const std::size_t erased = std::erase_if(_cityPortals, [](const HeadlessStairLink& s) {
    return s.isTeleport() && (s.opensInstance.has_value() || s.toFloor <= kFirstInstanceFloorId);
  });
  // The generation rises only when a pad was really removed, so clearing an empty list is not a
  // change.
  if (erased > 0) _notifyInstanceChanged();
}

std::vector<HeadlessStairLink> DungeonInstanceService::entryPortalsOn(std::int64_t floorId) const {
  if (floorId != _cityFloorId) return {};
  return _cityPortals;
}

// The local player counts by the alive flag, peers by hit points. With floors 7 and 8, a dead
// local player on 7 and a peer with 5 hit points on 8 give true; the same peer at 0 gives false.
bool instanceHasLivingOccupant(const std::vector<std::int64_t>& floorIds, std::int64_t localFloorId, bool localAlive,
                               const std::vector<InstancePeer>& peers) {
  const auto inside = [&](std::int64_t f) { return std::find(floorIds.begin(), floorIds.end(), f) != floorIds.end(); };
  if (localAlive && inside(localFloorId)) return true;
  return std::any_of(peers.begin(), peers.end(), [&](const InstancePeer& p) { return p.hp > 0 && inside(p.floorId); });
}

}  // namespace quill::sim
