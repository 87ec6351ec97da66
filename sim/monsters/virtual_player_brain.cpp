// Each bot's step: one ordinary intent (a weapon attack or a one-tile step)
// chosen from the world as it stands. Bots act only through intents, so
// every rule that checks a player's intent checks a bot's too.
#include <algorithm>

#include "sim/monsters/monster_ai_planner.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

TileXY tileOf(const HeadlessActor& a) { return TileXY{a.tileX(), a.tileY()}; }

bool midStep(const HeadlessDungeonState& world, const HeadlessActor& a) {
  return world.elapsedSeconds + kMoveLatencyToleranceSeconds < a.moveReadyAtSeconds;
}

std::optional<TileXY> chaseStep(HeadlessDungeonState& world, const HeadlessActor& bot, const HeadlessActor& target,
                                bool lineClear, PathFrameBudget& budget, std::int64_t share) {
  const std::int64_t floorId = bot.floorId;
  const TileXY from = tileOf(bot), goal = tileOf(target);
  const std::string self = bot.id;
  const auto canStep = [&](std::int64_t x, std::int64_t y) {
    return world.inBoundsTile(floorId, x, y) && world.canWalkTile(floorId, x, y, WalkQuery{.exceptActorId = self});
  };
  const auto goalPassable = [&](std::int64_t x, std::int64_t y) { return (x == goal.x && y == goal.y) || canStep(x, y); };
  const auto inBounds = [&](std::int64_t x, std::int64_t y) { return world.inBoundsTile(floorId, x, y); };
  const std::int64_t cap = std::clamp<std::int64_t>(share, 1, 192);
  const auto fallback = [&]() -> PathResult {
    if (!world.authority.regionsMayConnect(floorId, from.x, from.y, goal.x, goal.y)) return {};
    return findPathResult(goalPassable, 2, 3, &budget, inBounds, cap, from.x, from.y, goal.x, goal.y, {.limit = 120});
  };
  const PathResult r = MonsterAiPlanner::planChasePath(canStep, lineClear, from, fallback, goal, cap, &budget);
  if (r.status == PathStatus::found && !r.path.empty() && canStep(r.path.front().x, r.path.front().y)) {
    return r.path.front();
  }
  return MonsterAiPlanner::pickChaseStep(canStep, from, goal);
}

std::optional<SimIntent> moveTowardBand(HeadlessDungeonState& world, const HeadlessActor& bot,
                                        const HeadlessActor& target, std::int64_t d,
                                        const VirtualPlayerClassProfile& profile, bool lineClear,
                                        PathFrameBudget& budget, std::int64_t share) {
  std::optional<TileXY> step;
  if (profile.ranged && d < profile.minRangeTiles) {
    const std::int64_t floorId = bot.floorId;
    const std::string self = bot.id;
    const auto canStep = [&](std::int64_t x, std::int64_t y) {
      return world.inBoundsTile(floorId, x, y) && world.canWalkTile(floorId, x, y, WalkQuery{.exceptActorId = self});
    };
    step = MonsterAiPlanner::pickFleeStep(canStep, tileOf(bot), tileOf(target), nullptr, &budget);
  } else {
    step = chaseStep(world, bot, target, lineClear, budget, share);
  }
  if (!step) return std::nullopt;
  return SimIntent(MoveStartIntent{bot.id, bot.floorId, bot.tileX(), bot.tileY(), step->x - bot.tileX(),
                                   step->y - bot.tileY(), 0, 0});
}

}  // namespace

bool VirtualPlayerBrain::_isValidTarget(const HeadlessDungeonState& world, const HeadlessActor& bot,
                                        const HeadlessActor* c) {
  if (c == nullptr || c == &bot || c->id == bot.id || c->hp <= 0 || !c->ready || c->floorId != bot.floorId) {
    return false;
  }
  if (!bot.pvpEnabled) return false;
  return !MonsterAuthority::isActorProtected(world, bot) && !MonsterAuthority::isActorProtected(world, *c);
}

