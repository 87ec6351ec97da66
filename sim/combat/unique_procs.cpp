/*
 * Turns a landed hit into its extra effects: more damage around or beyond the victim, bleeding,
 * burning, freezes, stuns and momentum. The usual path gathers candidates on a floor, picks
 * victims by radius or by chain, and sends them through _hitProcTargets, which splits into a
 * monster and a player branch and sums damage and events. Counters, charges and marks live in the
 * world's uniqueAccessoryProcs, keyed by actor or target. Counter changes are queued on the world
 * as status events, while damage events are returned to the caller. tick ages or drops what the
 * hits left behind.
 */
#include "sim/combat/unique_procs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "sim/combat/actor_status.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/death_consequences.h"
#include "sim/combat/dot_starts.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/core/numbers.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/core/random.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/world_ports.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kVoidMarkRadiusTiles = 2;
constexpr std::int64_t kWandChainHopTiles = 3;
constexpr std::int64_t kRicochetHopTiles = 4;
constexpr std::int64_t kThunderclapHopTiles = 3;
constexpr std::int64_t kStaticChainHopTiles = 3;
// Four ticks over four seconds match the interval of 1.0 second passed where the burn is started;
// the three numbers have to change together.
constexpr double kKindleSeconds = 4.0;
constexpr std::int64_t kKindleTicks = 4;

void appendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

void appendHits(ProcHits& into, ProcHits from) {
  // Saturates, so a sum of very large hits stays at the limit and does not wrap to a negative
  // total.
  into.total = saturatingAdd(into.total, from.total);
  appendAll(into.events, std::move(from.events));
}

std::int64_t cheb(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  // The larger of the two axis distances, so a diagonal step counts as one tile: from (0, 0) to
  // (2, 1) is 2.
  return std::max(std::llabs(ax - bx), std::llabs(ay - by));
}

std::int64_t tileOf(double pixel) {
  // A tile is 16 pixels wide, so pixel 32 lies on tile 2.
  return saturatingInt(pixel / 16.0);
}

// Victims within `radius` of a tile, in candidate order.
std::vector<UniqueProcTarget> within(const std::vector<UniqueProcTarget>& candidates, std::int64_t x, std::int64_t y,
                                     std::int64_t radius, const UniqueProcTarget* except) {
  std::vector<UniqueProcTarget> out;
  for (const UniqueProcTarget& c : candidates) {
    // Compared by key and not by address, because the excluded target is usually a separate copy
    // of the one in the list.
    if (except != nullptr && c.key() == except->key()) continue;
    if (cheb(c.tileX, c.tileY, x, y) <= radius) out.push_back(c);
  }
  return out;
}

bool contains(const std::vector<UniqueProcTarget>& list, const UniqueProcTarget& t) {
  const std::string key = t.key();
  return std::any_of(list.begin(), list.end(), [&](const UniqueProcTarget& c) { return c.key() == key; });
}

// The candidate list of one proc operation, built at most once.
class LazyCandidates {
 public:
  // Holds references to its arguments, so it must not outlive the call that made it. Several procs
  // of one hit share the list, and a hit that sets off none of them never pays for the floor scan.
  LazyCandidates(HeadlessDungeonState& world, CombatAuthorityPorts& ports, const HeadlessActor& attacker,
                 std::int64_t floorId)
      : _world(world), _ports(ports), _attacker(attacker), _floorId(floorId) {}
  const std::vector<UniqueProcTarget>& get() {
    // The optional tells a list not yet built from one that came out empty, so an empty floor is
    // not scanned again. The list is not refreshed after a proc kills somebody; the hit functions
    // check each victim again for that reason.
    if (!_list) _list = UniqueProcs::_procCandidates(_world, _ports, _attacker, _floorId);
    return *_list;
  }

 private:
  HeadlessDungeonState& _world;
  CombatAuthorityPorts& _ports;
  const HeadlessActor& _attacker;
  std::int64_t _floorId;
  std::optional<std::vector<UniqueProcTarget>> _list;
};

}  // namespace

// ---- Targets.

UniqueProcTarget UniqueProcTarget::monster(const HeadlessMonsterSnapshot& m) {
  // The tile is taken once, here. A target that moves later keeps this position for every radius
  // and hop measured from it.
  return UniqueProcTarget{m.entityId, std::nullopt, tileOf(m.x), tileOf(m.y)};
}

UniqueProcTarget UniqueProcTarget::actor(const HeadlessActor& a) {
  return UniqueProcTarget{std::nullopt, a.id, tileOf(a.x), tileOf(a.y)};
}

std::string UniqueProcTarget::key() const {
  // The entity id wins when it is set. The prefixes keep monster 12 and a player whose id is 12
  // apart in the shared tables.
  return entityId ? uniqueMonsterTargetKey(*entityId) : uniqueActorTargetKey(actorId.value_or(""));
}

EntitySnapshotEvent entitySnapshotAtRest(const HeadlessMonsterSnapshot& m) {
  EntitySnapshotEvent e = HeadlessDungeonState::_entitySnapshotEvent(m);
  // Clears everything that describes a step in progress, so the snapshot places the monster where
  // it stands without starting or continuing a move.
  e.moving = false;
  e.fromX.reset();
  e.fromY.reset();
  e.speed = 0;
  e.motionSequence = 0;
  return e;
}

