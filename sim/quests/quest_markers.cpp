/*
 * Turns quest log entries into map markers by way of an atlas that indexes places by creature
 * class, lore id and dropped item. fromWorld gathers the floors' data and hands it to the
 * constructor, which also reads the creature and dungeon catalogs; after that the atlas changes
 * only through the cache behind huntTiles. activeQuestMarkers walks the log and calls
 * questMarkersFor for each quest it finds in the catalog, which chooses between turn-in, custom
 * and objective markers. Offers, next story givers and sensed lore are separate lists that need no
 * atlas.
 */
#include "sim/quests/quest_markers.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <numeric>

#include "dungeon/dungeon_class.h"
#include "imports/creature_balance.h"
#include "imports/quest_content.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// An empty name counts as no name, so creatures without a class never share an entry under "" in
// the atlas.
std::optional<std::string> classNameOf(std::int64_t creatureId) {
  std::optional<std::string> name = CreatureBalanceData::classNameFor(creatureId);
  if (name && name->empty()) return std::nullopt;
  return name;
}

// Copies the lists in the map's own floor order. fromWorld relies on the copy: it moves spawn
// nodes about without touching the world.
template <class T>
QuestMarkerAtlas::ByFloor<T> staticFloorsOf(const IndexedOrderedMap<std::int64_t, std::vector<T>>& map) {
  QuestMarkerAtlas::ByFloor<T> out;
  map.forEach([&out](std::int64_t floorId, const std::vector<T>& list) {
    // Instance floors come and go with their runs; the atlas is built once.
    if (!isInstanceFloorId(floorId)) out.emplace_back(floorId, list);
  });
  return out;
}

// Adds a marker unless an equal one is already there.
class MarkerList {
 public:
  // Keeps references to the quest and the output list, so both must outlive it. Quest id and label
  // are the same for whatever it adds, so kind and place decide what counts as a duplicate.
  MarkerList(const QuestBalanceEntry& quest, std::vector<QuestMarker>& out) : _quest(quest), _out(out) {}
  void add(QuestMarkerKind kind, const QuestPlace& place) {
    QuestMarker marker{.questId = _quest.id,
                       .label = _quest.title,
                       .kind = kind,
                       .floorId = place.floorId,
                       .x = place.x,
                       .y = place.y};
    if (std::find(_out.begin(), _out.end(), marker) == _out.end()) _out.push_back(std::move(marker));
  }

 private:
  const QuestBalanceEntry& _quest;
  std::vector<QuestMarker>& _out;
};

void hunt(const QuestMarkerAtlas& atlas, const std::vector<std::string>& classNames, MarkerList& markers) {
  bool dungeon = false;
  for (const std::string& className : classNames) {
    const std::vector<QuestPlace>& places = atlas.huntTiles(className);
    for (const QuestPlace& place : places) markers.add(QuestMarkerKind::hunt, place);
    // The dungeon gate stands in only for a class with no place on the static floors. With one
    // class that has two spots and another found just in dungeons, the result is two hunt markers
    // and then one dungeon marker; a class found nowhere adds nothing.
    if (places.empty() && atlas.inDungeons(className)) dungeon = true;
  }
  if (dungeon) markers.add(QuestMarkerKind::dungeon, QuestMarkerAtlas::kDungeonPlace);
}

// Finds the representative of a cluster and shortens the path on the way by pointing nodes at
// their grandparents. In the chain 0 -> 1 -> 2 -> 3, a call for 0 sets parent[0] to 2 and returns
// 3. The loop ends because a root is its own parent, which clusterSpawnTiles sets up before the
// first call.
std::int64_t rootOf(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return static_cast<std::int64_t>(i);
}

}  // namespace

