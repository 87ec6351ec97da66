#include "sim/protocol/codecs_economy.h"

#include <algorithm>
#include <cstring>

#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_retirement.h"
#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/wire_ordered.h"
#include "sim/protocol/wire_write.h"

namespace quill::sim::wire {
namespace {

// The record readers' errors, as the wire reports them for the key.
[[noreturn]] void rethrowAsWire(const RecordFormatError& e, std::string_view key) {
  throw WireDecodeError("wire: \"" + std::string(key) + "\": " + e.what());
}

// A number key as the record readers take it: cut toward zero, saturating;
// null is absent; any other kind is the readers' type error.
std::optional<std::int64_t> recordInt(WireValue v, std::string_view field) {
  // An exact integer, as most are, is read before the kind is asked.
  if (const auto i = v.exactInt()) return *i;
  const WireKind k = v.kind();
  if (k == WireKind::Number) return record_json::numberToInt(v.tree());
  if (k == WireKind::Null) {
    v.check();
    return std::nullopt;
  }
  v.check();
  record_json::fail(field, "a number");
}

// CraftedItemData::toJson's object, byte for byte.
void writeCraftText(const CraftedItemData& d, WireWriter& w) {
  if (!isValidUtf8(d.name)) {
    // The tree writer's replacement of broken bytes, which the text writer
    // does not share.
    w.json(CraftedItemData::toJson(d));
    return;
  }
  w.beginObject();
  w.plainKey("name");
  w.string(d.name);
  if (!d.passives.empty()) {
    w.plainKey("passives");
    w.beginArray();
    for (const std::int64_t id : d.passives) {
      w.element();
      w.integer(id);
    }
    w.endArray();
  }
  if (d.look > 0) {
    w.plainKey("look");
    w.integer(d.look);
  }
  if (d.roll > 0) {
    w.plainKey("roll");
    w.integer(d.roll);
  }
  if (d.skin > 0) {
    w.plainKey("skin");
    w.integer(d.skin);
  }
  w.endObject();
}

}  // namespace

template <>
void RecordCodec<CraftedItemData>::writeText(const CraftedItemData& d, WireWriter& w) const {
  writeCraftText(d, w);
}

template <>
void RecordCodec<TradeOfferLine>::writeText(const TradeOfferLine& line, WireWriter& w) const {
  w.beginObject();
  w.plainKey("itemInstanceId");
  w.string(line.itemInstanceId);
  w.plainKey("quantity");
  w.integer(line.quantity);
  if (line.itemClassId) {
    w.plainKey("itemClassId");
    w.integer(*line.itemClassId);
  }
  w.endObject();
}

namespace {

// One stored row read in one pass into the fields the row rules take, each
// key as the tree reader would see it.
std::optional<HeadlessInventoryEntry> sheetRowFrom(WireValue row) {
  SheetRowFields f;
  const auto number = [](WireValue v, SheetRowFields::Field<std::int64_t>& out) {
    const WireKind k = v.kind();
    if (k == WireKind::Number) {
      const auto i = v.exactInt();
      out.value = i ? *i : record_json::numberToInt(v.tree());
      return;
    }
    v.check();
    if (k != WireKind::Null) out.wrongKind = true;
  };
  const auto text = [](WireValue v, SheetRowFields::Field<std::string>& out) {
    const WireKind k = v.kind();
    if (k == WireKind::String) {
      out.value = std::string(v.string());
      return;
    }
    v.check();
    if (k != WireKind::Null) out.wrongKind = true;
  };
  row.withObject([&](WireObject& obj) {
    TakenKeys taken;
    obj.forEachKnownField([&](std::string_view key, WireValue v) {
      if (sameWireKey(key, "itemClassId")) {
        taken.take(0);
        number(v, f.itemClassId);
      } else if (sameWireKey(key, "count")) {
        taken.take(1);
        number(v, f.count);
      } else if (sameWireKey(key, "enhanceLevel")) {
        taken.take(2);
        number(v, f.enhanceLevel);
      } else if (sameWireKey(key, "materialTier")) {
        taken.take(3);
        number(v, f.materialTier);
      } else if (sameWireKey(key, "itemInstanceId")) {
        taken.take(4);
        text(v, f.itemInstanceId);
      } else if (sameWireKey(key, "attackElement")) {
        taken.take(5);
        text(v, f.attackElement);
      } else if (sameWireKey(key, "boundAccountId")) {
        taken.take(6);
        text(v, f.boundAccountId);
      } else if (sameWireKey(key, "boundPlayerName")) {
        taken.take(7);
        text(v, f.boundPlayerName);
      } else if (sameWireKey(key, "wearRemainingSeconds")) {
        taken.take(8);
        if (v.kind() != WireKind::Number) {
          v.check();
        } else if (const double wear = v.number(); wear >= 0) {
          f.wearRemainingSeconds = wear;
        }
      } else if (sameWireKey(key, "appliedShardClassIds")) {
        taken.take(9);
        if (v.kind() != WireKind::Array) {
          v.check();
          return true;
        }
        v.forEachElement([&](WireValue e) {
          if (e.kind() != WireKind::Number) {
            e.check();
            return;
          }
          const auto i = e.exactInt();
          const std::int64_t id = i ? *i : record_json::numberToInt(e.tree());
          if (id > 0) f.appliedShardClassIds.push_back(id);
        });
      } else if (sameWireKey(key, "craft")) {
        taken.take(10);
        f.craft = craftedItemFromWire(v);
      } else {
        v.check();
        return false;
      }
      return true;
    });
  });
  return inventoryEntryFromSheetFields(f);
}

// As sheetRowFrom reads a row, for the keys writeSheetRowText writes, in
// that order (and the older binding key after the newer one). A row of any
// other form is left to the general reader.
bool readOrderedSheetRow(OrderedText& t, std::optional<HeadlessInventoryEntry>& out) {
  SheetRowFields f;
  if (!readOrderedSheetRowFields(t, f)) return false;
  try {
    out = inventoryEntryFromSheetFields(f);
  } catch (const RecordFormatError&) {
    return false;  // the general reader's refusal, with its words
  }
  return true;
}

}  // namespace

bool readOrderedSheetRows(OrderedText& t, std::vector<HeadlessInventoryEntry>& out) {
  return readOrderedList(t, out, [](OrderedText& text, std::vector<HeadlessInventoryEntry>& rows) {
    std::optional<HeadlessInventoryEntry> row;
    if (!readOrderedSheetRow(text, row)) return false;
    if (row) rows.push_back(std::move(*row));
    return true;
  });
}

// As readStashSnapshotFrom reads a stash, for the keys the stash's writer
// writes, in that order. A tab's size comes before its slots there, so each
// row is put in its place as it is read. Whatever the general reader would
// refuse (a stash of more slots than a stash holds, a row it refuses) is
// left to it, so it refuses it with its own words.
bool readOrderedStash(OrderedText& t, AccountStashSnapshot& out) {
  if (!t.take('{') || !t.enter()) return false;
  std::int64_t version = 1;
  std::optional<std::int64_t> gold, coins;
  bool first = true;
  const auto key = [&](std::string_view quoted) __attribute__((always_inline)) {
    if (!t.take(first ? quoted.substr(1) : quoted)) return false;
    first = false;
    return true;
  };
  const auto integer = [&](std::optional<std::int64_t>& to) {
    if (t.null()) return true;
    std::int64_t i = 0;
    if (!t.integer(i)) return false;
    to = i;
    return true;
  };
  if (key(R"(,"version":)") && !t.null() && !t.integer(version)) return false;
  if (key(R"(,"gold":)") && !integer(gold)) return false;
  if (key(R"(,"quillCoins":)") && !integer(coins)) return false;
  // The tabs the stash held before lend their slot storage, as in the
  // general reader.
  std::vector<StashTabSnapshot> tabs = std::move(out.tabs);
  std::size_t count = 0;
  std::int64_t totalSlots = 0;
  if (key(R"(,"tabs":)") && !t.null()) {
    if (!t.take('[') || !t.enter()) return false;
    if (!t.take(']')) {
      std::size_t elements = 0;
      do {
        if (++elements > kMaxWireListLength) return false;
        if (t.null()) continue;
        if (!t.take('{') || !t.enter()) return false;
        bool firstKey = true;
        const auto tabKey = [&](std::string_view quoted) __attribute__((always_inline)) {
          if (!t.take(firstKey ? quoted.substr(1) : quoted)) return false;
          firstKey = false;
          return true;
        };
        std::optional<std::int64_t> tabId, width, height;
        if (tabKey(R"(,"tabId":)") && !integer(tabId)) return false;
        if (tabKey(R"(,"width":)") && !integer(width)) return false;
        if (tabKey(R"(,"height":)") && !integer(height)) return false;
        StashTabSnapshot tab;
        if (count < tabs.size()) tab.slots = std::move(tabs[count].slots);
        // A negative side gives a tab without slots.
        tab.width = std::max<std::int64_t>(width.value_or(10), 0);
        tab.height = std::max<std::int64_t>(height.value_or(10), 0);
        const std::int64_t size = saturatingMul(tab.width, tab.height);
        totalSlots = saturatingAdd(totalSlots, size);
        if (totalSlots > kMaxStashSlots) return false;
        tab.slots.assign(static_cast<std::size_t>(size), std::nullopt);
        if (tabKey(R"(,"slots":)") && !t.null()) {
          if (!t.take('[') || !t.enter()) return false;
          if (!t.take(']')) {
            std::size_t at = 0;
            do {
              // Most slots are empty: a run of them is passed a slot and
              // its comma at a time.
              const char* p = t.at();
              while (t.end() - p >= 5 && std::memcmp(p, "null,", 5) == 0) {
                p += 5;
                ++at;
              }
              t.moveTo(p);
              if (at + 1 > kMaxWireListLength) return false;
              const std::size_t slot = at++;
              if (t.null()) continue;
              std::optional<HeadlessInventoryEntry> row;
              if (!readOrderedSheetRow(t, row)) return false;
              // A row past the tab's size is read and dropped.
              if (slot < tab.slots.size()) tab.slots[slot] = std::move(row);
            } while (t.take(','));
            if (!t.take(']')) return false;
          }
          t.leave();
        }
        if (!t.take('}')) return false;
        t.leave();
        tab.tabId = tabId.value_or(0);
        if (count < tabs.size()) {
          tabs[count] = std::move(tab);
        } else {
          tabs.push_back(std::move(tab));
        }
        ++count;
      } while (t.take(','));
      if (!t.take(']')) return false;
    }
    t.leave();
  }
  if (!t.take('}')) return false;
  t.leave();
  if (count == 0) {
    out = emptyAccountStash(version);
    return true;
  }
  const auto balance = [](std::optional<std::int64_t> v) {
    return std::clamp<std::int64_t>(v.value_or(0), 0, kMaxStashBalance);
  };
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(count), tabs.end());
  out = AccountStashSnapshot{version, std::move(tabs), balance(gold), balance(coins)};
  return true;
}

