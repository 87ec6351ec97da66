#pragma once
// Every shown body kicks up a little of the ground it walks on: dust or
// sand puffs, snow, grass blades, or a ring and droplets on water. A body
// that moves to a neighbouring tile kicks on the tile it left; a jump of two
// tiles or more (a teleport) kicks nothing. Particles live in fixed arrays,
// so a step allocates nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string_view>

#include "dungeon/tile_matrix.h"
#include "engine/components/core/component.h"
#include "engine/math/vector2.h"

namespace quill::client {

enum class FootKick { dust, sand, snow, leaves, splash };

// The surface word under a tile ("stone", "grass", "wood", ...), from the
// ground and items gids; none where the rules name nothing.
[[nodiscard]] std::optional<std::string_view> footstepSurfaceOf(std::int32_t groundGid, std::int32_t itemsGid);

class FootFxLayer final : public engine::Component {
 public:
  static constexpr std::size_t kCapacity = 220;
  static constexpr std::size_t kMaxBodies = 512;
  using BodyVisitor = std::function<void(const void* body, const engine::Rect& rect)>;
  struct Sources {
    // Calls the visitor for every body shown in the view.
    std::function<void(const BodyVisitor&)> visitShownBodies;
    std::function<int()> detail;
    std::function<bool()> enabled;
    std::function<const sim::TileMatrix*()> ground;
    std::function<const sim::TileMatrix*()> items;
    std::function<const sim::TileMatrix*()> water;
    // Uniform in [0, 1); none gives an own unseeded source.
    std::function<double()> random;
  };
  FootFxLayer(Sources sources, std::int64_t priority);

  [[nodiscard]] static std::optional<FootKick> kickFor(std::int32_t groundId, std::int32_t itemsId, bool wet);
  [[nodiscard]] std::size_t count() const { return _count; }
  [[nodiscard]] std::uint32_t colourOf(std::size_t i) const { return _colors[i]; }

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  // Tests look inside through these.
  [[nodiscard]] bool isRing(std::size_t i) const { return _kinds[i] == 1; }

 private:
  void step(double dt);
  void stepOff(std::int64_t tx, std::int64_t ty);
  void puff(std::uint32_t a, std::uint32_t b, int n, double x, double y);
  void add(std::uint32_t color, double gravity, double life, double vx, double vy, double x, double y, int kind = 0);
  double draw();

  Sources _sources;
  std::mt19937 _own;
  struct Body {
    const void* body = nullptr;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool seen = false;
  };
  std::array<Body, kMaxBodies> _bodies{};
  std::size_t _bodyCount = 0;
  std::array<float, kCapacity> _x{}, _y{}, _vx{}, _vy{}, _age{}, _life{}, _gravity{};
  std::array<std::uint32_t, kCapacity> _colors{};
  std::array<std::uint8_t, kCapacity> _kinds{};
  std::size_t _count = 0;
};

}  // namespace quill::client
