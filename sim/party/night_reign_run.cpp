// One night reign run: departures, the wave clock, spawning, victory and the
// ends of a run, and the hunt that points idle monsters at the players.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "imports/creature_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/monsters/monster_balance_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kFloor = NightReignRules::eventFloorId;
// The four straight steps must stay first: _huntField charges 2 for entries below index 4 and 3
// for the rest. Between equally good tiles _huntSteps takes the one listed earlier.
constexpr std::array<TileXY, 8> kNeighbours{{{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

void appendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  for (SimEvent& e : from) into.push_back(std::move(e));
}

TileXY tileOf(const HeadlessActor& a) {
  return {static_cast<std::int64_t>(a.x / 16.0), static_cast<std::int64_t>(a.y / 16.0)};
}

bool inOwnQuadrant(const HeadlessActor& a, std::int64_t tierIndex) {
  if (a.floorId != kFloor) return false;
  const TileXY t = tileOf(a);
  // Outside the map quadrantAt gives no value, which never equals a tier. Health is not looked at,
  // so a fallen player lying in the quarter still counts as inside.
  return NightReignRules::quadrantAt(t.x, t.y) == tierIndex;
}

// Drops ids whose monster is gone; dead ones are taken out of the world too.
void pruneDead(HeadlessDungeonState& world, std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> kept;
  kept.reserve(ids.size());
  for (const std::int64_t id : ids) {
    const HeadlessMonsterSnapshot* m = world.monster(id);
    if (m == nullptr) continue;
    // Zero hp counts as dead even while the alive flag is still set.
    if (!m->alive || m->hp <= 0) {
      world.unregisterMonster(id);
      continue;
    }
    kept.push_back(id);
  }
  ids.swap(kept);
}

NightReignResultEvent resultOf(const NightReignRun& run, const std::string& actorId, std::string_view outcome,
                               std::int64_t bonus = 0) {
  return {actorId, run.tierIndex, std::string(outcome), run.wavesCleared, bonus};
}

std::vector<const CreatureBalanceEntry*> catalogEntries() {
  std::vector<const CreatureBalanceEntry*> entries;
  for (const auto& [id, entry] : CreatureBalanceData::byId()) entries.push_back(&entry);
  return entries;
}

// A boss of the wave's boss list, or, when it has none, the toughest regular
// creature made five times as tough and as rewarding.
std::optional<ResolvedMonsterBalance> bossBalance(const NightReignWaveRoster& roster, Random& random) {
  if (!roster.bossIds.empty()) {
    const auto pick = random.nextInt(static_cast<std::int64_t>(roster.bossIds.size()));
    return MonsterBalanceAuthority::resolve(roster.bossIds[static_cast<std::size_t>(pick)]);
  }
  // Only a strictly higher hp replaces the pick, so on a tie the earlier id in the list stays. An
  // id without a catalog entry counts as 0 hp.
  std::optional<std::int64_t> best;
  std::int64_t bestHp = 0;
  for (const std::int64_t id : roster.regularIds) {
    const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(id);
    const std::int64_t hp = e != nullptr ? e->hp : 0;
    if (!best || hp > bestHp) {
      best = id;
      bestHp = hp;
    }
  }
  if (!best) return std::nullopt;
  auto balance = MonsterBalanceAuthority::resolve(*best);
  if (!balance) return std::nullopt;
  // Saturating keeps a huge value at the limit instead of letting it overflow; 200 hp becomes
  // 1000.
  balance->hp = saturatingMul(balance->hp, 5);
  balance->experience = saturatingMul(balance->experience, 5);
  return balance;
}

}  // namespace

std::vector<SimEvent> NightReignAuthority::_runEvents(const NightReignRun& run) {
  std::vector<SimEvent> events;
  for (const std::string& id : run.activeIds) {
    events.emplace_back(NightReignRunEvent{id, run.tierIndex, run.wave, NightReignRules::totalWaves, run.monstersLeft(),
                                           run.secondsLeft(), run.phase == NightReignRunPhase::victoryLinger});
  }
  return events;
}

std::vector<SimEvent> NightReignAuthority::_waveIncoming(const NightReignRun& run) {
  std::vector<std::string> ids = run.activeIds;
  std::sort(ids.begin(), ids.end());
  std::vector<SimEvent> events;
  for (const std::string& id : ids) {
    // run.wave is still the wave being fought, hence the + 1. The timer may already be below zero
    // after a long tick, hence the floor of 0.
    events.emplace_back(NightReignWaveIncomingEvent{id, run.tierIndex, run.wave + 1, std::max(0.0, run.timerSeconds)});
  }
  return events;
}

NightReignMarkersEvent NightReignAuthority::_markers(const HeadlessDungeonState& world, const NightReignRun& run) {
  NightReignMarkersEvent e{run.tierIndex, kFloor, {}, {}};
  // Positions are written as flat x, y pairs: monsters on (3, 4) and (5, 6) give 3, 4, 5, 6.
  // Readers must take two numbers at a time.
  const auto add = [&world](const std::vector<std::int64_t>& ids, std::vector<std::int64_t>& into) {
    for (const std::int64_t id : ids) {
      const HeadlessMonsterSnapshot* m = world.monster(id);
      if (m == nullptr || !m->alive) continue;
      into.push_back(m->tileX());
      into.push_back(m->tileY());
    }
  };
  add(run.regularMonsterIds, e.tiles);
  add(run.bossMonsterIds, e.bossTiles);
  return e;
}

std::vector<SimEvent> NightReignAuthority::_spawnWave(HeadlessDungeonState& world, NightReignRun& run, Random& random) {
  // The wave number and clock move on even when the roster is empty and nothing spawns.
  // spawnedThisWave then stays false, so before the last wave _tickRun waits out the timer instead
  // of skipping ahead.
  run.wave += 1;
  run.phase = NightReignRunPhase::fighting;
  run.timerSeconds = NightReignRules::waveSeconds(run.wave);
  run.incomingAnnounced = false;
  run.spawnedThisWave = false;
  const NightReignWaveRoster roster = NightReignRoster::forWave(catalogEntries(), run.tierIndex, run.wave);
  if (roster.regularIds.empty()) return {};
  const std::int64_t players = run.playerCount();
  // Survivors of earlier waves use up room too, so new monsters never lift the total above
  // monsterCap.
  const std::int64_t alive = run.monstersLeft();
  // Bosses take the room under the cap first.
  const std::int64_t bosses =
      std::min(NightReignRules::bossCount(players), std::max<std::int64_t>(0, NightReignRules::monsterCap - alive));
  const std::int64_t regular = std::min(NightReignRules::regularCount(players, run.wave),
                                        std::max<std::int64_t>(0, NightReignRules::monsterCap - bosses - alive));
  const NightReignRect area = NightReignRules::interiorRect(run.tierIndex);
  std::vector<TileXY> playerTiles;
  for (const std::string& id : run.activeIds) {
    if (const HeadlessActor* a = world.actorState(id)) playerTiles.push_back(tileOf(*a));
  }
  const NightReignRoster::TileTest accept = [&](std::int64_t x, std::int64_t y) {
    for (const TileXY& p : playerTiles) {
      // Keeps a five by five square round each player free: for a player on (50, 50), tile (52,
      // 48) is refused and (53, 50) may be used.
      if (std::llabs(p.x - x) <= 2 && std::llabs(p.y - y) <= 2) return false;
    }
    return world.canWalkTile(kFloor, x, y);
  };
  // Both placements share this set, so no boss is given a tile already handed to a regular
  // monster.
  NightReignRoster::TileSet taken;
  const std::vector<TileXY> regularTiles = NightReignRoster::spreadTiles(regular, area, random, accept, &taken);
  const std::vector<TileXY> bossTiles = NightReignRoster::randomTiles(bosses, area, random, taken, accept);
  std::vector<SimEvent> events;
  // Spawns one monster, reports it and files its id in the list passed in. Without a balance the
  // tile stays empty. The flag is set only after a real spawn, so _tickRun can tell a cleared wave
  // from one that never appeared.
  const auto spawn = [&](const std::optional<ResolvedMonsterBalance>& balance, TileXY t,
                         std::vector<std::int64_t>& into) {
    if (!balance) return;
    const std::int64_t id = MonsterBalanceAuthority::spawnResolved(world, *balance, kFloor, t.x, t.y);
    events.emplace_back(MonsterBalanceAuthority::spawnSnapshotEvent(*world.monster(id)));
    into.push_back(id);
    run.spawnedThisWave = true;
  };
  for (const TileXY& t : regularTiles) {
    const auto pick = random.nextInt(static_cast<std::int64_t>(roster.regularIds.size()));
    spawn(MonsterBalanceAuthority::resolve(roster.regularIds[static_cast<std::size_t>(pick)]), t,
          run.regularMonsterIds);
  }
  for (const TileXY& t : bossTiles) spawn(bossBalance(roster, random), t, run.bossMonsterIds);
  return events;
}

std::vector<SimEvent> NightReignAuthority::_victory(HeadlessDungeonState& world, NightReignRun& run) {
  // The phase change keeps _tickRun out of its fighting branch from the next tick on, so the bonus
  // is granted once. That method also counts down the 120 seconds before the run ends.
  run.phase = NightReignRunPhase::victoryLinger;
  run.timerSeconds = 120;
  // Everyone who enlisted shares the win, also those who fell or walked out
  // of the quarter before the last wave was cleared.
  std::vector<std::string> ids = run.enlistedIds;
  std::sort(ids.begin(), ids.end());
  std::vector<SimEvent> events;
  for (const std::string& id : ids) {
    const HeadlessActor* a = world.actorState(id);
    if (a == nullptr) continue;
    const std::int64_t level = std::max<std::int64_t>(1, world.levelOf(*a));
    // The bonus is half the experience between this level and the next, at least 1: a span of 1001
    // gives 500. The level is read before the grant, so levelling up through the bonus does not
    // change it.
    const std::int64_t span =
        saturatingSub(CharacterProgress::experienceForLevel(level + 1), CharacterProgress::experienceForLevel(level));
    const std::int64_t bonus = std::max<std::int64_t>(1, span / 2);
    appendAll(events, world.grantExperience(id, bonus, bonus));
    events.emplace_back(resultOf(run, id, "victory", bonus));
  }
  return events;
}

std::vector<SimEvent> NightReignAuthority::_clearQuadrant(HeadlessDungeonState& world, std::int64_t tierIndex) {
  // Uses the full zone, not the interior, so monsters and loot in the margin go as well.
  const NightReignRect zone = NightReignRules::zoneRect(tierIndex);
  std::vector<SimEvent> events;
  for (const std::int64_t id : world.monsters.keys()) {
    const HeadlessMonsterSnapshot* m = world.monster(id);
    if (m == nullptr || m->floorId != kFloor || !zone.contains(m->tileX(), m->tileY())) continue;
    // A player's summon standing in the quarter stays with its owner.
    if (m->isFriendly()) continue;
    // Read before unregistering, after which m should not be used. Bodies already dead are removed
    // without a despawn event.
    const bool wasAlive = m->alive;
    world.unregisterMonster(id);
    if (wasAlive) events.emplace_back(EntityDespawnedEvent{id});
  }
  // Copies the piles before removing any, since the events still need each pile's key and place
  // after it has left the ground.
  std::vector<GroundLootSnapshot> piles;
  for (const GroundLootSnapshot* pile : world.groundLoot.onFloor(kFloor)) {
    if (zone.contains(pile->tileX, pile->tileY)) piles.push_back(*pile);
  }
  for (const GroundLootSnapshot& pile : piles) {
    if (!world.groundLoot.remove(pile.lootKey)) continue;
    events.emplace_back(LootRemovedFromGroundEvent{pile.lootKey, pile.floorId, pile.tileX, pile.tileY});
  }
  return events;
}

std::vector<SimEvent> NightReignAuthority::_endRun(HeadlessDungeonState& world, NightReignRun& run,
                                                   std::optional<std::string_view> outcome) {
  auto& runs = world.nightReign.runs;
  const auto it = std::find_if(runs.begin(), runs.end(), [&run](const auto& r) { return r.get() == &run; });
  // Keeps the run alive to the end of this call even when the list held its last owner.
  std::shared_ptr<NightReignRun> keep;
  if (it != runs.end()) {
    keep = *it;
    runs.erase(it);
  }
  std::vector<std::string> ids = run.activeIds;
  std::sort(ids.begin(), ids.end());
  std::vector<SimEvent> events;
  for (const std::string& id : ids) {
    // No outcome is passed after a victory, whose results were already sent, or when nobody is
    // left in the run.
    if (outcome) events.emplace_back(resultOf(run, id, *outcome));
    const HeadlessActor* a = world.actorState(id);
    // Only the living are sent home here; this method does not move fallen players.
    if (a == nullptr || a->hp <= 0) continue;
    const RespawnDestination home = world.homeOf(*a);
    appendAll(events, world.relocateActorTo(id, home.floorId, home.x, home.y));
  }
  run.activeIds.clear();
  run.regularMonsterIds.clear();
  run.bossMonsterIds.clear();
  appendAll(events, _clearQuadrant(world, run.tierIndex));
  return events;
}

// Advances one run by dt seconds: players first, then the clock and waves, then the hunt and the
// periodic events. It returns right after each _endRun, because a run that was wound up must not
// be steered or reported again.
std::vector<SimEvent> NightReignAuthority::_tickRun(HeadlessDungeonState& world, NightReignRun& run, Random& random,
                                                    double dt) {
  std::vector<SimEvent> events;
  // Loops over a copy because dropActive changes the list. Players missing from the world go
  // without an event; those who walked out get a result.
  for (const std::string& id : std::vector<std::string>(run.activeIds)) {
    const HeadlessActor* a = world.actorState(id);
    if (a == nullptr) {
      run.dropActive(id);
    } else if (!inOwnQuadrant(*a, run.tierIndex)) {
      run.dropActive(id);
      events.emplace_back(resultOf(run, id, "left"));
    }
  }
  if (run.activeIds.empty()) {
    appendAll(events, _endRun(world, run, std::nullopt));
    return events;
  }
  if (run.phase == NightReignRunPhase::victoryLinger) {
    run.timerSeconds -= dt;
    if (run.timerSeconds <= 0) {
      appendAll(events, _endRun(world, run, std::nullopt));
      return events;
    }
  } else {
    // Pruning comes before the count, so that dead monsters are gone when the run is checked for a
    // cleared wave.
    pruneDead(world, run.regularMonsterIds);
    pruneDead(world, run.bossMonsterIds);
    run.timerSeconds -= dt;
    const std::int64_t left = run.monstersLeft();
    // Survivors carry over, so the count can jump: if wave 2 was never emptied and everything
    // falls during wave 3, it goes from 1 to 3.
    if (left == 0) run.wavesCleared = run.wave;
    if (run.wave < NightReignRules::totalWaves) {
      // Without spawnedThisWave, an empty floor before the first spawn would look like a cleared
      // wave and cut the waiting time to nothing.
      if (left == 0 && run.spawnedThisWave) {
        // Cleared early: the next wave comes at once, without a warning.
        run.timerSeconds = 0;
      } else if (!run.incomingAnnounced && run.timerSeconds <= 15) {
        run.incomingAnnounced = true;
        appendAll(events, _waveIncoming(run));
      }
      if (run.timerSeconds <= 0) {
        // Leftovers end the run when the next wave would not fit whole. waveSize never exceeds the
        // cap, so a cleared floor cannot be overrun.
        if (NightReignRules::waveSize(run.playerCount(), run.wave + 1) + run.monstersLeft() >
            NightReignRules::monsterCap) {
          appendAll(events, _endRun(world, run, "overrun"));
          return events;
        }
        appendAll(events, _spawnWave(world, run, random));
        appendAll(events, _runEvents(run));
        run.eventClock = 0;
      }
    } else if (left == 0) {
      // On the last wave the win is tested before the timeout, so killing the last monster on the
      // very tick the clock runs out is a victory.
      appendAll(events, _victory(world, run));
    } else if (run.timerSeconds <= 0) {
      appendAll(events, _endRun(world, run, "timeout"));
      return events;
    }
  }
  // The distance field is rebuilt about every two seconds, but _hunt runs each tick and steers by
  // the field it has.
  run.huntClock += dt;
  const bool rebuild = run.huntClock >= 2;
  if (rebuild) run.huntClock = 0;
  _hunt(world, run, rebuild);
  run.eventClock += dt;
  if (run.eventClock >= 1) {
    run.eventClock = 0;
    appendAll(events, _runEvents(run));
  }
  run.markerClock += dt;
  if (run.markerClock >= 2) {
    run.markerClock = 0;
    events.emplace_back(_markers(world, run));
  }
  return events;
}

// ---------------------------------------------------------------------------
// The hunt: one distance field per run over the interior, measured from the
// players, instead of a path search per monster.

std::vector<std::int32_t> NightReignAuthority::_huntField(const HeadlessDungeonState& world, std::int64_t tierIndex,
                                                          const std::vector<TileXY>& playerTiles) {
  const NightReignRect area = NightReignRules::interiorRect(tierIndex);
  const std::int64_t w = area.width(), h = area.height();
  // -1 marks a tile not reached. Costs are doubled so that a diagonal can count as 1.5 steps and
  // stay whole: two straight steps and a diagonal make 2 + 2 + 3 = 7.
  std::vector<std::int32_t> field(static_cast<std::size_t>(w * h), -1);
  std::vector<std::uint8_t> mask(field.size(), 0);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      mask[static_cast<std::size_t>(x + w * y)] =
          world.canMonsterCornerCutTile(kFloor, area.minX + x, area.minY + y) ? 1 : 0;
    }
  }
  std::vector<std::vector<std::size_t>> buckets(1);
  for (const TileXY& p : playerTiles) {
    // Players in the margin are no starting points. If none stands inside, the field stays at -1
    // and _huntSteps finds no way.
    if (!area.contains(p.x, p.y)) continue;
    const auto i = static_cast<std::size_t>((p.x - area.minX) + w * (p.y - area.minY));
    if (field[i] == 0) continue;
    field[i] = 0;
    buckets[0].push_back(i);
  }
  // Bucket d holds tiles reached at cost d. Each step costs at least 2, so new entries go into
  // later buckets and tiles are handled in order of rising cost.
  for (std::size_t d = 0; d < buckets.size(); ++d) {
    // The bucket may grow while it is read: index, never iterate.
    for (std::size_t k = 0; k < buckets[d].size(); ++k) {
      const std::size_t i = buckets[d][k];
      // Skips stale entries: a tile first reached at 5 and then at 4 sits in both buckets, and
      // only the entry for 4 counts.
      if (field[i] != static_cast<std::int32_t>(d)) continue;
      const auto x = static_cast<std::int64_t>(i) % w, y = static_cast<std::int64_t>(i) / w;
      for (std::size_t n = 0; n < kNeighbours.size(); ++n) {
        const std::int64_t nx = x + kNeighbours[n].x, ny = y + kNeighbours[n].y;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const auto j = static_cast<std::size_t>(nx + w * ny);
        if (mask[j] == 0) continue;
        const auto cost = static_cast<std::int32_t>(d) + (n < 4 ? 2 : 3);
        if (field[j] != -1 && field[j] <= cost) continue;
        field[j] = cost;
        // The resize can move the inner vectors, so hold no reference to buckets[d] across it.
        // Growing here also extends the outer loop.
        if (buckets.size() <= static_cast<std::size_t>(cost)) buckets.resize(static_cast<std::size_t>(cost) + 1);
        buckets[static_cast<std::size_t>(cost)].push_back(j);
      }
    }
  }
  return field;
}

