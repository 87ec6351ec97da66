#pragma once
// What a leaderboard ranks and how one row reads: the query sent to the
// account service, its answer rows, and the figures a local save is ranked
// by on this device.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "save/character_save.h"
#include "save/character_world_state.h"
#include "sim/core/timestamp.h"

namespace quill::client {

enum class LeaderboardCategory { level, proficiency, pvpKillsWeek };
enum class LeaderboardSource { global, device };

[[nodiscard]] std::string_view leaderboardCategoryName(LeaderboardCategory category) noexcept;
[[nodiscard]] std::string_view leaderboardSourceName(LeaderboardSource source) noexcept;

// The twelve rated combat skills, in the order they are listed and written.
[[nodiscard]] const std::vector<std::string_view>& leaderboardSkills();
// "Sword", ..., "Bare handed", ...; the id itself for one that is not rated.
[[nodiscard]] std::string leaderboardSkillLabel(std::string_view skill);

struct LeaderboardQuery {
  LeaderboardCategory category = LeaderboardCategory::level;
  // The skill the proficiency board ranks; none means sword.
  std::optional<std::string> skill;
  // A hunter class value name; none means every class.
  std::optional<std::string> classId;
  static constexpr int kLimit = 50;

  [[nodiscard]] std::string skillOrSword() const { return skill.value_or("sword"); }
  // Queries are equal when they ask for the same rows: no skill counts as sword.
  [[nodiscard]] bool operator==(const LeaderboardQuery& other) const;
  // Every value is text: "category", "skill" only for proficiency, "class"
  // only when one is set, and "limit" "50".
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> toQueryParameters() const;
};

struct LeaderboardEntry {
  std::int64_t rank = 0;
  std::string name;
  std::int64_t level = 1;
  std::string classId = "none";
  std::int64_t value = 0;
  bool mine = false;

  // A row of the service's "entries": numbers truncated and saturated, an
  // absent or unknown class read as "none", "mine" only for the literal true.
  [[nodiscard]] static LeaderboardEntry fromJson(const SheetJson& row);
  // The class's display name, "Hunter" for none or an unknown id.
  [[nodiscard]] std::string className() const;
  bool operator==(const LeaderboardEntry&) const = default;
};

// The value name of the hunter class with that id, "none" when there is none.
[[nodiscard]] std::string normalizeLeaderboardClassId(const std::optional<std::string>& id);

struct LeaderboardStats {
  std::int64_t level = 1;
  std::int64_t experience = 0;
  std::string classId = "none";
  // Skill value name to rating (its level times 5), all twelve skills.
  std::vector<std::pair<std::string, std::int64_t>> proficiency;
  sim::PvpWeeklyKills pvpWeeklyKills;

  // `combatSkills` is the sheet's form; one that does not read rates every skill 0.
  [[nodiscard]] static LeaderboardStats fromProgress(const SheetJson& combatSkills, std::int64_t experience,
                                                     const std::optional<std::string>& hunterClassId,
                                                     const sim::PvpWeeklyKills& pvpWeeklyKills);
  [[nodiscard]] std::int64_t proficiencyOf(std::string_view skill) const;
};

struct LeaderboardCandidate {
  std::string name;
  LeaderboardStats stats;
  bool mine = true;
};

// The candidates of the local saves, in the order given.
[[nodiscard]] std::vector<LeaderboardCandidate> leaderboardCandidatesOf(const std::vector<CharacterSave>& saves);

// Ranks the characters of this device as the service ranks an account's:
// value, then level, then experience (higher first), then the name in lower
// case; at most 50 rows. Only the level board keeps a value of 0.
[[nodiscard]] std::vector<LeaderboardEntry> rankLeaderboard(const std::vector<LeaderboardCandidate>& candidates,
                                                            const LeaderboardQuery& query, sim::Timestamp now);

}  // namespace quill::client
