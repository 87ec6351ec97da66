/*
 * Hands out one shared state, built on the first call.
 */
#include "components/game/hud/trade_overlay_state.h"

namespace quill::client {

TradeOverlayStateManager& tradeOverlayStateManager() {
  static TradeOverlayStateManager manager;
  return manager;
}

}  // namespace quill::client
