/*
 * Declares plain records for stash and trade messages, and the lists that bind each record type to
 * its wire tag. Intents carry an actor's request; events report back, for instance with a fresh
 * state or an error code. Trade offers are versioned: TradeOpenedEvent and TradeUpdatedEvent hand
 * out an offerRevision, and UpdateTradeOfferIntent and ConfirmTradeIntent send back the one last
 * seen. The intent lists also feed the two concepts at the end, so a new entry both names a
 * message and settles which coordinator it goes to.
 */
#pragma once
// Stash and trade: intents and events.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/economy/account_stash.h"
#include "sim/economy/trade_records.h"
#include "sim/items/item_category.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/world/headless_inventory_entry.h"

// Each entry pairs a struct name with its wire tag, and the user of the list passes in the macro X
// that decides what an entry becomes. Nothing expands here, so the list may stand above the
// structs it names; they need to be declared only where it is used.
#define QUILL_STASH_INTENTS(X)                    \
  X(OpenStashIntent, "open_stash")                \
  X(StashDepositIntent, "stash_deposit")          \
  X(StashWithdrawIntent, "stash_withdraw")        \
  X(StashDepositAllIntent, "stash_deposit_all")   \
  X(StashWithdrawAllIntent, "stash_withdraw_all") \
  X(StashMoveIntent, "stash_move")                \
  X(StashExpandIntent, "stash_expand")            \
  X(StashGoldDepositIntent, "stash_gold_deposit") \
  X(StashGoldWithdrawIntent, "stash_gold_withdraw")

// Kept apart from the stash list, since each half also builds its own concept below; an entry
// moved across would change which concept its type satisfies.
#define QUILL_TRADE_INTENTS(X)                    \
  X(RequestTradeIntent, "request_trade")          \
  X(AcceptTradeIntent, "accept_trade")            \
  X(DeclineTradeIntent, "decline_trade")          \
  X(CancelTradeIntent, "cancel_trade")            \
  X(ConfirmTradeIntent, "confirm_trade")          \
  X(UpdateTradeOfferIntent, "update_trade_offer") \
  X(SetTradeReadyIntent, "set_trade_ready")

// Joins the halves by writing them side by side, so X must yield text that can follow itself
// without a separator.
#define QUILL_INTENTS_STASH_TRADE(X) QUILL_STASH_INTENTS(X) QUILL_TRADE_INTENTS(X)

#define QUILL_EVENTS_STASH_TRADE(X)                    \
  X(StashUpdatedEvent, "stash_updated")                \
  X(StashErrorEvent, "stash_error")                    \
  X(TradeInviteReceivedEvent, "trade_invite_received") \
  X(TradeOpenedEvent, "trade_opened")                  \
  X(TradeUpdatedEvent, "trade_updated")                \
  X(TradeCompletedEvent, "trade_completed")            \
  X(TradeCancelledEvent, "trade_cancelled")            \
  X(TradeErrorEvent, "trade_error")

namespace quill::sim {

// Every stash intent starts with the acting actor, the floor and tile of the
// stash object used, and the request id; every trade intent with the acting
// actor and the request id.

struct OpenStashIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  bool operator==(const OpenStashIntent&) const = default;
};

struct StashDepositIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  // Starts at -1, which no list position can equal, so a field nobody filled in differs from slot
  // 0.
  std::int64_t inventoryIndex = -1;
  // The instance expected in that bag slot; the stash rules find the row by it.
  std::optional<std::string> itemInstanceId;
  std::int64_t tabId = 0;
  std::int64_t stashSlot = -1;
  bool operator==(const StashDepositIntent&) const = default;
};

struct StashWithdrawIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  std::int64_t tabId = 0;
  std::int64_t stashSlot = -1;
  // Absent: the stash rules place the units.
  std::optional<std::int64_t> inventoryIndex;
  // Absent: the whole stack.
  std::optional<std::int64_t> count;
  bool operator==(const StashWithdrawIntent&) const = default;
};

struct StashDepositAllIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  std::int64_t tabId = 0;
  ItemCategory category = ItemCategory::all;
  bool operator==(const StashDepositAllIntent&) const = default;
};

struct StashWithdrawAllIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  std::int64_t tabId = 0;
  ItemCategory category = ItemCategory::all;
  bool operator==(const StashWithdrawAllIntent&) const = default;
};

struct StashMoveIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  std::int64_t tabId = 0;
  std::int64_t fromSlot = -1;
  std::int64_t toSlot = -1;
  bool operator==(const StashMoveIntent&) const = default;
};

struct StashExpandIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  bool operator==(const StashExpandIntent&) const = default;
};

struct StashGoldDepositIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  std::int64_t amount = 0;
  bool operator==(const StashGoldDepositIntent&) const = default;
};

struct StashGoldWithdrawIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::string requestId;
  std::int64_t amount = 0;
  bool operator==(const StashGoldWithdrawIntent&) const = default;
};

struct RequestTradeIntent {
  std::string actorId;
  std::string requestId;
  std::string targetActorId;
  bool operator==(const RequestTradeIntent&) const = default;
};

// Carries no trade id or inviter, so which invite is meant has to follow from the actor.
struct AcceptTradeIntent {
  std::string actorId;
  std::string requestId;
  bool operator==(const AcceptTradeIntent&) const = default;
};

