/*
 * Turns a matched recipe into changes to an actor's bag and the events that report them. The
 * one-piece rites check the match against the bag, change the target row in place, then spend the
 * materials and find the target again by its instance id. The ring fusion takes two rows straight
 * from a player's intent, so it checks access, ids, wear and bag room itself before it rolls. Both
 * paths draw from the world's random stream and put the equipment event last, once the bag has its
 * final state.
 */
#include "sim/forge/holy_forge_rite_authority.h"

#include "imports/item_balance.h"
#include "sim/core/random.h"
#include "sim/forge/forge_crafting_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_stacking.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Tested while the row is still signed: cast to size_t first, a row of -1 would turn into a huge
// index.
bool inBag(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t row) {
  return row >= 0 && row < static_cast<std::int64_t>(bag.size());
}

// The rows in descending order, so the earlier indices stay valid.
void holyForgeSpend(std::vector<HeadlessInventoryEntry>& bag, const std::map<std::int64_t, std::int64_t>& consumes) {
  for (auto it = consumes.rbegin(); it != consumes.rend(); ++it) {
    HeadlessInventoryEntry& e = bag[static_cast<std::size_t>(it->first)];
    // A row of 5 that gives 2 stays with 3. One that gives all it has is erased, and the rows
    // after it move down by one. Callers must have checked that each row exists and holds enough.
    e.count -= it->second;
    if (e.count < 1) bag.erase(bag.begin() + it->first);
  }
}

// Gives the first row with this instance id, or -1 when no row has it.
std::int64_t rowOf(const std::vector<HeadlessInventoryEntry>& bag, const std::optional<std::string>& instanceId) {
  for (std::size_t i = 0; i < bag.size(); ++i) {
    if (bag[i].itemInstanceId == instanceId) return static_cast<std::int64_t>(i);
  }
  return -1;
}

// A reforged item binds to its holder when its new class keeps bindings, and
// is free otherwise.
void ensureBinding(HeadlessInventoryEntry& item, const HeadlessActor& actor) {
  if (BoundItemClasses::isBoundClass(item.itemClassId)) {
    // A name already on the item is kept; only a missing or empty one is filled in with this
    // actor's key.
    if (!item.boundPlayerName || item.boundPlayerName->empty()) item.boundPlayerName = bindingAccountKey(actor);
  } else {
    item.boundPlayerName.reset();
  }
}

// Accepts a row only if it still holds the very ring the intent names, so an index that went stale
// when the bag shifted is refused. The class also needs a fusion rule and a positive wear duration
// in the catalog.
bool isFusibleRingRow(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t row, const std::string& id) {
  if (!ItemInstanceIds::isValid(id) || !inBag(bag, row)) return false;
  const HeadlessInventoryEntry& e = bag[static_cast<std::size_t>(row)];
  if (e.itemInstanceId != id || e.count <= 0 || !HolyForgeRecipes::ringFusionFor(e.itemClassId)) return false;
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(e.itemClassId);
  if (record == nullptr || record->wearDurationSeconds <= 0) return false;
  // Unused means no wear recorded yet, or the full duration still left. With a duration of 3600
  // seconds, 3600.0 remaining passes and 3599.5 does not.
  return !e.wearRemainingSeconds || *e.wearRemainingSeconds == static_cast<double>(record->wearDurationSeconds);
}

// Takes one unit and drops the row when that was the last. The erase shifts later rows, so a
// caller with two rows must take from the higher one first.
void consumeOne(std::vector<HeadlessInventoryEntry>& bag, std::int64_t row) {
  HeadlessInventoryEntry& e = bag[static_cast<std::size_t>(row)];
  if (e.count < 2) {
    bag.erase(bag.begin() + row);
  } else {
    --e.count;
  }
}

}  // namespace

// Lists the rites that change one piece of gear in place. apply refuses anything else, such as
// sigil binding, before it touches the bag.
bool HolyForgeRiteAuthority::handles(HolyForgeRecipeId recipe) noexcept {
  switch (recipe) {
    case HolyForgeRecipeId::tempering:
    case HolyForgeRecipeId::soulTempering:
    case HolyForgeRecipeId::reforge:
    case HolyForgeRecipeId::soulReforge:
    case HolyForgeRecipeId::soulSocket:
    case HolyForgeRecipeId::elementalAttunement:
      return true;
    default:
      return false;
  }
}

