/*
 * Holds the hero's statuses as timers and switches that the authority's events set and tick runs
 * down. The apply methods bring their input into range before storing it, and the clear methods
 * reset a status along with what hangs on it. tick ends several statuses through those same
 * methods, so running out and being switched off leave the same state. applySpellCast turns a
 * cast's buff kind into one of these calls. The order inside tick matters where one status follows
 * another, as the shadow step follows night dash.
 */
#include "components/game/character/hero_statuses.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

// A timer from a peer: finite, within its range.
double clampSeconds(double seconds, double max) {
  // The finite test comes first because clamp would let NaN through; infinity gives 0 as well, not
  // the maximum.
  return std::isfinite(seconds) ? std::clamp(seconds, 0.0, max) : 0.0;
}

// A running timer stops at zero: 0.01 s left and a frame of 0.016 s gives 0.
double countDown(double timer, double dt, double max) {
  return timer > 0 ? clampSeconds(timer - dt, max) : timer;
}

// One day, the ceiling for timers without a narrower limit of their own.
constexpr double kMaxTimerSeconds = 86400;
constexpr std::int64_t kWeakLightSpell = 9007;
constexpr std::int64_t kGreatLightSpell = 9047;
constexpr std::int64_t kHasteSpell = 9005;
constexpr std::int64_t kStrongHasteSpell = 9006;
// In tiles, used when the catalog gives the aura no area.
constexpr std::int64_t kDefaultBloodAuraRadius = 3;
constexpr double kDenyDeathClimateFadePerSecond = 0.85;

}  // namespace

void HeroStatuses::applyStunProtection(double seconds) {
  _stunProtection = clampSeconds(seconds, kMaxStunProtectionSeconds);
}

void HeroStatuses::raiseStunProtection(double seconds) {
  // The clamped value is compared, so 40 s asked against a running 30 s changes nothing.
  if (clampSeconds(seconds, kMaxStunProtectionSeconds) > _stunProtection) applyStunProtection(seconds);
}

void HeroStatuses::applyFightStatus(double seconds) {
  _fightStatus = clampSeconds(seconds, kMaxFightStatusSeconds);
}

void HeroStatuses::applyCombatStatus(bool monstersTargeting, double seconds) {
  _combatStatus = clampSeconds(seconds, kMaxCombatStatusSeconds);
  // A hold needs time on the clock: with zero seconds the status is off even if monsters are
  // reported. While held, tick leaves the timer where it is.
  _combatStatusHeld = monstersTargeting && _combatStatus > 0;
  _inCombat = _combatStatus > 0;
}

void HeroStatuses::applyMomentumStatus(std::int64_t stacks, double damagePercent, double seconds) {
  // Without a stack or a positive time all three fields are reset together; tick passes zeros here
  // to end the status.
  if (stacks >= 1 && std::isfinite(seconds) && seconds > 0) {
    _momentumStacks = stacks;
    _momentumPercent = std::isfinite(damagePercent) ? damagePercent : 0;
    _momentumRemaining = clampSeconds(seconds, kMaxTimerSeconds);
  } else {
    _momentumStacks = 0;
    _momentumPercent = 0;
    _momentumRemaining = 0;
  }
}

void HeroStatuses::applyFinalTrapStatus(bool active, std::int64_t charges, double seconds) {
  const bool on = active && std::isfinite(seconds) && seconds > 0;
  _finalTrapActive = on;
  _finalTrapCharges = on ? std::max<std::int64_t>(0, charges) : 0;
  _finalTrapRemaining = on ? clampSeconds(seconds, kMaxTimerSeconds) : 0;
}

void HeroStatuses::applyNightDash(double seconds) {
  // A new dash replaces the shadow step an earlier one left.
  _shadowStep = 0;
  _nightDash = clampSeconds(seconds, kMaxTimerSeconds);
}

void HeroStatuses::clearNightDash(bool heroDead) {
  // Read before the timer is zeroed, so clearing a dash that is already over cannot start another
  // shadow step.
  const bool running = _nightDash > 0;
  _nightDash = 0;
  if (running && !heroDead) _shadowStep = kShadowStepSeconds;
}

