#pragma once
// Draws the viewed floor's ground loot under the actors: per tile only the
// newest item shows, so a pile of drops reads as one. Each is drawn as its
// item (coins as their looping pile); items reserved for another player are
// drawn faded.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/core/component.h"

namespace quill::client {

class GroundLootProjection;

// The icon of an item class, relative to "assets/images/".
[[nodiscard]] std::string itemIconPath(std::int64_t itemClassId);

class GroundLootLayer final : public engine::Component {
 public:
  GroundLootLayer(const GroundLootProjection& projection, std::function<std::int64_t()> floorId,
                  std::function<engine::Rect()> visible, std::function<std::vector<std::string>()> identities,
                  std::int64_t priority);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] int drawnLastFrame() const { return _drawn; }

 private:
  const GroundLootProjection& _projection;
  std::function<std::int64_t()> _floorId;
  std::function<engine::Rect()> _visible;
  std::function<std::vector<std::string>()> _identities;
  int _drawn = 0;
  // Frame time since the last draw: coin piles run only while drawn.
  double _sinceDraw = 0;
};

}  // namespace quill::client
