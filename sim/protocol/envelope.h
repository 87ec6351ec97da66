#pragma once
// The envelope of the simulation link: every message a client and the
// simulation server exchange around the intents and events. Each message is
// one JSON object whose "t" names its kind; over WebSocket one text frame,
// over TCP one line.
//
// Each record has its kind in kType, toJson (keys in wire order, optional
// keys only when set) and a lenient fromJson: absent or null keys keep the
// defaults, any number is taken as an integer where one is meant, and a value
// of the wrong kind throws wire::WireDecodeError.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/wire_json.h"

namespace quill::sim {

// The client protocol version this build speaks.
inline constexpr std::int64_t kClientSimVersion = 1;

// The kind of a message: its "t" when that is a text, else the empty text.
[[nodiscard]] std::string envelopeType(const wire::Json& message);

// The four content versions a world runs; all 0 when the value is not an object.
struct ContentVersionSet {
  std::int64_t spells = 0;
  std::int64_t items = 0;
  std::int64_t monsters = 0;
  std::int64_t maps = 0;
  bool operator==(const ContentVersionSet&) const = default;

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static ContentVersionSet fromJson(const wire::Json& value);
};

// ---------------------------------------------------------------------------
// Client to server.

struct SimHelloMessage {
  static constexpr std::string_view kType = "sim_hello";
  std::int64_t clientSimVersion = kClientSimVersion;
  std::string name;
  std::string shardId;
  std::optional<std::string> token;
  std::optional<std::string> characterId;
  std::int64_t lastAckedBatchSeq = 0;  // written only above 0
  std::int64_t lastAckedTick = 0;      // written only above 0
  bool leaveLoginQueue = false;        // written only when true
  std::optional<std::string> startingLandId;
  bool operator==(const SimHelloMessage&) const = default;

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimHelloMessage fromJson(const wire::Json& message);
};

struct SimReadyMessage {
  static constexpr std::string_view kType = "sim_ready";
  [[nodiscard]] wire::Json toJson() const;
};

// The intent stays in its wire form here: the server decodes it with the
// connection's own actor id (simIntentFromJson), never one the client names.
struct SimIntentMessage {
  static constexpr std::string_view kType = "sim_intent";
  wire::Json intent;  // an object, with its "type"

  [[nodiscard]] wire::Json toJson() const;
  // A missing "intent" gives the empty object; one that is not an object is a type error.
  [[nodiscard]] static SimIntentMessage fromJson(const wire::Json& message);
};

struct SimAckMessage {
  static constexpr std::string_view kType = "sim_ack";
  std::int64_t tick = 0;
  std::int64_t batchSeq = 0;  // written only above 0
  bool operator==(const SimAckMessage&) const = default;

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimAckMessage fromJson(const wire::Json& message);
};

inline constexpr std::string_view kSnapshotReasonLogin = "login";
inline constexpr std::string_view kSnapshotReasonReconnect = "reconnect";
inline constexpr std::string_view kSnapshotReasonRecovery = "recovery";
inline constexpr std::string_view kSnapshotReasonManualRefresh = "manual_refresh";
inline constexpr std::string_view kSnapshotReasonOnlineRoster = "online_roster";
inline constexpr std::string_view kSnapshotReasonFloorInterestChanged = "floor_interest_changed";
inline constexpr std::string_view kSnapshotReasonTeleport = "teleport";

struct SimRefreshMessage {
  static constexpr std::string_view kType = "sim_refresh";
  // "manual_refresh" is the default and is never written.
  std::string snapshotReason = std::string(kSnapshotReasonManualRefresh);
  bool operator==(const SimRefreshMessage&) const = default;

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimRefreshMessage fromJson(const wire::Json& message);
};

struct SimFloorInterestMessage {
  static constexpr std::string_view kType = "sim_floor_interest";
  std::int64_t floorId = 0;
  std::string mapPath;
  std::int64_t runtimeRevision = 0;  // written only above 0
  bool operator==(const SimFloorInterestMessage&) const = default;

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimFloorInterestMessage fromJson(const wire::Json& message);
};

// A pose or a spell effect travels as its object both ways: the client
// publishes its own, the server relays others' with the same kind.
struct SimPoseMessage {
  static constexpr std::string_view kType = "sim_pose";
  wire::Json pose;  // an object

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimPoseMessage fromJson(const wire::Json& message);

