#pragma once
// The Arena Master's window: what the arena is, how long until the player
// may fight again, why the last start was refused, and the way in. It shows
// the arena overlay state and sends the start intent; the match's answer
// arrives as events. Qt-free: drawn in the NPC panel's frame.
#include <functional>
#include <string>
#include <string_view>

#include "components/game/panels/panel_screen.h"
#include "components/game/party/arena_state.h"
#include "sim/protocol/sim_message.h"

namespace quill::client {

class ArenaScreenState final : public PanelScreen {
 public:
  struct Ports {
    std::function<std::string()> actorId;
    // Sends an intent to the world; none: there is no world to fight in.
    std::function<void(const sim::SimIntent&)> submit;
    std::function<void(std::string_view key)> playSound;
  };

  ArenaScreenState(ArenaOverlayStateManager& manager, Ports ports) : _manager(&manager), _ports(std::move(ports)) {}

  bool openFor(const NpcScreenRequest& request) override;
  void close() override { _manager->close(); }
  [[nodiscard]] bool isOpen() const override { return _manager->isOpen(); }
  [[nodiscard]] PanelScreenModel model() const override;
  bool choose(std::size_t index) override;

  [[nodiscard]] bool canStart() const;
  // False when nothing was sent (no world, or the cooldown runs).
  bool startMatch();

 private:
  ArenaOverlayStateManager* _manager;
  Ports _ports;
};

}  // namespace quill::client