namespace {

// A text key as the record readers take it: null is absent, any other kind
// than a string is the readers' type error.
std::optional<std::string> recordText(WireValue v, std::string_view field) {
  if (std::string_view s; v.stringIf(s)) return std::string(s);
  const WireKind k = v.kind();
  v.check();
  if (k == WireKind::Null) return std::nullopt;
  record_json::fail(field, "a string");
}

// An enumeration by name: a missing name is the fallback, and so is an
// unknown one, so a newer peer's value never fails a read.
template <class E, std::size_t N>
E recordName(WireValue v, std::string_view field, const std::array<std::string_view, N>& names, E fallback) {
  const auto name = recordText(v, field);
  if (!name) return fallback;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == *name) return static_cast<E>(i);
  }
  return fallback;
}

// Lenient on purpose, as the records' own reader: a time of any other kind,
// or one that does not parse, is the epoch.
Timestamp recordTime(WireValue v) {
  if (v.kind() != WireKind::String) {
    v.check();
    return Timestamp{};
  }
  return parseIsoTimestamp(v.string()).value_or(Timestamp{});
}

MarketplaceItemKey itemKeyFrom(WireValue v) {
  MarketplaceItemKey k;
  if (v.kind() != WireKind::Object) {
    v.check();  // anything but an object is the default key
    return k;
  }
  v.withObject([&](WireObject& obj) {
    obj.forEachField([&](std::string_view key, WireValue f) {
      if (sameWireKey(key, "kind")) {
        k.kind = recordName(f, key, kMarketplaceCommodityKindNames, MarketplaceCommodityKind::item);
      } else if (sameWireKey(key, "itemClassId")) {
        k.itemClassId = recordInt(f, key).value_or(0);
      } else if (sameWireKey(key, "enhanceLevel")) {
        k.enhanceLevel = recordInt(f, key).value_or(0);
      } else if (sameWireKey(key, "materialTier")) {
        k.materialTier = recordInt(f, key).value_or(0);
      } else if (sameWireKey(key, "attackElement")) {
        k.attackElement = recordText(f, key);
      } else {
        f.check();
      }
    });
  });
  return k;
}

