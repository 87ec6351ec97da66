/*
 * Holds the shop counter's state and wording: the goods on offer, the bag rows to sell, the
 * quantity dialog's sums, and the one message line. Opening resets the counter and builds the
 * numbered lines; buying checks a cart against those lines and the purse, then sends it as an
 * intent through the ports. The world may answer inside that send or afterwards, so a request is
 * registered before it goes out, and sendCart words an early answer while settle words a late one.
 * Sales have no request id and rely on a single in-flight flag that onSell clears. A change to
 * lines, mode, category or open state raises the revision counter.
 */
#include "components/game/panels/shop_panel.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <utility>

#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_phrase.h"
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

std::string countSuffix(std::int64_t count) {
  return count > 1 ? " x" + std::to_string(count) : std::string();
}

bool isRune(std::int64_t itemClassId) {
  const sim::ItemData* item = sim::ItemImport::byId(itemClassId);
  return item != nullptr && item->kind == sim::ItemKind::rune;
}

const sim::ItemData* definitionOf(std::int64_t itemClassId) {
  return sim::ItemImport::importedItems().get(itemClassId);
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

// The code must match an entry exactly. A reason that is not in the table still gives a plain
// refusal, so the raw code does not reach the player.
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

std::string quillCoinsWord(std::int64_t amount) {
  return amount == 1 ? "Quill Coin" : "Quill Coins";
}

std::string shopCurrencyText(std::int64_t amount, bool quillCoins) {
  return formatExactCurrency(amount) + (quillCoins ? " " + quillCoinsWord(amount) : std::string(" gold"));
}

// Runs from 0 to 1 over kShopTabFadeMs and holds at either end, so a negative time gives 0 and a
// late frame stays at 1. The cast comes before the division to keep the fraction.
double shopTabFade(std::int64_t msSinceChoice) {
  if (msSinceChoice <= 0) return 0;
  if (msSinceChoice >= kShopTabFadeMs) return 1;
  return static_cast<double>(msSinceChoice) / kShopTabFadeMs;
}

// The furthest scroll is the part of the chips that does not fit: 500 wide in a space of 300
// allows 0 to 200, so a wish for 260 gives 200. The inner max keeps that limit at 0 when all chips
// fit, since std::clamp needs its upper bound not to lie below its lower one.
double shopChipScroll(double wanted, double chipsWidth, double shownWidth) {
  return std::clamp(wanted, 0.0, std::max(0.0, chipsWidth - shownWidth));
}

// Takes 24 off the width, then counts cards with gaps of 8 between them. As n cards have n - 1
// gaps, one gap is added back before dividing by card plus gap: width 500 and cards of 150 give
// 484 / 158, about 3.06, so 3 columns. The result stays within 2 to 8, and a card width of zero or
// less gives 2.
int shopGridColumns(double availableWidth, double cardWidth) {
  if (cardWidth <= 0) return 2;
  const double fit = (availableWidth - 24 + 8) / (cardWidth + 8);
  // The limits are tested before the cast, because converting a double too large for an int is
  // undefined.
  const int columns = fit > 8 ? 8 : fit < 2 ? 2 : static_cast<int>(fit);
  return std::clamp(columns, 2, 8);
}

std::string wandElementLabel(const std::string& key) {
  std::string label = key;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF. One byte is raised, so "fire" becomes "Fire", and an empty key stays empty.
  if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

// Physical has no colour of its own and leaves the switch for the neutral one at the end.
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

// Counts whole offers, not units in a pack: a price of 30 and a balance of 100 give 3. A price of
// zero or less would break the division, so it allows the full kMaxQuantity. A balance below the
// price gives 0.
std::int64_t BuyQuantityModel::maxAffordable() const {
  if (_price <= 0) return kMaxQuantity;
  const std::int64_t most = _balance / _price;
  return std::clamp<std::int64_t>(most, 0, kMaxQuantity);
}

bool BuyQuantityModel::step(int delta) {
  const std::int64_t most = maxAffordable();
  // A purse that cannot pay for one still lets the quantity move up to kMaxQuantity. The upper
  // limit must not fall to 0, because the quantity starts its range at 1 and the clamp would get
  // crossed bounds.
  const std::int64_t upper = most < 1 ? kMaxQuantity : most;
  const std::int64_t next = std::clamp<std::int64_t>(_qty + delta, 1, upper);
  // False means that the quantity did not move: with 3 affordable and 3 chosen, a step of +1 is
  // clamped back to 3.
  if (next == _qty) return false;
  _qty = next;
  return true;
}

void BuyQuantityModel::setMax() {
  // When not even one is affordable the quantity stays as it is, since 0 is outside the range that
  // step keeps.
  if (maxAffordable() > 0) _qty = maxAffordable();
}

// The price is for one offer, and the pack says what that offer holds. A rune names its charges
// even for one, as in "(1 charge)"; other goods mention a pack from 2 upwards, so a price of 20
// and a count of 10 read "20 gold each (pack of 10)".
std::string BuyQuantityModel::priceLine() const {
  std::optional<std::string> pack;
  if (isRune(_itemClassId)) {
    pack = shopOfferCountLabel(_count, definitionOf(_itemClassId)).value_or(std::string());
  } else if (_count >= 2) {
    pack = phrase("pack of {count}", {{"count", std::to_string(_count)}});
  }
  const std::string price = formatExactCurrency(_price);
  if (!pack) return phrase(_quillCoins ? "{price} each" : "{price} gold each", {{"price", price}});
  return phrase(_quillCoins ? "{price} each ({pack})" : "{price} gold each ({pack})", {{"price", price}, {"pack", *pack}});
}

// Price times the number of offers; the pack size plays no part. With a balance below 1 the
// "available" half is left out.
std::string BuyQuantityModel::totalLine() const {
  const std::string amount = formatExactCurrency(_price * _qty);
  if (_balance < 1) return phrase(_quillCoins ? "Total {amount}" : "Total {amount} gold", {{"amount", amount}});
  return phrase(_quillCoins ? "Total {amount} - {balance} available" : "Total {amount} gold - {balance} available",
                {{"amount", amount}, {"balance", formatCompactCurrency(_balance)}});
}

// Gives the text up to and including the amount, and the text after it, so that a coin can be
// drawn between the two. An amount of 60 and a balance of 100 split into "Total 60" and " - 100
// available".
BuyQuantityModel::AroundCoin BuyQuantityModel::totalAroundCoin() const {
  // The sentence is put in the language whole, with a mark where the
  // amount goes; the coin follows the amount wherever the language sets it.
  const std::string mark = "\x01";
  const std::string whole =
      _balance < 1 ? phrase("Total {amount}", {{"amount", mark}})
                   : phrase("Total {amount} - {balance} available",
                            {{"amount", mark}, {"balance", formatCompactCurrency(_balance)}});
  const std::string amount = formatExactCurrency(_price * _qty);
  const std::size_t at = whole.find(mark);
  // A translated sentence without the amount's place has no mark to split at, so it is returned
  // whole with nothing after it.
  if (at == std::string::npos) return {whole, ""};
  return {whole.substr(0, at) + amount, whole.substr(at + mark.size())};
}

HoldRepeat::Tick HoldRepeat::tick(bool enabled) {
  if (!_held) return {};
  if (!_repeating) {
    // The pause after the press is over: the beat starts, its first step one beat later.
    _repeating = true;
    return Tick{.step = false, .nextMs = kRepeatMs};
  }
  // The enabled flag is read from the second tick on. A control that has become disabled, such as
  // one at its limit, lets go of the hold here, and later ticks do nothing until it is held again.
  if (!enabled) {
    release();
    return {};
  }
  return Tick{.step = true, .nextMs = kRepeatMs};
}

// Names the goods, as in "Bought A x2, B for 60 gold", while shopBoughtSentence gives a number of
// items. Quill Coins are read from currencySpent, any other currency from goldSpent.
std::string shopPurchaseText(const sim::ShopPurchaseEvent& event) {
  std::string goods;
  for (const sim::ShopPurchaseLine& line : event.items) {
    if (!goods.empty()) goods += ", ";
    goods += sim::ItemDisplay::nameForId(line.itemClassId) + countSuffix(line.count);
  }
  if (goods.empty()) goods = "nothing";
  if (event.currencyId == "quillCoins")
    return "Bought " + goods + " for " + std::to_string(event.currencySpent) + " " + quillCoinsWord(event.currencySpent);
  return "Bought " + goods + " for " + std::to_string(event.goldSpent) + " gold";
}

std::string shopBoughtSentence(const sim::ShopPurchaseEvent& event) {
  std::int64_t units = 0;
  // A line counts as at least one unit, so counts of 3 and 0 add up to 4.
  for (const sim::ShopPurchaseLine& line : event.items) units += std::max<std::int64_t>(1, line.count);
  const bool coins = event.currencyId == "quillCoins";
  // A coin purchase uses currencySpent even when it is 0. A gold purchase uses it when it is above
  // 0 and otherwise falls back to goldSpent.
  const std::int64_t spent = coins || event.currencySpent > 0 ? event.currencySpent : event.goldSpent;
  return boughtSentence(units, shopCurrencyText(spent, coins));
}

std::string shopSellText(std::int64_t goldGained) {
  return "Sold for " + std::to_string(goldGained) + " gold";
}

// An event that is neither a purchase nor a refusal gives an empty string, which sendCart replaces
// with a general refusal.
std::string shopResultSentence(const sim::SimEvent& result) {
  if (const auto* bought = result.as<sim::ShopPurchaseEvent>()) return shopBoughtSentence(*bought);
  if (const auto* refused = result.as<sim::ShopPurchaseRejectedEvent>()) return shopRejectionMessage(refused->reason);
  return {};
}

void ShopPanelState::open(std::string title, std::optional<std::string> landId, sim::ShopVendor vendor,
                          std::optional<std::vector<std::int64_t>> onlyItemIds) {
  _vendor = vendor;
  // Only the merchant's goods differ by land.
  if (vendor != sim::ShopVendor::ulf) landId.reset();
  _mode = Mode::buy;
  _category = ShopCategory::all;
  _message.reset();
  // A fresh counter: answers to carts of an earlier opening are not ours to word.
  _purchases = ShopPurchaseRequestCorrelator();
  // The sequence starts over with each opening, but the time stamp in the ids is kept, so it does
  // not fall back either.
  _requestSeq = 0;
  _saleInFlight = false;
  // The overlay must have its land and filter before the reload, because reload asks it which
  // offers to show.
  _overlay.open(std::move(landId), std::move(title), std::move(onlyItemIds));
  reload();
}

void ShopPanelState::openPersonal() {
  open(ShopCatalog::vendorTitle(sim::ShopVendor::personal), std::nullopt, sim::ShopVendor::personal);
}

void ShopPanelState::chooseMode(Mode mode) {
  // Only the merchant buys back; the personal shop has no sell pane.
  if (!personal()) setMode(mode);
  clearMessage();
}

// Changing the category drops the message and asks for a redraw. The numbered lines are left
// alone, since they hold the goods of all categories.
void ShopPanelState::setCategory(ShopCategory category) {
  _category = category;
  _message.reset();
  ++_revision;
}

// Builds the cards afresh on each call, narrowed to the chosen category; the personal shop ignores
// the category. Offers without a valid item id or with a price below 1 are left out here and in
// reload alike, so a card has its match among the numbered lines.
std::vector<ShopLine> ShopPanelState::offers() const {
  std::vector<ShopLine> out;
  if (!isOpen()) return out;
  // The catalog's order, cheapest first, so a counter reads the same in every land.
  const ShopCategory category = personal() ? ShopCategory::all : _category;
  for (const sim::ShopOffer& offer : _overlay.shownOffers(_vendor, category)) {
    if (offer.itemId <= 0 || offer.price < 1) continue;
    out.push_back(lineOf(offer));
  }
  return out;
}

// The count is raised to at least 1 for later sums, while the label gets the offer's own count and
// handles small values itself.
ShopLine ShopPanelState::lineOf(const sim::ShopOffer& offer) const {
  const sim::ItemData* item = definitionOf(offer.itemId);
  return ShopLine{.itemId = offer.itemId,
                  .name = sim::ItemDisplay::nameForId(offer.itemId),
                  .price = offer.price,
                  .count = std::max<std::int64_t>(1, offer.count),
                  .quillCoins = offer.currency == sim::ShopCurrency::quillCoins,
                  .description = shopOfferDescription(item),
                  .countLabel = shopOfferCountLabel(offer.count, item)};
}

// Without a hero the balance is 0, so a cart with a price is stopped by the purse check in
// buyQuantities.
std::int64_t ShopPanelState::balance() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return 0;
  return quillCoins() ? hero->quillCoins : hero->gold;
}

std::int64_t ShopPanelState::gold() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->gold : 0;
}

