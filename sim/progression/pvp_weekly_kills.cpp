/*
 * Counts player kills for one week at a time. There is no reset step: the count is tied to its
 * week id, so an old counter simply reads 0 for another week and starts over at the next kill.
 */
#include "sim/progression/pvp_weekly_kills.h"

#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/core/text.h"

namespace quill::sim {

using Json = nlohmann::ordered_json;

// Returns a new counter and leaves this one unchanged, so the caller must store the result. Four
// kills in "2026-W05" become 5 for that week, but 1 under the new id for "2026-W06".
PvpWeeklyKills PvpWeeklyKills::credited(std::string_view weekId) const {
  const bool sameWeek = week && *week == weekId;
  return PvpWeeklyKills{std::string(weekId), sameWeek ? saturatingAdd(kills, 1) : 1};
}

std::int64_t PvpWeeklyKills::killsIn(std::string_view weekId) const {
  return week && *week == weekId ? kills : 0;
}

Json PvpWeeklyKills::toJson(const PvpWeeklyKills& c) {
  Json o = Json::object();
  // An absent week is written as null, which fromJson reads back as the empty counter whatever the
  // kills say.
  o["week"] = c.week ? Json(isValidUtf8(*c.week) ? *c.week : sanitizeUtf8(*c.week)) : Json();
  o["kills"] = c.kills;
  return o;
}

PvpWeeklyKills PvpWeeklyKills::fromJson(const Json& value) {
  if (!value.is_object()) return {};
  const auto week = value.find("week");
  const auto kills = value.find("kills");
  if (week == value.end() || !week->is_string() || week->get_ref<const std::string&>().empty()) return {};
  if (kills == value.end() || !kills->is_number()) return {};
  std::int64_t n = 0;
  if (kills->is_number_unsigned()) {
    const auto u = kills->get<std::uint64_t>();
    // Checked before the cast, since a larger value would turn negative and be returned as 0.
    n = u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  } else if (kills->is_number_integer()) {
    n = kills->get<std::int64_t>();
  } else {
    n = saturatingInt(kills->get<double>());
  }
  return PvpWeeklyKills{week->get<std::string>(), n < 0 ? 0 : n};
}

PvpWeeklyKills PvpWeeklyKills::sample(int seed) {
  // The zero keeps the week at two digits: seed 8 gives W09, seed 9 gives W10.
  return PvpWeeklyKills{"2026-W" + std::string(seed % 50 < 9 ? "0" : "") + std::to_string(seed % 50 + 1), seed + 2};
}

}  // namespace quill::sim
