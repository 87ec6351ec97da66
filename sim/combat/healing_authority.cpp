/*
 * Handles drinking a healing item and holds healing arithmetic for other effects. A drink passes
 * the refusals, rolls both amounts, searches the bag, heals and only then pays: the item and the
 * cooldown are charged once the actor proved to be short of health or mana that the item restores.
 * Every refusal returns an empty list. The functions after it work from their arguments alone.
 */
#include "sim/combat/healing_authority.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/forge/forge_pvp_rite_combat.h"
#include "sim/party/arena_authority.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Healing items are refused on this floor even when the actor has no active match.
constexpr std::int64_t kArenaFloorId = 103;
// A drink may come this much before the cooldown ends, to absorb jitter and
// the fixed step.
constexpr double kLatencyToleranceSeconds = 0.15;

// An entry the actor may drink: unbound, or bound to this character's name.
bool ownedByBinding(const HeadlessInventoryEntry& e, const HeadlessActor& a) {
  return !e.boundPlayerName || e.boundPlayerName->empty() || *e.boundPlayerName == a.name;
}

}  // namespace

std::int64_t HealingAuthority::_roll(Random& rng, std::int64_t fixed, std::optional<std::int64_t> min,
                                     std::optional<std::int64_t> max) {
  // Without both ends, or with a minimum not below the maximum, the fixed amount is used and no
  // random number is drawn. A range of 20 to 30 passes 11 to nextInt, counting both ends.
  if (min && max && *min < *max) return saturatingAdd(*min, rng.nextInt(saturatingAdd(saturatingSub(*max, *min), 1)));
  return fixed;
}

std::vector<SimEvent> HealingAuthority::applyUseHealingItem(const UseHealingItemIntent& intent,
                                                            HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || a->hp <= 0 || a->floorId == kArenaFloorId ||
      ArenaAuthority::activeMatchFor(world, a->id) != nullptr) {
    return {};
  }
  // With the item ready at 10.0, a request at 9.9 passes and one at 9.8 does not.
  if (world.elapsedSeconds + kLatencyToleranceSeconds < a->healingItemReadyAtSeconds) return {};
  const ItemBalanceEntry* def = ItemBalanceData::entryFor(intent.itemClassId);
  if (def == nullptr || def->kind != ItemKind::healing) return {};

  // The world's own source: a potion's roll replays with the world's seed.
  Random& rng = world.random();
  // Health is rolled before mana, and both before the bag is searched, so even a drink refused
  // later may have advanced the world's source. Moving a roll changes the replay.
  std::int64_t hpAmount = std::max<std::int64_t>(0, _roll(rng, def->healHp, def->healHpMin, def->healHpMax));
  if (def->healHpPercentOfMax > 0 && a->maxHp > 0) {
    // Multiplying before dividing loses less to the integer cut: 15 percent of 250 is 3750 / 100,
    // which adds 37.
    hpAmount = saturatingAdd(hpAmount, saturatingMul(def->healHpPercentOfMax, a->maxHp) / 100);
  }
  std::int64_t manaAmount = std::max<std::int64_t>(0, _roll(rng, def->healMana, def->healManaMin, def->healManaMax));
  if (def->healManaPercentOfMax > 0 && a->maxMana > 0) {
    manaAmount = saturatingAdd(manaAmount, saturatingMul(def->healManaPercentOfMax, a->maxMana) / 100);
  }
  if (hpAmount <= 0 && manaAmount <= 0) return {};

  const auto entry = std::find_if(a->inventory.begin(), a->inventory.end(), [&](const HeadlessInventoryEntry& e) {
    return e.itemClassId == intent.itemClassId && e.count > 0 && ownedByBinding(e, *a);
  });
  if (entry == a->inventory.end()) return {};

  // The skills' healing effectiveness raises both parts; the health part is
  // healing received (the warrior's missing-health bonus, the wearer's
  // bonuses, a wither), the mana part only meets the regeneration cut.
  const auto loadout = loadoutFor(*a);
  bool applied = false;
  if (hpAmount > 0 && a->hp < a->maxHp) {
    std::int64_t heal =
        ActorVitals::scaleIncomingHeal(*a, SkillSpellMods::healingEffectiveness(hpAmount, loadout.get()));
    heal = ActorVitals::scaleActorHealingReceivedBonuses(*a, heal, ForgePvpRiteCombat::witherPercentFor(world, a->id));
    a->hp = std::clamp<std::int64_t>(saturatingAdd(a->hp, heal), 0, a->maxHp);
    // Set by being below the maximum, not by the size of the heal, so a heal cut to 0 still uses
    // up the item.
    applied = true;
  }
  if (manaAmount > 0 && a->mana < a->maxMana) {
    const std::int64_t gain =
        ForgePvpRiteCombat::cutHealing(world, a->id, SkillSpellMods::healingEffectiveness(manaAmount, loadout.get()));
    a->mana = std::clamp<std::int64_t>(saturatingAdd(a->mana, gain), 0, a->maxMana);
    applied = true;
  }
  if (!applied) return {};
  // The entry is an iterator into the bag, so nothing between the search and this line may add or
  // remove items, and it must not be used after the erase.
  if (--entry->count <= 0) a->inventory.erase(entry);
  a->healingItemReadyAtSeconds = world.elapsedSeconds + kCooldownSeconds;

  ActorHealedEvent healed;
  healed.actorId = a->id;
  healed.hp = a->hp;
  healed.maxHp = a->maxHp;
  healed.mana = a->mana;
  healed.maxMana = a->maxMana;
  healed.itemClassId = intent.itemClassId;
  // The bag as the drink left it: a client that holds a copy of the world
  // counts its potions from the bag it was last told.
  return {SimEvent(std::move(healed)), AttackRules::equipmentChangedEvent(*a)};
}

