#pragma once
// The travel props of the shown floor: a pad on every portal stair, and the
// two-tile waystones that show whether the hero has found them. Standing
// next to a stone not yet found asks the world to mark it found.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/game/map/actor_stage.h"
#include "engine/components/core/component.h"
#include "engine/sprite/sprite.h"

namespace quill::sim {
struct TeleportStone;
}

namespace quill::client {

// The first stone of the list the hero has not found whose top or bottom
// tile lies within one tile (also diagonally) of (tileX, tileY).
[[nodiscard]] const sim::TeleportStone* nearbyUndiscoveredStone(const std::vector<sim::TeleportStone>& stones,
                                                                const std::vector<std::string>& discovered,
                                                                std::int64_t tileX, std::int64_t tileY);

// A waystone: 16 x 32 pixels standing on its foot tile (x, y) and the tile
// above, two cells of the tile set, its light breathing once found.
class TeleportStonePad final : public StageActor {
 public:
  static constexpr std::int32_t kInactiveTopGid = 4767;
  static constexpr std::int32_t kInactiveBottomGid = 4804;
  static constexpr std::int32_t kActiveTopGid = 4768;
  static constexpr std::int32_t kActiveBottomGid = 4805;
  using CellLookup = std::function<const engine::Sprite*(std::int32_t gid)>;
  TeleportStonePad(std::int64_t x, std::int64_t y, std::function<bool()> discovered, CellLookup cells = {});
  [[nodiscard]] double stageY() const override { return static_cast<double>(_y + 1) * 16; }
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool active() const { return _active; }
  // Switching to the state it has does nothing; off shows it whole again,
  // on goes on breathing where it stopped.
  void setActive(bool active);
  // The cells' opacity: full while dark, 0.76 .. 1 while found.
  [[nodiscard]] double opacity() const;

  [[nodiscard]] std::int32_t topGid() const { return _active ? kActiveTopGid : kInactiveTopGid; }
  [[nodiscard]] std::int32_t bottomGid() const { return _active ? kActiveBottomGid : kInactiveBottomGid; }

  // Tests look inside through these.
  [[nodiscard]] double glowSeconds() const { return _glowTime; }

 private:
  std::int64_t _x;
  std::int64_t _y;
  std::function<bool()> _discovered;
  CellLookup _cells;
  bool _active = false;
  double _glowTime = 0;
};

// The animated portal on a teleport stair: a glow, three turning rings,
// a vortex, a bright core and sparks circling it.
class TeleportPad final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = 1;
  // Every pad draws its sparks from this seed, so all pads look alike.
  static constexpr std::uint64_t kSparkSeed = 493;
  struct PortalSpark {
    double angle = 0;
    double radius = 0;
    double speed = 0;
    double size = 0;
    double phase = 0;
  };
  TeleportPad(std::int64_t x, std::int64_t y);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] double seconds() const { return _seconds; }
  [[nodiscard]] const std::array<PortalSpark, 10>& sparks() const { return _sparks; }
  [[nodiscard]] std::int64_t tileX() const { return _x; }
  [[nodiscard]] std::int64_t tileY() const { return _y; }

 private:
  std::int64_t _x;
  std::int64_t _y;
  double _seconds = 0;
  std::array<PortalSpark, 10> _sparks{};
  std::vector<engine::Vector2> _scratch;
};

}  // namespace quill::client
