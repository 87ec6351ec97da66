/*
 * Breaks items from the bag down into gold, potions, jewels and refunds for an actor at a
 * salvager. applySalvageItem checks the actor and the place, resolves the bag row and picks a path
 * by the class found there. Each path takes the units out of the bag before it grants anything,
 * and one that refuses does so before the bag changes. A success answers with the salvage event,
 * which carries the gold and the granted ids, followed by a snapshot of the bag. A failure is a
 * single event with a reason, and also a log line when a log is given.
 */
#include "sim/forge/salvage_authority.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/salvage_rules.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/npc/npc_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The context must point to a Random, as the cast is unchecked. A bound of 0 or less answers 0
// without drawing, so it does not advance the random sequence.
std::int64_t drawFrom(void* context, std::int64_t bound) {
  return bound <= 0 ? 0 : static_cast<Random*>(context)->nextInt(bound);
}

// The consumed count of a failure tells how many units the attempt covered; no unit has left the
// bag.
SimEvent failed(const SalvageItemIntent& intent, std::string reason, std::int64_t consumed = 1) {
  ItemSalvagedEvent e;
  e.actorId = intent.actorId;
  e.batchId = intent.batchId;
  e.consumedCount = consumed;
  e.failureReason = std::move(reason);
  return SimEvent(std::move(e));
}

// "salvage refused actorId=… reason=… …"; the bag, grants and place only
// when `actor` is given, "null" for whatever is missing.
std::string refusalLine(const SalvageItemIntent& intent, const HeadlessActor* actor, std::string_view reason) {
  const std::string null = "null";
  std::string line = "salvage refused actorId=" + intent.actorId + " reason=" + std::string(reason) +
                     " index=" + std::to_string(intent.inventoryIndex) +
                     " itemClassId=" + (intent.itemClassId ? std::to_string(*intent.itemClassId) : null) +
                     " itemInstanceId=" + intent.itemInstanceId.value_or(null) +
                     " salvageAll=" + (intent.salvageAll ? "true" : "false");
  if (actor == nullptr) return line + " bagRows=null grants=null floor=null tile=null";
  std::string grants;
  for (const auto& [npcId, seconds] : actor->npcInteractGrants) {
    // Only grants with time left are listed, as expired ones would mislead whoever reads the
    // refusal.
    if (seconds > 0) grants += (grants.empty() ? "" : ", ") + npcId;
  }
  return line + " bagRows=" + std::to_string(actor->inventory.size()) + " grants=[" + grants + "]" +
         " floor=" + std::to_string(actor->floorId) + " tile=" + std::to_string(actor->tileX()) + "," +
         std::to_string(actor->tileY());
}

std::vector<SimEvent> answered(HeadlessActor& actor, const SalvageItemIntent& intent, std::int64_t classId,
                               std::int64_t group, std::vector<std::int64_t> grants, std::int64_t gold,
                               std::int64_t consumed) {
  ItemSalvagedEvent e;
  e.actorId = actor.id;
  e.success = true;
  e.group = group;
  e.grantClassIds = std::move(grants);
  e.goldGained = gold;
  e.batchId = intent.batchId;
  e.itemClassId = classId;
  e.consumedCount = consumed;
  // The snapshot reads the actor as it is now, so callers must finish all bag changes before they
  // call this.
  return {SimEvent(std::move(e)), SimEvent(equipmentChangedEventFor(actor.id, actor))};
}

std::int64_t stackUnits(const HeadlessActor& actor, std::int64_t classId, bool all) {
  const std::int64_t held = InventoryRowLookup::heldUnits(actor.inventory, classId);
  // A class that is not held gives 0 even when a single unit is asked for, which the callers turn
  // into a refusal.
  if (held < 1) return 0;
  return all ? held : 1;
}

bool canReceivePotion(const HeadlessDungeonState& world, const HeadlessActor& actor, std::int64_t count,
                      bool freesRow, std::int64_t potionClass) {
  if (count <= 0 || !InventoryPotionPolicy::canAddToInventory(count, actor.inventory, potionClass)) return false;
  const bool stacks = std::any_of(actor.inventory.begin(), actor.inventory.end(),
                                  [&](const HeadlessInventoryEntry& e) { return e.itemClassId == potionClass; });
  // An existing potion row takes the new units, so the row limit matters only when a row must be
  // added.
  if (stacks) return true;
  // With room for 20 rows and 20 in use, the potions fit only if the jewel's row goes away: 19 is
  // below 20, while 20 is not.
  const std::int64_t rows = static_cast<std::int64_t>(actor.inventory.size()) - (freesRow ? 1 : 0);
  return rows < world.bagCapacity(actor);
}

