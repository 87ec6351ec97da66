#pragma once
// Slow banks of fog drifting through caves, and on the surface round the
// hunting grounds: a value-noise density field in tile units moving with
// time, thinned round the hero, coloured by the blurred light of the
// enhanced lighting's grid (up to three quarters of its hue) and lit by the
// hero's glow (and by the day on the surface). The field is sampled at the tile corners of the view
// into one small picture, one pixel a corner, drawn smoothed up over the
// view: the fog is soft, and a frame costs one image draw.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/math/vector2.h"

namespace quill::engine {
class QtImage;
}

namespace quill::client {

class LightGrid;
struct LightEffect;

struct CaveFogField {
  [[nodiscard]] static double density(double x, double y, double time);
  // The fog keeps 35 % at the hero and all of it beyond 3.5 reaches.
  [[nodiscard]] static double playerClear(double distance, double reach);
  [[nodiscard]] static double noise(std::int64_t seed, double x, double y);
  [[nodiscard]] static double smoothstep(double e0, double e1, double x);
};

class CaveFogLayer final : public engine::Component {
 public:
  struct Sources {
    std::function<engine::Rect()> visibleWorldRect;
    // The fog effect is on and the haunted land's own fog is not.
    std::function<bool()> fogEnabled;
    // The enhanced lighting is on, and its level.
    std::function<bool()> enhanced;
    std::function<int()> level;
    std::function<bool()> caveFloor;
    std::function<bool()> surfaceFloor;
    std::function<const std::vector<std::array<std::int64_t, 2>>&()> huntingGrounds;
    std::function<double()> surfaceDaylight;
    // The hero's position (top-left of its tile) and the hero's own light,
    // whose radius sets how far the fog thins and glows round the hero and
    // whose intensity how brightly; none while the hero has no light.
    std::function<engine::Vector2()> hero;
    std::function<const LightEffect*()> heroLight;
    // The enhanced lighting's grid and the light at its corners (red, green
    // and blue a corner, row by row); none while it has no grid.
    std::function<const LightGrid*()> lightGrid;
    std::function<const std::vector<float>*()> vertexLight;
  };
  CaveFogLayer(Sources sources, std::int64_t priority);
  ~CaveFogLayer() override;
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] double time() const { return _time; }
  // The colour (ARGB) the fog had at the view's corner (column, row) last frame.
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  // Tests look inside through these.
  // The colour (ARGB) the fog had at the view's corner (column, row) last frame.
  [[nodiscard]] std::uint32_t sampleAt(int column, int row) const;

 private:
  Sources _sources;
  double _time = 0;
  std::unique_ptr<engine::QtImage> _picture;
  // Where the fog's pixels reach over the view this frame.
  std::vector<engine::Rect> _fogPlaces;
  // The hunting grounds near enough to the view to fog any of it.
  std::vector<std::array<std::int64_t, 2>> _nearGrounds;
  // The grid's light, blurred: two buffers a pass writes one from the other.
  std::vector<float> _blur;
  std::vector<float> _spare;
  // Where the blurred part lies in the grid's corners.
  int _blurX = 0;
  int _blurY = 0;
  int _blurW = 0;
  int _blurH = 0;
  // Blurs the grid's corner light round the view's corners (`columns` by
  // `rows` from the given map corner) into _blur; false without a grid.
  bool blurLight(std::int64_t firstColumn, std::int64_t firstRow, int columns, int rows);
};

}  // namespace quill::client
