#pragma once
// Session, presence and world notices: intents and events.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/monsters/monster_disposition.h"
#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_SESSION(X)                      \
  X(HeartbeatIntent, "heartbeat")                     \
  X(RequestCombatStateIntent, "request_combat_state") \
  X(ChatIntent, "chat")                               \
  X(CombatSheetIntent, "sync_combat_sheet")           \
  X(GrantExperienceIntent, "grant_experience")        \
  X(SpawnVirtualPlayerIntent, "spawn_virtual_player") \
  X(DespawnVirtualPlayerIntent, "despawn_virtual_player")

#define QUILL_EVENTS_SESSION(X)                                \
  X(HeartbeatAckEvent, "heartbeat_ack")                        \
  X(ChatEvent, "chat")                                         \
  X(ChatRejectedEvent, "chat_rejected")                        \
  X(ActorJoinedEvent, "actor_joined")                          \
  X(ActorLeftEvent, "actor_left")                              \
  X(EntitySnapshotEvent, "entity_snapshot")                    \
  X(CombatStateEvent, "combat_state")                          \
  X(AdminCommandAppliedEvent, "admin_command_applied")         \
  X(DebugProgressionAppliedEvent, "debug_progression_applied") \
  X(WorldDrainNoticeEvent, "world_drain_notice")               \
  X(LandWeatherEvent, "land_weather")                          \
  X(DayNightClockEvent, "day_night_clock")                     \
  X(DezoduActivityCooldownClearedEvent, "activity_cooldown_cleared")

namespace quill::sim {

// A JSON object carried through as it came. It is shared, never changed
// after it is made, and compared by content.
class JsonObjectPayload {
 public:
  JsonObjectPayload() = default;
  // Anything but an object is kept as the empty object.
  explicit JsonObjectPayload(wire::Json object);

  [[nodiscard]] const wire::Json& json() const;
  [[nodiscard]] bool empty() const;

  friend bool operator==(const JsonObjectPayload& a, const JsonObjectPayload& b);

