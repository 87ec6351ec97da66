/*
 * Keeps the catalog of abilities by item class and answers what an actor's gear and skills add up
 * to. A lookup first takes in the ability pack if its revision has changed, then reads the shared
 * map. For an actor, equippedAbilities gathers the skill, item and rite abilities into one list,
 * and PassiveFamilies either combines them (inForce) or picks the strongest (bestAbilityForActor).
 * Methods that return the parts of one effect all start from that same strongest ability, so its
 * chance, damage and hit count belong together. The list is built anew on each query, so changes
 * of gear show at once.
 */
#include "sim/items/unique_item_rules.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "imports/item_balance.h"
#include "imports/unique_ability_import.h"
#include "sim/items/item_bindings.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

using Catalog = std::unordered_map<std::int64_t, std::shared_ptr<const UniqueWeaponAbility>>;

// Process-wide state, filled from the pack and by registerAbility alike; a later write for the
// same item class replaces the earlier one.
struct CatalogState {
  Catalog abilities;
  // The pack document's revision last taken in; 0 before any.
  std::uint64_t packRevision = 0;
};

// Built on first use, which avoids any dependence on the order in which static objects of other
// source files are set up. Code that fills the map uses this rather than catalog(), which would
// start a pack load.
CatalogState& state() {
  static CatalogState c;
  return c;
}

// Atomic so that the resolver can be swapped while other threads look up rites; the map itself has
// no lock here.
std::atomic<UniqueAbilityCatalog::RiteResolver> g_riteResolver{nullptr};

// The abilities, with the pack's rows taken in once per loaded document: the
// catalog bootstrap loads and checks the file, so a row here never throws.
Catalog& catalog() {
  CatalogState& s = state();
  const std::uint64_t revision = UniqueAbilityImport::revision();
  if (revision != s.packRevision) {
    // Noted before the load, so a document that fails is not read again on each lookup.
    s.packRevision = revision;
    if (const auto doc = UniqueAbilityImport::document()) {
      try {
        UniqueAbilityCatalog::loadFromDecoded(*doc);
      } catch (const std::invalid_argument&) {
        // The import rejects such rows first; a document built another way
        // keeps the rows read before the bad one.
      }
    }
  }
  return s.abilities;
}

// Absent, null and non-finite values read as 0, which the families treat as no effect. Any other
// type throws, and that ends loadFromDecoded at that row.
double number(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return 0;
  if (!it->is_number()) throw std::invalid_argument(std::string("unique ability \"") + key + "\" must be a number");
  const double v = it->get<double>();
  return std::isfinite(v) ? v : 0;
}

// The order matters: abilities join the list in this order, and the first of two equally strong
// ones is picked.
constexpr std::int64_t kAbilitySlots[] = {1, 3, 4, 5, 0};
constexpr std::int64_t kArmourSlots[] = {2, 8, 9, 10};

// Crafted rites take the place of the item's own ability: an entry with two rites adds up to two
// abilities and nothing for its item class. Ids without an ability are skipped, so the list gets
// no null entries from here.
void addEntry(AbilityList& out, const HeadlessInventoryEntry& entry) {
  if (entry.craft && !entry.craft->passives.empty()) {
    for (const std::int64_t passive : entry.craft->passives) {
      if (auto a = UniqueAbilityCatalog::riteAbilityFor(passive)) out.push_back(std::move(a));
    }
    return;
  }
  if (auto a = UniqueAbilityCatalog::abilityFor(entry.itemClassId)) out.push_back(std::move(a));
}

}  // namespace

// The shared pointer keeps the record alive for its holder even if the catalog entry is replaced
// or cleared later. Null when the class has no ability.
std::shared_ptr<const UniqueWeaponAbility> UniqueAbilityCatalog::abilityFor(std::int64_t itemClassId) {
  const auto it = catalog().find(itemClassId);
  return it == catalog().end() ? nullptr : it->second;
}

void UniqueAbilityCatalog::setRiteResolver(RiteResolver resolver) noexcept {
  // The release store pairs with the acquire load in riteAbilityFor, so a thread that sees the new
  // resolver also sees what was set up before it was installed.
  g_riteResolver.store(resolver, std::memory_order_release);
}

// The resolver goes first; when there is none, or it returns null, the id is looked up in the
// catalog as if it were an item class id.
std::shared_ptr<const UniqueWeaponAbility> UniqueAbilityCatalog::riteAbilityFor(std::int64_t riteRecipeId) {
  if (const RiteResolver resolver = g_riteResolver.load(std::memory_order_acquire)) {
    if (auto a = resolver(riteRecipeId)) return a;
  }
  return abilityFor(riteRecipeId);
}

