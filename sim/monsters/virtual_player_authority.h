#pragma once
// Bot players: spawning and despawning them (with who may, and how many),
// the chat commands that ask for them, the loadout a new bot gets, and the
// brain that turns each bot's step into one ordinary player intent.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/map/grid_path_search.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

namespace VirtualPlayerReasons {
inline constexpr const char* kNoSpawner = "virtual_player_no_spawner";
inline constexpr const char* kUnknownClass = "virtual_player_unknown_class";
inline constexpr const char* kSummonRequired = "virtual_player_summon_required";
inline constexpr const char* kTooMany = "virtual_player_too_many";
inline constexpr const char* kNoTile = "virtual_player_no_tile";
// A dedicated server that keeps bot spawning to its administrators.
inline constexpr const char* kNotAllowed = "virtual_player_not_allowed";
}  // namespace VirtualPlayerReasons

// The behaviour of one bot class, read by the brain.
struct VirtualPlayerClassProfile {
  std::string classId;
  bool ranged = false;
  std::int64_t minRangeTiles = 1;
  std::vector<std::int64_t> buffSpellIds;
  std::vector<std::int64_t> offensiveSpellIds;
  bool summoner = false;
  std::vector<std::int64_t> dotSpellIds;

  [[nodiscard]] static VirtualPlayerClassProfile forClass(HunterClass c);
};

enum class VirtualPlayerChatKind { spawn, despawn, usage };

struct VirtualPlayerChatCommand {
  VirtualPlayerChatKind kind = VirtualPlayerChatKind::usage;
  std::string classId;
  std::optional<std::int64_t> level;
  std::optional<std::int64_t> weaponProficiency;
  std::optional<std::int64_t> equipmentGroup;
  std::optional<std::int64_t> summonCreatureId;
  std::string message;
};

inline constexpr const char* kVirtualPlayerUsage =
    "Usage: /spawn <class> <level> <proficiency> <gearGroup>  e.g. /spawn tank 70 100 4   |   /spawn necro 70 100 4 "
    "goblin";

// None: the line is not a bot command.
[[nodiscard]] std::optional<VirtualPlayerChatCommand> parseVirtualPlayerChatCommand(std::string_view line);
[[nodiscard]] std::optional<std::int64_t> resolveSummonCreatureId(std::string_view text);

enum class BenchmarkWeaponMode { oneHand, twoHand, dual };

