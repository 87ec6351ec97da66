/*
 * Converts an actor's bag and gear to and from a JSON sheet. Writing stores the items twice: as
 * full rows, and as older per-field lists for the bag and per-field maps for the gear. Reading
 * prefers the rows and rebuilds them from the older fields only when the row key is absent; both
 * routes then pass through the same row reader. The bag's lists are matched by index and the
 * gear's maps by slot, so index order matters throughout the bag code. A last step gives bag and
 * gear items their instance ids together.
 */
#include "sim/world/headless_inventory_sync.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "sim/items/inventory_grant.h"
#include "sim/world/headless_actor.h"
#include "sim/world/record_json.h"

namespace quill::sim {

using record_json::Json;

namespace {

// The whole key must be a decimal number that fits. "7" gives 7, while "7a", "+7", an empty key or
// an overflowing one gives nothing.
std::optional<std::int64_t> slotOfKey(const std::string& key) {
  std::int64_t slot = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), slot);
  if (key.empty() || ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return slot;
}

// A missing field yields null, which at() accepts and reads as having no values. A field of the
// wrong shape goes to record_json::fail instead of being taken as missing.
const Json* legacyObject(const Json& sheet, std::string_view key) {
  const Json* v = record_json::present(sheet, key);
  if (v == nullptr) return nullptr;
  if (!v->is_object()) record_json::fail(key, "an object keyed by slot");
  return v;
}

const Json* legacyList(const Json& sheet, std::string_view key) {
  const Json* v = record_json::present(sheet, key);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) record_json::fail(key, "a list");
  return v;
}