// ---- Rite stacks.

std::string_view RiteStacks::key(RiteStack rite) noexcept {
  switch (rite) {
// The list macro expands to one case per rite, and the same list feeds label and tryParse, so a
// rite added there reaches all three. The empty string after the switch answers a value outside
// the list.
#define QUILL_CASE(value, wire, label) \
  case RiteStack::value:               \
    return wire;
    QUILL_RITE_STACKS(QUILL_CASE)
#undef QUILL_CASE
  }
  return "";
}

std::string_view RiteStacks::label(RiteStack rite) noexcept {
  switch (rite) {
#define QUILL_CASE(value, wire, text) \
  case RiteStack::value:              \
    return text;
    QUILL_RITE_STACKS(QUILL_CASE)
#undef QUILL_CASE
  }
  return "";
}

std::optional<RiteStack> RiteStacks::tryParse(std::string_view k) noexcept {
#define QUILL_PARSE(value, wire, label) \
  if (k == wire) return RiteStack::value;
  // Matches the wire key exactly, the text that key returns and not the label; an unknown key
  // gives nothing.
  QUILL_RITE_STACKS(QUILL_PARSE)
#undef QUILL_PARSE
  return std::nullopt;
}

void RiteStacks::notify(HeadlessDungeonState& world, const std::string& actorId, RiteStack rite, std::int64_t stacks,
                        std::int64_t maxStacks, double value, double remainingSeconds) {
  // Queued on the world and not returned, so a function that answers only a bool or a number can
  // still report a counter.
  world.pendingUniqueProcEvents.emplace_back(
      RiteStackStatusEvent{actorId, std::string(key(rite)), stacks, maxStacks, value, remainingSeconds});
}

// ---- Candidates, chains and secondary hits.

bool UniqueProcs::_actorProcEligible(const HeadlessDungeonState& world, const HeadlessActor& attacker,
                                     const HeadlessActor& c) {
  // The cheap tests on the two actors come first; the party list and the PvP rules are asked only
  // for a living, ready player on the attacker's floor.
  if (c.id == attacker.id || c.hp < 1 || !c.ready || c.floorId != attacker.floorId) return false;
  const std::vector<std::string> party = world.ports().partyMemberIdsFor(world, attacker.id);
  // Party members are left out even where the PvP rules would allow the hit, so a chain or a blast
  // does not strike the attacker's own group.
  if (std::find(party.begin(), party.end(), c.id) != party.end()) return false;
  return NonPvpAuthority::actorVsActorHostileAllowed(attacker.id, attacker.pvpEnabled, c.id, world);
}

std::vector<UniqueProcTarget> UniqueProcs::_procCandidates(HeadlessDungeonState& world, CombatAuthorityPorts& ports,
                                                           const HeadlessActor& attacker, std::int64_t floorId) {
  std::vector<UniqueProcTarget> out;
  for (const HeadlessMonsterSnapshot* m : ports.monstersOnFloor(floorId)) {
    // Every friendly monster is skipped, whoever owns it, so these procs do not pick summons as
    // extra victims.
    if (m != nullptr && m->alive && m->hp > 0 && !m->isFriendly()) out.push_back(UniqueProcTarget::monster(*m));
  }
  world.actors.forEach([&](const std::string&, const std::unique_ptr<HeadlessActor>& a) {
    // The eligibility test also requires the attacker's own floor. If floorId is a different
    // floor, the list therefore holds monsters only.
    if (a->floorId == floorId && _actorProcEligible(world, attacker, *a)) out.push_back(UniqueProcTarget::actor(*a));
  });
  return out;
}

std::vector<UniqueProcTarget> UniqueProcs::_chainFrom(const std::vector<UniqueProcTarget>& candidates,
                                                      std::int64_t count, std::int64_t hopTiles,
                                                      const UniqueProcTarget& origin,
                                                      const HeadlessDungeonState* lineWorld, std::int64_t lineFloor) {
  std::vector<UniqueProcTarget> chosen;
  // The origin counts as visited, so a chain never returns to the victim that started it, nor to
  // one it has already struck.
  std::vector<std::string> visited{origin.key()};
  std::int64_t hx = origin.tileX, hy = origin.tileY;
  // Nearer first; at equal distance monsters before players, then the lower
  // entity id, then the actor id that sorts first.
  const auto before = [&](const UniqueProcTarget& a, std::int64_t da, const UniqueProcTarget& b, std::int64_t db) {
    // A total order over the candidates: the victims do not depend on the order of the list. With
    // monsters 7 and 9 both two tiles away, 7 is taken; a player one tile away comes before both.
    if (da != db) return da < db;
    if (a.entityId.has_value() != b.entityId.has_value()) return a.entityId.has_value();
    if (a.entityId) return *a.entityId < *b.entityId;
    return a.actorId.value_or("") < b.actorId.value_or("");
  };
  // Each round takes the best candidate within hopTiles of the last victim, not of the origin.
  // With a reach of 3 and candidates 3 and 6 tiles away in a straight line, the first hop takes
  // the one at 3 and the second, now 3 tiles off, the one at 6.
  while (static_cast<std::int64_t>(chosen.size()) < count) {
    const UniqueProcTarget* best = nullptr;
    std::int64_t bestD = 0;
    for (const UniqueProcTarget& c : candidates) {
      const std::string key = c.key();
      if (std::find(visited.begin(), visited.end(), key) != visited.end()) continue;
      const std::int64_t d = cheb(c.tileX, c.tileY, hx, hy);
      if (d > hopTiles) continue;
      // Ranked before the line is traced, so the costlier line check runs only for a candidate
      // that would replace the current best.
      if (best != nullptr && !before(c, d, *best, bestD)) continue;
      // A magic wall on either end or anything solid between stops the hop.
      if (lineWorld != nullptr &&
          (lineWorld->magicWallAt(lineFloor, hx, hy) || lineWorld->magicWallAt(lineFloor, c.tileX, c.tileY) ||
           !lineWorld->projectileLineClear(lineFloor, hx, hy, c.tileX, c.tileY))) {
        // A blocked candidate is not marked as visited, so a later hop may still reach it from
        // another tile.
        continue;
      }
      {
        best = &c;
        bestD = d;
      }
    }
    // Nobody in reach ends the chain early; the result may hold fewer than count victims, or none.
    if (best == nullptr) break;
    chosen.push_back(*best);
    visited.push_back(best->key());
    hx = best->tileX;
    hy = best->tileY;
  }
  return chosen;
}

