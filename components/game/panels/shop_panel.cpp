#include "components/game/panels/shop_panel.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

#include "components/game/panels/inventory_rules.h"
#include "imports/damage_element.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "imports/shop_catalog.h"
#include "sim/economy/shop_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/protocol/messages_market.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

bool soldIn(const sim::ShopOffer& offer, const std::optional<std::string>& landId) {
  if (!offer.lands) return true;
  return landId && std::find(offer.lands->begin(), offer.lands->end(), *landId) != offer.lands->end();
}

std::string countSuffix(std::int64_t count) {
  return count > 1 ? " x" + std::to_string(count) : std::string();
}

bool isRune(std::int64_t itemClassId) {
  const sim::ItemData* item = sim::ItemImport::byId(itemClassId);
  return item != nullptr && item->kind == sim::ItemKind::rune;
}

std::string boughtSentence(std::int64_t units, const std::string& spent) {
  return units == 1 ? "Bought 1 item for " + spent : "Bought " + std::to_string(units) + " items for " + spent;
}

}  // namespace

const char* shopCategoryLabel(ShopCategory category) {
  switch (category) {
    case ShopCategory::all:
      return "All";
    case ShopCategory::potions:
      return "Potions";
    case ShopCategory::gems:
      return "Gems";
    case ShopCategory::weapons:
      return "Weapons";
    case ShopCategory::bows:
      return "Bows";
    case ShopCategory::armor:
      return "Armor";
    case ShopCategory::rings:
      return "Rings";
    case ShopCategory::ammo:
      return "Ammo";
    case ShopCategory::runes:
      return "Runes";
  }
  return "All";
}

bool shopCategoryHolds(ShopCategory category, std::int64_t itemClassId) {
  if (category == ShopCategory::all) return true;
  const sim::ItemData* item = sim::ItemImport::byId(itemClassId);
  if (item == nullptr) return false;
  using K = sim::ItemKind;
  const bool bow = item->kind == K::weapon && item->weaponFamily == sim::WeaponFamily::distance;
  switch (category) {
    case ShopCategory::all:
      return true;
    case ShopCategory::potions:
      return item->kind == K::healing;
    case ShopCategory::gems:
      // Enhance gems and elemental shards are bought to be set into gear.
      return item->enhancesWeapon || item->blessedEnhance || item->godEnhance ||
             (itemClassId >= 8504 && itemClassId <= 8505) || (itemClassId >= 9600 && itemClassId <= 9617);
    case ShopCategory::weapons:
      return item->kind == K::weapon && !bow;
    case ShopCategory::bows:
      return bow;
    case ShopCategory::armor:
      return sim::isBodyKind(item->kind);
    case ShopCategory::rings:
      return item->kind == K::ring || item->kind == K::necklace;
    case ShopCategory::ammo:
      return item->kind == K::ammo;
    case ShopCategory::runes:
      return item->kind == K::rune;
  }
  return false;
}

std::string shopOfferCountLabel(std::int64_t count, std::int64_t itemClassId) {
  if (isRune(itemClassId)) {
    const std::int64_t charges = std::max<std::int64_t>(1, count);
    return charges == 1 ? "1 charge" : std::to_string(charges) + " charges";
  }
  return count >= 2 ? "x" + std::to_string(count) : std::string();
}

std::string shopRejectionMessage(const std::string& reason) {
  static const std::pair<const char*, const char*> kSentences[] = {
      {"insufficient_gold", "Purchase rejected: not enough gold"},
      {"insufficient_quill_coins", "Purchase rejected: not enough Quill Coins"},
      {"inventory_full", "Purchase rejected: inventory full"},
      {"potion_cap", "Purchase rejected: carried potion limit reached"},
      {"unknown_offer", "Purchase rejected: unknown offer"},
      {"account_service_unavailable", "Purchase rejected: account service unavailable"},
      {"account_state_conflict", "Purchase rejected: account changed, please retry"},
      {"purchase_commit_failed", "Purchase rejected: could not save purchase"},
      {"duplicate_request", "Purchase already processed"},
      {"element_required", "Purchase rejected: choose the wand's element"},
      {"invalid_element", "Purchase rejected: that element is not offered"},
  };
  for (const auto& [code, sentence] : kSentences) {
    if (reason == code) return sentence;
  }
  return "Purchase rejected";
}

std::string shopCurrencyText(std::int64_t amount, bool quillCoins) {
  return formatExactCurrency(amount) + (quillCoins ? " Quill Coins" : " gold");
}

