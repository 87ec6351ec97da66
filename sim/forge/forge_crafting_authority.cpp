/*
 * Settles what a player does with forge recipes: learning them, crafting directly, infusing a
 * crafted item with a rite, and offering bag rows to the crucible. The direct actions look up the
 * actor, ask for a refusal first, and only then pay and change the bag, answering with events. A
 * crucible craft runs in two stages: the offering is resolved, checked and queued unpaid, then
 * tickForgings counts it down and _finish resolves and checks it afresh before paying. Both craft
 * paths end in the same forge helper, which spends before it grants. Checks and payment both count
 * on the actor's live bag, so their order matters throughout.
 */
#include "sim/forge/forge_crafting_authority.h"

#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/forge/holy_forge_crucible.h"
#include "sim/forge/holy_forge_rite_authority.h"
#include "sim/forge/holy_forge_sigils.h"
#include "sim/forge/forge_skins.h"
#include "sim/forge/shard_forge_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_stacking.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The context must point at a bag vector, since the cast is unchecked. craftBlock and infuseBlock
// pass the actor's own inventory.
std::int64_t heldCount(const void* context, std::int64_t itemClassId) {
  return InventoryRowLookup::heldUnits(*static_cast<const std::vector<HeadlessInventoryEntry>*>(context), itemClassId);
}

// Borrows the bag rather than copying it, so it must not outlive the actor's inventory; callers
// keep it on the stack for the length of one check.
struct BagRoom {
  const std::vector<HeadlessInventoryEntry>* bag;
  std::int64_t capacity;
};

// Adapts fitsAfterSpending to the plain function pointer the catalog and the crucible take; the
// context must be a BagRoom.
bool fitsBag(const void* context, const ForgeCost& cost) {
  const auto* room = static_cast<const BagRoom*>(context);
  return ForgeCraftingAuthority::fitsAfterSpending(*room->bag, room->capacity, cost);
}

// A negative recipe id is reported as 0. Gold is not filled in here, so a failure that costs
// something must set goldAfter itself, as _finish does.
ForgeCraftResultEvent failed(const std::string& actorId, std::string action, std::string reason,
                             std::int64_t recipeItemId = 0) {
  ForgeCraftResultEvent e;
  e.actorId = actorId;
  e.action = std::move(action);
  e.success = false;
  e.reason = std::move(reason);
  e.recipeItemId = std::max<std::int64_t>(0, recipeItemId);
  return e;
}

// A forge action that changed the item and the bag: its result, then the bag.
std::vector<SimEvent> succeeded(const HeadlessActor& actor, std::string action, std::int64_t recipeId,
                                std::int64_t itemClassId, const std::string& instanceId, const std::string& name) {
  ForgeCraftResultEvent ok;
  ok.actorId = actor.id;
  ok.action = std::move(action);
  ok.success = true;
  ok.recipeItemId = recipeId;
  ok.itemClassId = itemClassId;
  ok.itemInstanceId = instanceId;
  ok.name = name;
  ok.goldAfter = actor.gold;
  return {SimEvent(std::move(ok)), SimEvent(equipmentChangedEventFor(actor.id, actor))};
}

std::string reasonOf(ForgeCraftBlock block) {
  return std::string(ForgeCosts::blockName(block));
}

// Expects a cost that was already checked: gold stops at 0 and missing items are passed over
// silently, so a shortfall would not be reported. Rows may be erased, which invalidates pointers,
// references and indices into the bag.
void spend(HeadlessActor& actor, const ForgeCost& cost) {
  actor.gold = std::max<std::int64_t>(0, saturatingSub(actor.gold, cost.gold()));
  for (const auto& [id, count] : cost.items()) ForgeCraftingAuthority::consumeFromBag(actor.inventory, id, count);
}

// Changes the codex only; taking the recipe item out of the bag is the caller's part. The codex
// event comes before the result, so a receiver has the new codex when it reads the success.
std::vector<SimEvent> addToCodex(HeadlessActor& actor, std::int64_t recipeId) {
  actor.forgeCodex.insert(recipeId);
  ForgeCraftResultEvent ok;
  ok.actorId = actor.id;
  ok.action = "learn";
  ok.success = true;
  ok.recipeItemId = recipeId;
  return {SimEvent(ForgeCraftingAuthority::codexEvent(actor, recipeId)), SimEvent(std::move(ok))};
}

