#pragma once
// The one part of the final trap that combat reaches: while a player's trap
// lies, its ranged hits and paid spell hits mark what they struck.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/protocol/messages_status.h"

namespace quill::sim {

struct FinalTrapState;
struct SpellWorldState;

class FinalTrapCharges {
 public:
  // Ranged hits and paid spell hits charge, the trap's own hits never.
  [[nodiscard]] static bool isChargingHit(std::string_view attackKind, bool fromPaidSpell,
                                          std::optional<std::int64_t> spellId) noexcept;
  // One more charge on the victim's key of the attacker's own trap, and the
  // trap's status; none without a trap, for a hit that does not charge or a
  // victim already at the limit.
  [[nodiscard]] static std::optional<FinalTrapStatusEvent> registerHit(SpellWorldState& spells,
                                                                       std::string_view attackKind,
                                                                       const std::string& attackerId,
                                                                       bool fromPaidSpell,
                                                                       std::optional<std::int64_t> spellId,
                                                                       const std::string& chargeKey);
  [[nodiscard]] static FinalTrapStatusEvent status(const FinalTrapState& trap);
  // The charge keys: "actor:" + actor id, "monster:" + entity id.
  [[nodiscard]] static std::string actorKey(const std::string& actorId) { return "actor:" + actorId; }
  [[nodiscard]] static std::string monsterKey(std::int64_t entityId) { return "monster:" + std::to_string(entityId); }
};

}  // namespace quill::sim
