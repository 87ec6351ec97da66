#pragma once
// A character's player kills within one ISO week, which the weekly
// leaderboard ranks. Owned by the social subsystem (friends, chat and
// leaderboards); kept beside the progression records because it travels in
// the same sheets and messages.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

struct PvpWeeklyKills {
  // ISO week id such as "2026-W05"; absent for the empty counter.
  std::optional<std::string> week;
  std::int64_t kills = 0;

  bool operator==(const PvpWeeklyKills&) const = default;

  // The counter after one more kill in the given week: a different week, or
  // the empty counter, starts again at 1. The caller passes the week id of
  // the kill's instant (IsoWeek::idFor), so this record needs no calendar.
  [[nodiscard]] PvpWeeklyKills credited(std::string_view weekId) const;
  // The count when the counter belongs to the given week, else 0.
  [[nodiscard]] std::int64_t killsIn(std::string_view weekId) const;

  [[nodiscard]] static nlohmann::ordered_json toJson(const PvpWeeklyKills& counter);
  // The empty counter unless an object with a non-empty "week" string and a
  // numeric "kills"; kills are cut to an integer and a negative count reads 0.
  [[nodiscard]] static PvpWeeklyKills fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static PvpWeeklyKills sample(int seed);
};

}  // namespace quill::sim
