#pragma once
// The on-hit effects an ammunition item declares (splash, ricochet, slow,
// weaken, mana drain, life steal, burn, freeze): their texts, the effects of
// the ammunition an attacker has equipped, and what they do when a shot that
// spent that ammunition hits.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imports/damage_element.h"
#include "imports/item_balance.h"
#include "sim/combat/combat_ports.h"

namespace quill::sim {

class Random;
struct UniqueProcTarget;

// What the attack needs of the effects to show the strongest status on its
// damaged event.
struct AmmoOnHitResult {
  std::vector<SimEvent> events;
  double slowSeconds = 0;
  double slowFactor = 0;
  double burnSeconds = 0;
  double freezeSeconds = 0;
};

class AmmoOnHit {
 public:
  // The list of an ammunition item; empty for anything else or no definition.
  [[nodiscard]] static std::vector<AmmoOnHitEffect> effectsFor(std::int64_t itemClassId);
  [[nodiscard]] static std::vector<std::string> linesFor(std::int64_t itemClassId);
  // The one-line text an item card shows for an effect.
  [[nodiscard]] static std::string line(const AmmoOnHitEffect& effect);

  // The effects of the ammunition this attack spends, read before the shot
  // is consumed; empty when the attack spends none.
  [[nodiscard]] static std::vector<AmmoOnHitEffect> _ammoOnHitEffects(const std::string& attackerId,
                                                                      std::string_view attackKind, bool followUp,
                                                                      bool fromPaidRune, bool fromPaidSpell,
                                                                      const HeadlessDungeonState* world);
  [[nodiscard]] static AmmoOnHitResult _applyAmmoOnHit(std::int64_t armorPenetration, HeadlessActor& attacker,
                                                       const std::vector<AmmoOnHitEffect>& effects,
                                                       DamageElement element, std::int64_t floorId,
                                                       CombatAuthorityPorts& ports, const UniqueProcTarget& target,
                                                       std::int64_t damageDealt, std::int64_t outgoingDamage,
                                                       Random& random, HeadlessDungeonState& world);
  // The attacker's vitals as they now are, itself as the source.
  [[nodiscard]] static SimEvent _resourceEvent(const HeadlessActor& actor);
};

}  // namespace quill::sim