void UniqueAbilityCatalog::registerAbility(std::int64_t itemClassId, UniqueWeaponAbility ability) {
  // Puts in a new record instead of changing the old one, so abilities already handed out stay as
  // they were.
  state().abilities.insert_or_assign(itemClassId, std::make_shared<const UniqueWeaponAbility>(std::move(ability)));
}

// Adds to the catalog without emptying it, so rows missing from a new document stay from before.
// Rows without an integer itemClassId are skipped, while a wrongly typed number throws and leaves
// the earlier rows registered.
void UniqueAbilityCatalog::loadFromDecoded(const nlohmann::ordered_json& document) {
  if (!document.is_object()) return;
  const auto list = document.find("abilities");
  if (list == document.end() || !list->is_array()) return;
  for (const auto& row : *list) {
    if (!row.is_object() || !row.contains("itemClassId") || !row["itemClassId"].is_number_integer()) continue;
    UniqueWeaponAbility a;
// The field name doubles as the JSON key, so renaming a field in the ability list also changes the
// key read here.
#define QUILL_READ(name) a.name = number(row, #name);
    QUILL_UNIQUE_ABILITY_NUMBERS(QUILL_READ)
#undef QUILL_READ
    if (row.contains("label") && row["label"].is_string()) a.label = row["label"].get<std::string>();
    if (row.contains("element") && row["element"].is_string()) a.element = row["element"].get<std::string>();
    if (row.contains("groundSlamBonusElement") && row["groundSlamBonusElement"].is_string()) {
      a.groundSlamBonusElement = row["groundSlamBonusElement"].get<std::string>();
    }
    if (row.contains("soulbind") && row["soulbind"].is_boolean()) a.soulbind = row["soulbind"].get<bool>();
    registerAbility(row["itemClassId"].get<std::int64_t>(), std::move(a));
  }
}

void UniqueAbilityCatalog::clear() {
  // The pack's rows come back at the next lookup.
  state().abilities.clear();
  // Back at 0, any loaded pack revision other than 0 counts as new again.
  state().packRevision = 0;
}

std::string UniqueItemRules::accountKey(const HeadlessActor& actor) {
  return bindingAccountKey(actor);
}

// The order is skills, then the ability slots, then armour, and it settles ties between equal
// strengths. The entries are never null, which lets the methods below dereference them without a
// check.
AbilityList UniqueItemRules::equippedAbilities(const HeadlessActor& actor, bool includeSkills) {
  AbilityList out;
  if (includeSkills) {
    if (const auto loadout = SkillTrees::loadout(actor.hunterClassId, actor.skillPoints)) {
      for (const auto& a : loadout->abilities()) {
        if (a) out.push_back(a);
      }
    }
  }
  for (const std::int64_t slot : kAbilitySlots) {
    const auto it = actor.equipment.find(slot);
    if (it != actor.equipment.end()) addEntry(out, it->second);
  }
  // Armour carries abilities only through the rites crafted into it.
  for (const std::int64_t slot : kArmourSlots) {
    const auto it = actor.equipment.find(slot);
    // Uncrafted armour is passed over, so an ability registered for its item class isn't applied.
    if (it == actor.equipment.end() || !it->second.craft) continue;
    for (const std::int64_t passive : it->second.craft->passives) {
      if (auto a = UniqueAbilityCatalog::riteAbilityFor(passive)) out.push_back(std::move(a));
    }
  }
  return out;
}

double UniqueItemRules::inForce(const HeadlessActor& actor, PassiveFamily family) {
  // Actors without gear or skills are the common case on the hot path.
  if (actor.equipment.empty() && !actor.hunterClassId) return 0;
  return PassiveFamilies::inForce(equippedAbilities(actor), family);
}

// Gives the notice only when some ability cleaves and none of the worn classes is a melee weapon.
// Ids without a balance entry don't count as melee, so an empty list of worn classes gives the
// notice too.
std::optional<std::string> UniqueItemRules::cleaveInactiveNotice(const AbilityList& abilities,
                                                                 const std::vector<std::int64_t>& wornClassIds) {
  const bool cleaves = std::any_of(abilities.begin(), abilities.end(),
                                   [](const auto& a) { return a != nullptr && a->cleaveDamagePercent > 0; });
  if (!cleaves) return std::nullopt;
  // A melee weapon is one that neither shoots ammunition nor casts as a wand:
  // the blows a cleave follows.
  const bool melee = std::any_of(wornClassIds.begin(), wornClassIds.end(), [](std::int64_t id) {
    const ItemBalanceEntry* e = ItemBalanceData::entryFor(id);
    return e != nullptr && e->kind == ItemKind::weapon && !e->usesAmmo && e->weaponFamily != "wand" &&
           e->manaPerShot < 1;
  });
  if (melee) return std::nullopt;
  return std::string("Cleave is inactive: equip a melee weapon");
}

