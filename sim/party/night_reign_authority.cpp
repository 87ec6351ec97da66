/*
 * Takes enlistments and their fees, keeps the start schedule and turns enlisted players into runs.
 * The intent handlers change gold and the entries in world.nightReign, and tick then does the
 * timed work: it starts a due event, broadcasts the status, steps the runs and pays owed refunds.
 * An entry ends in a cancel, a refund or a place in a run. Handlers change state first and then
 * build the events they return, so the events carry the new gold and counts.
 */
#include "sim/party/night_reign_authority.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "sim/core/numbers.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

void nightReignAppendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  for (SimEvent& e : from) into.push_back(std::move(e));
}

bool isBot(const HeadlessDungeonState& world, const std::string& actorId) {
  return world.virtualPlayerIds.get(actorId) != nullptr;
}

// Reads the entry and the gold at the moment of the call, so callers must finish their changes
// first. A tier of -1 means not enlisted; goldDelta is negative for a fee and positive for money
// returned.
NightReignEnlistmentEvent enlistmentOf(const NightReignState& s, const HeadlessActor& a, std::int64_t goldDelta = 0,
                                       std::string reason = {}) {
  const NightReignEnlistment* e = s.enlistments.get(a.id);
  return {a.id, e != nullptr ? e->tierIndex : -1, goldDelta, a.gold, std::move(reason)};
}

}  // namespace

NightReignScheduleState NightReignAuthority::_schedule(NightReignState& s, std::int64_t nowMs) {
  // An administrator's start replaces the regular timetable until its instant arrives. At that
  // instant it is dropped and the same call already answers from scheduleAt.
  if (s.adminStartAt) {
    if (nowMs < *s.adminStartAt) return NightReignRules::scheduleFor(nowMs, *s.adminStartAt);
    s.adminStartAt.reset();
  }
  return NightReignRules::scheduleAt(nowMs);
}

NightReignStatusEvent NightReignAuthority::_status(const NightReignState& s, const NightReignScheduleState& sch) {
  return {std::string(NightReignRules::phaseName(sch.phase)), sch.secondsUntilStart, s.enlistedPerTier()};
}

// Takes the world as mutable because _schedule may drop an administrator's start that has passed.
NightReignStatusEvent NightReignAuthority::statusAt(HeadlessDungeonState& world) {
  return _status(world.nightReign, _schedule(world.nightReign, world.clock().nowMillis()));
}

std::vector<SimEvent> NightReignAuthority::applyStatusRequest(const RequestNightReignStatusIntent& intent,
                                                              HeadlessDungeonState& world) {
  const HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  return {SimEvent(statusAt(world)), SimEvent(enlistmentOf(world.nightReign, *a))};
}

std::vector<SimEvent> NightReignAuthority::applyEnlist(const NightReignEnlistIntent& intent,
                                                       HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr || isBot(world, a->id)) return {};
  NightReignState& s = world.nightReign;
  const NightReignScheduleState sch = _schedule(s, world.clock().nowMillis());
  const NightReignTier* tier = NightReignRules::tier(intent.tierIndex);
  // A refusal carries a code and a zero gold change; the checks below return before anything is
  // charged or stored, and the first that fails names the reason.
  const auto refuse = [&](const char* code) { return std::vector<SimEvent>{enlistmentOf(s, *a, 0, code)}; };
  if (sch.phase == NightReignPhase::locked) return refuse("locked");
  if (sch.phase == NightReignPhase::idle) return refuse("not_open");
  if (a->hp <= 0) return refuse("dead");
  if (s.enlistments.contains(a->id)) return refuse("already_enlisted");
  if (s.activeRunFor(a->id) != nullptr) return refuse("in_event");
  const std::int64_t level = world.levelOf(*a);
  // Both level bounds are inclusive, and a tier without maxLevel is open upwards: level 100 fits
  // tier 0, level 101 needs tier 1, and level 301 or more fits tier 3. The null test comes first
  // and also covers the later uses of tier.
  if (tier == nullptr || level < tier->minLevel || (tier->maxLevel && level > *tier->maxLevel)) {
    return refuse("wrong_tier");
  }
  if (a->gold < tier->goldCost) return refuse("insufficient_gold");
  a->gold = saturatingSub(a->gold, tier->goldCost);
  // tick starts the event from nextStartAt, so an enlistment made before it was ever set must fill
  // it in.
  if (!s.nextStartAt) s.nextStartAt = sch.startsAtMs;
  // The fee paid is stored with the entry, so a cancel or refund returns that amount. With 12000
  // gold, tier 1 leaves 2000 and reports -10000.
  s.enlistments.insert_or_assign(a->id, NightReignEnlistment{intent.tierIndex, tier->goldCost});
  return {SimEvent(enlistmentOf(s, *a, -tier->goldCost)), SimEvent(_status(s, sch))};
}

