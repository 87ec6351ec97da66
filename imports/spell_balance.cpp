/*
 * Turns the spell tuning document into one process-wide record of global values and per-spell
 * entries, and answers power and offensive-group questions from it. SpellImport::load reads the
 * asset text inside a memoised load and passes it to SpellBalanceData::loadFromJsonString, which
 * rewrites an older layout, reads the global values, then reads and tunes each spell row. The
 * queries look into that same record, so they see an empty catalog and default global values until
 * a document has been read. A new load empties the record first, so pointers to earlier entries
 * must not be kept across it.
 */
#include "imports/spell_balance.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/content_versions.h"
#include "imports/memoised_load.h"
#include "sim/core/asset_bundle.h"

namespace quill::sim {
namespace {

struct State {
  CatalogMap<std::int64_t, SpellBalanceEntry> byId;
  SpellGlobalBalance global;
  MemoisedLoad load{LoadFlavour::lenient};
};

// A function-local static is built on first use, so callers do not depend on the initialisation
// order of other globals.
State& state() {
  static State s;
  return s;
}

// Picks the reader from the field type given in QUILL_SPELL_POWER_FIELDS; a type other than double
// goes to the integer reader.
template <class T>
std::optional<T> readAs(const Json& o, const char* key) {
  if constexpr (std::is_same_v<T, double>) {
    return readDouble(o, key);
  } else {
    return readNumberAsInt(o, key);
  }
}

}  // namespace

bool SpellPowerProfile::isEmpty() const noexcept {
// Tests presence, not value: a field that holds 0 still makes the profile non-empty.
#define QUILL_FIELD(name, type) \
  if (name) return false;
  QUILL_SPELL_POWER_FIELDS(QUILL_FIELD)
#undef QUILL_FIELD
  return true;
}

// Presence decides here too, so a 0 in `other` replaces a 6 in this profile, while an absent field
// leaves the 6 alone.
SpellPowerProfile SpellPowerProfile::merge(const SpellPowerProfile& other) const {
  SpellPowerProfile out = *this;
#define QUILL_FIELD(name, type) \
  if (other.name) out.name = other.name;
  QUILL_SPELL_POWER_FIELDS(QUILL_FIELD)
#undef QUILL_FIELD
  return out;
}

Json SpellPowerProfile::toJsonMap() const {
  Json out = Json::object();
// The JSON key is the spelling of the field itself, and fromJson reads it back the same way, so
// renaming a field in the list also changes the document format.
#define QUILL_FIELD(name, type) \
  if (name) out[#name] = *name;
  QUILL_SPELL_POWER_FIELDS(QUILL_FIELD)
#undef QUILL_FIELD
  return out;
}

SpellPowerProfile SpellPowerProfile::fromJson(const Json& o) {
  SpellPowerProfile p;
#define QUILL_FIELD(name, type) p.name = readAs<type>(o, #name);
  QUILL_SPELL_POWER_FIELDS(QUILL_FIELD)
#undef QUILL_FIELD
  return p;
}

// Linear search in document order. The pointer leads into the vector of this record and dies with
// it; an unknown name gives nullptr.
const SpellLevelScaleFamily* SpellGlobalBalance::family(std::string_view name) const {
  for (const auto& [key, f] : levelScaleFamilies) {
    if (key == name) return &f;
  }
  return nullptr;
}

// Each fallback below repeats the member initialiser in the header. A null object takes the
// initialisers and a missing key takes the fallback, so a changed default has to be changed in
// both places.
SpellGlobalBalance SpellGlobalBalance::fromJson(const Json* object) {
  SpellGlobalBalance g;
  if (object == nullptr) return g;
  const Json& o = *object;
  g.offensiveGroupCooldownSeconds = readDouble(o, "offensiveGroupCooldownSeconds").value_or(2.0);
  g.gfbFalloffEdge = readDouble(o, "gfbFalloffEdge").value_or(0.7);
  g.chainFalloffPerHop = readDouble(o, "chainFalloffPerHop").value_or(0.18);
  g.chainFalloffMin = readDouble(o, "chainFalloffMin").value_or(0.35);
  g.runeDamageMinX = readDouble(o, "runeDamageMinX").value_or(0.405);
  g.runeDamageMinY = readNumberAsInt(o, "runeDamageMinY").value_or(2);
  g.runeDamageMaxX = readDouble(o, "runeDamageMaxX").value_or(0.795);
  g.runeDamageMaxY = readNumberAsInt(o, "runeDamageMaxY").value_or(5);
  g.ordinaryWeaponDamageMultiplier = readDouble(o, "ordinaryWeaponDamageMultiplier").value_or(0.5);
  g.areaSecondaryTargetDamageScale = readDouble(o, "areaSecondaryTargetDamageScale").value_or(0.45);
  g.healBase = readNumberAsInt(o, "healBase").value_or(15);
  g.healPerLevel = readNumberAsInt(o, "healPerLevel").value_or(1);
  g.friendHealMultiplier = readNumberAsInt(o, "friendHealMultiplier").value_or(3);
  g.breathOfForestTickSeconds = readDouble(o, "breathOfForestTickSeconds").value_or(1.0);
  g.levelScaleMaxLevel = readNumberAsInt(o, "levelScaleMaxLevel").value_or(1500);
  // A value that is not an object is passed over and leaves the list empty, but a non-object
  // family inside it fails the load.
  if (const Json* families = member(o, "levelScaleFamilies"); families != nullptr && families->is_object()) {
    for (const auto& [name, value] : families->items()) {
      if (!value.is_object()) throwWrongType("levelScaleFamilies." + name, "an object", value);
      g.levelScaleFamilies.emplace_back(name, SpellLevelScaleFamily::fromJson(value));
    }
  }
  g.groundSlamTankWeaponMultiplier = readDouble(o, "groundSlamTankWeaponMultiplier").value_or(0.52);
  g.groundSlamTankCooldownSeconds = readDouble(o, "groundSlamTankCooldownSeconds").value_or(1.75);
  return g;
}

// The id is the one required key; the other numbers fall back to defaults.
SpellBalanceEntry SpellBalanceEntry::fromJson(const Json& o) {
  SpellBalanceEntry e;
  e.id = requireNumberAsInt(o, "id");
  e.manaCost = readNumberAsInt(o, "manaCost").value_or(0);
  e.manaCostPerLevel = readDouble(o, "manaCostPerLevel").value_or(0);
  e.cooldownSeconds = readDouble(o, "cooldownSeconds").value_or(2);
  e.range = readNumberAsInt(o, "range").value_or(7);
  e.areaRadius = readNumberAsInt(o, "areaRadius").value_or(0);
  e.chainJumps = readNumberAsInt(o, "chainJumps").value_or(0);
  e.speedBonus = readNumberAsInt(o, "speedBonus").value_or(0);
  e.buffDurationSeconds = readDouble(o, "buffDurationSeconds").value_or(0);
  e.lightRadius = readDouble(o, "lightRadius").value_or(0);
  e.manaPerSecond = readNumberAsInt(o, "manaPerSecond").value_or(0);
  e.manaDrainPercentPerTick = readDouble(o, "manaDrainPercentPerTick").value_or(0);
  e.unlockLevel = readNumberAsInt(o, "unlockLevel").value_or(1);
  // Records which numbers the row gave, because the value alone cannot tell: "areaRadius": 0 and a
  // missing areaRadius both read as 0, but the first also sets kAreaRadius. A new Key bit needs a
  // row here to be set.
  constexpr std::pair<const char*, SpellBalanceEntry::Key> kNamed[] = {
      {"manaCost", SpellBalanceEntry::kManaCost},
      {"cooldownSeconds", SpellBalanceEntry::kCooldownSeconds},
      {"range", SpellBalanceEntry::kRange},
      {"areaRadius", SpellBalanceEntry::kAreaRadius},
      {"chainJumps", SpellBalanceEntry::kChainJumps},
      {"speedBonus", SpellBalanceEntry::kSpeedBonus},
      {"buffDurationSeconds", SpellBalanceEntry::kBuffDurationSeconds},
      {"lightRadius", SpellBalanceEntry::kLightRadius},
      {"manaPerSecond", SpellBalanceEntry::kManaPerSecond},
      {"manaDrainPercentPerTick", SpellBalanceEntry::kManaDrainPercentPerTick},
      {"unlockLevel", SpellBalanceEntry::kUnlockLevel},
  };
  for (const auto& [key, bit] : kNamed) {
    if (const Json* v = member(o, key); v != nullptr && !v->is_null()) e.namedKeys |= bit;
  }
  // The raw object stays at hand after the profile is read, because damageMultiplier is not a
  // profile field and would otherwise be lost.
  const Json* power = member(o, "power");
  if (power != nullptr && power->is_object()) e.power = SpellPowerProfile::fromJson(*power);
  // The entry's own number, else the power object's, else 1; other kinds fall through.
  if (const Json* m = member(o, "damageMultiplier"); m != nullptr && m->is_number()) {
    e.damageMultiplier = m->get<double>();
  } else if (const Json* pm = power != nullptr ? member(*power, "damageMultiplier") : nullptr;
             pm != nullptr && pm->is_number()) {
    e.damageMultiplier = pm->get<double>();
  }
  e.ccKind = readString(o, "ccKind");
  e.ccSlowFactor = readDouble(o, "ccSlowFactor").value_or(0);
  e.ccDurationSeconds = readDouble(o, "ccDurationSeconds").value_or(0);
  e.ccChancePercent = readDouble(o, "ccChancePercent").value_or(100);
  e.tickIntervalSeconds = readDouble(o, "tickIntervalSeconds").value_or(0);
  e.tickMaxTicks = readNumberAsInt(o, "tickMaxTicks").value_or(0);
  e.dotDamageFraction = readDouble(o, "dotDamageFraction").value_or(0);
  e.channelMaxSeconds = readDouble(o, "channelMaxSeconds").value_or(0);
  e.fieldTickDamageMultiplier = readDouble(o, "fieldTickDamageMultiplier").value_or(0);
  e.levelScaleFamily = readString(o, "levelScaleFamily");
  return e;
}

// Growth starts above the unlock level. With manaCost 20, manaCostPerLevel 0.4 and unlockLevel 10,
// level 13 adds 0.4 * 3 = 1.2, rounded to 1, giving 21; level 10 and below cost 20.
std::int64_t SpellBalanceEntry::manaCostAtLevel(std::int64_t level) const {
  if (!(manaCostPerLevel > 0) || level <= unlockLevel) return manaCost;
  return manaCost + roundHalfAway(manaCostPerLevel * static_cast<double>(level - unlockLevel));
}

// Scales the damage range, flat damage and base amount; other fields pass through and absent ones
// stay absent. The double fields are not rounded, while the integers are rounded and held at 1 or
// more: at scale 0.5, 1.05 becomes 0.525 and 6 becomes 3, and at scale 0.2 a 1 becomes 1 rather
// than 0.
SpellPowerProfile SpellBalanceDocument::scaleRunePower(const SpellPowerProfile& p, double scale) {
  SpellPowerProfile out = p;
  const auto halfInt = [scale](std::optional<std::int64_t>& v) {
    if (v) v = std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(*v) * scale));
  };
  if (out.damageMinX) *out.damageMinX *= scale;
  if (out.damageMaxX) *out.damageMaxX *= scale;
  halfInt(out.damageMinY);
  halfInt(out.damageMaxY);
  halfInt(out.flatDamageMin);
  halfInt(out.flatDamageMax);
  halfInt(out.baseAmount);
  return out;
}

