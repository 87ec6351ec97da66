/*
 * Turns a floor's "hiddenPockets" list into records and runs the visits that let players stay
 * inside them. A visit is one entry per actor in world.hiddenPocketVisits. startVisit writes it
 * with a deadline on the world clock, and tick ends it when the visitor walks out, takes the exit
 * or runs out of time. tickHiddenPockets is the entry for each step: it checks the visits every
 * time and adds a sweep for actors inside without a visit about once a second. Both ways of
 * sending an actor back go through sendBack, which drops the visit, reports it and then moves the
 * actor.
 */
#include "sim/world/hidden_pockets.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Exactly n numbers, else nothing.
std::optional<std::vector<std::int64_t>> numbers(const Json& entry, std::string_view key, std::size_t n) {
  const Json* list = member(entry, key);
  // The exact length lets the caller index the result without further checks.
  if (list == nullptr || !list->is_array() || list->size() != n) return std::nullopt;
  std::vector<std::int64_t> out;
  for (const Json& v : *list) {
    // One element that is no number voids the whole list, so a rectangle is never half read.
    if (!v.is_number()) return std::nullopt;
    out.push_back(truncatedInt(v));
  }
  return out;
}

// A present value must be a number; absent gives the default.
std::int64_t numberOr(const Json& object, std::string_view key, std::int64_t fallback) {
  const Json* v = member(object, key);
  if (v == nullptr) return fallback;
  if (!v->is_number()) throw ContentError("hidden pocket: \"" + std::string(key) + "\" must be a number");
  return truncatedInt(*v);
}

// An absent key gives nothing, so the caller picks its own default; an empty text counts as
// present and is kept.
std::optional<std::string> textOr(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) throw ContentError("hidden pocket: \"" + std::string(key) + "\" must be a text");
  return v->get<std::string>();
}

}  // namespace

// The shape of an entry is checked before its optional values are read. An entry without a sound
// rectangle is therefore skipped quietly, even if its "xpBonusPct" is a text that would otherwise
// throw.
std::vector<HiddenPocket> parseHiddenPockets(const Json& document, std::int64_t floorId) {
  std::vector<HiddenPocket> out;
  const Json* list = member(document, "hiddenPockets");
  if (list == nullptr || !list->is_array()) return out;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    const Json* id = member(entry, "id");
    if (id == nullptr || !id->is_string() || id->get<std::string>().empty()) continue;
    const auto rect = numbers(entry, "rect", 4);
    const auto landing = numbers(entry, "landing", 2);
    const auto exit = numbers(entry, "exit", 2);
    const Json* back = member(entry, "returnTo");
    if (!rect || !landing || !exit || back == nullptr || !back->is_object()) continue;
    // Both coordinates must be present, so the fallback 0 given for them below never applies; one
    // that is no number still throws there.
    if (member(*back, "x") == nullptr || member(*back, "y") == nullptr) continue;
    // A rectangle without width or height would contain no tile at all.
    if ((*rect)[2] < 1 || (*rect)[3] < 1) continue;
    HiddenPocket p;
    p.id = id->get<std::string>();
    p.name = textOr(entry, "name").value_or(p.id);
    (void)textOr(entry, "kind");
    p.floorId = floorId;
    p.x = (*rect)[0];
    p.y = (*rect)[1];
    p.width = (*rect)[2];
    p.height = (*rect)[3];
    p.exitX = (*exit)[0];
    p.exitY = (*exit)[1];
    p.returnX = numberOr(*back, "x", 0);
    p.returnY = numberOr(*back, "y", 0);
    // Without a "floor" the way back stays on the pocket's own floor.
    p.returnFloorId = numberOr(*back, "floor", floorId);
    p.xpBonusPct = std::clamp<std::int64_t>(numberOr(entry, "xpBonusPct", 0), 0, 100);
    // Out of range values are pulled to the nearest bound rather than refused: 10 seconds becomes
    // 60, and 100000 becomes 86400.
    p.durationSeconds = std::clamp<std::int64_t>(numberOr(entry, "durationSeconds", 1800), 60, 86400);
    p.maxOccupants = std::clamp<std::int64_t>(numberOr(entry, "maxOccupants", 8), 1, 1000);
    out.push_back(std::move(p));
  }
  return out;
}

