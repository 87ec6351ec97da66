/*
 * Builds a simulated world and keeps its registry of actors, monsters and NPCs, together with the
 * experience, class and story-flag hooks that act on them. Records live in maps keyed by id, and
 * lookups return null or a neutral value for an unknown id, so callers need not check first.
 * Adding or removing a body also updates the occupancy grid and the per-id side tables, which is
 * why the maps should not be edited directly. Level curves, armour rules and combat sheets are
 * reached through the world's ports, while changes meant for clients are returned as lists of
 * events in the order they should be told.
 */
#include "sim/world/headless_dungeon_state.h"

#include "sim/world/spawn_nodes.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/progression/gear_sprite_table.h"
#include "sim/progression/hunter_class_rules.h"
#include "sim/world/hidden_pockets.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_status.h"

namespace quill::sim {
namespace {

// Shared by the stair lookups that find nothing: they return a reference, so the empty list has to
// outlive the call.
const std::vector<HeadlessStairLink>& noStairs() {
  static const std::vector<HeadlessStairLink> empty;
  return empty;
}

}  // namespace

// A source the caller passes in is only borrowed and must outlive the world; a missing one is
// created and owned here. The initializers assign the owning pointers while setting the raw ones,
// which works only because the header declares the owning pointers first. Declared later, they
// would be reset to null after the assignment and free the new object. The weather and the day
// cycle likewise need their random source and clock set before them.
HeadlessDungeonState::HeadlessDungeonState(WorldBuildOptions options)
    : _random(options.random != nullptr ? options.random : (_ownedRandom = std::make_unique<DefaultRandom>()).get()),
      _lootRandom(options.lootRandom != nullptr ? options.lootRandom
                                                : (_ownedLootRandom = std::make_unique<DefaultRandom>()).get()),
      _weatherRandom(options.weatherRandom != nullptr
                         ? options.weatherRandom
                         : (_ownedWeatherRandom = std::make_unique<DefaultRandom>()).get()),
      _clock(options.clock != nullptr ? options.clock : (_ownedClock = std::make_unique<SystemClock>()).get()),
      _ports(options.ports != nullptr ? options.ports : (_ownedPorts = std::make_unique<WorldPorts>()).get()),
      _weather(*_weatherRandom),
      _dayNight(*_clock) {
  // Without a registry the optional stays empty, and floor lookups go straight to the balance
  // table.
  if (options.staticFloorRegistry) {
    staticFloorsById.emplace();
    for (HeadlessFloorEntry& entry : *options.staticFloorRegistry) {
      const std::int64_t id = entry.id;
      staticFloorsById->insert_or_assign(id, std::move(entry));
    }
  }
}

// Returns a pointer because the world cannot be copied or moved: its authority map holds the
// address of its own collision store.
std::unique_ptr<HeadlessDungeonState> HeadlessDungeonState::fromContent(const CoopWorldContent& content,
                                                                        WorldBuildOptions options) {
  // The content's floors replace any registry the caller put in the options; the other options
  // pass through unchanged.
  options.staticFloorRegistry = content.floors;
  // Armour pieces find their atlas cells through the content's gear table.
  GearSheetCells::installCatalogHooks();
  auto world = std::make_unique<HeadlessDungeonState>(std::move(options));
  const FloorMapLoader mapFor = [&content](const std::string& path) { return content.mapFor(path); };
  world->collision.registerStaticFloors(content.floors, mapFor);
  world->authority.registerStaticFloors(content.floors, mapFor);
  for (const auto& [floorId, zones] : content.zonesByFloor) {
    world->setSigns(floorId, parseMapSigns(zones));
    // Offer altars, pockets, chests and summon altars are stored only when the floor has some, so
    // a missing key means none. Signs are set for each floor with zones, even when the list is
    // empty.
    if (auto offers = parseOfferAltairs(zones); !offers.empty()) world->offerAltairsByFloor.insert_or_assign(floorId, std::move(offers));
    if (auto pockets = parseHiddenPockets(zones, floorId); !pockets.empty()) {
      world->hiddenPocketsByFloor.insert_or_assign(floorId, std::move(pockets));
    }
    if (auto chests = parseMapChests(zones); !chests.empty()) {
      world->mapChestsByFloor.insert_or_assign(floorId, std::move(chests));
    }
    if (auto summons = parseSummonAltairs(zones); !summons.empty()) {
      world->summonAltairsByFloor.insert_or_assign(floorId, std::move(summons));
    }
    if (spawnNodesAllowedOnFloor(floorId)) world->setSpawnNodes(floorId, parseMapSpawnNodes(zones));
  }
  return world;
}

// ---------------------------------------------------------------------------
// Registry.

HeadlessActor& HeadlessDungeonState::addActor(HeadlessActor record) {
  // Copied before the record is moved away, since a moved-from string no longer holds the id. An
  // actor already registered under this id is replaced and its old record destroyed, so earlier
  // pointers to it must not be kept.
  const std::string id = record.id;
  auto& slot = actors.insert_or_assign(id, std::make_unique<HeadlessActor>(std::move(record)));
  HeadlessActor& actor = *slot;
  // An arriving body never silently displaces another: a taken tile sends the
  // newcomer to the nearest free neighbour when there is one.
  if (actor.hp > 0 && !actor.invisible) {
    // Dead and invisible actors skip this search. When no free tile is found the actor stays where
    // it is. Tiles are 16 pixels wide, so a free tile at x 5 puts the body at pixel 80.
    if (const auto free = freeArrivalTile(actor.floorId, actor.tileX(), actor.tileY(), id);
        free && !(free->x == actor.tileX() && free->y == actor.tileY())) {
      actor.x = static_cast<double>(free->x) * 16.0;
      actor.y = static_cast<double>(free->y) * 16.0;
    }
  }
  // Runs after the position is settled, so that occupancy is worked out for the final tile and not
  // for the one first asked for.
  _reconcileActorOccupancy(id, ActorOccupancySync::spawn);
  // The focused instance's head count follows who is in the world, so a
  // player who signs in or out inside it is counted at once.
  (void)_refreshInstanceCapacity();
  return actor;
}

// The record goes after the side tables, because the id passed in may be a reference to the
// record's own id string, which dies with it. Nothing below that erase reads the id.
void HeadlessDungeonState::removeActor(const std::string& actorId) {
  if (!actors.contains(actorId)) return;
  unregisterVirtualPlayer(actorId);
  occupancy.release(actorId);
  lastSignKeyByActor.erase(actorId);
  outfitLedger.forgetActor(actorId);
  uniqueBleedingByActor.erase(actorId);
  actors.erase(actorId);
  (void)_refreshInstanceCapacity();
}

// The pointer stays good while other actors come and go, but not past this actor's removal or
// replacement.
HeadlessActor* HeadlessDungeonState::actorState(const std::string& actorId) {
  auto* slot = actors.get(actorId);
  return slot == nullptr ? nullptr : slot->get();
}

const HeadlessActor* HeadlessDungeonState::actorState(const std::string& actorId) const {
  const auto* slot = actors.get(actorId);
  return slot == nullptr ? nullptr : slot->get();
}

namespace {
// Fills the snapshot by position, so the order here must match the field order of ActorSnapshot.
// Swapping two fields of the same type there would still compile and mix up their values.
ActorSnapshot snapshotOf(const std::string& id, const HeadlessActor& a) {
  return ActorSnapshot{id, a.floorId, a.x, a.y, a.hp, a.maxHp, a.physicalDefensePercent, a.armor};
}
}  // namespace

std::optional<ActorSnapshot> HeadlessDungeonState::actor(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return std::nullopt;
  return snapshotOf(actorId, *a);
}

HeadlessMonsterSnapshot* HeadlessDungeonState::monster(std::int64_t entityId) {
  auto* slot = monsters.get(entityId);
  return slot == nullptr ? nullptr : slot->get();
}

const HeadlessMonsterSnapshot* HeadlessDungeonState::monster(std::int64_t entityId) const {
  const auto* slot = monsters.get(entityId);
  return slot == nullptr ? nullptr : slot->get();
}

// Filters on floor and readiness only: dead and invisible actors are included, and callers that
// care must check for themselves.
std::vector<ActorSnapshot> HeadlessDungeonState::actorsOnFloor(std::int64_t floorId) const {
  std::vector<ActorSnapshot> out;
  actors.forEach([&](const std::string& id, const std::unique_ptr<HeadlessActor>& a) {
    if (a->floorId == floorId && a->ready) out.push_back(snapshotOf(id, *a));
  });
  return out;
}

// Unlike the actor list, this one points at the stored records, so a monster unregistered during
// the walk leaves a dangling pointer in it.
std::vector<const HeadlessMonsterSnapshot*> HeadlessDungeonState::monstersOnFloor(std::int64_t floorId) const {
  std::vector<const HeadlessMonsterSnapshot*> out;
  monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (m->floorId == floorId && m->alive) out.push_back(m.get());
  });
  return out;
}

