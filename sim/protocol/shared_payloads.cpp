/*
 * Converts item rows, crafted parts, ground loot and small values between memory, JSON trees and
 * wire text. Item rows and equipment can be read in two ways that must give the same result: the
 * fromJson functions walk a parsed tree, the fromWire ones walk the text and use a tree for less
 * common values. Writing them likewise has a tree form and a text form with the same keys and
 * conditions. A key added to an item row therefore belongs in toJson, writeText, fromJson and
 * fromWire alike. IsoWeek::idFor stands apart and names the week of an instant.
 */
#include "sim/protocol/shared_payloads.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/items/item_retirement.h"
#include "sim/protocol/wire_read.h"
#include "sim/protocol/wire_schema.h"
#include "sim/protocol/wire_value.h"
#include "sim/protocol/wire_write.h"

namespace quill::sim {

using wire::Json;

namespace wire {

// Elements that are not numbers are dropped, so positions can shift: [5, null, 7] reads as 5 and
// 7. A value that is no array reads as an empty list.
std::vector<std::int64_t> intList(const Json& value) {
  std::vector<std::int64_t> out;
  if (!value.is_array()) return out;
  checkListLength(value, "list");
  for (const auto& e : value) {
    if (e.is_number()) out.push_back(numberToInt(e));
  }
  return out;
}

// The text counterpart of intList, with the same outcome for a non-array and for elements that are
// not numbers; here a skipped value is still handed to check().
std::vector<std::int64_t> intListFromWire(WireValue value) {
  std::vector<std::int64_t> out;
  if (value.kind() != WireKind::Array) {
    value.check();
    return out;
  }
  value.forEachElement([&](WireValue e) {
    if (e.kind() != WireKind::Number) {
      e.check();
      return;
    }
    const auto i = e.exactInt();
    out.push_back(i ? *i : numberToInt(e.tree()));
  });
  return out;
}

// Reads the object into d and separate optionals, then settles at the end whether there is an item
// at all: without a non-empty name the result is nullopt, whatever else was read. The callback
// returns true for a key it knows, even when the value is of the wrong kind and skipped, and false
// for one it does not.
std::optional<CraftedItemData> craftedItemFromWire(WireValue v) {
  if (v.kind() != WireKind::Object) {
    v.check();
    return std::nullopt;
  }
  CraftedItemData d;
  bool named = false;
  // Held apart until the loop ends, because the range rules are applied to the raw numbers; a
  // value outside them leaves the member of d at its default.
  std::optional<double> look, roll, skin;
  v.withObject([&](WireObject& obj) {
    TakenKeys taken;
    obj.forEachKnownField([&](std::string_view key, WireValue f) {
      const WireKind k = f.kind();
      if (sameWireKey(key, "name")) {
        taken.take(0);
        if (k != WireKind::String) {
          f.check();
          return true;
        }
        d.name.assign(f.string());
        named = !d.name.empty();
      } else if (sameWireKey(key, "passives")) {
        taken.take(1);
        if (k != WireKind::Array) {
          f.check();
          return true;
        }
        f.forEachElement([&](WireValue e) {
          if (e.kind() != WireKind::Number) {
            e.check();
            return;
          }
          const double n = e.number();
          // Written as a negation so that NaN is refused too. The id is tested once more after the
          // conversion, since a fraction such as 0.5 passes here without being a whole positive
          // id.
          if (!(n > 0)) return;
          const std::int64_t id = saturatingInt(n);
          if (id > 0 && !isRetiredItemId(id)) d.passives.push_back(id);
        });
      } else if (sameWireKey(key, "look") || sameWireKey(key, "roll") || sameWireKey(key, "skin")) {
        taken.take(sameWireKey(key, "look") ? 2 : sameWireKey(key, "roll") ? 3 : 4);
        if (k != WireKind::Number) {
          f.check();
          return true;
        }
        (sameWireKey(key, "look") ? look : sameWireKey(key, "roll") ? roll : skin) = f.number();
      } else {
        f.check();
        return false;
      }
      return true;
    });
  });
  if (!named) return std::nullopt;
  if (look && *look > 0) d.look = saturatingInt(*look);
  // A roll of 79 or 121 is ignored and not clamped to the range; the same goes for a skin of 0 or
  // 5.
  if (roll && *roll >= 80 && *roll <= 120) d.roll = saturatingInt(*roll);
  if (skin && *skin >= 1 && *skin <= 4) d.skin = saturatingInt(*skin);
  return d;
}

std::optional<std::int64_t> nullableIntFromJson(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const std::int64_t v = numberToInt(value);
  return v > 0 ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::string boundedWireString(const Json& value, std::size_t maxUnits) {
  if (!value.is_string()) return {};
  const auto& s = value.get_ref<const std::string&>();
  // With a limit of 16, ten two-byte letters take 20 bytes and miss this shortcut, yet count only
  // 10 units; truncateUtf16 measures those. Text that is not valid UTF-8 goes there too, however
  // short.
  if (s.size() <= maxUnits && isValidUtf8(s)) return s;  // bytes >= units, so it already fits
  return truncateUtf16(s, maxUnits);
}

std::vector<Json> boundedWireList(const Json& value) {
  std::vector<Json> out;
  if (!value.is_array()) return out;
  const std::size_t n = std::min(value.size(), kMaxBoundedWireListLength);
  out.assign(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

std::optional<std::int64_t> colorRgbFromJson(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  // Whole floats are accepted, so 255.0 reads as 255 while 255.5 is absent. The range is tested
  // before the cast, because casting a double that does not fit the integer type is undefined.
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!(d >= 0 && d <= 16777215.0) || d != std::floor(d)) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  const std::int64_t v = numberToInt(value);
  if (v < 0 || v > 0xFFFFFF) return std::nullopt;
  return v;
}

// An array under "inventoryIndices" wins even when empty; the single key counts only if the list
// is missing or is no array. A single index 4 becomes the list {4}.
std::vector<std::int64_t> inventoryIndicesFromJson(const Json& message) {
  if (const auto it = message.find("inventoryIndices"); it != message.end() && it->is_array()) {
    return intList(*it);
  }
  if (const Json* single = presentValue(message, "inventoryIndex")) {
    return {readInt(*single, "inventoryIndex")};
  }
  return {};
}

Json equipmentSnapshotsToJson(const EquipmentSnapshots& map) {
  Json o = Json::object();
  for (const auto& [slot, row] : map) o[std::to_string(slot)] = InventoryEntrySnapshot::toJson(row);
  return o;
}

EquipmentSnapshots equipmentSnapshotsFromJson(const Json& value) {
  EquipmentSnapshots out;
  if (!value.is_object()) return out;
  checkListLength(value, "equipment");
  // Rows under a key that is no integer, or that are no objects, are skipped without an error.
  // Keys are compared as numbers, so "2" and "02" name one slot and the row met later stays.
  for (const auto& [key, row] : value.items()) {
    const auto slot = parseIntegerKey(key);
    if (!slot || !row.is_object()) continue;
    out.insert_or_assign(*slot, InventoryEntrySnapshot::fromJson(row));
  }
  return out;
}

void writeEquipmentSnapshotsText(const EquipmentSnapshots& map, WireWriter& w) {
  w.beginObject();
  for (const auto& [slot, row] : map) {
    w.key(std::to_string(slot));
    InventoryEntrySnapshot::writeText(row, w);
  }
  w.endObject();
}

EquipmentSnapshots equipmentSnapshotsFromWire(WireObject& value) {
  EquipmentSnapshots out;
  value.forEachField([&](std::string_view key, WireValue row) {
    const auto slot = parseIntegerKey(key);
    if (!slot || row.kind() != WireKind::Object) {
      row.check();
      return;
    }
    row.withObject([&](WireObject& o) { out.insert_or_assign(*slot, InventoryEntrySnapshot::fromWire(o)); });
  });
  return out;
}

// Accepts an optional minus and decimal digits, nothing else: no plus sign, blanks or fraction. 20
// characters suffice for a sign and the 19 digits of the largest 64-bit value.
std::optional<std::int64_t> parseIntegerKey(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
    if (text.size() == 1) return std::nullopt;
  }
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    // Overflow gives nullopt and no wrapped number. The magnitude is built as a positive value, so
    // the negation at the end cannot overflow.
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) return std::nullopt;
  }
  return negative ? -v : v;
}

namespace {

// Like the two helpers after it, leaves out untouched when presentValue finds nothing, so the
// default set by the record stays.
void readOptionalString(const Json& obj, const char* key, std::optional<std::string>& out) {
  if (const Json* v = presentValue(obj, key)) out = readString(*v, key);
}
void readIntKey(const Json& obj, const char* key, std::int64_t& out) {
  if (const Json* v = presentValue(obj, key)) out = readInt(*v, key);
}
void readOptionalDouble(const Json& obj, const char* key, std::optional<double>& out) {
  if (const Json* v = presentValue(obj, key)) out = readDouble(*v, key);
}
std::optional<CraftedItemData> readCraft(const Json& obj) {
  const auto it = obj.find("craft");
  return it == obj.end() ? std::nullopt : CraftedItemData::fromJson(*it);
}

}  // namespace

Json groundLootSpawnedToJson(const GroundLootSpawnedEvent& p) {
  Json o = Json::object();
  o["lootKey"] = writeString(p.lootKey);
  o["floorId"] = p.floorId;
  o["tileX"] = p.tileX;
  o["tileY"] = p.tileY;
  o["itemClassId"] = p.itemClassId;
  o["gold"] = p.gold;
  o["currencyAmount"] = p.currencyAmount;
  o["count"] = p.count;
  o["isCurrency"] = p.isCurrency;
  if (p.attackElement) o["attackElement"] = writeString(*p.attackElement);
  // 0 is left out here, though InventoryEntrySnapshot::toJson writes both levels unconditionally;
  // a missing level leaves the reader with the member's default.
  if (p.enhanceLevel > 0) o["enhanceLevel"] = p.enhanceLevel;
  if (p.materialTier > 0) o["materialTier"] = p.materialTier;
  if (p.boundPlayerName) o["boundPlayerName"] = writeString(*p.boundPlayerName);
  if (p.reservedFor) o["reservedFor"] = writeString(*p.reservedFor);
  if (p.craft) o["craft"] = CraftedItemData::toJson(*p.craft);
  if (p.itemInstanceId) o["itemInstanceId"] = writeString(*p.itemInstanceId);
  if (p.wearRemainingSeconds) o["wearRemainingSeconds"] = *p.wearRemainingSeconds;
  if (!p.appliedShardClassIds.empty()) o["appliedShardClassIds"] = p.appliedShardClassIds;
  return o;
}

GroundLootSpawnedEvent groundLootSpawnedFromJson(const Json& obj) {
  GroundLootSpawnedEvent p;
  if (const Json* v = presentValue(obj, "lootKey")) p.lootKey = readString(*v, "lootKey");
  readIntKey(obj, "floorId", p.floorId);
  readIntKey(obj, "tileX", p.tileX);
  readIntKey(obj, "tileY", p.tileY);
  readIntKey(obj, "itemClassId", p.itemClassId);
  readIntKey(obj, "gold", p.gold);
  readIntKey(obj, "currencyAmount", p.currencyAmount);
  readIntKey(obj, "count", p.count);
  // A value that is not a boolean, 1 or "true" for instance, reads as false and raises no error.
  if (const auto it = obj.find("isCurrency"); it != obj.end()) p.isCurrency = it->is_boolean() && it->get<bool>();
  readOptionalString(obj, "attackElement", p.attackElement);
  readIntKey(obj, "enhanceLevel", p.enhanceLevel);
  readIntKey(obj, "materialTier", p.materialTier);
  readOptionalString(obj, "boundPlayerName", p.boundPlayerName);
  readOptionalString(obj, "reservedFor", p.reservedFor);
  readOptionalString(obj, "itemInstanceId", p.itemInstanceId);
  p.craft = readCraft(obj);
  readOptionalDouble(obj, "wearRemainingSeconds", p.wearRemainingSeconds);
  if (const auto it = obj.find("appliedShardClassIds"); it != obj.end()) p.appliedShardClassIds = intList(*it);
  return p;
}

Json forgeCraftChoiceToJson(const ForgeCraftChoice& c) {
  Json o = Json::object();
  o["classKey"] = writeString(c.classKey);
  o["templateClassId"] = c.templateClassId;
  o["name"] = writeString(c.name);
  if (c.lookClassId > 0) o["lookClassId"] = c.lookClassId;
  return o;
}

// Both texts are cut to their limits here, and one that is no string reads as empty; the numbers
// go through readIntKey and keep their defaults when missing.
std::optional<ForgeCraftChoice> forgeCraftChoiceFromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  ForgeCraftChoice c;
  if (const auto it = value.find("classKey"); it != value.end())
    c.classKey = boundedWireString(*it, kMaxCraftClassKeyUnits);
  readIntKey(value, "templateClassId", c.templateClassId);
  if (const auto it = value.find("name"); it != value.end()) c.name = boundedWireString(*it, kMaxPlayerItemNameUnits);
  readIntKey(value, "lookClassId", c.lookClassId);
  return c;
}

}  // namespace wire

