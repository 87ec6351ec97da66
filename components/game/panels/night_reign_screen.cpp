/*
 * Builds the Night Reign window as text with numbered options and turns a chosen number into a
 * local change or an intent to the world. model() and choose() each rebuild the same list through
 * optionList() and rows(), so an index is read against the state at the moment of the press, not
 * the one last drawn. Enlisting and cancelling only mark the shared state pending and send; the
 * result shows once that state changes. Each port may be unset, and every use tests for it first.
 */
#include "components/game/panels/night_reign_screen.h"

#include <nlohmann/json.hpp>

#include "client/settings/global_event_mutes.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_phrase.h"
#include "sim/party/night_reign_authority.h"
#include "sim/protocol/messages_party.h"
#include "sim/server/world_services.h"

namespace quill::client {
namespace {

using sim::NightReignPhase;
using sim::NightReignRules;

// The wave count and the 10 minutes are plain text, not read from NightReignRules, as are the 30
// seconds in the fee note. A change to the rules does not reach these sentences by itself.
constexpr const char* kDescription =
    "Darkness falls over a sealed floor. Light spells do not work there and you only see a few steps ahead. "
    "Survive 6 waves; each arrives on a timer, or at once when the field is cleared. Wipe out the last wave "
    "within 10 minutes for bonus experience. Dying is free: you wake up in your city with nothing lost.";
constexpr const char* kFeeNote = "Enlisting costs gold. Cancel for a full refund until the last 30 seconds.";

}  // namespace

// An unset port and an empty id both give "local", so an intent never leaves with an empty actor.
std::string NightReignScreenState::actor() const {
  const std::string id = _ports.actorId ? _ports.actorId() : std::string();
  return id.empty() ? std::string("local") : id;
}

// True means the intent was handed to the port, not that the world agreed to it.
bool NightReignScreenState::send(const sim::SimIntent& intent) const {
  // Before the world exists there is nowhere to send it: it is dropped.
  if (!_ports.submit) return false;
  _ports.submit(intent);
  return true;
}

void NightReignScreenState::click() const {
  if (_ports.playSound) _ports.playSound("ui/click");
}

void NightReignScreenState::open() {
  // Read before openPopup() changes the answer: opening a window that is already open sends no
  // second status request.
  const bool wasOpen = isOpen();
  _state->openPopup();
  if (!wasOpen) (void)send(sim::SimIntent(sim::RequestNightReignStatusIntent{actor()}));
}

void NightReignScreenState::close() {
  _state->closePopup();
}

bool NightReignScreenState::muted() const {
  const GlobalEventMutes* mutes = _ports.mutes ? _ports.mutes() : nullptr;
  return mutes != nullptr && mutes->isHidden("night_reign");
}

// A run takes precedence over the phase: the countdown and enlistment lines appear only while
// there is none. The idle phase leaves the switch for the general sentence at its end.
std::string NightReignScreenState::statusLine() const {
  const std::optional<NightReignRun> run = _state->run();
  if (!run) {
    const std::string countdown = NightReignRules::formatCountdown(_state->secondsUntilStart());
    switch (_state->phase()) {
      case NightReignPhase::locked:
        return phrase("Starting in {time} - enlistment closed", {{"time", countdown}});
      case NightReignPhase::enlisting:
        return phrase("Starts in {time}", {{"time", countdown}});
      case NightReignPhase::idle:
        break;
    }
    return phrase("Enlistment opens 15 minutes before each Night Reign.");
  }
  const std::optional<double> left = _state->runSecondsLeft();
  const std::string time = left ? sim::AccountPlayCooldown::formatRemaining(*left) : std::string();
  if (run->looting) return phrase("Victory! Pick up your loot - {time}", {{"time", time}});
  std::string line =
      phrase("Wave {wave}/{total} - {left} monsters left", {{"wave", std::to_string(run->wave)},
                                                            {"total", std::to_string(run->totalWaves)},
                                                            {"left", std::to_string(run->monstersLeft)}});
  // With no time limit known the line ends at the monster count, without a dangling dash.
  if (!time.empty()) line += " - " + time;
  return line;
}

std::vector<NightReignScreenState::TierRow> NightReignScreenState::rows() const {
  const auto hero = _ports.goldAndLevel ? _ports.goldAndLevel() : std::nullopt;
  const std::int64_t gold = hero ? hero->first : 0;
  const std::int64_t level = hero ? hero->second : 1;
  std::vector<TierRow> rows;
  for (std::size_t i = 0; i < NightReignRules::tiers.size(); ++i) {
    const sim::NightReignTier& tier = NightReignRules::tiers[i];
    const auto index = static_cast<std::int64_t>(i);
    // Both level bounds are inclusive, so a tier of 10 to 20 takes levels 10 and 20; one without a
    // maximum is open upwards. enlistedPerTier() must hold an entry for each tier, as it is
    // indexed unchecked.
    rows.push_back(TierRow{
        .index = index,
        .enlistedCount = _state->enlistedPerTier()[i],
        .inBracket = level >= tier.minLevel && (!tier.maxLevel || level <= *tier.maxLevel),
        .notEnoughGold = gold < tier.goldCost,
        .action = nightReignRowAction(_state->enlistedTier(), _state->pending(), _state->phase(), gold, level, index)});
  }
  return rows;
}

// The order here gives each index its meaning. With three tiers and no run, 0 to 2 are tiers, 3 is
// mute and 4 is close; during a run mute drops out and 3 is close.
std::vector<std::pair<NightReignScreenState::Option, std::int64_t>> NightReignScreenState::optionList() const {
  std::vector<std::pair<Option, std::int64_t>> options;
  for (std::size_t i = 0; i < NightReignRules::tiers.size(); ++i) options.emplace_back(Option::tier, i);
  // The mute speaks of the coming occurrence; a run under way is never muted.
  if (!_state->run()) options.emplace_back(Option::mute, 0);
  options.emplace_back(Option::close, 0);
  return options;
}

PanelScreenModel NightReignScreenState::model() const {
  PanelScreenModel m;
  m.title = phrase("Night Reign");
  m.text = phrase(kDescription) + "\n" + phrase(kFeeNote) + "\n\n" + statusLine();
  if (const auto& reason = _state->rejectReason()) m.text += "\n" + phrase(nightReignRejectMessage(*reason));
  const std::vector<TierRow> tierRows = rows();
  for (const auto& [option, index] : optionList()) {
    if (option == Option::mute) {
      m.options.push_back(muted() ? phrase("Unmute") : phrase("Mute"));
      continue;
    }
    if (option == Option::close) {
      m.options.push_back(phrase("Close"));
      continue;
    }
    // The index fits both lists because rows() and optionList() walk the same tiers in the same
    // order.
    const TierRow& row = tierRows[static_cast<std::size_t>(index)];
    const sim::NightReignTier& tier = NightReignRules::tiers[static_cast<std::size_t>(index)];
    std::string text = phrase("Level {range}", {{"range", NightReignRules::tierLabel(index)}}) + " - " +
                       phrase("{cost} gold - {count} enlisted", {{"cost", formatCompactCurrency(tier.goldCost)},
                                                                 {"count", std::to_string(row.enlistedCount)}});
    // Being enlisted outranks the bracket notes, so a player already in never reads "Not enough
    // gold" there. A row outside the hero's bracket gets no note.
    if (_state->enlistedTier() == index) {
      text += " - " + phrase("Enlisted");
    } else if (row.inBracket) {
      text += " - " + (row.notEnoughGold ? phrase("Not enough gold") : phrase("Your bracket"));
    }
    // Square brackets mark a row that can be chosen, as the footer explains; round ones show the
    // same word while it is disabled.
    switch (row.action) {
      case NightReignRowAction::enlist:
        text += "   [" + phrase("Enlist") + "]";
        break;
      case NightReignRowAction::cancel:
        text += "   [" + phrase("Cancel") + "]";
        break;
      case NightReignRowAction::cancelDisabled:
        text += "   (" + phrase("Cancel") + ")";
        break;
      case NightReignRowAction::enlistDisabled:
        text += "   (" + phrase("Enlist") + ")";
        break;
    }
    m.options.push_back(std::move(text));
  }
  m.text = wrapPanelText(m.text);
  m.footer = phrase("[ ] can be chosen   1-9 choose   Esc close");
  return m;
}

bool NightReignScreenState::choose(std::size_t index) {
  const auto options = optionList();
  if (index >= options.size()) return false;
  const auto [option, tier] = options[index];
  bool acted = false;
  switch (option) {
    case Option::close:
      close();
      acted = true;
      break;
    case Option::mute:
      toggleMute();
      acted = true;
      break;
    case Option::tier: {
      // Worked out afresh, so a row that was disabled since it was drawn does nothing. The action
      // is copied because the list from rows() is gone after this statement.
      const NightReignRowAction action = rows()[static_cast<std::size_t>(tier)].action;
      if (action == NightReignRowAction::enlist) acted = enlist(tier);
      if (action == NightReignRowAction::cancel) acted = cancel();
      break;
    }
  }
  // A disabled row still clicks, though it returns false; an index past the end returns earlier,
  // in silence.
  click();
  return acted;
}

bool NightReignScreenState::enlist(std::int64_t tierIndex) {
  // Tested before markPending(), or the state would wait for an answer to a request that was never
  // sent. Level and gold are not checked here; choose() relies on the row's action for that.
  if (!_ports.submit) return false;
  _state->markPending();
  return send(sim::SimIntent(sim::NightReignEnlistIntent{actor(), tierIndex}));
}

bool NightReignScreenState::cancel() {
  if (!_ports.submit) return false;
  _state->markPending();
  return send(sim::SimIntent(sim::NightReignCancelIntent{actor()}));
}

void NightReignScreenState::toggleMute() {
  GlobalEventMutes* mutes = _ports.mutes ? _ports.mutes() : nullptr;
  if (mutes == nullptr) return;
  // Taken before the change, since muted() may answer differently after it. Muting also closes the
  // window, while unmuting leaves it open.
  const bool muting = !muted();
  setNightReignMuted(muting, *mutes, *_state, _ports.nowUtcMs ? _ports.nowUtcMs() : 0);
  if (muting) close();
}

}  // namespace quill::client
