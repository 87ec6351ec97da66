#include "sim/protocol/codecs_economy.h"

#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_retirement.h"
#include "sim/protocol/shared_payloads.h"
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
  const WireKind k = v.kind();
  if (k == WireKind::Number) {
    if (const auto i = v.exactInt()) return *i;
    return record_json::numberToInt(v.tree());
  }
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
  w.key("name");
  w.string(d.name);
  if (!d.passives.empty()) {
    w.key("passives");
    w.beginArray();
    for (const std::int64_t id : d.passives) {
      w.element();
      w.integer(id);
    }
    w.endArray();
  }
  if (d.look > 0) {
    w.key("look");
    w.integer(d.look);
  }
  if (d.roll > 0) {
    w.key("roll");
    w.integer(d.roll);
  }
  if (d.skin > 0) {
    w.key("skin");
    w.integer(d.skin);
  }
  w.endObject();
}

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
    obj.forEachField([&](std::string_view key, WireValue v) {
      if (sameWireKey(key, "itemClassId")) {
        number(v, f.itemClassId);
      } else if (sameWireKey(key, "count")) {
        number(v, f.count);
      } else if (sameWireKey(key, "enhanceLevel")) {
        number(v, f.enhanceLevel);
      } else if (sameWireKey(key, "materialTier")) {
        number(v, f.materialTier);
      } else if (sameWireKey(key, "itemInstanceId")) {
        text(v, f.itemInstanceId);
      } else if (sameWireKey(key, "attackElement")) {
        text(v, f.attackElement);
      } else if (sameWireKey(key, "boundAccountId")) {
        text(v, f.boundAccountId);
      } else if (sameWireKey(key, "boundPlayerName")) {
        text(v, f.boundPlayerName);
      } else if (sameWireKey(key, "wearRemainingSeconds") && v.kind() == WireKind::Number) {
        if (const double wear = v.number(); wear >= 0) f.wearRemainingSeconds = wear;
      } else if (sameWireKey(key, "appliedShardClassIds") && v.kind() == WireKind::Array) {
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
        f.craft = craftedItemFromWire(v);
      } else {
        v.check();
      }
    });
  });
  return inventoryEntryFromSheetFields(f);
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
    if (key == "tabId") {
      tab.tabId = recordInt(v, key).value_or(0);
    } else if (key == "width") {
      tab.width = recordInt(v, key).value_or(10);
    } else if (key == "height") {
      tab.height = recordInt(v, key).value_or(10);
    } else if (key == "slots" && v.kind() == WireKind::Array) {
      tab.slotsIsArray = true;
      std::size_t i = 0;
      v.forEachElement([&](WireValue e) {
        const std::size_t at = i++;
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

void writeSheetRowText(const HeadlessInventoryEntry& e, WireWriter& w) {
  w.beginObject();
  if (e.itemInstanceId && ItemInstanceIds::isValid(*e.itemInstanceId)) {
    w.key("itemInstanceId");
    w.string(*e.itemInstanceId);
  }
  w.key("itemClassId");
  w.integer(e.itemClassId);
  w.key("count");
  w.integer(e.count);
  w.key("enhanceLevel");
  w.integer(e.enhanceLevel);
  w.key("materialTier");
  w.integer(e.materialTier);
  if (e.wearRemainingSeconds) {
    w.key("wearRemainingSeconds");
    w.number(*e.wearRemainingSeconds);
  }
  if (e.attackElement) {
    w.key("attackElement");
    w.string(*e.attackElement);
  }
  if (!e.appliedShardClassIds.empty()) {
    w.key("appliedShardClassIds");
    w.beginArray();
    for (const std::int64_t id : e.appliedShardClassIds) {
      w.element();
      w.integer(id);
    }
    w.endArray();
  }
  if (UniqueItemRules::isBoundClass(e.itemClassId) && e.boundPlayerName && !e.boundPlayerName->empty()) {
    w.key("boundAccountId");
    w.string(*e.boundPlayerName);
  }
  if (e.craft) {
    w.key("craft");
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
  w.key("version");
  w.integer(stash.version);
  w.key("gold");
  w.integer(stash.gold);
  w.key("quillCoins");
  w.integer(stash.quillCoins);
  w.key("tabs");
  w.beginArray();
  for (const StashTabSnapshot& tab : stash.tabs) {
    w.element();
    w.beginObject();
    w.key("tabId");
    w.integer(tab.tabId);
    w.key("width");
    w.integer(tab.width);
    w.key("height");
    w.integer(tab.height);
    w.key("slots");
    w.beginArray();
    // Most slots are empty: their commas and nulls are appended in one go.
    std::string& out = w.out();
    for (std::size_t i = 0; i < tab.slots.size(); ++i) {
      if (i > 0) out += ',';
      if (tab.slots[i]) {
        writeSheetRowText(*tab.slots[i], w);
      } else {
        out += "null";
      }
    }
    w.endArray();
    w.endObject();
  }
  w.endArray();
  w.endObject();
}

AccountStashSnapshot stashSnapshotFromWire(WireObject& obj, std::string_view key) {
  try {
    std::int64_t version = 1;
    std::optional<std::int64_t> gold, coins;
    // The balances are read only when a tab was: a balance of the wrong kind
    // beside no tabs is no error.
    std::optional<std::string> balanceError;
    const auto readBalance = [&](WireValue v, std::string_view k, std::optional<std::int64_t>& out) {
      try {
        out = recordInt(v, k);
      } catch (const RecordFormatError& e) {
        if (!balanceError) balanceError = e.what();
      }
    };
    std::vector<StashTabSnapshot> tabs;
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
          // A negative side gives a tab without slots.
          tab.width = std::max<std::int64_t>(read.width, 0);
          tab.height = std::max<std::int64_t>(read.height, 0);
          const std::int64_t size = saturatingMul(tab.width, tab.height);
          totalSlots = saturatingAdd(totalSlots, size);
          if (totalSlots > kMaxStashSlots) throw RecordFormatError("the stash claims more slots than a stash can hold");
          tab.slots.resize(static_cast<std::size_t>(size));
          const std::size_t inside = read.slotsIsArray ? std::min(read.listLength, tab.slots.size()) : 0;
          for (const auto& [at, why] : read.rowErrors) {
            if (at < inside) throw RecordFormatError(why);
          }
          for (auto& [at, row] : read.rows) {
            if (at < inside) tab.slots[at] = std::move(row);
          }
          tab.tabId = read.tabId;
          tabs.push_back(std::move(tab));
        });
      } else {
        v.check();
      }
    });
    if (tabs.empty()) return emptyAccountStash(version);
    if (balanceError) throw RecordFormatError(*balanceError);
    const auto balance = [](std::optional<std::int64_t> v) {
      return std::clamp<std::int64_t>(v.value_or(0), 0, kMaxStashBalance);
    };
    return AccountStashSnapshot{version, std::move(tabs), balance(gold), balance(coins)};
  } catch (const RecordFormatError& e) {
    rethrowAsWire(e, key);
  }
}

}  // namespace quill::sim::wire
