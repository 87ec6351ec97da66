// The rewrite of spell balance documents in the older layout into the current
// one, in memory, on every load.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/spell_balance.h"

namespace quill::sim {
namespace {

// Crowd control that the older layout implied by spell id; legacyEffectsFor writes it out as "cc"
// keys.
struct BuiltInCrowdControl {
  std::int64_t spellId;
  const char* kind;
  double slowFactor;  // 0: none
  double durationSeconds;
};

// The row count is part of the type: a new row needs a higher count, and a count that is too high
// adds rows with id 0 and a null kind.
constexpr std::array<BuiltInCrowdControl, 14> kCrowdControl = {{
    {9008, "slow", 0.85, 0.5},
    {9009, "stun", 0, 1.5},
    {9011, "slow", 0.15, 6.0},
    {9012, "freeze", 0, 4.0},
    {9013, "confusion", 0, 1.5},
    {9025, "confusion", 0, 0.5},
    {9028, "freeze", 0, 3.0},
    {9029, "confusion", 0, 2.0},
    {9043, "bleeding", 0, 10.0},
    {9044, "bleeding", 0, 10.0},
    {9048, "slow", 0.6, 8.0},
    {9049, "slow", 0.35, 3.0},
    {9050, "slow", 0.5, 1.0},
    {9061, "slow", 0.2, 5.0},
}};

// Keys whose value in the old row replaces the built-in one in legacyEffectsFor.
constexpr const char* kEffectKeys[] = {
    "ccKind",       "ccSlowFactor",      "ccDurationSeconds", "ccChancePercent",          "tickIntervalSeconds",
    "tickMaxTicks", "dotDamageFraction", "channelMaxSeconds", "fieldTickDamageMultiplier"};

// Copied when the row has them. A key that is neither here, nor in kEffectKeys, nor written by
// rewriteEntry does not reach the new layout.
constexpr const char* kPlainKeys[] = {"range",
                                      "areaRadius",
                                      "chainJumps",
                                      "speedBonus",
                                      "buffDurationSeconds",
                                      "lightRadius",
                                      "manaPerSecond",
                                      "manaDrainPercentPerTick",
                                      "manaCostPerLevel"};

// The built-in tick numbers, keys in column order.
Json builtInTicks(std::int64_t id, const SpellGlobalBalance& g) {
  Json t = Json::object();
  switch (id) {
    case 9010:
      t["tickIntervalSeconds"] = 1.0;
      t["channelMaxSeconds"] = 10.0;
      break;
    case 9011:
      t["tickIntervalSeconds"] = 1.0;
      t["fieldTickDamageMultiplier"] = 0.3;
      break;
    case 9029:
      t["tickMaxTicks"] = 2;
      break;
    case 9030:
      t["tickMaxTicks"] = 3;
      break;
    case 9035:
      // Stores the global interval in the spell's own row, because slimGlobalRules does not carry
      // it over.
      t["tickIntervalSeconds"] = g.breathOfForestTickSeconds;
      break;
    case 9045:
    case 9060:
      t["tickIntervalSeconds"] = 1.0;
      break;
    case 9055:
      t["tickIntervalSeconds"] = 1.0;
      t["tickMaxTicks"] = 10;
      t["fieldTickDamageMultiplier"] = 0.7066666666666667;
      break;
    case 9056:
      t["tickIntervalSeconds"] = 2.0;
      t["tickMaxTicks"] = 5;
      t["fieldTickDamageMultiplier"] = 0.5;
      break;
    case 9061:
      t["tickIntervalSeconds"] = 2.0;
      t["tickMaxTicks"] = 5;
      t["fieldTickDamageMultiplier"] = 0.7066666666666667;
      break;
    default:
      break;
  }
  return t;
}

// Builds the effect keys in layers, later ones winning: crowd control by id, tick numbers by id,
// then whatever the row itself says.
Json legacyEffectsFor(std::int64_t id, const SpellGlobalBalance& g, const Json& legacy) {
  Json effects = Json::object();
  const auto cc = std::find_if(kCrowdControl.begin(), kCrowdControl.end(),
                               [id](const BuiltInCrowdControl& c) { return c.spellId == id; });
  if (cc != kCrowdControl.end()) {
    effects["ccKind"] = cc->kind;
    if (cc->slowFactor > 0) effects["ccSlowFactor"] = cc->slowFactor;
    const Json* buff = member(legacy, "buffDurationSeconds");
    const Json* duration = member(legacy, "ccDurationSeconds");
    // The built-in duration is held back when the row has a numeric duration of either sort. Spell
    // 9011 with buffDurationSeconds 8 gets "slow" and 0.15 but no ccDurationSeconds of 6.
    if (!(buff != nullptr && buff->is_number()) && !(duration != nullptr && duration->is_number())) {
      effects["ccDurationSeconds"] = cc->durationSeconds;
    }
  }
  const Json ticks = builtInTicks(id, g);
  for (const auto& [key, value] : ticks.items()) effects[key] = value;
  // Must come last so the row wins: 9029 with tickMaxTicks 4 keeps 4 instead of the built-in 2.
  // The kind is not checked here; that happens when the rewritten entry is read.
  for (const char* key : kEffectKeys) {
    if (const Json* v = member(legacy, key)) effects[key] = *v;
  }
  return effects;
}

// Starts from an empty profile, so what is not copied below, such as flat damage, healing and the
// divisor itself, is dropped. With divisor 2, damageMinX 1.5 becomes 0.75 and damageMinY 5 becomes
// 2, rounded down. The two multipliers are copied undivided, and a divisor of 0 or less returns
// the profile as it was.
SpellPowerProfile divideProfile(const SpellPowerProfile& p, double divisor) {
  if (!(divisor > 0)) return p;
  SpellPowerProfile out;
  if (p.damageMinX) out.damageMinX = *p.damageMinX / divisor;
  if (p.damageMinY)
    out.damageMinY = static_cast<std::int64_t>(std::floor(static_cast<double>(*p.damageMinY) / divisor));
  if (p.damageMaxX) out.damageMaxX = *p.damageMaxX / divisor;
  if (p.damageMaxY)
    out.damageMaxY = static_cast<std::int64_t>(std::floor(static_cast<double>(*p.damageMaxY) / divisor));
  out.weaponDamageMultiplier = p.weaponDamageMultiplier;
  out.deathProficiencyMultiplier = p.deathProficiencyMultiplier;
  return out;
}

// Holds the global values and named profiles of one document, so that each row can be rewritten
// without further lookups in it.
class LegacyRewrite {
 public:
  LegacyRewrite(SpellGlobalBalance global, std::map<std::string, SpellPowerProfile> named)
      : _global(std::move(global)), _named(std::move(named)) {}