std::int64_t UniqueProcs::scaleToPercent(std::int64_t base, double percent) noexcept {
  // A base below 1 or a percentage that is not positive gives 0, which _hitProcTargets takes as no
  // hit at all. Otherwise at least 1 results: 40 at 25 percent is 10, and 1 at 10 percent is still
  // 1.
  if (base < 1 || !(percent > 0)) return 0;
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(base) * percent / 100.0));
}

ProcHits UniqueProcs::_applyUniqueSecondaryHit(const std::string& attackerActorId, std::int64_t damage,
                                               std::int64_t armorPenetration, DamageElement element,
                                               std::int64_t entityId, CombatAuthorityPorts& ports) {
  HeadlessMonsterSnapshot* m = ports.monster(entityId);
  // The victim was picked from a list built earlier and may have died to a previous proc of the
  // same hit, so it is looked up and tested again.
  if (m == nullptr || !m->alive || m->hp <= 0) return {};
  // The record before the hit describes a monster the port removes.
  const HeadlessMonsterSnapshot before = *m;
  // At least 1 is sent to the port, however much armor and resistance take away.
  const std::int64_t amount = std::max<std::int64_t>(
      1, CombatMath::applyIncomingDamage(damage, element, resistanceLookup(m->resistances),
                                         {.armor = m->armor,
                                          .armorPenetration = armorPenetration,
                                          .physicalResistancePercent = m->resistances.physicalDefensePercent}));
  const std::int64_t dealt = ports.applyMonsterDamage(entityId, amount);
  // The port has the last word on the damage. Where it deals nothing, no hit is recorded for the
  // attacker and no event goes out.
  if (dealt <= 0) return {};
  ports.recordMonsterHit(entityId, attackerActorId, dealt);
  // Looked up anew because applying the damage may have removed the record; the earlier pointer
  // must not be used from here on.
  const HeadlessMonsterSnapshot* after = ports.monster(entityId);
  const bool dead = after == nullptr || !after->alive || after->hp < 1;
  HeadlessMonsterSnapshot shown = after != nullptr ? *after : before;
  // A dead monster is shown with no health whatever its last record says; the copy from before the
  // hit would still carry its old health.
  if (dead) {
    shown.alive = false;
    shown.hp = 0;
  }
  ProcHits out;
  out.total = dealt;
  EntityDamagedEvent damaged;
  damaged.entityId = entityId;
  damaged.damageDealt = dealt;
  damaged.element = std::string(damageElementName(element));
  out.events.emplace_back(std::move(damaged));
  out.events.emplace_back(entitySnapshotAtRest(shown));
  if (dead) {
    // Reward and sprite come from the copy, as the monster itself may be gone by now.
    out.events.emplace_back(EntityKilledEvent{entityId, attackerActorId, before.experienceReward, before.spriteId});
  }
  return out;
}

ProcHits UniqueProcs::_applyUniqueSecondaryActorHit(std::int64_t damage, std::int64_t armorPenetration,
                                                    HeadlessActor& attacker, DamageElement element,
                                                    const std::string& targetActorId, HeadlessDungeonState& world) {
  HeadlessActor* t = world.actorState(targetActorId);
  if (t == nullptr || t->hp <= 0) return {};
  std::int64_t amount = std::max<std::int64_t>(
      1, mitigateIncomingOnHeadlessActor(damage, element, *t, attacker.x, attacker.y, armorPenetration));
  amount = CombatMath::applyPvpDamageReduction(amount, world.levelOf(attacker));
  const auto hit = ActorVitals::applyActorHit(world, targetActorId, amount, {.sourceActorId = attacker.id});
  // A hit that was refused or took no health ends here, before stealth is broken or the fight
  // status is armed.
  if (!hit || hit->damageTaken <= 0) return {};
  ProcHits out;
  out.total = hit->damageTaken;
  // Assigned first, so the events of the broken stealth reach the client before the damage.
  out.events = AttackRules::breakStealth(*t);
  ActorDamagedEvent damaged;
  damaged.actorId = targetActorId;
  damaged.damageDealt = hit->damageTaken;
  damaged.hp = hit->hp;
  damaged.maxHp = hit->maxHp;
  damaged.mana = hit->mana;
  damaged.maxMana = hit->maxMana;
  damaged.manaPaid = hit->manaPaid;
  damaged.magicShieldActive = hit->magicShieldActive;
  damaged.denyDeathProc = hit->denyDeathProc;
  damaged.sourceActorId = attacker.id;
  damaged.element = std::string(damageElementName(element));
  out.events.emplace_back(std::move(damaged));
  // The attacker's fight status is armed only for an open-world pair and only when the attacker
  // has PvP enabled.
  if (attacker.id != targetActorId && isOpenWorldPlayerPair(world, attacker.id, targetActorId) && attacker.pvpEnabled) {
    appendAll(out.events, ActorStatus::armFightStatus(attacker));
  }
  return out;
}

