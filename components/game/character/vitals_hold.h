#pragma once
// Keeps a just-gained amount of health and mana off the shown vitals until
// the effect that brings it has landed: the hero's leech sparkles fly from
// what it struck to it, and the bars fill when they arrive. The hold runs
// out by itself, so a landing that never comes cannot hide the gain.
#include <cstdint>
#include <optional>

namespace quill::client {

class VitalsHold {
 public:
  static constexpr double kDefaultHoldSeconds = 1.6;

  explicit VitalsHold(double holdSeconds = kDefaultHoldSeconds) : _holdFor(holdSeconds) {}

  // Times are the caller's steady seconds. Holds within the window add up
  // and push the expiry out; a negative gain counts as none.
  void hold(std::int64_t hpGain, std::int64_t manaGain, double now);
  void release();
  [[nodiscard]] bool expired(double now) const;
  // The values to show for the real ones: the held gain taken off while
  // the hold lasts, never below 0 or above the real value.
  [[nodiscard]] std::int64_t displayHp(std::int64_t realHp, double now) const;
  [[nodiscard]] std::int64_t displayMana(std::int64_t realMana, double now) const;

  [[nodiscard]] std::optional<double> expiresAt() const { return _expiresAt; }

  // Tests look inside through these.
  [[nodiscard]] double holdFor() const { return _holdFor; }
  [[nodiscard]] std::int64_t heldHp() const { return _heldHp; }
  [[nodiscard]] std::int64_t heldMana() const { return _heldMana; }

 private:
  double _holdFor;
  std::int64_t _heldHp = 0;
  std::int64_t _heldMana = 0;
  std::optional<double> _expiresAt;
};

}  // namespace quill::client
