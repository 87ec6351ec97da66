#pragma once
// The self buffs whose running state is one flag on the actor. Casting one of
// them again while it runs switches it off, so the cast gate and the bots'
// spell choice both need the same answer.
#include <cstdint>

#include "sim/world/headless_actor.h"

namespace quill::sim {

// The flag that tells whether the spell's buff runs; none for other spells.
[[nodiscard]] inline const bool* selfBuffFlag(const HeadlessActor& a, std::int64_t spellId) {
  switch (spellId) {
    case 9031:
      return &a.magicShieldActive;
    case 9033:
      return &a.stalk;
    case 9038:
      return &a.denyDeathActive;
    case 9040:
      return &a.perseveranceEnabled;
    case 9041:
      return &a.stoneSkinActive;
    case 9042:
      return &a.lifeStealBuffActive;
    case 9054:
      return &a.doubleHitArmed;
    default:
      return nullptr;
  }
}

[[nodiscard]] inline bool selfBuffFlagUp(const HeadlessActor& a, std::int64_t spellId) {
  const bool* flag = selfBuffFlag(a, spellId);
  return flag != nullptr && *flag;
}

[[nodiscard]] inline bool isSelfBuffSpell(std::int64_t spellId) {
  // Which spells have a flag does not hang on the actor asked about.
  static const HeadlessActor anyone("", 0, 0, 0);
  return selfBuffFlag(anyone, spellId) != nullptr;
}

}  // namespace quill::sim
