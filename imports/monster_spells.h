#pragma once
// Monster special spells (missiles, balls, instant effects with impact
// damage, damage over time, slows, stuns, snares or summons) from
// "assets/import/monster_spells.json": {"monster_spells": [...]}. A creature
// names the spells it may cast in its "special_spells" list.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/catalog_map.h"
#include "imports/damage_element.h"

namespace quill::sim {

enum class MonsterSpellShape { missile, ball, instant };

struct MonsterSpellDot {
  double tickInterval = 1;
  double duration = 5;
  std::int64_t damageMin = 1;
  std::int64_t damageMax = 1;
  bool operator==(const MonsterSpellDot&) const = default;
};

struct MonsterSpellSlow {
  double duration = 3;
  double percent = 40;  // 0..95
  bool operator==(const MonsterSpellSlow&) const = default;
};

struct MonsterSpellSummon {
  std::int64_t creatureId = 0;
  std::int64_t count = 1;      // 1..6
  std::int64_t maxActive = 2;  // at least 1
  std::int64_t experience = 0;
  bool operator==(const MonsterSpellSummon&) const = default;
};

struct MonsterSpellDefinition {
  std::int64_t id = 0;
  std::string name;
  MonsterSpellShape shape = MonsterSpellShape::missile;
  std::int64_t visualSpellId = 0;
  DamageElement element = DamageElement::physical;
  double cooldownMin = 8;
  double cooldownMax = 12;
  double initialDelay = 1.5;
  std::int64_t range = 5;
  std::int64_t areaRadius = 0;
  double chance = 100;
  double hpThreshold = 1;
  std::int64_t impactDamageMin = 0;
  std::int64_t impactDamageMax = 0;
  std::optional<MonsterSpellDot> dot;
  std::optional<MonsterSpellSlow> slow;
  std::optional<double> stunDuration;
  std::optional<double> snareDuration;
  std::optional<MonsterSpellSummon> summon;

  bool operator==(const MonsterSpellDefinition&) const = default;
  [[nodiscard]] bool hasTargetEffect() const noexcept {
    return impactDamageMax >= 1 || dot || slow || stunDuration || snareDuration;
  }
  // Absent unless an object with an "id" above 0; a mistyped value throws.
  [[nodiscard]] static std::optional<MonsterSpellDefinition> fromJson(const nlohmann::ordered_json& value);
};

class MonsterSpellCatalog {
 public:
  static constexpr const char* path = "assets/import/monster_spells.json";

  // A non-object top level leaves the catalog as it is.
  static void loadFromJsonString(const std::string& text);
  // Throws "Duplicate monster spell id <id>" on a repeated id.
  static void loadFromDecoded(const nlohmann::ordered_json& document);
  // Reads the file; any error empties the catalog and is kept in lastError().
  static void loadFromBundle();
  [[nodiscard]] static const std::string& lastError();

  [[nodiscard]] static const CatalogMap<std::int64_t, MonsterSpellDefinition>& byId();
  // The creature's "special_spells": ids or {"id"} objects, first occurrences, ids above 0.
  [[nodiscard]] static std::vector<std::int64_t> idsFromCreatureJson(const nlohmann::ordered_json& creature);
  [[nodiscard]] static std::vector<MonsterSpellDefinition> resolve(const std::vector<std::int64_t>& ids);
  static void clear();
};

}  // namespace quill::sim
