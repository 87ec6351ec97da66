/*
 * Runs marketplace requests against the live actor and makes their outcome durable. handle checks
 * the request, looks for a remembered answer and takes the locks; handleUnlocked then loads the
 * stored state, lets MarketplaceAuthority work on a copy, and commits the difference. The rules
 * change the live actor before the store has agreed, so a failed commit has to be undone. A
 * request id the store has already committed is answered with a fresh browse instead of being
 * applied again.
 */
#include "sim/server/marketplace_coordinator.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "sim/core/clock.h"
#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/items/sheet_revision.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/server/marketplace_store.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/inventory_sheet_rows.h"

namespace quill::sim {
namespace {

// Only builds the answer; whatever the rules did to the actor must be undone separately.
std::vector<SimEvent> refused(const std::string& actorId, const char* reason) {
  return {SimEvent(MarketplaceRejectedEvent{actorId, reason})};
}

// A copy by value of what the rules may change on the actor, taken before and after they run so
// the two can be compared.
struct Purse {
  std::int64_t gold = 0;
  std::int64_t quillCoins = 0;
  std::vector<HeadlessInventoryEntry> bag;
};

Purse purseOf(const HeadlessActor& a) {
  return {a.gold, a.quillCoins, a.inventory};
}

// Compares row by row, so the same items in another order count as a change.
bool sameInventory(const std::vector<HeadlessInventoryEntry>& a, const std::vector<HeadlessInventoryEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const HeadlessInventoryEntry &x = a[i], &y = b[i];
    if (x.itemClassId != y.itemClassId || x.count != y.count || x.itemInstanceId != y.itemInstanceId ||
        x.enhanceLevel != y.enhanceLevel || x.materialTier != y.materialTier ||
        x.attackElement.value_or("") != y.attackElement.value_or("")) {
      return false;
    }
  }
  return true;
}

bool sameOffers(const MarketplaceState& a, const MarketplaceState& b) {
  if (a.offers.size() != b.offers.size()) return false;
  for (const auto& [id, o] : a.offers) {
    const MarketplaceOffer* other = b.offers.get(id);
    if (other == nullptr || other->status != o.status || other->remainingQuantity != o.remainingQuantity) return false;
  }
  return true;
}

bool sameEntry(const MarketplaceInboxEntry& a, const MarketplaceInboxEntry& b) {
  return a.gold == b.gold && a.quillCoins == b.quillCoins && a.items.size() == b.items.size();
}

bool sameInbox(const MarketplaceState& a, const MarketplaceState& b) {
  if (a.inbox.size() != b.inbox.size()) return false;
  for (const auto& [id, e] : a.inbox) {
    const MarketplaceInboxEntry* other = b.inbox.get(id);
    if (other == nullptr || !sameEntry(e, *other)) return false;
  }
  return true;
}

// Lists offers that are new or differ from the loaded ones, each with the quantity it had when
// loaded. An offer going from 10 to 7 is listed with 7 remaining and 10 as its earlier quantity; a
// new offer has no earlier quantity.
std::vector<MarketplaceOfferMutation> offerMutations(const MarketplaceState& loaded, const MarketplaceState& working) {
  std::vector<MarketplaceOfferMutation> out;
  for (const auto& [id, o] : working.offers) {
    const MarketplaceOffer* before = loaded.offers.get(id);
    if (before != nullptr && before->status == o.status && before->remainingQuantity == o.remainingQuantity &&
        before->escrowGold == o.escrowGold && before->escrowQuillCoins == o.escrowQuillCoins) {
      continue;
    }
    out.push_back(MarketplaceOfferMutation{
        o, before != nullptr ? std::optional<std::int64_t>(before->remainingQuantity) : std::nullopt});
  }
  return out;
}

// Takes back what the rules did and keeps what happened to the actor meanwhile.
void undo(HeadlessActor& actor, const Purse& before, const Purse& after) {
  // Gives back the difference instead of setting the old value. If the rules took 100 down to 70
  // and the actor has since reached 75, adding 30 gives 105 and the 5 gained is kept.
  actor.gold = saturatingAdd(actor.gold, before.gold - after.gold);
  actor.quillCoins = saturatingAdd(actor.quillCoins, before.quillCoins - after.quillCoins);
  // A bag has no such difference to add, so it goes back only while it still matches what the
  // rules left.
  if (sameInventory(actor.inventory, after.bag)) actor.inventory = before.bag;
}

}  // namespace

// Locks, world, stores and clock are held by pointer and not owned, so they must outlive the
// coordinator. loadSheet, committed and othersChanged may be empty; they are tested before use.
MarketplaceCoordinator::MarketplaceCoordinator(ActorLockTable& locks, HeadlessDungeonState& worldState,
                                               MarketplaceStore& store, LoadSheet loadSheet, AccountStashStore& stashes,
                                               const Clock& clock, MarketplaceReach reach, Committed committed,
                                               OthersChanged othersChanged)
    : _locks(&locks),
      _world(&worldState),
      _store(&store),
      _loadSheet(std::move(loadSheet)),
      _stashes(&stashes),
      _clock(&clock),
      _reach(std::move(reach)),
      _committed(std::move(committed)),
      _othersChanged(std::move(othersChanged)) {}