// `profile` is the resolved power and `explicitProfile` the part the row itself gave. They differ
// during the legacy rewrite, where a weapon multiplier may come from a named profile.
SpellPowerProfile SpellBalanceDocument::materializeImplicitWeaponMultipliers(
    std::int64_t spellId, const SpellPowerProfile& profile, const std::optional<SpellPowerProfile>& explicitProfile) {
  if (explicitProfile && explicitProfile->weaponDamageMultiplier) return profile;
  SpellPowerProfile multiplier;
  switch (spellId) {
    case 9004:
      // An inherited multiplier is kept for this spell, whereas 9048, 9049 and 9050 below merge
      // their own number over it.
      if (profile.weaponDamageMultiplier) return profile;
      multiplier.weaponDamageMultiplier = 1.0;
      return profile.merge(multiplier);
    case 9046: {
      SpellPowerProfile rune;
      rune.damageMinX = 1.05;
      rune.damageMinY = 6;
      rune.damageMaxX = 2.05;
      rune.damageMaxY = 13;
      // Without a damageMinX the built-in range is scaled instead, so damageMinX 1.05 becomes
      // 0.525 and damageMinY 6 becomes 3.
      return profile.merge(scaleRunePower(profile.damageMinX ? profile : rune, 0.5));
    }
    case 9048:
      multiplier.weaponDamageMultiplier = 1.38;
      return profile.merge(multiplier);
    case 9049:
      multiplier.weaponDamageMultiplier = 0.85;
      return profile.merge(multiplier);
    case 9050:
      multiplier.weaponDamageMultiplier = 0.5;
      return profile.merge(multiplier);
    default:
      return profile;
  }
}