QuestMarkerAtlas::QuestMarkerAtlas(const ByFloor<MapSign>& signs, const ByFloor<MapSpawnNode>& spawnNodes,
                                   const ByFloor<SummonAltair>& altars) {
  for (const auto& [floorId, nodes] : spawnNodes) {
    for (const MapSpawnNode& node : nodes) {
      const std::optional<std::string> className = classNameOf(node.creatureId);
      if (!className) continue;
      ByFloor<QuestTile>& floors = _huntTilesByClass[*className];
      // Floors are searched in a vector rather than keyed in a map so that they keep the order in
      // which they were given; huntTiles lists its places in that order.
      auto floor = std::find_if(floors.begin(), floors.end(), [id = floorId](const auto& f) { return f.first == id; });
      // insert may reallocate the vector, so the iterator it returns replaces the old one.
      if (floor == floors.end()) floor = floors.insert(floors.end(), {floorId, {}});
      floor->second.push_back({node.x, node.y});
    }
  }
  for (const auto& [floorId, list] : altars) {
    for (const SummonAltair& altar : list) {
      if (const std::optional<std::string> className = classNameOf(altar.creatureId)) {
        _altarsByClass[*className].push_back({floorId, altar.x, altar.y});
      }
    }
  }
  for (const auto& [floorId, list] : signs) {
    for (const MapSign& sign : list) {
      // Several signs may tell the same lore, and each place is kept under its id.
      if (sign.lore && !sign.lore->empty()) _loreSigns[*sign.lore].push_back({floorId, sign.x, sign.y});
    }
  }
  if (const auto classes = DungeonClasses::all()) {
    for (const DungeonClassDef& dungeon : *classes) {
      for (const DungeonClassLevel& level : dungeon.levels) {
        for (const std::int64_t creatureId : level.creatureIds) {
          if (auto name = classNameOf(creatureId)) _dungeonClassNames.insert(std::move(*name));
        }
      }
      // A boss counts as dungeon quarry just like the creatures of the levels, so a quest for it
      // can fall back to the dungeon gate.
      if (dungeon.bossCreatureId) {
        if (auto name = classNameOf(*dungeon.bossCreatureId)) _dungeonClassNames.insert(std::move(*name));
      }
    }
  }
  // Taken once here, so an atlas must be built anew to follow a later change of the creature
  // catalog.
  _droppersByItem = catalogDroppersByItem();
}

QuestMarkerAtlas QuestMarkerAtlas::fromWorld(const HeadlessDungeonState& world) {
  // A hidden pocket is walled off: its way in is the altar that leads there,
  // so a creature that lives only inside is hunted from that altar.
  ByFloor<MapSpawnNode> spawnNodes = staticFloorsOf(world.spawnNodesByFloor);
  for (auto& [floorId, nodes] : spawnNodes) {
    const std::vector<OfferAltair>* altars = world.offerAltairsByFloor.get(floorId);
    for (MapSpawnNode& node : nodes) {
      // The pocket is looked up from the node's own tile, so this must come before x and y are
      // overwritten.
      const HiddenPocket* pocket = world.hiddenPocketAt(floorId, node.x, node.y);
      // A node outside a pocket, or on a floor without offering altars, stays where it is; so does
      // one whose pocket no altar on that floor leads to.
      if (pocket == nullptr || altars == nullptr) continue;
      const auto door = std::find_if(altars->begin(), altars->end(),
                                     [&](const OfferAltair& a) { return a.pocketId && *a.pocketId == pocket->id; });
      if (door == altars->end()) continue;
      // Nodes of one pocket all land on the same altar tile, so those of one class later cluster
      // into a single spot.
      node.x = door->x;
      node.y = door->y;
    }
  }
  return QuestMarkerAtlas(staticFloorsOf(world.signsByFloor), spawnNodes, staticFloorsOf(world.summonAltairsByFloor));
}

