/*
 * Decides from the world state whether an attack may happen, what it spends and which weapon it is
 * really made with. The peaceful-ground rules all rest on one test of the tile an actor stands on,
 * and reach is measured in tiles before a clear line is asked for. Payment comes in pairs, a check
 * that changes nothing and a consume step that tests again before it takes anything. The intent
 * resolver rebuilds an incoming attack from the attacker's equipment, keeping a client's claim
 * only in a few listed cases. The classes hold no state of their own; changes go into the actor's
 * record.
 */
#include "sim/combat/attack_rules.h"

#include <algorithm>

#include "imports/creature_balance.h"
#include "imports/damage_element.h"
#include "imports/item_balance.h"
#include "imports/spell_balance.h"
#include "sim/combat/death_consequences.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/stalk_focus_state.h"
#include "sim/core/numbers.h"
#include "sim/items/unique_item_rules.h"
#include "sim/party/reputation.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/protocol/messages_items.h"
#include "sim/spells/spell_access.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kAmmoSlot = 6;
// Every search of the hands follows this order, so slot 1 wins when both hold a fitting weapon.
constexpr std::int64_t kHandSlots[] = {1, 3};

// Null covers an empty slot, an item without a definition and a held item that is no weapon, so
// callers need a single test.
const ItemBalanceEntry* attackWeaponIn(const HeadlessActor& a, std::int64_t slot) {
  const auto it = a.equipment.find(slot);
  if (it == a.equipment.end()) return nullptr;
  const ItemBalanceEntry* def = ItemBalanceData::entryFor(it->second.itemClassId);
  return def != nullptr && def->kind == ItemKind::weapon ? def : nullptr;
}

// Both parts count: a weapon of the wand family that costs no mana is not treated as a wand, and
// the resolver goes on to judge it as a ranged or melee weapon.
bool isWand(const ItemBalanceEntry& def) {
  return def.weaponFamily == "wand" && def.manaPerShot > 0;
}

// Filled by position, so the order here has to follow the field order of InventoryEntrySnapshot.
InventoryEntrySnapshot snapshotOf(const HeadlessInventoryEntry& e) {
  return InventoryEntrySnapshot{e.itemInstanceId, e.itemClassId,          e.count,
                                e.enhanceLevel,   e.materialTier,         e.wearRemainingSeconds,
                                e.attackElement,  e.appliedShardClassIds, e.boundPlayerName,
                                e.craft};
}

// A stealth spell's cooldown starts when the stealth ends, and is the same
// cooldown a cast would start: cut by the skills and the gear.
void startSpellCooldown(HeadlessActor& a, std::int64_t spellId) {
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(spellId);
  if (entry == nullptr) return;
  // The multiplier is applied to the catalog value before the spell's own skill changes: a 20 s
  // cooldown with a multiplier of 0.72 goes in as 14.4 s.
  const double seconds = SkillSpellMods::cooldownSeconds(
      spellId, loadoutFor(a).get(), entry->cooldownSeconds * AttackRules::spellCooldownMultiplier(a));
  // A cooldown of zero leaves no entry behind.
  if (!(seconds > 0)) return;
  double& left = a.spellCooldowns[spellId];
  // A longer cooldown that is already running is not cut short.
  left = std::max(left, seconds);
}

// Tells of the end of a stealth in the form of an accepted cast. It reads the remaining cooldown
// from the actor, so startSpellCooldown has to run first or the event would show the old value.
SimEvent stealthEndedEvent(const HeadlessActor& a, std::int64_t spellId, const char* buffKind) {
  SpellCastEvent e;
  e.actorId = a.id;
  e.spellId = spellId;
  e.accepted = true;
  e.mana = a.mana;
  e.maxMana = a.maxMana;
  e.hp = a.hp;
  e.maxHp = a.maxHp;
  e.floorId = a.floorId;
  e.buffKind = buffKind;
  const double* cd = a.spellCooldowns.get(spellId);
  e.cooldownRemainingSeconds = cd == nullptr ? 0 : *cd;
  return SimEvent(std::move(e));
}

}  // namespace

// ---- Hostility.

bool NonPvpAuthority::isActorProtected(const HeadlessDungeonState& world, const HeadlessActor* r) {
  // A missing actor counts as unprotected. Callers for whom that matters check for existence
  // themselves.
  if (r == nullptr) return false;
  // Stairs are exempt even where the ground around them is peaceful, so this comes before the tile
  // test.
  if (world.isStairTile(r->floorId, r->tileX(), r->tileY())) return false;
  return world.isNonPvpTile(r->floorId, r->tileX(), r->tileY());
}

