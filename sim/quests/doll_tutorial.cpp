/*
 * Moves a character through the training-doll tutorial by raising story flags on its actor, and
 * returns one event for each flag raised. syncStart raises the first flag, observeEvents the
 * second when a damage event names a training dummy, and applyDone the last, while phaseOf turns
 * the flags back into a phase. Each step reads the flags before it writes, so repeating a call
 * changes nothing and returns an empty list.
 */
#include "sim/quests/doll_tutorial.h"

#include "imports/creature_balance.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// A flag stored with another kind of value counts as unset; the type test has to come before
// std::get, which would throw on it.
bool flagSet(const OrderedMap<std::string, StoryFlagValue>& flags, const char* flag) {
  const StoryFlagValue* v = flags.get(flag);
  return v != nullptr && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

// Sets the flag and gives its event; no operation of the tutorial clears one.
SimEvent dollSetFlag(HeadlessActor& actor, const char* flag) {
  actor.storyFlags.insert_or_assign(flag, StoryFlagValue(true));
  return SimEvent(StoryFlagsEvent{actor.id, {flag}, {}, "", std::nullopt});
}

// Only skills listed here can rule the tutorial out in hasNoProficiency.
constexpr CombatSkill kSkills[] = {
    CombatSkill::bareHanded, CombatSkill::physicalDefense, CombatSkill::dagger,   CombatSkill::sword, CombatSkill::axe,
    CombatSkill::club,       CombatSkill::staff,           CombatSkill::distance, CombatSkill::blood, CombatSkill::fire,
    CombatSkill::ice,        CombatSkill::lightning,       CombatSkill::earth,    CombatSkill::death,
};

}  // namespace

DollTutorialPhase DollTutorial::phaseOf(const OrderedMap<std::string, StoryFlagValue>& flags) {
  // Done is tested first because the earlier flags stay set: started, hit and done together give
  // none, not showProficiency.
  if (flagSet(flags, kDoneFlag) || !flagSet(flags, kStartedFlag)) return DollTutorialPhase::none;
  return flagSet(flags, kHitFlag) ? DollTutorialPhase::showProficiency : DollTutorialPhase::findDoll;
}

bool DollTutorial::hasNoProficiency(const ElementProgression& skills) {
  for (const CombatSkill s : kSkills) {
    if (skills.xpOf(s) != 0) return false;
  }
  return true;
}

// The other methods dereference actorState right after this returns true, so the null test here
// covers them too.
bool DollTutorial::tracks(const HeadlessDungeonState& world, const std::string& actorId) {
  return world.actorState(actorId) != nullptr && !world.virtualPlayerIds.contains(actorId);
}

std::vector<SimEvent> DollTutorial::syncStart(HeadlessDungeonState& world, const std::string& actorId) {
  if (!tracks(world, actorId)) return {};
  HeadlessActor& actor = *world.actorState(actorId);
  if (flagSet(actor.storyFlags, kStartedFlag) || flagSet(actor.storyFlags, kDoneFlag)) return {};
  if (!hasNoProficiency(actor.combatSkills)) return {};
  return {dollSetFlag(actor, kStartedFlag)};
}

std::vector<SimEvent> DollTutorial::observeEvents(HeadlessDungeonState& world, const std::vector<SimEvent>& events) {
  std::vector<SimEvent> added;
  for (const SimEvent& e : events) {
    const auto* hit = e.as<EntityDamagedEvent>();
    // Damage without a source actor has nobody to credit.
    if (hit == nullptr || !hit->sourceActorId || !tracks(world, *hit->sourceActorId)) continue;
    const HeadlessMonsterSnapshot* target = world.monster(hit->entityId);
    if (target == nullptr || !CreatureBalanceData::isTrainingDummy(target->creatureId)) continue;
    HeadlessActor& actor = *world.actorState(*hit->sourceActorId);
    // Set at once, so a second hit in the same list finds the actor past this phase.
    if (phaseOf(actor.storyFlags) != DollTutorialPhase::findDoll) continue;
    added.push_back(dollSetFlag(actor, kHitFlag));
  }
  return added;
}

std::vector<SimEvent> DollTutorial::applyDone(const DollTutorialDoneIntent& intent, HeadlessDungeonState& world) {
  if (!tracks(world, intent.actorId)) return {};
  HeadlessActor& actor = *world.actorState(intent.actorId);
  // Covers both ends: a tutorial that never started cannot be marked done, and a finished one
  // sends no second event.
  if (phaseOf(actor.storyFlags) == DollTutorialPhase::none) return {};
  return {dollSetFlag(actor, kDoneFlag)};
}

}  // namespace quill::sim
