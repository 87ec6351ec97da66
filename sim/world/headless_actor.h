#pragma once
// The authoritative record of one player character or bot inside a world:
// identity, position, progression, vitals, currencies and items, story state
// and the timers the status rules run on it. Every timer starts idle (0).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "imports/monster_readers.h"
#include "sim/appearance/character_piece_appearance.h"
#include "sim/combat/death_marker.h"
#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/items/loot_filter_config.h"
#include "sim/items/map_chest_records.h"
#include "sim/items/quick_equip_rotation.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/outfit_progress.h"
#include "sim/progression/pvp_weekly_kills.h"
#include "sim/progression/skill_allocation.h"
#include "sim/quests/quest_log.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

// A story flag's stored value; a flag counts as set only when it is the boolean true.
using StoryFlagValue = std::variant<bool, std::int64_t, double, std::string>;

// The named constructor arguments of a record, with their defaults.
struct HeadlessActorArgs {
  std::optional<std::string> accountId;
  OrderedMap<std::string, Timestamp> activityStartedAtByGiver;
  CharacterPieceAppearance appearance;
  std::optional<Timestamp> arenaLastMatchAt;
  std::optional<std::int64_t> capturedSummonCreatureId;
  std::vector<std::string> discoveredTeleportStoneIds;
  std::int64_t experience = 0;
  std::set<std::int64_t> forgeCodex;
  std::set<std::int64_t> forgeSkins;
  std::int64_t gold = 0;
  std::optional<std::string> hunterClassId;
  std::optional<std::string> hunterRankId;
  std::optional<Timestamp> lastPlayerAttackAt;
  std::optional<Timestamp> lastPlayerKillAt;
  std::vector<Timestamp> dezoduTaskStartTimes;
  std::string name = "Adventurer";
  OutfitProgress outfitProgress;
  OrderedMap<std::string, Timestamp> passiveCooldownReadyAt;
  bool pvpEnabled = false;
  PvpWeeklyKills pvpWeeklyKills;
  OrderedMap<std::string, StoryFlagValue> storyFlags;
};

// The level curve every actor rule reads; the progression rules own it and
// the world asks through its ports, whose default is this curve.
[[nodiscard]] std::int64_t characterLevelFromExperience(std::int64_t experience) noexcept;
[[nodiscard]] std::int64_t characterExperienceForLevel(std::int64_t level) noexcept;

class HeadlessActor {
 public:
  HeadlessActor(std::string id, std::int64_t floorId, double x, double y, HeadlessActorArgs args = {});

  // Identity, account and presence.
  std::string id;
  std::string name;
  std::optional<std::string> accountId;
  CharacterPieceAppearance appearance;
  bool isAdmin = false;
  bool invisible = false;
  bool ready = true;
  bool connectionLost = false;
  bool pvpEnabled = false;

  // Position and movement.
  std::int64_t floorId = 0;
  double x = 0;
  double y = 0;
  double stepContactSeconds = 0;
  std::optional<double> stepFromX;
  std::optional<double> stepFromY;
  double walkSpeedBonusPercent = 0;
  double walkSpeedBonusSeconds = 0;
  // The world's elapsed seconds before which the next step cannot start
  // (less the latency tolerance), and the newest move sequence served; both
  // transient, so a reconnecting client starts afresh.
  double moveReadyAtSeconds = 0;
  std::int64_t lastMoveSeq = 0;

  // Progression.
  std::int64_t experience = 0;
  std::int64_t expMultiplier = 1;
  std::optional<std::string> hunterClassId;
  std::optional<std::string> hunterRankId;
  SkillAllocation skillPoints;
  // Experience per combat skill, gained by the hits the actor lands.
  ElementProgression combatSkills;
  std::optional<std::int64_t> capturedSummonCreatureId;
  OutfitProgress outfitProgress;
  std::set<std::int64_t> forgeCodex;
  std::set<std::int64_t> forgeSkins;

