#pragma once
// Schema codecs for the stash, trade and marketplace records, which the
// economy and world areas read and write in their own forms.
#include <string>

#include "sim/protocol/wire_schema.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/record_json.h"

namespace quill::sim::wire {

// The areas' readers refuse a value of the wrong JSON kind with their own
// error; on the wire it is the type error the link and the server catch.
template <class C>
struct AreaRecords : C {
  template <class M>
  void read(const Json& v, M& out, std::string_view key) const {
    try {
      C::read(v, out, key);
    } catch (const RecordFormatError& e) {
      throw WireDecodeError("wire: \"" + std::string(key) + "\": " + e.what());
    }
  }
};

// A bag as stored rows: a non-array is an empty bag, and rows that name no
// usable item drop out.
struct SheetRowsCodec {
  void read(const Json& v, std::vector<HeadlessInventoryEntry>& out, std::string_view key) const {
    checkListLength(v, key);
    try {
      out = inventoryEntriesFromSheet(v);
    } catch (const RecordFormatError& e) {
      throw WireDecodeError("wire: \"" + std::string(key) + "\": " + e.what());
    }
  }
  [[nodiscard]] Json write(const std::vector<HeadlessInventoryEntry>& entries) const {
    return inventoryToSheet(entries);
  }
  [[nodiscard]] std::vector<HeadlessInventoryEntry> sample(const std::vector<HeadlessInventoryEntry>&, int seed) const {
    return {HeadlessInventoryEntry::sample(seed), HeadlessInventoryEntry::sample(seed + 1)};
  }
};

// A list of area records in one of their written forms. The sample is what
// that form carries of a full record, so it reads back unchanged.
template <class R, Json (*Write)(const R&), R (*Shown)(const R&)>
struct RecordFormListCodec {
  void read(const Json& v, std::vector<R>& out, std::string_view key) const {
    AreaRecords<RecordListCodec<R>>{}.read(v, out, key);
  }
  [[nodiscard]] Json write(const std::vector<R>& list) const {
    Json a = Json::array();
    for (const auto& r : list) a.push_back(Write(r));
    return a;
  }
  [[nodiscard]] std::vector<R> sample(const std::vector<R>&, int seed) const {
    return {Shown(R::sample(seed)), Shown(R::sample(seed + 1))};
  }
};

}  // namespace quill::sim::wire
