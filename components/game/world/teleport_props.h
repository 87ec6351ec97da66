#pragma once
// The travel props of the shown floor: a pad on every portal stair, and the
// two-tile waystones that show whether the hero has found them. Standing
// next to a stone not yet found asks the world to mark it found.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/game/world/actor_stage.h"
#include "engine/components/core/component.h"

namespace quill::sim {
struct TeleportStone;
}

namespace quill::client {

// The first stone of the list the hero has not found whose top or bottom
// tile lies within one tile (also diagonally) of (tileX, tileY).
[[nodiscard]] const sim::TeleportStone* nearbyUndiscoveredStone(const std::vector<sim::TeleportStone>& stones,
                                                                const std::vector<std::string>& discovered,
                                                                std::int64_t tileX, std::int64_t tileY);

// A waystone: 16 x 32 pixels standing on its two tiles, lit once found.
class TeleportStonePad final : public StageActor {
 public:
  TeleportStonePad(std::int64_t x, std::int64_t y, std::function<bool()> discovered)
      : _x(x), _y(y), _discovered(std::move(discovered)) {}
  [[nodiscard]] double stageY() const override { return static_cast<double>(_y + 2) * 16; }
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool active() const { return _discovered && _discovered(); }

 private:
  std::int64_t _x;
  std::int64_t _y;
  std::function<bool()> _discovered;
};

// The ring of a portal stair.
class TeleportPad final : public engine::Component {
 public:
  TeleportPad(std::int64_t x, std::int64_t y) : engine::Component(30), _x(x), _y(y) {}
  void update(double dt) override { _seconds += dt > 0 ? dt : 0; }
  void render(engine::Canvas& canvas) override;

 private:
  std::int64_t _x;
  std::int64_t _y;
  double _seconds = 0;
};

}  // namespace quill::client