bool NonPvpAuthority::mayBeStruckFromPeacefulGround(const HeadlessMonsterSnapshot& monster) {
  // Which creatures are dolls is the catalog's word, so a town's own doll
  // needs no code.
  return CreatureBalanceData::isTrainingDummy(monster.creatureId);
}

// Used for the victim as well as the attacker, since it only asks about the ground under the
// actor. An unknown id gives true.
bool NonPvpAuthority::actorCanInitiateHostileAction(const HeadlessDungeonState& world, const std::string& actorId) {
  return !isActorProtected(world, world.actorState(actorId));
}

bool NonPvpAuthority::safeGroundForbidsBlowAtMonster(const HeadlessDungeonState& world, const std::string& attackerId,
                                                     std::int64_t entityId) {
  const HeadlessMonsterSnapshot* m = world.monster(entityId);
  // False means "not forbidden by the ground", not "allowed": a missing monster or attacker is
  // left for other checks to refuse.
  if (m == nullptr || world.actorState(attackerId) == nullptr || mayBeStruckFromPeacefulGround(*m)) return false;
  return !actorCanInitiateHostileAction(world, attackerId);
}

bool NonPvpAuthority::safeGroundForbidsBlowAtPlayer(const HeadlessDungeonState& world, const std::string& attackerId,
                                                    const std::string& targetId) {
  if (world.actorState(attackerId) == nullptr || world.actorState(targetId) == nullptr) return false;
  return !actorCanInitiateHostileAction(world, attackerId) || !actorCanInitiateHostileAction(world, targetId);
}

bool NonPvpAuthority::actorVsActorHostileAllowed(const std::string& attackerId, bool attackerPvp,
                                                 const std::string& targetId, const HeadlessDungeonState& world,
                                                 bool ignorePeacefulProtection) {
  // This holds even with ignorePeacefulProtection set; that flag lifts only the reputation check
  // below.
  if (!actorCanInitiateHostileAction(world, attackerId) || !actorCanInitiateHostileAction(world, targetId)) {
    return false;
  }
  if (!ignorePeacefulProtection && ReputationAuthority::protectsFromOpenWorldPvp(world, targetId)) return false;
  // Only the attacker's PvP setting is asked for; the target's plays no part. Striking oneself is
  // refused.
  return attackerId != targetId && attackerPvp;
}

// A summon is judged as if its owner were struck: the owner's ground and reputation decide, not
// the tile the summon stands on. Summons without an owner, and the attacker's own, give false.
bool NonPvpAuthority::actorVsOwnedSummonAllowed(const std::string& attackerId,
                                                const std::optional<std::string>& ownerId,
                                                const HeadlessDungeonState& world) {
  if (!ownerId || *ownerId == attackerId) return false;
  const HeadlessActor* attacker = world.actorState(attackerId);
  const HeadlessActor* owner = world.actorState(*ownerId);
  if (attacker == nullptr || owner == nullptr || attacker->floorId != owner->floorId) return false;
  return actorVsActorHostileAllowed(attackerId, attacker->pvpEnabled, *ownerId, world);
}

// Looks the actor up again by id, so the world's record decides rather than the one passed in.
bool NonPvpAuthority::monsterVsActorHostileAllowed(const HeadlessActor& record, const HeadlessDungeonState& world) {
  return actorCanInitiateHostileAction(world, record.id);
}

// ---- Reach.

bool AttackRules::isMeleeKind(std::string_view kind) noexcept {
  return kind == "melee" || kind == "melee_left" || kind == "melee_right";
}

// A wand is not counted here, although it has the same reach as other kinds that are not melee.
bool AttackRules::isDistanceAttack(std::string_view kind) noexcept {
  return kind == "ranged" || kind == "bow";
}

std::int64_t AttackRules::authoritativeReachTiles(std::string_view kind) noexcept {
  return isMeleeKind(kind) ? kMeleeReachTiles : kOtherReachTiles;
}

std::int64_t AttackRules::weaponReachTiles(std::string_view kind) noexcept {
  return isMeleeKind(kind) ? 1 : 10;
}

// For a bolt shooter a range of 1 or less counts as none given: (1, true) gives 10, (5, true)
// gives 5 and (0, false) gives 1.
std::int64_t AttackRules::weaponStrikeRangeTiles(std::int64_t recordRange, bool shootsBolts) noexcept {
  if (shootsBolts && recordRange <= 1) return weaponReachTiles("wand");
  return std::max<std::int64_t>(1, recordRange);
}

