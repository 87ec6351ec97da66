#pragma once
// Instances and friend teleports: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_INSTANCE(X)                           \
  X(OpenInstanceIntent, "open_instance")                    \
  X(CloseInstanceIntent, "close_instance")                  \
  X(TeleportToFriendIntent, "teleport_to_friend")           \
  X(RespondFriendTeleportIntent, "respond_friend_teleport") \
  X(TeleportToPartyMemberIntent, "teleport_to_party_member") \
  X(UseDungeonScrollIntent, "use_dungeon_scroll")

#define QUILL_EVENTS_INSTANCE(X)                                    \
  X(InstanceOpenedEvent, "instance_opened")                         \
  X(InstanceClosedEvent, "instance_closed")                         \
  X(InstanceCapacityChangedEvent, "instance_capacity_changed")      \
  X(InstanceCompletedEvent, "instance_completed")                   \
  X(InstanceBossKilledEvent, "instance_boss_killed")                \
  X(InstanceBossFightStartedEvent, "instance_boss_fight_started")   \
  X(DungeonTimerEvent, "dungeon_timer")                             \
  X(DungeonRewardGrantedEvent, "dungeon_reward_granted")            \
  X(FriendTeleportRequestSentEvent, "friend_teleport_request_sent") \
  X(FriendTeleportRequestedEvent, "friend_teleport_requested")      \
  X(FriendTeleportEvent, "friend_teleport")                         \
  X(FriendTeleportDeclinedEvent, "friend_teleport_declined")        \
  X(FriendTeleportRejectedEvent, "friend_teleport_rejected")

namespace quill::sim {

// The entrance an instance is opened from when the opener names none.
inline constexpr std::int64_t kDefaultInstanceCityFloorId = 100;
inline constexpr std::int64_t kDefaultInstanceCityX = 12;
inline constexpr std::int64_t kDefaultInstanceCityY = 14;
inline constexpr std::int64_t kDefaultInstanceLevelCount = 3;
inline constexpr std::int64_t kDefaultInstanceMaxCapacity = 5;

// ---------------------------------------------------------------------------
// Intents.

struct OpenInstanceIntent {
  std::string actorId;
  std::string classId;
  std::int64_t seed = 0;
  std::int64_t cityFloorId = kDefaultInstanceCityFloorId;
  std::int64_t cityX = kDefaultInstanceCityX;
  std::int64_t cityY = kDefaultInstanceCityY;
  std::int64_t levelCount = kDefaultInstanceLevelCount;
  // Never charged: the world prices the opening itself from class and entrance.
  std::int64_t goldCost = 0;
  bool operator==(const OpenInstanceIntent&) const = default;
};

struct CloseInstanceIntent {
  std::string actorId;
  std::optional<std::string> instanceId;
  bool operator==(const CloseInstanceIntent&) const = default;
};

struct TeleportToFriendIntent {
  std::string actorId;
  std::string friendId;
  std::string friendName;
  bool operator==(const TeleportToFriendIntent&) const = default;
};

struct RespondFriendTeleportIntent {
  std::string actorId;
  std::string requesterActorId;
  bool accept = false;
  bool operator==(const RespondFriendTeleportIntent&) const = default;
};

struct TeleportToPartyMemberIntent {
  std::string actorId;
  std::string memberActorId;
  bool operator==(const TeleportToPartyMemberIntent&) const = default;
};

// Reads a dungeon scroll from the bag: the scroll's dungeon opens with its
// way out where the reader stands, and the reader goes in (to the deepest
// floor for a scroll that leads to the boss). One scroll is spent when the
// reader is inside.
struct UseDungeonScrollIntent {
  std::string actorId;
  std::int64_t itemClassId = 0;
  bool operator==(const UseDungeonScrollIntent&) const = default;
};

// ---------------------------------------------------------------------------
// Events.

// Its keys travel in another order than its fields (see the schema).
struct InstanceOpenedEvent {
  std::string instanceId;
  std::vector<std::int64_t> floorIds;
  std::string classId;
  std::int64_t seed = 0;
  std::int64_t cityFloorId = kDefaultInstanceCityFloorId;
  std::int64_t cityX = kDefaultInstanceCityX;
  std::int64_t cityY = kDefaultInstanceCityY;
  std::int64_t levelCount = kDefaultInstanceLevelCount;
  std::optional<std::string> actorId;
  std::int64_t goldSpent = 0;
  std::int64_t playersInside = 0;
  std::int64_t maxCapacity = kDefaultInstanceMaxCapacity;
  bool operator==(const InstanceOpenedEvent&) const = default;
};

struct InstanceClosedEvent {
  std::string instanceId;
  std::vector<std::int64_t> floorIds;
  bool operator==(const InstanceClosedEvent&) const = default;
};

struct InstanceCapacityChangedEvent {
  std::string classId;
  std::int64_t playersInside = 0;
  std::int64_t maxCapacity = kDefaultInstanceMaxCapacity;
  double cooldownRemainingSeconds = 0.0;
  bool operator==(const InstanceCapacityChangedEvent&) const = default;
};

struct InstanceCompletedEvent {
  std::string classId;
  std::vector<std::string> actorIds;
  bool operator==(const InstanceCompletedEvent&) const = default;
};

struct InstanceBossKilledEvent {
  std::optional<std::int64_t> creatureId;
  // The instance whose boss died. Every client of the shard hears this event,
  // so without it each would reveal its own exit portal for any boss.
  std::string instanceId;
  bool operator==(const InstanceBossKilledEvent&) const = default;
};

// The boss of an instance took its first target: the stair up from its
// floor is gone until the boss dies. Clients that do not run the world's
// monsters learn of the seal only from this.
struct InstanceBossFightStartedEvent {
  std::string instanceId;
  // The boss floor and the tile of the stair the fight took away.
  std::int64_t floorId = 0;
  std::int64_t stairX = 0;
  std::int64_t stairY = 0;
  bool operator==(const InstanceBossFightStartedEvent&) const = default;
};

struct DungeonTimerEvent {
  std::string actorId;
  double remainingSeconds = 0.0;
  bool operator==(const DungeonTimerEvent&) const = default;
};

struct DungeonRewardGrantedEvent {
  std::string actorId;
  std::string classId;
  std::int64_t gainedExperience = 0;
  std::vector<std::int64_t> itemClassIds;
  // What the bag had no room for: laid at the hero's feet, for the hero alone.
  std::vector<std::int64_t> laidItemClassIds;
  bool operator==(const DungeonRewardGrantedEvent&) const = default;
};

struct FriendTeleportRequestSentEvent {
  std::string actorId;
  std::string friendName;
  std::int64_t fare = 0;
  bool operator==(const FriendTeleportRequestSentEvent&) const = default;
};

struct FriendTeleportRequestedEvent {
  std::string fromActorId;
  std::string fromName;
  std::string toActorId;
  std::int64_t expiresInSeconds = 0;
  bool operator==(const FriendTeleportRequestedEvent&) const = default;
};

struct FriendTeleportEvent {
  std::string actorId;
  std::string friendActorId;
  std::string friendName;
  std::int64_t goldSpent = 0;
  std::int64_t goldAfter = 0;
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool operator==(const FriendTeleportEvent&) const = default;
};

struct FriendTeleportDeclinedEvent {
  std::string actorId;
  std::string friendName;
  bool operator==(const FriendTeleportDeclinedEvent&) const = default;
};

struct FriendTeleportRejectedEvent {
  std::string actorId;
  std::string friendId;
  std::string friendName;
  std::string reason;
  bool operator==(const FriendTeleportRejectedEvent&) const = default;
};

}  // namespace quill::sim
