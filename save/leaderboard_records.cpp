/*
 * Builds leaderboards from the characters saved on this device, and reads and describes the
 * queries and rows of a board. leaderboardCandidatesOf turns saves into candidates with their
 * stats, and rankLeaderboard filters, sorts and cuts these into entries for one query.
 * LeaderboardEntry::fromJson gives the same entry type from a JSON row, falling back field by
 * field on bad input. Class ids from both paths go through normalizeLeaderboardClassId, so they
 * can be compared as plain text.
 */
#include "save/leaderboard_records.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/core/numbers.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/shared_payloads.h"

namespace quill::client {
namespace {

// The ids are matched exactly, case included, and their order here is the order of
// leaderboardSkills and of each character's proficiency list.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kSkills = {{{"sword", "Sword"},
                                                                                    {"axe", "Axe"},
                                                                                    {"club", "Club"},
                                                                                    {"dagger", "Dagger"},
                                                                                    {"distance", "Distance"},
                                                                                    {"bareHanded", "Bare handed"},
                                                                                    {"fire", "Fire"},
                                                                                    {"ice", "Ice"},
                                                                                    {"lightning", "Lightning"},
                                                                                    {"earth", "Earth"},
                                                                                    {"death", "Death"},
                                                                                    {"blood", "Blood"}}};

// A number cut towards zero and saturated; anything else gives the fallback.
std::int64_t integerOr(const SheetJson& row, const char* key, std::int64_t fallback) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return fallback;
  // is_number_integer is also true for unsigned values. Those go through double, so that one above
  // the signed 64-bit range saturates instead of wrapping to a negative number.
  if (it->is_number_integer())
    return it->is_number_unsigned() ? sim::saturatingInt(it->get<double>()) : it->get<std::int64_t>();
  return sim::saturatingInt(std::trunc(it->get<double>()));
}

// Changes only the letters A to Z. Other bytes stay as they are, so a UTF-8 name is not broken,
// but accented capitals are not folded.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

}  // namespace

std::string_view leaderboardCategoryName(LeaderboardCategory category) noexcept {
  switch (category) {
    case LeaderboardCategory::level:
      return "level";
    case LeaderboardCategory::proficiency:
      return "proficiency";
    case LeaderboardCategory::pvpKillsWeek:
      return "pvpKillsWeek";
  }
  // Reached only by a value outside the enum, which then reads as the level board.
  return "level";
}

std::string_view leaderboardSourceName(LeaderboardSource source) noexcept {
  return source == LeaderboardSource::global ? "global" : "device";
}

// Built on the first call and kept for the life of the program. The views point at string
// literals, so callers may hold on to them.
const std::vector<std::string_view>& leaderboardSkills() {
  static const std::vector<std::string_view> skills = [] {
    std::vector<std::string_view> out;
    for (const auto& [id, label] : kSkills) out.push_back(id);
    return out;
  }();
  return skills;
}

// An unknown skill is shown by its own id instead of an empty label.
std::string leaderboardSkillLabel(std::string_view skill) {
  for (const auto& [id, label] : kSkills) {
    if (id == skill) return std::string(label);
  }
  return std::string(skill);
}

// Compares the skill as skillOrSword() gives it and not the raw field, so the comparison uses the
// same value that the request and the ranking use.
bool LeaderboardQuery::operator==(const LeaderboardQuery& other) const {
  return category == other.category && skillOrSword() == other.skillOrSword() && classId == other.classId;
}

std::vector<std::pair<std::string, std::string>> LeaderboardQuery::toQueryParameters() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("category", std::string(leaderboardCategoryName(category)));
  // The skill goes out only for the board that depends on it; the class is left out when no class
  // filter is set.
  if (category == LeaderboardCategory::proficiency) out.emplace_back("skill", skillOrSword());
  if (classId) out.emplace_back("class", *classId);
  out.emplace_back("limit", std::to_string(kLimit));
  return out;
}

// A missing or empty id gives "none". Any other text is turned into the enum and back, so the
// result is one of the ids hunterClassId produces and never the raw input.
std::string normalizeLeaderboardClassId(const std::optional<std::string>& id) {
  if (!id || id->empty()) return "none";
  const sim::HunterClass c = sim::hunterClassFromId(std::string_view(*id));
  return std::string(sim::hunterClassId(c));
}

// Never rejects a row: one that is no object gives a default entry, and a field that is missing or
// of the wrong type gets its fallback, which is 1 for the level and 0 for the rank and value.
LeaderboardEntry LeaderboardEntry::fromJson(const SheetJson& row) {
  LeaderboardEntry e;
  if (!row.is_object()) return e;
  e.rank = integerOr(row, "rank", 0);
  if (const auto it = row.find("name"); it != row.end() && it->is_string()) e.name = it->get<std::string>();
  e.level = integerOr(row, "level", 1);
  const auto cls = row.find("classId");
  e.classId = normalizeLeaderboardClassId(
      cls != row.end() && cls->is_string() ? std::optional<std::string>(cls->get<std::string>()) : std::nullopt);
  e.value = integerOr(row, "value", 0);
  const auto mine = row.find("mine");
  // Only a real boolean true counts; a 1 or the text "true" leaves the row unmarked.
  e.mine = mine != row.end() && mine->is_boolean() && mine->get<bool>();
  return e;
}

