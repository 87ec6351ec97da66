/*
 * Declares the families once, as a macro list from which the enum, the count and the table of
 * labels and caps are expanded, so the three can't drift apart. PassiveFamilies measures an
 * ability in a family and combines a list of them; RiteCategories groups the families into three
 * kinds, each with a text for the gear it goes with. The methods are static and work on their
 * arguments alone. To add a family, extend the list, then give it a formula in signedStrength and,
 * unless it is offensive, a case in ofFamily.
 */
#pragma once
// Passive families: which properties of a unique or rite ability express one
// kind of benefit, how strong an ability is in it, and how several equipped
// abilities combine (they add up to a cap, or only the strongest counts).
// Every "how much of X does this player have from uniques and rites" goes
// through here.
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/items/unique_weapon_ability.h"

namespace quill::sim {

// X(value, label, cap); a cap of 0 means exclusive (only the strongest counts).
#define QUILL_PASSIVE_FAMILIES(X)                         \
  X(attackSpeed, "Attack Speed", 200)                     \
  X(lifeSteal, "Life Steal", 50)                          \
  X(damageDealt, "Damage", kUncapped)                     \
  X(damageReduction, "Damage Reduction", 60)              \
  X(spellDamage, "Spell Damage", kUncapped)               \
  X(cooldownReduction, "Cooldown Reduction", 50)          \
  X(healingReceived, "Healing Received", kUncapped)       \
  X(healingDone, "Healing Done", kUncapped)               \
  X(thorns, "Thorns", 100)                                \
  X(manaDrain, "Mana Drain", 50)                          \
  X(crowdControlReduction, "Crowd Control Reduction", 75) \
  X(movementSpeed, "Movement Speed", kUncapped)           \
  X(groundSlamDamage, "Ground Slam Damage", kUncapped)    \
  X(bleed, "Bleed", kUncapped)                            \
  X(elementalResistance, "Elemental Resistance", 30)      \
  X(maxHp, "Max HP", 200)                                 \
  X(maxMana, "Max Mana", 200)                             \
  X(hpRegenSpeed, "HP Regen Speed", 200)                  \
  X(manaRegenSpeed, "Mana Regen Speed", 200)              \
  X(regenCut, "Healing Cut", 75)                          \
  X(momentum, "Momentum", 0)                              \
  X(voidMark, "Void Mark", 0)                             \
  X(cleave, "Cleave", 0)                                  \
  X(overcharge, "Overcharge", 0)                          \
  X(kindle, "Kindle", 0)                                  \
  X(deadeye, "Deadeye", 0)                                \
  X(echo, "Echo", 0)                                      \
  X(lastStand, "Last Stand", 0)                           \
  X(rebirth, "Rebirth", 0)                                \
  X(packLeader, "Pack Leader", 0)                         \
  X(summonKillHeal, "Summon Kill Heal", 0)                \
  X(sharedFate, "Shared Fate", 0)                         \
  X(staticCharge, "Static", 0)                            \
  X(execute, "Execute", 0)                                \
  X(killHeal, "Kill Heal", 0)                             \
  X(shockwave, "Shockwave", 0)                            \
  X(ricochet, "Ricochet", 0)                              \
  X(frostbite, "Frostbite", 0)                            \
  X(thunderclap, "Thunderclap", 0)                        \
  X(leechSigilDrain, "Leech Sigil Drain", 0)              \
  X(leechSigilShield, "Leech Sigil Shield", 0)            \
  X(wither, "Withering", 0)                               \
  X(duelist, "Duelist's Oath", 0)                         \
  X(manaBurn, "Mana Burn", 0)                             \
  X(spellMirror, "Spell Mirror", 0)                       \
  X(soulbind, "Soulbind", 0)                              \
  X(unbreakable, "Unbreakable", 0)                        \
  X(vengeance, "Vengeance", 0)                            \
  X(might, "Might", 0)                                    \
  X(conduit, "Conduit", 0)                                \
  X(ward, "Ward", 0)                                      \
  X(well, "Well", 0)                                      \
  X(deathWard, "Death Ward", 0)                           \
  X(soulAnchor, "Soul Anchor", 0)                         \
  X(bulwark, "Bulwark", 0)                                \
  X(block, "Block", 0)                                    \
  X(manaGuard, "Mana Guard", 0)                           \
  X(manaRebound, "Mana Rebound", 0)                       \
  X(colossus, "Colossus", 0)                              \
  X(tempering, "Tempering", 0)

// Only the names are used in this expansion, so kUncapped needn't be declared in the header. The
// enumerators count up from 0 without gaps, which lets them index the table and lets familiesOf
// loop over them. The list order also matters to RiteCategories::ofAbility.
enum class PassiveFamily {
#define QUILL_ENUM(value, label, cap) value,
  QUILL_PASSIVE_FAMILIES(QUILL_ENUM)
#undef QUILL_ENUM
};

// Each list entry expands to +1, so the count follows the list by itself.
inline constexpr std::size_t kPassiveFamilyCount = 0
#define QUILL_COUNT(value, label, cap) +1
    QUILL_PASSIVE_FAMILIES(QUILL_COUNT)
#undef QUILL_COUNT
    ;

// Each ability falls into at most one of these, even when it has families of several kinds.
enum class RiteCategory { offensive, defensive, utility };

using AbilityList = std::vector<std::shared_ptr<const UniqueWeaponAbility>>;

// Lists passed in may hold null entries, which are skipped. The family argument must be one of the
// listed enumerators.
class PassiveFamilies {
 public:
  [[nodiscard]] static std::string_view label(PassiveFamily family) noexcept;
  // The cap of a stacking family; none for an exclusive one (infinity for
  // a stacking family without a limit).
  [[nodiscard]] static std::optional<double> cap(PassiveFamily family) noexcept;
  // May be negative: an ability that raises damage taken by 20 percent has -20 in damageReduction.
  // Effects that also need a duration, cooldown or hit count give 0 when that part is missing, as
  // with a ward that has no refill time.
  [[nodiscard]] static double signedStrength(const UniqueWeaponAbility& ability, PassiveFamily family) noexcept;
  // The signed strength when above 0, else 0 (NaN counts 0).
  [[nodiscard]] static double strength(const UniqueWeaponAbility& ability, PassiveFamily family) noexcept;
  // Positive strengths summed to the cap (or the strongest for an exclusive
  // family), plus every negative strength in full.
  [[nodiscard]] static double inForce(const AbilityList& abilities, PassiveFamily family) noexcept;
  // Leaves out the cap and all penalties, unlike inForce: life steal of 60 and -10 gives 60 here
  // but 40 there.
  [[nodiscard]] static double strongest(const AbilityList& abilities, PassiveFamily family) noexcept;
  // Null when no ability has a strength above 0; the earlier one wins a tie. The pointer is
  // borrowed from the list's shared records, so something must keep the chosen record alive while
  // it is used.
  [[nodiscard]] static const UniqueWeaponAbility* strongestAbility(const AbilityList& abilities,
                                                                   PassiveFamily family) noexcept;
  // Families with a strength above 0, in list order; a pure penalty doesn't count as having the
  // family.
  [[nodiscard]] static std::vector<PassiveFamily> familiesOf(const UniqueWeaponAbility& ability);
  // True only if the ability has at least one family and each one it has is exclusive.
  [[nodiscard]] static bool isExclusive(const UniqueWeaponAbility& ability);
  // Appends the exclusive mark to the text or returns it unchanged.
  [[nodiscard]] static std::string tagged(const std::string& text, const UniqueWeaponAbility& ability);
  // Names the exclusive families of the ability; none when all its families stack.
  [[nodiscard]] static std::optional<std::string> stackingNote(const UniqueWeaponAbility& ability);
  [[nodiscard]] static std::optional<std::string> requirementNote(const UniqueWeaponAbility& ability);
};

class RiteCategories {
 public:
  // Families without a case of their own count as offensive.
  [[nodiscard]] static RiteCategory ofFamily(PassiveFamily family) noexcept;
  // None for an ability without a positive strength, for example one that carries only penalties.
  [[nodiscard]] static std::optional<RiteCategory> ofAbility(const UniqueWeaponAbility& ability);
  [[nodiscard]] static std::string_view label(RiteCategory category) noexcept;
  [[nodiscard]] static std::string_view gear(RiteCategory category) noexcept;
};

}  // namespace quill::sim
