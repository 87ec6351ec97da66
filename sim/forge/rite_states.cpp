/*
 * Tracks how often, how much and how recently each rite was used, in maps that gain an entry on
 * first use. Cooldowns are armed with a time and count down to removal, wards add up what they
 * absorbed, and tempering keeps stacks beside the values from before the first one. Limits such as
 * the block interval, ward capacity and stack maximum are passed in on each call and not stored,
 * so they may change between calls.
 */
#include "sim/forge/rite_states.h"

#include <algorithm>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

bool ready(const std::unordered_map<std::string, double>& cooldowns, const std::string& key) {
  const auto it = cooldowns.find(key);
  // A missing key means ready, since countDown erases a cooldown once it has run out.
  return it == cooldowns.end() || it->second <= 0;
}

double remainingOf(const std::unordered_map<std::string, double>& cooldowns, const std::string& key) {
  const auto it = cooldowns.find(key);
  return it == cooldowns.end() ? 0 : std::max(0.0, it->second);
}

}  // namespace

bool DefensiveRiteState::countBlockHit(const std::string& actorId, std::int64_t interval) {
  std::int64_t& count = _blockHits[actorId];
  count = saturatingAdd(count, 1);
  // With an interval of 3 the first two hits answer false, and the third answers true and starts
  // again from 0. An interval of 1 or less makes every hit a block.
  if (count >= interval) {
    count = 0;
    return true;
  }
  return false;
}

std::int64_t DefensiveRiteState::blockHitsFor(const std::string& actorId) const {
  const auto it = _blockHits.find(actorId);
  return it == _blockHits.end() ? 0 : it->second;
}

bool DefensiveRiteState::bulwarkReady(const std::string& accountKey) const {
  return ready(_bulwarkCooldowns, accountKey);
}

void DefensiveRiteState::armBulwark(const std::string& accountKey, double seconds) {
  // A time that is not positive leaves a running cooldown as it is.
  if (seconds > 0) _bulwarkCooldowns[accountKey] = seconds;
}

double DefensiveRiteState::bulwarkRemaining(const std::string& accountKey) const {
  return remainingOf(_bulwarkCooldowns, accountKey);
}

bool DefensiveRiteState::manaReboundReady(const std::string& accountKey) const {
  return ready(_manaReboundCooldowns, accountKey);
}

void DefensiveRiteState::armManaRebound(const std::string& accountKey, double seconds) {
  if (seconds > 0) _manaReboundCooldowns[accountKey] = seconds;
}

double DefensiveRiteState::manaReboundRemaining(const std::string& accountKey) const {
  return remainingOf(_manaReboundCooldowns, accountKey);
}

void DefensiveRiteState::countDown(std::unordered_map<std::string, double>& cooldowns, double seconds) {
  for (auto it = cooldowns.begin(); it != cooldowns.end();) {
    it->second -= seconds;
    // Erasing already yields the next entry, so the loop header must not advance the iterator
    // itself.
    it = it->second <= 0 ? cooldowns.erase(it) : std::next(it);
  }
}

std::int64_t ScalingRiteWardState::remaining(const std::string& actorId, std::int64_t capacity) const {
  const auto it = _wards.find(actorId);
  if (it == _wards.end()) return capacity;
  // The capacity may have shrunk since the last hit: 80 absorbed against a capacity of 60 leaves
  // 0, not -20.
  return std::max<std::int64_t>(0, saturatingSub(capacity, it->second.absorbed));
}

std::int64_t ScalingRiteWardState::absorb(const std::string& actorId, std::int64_t damage, std::int64_t capacity,
                                          double refillSeconds) {
  if (damage <= 0 || capacity <= 0) return damage;
  const std::int64_t left = remaining(actorId, capacity);
  // Leaving before the entry is touched lets the idle time of a spent ward run on, so hits cannot
  // hold back its refill.
  if (left <= 0) return damage;
  // With a capacity of 100 and 70 absorbed, a hit of 50 is reduced by 30 and 20 is returned.
  const std::int64_t take = std::min(damage, left);
  Use& use = _wards[actorId];
  use.absorbed = saturatingAdd(use.absorbed, take);
  use.idle = 0;
  use.refill = refillSeconds;
  return damage - take;
}

void TemperingRiteState::addStack(const std::string& actorId, std::int64_t maxStacks,
                                  const CreatureResistanceSheet& sheet, double physicalDefensePercent) {
  auto [it, created] = _entries.try_emplace(actorId);
  TemperingEntry& e = it->second;
  if (created) {
    e.baseResistances = sheet;
    e.basePhysicalDefensePercent = physicalDefensePercent;
  }
  // A maximum below the current count pulls it down: 5 stacks with a maximum of 3 become 3.
  e.stacks = e.stacks < maxStacks ? e.stacks + 1 : maxStacks;
  e.idleSeconds = 0;
}

std::int64_t TemperingRiteState::stacksFor(const std::string& actorId) const {
  const TemperingEntry* e = entryFor(actorId);
  return e == nullptr ? 0 : e->stacks;
}

const TemperingEntry* TemperingRiteState::entryFor(const std::string& actorId) const {
  const auto it = _entries.find(actorId);
  // The pointer refers into the map and dangles once forget removes the entry.
  return it == _entries.end() ? nullptr : &it->second;
}

bool TemperingRiteState::rebase(const std::string& actorId, const CreatureResistanceSheet& sheet,
                                double physicalDefensePercent) {
  const auto it = _entries.find(actorId);
  if (it == _entries.end()) return false;
  // Only the base values change; the stacks and their idle time carry on.
  it->second.baseResistances = sheet;
  it->second.basePhysicalDefensePercent = physicalDefensePercent;
  return true;
}

std::vector<std::string> TemperingRiteState::tick(double seconds) {
  std::vector<std::string> expired;
  if (!(seconds > 0)) return expired;
  for (auto& [id, e] : _entries) {
    e.idleSeconds += seconds;
    // The entry stays in the map, so its base values can still be read through entryFor. Its id is
    // answered again on each tick until forget removes it or addStack resets the idle time.
    if (e.idleSeconds >= kIdleSeconds) expired.push_back(id);
  }
  // Map order is not stable; the caller's restores must not depend on it.
  std::sort(expired.begin(), expired.end());
  return expired;
}

}  // namespace quill::sim
