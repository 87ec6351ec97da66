/*
 * Tracks how long the unique passives still rest, tells the client, and carries the rests across a
 * save. Two kinds of time are in play: live clocks count in the world's elapsed seconds, while
 * saved ones are wall-clock timestamps kept on the actor. notePassiveCooldown writes the saved
 * time and queues an event, restoreSaved turns saved times back into live clocks, and
 * activeEventsFor reports whatever is still running. PassiveCooldownSave moves the saved times to
 * and from JSON.
 */
#include "sim/combat/passive_cooldowns.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "sim/forge/forge_pvp_rite_combat.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The longest rest a saved time may bring back, in seconds; one further ahead than this is dropped
// by restoreSaved.
constexpr double kMaxRestoreSeconds = 3600.0;

// The live clock of a passive: the ready time in the world's elapsed
// seconds under its key, or none for the passives whose clocks the rite
// rules keep.
double* liveReadyAt(HeadlessDungeonState& world, const HeadlessActor& a, UniquePassiveCooldown p) {
  UniqueAccessoryProcState& s = world.uniqueAccessoryProcs;
  const std::string key = UniqueItemRules::accountKey(a);
  switch (p) {
    case UniquePassiveCooldown::rebirth:
      return &s.rebirthReadyAt[key];
    case UniquePassiveCooldown::lastStand:
      return &s.lastStandReadyAt[key];
    default:
      return nullptr;
  }
}

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// Indexes the table by the enum's numeric value, so the table's rows must stay in the order of the
// enum.
const UniquePassiveCooldownInfo& passiveCooldownInfo(UniquePassiveCooldown passive) noexcept {
  return kUniquePassiveCooldowns[static_cast<std::size_t>(passive)];
}

std::optional<UniquePassiveCooldown> uniquePassiveCooldownFromKey(std::string_view key) noexcept {
  for (const auto& info : kUniquePassiveCooldowns) {
    if (info.wireKey == key) return info.value;
  }
  return std::nullopt;
}

// This does not set the live clock that remainingFor reads; it only stores the saved time and
// queues the event. The event carries the same seconds twice, as the rest left and as the total,
// since the rest has just begun. Zero, negative and not-a-number seconds are ignored.
void UniquePassiveCooldowns::notePassiveCooldown(HeadlessDungeonState& world, HeadlessActor& actor,
                                                 UniquePassiveCooldown passive, double seconds) {
  if (!(seconds > 0)) return;
  const UniquePassiveCooldownInfo& info = passiveCooldownInfo(passive);
  std::optional<Timestamp> readyAt;
  // Only persisted passives get a wall-clock time, rounded to whole milliseconds; for the others
  // the event goes out without one.
  if (info.persisted) {
    readyAt =
        world.clock().now() + std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
    actor.passiveCooldownReadyAt.insert_or_assign(std::string(info.wireKey), *readyAt);
  }
  world.pendingUniqueProcEvents.emplace_back(
      UniquePassiveCooldownEvent{actor.id, std::string(info.wireKey), seconds, seconds, readyAt});
}

// Ready times are compared with the elapsed seconds: ready at 130 with 100 elapsed leaves 30, and
// a time already past gives 0. An actor without an entry has nothing left to wait for.
double UniquePassiveCooldowns::remainingFor(const HeadlessDungeonState& world, const HeadlessActor& a,
                                            UniquePassiveCooldown p) {
  if (p == UniquePassiveCooldown::bulwark) return world.defensiveRites.bulwarkRemaining(UniqueItemRules::accountKey(a));
  if (p == UniquePassiveCooldown::manaRebound) {
    return world.defensiveRites.manaReboundRemaining(UniqueItemRules::accountKey(a));
  }
  const UniqueAccessoryProcState& s = world.uniqueAccessoryProcs;
  // The static charge and the spell mirror rest per character, not per account.
  if (p == UniquePassiveCooldown::staticCharge) {
    const auto it = s.staticReadyAt.find(a.id);
    return it == s.staticReadyAt.end() ? 0 : std::max(0.0, it->second - world.elapsedSeconds);
  }
  if (p == UniquePassiveCooldown::spellMirror) return world.pvpRiteProcs.spellMirrorRemaining(a.id);
  // Every passive not handled above lands here, and all but rebirth read the last stand's map, so
  // a new passive needs its own branch before this line.
  const auto& map = p == UniquePassiveCooldown::rebirth ? s.rebirthReadyAt : s.lastStandReadyAt;
  const auto it = map.find(UniqueItemRules::accountKey(a));
  if (it == map.end()) return 0;
  return std::max(0.0, it->second - world.elapsedSeconds);
}

// The total follows what the actor has now, not what it had when the rest began, and is 0 when the
// matching ability or rite is absent. A last stand without a cooldown of its own counts as 60
// seconds.
double UniquePassiveCooldowns::totalFor(const HeadlessActor& a, UniquePassiveCooldown p) {
  switch (p) {
    case UniquePassiveCooldown::rebirth: {
      const auto* ab = UniqueItemRules::bestAbilityForActor(a, PassiveFamily::rebirth);
      return ab == nullptr ? 0 : ab->rebirthCooldownSeconds;
    }
    case UniquePassiveCooldown::lastStand: {
      const auto* ab = UniqueItemRules::bestAbilityForActor(a, PassiveFamily::lastStand);
      return ab == nullptr ? 0 : (ab->lastStandCooldownSeconds > 0 ? ab->lastStandCooldownSeconds : 60.0);
    }
    case UniquePassiveCooldown::staticCharge:
      return UniqueItemRules::staticRechargeSecondsForActor(a);
    case UniquePassiveCooldown::spellMirror: {
      const auto* ab = UniqueItemRules::bestAbilityForActor(a, PassiveFamily::spellMirror);
      if (ab == nullptr) return 0;
      return ab->spellMirrorCooldownSeconds > 0 ? ab->spellMirrorCooldownSeconds
                                                : ForgePvpRiteCombat::kDefaultSpellMirrorCooldownSeconds;
    }
    case UniquePassiveCooldown::bulwark: {
      const auto rite = ForgeDefensiveRites::bulwarkForActor(a);
      return rite ? rite->cooldownSeconds : 0;
    }
    case UniquePassiveCooldown::manaRebound: {
      const auto rite = ForgeDefensiveRites::manaReboundForActor(a);
      return rite ? rite->cooldownSeconds : 0;
    }
    default:
      return 0;
  }
}