// The id joins a stamp in microseconds with the sequence number. If the clock falls from 5000 to
// 4000 between two carts, they read "shop-5000-1" and "shop-5000-2": the number keeps them apart
// while the stamp stands still.
std::string ShopPanelState::nextRequestId() {
  ++_requestSeq;
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A clock set back never gives an id older than the last.
  _lastStampUs = std::max<std::int64_t>(_lastStampUs, now);
  return "shop-" + std::to_string(_lastStampUs) + "-" + std::to_string(_requestSeq);
}

// Lists wands that need an element, each once and in the order first met, however often the cart
// names them. Entries with a quantity of zero or less ask for nothing.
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

// None means that nothing was sent: the counter is closed, the cart holds nothing on offer, the
// purse is too small, or a wand lacks its element. Any other status comes from the send, or is
// rejected when there is no way to send.
std::optional<ShopBuySubmitStatus> ShopPanelState::buyQuantities(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& quantities,
    const std::map<std::int64_t, std::string>& wandElements) {
  if (!isOpen() || quantities.empty()) return std::nullopt;
  // The land's own offer of each good: the lines are already this land's.
  sim::OrderedMap<std::int64_t, std::int64_t> cart;
  std::int64_t total = 0;
  std::int64_t units = 0;
  for (const auto& [itemId, quantity] : quantities) {
    if (quantity <= 0) continue;
    const auto line =
        std::find_if(_lines.begin(), _lines.end(), [&](const ShopLine& l) { return l.itemId == itemId; });
    // The lookup goes through the numbered lines, not the shown category, so one cart can hold
    // goods from several tabs. Goods that are not among the lines are passed over.
    if (line == _lines.end()) continue;
    // Quantities for the same item add up: 2 and then 1 give 3 in the cart, and the total grows by
    // three prices.
    cart[itemId] += quantity;
    total += line->price * quantity;
    // A quantity buys whole packs, so 3 of a pack of 10 are 30 units but cost three prices. An
    // accepted entry adds at least 1, so a sum of 0 below means that the cart is empty.
    units += quantity * (line->count > 1 ? line->count : 1);
  }
  if (units == 0) return std::nullopt;
  const bool coins = quillCoins();
  const std::int64_t have = balance();
  if (have < total) {
    setMessage("Need " + shopCurrencyText(total, coins) + " (have " + formatCompactCurrency(have) + " " +
               (coins ? quillCoinsWord(have) : std::string("gold")) + ")");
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
    // Elements chosen for wands that are not in the cart are dropped, so an earlier choice does
    // not travel with this purchase.
    if (cart.contains(itemId)) elements.emplace(itemId, element);
  }
  return sendCart(std::move(cart), elements, vendorId());
}

