// Target, range and line-of-effect checks of a cast, and where a cast centres
// and lands.
#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/core/numbers.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_authority.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using Refusal = std::optional<std::vector<SimEvent>>;

// Decides whether a cast may go ahead and which tile or pixel it is aimed at. The two validation
// passes return an empty optional when they find no objection and a rejection with a reason
// otherwise, so the first failed check decides what the player is told. Distances are counted in
// tiles, while creatures stand at pixel positions that are converted first. The resolvers further
// down turn the same intent into the impact tile, the effect's centre and the tile reported as its
// destination.
bool hasCenter(const CastSpellIntent& i) {
  return i.centerTileX.has_value() && i.centerTileY.has_value();
}

// These fields need an explicit centre, and a creature named in its place does not satisfy the
// check in _preValidateLate.
bool isGroundField(std::int64_t id) {
  return id == 9055 || id == 9056 || id == 9061;
}

// The areas laid round the caster wherever its target stands: the ground
// slam, the challenge and the blood aura.
bool centredOnCaster(std::int64_t id) {
  return id == 9050 || id == 9039 || id == 9045;
}

// Tells whether the requested centre gives way to the tile where a projectile would land. Beyond
// the listed ids this holds for area attacks, except those laid round the caster.
bool projectileCorrected(std::int64_t id) {
  switch (id) {
    case 9003:
    case 9020:
    case 9021:
    case 9022:
    case 9023:
    case 9024:
    case 9025:
    case 9043:
    case 9055:
    case 9056:
    case 9061:
      return true;
    case 9036:  // the vines grow where they are asked to, through anything
      return false;
    default:
      return !centredOnCaster(id) && SpellBalanceData::offensiveKindFor(id) == HeadlessSpellKind::attackArea;
  }
}

// Spells whose effect reaches a centre or a named target away from the
// caster and that the single-target range check does not cover.
bool reachesAway(std::int64_t id) {
  // Listed by id so that they count as reaching away whatever kind the balance data gives them.
  if (id == 9011 || id == 9024 || id == 9036) return true;
  const auto kind = SpellBalanceData::offensiveKindFor(id);
  return !centredOnCaster(id) && (kind == HeadlessSpellKind::attackArea || kind == HeadlessSpellKind::attackChain);
}

}  // namespace

// The larger of the two axis distances, so a diagonal step costs the same as a straight one: from
// (3, 4) to (10, 6) the differences are 7 and 2, and the result is 7.
std::int64_t chebyshevTileDistance(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) noexcept {
  const std::int64_t dx = saturatingSub(ax, bx);
  const std::int64_t dy = saturatingSub(ay, by);
  const auto mag = [](std::int64_t v) {
    // The smallest 64-bit integer has no positive counterpart, so negating it would overflow; it
    // maps to the largest value instead.
    return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : (v < 0 ? -v : v);
  };
  return std::max(mag(dx), mag(dy));
}

// A tile is 16 pixels wide, so pixel 160 lies on tile 10. The conversion saturates, so an extreme
// position still gives a valid integer.
std::int64_t creatureTile(double pixel) noexcept {
  return saturatingInt(pixel / 16.0);
}

// Both end tiles are tested for a magic wall before the line itself is walked, so a wall on the
// caster's own tile or on the target's tile blocks the spell as well.
bool hostileSpellLineClear(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x0, std::int64_t y0,
                           std::int64_t x1, std::int64_t y1) {
  if (world.magicWallAt(floorId, x0, y0) || world.magicWallAt(floorId, x1, y1)) return false;
  return world.projectileLineClear(floorId, x0, y0, x1, y1);
}

// The fallback is for spells without an entry. An entry with range 0 reaches only the caster's own
// tile.
std::int64_t SpellAuthority::spellRange(std::int64_t spellId, std::int64_t fallback) {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(spellId);
  return e != nullptr ? e->range : fallback;
}

// A caster that is gone or on another floor counts as out of range. Spells without an entry get 7
// tiles here, but only 2 in _spellTargetInRange.
bool SpellAuthority::_inSpellRangeToTile(SpellContext ctx, const std::string& casterId, std::int64_t floorId,
                                         std::int64_t x, std::int64_t y, std::int64_t spellId) {
  const auto c = ctx.world.actor(casterId);
  if (!c || c->floorId != floorId) return false;
  return chebyshevTileDistance(creatureTile(c->x), creatureTile(c->y), x, y) <= spellRange(spellId, 7);
}

