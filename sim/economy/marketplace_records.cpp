/*
 * Turns marketplace offers, inbox parcels, catalog summaries and commodity keys into JSON and
 * back, and holds the identity rule for a commodity. Reading is forgiving: absent fields fall back
 * to defaults, and list entries that make no sense are dropped instead of failing the record.
 * Writing follows one helper path, so offers and parcels share the same entry, enum and time
 * forms. The copy methods decide what leaves the server, and have to run before toJson, which
 * writes whatever the record holds. Equality, hashing and entry matching on a key all treat an
 * absent attack element as an empty one and must change together. Samples are fixed records
 * derived from a seed.
 */
#include "sim/economy/marketplace_records.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "sim/world/record_json.h"

namespace quill::sim {

using record_json::Json;

namespace {

// Uses the enum's numeric value as an index without a bounds check, so the constants must count up
// from 0 in the same order as the names, and the value must be one of them.
template <class E, std::size_t N>
Json enumText(E value, const std::array<std::string_view, N>& names) {
  return Json(std::string(names[static_cast<std::size_t>(value)]));
}

// The first constant whose name equals the text; an unknown name is the
// fallback, so a newer peer's constant never fails a read.
template <class E, std::size_t N>
E enumFrom(const Json& obj, std::string_view key, const std::array<std::string_view, N>& names, E fallback) {
  const auto name = record_json::optionalString(obj, key);
  // Text missing under the key gives the same fallback as an unknown name.
  if (!name) return fallback;
  for (std::size_t i = 0; i < N; ++i) {
    // The position in the name list becomes the enum value, the inverse of enumText, so reordering
    // the names changes the meaning of records already stored.
    if (names[i] == *name) return static_cast<E>(i);
  }
  return fallback;
}

Json timeText(Timestamp t) {
  return Json(formatIsoTimestamp(t));
}

// Lenient on purpose: an offer or parcel with a broken time stays readable.
Timestamp timeFrom(const Json& obj, std::string_view key) {
  const Json* v = record_json::present(obj, key);
  // Absent, non-string and unparsable times all end as the default Timestamp, so a caller cannot
  // tell them apart.
  if (v == nullptr || !v->is_string()) return Timestamp{};
  return parseIsoTimestamp(v->get_ref<const std::string&>()).value_or(Timestamp{});
}

// A missing key, or one that is not an object, becomes a default key, so the record around it
// still reads.
MarketplaceItemKey keyFrom(const Json& obj) {
  const Json* v = record_json::present(obj, "key");
  return v != nullptr && v->is_object() ? MarketplaceItemKey::fromJson(*v) : MarketplaceItemKey{};
}

// Optional fields are left out when unset, and the shard list when empty. The reader takes absence
// as unset or empty, so nothing is lost by it.
Json entryToJson(const HeadlessInventoryEntry& e) {
  Json o = Json::object();
  if (e.itemInstanceId) o["itemInstanceId"] = record_json::text(*e.itemInstanceId);
  o["itemClassId"] = e.itemClassId;
  o["count"] = e.count;
  o["enhanceLevel"] = e.enhanceLevel;
  o["materialTier"] = e.materialTier;
  if (e.attackElement) o["attackElement"] = record_json::text(*e.attackElement);
  if (!e.appliedShardClassIds.empty()) o["appliedShardClassIds"] = e.appliedShardClassIds;
  return o;
}

std::optional<HeadlessInventoryEntry> entryFromJson(const Json& o) {
  HeadlessInventoryEntry e;
  e.itemClassId = record_json::intOr(o, "itemClassId", 0);
  e.count = record_json::intOr(o, "count", 0);
  // A missing class or count has been read as 0 and is refused here with the negative ones: an
  // entry must name a class and hold at least one piece.
  if (e.itemClassId < 1 || e.count < 1) return std::nullopt;
  e.itemInstanceId = record_json::optionalString(o, "itemInstanceId");
  e.enhanceLevel = record_json::intOr(o, "enhanceLevel", 0);
  e.materialTier = record_json::intOr(o, "materialTier", 0);
  e.attackElement = record_json::optionalString(o, "attackElement");
  if (const Json* shards = record_json::present(o, "appliedShardClassIds"); shards != nullptr && shards->is_array()) {
    for (const auto& id : *shards) {
      // Elements that are not numbers are skipped one by one; the others keep their order.
      if (id.is_number()) e.appliedShardClassIds.push_back(record_json::numberToInt(id));
    }
  }
  if (const Json* wear = record_json::present(o, "wearRemainingSeconds"); wear != nullptr && wear->is_number()) {
    e.wearRemainingSeconds = wear->get<double>();
  }
  return e;
}

// Clears three fields that entryToJson does not write and that a sample would otherwise lose when
// written and read back.
HeadlessInventoryEntry marketplaceSampleEntry(int seed) {
  HeadlessInventoryEntry e = HeadlessInventoryEntry::sample(seed);
  e.wearRemainingSeconds.reset();
  e.boundPlayerName.reset();
  e.craft.reset();
  return e;
}

// Each seed step is one second. The extra 250 microseconds add a part finer than a millisecond,
// which a text form cut to milliseconds would lose.
Timestamp sampleTime(int seed) {
  return timestampFromMillis(1'767'323'045'000LL + seed * 1000LL) + std::chrono::microseconds(250);
}

}  // namespace

Json marketplaceEntriesToJson(const std::vector<HeadlessInventoryEntry>& entries) {
  Json a = Json::array();
  for (const auto& e : entries) a.push_back(entryToJson(e));
  return a;
}

// Anything but an array gives an empty list. Bad elements are dropped silently, so the result can
// be shorter than the stored list: three elements, one with count 0, give two entries.
std::vector<HeadlessInventoryEntry> marketplaceEntriesFromJson(const Json& value) {
  std::vector<HeadlessInventoryEntry> entries;
  if (!value.is_array()) return entries;
  for (const auto& o : value) {
    if (!o.is_object()) continue;
    if (auto e = entryFromJson(o)) entries.push_back(std::move(*e));
  }
  return entries;
}

// ---------------------------------------------------------------------------

bool MarketplaceItemKey::operator==(const MarketplaceItemKey& o) const {
  // An absent element and an empty one are the same commodity, so both are compared as text. A
  // defaulted comparison would tell them apart and split one commodity into two.
  const std::string_view element = attackElement ? std::string_view(*attackElement) : std::string_view();
  const std::string_view otherElement = o.attackElement ? std::string_view(*o.attackElement) : std::string_view();
  return kind == o.kind && itemClassId == o.itemClassId && enhanceLevel == o.enhanceLevel &&
         materialTier == o.materialTier && element == otherElement;
}

MarketplaceItemKey MarketplaceItemKey::item(std::int64_t itemClassId, std::int64_t enhanceLevel,
                                            std::int64_t materialTier, std::optional<std::string> attackElement) {
  // Filled by position: class, level and tier are all 64-bit integers, so a swapped pair would
  // still compile and name another commodity.
  return MarketplaceItemKey{MarketplaceCommodityKind::item, itemClassId, enhanceLevel, materialTier,
                            std::move(attackElement)};
}

// Sets only the kind and leaves the item fields at their defaults, so any two keys made here
// compare equal.
MarketplaceItemKey MarketplaceItemKey::coin() {
  MarketplaceItemKey k;
  k.kind = MarketplaceCommodityKind::quillCoins;
  return k;
}

Json MarketplaceItemKey::toJson(const MarketplaceItemKey& k) {
  Json o = Json::object();
  o["kind"] = enumText(k.kind, kMarketplaceCommodityKindNames);
  o["itemClassId"] = k.itemClassId;
  o["enhanceLevel"] = k.enhanceLevel;
  o["materialTier"] = k.materialTier;
  if (k.attackElement) o["attackElement"] = record_json::text(*k.attackElement);
  return o;
}

MarketplaceItemKey MarketplaceItemKey::fromJson(const Json& v) {
  MarketplaceItemKey k;
  k.kind = enumFrom(v, "kind", kMarketplaceCommodityKindNames, MarketplaceCommodityKind::item);
  k.itemClassId = record_json::intOr(v, "itemClassId", 0);
  k.enhanceLevel = record_json::intOr(v, "enhanceLevel", 0);
  k.materialTier = record_json::intOr(v, "materialTier", 0);
  k.attackElement = record_json::optionalString(v, "attackElement");
  return k;
}

// Compares only what defines the commodity. Count, instance id and shards play no part, and a coin
// key matches no entry.
bool MarketplaceItemKey::matchesEntry(const HeadlessInventoryEntry& e) const {
  return kind == MarketplaceCommodityKind::item && e.itemClassId == itemClassId && e.enhanceLevel == enhanceLevel &&
         e.materialTier == materialTier && e.attackElement.value_or("") == attackElement.value_or("");
}

// Must cover no more than operator== compares: equal keys have to hash alike, hence an absent
// element is hashed as empty text. The text hash may differ between program runs, so the result is
// not for storing.
std::size_t MarketplaceItemKey::hash() const noexcept {
  // Mixed in unsigned 64-bit, which wraps where a signed product would overflow.
  std::uint64_t h = static_cast<std::uint64_t>(kind);
  // Multiplying after each exclusive-or makes the order count, so level 3 with tier 2 does not
  // simply cancel out against level 2 with tier 3.
  const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ULL; };
  mix(static_cast<std::uint64_t>(itemClassId));
  mix(static_cast<std::uint64_t>(enhanceLevel));
  mix(static_cast<std::uint64_t>(materialTier));
  mix(std::hash<std::string_view>{}(attackElement ? std::string_view(*attackElement) : std::string_view()));
  return static_cast<std::size_t>(h);
}

