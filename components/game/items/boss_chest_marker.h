#pragma once
// The boss chests of the viewed floor drawn on their tiles: a chest that
// holds loot for the hero shines gold, one sealed for the hero or emptied
// stands dim. Each frame the hero's own tile is checked against them, so a
// hero standing on a chest with loot asks the world to open it (at most once
// in three seconds for one chest).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "components/game/effects/combat_fx_layer.h"
#include "engine/components/core/component.h"

namespace quill::client {

class BossChestState;

// A mark on the ground: the creature manager lays it under the creatures.
class BossChestMarker final : public engine::Component, public UnderCreatureFx {
 public:
  struct Ports {
    std::function<std::int64_t()> floorId;
    // The hero's floor and tile; none while there is no hero.
    std::function<std::optional<std::array<std::int64_t, 3>>()> heroAt;
    // Asks the world to open the chest of that key.
    std::function<void(const std::string& chestKey)> open;
  };

  BossChestMarker(BossChestState& state, Ports ports, std::int64_t priority);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] int drawnLastFrame() const { return _drawn; }

 private:
  BossChestState& _state;
  Ports _ports;
  int _drawn = 0;
  double _seconds = 0;
};

}  // namespace quill::client