bool SpellAuthority::_inSpellRange(SpellContext ctx, const std::string& casterId, const ActorSnapshot& target,
                                   std::int64_t spellId) {
  const auto c = ctx.world.actor(casterId);
  if (!c || c->floorId != target.floorId) return false;
  return chebyshevTileDistance(creatureTile(c->x), creatureTile(c->y), creatureTile(target.x),
                               creatureTile(target.y)) <= spellRange(spellId, 7);
}

// Takes plain positions instead of ids, so that one check serves monsters and players alike.
// Floors are compared first because tile coordinates mean nothing across floors.
bool SpellAuthority::_spellTargetInRange(std::int64_t casterFloor, std::int64_t spellId, std::int64_t targetFloor,
                                         double cx, double cy, double tx, double ty) {
  if (casterFloor != targetFloor) return false;
  return chebyshevTileDistance(creatureTile(cx), creatureTile(cy), creatureTile(tx), creatureTile(ty)) <=
         spellRange(spellId, 2);
}

// Handles only 9060 and 9010; other spells pass straight through.
std::optional<std::vector<SimEvent>> SpellAuthority::_preValidateEarly(SpellContext ctx, const CastSpellIntent& intent,
                                                                       const HeadlessActor& caster) {
  const auto refuse = [&](const char* reason) -> Refusal { return _rejected(ctx, intent, reason, &caster); };
  const std::int64_t cx = caster.tileX(), cy = caster.tileY();
  if (intent.spellId == 9060) {
    const HeadlessMonsterSnapshot* m = intent.entityId ? ctx.world.monster(*intent.entityId) : nullptr;
    if (m == nullptr || !m->alive || m->isFriendly()) return refuse("no_target");
    if (m->targetActorId != caster.id) return refuse("not_targeting_caster");
    // The monster must be at full health: at 99 of 100 hit points the cast is refused, and the
    // reason names the condition that was not met.
    if (m->hp != m->maxHp) return refuse("full_health");
    if (!_spellTargetInRange(caster.floorId, 9060, m->floorId, caster.x, caster.y, m->x, m->y)) return refuse("range");
    if (!hostileSpellLineClear(ctx.world, caster.floorId, cx, cy, creatureTile(m->x), creatureTile(m->y))) {
      return refuse("line_of_sight");
    }
  }
  if (intent.spellId == 9010) {
    std::optional<std::int64_t> floor;
    double tx = 0, ty = 0;
    // A known monster takes precedence over a named player. If neither id resolves, the floor
    // stays empty and there is nothing to measure.
    if (const HeadlessMonsterSnapshot* m = intent.entityId ? ctx.world.monster(*intent.entityId) : nullptr) {
      floor = m->floorId, tx = m->x, ty = m->y;
    } else if (const auto a = intent.targetActorId ? ctx.world.actor(*intent.targetActorId) : std::nullopt) {
      floor = a->floorId, tx = a->x, ty = a->y;
    }
    if (floor) {
      // The drain heals its caster every tick: a target beyond the spell's
      // range or on another floor is never accepted.
      if (!_spellTargetInRange(caster.floorId, 9010, *floor, caster.x, caster.y, tx, ty)) return refuse("range");
      if (!hostileSpellLineClear(ctx.world, caster.floorId, cx, cy, creatureTile(tx), creatureTile(ty))) {
        return refuse("line_of_sight");
      }
    }
  }
  return std::nullopt;
}

