// The layer under everything in the world that takes the taps and clicks
// nothing else took; the world root builds it and finds it again by its type.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/party/player_action_menu.h"
#include "components/game/world/world_root.h"
#include "engine/components/mixins.h"
#include "engine/events/pointer_events.h"

namespace quill::client {

// Takes taps and clicks anywhere in the world, below every component that
// takes its own, and hands the world point to the root.
class WorldTapLayer final : public engine::Component, public engine::TapCallbacks {
 public:
  explicit WorldTapLayer(GameWorldRoot& root) : engine::Component(GameWorldRoot::kMapPriority - 1), _root(root) {}
  [[nodiscard]] bool containsLocalPoint(engine::Vector2) const override { return true; }
  void onTapDown(engine::TapDownEvent& event) override {
    // Any press on the world lets an open player menu go; one held on
    // another player is timed, and opens that player's menu.
    playerActionMenuState().close();
    _pressPinned = false;
    _press.reset();
    if (const Creature* other = _root.population().hero().otherPlayerAt(event.localPosition())) {
      _press = Press{.peerId = other->peerId(), .point = event.localPosition()};
    }
  }
  // A long press on the hero pins Friend Healing to itself; on another
  // player it waits for the menu's hold. The press's own release is then
  // no tap.
  void onLongTapDown(engine::TapDownEvent& event) override {
    if (_press) return;
    _pressPinned = _root.holdWorld(event.localPosition());
  }
  void onTapUp(engine::TapUpEvent& event) override {
    const std::optional<Press> press = std::exchange(_press, std::nullopt);
    if (std::exchange(_pressPinned, false)) return;
    if (press && press->opened) return;
    if (press) playerActionMenuState().closeFor(press->peerId);
    _root.tapWorld(event.localPosition());
  }
  void onTapCancel(engine::TapCancelEvent&) override {
    _pressPinned = false;
    _press.reset();
  }
  void update(double dt) override {
    if (!_press || _press->opened) return;
    _press->seconds += dt;
    if (_press->seconds < GameWorldRoot::kPlayerMenuHoldSeconds) return;
    // Held long enough, the menu opens once; the release then does nothing more.
    _press->opened = true;
    (void)_root.openPlayerActionMenuAt(_press->point);
  }

 private:
  struct Press {
    std::string peerId;
    engine::Vector2 point;
    double seconds = 0;
    bool opened = false;
  };
  GameWorldRoot& _root;
  bool _pressPinned = false;
  std::optional<Press> _press;
};

}  // namespace quill::client