// Both ways of buying end here, and both check beforehand that a submit port is set. The returned
// status is pending when the answer is still to come.
ShopBuySubmitStatus ShopPanelState::sendCart(sim::OrderedMap<std::int64_t, std::int64_t> cart,
                                             const std::map<std::int64_t, std::string>& wandElements,
                                             const std::string& vendorId) {
  sim::ShopBuyCartIntent intent;
  intent.actorId = _ports.actorId ? _ports.actorId() : std::string();
  intent.quantities = std::move(cart);
  intent.vendorId = vendorId;
  intent.requestId = nextRequestId();
  for (const auto& [itemId, element] : wandElements) intent.wandElements.insert_or_assign(itemId, element);
  const std::string id = intent.requestId;
  // Registered before the send, because a world in this program answers while submit is running
  // and its answer would otherwise find no slot. The id is copied out first, as the intent is
  // moved away below.
  _purchases.registerRequest(id);
  // The send is the counter's edge to the world or the link: whatever breaks
  // there is one sentence, and the counter stays as it was.
  try {
    _ports.submit(sim::SimIntent(std::move(intent)));
  } catch (const std::exception&) {
    setMessage("Could not buy items");
    return ShopBuySubmitStatus::rejected;
  }
  // Closes the submit: from here an answer goes through settle's callback. An answer that has
  // already come is handed back and worded below.
  ShopPurchaseRequestCorrelator::Finished done = _purchases.finishSubmitWithResult(id);
  if (done.status == ShopBuySubmitStatus::pending) {
    setMessage("Purchase submitted");
    return done.status;
  }
  // The world runs here: its answer came during the send, with its own words.
  const std::string sentence = done.result ? shopResultSentence(*done.result) : std::string();
  setMessage(!sentence.empty() ? sentence : std::string("Purchase rejected"));
  return done.status;
}

