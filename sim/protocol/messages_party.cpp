/*
 * Maps the party, activity summon, arena and night reign messages to their wire keys, one
 * compile-time wireSchema per type. A schema pairs each key with a struct member and, where
 * needed, a list codec or a condition for writing the key. The structs come from the header, and
 * the closing family macro joins its two lists to these schemas. Intent schemas leave out the
 * struct's actorId, while event schemas list all members of their struct. A specialization has to
 * stand before the first use of its type's schema, so PartyMemberView comes first and the
 * registration last.
 */
#include "sim/protocol/messages_party.h"

#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

// Members are written inline by the party events, so their wire form is the
// protocol's and follows its reading rules.
template <>
inline constexpr auto wireSchema<PartyMemberView> = schema<PartyMemberView>(field("actorId", &PartyMemberView::actorId),
                                                                            field("name", &PartyMemberView::name));

namespace {
// The night reign lists never fail: a non-array is empty and non-numbers drop out.
constexpr IntListCodec kNightReignInts{.elems = Elems::SkipNonNumbers, .nonArray = NonArray::Empty};
// Used for the floor list of an accepted summon, where a list with gaps would be worse than a
// refused message: a non-array or a non-number is a type error here instead of being dropped.
constexpr IntListCodec kStrictInts{.elems = Elems::MustBeNumber, .nonArray = NonArray::TypeError};
}  // namespace

// ---------------------------------------------------------------------------
// Party

template <>
inline constexpr auto wireSchema<InvitePartyIntent> =
    schema<InvitePartyIntent>(field("targetActorId", &InvitePartyIntent::targetActorId, When::NotEmpty),
                              field("targetName", &InvitePartyIntent::targetName, When::NotEmpty));

// An empty field list: the type of the message is all it says. The struct's actorId is not
// described here, so it neither goes out nor comes in through this schema.
template <>
inline constexpr auto wireSchema<AcceptPartyInviteIntent> = schema<AcceptPartyInviteIntent>();
// No fields here either, so the message does not say which invitation is declined.
template <>
inline constexpr auto wireSchema<DeclinePartyInviteIntent> = schema<DeclinePartyInviteIntent>();
// No party id is carried; the sender's party has to be found from the actor.
template <>
inline constexpr auto wireSchema<LeavePartyIntent> = schema<LeavePartyIntent>();

// The target can be named by id, by name, by both or by neither, since an empty one is simply left
// out. The schema does not demand a target, so the handler has to deal with a kick that names
// nobody.
template <>
inline constexpr auto wireSchema<KickPartyMemberIntent> =
    schema<KickPartyMemberIntent>(field("targetActorId", &KickPartyMemberIntent::targetActorId, When::NotEmpty),
                                  field("targetName", &KickPartyMemberIntent::targetName, When::NotEmpty));

// A bare request; the matching data type is PartyUpdatedEvent, which has the members and the
// leader.
template <>
inline constexpr auto wireSchema<RequestPartyStateIntent> = schema<RequestPartyStateIntent>();

// The member list is written record by record through the PartyMemberView schema above, so a field
// added there changes this message too. No field has a condition, so an empty reason is still part
// of the message.
template <>
inline constexpr auto wireSchema<PartyUpdatedEvent> = schema<PartyUpdatedEvent>(
    field("partyId", &PartyUpdatedEvent::partyId), field("leaderActorId", &PartyUpdatedEvent::leaderActorId),
    field("members", &PartyUpdatedEvent::members, RecordListCodec<PartyMemberView>{}),
    field("reason", &PartyUpdatedEvent::reason));

// The actor and the reason are both unconditional, so a client can count on the two keys being
// there.
template <>
inline constexpr auto wireSchema<PartyActionRejectedEvent> = schema<PartyActionRejectedEvent>(
    field("actorId", &PartyActionRejectedEvent::actorId), field("reason", &PartyActionRejectedEvent::reason));

