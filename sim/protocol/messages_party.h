/*
 * Defines plain data structs for the party, activity summon, arena and night reign messages, and
 * two macro lists that tie each struct to its wire name. Intents carry the actor who asks plus the
 * request's own data; events carry outcomes and state. The structs hold no logic beyond
 * member-wise comparison, and the wire keys and conditions live in the schemas of the matching
 * source file. Adding a message takes a struct, a line in one of the lists and a schema, and the
 * three have to agree.
 */
#pragma once
// Party, activity summon, arena and night reign: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/parties/party_member_view.h"
#include "sim/protocol/shared_payloads.h"

// Calls X once per intent with the type and its wire name, so one list can generate different code
// depending on the X passed in. The names are part of the protocol: renaming a struct is free,
// changing a string breaks peers that still use the old one. Each line but the last needs its
// trailing backslash.
#define QUILL_INTENTS_PARTY(X)                              \
  X(InvitePartyIntent, "invite_party")                      \
  X(AcceptPartyInviteIntent, "accept_party_invite")         \
  X(DeclinePartyInviteIntent, "decline_party_invite")       \
  X(LeavePartyIntent, "leave_party")                        \
  X(KickPartyMemberIntent, "kick_party_member")             \
  X(RequestPartyStateIntent, "request_party_state")         \
  X(RespondActivitySummonIntent, "respond_activity_summon") \
  X(StartArenaMatchIntent, "start_arena_match")             \
  X(RequestNightReignStatusIntent, "night_reign_status")    \
  X(NightReignEnlistIntent, "night_reign_enlist")           \
  X(NightReignCancelIntent, "night_reign_cancel")

// Same shape for events. "night_reign_status" also stands in the intent list, so a wire name is
// unique within its list but not across both; lookups have to keep intents and events apart.
#define QUILL_EVENTS_PARTY(X)                                 \
  X(PartyUpdatedEvent, "party_updated")                       \
  X(PartyActionRejectedEvent, "party_action_rejected")        \
  X(PartyInviteReceivedEvent, "party_invite_received")        \
  X(PartyInviteDeclinedEvent, "party_invite_declined")        \
  X(ActivitySummonOfferedEvent, "activity_summon_offered")    \
  X(ActivitySummonAcceptedEvent, "activity_summon_accepted")  \
  X(ActivitySummonDeclinedEvent, "activity_summon_declined")  \
  X(ActivitySummonRejectedEvent, "activity_summon_rejected")  \
  X(ArenaMatchStartedEvent, "arena_match_started")            \
  X(ArenaStartRejectedEvent, "arena_start_rejected")          \
  X(ArenaTimerEvent, "arena_timer")                           \
  X(ArenaVictoryEvent, "arena_victory")                       \
  X(ArenaDefeatEvent, "arena_defeat")                         \
  X(ArenaCooldownClearedEvent, "arena_cooldown_cleared")      \
  X(NightReignStatusEvent, "night_reign_status")              \
  X(NightReignEnlistmentEvent, "night_reign_enlistment")      \
  X(NightReignRunEvent, "night_reign_run")                    \
  X(NightReignMarkersEvent, "night_reign_markers")            \
  X(NightReignWaveIncomingEvent, "night_reign_wave_incoming") \
  X(NightReignResultEvent, "night_reign_result")