HeadlessMonsterSnapshot& HeadlessDungeonState::spawnMonster(HeadlessMonsterSnapshot record) {
  // A monster born inside a hidden pocket is worth more; counted once here,
  // from the balance's reward, so a monster restored from a save is not
  // raised twice.
  if (const HiddenPocket* pocket =
          hiddenPocketAt(record.floorId, record.tileX(), record.tileY());
      pocket != nullptr && pocket->xpBonusPct > 0) {
    // Multiplies before dividing to keep the fraction until the end: a reward of 33 with a 10
    // percent bonus gives 33 * 110 / 100 = 36. The saturating product keeps a huge reward from
    // overflowing.
    record.experienceReward = saturatingMul(record.experienceReward, pocket->xpBonusPct + 100) / 100;
  }
  if (record.entityId == 0) record.entityId = reserveEntityId();
  // Checked before the insert, which would otherwise overwrite the living monster that holds this
  // id.
  if (monsters.contains(record.entityId)) {
    throw std::logic_error("Monster entity id " + std::to_string(record.entityId) + " is already registered");
  }
  // Lifts the counter past an id that came with the record, such as one from a save, so that a
  // later reserved id cannot collide with it.
  reserveEntityIdsThrough(record.entityId);
  const std::int64_t id = record.entityId;
  auto& slot = monsters.insert_or_assign(id, std::make_unique<HeadlessMonsterSnapshot>(std::move(record)));
  _reconcileMonsterOccupancy(id);
  return *slot;
}