void HeroStatuses::applyStalk() {
  _stalkActive = true;
  // Only the linger is dropped. A focus still held from the last stalk carries into this one, and
  // tick leaves it alone while stalking.
  _stalkLinger = 0;
}

void HeroStatuses::clearStalk(bool heroDead) {
  // A repeated clear must not start the linger afresh.
  if (!_stalkActive) return;
  _stalkActive = false;
  if (!heroDead && _stalkFocus > 0) {
    _stalkLinger = kStalkFocusLingerSeconds;
  } else {
    _stalkFocus = 0;
    _stalkLinger = 0;
  }
}

void HeroStatuses::syncStalkFocusFromActor(double bonus, double lingerSeconds) {
  _stalkFocus = std::isfinite(bonus) ? std::clamp(bonus, 0.0, kMaxStalkFocusBonus) : 0.0;
  // Outside a stalk, a focus that arrives with no linger lasts only until the next tick.
  _stalkLinger = clampSeconds(lingerSeconds, kStalkFocusLingerSeconds);
}

void HeroStatuses::applyHaste(std::int64_t spellId, double speedBonus) {
  _hasteSpellId = spellId;
  _hasteSpeedBonus = std::isfinite(speedBonus) ? speedBonus : 0;
}

void HeroStatuses::clearHaste() {
  _hasteSpellId.reset();
  _hasteSpeedBonus = 0;
}

void HeroStatuses::applyDenyDeathActive() {
  _denyDeath = true;
  _denyDeathClimate = 1.0;
}

void HeroStatuses::clearDenyDeath() {
  if (!_denyDeath) return;
  _denyDeath = false;
  _denyDeathClimate = 0;
}

void HeroStatuses::setDenyDeathImmunitySeconds(double seconds) {
  _denyDeathImmunity = clampSeconds(seconds, kMaxTimerSeconds);
}

void HeroStatuses::applyBloodAura(std::int64_t radiusTiles, double seconds) {
  _bloodAura = clampSeconds(seconds, kMaxTimerSeconds);
  // A recast starts the pulse clock and the count anew.
  _bloodAuraPulse = 0;
  _bloodAuraPulses = 0;
  _bloodAuraRadius = std::clamp<std::int64_t>(radiusTiles, 0, 32);
}

void HeroStatuses::clearBloodAura() {
  if (_bloodAura <= 0) return;
  _bloodAura = 0;
  _bloodAuraPulse = 0;
}

void HeroStatuses::applyGreatLight(double seconds, double radius) {
  const double r = std::isfinite(radius) ? std::clamp(radius, 0.0, 64.0) : kBaseLightRadius;
  // The light shown is capped, but the radius kept below is not. With a radius of 8 and a cap of 7
  // it shows 7, then at half time 0.75 * 8 = 6.
  setLightRadius(cappedLightRadius(r));
  _lightColor = kGreatLightColor;
  _lightGlow = 1;
  _greatLightRadius = r;
  _greatLightDuration = _greatLight = clampSeconds(seconds, kMaxTimerSeconds);
  _greatLightDimmed = false;
}

void HeroStatuses::clearGreatLight() {
  _greatLight = 0;
  _greatLightDuration = 0;
  _greatLightRadius = 0;
  _greatLightDimmed = false;
  setLightRadius(cappedLightRadius(kBaseLightRadius));
  _lightColor = kWhiteLight;
  _lightGlow = 0;
}

void HeroStatuses::setLightRadiusCap(std::optional<double> cap) {
  // A NaN, infinite or negative cap counts as no cap.
  if (cap && !(std::isfinite(*cap) && *cap >= 0)) cap.reset();
  // Every floor's lighting hands its cap over; only a new one ends the great light.
  if (cap == _lightCap) return;
  // Stored before the great light is cleared, since clearing works out the plain radius under the
  // cap: a cap of 2 brings the base 4 down to 2.
  _lightCap = cap;
  clearGreatLight();
}

