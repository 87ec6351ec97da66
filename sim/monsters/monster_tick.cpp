// The order of one monster step and the shared rules of it: the budget
// share, the timers, the hidden test and the snapshot of a monster.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "imports/creature_balance.h"
#include "sim/combat/attack_rules.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/monster_special_spells.h"
#include "sim/monsters/monster_taunts.h"
#include "sim/monsters/summon_authority.h"
#include "sim/monsters/zivuzoz_truce.h"

namespace quill::sim {
namespace {

// Matched against a monster's spriteId in ticksWhenFloorUnobserved, not against its creatureId.
constexpr std::int64_t kAlwaysTickingCreatureIds[] = {1213};
constexpr std::int64_t kMaxShare = 96;
constexpr std::int64_t kMinShare = 8;

// Countdowns never go below 0 and leave a value that is not a number alone.
void countDown(double& value, double dt) {
  if (std::isnan(value)) return;
  if (value > 0) value = value - dt <= 0 ? 0 : value - dt;
}

std::int64_t monsterTickSign(double v) {
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

TileXY spawnTile(const HeadlessMonsterSnapshot& m) {
  // Sixteen world units make one tile and the cast drops the fraction, so a spawn at 40.0 lies on
  // tile 2.
  return TileXY{static_cast<std::int64_t>(m.spawnWorldX / 16.0), static_cast<std::int64_t>(m.spawnWorldY / 16.0)};
}

void appendMovingSnapshot(MonsterTickContext& ctx, const HeadlessMonsterSnapshot& m, double fromX, double fromY) {
  ctx.events.emplace_back(MonsterAuthority::_snapshotFor(m, ctx.world.tickCount, MonsterAuthority::effectiveSpeed(m), 0,
                                                         0, fromX, fromY, true));
}

// Whether the grid names this monster on the tile it stands on.
bool holdsOwnTile(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& m) {
  const std::string* holder = world.occupancy.occupantAt(m.floorId, m.tileX(), m.tileY());
  if (holder == nullptr) return false;
  constexpr std::string_view kPrefix = "monster:";
  if (!holder->starts_with(kPrefix)) return false;
  std::int64_t id = 0;
  const char* first = holder->data() + kPrefix.size();
  const char* last = holder->data() + holder->size();
  // The whole rest of the text has to be the number: "monster:12x" stops at the x, leaves end
  // short of last and counts as not held.
  const auto [end, ec] = std::from_chars(first, last, id);
  return ec == std::errc() && end == last && id == m.entityId;
}

// A monster whose tile another body took from under it (an arrival, a
// restore, a claim made for someone else) stands there unclaimed: drawn
// inside that body and unseen by every walk test. At its next turn it
// claims its tile again when it is free, or steps aside to a free one.
void settleOnOwnTile(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m) {
  if (holdsOwnTile(ctx.world, m)) return;
  if (ctx.world.occupancy.occupantAt(m.floorId, m.tileX(), m.tileY()) == nullptr) {
    (void)ctx.world.trySyncMonsterOccupancy(m.entityId);
    return;
  }
  const double fromX = m.x, fromY = m.y;
  // When no step aside succeeds, the monster stays as it is and its next turn tries again. After a
  // success the queued chase steps no longer start from its tile, so they are dropped.
  if (!ctx.world._stepMonsterAside(m.entityId)) return;
  m.clearChaseStepQueue();
  appendMovingSnapshot(ctx, m, fromX, fromY);
}

// Runs the timers first, then takes at most one course: walk home, fight or roam. Each of them
// returns, so a monster with a target does not roam, and one too far from home does not roam while
// it waits for its next step.
void hostileTurn(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m) {
  const double dt = ctx.dt;
  const bool inTruce = ZivuzozTruce::tick(ctx.world, m, ctx.events, dt);
  // A held monster still recovers its attacks and steps, but roamIdleSeconds, the target switch
  // timer and noTargetSeconds stand still until it is released.
  if (inTruce || m.stunRemainingSeconds > 0 || m.freezeRemainingSeconds > 0) {
    countDown(m.attackCooldown, dt);
    countDown(m.rangedCooldown, dt);
    MonsterAuthority::_tickMonsterStepCooldown(m, dt);
    return;
  }
  countDown(m.attackCooldown, dt);
  countDown(m.rangedCooldown, dt);
  MonsterAuthority::_tickMonsterStepCooldown(m, dt);
  countDown(m.roamIdleSeconds, dt);
  if (m.targetSwitchIntervalSeconds && *m.targetSwitchIntervalSeconds > 0) {
    m.targetSwitchRemainingSeconds -= dt;
    if (m.targetSwitchRemainingSeconds <= 1e-9) m.targetSwitchRemainingSeconds = 0;
  }
  const TileXY tile{m.tileX(), m.tileY()};
  // Rooting stops the walk home and the roaming below, yet the target is still updated and the
  // flag is passed on to combat.
  const bool rooted = m.rootRemainingSeconds > 0 || ctx.world.isWildGrowthRootedAt(m.floorId, tile.x, tile.y);
  if (m.aiType == MonsterAiType::idle) return;

  MonsterAuthority::_updateTarget(ctx, m);
  if (!m.targetEntityId && !m.targetActorId) {
    m.noTargetSeconds += dt;
  } else {
    m.noTargetSeconds = 0;
  }
  const TileXY home = spawnTile(m);
  // With a roam limit of 1, a monster one tile from home goes on roaming, while one two tiles away
  // heads back once it has been without a target long enough.
  if (m.noTargetSeconds >= MonsterAuthority::kReturnHomeAfterSeconds &&
      MonsterAiPlanner::_cheb(tile, home) > MonsterAuthority::roamMaxDistanceTilesFor(m)) {
    if (rooted || m.stepCooldownSeconds > 0) return;
    const double fromX = m.x, fromY = m.y;
    const MonsterStepOutcome out = MonsterAuthority::_tryStepToward(ctx.world, m, home, ctx.budget, ctx.share);
    if (out.moved) {
      MonsterAuthority::_setStepCooldownAfterMove(m, tile, TileXY{m.tileX(), m.tileY()},
                                                  MonsterAuthority::effectiveSpeed(m));
      appendMovingSnapshot(ctx, m, fromX, fromY);
    }
    return;
  }
  if (m.targetEntityId || m.targetActorId) {
    MonsterAuthority::_applyCurrentTargetCombat(ctx, m, rooted);
    return;
  }
  if (rooted || m.stepCooldownSeconds > 0 || m.roamIdleSeconds > 0) return;
  const double fromX = m.x, fromY = m.y;
  if (const auto step = MonsterAuthority::_tryRoamStep(ctx.world, m, ctx.random)) {
    MonsterAuthority::_setStepCooldownAfterMove(m, tile, *step, MonsterAuthority::effectiveSpeed(m));
    // The idle time runs down alongside the step cooldown, so the step's own duration is added: a
    // 0.5 second step gives 3.5, which leaves 3 seconds of standing still.
    m.roamIdleSeconds = m.stepCooldownSeconds + 3;
    appendMovingSnapshot(ctx, m, fromX, fromY);
  } else {
    m.roamIdleSeconds = 3;
  }
}

void friendlyTurn(MonsterTickContext& ctx, HeadlessMonsterSnapshot& m) {
  const std::int64_t id = m.entityId;
  if (ctx.world.actorState(*m.disposition.ownerActorId) == nullptr) {
    // The orphan itself goes, whether or not the registry still names it:
    // a summon left behind by a lost binding would otherwise stay forever.
    ctx.world.unregisterMonster(id);
    ctx.events.emplace_back(EntityDespawnedEvent{id});
    return;
  }
  SummonLifecycleResult life = SummonAuthority::tickLifecycle(ctx.world, m, ctx.dt);
  for (SimEvent& e : life.events) ctx.events.push_back(std::move(e));
  // Also true when the summon was just brought back to its owner or could not be placed, so here
  // it means that the turn is over, not that the summon is gone.
  if (life.despawn) return;
  // Looked up again by id, because the lifecycle call can remove a monster from the world.
  HeadlessMonsterSnapshot* still = ctx.world.monster(id);
  if (still == nullptr || still->stunRemainingSeconds > 0 || still->freezeRemainingSeconds > 0) return;
  const bool rooted =
      still->rootRemainingSeconds > 0 || ctx.world.isWildGrowthRootedAt(still->floorId, still->tileX(), still->tileY());
  if (life.follow) {
    for (SimEvent& e : SummonAuthority::followOwner(ctx.world, *still, ctx.budget, ctx.share)) {
      ctx.events.push_back(std::move(e));
    }
  } else {
    MonsterAuthority::_applyCurrentTargetCombat(ctx, *still, rooted);
  }
}

}  // namespace

// Caps the path search of one turn. With 1000 left for 10 turns the even split of 100 is cut to
// 96; with 50 left it is 5 and is raised to 8. The raised value may exceed what remains, so the
// budget itself must still be watched. The branch for the last turn also keeps a turn count of 0
// out of the division.
std::int64_t pathShareFor(std::int64_t remaining, std::int64_t remainingTurns) noexcept {
  if (remaining < 1) return 0;
  if (remainingTurns <= 1) return std::min(remaining, kMaxShare);
  return std::clamp(remaining / remainingTurns, kMinShare, kMaxShare);
}

// Mixes floor and cell into one key. Unsigned arithmetic wraps, so negative cell numbers are valid
// input.
std::uint64_t MonsterActorIndex::cellKey(std::int64_t floorId, std::int64_t cx, std::int64_t cy) {
  std::uint64_t h = static_cast<std::uint64_t>(floorId) * 0x9E3779B97F4A7C15ULL;
  h ^= static_cast<std::uint64_t>(cx) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(cy) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
  return h;
}

// Rebuilds the index from scratch. Entries keep a raw actor pointer plus the tile and protection
// of this moment, so the index goes stale once actors move or leave. The ordinal records the table
// order, which near restores in its results.
void MonsterActorIndex::build(HeadlessDungeonState& world) {
  _byFloor.clear();
  _flat.clear();
  _byCell.clear();
  std::size_t ordinal = 0;
  world.actors.forEach([&](const std::string&, std::unique_ptr<HeadlessActor>& a) {
    _byFloor[a->floorId].push_back(Entry{a.get(), ordinal++, a->floorId, TileXY{a->tileX(), a->tileY()},
                                         NonPvpAuthority::isActorProtected(world, a.get())});
  });
  // Each floor's list is in table order, so every cell's list is too.
  for (const auto& [floorId, entries] : _byFloor) {
    std::int64_t x0 = floorDiv(entries.front().tile.x, kCell), x1 = x0;
    std::int64_t y0 = floorDiv(entries.front().tile.y, kCell), y1 = y0;
    for (const Entry& e : entries) {
      const std::int64_t cx = floorDiv(e.tile.x, kCell), cy = floorDiv(e.tile.y, kCell);
      x0 = std::min(x0, cx);
      x1 = std::max(x1, cx);
      y0 = std::min(y0, cy);
      y1 = std::max(y1, cy);
    }
    const std::int64_t width = x1 - x0 + 1, height = y1 - y0 + 1;
    // Floors spread too wide for a flat grid go to the hashed cells instead. Dividing the limit by
    // width avoids the product width * height, which could overflow for actors very far apart.
    if (width > kMaxFlatCells || height > kMaxFlatCells / width) {
      for (const Entry& e : entries) {
        _byCell[cellKey(floorId, floorDiv(e.tile.x, kCell), floorDiv(e.tile.y, kCell))].push_back(e);
      }
      continue;
    }
    FloorCells& f = _flat[floorId];
    f.cx0 = x0;
    f.cy0 = y0;
    f.width = width;
    f.height = height;
    f.cells.resize(static_cast<std::size_t>(width * height));
    for (const Entry& e : entries) {
      const std::int64_t cx = floorDiv(e.tile.x, kCell) - x0, cy = floorDiv(e.tile.y, kCell) - y0;
      // Cells lie row by row: in a grid 3 cells wide, column 2 of row 1 is slot 5. The lookup in
      // near must use the same formula.
      f.cells[static_cast<std::size_t>(cy * width + cx)].push_back(e);
    }
  }
}

// Collects the actors inside a square around the tile, edge included, in table order; at x 10 with
// radius 3 it spans x 7 to 13. Whatever the caller's vector held before is dropped.
void MonsterActorIndex::near(std::int64_t floorId, TileXY at, std::int64_t radius, std::vector<Entry>& out) const {
  out.clear();
  const std::int64_t cx0 = floorDiv(at.x - radius, kCell), cx1 = floorDiv(at.x + radius, kCell);
  const std::int64_t cy0 = floorDiv(at.y - radius, kCell), cy1 = floorDiv(at.y + radius, kCell);
  const auto take = [&](const std::vector<Entry>& cell) {
    for (const Entry& e : cell) {
      if (e.floorId != floorId) continue;
      if (std::max(std::llabs(e.tile.x - at.x), std::llabs(e.tile.y - at.y)) <= radius) out.push_back(e);
    }
  };
  if (const auto flat = _flat.find(floorId); flat != _flat.end()) {
    // The same cells in the same order as the hashed walk below; cells
    // outside the span hold nobody.
    // Every entry of a floor's cells stands on that floor, and a cell that
    // lies wholly inside the square needs no distance test.
    const FloorCells& f = flat->second;
    const std::int64_t x0 = std::max(cx0, f.cx0), x1 = std::min(cx1, f.cx0 + f.width - 1);
    const std::int64_t y0 = std::max(cy0, f.cy0), y1 = std::min(cy1, f.cy0 + f.height - 1);
    for (std::int64_t cy = y0; cy <= y1; ++cy) {
      // A cell spans kCell tiles from cy * kCell on. If kCell were 8, cell 2 would hold tiles 16
      // to 23, and a centre at 20 with radius 4 covers 16 to 24, hence the whole cell.
      const bool rowInside = cy * kCell >= at.y - radius && cy * kCell + kCell - 1 <= at.y + radius;
      for (std::int64_t cx = x0; cx <= x1; ++cx) {
        const std::vector<Entry>& cell = f.cells[static_cast<std::size_t>((cy - f.cy0) * f.width + (cx - f.cx0))];
        if (rowInside && cx * kCell >= at.x - radius && cx * kCell + kCell - 1 <= at.x + radius) {
          out.insert(out.end(), cell.begin(), cell.end());
        } else {
          take(cell);
        }
      }
    }
  } else {
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        // Cell keys may collide; take checks the floor and the distance.
        if (const auto it = _byCell.find(cellKey(floorId, cx, cy)); it != _byCell.end()) take(it->second);
      }
    }
  }
  // Each cell lists its actors in table order, so a query that one cell
  // answers needs no sort.
  const auto byOrdinal = [](const Entry& a, const Entry& b) { return a.ordinal < b.ordinal; };
  if (!std::is_sorted(out.begin(), out.end(), byOrdinal)) std::sort(out.begin(), out.end(), byOrdinal);
}

