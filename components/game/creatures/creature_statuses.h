#pragma once
// The client's copies of an actor's crowd control and damage over time. The
// authority decides them; its events set these timers, and the client counts
// them down each frame to draw the tint, the auras and the walk. Nothing here
// deals damage: the bleeding and burning ticks are the authority's.
#include <string_view>

namespace quill::client {

class CreatureStatuses {
 public:
  static constexpr double kDefaultSlowFactor = 0.85;

  void applySlow(double seconds, double factor = kDefaultSlowFactor);
  void applySnare(double seconds);
  void clearSnare() { _snareTimer = 0; }
  void clearSlow() {
    _slowTimer = 0;
    _slowFactor = kDefaultSlowFactor;
  }
  // A stun already shortened by whatever shortens it.
  void applyResolvedStun(double seconds, bool confusion = false);
  // The world reports a monster's stun already shortened by its resistance,
  // so the copy takes it as it comes.
  void applyStun(double seconds) { applyResolvedStun(seconds); }
  void applyConfusionStun(double seconds) { applyResolvedStun(seconds, true); }
  // A freeze is never shortened and is taken as it comes.
  void applyFreeze(double seconds);
  void clearStun();
  // Stun, snare and slow; bleeding and burning run on.
  void clearCrowdControl();
  void applyBleeding(double seconds);
  void clearBleeding() { _bleedTimer = 0; }
  void applyBurning(double seconds);
  void clearBurning() { _burnTimer = 0; }
  // Everything, as at a death or a floor change.
  void clearAll();
  void tick(double dt);

  [[nodiscard]] double stunTimer() const { return _stunTimer; }
  [[nodiscard]] bool isStunned() const { return _stunTimer > 0; }
  [[nodiscard]] bool isFrozen() const { return _isFrozen && _stunTimer > 0; }
  [[nodiscard]] bool isConfused() const { return _isConfused && _stunTimer > 0; }
  // The light-blue tint shows on a stun or freeze, never on a confusion
  // (which has its aura instead).
  [[nodiscard]] bool showsStunTint() const { return _stunTimer > 0 && !_isConfused; }
  [[nodiscard]] double slowTimer() const { return _slowTimer; }
  [[nodiscard]] double slowFactor() const { return _slowFactor; }
  [[nodiscard]] bool isSlowed() const { return _slowTimer > 0; }
  [[nodiscard]] double snareTimer() const { return _snareTimer; }
  [[nodiscard]] bool isSnared() const { return _snareTimer > 0; }
  [[nodiscard]] double bleedTimer() const { return _bleedTimer; }
  [[nodiscard]] bool isBleeding() const { return _bleedTimer > 0; }
  [[nodiscard]] double burnTimer() const { return _burnTimer; }
  [[nodiscard]] bool isBurning() const { return _burnTimer > 0; }
  // The walk speed's factor: the slow's while it runs, else 1.
  [[nodiscard]] double speedFactor() const { return _slowTimer > 0 ? _slowFactor : 1.0; }
  [[nodiscard]] bool any() const {
    return _stunTimer > 0 || _slowTimer > 0 || _snareTimer > 0 || _bleedTimer > 0 || _burnTimer > 0;
  }

 private:
  double _stunTimer = 0;
  bool _isFrozen = false;
  bool _isConfused = false;
  double _slowTimer = 0;
  double _slowFactor = kDefaultSlowFactor;
  double _snareTimer = 0;
  double _bleedTimer = 0;
  double _burnTimer = 0;
};

}  // namespace quill::client
