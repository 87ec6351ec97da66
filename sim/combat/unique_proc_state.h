#pragma once
// Per-world memory of the unique accessory procs that outlast one hit: the
// last-stand and rebirth cooldowns, which follow the account (two characters
// of one account share them), and the running last-stand buff of a
// character. Times are the world's elapsed seconds.
#include <string>
#include <unordered_map>

namespace quill::sim {

struct UniqueAccessoryProcState {
  std::unordered_map<std::string, double> lastStandReadyAt;
  std::unordered_map<std::string, double> rebirthReadyAt;
  std::unordered_map<std::string, double> lastStandBuffUntil;
  // The deadeye target each attacker hit last ("actor:" or "monster:" key).
  std::unordered_map<std::string, std::string> deadeyeTarget;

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
};

}  // namespace quill::sim
