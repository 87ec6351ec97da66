#pragma once
// The authoritative state of one simulated world (a server shard, a co-op
// host or a solo game): its actors, monsters and NPCs, its own floor stores
// and occupancy grid, per-floor content, spell overlays, clocks, rates,
// random sources and the queues of events raised outside one intent. Every
// store is the world's own: two worlds in one process never share doors,
// claims or floors.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "imports/coop_world_content.h"
#include "imports/headless_floors.h"
#include "sim/combat/combat_sheet_snapshot.h"
#include "sim/combat/unique_proc_state.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/forge/pvp_rite_state.h"
#include "sim/forge/rite_states.h"
#include "sim/items/altar_records.h"
#include "sim/items/boss_chest_records.h"
#include "sim/items/map_chest_records.h"
#include "sim/items/ground_loot.h"
#include "sim/map/floor_authority_map.h"
#include "sim/map/floor_collision_store.h"
#include "sim/map/floor_occupancy_grid.h"
#include "sim/map/map_signs.h"
#include "sim/map/move_rules.h"
#include "sim/map/tile_key.h"
#include "sim/monsters/virtual_player_policy.h"
#include "sim/progression/outfit_achievement_ledger.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/arena_match_records.h"
#include "sim/world/night_reign_records.h"
#include "sim/world/headless_actor.h"
#include "sim/world/hidden_pocket_records.h"
#include "sim/world/indexed_ordered_map.h"
#include "sim/world/monster_registries.h"
#include "sim/world/party_membership.h"
#include "sim/world/spell_world_state.h"
#include "sim/world/weather.h"
#include "sim/world/world_instances.h"
#include "sim/world/world_jumps.h"
#include "sim/world/world_ports.h"
#include "sim/world/world_rates.h"
#include "sim/world/world_records.h"

namespace quill::sim {

// The combat-port view of one actor, built fresh on every request.
struct ActorSnapshot {
  std::string actorId;
  std::int64_t floorId = 0;
  double x = 0;
  double y = 0;
  std::optional<std::int64_t> hp;
  std::optional<std::int64_t> maxHp;
  double physicalDefensePercent = 0;
  std::int64_t armor = 0;
};

struct ThornsOverlayTile {
  double remainingSeconds = 0;
  std::int64_t damage = 0;
  std::string sourceActorId;
};

enum class ActorOccupancySync { spawn, respawn, teleport, pull, reconcile };

struct WalkQuery {
  bool allowStairs = true;
  std::optional<std::string> exceptActorId;
  std::optional<std::int64_t> exceptMonsterId;
  std::optional<std::string> exceptNpcId;
};

struct WorldBuildOptions {
  // The world's static floors; without it static floor lookups find nothing.
  std::optional<std::vector<HeadlessFloorEntry>> staticFloorRegistry;
  // Sources the world does not own; each defaults to one the world owns.
  Random* random = nullptr;
  Random* lootRandom = nullptr;
  Random* weatherRandom = nullptr;
  const Clock* clock = nullptr;
  WorldPorts* ports = nullptr;
};

// How close a step may follow the previous one: the server accepts a step
// this many seconds before the previous one could have ended, to absorb
// network jitter and the 50 ms step granularity.
inline constexpr double kMoveLatencyToleranceSeconds = 0.15;

class HeadlessDungeonState {
 public:
  explicit HeadlessDungeonState(WorldBuildOptions options = {});
  HeadlessDungeonState(const HeadlessDungeonState&) = delete;
  HeadlessDungeonState& operator=(const HeadlessDungeonState&) = delete;

  // A world with its own stores holding every floor of the content, and the
  // signs of every floor's zones. Throws what floor registration throws.
  [[nodiscard]] static std::unique_ptr<HeadlessDungeonState> fromContent(const CoopWorldContent& content,
                                                                         WorldBuildOptions options = {});

  // ---- Floor facts and static content.
  FloorCollisionStore collision;
  FloorAuthorityMap authority{&collision};
  FloorOccupancyGrid occupancy;
  std::optional<IndexedOrderedMap<std::int64_t, HeadlessFloorEntry>> staticFloorsById;
  IndexedOrderedMap<std::int64_t, std::vector<MapSign>> signsByFloor;

  // ---- Actors, NPCs, bots and monsters. Records are held by pointer, so a
  // reference to one stays valid while others are added.
  IndexedOrderedMap<std::string, std::unique_ptr<HeadlessActor>> actors;
  IndexedOrderedMap<std::string, HeadlessNpcSnapshot> npcs;
  IndexedOrderedMap<std::string, bool> virtualPlayerIds;
  IndexedOrderedMap<std::int64_t, std::unique_ptr<HeadlessMonsterSnapshot>> monsters;
  std::int64_t nextEntityId = 1000;
  std::unordered_set<std::int64_t> monstersDamagedThisTick;
  // ---- Combat records: the stored sheet per actor, and per monster the
  // damage each attacking actor dealt (kill credit and the experience split
  // read it when the monster dies).
  IndexedOrderedMap<std::string, CombatSheetSnapshot> combatSheets;
  IndexedOrderedMap<std::int64_t, OrderedMap<std::string, std::int64_t>> monsterHitDamage;
  UniqueAccessoryProcState uniqueAccessoryProcs;
  // The bleeding of unique weapons, by victim; an entry lives only while it
  // has damage left to deal.
  std::map<std::string, UniqueBleedingState> uniqueBleedingByActor;
  std::map<std::int64_t, UniqueBleedingState> uniqueBleedingByEntity;
  // The forge's PvP rites (withers, spell mirrors, vengeance) and the cuts of
  // healing and regeneration that drought and the skills put on actors.
  PvpRiteProcState pvpRiteProcs;
  RegenCutState regenCuts;
  // Block counters, bulwark and rebound cooldowns, wards and tempering stacks.
  DefensiveRiteState defensiveRites;
  ScalingRiteWardState scalingWards;
  TemperingRiteState tempering;