void HeroStatuses::applySpellCast(const sim::SpellCastEvent& e, bool heroDead) {
  if (!e.accepted) {
    if (e.reason == "night_reign_darkness") clearGreatLight();
    if (e.spellId == sim::spell_ids::denyDeath) clearDenyDeath();
    return;
  }
  const std::string_view kind = e.buffKind;
  const sim::SpellDef* def = sim::Spells::def(e.spellId);
  const auto duration = [&](std::int64_t spellId) {
    // The event's own duration wins over the catalog's; a spell the catalog lacks gives 0.
    if (e.buffSeconds > 0) return e.buffSeconds;
    const sim::SpellDef* d = sim::Spells::def(spellId);
    return d != nullptr ? d->buffDurationSeconds : 0.0;
  };
  if (kind == "night_dash") {
    // The world's word that the dash ended carries the spell's duration too:
    // only a dash switched on starts one.
    e.buffActive ? applyNightDash(duration(sim::spell_ids::nightDash)) : clearNightDash(heroDead);
  } else if (kind == "stalk") {
    e.buffActive ? applyStalk() : clearStalk(heroDead);
  } else if (kind == "magic_shield") {
    e.buffActive ? applyMagicShield() : clearMagicShield();
  } else if (kind == "haste" || kind == "strong_haste") {
    const std::int64_t id = kind == "haste" ? kHasteSpell : kStrongHasteSpell;
    const sim::SpellDef* d = sim::Spells::def(id);
    if (e.buffActive) {
      applyHaste(id, d != nullptr ? static_cast<double>(d->speedBonus) : 0.0);
    } else {
      clearHaste();
    }
  } else if (kind == "stone_skin") {
    e.buffActive ? applyStoneSkin() : clearStoneSkin();
  } else if (kind == "perseverance") {
    e.buffActive ? applyPerseverance() : clearPerseverance();
  } else if (kind == "extraction") {
    e.buffActive ? applyExtraction() : clearExtraction();
  } else if (kind == "double_hit") {
    e.buffActive ? applyDoubleHit() : clearDoubleHit();
  } else if (kind == "deny_death") {
    if (!e.buffActive) {
      clearDenyDeath();
    } else if (!_denyDeath) {
      // Only when it is not yet on, since applying it again would set the fading climate back to
      // 1.
      applyDenyDeathActive();
    }
  } else if (kind == "blood_aura") {
    // This kind goes by its seconds alone; an event without them leaves a running aura as it is.
    if (e.buffSeconds > 0) {
      const sim::SpellDef* aura = sim::Spells::def(sim::spell_ids::bloodAura);
      applyBloodAura(aura != nullptr && aura->areaRadius > 0 ? aura->areaRadius : kDefaultBloodAuraRadius,
                     e.buffSeconds);
    }
  } else if (kind == "great_light" || kind == "weak_light") {
    const std::int64_t id = kind == "great_light" ? kGreatLightSpell : kWeakLightSpell;
    // The spell that was cast supplies the light if it has a radius; otherwise the spell belonging
    // to the kind does.
    const sim::SpellDef* light = def != nullptr && def->lightRadius > 0 ? def : sim::Spells::def(id);
    const double seconds = duration(light != nullptr ? light->id : id);
    // A light without time must not be lit, because tick ends only a light whose timer is above
    // zero.
    if (seconds > 0) applyGreatLight(seconds, light != nullptr && light->lightRadius > 0 ? light->lightRadius : 6);
  }
}

void HeroStatuses::onDeath() {
  clearNightDash(true);
  // Clearing the dash as dead starts no shadow step but leaves one already running, so it is ended
  // here.
  _shadowStep = 0;
  clearStalk(true);
  clearMagicShield();
  clearHaste();
  clearStoneSkin();
  clearPerseverance();
  clearExtraction();
  clearDenyDeath();
  clearBloodAura();
}

void HeroStatuses::onRevive() {
  onDeath();
  clearGreatLight();
}

