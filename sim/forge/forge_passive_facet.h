#pragma once
// The facets of a unique ability: one aspect of it (attack speed, a last
// stand, a kindle ...) that a rite recipe may project on its own. A facet
// knows when an ability carries it, which values it keeps and the line that
// describes it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/items/unique_weapon_ability.h"

namespace quill::sim {

// X(member, key), in declaration order.
#define QUILL_FORGE_PASSIVE_FACETS(X)               \
  X(attackSpeed, "attackSpeed")                     \
  X(lifeSteal, "lifeSteal")                         \
  X(damageDealt, "damageDealt")                     \
  X(damageReceived, "damageReceived")               \
  X(spellDamage, "spellDamage")                     \
  X(cooldownReduction, "cooldownReduction")         \
  X(healingReceived, "healingReceived")             \
  X(healingDone, "healingDone")                     \
  X(thorns, "thorns")                               \
  X(manaDrain, "manaDrain")                         \
  X(crowdControlReduction, "crowdControlReduction") \
  X(groundSlam, "groundSlam")                       \
  X(bleed, "bleed")                                 \
  X(momentum, "momentum")                           \
  X(voidMark, "voidMark")                           \
  X(cleave, "cleave")                               \
  X(overcharge, "overcharge")                       \
  X(kindle, "kindle")                               \
  X(deadeye, "deadeye")                             \
  X(echo, "echo")                                   \
  X(lastStand, "lastStand")                         \
  X(rebirth, "rebirth")                             \
  X(summonPower, "summonPower")                     \
  X(summonKillHeal, "summonKillHeal")               \
  X(sharedFate, "sharedFate")                       \
  X(staticCharge, "static")                         \
  X(execute, "execute")                             \
  X(killHeal, "killHeal")                           \
  X(shockwave, "shockwave")                         \
  X(ricochet, "ricochet")                           \
  X(frostbite, "frostbite")                         \
  X(thunderclap, "thunderclap")

class ForgePassiveFacet {
 public:
  enum class Member {
#define QUILL_ENUM(member, key) member,
    QUILL_FORGE_PASSIVE_FACETS(QUILL_ENUM)
#undef QUILL_ENUM
  };

  constexpr explicit ForgePassiveFacet(Member member) noexcept : _member(member) {}

  [[nodiscard]] Member member() const noexcept {
    return _member;
  }
  [[nodiscard]] std::string_view key() const noexcept;
  // Exact, case-sensitive; none for none or any other text.
  [[nodiscard]] static std::optional<ForgePassiveFacet> byKey(std::optional<std::string_view> key) noexcept;
  [[nodiscard]] static std::vector<ForgePassiveFacet> facetsOf(const UniqueWeaponAbility& ability);
  [[nodiscard]] bool presentIn(const UniqueWeaponAbility& ability) const noexcept;
  // A fresh ability holding only this facet's values, with its own line.
  [[nodiscard]] std::optional<UniqueWeaponAbility> project(const UniqueWeaponAbility& source) const;
  [[nodiscard]] std::vector<std::string> linesFor(const UniqueWeaponAbility& ability) const;

  // The number texts of the lines.
  [[nodiscard]] static std::string number(double x);
  [[nodiscard]] static std::string signedNumber(double x);
  [[nodiscard]] static std::string seconds(double x);
  [[nodiscard]] static std::string duration(double x);
  [[nodiscard]] static std::string ordinal(std::int64_t k);

  bool operator==(const ForgePassiveFacet&) const = default;

 private:
  Member _member;
};

}  // namespace quill::sim