  // ---- Monster-side tables (sim/world/monster_registries.h) and bots.
  SummonRegistry summonRegistry;
  MonsterSpellSummonRegistry monsterSpellSummonRegistry;
  IndexedOrderedMap<std::int64_t, MonsterHealRuntime> monsterHealRuntimes;
  std::vector<PendingMonsterRangedImpact> pendingMonsterRangedImpacts;
  IndexedOrderedMap<std::int64_t, MonsterSpecialSpellRuntime> monsterSpecialSpellRuntimes;
  std::vector<PendingMonsterSpecialImpact> pendingMonsterSpecialImpacts;
  MonsterDotBook monsterDotBook;
  IndexedOrderedMap<std::string, std::string> virtualPlayerOpponents;
  IndexedOrderedMap<std::string, std::string> virtualPlayerOwners;
  std::int64_t nextVirtualPlayerNumber = 1;
  // Bots an arena match made: not counted against their owner's cap and not
  // removable by a player's despawn.
  std::unordered_set<std::string> matchVirtualPlayerIds;
  // ---- Arena matches by participating player, and the party rules' answer
  // to who belongs together (none without a world simulation, which sets it).
  ArenaMatchBook arenaMatches;
  // The night reign's enlistments, refunds owed and runs (not saved).
  NightReignState nightReign;
  std::shared_ptr<const PartyMembership> partyMembership;
  // What the arena does before an actor is moved elsewhere: a match ends as
  // its team's defeat when the destination lies outside the arena. The world
  // simulation sets it; its events come before the move's.
  std::vector<SimEvent> (*settleArenaEscape)(HeadlessDungeonState& world, const std::string& actorId,
                                             std::int64_t floorId, std::int64_t x, std::int64_t y) = nullptr;
  // What the spell rules clear on a dead actor before it rises: the effects
  // over time on it, its buffs and toggles. The world simulation sets it.
  void (*clearCorpseStatus)(HeadlessActor& actor, HeadlessDungeonState& world) = nullptr;
  VirtualPlayerPolicy virtualPlayerPolicy;

  // ---- Spawn nodes of the static floors (world_spawn_nodes.cpp).
  IndexedOrderedMap<std::int64_t, std::vector<MapSpawnNode>> spawnNodesByFloor;
  std::unordered_set<std::int64_t> bootstrappedSpawnNodeFloors;
  IndexedOrderedMap<std::string, std::int64_t> spawnNodeMonsters;
  std::vector<PendingSpawnNodeRespawn> pendingSpawnNodeRespawns;
  // Whether a node whose respawn is due may place its monster on its floor
  // now; none places it on any floor, as a server's world, whose floors
  // players stand on everywhere, does. A due node the gate holds stays due
  // and is placed on the first step the gate lets it.
  std::function<bool(std::int64_t floorId)> spawnNodeRespawnGate;
  double outOfSeasonSweepCountdown = 0;
  // Whether a seasonal event is running now; none is without a calendar.
  // The world's rules install the calendar at the world's clock.
  std::function<bool(const std::string& eventId)> seasonalEventActive;
  IndexedOrderedMap<std::string, std::string> lastSignKeyByActor;

  // ---- Spell overlays by tile.
  IndexedOrderedMap<FloorTile, double, FloorTileHash> walkBlockOverlays;
  IndexedOrderedMap<FloorTile, double, FloorTileHash> magicWalls;
  IndexedOrderedMap<FloorTile, double, FloorTileHash> wildGrowthRoots;
  IndexedOrderedMap<FloorTile, ThornsOverlayTile, FloorTileHash> thornsOverlays;
  // Delayed impacts, ground zones, the thorns clock and taunts.
  SpellWorldState spells;

  // ---- Dungeon instances: the open shards in opening order, the focus,
  // completion cooldowns by class and the timer value each actor was shown.
  IndexedOrderedMap<std::string, std::unique_ptr<WorldInstanceShard>> instanceShards;
  std::optional<std::string> focusShardId;
  IndexedOrderedMap<std::string, double> instanceCompletionCooldowns;
  IndexedOrderedMap<std::string, std::int64_t> dungeonTimerShown;
  FriendTeleportRequests friendTeleportRequests;
  // ---- Hidden pockets: each floor's pockets (only floors that have one),
  // the running visit of each visitor, and the clock of the stray sweep.
  IndexedOrderedMap<std::int64_t, std::vector<HiddenPocket>> hiddenPocketsByFloor;
  IndexedOrderedMap<std::string, HiddenPocketVisit> hiddenPocketVisits;
  double hiddenPocketTickAccumulator = 0;
  // The first pocket of the floor holding the tile, or the one with that id.
  [[nodiscard]] const HiddenPocket* hiddenPocketAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] const HiddenPocket* hiddenPocketById(std::int64_t floorId, const std::string& id) const;
  // What rule families above the world do when an instance opens (fill it
  // with monsters) and before its floors go (move ground loot and boss
  // chests to the given tile, so nothing is stranded); the facade sets them.
  struct InstanceHooks {
    std::vector<SimEvent> (*activated)(HeadlessDungeonState& world, const std::string& shardId) = nullptr;
    std::vector<SimEvent> (*floorsClosing)(HeadlessDungeonState& world, const std::vector<std::int64_t>& floorIds,
                                           std::int64_t lootFloorId, std::int64_t lootX, std::int64_t lootY) = nullptr;
  } instanceHooks;