void HeroStatuses::tick(double dt, bool heroDead) {
  // NaN fails the first test and infinity the second, so neither reaches the timers.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  _fightStatus = countDown(_fightStatus, dt, kMaxFightStatusSeconds);
  // Monsters that still target the hero hold the combat status.
  if (_inCombat && !_combatStatusHeld) _combatStatus = countDown(_combatStatus, dt, kMaxCombatStatusSeconds);
  _stunProtection = countDown(_stunProtection, dt, kMaxStunProtectionSeconds);
  if (_momentumRemaining > 0) {
    _momentumRemaining -= dt;
    // Takes the stacks and the percentage away with the time.
    if (_momentumRemaining <= 0) applyMomentumStatus(0, 0, 0);
  }
  // Comes before the linger step, so a stalk ended by death drops its focus at once.
  if (_stalkActive && heroDead) clearStalk(true);
  if (!_stalkActive && _stalkLinger > 0) {
    _stalkLinger = clampSeconds(_stalkLinger - dt, kStalkFocusLingerSeconds);
    if (_stalkLinger <= 0) _stalkFocus = 0;
  } else if (!_stalkActive && _stalkFocus > 0) {
    _stalkFocus = 0;
  }
  if (_bloodAura > 0) {
    if (heroDead) {
      clearBloodAura();
    } else {
      _bloodAura -= dt;
      _bloodAuraPulse += dt;
      // A pulse due the moment the aura runs out does not fire.
      while (_bloodAuraPulse >= 1) {
        // The remainder is kept for the next frame: one of 2.5 s yields two pulses and carries 0.5
        // s, if the aura still has time left. An aura of 3 s in steps of 1 s fires two pulses, not
        // three.
        _bloodAuraPulse -= 1;
        if (_bloodAura > 0) ++_bloodAuraPulses;
      }
      if (_bloodAura <= 0) clearBloodAura();
      _bloodAura = std::max(0.0, _bloodAura);
    }
  }
  // Worked out before the block below changes the dash timer. Without it the frame that starts the
  // shadow step would also take dt off its three seconds.
  const bool shadowStepJustBegun = _nightDash > 0 && !heroDead && _nightDash - dt <= 0;
  if (_nightDash > 0) {
    if (heroDead) {
      clearNightDash(true);
    } else {
      // It ends as a running dash, so the shadow step follows.
      if (_nightDash - dt <= 0) {
        clearNightDash(false);
      } else {
        _nightDash -= dt;
      }
    }
  }
  if (!shadowStepJustBegun) _shadowStep = countDown(_shadowStep, dt, kShadowStepSeconds);
  if (_greatLight > 0) {
    _greatLight -= dt;
    if (_greatLight <= 0) {
      clearGreatLight();
    } else if (!_greatLightDimmed && _greatLightDuration > 0 && _greatLight <= _greatLightDuration / 2) {
      // The flag makes the dimming happen once, at the first frame at or past half the duration; a
      // light of 60 s dims with 30 s left.
      _greatLightDimmed = true;
      setLightRadius(cappedLightRadius(0.75 * _greatLightRadius));
      _lightGlow = 0.75;
    }
  }
  if (_finalTrapRemaining > 0) {
    _finalTrapRemaining -= dt;
    if (_finalTrapRemaining <= 0) applyFinalTrapStatus(false, 0, 0);
  }
  if (_denyDeathClimate > 0) {
    // Loses 0.85 a second: from 1, a frame of 0.1 s leaves 0.915.
    _denyDeathClimate = std::clamp(_denyDeathClimate - kDenyDeathClimateFadePerSecond * dt, 0.0, 1.0);
  }
  _denyDeathImmunity = countDown(_denyDeathImmunity, dt, kMaxTimerSeconds);
  if (_denyDeath && heroDead) clearDenyDeath();
  if (heroDead) {
    // Catches these switches when they are set while the hero is already dead.
    clearMagicShield();
    clearPerseverance();
    clearExtraction();
  }
}

}  // namespace quill::client