MarketplaceItemKey MarketplaceItemKey::sample(int seed) {
  return item(120 + seed, 3, 2, "fire");
}

// ---------------------------------------------------------------------------

MarketplaceOffer MarketplaceOffer::clientOwnerCopy() const {
  // The owner keeps sight of the owner id and the escrow; only the account id is emptied.
  MarketplaceOffer copy = *this;
  copy.ownerAccountId.clear();
  return copy;
}

// Starts from an empty offer and copies chosen fields, so a field added later stays private until
// it is listed here. Owner, account and escrow remain at their defaults.
MarketplaceOffer MarketplaceOffer::publicCopy() const {
  MarketplaceOffer copy;
  copy.id = id;
  copy.side = side;
  copy.key = key;
  copy.unitPriceGold = unitPriceGold;
  copy.remainingQuantity = remainingQuantity;
  copy.originalQuantity = originalQuantity;
  copy.status = status;
  copy.createdAt = createdAt;
  copy.expiresAt = expiresAt;
  return copy;
}

// Writes the full record, account id and escrow included. For a player's eyes, take
// clientOwnerCopy or publicCopy first.
Json MarketplaceOffer::toJson(const MarketplaceOffer& f) {
  Json o = Json::object();
  o["id"] = record_json::text(f.id);
  o["ownerId"] = record_json::text(f.ownerId);
  o["ownerAccountId"] = record_json::text(f.ownerAccountId);
  o["side"] = enumText(f.side, kMarketplaceSideNames);
  o["key"] = MarketplaceItemKey::toJson(f.key);
  o["unitPriceGold"] = f.unitPriceGold;
  o["remainingQuantity"] = f.remainingQuantity;
  o["originalQuantity"] = f.originalQuantity;
  o["status"] = enumText(f.status, kMarketplaceOfferStatusNames);
  o["escrowItems"] = marketplaceEntriesToJson(f.escrowItems);
  o["escrowGold"] = f.escrowGold;
  o["escrowQuillCoins"] = f.escrowQuillCoins;
  o["createdAt"] = timeText(f.createdAt);
  o["expiresAt"] = timeText(f.expiresAt);
  return o;
}