void MarketplaceCoordinator::handle(const std::string& accountId, const std::string& actorId,
                                    const std::string& characterId, const MarketplaceRequest& request, Done done,
                                    OnError onError) {
  // The actor, account and character are the connection's, never the message's.
  if (marketplaceRequestActor(request) != actorId || accountId.empty() || characterId.empty() ||
      trimAscii(marketplaceRequestId(request)).empty()) {
    done(refused(actorId, "invalid_request"));
    return;
  }
  // The key joins account and request id, which is why a blank id is refused above: a retry is
  // recognised by it.
  const std::string key = marketplaceRequestKey(accountId, marketplaceRequestId(request));
  _answers.discardExpired(_clock->now());
  // A retry that has a remembered answer gets it at once, without waiting for the locks.
  if (const auto* answer = _answers.find(key)) {
    done(*answer);
    return;
  }
  // The account joins the actor, so requests of one account run one after
  // another in the order they came, also from two characters at once.
  _locks->withLocks(
      {actorId, "account:" + accountId},
      [this, accountId, actorId, characterId, key, request, done](const std::shared_ptr<ActorLockTable::Hold>&) {
        // Runs under both locks. The request data is captured by copy, but the coordinator by
        // pointer, so it must still exist when a waiting request gets its turn.
        done(handleUnlocked(accountId, actorId, characterId, key, request));
      },
      std::move(onError));
}