ProcHits UniqueProcs::_hitProcTargets(std::int64_t damage, std::int64_t armorPenetration, HeadlessActor& attacker,
                                      DamageElement element, CombatAuthorityPorts& ports,
                                      const std::vector<UniqueProcTarget>& targets, HeadlessDungeonState& world) {
  ProcHits out;
  // Stops a scaled damage of 0 here; further on, each victim's hit would be raised to at least 1.
  if (damage < 1) return out;
  for (const UniqueProcTarget& t : targets) {
    if (t.entityId) {
      appendHits(out, _applyUniqueSecondaryHit(attacker.id, damage, armorPenetration, element, *t.entityId, ports));
    } else if (t.actorId) {
      appendHits(out, _applyUniqueSecondaryActorHit(damage, armorPenetration, attacker, element, *t.actorId, world));
    }
  }
  return out;
}

// ---- Weapon procs.

bool UniqueProcs::_countProcHit(HeadlessDungeonState& world, const HeadlessActor& attacker, RiteStack rite,
                                std::int64_t everyHits) {
  auto& procs = world.uniqueAccessoryProcs;
  const std::string riteKey(RiteStacks::key(rite));
  // Called even with a period of 0 or less, since that is what clears a counter left over from an
  // item no longer worn.
  const bool fired = procs.registerEveryNth(attacker.id, riteKey, everyHits);
  if (everyHits > 0) {
    // Read after the hit was counted, so the status shows the new value. With a period of 3,
    // successive hits report 1, 2 and 0, and the third fires. The key must be built exactly as
    // registerEveryNth builds it.
    const auto it = procs.everyNthHits.find(attacker.id + "|" + riteKey);
    RiteStacks::notify(world, attacker.id, rite, it == procs.everyNthHits.end() ? 0 : it->second, everyHits, 0,
                       kEveryNthChipSeconds);
  }
  return fired;
}

std::int64_t UniqueProcs::_voidMarksOn(const HeadlessDungeonState& world, const HeadlessActor& attacker,
                                       const UniqueProcTarget& target) {
  const auto& marks = world.uniqueAccessoryProcs.voidMarks;
  const auto t = marks.find(target.key());
  if (t == marks.end()) return 0;
  const auto a = t->second.find(attacker.id);
  return a == t->second.end() ? 0 : a->second.marks;
}