// Writes the same nine fields that publicCopy keeps, so the two lists should change together. Here
// the owner and escrow names are absent altogether, where toJson on a public copy would still
// write them with default values.
Json MarketplaceOffer::toCatalogJson(const MarketplaceOffer& f) {
  Json o = Json::object();
  o["id"] = record_json::text(f.id);
  o["side"] = enumText(f.side, kMarketplaceSideNames);
  o["key"] = MarketplaceItemKey::toJson(f.key);
  o["unitPriceGold"] = f.unitPriceGold;
  o["remainingQuantity"] = f.remainingQuantity;
  o["originalQuantity"] = f.originalQuantity;
  o["status"] = enumText(f.status, kMarketplaceOfferStatusNames);
  o["createdAt"] = timeText(f.createdAt);
  o["expiresAt"] = timeText(f.expiresAt);
  return o;
}

// Also reads the catalog form: the owner and escrow fields missing there come out empty or 0.
// Without a known side or status the offer reads as an active sell offer.
MarketplaceOffer MarketplaceOffer::fromJson(const Json& v) {
  MarketplaceOffer f;
  f.id = record_json::stringOr(v, "id");
  f.ownerId = record_json::stringOr(v, "ownerId");
  f.ownerAccountId = record_json::stringOr(v, "ownerAccountId");
  f.side = enumFrom(v, "side", kMarketplaceSideNames, MarketplaceSide::sell);
  f.key = keyFrom(v);
  f.unitPriceGold = record_json::intOr(v, "unitPriceGold", 0);
  f.remainingQuantity = record_json::intOr(v, "remainingQuantity", 0);
  f.originalQuantity = record_json::intOr(v, "originalQuantity", 0);
  f.status = enumFrom(v, "status", kMarketplaceOfferStatusNames, MarketplaceOfferStatus::active);
  if (const Json* items = record_json::present(v, "escrowItems")) f.escrowItems = marketplaceEntriesFromJson(*items);
  f.escrowGold = record_json::intOr(v, "escrowGold", 0);
  f.escrowQuillCoins = record_json::intOr(v, "escrowQuillCoins", 0);
  f.createdAt = timeFrom(v, "createdAt");
  f.expiresAt = timeFrom(v, "expiresAt");
  return f;
}

