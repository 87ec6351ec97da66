#pragma once
// The hero's own timed statuses as the client shows them: stun protection,
// fight and combat status, momentum and the final trap; the stealth of night
// dash, shadow step and stalk; the sustained self-buffs; the blood aura and
// the great light. The authority decides each of them and bills their mana;
// its events set these copies, which count down each frame for the drawing
// and the walking rules. No Qt, no world: the hero feeds it.
#include <cstdint>
#include <optional>

namespace quill::sim {
struct SpellCastEvent;
}

namespace quill::client {

class HeroStatuses {
 public:
  static constexpr double kMaxStunProtectionSeconds = 30;
  static constexpr double kMaxFightStatusSeconds = 900;
  static constexpr double kMaxCombatStatusSeconds = 10;
  static constexpr double kShadowStepSeconds = 3.0;
  static constexpr double kStalkFocusLingerSeconds = 4.0;
  static constexpr double kMaxStalkFocusBonus = 3.0;
  static constexpr double kBaseLightRadius = 4;
  static constexpr std::uint32_t kWhiteLight = 0xFFFFFFFF;
  static constexpr std::uint32_t kGreatLightColor = 0xFFEBE1FF;
  static constexpr double kBrightGroundWideLightStrength = 0.7;

  // ---- Crowd-control protection and combat statuses.
  void applyStunProtection(double seconds);
  // Only ever raises the protection.
  void raiseStunProtection(double seconds);
  void applyFightStatus(double seconds);
  void applyCombatStatus(bool monstersTargeting, double seconds);
  void applyMomentumStatus(std::int64_t stacks, double damagePercent, double seconds);
  void applyFinalTrapStatus(bool active, std::int64_t charges, double seconds);

  [[nodiscard]] double fightStatusRemainingSeconds() const { return _fightStatus; }
  [[nodiscard]] bool inCombat() const { return _inCombat; }
  [[nodiscard]] std::int64_t momentumStacks() const { return _momentumStacks; }
  [[nodiscard]] double momentumDamagePercent() const { return _momentumPercent; }
  [[nodiscard]] double momentumRemainingSeconds() const { return _momentumRemaining; }
  [[nodiscard]] bool finalTrapActive() const { return _finalTrapActive; }
  [[nodiscard]] std::int64_t finalTrapCharges() const { return _finalTrapCharges; }
  [[nodiscard]] double finalTrapRemainingSeconds() const { return _finalTrapRemaining; }

  // ---- Stealth.
  void applyNightDash(double seconds);
  // Ends night dash; a running one leaves the shadow step behind unless the
  // hero is dead.
  void clearNightDash(bool heroDead);
  void breakNightDashOnAttack(bool heroDead) {
    if (_nightDash > 0) clearNightDash(heroDead);
  }
  void applyStalk();
  // A focus built while stalking lingers four seconds unless the hero is dead.
  void clearStalk(bool heroDead);
  void breakStalkOnAttack(bool heroDead) {
    if (_stalkActive) clearStalk(heroDead);
  }
  // The authority's focus, copied while this client holds the world.
  void syncStalkFocusFromActor(double bonus, double lingerSeconds);
  [[nodiscard]] double nightDashRemainingSeconds() const { return _nightDash; }
  [[nodiscard]] double shadowStepRemainingSeconds() const { return _shadowStep; }
  [[nodiscard]] bool stalkActive() const { return _stalkActive; }
  [[nodiscard]] double stalkFocusBonus() const { return _stalkFocus; }
  [[nodiscard]] double stalkFocusLingerSeconds() const { return _stalkLinger; }
  // The body's paint: unseen in night dash, a faint shimmer while stalking.
  [[nodiscard]] double opacity() const { return _nightDash > 0 ? 0.0 : (_stalkActive ? 0.05 : 1.0); }

  // ---- Sustained buffs. The authority's casts switch the plain ones on
  // and off (applySpellCast); death ends them.
  void clearMagicShield() { _magicShield = false; }
  void applyHaste(std::int64_t spellId, double speedBonus);
  void clearHaste();
  void clearStoneSkin() { _stoneSkin = false; }
  void clearPerseverance() { _perseverance = false; }
  void clearExtraction() { _extraction = false; }
  void applyDenyDeathActive();
  void clearDenyDeath();
  void setDenyDeathImmunitySeconds(double seconds);
  [[nodiscard]] bool magicShieldActive() const { return _magicShield; }
  [[nodiscard]] std::optional<std::int64_t> hasteSpellId() const { return _hasteSpellId; }
  [[nodiscard]] bool stoneSkinActive() const { return _stoneSkin; }
  [[nodiscard]] bool perseveranceActive() const { return _perseverance; }
  [[nodiscard]] bool extractionActive() const { return _extraction; }
  [[nodiscard]] bool doubleHitActive() const { return _doubleHit; }
  [[nodiscard]] bool denyDeathActive() const { return _denyDeath; }
  [[nodiscard]] double denyDeathImmunitySeconds() const { return _denyDeathImmunity; }
  // The screen's climate after deny death is raised: 1, fading over 1.18 s.
  [[nodiscard]] double denyDeathClimateIntensity() const { return _denyDeathClimate; }