Json InventoryEntrySnapshot::toJson(const InventoryEntrySnapshot& r) {
  Json o = Json::object();
  if (r.itemInstanceId) o["itemInstanceId"] = wire::writeString(*r.itemInstanceId);
  o["itemClassId"] = r.itemClassId;
  o["count"] = r.count;
  o["enhanceLevel"] = r.enhanceLevel;
  o["materialTier"] = r.materialTier;
  if (r.wearRemainingSeconds) o["wearRemainingSeconds"] = *r.wearRemainingSeconds;
  if (r.attackElement) o["attackElement"] = wire::writeString(*r.attackElement);
  if (!r.appliedShardClassIds.empty()) o["appliedShardClassIds"] = r.appliedShardClassIds;
  // An empty name is left out like an unset one, so it comes back as unset after a round trip.
  if (r.boundPlayerName && !r.boundPlayerName->empty()) o["boundPlayerName"] = wire::writeString(*r.boundPlayerName);
  if (r.craft) o["craft"] = CraftedItemData::toJson(*r.craft);
  return o;
}

InventoryEntrySnapshot InventoryEntrySnapshot::fromJson(const Json& obj) {
  InventoryEntrySnapshot r;
  if (!obj.is_object()) return r;
  if (const auto it = obj.find("appliedShardClassIds"); it != obj.end()) r.appliedShardClassIds = wire::intList(*it);
  wire::readOptionalString(obj, "itemInstanceId", r.itemInstanceId);
  wire::readIntKey(obj, "itemClassId", r.itemClassId);
  wire::readIntKey(obj, "count", r.count);
  wire::readIntKey(obj, "enhanceLevel", r.enhanceLevel);
  wire::readIntKey(obj, "materialTier", r.materialTier);
  wire::readOptionalDouble(obj, "wearRemainingSeconds", r.wearRemainingSeconds);
  wire::readOptionalString(obj, "attackElement", r.attackElement);
  wire::readOptionalString(obj, "boundPlayerName", r.boundPlayerName);
  r.craft = wire::readCraft(obj);
  return r;
}