std::vector<SimEvent> HolyForgeRiteAuthority::apply(const std::string& actorId, HeadlessActor& actor,
                                                    HeadlessDungeonState& world, const HolyForgeRecipeMatch& match) {
  std::vector<HeadlessInventoryEntry>& bag = actor.inventory;
  if (!handles(match.recipe) || !inBag(bag, match.targetIndex)) return {};
  // Gear bound to someone else is refused here, before a random draw or a change.
  if (!actorOwnsBinding(actor, bag[static_cast<std::size_t>(match.targetIndex)])) return {};
  for (const auto& [row, units] : match.consumes) {
    // The target may not be among its own materials, or spending could erase the piece just worked
    // on. With the unit and count checks done here for every row, the later spending needs none.
    if (row == match.targetIndex || !inBag(bag, row) || units < 1) return {};
    if (bag[static_cast<std::size_t>(row)].count < units) return {};
  }
  Random& random = world.random();
  HeadlessInventoryEntry& item = bag[static_cast<std::size_t>(match.targetIndex)];
  // Kept from before the switch, which overwrites these fields; the events report the state before
  // and after.
  const std::int64_t classBefore = item.itemClassId;
  const std::int64_t levelBefore = item.enhanceLevel;
  const std::optional<std::string> elementBefore = item.attackElement;
  bool success = true;
  switch (match.recipe) {
    case HolyForgeRecipeId::tempering:
    case HolyForgeRecipeId::soulTempering:
      // A chance of 0.4 succeeds on a draw of 0.39 and fails on 0.4. On failure the piece takes
      // the match's failure level, or keeps its own level when the match names none.
      success = random.nextDouble() < match.chance;
      item.enhanceLevel = success ? match.resultEnhanceLevel : match.failureEnhanceLevel.value_or(levelBefore);
      break;
    case HolyForgeRecipeId::reforge:
    case HolyForgeRecipeId::soulReforge: {
      // Refused before the draw, as there is no index to pick from an empty pool.
      if (match.reforgePool.empty()) return {};
      const auto pick = random.nextInt(static_cast<std::int64_t>(match.reforgePool.size()));
      item.itemClassId = match.reforgePool[static_cast<std::size_t>(pick)];
      // The element is resolved for the new class, so this must follow the class change. It uses
      // the same random stream as the pick, and swapping the two steps would alter seeded results.
      item.attackElement = SimWandInfusion::resolveElement(item.itemClassId, &random);
      ensureBinding(item, actor);
      break;
    }
    case HolyForgeRecipeId::soulSocket:
      // The match carries the complete shard list after the rite, so it replaces the old list
      // instead of being added to it.
      item.appliedShardClassIds = match.resultShards;
      break;
    case HolyForgeRecipeId::elementalAttunement:
      // Attuning to the element the piece already has is refused, so no materials are spent for no
      // change.
      if (!match.element || match.element == item.attackElement) return {};
      item.attackElement = match.element;
      break;
    default:
      return {};
  }
  // Copied before spending, because erasing a lower row shifts the target and leaves the item
  // reference on another row. A target at row 5 is found at row 4 once row 2 has been emptied.
  const std::optional<std::string> instanceId = item.itemInstanceId;
  holyForgeSpend(bag, match.consumes);
  const std::int64_t at = rowOf(bag, instanceId);
  const HeadlessInventoryEntry& after = bag[static_cast<std::size_t>(at)];
  std::vector<SimEvent> events;
  if (match.recipe == HolyForgeRecipeId::tempering || match.recipe == HolyForgeRecipeId::soulTempering) {
    ItemEnhancedEvent e;
    e.actorId = actorId;
    e.gemKind = "high_forge";
    // True on a failed roll too, since the materials were spent above whatever the outcome.
    e.gemConsumed = true;
    e.success = success;
    e.itemClassId = after.itemClassId;
    e.itemInstanceId = instanceId;
    e.targetInventoryIndex = at;
    e.enhanceLevelBefore = levelBefore;
    e.enhanceLevelAfter = after.enhanceLevel;
    e.materialTier = after.materialTier;
    events.emplace_back(std::move(e));
  } else {
    HolyForgeRiteEvent e;
    e.actorId = actorId;
    e.rite = std::string(holyForgeRecipeName(match.recipe));
    e.success = true;
    e.itemClassIdBefore = classBefore;
    e.itemClassId = after.itemClassId;
    e.itemInstanceId = instanceId;
    e.enhanceLevel = after.enhanceLevel;
    e.socketCount = static_cast<std::int64_t>(after.appliedShardClassIds.size());
    e.attackElementBefore = elementBefore;
    e.attackElement = after.attackElement;
    events.emplace_back(std::move(e));
  }
  events.emplace_back(equipmentChangedEventFor(actorId, actor));
  return events;
}