  // Vitals and defence.
  std::int64_t hp = 100;
  std::int64_t maxHp = 100;
  std::int64_t mana = 50;
  std::int64_t maxMana = 50;
  double physicalDefensePercent = 0;
  std::int64_t armor = 0;
  std::int64_t elementalArmor = 0;
  // Resistance percents per element, kept current with the combat sheet.
  CreatureResistanceSheet resistances;
  double passiveDamageToManaPercent = 0;
  bool magicShieldActive = false;
  std::int64_t overhealShield = 0;
  double overhealShieldSeconds = 0;
  double revivalSeconds = 0;
  double weakenRemainingSeconds = 0;
  double weakenPercent = 0;

  // Currencies and items.
  std::int64_t gold = 0;
  std::int64_t quillCoins = 0;
  std::vector<HeadlessInventoryEntry> inventory;
  std::map<std::int64_t, HeadlessInventoryEntry> equipment;
  LootFilterConfig lootFilter;
  QuickEquipRotation quickEquipRotation;
  // The hotbar's default slots until the character's own are read.
  std::vector<std::optional<std::int64_t>> hotbarItemIds;
  std::optional<std::int64_t> hotbarHealthPotionItemId;
  std::optional<std::int64_t> hotbarManaPotionItemId;
  // The world's elapsed seconds before which no healing item can be used
  // again (less the latency tolerance); transient.
  double healingItemReadyAtSeconds = 0;

  // Quest, story and social records.
  OrderedMap<std::string, StoryFlagValue> storyFlags;
  QuestLog questLog;
  std::vector<Timestamp> dezoduTaskStartTimes;
  OrderedMap<std::string, Timestamp> activityStartedAtByGiver;
  std::vector<std::string> discoveredTeleportStoneIds;
  // The floor maps' chests this player has emptied; kept in the sheet.
  MapChestLedger openedMapChests;
  std::optional<Timestamp> arenaLastMatchAt;
  std::optional<DeathMarker> deathMarker;
  std::optional<Timestamp> lastPlayerAttackAt;
  std::optional<Timestamp> lastPlayerKillAt;
  PvpWeeklyKills pvpWeeklyKills;
  OrderedMap<std::string, Timestamp> passiveCooldownReadyAt;
  OrderedMap<std::string, double> npcInteractGrants;
  std::string lastNpcInteractRequestId;
  double lastNpcInteractAt = 0;

  // Combat status, crowd control and targeting.
  double fightStatusSeconds = 0;
  double combatStatusSeconds = 0;
  bool engagedWithMonsters = false;
  double freezeSeconds = 0;
  double stunSeconds = 0;
  double stunProtectionSeconds = 0;
  double slowSeconds = 0;
  double slowFactor = 1.0;
  double snareSeconds = 0;
  double shardIceSlowSeconds = 0;
  double shardIceSlowFactor = 1.0;
  double monsterStunImmunitySeconds = 0;
  std::optional<std::int64_t> targetEntityId;
  std::optional<std::string> targetActorId;
  double targetMemorySeconds = 0;
  double meleeSwingSeconds = 0;
  // After one hand of a dual wield lands, the other hand ("melee_left" or
  // "melee_right") may still swing for this long inside the interval.
  double offHandSwingSeconds = 0;
  std::string offHandSwingKind;
  // Counts the actor's deaths and jumps (spawn, respawn, teleport, travel);
  // a shot in flight remembers it, so it never lands on a later life or a
  // body that moved away by a jump. Transient.
  std::int64_t placementSerial = 0;

