#pragma once
// Skill tree, reputation, hotbar, outfit and appearance: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/progression/outfit_progress.h"
#include "sim/progression/pvp_weekly_kills.h"
#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_PROGRESSION(X)                  \
  X(AllocateSkillPointIntent, "allocate_skill_point") \
  X(ResetSkillTreeIntent, "reset_skill_tree")         \
  X(SetHotbarIntent, "set_hotbar")                    \
  X(SetAppearanceIntent, "set_appearance")

#define QUILL_EVENTS_PROGRESSION(X)               \
  X(SkillTreeEvent, "skill_tree")                 \
  X(ReputationChangedEvent, "reputation_changed") \
  X(HotbarUpdatedEvent, "hotbar_updated")         \
  X(OutfitProgressEvent, "outfit_progress")       \
  X(AppearanceUpdatedEvent, "appearance_updated")

namespace quill::sim {

struct AllocateSkillPointIntent {
  std::string actorId;
  std::string nodeId;
  bool operator==(const AllocateSkillPointIntent&) const = default;
};

struct ResetSkillTreeIntent {
  std::string actorId;
  std::string npcId;
  bool operator==(const ResetSkillTreeIntent&) const = default;
};

struct SetHotbarIntent {
  std::string actorId;
  std::vector<std::optional<std::int64_t>> slots;
  std::optional<std::int64_t> healthPotionItemId;
  std::optional<std::int64_t> manaPotionItemId;
  // Whether the two binds are replaced: a present null clears a bind, missing
  // keys leave both as they are.
  bool setsPotionBinds = false;
  bool operator==(const SetHotbarIntent&) const = default;
};

// Flat, not a CharacterPieceAppearance: the intent's read default is the
// first catalog piece, while the record's is the default look.
struct SetAppearanceIntent {
  std::string actorId;
  std::string bodyId = "boy";
  std::string faceId = "boy";
  std::string hairId = "boy";
  std::optional<std::int64_t> hairColor;
  std::optional<std::int64_t> skinColor;
  std::optional<std::int64_t> decalColor;
  std::optional<std::int64_t> robeColor;
  std::optional<std::int64_t> eyeColor;
  std::optional<std::int64_t> shoeColor;
  bool operator==(const SetAppearanceIntent&) const = default;
};

struct SkillTreeEvent {
  std::string actorId;
  OrderedMap<std::string, std::int64_t> points;
  std::string learnedNodeId;
  bool reset = false;
  std::string notice;
  std::optional<std::int64_t> goldAfter;
  bool operator==(const SkillTreeEvent&) const = default;
};

struct ReputationChangedEvent {
  std::string actorId;
  // "peaceful", "neutral" or "hostile"; other text is kept for the rules to judge.
  std::string reputation = "peaceful";
  std::optional<Timestamp> lastPlayerAttackAt;
  std::optional<Timestamp> lastPlayerKillAt;
  PvpWeeklyKills pvpWeeklyKills;
  bool operator==(const ReputationChangedEvent&) const = default;
};

struct HotbarUpdatedEvent {
  std::string actorId;
  std::vector<std::optional<std::int64_t>> slots;
  std::optional<std::int64_t> healthPotionItemId;
  std::optional<std::int64_t> manaPotionItemId;
  bool operator==(const HotbarUpdatedEvent&) const = default;
};

struct OutfitProgressEvent {
  std::string actorId;
  OutfitProgress progress;
  std::vector<std::string> newlyEarned;
  bool operator==(const OutfitProgressEvent&) const = default;
};

struct AppearanceUpdatedEvent {
  std::string actorId;
  CharacterPieceAppearance appearance;
  bool operator==(const AppearanceUpdatedEvent&) const = default;
};

}  // namespace quill::sim
