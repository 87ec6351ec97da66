#pragma once
// One fixed step of every monster of a world: which monsters take a turn,
// in which order and with which share of the step's path budget, and each
// monster's turn (targeting, stepping, melee and ranged attacks, summons),
// then the heal pass, the ranged impacts that arrive and the special spells.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sim/map/grid_path_search.h"
#include "sim/monsters/monster_ai_planner.h"
#include "sim/monsters/monster_combat_ports.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

// The actors of the step, by floor and by 8-tile cell, so a monster looks
// only at the actors near it. Ordinals keep the actor table order, which
// decides ties.
class MonsterActorIndex {
 public:
  struct Entry {
    HeadlessActor* actor;
    std::size_t ordinal;
    // The actor's floor and tile when the index was built: nothing in the
    // monster tick moves an actor, and reading them here keeps a query from
    // touching every actor record of a crowded cell.
    std::int64_t floorId = 0;
    TileXY tile;
    // Whether the actor stands on peaceful ground, read once at build for
    // the same reason: every monster near a crowd asks it of each actor.
    bool protectedGround = false;
  };
  void build(HeadlessDungeonState& world);
  // Actors of the floor within `radius` tiles (Chebyshev) of the tile, in actor table order.
  void near(std::int64_t floorId, TileXY at, std::int64_t radius, std::vector<Entry>& out) const;
  [[nodiscard]] bool floorObserved(std::int64_t floorId) const { return _byFloor.contains(floorId); }
  [[nodiscard]] const std::unordered_map<std::int64_t, std::vector<Entry>>& byFloor() const { return _byFloor; }

 private:
  // Small cells keep the common adjacency query (radius 1) to a few actors
  // in a crowd; the acquire radius then spans more, still cheap, cells.
  static constexpr std::int64_t kCell = 8;
  // A floor's cells as one row-major array over the span its actors cover,
  // so a query walks neighbouring cells without hashing. A span wider than
  // this many cells (an actor far off the map) keeps the cells hashed.
  static constexpr std::int64_t kMaxFlatCells = 1 << 16;
  struct FloorCells {
    std::int64_t cx0 = 0, cy0 = 0, width = 0, height = 0;
    std::vector<std::vector<Entry>> cells;
  };
  [[nodiscard]] static std::uint64_t cellKey(std::int64_t floorId, std::int64_t cx, std::int64_t cy);
  std::unordered_map<std::int64_t, std::vector<Entry>> _byFloor;
  std::unordered_map<std::int64_t, FloorCells> _flat;
  std::unordered_map<std::uint64_t, std::vector<Entry>> _byCell;
};

struct MonsterStepOutcome {
  bool aborted = false;
  bool moved = false;
  bool repath = false;
};

// Counters a benchmark or a test may read after a tick.
struct MonsterTickStats {
  std::int64_t turns = 0;
  std::int64_t starvedTurns = 0;  // turns whose share was 0
  std::int64_t expansions = 0;
  std::vector<std::int64_t> starvedEntityIds;
};

struct MonsterTickContext {
  HeadlessDungeonState& world;
  MonsterCombatPorts& ports;
  PathFrameBudget& budget;
  Random& random;
  double dt;
  std::vector<SimEvent>& events;
  MonsterActorIndex actors;
  std::unordered_map<std::int64_t, std::vector<HeadlessMonsterSnapshot*>> monstersByFloor;
  // The player summons among them: the only monsters targeting looks for,
  // so a turn never walks every monster of its floor.
  std::unordered_map<std::int64_t, std::vector<HeadlessMonsterSnapshot*>> summonsByFloor;
  std::int64_t share = 0;
  // The actors a targeting query found, kept from turn to turn so thousands
  // of turns a step do not each grow a list of their own.
  std::vector<MonsterActorIndex::Entry> nearActors;
  // The candidates of a random switch or a new pick, kept the same way.
  std::vector<HeadlessActor*> pickPool;
};

// The share of the path budget for the next of `remainingTurns` turns: all
// that is left for the last one, else an even part, never below 8 nor above
// 96; nothing once the budget is spent.
[[nodiscard]] std::int64_t pathShareFor(std::int64_t remaining, std::int64_t remainingTurns) noexcept;

