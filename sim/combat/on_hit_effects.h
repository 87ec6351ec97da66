#pragma once
// Reactions to damage that pass resources between fighters: life steal and
// mana leech for the attacker from the damage it dealt (each capped at 50 %),
// and thorns that reflect part of the health a player lost back onto its
// attacker (at most 45 % against players, and never lethal to them).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class SkillLoadout;

// The skill loadout of the actor's class and allocation (the empty loadout
// without a tree).
[[nodiscard]] std::shared_ptr<const SkillLoadout> loadoutFor(const HeadlessActor& actor);

[[nodiscard]] double onHitLifeStealPercentForActor(const HeadlessActor& actor);
[[nodiscard]] double onHitManaLeechPercentForActor(const HeadlessActor& actor);
[[nodiscard]] std::vector<SimEvent> applyOnHitResourceRestore(const std::string& actorId, std::int64_t damageDealt,
                                                              HeadlessDungeonState& world,
                                                              std::optional<std::int64_t> spellId = std::nullopt);

class ThornsMath {
 public:
  [[nodiscard]] static double pvePercent(double skillPercent, double uniquePercent) noexcept;
  [[nodiscard]] static double pvpPercent(double skillPercent, double uniquePercent) noexcept;
  [[nodiscard]] static std::int64_t reflected(std::int64_t amount, double percent) noexcept;
  [[nodiscard]] static std::string label(double skillPercent, double uniquePercent);
};

class ThornsReflect {
 public:
  [[nodiscard]] static std::vector<SimEvent> fromActorVictim(std::int64_t hpLost, const HeadlessActor& victim,
                                                             HeadlessDungeonState& world,
                                                             const std::optional<std::string>& attackerActorId,
                                                             std::optional<std::int64_t> attackerEntityId);
};

}  // namespace quill::sim