// Forges the item into the bag and answers with its result and the bag.
std::vector<SimEvent> forge(HeadlessDungeonState& world, HeadlessActor& actor, const ForgeCost& cost,
                            const std::optional<std::string>& element, std::int64_t look, const std::string& name,
                            std::int64_t recipeId, std::int64_t templateId, std::int64_t roll, std::int64_t skin) {
  // Paying comes first so that rows used up by the cost are free for the new item, which is also
  // how fitsAfterSpending judged the room.
  spend(actor, cost);
  CraftedItemData crafted;
  // Falls back to the name as given when normalizing yields nothing.
  crafted.name = ForgeCosts::normalizeName(name).value_or(name);
  crafted.look = ForgeCrafting::storedLook(templateId, look);
  crafted.roll = roll;
  crafted.skin = skin;
  // The id is planned on the bag as it stands after paying and handed to the grant, so the result
  // event can name the exact row. Nothing may alter the bag between the two calls.
  const std::string instanceId = planBagGrantInstanceId(actor.inventory, &headlessStackableItem, templateId);
  applyBagItemGrant(actor.inventory, 1, &headlessStackableItem, templateId,
                    BagGrantFields{.itemInstanceId = instanceId,
                                   .attackElement = element,
                                   .materialTier = GearTiers::forgedTier(templateId),
                                   .boundPlayerName = bindingAccountKey(actor),
                                   .craft = crafted,
                                   .random = &world.random()});
  return succeeded(actor, "craft", recipeId, templateId, instanceId, crafted.name);
}

// The crucible plan of an offering for the actor, none when the offering is
// no forging offering at all.
std::optional<ForgeCruciblePlan> planFor(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                         const std::vector<ForgeIngredient>& offering, const ForgeCraftChoice& choice,
                                         const BagRoom& room) {
  // No plan means the materials are no forging at all, while a plan with a block means a forging
  // that is refused. Callers report the two with different reasons.
  const auto materials = ForgeCrucible::materialsOf(offering);
  if (!materials) return std::nullopt;
  (void)world;
  return ForgeCrucible::plan(
      *materials, ForgeCrucibleChoice{choice.classKey, choice.templateClassId, choice.lookClassId, choice.name},
      ForgeCrucibleActor{&actor.forgeCodex, actor.gold, &fitsBag, &room, &actor.forgeSkins});
}

}  // namespace

// Two ways in: standing near the forge on the city floor, or reaching an NPC with the forge
// capability. The floor is tested first because the same tile coordinates on another floor mean
// another place.
bool HolyForgeAccess::actorMayUse(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  if (actor.floorId == kCityFloorId && CityOutdoors::isNearHolyForge(actor.tileX(), actor.tileY())) return true;
  return NpcAuthority::actorMayUseCapability(world, actor, NpcCapability::holyForge);
}

bool OccultistAccess::actorMayUse(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  return NpcAuthority::actorMayUseCapability(world, actor, NpcCapability::occultist);
}

// Takes units from the end of the bag backwards, so later stacks go first. With stacks of 3 and 5
// and a count of 6, the last gives 5 and the first gives 1, leaving 2. If the bag holds less than
// the count, it takes what there is and says nothing.
void ForgeCraftingAuthority::consumeFromBag(std::vector<HeadlessInventoryEntry>& bag, std::int64_t itemClassId,
                                            std::int64_t count) {
  std::int64_t left = count;
  for (auto it = bag.rbegin(); it != bag.rend() && left > 0; ++it) {
    if (it->itemClassId != itemClassId || it->count <= 0) continue;
    const std::int64_t take = std::min(left, it->count);
    it->count -= take;
    left -= take;
  }
  // Emptied rows are removed only after the walk, because erasing inside it would disturb the
  // reverse iterators. Later rows shift down, so indices taken earlier are stale.
  std::erase_if(bag, [](const HeadlessInventoryEntry& e) { return e.count <= 0; });
}

