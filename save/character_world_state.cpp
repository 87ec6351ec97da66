/*
 * Creates the sheet of a new character and converts sheets to and from JSON. Reading starts from a
 * fresh sheet, clears what must not be inherited, then fills it in a fixed order: experience gives
 * the level, level and class limit the skill points, and those set the largest hit points and
 * mana. Bag and equipment each come in two layouts that end in the same fields. Core fields of the
 * wrong kind throw SheetFormatError, while many side records are dropped or replaced. Writing
 * leaves out many values that equal their defaults, and reading puts those back.
 */
#include "save/character_world_state.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>

#include "imports/dungeon_floors.h"
#include "save/save_log.h"
#include "save/starting_weapon.h"
#include "sim/combat/death_marker.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/core/timestamp.h"
#include "sim/economy/account_stash.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/currency.h"
#include "sim/items/currency_sweep.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/item_retirement.h"
#include "sim/map/story_dungeons.h"
#include "sim/progression/character_vitals.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/legacy_combat_skills.h"
#include "sim/progression/skill_tree.h"
#include "sim/quests/quest_catalog.h"
#include "sim/server/starting_kit.h"
#include "sim/world/headless_actor.h"
#include "sim/world/monster_world_save.h"

namespace quill::client {
namespace {

using Json = SheetJson;

// Marked as never returning, so asInt can end on a call to it without a return value.
[[noreturn]] void wrongKind(const std::string& key, const char* expected) {
  throw SheetFormatError("sheet \"" + key + "\" is not " + expected);
}

// Treats a stored null like a missing key, which the readers below rely on. The pointer refers
// into obj and is valid only while that JSON is alive and unchanged.
const Json* present(const Json& obj, const std::string& key) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// A real is cut toward zero; values beyond the 64-bit range saturate.
std::int64_t asInt(const Json& v, const std::string& key) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
  // Truncation makes 2.9 into 2 and -2.9 into -2.
  if (v.is_number_float()) return sim::saturatingInt(std::trunc(v.get<double>()));
  wrongKind(key, "a number");
}

std::optional<std::int64_t> intAt(const Json& obj, const std::string& key) {
  const Json* v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  return asInt(*v, key);
}

// The fallback stands in for a missing or null value only. A value of another kind, such as a
// text, still throws.
std::int64_t intOr(const Json& obj, const std::string& key, std::int64_t fallback) {
  return intAt(obj, key).value_or(fallback);
}

std::optional<std::string> textAt(const Json& obj, const std::string& key) {
  const Json* v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) wrongKind(key, "a text");
  return v->get<std::string>();
}

// Null means the list is absent. An empty list comes back as a pointer, so callers can tell the
// two apart.
const Json* listAt(const Json& obj, const std::string& key) {
  const Json* v = present(obj, key);
  if (v != nullptr && !v->is_array()) wrongKind(key, "a list");
  return v;
}

const Json* objectAt(const Json& obj, const std::string& key) {
  const Json* v = present(obj, key);
  if (v != nullptr && !v->is_object()) wrongKind(key, "an object");
  return v;
}