// One entry of an offer's escrow or a parcel. The record reader looks at the
// class and the count first and gives up on an entry that names no usable
// item before it reads the rest, so a wrong kind elsewhere in such an entry is
// no error: those are noted and raised only for a usable entry.
std::optional<HeadlessInventoryEntry> marketplaceEntryFrom(WireObject& obj) {
  HeadlessInventoryEntry e;
  e.itemClassId = 0;
  e.count = 0;
  std::optional<std::string> lateError;
  const auto late = [&](std::string_view key, std::string_view expected) {
    if (!lateError) lateError = "\"" + std::string(key) + "\" expects " + std::string(expected);
  };
  const auto lateInt = [&](WireValue v, std::string_view key, std::int64_t& out) {
    if (v.kind() == WireKind::Number || v.kind() == WireKind::Null) {
      out = recordInt(v, key).value_or(0);
      return;
    }
    v.check();
    late(key, "a number");
  };
  const auto lateText = [&](WireValue v, std::string_view key, std::optional<std::string>& out) {
    const WireKind k = v.kind();
    if (k == WireKind::String) {
      out = std::string(v.string());
      return;
    }
    v.check();
    if (k != WireKind::Null) late(key, "a string");
  };
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (sameWireKey(key, "itemClassId")) {
      e.itemClassId = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "count")) {
      e.count = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "itemInstanceId")) {
      lateText(v, key, e.itemInstanceId);
    } else if (sameWireKey(key, "enhanceLevel")) {
      lateInt(v, key, e.enhanceLevel);
    } else if (sameWireKey(key, "materialTier")) {
      lateInt(v, key, e.materialTier);
    } else if (sameWireKey(key, "attackElement")) {
      lateText(v, key, e.attackElement);
    } else if (sameWireKey(key, "appliedShardClassIds") && v.kind() == WireKind::Array) {
      v.forEachElement([&](WireValue id) {
        if (id.kind() != WireKind::Number) {
          id.check();
          return;
        }
        const auto i = id.exactInt();
        e.appliedShardClassIds.push_back(i ? *i : record_json::numberToInt(id.tree()));
      });
    } else if (sameWireKey(key, "wearRemainingSeconds") && v.kind() == WireKind::Number) {
      e.wearRemainingSeconds = v.number();
    } else {
      v.check();
    }
  });
  if (e.itemClassId < 1 || e.count < 1) return std::nullopt;
  if (lateError) throw RecordFormatError(*lateError);
  return e;
}