// Sends the whole codex in ascending order rather than a difference, plus the id just learned, or
// 0 when that is negative.
ForgeCodexEvent ForgeCraftingAuthority::codexEvent(const HeadlessActor& actor, std::int64_t learned) {
  return ForgeCodexEvent{actor.id, std::vector<std::int64_t>(actor.forgeCodex.begin(), actor.forgeCodex.end()),
                         std::max<std::int64_t>(0, learned)};
}

ForgeCraftResultEvent ForgeCraftingAuthority::refusal(const std::string& actorId, std::string reason) {
  return failed(actorId, "craft", std::move(reason));
}

// Consumes one recipe item to teach it. A missing actor or row gets no answer, while a non-recipe,
// an item bound to someone else or a recipe already known gets a failure and keeps the item.
std::vector<SimEvent> ForgeCraftingAuthority::learn(const ForgeLearnRecipeIntent& intent, HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || !ItemInstanceIds::isValid(intent.itemInstanceId)) return {};
  const std::int64_t index = InventoryRowLookup::resolve(a->inventory, intent.inventoryIndex, intent.itemInstanceId);
  if (index < 0) return {};
  HeadlessInventoryEntry& row = a->inventory[static_cast<std::size_t>(index)];
  // Copied out of the row because the erase below can leave the reference dangling, and the id is
  // still needed afterwards.
  const std::int64_t recipeId = row.itemClassId;
  if (!ForgeCrafting::isRecipeItem(recipeId))
    return {SimEvent(failed(a->id, "learn", reasonOf(ForgeCraftBlock::unknownRecipe)))};
  if (!actorOwnsBinding(*a, row)) {
    return {SimEvent(failed(a->id, "learn", reasonOf(ForgeCraftBlock::notOwner), recipeId))};
  }
  if (ForgeCrafting::knowsRecipe(a->forgeCodex, recipeId)) {
    return {SimEvent(failed(a->id, "learn", "already_known", recipeId))};
  }
  // A last unit removes the row, so no empty stack is left behind.
  if (row.count < 2) {
    a->inventory.erase(a->inventory.begin() + index);
  } else {
    --row.count;
  }
  std::vector<SimEvent> events = addToCodex(*a, recipeId);
  // Built after the unit is gone, so the event shows the bag without it.
  events.emplace_back(equipmentChangedEventFor(a->id, *a));
  return events;
}

// Teaches a recipe straight from loot without passing through the bag, hence no bag event. No
// value means nothing was learned and the caller still has the item to deal with. A missing or
// empty owner key lets anyone learn it; otherwise it must equal the actor's account key.
std::optional<std::vector<SimEvent>> ForgeCraftingAuthority::learnFromLoot(HeadlessActor& actor,
                                                                           std::int64_t itemClassId,
                                                                           const std::optional<std::string>& ownerKey) {
  if (!ForgeCrafting::isRecipeItem(itemClassId)) return std::nullopt;
  if (ownerKey && !ownerKey->empty() && *ownerKey != bindingAccountKey(actor)) return std::nullopt;
  if (ForgeCrafting::knowsRecipe(actor.forgeCodex, itemClassId)) return std::nullopt;
  return addToCodex(actor, itemClassId);
}

// Plays the payment out on a copy and asks whether one row is then free. With 40 rows and a
// capacity of 40, a cost that empties one stack leaves 39 and fits; one that only shrinks a stack
// leaves 40 and does not.
bool ForgeCraftingAuthority::fitsAfterSpending(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t capacity,
                                               const ForgeCost& cost) {
  std::vector<HeadlessInventoryEntry> copy = bag;
  for (const auto& [id, count] : cost.items()) consumeFromBag(copy, id, count);
  return static_cast<std::int64_t>(copy.size()) < capacity;
}

std::optional<ForgeCraftBlock> ForgeCraftingAuthority::craftBlock(const HeadlessDungeonState& world,
                                                                  const HeadlessActor& actor,
                                                                  const ForgeCraftRequest& request) {
  // Capacity is read from the world for each check, so the answer follows the actor's present
  // state.
  const BagRoom room{&actor.inventory, world.bagCapacity(actor)};
  return ForgeCrafting::craftBlock(actor.forgeCodex, request, actor.gold, &heldCount, &actor.inventory, &fitsBag,
                                   &room);
}