double UniqueItemRules::cooldownReductionPercentForActor(const HeadlessActor& actor) {
  // The family's cap already holds the top at 50, so the lower bound is what matters here:
  // penalties can't turn the reduction into longer cooldowns.
  return std::clamp(inForce(actor, PassiveFamily::cooldownReduction), 0.0, 50.0);
}

double UniqueItemRules::summonPowerPercentForActor(const HeadlessActor& actor) {
  const double packLeader = std::max(0.0, inForce(actor, PassiveFamily::packLeader));
  const auto loadout = SkillTrees::loadout(
      actor.hunterClassId ? std::optional<std::string_view>(*actor.hunterClassId) : std::nullopt, actor.skillPoints);
  return packLeader + loadout->sum(SkillStat::summonPowerPercent);
}

// Healing is only ever raised: a bonus of 0 or less returns the amount unchanged. With 25 percent,
// 100 becomes 125; with 50 percent, 3 becomes 4.5 and rounds to 5.
std::int64_t UniqueItemRules::scaleHealingDoneForActor(std::int64_t amount, const HeadlessActor& actor) {
  if (amount <= 0) return amount;
  const double done = inForce(actor, PassiveFamily::healingDone);
  if (!(done > 0)) return amount;
  const double scaled = std::round(static_cast<double>(amount) * (1.0 + done / 100.0));
  // The limit lies just under the largest 64-bit integer, because casting a double beyond that
  // range is undefined behaviour.
  return scaled >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(scaled);
}

// Takes the highest raw value of one field, with no family, cap or sum involved. It starts at 0,
// so negative values don't show, and a NaN loses the comparison and is passed over.
double UniqueItemRules::maxAbilityValueForActor(const HeadlessActor& actor, double UniqueWeaponAbility::*property) {
  if (actor.equipment.empty() && !actor.hunterClassId) return 0;
  double best = 0;
  for (const auto& a : equippedAbilities(actor)) best = std::max(best, (*a).*property);
  return best;
}

// Returns a borrowed pointer to the ability with the highest strength, or null when none is above
// 0. The effect methods further down read their separate numbers from it, rather than mixing the
// best chance of one item with the best damage of another.
const UniqueWeaponAbility* UniqueItemRules::bestAbilityForActor(const HeadlessActor& actor, PassiveFamily family) {
  if (actor.equipment.empty() && !actor.hunterClassId) return nullptr;
  // The abilities are shared records that outlive the list.
  const AbilityList list = equippedAbilities(actor);
  const UniqueWeaponAbility* best = PassiveFamilies::strongestAbility(list, family);
  for (const auto& a : list) {
    if (a.get() == best) return a.get();
  }
  return nullptr;
}

double UniqueItemRules::crowdControlReductionPercentForActor(const HeadlessActor& actor) {
  return std::clamp(inForce(actor, PassiveFamily::crowdControlReduction), 0.0, 75.0);
}

double UniqueItemRules::crowdControlProtectionBonusSecondsForActor(const HeadlessActor& actor) {
  return std::max(0.0, inForce(actor, PassiveFamily::unbreakable));
}

// The percent is held to 75, so at least a quarter of the time remains: 4 seconds at 50 percent
// gives 2, at 90 percent gives 1. A percent of 0 or less changes nothing.
double UniqueItemRules::reduceCrowdControlSeconds(double seconds, double percent) noexcept {
  if (!(seconds > 0) || !(percent > 0)) return seconds;
  return seconds * (100.0 - std::clamp(percent, 0.0, 75.0)) / 100.0;
}

double UniqueItemRules::damageDealtPercentForActor(const HeadlessActor& actor) {
  return inForce(actor, PassiveFamily::damageDealt);
}

// Negative means less damage taken. Reductions of 40 and 40 are capped at 60, a penalty of 20
// leaves 40, and the result is -40.
double UniqueItemRules::damageReceivedPercentForActor(const HeadlessActor& actor) {
  // The reduction family holds the negated damage taken.
  return -inForce(actor, PassiveFamily::damageReduction);
}

