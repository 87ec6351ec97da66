#pragma once
// What the leaderboards rank a character by, as the server writes it into
// every sheet under "leaderboard": level, experience, hunter class, the
// twelve combat-skill ratings and the kills of the week.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {

struct HeadlessActor;

struct LeaderboardStats {
  static constexpr int kVersion = 1;
  // The skills rated, in the order they are written.
  [[nodiscard]] static const std::vector<std::string_view>& ratedSkills();

  // The stats' JSON ("v", "level", "experience", "classId", "proficiency",
  // "pvpWeek", "pvpKills") for the actor as it stands.
  [[nodiscard]] static nlohmann::ordered_json fromActor(const HeadlessActor& actor);
  // The value name of the class with that id, "none" when there is none.
  [[nodiscard]] static std::string normalizeClassId(std::string_view id);
};

}  // namespace quill::sim
