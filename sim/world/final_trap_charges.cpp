/*
 * Counts an attacker's hits in that attacker's own trap state, one counter per victim key, and
 * answers each counted hit with the trap's current status.
 */
#include "sim/world/final_trap_charges.h"

#include "sim/world/spell_world_state.h"

namespace quill::sim {

bool FinalTrapCharges::isChargingHit(std::string_view attackKind, bool fromPaidSpell,
                                     std::optional<std::int64_t> spellId) noexcept {
  // Tested first, so hits of this spell stay out even when they are ranged or paid.
  if (spellId == 9072) return false;
  return fromPaidSpell || attackKind == "ranged";
}

std::optional<FinalTrapStatusEvent> FinalTrapCharges::registerHit(SpellWorldState& spells, std::string_view attackKind,
                                                                  const std::string& attackerId, bool fromPaidSpell,
                                                                  std::optional<std::int64_t> spellId,
                                                                  const std::string& chargeKey) {
  FinalTrapState* trap = spells.finalTraps.get(attackerId);
  if (trap == nullptr || !isChargingHit(attackKind, fromPaidSpell, spellId)) return std::nullopt;
  // A reference into the trap, so the increment is stored there. It is taken after the checks, so
  // a hit that does not charge touches no key.
  std::int64_t& n = trap->charges[chargeKey];
  if (n >= kMaxFinalTrapCharges) return std::nullopt;
  ++n;
  return status(*trap);
}

FinalTrapStatusEvent FinalTrapCharges::status(const FinalTrapState& trap) {
  return FinalTrapStatusEvent{trap.ownerActorId, true, trap.topCharges(), trap.remainingSeconds};
}

}  // namespace quill::sim