int shopGridColumns(double availableWidth, double cardWidth) {
  if (cardWidth <= 0) return 2;
  const double fit = (availableWidth - 24 + 8) / (cardWidth + 8);
  const int columns = fit > 8 ? 8 : fit < 2 ? 2 : static_cast<int>(fit);
  return std::clamp(columns, 2, 8);
}

std::string wandElementLabel(const std::string& key) {
  std::string label = key;
  if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

std::uint32_t wandElementColour(const std::string& key) {
  switch (sim::damageElementFromName(key)) {
    case sim::DamageElement::blood:
      return 0xFFD8545C;
    case sim::DamageElement::fire:
      return 0xFFF07A3C;
    case sim::DamageElement::ice:
      return 0xFF8CC8F0;
    case sim::DamageElement::lightning:
      return 0xFFE8D86A;
    case sim::DamageElement::earth:
      return 0xFF9FBF6A;
    case sim::DamageElement::death:
      return 0xFFB08CD8;
    case sim::DamageElement::physical:
      break;
  }
  return 0xFFC4B49A;
}

BuyQuantityModel::BuyQuantityModel(std::int64_t itemClassId, std::string name, std::int64_t price, std::int64_t count,
                                   std::int64_t balance, bool quillCoins)
    : _itemClassId(itemClassId),
      _name(std::move(name)),
      _price(price),
      _count(count),
      _balance(balance),
      _quillCoins(quillCoins) {}

std::int64_t BuyQuantityModel::maxAffordable() const {
  if (_price <= 0) return kMaxQuantity;
  const std::int64_t most = _balance / _price;
  return std::clamp<std::int64_t>(most, 0, kMaxQuantity);
}

bool BuyQuantityModel::step(int delta) {
  const std::int64_t most = maxAffordable();
  const std::int64_t upper = most < 1 ? kMaxQuantity : most;
  const std::int64_t next = std::clamp<std::int64_t>(_qty + delta, 1, upper);
  if (next == _qty) return false;
  _qty = next;
  return true;
}

void BuyQuantityModel::setMax() {
  if (maxAffordable() > 0) _qty = maxAffordable();
}

std::string BuyQuantityModel::priceLine() const {
  std::string suffix;
  if (isRune(_itemClassId)) {
    suffix = " (" + shopOfferCountLabel(_count, _itemClassId) + ")";
  } else if (_count >= 2) {
    suffix = " (pack of " + std::to_string(_count) + ")";
  }
  return formatExactCurrency(_price) + (_quillCoins ? " each" : " gold each") + suffix;
}

std::string BuyQuantityModel::totalLine() const {
  std::string line = "Total " + formatExactCurrency(_price * _qty) + (_quillCoins ? "" : " gold");
  if (_balance >= 1) line += " - " + formatCompactCurrency(_balance) + " available";
  return line;
}

HoldRepeat::Tick HoldRepeat::tick(bool enabled) {
  if (!_held) return {};
  if (!_repeating) {
    // The pause after the press is over: the beat starts, its first step one beat later.
    _repeating = true;
    return Tick{.step = false, .nextMs = kRepeatMs};
  }
  if (!enabled) {
    release();
    return {};
  }
  return Tick{.step = true, .nextMs = kRepeatMs};
}

std::string shopPurchaseText(const sim::ShopPurchaseEvent& event) {
  std::string goods;
  for (const sim::ShopPurchaseLine& line : event.items) {
    if (!goods.empty()) goods += ", ";
    goods += sim::ItemDisplay::nameForId(line.itemClassId) + countSuffix(line.count);
  }
  if (goods.empty()) goods = "nothing";
  if (event.currencyId == "quillCoins")
    return "Bought " + goods + " for " + std::to_string(event.currencySpent) + " Quill Coins";
  return "Bought " + goods + " for " + std::to_string(event.goldSpent) + " gold";
}

std::string shopBoughtSentence(const sim::ShopPurchaseEvent& event) {
  std::int64_t units = 0;
  for (const sim::ShopPurchaseLine& line : event.items) units += std::max<std::int64_t>(1, line.count);
  const bool coins = event.currencyId == "quillCoins";
  const std::int64_t spent = coins || event.currencySpent > 0 ? event.currencySpent : event.goldSpent;
  return boughtSentence(units, shopCurrencyText(spent, coins));
}

std::string shopSellText(std::int64_t goldGained) {
  return "Sold for " + std::to_string(goldGained) + " gold";
}

void ShopPanelState::open(std::string title, std::optional<std::string> landId, std::string vendorId) {
  _open = true;
  _title = std::move(title);
  _landId = std::move(landId);
  _vendorId = std::move(vendorId);
  _mode = Mode::buy;
  _category = ShopCategory::all;
  _message.reset();
  _slots.clear();
  _requestSeq = 0;
  _saleInFlight = false;
  reload();
}

void ShopPanelState::openPersonal() {
  const sim::ShopVendorDef* vendor = sim::ShopImport::vendors().get("personal");
  open(vendor != nullptr && !vendor->title.empty() ? vendor->title : std::string("Shop"), std::nullopt, "personal");
}

bool ShopPanelState::usesCategories() const {
  if (const sim::ShopVendorDef* vendor = sim::ShopImport::vendors().get(_vendorId)) return vendor->categories;
  return _vendorId == "ulf";
}

void ShopPanelState::chooseMode(Mode mode) {
  // Only the merchant buys back; the personal shop has no sell pane.
  if (!personal()) setMode(mode);
  clearMessage();
}

void ShopPanelState::setCategory(ShopCategory category) {
  _category = category;
  _message.reset();
  ++_revision;
}

std::vector<ShopLine> ShopPanelState::offers() const {
  std::vector<ShopLine> out;
  const ShopCategory category = personal() ? ShopCategory::all : _category;
  for (const ShopLine& line : _lines) {
    if (shopCategoryHolds(category, line.itemId)) out.push_back(line);
  }
  // The cards go cheapest first, so a counter reads the same in every land.
  std::stable_sort(out.begin(), out.end(), [](const ShopLine& a, const ShopLine& b) {
    return a.price != b.price ? a.price < b.price : a.itemId < b.itemId;
  });
  return out;
}

std::int64_t ShopPanelState::balance() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return 0;
  return quillCoins() ? hero->quillCoins : hero->gold;
}