// A value that is not a list is no entries; elements that are no object, or
// name no usable item, drop out.
std::vector<HeadlessInventoryEntry> marketplaceEntriesFrom(WireValue v) {
  std::vector<HeadlessInventoryEntry> entries;
  if (v.kind() != WireKind::Array) {
    v.check();
    return entries;
  }
  v.forEachElement([&](WireValue e) {
    if (e.kind() != WireKind::Object) {
      e.check();
      return;
    }
    e.withObject([&](WireObject& o) {
      if (auto entry = marketplaceEntryFrom(o)) entries.push_back(std::move(*entry));
    });
  });
  return entries;
}

struct TabRead {
  std::int64_t tabId = 0, width = 10, height = 10;
  // Rows by slot index as they came, with the error a row raised: the tree
  // reader only reads rows inside the tab, whose size may come after them.
  std::vector<std::pair<std::size_t, std::optional<HeadlessInventoryEntry>>> rows;
  std::vector<std::pair<std::size_t, std::string>> rowErrors;
  std::size_t listLength = 0;
  bool slotsIsArray = false;
};

TabRead readTab(WireObject& t) {
  TabRead tab;
  t.forEachField([&](std::string_view key, WireValue v) {
    if (sameWireKey(key, "tabId")) {
      tab.tabId = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "width")) {
      tab.width = recordInt(v, key).value_or(10);
    } else if (sameWireKey(key, "height")) {
      tab.height = recordInt(v, key).value_or(10);
    } else if (sameWireKey(key, "slots") && v.kind() == WireKind::Array) {
      tab.slotsIsArray = true;
      std::size_t i = 0;
      v.forEachElement([&](WireValue e) {
        const std::size_t at = i++;
        // Most slots are empty.
        if (e.skipNull()) return;
        if (e.kind() != WireKind::Object || at >= kMaxStashSlots) {
          e.check();  // ignored, still checked
          return;
        }
        try {
          tab.rows.emplace_back(at, sheetRowFrom(e));
        } catch (const RecordFormatError& err) {
          tab.rowErrors.emplace_back(at, err.what());
        }
      });
      tab.listLength = i;
    } else {
      v.check();
    }
  });
  return tab;
}

}  // namespace

MarketplaceOffer marketplaceOfferFromWire(WireObject& obj) {
  MarketplaceOffer f;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (sameWireKey(key, "id")) {
      f.id = recordText(v, key).value_or(std::string());
    } else if (sameWireKey(key, "ownerId")) {
      f.ownerId = recordText(v, key).value_or(std::string());
    } else if (sameWireKey(key, "ownerAccountId")) {
      f.ownerAccountId = recordText(v, key).value_or(std::string());
    } else if (sameWireKey(key, "side")) {
      f.side = recordName(v, key, kMarketplaceSideNames, MarketplaceSide::sell);
    } else if (sameWireKey(key, "key")) {
      f.key = itemKeyFrom(v);
    } else if (sameWireKey(key, "unitPriceGold")) {
      f.unitPriceGold = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "remainingQuantity")) {
      f.remainingQuantity = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "originalQuantity")) {
      f.originalQuantity = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "status")) {
      f.status = recordName(v, key, kMarketplaceOfferStatusNames, MarketplaceOfferStatus::active);
    } else if (sameWireKey(key, "escrowItems")) {
      f.escrowItems = marketplaceEntriesFrom(v);
    } else if (sameWireKey(key, "escrowGold")) {
      f.escrowGold = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "escrowQuillCoins")) {
      f.escrowQuillCoins = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "createdAt")) {
      f.createdAt = recordTime(v);
    } else if (sameWireKey(key, "expiresAt")) {
      f.expiresAt = recordTime(v);
    } else {
      v.check();
    }
  });
  return f;
}

