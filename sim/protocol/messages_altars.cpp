/*
 * Maps the chest and altar records to their wire objects. Each wireSchema specialization ties key
 * texts to member pointers, with a codec where a list needs one and a When condition where a key
 * may be left out. The family macro at the end then takes the header's two lists, whose records
 * all have their schema here. The key texts are the contract with the other side: a member can be
 * renamed freely, a key cannot.
 */
#include "sim/protocol/messages_altars.h"

#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

// No intent schema here lists actorId, though each intent record has one: the server supplies the
// connection's own actor id when it decodes, so a client cannot act for another player by naming
// it.
template <>
inline constexpr auto wireSchema<OpenBossChestIntent> =
    schema<OpenBossChestIntent>(field("chestKey", &OpenBossChestIntent::chestKey));

// The member has a trailing underscore because "private" is a C++ keyword; the key keeps the plain
// word. It is written only when true, which agrees with the member's default of false.
template <>
inline constexpr auto wireSchema<SummonAltairIntent> = schema<SummonAltairIntent>(
    field("tileX", &SummonAltairIntent::tileX), field("tileY", &SummonAltairIntent::tileY),
    field("inventoryIndices", &SummonAltairIntent::inventoryIndices, InventoryIndicesCodec{}),
    field("private", &SummonAltairIntent::private_, When::True));

template <>
inline constexpr auto wireSchema<OfferAltairIntent> =
    schema<OfferAltairIntent>(field("tileX", &OfferAltairIntent::tileX), field("tileY", &OfferAltairIntent::tileY),
                              field("inventoryIndices", &OfferAltairIntent::inventoryIndices, InventoryIndicesCodec{}));

template <>
inline constexpr auto wireSchema<OpenMapChestIntent> =
    schema<OpenMapChestIntent>(field("tileX", &OpenMapChestIntent::tileX), field("tileY", &OpenMapChestIntent::tileY));

template <>
inline constexpr auto wireSchema<LookIntoMapChestIntent> = schema<LookIntoMapChestIntent>(
    field("tileX", &LookIntoMapChestIntent::tileX), field("tileY", &LookIntoMapChestIntent::tileY));

// "index" counts rows of the chest, in the order MapChestContentsEvent lists them, and not bag
// rows as "inventoryIndex" does in the store intent.
template <>
inline constexpr auto wireSchema<TakeFromMapChestIntent> = schema<TakeFromMapChestIntent>(
    field("tileX", &TakeFromMapChestIntent::tileX), field("tileY", &TakeFromMapChestIntent::tileY),
    field("index", &TakeFromMapChestIntent::index));

// The instance id is optional, so its key is left out when none is set and the bag index alone
// names the row.
template <>
inline constexpr auto wireSchema<StoreInMapChestIntent> = schema<StoreInMapChestIntent>(
    field("tileX", &StoreInMapChestIntent::tileX), field("tileY", &StoreInMapChestIntent::tileY),
    field("inventoryIndex", &StoreInMapChestIntent::inventoryIndex),
    field("itemInstanceId", &StoreInMapChestIntent::itemInstanceId, When::NotNull));

// "items" has no condition, so an empty chest still sends its empty list beside its capacity. When
// reading, a value that is not an array counts as an empty list.
template <>
inline constexpr auto wireSchema<MapChestContentsEvent> = schema<MapChestContentsEvent>(
    field("actorId", &MapChestContentsEvent::actorId), field("floorId", &MapChestContentsEvent::floorId),
    field("tileX", &MapChestContentsEvent::tileX), field("tileY", &MapChestContentsEvent::tileY),
    field("ok", &MapChestContentsEvent::ok), field("reason", &MapChestContentsEvent::reason, When::NotEmpty),
    field("capacity", &MapChestContentsEvent::capacity),
    field("items", &MapChestContentsEvent::items, InventoryRowsCodec{.nonArray = NonArray::Empty}));

// Here the list is dropped when empty, unlike "items" above. A refusal with the reason "too_far"
// therefore carries ok false and the reason but no "itemClassIds", while a success with an empty
// reason has no "reason" key.
template <>
inline constexpr auto wireSchema<MapChestOpenedEvent> = schema<MapChestOpenedEvent>(
    field("actorId", &MapChestOpenedEvent::actorId), field("floorId", &MapChestOpenedEvent::floorId),
    field("tileX", &MapChestOpenedEvent::tileX), field("tileY", &MapChestOpenedEvent::tileY),
    field("ok", &MapChestOpenedEvent::ok), field("reason", &MapChestOpenedEvent::reason, When::NotEmpty),
    field("itemClassIds", &MapChestOpenedEvent::itemClassIds, IntListCodec{}, When::NotEmpty));