std::vector<SimEvent> UniquePassiveCooldowns::activeEventsFor(const HeadlessDungeonState& world,
                                                              const HeadlessActor& a) {
  std::vector<SimEvent> events;
  for (const auto& info : kUniquePassiveCooldowns) {
    const double remaining = remainingFor(world, a, info.value);
    if (!(remaining > 0)) continue;
    std::optional<Timestamp> readyAt;
    if (const Timestamp* saved = a.passiveCooldownReadyAt.get(std::string(info.wireKey))) readyAt = *saved;
    // The total is never sent below the rest left. If the item was taken off with 25 seconds to
    // go, totalFor gives 0 and the event says 25 of 25.
    events.emplace_back(UniquePassiveCooldownEvent{a.id, std::string(info.wireKey), remaining,
                                                   std::max(totalFor(a, info.value), remaining), readyAt});
  }
  return events;
}

// Saved times are turned into seconds from now and added to the elapsed seconds: 45 seconds ahead
// at 1000 elapsed becomes ready at 1045. The later time wins, so a live clock already at 1050
// stays there and restoring cannot shorten a rest.
void UniquePassiveCooldowns::restoreSaved(HeadlessDungeonState& world, HeadlessActor& a) {
  if (a.passiveCooldownReadyAt.empty()) return;
  const Timestamp now = world.clock().now();
  std::vector<std::string> drop;
  for (const auto& [key, readyAt] : a.passiveCooldownReadyAt) {
    const auto passive = uniquePassiveCooldownFromKey(key);
    // Unknown keys and passives that are not persisted are passed over but stay on the actor; only
    // expired or too distant times are dropped.
    if (!passive || !passiveCooldownInfo(*passive).persisted) continue;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(readyAt - now).count();
    const double remaining = static_cast<double>(ms) / 1000.0;
    if (!(remaining > 0) || remaining > kMaxRestoreSeconds) {
      // Keys are collected and erased after the loop, so the map does not change while it is being
      // walked.
      drop.push_back(key);
      continue;
    }
    if (double* live = liveReadyAt(world, a, *passive)) {
      *live = std::max(*live, world.elapsedSeconds + remaining);
    } else if (*passive == UniquePassiveCooldown::manaRebound) {
      // The rebound's clock is the defensive rites' own; without it a
      // player could log out and in again to have the rebound back at once.
      const std::string account = UniqueItemRules::accountKey(a);
      // Armed only when the saved rest is the longer one, so a rebound already resting for longer
      // keeps its time.
      if (world.defensiveRites.manaReboundRemaining(account) < remaining) {
        world.defensiveRites.armManaRebound(account, remaining);
      }
    }
  }
  for (const std::string& key : drop) a.passiveCooldownReadyAt.erase(key);
}

nlohmann::ordered_json PassiveCooldownSave::encode(const OrderedMap<std::string, Timestamp>& readyAt) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, t] : readyAt) out[key] = formatIsoTimestamp(t);
  return out;
}

// Lenient by entry: anything but an object gives an empty map, and a value that is not a string,
// is blank or does not parse is skipped while the rest are kept.
OrderedMap<std::string, Timestamp> PassiveCooldownSave::decode(const nlohmann::ordered_json& value) {
  OrderedMap<std::string, Timestamp> out;
  if (!value.is_object()) return out;
  for (const auto& [key, v] : value.items()) {
    if (!v.is_string()) continue;
    const std::string text = trimmed(v.get<std::string>());
    if (text.empty()) continue;
    if (const auto t = parseIsoTimestamp(text)) out.insert_or_assign(key, *t);
  }
  return out;
}

// For a key in both maps the later ready time stays, so a merge can lengthen a cooldown but not
// shorten it.
void PassiveCooldownSave::mergeLater(OrderedMap<std::string, Timestamp>& into,
                                     const OrderedMap<std::string, Timestamp>& from) {
  for (const auto& [key, t] : from) {
    const Timestamp* have = into.get(key);
    if (have == nullptr || *have < t) into.insert_or_assign(key, t);
  }
}

std::string passiveCooldownClock(double remainingSeconds) {
  // A rest that is not a number (a bad event) shows as none left; one past
  // any real cooldown is held where it still counts.
  if (!std::isfinite(remainingSeconds)) remainingSeconds = 0;
  // Rounded up, so 0.2 seconds still shows "1s" and "0s" appears only when nothing is left.
  // Rounding comes before the minute check: 59.4 becomes 60 and shows "1:00", and 125 shows
  // "2:05". The upper bound keeps the value inside the 64-bit range for the cast.
  const auto s = static_cast<std::int64_t>(std::ceil(std::clamp(remainingSeconds, 0.0, 9.0e15)));
  if (s < 60) return std::to_string(s) + "s";
  const std::int64_t sec = s % 60;
  return std::to_string(s / 60) + ":" + (sec < 10 ? "0" : "") + std::to_string(sec);
}

}  // namespace quill::sim