// The answer is computed on the first call for a class and then kept, an empty one too. The
// returned reference stays valid through later calls, because std::map does not move its elements
// when others are inserted. Since a const call can write the cache, threads that share an atlas
// need a lock around it.
const std::vector<QuestPlace>& QuestMarkerAtlas::huntTiles(const std::string& className) const {
  if (const auto cached = _huntTilesCache.find(className); cached != _huntTilesCache.end()) return cached->second;
  std::vector<QuestPlace> places;
  if (const auto floors = _huntTilesByClass.find(className); floors != _huntTilesByClass.end()) {
    for (const auto& [floorId, tiles] : floors->second) {
      // Clustering runs floor by floor, so tiles with close coordinates on different floors are
      // never joined.
      for (const QuestTile& tile : clusterSpawnTiles(tiles)) places.push_back({floorId, tile.x, tile.y});
    }
  }
  if (const auto altars = _altarsByClass.find(className); altars != _altarsByClass.end()) {
    // Altars are added as they are, without clustering, since each is a place of its own to go to.
    places.insert(places.end(), altars->second.begin(), altars->second.end());
  }
  return _huntTilesCache.emplace(className, std::move(places)).first->second;
}

const std::vector<QuestPlace>* QuestMarkerAtlas::loreSigns(const std::string& loreId) const {
  const auto it = _loreSigns.find(loreId);
  return it == _loreSigns.end() ? nullptr : &it->second;
}

const std::vector<std::string>* QuestMarkerAtlas::droppersOf(std::int64_t itemClassId) const {
  const auto it = _droppersByItem.find(itemClassId);
  return it == _droppersByItem.end() ? nullptr : &it->second;
}