std::string LeaderboardEntry::className() const {
  return std::string(sim::hunterClassDisplayName(sim::hunterClassFromId(std::string_view(classId))));
}

// Derives the level from the experience instead of taking a stored one, so the two can't disagree.
// Negative experience counts as 0.
LeaderboardStats LeaderboardStats::fromProgress(const SheetJson& combatSkills, std::int64_t experience,
                                                const std::optional<std::string>& hunterClassId,
                                                const sim::PvpWeeklyKills& pvpWeeklyKills) {
  LeaderboardStats s;
  s.experience = std::max<std::int64_t>(0, experience);
  s.level = sim::CharacterProgress::levelFromExperience(s.experience);
  s.classId = normalizeLeaderboardClassId(hunterClassId);
  sim::ElementProgression progression;
  try {
    progression = sim::ElementProgression::fromJson(&combatSkills);
  } catch (const std::exception&) {
    // Skills that can't be read cost the character only its skill progress; the level, class and
    // weekly kills are still filled in.
    progression = {};
  }
  for (const std::string_view id : leaderboardSkills()) {
    const auto skill = sim::combatSkillFromId(id);
    // The rating is five times the skill level, so level 12 gives 60. An id the simulation doesn't
    // know gets 0 and still has its entry, which keeps the list in step with leaderboardSkills.
    s.proficiency.emplace_back(std::string(id), skill ? sim::saturatingMul(progression.levelOf(*skill), 5) : 0);
  }
  s.pvpWeeklyKills = pvpWeeklyKills;
  return s;
}

std::int64_t LeaderboardStats::proficiencyOf(std::string_view skill) const {
  for (const auto& [id, rating] : proficiency) {
    if (id == skill) return rating;
  }
  // An unknown skill rates 0, which also keeps the character off that skill's board in
  // rankLeaderboard.
  return 0;
}

std::vector<LeaderboardCandidate> leaderboardCandidatesOf(const std::vector<CharacterSave>& saves) {
  std::vector<LeaderboardCandidate> out;
  out.reserve(saves.size());
  for (const CharacterSave& save : saves) {
    const CharacterWorldState& w = save.world;
    out.push_back(
        {.name = save.name,
         .stats = LeaderboardStats::fromProgress(w.combatSkills, w.experience, w.hunterClassId, w.pvpWeeklyKills),
         .mine = true});
  }
  return out;
}

// Each row points into `candidates` to avoid copying the stats, which works because the list is
// not changed during the call and the entries returned hold their own copies.
std::vector<LeaderboardEntry> rankLeaderboard(const std::vector<LeaderboardCandidate>& candidates,
                                              const LeaderboardQuery& query, sim::Timestamp now) {
  struct Row {
    const LeaderboardCandidate* candidate;
    std::int64_t value;
    std::string lowerName;
  };
  // Taken once from `now`, so every candidate is measured against the same week.
  const std::string week = sim::IsoWeek::idFor(now);
  std::vector<Row> rows;
  for (const LeaderboardCandidate& c : candidates) {
    // An exact text comparison: the filter has to be in the normalized form the stats hold, with
    // "none" for characters without a class.
    if (query.classId && c.stats.classId != *query.classId) continue;
    // The level is the value unless the category replaces it below.
    std::int64_t value = c.stats.level;
    if (query.category == LeaderboardCategory::proficiency) {
      value = c.stats.proficiencyOf(query.skillOrSword());
    } else if (query.category == LeaderboardCategory::pvpKillsWeek) {
      value = c.stats.pvpWeeklyKills.killsIn(week);
    }
    // The skill and weekly kill boards list only characters with something to show; the level
    // board keeps everyone the class filter lets through.
    if (query.category != LeaderboardCategory::level && value <= 0) continue;
    // The lowered name is made once per row here, so that the sort doesn't build it again at each
    // comparison.
    rows.push_back({&c, value, lower(c.name)});
  }
  // Higher value first, then higher level, then more experience, then the name without regard to
  // case. With two values of 60, a level 30 character comes before a level 20 one. Rows equal in
  // all four keep the order of the candidates, because the sort is stable.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.value != b.value) return a.value > b.value;
    if (a.candidate->stats.level != b.candidate->stats.level)
      return a.candidate->stats.level > b.candidate->stats.level;
    if (a.candidate->stats.experience != b.candidate->stats.experience)
      return a.candidate->stats.experience > b.candidate->stats.experience;
    return a.lowerName < b.lowerName;
  });
  std::vector<LeaderboardEntry> out;
  for (const Row& r : rows) {
    // The cut comes after the sort, so the rows dropped are the lowest ones.
    if (out.size() >= static_cast<std::size_t>(LeaderboardQuery::kLimit)) break;
    // The size is read before the new entry goes in, so the first gets rank 1. Equal values don't
    // share a rank: two rows of 60 at the top become 1 and 2.
    out.push_back({.rank = static_cast<std::int64_t>(out.size()) + 1,
                   .name = r.candidate->name,
                   .level = r.candidate->stats.level,
                   .classId = r.candidate->stats.classId,
                   .value = r.value,
                   .mine = true});
  }
  return out;
}

}  // namespace quill::client
