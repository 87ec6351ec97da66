/*
 * Decides one waygate journey at a time. An intent is resolved to a leg and a quest master's
 * entry, then run through a fixed chain of checks, and the first that fails names the reason sent
 * back. A journey that passes them rewrites the waygate flags in the actor's story flags and hands
 * the move to the world, with the gold taken in the callback given to that move. The flags are the
 * one state kept between journeys: when a waygate was last used, and which master a return mark
 * leads to and until when.
 */
#include "sim/world/waygate_authority.h"

#include <chrono>

#include "sim/map/floor_ids.h"
#include "sim/map/level_gates.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// An absent flag, a flag holding something other than text and text that does not parse all read
// as no time at all, so the callers treat them alike.
std::optional<Timestamp> timeFlag(const WaygateState::Flags& flags, const char* key) {
  const StoryFlagValue* v = flags.get(key);
  const auto* text = v == nullptr ? nullptr : std::get_if<std::string>(v);
  if (text == nullptr) return std::nullopt;
  return parseIsoTimestamp(*text);
}

// The cast cuts toward zero, so 1799.9 seconds count as 1799 and a cooldown of 1800 is over only
// once the full time has passed.
std::int64_t wholeSecondsBetween(Timestamp from, Timestamp to) {
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

// The arena ring of floor 103, borders included.
bool inArenaRing(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  // Both ends belong to the ring, which makes it 32 tiles wide and 23 high.
  return floorId == 103 && x >= 77 && x <= 108 && y >= 87 && y <= 109;
}

}  // namespace

std::optional<Timestamp> WaygateState::usedAt(const Flags& flags) { return timeFlag(flags, kUsedAtFlag); }

// The flag holds the master's id, a bar and the expiry time. The text is split at its first bar,
// so a master's id must not contain one. A missing bar, an empty id or an unreadable time gives no
// mark. Expiry is not judged here; apply compares it with the clock.
std::optional<WaygateMark> WaygateState::mark(const Flags& flags) {
  const StoryFlagValue* v = flags.get(kMarkFlag);
  const auto* text = v == nullptr ? nullptr : std::get_if<std::string>(v);
  if (text == nullptr) return std::nullopt;
  const std::size_t bar = text->find('|');
  if (bar == std::string::npos || bar == 0) return std::nullopt;
  const auto expires = parseIsoTimestamp(std::string_view(*text).substr(bar + 1));
  if (!expires) return std::nullopt;
  return WaygateMark{text->substr(0, bar), *expires};
}

// Rewrites the whole waygate state: whatever is not passed in is erased. A caller that only wants
// to drop the mark must therefore read the used time first and hand it back, or the cooldown is
// lost with it.
void WaygateState::write(Flags& flags, std::optional<Timestamp> markExpiresAt, const std::string& markNpcId,
                         std::optional<Timestamp> usedAt) {
  if (usedAt) {
    flags.insert_or_assign(kUsedAtFlag, formatIsoTimestamp(*usedAt));
  } else {
    flags.erase(kUsedAtFlag);
  }
  // The text and the boolean flag are set and erased together, so one is never written here
  // without the other.
  if (!markNpcId.empty() && markExpiresAt) {
    flags.insert_or_assign(kMarkFlag, markNpcId + "|" + formatIsoTimestamp(*markExpiresAt));
    flags.insert_or_assign(kMarkedFlag, true);
  } else {
    flags.erase(kMarkFlag);
    flags.erase(kMarkedFlag);
  }
}

RespawnDestination WaygateAuthority::outDestination(const WaygateMasterEntry& entry) {
  const Land* land = Lands::byId(entry.landId);
  return RespawnDestinationAuthority::landHome(land != nullptr ? *land : Lands::mainland());
}

// A waygate used 600 seconds ago leaves 1800 - 600 = 1200 seconds. No recorded use means no wait.
std::int64_t WaygateAuthority::cooldownRemainingSeconds(const WaygateState::Flags& flags, Timestamp now) {
  const auto used = WaygateState::usedAt(flags);
  if (!used) return 0;
  const std::int64_t elapsed = wholeSecondsBetween(*used, now);
  return elapsed >= kCooldownSeconds ? 0 : kCooldownSeconds - elapsed;
}