// Both sides are named by id and name. The world id is the one conditional key: it is left out for
// an invitation within the world, so its presence is what marks an invitation from another world.
template <>
inline constexpr auto wireSchema<PartyInviteReceivedEvent> = schema<PartyInviteReceivedEvent>(
    field("fromActorId", &PartyInviteReceivedEvent::fromActorId),
    field("fromName", &PartyInviteReceivedEvent::fromName), field("toActorId", &PartyInviteReceivedEvent::toActorId),
    field("toName", &PartyInviteReceivedEvent::toName),
    field("fromWorldId", &PartyInviteReceivedEvent::fromWorldId, When::NotEmpty));

// Only the decliner's name travels, not the inviter's: an event with fromActorId "a", toActorId
// "b" and toName "Bo" tells "a" that Bo declined.
template <>
inline constexpr auto wireSchema<PartyInviteDeclinedEvent> = schema<PartyInviteDeclinedEvent>(
    field("fromActorId", &PartyInviteDeclinedEvent::fromActorId),
    field("toActorId", &PartyInviteDeclinedEvent::toActorId), field("toName", &PartyInviteDeclinedEvent::toName));

// ---------------------------------------------------------------------------
// Activity summons

template <>
inline constexpr auto wireSchema<RespondActivitySummonIntent> =
    schema<RespondActivitySummonIntent>(field("accept", &RespondActivitySummonIntent::accept));

// The summon is identified by instanceId, which the accepted event repeats. The answer itself
// carries just the accept flag, so the receiver of that answer has to remember which offer is
// open.
template <>
inline constexpr auto wireSchema<ActivitySummonOfferedEvent> = schema<ActivitySummonOfferedEvent>(
    field("fromActorId", &ActivitySummonOfferedEvent::fromActorId),
    field("fromName", &ActivitySummonOfferedEvent::fromName),
    field("toActorId", &ActivitySummonOfferedEvent::toActorId), field("classId", &ActivitySummonOfferedEvent::classId),
    field("activityTitle", &ActivitySummonOfferedEvent::activityTitle),
    field("instanceId", &ActivitySummonOfferedEvent::instanceId),
    field("expiresInSeconds", &ActivitySummonOfferedEvent::expiresInSeconds));

// Carries two places: the city floor with its x and y, and the floor with the target x and y. The
// floor list uses the strict codec, so [101, "x"] is refused as a whole and does not shrink to
// [101]. A new member has to be added both to the struct and here, or it stays at its default
// after decoding.
template <>
inline constexpr auto wireSchema<ActivitySummonAcceptedEvent> = schema<ActivitySummonAcceptedEvent>(
    field("actorId", &ActivitySummonAcceptedEvent::actorId),
    field("hostActorId", &ActivitySummonAcceptedEvent::hostActorId),
    field("instanceId", &ActivitySummonAcceptedEvent::instanceId),
    field("classId", &ActivitySummonAcceptedEvent::classId), field("seed", &ActivitySummonAcceptedEvent::seed),
    field("floorIds", &ActivitySummonAcceptedEvent::floorIds, kStrictInts),
    field("cityFloorId", &ActivitySummonAcceptedEvent::cityFloorId),
    field("cityX", &ActivitySummonAcceptedEvent::cityX), field("cityY", &ActivitySummonAcceptedEvent::cityY),
    field("levelCount", &ActivitySummonAcceptedEvent::levelCount),
    field("maxCapacity", &ActivitySummonAcceptedEvent::maxCapacity),
    field("floorId", &ActivitySummonAcceptedEvent::floorId), field("toX", &ActivitySummonAcceptedEvent::toX),
    field("toY", &ActivitySummonAcceptedEvent::toY));

// Addressed to the host, with the declining member given by id and name. It has no instanceId,
// unlike the offered and accepted events.
template <>
inline constexpr auto wireSchema<ActivitySummonDeclinedEvent> =
    schema<ActivitySummonDeclinedEvent>(field("hostActorId", &ActivitySummonDeclinedEvent::hostActorId),
                                        field("memberActorId", &ActivitySummonDeclinedEvent::memberActorId),
                                        field("memberName", &ActivitySummonDeclinedEvent::memberName));

