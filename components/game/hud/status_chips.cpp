/*
 * Keeps the player's timed stack effects and passive cooldowns and words them as short chip labels
 * and longer tooltips. Events from the simulation put entries in the two trackers, replace them or
 * remove them; tick then counts the remaining time down between events and drops what has run out.
 * Numbers that are not finite are turned to zero on the way in, and the formatting helpers guard
 * against them as well.
 */
#include "components/game/hud/status_chips.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quill::client {
namespace {

// Round half away from zero, as the world rounds; saturates far outside.
std::int64_t nearest(double x) {
  // The range checks come before the cast because converting a double outside the 64-bit range is
  // undefined. Halves go outwards: 2.5 gives 3 and -2.5 gives -3.
  if (!std::isfinite(x)) return 0;
  const double r = std::round(x);
  if (r >= 9.0e18) return INT64_MAX;
  if (r <= -9.0e18) return INT64_MIN;
  return static_cast<std::int64_t>(r);
}

std::string oneDecimal(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", std::isfinite(x) ? x : 0.0);
  return buffer;
}

std::string secondsUp(double seconds) {
  // Rounds up so that time still running never reads as zero: 0.2 shows "1s", and only zero or
  // less shows "0s".
  return std::to_string(std::max<std::int64_t>(0, nearest(std::ceil(std::isfinite(seconds) ? seconds : 0.0)))) + "s";
}

}  // namespace

std::string chipNumber(double x) {
  if (!std::isfinite(x)) return "0";
  // Whole numbers lose their decimal, so 12 reads "12" and 12.5 reads "12.5". The size limit keeps
  // the cast in range; larger values are printed by oneDecimal.
  if (x == std::floor(x) && std::abs(x) < 9.0e18) return std::to_string(static_cast<std::int64_t>(x));
  return oneDecimal(x);
}

std::string chipCompact(double x) {
  // The limit is tested before rounding: 1500 gives "1.5k", while 999.6 stays below it and gives
  // "1000".
  if (std::isfinite(x) && x >= 1000) return oneDecimal(x / 1000) + "k";
  return std::to_string(nearest(x));
}

bool RiteStackStatus::live() const noexcept {
  // Written as a negated comparison so that a NaN time also counts as over.
  if (!(remainingSeconds > 0)) return false;
  // A ward with nothing left stays alive while its time runs, so its chip can show the empty ward
  // until it refills.
  return stacks >= 1 || value > 0 || rite == sim::RiteStack::ward;
}

std::string RiteStackStatus::chip() const {
  using sim::RiteStack;
  switch (rite) {
    case RiteStack::tempering:
      return "x" + std::to_string(stacks) + " +" + chipNumber(value) + "%";
    case RiteStack::vengeance:
      return chipCompact(value);
    case RiteStack::ward:
      // For a ward maxStacks is the amount it can absorb, not a count: 1500 left of 2000 reads
      // "1.5k/2.0k".
      return chipCompact(value) + "/" + chipCompact(static_cast<double>(maxStacks));
    case RiteStack::drought:
    case RiteStack::wither:
      return "-" + chipNumber(value) + "%";
    case RiteStack::block:
    case RiteStack::voidMark:
    case RiteStack::kindle:
    case RiteStack::frostbite:
    case RiteStack::shockwave:
    case RiteStack::thunderclap:
      break;
  }
  // The rites that break out of the switch are plain counters, shown as hits or marks out of the
  // number needed.
  return std::to_string(stacks) + "/" + std::to_string(maxStacks);
}

std::string RiteStackStatus::tooltip() const {
  using sim::RiteStack;
  const std::string of = std::to_string(stacks) + "/" + std::to_string(maxStacks);
  const std::string n = chipNumber(value);
  // Tooltips give the amount in full, where the chip shortens it from 1000 up.
  const std::string amount = std::to_string(nearest(value));
  const std::string time = secondsUp(remainingSeconds);
  switch (rite) {
    case RiteStack::tempering:
      return "Tempering: " + of + " stacks, +" + n + "% to all resistances (gone " + time + " after the last hit)";
    case RiteStack::block:
      return "Block: " + of + " hits taken towards the next blocked hit";
    case RiteStack::vengeance:
      return "Vengeance: " + amount + " damage stored for your next basic hit (" + time + ")";
    case RiteStack::voidMark:
      return "Void Mark: " + of + " marks on your target (" + time + ")";
    case RiteStack::kindle:
      return "Kindle: " + of + " hits to the next burn";
    case RiteStack::frostbite:
      return "Frostbite: " + of + " hits to the next freeze";
    case RiteStack::shockwave:
      return "Shockwave: " + of + " hits to the next shockwave";
    case RiteStack::thunderclap:
      return "Thunderclap: " + of + " hits to the next lightning strike";
    case RiteStack::ward:
      return "Ward: absorbs " + amount + " more damage of " + std::to_string(maxStacks) + " (refills " + time +
             " after the last absorbed hit)";
    case RiteStack::drought:
      return "Drought: healing and mana you receive are cut by " + n + "% (" + time + ")";
    case RiteStack::wither:
      return "Hex of Withering: healing you receive is cut by " + n + "% (" + time + ")";
  }
  return {};
}