std::int64_t ShopPanelState::gold() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->gold : 0;
}

std::string ShopPanelState::nextRequestId() {
  ++_requestSeq;
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A clock set back never gives an id older than the last.
  _lastStampUs = std::max<std::int64_t>(_lastStampUs, now);
  return "shop-" + std::to_string(_lastStampUs) + "-" + std::to_string(_requestSeq);
}

std::vector<std::int64_t> ShopPanelState::wandsToPick(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& quantities) const {
  std::vector<std::int64_t> wands;
  for (const auto& [itemId, quantity] : quantities) {
    if (quantity > 0 && sim::SimWandInfusion::rollsOnCreate(itemId) &&
        std::find(wands.begin(), wands.end(), itemId) == wands.end())
      wands.push_back(itemId);
  }
  return wands;
}

BuyQuantityModel ShopPanelState::quantityFor(const ShopLine& line) const {
  return BuyQuantityModel(line.itemId, line.name, line.price, line.count, balance(), quillCoins());
}

std::optional<ShopBuySubmitStatus> ShopPanelState::buyQuantities(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& quantities,
    const std::map<std::int64_t, std::string>& wandElements) {
  if (!_open || quantities.empty()) return std::nullopt;
  // The land's own offer of each good: the lines are already this land's.
  sim::OrderedMap<std::int64_t, std::int64_t> cart;
  std::int64_t total = 0;
  std::int64_t units = 0;
  for (const auto& [itemId, quantity] : quantities) {
    if (quantity <= 0) continue;
    const auto line =
        std::find_if(_lines.begin(), _lines.end(), [&](const ShopLine& l) { return l.itemId == itemId; });
    if (line == _lines.end()) continue;
    cart[itemId] += quantity;
    total += line->price * quantity;
    units += quantity * (line->count > 1 ? line->count : 1);
  }
  if (units == 0) return std::nullopt;
  const bool coins = quillCoins();
  const std::int64_t have = balance();
  if (have < total) {
    setMessage("Need " + shopCurrencyText(total, coins) + " (have " + formatCompactCurrency(have) +
               (coins ? " Quill Coins)" : " gold)"));
    return std::nullopt;
  }
  for (const std::int64_t wand : wandsToPick(quantities)) {
    // A wand whose element is still open is never sent: the world would refuse it.
    if (!wandElements.contains(wand)) return std::nullopt;
  }
  if (!_ports.submit) {
    setMessage("Purchase rejected");
    return ShopBuySubmitStatus::rejected;
  }
  std::map<std::int64_t, std::string> elements;
  for (const auto& [itemId, element] : wandElements) {
    if (cart.contains(itemId)) elements.emplace(itemId, element);
  }
  return sendCart(std::move(cart), elements, personal() ? "personal" : "ulf");
}

