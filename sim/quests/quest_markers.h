#pragma once
// Where a character's quests lead, as points on the floors' maps: where to
// hunt, whom to talk to, what to read, where to hand a quest in and where the
// next story giver waits. The maps of the client draw them; the rules sit here
// beside the quest catalog so that every client marks the same places.
//
// The places come from an atlas built once from the floors' zone data (the
// spawn nodes, the boss altars and the signs that tell lore) and from the
// creature and dungeon catalogs; the markers are recomputed from the quest log
// on every call and compare by value, so a caller that polls redraws only when
// they changed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/items/altar_records.h"
#include "sim/map/map_signs.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_log.h"
#include "sim/world/monster_registries.h"

namespace quill::sim {

class HeadlessDungeonState;

enum class QuestMarkerKind { hunt, dungeon, investigate, talk, turnIn, custom, forge, offer };

[[nodiscard]] std::string_view questMarkerKindName(QuestMarkerKind kind) noexcept;

struct QuestMarker {
  std::string questId;
  std::string label;
  QuestMarkerKind kind = QuestMarkerKind::custom;
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const QuestMarker&) const = default;

  // "QuestMarker(<quest>, <kind>, floor <floor> @ <x>,<y>)", for logs and test failures.
  [[nodiscard]] std::string toString() const;
};

struct QuestMarkerHash {
  [[nodiscard]] std::size_t operator()(const QuestMarker& marker) const noexcept;
};

struct QuestPlace {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const QuestPlace&) const = default;
};

struct QuestTile {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const QuestTile&) const = default;
};

// Whether a story flag of the character is set.
using QuestFlagTest = std::function<bool(std::string_view flag)>;

class QuestMarkerAtlas {
 public:
  // A dungeon's quarry is marked at the town's dungeon gate, a craft at its forge.
  static constexpr QuestPlace kDungeonPlace{100, 99, 97};
  static constexpr QuestPlace kForgePlace{100, 90, 96};
  // Spawn tiles this close on both axes are one hunting spot.
  static constexpr std::int64_t kClusterReach = 12;

  template <class T>
  using ByFloor = std::vector<std::pair<std::int64_t, std::vector<T>>>;

  // Floors in the order given; the creature and dungeon catalogs must be loaded.
  QuestMarkerAtlas(const ByFloor<MapSign>& signs, const ByFloor<MapSpawnNode>& spawnNodes,
                   const ByFloor<SummonAltair>& altars);
  // The places of every floor the world knows.
  [[nodiscard]] static QuestMarkerAtlas fromWorld(const HeadlessDungeonState& world);

  // A few spots that stand for the creature's spawn nodes (one per cluster of
  // each floor), then its summoning altars. Kept once asked.
  [[nodiscard]] const std::vector<QuestPlace>& huntTiles(const std::string& className) const;
  [[nodiscard]] const std::vector<QuestPlace>* loreSigns(const std::string& loreId) const;
  [[nodiscard]] bool inDungeons(const std::string& className) const { return _dungeonClassNames.contains(className); }
  // The creature classes that may drop the item, in creature catalog order.
  [[nodiscard]] const std::vector<std::string>* droppersOf(std::int64_t itemClassId) const;

 private:
  std::map<std::string, ByFloor<QuestTile>> _huntTilesByClass;
  std::map<std::string, std::vector<QuestPlace>> _altarsByClass;
  std::map<std::string, std::vector<QuestPlace>> _loreSigns;
  std::set<std::string> _dungeonClassNames;
  std::map<std::int64_t, std::vector<std::string>> _droppersByItem;
  mutable std::map<std::string, std::vector<QuestPlace>> _huntTilesCache;
};

// The NPC's place from the NPC catalog; none for an unknown NPC.
[[nodiscard]] std::optional<QuestPlace> catalogNpcTile(std::string_view npcId);
// Item class id -> the class names of the creatures whose loot can hold it,
// in creature catalog order, each once.
[[nodiscard]] std::map<std::int64_t, std::vector<std::string>> catalogDroppersByItem();
// Where the quest is handed in: the one talk target that is not the giver,
// for a talk or deliver quest with exactly one, when that target keeps a
// quest board; else the giver.
[[nodiscard]] std::vector<std::string> turnInNpcIds(const QuestBalanceEntry& quest);
// One tile per cluster (tiles within reach on both axes, joined through
// their neighbours): the tile nearest the cluster's mean, sorted by y then x.
[[nodiscard]] std::vector<QuestTile> clusterSpawnTiles(const std::vector<QuestTile>& tiles);

// The markers of one quest: none unless accepted; where it is handed in once
// its objective is met; else its own map points, or by objective the hunting
// spots, the talk targets, the unread lore signs, the droppers' spots, the forge.
[[nodiscard]] std::vector<QuestMarker> questMarkersFor(const QuestMarkerAtlas& atlas, const HeldCount& held,
                                                       const QuestProgressEntry* entry, const QuestBalanceEntry& quest,
                                                       const QuestFlagTest& flag);
// Every known quest of the log, in log order.
[[nodiscard]] std::vector<QuestMarker> activeQuestMarkers(const QuestMarkerAtlas& atlas, const HeldCount& held,
                                                          const QuestLog& log, const QuestFlagTest& flag);
// One offer at each giver with a known place: quest id "offer." + NPC id.
[[nodiscard]] std::vector<QuestMarker> questOfferMarkers(const std::set<std::string>& npcIds);
// For each quest master's line, the giver of its next story quest while the
// character has not taken it.
[[nodiscard]] std::vector<QuestMarker> nextStoryGiverMarkers(const QuestLog& log);
// "Something unread" at each sensed lore place whose lore the character has
// not read: quest id "sense." + lore id.
[[nodiscard]] std::vector<QuestMarker> senseLoreMarkers(const std::vector<std::string>& loreIds,
                                                        const QuestFlagTest& flag);

[[nodiscard]] std::vector<QuestMarker> questMarkersOnFloor(const std::vector<QuestMarker>& markers,
                                                           std::int64_t floorId);
[[nodiscard]] std::set<std::int64_t> questMarkerFloors(const std::vector<QuestMarker>& markers);
// The same list, or the same markers in the same order: a poller redraws only when false.
[[nodiscard]] bool questMarkersEqual(const std::vector<QuestMarker>& a, const std::vector<QuestMarker>& b);

}  // namespace quill::sim
