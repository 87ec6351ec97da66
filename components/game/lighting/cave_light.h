#pragma once
// Daylight through cracks in a cave's ceiling: the cracks are placed per
// floor from fixed hashes (one at most in each 16 x 16 block, on three open
// tiles stacked down), each drops a pale beam and lights a pool on the
// ground (a light of the darkness compositor, kept for as long as the floor
// is shown, whatever the toggles), and dust motes float in the air, shining
// where a beam or the floor's own light (the enhanced lighting's grid)
// catches them, tinted by that light. Beams and pools follow the day outside.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/light_moods.h"
#include "engine/components/core/component.h"

namespace quill::client {

class Sfx;
struct LightEffect;

struct CaveLightPlacement {
  // The crack tiles of a floor, in block order, rows of blocks first.
  [[nodiscard]] static std::vector<std::array<std::int64_t, 2>> cracks(const sim::TileMatrix* ground,
                                                                       const sim::TileMatrix* obstacles,
                                                                       std::int64_t seed);
};

class CaveLightLayer final : public engine::Component {
 public:
  static constexpr std::size_t kMaxMotes = 140;
  struct Sources {
    std::function<engine::Rect()> visibleWorldRect;
    // The cave light effect under the master switch, and the enhanced lighting.
    std::function<bool()> enabled;
    std::function<bool()> enhanced;
    std::function<int()> level;
    std::function<double()> nightFactor;
    std::function<const sim::TileMatrix*()> ground;
    std::function<const sim::TileMatrix*()> obstacles;
    std::function<double()> random;
    // The enhanced lighting's light at a world point, red, green and blue
    // (0 .. 1 and more), from its grid's nearest corner; none off the grid
    // or without one.
    std::function<std::optional<std::array<float, 3>>(double, double)> gridLightAt;
  };
  CaveLightLayer(Sources sources, std::weak_ptr<Sfx> sfx, std::int64_t priority);
  ~CaveLightLayer() override;

  void setFloor(bool cave, std::int64_t floorId, const BiomeLightMood& mood);
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] const std::vector<SunShaft>& beams() const { return _beams; }
  [[nodiscard]] const std::vector<std::shared_ptr<LightEffect>>& pools() const { return _pools; }
  // The pool lights' colour for a daylight strength: alpha 51 by day, 20 at night.
  [[nodiscard]] static std::uint32_t poolColour(double daylight);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  void onRemove() override;

  // Tests look inside through these.
  [[nodiscard]] std::size_t liveMotes() const { return _live; }

 private:
  void releasePools();
  void showPools(bool shown);
  void spawn(std::size_t i, const engine::Rect& view);
  double draw();
  [[nodiscard]] double daylight() const;

  Sources _sources;
  std::weak_ptr<Sfx> _sfx;
  std::mt19937 _own;
  bool _cave = false;
  bool _rising = false;
  std::int64_t _floorId = 0;
  double _time = 0;
  std::vector<SunShaft> _beams;
  std::vector<double> _alphas;
  std::vector<engine::Vector2> _quad;
  std::vector<std::shared_ptr<LightEffect>> _pools;
  bool _poolsShown = false;
  struct Mote {
    float x = 0, y = 0, vx = 0, vy = 0, age = 0, life = 1, brightness = 0;
    std::uint32_t rgb = 0xD8E6FF;
  };
 public:
  // The mote's brightness and colour (tests read what the layer draws from).
  struct MoteLook {
    double x, y, brightness;
    std::uint32_t rgb;
  };
  [[nodiscard]] MoteLook mote(std::size_t i) const {
    const Mote& m = _motes[i];
    return {m.x, m.y, m.brightness, m.rgb};
  }

 private:
  std::array<Mote, kMaxMotes> _motes{};
  std::size_t _live = 0;
};

}  // namespace quill::client
