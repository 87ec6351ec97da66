#pragma once
// What a client may not decide about its own hits: the element, the armour
// penetration, the spell and the weapon family of an attack, and the element
// of a rune, are the simulation's to set. The server passes every attack and
// rune intent that a client sends through these before the combat rules see
// it; intents that the simulation builds itself never pass here.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class CombatIntentAuthority {
 public:
  // The attack kinds a client's own hits may carry; "spell" and "rune" are the
  // simulation's.
  static constexpr std::array<std::string_view, 5> kClientAttackKinds = {"melee", "melee_left", "melee_right", "ranged",
                                                                         "wand"};

  [[nodiscard]] static AttackEntityIntent sanitizeClientAttackEntity(const AttackEntityIntent& intent);
  [[nodiscard]] static AttackActorIntent sanitizeClientAttackActor(const AttackActorIntent& intent);
  [[nodiscard]] static UseRuneIntent sanitizeClientUseRune(const UseRuneIntent& intent);

  // A client's attack that the world answered with nothing landed nothing:
  // the miss its attacker is to be told of. None for any other intent, and
  // for an attack the world answered at all.
  [[nodiscard]] static std::optional<AttackMissedEvent> missOf(const SimIntent& intent,
                                                               const std::vector<SimEvent>& answer);

  // The kind itself when a client may use it, else "melee".
  [[nodiscard]] static std::string_view clientAttackKind(std::string_view claimed) noexcept;
};

}  // namespace quill::sim