// Same two keys as the party rejection, but a type of its own, so the two refusals can be told
// apart without looking at the reason.
template <>
inline constexpr auto wireSchema<ActivitySummonRejectedEvent> = schema<ActivitySummonRejectedEvent>(
    field("actorId", &ActivitySummonRejectedEvent::actorId), field("reason", &ActivitySummonRejectedEvent::reason));

// ---------------------------------------------------------------------------
// Arena

template <>
inline constexpr auto wireSchema<StartArenaMatchIntent> = schema<StartArenaMatchIntent>();

// The class id and the actor id of the bot are separate keys: the first says what it is, the
// second which actor it is in this match.
template <>
inline constexpr auto wireSchema<ArenaMatchStartedEvent> = schema<ArenaMatchStartedEvent>(
    field("actorId", &ArenaMatchStartedEvent::actorId), field("botActorId", &ArenaMatchStartedEvent::botActorId),
    field("botClassId", &ArenaMatchStartedEvent::botClassId), field("floorId", &ArenaMatchStartedEvent::floorId),
    field("playerTileX", &ArenaMatchStartedEvent::playerTileX),
    field("playerTileY", &ArenaMatchStartedEvent::playerTileY),
    field("durationSeconds", &ArenaMatchStartedEvent::durationSeconds));

// The cooldown is written when above 0 only. A refusal for another cause keeps the default 0.0 and
// has no such key, while one with 12.5 seconds to wait writes 12.5.
template <>
inline constexpr auto wireSchema<ArenaStartRejectedEvent> = schema<ArenaStartRejectedEvent>(
    field("actorId", &ArenaStartRejectedEvent::actorId), field("reason", &ArenaStartRejectedEvent::reason),
    field("cooldownRemainingSeconds", &ArenaStartRejectedEvent::cooldownRemainingSeconds, When::Positive));

// Gives the time left, not the time passed, and the key is there at 0 as well because it has no
// condition.
template <>
inline constexpr auto wireSchema<ArenaTimerEvent> = schema<ArenaTimerEvent>(field("actorId", &ArenaTimerEvent::actorId),
                                                                            field("remainingSeconds",
                                                                                  &ArenaTimerEvent::remainingSeconds));

// The gem's class id is unconditional, so a win without a gem still shows the default 0. The
// instance id is left out when null, and its presence is the clearer sign that an item exists.
template <>
inline constexpr auto wireSchema<ArenaVictoryEvent> = schema<ArenaVictoryEvent>(
    field("actorId", &ArenaVictoryEvent::actorId), field("botClassId", &ArenaVictoryEvent::botClassId),
    field("gainedExperience", &ArenaVictoryEvent::gainedExperience),
    field("goldGained", &ArenaVictoryEvent::goldGained), field("gemItemClassId", &ArenaVictoryEvent::gemItemClassId),
    field("gemItemInstanceId", &ArenaVictoryEvent::gemItemInstanceId, When::NotNull));

// Names the same actor and bot class as the victory event, but has a reason in place of the
// rewards.
template <>
inline constexpr auto wireSchema<ArenaDefeatEvent> = schema<ArenaDefeatEvent>(
    field("actorId", &ArenaDefeatEvent::actorId), field("botClassId", &ArenaDefeatEvent::botClassId),
    field("reason", &ArenaDefeatEvent::reason));

template <>
inline constexpr auto wireSchema<ArenaCooldownClearedEvent> =
    schema<ArenaCooldownClearedEvent>(field("actorId", &ArenaCooldownClearedEvent::actorId));

// ---------------------------------------------------------------------------
// Night reign

template <>
inline constexpr auto wireSchema<RequestNightReignStatusIntent> = schema<RequestNightReignStatusIntent>();

// The tier has no condition, so even the default -1, which names no tier, goes out as it is. The
// schema checks no range; the handler has to refuse anything outside 0 to 3.
template <>
inline constexpr auto wireSchema<NightReignEnlistIntent> =
    schema<NightReignEnlistIntent>(field("tierIndex", &NightReignEnlistIntent::tierIndex));

