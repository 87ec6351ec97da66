/*
 * Reads creature records into a process-wide catalog keyed by id, using the file's numbers without
 * scaling. A load empties the catalog, notes the document's version, then checks and stores one
 * record at a time, so an error leaves the earlier records in place. Lookups read that same
 * catalog and do not load it. Each change raises a generation number that caches can compare.
 */
#include "imports/creature_balance.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "imports/content_json.h"
#include "imports/content_versions.h"
#include "imports/monster_spells.h"
#include "sim/core/text.h"

namespace quill::sim {
namespace {

// Starts at 1, so a cache that remembers 0 counts as stale before the first load.
std::uint64_t& generationCounter() {
  static std::uint64_t generation = 1;
  return generation;
}

CatalogMap<std::int64_t, CreatureBalanceEntry>& catalog() {
  static CatalogMap<std::int64_t, CreatureBalanceEntry> entries;
  return entries;
}

}  // namespace

std::string duplicateClassNameMessage(const std::string& className, std::int64_t first, std::int64_t second) {
  std::string text = "Duplicate creature class_name \"";
  text.append(className)
      .append("\" for ids ")
      .append(std::to_string(first))
      .append(" and ")
      .append(std::to_string(second));
  return text;
}

CreatureBalanceLootEntry CreatureBalanceLootEntry::fromJson(const Json& row) {
  CreatureBalanceLootEntry e;
  e.uniqueGroup = readNumberAsInt(row, "uniqueGroup").value_or(0);
  e.itemGroup = readNumberAsInt(row, "itemGroup").value_or(0);
  const std::int64_t item = readNumberAsInt(row, "itemId").value_or(0);
  // At most one of the three sources stays positive, with the unique group ahead of the item group
  // and the item last. A row with itemId 7 and itemGroup 3 keeps only group 3; adding uniqueGroup
  // 2 clears the item group as well.
  e.itemId = e.uniqueGroup <= 0 && e.itemGroup <= 0 ? item : 0;
  if (e.uniqueGroup >= 1) e.itemGroup = 0;
  e.chance = readDouble(row, "chance").value_or(0);
  e.minCount = readNumberAsInt(row, "minCount").value_or(1);
  // The range never inverts: minCount 3 with maxCount 2 gives 3 to 3, and an absent maxCount
  // repeats minCount.
  e.maxCount = std::max(e.minCount, readNumberAsInt(row, "maxCount").value_or(e.minCount));
  return e;
}

CreatureBalanceEntry CreatureBalanceEntry::fromJson(const Json& c) {
  CreatureBalanceEntry e;
  e.id = requireNumberAsInt(c, "id");
  e.hp = readNumberAsInt(c, "hp").value_or(1);
  e.experience = readNumberAsInt(c, "experience").value_or(0);
  e.displayName = readString(c, "display_name").value_or("Monster");
  e.className = std::string(trimAscii(readString(c, "class_name").value_or("")));
  e.damage = readNumberAsInt(c, "damage").value_or(10);
  e.speed = readDouble(c, "speed").value_or(40);
  // The potion rewrite sees the raw group, negative ones included.
  const std::optional<std::int64_t> rawGroup = readNumberAsInt(c, "group");
  if (const Json* loot = present(c, "loot")) {
    for (const Json& row : MonsterLootRows::rewrite(*loot, rawGroup))
      e.loot.push_back(CreatureBalanceLootEntry::fromJson(row));
  }
  e.rangedAttacks = MonsterRangedAttack::listFromCreatureJson(c);
  // The ranged attacks must be read first, because both the choice of behaviour and the attack
  // range take them as input.
  e.ai = MonsterAi::parse(readString(c, "ai"), !e.rangedAttacks.empty());
  e.attackRangeTiles = MonsterAi::attackRangeTilesForAi(e.ai, e.rangedAttacks);
  e.kiteDistanceTiles = MonsterAi::kiteDistanceTilesFromCreatureJson(c);
  e.targetSwitchIntervalSeconds = MonsterAi::targetSwitchIntervalSecondsFromCreatureJson(c);
  e.healingSpells = MonsterHealingSpell::listFromCreatureJson(c);
  e.specialSpellIds = MonsterSpellCatalog::idsFromCreatureJson(c);
  e.armor = readNumberAsInt(c, "armor").value_or(0);
  e.resistances = CreatureResistanceSheet::fromJson(c);
  // A negative group has served the loot rewrite above but is not stored; 0 is a valid group and
  // is.
  if (rawGroup && *rawGroup >= 0) e.group = rawGroup;
  // Any other text leaves the role unset without an error, while a value that is not text throws.
  if (const auto role = readString(c, "role")) {
    if (*role == "boss") e.role = CreatureProgressionRole::boss;
    if (*role == "normal") e.role = CreatureProgressionRole::normal;
  }
  // The limit applies after truncation, so 1.7 is stored as 1 and 0.9 counts as no radius.
  if (const auto roam = readNumberAsInt(c, "roam_radius"); roam && *roam >= 1) e.roamRadius = roam;
  if (const auto aggro = readNumberAsInt(c, "aggro_radius"); aggro && *aggro >= 1) e.aggroRadius = aggro;
  if (const Json* rites = member(c, "riteGroups"); rites != nullptr && rites->is_array()) {
    for (const Json& g : *rites) {
      // Two checks are needed: 0.5 is above zero but truncates to 0, which the inner test drops,
      // while 2.9 is stored as 2. Order and duplicates are kept.
      if (g.is_number() && g.get<double>() > 0) {
        const std::int64_t v = truncatedInt(g);
        if (v > 0) e.riteGroups.push_back(v);
      }
    }
  }
  e.namedBoss = isJsonTrue(c, "namedBoss");
  e.champion = isJsonTrue(c, "champion");
  e.trainingDummy = isJsonTrue(c, "training_dummy");
  return e;
}

void CreatureBalanceData::loadFromDecoded(const Json& document) {
  auto& entries = catalog();
  entries.clear();
  // Raised before any record is read, so caches also notice a load that throws or finds no
  // creatures. A document with two good records raises the number by three in all.
  ++generationCounter();
  LoadedContentVersions::noteMonsters(document);
  const Json* creatures = readList(document, "creatures");
  if (creatures == nullptr) return;
  std::unordered_map<std::string, std::int64_t> firstIdByClassName;
  std::size_t index = 0;
  for (const Json& c : *creatures) {
    const std::size_t at = index++;
    // The index has already advanced, so the position in an error label counts skipped entries
    // too.
    if (!c.is_object() || present(c, "id") == nullptr) continue;
    std::int64_t id = 0;
    std::string className;
    try {
      id = requireNumberAsInt(c, "id");
      className = std::string(trimAscii(readString(c, "class_name").value_or("")));
    } catch (...) {
      rethrowInRecord("assets/import/creatures.json", recordLabel(c, "creature", at));
    }
    if (!className.empty()) {
      // A repeated id may reuse its own name, and the later record then replaces the earlier.
      // Names stay claimed for the whole load: if id 5 is first "rat" and then "bat", a later id 6
      // named "rat" still throws. This error is raised outside the try blocks and so carries no
      // file or record prefix.
      const auto [it, inserted] = firstIdByClassName.emplace(className, id);
      if (!inserted && it->second != id) throw ContentError(duplicateClassNameMessage(className, it->second, id));
    }
    try {
      entries.insert_or_assign(id, CreatureBalanceEntry::fromJson(c));
      ++generationCounter();
    } catch (...) {
      rethrowInRecord("assets/import/creatures.json", recordLabel(c, "creature", at));
    }
  }
}

const CatalogMap<std::int64_t, CreatureBalanceEntry>& CreatureBalanceData::byId() {
  return catalog();
}
const CreatureBalanceEntry* CreatureBalanceData::entryFor(std::int64_t creatureId) {
  return catalog().get(creatureId);
}

bool CreatureBalanceData::isTrainingDummy(std::int64_t creatureId) {
  const CreatureBalanceEntry* e = entryFor(creatureId);
  return e != nullptr && e->trainingDummy;
}

std::int64_t CreatureBalanceData::experienceFor(std::int64_t creatureId) {
  const CreatureBalanceEntry* e = entryFor(creatureId);
  // Idle creatures yield 0 even when the file gives them experience.
  if (e == nullptr || e->ai == MonsterAiType::idle) return 0;
  if (e->experience > 0) return e->experience;
  // Zero or negative experience counts as not given. With 50 hit points the result is 20; 1 hit
  // point rounds to 0 and is lifted to 1; 20000 would give 8000 and is capped at 5000.
  return std::clamp<std::int64_t>(roundHalfAway(static_cast<double>(e->hp) * 0.4), 1, 5000);
}

// A known creature without a class name gives an empty string; nullopt means that the id is
// unknown.
std::optional<std::string> CreatureBalanceData::classNameFor(std::int64_t creatureId) {
  const CreatureBalanceEntry* e = entryFor(creatureId);
  return e == nullptr ? std::nullopt : std::optional<std::string>(e->className);
}

// The monsters version noted by the load is left alone, since LoadedContentVersions has its own
// reset.
void CreatureBalanceData::clear() {
  catalog().clear();
  ++generationCounter();
}

std::uint64_t CreatureBalanceData::generation() noexcept {
  return generationCounter();
}

}  // namespace quill::sim
