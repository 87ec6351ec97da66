#include "sim/server/stash_coordinator.h"

#include <nlohmann/json.hpp>

#include "sim/core/clock.h"
#include "sim/core/text.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/inventory_sheet_rows.h"

namespace quill::sim {
namespace {

// The purse as the world has it now: it is written with every bag the store
// commits, so a sale to a merchant since the last save cannot leave the bag
// without the item and the stored purse without its price.
std::optional<std::int64_t> stashPurseOf(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  return a != nullptr ? std::optional<std::int64_t>(a->gold) : std::nullopt;
}

std::vector<SimEvent> stashError(const std::string& actorId, StashResultCode code,
                                 std::optional<std::string> message = std::nullopt) {
  return {SimEvent(StashErrorEvent{actorId, code, std::move(message)})};
}

const std::string& requestActor(const StashRequest& r) {
  return std::visit([](const auto& i) -> const std::string& { return i.actorId; }, r);
}
const std::string& requestId(const StashRequest& r) {
  return std::visit([](const auto& i) -> const std::string& { return i.requestId; }, r);
}

bool changesGold(const StashRequest& r) {
  return std::holds_alternative<StashGoldDepositIntent>(r) || std::holds_alternative<StashGoldWithdrawIntent>(r) ||
         std::holds_alternative<StashExpandIntent>(r);
}

}  // namespace

std::optional<StashRequest> stashRequestOf(const SimIntent& intent) {
#define QUILL_STASH_REQUEST_OF_(T, tag) \
  if (const auto* r = intent.as<T>()) return StashRequest(*r);
  QUILL_STASH_INTENTS(QUILL_STASH_REQUEST_OF_)
#undef QUILL_STASH_REQUEST_OF_
  return std::nullopt;
}

StashCoordinator::StashCoordinator(ActorLockTable& locks, HeadlessDungeonState& worldState, StashTiles stashGidAt,
                                   AccountStashStore& store, const Clock& clock, ApplyPurse apply)
    : _locks(&locks),
      _world(&worldState),
      _stashGidAt(std::move(stashGidAt)),
      _store(&store),
      _clock(&clock),
      _apply(std::move(apply)) {
  if (!_apply) {
    _apply = [this](const std::string& actorId, const wire::Json& rows, std::optional<std::int64_t> gold) {
      HeadlessActor* a = _world->actorState(actorId);
      if (a == nullptr) return;
      a->inventory = inventoryEntriesFromSheet(rows);
      if (gold) a->gold = *gold;
    };
  }
}

void StashCoordinator::handle(const std::string& accountId, const std::string& actorId, const std::string& characterId,
                              const StashRequest& request, Done done, OnError onError) {
  if (requestActor(request) != actorId || trimAscii(requestId(request)).empty()) {
    done(stashError(actorId, StashResultCode::invalidItem));
    return;
  }
  const std::string key = stashRequestKey(accountId, requestId(request));
  _answers.discardExpired(_clock->now());
  if (const auto* answer = _answers.find(key)) {
    done(*answer);
    return;
  }
  // The account joins the actor in the lock, so two characters of one account
  // never run stash requests side by side, and requests of one account run in
  // the order they came.
  _locks->withLocks(
      {actorId, "account:" + accountId},
      [this, accountId, actorId, characterId, key, request, done](const std::shared_ptr<ActorLockTable::Hold>&) {
        done(handleUnlocked(accountId, actorId, characterId, key, request));
      },
      std::move(onError));
}

std::vector<SimEvent> StashCoordinator::handleUnlocked(const std::string& accountId, const std::string& actorId,
                                                       const std::string& characterId, const std::string& key,
                                                       const StashRequest& request) {
  // A request queued behind another may find its answer recorded meanwhile.
  if (const auto* answer = _answers.find(key)) return *answer;
  HeadlessActor* actor = _world->actorState(actorId);
  if (actor == nullptr) return stashError(actorId, StashResultCode::invalidItem);
  const AccountStashSnapshot loaded = _store->load(accountId);
  const std::int64_t capacity = BackpackUpgrade::sizeFor(actor->storyFlags);
  StashMutationCandidate candidate = StashAuthority::applyIntent(*actor, request, capacity, loaded, _stashGidAt);
  if (candidate.code != StashResultCode::ok) return stashError(actorId, candidate.code);
  if (std::holds_alternative<OpenStashIntent>(request)) {
    return {SimEvent(StashUpdatedEvent{actorId, StashResultCode::ok, loaded, actor->inventory, actor->gold})};
  }
  const bool goldChanges = candidate.gold.has_value() && changesGold(request);
  AccountStashSnapshot toCommit{candidate.nextVersion.value_or(loaded.version), std::move(candidate.snapshot.tabs),
                                candidate.snapshot.gold, loaded.quillCoins};
  const wire::Json rows = inventoryToSheet(candidate.inventory);
  StashCommitResult result;
  try {
    result = _store->commitTransaction(
        accountId, characterId, loaded.version, rows, requestId(request), toCommit,
        StashCommitOptions{.gold = goldChanges ? candidate.gold : stashPurseOf(*_world, actorId)});
  } catch (const StashStoreException& e) {
    if (e.statusCode() == 409) return stashError(actorId, StashResultCode::mergeFailed);
    return stashError(actorId, StashResultCode::invalidItem, std::string(e.what()));
  }
  // A replay found the request committed before: the bag and purse the first
  // commit left have lived on in the world since, so they stay as they are.
  // Setting the stored rows again would bring back what was used or sold
  // since and drop what was gained.
  if (!result.replayed) {
    const wire::Json& newRows = result.inventory ? *result.inventory : rows;
    std::optional<std::int64_t> newGold;
    if (goldChanges) newGold = result.gold ? result.gold : candidate.gold;
    _apply(actorId, newRows, newGold);
  }
  actor = _world->actorState(actorId);
  if (actor == nullptr) return stashError(actorId, StashResultCode::invalidItem);

  std::vector<SimEvent> events;
  events.emplace_back(StashUpdatedEvent{actorId, StashResultCode::ok, result.snapshot, actor->inventory,
                                        goldChanges ? std::optional<std::int64_t>(actor->gold) : std::nullopt});
  if (!goldChanges) events.emplace_back(equipmentChangedEventFor(actorId, *actor));
  if (result.replayed) {
    if (const auto* answer = _answers.find(key)) return *answer;
  }
  _answers.remember(key, events, _clock->now());
  return events;
}

}  // namespace quill::sim
