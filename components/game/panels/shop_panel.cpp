#include "components/game/panels/shop_panel.h"

#include <algorithm>
#include <utility>

#include "imports/item_display.h"
#include "imports/shop_catalog.h"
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

}  // namespace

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

std::string shopSellText(std::int64_t goldGained) {
  return "Sold for " + std::to_string(goldGained) + " gold";
}

void ShopPanelState::open(std::string title, std::optional<std::string> landId, std::string vendorId) {
  _open = true;
  _title = std::move(title);
  _landId = std::move(landId);
  _vendorId = std::move(vendorId);
  _mode = Mode::buy;
  reload();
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
                               .name = sim::ItemDisplay::nameForId(row.itemClassId),
                               .count = row.count});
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
  sim::ShopBuyCartIntent cart;
  cart.actorId = _ports.actorId ? _ports.actorId() : std::string();
  cart.quantities.insert_or_assign(line.itemId, 1);
  cart.vendorId = line.quillCoins ? "personal" : _vendorId;
  cart.requestId = "shop-" + std::to_string(_nextRequest++);
  // A world that never answers does not make the list grow without end.
  if (_pending.size() >= kMaxPending) _pending.erase(_pending.begin());
  _pending.push_back(cart.requestId);
  _ports.submit(sim::SimIntent(std::move(cart)));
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

bool ShopPanelState::settle(const std::optional<std::string>& requestId) {
  if (!requestId) return false;
  const auto it = std::find(_pending.begin(), _pending.end(), *requestId);
  if (it == _pending.end()) return false;
  _pending.erase(it);
  return true;
}

std::optional<std::string> ShopPanelState::onPurchase(const sim::ShopPurchaseEvent& event, bool local) {
  if (!local) return std::nullopt;
  (void)settle(event.requestId);
  ++_revision;
  return shopPurchaseText(event);
}

std::optional<std::string> ShopPanelState::onSell(const sim::ShopSellEvent& event, bool local) {
  if (!local) return std::nullopt;
  ++_revision;
  if (event.goldGained <= 0) return std::nullopt;
  return shopSellText(event.goldGained);
}

std::optional<std::string> ShopPanelState::onRejected(const sim::ShopPurchaseRejectedEvent& event, bool local) {
  if (!local) return std::nullopt;
  (void)settle(event.requestId);
  ++_revision;
  // The refusal itself is said over the hero (character/refusal_banners).
  return std::nullopt;
}

}  // namespace quill::client
