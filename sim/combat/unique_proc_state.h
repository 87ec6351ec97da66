#pragma once
// Per-world memory of the unique procs that outlast one hit: the last-stand
// and rebirth cooldowns, which follow the account (two characters of one
// account share them), the running last-stand buff of a character, hit
// counters towards every-Nth procs, the static charge, void marks and
// momentum. Times are the world's elapsed seconds; the marks and momentum
// age by the step.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "sim/core/numbers.h"

namespace quill::sim {

// Proc-target keys: "a:" + actor id, "m:" + monster entity id.
[[nodiscard]] inline std::string uniqueActorTargetKey(const std::string& actorId) {
  return "a:" + actorId;
}
[[nodiscard]] inline std::string uniqueMonsterTargetKey(std::int64_t entityId) {
  return "m:" + std::to_string(entityId);
}

// One attacker's void marks on one target.
struct UniqueVoidMarkState {
  static constexpr double kLapseSeconds = 6.0;
  std::int64_t marks = 0;
  std::int64_t storedDamage = 0;
  double idleSeconds = 0;

  // The stored damage, this hit's included, when this mark detonates.
  std::optional<std::int64_t> addMark(std::int64_t damage, std::int64_t marksNeeded) {
    ++marks;
    storedDamage += std::max<std::int64_t>(damage, 0);
    idleSeconds = 0;
    if (marks < std::max<std::int64_t>(marksNeeded, 1)) return std::nullopt;
    const std::int64_t stored = storedDamage;
    marks = 0;
    storedDamage = 0;
    return stored;
  }
  // True once the marks have lapsed.
  bool tick(double dt) {
    const bool expired = idleSeconds + dt >= kLapseSeconds;
    idleSeconds += dt;
    return expired;
  }
};

// One attacker's momentum: stacks on one target, lost after 3 idle seconds.
struct UniqueMomentumState {
  static constexpr std::int64_t kMaxStacks = 10;
  static constexpr double kIdleSeconds = 3.0;
  std::string targetKey;
  std::int64_t stacks = 0;
  double idleSeconds = 0;

  std::int64_t registerHit(const std::string& key) {
    if (key != targetKey) {
      targetKey = key;
      stacks = 0;
    }
    if (stacks < kMaxStacks) ++stacks;
    idleSeconds = 0;
    return stacks;
  }
  // A spell hit never switches the target; it only starts or continues one.
  std::optional<std::int64_t> registerSpellHit(const std::string& key) {
    if (!targetKey.empty() && targetKey != key) return std::nullopt;
    return registerHit(key);
  }
  [[nodiscard]] std::int64_t stacksFor(const std::string& key) const { return key == targetKey ? stacks : 0; }
  // True when the momentum has just reset.
  bool tick(double dt) {
    idleSeconds += dt;
    if (idleSeconds < kIdleSeconds) return false;
    targetKey.clear();
    stacks = 0;
    return true;
  }
};

// A unique weapon's bleeding on one victim: what is owed is dealt in five
// ticks a second apart, and each new proc spreads all of it over a fresh
// window of five seconds.
struct UniqueBleedingState {
  static constexpr double kWindowSeconds = 5.0;
  static constexpr std::int64_t kTicks = 5;
  std::int64_t remainingDamage = 0;
  double remainingSeconds = 0;
  double tickAccum = 0;
  std::int64_t ticksDelivered = 0;
  std::string sourceActorId;

  void refresh(const std::string& source, std::int64_t damage) {
    if (damage <= 0) return;
    remainingDamage = saturatingAdd(remainingDamage, damage);
    remainingSeconds = kWindowSeconds;
    tickAccum = 0;
    ticksDelivered = 0;
    sourceActorId = source;
  }
};

struct UniqueAccessoryProcState {
  std::unordered_map<std::string, double> lastStandReadyAt;
  std::unordered_map<std::string, double> rebirthReadyAt;
  std::unordered_map<std::string, double> lastStandBuffUntil;
  // The deadeye target each attacker hit last (a proc-target key).
  std::unordered_map<std::string, std::string> deadeyeTarget;
  // Basic hits towards the next kindle burn, by actor.
  std::unordered_map<std::string, std::int64_t> kindleHits;
  // Hits towards the next every-Nth proc, by actor id + "|" + rite key.
  std::unordered_map<std::string, std::int64_t> everyNthHits;
  // When each actor's static charge is ready again.
  std::unordered_map<std::string, double> staticReadyAt;
  // Void marks by target key, then by attacker; momentum by attacker. Ordered
  // so the step that ages them reports in a fixed order.
  std::map<std::string, std::map<std::string, UniqueVoidMarkState>> voidMarks;
  std::map<std::string, UniqueMomentumState> momentum;

  // A period of 0 or less clears the counter and never fires.
  bool registerKindleHit(const std::string& actorId, std::int64_t everyHits) {
    return countTowards(kindleHits, actorId, everyHits);
  }
  bool registerEveryNth(const std::string& actorId, const std::string& riteKey, std::int64_t every) {
    return countTowards(everyNthHits, actorId + "|" + riteKey, every);
  }
  [[nodiscard]] bool staticCharged(const std::string& actorId, double now) const {
    const auto it = staticReadyAt.find(actorId);
    return it == staticReadyAt.end() || now >= it->second;
  }
  // Spends the charge when it is ready; a recharging one is left alone.
  bool consumeStaticCharge(const std::string& actorId, double now, double rechargeSeconds) {
    if (!staticCharged(actorId, now)) return false;
    staticReadyAt[actorId] = now + rechargeSeconds;
    return true;
  }

  [[nodiscard]] bool isNewDeadeyeTarget(const std::string& actorId, const std::string& targetKey) const {
    const auto it = deadeyeTarget.find(actorId);
    return it == deadeyeTarget.end() || it->second != targetKey;
  }
  [[nodiscard]] bool lastStandReady(const std::string& accountKey, double now) const {
    const auto it = lastStandReadyAt.find(accountKey);
    return it == lastStandReadyAt.end() || now >= it->second;
  }
  [[nodiscard]] bool rebirthReady(const std::string& accountKey, double now) const {
    const auto it = rebirthReadyAt.find(accountKey);
    return it == rebirthReadyAt.end() || now >= it->second;
  }
  [[nodiscard]] bool lastStandBuffRunning(const std::string& actorId, double now) const {
    const auto it = lastStandBuffUntil.find(actorId);
    return it != lastStandBuffUntil.end() && now < it->second;
  }
  void armLastStand(const std::string& actorId, const std::string& accountKey, double now, double buffSeconds,
                    double cooldownSeconds) {
    lastStandBuffUntil[actorId] = now + buffSeconds;
    lastStandReadyAt[accountKey] = now + cooldownSeconds;
  }
  void armRebirth(const std::string& accountKey, double now, double cooldownSeconds) {
    rebirthReadyAt[accountKey] = now + cooldownSeconds;
  }

 private:
  static bool countTowards(std::unordered_map<std::string, std::int64_t>& counts, const std::string& key,
                           std::int64_t every) {
    if (every <= 0) {
      counts.erase(key);
      return false;
    }
    std::int64_t& count = counts[key];
    if (count + 1 >= every) {
      count = 0;
      return true;
    }
    ++count;
    return false;
  }
};

}  // namespace quill::sim
