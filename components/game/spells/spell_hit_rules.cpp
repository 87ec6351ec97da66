/*
 * Works out on the client which creatures a spell reaches and what its numbers come to. The shapes
 * (wave rays, area ball, lightning chain, arrow volley) share two gates: SpellHitScope::mayStrike
 * says who may be hit at all, and a walk over the wall tiles says whether the way is open.
 * Positions and distances are in pixels while radii come in tiles, so kTile converts between them.
 * The formulas read the spell balance data and fall back on fixed or global values where a spell
 * has none. Nothing here keeps state or changes a creature.
 */
#include "components/game/spells/spell_hit_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "components/game/creatures/projectile_layer.h"
#include "imports/spell_balance.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/healing_authority.h"
#include "sim/core/numbers.h"
#include "sim/spells/projectile_geometry.h"

namespace quill::client {

using engine::Vector2;

namespace {

constexpr double kTile = 16;

bool spellHitFinite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

double spellHitDistance(Vector2 a, Vector2 b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The tile of a pixel; far outside the map for a pixel that is not a number.
std::int64_t tileOf(double pixel) { return sim::floorTileOf(pixel); }

}  // namespace

// Steps from tile to tile along the line and returns the point where it enters the first blocking
// tile, or `to` unchanged when none is met. The tiles of both ends are not tested. From (8,8) to
// (56,8) the line enters column 1 at 1/6 of the way, column 2 at 1/2 and column 3, the end, at
// 5/6; a wall in column 2 gives (32,8).
Vector2 firstWallOnLine(const MapLayer* walls, Vector2 from, Vector2 to) {
  if (walls == nullptr || !spellHitFinite(from) || !spellHitFinite(to)) return to;
  const double dx = static_cast<double>(to.x) - from.x;
  const double dy = static_cast<double>(to.y) - from.y;
  auto tx = static_cast<std::int64_t>(std::floor(from.x / kTile));
  auto ty = static_cast<std::int64_t>(std::floor(from.y / kTile));
  const auto endX = static_cast<std::int64_t>(std::floor(to.x / kTile));
  const auto endY = static_cast<std::int64_t>(std::floor(to.y / kTile));
  const std::int64_t stepX = dx > 0 ? 1 : -1;
  const std::int64_t stepY = dy > 0 ? 1 : -1;
  // The share of the way at which the line crosses the next column or row.
  const auto firstCrossing = [](double start, std::int64_t tile, std::int64_t step, double delta) {
    // An axis the line hardly moves along is never crossed, and the division by almost nothing is
    // avoided.
    if (std::fabs(delta) < 1e-9) return std::numeric_limits<double>::infinity();
    // Moving up the axis the line leaves by the tile's far edge, moving down by its near one.
    const double edge = static_cast<double>(tile + (step > 0 ? 1 : 0)) * kTile;
    return (edge - start) / delta;
  };
  double nextX = firstCrossing(from.x, tx, stepX, dx);
  double nextY = firstCrossing(from.y, ty, stepY, dy);
  const double strideX = std::fabs(dx) < 1e-9 ? std::numeric_limits<double>::infinity() : kTile / std::fabs(dx);
  const double strideY = std::fabs(dy) < 1e-9 ? std::numeric_limits<double>::infinity() : kTile / std::fabs(dy);
  // A shot crosses at most the view's tiles; a wild record is not walked further.
  for (int steps = 0; steps < 512; ++steps) {
    double t = 0;
    // On a tie, where the line runs through a corner, the row is stepped first, so the tile in the
    // next row of the same column is tested before the diagonal one.
    if (nextX < nextY) {
      t = nextX;
      tx += stepX;
      nextX += strideX;
    } else {
      t = nextY;
      ty += stepY;
      nextY += strideY;
    }
    // This has to come before the wall test: it is what keeps the end tile from blocking, so a
    // creature standing in a blocking tile can still be aimed at.
    if (t > 1 || (tx == endX && ty == endY)) break;
    if (walls->blocksProjectileRay(tx, ty)) {
      return Vector2(static_cast<float>(from.x + dx * t), static_cast<float>(from.y + dy * t));
    }
  }
  return to;
}

bool clearSpellLine(const MapLayer* walls, Vector2 from, Vector2 to) {
  const Vector2 cut = firstWallOnLine(walls, from, to);
  // Exact comparison works because an open line hands back the very same `to`. A NaN in `to`
  // equals nothing and so counts as blocked.
  return cut.x == to.x && cut.y == to.y;
}

// The area is a square around the centre, measured to the creature's centre: with a radius of 1,
// one that is 16 pixels off on both axes is still inside.
bool inChebyshevRadius(const Creature& c, Vector2 centre, double radiusTiles) {
  const Vector2 at = creatureCentre(c);
  const double dx = std::fabs(static_cast<double>(at.x) - centre.x) / kTile;
  const double dy = std::fabs(static_cast<double>(at.y) - centre.y) / kTile;
  if (std::isnan(dx) || std::isnan(dy) || std::isnan(radiusTiles)) return false;
  return dx <= radiusTiles && dy <= radiusTiles;
}

// The hero and NPCs are never struck, and other players only with pvp on. Without a casterNetId no
// creature is left out as the caster.
bool SpellHitScope::mayStrike(const Creature& c) const {
  if (!c.alive() || c.hp() < 1 || c.floorId() != floorId) return false;
  if (casterNetId && c.netId() == *casterNetId) return false;
  switch (c.kind()) {
    case CreatureKind::monster:
      return true;
    case CreatureKind::remotePlayer:
      return pvp;
    case CreatureKind::hero:
    case CreatureKind::npc:
      return false;
  }
  return false;
}

// Gives how far along the ray the tile-sized box begins, or nothing if it is missed; `dir` must
// have length 1 for this to be in pixels. From (0,8) heading (1,0) with reach 100, a box at (32,0)
// is inside from 32 to 48 and gives 32. A start inside the box gives 0.
std::optional<double> WaveRays::entersBox(Vector2 centre, Vector2 dir, double reach, Vector2 topLeft) {
  // The slab test on the box's two axes: the stretch of the ray inside both.
  double enter = 0;
  double leave = reach;
  const double origin[2] = {centre.x, centre.y};
  const double step[2] = {dir.x, dir.y};
  const double low[2] = {topLeft.x, topLeft.y};
  for (int axis = 0; axis < 2; ++axis) {
    const double lo = low[axis];
    const double hi = low[axis] + kTile;
    // Parallel to this axis the ray never enters or leaves the slab, so only its start decides.
    if (std::fabs(step[axis]) < 1e-12) {
      if (origin[axis] < lo || origin[axis] > hi) return std::nullopt;
      continue;
    }
    double a = (lo - origin[axis]) / step[axis];
    double b = (hi - origin[axis]) / step[axis];
    if (a > b) std::swap(a, b);
    enter = std::max(enter, a);
    leave = std::min(leave, b);
    if (enter > leave) return std::nullopt;
  }
  // A ray that ends on the box's edge (a wall cut it there) does not reach in.
  if (leave - enter < 1e-3 && enter > 0) return std::nullopt;
  return enter;
}

// Sends kRays rays at even angles and lists what each one meets, nearest first. A creature wide
// enough to be met by several rays appears in each of them, so a caller that wants each victim
// once has to sort that out. Bad input gives no rays.
std::vector<WaveRay> WaveRays::build(Vector2 centre, double reach, const MapLayer* walls,
                                     std::span<const std::shared_ptr<Creature>> creatures, const SpellHitScope& scope,
                                     bool stopAtFirstHit) {
  std::vector<WaveRay> rays;
  if (!spellHitFinite(centre) || !std::isfinite(reach) || reach < 0) return rays;
  rays.reserve(kRays);
  for (int i = 0; i < kRays; ++i) {
    WaveRay ray;
    ray.angle = 2 * std::numbers::pi * i / kRays;
    const Vector2 dir(std::cos(ray.angle), std::sin(ray.angle));
    // A tile past the reach, since the tile a shot is aimed at never stops it.
    const Vector2 cut = firstWallOnLine(walls, centre, centre + dir * (reach + kTile));
    // Takes the extra tile off again. With a reach of 64 the probe goes to 80: a wall met at 70
    // leaves 64, one met at 40 cuts the ray to 40.
    ray.reach = std::min(reach, spellHitDistance(centre, cut));
    for (const auto& c : creatures) {
      if (c == nullptr || !scope.mayStrike(*c)) continue;
      if (!WaveRays::entersBox(centre, dir, ray.reach, c->position())) continue;
      ray.hits.push_back(
          WaveHit{.creature = CreatureHandle(c), .distance = spellHitDistance(centre, creatureCentre(*c))});
    }
    // Stable, so creatures at the same distance stay in the order they were given.
    std::stable_sort(ray.hits.begin(), ray.hits.end(),
                     [](const WaveHit& a, const WaveHit& b) { return a.distance < b.distance; });
    if (stopAtFirstHit && !ray.hits.empty()) {
      ray.hits.resize(1);
      // The distance is to the creature's centre while the hit was found on its box, so it may
      // exceed the reach already cut by a wall; the smaller one holds.
      ray.reach = std::min(ray.reach, ray.hits.front().distance);
    }
    rays.push_back(std::move(ray));
  }
  return rays;
}

double WaveRays::longestReach(const std::vector<WaveRay>& rays) {
  double longest = 0;
  for (const WaveRay& r : rays) longest = std::max(longest, r.reach);
  return longest;
}

std::vector<CreatureHandle> areaBallVictims(Vector2 point, std::span<const std::shared_ptr<Creature>> creatures,
                                            const CreatureHandle& victim, double radiusTiles, const MapLayer* walls,
                                            const SpellHitScope& scope) {
  std::vector<CreatureHandle> out;
  if (!spellHitFinite(point)) return out;
  const Creature* first = victim.get();
  // The direct victim comes first and is spared the radius test, but not the scope or the wall
  // test.
  if (first != nullptr && scope.mayStrike(*first) && clearSpellLine(walls, point, creatureCentre(*first))) {
    out.push_back(victim);
  }
  for (const auto& c : creatures) {
    // Skipping the direct victim here keeps it from being listed twice, and from coming back in
    // after it failed above.
    if (c == nullptr || c.get() == first || !scope.mayStrike(*c)) continue;
    if (!inChebyshevRadius(*c, point, radiusTiles)) continue;
    if (!clearSpellLine(walls, point, creatureCentre(*c))) continue;
    out.emplace_back(c);
  }
  return out;
}

// Each number falls back by itself when the data lacks it. With both fallbacks level 10 heals 30 +
// 10 * 2 = 50.
std::int64_t ClientSpellFormulas::lightHealingAmount(std::int64_t level) {
  const auto power = sim::SpellBalanceData::resolvedPowerFor(9001);
  const std::int64_t base = power && power->healBase ? *power->healBase : 30;
  const std::int64_t perLevel = power && power->healPerLevel ? *power->healPerLevel : 2;
  return sim::saturatingAdd(base, sim::saturatingMul(level, perLevel));
}

std::int64_t ClientSpellFormulas::friendHealingAmount(std::int64_t level, std::int64_t earthProficiency) {
  const auto power = sim::SpellBalanceData::resolvedPowerFor(9034);
  const std::int64_t multiplier = power && power->healMultiplier ? *power->healMultiplier : 3;
  // The multiplier is applied before the earth scaling: at level 10 with the fallbacks, 50 * 3 =
  // 150 goes in.
  return sim::earthScaledHealAmount(sim::saturatingMul(lightHealingAmount(level), multiplier),
                                    static_cast<double>(earthProficiency));
}

std::int64_t ClientSpellFormulas::breathOfForestHealAmount(std::int64_t level, std::int64_t earthProficiency) {
  const auto power = sim::SpellBalanceData::resolvedPowerFor(9035);
  const sim::SpellGlobalBalance& g = sim::SpellBalanceData::global();
  // The global numbers and the spell's own are both handed over; an absent own value goes as
  // nullopt.
  return sim::breathOfForestTickHeal(static_cast<double>(earthProficiency), g.healBase, g.healPerLevel,
                                     power ? power->healBase : std::nullopt,
                                     power ? power->healPerLevel : std::nullopt, level);
}

double ClientSpellFormulas::breathOfForestDurationSeconds() {
  const sim::SpellBalanceEntry* entry = sim::SpellBalanceData::entryFor(9035);
  return entry != nullptr ? entry->buffDurationSeconds : 10.0;
}

// Jumps greedily from the last creature struck to the nearest one not yet in the chain, so the
// reach is measured anew from each link. It ends early when no one is left in reach with an open
// line.
std::vector<CreatureHandle> lightningChain(const CreatureHandle& first,
                                           std::span<const std::shared_ptr<Creature>> creatures, double radiusTiles,
                                           std::int64_t jumps, const MapLayer* walls, const SpellHitScope& scope) {
  std::vector<CreatureHandle> chain;
  const Creature* start = first.get();
  if (start == nullptr || !scope.mayStrike(*start)) return chain;
  chain.push_back(first);
  // A radius of 3 becomes 48 pixels. The clamps here and on the jumps bound the work: at most 16
  // links follow the first creature.
  const double reach = std::isfinite(radiusTiles) ? std::clamp(radiusTiles, 0.0, 12.0) * kTile : 0.0;
  const std::int64_t links = std::clamp<std::int64_t>(jumps, 0, 16);
  for (std::int64_t k = 0; k < links; ++k) {
    const Creature* last = chain.back().get();
    if (last == nullptr) break;
    const Vector2 from = last->position();
    std::shared_ptr<Creature> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& c : creatures) {
      if (c == nullptr || c.get() == last || !scope.mayStrike(*c)) continue;
      if (std::any_of(chain.begin(), chain.end(), [&](const CreatureHandle& h) { return h.get() == c.get(); })) {
        continue;
      }
      const double d = spellHitDistance(from, c->position());
      // A tie keeps the creature listed earlier. The wall test comes after this cheaper one, and a
      // blocked creature does not become the best, so a farther one in the open can still be
      // chosen.
      if (d > reach || !(d < bestDistance)) continue;
      if (!clearSpellLine(walls, creatureCentre(*last), creatureCentre(*c))) continue;
      best = c;
      bestDistance = d;
    }
    if (best == nullptr) break;
    chain.emplace_back(best);
  }
  return chain;
}

// Strikes the aimed creature and those in a cone from the caster towards it. The aimed one sets
// the direction even when the scope forbids striking it.
std::vector<CreatureHandle> arrowVolleyVictims(const Creature& caster, const CreatureHandle& target,
                                               std::span<const std::shared_ptr<Creature>> creatures,
                                               std::int64_t radiusTiles, const MapLayer* walls,
                                               const SpellHitScope& scope) {
  std::vector<CreatureHandle> out;
  const Creature* aimed = target.get();
  if (aimed == nullptr) return out;
  const Vector2 casterCentre = creatureCentre(caster);
  const std::int64_t ox = tileOf(casterCentre.x);
  const std::int64_t oy = tileOf(casterCentre.y);
  const Vector2 aimedCentre = creatureCentre(*aimed);
  double dx = static_cast<double>(tileOf(aimedCentre.x) - ox);
  double dy = static_cast<double>(tileOf(aimedCentre.y) - oy);
  const double length = std::hypot(dx, dy);
  // Caster and target on the same tile give no direction, so the cone points along +x. Otherwise
  // it is scaled to length 1: 3 tiles across and 4 down become (0.6, 0.8).
  if (!(length > 0) || !std::isfinite(length)) {
    dx = 1;
    dy = 0;
  } else {
    dx /= length;
    dy /= length;
  }
  // Added without the cone, range or wall test that the others must pass.
  if (scope.mayStrike(*aimed)) out.push_back(target);
  const std::int64_t range = std::clamp<std::int64_t>(radiusTiles, 0, 12);
  for (const auto& c : creatures) {
    if (c == nullptr || c.get() == aimed || c.get() == &caster || !scope.mayStrike(*c)) continue;
    const Vector2 at = c->position();
    // The box's high edges are passed before its low ones.
    if (!sim::worldAabbOverlapsConeSector(dx, dy, ox, oy, range, at.x + kTile, at.y + kTile, at.x, at.y)) continue;
    if (!clearSpellLine(walls, casterCentre, creatureCentre(*c))) continue;
    out.emplace_back(c);
  }
  return out;
}

sim::DamageRange ClientSpellFormulas::ordinarySpellDamageRange(std::int64_t spellId, std::int64_t level,
                                                               std::int64_t weaponDamage) {
  // The spell's own entry decides when there is one; the global rune numbers serve the rest.
  if (const sim::SpellBalanceEntry* entry = sim::SpellBalanceData::entryFor(spellId)) {
    return sim::SpellFormulas::ordinarySpellExpectedRangeForEntry(*entry, level, weaponDamage);
  }
  const sim::SpellGlobalBalance& g = sim::SpellBalanceData::global();
  return sim::SpellFormulas::ordinarySpellExpectedRange(
      static_cast<double>(g.runeDamageMaxY), static_cast<double>(g.runeDamageMinY), level, weaponDamage,
      g.runeDamageMaxX, g.runeDamageMinX, g.ordinaryWeaponDamageMultiplier);
}

namespace {

std::int64_t asDaggerThrow(std::int64_t damage, std::int64_t daggerSkillLevel) {
  // Each skill level adds 5 to the proficiency, so level 3 passes 15; a negative level counts as
  // 0.
  const std::int64_t proficiency = sim::saturatingMul(std::max<std::int64_t>(0, daggerSkillLevel), 5);
  return sim::CombatMath::applyOutgoingDamage(damage, sim::DamageElement::physical, {}, proficiency);
}

}  // namespace

sim::DamageRange ClientSpellFormulas::shurikenThrowDamageRange(const SpellHeroNumbers& hero) {
  // Weapon damage goes in as 0, so the throw grows with the hero's level and dagger skill alone.
  const sim::DamageRange base = ordinarySpellDamageRange(9002, hero.level, 0);
  return {asDaggerThrow(base.min, hero.daggerSkillLevel), asDaggerThrow(base.max, hero.daggerSkillLevel)};
}

std::int64_t ClientSpellFormulas::cutAchillesHeelDamage(const SpellHeroNumbers& hero) {
  if (!hero.rangedWeaponDamage) return 0;
  // Each part is floored at 0 before the sum, so ammo of -5 with a weapon of 20 gives 20, not 15.
  const std::int64_t weapon =
      sim::saturatingAdd(std::max<std::int64_t>(0, hero.ammoDamage), std::max<std::int64_t>(0, *hero.rangedWeaponDamage));
  return sim::SpellFormulas::iceArrowDamage(weapon, {.level = hero.level});
}

double ClientSpellFormulas::chainFalloff(std::int64_t index) {
  const sim::SpellGlobalBalance& g = sim::SpellBalanceData::global();
  const double i = static_cast<double>(std::max<std::int64_t>(0, index));
  // Index 0 keeps the full share. With a loss of 0.2 per hop and a floor of 0.5, index 2 gives 0.6
  // and index 4 stops at 0.5.
  return std::max(1.0 - i * g.chainFalloffPerHop, g.chainFalloffMin);
}

}  // namespace quill::client
