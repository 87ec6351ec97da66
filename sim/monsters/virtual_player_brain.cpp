// Each bot's step: one ordinary intent (a spell cast, a weapon attack or a
// one-tile step) chosen from the world as it stands. Bots act only through
// intents, so every rule that checks a player's intent checks a bot's too;
// the brain itself changes nothing.
#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/combat/attack_rules.h"
#include "sim/monsters/monster_ai_planner.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/party/arena_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/spells/ground_zones.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/self_buffs.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kLightHealing = 9001;
constexpr std::int64_t kDeathAreaBall = 9024;
constexpr std::int64_t kCapturedSummon = 9059;
constexpr std::int64_t kShurikenThrow = 9046;
constexpr std::int64_t kBloodAura = 9045;
// Compared with a strict less-than in decide, so a bot with 34 of 100 hit points tries to heal and
// one with exactly 35 does not.
constexpr double kHealBelowFraction = 0.35;
// Effects kept up are cast again this close to running out, so they never lapse.
constexpr double kRefreshSeconds = 1.5;
// Splits two choices in decide: at two or more monsters nearby a necromancer tries its area spell,
// and below two a summoner class tries to keep its summon up.
constexpr std::int64_t kCrowdedMonsterCount = 2;

// The arena floor's fighting ground, tiles inclusive.
constexpr std::int64_t kArenaFloorId = 103;
// Both ends count, so the ground is 32 tiles wide and 23 tall.
constexpr std::int64_t kArenaMinX = 77, kArenaMaxX = 108, kArenaMinY = 87, kArenaMaxY = 109;

bool inArenaRect(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return floorId == kArenaFloorId && x >= kArenaMinX && x <= kArenaMaxX && y >= kArenaMinY && y <= kArenaMaxY;
}

TileXY tileOf(const HeadlessActor& a) {
  return TileXY{a.tileX(), a.tileY()};
}

// True while more than the latency tolerance is left before the actor may move again. A bot may
// therefore ask for its next step slightly early, and decide asks for no movement while this
// holds.
bool midStep(const HeadlessDungeonState& world, const HeadlessActor& a) {
  return world.elapsedSeconds + kMoveLatencyToleranceSeconds < a.moveReadyAtSeconds;
}

// A bot with a match of its own is held inside the arena's fighting ground.
bool hasArenaMatch(const HeadlessDungeonState& world, const HeadlessActor& bot) {
  return world.ports().inArenaMatch(world, bot.id);
}

// Whether a self buff is still running, so casting it again would waste it
// (or switch it off).
bool buffRunning(const HeadlessActor& a, std::int64_t spellId) {
  switch (spellId) {
    case 9032:
      return a.nightDashSeconds > 0;
    case 9039:
      return a.challengeActive;
    case kBloodAura:
      return a.bloodAuraSeconds > kRefreshSeconds;
    default:
      return selfBuffFlagUp(a, spellId);
  }
}

// firstReadyBuff uses this to pick the buffs worth casting ahead of an attack spell; the remaining
// buffs wait until no attack spell can be cast.
bool amplifiesDamage(std::int64_t spellId) {
  return spellId == 9033 || spellId == 9054 || spellId == 9042;
}

// Spells whose stun or freeze would be wasted on a target that is already held.
bool holdsTarget(std::int64_t spellId) {
  return spellId == 9009 || spellId == 9012 || spellId == 9013 || spellId == 9048 || spellId == 9050;
}

// Classes without a wave get nullopt, which makes decide pass over the wave step altogether.
std::optional<std::int64_t> classWave(HunterClass c) {
  switch (c) {
    case HunterClass::fireMage:
      return 9030;
    case HunterClass::iceMage:
      return 9028;
    case HunterClass::deathMage:
      return 9026;
    case HunterClass::energyMage:
      return 9029;
    default:
      return std::nullopt;
  }
}