namespace quill::sim {

// ---------------------------------------------------------------------------
// Party

struct InvitePartyIntent {
  // Not among the fields of the wire schema, here and in the other intents. Decoding the fields
  // therefore leaves it empty, and it has to be filled from elsewhere before the intent is
  // handled.
  std::string actorId;
  // Either this or the name can point at the target. Both may be absent, since nothing in the type
  // enforces one.
  std::optional<std::string> targetActorId;
  std::optional<std::string> targetName;
  // Compares member by member, so a new member takes part without further work.
  bool operator==(const InvitePartyIntent&) const = default;
};

struct AcceptPartyInviteIntent {
  std::string actorId;
  bool operator==(const AcceptPartyInviteIntent&) const = default;
};

struct DeclinePartyInviteIntent {
  std::string actorId;
  bool operator==(const DeclinePartyInviteIntent&) const = default;
};

struct LeavePartyIntent {
  std::string actorId;
  bool operator==(const LeavePartyIntent&) const = default;
};

struct KickPartyMemberIntent {
  std::string actorId;
  // Same two ways to name a target as in the invitation, with the same possibility that neither is
  // set.
  std::optional<std::string> targetActorId;
  std::optional<std::string> targetName;
  bool operator==(const KickPartyMemberIntent&) const = default;
};

struct RequestPartyStateIntent {
  std::string actorId;
  bool operator==(const RequestPartyStateIntent&) const = default;
};

struct PartyUpdatedEvent {
  std::string partyId;
  std::string leaderActorId;
  // Held by value, so the event stays valid when the party changes after it was made.
  std::vector<PartyMemberView> members;
  std::string reason;
  bool operator==(const PartyUpdatedEvent&) const = default;
};

struct PartyActionRejectedEvent {
  std::string actorId;
  std::string reason;
  bool operator==(const PartyActionRejectedEvent&) const = default;
};

struct PartyInviteReceivedEvent {
  std::string fromActorId;
  std::string fromName;
  std::string toActorId;
  std::string toName;
  // The inviter plays in another world of the cluster (its id); accepting
  // moves the invited player there. None for an invitation within the world.
  std::optional<std::string> fromWorldId;
  bool operator==(const PartyInviteReceivedEvent&) const = default;
};

struct PartyInviteDeclinedEvent {
  std::string fromActorId;
  std::string toActorId;
  std::string toName;
  bool operator==(const PartyInviteDeclinedEvent&) const = default;
};

// ---------------------------------------------------------------------------
// Activity summons

struct RespondActivitySummonIntent {
  std::string actorId;
  // Yes and no share one intent. The default is a refusal, so an answer that was never filled in
  // does not accept anything.
  bool accept = false;
  bool operator==(const RespondActivitySummonIntent&) const = default;
};

struct ActivitySummonOfferedEvent {
  std::string fromActorId;
  std::string fromName;
  std::string toActorId;
  std::string classId;
  std::string activityTitle;
  std::string instanceId;
  // A span in whole seconds, not a point in time, so the receiver has to count from when the event
  // arrives.
  std::int64_t expiresInSeconds = 0;
  bool operator==(const ActivitySummonOfferedEvent&) const = default;
};

struct ActivitySummonAcceptedEvent {
  std::string actorId;
  std::string hostActorId;
  std::string instanceId;
  std::string classId;
  std::int64_t seed = 0;
  // Read strictly: a single element that is not a number fails the message.
  std::vector<std::int64_t> floorIds;
  std::int64_t cityFloorId = 0;
  std::int64_t cityX = 0;
  std::int64_t cityY = 0;
  // Starts at 1 while the other numbers here start at 0, so an event left at its defaults still
  // describes one level.
  std::int64_t levelCount = 1;
  std::int64_t maxCapacity = 0;
  // With toX and toY this is a place separate from the city floor and its coordinates above; do
  // not mix up the two sets.
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool operator==(const ActivitySummonAcceptedEvent&) const = default;
};

struct ActivitySummonDeclinedEvent {
  std::string hostActorId;
  std::string memberActorId;
  std::string memberName;
  bool operator==(const ActivitySummonDeclinedEvent&) const = default;
};

struct ActivitySummonRejectedEvent {
  std::string actorId;
  std::string reason;
  bool operator==(const ActivitySummonRejectedEvent&) const = default;
};

// ---------------------------------------------------------------------------
// Arena

struct StartArenaMatchIntent {
  std::string actorId;
  bool operator==(const StartArenaMatchIntent&) const = default;
};

struct ArenaMatchStartedEvent {
  std::string actorId;
  std::string botActorId;
  std::string botClassId;
  std::int64_t floorId = 0;
  std::int64_t playerTileX = 0;
  std::int64_t playerTileY = 0;
  // Seconds as a floating-point value. The default of 100 applies when the maker of the event sets
  // nothing.
  double durationSeconds = 100.0;
  bool operator==(const ArenaMatchStartedEvent&) const = default;
};

struct ArenaStartRejectedEvent {
  std::string actorId;
  std::string reason;
  // 0 means no wait and is not written to the wire.
  double cooldownRemainingSeconds = 0.0;
  bool operator==(const ArenaStartRejectedEvent&) const = default;
};

struct ArenaTimerEvent {
  std::string actorId;
  double remainingSeconds = 0.0;
  bool operator==(const ArenaTimerEvent&) const = default;
};

struct ArenaVictoryEvent {
  std::string actorId;
  std::string botClassId;
  std::int64_t gainedExperience = 0;
  std::int64_t goldGained = 0;
  // Not optional, so 0 is what stands here when no gem was set; the instance id below can be
  // absent.
  std::int64_t gemItemClassId = 0;
  std::optional<std::string> gemItemInstanceId;
  bool operator==(const ArenaVictoryEvent&) const = default;
};

struct ArenaDefeatEvent {
  std::string actorId;
  std::string botClassId;
  // Has a text by default, unlike the other reasons in these structs, which start empty.
  std::string reason = "defeat";
  bool operator==(const ArenaDefeatEvent&) const = default;
};

struct ArenaCooldownClearedEvent {
  std::string actorId;
  bool operator==(const ArenaCooldownClearedEvent&) const = default;
};

// ---------------------------------------------------------------------------
// Night reign. Tiers are addressed 0 to 3; -1 names no tier.

struct RequestNightReignStatusIntent {
  std::string actorId;
  bool operator==(const RequestNightReignStatusIntent&) const = default;
};

struct NightReignEnlistIntent {
  std::string actorId;
  // Starts at -1 so that a forgotten tier is not taken for tier 0, which is a real one.
  std::int64_t tierIndex = -1;
  bool operator==(const NightReignEnlistIntent&) const = default;
};

struct NightReignCancelIntent {
  std::string actorId;
  bool operator==(const NightReignCancelIntent&) const = default;
};

struct NightReignStatusEvent {
  // The default phase together with 0 seconds and an empty list forms the state of a reign that
  // has nothing to report.
  std::string phase = "idle";
  double secondsUntilStart = 0.0;
  // Indexed by tier, but the type does not fix the length: check the size before using a tier as
  // an index, because a non-array on the wire reads as an empty list.
  std::vector<std::int64_t> enlistedPerTier;
  bool operator==(const NightReignStatusEvent&) const = default;
};

struct NightReignEnlistmentEvent {
  std::string actorId;
  std::int64_t tierIndex = -1;
  // The change and the resulting balance travel together, so a receiver can show the first and set
  // the second without adding up on its own.
  std::int64_t goldDelta = 0;
  std::int64_t goldAfter = 0;
  std::string reason;
  bool operator==(const NightReignEnlistmentEvent&) const = default;
};

struct NightReignRunEvent {
  std::string actorId;
  std::int64_t tierIndex = -1;
  std::int64_t wave = 0;
  std::int64_t totalWaves = 0;
  std::int64_t monstersLeft = 0;
  // Starts below 0, so an unset time can be told from 0.0, a time that has run out.
  double secondsLeft = -1.0;
  // Written when true only; absent on the wire means false.
  bool looting = false;
  bool operator==(const NightReignRunEvent&) const = default;
};

// Tiles are flat pairs: column, row, column, row, ...
struct NightReignMarkersEvent {
  std::int64_t tierIndex = -1;
  std::int64_t floorId = 0;
  // The length must be even. For example, {4, 7, 5, 7} holds two tiles, (4, 7) and (5, 7), and
  // tile i sits at 2 * i and 2 * i + 1.
  std::vector<std::int64_t> tiles;
  // Same pair layout, kept apart so that boss tiles need no flag per tile.
  std::vector<std::int64_t> bossTiles;
  bool operator==(const NightReignMarkersEvent&) const = default;
};

struct NightReignWaveIncomingEvent {
  std::string actorId;
  std::int64_t tierIndex = -1;
  std::int64_t wave = 0;
  double secondsUntil = 0.0;
  bool operator==(const NightReignWaveIncomingEvent&) const = default;
};

struct NightReignResultEvent {
  std::string actorId;
  std::int64_t tierIndex = -1;
  // Has no default text, so the maker of the event must set it.
  std::string outcome;
  std::int64_t wavesCleared = 0;
  std::int64_t bonusExperience = 0;
  bool operator==(const NightReignResultEvent&) const = default;
};

}  // namespace quill::sim
