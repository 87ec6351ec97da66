/*
 * Keeps one lifetime experience total per combat skill and derives the rest from it: a level is
 * looked up from the total at each question, and resistances, the physical rating and the
 * strongest element follow from the levels. combatSkillForAttack names the skill a hit trains, and
 * addXp raises that skill's total. Reading JSON turns older shapes and retired skill names into
 * such totals, while writing puts out the totals alone. Sums saturate instead of overflowing.
 */
#include "sim/progression/combat_skill.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

struct SkillRow {
  std::string_view id;
  std::string_view label;
  bool weapon;
};

// Rows stand in the order of CombatSkill, because the lookups, _xp and the JSON loops index by the
// enum's value; a row out of place would swap names and saved experience between skills. The ids
// are also the JSON keys, so changing one loses what was saved under it.
constexpr std::array<SkillRow, kCombatSkillCount> kRows = {{
    {"bareHanded", "Bare handed", true},
    {"physicalDefense", "Defense", false},
    {"dagger", "Dagger", true},
    {"sword", "Sword", true},
    {"axe", "Axe", true},
    {"club", "Club", true},
    {"staff", "Staff", false},
    {"distance", "Distance", true},
    {"blood", "Blood", false},
    {"fire", "Fire", false},
    {"ice", "Ice", false},
    {"lightning", "Lightning", false},
    {"earth", "Earth", false},
    {"death", "Death", false},
}};

using Json = nlohmann::ordered_json;

std::int64_t clampReadXp(double v) noexcept {
  // The negated test sends NaN to 0 as well, which v <= 0 would let through.
  if (!(v > 0)) return 0;
  return std::min<std::int64_t>(saturatingInt(v), ElementProgression::kMaxReadXp);
}

std::int64_t numberAsInt(const Json& v) {
  // The json library answers true to is_number_integer for unsigned values too. Those go through
  // the double and saturatingInt, since a direct get of one above INT64_MAX would wrap to a
  // negative number.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  return saturatingInt(v.get<double>());
}

// Accepts three shapes: a bare number is a lifetime total, an object with only "xp" holds one too,
// and an object with "level" makes "xp" the progress inside that level. So {"level": 2, "xp":
// 1000} reads as 350000 + 1000 = 351000, but {"xp": 1000} as 1000. An absent value or one of
// another type counts as 0.
std::int64_t lifetimeXp(const Json* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return clampReadXp(value->get<double>());
  if (!value->is_object()) return 0;
  std::int64_t xp = 0;
  if (const auto it = value->find("xp"); it != value->end()) {
    if (!it->is_number()) throw CombatSkillReadError("combat skill \"xp\" is not a number");
    xp = numberAsInt(*it);
  }
  if (const auto it = value->find("level"); it != value->end()) {
    if (!it->is_number()) throw CombatSkillReadError("combat skill \"level\" is not a number");
    return ElementProgression::developmentXp(std::max<std::int64_t>(numberAsInt(*it), 0), xp);
  }
  return std::max<std::int64_t>(xp, 0);
}

const Json* find(const Json& map, std::string_view key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

}  // namespace

std::string_view combatSkillId(CombatSkill skill) noexcept { return kRows[static_cast<std::size_t>(skill)].id; }
std::string_view combatSkillLabel(CombatSkill skill) noexcept { return kRows[static_cast<std::size_t>(skill)].label; }
bool combatSkillIsWeaponSkill(CombatSkill skill) noexcept { return kRows[static_cast<std::size_t>(skill)].weapon; }
bool combatSkillIsElemental(CombatSkill skill) noexcept {
  return std::find(kElementalSkills.begin(), kElementalSkills.end(), skill) != kElementalSkills.end();
}

// Knows current ids only; retired keys such as "sword2h" are understood by fromJson alone.
std::optional<CombatSkill> combatSkillFromId(std::string_view id) noexcept {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].id == id) return static_cast<CombatSkill>(i);
  }
  return std::nullopt;
}

CombatSkill combatSkillForWeaponFamily(WeaponFamily family) noexcept {
  switch (family) {
    case WeaponFamily::dagger: return CombatSkill::dagger;
    case WeaponFamily::sword:
    case WeaponFamily::sword2h: return CombatSkill::sword;
    case WeaponFamily::axe:
    case WeaponFamily::axe2h: return CombatSkill::axe;
    case WeaponFamily::club:
    // Staffs train club, in step with fromJson, which moves saved staff experience there.
    case WeaponFamily::staff: return CombatSkill::club;
    case WeaponFamily::distance: return CombatSkill::distance;
    case WeaponFamily::bareHanded:
    case WeaponFamily::wand: return CombatSkill::bareHanded;
  }
  return CombatSkill::bareHanded;
}