// Side and status differ from the fallbacks in fromJson, so a side or status lost on the way shows
// up as a difference. The mix of escrowed items, gold and coins is there to fill the fields, not
// as a model of a real offer.
MarketplaceOffer MarketplaceOffer::sample(int seed) {
  MarketplaceOffer f;
  // 31 letters and one digit make the 32 hexadecimal digits of an offer id. The remainder keeps it
  // to one digit for seeds from 0 up: seed 12 ends in 2.
  f.id = "mkt_" + std::string(31, 'c') + std::to_string(seed % 10);
  f.ownerId = "char-" + std::to_string(seed);
  f.ownerAccountId = "acct-" + std::to_string(seed);
  f.side = MarketplaceSide::buy;
  f.key = MarketplaceItemKey::sample(seed);
  f.unitPriceGold = 50 + seed;
  f.remainingQuantity = 3;
  f.originalQuantity = 5;
  f.status = MarketplaceOfferStatus::filled;
  f.escrowItems = {marketplaceSampleEntry(seed)};
  f.escrowGold = 150;
  f.escrowQuillCoins = 4;
  f.createdAt = sampleTime(seed);
  // Seven days, the same span as kOfferLifetimeSeconds in the authority.
  f.expiresAt = f.createdAt + std::chrono::seconds(604800);
  return f;
}