std::vector<SimEvent> salvageJewel(HeadlessDungeonState& world, HeadlessActor& actor, const SalvageItemIntent& intent,
                                   std::int64_t row, std::int64_t jewel) {
  const std::int64_t units = stackUnits(actor, jewel, intent.salvageAll);
  if (units < 1) return {failed(intent, "not_salvageable")};
  // Only the class of the first grant is used; the number of potions comes from the five per jewel
  // below.
  const std::int64_t potion = salvageJewelPotionGrants(jewel).front().classId;
  const std::int64_t carried = InventoryPotionPolicy::carriedCountForClass(actor.inventory, potion);
  const std::int64_t room = InventoryPotionPolicy::kCarryCap - carried;
  // Each jewel gives 5 potions, and only whole jewels are taken. With room for 12 potions and 4
  // jewels asked for, 12 / 5 allows 2 jewels, which make 10 potions, and the other 2 jewels stay
  // in the bag. Room for fewer than 5 refuses the request.
  const std::int64_t jewels = room > 0 ? std::min(room / 5, units) : 0;
  if (jewels < 1) return {failed(intent, "potion_cap", units)};
  const std::int64_t potions = jewels * 5;
  // This has to be worked out before the jewels are consumed, while the held count still includes
  // them.
  const bool freesRow = jewels >= InventoryRowLookup::heldUnits(actor.inventory, jewel);
  // The last check before the bag changes, since nothing below undoes a consumed jewel.
  if (!canReceivePotion(world, actor, potions, freesRow, potion)) return {failed(intent, "bag_full", jewels)};
  (void)InventoryRowLookup::consumeUnits(actor.inventory, row, jewels);
  world.grantItemToActor(actor.id, potion, potions);
  // The event lists one id per unit, so 10 potions appear as the same id ten times. Jewels yield
  // no gold and have no group, hence the zeros.
  return answered(actor, intent, jewel, 0, std::vector<std::int64_t>(static_cast<std::size_t>(potions), potion), 0,
                  jewels);
}

std::vector<SimEvent> salvageShard(HeadlessDungeonState& world, HeadlessActor& actor, const SalvageItemIntent& intent,
                                   std::int64_t row, std::int64_t shard, const SalvageRandom& draw) {
  const std::int64_t count = stackUnits(actor, shard, intent.salvageAll);
  if (count < 1) return {failed(intent, "not_salvageable")};
  std::int64_t gold = 0;
  std::vector<std::int64_t> drawn;
  // Every shard rolls its own jewels, so salvaging 3 at once makes the same draws as salvaging
  // them one after another.
  for (std::int64_t i = 0; i < count; ++i) {
    gold = saturatingAdd(gold, salvageGoldForRegularShard(shard));
    for (const SalvageGrant& g : salvageRegularShardJewels(draw, shard)) drawn.push_back(g.classId);
  }
  (void)InventoryRowLookup::consumeUnits(actor.inventory, row, count);
  // Adds the draws up so that each class is granted once with its full count: draws of A, B, A
  // become 2 of A and 1 of B. A vector keeps the order of the first draw, so the grants follow the
  // same order on every run, which a hash map would not promise.
  std::vector<std::pair<std::int64_t, std::int64_t>> totals;
  for (const std::int64_t id : drawn) {
    const auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == id; });
    if (it == totals.end()) {
      totals.emplace_back(id, 1);
    } else {
      ++it->second;
    }
  }
  for (const auto& [id, n] : totals) world.grantItemToActor(actor.id, id, n);
  // The event gets the single draws and not the totals, so the list may be moved only now that the
  // totals are built.
  return answered(actor, intent, shard, 0, std::move(drawn), gold, count);
}

std::vector<SimEvent> salvageGear(HeadlessDungeonState& world, HeadlessActor& actor, const SalvageItemIntent& intent,
                                  std::int64_t row, const ItemBalanceEntry& record, const SalvageRandom& draw) {
  // A copy and not a reference: the erase below destroys the row, and its shards, craft and
  // enhancement are still needed afterwards.
  const HeadlessInventoryEntry item = actor.inventory[static_cast<std::size_t>(row)];
  // The gear leaves first, so its row is free when the refunds are granted.
  actor.inventory.erase(actor.inventory.begin() + row);
  const ItemInvestment refund = SalvageInvestment::of(item.appliedShardClassIds, item.attackElement, item.craft,
                                                      item.enhanceLevel, item.itemClassId)
                                    .refund();
  // Gems for the enhancement level come first, then what the investment gives back; both go
  // through the same grant loop.
  std::vector<SalvageGrant> grants = salvageGemRefunds(item.enhanceLevel, record.group, draw, record.unique);
  for (const SalvageGrant& g : refund.grants()) grants.push_back(g);
  const std::int64_t gold = saturatingAdd(salvageGoldForGroup(record.group, record.unique), refund.gold);
  std::vector<std::int64_t> ids;
  for (const SalvageGrant& g : grants) {
    // Empty grants are skipped. A negative count would also turn into a huge number in the cast to
    // size_t below.
    if (g.classId <= 0 || g.count <= 0) continue;
    world.grantItemToActor(actor.id, g.classId, g.count);
    // A grant of 3 units adds its id three times, the same form the other paths use.
    ids.insert(ids.end(), static_cast<std::size_t>(g.count), g.classId);
  }
  return answered(actor, intent, item.itemClassId, record.group, std::move(ids), gold, 1);
}

}  // namespace