// The last two keys depend on their values: with eligible false and itemCount 0 only the first
// seven keys are written, and both absences match the record's defaults.
template <>
inline constexpr auto wireSchema<BossChestEvent> =
    schema<BossChestEvent>(field("actorId", &BossChestEvent::actorId), field("chestKey", &BossChestEvent::chestKey),
                           field("floorId", &BossChestEvent::floorId), field("tileX", &BossChestEvent::tileX),
                           field("tileY", &BossChestEvent::tileY), field("creatureId", &BossChestEvent::creatureId),
                           field("secondsRemaining", &BossChestEvent::secondsRemaining),
                           field("eligible", &BossChestEvent::eligible, When::True),
                           field("itemCount", &BossChestEvent::itemCount, When::Positive));

template <>
inline constexpr auto wireSchema<BossChestExpiringEvent> = schema<BossChestExpiringEvent>(
    field("chestKey", &BossChestExpiringEvent::chestKey), field("floorId", &BossChestExpiringEvent::floorId),
    field("secondsRemaining", &BossChestExpiringEvent::secondsRemaining));

// Counts are written only above 0. Taking 3 items and leaving none sends "takenCount" 3 and no
// "remainingCount", so a missing count means zero, not unknown.
template <>
inline constexpr auto wireSchema<BossChestOpenedEvent> = schema<BossChestOpenedEvent>(
    field("actorId", &BossChestOpenedEvent::actorId), field("chestKey", &BossChestOpenedEvent::chestKey),
    field("ok", &BossChestOpenedEvent::ok), field("reason", &BossChestOpenedEvent::reason, When::NotEmpty),
    field("takenCount", &BossChestOpenedEvent::takenCount, When::Positive),
    field("remainingCount", &BossChestOpenedEvent::remainingCount, When::Positive),
    field("expired", &BossChestOpenedEvent::expired, When::True));

template <>
inline constexpr auto wireSchema<BossChestRemovedEvent> = schema<BossChestRemovedEvent>(
    field("chestKey", &BossChestRemovedEvent::chestKey), field("floorId", &BossChestRemovedEvent::floorId));

// Carries a floor but no actor, whereas the land notice below names an actor and no floor.
template <>
inline constexpr auto wireSchema<BossSummonedEvent> =
    schema<BossSummonedEvent>(field("creatureId", &BossSummonedEvent::creatureId),
                              field("floorId", &BossSummonedEvent::floorId), field("text", &BossSummonedEvent::text));

template <>
inline constexpr auto wireSchema<LandSummonNoticeEvent> = schema<LandSummonNoticeEvent>(
    field("actorId", &LandSummonNoticeEvent::actorId), field("creatureId", &LandSummonNoticeEvent::creatureId),
    field("text", &LandSummonNoticeEvent::text));

// These three are optionals tested for presence, not for size, so an entityId of 0 would still be
// written; a Positive condition would lose it.
template <>
inline constexpr auto wireSchema<SummonAltairResultEvent> = schema<SummonAltairResultEvent>(
    field("actorId", &SummonAltairResultEvent::actorId), field("success", &SummonAltairResultEvent::success),
    field("reason", &SummonAltairResultEvent::reason, When::NotNull),
    field("entityId", &SummonAltairResultEvent::entityId, When::NotNull),
    field("creatureId", &SummonAltairResultEvent::creatureId, When::NotNull));

// The destination keys have no condition, so a refusal still sends floorId, toX and toY, all 0.
// Check "success" before using them, since zeros alone do not tell a refusal from a place.
template <>
inline constexpr auto wireSchema<OfferAltairResultEvent> = schema<OfferAltairResultEvent>(
    field("actorId", &OfferAltairResultEvent::actorId), field("success", &OfferAltairResultEvent::success),
    field("reason", &OfferAltairResultEvent::reason, When::NotNull), field("floorId", &OfferAltairResultEvent::floorId),
    field("toX", &OfferAltairResultEvent::toX), field("toY", &OfferAltairResultEvent::toY));

// Must stay below the schemas: a template has to be specialized before the first use that would
// instantiate it. A new message needs both its line in the header's list and its schema above this
// point.
QUILL_WIRE_FAMILY(Altars, QUILL_INTENTS_ALTARS, QUILL_EVENTS_ALTARS)

}  // namespace quill::sim::wire
