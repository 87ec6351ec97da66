#pragma once
// The stains falls leave on the ground, the hero's and the monsters': a dark
// blotch of one tile where one died, under the loot and the actors, fading
// over a minute. None where the floor hides the dead (the arena).
#include <cstdint>
#include <deque>
#include <functional>

#include "engine/components/core/component.h"

namespace quill::client {

struct BloodStain {
  static constexpr double kSeconds = 60;
  static constexpr double kFadeSeconds = 10;
  std::int64_t floorId = 0;
  engine::Vector2 position;  // the tile's top-left, world pixels
  double age = 0;
  [[nodiscard]] double opacity() const;
};

class BloodStainLayer final : public engine::Component {
 public:
  // Deaths come one at a time, but a long session must not pile them up.
  static constexpr std::size_t kMaxStains = 16;
  static constexpr std::uint32_t kArgb = 0xFF5A0A10;

  BloodStainLayer(std::function<std::int64_t()> floorId, std::function<engine::Rect()> visible, std::int64_t priority);
  // A stain where one fell, unless the floor hides dead bodies.
  void addAt(std::int64_t floorId, engine::Vector2 position, bool inArenaMatch = false);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] const std::deque<BloodStain>& stains() const { return _stains; }

 private:
  std::function<std::int64_t()> _floorId;
  std::function<engine::Rect()> _visible;
  std::deque<BloodStain> _stains;
};

}  // namespace quill::client
