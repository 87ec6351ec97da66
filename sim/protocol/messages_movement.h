/*
 * Declares the plain value structs that carry movement and travel requests in and their outcomes
 * back out, together with two macro lists that pair each struct with its wire tag. The lists are
 * the registry: the wire schemas and the family registration are built around the same types, so a
 * struct, its list entry and its schema have to change together. Intents name the acting actor and
 * what is wanted; events report what happened or why it was refused. The structs hold no logic
 * beyond memberwise equality, and waygate legs stay text until parseWaygateLeg is called.
 */
#pragma once
// Movement and travel: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/shared_payloads.h"

// The caller passes a macro X(type, tag), which is expanded once per entry with nothing between
// the entries, so X must bring its own separators. Tags are unique within this list, but "travel"
// and "waygate_travel" also occur among the events; a tag names a type only once it is known
// whether the message is an intent or an event.
#define QUILL_INTENTS_MOVEMENT(X)                                    \
  X(MoveStartIntent, "move_start")                                   \
  X(TravelIntent, "travel")                                          \
  X(RespawnIntent, "respawn")                                        \
  X(TeleportToRespawnIntent, "teleport_to_respawn")                  \
  X(ToggleDoorIntent, "toggle_door")                                 \
  X(ReadSignIntent, "read_sign")                                     \
  X(WaygateTravelIntent, "waygate_travel")                           \
  X(ActivateTeleportStoneIntent, "activate_teleport_stone")          \
  X(WarpTeleportStoneIntent, "warp_teleport_stone")                  \
  X(RequestTeleportStoneStateIntent, "request_teleport_stone_state") \
  X(SailShipIntent, "sail_ship")                                     \
  X(ReadChartIntent, "read_chart")                                   \
  X(ChooseStartingResidenceIntent, "choose_starting_residence")

// Same calling convention as the intent list. An entry that is not the last needs its trailing
// backslash, or the macro ends early.
#define QUILL_EVENTS_MOVEMENT(X)                               \
  X(MoveStartedEvent, "move_started")                          \
  X(MoveRejectedEvent, "move_rejected")                        \
  X(ActorPulledEvent, "actor_pulled")                          \
  X(TravelEvent, "travel")                                     \
  X(DoorToggledEvent, "door_toggled")                          \
  X(SignReadEvent, "sign_read")                                \
  X(HiddenPocketEvent, "hidden_pocket")                        \
  X(WaygateTravelEvent, "waygate_travel")                      \
  X(WaygateRejectedEvent, "waygate_rejected")                  \
  X(TeleportStoneDiscoveredEvent, "teleport_stone_discovered") \
  X(TeleportStoneStateEvent, "teleport_stone_state")           \
  X(TeleportStoneWarpEvent, "teleport_stone_warp")             \
  X(ShipVoyageEvent, "ship_voyage")                            \
  X(ShipVoyageRejectedEvent, "ship_voyage_rejected")           \
  X(ChartReadEvent, "chart_read")

namespace quill::sim {

// The order is tied to the name table in the wire code, where entered comes first and left last.
// Of the four phases, expired and left carry a return tile.
enum class HiddenPocketPhase : std::uint8_t { entered, warning, expired, left };

// The waygate messages carry the leg as text; the waygate rules parse it and
// refuse a text that names no leg.
enum class WaygateLeg : std::uint8_t { out, back, hop };

// Matches the whole text, case included, and returns std::nullopt for anything but "out", "back"
// or "hop". Test the result before using it.
[[nodiscard]] std::optional<WaygateLeg> parseWaygateLeg(std::string_view text);

// ---------------------------------------------------------------------------
// Intents.

struct MoveStartIntent {
  // Present in each intent, yet not listed in the wire schemas of the intents, so it is not one of
  // the fields a message describes.
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t fromX = 0;
  std::int64_t fromY = 0;
  // The intent gives a start tile and a direction but no destination; toX and toY first appear in
  // MoveStartedEvent.
  std::int64_t dirX = 0;
  std::int64_t dirY = 0;
  // Not trusted: the move rules take the step speed from the actor.
  double speed = 0.0;
  // 0 stands for no number and is left out on the wire. MoveRejectedEvent has a field of the same
  // name under the same condition.
  std::int64_t moveSeq = 0;
  // Compares member by member, with speed compared exactly and without tolerance. A NaN speed
  // makes a message unequal even to its own copy.
  bool operator==(const MoveStartIntent&) const = default;
};

struct TravelIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool operator==(const TravelIntent&) const = default;
};

struct RespawnIntent {
  std::string actorId;
  bool operator==(const RespawnIntent&) const = default;
};

// Has the same members as RespawnIntent but must remain a distinct type, because the type is what
// selects the tag and the schema.
struct TeleportToRespawnIntent {
  std::string actorId;
  bool operator==(const TeleportToRespawnIntent&) const = default;
};

struct ToggleDoorIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool operator==(const ToggleDoorIntent&) const = default;
};

struct ReadSignIntent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool operator==(const ReadSignIntent&) const = default;
};

struct WaygateTravelIntent {
  std::string actorId;
  std::string npcId;
  // Kept as text, so it can hold a value that names no leg. WaygateRejectedEvent::leg is text as
  // well and can therefore repeat such a value, which an enum could not.
  std::string leg;
  bool operator==(const WaygateTravelIntent&) const = default;
};

struct ActivateTeleportStoneIntent {
  std::string actorId;
  std::string stoneId;
  bool operator==(const ActivateTeleportStoneIntent&) const = default;
};

