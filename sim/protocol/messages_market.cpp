/*
 * Translates marketplace, shop and inspection messages between their structs and the JSON wire
 * form. The schemas near the end list the keys of each message, the codec that handles a value and
 * the condition under which a key is written. Reading can go through a JSON tree, through a
 * streaming value (the "fast" overloads and fromWire), or through an ordered reader that accepts
 * only the writer's own layout and returns false for anything else. Writing likewise has a tree
 * form and a direct text form, which must agree, so a change to a record's keys usually touches
 * several functions here.
 */
#include "sim/protocol/messages_market.h"

#include "sim/core/timestamp.h"
#include "sim/core/timestamp_text.h"
#include "sim/protocol/codecs_economy.h"
#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim {

// ---------------------------------------------------------------------------
// Purchase lines follow the wire's own reading rules.

wire::Json ShopPurchaseLine::toJson(const ShopPurchaseLine& line) {
  wire::Json o = wire::Json::object();
  o["itemClassId"] = line.itemClassId;
  o["count"] = line.count;
  // An unset optional leaves its key out instead of writing null; writeText follows the same rule,
  // so both forms hold the same keys.
  if (line.attackElement) o["attackElement"] = wire::writeString(*line.attackElement);
  if (line.itemInstanceId) o["itemInstanceId"] = wire::writeString(*line.itemInstanceId);
  return o;
}

// Must write the same keys in the same order as toJson. The order is also what
// readOrderedPurchaseLine expects, so a new field has to be added to all three, and to both
// general readers. Class 8501 with count 3 and no optionals gives {"itemClassId":8501,"count":3}.
void ShopPurchaseLine::writeText(const ShopPurchaseLine& line, wire::WireWriter& w) {
  w.beginObject();
  w.plainKey("itemClassId");
  w.integer(line.itemClassId);
  w.plainKey("count");
  w.integer(line.count);
  if (line.attackElement) {
    w.plainKey("attackElement");
    w.string(*line.attackElement);
  }
  if (line.itemInstanceId) {
    w.plainKey("itemInstanceId");
    w.string(*line.itemInstanceId);
  }
  w.endObject();
}

// Keys are looked up by name, so their order does not matter, and a key for which presentValue
// returns null leaves the struct's default in place.
ShopPurchaseLine ShopPurchaseLine::fromJson(const wire::Json& value) {
  ShopPurchaseLine line;
  if (const auto* v = wire::presentValue(value, "itemClassId")) line.itemClassId = wire::readInt(*v, "itemClassId");
  if (const auto* v = wire::presentValue(value, "count")) line.count = wire::readInt(*v, "count");
  if (const auto* v = wire::presentValue(value, "attackElement")) {
    line.attackElement = wire::readString(*v, "attackElement");
  }
  if (const auto* v = wire::presentValue(value, "itemInstanceId")) {
    line.itemInstanceId = wire::readString(*v, "itemInstanceId");
  }
  return line;
}

// The streaming counterpart of fromJson: one pass over the fields in the order they arrive, each
// matched by name. A repeated key is read again into the same member.
ShopPurchaseLine ShopPurchaseLine::fromWire(wire::WireObject& obj) {
  ShopPurchaseLine line;
  obj.forEachField([&](std::string_view key, wire::WireValue v) {
    if (wire::sameWireKey(key, "itemClassId")) {
      wire::readIntFrom(v, key, line.itemClassId);
    } else if (wire::sameWireKey(key, "count")) {
      wire::readIntFrom(v, key, line.count);
    } else if (wire::sameWireKey(key, "attackElement")) {
      wire::readTextFrom(v, key, line.attackElement);
    } else if (wire::sameWireKey(key, "itemInstanceId")) {
      wire::readTextFrom(v, key, line.itemInstanceId);
    } else {
      // An unknown key is not an error, which lets a sender add fields, but its value still goes
      // through check() instead of being dropped unread.
      v.check();
    }
  });
  return line;
}