 private:
  std::shared_ptr<const wire::Json> _json;  // null for the empty object
};

// ---------------------------------------------------------------------------
// Intents.

struct HeartbeatIntent {
  std::string actorId;
  bool operator==(const HeartbeatIntent&) const = default;
};

struct RequestCombatStateIntent {
  std::string actorId;
  bool operator==(const RequestCombatStateIntent&) const = default;
};

struct ChatIntent {
  std::string actorId;
  std::string channel = "say";
  std::string text;
  std::optional<std::string> whisperTarget;
  bool operator==(const ChatIntent&) const = default;
};

struct CombatSheetIntent {
  std::string actorId;
  std::int64_t level = 1;
  std::int64_t totalDamage = 1;
  std::int64_t physicalDamageRating = 0;
  std::int64_t rankDamageBoostPercent = 0;
  OrderedMap<std::string, std::int64_t> elementProficiency;
  std::int64_t armorPenetration = 0;
  std::int64_t armor = 0;
  double physicalResistancePercent = 0.0;
  std::int64_t mana = 0;
  std::int64_t maxMana = 0;
  bool magicShieldActive = false;
  double damageToManaPercent = 0.0;
  std::optional<std::string> hunterClassId;
  double regenHpPercentPerTick = 0.0;
  double regenManaPercentPerTick = 0.0;
  std::int64_t regenHpPerTick = 0;
  std::int64_t regenManaPerTick = 0;
  bool pvpEnabled = true;
  bool operator==(const CombatSheetIntent&) const = default;
};

struct GrantExperienceIntent {
  std::string actorId;
  std::int64_t baseExperience = 0;
  bool operator==(const GrantExperienceIntent&) const = default;
};

struct SpawnVirtualPlayerIntent {
  std::string actorId;
  std::string classId;
  std::optional<std::int64_t> level;
  std::optional<std::int64_t> weaponProficiency;
  std::optional<std::int64_t> equipmentGroup;
  std::optional<std::int64_t> summonCreatureId;
  bool operator==(const SpawnVirtualPlayerIntent&) const = default;
};

// The one intent with an "actorId" key: it names the bot to remove, while
// the acting actor stays off the wire like every other intent's.
struct DespawnVirtualPlayerIntent {
  // Empty: every virtual player of the acting actor.
  std::string botActorId;
  std::string actorId;
  bool operator==(const DespawnVirtualPlayerIntent&) const = default;
};

// ---------------------------------------------------------------------------
// Events.

struct HeartbeatAckEvent {
  std::string actorId;
  bool operator==(const HeartbeatAckEvent&) const = default;
};

struct ChatEvent {
  std::string actorId;
  std::string channel = "say";
  std::string text;
  std::string fromName = "Adventurer";
  std::int64_t floorId = 0;
  double x = 0.0;  // world pixels
  double y = 0.0;
  std::optional<std::string> toActorId;
  std::optional<std::string> toName;
  std::optional<std::string> entityBubbleKey;
  bool operator==(const ChatEvent&) const = default;
};

struct ChatRejectedEvent {
  std::string actorId;
  std::string reason = "invalid";
  bool operator==(const ChatRejectedEvent&) const = default;
};

struct ActorJoinedEvent {
  std::string actorId;
  std::string name = "Adventurer";
  std::int64_t floorId = 100;  // the city
  std::int64_t toX = 0;        // tiles
  std::int64_t toY = 0;
  std::optional<CharacterPieceAppearance> appearance;
  bool operator==(const ActorJoinedEvent&) const = default;
};

// A receiver keeps the look of every player an "actor_joined" brought it, for
// at most this many players; a look of one more starts its memory over, and
// so does a world snapshot it takes. A sender that follows the same rule for
// each receiver knows which looks it holds, and leaves those out: a player
// who left a receiver's view and comes back is sent without the look it had.
inline constexpr std::size_t kActorLookMemory = 1024;

struct ActorLeftEvent {
  std::string actorId;
  bool operator==(const ActorLeftEvent&) const = default;
};

struct EntitySnapshotEvent {
  std::int64_t entityId = 0;
  std::int64_t floorId = 0;
  double worldX = 0.0;  // world pixels
  double worldY = 0.0;
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  bool alive = true;
  std::int64_t spriteId = 280;
  std::string name = "Monster";
  // Start of the current motion; the writer puts the current position in
  // place of a missing one, so a decoded snapshot always has both.
  std::optional<double> fromX;
  std::optional<double> fromY;
  std::int64_t dirX = 0;
  std::int64_t dirY = 0;
  double speed = 0.0;
  bool moving = false;
  bool forceLongSlide = false;
  std::int64_t motionSequence = 0;
  std::int64_t simulationTick = 0;
  MonsterDisposition disposition;
  bool operator==(const EntitySnapshotEvent&) const = default;
};

struct CombatStateEvent {
  std::string actorId;
  std::int64_t level = 1;
  std::int64_t totalDamage = 1;
  std::int64_t physicalDamageRating = 0;
  std::int64_t rankDamageBoostPercent = 0;
  OrderedMap<std::string, std::int64_t> elementProficiency;
  OrderedMap<std::string, double> proficiencyProgress;
  std::int64_t armorPenetration = 0;
  std::int64_t armor = 0;
  double physicalResistancePercent = 0.0;
  std::int64_t mana = 0;
  std::int64_t maxMana = 0;
  bool magicShieldActive = false;
  double damageToManaPercent = 0.0;
  double regenHpPercentPerTick = 0.0;
  double regenManaPercentPerTick = 0.0;
  std::int64_t regenHpPerTick = 0;
  std::int64_t regenManaPerTick = 0;
  std::int64_t expMultiplier = 1;
  double walkSpeedPxPerSec = 0.0;  // 0 means not given
  bool pvpEnabled = true;
  double lifeStealPercent = 0.0;
  double manaLeechPercent = 0.0;
  double healingReceivedPercent = 0.0;
  double stunResistancePercent = 0.0;
  bool operator==(const CombatStateEvent&) const = default;
};

struct AdminCommandAppliedEvent {
  std::string actorId;
  std::string command;
  std::string message;
  bool operator==(const AdminCommandAppliedEvent&) const = default;
};

struct DebugProgressionAppliedEvent {
  std::string actorId;
  std::int64_t experience = 0;
  // The element progression record's JSON, passed through unread.
  JsonObjectPayload combatSkills;
  bool operator==(const DebugProgressionAppliedEvent&) const = default;
};

struct WorldDrainNoticeEvent {
  std::int64_t remainingSeconds = 0;
  bool operator==(const WorldDrainNoticeEvent&) const = default;
};

struct LandWeatherEvent {
  std::string landId;
  bool raining = false;
  bool operator==(const LandWeatherEvent&) const = default;
};

struct DayNightClockEvent {
  std::int64_t originMs = 0;
  bool operator==(const DayNightClockEvent&) const = default;
};

struct DezoduActivityCooldownClearedEvent {
  std::string actorId;
  bool operator==(const DezoduActivityCooldownClearedEvent&) const = default;
};

}  // namespace quill::sim