std::vector<SimEvent> ForgeCraftingAuthority::craft(const ForgeCraftIntent& intent, HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || !HolyForgeAccess::actorMayUse(world, *a)) return {};
  // An empty element becomes none here, so the check, the price and the finished item agree on
  // whether there is one.
  const std::optional<std::string> element = intent.element && !intent.element->empty() ? intent.element : std::nullopt;
  const ForgeCraftRequest request{intent.recipeItemId, intent.templateClassId, element, intent.name};
  if (const auto block = craftBlock(world, *a, request)) {
    return {SimEvent(failed(a->id, "craft", reasonOf(*block), intent.recipeItemId))};
  }
  // Dereferenced without a test, so the check above has to refuse a recipe that has no craft
  // class.
  const ForgeCraftClass& c = *ForgeCrafting::craftClassOfRecipe(intent.recipeItemId);
  const ForgeCost cost = ForgeCrafting::baseCraftCost(c, ForgeCrafting::patternGearGroup(intent.recipeItemId), element,
                                                      intent.templateClassId);
  // The request's look is not consulted: a direct craft wears the default
  // (weakest) look of its template's skin line; skins are the crucible's.
  return forge(world, *a, cost, element, ForgeSkins::defaultLook(intent.templateClassId), intent.name,
               intent.recipeItemId, intent.templateClassId, 0, 0);
}

// An uncrafted row prices at zero, which does not mean it may be infused; that is for infuseBlock
// to decide.
ForgeCost ForgeCraftingAuthority::infusionCostFor(const HeadlessInventoryEntry& entry) {
  if (!entry.craft) return ForgeCost::zero();
  return ForgeCrafting::infusionCostFor(*entry.craft, entry.itemClassId);
}

// A missing row is refused as not crafted, which lets infuse pass its failed search straight in.
std::optional<ForgeCraftBlock> ForgeCraftingAuthority::infuseBlock(const HeadlessActor& actor, std::int64_t recipeId,
                                                                   const HeadlessInventoryEntry* entry,
                                                                   std::int64_t uniqueTemplateClassId) {
  if (entry == nullptr) return ForgeCraftBlock::notCrafted;
  return ForgeCrafting::infuseBlock(actor.forgeCodex, entry->craft, actor.gold, &heldCount, &actor.inventory,
                                    entry->itemClassId, actorOwnsBinding(actor, *entry), recipeId,
                                    uniqueTemplateClassId);
}

std::vector<SimEvent> ForgeCraftingAuthority::infuse(const ForgeInfuseIntent& intent, HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || !OccultistAccess::actorMayUse(world, *a)) return {};
  if (!ItemInstanceIds::isValid(intent.itemInstanceId)) return {};
  const auto it = std::find_if(a->inventory.begin(), a->inventory.end(), [&](const HeadlessInventoryEntry& e) {
    return e.itemInstanceId == intent.itemInstanceId;
  });
  const std::string instanceId = intent.itemInstanceId;
  const HeadlessInventoryEntry* entry = it == a->inventory.end() ? nullptr : &*it;
  // Zero stands for no change of look, and negative requests are folded into it.
  const std::int64_t look = std::max<std::int64_t>(0, intent.uniqueTemplateClassId);
  // Must come before the cost, since it is what turns away a null entry that the next step
  // dereferences.
  if (const auto block = infuseBlock(*a, intent.recipeItemId, entry, look)) {
    return {SimEvent(failed(a->id, "infuse", reasonOf(*block), intent.recipeItemId))};
  }
  // Priced before the rite is added and before paying, because the price is read from the item's
  // current craft data and spending may invalidate entry.
  const ForgeCost cost = infusionCostFor(*entry);
  spend(*a, cost);
  // Paying may have moved rows; find the item again by its id.
  const auto at = std::find_if(a->inventory.begin(), a->inventory.end(),
                               [&](const HeadlessInventoryEntry& e) { return e.itemInstanceId == instanceId; });
  HeadlessInventoryEntry& item = *at;
  // Only the first rite may change the item's class. The test has to run before withPassive, after
  // which the list would no longer be empty.
  if (item.craft->passives.empty() && look > 0) {
    // The old element is saved as an input to the resolver, which picks the element for the new
    // class.
    const std::optional<std::string> old = item.attackElement;
    item.itemClassId = look;
    item.attackElement = SimWandInfusion::resolveElement(look, &world.random(), old);
  }
  item.craft = item.craft->withPassive(intent.recipeItemId);
  // Recomputed after the possible class change, so the tier belongs to the class the item now has.
  item.materialTier = GearTiers::forgedTier(item.itemClassId);
  // An unbound item becomes bound to the infusing actor; an existing binding is kept.
  if (!item.boundPlayerName || item.boundPlayerName->empty()) item.boundPlayerName = bindingAccountKey(*a);
  return succeeded(*a, "infuse", intent.recipeItemId, item.itemClassId, instanceId, item.craft->name);
}