// The writer's form: the class and count, then the element and the
// instance id when set, each of its own kind. Nulls and any other form are
// left to the general reader.
bool wire::readOrderedPurchaseLine(OrderedText& t, ShopPurchaseLine& out) {
  // The literals include the punctuation, so the match is exact: {"itemClassId":8501,"count":3}
  // passes, while the same line with count first fails on the first take. After a false return,
  // out may be partly filled and t partly advanced, so the caller must discard both and start over
  // with the general reader.
  if (!t.take(std::string_view(R"({"itemClassId":)")) || !t.enter() || !t.integer(out.itemClassId) ||
      !t.take(std::string_view(R"(,"count":)")) || !t.integer(out.count)) {
    return false;
  }
  std::string_view s;
  // Optional keys are tried once each, in the writer's order. If the instance id comes before the
  // element, the element test misses, the id is taken, and the closing brace test then meets a
  // comma and returns false.
  if (t.take(std::string_view(R"(,"attackElement":)"))) {
    if (!t.string(s)) return false;
    // s is only a view and is reused for the next key, so the text is copied into the member's own
    // string here.
    out.attackElement.emplace(s);
  }
  if (t.take(std::string_view(R"(,"itemInstanceId":)"))) {
    if (!t.string(s)) return false;
    out.itemInstanceId.emplace(s);
  }
  if (!t.take('}')) return false;
  // Balances the enter() made after the first key; it is reached only on success.
  t.leave();
  return true;
}

ShopPurchaseLine ShopPurchaseLine::sample(int seed) {
  // Both optionals are set, so the sample exercises every key. Seed 7 gives class 8508, count 10
  // and an id of 36 characters: "itm_", 31 times "e", then "7". The remainder keeps the last part
  // to one digit for seeds from 0 up.
  return ShopPurchaseLine{8501 + seed, 3 + seed, "fire", "itm_" + std::string(31, 'e') + std::to_string(seed % 10)};
}

// The result has three cases: nullptr when the event is not a purchase result, a pointer to an
// empty optional when it is one without a request id, and a pointer to a filled one otherwise. The
// pointer refers into the event, so it must not outlive it.
const std::optional<std::string>* shopPurchaseResultRequestId(const SimEvent& event) noexcept {
  if (const auto* purchase = event.as<ShopPurchaseEvent>()) return &purchase->requestId;
  if (const auto* refusal = event.as<ShopPurchaseRejectedEvent>()) return &refusal->requestId;
  return nullptr;
}

}  // namespace quill::sim

