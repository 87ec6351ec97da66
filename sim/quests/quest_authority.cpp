/*
 * Applies quest intents and quest progress to an actor's quest log, story flags and bag, and
 * returns the events that report each change. Accepting writes the log entry, noteKill and
 * noteCraft raise its count, and applyTurnInQuest tests the conditions, takes collected items,
 * closes the entry and sends the reward. Turn-in rewards do not enter the bag here: they leave as
 * lines of a QuestRewardEvent. fastTrackQuestLine runs the same turn-in and accept methods with
 * some of their checks waived.
 */
#include "sim/quests/quest_authority.h"

#include <algorithm>
#include <optional>
#include <string>

#include "dungeon/dungeon_rewards.h"
#include "imports/creature_balance.h"
#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/forge/forge_craft_quest.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_stacking.h"
#include "sim/items/loot_rolls.h"
#include "sim/map/story_dungeons.h"
#include "sim/npc/npc_authority.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/held_items.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/quests/quest_offers.h"
#include "sim/quests/story_authority.h"
#include "sim/quests/task_limit.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/weighted_weapon_pick.h"

namespace quill::sim {
namespace {

// Bounds how many lines one reward stack can turn into, so a huge count in the content cannot
// build a huge list.
constexpr std::int64_t kMaxSplitLines = 1000;

SimEvent turnInRejected(const TurnInQuestIntent& intent, std::string reason) {
  return SimEvent(QuestTurnInRejectedEvent{intent.actorId, intent.questId, std::move(reason)});
}

// Why the bag cannot take these quantities, or none when it can. The potion
// caps are named whenever they refuse, even in a bag that is also full:
// freeing slots alone would not let the reward in.
std::optional<std::string> bagRefusal(const HeadlessActor& a,
                                      const OrderedMap<std::int64_t, std::int64_t>& quantities) {
  std::vector<std::int64_t> held;
  for (const HeadlessInventoryEntry& e : a.inventory) {
    // Only stackable classes are listed, since they alone can join a row already there; any other
    // item needs a new slot whatever the bag holds.
    if (headlessStackableItem(e.itemClassId)) held.push_back(e.itemClassId);
  }
  const bool room =
      canFitRewardQuantitiesInInventory(std::move(held), BackpackUpgrade::sizeFor(a.storyFlags), &headlessStackableItem,
                                        quantities, static_cast<std::int64_t>(a.inventory.size()));
  const ClassQuantities asked(quantities.begin(), quantities.end());
  const bool potions = InventoryPotionPolicy::canGrantQuantities(a.inventory, asked);
  if (room && potions) return std::nullopt;
  return potions ? "inventory_full" : "potion_cap";
}

// Every non-unique weapon of the catalog still in the game: what a quest that
// promises "a random weapon" draws from when it names no items of its own.
std::vector<std::int64_t> randomWeaponPool() {
  std::vector<std::int64_t> out;
  for (const auto& [id, e] : ItemBalanceData::byId()) {
    if (id > 0 && e.kind == ItemKind::weapon && !e.unique && !e.unused) out.push_back(id);
  }
  return out;
}

// The forge's passive recipes that this quest teaches and the hero has
// neither learnt nor carries, in catalog order.
std::vector<std::int64_t> newRecipesOf(const HeadlessActor& a, const QuestBalanceEntry& q) {
  std::vector<std::int64_t> out;
  for (const auto& [id, e] : ItemBalanceData::byId()) {
    if (id < 1 || !e.forgeRecipe || e.forgeRecipe->type != ForgeRecipeType::passive) continue;
    if (e.forgeRecipe->quest != q.id) continue;
    // A recipe that is carried but not yet learnt is left out too, so the quest does not hand over
    // a second copy.
    if (a.forgeCodex.contains(id) || heldItemCount(a, id) > 0) continue;
    out.push_back(id);
  }
  return out;
}

}  // namespace

// Builds the reward in a fixed order: stacks, recipes, one pick from the item pool, one from the
// unique pool. The random source is shared by these steps, so changing their order changes what a
// given random state yields.
std::vector<ShopPurchaseLine> questRewardLines(const HeadlessActor& a, const QuestBalanceEntry& q, Random& random) {
  std::vector<ShopPurchaseLine> lines;
  // A wand that takes its element when it is made is given one now, so the
  // element it arrives with is the one it keeps.
  const auto line = [&random](std::int64_t id, std::int64_t count, const std::optional<std::string>& element) {
    return ShopPurchaseLine{id, count, SimWandInfusion::resolveElement(id, &random, element), std::nullopt};
  };
  for (const QuestRewardStack& s : q.rewardStacks) {
    if (headlessStackableItem(s.itemClassId)) {
      lines.push_back(line(s.itemClassId, s.count, std::nullopt));
    } else {
      // An item that does not stack is one line per item; past any bag's
      // size the rest stays one line, which the bag check then refuses.
      const std::int64_t split = std::min<std::int64_t>(s.count, kMaxSplitLines);
      // With the cap at 1000, a count of 1200 gives 1000 lines of one item and one line of 200.
      for (std::int64_t i = 0; i < split; ++i) lines.push_back(line(s.itemClassId, 1, std::nullopt));
      if (s.count > split) lines.push_back(line(s.itemClassId, s.count - split, std::nullopt));
    }
  }
  for (const std::int64_t recipe : newRecipesOf(a, q)) lines.push_back(line(recipe, 1, std::nullopt));
  // A pool of weapons only favours the families the hero fights with.
  const WeaponRewardPick weapons = weaponRewardPickFor(a.combatSkills);
  // Single ids and the contents of the groups form one pool, so an id named both ways stands in it
  // twice.
  std::vector<std::int64_t> pool(q.rewardItemIds.begin(), q.rewardItemIds.end());
  for (const std::int64_t group : q.rewardItemGroups) {
    for (const std::int64_t id : itemIdsInGroupPool(group, false)) pool.push_back(id);
  }
  // The general weapon pool is a fallback only: it is used when neither ids nor groups gave
  // anything, and is never mixed with them.
  if (pool.empty() && q.rewardRandomWeapon) pool = randomWeaponPool();
  // A wand drawn by the hero's skills in place of a die comes in the hero's
  // strongest element; any other pick takes its element as a stack does.
  const auto pickElement = [&a](const std::vector<std::int64_t>& from, std::int64_t id) -> std::optional<std::string> {
    // One item in the pool that is no weapon is enough to turn this off: for two wands and a ring
    // the result is none, and resolveElement is left to settle the element.
    if (!std::all_of(from.begin(), from.end(), isWeaponItem) || !SimWandInfusion::rollsOnCreate(id)) {
      return std::nullopt;
    }
    const std::optional<DamageElement> strongest = a.combatSkills.highestElement();
    return strongest ? std::optional<std::string>(damageElementName(*strongest)) : std::nullopt;
  };
  for (const std::int64_t id : DungeonRewards::rollItemChoices(pool, random, &weapons)) {
    if (id > 0) lines.push_back(line(id, 1, pickElement(pool, id)));
  }
  // Uniques are rolled apart from the pool above, so a quest with both gives a pick from each.
  if (!q.rewardItemUniqueGroups.empty()) {
    std::vector<std::int64_t> uniques;
    for (const std::int64_t group : q.rewardItemUniqueGroups) {
      for (const std::int64_t id : itemIdsInGroupPool(group, true)) uniques.push_back(id);
    }
    for (const std::int64_t id : DungeonRewards::rollItemChoices(uniques, random, &weapons)) {
      if (id > 0) lines.push_back(line(id, 1, pickElement(uniques, id)));
    }
  }
  return lines;
}

namespace {

// Quests whose prerequisites the turned-in quest has just completed.
std::vector<const QuestBalanceEntry*> newlyUnlocked(const QuestLog& log, const std::string& turnedIn) {
  std::vector<const QuestBalanceEntry*> out;
  // Makes a test that reads the log as it is, except that the turned-in quest can be made to look
  // uncompleted. Comparing both readings shows what this one turn-in changed.
  const auto completedWith = [&](bool withTurnedIn) {
    return [&log, &turnedIn, withTurnedIn](const std::string& id) {
      if (id == turnedIn) return withTurnedIn && questCompletedIn(log, id);
      return questCompletedIn(log, id);
    };
  };
  for (const auto& [id, r] : QuestCatalog::byId()) {
    // Quests that do not name the turned-in one cannot have been opened by it, so they skip the
    // two full tests below.
    const std::vector<std::string> all = r.allPrerequisiteIds();
    const bool names = std::find(all.begin(), all.end(), turnedIn) != all.end() ||
                       std::find(r.requiresAnyCompletedQuestIds.begin(), r.requiresAnyCompletedQuestIds.end(),
                                 turnedIn) != r.requiresAnyCompletedQuestIds.end();
    if (!names) continue;
    // Met now but not without this quest. If a quest asks for any one of A or B and A was done
    // before, turning in B announces nothing, because the second test already passes.
    if (questPrerequisitesMet(r, completedWith(true)) && !questPrerequisitesMet(r, completedWith(false))) {
      out.push_back(&r);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> QuestAuthority::acceptedTaskId(const HeadlessActor& actor) {
  // The sim:: prefix is needed: the bare name would find this member function itself, not the free
  // function that takes a predicate.
  return sim::acceptedTaskId([&actor](const std::string& id) {
    const QuestProgressEntry* p = actor.questLog.get(id);
    return p != nullptr && p->accepted;
  });
}

// The giver is accepted whenever the actor may use it. Another talk target counts only if
// questReportsTo agrees for the actor's present log.
bool QuestAuthority::atTurnInPlace(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                   const QuestBalanceEntry& quest) {
  if (NpcAuthority::actorMayUseNpc(world, actor, quest.giver)) return true;
  for (const std::string& npc : quest.talkTargetNpcIds()) {
    if (questReportsTo(quest, npc, actor.questLog) && NpcAuthority::actorMayUseNpc(world, actor, npc)) return true;
  }
  return false;
}

bool QuestAuthority::questInProgress(const HeadlessActor& actor, const std::string& questId) {
  const QuestProgressEntry* p = actor.questLog.get(questId);
  return p != nullptr && p->accepted && !p->completed;
}

std::optional<std::string> QuestAuthority::taskBoardMainGiver(std::string_view questId) {
  const QuestBalanceEntry* q = QuestCatalog::questById(questId);
  if (q == nullptr || q->board != QuestBoard::task) return std::nullopt;
  return QuestMasterCatalog::mainGiverOf(q->giver);
}

// A refusal is an empty list without a reason, and fastTrackQuestLine relies on that to tell it
// from success. Waiving the gates skips the giver, the level, the unlock and the prerequisites;
// flags, sibling exclusion and the one-task limit still hold.
std::vector<SimEvent> QuestAuthority::applyAcceptQuest(HeadlessDungeonState& world, const AcceptQuestIntent& intent,
                                                       QuestAcceptOptions options) {
  HeadlessActor* a = world.actorState(intent.actorId);
  const QuestBalanceEntry* q = QuestCatalog::questById(intent.questId);
  if (a == nullptr || q == nullptr) return {};
  const bool gates = !options.gatesWaived;
  if (gates && !NpcAuthority::actorMayUseNpc(world, *a, q->giver)) return {};
  if (gates && world.levelOf(*a) < q->minimumLevel) return {};
  if (!q->flagsAllow([&](const std::string& f) { return a->storyFlag(f); })) return {};
  const QuestProgressEntry* p = a->questLog.get(q->id);
  if (p != nullptr && p->accepted) return {};
  // A finished quest can be taken again only if it is repeatable.
  if (!q->repeatable && p != nullptr && p->completed) return {};
  if (gates) {
    if (q->requiresUnlock && (p == nullptr || !p->showsProgress())) return {};
    if (!questPrerequisiteSatisfied(*q, a->questLog)) return {};
  }
  if (questExcludedBySibling(*q, a->questLog)) return {};
  // The task board allows one accepted task at a time, whichever task it is.
  if (q->board == QuestBoard::task && acceptedTaskId(*a)) return {};
  const Timestamp now = world.clock().now();
  const bool contract = q->board == QuestBoard::task;
  std::vector<SimEvent> grants;
  // The quest's own item first, then a craft quest's pattern, so the bag
  // events tell the two grants in that order.
  if (q->questItemId) {
    std::optional<std::vector<SimEvent>> item = StoryAuthority::grantQuestItemIfMissing(world, a->id, *q);
    if (!item) return {};
    grants = std::move(*item);
    // Looked up again because the grant was handed the whole world and may have changed the log;
    // progress below is read through this pointer.
    p = a->questLog.get(q->id);
  }
  // A craft quest hands out the pattern that suits the character; one that
  // would not fit in the bag refuses the quest rather than lose the pattern.
  if (q->objective == QuestObjective::craft) {
    std::optional<std::vector<SimEvent>> recipe = ForgeCraftQuest::grantRecipeOnAccept(world, a->id, *q);
    if (!recipe) return {};
    for (SimEvent& e : *recipe) grants.push_back(std::move(e));
  }
  // Progress already in the entry is kept, and flags raised earlier can lift it: with 1 in the log
  // and 3 shown by flags the quest starts at 3.
  std::int64_t progress = p == nullptr ? 0 : p->kills;
  if (const auto tracked = flagTrackedObjectiveProgress(*q, [&](std::string_view f) { return a->storyFlag(f); })) {
    progress = std::max(progress, *tracked);
  }
  // Copied by value, because p points into the log that the next line writes to.
  const QuestProgressEntry before = p == nullptr ? QuestProgressEntry::fresh() : *p;
  a->questLog.insert_or_assign(q->id, before.withAcceptedProgress(progress));
  std::vector<SimEvent> events;
  std::optional<Timestamp> taskStartedAt;
  if (contract) {
    a->dezoduTaskStartTimes = DezoduTaskLimit::recordStart(a->dezoduTaskStartTimes, now);
    taskStartedAt = now;
  }
  events.emplace_back(QuestAcceptedEvent{a->id, q->id, taskStartedAt});
  if (progress > 0) events.emplace_back(QuestProgressEvent{a->id, q->id, progress, q->count});
  // The grants were made first since they can refuse the quest, but their events follow the accept
  // event.
  for (SimEvent& e : grants) events.push_back(std::move(e));
  return events;
}

// Cancelling needs the quest's giver; a talk target that would take the turn-in is not enough. The
// start time that applyAcceptQuest recorded for a task is left in place.
std::vector<SimEvent> QuestAuthority::applyCancelQuest(HeadlessDungeonState& world, const CancelQuestIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  const QuestBalanceEntry* q = QuestCatalog::questById(intent.questId);
  if (a == nullptr || q == nullptr) return {};
  const QuestProgressEntry* p = a->questLog.get(q->id);
  if (p == nullptr || !p->accepted) return {};
  if (!NpcAuthority::actorMayUseNpc(world, *a, q->giver)) return {};
  // A quest that needs unlocking falls back to its marker instead of losing its entry, because
  // applyAcceptQuest turns it away when no entry shows it as unlocked.
  if (q->requiresUnlock) {
    a->questLog.insert_or_assign(q->id, QuestProgressEntry::unlockMarker());
  } else {
    a->questLog.erase(q->id);
  }
  return {SimEvent(QuestCancelledEvent{a->id, q->id})};
}

// One kill can move several quests at once, so the whole catalog is walked and each quest is
// judged on its own. An actor, creature or class name that cannot be resolved gives no events.
std::vector<SimEvent> QuestAuthority::noteKill(HeadlessDungeonState& world, const std::string& actorId,
                                               std::int64_t creatureId, const std::optional<std::string>& pocketId) {
  std::vector<SimEvent> events;
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || creatureId <= 0) return events;
  const std::optional<std::string> className = CreatureBalanceData::classNameFor(creatureId);
  if (!className || className->empty()) return events;
  for (const auto& [id, q] : QuestCatalog::byId()) {
    if (q.objective != QuestObjective::kill) continue;
    if (std::find(q.targetClassNames.begin(), q.targetClassNames.end(), *className) == q.targetClassNames.end()) {
      continue;
    }
    const QuestProgressEntry* p = a->questLog.get(id);
    // The first matching kill only reveals a locked quest and is not counted towards it. The
    // pocket is not looked at here, so a kill anywhere can reveal a quest that later counts only
    // in its own pocket.
    if (q.requiresUnlock && (p == nullptr || !p->showsProgress())) {
      const QuestProgressEntry base = p == nullptr ? QuestProgressEntry::fresh() : *p;
      a->questLog.insert_or_assign(id, base.copyWith(std::nullopt, true));
      events.emplace_back(QuestUnlockedEvent{a->id, id, q.title, "New task unlocked: " + q.title});
      continue;
    }
    if (p == nullptr || !p->accepted || p->kills >= q.count) continue;
    // A quest tied to a pocket ignores kills made elsewhere, including kills that carry no pocket
    // at all.
    if (q.pocketId && q.pocketId != pocketId) continue;
    // At 9 of 10 this gives 10; the next kill is stopped by the count test above, so no further
    // progress event is sent.
    const std::int64_t kills = std::clamp<std::int64_t>(saturatingAdd(p->kills, 1), 0, q.count);
    a->questLog.insert_or_assign(id, p->copyWith(kills));
    events.emplace_back(QuestProgressEvent{a->id, id, kills, q.count});
  }
  // Opening a story activity depends on the slain class alone, not on any quest. The flag makes
  // the notice appear once for an actor.
  if (const StoryDungeon* activity = StoryDungeons::byTrigger(*className)) {
    const std::string flag(activity->unlockFlag);
    if (!a->storyFlag(flag)) {
      a->storyFlags.insert_or_assign(flag, true);
      events.emplace_back(
          ActivityUnlockedEvent{a->id, std::string(activity->classId), std::string(activity->unlockNotice)});
    }
  }
  return events;
}

// Works as noteKill does for crafting: the same kills field holds the number of crafts. There is
// no unlocking here, so a quest not yet accepted gains nothing.
std::vector<SimEvent> QuestAuthority::noteCraft(HeadlessDungeonState& world, const std::string& actorId,
                                                std::int64_t recipeItemId) {
  std::vector<SimEvent> events;
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return events;
  for (const auto& [id, q] : QuestCatalog::byId()) {
    if (!ForgeCraftQuest::craftCounts(q, recipeItemId)) continue;
    const QuestProgressEntry* p = a->questLog.get(id);
    if (p == nullptr || !p->accepted || p->kills >= q.count) continue;
    const std::int64_t done = std::clamp<std::int64_t>(saturatingAdd(p->kills, 1), 0, q.count);
    a->questLog.insert_or_assign(id, p->copyWith(done));
    events.emplace_back(QuestProgressEvent{a->id, id, done, q.count});
  }
  return events;
}

std::vector<SimEvent> QuestAuthority::applyTurnInQuest(HeadlessDungeonState& world, const TurnInQuestIntent& intent) {
  return applyTurnInQuest(world, intent, {});
}

// Refusals carry a reason code in a QuestTurnInRejectedEvent. They all come before the log
// changes, so a refused turn-in leaves the quest accepted and the bag as it was.
std::vector<SimEvent> QuestAuthority::applyTurnInQuest(HeadlessDungeonState& world, const TurnInQuestIntent& intent,
                                                       const QuestTurnInOptions& options) {
  HeadlessActor* a = world.actorState(intent.actorId);
  const QuestBalanceEntry* q = QuestCatalog::questById(intent.questId);
  // Tested ahead of the actor, so an unknown quest is named as such even when the actor is missing
  // too.
  if (q == nullptr) return {turnInRejected(intent, "unknown_quest")};
  if (a == nullptr) return {turnInRejected(intent, "not_accepted")};
  const QuestProgressEntry* p = a->questLog.get(q->id);
  if (p == nullptr || !p->accepted) return {turnInRejected(intent, "not_accepted")};
  if (!options.placeWaived && !atTurnInPlace(world, *a, *q)) return {turnInRejected(intent, "not_at_giver")};
  // Items are taken only for an objective that was tested.
  const bool collect = q->objective == QuestObjective::collect && !options.objectiveWaived;
  if (collect) {
    const HeldCount held = [&](std::int64_t id) { return heldItemCount(*a, id); };
    // A collect quest that lists nothing to collect is refused here and does not pass as trivially
    // met.
    if (q->collectLines().empty() || !questObjectiveMet(*q, p, held)) return {turnInRejected(intent, "missing_items")};
  } else if (!options.objectiveWaived && p->kills < q->count) {
    return {turnInRejected(intent, "objective_incomplete")};
  }
  // Rolled before the bag check, which has to know the actual items and not just the pools they
  // come from.
  std::vector<ShopPurchaseLine> lines = questRewardLines(*a, *q, world.random());
  if (lines.empty() && q->rewardExperience < 1 && q->rewardGold < 1) return {turnInRejected(intent, "no_reward")};
  OrderedMap<std::int64_t, std::int64_t> quantities;
  for (const ShopPurchaseLine& l : lines) {
    if (l.itemClassId >= 1 && l.count >= 1)
      quantities[l.itemClassId] = saturatingAdd(quantities[l.itemClassId], l.count);
  }
  // The guard is needed because canFitRewardQuantitiesInInventory answers false for an empty list;
  // a quest that pays only gold or experience would otherwise be refused as a full bag.
  if (!quantities.empty()) {
    for (const auto& [id, n] : options.pendingGrants) {
      if (id >= 1 && n >= 1) quantities[id] = saturatingAdd(quantities[id], n);
    }
    // The bag is measured before the collected items are taken, so slots that handing them in
    // would free do not count as room.
    if (auto refusal = bagRefusal(*a, quantities)) return {turnInRejected(intent, std::move(*refusal))};
  }
  std::vector<SimEvent> events;
  if (collect) {
    // Takes every line or none, so refusing at this point still leaves bag and log unchanged.
    if (!consumeHeldItemLines(*a, q->collectLines())) return {turnInRejected(intent, "missing_items")};
    events.emplace_back(equipmentChangedEventFor(a->id, *a));
  }
  // Each item arrives under the id the bag will give it, so the client's copy
  // of the bag names the same rows as the world's.
  lines = assignInstanceIdsToGrantLines(a->inventory, &headlessStackableItem, lines);
  // Must come before newlyUnlocked, which finds a quest opened only if the log already shows this
  // one as completed.
  applyTurnInToQuestLog(a->questLog, q->id);
  events.emplace_back(QuestRewardEvent{a->id, q->id, q->rewardExperience, q->rewardGold, std::move(lines)});
  for (const QuestBalanceEntry* r : newlyUnlocked(a->questLog, q->id)) {
    events.emplace_back(QuestUnlockedEvent{a->id, r->id, r->title, "New quest unlocked: " + r->title});
  }
  // Some quests also open a passage. Its flag is raised once, so turning in the same chapter again
  // does not repeat the message.
  if (const PassageEntry* passage = PassageCatalog::byChapter(q->id)) {
    const std::string flag = PassageCatalog::flagFor(passage->id);
    if (!a->storyFlag(flag)) {
      a->storyFlags.insert_or_assign(flag, true);
      events.emplace_back(
          StoryFlagsEvent{a->id, {flag}, {}, "The way into " + passage->title + " is open to you.", std::nullopt});
    }
  }
  return events;
}

// Steps count from 1. For step 3 the first two quests of the chain are completed and the third is
// accepted; for a chain of 5, step 6 completes all five and accepts none, and step 0 does nothing.
QuestLineFastTrack QuestAuthority::fastTrackQuestLine(HeadlessDungeonState& world, const std::string& actorId,
                                                      const std::vector<const QuestBalanceEntry*>& chain,
                                                      std::int64_t step) {
  QuestLineFastTrack result;
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return result;
  std::vector<std::string> raised;
  std::vector<SimEvent> collected;
  // Flags are set on the actor at once, so that checks made later in this call see them, while
  // their names are gathered for a single event.
  const auto raise = [&](const std::vector<std::string>& flags) {
    for (const std::string& f : flags) {
      if (f.empty() || a->storyFlag(f)) continue;
      a->storyFlags.insert_or_assign(f, true);
      raised.push_back(f);
    }
  };
  // Every exit after this point goes through here, so steps that succeeded before a block are
  // still reported. The flag event is put ahead of the quest events.
  const auto finish = [&](std::optional<std::string> blocked, std::optional<std::string> reason) {
    result.blocked = std::move(blocked);
    result.reason = std::move(reason);
    if (!raised.empty()) result.events.emplace_back(StoryFlagsEvent{a->id, raised, {}, "", std::nullopt});
    for (SimEvent& e : collected) result.events.push_back(std::move(e));
    return result;
  };
  // Rewards reach the bag only when the events are applied, so later room
  // checks must count what earlier steps promised.
  OrderedMap<std::int64_t, std::int64_t> grants;
  const std::int64_t before = std::clamp<std::int64_t>(step - 1, 0, static_cast<std::int64_t>(chain.size()));
  for (std::int64_t i = 0; i < before; ++i) {
    const QuestBalanceEntry& q = *chain[static_cast<std::size_t>(i)];
    const QuestProgressEntry* p = a->questLog.get(q.id);
    // A quest completed earlier is passed over and pays no second reward.
    if (p != nullptr && p->completed) continue;
    // A copy, since the next line overwrites the entry p points to; it is what a blocked step is
    // restored from.
    const std::optional<QuestProgressEntry> saved = p == nullptr ? std::nullopt : std::optional(*p);
    // The turn-in refuses a quest that is not accepted, so an accepted entry with the full count
    // is written first.
    a->questLog.insert_or_assign(q.id,
                                 QuestProgressEntry{true, q.count, saved.has_value() && saved->showsProgress(), false});
    std::vector<SimEvent> turnIn = applyTurnInQuest(
        world, TurnInQuestIntent{a->id, q.id}, {.objectiveWaived = true, .placeWaived = true, .pendingGrants = grants});
    const auto reward =
        std::find_if(turnIn.begin(), turnIn.end(), [](const SimEvent& e) { return e.is<QuestRewardEvent>(); });
    // A reward event is the sign of success. Without one the log entry is put back exactly, or
    // removed if there was none, and the first rejection gives the reason.
    if (reward == turnIn.end()) {
      if (saved) {
        a->questLog.insert_or_assign(q.id, *saved);
      } else {
        a->questLog.erase(q.id);
      }
      std::optional<std::string> reason;
      for (const SimEvent& e : turnIn) {
        if (const auto* r = e.as<QuestTurnInRejectedEvent>()) {
          reason = r->reason;
          break;
        }
      }
      return finish(q.id, std::move(reason));
    }
    // If one step promises 3 of an item and the next 2, later checks see 5 on top of what the bag
    // holds.
    for (const ShopPurchaseLine& l : reward->as<QuestRewardEvent>()->items) {
      if (l.itemClassId >= 1 && l.count >= 1) grants[l.itemClassId] = saturatingAdd(grants[l.itemClassId], l.count);
    }
    // Raised only once the step has gone through, so a blocked step leaves none of its own flags
    // behind.
    raise(q.requiresFlags);
    raise(StoryAuthority::objectiveFlags(q));
    // An accept event goes out only for a quest that was not accepted before, ahead of its turn-in
    // events.
    if (!saved || !saved->accepted) collected.emplace_back(QuestAcceptedEvent{a->id, q.id, std::nullopt});
    for (SimEvent& e : turnIn) collected.push_back(std::move(e));
    ++result.completed;
  }
  if (step < 1 || step > static_cast<std::int64_t>(chain.size())) return finish(std::nullopt, std::nullopt);
  const QuestBalanceEntry& target = *chain[static_cast<std::size_t>(step - 1)];
  if (const QuestProgressEntry* p = a->questLog.get(target.id); p != nullptr && (p->accepted || p->completed)) {
    return finish(std::nullopt, std::nullopt);
  }
  // applyAcceptQuest is not told about the promised rewards, so room for them together with the
  // quest's own item is tested here. Whatever the refusal, it is reported as inventory_full.
  if (target.questItemId && !grants.empty()) {
    OrderedMap<std::int64_t, std::int64_t> withItem = grants;
    withItem[*target.questItemId] = saturatingAdd(withItem[*target.questItemId], 1);
    if (bagRefusal(*a, withItem)) return finish(target.id, "inventory_full");
  }
  // Has to precede the accept call, which checks the required flags even when the gates are
  // waived.
  raise(target.requiresFlags);
  std::vector<SimEvent> accepted = applyAcceptQuest(world, AcceptQuestIntent{a->id, target.id}, {.gatesWaived = true});
  if (accepted.empty()) return finish(target.id, "not_accepted");
  for (SimEvent& e : accepted) collected.push_back(std::move(e));
  return finish(std::nullopt, std::nullopt);
}

// Turns the reason codes of applyTurnInQuest into text for the player. A code without its own
// line, such as unknown_quest, gets the general sentence at the end.
std::string QuestTurnInRejection::message(std::string_view code) {
  if (code == "not_accepted") return "You have not accepted this quest.";
  if (code == "objective_incomplete") return "Quest objective is not complete yet.";
  if (code == "missing_items") return "You do not carry the required items.";
  if (code == "inventory_full") return "Inventory full \u2014 free some bag space to claim the reward.";
  if (code == "potion_cap") {
    return "You carry too many potions (max 100 per type) \u2014 use or stash some to claim the reward.";
  }
  if (code == "no_reward") return "This quest has no reward to claim.";
  if (code == "not_at_giver") return "Talk to the quest giver to hand this in.";
  return "Cannot complete this quest right now.";
}

// The held list is taken by value because new stackable classes are added to it while counting,
// and the caller's list must not change.
bool canFitRewardQuantitiesInInventory(std::vector<std::int64_t> held, std::int64_t capacity,
                                       bool (*stacks)(std::int64_t),
                                       const OrderedMap<std::int64_t, std::int64_t>& quantities,
                                       std::int64_t usedSlots) {
  if (quantities.empty()) return false;
  std::int64_t needed = 0;
  for (const auto& [id, count] : quantities) {
    if (id <= 0 || count <= 0) continue;
    // A stackable class costs one slot if it is new and none if it is held, whatever its count;
    // other items cost one slot each. With 20 slots and 18 used, a new stack of 50 and one sword
    // need 2 and fit, while a second sword makes it 3 and fails.
    if (stacks(id)) {
      if (std::find(held.begin(), held.end(), id) == held.end()) {
        held.push_back(id);
        needed = saturatingAdd(needed, 1);
      }
    } else {
      needed = saturatingAdd(needed, count);
    }
  }
  return capacity - usedSlots >= needed;
}

}  // namespace quill::sim
