/*
 * Answers each entrance question from its arguments and one shared rule table. Whether a class is
 * a story dungeon settles the floor count, the teleport range, the city portal and the price, so a
 * change to that test moves them together. The level checks stand apart and read only the class
 * definition.
 */
#include "sim/map/instance_entrance.h"

#include <algorithm>

#include "dungeon/dungeon_class.h"
#include "dungeon/dungeon_depth.h"
#include "sim/map/floor_ids.h"
#include "sim/map/story_dungeons.h"
#include "sim/protocol/messages_instance.h"

namespace quill::sim {
namespace {

// The story activities' dungeons until the story binds rules of its own.
StoryDungeonRules& storyRules() {
  // Built on the first call and returned by reference, so every method here reads the same table.
  static StoryDungeonRules rules{&StoryDungeons::isStoryDungeon, &StoryDungeons::floorCount};
  return rules;
}

}  // namespace

bool InstanceEntranceAuthority::isStoryDungeon(std::string_view classId) {
  const auto fn = storyRules().isStoryDungeon;
  // With no function bound, no class counts as a story dungeon and all of them follow the ordinary
  // rules.
  return fn != nullptr && fn(classId);
}

std::int64_t InstanceEntranceAuthority::floorsToBuild(std::string_view classId, std::int64_t requested) {
  if (isStoryDungeon(classId) && storyRules().floorCount != nullptr) {
    // The request is ignored here, and a count of 0 or less becomes 1, so an instance has at least
    // one floor.
    return std::max<std::int64_t>(storyRules().floorCount(classId), 1);
  }
  return DungeonDepth::clampRequestedLevels(requested);
}

std::int64_t InstanceEntranceAuthority::requiredLevelForClass(std::string_view classId) {
  const auto c = DungeonClasses::byId(classId);
  // An unknown class asks for level 1 instead of failing.
  return c == nullptr ? 1 : c->minimumLevel;
}

std::optional<std::int64_t> InstanceEntranceAuthority::lockedEntryLevel(std::int64_t level,
                                                                        std::optional<std::string_view> classId) {
  if (!classId) return std::nullopt;
  const std::int64_t required = requiredLevelForClass(*classId);
  // Meeting the level exactly is enough: with 20 required, level 20 gives none and level 19 gives
  // 20.
  if (level >= required) return std::nullopt;
  return required;
}

std::int64_t InstanceEntranceAuthority::cityEntryOriginChebyshev(std::string_view classId) {
  return isStoryDungeon(classId) ? 3 : 0;
}

bool InstanceEntranceAuthority::actorCanUseStoryTeleport(std::int64_t actorFloorId, std::int64_t actorX,
                                                         std::int64_t actorY, std::int64_t cityFloorId,
                                                         std::int64_t cityX, std::int64_t cityY,
                                                         std::string_view classId) {
  // The range is a square around the pad: an offset of (3, -3) passes, (4, 0) does not. The 3
  // matches cityEntryOriginChebyshev, so change both together.
  return isStoryDungeon(classId) && actorFloorId == cityFloorId && tileChebyshev(actorX, actorY, cityX, cityY) <= 3;
}

bool InstanceEntranceAuthority::placesCityEntryPortal(std::string_view classId) {
  return !isStoryDungeon(classId);
}

std::int64_t InstanceEntranceAuthority::authoritativeLevelCount(const OpenInstanceIntent& intent) {
  return floorsToBuild(intent.classId, intent.levelCount);
}

std::int64_t InstanceEntranceAuthority::goldCostAt(std::string_view classId, std::int64_t cityX, std::int64_t cityY,
                                                   std::int64_t portalGoldCost) {
  if (isStoryDungeon(classId)) return 0;
  // Both coordinates must match, and a negative price becomes 0, so opening never pays gold out.
  return cityX == kPaidPortalX && cityY == kPaidPortalY ? std::max<std::int64_t>(portalGoldCost, 0) : 0;
}

}  // namespace quill::sim