// Takes both x values first and then both y values, unlike reachAllowed; since all four are
// doubles, a mix-up still compiles. Positions are divided by 16 to get tiles, so x 32 against x 96
// is tile 2 against tile 6, a distance of 4.
std::int64_t AttackRules::chebDistanceTiles(double ax, double bx, double ay, double by) noexcept {
  const std::int64_t dx = saturatingSub(saturatingInt(ax / 16.0), saturatingInt(bx / 16.0));
  const std::int64_t dy = saturatingSub(saturatingInt(ay / 16.0), saturatingInt(by / 16.0));
  // Negating the lowest 64-bit value would overflow, hence the saturating subtraction.
  const auto abs = [](std::int64_t v) { return v < 0 ? saturatingSub(0, v) : v; };
  return std::max(abs(dx), abs(dy));
}

bool AttackRules::reachAllowed(const HeadlessDungeonState* world, std::int64_t floorA, double ax, double ay,
                               std::int64_t floorB, double bx, double by, std::string_view kind) {
  // Coordinates on different floors are not comparable, so this precedes the distance.
  if (floorA != floorB) return false;
  if (chebDistanceTiles(ax, bx, ay, by) > authoritativeReachTiles(kind)) return false;
  // Without a world there are no walls to test, and floor and distance alone decide.
  if (world == nullptr) return true;
  return world->projectileLineClear(floorA, saturatingInt(ax / 16.0), saturatingInt(ay / 16.0),
                                    saturatingInt(bx / 16.0), saturatingInt(by / 16.0));
}

// ---- Ammunition and wand mana.

bool AttackRules::rangedAttackRequiresAmmo(std::string_view kind, const AttackPayment& p,
                                           const HeadlessDungeonState* world) noexcept {
  // A follow-up, or a shot already paid for by a rune or spell, costs nothing. The null test is
  // part of the contract: consumeRangedAmmo dereferences world once this returns true.
  return kind == "ranged" && world != nullptr && !p.fromPaidSpell && !p.fromPaidRune && !p.followUp;
}

// Looks only at the stock, not at whether the attack needs any; rangedAttackRequiresAmmo answers
// that.
bool AttackRules::hasRangedAmmo(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return false;
  const auto it = a->equipment.find(kAmmoSlot);
  return it != a->equipment.end() && it->second.count >= 1;
}

// An empty result means nothing was taken, be it because the shot was free or because there was no
// ammunition. A caller who must tell the two apart has to ask before calling.
std::optional<SimEvent> AttackRules::consumeRangedAmmo(const std::string& actorId, std::string_view kind,
                                                       const AttackPayment& p, HeadlessDungeonState* world) {
  if (!rangedAttackRequiresAmmo(kind, p, world)) return std::nullopt;
  HeadlessActor* a = world->actorState(actorId);
  if (a == nullptr) return std::nullopt;
  const auto it = a->equipment.find(kAmmoSlot);
  if (it == a->equipment.end() || it->second.count <= 0) return std::nullopt;
  // The last piece removes the whole entry, so this never leaves an item with count 0 in the slot.
  // The iterator is invalid after the erase.
  if (it->second.count == 1) {
    a->equipment.erase(it);
  } else {
    --it->second.count;
  }
  // Built after the change, so it shows the new count or the emptied slot.
  return equipmentChangedEvent(*a);
}

bool AttackRules::wandAttackRequiresMana(std::string_view kind, const AttackPayment& p,
                                         const HeadlessDungeonState* world) noexcept {
  return kind == "wand" && world != nullptr && !p.fromPaidSpell && !p.fromPaidRune && !p.followUp;
}

// A returned cost is always above zero, because isWand demands it; no wand in either hand gives an
// empty result.
std::optional<std::int64_t> AttackRules::equippedWandManaPerShot(const HeadlessDungeonState& world,
                                                                 const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return std::nullopt;
  for (const std::int64_t slot : kHandSlots) {
    const ItemBalanceEntry* def = attackWeaponIn(*a, slot);
    if (def != nullptr && isWand(*def)) return def->manaPerShot;
  }
  return std::nullopt;
}

bool AttackRules::hasWandMana(const HeadlessDungeonState& world, const std::string& actorId) {
  const auto cost = equippedWandManaPerShot(world, actorId);
  const HeadlessActor* a = world.actorState(actorId);
  // Mana equal to the cost is enough: 5 mana pays for a shot of 5.
  return cost && a != nullptr && a->mana >= *cost;
}