// Starts a timed forging. An empty answer means either that it started or that the intent carries
// no craft choice; refusals come back as events.
std::vector<SimEvent> ForgeCraftingAuthority::craftFromCrucible(HeadlessDungeonState& world, HeadlessActor& actor,
                                                                const std::vector<ForgeIngredient>& offering,
                                                                const HolyForgeCookIntent& intent,
                                                                ForgeForgings& forgings) {
  if (!intent.craft) return {};
  // One forging per actor at a time. Checked before planning, so a second offering cannot replace
  // the one under way.
  if (forgings.pendingFor(actor.id)) return {SimEvent(refusal(actor.id, "already_forging"))};
  const BagRoom room{&actor.inventory, world.bagCapacity(actor)};
  const std::optional<ForgeCruciblePlan> plan = planFor(world, actor, offering, *intent.craft, room);
  if (!plan) return {SimEvent(refusal(actor.id, "not_a_forging"))};
  if (plan->block) {
    return {SimEvent(failed(actor.id, "craft", reasonOf(*plan->block), plan->recipeItemId.value_or(0)))};
  }
  // Nothing is paid yet: the forging settles when its time is up.
  forgings.start(actor.id, intent);
  return {};
}

// Works in two passes: the first counts down and collects what is due, the second settles it. A
// forging with 0.5 seconds left and a tick of 0.5 reaches 0 and is due in that tick. If the actor
// is gone, the entry is dropped, and nothing was taken for it.
std::vector<SimEvent> ForgeCraftingAuthority::tickForgings(HeadlessDungeonState& world, ForgeForgings& forgings,
                                                           double seconds) {
  std::vector<SimEvent> events;
  if (forgings._forgings.empty()) return events;
  std::vector<std::pair<std::string, HolyForgeCookIntent>> due;
  for (auto it = forgings._forgings.begin(); it != forgings._forgings.end();) {
    if (world.actorState(it->first) == nullptr) {
      it = forgings._forgings.erase(it);
      continue;
    }
    it->second.remainingSeconds -= seconds;
    if (it->second.remainingSeconds > 0) {
      ++it;
      continue;
    }
    // The intent is moved out before the entry is erased; the actor id is copied because map keys
    // are not movable.
    due.emplace_back(it->first, std::move(it->second.intent));
    it = forgings._forgings.erase(it);
  }
  // Settled in the world's actor order, so the draws follow one order on every run.
  world.actors.forEach([&](const std::string& id, std::unique_ptr<HeadlessActor>& a) {
    // An actor id without a due forging simply matches nothing.
    for (const auto& [actorId, intent] : due) {
      if (actorId != id) continue;
      std::vector<SimEvent> settled = _finish(world, *a, intent);
      events.insert(events.end(), std::make_move_iterator(settled.begin()), std::make_move_iterator(settled.end()));
    }
  });
  return events;
}