  // Moves the global heal numbers into the power of the spells that name these profiles. With the
  // defaults, both get healBase 15 and healPerLevel 1, and "friend_heal" also gets healMultiplier
  // 3.
  [[nodiscard]] std::optional<SpellPowerProfile> builtInHeal(const std::string& name) const {
    if (name != "light_heal" && name != "friend_heal") return std::nullopt;
    SpellPowerProfile p;
    p.healBase = _global.healBase;
    p.healPerLevel = _global.healPerLevel;
    if (name == "friend_heal") p.healMultiplier = _global.friendHealMultiplier;
    return p;
  }

  // Depth-bounded: the parent chain is fixed and two links long.
  [[nodiscard]] std::optional<SpellPowerProfile> resolveNamed(const std::string& name) const {
    // Asked first, so a profile of the same name in the document has no effect.
    if (auto heal = builtInHeal(name)) return heal;
    const auto own = _named.find(name);
    if (own == _named.end()) return std::nullopt;
    // "ice_wave" derives from "death_wave" and that from "sd". If "sd" has damageMinX 4,
    // "death_wave" divisor 2 and "ice_wave" divisor 4, they resolve to 2 and 0.5.
    const char* parent = name == "death_wave" ? "sd" : name == "ice_wave" ? "death_wave" : nullptr;
    if (parent == nullptr) return own->second;
    const auto resolvedParent = resolveNamed(parent);
    // Once divided, the result comes from the parent alone and the profile's other fields are not
    // used. Without a divisor or a parent, its own fields stand.
    if (resolvedParent && own->second.damageDivisor) return divideProfile(*resolvedParent, *own->second.damageDivisor);
    return own->second;
  }