SpellBalanceEntry SpellBalanceDocument::applyRuntimeLoadTuning(const SpellBalanceEntry& entry) {
  // A multiplier already in the entry counts as explicit, so one that the legacy rewrite wrote out
  // is not replaced at this point.
  const std::optional<SpellPowerProfile> explicitProfile =
      entry.power.weaponDamageMultiplier ? std::optional<SpellPowerProfile>(entry.power) : std::nullopt;
  SpellBalanceEntry tuned = entry;
  tuned.power = materializeImplicitWeaponMultipliers(entry.id, entry.power, explicitProfile);
  return tuned;
}

// The record is emptied before parsing. If parsing throws, the catalog stays empty; if a later row
// throws, the rows before it remain.
void SpellBalanceData::loadFromJsonString(const std::string& text) {
  State& s = state();
  s.byId.clear();
  s.global = SpellGlobalBalance{};
  const Json parsed = parseContentJson(text, SpellImport::path);
  // Valid JSON with another root kind ends here without an error, leaving an empty catalog and
  // default global values.
  if (!parsed.is_object()) return;
  // Takes the document as parsed, since normalizeLegacy returns just the global rules and the
  // spells and drops other top-level keys.
  LoadedContentVersions::noteSpells(parsed);
  Json doc;
  try {
    doc = SpellBalanceDocument::isLegacyDocument(parsed) ? SpellBalanceDocument::normalizeLegacy(parsed) : parsed;
  } catch (const ContentError& e) {
    // Row errors from the rewrite may already start with the path; these go on unchanged so that
    // it is not put in front twice.
    const std::string what = e.what();
    if (what.rfind(SpellImport::path, 0) == 0) throw;
    throw ContentError(std::string(SpellImport::path) + ": legacy document: " + what);
  }
  try {
    const Json* global = present(doc, "globalRules");
    // A document with "global" alone is rewritten above, so this fallback can find something just
    // when both keys exist and "globalRules" yielded nothing.
    if (global == nullptr) global = present(doc, "global");
    if (global != nullptr && !global->is_object()) throwWrongType("globalRules", "an object", *global);
    s.global = SpellGlobalBalance::fromJson(global);
  } catch (...) {
    rethrowInRecord(SpellImport::path, "global values");
  }
  const Json* spells = nullptr;
  try {
    spells = readList(doc, "spells");
  } catch (...) {
    rethrowInRecord(SpellImport::path, "top level");
  }
  if (spells == nullptr) return;
  std::size_t index = 0;
  for (const Json& element : *spells) {
    const std::size_t at = index++;
    try {
      if (!element.is_object()) throw ContentError("a spell must be an object");
      SpellBalanceEntry entry = SpellBalanceDocument::applyRuntimeLoadTuning(SpellBalanceEntry::fromJson(element));
      const std::int64_t id = entry.id;
      // A later row with the same id replaces the earlier one.
      s.byId.insert_or_assign(id, std::move(entry));
    } catch (...) {
      rethrowInRecord(SpellImport::path, recordLabel(element, "spell", at));
    }
  }
}

