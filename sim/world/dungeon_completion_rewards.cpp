/*
 * Turns one completed run into a flat list of events and changes the world's actors on the way.
 * The reward pool is worked out once from the class; then each actor goes through experience, item
 * roll, gem roll and delivery before the next one starts. The rolls share the world's one random
 * source, so the order of actors and of rolls decides who gets what.
 */
#include "sim/world/dungeon_completion_rewards.h"

#include <algorithm>

#include "dungeon/dungeon_class.h"
#include "dungeon/dungeon_rewards.h"
#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_stacking.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/weighted_weapon_pick.h"
#include "sim/world/world_rates.h"

namespace quill::sim {

namespace {

std::vector<std::int64_t> rewardPool(const DungeonClassDef& classDef) {
  return expandedCompletionRewardPool(
      classDef, RewardPoolLookup{.itemsOfGroup = &ItemBalanceData::idsInGroup, .isUnique = &isUniqueItemClass});
}

}  // namespace

std::vector<SimEvent> DungeonCompletionRewardAuthority::grant(HeadlessDungeonState& world,
                                                              const InstanceCompletedEvent& completion) {
  const auto classDef = DungeonClasses::byId(completion.classId);
  if (classDef == nullptr) return {};
  const std::vector<std::int64_t> pool = rewardPool(*classDef);
  std::vector<SimEvent> events;
  for (const std::string& actorId : completion.actorIds) {
    HeadlessActor* a = world.actorState(actorId);
    if (a == nullptr) continue;
    DungeonRewardGrantedEvent reward{actorId, completion.classId, 0, {}};
    if (classDef->completionBonusXp >= 1) {
      // The same economy as a kill: the hero's own multiplier, then the world's rate.
      const std::int64_t base = classDef->completionBonusXp;
      // A multiplier below 1 counts as 1: a base of 500 stays 500 with multiplier 0 and becomes
      // 1500 with 3, before the world's percentage is applied.
      const std::int64_t gained = WorldRateRules::applyPercent(
          saturatingMul(base, std::max<std::int64_t>(a->expMultiplier, 1)), world.experienceBonusPercent());
      std::vector<SimEvent> granted = world.grantExperience(actorId, base, gained);
      // Stays 0 when the grant yields no events, which counts below as no experience gained.
      if (!granted.empty()) reward.gainedExperience = gained;
      // Granting experience works on the world, so the actor is looked up afresh before its
      // skills, bag and position are read.
      a = world.actorState(actorId);
      for (SimEvent& e : granted) events.push_back(std::move(e));
    }
    // A pool of weapons only favours the families the hero fights with.
    const WeaponRewardPick weapons = weaponRewardPickFor(a->combatSkills);
    std::vector<std::int64_t> items = DungeonRewards::rollItemChoices(pool, world.random(), &weapons);
    if (auto gem =
            DungeonRewards::rollBonusGem(classDef->completionGemPool, classDef->completionGemChance, world.random())) {
      items.push_back(*gem);
    }
    bool bagChanged = false;
    // Held back so that loot on the ground is told after the reward and the equipment state.
    std::vector<SimEvent> laid;
    for (const std::int64_t itemId : items) {
      if (itemId <= 0) continue;
      // Asked item by item, so a gem is measured against a bag that already holds the item granted
      // before it.
      if (world.canFitRewardItem(actorId, itemId)) {
        world.grantItemToActor(actorId, itemId, 1);
        bagChanged = true;
      } else {
        for (SimEvent& e : world.spawnReservedLoot(bindingAccountKey(*a), a->floorId, itemId, a->tileX(), a->tileY())) {
          laid.push_back(std::move(e));
        }
        // Laid at the hero's feet, it is not told as received: the reward
        // lists what reached the bag, and tells apart where the rest lies.
        reward.laidItemClassIds.push_back(itemId);
        continue;
      }
      reward.itemClassIds.push_back(itemId);
    }
    // Ids of 0 or less stand for no item; a roll of nothing else, without experience, sends no
    // reward event.
    const bool rolled = std::any_of(items.begin(), items.end(), [](std::int64_t id) { return id > 0; });
    if (reward.gainedExperience > 0 || rolled) events.emplace_back(std::move(reward));
    if (bagChanged) events.emplace_back(equipmentChangedEventFor(actorId, *a));
    for (SimEvent& e : laid) events.push_back(std::move(e));
  }
  return events;
}

}  // namespace quill::sim
