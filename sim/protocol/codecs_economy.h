#pragma once
// Schema codecs for the stash, trade and marketplace records, which the
// economy and world areas read and write in their own forms.
#include <string>

#include "sim/economy/account_stash.h"
#include "sim/economy/marketplace_records.h"
#include "sim/economy/trade_records.h"

#include "sim/protocol/wire_schema.h"
#include "sim/protocol/wire_value.h"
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

// The stored row form written straight into the text, byte for byte what
// dumping inventoryEntryToSheet gives.
void writeSheetRowText(const HeadlessInventoryEntry& entry, WireWriter& w);
void writeSheetRowsText(const std::vector<HeadlessInventoryEntry>& entries, WireWriter& w);
// Rows of a list read in one pass: each object row is read by the row reader,
// other elements are checked and skipped.
void readSheetRowsFrom(WireValue list, std::vector<HeadlessInventoryEntry>& out, std::string_view key);

// A bag as stored rows: a non-array is an empty bag, and rows that name no
// usable item drop out.
struct SheetRowsCodec {
  void writeText(const std::vector<HeadlessInventoryEntry>& entries, WireWriter& w) const {
    writeSheetRowsText(entries, w);
  }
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

// The account stash in its stored form ("version", "gold", "quillCoins",
// "tabs"), written and read without a tree: a stash carries hundreds of empty
// slots, which the tree paths paid for one node at a time.
struct StashSnapshotCodec : AreaRecords<RecordCodec<AccountStashSnapshot>> {
  void writeText(const AccountStashSnapshot& stash, WireWriter& w) const;
};
// Reads into out what stashSnapshotFromJson reads, refusing what it refuses
// (out is then left in no particular state).
void readStashSnapshotFrom(WireObject& obj, std::string_view key, AccountStashSnapshot& out);

inline bool fast(const SheetRowsCodec&, WireValue v, WireKind k, std::vector<HeadlessInventoryEntry>& out,
                 std::string_view key) {
  if (k != WireKind::Array) return false;
  readSheetRowsFrom(v, out, key);
  return true;
}
inline bool fast(const StashSnapshotCodec&, WireValue v, WireKind k, AccountStashSnapshot& out,
                 std::string_view key) {
  if (k != WireKind::Object) return false;
  v.withObject([&](WireObject& o) { readStashSnapshotFrom(o, key, out); });
  return true;
}

// The marketplace records read from the text, reading what their fromJson
// reads and refusing what it refuses (with RecordFormatError): a snapshot
// carries every active offer of the market, which the tree paid for one node
// at a time.
[[nodiscard]] MarketplaceOffer marketplaceOfferFromWire(WireObject& obj);
[[nodiscard]] MarketplaceInboxEntry marketplaceInboxEntryFromWire(WireObject& obj);
[[nodiscard]] MarketplaceCatalogSummary marketplaceSummaryFromWire(WireObject& obj);
// A trade's offered row, as TradeOfferLine::fromJson reads it.
[[nodiscard]] TradeOfferLine tradeOfferLineFromWire(WireObject& obj);

// The same lists read from text in their writers' own form (wire_ordered.h):
// false, leaving out in no particular state, for anything else, which the
// readers above then read or refuse.
class OrderedText;
bool readOrderedMarketplaceOffers(OrderedText& t, std::vector<MarketplaceOffer>& out);
bool readOrderedMarketplaceInbox(OrderedText& t, std::vector<MarketplaceInboxEntry>& out);
bool readOrderedMarketplaceSummaries(OrderedText& t, std::vector<MarketplaceCatalogSummary>& out);
bool readOrderedTradeOfferLines(OrderedText& t, std::vector<TradeOfferLine>& out);
// A trade's offered row written straight to text, byte for byte its toJson
// object.
template <>
void RecordCodec<TradeOfferLine>::writeText(const TradeOfferLine& line, WireWriter& w) const;

// A list of area records read from the text as RecordListCodec reads its
// tree: a list or a type error, object elements read, the others checked and
// skipped, a record's refusal the wire's type error for the key.
template <class R, R (*ReadOne)(WireObject&)>
bool readAreaRecordsFrom(WireValue v, WireKind k, std::vector<R>& out, std::string_view key) {
  if (k != WireKind::Array) return false;
  out.clear();
  try {
    v.forEachElement([&](WireValue e) {
      if (e.kind() != WireKind::Object) {
        e.check();
        return;
      }
      e.withObject([&](WireObject& o) { out.push_back(ReadOne(o)); });
    });
  } catch (const RecordFormatError& e) {
    throw WireDecodeError("wire: \"" + std::string(key) + "\": " + e.what());
  }
  return true;
}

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