std::int64_t MonsterAuthority::acquireRadiusFor(const HeadlessMonsterSnapshot& m) {
  const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(m.creatureId);
  // The balance entry can only shrink the radius; a larger value is cut to kAcquireRadius.
  return e != nullptr && e->aggroRadius ? std::min(*e->aggroRadius, kAcquireRadius) : kAcquireRadius;
}

std::int64_t MonsterAuthority::roamMaxDistanceTilesFor(const HeadlessMonsterSnapshot& m) {
  if (ticksWhenFloorUnobserved(m)) return 16;
  // Keyed by spriteId, unlike the acquire radius, which reads the table by creatureId. Without an
  // entry or a radius in it the limit is 1 tile.
  const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(m.spriteId);
  return e != nullptr && e->roamRadius ? *e->roamRadius : 1;
}

bool MonsterAuthority::ticksWhenFloorUnobserved(const HeadlessMonsterSnapshot& m) {
  return std::find(std::begin(kAlwaysTickingCreatureIds), std::end(kAlwaysTickingCreatureIds), m.spriteId) !=
         std::end(kAlwaysTickingCreatureIds);
}

// Both slows can run at once and then multiply: speed 40 with two factors of 0.5 gives 10. A
// factor counts only while its timer runs.
double MonsterAuthority::effectiveSpeed(const HeadlessMonsterSnapshot& m) {
  double s = m.speed;
  if (m.slowRemainingSeconds > 0) s *= m.slowFactor;
  if (m.shardIceSlowRemainingSeconds > 0) s *= m.shardIceSlowFactor;
  return s;
}