MarketplaceInboxEntry marketplaceInboxEntryFromWire(WireObject& obj) {
  MarketplaceInboxEntry e;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (sameWireKey(key, "id")) {
      e.id = recordText(v, key).value_or(std::string());
    } else if (sameWireKey(key, "ownerId")) {
      e.ownerId = recordText(v, key).value_or(std::string());
    } else if (sameWireKey(key, "ownerAccountId")) {
      e.ownerAccountId = recordText(v, key).value_or(std::string());
    } else if (sameWireKey(key, "gold")) {
      e.gold = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "quillCoins")) {
      e.quillCoins = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "items")) {
      e.items = marketplaceEntriesFrom(v);
    } else if (sameWireKey(key, "createdAt")) {
      e.createdAt = recordTime(v);
    } else if (sameWireKey(key, "reason")) {
      e.reason = recordText(v, key).value_or(std::string());
    } else {
      v.check();
    }
  });
  return e;
}

MarketplaceCatalogSummary marketplaceSummaryFromWire(WireObject& obj) {
  MarketplaceCatalogSummary s;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (sameWireKey(key, "key")) {
      s.key = itemKeyFrom(v);
    } else if (sameWireKey(key, "lowestSellPrice")) {
      s.lowestSellPrice = recordInt(v, key);
    } else if (sameWireKey(key, "highestBuyPrice")) {
      s.highestBuyPrice = recordInt(v, key);
    } else if (sameWireKey(key, "sellQuantity")) {
      s.sellQuantity = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "buyQuantity")) {
      s.buyQuantity = recordInt(v, key).value_or(0);
    } else {
      v.check();
    }
  });
  return s;
}

TradeOfferLine tradeOfferLineFromWire(WireObject& obj) {
  TradeOfferLine line;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (sameWireKey(key, "itemInstanceId")) {
      line.itemInstanceId = recordText(v, key).value_or(std::string());
    } else if (sameWireKey(key, "quantity")) {
      line.quantity = recordInt(v, key).value_or(0);
    } else if (sameWireKey(key, "itemClassId")) {
      line.itemClassId = recordInt(v, key);
    } else {
      v.check();
    }
  });
  return line;
}

namespace {

// The next key of a record read in the writer's order: true when it is the
// one given (",\"key\":"), written without its comma when no key came before.
class EconomyOrderedKeys {
 public:
  explicit EconomyOrderedKeys(OrderedText& t) : _t(t) {}
  [[gnu::always_inline]] bool operator()(std::string_view quoted) {
    if (!_t.take(_first ? quoted.substr(1) : quoted)) return false;
    _first = false;
    return true;
  }

 private:
  OrderedText& _t;
  bool _first = true;
};

bool readEconomyOrderedText(OrderedText& t, std::string& out) {
  std::string_view s;
  if (!t.string(s)) return false;
  out.assign(s);
  return true;
}

// As recordName reads a name: an unknown one is the fallback.
template <class E, std::size_t N>
bool readEconomyOrderedName(OrderedText& t, const std::array<std::string_view, N>& names, E fallback, E& out) {
  std::string_view s;
  if (!t.string(s)) return false;
  out = fallback;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == s) {
      out = static_cast<E>(i);
      break;
    }
  }
  return true;
}

// As recordTime reads a time: one that does not parse is the epoch.
bool readEconomyOrderedTime(OrderedText& t, Timestamp& out) {
  std::string_view s;
  if (!t.string(s)) return false;
  out = parseIsoTimestamp(s).value_or(Timestamp{});
  return true;
}

// A list of records as readAreaRecordsFrom reads one; null elements are
// passed over as the elements that are no object.
template <class R, bool (*ReadOne)(OrderedText&, R&)>
bool readEconomyOrderedList(OrderedText& t, std::vector<R>& out) {
  return readOrderedList(
      t, out, [](OrderedText& text, std::vector<R>& records) { return ReadOne(text, records.emplace_back()); });
}

// One id of a list of ids, each an integer.
bool readEconomyOrderedId(OrderedText& t, std::vector<std::int64_t>& out) {
  std::int64_t id = 0;
  if (!t.integer(id)) return false;
  out.push_back(id);
  return true;
}

// As itemKeyFrom reads a key, for the keys writeKeyText writes, in order.
bool readOrderedItemKey(OrderedText& t, MarketplaceItemKey& k) {
  if (!t.take('{') || !t.enter()) return false;
  EconomyOrderedKeys key(t);
  if (key(R"(,"kind":)") &&
      !readEconomyOrderedName(t, kMarketplaceCommodityKindNames, MarketplaceCommodityKind::item, k.kind)) {
    return false;
  }
  if (key(R"(,"itemClassId":)") && !t.integer(k.itemClassId)) return false;
  if (key(R"(,"enhanceLevel":)") && !t.integer(k.enhanceLevel)) return false;
  if (key(R"(,"materialTier":)") && !t.integer(k.materialTier)) return false;
  if (key(R"(,"attackElement":)")) {
    std::string_view s;
    if (!t.string(s)) return false;
    k.attackElement.emplace(s);
  }
  if (!t.take('}')) return false;
  t.leave();
  return true;
}

