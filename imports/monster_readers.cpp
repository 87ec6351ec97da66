/*
 * Turns the parsed JSON of a creature into its ranged attacks, healing spells, AI settings,
 * resistances and loot rows, and scales its stats. The functions keep no state of their own;
 * attackRangeTilesForAi also consults the spell balance data, using the attacks that
 * listFromCreatureJson produces. Unusable attack or healing entries are mostly skipped, whereas a
 * malformed loot list throws. Loot passes through gearRows first and potionRow second.
 */
#include "imports/monster_readers.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/spell_balance.h"
#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

double monsterReadersNumberOr(const Json& o, const char* key, double fallback) {
  return finiteNumber(o, key).value_or(fallback);
}

// Zero and negative values pass through untouched, so scaling never turns an absent stat into a
// positive one. Positive results are capped at 10,000,000.
std::int64_t clampScaled(std::int64_t value, double factor, std::int64_t lo) {
  if (value <= 0) return value;
  return std::clamp<std::int64_t>(roundHalfAway(static_cast<double>(value) * factor), lo, 10'000'000);
}

}  // namespace

// A key of the wrong kind (a text for a number, a number for the kind) is
// a broken creature file: the strict readers throw, and the catalog's load
// names the creature.
std::optional<MonsterRangedAttack> MonsterRangedAttack::fromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  MonsterRangedAttack a;
  a.intervalMin = readDouble(v, "interval_min").value_or(3);
  // Keeps the interval ordered: an interval_min of 8 with no interval_max would leave 8..6, so the
  // maximum is raised to 8.
  a.intervalMax = std::max(readDouble(v, "interval_max").value_or(6), a.intervalMin);
  a.damageMultiplier = readDouble(v, "damage_multiplier").value_or(1);
  a.damageMin = readNumberAsInt(v, "damage_min").value_or(1);
  a.damageMax = readNumberAsInt(v, "damage_max").value_or(99999);
  // A missing kind, or any text other than "arrow" and "cone", is treated as a spell.
  const std::string k = readString(v, "kind").value_or("spell");
  if (k == "arrow") {
    a.kind = MonsterRangedKind::arrow;
    a.spellId = 0;
    return a;
  }
  const auto spell = readNumberAsInt(v, "spell_id");
  // Spells and cones need a positive spell id, and without one the whole attack is dropped. Arrows
  // have returned by now and carry id 0.
  if (!spell || *spell <= 0) return std::nullopt;
  a.spellId = *spell;
  a.kind = k == "cone" ? MonsterRangedKind::cone : MonsterRangedKind::spell;
  return a;
}

std::vector<MonsterRangedAttack> MonsterRangedAttack::listFromCreatureJson(const Json& creature) {
  std::vector<MonsterRangedAttack> out;
  if (const Json* list = member(creature, "ranged_attacks"); list != nullptr && list->is_array()) {
    for (const Json& e : *list) {
      if (auto a = fromJson(e)) out.push_back(*a);
    }
  }
  // The single "ranged_attack" counts only when the list gave nothing usable, which includes a
  // list whose entries were all rejected. Beside one valid list entry it is ignored.
  if (out.empty()) {
    if (const Json* single = member(creature, "ranged_attack")) {
      if (auto a = fromJson(*single)) out.push_back(*a);
    }
  }
  return out;
}

// Leaves out values equal to the fallbacks in fromJson (1, 1, 99999, 3 and 6) and the kind of a
// plain spell. The two functions must change together, or an omitted value would read back as a
// different one.
Json MonsterRangedAttack::toJson() const {
  Json out = Json::object();
  if (kind == MonsterRangedKind::arrow) {
    out["kind"] = "arrow";
  } else {
    if (kind == MonsterRangedKind::cone) out["kind"] = "cone";
    out["spell_id"] = spellId;
  }
  if (damageMultiplier != 1) out["damage_multiplier"] = damageMultiplier;
  if (damageMin != 1) out["damage_min"] = damageMin;
  if (damageMax != 99999) out["damage_max"] = damageMax;
  if (intervalMin != 3) out["interval_min"] = intervalMin;
  if (intervalMax != 6) out["interval_max"] = intervalMax;
  return out;
}