void InventoryEntrySnapshot::writeText(const InventoryEntrySnapshot& r, wire::WireWriter& w) {
  w.beginObject();
  if (r.itemInstanceId) {
    w.plainKey("itemInstanceId");
    w.string(*r.itemInstanceId);
  }
  w.plainKey("itemClassId");
  w.integer(r.itemClassId);
  w.plainKey("count");
  w.integer(r.count);
  w.plainKey("enhanceLevel");
  w.integer(r.enhanceLevel);
  w.plainKey("materialTier");
  w.integer(r.materialTier);
  if (r.wearRemainingSeconds) {
    w.plainKey("wearRemainingSeconds");
    w.number(*r.wearRemainingSeconds);
  }
  if (r.attackElement) {
    w.plainKey("attackElement");
    w.string(*r.attackElement);
  }
  if (!r.appliedShardClassIds.empty()) {
    w.plainKey("appliedShardClassIds");
    w.beginArray();
    for (const auto id : r.appliedShardClassIds) {
      w.element();
      w.integer(id);
    }
    w.endArray();
  }
  if (r.boundPlayerName && !r.boundPlayerName->empty()) {
    w.plainKey("boundPlayerName");
    w.string(*r.boundPlayerName);
  }
  if (r.craft) {
    w.plainKey("craft");
    w.beginObject();
    w.plainKey("name");
    w.string(r.craft->name);
    if (!r.craft->passives.empty()) {
      w.plainKey("passives");
      w.beginArray();
      for (const auto id : r.craft->passives) {
        w.element();
        w.integer(id);
      }
      w.endArray();
    }
    // Only values above 0 are written, so a craft with look 3 and the other two at 0 yields just
    // the key "look" from this table.
    const std::pair<const char*, std::int64_t> numbers[] = {
        {"look", r.craft->look}, {"roll", r.craft->roll}, {"skin", r.craft->skin}};
    for (const auto& [key, value] : numbers) {
      if (value <= 0) continue;
      w.key(key);
      w.integer(value);
    }
    w.endObject();
  }
  w.endObject();
}