class MonsterAuthority {
 public:
  static constexpr std::int64_t kServerPathBudget = 384;
  static constexpr std::int64_t kAcquireRadius = 12;
  // The monster's own reach for a new target: its creature's aggro radius
  // (a shy creature of a first hunting ground notices a hero only close by,
  // so a newcomer meets one or two at a time), never above kAcquireRadius.
  [[nodiscard]] static std::int64_t acquireRadiusFor(const HeadlessMonsterSnapshot& m);
  static constexpr std::int64_t kKeepRadius = 28;
  static constexpr double kReturnHomeAfterSeconds = 30;
  static constexpr double kRepathSeconds = 0.5;
  static constexpr double kMeleeCooldownSeconds = 3;

  // One step of every monster. The turns start at a place that moves on by
  // one every step, so a monster late in the order is not always the one
  // left without path budget.
  [[nodiscard]] static std::vector<SimEvent> tick(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                                  PathFrameBudget& budget, double dt,
                                                  MonsterTickStats* stats = nullptr);

  [[nodiscard]] static std::int64_t roamMaxDistanceTilesFor(const HeadlessMonsterSnapshot& monster);
  [[nodiscard]] static bool ticksWhenFloorUnobserved(const HeadlessMonsterSnapshot& monster);
  // In the header: targeting asks it of every actor near every monster.
  [[nodiscard]] static bool hiddenFromMonsters(const HeadlessActor& actor, std::int64_t tileDistance) {
    return actor.invisible || actor.connectionLost || actor.nightDashSeconds > 0 ||
           (actor.stalk && tileDistance >= 2);
  }
  [[nodiscard]] static double effectiveSpeed(const HeadlessMonsterSnapshot& monster);
  static void _setStepCooldownAfterMove(HeadlessMonsterSnapshot& monster, TileXY from, TileXY to, double speed);
  static void _tickMonsterStepCooldown(HeadlessMonsterSnapshot& monster, double dt);
  static void _tickActorStepCooldowns(HeadlessDungeonState& world, double dt);
  [[nodiscard]] static EntitySnapshotEvent _snapshotFor(const HeadlessMonsterSnapshot& monster,
                                                        std::int64_t simulationTick, double speed,
                                                        std::int64_t faceX = 0, std::int64_t faceY = 0,
                                                        std::optional<double> fromX = std::nullopt,
                                                        std::optional<double> fromY = std::nullopt,
                                                        bool moving = false);

  // ---- Targeting.
  static void _updateTarget(MonsterTickContext& ctx, HeadlessMonsterSnapshot& monster);
  [[nodiscard]] static bool _canAttackNow(const HeadlessMonsterSnapshot& monster, const HeadlessActor& actor);
  [[nodiscard]] static bool _canStrikeActorNow(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& monster,
                                               const HeadlessActor& actor);
  [[nodiscard]] static bool _openChaseLine(const HeadlessDungeonState& world, std::int64_t floorId, TileXY from,
                                           TileXY to);

  // ---- Stepping.
  [[nodiscard]] static MonsterStepOutcome _tryStepToward(HeadlessDungeonState& world, HeadlessMonsterSnapshot& monster,
                                                         TileXY goal, PathFrameBudget& budget, std::int64_t share);
  [[nodiscard]] static PathResult _chasePathTo(const HeadlessDungeonState& world, std::int64_t floorId, TileXY from,
                                               TileXY goal, bool crossesWards, std::int64_t share,
                                               PathFrameBudget& budget);
  [[nodiscard]] static std::optional<TileXY> _tryRoamStep(HeadlessDungeonState& world,
                                                          HeadlessMonsterSnapshot& monster, Random& random);

  // ---- Fighting.
  static void _applyCurrentTargetCombat(MonsterTickContext& ctx, HeadlessMonsterSnapshot& monster, bool rooted);
  [[nodiscard]] static std::vector<SimEvent> _resolvePendingRangedImpacts(HeadlessDungeonState& world,
                                                                          MonsterCombatPorts& ports, double dt);
  [[nodiscard]] static std::int64_t _monsterRangedDamage(const HeadlessMonsterSnapshot& monster,
                                                         const MonsterRangedAttack& attack, Random& random);
  [[nodiscard]] static std::int64_t _rangedAttackRangeTiles(const MonsterRangedAttack& attack);
  [[nodiscard]] static std::int64_t _coneRangeTiles(const MonsterRangedAttack& attack);
  [[nodiscard]] static std::string _elementForMonsterSpell(std::int64_t spellId);

  // ---- Healing.
  static void _runHealPass(MonsterTickContext& ctx);
};

}  // namespace quill::sim