template <>
inline constexpr auto wireSchema<NightReignCancelIntent> = schema<NightReignCancelIntent>();

// The lenient list closes up over dropped elements: [4, "x", 2] reads as [4, 2], which moves the 2
// from place 2 to place 1. Writers therefore need to send a number for every tier, 0 included.
template <>
inline constexpr auto wireSchema<NightReignStatusEvent> =
    schema<NightReignStatusEvent>(field("phase", &NightReignStatusEvent::phase),
                                  field("secondsUntilStart", &NightReignStatusEvent::secondsUntilStart),
                                  field("enlistedPerTier", &NightReignStatusEvent::enlistedPerTier, kNightReignInts));

// Tier and both gold values are unconditional, so a change of 0 is still visible. The reason is
// left out when empty.
template <>
inline constexpr auto wireSchema<NightReignEnlistmentEvent> = schema<NightReignEnlistmentEvent>(
    field("actorId", &NightReignEnlistmentEvent::actorId), field("tierIndex", &NightReignEnlistmentEvent::tierIndex),
    field("goldDelta", &NightReignEnlistmentEvent::goldDelta),
    field("goldAfter", &NightReignEnlistmentEvent::goldAfter),
    field("reason", &NightReignEnlistmentEvent::reason, When::NotEmpty));

// The looting flag is written when true and absent otherwise, so a missing key means false. The
// seconds left have no condition, which lets the default -1 through as a value of its own.
template <>
inline constexpr auto wireSchema<NightReignRunEvent> = schema<NightReignRunEvent>(
    field("actorId", &NightReignRunEvent::actorId), field("tierIndex", &NightReignRunEvent::tierIndex),
    field("wave", &NightReignRunEvent::wave), field("totalWaves", &NightReignRunEvent::totalWaves),
    field("monstersLeft", &NightReignRunEvent::monstersLeft), field("secondsLeft", &NightReignRunEvent::secondsLeft),
    field("looting", &NightReignRunEvent::looting, When::True));

// Both lists are flat column and row pairs, and the codec knows nothing of pairs. Writers must
// send plain numbers: one dropped element would shift all the pairs after it.
template <>
inline constexpr auto wireSchema<NightReignMarkersEvent> = schema<NightReignMarkersEvent>(
    field("tierIndex", &NightReignMarkersEvent::tierIndex), field("floorId", &NightReignMarkersEvent::floorId),
    field("tiles", &NightReignMarkersEvent::tiles, kNightReignInts),
    field("bossTiles", &NightReignMarkersEvent::bossTiles, kNightReignInts));

// A countdown to one wave, with the wave's number next to the tier so that it can be matched to
// the run event.
template <>
inline constexpr auto wireSchema<NightReignWaveIncomingEvent> = schema<NightReignWaveIncomingEvent>(
    field("actorId", &NightReignWaveIncomingEvent::actorId),
    field("tierIndex", &NightReignWaveIncomingEvent::tierIndex), field("wave", &NightReignWaveIncomingEvent::wave),
    field("secondsUntil", &NightReignWaveIncomingEvent::secondsUntil));

// The bonus has no condition, so a run that earned nothing says 0 explicitly.
template <>
inline constexpr auto wireSchema<NightReignResultEvent> = schema<NightReignResultEvent>(
    field("actorId", &NightReignResultEvent::actorId), field("tierIndex", &NightReignResultEvent::tierIndex),
    field("outcome", &NightReignResultEvent::outcome), field("wavesCleared", &NightReignResultEvent::wavesCleared),
    field("bonusExperience", &NightReignResultEvent::bonusExperience));

// Takes the two lists from the header. Each type named there has its schema above; a type added to
// a list needs one as well.
QUILL_WIRE_FAMILY(Party, QUILL_INTENTS_PARTY, QUILL_EVENTS_PARTY)

}  // namespace quill::sim::wire
