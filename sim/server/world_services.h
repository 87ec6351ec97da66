#pragma once
// Small rules of a server world: how its release compares with the app's,
// the activity cooldown, seasonal events, where a returning player appears,
// the world rates' wire form and labels, and the content versions loaded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/core/timestamp.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_json.h"
#include "sim/world/world_rates.h"

namespace quill::sim {

inline constexpr std::string_view kAppReleaseVersion = "1.7.27";
inline constexpr std::int64_t kAppBuild = 75;

enum class WorldReleaseMatch : std::uint8_t { unknown, older, same, newer };

// Major and minor of the world's release text against the app's; the build
// numbers when the text does not read as a release.
[[nodiscard]] WorldReleaseMatch worldReleaseMatchOf(std::int64_t worldBuild, std::string_view worldRelease);

class AccountPlayCooldown {
 public:
  static constexpr std::int64_t kCooldownSeconds = 1200;
  // Seconds left; 0 when ready (and for no start at all), never below: a
  // start long past is not a debt the next cooldown pays off.
  [[nodiscard]] static double remainingSeconds(const std::optional<Timestamp>& startedAt, Timestamp now);
  // "mm:ss", rounded up, clamped to 0..86400 seconds.
  [[nodiscard]] static std::string formatRemaining(double seconds);
};

class SeasonalEvents {
 public:
  // Yearly UTC windows; an unknown id is never active.
  [[nodiscard]] static bool isActive(std::string_view eventId, Timestamp now);
  [[nodiscard]] static bool allows(const std::optional<std::string>& eventId, Timestamp now) {
    return !eventId || isActive(*eventId, now);
  }
};

struct LoginWorldPose {
  std::int64_t floorId = 101;
  std::int64_t tileX = 101;
  std::int64_t tileY = 107;
  bool operator==(const LoginWorldPose&) const = default;
};

// Home for a generated floor whose instance is gone and for floor 104; the
// arena floor's fighting ground sends a player without a match back home.
[[nodiscard]] LoginWorldPose resolveLoginWorldPose(bool liveInstanceFloor, std::int64_t floorId, std::int64_t tileX,
                                                   std::int64_t tileY, bool hasActiveArenaMatch = false,
                                                   LoginWorldPose home = {});

// "xp", "drop", "difficulty", "xpRate", "dropRate", "proficiencyRate", "regenRate".
[[nodiscard]] wire::Json worldRatesToJson(const WorldRates& rates);
// The defaults for anything but an object; every value sanitised.
[[nodiscard]] WorldRates worldRatesFromJson(const wire::Json& value);

}  // namespace quill::sim