// What one bot's decision reads, gathered once.
struct BotTurn {
  HeadlessDungeonState& world;
  HeadlessActor& bot;
  VirtualPlayerSpellCheck* spells;
  PathFrameBudget& budget;
  // Upper bound on this bot's path search for the step, which chaseStep clamps again before use.
  std::int64_t share;
  const VirtualPlayerClassProfile& profile;
  HunterClass cls;
  bool stepping;
  bool inArena;
  // The target, the distance d (in tiles, the larger of the two axis differences) and lineClear
  // are set by decide only after a target is found. Code that runs earlier, such as
  // keepStalkerBuffs and roamArena, must not read them.
  const HeadlessActor* target = nullptr;
  std::int64_t d = 0;
  bool lineClear = false;
};

// Aimed at an actor, the cast names it and its tile as the centre.
CastSpellIntent castAt(const HeadlessActor& bot, std::int64_t spellId, const HeadlessActor* at,
                       bool withCentre = true) {
  CastSpellIntent c;
  c.actorId = bot.id;
  c.spellId = spellId;
  if (at != nullptr) {
    c.targetActorId = at->id;
    if (withCentre) {
      c.centerTileX = at->tileX();
      c.centerTileY = at->tileY();
    }
  }
  return c;
}

// Without a spell check nothing is ever ready, so such a bot is left with weapon attacks and
// movement.
bool ready(BotTurn& t, std::int64_t spellId) {
  return t.spells != nullptr && t.spells->castReady(t.world, t.bot, spellId);
}

std::optional<SimIntent> castIfReady(BotTurn& t, std::int64_t spellId, const HeadlessActor* at) {
  if (!ready(t, spellId)) return std::nullopt;
  return SimIntent(castAt(t.bot, spellId, at));
}

// Tests range and readiness but not the line of fire; callers check lineClear first. It needs the
// target and d to be set.
std::optional<SimIntent> castWithinRange(BotTurn& t, std::int64_t spellId) {
  if (VirtualPlayerSpellPriority::castRangeTiles(spellId) < t.d) return std::nullopt;
  return castIfReady(t, spellId, t.target);
}

// The order of the list is the priority: the first spell that is neither running nor unready is
// cast, and the rest wait for later steps.
std::optional<SimIntent> firstReadyBuff(BotTurn& t, const std::vector<std::int64_t>& spellIds, bool damageAmpOnly) {
  for (const std::int64_t s : spellIds) {
    if (damageAmpOnly && !amplifiesDamage(s)) continue;
    if (buffRunning(t.bot, s)) continue;
    if (auto cast = castIfReady(t, s, nullptr)) return cast;
  }
  return std::nullopt;
}

// Casts without a target, so decide may call it for a match bot before any opponent has been
// found.
std::optional<SimIntent> keepStalkerBuffs(BotTurn& t) {
  static const std::vector<std::int64_t> kStalkerBuffs{9032, 9033, 9054};
  return firstReadyBuff(t, kStalkerBuffs, false);
}

// Works in two modes. With lockOnly it ranks spells by the control they put on the target and
// drops those that give none; otherwise it ranks them by damagePriority. Range and readiness are
// tested before a score can win.
std::optional<SimIntent> bestReadyOffensive(BotTurn& t, bool lockOnly, bool skipCrowdControl) {
  // Every offensive spell needs the line to its target.
  if (t.spells == nullptr || !t.lineClear) return std::nullopt;
  const bool burning = t.target->burningSeconds > 0;
  std::optional<std::int64_t> best;
  // Starts below zero so that the first spell that passes the tests is accepted even with the
  // lowest score.
  std::int64_t bestScore = -1;
  for (const std::int64_t s : t.profile.offensiveSpellIds) {
    std::int64_t score = VirtualPlayerSpellPriority::lockScore(t.spells->crowdControl(s, burning));
    if (lockOnly && score < 1) continue;
    if (skipCrowdControl && holdsTarget(s)) continue;
    const bool gapCloser = VirtualPlayerSpellPriority::isGapCloser(s);
    // Spells that close a gap are pointless next to the target, so at distance 1 or less they are
    // left out in both modes.
    if (gapCloser && t.d <= 1) continue;
    if (VirtualPlayerSpellPriority::castRangeTiles(s) < t.d) continue;
    if (!ready(t, s)) continue;
    // From a distance a gap closer gains 40 points. Spell 9049, for example, rises from 8 to 48
    // and ties with 9009.
    if (!lockOnly) score = VirtualPlayerSpellPriority::damagePriority(s, burning) + (gapCloser && t.d > 1 ? 40 : 0);
    // Strictly greater, so on a tie the spell listed earlier in the class profile is kept.
    if (score > bestScore) {
      best = s;
      bestScore = score;
    }
  }
  if (!best) return std::nullopt;
  return SimIntent(castAt(t.bot, *best, t.target));
}