struct WarpTeleportStoneIntent {
  std::string actorId;
  std::string stoneId;
  bool operator==(const WarpTeleportStoneIntent&) const = default;
};

struct RequestTeleportStoneStateIntent {
  std::string actorId;
  bool operator==(const RequestTeleportStoneStateIntent&) const = default;
};

struct SailShipIntent {
  std::string actorId;
  std::string landId;
  bool operator==(const SailShipIntent&) const = default;
};

struct ReadChartIntent {
  std::string actorId;
  std::int64_t itemClassId = 0;
  bool operator==(const ReadChartIntent&) const = default;
};

struct ChooseStartingResidenceIntent {
  std::string actorId;
  std::string landId;
  bool operator==(const ChooseStartingResidenceIntent&) const = default;
};

// ---------------------------------------------------------------------------
// Events.

struct MoveStartedEvent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t fromX = 0;
  std::int64_t fromY = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  std::int64_t dirX = 0;
  std::int64_t dirY = 0;
  double speed = 0.0;
  bool operator==(const MoveStartedEvent&) const = default;
};

struct MoveRejectedEvent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  // Starts out non-empty, unlike the reason in the waygate, ship and chart events, so a refusal
  // built without a specific cause still says something.
  std::string reason = "rejected";
  std::int64_t moveSeq = 0;
  bool operator==(const MoveRejectedEvent&) const = default;
};

struct ActorPulledEvent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t fromX = 0;
  std::int64_t fromY = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  std::int64_t dirX = 0;
  std::int64_t dirY = 0;
  double speed = 0.0;
  bool operator==(const ActorPulledEvent&) const = default;
};

// Every relocation of an actor is reported by one of these.
struct TravelEvent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  // In seconds, with fractions allowed. The default 0.0 is not written, so a missing field and no
  // cooldown read the same.
  double spellCooldownSeconds = 0.0;
  // Absent as the rules build it; the world facade fills both on hand-out.
  std::optional<std::int64_t> hp;
  std::optional<std::int64_t> maxHp;
  bool operator==(const TravelEvent&) const = default;
};

// The one event here without an actorId: it describes the door tile and its new gid, not who
// toggled it.
struct DoorToggledEvent {
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t gid = 0;
  bool operator==(const DoorToggledEvent&) const = default;
};

struct SignReadEvent {
  std::string actorId;
  std::string message;
  std::int64_t signX = 0;
  std::int64_t signY = 0;
  // std::nullopt for a sign without a lore id; the field is then left out of the message. A
  // present id goes through its own codec and not the plain string one.
  std::optional<std::string> loreId;
  bool operator==(const SignReadEvent&) const = default;
};

// Equality compares the return tile in all phases, although the wire carries it in two of them.
// Leave floorId, toX and toY at 0 for entered and warning: a toX of 12 set in phase warning would
// not be sent, and the received event would differ from the one built.
struct HiddenPocketEvent {
  std::string actorId;
  std::string pocketId;
  std::string pocketName;
  HiddenPocketPhase phase = HiddenPocketPhase::entered;
  std::int64_t remainingSeconds = 0;
  std::int64_t xpBonusPct = 0;
  // The return tile; carried only in the phases expired and left.
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool operator==(const HiddenPocketEvent&) const = default;
};

struct WaygateTravelEvent {
  std::string actorId;
  std::string npcId;
  std::string leg;
  std::int64_t goldSpent = 0;
  std::int64_t goldAfter = 0;
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  std::optional<Timestamp> usedAt;
  // Empty means no mark to report. Nothing in the struct ties it to markExpiresAt, so code that
  // fills one has to take care of the other.
  std::string markNpcId;
  std::optional<Timestamp> markExpiresAt;
  bool operator==(const WaygateTravelEvent&) const = default;
};

struct WaygateRejectedEvent {
  std::string actorId;
  std::string npcId;
  std::string leg;
  std::string reason;
  // 0 means that the refusal has no waiting time to report, and the field is then omitted.
  // requiredLevel follows the same rule.
  std::int64_t remainingSeconds = 0;
  std::int64_t requiredLevel = 0;
  bool operator==(const WaygateRejectedEvent&) const = default;
};

struct TeleportStoneDiscoveredEvent {
  std::string actorId;
  std::string stoneId;
  // Equality of vectors depends on order: the same ids listed in another sequence make two events
  // unequal.
  std::vector<std::string> discoveredStoneIds;
  bool operator==(const TeleportStoneDiscoveredEvent&) const = default;
};

struct TeleportStoneStateEvent {
  std::string actorId;
  std::vector<std::string> discoveredStoneIds;
  bool operator==(const TeleportStoneStateEvent&) const = default;
};

struct TeleportStoneWarpEvent {
  std::string actorId;
  std::string stoneId;
  std::int64_t goldSpent = 0;
  std::int64_t goldAfter = 0;
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool operator==(const TeleportStoneWarpEvent&) const = default;
};

struct ShipVoyageEvent {
  std::string actorId;
  std::string landId;
  std::int64_t goldSpent = 0;
  std::int64_t goldAfter = 0;
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool operator==(const ShipVoyageEvent&) const = default;
};

struct ShipVoyageRejectedEvent {
  std::string actorId;
  std::string landId;
  std::string reason;
  bool operator==(const ShipVoyageRejectedEvent&) const = default;
};

struct ChartReadEvent {
  std::string actorId;
  std::int64_t itemClassId = 0;
  // Defaults to failure, so code reporting a successful reading must set it. An empty reason does
  // not imply success.
  bool ok = false;
  std::string reason;
  bool operator==(const ChartReadEvent&) const = default;
};

}  // namespace quill::sim