std::vector<SimEvent> NightReignAuthority::applyCancel(const NightReignCancelIntent& intent,
                                                       HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  NightReignState& s = world.nightReign;
  const NightReignScheduleState sch = _schedule(s, world.clock().nowMillis());
  const auto refuse = [&](const char* code) { return std::vector<SimEvent>{enlistmentOf(s, *a, 0, code)}; };
  if (sch.phase == NightReignPhase::locked) return refuse("locked");
  if (sch.phase == NightReignPhase::idle) return refuse("not_open");
  const NightReignEnlistment* held = s.enlistments.get(a->id);
  if (held == nullptr) return refuse("not_enlisted");
  // Copied before the erase, because held points into the entry being removed.
  const std::int64_t paid = held->goldPaid;
  s.enlistments.erase(a->id);
  a->gold = saturatingAdd(a->gold, paid);
  return {SimEvent(enlistmentOf(s, *a, paid)), SimEvent(_status(s, sch))};
}

std::vector<SimEvent> NightReignAuthority::_refund(HeadlessDungeonState& world, const std::string& actorId,
                                                   std::int64_t amount) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr || !a->ready) {
    // Owed until the player is back and ready; amounts for one player add up.
    if (amount > 0) {
      std::int64_t& owed = world.nightReign.pendingRefunds[actorId];
      owed = saturatingAdd(owed, amount);
    }
    return {};
  }
  // The actor is present and ready here, so the gold is paid at once and the event shows the
  // balance after it.
  a->gold = saturatingAdd(a->gold, amount);
  return {SimEvent(NightReignEnlistmentEvent{a->id, -1, amount, a->gold, {}})};
}

std::vector<SimEvent> NightReignAuthority::_creditPendingRefunds(HeadlessDungeonState& world) {
  std::vector<SimEvent> events;
  // The ids are collected first because the loop below erases from pendingRefunds, which must not
  // happen while iterating over it.
  std::vector<std::string> ids;
  for (const auto& [id, amount] : world.nightReign.pendingRefunds) ids.push_back(id);
  for (const std::string& id : ids) {
    const HeadlessActor* a = world.actorState(id);
    // Testing readiness before the erase ensures that _refund pays out instead of writing the debt
    // back.
    if (a == nullptr || !a->ready) continue;
    const std::int64_t amount = *world.nightReign.pendingRefunds.get(id);
    world.nightReign.pendingRefunds.erase(id);
    nightReignAppendAll(events, _refund(world, id, amount));
  }
  return events;
}

std::vector<SimEvent> NightReignAuthority::_broadcastStatus(NightReignState& s, const NightReignScheduleState& sch) {
  if (sch.phase != NightReignPhase::idle) {
    // Rounded up to whole seconds so that steps within one second send nothing new: 29.8 and 29.1
    // both give 30, and 29.0 gives 29. The clamp keeps the value within what the integer
    // conversion can hold.
    const auto whole = static_cast<std::int64_t>(std::ceil(std::clamp(sch.secondsUntilStart, -1e15, 1e15)));
    if (whole != s.lastBroadcastSeconds || sch.phase != s.lastBroadcastPhase) {
      s.lastBroadcastSeconds = whole;
      s.lastBroadcastPhase = sch.phase;
      return {SimEvent(_status(s, sch))};
    }
    return {};
  }
  // Falling back to idle is announced once; clearing the seconds makes the next open phase
  // broadcast again.
  if (s.lastBroadcastPhase != NightReignPhase::idle) {
    s.lastBroadcastPhase = NightReignPhase::idle;
    s.lastBroadcastSeconds.reset();
    return {SimEvent(_status(s, sch))};
  }
  return {};
}

