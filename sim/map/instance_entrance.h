#pragma once
// The small rules about dungeon entrances that travel, the opening of
// instances and the client share: the level a class requires, how close to
// a city pad an actor must stand, which classes get a city portal, and the
// authoritative floor count and price of opening one. Story dungeons are
// the story catalog's to name; until it binds its rules they are the
// activity dungeons of StoryDungeons.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

struct OpenInstanceIntent;

struct StoryDungeonRules {
  bool (*isStoryDungeon)(std::string_view classId) = nullptr;
  // A story dungeon's own floor count.
  std::int64_t (*floorCount)(std::string_view classId) = nullptr;
};

class InstanceEntranceAuthority {
 public:
  // The city's paid portal, which opens any class that is not a story dungeon.
  static constexpr std::int64_t kPaidPortalX = 99;
  static constexpr std::int64_t kPaidPortalY = 97;

  [[nodiscard]] static bool isStoryDungeon(std::string_view classId);
  // The story dungeon's own count, else the request clamped to 2..10.
  [[nodiscard]] static std::int64_t floorsToBuild(std::string_view classId, std::int64_t requested);

  [[nodiscard]] static std::int64_t requiredLevelForClass(std::string_view classId);
  [[nodiscard]] static std::optional<std::int64_t> lockedEntryLevel(std::int64_t level,
                                                                    std::optional<std::string_view> classId);
  [[nodiscard]] static std::int64_t cityEntryOriginChebyshev(std::string_view classId);
  [[nodiscard]] static bool actorCanUseStoryTeleport(std::int64_t actorFloorId, std::int64_t actorX,
                                                     std::int64_t actorY, std::int64_t cityFloorId, std::int64_t cityX,
                                                     std::int64_t cityY, std::string_view classId);
  [[nodiscard]] static bool placesCityEntryPortal(std::string_view classId);
  [[nodiscard]] static std::int64_t authoritativeLevelCount(const OpenInstanceIntent& intent);
  // The price of opening from that city tile: the portal price on the paid
  // portal for a class that is not a story dungeon, else nothing.
  [[nodiscard]] static std::int64_t goldCostAt(std::string_view classId, std::int64_t cityX, std::int64_t cityY,
                                               std::int64_t portalGoldCost);
};

}  // namespace quill::sim
