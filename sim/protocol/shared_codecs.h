/*
 * Gives schema tables small codec objects for payload members whose reading needs more than a type
 * conversion. A codec turns a JSON value into a member and back, mostly through the functions of
 * shared_payloads; one with readWhole and writeWhole works on the whole message object instead of
 * a single value. Some also write straight to text, which must match what their tree form would
 * give. The sample methods build a value from a seed.
 */
#pragma once
// Schema codecs for the shared payloads, for family tables to name.
#include "sim/core/text.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/wire_schema.h"

namespace quill::sim::wire {

// Positive ids only; 0, negatives and non-numbers read as absent.
struct NullablePositiveIntCodec {
  void read(const Json& v, std::optional<std::int64_t>& out, std::string_view) const { out = nullableIntFromJson(v); }
  // Absent becomes null, which read turns back into absent, so the two directions agree.
  [[nodiscard]] Json write(const std::optional<std::int64_t>& v) const { return v ? Json(*v) : Json(); }
  void writeText(const std::optional<std::int64_t>& v, WireWriter& w) const { v ? w.integer(*v) : w.null(); }
  [[nodiscard]] std::optional<std::int64_t> sample(const std::optional<std::int64_t>&, int seed) const {
    // Positive for seeds from 0 up, so the value survives read, which drops 0 and negatives.
    return 288 + seed;
  }
};

// A 24-bit RGB colour; anything else is absent.
struct ColorRgbCodec {
  void read(const Json& v, std::optional<std::int64_t>& out, std::string_view) const { out = colorRgbFromJson(v); }
  [[nodiscard]] Json write(const std::optional<std::int64_t>& v) const { return v ? Json(*v) : Json(); }
  [[nodiscard]] std::optional<std::int64_t> sample(const std::optional<std::int64_t>&, int seed) const {
    return 0x102030 + seed;
  }
};

// A string cut to a length in UTF-16 units; a non-string reads "".
struct BoundedStringCodec {
  std::size_t maxUnits = kMaxPlayerItemNameUnits;
  void read(const Json& v, std::string& out, std::string_view) const { out = boundedWireString(v, maxUnits); }
  // Cut on the way out as well as on the way in, so an overlong name in memory does not reach the
  // peer at full length.
  [[nodiscard]] Json write(const std::string& s) const { return writeString(truncateUtf16(s, maxUnits)); }
  [[nodiscard]] std::string sample(const std::string&, int seed) const { return "b" + std::to_string(seed % 1000); }
};

// "inventoryIndices", or the single "inventoryIndex" of older senders.
struct InventoryIndicesCodec {
  // Takes the whole object because the indices may stand under either of two keys; the key
  // argument is not used.
  void readWhole(const Json& obj, std::string_view, std::vector<std::int64_t>& out) const {
    out = inventoryIndicesFromJson(obj);
  }
  // Writes the list under the table's key even when it holds one index; the single form is only
  // read.
  void writeWhole(const std::vector<std::int64_t>& v, std::string_view key, Json& obj) const {
    obj[std::string(key)] = v;
  }
  [[nodiscard]] std::vector<std::int64_t> sample(const std::vector<std::int64_t>&, int seed) const {
    return {seed % 20, seed % 20 + 1};
  }
};

struct EquipmentSnapshotsCodec {
  void read(const Json& v, EquipmentSnapshots& out, std::string_view) const { out = equipmentSnapshotsFromJson(v); }
  [[nodiscard]] Json write(const EquipmentSnapshots& m) const { return equipmentSnapshotsToJson(m); }
  void writeText(const EquipmentSnapshots& m, WireWriter& w) const { writeEquipmentSnapshotsText(m, w); }
  [[nodiscard]] EquipmentSnapshots sample(const EquipmentSnapshots&, int seed) const {
    EquipmentSnapshots m;
    // Slot 2 goes in before slot 0, and the two rows come from different seeds, so exchanged slots
    // show up in a comparison.
    m.insert_or_assign(2, InventoryEntrySnapshot::sample(seed));
    m.insert_or_assign(0, InventoryEntrySnapshot::sample(seed + 1));
    return m;
  }
};

struct ForgeCraftChoiceCodec {
  void read(const Json& v, std::optional<ForgeCraftChoice>& out, std::string_view) const {
    out = forgeCraftChoiceFromJson(v);
  }
  [[nodiscard]] Json write(const std::optional<ForgeCraftChoice>& c) const {
    return c ? forgeCraftChoiceToJson(*c) : Json();
  }
  [[nodiscard]] std::optional<ForgeCraftChoice> sample(const std::optional<ForgeCraftChoice>&, int seed) const {
    // The last number is above 0, as forgeCraftChoiceToJson leaves out a lookClassId that is not.
    return ForgeCraftChoice{"blade", 400 + seed, "Dawn " + std::to_string(seed), 401};
  }
};

using InventoryRowsCodec = RecordListCodec<InventoryEntrySnapshot>;

// A crafted part written straight to text, byte for byte its toJson object.
template <>
void RecordCodec<CraftedItemData>::writeText(const CraftedItemData& d, WireWriter& w) const;

}  // namespace quill::sim::wire
