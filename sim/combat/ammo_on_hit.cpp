/*
 * Reads the on-hit effects of an attacker's equipped ammunition, words them for item cards, and
 * applies them once a shot has landed. The effects have to be read before the shot is paid for,
 * because paying with the last piece removes the item from its slot. Applying runs through the
 * list in order: area hits and statuses act at once, while mana and life gains are summed and paid
 * to the attacker after the loop. Events are returned in the order they arose, next to the slow,
 * burn and freeze values of the hit.
 */
#include "sim/combat/ammo_on_hit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "sim/combat/actor_status.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/dot_starts.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/unique_procs.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/protocol/messages_combat.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using Kind = AmmoOnHitEffect::Kind;

// The same slot number AttackRules spends from, so the effects read here belong to the item that
// pays for the shot.
constexpr std::int64_t kAmmoSlot = 6;
constexpr std::int64_t kAmmoRicochetHopTiles = 4;

// Whole numbers without decimals, others in their plain decimal form.
std::string number(double v) {
  // The size limit keeps the cast within 64 bits and below the point where a double skips whole
  // numbers. So 25.0 gives "25", while 12.5, infinities and NaN go on to snprintf.
  if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15) {
    return std::to_string(static_cast<std::int64_t>(v));
  }
  char buf[48];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Only exactly 1 takes the singular; 1.5 gives "1.5 seconds".
std::string duration(double seconds) {
  return seconds == 1 ? "1 second" : number(seconds) + " seconds";
}

// The larger of the two axis distances, so a diagonal step counts as one: (3,4) to (5,5) is 2. The
// smaller value is taken from the larger with saturation, so extreme coordinates cannot overflow.
std::int64_t chebyshev(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  const auto d = [](std::int64_t a, std::int64_t b) { return a > b ? saturatingSub(a, b) : saturatingSub(b, a); };
  return std::max(d(ax, bx), d(ay, by));
}

std::int64_t shareOf(double percent, std::int64_t amount) {
  // Written as a negation so that a NaN percent also gives 0.
  if (!(percent > 0)) return 0;
  // Halves round away from zero: 15 % of 50 is 7.5 and gives 8, while 3 % of 10 is 0.3 and gives
  // 0.
  return saturatingInt(std::round(percent * static_cast<double>(amount) / 100.0));
}