std::vector<SimEvent> UniqueProcs::_applyUniqueSecondaryProcs(std::int64_t pen, std::string_view attackKind,
                                                              HeadlessActor& attacker, DamageElement element,
                                                              std::int64_t floorId, CombatAuthorityPorts& ports,
                                                              const UniqueProcTarget& target, std::int64_t damageDealt,
                                                              std::int64_t outgoing, HeadlessDungeonState& world) {
  // An attacker with neither equipment nor a hunter class leaves before any ability is looked up.
  if (attacker.equipment.empty() && !attacker.hunterClassId) return {};
  LazyCandidates candidates(world, ports, attacker, floorId);
  ProcHits all;

  const double d = UniqueItemRules::voidMarkDetonationPercentForActor(attacker);
  if (d > 0 && damageDealt > 0) {
    const std::int64_t needed = UniqueItemRules::voidMarkMarksForActor(attacker);
    auto& byTarget = world.uniqueAccessoryProcs.voidMarks;
    const std::string key = target.key();
    auto& byAttacker = byTarget[key];
    // The mark is added with this hit's own damage. With 3 marks needed, hits of 100, 80 and 60
    // store 240 on the third; at 50 percent the blast then deals 120 to each victim before
    // mitigation.
    const std::optional<std::int64_t> stored = byAttacker[attacker.id].addMark(damageDealt, needed);
    if (stored) {
      // A spent entry is removed so that the table holds running marks only. Erasing the target's
      // entry destroys the map byAttacker refers to, so that reference must not be used below; the
      // status event looks the count up afresh.
      byAttacker.erase(attacker.id);
      if (byAttacker.empty()) byTarget.erase(key);
    }
    RiteStacks::notify(world, attacker.id, RiteStack::voidMark, stored ? 0 : _voidMarksOn(world, attacker, target),
                       needed, 0, UniqueVoidMarkState::kLapseSeconds);
    if (stored) {
      // No exception is passed, so the marked target is struck by its own blast too if it is still
      // a candidate.
      const auto victims = within(candidates.get(), target.tileX, target.tileY, kVoidMarkRadiusTiles, nullptr);
      appendHits(
          all, _hitProcTargets(scaleToPercent(*stored, d), pen, attacker, DamageElement::death, ports, victims, world));
    }
  }

  const double c = UniqueItemRules::cleaveDamagePercentForActor(attacker);
  if (c > 0 && attackKind.starts_with("melee")) {
    // Centred on the attacker and not on the victim: it reaches the eight tiles around the
    // attacker and those on the same tile, and leaves out the victim, who has taken the swing
    // already.
    const auto victims = within(candidates.get(), tileOf(attacker.x), tileOf(attacker.y), 1, &target);
    appendHits(all, _hitProcTargets(scaleToPercent(outgoing, c), pen, attacker, element, ports, victims, world));
  }

  const std::int64_t n = UniqueItemRules::wandChainTargetsForActor(attacker);
  if (n > 0 && attackKind == "wand") {
    const auto victims = _chainFrom(candidates.get(), n, kWandChainHopTiles, target);
    // The full outgoing damage goes to each victim of the chain, without falling off from hop to
    // hop.
    appendHits(all, _hitProcTargets(outgoing, pen, attacker, element, ports, victims, world));
  }

  if (const auto ricochet = UniqueItemRules::ricochetForActor(attacker);
      ricochet && AttackRules::isDistanceAttack(attackKind)) {
    const auto victims = _chainFrom(candidates.get(), ricochet->count, kRicochetHopTiles, target);
    appendHits(all, _hitProcTargets(scaleToPercent(outgoing, ricochet->percent), pen, attacker, element, ports, victims,
                                    world));
  }

  if (const auto clap = UniqueItemRules::thunderclapForActor(attacker);
      clap && _countProcHit(world, attacker, RiteStack::thunderclap, clap->everyHits)) {
    std::vector<UniqueProcTarget> victims;
    // The struck target takes the clap as well, provided it is in the candidate list. The chain
    // leaves out its origin, so the target is added here by hand, ahead of the hops and on top of
    // chainTargets.
    if (contains(candidates.get(), target)) victims.push_back(target);
    for (UniqueProcTarget& hop : _chainFrom(candidates.get(), clap->chainTargets, kThunderclapHopTiles, target)) {
      victims.push_back(std::move(hop));
    }
    appendHits(all, _hitProcTargets(scaleToPercent(outgoing, clap->percent), pen, attacker, DamageElement::lightning,
                                    ports, victims, world));
  }

  // The resource restore is computed once on the sum of all procs and not per victim, so its
  // rounding happens once.
  if (all.total > 0) appendAll(all.events, applyOnHitResourceRestore(attacker.id, all.total, world, std::nullopt));
  // The move is needed: a member of a local variable is not moved out by a plain return and would
  // be copied.
  return std::move(all.events);
}

std::vector<SimEvent> UniqueProcs::_applyUniqueStaticChain(std::int64_t pen, HeadlessActor& attacker,
                                                           DamageElement element, std::int64_t floorId,
                                                           CombatAuthorityPorts& ports, const UniqueProcTarget& target,
                                                           std::int64_t outgoing, HeadlessDungeonState& world) {
  const std::int64_t n = UniqueItemRules::staticChainTargetsForActor(attacker);
  if (n <= 0) return {};
  const double recharge = UniqueItemRules::staticRechargeSecondsForActor(attacker);
  // Asked only after the chain is known to have targets to give, so an attacker without the
  // ability spends nothing. From here on the charge is gone even if nobody stands in reach, since
  // the victims are looked up afterwards.
  if (!world.uniqueAccessoryProcs.consumeStaticCharge(attacker.id, world.elapsedSeconds, recharge)) return {};
  // The same recharge time goes to the passive cooldown record, so that it and the charge become
  // ready together.
  UniquePassiveCooldowns::notePassiveCooldown(world, attacker, UniquePassiveCooldown::staticCharge, recharge);
  const auto victims = _chainFrom(_procCandidates(world, ports, attacker, floorId), n, kStaticChainHopTiles, target);
  ProcHits hits = _hitProcTargets(scaleToPercent(outgoing, UniqueItemRules::staticDamagePercentForActor(attacker)), pen,
                                  attacker, element, ports, victims, world);
  if (hits.total > 0) appendAll(hits.events, applyOnHitResourceRestore(attacker.id, hits.total, world, std::nullopt));
  return std::move(hits.events);
}

std::vector<SimEvent> UniqueProcs::_applySkillRicochet(std::int64_t pen, HeadlessActor& attacker, DamageElement element,
                                                       std::int64_t floorId, CombatAuthorityPorts& ports,
                                                       const UniqueProcTarget& target, std::int64_t damage,
                                                       std::optional<std::int64_t> spellId, HeadlessDungeonState& world,
                                                       std::optional<std::int64_t> countOverride,
                                                       std::optional<double> percentOverride) {
  const auto loadout = loadoutFor(attacker);
  // An override replaces the skill's value entirely. The bow split uses both overrides and passes
  // no spell; a spell leaves them out and gets its values from the loadout.
  const double percent = percentOverride ? *percentOverride : SkillSpellMods::ricochetPercent(spellId, loadout.get());
  if (!(percent > 0)) return {};
  const std::int64_t count =
      countOverride ? *countOverride : (spellId ? SkillSpellMods::ricochetTargets(*spellId, loadout.get()) : 0);
  if (count <= 0) return {};
  const auto victims =
      _chainFrom(_procCandidates(world, ports, attacker, floorId), count, kRicochetHopTiles, target, &world, floorId);
  ProcHits hits = _hitProcTargets(scaleToPercent(damage, percent), pen, attacker, element, ports, victims, world);
  if (hits.total > 0) appendAll(hits.events, applyOnHitResourceRestore(attacker.id, hits.total, world, std::nullopt));
  return std::move(hits.events);
}

