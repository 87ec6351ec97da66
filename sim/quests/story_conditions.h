#pragma once
// Small conditions over a character's story: its flags, its quest log, its
// level and the seasonal calendar. Dialogue entries, nodes and choices and
// lore signs gate on them, and the simulation and the client evaluate the
// same lists against the same kind of context, so both reach one verdict.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/quests/quest_log.h"

namespace quill::sim {

struct QuestBalanceEntry;

// The declaration order is the order the keys of a condition object are
// tried in; each name is its key.
enum class StoryConditionKind : std::uint8_t {
  flag,
  notFlag,
  questCompleted,
  questNotCompleted,
  questAccepted,
  objectivePending,
  minLevel,
  eventActive
};

[[nodiscard]] std::string_view storyConditionKindName(StoryConditionKind kind) noexcept;

using StoryFlagSet = std::function<bool(std::string_view flag)>;

// What conditions are evaluated against. It refers to the character's own
// flag test and quest log; building one per evaluation copies nothing big.
struct StoryContext {
  StoryFlagSet flags;
  const QuestLog* questLog = nullptr;
  std::int64_t level = 1;
  // The seasonal calendar; none means no event is on.
  std::function<bool(std::string_view eventId)> eventActive;

  [[nodiscard]] bool flag(std::string_view name) const { return flags && flags(name); }
  [[nodiscard]] bool questAccepted(const std::string& questId) const;
  [[nodiscard]] bool questCompleted(const std::string& questId) const;
  [[nodiscard]] bool objectivePending(const std::string& questId) const;
};

struct StoryCondition {
  StoryConditionKind kind = StoryConditionKind::flag;
  std::string value;
  bool operator==(const StoryCondition&) const = default;

  // Anything but a list gives none; in each object the first kind with a
  // non-null value wins and the other keys are ignored.
  [[nodiscard]] static std::vector<StoryCondition> listFromJson(const nlohmann::ordered_json& json);
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  [[nodiscard]] bool holds(const StoryContext& context) const;
  // True for an empty list; stops at the first condition that fails.
  [[nodiscard]] static bool all(const std::vector<StoryCondition>& conditions, const StoryContext& context);
};

// Names of the flags the story rules write.
class StoryFlagNames {
 public:
  [[nodiscard]] static std::string talked(std::string_view questId, std::string_view npcId);
  [[nodiscard]] static std::string lore(std::string_view loreId);
  [[nodiscard]] static std::string met(std::string_view npcId);
};

// The progress an investigate or multi-talk quest draws from flags, clamped
// to its count; none for every other quest.
[[nodiscard]] std::optional<std::int64_t> flagTrackedObjectiveProgress(const QuestBalanceEntry& quest,
                                                                       const StoryFlagSet& isSet);

}  // namespace quill::sim