// At speed 32 a straight step takes 16 / 32 = 0.5 seconds and a diagonal one about 0.94, as it is
// longer and walked at three quarters of the speed. A speed of 0 or less counts as 1, which avoids
// a division by zero. Call it before building the snapshot, or the event carries the old
// motionSequence.
void MonsterAuthority::_setStepCooldownAfterMove(HeadlessMonsterSnapshot& m, TileXY from, TileXY to, double speed) {
  ++m.motionSequence;
  m.stepFromX = static_cast<double>(from.x) * 16.0;
  m.stepFromY = static_cast<double>(from.y) * 16.0;
  const double s = speed > 0 ? speed : 1.0;
  m.stepCooldownSeconds = (from.x == to.x || from.y == to.y) ? 16.0 / s : std::sqrt(2.0) * 16.0 / (s * 0.75);
}

void MonsterAuthority::_tickMonsterStepCooldown(HeadlessMonsterSnapshot& m, double dt) {
  countDown(m.repathCooldown, dt);
  if (std::isnan(m.stepCooldownSeconds) || !(m.stepCooldownSeconds > 0)) return;
  m.stepCooldownSeconds -= dt;
  // Repeated subtraction may leave a minute positive rest; without this cut the monster would wait
  // one step longer.
  if (m.stepCooldownSeconds <= 1e-9) m.stepCooldownSeconds = 0;
  if (m.stepCooldownSeconds == 0) {
    m.stepFromX.reset();
    m.stepFromY.reset();
  }
}

