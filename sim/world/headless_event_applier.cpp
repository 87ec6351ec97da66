/*
 * Carries events into the world's records. One dispatch function tests an event against the known
 * kinds in turn, looks the actor up through the alias, and writes the event's values. Single items
 * reach the bag through one helper that checks row limits and potion caps, while travel and
 * revival go through another that keeps the occupancy record in step with the position. Events in
 * a list are applied in order, so each one sees the state the earlier ones left. Branches that
 * replace a whole bag build the new one aside first, so that a refused bag can leave the actor as
 * it was.
 */
#include "sim/world/headless_event_applier.h"

#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/items/gear_rules.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/protocol/messages_status.h"
#include "sim/quests/task_limit.h"
#include "sim/world/waygate_authority.h"

namespace quill::sim {
namespace {

// Gold worth of one unit of a coin item class: gold, platinum, crystal.
std::int64_t coinWorth(std::int64_t itemClassId) {
  // Zero doubles as the answer for a class that is no coin, and the loot branch relies on that to
  // tell currency from goods. Three units of class 2156 are worth 3 * 10000 = 30000 gold.
  if (itemClassId >= 2148 && itemClassId <= 2151) return 1;
  if (itemClassId >= 2152 && itemClassId <= 2155) return 100;
  if (itemClassId >= 2156 && itemClassId <= 2159) return 10000;
  return 0;
}

// Each non-stackable unit becomes a bag row of its own: a count beyond any
// bag is a broken or hostile event, never a grant to honour.
constexpr std::int64_t kMaxGrantRows = 10'000;

// Builds a separate list in the order of the rows, so callers can check it before it replaces an
// actor's bag.
std::vector<HeadlessInventoryEntry> entriesFrom(const std::vector<InventoryEntrySnapshot>& rows) {
  std::vector<HeadlessInventoryEntry> out;
  out.reserve(rows.size());
  for (const InventoryEntrySnapshot& r : rows) out.push_back(inventoryEntryFromSnapshot(r));
  return out;
}

// Whether every line of a grant can be delivered: the potion caps hold for
// the lines together and no line is an impossible count.
bool linesDeliverable(const HeadlessActor& actor, const std::vector<ShopPurchaseLine>& lines) {
  // The lines are gathered first and tested in one call, since two lines may each fit under a cap
  // that their sum would break.
  ClassQuantities quantities;
  for (const ShopPurchaseLine& l : lines) {
    // A line without a class or a count is passed over rather than refused, just as _addItem
    // ignores it, so it does not block the rest of the grant.
    if (l.itemClassId < 1 || l.count < 1) continue;
    // A non-stackable line of 10000 units still passes; one of 10001 refuses the whole grant, not
    // just that line.
    if (!headlessStackableItem(l.itemClassId) && l.count > kMaxGrantRows) return false;
    quantities.emplace_back(l.itemClassId, l.count);
  }
  return InventoryPotionPolicy::canGrantQuantities(actor.inventory, quantities);
}

}  // namespace

// Shared by travel and revival. The caller has already settled gold, cooldowns or health; this
// part changes the place alone.
void HeadlessEventApplier::moveActor(HeadlessActor& actor, std::int64_t floorId, std::int64_t tileX,
                                     std::int64_t tileY) {
  actor.floorId = floorId;
  // Tiles become world units at 16 to a tile, so tile 10 is stored as 160.0.
  actor.x = static_cast<double>(tileX) * 16.0;
  actor.y = static_cast<double>(tileY) * 16.0;
  actor.clearStepContact();
  // The sync is given only the actor's id, so the new floor and coordinates have to be stored
  // before this call.
  _world->syncActorOccupancy(actor.id);
}

// Runs its checks before touching the bag, so a refused item leaves the bag unchanged. It returns
// nothing: a caller that needs several items to arrive together must ask linesDeliverable first.
void HeadlessEventApplier::_addItem(HeadlessActor& actor, std::int64_t itemClassId, std::int64_t count,
                                    const std::optional<std::string>& attackElement,
                                    const std::optional<std::string>& itemInstanceId, const BagGrantFields& fields) {
  if (itemClassId < 1 || count < 1) return;
  if (!headlessStackableItem(itemClassId) && count > kMaxGrantRows) return;
  if (!InventoryPotionPolicy::canAddToInventory(count, actor.inventory, itemClassId)) return;
  // Works on a copy of the caller's fields. The instance id and element passed as arguments
  // replace whatever the fields held, and the binding key is taken from the actor who receives the
  // item.
  BagGrantFields f = fields;
  f.itemInstanceId = itemInstanceId;
  f.attackElement = attackElement;
  f.bindUniqueTo = bindingAccountKey(actor);
  applyBagItemGrant(actor.inventory, count, &headlessStackableItem, itemClassId, f);
}

void HeadlessEventApplier::aliasActor(std::string from, std::string to) {
  _aliasFrom = std::move(from);
  // The test reads _aliasFrom because `from` has just been moved out and can no longer be relied
  // on. With no source id the target is emptied too, so no stale half of an alias remains.
  _aliasTo = _aliasFrom.empty() ? std::string() : std::move(to);
}

// Follows the alias one step only: the target id is not looked up as an alias again. An event that
// already names the target id reaches the same actor through the last line. Callers must test the
// result for null.
HeadlessActor* HeadlessEventApplier::actorFor(const std::string& actorId) const {
  if (!_aliasFrom.empty() && actorId == _aliasFrom) return _world->actorState(_aliasTo);
  return _world->actorState(actorId);
}

void HeadlessEventApplier::apply(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) apply(e);
}