std::optional<std::vector<SimEvent>> SpellAuthority::_preValidateLate(SpellContext ctx, const CastSpellIntent& intent,
                                                                      const HeadlessActor& caster) {
  const auto refuse = [&](const char* reason) -> Refusal { return _rejected(ctx, intent, reason, &caster); };
  const std::int64_t id = intent.spellId;
  const std::int64_t cx = caster.tileX(), cy = caster.tileY();
  const auto snap = ctx.world.actor(caster.id);

  // A centre outside the caster's floor, or absurdly far, is refused before
  // anything walks toward it.
  if (hasCenter(intent)) {
    const std::int64_t x = *intent.centerTileX, y = *intent.centerTileY;
    // The bounds test runs first, and this applies to any spell that carries a centre, even one
    // that later aims at a creature.
    if (!ctx.world.inBoundsTile(caster.floorId, x, y) || chebyshevTileDistance(cx, cy, x, y) > kMaxSpellReachTiles) {
      return refuse("range");
    }
  }

  if (id == 9034) {
    const std::string target =
        intent.targetActorId && !intent.targetActorId->empty() ? *intent.targetActorId : caster.id;
    const auto t = ctx.world.actor(target);
    if (!t) return refuse("no_target");
    // Missing hit points count as 0, so such a target is treated as dead here and as revivable in
    // the 9037 check below.
    if (t->hp.value_or(0) <= 0) return refuse("dead");
    // Casting on oneself skips the range check.
    if (target != caster.id && !_inSpellRange(ctx, caster.id, *t, id)) return refuse("range");
  }
  if (id == 9037) {
    // Needs a named target; an empty id does not fall back to the caster as it does for 9034.
    const auto t =
        intent.targetActorId && !intent.targetActorId->empty() ? ctx.world.actor(*intent.targetActorId) : std::nullopt;
    if (!t) return refuse("no_target");
    if (t->hp.value_or(0) > 0) return refuse("alive");
    if (!_inSpellRange(ctx, caster.id, *t, id)) return refuse("range");
  }
  if (id == 9049) {
    const auto target = _leapTargetTile(ctx, intent);
    if (!target) return refuse("no_target");
    if (!snap) return refuse("dead");
    if (!_inSpellRangeToTile(ctx, caster.id, caster.floorId, target->x, target->y, id)) return refuse("range");
    // Asks for the plain projectile line, without the extra end-tile wall tests of
    // hostileSpellLineClear.
    if (!ctx.world.projectileLineClear(caster.floorId, cx, cy, target->x, target->y)) return refuse("line_of_sight");
    // The landing is resolved last, once the target is known to be in range and in view.
    if (!_resolveLeapLanding(ctx, intent, *target)) return refuse("no_landing");
  }
  if (id == 9058) {
    std::optional<TileXY> primary;
    // An entity id settles the choice: if that monster is unknown or dead, a player named in the
    // same intent is not tried and the cast ends with no_target.
    if (intent.entityId) {
      if (const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId); m != nullptr && m->alive) {
        // Compared here because the tile kept in primary no longer carries a floor.
        if (m->floorId != caster.floorId) return refuse("range");
        primary = TileXY{creatureTile(m->x), creatureTile(m->y)};
      }
    } else if (intent.targetActorId && !intent.targetActorId->empty()) {
      if (const auto a = ctx.world.actor(*intent.targetActorId); a && a->hp.value_or(0) > 0) {
        if (a->floorId != caster.floorId) return refuse("range");
        primary = TileXY{creatureTile(a->x), creatureTile(a->y)};
      }
    }
    if (!primary) return refuse("no_target");
    if (!snap) return refuse("dead");
    if (!_inSpellRangeToTile(ctx, caster.id, caster.floorId, primary->x, primary->y, id)) return refuse("range");
    if (!hostileSpellLineClear(ctx.world, caster.floorId, cx, cy, primary->x, primary->y)) {
      return refuse("line_of_sight");
    }
  }
  // Only 9069 is also refused for a blocked line. 9036 grows through obstacles, and the ground
  // fields are moved to their impact tile when they are cast.
  if (isGroundField(id) || id == 9069 || id == 9036) {
    if (!hasCenter(intent)) return refuse("no_target");
    if (!_inSpellRangeToTile(ctx, caster.id, caster.floorId, *intent.centerTileX, *intent.centerTileY, id)) {
      return refuse("range");
    }
    if (id == 9069 &&
        !hostileSpellLineClear(ctx.world, caster.floorId, cx, cy, *intent.centerTileX, *intent.centerTileY)) {
      return refuse("line_of_sight");
    }
  }
  if (id == 9062) {
    if (!intent.centerTileX || !intent.centerTileY) return refuse("no_target");
    if (!_inSpellRangeToTile(ctx, caster.id, caster.floorId, *intent.centerTileX, *intent.centerTileY, id)) {
      return refuse("range");
    }
    // The wall needs a tile that the floor's fixed layout lets creatures walk on.
    if (!ctx.world._isStaticWalkable(caster.floorId, *intent.centerTileX, *intent.centerTileY)) return refuse("target");
  }

  // Only a single-target attack is measured to what it names: a channel in
  // the lockout is either a buff on its caster or a drain checked above.
  const auto kind = SpellBalanceData::offensiveKindFor(id);
  const bool singleKind = kind == HeadlessSpellKind::attackSingle;
  const bool away = reachesAway(id);
  if (singleKind || away) {
    // Area spells are measured by their centre, chains by their first hop
    // (the named creature) even when the intent also carries a centre, since
    // the chain strikes the creature and never the tile; a named target on
    // another floor is out of range.
    const bool chain = kind == HeadlessSpellKind::attackChain && id != 9011 && id != 9024 && id != 9036;
    if (away && !chain && hasCenter(intent)) {
      if (!_inSpellRangeToTile(ctx, caster.id, caster.floorId, *intent.centerTileX, *intent.centerTileY, id)) {
        return refuse("range");
      }
    } else if (intent.entityId) {
      const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId);
      if (m == nullptr || !m->alive) return refuse("no_target");
      if (!_spellTargetInRange(caster.floorId, id, m->floorId, caster.x, caster.y, m->x, m->y)) return refuse("range");
      if (!hostileSpellLineClear(ctx.world, caster.floorId, cx, cy, creatureTile(m->x), creatureTile(m->y))) {
        return refuse("line_of_sight");
      }
    } else if (intent.targetActorId && (singleKind || *intent.targetActorId != caster.id)) {
      const auto a = ctx.world.actor(*intent.targetActorId);
      if (!a || a->hp.value_or(0) <= 0) return refuse("no_target");
      if (!_spellTargetInRange(caster.floorId, id, a->floorId, caster.x, caster.y, a->x, a->y)) return refuse("range");
      if (!hostileSpellLineClear(ctx.world, caster.floorId, cx, cy, creatureTile(a->x), creatureTile(a->y))) {
        return refuse("line_of_sight");
      }
    }
  }
  return std::nullopt;
}