// Zones are looked up by the bot's id. A new cast is wanted when there is no zone, when it belongs
// to another spell, when 1.5 seconds or less remain, or when the target has left its radius.
bool groundFieldNeedsRefresh(const BotTurn& t, std::int64_t spellId) {
  const ScorchingEarthZone* zone = t.world.spells.scorchingEarthZones.get(t.bot.id);
  if (zone == nullptr || zone->spellId != spellId || zone->remainingSeconds <= kRefreshSeconds) return true;
  return !ScorchingEarth::inChebRadius(zone->centerTileX, zone->centerTileY, t.target->floorId, t.target->tileX(),
                                       t.target->tileY(), zone->floorId, zone->radiusTiles);
}

std::optional<SimIntent> keepDots(BotTurn& t) {
  for (const std::int64_t s : t.profile.dotSpellIds) {
    std::optional<SimIntent> cast;
    // The aura is centred on the bot itself, so it is cast without a target and needs neither
    // range nor a clear line. The other spells in this list need both.
    if (s == kBloodAura) {
      if (t.bot.bloodAuraSeconds <= kRefreshSeconds) cast = castIfReady(t, s, nullptr);
    } else if (t.lineClear && VirtualPlayerSpellPriority::castRangeTiles(s) >= t.d && groundFieldNeedsRefresh(t, s)) {
      cast = castIfReady(t, s, t.target);
    }
    if (cast) return cast;
  }
  return std::nullopt;
}

std::optional<SimIntent> keepSummonUp(BotTurn& t) {
  // Any summon registered for this bot blocks the cast, so a second one is not asked for while the
  // first is still on record.
  if (t.world.summonRegistry.entityFor(t.bot.id)) return std::nullopt;
  return castIfReady(t, kCapturedSummon, nullptr);
}

std::optional<SimIntent> weaponAttack(BotTurn& t) {
  // The "melee" passed in is only a request; the resolver returns the kind that really applies,
  // and that kind decides the reach and goes into the intent.
  const std::string kind = AttackIntentResolver::authoritativeAttackKind(t.bot.id, "melee", &t.world);
  // Gives up when the target is beyond the weapon's reach or the last swing has not finished, so
  // the caller can go on to its next choice.
  if (AttackRules::weaponReachTiles(kind) < t.d || t.bot.meleeSwingSeconds > 0) return std::nullopt;
  return SimIntent(AttackActorIntent{t.bot.id, t.target->id, kind, std::nullopt, "physical", 0, std::nullopt});
}

bool rangedWeapon(const BotTurn& t) {
  return !AttackRules::isMeleeKind(AttackIntentResolver::authoritativeAttackKind(t.bot.id, "melee", &t.world));
}

// The intent carries the bot's present tile and an offset, not the destination: from (80, 90) to
// (81, 90) the offset is (1, 0).
SimIntent stepIntent(const HeadlessActor& bot, TileXY to) {
  return SimIntent(
      MoveStartIntent{bot.id, bot.floorId, bot.tileX(), bot.tileY(), to.x - bot.tileX(), to.y - bot.tileY(), 0, 0});
}

