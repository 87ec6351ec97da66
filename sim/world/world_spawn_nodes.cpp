// Spawn nodes of the static floors: the bootstrap that fills a floor once,
// the timed respawns of nodes whose monster died, and the sweep that removes
// the monsters of seasonal nodes whose event has ended.
#include <charconv>
#include <nlohmann/json.hpp>

#include "imports/creature_balance.h"
#include "sim/core/numbers.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/spawn_nodes.h"

namespace quill::sim {
namespace {

// Ties each spawn node to its monster by a text key made of the floor id and the node's index in
// that floor's list. tickSpawnNodes drives the cycle: it queues nodes whose monster is gone, fills
// floors not yet bootstrapped, counts the queue down and last runs the seasonal sweep.
// spawnNodeMonsters maps a key to its monster and pendingSpawnNodeRespawns holds the waiting
// nodes; the bootstrap skips a node it finds in either. The helpers above the class methods turn
// map data into nodes and keys back into indexes.
constexpr double kOutOfSeasonRetrySeconds = 60;
constexpr double kBlockedRetrySeconds = 1;
constexpr double kSweepIntervalSeconds = 60;

// Accepts a text only when the whole of it is one number: "12" gives 12, while "12a", "+12", an
// empty text and a number past 64 bits give nothing.
std::optional<std::int64_t> parseInt(std::string_view text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

// The position in the returned list becomes the index in the node's key, so a skipped entry shifts
// those behind it: when the second of three is malformed, the third gets index 1.
std::vector<MapSpawnNode> parseMapSpawnNodes(const nlohmann::ordered_json& zones) {
  std::vector<MapSpawnNode> out;
  if (!zones.is_object()) return out;
  const auto it = zones.find("spawns");
  if (it == zones.end() || !it->is_array()) return out;
  for (const auto& e : *it) {
    if (!e.is_object()) continue;
    const auto num = [&](const char* key) -> std::optional<std::int64_t> {
      const auto v = e.find(key);
      if (v == e.end() || !v->is_number()) return std::nullopt;
      // Truncated; a number past the integer range reads as its nearest end.
      return saturatingInt(v->get<double>());
    };
    const auto x = num("x"), y = num("y"), creature = num("creatureId");
    if (!x || !y || !creature) continue;
    MapSpawnNode node{*x, *y, *creature, 240, std::nullopt};
    if (e.contains("cooldownSeconds")) {
      // A cooldown that is present but unusable drops the whole node instead of falling back to
      // 240. Truncation comes first, so 0.5 reads as 0 and is dropped too.
      const auto cooldown = num("cooldownSeconds");
      if (!cooldown || *cooldown < 1) continue;
      node.cooldownSeconds = *cooldown;
    }
    // An event that is not a string, or is empty, leaves the node without one, which makes it in
    // season all year.
    if (const auto ev = e.find("event"); ev != e.end() && ev->is_string() && !ev->get<std::string>().empty()) {
      node.event = ev->get<std::string>();
    }
    out.push_back(std::move(node));
  }
  return out;
}

// Floor 7 and index 3 give "7:3", the form parseSpawnNodeKey takes apart again.
std::string spawnNodeKey(std::int64_t floorId, std::int64_t index) {
  return std::to_string(floorId) + ":" + std::to_string(index);
}

// Exactly one colon is required, so "7:3:1" is refused. The floor may be negative, the index may
// not: "-2:4" parses, "2:-4" does not.
std::optional<SpawnNodeKeyParts> parseSpawnNodeKey(const std::string& key) {
  const std::size_t colon = key.find(':');
  if (colon == std::string::npos || key.find(':', colon + 1) != std::string::npos) return std::nullopt;
  const auto floor = parseInt(std::string_view(key).substr(0, colon));
  const auto index = parseInt(std::string_view(key).substr(colon + 1));
  if (!floor || !index || *index < 0) return std::nullopt;
  return SpawnNodeKeyParts{*floor, *index};
}

// Checks the index alone; the text before the colon is not parsed, so "x:3" still gives 3.
std::optional<std::int64_t> spawnNodeIndexFromKey(const std::string& key) {
  const std::size_t colon = key.find(':');
  if (colon == std::string::npos || key.find(':', colon + 1) != std::string::npos) return std::nullopt;
  const auto index = parseInt(std::string_view(key).substr(colon + 1));
  if (!index || *index < 0) return std::nullopt;
  return index;
}

// The result points into the caller's list and is good only as long as that list is neither
// changed nor destroyed.
const MapSpawnNode* spawnNodeForKey(const std::optional<std::string>& key, const std::vector<MapSpawnNode>* nodes) {
  if (!key || nodes == nullptr) return nullptr;
  const auto index = spawnNodeIndexFromKey(*key);
  if (!index || *index >= static_cast<std::int64_t>(nodes->size())) return nullptr;
  return &(*nodes)[static_cast<std::size_t>(*index)];
}

std::vector<std::int64_t> progressiveSpawnRoster(const std::vector<std::int64_t>& roster) {
  return roster;
}

// A living monster answers at once, whatever timers run. Otherwise the shortest wait among this
// creature's nodes counts: waits of 40 and 12 seconds give 12. With nothing queued the seconds
// stay unset.
SpawnStatus spawnStatusOf(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t creatureId) {
  for (const HeadlessMonsterSnapshot* m : world.monstersOnFloor(floorId)) {
    if (m->alive && m->spriteId == creatureId) return {true, std::nullopt};
  }
  SpawnStatus status;
  const std::vector<MapSpawnNode>* nodes = world.spawnNodesByFloor.get(floorId);
  if (nodes == nullptr) return status;
  for (const PendingSpawnNodeRespawn& p : world.pendingSpawnNodeRespawns) {
    // A queued index can outlast the list it was made for, since setSpawnNodes may put in a
    // shorter one; it must be checked before it is used as a subscript.
    if (p.floorId != floorId || p.nodeIndex < 0 || p.nodeIndex >= static_cast<std::int64_t>(nodes->size())) continue;
    if ((*nodes)[static_cast<std::size_t>(p.nodeIndex)].creatureId != creatureId) continue;
    if (!status.respawnSeconds || p.remainingSeconds < *status.respawnSeconds)
      status.respawnSeconds = p.remainingSeconds;
  }
  return status;
}

bool bossSummoned(const HeadlessDungeonState& world, std::int64_t creatureId) {
  for (const std::int64_t id : world.bossSummons.keys()) {
    // A summon's id may no longer resolve to a monster, hence the null test before the record is
    // read.
    const HeadlessMonsterSnapshot* m = world.monster(id);
    if (m != nullptr && m->alive && m->spriteId == creatureId) return true;
  }
  return false;
}

// Forgetting the bootstrap mark makes the next tick fill the floor again. Running timers and
// living monsters are left alone, and the bootstrap passes over nodes whose key they hold.
void HeadlessDungeonState::setSpawnNodes(std::int64_t floorId, std::vector<MapSpawnNode> nodes) {
  spawnNodesByFloor.insert_or_assign(floorId, std::move(nodes));
  bootstrappedSpawnNodeFloors.erase(floorId);
}

bool HeadlessDungeonState::spawnNodeInSeason(const MapSpawnNode& node) const {
  if (!node.event) return true;
  // Without a callback to ask, a node tied to an event counts as out of season.
  return seasonalEventActive != nullptr && seasonalEventActive(*node.event);
}

// Every rule that gives a monster a node key records it in spawnNodeMonsters
// (node spawns and restores), so the map answers without a scan of all
// monsters; a key whose monster died or left maps to nothing alive.
bool HeadlessDungeonState::spawnNodeHasLiveMonster(const std::string& key) const {
  const std::int64_t* id = spawnNodeMonsters.get(key);
  if (id == nullptr) return false;
  const HeadlessMonsterSnapshot* m = monster(*id);
  // The map entry alone proves nothing: the monster must still exist, be alive and carry this same
  // key.
  return m != nullptr && m->alive && m->spawnNodeKey && *m->spawnNodeKey == key;
}

const MapSpawnNode* HeadlessDungeonState::_spawnNodeForKey(const std::string& key) const {
  const auto parts = parseSpawnNodeKey(key);
  if (!parts) return nullptr;
  const std::vector<MapSpawnNode>* nodes = spawnNodesByFloor.get(parts->floorId);
  if (nodes == nullptr || parts->index >= static_cast<std::int64_t>(nodes->size())) return nullptr;
  return &(*nodes)[static_cast<std::size_t>(parts->index)];
}

// Gives nothing and changes nothing when the creature has no balance entry, the node's monster
// still lives or the floor's placement rule refuses the tile. The caller decides whether to try
// again.
std::optional<EntitySnapshotEvent> HeadlessDungeonState::_trySpawnSpawnNode(std::int64_t floorId, std::int64_t index,
                                                                            const MapSpawnNode& node) {
  if (CreatureBalanceData::entryFor(node.creatureId) == nullptr) return std::nullopt;
  const std::string key = spawnNodeKey(floorId, index);
  if (spawnNodeHasLiveMonster(key) ||
      !spawnNodeMayPlaceOnFloor(floorId, inBoundsTile(floorId, node.x, node.y), canWalkTile(floorId, node.x, node.y))) {
    return std::nullopt;
  }
  HeadlessMonsterSnapshot record = monsterFromBalance(node.creatureId, floorId, node.x, node.y);
  // The key has to be on the record before it is handed over, because spawnNodeHasLiveMonster
  // compares it with the map entry written below.
  record.spawnNodeKey = key;
  const HeadlessMonsterSnapshot& m = spawnMonster(std::move(record));
  spawnNodeMonsters.insert_or_assign(key, m.entityId);
  EntitySnapshotEvent e = _entitySnapshotEvent(m);
  e.disposition = {};
  return e;
}

std::vector<SimEvent> HeadlessDungeonState::_bootstrapFloorSpawnNodes(std::int64_t floorId) {
  std::vector<SimEvent> events;
  const std::vector<MapSpawnNode>* list = spawnNodesByFloor.get(floorId);
  if (!spawnNodesAllowedOnFloor(floorId) || list == nullptr) return events;
  // A copy, so the loop does not depend on the stored list staying put while monsters are being
  // added.
  const std::vector<MapSpawnNode> nodes = *list;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const std::string key = spawnNodeKey(floorId, index);
    const bool pending = std::any_of(pendingSpawnNodeRespawns.begin(), pendingSpawnNodeRespawns.end(),
                                     [&](const PendingSpawnNodeRespawn& p) { return p.nodeKey == key; });
    // A node that is already waiting keeps its timer; filling it here would cut the cooldown short
    // when a floor is bootstrapped a second time.
    if (pending || spawnNodeHasLiveMonster(key)) continue;
    if (spawnNodeInSeason(nodes[i])) {
      if (auto e = _trySpawnSpawnNode(floorId, index, nodes[i])) events.emplace_back(std::move(*e));
    } else {
      pendingSpawnNodeRespawns.push_back({key, floorId, index, kOutOfSeasonRetrySeconds});
    }
  }
  return events;
}

// Reads nothing but the key from the monster, so a bare record with a key will do. A key whose
// node no longer exists is dropped, and a key already waiting is not queued twice.
void HeadlessDungeonState::_queueSpawnNodeRespawn(const HeadlessMonsterSnapshot& monster) {
  if (!monster.spawnNodeKey) return;
  const std::string key = *monster.spawnNodeKey;
  // Comes before the early returns below, so that a dead monster's entry is gone even when no
  // respawn is queued; otherwise each tick would find it again.
  spawnNodeMonsters.erase(key);
  if (spawnNodeHasLiveMonster(key)) return;
  const auto parts = parseSpawnNodeKey(key);
  const MapSpawnNode* node = _spawnNodeForKey(key);
  if (!parts || node == nullptr) return;
  for (const PendingSpawnNodeRespawn& p : pendingSpawnNodeRespawns) {
    if (p.nodeKey == key) return;
  }
  pendingSpawnNodeRespawns.push_back({key, parts->floorId, parts->index, static_cast<double>(node->cooldownSeconds)});
}

std::vector<SimEvent> HeadlessDungeonState::tickSpawnNodes(double dt) {
  std::vector<SimEvent> events;
  // A node whose monster died or vanished by any rule (a kill, a despawn)
  // waits its cooldown: the death rules queue it, and this catches the rest.
  for (const std::string& key : spawnNodeMonsters.keys()) {
    const std::int64_t id = *spawnNodeMonsters.get(key);
    const HeadlessMonsterSnapshot* m = monster(id);
    if (m != nullptr && m->alive) continue;
    // A dead body claims no tile: the node's next monster stands there.
    if (m != nullptr) _clearMonsterOccupancy(id);
    HeadlessMonsterSnapshot gone;
    gone.spawnNodeKey = key;
    _queueSpawnNodeRespawn(gone);
  }
  for (const std::int64_t floorId : spawnNodesByFloor.keys()) {
    if (!spawnNodesAllowedOnFloor(floorId) || bootstrappedSpawnNodeFloors.contains(floorId)) continue;
    for (SimEvent& e : _bootstrapFloorSpawnNodes(floorId)) events.push_back(std::move(e));
    bootstrappedSpawnNodeFloors.insert(floorId);
  }

  // Nodes queued earlier in this call are in the list too and lose their first dt right here: 240
  // seconds with a dt of 0.5 leaves 239.5.
  const std::vector<PendingSpawnNodeRespawn> queued = pendingSpawnNodeRespawns;
  std::vector<PendingSpawnNodeRespawn> kept;
  for (PendingSpawnNodeRespawn p : queued) {
    p.remainingSeconds -= dt;
    if (p.remainingSeconds > 0) {
      kept.push_back(p);
      continue;
    }
    if (spawnNodeRespawnGate && !spawnNodeRespawnGate(p.floorId)) {
      // Due, not overdue: a wait shown for it reads no less than nothing.
      p.remainingSeconds = 0;
      kept.push_back(p);
      continue;
    }
    const std::vector<MapSpawnNode>* nodes = spawnNodesByFloor.get(p.floorId);
    // The node is no longer in the floor's list, so its timer is dropped for good.
    if (nodes == nullptr || p.nodeIndex < 0 || p.nodeIndex >= static_cast<std::int64_t>(nodes->size())) continue;
    const MapSpawnNode node = (*nodes)[static_cast<std::size_t>(p.nodeIndex)];
    if (!spawnNodeInSeason(node)) {
      p.remainingSeconds = kOutOfSeasonRetrySeconds;
      kept.push_back(p);
      continue;
    }
    if (auto e = _trySpawnSpawnNode(p.floorId, p.nodeIndex, node)) {
      events.emplace_back(std::move(*e));
    } else {
      // The tile may be free again soon, so the node asks again after a second instead of waiting
      // its full cooldown.
      p.remainingSeconds = kBlockedRetrySeconds;
      kept.push_back(p);
    }
  }
  // Replaces the whole queue. The sweep below must stay after this line, or the respawns it queues
  // would be overwritten.
  pendingSpawnNodeRespawns = std::move(kept);

  outOfSeasonSweepCountdown -= dt;
  if (outOfSeasonSweepCountdown <= 0) {
    outOfSeasonSweepCountdown = kSweepIntervalSeconds;
    for (const std::int64_t id : monsters.keys()) {
      const HeadlessMonsterSnapshot* m = monster(id);
      if (m == nullptr || !m->alive || !m->spawnNodeKey) continue;
      const MapSpawnNode* node = _spawnNodeForKey(*m->spawnNodeKey);
      if (node == nullptr || spawnNodeInSeason(*node)) continue;
      // Unregistering the monster may end the life of the record m points to, so the key is saved
      // first.
      const HeadlessMonsterSnapshot copy = *m;
      unregisterMonster(id);
      // The node waits its usual cooldown, and from then on is asked every 60 seconds until its
      // event runs again.
      _queueSpawnNodeRespawn(copy);
      events.emplace_back(EntityDespawnedEvent{id});
    }
  }
  return events;
}

}  // namespace quill::sim
