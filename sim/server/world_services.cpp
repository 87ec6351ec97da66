/*
 * Holds small rules that work from their arguments and fixed constants, with no state kept between
 * calls. The release match reads major and minor from both version texts and falls back to build
 * numbers; the cooldown and seasonal rules take the current time from the caller. The login rule
 * picks a pose from the saved floor and tile. World rates go to JSON and back under the same keys,
 * and the reading side tolerates absent or mistyped values.
 */
#include "sim/server/world_services.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>

#include "sim/core/text.h"

namespace quill::sim {
namespace {

std::optional<std::pair<std::int64_t, std::int64_t>> majorMinor(std::string_view text) {
  // Patch and suffix are accepted but not captured: "v1.7.27" and "1.7-beta" both give {1, 7},
  // while "1" alone does not match.
  static const std::regex release(R"(^v?(\d+)\.(\d+)(?:\.\d+)?(?:[+-].*)?$)");
  const std::string s(trimAscii(text));
  std::smatch m;
  if (!std::regex_match(s, m, release)) return std::nullopt;
  try {
    return std::pair{std::stoll(m[1].str()), std::stoll(m[2].str())};
  } catch (const std::exception&) {
    return std::nullopt;  // digits beyond the integer range
  }
}

std::string_view difficultyId(GameDifficulty d) {
  switch (d) {
    case GameDifficulty::easy:
      return "easy";
    case GameDifficulty::hard:
      return "hard";
    case GameDifficulty::normal:
      break;
  }
  // Any value outside the named cases also ends here, so the wire always carries a word the reader
  // knows.
  return "normal";
}

}  // namespace

WorldReleaseMatch worldReleaseMatchOf(std::int64_t worldBuild, std::string_view worldRelease) {
  const auto world = majorMinor(worldRelease);
  const auto app = majorMinor(kAppReleaseVersion);
  if (world && app) {
    // Pairs compare as numbers, major first: against an app at {1, 7}, world 1.10 is newer and
    // 1.7.3 is the same.
    if (*world < *app) return WorldReleaseMatch::older;
    if (*world > *app) return WorldReleaseMatch::newer;
    return WorldReleaseMatch::same;
  }
  // Builds count only when a text could not be read; one below 1 says nothing about age.
  if (worldBuild < 1) return WorldReleaseMatch::unknown;
  if (worldBuild == kAppBuild) return WorldReleaseMatch::same;
  return worldBuild > kAppBuild ? WorldReleaseMatch::newer : WorldReleaseMatch::older;
}

double AccountPlayCooldown::remainingSeconds(const std::optional<Timestamp>& startedAt, Timestamp now) {
  if (!startedAt) return 0;
  const double elapsed = std::chrono::duration<double>(now - *startedAt).count();
  // A start 500 seconds ago leaves 1200 - 500 = 700.
  const double left = static_cast<double>(kCooldownSeconds) - elapsed;
  return left > 0 ? left : 0;
}

std::string AccountPlayCooldown::formatRemaining(double seconds) {
  // Rounding up keeps a running cooldown from showing 00:00: 59.2 becomes 60 and prints "01:00".
  // NaN and infinities count as 0.
  double s = std::isfinite(seconds) ? std::ceil(seconds) : 0.0;
  // The clamp must precede the cast, as a double beyond the integer range has no defined
  // conversion. The top value prints "1440:00".
  s = std::clamp(s, 0.0, 86400.0);
  const auto total = static_cast<std::int64_t>(s);
  std::string mm = std::to_string(total / 60);
  if (mm.size() < 2) mm.insert(0, 1, '0');
  std::string ss = std::to_string(total % 60);
  if (ss.size() < 2) ss.insert(0, 1, '0');
  return mm + ":" + ss;
}

bool SeasonalEvents::isActive(std::string_view eventId, Timestamp now) {
  struct Window {
    std::string_view id;
    unsigned fromMonth, fromDay, toMonth, toDay;  // inclusive, UTC
  };
  static constexpr Window kWindows[] = {{"lantern_night", 10, 24, 11, 7}};
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day ymd{day};
  // Month and day become one sortable number: 3 November is 1103, which lies within 1024..1107.
  const unsigned key = static_cast<unsigned>(ymd.month()) * 100 + static_cast<unsigned>(ymd.day());
  for (const Window& w : kWindows) {
    if (w.id != eventId) continue;
    const unsigned from = w.fromMonth * 100 + w.fromDay, to = w.toMonth * 100 + w.toDay;
    // A window whose start is later than its end runs over the new year, so either side of it
    // counts: 1220 to 105 would hold both 1231 and 102.
    return from <= to ? (key >= from && key <= to) : (key >= from || key <= to);
  }
  return false;
}

LoginWorldPose resolveLoginWorldPose(bool liveInstanceFloor, std::int64_t floorId, std::int64_t tileX,
                                     std::int64_t tileY, bool hasActiveArenaMatch, LoginWorldPose home) {
  if ((floorId < -999 && !liveInstanceFloor) || floorId == 104) return home;
  // The bounds are inclusive; elsewhere on floor 103 the saved tile is kept, as it is for a player
  // in a match.
  if (!hasActiveArenaMatch && floorId == 103 && tileX >= 77 && tileX <= 108 && tileY >= 87 && tileY <= 109) {
    return LoginWorldPose{};
  }
  return {floorId, tileX, tileY};
}

wire::Json worldRatesToJson(const WorldRates& r) {
  wire::Json j = wire::Json::object();
  j["xp"] = r.xpMultiplier;
  j["drop"] = r.dropRateMultiplier;
  j["difficulty"] = std::string(difficultyId(r.difficulty));
  j["xpRate"] = r.xpRate;
  j["dropRate"] = r.dropRate;
  j["proficiencyRate"] = r.proficiencyRate;
  j["regenRate"] = r.regenRate;
  return j;
}

WorldRates worldRatesFromJson(const wire::Json& v) {
  WorldRates r;
  if (!v.is_object()) return r;
  const auto num = [&v](const char* key, double fallback) {
    const auto it = v.find(key);
    return it != v.end() && it->is_number() ? it->get<double>() : fallback;
  };
  const auto whole = [&](const char* key) {
    const double d = num(key, 1.0);
    // Clamped before the cast to keep it defined; fractions are cut, so 2.9 becomes 2, and a
    // non-finite number becomes 1.
    return std::isfinite(d) ? static_cast<std::int64_t>(std::clamp(d, -1e9, 1e9)) : std::int64_t{1};
  };
  r.xpMultiplier = whole("xp");
  r.dropRateMultiplier = whole("drop");
  if (const auto it = v.find("difficulty"); it != v.end() && it->is_string()) {
    const std::string d = it->get<std::string>();
    // An unknown word reads as normal, while an absent or non-text value leaves the default.
    r.difficulty = d == "easy" ? GameDifficulty::easy : d == "hard" ? GameDifficulty::hard : GameDifficulty::normal;
  }
  r.xpRate = num("xpRate", 1.0);
  r.dropRate = num("dropRate", 1.0);
  r.proficiencyRate = num("proficiencyRate", 1.0);
  r.regenRate = num("regenRate", 1.0);
  // The rates read by `num` have had no range check so far; this last step applies the limits.
  return r.sanitizedCopy();
}

}  // namespace quill::sim