  // Writes one row in the current layout, with named power and id-based effects spelled out. A
  // missing or non-numeric id throws, and normalizeLegacy adds the record label.
  [[nodiscard]] Json rewriteEntry(const Json& legacy) const {
    const Json* idValue = member(legacy, "id");
    if (idValue == nullptr || !idValue->is_number()) throw ContentError("missing numeric \"id\"");
    const std::int64_t id = truncatedInt(*idValue);
    const auto profileName = readString(legacy, "powerProfile");
    std::optional<SpellPowerProfile> explicitProfile;
    const Json* power = member(legacy, "power");
    if (power != nullptr && power->is_object()) explicitProfile = SpellPowerProfile::fromJson(*power);

    std::optional<SpellPowerProfile> base;
    // An unknown profile name is no error: the base stays empty and the row's own power is used
    // alone.
    if (profileName && !profileName->empty()) base = resolveNamed(*profileName);
    // The row's own fields win over those of the named profile.
    SpellPowerProfile resolved = base ? (explicitProfile ? base->merge(*explicitProfile) : *base)
                                      : explicitProfile.value_or(SpellPowerProfile{});
    // Passes the row's own power separately, so a weapon multiplier inherited from the named
    // profile does not count as explicit.
    resolved = SpellBalanceDocument::materializeImplicitWeaponMultipliers(id, resolved, explicitProfile);

    // Same precedence as SpellBalanceEntry::fromJson. It is written at the top level because
    // toJsonMap has no such key.
    double damageMultiplier = 1.0;
    if (const Json* m = member(legacy, "damageMultiplier"); m != nullptr && m->is_number()) {
      damageMultiplier = m->get<double>();
    } else if (const Json* pm = power != nullptr && power->is_object() ? member(*power, "damageMultiplier") : nullptr;
               pm != nullptr && pm->is_number()) {
      damageMultiplier = pm->get<double>();
    }

    Json out = Json::object();
    out["id"] = id;
    const auto valueOr = [&](const char* key, Json fallback) {
      const Json* v = present(legacy, key);
      return v != nullptr ? *v : fallback;
    };
    // These three are written even when the row lacks them, so a rewritten entry has their
    // namedKeys bits set, while the plain keys below stay absent if they were absent.
    out["manaCost"] = valueOr("manaCost", 0);
    out["cooldownSeconds"] = valueOr("cooldownSeconds", 2);
    out["unlockLevel"] = valueOr("unlockLevel", 1);
    for (const char* key : kPlainKeys) {
      if (const Json* v = member(legacy, key)) out[key] = *v;
    }
    // 1.0 is what the reader assumes anyway, so it is left out except for these two ids.
    if (damageMultiplier != 1.0 || id == 9032 || id == 9033) out["damageMultiplier"] = damageMultiplier;
    if (!resolved.isEmpty()) out["power"] = resolved.toJsonMap();
    const Json effects = legacyEffectsFor(id, _global, legacy);
    for (const auto& [key, value] : effects.items()) out[key] = value;
    return out;
  }