// A legacy value turned into text: a stored element name, or the text of a number.
std::string asText(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// Zero is a valid wear time and is kept; a negative number or another type counts as no wear time.
std::optional<double> wearOf(const Json& v) {
  if (v.is_number() && v.get<double>() >= 0) return v.get<double>();
  return std::nullopt;
}

// Elements that are not numbers are dropped and the rest close up: [8511, "x", 8512] becomes
// [8511, 8512].
Json numericElements(const Json& list) {
  Json out = Json::array();
  for (const Json& e : list) {
    if (e.is_number()) out.push_back(record_json::numberToInt(e));
  }
  return out;
}

// A missing list, an index past its end and a JSON null all read as no value, so lists shorter
// than the id list fall back to defaults.
const Json* at(const Json* list, std::size_t i) {
  if (list == nullptr || i >= list->size()) return nullptr;
  const Json& v = (*list)[i];
  return v.is_null() ? nullptr : &v;
}

const Json* at(const Json* object, const std::string& key) {
  if (object == nullptr) return nullptr;
  const auto it = object->find(key);
  return it == object->end() || it->is_null() ? nullptr : &*it;
}

// Joins the parallel lists into rows, with the id list deciding how many there are. Each id gives
// exactly one row, so row i still matches place i of the element list that
// inventoryEntriesFromSheet consults afterwards.
Json legacyInventoryRows(const Json& sheet) {
  Json rows = Json::array();
  const Json* ids = record_json::present(sheet, "inventoryItemIds");
  if (ids == nullptr || !ids->is_array()) return rows;
  const Json* counts = legacyList(sheet, "inventoryCounts");
  const Json* enhance = legacyList(sheet, "inventoryEnhanceLevels");
  const Json* tiers = legacyList(sheet, "inventoryMaterialTiers");
  const Json* wear = legacyList(sheet, "inventoryWearSeconds");
  const Json* elements = legacyList(sheet, "inventoryAttackElements");
  const Json* shards = legacyList(sheet, "inventoryAppliedShardClassIds");
  for (std::size_t i = 0; i < ids->size(); ++i) {
    const Json& id = (*ids)[i];
    if (!id.is_number()) record_json::fail("inventoryItemIds", "a list of numbers");
    Json row = Json::object();
    row["itemClassId"] = id;
    // Ids [500, 501] with counts [3] give counts of 3 and 1.
    row["count"] = at(counts, i) != nullptr ? *at(counts, i) : Json(1);
    row["enhanceLevel"] = at(enhance, i) != nullptr ? *at(enhance, i) : Json(0);
    row["materialTier"] = at(tiers, i) != nullptr ? *at(tiers, i) : Json(0);
    if (const Json* w = at(wear, i); w != nullptr && wearOf(*w)) row["wearRemainingSeconds"] = *w;
    if (const Json* e = at(elements, i)) row["attackElement"] = *e;
    if (const Json* s = at(shards, i); s != nullptr && s->is_array()) row["appliedShardClassIds"] = numericElements(*s);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Joins the per-field maps by slot key. Because slots are matched by name and not by position,
// leaving one out does not shift the others. Nothing is returned when no slot holds an item.
std::optional<Json> legacyEquipmentMap(const Json& sheet) {
  const Json* ids = record_json::present(sheet, "equipmentItemIds");
  if (ids == nullptr || !ids->is_object() || ids->empty()) return std::nullopt;
  const Json* counts = legacyObject(sheet, "equipmentCounts");
  const Json* enhance = legacyObject(sheet, "equipmentEnhanceLevels");
  const Json* tiers = legacyObject(sheet, "equipmentMaterialTiers");
  const Json* wear = legacyObject(sheet, "equipmentWearSeconds");
  const Json* elements = legacyObject(sheet, "equipmentAttackElements");
  const Json* shards = legacyObject(sheet, "equipmentAppliedShardClassIds");
  Json map = Json::object();
  for (const auto& [slot, cls] : ids->items()) {
    // A null id marks a slot with no item, so no row is made for it.
    if (cls.is_null()) continue;
    Json row = Json::object();
    row["itemClassId"] = cls;
    row["count"] = at(counts, slot) != nullptr ? *at(counts, slot) : Json(1);
    row["enhanceLevel"] = at(enhance, slot) != nullptr ? *at(enhance, slot) : Json(0);
    row["materialTier"] = at(tiers, slot) != nullptr ? *at(tiers, slot) : Json(0);
    if (const Json* w = at(wear, slot); w != nullptr && wearOf(*w)) row["wearRemainingSeconds"] = *w;
    if (const Json* e = at(elements, slot)) row["attackElement"] = asText(*e);
    if (const Json* s = at(shards, slot); s != nullptr && s->is_array() && !s->empty()) {
      row["appliedShardClassIds"] = numericElements(*s);
    }
    map[slot] = std::move(row);
  }
  if (map.empty()) return std::nullopt;
  return map;
}

}  // namespace

// JSON object keys are text, so slot 3 is written under "3"; slotOfKey turns it back on reading.
Json equipmentToSheet(const GearMap& gear) {
  Json out = Json::object();
  for (const auto& [slot, e] : gear) out[std::to_string(slot)] = inventoryEntryToSheet(e);
  return out;
}

Json snapshotActorInventoryPayload(const HeadlessActor& actor) {
  Json out = Json::object();
  out["inventory"] = inventoryToSheet(actor.inventory);
  out["equipment"] = equipmentToSheet(actor.equipment);
  return out;
}

// The entries must not be the actor's own bag, since a vector may not be assigned from a range of
// itself.
void replaceActorInventory(HeadlessActor& actor, const std::vector<HeadlessInventoryEntry>& entries) {
  actor.inventory.assign(entries.begin(), entries.end());
}

// Each list gets one element per item, with an empty optional where the item has no attack
// element, so index i describes the same item in all of them.
InventoryLegacyFields inventoryLegacyFields(const std::vector<HeadlessInventoryEntry>& entries) {
  InventoryLegacyFields f;
  for (const HeadlessInventoryEntry& e : entries) {
    f.itemIds.push_back(e.itemClassId);
    f.counts.push_back(e.count);
    f.enhanceLevels.push_back(e.enhanceLevel);
    f.materialTiers.push_back(e.materialTier);
    f.attackElements.push_back(e.attackElement);
    f.appliedShardClassIds.push_back(e.appliedShardClassIds);
  }
  return f;
}

// Here the slot key ties the values together, so an absent element or an empty shard list can
// simply be left out.
EquipmentLegacyFields equipmentLegacyFields(const GearMap& gear) {
  EquipmentLegacyFields f;
  for (const auto& [slot, e] : gear) {
    const std::string key = std::to_string(slot);
    f.itemIds[key] = e.itemClassId;
    f.counts[key] = e.count;
    f.enhanceLevels[key] = e.enhanceLevel;
    f.materialTiers[key] = e.materialTier;
    if (e.attackElement) f.attackElements[key] = *e.attackElement;
    if (!e.appliedShardClassIds.empty()) f.appliedShardClassIds[key] = e.appliedShardClassIds;
  }
  return f;
}

// Sets the row form and the per-field form from the same items, so the two agree. Other keys of
// the sheet are left alone.
void writeInventoryToSheet(Json& sheet, const std::vector<HeadlessInventoryEntry>& bag, const GearMap& gear) {
  sheet["inventory"] = inventoryToSheet(bag);
  sheet["equipment"] = equipmentToSheet(gear);
  const InventoryLegacyFields b = inventoryLegacyFields(bag);
  sheet["inventoryItemIds"] = b.itemIds;
  sheet["inventoryCounts"] = b.counts;
  sheet["inventoryEnhanceLevels"] = b.enhanceLevels;
  sheet["inventoryMaterialTiers"] = b.materialTiers;
  Json elements = Json::array();
  // An item without an element writes a JSON null to hold its place; skipping it would shift the
  // later elements onto the wrong items.
  for (const auto& e : b.attackElements) elements.push_back(e ? record_json::text(*e) : Json());
  sheet["inventoryAttackElements"] = std::move(elements);
  sheet["inventoryAppliedShardClassIds"] = b.appliedShardClassIds;
  const EquipmentLegacyFields g = equipmentLegacyFields(gear);
  sheet["equipmentItemIds"] = g.itemIds;
  sheet["equipmentCounts"] = g.counts;
  sheet["equipmentEnhanceLevels"] = g.enhanceLevels;
  sheet["equipmentMaterialTiers"] = g.materialTiers;
  Json gearElements = Json::object();
  for (const auto& [k, v] : g.attackElements) gearElements[k] = record_json::text(v);
  sheet["equipmentAttackElements"] = std::move(gearElements);
  sheet["equipmentAppliedShardClassIds"] = g.appliedShardClassIds;
}

std::vector<HeadlessInventoryEntry> inventoryEntriesFromSheet(const Json& rows, const Json& legacySheet) {
  std::vector<HeadlessInventoryEntry> entries;
  if (!rows.is_array()) return entries;
  const Json* legacyElements = legacyList(legacySheet, "inventoryAttackElements");
  // The index follows the stored rows, not the entries kept. If row 1 is unreadable, row 2 still
  // looks up element 2 although it becomes the second entry.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto e = inventoryEntryFromSheetRow(rows[i], SheetRowKind::bag);
    if (!e) continue;
    // The row's own element wins; the older list only fills a gap.
    if (!e->attackElement) {
      if (const Json* v = at(legacyElements, i)) {
        if (!v->is_string()) record_json::fail("inventoryAttackElements", "a list of texts");
        e->attackElement = v->get<std::string>();
      }
    }
    entries.push_back(std::move(*e));
  }
  return entries;
}

GearMap equipmentEntriesFromSheet(const Json& slots, const Json& legacySheet) {
  GearMap gear;
  if (!slots.is_object() || slots.empty()) return gear;
  const Json* legacyElements = legacyObject(legacySheet, "equipmentAttackElements");
  const Json* legacyWear = legacyObject(legacySheet, "equipmentWearSeconds");
  for (const auto& [key, row] : slots.items()) {
    const std::optional<std::int64_t> slot = slotOfKey(key);
    // A key that is no slot number, or a value that is no object, costs that one slot and not the
    // whole gear.
    if (!slot || !row.is_object()) continue;
    auto e = inventoryEntryFromSheetRow(row, SheetRowKind::gear);
    if (!e) continue;
    if (!e->attackElement) {
      if (const Json* v = at(legacyElements, key)) e->attackElement = asText(*v);
    }
    // The older wear map is used only when the row has no wear field at all. A row whose stored
    // wear was present but gave no value does not fall back.
    if (!e->wearRemainingSeconds && record_json::present(row, "wearRemainingSeconds") == nullptr) {
      if (const Json* v = at(legacyWear, key)) e->wearRemainingSeconds = wearOf(*v);
    }
    // Keys such as "7" and "07" name the same slot, and the one read later replaces the other.
    gear.insert_or_assign(*slot, std::move(*e));
  }
  return gear;
}

std::vector<HeadlessInventoryEntry> inventoryFromSheet(const Json& sheet) {
  // The key's presence decides, not its content: an empty "inventory" list means an empty bag and
  // does not bring back the older fields. The contains test also has to come first, because
  // reading a missing key from a const sheet is not allowed.
  if (sheet.is_object() && sheet.contains("inventory")) return inventoryEntriesFromSheet(sheet["inventory"], sheet);
  return inventoryEntriesFromSheet(legacyInventoryRows(sheet), sheet);
}

GearMap equipmentFromSheet(const Json& sheet) {
  if (sheet.is_object() && sheet.contains("equipment")) return equipmentEntriesFromSheet(sheet["equipment"], sheet);
  const std::optional<Json> legacy = legacyEquipmentMap(sheet);
  if (!legacy) return {};
  return equipmentEntriesFromSheet(*legacy, sheet);
}

// Bag and gear are copied into one list so that the ids are filled in over all the items at once.
// When nothing was filled in, it returns false and leaves both untouched.
bool backfillActorItemInstanceIds(std::vector<HeadlessInventoryEntry>& bag, GearMap& gear) {
  std::vector<HeadlessInventoryEntry> items = bag;
  items.reserve(bag.size() + gear.size());
  for (const auto& [slot, entry] : gear) items.push_back(entry);
  if (!backfillItemInstanceIds(items)) return false;
  std::size_t i = 0;
  // Ids go back in the order the items were gathered, bag first and then gear. With two bag items
  // and one worn item, places 0 and 1 return to the bag and place 2 to the gear.
  for (HeadlessInventoryEntry& e : bag) e.itemInstanceId = items[i++].itemInstanceId;
  for (auto& [slot, entry] : gear) entry.itemInstanceId = items[i++].itemInstanceId;
  return true;
}

}  // namespace quill::sim