// As marketplaceEntriesFrom reads an escrow's or a parcel's entries, for the
// keys writeEntriesText writes, in order: an entry that names no usable item
// drops out.
bool readOrderedMarketplaceEntries(OrderedText& t, std::vector<HeadlessInventoryEntry>& out) {
  return readOrderedList(t, out, [](OrderedText& text, std::vector<HeadlessInventoryEntry>& entries) {
    if (!text.take('{') || !text.enter()) return false;
    HeadlessInventoryEntry e;
    e.itemClassId = 0;
    e.count = 0;
    EconomyOrderedKeys key(text);
    if (key(R"(,"itemInstanceId":)")) {
      std::string_view s;
      if (!text.string(s)) return false;
      e.itemInstanceId.emplace(s);
    }
    if (key(R"(,"itemClassId":)") && !text.integer(e.itemClassId)) return false;
    if (key(R"(,"count":)") && !text.integer(e.count)) return false;
    if (key(R"(,"enhanceLevel":)") && !text.integer(e.enhanceLevel)) return false;
    if (key(R"(,"materialTier":)") && !text.integer(e.materialTier)) return false;
    if (key(R"(,"attackElement":)")) {
      std::string_view s;
      if (!text.string(s)) return false;
      e.attackElement.emplace(s);
    }
    if (key(R"(,"appliedShardClassIds":)")) {
      if (!readOrderedList<OrderedNulls::Read>(text, e.appliedShardClassIds, readEconomyOrderedId)) return false;
    }
    if (!text.take('}')) return false;
    text.leave();
    if (e.itemClassId >= 1 && e.count >= 1) entries.push_back(std::move(e));
    return true;
  });
}

// As marketplaceOfferFromWire reads an offer, for the keys writeOfferText
// writes in either form, in order.
bool readOrderedMarketplaceOffer(OrderedText& t, MarketplaceOffer& f) {
  if (!t.take('{') || !t.enter()) return false;
  EconomyOrderedKeys key(t);
  if (key(R"(,"id":)") && !readEconomyOrderedText(t, f.id)) return false;
  if (key(R"(,"ownerId":)") && !readEconomyOrderedText(t, f.ownerId)) return false;
  if (key(R"(,"side":)") && !readEconomyOrderedName(t, kMarketplaceSideNames, MarketplaceSide::sell, f.side)) {
    return false;
  }
  if (key(R"(,"key":)") && !readOrderedItemKey(t, f.key)) return false;
  if (key(R"(,"unitPriceGold":)") && !t.integer(f.unitPriceGold)) return false;
  if (key(R"(,"remainingQuantity":)") && !t.integer(f.remainingQuantity)) return false;
  if (key(R"(,"originalQuantity":)") && !t.integer(f.originalQuantity)) return false;
  if (key(R"(,"status":)") &&
      !readEconomyOrderedName(t, kMarketplaceOfferStatusNames, MarketplaceOfferStatus::active, f.status)) {
    return false;
  }
  if (key(R"(,"escrowItems":)") && !readOrderedMarketplaceEntries(t, f.escrowItems)) return false;
  if (key(R"(,"escrowGold":)") && !t.integer(f.escrowGold)) return false;
  if (key(R"(,"escrowQuillCoins":)") && !t.integer(f.escrowQuillCoins)) return false;
  if (key(R"(,"createdAt":)") && !readEconomyOrderedTime(t, f.createdAt)) return false;
  if (key(R"(,"expiresAt":)") && !readEconomyOrderedTime(t, f.expiresAt)) return false;
  if (!t.take('}')) return false;
  t.leave();
  return true;
}

// As marketplaceInboxEntryFromWire reads a parcel, for the keys
// writeOwnerInboxText writes, in order.
bool readOrderedMarketplaceInboxEntry(OrderedText& t, MarketplaceInboxEntry& e) {
  if (!t.take('{') || !t.enter()) return false;
  EconomyOrderedKeys key(t);
  if (key(R"(,"id":)") && !readEconomyOrderedText(t, e.id)) return false;
  if (key(R"(,"ownerId":)") && !readEconomyOrderedText(t, e.ownerId)) return false;
  if (key(R"(,"gold":)") && !t.integer(e.gold)) return false;
  if (key(R"(,"quillCoins":)") && !t.integer(e.quillCoins)) return false;
  if (key(R"(,"items":)") && !readOrderedMarketplaceEntries(t, e.items)) return false;
  if (key(R"(,"createdAt":)") && !readEconomyOrderedTime(t, e.createdAt)) return false;
  if (key(R"(,"reason":)") && !readEconomyOrderedText(t, e.reason)) return false;
  if (!t.take('}')) return false;
  t.leave();
  return true;
}