// The weapon matters for physical hits only: a fire hit with a sword trains fire.
CombatSkill combatSkillForAttack(DamageElement element, WeaponFamily family) noexcept {
  switch (element) {
    case DamageElement::physical: return combatSkillForWeaponFamily(family);
    case DamageElement::blood: return CombatSkill::blood;
    case DamageElement::fire: return CombatSkill::fire;
    case DamageElement::ice: return CombatSkill::ice;
    case DamageElement::lightning: return CombatSkill::lightning;
    case DamageElement::earth: return CombatSkill::earth;
    case DamageElement::death: return CombatSkill::death;
  }
  return CombatSkill::bareHanded;
}

// Cost of going from this level to the next: 175000 through level 20, 176480 at 21, 323000 at 30.
// totalXpForLevel sums this same curve in closed form, so the two must change together.
std::int64_t ElementProgression::stepXp(std::int64_t level) noexcept {
  if (level < 20) return kFlatStepXp;
  const std::int64_t d = level - 20;
  return saturatingAdd(kFlatStepXp, saturatingMul(1480, saturatingMul(d, d)));
}

std::int64_t ElementProgression::totalXpForLevel(std::int64_t level) noexcept {
  if (level < 1) return 0;
  if (level <= 20) return kFlatStepXp * level;
  // 20 flat steps, then 175000 + 1480 d^2 for d = 0 ... level - 21: closed form
  // of the sum of squares, saturating (levels this high never occur in play).
  const std::int64_t n = level - 20;
  // Level 22 gives m = 1 and a sum of squares of 1, so the total is 22 * 175000 + 1480 = 3851480.
  const std::int64_t m = n - 1;
  // sum_{d=0}^{m} d^2 = (m (m + 1) / 2) (2m + 1) / 3, both divisions exact.
  constexpr std::int64_t kMax = INT64_MAX;
  const std::int64_t half = saturatingMul(m, m + 1) / 2;
  const std::int64_t times = saturatingMul(half, 2 * m + 1);
  // Tested before the division by 3, which would turn a saturated product into a plausible but far
  // too small sum.
  if (times == kMax) return kMax;
  const std::int64_t total = saturatingAdd(saturatingMul(kFlatStepXp, level), saturatingMul(1480, times / 3));
  return total;
}

std::int64_t ElementProgression::levelFromXp(std::int64_t xp) noexcept {
  if (xp < 1) return 0;
  // Every hit trains a skill and reads its level, so the levels play reaches
  // come from a table of totals (its last, level 1023, is some 5e11
  // experience); only larger sums are bisected.
  static const std::array<std::int64_t, 1024> kTotals = [] {
    std::array<std::int64_t, 1024> totals{};
    for (std::size_t level = 1; level < totals.size(); ++level) {
      // Entry n is the total needed to reach level n, so entry 0 is 0 and entry 1 is 175000.
      totals[level] = saturatingAdd(totals[level - 1], stepXp(static_cast<std::int64_t>(level) - 1));
    }
    return totals;
  }();
  if (xp < kTotals.back()) {
    // upper_bound finds the first total above xp, and the entry before it is the level reached:
    // 174999 gives 0, 175000 gives 1.
    return static_cast<std::int64_t>(std::upper_bound(kTotals.begin(), kTotals.end(), xp) - kTotals.begin()) - 1;
  }
  // The largest L with totalXpForLevel(L) <= xp; totals grow, so bisect.
  std::int64_t lo = 0;
  // Doubles until the total passes xp. The 2^40 limit ends the loop when xp is INT64_MAX, which a
  // saturated total can equal but not exceed.
  std::int64_t hi = 1;
  while (totalXpForLevel(hi) <= xp && hi < (INT64_C(1) << 40)) hi *= 2;
  // lo stays a level whose total xp has reached, and the gap halves until hi is the next level.
  while (lo + 1 < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (totalXpForLevel(mid) <= xp) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// xpIntoLevel is not held to the size of the level's step, so a large value ends in a higher
// level; a negative one is ignored.
std::int64_t ElementProgression::developmentXp(std::int64_t level, std::int64_t xpIntoLevel) noexcept {
  const std::int64_t base = totalXpForLevel(std::max<std::int64_t>(level, 0));
  return xpIntoLevel >= 0 ? saturatingAdd(base, xpIntoLevel) : base;
}

std::int64_t ElementProgression::xpIntoLevelOf(CombatSkill skill) const noexcept {
  return xpOf(skill) - totalXpForLevel(levelOf(skill));
}

// One call can gain several levels: 350000 added to an untrained skill returns 2.
std::int64_t ElementProgression::addXp(CombatSkill skill, std::int64_t amount) noexcept {
  if (amount < 1) return 0;
  const std::int64_t before = levelOf(skill);
  _xp[index(skill)] = saturatingAdd(_xp[index(skill)], amount);
  // Most hits stay inside the level they started in.
  if (_xp[index(skill)] < totalXpForLevel(before + 1)) return 0;
  return levelOf(skill) - before;
}

// Replaces the total, so progress inside the current level is dropped.
void ElementProgression::setLevel(CombatSkill skill, std::int64_t level) noexcept {
  _xp[index(skill)] = totalXpForLevel(std::max<std::int64_t>(level, 0));
}

// Gives 0.3 percent per level, with 75 reached at level 250. A skill below the highest elemental
// level also gets half of what that top level earns: at level 40 with a top of 100 it has 12 + 15
// = 27. Skills level with the top get no such share.
double ElementProgression::elementalResistancePercent(CombatSkill skill) const noexcept {
  if (!combatSkillIsElemental(skill)) return 0.0;
  const std::int64_t own = levelOf(skill);
  std::int64_t top = 0;
  for (const CombatSkill s : kElementalSkills) top = std::max(top, levelOf(s));
  double r = std::min(static_cast<double>(own) * 0.3, 75.0);
  if (own != top) r += std::min(static_cast<double>(top) * 0.3, 75.0) * 0.5;
  return std::min(r, 75.0);
}

std::int64_t ElementProgression::highestWeaponSkillLevel() const noexcept {
  std::int64_t best = 0;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].weapon) best = std::max(best, levelOf(static_cast<CombatSkill>(i)));
  }
  return best;
}

