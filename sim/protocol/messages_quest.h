/*
 * Declares the quest, story and NPC messages as plain value records, compared member by member.
 * The two macro lists pair each record with the text that names it on the wire, and
 * messages_quest.cpp passes them on together with a table of keys for each record. Default values
 * matter beyond construction, since several tables leave out a key whose member is empty, zero or
 * at its default. The reward event alone has a factory, which turns either form of grant into one
 * list of items.
 */
#pragma once
// Quest, story and NPC: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/shop_purchase_line.h"

// Expanded by passing a macro of two arguments, a type and its wire name. The text is part of the
// protocol, so changing it breaks peers that know the former name; the type can be renamed freely
// within the code.
#define QUILL_INTENTS_QUEST(X)                        \
  X(AcceptQuestIntent, "accept_quest")                \
  X(TurnInQuestIntent, "turn_in_quest")               \
  X(CancelQuestIntent, "cancel_quest")                \
  X(QuestMasterUtilityIntent, "quest_master_utility") \
  X(StoryChoiceIntent, "story_choice")                \
  X(DollTutorialDoneIntent, "doll_tutorial_done")     \
  X(InteractNpcIntent, "interact_npc")

// "quest_master_utility" stands in both lists, so the name alone doesn't tell an intent from an
// event.
#define QUILL_EVENTS_QUEST(X)                           \
  X(QuestAcceptedEvent, "quest_accepted")               \
  X(QuestProgressEvent, "quest_progress")               \
  X(QuestRewardEvent, "quest_reward")                   \
  X(QuestTurnInRejectedEvent, "quest_turn_in_rejected") \
  X(QuestCancelledEvent, "quest_cancelled")             \
  X(QuestUnlockedEvent, "quest_unlocked")               \
  X(ActivityUnlockedEvent, "activity_unlocked")         \
  X(QuestMasterUtilityEvent, "quest_master_utility")    \
  X(StoryFlagsEvent, "story_flags")                     \
  X(NpcInteractAcceptedEvent, "npc_interact_accepted")  \
  X(NpcInteractRejectedEvent, "npc_interact_rejected")  \
  X(NpcSnapshotEvent, "npc_snapshot")

namespace quill::sim {

// ---------------------------------------------------------------------------
// Quests

struct AcceptQuestIntent {
  // Not a key in the intent's table, so the questId below is all that the text supplies.
  std::string actorId;
  std::string questId;
  bool operator==(const AcceptQuestIntent&) const = default;
};

struct TurnInQuestIntent {
  std::string actorId;
  std::string questId;
  bool operator==(const TurnInQuestIntent&) const = default;
};

struct CancelQuestIntent {
  std::string actorId;
  std::string questId;
  bool operator==(const CancelQuestIntent&) const = default;
};

struct QuestAcceptedEvent {
  std::string actorId;
  std::string questId;
  // The start of a contract task; the quest authority's own answers carry none.
  std::optional<Timestamp> taskStartedAt;
  bool operator==(const QuestAcceptedEvent&) const = default;
};

struct QuestProgressEvent {
  std::string actorId;
  std::string questId;
  // Both numbers are written even at 0.
  std::int64_t kills = 0;
  std::int64_t count = 0;
  bool operator==(const QuestProgressEvent&) const = default;
};

// What a turned-in quest granted. itemClassId() is derived from the lines, so
// a reader that knows only the older single key still sees the first item.
struct QuestRewardEvent {
  std::string actorId;
  std::string questId;
  std::int64_t gainedExperience = 0;
  // Written only above 0; a reader of the text then finds no gold key and keeps this 0.
  std::int64_t gainedGold = 0;
  // Order matters: the first line supplies the single key for older readers, so sorting or
  // inserting at the front changes what they see.
  std::vector<ShopPurchaseLine> items;
  bool operator==(const QuestRewardEvent&) const = default;