// As marketplaceSummaryFromWire reads a summary, for the keys
// writeSummaryText writes, in order.
bool readOrderedMarketplaceSummary(OrderedText& t, MarketplaceCatalogSummary& s) {
  if (!t.take('{') || !t.enter()) return false;
  EconomyOrderedKeys key(t);
  std::int64_t price = 0;
  if (key(R"(,"key":)") && !readOrderedItemKey(t, s.key)) return false;
  if (key(R"(,"lowestSellPrice":)")) {
    if (!t.integer(price)) return false;
    s.lowestSellPrice = price;
  }
  if (key(R"(,"highestBuyPrice":)")) {
    if (!t.integer(price)) return false;
    s.highestBuyPrice = price;
  }
  if (key(R"(,"sellQuantity":)") && !t.integer(s.sellQuantity)) return false;
  if (key(R"(,"buyQuantity":)") && !t.integer(s.buyQuantity)) return false;
  if (!t.take('}')) return false;
  t.leave();
  return true;
}

// As tradeOfferLineFromWire reads a line, for the keys its writer writes, in
// order.
bool readOrderedTradeOfferLine(OrderedText& t, TradeOfferLine& line) {
  if (!t.take('{') || !t.enter()) return false;
  EconomyOrderedKeys key(t);
  if (key(R"(,"itemInstanceId":)") && !readEconomyOrderedText(t, line.itemInstanceId)) return false;
  if (key(R"(,"quantity":)") && !t.integer(line.quantity)) return false;
  if (key(R"(,"itemClassId":)")) {
    std::int64_t id = 0;
    if (!t.integer(id)) return false;
    line.itemClassId = id;
  }
  if (!t.take('}')) return false;
  t.leave();
  return true;
}

}  // namespace

bool readOrderedMarketplaceOffers(OrderedText& t, std::vector<MarketplaceOffer>& out) {
  return readEconomyOrderedList<MarketplaceOffer, &readOrderedMarketplaceOffer>(t, out);
}
bool readOrderedMarketplaceInbox(OrderedText& t, std::vector<MarketplaceInboxEntry>& out) {
  return readEconomyOrderedList<MarketplaceInboxEntry, &readOrderedMarketplaceInboxEntry>(t, out);
}
bool readOrderedMarketplaceSummaries(OrderedText& t, std::vector<MarketplaceCatalogSummary>& out) {
  return readEconomyOrderedList<MarketplaceCatalogSummary, &readOrderedMarketplaceSummary>(t, out);
}
bool readOrderedTradeOfferLines(OrderedText& t, std::vector<TradeOfferLine>& out) {
  return readEconomyOrderedList<TradeOfferLine, &readOrderedTradeOfferLine>(t, out);
}

