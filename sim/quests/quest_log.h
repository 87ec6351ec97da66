#pragma once
// A character's quest log: one progress record per quest it has touched, in
// the order it touched them, kept on the world's actor and saved with the
// character sheet under "questLog".
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "sim/core/ordered_map.h"

namespace quill::sim {

struct QuestBalanceEntry;

struct QuestProgressEntry {
  bool accepted = false;
  // The progress count of an accepted quest (kills, talks, lore spots,
  // crafts); collect quests measure theirs from the bag instead.
  std::int64_t kills = 0;
  bool unlocked = false;
  bool completed = false;
  bool operator==(const QuestProgressEntry&) const = default;

  [[nodiscard]] static QuestProgressEntry fresh() noexcept { return {}; }
  [[nodiscard]] static QuestProgressEntry unlockMarker() noexcept { return {false, 0, true, false}; }

  [[nodiscard]] bool showsProgress() const noexcept { return unlocked || accepted || kills >= 1 || completed; }
  // Only the keys whose values are set; "kills" only above 0.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // "accepted", "unlocked", "completed" count only as JSON true; a "kills"
  // that is not a number throws ContentError.
  [[nodiscard]] static QuestProgressEntry fromJson(const nlohmann::ordered_json& object);

  [[nodiscard]] QuestProgressEntry copyWith(std::optional<std::int64_t> newKills,
                                            std::optional<bool> newUnlocked = std::nullopt) const noexcept;
  [[nodiscard]] QuestProgressEntry withAcceptedProgress(std::int64_t progress) const noexcept;
  // The entry after a successful turn-in; none when it is to be removed.
  [[nodiscard]] static std::optional<QuestProgressEntry> afterTurnIn(const QuestBalanceEntry& quest,
                                                                     const QuestProgressEntry& entry) noexcept;
  [[nodiscard]] static std::optional<QuestProgressEntry> retainedDiscoveryMarker(
      const QuestProgressEntry& entry) noexcept;
};

using QuestLog = OrderedMap<std::string, QuestProgressEntry>;
// The number of an item class the character carries.
using HeldCount = std::function<std::int64_t(std::int64_t itemClassId)>;

// The client's mirror of a turn-in.
void applyTurnInToQuestLog(QuestLog& log, const std::string& questId);
[[nodiscard]] std::int64_t questObjectiveProgress(const QuestBalanceEntry& quest, const QuestProgressEntry* entry,
                                                  const HeldCount& heldCount = {});
[[nodiscard]] bool questObjectiveMet(const QuestBalanceEntry& quest, const QuestProgressEntry* entry,
                                     const HeldCount& heldCount = {});

}  // namespace quill::sim
