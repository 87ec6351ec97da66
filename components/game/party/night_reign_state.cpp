/*
 * Keeps the last night reign status and run together with the clock reading at which each arrived,
 * and derives countdown, phase and run time from them whenever they are asked for.
 * applyNightReignEvent is the way in for events: it ignores those about other actors, updates the
 * state, then speaks through whichever sink callbacks are set. The free functions below turn the
 * state into labels, music, row actions and mute decisions without changing it. Because time
 * passes between events, derived answers can change with no notification, so readers showing a
 * countdown have to ask again.
 */
#include "components/game/party/night_reign_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "client/settings/global_event_mutes.h"
#include "sim/party/night_reign_authority.h"
#include "sim/protocol/messages_party.h"
#include "sim/server/world_services.h"

namespace quill::client {
namespace {

using sim::NightReignPhase;
using sim::NightReignRules;

constexpr const char* kEventKind = "night_reign";

// Counts from the first call, so only differences between readings mean anything. The steady clock
// keeps countdowns from jumping when the system time is changed.
double monotonicSeconds() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A phase name not known here becomes idle, which closes enlistment rather than opening it by
// mistake.
NightReignPhase parsePhase(const std::string& name) {
  if (name == "enlisting") return NightReignPhase::enlisting;
  if (name == "locked") return NightReignPhase::locked;
  return NightReignPhase::idle;
}

// Rounds up, so 2.1 gives 3. The bounds are applied before the cast because a double too large for
// the integer type makes the conversion undefined; NaN gives 0.
std::int64_t ceilSeconds(double seconds) {
  if (!std::isfinite(seconds)) return seconds > 0 ? 999'999 : 0;
  return static_cast<std::int64_t>(std::clamp(std::ceil(seconds), -1e9, 1e9));
}

// Returns a reference to the pointer itself so the setter and getter share one slot. The object is
// not owned here: whoever sets it must keep it alive until the slot is changed.
GlobalEventMutes*& mutesSlot() {
  static GlobalEventMutes* mutes = nullptr;
  return mutes;
}

struct RejectRow {
  const char* code;
  const char* text;
};
constexpr RejectRow kRejectTexts[] = {
    {"not_open", "Enlistment is not open right now."},
    {"locked", "Night Reign is about to begin. Enlistment is closed."},
    {"wrong_tier", "You can only enlist in the bracket for your level."},
    {"insufficient_gold", "You do not have enough gold to enlist."},
    {"already_enlisted", "You are already enlisted."},
    {"not_enlisted", "You are not enlisted."},
    {"dead", "You cannot enlist while dead."},
    {"in_event", "You are already fighting in Night Reign."},
};

}  // namespace

// An empty std::function would throw when called, so a missing clock is replaced by the monotonic
// one.
NightReignState::NightReignState(Clock clock) : _clock(clock ? std::move(clock) : Clock(monotonicSeconds)) {}

double NightReignState::secondsUntilStart() const {
  if (!_hasStatus || _statusPhase == NightReignPhase::idle) return 0;
  // Runs the told time down locally: 30 seconds received at reading 100 leaves 18 at reading 112.
  const double left = _statusSeconds - (now() - _statusAt);
  return left > 0 ? left : 0;
}

// The effective phase, which may run ahead of the last status. An "enlisting" status turns to
// locked once the countdown enters the lock window, and any status turns to idle when it reaches
// 0, without waiting for another event.
NightReignPhase NightReignState::phase() const {
  const double left = secondsUntilStart();
  if (_statusPhase == NightReignPhase::idle || left <= 0) return NightReignPhase::idle;
  if (left > NightReignRules::lockWindowSeconds) return _statusPhase;
  return NightReignPhase::locked;
}

std::optional<NightReignRun> NightReignState::run() const {
  // A run not refreshed for more than five seconds counts as over, so a lost result event cannot
  // leave it on screen. At exactly five it is still live.
  if (!_lastRun || now() - _lastRunAt > kRunFreshSeconds) return std::nullopt;
  return _lastRun;
}

std::optional<double> NightReignState::runSecondsLeft() const {
  const std::optional<NightReignRun> live = run();
  // A negative time means the run shows no clock, which must stay distinct from a clock that has
  // reached 0. Told 40 seconds three seconds ago, this gives 37.
  if (!live || live->secondsLeft < 0) return std::nullopt;
  return std::max(0.0, live->secondsLeft - (now() - _lastRunAt));
}

std::optional<int> NightReignState::countdownMark() const {
  if (phase() != NightReignPhase::locked) return std::nullopt;
  // Marks are whole seconds, so the time is rounded up before the search: 2.4 seconds left is
  // looked up as 3, and a number missing from the marks shows nothing.
  const std::int64_t up = ceilSeconds(secondsUntilStart());
  const std::vector<std::int64_t> marks = NightReignRules::countdownMarks();
  if (std::find(marks.begin(), marks.end(), up) == marks.end()) return std::nullopt;
  return static_cast<int>(up);
}

std::optional<NightReignAnnouncement> NightReignState::applyStatus(const std::vector<std::int64_t>& enlistedPerTier,
                                                                   const std::string& phaseName,
                                                                   double secondsUntilStart) {
  // Reads the stored phase, not phase(): that one falls to idle by itself when the local countdown
  // runs out, and the change from open to idle that announces the start would be missed.
  const bool wasOpen = _statusPhase == NightReignPhase::enlisting || _statusPhase == NightReignPhase::locked;
  // Saved before the idle branch wipes the enlistment, since the caller asks for lockedTier()
  // after this call to learn whether the player was taken in.
  if (_enlistedTier >= 0) _lockedTier = _enlistedTier;
  const NightReignPhase next = parsePhase(phaseName);
  _statusPhase = next;
  // A time that is not finite becomes 0, which phase() reports as idle whatever the stored phase
  // says.
  _statusSeconds = std::isfinite(secondsUntilStart) ? secondsUntilStart : 0;
  _statusAt = now();
  _hasStatus = true;
  _enlistedPerTier = {};
  // Surplus tiers are dropped, missing ones stay 0 from the reset above, and negative counts
  // become 0.
  for (std::size_t i = 0; i < enlistedPerTier.size() && i < _enlistedPerTier.size(); ++i) {
    _enlistedPerTier[i] = std::max<std::int64_t>(0, enlistedPerTier[i]);
  }
  std::optional<NightReignAnnouncement> announcement;
  if (next == NightReignPhase::idle) {
    // Going from an open phase to idle is taken as the start. The locked tier survives this one
    // status and is forgotten at the next idle one.
    if (wasOpen) announcement = NightReignAnnouncement::started;
    // The start was told once; a later idle status speaks of no one's run.
    if (!wasOpen) _lockedTier = -1;
    _enlistedTier = -1;
    _pending = false;
    _rejectReason.reset();
  } else if (!wasOpen && next == NightReignPhase::enlisting) {
    // Only a change from idle to enlisting is announced. A client whose first status is already
    // locked hears nothing, as there is no time left to join.
    announcement = NightReignAnnouncement::enlistmentOpen;
  }
  notifyListeners();
  return announcement;
}

void NightReignState::applyEnlistment(const std::string& reason, std::int64_t tierIndex) {
  _pending = false;
  _rejectReason = reason.empty() ? std::nullopt : std::optional<std::string>(reason);
  // Once enlistment is closed an enlistment can only end by the start taking
  // the player in; during enlistment its end is a cancel.
  if (tierIndex < 0 && _enlistedTier >= 0) {
    // Must run before the enlistment is overwritten below. A player in tier 2 whose enlistment
    // ends while enlisting is left with -1; if the local countdown has already reached the lock
    // window, 2 is kept.
    _lockedTier = phase() == NightReignPhase::enlisting ? -1 : _enlistedTier;
  }
  _enlistedTier = tierIndex;
  notifyListeners();
}

// Each report restarts the five seconds of freshness and the local run clock. Being in a run also
// ends the enlistment, while the locked tier is left alone.
void NightReignState::applyRun(const NightReignRun& run) {
  _lastRun = run;
  _lastRunAt = now();
  _enlistedTier = -1;
  notifyListeners();
}

void NightReignState::applyResult() {
  // Dropped at once instead of being left to age out, so the label and the music do not go on
  // showing a finished run.
  _lastRun.reset();
  _enlistedTier = -1;
  _lockedTier = -1;
  clearMarkers();
  notifyListeners();
}

// Replaces both lists, cutting each to the limit on its own. Listeners are not notified, so a
// change here shows only when a reader next asks for the marks.
void NightReignState::applyMarkers(std::vector<std::int64_t> tiles, std::vector<std::int64_t> bossTiles,
                                   std::int64_t floorId, std::int64_t tierIndex) {
  if (tiles.size() > kMaxMarkerValues) tiles.resize(kMaxMarkerValues);
  if (bossTiles.size() > kMaxMarkerValues) bossTiles.resize(kMaxMarkerValues);
  _markerTiles = std::move(tiles);
  _bossMarkerTiles = std::move(bossTiles);
  _markerFloorId = floorId;
  _markerTier = tierIndex;
}

// Sends no notification itself; applyResult and reset notify once after all their changes are
// made.
void NightReignState::clearMarkers() {
  if (_markerTiles.empty() && _bossMarkerTiles.empty() && _markerTier < 0) return;
  _markerTier = -1;
  _markerFloorId = -1;
  _markerTiles.clear();
  _bossMarkerTiles.clear();
}

void NightReignState::openPopup() {
  if (_popupOpen) return;
  _popupOpen = true;
  // A refusal from an earlier visit would mislead in a newly opened popup.
  _rejectReason.reset();
  notifyListeners();
}

void NightReignState::closePopup() {
  if (!_popupOpen) return;
  _popupOpen = false;
  notifyListeners();
}

// While pending, nightReignRowAction offers no active button, which prevents a second request. An
// enlistment event, an idle status or a reset ends it.
void NightReignState::markPending() {
  _pending = true;
  _rejectReason.reset();
  notifyListeners();
}

void NightReignState::reset() {
  _statusPhase = NightReignPhase::idle;
  _statusSeconds = 0;
  _statusAt = 0;
  _hasStatus = false;
  _enlistedPerTier = {};
  _enlistedTier = -1;
  _lockedTier = -1;
  _rejectReason.reset();
  _pending = false;
  _popupOpen = false;
  // The time of the last run needs no reset, since it is read only while a run is stored.
  _lastRun.reset();
  clearMarkers();
  notifyListeners();
}

NightReignState& nightReignState() {
  static NightReignState state;
  return state;
}

void setNightReignMutes(GlobalEventMutes* mutes) {
  mutesSlot() = mutes;
}
GlobalEventMutes* nightReignMutes() {
  return mutesSlot();
}

// Returning true means the event was recognised, not that it changed anything: events about other
// actors also return true. With no isLocalActor callback, no actor counts as local and those
// events are passed over.
bool applyNightReignEvent(const sim::SimEvent& event, const NightReignEventSink& sink, NightReignState& state,
                          const GlobalEventMutes* mutes) {
  const auto local = [&](const std::string& actorId) { return sink.isLocalActor && sink.isLocalActor(actorId); };
  const auto banner = [&](const std::string& text) {
    if (sink.showBanner) sink.showBanner(text, 3);
  };
  const auto chat = [&](const std::string& text) {
    if (sink.addChatSystem) sink.addChatSystem(text);
  };
  const auto sound = [&](const char* key) {
    if (sink.playSound) sink.playSound(key);
  };
  if (const auto* e = event.as<sim::NightReignStatusEvent>()) {
    const bool hidden = nightReignHiddenOnHud(state, mutes);
    const std::optional<NightReignAnnouncement> announcement =
        state.applyStatus(e->enlistedPerTier, e->phase, e->secondsUntilStart);
    // Read after applyStatus, which copies the enlisted tier into it.
    const std::int64_t lockedTier = state.lockedTier();
    if (announcement == NightReignAnnouncement::started && lockedTier >= 0) {
      // The players taken into the run hear it begin, muted or not.
      sound("world/night_reign_begin");
    }
    if (hidden || !announcement) return true;
    if (*announcement == NightReignAnnouncement::enlistmentOpen) {
      chat("Night Reign enlistment is open. Tap Night Reign under your status to join.");
      sound("world/night_reign_call");
    } else {
      banner("Night Reign has begun!");
    }
    return true;
  }
  if (const auto* e = event.as<sim::NightReignEnlistmentEvent>()) {
    if (!local(e->actorId)) return true;
    // Taken before applyEnlistment overwrites it; the refund message below needs to know that the
    // player had been enlisted.
    const std::int64_t tierBefore = state.enlistedTier();
    state.applyEnlistment(e->reason, e->tierIndex);
    // Gold is updated before the refusal check, so a refused request still brings the purse up to
    // date.
    if (sink.setGold) sink.setGold(e->goldAfter);
    if (!e->reason.empty()) return true;
    // The sign of the gold change tells the cases apart: a payment with a valid tier is an
    // enlistment, a gain after being enlisted is a refund. With no change in gold nothing is said.
    if (e->goldDelta < 0 && e->tierIndex >= 0) {
      std::string line = "Enlisted in Night Reign";
      if (NightReignRules::tier(e->tierIndex) != nullptr) line += " (" + NightReignRules::tierLabel(e->tierIndex) + ")";
      chat(line + ".");
    } else if (e->goldDelta > 0 && tierBefore >= 0) {
      chat("Night Reign enlistment cancelled. Your gold was refunded.");
    }
    return true;
  }
  if (const auto* e = event.as<sim::NightReignRunEvent>()) {
    if (!local(e->actorId)) return true;
    state.applyRun(NightReignRun{.wave = e->wave,
                                 .totalWaves = e->totalWaves,
                                 .monstersLeft = e->monstersLeft,
                                 .secondsLeft = std::isfinite(e->secondsLeft) ? e->secondsLeft : -1,
                                 .looting = e->looting});
    return true;
  }
  if (const auto* e = event.as<sim::NightReignWaveIncomingEvent>()) {
    if (!local(e->actorId)) return true;
    banner(nightReignWaveIncomingMessage(e->wave, e->secondsUntil));
    sound("world/night_reign_call");
    return true;
  }
  if (const auto* e = event.as<sim::NightReignResultEvent>()) {
    if (!local(e->actorId)) return true;
    state.applyResult();
    // An outcome not known here gives neither banner nor sound, but the run has already been
    // cleared above.
    if (const auto text = nightReignResultMessage({e->outcome, e->bonusExperience})) banner(*text);
    if (e->outcome == "victory") {
      sound("world/night_reign_victory");
    } else if (e->outcome == "timeout" || e->outcome == "overrun" || e->outcome == "fallen") {
      sound("world/night_reign_defeat");
    }
    return true;
  }
  if (const auto* e = event.as<sim::NightReignMarkersEvent>()) {
    // Marker events name no actor, so they are matched by place: the player's quadrant must equal
    // the event's tier index. Otherwise the event is dropped and the marks already held stay.
    const std::optional<std::int64_t> quadrant = sink.localQuadrant ? sink.localQuadrant() : std::nullopt;
    if (quadrant && *quadrant == e->tierIndex) state.applyMarkers(e->tiles, e->bossTiles, e->floorId, e->tierIndex);
    return true;
  }
  return false;
}

std::optional<std::string> nightReignResultMessage(const NightReignResult& result) {
  if (result.outcome == "victory") {
    // A bonus below 1 is left out rather than shown as "+0 XP".
    if (result.bonusExperience < 1) return "Night Reign cleared!";
    return "Night Reign cleared! +" + std::to_string(result.bonusExperience) + " XP";
  }
  if (result.outcome == "timeout") return "Night Reign: time ran out.";
  if (result.outcome == "overrun") return "Night Reign: the darkness overran you.";
  if (result.outcome == "fallen") return "You fell in Night Reign.";
  return std::nullopt;
}

std::string nightReignWaveIncomingMessage(std::int64_t wave, double secondsUntil) {
  // The last wave and any number past it read "Final wave"; with ten waves in all, 9 gives "Wave
  // 9" and 10 gives "Final wave".
  const std::string head = wave < NightReignRules::totalWaves ? "Wave " + std::to_string(wave) : "Final wave";
  return head + " incoming in " + std::to_string(ceilSeconds(secondsUntil)) + "s!";
}

std::string nightReignRejectMessage(const std::string& code) {
  for (const RejectRow& row : kRejectTexts) {
    if (code == row.code) return row.text;
  }
  // Covers codes missing from the table, so the raw code never reaches the player.
  return "Night Reign refused that request.";
}

bool nightReignHiddenOnHud(const NightReignState& state, const GlobalEventMutes* mutes) {
  // A live run overrides the mute: a player who is fighting must still see the event.
  if (state.run()) return false;
  return mutes != nullptr && mutes->isHidden(kEventKind);
}

std::int64_t nightReignOccurrenceStartUtc(const NightReignState& state, std::int64_t nowUtcMs) {
  if (state.phase() == NightReignPhase::idle) return NightReignRules::scheduleAt(nowUtcMs).startsAtMs;
  // Adds the remaining time to the caller's UTC time, so 12.5 seconds left gives now plus 12500
  // milliseconds. The state's own clock is monotonic and cannot supply a date.
  return nowUtcMs + static_cast<std::int64_t>(std::llround(state.secondsUntilStart() * 1000));
}

void setNightReignMuted(bool muted, GlobalEventMutes& mutes, const NightReignState& state, std::int64_t nowUtcMs) {
  // Muting applies to one occurrence, so the start time is the key; showing it again relies on
  // working out the same start.
  const std::int64_t occurrence = nightReignOccurrenceStartUtc(state, nowUtcMs);
  if (muted) {
    mutes.muteOccurrence(occurrence);
  } else {
    mutes.showOccurrence(occurrence);
  }
}

std::optional<std::string> NightReignAudio::musicFor(const NightReignState& state, std::int64_t floorId) {
  if (!NightReignRules::isEventFloor(floorId)) return std::nullopt;
  const std::optional<NightReignRun> live = state.run();
  // A run that has gone stale no longer counts, so the music falls back to the ordinary track even
  // after the final wave began.
  if (live && live->wave >= live->totalWaves) return "night_reign_final";
  return "night_reign";
}

std::optional<double> nightReignLightRadiusCapFor(std::int64_t floorId) {
  if (NightReignRules::isEventFloor(floorId)) return 2.0;
  return std::nullopt;
}

// A live run takes precedence over the countdown to the next start. Wave 3 of 10 reads "Wave
// 3/10", followed by the time if the run has a clock; before the first wave the event's name
// stands in for the number.
std::optional<std::string> nightReignHudLabel(const NightReignState& state) {
  const std::optional<NightReignRun> live = state.run();
  if (!live) {
    if (state.phase() == NightReignPhase::idle) return std::nullopt;
    return "Night Reign " + NightReignRules::formatCountdown(state.secondsUntilStart());
  }
  const std::optional<double> left = state.runSecondsLeft();
  const std::optional<std::string> time =
      left ? std::optional<std::string>(sim::AccountPlayCooldown::formatRemaining(*left)) : std::nullopt;
  if (live->looting) return time ? "Loot " + *time : std::string("Loot");
  std::string label = live->wave > 0 ? "Wave " + std::to_string(live->wave) + "/" + std::to_string(live->totalWaves)
                                     : std::string("Night Reign");
  if (time) label += " - " + *time;
  return label;
}

NightReignRowAction nightReignRowAction(std::int64_t enlistedTier, bool pending, NightReignPhase phase,
                                        std::int64_t gold, std::int64_t level, std::int64_t tierIndex) {
  const bool mayAct = phase == NightReignPhase::enlisting && !pending;
  // The player's own row is settled first, because it offers cancelling and no level or gold check
  // applies to it.
  if (enlistedTier == tierIndex) return mayAct ? NightReignRowAction::cancel : NightReignRowAction::cancelDisabled;
  const sim::NightReignTier* tier = NightReignRules::tier(tierIndex);
  // Enlisting needs every condition at once, including no enlistment elsewhere. Level bounds are
  // inclusive and a missing maximum leaves the top open; an unknown tier stays disabled.
  if (tier != nullptr && mayAct && enlistedTier < 0 && level >= tier->minLevel &&
      (!tier->maxLevel || level <= *tier->maxLevel) && gold >= tier->goldCost) {
    return NightReignRowAction::enlist;
  }
  return NightReignRowAction::enlistDisabled;
}

std::optional<int> nightReignCountdownShown(const NightReignState& state, const GlobalEventMutes* mutes) {
  // The countdown is for enlisted players only, and a mute hides it even from them.
  if (state.enlistedTier() < 0 || nightReignHiddenOnHud(state, mutes)) return std::nullopt;
  return state.countdownMark();
}

}  // namespace quill::client