std::vector<SimEvent> UniqueProcs::_applySkillBowSplit(std::int64_t pen, HeadlessActor& attacker, DamageElement element,
                                                       std::int64_t floorId, CombatAuthorityPorts& ports,
                                                       const UniqueProcTarget& target, std::int64_t outgoing,
                                                       HeadlessDungeonState& world) {
  const auto [percent, count] = SkillSpellMods::bowSplit(loadoutFor(attacker).get());
  // Only the count is tested here; a percentage that is not positive is turned away by the
  // ricochet itself.
  if (count <= 0) return {};
  return _applySkillRicochet(pen, attacker, element, floorId, ports, target, outgoing, std::nullopt, world, count,
                             percent);
}

bool UniqueProcs::_rollEcho(const HeadlessActor* attacker, bool echo, bool followUp, bool fromPaidSpell,
                            Random& random) {
  // An echo or a follow-up can't echo again, which keeps one paid spell from repeating itself
  // without end.
  if (attacker == nullptr || !fromPaidSpell || echo || followUp) return false;
  const double chance = UniqueItemRules::echoChancePercentForActor(*attacker);
  // Returns before drawing, so an attacker without the ability leaves the random sequence as it
  // was.
  if (!(chance > 0)) return false;
  return random.nextDouble() * 100.0 < chance;
}

double UniqueProcs::_echoAreaScale(const HeadlessActor& attacker, double scale) {
  // Multiplies the scale already in force: an area scale of 0.8 with an echo of 50 percent becomes
  // 0.4.
  return scale * UniqueItemRules::echoDamagePercentForActor(attacker) / 100.0;
}

// ---- Momentum, kindle and the controls.

std::int64_t UniqueProcs::_applyMomentumBonus(const HeadlessActor& attacker, std::int64_t damage,
                                              const std::string& targetKey, const HeadlessDungeonState& world) {
  const double x = UniqueItemRules::momentumDamagePercentPerStackForActor(attacker);
  if (!(x > 0) || damage <= 0) return damage;
  const auto& table = world.uniqueAccessoryProcs.momentum;
  // Looked up with find, because the world is const here and reading a bonus must not create an
  // empty state.
  const auto it = table.find(attacker.id);
  const std::int64_t stacks = it == table.end() ? 0 : it->second.stacksFor(targetKey);
  const double p = x * static_cast<double>(stacks);
  // Three stacks at 4 percent each make 12 percent, so 100 damage becomes 112. Stacks held on
  // another target count as 0 and leave the damage unchanged.
  return p > 0 ? nearestInt(static_cast<double>(damage) * (1.0 + p / 100.0)) : damage;
}

MomentumStatusEvent UniqueProcs::momentumStatusEventFor(const std::string& actorId, const UniqueMomentumState* state,
                                                        double x) {
  const std::int64_t stacks = state == nullptr ? 0 : state->stacks;
  // The state is read only when there is at least one stack, which a null state cannot have. The
  // time left counts from the last hit: after 1 idle second, 2 remain.
  const double remaining = stacks >= 1 ? std::max(0.0, UniqueMomentumState::kIdleSeconds - state->idleSeconds) : 0;
  return MomentumStatusEvent{actorId, stacks, static_cast<double>(stacks) * x, remaining};
}

MomentumHit UniqueProcs::_registerUniqueMomentumHit(const HeadlessActor& attacker, bool isSpell,
                                                    const std::string& targetKey, HeadlessDungeonState& world) {
  auto& table = world.uniqueAccessoryProcs.momentum;
  const double x = UniqueItemRules::momentumDamagePercentPerStackForActor(attacker);
  if (!(x > 0)) {
    // The momentum item came off: a state with stacks is cleared for the
    // client once.
    const auto it = table.find(attacker.id);
    if (it == table.end()) return {};
    // Read before the erase, which destroys the state. As the entry is then gone, later hits
    // return empty and the clearing event is sent once.
    const bool had = it->second.stacks > 0;
    table.erase(it);
    if (!had) return {};
    return {false, momentumStatusEventFor(attacker.id, nullptr, 0)};
  }
  UniqueMomentumState& state = table[attacker.id];
  std::int64_t stacks = 0;
  if (isSpell) {
    const auto s = state.registerSpellHit(targetKey);
    // A spell that hits someone other than the current target changes neither stacks nor idle
    // time, and no status is sent.
    if (!s) return {};
    stacks = *s;
  } else {
    stacks = state.registerHit(targetKey);
  }
  // The first value is true for every hit landed at ten stacks, not just for the one that reaches
  // them, because the count stays at its cap.
  return {stacks == UniqueMomentumState::kMaxStacks, momentumStatusEventFor(attacker.id, &state, x)};
}