const CatalogMap<std::int64_t, SpellBalanceEntry>& SpellBalanceData::byId() {
  return state().byId;
}
const SpellGlobalBalance& SpellBalanceData::global() {
  return state().global;
}
const SpellBalanceEntry* SpellBalanceData::entryFor(std::int64_t spellId) {
  return state().byId.get(spellId);
}

// Returns a copy, so the result outlives a reload, unlike the pointer from entryFor.
std::optional<SpellPowerProfile> SpellBalanceData::resolvedPowerFor(std::int64_t spellId) {
  const SpellBalanceEntry* e = entryFor(spellId);
  if (e == nullptr || e->power.isEmpty()) return std::nullopt;
  return e->power;
}

// The order of tests decides the kind. The listed ids are settled first, without a catalog entry;
// then chain goes before area and area before channel, so a spell with chainJumps 3 and areaRadius
// 2 is attackChain.
std::optional<HeadlessSpellKind> SpellBalanceData::offensiveKindFor(std::int64_t id) {
  if (id == 9032 || id == 9033 || id == 9051 || id == 9052 || id == 9072) return std::nullopt;
  if (id == 9048 || id == 9049 || id == 9058) return HeadlessSpellKind::attackSingle;
  const SpellBalanceEntry* e = entryFor(id);
  if (e == nullptr) return std::nullopt;
  // Just a heal without damage fails this test. An empty profile passes, so an area spell without
  // power counts as attackArea, while one with no area, chain or channel numbers ends up with no
  // kind.
  const auto offensivePower = [](const SpellPowerProfile& p) { return !p.healBase || p.hasDamage(); };
  if (!offensivePower(e->power)) return std::nullopt;
  if (e->chainJumps > 0) return HeadlessSpellKind::attackChain;
  if (e->areaRadius > 0) return HeadlessSpellKind::attackArea;
  if (e->manaPerSecond > 0) return HeadlessSpellKind::channel;
  if (const auto resolved = resolvedPowerFor(id); resolved && offensivePower(*resolved)) {
    return HeadlessSpellKind::attackSingle;
  }
  return std::nullopt;
}