std::vector<SimEvent> MarketplaceCoordinator::handleUnlocked(const std::string& accountId, const std::string& actorId,
                                                             const std::string& characterId, const std::string& key,
                                                             const MarketplaceRequest& request) {
  // Looked up again because the same request may have committed while this one waited for the
  // locks.
  if (const auto* answer = _answers.find(key)) return *answer;
  HeadlessActor* actor = _world->actorState(actorId);
  if (actor == nullptr) return refused(actorId, "unknown_actor");
  MarketplaceState loaded;
  std::int64_t sheetRevision = 0;
  std::int64_t stashVersion = 0;
  const bool browsing = std::holds_alternative<BrowseMarketplaceIntent>(request);
  try {
    loaded = _store->load(characterId);
    // The shard writes the live actor into the sheet before it hands it
    // over, so the bag the rules see is the world's and only the revision
    // is taken from the sheet.
    if (_loadSheet) {
      if (const std::optional<wire::Json> sheet = _loadSheet(accountId, characterId)) {
        sheetRevision = sheetRevisionFrom(*sheet);
      }
    }
    const AccountStashSnapshot stash = _stashes->load(accountId);
    stashVersion = stash.version;
    // The stash holds the true coin count, so it is copied to the actor before the rules run and
    // before the purse is noted. Otherwise a stale count would pass for a change made by this
    // request.
    actor->quillCoins = stash.quillCoins;
    // Catches a retry whose answer is no longer remembered but whose commit the store knows. A
    // browse skips this check and simply runs.
    if (!browsing && _store->isRequestCommitted(accountId, marketplaceRequestId(request))) {
      return durableReplaySnapshot(accountId, actorId, characterId, request);
    }
  } catch (const MarketplaceStoreException&) {
    return refused(actorId, "account_service_unavailable");
  } catch (const StashStoreException&) {
    return refused(actorId, "account_service_unavailable");
  }
  const Purse before = purseOf(*actor);
  // The rules edit this copy; loaded stays untouched as the base for every difference below.
  MarketplaceState working = loaded;
  MarketplaceAuthority rules(
      working, [this] { return _clock->now(); }, _reach);
  std::vector<SimEvent> events =
      rules.apply(request, *_world, MarketplaceAuthority::Options{.accountId = accountId, .ownerId = characterId});
  // The rules were given the whole world, so the actor is looked up again rather than trusting the
  // earlier pointer.
  actor = _world->actorState(actorId);
  if (actor == nullptr) return refused(actorId, "unknown_actor");
  const Purse after = purseOf(*actor);
  const bool rejected =
      std::any_of(events.begin(), events.end(), [](const SimEvent& e) { return e.is<MarketplaceRejectedEvent>(); });
  const bool bagChanged = !sameInventory(after.bag, before.bag);
  const bool marketAndPurseSame = working.goldBurned == loaded.goldBurned && sameOffers(working, loaded) &&
                                  sameInbox(working, loaded) && after.gold == before.gold &&
                                  after.quillCoins == before.quillCoins;
  // A change in the market, the purse or the bag is each enough to need a commit.
  const bool changed = marketAndPurseSame ? bagChanged : true;
  // Nothing to store, as with a plain browse. Such answers are not remembered, so a repeat runs
  // the rules again. After a rejection, gold and coins are already equal and undo can only put
  // back the earlier bag rows.
  if (!changed) {
    if (rejected) undo(*actor, before, after);
    return events;
  }
  const bool goldChanged = after.gold != before.gold;
  const bool coinsChanged = after.quillCoins != before.quillCoins;
  MarketplaceCommitRequest commit;
  commit.accountId = accountId;
  commit.characterId = characterId;
  commit.requestId = marketplaceRequestId(request);
  // Gold and bag live in the sheet and coins in the stash, so each expected version is sent only
  // when its side changes. Buying with coins alone, for instance, does not tie the commit to the
  // sheet's revision.
  if (goldChanged || bagChanged) commit.expectedSheetRevision = sheetRevision;
  if (coinsChanged) commit.expectedStashVersion = stashVersion;
  if (bagChanged) commit.inventory = inventoryToSheet(after.bag);
  if (goldChanged) commit.gold = after.gold;
  if (coinsChanged) commit.quillCoins = after.quillCoins;
  commit.offerMutations = offerMutations(loaded, working);
  for (const auto& [id, e] : working.inbox) {
    const MarketplaceInboxEntry* was = loaded.inbox.get(id);
    if (was == nullptr || !sameEntry(*was, e)) commit.inboxUpserts.push_back(e);
  }
  // An entry that was loaded but is gone from the working copy has to be named for removal; the
  // loop above sees only those still present.
  for (const auto& [id, e] : loaded.inbox) {
    if (!working.inbox.contains(id)) commit.inboxRemovals.push_back(id);
  }
  // Sent as a difference, not a total: 500 loaded and 520 now gives 20.
  commit.goldBurnedDelta = working.goldBurned - loaded.goldBurned;
  MarketplaceCommitResult result;
  try {
    result = _store->commit(commit);
  } catch (const MarketplaceStoreException& e) {
    // The actor is looked up afresh for the undo and may be gone, in which case there is nothing
    // to take back.
    if (HeadlessActor* a = _world->actorState(actorId)) undo(*a, before, after);
    // Status 409 means a conflict with the stored state, which the player is told apart from other
    // commit failures.
    return refused(actorId, e.statusCode() == 409 ? "account_state_conflict" : "purchase_commit_failed");
  } catch (const std::exception&) {
    if (HeadlessActor* a = _world->actorState(actorId)) undo(*a, before, after);
    return refused(actorId, "purchase_commit_failed");
  }
  // The store had this request already, so the rules' second run on the live actor is taken back
  // before the earlier outcome is reported.
  if (result.replayed) {
    if (HeadlessActor* a = _world->actorState(actorId)) undo(*a, before, after);
    if (const auto* answer = _answers.find(key)) return *answer;
    return durableReplaySnapshot(accountId, actorId, characterId, request);
  }
  // Passes on the sheet's new revision, and only once the commit has succeeded.
  if (_committed) _committed(actorId, characterId, result.sheetRevision);
  // Only committed answers are remembered; a refused request may be tried again under the same id.
  _answers.remember(key, events, _clock->now());
  if (_othersChanged) {
    std::vector<std::string> others;
    const auto note = [&](const std::string& owner) {
      // Leaves out the requester and anyone already listed. A seller whose offer changed and whose
      // inbox also gained an entry is therefore named once.
      if (!owner.empty() && owner != characterId && std::find(others.begin(), others.end(), owner) == others.end()) {
        others.push_back(owner);
      }
    };
    for (const MarketplaceOfferMutation& m : commit.offerMutations) note(m.offer.ownerId);
    for (const MarketplaceInboxEntry& e : commit.inboxUpserts) note(e.ownerId);
    if (!others.empty()) _othersChanged(others);
  }
  return events;
}

// Answers a repeated request with the market as it stands now, not with the events of the first
// run. The browse carries the original request's id, so the client can match the answer to what it
// sent.
std::vector<SimEvent> MarketplaceCoordinator::durableReplaySnapshot(const std::string& accountId,
                                                                    const std::string& actorId,
                                                                    const std::string& characterId,
                                                                    const MarketplaceRequest& request) {
  HeadlessActor* actor = _world->actorState(actorId);
  if (actor == nullptr) return refused(actorId, "unknown_actor");
  // The live actor already holds what was committed (the shard saves it
  // before each request), so only the coins come from the stash.
  actor->quillCoins = _stashes->load(accountId).quillCoins;
  MarketplaceState state = _store->load(characterId);
  MarketplaceAuthority rules(
      state, [this] { return _clock->now(); }, _reach);
  return rules.apply(BrowseMarketplaceIntent{actorId, marketplaceRequestId(request)}, *_world,
                     MarketplaceAuthority::Options{.accountId = accountId, .ownerId = characterId});
}

}  // namespace quill::sim