// Any kind the fast path does not take goes through the tree reader, which
// gives the same value or the same type error.
void wire::readTextFrom(wire::WireValue v, std::string_view key, std::optional<std::string>& out) {
  // A text, as most are, is read before the kind is asked.
  if (std::string_view s; v.stringIf(s)) {
    out.emplace(s);
    return;
  }
  // Reached when stringIf did not take the value. Null leaves out as it was; a number or another
  // wrong kind goes to readString as a tree.
  const auto kind = v.kind();
  if (kind == wire::WireKind::String) {
    out = std::string(v.string());
  } else if (kind != wire::WireKind::Null) {
    out = wire::readString(v.tree(), key);
  } else {
    v.check();
  }
}
void wire::readIntFrom(wire::WireValue v, std::string_view key, std::int64_t& out) {
  // An exact integer, as most are, is read before the kind is asked.
  if (const auto i = v.exactInt()) {
    out = *i;
    return;
  }
  const Json j = v.tree();
  if (!j.is_null()) out = wire::readInt(j, key);
}

// Fields are stored as they come in the text, and missing ones keep their defaults. Each known key
// claims a number of its own in taken; a new key needs the next free one, 10, and not one that
// another key already uses.
InventoryEntrySnapshot InventoryEntrySnapshot::fromWire(wire::WireObject& obj) {
  InventoryEntrySnapshot r;
  wire::TakenKeys taken;
  obj.forEachKnownField([&](std::string_view key, wire::WireValue v) {
    if (wire::sameWireKey(key, "itemInstanceId")) {
      taken.take(0);
      wire::readTextFrom(v, key, r.itemInstanceId);
    } else if (wire::sameWireKey(key, "itemClassId")) {
      taken.take(1);
      wire::readIntFrom(v, key, r.itemClassId);
    } else if (wire::sameWireKey(key, "count")) {
      taken.take(2);
      wire::readIntFrom(v, key, r.count);
    } else if (wire::sameWireKey(key, "enhanceLevel")) {
      taken.take(3);
      wire::readIntFrom(v, key, r.enhanceLevel);
    } else if (wire::sameWireKey(key, "materialTier")) {
      taken.take(4);
      wire::readIntFrom(v, key, r.materialTier);
    } else if (wire::sameWireKey(key, "wearRemainingSeconds")) {
      taken.take(5);
      if (v.kind() == wire::WireKind::Number) {
        r.wearRemainingSeconds = v.number();
      } else if (const Json j = v.tree(); !j.is_null()) {
        r.wearRemainingSeconds = wire::readDouble(j, key);
      }
    } else if (wire::sameWireKey(key, "attackElement")) {
      taken.take(6);
      wire::readTextFrom(v, key, r.attackElement);
    } else if (wire::sameWireKey(key, "boundPlayerName")) {
      taken.take(7);
      wire::readTextFrom(v, key, r.boundPlayerName);
    } else if (wire::sameWireKey(key, "appliedShardClassIds")) {
      taken.take(8);
      r.appliedShardClassIds = wire::intListFromWire(v);
    } else if (wire::sameWireKey(key, "craft")) {
      taken.take(9);
      r.craft = wire::craftedItemFromWire(v);
    } else {
      v.check();
      return false;
    }
    return true;
  });
  return r;
}