  // ---- Blood aura and great light.
  void applyBloodAura(std::int64_t radiusTiles, double seconds);
  void clearBloodAura();
  void applyGreatLight(double seconds, double radius);
  void clearGreatLight();
  // A cap on the light (the night reign's floor); a cap other than the one
  // held ends the great light, the same one changes nothing.
  void setLightRadiusCap(std::optional<double> cap);
  [[nodiscard]] double bloodAuraRemainingSeconds() const { return _bloodAura; }
  [[nodiscard]] std::int64_t bloodAuraRadiusTiles() const { return _bloodAuraRadius; }
  [[nodiscard]] double lightRadius() const { return _lightRadius; }
  [[nodiscard]] std::uint32_t lightColor() const { return _lightColor; }
  [[nodiscard]] double lightGlowLevel() const { return _lightGlow; }
  // The floor's lighting says whether its ground is bright: there a light
  // wider than the plain one cuts the darkness less, or it would wash the
  // bright ground out.
  void setBrightGround(bool bright) { _brightGround = bright; }
  [[nodiscard]] bool brightGround() const { return _brightGround; }
  [[nodiscard]] double lightStrength() const {
    return _lightRadius > kBaseLightRadius && _brightGround ? kBrightGroundWideLightStrength : 1.0;
  }

  // ---- From the authority.
  // An accepted spell cast of the hero switches the buff its kind names; a
  // refused one ends what the refusal takes away. `buffDurationSeconds` and
  // friends come from the spell catalog.
  void applySpellCast(const sim::SpellCastEvent& e, bool heroDead);
  // Death ends the stealth, the self-buffs and the aura; revival and respawn
  // also the great light. Double hit is the authority's to end.
  void onDeath();
  void onRevive();
  // One frame, in the order the hero's update runs them.
  void tick(double dt, bool heroDead);

  // Tests look inside through these.
  [[nodiscard]] double stunProtectionRemainingSeconds() const { return _stunProtection; }
  [[nodiscard]] double combatStatusRemainingSeconds() const { return _combatStatus; }
  [[nodiscard]] bool combatStatusHeld() const { return _combatStatusHeld; }
  // Pulses the blood aura fired since it began.
  [[nodiscard]] std::int64_t bloodAuraPulses() const { return _bloodAuraPulses; }
  [[nodiscard]] bool greatLightDimmed() const { return _greatLightDimmed; }

 private:
  void applyMagicShield() { _magicShield = true; }
  void applyStoneSkin() { _stoneSkin = true; }
  void applyPerseverance() { _perseverance = true; }
  void applyExtraction() { _extraction = true; }
  void applyDoubleHit() { _doubleHit = true; }
  void clearDoubleHit() { _doubleHit = false; }
  void setLightRadius(double radius) { _lightRadius = radius; }
  [[nodiscard]] double cappedLightRadius(double radius) const {
    return _lightCap && radius > *_lightCap ? *_lightCap : radius;
  }

  bool _brightGround = false;
  double _stunProtection = 0;
  double _fightStatus = 0;
  double _combatStatus = 0;
  bool _combatStatusHeld = false;
  bool _inCombat = false;
  std::int64_t _momentumStacks = 0;
  double _momentumPercent = 0;
  double _momentumRemaining = 0;
  bool _finalTrapActive = false;
  std::int64_t _finalTrapCharges = 0;
  double _finalTrapRemaining = 0;

  double _nightDash = 0;
  double _shadowStep = 0;
  bool _stalkActive = false;
  double _stalkFocus = 0;
  double _stalkLinger = 0;

  bool _magicShield = false;
  std::optional<std::int64_t> _hasteSpellId;
  double _hasteSpeedBonus = 0;
  bool _stoneSkin = false;
  bool _perseverance = false;
  bool _extraction = false;
  bool _doubleHit = false;
  bool _denyDeath = false;
  double _denyDeathImmunity = 0;
  double _denyDeathClimate = 0;

  double _bloodAura = 0;
  double _bloodAuraPulse = 0;
  std::int64_t _bloodAuraRadius = 0;
  std::int64_t _bloodAuraPulses = 0;
  double _greatLight = 0;
  double _greatLightDuration = 0;
  double _greatLightRadius = 0;
  bool _greatLightDimmed = false;
  std::optional<double> _lightCap;
  double _lightRadius = kBaseLightRadius;
  std::uint32_t _lightColor = kWhiteLight;
  double _lightGlow = 0;
};

}  // namespace quill::client
