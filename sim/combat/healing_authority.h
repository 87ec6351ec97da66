#pragma once
// Drinking a healing item, and the heal maths of the earth spells and of the
// classes that heal and hit harder at low health. The server keeps the
// potion cooldown itself: a client that skips its own cooldown is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
class Random;

class HealingAuthority {
 public:
  // The potion cooldown the client starts on every drink.
  static constexpr double kCooldownSeconds = 2.0;

  [[nodiscard]] static std::vector<SimEvent> applyUseHealingItem(const UseHealingItemIntent& intent,
                                                                 HeadlessDungeonState& world);
  [[nodiscard]] static std::int64_t _roll(Random& rng, std::int64_t fixed, std::optional<std::int64_t> min,
                                          std::optional<std::int64_t> max);
};

[[nodiscard]] std::int64_t earthScaledHealAmount(std::int64_t amount, double earthProficiency);
[[nodiscard]] std::int64_t breathOfForestTickHeal(double earthProficiency, std::int64_t globalHealBase,
                                                  std::int64_t globalHealPerLevel,
                                                  std::optional<std::int64_t> spellHealBase,
                                                  std::optional<std::int64_t> spellHealPerLevel, std::int64_t level);
// A heal the actor gave itself by striking (life steal, mana leech, or one of
// the draining spells), not by a potion: the client shows it as leeched.
[[nodiscard]] bool isSelfLeechHeal(const std::string& actorId, std::optional<std::int64_t> itemClassId,
                                   const std::optional<std::string>& sourceActorId,
                                   std::optional<std::int64_t> spellId);
[[nodiscard]] double missingHpBonusPercent(std::int64_t hp, std::int64_t maxHp, double maxBonusPercent,
                                           double fullBonusAtHpRatio = 0.01);

}  // namespace quill::sim
