/*
 * Keeps the reported durations as countdown timers: the setters overwrite a timer rather than add
 * to it, and tick runs the timers down by the frame's time. Stun, freeze and confusion share one
 * timer, with two flags telling them apart, so the latest to be applied replaces the others.
 */
#include "components/game/creatures/creature_statuses.h"

#include <algorithm>
#include <cmath>

namespace quill::client {
namespace {

// Timers from a peer are finite and never negative.
double sane(double seconds) {
  return std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
}

double countDown(double timer, double dt) {
  return std::max(0.0, timer - dt);
}

}  // namespace

void CreatureStatuses::applySlow(double seconds, double factor) {
  _slowTimer = sane(seconds);
  _slowFactor = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : kDefaultSlowFactor;
}

void CreatureStatuses::applySnare(double seconds) {
  // Zero or bad seconds leave a running snare alone, whereas applySlow and applyFreeze would set
  // their timer to 0.
  if (sane(seconds) > 0) _snareTimer = sane(seconds);
}

void CreatureStatuses::applyResolvedStun(double seconds, bool confusion) {
  if (!(sane(seconds) > 0)) return;
  _isFrozen = false;
  _isConfused = confusion;
  _stunTimer = sane(seconds);
}

void CreatureStatuses::applyFreeze(double seconds) {
  _isConfused = false;
  _isFrozen = true;
  _stunTimer = sane(seconds);
}

void CreatureStatuses::clearStun() {
  _stunTimer = 0;
  _isFrozen = false;
  _isConfused = false;
}

void CreatureStatuses::clearCrowdControl() {
  clearStun();
  _snareTimer = 0;
  _slowTimer = 0;
  _slowFactor = kDefaultSlowFactor;
}

void CreatureStatuses::applyBleeding(double seconds) {
  _bleedTimer = sane(seconds);
}

void CreatureStatuses::applyBurning(double seconds) {
  _burnTimer = sane(seconds);
}

void CreatureStatuses::clearAll() {
  clearCrowdControl();
  _bleedTimer = 0;
  _burnTimer = 0;
}

void CreatureStatuses::tick(double dt) {
  // Written as a negation so that NaN is turned away too; countDown would make every running timer
  // 0 with it.
  if (!(dt > 0)) return;
  if (_stunTimer > 0) {
    _stunTimer = countDown(_stunTimer, dt);
    if (_stunTimer <= 0) clearStun();
  }
  _slowTimer = countDown(_slowTimer, dt);
  _snareTimer = countDown(_snareTimer, dt);
  _bleedTimer = countDown(_bleedTimer, dt);
  _burnTimer = countDown(_burnTimer, dt);
}

}  // namespace quill::client
