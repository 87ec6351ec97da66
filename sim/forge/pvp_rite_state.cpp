/*
 * Stores the timed effects of players in maps keyed by actor id, where a missing entry means no
 * effect. The writers refuse amounts and times that are not positive, and the readers never create
 * entries. Time passes only in the tick templates of the header, so a value stays as written until
 * the next tick. The healing cut is applied separately, by a pure function that takes the percent.
 */
#include "sim/forge/pvp_rite_state.h"

#include <algorithm>
#include <cmath>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

const TimedPercent* find(const std::unordered_map<std::string, TimedPercent>& timers, const std::string& id) {
  const auto it = timers.find(id);
  return it == timers.end() ? nullptr : &it->second;
}

}  // namespace

void PvpRiteProcState::applyWither(const std::string& actorId, double percent, double seconds) {
  // The negated comparisons also refuse NaN, and they run before operator[] could leave an empty
  // entry behind.
  if (!(percent > 0) || !(seconds > 0)) return;
  TimedPercent& w = _withers[actorId];
  // A wither of 30 % with 4 s left that meets one of 20 % for 6 s stays at 30 % and now lasts 6 s.
  // An equal or higher percent replaces both values, even with a shorter time.
  if (w.percent > percent) {
    w.remaining = std::max(w.remaining, seconds);
    return;
  }
  w = TimedPercent{percent, seconds};
}

double PvpRiteProcState::witherPercentFor(const std::string& actorId) const {
  const TimedPercent* w = find(_withers, actorId);
  return w == nullptr ? 0 : w->percent;
}

double PvpRiteProcState::witherRemainingFor(const std::string& actorId) const {
  const TimedPercent* w = find(_withers, actorId);
  return w == nullptr ? 0 : w->remaining;
}

void PvpRiteProcState::armSpellMirror(const std::string& actorId, double seconds) {
  if (seconds > 0) _mirrorCooldowns[actorId] = seconds;
}

bool PvpRiteProcState::spellMirrorReady(const std::string& actorId) const {
  const auto it = _mirrorCooldowns.find(actorId);
  return it == _mirrorCooldowns.end() || it->second <= 0;
}

double PvpRiteProcState::spellMirrorRemaining(const std::string& actorId) const {
  const auto it = _mirrorCooldowns.find(actorId);
  return it == _mirrorCooldowns.end() ? 0 : std::max(0.0, it->second);
}

void PvpRiteProcState::storeVengeance(const std::string& actorId, std::int64_t amount) {
  // Each hit gets its own record, because records age and expire one by one.
  if (amount > 0) _vengeance[actorId].push_back(VengeanceRecord{0, amount});
}

std::int64_t PvpRiteProcState::storedVengeance(const std::string& actorId) const {
  const auto it = _vengeance.find(actorId);
  if (it == _vengeance.end()) return 0;
  std::int64_t sum = 0;
  for (const VengeanceRecord& r : it->second) sum = saturatingAdd(sum, r.amount);
  return sum;
}

std::int64_t PvpRiteProcState::takeVengeance(const std::string& actorId, std::int64_t cap) {
  // The sum has to be read before the erase below empties the store.
  const std::int64_t sum = storedVengeance(actorId);
  _vengeance.erase(actorId);
  if (sum < 1 || cap < 1) return 0;
  return std::min(sum, cap);
}

void RegenCutState::apply(const std::string& actorId, double percent, double seconds) {
  if (percent > 0 && seconds > 0) _cuts[actorId] = TimedPercent{percent, seconds};
}

double RegenCutState::percentFor(const std::string& actorId) const {
  const TimedPercent* c = find(_cuts, actorId);
  return c == nullptr ? 0 : c->percent;
}

double RegenCutState::remainingFor(const std::string& actorId) const {
  const TimedPercent* c = find(_cuts, actorId);
  return c == nullptr ? 0 : c->remaining;
}

std::int64_t ForgeRegenRites::cutAmountFor(std::int64_t amount, double percent) noexcept {
  if (!(percent > 0) || amount < 1) return amount;
  if (percent >= 100) return 0;
  // Rounds to the nearest whole number: 10 cut by 25 % is 7.5 and becomes 8, while 1 cut by 25 %
  // stays 1.
  return saturatingInt(std::round(static_cast<double>(amount) * (1.0 - percent / 100.0)));
}

}  // namespace quill::sim
