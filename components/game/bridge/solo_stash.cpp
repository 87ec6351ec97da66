/*
 * Answers stash requests of the local hero from one in-memory copy of the save's stash. The first
 * request that finds the hero fills that copy, or marks the saved data unreadable, and later
 * requests reuse the outcome. A request runs through the stash rules against the hero and the
 * copy; an accepted result replaces the copy, the hero's bag and, where given, the gold, before
 * the writer is called.
 */
#include "components/game/bridge/solo_stash.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "sim/items/backpack_upgrade.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_sync.h"

namespace quill::client {

const sim::AccountStashSnapshot* SoloStash::_soloStash() {
  if (_cached) return &*_cached;
  // The failure is remembered, so the save is not read again and later requests get the same text.
  if (_unreadable) return nullptr;
  std::optional<nlohmann::ordered_json> stored = _read ? _read() : std::nullopt;
  // No stash and a JSON null both count as a stash not yet made; nothing is written back here.
  if (!stored || stored->is_null()) {
    _cached = sim::emptyAccountStash();
    return &*_cached;
  }
  try {
    // Thrown inside the try, so a wrong shape ends like a failed parse.
    if (!stored->is_object()) throw std::runtime_error("not an object");
    _cached = sim::stashSnapshotFromJson(*stored);
  } catch (const std::exception& e) {
    // An empty stash in its place would be written back at the next change
    // and the stored items lost for good.
    _unreadable = std::string("The stash in this save could not be read: ") + e.what();
    return nullptr;
  }
  return &*_cached;
}

sim::SimEvent SoloStash::submit(sim::HeadlessDungeonState& world, const std::string& actorId,
                                const sim::StashRequest& request, std::int64_t currentFloorId) {
  sim::HeadlessActor* actor = world.actorState(actorId);
  if (actor == nullptr) return sim::SimEvent(sim::StashErrorEvent{actorId, sim::StashResultCode::invalidItem, {}});
  const sim::AccountStashSnapshot* stash = _soloStash();
  if (stash == nullptr)
    return sim::SimEvent(sim::StashErrorEvent{actorId, sim::StashResultCode::invalidItem, _unreadable});
  const std::int64_t bagSize = sim::BackpackUpgrade::sizeFor(actor->storyFlags);
  // Only the floor the player stands on has its stash tiles at hand.
  const sim::StashTiles tiles = [&world, currentFloorId](std::int64_t floorId, std::int64_t x, std::int64_t y) {
    return floorId == currentFloorId ? world.stashGidAt(floorId, x, y) : 0;
  };
  sim::StashMutationCandidate result = sim::StashAuthority::applyIntent(*actor, request, bagSize, *stash, tiles);
  // A refusal returns before the cached stash is replaced and before the writer runs.
  if (result.code != sim::StashResultCode::ok) {
    return sim::SimEvent(sim::StashErrorEvent{actorId, result.code, std::nullopt});
  }
  // Built in full before the cache is overwritten, because stash points into that cache. The
  // version stays when the result names none, and quillCoins carries over from the old stash.
  sim::AccountStashSnapshot next{result.nextVersion.value_or(stash->version), std::move(result.snapshot.tabs),
                                 result.snapshot.gold, stash->quillCoins};
  _cached = std::move(next);
  sim::replaceActorInventory(*actor, result.inventory);
  if (result.gold) actor->gold = *result.gold;
  // Without a writer the change lives only in the cached copy.
  if (!std::holds_alternative<sim::OpenStashIntent>(request) && _write) _write(sim::stashSnapshotToJson(*_cached));
  return sim::SimEvent(
      sim::StashUpdatedEvent{actorId, sim::StashResultCode::ok, *_cached, actor->inventory, actor->gold});
}

}  // namespace quill::client
