#pragma once
// The dungeons of the story activities: which classes they are, whose
// activity each belongs to (the giver shares one cooldown over its
// activities) and the item one must bring in. The story's own catalog (titles,
// unlocks, boards) holds more; this is what entrances and instances need.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"

namespace quill::sim {

struct StoryDungeon {
  std::string_view classId;
  std::string_view giverNpcId;
  std::optional<std::int64_t> entryItemId;
  // The creature whose kill unlocks the activity, the story flag that marks
  // it unlocked, and the texts of its board card and unlock notice.
  std::string_view triggerClassName;
  std::string_view unlockFlag;
  std::string_view title;
  std::string_view unlockNotice;
  std::string_view description;
  std::string_view buttonLabel;

  // The class's own number of levels and its entry level (1 when unknown).
  [[nodiscard]] std::int64_t levelCount() const;
  [[nodiscard]] std::int64_t minimumLevel() const;
};

class StoryDungeons {
 public:
  static constexpr std::int64_t kActivityCooldownSeconds = 1200;
  [[nodiscard]] static const StoryDungeon* byClassId(std::string_view classId);
  // The first activity a kill of the creature class unlocks.
  [[nodiscard]] static const StoryDungeon* byTrigger(std::string_view creatureClassName);
  [[nodiscard]] static bool isStoryDungeon(std::string_view classId) { return byClassId(classId) != nullptr; }
  // The class's own number of levels, 1 when it lists none or is unknown.
  [[nodiscard]] static std::int64_t floorCount(std::string_view classId);
  // Every giver of an activity, once each, in catalog order.
  [[nodiscard]] static std::vector<std::string_view> givers();
  // "dezodu" for a class of no activity.
  [[nodiscard]] static std::string_view giverFor(std::string_view classId);
  // The giver's activities by entry level, catalog order on equal levels.
  [[nodiscard]] static std::vector<const StoryDungeon*> byDifficulty(std::string_view giverNpcId);
  // Those of `byDifficulty` whose unlock flag the character holds.
  [[nodiscard]] static std::vector<const StoryDungeon*> unlockedActivityTabEntries(
      const std::function<bool(std::string_view flag)>& flagSet, std::string_view giverNpcId);
  // Seconds until the giver offers another activity; 0 without a start.
  [[nodiscard]] static double remainingSecondsForGiver(std::string_view giverNpcId, Timestamp now,
                                                       const OrderedMap<std::string, Timestamp>& startedByGiver);
  [[nodiscard]] static double remainingSecondsForClass(std::string_view classId, Timestamp now,
                                                       const OrderedMap<std::string, Timestamp>& startedByGiver);
};

}  // namespace quill::sim