  // Regeneration, revival and buffs.
  double hpRegenSeconds = 0, manaRegenSeconds = 0;
  double hpRegenCarry = 0, manaRegenCarry = 0;
  bool denyDeathActive = false;
  double denyDeathGraceSeconds = 0;
  double denyDeathBillingCarry = 0;
  bool perseveranceEnabled = false;
  bool stoneSkinActive = false;
  double perseveranceBillingCarry = 0, perseveranceHealSeconds = 0;
  double breathOfForestSeconds = 0;
  std::optional<std::string> breathOfForestCasterId;
  double breathOfForestTickSeconds = 0;
  bool breathOfForestWard = false;
  std::optional<std::int64_t> eotSpellId;
  std::int64_t eotManaPerTick = 0;
  double eotMaxManaPercent = 0;
  double eotBillingCarry = 0;
  // Bark skin: the magic shield was up last tick, and the seconds its
  // resistance lingers after the shield broke.
  bool barkSkinTracking = false;
  double barkSkinResistancePercent = 0;
  double barkSkinSeconds = 0;
  double groveSpeedSeconds = 0;
  double groveSpeedPercent = 0;

  // Spell and skill state.
  OrderedMap<std::int64_t, double> spellCooldowns;
  double offensiveCooldownSeconds = 0;
  std::optional<std::int64_t> lastOffensiveSpellId;
  double nightDashSeconds = 0;
  double shadowStepSeconds = 0;
  bool stalk = false;
  double stalkFocusBonus = 0;
  double stalkFocusLingerSeconds = 0;
  std::optional<std::int64_t> stalkFocusMarkEntityId;
  std::optional<std::string> stalkFocusMarkActorId;
  bool doubleHitArmed = false;
  double doubleHitGraceSeconds = 0, doubleHitFollowUpSeconds = 0;
  bool lifeStealBuffActive = false;
  bool challengeActive = false;
  double bloodAuraSeconds = 0, bloodAuraTickSeconds = 0;
  std::optional<std::string> lifeDrainTargetActorId;
  std::optional<std::int64_t> lifeDrainTargetEntityId;
  double lifeDrainTickSeconds = 0, lifeDrainChannelSeconds = 0;
  std::optional<std::int64_t> consumeSoulTargetEntityId;
  double consumeSoulTickSeconds = 0, consumeSoulChannelSeconds = 0;
  std::optional<std::string> missileStreakKey;
  std::int64_t missileStreakCount = 0;

  // Damage over time on the actor.
  double bleedingSeconds = 0, bleedingTickSeconds = 0;
  std::int64_t bleedingTicksDelivered = 0;
  std::int64_t bleedingRemainingDamage = 0;
  std::optional<std::string> bleedingSourceActorId;
  double burningSeconds = 0, burningTickSeconds = 0;
  double burningTickIntervalSeconds = 1.0;
  std::int64_t burningTicksDelivered = 0, burningTickCount = 0;
  std::int64_t burningDamagePerTick = 0;
  std::optional<std::string> burningSourceActorId;

  [[nodiscard]] std::int64_t level() const noexcept { return characterLevelFromExperience(experience); }
  [[nodiscard]] bool hasCombatStatus() const noexcept { return combatStatusSeconds > 0; }
  // The bag's slots: what the bought backpack tiers give, else the base 25.
  [[nodiscard]] std::int64_t inventorySize() const;
  [[nodiscard]] bool hasFightStatus() const noexcept { return fightStatusSeconds > 0; }
  [[nodiscard]] bool isSnared() const noexcept { return snareSeconds > 0; }
  [[nodiscard]] bool isStunned() const noexcept { return stunSeconds > 0; }
  [[nodiscard]] bool isFrozen() const noexcept { return freezeSeconds > 0; }
  [[nodiscard]] std::int64_t tileX() const noexcept;
  [[nodiscard]] std::int64_t tileY() const noexcept;
  [[nodiscard]] bool storyFlag(std::string_view flag) const;
  void stopLifeDrain() noexcept;
  void stopConsumeSoul() noexcept;
  void clearStepContact() noexcept;
  // Every spell of the spell balance catalog waits at least this long.
  void applyAllSpellCooldown(double seconds);
  // The offensive group lockout runs down with the step (kept within 0 and
  // 9999); once it is out, the last offensive spell is forgotten.
  void tickOffensiveLockout(double dt) noexcept;
};

}  // namespace quill::sim