std::vector<SimEvent> NightReignAuthority::tick(HeadlessDungeonState& world, double dt) {
  // A negative, infinite or NaN step counts as zero, so run timers cannot be turned back or
  // spoiled. The start itself depends on the clock, not on dt.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  NightReignState& s = world.nightReign;
  const std::int64_t now = world.clock().nowMillis();
  std::vector<SimEvent> events;
  // The start is due against the schedule the previous step saw; an
  // administrator's start is cleared by _schedule once it has passed.
  const bool due = s.nextStartAt && now >= *s.nextStartAt;
  const NightReignScheduleState sch = _schedule(s, now);
  // Runs before nextStartAt is replaced and before the runs are stepped, so a run created here
  // gets its first _tickRun in this same step.
  if (due) nightReignAppendAll(events, _start(world, world.random()));
  s.nextStartAt = sch.startsAtMs;
  nightReignAppendAll(events, _broadcastStatus(s, sch));
  if (!s.runs.empty()) {
    // Iterates over a copy of the list, whose shared pointers keep each run alive even if stepping
    // one changes s.runs.
    const std::vector<std::shared_ptr<NightReignRun>> runs = s.runs;
    for (const auto& run : runs) nightReignAppendAll(events, _tickRun(world, *run, world.random(), dt));
  }
  if (!s.pendingRefunds.empty()) nightReignAppendAll(events, _creditPendingRefunds(world));
  return events;
}

std::string NightReignAuthority::scheduleAdminStart(HeadlessDungeonState& world, std::int64_t seconds) {
  NightReignState& s = world.nightReign;
  // Seconds become milliseconds, so 60 adds 60000; saturating arithmetic stops a huge value from
  // wrapping round.
  const std::int64_t at = saturatingAdd(world.clock().nowMillis(), saturatingMul(seconds, std::int64_t{1000}));
  s.adminStartAt = at;
  s.nextStartAt = at;
  // Forgetting the last broadcast makes the next step outside the idle phase send the status, even
  // if the whole second is unchanged.
  s.lastBroadcastSeconds.reset();
  return "Night Reign starts in " + std::to_string(seconds) + "s.";
}

bool NightReignAuthority::scheduleAdminStartAt(HeadlessDungeonState& world, std::int64_t startsAtMs) {
  NightReignState& s = world.nightReign;
  if (startsAtMs <= world.clock().nowMillis() || s.adminStartAt == startsAtMs) return false;
  s.adminStartAt = startsAtMs;
  // Both fields move together: _schedule reads adminStartAt, but tick decides from nextStartAt
  // whether a start is due.
  s.nextStartAt = startsAtMs;
  s.lastBroadcastSeconds.reset();
  return true;
}