// Returns the next tile on the way to the target. The planner is tried first, with a full path
// search as its fallback; if no usable path comes back, pickChaseStep chooses a single step
// instead.
std::optional<TileXY> chaseStep(BotTurn& t, const auto& canStep) {
  HeadlessDungeonState& world = t.world;
  const std::int64_t floorId = t.bot.floorId;
  const TileXY from = tileOf(t.bot), goal = tileOf(*t.target);
  const bool arena = t.inArena;
  // The target stands on the goal tile, so a plain walk test could refuse it and no path would
  // ever arrive. The search therefore accepts that one tile whatever canStep says.
  const auto goalPassable = [&](std::int64_t x, std::int64_t y) {
    return (x == goal.x && y == goal.y) || canStep(x, y);
  };
  const auto inBounds = [&](std::int64_t x, std::int64_t y) {
    return arena ? inArenaRect(floorId, x, y) : world.inBoundsTile(floorId, x, y);
  };
  // Keeps the share between 1 and 1024 in a match, or 192 elsewhere. A share of 0 becomes 1, and a
  // share of 500 outside a match becomes 192.
  const std::int64_t cap = std::clamp<std::int64_t>(t.share, 1, arena ? 1024 : 192);
  PathFrameBudget& budget = t.budget;
  // Passed to the planner as a callable, so the search is run only if the planner calls it.
  const auto fallback = [&]() -> PathResult {
    // Another connected area: no search can reach it.
    if (!world.authority.regionsMayConnect(floorId, from.x, from.y, goal.x, goal.y)) return {};
    return findPathResult(goalPassable, 2, 3, &budget, inBounds, cap, from.x, from.y, goal.x, goal.y,
                          {.limit = arena ? 1024 : 120});
  };
  const PathResult r = MonsterAiPlanner::planChasePath(canStep, t.lineClear, from, fallback, goal, cap, &budget);
  // The first tile is tested again with the strict canStep, because the search was allowed to
  // enter the goal: next to the target, the path's first tile may be the target's own.
  if (r.status == PathStatus::found && !r.path.empty() && canStep(r.path.front().x, r.path.front().y)) {
    return r.path.front();
  }
  return MonsterAiPlanner::pickChaseStep(canStep, from, goal);
}

// Gives ground when a ranged bot is nearer than its minimum range and closes in otherwise, so a
// ranged bot already at a good distance still steps closer if nothing else could be done. Callers
// make sure that the bot is not in the middle of a step.
std::optional<SimIntent> moveTowardBand(BotTurn& t) {
  HeadlessDungeonState& world = t.world;
  const std::int64_t floorId = t.bot.floorId;
  const std::string& self = t.bot.id;
  const bool arena = t.inArena;
  // The bot itself is exempted from the walk test so that it does not block its own way. In a
  // match the arena rectangle replaces the floor's ordinary bounds.
  const auto canStep = [&](std::int64_t x, std::int64_t y) {
    const bool inside = arena ? inArenaRect(floorId, x, y) : world.inBoundsTile(floorId, x, y);
    return inside && world.canWalkTile(floorId, x, y, WalkQuery{.exceptActorId = self});
  };
  std::optional<TileXY> step;
  if (t.profile.ranged && t.d < t.profile.minRangeTiles) {
    step = MonsterAiPlanner::pickFleeStep(canStep, tileOf(t.bot), tileOf(*t.target), nullptr, &t.budget);
  } else {
    step = chaseStep(t, canStep);
  }
  if (!step) return std::nullopt;
  return stepIntent(t.bot, *step);
}

// A match bot without an opponent walks the arena one tile at a time, its
// direction turning every half second, so it finds the next one.
std::optional<SimIntent> roamArena(BotTurn& t) {
  if (t.stepping) return std::nullopt;
  std::int64_t h = 0;
  // Turns the id into a number that is the same on every step, so bots with different ids tend to
  // set out in different directions. The mask keeps it non-negative and within 31 bits.
  for (const char c : t.bot.id) h = (h * 31 + static_cast<unsigned char>(c)) & 0x7FFFFFFF;
  const auto halfSeconds = static_cast<std::int64_t>(std::floor(t.world.elapsedSeconds * 2.0));
  static constexpr TileXY kDirections[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (std::int64_t j = 0; j < 4; ++j) {
    // The start direction is the id's number plus the count of half seconds, modulo 4, and the
    // other three follow in turn. With h = 5 at 3.7 seconds, 5 + 7 = 12 gives index 0, (1, 0); at
    // 4.0 seconds, 5 + 8 = 13 gives index 1, (0, 1).
    const TileXY dir = kDirections[static_cast<std::size_t>((j + ((h + halfSeconds) & 3)) % 4)];
    const std::int64_t x = t.bot.tileX() + dir.x, y = t.bot.tileY() + dir.y;
    if (inArenaRect(t.bot.floorId, x, y) &&
        t.world.canWalkTile(t.bot.floorId, x, y, WalkQuery{.exceptActorId = t.bot.id})) {
      return stepIntent(t.bot, TileXY{x, y});
    }
  }
  return std::nullopt;
}

// The stalker's own ending to decide, in place of the general buff and attack passes: buffs, then
// a weapon hit, then a throw if the line is clear, and movement last.
std::optional<SimIntent> decideStalker(BotTurn& t) {
  if (auto cast = keepStalkerBuffs(t)) return cast;
  if (auto attack = weaponAttack(t)) return attack;
  if (t.lineClear) {
    if (auto cast = castWithinRange(t, kShurikenThrow)) return cast;
  }
  if (!t.stepping) return moveTowardBand(t);
  return std::nullopt;
}

}  // namespace

