#pragma once
// The numbers of every player spell and the global spell tuning, from
// "assets/import/spells.json": {"configVersion", "globalRules": {...},
// "spells": [{"id", "manaCost", ..., "power": {...}, "levelScaleFamily"}]}.
// A document in the older layout (named power profiles, heal numbers in the
// global values, crowd control implied by the spell id) is recognised and
// rewritten into this layout before it is read (SpellBalanceDocument).
//
// Numbers: absent or null takes the default, any JSON number is converted
// (integers truncated), any other kind fails the load.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imports/catalog_map.h"
#include "imports/spell_level_scale.h"

namespace quill::sim {

// X(field, type) for the power profile, in key order.
#define QUILL_SPELL_POWER_FIELDS(X)        \
  X(damageMinX, double)                    \
  X(damageMinY, std::int64_t)              \
  X(damageMaxX, double)                    \
  X(damageMaxY, std::int64_t)              \
  X(healBase, std::int64_t)                \
  X(healPerLevel, std::int64_t)            \
  X(healMultiplier, std::int64_t)          \
  X(flatDamageMin, std::int64_t)           \
  X(flatDamageMax, std::int64_t)           \
  X(damageDivisor, double)                 \
  X(weaponDamageMultiplier, double)        \
  X(baseAmount, std::int64_t)              \
  X(levelAmountMultiplier, double)         \
  X(physicalProficiencyMultiplier, double) \
  X(bloodProficiencyMultiplier, double)    \
  X(deathProficiencyMultiplier, double)

struct SpellPowerProfile {
#define QUILL_FIELD(name, type) std::optional<type> name;
  QUILL_SPELL_POWER_FIELDS(QUILL_FIELD)
#undef QUILL_FIELD

  bool operator==(const SpellPowerProfile&) const = default;
  [[nodiscard]] bool isEmpty() const noexcept;
  // A damage profile has "damageMinX" or "flatDamageMin".
  [[nodiscard]] bool hasDamage() const noexcept {
    return damageMinX.has_value() || flatDamageMin.has_value();
  }
  // Every field of `other` that is present wins.
  [[nodiscard]] SpellPowerProfile merge(const SpellPowerProfile& other) const;
  // One key per present field, in field order.
  [[nodiscard]] nlohmann::ordered_json toJsonMap() const;
  [[nodiscard]] static SpellPowerProfile fromJson(const nlohmann::ordered_json& object);
};

struct SpellGlobalBalance {
  double offensiveGroupCooldownSeconds = 2.0;
  double gfbFalloffEdge = 0.7;
  double chainFalloffPerHop = 0.18;
  double chainFalloffMin = 0.35;
  double runeDamageMinX = 0.405;
  std::int64_t runeDamageMinY = 2;
  double runeDamageMaxX = 0.795;
  std::int64_t runeDamageMaxY = 5;
  double ordinaryWeaponDamageMultiplier = 0.5;
  double areaSecondaryTargetDamageScale = 0.45;
  std::int64_t healBase = 15;
  std::int64_t healPerLevel = 1;
  std::int64_t friendHealMultiplier = 3;
  double breathOfForestTickSeconds = 1.0;
  std::int64_t levelScaleMaxLevel = 1500;
  std::vector<std::pair<std::string, SpellLevelScaleFamily>> levelScaleFamilies;  // document order
  double groundSlamTankWeaponMultiplier = 0.52;
  double groundSlamTankCooldownSeconds = 1.75;

  [[nodiscard]] const SpellLevelScaleFamily* family(std::string_view name) const;
  // nullptr gives the default record.
  [[nodiscard]] static SpellGlobalBalance fromJson(const nlohmann::ordered_json* object);
};

struct SpellBalanceEntry {
  // The keys a row may leave out, so readers that overlay a row on other
  // values can keep those values for the keys the row does not name.
  enum Key : std::uint32_t {
    kManaCost = 1u << 0,
    kCooldownSeconds = 1u << 1,
    kRange = 1u << 2,
    kAreaRadius = 1u << 3,
    kChainJumps = 1u << 4,
    kSpeedBonus = 1u << 5,
    kBuffDurationSeconds = 1u << 6,
    kLightRadius = 1u << 7,
    kManaPerSecond = 1u << 8,
    kManaDrainPercentPerTick = 1u << 9,
    kUnlockLevel = 1u << 10,
  };

