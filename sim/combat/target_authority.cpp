/*
 * Stores on each actor one current target, a monster or a player, with a single hold timer for
 * both. The remember functions check a target, store it and refill the hold; the current functions
 * check it again, since it may have died or left, and refill the hold on success. Between those
 * calls tick runs the hold down, except while the actor's summon still has a living target on its
 * own floor. A remembered target also becomes the mark of a stalking actor.
 */
#include "sim/combat/target_authority.h"

#include <algorithm>

#include "sim/combat/attack_rules.h"
#include "sim/combat/stalk_focus_state.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

bool actorTargetValid(const HeadlessDungeonState& world, const HeadlessActor& a, const std::string& targetId) {
  const HeadlessActor* t = world.actorState(targetId);
  return t != nullptr && t->id != a.id && t->hp > 0 && t->floorId == a.floorId &&
         NonPvpAuthority::actorVsActorHostileAllowed(a.id, a.pvpEnabled, targetId, world);
}

const HeadlessMonsterSnapshot* livingSummonOf(const HeadlessDungeonState& world, const std::string& ownerId) {
  // The registry can still name a summon that has died or gone, so the monster record decides.
  const auto entity = world.summonRegistry.entityFor(ownerId);
  if (!entity) return nullptr;
  const HeadlessMonsterSnapshot* s = world.monster(*entity);
  return s != nullptr && s->alive && s->hp > 0 ? s : nullptr;
}

// A summon fights only on its own floor: a living target elsewhere is not
// fought, and holding it would keep the owner tied to a fight nobody wages.
bool summonStillFights(const HeadlessDungeonState& world, const HeadlessActor& a,
                       const HeadlessMonsterSnapshot& summon) {
  // The floor compared is the summon's, not the owner's: an owner who walks to another floor keeps
  // the hold while the summon and its target share one.
  if (a.targetEntityId) {
    const HeadlessMonsterSnapshot* m = world.monster(*a.targetEntityId);
    return m != nullptr && m->alive && m->hp > 0 && m->floorId == summon.floorId;
  }
  if (a.targetActorId) {
    const HeadlessActor* t = world.actorState(*a.targetActorId);
    return t != nullptr && t->hp > 0 && t->floorId == summon.floorId;
  }
  return false;
}

}  // namespace

bool TargetAuthority::_hostileMonsterTargetAllowed(const HeadlessDungeonState& world, const std::string& actorId,
                                                   const HeadlessMonsterSnapshot* m) {
  if (m == nullptr || !m->alive || m->hp <= 0) return false;
  // A friendly monster is judged through its owner, so another player's summon can be a target
  // where the rules between the two players allow it.
  if (m->isFriendly()) return NonPvpAuthority::actorVsOwnedSummonAllowed(actorId, m->disposition.ownerActorId, world);
  return true;
}

void TargetAuthority::rememberActorTarget(HeadlessDungeonState& world, const std::string& actorId,
                                          const std::string& targetActorId) {
  HeadlessActor* a = world.actorState(actorId);
  // A refused target changes nothing: the earlier target and its remaining hold stay.
  if (a == nullptr || !actorTargetValid(world, *a, targetActorId)) return;
  // Only one of the two targets may be set, because both share the one hold timer.
  a->targetEntityId.reset();
  a->targetActorId = targetActorId;
  a->targetMemorySeconds = kHoldSeconds;
  adoptStalkFocusMark(*a);
}

void TargetAuthority::rememberMonsterTarget(HeadlessDungeonState& world, const std::string& actorId,
                                            std::int64_t monsterId) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || !_hostileMonsterTargetAllowed(world, actorId, world.monster(monsterId))) return;
  a->targetEntityId = monsterId;
  a->targetActorId.reset();
  a->targetMemorySeconds = kHoldSeconds;
  adoptStalkFocusMark(*a);
}

void TargetAuthority::setSelectedMonsterTarget(HeadlessDungeonState& world, const std::string& actorId,
                                               std::optional<std::int64_t> monsterId,
                                               const std::optional<std::string>& targetActorId) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return;
  // An empty player id counts as none, so a selection with neither id is a deselection and ends
  // the hold at once.
  if (!monsterId && (!targetActorId || targetActorId->empty())) {
    a->targetEntityId.reset();
    a->targetActorId.reset();
    a->targetMemorySeconds = 0;
    if (a->stalk) clearStalkFocusMark(*a);
    return;
  }
  // When both ids are given the player wins and the monster is ignored, even if the player is then
  // refused.
  if (targetActorId && !targetActorId->empty()) {
    rememberActorTarget(world, actorId, *targetActorId);
    return;
  }
  // The monster id is certain to be set here, as the first branch took the case of neither id.
  rememberMonsterTarget(world, actorId, *monsterId);
}

std::optional<std::int64_t> TargetAuthority::currentMonsterTarget(HeadlessDungeonState& world,
                                                                  const std::string& actorId) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return std::nullopt;
  if (!a->targetEntityId || !(a->targetMemorySeconds > 0)) {
    // Only the monster id is dropped. The timer stays, because it may be holding a player target.
    a->targetEntityId.reset();
    return std::nullopt;
  }
  if (!_hostileMonsterTargetAllowed(world, actorId, world.monster(*a->targetEntityId))) {
    a->targetEntityId.reset();
    return std::nullopt;
  }
  // Asking is itself a confirmation: a caller that asks at least every five seconds keeps a valid
  // target without any new attack.
  a->targetMemorySeconds = kHoldSeconds;
  return a->targetEntityId;
}

std::optional<std::string> TargetAuthority::currentActorTarget(HeadlessDungeonState& world,
                                                               const std::string& actorId) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return std::nullopt;
  // The validity check covers death, a change of floor and a change in the PvP rules since the
  // target was stored.
  if (!a->targetActorId || !(a->targetMemorySeconds > 0) || !actorTargetValid(world, *a, *a->targetActorId)) {
    a->targetActorId.reset();
    return std::nullopt;
  }
  a->targetMemorySeconds = kHoldSeconds;
  return a->targetActorId;
}

void TargetAuthority::tick(HeadlessDungeonState& world, double elapsed) {
  if (!(elapsed > 0)) return;
  world.actors.forEach([&](const std::string&, std::unique_ptr<HeadlessActor>& a) {
    if (!(a->targetMemorySeconds > 0)) return;
    // The summon asks for its owner's target every step; letting the hold lapse
    // while the summon still fights would call it off mid-fight.
    if (const HeadlessMonsterSnapshot* summon = livingSummonOf(world, a->id);
        summon != nullptr && summonStillFights(world, *a, *summon)) {
      // The hold is paused, not refilled: with 2 seconds left when the summon engages, 2 seconds
      // are left when its fight ends.
      return;
    }
    a->targetMemorySeconds = std::clamp(a->targetMemorySeconds - elapsed, 0.0, 9999.0);
    // The clamp yields exactly 0 at the end, so comparing with 0 is reliable.
    if (a->targetMemorySeconds == 0) a->targetEntityId.reset();
  });
}

}  // namespace quill::sim