  // What of a pose goes on to other players: the keys a pose has, each of
  // its kind (or null) and within its size; any other key, a value of the
  // wrong kind and a text past its size are left out. A pose is relayed to
  // everyone near its sender, so what a client adds to it must not be.
  [[nodiscard]] static wire::Json relayable(const wire::Json& pose);
  // The longest text a relayed pose carries in any one field.
  static constexpr std::size_t kMaxTextBytes = 256;
};

struct SimSpellFxMessage {
  static constexpr std::string_view kType = "sim_spell_fx";
  wire::Json fx;  // an object

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimSpellFxMessage fromJson(const wire::Json& message);

  // What of an effect goes on to other players, as with a pose: the keys an
  // effect record has, each of its kind and within its size. A chain's
  // points past `kMaxPointValues` numbers are no chain any spell draws.
  [[nodiscard]] static wire::Json relayable(const wire::Json& fx);
  static constexpr std::size_t kMaxPointValues = 64;
};

struct SimSocialRequestMessage {
  static constexpr std::string_view kType = "sim_social_request";
  std::string action;  // "send", "accept", "decline" or "remove"
  std::optional<std::string> targetActorId;
  std::optional<std::string> targetAccountId;
  // "send" by the friend code the server issued the other account.
  std::optional<std::string> friendCode;
  std::optional<std::string> requestId;
  std::string clientRequestId;
  // The responder's account as the client believes it; checked, never trusted.
  std::optional<std::string> accountId;
  bool operator==(const SimSocialRequestMessage&) const = default;

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimSocialRequestMessage fromJson(const wire::Json& message);
};

struct SimCheckpointMessage {
  static constexpr std::string_view kType = "sim_checkpoint";
  [[nodiscard]] wire::Json toJson() const;
};

struct SimLogoutMessage {
  static constexpr std::string_view kType = "sim_logout";
  [[nodiscard]] wire::Json toJson() const;
};

// ---------------------------------------------------------------------------
// Server to client.

struct SimWelcomeMessage {
  static constexpr std::string_view kType = "sim_welcome";
  std::int64_t minClientSimVersion = kClientSimVersion;
  std::optional<std::string> simEpoch;
  std::int64_t tick = 0;
  ContentVersionSet contentVersions;
  std::string actorId;
  std::string shardId;
  wire::Json worldRates;  // the world rates' object ("xp", "drop", "difficulty", ...); null: the defaults
  std::int64_t dayNightOriginMs = 0;
  std::vector<std::string> rainingLands;
  std::string name;
  std::optional<std::string> characterId;
  std::int64_t clientSimVersion = kClientSimVersion;

  [[nodiscard]] wire::Json toJson() const;
  // Non-text items of "rainingLands" are skipped.
  [[nodiscard]] static SimWelcomeMessage fromJson(const wire::Json& message);
};

// One numbered batch of the events meant for one player. The events stay in
// wire form; simEventsFromWire decodes them.
struct SimEventsMessage {
  static constexpr std::string_view kType = "sim_events";
  std::int64_t tick = 0;
  std::optional<std::int64_t> batchSeq;  // from 1 per player, rising by 1
  wire::Json events;                     // a list; null reads as empty

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimEventsMessage fromJson(const wire::Json& message);
};

// The text of a "sim_events" message around an already written events list's
// items, comma-joined without their brackets (as a player's pending batch
// holds them), written with one allocation.
[[nodiscard]] std::string simEventsFrameTextOfItems(std::int64_t tick, std::int64_t batchSeq,
                                                    std::string_view eventsItemsText);

// The missed batches of a reconnect, as one list.
struct SimCatchupMessage {
  static constexpr std::string_view kType = "sim_catchup";
  std::int64_t tick = 0;
  std::int64_t fromBatchSeq = 0;
  std::optional<std::int64_t> toBatchSeq;
  std::int64_t baselineSeq = 0;
  std::int64_t fromTick = 0;
  wire::Json events;  // a list

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimCatchupMessage fromJson(const wire::Json& message);
};

// A full picture of what the player sees. "baselineSeq" is the last batch
// whose effects it contains. An "online_roster" snapshot carries only
// "actorId" and "onlinePlayers".
struct SimSnapshotMessage {
  static constexpr std::string_view kType = "sim_snapshot";
  std::int64_t tick = 0;
  std::optional<std::int64_t> baselineSeq;
  std::optional<std::string> snapshotReason;
  std::string actorId;
  wire::Json actor;  // an object, or null when absent
  std::vector<wire::Json> groundLoot;
  std::vector<wire::Json> entities;
  std::vector<wire::Json> players;
  std::optional<std::vector<wire::Json>> onlinePlayers;  // present even when empty
  wire::Json instance;                                   // an object, or null
  std::vector<std::int64_t> scopeFloorIds;
  bool replayExhausted = false;
  std::vector<wire::Json> floorDynamics;