namespace quill::sim::wire {

// These specialisations stand ahead of the codecs because a specialisation must be declared before
// the first use that would instantiate the template. The array size is part of the type, so a
// names table that grows without the number here being changed stops the build.
template <>
inline constexpr std::array<std::string_view, 2> wireNames<MarketplaceCommodityKind> = kMarketplaceCommodityKindNames;
template <>
inline constexpr std::array<std::string_view, 10> wireNames<PlayerInspectResult> = kPlayerInspectResultNames;

namespace {

// Unlike other enumerations, a commodity kind that is not a string fails the
// message; an unknown name still reads as item.
constexpr EnumCodec<MarketplaceCommodityKind> kCommodityKind{.strict = true};

// Any value that is not a known name, of any JSON kind, is unknownTarget, so a
// newer peer's result never fails the message.
struct InspectResultCodec {
  void read(const Json& v, PlayerInspectResult& out, std::string_view) const {
    // get_ref needs a value that already holds a string, so is_string() has to be tested first.
    out = v.is_string() ? enumFromName(v.get_ref<const std::string&>(), PlayerInspectResult::unknownTarget)
                        : PlayerInspectResult::unknownTarget;
  }
  [[nodiscard]] Json write(PlayerInspectResult r) const { return Json(std::string(enumName(r))); }
  // The same name straight to text, without a tree.
  void writeText(PlayerInspectResult r, WireWriter& w) const { w.string(enumName(r)); }
  // A name, known or not; any other kind is the general reader's.
  using ReadsInOrder = InspectResultCodec;
  // An unknown name is still a success here and gives unknownTarget; false is returned only when
  // the next value is not a string.
  static bool readInOrder(OrderedText& t, PlayerInspectResult& out) {
    std::string_view s;
    if (!t.string(s)) return false;
    out = enumFromName(s, PlayerInspectResult::unknownTarget);
    return true;
  }
  // Even seeds give the success result and odd seeds a refusal, so two neighbouring seeds cover
  // both.
  [[nodiscard]] PlayerInspectResult sample(PlayerInspectResult, int seed) const {
    return seed % 2 == 0 ? PlayerInspectResult::ok : PlayerInspectResult::targetMoving;
  }
};
// Returns true for every kind, because each kind has a defined result and nothing is left for the
// tree reader. A value that is not a string still passes through check() before it is replaced by
// unknownTarget.
bool fast(const InspectResultCodec&, WireValue v, WireKind k, PlayerInspectResult& out, std::string_view) {
  if (k == WireKind::String) {
    out = enumFromName(v.string(), PlayerInspectResult::unknownTarget);
  } else {
    v.check();
    out = PlayerInspectResult::unknownTarget;
  }
  return true;
}

// Units per item class: a number is cut to an integer and null reads 0; keys
// that are not decimal integers are skipped.
struct CartQuantitiesCodec {
  void read(const Json& v, OrderedMap<std::int64_t, std::int64_t>& out, std::string_view key) const {
    // Cleared before the kind test, so a value that is not an object yields an empty cart instead
    // of keeping earlier entries.
    out.clear();
    if (!v.is_object()) return;
    // The length check comes before the loop, so it sees the list before any entry is converted or
    // stored.
    checkListLength(v, key);
    for (const auto& [k, value] : v.items()) {
      const auto id = parseIntegerKey(k);
      if (!id) continue;
      // {"8501":2.7,"x":1,"8400":null} becomes 8501 with 2 units and 8400 with 0; "x" is skipped.
      // Two keys that parse to the same id end as one entry with the later count.
      out.insert_or_assign(*id, value.is_null() ? 0 : readInt(value, key));
    }
  }
  [[nodiscard]] Json write(const OrderedMap<std::int64_t, std::int64_t>& m) const {
    Json o = Json::object();
    // JSON object keys are text, so the id is written in decimal, the form parseIntegerKey turns
    // back into a number.
    for (const auto& [id, units] : m) o[std::to_string(id)] = units;
    return o;
  }
  [[nodiscard]] OrderedMap<std::int64_t, std::int64_t> sample(const OrderedMap<std::int64_t, std::int64_t>&,
                                                              int seed) const {
    return {{8501 + seed, 2}, {8400, 1}};
  }
};

// Element per wand class; a value that is not a string is skipped.
struct WandElementsCodec {
  void read(const Json& v, OrderedMap<std::int64_t, std::string>& out, std::string_view key) const {
    out.clear();
    if (!v.is_object()) return;
    checkListLength(v, key);
    for (const auto& [k, value] : v.items()) {
      const auto id = parseIntegerKey(k);
      if (!id || !value.is_string()) continue;
      out.insert_or_assign(*id, readString(value, key));
    }
  }
  [[nodiscard]] Json write(const OrderedMap<std::int64_t, std::string>& m) const {
    Json o = Json::object();
    for (const auto& [id, element] : m) o[std::to_string(id)] = writeString(element);
    return o;
  }
  [[nodiscard]] OrderedMap<std::int64_t, std::string> sample(const OrderedMap<std::int64_t, std::string>&,
                                                             int seed) const {
    return {{8501 + seed, "fire"}, {8502, "ice"}};
  }
};

// A bag that may be left out: missing stays absent rather than empty.
struct OptionalRowsCodec {
  void read(const Json& v, std::optional<std::vector<InventoryEntrySnapshot>>& out, std::string_view key) const {
    // Rows are read into a local and moved over at the end, so out keeps its old value if the
    // inner reader throws. Once this runs, out is always set, even with no rows; it stays absent
    // only when the field is not read at all.
    std::vector<InventoryEntrySnapshot> rows;
    InventoryRowsCodec{}.read(v, rows, key);
    out = std::move(rows);
  }
  [[nodiscard]] Json write(const std::optional<std::vector<InventoryEntrySnapshot>>& rows) const {
    // An unset bag becomes null, as in writeText below. In ShopPurchaseEvent the field is marked
    // When::NotNull, so an absent bag leaves no key, while an empty bag is still sent as an empty
    // list.
    return rows ? InventoryRowsCodec{}.write(*rows) : Json();
  }
  void writeText(const std::optional<std::vector<InventoryEntrySnapshot>>& rows, WireWriter& w) const {
    rows ? InventoryRowsCodec{}.writeText(*rows, w) : w.null();
  }
  // The bag as a bag's list is read in order; its rows that are null are
  // passed over, as the reader above passes any that is no object.
  using ReadsInOrder = OptionalRowsCodec;
  static bool readInOrder(OrderedText& t, std::optional<std::vector<InventoryEntrySnapshot>>& out) {
    std::vector<InventoryEntrySnapshot> rows;
    const bool read = readOrderedList(t, rows, [](OrderedText& text, std::vector<InventoryEntrySnapshot>& list) {
      // The new row is added first and filled in place. If it fails halfway, the partial row is
      // lost with the local list, because out is assigned only after the whole list has been read.
      return readOrderedInventoryEntry(text, list.emplace_back());
    });
    if (!read) return false;
    out = std::move(rows);
    return true;
  }
  [[nodiscard]] std::optional<std::vector<InventoryEntrySnapshot>> sample(
      const std::optional<std::vector<InventoryEntrySnapshot>>&, int seed) const {
    return std::vector<InventoryEntrySnapshot>{InventoryEntrySnapshot::sample(seed)};
  }
};

// Wraps the plain bag reader; on false, out is untouched and the value is left to the general
// path.
inline bool fast(const OptionalRowsCodec&, WireValue v, WireKind k,
                 std::optional<std::vector<InventoryEntrySnapshot>>& out, std::string_view key) {
  std::vector<InventoryEntrySnapshot> rows;
  if (!direct::fast(InventoryRowsCodec{}, v, k, rows, key)) return false;
  out = std::move(rows);
  return true;
}

// Builds the full tree form and then removes the one key, so a field added to toJson also appears
// here. writeOfferText with full set has to gain the same field by hand.
Json offerForOwner(const MarketplaceOffer& offer) {
  Json o = MarketplaceOffer::toJson(offer);
  o.erase("ownerAccountId");
  return o;
}
// The tree counterpart of writeOwnerInboxText; both must yield the same keys.
Json inboxEntryForOwner(const MarketplaceInboxEntry& entry) {
  Json o = MarketplaceInboxEntry::toJson(entry);
  o.erase("ownerAccountId");
  return o;
}
// This wrapper and the two after it turn a member call into a plain function, the shape the list
// codecs below take as a template argument. Each returns a new record and leaves its argument
// unchanged.
MarketplaceOffer publicOffer(const MarketplaceOffer& offer) {
  return offer.publicCopy();
}
MarketplaceOffer ownerOffer(const MarketplaceOffer& offer) {
  return offer.clientOwnerCopy();
}
MarketplaceInboxEntry ownerInboxEntry(const MarketplaceInboxEntry& entry) {
  return entry.clientCopy();
}

// The marketplace records written straight into the text, byte for byte
// what dumping their tree forms gives: a snapshot carries every active offer
// of the market, which the tree paths paid for one node at a time.
template <class E, std::size_t N>
void writeName(E value, const std::array<std::string_view, N>& names, wire::WireWriter& w) {
  // The enumerator's number is used directly as an index with no range check. The enumerators must
  // therefore count up from 0 in the order of the names table, and value must be one of them.
  w.string(names[static_cast<std::size_t>(value)]);
}

void writeKeyText(const MarketplaceItemKey& k, wire::WireWriter& w) {
  w.beginObject();
  w.plainKey("kind");
  writeName(k.kind, kMarketplaceCommodityKindNames, w);
  w.plainKey("itemClassId");
  w.integer(k.itemClassId);
  w.plainKey("enhanceLevel");
  w.integer(k.enhanceLevel);
  w.plainKey("materialTier");
  w.integer(k.materialTier);
  // The only conditional part of a key; the levels and tiers are written even when they are 0.
  if (k.attackElement) {
    w.plainKey("attackElement");
    w.string(*k.attackElement);
  }
  w.endObject();
}

// Shared by an offer's escrow and an inbox parcel's items, so a change here alters both records.
// An empty list still writes [], since the caller has already written the key.
void writeEntriesText(const std::vector<HeadlessInventoryEntry>& entries, wire::WireWriter& w) {
  w.beginArray();
  for (const HeadlessInventoryEntry& e : entries) {
    // The writer needs element() before each array item, and a key before each object value; the
    // nested shard list repeats the same pattern.
    w.element();
    w.beginObject();
    if (e.itemInstanceId) {
      w.plainKey("itemInstanceId");
      w.string(*e.itemInstanceId);
    }
    w.plainKey("itemClassId");
    w.integer(e.itemClassId);
    w.plainKey("count");
    w.integer(e.count);
    w.plainKey("enhanceLevel");
    w.integer(e.enhanceLevel);
    w.plainKey("materialTier");
    w.integer(e.materialTier);
    if (e.attackElement) {
      w.plainKey("attackElement");
      w.string(*e.attackElement);
    }
    // An empty shard list leaves the key out, in contrast to the entry list itself, which is
    // written even when empty.
    if (!e.appliedShardClassIds.empty()) {
      w.plainKey("appliedShardClassIds");
      w.beginArray();
      for (const std::int64_t id : e.appliedShardClassIds) {
        w.element();
        w.integer(id);
      }
      w.endArray();
    }
    w.endObject();
  }
  w.endArray();
}

void writeTimeText(std::string_view key, Timestamp t, wire::WireWriter& w) {
  w.key(key);
  // Written from the stack, so an offer's two times take no string of their
  // own.
  char text[kIsoTimestampMaxBytes];
  // writeIsoTimestamp returns the position just past its last character, so subtracting the start
  // of the buffer gives the length and no terminator is needed. The view points into this
  // function's stack, so the writer has to take the characters during the call.
  w.string(std::string_view(text, static_cast<std::size_t>(writeIsoTimestamp(t, text) - text)));
}

// The catalog form, or the owner's full form without "ownerAccountId".
void writeOfferText(const MarketplaceOffer& o, bool full, wire::WireWriter& w) {
  w.beginObject();
  w.plainKey("id");
  w.string(o.id);
  // The flag guards two places: ownerId here and the escrow block further down. A field meant only
  // for the owner belongs inside one of them, because everything outside also goes to every reader
  // of the catalog.
  if (full) {
    w.plainKey("ownerId");
    w.string(o.ownerId);
  }
  w.plainKey("side");
  writeName(o.side, kMarketplaceSideNames, w);
  w.plainKey("key");
  writeKeyText(o.key, w);
  w.plainKey("unitPriceGold");
  w.integer(o.unitPriceGold);
  w.plainKey("remainingQuantity");
  w.integer(o.remainingQuantity);
  w.plainKey("originalQuantity");
  w.integer(o.originalQuantity);
  w.plainKey("status");
  writeName(o.status, kMarketplaceOfferStatusNames, w);
  // What is held in escrow is shown only in the owner's form; the catalog form goes straight from
  // the status to the two times.
  if (full) {
    w.plainKey("escrowItems");
    writeEntriesText(o.escrowItems, w);
    w.plainKey("escrowGold");
    w.integer(o.escrowGold);
    w.plainKey("escrowQuillCoins");
    w.integer(o.escrowQuillCoins);
  }
  writeTimeText("createdAt", o.createdAt, w);
  writeTimeText("expiresAt", o.expiresAt, w);
  w.endObject();
}

// The record writer is a template argument, so each list type gets its own instance with the call
// fixed at compile time. An empty list gives [].
template <class R, void (*WriteOne)(const R&, wire::WireWriter&)>
void writeListText(const std::vector<R>& list, wire::WireWriter& w) {
  w.beginArray();
  for (const R& r : list) {
    w.element();
    WriteOne(r, w);
  }
  w.endArray();
}

// Fixes the flag so that the function has the two-parameter signature writeListText requires; the
// owner variant below does the same with true.
void writeCatalogOfferText(const MarketplaceOffer& o, wire::WireWriter& w) {
  writeOfferText(o, false, w);
}
void writeOwnerOfferText(const MarketplaceOffer& o, wire::WireWriter& w) {
  writeOfferText(o, true, w);
}

// Leaves out ownerAccountId, as inboxEntryForOwner does by erasing it. Unlike an offer, a parcel
// has only one time, and its items and reason are always written.
void writeOwnerInboxText(const MarketplaceInboxEntry& e, wire::WireWriter& w) {
  w.beginObject();
  w.plainKey("id");
  w.string(e.id);
  w.plainKey("ownerId");
  w.string(e.ownerId);
  w.plainKey("gold");
  w.integer(e.gold);
  w.plainKey("quillCoins");
  w.integer(e.quillCoins);
  w.plainKey("items");
  writeEntriesText(e.items, w);
  writeTimeText("createdAt", e.createdAt, w);
  w.plainKey("reason");
  w.string(e.reason);
  w.endObject();
}

void writeSummaryText(const MarketplaceCatalogSummary& s, wire::WireWriter& w) {
  w.beginObject();
  w.plainKey("key");
  writeKeyText(s.key, w);
  // An unset price leaves its key out, so a reader can tell "no price" from a price of 0. The
  // quantities are always written, including 0.
  if (s.lowestSellPrice) {
    w.plainKey("lowestSellPrice");
    w.integer(*s.lowestSellPrice);
  }
  if (s.highestBuyPrice) {
    w.plainKey("highestBuyPrice");
    w.integer(*s.highestBuyPrice);
  }
  w.plainKey("sellQuantity");
  w.integer(s.sellQuantity);
  w.plainKey("buyQuantity");
  w.integer(s.buyQuantity);
  w.endObject();
}

// No account id leaves the server in a snapshot: every offer goes out in its
// catalog form, the actor's own offers and parcels without "ownerAccountId".
struct CatalogOffersCodec : RecordFormListCodec<MarketplaceOffer, &MarketplaceOffer::toCatalogJson, &publicOffer> {
  using ReadsInOrder = CatalogOffersCodec;
  // Catalog and owner offers share one ordered reader, so that reader meets records both with and
  // without ownerId and the escrow keys.
  static bool readInOrder(OrderedText& t, std::vector<MarketplaceOffer>& out) {
    return readOrderedMarketplaceOffers(t, out);
  }
  // Pairs with MarketplaceOffer::toCatalogJson in the base's arguments: that gives the tree form,
  // this the text form, and both must describe the same keys.
  void writeText(const std::vector<MarketplaceOffer>& list, wire::WireWriter& w) const {
    writeListText<MarketplaceOffer, &writeCatalogOfferText>(list, w);
  }
};
struct OwnerOffersCodec : RecordFormListCodec<MarketplaceOffer, &offerForOwner, &ownerOffer> {
  using ReadsInOrder = OwnerOffersCodec;
  static bool readInOrder(OrderedText& t, std::vector<MarketplaceOffer>& out) {
    return readOrderedMarketplaceOffers(t, out);
  }
  // The text form of offerForOwner. Using the catalog writer here would drop the escrow fields
  // from the actor's own offers.
  void writeText(const std::vector<MarketplaceOffer>& list, wire::WireWriter& w) const {
    writeListText<MarketplaceOffer, &writeOwnerOfferText>(list, w);
  }
};
struct OwnerInboxCodec : RecordFormListCodec<MarketplaceInboxEntry, &inboxEntryForOwner, &ownerInboxEntry> {
  using ReadsInOrder = OwnerInboxCodec;
  static bool readInOrder(OrderedText& t, std::vector<MarketplaceInboxEntry>& out) {
    return readOrderedMarketplaceInbox(t, out);
  }
  void writeText(const std::vector<MarketplaceInboxEntry>& list, wire::WireWriter& w) const {
    writeListText<MarketplaceInboxEntry, &writeOwnerInboxText>(list, w);
  }
};
// Summaries carry no owner fields, so they need no reduced form and build on the plain record list
// instead of RecordFormListCodec.
struct SummariesCodec : AreaRecords<RecordListCodec<MarketplaceCatalogSummary>> {
  using ReadsInOrder = SummariesCodec;
  static bool readInOrder(OrderedText& t, std::vector<MarketplaceCatalogSummary>& out) {
    return readOrderedMarketplaceSummaries(t, out);
  }
  void writeText(const std::vector<MarketplaceCatalogSummary>& list, wire::WireWriter& w) const {
    writeListText<MarketplaceCatalogSummary, &writeSummaryText>(list, w);
  }
};

// The four lists are read from the text, each record by the reader of its
// own form (the catalog and owner forms differ only in the keys written).
inline bool fast(const CatalogOffersCodec&, WireValue v, WireKind k, std::vector<MarketplaceOffer>& out,
                 std::string_view key) {
  // The codec parameter is unnamed because it serves only to select this overload by type. The
  // result of the shared reader is passed on unchanged.
  return readAreaRecordsFrom<MarketplaceOffer, &marketplaceOfferFromWire>(v, k, out, key);
}
inline bool fast(const OwnerOffersCodec&, WireValue v, WireKind k, std::vector<MarketplaceOffer>& out,
                 std::string_view key) {
  return readAreaRecordsFrom<MarketplaceOffer, &marketplaceOfferFromWire>(v, k, out, key);
}
inline bool fast(const OwnerInboxCodec&, WireValue v, WireKind k, std::vector<MarketplaceInboxEntry>& out,
                 std::string_view key) {
  return readAreaRecordsFrom<MarketplaceInboxEntry, &marketplaceInboxEntryFromWire>(v, k, out, key);
}
inline bool fast(const SummariesCodec&, WireValue v, WireKind k, std::vector<MarketplaceCatalogSummary>& out,
                 std::string_view key) {
  return readAreaRecordsFrom<MarketplaceCatalogSummary, &marketplaceSummaryFromWire>(v, k, out, key);
}

// Puts requestId first in every marketplace intent, followed by the intent's own fields in the
// order given. BrowseMarketplaceIntent passes none, so requestId is its only key. The constraint
// rejects types that are not marketplace intents at compile time.
template <MarketplaceIntent T, class... Fs>
constexpr auto marketplaceIntentSchema(Fs... keys) {
  return schema<T>(field("requestId", &T::requestId), keys...);
}

// "currencySpent" falls back to "goldSpent" for senders that wrote only gold.
bool readCurrencySpent(const PresentKeys& keys, ShopPurchaseEvent& e) {
  // The test is on the key, not the value: goldSpent 120 without currencySpent gives 120, while a
  // currencySpent sent as 0 stays 0. It copies goldSpent, so it must run after the fields have
  // been read, which is why it is attached with withAfterReadKeys.
  if (!keys.has("currencySpent")) e.currencySpent = e.goldSpent;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Marketplace intents

template <>
inline constexpr auto wireSchema<BrowseMarketplaceIntent> = marketplaceIntentSchema<BrowseMarketplaceIntent>();

// commodityKind uses the strict codec, so a value that is not a string fails the whole message
// instead of being taken for an item. inventoryIndex sits beside the class, level and tier, so the
// request names both a place in the bag and what is expected there.
template <>
inline constexpr auto wireSchema<CreateMarketplaceSellOfferIntent> =
    marketplaceIntentSchema<CreateMarketplaceSellOfferIntent>(
        field("commodityKind", &CreateMarketplaceSellOfferIntent::commodityKind, kCommodityKind),
        field("inventoryIndex", &CreateMarketplaceSellOfferIntent::inventoryIndex),
        field("itemClassId", &CreateMarketplaceSellOfferIntent::itemClassId),
        field("enhanceLevel", &CreateMarketplaceSellOfferIntent::enhanceLevel),
        field("materialTier", &CreateMarketplaceSellOfferIntent::materialTier),
        field("attackElement", &CreateMarketplaceSellOfferIntent::attackElement, When::NotNull),
        field("quantity", &CreateMarketplaceSellOfferIntent::quantity, kWholeNumber),
        field("unitPriceGold", &CreateMarketplaceSellOfferIntent::unitPriceGold));

// The same keys as a sell offer without inventoryIndex, since a buyer describes goods by kind and
// has no bag row to point at.
template <>
inline constexpr auto wireSchema<CreateMarketplaceBuyOfferIntent> =
    marketplaceIntentSchema<CreateMarketplaceBuyOfferIntent>(
        field("commodityKind", &CreateMarketplaceBuyOfferIntent::commodityKind, kCommodityKind),
        field("itemClassId", &CreateMarketplaceBuyOfferIntent::itemClassId),
        field("enhanceLevel", &CreateMarketplaceBuyOfferIntent::enhanceLevel),
        field("materialTier", &CreateMarketplaceBuyOfferIntent::materialTier),
        field("attackElement", &CreateMarketplaceBuyOfferIntent::attackElement, When::NotNull),
        field("quantity", &CreateMarketplaceBuyOfferIntent::quantity, kWholeNumber),
        field("unitPriceGold", &CreateMarketplaceBuyOfferIntent::unitPriceGold));

// Carries no quantity, unlike filling an offer, so a cancel cannot ask for only part of it.
template <>
inline constexpr auto wireSchema<CancelMarketplaceOfferIntent> =
    marketplaceIntentSchema<CancelMarketplaceOfferIntent>(field("offerId", &CancelMarketplaceOfferIntent::offerId));

template <>
inline constexpr auto wireSchema<FillMarketplaceOfferIntent> = marketplaceIntentSchema<FillMarketplaceOfferIntent>(
    field("offerId", &FillMarketplaceOfferIntent::offerId),
    field("quantity", &FillMarketplaceOfferIntent::quantity, kWholeNumber));

// An empty entry id is left out, so it reads back as "collect everything".
template <>
inline constexpr auto wireSchema<CollectMarketplaceInboxIntent> =
    marketplaceIntentSchema<CollectMarketplaceInboxIntent>(field("entryId", &CollectMarketplaceInboxIntent::entryId,
                                                                 When::NotEmpty));

// ---------------------------------------------------------------------------
// Shop and inspection intents

template <>
inline constexpr auto wireSchema<ShopBuyCartIntent> = schema<ShopBuyCartIntent>(
    field("vendorId", &ShopBuyCartIntent::vendorId, When::NotDefault),
    field("requestId", &ShopBuyCartIntent::requestId, When::NotEmpty),
    field("quantities", &ShopBuyCartIntent::quantities, CartQuantitiesCodec{}),
    field("wandElements", &ShopBuyCartIntent::wandElements, WandElementsCodec{}, When::NotEmpty));

// sellAll is written only when true, so a missing key leaves the struct's default on reading. The
// two optional ids go beside the index when they are set.
template <>
inline constexpr auto wireSchema<SellInventorySlotIntent> =
    schema<SellInventorySlotIntent>(field("inventoryIndex", &SellInventorySlotIntent::inventoryIndex),
                                    field("sellAll", &SellInventorySlotIntent::sellAll, When::True),
                                    field("itemInstanceId", &SellInventorySlotIntent::itemInstanceId, When::NotNull),
                                    field("itemClassId", &SellInventorySlotIntent::itemClassId, When::NotNull));

template <>
inline constexpr auto wireSchema<InspectPlayerIntent> =
    schema<InspectPlayerIntent>(field("targetActorId", &InspectPlayerIntent::targetActorId));

// ---------------------------------------------------------------------------
// Events

template <>
inline constexpr auto wireSchema<MarketplaceSnapshotEvent> = schema<MarketplaceSnapshotEvent>(
    field("actorId", &MarketplaceSnapshotEvent::actorId), field("goldAfter", &MarketplaceSnapshotEvent::goldAfter),
    field("quillCoinsAfter", &MarketplaceSnapshotEvent::quillCoinsAfter),
    field("goldBurned", &MarketplaceSnapshotEvent::goldBurned),
    field("mySellCount", &MarketplaceSnapshotEvent::mySellCount),
    field("myBuyCount", &MarketplaceSnapshotEvent::myBuyCount),
    field("summaries", &MarketplaceSnapshotEvent::summaries, SummariesCodec{}),
    field("offers", &MarketplaceSnapshotEvent::offers, CatalogOffersCodec{}),
    field("myOffers", &MarketplaceSnapshotEvent::myOffers, OwnerOffersCodec{}),
    field("inbox", &MarketplaceSnapshotEvent::inbox, OwnerInboxCodec{}),
    field("inventory", &MarketplaceSnapshotEvent::inventory, InventoryRowsCodec{}));

// Has no request id among its keys, unlike ShopPurchaseRejectedEvent, so a receiver has only the
// actor and the reason to go by.
template <>
inline constexpr auto wireSchema<MarketplaceRejectedEvent> = schema<MarketplaceRejectedEvent>(
    field("actorId", &MarketplaceRejectedEvent::actorId), field("reason", &MarketplaceRejectedEvent::reason));

// The record holds the request id first; the wire writes it second.
template <>
inline constexpr auto wireSchema<ShopPurchaseEvent> =
    schema<ShopPurchaseEvent>(field("actorId", &ShopPurchaseEvent::actorId),
                              field("requestId", &ShopPurchaseEvent::requestId, When::NotNull),
                              field("goldSpent", &ShopPurchaseEvent::goldSpent),
                              field("vendorId", &ShopPurchaseEvent::vendorId),
                              field("currencyId", &ShopPurchaseEvent::currencyId),
                              field("currencySpent", &ShopPurchaseEvent::currencySpent),
                              field("items", &ShopPurchaseEvent::items, RecordListCodec<ShopPurchaseLine>{}),
                              field("inventory", &ShopPurchaseEvent::inventory, OptionalRowsCodec{}, When::NotNull),
                              field("goldAfter", &ShopPurchaseEvent::goldAfter, When::NotNull),
                              field("currencyAfter", &ShopPurchaseEvent::currencyAfter, When::NotNull))
        .withAfterReadKeys(readCurrencySpent);

// requestId is optional here just as in ShopPurchaseEvent, and shopPurchaseResultRequestId reads
// it from either event. No bag is sent, only the currency and its balance when set.
template <>
inline constexpr auto wireSchema<ShopPurchaseRejectedEvent> = schema<ShopPurchaseRejectedEvent>(
    field("actorId", &ShopPurchaseRejectedEvent::actorId), field("reason", &ShopPurchaseRejectedEvent::reason),
    field("requestId", &ShopPurchaseRejectedEvent::requestId, When::NotNull),
    field("currencyId", &ShopPurchaseRejectedEvent::currencyId, When::NotNull),
    field("currencyAfter", &ShopPurchaseRejectedEvent::currencyAfter, When::NotNull));

// The index is written only when set, so a receiver must be ready for a sale that names no single
// row.
template <>
inline constexpr auto wireSchema<ShopSellEvent> =
    schema<ShopSellEvent>(field("actorId", &ShopSellEvent::actorId), field("goldGained", &ShopSellEvent::goldGained),
                          field("inventoryIndex", &ShopSellEvent::inventoryIndex, When::NotNull));

// Equipment is left out when empty, so a missing key does not show whether the target wears
// nothing or the inspection was refused; the result field tells these apart.
template <>
inline constexpr auto wireSchema<PlayerInspectedEvent> = schema<PlayerInspectedEvent>(
    field("actorId", &PlayerInspectedEvent::actorId), field("targetActorId", &PlayerInspectedEvent::targetActorId),
    field("targetName", &PlayerInspectedEvent::targetName),
    field("result", &PlayerInspectedEvent::result, InspectResultCodec{}),
    field("equipment", &PlayerInspectedEvent::equipment, EquipmentSnapshotsCodec{}, When::NotEmpty));

// Stays below the schemas: each wireSchema specialisation has to be declared before code that
// would instantiate it for that type.
QUILL_WIRE_FAMILY(Market, QUILL_INTENTS_MARKET, QUILL_EVENTS_MARKET)

}  // namespace quill::sim::wire
