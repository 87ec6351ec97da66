#pragma once
// The simulation's creature numbers, by creature id, read from the same
// "creatures.json" document as the client catalog but with the document's
// values as they stand (no client-side monster scaling) and its own defaults.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/catalog_map.h"
#include "imports/monster_readers.h"

namespace quill::sim {

enum class CreatureProgressionRole { normal, boss };

// One loot row; every key accepts any number.
struct CreatureBalanceLootEntry {
  std::int64_t itemId = 0;
  std::int64_t itemGroup = 0;
  std::int64_t uniqueGroup = 0;
  double chance = 0;
  std::int64_t minCount = 1;
  std::int64_t maxCount = 1;

  bool operator==(const CreatureBalanceLootEntry&) const = default;
  [[nodiscard]] static CreatureBalanceLootEntry fromJson(const nlohmann::ordered_json& row);
};

struct CreatureBalanceEntry {
  std::int64_t id = 0;
  std::int64_t hp = 1;
  std::int64_t experience = 0;
  std::string displayName = "Monster";
  std::string className;
  std::int64_t damage = 10;
  double speed = 40;
  std::vector<CreatureBalanceLootEntry> loot;
  MonsterAiType ai = MonsterAiType::melee;
  std::int64_t attackRangeTiles = 1;
  std::optional<std::int64_t> kiteDistanceTiles;
  std::optional<double> targetSwitchIntervalSeconds;
  std::vector<MonsterRangedAttack> rangedAttacks;
  std::vector<MonsterHealingSpell> healingSpells;
  std::vector<std::int64_t> specialSpellIds;
  std::int64_t armor = 0;
  CreatureResistanceSheet resistances;
  std::optional<std::int64_t> group;
  std::optional<CreatureProgressionRole> role;
  std::optional<std::int64_t> roamRadius;
  // How near ("aggro_radius", whole tiles, 1 or more) an actor must come
  // before the creature takes it for a target; none keeps the world's reach.
  std::optional<std::int64_t> aggroRadius;
  std::vector<std::int64_t> riteGroups;
  bool namedBoss = false;
  bool champion = false;
  // A practice target ("training_dummy": true): it never strikes back, may be
  // struck from a town's peaceful ground, and a new hero is sent to one.
  bool trainingDummy = false;

  [[nodiscard]] static CreatureBalanceEntry fromJson(const nlohmann::ordered_json& creature);
};

class CreatureBalanceData {
 public:
  // Replaces the catalog. Throws "Duplicate creature class_name "<name>" for
  // ids <a> and <b>" on a class name taken by another id, and ContentError on
  // a wrong type; what was stored before the error stays.
  static void loadFromDecoded(const nlohmann::ordered_json& document);
  [[nodiscard]] static const CatalogMap<std::int64_t, CreatureBalanceEntry>& byId();
  [[nodiscard]] static const CreatureBalanceEntry* entryFor(std::int64_t creatureId);
  // 0 without an entry or for idle creatures; else the experience, or one
  // derived from hit points when the file gives none.
  [[nodiscard]] static std::int64_t experienceFor(std::int64_t creatureId);
  [[nodiscard]] static std::optional<std::string> classNameFor(std::int64_t creatureId);
  // Whether the creature's entry marks it a training dummy; false for an unknown id.
  [[nodiscard]] static bool isTrainingDummy(std::int64_t creatureId);
  static void clear();
  // Grows with every change of the catalog, so caches over it rebuild when
  // its content changes, whatever its entry count.
  [[nodiscard]] static std::uint64_t generation() noexcept;
};

// "Duplicate creature class_name "<name>" for ids <first> and <second>".
[[nodiscard]] std::string duplicateClassNameMessage(const std::string& className, std::int64_t first,
                                                    std::int64_t second);

}  // namespace quill::sim