// The seconds matter only for "cooldown" and the level only for "level_required". A reason not
// listed here, such as "unknown_waygate", gets the last line.
std::string WaygateAuthority::rejectMessage(std::string_view reason, std::int64_t remainingSeconds,
                                            std::int64_t requiredLevel) {
  if (reason == "not_at_quest_master") return "Stand beside the Quest Master to use the waygate.";
  if (reason == "not_at_lantern") return "The return mark answers only beside the land's quest giver.";
  if (reason == "in_combat") return "You cannot use a waygate while fighting.";
  if (reason == "in_instance") return "Waygates do not reach into dungeons.";
  if (reason == "in_hidden_pocket") return "Waygates do not reach into hidden places.";
  if (reason == "in_arena") return "Waygates do not open in the arena.";
  if (reason == "in_event") return "Waygates do not open during Night Reign.";
  if (reason == "level_required") return "Level " + std::to_string(requiredLevel) + " required for that road.";
  if (reason == "not_attuned") {
    return "The waygate does not know your tread yet. Earn the Quest Master's trust first.";
  }
  // With 61 seconds left this gives (61 + 59) / 60 = 2 minutes, and with 60 it gives 1.
  if (reason == "cooldown") {
    // Any part of a minute counts as a whole one.
    const std::int64_t minutes = remainingSeconds <= 0 ? 0 : (remainingSeconds + 59) / 60;
    return "The waygates need to rest: " + std::to_string(minutes) + " min left.";
  }
  if (reason == "no_return_mark") return "You carry no return mark.";
  if (reason == "gate_not_walked") return "Walk through that gate once before the waygate will carry you past it.";
  if (reason == "not_enough_gold") return "You cannot afford the waygate.";
  if (reason == "no_landing") return "The way is blocked. Try again in a moment.";
  return "The waygate stays dark.";
}

