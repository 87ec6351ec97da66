#pragma once
// Daylight through cracks in a cave's ceiling: the cracks are placed per
// floor from fixed hashes (one at most in each 16 x 16 block, on three open
// tiles stacked down), each drops a pale beam and lights a pool on the
// ground (a light of the darkness compositor), and dust motes float in the
// air, shining where a beam catches them. Beams and pools follow the day
// outside.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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
  };
  CaveLightLayer(Sources sources, std::weak_ptr<Sfx> sfx, std::int64_t priority);
  ~CaveLightLayer() override;

  void setFloor(bool cave, std::int64_t floorId, const BiomeLightMood& mood);
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] const std::vector<SunShaft>& beams() const { return _beams; }
  [[nodiscard]] const std::vector<std::shared_ptr<LightEffect>>& pools() const { return _pools; }
  [[nodiscard]] std::size_t liveMotes() const { return _live; }
  // The pools are in the compositor while the layer is active.
  [[nodiscard]] bool poolsShown() const { return _poolsShown; }
  // The pool lights' colour for a daylight strength: alpha 51 by day, 20 at night.
  [[nodiscard]] static std::uint32_t poolColour(double daylight);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  void onRemove() override;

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
  };
  std::array<Mote, kMaxMotes> _motes{};
  std::size_t _live = 0;
};

}  // namespace quill::client