// Where pockets overlap, the first in list order wins. The result points into the floor's own
// list, so it must not be kept across a change of that list.
const HiddenPocket* HeadlessDungeonState::hiddenPocketAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const auto* pockets = hiddenPocketsByFloor.get(floorId);
  if (pockets == nullptr) return nullptr;
  for (const HiddenPocket& p : *pockets) {
    if (p.contains(x, y)) return &p;
  }
  return nullptr;
}

// Parsing does not refuse a repeated id, and the first pocket that bears it is the one found here.
const HiddenPocket* HeadlessDungeonState::hiddenPocketById(std::int64_t floorId, const std::string& id) const {
  const auto* pockets = hiddenPocketsByFloor.get(floorId);
  if (pockets == nullptr) return nullptr;
  for (const HiddenPocket& p : *pockets) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// Counts by where actors stand now, not by visits, so someone inside without a visit takes up a
// place until the sweep removes them.
std::int64_t HiddenPocketAuthority::occupants(const HeadlessDungeonState& world, const HiddenPocket& pocket,
                                              const std::string& actorId) {
  std::int64_t n = 0;
  world.actors.forEach([&](const std::string& id, const std::unique_ptr<HeadlessActor>& a) {
    if (id == actorId || world.virtualPlayerIds.contains(id) || a->floorId != pocket.floorId) return;
    if (pocket.contains(a->tileX(), a->tileY())) ++n;
  });
  return n;
}

// With maxOccupants 8, seven others leave room and eight do not. startVisit does not repeat this
// test, so a caller that wants the limit kept must ask first.
bool HiddenPocketAuthority::hasRoomFor(const HeadlessDungeonState& world, const HiddenPocket& pocket,
                                       const std::string& actorId) {
  return occupants(world, pocket, actorId) < pocket.maxOccupants;
}

// Grants the time but does not move the actor. The caller has to have the actor inside the pocket
// by the next tick, which otherwise drops the visit.
std::vector<SimEvent> HiddenPocketAuthority::startVisit(HeadlessDungeonState& world, const std::string& actorId,
                                                        const HiddenPocket& pocket) {
  // Nothing of an earlier visit carries over: the new one has its full time and its warning still
  // to come.
  world.hiddenPocketVisits.erase(actorId);
  world.hiddenPocketVisits.insert_or_assign(
      actorId, HiddenPocketVisit{pocket.id, pocket.floorId,
                                 world.elapsedSeconds + static_cast<double>(pocket.durationSeconds), false});
  HiddenPocketEvent e;
  e.actorId = actorId;
  e.pocketId = pocket.id;
  e.pocketName = pocket.name;
  e.phase = HiddenPocketPhase::entered;
  e.remainingSeconds = pocket.durationSeconds;
  e.xpBonusPct = pocket.xpBonusPct;
  return {SimEvent(std::move(e))};
}

namespace {

// Works for strays too, for whom the erase finds nothing. The pocket's event comes first in the
// result, ahead of those the relocation yields.
std::vector<SimEvent> sendBack(HeadlessDungeonState& world, const std::string& actorId, const HiddenPocket& pocket,
                               HiddenPocketPhase phase) {
  // From here on a pointer the caller holds to this visit is no longer valid.
  world.hiddenPocketVisits.erase(actorId);
  HiddenPocketEvent e;
  e.actorId = actorId;
  e.pocketId = pocket.id;
  e.pocketName = pocket.name;
  e.phase = phase;
  e.remainingSeconds = 0;
  e.xpBonusPct = pocket.xpBonusPct;
  e.floorId = pocket.returnFloorId;
  e.toX = pocket.returnX;
  e.toY = pocket.returnY;
  std::vector<SimEvent> events{SimEvent(std::move(e))};
  for (SimEvent& moved : world.relocateActorTo(actorId, pocket.returnFloorId, pocket.returnX, pocket.returnY)) {
    events.push_back(std::move(moved));
  }
  return events;
}

}  // namespace

std::vector<SimEvent> HiddenPocketAuthority::tick(HeadlessDungeonState& world, bool sweep) {
  std::vector<SimEvent> events;
  // Sending back removes visits and moves actors: walk copies.
  for (const std::string& actorId : world.hiddenPocketVisits.keys()) {
    const HiddenPocketVisit* visit = world.hiddenPocketVisits.get(actorId);
    // The keys were copied before the loop, so a visit may have gone since.
    if (visit == nullptr) continue;
    const HeadlessActor* a = world.actorState(actorId);
    const HiddenPocket* pocket = world.hiddenPocketById(visit->floorId, visit->pocketId);
    // A visit ends without event or relocation when the actor or pocket is gone or the actor is no
    // longer inside.
    if (a == nullptr || pocket == nullptr || a->floorId != pocket->floorId ||
        !pocket->contains(a->tileX(), a->tileY())) {
      world.hiddenPocketVisits.erase(actorId);
      continue;
    }
    // The dead stay where they are and keep their visit, but the deadline runs on: an actor
    // revived in place after it is sent back on the next tick.
    if (a->hp <= 0) continue;
    const HiddenPocket copy = *pocket;
    // Tested before the time, so a visitor on the exit at the last moment is reported as left, not
    // expired.
    if (a->tileX() == copy.exitX && a->tileY() == copy.exitY) {
      for (SimEvent& e : sendBack(world, actorId, copy, HiddenPocketPhase::left)) events.push_back(std::move(e));
      continue;
    }
    const double left = visit->expiresAtSeconds - world.elapsedSeconds;
    if (left <= 0) {
      for (SimEvent& e : sendBack(world, actorId, copy, HiddenPocketPhase::expired)) events.push_back(std::move(e));
      continue;
    }
    // warningSent keeps this to one warning per visit. A pocket of 60 seconds, the shortest
    // allowed, warns on its first check.
    if (!visit->warningSent && left <= kWarningSeconds) {
      world.hiddenPocketVisits.get(actorId)->warningSent = true;
      HiddenPocketEvent e;
      e.actorId = actorId;
      e.pocketId = copy.id;
      e.pocketName = copy.name;
      e.phase = HiddenPocketPhase::warning;
      // Rounded up, so 59.2 seconds left reads as 60, and a warning never reports 0.
      e.remainingSeconds = static_cast<std::int64_t>(std::ceil(left));
      e.xpBonusPct = copy.xpBonusPct;
      events.emplace_back(std::move(e));
    }
  }
  if (!sweep) return events;
  // The sweep runs after the visits, so an actor whose visit was just dropped for leaving one
  // pocket is caught here if standing in another.
  for (const std::string& actorId : world.actors.keys()) {
    const HeadlessActor* a = world.actorState(actorId);
    if (a == nullptr || a->hp <= 0 || world.virtualPlayerIds.contains(actorId) ||
        world.hiddenPocketVisits.get(actorId) != nullptr) {
      continue;
    }
    const HiddenPocket* pocket = world.hiddenPocketAt(a->floorId, a->tileX(), a->tileY());
    if (pocket == nullptr) continue;
    const HiddenPocket copy = *pocket;
    // Strays have no phase of their own and are reported as expired.
    for (SimEvent& e : sendBack(world, actorId, copy, HiddenPocketPhase::expired)) events.push_back(std::move(e));
  }
  return events;
}

std::vector<SimEvent> tickHiddenPockets(HeadlessDungeonState& world, double dt) {
  if (world.hiddenPocketsByFloor.empty()) return {};
  world.hiddenPocketTickAccumulator += dt;
  bool sweep = false;
  if (world.hiddenPocketTickAccumulator >= 1.0) {
    // Set to zero instead of reduced by one, so the excess is dropped and a long step gives one
    // sweep at most. With steps of 0.3 the sweep comes on each fourth, at 1.2.
    world.hiddenPocketTickAccumulator = 0;
    sweep = true;
  }
  // Visits are checked on every step so that exits and deadlines take effect at once; only the
  // search through all actors waits for the sweep.
  if (!sweep && world.hiddenPocketVisits.empty()) return {};
  return HiddenPocketAuthority::tick(world, sweep);
}

}  // namespace quill::sim
