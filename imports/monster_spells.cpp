/*
 * Turns monster spell records into one process-wide catalog keyed by spell id, and answers which
 * of those spells a creature may cast. A load runs from bundle to text to decoded document, and
 * MonsterSpellDefinition::fromJson fills in defaults and clamps each record on the way. The
 * catalog methods share a single state object holding the map and the last load error. On the
 * creature side, idsFromCreatureJson collects ids without consulting the catalog and resolve turns
 * them into definitions, so the catalog has to be loaded before resolve finds anything.
 */
#include "imports/monster_spells.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "sim/core/asset_bundle.h"

namespace quill::sim {
namespace {

struct MonsterSpellsState {
  CatalogMap<std::int64_t, MonsterSpellDefinition> byId;
  std::string lastError;
};

MonsterSpellsState& monsterSpellsState() {
  static MonsterSpellsState s;
  return s;
}

// A nested effect written as anything but an object is simply absent: the
// spell keeps its other effects and the catalog still loads.
const Json* subObject(const Json& o, const char* key) {
  const Json* v = member(o, key);
  return v != nullptr && v->is_object() ? v : nullptr;
}

}  // namespace

std::optional<MonsterSpellDefinition> MonsterSpellDefinition::fromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  MonsterSpellDefinition d;
  d.id = readNumberAsInt(v, "id").value_or(0);
  // A missing id reads as 0, so this one test rejects both an absent id and one that is not
  // positive.
  if (d.id <= 0) return std::nullopt;
  d.name = readString(v, "name").value_or("");
  const std::string shape = readString(v, "shape").value_or("missile");
  // Any text other than "ball" or "instant", including a misspelt one, ends up as a missile.
  d.shape = shape == "ball"      ? MonsterSpellShape::ball
            : shape == "instant" ? MonsterSpellShape::instant
                                 : MonsterSpellShape::missile;
  d.visualSpellId = std::max<std::int64_t>(0, readNumberAsInt(v, "visual_spell_id").value_or(0));
  d.element = damageElementFromName(readString(v, "element").value_or("physical"));
  d.cooldownMin = std::max(0.0, readDouble(v, "cooldown_min").value_or(8));
  // The upper bound is never below the lower one: cooldown_min 15 with no cooldown_max gives
  // max(15, 12), so 15 to 15.
  d.cooldownMax = std::max(d.cooldownMin, readDouble(v, "cooldown_max").value_or(12));
  d.initialDelay = std::max(0.0, readDouble(v, "initial_delay").value_or(1.5));
  d.range = std::max<std::int64_t>(1, readNumberAsInt(v, "range").value_or(5));
  d.areaRadius = std::max<std::int64_t>(0, readNumberAsInt(v, "area_radius").value_or(0));
  d.chance = std::clamp(readDouble(v, "chance").value_or(100), 0.0, 100.0);
  d.hpThreshold = std::clamp(readDouble(v, "hp_threshold").value_or(1), 0.0, 1.0);
  d.impactDamageMin = std::max<std::int64_t>(0, readNumberAsInt(v, "impact_damage_min").value_or(0));
  // The maximum defaults to the minimum, so impact_damage_min 20 alone means exactly 20, and a
  // written maximum of 10 would also be raised to 20.
  d.impactDamageMax = std::max(d.impactDamageMin, readNumberAsInt(v, "impact_damage_max").value_or(d.impactDamageMin));
  if (const Json* dot = subObject(v, "dot")) {
    MonsterSpellDot x;
    x.tickInterval = readDouble(*dot, "tick_interval").value_or(1);
    x.duration = readDouble(*dot, "duration").value_or(5);
    x.damageMin = std::max<std::int64_t>(0, readNumberAsInt(*dot, "damage_min").value_or(1));
    x.damageMax = std::max(x.damageMin, readNumberAsInt(*dot, "damage_max").value_or(x.damageMin));
    // The effect is stored only with a positive interval and duration, so code that finds dot set
    // can divide by tickInterval.
    if (x.tickInterval > 0 && x.duration > 0) d.dot = x;
  }
  if (const Json* slow = subObject(v, "slow")) {
    MonsterSpellSlow x;
    x.duration = readDouble(*slow, "duration").value_or(3);
    x.percent = std::clamp(readDouble(*slow, "percent").value_or(40), 0.0, 95.0);
    if (x.duration > 0 && x.percent > 0) d.slow = x;
  }
  if (const Json* stun = subObject(v, "stun")) {
    const double duration = readDouble(*stun, "duration").value_or(1);
    if (duration > 0) d.stunDuration = duration;
  }
  if (const Json* snare = subObject(v, "snare")) {
    const double duration = readDouble(*snare, "duration").value_or(1);
    if (duration > 0) d.snareDuration = duration;
  }
  if (const Json* summon = subObject(v, "summon")) {
    MonsterSpellSummon x;
    x.creatureId = readNumberAsInt(*summon, "creature_id").value_or(0);
    x.count = std::clamp<std::int64_t>(readNumberAsInt(*summon, "count").value_or(1), 1, 6);
    // Without max_active the limit is the larger of count and 2: count 1 gives 2, count 4 gives 4.
    // A written value only has to reach 1, so it may be lower than count.
    x.maxActive =
        std::max<std::int64_t>(1, readNumberAsInt(*summon, "max_active").value_or(std::max<std::int64_t>(x.count, 2)));
    x.experience = std::max<std::int64_t>(0, readNumberAsInt(*summon, "experience").value_or(0));
    if (x.creatureId > 0) d.summon = x;
  }
  return d;
}

