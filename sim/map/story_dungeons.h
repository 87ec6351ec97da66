#pragma once
// The dungeons of the story activities: which classes they are, whose
// activity each belongs to (the giver shares one cooldown over its
// activities) and the item one must bring in. The story's own catalog (titles,
// unlocks, boards) holds more; this is what entrances and instances need.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"

namespace quill::sim {

struct StoryDungeon {
  std::string_view classId;
  std::string_view giverNpcId;
  std::optional<std::int64_t> entryItemId;
};

class StoryDungeons {
 public:
  static constexpr std::int64_t kActivityCooldownSeconds = 1200;
  [[nodiscard]] static const StoryDungeon* byClassId(std::string_view classId);
  [[nodiscard]] static bool isStoryDungeon(std::string_view classId) { return byClassId(classId) != nullptr; }
  // The class's own number of levels, 1 when it lists none or is unknown.
  [[nodiscard]] static std::int64_t floorCount(std::string_view classId);
  // "dezodu" for a class of no activity.
  [[nodiscard]] static std::string_view giverFor(std::string_view classId);
  // Seconds until the giver offers another activity; 0 without a start.
  [[nodiscard]] static double remainingSecondsForClass(std::string_view classId, Timestamp now,
                                                       const OrderedMap<std::string, Timestamp>& startedByGiver);
};

}  // namespace quill::sim