ShopBuySubmitStatus ShopPanelState::sendCart(sim::OrderedMap<std::int64_t, std::int64_t> cart,
                                             const std::map<std::int64_t, std::string>& wandElements,
                                             const std::string& vendorId) {
  sim::ShopBuyCartIntent intent;
  intent.actorId = _ports.actorId ? _ports.actorId() : std::string();
  intent.quantities = std::move(cart);
  intent.vendorId = vendorId;
  intent.requestId = nextRequestId();
  for (const auto& [itemId, element] : wandElements) intent.wandElements.insert_or_assign(itemId, element);
  // A world that never answers does not make the list grow without end.
  if (_slots.size() >= kMaxPending) _slots.erase(_slots.begin());
  _slots.push_back(Slot{.id = intent.requestId});
  const std::string id = intent.requestId;
  _ports.submit(sim::SimIntent(std::move(intent)));
  const auto slot = std::find_if(_slots.begin(), _slots.end(), [&](const Slot& s) { return s.id == id; });
  if (slot == _slots.end()) return ShopBuySubmitStatus::pending;
  if (slot->status) {
    // The world runs here: its answer came during the send, with its own words.
    const ShopBuySubmitStatus status = *slot->status;
    setMessage(slot->sentence);
    _slots.erase(slot);
    return status;
  }
  slot->finished = true;
  setMessage("Purchase submitted");
  return ShopBuySubmitStatus::pending;
}

std::int64_t ShopPanelState::sellPriceOf(const sim::HeadlessInventoryEntry& row) {
  return sim::ShopAuthority::sellPriceOfOneUnit(row);
}

bool ShopPanelState::sellSlot(std::int64_t inventoryIndex, bool sellAll) {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (!_open || hero == nullptr || inventoryIndex < 0 ||
      inventoryIndex >= static_cast<std::int64_t>(hero->inventory.size()))
    return false;
  const sim::HeadlessInventoryEntry& row = hero->inventory[static_cast<std::size_t>(inventoryIndex)];
  if (row.itemClassId <= 0) return false;
  if (sellPriceOf(row) <= 0) {
    setMessage(_title + " does not buy that");
    return false;
  }
  if (!_ports.submit) {
    setMessage("Could not sell item");
    return false;
  }
  sim::SellInventorySlotIntent intent;
  intent.actorId = _ports.actorId ? _ports.actorId() : std::string();
  intent.inventoryIndex = inventoryIndex;
  intent.sellAll = sellAll;
  if (row.itemInstanceId && !row.itemInstanceId->empty()) intent.itemInstanceId = row.itemInstanceId;
  intent.itemClassId = row.itemClassId;
  _saleInFlight = true;
  _ports.submit(sim::SimIntent(std::move(intent)));
  if (!_saleInFlight) return true;  // answered during the send
  // A world here that stayed silent refused the sale; a server that refuses
  // says nothing either, so only its answer can say "sold".
  const bool local = _ports.worldIsLocal && _ports.worldIsLocal();
  if (local) {
    _saleInFlight = false;
    setMessage("Could not sell item");
    return false;
  }
  setMessage("Sale submitted");
  return true;
}

void ShopPanelState::close() {
  if (!_open) return;
  _open = false;
  ++_revision;
}

void ShopPanelState::setMode(Mode mode) {
  if (_mode == mode) return;
  _mode = mode;
  ++_revision;
}

void ShopPanelState::reload() {
  _lines.clear();
  const sim::CatalogMap<std::string, sim::ShopVendorDef>& vendors = sim::ShopImport::vendors();
  if (const sim::ShopVendorDef* vendor = vendors.get(_vendorId)) {
    for (const sim::ShopOffer& offer : vendor->offers) {
      if (offer.itemId <= 0 || offer.price < 1 || !soldIn(offer, _landId)) continue;
      _lines.push_back(ShopLine{.itemId = offer.itemId,
                                .name = sim::ItemDisplay::nameForId(offer.itemId),
                                .price = offer.price,
                                .count = std::max<std::int64_t>(1, offer.count),
                                .quillCoins = offer.currency == sim::ShopCurrency::quillCoins});
    }
  }
  ++_revision;
}

std::vector<ShopSellRow> ShopPanelState::sellRows() const {
  std::vector<ShopSellRow> rows;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return rows;
  for (std::size_t i = 0; i < hero->inventory.size(); ++i) {
    const sim::HeadlessInventoryEntry& row = hero->inventory[i];
    if (row.itemClassId <= 0) continue;
    rows.push_back(ShopSellRow{.inventoryIndex = static_cast<std::int64_t>(i),
                               .itemClassId = row.itemClassId,
                               .itemInstanceId = row.itemInstanceId.value_or(std::string()),
                               .name = sim::ItemDisplay::nameForId(row.itemClassId, row.enhanceLevel),
                               .count = row.count,
                               .enhanceLevel = row.enhanceLevel,
                               .sellPrice = sellPriceOf(row)});
  }
  return rows;
}