void MonsterSpellCatalog::loadFromJsonString(const std::string& text) {
  const Json doc = parseContentJson(text, path);
  if (doc.is_object()) loadFromDecoded(doc);
}

void MonsterSpellCatalog::loadFromDecoded(const Json& document) {
  MonsterSpellsState& s = monsterSpellsState();
  // The old spells go before the list is looked at, so an object without a "monster_spells" list
  // empties the catalog.
  s.byId.clear();
  const Json* list = member(document, "monster_spells");
  if (list == nullptr || !list->is_array()) return;
  std::size_t index = 0;
  for (const Json& e : *list) {
    // The position advances for skipped entries too, so an error label counts places in the file
    // rather than spells kept.
    const std::size_t at = index++;
    std::optional<MonsterSpellDefinition> d;
    try {
      d = MonsterSpellDefinition::fromJson(e);
    } catch (...) {
      rethrowInRecord(path, recordLabel(e, "monster spell", at));
    }
    // A spell that neither affects its target nor summons is left out. This comes before the
    // duplicate test, so such a record may share its id with a real spell.
    if (!d || (!d->hasTargetEffect() && !d->summon)) continue;
    if (s.byId.contains(d->id)) throw ContentError("Duplicate monster spell id " + std::to_string(d->id));
    const std::int64_t id = d->id;
    s.byId.insert_or_assign(id, std::move(*d));
  }
}

void MonsterSpellCatalog::loadFromBundle() {
  MonsterSpellsState& s = monsterSpellsState();
  try {
    loadFromJsonString(applicationAssetBundle().readText(path));
    s.lastError.clear();
  } catch (const std::exception& e) {
    // Monsters then cast no special spells; the creatures still load.
    s.byId.clear();
    // A throw partway through the list leaves the earlier spells inserted, which is why the map is
    // emptied again before the message is kept.
    s.lastError = e.what();
  }
}

const std::string& MonsterSpellCatalog::lastError() {
  return monsterSpellsState().lastError;
}
const CatalogMap<std::int64_t, MonsterSpellDefinition>& MonsterSpellCatalog::byId() {
  return monsterSpellsState().byId;
}

std::vector<std::int64_t> MonsterSpellCatalog::idsFromCreatureJson(const Json& creature) {
  std::vector<std::int64_t> ids;
  const Json* list = member(creature, "special_spells");
  if (list == nullptr || !list->is_array()) return ids;
  for (const Json& e : *list) {
    std::optional<std::int64_t> id;
    if (e.is_number()) {
      id = truncatedInt(e);
    } else if (e.is_object()) {
      id = readNumberAsInt(e, "id");
    }
    // Keeps file order and first occurrences: [12, {"id": 12}, 0, 7] gives 12, 7. Entries that are
    // neither numbers nor objects leave id empty and are skipped here.
    if (!id || *id < 1 || std::find(ids.begin(), ids.end(), *id) != ids.end()) continue;
    ids.push_back(*id);
  }
  return ids;
}

// Ids unknown to the catalog are skipped, so the result can be shorter than ids and positions need
// not match. The definitions are copies and outlive a reload.
std::vector<MonsterSpellDefinition> MonsterSpellCatalog::resolve(const std::vector<std::int64_t>& ids) {
  std::vector<MonsterSpellDefinition> out;
  for (const std::int64_t id : ids) {
    if (const MonsterSpellDefinition* d = monsterSpellsState().byId.get(id)) out.push_back(*d);
  }
  return out;
}

void MonsterSpellCatalog::clear() {
  monsterSpellsState().byId.clear();
  monsterSpellsState().lastError.clear();
}

}  // namespace quill::sim