double ElementProgression::physicalResistancePercent() const noexcept {
  return std::min(static_cast<double>(highestWeaponSkillLevel()) * 0.3, 75.0);
}

std::int64_t ElementProgression::physicalOutgoingRating(WeaponFamily family) const noexcept {
  // Needed before the lookup, which maps wands to bare handed and would give them that skill's
  // rating.
  if (family == WeaponFamily::wand) return 0;
  return saturatingMul(5, levelOf(combatSkillForWeaponFamily(family)));
}

std::optional<DamageElement> ElementProgression::highestElement() const noexcept {
  std::optional<CombatSkill> best;
  std::int64_t bestLevel = 0;
  for (const CombatSkill s : kElementalSkills) {
    // The strict comparison lets the earlier entry of kElementalSkills win a tie and leaves the
    // result empty when all six are at level 0.
    if (levelOf(s) > bestLevel) {
      best = s;
      bestLevel = levelOf(s);
    }
  }
  if (!best) return std::nullopt;
  switch (*best) {
    case CombatSkill::blood: return DamageElement::blood;
    case CombatSkill::fire: return DamageElement::fire;
    case CombatSkill::ice: return DamageElement::ice;
    case CombatSkill::lightning: return DamageElement::lightning;
    case CombatSkill::earth: return DamageElement::earth;
    default: return DamageElement::death;
  }
}

nlohmann::ordered_json ElementProgression::toJson() const {
  Json out = Json::object();
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // Writes the lifetime total without a "level": lifetimeXp would take a level beside it as a
    // base and count the experience twice. Untrained skills are left out and read back as 0.
    if (_xp[i] > 0) out[std::string(kRows[i].id)] = Json{{"xp", _xp[i]}};
  }
  return out;
}

ElementProgression ElementProgression::fromJson(const nlohmann::ordered_json* map) {
  ElementProgression p;
  if (map == nullptr || !map->is_object()) return p;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const Json* value = find(*map, kRows[i].id);
    // The older key counts only when "bareHanded" is absent, so the two are not added together.
    if (value == nullptr && static_cast<CombatSkill>(i) == CombatSkill::bareHanded) value = find(*map, "physicalDamage");
    p._xp[i] = lifetimeXp(value);
  }
  // Runs after the loop because the loop assigns each total and would overwrite an earlier
  // addition. Clearing staff keeps the next save from carrying experience that club already holds.
  if (p.xpOf(CombatSkill::staff) > 0) {
    p.addXp(CombatSkill::club, p.xpOf(CombatSkill::staff));
    p._xp[index(CombatSkill::staff)] = 0;
  }
  const std::pair<std::string_view, CombatSkill> merges[] = {{"sword2h", CombatSkill::sword},
                                                             {"axe2h", CombatSkill::axe}};
  // These keys have no row, so toJson does not write them and a saved sheet is not merged a second
  // time.
  for (const auto& [key, skill] : merges) {
    const std::int64_t extra = lifetimeXp(find(*map, key));
    if (extra >= 1) p.addXp(skill, extra);
  }
  return p;
}

}  // namespace quill::sim