// The first matching kind handles the event and the rest of the chain is passed over. A `return`
// inside a branch ends this one event; the loop over a list still goes on to the next.
void HeadlessEventApplier::apply(const SimEvent& event) {
  HeadlessDungeonState& w = *_world;
  if (const auto* e = event.as<ForgeCraftResultEvent>()) {
    // A failed forging has spent its gold too, and says so; a refusal spent nothing and carries no purse.
    if (HeadlessActor* a = actorFor(e->actorId); a && e->goldAfter) a->gold = *e->goldAfter;
  } else if (const auto* e = event.as<SkillTreeEvent>()) {
    // Points are a new total, not a gain. Gold is written only when the event carries a purse, so
    // an event without one leaves the old sum standing.
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->skillPoints = e->points;
      if (e->goldAfter) a->gold = *e->goldAfter;
    }
  } else if (const auto* e = event.as<ForgeSkinsEvent>()) {
    // Inserting merges the event's skins with those already held: a repeated skin changes nothing
    // and none is taken away. The recipe ids in the next branch work the same way.
    if (HeadlessActor* a = actorFor(e->actorId)) a->forgeSkins.insert(e->skins.begin(), e->skins.end());
  } else if (const auto* e = event.as<ForgeCodexEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->forgeCodex.insert(e->recipeIds.begin(), e->recipeIds.end());
  } else if (const auto* e = event.as<OutfitProgressEvent>()) {
    // Counts only grow and earned outfits stay earned: a copy behind the
    // event keeps what it has beyond it.
    if (HeadlessActor* a = actorFor(e->actorId)) a->outfitProgress.mergeFrom(e->progress);
  } else if (const auto* e = event.as<AppearanceUpdatedEvent>()) {
    // The look the world settled on, also when it kept the old one: a copy
    // that showed a change at once follows the world's word.
    if (HeadlessActor* a = actorFor(e->actorId)) a->appearance = e->appearance;
  } else if (const auto* e = event.as<ReputationChangedEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->lastPlayerAttackAt = e->lastPlayerAttackAt;
      a->lastPlayerKillAt = e->lastPlayerKillAt;
      a->pvpWeeklyKills = e->pvpWeeklyKills;
    }
  } else if (const auto* e = event.as<PvpEnabledAckEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->pvpEnabled = e->pvpEnabled;
  } else if (const auto* e = event.as<TravelEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->applyAllSpellCooldown(e->spellCooldownSeconds);
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<FriendTeleportEvent>()) {
    // The purse is set to the balance after the fare, not reduced by a price, so applying the same
    // event twice does not charge twice.
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->gold = e->goldAfter;
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<ShipVoyageEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->gold = e->goldAfter;
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<WaygateTravelEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->gold = e->goldAfter;
      // When the event has no time of use, the time already held in the story flags is read and
      // handed back in, so the write does not replace it with an empty one.
      WaygateState::write(a->storyFlags, e->markExpiresAt, e->markNpcId,
                          e->usedAt ? e->usedAt : WaygateState::usedAt(a->storyFlags));
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<TeleportStoneWarpEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->gold = e->goldAfter;
      moveActor(*a, e->floorId, e->toX, e->toY);
    }
  } else if (const auto* e = event.as<QuestMasterUtilityEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      if (e->goldAfter) a->gold = *e->goldAfter;
      // The two counters are written as a pair: an event that carries just one of them changes
      // neither.
      if (e->pityMaterials && e->pityUnique) {
        const auto setPity = [&](const char* flag, std::int64_t value) {
          // A counter at zero or below is removed rather than stored. A value of 3 is kept as 3,
          // while 0 erases the flag.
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
    if (HeadlessActor* a = actorFor(e->actorId)) a->gold = e->goldAfter;
  } else if (const auto* e = event.as<ActorShieldEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->overhealShield = e->shield;
      a->overhealShieldSeconds = e->remainingSeconds;
    }
  } else if (const auto* e = event.as<CombatStatusEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->combatStatusSeconds = e->remainingSeconds;
      a->engagedWithMonsters = e->monstersTargeting;
    }
  } else if (const auto* e = event.as<UniquePassiveCooldownEvent>()) {
    // Without a ready time the earlier entry stays. Entries are keyed by passive, so the update
    // leaves other passives' times alone.
    if (HeadlessActor* a = actorFor(e->actorId); a && e->readyAt)
      a->passiveCooldownReadyAt.insert_or_assign(e->passive, *e->readyAt);
  } else if (const auto* e = event.as<StunProtectionEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->stunProtectionSeconds = e->remainingSeconds;
  } else if (const auto* e = event.as<SpellCooldownsResetEvent>()) {
    // Both the per-spell entries and the separate offensive timer are reset, since clearing one
    // would leave the other still counting.
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->spellCooldowns.clear();
      a->offensiveCooldownSeconds = 0;
    }
  } else if (const auto* e = event.as<FightStatusEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->fightStatusSeconds = e->remainingSeconds;
  } else if (const auto* e = event.as<TeleportStoneDiscoveredEvent>()) {
    // The list is replaced by the event's full list, not extended, so a stone missing from the
    // event is gone from the actor too.
    if (HeadlessActor* a = actorFor(e->actorId)) a->discoveredTeleportStoneIds = e->discoveredStoneIds;
  } else if (const auto* e = event.as<TeleportStoneStateEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->discoveredTeleportStoneIds = e->discoveredStoneIds;
  } else if (const auto* e = event.as<StoryFlagsEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      // Raised flags are written first and cleared ones second, so a flag named in both lists ends
      // as false. A cleared flag stays in the map with the value false, unlike the pity counters
      // above, which are erased.
      for (const std::string& f : e->flags) a->storyFlags.insert_or_assign(f, true);
      for (const std::string& f : e->clearedFlags) a->storyFlags.insert_or_assign(f, false);
    }
  } else if (const auto* e = event.as<EntityDespawnedEvent>()) {
    // Monsters are found by the event's own id; the actor alias plays no part here.
    w.unregisterMonster(e->entityId);
  } else if (const auto* e = event.as<ItemSalvagedEvent>()) {
    // This is a gain added to the purse, so applying the event twice would credit it twice. The
    // saturating sum stops at the limit of the type instead of wrapping round.
    if (HeadlessActor* a = actorFor(e->actorId)) a->gold = saturatingAdd(a->gold, e->goldGained);
  } else if (const auto* e = event.as<HolyForgeLifeRingEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->gold = e->goldAfter;
  } else if (const auto* e = event.as<ActorRevivedEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->hp = e->hp;
      a->maxHp = e->maxHp;
      // The maximum is taken only when it is positive, and it must be settled before the next
      // line, which uses it as the upper bound.
      if (e->maxMana > 0) a->maxMana = e->maxMana;
      // Mana is held between 0 and the maximum. With a held maximum of 50, an event with maxMana 0
      // and mana 80 leaves 50. The inner max keeps the upper bound from falling below 0, since
      // std::clamp is undefined when its bounds are reversed.
      a->mana = std::clamp<std::int64_t>(e->mana, 0, std::max<std::int64_t>(a->maxMana, 0));
      moveActor(*a, e->floorId, e->tileX, e->tileY);
    }
  } else if (const auto* e = event.as<ActivityUnlockedEvent>()) {
    // The activity's id itself serves as the story flag's name.
    if (HeadlessActor* a = actorFor(e->actorId)) a->storyFlags.insert_or_assign(e->activityId, true);
  } else if (const auto* e = event.as<DezoduActivityCooldownClearedEvent>()) {
    // Every giver offers an activity again at once, on this copy as in the
    // world that cleared them.
    if (HeadlessActor* a = actorFor(e->actorId)) a->activityStartedAtByGiver = {};
  } else if (const auto* e = event.as<QuestAcceptedEvent>()) {
    HeadlessActor* a = actorFor(e->actorId);
    // A quest accepted without a task start time leaves the recorded starts as they are.
    if (a != nullptr && e->taskStartedAt) {
      a->dezoduTaskStartTimes = DezoduTaskLimit::recordStart(a->dezoduTaskStartTimes, *e->taskStartedAt);
    }
  } else if (const auto* e = event.as<QuestRewardEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      // The reward's items come all together or not at all.
      if (linesDeliverable(*a, e->items)) {
        // The lines were checked together above, yet each _addItem call checks again against the
        // bag as the earlier lines have left it.
        for (const ShopPurchaseLine& l : e->items)
          _addItem(*a, l.itemClassId, l.count, l.attackElement, l.itemInstanceId);
      }
      // Experience and gold do not depend on the items: they are credited even when the items were
      // refused. Zero or negative gains are ignored, and the experience total is kept from falling
      // below zero.
      if (e->gainedExperience > 0)
        a->experience = std::max<std::int64_t>(0, saturatingAdd(a->experience, e->gainedExperience));
      if (e->gainedGold > 0) a->gold = saturatingAdd(a->gold, e->gainedGold);
    }
  } else if (const auto* e = event.as<ShopSellEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->gold = saturatingAdd(a->gold, e->goldGained);
  } else if (const auto* e = event.as<DebugProgressionAppliedEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->experience = std::max<std::int64_t>(0, e->experience);
  } else if (const auto* e = event.as<GoldDroppedOnDeathEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->gold = e->goldAfter;
  } else if (const auto* e = event.as<DeathMarkerEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->deathMarker = e->marker;
  } else if (const auto* e = event.as<ExperienceLostEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) a->experience = std::max<std::int64_t>(0, e->experienceAfter);
  } else if (const auto* e = event.as<LootGrantedEvent>()) {
    HeadlessActor* a = actorFor(e->actorId);
    if (a == nullptr) return;
    // An explicit currency class wins over the item class when the value of the coins is looked
    // up.
    const std::int64_t coinClass = e->currencyItemClassId.value_or(e->itemClassId);
    // Any one of three signs makes the loot currency: a ready gold sum, a currency class, or an
    // item class that is itself a coin.
    const bool currency = e->gold >= 1 || e->currencyItemClassId.has_value() || coinWorth(e->itemClassId) > 0;
    if (currency) {
      // A ready gold sum is used as it stands and the coins are not counted on top. Otherwise the
      // amount is multiplied by the coin's worth: 5 coins of class 2152 give 5 * 100 = 500 gold.
      if (e->gold >= 1) {
        a->gold = saturatingAdd(a->gold, e->gold);
      } else if (const std::int64_t worth = coinWorth(coinClass); worth > 0 && e->currencyAmount > 0) {
        a->gold = saturatingAdd(a->gold, saturatingMul(e->currencyAmount, worth));
      }
    }
    // Currency never becomes a bag item, even when it added no gold above.
    if (currency || e->itemClassId <= 0) return;
    if (e->count < 1) return;
    // The ammunition slot is offered the item first. When it takes the grant the event ends here,
    // or the same units would be added to the bag as well.
    if (applyAmmoSlotGrant(a->equipment, e->count, e->itemClassId, e->itemInstanceId)) return;
    _addItem(*a, e->itemClassId, e->count, e->attackElement, e->itemInstanceId,
             {.enhanceLevel = e->enhanceLevel,
              .materialTier = e->materialTier,
              .boundPlayerName = e->boundPlayerName,
              .craft = e->craft,
              .wearRemainingSeconds = e->wearRemainingSeconds,
              .appliedShardClassIds = e->appliedShardClassIds});
  } else if (const auto* e = event.as<EquipmentChangedEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      a->inventory = entriesFrom(e->inventory);
      // The event describes the whole gear, so the old map is emptied first; otherwise a slot the
      // event leaves out would keep its former item.
      a->equipment.clear();
      // The gear has its eleven slots only: an item the event names under any
      // other would be worn nowhere yet counted as worn.
      for (const auto& [slot, row] : e->equipment) {
        if (GearSlots::isSlot(slot)) a->equipment.insert_or_assign(slot, inventoryEntryFromSnapshot(row));
      }
    }
  } else if (const auto* e = event.as<HotbarUpdatedEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      // Slots and potion binds pass through the hotbar's own rules before they are stored, so the
      // actor holds the sanitized form and not the raw event values.
      a->hotbarItemIds = HotbarAuthority::sanitize(e->slots);
      a->hotbarHealthPotionItemId = HotbarAuthority::sanitizeHealthPotionBind(e->healthPotionItemId);
      a->hotbarManaPotionItemId = HotbarAuthority::sanitizeManaPotionBind(e->manaPotionItemId);
    }
  } else if (const auto* e = event.as<MarketplaceSnapshotEvent>()) {
    if (HeadlessActor* a = actorFor(e->actorId)) {
      std::vector<HeadlessInventoryEntry> bag = entriesFrom(e->inventory);
      // With nothing to add, the check judges the new bag by itself. It comes before the first
      // write, so a refused bag leaves gold, coins and inventory together as they were.
      if (!InventoryPotionPolicy::canGrantEntries(bag, {})) return;
      a->gold = e->goldAfter;
      a->quillCoins = e->quillCoinsAfter;
      a->inventory = std::move(bag);
    }
  } else if (const auto* e = event.as<TradeCompletedEvent>()) {
    // The swap is the world's: the trader's bag and purse are its word.
    if (HeadlessActor* a = actorFor(e->actorId)) {
      std::vector<HeadlessInventoryEntry> bag = entriesFrom(e->inventory);
      // The same order as for the marketplace: the check stands before both writes, so the purse
      // never changes without the bag.
      if (!InventoryPotionPolicy::canGrantEntries(bag, {})) return;
      a->gold = std::max<std::int64_t>(0, e->gold);
      a->inventory = std::move(bag);
    }
  } else if (const auto* e = event.as<ShopPurchaseEvent>()) {
    HeadlessActor* a = actorFor(e->actorId);
    if (a == nullptr) return;
    const bool quillCoins = e->currencyId == "quillCoins";
    // An event without an inventory is replayed as a purchase, with costs subtracted and lines
    // added. One with an inventory replaces the bag and sets the balances it reports.
    if (!e->inventory) {
      // Gold is taken only for goods that all arrive.
      if (!linesDeliverable(*a, e->items)) return;
      a->gold = saturatingSub(a->gold, e->goldSpent);
      if (quillCoins) a->quillCoins = saturatingSub(a->quillCoins, e->currencySpent);
      for (const ShopPurchaseLine& l : e->items)
        _addItem(*a, l.itemClassId, l.count, l.attackElement, l.itemInstanceId);
      return;
    }
    std::vector<HeadlessInventoryEntry> bag = entriesFrom(*e->inventory);
    // A bag that fails the check ends the event before the balances are touched.
    if (!InventoryPotionPolicy::canGrantEntries(bag, {})) return;
    a->inventory = std::move(bag);
    if (e->goldAfter) a->gold = *e->goldAfter;
    if (quillCoins && e->currencyAfter) a->quillCoins = *e->currencyAfter;
  } else if (const auto* e = event.as<ShopPurchaseRejectedEvent>()) {
    // A refused Quill Coin purchase carries the balance the account holds
    // now (the reason it may have failed): the purse shown follows it.
    HeadlessActor* a = actorFor(e->actorId);
    // Other currencies, a missing balance and a negative one are all ignored, so the held amount
    // changes only on a usable figure.
    if (a != nullptr && e->currencyId == "quillCoins" && e->currencyAfter && *e->currencyAfter >= 0) {
      a->quillCoins = *e->currencyAfter;
    }
  } else if (const auto* e = event.as<GroundLootSpawnedEvent>()) {
    w.placeLoot(GroundLootSnapshot::fromSpawnedEvent(*e));
  } else if (const auto* e = event.as<LootRemovedFromGroundEvent>()) {
    w.groundLoot.remove(e->lootKey);
  } else if (const auto* e = event.as<GroundLootRelocatedEvent>()) {
    GroundLootSnapshot pile;
    // Starting from the known pile keeps the properties that are not overwritten below. A pile not
    // yet known starts from a default record with its shard list emptied.
    if (const GroundLootSnapshot* old = w.groundLoot.byKey(e->lootKey))
      pile = *old;
    else
      pile.appliedShardClassIds.clear();
    const std::optional<double> keptTime = pile.placedAtSimSeconds;
    pile.lootKey = e->lootKey;
    pile.floorId = e->floorId;
    pile.tileX = e->tileX;
    pile.tileY = e->tileY;
    pile.itemClassId = e->itemClassId;
    pile.gold = e->gold;
    pile.currencyAmount = e->currencyAmount;
    pile.count = e->count;
    pile.isCurrency = e->isCurrency;
    pile.attackElement = e->attackElement;
    pile.enhanceLevel = e->enhanceLevel;
    pile.materialTier = e->materialTier;
    // The event's placing time wins; without one, the pile keeps the time it had before the move,
    // so relocating it does not lose its age.
    pile.placedAtSimSeconds = e->placedAtSimSeconds ? e->placedAtSimSeconds : keptTime;
    w.groundLoot.store(std::move(pile));
  }
}

}  // namespace quill::sim