MonsterRangedAttack MonsterRangedAttack::empowered(double percent) const {
  // The pair 1 and 99999 is the default range, meaning no specific bounds were set, so it is not
  // scaled. The negated test also returns early for a NaN percent. With 50 percent, bounds of
  // 20..40 become 30..60.
  if (!(percent > 0) || (damageMin == 1 && damageMax == 99999)) return *this;
  MonsterRangedAttack out = *this;
  const double factor = 1.0 + percent / 100.0;
  out.damageMin = roundHalfAway(static_cast<double>(damageMin) * factor);
  out.damageMax = roundHalfAway(static_cast<double>(damageMax) * factor);
  return out;
}

std::optional<MonsterHealingSpell> MonsterHealingSpell::fromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  MonsterHealingSpell h;
  if (const auto id = finiteNumber(v, "spell_id")) h.spellId = saturatingInt(*id);
  // Only these two spell ids are accepted as healing; an entry with another id is discarded.
  if (h.spellId != 9001 && h.spellId != 9034) return std::nullopt;
  h.intervalMin = monsterReadersNumberOr(v, "interval_min", 8);
  h.intervalMax = std::max(monsterReadersNumberOr(v, "interval_max", 12), h.intervalMin);
  h.hpThreshold = monsterReadersNumberOr(v, "hp_threshold", 0.5);
  h.healMultiplier = monsterReadersNumberOr(v, "heal_multiplier", 1);
  // The fixed heal is a pair or nothing: one bound alone stands for both, and
  // a maximum under the minimum is raised to it.
  const auto lo = finiteNumber(v, "heal_min");
  const auto hi = finiteNumber(v, "heal_max");
  if (lo) {
    h.healMin = saturatingInt(*lo);
    h.healMax = hi ? std::max(*h.healMin, saturatingInt(*hi)) : *h.healMin;
  } else if (hi) {
    h.healMin = h.healMax = saturatingInt(*hi);
  }
  return h;
}

std::vector<MonsterHealingSpell> MonsterHealingSpell::listFromCreatureJson(const Json& creature) {
  std::vector<MonsterHealingSpell> out;
  if (const Json* list = member(creature, "healing_spells"); list != nullptr && list->is_array()) {
    for (const Json& e : *list) {
      if (auto h = fromJson(e)) out.push_back(*h);
    }
  }
  return out;
}

// A recognised word wins over the attack list, so a "melee" creature with ranged attacks stays
// melee. Missing or unknown text lets the attacks decide.
MonsterAiType MonsterAi::parse(std::optional<std::string> ai, bool hasRangedAttacks) {
  if (ai) {
    if (*ai == "idle" || *ai == "dummy") return MonsterAiType::idle;
    if (*ai == "ranged" || *ai == "kite") return MonsterAiType::ranged;
    if (*ai == "melee" || *ai == "chase") return MonsterAiType::melee;
  }
  return hasRangedAttacks ? MonsterAiType::ranged : MonsterAiType::melee;
}

// Takes the longest reach among the spells, never less than 7: ranges 4 and 9 give 9, while 4
// alone gives 7. Arrows and spells without a balance entry add nothing beyond 7. Other AI types
// get 1.
std::int64_t MonsterAi::attackRangeTilesForAi(MonsterAiType ai, const std::vector<MonsterRangedAttack>& attacks) {
  if (ai != MonsterAiType::ranged) return 1;
  std::int64_t range = 7;
  for (const MonsterRangedAttack& a : attacks) {
    if (a.kind == MonsterRangedKind::arrow) continue;
    const SpellBalanceEntry* spell = SpellBalanceData::entryFor(a.spellId);
    range = std::max(range, spell != nullptr ? spell->range : 7);
  }
  return range;
}

std::optional<std::int64_t> MonsterAi::kiteDistanceTilesFromCreatureJson(const Json& creature) {
  const auto v = readNumberAsInt(creature, "kite_distance_tiles");
  // A distance below 1 is reported as absent.
  return v && *v >= 1 ? v : std::nullopt;
}

