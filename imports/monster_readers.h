#pragma once
// How a creature object of "creatures.json" describes a monster's fighting:
// its AI, ranged attacks, heals, target switching, resistances and the
// rewrites its loot rows pass before any reader sees them. Shared by the
// client creature catalog and the simulation's creature balance.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {

enum class MonsterAiType { idle, melee, ranged };
enum class MonsterRangedKind { arrow, cone, spell };

struct MonsterRangedAttack {
  MonsterRangedKind kind = MonsterRangedKind::spell;
  std::int64_t spellId = 0;  // 0 for arrows
  double intervalMin = 3;
  double intervalMax = 6;
  double damageMultiplier = 1;
  std::int64_t damageMin = 1;
  std::int64_t damageMax = 99999;

  bool operator==(const MonsterRangedAttack&) const = default;
  // Absent unless an object that is an arrow or names a spell id above 0.
  [[nodiscard]] static std::optional<MonsterRangedAttack> fromJson(const nlohmann::ordered_json& value);
  // "ranged_attacks", else the single "ranged_attack", else none.
  [[nodiscard]] static std::vector<MonsterRangedAttack> listFromCreatureJson(const nlohmann::ordered_json& creature);
  // The kind (a spell attack writes only its spell), then every value that
  // differs from its default; reading it back gives an equal attack.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // The same attack with its explicit damage range raised by the percent; an
  // attack that deals its monster's own damage (the default pair) already
  // grows with that damage, so it is left as it is.
  [[nodiscard]] MonsterRangedAttack empowered(double percent) const;
};

struct MonsterHealingSpell {
  std::int64_t spellId = 9001;  // 9001 or 9034
  double intervalMin = 8;
  double intervalMax = 12;
  double hpThreshold = 0.5;
  double healMultiplier = 1;
  std::optional<std::int64_t> healMin;
  std::optional<std::int64_t> healMax;

  bool operator==(const MonsterHealingSpell&) const = default;
  [[nodiscard]] static std::optional<MonsterHealingSpell> fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static std::vector<MonsterHealingSpell> listFromCreatureJson(const nlohmann::ordered_json& creature);
};

class MonsterAi {
 public:
  // "idle" / "dummy", "ranged" / "kite", "melee" / "chase"; otherwise ranged
  // when the creature has ranged attacks, else melee.
  [[nodiscard]] static MonsterAiType parse(std::optional<std::string> ai, bool hasRangedAttacks);
  // 1 for melee and idle; for ranged the largest of 7 and each spell attack's range.
  [[nodiscard]] static std::int64_t attackRangeTilesForAi(MonsterAiType ai,
                                                          const std::vector<MonsterRangedAttack>& attacks);
  // Absent when missing or below 1; a non-number throws.
  [[nodiscard]] static std::optional<std::int64_t> kiteDistanceTilesFromCreatureJson(
      const nlohmann::ordered_json& creature);
  // Present only when switching is enabled with a finite interval above 0. Never throws.
  [[nodiscard]] static std::optional<double> targetSwitchIntervalSecondsFromCreatureJson(
      const nlohmann::ordered_json& creature);
};

// Eight percentages in this order: physical defence, blood, fire, ice,
// lightning, earth and death resistance, stun reduction.
struct CreatureResistanceSheet {
  double physicalDefensePercent = 0;
  double bloodResistancePercent = 0;
  double fireResistancePercent = 0;
  double iceResistancePercent = 0;
  double lightningResistancePercent = 0;
  double earthResistancePercent = 0;
  double deathResistancePercent = 0;
  double stunReductionPercent = 0;

  bool operator==(const CreatureResistanceSheet&) const = default;
  // Absent keys read 0; a non-number throws.
  [[nodiscard]] static CreatureResistanceSheet fromJson(const nlohmann::ordered_json& creature);
};

// The loot row rewrites every creature reader applies first.
class MonsterLootRows {
 public:
  // A unique-group row becomes a Soul Shard row (item 8536, count of the
  // group); item-group rows are dropped; other rows pass. Rows must be objects.
  [[nodiscard]] static std::vector<nlohmann::ordered_json> gearRows(const nlohmann::ordered_json& rows);
  // For a creature of group 5 or less, greater potions drop as small ones.
  [[nodiscard]] static nlohmann::ordered_json potionRow(const nlohmann::ordered_json& row,
                                                        std::optional<std::int64_t> monsterGroup);
  // Both, in that order.
  [[nodiscard]] static std::vector<nlohmann::ordered_json> rewrite(const nlohmann::ordered_json& rows,
                                                                   std::optional<std::int64_t> monsterGroup);
};

class MonsterScaling {
 public:
  [[nodiscard]] static std::int64_t scaleStat(std::int64_t value) noexcept;
  [[nodiscard]] static std::int64_t scaleArmor(std::int64_t value) noexcept;
  [[nodiscard]] static std::int64_t scaleExp(std::int64_t value) noexcept;
};

// The value itself when above 0, else 1.
[[nodiscard]] constexpr std::int64_t sanitizeRateMultiplier(std::int64_t value) noexcept {
  return value > 0 ? value : 1;
}

}  // namespace quill::sim