// Fills every optional, so the conditional keys are written too. The id is "itm_", 31 zeros and
// one digit: seed 12 gives a final 2, class 412 and count 14.
InventoryEntrySnapshot InventoryEntrySnapshot::sample(int seed) {
  InventoryEntrySnapshot r;
  r.itemInstanceId = "itm_" + std::string(31, '0') + std::to_string(seed % 10);
  r.itemClassId = 400 + seed;
  r.count = 2 + seed;
  r.enhanceLevel = 3;
  r.materialTier = 2;
  r.wearRemainingSeconds = 12.5;
  r.attackElement = "fire";
  r.appliedShardClassIds = {8504};
  r.boundPlayerName = "Wren";
  r.craft = CraftedItemData::sample(seed);
  return r;
}

// Moves to the Thursday of the same Monday-to-Sunday week and takes both year and number from it,
// so days around New Year can belong to the neighbouring year.
std::string IsoWeek::idFor(Timestamp instant) {
  using namespace std::chrono;
  const auto day = floor<days>(instant);
  const weekday wd{sys_days{day}};
  const int isoWeekday = static_cast<int>(wd.iso_encoding());  // Monday 1 .. Sunday 7
  // A Friday 1 January has isoWeekday 5 and moves by 4 - 5 = -1 to 31 December of the old year; a
  // Monday 30 December moves by +3 to 2 January of the new one.
  const sys_days thursday = sys_days{day} + days{4 - isoWeekday};
  const year_month_day ymd{thursday};
  const sys_days jan1 = sys_days{ymd.year() / January / 1};
  // Counts whole weeks from 1 January. An offset of 0 to 6 is week 1; 31 December of a 365-day
  // year has offset 364, and 364 / 7 + 1 = 53.
  const auto week = (thursday - jan1).count() / 7 + 1;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%d-W%02d", static_cast<int>(ymd.year()), static_cast<int>(week));
  return buf;
}

}  // namespace quill::sim