std::vector<TileXY> NightReignAuthority::_huntSteps(const HeadlessDungeonState& world,
                                                    const HeadlessMonsterSnapshot& monster,
                                                    const std::vector<std::int32_t>& field, const NightReignRect& area,
                                                    std::int64_t tileX, std::int64_t tileY) {
  const std::int64_t w = area.width();
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return field[static_cast<std::size_t>((x - area.minX) + w * (y - area.minY))];
  };
  // The bounds test must stay first, as at() does not check its index. A value of 0 means the
  // monster already stands on a player's tile, and -1 that no way was found.
  if (!area.contains(tileX, tileY) || field.size() != static_cast<std::size_t>(w * area.height()) ||
      at(tileX, tileY) <= 0) {
    return {};
  }
  std::vector<TileXY> steps;
  TileXY cur{tileX, tileY};
  while (steps.size() < 4) {
    const std::int32_t here = at(cur.x, cur.y);
    if (here < 1) break;
    // Starting from the current value demands a real drop with each step, so the path cannot turn
    // in circles. From 5, with neighbours at 3 and 2, it takes 2.
    std::int32_t best = here;
    std::optional<TileXY> next;
    for (const TileXY& d : kNeighbours) {
      const TileXY n{cur.x + d.x, cur.y + d.y};
      if (!area.contains(n.x, n.y)) continue;
      const std::int32_t v = at(n.x, n.y);
      if (v < 0 || v >= best) continue;
      // The field knows walls only; the first step must also be free now.
      if (steps.empty() && !world.canMonsterWalkTile(monster.floorId, n.x, n.y, false, monster.entityId)) continue;
      best = v;
      next = n;
    }
    if (!next) break;
    steps.push_back(*next);
    cur = *next;
  }
  return steps;
}