std::optional<double> MonsterAi::targetSwitchIntervalSecondsFromCreatureJson(const Json& creature) {
  bool enabled = isJsonTrue(creature, "target_switch_enabled");
  const Json* interval = member(creature, "target_switch_interval_seconds");
  // A "target_switching" object replaces both flat keys together. If it is enabled but has no
  // interval, the result is 10 seconds even when the flat key says 4.
  if (const Json* obj = member(creature, "target_switching"); obj != nullptr && obj->is_object()) {
    enabled = isJsonTrue(*obj, "enabled");
    interval = member(*obj, "interval_seconds");
  }
  if (!enabled) return std::nullopt;
  const double seconds = interval != nullptr && interval->is_number() ? interval->get<double>() : 10.0;
  // An interval of zero, below zero or not finite turns switching off instead of falling back to
  // 10.
  if (!std::isfinite(seconds) || !(seconds > 0)) return std::nullopt;
  return seconds;
}

// Missing keys become 0. Values are not clamped here, so negative percentages or ones above 100
// reach the sheet as written.
CreatureResistanceSheet CreatureResistanceSheet::fromJson(const Json& c) {
  CreatureResistanceSheet s;
  s.physicalDefensePercent = readDouble(c, "physicalDefensePercent").value_or(0);
  s.bloodResistancePercent = readDouble(c, "bloodResistancePercent").value_or(0);
  s.fireResistancePercent = readDouble(c, "fireResistancePercent").value_or(0);
  s.iceResistancePercent = readDouble(c, "iceResistancePercent").value_or(0);
  s.lightningResistancePercent = readDouble(c, "lightningResistancePercent").value_or(0);
  s.earthResistancePercent = readDouble(c, "earthResistancePercent").value_or(0);
  s.deathResistancePercent = readDouble(c, "deathResistancePercent").value_or(0);
  s.stunReductionPercent = readDouble(c, "stunReductionPercent").value_or(0);
  return s;
}

std::vector<Json> MonsterLootRows::gearRows(const Json& rows) {
  std::vector<Json> out;
  if (!rows.is_array()) throwWrongType("loot", "a list", rows);
  for (const Json& row : rows) {
    if (!row.is_object()) throwWrongType("loot[]", "an object", row);
    // Tested before itemGroup, so a row with both keys is converted and not dropped. The new row
    // keeps only the chance; its minimum and maximum count both come from the group number, so the
    // count is fixed.
    const std::int64_t uniqueGroup = readNumberAsInt(row, "uniqueGroup").value_or(0);
    if (uniqueGroup > 0) {
      Json soulShard = Json::object();
      soulShard["itemId"] = 8536;
      if (const Json* chance = member(row, "chance")) soulShard["chance"] = *chance;
      soulShard["minCount"] = sanitizeRateMultiplier(uniqueGroup);
      soulShard["maxCount"] = sanitizeRateMultiplier(uniqueGroup);
      out.push_back(std::move(soulShard));
      continue;
    }
    // Rows that name an ordinary item group are left out of the result.
    if (readNumberAsInt(row, "itemGroup").value_or(0) >= 1) continue;
    out.push_back(row);
  }
  return out;
}

// Swaps potion ids for monsters of group 5 or lower and keeps the row's other keys. Item 292
// becomes 288 for group 3 but stays 292 for group 6 or when the group is unknown.
Json MonsterLootRows::potionRow(const Json& row, std::optional<std::int64_t> monsterGroup) {
  const Json* item = member(row, "itemId");
  if (item == nullptr || !item->is_number() || !monsterGroup || *monsterGroup > 5) return row;
  const std::int64_t id = truncatedInt(*item);
  Json copy = row;
  if (id == 290 || id == 292) copy["itemId"] = 288;
  if (id == 291 || id == 293) copy["itemId"] = 289;
  return copy;
}

std::vector<Json> MonsterLootRows::rewrite(const Json& rows, std::optional<std::int64_t> monsterGroup) {
  // Runs first because it rejects rows that are not objects, so potionRow only sees objects.
  std::vector<Json> out = gearRows(rows);
  for (Json& row : out) row = potionRow(row, monsterGroup);
  return out;
}

// Adds a quarter: 100 becomes 125.
std::int64_t MonsterScaling::scaleStat(std::int64_t value) noexcept {
  return clampScaled(value, 1.25, 1);
}
std::int64_t MonsterScaling::scaleArmor(std::int64_t value) noexcept {
  return clampScaled(value, 1.25, 0);
}
// Experience grows faster than the other stats: 50 becomes 70.
std::int64_t MonsterScaling::scaleExp(std::int64_t value) noexcept {
  return clampScaled(value, 1.4, 1);
}

}  // namespace quill::sim
