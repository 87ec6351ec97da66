#pragma once
// The least of the ambient life over a floor: rain falling over the view
// while the floor's land rains, a few critters about the hero (butterflies
// in daylight, fireflies at night, rats below ground) . Both follow the floor's
// presentation, which the world root hands them after every floor change,
// and none of the open sky's life shows under a roof (a house or a hall of
// an open floor); neither touches the world. Their motion is worked out from their own seeded
// numbers and the clock, so a frame is the same on every machine.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/math/vector2.h"

namespace quill::client {

// Whether a world point lies under a roof; an empty one roofs nothing.
using RoofAt = std::function<bool(engine::Vector2)>;

class RainLayer final : public engine::Component {
 public:
  static constexpr std::size_t kDrops = 160;
  struct Sources {
    // True while rain falls on the shown floor.
    std::function<bool()> raining;
    // The world rectangle in view.
    std::function<engine::Rect()> visibleWorldRect;
    // No drop falls where a roof is.
    RoofAt underRoof;
    // While this answers true another layer shows the rain and this one
    // draws none.
    std::function<bool()> yields;
  };
  explicit RainLayer(Sources sources, std::int64_t priority = 0);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  // How much rain shows, 0 (dry) to 1; it eases in and out over a second.
  [[nodiscard]] double intensity() const { return _intensity; }

 private:
  Sources _sources;
  double _clock = 0;
  double _intensity = 0;
};

enum class MoteKind { butterfly, firefly, rat };

struct Mote {
  MoteKind kind = MoteKind::butterfly;
  // Offsets from the hero in world pixels, and the phases of the wander.
  double homeX = 0;
  double homeY = 0;
  double phase = 0;
  double speed = 1;
  std::uint32_t argb = 0xFFFFFFFF;
};

class CritterLayer final : public engine::Component {
 public:
  static constexpr std::size_t kCount = 10;
  struct Sources {
    // Where the critters gather (the hero's drawn position, world pixels).
    std::function<engine::Vector2()> centre;
    std::function<engine::Rect()> visibleWorldRect;
    // The night factor of the world's clock, 0 (day) to 1.
    std::function<double()> nightFactor;
    // The sky's critters keep out from under a roof; the rats below ground
    // live there.
    RoofAt underRoof;
    // While this answers true another layer shows the floor's critters and
    // this one draws none.
    std::function<bool()> yields;
  };
  explicit CritterLayer(Sources sources, std::int64_t priority = 0);

  // The floor's presentation: no critters on the night-reign floor or under
  // water; butterflies or fireflies under the open sky, rats below ground.
  void setFloor(bool enabled, std::int64_t floorId, bool surfaceDaylight, bool belowGround);
  [[nodiscard]] const std::vector<Mote>& critters() const { return _critters; }
  // Where a critter is at the layer's clock.
  [[nodiscard]] engine::Vector2 positionOf(const Mote& critter) const;

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  // Tests look inside through these.
  // Where the critters are drawn now: those in view, and of the sky's only
  // those under the open sky.
  [[nodiscard]] std::vector<engine::Vector2> shownPositions() const;

 private:
  void populate();
  // Whether the critter, at that point, is drawn in that view.
  [[nodiscard]] bool shows(const Mote& critter, const engine::Rect& view, engine::Vector2 p) const;

  Sources _sources;
  bool _enabled = false;
  std::int64_t _floorId = 0;
  bool _surface = false;
  bool _belowGround = false;
  // Whether the sky's critters are the night's; they change at dusk and dawn.
  bool _night = false;
  double _clock = 0;
  std::vector<Mote> _critters;
};

}  // namespace quill::client