// ---------------------------------------------------------------------------

MarketplaceInboxEntry MarketplaceInboxEntry::clientCopy() const {
  // The owner id stays in the copy; only the account id is emptied.
  MarketplaceInboxEntry copy = *this;
  copy.ownerAccountId.clear();
  return copy;
}

Json MarketplaceInboxEntry::toJson(const MarketplaceInboxEntry& e) {
  Json o = Json::object();
  o["id"] = record_json::text(e.id);
  o["ownerId"] = record_json::text(e.ownerId);
  o["ownerAccountId"] = record_json::text(e.ownerAccountId);
  o["gold"] = e.gold;
  o["quillCoins"] = e.quillCoins;
  o["items"] = marketplaceEntriesToJson(e.items);
  o["createdAt"] = timeText(e.createdAt);
  o["reason"] = record_json::text(e.reason);
  return o;
}

MarketplaceInboxEntry MarketplaceInboxEntry::fromJson(const Json& v) {
  MarketplaceInboxEntry e;
  e.id = record_json::stringOr(v, "id");
  e.ownerId = record_json::stringOr(v, "ownerId");
  e.ownerAccountId = record_json::stringOr(v, "ownerAccountId");
  e.gold = record_json::intOr(v, "gold", 0);
  e.quillCoins = record_json::intOr(v, "quillCoins", 0);
  // Without an items field the list stays empty, as in a parcel that carries only gold or coins.
  if (const Json* items = record_json::present(v, "items")) e.items = marketplaceEntriesFromJson(*items);
  e.createdAt = timeFrom(v, "createdAt");
  e.reason = record_json::stringOr(v, "reason");
  return e;
}

MarketplaceInboxEntry MarketplaceInboxEntry::sample(int seed) {
  MarketplaceInboxEntry e;
  e.id = "ibx_" + std::string(31, 'd') + std::to_string(seed % 10);
  e.ownerId = "char-" + std::to_string(seed);
  e.ownerAccountId = "acct-" + std::to_string(seed);
  e.gold = 900 + seed;
  e.quillCoins = 2;
  // The shifted seeds here and for the time keep a parcel's item and date apart from those of the
  // offer sample with the same seed.
  e.items = {marketplaceSampleEntry(seed + 3)};
  e.createdAt = sampleTime(seed + 1);
  e.reason = "sale_proceeds";
  return e;
}

// ---------------------------------------------------------------------------

Json MarketplaceCatalogSummary::toJson(const MarketplaceCatalogSummary& s) {
  Json o = Json::object();
  o["key"] = MarketplaceItemKey::toJson(s.key);
  // A side without a price is left out, not written as 0, and reads back as none, so "no price"
  // stays distinct from a price of 0.
  if (s.lowestSellPrice) o["lowestSellPrice"] = *s.lowestSellPrice;
  if (s.highestBuyPrice) o["highestBuyPrice"] = *s.highestBuyPrice;
  o["sellQuantity"] = s.sellQuantity;
  o["buyQuantity"] = s.buyQuantity;
  return o;
}

MarketplaceCatalogSummary MarketplaceCatalogSummary::fromJson(const Json& v) {
  MarketplaceCatalogSummary s;
  s.key = keyFrom(v);
  s.lowestSellPrice = record_json::optionalInt(v, "lowestSellPrice");
  s.highestBuyPrice = record_json::optionalInt(v, "highestBuyPrice");
  s.sellQuantity = record_json::intOr(v, "sellQuantity", 0);
  s.buyQuantity = record_json::intOr(v, "buyQuantity", 0);
  return s;
}

MarketplaceCatalogSummary MarketplaceCatalogSummary::sample(int seed) {
  // Filled by position, so the values must follow the field order of the record.
  return MarketplaceCatalogSummary{MarketplaceItemKey::sample(seed), 40 + seed, 35, 10, 2 + seed};
}

}  // namespace quill::sim