// Time has passed since the offering was accepted, so access, rows, room and plan are all judged
// again. A refusal here costs nothing; only past the last check is the price paid, whether the
// forging succeeds or not.
std::vector<SimEvent> ForgeCraftingAuthority::_finish(HeadlessDungeonState& world, HeadlessActor& actor,
                                                      const HolyForgeCookIntent& intent) {
  if (!HolyForgeAccess::actorMayUse(world, actor)) return {SimEvent(refusal(actor.id, "not_at_forge"))};
  const auto offering = HolyForgeCookAuthority::resolveIngredients(intent, actor);
  if (!offering) return {SimEvent(refusal(actor.id, "stale_offering"))};
  const BagRoom room{&actor.inventory, world.bagCapacity(actor)};
  const std::optional<ForgeCruciblePlan> plan = planFor(world, actor, *offering, *intent.craft, room);
  if (!plan) return {SimEvent(refusal(actor.id, "not_a_forging"))};
  if (plan->block) {
    return {SimEvent(failed(actor.id, "craft", reasonOf(*plan->block), plan->recipeItemId.value_or(0)))};
  }
  Random& random = world.random();
  // Even odds: a draw of 0.49 forges the item and 0.50 fails. Template and stat are drawn only
  // after a success, in that order, and reordering these calls would change the results of a
  // seeded run.
  if (random.nextDouble() >= 0.5) {
    // The rolled template decides what is made, but the price stays the one planned for the chosen
    // template.
    const std::int64_t templateId = ForgeCrucible::rollTemplate(intent.craft->templateClassId, random);
    const std::int64_t roll = ForgeCrucible::rollStat(random);
    return forge(world, actor, plan->cost, plan->element, plan->look, intent.craft->name, *plan->recipeItemId,
                 templateId, roll, static_cast<std::int64_t>(plan->rarity));
  }
  // A failed forging still pays the full planned cost.
  spend(actor, plan->cost);
  ForgeCraftResultEvent e = failed(actor.id, "craft", "forge_failed", *plan->recipeItemId);
  // Set after spending so it shows the reduced gold.
  e.goldAfter = actor.gold;
  return {SimEvent(std::move(e)), SimEvent(equipmentChangedEventFor(actor.id, actor))};
}

namespace {

// Describes a bag row as an ingredient, with units being the share offered rather than the row's
// whole stack. A row without an instance id gets an empty one.
ForgeIngredient ingredientOf(const HeadlessInventoryEntry& row, std::int64_t index, std::int64_t units) {
  ForgeIngredient i;
  i.inventoryIndex = index;
  i.itemClassId = row.itemClassId;
  i.itemInstanceId = row.itemInstanceId.value_or("");
  i.count = units;
  i.enhanceLevel = row.enhanceLevel;
  i.materialTier = row.materialTier;
  i.appliedShardClassIds = row.appliedShardClassIds;
  i.wearRemainingSeconds = row.wearRemainingSeconds;
  i.crafted = row.craft.has_value();
  i.attackElement = row.attackElement;
  return i;
}

}  // namespace

// Turns the intent's rows into ingredients, or nothing if one of them no longer holds. A named
// stack of 3 with a count of 5 and another stack of 4 of the same class gives two ingredients, 3
// and 2. The bag itself is only read.
std::optional<std::vector<ForgeIngredient>> HolyForgeCookAuthority::resolveIngredients(
    const HolyForgeCookIntent& intent, const HeadlessActor& actor) {
  const std::size_t n = intent.inventoryIndices.size();
  // Ids must match the indices one to one. Counts may be left out altogether, which means one unit
  // each, but a partial list is refused.
  if (n == 0 || n > kMaxRows || intent.itemInstanceIds.size() != n ||
      (!intent.counts.empty() && intent.counts.size() != n)) {
    return std::nullopt;
  }
  const std::vector<HeadlessInventoryEntry>& bag = actor.inventory;
  std::vector<std::int64_t> named;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& id = intent.itemInstanceIds[i];
    if (!ItemInstanceIds::isValid(id)) return std::nullopt;
    const std::int64_t index = InventoryRowLookup::resolve(bag, intent.inventoryIndices[i], id);
    // Naming the same row twice is refused, as its units would otherwise be counted twice.
    if (index < 0 || std::find(named.begin(), named.end(), index) != named.end()) return std::nullopt;
    named.push_back(index);
  }
  std::vector<bool> used(bag.size(), false);
  // Named rows are reserved before filling starts, so the overflow of one ingredient cannot draw
  // on a row another ingredient names.
  for (const std::int64_t index : named) used[static_cast<std::size_t>(index)] = true;
  std::vector<ForgeIngredient> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t wanted = i < intent.counts.size() ? intent.counts[i] : 1;
    if (wanted < 1) return std::nullopt;
    const HeadlessInventoryEntry& row = bag[static_cast<std::size_t>(named[i])];
    const std::int64_t fromRow = std::min(wanted, row.count);
    if (fromRow < 1) return std::nullopt;
    out.push_back(ingredientOf(row, named[i], fromRow));
    // The rest of a count beyond the row's stack comes from other rows of its
    // class, from the top of the bag, each row taken once.
    std::int64_t rest = wanted - fromRow;
    for (std::size_t j = 0; j < bag.size() && rest > 0; ++j) {
      if (used[j] || bag[j].itemClassId != row.itemClassId || bag[j].count <= 0) continue;
      // The row is spent as a source even when only part of it is taken, so a later ingredient
      // cannot use its remainder.
      used[j] = true;
      const std::int64_t take = std::min(rest, bag[j].count);
      out.push_back(ingredientOf(bag[j], static_cast<std::int64_t>(j), take));
      rest -= take;
    }
    if (rest > 0) return std::nullopt;
  }
  return out;
}