void writeSheetRowText(const HeadlessInventoryEntry& e, WireWriter& w) {
  w.beginObject();
  if (e.itemInstanceId && ItemInstanceIds::isValid(*e.itemInstanceId)) {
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
  if (e.wearRemainingSeconds) {
    w.plainKey("wearRemainingSeconds");
    w.number(*e.wearRemainingSeconds);
  }
  if (e.attackElement) {
    w.plainKey("attackElement");
    w.string(*e.attackElement);
  }
  if (!e.appliedShardClassIds.empty()) {
    w.plainKey("appliedShardClassIds");
    w.beginArray();
    for (const std::int64_t id : e.appliedShardClassIds) {
      w.element();
      w.integer(id);
    }
    w.endArray();
  }
  if (BoundItemClasses::isBoundClass(e.itemClassId) && e.boundPlayerName && !e.boundPlayerName->empty()) {
    w.plainKey("boundAccountId");
    w.string(*e.boundPlayerName);
  }
  if (e.craft) {
    w.plainKey("craft");
    writeCraftText(*e.craft, w);
  }
  w.endObject();
}

void writeSheetRowsText(const std::vector<HeadlessInventoryEntry>& entries, WireWriter& w) {
  w.beginArray();
  for (const HeadlessInventoryEntry& e : entries) {
    w.element();
    writeSheetRowText(e, w);
  }
  w.endArray();
}

void readSheetRowsFrom(WireValue list, std::vector<HeadlessInventoryEntry>& out, std::string_view key) {
  out.clear();
  try {
    list.forEachElement([&](WireValue e) {
      if (e.kind() != WireKind::Object) {
        e.check();
        return;
      }
      if (auto row = sheetRowFrom(e)) out.push_back(std::move(*row));
    });
  } catch (const RecordFormatError& e) {
    rethrowAsWire(e, key);
  }
}

void StashSnapshotCodec::writeText(const AccountStashSnapshot& stash, WireWriter& w) const {
  w.beginObject();
  w.plainKey("version");
  w.integer(stash.version);
  w.plainKey("gold");
  w.integer(stash.gold);
  w.plainKey("quillCoins");
  w.integer(stash.quillCoins);
  w.plainKey("tabs");
  w.beginArray();
  for (const StashTabSnapshot& tab : stash.tabs) {
    w.element();
    w.beginObject();
    w.plainKey("tabId");
    w.integer(tab.tabId);
    w.plainKey("width");
    w.integer(tab.width);
    w.plainKey("height");
    w.integer(tab.height);
    w.plainKey("slots");
    w.beginArray();
    // Most slots are empty: a run of them is appended as one piece of
    // commas and nulls.
    static constexpr std::string_view kNulls =
        ",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"
        "null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null";
    constexpr std::size_t kNullText = 5;
    const std::size_t count = tab.slots.size();
    for (std::size_t i = 0; i < count;) {
      if (tab.slots[i]) {
        if (i > 0) w.raw(",");
        writeSheetRowText(*tab.slots[i], w);
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < count && !tab.slots[end] && end - i < kNulls.size() / kNullText) ++end;
      // The first slot of the list has no comma before it.
      const std::size_t skip = i == 0 ? 1 : 0;
      w.raw(kNulls.substr(skip, (end - i) * kNullText - skip));
      i = end;
    }
    w.endArray();
    w.endObject();
  }
  w.endArray();
  w.endObject();
}

void readStashSnapshotFrom(WireObject& obj, std::string_view key, AccountStashSnapshot& out) {
  try {
    std::int64_t version = 1;
    std::optional<std::int64_t> gold, coins;
    // The balances are read only when a tab was: a balance of the wrong kind
    // beside no tabs is no error.
    std::optional<std::string> balanceError;
    const auto readBalance = [&](WireValue v, std::string_view k, std::optional<std::int64_t>& into) {
      try {
        into = recordInt(v, k);
      } catch (const RecordFormatError& e) {
        if (!balanceError) balanceError = e.what();
      }
    };
    // The tabs the stash held before (a record's default holds one of 100
    // empty slots) lend their slot storage to the tabs read, in order, so a
    // stash read over its default allocates no slots it throws away.
    std::vector<StashTabSnapshot> tabs = std::move(out.tabs);
    std::size_t count = 0;
    std::int64_t totalSlots = 0;
    obj.forEachField([&](std::string_view k, WireValue v) {
      if (k == "version") {
        version = recordInt(v, k).value_or(1);
      } else if (k == "gold") {
        readBalance(v, k, gold);
      } else if (k == "quillCoins") {
        readBalance(v, k, coins);
      } else if (k == "tabs" && v.kind() == WireKind::Array) {
        v.forEachElement([&](WireValue t) {
          if (t.kind() != WireKind::Object) {
            t.check();
            return;
          }
          TabRead read;
          t.withObject([&](WireObject& o) { read = readTab(o); });
          StashTabSnapshot tab;
          if (count < tabs.size()) tab.slots = std::move(tabs[count].slots);
          // A negative side gives a tab without slots.
          tab.width = std::max<std::int64_t>(read.width, 0);
          tab.height = std::max<std::int64_t>(read.height, 0);
          const std::int64_t size = saturatingMul(tab.width, tab.height);
          totalSlots = saturatingAdd(totalSlots, size);
          if (totalSlots > kMaxStashSlots) throw RecordFormatError("the stash claims more slots than a stash can hold");
          tab.slots.assign(static_cast<std::size_t>(size), std::nullopt);
          const std::size_t inside = read.slotsIsArray ? std::min(read.listLength, tab.slots.size()) : 0;
          for (const auto& [at, why] : read.rowErrors) {
            if (at < inside) throw RecordFormatError(why);
          }
          for (auto& [at, row] : read.rows) {
            if (at < inside) tab.slots[at] = std::move(row);
          }
          tab.tabId = read.tabId;
          if (count < tabs.size()) {
            tabs[count] = std::move(tab);
          } else {
            tabs.push_back(std::move(tab));
          }
          ++count;
        });
      } else {
        v.check();
      }
    });
    if (count == 0) {
      out = emptyAccountStash(version);
      return;
    }
    if (balanceError) throw RecordFormatError(*balanceError);
    const auto balance = [](std::optional<std::int64_t> v) {
      return std::clamp<std::int64_t>(v.value_or(0), 0, kMaxStashBalance);
    };
    tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(count), tabs.end());
    out = AccountStashSnapshot{version, std::move(tabs), balance(gold), balance(coins)};
  } catch (const RecordFormatError& e) {
    rethrowAsWire(e, key);
  }
}

}  // namespace quill::sim::wire