// The tile claim is released while the record still exists; the tables after it are keyed by
// entity id. A new table keyed by monster id needs its own erase here, or its entry outlives the
// monster.
void HeadlessDungeonState::unregisterMonster(std::int64_t entityId) {
  _clearMonsterOccupancy(entityId);
  monsters.erase(entityId);
  monsterHealRuntimes.erase(entityId);
  uniqueBleedingByEntity.erase(entityId);
  monsterSpecialSpellRuntimes.erase(entityId);
  monsterSpellSummonRegistry.forgetMinion(entityId);
  summonRegistry.unbindEntity(entityId);
  // A boss that leaves without dying (its instance closing, a despawn) takes
  // its marks along: the shares earned on it, its summon record and its mark.
  bossContributions.clear(entityId);
  bossSummons.erase(entityId);
  bossEntityIds.erase(entityId);
}

// Refuses null and leaves ports supplied by the builder alone. A successful swap destroys the
// previous ports, so references taken from ports() before it are no longer valid.
bool HeadlessDungeonState::replaceOwnPorts(std::unique_ptr<WorldPorts> ports) {
  if (ports == nullptr || _ownedPorts == nullptr || _ports != _ownedPorts.get()) return false;
  _ownedPorts = std::move(ports);
  // The raw pointer still aims at the destroyed ports until this line renews it.
  _ports = _ownedPorts.get();
  return true;
}

void HeadlessDungeonState::registerNpc(HeadlessNpcSnapshot npc) {
  const std::string id = npc.id;
  // Reads from the stored copy from here on, because the argument has been moved from.
  const HeadlessNpcSnapshot& stored = npcs.insert_or_assign(id, std::move(npc));
  claimNpcOccupancy(stored.floorId, stored.id, stored.tileX, stored.tileY);
}

std::int64_t HeadlessDungeonState::reserveEntityId() {
  return nextEntityId++;
}