struct DeclineTradeIntent {
  std::string actorId;
  std::string requestId;
  bool operator==(const DeclineTradeIntent&) const = default;
};

struct CancelTradeIntent {
  std::string actorId;
  std::string requestId;
  bool operator==(const CancelTradeIntent&) const = default;
};

struct ConfirmTradeIntent {
  std::string actorId;
  std::string requestId;
  // The offer revision the player saw when confirming: an offer that changed
  // since is refused, so nobody accepts terms that moved under them. Absent
  // from older peers, whose confirmation takes the offers as they stand.
  std::optional<std::int64_t> expectedRevision;
  bool operator==(const ConfirmTradeIntent&) const = default;
};

struct UpdateTradeOfferIntent {
  std::string actorId;
  std::string requestId;
  // The offer revision the sender last saw; a stale one is refused.
  std::int64_t expectedRevision = 0;
  std::int64_t gold = 0;
  std::vector<TradeOfferLine> items;
  bool operator==(const UpdateTradeOfferIntent&) const = default;
};

struct SetTradeReadyIntent {
  std::string actorId;
  std::string requestId;
  // States the wanted value rather than a toggle, so sending the same intent twice asks for the
  // same result.
  bool ready = false;
  bool operator==(const SetTradeReadyIntent&) const = default;
};

struct StashUpdatedEvent {
  std::string actorId;
  // The default is invalidItem rather than a success code, so an event whose code was not set does
  // not pass for a success.
  StashResultCode code = StashResultCode::invalidItem;
  AccountStashSnapshot stash = emptyAccountStash();
  std::vector<HeadlessInventoryEntry> inventory;
  // Absent is distinct from 0: an event can leave gold unmentioned, while 0 states an empty purse.
  std::optional<std::int64_t> gold;
  bool operator==(const StashUpdatedEvent&) const = default;
};

struct StashErrorEvent {
  std::string actorId;
  StashResultCode code = StashResultCode::invalidItem;
  std::optional<std::string> message;
  bool operator==(const StashErrorEvent&) const = default;
};

// Addressed to the invited actor, so it names both sides and no actorId.
struct TradeInviteReceivedEvent {
  std::string fromActorId;
  std::string fromName;
  std::string toActorId;
  std::string toName;
  bool operator==(const TradeInviteReceivedEvent&) const = default;
};

struct TradeOpenedEvent {
  std::string actorId;
  std::string tradeId;
  std::string partnerActorId;
  std::string partnerName;
  // The first revision the client holds; an offer update sent before any TradeUpdatedEvent has to
  // quote it as expectedRevision.
  std::int64_t offerRevision = 0;
  bool operator==(const TradeOpenedEvent&) const = default;
};

// "self" is the trader named in actorId, "partner" the other one.
struct TradeUpdatedEvent {
  std::string actorId;
  std::string tradeId;
  // The number to send back as expectedRevision. With revision 4 on screen, an update quoting 4
  // after the offer has reached 5 is stale and refused.
  std::int64_t offerRevision = 0;
  std::int64_t selfGold = 0;
  std::int64_t partnerGold = 0;
  std::vector<TradeOfferLine> selfItems;
  std::vector<TradeOfferLine> partnerItems;
  // Ready and confirmed are separate flags for each side, so a trader can be shown as ready
  // without having confirmed.
  bool selfReady = false;
  bool partnerReady = false;
  bool selfConfirmed = false;
  bool partnerConfirmed = false;
  bool operator==(const TradeUpdatedEvent&) const = default;
};

struct TradeCompletedEvent {
  std::string actorId;
  std::string tradeId;
  // These rows are InventoryEntrySnapshot, whereas StashUpdatedEvent carries
  // HeadlessInventoryEntry, so the two inventories are not interchangeable in code.
  std::vector<InventoryEntrySnapshot> inventory;
  std::int64_t gold = 0;
  bool operator==(const TradeCompletedEvent&) const = default;
};

struct TradeCancelledEvent {
  std::string actorId;
  std::string reason;
  std::optional<std::string> tradeId;
  bool operator==(const TradeCancelledEvent&) const = default;
};

struct TradeErrorEvent {
  std::string actorId;
  TradeResultCode code = TradeResultCode::invalidRequest;
  std::optional<std::string> message;
  bool operator==(const TradeErrorEvent&) const = default;
};

// Turns a list entry into one more alternative: the concept reads false || same_as<R,
// OpenStashIntent> || same_as<R, StashDepositIntent> and so on. The leading false gives the first
// || its left operand and makes an empty list match nothing. The tag is accepted but unused.
// same_as compares exactly, so const OpenStashIntent& satisfies neither concept; strip references
// and const first.
#define QUILL_SAME_RECORD_(T, tag) || std::same_as<R, T>
// The intents that go to the stash coordinator, and those that go to the trade coordinator.
template <class R>
concept StashIntent = false QUILL_STASH_INTENTS(QUILL_SAME_RECORD_);
// Matches no stash intent, since the two lists share no type; a type entered in both would satisfy
// both concepts and make overloads constrained by them ambiguous.
template <class R>
concept TradeIntent = false QUILL_TRADE_INTENTS(QUILL_SAME_RECORD_);
#undef QUILL_SAME_RECORD_

}  // namespace quill::sim