std::string UniqueProcs::momentumHudLabel(std::int64_t stacks, double percent) {
  if (stacks < 1) return {};
  return "x" + std::to_string(stacks) + " +" + std::to_string(nearestInt(percent)) + "%";
}

bool UniqueProcs::_applyUniqueBleeding(const HeadlessActor& attacker, std::int64_t grandTotal,
                                       const UniqueProcTarget& target, HeadlessDungeonState& world) {
  if (grandTotal < 1) return false;
  const UniqueWeaponAbility* b = UniqueItemRules::bestAbilityForActor(attacker, PassiveFamily::bleed);
  if (b == nullptr || !(b->damageBleedPercent > 0)) return false;
  // A total of 200 at 30 percent owes 60 more damage as bleeding. A result that rounds to 0 starts
  // nothing.
  const std::int64_t bleed = nearestInt(static_cast<double>(grandTotal) * b->damageBleedPercent / 100.0);
  if (bleed < 1) return false;
  if (target.actorId) return startUniqueWeaponBleedingActor(world, *target.actorId, bleed, attacker.id);
  if (target.entityId) return startUniqueWeaponBleedingMonster(world, *target.entityId, bleed, attacker.id);
  return false;
}

bool UniqueProcs::startUniqueWeaponBleedingActor(HeadlessDungeonState& world, const std::string& actorId,
                                                 std::int64_t damage, const std::string& sourceActorId) {
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || a->hp < 1 || damage < 1) return false;
  // A repeated proc adds to what is still owed and restarts the window. The newest attacker
  // becomes the source of the whole remainder, including what another attacker's hits built up.
  world.uniqueBleedingByActor[actorId].refresh(sourceActorId, damage);
  return true;
}

bool UniqueProcs::startUniqueWeaponBleedingMonster(HeadlessDungeonState& world, std::int64_t entityId,
                                                   std::int64_t damage, const std::string& sourceActorId) {
  const HeadlessMonsterSnapshot* m = world.monster(entityId);
  if (m == nullptr || !m->alive || m->hp < 1 || damage < 1) return false;
  world.uniqueBleedingByEntity[entityId].refresh(sourceActorId, damage);
  return true;
}

bool UniqueProcs::_applyUniqueAccessoryOnBasicHit(const HeadlessActor& attacker, std::int64_t damageDealt,
                                                  const UniqueProcTarget& target, HeadlessDungeonState& world) {
  const std::int64_t b = UniqueItemRules::kindleEveryHitsForActor(attacker);
  auto& procs = world.uniqueAccessoryProcs;
  // Registered before the check on the period, so that a missing ability clears the old count. The
  // hit that fires resets the count at once, whether or not a burn follows.
  const bool fired = procs.registerKindleHit(attacker.id, b);
  if (b > 0) {
    const auto it = procs.kindleHits.find(attacker.id);
    RiteStacks::notify(world, attacker.id, RiteStack::kindle, it == procs.kindleHits.end() ? 0 : it->second, b, 0,
                       kEveryNthChipSeconds);
  }
  if (!fired) return false;
  const std::int64_t total =
      nearestInt(static_cast<double>(damageDealt) * UniqueItemRules::kindleBurnPercentForActor(attacker) / 100.0);
  if (total <= 0) return false;
  // The divisor has to equal kKindleTicks. A burn of 40 gives 10 per tick; a burn of 1 is raised
  // to 1 per tick and so deals up to 4 in all.
  const std::int64_t perTick = std::max<std::int64_t>(1, nearestInt(static_cast<double>(total) / 4.0));
  if (target.actorId) {
    HeadlessActor* a = world.actorState(*target.actorId);
    if (a == nullptr || a->hp <= 0) return false;
    DotStarts::startBurningActor(world, a->id, perTick, attacker.id, kKindleTicks, kKindleSeconds, 1.0);
    return true;
  }
  HeadlessMonsterSnapshot* m = target.entityId ? world.monster(*target.entityId) : nullptr;
  if (m == nullptr || !m->alive) return false;
  DotStarts::startBurningMonster(world, m->entityId, perTick, attacker.id, kKindleTicks, kKindleSeconds, 1.0);
  return true;
}