void RiteStackTracker::apply(const sim::RiteStackStatusEvent& event) {
  const std::optional<sim::RiteStack> rite = sim::RiteStacks::tryParse(event.rite);
  if (!rite) return;
  const RiteStackStatus status{
      .rite = *rite,
      .stacks = event.stacks,
      .maxStacks = event.maxStacks,
      .value = std::isfinite(event.value) ? event.value : 0.0,
      .remainingSeconds = std::isfinite(event.remainingSeconds) ? event.remainingSeconds : 0.0};
  // An event that is no longer live, such as one with no time left, is how an entry is removed
  // early. A live one replaces the old entry whole, including the time counted down here.
  if (status.live()) {
    _byRite.insert_or_assign(*rite, status);
  } else {
    _byRite.erase(*rite);
  }
}

void RiteStackTracker::tick(double dt) {
  if (!(dt > 0) || _byRite.empty()) return;
  for (auto it = _byRite.begin(); it != _byRite.end();) {
    it->second.remainingSeconds -= dt;
    // Erasing hands back the next entry, so the loop must not step again after it.
    it = it->second.live() ? std::next(it) : _byRite.erase(it);
  }
}

std::vector<RiteStackStatus> RiteStackTracker::active() const {
  std::vector<RiteStackStatus> out;
  out.reserve(_byRite.size());
  for (const auto& [rite, status] : _byRite) {
    if (status.live()) out.push_back(status);
  }
  return out;
}

double RiteStackTracker::valueOf(sim::RiteStack rite) const {
  const auto it = _byRite.find(rite);
  // Zero stands both for a rite that is not there and for one whose value is zero, such as a
  // used-up ward.
  return it == _byRite.end() ? 0.0 : it->second.value;
}

std::string PassiveCooldownStatus::clock() const {
  return sim::passiveCooldownClock(remainingSeconds);
}

std::string PassiveCooldownStatus::label() const {
  return std::string(sim::passiveCooldownInfo(passive).label);
}

std::string PassiveCooldownStatus::tooltip() const {
  const sim::UniquePassiveCooldownInfo& info = sim::passiveCooldownInfo(passive);
  return std::string(info.label) + " on cooldown: " + std::string(info.effect) + " again in " + clock();
}

double PassiveCooldownStatus::progress() const noexcept {
  // Without a known length the cooldown counts as complete. Otherwise this is the share already
  // passed: 15 seconds left of 60 gives 0.75.
  if (!(totalSeconds > 0)) return 1.0;
  return std::clamp(1.0 - remainingSeconds / totalSeconds, 0.0, 1.0);
}

void PassiveCooldownTracker::apply(const sim::UniquePassiveCooldownEvent& event) {
  const std::optional<sim::UniquePassiveCooldown> passive = sim::uniquePassiveCooldownFromKey(event.passive);
  if (!passive) return;
  const double remaining = std::isfinite(event.remainingSeconds) ? event.remainingSeconds : 0.0;
  if (!(remaining > 0)) {
    _byPassive.erase(*passive);
    return;
  }
  const double total = std::isfinite(event.totalSeconds) ? event.totalSeconds : 0.0;
  // The total is never stored below the remaining time. An event with 30 seconds left and a total
  // of 0 is kept as 30 of 30, so progress starts at 0 instead of showing as done.
  _byPassive.insert_or_assign(
      *passive, PassiveCooldownStatus{
                    .passive = *passive, .remainingSeconds = remaining, .totalSeconds = std::max(total, remaining)});
}

void PassiveCooldownTracker::tick(double dt) {
  if (!(dt > 0) || _byPassive.empty()) return;
  for (auto it = _byPassive.begin(); it != _byPassive.end();) {
    it->second.remainingSeconds -= dt;
    // Entries here always have time left, since apply refuses the others and this drops them; that
    // is why active() copies them without a check.
    it = it->second.remainingSeconds > 0 ? std::next(it) : _byPassive.erase(it);
  }
}

std::vector<PassiveCooldownStatus> PassiveCooldownTracker::active() const {
  std::vector<PassiveCooldownStatus> out;
  out.reserve(_byPassive.size());
  for (const auto& [passive, status] : _byPassive) out.push_back(status);
  return out;
}

}  // namespace quill::client
