/*
 * Turns the world's focused instance into a saved record and back. A restore parses the record,
 * rebuilds the instance, runs its activation hook, then renumbers the hero's floor, the saved
 * monsters and finally the record itself. Renumbering goes by position: the old floor list in the
 * record is matched against the rebuilt shard's list, so the old list must last until both the
 * hero and the monsters have been moved. A failed parse or rebuild clears the sheet's record and
 * comes back as text, not as an exception.
 */
#include "save/active_instance_save.h"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>
#include <vector>

#include "imports/dungeon_floors.h"
#include "sim/map/floor_ids.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/net_instance_open.h"
#include "sim/world/world_instances.h"

namespace quill::client {
namespace {

constexpr std::int64_t kFallbackCityX = 100;
constexpr std::int64_t kFallbackCityY = 102;

// The saved monsters and captured floors of the old generated floor ids move
// to the same levels of the new ones; those of generated floors the record
// does not list belong to no dungeon that stands again and are dropped.
// Entries of a shape the monster world's reader refuses are left for it.
void moveSavedMonstersToLevels(SheetJson& monsterWorld, const std::vector<std::int64_t>& oldIds,
                               const std::vector<std::int64_t>& newIds) {
  if (!monsterWorld.is_object()) return;
  // The answer has three cases: an empty outer value leaves the entry as it is (no integer, or no
  // instance floor), an empty inner value drops it, and a number is its new floor. With old floors
  // [a, b] and new floors [c, d], b gives d.
  const auto moved = [&](const SheetJson& floor) -> std::optional<std::optional<std::int64_t>> {
    if (!floor.is_number_integer()) return std::nullopt;
    const auto id = floor.get<std::int64_t>();
    if (!sim::isInstanceFloorId(id)) return std::nullopt;
    const auto at = std::find(oldIds.begin(), oldIds.end(), id);
    // For an unlisted id this equals the size of the old list, so the end test below comes first.
    // A level beyond the end of the new list is dropped as well.
    const auto index = static_cast<std::size_t>(at - oldIds.begin());
    if (at == oldIds.end() || index >= newIds.size()) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(newIds[index]);
  };
  if (auto live = monsterWorld.find("live"); live != monsterWorld.end() && live->is_array()) {
    // Kept monsters are moved into a fresh array that replaces the old one whole, so nothing is
    // erased while the loop runs. A monster without a floor id is kept.
    SheetJson kept = SheetJson::array();
    for (SheetJson& monster : *live) {
      if (monster.is_object()) {
        if (const auto floor = monster.find("floorId"); floor != monster.end()) {
          if (const auto to = moved(*floor)) {
            if (!*to) continue;
            *floor = **to;
          }
        }
      }
      kept.push_back(std::move(monster));
    }
    *live = std::move(kept);
  }
  if (auto floors = monsterWorld.find("floorsCaptured"); floors != monsterWorld.end() && floors->is_array()) {
    SheetJson kept = SheetJson::array();
    for (SheetJson& floor : *floors) {
      if (const auto to = moved(floor)) {
        if (*to) kept.push_back(**to);
        continue;
      }
      kept.push_back(std::move(floor));
    }
    *floors = std::move(kept);
  }
}

}  // namespace

std::optional<SheetJson> captureActiveInstanceOpen(const sim::HeadlessDungeonState& world,
                                                   std::optional<double> timeoutRemainingSeconds) {
  const sim::WorldInstanceShard* shard = world._focusShard();
  if (shard == nullptr || shard->floorIds.empty()) return std::nullopt;
  const sim::HeadlessInstanceState& st = shard->state;
  sim::NetInstanceOpen record;
  record.classId = st.classId;
  record.seed = st.seed;
  record.instanceId = st.instanceId;
  record.floorIds = shard->floorIds;
  record.levelCount = st.levelCount;
  record.bossKilled = st.bossKilled;
  record.playersInside = 0;
  record.maxCapacity = 5;
  record.timeoutRemainingSeconds = timeoutRemainingSeconds;

  const std::int64_t cityId = sim::DungeonFloors::cityFloorId();
  const sim::DungeonFloor* city = sim::DungeonFloors::byId(cityId);
  // The id is recorded even when the city floor itself cannot be looked up.
  record.cityFloorId = city != nullptr ? city->id : cityId;
  const sim::DungeonStair* portal = nullptr;
  if (city != nullptr) {
    const auto it = std::find_if(city->stairs.begin(), city->stairs.end(), [&](const sim::DungeonStair& s) {
      return s.isTeleport() && s.toFloor == shard->floorIds.front();
    });
    if (it != city->stairs.end()) portal = &*it;
  }
  // Floor and coordinates must stay a pair: the first and third choices use the city floor set
  // above, while the entry pad replaces the floor id along with its position.
  if (portal != nullptr) {
    record.cityX = portal->x;
    record.cityY = portal->y;
  } else if (st.cityFloorId != 0) {
    // The pad the instance was entered from: its exit leads back there.
    record.cityFloorId = st.cityFloorId;
    record.cityX = st.cityX;
    record.cityY = st.cityY;
  } else if (city != nullptr) {
    record.cityX = city->x;
    record.cityY = city->y;
  } else {
    record.cityX = kFallbackCityX;
    record.cityY = kFallbackCityY;
  }
  return SheetJson(record.toJson());
}

std::optional<std::string> restoreActiveInstance(sim::HeadlessDungeonState& world, CharacterWorldState& sheet) {
  if (!sheet.activeInstance) return std::nullopt;
  sim::NetInstanceOpen record;
  try {
    record = sim::NetInstanceOpen::fromJson(*sheet.activeInstance);
  } catch (const std::exception& e) {
    sheet.activeInstance.reset();
    return std::string("The saved dungeon could not be read: ") + e.what();
  }
  // A record without a class has nothing to rebuild, so it is dropped without an error text.
  if (record.classId.empty()) {
    sheet.activeInstance.reset();
    return std::nullopt;
  }
  try {
    (void)world.restoreInstanceMetadata(record.classId, record.seed, record.levelCount, record.cityFloorId,
                                        record.cityX, record.cityY, record.bossKilled, record.playersInside,
                                        record.timeoutRemainingSeconds);
  } catch (const std::exception& e) {
    sheet.activeInstance.reset();
    return std::string("The saved dungeon could not be rebuilt: ") + e.what();
  }
  const sim::WorldInstanceShard* shard = world._focusShard();
  if (shard == nullptr) return std::nullopt;
  // Its monsters and its boss stand again as they did when it opened (the
  // floors are the seed's): it came back empty, with no boss to fight, no
  // exit to reveal and no chest. A boss the save counted as felled stays so.
  if (world.instanceHooks.activated != nullptr) {
    // This is a copy taken before activation, so that the bosses which activation adds can be told
    // from those already standing elsewhere in the world.
    const std::unordered_set<std::int64_t> bossesBefore = world.bossEntityIds;
    (void)world.instanceHooks.activated(world, shard->id);
    if (record.bossKilled) {
      // The ids are gathered first because erasing from the boss set while iterating over it would
      // invalidate the iterator.
      std::vector<std::int64_t> risen;
      for (const std::int64_t id : world.bossEntityIds) {
        if (!bossesBefore.contains(id)) risen.push_back(id);
      }
      for (const std::int64_t id : risen) {
        world.unregisterMonster(id);
        world.bossEntityIds.erase(id);
      }
    }
  }
  // A hero on the second recorded floor goes to the second rebuilt one. A hero on a floor outside
  // the list, such as the city, keeps his floor id.
  const auto level = std::find(record.floorIds.begin(), record.floorIds.end(), sheet.floorId);
  if (level != record.floorIds.end()) {
    const auto index = static_cast<std::size_t>(level - record.floorIds.begin());
    if (index < shard->floorIds.size()) sheet.floorId = shard->floorIds[index];
  }
  if (sheet.monsterWorld) moveSavedMonstersToLevels(*sheet.monsterWorld, record.floorIds, shard->floorIds);
  // From here the record names the rebuilt floors and instance, so the sheet agrees with the hero
  // and monsters just moved.
  record.floorIds = shard->floorIds;
  record.instanceId = shard->state.instanceId;
  sheet.activeInstance = SheetJson(record.toJson());
  return std::nullopt;
}

}  // namespace quill::client