// The spell that started the lockout is not blocked by it. An empty `startedBy` equals no id, so
// it exempts nothing.
bool SpellBalanceData::offensiveGroupBlocksSpell(std::optional<std::int64_t> startedBy, std::int64_t spellId,
                                                 double secondsLeft) {
  if (!(secondsLeft > 0) || startedBy == spellId) return false;
  return offensiveKindFor(spellId).has_value();
}

double SpellBalanceData::offensiveGroupLockoutSeconds(double cooldownMultiplier) {
  return state().global.offensiveGroupCooldownSeconds * cooldownMultiplier;
}

// Leaves the load state as it is; SpellImport::reset clears both.
void SpellBalanceData::clear() {
  state().byId.clear();
  state().global = SpellGlobalBalance{};
}

void SpellImport::load() {
  state().load.run([] {
    // Inside this class the name means SpellImport::loadFromJsonString, so the asset path also
    // runs clearLoaded before the catalog is filled.
    loadFromJsonString(applicationAssetBundle().readText(path));
    return true;
  });
}

bool SpellImport::isLoaded() {
  return state().load.loaded();
}
const std::string& SpellImport::lastError() {
  return state().load.lastError();
}

void SpellImport::loadFromJsonString(const std::string& text) {
  // Done before the read, so a throw from a directly supplied text does not leave the earlier
  // loaded mark standing.
  state().load.clearLoaded();
  SpellBalanceData::loadFromJsonString(text);
}

void SpellImport::reset() {
  SpellBalanceData::clear();
  state().load.reset();
}

}  // namespace quill::sim