void MonsterAuthority::_tickActorStepCooldowns(HeadlessDungeonState& world, double dt) {
  // The swing interval is not counted here: the buff step counts it once a
  // step, and counting it twice let every hero swing twice as fast.
  world.actors.forEach([dt](const std::string&, std::unique_ptr<HeadlessActor>& a) {
    if (a->stepContactSeconds > 0) {
      countDown(a->stepContactSeconds, dt);
      if (a->stepContactSeconds == 0) {
        a->stepFromX.reset();
        a->stepFromY.reset();
      }
    }
  });
}

EntitySnapshotEvent MonsterAuthority::_snapshotFor(const HeadlessMonsterSnapshot& m, std::int64_t tick, double speed,
                                                   std::int64_t faceX, std::int64_t faceY, std::optional<double> fromX,
                                                   std::optional<double> fromY, bool moving) {
  EntitySnapshotEvent e;
  e.entityId = m.entityId;
  e.floorId = m.floorId;
  e.worldX = m.x;
  e.worldY = m.y;
  e.hp = m.hp;
  e.maxHp = m.maxHp;
  e.alive = m.alive;
  e.spriteId = m.spriteId;
  e.name = m.name;
  e.disposition = m.disposition;
  e.fromX = fromX;
  e.fromY = fromY;
  // A moving monster faces along its displacement: going from x 32 to 48 gives 1. An axis without
  // a start, or a monster at rest, takes the face value passed in.
  e.dirX = moving && fromX ? monsterTickSign(m.x - *fromX) : faceX;
  e.dirY = moving && fromY ? monsterTickSign(m.y - *fromY) : faceY;
  e.speed = moving ? speed : 0;
  e.moving = moving;
  e.motionSequence = m.motionSequence;
  e.simulationTick = tick;
  return e;
}