// Damage below 1 passes through, so a blow of 0 stays 0, while a real blow never drops below 1
// however large the penalty.
std::int64_t UniqueItemRules::scaleDamageDealtForActor(std::int64_t damage, const HeadlessActor& actor) {
  const double p = damageDealtPercentForActor(actor);
  if (damage < 1 || p == 0) return damage;
  const double scaled = std::round(static_cast<double>(damage) * (1.0 + p / 100.0));
  return std::max<std::int64_t>(
      1, scaled >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(scaled));
}

std::int64_t UniqueItemRules::scaleDamageReceivedForActor(std::int64_t damage, const HeadlessActor& actor) {
  const double p = damageReceivedPercentForActor(actor);
  if (damage < 1 || p == 0) return damage;
  // With -40 percent, 50 becomes 30; 1 becomes 0.6 and rounds back to 1.
  const double scaled = std::round(static_cast<double>(damage) * (1.0 + p / 100.0));
  return std::max<std::int64_t>(
      1, scaled >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(scaled));
}

double UniqueItemRules::spellDamagePercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::spellDamage);
}
double UniqueItemRules::lifeStealPercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::lifeSteal);
}
double UniqueItemRules::manaDrainPercentForActor(const HeadlessActor& a) {
  // The sigil part is added outside the mana drain cap, so a Necromancer at the cap of 50 with a
  // sigil of 10 gets 60. For other classes it counts 0.
  const double sigil = a.hunterClassId == "necromancer" ? inForce(a, PassiveFamily::leechSigilDrain) : 0.0;
  return inForce(a, PassiveFamily::manaDrain) + sigil;
}
double UniqueItemRules::thornsPercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::thorns);
}
double UniqueItemRules::attackSpeedPercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::attackSpeed);
}
double UniqueItemRules::killHealPercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::killHeal);
}
double UniqueItemRules::movementSpeedPercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::movementSpeed);
}
double UniqueItemRules::maxHpPercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::maxHp);
}
double UniqueItemRules::maxManaPercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::maxMana);
}
double UniqueItemRules::healingReceivedPercentForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::healingReceived);
}

// Adds three sources from one list: the highest damageToManaBonusPercent, the strongest sigil
// shield and the strongest mana guard. Own bonuses of 10 and 15 with a mana guard of 20 give 35.
double UniqueItemRules::damageToManaBonusPercentForActor(const HeadlessActor& actor) {
  if (actor.equipment.empty() && !actor.hunterClassId) return 0;
  const AbilityList list = equippedAbilities(actor);
  // The leech sigils' shield works for Necromancers only; mana guard for all.
  const double sigil =
      actor.hunterClassId == "necromancer" ? PassiveFamilies::inForce(list, PassiveFamily::leechSigilShield) : 0.0;
  double own = 0;
  for (const auto& a : list) own = std::max(own, a->damageToManaBonusPercent);
  return own + sigil + PassiveFamilies::inForce(list, PassiveFamily::manaGuard);
}

double UniqueItemRules::soulAnchorStrengthForActor(const HeadlessActor& a) {
  return inForce(a, PassiveFamily::soulAnchor);
}

// The lowest limit wins: 5 and 3 give 3. Fractions are cut, so 3.7 counts as 3, and 0 means that
// no ability sets a limit of at least 1.
std::int64_t UniqueItemRules::deathLevelCapForActor(const HeadlessActor& actor) {
  if (actor.equipment.empty() && !actor.hunterClassId) return 0;
  std::int64_t cap = 0;
  for (const auto& a : equippedAbilities(actor)) {
    if (!(a->deathWardMaxLevels >= 1)) continue;
    const auto levels = static_cast<std::int64_t>(a->deathWardMaxLevels);
    if (cap == 0 || levels < cap) cap = levels;
  }
  return cap;
}

namespace {

// Cuts to a whole count; negative, NaN and infinite values give 0. The bound of 1e9 keeps the cast
// within range.
std::int64_t whole(double v) {
  return std::isfinite(v) && v > 0 ? static_cast<std::int64_t>(std::min(v, 1e9)) : 0;
}

double positive(double v) {
  return std::isfinite(v) && v > 0 ? v : 0;
}

}  // namespace

double UniqueItemRules::voidMarkDetonationPercentForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::voidMark);
  return best == nullptr ? 0 : positive(best->voidMarkDetonationPercent);
}

std::int64_t UniqueItemRules::voidMarkMarksForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::voidMark);
  if (best == nullptr) return 0;
  const std::int64_t marks = whole(best->voidMarkEveryHits);
  // An ability with a detonation but no usable hit count needs 5 marks, matching the strength
  // formula; 0 is kept for actors without the effect.
  return marks < 1 ? 5 : marks;
}