std::int64_t earthScaledHealAmount(std::int64_t amount, double earthProficiency) {
  if (amount <= 0) return 0;
  const std::int64_t points = nearestInt(earthProficiency);
  // The lookup answers with the same points whatever element is asked. It holds only a pointer to
  // a local, so it must not outlive this call.
  const ProficiencyLookup same{&points,
                               [](const void* c, DamageElement) { return *static_cast<const std::int64_t*>(c); }};
  return CombatMath::applyOutgoingDamage(amount, DamageElement::earth, same, 0);
}

std::int64_t breathOfForestTickHeal(double earthProficiency, std::int64_t globalHealBase,
                                    std::int64_t globalHealPerLevel, std::optional<std::int64_t> spellHealBase,
                                    std::optional<std::int64_t> spellHealPerLevel, std::int64_t level) {
  const std::int64_t base = spellHealBase.value_or(globalHealBase);
  const std::int64_t perLevel = spellHealPerLevel.value_or(globalHealPerLevel);
  // Base 10 and 3 per level give 22 at level 4, before the earth scaling. Either spell value can
  // replace its global one alone.
  return earthScaledHealAmount(saturatingAdd(base, saturatingMul(level, perLevel)), earthProficiency);
}

bool isSelfLeechHeal(const std::string& actorId, std::optional<std::int64_t> itemClassId,
                     const std::optional<std::string>& sourceActorId, std::optional<std::int64_t> spellId) {
  if (!sourceActorId || *sourceActorId != actorId) return false;
  if (itemClassId && *itemClassId != 0) return false;
  // A heal without a spell id counts as leech by itself; with one, only the listed ids do. An id
  // of 0 is read like an absent one, as for the item above.
  if (!spellId || *spellId == 0) return true;
  static constexpr std::int64_t kDrainingSpells[] = {9010, 9060, 9045, 9056};
  return std::find(std::begin(kDrainingSpells), std::end(kDrainingSpells), *spellId) != std::end(kDrainingSpells);
}

double missingHpBonusPercent(std::int64_t hp, std::int64_t maxHp, double maxBonusPercent, double fullBonusAtHpRatio) {
  if (!(maxBonusPercent > 0) || maxHp <= 0 || hp >= maxHp) return 0;
  const double ratio = static_cast<double>(hp) / static_cast<double>(maxHp);
  // This return also covers a fullBonusAtHpRatio of 1, which would make the division below divide
  // by zero.
  if (ratio <= fullBonusAtHpRatio) return maxBonusPercent;
  // With 60 of 100 health, a 30 percent maximum and the full bonus at 0.2, this gives 30 * 0.4 /
  // 0.8 = 15.
  return maxBonusPercent * std::clamp((1.0 - ratio) / (1.0 - fullBonusAtHpRatio), 0.0, 1.0);
}

}  // namespace quill::sim
