#pragma once
// The price of a normal player death, and where it happened: experience lost
// (capped by death protection), the killer's share of it for an open-world
// player kill, a tenth of the purse dropped, and the death marker that shows
// the spot for twenty minutes, and one piece of worn gear when a hostile
// player falls to another player. Arena deaths, bots and actors not yet
// ready pay nothing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/protocol/sim_message.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

inline constexpr std::int64_t kDeathMarkerLifetimeMs = 1'200'000;
inline constexpr std::int64_t kNightEventFloorId = 104;

class DeathMarkerAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> recordDeath(HeadlessDungeonState& world, HeadlessActor& actor);
  // Drops an expired marker; one event when a marker remains.
  [[nodiscard]] static std::vector<SimEvent> loginEvents(HeadlessActor& actor, std::int64_t nowEpochMs);
};

class DeathConsequencesAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyNormalPlayerDeath(HeadlessDungeonState& world, HeadlessActor& actor,
                                                                    const std::string& killerId);
  // Whether the actor pays for its death at all (ready, no bot).
  [[nodiscard]] static bool paysForDeath(const HeadlessDungeonState& world, const HeadlessActor& actor);

  // max(0, 4 - reduction) percent of the experience, capped so that at most
  // `maxLevelsLost` levels are lost when that is above 0.
  [[nodiscard]] static std::int64_t xpLossForExperience(const HeadlessDungeonState& world, std::int64_t experience,
                                                        std::int64_t reductionPercent, std::int64_t maxLevelsLost);
  [[nodiscard]] static std::int64_t deathXpLossReductionFor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t maxDeathLevelsLostFor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t goldDropForPurse(std::int64_t gold) noexcept;
  [[nodiscard]] static std::int64_t killerXpForLoss(std::int64_t xpLost) noexcept;
  // What a hostile player killed by another may drop: the worn weapons and
  // armour by slot (hands, body, helmet, trousers, boots), a two-handed
  // weapon in both hands once.
  [[nodiscard]] static std::vector<std::pair<std::int64_t, HeadlessInventoryEntry>> eligibleHostileDrops(
      const HeadlessActor& actor);

 private:
  static bool _dropRandomHostileEquipment(HeadlessDungeonState& world, HeadlessActor& actor, std::int64_t tileX,
                                          std::int64_t tileY, std::vector<SimEvent>& events);
};

// The death screen's countdown: 0 once the elapsed time covers it, always 0..60.
[[nodiscard]] double tickDeathRevivalRemaining(double remaining, double elapsed) noexcept;

// Two different present actors, neither a bot nor in an arena match.
[[nodiscard]] bool isOpenWorldPlayerPair(const HeadlessDungeonState& world, const std::string& a, const std::string& b);

}  // namespace quill::sim
