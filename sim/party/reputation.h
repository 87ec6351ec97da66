#pragma once
// Open-world PvP standing, computed from two stamps on the player record at
// every question and so improving by itself with time: hostile for 12 hours
// after a player kill, neutral until 7 days after the last attack on a
// player, peaceful after that. A peaceful player cannot be harmed by players
// in the open world; a hostile one killed by a player drops equipment.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

enum class PlayerReputation { peaceful, neutral, hostile };
inline constexpr std::array<std::string_view, 3> kPlayerReputationNames = {"peaceful", "neutral", "hostile"};
[[nodiscard]] std::string_view playerReputationName(PlayerReputation r) noexcept;

class ReputationAuthority {
 public:
  static constexpr std::chrono::microseconds kHostileWindow{43'200'000'000};
  static constexpr std::chrono::microseconds kNeutralWindow{604'800'000'000};

  [[nodiscard]] static PlayerReputation statusOf(const std::optional<Timestamp>& lastAttackAt,
                                                 const std::optional<Timestamp>& lastKillAt, Timestamp now);
  [[nodiscard]] static PlayerReputation ofActor(const HeadlessActor& actor, Timestamp now);
  // How long until the standing improves by one step; zero when peaceful.
  [[nodiscard]] static std::chrono::microseconds timeUntilHigherRank(const std::optional<Timestamp>& lastAttackAt,
                                                                     const std::optional<Timestamp>& lastKillAt,
                                                                     Timestamp now);

  // Two different present players, neither a bot nor in an arena match.
  [[nodiscard]] static bool isOpenWorldPlayerPair(const HeadlessDungeonState& world, const std::string& a,
                                                  const std::string& b);
  // A present player, no bot, in no arena match, peaceful now.
  [[nodiscard]] static bool protectsFromOpenWorldPvp(const HeadlessDungeonState& world, const std::string& actorId);
  // After a hit by one player on another lands: a kill or an attack noted.
  [[nodiscard]] static std::vector<SimEvent> creditOpenWorldHit(HeadlessDungeonState& world,
                                                                const std::string& attackerId, bool killed,
                                                                const std::string& targetId);
  // An attack a peaceful target's standing refused: a peaceful attacker
  // loses its own peace for trying.
  [[nodiscard]] static std::vector<SimEvent> creditOpenWorldAttackAttempt(HeadlessDungeonState& world,
                                                                          const std::string& attackerId,
                                                                          const std::string& targetId);
  [[nodiscard]] static std::vector<SimEvent> noteAttack(HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static std::vector<SimEvent> noteKill(HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static bool shouldDropHostileEquipment(const std::string& killerId, const HeadlessActor& dead,
                                                       const HeadlessDungeonState& world);
  [[nodiscard]] static bool isVirtual(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static bool inArena(const HeadlessDungeonState& world, const std::string& actorId);
  // The standing as the event carries it.
  [[nodiscard]] static SimEvent changedEvent(const HeadlessActor& actor, Timestamp now);

 private:
  [[nodiscard]] static std::vector<SimEvent> _stamp(HeadlessDungeonState& world, const std::string& actorId, bool kill);
};

}  // namespace quill::sim