// A reference build of the balance vocabulary: a class at a level with the
// damage and armour of its gear.
struct BenchmarkBuild {
  std::string classId = "swordsman";
  std::int64_t level = 1;
  std::int64_t armor = 0;
  std::int64_t flatElementalResistance = 0;
  std::int64_t oneHandDamage = 0;
  std::int64_t offHandDamage = 0;
  std::int64_t twoHandDamage = 0;
  std::int64_t physicalProficiency = 0;
  std::int64_t partySize = 1;
  double combatUptimePercent = 85.0;
  BenchmarkWeaponMode weaponMode = BenchmarkWeaponMode::oneHand;
  std::optional<std::int64_t> armorLight;
  std::optional<std::int64_t> armorMedium;
  std::optional<std::int64_t> armorHeavy;

  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct BalanceStage {
  std::int64_t group = 1;
  std::string label = "virtual-player";
  std::int64_t levelSeedMin = 1;
  std::int64_t levelSeedMax = 1;
  double targetMinutesPerLevel = 10;
  std::int64_t equipmentGroup = 1;
  BenchmarkBuild benchmark;

  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

// The gear a bot class wears for a gear group.
struct VirtualPlayerGear {
  std::string weaponFamily = "none";
  bool unarmed = false;
  std::optional<std::int64_t> mainWeaponItemId;
  std::optional<std::int64_t> offHandItemId;
  std::optional<std::int64_t> wandItemId;
  std::optional<std::int64_t> armorItemId;
  std::optional<std::int64_t> ammoItemId;
};

struct VirtualPlayerEquipOptions {
  bool allowUniqueGear = true;
  // The armour's own gear group, when it differs from the weapons' (the
  // arena mirrors a player's armour and weapons apart).
  std::optional<std::int64_t> armorEquipmentGroup;
  std::optional<std::int64_t> gearEnhanceLevel;
  std::optional<std::int64_t> gearMaterialTier;
};

struct VirtualPlayerLoadout {
  [[nodiscard]] static VirtualPlayerGear selectGear(HunterClass c, std::int64_t group, bool allowUnique = true);
  // Empties the gear map, equips the selection and rebuilds the combat sheet.
  static void wearGear(HeadlessActor& actor, HeadlessDungeonState& world, HunterClass c, const VirtualPlayerGear& gear,
                       std::int64_t enhanceLevel, std::int64_t materialTier = 0);
  [[nodiscard]] static std::int64_t gearGroupForLevel(std::int64_t level) noexcept;
  [[nodiscard]] static BalanceStage stageForLevel(std::int64_t level, std::optional<std::int64_t> equipmentGroup);
  [[nodiscard]] static std::int64_t skillLevelForProficiencyRating(std::int64_t rating) noexcept;
  [[nodiscard]] static CharacterPieceAppearance appearanceFor(HunterClass c);
  [[nodiscard]] static CombatSkill equippedWeaponSkill(HunterClass c);
  // (armour gear group, weapon gear group) of what the actor wears.
  [[nodiscard]] static std::pair<std::int64_t, std::int64_t> playerGearMirrorFromActor(const HeadlessActor& actor);
  // The level after the clamp to 3 .. 10000.
  static std::int64_t equip(HeadlessActor& actor, HeadlessDungeonState& world, HunterClass c,
                            std::optional<std::int64_t> equipmentGroup, std::int64_t level,
                            std::optional<std::int64_t> summonCreatureId, std::optional<std::int64_t> weaponProficiency,
                            const VirtualPlayerEquipOptions& options = {});
};

// A spell's crowd control as the brain ranks it.
struct VirtualPlayerCrowdControl {
  std::string kind;
  double seconds = 0;
};

// What the brain asks of the spell rules. They build on these rules, so the
// world's facade hands their answers in through this port: whether the cast
// gate lets a bot cast a spell now (a cast that would switch an active toggle
// off does not count), a spell's crowd control, and the arena's pair rule.
class VirtualPlayerSpellCheck {
 public:
  virtual ~VirtualPlayerSpellCheck() = default;
  [[nodiscard]] virtual bool castReady(HeadlessDungeonState& world, const HeadlessActor& bot, std::int64_t spellId) = 0;
  [[nodiscard]] virtual std::optional<VirtualPlayerCrowdControl> crowdControl(std::int64_t spellId,
                                                                              bool targetBurning) = 0;
  [[nodiscard]] virtual bool pvpPairAllowed(const HeadlessDungeonState& world, const std::string& attackerId,
                                            const std::string& targetId) = 0;
};

// How a bot ranks its spells.
class VirtualPlayerSpellPriority {
 public:
  // The balance range, else the area radius, else 10.
  [[nodiscard]] static std::int64_t castRangeTiles(std::int64_t spellId);
  // How well the spell holds a target still; 0 for a spell that does not.
  [[nodiscard]] static std::int64_t lockScore(const std::optional<VirtualPlayerCrowdControl>& crowdControl);
  // The damage priority of a spell against the target, gap closers without
  // their distance bonus.
  [[nodiscard]] static std::int64_t damagePriority(std::int64_t spellId, bool targetBurning) noexcept;
  [[nodiscard]] static bool isGapCloser(std::int64_t spellId) noexcept;
};

class VirtualPlayerAuthority {
 public:
  [[nodiscard]] static bool isVirtualPlayerId(std::string_view actorId) noexcept { return actorId.starts_with("vp-"); }
  [[nodiscard]] static std::vector<SimEvent> applySpawn(const SpawnVirtualPlayerIntent& intent,
                                                        HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> applyDespawn(const DespawnVirtualPlayerIntent& intent,
                                                          HeadlessDungeonState& world);
  // This step's bot intents, attacks and casts first, then steps. Without
  // spell checks the bots fight with their weapons and feet alone.
  [[nodiscard]] static std::vector<SimIntent> decideAll(HeadlessDungeonState& world, PathFrameBudget& budget,
                                                        VirtualPlayerSpellCheck* spells = nullptr);

  [[nodiscard]] static std::optional<TileXY> _findSpawnTile(const HeadlessDungeonState& world,
                                                            const HeadlessActor& spawner);
  [[nodiscard]] static std::optional<std::string> _nearestOwnedBot(const HeadlessDungeonState& world,
                                                                   const std::string& ownerId);
};

class VirtualPlayerBrain {
 public:
  [[nodiscard]] static std::optional<SimIntent> decide(HeadlessActor& bot, PathFrameBudget& budget, std::int64_t share,
                                                       HeadlessDungeonState& world,
                                                       VirtualPlayerSpellCheck* spells = nullptr);
  [[nodiscard]] static const HeadlessActor* _acquireTarget(const HeadlessDungeonState& world, const HeadlessActor& bot,
                                                           VirtualPlayerSpellCheck* spells = nullptr);
  [[nodiscard]] static bool _isValidTarget(const HeadlessDungeonState& world, const HeadlessActor& bot,
                                           const HeadlessActor* candidate, VirtualPlayerSpellCheck* spells = nullptr);
  [[nodiscard]] static std::int64_t _nearbyHostileMonsterCount(const HeadlessDungeonState& world,
                                                               const HeadlessActor& bot);
};

}  // namespace quill::sim