  // ---- Outfit achievements earned but not yet published, and the fights
  // between players that tell a swift kill.
  OutfitAchievementLedger outfitLedger;

  // ---- Clocks, counters and rates.
  std::int64_t tickCount = 0;
  double elapsedSeconds = 0;
  std::int64_t xpBonusPercent = 0;
  std::int64_t dropBonusPercent = 0;

  // ---- Ground loot, boss chests and boss summons. The loot clock runs in
  // simulated seconds and only the expiry step advances it.
  GroundLootStore groundLoot;
  double lootClockSeconds = 0;
  double lootExpiryAccumulator = 0;
  std::int64_t nextLootNumber = 1;
  std::int64_t nextBossChestNumber = 1;
  BossContributionLedger bossContributions;
  IndexedOrderedMap<std::string, BossLootChest> bossChests;
  IndexedOrderedMap<std::int64_t, BossSummonRecord> bossSummons;
  // Entities registered as bosses besides the creatures whose role is boss.
  std::unordered_set<std::int64_t> bossEntityIds;
  // The altars of each floor's zone data.
  IndexedOrderedMap<std::int64_t, std::vector<OfferAltair>> offerAltairsByFloor;
  IndexedOrderedMap<std::int64_t, std::vector<SummonAltair>> summonAltairsByFloor;
  // What the chests of each floor's items layer hold, from its zone data.
  IndexedOrderedMap<std::int64_t, std::vector<MapChest>> mapChestsByFloor;

  // ---- Pending event queues, drained by the world simulation.
  std::vector<SimEvent> pendingDoorEvents;
  std::vector<SimEvent> pendingDeathEvents;
  std::vector<SimEvent> pendingDespawnEvents;
  std::vector<SimEvent> pendingCombatStatusEvents;
  std::vector<SimEvent> pendingStunProtectionEvents;
  std::vector<SimEvent> pendingUniqueProcEvents;
  std::vector<SimEvent> pendingOverhealShieldEvents;

  [[nodiscard]] Random& random() noexcept { return *_random; }
  [[nodiscard]] Random& lootRandom() noexcept { return *_lootRandom; }
  // The townsfolk's idle steps draw from a stream of their own, so a world
  // rolls its fights and drops as it would if nobody walked (which way a
  // townsman ambles is nothing a player can tell from another run's); a
  // source the builder hands in drives them too.
  [[nodiscard]] Random& npcWalkRandom() noexcept { return _ownedRandom ? _npcWalkRandom : *_random; }
  [[nodiscard]] const Clock& clock() const noexcept { return *_clock; }
  [[nodiscard]] WorldPorts& ports() noexcept { return *_ports; }
  [[nodiscard]] const WorldPorts& ports() const noexcept { return *_ports; }
  // Puts the rules' ports in place of the neutral ones the world made for
  // itself; ports the world was built with stay. True when replaced.
  bool replaceOwnPorts(std::unique_ptr<WorldPorts> ports);
  [[nodiscard]] WeatherState& weather() noexcept { return _weather; }
  [[nodiscard]] DayNightCycle& dayNight() noexcept { return _dayNight; }
  [[nodiscard]] const DayNightCycle& dayNight() const noexcept { return _dayNight; }