// Only ever raises the counter: with it at 1000, id 1500 moves it to 1501, and a later 1200 leaves
// it there. The largest 64-bit id is skipped because adding 1 would overflow.
void HeadlessDungeonState::reserveEntityIdsThrough(std::int64_t id) {
  if (id < INT64_MAX) nextEntityId = std::max(nextEntityId, id + 1);
}

// ---------------------------------------------------------------------------
// Rates and getters.

std::int64_t HeadlessDungeonState::experienceRatePercent() const {
  return WorldRateRules::combinedPercent(xpBonusPercent, _worldRates.xpRate);
}
// Uses the same bonus percent as experience, so changing that bonus shifts proficiency gains too;
// only the world rate differs.
std::int64_t HeadlessDungeonState::proficiencyRatePercent() const {
  return WorldRateRules::combinedPercent(xpBonusPercent, _worldRates.proficiencyRate);
}
std::int64_t HeadlessDungeonState::dropRatePercent() const {
  return WorldRateRules::combinedPercent(dropBonusPercent, _worldRates.dropRate);
}
// The world's and the actor's multipliers compound, so 2 and 3 give 6. An unknown actor gets a
// plain 1, without the world's share.
std::int64_t HeadlessDungeonState::expMultiplier(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  return a == nullptr ? 1 : _worldRates.xpMultiplier * a->expMultiplier;
}
std::int64_t HeadlessDungeonState::level(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  return a == nullptr ? 1 : levelOf(*a);
}
// Asks the ports and not the actor's own level(), so that rules with a different curve apply
// throughout the world.
std::int64_t HeadlessDungeonState::levelOf(const HeadlessActor& a) const {
  return _ports->levelFromExperience(a.experience);
}
std::int64_t HeadlessDungeonState::gold(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  return a == nullptr ? 0 : a->gold;
}
std::int64_t HeadlessDungeonState::quillCoins(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  return a == nullptr ? 0 : a->quillCoins;
}

// ---------------------------------------------------------------------------
// Static floors.

const HeadlessFloorEntry* HeadlessDungeonState::_staticFloor(std::int64_t floorId) const {
  if (staticFloorsById) {
    if (const HeadlessFloorEntry* e = staticFloorsById->get(floorId)) return e;
  }
  return DungeonFloorsBalance::byId(floorId);
}

// Lists the registry alone, so a floor that _staticFloor finds only in the balance table does not
// appear here.
std::vector<const HeadlessFloorEntry*> HeadlessDungeonState::_staticFloors() const {
  std::vector<const HeadlessFloorEntry*> out;
  if (staticFloorsById) {
    staticFloorsById->forEach([&](std::int64_t, const HeadlessFloorEntry& e) { out.push_back(&e); });
  }
  return out;
}

// An instance floor never falls back to a static entry: without an open shard or links it has no
// stairs. The reference is into the shard or floor entry, so it must not be kept after either
// goes.
const std::vector<HeadlessStairLink>& HeadlessDungeonState::_stairsOnFloor(std::int64_t floorId) const {
  // An instance floor's links are its shard's stair graph; every other
  // floor's come from its static entry.
  if (isInstanceFloorId(floorId)) {
    const WorldInstanceShard* shard = _shardForFloor(floorId);
    const std::vector<HeadlessStairLink>* links = shard == nullptr ? nullptr : shard->linksOn(floorId);
    return links == nullptr ? noStairs() : *links;
  }
  const HeadlessFloorEntry* entry = _staticFloor(floorId);
  return entry == nullptr ? noStairs() : entry->stairs;
}

// ---------------------------------------------------------------------------
// Progression hooks.

std::vector<SimEvent> HeadlessDungeonState::grantExperience(const std::string& actorId, std::int64_t base,
                                                            std::int64_t gained) {
  HeadlessActor* a = actorState(actorId);
  // Zero or negative gains change nothing and raise no event, so this path cannot take experience
  // away.
  if (gained <= 0 || a == nullptr) return {};
  a->experience = std::max<std::int64_t>(0, saturatingAdd(a->experience, gained));
  std::vector<SimEvent> events{SimEvent(ExperienceGrantedEvent{actorId, base, gained})};
  // The class check reads the level, so it has to follow the raised experience; its events come
  // after the grant's.
  for (SimEvent& e : maybeUnlockHunterIdentity(actorId)) events.push_back(std::move(e));
  return events;
}