// An unknown actor gets an empty answer, not a rejection. The order of the checks decides which
// reason a player sees when several apply. A refusal changes nothing in the actor, except that an
// expired mark is erased.
std::vector<SimEvent> WaygateAuthority::apply(const WaygateTravelIntent& intent, HeadlessDungeonState& world) {
  HeadlessActor* found = world.actorState(intent.actorId);
  if (found == nullptr) return {};
  HeadlessActor& a = *found;
  const Timestamp now = world.clock().now();
  const auto reject = [&](std::string reason, std::int64_t remaining = 0, std::int64_t level = 0) {
    return std::vector<SimEvent>{
        SimEvent(WaygateRejectedEvent{a.id, intent.npcId, intent.leg, std::move(reason), remaining, level})};
  };
  const std::optional<WaygateLeg> leg = parseWaygateLeg(intent.leg);
  const std::optional<WaygateMark> mark = WaygateState::mark(a.storyFlags);
  // The back leg names no master of its own: the mark decides where it leads.
  std::optional<WaygateMasterEntry> entry;
  // An unparsed leg equals no leg, so it looks up no entry and is refused just below, before the
  // leg is dereferenced.
  if (leg == WaygateLeg::back) {
    if (mark) entry = world.ports().questMasterEntry(mark->npcId);
  } else if (leg) {
    entry = world.ports().questMasterEntry(intent.npcId);
  }
  if (!leg) return reject("unknown_waygate");
  if (*leg == WaygateLeg::back) {
    if (!mark) return reject("no_return_mark");
    // A mark is already dead at the exact second it expires. Its flags are erased but the used
    // time is written back, so the cooldown runs on.
    if (now >= mark->expiresAt) {
      WaygateState::write(a.storyFlags, std::nullopt, "", WaygateState::usedAt(a.storyFlags));
      std::vector<SimEvent> events = reject("no_return_mark");
      events.emplace_back(StoryFlagsEvent{a.id, {}, {WaygateState::kMarkedFlag}, "", std::nullopt});
      return events;
    }
  }
  // From here on the entry and its waygate exist, and a hop has a destination floor, which the
  // dereferences further down rely on.
  if (!entry || !entry->waygate || (*leg == WaygateLeg::hop && !entry->waygate->hopFloorId)) {
    return reject("unknown_waygate");
  }
  const WaygateSpec& spec = *entry->waygate;
  if (a.hp <= 0 || world.actorInCombat(a) || a.hasCombatStatus() || world.monsterTargetsActor(a.id)) {
    return reject("in_combat");
  }
  if (Lands::landOf(a.floorId) == nullptr) return reject("in_instance");
  if (world.hiddenPocketAt(a.floorId, a.tileX(), a.tileY()) != nullptr) return reject("in_hidden_pocket");
  if (world.ports().inArenaMatch(world, a.id) || inArenaRing(a.floorId, a.tileX(), a.tileY())) {
    return reject("in_arena");
  }
  if (a.floorId == 104) return reject("in_event");
  if (*leg == WaygateLeg::back) {
    if (!world.ports().actorMayUseNpc(world, a, entry->landGiverNpcId)) return reject("not_at_lantern");
  } else if (!world.ports().actorMayUseNpc(world, a, entry->npcId)) {
    return reject("not_at_quest_master");
  }
  // For the back leg the rank is the one held with the master in the mark. The comparison relies
  // on QuestMasterRank listing its ranks from lowest to highest.
  const QuestMasterRank rank = world.ports().questMasterRank(world, a, entry->npcId);
  const QuestMasterRank needed = *leg == WaygateLeg::out ? QuestMasterRank::trusted : QuestMasterRank::sworn;
  if (rank < needed) return reject("not_attuned");
  if (*leg != WaygateLeg::out) {
    const std::int64_t level = *leg == WaygateLeg::back ? entry->requiredLevel : spec.hopLevel;
    if (world.levelOf(a) < level) return reject("level_required", 0, level);
  }
  // The flag is keyed by the gate's floor and the hop level; with no gate floor given, the hop's
  // destination floor stands in.
  if (*leg == WaygateLeg::hop && !a.storyFlag(WalkedGates::flag(spec.gateFloorId.value_or(*spec.hopFloorId),
                                                                   spec.hopLevel))) {
    return reject("gate_not_walked");
  }
  // The back leg skips the cooldown. The out leg that grants the mark also starts the 1800
  // seconds, and the mark lives only 1200, so a waiting return could never be used.
  if (*leg != WaygateLeg::back) {
    if (const std::int64_t left = cooldownRemainingSeconds(a.storyFlags, now); left > 0) {
      return reject("cooldown", left);
    }
  }
  if (a.gold < spec.goldCost) return reject("not_enough_gold");
  RespawnDestination to;
  if (*leg == WaygateLeg::out) {
    to = outDestination(*entry);
  } else if (*leg == WaygateLeg::back) {
    // Aims one tile further in y than the master's own: for a master at (40, 12) the landing is
    // sought around (40, 13).
    to = {entry->floorId, entry->x, entry->y + 1};
  } else {
    to = {*spec.hopFloorId, spec.hopX, spec.hopY};
  }
  // The tile or one of its eight neighbours; nothing is charged without one.
  const auto landing = world.freeLandingNear(to.floorId, to.x, to.y, a.id, 1);
  if (!landing) return reject("no_landing");

  std::optional<Timestamp> usedAt = WaygateState::usedAt(a.storyFlags);
  if (*leg != WaygateLeg::back) usedAt = now;
  std::string markNpcId;
  std::optional<Timestamp> markExpiresAt;
  // A trusted player is carried out without a mark. Back and hop also leave the mark empty, so the
  // write below erases the old one: back spends it, hop drops it.
  if (*leg == WaygateLeg::out && rank == QuestMasterRank::sworn) {
    markNpcId = entry->npcId;
    markExpiresAt = now + std::chrono::seconds(kMarkLifeSeconds);
  }
  // Comes after the last check that can refuse, so a refused journey starts no cooldown.
  WaygateState::write(a.storyFlags, markExpiresAt, markNpcId, usedAt);
  const std::string masterId = entry->npcId;
  const std::int64_t cost = spec.goldCost;
  // The callback captures locals by reference and must run before apply returns. Gold is taken
  // before the event is built, so the event shows the balance after payment.
  return world._relocateActor(a, to.floorId, landing->x, landing->y,
                              [&](std::int64_t f, std::int64_t x, std::int64_t y) {
                                a.gold -= cost;
                                return std::vector<SimEvent>{SimEvent(WaygateTravelEvent{
                                    a.id, masterId, intent.leg, cost, a.gold, f, x, y,
                                    *leg == WaygateLeg::back ? std::nullopt : usedAt, markNpcId, markExpiresAt})};
                              });
}

}  // namespace quill::sim