std::vector<std::string> ShopPanelState::optionLabels() const {
  std::vector<std::string> labels;
  if (_mode == Mode::buy) {
    for (const ShopLine& line : _lines) {
      labels.push_back(line.name + countSuffix(line.count) + " - " + std::to_string(line.price) +
                       (line.quillCoins ? " Quill Coins" : " gold"));
    }
  } else {
    for (const ShopSellRow& row : sellRows()) labels.push_back("Sell " + row.name + countSuffix(row.count));
  }
  return labels;
}

bool ShopPanelState::buy(std::size_t lineIndex) {
  if (!_open || lineIndex >= _lines.size() || !_ports.submit) return false;
  const ShopLine& line = _lines[lineIndex];
  sim::OrderedMap<std::int64_t, std::int64_t> cart;
  cart.insert_or_assign(line.itemId, 1);
  // The numbered list asks the world straight away; the world judges the purse.
  (void)sendCart(std::move(cart), {}, line.quillCoins ? "personal" : _vendorId);
  return true;
}

bool ShopPanelState::sell(std::size_t rowIndex, bool sellAll) {
  if (!_open || !_ports.submit) return false;
  const std::vector<ShopSellRow> rows = sellRows();
  if (rowIndex >= rows.size()) return false;
  const ShopSellRow& row = rows[rowIndex];
  sim::SellInventorySlotIntent intent;
  intent.actorId = _ports.actorId ? _ports.actorId() : std::string();
  intent.inventoryIndex = row.inventoryIndex;
  intent.sellAll = sellAll;
  // What the player sees in the slot: the world refuses a slot that changed meanwhile.
  if (!row.itemInstanceId.empty()) intent.itemInstanceId = row.itemInstanceId;
  intent.itemClassId = row.itemClassId;
  _ports.submit(sim::SimIntent(std::move(intent)));
  return true;
}

bool ShopPanelState::choose(std::size_t index) {
  return _mode == Mode::buy ? buy(index) : sell(index);
}

std::vector<std::string> ShopPanelState::pendingRequests() const {
  std::vector<std::string> ids;
  ids.reserve(_slots.size());
  for (const Slot& slot : _slots) ids.push_back(slot.id);
  return ids;
}

bool ShopPanelState::settle(const std::optional<std::string>& requestId, ShopBuySubmitStatus status,
                            std::string sentence) {
  if (!requestId) return false;
  std::string id = *requestId;
  id.erase(0, id.find_first_not_of(" \t\r\n"));
  id.erase(id.find_last_not_of(" \t\r\n") + 1);
  if (id.empty()) return false;
  const auto it = std::find_if(_slots.begin(), _slots.end(), [&](const Slot& s) { return s.id == id; });
  if (it == _slots.end()) return false;
  if (!it->finished) {
    // The send is still under way: it reads the answer when it returns.
    it->status = status;
    it->sentence = std::move(sentence);
    return true;
  }
  _slots.erase(it);
  if (_open) setMessage(std::move(sentence));
  return true;
}

std::optional<std::string> ShopPanelState::onPurchase(const sim::ShopPurchaseEvent& event, bool local) {
  if (!local) return std::nullopt;
  (void)settle(event.requestId, ShopBuySubmitStatus::accepted, shopBoughtSentence(event));
  ++_revision;
  if (_shownOnScreen) return std::nullopt;
  return shopPurchaseText(event);
}

std::optional<std::string> ShopPanelState::onSell(const sim::ShopSellEvent& event, bool local) {
  if (!local) return std::nullopt;
  ++_revision;
  if (event.goldGained <= 0) return std::nullopt;
  if (_saleInFlight || _open) {
    _saleInFlight = false;
    // The world's own count of the gold, for one unit or the whole stack.
    if (_open) setMessage(shopSellText(event.goldGained));
  }
  if (_shownOnScreen) return std::nullopt;
  return shopSellText(event.goldGained);
}

std::optional<std::string> ShopPanelState::onRejected(const sim::ShopPurchaseRejectedEvent& event, bool local) {
  if (!local) return std::nullopt;
  (void)settle(event.requestId, ShopBuySubmitStatus::rejected, shopRejectionMessage(event.reason));
  ++_revision;
  // The refusal itself is said over the hero (character/refusal_banners).
  return std::nullopt;
}

}  // namespace quill::client
