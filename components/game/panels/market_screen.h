#pragma once
// The marketplace at the auctioneer: the offers standing on the market, the
// hero's bag to list from, and the hero's own offers and parcels. Every
// action is a marketplace intent; the world's snapshot answers refresh what
// is listed and its refusals are shown by their reason. Qt-free: drawn in the
// NPC panel's frame.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/panels/panel_screen.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
struct HeadlessInventoryEntry;
}  // namespace quill::sim

namespace quill::client {

class MarketScreenState final : public PanelScreen {
 public:
  enum class Mode { browse, list, mine };

  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<std::string()> actorId;
    // Sends an intent to the world; none: nothing can be sent.
    std::function<void(const sim::SimIntent&)> submit;
  };

  explicit MarketScreenState(Ports ports = {}) : _ports(std::move(ports)) {}
  void setPorts(Ports ports) { _ports = std::move(ports); }

  // Opens and asks the world for the market.
  void open(std::string title = "Marketplace");
  bool openFor(const NpcScreenRequest& request) override;
  void close() override;
  [[nodiscard]] bool isOpen() const override { return _open; }
  [[nodiscard]] PanelScreenModel model() const override;
  bool choose(std::size_t index) override;
  // Tab: browse, list from the bag, own offers and parcels.
  void onTab() override;
  // The amount and price entries of a listing: digits, Backspace, Enter
  // goes on (from the amount to the price, from the price to the listing),
  // Escape goes back to the list.
  [[nodiscard]] bool typing() const override {
    return _quantityEntry.active() || _priceEntry.active() || _fillEntry.active();
  }
  bool onTypedKey(engine::LogicalKey key) override;

  // The world's answers for this client's hero.
  void applySnapshot(const sim::MarketplaceSnapshotEvent& event);
  void applyRejected(const sim::MarketplaceRejectedEvent& event);

  [[nodiscard]] Mode mode() const { return _mode; }
  void setMode(Mode mode) { _mode = mode; }
  [[nodiscard]] const std::optional<sim::MarketplaceSnapshotEvent>& snapshot() const { return _snapshot; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] bool busy() const { return _busy; }
  // The unit price a listing starts from: the market's lowest asking price
  // for the same goods, or none where the market has none.
  [[nodiscard]] std::optional<std::int64_t> listingPriceFor(const sim::MarketplaceItemKey& key) const;

  // The actions; each answers whether it sent a request.
  bool browse();
  bool fill(const std::string& offerId, std::int64_t quantity);
  // Picks an offer on the market to fill: asks how many where more than one
  // could be taken (up to what is left of it, and what the hero's gold pays
  // for, or its bag or coins hold for an offer to buy), fills one at once
  // otherwise; false, with the reason shown, when the hero can take none.
  bool beginFill(const std::string& offerId);
  // Fills the picked offer by the typed amount; false (and the entry stays)
  // while it is outside 1 to the bound, false with the entry ended when the
  // offer is gone or the hero can no longer pay for the amount.
  bool confirmFill();
  // How many of an offer the hero may take now: what is left of it, bounded
  // by the gold the hero holds (an offer to sell) or the goods or coins
  // (an offer to buy) and by the market's largest amount.
  [[nodiscard]] std::int64_t fillBound(const sim::MarketplaceOffer& offer) const;
  // How many of a bag slot's goods the bag holds, over all its stacks.
  [[nodiscard]] std::int64_t ownedCount(const sim::MarketplaceItemKey& key) const;
  // Picks a bag slot's goods for listing: asks how many first where the
  // bag holds more than one of them (starting from the slot's stack), then
  // the unit price; false for no such slot.
  bool beginListing(std::int64_t inventoryIndex);
  // Takes the typed amount and goes on to the price; false (and the entry
  // stays) while it is outside 1 to what the bag holds.
  bool confirmQuantity();
  // Asks for the unit price of a bag slot's listing, starting from the
  // market's lowest asking price for the same goods; false for no such slot.
  bool beginPriceEntry(std::int64_t inventoryIndex);
  // Lists the slot being priced at the typed price; false (and the entry
  // stays) while the typed price is outside the market's bounds.
  bool confirmPrice();
  void cancelPriceEntry() {
    _priceEntry.end();
    _quantityEntry.end();
    _fillEntry.end();
  }
  bool cancel(const std::string& offerId);
  bool collectInbox();

  // Tests look inside through these.
  [[nodiscard]] const PanelNumberEntry& fillEntry() const { return _fillEntry; }
  [[nodiscard]] const PanelNumberEntry& quantityEntry() const { return _quantityEntry; }
  // The amount the listing being priced offers.
  [[nodiscard]] std::int64_t listingQuantity() const { return _listQuantity; }
  [[nodiscard]] const PanelNumberEntry& priceEntry() const { return _priceEntry; }

 private:
  struct Row {
    enum class Kind { fill, list, cancel, collect } kind;
    std::string offerId;
    std::int64_t index = 0;
    std::string label;
  };
  [[nodiscard]] std::vector<Row> rows() const;
  [[nodiscard]] std::string actor() const;
  [[nodiscard]] std::string nextRequestId();
  bool send(const sim::SimIntent& intent);
  [[nodiscard]] const sim::HeadlessInventoryEntry* bagSlot(std::int64_t inventoryIndex) const;
  bool listAt(std::int64_t inventoryIndex, const sim::HeadlessInventoryEntry& entry, std::int64_t unitPrice,
              std::int64_t quantity);
  // Whether the slot being listed still holds the goods picked and the bag
  // at least `quantity` of them.
  [[nodiscard]] bool pickedGoodsStillHeld(std::int64_t quantity) const;
  [[nodiscard]] const sim::MarketplaceOffer* standingOffer(const std::string& offerId) const;
  // Why the hero can take none of an offer, said before anything is sent.
  [[nodiscard]] std::string cannotFillReason(const sim::MarketplaceOffer& offer) const;

  Ports _ports;
  bool _open = false;
  bool _busy = false;
  std::string _title = "Marketplace";
  Mode _mode = Mode::browse;
  std::optional<sim::MarketplaceSnapshotEvent> _snapshot;
  std::optional<std::string> _error;
  PanelNumberEntry _quantityEntry;
  PanelNumberEntry _priceEntry;
  std::int64_t _pricedSlot = -1;
  std::int64_t _listQuantity = 1;
  // What the priced slot held when the entry began: a bag that changed
  // under the entry lists nothing rather than other goods.
  std::optional<sim::MarketplaceItemKey> _pricedKey;
  PanelNumberEntry _fillEntry;
  std::string _fillOfferId;
  std::int64_t _requestCounter = 0;
};

}  // namespace quill::client