std::optional<SimEvent> AttackRules::consumeWandMana(const std::string& actorId, std::string_view kind,
                                                     const AttackPayment& p, HeadlessDungeonState* world) {
  if (!wandAttackRequiresMana(kind, p, world)) return std::nullopt;
  const auto cost = equippedWandManaPerShot(*world, actorId);
  HeadlessActor* a = world->actorState(actorId);
  // Checked here again rather than trusting an earlier hasWandMana, so the subtraction cannot push
  // mana below zero.
  if (!cost || a == nullptr || a->mana < *cost) return std::nullopt;
  a->mana -= *cost;
  ActorHealedEvent e;
  e.actorId = a->id;
  e.sourceActorId = a->id;
  e.hp = a->hp;
  e.maxHp = a->maxHp;
  e.mana = a->mana;
  e.maxMana = a->maxMana;
  return SimEvent(std::move(e));
}

// ---- Stealth.

double AttackRules::spellCooldownMultiplier(const HeadlessActor& a) {
  // The two cuts multiply instead of adding up: 20 % from skills and 10 % from gear give 0.8 x 0.9
  // = 0.72, not 0.70. The clamp keeps the skill factor between 0 and 1.
  const double skillCut = std::clamp(loadoutFor(a)->passiveSpellCooldownReductionPercent(), 0.0, 100.0);
  const double gearCut = UniqueItemRules::cooldownReductionPercentForActor(a);
  return (1.0 - skillCut / 100.0) * (1.0 - gearCut / 100.0);
}

// Both stealths can end in one call, giving up to two events. For each, the state ends first, then
// the cooldown starts, and the event comes last because it reports that cooldown. keepStalk spares
// the stalk alone.
std::vector<SimEvent> AttackRules::breakStealth(HeadlessActor& r, bool keepStalk) {
  std::vector<SimEvent> events;
  if (r.stalk && !keepStalk) {
    // The focus built up lingers: the blow that ends the stalk still gets it.
    endStalkFocus(r, r.hp < 1);
    startSpellCooldown(r, 9033);
    events.push_back(stealthEndedEvent(r, 9033, "stalk"));
  }
  if (r.nightDashSeconds > 0) {
    // Cleared at once, so a second call finds nothing to end and raises no second event.
    r.nightDashSeconds = 0;
    // The three seconds of shadow step go only to an actor still alive; the cooldown below starts
    // either way.
    if (r.hp > 0) r.shadowStepSeconds = 3.0;
    startSpellCooldown(r, 9032);
    events.push_back(stealthEndedEvent(r, 9032, "night_dash"));
  }
  return events;
}

std::vector<SimEvent> AttackRules::breakAttackerStealth(HeadlessActor& r) {
  // A stalker with the skill that melds into the shadows keeps the stalk
  // when it strikes; the night dash ends whatever the skills.
  return breakStealth(r, SkillSpellMods::attacksKeepStealth(loadoutFor(r).get()));
}

// Copies the whole bag and all gear even when only one count changed.
SimEvent AttackRules::equipmentChangedEvent(const HeadlessActor& a) {
  EquipmentChangedEvent e;
  e.actorId = a.id;
  for (const HeadlessInventoryEntry& entry : a.inventory) e.inventory.push_back(snapshotOf(entry));
  for (const auto& [slot, entry] : a.equipment) e.equipment.insert_or_assign(slot, snapshotOf(entry));
  return SimEvent(std::move(e));
}

// ---- Intent resolution.

std::string AttackIntentResolver::authoritativeAttackKind(const std::string& actorId, std::string_view claimed,
                                                          const HeadlessDungeonState* world, bool trust) {
  // Runes and spells cannot be told from equipment, so they pass only for a trusted caller.
  // Untrusted claims of either kind fall through and are judged by the weapon.
  if (trust && (claimed == "rune" || claimed == "spell")) return std::string(claimed);
  const bool clientKind = claimed == "melee" || claimed == "melee_left" || claimed == "melee_right" ||
                          claimed == "ranged" || claimed == "wand";
  // With no world to check against, a known client kind is taken at its word and anything else
  // becomes melee.
  if (world == nullptr) return clientKind ? std::string(claimed) : "melee";
  const HeadlessActor* a = world->actorState(actorId);
  if (a == nullptr) return "melee";
  const ItemBalanceEntry* weapon = nullptr;
  // The first weapon found settles the kind; the other hand is not looked at after that.
  for (const std::int64_t slot : kHandSlots) {
    if ((weapon = attackWeaponIn(*a, slot)) != nullptr) break;
  }
  if (weapon == nullptr) return "melee";
  if (isWand(*weapon)) return "wand";
  if (weapon->usesAmmo) return "ranged";
  // The one place where the claim counts against a known weapon: it picks the hand of a melee
  // blow. A claim of "ranged" with a sword in hand ends as "melee".
  if (claimed == "melee_left" || claimed == "melee_right") return std::string(claimed);
  return "melee";
}

