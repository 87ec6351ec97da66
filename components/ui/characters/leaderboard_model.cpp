/*
 * Holds the leaderboard's query, rows, loading flag and error, and tells its listeners when they
 * change. Each setter that really changes something starts a refresh, which gets device rows to
 * rank locally or asks for the global board. Both ways end in publish(), where a generation number
 * lets only the latest refresh through.
 */
#include "components/ui/characters/leaderboard_model.h"

#include <algorithm>

#include "save/character_save.h"
#include "sim/progression/hunter_class.h"

namespace quill::client {

// Listeners hear twice: once when loading starts, with the old rows still in place, and once from
// publish(). The service must be owned by a shared_ptr, or the weak pointer taken here is empty
// and the results are dropped.
void LeaderboardService::refresh() {
  const std::int64_t generation = ++_generation;
  // A copy, so device rows are ranked by the query this refresh began with.
  const LeaderboardQuery query = _query;
  _loading = true;
  _error.reset();
  notifyListeners();
  std::weak_ptr<LeaderboardService> weak = weak_from_this();
  auto failed = [](const std::optional<std::string>& error) { return error.value_or(kLeaderboardFailedText); };
  if (_source == LeaderboardSource::device) {
    if (!_functions.loadDevice) return publish(generation, {}, kLeaderboardFailedText);
    _functions.loadDevice([weak, generation, query, failed](std::optional<std::vector<LeaderboardCandidate>> rows,
                                                            std::optional<std::string> error) {
      auto self = weak.lock();
      if (!self) return;
      if (!rows) return self->publish(generation, {}, failed(error));
      // Read when the rows arrive, not when they were asked for; without a supplied clock the
      // system's UTC time serves.
      const sim::Timestamp now = self->_functions.now ? self->_functions.now() : utcNow();
      self->publish(generation, rankLeaderboard(*rows, query, now), std::nullopt);
    });
    return;
  }
  // A missing sign-in check or fetch function counts as signed out, and nothing is requested.
  if (!_functions.isSignedIn || !_functions.isSignedIn() || !_functions.fetchGlobal) {
    return publish(generation, {}, kLeaderboardSignInText);
  }
  _functions.fetchGlobal(query, [weak, generation, failed](std::optional<std::vector<LeaderboardEntry>> rows,
                                                           std::optional<std::string> error) {
    auto self = weak.lock();
    if (!self) return;
    if (!rows) return self->publish(generation, {}, failed(error));
    self->publish(generation, std::move(*rows), std::nullopt);
  });
}

void LeaderboardService::publish(std::int64_t generation, std::vector<LeaderboardEntry> rows,
                                 std::optional<std::string> error) {
  // An older refresh that ends after a newer one began changes nothing.
  if (generation != _generation || _disposed) return;
  // A failure passes no rows, so the former board is cleared rather than left standing beside the
  // error.
  _entries = std::move(rows);
  _error = std::move(error);
  _loading = false;
  notifyListeners();
}

// Setting the current source again does nothing; to retry after an error, call refresh() itself.
void LeaderboardService::setSource(LeaderboardSource source) {
  if (source == _source) return;
  _source = source;
  refresh();
}

void LeaderboardService::setQuery(const LeaderboardQuery& query) {
  if (query == _query) return;
  _query = query;
  refresh();
}

// Class and skill stay in the query, so returning to a category finds the earlier choices.
void LeaderboardService::setCategory(LeaderboardCategory category) {
  LeaderboardQuery q = _query;
  q.category = category;
  setQuery(q);
}

void LeaderboardService::setClassFilter(std::optional<std::string> classId) {
  // Only a hunter class's own id is asked for; anything else is no filter the board knows.
  if (classId && normalizeLeaderboardClassId(classId) != *classId) return;
  // An empty classId passes the check above and removes the filter.
  LeaderboardQuery q = _query;
  q.classId = std::move(classId);
  setQuery(q);
}

void LeaderboardService::setSkill(const std::string& skill) {
  const auto& skills = leaderboardSkills();
  // An unknown skill is ignored, and the present board stays without a refresh.
  if (std::find(skills.begin(), skills.end(), skill) == skills.end()) return;
  LeaderboardQuery q = _query;
  q.skill = skill;
  setQuery(q);
}

std::string LeaderboardService::emptyText() const {
  switch (_query.category) {
    case LeaderboardCategory::pvpKillsWeek:
      return "No player kills this week yet.";
    case LeaderboardCategory::level:
      return "No characters to rank yet.";
    case LeaderboardCategory::proficiency:
      return "Nobody has trained " + leaderboardSkillLabel(_query.skillOrSword()) + " yet.";
  }
  // Every listed category returns above; this only answers a value outside them.
  return {};
}

std::string LeaderboardService::valueHeading() const {
  switch (_query.category) {
    case LeaderboardCategory::level:
      return "Level";
    case LeaderboardCategory::proficiency:
      return "Rating";
    case LeaderboardCategory::pvpKillsWeek:
      return "Kills";
  }
  return {};
}

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const std::vector<std::string>& leaderboardClassOptions() {
  static const std::vector<std::string> options = [] {
    std::vector<sim::HunterClass> classes;
    for (const sim::HunterClass c : sim::kHunterClasses) {
      if (c != sim::HunterClass::none) classes.push_back(c);
    }
    // Ordered by the name shown, not by id or enum order. The entry for no class is left out of
    // the sort and appended, so it comes last whatever its name.
    std::sort(classes.begin(), classes.end(), [](sim::HunterClass a, sim::HunterClass b) {
      return sim::hunterClassDisplayName(a) < sim::hunterClassDisplayName(b);
    });
    std::vector<std::string> out;
    for (const sim::HunterClass c : classes) out.emplace_back(sim::hunterClassId(c));
    out.emplace_back(sim::hunterClassId(sim::HunterClass::none));
    return out;
  }();
  return options;
}

// Plain 0xRRGGBB without an alpha byte: QColor::fromRgba would read these as fully transparent.
// Ranks below 1 get the same colour as those from 4 on.
std::uint32_t leaderboardRankColor(std::int64_t rank) noexcept {
  switch (rank) {
    case 1:
      return 0xE9C46A;
    case 2:
      return 0xC9CED6;
    case 3:
      return 0xC7895B;
    default:
      return 0x8A7A66;
  }
}

}  // namespace quill::client
