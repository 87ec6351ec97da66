#pragma once
// The flash of cyan and violet sparks round the hero as it teleports: a
// glow that widens as it fades, a turning ring, sixteen sparks flung out and
// slowed, and a bright core. It follows the hero for 0.7 s and ends early
// when the hero leaves the world or the floor it began on is no longer shown.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/effect_contract.h"
#include "engine/components/core/component.h"

namespace quill::engine {
class Image;
}

namespace quill::client {

class TeleportBurstEffect final : public engine::Component {
 public:
  static constexpr double kSeconds = 0.7;
  static constexpr std::int64_t kPriority = 45;
  static constexpr double kDrag = 0.08;
  static constexpr std::uint32_t kVioletArgb = 0xFF7C3AED;
  static constexpr std::uint32_t kCyanArgb = 0xFF5CE8FF;
  static constexpr std::uint32_t kCoreArgb = 0xFFF0FAFF;

  struct Spark {
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    double delay = 0;
    double size = 0;
    std::uint32_t color = 0;
  };

  // `shownFloor` names the floor on screen; none keeps the burst on any floor.
  TeleportBurstEffect(CreatureHandle hero, std::function<std::int64_t()> shownFloor, EffectRandom random,
                      std::int64_t priority = kPriority);
  TeleportBurstEffect(CreatureHandle hero, std::function<std::int64_t()> shownFloor)
      : TeleportBurstEffect(std::move(hero), std::move(shownFloor), EffectRandom::unseeded()) {}

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] double elapsed() const { return _elapsed; }
  [[nodiscard]] bool ended() const { return _ended; }
  [[nodiscard]] engine::Vector2 position() const { return _position; }
  [[nodiscard]] const std::array<Spark, 16>& sparks() const { return _sparks; }

 private:
  void end();
  CreatureHandle _hero;
  std::function<std::int64_t()> _shownFloor;
  std::optional<std::int64_t> _floor;
  engine::Vector2 _position;
  double _elapsed = 0;
  bool _ended = false;
  std::array<Spark, 16> _sparks{};
};

}  // namespace quill::client
