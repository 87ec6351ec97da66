#pragma once
// The merchant's side that is not layout: which offers a vendor shows in a
// land and a category and in which order, the vendor's title, what a
// merchant pays back for an item, an offer's one-line description and its
// count label, the shop overlay's open state, and the correlator that
// matches a submitted cart to the world's answer whether the answer comes
// during the submit (this program's own world) or later (a server).
// Qt-free.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/notifier.h"
#include "imports/shop_catalog.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {
struct ItemData;
}

namespace quill::client {

enum class ShopCategory { all, potions, gems, weapons, bows, armor, rings, ammo, runes };

struct ShopCategories {
  // Every category but all refuses an item without a definition.
  [[nodiscard]] static bool matches(ShopCategory category, const sim::ItemData* item);
};

[[nodiscard]] std::string_view shopVendorId(sim::ShopVendor vendor);

struct ShopCatalog {
  // Every vendor's offers, vendors in file order, each item once (the first vendor's).
  [[nodiscard]] static std::vector<sim::ShopOffer> offers();
  // The vendor's offers sold in the land, cheapest first, then by item id.
  [[nodiscard]] static std::vector<sim::ShopOffer> offersForVendor(sim::ShopVendor vendor,
                                                                   const std::optional<std::string>& landId);
  [[nodiscard]] static std::vector<sim::ShopOffer> offersFor(sim::ShopVendor vendor, ShopCategory category,
                                                             const std::optional<std::string>& landId);
  [[nodiscard]] static std::string vendorTitle(sim::ShopVendor vendor);
  [[nodiscard]] static bool vendorUsesCategories(sim::ShopVendor vendor);
};

// One line saying what an offer is; none when nothing applies. The world's
// regeneration rate scales the regeneration parts.
[[nodiscard]] std::optional<std::string> shopOfferDescription(const sim::ItemData* item,
                                                              double worldRegenMultiplier = 1.0);
[[nodiscard]] std::optional<std::string> shopOfferCountLabel(std::int64_t count, const sim::ItemData* item);

class ShopOverlayStateManager final : public Notifier {
 public:
  [[nodiscard]] bool isOpen() const { return _isOpen; }
  [[nodiscard]] const std::string& vendorName() const { return _vendorName; }
  [[nodiscard]] const std::optional<std::string>& landId() const { return _landId; }
  [[nodiscard]] const std::optional<std::vector<std::int64_t>>& onlyItemIds() const { return _onlyItemIds; }

  // A call without a filter clears an earlier one.
  void open(std::optional<std::string> landId, std::string vendorName,
            std::optional<std::vector<std::int64_t>> onlyItemIds = std::nullopt);
  void close() { _isOpen = false; }
  // The offers the screen shows: the land's, narrowed to the filter when there is one.
  [[nodiscard]] std::vector<sim::ShopOffer> shownOffers(sim::ShopVendor vendor, ShopCategory category) const;

 private:
  bool _isOpen = false;
  std::string _vendorName = "Ulf";
  std::optional<std::string> _landId;
  std::optional<std::vector<std::int64_t>> _onlyItemIds;
};

enum class ShopBuySubmitStatus { pending, accepted, rejected };

// accepted for a purchase, rejected for a refusal; none for any other event.
[[nodiscard]] std::optional<ShopBuySubmitStatus> shopBuySubmitStatusFromResult(const sim::SimEvent& event);

class ShopPurchaseRequestCorrelator {
 public:
  using Callback = std::function<void(const sim::SimEvent& result)>;
  // A world that never answers does not grow the list without end: past
  // this many carts waiting, a new one drops the oldest.
  static constexpr std::size_t kMaxSlots = 16;

  void registerRequest(std::string_view requestId);
  [[nodiscard]] ShopBuySubmitStatus finishSubmit(std::string_view requestId);
  // As finishSubmit, with the world's own answer when it came during the
  // submit, so the counter can word it (its reason, the units it gave).
  struct Finished {
    ShopBuySubmitStatus status = ShopBuySubmitStatus::pending;
    std::optional<sim::SimEvent> result;
  };
  [[nodiscard]] Finished finishSubmitWithResult(std::string_view requestId);
  void onAuthoritativeResult(const sim::SimEvent& result, const Callback& callback);
  // The ids waiting, oldest first.
  [[nodiscard]] std::vector<std::string> pendingIds() const;

  // Tests look inside through these.
  [[nodiscard]] std::size_t pendingCount() const { return _slots.size(); }

 private:
  struct Slot {
    std::optional<ShopBuySubmitStatus> status;
    bool submitFinished = false;
    std::optional<sim::SimEvent> result;
    std::uint64_t order = 0;
  };
  std::map<std::string, Slot, std::less<>> _slots;
  std::uint64_t _nextOrder = 0;
};

}  // namespace quill::client
