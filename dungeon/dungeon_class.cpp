/*
 * Turns the JSON records of dungeon classes into DungeonClassDef values and keeps the bound list
 * in one shared, read-only registry. fromJson fills defaults and clamps some fields, but leaves
 * the values that shape a floor as they were written. generationProblem judges those later, so a
 * faulty class can still be loaded and looked up. bind swaps the whole list at once, and all and
 * byId hand out shared ownership of the list current at the call.
 */
#include "dungeon/dungeon_class.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"

namespace quill::sim {
namespace {

// An absent list gives an empty result, but a single element that is not a number rejects the
// whole list with an error naming the key, such as creatureIds[]. Order and duplicates are kept,
// so a creature listed twice gives two zones.
std::vector<std::int64_t> numberList(const Json& object, std::string_view key) {
  std::vector<std::int64_t> out;
  const Json* list = readList(object, key);
  if (list == nullptr) return out;
  for (const Json& e : *list) {
    if (!e.is_number()) throwWrongType(std::string(key) + "[]", "a number", e);
    out.push_back(truncatedInt(e));
  }
  return out;
}

// Keeps the order of first appearance; the scan is linear.
void pushUnique(std::vector<std::int64_t>& list, std::int64_t v) {
  if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

// A positive number under the key, else none; other kinds count as absent.
std::optional<std::int64_t> positive(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const std::int64_t n = truncatedInt(*v);
  return n >= 1 ? std::optional<std::int64_t>(n) : std::nullopt;
}

// Splits a reward list: numbers are item ids (pool) or groups (group list);
// objects name a unique group, a group or an item id; the rest is skipped.
void splitRewards(const Json* list, bool numbersAreItems, DungeonClassDef& def) {
  if (list == nullptr) return;
  for (const Json& e : *list) {
    if (e.is_number()) {
      const std::int64_t n = truncatedInt(e);
      if (n < 1) continue;
      pushUnique(numbersAreItems ? def.completionRewardItemIds : def.completionRewardGroups, n);
      continue;
    }
    if (!e.is_object()) continue;
    // The first usable key wins, in the order uniqueGroup, group or itemGroup, itemId or id.
    // itemGroup is read only when group is absent: an entry with group 0, itemGroup 7 and itemId
    // 12 skips the 7 and falls through to item 12.
    if (const auto u = positive(e, "uniqueGroup")) {
      pushUnique(def.completionRewardUniqueGroups, *u);
    } else if (const auto g = member(e, "group") != nullptr ? positive(e, "group") : positive(e, "itemGroup")) {
      pushUnique(def.completionRewardGroups, *g);
    } else if (const auto i = member(e, "itemId") != nullptr ? positive(e, "itemId") : positive(e, "id")) {
      // Item ids count only in the pool; in the group list such an object adds nothing.
      if (numbersAreItems) pushUnique(def.completionRewardItemIds, *i);
    }
  }
}

std::shared_ptr<const std::vector<DungeonClassDef>>& registry() {
  // Starts as an empty list rather than null, so lookups before the first bind find nothing
  // instead of dereferencing null.
  static std::shared_ptr<const std::vector<DungeonClassDef>> all =
      std::make_shared<const std::vector<DungeonClassDef>>();
  return all;
}

}  // namespace

DungeonClassLevel DungeonClassLevel::fromJson(const Json& object) {
  DungeonClassLevel level;
  level.name = readString(object, "name").value_or("");
  level.creatureIds = numberList(object, "creatureIds");
  return level;
}

DungeonClassDef DungeonClassDef::fromJson(const Json& object) {
  DungeonClassDef d;
  d.id = readString(object, "id").value_or("");
  d.name = readString(object, "name").value_or("");
  if (const Json* levels = readList(object, "levels")) {
    for (const Json& level : *levels) {
      if (!level.is_object()) throwWrongType("levels[]", "an object", level);
      d.levels.push_back(DungeonClassLevel::fromJson(level));
    }
  }
  // These four are not clamped, so that generationProblem can report the value as written.
  d.mapSize = readNumberAsInt(object, "mapSize").value_or(48);
  d.roomCountMin = readNumberAsInt(object, "roomCountMin").value_or(8);
  d.roomCountMax = readNumberAsInt(object, "roomCountMax").value_or(12);
  d.monstersPerZone = readNumberAsInt(object, "monstersPerZone").value_or(6);
  d.bossCreatureId = readNumberAsInt(object, "bossCreatureId");
  d.completionBonusXp = readNumberAsInt(object, "completionBonusXp").value_or(0);
  // Both calls add to the same lists, so a group named in the pool and again in the group list is
  // kept once, at its pool position.
  splitRewards(readList(object, "completionRewardPool"), true, d);
  splitRewards(readList(object, "completionRewardGroups"), false, d);
  d.completionGemChance = readDouble(object, "completionGemChance").value_or(0.0);
  d.completionGemPool = numberList(object, "completionGemPool");
  // The default applies only when the key is absent; a written value is pulled into range, so 0
  // becomes 1 and 5000 becomes 999.
  d.maxCapacity = std::clamp<std::int64_t>(readNumberAsInt(object, "maxCapacity").value_or(5), 1, 999);
  d.completionCooldownSeconds =
      std::clamp<std::int64_t>(readNumberAsInt(object, "completionCooldownSeconds").value_or(0), 0, 31536000);
  d.timeoutSeconds = std::clamp<std::int64_t>(readNumberAsInt(object, "timeoutSeconds").value_or(300), 0, 31536000);
  d.minimumLevel = std::clamp<std::int64_t>(readNumberAsInt(object, "minimumLevel").value_or(1), 1, 1000);
  d.tileTheme = readString(object, "tileTheme");
  d.layoutStyle = readString(object, "layoutStyle");

  return d;
}

// Only the first problem found is reported. Both map size bounds are allowed, so 32 and 160 pass
// and 31 does not.
std::optional<std::string> DungeonClassDef::generationProblem() const {
  if (levels.empty()) return "lists no levels; a class needs at least one level to be generated";
  if (levels.size() > kMaxLevels) {
    return "lists " + std::to_string(levels.size()) + " levels; an instance holds at most " +
           std::to_string(kMaxLevels);
  }
  // Once this and the next check pass, roomCountMax is at least 1 as well.
  if (roomCountMin > roomCountMax) {
    return "roomCountMin " + std::to_string(roomCountMin) + " is above roomCountMax " + std::to_string(roomCountMax);
  }
  if (roomCountMin < 1) return "roomCountMin " + std::to_string(roomCountMin) + " is below 1";
  if (monstersPerZone < 0) return "monstersPerZone " + std::to_string(monstersPerZone) + " is negative";
  if (mapSize < kMinMapSize || mapSize > kMaxMapSize) {
    return "mapSize " + std::to_string(mapSize) + " is outside " + std::to_string(kMinMapSize) + ".." +
           std::to_string(kMaxMapSize);
  }
  return std::nullopt;
}

void DungeonClasses::bind(std::vector<DungeonClassDef> classes) {
  registry() = std::make_shared<const std::vector<DungeonClassDef>>(std::move(classes));
}

std::shared_ptr<const std::vector<DungeonClassDef>> DungeonClasses::all() {
  return registry();
}

std::shared_ptr<const DungeonClassDef> DungeonClasses::byId(std::string_view id) {
  auto all = registry();
  const auto it = std::find_if(all->begin(), all->end(), [&](const DungeonClassDef& c) { return c.id == id; });
  if (it == all->end()) return nullptr;
  // This pointer aims at one element but shares ownership of the whole list, so the record
  // outlives a later bind.
  return std::shared_ptr<const DungeonClassDef>(all, &*it);
}

}  // namespace quill::sim
