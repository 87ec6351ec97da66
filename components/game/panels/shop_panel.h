#pragma once
// The merchant's counter as the least screen that trades: the goods the
// merchant sells in this land with their prices, and the hero's bag to sell
// from. Buying and selling are asked of the world (a cart of one line, one bag
// slot); the world's merchant rules decide, and its answers come back as
// events that this state words and that refresh what it lists. Qt-free.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

struct ShopLine {
  std::int64_t itemId = 0;
  std::string name;
  std::int64_t price = 0;
  std::int64_t count = 1;
  bool quillCoins = false;
};

// One row of the hero's bag offered for sale.
struct ShopSellRow {
  std::int64_t inventoryIndex = 0;
  std::int64_t itemClassId = 0;
  std::string itemInstanceId;
  std::string name;
  std::int64_t count = 1;
};

class ShopPanelState {
 public:
  enum class Mode { buy, sell };

  struct Ports {
    // The world's actor of this client's hero; null before it enters.
    std::function<const sim::HeadlessActor*()> hero;
    // The id this client submits under.
    std::function<std::string()> actorId;
    // Sends an intent to the world that holds the hero.
    std::function<void(const sim::SimIntent&)> submit;
  };

  explicit ShopPanelState(Ports ports = {}) : _ports(std::move(ports)) {}
  void setPorts(Ports ports) { _ports = std::move(ports); }

  // Opens the merchant's counter titled `title`; `landId` picks the goods sold
  // in that land (none: only what is sold everywhere).
  void open(std::string title, std::optional<std::string> landId, std::string vendorId = "ulf");
  void close();
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const std::string& title() const { return _title; }
  [[nodiscard]] const std::optional<std::string>& landId() const { return _landId; }
  [[nodiscard]] Mode mode() const { return _mode; }
  void setMode(Mode mode);
  void toggleMode() { setMode(_mode == Mode::buy ? Mode::sell : Mode::buy); }

  // The merchant's goods in this land, in the price list's order.
  [[nodiscard]] const std::vector<ShopLine>& lines() const { return _lines; }
  // The hero's bag as it stands now.
  [[nodiscard]] std::vector<ShopSellRow> sellRows() const;
  // The rows of the current mode as labels, for the view.
  [[nodiscard]] std::vector<std::string> optionLabels() const;

  // Asks the world for one unit of a line, or to sell one bag row; false
  // when there is no such line or row (nothing is sent).
  bool buy(std::size_t lineIndex);
  bool sell(std::size_t rowIndex, bool sellAll = false);
  // Picks the row of the current mode.
  bool choose(std::size_t index);

  // The world's answers, for this client's hero only: each gives the line
  // to show, or none for another actor's answer or one that is not ours.
  [[nodiscard]] std::optional<std::string> onPurchase(const sim::ShopPurchaseEvent& event, bool local);
  [[nodiscard]] std::optional<std::string> onSell(const sim::ShopSellEvent& event, bool local);
  [[nodiscard]] std::optional<std::string> onRejected(const sim::ShopPurchaseRejectedEvent& event, bool local);

  // The cart ids sent and not answered yet (bounded).
  [[nodiscard]] const std::vector<std::string>& pendingRequests() const { return _pending; }
  [[nodiscard]] std::uint64_t revision() const { return _revision; }

  static constexpr std::size_t kMaxPending = 16;

 private:
  void reload();
  bool settle(const std::optional<std::string>& requestId);

  Ports _ports;
  bool _open = false;
  std::string _title;
  std::optional<std::string> _landId;
  std::string _vendorId = "ulf";
  Mode _mode = Mode::buy;
  std::vector<ShopLine> _lines;
  std::vector<std::string> _pending;
  std::int64_t _nextRequest = 1;
  std::uint64_t _revision = 0;
};

// The lines the counter says of the world's answers.
[[nodiscard]] std::string shopPurchaseText(const sim::ShopPurchaseEvent& event);
[[nodiscard]] std::string shopSellText(std::int64_t goldGained);

}  // namespace quill::client