bool SalvageAuthority::actorAtSalvager(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* actor = world.actorState(actorId);
  if (actor == nullptr) return false;
  // Either way of access is enough: an NPC with the salvage machine, or the quest master's
  // utility.
  return NpcAuthority::actorMayUseCapability(world, *actor, NpcCapability::salvageMachine) ||
         QuestMasterUtilityAuthority::actorMayUse(world, *actor);
}

std::vector<SimEvent> SalvageAuthority::applySalvageItem(const SalvageItemIntent& intent, HeadlessDungeonState& world,
                                                         const RefusalLog& log) {
  HeadlessActor* actor = world.actorState(intent.actorId);
  // The refusals of the request itself name the bag and the place; those of
  // a path leave them out.
  const auto refuse = [&](const char* reason) {
    if (log) log(refusalLine(intent, actor, reason));
    return std::vector<SimEvent>{failed(intent, reason)};
  };
  // Passes the events of a path through unchanged and logs a refusal on the way. It looks at the
  // first event only, so a path has to put its salvage event at the front.
  const auto path = [&](std::vector<SimEvent> events) {
    const auto* answer = events.empty() ? nullptr : events.front().as<ItemSalvagedEvent>();
    if (log && answer != nullptr && !answer->success)
      log(refusalLine(intent, nullptr, answer->failureReason.value_or("")));
    return events;
  };
  // The null test comes first and ends the request, so the actor can be dereferenced from here on.
  if (actor == nullptr || !actorAtSalvager(world, intent.actorId)) return refuse("not_at_salvager");
  // A class id of 0 or less counts as no hint at all.
  const std::optional<std::int64_t> classHint =
      intent.itemClassId && *intent.itemClassId > 0 ? intent.itemClassId : std::nullopt;
  const std::int64_t row =
      InventoryRowLookup::resolve(actor->inventory, intent.inventoryIndex, intent.itemInstanceId, classHint);
  if (row < 0) return refuse("item_not_found");
  // The class is read from the row that was found, not from the request, so what is salvaged is
  // what the bag really holds there.
  const std::int64_t classId = actor->inventory[static_cast<std::size_t>(row)].itemClassId;
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(classId);
  if (record == nullptr) return refuse("not_salvageable");
  // Every draw of the request comes from the world's own source, so a seeded
  // world salvages the same way on every run.
  const SalvageRandom draw{&drawFrom, &world.random()};
  // Jewels and shards are matched by class before the item kind is looked at, so the rules further
  // down never see them.
  if (isSalvageableJewel(classId)) return path(salvageJewel(world, *actor, intent, row, classId));
  if (ElementalShardCatalog::isSalvageableShardId(classId)) {
    return path(salvageShard(world, *actor, intent, row, classId, draw));
  }
  // Gear kinds go by the gear rules alone: the content gives every item a
  // merchant value, which would otherwise turn a sword into a bare coin sum.
  if (itemKindSupportsGroup(record->kind)) {
    // A gear kind that is not accepted is refused right here and does not fall through to the
    // plain gold sale below.
    if (salvageGearKindAccepted(record->kind, record->unique)) {
      return path(salvageGear(world, *actor, intent, row, *record, draw));
    }
    return refuse("not_salvageable");
  }
  if (isOfferAltairSalvageItem(classId)) {
    const std::int64_t units = stackUnits(*actor, classId, intent.salvageAll);
    // Sent through path so that this refusal is logged like those of the other paths.
    if (units < 1) return path({failed(intent, "not_salvageable")});
    (void)InventoryRowLookup::consumeUnits(actor->inventory, row, units);
    // These items pay gold only: 3 units at 40 each give 120, with no grants and group 0. A
    // product too large for the type stops at its limit instead of wrapping.
    const std::int64_t gold = saturatingMul(units, salvageGoldForOfferAltairItem(classId));
    return answered(*actor, intent, classId, 0, {}, gold, units);
  }
  return refuse("not_salvageable");
}

}  // namespace quill::sim