const HeadlessActor* VirtualPlayerBrain::_acquireTarget(const HeadlessDungeonState& world, const HeadlessActor& bot) {
  const auto nearestOf = [&](const std::vector<std::string>& ids) -> const HeadlessActor* {
    const HeadlessActor* best = nullptr;
    std::int64_t bestD = 0;
    for (const std::string& id : ids) {
      if (id == bot.id) continue;
      const HeadlessActor* a = world.actorState(id);
      if (!_isValidTarget(world, bot, a)) continue;
      const std::int64_t d = MonsterAiPlanner::_cheb(tileOf(bot), tileOf(*a));
      if (best == nullptr || d < bestD) {
        best = a;
        bestD = d;
      }
    }
    return best;
  };
  if (const HeadlessActor* peer = nearestOf(world.virtualPlayerIds.keys())) return peer;
  std::optional<std::string> designated;
  if (const std::string* o = world.virtualPlayerOpponents.get(bot.id)) designated = *o;
  if (!designated) designated = bot.targetActorId;
  if (designated) {
    const HeadlessActor* a = world.actorState(*designated);
    if (_isValidTarget(world, bot, a)) return a;
  }
  return nearestOf(world.actors.keys());
}

std::int64_t VirtualPlayerBrain::_nearbyHostileMonsterCount(const HeadlessDungeonState& world, const HeadlessActor& bot) {
  std::int64_t n = 0;
  world.monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (!m->alive || m->hp <= 0 || m->floorId != bot.floorId) return;
    if (MonsterAiPlanner::_cheb(TileXY{m->tileX(), m->tileY()}, tileOf(bot)) <= 12) ++n;
  });
  return n;
}

std::optional<SimIntent> VirtualPlayerBrain::decide(HeadlessActor& bot, PathFrameBudget& budget, std::int64_t share,
                                                    HeadlessDungeonState& world) {
  if (bot.hp <= 0 || !bot.ready || bot.freezeSeconds > 0 || bot.stunSeconds > 0) return std::nullopt;
  const bool stepping = midStep(world, bot);
  const VirtualPlayerClassProfile profile =
      VirtualPlayerClassProfile::forClass(hunterClassFromId(bot.hunterClassId));
  const HeadlessActor* target = _acquireTarget(world, bot);
  if (target == nullptr) return std::nullopt;
  const std::int64_t d = MonsterAiPlanner::_cheb(tileOf(bot), tileOf(*target));
  const bool lineClear =
      world.projectileLineClear(bot.floorId, bot.tileX(), bot.tileY(), target->tileX(), target->tileY());
  // Spells wait for the cast gate of the spell rules; a bot fights with its
  // weapon and its feet until then.
  if (!profile.ranged && d <= 1 && !(bot.meleeSwingSeconds > 0)) {
    return SimIntent(AttackActorIntent{bot.id, target->id, "melee", std::nullopt, "physical", 0, std::nullopt});
  }
  if (stepping) return std::nullopt;
  return moveTowardBand(world, bot, *target, d, profile, lineClear, budget, share);
}

std::vector<SimIntent> VirtualPlayerAuthority::decideAll(HeadlessDungeonState& world, PathFrameBudget& budget) {
  const std::vector<std::string> ids = world.virtualPlayerIds.keys();
  std::vector<SimIntent> first, second;
  const std::size_t n = ids.size();
  // The order turns by one every step, so the bots late in the list get
  // their share of the path budget on other steps.
  const std::size_t start = n == 0 ? 0 : static_cast<std::size_t>(positiveMod(world.tickCount, static_cast<std::int64_t>(n)));
  for (std::size_t k = 0; k < n; ++k) {
    const std::string& id = ids[(start + k) % n];
    HeadlessActor* bot = world.actorState(id);
    if (bot == nullptr) {
      world.unregisterVirtualPlayer(id);
      continue;
    }
    const std::int64_t share = pathShareFor(budget.remaining, static_cast<std::int64_t>(n - k));
    auto intent = VirtualPlayerBrain::decide(*bot, budget, share, world);
    if (!intent) continue;
    (intent->is<MoveStartIntent>() ? second : first).push_back(std::move(*intent));
  }
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace quill::sim
