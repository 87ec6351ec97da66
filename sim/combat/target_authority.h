#pragma once
// Which monster or which other player each actor is fighting: held for five
// seconds and renewed whenever it is attacked or confirmed, so that summons
// can join in and the stalk focus can mark it.
#include <cstdint>
#include <optional>
#include <string>

namespace quill::sim {

class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;

class TargetAuthority {
 public:
  static constexpr double kHoldSeconds = 5.0;

  static void rememberActorTarget(HeadlessDungeonState& world, const std::string& actorId,
                                  const std::string& targetActorId);
  static void rememberMonsterTarget(HeadlessDungeonState& world, const std::string& actorId, std::int64_t monsterId);
  // The handling of a client's target selection; no events.
  static void setSelectedMonsterTarget(HeadlessDungeonState& world, const std::string& actorId,
                                       std::optional<std::int64_t> monsterId,
                                       const std::optional<std::string>& targetActorId);
  [[nodiscard]] static std::optional<std::int64_t> currentMonsterTarget(HeadlessDungeonState& world,
                                                                        const std::string& actorId);
  [[nodiscard]] static std::optional<std::string> currentActorTarget(HeadlessDungeonState& world,
                                                                     const std::string& actorId);
  static void tick(HeadlessDungeonState& world, double elapsed);

  [[nodiscard]] static bool _hostileMonsterTargetAllowed(const HeadlessDungeonState& world, const std::string& actorId,
                                                         const HeadlessMonsterSnapshot* monster);
};

}  // namespace quill::sim
