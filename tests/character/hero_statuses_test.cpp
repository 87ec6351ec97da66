/*
 * Drives a HeroStatuses by hand, with no game world behind it: a test applies a status or feeds in
 * a cast event, lets time pass in small ticks, and reads the timers, flags, opacity and light that
 * result. Time moves only through run(), which calls tick() over and over, so a countdown can be
 * checked just before and just after its end. Cast events come from cast(), accepted by default; a
 * test that needs a refusal clears the flag on its own copy.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/game/character/hero_statuses.h"
#include "sim/protocol/messages_combat.h"

namespace quill::client {
namespace {

// Ticks until the span is covered, so run(s, 3) makes 60 ticks of 0.05. The sum in t gathers
// rounding error, and the 1e-9 keeps a sum that lands a hair under the span from adding one tick
// too many. The dead flag goes to each tick unchanged.
void run(HeroStatuses& s, double seconds, double step = 0.05, bool dead = false) {
  for (double t = 0; t < seconds - 1e-9; t += step) s.tick(step, dead);
}

sim::SpellCastEvent cast(std::int64_t spellId, std::string kind, bool active, double seconds = 0) {
  sim::SpellCastEvent e;
  e.actorId = "local";
  e.spellId = spellId;
  e.accepted = true;
  e.buffKind = std::move(kind);
  e.buffActive = active;
  e.buffSeconds = seconds;
  return e;
}

TEST(HeroCombatStatus, HeldWhileMonstersTargetElseCountingDownWithTheFlagKept) {
  HeroStatuses s;
  // While held, three seconds of ticks take nothing off the 8. Once the hold is let go, nine
  // seconds outlast the 8, yet inCombat() stays true: the timer alone does not clear it.
  s.applyCombatStatus(true, 8);
  run(s, 3);
  EXPECT_DOUBLE_EQ(s.combatStatusRemainingSeconds(), 8);
  EXPECT_TRUE(s.combatStatusHeld());
  s.applyCombatStatus(false, 8);
  run(s, 9);
  EXPECT_DOUBLE_EQ(s.combatStatusRemainingSeconds(), 0);
  EXPECT_TRUE(s.inCombat()) << "kept until the next event";
  // Zero seconds clears the status even though the call says monsters still target the hero.
  s.applyCombatStatus(true, 0);
  EXPECT_FALSE(s.combatStatusHeld());
  EXPECT_FALSE(s.inCombat());
}

TEST(HeroCombatStatus, TimersAreHeldToTheirRanges) {
  HeroStatuses s;
  s.applyFightStatus(1000);
  EXPECT_DOUBLE_EQ(s.fightStatusRemainingSeconds(), 900);
  s.applyCombatStatus(false, 60);
  EXPECT_DOUBLE_EQ(s.combatStatusRemainingSeconds(), 10);
  s.applyStunProtection(45);
  EXPECT_DOUBLE_EQ(s.stunProtectionRemainingSeconds(), 30);
  // A NaN compares false with both ends of a range, so a plain clamp would let it through. It has
  // to come out as 0, and it also replaces the 900 set above.
  s.applyFightStatus(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(s.fightStatusRemainingSeconds(), 0);
}

// The shorter 5 must not cut the running 7, and after two seconds 5 are left. The check allows
// 1e-9 because forty steps of 0.05 do not add up exactly.
TEST(HeroCombatStatus, StunProtectionIsOnlyRaised) {
  HeroStatuses s;
  s.raiseStunProtection(7);
  s.raiseStunProtection(5);
  EXPECT_DOUBLE_EQ(s.stunProtectionRemainingSeconds(), 7);
  run(s, 2);
  EXPECT_NEAR(s.stunProtectionRemainingSeconds(), 5, 1e-9);
}

TEST(HeroCombatStatus, MomentumAndTheFinalTrapResetThemselvesWhenTheyRunOut) {
  HeroStatuses s;
  s.applyMomentumStatus(4, 12, 1);
  EXPECT_EQ(s.momentumStacks(), 4);
  // The tick past the one-second timer has to clear the stacks and the damage percent together, or
  // a bonus would outlive its stacks.
  run(s, 1.1);
  EXPECT_EQ(s.momentumStacks(), 0);
  EXPECT_DOUBLE_EQ(s.momentumDamagePercent(), 0);
  s.applyMomentumStatus(0, 12, 3);
  EXPECT_DOUBLE_EQ(s.momentumRemainingSeconds(), 0) << "no stacks, no momentum";

  s.applyFinalTrapStatus(true, 5, 0);
  EXPECT_FALSE(s.finalTrapActive()) << "active with no time left clears";
  s.applyFinalTrapStatus(true, 5, 0.5);
  EXPECT_EQ(s.finalTrapCharges(), 5);
  run(s, 0.6);
  EXPECT_FALSE(s.finalTrapActive());
  EXPECT_EQ(s.finalTrapCharges(), 0);
}

TEST(HeroStealth, NightDashHidesTheHeroThenLeavesAShadowStep) {
  HeroStatuses s;
  s.applySpellCast(cast(9032, "night_dash", true, 4), false);
  EXPECT_DOUBLE_EQ(s.opacity(), 0);
  EXPECT_GT(s.nightDashRemainingSeconds(), 0);
  // Of the 4 seconds 3.9 are gone here, and the next 0.2 carry the dash past its end. The shadow
  // step starts inside that short run, so its bound of 2.8 leaves room for the ticks it has
  // already lost.
  run(s, 3.9);
  EXPECT_GT(s.nightDashRemainingSeconds(), 0);
  run(s, 0.2);
  EXPECT_EQ(s.nightDashRemainingSeconds(), 0);
  EXPECT_DOUBLE_EQ(s.opacity(), 1);
  EXPECT_GT(s.shadowStepRemainingSeconds(), 2.8);
  run(s, 3.1);
  EXPECT_DOUBLE_EQ(s.shadowStepRemainingSeconds(), 0);
}

// The world tells the end of a dash as an accepted cast with the buff off;
// it ends the dash on the hero, and an end heard after the hero's own timer
// ran out starts no second one.
TEST(HeroStealth, TheWorldsWordThatTheDashEndedEndsItAndStartsNoOther) {
  HeroStatuses s;
  // No duration is given, and the dash must still run: zero seconds in the event does not mean a
  // dash of no length.
  s.applySpellCast(cast(9032, "night_dash", true), false);
  ASSERT_GT(s.nightDashRemainingSeconds(), 0);
  s.applySpellCast(cast(9032, "night_dash", false), false);
  EXPECT_EQ(s.nightDashRemainingSeconds(), 0);
  EXPECT_DOUBLE_EQ(s.opacity(), 1);
  EXPECT_DOUBLE_EQ(s.shadowStepRemainingSeconds(), HeroStatuses::kShadowStepSeconds);
  run(s, 3.5);
  s.applySpellCast(cast(9032, "night_dash", false), false);
  EXPECT_EQ(s.nightDashRemainingSeconds(), 0);
  EXPECT_DOUBLE_EQ(s.opacity(), 1);
}

TEST(HeroStealth, AnAttackEndsNightDashAtOnceAndDeathLeavesNoShadowStep) {
  HeroStatuses s;
  s.applyNightDash(4);
  s.breakNightDashOnAttack(false);
  EXPECT_DOUBLE_EQ(s.nightDashRemainingSeconds(), 0);
  EXPECT_DOUBLE_EQ(s.shadowStepRemainingSeconds(), HeroStatuses::kShadowStepSeconds);

  HeroStatuses d;
  d.applyNightDash(1);
  // The ticks carry the dead flag past the one-second dash. The dash ends as usual, but its end
  // must not start a shadow step.
  run(d, 1.2, 0.05, true);
  EXPECT_DOUBLE_EQ(d.nightDashRemainingSeconds(), 0);
  EXPECT_DOUBLE_EQ(d.shadowStepRemainingSeconds(), 0);
}

TEST(HeroStealth, AStalkFocusLingersFourSecondsAfterStalkEnds) {
  HeroStatuses s;
  s.applySpellCast(cast(9033, "stalk", true), false);
  EXPECT_DOUBLE_EQ(s.opacity(), 0.05);
  // The focus is set while stalk is on, because the end of stalk is what keeps this value for the
  // linger. It stays at the full 2.4 for the four seconds and then drops to 0 without fading.
  s.syncStalkFocusFromActor(2.4, 0);
  s.applySpellCast(cast(9033, "stalk", false), false);
  EXPECT_DOUBLE_EQ(s.opacity(), 1);
  EXPECT_DOUBLE_EQ(s.stalkFocusLingerSeconds(), 4);
  run(s, 3.9);
  EXPECT_DOUBLE_EQ(s.stalkFocusBonus(), 2.4);
  run(s, 0.2);
  EXPECT_DOUBLE_EQ(s.stalkFocusBonus(), 0);
  s.syncStalkFocusFromActor(9, 0);
  EXPECT_DOUBLE_EQ(s.stalkFocusBonus(), 3) << "a full focus is three";
}

TEST(HeroBuffs, SpellCastsSwitchEachBuffByItsKind) {
  struct Case {
    std::int64_t spell;
    const char* kind;
    bool (HeroStatuses::*on)() const;
  };
  const Case cases[] = {
      {9031, "magic_shield", &HeroStatuses::magicShieldActive},  {9041, "stone_skin", &HeroStatuses::stoneSkinActive},
      {9040, "perseverance", &HeroStatuses::perseveranceActive}, {9042, "extraction", &HeroStatuses::extractionActive},
      {9054, "double_hit", &HeroStatuses::doubleHitActive},      {9038, "deny_death", &HeroStatuses::denyDeathActive}};
  for (const Case& c : cases) {
    // A new object for each case, so a buff left on by one kind cannot make the next one pass.
    HeroStatuses s;
    s.applySpellCast(cast(c.spell, c.kind, true), false);
    // The inner parentheses are needed: a call binds tighter than .*, so without them the line
    // would not compile.
    EXPECT_TRUE((s.*c.on)()) << c.kind;
    s.applySpellCast(cast(c.spell, c.kind, false), false);
    EXPECT_FALSE((s.*c.on)()) << c.kind;
  }
  HeroStatuses s;
  s.applySpellCast(cast(9006, "strong_haste", true), false);
  EXPECT_EQ(s.hasteSpellId(), 9006);
  s.applySpellCast(cast(9006, "strong_haste", false), false);
  EXPECT_FALSE(s.hasteSpellId());
  sim::SpellCastEvent refused = cast(9031, "magic_shield", true);
  refused.accepted = false;
  s.applySpellCast(refused, false);
  EXPECT_FALSE(s.magicShieldActive()) << "a refused cast switches nothing on";
}

TEST(HeroBuffs, DeathEndsTheSelfBuffsButLeavesDoubleHitToTheAuthority) {
  HeroStatuses s;
  // All five casts share one spell id, so the buff kind alone decides which buff is switched on.
  for (const char* kind : {"magic_shield", "stone_skin", "perseverance", "extraction", "double_hit"}) {
    s.applySpellCast(cast(9000, kind, true), false);
  }
  EXPECT_TRUE(s.magicShieldActive() && s.stoneSkinActive() && s.perseveranceActive() && s.extractionActive() &&
              s.doubleHitActive());
  s.applyHaste(9005, 20);
  s.applyDenyDeathActive();
  s.applyBloodAura(3, 10);
  s.onDeath();
  EXPECT_FALSE(s.magicShieldActive() || s.hasteSpellId() || s.stoneSkinActive() || s.perseveranceActive() ||
               s.extractionActive() || s.denyDeathActive());
  EXPECT_DOUBLE_EQ(s.bloodAuraRemainingSeconds(), 0);
  EXPECT_TRUE(s.doubleHitActive());
}

TEST(HeroBuffs, DenyDeathsClimateFadesInAboutASecondAndAFifth) {
  HeroStatuses s;
  s.applySpellCast(cast(9038, "deny_death", true), false);
  EXPECT_DOUBLE_EQ(s.denyDeathClimateIntensity(), 1);
  // The climate is still above 0 after 1.1 seconds and gone after 1.2, while the buff itself runs
  // on. The finer 0.01 step places the end between the two checks.
  run(s, 1.1, 0.01);
  EXPECT_GT(s.denyDeathClimateIntensity(), 0);
  run(s, 0.1, 0.01);
  EXPECT_DOUBLE_EQ(s.denyDeathClimateIntensity(), 0);
  EXPECT_TRUE(s.denyDeathActive());
  sim::SpellCastEvent refused = cast(9038, "", false);
  refused.accepted = false;
  s.applySpellCast(refused, false);
  EXPECT_FALSE(s.denyDeathActive()) << "a refused deny death ends it";
}

TEST(HeroBloodAura, FourAndAHalfSecondsFireFourPulses) {
  HeroStatuses s;
  // The cast has its buff flag off and still starts the aura, which goes by the 4.5 seconds.
  // Running 5 seconds passes the end, so the count of 4 is final and the last half second adds no
  // pulse.
  s.applySpellCast(cast(9045, "blood_aura", false, 4.5), false);
  EXPECT_GT(s.bloodAuraRadiusTiles(), 0);
  run(s, 5, 0.05);
  EXPECT_EQ(s.bloodAuraPulses(), 4);
  EXPECT_DOUBLE_EQ(s.bloodAuraRemainingSeconds(), 0);
}

TEST(HeroGreatLight, DimsAtHalfTimeWithinItsCapAndReturnsToTheBaseLight) {
  HeroStatuses s;
  s.applyGreatLight(20, 8);
  EXPECT_DOUBLE_EQ(s.lightRadius(), 8);
  EXPECT_EQ(s.lightColor(), HeroStatuses::kGreatLightColor);
  // Half of 20 seconds is 10: at 9.9 the radius is still 8, at 10.1 it is 6, and past 20 it is
  // back at the base 4 with white light.
  run(s, 9.9, 0.1);
  EXPECT_DOUBLE_EQ(s.lightRadius(), 8);
  run(s, 0.2, 0.1);
  EXPECT_DOUBLE_EQ(s.lightRadius(), 6);
  EXPECT_TRUE(s.greatLightDimmed());
  run(s, 10, 0.1);
  EXPECT_DOUBLE_EQ(s.lightRadius(), 4);
  EXPECT_EQ(s.lightColor(), HeroStatuses::kWhiteLight);

  HeroStatuses capped;
  capped.setLightRadiusCap(5);
  capped.applyGreatLight(20, 8);
  EXPECT_DOUBLE_EQ(capped.lightRadius(), 5);
  // Twelve seconds is past half time, but the dimmed 6 is still above the cap, so the radius stays
  // at 5.
  run(capped, 12, 0.1);
  EXPECT_DOUBLE_EQ(capped.lightRadius(), 5);
  HeroStatuses low;
  low.setLightRadiusCap(3);
  EXPECT_DOUBLE_EQ(low.lightRadius(), 3) << "the base light under a lower cap";

  HeroStatuses dark;
  dark.applyGreatLight(20, 8);
  sim::SpellCastEvent refused = cast(9047, "", false);
  refused.accepted = false;
  refused.reason = "night_reign_darkness";
  // A refusal with this reason puts out a great light that is already running, and the radius
  // returns to 4.
  dark.applySpellCast(refused, false);
  EXPECT_DOUBLE_EQ(dark.lightRadius(), 4);
}

TEST(HeroGreatLight, OnBrightGroundAWidenedLightCutsTheDarknessLess) {
  struct Case {
    const char* name;
    bool bright;
    double greatLightRadius;  // 0: the plain light
    double strength;
  };
  const Case cases[] = {
      {"plain light, dark ground", false, 0, 1.0},
      {"plain light, bright ground", true, 0, 1.0},
      {"great light, dark ground", false, 8, 1.0},
      {"great light, bright ground", true, 8, HeroStatuses::kBrightGroundWideLightStrength},
  };
  for (const Case& c : cases) {
    HeroStatuses s;
    s.setBrightGround(c.bright);
    if (c.greatLightRadius > 0) s.applyGreatLight(20, c.greatLightRadius);
    EXPECT_DOUBLE_EQ(s.lightStrength(), c.strength) << c.name;
  }
  // The table compares against the constant itself and would follow any change to it, so the
  // number is pinned here.
  EXPECT_DOUBLE_EQ(HeroStatuses::kBrightGroundWideLightStrength, 0.7);
  HeroStatuses ended;
  ended.setBrightGround(true);
  ended.applyGreatLight(20, 8);
  // The ground is still bright at this point; the strength returns to 1.0 because the light is no
  // longer widened.
  ended.clearGreatLight();
  EXPECT_DOUBLE_EQ(ended.lightStrength(), 1.0) << "back to the plain light, at full strength";
}

}  // namespace
}  // namespace quill::client
