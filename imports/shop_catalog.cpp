/*
 * Reads the shop file into two stores: a price list per vendor for the shop rules, and vendor
 * definitions with ordered offers for the screens. One text load fills the price list first and
 * then walks the same document again for the definitions. Both passes share readOffer and
 * mergeSellGroupOffers, so the offer shown and the offer charged come out alike. The price list
 * skips malformed entries where the definitions throw on them. Group offers are expanded from the
 * item balance data during the load, so items loaded afterwards do not appear until the shops are
 * loaded again.
 */
#include "imports/shop_catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/item_balance.h"
#include "imports/memoised_load.h"
#include "sim/core/asset_bundle.h"

namespace quill::sim {
namespace {

struct BalanceState {
  CatalogMap<std::string, ShopBalanceData::Vendor> vendors;
};

BalanceState& balance() {
  static BalanceState s;
  return s;
}

struct ImportState {
  CatalogMap<std::string, ShopVendorDef> vendors;
  MemoisedLoad load{LoadFlavour::lenient};
};

ImportState& imports() {
  static ImportState s;
  return s;
}

ShopCurrency defaultCurrency(const std::string& vendorId) {
  return vendorId == "personal" ? ShopCurrency::quillCoins : ShopCurrency::gold;
}

// A currency that is missing, not text or not one of the two known names falls back to the
// vendor's default: "silver" gives quillCoins at "personal" and gold at any other vendor.
ShopCurrency currencyOf(const Json& offer, const std::string& vendorId) {
  const Json* c = member(offer, "currency");
  if (c != nullptr && c->is_string()) {
    if (*c == "gold") return ShopCurrency::gold;
    if (*c == "quillCoins") return ShopCurrency::quillCoins;
  }
  return defaultCurrency(vendorId);
}

ShopOffer readOffer(const Json& o, const std::string& vendorId) {
  ShopOffer offer;
  offer.itemId = requireNumberAsInt(o, "itemId");
  offer.price = readNumberAsInt(o, "price").value_or(0);
  offer.count = readNumberAsInt(o, "count").value_or(1);
  offer.currency = currencyOf(o, vendorId);
  // A list with no usable name, such as [""], parses to absent, which means the offer is sold in
  // every land.
  if (const Json* lands = member(o, "lands")) offer.lands = ShopBalanceData::parseLands(*lands);
  return offer;
}

const Json* vendorsOf(const Json& document) {
  return readObject(document, "vendors");
}

}  // namespace

std::vector<ShopGroupPriceRule> ShopBalanceData::parseGroupPriceRules(const Json& value) {
  std::vector<ShopGroupPriceRule> rules;
  if (!value.is_array()) return rules;
  for (const Json& e : value) {
    if (!e.is_object()) continue;
    const ShopGroupPriceRule rule{readNumberAsInt(e, "itemGroup").value_or(0), readNumberAsInt(e, "price").value_or(0)};
    // Group 0 is valid and is also the default, so {"price": 5} becomes a rule for group 0. A rule
    // without a price reads as 0 and is dropped.
    if (rule.itemGroup < 0 || rule.price < 1) continue;
    rules.push_back(rule);
  }
  return rules;
}

std::optional<std::vector<std::string>> ShopBalanceData::parseLands(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> lands;
  for (const Json& e : value) {
    if (e.is_string() && !e.get_ref<const std::string&>().empty()) lands.push_back(e.get<std::string>());
  }
  if (lands.empty()) return std::nullopt;
  return lands;
}

bool ShopBalanceData::landsAllow(const std::optional<std::vector<std::string>>& lands,
                                 const std::optional<std::string>& landId) {
  // Absent and empty differ here: an empty list would refuse every land. parseLands never returns
  // one, giving absent instead.
  if (!lands) return true;
  return landId && std::find(lands->begin(), lands->end(), *landId) != lands->end();
}

bool ShopOffer::soldInLand(const std::optional<std::string>& landId) const {
  return ShopBalanceData::landsAllow(lands, landId);
}

void ShopBalanceData::mergeSellGroupOffers(CatalogMap<std::int64_t, ShopOffer>& offers,
                                           const std::vector<ShopGroupPriceRule>& rules) {
  for (const ShopGroupPriceRule& rule : rules) {
    for (const std::int64_t id : ItemBalanceData::idsInGroup(rule.itemGroup)) {
      // Only missing ids are filled, so an explicit offer beats a group rule: item 50 listed at 30
      // stays at 30 when its group sells at 10. Between two rules covering the same item the first
      // wins, the reverse of the buy groups. The empty last field leaves lands absent, so group
      // offers are sold everywhere.
      if (!offers.contains(id)) offers.insert_or_assign(id, ShopOffer{id, rule.price, 1, ShopCurrency::gold, {}});
    }
  }
}

void ShopBalanceData::loadFromDecoded(const Json& document) {
  BalanceState& s = balance();
  s.vendors.clear();
  const Json* vendors = vendorsOf(document);
  if (vendors == nullptr) return;
  for (const auto& [vendorId, vendor] : vendors->items()) {
    if (!vendor.is_object()) continue;
    try {
      Vendor v;
      if (const Json* offers = readList(vendor, "offers")) {
        for (const Json& o : *offers) {
          // Entries skipped here make ShopImport throw when it reads the same document, so a full
          // shop load still reports them.
          if (!o.is_object() || present(o, "itemId") == nullptr) continue;
          ShopOffer offer = readOffer(o, vendorId);
          // The id is copied out first because the offer is moved into the map in the same call
          // that needs the key.
          const std::int64_t id = offer.itemId;
          v.offers.insert_or_assign(id, std::move(offer));
        }
      }
      const Json* buy = member(vendor, "buyGroups");
      // A later rule for a group replaces an earlier one, here as across
      // vendors: the file reads top to bottom as its last word on a price.
      for (const ShopGroupPriceRule& rule : parseGroupPriceRules(buy != nullptr ? *buy : Json())) {
        v.buyPriceByGroup.insert_or_assign(rule.itemGroup, rule.price);
      }
      const Json* sell = member(vendor, "sellGroups");
      mergeSellGroupOffers(v.offers, parseGroupPriceRules(sell != nullptr ? *sell : Json()));
      s.vendors.insert_or_assign(vendorId, std::move(v));
    } catch (...) {
      // The price list has no path of its own and names the shop file, which both passes read.
      rethrowInRecord(ShopImport::path, "vendor \"" + vendorId + "\"");
    }
  }
}

const CatalogMap<std::string, ShopBalanceData::Vendor>& ShopBalanceData::vendors() {
  return balance().vendors;
}

// Gives null for an unknown vendor as well as an unsold item. The pointer leads into the price
// list, so it must not be held across a load or clear.
const ShopOffer* ShopBalanceData::offerFor(const std::string& vendorId, std::int64_t itemId) {
  const Vendor* v = balance().vendors.get(vendorId);
  return v == nullptr ? nullptr : v->offers.get(itemId);
}

void ShopBalanceData::clear() {
  balance().vendors.clear();
}

void ShopImport::loadFromJsonString(const std::string& text) {
  ImportState& s = imports();
  s.vendors.clear();
  s.load.clearLoaded();
  const Json doc = parseContentJson(text, path);
  if (!doc.is_object()) return;
  // The price list is complete before the first definition is built. If a vendor below then
  // throws, the prices stay loaded and only the vendors before it have definitions.
  ShopBalanceData::loadFromDecoded(doc);
  const Json* vendors = vendorsOf(doc);
  if (vendors == nullptr) return;
  for (const auto& [vendorId, vendor] : vendors->items()) {
    try {
      // Thrown inside the try so that the handler below can add which vendor it concerns.
      if (!vendor.is_object()) throw ContentError("a vendor must be an object");
      std::vector<ShopOffer> explicitOffers;
      if (const Json* offers = readList(vendor, "offers")) {
        std::size_t index = 0;
        for (const Json& o : *offers) {
          // Offer positions count from 0, so "offer #2" is the third entry of the list.
          if (!o.is_object()) throw ContentError("offer #" + std::to_string(index) + " is not an object");
          if (present(o, "itemId") == nullptr)
            throw ContentError("offer #" + std::to_string(index) + " has no \"itemId\"");
          explicitOffers.push_back(readOffer(o, vendorId));
          ++index;
        }
      }
      // The title falls back to the vendor id. The subtitle is read but its value is dropped, as
      // the definition has no field for it.
      ShopVendorDef def;
      def.title = readString(vendor, "title").value_or(vendorId);
      (void)readString(vendor, "subtitle");
      def.categories = isJsonTrue(vendor, "categories");
      CatalogMap<std::int64_t, ShopOffer> byItem;
      // Offers for item 5 at 10, item 8 at 20 and item 5 again at 12 leave two entries: item 5 at
      // 12, then item 8 at 20. Group offers are added after these, so they follow the explicit
      // ones on screen.
      for (const ShopOffer& offer : explicitOffers) byItem.insert_or_assign(offer.itemId, offer);
      const Json* sell = member(vendor, "sellGroups");
      ShopBalanceData::mergeSellGroupOffers(byItem,
                                            ShopBalanceData::parseGroupPriceRules(sell != nullptr ? *sell : Json()));
      // One card an item, as the price list holds it: an item listed twice
      // shows the later offer in the earlier place, the one a cart is charged.
      for (const auto& [id, offer] : byItem) def.offers.push_back(offer);
      s.vendors.insert_or_assign(vendorId, std::move(def));
    } catch (...) {
      rethrowInRecord(path, "vendor \"" + vendorId + "\"");
    }
  }
}

void ShopImport::load() {
  ImportState& s = imports();
  // MemoisedLoad runs the callable and holds the loaded flag and error text that isLoaded() and
  // lastError() return.
  s.load.run([] {
    loadFromJsonString(applicationAssetBundle().readText(path));
    return true;
  });
}

bool ShopImport::isLoaded() {
  return imports().load.loaded();
}
const std::string& ShopImport::lastError() {
  return imports().load.lastError();
}
const CatalogMap<std::string, ShopVendorDef>& ShopImport::vendors() {
  return imports().vendors;
}

const ShopVendorDef* ShopImport::forVendor(ShopVendor vendor) {
  // Every value other than ulf maps to "personal", so a new enumerator needs its own key here. The
  // result is null when the file has no such vendor or nothing is loaded.
  return imports().vendors.get(vendor == ShopVendor::ulf ? "ulf" : "personal");
}

// Definitions, load state and price list are reset together, so no prices remain for vendors that
// are gone.
void ShopImport::reset() {
  imports().vendors.clear();
  imports().load.reset();
  ShopBalanceData::clear();
}

}  // namespace quill::sim