  // ---- Registry.
  HeadlessActor& addActor(HeadlessActor record);
  void removeActor(const std::string& actorId);
  [[nodiscard]] HeadlessActor* actorState(const std::string& actorId);
  [[nodiscard]] const HeadlessActor* actorState(const std::string& actorId) const;
  [[nodiscard]] std::optional<ActorSnapshot> actor(const std::string& actorId) const;
  [[nodiscard]] HeadlessMonsterSnapshot* monster(std::int64_t entityId);
  [[nodiscard]] const HeadlessMonsterSnapshot* monster(std::int64_t entityId) const;
  // Ready actors on the floor, over a copy of the registry taken at the call:
  // actors removed while the caller walks the list are looked up again.
  [[nodiscard]] std::vector<ActorSnapshot> actorsOnFloor(std::int64_t floorId) const;
  [[nodiscard]] std::vector<const HeadlessMonsterSnapshot*> monstersOnFloor(std::int64_t floorId) const;
  [[nodiscard]] bool authorityHasFloor(std::int64_t floorId) const { return authority.hasFloor(floorId); }
  [[nodiscard]] std::int32_t stashGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
    return authority.stashGidAt(floorId, x, y);
  }
  // Registers a monster under its id (a new one from the counter when 0) and
  // claims its tile. A duplicate id is a broken invariant: std::logic_error.
  HeadlessMonsterSnapshot& spawnMonster(HeadlessMonsterSnapshot record);
  void unregisterMonster(std::int64_t entityId);
  void registerNpc(HeadlessNpcSnapshot npc);
  // A live monster of the creature at the tile, from its balance entry, or
  // from the fallback numbers (30 hit points, 10 damage, speed 40, melee)
  // when the catalog lacks it. Not registered yet.
  [[nodiscard]] static HeadlessMonsterSnapshot monsterFromBalance(std::int64_t creatureId, std::int64_t floorId,
                                                                  std::int64_t tileX, std::int64_t tileY);

  // ---- Bots.
  [[nodiscard]] std::string allocateVirtualPlayerId();
  void registerVirtualPlayer(const std::string& botId, const std::string& opponentId, const std::string& ownerId);
  void unregisterVirtualPlayer(const std::string& botId);

  // ---- Spawn nodes.
  void setSpawnNodes(std::int64_t floorId, std::vector<MapSpawnNode> nodes);
  [[nodiscard]] std::vector<SimEvent> tickSpawnNodes(double dt);
  void _queueSpawnNodeRespawn(const HeadlessMonsterSnapshot& monster);
  [[nodiscard]] bool spawnNodeHasLiveMonster(const std::string& key) const;
  [[nodiscard]] const MapSpawnNode* _spawnNodeForKey(const std::string& key) const;
  [[nodiscard]] std::optional<EntitySnapshotEvent> _trySpawnSpawnNode(std::int64_t floorId, std::int64_t index,
                                                                      const MapSpawnNode& node);
  [[nodiscard]] std::vector<SimEvent> _bootstrapFloorSpawnNodes(std::int64_t floorId);
  [[nodiscard]] bool spawnNodeInSeason(const MapSpawnNode& node) const;

  // ---- Entity ids.
  std::int64_t reserveEntityId();
  void reserveEntityIdsThrough(std::int64_t id);

  // ---- Rates and getters.
  void setWorldRates(const WorldRates& rates) { _worldRates = rates.sanitizedCopy(); }
  [[nodiscard]] const WorldRates& worldRates() const noexcept { return _worldRates; }
  [[nodiscard]] std::int64_t experienceRatePercent() const;
  [[nodiscard]] std::int64_t experienceBonusPercent() const { return experienceRatePercent(); }
  [[nodiscard]] std::int64_t proficiencyRatePercent() const;
  [[nodiscard]] std::int64_t dropRatePercent() const;
  [[nodiscard]] std::int64_t expMultiplier(const std::string& actorId) const;
  [[nodiscard]] std::int64_t level(const std::string& actorId) const;
  [[nodiscard]] std::int64_t levelOf(const HeadlessActor& actor) const;
  // A character without a class earns one at level 3, and a brawler moves to
  // the class its training destines: a "hunter_class_assigned" event, then
  // an equipment event when armour the new class may not wear came off.
  [[nodiscard]] std::vector<SimEvent> maybeUnlockHunterIdentity(const std::string& actorId);
  // The same, and when nothing changed a class held from level 3 on is told
  // again, so a client that joins or asks afresh re-learns it.
  [[nodiscard]] std::vector<SimEvent> syncHunterIdentity(const std::string& actorId);
  [[nodiscard]] std::int64_t gold(const std::string& actorId) const;
  [[nodiscard]] std::int64_t quillCoins(const std::string& actorId) const;

  // ---- Static floors.
  [[nodiscard]] const HeadlessFloorEntry* _staticFloor(std::int64_t floorId) const;
  [[nodiscard]] std::vector<const HeadlessFloorEntry*> _staticFloors() const;
  [[nodiscard]] const std::vector<HeadlessStairLink>& _stairsOnFloor(std::int64_t floorId) const;

  // ---- Pending queues.
  [[nodiscard]] std::vector<SimEvent> takePendingDoorEvents() { return take(pendingDoorEvents); }
  [[nodiscard]] std::vector<SimEvent> takePendingDeathEvents() { return take(pendingDeathEvents); }
  [[nodiscard]] std::vector<SimEvent> takePendingDespawnEvents() { return take(pendingDespawnEvents); }
  [[nodiscard]] std::vector<SimEvent> takePendingCombatStatusEvents() { return take(pendingCombatStatusEvents); }
  [[nodiscard]] std::vector<SimEvent> takePendingStunProtectionEvents() { return take(pendingStunProtectionEvents); }
  [[nodiscard]] std::vector<SimEvent> takePendingUniqueProcEvents() { return take(pendingUniqueProcEvents); }
  [[nodiscard]] std::vector<SimEvent> takePendingOverhealShieldEvents() { return take(pendingOverhealShieldEvents); }
  void beginCombatTick() { monstersDamagedThisTick.clear(); }

  // ---- Progression hooks.
  [[nodiscard]] std::vector<SimEvent> grantExperience(const std::string& actorId, std::int64_t baseExperience,
                                                      std::int64_t gainedExperience);
  [[nodiscard]] std::pair<std::vector<SimEvent>, std::int64_t> adminGrantLevels(const std::string& actorId,
                                                                                std::int64_t levels);
  void adminSetInvisible(const std::string& actorId, bool invisible);
  [[nodiscard]] bool storyFlag(const std::string& actorId, std::string_view flag) const;
  [[nodiscard]] std::vector<SimEvent> syncPassageFlags(const std::string& actorId);
  void stopConsumeSoul(const std::string& actorId);

  // Information lines of the world's rules for the server log; a world
  // without a log (solo play) drops them.
  std::function<void(std::string_view line)> infoLog;
  void logInfo(std::string_view line) const {
    if (infoLog) infoLog(line);
  }
  // Warning lines: requests the rules turned away that an operator should
  // be able to trace (a client asking for travel nothing backs).
  std::function<void(std::string_view line)> warnLog;
  void logWarn(std::string_view line) const {
    if (warnLog) warnLog(line);
  }

  // ---- Ground loot.
  static constexpr double kLootExpiryCheckSeconds = 60;
  [[nodiscard]] static double groundLootLifetimeSeconds(std::int64_t floorId) noexcept {
    return floorId == 104 ? 120 : 600;
  }
  [[nodiscard]] std::string nextLootKey() { return "L" + std::to_string(nextLootNumber++); }
  [[nodiscard]] std::string nextBossChestKey() { return "C" + std::to_string(nextBossChestNumber++); }
  // Stores the record (stamped with the loot clock unless it has a time), or
  // merges a coin pile into a pile of the same metal on its tile; true when merged.
  bool placeLoot(GroundLootSnapshot record);
  [[nodiscard]] TileXY _lootTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool _tileFreeForLoot(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::vector<SimEvent> applyDropItem(const DropItemIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applyDropEquippedItem(const DropEquippedItemIntent& intent);
  [[nodiscard]] std::vector<SimEvent> _putOnGroundAtActor(const HeadlessActor& actor,
                                                          const HeadlessInventoryEntry& entry, std::int64_t count);
  [[nodiscard]] std::int64_t _dropStackIndex(const HeadlessActor& actor, const DropItemIntent& intent) const;
  [[nodiscard]] std::vector<SimEvent> spawnGroundLootFromStack(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                                               const HeadlessInventoryEntry& entry);
  [[nodiscard]] std::vector<SimEvent> spawnReservedLoot(const std::string& accountKey, std::int64_t floorId,
                                                        std::int64_t itemClassId, std::int64_t x, std::int64_t y);
  [[nodiscard]] std::vector<SimEvent> spawnGroundCurrencyPile(CurrencyMetal metal, std::int64_t coins,
                                                              std::int64_t floorId, std::int64_t x, std::int64_t y);
  [[nodiscard]] std::vector<SimEvent> tickGroundLootExpiry(double dt);
  [[nodiscard]] std::vector<SimEvent> _expireStaleGroundLoot();
  [[nodiscard]] std::vector<const GroundLootSnapshot*> nearbyLoot(const std::string& actorId) const;
  [[nodiscard]] std::vector<const GroundLootSnapshot*> lootOnFloor(std::int64_t floorId) const {
    return groundLoot.onFloor(floorId);
  }
  [[nodiscard]] const GroundLootSnapshot* lootAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] const GroundLootSnapshot* lootByKey(const std::string& key) const { return groundLoot.byKey(key); }
  [[nodiscard]] LootFilterConfig lootFilterFor(const std::string& actorId) const;

  // ---- Bag capacity and grants. A stackable class takes one slot however
  // many units; any other item one slot a unit; coins none; worn gear is not
  // in the bag; potions have their own cap.
  [[nodiscard]] static bool isStackableItem(std::int64_t itemClassId);
  [[nodiscard]] std::int64_t bagCapacity(const HeadlessActor& actor) const;
  [[nodiscard]] bool canAcceptItem(const std::string& actorId, const GroundLootSnapshot& record,
                                   const std::vector<GroundLootSnapshot>& pending = {}) const;
  [[nodiscard]] std::int64_t _slotsUsed(const HeadlessActor& actor,
                                        const std::vector<GroundLootSnapshot>& pending) const;
  [[nodiscard]] bool _potionGrantFits(const HeadlessActor& actor, const GroundLootSnapshot& record,
                                      const std::vector<GroundLootSnapshot>& pending) const;
  [[nodiscard]] bool _hasMergeableStack(const HeadlessActor& actor, std::int64_t itemClassId) const;
  [[nodiscard]] bool _pendingHasStack(std::int64_t itemClassId, const std::vector<GroundLootSnapshot>& pending) const;
  [[nodiscard]] bool canFitRewardQuantities(const std::string& actorId,
                                            const std::vector<std::pair<std::int64_t, std::int64_t>>& quantities) const;
  [[nodiscard]] bool canFitRewardItem(const std::string& actorId, std::int64_t itemClassId) const {
    return canFitRewardQuantities(actorId, {{itemClassId, 1}});
  }
  void grantItemToActor(const std::string& actorId, std::int64_t itemClassId, std::int64_t count);

  // ---- Interest scope.
  [[nodiscard]] std::vector<std::int64_t> neighboringFloorIdsFor(std::int64_t floorId) const;
  [[nodiscard]] std::vector<std::int64_t> seeThroughLowerFloorIdsFor(std::int64_t floorId) const;
  [[nodiscard]] std::vector<std::int64_t> deriveFloorInterestScopeFor(const std::string& actorId) const;
  [[nodiscard]] std::vector<SimEvent> _interestSnapshotsFor(const std::string& actorId) const;
  [[nodiscard]] static EntitySnapshotEvent _entitySnapshotEvent(const HeadlessMonsterSnapshot& monster);
  [[nodiscard]] nlohmann::ordered_json floorDynamicsWireFor(const std::vector<std::int64_t>& floorIds) const;
  [[nodiscard]] std::vector<std::int64_t> instanceFloorIdsFor(const std::string& actorId) const;

  // ---- Moves.
  [[nodiscard]] std::vector<SimEvent> applyMoveStart(const MoveStartIntent& intent);
  [[nodiscard]] double stepPxPerSec(const HeadlessActor& actor) const;
  [[nodiscard]] double naturalPxPerSec(const HeadlessActor& actor) const;
  [[nodiscard]] std::vector<SimEvent> _signEventsAfterPlayerStep(const std::string& actorId, std::int64_t floorId,
                                                                 std::int64_t x, std::int64_t y);

  // ---- Travel.
  [[nodiscard]] std::vector<SimEvent> applyTravel(const TravelIntent& intent);

  // ---- Instances (world_instances.cpp).
  struct InstanceActivation {
    bool bossKilled = false;
    std::optional<std::string> openedByActorId;
    std::int64_t playersInside = 0;
    std::optional<double> timeoutRemainingSeconds;
  };
  [[nodiscard]] std::vector<SimEvent> applyOpenInstance(const OpenInstanceIntent& intent);
  // A dungeon scroll read from the bag, on a land's floor: its dungeon opens
  // with the way out on the reader's tile and the reader is put inside.
  [[nodiscard]] std::vector<SimEvent> applyUseDungeonScroll(const UseDungeonScrollIntent& intent);
  // A story dungeon's opener standing on (or within 3 tiles of) the pad is
  // moved to the entrance floor's start, unless the instance is full.
  [[nodiscard]] std::vector<SimEvent> _teleportStoryOpenerToEntrance(HeadlessActor& actor, WorldInstanceShard& shard);
  [[nodiscard]] std::vector<SimEvent> applyCloseInstance(const CloseInstanceIntent& intent);
  [[nodiscard]] std::vector<SimEvent> closeIfInstanceEmpty();
  [[nodiscard]] std::vector<SimEvent> tickInstanceLifecycle(double dt);
  [[nodiscard]] std::vector<SimEvent> tickDungeonTimers(double dt);
  [[nodiscard]] std::vector<SimEvent> syncDungeonTimerVisibility();
  [[nodiscard]] std::optional<double> dungeonTimerRemainingForActor(const std::string& actorId) const;
  [[nodiscard]] std::optional<InstanceBossKilledEvent> revealExitIfBossKilled(std::int64_t creatureId,
                                                                              std::int64_t floorId);
  void applyLoginSpawnIfInstanceGone(const std::string& actorId);
  // Rebuilds a saved instance in local play. Throws std::invalid_argument for
  // a class that is unknown or cannot be generated.
  const HeadlessGeneratedInstance& restoreInstanceMetadata(const std::string& classId, std::int64_t seed,
                                                           std::int64_t levelCount, std::int64_t cityFloorId,
                                                           std::int64_t cityX, std::int64_t cityY, bool bossKilled,
                                                           std::int64_t playersInside,
                                                           std::optional<double> timeoutRemainingSeconds);
  // Generates and registers the instance and makes it the focus; closed
  // events of instances it replaces go to `replaced`. Throws
  // std::invalid_argument for a class that is unknown or cannot be generated.
  WorldInstanceShard& _activateGeneratedInstance(std::int64_t cityFloorId, std::int64_t cityX, std::int64_t cityY,
                                                 const std::string& classId, std::int64_t levelCount, std::int64_t seed,
                                                 const InstanceActivation& options, std::vector<SimEvent>* replaced);
  [[nodiscard]] std::vector<SimEvent> _closeShard(const std::string& shardId);
  void _evictInstanceFloorRuntime(const std::vector<std::int64_t>& floorIds);
  [[nodiscard]] std::optional<InstanceCapacityChangedEvent> _refreshInstanceCapacity(
      bool force = false, WorldInstanceShard* shard = nullptr);
  void _revealPendingInstanceExit(WorldInstanceShard* shard = nullptr);
  // The boss of an instance engaged: the stair up from its floor is taken
  // away, so nobody leaves the fight the way they came, until it dies.
  // One event for each floor sealed, so clients that do not run the world
  // (online, co-op guests) hear of it.
  [[nodiscard]] std::vector<SimEvent> _sealEngagedBossFloors();
  [[nodiscard]] bool instanceBossFightStarted(const std::string& instanceId) const;
  [[nodiscard]] std::int64_t _playerCountOn(const WorldInstanceShard& shard) const;
  [[nodiscard]] std::vector<std::string> _instanceCompletionActorIds(const WorldInstanceShard& shard) const;
  [[nodiscard]] double completionCooldownRemaining(const std::string& classId) const;
  [[nodiscard]] bool isCompletionCooldownActive(const std::string& classId) const {
    return completionCooldownRemaining(classId) > 0;
  }
  [[nodiscard]] const HeadlessInstanceState* activeInstance() const;
  [[nodiscard]] WorldInstanceShard* _focusShard() const;
  [[nodiscard]] WorldInstanceShard* _shardForFloor(std::int64_t floorId) const;
  [[nodiscard]] WorldInstanceShard* _shardForActor(const std::string& actorId) const;
  [[nodiscard]] WorldInstanceShard* _shardForCityPad(const HeadlessActor& actor) const;
  [[nodiscard]] WorldInstanceShard* _shardForStaticEntry(const HeadlessActor& actor) const;
  [[nodiscard]] WorldInstanceShard* _shardForTravel(const HeadlessActor& actor) const;
  // Its opener, a member who joined, the opener's party, or someone inside.
  [[nodiscard]] bool _mayEnterShard(const HeadlessActor& actor, const WorldInstanceShard& shard) const;
  [[nodiscard]] std::optional<std::string> instanceEntryClassAt(std::int64_t floorId, std::int64_t x,
                                                                std::int64_t y) const;
  // Whether a floor other than the city has a stair into the class: such a
  // dungeon is entered there, so the city gets no portal pad for it.
  [[nodiscard]] bool hasStaticInstanceEntry(const std::string& classId) const;
  [[nodiscard]] std::optional<std::int64_t> lockedTeleportLevelAt(const HeadlessActor& actor, std::int64_t floorId,
                                                                  std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::vector<std::int64_t> _instanceFloorIds() const;

  // ---- Jumps across the world (world_jumps.cpp): the one relocation step,
  // stones, friend and party teleports, ships, respawn and home.
  using ArrivalProducer = std::function<std::vector<SimEvent>(std::int64_t floorId, std::int64_t x, std::int64_t y)>;
  [[nodiscard]] std::vector<SimEvent> _relocateActor(HeadlessActor& actor, std::int64_t floorId, std::int64_t x,
                                                     std::int64_t y, const ArrivalProducer& arrival = {});
  [[nodiscard]] std::vector<SimEvent> relocateActorTo(const std::string& actorId, std::int64_t floorId, std::int64_t x,
                                                      std::int64_t y);
  // An administrator's jump to exactly that tile; the command checked it.
  [[nodiscard]] std::vector<SimEvent> adminTeleportActor(const std::string& actorId, std::int64_t floorId,
                                                         std::int64_t x, std::int64_t y);
  // The actor's discovered stones, ascending; none for an unknown actor.
  [[nodiscard]] std::optional<TeleportStoneStateEvent> teleportStoneStateEvent(const std::string& actorId) const;
  // The target when free and standable, else the nearest free standable tile
  // within maxRing rings (rows, then columns): arrivals never share a tile.
  [[nodiscard]] std::optional<TileXY> freeLandingNear(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                                      const std::string& actorId, std::int64_t maxRing) const;
  [[nodiscard]] std::vector<SimEvent> applyActivateTeleportStone(const ActivateTeleportStoneIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applyWarpTeleportStone(const WarpTeleportStoneIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applyRequestTeleportStoneState(const RequestTeleportStoneStateIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applySailShip(const SailShipIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applyRespawn(const RespawnIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applyTeleportToRespawn(const TeleportToRespawnIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applyTeleportToFriend(const TeleportToFriendIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applyRespondFriendTeleport(const RespondFriendTeleportIntent& intent);
  [[nodiscard]] std::vector<SimEvent> applyTeleportToPartyMember(const TeleportToPartyMemberIntent& intent);
  [[nodiscard]] RespawnDestination homeOf(const HeadlessActor& actor) const;
  [[nodiscard]] const Land* landForFloor(std::int64_t floorId) const;
  [[nodiscard]] bool actorInCombat(const HeadlessActor& actor) const;
  [[nodiscard]] bool _actorEngagedWithMonsters(const HeadlessActor& actor) const;
  [[nodiscard]] bool monsterTargetsActor(const std::string& actorId) const;
  // Moves an actor that stands on an instance entry its level may not use
  // to the nearest plain tile (within three); only its pixel position
  // changes. True when it moved.
  bool _stepOffLockedTeleport(HeadlessActor& actor);

  // ---- Walkability and occupancy.
  [[nodiscard]] bool canWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                 const WalkQuery& query = {}) const;
  [[nodiscard]] bool canCornerCutTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                      bool allowStairs = true) const;
  [[nodiscard]] bool canMonsterWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y, bool crossesWards = false,
                                        std::optional<std::int64_t> exceptMonsterId = std::nullopt) const;
  [[nodiscard]] bool canMonsterCornerCutTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                             bool crossesWards = false) const;
  [[nodiscard]] bool canMonsterPathTile(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t goalX,
                                        std::int64_t goalY, bool crossesWards = false) const;
  [[nodiscard]] bool canNpcWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                    const std::string& npcId) const;
  [[nodiscard]] bool _isStaticWalkable(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool inBoundsTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] const ObstacleLayer* floorObstacles(std::int64_t floorId) const {
    return authority.obstaclesFor(floorId);
  }
  [[nodiscard]] bool isStairTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
    return authority.isStairTile(floorId, x, y);
  }
  [[nodiscard]] static std::string _tileKey(std::int64_t floorId, std::int64_t x, std::int64_t y) {
    return tileKeyText(floorId, x, y);
  }
  void ensureFloorMap(std::int64_t floorId, const CachedFloorMap& map, std::vector<LevelGate> levelGates = {});

  void _reconcileActorOccupancy(const std::string& actorId, ActorOccupancySync occasion);
  void syncActorOccupancy(const std::string& actorId) {
    _reconcileActorOccupancy(actorId, ActorOccupancySync::reconcile);
  }
  bool _trySyncActorOccupancy(const std::string& actorId);
  void upsertActorPose(const std::string& actorId, std::int64_t floorId, double x, double y);
  void _clearActorOccupancy(const std::string& actorId) { occupancy.release(actorId); }
  static void _clearActorStepContact(HeadlessActor& actor) { actor.clearStepContact(); }

  bool tryMoveMonsterToTile(std::int64_t entityId, std::int64_t x, std::int64_t y);
  bool trySyncMonsterOccupancy(std::int64_t entityId);
  // Moves a living monster to the nearest free tile it may stand on, without
  // displacing anyone: for a monster whose tile another body has taken.
  bool _stepMonsterAside(std::int64_t entityId);
  void _reconcileMonsterOccupancy(std::int64_t entityId);
  void _clearMonsterOccupancy(std::int64_t entityId);
  void syncLiveMonsterOccupants(const std::vector<MonsterTileClaim>& monsters);
  bool tryMoveNpcToTile(const std::string& npcId, std::int64_t x, std::int64_t y);
  bool trySyncNpcOccupancy(const std::string& npcId);
  void claimNpcOccupancy(std::int64_t floorId, const std::string& npcId, std::int64_t x, std::int64_t y);
  [[nodiscard]] std::vector<SimEvent> pushMonstersOffDoorTile(std::int64_t floorId, std::int64_t doorX,
                                                              std::int64_t doorY, std::int64_t refX, std::int64_t refY);

  // ---- Doors and signs.
  [[nodiscard]] std::vector<SimEvent> applyToggleDoor(const ToggleDoorIntent& intent);
  [[nodiscard]] std::optional<std::string> _doorPassRejection(const HeadlessActor& actor, std::int64_t floorId,
                                                              std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool _isDoorHeldByPlayer(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                         const std::string& moverId) const;
  [[nodiscard]] bool _isDoorTileOccupied(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::vector<SimEvent> _closeDoorsOnPlayerDeath(const HeadlessActor& actor);
  [[nodiscard]] std::vector<FloorDoorCell> doorsOnFloor(std::int64_t floorId) const {
    return authority.doorsOnFloor(floorId);
  }
  [[nodiscard]] std::int32_t doorGidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
    return authority.doorGidAt(floorId, x, y);
  }
  [[nodiscard]] std::vector<SimEvent> applyReadSign(const ReadSignIntent& intent);
  void setSigns(std::int64_t floorId, std::vector<MapSign> signs);

  // ---- Spell overlays and line of fire.
  void applyWalkBlockOverlay(std::int64_t x, std::int64_t y, std::int64_t floorId, std::int64_t radius, double seconds,
                             bool blocksProjectiles = false, bool rootsMonsters = false);
  void applyMagicWallOverlay(std::int64_t x, std::int64_t y, std::int64_t floorId, double seconds);
  void applyWildGrowthOverlay(std::int64_t x, std::int64_t y, std::int64_t floorId, std::int64_t radius,
                              double seconds);
  void applyThornsOverlay(std::int64_t x, std::int64_t y, std::int64_t damage, std::int64_t floorId,
                          const std::string& sourceActorId, double seconds);
  void tickSpellOverlays(double dt);
  [[nodiscard]] bool magicWallAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool isWildGrowthRootedAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool _blocksProjectileTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool projectileLineClear(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                         std::int64_t y1) const;
  [[nodiscard]] TileXY projectileImpactTile(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                            std::int64_t y1) const;
  [[nodiscard]] bool lineCrossesFootGap(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                        std::int64_t y1) const;
  // A clear projectile line that crosses no foot gap, in one walk of the line.
  [[nodiscard]] bool lineOpenToFoot(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                    std::int64_t y1) const;
  [[nodiscard]] bool isNonPvpTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool _inSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) const;

 private:
  [[nodiscard]] static std::vector<SimEvent> take(std::vector<SimEvent>& queue) {
    std::vector<SimEvent> out;
    out.swap(queue);
    return out;
  }
  [[nodiscard]] MoveRejectedEvent rejection(const HeadlessActor& actor, std::string reason) const;
  [[nodiscard]] std::optional<std::vector<SimEvent>> _rejectMoveStep(HeadlessActor& actor, std::int64_t tileX,
                                                                     std::int64_t tileY, std::vector<SimEvent>& carried,
                                                                     const MoveGridStep& step);
  [[nodiscard]] bool _canEnterTileWithFightStatus(const HeadlessActor& actor, std::int64_t fromFloor,
                                                  std::int64_t fromX, std::int64_t fromY, std::int64_t toFloor,
                                                  std::int64_t toX, std::int64_t toY) const;
  [[nodiscard]] bool _stairEntersNonPvp(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] std::vector<SimEvent> _noteGateWalked(HeadlessActor& actor, std::int64_t x, std::int64_t y);
  // A free tile for an arriving actor at or beside (x, y), or none.
  [[nodiscard]] std::optional<TileXY> freeArrivalTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                                      const std::string& actorId) const;

  std::unique_ptr<Random> _ownedRandom;
  std::unique_ptr<Random> _ownedLootRandom;
  std::unique_ptr<Random> _ownedWeatherRandom;
  std::unique_ptr<SystemClock> _ownedClock;
  std::unique_ptr<WorldPorts> _ownedPorts;
  Random* _random;
  Random* _lootRandom;
  Random* _weatherRandom;
  SeededRandom _npcWalkRandom{0x6E70635F77616C6BULL};
  const Clock* _clock;
  WorldPorts* _ports;
  WorldRates _worldRates;
  WeatherState _weather;
  DayNightCycle _dayNight;
};

}  // namespace quill::sim