  std::int64_t id = 0;
  std::int64_t manaCost = 0;
  double manaCostPerLevel = 0;
  double cooldownSeconds = 2;
  std::int64_t range = 7;
  std::int64_t areaRadius = 0;
  std::int64_t chainJumps = 0;
  std::int64_t speedBonus = 0;
  double buffDurationSeconds = 0;
  double damageMultiplier = 1.0;
  double lightRadius = 0;
  std::int64_t manaPerSecond = 0;
  double manaDrainPercentPerTick = 0;
  std::int64_t unlockLevel = 1;
  SpellPowerProfile power;
  std::optional<std::string> ccKind;
  double ccSlowFactor = 0;
  double ccDurationSeconds = 0;
  double ccChancePercent = 100;
  double tickIntervalSeconds = 0;
  std::int64_t tickMaxTicks = 0;
  double dotDamageFraction = 0;
  double channelMaxSeconds = 0;
  double fieldTickDamageMultiplier = 0;
  std::optional<std::string> levelScaleFamily;
  // Key bits of the numbers the row gave (present and not null).
  std::uint32_t namedKeys = 0;

  [[nodiscard]] bool names(Key key) const noexcept { return (namedKeys & key) != 0; }
  [[nodiscard]] std::int64_t manaCostAtLevel(std::int64_t level) const;
  [[nodiscard]] static SpellBalanceEntry fromJson(const nlohmann::ordered_json& object);
};

// The offensive spell kinds; spells of any of them share the offensive-group lockout.
enum class HeadlessSpellKind { attackSingle, attackArea, attackChain, channel };

class SpellBalanceData {
 public:
  // Clears, then reads the document; throws ContentError on bad JSON or a wrong type.
  static void loadFromJsonString(const std::string& text);
  [[nodiscard]] static const CatalogMap<std::int64_t, SpellBalanceEntry>& byId();
  [[nodiscard]] static const SpellGlobalBalance& global();
  [[nodiscard]] static const SpellBalanceEntry* entryFor(std::int64_t spellId);
  // The entry's power when any of its fields is present.
  [[nodiscard]] static std::optional<SpellPowerProfile> resolvedPowerFor(std::int64_t spellId);
  [[nodiscard]] static std::optional<HeadlessSpellKind> offensiveKindFor(std::int64_t spellId);
  [[nodiscard]] static bool offensiveGroupBlocksSpell(std::optional<std::int64_t> startedBySpellId,
                                                      std::int64_t spellId, double lockoutSecondsLeft);
  [[nodiscard]] static double offensiveGroupLockoutSeconds(double cooldownMultiplier);
  static void clear();
};

class SpellBalanceDocument {
 public:
  [[nodiscard]] static SpellBalanceEntry applyRuntimeLoadTuning(const SpellBalanceEntry& entry);
  [[nodiscard]] static bool isLegacyDocument(const nlohmann::ordered_json& document);
  // {"globalRules": slim global values, "spells": rewritten entries sorted by id}.
  [[nodiscard]] static nlohmann::ordered_json normalizeLegacy(const nlohmann::ordered_json& document);
  // The per-spell weapon multipliers and rune scaling applied at load, unless
  // an explicit profile gives its own weapon multiplier.
  [[nodiscard]] static SpellPowerProfile materializeImplicitWeaponMultipliers(
      std::int64_t spellId, const SpellPowerProfile& profile, const std::optional<SpellPowerProfile>& explicitProfile);
  [[nodiscard]] static SpellPowerProfile scaleRunePower(const SpellPowerProfile& profile, double scale);
};

class SpellImport {
 public:
  static constexpr const char* path = "assets/import/spells.json";

  static void load();  // lenient memoised load
  [[nodiscard]] static bool isLoaded();
  [[nodiscard]] static const std::string& lastError();
  // Fills the catalog from a text; not "loaded from the assets".
  static void loadFromJsonString(const std::string& text);
  static void reset();
};

}  // namespace quill::sim
