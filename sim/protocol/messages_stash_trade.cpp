/*
 * Describes the stash and trade messages to the wire layer with compile-time tables and no mutable
 * state. Each message type has a schema that pairs its keys, in the order they are written, with
 * the members that hold their values, and adds a codec or a condition where a key needs one. Stash
 * intents and trade intents get their common leading keys from two helpers, while events spell out
 * all of theirs. The name tables and the offer row codec come first because the schemas below
 * depend on them, and the closing macro takes the finished family of messages.
 */
#include "sim/protocol/messages_stash_trade.h"

#include "sim/protocol/codecs_economy.h"
#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

// These specializations must precede the first use of a codec for their enumeration, as the
// language requires. The count is part of the array's type, so a name table that grows or shrinks
// fails to compile until the number here follows.
template <>
inline constexpr std::array<std::string_view, 5> wireNames<ItemCategory> = kItemCategoryNames;
template <>
inline constexpr std::array<std::string_view, 14> wireNames<StashResultCode> = kStashResultCodeNames;
template <>
inline constexpr std::array<std::string_view, 24> wireNames<TradeResultCode> = kTradeResultCodeNames;

namespace {

// Unlike other enumerations, a code or category that is not a string fails the
// message; an unknown name still reads as the field's default.
template <class E>
constexpr EnumCodec<E> kStrict{.strict = true};

// Offered rows read from the text, each by the reader of its own form.
struct OfferLinesCodec : AreaRecords<RecordListCodec<TradeOfferLine>> {
  using ReadsInOrder = OfferLinesCodec;
  // Takes the rows straight from ordered text and passes on the row reader's result. The
  // parsed-value route is the overload of fast below; a change to the row format has to reach
  // both, or the same message would read differently by route.
  static bool readInOrder(OrderedText& t, std::vector<TradeOfferLine>& out) { return readOrderedTradeOfferLines(t, out); }
};
// The unnamed codec argument only selects this overload: it matches OfferLinesCodec exactly, so it
// wins over one that would need a conversion to the base class.
inline bool fast(const OfferLinesCodec&, WireValue v, WireKind k, std::vector<TradeOfferLine>& out,
                 std::string_view key) {
  // The row reader is a template argument, so it is bound at compile time and a row type it does
  // not fit is a compile error.
  return readAreaRecordsFrom<TradeOfferLine, &tradeOfferLineFromWire>(v, k, out, key);
}
// One stateless instance serves the three offer lists: items in the update intent, selfItems and
// partnerItems in the update event.
constexpr OfferLinesCodec kOfferLines{};

// The keys every stash intent writes first, in this order.
template <StashIntent T, class... Fs>
constexpr auto stashIntentSchema(Fs... keys) {
  // The extra keys follow the common four. A StashMoveIntent is thus written as floorId, tileX,
  // tileY, requestId, tabId, fromSlot, toSlot; with no extra keys the message ends at requestId.
  return schema<T>(field("floorId", &T::floorId), field("tileX", &T::tileX), field("tileY", &T::tileY),
                   field("requestId", &T::requestId), keys...);
}

// Every trade intent writes its request id first.
template <TradeIntent T, class... Fs>
constexpr auto tradeIntentSchema(Fs... keys) {
  // With no extra keys the request id is the whole schema, as for accept, decline and cancel.
  return schema<T>(field("requestId", &T::requestId), keys...);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stash intents

template <>
inline constexpr auto wireSchema<OpenStashIntent> = stashIntentSchema<OpenStashIntent>();

// The record holds the instance id before the tab; the wire writes it last.
template <>
inline constexpr auto wireSchema<StashDepositIntent> = stashIntentSchema<StashDepositIntent>(
    field("inventoryIndex", &StashDepositIntent::inventoryIndex), field("tabId", &StashDepositIntent::tabId),
    field("stashSlot", &StashDepositIntent::stashSlot),
    field("itemInstanceId", &StashDepositIntent::itemInstanceId, When::NotNull));

// Unlike in a deposit, inventoryIndex is conditional here: a withdrawal may name no bag slot, and
// may also leave out the count. A handler has to cope with either one missing.
template <>
inline constexpr auto wireSchema<StashWithdrawIntent> = stashIntentSchema<StashWithdrawIntent>(
    field("tabId", &StashWithdrawIntent::tabId), field("stashSlot", &StashWithdrawIntent::stashSlot),
    field("inventoryIndex", &StashWithdrawIntent::inventoryIndex, When::NotNull),
    field("count", &StashWithdrawIntent::count, kWholeNumber, When::NotNull));

// An unknown category name does not stop the message. The handler sees the field's default and
// cannot tell it from a sender that really chose that category.
template <>
inline constexpr auto wireSchema<StashDepositAllIntent> = stashIntentSchema<StashDepositAllIntent>(
    field("tabId", &StashDepositAllIntent::tabId),
    field("category", &StashDepositAllIntent::category, kStrict<ItemCategory>));

// The keys equal those of StashDepositAllIntent, so only the message type tells the direction.
template <>
inline constexpr auto wireSchema<StashWithdrawAllIntent> = stashIntentSchema<StashWithdrawAllIntent>(
    field("tabId", &StashWithdrawAllIntent::tabId),
    field("category", &StashWithdrawAllIntent::category, kStrict<ItemCategory>));

// There is a single tabId for both slots, so one message cannot express a move between tabs.
template <>
inline constexpr auto wireSchema<StashMoveIntent> = stashIntentSchema<StashMoveIntent>(
    field("tabId", &StashMoveIntent::tabId), field("fromSlot", &StashMoveIntent::fromSlot),
    field("toSlot", &StashMoveIntent::toSlot));

// Carries neither a size nor a price for the expansion; the handler has to determine both.
template <>
inline constexpr auto wireSchema<StashExpandIntent> = stashIntentSchema<StashExpandIntent>();

// Gold is sent without a tabId, unlike items.
template <>
inline constexpr auto wireSchema<StashGoldDepositIntent> =
    stashIntentSchema<StashGoldDepositIntent>(field("amount", &StashGoldDepositIntent::amount, kWholeNumber));

template <>
inline constexpr auto wireSchema<StashGoldWithdrawIntent> =
    stashIntentSchema<StashGoldWithdrawIntent>(field("amount", &StashGoldWithdrawIntent::amount, kWholeNumber));

// ---------------------------------------------------------------------------
// Trade intents

template <>
inline constexpr auto wireSchema<RequestTradeIntent> =
    tradeIntentSchema<RequestTradeIntent>(field("targetActorId", &RequestTradeIntent::targetActorId));

// No trade intent sends a tradeId, so the handler must find the trade by other means than the
// message's keys.
template <>
inline constexpr auto wireSchema<AcceptTradeIntent> = tradeIntentSchema<AcceptTradeIntent>();
template <>
inline constexpr auto wireSchema<DeclineTradeIntent> = tradeIntentSchema<DeclineTradeIntent>();
template <>
inline constexpr auto wireSchema<CancelTradeIntent> = tradeIntentSchema<CancelTradeIntent>();
// The revision is conditional here, while UpdateTradeOfferIntent lists it without a condition. A
// handler must therefore accept a confirmation that names no revision.
template <>
inline constexpr auto wireSchema<ConfirmTradeIntent> = tradeIntentSchema<ConfirmTradeIntent>(
    field("expectedRevision", &ConfirmTradeIntent::expectedRevision, When::NotNull));

template <>
inline constexpr auto wireSchema<UpdateTradeOfferIntent> = tradeIntentSchema<UpdateTradeOfferIntent>(
    field("expectedRevision", &UpdateTradeOfferIntent::expectedRevision), field("gold", &UpdateTradeOfferIntent::gold),
    field("items", &UpdateTradeOfferIntent::items, kOfferLines));

// Sends the state itself rather than a toggle, so a repeated message still says the same thing.
template <>
inline constexpr auto wireSchema<SetTradeReadyIntent> =
    tradeIntentSchema<SetTradeReadyIntent>(field("ready", &SetTradeReadyIntent::ready));

// ---------------------------------------------------------------------------
// Stash events

// "stash" of any kind but an object is the empty stash; the record holds the
// bag before the gold, the wire writes the gold first.
template <>
inline constexpr auto wireSchema<StashUpdatedEvent> = schema<StashUpdatedEvent>(
    field("actorId", &StashUpdatedEvent::actorId), field("code", &StashUpdatedEvent::code, kStrict<StashResultCode>),
    field("stash", &StashUpdatedEvent::stash, StashSnapshotCodec{}),
    field("gold", &StashUpdatedEvent::gold, When::NotNull),
    field("inventory", &StashUpdatedEvent::inventory, SheetRowsCodec{}));

// An error brings no stash, gold or bag rows, so it gives the receiver nothing to refresh its copy
// with.
template <>
inline constexpr auto wireSchema<StashErrorEvent> = schema<StashErrorEvent>(
    field("actorId", &StashErrorEvent::actorId), field("code", &StashErrorEvent::code, kStrict<StashResultCode>),
    field("message", &StashErrorEvent::message, When::NotNull));

// ---------------------------------------------------------------------------
// Trade events

template <>
inline constexpr auto wireSchema<TradeInviteReceivedEvent> = schema<TradeInviteReceivedEvent>(
    field("fromActorId", &TradeInviteReceivedEvent::fromActorId),
    field("fromName", &TradeInviteReceivedEvent::fromName), field("toActorId", &TradeInviteReceivedEvent::toActorId),
    field("toName", &TradeInviteReceivedEvent::toName));

template <>
inline constexpr auto wireSchema<TradeOpenedEvent> = schema<TradeOpenedEvent>(
    field("actorId", &TradeOpenedEvent::actorId), field("tradeId", &TradeOpenedEvent::tradeId),
    field("partnerActorId", &TradeOpenedEvent::partnerActorId), field("partnerName", &TradeOpenedEvent::partnerName),
    field("offerRevision", &TradeOpenedEvent::offerRevision));

// Self and partner are relative to actorId, so the two players need separate events with the
// halves swapped. If A offers 50 gold and B 20, A's event has selfGold 50 and partnerGold 20, and
// B's has 20 and 50.
template <>
inline constexpr auto wireSchema<TradeUpdatedEvent> = schema<TradeUpdatedEvent>(
    field("actorId", &TradeUpdatedEvent::actorId), field("tradeId", &TradeUpdatedEvent::tradeId),
    field("offerRevision", &TradeUpdatedEvent::offerRevision), field("selfGold", &TradeUpdatedEvent::selfGold),
    field("partnerGold", &TradeUpdatedEvent::partnerGold),
    field("selfItems", &TradeUpdatedEvent::selfItems, kOfferLines),
    field("partnerItems", &TradeUpdatedEvent::partnerItems, kOfferLines),
    field("selfReady", &TradeUpdatedEvent::selfReady), field("partnerReady", &TradeUpdatedEvent::partnerReady),
    field("selfConfirmed", &TradeUpdatedEvent::selfConfirmed),
    field("partnerConfirmed", &TradeUpdatedEvent::partnerConfirmed));

// The record holds the bag before the gold; the wire writes the gold first.
template <>
inline constexpr auto wireSchema<TradeCompletedEvent> = schema<TradeCompletedEvent>(
    field("actorId", &TradeCompletedEvent::actorId), field("tradeId", &TradeCompletedEvent::tradeId),
    field("gold", &TradeCompletedEvent::gold),
    field("inventory", &TradeCompletedEvent::inventory, InventoryRowsCodec{}));

// A cancellation can arrive without a tradeId, so a receiver must not depend on it to match the
// trade.
template <>
inline constexpr auto wireSchema<TradeCancelledEvent> = schema<TradeCancelledEvent>(
    field("actorId", &TradeCancelledEvent::actorId), field("reason", &TradeCancelledEvent::reason),
    field("tradeId", &TradeCancelledEvent::tradeId, When::NotNull));

// A code that is a number fails the whole event, whereas an unfamiliar code name arrives as the
// field's default, with message as the only further hint.
template <>
inline constexpr auto wireSchema<TradeErrorEvent> = schema<TradeErrorEvent>(
    field("actorId", &TradeErrorEvent::actorId), field("code", &TradeErrorEvent::code, kStrict<TradeResultCode>),
    field("message", &TradeErrorEvent::message, When::NotNull));

// Stays below the schemas, since a specialization must be declared before anything that would
// instantiate it. A message type added to either list needs its schema above this line.
QUILL_WIRE_FAMILY(StashTrade, QUILL_INTENTS_STASH_TRADE, QUILL_EVENTS_STASH_TRADE)

}  // namespace quill::sim::wire