std::vector<SimEvent> NightReignAuthority::_start(HeadlessDungeonState& world, Random& random) {
  NightReignState& s = world.nightReign;
  if (s.enlistments.empty()) return {};
  // The fees and tiers are still needed after the clear, so they are read from this copy. With the
  // live entries gone, players who enter are reported with tier -1.
  const OrderedMap<std::string, NightReignEnlistment> enlisted = s.enlistments;
  s.enlistments.clear();
  // If the event floor is not available here, the test below fails for everyone and all fees go to
  // _refund.
  const bool floorOk = world.authorityHasFloor(NightReignRules::eventFloorId);
  // Tiers ascending, ids ascending within a tier.
  std::map<std::int64_t, std::vector<std::string>> byTier;
  for (const auto& [id, e] : enlisted) byTier[e.tierIndex].push_back(id);
  std::vector<SimEvent> events;
  for (auto& [tierIndex, ids] : byTier) {
    // Sorting makes the pairing of players with tiles independent of the order in which they
    // enlisted.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> eligible;
    for (const std::string& id : ids) {
      const HeadlessActor* a = world.actorState(id);
      // A player in an arena match stays in it: pulling it out would lose
      // the match for its whole team. Its fee comes back instead.
      const bool inMatch = world.arenaMatches.activeMatchFor(id) != nullptr;
      if (floorOk && a != nullptr && a->hp > 0 && !inMatch && !isBot(world, id) &&
          NightReignRules::tier(tierIndex) != nullptr) {
        eligible.push_back(id);
      } else {
        nightReignAppendAll(events, _refund(world, id, enlisted.get(id)->goldPaid));
      }
    }
    if (eligible.empty()) continue;
    // A run of this tier left from an earlier start is ended before the new one takes its quarter.
    // Without eligible players this is not reached, and the old run goes on.
    if (const auto old = s.runOfTier(tierIndex)) nightReignAppendAll(events, _endRun(world, *old, "timeout"));
    const std::vector<TileXY> tiles = NightReignRoster::spreadTiles(
        static_cast<std::int64_t>(eligible.size()), NightReignRules::interiorRect(tierIndex), random,
        [&world](std::int64_t x, std::int64_t y) { return world.canWalkTile(NightReignRules::eventFloorId, x, y); });
    std::vector<std::string> entered;
    for (std::size_t j = 0; j < eligible.size(); ++j) {
      const std::string& id = eligible[j];
      // spreadTiles may return fewer tiles than asked for. With 5 players and 3 tiles, the first
      // three by id enter and the other two get their fee back.
      if (j >= tiles.size()) {
        nightReignAppendAll(events, _refund(world, id, enlisted.get(id)->goldPaid));
        continue;
      }
      HeadlessActor& a = *world.actorState(id);
      a.fightStatusSeconds = 0;
      events.emplace_back(FightStatusEvent{id, 0.0});
      nightReignAppendAll(events, world._relocateActor(a, NightReignRules::eventFloorId, tiles[j].x, tiles[j].y));
      // The actor is looked up again after the move rather than reusing the reference taken before
      // it.
      if (HeadlessActor* moved = world.actorState(id)) events.emplace_back(enlistmentOf(s, *moved));
      entered.push_back(id);
    }
    // A run is created only for players who got a tile, so an empty one never enters s.runs.
    if (entered.empty()) continue;
    auto run = std::make_shared<NightReignRun>(entered, tierIndex);
    s.runs.push_back(run);
    nightReignAppendAll(events, _spawnWave(world, *run, random));
    nightReignAppendAll(events, _runEvents(*run));
  }
  return events;
}

std::vector<SimEvent> NightReignAuthority::applyLethalHit(HeadlessDungeonState& world, const std::string& actorId) {
  HeadlessActor* a = world.actorState(actorId);
  // Bots are left out, as they are when enlisting and starting.
  if (a == nullptr || a->floorId != NightReignRules::eventFloorId || isBot(world, actorId) || a->hp >= 1) return {};
  // The world's revival rule brings the player home on its next step.
  a->revivalSeconds = 0.001;
  // The quick revival above applies to any player killed on this floor; only one still active in a
  // run is dropped from it and gets the fallen result, with the waves cleared so far.
  NightReignRun* run = world.nightReign.activeRunFor(actorId);
  if (run == nullptr) return {};
  run->dropActive(actorId);
  return {SimEvent(NightReignResultEvent{actorId, run->tierIndex, "fallen", run->wavesCleared, 0})};
}

bool NightReignAuthority::isLosslessDeath(const HeadlessActor& actor) noexcept {
  return actor.floorId == NightReignRules::eventFloorId;
}

}  // namespace quill::sim
