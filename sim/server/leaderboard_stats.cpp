/*
 * Turns an actor's progress into the JSON that leaderboards rank by, reading the actor without
 * changing it. The ordered JSON type keeps keys as inserted, so the order of the assignments is
 * the order written.
 */
#include "sim/server/leaderboard_stats.h"

#include <nlohmann/json.hpp>

#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/progress_curves.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {

const std::vector<std::string_view>& LeaderboardStats::ratedSkills() {
  static const std::vector<std::string_view> skills = {"sword", "axe",       "club",      "dagger",
                                                       "distance", "bareHanded", "fire",   "ice",
                                                       "lightning", "earth",   "death",     "blood"};
  return skills;
}

std::string LeaderboardStats::normalizeClassId(std::string_view id) {
  return std::string(hunterClassId(hunterClassFromId(id.empty() ? std::nullopt : std::optional<std::string_view>(id))));
}

nlohmann::ordered_json LeaderboardStats::fromActor(const HeadlessActor& a) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // Negative experience counts as 0, and the level is worked out from this same value so that the
  // two agree.
  const std::int64_t experience = std::max<std::int64_t>(0, a.experience);
  j["v"] = kVersion;
  j["level"] = CharacterProgress::levelFromExperience(experience);
  j["experience"] = experience;
  j["classId"] = normalizeClassId(a.hunterClassId.value_or(""));
  nlohmann::ordered_json proficiency = nlohmann::ordered_json::object();
  for (const std::string_view id : ratedSkills()) {
    const auto skill = combatSkillFromId(id);
    // A rating is five times the skill level, so level 12 gives 60. An id that names no skill
    // still gets its key, with 0.
    proficiency[std::string(id)] = skill ? a.combatSkills.levelOf(*skill) * 5 : 0;
  }
  j["proficiency"] = std::move(proficiency);
  // Without a recorded week this is JSON null, not a missing key.
  j["pvpWeek"] = a.pvpWeeklyKills.week ? nlohmann::ordered_json(*a.pvpWeeklyKills.week) : nlohmann::ordered_json();
  j["pvpKills"] = a.pvpWeeklyKills.kills;
  return j;
}

}  // namespace quill::sim
