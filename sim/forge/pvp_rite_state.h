#pragma once
// Per-world memory of the forge rites that outlast one hit between players:
// the withers on struck players, the spell mirrors cooling down, the damage
// each player stored for its vengeance, and the regeneration cuts (drought
// and the skills' healing cut). Created empty with the world, never saved;
// the tick forgets actors that left, so nothing grows past the actors.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quill::sim {

// A percent that holds for some seconds.
struct TimedPercent {
  double percent = 0;
  double remaining = 0;
};

class PvpRiteProcState {
 public:
  static constexpr double kVengeanceWindowSeconds = 5.0;

  struct VengeanceRecord {
    double age = 0;
    std::int64_t amount = 0;
  };

  // A weaker wither never replaces a stronger one; it only lengthens it.
  void applyWither(const std::string& actorId, double percent, double seconds);
  [[nodiscard]] double witherPercentFor(const std::string& actorId) const;
  [[nodiscard]] double witherRemainingFor(const std::string& actorId) const;

  void armSpellMirror(const std::string& actorId, double seconds);
  [[nodiscard]] bool spellMirrorReady(const std::string& actorId) const;
  [[nodiscard]] double spellMirrorRemaining(const std::string& actorId) const;

  void storeVengeance(const std::string& actorId, std::int64_t amount);
  [[nodiscard]] std::int64_t storedVengeance(const std::string& actorId) const;
  // The stored sum, at most the cap (0 when either is below 1); the store is
  // emptied either way, so what lies above the cap is lost.
  [[nodiscard]] std::int64_t takeVengeance(const std::string& actorId, std::int64_t cap);

  // Counts every timer down and ages the vengeance; drops what ran out and
  // every actor `present` no longer knows.
  template <class Present>
  void tick(const Present& present, double seconds) {
    if (!(seconds > 0)) return;
    countDown(_withers, present, seconds);
    for (auto it = _mirrorCooldowns.begin(); it != _mirrorCooldowns.end();) {
      it->second -= seconds;
      it = it->second <= 0 || !present(it->first) ? _mirrorCooldowns.erase(it) : std::next(it);
    }
    for (auto it = _vengeance.begin(); it != _vengeance.end();) {
      std::vector<VengeanceRecord>& records = it->second;
      std::erase_if(records, [seconds](VengeanceRecord& r) {
        r.age += seconds;
        return r.age >= kVengeanceWindowSeconds;
      });
      it = records.empty() || !present(it->first) ? _vengeance.erase(it) : std::next(it);
    }
  }

  template <class Present>
  static void countDown(std::unordered_map<std::string, TimedPercent>& timers, const Present& present, double seconds) {
    for (auto it = timers.begin(); it != timers.end();) {
      it->second.remaining -= seconds;
      it = it->second.remaining <= 0 || !present(it->first) ? timers.erase(it) : std::next(it);
    }
  }

 private:
  std::unordered_map<std::string, TimedPercent> _withers;
  std::unordered_map<std::string, double> _mirrorCooldowns;
  std::unordered_map<std::string, std::vector<VengeanceRecord>> _vengeance;
};

// The cut of the healing and regeneration an actor receives: the drought
// rites and the skills' healing cut write it, every heal reads it.
class RegenCutState {
 public:
  // A new cut replaces the old one, stronger or longer ones included.
  void apply(const std::string& actorId, double percent, double seconds);
  [[nodiscard]] double percentFor(const std::string& actorId) const;
  [[nodiscard]] double remainingFor(const std::string& actorId) const;
  template <class Present>
  void tick(const Present& present, double seconds) {
    if (seconds > 0) PvpRiteProcState::countDown(_cuts, present, seconds);
  }

 private:
  std::unordered_map<std::string, TimedPercent> _cuts;
};

class HeadlessActor;
class HeadlessDungeonState;

class ForgeRegenRites {
 public:
  // A basic hit of one player on another that dealt damage and left it alive
  // puts the attacker's drought on the target (compiled into combat).
  static void applyDrought(const HeadlessActor& attacker, const std::string& targetId, HeadlessDungeonState& world);
  [[nodiscard]] static std::int64_t cutAmount(const HeadlessDungeonState& world, const std::string& actorId,
                                              std::int64_t amount);
  // The amount left after a cut: unchanged for no cut or nothing to cut,
  // nothing at 100 % or more.
  [[nodiscard]] static std::int64_t cutAmountFor(std::int64_t amount, double percent) noexcept;
};

}  // namespace quill::sim