// The proc candidates, looked up once at the first effect that needs them.
class Candidates {
 public:
  Candidates(HeadlessDungeonState& world, CombatAuthorityPorts& ports, const HeadlessActor& attacker,
             std::int64_t floorId)
      : _world(world), _ports(ports), _attacker(attacker), _floorId(floorId) {}
  // The list is built once per shot and not rebuilt, so a second area effect chooses from the
  // candidates the first one saw. The reference stays valid only as long as this object.
  const std::vector<UniqueProcTarget>& get() {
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

// Works for monsters and players alike because both records carry the two weaken fields. Strength
// and time are merged separately: 30 % with 2 s left, struck by 20 % for 5 s, becomes 30 % for 5
// s.
template <class Record>
void raiseWeaken(Record& r, double percent, double seconds) {
  // An expired weaken's percent no longer counts. This has to be decided before the remaining time
  // is raised below, or every old percent would look active.
  const double p = r.weakenRemainingSeconds > 0 ? std::max(percent, r.weakenPercent) : percent;
  r.weakenPercent = p;
  r.weakenRemainingSeconds = std::max(r.weakenRemainingSeconds, seconds);
}

}  // namespace

std::vector<AmmoOnHitEffect> AmmoOnHit::effectsFor(std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  if (e == nullptr || e->kind != ItemKind::ammo) return {};
  return e->onHit;
}

std::vector<std::string> AmmoOnHit::linesFor(std::int64_t itemClassId) {
  std::vector<std::string> out;
  for (const AmmoOnHitEffect& e : effectsFor(itemClassId)) out.push_back(line(e));
  return out;
}

std::string AmmoOnHit::line(const AmmoOnHitEffect& e) {
  const std::string p = number(e.percent);
  switch (e.kind) {
    case Kind::splash:
      // Distance counts diagonals as one step, so a radius of 1 means the adjacent squares and
      // gets the other wording.
      if (e.radiusTiles > 1) {
        return "Splash: enemies within " + std::to_string(e.radiusTiles) + " squares of the target take " + p +
               "% of the hit";
      }
      return "Splash: enemies next to the target take " + p + "% of the hit";
    case Kind::ricochet:
      return "Ricochet: bounces to " + std::to_string(e.targets) + " more " + (e.targets == 1 ? "enemy" : "enemies") +
             " for " + p + "% of the hit";
    case Kind::slow:
      return "Slow: the target moves " + p + "% slower for " + duration(e.seconds);
    case Kind::weaken:
      return "Weaken: the target deals " + p + "% less damage for " + duration(e.seconds);
    case Kind::manaDrain:
      return "Mana drain: restores mana equal to " + p +
             "% of the damage dealt (taken from the target's mana against players)";
    case Kind::lifeSteal:
      return "Life steal: heals you for " + p + "% of the damage dealt";
    case Kind::burn:
      return "Burn: the target burns for " + p + "% of the hit over " + duration(e.seconds);
    case Kind::freeze:
      return "Freeze: " + number(e.chancePercent) + "% chance to freeze the target for " + duration(e.seconds);
  }
  return {};
}

std::vector<AmmoOnHitEffect> AmmoOnHit::_ammoOnHitEffects(const std::string& attackerId, std::string_view kind,
                                                          bool followUp, bool fromPaidRune, bool fromPaidSpell,
                                                          const HeadlessDungeonState* world) {
  // The test consumeRangedAmmo also uses, so free shots carry no effects. It fails for a null
  // world too, which is why world can be dereferenced below.
  if (!AttackRules::rangedAttackRequiresAmmo(kind, AttackPayment{followUp, fromPaidRune, fromPaidSpell}, world)) {
    return {};
  }
  const HeadlessActor* a = world->actorState(attackerId);
  if (a == nullptr) return {};
  const auto it = a->equipment.find(kAmmoSlot);
  if (it == a->equipment.end() || it->second.count < 1) return {};
  return effectsFor(it->second.itemClassId);
}

// Carries absolute values, not a change, so it serves for a drained player as well as for a
// restored attacker.
SimEvent AmmoOnHit::_resourceEvent(const HeadlessActor& a) {
  ActorHealedEvent e;
  e.actorId = a.id;
  e.hp = a.hp;
  e.maxHp = a.maxHp;
  e.mana = a.mana;
  e.maxMana = a.maxMana;
  e.sourceActorId = a.id;
  return SimEvent(std::move(e));
}

// Two damage figures are in play: splash and ricochet scale outgoing, while mana drain, life steal
// and burn take their share of dealt. With outgoing 200 and dealt 120, a 10 % life steal heals 12
// and a 50 % splash is scaled from the 200.
AmmoOnHitResult AmmoOnHit::_applyAmmoOnHit(std::int64_t pen, HeadlessActor& attacker,
                                           const std::vector<AmmoOnHitEffect>& effects, DamageElement element,
                                           std::int64_t floorId, CombatAuthorityPorts& ports,
                                           const UniqueProcTarget& target, std::int64_t dealt, std::int64_t outgoing,
                                           Random& random, HeadlessDungeonState& world) {
  AmmoOnHitResult out;
  if (effects.empty() || dealt <= 0) return out;
  // At most one of the two pointers is set, and an entity id wins over an actor id. Both stay null
  // when the target cannot be found.
  HeadlessMonsterSnapshot* monster = target.entityId ? world.monster(*target.entityId) : nullptr;
  HeadlessActor* player = !target.entityId && target.actorId ? world.actorState(*target.actorId) : nullptr;
  // Evaluated anew by each status effect. When it holds and monster is null, player is non-null;
  // the else branches below rely on that.
  const auto alive = [&] {
    if (monster != nullptr) return monster->alive && monster->hp > 0;
    return player != nullptr && player->hp > 0;
  };
  Candidates candidates(world, ports, attacker, floorId);
  std::int64_t manaGain = 0, heal = 0, procDamage = 0;
  const auto hit = [&](const std::vector<UniqueProcTarget>& victims, double percent) {
    ProcHits hits = UniqueProcs::_hitProcTargets(UniqueProcs::scaleToPercent(outgoing, percent), pen, attacker, element,
                                                 ports, victims, world);
    procDamage = saturatingAdd(procDamage, hits.total);
    for (SimEvent& e : hits.events) out.events.push_back(std::move(e));
  };

  for (const AmmoOnHitEffect& e : effects) {
    // A certain effect draws nothing; one of 0 % never fires but still draws.
    if (e.chancePercent < 100 && !(random.nextDouble() * 100.0 < e.chancePercent)) continue;
    switch (e.kind) {
      // Splash and ricochet do not ask whether the target lives, so they still spread from its
      // tile after a killing shot.
      case Kind::splash: {
        std::vector<UniqueProcTarget> victims;
        for (const UniqueProcTarget& c : candidates.get()) {
          // The target has already taken the shot itself.
          if (c.key() == target.key()) continue;
          if (chebyshev(c.tileX, c.tileY, target.tileX, target.tileY) <= e.radiusTiles) victims.push_back(c);
        }
        hit(victims, e.percent);
        break;
      }
      case Kind::ricochet:
        hit(UniqueProcs::_chainFrom(candidates.get(), e.targets, kAmmoRicochetHopTiles, target), e.percent);
        break;
      case Kind::slow: {
        if (!alive()) break;
        // 30 % slower gives a factor of 0.7; the clamp stops percents above 100 from making it
        // negative.
        const double factor = std::clamp(1.0 - e.percent / 100.0, 0.0, 1.0);
        if (monster != nullptr) {
          // The longer time and the smaller, hence stronger, factor each win on their own.
          monster->slowRemainingSeconds = std::max(monster->slowRemainingSeconds, e.seconds);
          monster->slowFactor = std::min(monster->slowFactor, factor);
        } else {
          ActorStatus::applySlow(*player, e.seconds, factor);
        }
        // Reports this effect's own values, not the merged ones on the target; a later slow in the
        // list overwrites them.
        out.slowSeconds = e.seconds;
        out.slowFactor = factor;
        break;
      }
      case Kind::weaken:
        // Without this check a weaken of 0 % could still lengthen a stronger one already running.
        if (!alive() || !(e.percent > 0) || !(e.seconds > 0)) break;
        if (monster != nullptr) {
          raiseWeaken(*monster, e.percent, e.seconds);
        } else {
          raiseWeaken(*player, e.percent, e.seconds);
        }
        break;
      case Kind::manaDrain: {
        std::int64_t amount = shareOf(e.percent, dealt);
        // A player loses only mana they have: a share of 30 against 12 mana moves 12. For a
        // monster nothing is deducted and the attacker gains the full share.
        if (player != nullptr) {
          amount = std::clamp<std::int64_t>(amount, 0, std::max<std::int64_t>(player->mana, 0));
          if (amount > 0) {
            player->mana -= amount;
            // A shield with no mana behind it is no shield; its rebound fires.
            ForgeDefensiveRites::breakDrainedMagicShield(world, *player);
            // Built after the shield call, so it shows the vitals as that call left them.
            out.events.push_back(_resourceEvent(*player));
          }
        }
        if (amount > 0) manaGain = saturatingAdd(manaGain, amount);
        break;
      }
      case Kind::lifeSteal:
        heal = saturatingAdd(heal, std::max<std::int64_t>(0, shareOf(e.percent, dealt)));
        break;
      case Kind::burn: {
        if (!alive()) break;
        // About one tick per second, but at least one: 30 % of 100 over 2.5 s makes 3 ticks of 10,
        // spaced 0.83 s apart.
        const std::int64_t ticks = std::max<std::int64_t>(1, saturatingInt(std::round(e.seconds)));
        // Each tick deals at least 1, so a tiny burn can exceed its share: 10 % of 10 over 4 s is
        // 0.25 per tick and becomes 1.
        const std::int64_t perTick = std::max<std::int64_t>(
            1, saturatingInt(std::round(e.percent * static_cast<double>(dealt) / 100.0 / static_cast<double>(ticks))));
        const double interval = e.seconds / static_cast<double>(ticks);
        if (monster != nullptr) {
          DotStarts::startBurningMonster(world, monster->entityId, perTick, attacker.id, ticks, e.seconds, interval);
        } else {
          DotStarts::startBurningActor(world, player->id, perTick, attacker.id, ticks, e.seconds, interval);
        }
        out.burnSeconds = e.seconds;
        break;
      }
      case Kind::freeze:
        if (!alive()) break;
        if (monster != nullptr) {
          monster->freezeRemainingSeconds = e.seconds;
          out.freezeSeconds = e.seconds;
        } else {
          // For a player the reported time is what this call returns, which need not be e.seconds.
          out.freezeSeconds = ActorStatus::applyIncomingFreezeToActor(world, player->id, e.seconds);
        }
        break;
    }
  }

  // An attacker with no hp left gets neither gain, so life steal cannot bring them back.
  if (attacker.hp > 0 && (manaGain > 0 || heal > 0)) {
    // Kept for comparison, so that an attacker already at full mana and health raises no event.
    const std::int64_t hp0 = attacker.hp, mana0 = attacker.mana;
    attacker.mana = std::clamp<std::int64_t>(saturatingAdd(attacker.mana, manaGain), 0,
                                             std::max<std::int64_t>(attacker.maxMana, 0));
    if (heal > 0) ActorVitals::healActor(world, attacker.id, heal);
    if (attacker.hp != hp0 || attacker.mana != mana0) out.events.push_back(_resourceEvent(attacker));
  }
  // Splash and ricochet damage is handed over as one sum, not per victim.
  if (procDamage > 0) {
    for (SimEvent& e : applyOnHitResourceRestore(attacker.id, procDamage, world, std::nullopt)) {
      out.events.push_back(std::move(e));
    }
  }
  return out;
}

}  // namespace quill::sim