  // Without lines, a positive itemClassId stands for one line of that class.
  struct Grant {
    // Decides whenever it is set, even when empty; itemClassId is then ignored.
    std::optional<std::vector<ShopPurchaseLine>> lines;
    // Used only without lines, and only above 0.
    std::optional<std::int64_t> itemClassId;
  };
  // With the default grant the event has no items. Strings and lines are taken by value, so a
  // caller can move them in.
  [[nodiscard]] static QuestRewardEvent make(std::string actorId, std::string questId, std::int64_t gainedExperience,
                                             std::int64_t gainedGold, Grant grant = {});
  // The first line's item class, 0 without lines.
  [[nodiscard]] std::int64_t itemClassId() const noexcept { return items.empty() ? 0 : items.front().itemClassId; }
};

struct QuestTurnInRejectedEvent {
  std::string actorId;
  std::string questId;
  std::string reason;
  bool operator==(const QuestTurnInRejectedEvent&) const = default;
};

struct QuestCancelledEvent {
  std::string actorId;
  std::string questId;
  bool operator==(const QuestCancelledEvent&) const = default;
};

struct QuestUnlockedEvent {
  std::string actorId;
  std::string questId;
  std::string title;
  std::string message;
  bool operator==(const QuestUnlockedEvent&) const = default;
};

struct ActivityUnlockedEvent {
  std::string actorId;
  std::string activityId;
  std::string message;
  bool operator==(const ActivityUnlockedEvent&) const = default;
};

// ---------------------------------------------------------------------------
// Quest masters

struct QuestMasterUtilityIntent {
  std::string actorId;
  // Read, like kind, through a codec bounded at 64 units, because it is stored and echoed back.
  std::string npcId;
  std::string kind;
  bool operator==(const QuestMasterUtilityIntent&) const = default;
};

struct QuestMasterUtilityEvent {
  std::string actorId;
  std::string npcId;
  std::string kind;
  // Empty means there is no reason to give, and the key is left out.
  std::string reason;
  // Unset and 0 differ here: 0 is sent, unset leaves no key. The same holds for pityUnique and
  // goldAfter.
  std::optional<std::int64_t> pityMaterials;
  std::optional<std::int64_t> pityUnique;
  std::optional<std::int64_t> goldAfter;
  std::string tier;
  // 0 stands for no item; class and count are each written only above 0.
  std::int64_t itemClassId = 0;
  std::int64_t itemCount = 0;
  std::vector<std::string> loreIds;
  // Blank entries are kept on reading, unlike empty story flags.
  std::vector<std::string> lines;
  bool operator==(const QuestMasterUtilityEvent&) const = default;
};

// ---------------------------------------------------------------------------
// Story

struct StoryChoiceIntent {
  std::string actorId;
  std::string npcId;
  std::string nodeId;
  std::string choiceId;
  // Left out of the text at 1, so a single choice costs no key, while 5 is written as "times" 5.
  std::int64_t times = 1;
  bool operator==(const StoryChoiceIntent&) const = default;
};

struct DollTutorialDoneIntent {
  std::string actorId;
  bool operator==(const DollTutorialDoneIntent&) const = default;
};

struct StoryFlagsEvent {
  std::string actorId;
  std::vector<std::string> flags;
  // Written only when not empty, whereas flags is written in any case.
  std::vector<std::string> clearedFlags;
  std::string message;
  std::optional<std::string> loreId;
  bool operator==(const StoryFlagsEvent&) const = default;
};

// ---------------------------------------------------------------------------
// NPCs

struct InteractNpcIntent {
  std::string actorId;
  std::string npcId;
  // May be empty, in which case it isn't written. The accepted and rejected answers have the same
  // member with the same condition.
  std::string requestId;
  bool operator==(const InteractNpcIntent&) const = default;
};

struct NpcInteractAcceptedEvent {
  std::string actorId;
  std::string npcId;
  std::string requestId;
  std::string capability;
  // Fractions of a second are possible. Only values above 0 are written, so 0.0 also stands for no
  // cooldown to report.
  double arenaCooldownRemainingSeconds = 0.0;
  double activityCooldownRemainingSeconds = 0.0;
  bool operator==(const NpcInteractAcceptedEvent&) const = default;
};

struct NpcInteractRejectedEvent {
  std::string actorId;
  std::string npcId;
  std::string requestId;
  // A rejection built without a reason still sends this text.
  std::string reason = "invalid";
  bool operator==(const NpcInteractRejectedEvent&) const = default;
};

struct NpcSnapshotEvent {
  std::string npcId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t spriteId = 0;
  std::string name = "NPC";
  std::string capability;
  // Unset means no start tile is sent. Tile 0 is a valid value, which is why this is an optional
  // and not a number with 0 for none.
  std::optional<std::int64_t> fromTileX;
  std::optional<std::int64_t> fromTileY;
  bool moving = false;
  double speed = 0.0;
  std::int64_t motionSequence = 0;
  std::int64_t simulationTick = 0;
  // The player whose view it fills (one entering a floor), when it is for one.
  std::optional<std::string> actorId;
  bool operator==(const NpcSnapshotEvent&) const = default;
};

}  // namespace quill::sim
