/*
 * Counts down each spell's own cooldown and one lockout shared by the offensive group, both
 * started from durations handed in from outside. Each tick takes time off both, drops the waits
 * that have run out, rings the ready sound for those marked for it and spaces out the notices to
 * listeners. Questions about a spell merge its own wait with the group's, so the longer one is
 * answered.
 */
#include "components/game/spells/client_spell_clock.h"

#include <algorithm>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/progression/skill_tree.h"
#include "sim/spells/spell_catalog.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// A report that is no finite number counts as none.
double sane(double seconds) {
  // Caps only the top; a negative passes through and is dropped by the callers' tests for more
  // than zero.
  return std::isfinite(seconds) ? std::min(seconds, ClientSpellClock::kMaxSeconds) : 0.0;
}

}  // namespace

void ClientSpellClock::enterCharacter(const std::string& characterKey) {
  // Entering again under the same key keeps the running waits.
  if (characterKey == _characterKey) return;
  _characterKey = characterKey;
  // Read before the clearing below, so listeners are told only if a wait was really taken away.
  const bool had = !_cooldownLeft.empty() || _offensiveGroupLeft > 0;
  _cooldownLeft.clear();
  _offensiveGroupLeft = 0;
  _offensiveGroupSpellId.reset();
  _readyPing.clear();
  _sinceRefresh = 0;
  if (had) notify();
}

bool ClientSpellClock::groupBlocks(std::int64_t spellId) const {
  return sim::SpellBalanceData::offensiveGroupBlocksSpell(_offensiveGroupSpellId, spellId, _offensiveGroupLeft);
}

double ClientSpellClock::cooldownRemaining(std::int64_t spellId) const {
  const auto it = _cooldownLeft.find(spellId);
  const double own = it != _cooldownLeft.end() ? it->second : 0.0;
  // With 2 s of lockout, a blocked spell with 1 s of its own answers 2, and one with 6 s answers
  // 6.
  if (groupBlocks(spellId) && own < _offensiveGroupLeft) return _offensiveGroupLeft;
  return own;
}

double ClientSpellClock::cooldownTotal(std::int64_t spellId, const sim::HeadlessActor& actor) const {
  const sim::SpellDef* def = sim::Spells::def(spellId);
  if (def == nullptr) return 0;
  const auto it = _cooldownLeft.find(spellId);
  const double own = it != _cooldownLeft.end() ? it->second : 0.0;
  // The same test as in cooldownRemaining, so the total belongs to the very wait whose remaining
  // time is shown.
  if (groupBlocks(spellId) && own < _offensiveGroupLeft) return effectiveOffensiveGroupCooldown(actor);
  return effectiveCooldownSeconds(actor, *def);
}

double ClientSpellClock::effectiveCooldownSeconds(const sim::HeadlessActor& actor, const sim::SpellDef& def) {
  sim::SpellRulePorts ports;
  const double base = def.cooldownSeconds * ports.cooldownMultiplier(actor);
  return ports.skillCooldownSeconds(actor, def.id, base);
}

double ClientSpellClock::effectiveOffensiveGroupCooldown(const sim::HeadlessActor& actor) {
  sim::SpellRulePorts ports;
  return sim::SpellBalanceData::offensiveGroupLockoutSeconds(ports.cooldownMultiplier(actor));
}

void ClientSpellClock::markReadyPing(std::int64_t spellId, double seconds) {
  if (seconds >= kReadyChimeSeconds) {
    _readyPing.insert(spellId);
  } else {
    // A short wait replacing a long one must lose the old mark, or it would still chime at its
    // end.
    _readyPing.erase(spellId);
  }
}

void ClientSpellClock::applyAuthoritativeCooldown(std::int64_t spellId, double seconds, double offensiveGroupSeconds) {
  seconds = sane(seconds);
  offensiveGroupSeconds = sane(offensiveGroupSeconds);
  // Zero means nothing to report: it leaves a running wait alone. Anything above zero replaces it,
  // even with a shorter one.
  if (seconds > 0) {
    _cooldownLeft[spellId] = seconds;
    markReadyPing(spellId, seconds);
  }
  if (offensiveGroupSeconds > 0) {
    _offensiveGroupLeft = offensiveGroupSeconds;
    _offensiveGroupSpellId = spellId;
  }
  if (seconds > 0 || offensiveGroupSeconds > 0) notify();
}

void ClientSpellClock::applyAuthoritativeAllSpellCooldown(double seconds) {
  seconds = sane(seconds);
  if (!(seconds > 0)) return;
  for (const sim::SpellDef* def : sim::Spells::all()) {
    double& left = _cooldownLeft[def->id];
    // A ready spell enters the map at 0 and takes the full wait, while one with 5 s left keeps 5
    // against a report of 2. No ready mark is set here, but earlier ones stay.
    left = std::max(left, seconds);
  }
  notify();
}

void ClientSpellClock::reset() {
  // The wait list and the lockout go with what started them, so no chime
  // rings for a wait that was taken away.
  _cooldownLeft.clear();
  _offensiveGroupLeft = 0;
  _offensiveGroupSpellId.reset();
  _readyPing.clear();
  notify();
}

void ClientSpellClock::tick(double dt) {
  if (!std::isfinite(dt) || dt <= 0) return;
  bool changed = false;
  bool ended = false;
  if (_offensiveGroupLeft > 0) {
    _offensiveGroupLeft -= dt;
    if (_offensiveGroupLeft < 0) {
      _offensiveGroupLeft = 0;
      ended = true;
    }
    changed = true;
    if (_offensiveGroupLeft == 0) _offensiveGroupSpellId.reset();
  }
  if (!_cooldownLeft.empty()) {
    _expired.clear();
    for (auto& [spellId, left] : _cooldownLeft) {
      left -= dt;
      if (left <= 0) _expired.push_back(spellId);
      changed = true;
    }
    // Erased in a second pass, since erasing inside the loop above would invalidate its iterator.
    for (const std::int64_t spellId : _expired) {
      _cooldownLeft.erase(spellId);
      ended = true;
      // Erasing the mark is also the test for it, so each marked wait chimes once and the mark
      // goes even without a sound port.
      if (_readyPing.erase(spellId) > 0 && _ports.playUi) _ports.playUi(kReadySound);
    }
  }
  if (!changed) return;
  _sinceRefresh += dt;
  // An ended wait is told at once; mere counting down waits until kRefreshSeconds have gathered.
  if (ended || _sinceRefresh >= kRefreshSeconds) {
    _sinceRefresh = 0;
    notify();
  }
}

void ClientSpellClock::notify() {
  if (_ports.notify) _ports.notify();
}

}  // namespace quill::client
