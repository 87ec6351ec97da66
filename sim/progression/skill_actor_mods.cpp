/*
 * Combines an actor's skill loadout with its live state to work out resistances, missile streaks,
 * damage shares and what a spell does to a player victim. Skill checks go through loadoutOf at the
 * moment of the call, so a changed allocation counts from the next call on. Streaks and the bark
 * skin timer live on the actor between calls, and trackBarkSkin must keep running for the bark
 * skin resistance to start lingering and to end.
 */
#include "sim/progression/skill_actor_mods.h"

#include <algorithm>
#include <cmath>

#include "sim/core/numbers.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

using S = SkillStat;

// Both missile kinds share one key and one count on the actor. A locked switch returns before
// either is touched.
bool recordStreak(HeadlessActor& a, const std::string& targetId, SkillStat streakSwitch) {
  if (!SkillActorMods::loadoutOf(a)->unlocked(streakSwitch)) return false;
  if (a.missileStreakKey != targetId) {
    a.missileStreakKey = targetId;
    a.missileStreakCount = 0;
  }
  a.missileStreakCount = saturatingAdd(a.missileStreakCount, 1);
  // The key stays when the count restarts, so hits 5 and 10 in a row on one target both return
  // true.
  if (a.missileStreakCount >= 5) {
    a.missileStreakCount = 0;
    return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<const SkillLoadout> SkillActorMods::loadoutOf(const HeadlessActor& a) {
  return SkillTrees::loadout(a.hunterClassId ? std::optional<std::string_view>(*a.hunterClassId) : std::nullopt,
                             a.skillPoints);
}

double SkillActorMods::iceShieldPhysicalPercent(const HeadlessActor& a) {
  return a.magicShieldActive && loadoutOf(a)->iceShield() ? 20.0 : 0.0;
}

// The switch is tested first, so seconds left over from an earlier allocation give nothing. Shield
// and linger together still give 20, not 40.
double SkillActorMods::barkSkinResistancePercentFor(const HeadlessActor& a) {
  if (!loadoutOf(a)->barkSkin()) return 0.0;
  return a.magicShieldActive || a.barkSkinSeconds > 0 ? 20.0 : 0.0;
}

double SkillActorMods::perseveranceResistancePercent(const HeadlessActor& a) {
  return a.perseveranceEnabled ? loadoutOf(a)->perseveranceResistancePercent() : 0.0;
}

double SkillActorMods::missingHpResistancePercent(const HeadlessActor& a) {
  if (!loadoutOf(a)->missingHpResistance() || a.maxHp <= 0) return 0.0;
  // The clamp holds the result between 0 and 50 even if hp is negative or above maxHp. At 25 of
  // 100 hp, 0.75 is missing, which gives 37.5.
  const double missing = std::clamp(1.0 - static_cast<double>(a.hp) / static_cast<double>(a.maxHp), 0.0, 1.0);
  return missing * 100.0 * 0.5;
}

double SkillActorMods::physicalResistanceBonusPercent(const HeadlessActor& a) {
  return iceShieldPhysicalPercent(a) + barkSkinResistancePercentFor(a) + missingHpResistancePercent(a);
}

double SkillActorMods::elementalResistanceBonusPercent(const HeadlessActor& a) {
  return perseveranceResistancePercent(a) + barkSkinResistancePercentFor(a) + missingHpResistancePercent(a);
}

bool SkillActorMods::recordMagicMissileHit(HeadlessActor& a, const std::string& targetId) {
  return recordStreak(a, targetId, S::magicMissileStreak);
}

bool SkillActorMods::recordIceMissileHit(HeadlessActor& a, const std::string& targetId) {
  return recordStreak(a, targetId, S::iceMissileStreak);
}

void SkillActorMods::trackBarkSkin(HeadlessActor& a, double dt) {
  if (a.magicShieldActive) {
    a.barkSkinTracking = true;
    a.barkSkinSeconds = 0;
    return;
  }
  // The flag remembers that the shield was up on an earlier call, so the linger starts once, on
  // the first call after it drops. That call sets the full 5 seconds without taking dt off.
  if (a.barkSkinTracking) {
    a.barkSkinTracking = false;
    if (loadoutOf(a)->barkSkin()) {
      a.barkSkinSeconds = 5;
      return;
    }
  }
  if (a.barkSkinSeconds > 0) a.barkSkinSeconds = std::max(0.0, a.barkSkinSeconds - dt);
}

std::int64_t SkillActorMods::breathOfForestWarded(std::int64_t damage, const HeadlessActor& a) {
  if (damage <= 0 || !a.breathOfForestWard) return damage;
  if (a.breathOfForestSeconds > 0) {
    return std::max<std::int64_t>(1, saturatingInt(std::round(static_cast<double>(damage) * 0.85)));
  }
  return damage;
}

std::int64_t SkillActorMods::summonGuardShare(const HeadlessActor& a, const std::optional<Summon>& summon,
                                              std::int64_t damage) {
  const double share = loadoutOf(a)->sum(S::summonGuardPercent);
  if (!(share > 0) || damage <= 1) return 0;
  if (!summon || !summon->alive || summon->hp <= 0 || summon->floorId != a.floorId) return 0;
  // Each position becomes tiles before the subtraction, and the larger axis distance decides: 9
  // tiles away on both axes still guards, 10 on either does not.
  const std::int64_t dx = saturatingInt(summon->x / 16.0) - saturatingInt(a.x / 16.0);
  const std::int64_t dy = saturatingInt(summon->y / 16.0) - saturatingInt(a.y / 16.0);
  if (std::max(std::llabs(dx), std::llabs(dy)) >= 10) return 0;
  const std::int64_t taken =
      saturatingInt(std::round(static_cast<double>(damage) * std::clamp(share, 0.0, 90.0) / 100.0));
  // The share is capped at the summon's hp, and the summon itself is left unchanged here.
  return std::min(taken, summon->hp);
}

SkillActorMods::SpellAftermath SkillActorMods::pvpSpellAftermath(const HeadlessActor& caster, std::int64_t damage,
                                                                 HeadlessActor& victim) {
  SpellAftermath out;
  const auto loadout = loadoutOf(caster);
  if (const double cut = loadout->sum(S::pvpHealingCutPercent); cut > 0) {
    out.healingCutPercent = cut;
    out.healingCutSeconds = 4;
  }
  const double burnPercent = loadout->sum(S::pvpManaBurnPercent);
  // The burn follows the damage but stops at the mana left: 40 damage at 25 percent burns 10, or 6
  // from a victim holding 6.
  if (burnPercent > 0 && victim.mana > 0 && damage > 0) {
    const std::int64_t burn = std::min(
        saturatingInt(std::round(static_cast<double>(damage) * burnPercent / 100.0)), victim.mana);
    if (burn > 0) {
      victim.mana -= burn;
      out.manaBurned = burn;
    }
  }
  return out;
}

}  // namespace quill::sim