// Fuses two rings of one class into the class their rule names. All refusals come before the roll,
// so a refused request neither advances the random stream nor costs a ring.
std::vector<SimEvent> HolyForgeRecipeAuthority::applyLifeRings(const HolyForgeLifeRingIntent& intent,
                                                               HeadlessDungeonState& world) {
  HeadlessActor* actor = world.actorState(intent.actorId);
  if (actor == nullptr || !HolyForgeAccess::actorMayUse(world, *actor)) return {};
  // Two units of one stack do not count as a pair: both the rows and the instance ids must differ.
  if (intent.inventoryIndexA == intent.inventoryIndexB || intent.itemInstanceIdA == intent.itemInstanceIdB) return {};
  std::vector<HeadlessInventoryEntry>& bag = actor->inventory;
  if (!isFusibleRingRow(bag, intent.inventoryIndexA, intent.itemInstanceIdA) ||
      !isFusibleRingRow(bag, intent.inventoryIndexB, intent.itemInstanceIdB)) {
    return {};
  }
  const std::int64_t ringClass = bag[static_cast<std::size_t>(intent.inventoryIndexA)].itemClassId;
  if (bag[static_cast<std::size_t>(intent.inventoryIndexB)].itemClassId != ringClass) return {};
  const auto rule = HolyForgeRecipes::ringFusionFor(ringClass);
  if (!rule || ItemBalanceData::kindFor(rule->resultClassId) != ItemKind::ring) return {};
  bool fits = false;
  if (headlessStackableItem(rule->resultClassId)) {
    for (std::size_t i = 0; i < bag.size() && !fits; ++i) {
      const auto row = static_cast<std::int64_t>(i);
      // A stackable result needs no new row if the bag already holds its class. The two ring rows
      // are left out because they may vanish when spent.
      fits = row != intent.inventoryIndexA && row != intent.inventoryIndexB && bag[i].itemClassId == rule->resultClassId;
    }
  }
  // Otherwise a row must be free after the rings are gone. In a full bag of 20, two single rings
  // leave 18 rows and the result fits; two stacks of 2 leave 20 and it does not.
  if (!fits) {
    std::int64_t rows = static_cast<std::int64_t>(bag.size());
    if (bag[static_cast<std::size_t>(intent.inventoryIndexA)].count == 1) --rows;
    if (bag[static_cast<std::size_t>(intent.inventoryIndexB)].count == 1) --rows;
    fits = rows < world.bagCapacity(*actor);
  }
  if (!fits) return {};
  const bool success = world.random().nextDouble() < rule->chance;
  // Higher row first: for rows 2 and 5, erasing 2 first would move the second ring to row 4.
  consumeOne(bag, std::max(intent.inventoryIndexA, intent.inventoryIndexB));
  consumeOne(bag, std::min(intent.inventoryIndexA, intent.inventoryIndexB));
  if (success) {
    applyBagItemGrant(bag, 1, &headlessStackableItem, rule->resultClassId, BagGrantFields{.random = &world.random()});
  }
  HolyForgeLifeRingEvent e;
  e.actorId = actor->id;
  e.success = success;
  e.goldAfter = actor->gold;
  // A class id of 0 tells the receiver that the rings were lost without a result.
  e.resultClassId = success ? rule->resultClassId : 0;
  return {SimEvent(std::move(e)), SimEvent(equipmentChangedEventFor(actor->id, *actor))};
}

}  // namespace quill::sim
