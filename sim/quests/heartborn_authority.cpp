/*
 * Decides who receives a heartborn's chart and what reading one does. rollTraceDrops hands out
 * charts and raises the trace flag, applyReadChart raises the read flag, and excludedCharts looks
 * at the read flags and the bag so that rollTraceDrops passes over players who need no further
 * chart. The state lives in each actor's story flags and inventory, and the returned events report
 * what changed.
 */
#include "sim/quests/heartborn_authority.h"

#include <algorithm>

#include "sim/core/text.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/lore_catalog.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// An entry with no bound name, or an empty one, belongs to whoever carries it.
bool ownedBy(const HeadlessInventoryEntry& e, const HeadlessActor& actor) {
  return !e.boundPlayerName || e.boundPlayerName->empty() || *e.boundPlayerName == UniqueItemRules::accountKey(actor);
}

SimEvent answer(const std::string& actorId, std::int64_t itemClassId, bool ok, std::string reason = {}) {
  return SimEvent(ChartReadEvent{actorId, itemClassId, ok, std::move(reason)});
}

}  // namespace

// An unknown actor gets no events at all; every other path ends in exactly one ChartReadEvent,
// which carries the reason when reading fails.
std::vector<SimEvent> HeartbornAuthority::applyReadChart(const ReadChartIntent& intent, HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  const HeartbornEntry* entry = HeartbornCatalog::byChartItem(intent.itemClassId);
  std::vector<const HeadlessInventoryEntry*> stacks;
  for (const HeadlessInventoryEntry& e : a->inventory) {
    if (e.itemClassId == intent.itemClassId && e.count > 0) stacks.push_back(&e);
  }
  if (entry == nullptr || stacks.empty()) return {answer(a->id, intent.itemClassId, false, "no_chart")};
  // One stack of the actor's own is enough, even beside stacks bound to others. Reading takes
  // nothing from the bag.
  if (std::none_of(stacks.begin(), stacks.end(), [&](const HeadlessInventoryEntry* e) { return ownedBy(*e, *a); })) {
    return {answer(a->id, intent.itemClassId, false, "not_owner")};
  }
  std::vector<std::string> set;
  // The trace is raised as well, for a reader who got the chart without it. On a second reading
  // both flags are set already, so only the positive answer goes out.
  for (const std::string& flag : {entry->traceFlag(), entry->readFlag()}) {
    if (a->storyFlag(flag)) continue;
    a->storyFlags.insert_or_assign(flag, true);
    set.push_back(flag);
  }
  std::vector<SimEvent> events;
  if (!set.empty()) {
    const bool read = std::find(set.begin(), set.end(), entry->readFlag()) != set.end();
    events.emplace_back(StoryFlagsEvent{a->id, set, {}, read ? kIslandMessage : "", std::nullopt});
  }
  events.push_back(answer(a->id, intent.itemClassId, true));
  return events;
}

std::set<std::int64_t> HeartbornAuthority::excludedCharts(const HeadlessActor& actor) {
  std::set<std::int64_t> out;
  for (const HeartbornEntry& e : HeartbornCatalog::entries()) {
    if (actor.storyFlag(e.readFlag())) out.insert(e.chartItemId);
  }
  // A chart bound to somebody else does not count as held, so its carrier can still receive one.
  for (const HeadlessInventoryEntry& e : actor.inventory) {
    if (e.count > 0 && HeartbornCatalog::isChartItem(e.itemClassId) && ownedBy(e, actor)) out.insert(e.itemClassId);
  }
  return out;
}

std::vector<SimEvent> HeartbornAuthority::rollTraceDrops(std::optional<std::string_view> className,
                                                         std::int64_t floorId, std::int64_t tileX, std::int64_t tileY,
                                                         const std::vector<std::string>& credited,
                                                         HeadlessDungeonState& world, const Deliver& deliver) {
  const HeartbornEntry* entry = HeartbornCatalog::byClass(className);
  if (entry == nullptr) return {};
  std::vector<std::string> ids = credited;
  // A player credited twice must get one chart: b, a, b becomes a, b. Sorting comes first because
  // std::unique only drops neighbours that are equal.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<SimEvent> events;
  for (const std::string& id : ids) {
    HeadlessActor* a = world.actorState(id);
    if (a == nullptr || world.virtualPlayerIds.contains(id) || excludedCharts(*a).contains(entry->chartItemId)) {
      continue;
    }
    if (deliver) {
      deliver(*a, entry->chartItemId);
    } else {
      // A missing or blank account id falls back to the actor's name as the owner of the reserved
      // loot.
      std::string owner = a->accountId ? std::string(trimAscii(*a->accountId)) : std::string();
      if (owner.empty()) owner = a->name;
      for (SimEvent& e : world.spawnReservedLoot(owner, floorId, entry->chartItemId, tileX, tileY)) {
        events.push_back(std::move(e));
      }
    }
    const std::string trace = entry->traceFlag();
    // A player who lost the chart unread can be given another, but the banner is shown only with
    // the first, when the flag is new.
    if (!a->storyFlag(trace)) {
      a->storyFlags.insert_or_assign(trace, true);
      events.emplace_back(StoryFlagsEvent{a->id, {trace}, {}, entry->banner, std::nullopt});
    }
  }
  return events;
}

}  // namespace quill::sim