// The spell's own range comes first, then its area radius, then 10 tiles. A spell with range 0 and
// radius 3 thus reaches 3, and one absent from the balance table reaches 10.
std::int64_t VirtualPlayerSpellPriority::castRangeTiles(std::int64_t spellId) {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(spellId);
  if (e == nullptr) return 10;
  if (e->range > 0) return e->range;
  if (e->areaRadius > 0) return e->areaRadius;
  return 10;
}

// Each second of control adds 10 points to a base set by its kind, so a 2 second stun scores 420
// and a 3 second slow 110. Duration can outweigh kind: a 6 second freeze (410) beats a stun of
// half a second (405). Zero means no usable control, and lockOnly drops it.
std::int64_t VirtualPlayerSpellPriority::lockScore(const std::optional<VirtualPlayerCrowdControl>& cc) {
  if (!cc) return 0;
  std::int64_t base = 0;
  if (cc->kind == "stun") {
    base = 400;
  } else if (cc->kind == "freeze") {
    base = 350;
  } else if (cc->kind == "confusion") {
    base = 300;
  } else if (cc->kind == "slow") {
    base = 80;
  } else if (cc->kind == "bleeding") {
    base = 20;
  }
  if (base == 0) return 0;
  return base + std::llround(cc->seconds * 10.0);
}

bool VirtualPlayerSpellPriority::isGapCloser(std::int64_t spellId) noexcept {
  return spellId == 9032 || spellId == 9049 || spellId == 9051 || spellId == 9052;
}

// These are ranks for choosing between spells that are ready, not damage amounts. A spell not
// listed gets 1 and can still be cast when nothing better is available.
std::int64_t VirtualPlayerSpellPriority::damagePriority(std::int64_t spellId, bool targetBurning) noexcept {
  if (spellId == 9003 || (spellId >= 9020 && spellId <= 9025)) return 60;
  if (spellId == 9002 || (spellId >= 9014 && spellId <= 9019)) return 40;
  switch (spellId) {
    case 9004:
      return 140;
    case 9069:
      // On a burning target this spell passes every other one except 9004; otherwise it ranks just
      // below 9010.
      return targetBurning ? 120 : 64;
    case 9030:
      return 92;
    case 9026:
      return 90;
    case 9028:
      return 88;
    case 9029:
      return 86;
    case 9011:
      return 82;
    case 9012:
      return 78;
    case 9043:
      return 76;
    case 9058:
      return 72;
    case 9010:
      return 68;
    case 9055:
    case 9061:
      return 52;
    case 9009:
      return 48;
    case 9008:
      return 44;
    case 9013:
      return 28;
    case 9044:
      return 26;
    case 9046:
      return 24;
    case 9050:
      return 18;
    case 9048:
      return 16;
    case 9049:
      return 8;
    case 9051:
    case 9052:
      return 6;
    default:
      return 1;
  }
}

bool VirtualPlayerBrain::_isValidTarget(const HeadlessDungeonState& world, const HeadlessActor& bot,
                                        const HeadlessActor* c, VirtualPlayerSpellCheck* spells) {
  // The cheap tests come first. They rule out null, the bot itself, and anyone dead, not ready or
  // on another floor, so the pairing rules below see only a live actor beside the bot.
  if (c == nullptr || c == &bot || c->id == bot.id || c->hp <= 0 || !c->ready || c->floorId != bot.floorId) {
    return false;
  }
  // When a spell check is supplied its own pairing rule is used, so targeting agrees with it; the
  // arena rule stands in when there is none.
  const bool paired = spells != nullptr ? spells->pvpPairAllowed(world, bot.id, c->id)
                                        : ArenaAuthority::pvpPairAllowed(bot.id, c->id, world);
  if (!paired) return false;
  // Neither may stand on a protected tile, and the bot must have PvP on.
  return NonPvpAuthority::actorVsActorHostileAllowed(bot.id, bot.pvpEnabled, c->id, world);
}