  // Leaves out the heal numbers and breathOfForestTickSeconds, which builtInHeal and builtInTicks
  // have already moved into the spells that use them.
  [[nodiscard]] Json slimGlobalRules() const {
    const SpellGlobalBalance& g = _global;
    Json out = Json::object();
    out["offensiveGroupCooldownSeconds"] = g.offensiveGroupCooldownSeconds;
    out["gfbFalloffEdge"] = g.gfbFalloffEdge;
    out["chainFalloffPerHop"] = g.chainFalloffPerHop;
    out["chainFalloffMin"] = g.chainFalloffMin;
    out["runeDamageMinX"] = g.runeDamageMinX;
    out["runeDamageMinY"] = g.runeDamageMinY;
    out["runeDamageMaxX"] = g.runeDamageMaxX;
    out["runeDamageMaxY"] = g.runeDamageMaxY;
    out["ordinaryWeaponDamageMultiplier"] = g.ordinaryWeaponDamageMultiplier;
    out["areaSecondaryTargetDamageScale"] = g.areaSecondaryTargetDamageScale;
    out["levelScaleMaxLevel"] = g.levelScaleMaxLevel;
    if (!g.levelScaleFamilies.empty()) {
      Json families = Json::object();
      for (const auto& [name, family] : g.levelScaleFamilies) families[name] = family.toJsonMap();
      out["levelScaleFamilies"] = std::move(families);
    }
    out["groundSlamTankWeaponMultiplier"] = g.groundSlamTankWeaponMultiplier;
    out["groundSlamTankCooldownSeconds"] = g.groundSlamTankCooldownSeconds;
    return out;
  }

 private:
  SpellGlobalBalance _global;
  std::map<std::string, SpellPowerProfile> _named;
};

}  // namespace

// One sign of the old layout is enough: a "powerProfiles" key, a spell row with "powerProfile", or
// "global" without "globalRules". The last is tested after the rows, so a document with both keys
// can still be legacy through a single row.
bool SpellBalanceDocument::isLegacyDocument(const Json& doc) {
  if (!doc.is_object()) return false;
  if (doc.contains("powerProfiles")) return true;
  const Json* spells = member(doc, "spells");
  if (spells == nullptr || !spells->is_array()) return false;
  for (const Json& e : *spells) {
    if (e.is_object() && e.contains("powerProfile")) return true;
  }
  return doc.contains("global") && !doc.contains("globalRules");
}

Json SpellBalanceDocument::normalizeLegacy(const Json& doc) {
  const Json* global = present(doc, "globalRules");
  if (global == nullptr) global = member(doc, "global");
  // Named and declared at this level because `global` may point to it; reading it yields the
  // defaults.
  const Json empty = Json::object();
  if (global == nullptr) global = &empty;
  if (!global->is_object()) throwWrongType("global", "an object", *global);
  SpellGlobalBalance g = SpellGlobalBalance::fromJson(global);

  std::map<std::string, SpellPowerProfile> named;
  if (const Json* profiles = readObject(doc, "powerProfiles")) {
    for (const auto& [name, value] : profiles->items()) {
      if (!value.is_object()) throwWrongType("powerProfiles." + name, "an object", value);
      named.emplace(name, SpellPowerProfile::fromJson(value));
    }
  }
  // Both locals are moved from here, so later steps have to go through `rewrite`.
  const LegacyRewrite rewrite(std::move(g), std::move(named));

  std::vector<std::pair<std::int64_t, Json>> entries;
  if (const Json* spells = readList(doc, "spells")) {
    std::size_t index = 0;
    for (const Json& e : *spells) {
      const std::size_t at = index++;
      // Such rows are skipped, whereas the current layout rejects them. The index has already
      // advanced, so error labels still match positions in the document.
      if (!e.is_object()) continue;
      try {
        Json rewritten = rewrite.rewriteEntry(e);
        const std::int64_t id = rewritten["id"].get<std::int64_t>();
        entries.emplace_back(id, std::move(rewritten));
      } catch (...) {
        rethrowInRecord(SpellImport::path, recordLabel(e, "spell", at));
      }
    }
  }
  // Stability matters for duplicate ids: they keep document order, so the later row is still the
  // one that stays in the catalog.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::object();
  out["globalRules"] = rewrite.slimGlobalRules();
  Json spells = Json::array();
  for (auto& [id, entry] : entries) spells.push_back(std::move(entry));
  out["spells"] = std::move(spells);
  return out;
}

}  // namespace quill::sim
