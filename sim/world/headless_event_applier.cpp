#include "sim/world/headless_event_applier.h"

#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"

namespace quill::sim {
namespace {

// Gold worth of one unit of a coin item class: gold, platinum, crystal.
std::int64_t coinWorth(std::int64_t itemClassId) {
  if (itemClassId >= 2148 && itemClassId <= 2151) return 1;
  if (itemClassId >= 2152 && itemClassId <= 2155) return 100;
  if (itemClassId >= 2156 && itemClassId <= 2159) return 10000;
  return 0;
}

template <class E>
HeadlessActor* target(HeadlessDungeonState& world, const E& event) {
  return world.actorState(event.actorId);
}

}  // namespace

void HeadlessEventApplier::moveActor(HeadlessActor& actor, std::int64_t floorId, std::int64_t tileX,
                                     std::int64_t tileY) {
  actor.floorId = floorId;
  actor.x = static_cast<double>(tileX) * 16.0;
  actor.y = static_cast<double>(tileY) * 16.0;
  actor.clearStepContact();
  _world->syncActorOccupancy(actor.id);
}

void HeadlessEventApplier::apply(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) apply(e);
}

void HeadlessEventApplier::apply(const SimEvent& event) {
  HeadlessDungeonState& w = *_world;
  if (const auto* e = event.as<ForgeCraftResultEvent>()) {
    if (HeadlessActor* a = target(w, *e); a && e->success && e->goldAfter) a->gold = *e->goldAfter;
  } else if (const auto* e = event.as<SkillTreeEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->skillPoints = e->points;
      if (e->goldAfter) a->gold = *e->goldAfter;
    }
  } else if (const auto* e = event.as<ForgeSkinsEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->forgeSkins.insert(e->skins.begin(), e->skins.end());
  } else if (const auto* e = event.as<ForgeCodexEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->forgeCodex.insert(e->recipeIds.begin(), e->recipeIds.end());
  } else if (const auto* e = event.as<ReputationChangedEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->lastPlayerAttackAt = e->lastPlayerAttackAt;
      a->lastPlayerKillAt = e->lastPlayerKillAt;
      a->pvpWeeklyKills = e->pvpWeeklyKills;
    }
  } else if (const auto* e = event.as<PvpEnabledAckEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->pvpEnabled = e->pvpEnabled;
  } else if (const auto* e = event.as<TravelEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->applyAllSpellCooldown(e->spellCooldownSeconds);
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<FriendTeleportEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->gold = e->goldAfter;
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<ShipVoyageEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->gold = e->goldAfter;
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<TeleportStoneWarpEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->gold = e->goldAfter;
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<QuestMasterUtilityEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      if (e->goldAfter) a->gold = *e->goldAfter;
      if (e->pityMaterials && e->pityUnique) {
        const auto setPity = [&](const char* flag, std::int64_t value) {
          if (value > 0) {
            a->storyFlags.insert_or_assign(flag, value);
          } else {
            a->storyFlags.erase(flag);
          }
        };
        setPity("gamble.pity.materials", *e->pityMaterials);
        setPity("gamble.pity.unique", *e->pityUnique);
      }
    }
  } else if (const auto* e = event.as<BackpackUpgradedEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->gold = e->goldAfter;
  } else if (const auto* e = event.as<ActorShieldEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->overhealShield = e->shield;
      a->overhealShieldSeconds = e->remainingSeconds;
    }
  } else if (const auto* e = event.as<CombatStatusEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->combatStatusSeconds = e->remainingSeconds;
      a->engagedWithMonsters = e->monstersTargeting;
    }
  } else if (const auto* e = event.as<UniquePassiveCooldownEvent>()) {
    if (HeadlessActor* a = target(w, *e); a && e->readyAt)
      a->passiveCooldownReadyAt.insert_or_assign(e->passive, *e->readyAt);
  } else if (const auto* e = event.as<StunProtectionEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->stunProtectionSeconds = e->remainingSeconds;
  } else if (const auto* e = event.as<SpellCooldownsResetEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->spellCooldowns.clear();
      a->offensiveCooldownSeconds = 0;
    }
  } else if (const auto* e = event.as<FightStatusEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->fightStatusSeconds = e->remainingSeconds;
  } else if (const auto* e = event.as<TeleportStoneDiscoveredEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->discoveredTeleportStoneIds = e->discoveredStoneIds;
  } else if (const auto* e = event.as<TeleportStoneStateEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->discoveredTeleportStoneIds = e->discoveredStoneIds;
  } else if (const auto* e = event.as<StoryFlagsEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      for (const std::string& f : e->flags) a->storyFlags.insert_or_assign(f, true);
      for (const std::string& f : e->clearedFlags) a->storyFlags.insert_or_assign(f, false);
    }
  } else if (const auto* e = event.as<EntityDespawnedEvent>()) {
    w.unregisterMonster(e->entityId);
  } else if (const auto* e = event.as<ItemSalvagedEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->gold = saturatingAdd(a->gold, e->goldGained);
  } else if (const auto* e = event.as<HolyForgeLifeRingEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->gold = e->goldAfter;
  } else if (const auto* e = event.as<ActorRevivedEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      a->hp = e->hp;
      a->maxHp = e->maxHp;
      if (e->maxMana > 0) a->maxMana = e->maxMana;
      a->mana = std::clamp<std::int64_t>(e->mana, 0, std::max<std::int64_t>(a->maxMana, 0));
      moveActor(*a, e->floorId, e->tileX, e->tileY);
    }
  } else if (const auto* e = event.as<ActivityUnlockedEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->storyFlags.insert_or_assign(e->activityId, true);
  } else if (const auto* e = event.as<QuestRewardEvent>()) {
    if (HeadlessActor* a = target(w, *e)) {
      // Reward items join the bag through the item rules' grants.
      if (e->gainedExperience > 0)
        a->experience = std::max<std::int64_t>(0, saturatingAdd(a->experience, e->gainedExperience));
      if (e->gainedGold > 0) a->gold = saturatingAdd(a->gold, e->gainedGold);
    }
  } else if (const auto* e = event.as<ShopSellEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->gold = saturatingAdd(a->gold, e->goldGained);
  } else if (const auto* e = event.as<DebugProgressionAppliedEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->experience = std::max<std::int64_t>(0, e->experience);
  } else if (const auto* e = event.as<GoldDroppedOnDeathEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->gold = e->goldAfter;
  } else if (const auto* e = event.as<DeathMarkerEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->deathMarker = e->marker;
  } else if (const auto* e = event.as<ExperienceLostEvent>()) {
    if (HeadlessActor* a = target(w, *e)) a->experience = std::max<std::int64_t>(0, e->experienceAfter);
  } else if (const auto* e = event.as<LootGrantedEvent>()) {
    HeadlessActor* a = target(w, *e);
    if (a == nullptr) return;
    const std::int64_t coinClass = e->currencyItemClassId.value_or(e->itemClassId);
    const bool currency = e->gold >= 1 || e->currencyItemClassId.has_value() || coinWorth(e->itemClassId) > 0;
    if (currency) {
      if (e->gold >= 1) {
        a->gold = saturatingAdd(a->gold, e->gold);
      } else if (const std::int64_t worth = coinWorth(coinClass); worth > 0 && e->currencyAmount > 0) {
        a->gold = saturatingAdd(a->gold, saturatingMul(e->currencyAmount, worth));
      }
    }
    // Item grants go through the item rules' bag and ammunition grants.
  }
}

}  // namespace quill::sim