double UniqueItemRules::cleaveDamagePercentForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::cleave);
  return best == nullptr ? 0 : positive(best->cleaveDamagePercent);
}

// Can be 0 although the actor has overcharge, when the chosen ability only raises shot damage.
std::int64_t UniqueItemRules::wandChainTargetsForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::overcharge);
  return best == nullptr ? 0 : whole(best->wandChainTargets);
}

std::optional<UniqueItemRules::ChainProc> UniqueItemRules::ricochetForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::ricochet);
  // A strength above 0 isn't enough, because it is a product of raw values: 0.5 targets at 40
  // percent scores 20, yet cuts to 0 whole targets and gives no proc.
  if (best == nullptr || whole(best->ricochetTargets) < 1 || !(positive(best->ricochetDamagePercent) > 0)) {
    return std::nullopt;
  }
  return ChainProc{best->ricochetDamagePercent, whole(best->ricochetTargets)};
}

// Damage and a hit count of at least 1 are required; chain targets may be 0. The ability is picked
// by damage over all targets per hit: 60 percent with 1 chain target every 4 hits scores 30 and
// beats 100 percent without a chain every 5 hits, at 20.
std::optional<UniqueItemRules::ThunderclapProc> UniqueItemRules::thunderclapForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::thunderclap);
  if (best == nullptr || !(positive(best->thunderclapDamagePercent) > 0) || whole(best->thunderclapEveryHits) < 1) {
    return std::nullopt;
  }
  return ThunderclapProc{best->thunderclapDamagePercent, whole(best->thunderclapEveryHits),
                         whole(best->thunderclapChainTargets)};
}

std::int64_t UniqueItemRules::staticChainTargetsForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::staticCharge);
  return best == nullptr ? 0 : whole(best->staticChainTargets);
}

// The recharge time has no part in choosing the ability, which goes by targets times damage, so a
// slower item can win.
double UniqueItemRules::staticRechargeSecondsForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::staticCharge);
  return best == nullptr ? 0 : positive(best->staticRechargeSeconds);
}

double UniqueItemRules::staticDamagePercentForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::staticCharge);
  return best == nullptr ? 0 : positive(best->staticDamagePercent);
}

// The ability is chosen by chance times damage: 20 percent for 50 (1000) beats 50 percent for 10
// (500), so the chance returned may not be the highest worn.
double UniqueItemRules::echoChancePercentForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::echo);
  return best == nullptr ? 0 : positive(best->echoChancePercent);
}

double UniqueItemRules::echoDamagePercentForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::echo);
  return best == nullptr ? 0 : positive(best->echoDamagePercent);
}

double UniqueItemRules::momentumDamagePercentPerStackForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::momentum);
  return best == nullptr ? 0 : positive(best->momentumDamagePercentPerStack);
}

// Belongs to the ability with the most burn per hit: 30 percent every 3 hits (10) beats 40 percent
// every 5 (8).
std::int64_t UniqueItemRules::kindleEveryHitsForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::kindle);
  return best == nullptr ? 0 : whole(best->kindleEveryHits);
}

double UniqueItemRules::kindleBurnPercentForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::kindle);
  return best == nullptr ? 0 : positive(best->kindleBurnPercent);
}

// The strongest ability is the one with the most freeze time per hit. If its hit count is below 1
// once cut to a whole number, there is no proc, and a weaker ability isn't tried instead.
std::optional<UniqueItemRules::EveryNthProc> UniqueItemRules::frostbiteForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::frostbite);
  if (best == nullptr || whole(best->frostbiteEveryHits) < 1 || !(positive(best->frostbiteFreezeSeconds) > 0)) {
    return std::nullopt;
  }
  return EveryNthProc{whole(best->frostbiteEveryHits), best->frostbiteFreezeSeconds};
}

std::optional<UniqueItemRules::EveryNthProc> UniqueItemRules::shockwaveForActor(const HeadlessActor& a) {
  const UniqueWeaponAbility* best = bestAbilityForActor(a, PassiveFamily::shockwave);
  if (best == nullptr || whole(best->shockwaveEveryHits) < 1 || !(positive(best->shockwaveStunSeconds) > 0)) {
    return std::nullopt;
  }
  return EveryNthProc{whole(best->shockwaveEveryHits), best->shockwaveStunSeconds};
}

}  // namespace quill::sim
