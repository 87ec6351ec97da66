#pragma once
// The trade overlay's own state among the game view's overlay states: a
// change signal and whether it shows. The top overlay listens to it and
// clears the flag whenever a shop or a player trade opens or a shop closes;
// the player-to-player trade panel keeps its own state and never sets it.
// Qt-free.
#include "components/game/hud/inventory_notifier.h"

namespace quill::client {

class TradeOverlayStateManager {
 public:
  TradeOverlayStateManager() = default;
  TradeOverlayStateManager(const TradeOverlayStateManager&) = delete;
  TradeOverlayStateManager& operator=(const TradeOverlayStateManager&) = delete;

  [[nodiscard]] InventoryNotifier& changes() { return _changes; }
  [[nodiscard]] bool isOpen() const { return _isOpen; }
  void close() { _isOpen = false; }

 private:
  InventoryNotifier _changes;
  bool _isOpen = false;
};

[[nodiscard]] TradeOverlayStateManager& tradeOverlayStateManager();

}  // namespace quill::client