ControlProcResult UniqueProcs::_applyUniqueControlOnBasicHit(std::string_view attackKind, const HeadlessActor& attacker,
                                                             std::int64_t floorId, CombatAuthorityPorts& ports,
                                                             const UniqueProcTarget& target,
                                                             HeadlessDungeonState& world) {
  ControlProcResult out;
  if (const auto frost = UniqueItemRules::frostbiteForActor(attacker);
      frost && _countProcHit(world, attacker, RiteStack::frostbite, frost->everyHits)) {
    if (target.actorId) {
      const HeadlessActor* a = world.actorState(*target.actorId);
      if (a != nullptr && a->hp > 0) {
        // For a player the answer is what was really applied, and a freeze of 0 is not reported.
        // The monster branch reports the ability's full seconds, as the port's answer is not read.
        const double applied = ActorStatus::applyIncomingFreezeToActor(world, *target.actorId, frost->seconds);
        if (applied > 0) out = {"freeze", applied};
      }
    } else if (const HeadlessMonsterSnapshot* m = target.entityId ? world.monster(*target.entityId) : nullptr;
               m != nullptr && m->alive) {
      ports.applyMonsterFreeze(*target.entityId, frost->seconds);
      out = {"freeze", frost->seconds};
    }
  }
  if (const auto wave = UniqueItemRules::shockwaveForActor(attacker);
      wave && attackKind.starts_with("melee") &&
      _countProcHit(world, attacker, RiteStack::shockwave, wave->everyHits)) {
    const std::string targetKey = target.key();
    const std::int64_t ax = tileOf(attacker.x), ay = tileOf(attacker.y);
    for (const UniqueProcTarget& v : _procCandidates(world, ports, attacker, floorId)) {
      const bool struck = v.key() == targetKey;
      // The struck victim is stunned at any distance; everyone else must stand within one tile of
      // the attacker.
      if (!struck && cheb(v.tileX, v.tileY, ax, ay) > 1) continue;
      double noted = 0;
      if (v.actorId) {
        HeadlessActor* a = world.actorState(*v.actorId);
        if (a == nullptr) continue;
        // Takes the actor's stun timer after the call, so the reported seconds are what the victim
        // now has to sit out.
        if (ActorStatus::applyIncomingStunToActor(world, a->id, wave->seconds, false, true)) noted = a->stunSeconds;
      } else if (HeadlessMonsterSnapshot* m = v.entityId ? world.monster(*v.entityId) : nullptr;
                 m != nullptr && m->alive) {
        noted = m->applyIncomingStun(wave->seconds);
      }
      // Only the struck victim's stun is reported, and a freeze from the same hit keeps its place
      // in the answer. The stuns themselves are applied either way.
      if (struck && noted > 0 && !out.kind) out = {"stun", noted};
    }
  }
  return out;
}

// ---- Ageing.

std::vector<SimEvent> UniqueProcs::tick(HeadlessDungeonState& world, double dt) {
  std::vector<SimEvent> events;
  // Also turns away a step that is not a number, which would otherwise spoil every timer it is
  // added to.
  if (!(dt > 0)) return events;
  auto& procs = world.uniqueAccessoryProcs;
  for (auto it = procs.momentum.begin(); it != procs.momentum.end();) {
    if (world.actorState(it->first) == nullptr) {
      // An actor who has left is dropped without an event, as nobody is there to be told.
      it = procs.momentum.erase(it);
      continue;
    }
    const bool hadStacks = it->second.stacks > 0;
    if (it->second.tick(dt)) {
      // Sent before the erase, which destroys the key it reads. A state that never had a stack
      // ends silently.
      if (hadStacks) events.emplace_back(MomentumStatusEvent{it->first, 0, 0, 0});
      it = procs.momentum.erase(it);
      continue;
    }
    ++it;
  }
  for (auto t = procs.voidMarks.begin(); t != procs.voidMarks.end();) {
    bool gone = false;
    if (t->first.starts_with("m:")) {
      // Skips the two characters of the prefix and reads the rest as the entity id, the reverse of
      // uniqueMonsterTargetKey.
      const HeadlessMonsterSnapshot* m = world.monster(std::strtoll(t->first.c_str() + 2, nullptr, 10));
      gone = m == nullptr || !m->alive;
    } else {
      const HeadlessActor* a = world.actorState(t->first.substr(2));
      gone = a == nullptr || a->hp <= 0;
    }
    // Marks on a target that is dead or gone are not aged one by one; its whole entry goes in the
    // step below.
    if (!gone) {
      for (auto s = t->second.begin(); s != t->second.end();)
        s = s->second.tick(dt) ? t->second.erase(s) : std::next(s);
    }
    // Also removes a target whose last marks have just lapsed. The next iterator comes from erase
    // itself, because the erased one can no longer be advanced.
    t = gone || t->second.empty() ? procs.voidMarks.erase(t) : std::next(t);
  }
  const auto absent = [&](const std::string& actorId) { return world.actorState(actorId) == nullptr; };
  std::erase_if(procs.kindleHits, [&](const auto& e) { return absent(e.first); });
  std::erase_if(procs.deadeyeTarget, [&](const auto& e) { return absent(e.first); });
  // A charge that is ready again needs no entry, since staticCharged reads a missing one as ready.
  std::erase_if(procs.staticReadyAt,
                [&](const auto& e) { return world.elapsedSeconds >= e.second || absent(e.first); });
  std::erase_if(procs.everyNthHits, [&](const auto& e) {
    // Searches from the right, so an actor id that itself contains the bar is still cut at the one
    // before the rite key.
    const std::size_t bar = e.first.rfind('|');
    return absent(bar == std::string::npos ? e.first : e.first.substr(0, bar));
  });
  // The rite states after the accessory procs, in a fixed order: PvP rites,
  // wards, defensive rites, tempering, then the regeneration cuts.
  const auto present = [&](const std::string& actorId) { return world.actorState(actorId) != nullptr; };
  world.pvpRiteProcs.tick(present, dt);
  world.scalingWards.tick(present, dt);
  world.defensiveRites.tick(present, dt);
  ForgeResistanceRites::tick(world, dt);
  world.regenCuts.tick(present, dt);
  return events;
}

}  // namespace quill::sim