// Runs one step for the monsters. The actor index comes first because the run list asks it which
// floors are observed; after the turns follow heals, ranged impacts and special spells, and the
// later events are appended behind those of the turns. The turns share the caller's budget, and
// stats may be null.
std::vector<SimEvent> MonsterAuthority::tick(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                             PathFrameBudget& budget, double dt, MonsterTickStats* stats) {
  std::vector<SimEvent> events;
  MonsterTickContext ctx{world, ports, budget, world.random(), dt, events, {}, {}, {}, 0, {}};
  ctx.actors.build(world);
  _tickActorStepCooldowns(world, dt);
  // Before any monster picks its target, so a taunt that ran out or lost its
  // taunter forces nobody this step.
  MonsterTaunts::tick(world, dt);

  std::vector<HeadlessMonsterSnapshot*> runList;
  world.monsters.forEach([&](std::int64_t, std::unique_ptr<HeadlessMonsterSnapshot>& slot) {
    HeadlessMonsterSnapshot& m = *slot;
    if (!m.alive) return;
    // Targets that are gone, dead or on another floor are cleared before the first turn, together
    // with the steps queued to reach them.
    if (m.targetActorId) {
      const HeadlessActor* a = world.actorState(*m.targetActorId);
      if (a == nullptr || a->hp < 1 || a->floorId != m.floorId) {
        m.targetActorId.reset();
        m.clearChaseStepQueue();
      }
    }
    const bool observed = ctx.actors.floorObserved(m.floorId);
    const bool friendly = m.isFriendly();
    // A hostile monster that ticks on an unobserved floor gets a turn but is not listed in
    // monstersByFloor.
    if (observed || friendly) ctx.monstersByFloor[m.floorId].push_back(&m);
    if (friendly) ctx.summonsByFloor[m.floorId].push_back(&m);
    if (friendly || observed || ticksWhenFloorUnobserved(m)) runList.push_back(&m);
  });

  // Entity ids of the run list: a turn may remove other monsters.
  std::vector<std::int64_t> ids;
  ids.reserve(runList.size());
  for (const HeadlessMonsterSnapshot* m : runList) ids.push_back(m->entityId);
  const std::size_t n = ids.size();
  // The starting place moves with tickCount, so the first claim on the path budget is passed
  // around: with 3 monsters at tickCount 7 the order is 1, 2, 0.
  const std::size_t start =
      n == 0 ? 0 : static_cast<std::size_t>(positiveMod(world.tickCount, static_cast<std::int64_t>(n)));
  const std::int64_t before = budget.remaining;
  for (std::size_t k = 0; k < n; ++k) {
    HeadlessMonsterSnapshot* m = world.monster(ids[(start + k) % n]);
    if (m == nullptr || !m->alive) continue;
    // n - k counts this turn and those still to come. Recomputing the share each time lets budget
    // that earlier turns left unused reach later ones.
    ctx.share = pathShareFor(budget.remaining, static_cast<std::int64_t>(n - k));
    if (stats != nullptr) {
      ++stats->turns;
      if (ctx.share == 0) {
        ++stats->starvedTurns;
        stats->starvedEntityIds.push_back(m->entityId);
      }
    }
    settleOnOwnTile(ctx, *m);
    if (m->isFriendly()) {
      friendlyTurn(ctx, *m);
    } else {
      hostileTurn(ctx, *m);
    }
  }
  if (stats != nullptr) stats->expansions += before - budget.remaining;

  _runHealPass(ctx);
  for (SimEvent& e : _resolvePendingRangedImpacts(world, ports, dt)) events.push_back(std::move(e));
  std::unordered_set<std::int64_t> observed;
  for (const auto& [floorId, _] : ctx.actors.byFloor()) observed.insert(floorId);
  for (SimEvent& e : MonsterSpecialSpellAuthority::tick(world, ports, observed, world.random(), dt)) {
    events.push_back(std::move(e));
  }
  return events;
}

}  // namespace quill::sim
