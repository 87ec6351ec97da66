#pragma once
// Waygates: a quest master's paid, rank-gated teleport with three legs. Out
// carries a player to the home of the master's land (a sworn player also
// gets a return mark), back spends the mark beside the land's quest giver
// and returns to the master, hop carries past a level gate walked once on
// foot. The state lives in the player's story flags.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/map/residence.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_actor.h"
#include "sim/world/waygate_records.h"

namespace quill::sim {

class HeadlessDungeonState;
struct WaygateTravelIntent;

struct WaygateMark {
  std::string npcId;
  Timestamp expiresAt;
};

class WaygateState {
 public:
  static constexpr const char* kUsedAtFlag = "waygate.usedAt";
  static constexpr const char* kMarkFlag = "waygate.mark";
  static constexpr const char* kMarkedFlag = "waygate.marked";
  using Flags = OrderedMap<std::string, StoryFlagValue>;

  [[nodiscard]] static std::optional<Timestamp> usedAt(const Flags& flags);
  [[nodiscard]] static std::optional<WaygateMark> mark(const Flags& flags);
  static void write(Flags& flags, std::optional<Timestamp> markExpiresAt, const std::string& markNpcId,
                    std::optional<Timestamp> usedAt);
};

class WaygateAuthority {
 public:
  static constexpr std::int64_t kCooldownSeconds = 1800;
  static constexpr std::int64_t kMarkLifeSeconds = 1200;

  [[nodiscard]] static std::vector<SimEvent> apply(const WaygateTravelIntent& intent, HeadlessDungeonState& world);
  // The land's home; the mainland's for a land id that names no land.
  [[nodiscard]] static RespawnDestination outDestination(const WaygateMasterEntry& entry);
  [[nodiscard]] static std::int64_t cooldownRemainingSeconds(const WaygateState::Flags& flags, Timestamp now);
  [[nodiscard]] static std::string rejectMessage(std::string_view reason, std::int64_t remainingSeconds,
                                                 std::int64_t requiredLevel);
};

}  // namespace quill::sim
