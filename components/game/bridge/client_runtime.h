#pragma once
// The one entry through which the interface, the hero and the HUD ask things
// of the simulation. It decides only where an intent goes: into the world
// this client runs (solo play), or out to a remote host. Batches that come
// back from a host are handed to the bridge through `reconcile`.
#include <functional>
#include <vector>

#include "sim/map/tile_key.h"
#include "sim/protocol/sim_message.h"

namespace quill::client {

class ClientRuntime {
 public:
  struct Routes {
    std::function<bool()> runsAuthority;
    std::function<void(const sim::SimIntent&)> submitLocal;
    std::function<void(const sim::SimIntent&)> submitRemote;
    std::function<void(const std::vector<sim::SimEvent>&)> reconcileLocal;
    std::function<bool()> canSubmitIntent;
  };

  explicit ClientRuntime(Routes routes) : _routes(std::move(routes)) {}

  // Dropped without a message while intents may not be sent (bound to a
  // server that is not connected); in solo play its events are applied
  // before this returns.
  void submitIntent(const sim::SimIntent& intent) const;
  void reconcile(const std::vector<sim::SimEvent>& events) const;

  [[nodiscard]] bool runsAuthority() const { return _routes.runsAuthority && _routes.runsAuthority(); }
  [[nodiscard]] bool canSubmitIntent() const { return !_routes.canSubmitIntent || _routes.canSubmitIntent(); }

 private:
  Routes _routes;
};

// The outbound filter for a remote host: what a host computes for itself
// never leaves, and a nearby-loot pickup becomes one pickup per tile the
// client knows to hold loot.
class RemoteIntentTransport {
 public:
  RemoteIntentTransport(std::function<void(const sim::SimIntent&)> send,
                        std::function<std::vector<sim::TileXY>()> nearbyLootTiles = nullptr)
      : _send(std::move(send)), _nearbyLootTiles(std::move(nearbyLootTiles)) {}

  void submit(const sim::SimIntent& intent) const;

 private:
  std::function<void(const sim::SimIntent&)> _send;
  std::function<std::vector<sim::TileXY>()> _nearbyLootTiles;
};

}  // namespace quill::client