  [[nodiscard]] wire::Json toJson() const;
  // Items of the wrong kind inside the lists are skipped.
  [[nodiscard]] static SimSnapshotMessage fromJson(const wire::Json& message);
};

// Codes and fatal texts the server sends in "sim_error".
inline constexpr std::string_view kErrorCodeLoginQueued = "login_queued";
inline constexpr std::string_view kErrorCodeClientUpdateRequired = "client_update_required";
inline constexpr std::string_view kErrorCodeLogoutRejected = "logout_rejected";
inline constexpr std::string_view kErrorInvalidToken = "invalid token";
inline constexpr std::string_view kErrorSessionReplaced = "signed in on another device or session expired";
inline constexpr std::string_view kErrorOtherWorld = "this character belongs to another world";
inline constexpr std::string_view kErrorInactivity = "session expired after inactivity";
inline constexpr std::string_view kErrorServerFault = "server error; your session was logged out";
inline constexpr std::string_view kErrorIntentNotAllowed = "intent not allowed";
inline constexpr std::string_view kErrorUnknownIntent = "unknown intent";

struct SimErrorMessage {
  static constexpr std::string_view kType = "sim_error";
  std::string message = "sim error";
  std::optional<std::string> code;
  bool fatal = false;
  // Login queue fields, only with the code "login_queued".
  std::optional<std::int64_t> queuePosition;
  std::optional<std::int64_t> queueLength;
  std::optional<std::int64_t> retryAfterMs;
  bool operator==(const SimErrorMessage&) const = default;

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimErrorMessage fromJson(const wire::Json& message);
};

// A full world's answer to a hello, read from a "sim_error".
struct LoginQueueStatus {
  std::int64_t queuePosition = 1;   // at least 1
  std::int64_t queueLength = 0;     // at least the position
  std::int64_t retryAfterMs = 15'000;  // 1,000 to 60,000
  bool operator==(const LoginQueueStatus&) const = default;

  // None unless "code" is "login_queued".
  [[nodiscard]] static std::optional<LoginQueueStatus> tryFromWire(const wire::Json& message);
};

struct SimLogoutAckMessage {
  static constexpr std::string_view kType = "sim_logout_ack";
  [[nodiscard]] wire::Json toJson() const;
};

struct SimCheckpointAckMessage {
  static constexpr std::string_view kType = "sim_checkpoint_ack";
  [[nodiscard]] wire::Json toJson() const;
};

struct SimCheckpointNackMessage {
  static constexpr std::string_view kType = "sim_checkpoint_nack";
  std::optional<std::string> message;
  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimCheckpointNackMessage fromJson(const wire::Json& message);
};

struct SimSocialMessage {
  static constexpr std::string_view kType = "sim_social";
  std::string kind = "snapshot";  // "result" and "error" answer a request
  std::optional<std::string> clientRequestId;
  std::optional<std::string> requestId;
  std::optional<std::string> message;
  wire::Json social;  // the social snapshot object, or null

  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimSocialMessage fromJson(const wire::Json& message);
};

// The client moves to another world of its cluster: the world is closing
// (no destination: any other world), or the player accepted a party
// invitation from the world `shardId` names.
struct SimWorldMigrateMessage {
  static constexpr std::string_view kType = "sim_world_migrate";
  std::optional<std::string> shardId;
  [[nodiscard]] wire::Json toJson() const;
  [[nodiscard]] static SimWorldMigrateMessage fromJson(const wire::Json& message);
};

}  // namespace quill::sim
