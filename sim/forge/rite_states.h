#pragma once
// Per-world memory of the defensive, scaling and resistance rites: block
// counters, the bulwark and mana rebound cooldowns, the wards' usage and the
// tempering stacks. Created empty with the world and never saved; the ticks
// drop what ran out and what belongs to actors that left, so nothing grows
// past the actors (the cooldowns follow accounts and run out by themselves).
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "imports/monster_readers.h"

namespace quill::sim {

class DefensiveRiteState {
 public:
  // Counts a hit toward the actor's next block; true when this hit is it.
  [[nodiscard]] bool countBlockHit(const std::string& actorId, std::int64_t interval);
  [[nodiscard]] std::int64_t blockHitsFor(const std::string& actorId) const;
  void forgetBlock(const std::string& actorId) { _blockHits.erase(actorId); }

  [[nodiscard]] bool bulwarkReady(const std::string& accountKey) const;
  void armBulwark(const std::string& accountKey, double seconds);
  [[nodiscard]] double bulwarkRemaining(const std::string& accountKey) const;
  [[nodiscard]] bool manaReboundReady(const std::string& accountKey) const;
  void armManaRebound(const std::string& accountKey, double seconds);
  [[nodiscard]] double manaReboundRemaining(const std::string& accountKey) const;

  // The cooldowns run down whoever is present: they follow the account.
  template <class Present>
  void tick(const Present& present, double seconds) {
    if (!(seconds > 0)) return;
    countDown(_bulwarkCooldowns, seconds);
    countDown(_manaReboundCooldowns, seconds);
    std::erase_if(_blockHits, [&](const auto& e) { return !present(e.first); });
  }

 private:
  static void countDown(std::unordered_map<std::string, double>& cooldowns, double seconds);
  std::unordered_map<std::string, std::int64_t> _blockHits;
  std::unordered_map<std::string, double> _bulwarkCooldowns;
  std::unordered_map<std::string, double> _manaReboundCooldowns;
};

// What each ward has absorbed since it was last full. An actor without an
// entry has a full ward.
class ScalingRiteWardState {
 public:
  struct Use {
    std::int64_t absorbed = 0;
    double idle = 0;
    double refill = 0;
  };

  [[nodiscard]] std::int64_t remaining(const std::string& actorId, std::int64_t capacity) const;
  // The damage left after the ward; a spent ward absorbs nothing and does
  // not restart its wait.
  [[nodiscard]] std::int64_t absorb(const std::string& actorId, std::int64_t damage, std::int64_t capacity,
                                    double refillSeconds);
  void forget(const std::string& actorId) { _wards.erase(actorId); }
  [[nodiscard]] bool empty() const noexcept { return _wards.empty(); }

  template <class Present>
  void tick(const Present& present, double seconds) {
    if (!(seconds > 0) || _wards.empty()) return;
    for (auto it = _wards.begin(); it != _wards.end();) {
      it->second.idle += seconds;
      it = it->second.idle >= it->second.refill || !present(it->first) ? _wards.erase(it) : std::next(it);
    }
  }

 private:
  std::unordered_map<std::string, Use> _wards;
};

struct TemperingEntry {
  std::int64_t stacks = 0;
  double idleSeconds = 0;
  // The actor's resistances and physical defence as they were untempered.
  CreatureResistanceSheet baseResistances;
  double basePhysicalDefensePercent = 0;
};

class TemperingRiteState {
 public:
  static constexpr double kIdleSeconds = 15.0;

  // The first stack keeps the base values; later stacks never change them.
  void addStack(const std::string& actorId, std::int64_t maxStacks, const CreatureResistanceSheet& sheet,
                double physicalDefensePercent);
  [[nodiscard]] std::int64_t stacksFor(const std::string& actorId) const;
  [[nodiscard]] const TemperingEntry* entryFor(const std::string& actorId) const;
  // Moves the base values onto a freshly rebuilt sheet; false without entry.
  bool rebase(const std::string& actorId, const CreatureResistanceSheet& sheet, double physicalDefensePercent);
  void forget(const std::string& actorId) { _entries.erase(actorId); }
  // Ages every entry; answers the ids whose stacks ran out.
  [[nodiscard]] std::vector<std::string> tick(double seconds);
  [[nodiscard]] bool empty() const noexcept { return _entries.empty(); }

 private:
  std::unordered_map<std::string, TemperingEntry> _entries;
};

}  // namespace quill::sim