void NightReignAuthority::_hunt(HeadlessDungeonState& world, NightReignRun& run, bool rebuild) {
  std::vector<TileXY> players;
  for (const std::string& id : run.activeIds) {
    const HeadlessActor* a = world.actorState(id);
    // Fallen players are not hunted. When nobody is alive, the monsters keep whatever steps they
    // had.
    if (a != nullptr && a->hp >= 1) players.push_back(tileOf(*a));
  }
  if (players.empty()) return;
  // The player list is fresh but the field can be about two seconds old, so steps may lead to
  // where a player stood.
  if (rebuild || !run.huntField) run.huntField = _huntField(world, run.tierIndex, players);
  const NightReignRect area = NightReignRules::interiorRect(run.tierIndex);
  const auto steer = [&](std::int64_t id) {
    HeadlessMonsterSnapshot* m = world.monster(id);
    if (m == nullptr || !m->alive || m->targetActorId || m->targetEntityId) return;
    const std::int64_t tx = m->tileX(), ty = m->tileY();
    const TileXY* nearest = &players.front();
    std::int64_t bestDistance = -1;
    for (const TileXY& p : players) {
      // A diagonal counts as one step, so 2 across and 5 down is 5. A tie goes to the player
      // listed first.
      const std::int64_t d = std::max(std::llabs(p.x - tx), std::llabs(p.y - ty));
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        nearest = &p;
      }
    }
    m->spawnWorldX = static_cast<double>(nearest->x) * 16.0;
    m->spawnWorldY = static_cast<double>(nearest->y) * 16.0;
    m->noTargetSeconds = std::max(m->noTargetSeconds, 30.0);
    std::vector<TileXY> steps = _huntSteps(world, *m, *run.huntField, area, tx, ty);
    // Finding no way leaves the old queue and goal in place.
    if (steps.empty()) return;
    m->chaseStepQueue = std::move(steps);
    // The goal is the nearest player by plain distance, while the steps follow the field round
    // walls and may lead towards another.
    m->chaseGoalTile = *nearest;
  };
  for (const std::int64_t id : run.regularMonsterIds) steer(id);
  for (const std::int64_t id : run.bossMonsterIds) steer(id);
}

}  // namespace quill::sim