std::vector<SimEvent> HeadlessDungeonState::maybeUnlockHunterIdentity(const std::string& actorId) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return {};
  // This view points into the stored class id and must not be read once that string is reassigned
  // below.
  const auto current = a->hunterClassId ? std::optional<std::string_view>(*a->hunterClassId) : std::nullopt;
  // The class draws from the world's own random source, so a seeded world replays it.
  const auto change = HunterClassRules::identityChange(current, levelOf(*a), a->combatSkills, random());
  if (!change || (a->hunterClassId && *a->hunterClassId == hunterClassId(*change))) return {};
  a->hunterClassId = std::string(hunterClassId(*change));
  std::vector<SimEvent> events{SimEvent(HunterClassAssignedEvent{a->id, *a->hunterClassId, a->hunterRankId})};
  // The new class may forbid armour the old one wore; the sheet follows the
  // class and what is still worn.
  std::vector<SimEvent> stripped = _ports->stripIneligibleArmor(*this, *a);
  _ports->rebuildCombatSheet(*this, *a);
  for (SimEvent& e : stripped) events.push_back(std::move(e));
  return events;
}

std::vector<SimEvent> HeadlessDungeonState::syncHunterIdentity(const std::string& actorId) {
  std::vector<SimEvent> events = maybeUnlockHunterIdentity(actorId);
  if (!events.empty()) return events;
  const HeadlessActor* a = actorState(actorId);
  // A class stored as empty text or "none" counts as having no class, so there is nothing to tell
  // again.
  if (a == nullptr || !a->hunterClassId || a->hunterClassId->empty() || *a->hunterClassId == "none") return {};
  if (levelOf(*a) <= 2) return {};
  return {SimEvent(HunterClassAssignedEvent{a->id, *a->hunterClassId, a->hunterRankId})};
}

std::pair<std::vector<SimEvent>, std::int64_t> HeadlessDungeonState::adminGrantLevels(const std::string& actorId,
                                                                                      std::int64_t levels) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return {{}, 1};
  // The target level is held between 1 and 10000: level 9998 plus 5 gives 10000.
  const std::int64_t target = std::clamp<std::int64_t>(saturatingAdd(levelOf(*a), levels), 1, 10000);
  const std::int64_t delta = saturatingSub(_ports->experienceForLevel(target), a->experience);
  // Passes the same number as base and gain, so no rate or multiplier changes it. A difference of
  // zero or less is ignored by grantExperience, so the actor's level stays as it was.
  auto events = grantExperience(actorId, delta, delta);
  // Needed even when levels were gained without a class change, since the grant itself rebuilds
  // the sheet only when the class changes.
  _ports->rebuildCombatSheet(*this, *a);
  return {std::move(events), levelOf(*a)};
}

void HeadlessDungeonState::adminSetInvisible(const std::string& actorId, bool invisible) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return;
  a->invisible = invisible;
  // The flag is set first, so the occupancy sync sees the new visibility.
  syncActorOccupancy(actorId);
}

bool HeadlessDungeonState::storyFlag(const std::string& actorId, std::string_view flag) const {
  const HeadlessActor* a = actorState(actorId);
  return a != nullptr && a->storyFlag(flag);
}

std::vector<SimEvent> HeadlessDungeonState::syncPassageFlags(const std::string& actorId) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return {};
  std::vector<std::string> added;
  for (std::string& flag : _ports->passageFlagsToBackfill(*a)) {
    // Flags already set are skipped, so a repeated call finds nothing to add and sends no event.
    if (a->storyFlag(flag)) continue;
    // Copies the name into the record before the next line moves it into the event's list; the
    // other way round would store an empty or unspecified key.
    a->storyFlags.insert_or_assign(flag, true);
    added.push_back(std::move(flag));
  }
  if (added.empty()) return {};
  return {SimEvent(StoryFlagsEvent{actorId, std::move(added), {}, "", std::nullopt})};
}

void HeadlessDungeonState::stopConsumeSoul(const std::string& actorId) {
  if (HeadlessActor* a = actorState(actorId)) a->stopConsumeSoul();
}

}  // namespace quill::sim