// Sends an offering to whichever rule handles it. Fixed recipes are matched first, and only an
// unmatched offering is tried as a craft, so a match wins even if the intent carries a craft
// choice.
std::vector<SimEvent> HolyForgeCookAuthority::apply(const HolyForgeCookIntent& intent, HeadlessDungeonState& world,
                                                    ForgeForgings& forgings) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  if (!HolyForgeAccess::actorMayUse(world, *a)) {
    // Only a craft request is told why it was turned away; other offerings end without an event.
    if (intent.craft) return {SimEvent(ForgeCraftingAuthority::refusal(a->id, "not_at_forge"))};
    return {};
  }
  const auto offering = resolveIngredients(intent, *a);
  if (!offering) {
    if (intent.craft) return {SimEvent(ForgeCraftingAuthority::refusal(a->id, "stale_offering"))};
    return {};
  }
  const std::optional<HolyForgeRecipeMatch> match = HolyForgeCrucible::match(*offering);
  if (!match) return ForgeCraftingAuthority::craftFromCrucible(world, *a, *offering, intent, forgings);
  const std::vector<HeadlessInventoryEntry>& bag = a->inventory;
  // Expects a row index from the match, which refers to this same unchanged bag.
  auto instanceAt = [&](std::int64_t row) {
    return bag[static_cast<std::size_t>(row)].itemInstanceId.value_or("");
  };
  switch (match->recipe) {
    case HolyForgeRecipeId::sigilBinding:
      return HolyForgeSigils::apply(a->id, *a, world, *match);
    case HolyForgeRecipeId::lifeRingFusion:
      return HolyForgeRecipeAuthority::applyLifeRings(
          HolyForgeLifeRingIntent{a->id, match->targetIndex, match->partnerIndex, instanceAt(match->targetIndex),
                                  instanceAt(match->partnerIndex)},
          world);
    case HolyForgeRecipeId::shardSocketing: {
      // Guards against paying a price the player did not see: expecting 500 when the match says
      // 600 stops here. An intent without an expected price skips the test.
      if (intent.expectedGoldCost && *intent.expectedGoldCost != match->goldCost) {
        ItemShardAppliedEvent e;
        e.actorId = a->id;
        e.reason = "price_changed";
        // Carries the current price, although nothing has been taken.
        e.goldSpent = match->goldCost;
        e.goldAfter = a->gold;
        e.shardClassId = bag[static_cast<std::size_t>(match->partnerIndex)].itemClassId;
        e.targetInventoryIndex = match->targetIndex;
        e.itemClassId = bag[static_cast<std::size_t>(match->targetIndex)].itemClassId;
        e.itemInstanceId = bag[static_cast<std::size_t>(match->targetIndex)].itemInstanceId;
        return {SimEvent(std::move(e))};
      }
      ApplyShardIntent apply;
      apply.actorId = a->id;
      apply.shardInventoryIndex = match->partnerIndex;
      apply.shardItemInstanceId = instanceAt(match->partnerIndex);
      apply.targetItemInstanceId = instanceAt(match->targetIndex);
      apply.targetInventoryIndex = match->targetIndex;
      return ShardForgeAuthority::applyShard(apply, world);
    }
    // Recipes not named above are handled as rites.
    default:
      return HolyForgeRiteAuthority::apply(a->id, *a, world, *match);
  }
}

}  // namespace quill::sim