const HeadlessActor* VirtualPlayerBrain::_acquireTarget(const HeadlessDungeonState& world, const HeadlessActor& bot,
                                                        VirtualPlayerSpellCheck* spells) {
  // The brain changes no table, so the tables are walked in place.
  const auto nearestOf = [&](const auto& table) -> const HeadlessActor* {
    const HeadlessActor* best = nullptr;
    std::int64_t bestD = 0;
    table.forEach([&](const std::string& id, const auto&) {
      if (id == bot.id) return;
      const HeadlessActor* a = world.actorState(id);
      if (!_isValidTarget(world, bot, a, spells)) return;
      const std::int64_t d = MonsterAiPlanner::_cheb(tileOf(bot), tileOf(*a));
      if (best == nullptr || d < bestD) {
        best = a;
        bestD = d;
      }
    });
    return best;
  };
  // Outside a match bots fight each other first; in a match the paired
  // player comes first.
  if (!hasArenaMatch(world, bot)) {
    if (const HeadlessActor* peer = nearestOf(world.virtualPlayerIds)) return peer;
  }
  std::optional<std::string> designated;
  // A registered opponent takes precedence over the bot's current target, which is read only when
  // no opponent is registered. Either one must still pass _isValidTarget, or the search goes on to
  // the nearest bot and then the nearest actor.
  if (const std::string* o = world.virtualPlayerOpponents.get(bot.id)) designated = *o;
  if (!designated) designated = bot.targetActorId;
  if (designated) {
    const HeadlessActor* a = world.actorState(*designated);
    if (_isValidTarget(world, bot, a, spells)) return a;
  }
  if (const HeadlessActor* peer = nearestOf(world.virtualPlayerIds)) return peer;
  return nearestOf(world.actors);
}

std::int64_t VirtualPlayerBrain::_nearbyHostileMonsterCount(const HeadlessDungeonState& world,
                                                            const HeadlessActor& bot) {
  std::int64_t n = 0;
  world.monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (!m->alive || m->hp <= 0 || m->floorId != bot.floorId) return;
    // Counts living monsters on the bot's floor up to and including 12 tiles away, diagonals
    // counting as one.
    if (MonsterAiPlanner::_cheb(TileXY{m->tileX(), m->tileY()}, tileOf(bot)) <= 12) ++n;
  });
  return n;
}

