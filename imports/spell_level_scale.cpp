/*
 * Turns a spell id or a balance entry into a family of scale factors, then a family, a level and a
 * top level into scaled damage numbers. The family name comes from the entry or, failing that,
 * from a fixed table of ids; it is looked up in the loaded balance data first and among the
 * built-in rows second. Each factor lies on a straight line between its two ends, and all three
 * share one progress value from 0 to 1. Nothing is cached here: each name lookup asks the global
 * balance data again.
 */
#include "imports/spell_level_scale.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/spell_balance.h"

namespace quill::sim {
namespace {

// The six numbers of a row fill the family's fields in declaration order, so reordering those
// fields would change what the rows mean without a compile error.
struct BuiltIn {
  std::string_view name;
  SpellLevelScaleFamily family;
};

// Values at level 1 and at the top, for coefficients, weapon multiplier and level bonus.
constexpr std::array<BuiltIn, 14> kBuiltIns = {{
    {"fireDirect", {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
    {"fireArea", {1.0, 1.1, 1.0, 1.0, 1.0, 1.0}},
    {"iceCc", {1.0, 0.55, 1.0, 1.0, 1.0, 1.0}},
    {"natureCc", {1.0, 0.5, 1.0, 1.0, 1.0, 1.0}},
    {"energyControl", {1.0, 0.7, 1.0, 1.0, 1.0, 1.0}},
    {"deathSustained", {1.0, 0.4, 1.0, 1.0, 1.0, 1.0}},
    {"deathBurst", {0.22, 0.45, 0.22, 0.45, 1.0, 1.0}},
    {"vampireBlood", {1.0, 0.03, 1.0, 1.0, 1.0, 1.0}},
    {"waveArea", {1.0, 0.7, 1.0, 1.0, 1.0, 1.0}},
    {"physicalMelee", {1.0, 0.35, 1.0, 0.35, 1.0, 0.35}},
    {"stalkerMelee", {1.0, 0.4, 1.0, 0.4, 1.0, 0.4}},
    {"archerWeapon", {1.0, 0.6, 1.0, 0.6, 1.0, 0.6}},
    {"archerRanged", {1.0, 1.0, 1.0, 1.0, 1.0, 0.65}},
    {"tankWeapon", {1.0, 0.28, 1.0, 0.28, 1.0, 0.28}},
}};

// Does not limit t itself; the callers pass spellLevelScaleProgress, which stays within 0 and 1.
double lerp(double a, double b, double t) {
  return a + t * (b - a);
}

}  // namespace

// Built once from the field defaults, all 1.0, and kept until the program ends, so the reference
// may be held.
const SpellLevelScaleFamily& SpellLevelScaleFamily::neutral() {
  static const SpellLevelScaleFamily family;
  return family;
}

SpellLevelScaleFamily SpellLevelScaleFamily::fromJson(const Json& o) {
  SpellLevelScaleFamily f;
  // A key left out means 1.0, which mirrors toJsonMap leaving 1.0 out: a family with finite
  // numbers that is written and read back compares equal.
  f.damageCoeffScaleAtLevel1 = readDouble(o, "damageCoeffScaleAtLevel1").value_or(1.0);
  f.damageCoeffScaleAtMax = readDouble(o, "damageCoeffScaleAtMax").value_or(1.0);
  f.weaponDamageMultiplierScaleAtLevel1 = readDouble(o, "weaponDamageMultiplierScaleAtLevel1").value_or(1.0);
  f.weaponDamageMultiplierScaleAtMax = readDouble(o, "weaponDamageMultiplierScaleAtMax").value_or(1.0);
  f.levelBonusScaleAtLevel1 = readDouble(o, "levelBonusScaleAtLevel1").value_or(1.0);
  f.levelBonusScaleAtMax = readDouble(o, "levelBonusScaleAtMax").value_or(1.0);
  return f;
}

Json SpellLevelScaleFamily::toJsonMap() const {
  // Starts as an object because a default Json is null; a neutral family thus gives {}.
  Json out = Json::object();
  const std::array<std::pair<const char*, double>, 6> values = {{
      {"damageCoeffScaleAtLevel1", damageCoeffScaleAtLevel1},
      {"damageCoeffScaleAtMax", damageCoeffScaleAtMax},
      {"weaponDamageMultiplierScaleAtLevel1", weaponDamageMultiplierScaleAtLevel1},
      {"weaponDamageMultiplierScaleAtMax", weaponDamageMultiplierScaleAtMax},
      {"levelBonusScaleAtLevel1", levelBonusScaleAtLevel1},
      {"levelBonusScaleAtMax", levelBonusScaleAtMax},
  }};
  for (const auto& [key, value] : values) {
    if (value != 1.0) out[key] = value;
  }
  return out;
}

// For physicalMelee at level 5 of 9 the progress is 4 / 8 = 0.5, so the factor is 1.0 + 0.5 *
// (0.35 - 1.0) = 0.675.
double SpellLevelScaleFamily::damageCoeffFactor(std::int64_t level, std::int64_t top) const {
  return lerp(damageCoeffScaleAtLevel1, damageCoeffScaleAtMax, spellLevelScaleProgress(level, top));
}
double SpellLevelScaleFamily::weaponMultiplierFactor(std::int64_t level, std::int64_t top) const {
  return lerp(weaponDamageMultiplierScaleAtLevel1, weaponDamageMultiplierScaleAtMax,
              spellLevelScaleProgress(level, top));
}
double SpellLevelScaleFamily::levelBonusFactor(std::int64_t level, std::int64_t top) const {
  return lerp(levelBonusScaleAtLevel1, levelBonusScaleAtMax, spellLevelScaleProgress(level, top));
}

double spellLevelScaleProgress(std::int64_t level, std::int64_t topLevel) noexcept {
  // Tested before the top level, so a spell whose only level is 1 takes its level 1 values.
  if (level <= 1) return 0;
  // Keeps a top level of 1 from dividing by zero below.
  if (topLevel <= 1) return 1;
  // The casts matter: whole-number division would give 0 for every level below the top. Level 3 of
  // 5 gives 2 / 4 = 0.5; level 7 of 5 gives 1.5, clamped to 1.
  return std::clamp(static_cast<double>(level - 1) / static_cast<double>(topLevel - 1), 0.0, 1.0);
}

SpellLevelScaleFamily resolveLevelScaleFamily(std::string_view name) {
  if (const SpellLevelScaleFamily* f = SpellBalanceData::global().family(name)) return *f;
  // Comes after the document lookup, so a document row named "sharedMissile" wins. Otherwise the
  // second call starts over with "iceCc" and also picks up a document's version of that family.
  if (name == "sharedMissile") return resolveLevelScaleFamily("iceCc");
  for (const BuiltIn& b : kBuiltIns) {
    if (b.name == name) return b.family;
  }
  // Unknown names end here without an error, as does "neutral", which has no built-in row.
  return SpellLevelScaleFamily::neutral();
}

std::string levelScaleFamilyForSpell(std::int64_t id) {
  // Tested before the switch, so a case added there for an id from 9014 to 9025 would never be
  // reached.
  if (id == 9002 || id == 9003 || (id >= 9014 && id <= 9025)) return "sharedMissile";
  switch (id) {
    case 9004:
      return "deathBurst";
    case 9008:
    case 9009:
    case 9029:
    case 9056:
      return "energyControl";
    case 9010:
    case 9043:
    case 9044:
      return "vampireBlood";
    case 9011:
    case 9013:
    case 9036:
      return "natureCc";
    case 9012:
    case 9028:
    case 9061:
      return "iceCc";
    case 9026:
      return "waveArea";
    case 9030:
    case 9055:
      return "fireDirect";
    case 9046:
    case 9049:
    case 9050:
    case 9054:
      return "physicalMelee";
    case 9048:
    case 9058:
      return "archerWeapon";
    case 9060:
      return "deathSustained";
    default:
      return "neutral";
  }
}

// A name in the entry wins even if nothing matches it; the result is then the neutral family, not
// the one the id would give.
SpellLevelScaleFamily levelScaleFamilyForSpellEntry(const SpellBalanceEntry& entry) {
  return resolveLevelScaleFamily(entry.levelScaleFamily ? *entry.levelScaleFamily : levelScaleFamilyForSpell(entry.id));
}

// Applies two of the three factors; the level bonus factor is not in the result, so a caller that
// needs it must ask the family for it.
LevelScaledPower resolveLevelScaledPower(const SpellLevelScaleFamily& family, std::int64_t level, std::int64_t topLevel,
                                         const SpellPowerProfile& power, double defaultWeaponDamageMultiplier) {
  const double c = family.damageCoeffFactor(level, topLevel);
  const double w = family.weaponMultiplierFactor(level, topLevel);
  // A missing value stays 0, but a present one never drops below 1. With c = 0.22, 10 becomes 2.2
  // and rounds to 2, while 2 becomes 0.44, rounds to 0 and is raised to 1.
  const auto scaleY = [c](const std::optional<std::int64_t>& v) -> std::int64_t {
    return v ? std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(*v) * c)) : 0;
  };
  LevelScaledPower out;
  // The X values keep their fraction and have no lower limit, unlike the Y values.
  out.damageMinX = power.damageMinX.value_or(0) * c;
  out.damageMaxX = power.damageMaxX.value_or(0) * c;
  out.damageMinY = scaleY(power.damageMinY);
  out.damageMaxY = scaleY(power.damageMaxY);
  // The default is scaled by w as well, just like a multiplier the spell sets itself.
  out.weaponDamageMultiplier = power.weaponDamageMultiplier.value_or(defaultWeaponDamageMultiplier) * w;
  return out;
}

}  // namespace quill::sim