std::int64_t ShopPanelState::sellPriceOf(const sim::HeadlessInventoryEntry& row) {
  return sim::ShopAuthority::sellPriceOfOneUnit(row);
}

// True means that the sale was sent and not known to have failed; with a distant world the answer
// may still be open. An item priced at zero or less is turned down here with a message and sends
// nothing.
bool ShopPanelState::sellSlot(std::int64_t inventoryIndex, bool sellAll) {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (!isOpen() || hero == nullptr || inventoryIndex < 0 ||
      inventoryIndex >= static_cast<std::int64_t>(hero->inventory.size()))
    return false;
  // A reference into the hero's own bag. It is read in full before the send, because a world in
  // this program can change the bag while submit runs.
  const sim::HeadlessInventoryEntry& row = hero->inventory[static_cast<std::size_t>(inventoryIndex)];
  if (row.itemClassId <= 0) return false;
  if (sellPriceOf(row) <= 0) {
    setMessage(title() + " does not buy that");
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
  // Set before the send so that onSell can clear it while submit is still running. Set afterwards,
  // it would hide an answer already given and a sale that went through would read as failed.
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

// Carts still waiting keep their slots, so a late answer finds its request and is then dropped by
// settle.
void ShopPanelState::close() {
  if (!isOpen()) return;
  _overlay.close();
  ++_revision;
}

// Choosing the mode already shown leaves the revision as it is, so it causes no redraw.
void ShopPanelState::setMode(Mode mode) {
  if (_mode == mode) return;
  _mode = mode;
  ++_revision;
}

void ShopPanelState::reload() {
  _lines.clear();
  // The numbered list keeps the price list's order (keys 1 to 9 name the
  // same goods in every land); the cards sort their own.
  const sim::ShopVendorDef* def = sim::ShopImport::forVendor(_vendor);
  std::vector<sim::ShopOffer> shown = _overlay.shownOffers(_vendor, ShopCategory::all);
  // Gives an offer's position in the vendor's list; an item not found there gets the list's length
  // and sorts last. Without a vendor entry all positions are 0, and the stable sort then leaves
  // the order as it came.
  const auto place = [def](std::int64_t itemId) {
    if (def == nullptr) return std::size_t{0};
    const auto it = std::find_if(def->offers.begin(), def->offers.end(),
                                 [itemId](const sim::ShopOffer& o) { return o.itemId == itemId; });
    return static_cast<std::size_t>(it - def->offers.begin());
  };
  std::stable_sort(shown.begin(), shown.end(),
                   [&](const sim::ShopOffer& a, const sim::ShopOffer& b) { return place(a.itemId) < place(b.itemId); });
  for (const sim::ShopOffer& offer : shown) {
    if (offer.itemId <= 0 || offer.price < 1) continue;
    _lines.push_back(lineOf(offer));
  }
  ++_revision;
}

// Points into the hero's own inventory without a copy, so use it at once and do not keep it across
// changes to the bag. Null when there is no hero.
const std::vector<sim::HeadlessInventoryEntry>* ShopPanelState::bagRows() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? &hero->inventory : nullptr;
}

// Empty slots are skipped, so a row's place in the list can differ from its slot. With slots 0 and
// 2 filled and 1 empty, the second row carries index 2, and that index is what a sale must send.
// The price is for one unit, whatever the row's count.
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

// A label's position is the index that choose takes, so the labels must come from the same lists
// in the same order as buy and sell use: the numbered lines and sellRows.
std::vector<std::string> ShopPanelState::optionLabels() const {
  std::vector<std::string> labels;
  if (_mode == Mode::buy) {
    for (const ShopLine& line : _lines) {
      labels.push_back(line.name + countSuffix(line.count) + " - " + std::to_string(line.price) + " " +
                       (line.quillCoins ? quillCoinsWord(line.price) : std::string("gold")));
    }
  } else {
    for (const ShopSellRow& row : sellRows()) labels.push_back("Sell " + row.name + countSuffix(row.count));
  }
  return labels;
}

// True says that the request went out, not that the goods were bought. The outcome is told through
// the message that sendCart or settle sets.
bool ShopPanelState::buy(std::size_t lineIndex) {
  if (!isOpen() || lineIndex >= _lines.size() || !_ports.submit) return false;
  const ShopLine& line = _lines[lineIndex];
  sim::OrderedMap<std::int64_t, std::int64_t> cart;
  cart.insert_or_assign(line.itemId, 1);
  // The numbered list asks the world straight away; the world judges the purse.
  (void)sendCart(std::move(cart), {}, vendorId());
  return true;
}

bool ShopPanelState::sell(std::size_t rowIndex, bool sellAll) {
  if (!isOpen() || !_ports.submit) return false;
  // The rows are built anew at the moment of the sale, so the index is checked against the bag as
  // it is now.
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
  return _purchases.pendingIds();
}

// The callback runs for an answer that comes after the submit has finished. During the submit the
// correlator keeps the answer and sendCart sets the message, so one purchase is worded once.
void ShopPanelState::settle(const sim::SimEvent& result) {
  _purchases.onAuthoritativeResult(result, [this](const sim::SimEvent& answer) {
    // An answer for a counter closed meanwhile is taken and dropped.
    if (isOpen()) setMessage(shopResultSentence(answer));
  });
}

// Returns a sentence for use away from the counter, and none while the counter is on screen, where
// the message line already tells the result. Events that are not local change nothing.
std::optional<std::string> ShopPanelState::onPurchase(const sim::ShopPurchaseEvent& event, bool local) {
  if (!local) return std::nullopt;
  settle(sim::SimEvent(event));
  ++_revision;
  if (_shownOnScreen) return std::nullopt;
  return shopPurchaseText(event);
}

std::optional<std::string> ShopPanelState::onSell(const sim::ShopSellEvent& event, bool local) {
  if (!local) return std::nullopt;
  ++_revision;
  // A sale that brought no gold refreshes the view but is not announced, and the in-flight flag
  // stays set.
  if (event.goldGained <= 0) return std::nullopt;
  // Clearing the flag is what tells a sellSlot still inside its send that the sale went through. A
  // sale started by sell, which does not set the flag, is still worded here while the counter is
  // open.
  if (_saleInFlight || isOpen()) {
    _saleInFlight = false;
    // The world's own count of the gold, for one unit or the whole stack.
    if (isOpen()) setMessage(shopSellText(event.goldGained));
  }
  if (_shownOnScreen) return std::nullopt;
  return shopSellText(event.goldGained);
}

std::optional<std::string> ShopPanelState::onRejected(const sim::ShopPurchaseRejectedEvent& event, bool local) {
  if (!local) return std::nullopt;
  settle(sim::SimEvent(event));
  ++_revision;
  // The refusal itself is said over the hero (character/refusal_banners).
  return std::nullopt;
}

}  // namespace quill::client