// The first choice that yields an intent ends the turn, so the order of the blocks is the bot's
// priority and moving one changes behaviour. Returns nullopt when the bot cannot act or has
// nothing to do.
std::optional<SimIntent> VirtualPlayerBrain::decide(HeadlessActor& bot, PathFrameBudget& budget, std::int64_t share,
                                                    HeadlessDungeonState& world, VirtualPlayerSpellCheck* spells) {
  if (bot.hp <= 0 || !bot.ready || bot.freezeSeconds > 0 || bot.stunSeconds > 0) return std::nullopt;
  const HunterClass cls = hunterClassFromId(bot.hunterClassId);
  const VirtualPlayerClassProfile profile = VirtualPlayerClassProfile::forClass(cls);
  BotTurn t{world, bot, spells, budget, share, profile, cls, midStep(world, bot), hasArenaMatch(world, bot)};
  // In a match a stalker puts its buffs up even before it has a target; elsewhere decideStalker
  // does this once a target is known.
  if (cls == HunterClass::stalker && t.inArena) {
    if (auto cast = keepStalkerBuffs(t)) return cast;
  }
  t.target = _acquireTarget(world, bot, spells);
  if (t.target == nullptr) {
    // Only bots listed as match bots roam. Any other bot without a target stays idle for this
    // step.
    return t.inArena && world.matchVirtualPlayerIds.contains(bot.id) ? roamArena(t) : std::nullopt;
  }
  const HeadlessActor& target = *t.target;
  t.d = MonsterAiPlanner::_cheb(tileOf(bot), tileOf(target));
  t.lineClear = world.projectileLineClear(bot.floorId, bot.tileX(), bot.tileY(), target.tileX(), target.tileY());
  const bool locked = target.stunSeconds > 0 || target.freezeSeconds > 0;

  // Control comes before healing, so even a badly hurt bot first tries to hold its target. It is
  // skipped when the target is already stunned or frozen.
  if (!locked) {
    if (auto cast = bestReadyOffensive(t, true, false)) return cast;
  }
  // The test on maxHp guards the division.
  if (bot.maxHp > 0 && static_cast<double>(bot.hp) / static_cast<double>(bot.maxHp) < kHealBelowFraction) {
    if (ready(t, kLightHealing)) return SimIntent(castAt(bot, kLightHealing, &bot, false));
  }
  if (const auto wave = classWave(cls); wave && t.lineClear) {
    if (auto cast = castWithinRange(t, *wave)) return cast;
  }
  const std::int64_t crowd = _nearbyHostileMonsterCount(world, bot);
  if (cls == HunterClass::necromancer && crowd >= kCrowdedMonsterCount && t.lineClear) {
    if (auto cast = castWithinRange(t, kDeathAreaBall)) return cast;
  }
  if (profile.summoner && crowd < kCrowdedMonsterCount) {
    if (auto cast = keepSummonUp(t)) return cast;
  }
  if (auto cast = keepDots(t)) return cast;
  if (cls == HunterClass::stalker) return decideStalker(t);
  // Damage buffs go up before the attack they strengthen. The second buff pass, below the attack,
  // takes the remaining ones only when no attack spell could be cast.
  if (auto cast = firstReadyBuff(t, profile.buffSpellIds, true)) return cast;
  // With the target already held, the stun and freeze spells named in holdsTarget are left out and
  // saved for later.
  if (auto cast = bestReadyOffensive(t, false, locked)) return cast;
  if (auto cast = firstReadyBuff(t, profile.buffSpellIds, false)) return cast;
  if (!profile.ranged) {
    if (auto attack = weaponAttack(t)) return attack;
  } else if (t.d >= profile.minRangeTiles && rangedWeapon(t)) {
    // A ranged bot none of whose spells is ready (a low level has learnt
    // few) shoots its bow or wand from where it stands rather than wait.
    if (auto attack = weaponAttack(t)) return attack;
  }
  if (!t.stepping) return moveTowardBand(t);
  return std::nullopt;
}

std::vector<SimIntent> VirtualPlayerAuthority::decideAll(HeadlessDungeonState& world, PathFrameBudget& budget,
                                                         VirtualPlayerSpellCheck* spells) {
  // A copy of the ids, because a bot whose actor is gone is unregistered inside the loop.
  const std::vector<std::string> ids = world.virtualPlayerIds.keys();
  std::vector<SimIntent> first, second;
  const std::size_t n = ids.size();
  // The order turns by one every step, so the bots late in the list get
  // their share of the path budget on other steps.
  const std::size_t start =
      n == 0 ? 0 : static_cast<std::size_t>(positiveMod(world.tickCount, static_cast<std::int64_t>(n)));
  for (std::size_t k = 0; k < n; ++k) {
    // With three bots on tick 4 the start is 1, so they decide in the order 1, 2, 0.
    const std::string& id = ids[(start + k) % n];
    HeadlessActor* bot = world.actorState(id);
    if (bot == nullptr) {
      world.unregisterVirtualPlayer(id);
      continue;
    }
    // Divides what is left of the budget among the bots still to decide, so whatever earlier bots
    // did not use passes to later ones.
    const std::int64_t share = pathShareFor(budget.remaining, static_cast<std::int64_t>(n - k));
    auto intent = VirtualPlayerBrain::decide(*bot, budget, share, world, spells);
    if (!intent) continue;
    (intent->is<MoveStartIntent>() ? second : first).push_back(std::move(*intent));
  }
  // Casts and attacks come ahead of all steps in the result, and each group keeps the order in
  // which the bots decided.
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace quill::sim