std::optional<std::string> AttackIntentResolver::authoritativeWeaponFamily(const std::string& actorId,
                                                                           const HeadlessDungeonState* world) {
  if (world == nullptr) return std::nullopt;
  const HeadlessActor* a = world->actorState(actorId);
  if (a == nullptr) return std::nullopt;
  for (const std::int64_t slot : kHandSlots) {
    if (const ItemBalanceEntry* def = attackWeaponIn(*a, slot)) return def->weaponFamily;
  }
  return std::nullopt;
}

std::string AttackIntentResolver::authoritativeWeaponElement(const std::string& actorId, std::string_view kind,
                                                             std::string_view claimed, bool trust,
                                                             const HeadlessDungeonState* world) {
  // A trusted rune brings its own element, so the claim is kept as it is.
  if (trust && kind == "rune") return std::string(claimed);
  // Of the remaining kinds only a wand can carry an element. Trusted spells do not get here from
  // the resolve methods, which send them to authoritativeSpellElement.
  if (kind != "wand" || world == nullptr) return "physical";
  const HeadlessActor* a = world->actorState(actorId);
  if (a == nullptr) return "physical";
  for (const std::int64_t slot : kHandSlots) {
    const ItemBalanceEntry* def = attackWeaponIn(*a, slot);
    if (def == nullptr || !isWand(*def)) continue;
    // The slot is known to be filled, since attackWeaponIn found a weapon in it.
    const HeadlessInventoryEntry& entry = a->equipment.at(slot);
    // An element set on this particular item takes precedence over the one in its definition.
    const std::optional<std::string>& name = entry.attackElement ? entry.attackElement : def->attackElement;
    const DamageElement element = damageElementFromName(name ? std::optional<std::string_view>(*name) : std::nullopt);
    // A wand that comes out as physical does not end the search, so an elemental wand in the other
    // hand can still decide.
    if (element != DamageElement::physical) return std::string(damageElementName(element));
  }
  return "physical";
}

std::string AttackIntentResolver::authoritativeSpellElement(std::optional<std::int64_t> spellId) {
  if (!spellId) return "physical";
  return std::string(SpellAccess::elementForSpellId(*spellId));
}

AttackActorIntent AttackIntentResolver::resolveAttackActor(const AttackActorIntent& in,
                                                           const HeadlessDungeonState* world, bool trust) {
  AttackActorIntent out;
  out.actorId = in.actorId;
  out.targetActorId = in.targetActorId;
  // The kind has to be settled first, because the element is chosen by the resolved kind and not
  // by the claimed one.
  out.attackKind = authoritativeAttackKind(in.actorId, in.attackKind, world, trust);
  out.element = trust && out.attackKind == "spell"
                    ? authoritativeSpellElement(in.spellId)
                    : authoritativeWeaponElement(in.actorId, out.attackKind, in.element, trust, world);
  // From an untrusted caller the spell id is dropped and stays unset.
  if (trust) out.spellId = in.spellId;
  // Whatever penetration the intent brought in is discarded.
  out.armorPenetration = 0;
  out.weaponFamily = authoritativeWeaponFamily(in.actorId, world);
  return out;
}

// Follows the same steps as resolveAttackActor with a monster as target, so a change to one
// normally belongs in both. The result starts out fresh: an intent field not copied here keeps its
// default value.
AttackEntityIntent AttackIntentResolver::resolveAttackEntity(const AttackEntityIntent& in,
                                                             const HeadlessDungeonState* world, bool trust) {
  AttackEntityIntent out;
  out.actorId = in.actorId;
  out.entityId = in.entityId;
  out.attackKind = authoritativeAttackKind(in.actorId, in.attackKind, world, trust);
  out.element = trust && out.attackKind == "spell"
                    ? authoritativeSpellElement(in.spellId)
                    : authoritativeWeaponElement(in.actorId, out.attackKind, in.element, trust, world);
  if (trust) out.spellId = in.spellId;
  out.armorPenetration = 0;
  out.weaponFamily = authoritativeWeaponFamily(in.actorId, world);
  return out;
}

}  // namespace quill::sim