std::string_view questMarkerKindName(QuestMarkerKind kind) noexcept {
  switch (kind) {
    case QuestMarkerKind::hunt:
      return "hunt";
    case QuestMarkerKind::dungeon:
      return "dungeon";
    case QuestMarkerKind::investigate:
      return "investigate";
    case QuestMarkerKind::talk:
      return "talk";
    case QuestMarkerKind::turnIn:
      return "turnIn";
    case QuestMarkerKind::custom:
      return "custom";
    case QuestMarkerKind::forge:
      return "forge";
    case QuestMarkerKind::offer:
      return "offer";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind lacks its name.
  return "custom";
}

std::string QuestMarker::toString() const {
  return "QuestMarker(" + questId + ", " + std::string(questMarkerKindName(kind)) + ", floor " +
         std::to_string(floorId) + " @ " + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Mixes the same six fields that operator== compares, so equal markers hash alike. A field left
// out of the comparison must stay out of here too, or equal markers could land in different
// buckets.
std::size_t QuestMarkerHash::operator()(const QuestMarker& marker) const noexcept {
  std::size_t seed = std::hash<std::string>{}(marker.questId);
  const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(std::hash<std::string>{}(marker.label));
  mix(static_cast<std::size_t>(marker.kind));
  mix(std::hash<std::int64_t>{}(marker.floorId));
  mix(std::hash<std::int64_t>{}(marker.x));
  mix(std::hash<std::int64_t>{}(marker.y));
  return seed;
}

// Uses the same spawn tile as questOfferMarkers, so talk, turn-in and offer markers of one NPC
// share a place.
std::optional<QuestPlace> catalogNpcTile(std::string_view npcId) {
  const NpcCatalogEntry* npc = NpcCatalog::byId(npcId);
  if (npc == nullptr) return std::nullopt;
  return QuestPlace{npc->floorId, npc->spawnTileX(), npc->spawnTileY()};
}

std::map<std::int64_t, std::vector<std::string>> catalogDroppersByItem() {
  std::map<std::int64_t, std::vector<std::string>> droppersByItem;
  for (const auto& [id, creature] : CreatureBalanceData::byId()) {
    if (creature.className.empty()) continue;
    for (const CreatureBalanceLootEntry& loot : creature.loot) {
      // Written as !(chance > 0) so that a NaN chance is skipped along with zero and negative
      // ones.
      if (loot.itemId < 1 || !(loot.chance > 0)) continue;
      std::vector<std::string>& droppers = droppersByItem[loot.itemId];
      // The same class can come up again through a second creature with that class name or a
      // repeated item in one loot list.
      if (std::find(droppers.begin(), droppers.end(), creature.className) == droppers.end()) {
        droppers.push_back(creature.className);
      }
    }
  }
  return droppersByItem;
}

std::vector<std::string> turnInNpcIds(const QuestBalanceEntry& quest) {
  if (quest.objective == QuestObjective::talk || quest.objective == QuestObjective::deliver) {
    const std::vector<std::string> targets = quest.talkTargetNpcIds();
    // Only a quest master's board takes a quest in; a shopkeeper or a ship's
    // captain that is spoken to or handed the item keeps no board, so the
    // quest goes back to the giver who posted it.
    const NpcCatalogEntry* target = targets.size() == 1 ? NpcCatalog::byId(targets.front()) : nullptr;
    // A target unknown to the NPC catalog does not count as keeping no board. It is still
    // returned, and questMarkersFor then draws no turn-in marker because catalogNpcTile finds no
    // place for it.
    const bool keepsNoBoard = target != nullptr && target->capability != NpcCapability::questBoard;
    // A deliver quest from A to B goes to B if B keeps a board; with targets B and C it goes back
    // to A.
    if (targets.size() == 1 && targets.front() != quest.giver && !keepsNoBoard) return targets;
  }
  return {quest.giver};
}

// Joins tiles with a union-find over all pairs, so the work grows with the square of the tile
// count. Closeness passes along a chain: at equal y, tiles at x 0, 10 and 20 form one cluster
// although the ends are 20 apart, and the tile at 10, their mean, is picked.
std::vector<QuestTile> clusterSpawnTiles(const std::vector<QuestTile>& tiles) {
  const std::size_t n = tiles.size();
  if (n == 0) return {};
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (std::abs(tiles[i].x - tiles[j].x) > QuestMarkerAtlas::kClusterReach ||
          std::abs(tiles[i].y - tiles[j].y) > QuestMarkerAtlas::kClusterReach)
        continue;
      const auto ri = static_cast<std::size_t>(rootOf(parent, i));
      const auto rj = static_cast<std::size_t>(rootOf(parent, j));
      if (ri != rj) parent[ri] = rj;
    }
  }
  std::vector<std::size_t> roots;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < n; ++i) {
    const auto root = static_cast<std::size_t>(rootOf(parent, i));
    // Groups are numbered by the first tile that reaches each root, so roots and groups stay
    // parallel and the index found in one serves the other.
    auto at = std::find(roots.begin(), roots.end(), root);
    if (at == roots.end()) {
      roots.push_back(root);
      groups.emplace_back();
      at = roots.end() - 1;
    }
    groups[static_cast<std::size_t>(at - roots.begin())].push_back(i);
  }
  std::vector<QuestTile> picked;
  for (const std::vector<std::size_t>& group : groups) {
    double mx = 0;
    double my = 0;
    for (const std::size_t i : group) {
      mx += static_cast<double>(tiles[i].x);
      my += static_cast<double>(tiles[i].y);
    }
    mx /= static_cast<double>(group.size());
    my /= static_cast<double>(group.size());
    // The mean itself may be a tile where nothing spawns, so the nearest real spawn tile stands
    // for the group.
    std::size_t best = group.front();
    double bestDistance = -1;
    for (const std::size_t i : group) {
      const double dx = static_cast<double>(tiles[i].x) - mx;
      const double dy = static_cast<double>(tiles[i].y) - my;
      const double d = dx * dx + dy * dy;
      // A negative bestDistance means nothing is chosen yet. The strict comparison leaves a tie to
      // the earlier tile: for x 0 and 10 at equal y the mean is 5, both squared distances are 25,
      // and the first in the input wins.
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    picked.push_back(tiles[best]);
  }
  // Equal tiles always share a cluster, so no two picked tiles are equal and the order is fully
  // settled by y and x.
  std::stable_sort(picked.begin(), picked.end(),
                   [](const QuestTile& a, const QuestTile& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return picked;
}

std::vector<QuestMarker> questMarkersFor(const QuestMarkerAtlas& atlas, const HeldCount& held,
                                         const QuestProgressEntry* entry, const QuestBalanceEntry& quest,
                                         const QuestFlagTest& flag) {
  std::vector<QuestMarker> out;
  if (entry == nullptr || !entry->accepted) return out;
  MarkerList markers(quest, out);
  // An empty flag test counts every flag as unset, so talks and lore are then treated as still to
  // be done.
  const auto flagSet = [&flag](const std::string& name) { return flag && flag(name); };
  // Must come before the quest's own map points, or a finished quest with such points would never
  // show where to hand it in. A collect quest is measured from what is held, so its hunting spots
  // return if the items leave the bag.
  if (questObjectiveMet(quest, entry, held)) {
    for (const std::string& npcId : turnInNpcIds(quest)) {
      if (const auto place = catalogNpcTile(npcId)) markers.add(QuestMarkerKind::turnIn, *place);
    }
    return out;
  }
  if (!quest.mapMarkers.empty()) {
    for (const QuestMapPoint& point : quest.mapMarkers) {
      markers.add(QuestMarkerKind::custom, {point.floor, point.x, point.y});
    }
    return out;
  }
  switch (quest.objective) {
    case QuestObjective::kill:
      hunt(atlas, quest.targetClassNames, markers);
      break;
    case QuestObjective::talk:
    case QuestObjective::deliver: {
      const std::vector<std::string> targets = quest.talkTargetNpcIds();
      for (const std::string& npcId : targets) {
        // A round of several talks marks only those still to be had.
        if (quest.objective == QuestObjective::talk && targets.size() >= 2 && flagSet("talk." + quest.id + "." + npcId))
          continue;
        if (const auto place = catalogNpcTile(npcId)) markers.add(QuestMarkerKind::talk, *place);
      }
      break;
    }
    case QuestObjective::investigate:
      for (const std::string& loreId : quest.targetLoreIds) {
        if (flagSet("lore." + loreId)) continue;
        if (const std::vector<QuestPlace>* places = atlas.loreSigns(loreId)) {
          for (const QuestPlace& place : *places) markers.add(QuestMarkerKind::investigate, place);
        }
      }
      break;
    // Several lines may share a dropper, so the classes are merged first, in the order of the
    // lines, and hunted together. That way hunt sees the whole list and adds the dungeon gate
    // after the other spots.
    case QuestObjective::collect: {
      std::vector<std::string> droppers;
      for (const QuestRewardStack& line : quest.collectLines()) {
        const std::vector<std::string>* classes = atlas.droppersOf(line.itemClassId);
        if (classes == nullptr) continue;
        for (const std::string& className : *classes) {
          if (std::find(droppers.begin(), droppers.end(), className) == droppers.end()) droppers.push_back(className);
        }
      }
      hunt(atlas, droppers, markers);
      break;
    }
    case QuestObjective::craft:
      markers.add(QuestMarkerKind::forge, QuestMarkerAtlas::kForgePlace);
      break;
  }
  return out;
}

std::vector<QuestMarker> activeQuestMarkers(const QuestMarkerAtlas& atlas, const HeldCount& held, const QuestLog& log,
                                            const QuestFlagTest& flag) {
  std::vector<QuestMarker> out;
  // Entries whose quest the catalog does not know are passed over. Duplicates are removed within
  // one quest only, so two quests that lead to the same tile give two markers.
  for (const auto& [questId, entry] : log) {
    const QuestBalanceEntry* quest = QuestCatalog::questById(questId);
    if (quest == nullptr) continue;
    std::vector<QuestMarker> mine = questMarkersFor(atlas, held, &entry, *quest, flag);
    out.insert(out.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
  }
  return out;
}

// The set makes the offers come out sorted by NPC id, whatever order the givers were found in,
// which keeps the list comparable by questMarkersEqual.
std::vector<QuestMarker> questOfferMarkers(const std::set<std::string>& npcIds) {
  std::vector<QuestMarker> out;
  for (const std::string& npcId : npcIds) {
    const NpcCatalogEntry* npc = NpcCatalog::byId(npcId);
    if (npc == nullptr) continue;
    out.push_back({.questId = "offer." + npcId,
                   .label = npc->name.empty() ? npcId : std::string(npc->name),
                   .kind = QuestMarkerKind::offer,
                   .floorId = npc->floorId,
                   // Where the NPC stands: a placement of the content moves it off the table's tile.
                   .x = npc->spawnTileX(),
                   .y = npc->spawnTileY()});
  }
  return out;
}

// Each main giver is asked once, in the order of the quest master catalog, even when several
// masters name the same one.
std::vector<QuestMarker> nextStoryGiverMarkers(const QuestLog& log) {
  std::vector<QuestMarker> out;
  std::vector<std::string> givers;
  for (const QuestMasterEntry& master : QuestMasterCatalog::all()) {
    if (!master.mainGiverId.empty() && std::find(givers.begin(), givers.end(), master.mainGiverId) == givers.end()) {
      givers.push_back(master.mainGiverId);
    }
  }
  for (const std::string& giver : givers) {
    // The chronicle's own rule, so the pin and the chronicle never point at different chapters.
    const QuestBalanceEntry* next = Chronicle::nextStoryQuest(giver, log);
    // The quest's own giver can differ from the main giver of the line. The marker goes to the
    // former, and only if that NPC is itself a quest master.
    if (next == nullptr || QuestMasterCatalog::byNpcId(next->giver) == nullptr) continue;
    // An entry that is merely unlocked does not hide the marker; an accepted one does, as
    // activeQuestMarkers covers it from then on.
    if (const QuestProgressEntry* entry = log.get(next->id); entry != nullptr && entry->accepted) continue;
    const auto place = catalogNpcTile(next->giver);
    if (!place) continue;
    out.push_back({.questId = next->id,
                   .label = next->title,
                   .kind = QuestMarkerKind::talk,
                   .floorId = place->floorId,
                   .x = place->x,
                   .y = place->y});
  }
  return out;
}

std::vector<QuestMarker> senseLoreMarkers(const std::vector<std::string>& loreIds, const QuestFlagTest& flag) {
  std::vector<QuestMarker> out;
  for (const std::string& id : loreIds) {
    const nlohmann::ordered_json* lore = QuestContent::lore().get(id);
    if (lore == nullptr || !lore->is_object()) continue;
    if (flag && flag("lore." + id)) continue;
    // Accepts integers and fractions alike and cuts toward zero, so 12.7 becomes 12. A missing key
    // or a value that is not a number gives none, and the place is then skipped rather than marked
    // at 0.
    const auto number = [lore](const char* key) -> std::optional<std::int64_t> {
      const auto it = lore->find(key);
      if (it == lore->end() || !it->is_number()) return std::nullopt;
      return static_cast<std::int64_t>(it->get<double>());
    };
    const auto floor = number("floor");
    const auto x = number("x");
    const auto y = number("y");
    if (!floor || !x || !y) continue;
    out.push_back({.questId = "sense." + id,
                   .label = "Something unread",
                   .kind = QuestMarkerKind::investigate,
                   .floorId = *floor,
                   .x = *x,
                   .y = *y});
  }
  return out;
}

// Copies the matches in their given order, so filtered lists can still be compared with
// questMarkersEqual.
std::vector<QuestMarker> questMarkersOnFloor(const std::vector<QuestMarker>& markers, std::int64_t floorId) {
  std::vector<QuestMarker> on;
  for (const QuestMarker& marker : markers) {
    if (marker.floorId == floorId) on.push_back(marker);
  }
  return on;
}

std::set<std::int64_t> questMarkerFloors(const std::vector<QuestMarker>& markers) {
  std::set<std::int64_t> floors;
  for (const QuestMarker& marker : markers) floors.insert(marker.floorId);
  return floors;
}

// The address test merely spares the comparison when both names refer to one list. Order counts:
// the same markers in another order are unequal.
bool questMarkersEqual(const std::vector<QuestMarker>& a, const std::vector<QuestMarker>& b) {
  return &a == &b || a == b;
}

}  // namespace quill::sim
