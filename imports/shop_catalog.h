#pragma once
// Merchants. "assets/import/shops.json" holds, per vendor id, a title, whether
// its screen groups offers into categories, its explicit offers and the item
// groups it sells or buys at one price. The simulation's price list
// (ShopBalanceData) reads the whole file first; the vendor definitions the
// shop screens show (ShopImport) follow. Sell-group offers expand over the item
// balance catalog, so the items must load before the shops.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/catalog_map.h"

namespace quill::sim {

enum class ShopCurrency { gold, quillCoins };

struct ShopOffer {
  std::int64_t itemId = 0;
  std::int64_t price = 0;
  std::int64_t count = 1;
  ShopCurrency currency = ShopCurrency::gold;
  std::optional<std::vector<std::string>> lands;  // absent: sold everywhere
  bool operator==(const ShopOffer&) const = default;

  // Whether the offer is sold in the land; an offer with lands is sold in
  // none of them when the land is unknown.
  [[nodiscard]] bool soldInLand(const std::optional<std::string>& landId) const;
};

struct ShopGroupPriceRule {
  std::int64_t itemGroup = 0;
  std::int64_t price = 0;
  bool operator==(const ShopGroupPriceRule&) const = default;
};

struct ShopVendorDef {
  std::string title;
  bool categories = false;
  std::vector<ShopOffer> offers;  // display order
};

// The two vendors the game opens by name.
enum class ShopVendor { personal, ulf };

// The prices the shop rules charge and pay.
class ShopBalanceData {
 public:
  struct Vendor {
    CatalogMap<std::int64_t, ShopOffer> offers;
    CatalogMap<std::int64_t, std::int64_t> buyPriceByGroup;
  };

  // Replaces the price list. A numeric key holding a non-number throws ContentError.
  static void loadFromDecoded(const nlohmann::ordered_json& document);
  // Adds, per rule and per item of its group (balance catalog order), an offer
  // at the rule's price, count 1, in gold, for ids not in the map yet.
  static void mergeSellGroupOffers(CatalogMap<std::int64_t, ShopOffer>& offers,
                                   const std::vector<ShopGroupPriceRule>& rules);
  // The rules of a list ("itemGroup" default 0, "price" default 0), dropping
  // non-objects, groups below 0 and prices below 1; a non-list gives none.
  [[nodiscard]] static std::vector<ShopGroupPriceRule> parseGroupPriceRules(const nlohmann::ordered_json& value);
  // The non-empty texts of a list; none when not a list or nothing remains.
  [[nodiscard]] static std::optional<std::vector<std::string>> parseLands(const nlohmann::ordered_json& value);
  // No list allows every land; a list allows only the lands it names.
  [[nodiscard]] static bool landsAllow(const std::optional<std::vector<std::string>>& lands,
                                       const std::optional<std::string>& landId);

  [[nodiscard]] static const CatalogMap<std::string, Vendor>& vendors();
  [[nodiscard]] static const ShopOffer* offerFor(const std::string& vendorId, std::int64_t itemId);
  static void clear();
};

class ShopImport {
 public:
  static constexpr const char* path = "assets/import/shops.json";

  static void load();  // lenient memoised load
  [[nodiscard]] static bool isLoaded();
  [[nodiscard]] static const std::string& lastError();
  // Replaces the vendors (and the price list) from a text; not "loaded from the assets".
  static void loadFromJsonString(const std::string& text);
  [[nodiscard]] static const CatalogMap<std::string, ShopVendorDef>& vendors();
  [[nodiscard]] static const ShopVendorDef* forVendor(ShopVendor vendor);
  static void reset();
};

}  // namespace quill::sim