// A value that is not a text becomes its JSON spelling, so the number 7 turns into "7" instead of
// failing the sheet.
std::string textForm(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// A text that is a time once its surrounding spaces are gone; anything else is none.
std::optional<sim::Timestamp> timeOf(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string_view text = sim::trimAscii(v.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return sim::parseIsoTimestamp(std::string(text));
}

// Unlike intAt and textAt this does not throw on the wrong kind: an unreadable time counts as no
// time.
std::optional<sim::Timestamp> timeAt(const Json& obj, const std::string& key) {
  const Json* v = present(obj, key);
  return v == nullptr ? std::nullopt : timeOf(*v);
}

void noteDropped(const std::string& key, std::size_t dropped, std::size_t of) {
  if (dropped == 0) return;
  logSaveRepair("sheet \"" + key + "\": " + std::to_string(dropped) + " of " + std::to_string(of) +
                " entries were not readable and were dropped");
}

// Each record below comes from its own reader and is kept in the form that
// reader writes back, so what the game later restores is what was checked
// here. A record that cannot be read is dropped with a log line rather than
// failing the whole character.

Json questLogFrom(const Json& raw) {
  try {
    // Writing back what was just read leaves out whatever the reader did not take in.
    const Json clean = sim::QuestCatalog::questLogToJson(sim::QuestCatalog::questLogFromJson(&raw));
    // The sizes are unsigned, so min guards the subtraction. With 3 raw entries and 5 clean ones
    // the count is 0 rather than a huge number.
    noteDropped("questLog", raw.size() - std::min(raw.size(), clean.size()), raw.size());
    return clean;
  } catch (const std::exception& e) {
    logSaveRepair(std::string("sheet \"questLog\" dropped: ") + e.what());
    // The fallback is the writer's form of an empty log, so later readers meet the usual layout.
    return sim::QuestCatalog::questLogToJson({});
  }
}

std::optional<Json> monsterWorldFrom(const Json& raw) {
  try {
    return sim::SavedMonsterWorld::fromJson(raw).toJson();
  } catch (const std::exception& e) {
    // Without it the world's monsters start afresh; the character is intact.
    logSaveRepair(std::string("sheet \"monsterWorld\" dropped: ") + e.what());
    return std::nullopt;
  }
}

std::optional<Json> deathMarkerFrom(const Json& raw) {
  try {
    // There are two ways to fail: the reader may return nothing or throw. Both are logged and
    // leave the character without a marker.
    if (const auto marker = sim::DeathMarker::fromJson(raw)) return sim::DeathMarker::toJson(*marker);
    logSaveRepair("sheet \"deathMarker\" dropped: it lacks one of its four numbers");
  } catch (const std::exception& e) {
    logSaveRepair(std::string("sheet \"deathMarker\" dropped: ") + e.what());
  }
  return std::nullopt;
}

// Giver id -> start, in sorted key order. A sheet of the older single start
// time gives it to every giver; a giver's own time overrides it.
Json activityStartsFrom(const Json& sheet) {
  std::map<std::string, sim::Timestamp> byGiver;
  // The old shared time must go in first, because the later insert wins. If the shared time is
  // 10:00 and one giver has its own 12:00, that giver ends with 12:00 and the others keep 10:00.
  if (const auto legacy = timeAt(sheet, "activityLastStartedAt")) {
    for (const std::string_view giver : sim::StoryDungeons::givers()) {
      byGiver.insert_or_assign(std::string(giver), *legacy);
    }
  }
  // A map of the wrong kind is passed over, so the times from the older field still stand.
  if (const Json* own = present(sheet, "activityStartedAtByGiver"); own != nullptr && own->is_object()) {
    std::size_t dropped = 0;
    for (const auto& [giver, value] : own->items()) {
      if (const auto t = timeOf(value)) {
        byGiver.insert_or_assign(giver, *t);
      } else {
        ++dropped;
      }
    }
    noteDropped("activityStartedAtByGiver", dropped, own->size());
  }
  Json out = Json::object();
  for (const auto& [giver, t] : byGiver) out[giver] = sim::formatIsoTimestamp(t);
  return out;
}

Json taskStartsFrom(const Json& raw) {
  Json out = Json::array();
  if (!raw.is_array()) return out;
  for (const Json& value : raw) {
    // Each time is written again in the standard form. At most one element is added per value, so
    // the subtraction below cannot go under zero.
    if (const auto t = timeOf(value)) out.push_back(sim::formatIsoTimestamp(*t));
  }
  noteDropped("dezoduTaskStartTimes", raw.size() - out.size(), raw.size());
  return out;
}

Json passiveCooldownsFrom(const Json& raw) {
  const auto readyAt = sim::PassiveCooldownSave::decode(raw);
  // The drop count compares sizes before and after decoding, with the same guard against wrapping
  // as in questLogFrom.
  noteDropped("passiveCooldownReadyAt", raw.size() - std::min(raw.size(), readyAt.size()), raw.size());
  return sim::PassiveCooldownSave::encode(readyAt);
}

// An unreadable stash is kept as stored: the solo stash refuses to open it
// with an error, where an empty one in its place would lose its items at
// the next write.
Json soloStashFrom(const Json& raw) {
  try {
    return sim::stashSnapshotToJson(sim::stashSnapshotFromJson(raw));
  } catch (const std::exception& e) {
    logSaveRepair(std::string("sheet \"soloStash\" kept unread: ") + e.what());
    return raw;
  }
}

std::vector<std::int64_t> numericElements(const Json& list) {
  std::vector<std::int64_t> out;
  if (!list.is_array()) return out;
  for (const Json& e : list) {
    // Elements that are not numbers are skipped without a log line, and a value that is no list
    // gives an empty result.
    if (e.is_number()) out.push_back(asInt(e, "shard"));
  }
  return out;
}

template <class V>
Json slotMapJson(const SlotMap<V>& map) {
  Json out = Json::object();
  for (const auto& [k, v] : map) out[k] = v;
  return out;
}

Json timeJson(const std::optional<sim::Timestamp>& t) {
  return t ? Json(sim::formatIsoTimestamp(*t)) : Json();
}

// The bag in the entry form that the simulation server writes.
void readEntryBag(const Json& sheet, CharacterWorldState& s) {
  // The bag lists must be empty on entry, since rows are appended. A missing or unsuitable
  // inventory leaves them empty without an error.
  const Json* entries = present(sheet, "inventory");
  if (entries == nullptr || !entries->is_array()) return;
  const Json* elements = present(sheet, "inventoryAttackElements");
  // Counts the rows kept so far, not the position in the source list; a skipped entry does not
  // advance the index into the separate element list.
  std::size_t i = 0;
  for (const Json& e : *entries) {
    if (!e.is_object()) continue;
    // The class id wins over the older-style key when both are there. The inner call runs first in
    // either case, so an itemId of the wrong kind throws even beside a good itemClassId.
    const std::int64_t itemId = intOr(e, "itemClassId", intOr(e, "itemId", 0));
    if (itemId <= 0) continue;
    s.inventoryItemIds.push_back(itemId);
    // From here every list gets exactly one element per kept entry, which is what makes an index
    // mean the same item in all of them. A count of 0 or less becomes 1.
    s.inventoryCounts.push_back(std::max<std::int64_t>(1, intOr(e, "count", 1)));
    s.inventoryWearSeconds.push_back(-1);
    s.inventoryUpgradeLevels.push_back(0);
    // Out-of-range values are pulled to the nearest limit, so a tier of 9 becomes 7 and -2 becomes
    // 0.
    s.inventoryMaterialTiers.push_back(std::clamp<std::int64_t>(intOr(e, "materialTier", 0), 0, 7));
    s.inventoryEnhanceLevels.push_back(std::clamp<std::int64_t>(intOr(e, "enhanceLevel", 0), 0, 20));
    std::optional<std::string> element;
    // An element stored on the entry itself comes before the one in the separate list.
    if (const Json* own = present(e, "attackElement"); own != nullptr && own->is_string()) {
      element = own->get<std::string>();
    } else if (elements != nullptr && elements->is_array() && elements->size() > i && (*elements)[i].is_string()) {
      element = (*elements)[i].get<std::string>();
    }
    s.inventoryAttackElements.push_back(element);
    const Json* shards = present(e, "appliedShardClassIds");
    s.inventoryAppliedShardClassIds.push_back(shards != nullptr ? numericElements(*shards)
                                                                : std::vector<std::int64_t>{});
    const Json* craft = present(e, "craft");
    s.inventoryCrafted.push_back(craft != nullptr && craft->is_object() ? std::optional<Json>(*craft) : std::nullopt);
    ++i;
  }
}

// The bag as the parallel lists `toJson` writes; every list gets exactly n rows.
void readListBag(const Json& sheet, CharacterWorldState& s) {
  const Json* ids = listAt(sheet, "inventoryItemIds");
  if (ids == nullptr) return;
  // The id list alone sets the number of rows. Longer side lists are cut and shorter ones are
  // filled with defaults.
  const std::size_t n = ids->size();
  for (const Json& id : *ids) {
    // Skipping a null id would shift the later rows against their counts and levels, so the sheet
    // is refused instead.
    if (id.is_null()) throw SheetFormatError("sheet \"inventoryItemIds\" holds a null");
    s.inventoryItemIds.push_back(asInt(id, "inventoryItemIds"));
  }
  // Reads one side list to exactly n values. With n = 3, a default of 1 and a stored list of 5 and
  // null, the result is 5, 1, 1. Stored values are clamped to lo and hi; the default is used as
  // given.
  auto intList = [&](const char* key, std::int64_t rowDefault, std::int64_t lo, std::int64_t hi,
                     const std::vector<std::int64_t>* whenAbsent) {
    std::vector<std::int64_t> out;
    const Json* list = listAt(sheet, key);
    if (list == nullptr && whenAbsent != nullptr) return *whenAbsent;
    for (std::size_t i = 0; i < n; ++i) {
      std::int64_t v = rowDefault;
      if (list != nullptr && i < list->size() && !(*list)[i].is_null()) v = std::clamp(asInt((*list)[i], key), lo, hi);
      out.push_back(v);
    }
    return out;
  };
  s.inventoryCounts = intList("inventoryCounts", 1, INT64_MIN, INT64_MAX, nullptr);
  s.inventoryWearSeconds = intList("inventoryWearSeconds", -1, INT64_MIN, INT64_MAX, nullptr);
  s.inventoryUpgradeLevels = intList("inventoryUpgradeLevels", 0, 0, 7, nullptr);
  // Sheets without material tiers take their upgrade levels as tiers, so the upgrade levels have
  // to be read first.
  s.inventoryMaterialTiers = intList("inventoryMaterialTiers", 0, 0, 7, &s.inventoryUpgradeLevels);
  s.inventoryEnhanceLevels = intList("inventoryEnhanceLevels", 0, 0, 20, nullptr);

  const Json* elements = listAt(sheet, "inventoryAttackElements");
  const Json* shards = listAt(sheet, "inventoryAppliedShardClassIds");
  // Crafted data is optional detail: a wrong kind here is ignored, where the element and shard
  // lists throw.
  const Json* crafted = present(sheet, "inventoryCrafted");
  for (std::size_t i = 0; i < n; ++i) {
    std::optional<std::string> element;
    if (elements != nullptr && i < elements->size() && !(*elements)[i].is_null()) {
      if (!(*elements)[i].is_string()) wrongKind("inventoryAttackElements", "a list of texts");
      element = (*elements)[i].get<std::string>();
    }
    s.inventoryAttackElements.push_back(element);
    // A row that is not a list gives no shards, so the parallel order is kept.
    s.inventoryAppliedShardClassIds.push_back(shards != nullptr && i < shards->size() ? numericElements((*shards)[i])
                                                                                      : std::vector<std::int64_t>{});
    std::optional<Json> craft;
    if (crafted != nullptr && crafted->is_array() && i < crafted->size() && (*crafted)[i].is_object()) {
      craft = (*crafted)[i];
    }
    s.inventoryCrafted.push_back(craft);
  }
}

void readEquipmentMaps(const Json& sheet, CharacterWorldState& s) {
  // Holds the gear of a new character, used for the item ids and counts when their maps are
  // absent.
  const CharacterWorldState defaults = CharacterWorldState::fresh();
  if (const Json* ids = objectAt(sheet, "equipmentItemIds")) {
    // The sheet came from fresh(), which already put a weapon in slot "1". Without the clear that
    // weapon would stay in a slot the save does not mention.
    s.equipmentItemIds.clear();
    for (const auto& [k, v] : ids->items()) {
      if (v.is_null()) {
        // A null is kept as an explicit empty slot; toJson writes it back as null.
        s.equipmentItemIds.insert_or_assign(k, std::nullopt);
      } else if (v.is_number_integer() || v.is_number_unsigned()) {
        s.equipmentItemIds.insert_or_assign(k, asInt(v, "equipmentItemIds"));
      } else {
        wrongKind("equipmentItemIds", "a map of integers");
      }
    }
  } else {
    s.equipmentItemIds = defaults.equipmentItemIds;
  }
  // Reads one map of slot numbers. It tries the key, then the fallback key, then takes whenAbsent.
  // A null either throws or becomes 0, as nullIsError says; other values are clamped to lo and hi.
  auto intMap = [&](const char* key, const char* fallbackKey, bool nullIsError, std::int64_t lo, std::int64_t hi,
                    const SlotMap<std::int64_t>& whenAbsent) {
    const Json* map = objectAt(sheet, key);
    if (map == nullptr && fallbackKey != nullptr) map = objectAt(sheet, fallbackKey);
    if (map == nullptr) return whenAbsent;
    SlotMap<std::int64_t> out;
    for (const auto& [k, v] : map->items()) {
      if (v.is_null()) {
        if (nullIsError) wrongKind(key, "a map of numbers");
        out.insert_or_assign(k, 0);
      } else {
        out.insert_or_assign(k, std::clamp(asInt(v, key), lo, hi));
      }
    }
    return out;
  };
  s.equipmentCounts = intMap("equipmentCounts", nullptr, true, INT64_MIN, INT64_MAX, defaults.equipmentCounts);
  s.equipmentWearSeconds = intMap("equipmentWearSeconds", nullptr, true, INT64_MIN, INT64_MAX, {});
  s.equipmentUpgradeLevels = intMap("equipmentUpgradeLevels", nullptr, false, 0, 7, {});
  // As with the bag, a sheet without tiers uses its upgrade levels. The error text names the tier
  // key even when the fallback map was read.
  s.equipmentMaterialTiers = intMap("equipmentMaterialTiers", "equipmentUpgradeLevels", false, 0, 7, {});
  s.equipmentEnhanceLevels = intMap("equipmentEnhanceLevels", nullptr, false, 0, 20, {});
  s.equipmentAttackElements.clear();
  // The default element belongs to the default weapon, so it is used only when the sheet has
  // neither an element map nor item ids. A sheet with its own items and no elements gets none.
  if (const Json* elements = objectAt(sheet, "equipmentAttackElements")) {
    for (const auto& [k, v] : elements->items()) {
      if (!v.is_null()) s.equipmentAttackElements.insert_or_assign(k, textForm(v));
    }
  } else if (!present(sheet, "equipmentItemIds")) {
    s.equipmentAttackElements = defaults.equipmentAttackElements;
  }
  if (const Json* shards = objectAt(sheet, "equipmentAppliedShardClassIds")) {
    for (const auto& [k, v] : shards->items()) {
      if (!v.is_array()) wrongKind("equipmentAppliedShardClassIds", "a map of lists");
      s.equipmentAppliedShardClassIds.insert_or_assign(k, numericElements(v));
    }
  }
  if (const Json* crafted = present(sheet, "equipmentCrafted"); crafted != nullptr && crafted->is_object()) {
    for (const auto& [k, v] : crafted->items()) {
      // A crafted entry that is no object is left out and the item stays in its slot.
      if (v.is_object()) s.equipmentCrafted.insert_or_assign(k, v);
    }
  }
}

void readEntryEquipment(const Json& sheet, CharacterWorldState& s) {
  // The starting gear goes before the checks below, so a sheet whose equipment cannot be used ends
  // with nothing worn rather than with a new character's weapon.
  s.equipmentItemIds.clear();
  s.equipmentCounts.clear();
  s.equipmentAttackElements.clear();
  const Json* entries = present(sheet, "equipment");
  if (entries == nullptr || !entries->is_object()) return;
  const Json* elements = present(sheet, "equipmentAttackElements");
  for (const auto& [k, e] : entries->items()) {
    if (!e.is_object()) continue;
    const std::int64_t itemId = intOr(e, "itemClassId", intOr(e, "itemId", 0));
    if (itemId <= 0) continue;
    s.equipmentItemIds.insert_or_assign(k, itemId);
    s.equipmentCounts.insert_or_assign(k, std::max<std::int64_t>(1, intOr(e, "count", 1)));
    // Zero tiers and levels are not stored: in these maps a missing slot stands for 0. The bag
    // lists need a value in each row and do store the zero.
    if (const std::int64_t tier = std::clamp<std::int64_t>(intOr(e, "materialTier", 0), 0, 7); tier > 0) {
      s.equipmentMaterialTiers.insert_or_assign(k, tier);
    }
    if (const std::int64_t level = std::clamp<std::int64_t>(intOr(e, "enhanceLevel", 0), 0, 20); level > 0) {
      s.equipmentEnhanceLevels.insert_or_assign(k, level);
    }
    if (const Json* own = present(e, "attackElement"); own != nullptr && own->is_string()) {
      s.equipmentAttackElements.insert_or_assign(k, own->get<std::string>());
    } else if (elements != nullptr && elements->is_object()) {
      // The separate map may hold something other than a text, which is taken in its JSON
      // spelling; the entry's own element must be a text.
      if (const Json* other = present(*elements, k)) s.equipmentAttackElements.insert_or_assign(k, textForm(*other));
    }
    if (const Json* shards = present(e, "appliedShardClassIds")) {
      auto ids = numericElements(*shards);
      if (!ids.empty()) s.equipmentAppliedShardClassIds.insert_or_assign(k, std::move(ids));
    }
    if (const Json* craft = present(e, "craft"); craft != nullptr && craft->is_object()) {
      s.equipmentCrafted.insert_or_assign(k, *craft);
    }
  }
}

// Old saves kept positions against earlier layouts of the city map.
void migrateCityPosition(std::int64_t revision, CharacterWorldState& s) {
  // The two steps build on each other. At revision 0 a city position of 10, 12 first becomes 248,
  // 250, and the next step takes off 150 to give 98, 100.
  if (revision == 0 && s.floorId == kCityFloorId && s.gridX >= 0 && s.gridX <= 23 && s.gridY >= 0 && s.gridY <= 23) {
    s.gridX += 238;
    s.gridY += 238;
  }
  if (revision < 2 && (s.floorId == kCityFloorId || s.floorId == -1 || s.floorId == 101)) {
    // Saturating subtraction keeps an extreme stored coordinate from overflowing; the range check
    // then rejects it.
    const std::int64_t x = sim::saturatingSub(s.gridX, 150);
    const std::int64_t y = sim::saturatingSub(s.gridY, 150);
    if (x >= 0 && x <= 199 && y >= 0 && y <= 199) {
      s.gridX = x;
      s.gridY = y;
    } else {
      // A position that falls outside 0 to 199 after the shift has no place on the map, so the
      // hero is put at a fixed city cell. An x of 101 gives -49 and lands here.
      s.floorId = kCityFloorId;
      s.gridX = 100;
      s.gridY = 102;
    }
  }
  // Marks the position as converted, so that the next load does not shift it again. A revision
  // above the current one is kept.
  s.cityMapRev = std::max(revision, kCurrentCityMapRev);
}

// Takes coins out of the bag and reports their worth in sweptGold; the caller adds it to the gold.
void sweepBagCurrency(CharacterWorldState& s, std::int64_t& sweptGold) {
  // Crafted rows of coins go first, so the list stays parallel after the sweep.
  std::vector<std::optional<Json>> crafted;
  for (std::size_t i = 0; i < s.inventoryItemIds.size(); ++i) {
    // This must use the ids from before the sweep, since they tell which crafted rows belong to
    // coins.
    if (sim::isCurrencyClassId(s.inventoryItemIds[i])) continue;
    crafted.push_back(i < s.inventoryCrafted.size() ? s.inventoryCrafted[i] : std::nullopt);
  }
  sim::LegacyInventoryRows rows;
  rows.itemIds = s.inventoryItemIds;
  rows.counts = s.inventoryCounts;
  // The sweep works with wear as doubles, so the values are converted here and turned back with
  // saturation below.
  for (const std::int64_t w : s.inventoryWearSeconds) rows.wearSeconds.push_back(static_cast<double>(w));
  rows.upgradeLevels = s.inventoryUpgradeLevels;
  rows.materialTiers = s.inventoryMaterialTiers;
  rows.enhancementLevels = s.inventoryEnhanceLevels;
  rows.attackElements = s.inventoryAttackElements;
  rows.appliedShardIds = s.inventoryAppliedShardClassIds;
  const sim::CurrencySweep swept = sim::sweepCurrencyFromInventoryRows(rows);
  sweptGold = swept.gold;
  s.inventoryItemIds = swept.rows.itemIds;
  s.inventoryCounts = swept.rows.counts;
  s.inventoryWearSeconds.clear();
  for (const double w : swept.rows.wearSeconds) s.inventoryWearSeconds.push_back(sim::saturatingInt(w));
  s.inventoryUpgradeLevels = swept.rows.upgradeLevels;
  s.inventoryMaterialTiers = swept.rows.materialTiers;
  s.inventoryEnhanceLevels = swept.rows.enhancementLevels;
  s.inventoryAttackElements = swept.rows.attackElements;
  s.inventoryAppliedShardClassIds = swept.rows.appliedShardIds;
  // Whatever number of rows the sweep returns, the crafted list is brought to the same length;
  // added rows hold no crafted data.
  crafted.resize(s.inventoryItemIds.size());
  s.inventoryCrafted = std::move(crafted);
}

// Copies the points into the type the skill rules take, so the sheet's own map is left untouched.
sim::SkillAllocation allocationOf(const SlotMap<std::int64_t>& points) {
  sim::SkillPointMap map;
  for (const auto& [k, v] : points) map.insert_or_assign(k, v);
  return sim::SkillAllocation(std::move(map));
}

}  // namespace

CharacterWorldState CharacterWorldState::fresh(const FreshOptions& o) {
  CharacterWorldState s;
  const StartingWeapon& weapon = StartingWeapon::byIndex(o.startingWeaponIndex);
  s.equipmentItemIds.insert_or_assign("1", weapon.itemId);
  // A dual-wield weapon puts the same item in slot "3" as well, but the element below is set for
  // slot "1" alone.
  if (weapon.dualWield) s.equipmentItemIds.insert_or_assign("3", weapon.itemId);
  if (weapon.element) s.equipmentAttackElements.insert_or_assign("1", std::string(*weapon.element));
  if (weapon.withAmmo) {
    s.equipmentItemIds.insert_or_assign("6", kArrowItemId);
    s.equipmentCounts.insert_or_assign("6", kArrowStartCount);
  }
  s.discoveredTeleportStoneIds = {kStartingStoneId};
  // A multiplier of zero or less would stop or reverse gains, so it becomes 1. There is no upper
  // limit here; worldRates clamps for play.
  s.xpMultiplier = o.xpMultiplier <= 0 ? 1 : o.xpMultiplier;
  s.dropRateMultiplier = o.dropRateMultiplier <= 0 ? 1 : o.dropRateMultiplier;
  s.difficulty = o.difficulty;
  // The same bag a server character starts with, one row per stack.
  std::vector<sim::HeadlessInventoryEntry> bag;
  for (const sim::StartingBagRow& row : sim::kStartingBag) {
    s.inventoryItemIds.push_back(row.itemClassId);
    s.inventoryCounts.push_back(row.count);
    s.inventoryWearSeconds.push_back(-1);
    s.inventoryUpgradeLevels.push_back(0);
    s.inventoryMaterialTiers.push_back(0);
    s.inventoryEnhanceLevels.push_back(0);
    s.inventoryAttackElements.push_back(std::nullopt);
    s.inventoryAppliedShardClassIds.emplace_back();
    s.inventoryCrafted.push_back(std::nullopt);
    sim::HeadlessInventoryEntry entry;
    entry.itemClassId = row.itemClassId;
    entry.count = row.count;
    bag.push_back(std::move(entry));
  }
  // The bar is laid out last, from what the new bag holds.
  s.hotbarItemIds = sim::starterHotbar(bag);
  return s;
}

// Worked out from experience at each call, so there is no second stored level that could disagree.
std::int64_t CharacterWorldState::level() const {
  return sim::characterLevelFromExperience(experience);
}

// Carries the stored multipliers as they are and derives the rates used in play from clamped
// copies. A large stored value therefore survives, while the rate stays within the clamp.
sim::WorldRates CharacterWorldState::worldRates() const {
  sim::WorldRates rates;
  rates.xpMultiplier = xpMultiplier;
  rates.dropRateMultiplier = dropRateMultiplier;
  rates.difficulty = difficulty;
  rates.xpRate = static_cast<double>(sim::WorldRates::clampMultiplier(xpMultiplier));
  rates.dropRate = static_cast<double>(sim::WorldRates::clampMultiplier(dropRateMultiplier));
  rates.regenRate = sim::regenerationFactor(difficulty);
  return rates.sanitizedCopy();
}

// Empties all nine parallel lists together, since leaving one filled would pair its old rows with
// new items. A new bag column has to be added here too. The hotbar is separate and is not touched.
void clearBag(CharacterWorldState& state) {
  state.inventoryItemIds.clear();
  state.inventoryCounts.clear();
  state.inventoryWearSeconds.clear();
  state.inventoryUpgradeLevels.clear();
  state.inventoryMaterialTiers.clear();
  state.inventoryEnhanceLevels.clear();
  state.inventoryAttackElements.clear();
  state.inventoryAppliedShardClassIds.clear();
  state.inventoryCrafted.clear();
}

std::string worldRatesDetailLabel(const sim::WorldRates& rates) {
  // A rate within a billionth of a whole number is shown without decimals, so 2.0 gives "2x".
  // Others get the six decimals of to_string, so 1.5 gives "1.500000x".
  auto times = [](double v) {
    const double whole = std::round(v);
    return (std::fabs(v - whole) < 1e-9 ? std::to_string(static_cast<std::int64_t>(whole)) : std::to_string(v)) + "x";
  };
  return std::string(gameDifficultyLabel(rates.difficulty)) + " difficulty - XP " + times(rates.xpRate) + ", loot " +
         times(rates.dropRate) + ", regen " + times(rates.regenRate);
}

// The largest hit points and mana are not written, because fromJson works them out from level,
// class and skill points. An optional key left out here must be one whose absence fromJson reads
// as the same value.
SheetJson CharacterWorldState::toJson() const {
  Json j = Json::object();
  j["hitPoints"] = hitPoints;
  j["mana"] = mana;
  j["experience"] = experience;
  j["gridX"] = gridX;
  j["gridY"] = gridY;
  j["floorId"] = floorId;
  j["gold"] = gold;
  if (activeInstance) j["activeInstance"] = *activeInstance;
  j["inventoryItemIds"] = inventoryItemIds;
  j["inventoryCounts"] = inventoryCounts;
  j["inventoryWearSeconds"] = inventoryWearSeconds;
  j["inventoryUpgradeLevels"] = inventoryUpgradeLevels;
  j["inventoryMaterialTiers"] = inventoryMaterialTiers;
  j["inventoryEnhanceLevels"] = inventoryEnhanceLevels;
  Json elements = Json::array();
  // A row without an element is written as null, not skipped, so its position still matches the
  // item ids.
  for (const auto& e : inventoryAttackElements) elements.push_back(e ? Json(*e) : Json());
  j["inventoryAttackElements"] = std::move(elements);
  // The list is written whole as soon as one row has shards, empty rows included, and is otherwise
  // left out.
  if (std::any_of(inventoryAppliedShardClassIds.begin(), inventoryAppliedShardClassIds.end(),
                  [](const auto& row) { return !row.empty(); })) {
    j["inventoryAppliedShardClassIds"] = inventoryAppliedShardClassIds;
  }
  Json ids = Json::object();
  // An empty slot is written as null, which keeps it apart from a slot that is not listed.
  for (const auto& [k, v] : equipmentItemIds) ids[k] = v ? Json(*v) : Json();
  j["equipmentItemIds"] = std::move(ids);
  j["equipmentCounts"] = slotMapJson(equipmentCounts);
  j["equipmentWearSeconds"] = slotMapJson(equipmentWearSeconds);
  j["equipmentUpgradeLevels"] = slotMapJson(equipmentUpgradeLevels);
  j["equipmentMaterialTiers"] = slotMapJson(equipmentMaterialTiers);
  j["equipmentEnhanceLevels"] = slotMapJson(equipmentEnhanceLevels);
  j["equipmentAttackElements"] = slotMapJson(equipmentAttackElements);
  if (!equipmentAppliedShardClassIds.empty())
    j["equipmentAppliedShardClassIds"] = slotMapJson(equipmentAppliedShardClassIds);
  if (equipmentSlotSchemaVersion > 0) j["equipmentSlotSchemaVersion"] = equipmentSlotSchemaVersion;
  Json hotbar = Json::array();
  for (const auto& slot : hotbarItemIds) hotbar.push_back(slot ? Json(*slot) : Json());
  j["hotbarItemIds"] = std::move(hotbar);
  if (hotbarHealthPotionItemId) j["hotbarHealthPotionItemId"] = *hotbarHealthPotionItemId;
  if (hotbarManaPotionItemId) j["hotbarManaPotionItemId"] = *hotbarManaPotionItemId;
  j["storyChapter"] = storyChapter;
  j["storyFlags"] = storyFlags;
  j["playTimeSeconds"] = playTimeSeconds;
  if (Json outfitJson = sim::OutfitProgress::toJson(outfits); !outfitJson.empty()) j["outfits"] = std::move(outfitJson);
  if (std::any_of(inventoryCrafted.begin(), inventoryCrafted.end(), [](const auto& c) { return c.has_value(); })) {
    Json rows = Json::array();
    for (const auto& c : inventoryCrafted) rows.push_back(c ? *c : Json());
    j["inventoryCrafted"] = std::move(rows);
  }
  if (!equipmentCrafted.empty()) j["equipmentCrafted"] = slotMapJson(equipmentCrafted);
  if (!forgeCodex.empty()) {
    // Sorting a copy leaves this const object unchanged and makes the output independent of the
    // order in which ids were added.
    auto sorted = forgeCodex;
    std::sort(sorted.begin(), sorted.end());
    j["forgeCodex"] = sorted;
  }
  if (!forgeSkins.empty()) {
    auto sorted = forgeSkins;
    std::sort(sorted.begin(), sorted.end());
    j["forgeSkins"] = sorted;
  }
  // Points go out through the skill tree's own encoder, not as a plain slot map.
  if (!skillPoints.empty()) j["skillPoints"] = sim::SkillTreeRules::encodeJson(allocationOf(skillPoints).points());
  if (soloStash) j["soloStash"] = *soloStash;
  // Passing through the reader and writer gives the stored skills their full current form, even
  // when the sheet holds none yet.
  j["combatSkills"] = sim::ElementProgression::fromJson(&combatSkills).toJson();
  if (!questLog.empty()) j["questLog"] = questLog;
  if (hunterClassId) j["hunterClassId"] = *hunterClassId;
  if (hunterRankId) j["hunterRankId"] = *hunterRankId;
  if (capturedSummonCreatureId) j["capturedSummonCreatureId"] = *capturedSummonCreatureId;
  if (!celebratedSpellUnlockIds.empty()) j["celebratedSpellUnlockIds"] = celebratedSpellUnlockIds;
  j["cityMapRev"] = cityMapRev;
  if (monsterWorld) j["monsterWorld"] = *monsterWorld;
  // Rates and difficulty are written only when they differ from the defaults of 1 and normal,
  // which fromJson puts in for missing keys.
  if (xpMultiplier != 1) j["xpMultiplier"] = xpMultiplier;
  if (dropRateMultiplier != 1) j["dropRateMultiplier"] = dropRateMultiplier;
  if (difficulty != sim::GameDifficulty::normal) j["difficulty"] = std::string(gameDifficultyId(difficulty));
  if (!discoveredTeleportStoneIds.empty()) {
    auto stones = discoveredTeleportStoneIds;
    std::sort(stones.begin(), stones.end());
    j["discoveredTeleportStoneIds"] = stones;
  }
  if (openedMapChests.size() > 0) j["openedMapChests"] = openedMapChests.toJson();
  if (arenaLastMatchAt) j["arenaLastMatchAt"] = timeJson(arenaLastMatchAt);
  if (deathMarker) j["deathMarker"] = *deathMarker;
  if (!activityStartedAtByGiver.empty()) j["activityStartedAtByGiver"] = activityStartedAtByGiver;
  if (!dezoduTaskStartTimes.empty()) j["dezoduTaskStartTimes"] = dezoduTaskStartTimes;
  if (lastPlayerAttackAt) j["lastPlayerAttackAt"] = timeJson(lastPlayerAttackAt);
  if (lastPlayerKillAt) j["lastPlayerKillAt"] = timeJson(lastPlayerKillAt);
  if (!passiveCooldownReadyAt.empty()) j["passiveCooldownReadyAt"] = passiveCooldownReadyAt;
  // Kills count only together with the week they belong to; without a week or with none made,
  // nothing is written.
  if (pvpWeeklyKills.week && pvpWeeklyKills.kills > 0)
    j["pvpWeeklyKills"] = sim::PvpWeeklyKills::toJson(pvpWeeklyKills);
  if (!coopTradeHolds.empty()) j["coopTradeHolds"] = coopTradeHolds;
  if (!coopStoredTrades.empty()) j["coopStoredTrades"] = coopStoredTrades;
  return j;
}

// Reads a sheet of any supported age. The order matters: level and class come before skill points,
// those before hit points, and the coin sweep before the gold. A throw abandons the whole sheet;
// records handled by the helpers above are repaired or dropped instead.
CharacterWorldState CharacterWorldState::fromJson(const SheetJson& sheet) {
  if (!sheet.is_object()) throw SheetFormatError("a sheet is not an object");
  // Gives each field a value before anything is read. What a sheet must not inherit from a new
  // character has to be cleared explicitly, as done here for bag and bar and further down for the
  // teleport stones.
  CharacterWorldState s = fresh();
  // A sheet's bag and bar are its own: one that lists none has none, not a new character's.
  clearBag(s);
  s.hotbarItemIds.clear();

  // Slot schema: a map that already uses slot "1" follows the current numbering.
  std::int64_t schema = intOr(sheet, "equipmentSlotSchemaVersion", 0);
  // Without a stored version, a slot named "1" is taken as proof of the current numbering, even if
  // it holds null.
  if (schema == 0) {
    if (const Json* ids = present(sheet, "equipmentItemIds");
        ids != nullptr && ids->is_object() && ids->contains("1")) {
      schema = 1;
    }
  }
  // Any version of 1 or more is recorded as 1 and anything else as 0; a 0 is then left out by
  // toJson.
  s.equipmentSlotSchemaVersion = schema >= 1 ? 1 : 0;

  // Negative experience becomes 0 before the level is worked out from it.
  s.experience = std::max<std::int64_t>(0, intOr(sheet, "experience", 0));
  const std::int64_t level = sim::characterLevelFromExperience(s.experience);
  const auto classText = textAt(sheet, "hunterClassId");
  const sim::HunterClass hunterClass =
      sim::hunterClassFromId(classText ? std::optional<std::string_view>(*classText) : std::nullopt);
  // The id is written again in its standard spelling. An unknown or missing class leaves it unset,
  // so the character loads without a class.
  if (hunterClass != sim::HunterClass::none) s.hunterClassId = std::string(sim::hunterClassId(hunterClass));
  // This view points into s.hunterClassId, so that text must not change while classId is still in
  // use below.
  const std::optional<std::string_view> classId =
      s.hunterClassId ? std::optional<std::string_view>(*s.hunterClassId) : std::nullopt;

  const Json* rawPoints = present(sheet, "skillPoints");
  const sim::SkillPointMap points =
      sim::SkillTreeRules::sanitize(classId, level, rawPoints ? *rawPoints : Json::object());
  for (const auto& [k, v] : points) s.skillPoints.insert_or_assign(k, v);
  const sim::SkillAllocation allocation = allocationOf(s.skillPoints);
  s.maxHitPoints = sim::CharacterVitals::maxHitPointsFor(level, classId, &allocation);
  s.maxMana = sim::CharacterVitals::maxManaFor(classId, level, &allocation);

  // The stored maximum is used only for the test below and does not become the new one. The stored
  // largest mana is read for its kind alone: a text there throws, a number is ignored.
  const std::int64_t storedMaxHp = intOr(sheet, "maxHitPoints", 150);
  (void)intAt(sheet, "maxMana");
  const std::int64_t hp = intOr(sheet, "hitPoints", 150);
  const std::int64_t mana = intOr(sheet, "mana", 50);
  // A stored maximum of 5000 or more marks current values that are not carried over; the hero
  // starts with full hit points and mana instead.
  if (storedMaxHp >= 5000) {
    s.hitPoints = s.maxHitPoints;
    s.mana = s.maxMana;
  } else {
    // A hero saved at 1 hit point or less returns at full strength. With a maximum of 200, a
    // stored 0 or 1 gives 200, 120 stays 120 and 350 is cut to 200. Mana has no such rule and may
    // stay at 0.
    s.hitPoints = hp <= 1 ? s.maxHitPoints : std::clamp<std::int64_t>(hp, 1, s.maxHitPoints);
    s.mana = std::clamp<std::int64_t>(mana, 0, s.maxMana);
  }

  clearBag(s);
  // The key alone picks the layout, so an inventory of null still means the entry form and gives
  // an empty bag, even if parallel lists are there too.
  if (sheet.contains("inventory")) {
    readEntryBag(sheet, s);
  } else {
    readListBag(sheet, s);
  }

  s.gridX = intOr(sheet, "gridX", 101);
  s.gridY = intOr(sheet, "gridY", 107);
  // The floor number is brought up to date first, because the position step below compares it with
  // the city's floor.
  s.floorId = sim::DungeonFloors::migrateFloorId(intOr(sheet, "floorId", kCityFloorId));
  migrateCityPosition(intOr(sheet, "cityMapRev", 0), s);

  std::int64_t sweptGold = 0;
  // Runs after either bag reader and before the gold is set further down, so the coins leave the
  // bag and enter the purse in the same load.
  sweepBagCurrency(s, sweptGold);

  if (const Json* hotbar = listAt(sheet, "hotbarItemIds")) {
    sim::HotbarSlots slots;
    for (const Json& slot : *hotbar) {
      // Empty slots are kept as such, since the position in the list is the slot on the bar.
      slots.push_back(slot.is_null() ? std::nullopt : std::optional<std::int64_t>(asInt(slot, "hotbarItemIds")));
    }
    s.hotbarItemIds = sim::sweepCurrencyFromHotbar(slots);
  } else {
    // A sheet without a bar gets the default slots, while an empty stored list is taken as the
    // player's own and goes through the sweep above.
    s.hotbarItemIds = sim::HotbarAuthority::defaultSlots();
  }

  // Equipment picks its layout by its own key, independently of the bag, so a sheet may mix the
  // two forms.
  if (sheet.contains("equipment")) {
    readEntryEquipment(sheet, s);
  } else {
    readEquipmentMaps(sheet, s);
  }

  // With 100 stored and 25 swept from the bag the result is 125; a sum past the 64-bit range stops
  // at the limit.
  s.gold = sim::saturatingAdd(intOr(sheet, "gold", 0), sweptGold);
  if (const Json* instance = present(sheet, "activeInstance"); instance != nullptr && instance->is_object()) {
    s.activeInstance = *instance;
  }
  // Both potion keys are checked by the hotbar rules, so a stored id is not taken over unexamined.
  s.hotbarHealthPotionItemId = sim::HotbarAuthority::sanitizeHealthPotionBind(intAt(sheet, "hotbarHealthPotionItemId"));
  s.hotbarManaPotionItemId = sim::HotbarAuthority::sanitizeManaPotionBind(intAt(sheet, "hotbarManaPotionItemId"));

  s.storyChapter = intOr(sheet, "storyChapter", 1);
  // Flags of the wrong kind fail the sheet, unlike the instance above, which is ignored when it is
  // no object.
  if (const Json* flags = objectAt(sheet, "storyFlags")) s.storyFlags = *flags;
  s.playTimeSeconds = std::max<std::int64_t>(0, intOr(sheet, "playTimeSeconds", 0));

  if (const Json* skills = present(sheet, "combatSkills"); skills != nullptr && skills->is_object()) {
    try {
      // An older save's bare skill values and retired names, as the server reads them.
      const Json current = sim::migrateLegacyCombatSkills(*skills);
      s.combatSkills = sim::ElementProgression::fromJson(&current).toJson();
    } catch (const sim::CombatSkillReadError& error) {
      // Unreadable skills fail the character rather than being reset, because a default in their
      // place would overwrite the player's progress at the next save.
      throw SheetFormatError(error.what());
    }
  }
  const auto rankText = textAt(sheet, "hunterRankId");
  // An unknown rank leaves the field unset; a known one is stored in its standard spelling.
  if (const auto rank = sim::hunterRankFromId(rankText ? std::optional<std::string_view>(*rankText) : std::nullopt)) {
    s.hunterRankId = std::string(sim::hunterRankId(*rank));
  }
  s.capturedSummonCreatureId = intAt(sheet, "capturedSummonCreatureId");
  if (const Json* celebrated = listAt(sheet, "celebratedSpellUnlockIds")) {
    for (const Json& id : *celebrated) {
      if (id.is_null()) throw SheetFormatError("sheet \"celebratedSpellUnlockIds\" holds a null");
      s.celebratedSpellUnlockIds.push_back(asInt(id, "celebratedSpellUnlockIds"));
    }
  }
  // Set before the check so that a missing or unsuitable log still has the writer's empty form.
  s.questLog = sim::QuestCatalog::questLogToJson({});
  if (const Json* quests = present(sheet, "questLog"); quests != nullptr && quests->is_object()) {
    s.questLog = questLogFrom(*quests);
  }
  if (const Json* monsters = present(sheet, "monsterWorld"); monsters != nullptr && monsters->is_object()) {
    // The field stays empty when the record cannot be read, and toJson then leaves the key out.
    s.monsterWorld = monsterWorldFrom(*monsters);
  }

  const std::int64_t xp = intOr(sheet, "xpMultiplier", 1);
  const std::int64_t drop = intOr(sheet, "dropRateMultiplier", 1);
  // The same rule as in fresh(): zero or less becomes 1, so a sheet cannot switch off all gains.
  s.xpMultiplier = xp <= 0 ? 1 : xp;
  s.dropRateMultiplier = drop <= 0 ? 1 : drop;
  s.difficulty = sim::GameDifficulty::normal;
  if (const Json* d = present(sheet, "difficulty"); d != nullptr && d->is_string()) {
    // An id that is not known falls back to normal instead of failing the load.
    s.difficulty = gameDifficultyFromId(d->get<std::string>()).value_or(sim::GameDifficulty::normal);
  }

  // Removes the starting stone that fresh() added. A sheet without this list therefore has no
  // stones discovered.
  s.discoveredTeleportStoneIds.clear();
  if (const Json* stones = listAt(sheet, "discoveredTeleportStoneIds")) {
    for (const Json& stone : *stones) s.discoveredTeleportStoneIds.push_back(textForm(stone));
    std::sort(s.discoveredTeleportStoneIds.begin(), s.discoveredTeleportStoneIds.end());
  }
  // A save from before chests were remembered has none opened.
  if (const Json* chests = present(sheet, "openedMapChests"))
    s.openedMapChests = sim::MapChestLedger::fromJson(*chests);
  // These three times are read leniently: a value that does not parse leaves the field empty and
  // the load goes on.
  s.arenaLastMatchAt = timeAt(sheet, "arenaLastMatchAt");
  s.lastPlayerAttackAt = timeAt(sheet, "lastPlayerAttackAt");
  s.lastPlayerKillAt = timeAt(sheet, "lastPlayerKillAt");
  if (const Json* marker = present(sheet, "deathMarker"); marker != nullptr) s.deathMarker = deathMarkerFrom(*marker);
  // Takes the whole sheet because the starts may come from two different keys.
  s.activityStartedAtByGiver = activityStartsFrom(sheet);
  if (const Json* tasks = present(sheet, "dezoduTaskStartTimes")) s.dezoduTaskStartTimes = taskStartsFrom(*tasks);
  if (const Json* cooldowns = present(sheet, "passiveCooldownReadyAt")) {
    s.passiveCooldownReadyAt = passiveCooldownsFrom(*cooldowns);
  }
  if (const Json* kills = present(sheet, "pvpWeeklyKills")) s.pvpWeeklyKills = sim::PvpWeeklyKills::fromJson(*kills);
  if (const Json* outfits = present(sheet, "outfits")) {
    try {
      s.outfits = sim::OutfitProgress::fromJson(*outfits);
    } catch (const std::invalid_argument& error) {
      // The outfit reader's error is turned into the sheet's own type and fails the load, so
      // outfit progress is not silently lost.
      throw SheetFormatError(error.what());
    }
  }
  if (const Json* codex = present(sheet, "forgeCodex"); codex != nullptr && codex->is_array()) {
    for (const Json& id : *codex) {
      if (!id.is_number()) continue;
      const std::int64_t v = asInt(id, "forgeCodex");
      // Ids of zero or less and retired items are left out, so they disappear from the save when
      // it is next written.
      if (v > 0 && !sim::isRetiredItemId(v)) s.forgeCodex.push_back(v);
    }
  }
  if (const Json* skins = present(sheet, "forgeSkins"); skins != nullptr) {
    // The set removes duplicates and sorts, so the skins arrive in the order that toJson writes.
    const std::set<std::int64_t> keys = sim::ForgeSkins::sanitize(*skins);
    s.forgeSkins.assign(keys.begin(), keys.end());
  }
  if (const Json* stash = present(sheet, "soloStash"); stash != nullptr && stash->is_object()) {
    s.soloStash = soloStashFrom(*stash);
  }
  // Saves from before co-op trades were held have neither list.
  if (const Json* holds = present(sheet, "coopTradeHolds"); holds != nullptr && holds->is_array()) {
    for (const Json& hold : *holds) {
      // A hold is kept as stored but needs a text id; one without it is skipped, and the others
      // still load.
      if (hold.is_object() && hold.contains("id") && hold["id"].is_string()) s.coopTradeHolds.push_back(hold);
    }
  }
  if (const Json* stored = present(sheet, "coopStoredTrades"); stored != nullptr && stored->is_array()) {
    for (const Json& id : *stored) {
      if (id.is_string()) s.coopStoredTrades.push_back(id.get<std::string>());
    }
  }
  return s;
}

}  // namespace quill::client