// An empty result means that no correction applies, not that the cast failed; callers then keep
// the requested tile. Without a caster there is no line to walk, and the requested tile comes back
// unchanged.
std::optional<TileXY> SpellAuthority::_resolvedProjectileImpactCenterTile(SpellContext ctx,
                                                                          const CastSpellIntent& intent) {
  if (!hasCenter(intent) || !projectileCorrected(intent.spellId)) return std::nullopt;
  const auto c = ctx.world.actor(intent.actorId);
  const TileXY given{*intent.centerTileX, *intent.centerTileY};
  if (!c) return given;
  const std::int64_t cx = creatureTile(c->x), cy = creatureTile(c->y);
  // Never walk a line longer than any spell reaches.
  if (chebyshevTileDistance(cx, cy, given.x, given.y) > kMaxSpellReachTiles) return TileXY{cx, cy};
  return ctx.world.projectileImpactTile(c->floorId, cx, cy, given.x, given.y);
}

// The order of precedence is the requested centre, the named monster, the named player, then the
// caster; 9050 skips all that and stays on its caster. With anchored set, the requested tile is
// kept even if a projectile would stop short of it.
std::optional<SpellCenter> SpellAuthority::_spellCenter(SpellContext ctx, const CastSpellIntent& intent,
                                                        bool anchored) {
  const auto c = ctx.world.actor(intent.actorId);
  if (intent.spellId == 9050) {
    if (!c) return std::nullopt;
    return SpellCenter{c->floorId, c->x, c->y};
  }
  if (hasCenter(intent)) {
    TileXY tile{*intent.centerTileX, *intent.centerTileY};
    if (!anchored) {
      if (const auto impact = _resolvedProjectileImpactCenterTile(ctx, intent)) tile = *impact;
    }
    // Doubles: a tile near the integer limit cannot overflow into a pixel.
    return SpellCenter{c ? c->floorId : 1, static_cast<double>(tile.x) * 16.0, static_cast<double>(tile.y) * 16.0};
  }
  if (intent.entityId) {
    if (const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId))
      return SpellCenter{m->floorId, m->x, m->y};
  }
  if (intent.targetActorId) {
    if (const auto a = ctx.world.actor(*intent.targetActorId)) return SpellCenter{a->floorId, a->x, a->y};
  }
  if (!c) return std::nullopt;
  return SpellCenter{c->floorId, c->x, c->y};
}

// A landing or impact tile already worked out by the caller wins over anything read from the
// intent. Unlike _spellCenter, a named player comes before a named monster, and with nothing to go
// by the result is empty rather than the caster's tile.
std::optional<TileXY> SpellAuthority::_castDestinationTile(SpellContext ctx, const CastSpellIntent& intent,
                                                           std::optional<TileXY> landing,
                                                           std::optional<TileXY> impact) {
  if (landing) return landing;
  if (impact) return impact;
  // These two report the caster's own tile, even when the intent carries a centre.
  if (intent.spellId == 9050 || intent.spellId == 9072) {
    if (const HeadlessActor* a = ctx.world.actorState(intent.actorId)) return TileXY{a->tileX(), a->tileY()};
  }
  if (hasCenter(intent)) return TileXY{*intent.centerTileX, *intent.centerTileY};
  if (intent.targetActorId) {
    if (const HeadlessActor* a = ctx.world.actorState(*intent.targetActorId)) return TileXY{a->tileX(), a->tileY()};
  }
  if (intent.entityId) {
    if (const HeadlessMonsterSnapshot* m = ctx.world.monster(*intent.entityId)) {
      return TileXY{creatureTile(m->x), creatureTile(m->y)};
    }
  }
  return std::nullopt;
}

}  // namespace quill::sim
